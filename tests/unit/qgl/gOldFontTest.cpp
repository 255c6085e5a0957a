/*
 * Exercises an old-style font along its whole path: glyphs are packed into sheets, a font is built
 * from a system face and written to a cache file, and files are read back or refused. The fixture
 * brings up the console, a GL context, the texture manager and a resource manager before each body
 * runs. The first test feeds glyphs by hand, the next two go through the cache file that create
 * leaves behind, and the last writes its files byte by byte to reach each bound of the reader.
 */
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "qgl/gBitmap.h"
#include "qgl/gOldFont.h"
#include "qgl/textureManager.h"
#include "unit/console/consoleTestUtil.h"
#include "unit/qgl/imageFixtures.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct GOldFontTest : public ::testing::Test
{
   // The context check comes before the texture manager is created, so a machine without GL skips
   // with neither manager made. The resource manager must exist before its mod paths can be set.
   void SetUp() override
   {
      contest::ensureConsole();
      ASSERT_TRUE(fonttest::pinDejaVu());
      if (!gl.ready())
         GTEST_SKIP() << "no offscreen GL context";
      renderingAllowed = true;
      TextureManager::create();
      resources = new simtest::ScopedResourceManager;
      GOldFont::registerResourceType();
      Platform::makeDirectories("game/cache/");
      ASSERT_TRUE(gResourceManager->setModPaths("game"));
   }
   // Runs after a skipped or failed SetUp too: resources may still be null, which delete accepts,
   // and the texture manager may not exist, hence the check.
   void TearDown() override
   {
      delete resources;
      if (TextureManager::isCreated())
      {
         TextureManager::preDestroy();
         TextureManager::destroy();
      }
   }
   testutil::ScopedTempDir dir;
   // Built before SetUp and destroyed after TearDown, so the context is still there while the
   // texture manager is taken down.
   qgltest::GLTestContext gl;
   simtest::ScopedResourceManager* resources = nullptr;
};
} // namespace

TEST_F(GOldFontTest, ShelvesAndClosingSheetHeights)
{
   struct Case
   {
      U32 glyphs, width, height;
      U32 sheets, lastSheetHeight;
   };
   // 26 glyphs 200 x 10: one per shelf, 25 on the first sheet, the 26th on a
   // second sheet closed at 64 rows; 100 rows in all: one sheet of 128.
   const Case cases[] = {{26, 200, 10, 2, 64}, {10, 200, 10, 1, 128}, {1, 5, 5, 1, 64}, {2, 200, 100, 1, 256}};
   for (const Case& c : cases)
   {
      GOldFont font;
      std::vector<U8> pixels(c.width * c.height, 0x80);
      // Codes run upward from 65, so code 64 has no glyph and must look up as null below. The
      // glyphs share one buffer whose row stride equals their width.
      for (U32 i = 0; i < c.glyphs; ++i)
         font.addGlyph(U8(65 + i), pixels.data(), c.width, c.width, c.height, 0, 0, S32(c.width));
      font.packSheets(12, 9);
      // Stops the test on a wrong count, since the next line indexes the last sheet.
      ASSERT_EQ(font.getSheetCount(), c.sheets) << c.glyphs;
      EXPECT_EQ(font.getSheet(c.sheets - 1).getBitmap()->height, c.lastSheetHeight) << c.glyphs;
      EXPECT_EQ(font.getSheet(0).getBitmap()->width, 256u);
      if (c.glyphs == 26)
      {
         // Glyph 24 sits on the 25th shelf, at 24 x 10 = 240, and ends at row 250. Another shelf
         // would end at 260, past the 256 rows of a sheet.
         EXPECT_EQ(font.glyphAt(24).y, 240);
         EXPECT_EQ(font.glyphAt(25).sheet, 1);
      }
      EXPECT_EQ(font.getGlyph(64), nullptr);
   }
}

