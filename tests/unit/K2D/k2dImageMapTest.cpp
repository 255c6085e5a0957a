// Image maps on a real GL context (SDL offscreen + Mesa), from PNG files
// written at test time: the four modes with their frames and error codes, the
// page packing figures, the page textures with their lock count, filter
// padding and the page dump, linked maps and the script interface.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/K2D/k2dDrawFixture.h"
#include "unit/offscreenTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "K2D/k2dImageMapDatablock.h"
#include "console/simBase.h"
#include "game/demoGame.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
   // Each test gets a fresh temporary folder, GL context, resource manager, texture manager and
   // sim. Tests either declare a datablock through script, which registers it by name, or compile
   // an unregistered map directly to inspect its error code.
   struct ImageMapTest : public ::testing::Test
   {
      // GTEST_SKIP and a failed ASSERT both return from SetUp and keep the test body from running,
      // but googletest still calls TearDown afterwards.
      void SetUp() override
      {
         contest::ensureConsole();
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         renderingAllowed = true;
         TextureManager::create();
         Sim::startSim();
         GBitmap::registerResourceTypes();
         // The folder has to exist before it becomes the mod path. The tests write their PNG files
         // into it and name them as game/...
         std::filesystem::create_directories("game");
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         // Tests change these prefs without putting them back, so every test starts from the
         // values set here. A fixed size of 0 sets no fixed limit: a 4096 x 2048 page is still
         // made under it. A pref that is not in this list, such as $pref::Bitmap::maxPixels, has
         // to be restored by the test that changes it.
         Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 0;"
                         "$pref::K2D::imageMapFixedMaxTextureError = 1;"
                         "$pref::K2D::imageMapDumpTextures = false;"
                         "$pref::K2D::imageMapPreloadDefault = true;"
                         "$pref::K2D::imageMapAllowUnloadDefault = false;");
      }
      void TearDown() override
      {
         // TearDown also runs after a skipped SetUp, when the texture manager and the sim were
         // never started, so there is nothing to stop.
         if (!gl.ready())
            return;
         // The sim stops before the texture manager goes, the reverse of the order in SetUp,
         // because image maps hold textures while they are alive.
         Sim::stopSim();
         TextureManager::preDestroy();
         TextureManager::destroy();
      }

      // Declares an image map datablock with the given field assignments;
      // null when its registration failed.
      k2dImageMapDatablock* declare(const char* name, const std::string& fields)
      {
         std::string text = std::string("datablock k2dImageMapDatablock(") + name + ") { " + fields + " };";
         Con::evalString(text.c_str());
         // The lookup goes by name, so an older object still registered under the same name would
         // be found even if this declaration failed. Use a new name or dispose of the old map
         // first. The cast passes a null result through.
         return dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
      }

      // Compiles an unregistered image map set up by fill (no registration,
      // so failures can be inspected).
      bool compileLoose(k2dImageMapDatablock& map, const std::function<void(k2dImageMapDatablock&)>& fill)
      {
         // Preload is switched off before fill runs, so that compiling makes no textures unless
         // fill turns it on again.
         map.mPreload = false;
         fill(map);
         return map.compile();
      }

      // Members are destroyed in reverse order, so the resource manager goes first, then the GL
      // context, and the folder holding the files last.
      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl;
      simtest::ScopedResourceManager resources;
   };

   struct Rect
   {
      S32 x, y, w, h;
   };
   // Lists where each frame lies in the source image, in frame order, so an index in the result is
   // a frame number. A map whose compile failed has no frames and gives an empty list.
   std::vector<Rect> sourceRects(const k2dImageMapDatablock& map)
   {
      std::vector<Rect> out;
      for (U32 i = 0; i < map.getFrameCount(); i++)
      {
         const k2dImageMapFrame& f = map.getImageMapFrame(i);
         out.push_back({f.sourceX, f.sourceY, f.width, f.height});
      }
      return out;
   }
   // This stands in the same namespace as Rect, so argument-dependent lookup finds it when
   // googletest or std::vector compares rectangles.
   bool operator==(const Rect& a, const Rect& b)
   {
      return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
   }
   // Lets googletest print a rectangle as (96,0 32x32) when a comparison fails, instead of its raw
   // bytes.
   std::ostream& operator<<(std::ostream& o, const Rect& r)
   {
      return o << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
   }
}

