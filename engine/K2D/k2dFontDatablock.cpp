// The font datablock: its fields (fixed once it is registered), the font
// mips loaded when it is added, the mip chosen for a pixel height, drawing
// text into a box through the quad batch, and the glyph strips.
#include "K2D/k2dFontDatablock.h"

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dQuadBatch.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "platform/platform.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns four script fields into a row of fonts of rising size and draws text with the one that
// suits its height on screen. onAdd settles the size range and the mip count, then loads one font
// per mip into mFonts; until it succeeds there is nothing to draw with. renderText asks
// findFontIndex for a mip, measures the text in that font and hands one quad per visible glyph to
// the shared batch. mIndexCache holds positions in mFonts, so it has to be reset whenever that
// list is rebuilt. The strip methods walk the same list and name their files by mip index.
IMPLEMENT_CO_DATABLOCK(k2dFontDatablock);

namespace
{
   // The fields take values only until the datablock is registered.
   bool setBeforeAdd(ConsoleObject* object, const char*)
   {
      // The mips are built once, in onAdd, from these fields; a later change would leave the
      // fields out of step with the fonts in mFonts.
      if (static_cast<k2dFontDatablock*>(object)->isProperlyAdded())
      {
         Con::warn("k2dFontDatablock: Warning! Configuration can not be changed at run-time!");
         return false;
      }
      return true;
   }

   const F32 kPi = 3.14159265358979323846f;
}

// A mip count of -1 leaves the choice to onAdd, which works it out from the size range. In the
// index cache, -1 marks a height not looked up yet.
k2dFontDatablock::k2dFontDatablock()
   : mMipMapCount(-1), mMinSize(8), mMaxSize(100), mFaceName(gStringTable->intern(""))
{
   for (S32& entry : mIndexCache)
      entry = -1;
}

k2dFontDatablock::~k2dFontDatablock()
{
   // Covers a datablock destroyed without onRemove; after onRemove the list is already empty and
   // this does nothing.
   releaseFonts();
}

void k2dFontDatablock::registerFields()
{
   declareProtectedField("mipMapCount", TypeS32, Offset(mMipMapCount, k2dFontDatablock), setBeforeAdd, nullptr);
   declareProtectedField("minSize", TypeS32, Offset(mMinSize, k2dFontDatablock), setBeforeAdd, nullptr);
   declareProtectedField("maxSize", TypeS32, Offset(mMaxSize, k2dFontDatablock), setBeforeAdd, nullptr);
   declareProtectedField("faceName", TypeString, Offset(mFaceName, k2dFontDatablock), setBeforeAdd, nullptr);
}

// Puts the fields in order, then loads the fonts. It is all or nothing: one font that fails drops
// those already loaded and refuses the datablock. The steps build on each other, since the count
// is derived from the corrected sizes and the loading loop divides by the count less one.
bool k2dFontDatablock::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (mMaxSize < mMinSize)
   {
      const S32 size = mMinSize;
      mMinSize = mMaxSize;
      mMaxSize = size;
      Con::warn("k2dFontDatablock::onAdd() - Warning! minSize greater than maxSize! Swapped them!");
   }
   else if (mMaxSize == mMinSize)
      mMipMapCount = 2;
   // Sizes past the largest font, and more mips than fonts worth keeping,
   // would take minutes and gigabytes to make.
   for (S32* size : {&mMinSize, &mMaxSize})
      if (*size > GFont::MaxSize)
      {
         Con::error("k2dFontDatablock::onAdd() - %s %d is larger than the largest font size, %d; %d is used.",
                    size == &mMinSize ? "minSize" : "maxSize", *size, S32(GFont::MaxSize), S32(GFont::MaxSize));
         *size = GFont::MaxSize;
      }
   // About one mip for every 14 pixels of range, and never fewer than two. The defaults 8 and 100
   // give 92 / 14 = 6 steps, so 7 mips.
   if (mMipMapCount <= 1)
   {
      const S32 steps = S32((S64(mMaxSize) - mMinSize) / 14);
      mMipMapCount = steps < 1 ? 2 : steps + 1;
   }
   if (mMipMapCount > MaxMipMapCount)
   {
      Con::error("k2dFontDatablock::onAdd() - mipMapCount %d is more than the most font mips, %d; %d are made.",
                 mMipMapCount, S32(MaxMipMapCount), S32(MaxMipMapCount));
      mMipMapCount = MaxMipMapCount;
   }
   const char* cacheFolder = Con::readVariable("$GUI::fontCacheDirectory");
   const char* face = mFaceName ? mFaceName : "";
   mFonts.clear();
   mFonts.reserve(size_t(mMipMapCount));
   for (S32 i = 0; i < mMipMapCount; i++)
   {
      // Spreads the sizes evenly, with the first mip at the minimum and the last at the maximum.
      // For 8 to 100 in 7 mips the whole-number division gives 8, 23, 38, 54, 69, 84 and 100.
      const S32 size = S32(mMinSize + S64(mMaxSize - mMinSize) * i / (mMipMapCount - 1));
      Resource<GFont> font;
      // A size of zero or less must not reach the cast to U32, where -1 would become 4294967295;
      // the font stays empty and the check below fails the load.
      if (gResourceManager && size > 0)
         font = GFont::findOrCreate(face, U32(size), cacheFolder, 0);
      if (!font.get())
      {
         Con::warn("k2dFontDatablock::onAdd() - Warning! Failed to load/create k2d font (%s/%d)", face, size);
         releaseFonts();
         return false;
      }
      mFonts.push_back(static_cast<Resource<GFont>&&>(font));
   }
   // Indices remembered for an earlier set of fonts would be wrong for this one.
   for (S32& entry : mIndexCache)
      entry = -1;
   return true;
}

