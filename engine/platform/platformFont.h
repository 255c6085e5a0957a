// Platform fonts: the system's font outlines rasterised glyph by glyph into
// 8-bit coverage bitmaps for the engine's own bitmap fonts.
#pragma once

#include "platform/types.h"

// One glyph of a bitmap font. The platform font hands out records with sheet
// 0xFFFF (no bitmap) or 0 and a coverage bitmap the caller then owns.
struct GlyphInfo
{
   S16 sheet;        // sheet index, -1 (0xFFFF) for none
   S32 x, y;         // position in the sheet
   S32 width, height;
   S32 xOrigin;      // left bearing
   S32 yOrigin;      // rows from the glyph's top down to the baseline
   S32 xAdvance;
   U8* bitmap;       // width x height coverage bytes, rows top first (new[])
};

class PlatformFont
{
public:
   virtual ~PlatformFont() = default;

   virtual bool hasGlyph(const UTF8* text) const = 0;
   virtual bool hasGlyph(UTF16 code) const = 0;
   virtual U32 lineHeight() const = 0;
   virtual U32 baseline() const = 0;
   virtual GlyphInfo& glyphBitmap(const UTF8* text) = 0;
   virtual GlyphInfo& glyphBitmap(UTF16 code) = 0;
   virtual bool openSystemFont(const UTF8* face, U32 size, U32 charSet) = 0;
   // True when the system has no font of the face asked for and gave some
   // other font in its place (such fonts are not cached on disk under the
   // asked name).
   virtual bool isSubstitute() const { return false; }
};

// A new platform font for the face, size and character-set index, or null.
PlatformFont* makePlatformFont(const UTF8* face, U32 size, U32 charSet);

// True when the system surely lacks the face: no installed font is of that
// family and the font configuration names nothing for it, so
// makePlatformFont would give the same stand-in font as for any other
// missing face. Answered from tables the system is asked for once, without
// loading a font; false whenever in doubt.
bool isMissingFontFace(const UTF8* face, U32 size, U32 charSet);

namespace PlatformFontDetail
{
   // The system character set of a character-set index (20 or more: entry 0).
   U32 systemCharSet(U32 index);
   // Turns 65-level grey rows (each padded to a multiple of 4 bytes) into a
   // packed width x height array of 8-bit coverage (4 x level, at most 255).
   U8* convertGreyRows(const U8* rows, U32 width, U32 height);
   // The font file the system resolves a face to ("" when the context is
   // missing or nothing matches); for reports and tests.
   const char* resolveFontFile(const UTF8* face, U32 size, U32 charSet, char* buffer, U32 bufferSize);
}
