#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "fixtures/fontCacheFile.h"
#include "testUtil.h"
#include "core/fileBudget.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "platform/platformFont.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/gOldFont.h"
#include "unit/core/resourceFixture.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "platform/platformWindow.h"
#include "qgl/textureManager.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct GFontTest : public ::testing::Test
{
   void SetUp() override
   {
      contest::ensureConsole();
      ASSERT_TRUE(fonttest::pinDejaVu());
      if (!gl.ready())
         GTEST_SKIP() << "no offscreen GL context";
      renderingAllowed = true;
      TextureManager::create();
      resources = new simtest::ScopedResourceManager;
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      Platform::makeDirectories("game/cache/");
      ASSERT_TRUE(gResourceManager->setModPaths("game"));
   }
   void TearDown() override
   {
      delete resources;
      if (TextureManager::isCreated())
      {
         TextureManager::preDestroy();
         TextureManager::destroy();
      }
   }
   std::string pathOf(const char* face, int size)
   {
      char path[512];
      GFont::cachePathOf(path, sizeof(path), "game/cache", face, size, 0);
      return path;
   }
   static std::string slurp(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
   }

   testutil::ScopedTempDir dir;
   qgltest::GLTestContext gl{160, 120};
   simtest::ScopedResourceManager* resources = nullptr;
};

// Every glyph with a bitmap lies in its sheet, the sheet holds its coverage,
// and rows start at multiples of the line height.
void expectPacked(GFont& font)
{
   for (U32 i = 0; i < font.getGlyphCount(); ++i)
   {
      const GlyphInfo& g = font.getGlyph(i);
      if (!g.bitmap)
         continue;
      ASSERT_LT(U32(U16(g.sheet)), font.getSheetCount());
      EXPECT_LE(g.x + g.width, 255) << i;
      EXPECT_LT(g.y + font.getHeight(), 256) << i;
      EXPECT_EQ(g.y % font.getHeight(), 0) << i;
      GBitmap* sheet = font.getSheet(U16(g.sheet)).getBitmap();
      ASSERT_NE(sheet, nullptr);
      for (S32 y = 0; y < g.height; ++y)
         for (S32 x = 0; x < g.width; ++x)
            ASSERT_EQ(*sheet->getTexelAddress(g.x + x, g.y + y), g.bitmap[y * g.width + x]) << i;
   }
}
} // namespace

TEST_F(GFontTest, NewFontHasOneEmptySheetAndWritesNothingUntilItGrows)
{
   std::string path = pathOf("Arial", 20);
   EXPECT_EQ(path, "game/cache/Arial 20 (" + std::string(getCharSetName(0)) + ").uft");
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 20, "game/cache", 0);
      ASSERT_TRUE(font);
      EXPECT_EQ(font->getSheetCount(), 1u);
      EXPECT_EQ(font->getGlyphCount(), 0u);
      EXPECT_TRUE(font->hasPlatformFont());
      EXPECT_EQ(font->getDescent(), font->getHeight() - font->getBaseline());
      EXPECT_EQ(font->getCachePath(), path);
   }
   gResourceManager->purge();
   EXPECT_FALSE(Platform::isPlainFile(path.c_str()));
}

TEST_F(GFontTest, GlyphsPackIntoSheetsAndSpaceHasOnlyAnAdvance)
{
   Resource<GFont> font = GFont::findOrCreate("Arial", 20, "game/cache", 0);
   ASSERT_TRUE(font);
   EXPECT_TRUE(font->isValidChar(' '));
   const GlyphInfo& space = font->lookupGlyph(' ');
   EXPECT_EQ(space.bitmap, nullptr);
   EXPECT_GT(space.xAdvance, 0);
   EXPECT_FALSE(font->isValidChar(0));
   // Enough glyphs to fill more than one sheet.
   for (U32 code = 33; code < 600; ++code)
      font->isValidChar(UTF16(code));
   EXPECT_GT(font->getSheetCount(), 1u);
   expectPacked(*font);
   EXPECT_TRUE(font->isDirty());
}

TEST_F(GFontTest, MeasuringAddsThreeSpacesForAnUnmakeableTab)
{
   Resource<GFont> font = GFont::findOrCreate("Arial", 20, "game/cache", 0);
   ASSERT_TRUE(font);
   U32 a = font->measure("a");
   U32 b = font->measure("b");
   U32 space = U32(font->lookupGlyph(' ').xAdvance);
   // The platform font can make a tab glyph, so the tab is its own advance.
   U32 tab = U32(font->lookupGlyph('\t').xAdvance);
   EXPECT_EQ(font->measure("a\tb"), a + b + tab);
   EXPECT_EQ(font->measure(""), 0u);
   EXPECT_EQ(font->measureN("ab", 1), a);
   EXPECT_GE(font->measureExact("f"), font->measure("f"));
   EXPECT_EQ(font->findBreakPosition("aaaa bbbb", 9, a * 4 + space + b, true), 5u);
   EXPECT_EQ(font->findBreakPosition("aaaa bbbb", 9, a * 4 + space + b, false), 6u);
   EXPECT_EQ(font->findBreakPosition("aaaa", 4, 1000, true), 4u);
}

TEST_F(GFontTest, CacheIsWrittenAndReadBackIdentical)
{
   std::string path = pathOf("Arial", 16);
   std::vector<GlyphInfo> glyphs;
   std::vector<U32> map(65536);
   std::vector<std::vector<U8>> sheets;
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 16, "game/cache", 0);
      ASSERT_TRUE(font);
      for (U32 code = 32; code < 300; ++code)
         font->isValidChar(UTF16(code));
      font->isValidChar(0x4E00);
      for (U32 i = 0; i < font->getGlyphCount(); ++i)
         glyphs.push_back(font->getGlyph(i));
      for (U32 c = 0; c < 65536; ++c)
         map[c] = font->getMapEntry(UTF16(c));
      for (U32 s = 0; s < font->getSheetCount(); ++s)
      {
         GBitmap* b = font->getSheet(s).getBitmap();
         sheets.emplace_back(b->getMipAddress(0), b->getMipAddress(0) + 256 * 256);
      }
   }
   gResourceManager->purge(); // destroyed dirty: written to its cache path
   ASSERT_TRUE(Platform::isPlainFile(path.c_str()));
   EXPECT_FALSE(Platform::isPlainFile((path + ".tmp").c_str()));
   std::string bytes = slurp(path);
   ASSERT_GT(bytes.size(), 8u);
   EXPECT_EQ(U8(bytes[0]), 3);
   EXPECT_EQ(bytes.substr(4, 6), std::string("\x05" "Arial"));

   Resource<GFont> again = GFont::findOrCreate("Arial", 16, "game/cache", 0);
   ASSERT_TRUE(again);
   EXPECT_TRUE(again->hasPlatformFont());
   EXPECT_FALSE(again->isDirty());
   ASSERT_EQ(again->getGlyphCount(), glyphs.size());
   for (U32 i = 0; i < glyphs.size(); ++i)
   {
      const GlyphInfo& g = again->getGlyph(i);
      EXPECT_EQ(g.sheet, glyphs[i].sheet);
      EXPECT_EQ(g.x, glyphs[i].x);
      EXPECT_EQ(g.y, glyphs[i].y);
      EXPECT_EQ(g.width, glyphs[i].width);
      EXPECT_EQ(g.height, glyphs[i].height);
      EXPECT_EQ(g.xOrigin, glyphs[i].xOrigin);
      EXPECT_EQ(g.yOrigin, glyphs[i].yOrigin);
      EXPECT_EQ(g.xAdvance, glyphs[i].xAdvance);
   }
   for (U32 c = 0; c < 65536; ++c)
      ASSERT_EQ(again->getMapEntry(UTF16(c)), map[c]) << c;
   ASSERT_EQ(again->getSheetCount(), sheets.size());
   for (U32 s = 0; s < sheets.size(); ++s)
   {
      GBitmap* b = again->getSheet(s).getBitmap();
      EXPECT_EQ(0, std::memcmp(b->getMipAddress(0), sheets[s].data(), 256 * 256)) << s;
   }
   // Written again, the file is byte for byte the same.
   std::string copy = "game/cache/copy.uft";
   ASSERT_TRUE(again->writeToFile(copy.c_str()));
   EXPECT_EQ(slurp(copy), bytes);
}