TEST_F(ImageMapTest, CellModeFramesAndErrors)
{
   k2ddraw::writeModPng("game/sheet.png", 128, 64, k2ddraw::cellColour);
   // The 128 x 64 sheet holds 4 x 2 cells of 32 x 32, hence 8 frames when nothing is overridden.
   // With offset 96 and stride -32 the columns start at 96, 64, 32 and 0. Error 17 is a run of
   // cells leaving the image: five columns need 160 texels, four columns going left from 64 would
   // end at -32, and a first cell at 100 reaches 132. Expecting 5 frames where 8 are found gives
   // error 20.
   struct Case
   {
      const char* name;
      // Applied on top of the common settings in the loop below, so a case names just what it
      // changes.
      std::function<void(k2dImageMapDatablock&)> fields;
      S32 error;
      U32 frames;
      // Only the leading frames need listing; the total is checked through frames.
      std::vector<Rect> firstRects;
   } cases[] = {
      {"rows", [](k2dImageMapDatablock&) {}, 0, 8, {{0, 0, 32, 32}, {32, 0, 32, 32}, {64, 0, 32, 32},
                                                      {96, 0, 32, 32}, {0, 32, 32, 32}}},
      {"columns", [](k2dImageMapDatablock& m) { m.mCellRowOrder = false; }, 0, 8,
       {{0, 0, 32, 32}, {0, 32, 32, 32}, {32, 0, 32, 32}}},
      {"negative stride", [](k2dImageMapDatablock& m) { m.mCellStrideX = -32; m.mCellOffsetX = 96; m.mCellCountY = 1; },
       0, 4, {{96, 0, 32, 32}, {64, 0, 32, 32}, {32, 0, 32, 32}, {0, 0, 32, 32}}},
      {"frame count differs", [](k2dImageMapDatablock& m) { m.mExpectedFrameCount = 5; }, 20, 0, {}},
      {"too many columns", [](k2dImageMapDatablock& m) { m.mCellCountX = 5; }, 17, 0, {}},
      {"negative stride off the left", [](k2dImageMapDatablock& m) { m.mCellStrideX = -32; m.mCellOffsetX = 64; m.mCellCountX = 4; },
       17, 0, {}},
      {"zero width", [](k2dImageMapDatablock& m) { m.mCellWidth = 0; }, 15, 0, {}},
      {"too tall", [](k2dImageMapDatablock& m) { m.mCellHeight = 65; }, 15, 0, {}},
      {"offset x outside", [](k2dImageMapDatablock& m) { m.mCellOffsetX = 128; }, 13, 0, {}},
      {"offset y negative", [](k2dImageMapDatablock& m) { m.mCellOffsetY = -1; }, 14, 0, {}},
      {"zero count", [](k2dImageMapDatablock& m) { m.mCellCountY = 0; }, 16, 0, {}},
      // The origin check passes (8 x 16 = 128) but the last cell would read
      // 16 texels past the right edge.
      {"overlapping stride runs off", [](k2dImageMapDatablock& m) { m.mCellStrideX = 16; }, 17, 0, {}},
      // A negative stride whose first cell crosses the right edge.
      {"negative stride first cell crosses", [](k2dImageMapDatablock& m) { m.mCellStrideX = -32; m.mCellOffsetX = 100; m.mCellCountX = 2; },
       17, 0, {}},
   };
   for (const Case& c : cases)
   {
      k2dImageMapDatablock map;
      bool ok = compileLoose(map, [&](k2dImageMapDatablock& m) {
         // Fields set from C++ take an interned string. The extension is written out here, while
         // other tests leave it off; both forms find the file.
         m.mImageName = gStringTable->intern("game/sheet.png");
         m.mCellWidth = 32;
         m.mCellHeight = 32;
         m.mFilterPad = false;
         // Runs last so that a case can override the cell size set above, as the zero width and
         // too tall cases do.
         c.fields(m);
      });
      EXPECT_EQ(ok, c.error == 0) << c.name;
      // The error code belongs to the class and not to the map, so it has to be read before
      // another image map compiles.
      EXPECT_EQ(k2dImageMapDatablock::getErrorCode(), c.error) << c.name;
      EXPECT_EQ(map.getFrameCount(), c.frames) << c.name;
      // A refused map must have no pages either, not just no frames.
      EXPECT_EQ(map.getPageCount() > 0, c.frames > 0) << c.name;
      std::vector<Rect> rects = sourceRects(map);
      // Bounded by both lists, so a map with too few frames fails on the count above instead of
      // reading past the end here.
      for (size_t i = 0; i < c.firstRects.size() && i < rects.size(); i++)
         EXPECT_EQ(rects[i], c.firstRects[i]) << c.name << " frame " << i;
   }
}

TEST_F(ImageMapTest, FullModeDropsPaddingOnPowerOfTwoImages)
{
   // Both sides of the first image are powers of two and the width of the second is not, which is
   // the whole difference between the two maps.
   k2ddraw::writeModPng("game/square.png", 64, 64, k2ddraw::cellColour);
   k2ddraw::writeModPng("game/odd.png", 60, 64, k2ddraw::cellColour);
   k2dImageMapDatablock* square = declare("SquareMap", "imageName = \"game/square\"; imageMode = FULL;");
   k2dImageMapDatablock* odd = declare("OddMap", "imageName = \"game/odd\"; imageMode = \"FULL\";");
   ASSERT_TRUE(square && odd);
   // The compile changes the field itself, so script reads back 0 for the square image although
   // the declaration never set filterPad.
   EXPECT_EQ(Con::evalString("return SquareMap.filterPad;"), std::string("0"));
   EXPECT_EQ(Con::evalString("return OddMap.filterPad;"), std::string("1"));
   // A frame without padding starts at the page's corner; with padding it starts one texel in,
   // behind its border.
   EXPECT_EQ(square->getImageMapFrame(0).pageX, 0);
   EXPECT_EQ(odd->getImageMapFrame(0).pageX, 1);
   EXPECT_EQ(Con::evalString("return OddMap.getSrcBitmapSize();"), std::string("60 64"));
   // The reported frame size leaves the border out: 60 x 64, not 62 x 66.
   EXPECT_EQ(Con::evalString("return OddMap.getFrameSize(0);"), std::string("60 64"));
   EXPECT_EQ(Con::evalString("return OddMap.getImageMapMode();"), std::string("FULL"));
}

TEST_F(ImageMapTest, KeyModeRectanglesAndBorderError)
{
   // Key magenta; a separator row on top; band 1 at y 1 holds a 3-wide
   // frame 4 tall at x 1 and a 2-wide frame 2 tall at x 6 (measured down
   // its own left column); band 2 at y 6 holds one frame 5 wide, 2 tall.
   const ColorI key(255, 0, 255, 255);
   // Paints the sheet texel by texel. The ink rectangles are tested before the x 0 column, and
   // whatever matches neither is the key colour, which forms the gaps between frames and bands.
   auto sheet = [&](U32 x, U32 y) -> ColorI {
      ColorI ink(10, 200, 30, 255);
      if (y >= 1 && y <= 4 && x >= 1 && x <= 3)
         return ink;
      if (y >= 1 && y <= 2 && x >= 6 && x <= 7)
         return ink;
      if (y >= 6 && y <= 7 && x >= 1 && x <= 5)
         return ink;
      // Rows of a band begin with a non-key texel at x 0.
      if (x == 0 && ((y >= 1 && y <= 4) || (y >= 6 && y <= 7)))
         return ColorI(1, 1, 1, 255);
      return key;
   };
   k2ddraw::writeModPng("game/keyed.png", 10, 9, sheet);
   k2dImageMapDatablock* map = declare("KeyedMap", "imageName = \"game/keyed\"; imageMode = KEY; filterPad = 0;");
   ASSERT_TRUE(map);
   // The x-0 column is a frame of its own, 1 wide, running down the band.
   std::vector<Rect> expected = {{0, 1, 4, 4}, {6, 1, 2, 2}, {0, 6, 6, 2}};
   // The texels at x 0 touch the ink that starts at x 1, so each band's first frame includes them:
   // x 0 to 3 gives a width of 4, and x 0 to 5 in the second band gives 6. The frame at x 6 is 2
   // tall although its band is 4 tall.
   EXPECT_EQ(sourceRects(*map), expected);

   // Every row begins with the key colour: no band is found.
   k2ddraw::writeModPng("game/bordered.png", 8, 8, [&](U32 x, U32 y) {
      return (x == 0 || y == 0) ? key : ColorI(0, 0, 0, 255);
   });
   // The callback receives the map's name, the code and the message. They are joined with spaces
   // into one string that the test can compare at once.
   Con::evalString("function onImageMapError(%map, %code, %msg) { $imErr = %map SPC %code SPC %msg; }");
   // Capturing has to begin before the declaration that is expected to print the error.
   contest::CapturedOutput out;
   EXPECT_FALSE(declare("BorderMap", "imageName = \"game/bordered\"; imageMode = KEY;"));
   EXPECT_EQ(Con::readVariable("imErr"), std::string("BorderMap 19 No frames have been acquired!"));
   EXPECT_TRUE(out.saw("ImageMap(BorderMap) Error: 'No frames have been acquired!' (19)"));
}

