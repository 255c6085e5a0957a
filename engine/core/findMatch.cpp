#include "core/findMatch.h"

#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   inline char upper(char c)
   {
      return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
   }

   // Matches the pattern [p, pEnd) against the terminated text. With
   // foldText every text character is read upper-cased, which matches an
   // upper-cased pattern exactly as against an upper-cased copy of the text.
   //
   // A '*' followed by pattern character c can only end at an occurrence of c
   // in the text, and only the last '*' reached is ever moved on: once a later
   // '*' has been reached at text position j, moving an earlier one reaches it
   // again only at positions after j, whose continuations are a subset of
   // those tried from j. So the walk is linear in the text for each '*' and
   // never backtracks exponentially.
   bool matchRange(const char* p, const char* pEnd, const char* t, bool caseSensitive, bool foldText)
   {
      auto textChar = [foldText](const char* at) { return foldText ? upper(*at) : *at; };
      auto patternChar = [pEnd](const char* at) { return at < pEnd ? *at : '\0'; };
      // The first position at or after `from` that holds c exactly; the
      // text's end for c = 0; null when c does not occur.
      auto find = [&](const char* from, char c) -> const char*
      {
         for (; *from; from++)
            if (textChar(from) == c)
               return from;
         return c == 0 ? from : nullptr;
      };

      const char* starP = nullptr;   // the last '*' reached
      const char* starEnd = nullptr; // where its run currently ends
      for (;;)
      {
         if (p == pEnd || !*t)
         {
            if (p == pEnd && !*t)
               return true;
            // A '*' with no text left never matches, however earlier '*'s run.
            if (p != pEnd && *p == '*')
               return false;
         }
         else if (*p == '*')
         {
            char c = patternChar(p + 1);
            const char* end = find(t, c);
            if (!end)
               return false;
            starP = p;
            starEnd = end;
            p++;
            t = end;
            continue;
         }
         else
         {
            char pc = *p;
            char tc = textChar(t);
            if (pc == '?' || pc == tc || (!caseSensitive && upper(pc) == upper(tc)))
            {
               p++;
               t++;
               continue;
            }
         }

         // Mismatch: end the last '*' run at the next occurrence of its character.
         if (!starP)
            return false;
         char c = patternChar(starP + 1);
         if (c == 0)
            return false;
         const char* end = find(starEnd + 1, c);
         if (!end)
            return false;
         starEnd = end;
         p = starP + 1;
         t = end;
      }
   }

   inline bool isListSeparator(char c)
   {
      return c == ' ' || c == '\t';
   }
}

bool FindMatch::wildcardMatch(const char* pattern, const char* text, bool caseSensitive)
{
   if (!pattern || !text)
      return false;
   return matchRange(pattern, pattern + std::strlen(pattern), text, caseSensitive, false);
}

bool FindMatch::wildcardMatchAny(const char* patterns, const char* text, bool caseSensitive)
{
   if (!patterns || !text)
      return false;
   // Each pattern is matched in place between its separators: no copy of
   // the list is needed, whatever its length.
   const char* p = patterns;
   for (;;)
   {
      while (isListSeparator(*p))
         p++;
      if (!*p)
         return false;
      const char* end = p;
      while (*end && !isListSeparator(*end))
         end++;
      if (matchRange(p, end, text, caseSensitive, false))
         return true;
      p = end;
   }
}

FindMatch::FindMatch(U32 maxMatches)
   : mMaxMatches(maxMatches)
{
}

FindMatch::FindMatch(const char* pattern, U32 maxMatches)
   : mMaxMatches(maxMatches), mMatches(maxMatches)
{
   setPattern(pattern);
}

FindMatch::~FindMatch()
{
   if (mPattern)
      V_FREE(mPattern);
}

void FindMatch::setPattern(const char* pattern)
{
   if (mPattern)
      V_FREE(mPattern);
   mPattern = pattern ? strToUpper(V_STRDUP(pattern)) : nullptr;
}

bool FindMatch::offer(const char* text, bool caseSensitive)
{
   if (isFull() || !mPattern || !text)
      return false;
   // The text is read upper-cased in place rather than copied, so texts of
   // any length are matched whole.
   if (!matchRange(mPattern, mPattern + std::strlen(mPattern), text, caseSensitive, true))
      return false;
   mMatches.push_back(text);
   return true;
}