TEST_F(GOldFontTest, BuiltFromASystemFontWrittenAndReadBack)
{
   Resource<GOldFont> font = GOldFont::create("Arial", 16, "game/cache", 0);
   ASSERT_TRUE(font);
   ASSERT_TRUE(Platform::isPlainFile("game/cache/Arial_16.gft"));
   const GOldFont::Glyph* space = font->getGlyph(' ');
   ASSERT_NE(space, nullptr);
   // A space has nothing to draw but must still move the pen.
   EXPECT_EQ(space->width, 0);
   EXPECT_GT(space->xAdvance, 0);
   ASSERT_NE(font->getGlyph('A'), nullptr);
   EXPECT_GT(font->getCharWidth('A'), 0u);

   FileStream in;
   ASSERT_TRUE(in.openPath("game/cache/Arial_16.gft", 0));
   // Read straight from the stream rather than through the resource manager, so the comparison is
   // with what the file holds and not with the font already loaded.
   GOldFont reread;
   ASSERT_TRUE(reread.read(in));
   EXPECT_EQ(reread.getHeight(), font->getHeight());
   EXPECT_EQ(reread.getBaseline(), font->getBaseline());
   ASSERT_EQ(reread.getGlyphCount(), font->getGlyphCount());
   for (U32 c = 0; c < 256; ++c)
   {
      const GOldFont::Glyph* a = font->getGlyph(U8(c));
      const GOldFont::Glyph* b = reread.getGlyph(U8(c));
      // Both null or both present: past this assertion, a non-null a means b can be dereferenced
      // too.
      ASSERT_EQ(a == nullptr, b == nullptr) << c;
      if (a)
      {
         EXPECT_EQ(std::vector<int>({a->sheet, a->x, a->y, a->width, a->height, a->xOrigin, a->yOrigin, a->xAdvance}),
                   std::vector<int>({b->sheet, b->x, b->y, b->width, b->height, b->xOrigin, b->yOrigin, b->xAdvance}))
            << c;
      }
   }
   ASSERT_EQ(reread.getSheetCount(), font->getSheetCount());
   for (U32 s = 0; s < reread.getSheetCount(); ++s)
   {
      GBitmap* a = font->getSheet(s).getBitmap();
      GBitmap* b = reread.getSheet(s).getBitmap();
      // The heights must agree first, because the comparison below takes its length from the first
      // sheet alone.
      ASSERT_EQ(a->height, b->height);
      EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, a->width * a->height));
      // Equal texels, yet each font holds a texture entry of its own.
      EXPECT_NE(font->getSheet(s).getEntry(), reread.getSheet(s).getEntry());
   }
   // Another version does not load.
   std::vector<U8> bad(16, 0);
   // The version is the first four bytes, low byte first, so this file claims version 2.
   bad[0] = 2;
   MemStream stream(U32(bad.size()), bad.data());
   GOldFont refused;
   EXPECT_FALSE(refused.read(stream));
}

TEST_F(GOldFontTest, HugeGlyphsAreCutToTheirSheetAndReadBack)
{
   Resource<GOldFont> font = GOldFont::create("Arial", 600, "game/cache", 0);
   ASSERT_TRUE(font);
   ASSERT_GT(font->getGlyphCount(), 0u);
   for (U32 i = 0; i < font->getGlyphCount(); ++i)
   {
      const GOldFont::Glyph& g = font->glyphAt(i);
      // A glyph with this sheet number lies on no sheet, so it has no box to check.
      if (g.sheet == 0xFFFF)
         continue;
      ASSERT_LT(g.sheet, font->getSheetCount());
      GBitmap* sheet = font->getSheet(g.sheet).getBitmap();
      EXPECT_LE(U32(g.x) + g.width, sheet->width) << i;
      EXPECT_LE(U32(g.y) + g.height, sheet->height) << i;
   }
   // Cut to what a byte holds, not wrapped round to a sliver.
   const GOldFont::Glyph* wide = font->getGlyph('_');
   ASSERT_NE(wide, nullptr);
   // A width of 300, for example, would wrap to 44 in a byte; the cut keeps 255.
   EXPECT_EQ(wide->width, 255);
   const GOldFont::Glyph* tall = font->getGlyph('|');
   ASSERT_NE(tall, nullptr);
   EXPECT_EQ(tall->height, 255);
   FileStream in;
   ASSERT_TRUE(in.openPath("game/cache/Arial_600.gft", 0));
   GOldFont reread;
   EXPECT_TRUE(reread.read(in));
   EXPECT_EQ(reread.getGlyphCount(), font->getGlyphCount());
}

