// GOldFont: ".gft" fonts of 256 single-byte characters.
#include "qgl/gOldFont.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "core/stream.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Fonts of single-byte characters are loaded from ".gft" files or rasterized, packed into alpha
// sheets and saved for the next use. A new font collects glyphs through addGlyph, then packSheets
// places them, builds the sheet textures and frees the separate glyph pixels; create drives this
// and registers the result with the resource manager. A loaded font gets the same state from read,
// which checks counts and positions as it goes. Sheet number 0xFFFF marks a glyph without a sheet,
// and the count of sheets held is shared with the bound of all fonts.
ResourceInstance* createGft(Stream& stream)
{
   GOldFont* font = new (__FILE__, U32(__LINE__)) GOldFont;
   if (!font->read(stream))
   {
      delete font;
      return nullptr;
   }
   return font;
}
} // namespace

// An entry of -1 means the code has no glyph. Index 0 is a real glyph, so the map cannot simply
// start out zeroed.
GOldFont::GOldFont()
{
   for (U32 i = 0; i < 256; ++i)
      mCharMap[i] = -1;
}

// Also cleans up after a read that stopped halfway: glyph bitmaps are null or owned here, and only
// the sheets made so far are in the list. Moving the held count to 0 gives back everything
// reserved, including sheets that were counted but never decoded.
GOldFont::~GOldFont()
{
   for (U32 i = 0; i < mGlyphs.size(); ++i)
      delete[] mGlyphs[i].bitmap;
   for (U32 i = 0; i < mSheets.size(); ++i)
      delete mSheets[i];
   FontSheets::hold(&mSheetsHeld, 0, nullptr);
}

void GOldFont::registerResourceType()
{
   gResourceManager->addCreateFunction(".gft", createGft, ResourceKind::OldFont);
}

TextureRef* GOldFont::makeSheet(GBitmap* bitmap)
{
   // Numbered from the counter of the newer fonts too, so no two font
   // sheets of either kind ever share a texture name.
   char name[32];
   std::snprintf(name, sizeof(name), "font_%u", GFont::nextSheetNumber());
   TextureRef* sheet = new (__FILE__, U32(__LINE__)) TextureRef(name, bitmap, false);
   sheet->setNearestFilter();
   return sheet;
}

// An existing font at the path wins over making a new one. When the face cannot be rasterized, the
// function calls itself once with "Arial" and character set 0, and the caller gets that font under
// Arial's path. A failure for Arial itself returns an empty handle, which ends the recursion.
Resource<GOldFont> GOldFont::create(const char* face, U32 size, const char* cacheFolder, U32 charSet)
{
   char path[1024];
   // Face "Arial" at size 12 in folder "fonts" gives "fonts/Arial_12.gft".
   std::snprintf(path, sizeof(path), "%s/%s_%u.gft", cacheFolder ? cacheFolder : "", face ? face : "", size);
   {
      Resource<GOldFont> existing(gResourceManager->acquire(path, ResourceKind::OldFont));
      if (existing && existing.get())
         return existing;
   }
   GOldFont* font = rasterizeOldFont(face, size, charSet);
   if (!font)
   {
      if (face && strCompareNoCase(face, "Arial") == 0)
      {
         AssertFatal(false, "Error, The Arial Font must always be available!");
         return Resource<GOldFont>();
      }
      return create("Arial", size, cacheFolder, 0);
   }
   FileStream stream;
   // Saving is optional: if the file cannot be opened or written, the font is still inserted below
   // and usable in this run. The write result is passed on so that finishing knows whether the
   // data is complete.
   if (gResourceManager->openForSafeWriting(stream, path))
   {
      bool ok = font->write(stream);
      gResourceManager->finishSafeWriting(stream, path, ok);
   }
   // The instance must be inserted before the acquire, which then finds it by path and returns a
   // counted handle instead of a bare pointer.
   gResourceManager->insertInstance(path, font);
   return Resource<GOldFont>(gResourceManager->acquire(path, ResourceKind::OldFont));
}

// Copies one glyph in before packing. A glyph with no pixels or a zero side gets no bitmap but
// keeps its metrics, as a space needs. Adding a code again points the map at the newer glyph.
void GOldFont::addGlyph(U8 code, const U8* pixels, U32 stride, U32 width, U32 height, S32 xOrigin, S32 yOrigin,
                        S32 xAdvance)
{
   Glyph glyph = {};
   glyph.sheet = 0xFFFF;
   // The file keeps sizes in bytes: a larger glyph is cut down to what the
   // fields (and a 256-wide sheet) hold, never wrapped round.
   glyph.width = U8(std::min<U32>(width, 255));
   glyph.height = U8(std::min<U32>(height, 255));
   glyph.xOrigin = S8(std::clamp<S32>(xOrigin, -128, 127));
   glyph.yOrigin = S8(std::clamp<S32>(yOrigin, -128, 127));
   glyph.xAdvance = S8(std::clamp<S32>(xAdvance, -128, 127));
   U32 w = glyph.width, h = glyph.height;
   if (w && h && pixels)
   {
      glyph.bitmap = new (__FILE__, U32(__LINE__)) U8[w * h];
      // The source may have padding after each row, so it steps by stride, while the copy is
      // packed at w bytes a row. A glyph 300 wide keeps the first 255 pixels of each row.
      for (U32 row = 0; row < h; ++row)
         std::memcpy(glyph.bitmap + row * w, pixels + std::size_t(row) * stride, w);
   }
   // The index is taken before the push, when the size equals the position the glyph is about to
   // get.
   mCharMap[code] = S16(mGlyphs.size());
   mGlyphs.push_back(glyph);
}

