/*
 * Recognises one markup tag at the start of a text, reads the numbers and colours inside tags, and
 * reduces a text to a short form without most tags. readTag tries the tags without values, then
 * font and shadow with two values, then those with one, and fills a Tag whose pointers refer to
 * the caller's text, which therefore has to outlive it. stripMarkup walks a text, asks strippedTag
 * at each '<' how much to skip, and copies the remaining characters into a limited buffer.
 */
#include "gui/controls/guiMLMarkup.h"

#include "console/console.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   const U32 kStripOutput = 63;

   // Bytes left to read from p, within the limit.
   struct Cursor
   {
      const char* p;
      U32 left;
      // Reading past the limit gives 0, so scans stop there just as they do at the terminator.
      char at(U32 i) const { return i < left ? p[i] : 0; }
   };

   // The literal at c, compared without regard to case; its length or 0.
   U32 literal(const Cursor& c, const char* word)
   {
      U32 n = U32(std::strlen(word));
      if (n > c.left)
         return 0;
      return strCompareNNoCase(c.p, word, n) == 0 ? n : 0;
   }

   // A value at c: up to ':', '>', '\n' or the end, 0 when empty.
   U32 value(const Cursor& c)
   {
      // A ':' ends a value, so no value can contain one: in "bitmap:a:b>" the value stops after
      // "a", and the missing '>' there makes readTag refuse the tag.
      U32 n = 0;
      for (char ch = c.at(n); ch && ch != '>' && ch != '\n' && ch != ':'; ch = c.at(++n))
         ;
      return n;
   }

   Cursor after(const Cursor& c, U32 n)
   {
      // n must not exceed c.left, because the unsigned difference would wrap to a huge limit.
      return Cursor{c.p + n, c.left - n};
   }

   struct Word
   {
      const char* word;
      MLMarkup::TagKind kind;
   };

   // Tags without values, written through their '>'.
   const Word kWhole[] = {
      {"br>", MLMarkup::TagBreak},           {"spush>", MLMarkup::TagStylePush},
      {"spop>", MLMarkup::TagStylePop},      {"sbreak>", MLMarkup::TagStyleBreak},
      {"just:left>", MLMarkup::TagJustLeft}, {"just:right>", MLMarkup::TagJustRight},
      {"just:center>", MLMarkup::TagJustCenter}, {"/a>", MLMarkup::TagLinkEnd},
      {"/clip>", MLMarkup::TagClipEnd},
   };

   // Tags of one value and '>'.
   const Word kValued[] = {
      {"tag:", MLMarkup::TagLineTag},
      {"color:", MLMarkup::TagColor},
      {"shadowcolor:", MLMarkup::TagShadowColor},
      {"linkcolor:", MLMarkup::TagLinkColor},
      {"linkcolorhl:", MLMarkup::TagLinkColorHL},
      {"bitmap:", MLMarkup::TagBitmap},
      {"bitmapk:", MLMarkup::TagBitmapBelow},
      {"a:", MLMarkup::TagLink},
      {"lmargin:", MLMarkup::TagLeftMargin},
      {"lmargin%:", MLMarkup::TagLeftMarginPercent},
      {"rmargin:", MLMarkup::TagRightMargin},
      {"rmargin%:", MLMarkup::TagRightMarginPercent},
      {"clip:", MLMarkup::TagClip},
      {"div:", MLMarkup::TagDiv},
      {"tab:", MLMarkup::TagTabStops},
   };

   // These are the kinds whose value readTag accepts with 6 or 8 characters and no other length.
   bool isColorTag(MLMarkup::TagKind kind)
   {
      return kind == MLMarkup::TagColor || kind == MLMarkup::TagShadowColor || kind == MLMarkup::TagLinkColor ||
             kind == MLMarkup::TagLinkColorHL;
   }

   // Two values separated by ':' and then '>' (font face and size, shadow
   // x and y); the bytes used or 0.
   U32 twoValues(const Cursor& c, MLMarkup::Tag* tag)
   {
      // For "Arial:14>" first is 5 and n is 2, so 5 + 1 + 2 + 1 = 9 bytes are used. The tag is
      // filled in after both values have passed.
      U32 first = value(c);
      if (first == 0 || c.at(first) != ':')
         return 0;
      Cursor second = after(c, first + 1);
      U32 n = value(second);
      if (n == 0 || second.at(n) != '>')
         return 0;
      tag->value = c.p;
      tag->valueLength = first;
      tag->value2 = second.p;
      tag->value2Length = n;
      return first + 1 + n + 1;
   }

   U32 utf8CharLength(U8 lead)
   {
      // A stray continuation byte such as 0x80 counts as one byte, so the caller still moves
      // forward.
      return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
   }

   S32 hexDigit(char c)
   {
      // Letters count on from 10 without a check of their range (so 'G'
      // reads as 16); anything else is -1.
      if (c >= '0' && c <= '9')
         return c - '0';
      if (c >= 'a' && c <= 'z')
         return c - 'a' + 10;
      if (c >= 'A' && c <= 'Z')
         return c - 'A' + 10;
      return -1;
   }
}

