// Static sprites and the quad batch drawn into an offscreen GL context (SDL
// offscreen + Mesa) and read back from the back buffer: frames, flips,
// blending and filter padding on screen; the image map and frame setters;
// the sprite's stream part.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/K2D/k2dDrawFixture.h"
#include "unit/offscreenTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dStaticSprite.h"
#include "console/simBase.h"
#include "game/demoGame.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
   struct StaticSpriteTest : public ::testing::Test
   {
      void SetUp() override
      {
         contest::ensureConsole();
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         renderingAllowed = true;
         TextureManager::create();
         Sim::startSim();
         GBitmap::registerResourceTypes();
         std::filesystem::create_directories("game");
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 0; $pref::K2D::warnSceneOccupancy = false;");
         k2ddraw::writeModPng("game/sheet.png", 128, 64, k2ddraw::cellColour);
         graph = simtest::make<k2dSceneGraph>();
         ASSERT_TRUE(graph);
         // The global tile map is not part of these pictures.
         if (k2dSceneObject* map = graph->firstObject())
            graph->removeFromScene(map);

         glViewport(0, 0, k2ddraw::kSize, k2ddraw::kSize);
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glOrtho(0, k2ddraw::kSize, k2ddraw::kSize, 0, -1, 1);
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
      }
      void TearDown() override
      {
         if (!gl.ready())
            return;
         Sim::stopSim();
         TextureManager::preDestroy();
         TextureManager::destroy();
      }

      k2dImageMapDatablock* declare(const char* name, const std::string& fields)
      {
         std::string text = std::string("datablock k2dImageMapDatablock(") + name + ") { " + fields + " };";
         Con::evalString(text.c_str());
         return dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
      }

      // A sprite covering the whole view.
      k2dStaticSprite* makeSprite()
      {
         k2dStaticSprite* sprite = simtest::make<k2dStaticSprite>();
         sprite->setSize(Point2F(k2ddraw::kSize, k2ddraw::kSize));
         sprite->setPosition(Point2F(k2ddraw::kSize / 2, k2ddraw::kSize / 2));
         graph->addToScene(sprite);
         sprite->updateSpatialConfig(true);
         sprite->mHasIntegrated = true;
         return sprite;
      }

      void draw()
      {
         glClearColor(0, 0, 0, 1);
         glClear(GL_COLOR_BUFFER_BIT);
         graph->drawScene(RectF(0, 0, k2ddraw::kSize, k2ddraw::kSize), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
      }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{k2ddraw::kSize, k2ddraw::kSize};
      simtest::ScopedResourceManager resources;
      k2dSceneGraph* graph = nullptr;
   };
}

TEST_F(StaticSpriteTest, ShowsItsFrameFlippedAndBlended)
{
   ASSERT_TRUE(declare("SprCells", "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32; filterMode = NONE;"));
   k2dStaticSprite* sprite = makeSprite();
   ASSERT_TRUE(sprite->setImageMap("SprCells", 5));
   draw();
   // Frame 5 is row 1, column 1 of the sheet.
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(32, 32), 50, 80, 200));
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(2, 61), 50, 80, 200));

   ASSERT_TRUE(sprite->setFrame(2));
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(32, 32), 90, 20, 200));

   // Blending modulates the frame by the blend colour.
   sprite->setBlendingStatus(true);
   sprite->setBlendColour(ColorF(1.0f, 0.5f, 1.0f, 1.0f));
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(32, 32), 90, 10, 200));

   // A gradient running left to right, mirrored by flipX.
   k2ddraw::writeModPng("game/ramp.png", 64, 64, [](U32 x, U32) { return ColorI(U8(x * 4), 0, 0, 255); });
   ASSERT_TRUE(declare("Ramp", "imageName = \"game/ramp\"; imageMode = FULL; filterMode = NONE;"));
   sprite->setBlendingStatus(false);
   ASSERT_TRUE(sprite->setImageMap("Ramp", 0));
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(4, 32), 16, 0, 0));
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(60, 32), 240, 0, 0));
   sprite->setFlipX(true);
   sprite->updateSpatialConfig(true);
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(4, 32), 236, 0, 0));
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(60, 32), 12, 0, 0));

   // Without a valid image map nothing is drawn.
   Con::evalString("Ramp.imageName = \"game/none\"; Ramp.compile();");
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(32, 32), 0, 0, 0));
}