TEST_F(ImageMapTest, PagePackingFigures)
{
   // At 128 x 128 the sheet cuts into 16 cells of 32 x 32, which fill a page of the same size
   // exactly when there is no padding.
   k2ddraw::writeModPng("game/sheet16.png", 128, 128, k2ddraw::cellColour);
   Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 256;");
   // With padding each frame takes 34 x 34 = 1156 texels, 18496 for all 16. That is more than 128
   // x 128 holds, so the page becomes 256 x 128 = 32768, and 32768 - 18496 = 14272 stay unused.
   // The iteration counts pin the search as it stands, so a change to how page sizes are tried
   // shows up here.
   struct Case
   {
      bool pad;
      U32 w, h, unused, iterations;
   } cases[] = {{false, 128, 128, 0, 7}, {true, 256, 128, 14272, 5}};
   for (const Case& c : cases)
   {
      k2dImageMapDatablock map;
      ASSERT_TRUE(compileLoose(map, [&](k2dImageMapDatablock& m) {
         m.mImageName = gStringTable->intern("game/sheet16");
         m.mCellWidth = m.mCellHeight = 32;
         m.mFilterPad = c.pad;
      }));
      // Fatal on purpose, because the lines below read page 0.
      ASSERT_EQ(map.getPageCount(), 1u) << c.pad;
      EXPECT_EQ(map.getPage(0).width, c.w) << c.pad;
      EXPECT_EQ(map.getPage(0).height, c.h) << c.pad;
      EXPECT_EQ(map.getPage(0).frameCount, 16u) << c.pad;
      EXPECT_EQ(map.getUnusedTexels(), c.unused) << c.pad;
      // Occupied texels are the full page area, unused part included.
      EXPECT_EQ(map.getOccupiedTexels(), c.w * c.h) << c.pad;
      EXPECT_EQ(map.getPackingIterations(), c.iterations) << c.pad;
      for (U32 i = 0; i < 16; i++)
      {
         const k2dImageMapFrame& f = map.getImageMapFrame(i);
         EXPECT_EQ(f.frameIndex, i);
         // Padded frames are 34 texels wide and high, so their blocks start at even positions such
         // as 0, 34 and 68. The stored position skips the border and is therefore odd: 1, 35, 69.
         // Without padding the positions are multiples of 32.
         EXPECT_EQ(f.pageX % 2 == 1, c.pad) << i;
         EXPECT_EQ(f.pageY % 2 == 1, c.pad) << i;
         // Texture coordinates span the frame's own texels without the border. A padded frame at
         // pageX 1 on the 256-wide page starts at 1/256.
         EXPECT_FLOAT_EQ(f.textureArea.x0, F32(f.pageX) / F32(c.w));
         EXPECT_FLOAT_EQ(f.textureArea.y1, F32(f.pageY + 32) / F32(c.h));
      }
   }

   // A limit that is no power of two: one 600 x 600 frame gets 1000 x 1024.
   k2ddraw::writeModPng("game/big.png", 600, 600, k2ddraw::cellColour);
   Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 1000;");
   {
      k2dImageMapDatablock map;
      ASSERT_TRUE(compileLoose(map, [&](k2dImageMapDatablock& m) {
         m.mImageName = gStringTable->intern("game/big");
         m.mImageMode = k2dImageMapDatablock::ModeFull;
         m.mFilterPad = false;
      }));
      EXPECT_EQ(map.getPage(0).width, 1000u);
      EXPECT_EQ(map.getPage(0).height, 1024u);
   }

   // More than one page: 24 cells of 64 x 64 on 128-texel pages hold four
   // each; the pages count up from 0 and frames keep their numbers.
   k2ddraw::writeModPng("game/wide.png", 384, 256, k2ddraw::cellColour);
   // 384 x 256 gives 6 x 4 = 24 cells of 64, and a 128 x 128 page takes 2 x 2 of them, so 6 pages
   // are needed.
   Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 128;");
   {
      k2dImageMapDatablock map;
      ASSERT_TRUE(compileLoose(map, [&](k2dImageMapDatablock& m) {
         m.mImageName = gStringTable->intern("game/wide");
         m.mCellWidth = m.mCellHeight = 64;
         m.mFilterPad = false;
      }));
      ASSERT_EQ(map.getPageCount(), 6u);
      for (U32 p = 0; p < 6; p++)
      {
         EXPECT_EQ(map.getPage(p).pageIndex, p);
         EXPECT_EQ(map.getPage(p).frameCount, 4u);
      }
      for (U32 i = 0; i < 24; i++)
         EXPECT_EQ(map.getImageMapFrame(i).frameIndex, i);
   }

   // Size limits: a fixed size of 0 or less is refused, one above the
   // hardware limit is an error unless allowed to fall back.
   struct Limit
   {
      // Script run before the compile. A limit of 16 gives error 7 because a 32 x 32 cell cannot
      // fit on such a page.
      const char* prefs;
      S32 error;
   } limits[] = {
      {"$pref::K2D::imageMapFixedMaxTextureSize = -64;", 11},
      {"$pref::K2D::imageMapFixedMaxTextureSize = 99999999;", 12},
      {"$pref::K2D::imageMapFixedMaxTextureSize = 16;", 7},
      {"$pref::K2D::imageMapFixedMaxTextureSize = 99999999; $pref::K2D::imageMapFixedMaxTextureError = 0;", 0},
   };
   // The prefs carry over from one entry to the next. The entry expecting error 12 relies on
   // imageMapFixedMaxTextureError still being 1 from SetUp, so the entry that sets it to 0 has to
   // stay last.
   for (const Limit& l : limits)
   {
      Con::evalString(l.prefs);
      k2dImageMapDatablock map;
      // The return value is not used; success shows as error code 0.
      compileLoose(map, [&](k2dImageMapDatablock& m) {
         m.mImageName = gStringTable->intern("game/sheet16");
         m.mCellWidth = m.mCellHeight = 32;
      });
      EXPECT_EQ(k2dImageMapDatablock::getErrorCode(), l.error) << l.prefs;
   }
}

