// GOldFont: the older bitmap font of up to 256 single-byte characters,
// packed once into alpha sheets and cached as a ".gft" file.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "qgl/textureManager.h"

class Stream;

class GOldFont : public ResourceInstance
{
public:
   static constexpr U32 FileVersion = 1;
   static constexpr U32 SheetSize = 256;
   // What a sheet costs once read: its alpha bitmap and its texture.
   static constexpr U64 SheetBytesPerTexel = 1 + 4;

   struct Glyph
   {
      U16 sheet;
      U8 x, y;
      U8 width, height;
      S8 xOrigin, yOrigin;
      S8 xAdvance;
      U8* bitmap; // coverage while building
   };

   GOldFont();
   ~GOldFont() override;

   static Resource<GOldFont> create(const char* face, U32 size, const char* cacheFolder, U32 charSet = 0);
   static void registerResourceType();

   void addGlyph(U8 code, const U8* pixels, U32 stride, U32 width, U32 height, S32 xOrigin, S32 yOrigin, S32 xAdvance);
   void packSheets(S32 height, S32 baseline);
   bool read(Stream& stream);
   bool write(Stream& stream);

   // The glyph of a byte value, or null.
   const Glyph* getGlyph(U8 code) const;
   U32 getCharWidth(U8 code) const;
   S32 getHeight() const { return mHeight; }
   S32 getBaseline() const { return mBaseline; }
   U32 getSheetCount() const { return mSheets.size(); }
   TextureRef& getSheet(U32 i) { return *mSheets[i]; }
   U32 getGlyphCount() const { return mGlyphs.size(); }
   const Glyph& glyphAt(U32 i) const { return mGlyphs[i]; }

private:
   TextureRef* makeSheet(GBitmap* bitmap);

   Vector<TextureRef*> mSheets;
   U32 mSheetsHeld = 0;   // the sheets counted against the bound of all fonts' sheets
   S32 mHeight = 0;
   S32 mBaseline = 0;
   Vector<Glyph> mGlyphs;
   S16 mCharMap[256];
};

class GOldFont;
// Fills an old font with the glyphs 32 to 255 of a system font, or null.
GOldFont* rasterizeOldFont(const char* face, U32 size, U32 charSet);