// Places glyphs in rows called shelves, left to right and then downwards, opening a new sheet when
// the height runs out. Call it once, after the last addGlyph, since it frees the glyph pixels at
// the end.
void GOldFont::packSheets(S32 height, S32 baseline)
{
   mHeight = height;
   mBaseline = baseline;
   std::vector<U32> order(mGlyphs.size());
   for (U32 i = 0; i < order.size(); ++i)
      order[i] = i;
   // Tallest first keeps glyphs of similar height on one shelf, which wastes less space. Only the
   // order of indices is sorted, so the indices in mCharMap stay valid.
   std::stable_sort(order.begin(), order.end(), [&](U32 a, U32 b) { return mGlyphs[a].height > mGlyphs[b].height; });
   std::vector<U32> sheetHeights;
   U32 x = 0, y = 0, shelf = 0, sheet = 0;
   for (U32 index : order)
   {
      Glyph& g = mGlyphs[index];
      // At x = 200 a glyph 56 wide still fits, ending at 256; one 57 wide moves to the next shelf,
      // below the tallest glyph of this one.
      if (x + g.width > SheetSize)
      {
         x = 0;
         y += shelf;
         shelf = 0;
      }
      if (y + g.height > SheetSize)
      {
         sheetHeights.push_back(SheetSize);
         ++sheet;
         x = y = shelf = 0;
      }
      g.sheet = U16(sheet);
      g.x = U8(x);
      g.y = U8(y);
      x += g.width;
      shelf = std::max(shelf, U32(g.height));
   }
   U32 used = y + shelf;
   // The last sheet is cut to the smallest of three heights that holds it: 100 used rows give 128,
   // and 130 give 256. A font without glyphs still gets one sheet 64 tall.
   sheetHeights.push_back(used < 64 ? 64 : used < 128 ? 128 : 256);
   if (!FontSheets::hold(&mSheetsHeld, sheetHeights.size(), "an old font"))
   {
      // No room for its sheets: the glyphs keep their advances and show
      // nothing.
      for (Glyph& g : mGlyphs)
         g.sheet = 0xFFFF;
      // With no heights left the loop below makes no sheets, yet the glyph pixels are still freed
      // after it.
      sheetHeights.clear();
   }
   for (U32 s = 0; s < sheetHeights.size(); ++s)
   {
      GBitmap* bitmap = new (__FILE__, U32(__LINE__)) GBitmap(SheetSize, sheetHeights[s], false, GBitmap::Alpha);
      std::memset(bitmap->pixels, 0, bitmap->byteSize);
      for (U32 i = 0; i < mGlyphs.size(); ++i)
      {
         Glyph& g = mGlyphs[i];
         if (g.sheet != s || !g.bitmap)
            continue;
         for (U32 row = 0; row < g.height && g.y + row < sheetHeights[s]; ++row)
            std::memcpy(bitmap->getTexelAddress(g.x, g.y + row), g.bitmap + row * g.width,
                        std::min<U32>(g.width, SheetSize - g.x));
      }
      mSheets.push_back(makeSheet(bitmap));
   }
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      delete[] mGlyphs[i].bitmap;
      mGlyphs[i].bitmap = nullptr;
   }
}

const GOldFont::Glyph* GOldFont::getGlyph(U8 code) const
{
   S16 index = mCharMap[code];
   return index >= 0 && U32(index) < mGlyphs.size() ? &mGlyphs[U32(index)] : nullptr;
}

// This is the width of the glyph's bitmap, not its xAdvance; an unmapped code gives 0.
U32 GOldFont::getCharWidth(U8 code) const
{
   const Glyph* g = getGlyph(code);
   return g ? g->width : 0;
}

// The order and sizes of the fields must match read exactly. Signed metrics are written as raw
// bytes, so -3 is stored as 253 and read casts it back to -3.
bool GOldFont::write(Stream& stream)
{
   stream.write(U32(FileVersion));
   stream.write(mHeight);
   stream.write(mBaseline);
   stream.write(U32(mGlyphs.size()));
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      const Glyph& g = mGlyphs[i];
      stream.write(g.sheet);
      stream.write(g.x);
      stream.write(g.y);
      stream.write(g.width);
      stream.write(g.height);
      stream.write(U8(g.xOrigin));
      stream.write(U8(g.yOrigin));
      stream.write(U8(g.xAdvance));
   }
   stream.write(U32(mSheets.size()));
   for (U32 i = 0; i < mSheets.size(); ++i)
   {
      GBitmap* bitmap = mSheets[i]->getBitmap();
      if (!bitmap || !bitmap->savePng(stream))
         return false;
   }
   // The unmapped value -1 becomes 0xFFFF in the file, which read turns back into -1.
   for (U32 i = 0; i < 256; ++i)
      stream.write(U16(mCharMap[i]));
   return stream.getStatus() == Stream::StreamOk;
}