TEST_F(ImageMapTest, TexturesFollowTheLockCount)
{
   k2ddraw::writeModPng("game/sheet.png", 128, 64, k2ddraw::cellColour);
   k2dImageMapDatablock* map = declare("LazyMap", "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32; "
                                                  "preload = false; allowUnload = true;");
   ASSERT_TRUE(map);
   EXPECT_FALSE(map->getTexturesLoaded());
   // The page record exists as soon as the map is compiled; only its texture waits for the first
   // lock.
   EXPECT_EQ(map->getPage(0).texture, nullptr);

   map->lock();
   ASSERT_TRUE(map->getTexturesLoaded());
   // The GL name is copied out as a number, so it can still be asked about after the texture
   // object is gone.
   U32 name = map->getPage(0).texture->getGLName();
   EXPECT_TRUE(glIsTexture(name));
   // The source bitmap is let go once the textures have been built from it.
   EXPECT_FALSE(map->hasSourceBitmap());
   // The count goes 1, 2, 1, 0. The inner unlock must leave the texture alone, and the last one
   // frees it.
   map->lock();
   map->unlock();
   EXPECT_TRUE(glIsTexture(name));
   map->unlock();
   EXPECT_FALSE(map->getTexturesLoaded());
   EXPECT_FALSE(glIsTexture(name));

   // Without allowUnload the textures stay once built.
   k2dImageMapDatablock* kept = declare("KeptMap", "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32; "
                                                   "preload = false;");
   ASSERT_TRUE(kept);
   // The declaration leaves allowUnload out, so it takes the default of false from SetUp. The
   // count returns to 0 here just as it did above, yet the textures remain.
   kept->lock();
   kept->unlock();
   EXPECT_TRUE(kept->getTexturesLoaded());

   // The handle locks, moves its lock and lets go when reset.
   {
      k2dImageMapRef ref;
      // The count was back at 0 after the unlocks above, so the 1 checked next is the handle's own
      // lock.
      ref.set(map);
      EXPECT_EQ(map->getLockCount(), 1u);
      // Moving the handle must unlock the old map as well as lock the new one; otherwise the old
      // map's textures could never unload.
      ref.set(kept);
      EXPECT_EQ(map->getLockCount(), 0u);
      EXPECT_EQ(kept->getLockCount(), 1u);
   }
   // Leaving the block destroyed the handle, and that released its lock.
   EXPECT_EQ(kept->getLockCount(), 0u);
   // Deleting the image map clears the handle.
   k2dImageMapRef ref;
   ref.set(map);
   // The pointer in map is dangling from here on, so only the handle is asked.
   map->dispose();
   EXPECT_TRUE(ref.isNull());
}

TEST_F(ImageMapTest, FilterPaddingRepeatsEdgeTexels)
{
   // A 3 x 3 frame with distinct texels, padded on its page.
   k2ddraw::writeModPng("game/tiny.png", 3, 3, [](U32 x, U32 y) { return ColorI(U8(10 + x), U8(20 + y), 0, 255); });
   // 3 is no power of two, so FULL mode keeps the padding this test is about.
   k2dImageMapDatablock* map = declare("TinyMap", "imageName = \"game/tiny\"; imageMode = FULL;");
   ASSERT_TRUE(map && map->getFilterPad());
   const k2dImageMapFrame& f = map->getImageMapFrame(0);
   // The page as GL holds it (no page bitmap is kept).
   const U32 pageWidth = map->getPage(0).width;
   // Four bytes per texel. glGetTexImage writes the whole level, so the buffer has to cover the
   // full page and not just the frame.
   std::vector<U8> page(size_t(pageWidth) * map->getPage(0).height * 4);
   glBindTexture(GL_TEXTURE_2D, map->getPage(0).texture->getGLName());
   glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, page.data());
   // Takes coordinates relative to the frame, so -1 and 3 address the border. Removing the offsets
   // 10 and 20 that were painted into red and green turns the colour back into the source texel it
   // came from.
   auto at = [&](S32 x, S32 y) {
      const U8* t = page.data() + (size_t(f.pageY + y) * pageWidth + U32(f.pageX + x)) * 4;
      return std::make_pair(S32(t[0]) - 10, S32(t[1]) - 20);
   };
   // Border texels copy the nearest frame texel, corners included.
   for (S32 y = -1; y <= 3; y++)
      for (S32 x = -1; x <= 3; x++)
      {
         // Clamps to the frame's range of 0 to 2. The border corner at (-1, 3), for example, must
         // hold source texel (0, 2).
         S32 sx = x < 0 ? 0 : (x > 2 ? 2 : x);
         S32 sy = y < 0 ? 0 : (y > 2 ? 2 : y);
         EXPECT_EQ(at(x, y), std::make_pair(sx, sy)) << x << "," << y;
      }

   // setFilterMode changes the pages, not the field.
   Con::evalString("TinyMap.filterMode = NONE; TinyMap.compile(); TinyMap.setFilterMode(\"smooth\");");
   // The field still reads NONE although the pages were just switched to smooth.
   EXPECT_EQ(Con::evalString("return TinyMap.getFilterMode();"), std::string("NONE"));
   GLint filter = 0;
   glBindTexture(GL_TEXTURE_2D, map->getPage(0).texture->getGLName());
   glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
   // The texture shows what setFilterMode did: smooth is linear filtering in GL.
   EXPECT_EQ(filter, GL_LINEAR);
   // Compiling applies the field again, so the override from setFilterMode is lost and the page
   // goes back to nearest filtering. The GL name is looked up again afterwards instead of being
   // kept.
   Con::evalString("TinyMap.compile();");
   glBindTexture(GL_TEXTURE_2D, map->getPage(0).texture->getGLName());
   glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
   EXPECT_EQ(filter, GL_NEAREST);
   contest::CapturedOutput out;
   Con::evalString("TinyMap.setFilterMode(\"blurry\");");
   EXPECT_TRUE(out.saw("k2dImageMapDatablock::setFilterMode() - Invalid Filter Mode Specified! (blurry)"));
}