TEST_F(GFontTest, EmptyMapStoresNoMapBytes)
{
   Resource<GFont> font = GFont::findOrCreate("Arial", 12, "game/cache", 0);
   ASSERT_TRUE(font);
   ASSERT_TRUE(font->writeToFile("game/cache/empty.uft"));
   std::string bytes = slurp("game/cache/empty.uft");
   ASSERT_GE(bytes.size(), 8u);
   U32 first, last;
   std::memcpy(&first, bytes.data() + bytes.size() - 8, 4);
   std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
   EXPECT_EQ(first, 0x7FFFFFFFu);
   EXPECT_EQ(last, 0u);
   GFont reread;
   FileStream in;
   ASSERT_TRUE(in.openPath("game/cache/empty.uft", 0));
   ASSERT_TRUE(reread.read(in));
   EXPECT_EQ(reread.mappedCount(), 0u);
}

TEST_F(GFontTest, DamagedCachesAreRefusedAndRebuilt)
{
   // A good file to damage in several ways.
   std::string good;
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 14, "game/cache", 0);
      ASSERT_TRUE(font);
      font->isValidChar('A');
      font->isValidChar('B');
      ASSERT_TRUE(font->writeToFile("game/cache/good.uft"));
      good = slurp("game/cache/good.uft");
   }
   gResourceManager->purge();
   // The map block is at the end: first, last, size, bytes.
   size_t sizeAt = good.size();
   // find the map size field: search backwards for first='A' (65), last='B'.
   size_t mapAt = std::string::npos;
   for (size_t i = 0; i + 12 <= good.size(); ++i)
   {
      U32 f, l, z;
      std::memcpy(&f, good.data() + i, 4);
      std::memcpy(&l, good.data() + i + 4, 4);
      std::memcpy(&z, good.data() + i + 8, 4);
      if (f == 65 && l == 66 && i + 12 + z == good.size())
         mapAt = i;
   }
   ASSERT_NE(mapAt, std::string::npos) << sizeAt;

   auto mapWith = [&](U32 first, U32 last, std::vector<U32> entries) {
      std::vector<U32> be;
      for (U32 e : entries)
         be.push_back(__builtin_bswap32(e));
      uLongf size = compressBound(be.size() * 4);
      std::string packed(size, '\0');
      compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(be.data()), be.size() * 4, 9);
      packed.resize(size);
      std::string out = good.substr(0, mapAt);
      U32 z = U32(size);
      out.append(reinterpret_cast<const char*>(&first), 4);
      out.append(reinterpret_cast<const char*>(&last), 4);
      out.append(reinterpret_cast<const char*>(&z), 4);
      return out + packed;
   };
   struct Case
   {
      const char* name;
      std::string bytes;
      const char* message;
   };
   std::string badVersion = good;
   badVersion[0] = 2;
   std::string badPng = good;
   badPng[4 + 6 + 28 + 4 + 2 * 30 + 4 + 1] ^= 0x55;
   const Case cases[] = {
      {"version 2", badVersion, nullptr},
      {"truncated", good.substr(0, good.size() / 2), nullptr},
      {"sheet not PNG", badPng, nullptr},
      {"map too short", mapWith(65, 67, {0, 1}), "GFont::read - invalid remap table data!"},
      {"entry past the glyphs", mapWith(65, 66, {0, 7}), "GFont::read - invalid remap table data!"},
      {"range past 65535", mapWith(65535, 65536, {0, 1}), "GFont::read - invalid remap table data!"},
      {"good", good, nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      contest::CapturedOutput out;
      MemStream stream(U32(c.bytes.size()), const_cast<char*>(c.bytes.data()));
      GFont font;
      bool ok = font.read(stream);
      EXPECT_EQ(ok, std::string(c.name) == "good");
      if (c.message)
      {
         std::string seen;
      for (const contest::Message& m : out.messages())
         seen += m.text + "\n";
      EXPECT_TRUE(out.saw(c.message)) << seen;
      }
      if (ok)
      {
         EXPECT_EQ(font.mappedCount(), 2u);
      }
   }

   // A damaged cache file is rebuilt from the platform font and replaced.
   std::string path = pathOf("Arial", 14);
   {
      std::ofstream(path, std::ios::binary) << badVersion;
   }
   gResourceManager->setModPaths("game");
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 14, "game/cache", 0);
      ASSERT_TRUE(font);
      EXPECT_EQ(font->getGlyphCount(), 0u);
      font->isValidChar('Z');
   }
   gResourceManager->purge();
   GFont reread;
   FileStream in;
   ASSERT_TRUE(in.openPath(path.c_str(), 0));
   ASSERT_TRUE(reread.read(in));
   EXPECT_NE(reread.getMapEntry('Z'), GFont::NoGlyph);
}