namespace MLMarkup
{
   S32 readNumber(const char* value, U32 length)
   {
      // The value is followed by the rest of the tag instead of a terminator, so it is copied and
      // closed first. Characters after the 31st are dropped.
      char buffer[32];
      U32 n = length < sizeof(buffer) - 1 ? length : U32(sizeof(buffer) - 1);
      std::memcpy(buffer, value, n);
      buffer[n] = 0;
      return strToInt(buffer);
   }

   bool readColor(const char* value, U32 length, ColorI* color)
   {
      if (length != 6 && length != 8)
         return false;
      // Alpha starts at 255 and is overwritten when 8 characters are given. "FF8000" gives 16 * 15
      // + 15 = 255, 16 * 8 + 0 = 128 and 0.
      U8 channel[4] = {0, 0, 0, 255};
      for (U32 i = 0; i < length / 2; i++)
         channel[i] = U8(16 * hexDigit(value[2 * i]) + hexDigit(value[2 * i + 1]));
      *color = ColorI(channel[0], channel[1], channel[2], channel[3]);
      return true;
   }

   bool readTag(const char* text, U32 size, Tag* tag)
   {
      *tag = Tag();
      if (size < 2 || text[0] != '<')
         return false;
      Cursor c{text + 1, size - 1};
      U32 n;
      for (const Word& w : kWhole)
         if ((n = literal(c, w.word)))
         {
            tag->kind = w.kind;
            // The extra 1 is the '<', which the cursor has already passed: "<br>" matches 3 bytes
            // and is 4 long.
            tag->length = 1 + n;
            return true;
         }
      if ((n = literal(c, "font:")) || (n = literal(c, "shadow:")))
      {
         TagKind kind = literal(c, "font:") ? TagFont : TagShadow;
         U32 used = twoValues(after(c, n), tag);
         if (!used)
            return false;
         if (kind == TagFont)
         {
            S32 points = readNumber(tag->value2, tag->value2Length);
            // Font sizes run from 1 to 64. Kind and length are set after this test, so a refused
            // tag keeps TagNone and length 0 even though its values are already filled in.
            if (points < 1 || points > 64)
               return false;
         }
         tag->kind = kind;
         tag->length = 1 + n + used;
         return true;
      }
      for (const Word& w : kValued)
         if ((n = literal(c, w.word)))
         {
            Cursor v = after(c, n);
            U32 length = value(v);
            // Refusing at once is enough: each word ends in ':', so none is the beginning of
            // another and no later entry could match.
            if (length == 0 || v.at(length) != '>')
               return false;
            if (isColorTag(w.kind) && length != 6 && length != 8)
               return false;
            tag->kind = w.kind;
            tag->value = v.p;
            tag->valueLength = length;
            tag->length = 1 + n + length + 1;
            return true;
         }
      return false;
   }
}

namespace
{
   // The length of the well-formed tag that stripping drops at p, or 0:
   // the layout tags but the break, the shadow and link colours, the shadow,
   // the bitmap placed below and colours with alpha.
   U32 strippedTag(const char* p)
   {
      MLMarkup::Tag tag;
      // The text ends with 0, which stops the scan of a value, so the largest U32 serves as no
      // limit.
      if (!MLMarkup::readTag(p, 0xFFFFFFFFu, &tag))
         return 0;
      switch (tag.kind)
      {
      case MLMarkup::TagBreak:
      case MLMarkup::TagShadowColor:
      case MLMarkup::TagLinkColor:
      case MLMarkup::TagLinkColorHL:
      case MLMarkup::TagShadow:
      case MLMarkup::TagBitmapBelow:
         return 0;
      case MLMarkup::TagColor:
         // "<color:FF0000>" is dropped with its 14 bytes, while the form with 8 characters stays
         // in the text.
         return tag.valueLength == 6 ? tag.length : 0;
      default:
         return tag.length;
      }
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
      // A '<' that begins no tag to be dropped falls through and is copied like other characters,
      // so "<br>" stays as written.
      if (*p == '<')
         if (U32 tag = strippedTag(p))
         {
            p += tag;
            continue;
         }
      U32 n = utf8CharLength(U8(*p));
      U32 have = 0;
      // A character cut off by the end of the text is taken with the bytes it has, so p does not
      // pass the terminator.
      while (have < n && p[have])
         have++;
      // Tabs and line breaks fall below 32 too, so the result is a single line.
      if (U8(*p) < 32)
      {
         p += have;
         continue;
      }
      // Stops before a character that does not fit whole: with 62 bytes used, one of 3 bytes would
      // need 65, so the result ends at 62.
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