// Pages are made straight from the source bitmap: no page bitmap is kept,
// so after a display change the image map sends its frames again, and the
// LINK map that shows its pages sees them. Pages larger than twice the pixel
// budget (frames that overlap, sides rounded up) are refused.
TEST_F(ImageMapTest, PagesComeFromTheSourceAndComeBackAfterAFlush)
{
   // The order of declarations matters: the LINK map refers to the other two by name, so both have
   // to exist first.
   k2ddraw::writeModPng("game/sheet.png", 128, 64, k2ddraw::cellColour);
   k2dImageMapDatablock* map = declare("Sheet", "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32;");
   k2ddraw::writeModPng("game/other.png", 64, 32, k2ddraw::cellColour);
   ASSERT_TRUE(declare("Other", "imageName = \"game/other\"; cellWidth = 32; cellHeight = 32;"));
   k2dImageMapDatablock* joined = declare("Both", "imageMode = LINK; linkImageMaps = \"Sheet Other\";");
   ASSERT_TRUE(map && joined);
   ASSERT_EQ(map->getPageCount(), 1u);
   // The reference is kept across the flush, and the texture is reached through it again
   // afterwards.
   const k2dTexturePage& page = map->getPage(0);
   EXPECT_EQ(page.bitmap, nullptr);
   EXPECT_EQ(page.texture->getBitmap(), nullptr);
   // Reads a texture back from GL, taking the buffer size from the Sheet map's page.
   auto pageTexels = [&](U32 glName) {
      std::vector<U8> texels(size_t(page.width) * page.height * 4);
      glBindTexture(GL_TEXTURE_2D, glName);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      return texels;
   };
   const std::vector<U8> before = pageTexels(page.texture->getGLName());
   // Each frame is on its page where its frame record says.
   for (U32 i = 0; i < map->getFrameCount(); i++)
   {
      const k2dImageMapFrame& f = map->getImageMapFrame(i);
      // One texel inside each frame, 5 across and 7 down, is compared with the colour painted at
      // the same spot in the source. The unequal offsets help to show a frame whose x and y were
      // swapped.
      const ColorI want = k2ddraw::cellColour(U32(f.sourceX + 5), U32(f.sourceY + 7));
      const U8* got = before.data() + (size_t(f.pageY + 7) * page.width + U32(f.pageX + 5)) * 4;
      EXPECT_EQ(ColorI(got[0], got[1], got[2], got[3]), want) << i;
   }

   Con::evalString("flushTextureCache();");
   // The GL name is asked for anew, as the flush may have changed it. The texels must match the
   // copy taken before, and the LINK map must show the same texture.
   ASSERT_TRUE(glIsTexture(page.texture->getGLName()));
   EXPECT_EQ(pageTexels(page.texture->getGLName()), before);
   EXPECT_EQ(joined->getPage(0).texture->getGLName(), page.texture->getGLName());

   // A 64 x 64 sheet cut into 32 x 32 cells one texel apart (1089 frames)
   // needs pages far past twice a budget of 64 x 64; cells side by side fit.
   k2ddraw::writeModPng("game/square.png", 64, 64, k2ddraw::cellColour);
   // The budget is set to exactly the 64 x 64 image, so the source itself still loads. The pages
   // may then take up to 8192 texels together.
   Con::evalString("$pref::Bitmap::maxPixels = 4096;");
   contest::CapturedOutput out;
   EXPECT_FALSE(declare("Overlapping", "imageName = \"game/square\"; cellWidth = 32; cellHeight = 32; "
                                       "cellStrideX = 1; cellStrideY = 1; cellCountX = 33; cellCountY = 33;"));
   EXPECT_TRUE(out.saw("k2dImageMapDatablock - the pages of 'Overlapping' need 2097152 texels, more than twice the "
                       "pixel budget of 4096 ($pref::Bitmap::maxPixels)."))
      << ::testing::PrintToString(out.texts());
   // Padding has to be off here. Four cells fill 64 x 64 = 4096 texels exactly, but padded to 34 x
   // 34 they no longer fit on 64 x 64 or 128 x 64, and the next page size of 16384 texels would
   // pass the limit.
   EXPECT_TRUE(declare("SideBySide", "imageName = \"game/square\"; cellWidth = 32; cellHeight = 32; "
                                     "filterPad = false;"));
   // SetUp does not reset this pref, so it is cleared here to bring back the default that other
   // tests count on.
   Con::evalString("$pref::Bitmap::maxPixels = \"\";");
}