TEST_F(GFontTest, CachesOfAnotherShapeOrFontAreRebuilt)
{
   std::string good;
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 14, "game/cache", 0);
      ASSERT_TRUE(font);
      font->isValidChar('A');
      ASSERT_TRUE(font->writeToFile("game/cache/good.uft"));
      good = slurp("game/cache/good.uft");
   }
   gResourceManager->purge();

   // Sheets other than 256 x 256 single-channel, and absurd sizes, are
   // refused: glyphs are only ever added into sheets of that one shape.
   size_t png = good.find("\x89PNG");
   size_t pngEnd = good.find("IEND", png);
   ASSERT_NE(pngEnd, std::string::npos);
   pngEnd += 8;
   auto withSheet = [&](const GBitmap& sheet) {
      std::vector<U8> buffer(1 << 20);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      EXPECT_TRUE(sheet.savePng(out));
      return good.substr(0, png) + std::string(reinterpret_cast<char*>(buffer.data()), out.tell()) +
             good.substr(pngEnd);
   };
   GBitmap small(16, 16, false, GBitmap::Alpha);
   GBitmap colour(256, 256, false, GBitmap::RGBA);
   // A sheet whose header claims 16384 x 2048 texels (128 MB) over the data
   // of 256 x 256: refused from the header, before anything is decoded.
   std::string claimsBig = withSheet(colour);
   {
      const size_t ihdr = claimsBig.find("IHDR", png);
      ASSERT_NE(ihdr, std::string::npos);
      const U8 sides[8] = {0, 0, 0x40, 0, 0, 0, 0x08, 0};
      std::memcpy(&claimsBig[ihdr + 4], sides, 8);
      const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(&claimsBig[ihdr]), 4 + 13);
      for (int i = 0; i < 4; i++)
         claimsBig[ihdr + 17 + i] = char(crc >> (24 - 8 * i));
   }
   std::string huge = good;
   const S32 billion = 1000000000;
   std::memcpy(&huge[4 + 1 + 5], &billion, 4);
   struct Case
   {
      const char* name;
      std::string bytes;
      const char* message;
   };
   const Case cases[] = {
      {"16x16 sheet", withSheet(small), "GFont::read - sheet 0 is 16x16 in format 4, not a 256x256 alpha sheet."},
      {"RGBA sheet", withSheet(colour), "GFont::read - sheet 0 is 256x256 in format 3, not a 256x256 alpha sheet."},
      {"sheet claiming 16384x2048", claimsBig,
       "GBitmap::readPng - a 16384x2048 image is larger than the 256 pixels a side allowed here."},
      {"size of a billion", huge, "GFont::read - invalid font size 1000000000."},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      contest::CapturedOutput out;
      MemStream stream(U32(c.bytes.size()), const_cast<char*>(c.bytes.data()));
      GFont font;
      EXPECT_FALSE(font.read(stream));
      std::string seen;
      for (const contest::Message& m : out.messages())
         seen += m.text + "\n";
      EXPECT_TRUE(out.saw(c.message)) << seen;
   }

   // A good cache found under the name of another size, face or character
   // set is built anew for the name, and replaced once it has glyphs.
   struct Misnamed
   {
      const char* face;
      int size;
      S32 charSet;
   };
   for (const Misnamed& m : {Misnamed{"Arial", 16, 0}, Misnamed{"DejaVu Sans Mono", 14, 0}, Misnamed{"Arial", 14, 2}})
   {
      SCOPED_TRACE(std::string(m.face) + " " + std::to_string(m.size) + " " + std::to_string(m.charSet));
      char path[512];
      GFont::cachePathOf(path, sizeof(path), "game/cache", m.face, m.size, m.charSet);
      {
         std::ofstream(path, std::ios::binary) << good;
      }
      gResourceManager->setModPaths("game");
      {
         contest::CapturedOutput out;
         Resource<GFont> font = GFont::findOrCreate(m.face, U32(m.size), "game/cache", m.charSet);
         ASSERT_TRUE(font);
         EXPECT_TRUE(out.saw(std::string("GFont::findOrCreate - '") + path +
                             "' holds the font 'Arial 14' (ansi); the cache is built anew."));
         EXPECT_EQ(font->getGlyphCount(), 0u);
         EXPECT_EQ(font->getSize(), m.size);
         font->isValidChar('Z');
      }
      gResourceManager->purge();
      GFont reread;
      FileStream in;
      ASSERT_TRUE(in.openPath(path, 0));
      ASSERT_TRUE(reread.read(in));
      EXPECT_TRUE(reread.holds(m.face, U32(m.size), m.charSet));
   }
}

// Line metrics and glyph origins and advances far from 0 (a damaged cache
// whose numbers would overflow where text is laid out and drawn) are
// refused, and the font is built anew.
TEST_F(GFontTest, MetricsOutsideTheirRangeAreRefused)
{
   std::string good;
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 14, "game/cache", 0);
      ASSERT_TRUE(font);
      font->isValidChar('A');
      ASSERT_TRUE(font->writeToFile("game/cache/good.uft"));
      good = slurp("game/cache/good.uft");
   }
   gResourceManager->purge();
   // After the version and the face "Arial": size, character set, height,
   // baseline, ascent, descent, the glyph count, then 30 bytes a glyph:
   // sheet (2), x, y, width, height, x origin, y origin, x advance.
   const size_t heightAt = 4 + 1 + 5 + 8, glyphAt = heightAt + 16 + 4;
   auto with = [&](size_t at, S32 value) {
      std::string bytes = good;
      std::memcpy(&bytes[at], &value, 4);
      return bytes;
   };
   const char* const metrics = "GFont::read - invalid font metrics";
   const char* const glyph = "GFont::read - glyph 0 has an invalid origin or advance.";
   struct Case
   {
      const char* name;
      std::string bytes;
      const char* message;
   };
   const Case cases[] = {
      {"height -2^31", with(heightAt, -2147483647 - 1), metrics},
      {"baseline 2^31 - 1", with(heightAt + 4, 2147483647), metrics},
      {"ascent 65537", with(heightAt + 8, 65537), metrics},
      {"descent -65537", with(heightAt + 12, -65537), metrics},
      {"x origin 2^31 - 1", with(glyphAt + 2 + 16, 2147483647), glyph},
      {"y origin -2147483639", with(glyphAt + 2 + 20, -2147483639), glyph},
      {"x advance 2^31 - 1", with(glyphAt + 2 + 24, 2147483647), glyph},
      {"height 65536", with(heightAt, 65536), nullptr},
      {"y origin -65536", with(glyphAt + 2 + 20, -65536), nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      contest::CapturedOutput out;
      MemStream stream(U32(c.bytes.size()), const_cast<char*>(c.bytes.data()));
      GFont font;
      EXPECT_EQ(font.read(stream), c.message == nullptr);
      bool seen = false;
      for (const std::string& text : out.texts())
         seen = seen || (c.message && text.rfind(c.message, 0) == 0);
      EXPECT_EQ(seen, c.message != nullptr);
   }
}