TEST_F(StaticSpriteTest, FilterPaddingKeepsNeighboursOutOfTheEdges)
{
   // Frame 5 drawn at twice its size with smooth filtering: its edge pixels
   // sample half a texel outside the frame. Padded, that texel repeats the
   // frame's edge; unpadded, it belongs to a neighbour or to empty page.
   // Frame 5 is the only white cell.
   k2ddraw::writeModPng("game/spot.png", 128, 64, [](U32 x, U32 y) {
      return (x / 32 == 1 && y / 32 == 1) ? ColorI(255, 255, 255, 255) : ColorI(0, 0, 0, 255);
   });
   struct Case
   {
      const char* name;
      bool pad;
   } cases[] = {{"Padded", true}, {"Bare", false}};
   for (const Case& c : cases)
   {
      std::string fields = std::string("imageName = \"game/spot\"; cellWidth = 32; cellHeight = 32; filterPad = ") +
                           (c.pad ? "1;" : "0;");
      ASSERT_TRUE(declare(c.name, fields));
      k2dStaticSprite* sprite = makeSprite();
      ASSERT_TRUE(sprite->setImageMap(c.name, 5));
      draw();
      int worst = 0;
      const int edges[][2] = {{0, 32}, {63, 32}, {32, 0}, {32, 63}};
      for (const auto& e : edges)
      {
         k2ddraw::Pixel p = k2ddraw::worldPixel(e[0], e[1]);
         worst = std::max({worst, 255 - p.r, 255 - p.g, 255 - p.b});
      }
      if (c.pad)
         EXPECT_LE(worst, 3) << c.name;
      else
         EXPECT_GT(worst, 10) << c.name;
      sprite->dispose();
   }
}

TEST_F(StaticSpriteTest, SettersLocksAndFields)
{
   k2dImageMapDatablock* sheet =
      declare("SprCells", "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32; preload = false; "
                       "allowUnload = true;");
   ASSERT_TRUE(sheet);
   EXPECT_FALSE(sheet->getTexturesLoaded());
   k2dStaticSprite* sprite = makeSprite();
   contest::CapturedOutput out;

   EXPECT_FALSE(sprite->setFrame(1));
   EXPECT_TRUE(out.saw("k2dStaticSprite::setFrame() - Cannot set Frame without existing k2dImageMapDatablock "
                       "Datablock!"));
   EXPECT_FALSE(sprite->setImageMap("SprCells", 8));
   EXPECT_TRUE(out.saw("k2dStaticSprite::setImageMap() - Invalid Frame #8 for k2dImageMapDatablock Datablock! "
                       "(SprCells)"));
   EXPECT_FALSE(sheet->getTexturesLoaded());

   // Showing the map builds its textures; the frame is checked against it.
   ASSERT_EQ(simtest::callMethod(sprite, "setImageMap", {"SprCells", "3"}), "1");
   EXPECT_TRUE(sheet->getTexturesLoaded());
   EXPECT_EQ(simtest::callMethod(sprite, "getImageMap"), "SprCells");
   EXPECT_EQ(simtest::callMethod(sprite, "getFrame"), "3");
   EXPECT_EQ(simtest::callMethod(sprite, "setFrame", {"8"}), "0");
   EXPECT_TRUE(out.saw("k2dStaticSprite::setFrame() - Invalid Frame #8 for k2dImageMapDatablock Datablock! (" +
                       simtest::idOf(sprite) + ")"));
   EXPECT_EQ(sprite->getFrame(), 3u);
   EXPECT_EQ(simtest::callMethod(sprite, "setImageMap", {"Nothing"}), "0");
   EXPECT_TRUE(out.saw("k2dStaticSprite::setImageMap() - k2dImageMapDatablock Datablock is invalid! (Nothing)"));
   EXPECT_EQ(simtest::callMethod(sprite, "getImageMap"), "SprCells");

   // Setting the field picks frame 0.
   std::string id = simtest::idOf(sprite);
   Con::evalString((id + ".imageMap = \"SprCells\";").c_str());
   EXPECT_EQ(sprite->getFrame(), 0u);
   Con::evalString((id + ".frame = 6;").c_str());
   EXPECT_EQ(sprite->getFrame(), 6u);
   EXPECT_EQ(Con::evalString(("return " + id + ".frame;").c_str()), std::string("6"));

   // A recompile with fewer frames draws the last one; the frame is kept.
   Con::evalString("SprCells.cellWidth = 64; SprCells.cellHeight = 64; SprCells.compile();");
   EXPECT_EQ(sheet->getFrameCount(), 2u);
   EXPECT_EQ(sprite->getFrame(), 6u);
   draw();
   // Frame 1 covers x 64..127 of the sheet: world x 16 shows sheet x 80.
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(16, 32), 90, 80, 200));
   EXPECT_EQ(sheet->getLockCount(), 1u);

   // Deleting the sprite lets go of the textures.
   sprite->dispose();
   EXPECT_EQ(sheet->getLockCount(), 0u);
   EXPECT_FALSE(sheet->getTexturesLoaded());
}