// The largest picture the default budget takes (4096 x 2048) loads whole,
// as an image map and as a bitmap texture, every texel where it belongs; one
// column more is refused with the budget's console error.
TEST_F(ImageMapTest, APictureAtTheBudgetLoadsWhole)
{
   // Checks the default budget of 8388608 first, since the image sizes below are chosen to sit
   // right at it.
   ASSERT_EQ(GBitmap::pixelBudget(), U64(4096) * 2048);
   // Gives every texel of the 4096 x 2048 image its own colour: red and green hold the low eight
   // bits of x and y, and blue holds the bits above them, x in its lower half and y in its upper
   // half. Texel (300, 600) becomes red 44, green 88 and blue 1 + 2 * 16 = 33. A shifted or
   // repeated block therefore cannot pass.
   auto paint = [](U32 x, U32 y) { return ColorI(U8(x), U8(y), U8(x >> 8 | (y >> 8) << 4), 255); };
   k2ddraw::writeModPng("game/big.png", 4096, 2048, paint);
   // Both sides are powers of two, so FULL mode drops the padding and the page can have exactly
   // the size of the image.
   k2dImageMapDatablock* map = declare("Big", "imageName = \"game/big\"; imageMode = FULL;");
   ASSERT_TRUE(map);
   ASSERT_EQ(map->getPageCount(), 1u);
   EXPECT_EQ(map->getPage(0).width, 4096u);
   EXPECT_EQ(map->getPage(0).height, 2048u);
   // The same file loaded as a plain bitmap texture, without an image map, goes through the same
   // texel check.
   TextureRef control(TextureManager::findOrLoad("game/big", BitmapTexture, true, false));
   ASSERT_FALSE(control.isNull());
   for (U32 glName : {map->getPage(0).texture->getGLName(), control.getGLName()})
   {
      std::vector<U8> texels(size_t(4096) * 2048 * 4);
      glBindTexture(GL_TEXTURE_2D, glName);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      // Wrong texels are counted and checked once per texture, which avoids over eight million
      // separate expectations and a flood of messages on failure.
      U32 wrong = 0;
      for (U32 y = 0; y < 2048; y++)
         for (U32 x = 0; x < 4096; x++)
         {
            const U8* t = texels.data() + (size_t(y) * 4096 + x) * 4;
            wrong += ColorI(t[0], t[1], t[2], t[3]) != paint(x, y);
         }
      EXPECT_EQ(wrong, 0u) << glName;
   }

   // 4097 x 2048 is 8390656 texels, 2048 more than the budget allows.
   k2ddraw::writeModPng("game/wider.png", 4097, 2048, paint);
   contest::CapturedOutput out;
   EXPECT_FALSE(declare("Wider", "imageName = \"game/wider\"; imageMode = FULL;"));
   EXPECT_TRUE(out.saw("GBitmap - a 4097x2048 bitmap is larger than the pixel budget of 8388608 "
                       "($pref::Bitmap::maxPixels)."));
}

TEST_F(ImageMapTest, DumpWritesEachPageAsPng)
{
   k2ddraw::writeModPng("game/wide.png", 384, 256, k2ddraw::cellColour);
   // Pages of 256 x 256 hold 16 cells of 64 x 64, so the 24 cells need two pages and two files are
   // expected.
   Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 256; $pref::K2D::imageMapDumpTextures = true;");
   // An object name that would climb out of the dump folder is made safe.
   k2dImageMapDatablock* map = V_NEW k2dImageMapDatablock;
   // The map is built in C++ and not through declare, so that it can be given a name with path
   // characters in it.
   map->mImageName = gStringTable->intern("game/wide");
   map->mCellWidth = map->mCellHeight = 64;
   map->mFilterPad = false;
   // Registering the object also compiles it, and with the dump pref on that writes the files, so
   // the fields have to be set before this call.
   ASSERT_TRUE(map->addToSim("../Dumped"));
   ASSERT_EQ(map->getPageCount(), 2u);
   for (U32 p = 0; p < 2; p++)
   {
      char path[64];
      // Each of the three characters in "../" turns into an underscore, which keeps the file
      // inside imageMapDump.
      std::snprintf(path, sizeof(path), "imageMapDump/___Dumped_Page_%u.png", p);
      FileStream stream;
      ASSERT_TRUE(stream.openPath(path, 0)) << path;
      GBitmap read;
      ASSERT_TRUE(read.readPng(stream)) << path;
      const k2dTexturePage& page = map->getPage(p);
      // Size and format must match before the memcmp below, which reads as many bytes from the
      // decoded bitmap as the page holds.
      ASSERT_EQ(read.width, page.width);
      ASSERT_EQ(read.height, page.height);
      ASSERT_EQ(read.format, GBitmap::RGBA);
      std::vector<U8> texels(size_t(page.width) * page.height * 4);
      glBindTexture(GL_TEXTURE_2D, page.texture->getGLName());
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      // The file must hold the same bytes as the texture in GL, so the dump shows what is really
      // drawn.
      EXPECT_EQ(std::memcmp(read.getMipAddress(0), texels.data(), texels.size()), 0) << p;
   }
   // This is where imageMapDump/../Dumped_Page_0.png would have ended up.
   EXPECT_FALSE(std::filesystem::exists("Dumped_Page_0.png"));
   map->dispose();
}

TEST_F(ImageMapTest, LinkModeJoinsAndHoldsTextures)
{
   // At 32 x 32 the two images give 2 and 3 frames, which makes 5 in the joined map.
   k2ddraw::writeModPng("game/a.png", 64, 32, k2ddraw::cellColour);
   k2ddraw::writeModPng("game/b.png", 96, 32, k2ddraw::cellColour);
   ASSERT_TRUE(declare("PartA", "imageName = \"game/a\"; cellWidth = 32; cellHeight = 32; allowUnload = true;"));
   ASSERT_TRUE(declare("PartB", "imageName = \"game/b\"; cellWidth = 32; cellHeight = 32;"));
   Con::evalString("function onImageMapError(%map, %code, %msg) { $imErr = %code SPC %msg; }");

   contest::CapturedOutput out;
   // Names may be separated by spaces or tabs. The second PartA is dropped with a warning and does
   // not make the map fail.
   k2dImageMapDatablock* joined = declare("Joined", "imageMode = LINK; linkImageMaps = \"PartA PartA\tPartB\";");
   ASSERT_TRUE(joined);
   EXPECT_TRUE(out.saw("k2dImageMapDatablock::calculateLinkImageMap() - Duplicate Linked ImageMap 'PartA' (index 1) "
                       "in imageMap 'Joined'."));
   ASSERT_EQ(joined->getFrameCount(), 5u);
   // Frames 0 and 1 come from PartA on page 0, so frame 2 is the first one of PartB. It moves to
   // page 1 but keeps the frameIndex 0 it has in its own map.
   EXPECT_EQ(joined->getImageMapFrame(2).texturePage, 1u);
   EXPECT_EQ(joined->getImageMapFrame(2).frameIndex, 0u);
   EXPECT_EQ(joined->getPageCount(), 2u);

   // Repeated names are dropped before the minimum of two is checked, so "PartA PartA" gives the
   // same error as a single name.
   struct Bad
   {
      const char* links;
      const char* error;
   } bad[] = {
      {"", "21 No LINK mode image-maps selected!"},
      {"PartA", "22 Not enough LINK mode image-maps selected; Must be at least two!"},
      {"PartA PartA", "22 Not enough LINK mode image-maps selected; Must be at least two!"},
      {"PartA Nothing", "23 Invalid LINK mode image-map selected!"},
   };
   for (const Bad& b : bad)
   {
      // Cleared for each case, so a message left over from the case before cannot satisfy the
      // check.
      Con::writeVariable("imErr", "");
      std::string fields = std::string("imageMode = LINK; linkImageMaps = \"") + b.links + "\";";
      EXPECT_FALSE(declare("BadLink", fields)) << b.links;
      EXPECT_EQ(Con::readVariable("imErr"), std::string(b.error)) << b.links;
   }

   // The joined map holds the textures it shows: when their owner goes, the
   // GL textures stay until the joined map lets go of them.
   U32 name = joined->getPage(0).texture->getGLName();
   ASSERT_TRUE(glIsTexture(name));
   // PartA allows unloading and is now gone, so the joined map's own hold is all that keeps the
   // texture alive.
   Con::evalString("PartA.delete();");
   EXPECT_TRUE(glIsTexture(name));
   EXPECT_EQ(joined->getPage(0).texture->getGLName(), name);
   joined->dispose();
   // The joined map was the last holder, so its end must delete the GL texture too.
   EXPECT_FALSE(glIsTexture(name));
}