TEST_F(GFontTest, CachesAndStripsAreWrittenOnlyInsideTheGame)
{
   Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
   Resource<GFont> font = GFont::findOrCreate("Arial", 18, "game/cache", 0);
   ASSERT_TRUE(font);
   font->isValidChar('A');
   std::string outside = dir.path() + "/outside.uft";
   {
      contest::CapturedOutput out;
      EXPECT_FALSE(font->writeToFile(outside.c_str()));
      EXPECT_TRUE(out.saw("GFont::writeToFile - refusing to write '" + outside +
                          "': only files inside the game's folders are written."));
      std::string strip = dir.path() + "/strip.png";
      contest::call({"exportCachedFont", "Arial", "18", strip.c_str(), "0", "0"});
      EXPECT_TRUE(out.saw("GFont::exportStrip - failed to open '" + strip + "' for writing."));
      EXPECT_FALSE(Platform::isPlainFile(strip.c_str()));
      contest::call({"duplicateCachedFont", "Arial", "18", "../escaped"});
      EXPECT_TRUE(out.saw("      o Could not open 'game/cache/../escaped 18 (ansi).uft' for write!"));
   }
   EXPECT_FALSE(Platform::isPlainFile(outside.c_str()));
   EXPECT_FALSE(Platform::isPlainFile("game/escaped 18 (ansi).uft"));

   // Without a cache folder the caches go to the default one, inside the
   // game's folders: "fonts" until the game names the one beside its
   // entry script.
   ASSERT_STREQ(GFont::defaultCacheFolder(), "fonts");
   {
      Resource<GFont> unnamed = GFont::findOrCreate("Arial", 12, "", 0);
      ASSERT_TRUE(unnamed);
      EXPECT_STREQ(unnamed->getCachePath(), "fonts/Arial 12 (ansi).uft");
      unnamed->isValidChar('A');
   }
   GFont::setDefaultCacheFolder("game/fonts");
   {
      Resource<GFont> unnamed = GFont::findOrCreate("Arial", 13, nullptr, 0);
      ASSERT_TRUE(unnamed);
      EXPECT_STREQ(unnamed->getCachePath(), "game/fonts/Arial 13 (ansi).uft");
      unnamed->isValidChar('A');
   }
   GFont::setDefaultCacheFolder(nullptr);
   gResourceManager->purge();
   EXPECT_TRUE(Platform::isPlainFile("fonts/Arial 12 (ansi).uft"));
   EXPECT_TRUE(Platform::isPlainFile("game/fonts/Arial 13 (ansi).uft"));
}

TEST_F(GFontTest, DrawTextAppliesColourCodesAndBatchesSheets)
{
   const int W = 160, H = 120;
   Platform::storeWindowExtent(W, H);
   qgl::resetModulationColor();
   qgl::setTextBaseColor(ColorF(1, 1, 1, 1));
   qgl::setClipRect(RectI(0, 0, W, H));
   Resource<GFont> font = GFont::findOrCreate("Arial", 40, "game/cache", 0);
   ASSERT_TRUE(font);
   auto pixel = [&](int x, int y) {
      U8 rgba[4] = {0, 0, 0, 0};
      glReadBuffer(GL_BACK);
      glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return ColorI(rgba[0], rgba[1], rgba[2], 255);
   };
   // The brightest pixel inside the glyph's box at (x, 10).
   auto brightest = [&](const GlyphInfo& g, int penX) {
      ColorI best(0, 0, 0, 255);
      int sum = -1;
      for (int y = 0; y < g.height; ++y)
         for (int x = 0; x < g.width; ++x)
         {
            ColorI c = pixel(10 + penX + g.xOrigin + x, 10 + font->getBaseline() - g.yOrigin + y);
            if (c.red + c.green + c.blue > sum)
            {
               sum = c.red + c.green + c.blue;
               best = c;
            }
         }
      return best;
   };
   const ColorI table[10] = {ColorI(255, 0, 0, 255), ColorI(0, 255, 0, 255), ColorI(0, 0, 255, 255)};
   glClearColor(0, 0, 0, 1);
   glClear(GL_COLOR_BUFFER_BIT);
   // "\x02" picks table entry 1 (green) for the first I; "\x0f" goes back to
   // the base colour (white) for the second.
   S32 advance = qgl::drawText(*font, Point2I(10, 10), "\x02I\x0fI", table, 9);
   const GlyphInfo& I = font->lookupGlyph('I');
   EXPECT_EQ(advance, 2 * I.xAdvance);
   ColorI first = brightest(I, 0), second = brightest(I, I.xAdvance);
   EXPECT_EQ(first.red, 0);
   EXPECT_EQ(first.green, 255);
   EXPECT_EQ(second.red, 255);
   EXPECT_EQ(second.blue, 255);
   // Nothing drawn above the line.
   EXPECT_EQ(pixel(12, 5).green, 0);
   // An index beyond the maximum is ignored; colour changes stay in force.
   glClear(GL_COLOR_BUFFER_BIT);
   qgl::drawText(*font, Point2I(10, 10), "\x03I", table, 1);
   EXPECT_EQ(brightest(I, 0).red, 255);
   qgl::drawText(*font, Point2I(10, 10), "\x01", table, 9);
   EXPECT_EQ(qgl::getModulationColor().green, 0);
   EXPECT_EQ(qgl::getModulationColor().red, 255);
   qgl::resetModulationColor();
   // A tab advances three spaces; count 0 draws nothing.
   EXPECT_EQ(qgl::drawText(*font, Point2I(0, 0), "\t"), 3 * font->lookupGlyph(' ').xAdvance);
   EXPECT_EQ(qgl::drawTextLimited(*font, Point2I(0, 0), "II", 0), 0);
   EXPECT_EQ(qgl::drawTextLimited(*font, Point2I(0, 0), "II", 1), I.xAdvance);

   // Text drawing and glyph look-ups are profiler blocks of their own names.
   for (const char* block : {"DrawText", "DrawText_UTF8", "NewFontGetCharInfo"})
      EXPECT_NE(ProfilerMarker::find(block), nullptr) << block;
}