// Returns false at the first bad value and leaves the font partly filled; createGft then deletes
// it, and the destructor releases what was taken.
bool GOldFont::read(Stream& stream)
{
   U32 version = 0;
   if (!stream.read(&version) || version != FileVersion)
   {
      Con::error("GOldFont::read - unsupported font version %u.", version);
      return false;
   }
   stream.read(&mHeight);
   stream.read(&mBaseline);
   U32 count = 0;
   if (!stream.read(&count) || count > 256)
   {
      Con::error("GOldFont::read - invalid glyph count.");
      return false;
   }
   mGlyphs.setSize(count);
   for (U32 i = 0; i < count; ++i)
   {
      Glyph& g = mGlyphs[i];
      U8 xo = 0, yo = 0, adv = 0;
      stream.read(&g.sheet);
      stream.read(&g.x);
      stream.read(&g.y);
      stream.read(&g.width);
      stream.read(&g.height);
      stream.read(&xo);
      stream.read(&yo);
      stream.read(&adv);
      g.xOrigin = S8(xo);
      g.yOrigin = S8(yo);
      g.xAdvance = S8(adv);
      // The destructor deletes this pointer, so it must be null before any of the returns below.
      g.bitmap = nullptr;
   }
   U32 sheets = 0;
   if (!stream.read(&sheets) || sheets > 256)
   {
      Con::error("GOldFont::read - invalid sheet count.");
      return false;
   }
   // Sheets are packed only as the glyphs need them: every sheet holds a
   // glyph (a font without glyphs has one empty sheet), and each glyph
   // names a sheet there is. So the sheets are known from the glyphs
   // before any is decoded.
   U32 needed = 1;
   for (U32 i = 0; i < count; ++i)
   {
      const Glyph& g = mGlyphs[i];
      if (g.sheet == 0xFFFF)
         continue;
      if (g.sheet >= sheets)
      {
         Con::error("GOldFont::read - glyph %u lies outside its sheet.", i);
         return false;
      }
      needed = std::max<U32>(needed, U32(g.sheet) + 1);
   }
   // If the highest sheet a glyph names is 1, needed is 2 and a file claiming 3 sheets is refused.
   // A count of 0 passes when no glyph names a sheet, which is what write stores for a font whose
   // sheets were refused.
   if (sheets > needed)
   {
      Con::error("GOldFont::read - %u sheets are more than its glyphs need (%u).", sheets, needed);
      return false;
   }
   // Each sheet, with the texture made of it, is charged to the file's
   // budget, and counts against the bound of all fonts' sheets, before the
   // first is decoded; a sheet is read only at the size a sheet has
   // (SheetSize wide, at most as tall), refused from its header.
   if (!stream.budget().reserve(U64(sheets) * SheetSize * SheetSize * SheetBytesPerTexel, "its sheets") ||
       !FontSheets::hold(&mSheetsHeld, sheets, stream.budget().name()))
      return false;
   for (U32 i = 0; i < sheets; ++i)
   {
      GBitmap* bitmap = new (__FILE__, U32(__LINE__)) GBitmap;
      if (!bitmap->readPngWithin(stream, SheetSize) || bitmap->width != SheetSize)
      {
         Con::error("GOldFont::read - sheet %u is not a readable sheet %u wide and at most as tall.", i, SheetSize);
         // The bitmap has not yet been handed to a texture, so nothing else would free it on this
         // path.
         delete bitmap;
         return false;
      }
      mSheets.push_back(makeSheet(bitmap));
   }
   for (U32 i = 0; i < count; ++i)
   {
      const Glyph& g = mGlyphs[i];
      if (g.sheet == 0xFFFF)
         continue;
      GBitmap* bitmap = g.sheet < mSheets.size() ? mSheets[g.sheet]->getBitmap() : nullptr;
      // Sheet heights vary, so this can be checked only after decoding. The sums are made in U32:
      // x = 250 with width 6 ends at 256 and fits, while width 7 is refused.
      if (!bitmap || U32(g.x) + g.width > bitmap->width || U32(g.y) + g.height > bitmap->height)
      {
         Con::error("GOldFont::read - glyph %u lies outside its sheet.", i);
         return false;
      }
   }
   for (U32 i = 0; i < 256; ++i)
   {
      U16 index = 0;
      stream.read(&index);
      // An index past the glyphs is treated as unmapped instead of failing the file. The count is
      // at most 256, so a kept index fits an S16.
      mCharMap[i] = index == 0xFFFF || index >= count ? S16(-1) : S16(index);
   }
   return stream.getStatus() == Stream::StreamOk;
}