// The sheets of an old font are known from its glyphs before any is decoded:
// no more sheets than the glyphs name, each 256 wide and at most as tall.
// The most a file may hold (a glyph on each of 256 full sheets) reads; a
// step past any bound is refused.
TEST_F(GOldFontTest, SheetsAreReadOnlyAsTheGlyphsNeedThem)
{
   // A font of glyphs on the given sheets, and blank grey sheets of the
   // given sizes.
   auto gft = [](const std::vector<U16>& glyphSheets, const std::vector<std::pair<U32, U32>>& sheets) {
      imagefix::Bytes out;
      auto put32 = [&](U32 v) {
         for (int i = 0; i < 4; i++)
            out.push_back(U8(v >> (8 * i)));
      };
      put32(GOldFont::FileVersion);
      put32(16);
      put32(12);
      put32(U32(glyphSheets.size()));
      // Nine bytes a glyph: the sheet in two, low byte first, then x, y, width, height, the two
      // origins and the advance. The 8 x 8 box at (0, 0) fits any sheet used here, so only the
      // sheet number can put a glyph out of bounds.
      for (U16 sheet : glyphSheets)
         out.insert(out.end(), {U8(sheet), U8(sheet >> 8), 0, 0, 8, 8, 0, 8, 9});
      put32(U32(sheets.size()));
      for (const auto& [w, h] : sheets)
      {
         const imagefix::Bytes start = imagefix::pngStart(w, h, 0), end = imagefix::pngBlankGreyEnd(w, h);
         out.insert(out.end(), start.begin(), start.end());
         out.insert(out.end(), end.begin(), end.end());
      }
      // The file closes with a two-byte glyph index for each of the 256 character codes; 0xFFFF
      // marks a code without a glyph.
      for (U32 i = 0; i < 256; i++)
         out.insert(out.end(), {U8(i < glyphSheets.size() ? i : 0xFF), U8(i < glyphSheets.size() ? 0 : 0xFF)});
      return out;
   };
   std::vector<U16> everySheet;
   for (U16 i = 0; i < 256; i++)
      everySheet.push_back(i);
   const std::pair<U32, U32> full{256, 256};
   // Each refused case breaks one rule. Glyphs on sheet 0 need one sheet, so two are too many; a
   // glyph on sheet 1 allows two, so a single sheet passes the count and the glyph itself is
   // refused.
   const struct
   {
      const char* name;
      imagefix::Bytes bytes;
      const char* refusal;   // null: read
   } cases[] = {
      {"a glyph on each of 256 sheets", gft(everySheet, std::vector<std::pair<U32, U32>>(256, full)), nullptr},
      {"two sheets for glyphs on the first", gft({0, 0}, {full, full}),
       "GOldFont::read - 2 sheets are more than its glyphs need (1)."},
      {"a sheet 257 wide", gft({0}, {{257, 64}}), "GOldFont::read - sheet 0 is not a readable sheet 256 wide and at most as tall."},
      {"a sheet 257 tall", gft({0}, {{256, 257}}), "GOldFont::read - sheet 0 is not a readable sheet 256 wide and at most as tall."},
      {"a sheet 128 wide", gft({0}, {{128, 64}}), "GOldFont::read - sheet 0 is not a readable sheet 256 wide and at most as tall."},
      {"a glyph on a sheet past the last", gft({1}, {full}), "GOldFont::read - glyph 0 lies outside its sheet."},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Made anew for each case, so a message from an earlier refusal cannot satisfy this one.
      contest::CapturedOutput out;
      MemStream stream(U32(c.bytes.size()), const_cast<U8*>(c.bytes.data()));
      GOldFont font;
      EXPECT_EQ(font.read(stream), c.refusal == nullptr);
      bool said = false;
      for (const std::string& text : out.texts())
         said = said || (c.refusal && text.find(c.refusal) != std::string::npos);
      // Where a file should read, said stays false whatever is printed, so that case rests on the
      // result of read alone.
      EXPECT_EQ(said, c.refusal != nullptr);
   }
}