TEST_F(GFontTest, ScriptFunctionsPopulateWriteAndReport)
{
   Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
   Resource<GFont> font = GFont::findOrCreate("Arial", 18, "game/cache", 0);
   ASSERT_TRUE(font);
   contest::CapturedOutput out;
   contest::call({"populateFontCacheRange", "Arial", "18", "65", "68"});
   EXPECT_NE(font->getMapEntry(65), GFont::NoGlyph);
   EXPECT_NE(font->getMapEntry(66), GFont::NoGlyph);
   EXPECT_NE(font->getMapEntry(67), GFont::NoGlyph);
   EXPECT_EQ(font->getMapEntry(68), GFont::NoGlyph);
   EXPECT_EQ(font->getMapEntry(64), GFont::NoGlyph);
   contest::call({"populateFontCacheRange", "Arial", "18", "70", "69"});
   EXPECT_TRUE(out.saw("populateFontCacheRange - range start is after end!"));
   contest::call({"populateFontCacheRange", "Arial", "18", "0", "1"});
   EXPECT_TRUE(out.saw("populateFontCacheRange - skipping invalid char 0x0"));

   contest::call({"populateFontCacheString", "Arial", "18", "xyz"});
   EXPECT_NE(font->getMapEntry('y'), GFont::NoGlyph);

   // The font has a cache path but no file yet: writeFontCache writes it,
   // and the whole-cache walks then find it.
   contest::call({"writeFontCache"});
   std::string path = pathOf("Arial", 18);
   EXPECT_TRUE(out.saw("      o Writing '" + path + "' to disk...")) ;
   ASSERT_TRUE(Platform::isPlainFile(path.c_str()));
   out.clear();
   contest::call({"populateAllFontCacheString", "Q"});
   EXPECT_TRUE(out.saw("Populating font cache with string 'Q' (1 fonts found)"));
   EXPECT_NE(font->getMapEntry('Q'), GFont::NoGlyph);
   contest::call({"populateAllFontCacheRange", "48", "50"});
   EXPECT_NE(font->getMapEntry('0'), GFont::NoGlyph);
   EXPECT_NE(font->getMapEntry('1'), GFont::NoGlyph);
   contest::call({"populateAllFontCacheRange", "50", "48"});
   EXPECT_TRUE(out.saw("populateAllFontCacheRange - range start is after end!"));
   out.clear();
   contest::call({"dumpFontCacheStatus"});
   EXPECT_TRUE(out.saw("   Font Cache Usage Report (1 fonts found)"));
   EXPECT_TRUE(out.saw("   'Arial' 18pt"));
   EXPECT_TRUE(out.saw("      - Codepoints range from 0x30 to 0x7a."));
   EXPECT_TRUE(out.saw("      - Platform font is present."));

   contest::call({"duplicateCachedFont", "Arial", "18", "Copy"});
   std::string copy = pathOf("Copy", 18);
   ASSERT_TRUE(Platform::isPlainFile(copy.c_str()));
   GFont reread;
   FileStream in;
   ASSERT_TRUE(in.openPath(copy.c_str(), 0));
   ASSERT_TRUE(reread.read(in));
   // The copy names its own face, so it is found under its new name.
   EXPECT_STREQ(reread.getFace(), "Copy");
   EXPECT_EQ(reread.mappedCount(), font->mappedCount());
   Resource<GFont> copied = GFont::findOrCreate("Copy", 18, "game/cache", 0);
   ASSERT_TRUE(copied);
   EXPECT_EQ(copied->mappedCount(), font->mappedCount());
}

TEST_F(GFontTest, ExportThenImportRebuildsTheSheetsWithPaddedCells)
{
   // The strip as exported (grey), and as an image tool may save it again
   // (RGB): either way the sheets hold the coverage as 8-bit alpha.
   Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
   for (bool asRgb : {false, true})
   {
   SCOPED_TRACE(asRgb ? "rgb strip" : "grey strip");
   Resource<GFont> font = GFont::findOrCreate("Arial", asRgb ? 19 : 18, "game/cache", 0);
   const char* size = asRgb ? "19" : "18";
   ASSERT_TRUE(font);
   for (UTF16 c : {UTF16('A'), UTF16('g'), UTF16(' '), UTF16('W')})
      font->isValidChar(c);
   std::vector<GlyphInfo> before;
   std::vector<std::vector<U8>> coverage;
   for (U32 i = 0; i < font->getGlyphCount(); ++i)
   {
      const GlyphInfo& g = font->getGlyph(i);
      before.push_back(g);
      coverage.emplace_back(g.bitmap ? std::vector<U8>(g.bitmap, g.bitmap + g.width * g.height) : std::vector<U8>());
   }
   contest::CapturedOutput out;
   contest::call({"exportCachedFont", "Arial", size, "game/strip.png", "2", "1"});
   ASSERT_TRUE(Platform::isPlainFile("game/strip.png"));
   if (asRgb)
   {
      GBitmap grey;
      FileStream in;
      ASSERT_TRUE(in.openPath("game/strip.png", 0));
      ASSERT_TRUE(grey.readPng(in));
      in.closeFile();
      ASSERT_EQ(grey.format, GBitmap::Alpha);
      GBitmap rgb(grey.width, grey.height, false, GBitmap::RGB);
      for (U32 i = 0; i < grey.width * grey.height; ++i)
         std::memset(rgb.pixels + i * 3, grey.pixels[i], 3);
      FileStream outFile;
      ASSERT_TRUE(outFile.openPath("game/strip.png", 1));
      ASSERT_TRUE(rgb.savePng(outFile));
   }
   contest::call({"importCachedFont", "Arial", size, "game/nothing-here", "2", "1"});
   EXPECT_TRUE(out.saw("GFont::importStrip - could not load file 'game/nothing-here'!"));
   EXPECT_EQ(font->getGlyph(0).width, before[0].width); // unchanged
   gResourceManager->setModPaths("game");
   out.clear();
   contest::call({"importCachedFont", "Arial", size, "game/strip.png", "2", "1"});
   for (const std::string& t : out.texts())
      ADD_FAILURE() << t;
   ASSERT_EQ(font->getGlyphCount(), before.size());
   for (U32 i = 0; i < before.size(); ++i)
   {
      const GlyphInfo& g = font->getGlyph(i);
      SCOPED_TRACE(i);
      if (!before[i].bitmap)
      {
         EXPECT_EQ(g.width, before[i].width);
         continue;
      }
      EXPECT_EQ(g.width, before[i].width + 2 * 2 + 1);
      EXPECT_EQ(g.height, before[i].height + 2 * 2);
      EXPECT_EQ(g.xAdvance, before[i].xAdvance + 1);
      // The glyph's coverage sits in its cell, padding+kerning in from the left
      // (the export's cursor starts there) and padding down.
      GBitmap* sheet = font->getSheet(U16(g.sheet)).getBitmap();
      ASSERT_NE(sheet, nullptr);
      ASSERT_EQ(sheet->format, GBitmap::Alpha);
      for (S32 y = 0; y < before[i].height; ++y)
         for (S32 x = 0; x < before[i].width; ++x)
            ASSERT_EQ(*sheet->getTexelAddress(g.x + 3 + x, g.y + 2 + y), coverage[i][y * before[i].width + x]);
   }
   }
}