TEST_F(ImageMapTest, ScriptQueriesAndCallbacks)
{
   k2ddraw::writeModPng("game/sheet.png", 128, 64, k2ddraw::cellColour);
   // Both callbacks append to one variable, so the check shows their order as well as that each
   // ran exactly once.
   Con::evalString("function onImageMapPackStart(%m) { $imLog = $imLog @ \"start:\" @ %m @ \" \"; }"
                   "function onImageMapPackEnd(%m) { $imLog = $imLog @ \"end:\" @ %m; }"
                   "$imLog = \"\";");
   ASSERT_TRUE(declare("ImSheet", "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32; filterPad = false;"));
   EXPECT_EQ(Con::readVariable("imLog"), std::string("start:ImSheet end:ImSheet"));
   EXPECT_EQ(Con::evalString("return ImSheet.getFrameCount();"), std::string("8"));
   EXPECT_EQ(Con::evalString("return ImSheet.getFrameTexturePage(7);"), std::string("0"));
   EXPECT_EQ(Con::evalString("return ImSheet.getTexturePageCount();"), std::string("1"));
   // Eight unpadded 32 x 32 frames cover 8192 texels, which is exactly a 128 x 64 page.
   EXPECT_EQ(Con::evalString("return ImSheet.getTexturePageSize(0);"), std::string("128 64"));
   EXPECT_EQ(Con::evalString("return ImSheet.getTexturePageFrameCount(0);"), std::string("8"));
   EXPECT_EQ(Con::evalString("return ImSheet.getSrcBitmapName();"), std::string("game/sheet"));
   EXPECT_EQ(Con::evalString("return ImSheet.getImageMapMode();"), std::string("CELL"));

   contest::CapturedOutput out;
   // Frame and page size queries answer an out-of-range index with an empty string and a console
   // message that names the allowed range.
   EXPECT_EQ(Con::evalString("return ImSheet.getFrameSize(8);"), std::string(""));
   EXPECT_TRUE(out.saw("k2dImageMapDatablock::getImageMapFrameSize() - Invalid Frame; Allowed range is 0 to 7"));
   EXPECT_EQ(Con::evalString("return ImSheet.getTexturePageSize(1);"), std::string(""));
   EXPECT_TRUE(out.saw("k2dImageMapDatablock::getImageMapTextureSize() - Invalid Texture Page; Allowed range is 0 to 0"));
   // The frame count query answers a bad page with 0, not with an empty string.
   EXPECT_EQ(Con::evalString("return ImSheet.getTexturePageFrameCount(-1);"), std::string("0"));

   // A recompile after the fields changed; a missing bitmap is error 2.
   Con::evalString("ImSheet.cellWidth = 64; recompileAllImageMaps();");
   // Cells are now 64 x 32, so the 128 x 64 sheet gives 2 x 2 = 4.
   EXPECT_EQ(Con::evalString("return ImSheet.getFrameCount();"), std::string("4"));
   Con::evalString("ImSheet.imageName = \"game/missing\";");
   EXPECT_EQ(Con::evalString("return ImSheet.compile();"), std::string("0"));
   EXPECT_EQ(k2dImageMapDatablock::getErrorCode(), 2);
   // A failed compile leaves the map empty; the 4 frames from the compile before are not kept.
   EXPECT_EQ(Con::evalString("return ImSheet.getFrameCount();"), std::string("0"));
}