TEST_F(StaticSpriteTest, StreamRoundTrip)
{
   ASSERT_TRUE(declare("SprCells", "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32;"));
   k2dStaticSprite* sprite = makeSprite();
   ASSERT_TRUE(sprite->setImageMap("SprCells", 6));
   sprite->setFlipY(true);

   std::vector<U8> buffer(64 << 10);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   // Ids from the scene's counter: a fixed one could be the id a later save of the scene takes.
   const U32 saveId = graph->nextSerialiseId();
   ASSERT_TRUE(sprite->saveStream(out, saveId, 1));
   U32 written = out.tell();
   // The second save in the same pass writes nothing.
   ASSERT_TRUE(sprite->saveStream(out, saveId, 1));
   EXPECT_EQ(out.tell(), written);
   // The part ends with tag, version 3, flag 1, the name and the frame.
   const U8* end = buffer.data() + written;
   const U8 tail[] = {'2', 'D', 'S', 'S', 3, 0, 0, 0, 1, 8, 'S', 'p', 'r', 'C', 'e', 'l', 'l', 's', 6, 0, 0, 0};
   EXPECT_EQ(std::memcmp(end - sizeof(tail), tail, sizeof(tail)), 0);

   k2dStaticSprite* copy = makeSprite();
   Vector<k2dSceneObject*> references;
   MemStream in(written, buffer.data(), true, false);
   ASSERT_TRUE(copy->loadStream(in, graph, references, false));
   EXPECT_EQ(copy->getImageMap(), std::string("SprCells"));
   EXPECT_EQ(copy->getFrame(), 6u);
   EXPECT_TRUE(copy->getFlipY());

   // Without an image map the body is one zero byte.
   k2dStaticSprite* bare = makeSprite();
   MemStream bareOut(U32(buffer.size()), buffer.data(), false, true);
   const U32 otherSaveId = graph->nextSerialiseId();
   ASSERT_TRUE(bare->saveStream(bareOut, otherSaveId, 2));
   const U8 bareTail[] = {'2', 'D', 'S', 'S', 3, 0, 0, 0, 0};
   EXPECT_EQ(std::memcmp(buffer.data() + bareOut.tell() - sizeof(bareTail), bareTail, sizeof(bareTail)), 0);

   // A saved image map that no longer exists: warned about, still loaded.
   MemStream again(U32(buffer.size()), buffer.data(), false, true);
   const U32 thirdSaveId = graph->nextSerialiseId();
   ASSERT_TRUE(sprite->saveStream(again, thirdSaveId, 1));
   U32 length = again.tell();
   Con::evalString("SprCells.delete();");
   contest::CapturedOutput messages;
   k2dStaticSprite* orphan = makeSprite();
   MemStream orphanIn(length, buffer.data(), true, false);
   EXPECT_TRUE(orphan->loadStream(orphanIn, graph, references, false));
   EXPECT_TRUE(messages.saw("k2dStaticSprite::setImageMap() - k2dImageMapDatablock Datablock is invalid! (SprCells)"));
   EXPECT_EQ(orphan->getImageMap(), std::string(""));

   // Truncated streams fail without reading past their end; a wrong tag is
   // named.
   for (U32 cut = length - 6; cut < length; cut++)
   {
      k2dStaticSprite* partial = makeSprite();
      MemStream cutIn(cut, buffer.data(), true, false);
      EXPECT_FALSE(partial->loadStream(cutIn, graph, references, false)) << cut;
   }
   std::vector<U8> wrong(buffer.begin(), buffer.begin() + length);
   wrong[length - 22] = 'X';
   k2dStaticSprite* mislabelled = makeSprite();
   MemStream wrongIn(length, wrong.data(), true, false);
   EXPECT_FALSE(mislabelled->loadStream(wrongIn, graph, references, false));
   EXPECT_TRUE(messages.saw("k2dStaticSprite::loadStream() - Invalid Stream Header ID!"));
}

TEST_F(StaticSpriteTest, QuadBatchDrawsRunsAndEmpties)
{
   ASSERT_TRUE(declare("SprCells", "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32; filterMode = NONE;"));
   k2dImageMapDatablock* sheet = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject("SprCells"));
   k2dQuadBatch& batch = k2dQuadBatch::staticBatch();

   // An empty flush touches no GL state.
   glEnable(GL_BLEND);
   k2dQuadBatch::flushAll(true);
   EXPECT_TRUE(glIsEnabled(GL_BLEND));
   glDisable(GL_BLEND);

   // Two quads on one page: the left half shows frame 0, the right frame 5.
   const Point2F left[4] = {{0, 0}, {32, 0}, {32, 64}, {0, 64}};
   const Point2F right[4] = {{32, 0}, {64, 0}, {64, 64}, {32, 64}};
   glClearColor(0, 0, 0, 1);
   glClear(GL_COLOR_BUFFER_BIT);
   batch.addQuad(left, sheet, 0);
   batch.addQuad(right, sheet, 5);
   EXPECT_EQ(batch.getQuadCount(), 2u);
   k2dQuadBatch::flushAll(true);
   EXPECT_EQ(batch.getQuadCount(), 0u);
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(16, 32), 10, 20, 200));
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(48, 32), 50, 80, 200));
   EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

   // More quads than one index table draws still all reach the screen.
   std::vector<Point2F> corners;
   for (U32 i = 0; i < 300; i++)
   {
      F32 x = F32(i % 64);
      corners.insert(corners.end(), {{x, 0}, {x + 1, 0}, {x + 1, 64}, {x, 64}});
   }
   glClear(GL_COLOR_BUFFER_BIT);
   for (U32 i = 0; i < 300; i++)
      batch.addQuad(&corners[i * 4], sheet, i < 256 ? 0 : 5);
   batch.flush(true);
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(60, 32), 10, 20, 200));
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(20, 32), 50, 80, 200));   // quads 256..299 cover x 0..43 last
}
