#include "gui/controls/guiMLMarkup.h"

#include "console/console.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   const U32 kStripOutput = 63;

   // The literal at p, compared without regard to case; its length or 0.
   U32 literal(const char* p, const char* word)
   {
      U32 n = U32(std::strlen(word));
      return strCompareNNoCase(p, word, n) == 0 ? n : 0;
   }

   // A value at p: up to ':', '>', '\n' or the end, at least one character.
   U32 value(const char* p)
   {
      U32 n = 0;
      while (p[n] && p[n] != '>' && p[n] != '\n' && p[n] != ':')
         n++;
      return n;
   }

   // After a tag name: one value then '>'; the length used or 0.
   U32 valueTag(const char* p)
   {
      U32 n = value(p);
      return n > 0 && p[n] == '>' ? n + 1 : 0;
   }

   // The length of the well-formed tag that strips at p (p at the '<'), or 0.
   U32 strippedTag(const char* p)
   {
      const char* q = p + 1;
      U32 n;
      if ((n = literal(q, "font:")))
      {
         U32 face = value(q + n);
         if (face == 0 || q[n + face] != ':')
            return 0;
         const char* sizeText = q + n + face + 1;
         U32 size = value(sizeText);
         if (size == 0 || sizeText[size] != '>')
            return 0;
         S32 points = strToInt(sizeText);
         if (points < 1 || points > 64)
            return 0;
         return U32(sizeText + size + 1 - p);
      }
      if ((n = literal(q, "color:")))
      {
         U32 v = value(q + n);
         return v == 6 && q[n + v] == '>' ? 1 + n + v + 1 : 0;
      }
      static const char* const kWhole[] = {"spush>",     "spop>",         "sbreak>", "just:left>",
                                           "just:right>", "just:center>", "/a>",     "/clip>"};
      for (const char* word : kWhole)
         if ((n = literal(q, word)))
            return 1 + n;
      if ((n = literal(q, "bitmap:")))
      {
         U32 v = valueTag(q + n);
         return v ? 1 + n + v : 0;
      }
      static const char* const kValued[] = {"tag:",     "a:",      "lmargin%:", "lmargin:", "rmargin%:",
                                            "rmargin:", "clip:",   "div:",      "tab:"};
      for (const char* word : kValued)
         if ((n = literal(q, word)))
         {
            U32 v = valueTag(q + n);
            return v ? 1 + n + v : 0;
         }
      return 0;
   }

   U32 utf8CharLength(U8 lead)
   {
      return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
   }
}

const char* stripMarkup(const char* text)
{
   if (!text)
      return nullptr;
   char* out = Con::resultBuffer(kStripOutput + 1);
   U32 used = 0;
   const char* p = text;
   while (*p)
   {
      if (*p == '<')
         if (U32 tag = strippedTag(p))
         {
            p += tag;
            continue;
         }
      U32 n = utf8CharLength(U8(*p));
      U32 have = 0;
      while (have < n && p[have])
         have++;
      if (U8(*p) < 32)
      {
         p += have;
         continue;
      }
      if (used + have > kStripOutput)
         break;
      std::memcpy(out + used, p, have);
      used += have;
      p += have;
   }
   out[used] = 0;
   return out;
}

ConsoleFunction(StripMLControlChars, const char*, 2, 2,
                "(string val)Strip VelmiraML control characters from the specified string, returning a 'clean' version.")
{
   return stripMarkup(argv[1]);
}