void k2dFontDatablock::onRemove()
{
   releaseFonts();
   Parent::onRemove();
}

void k2dFontDatablock::releaseFonts()
{
   for (Resource<GFont>& font : mFonts)
      font.release();
   mFonts.clear();
}

// Any index outside the list gives null, so callers can pass the result of findFontIndex even when
// no fonts are loaded, as long as they test the pointer.
GFont* k2dFontDatablock::getFont(S32 index) const
{
   return index >= 0 && size_t(index) < mFonts.size() ? mFonts[size_t(index)].get() : nullptr;
}

//-----------------------------------------------------------------------------
// Choosing a mip.

S32 k2dFontDatablock::findFontIndex(U32 pixelHeight)
{
   // Larger heights do not fit the cache and are searched for on each call.
   if (pixelHeight < IndexCacheSize && mIndexCache[pixelHeight] != -1)
      return mIndexCache[pixelHeight];
   S32 best = 0;
   S64 bestDistance = -1;
   for (size_t i = 0; i < mFonts.size(); i++)
   {
      const GFont* font = mFonts[i].get();
      if (!font)
         continue;
      // Taken in 64 bits because the height is unsigned: a plain subtraction would wrap when the
      // font is the smaller of the two.
      const S64 distance = std::llabs(S64(font->getHeight()) - S64(pixelHeight));
      // The strict comparison keeps the earlier mip on a tie: with font heights 20 and 40, a pixel
      // height of 30 picks the 20.
      if (bestDistance < 0 || distance < bestDistance)
      {
         best = S32(i);
         bestDistance = distance;
      }
   }
   if (pixelHeight < IndexCacheSize)
      mIndexCache[pixelHeight] = best;
   return best;
}

// Uses the ratio of width to height in mip 0, so the result does not depend on the zoom or on the
// mip later drawn. Text 120 pixels wide in a font 10 high is 12 times as wide as high, so at a
// world height of 5 it measures 60.
F32 k2dFontDatablock::getTextWidth(const UTF16* text, F32 height)
{
   GFont* font = getFont(0);
   if (!font || !text || font->getHeight() <= 0)
      return 0.0f;
   U32 count = 0;
   while (text[count])
      count++;
   return F32(font->measureUtf16(text, count)) / F32(font->getHeight()) * height;
}

//-----------------------------------------------------------------------------
// Drawing.