TEST_F(ImageMapTest, PackingLayoutOfManyMixedFrames)
{
   // A keyed sheet of 300 frames of mixed sizes (bands of frames, each band
   // led by its tallest frame), packed on pages of several limits, with and
   // without padding and preferPerf. The layouts are held against digests
   // of the placement the packing rules give, so that a faster search can
   // never move a frame.
   const ColorI key(255, 0, 255, 255);
   struct Frame
   {
      U32 x, y, w, h;
   };
   std::vector<Frame> frames;
   // The seed is fixed and the generator is written out, so the same sheet results on each
   // platform and run. The digests below depend on every number drawn, so changing the order or
   // number of the calls to next changes them all.
   U32 seed = 12345;
   auto next = [&](U32 range) {
      // The multiplication is meant to wrap at 32 bits, which is well defined for unsigned values.
      // The result is taken from the upper half.
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % range;
   };
   // Row 0 stays in the key colour as a separator above the first band.
   U32 y = 1, sheetWidth = 0;
   while (frames.size() < 300)
   {
      // Band heights run from 4 to 32.
      U32 bandHeight = 4 + next(29);
      // Every band starts at x 0 with no gap, because the rows of a band have to begin with a
      // non-key texel.
      U32 x = 0;
      for (U32 i = 0; i < 12 && frames.size() < 300; i++)
      {
         U32 w = 2 + next(30);
         // The first frame is as tall as its band, so x 0 is inked on all of the band's rows. The
         // others are 1 to bandHeight tall.
         U32 h = i == 0 ? bandHeight : 1 + next(bandHeight);
         frames.push_back({x, y, w, h});
         // The extra texel leaves a key-coloured column between neighbouring frames; without it
         // they would run together into one.
         x += w + 1;
      }
      sheetWidth = std::max(sheetWidth, x);
      y += bandHeight + 1;
   }
   // Frames are coloured by size and position. The width is at most 31, so red never passes 217
   // and no frame can be mistaken for the key, whose red is 255.
   auto paint = [&](U32 px, U32 py) -> ColorI {
      for (const Frame& f : frames)
         if (px >= f.x && px < f.x + f.w && py >= f.y && py < f.y + f.h)
            return ColorI(U8(f.w * 7), U8(f.h * 7), U8((f.x + f.y) & 255), 255);
      return key;
   };
   k2ddraw::writeModPng("game/mixed.png", sheetWidth, y, paint);

   struct Case
   {
      S32 limit;
      bool pad, preferPerf;
      U32 pages;
      // Belongs to this sheet and this order of mixing; a change to either makes new values
      // necessary.
      U64 digest;
   } cases[] = {
      {128, false, false, 5, 0x44b95c9eeab689beull}, {128, true, false, 6, 0x76b3c4ca6704110bull},
      {256, false, true, 2, 0x9951202647e817b4ull},  {256, true, false, 2, 0x281ad973db7cfcf9ull},
      {512, false, false, 1, 0x88dd2f028f588775ull}, {64, true, true, 22, 0xe7776e124f2c8e3cull},
   };
   for (const Case& c : cases)
   {
      Con::evalString(("$pref::K2D::imageMapFixedMaxTextureSize = " + std::to_string(c.limit) + ";").c_str());
      k2dImageMapDatablock map;
      ASSERT_TRUE(compileLoose(map, [&](k2dImageMapDatablock& m) {
         m.mImageName = gStringTable->intern("game/mixed");
         m.mImageMode = k2dImageMapDatablock::ModeKey;
         m.mFilterPad = c.pad;
         m.mPreferPerf = c.preferPerf;
      })) << c.limit;
      ASSERT_EQ(map.getFrameCount(), 300u);
      // FNV-1a over every page's size and every frame's place.
      U64 digest = 14695981039346656037ull;
      // Takes in a whole 64-bit value per step and not single bytes, so a byte-wise FNV-1a would
      // give other digests. The result depends on the order of the calls.
      auto mix = [&](U64 v) {
         digest ^= v;
         digest *= 1099511628211ull;
      };
      for (U32 p = 0; p < map.getPageCount(); p++)
      {
         mix(map.getPage(p).width);
         mix(map.getPage(p).height);
         mix(map.getPage(p).frameCount);
      }
      for (U32 i = 0; i < map.getFrameCount(); i++)
      {
         const k2dImageMapFrame& f = map.getImageMapFrame(i);
         mix(f.texturePage);
         mix(U32(f.pageX));
         mix(U32(f.pageY));
         mix(U32(f.pageWidth));
         mix(U32(f.pageHeight));
      }
      // Checked apart from the digest, so a wrong number of pages can be read directly from the
      // failure.
      EXPECT_EQ(map.getPageCount(), c.pages) << c.limit;
      EXPECT_EQ(digest, c.digest) << c.limit;
   }
}

TEST_F(ImageMapTest, FrameCountIsLimited)
{
   // 1 x 1 cells over a sheet, and a KEY checkerboard (every other row starts
   // with a frame texel, and each of its frame texels is a frame of its own).
   k2ddraw::writeModPng("game/dots.png", 256, 128, k2ddraw::cellColour);
   const ColorI key(255, 0, 255, 255);
   // Even rows begin with the key and hold no band, so only odd rows count, each with 128
   // single-texel frames. 256 rows give 128 x 128 = 16384 frames, exactly the limit. The sheet
   // with 258 rows has one more such row and goes over it.
   auto checker = [&](U32 x, U32 y) { return (x + y) % 2 ? ColorI(9, 9, 9, 255) : key; };
   k2ddraw::writeModPng("game/checker.png", 256, 256, checker);
   k2ddraw::writeModPng("game/checker2.png", 256, 258, checker);
   Con::evalString("function onImageMapError(%map, %code, %msg) { $imErr = %code SPC %msg; }");
   const std::string tooMany = "24 Too many frames acquired; more than the limit of 16384!";
   // The cell cases have 256 x 128 = 32768 frames, or 128 x 128 = 16384 with cellCountX set to
   // 128; the limit itself is still accepted. The cell warning names the full count, while the
   // keyed one reports 16385, the first number over the limit, although that sheet holds 129 x 128
   // = 16512.
   struct Case
   {
      const char* name;
      const char* fields;
      U32 frames;   // 0: refused
      // Null for the accepted cases, which leave the loop before it is used.
      const char* warning;
   } cases[] = {
      {"32768 cells", "imageName = \"game/dots\"; cellWidth = 1; cellHeight = 1; filterPad = 0;", 0,
       "k2dImageMapDatablock::calculateCellImageMap() - Too many frames (32768); at most 16384 are allowed."},
      {"16384 cells", "imageName = \"game/dots\"; cellWidth = 1; cellHeight = 1; cellCountX = 128; filterPad = 0;",
       16384, nullptr},
      {"16384 keyed", "imageName = \"game/checker\"; imageMode = KEY; filterPad = 0;", 16384, nullptr},
      {"16385 keyed", "imageName = \"game/checker2\"; imageMode = KEY; filterPad = 0;", 0,
       "k2dImageMapDatablock::calculateKeyImageMap() - Too many frames (16385); at most 16384 are allowed."},
   };
   for (const Case& c : cases)
   {
      Con::writeVariable("imErr", "");
      contest::CapturedOutput out;
      k2dImageMapDatablock* map = declare("Dots", c.fields);
      EXPECT_EQ(map != nullptr, c.frames > 0) << c.name;
      if (map)
      {
         EXPECT_EQ(map->getFrameCount(), c.frames) << c.name;
         // Frees the name Dots for the next case. If this map stayed registered, declare would
         // find it again and a refused case would look accepted.
         map->dispose();
         continue;
      }
      EXPECT_EQ(Con::readVariable("imErr"), tooMany) << c.name;
      EXPECT_TRUE(out.saw(c.warning)) << c.name;
   }
}
