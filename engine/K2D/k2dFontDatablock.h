// k2dFontDatablock: one face rasterised at several pixel sizes between a
// minimum and a maximum (the font mips), so text drawn at any height on
// screen uses the size nearest to it and is scaled by a small factor only.
// It holds the fonts locked while it lives, picks the mip for a pixel height
// through a small cache, draws UTF-16 text stretched into a turned box, and
// exports or imports the glyph strips of its fonts as PNG files.
#pragma once

#include "console/simDataBlock.h"
#include "core/color.h"
#include "core/resManager.h"
#include "math/mPoint.h"

#include <vector>

class GFont;

class k2dFontDatablock : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   enum { IndexCacheSize = 256 };
   // The most font mips one datablock makes.
   static constexpr S32 MaxMipMapCount = 32;

   k2dFontDatablock();
   ~k2dFontDatablock() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dFontDatablock);

   bool onAdd() override;
   void onRemove() override;

   // The mip for a pixel height: the one whose font height is nearest
   // (the smaller index on a tie); heights below 256 are cached.
   S32 findFontIndex(U32 pixelHeight);
   // The width in world units of the text drawn at a world height, measured
   // in mip 0; 0 when the text has no width.
   F32 getTextWidth(const UTF16* text, F32 height);
   // Draws count units of text stretched into the box of world size size,
   // centred on position and turned by rotation degrees, through the quad
   // batch in colour (the glyphs' alpha modulates it). pixelSize is the box
   // in window pixels and chooses the mip.
   virtual void renderText(const UTF16* text, U32 count, const Point2F& position, const Point2F& size,
                           const Point2I& pixelSize, F32 rotation, const ColorF& colour);
   // One PNG strip per mip under folder/k2dFont<name>/map<i>.png; the
   // characters given are made in every mip first.
   virtual void exportStrip(const char* folder, const UTF16* characters);
   virtual void importStrip(const char* folder);
   void dumpIndexCache();

   S32 getMipMapCount() const { return mMipMapCount; }
   S32 getMinSize() const { return mMinSize; }
   S32 getMaxSize() const { return mMaxSize; }
   GFont* getFont(S32 index) const;
   // The strip path of mip i (false when it does not fit 1024 bytes or the
   // name cannot make a folder name).
   bool stripPath(char (&buffer)[1024], const char* folder, U32 mip) const;

private:
   void releaseFonts();

   S32 mMipMapCount;
   S32 mMinSize;
   S32 mMaxSize;
   InternedString mFaceName;
   std::vector<Resource<GFont>> mFonts;
   S32 mIndexCache[IndexCacheSize];
};