void k2dFontDatablock::renderText(const UTF16* text, U32 count, const Point2F& position, const Point2F& size,
                                  const Point2I& pixelSize, F32 rotation, const ColorF& colour)
{
   // The height is tested before its cast to U32, since a negative one would turn into a huge
   // pixel height.
   if (!text || count == 0 || pixelSize.y < 1)
      return;
   GFont* font = getFont(findFontIndex(U32(pixelSize.y)));
   if (!font || font->getHeight() <= 0)
      return;
   U32 units = 0;
   while (units < count && text[units])
      units++;
   // Measured in the chosen mip, not in mip 0, so that the scale below makes this font's own
   // advances fill the box exactly.
   const U32 advance = font->measureUtf16(text, units);
   // A text of no width (only characters the font lacks, or of zero
   // advance) has nothing to stretch.
   if (advance == 0)
      return;
   const F32 scaleX = size.x / F32(advance);
   const F32 scaleY = size.y / F32(font->getHeight());
   const F32 r = rotation * kPi / 180.0f;
   const F32 c = std::cos(r), s = std::sin(r);
   // Glyphs are laid out around the origin, then turned and moved to the position, which makes the
   // box turn about its centre. At 90 degrees the local point (1, 0) lands at (0, 1) from the
   // position.
   auto place = [&](F32 x, F32 y) { return Point2F(x * c - y * s + position.x, x * s + y * c + position.y); };

   k2dQuadBatch& batch = k2dQuadBatch::staticBatch();
   k2dQuadBatch::QuadState state{};
   state.textured = true;
   // Glyph sheets are coverage: never opaque.
   state.opaque = false;
   state.blending = true;
   state.srcFactor = GL_SRC_ALPHA;
   state.dstFactor = GL_ONE_MINUS_SRC_ALPHA;
   // The pen starts at the left edge of the box. It has to move by the same advances that
   // measureUtf16 added up, or the text would end short of the right edge or beyond it.
   F32 penX = -size.x * 0.5f;
   const F32 penY = -size.y * 0.5f;
   for (U32 i = 0; i < units; i++)
   {
      const UTF16 code = text[i];
      if (code == 9)
      {
         penX += 3.0f * F32(font->lookupGlyph(' ').xAdvance) * scaleX;
         continue;
      }
      // A character the font lacks is dropped without moving the pen.
      if (!font->isValidChar(code))
         continue;
      const GlyphInfo& glyph = font->lookupGlyph(code);
      // A glyph without pixels or without a valid sheet draws nothing but still takes up its
      // advance, as a space does. The sheet number must be checked before getSheet is asked for
      // it.
      if (glyph.width <= 0 || glyph.height <= 0 || U16(glyph.sheet) == 0xFFFF ||
          U16(glyph.sheet) >= font->getSheetCount())
      {
         penX += F32(glyph.xAdvance) * scaleX;
         continue;
      }
      TextureRef& sheet = font->getSheet(U16(glyph.sheet));
      // A sheet that reports no size falls back to the standard one, so the texture coordinates
      // are not divided by zero.
      const F32 sheetWidth = F32(sheet.getWidth() ? sheet.getWidth() : GFont::SheetSize);
      const F32 sheetHeight = F32(sheet.getHeight() ? sheet.getHeight() : GFont::SheetSize);
      // The pen moves to the glyph's left edge here and by the rest of the advance after the quad.
      // With an origin of 1 and an advance of 10 it moves 1, then 9.
      penX += F32(glyph.xOrigin) * scaleX;
      // yOrigin is how far the glyph's top stands above the baseline: with a baseline of 12 and a
      // yOrigin of 9, the quad starts 3 font pixels below the top of the box.
      const F32 top = penY + F32(font->getBaseline() - glyph.yOrigin) * scaleY;
      const F32 right = penX + F32(glyph.width) * scaleX;
      const F32 bottom = top + F32(glyph.height) * scaleY;
      const Point2F corners[4] = {place(penX, top), place(right, top), place(right, bottom), place(penX, bottom)};
      k2dTextureArea area;
      area.x0 = F32(glyph.x) / sheetWidth;
      area.x1 = F32(glyph.x + glyph.width) / sheetWidth;
      area.y0 = F32(glyph.y) / sheetHeight;
      area.y1 = F32(glyph.y + glyph.height) / sheetHeight;
      area.width = F32(glyph.width);
      area.height = F32(glyph.height);
      state.texture = sheet.getGLName();
      batch.addQuad(state, corners, area, colour);
      penX += F32(glyph.xAdvance - glyph.xOrigin) * scaleX;
   }
}