TEST_F(GFontTest, GlyphLargerThanASheetIsClampedToIt)
{
   Resource<GFont> font = GFont::findOrCreate("Arial", 400, "game/cache", 0);
   ASSERT_TRUE(font);
   ASSERT_GT(font->getHeight(), 256u);
   // Wide and tall glyphs that still fit the rasteriser's buffer.
   for (UTF16 code : {UTF16(0x2014), UTF16('_'), UTF16('|'), UTF16('.')})
   {
      const GlyphInfo& g = font->lookupGlyph(code);
      ASSERT_NE(g.bitmap, nullptr) << code;
      ASSERT_LT(U32(U16(g.sheet)), font->getSheetCount());
      // What the glyph says it covers lies inside its sheet and is there.
      EXPECT_LE(g.x + g.width, 256) << code;
      EXPECT_LE(g.y + g.height, 256) << code;
      GBitmap* sheet = font->getSheet(U16(g.sheet)).getBitmap();
      for (S32 y = 0; y < g.height; ++y)
         for (S32 x = 0; x < g.width; ++x)
            ASSERT_EQ(*sheet->getTexelAddress(g.x + x, g.y + y), g.bitmap[y * g.width + x]) << code;
   }
   EXPECT_EQ(font->lookupGlyph(0x2014).width, 255);
   EXPECT_EQ(font->lookupGlyph('|').height, 255);
   // Its cache reads back (every glyph inside its sheet).
   std::vector<U8> buffer(4 << 20);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   ASSERT_TRUE(font->write(out));
   MemStream in(out.tell(), buffer.data(), true, false);
   GFont reread;
   restest::ConsoleCapture capture;
   EXPECT_TRUE(reread.read(in));
   EXPECT_FALSE(capture.contains("lies outside its sheet"));
   EXPECT_EQ(reread.getGlyphCount(), font->getGlyphCount());
}

TEST_F(GFontTest, NoTwoFontSheetsShareATextureName)
{
   // New sheets, sheets read from a cache and old-font sheets.
   std::string path = pathOf("Arial", 15);
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 15, "game/cache", 0);
      ASSERT_TRUE(font);
      font->measureExact("cached glyphs");
   }
   gResourceManager->purge();
   ASSERT_TRUE(Platform::isPlainFile(path.c_str()));
   Resource<GFont> cached = GFont::findOrCreate("Arial", 15, "game/cache", 0);
   Resource<GFont> fresh = GFont::findOrCreate("Arial", 17, "game/cache", 0);
   Resource<GFont> other = GFont::findOrCreate("Arial", 19, "game/cache", 0);
   ASSERT_TRUE(cached && fresh && other);
   for (U32 code = 33; code < 600; ++code)
      fresh->isValidChar(UTF16(code));
   other->measureExact("more");
   GOldFont::registerResourceType();
   Resource<GOldFont> old = GOldFont::create("Arial", 12, "game/cache", 0);
   ASSERT_TRUE(old);

   std::vector<TextureRef*> sheets;
   for (GFont* f : {cached.get(), fresh.get(), other.get()})
      for (U32 s = 0; s < f->getSheetCount(); ++s)
         sheets.push_back(&f->getSheet(s));
   for (U32 s = 0; s < old->getSheetCount(); ++s)
      sheets.push_back(&old->getSheet(s));
   ASSERT_GT(sheets.size(), 4u);
   std::set<std::string> names;
   std::set<TextureEntry*> entries;
   for (TextureRef* sheet : sheets)
   {
      ASSERT_NE(sheet->getEntry(), nullptr);
      ASSERT_NE(sheet->getEntry()->texFileName, nullptr);
      EXPECT_TRUE(names.insert(sheet->getEntry()->texFileName).second) << sheet->getEntry()->texFileName;
      EXPECT_TRUE(entries.insert(sheet->getEntry()).second);
   }
}

TEST_F(GFontTest, SizesAboveTheLargestAreRefused)
{
   restest::ConsoleCapture capture;
   EXPECT_FALSE(GFont::findOrCreate("Arial", 32000, "game/cache", 0));
   EXPECT_TRUE(capture.contains("GFont::findOrCreate - the font 'Arial 32000' is larger than the largest font size, 1024."));
   Resource<GFont> largest = GFont::findOrCreate("Arial", GFont::MaxSize, "game/cache", 0);
   ASSERT_TRUE(largest);
   EXPECT_EQ(largest->getSize(), GFont::MaxSize);
}

namespace
{
// The fonts the resource manager holds built, in use or not.
U32 builtGFonts()
{
   U32 count = 0;
   for (ResourceObject* obj = gResourceManager->firstObject(); obj; obj = obj->nextResource)
      count += obj->mInstance && dynamic_cast<GFont*>(obj->mInstance) ? 1 : 0;
   return count;
}
} // namespace

// Fonts no handle holds stay cached up to a bound; past it the ones released
// first go, writing their caches as they go when they grew.
TEST_F(GFontTest, UnusedFontsPastTheBoundAreLetGo)
{
   const U32 made = GFont::MaxUnusedFonts + 20;
   for (U32 i = 0; i < made; ++i)
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 8 + i, "game/cache", 0);
      ASSERT_TRUE(font) << i;
      EXPECT_TRUE(font->isValidChar('a'));
      EXPECT_LE(builtGFonts(), GFont::MaxUnusedFonts + 1) << i;
   }
   EXPECT_EQ(builtGFonts(), GFont::MaxUnusedFonts + 1);
   // The first ones went and left their caches; the last are still built.
   EXPECT_TRUE(Platform::isPlainFile(pathOf("Arial", 8).c_str()));
   EXPECT_FALSE(Platform::isPlainFile(pathOf("Arial", S32(8 + made - 1)).c_str()));
   // A font let go comes back from its cache with what it had.
   Resource<GFont> again = GFont::findOrCreate("Arial", 8, "game/cache", 0);
   ASSERT_TRUE(again);
   EXPECT_NE(again->getMapEntry('a'), GFont::NoGlyph);
   // A font in use is never let go, however many come after it.
   for (U32 i = 0; i < made; ++i)
      ASSERT_TRUE(GFont::findOrCreate("Arial", 200 + i, "game/cache", 0)) << i;
   EXPECT_EQ(again->getSize(), 8);
   EXPECT_NE(again->getMapEntry('a'), GFont::NoGlyph);
}

// A face the system does not have is drawn in a stand-in font, and no cache
// is written under its name; faces the system has or names keep theirs.
TEST_F(GFontTest, StandInFontsOfMissingFacesWriteNoCache)
{
   struct Case
   {
      const char* face;
      bool written;
   } const cases[] = {{"Arial", true}, {"DejaVu Sans", true}, {"dejavu serif", true}, {"NoSuchFace Qx7", false}};
   for (const Case& c : cases)
   {
      {
         Resource<GFont> font = GFont::findOrCreate(c.face, 17, "game/cache", 0);
         ASSERT_TRUE(font) << c.face;
         EXPECT_TRUE(font->isValidChar('a')) << c.face;
         EXPECT_TRUE(font->isDirty()) << c.face;
      }
      gResourceManager->purge();
      EXPECT_EQ(Platform::isPlainFile(pathOf(c.face, 17).c_str()), c.written) << c.face;
   }
}

