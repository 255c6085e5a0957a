// Markup tags of the markup text language: reading one tag (for the markup
// text layout) and stripping them from a text (for pasting into single-line
// fields and the script function StripMLControlChars).
#pragma once

#include "core/color.h"
#include "platform/types.h"

namespace MLMarkup
{
   enum TagKind
   {
      TagNone = 0,
      TagBreak,          // br>
      TagFont,           // font:face:size>
      TagLineTag,        // tag:id>
      TagColor,          // color:RRGGBB[AA]>
      TagShadowColor,    // shadowcolor:
      TagLinkColor,      // linkcolor:
      TagLinkColorHL,    // linkcolorhl:
      TagShadow,         // shadow:x:y>
      TagBitmap,         // bitmap:file>
      TagBitmapBelow,    // bitmapk:file>
      TagStylePush,      // spush>
      TagStylePop,       // spop>
      TagStyleBreak,     // sbreak>
      TagJustLeft,
      TagJustRight,
      TagJustCenter,
      TagLink,           // a:target>
      TagLinkEnd,        // /a>
      TagLeftMargin,     // lmargin:n>
      TagLeftMarginPercent,
      TagRightMargin,
      TagRightMarginPercent,
      TagClip,           // clip:n>
      TagClipEnd,        // /clip>
      TagDiv,            // div:n>
      TagTabStops,       // tab:x1,x2...>
   };

   // One well-formed tag. Values point into the text read.
   struct Tag
   {
      TagKind kind = TagNone;
      U32 length = 0;            // bytes from the '<' through the '>'
      const char* value = nullptr;
      U32 valueLength = 0;
      const char* value2 = nullptr;   // font size, shadow y
      U32 value2Length = 0;
   };

   // Reads the tag that begins at text (its '<'), looking at no more than
   // size bytes (the text may also end earlier with 0). False when no
   // well-formed tag of the language begins there: the '<' is then text.
   bool readTag(const char* text, U32 size, Tag* tag);
   // A colour value of 6 or 8 characters, RRGGBB or RRGGBBAA (alpha 255
   // when left out); false for any other length.
   bool readColor(const char* value, U32 length, ColorI* color);
   // The decimal number at value (up to length bytes).
   S32 readNumber(const char* value, U32 length);
}

// The text without its well-formed layout tags and without control
// characters, at most 63 bytes (whole characters), in a console return
// buffer; null for a null text.
const char* stripMarkup(const char* text);