//-----------------------------------------------------------------------------
// Glyph strips.

bool k2dFontDatablock::stripPath(char (&buffer)[1024], const char* folder, U32 mip) const
{
   if (!folder || !folder[0])
      return false;
   // The datablock's name becomes a folder name: letters, digits, '_' and
   // '-' only, so no name leads out of the folder given.
   std::string name;
   for (const char* c = getName() ? getName() : ""; *c && name.size() < 200; c++)
   {
      const char ch = *c;
      const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                         ch == '_' || ch == '-';
      name += plain ? ch : '_';
   }
   const size_t length = std::strlen(folder);
   const char* slash = folder[length - 1] == '/' ? "" : "/";
   // snprintf returns the length the whole path needs, so a result of 1024 or more means it was
   // cut short and is refused. A datablock named "my font" gives k2dFontmy_font/map0.png under the
   // folder.
   const int written = std::snprintf(buffer, sizeof(buffer), "%s%sk2dFont%s/map%u.png", folder, slash, name.c_str(), mip);
   return written > 0 && size_t(written) < sizeof(buffer);
}

void k2dFontDatablock::exportStrip(const char* folder, const UTF16* characters)
{
   if (!folder || !folder[0])
      return;
   if (!Platform::isSafeWritePath(folder))
   {
      Con::warn("k2dFontDatablock::exportStrip() - '%s' is not a folder inside the game's folders.", folder);
      return;
   }
   for (size_t i = 0; i < mFonts.size(); i++)
   {
      GFont* font = mFonts[i].get();
      if (!font)
         continue;
      // Looking a character up makes its glyph, so the strip written next contains it.
      for (const UTF16* c = characters; c && *c; c++)
         font->lookupGlyph(*c);
      char path[1024];
      if (stripPath(path, folder, U32(i)))
         font->exportStrip(path, 2, 2);
   }
}

// Strips are found by the datablock's name and the mip index, so they fit only a datablock with
// the same name and the same mip sizes as the one that exported them.
void k2dFontDatablock::importStrip(const char* folder)
{
   if (!folder || !folder[0])
      return;
   if (!Platform::isSafeWritePath(folder))
   {
      Con::warn("k2dFontDatablock::importStrip() - '%s' is not a folder inside the game's folders.", folder);
      return;
   }
   for (size_t i = 0; i < mFonts.size(); i++)
   {
      GFont* font = mFonts[i].get();
      char path[1024];
      if (font && stripPath(path, folder, U32(i)))
         font->importStrip(path, 2, 2);
   }
}

void k2dFontDatablock::dumpIndexCache()
{
   const char* name = getName() ? getName() : "";
   Con::print("---- %s INDEX CACHE DUMP BEGIN ----", name);
   // Prints -1 for heights not asked for since the fonts were loaded. Height 0 is left out, as
   // renderText does not draw it.
   for (U32 height = 1; height < IndexCacheSize; height++)
      Con::print("size %u => index %i", height, mIndexCache[height]);
   Con::print("----- %s INDEX CACHE DUMP END -----", name);
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(k2dFontDatablock, exportStrip, void, 3, 4, "Exports the k2dFont to several PNG files.")
{
   ScriptNumbers numbers("k2dFontDatablock", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   std::vector<UTF16> characters;
   if (argc > 3)
   {
      const U32 length = U32(std::strlen(argv[3]));
      // UTF-8 never turns into more UTF-16 units than it has bytes, so the byte length plus one
      // for the terminator is always room enough.
      characters.resize(length + 1);
      convertUTF8toUTF16(reinterpret_cast<const UTF8*>(argv[3]), characters.data(), length + 1);
   }
   // Without a character list the strips hold just the glyphs the fonts already have.
   object->exportStrip(argv[2], characters.empty() ? nullptr : characters.data());
}

ConsoleMethod(k2dFontDatablock, importStrip, void, 3, 3, "Imports PNG files formerly exported with exportStrip().")
{
   ScriptNumbers numbers("k2dFontDatablock", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->importStrip(argv[2]);
}

ConsoleMethod(k2dFontDatablock, dumpIndexCache, void, 2, 2, "Prints the index cache to the console")
{
   object->dumpIndexCache();
}