// A cache holding sheets no glyph lies on, or more sheets than its glyphs'
// cells can fill, is refused before any sheet is decoded, and the font is
// built anew in its place; a blank last sheet (a new font's first) is kept.
TEST_F(GFontTest, SheetsAndGlyphsBeyondWhatTheFontNeedsAreRefused)
{
   const fontcache::Glyph letter{0, 0, 0, 9, 12, 1, 12, 10};
   auto dots = [](U32 sheets) {
      fontcache::Spec spec;
      spec.sheets = sheets;
      for (U32 i = 0; i < sheets; i++)
         spec.glyphs.push_back({U16(i), 0, 0, 1, 1, 0, 1, 3});
      return spec;
   };
   auto withSheets = [&](U32 sheets, U16 glyphSheet) {
      fontcache::Spec spec;
      spec.sheets = sheets;
      fontcache::Glyph g = letter;
      g.sheet = glyphSheet;
      spec.glyphs = {g, g};
      return spec;
   };
   struct Case
   {
      const char* name;
      fontcache::Spec spec;
      const char* refusal;   // null: read
   };
   // The sheets one file may hold at a pixel budget of 1 M texels: each is
   // its 64 K texels and a texture of up to four bytes a texel.
   const U64 pixels = 1u << 20;
   const U32 sheetsAllowed = U32(pixels * FileBudget::BytesPerPixel / (256 * 256 * 5));
   // A dot is one pixel wide in a 16-pixel row: nine sheets of one dot
   // each are within the spare sheets, ten are not. A glyph is no larger
   // than its font's size allows, and a cache's sheets, with the textures
   // they become, are charged to the file's budget before the first is
   // decoded.
   const Case cases[] = {
      {"a blank last sheet", withSheets(2, 0), nullptr},
      {"a blank first sheet", withSheets(2, 1), "GFont::read - sheet 0 of 2 holds no glyph."},
      {"4096 sheets, glyphs on the first", withSheets(4096, 0), "GFont::read - sheet 1 of 4096 holds no glyph."},
      {"a dot on each of 9 sheets", dots(9), nullptr},
      {"a dot on each of 10 sheets", dots(10), "GFont::read - 10 sheets are more than its glyphs need (9)."},
      {"a glyph on a sheet past the last", withSheets(2, 2), "GFont::read - glyph 0 lies outside its sheet."},
      {"a 72 x 72 glyph in a font of size 16", fontcache::glyphASheet(16, 1, 72), nullptr},
      {"a 73 x 73 glyph in a font of size 16", fontcache::glyphASheet(16, 1, 73),
       "GFont::read - glyph 0 is 73x73, larger than a font of size 16 holds (72 a side)."},
      {"the sheets the budget allows", fontcache::glyphASheet(1024, sheetsAllowed, 255), nullptr},
      {"a sheet more", fontcache::glyphASheet(1024, sheetsAllowed + 1, 255),
       "FileBudget - 'a stream' is refused: its sheets"},
   };
   Con::writeIntVariable("$pref::Bitmap::maxPixels", S32(pixels));
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::string bytes = fontcache::write(c.spec);
      restest::ConsoleCapture capture;
      MemStream stream(U32(bytes.size()), bytes.data());
      GFont font;
      EXPECT_EQ(font.read(stream), c.refusal == nullptr) << capture.all();
      if (c.refusal)
      {
         EXPECT_TRUE(capture.contains(c.refusal)) << capture.all();
      }
      else
      {
         EXPECT_EQ(font.getSheetCount(), c.spec.sheets);
      }
   }
   Con::writeVariable("$pref::Bitmap::maxPixels", "");

   // Found as a game's cache, such a file is built anew.
   {
      std::ofstream(pathOf("Arial", 16), std::ios::binary) << fontcache::write(withSheets(4096, 0));
   }
   gResourceManager->setModPaths("game");
   restest::ConsoleCapture capture;
   Resource<GFont> font = GFont::findOrCreate("Arial", 16, "game/cache", 0);
   ASSERT_TRUE(font);
   EXPECT_TRUE(capture.contains("GFont::read - sheet 1 of 4096 holds no glyph.")) << capture.all();
   EXPECT_EQ(font->getSheetCount(), 1u);
   EXPECT_EQ(font->getGlyphCount(), 0u);
}

// The font a cache holds is read from its header before anything else: a
// file of another font under a face's name (a mod's, reached by a chat line
// naming the face) is built anew without a sheet of it decoded.
TEST_F(GFontTest, ACacheOfAnotherFontIsRefusedFromItsHeader)
{
   fontcache::Spec spec;
   spec.sheets = 2;
   spec.glyphs = {{0, 0, 0, 9, 12, 1, 12, 10}, {1, 0, 0, 9, 12, 1, 12, 10}};
   std::string bytes = fontcache::write(spec);
   // The second sheet is damaged: reading it would say so.
   const size_t second = bytes.find("\x89PNG", bytes.find("\x89PNG") + 1);
   ASSERT_NE(second, std::string::npos);
   bytes[second + 1] = 'X';
   {
      std::ofstream(pathOf("Evil", 12), std::ios::binary) << bytes;
   }
   gResourceManager->setModPaths("game");
   restest::ConsoleCapture capture;
   Resource<GFont> font = GFont::findOrCreate("Evil", 12, "game/cache", 0);
   EXPECT_TRUE(capture.contains("' holds the font 'Arial 16' (")) << capture.all();
   EXPECT_FALSE(capture.contains("GFont::read")) << capture.all();
}

// A cache whose packing cursor sends new glyphs past a blank last sheet
// reads, grows, but is not written back: the engine never writes a cache it
// would refuse, and the file stays as it was.
TEST_F(GFontTest, AGrownFontWritesNoCacheItWouldRefuse)
{
   fontcache::Spec spec;
   spec.sheets = 2;
   spec.glyphs = {{0, 0, 0, 9, 12, 1, 12, 10}};
   spec.currentSheet = 0;
   spec.cursorY = 250;
   const std::string bytes = fontcache::write(spec);
   {
      std::ofstream(pathOf("Arial", 16), std::ios::binary) << bytes;
   }
   gResourceManager->setModPaths("game");
   restest::ConsoleCapture capture;
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 16, "game/cache", 0);
      ASSERT_TRUE(font);
      ASSERT_EQ(font->getSheetCount(), 2u) << capture.all();
      EXPECT_TRUE(font->isValidChar('x'));
      EXPECT_EQ(font->getSheetCount(), 3u);
   }
   gResourceManager->purge();
   EXPECT_TRUE(capture.contains("GFont::write - sheet 1 of 3 holds no glyph.")) << capture.all();
   EXPECT_EQ(slurp(pathOf("Arial", 16)), bytes);
}

// The caches the engine writes always fit their glyphs, at every size
// (a glyph to a sheet at the largest) and after a strip is imported with
// padded cells.
TEST_F(GFontTest, CachesOfGrownAndImportedFontsReadBack)
{
   Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
   gResourceManager->setModPaths("game");
   std::vector<U8> buffer(32 << 20);
   for (int size : {6, 16, 48, 120, 300})
   {
      for (bool imported : {false, true})
      {
         SCOPED_TRACE(std::to_string(size) + (imported ? " imported" : ""));
         Resource<GFont> font = GFont::findOrCreate("Arial", U32(size), "game/cache", 0);
         ASSERT_TRUE(font);
         const U32 last = size >= 120 ? 120 : 400;
         for (U32 code = 33; code <= last; ++code)
            font->isValidChar(UTF16(code));
         if (imported)
         {
            const std::string sizeText = std::to_string(size);
            contest::call({"exportCachedFont", "Arial", sizeText.c_str(), "game/strip.png", "3", "1"});
            gResourceManager->setModPaths("game");
            contest::call({"importCachedFont", "Arial", sizeText.c_str(), "game/strip.png", "3", "1"});
         }
         MemStream out(U32(buffer.size()), buffer.data(), false, true);
         ASSERT_TRUE(font->write(out));
         MemStream in(out.tell(), buffer.data(), true, false);
         GFont reread;
         restest::ConsoleCapture capture;
         EXPECT_TRUE(reread.read(in)) << capture.all();
         EXPECT_EQ(reread.getSheetCount(), font->getSheetCount());
         EXPECT_GE(font->getSheetCount(), size >= 120 ? 2u : 1u);
      }
   }
}

// A face the system lacks is drawn in one stand-in font per size and
// character set, whatever its name; the faces the system has or its
// configuration names keep fonts of their own. The short answer the
// platform gives for missing faces agrees with a full match of each name.
TEST_F(GFontTest, MissingFacesShareOneStandInPerSize)
{
   const char* const missing[] = {"NoSuchFace A", "NoSuchFace B", "M0F1", "Zq Face 77"};
   const char* const present[] = {"Arial", "ARIAL", "DejaVu Sans", "dejavu serif", "DejaVu Sans Mono"};
   for (const char* face : missing)
   {
      EXPECT_TRUE(isMissingFontFace(reinterpret_cast<const UTF8*>(face), 17, 0)) << face;
      PlatformFont* made = makePlatformFont(reinterpret_cast<const UTF8*>(face), 17, 0);
      ASSERT_TRUE(made) << face;
      EXPECT_TRUE(made->isSubstitute()) << face;
      delete made;
   }
   for (const char* face : present)
   {
      EXPECT_FALSE(isMissingFontFace(reinterpret_cast<const UTF8*>(face), 17, 0)) << face;
      PlatformFont* made = makePlatformFont(reinterpret_cast<const UTF8*>(face), 17, 0);
      ASSERT_TRUE(made) << face;
      EXPECT_FALSE(made->isSubstitute()) << face;
      delete made;
   }

   Resource<GFont> first = GFont::findOrCreate(missing[0], 17, "game/cache", 0);
   ASSERT_TRUE(first);
   EXPECT_TRUE(first->isStandIn());
   for (const char* face : missing)
   {
      Resource<GFont> font = GFont::findOrCreate(face, 17, "game/cache", 0);
      EXPECT_EQ(font.get(), first.get()) << face;
   }
   Resource<GFont> otherSize = GFont::findOrCreate(missing[1], 18, "game/cache", 0);
   ASSERT_TRUE(otherSize);
   EXPECT_NE(otherSize.get(), first.get());
   EXPECT_EQ(otherSize->getSize(), 18);
   for (const char* face : {"Arial", "DejaVu Sans"})
   {
      Resource<GFont> font = GFont::findOrCreate(face, 17, "game/cache", 0);
      ASSERT_TRUE(font) << face;
      EXPECT_NE(font.get(), first.get()) << face;
      EXPECT_FALSE(font->isStandIn()) << face;
   }
   // The stand-in draws, and keeps no cache.
   EXPECT_TRUE(first->isValidChar('a'));
   first.release();
   otherSize.release();
   gResourceManager->purge();
   EXPECT_FALSE(Platform::isPlainFile(pathOf("", 17).c_str()));
   EXPECT_FALSE(Platform::isPlainFile(pathOf(missing[0], 17).c_str()));
}

// The sheets of every font share one bound, what one file may cost: a cache
// whose sheets would pass it is refused with a line (and not made anew over
// its file), once the fonts no text uses have made what room they can; a
// font at the bound adds no glyph that needs a new sheet.
TEST_F(GFontTest, TheSheetsOfAllFontsShareOneBound)
{
   // 1 M texels: 16 MB, room for 51 sheets in all.
   Con::writeIntVariable("$pref::Bitmap::maxPixels", 1 << 20);
   const U32 room = U32(FontSheets::byteLimit() / FontSheets::BytesPerSheet);
   ASSERT_EQ(room, 51u);
   const U64 heldBefore = FontSheets::bytesHeld();
   for (int i = 0; i < 3; ++i)
   {
      fontcache::Spec spec = fontcache::glyphASheet(62, 24, 248);
      spec.face = "Face" + std::to_string(i);
      testutil::writeFile(pathOf(spec.face.c_str(), 62), fontcache::write(spec));
   }
   const std::string third = slurp(pathOf("Face2", 62));
   {
      Resource<GFont> a = GFont::findOrCreate("Face0", 62, "game/cache", 0);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->getSheetCount(), 24u);
      {
         Resource<GFont> b = GFont::findOrCreate("Face1", 62, "game/cache", 0);
         ASSERT_TRUE(b);
         restest::ConsoleCapture capture;
         EXPECT_FALSE(GFont::findOrCreate("Face2", 62, "game/cache", 0));
         EXPECT_TRUE(capture.contains("FontSheets - the font 'Face2 62' is refused: 24 more sheets")) << capture.all();
         EXPECT_EQ(FontSheets::bytesHeld() - heldBefore, 48 * FontSheets::BytesPerSheet);
      }
      // Face1 is no longer used: it makes room, and Face2 opens.
      Resource<GFont> c = GFont::findOrCreate("Face2", 62, "game/cache", 0);
      ASSERT_TRUE(c);
      EXPECT_EQ(c->getSheetCount(), 24u);
      EXPECT_EQ(slurp(pathOf("Face2", 62)), third);

      // A font grown from the system's at the bound: glyphs that fit its
      // sheets are added, one that needs a sheet more is not.
      Resource<GFont> grown = GFont::findOrCreate("DejaVu Sans", 200, "game/cache", 0);
      ASSERT_TRUE(grown);
      restest::ConsoleCapture capture;
      U32 added = 0;
      for (UTF16 code = 'A'; code <= 'Z'; ++code)
         added += grown->isValidChar(code);
      EXPECT_GT(added, 0u);
      EXPECT_LT(added, 26u);
      EXPECT_LE(FontSheets::bytesHeld() - heldBefore, U64(room) * FontSheets::BytesPerSheet);
      EXPECT_TRUE(capture.contains("FontSheets - the font 'DejaVu Sans 200' is refused: 1 more sheets"))
         << capture.all();
   }
   gResourceManager->purge();
   EXPECT_EQ(FontSheets::bytesHeld(), heldBefore);
   Con::writeVariable("$pref::Bitmap::maxPixels", "");
}
