// Tile layers drawn through a scene window on a real GL context (SDL's
// offscreen driver with Mesa), read back from the back buffer: pan and wrap
// of colour-coded columns, tile scripts raised on the first camera draw
// (also a script deleting its own layer), active tiles drawing in their
// cells, and a large layer drawn in a few batched draw calls.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/offscreenTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "K2D/k2dGunTurret.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneWindow.h"
#include "K2D/k2dTestTile.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "console/console.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/platform.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
   const int kTileViewW = 160, kTileViewH = 160;

   // Ten 16 x 16 cells side by side: column colours (25 x n, 255 - 25 x n,
   // 128).
   ColorI columnColour(U32 x, U32)
   {
      const U32 n = x / 16;
      return ColorI(U8(25 * n), U8(255 - 25 * n), 128, 255);
   }

   ColorI tileViewPixel(S32 x, S32 y) { return offscreen::pixelAt(x, y, kTileViewH); }

   bool isColumn(const ColorI& c, U32 n)
   {
      return std::abs(int(c.red) - int(25 * n)) <= 2 && std::abs(int(c.green) - int(255 - 25 * n)) <= 2 &&
             std::abs(int(c.blue) - 128) <= 2;
   }

   class TileDrawTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         Sim::startSim();
         Con::evalString("$pref::K2D::warnSceneOccupancy = false; $pref::K2D::imageMapFixedMaxTextureSize = 0;");
         offscreen::startTextures();
         resources = new simtest::ScopedResourceManager;
         GBitmap::registerResourceTypes();
         Platform::makeDirectories("game/");
         offscreen::writePng("game/tdcolumns.png", 160, 16, columnColour);
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         Con::evalString("new GuiControlProfile(TdProfile) { modal = true; };"
                         "datablock k2dImageMapDatablock(TdColumns) { imageName = \"game/tdcolumns\"; "
                         "cellWidth = 16; cellHeight = 16; filterMode = NONE; };");
         ASSERT_TRUE(Sim::findObject("TdColumns"));
         canvas = new GuiCanvas();
         ASSERT_TRUE(canvas->addToSim("Canvas"));
         gCanvas = canvas;
         content = new GuiControl();
         content->mProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject("TdProfile"));
         ASSERT_TRUE(content->addToSim());
         canvas->setContent(content);
         canvas->setCursorShown(false);

         graph = new k2dSceneGraph();
         ASSERT_TRUE(graph->addToSim("TdScene"));
         Sim::rootGroup()->addObject(graph);
         // A map of its own, named, so its callbacks are this test's.
         Con::evalString("new k2dTileMap(TdMap) { scenegraph = TdScene; };");
         map = dynamic_cast<k2dTileMap*>(Sim::findObject("TdMap"));
         ASSERT_TRUE(map);
         ASSERT_EQ(map->getSceneGraph(), graph);

         window = new k2dSceneWindow();
         window->mPosition.set(0, 0);
         window->mExtent.set(kTileViewW, kTileViewH);
         window->mProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject("TdProfile"));
         ASSERT_TRUE(window->addToSim("TdWindow"));
         content->addObject(window);
         window->setSceneGraph(graph);
         window->setCurrentCameraArea(RectF(0, 0, kTileViewW, kTileViewH));
      }
      void TearDown() override
      {
         if (!gl.ready())
            return;
         offscreen::disposeCanvas();
         if (Sim::isStarted())
            Sim::stopSim();
         delete resources;
         offscreen::stopTextures();
      }

      // A layer of count x count tiles of the size over the area from (0, 0),
      // tile (i, j) showing column frame i % frames.
      k2dTileLayer* columns(U32 count, F32 size, U32 frames = 10)
      {
         k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(count, count, size, size))));
         EXPECT_TRUE(layer);
         layer->setSize(Point2F(F32(count) * size, F32(count) * size));
         layer->setPosition(Point2F(F32(count) * size * 0.5f, F32(count) * size * 0.5f));
         for (U32 j = 0; j < count; j++)
            for (U32 i = 0; i < count; i++)
               EXPECT_TRUE(layer->setStaticTile(i, j, "TdColumns", i % frames));
         layer->updateSpatialConfig(true);
         return layer;
      }

      void frame()
      {
         graph->processFrame(0.01f);
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         canvas->drawFrame(false, false);
      }

      qgltest::GLTestContext gl{kTileViewW, kTileViewH};
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager* resources = nullptr;
      GuiCanvas* canvas = nullptr;
      GuiControl* content = nullptr;
      k2dSceneGraph* graph = nullptr;
      k2dTileMap* map = nullptr;
      k2dSceneWindow* window = nullptr;
   };
}

TEST_F(TileDrawTest, K2DPanAndWrapShiftTheColumns)
{
   k2dTileLayer* layer = columns(10, 16);
   frame();
   for (U32 n = 0; n < 10; n++)
      EXPECT_TRUE(isColumn(tileViewPixel(S32(16 * n + 8), 40), n))
         << n << ": " << offscreen::rgbText(tileViewPixel(S32(16 * n + 8), 40));

   // Half a tile of pan: column 0 shows its right half at the left; past
   // raw column 9 nothing is drawn.
   layer->setPanPosition(8, 0);
   frame();
   EXPECT_TRUE(isColumn(tileViewPixel(2, 40), 0)) << offscreen::rgbText(tileViewPixel(2, 40));
   EXPECT_TRUE(isColumn(tileViewPixel(9, 40), 1)) << offscreen::rgbText(tileViewPixel(9, 40));
   EXPECT_TRUE(isColumn(tileViewPixel(150, 40), 9)) << offscreen::rgbText(tileViewPixel(150, 40));
   EXPECT_EQ(tileViewPixel(156, 40), ColorI(0, 0, 0, 255)) << offscreen::rgbText(tileViewPixel(156, 40));

   // With wrap, a pan of minus one tile puts column 9 at the left.
   layer->setWrap(true, false);
   layer->setPanPosition(-16, 0);
   frame();
   EXPECT_TRUE(isColumn(tileViewPixel(8, 40), 9)) << offscreen::rgbText(tileViewPixel(8, 40));
   EXPECT_TRUE(isColumn(tileViewPixel(24, 40), 0)) << offscreen::rgbText(tileViewPixel(24, 40));
   // A whole negative tile position draws the same.
   layer->setPanPosition(-32, 0);
   frame();
   EXPECT_TRUE(isColumn(tileViewPixel(8, 40), 8)) << offscreen::rgbText(tileViewPixel(8, 40));
   EXPECT_TRUE(isColumn(tileViewPixel(40, 40), 0)) << offscreen::rgbText(tileViewPixel(40, 40));

   // Turned a half turn about its centre, without wrap, it still shows only
   // its own ten columns, mirrored.
   layer->setWrap(false, false);
   layer->setPanPosition(0, 0);
   layer->setRotation(180);
   layer->updateSpatialConfig(true);
   frame();
   EXPECT_TRUE(isColumn(tileViewPixel(8, 40), 9)) << offscreen::rgbText(tileViewPixel(8, 40));
   EXPECT_TRUE(isColumn(tileViewPixel(152, 40), 0)) << offscreen::rgbText(tileViewPixel(152, 40));
}

TEST_F(TileDrawTest, K2DTileScriptsFireOnTheFirstCameraDraw)
{
   k2dTileLayer* layer = columns(10, 16);
   Con::evalString("$TdCalls = 0;"
                   "function TdMap::onTileScript(%this, %layer, %tile, %text) {"
                   "  $TdCalls++; $TdLast = %layer @ \"|\" @ %tile @ \"|\" @ %text; }");
   // The text is data: it reaches the callback and is never run.
   ASSERT_TRUE(layer->setTileScript(2, 3, "$TdRan = 1;"));
   Con::evalString("$TdRan = 0;");
   // Without a scene window the whole layer is drawn and no script fires.
   graph->drawScene(RectF(0, 0, kTileViewW, kTileViewH), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
   EXPECT_EQ(std::string(Con::readVariable("$TdCalls")), "0");
   frame();
   frame();
   frame();
   EXPECT_EQ(std::string(Con::readVariable("$TdCalls")), "1");
   EXPECT_EQ(std::string(Con::readVariable("$TdLast")), std::string(layer->getIdString()) + "|2 3|$TdRan = 1;");
   EXPECT_EQ(std::string(Con::readVariable("$TdRan")), "0");
   EXPECT_TRUE(layer->getTileScriptActioned(2, 3));
   layer->resetLayer();
   frame();
   frame();
   EXPECT_EQ(std::string(Con::readVariable("$TdCalls")), "2");

   // A callback that deletes the layer (and so the tiles it is raised for).
   Con::evalString("function TdMap::onTileScript(%this, %layer, %tile, %text) { $TdCalls++; %layer.delete(); }");
   ASSERT_TRUE(layer->setTileScript(4, 4, "a"));
   ASSERT_TRUE(layer->setTileScript(5, 5, "b"));
   const SimId id = layer->getId();
   frame();
   EXPECT_EQ(Sim::findObject(id), nullptr);
   EXPECT_EQ(std::string(Con::readVariable("$TdCalls")), "3");
   EXPECT_EQ(map->getTileLayerCount(), 0u);
   frame();
   // Script functions outlive the test: leave a callback that deletes nothing.
   Con::evalString("function TdMap::onTileScript(%this, %layer, %tile, %text) {}");
}

TEST_F(TileDrawTest, K2DTileScriptsThatDeleteWhatTheDrawIsWalking)
{
   // A sprite drawn after the layer (nearer), and scripts on two tiles;
   // each case's callback deletes something the scene's draw walk or the
   // canvas's render walk is passing.
   struct DeletingTileScriptCase
   {
      const char* what;
      const char* callback;
      std::vector<const char*> gone;
      std::vector<const char*> alive;
   };
   const DeletingTileScriptCase cases[] = {
      {"a sprite drawn after the layer", "if (isObject(TdNear)) TdNear.delete();", {"TdNear"}, {"TdScene", "TdMap"}},
      {"every object of the scene, one by one",
       "%list = TdScene.getSceneObjectList();"
       "for (%i = 0; %i < getWordCount(%list); %i++) { %o = getWord(%list, %i); if (isObject(%o)) %o.delete(); }",
       {"TdNear", "TdMap"}, {"TdScene"}},
      {"the tile map", "TdMap.delete();", {"TdMap"}, {"TdNear", "TdScene"}},
      {"the scene", "TdScene.delete();", {"TdScene", "TdMap", "TdNear"}, {"TdWindow"}},
      {"the scene window", "TdWindow.delete();", {"TdWindow"}, {"TdScene", "TdNear"}},
   };
   for (const DeletingTileScriptCase& c : cases)
   {
      SCOPED_TRACE(c.what);
      if (!Sim::findObject("TdScene"))
      {
         graph = new k2dSceneGraph();
         ASSERT_TRUE(graph->addToSim("TdScene"));
         Sim::rootGroup()->addObject(graph);
      }
      if (!Sim::findObject("TdMap"))
         Con::evalString("new k2dTileMap(TdMap) { scenegraph = TdScene; };");
      map = dynamic_cast<k2dTileMap*>(Sim::findObject("TdMap"));
      ASSERT_TRUE(map);
      if (!Sim::findObject("TdWindow"))
      {
         window = new k2dSceneWindow();
         window->mExtent.set(kTileViewW, kTileViewH);
         window->mProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject("TdProfile"));
         ASSERT_TRUE(window->addToSim("TdWindow"));
         content->addObject(window);
         window->setCurrentCameraArea(RectF(0, 0, kTileViewW, kTileViewH));
      }
      window->setSceneGraph(graph);
      k2dTileLayer* layer = columns(10, 16);
      layer->setLayer(5);
      Con::evalString("if (!isObject(TdNear)) new k2dStaticSprite(TdNear) { scenegraph = TdScene; "
                      "imageMap = TdColumns; frame = 3; Position = \"40 40\"; Size = \"16 16\"; Layer = 1; };");
      ASSERT_TRUE(layer->setTileScript(1, 1, "first"));
      ASSERT_TRUE(layer->setTileScript(8, 8, "second"));
      Con::evalString((std::string("$TdCalls = 0; function TdMap::onTileScript(%this, %layer, %tile, %text) {"
                                   "  $TdCalls++; ") +
                       c.callback + " }")
                         .c_str());
      // The update runs first so that everything is drawn in the frame.
      for (U32 i = 0; i < 3; i++)
      {
         if (k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("TdScene")))
            scene->processFrame(0.01f);
         glClear(GL_COLOR_BUFFER_BIT);
         canvas->drawFrame(false, false);
      }
      EXPECT_NE(std::string(Con::readVariable("$TdCalls")), "0");
      for (const char* name : c.gone)
         EXPECT_EQ(Sim::findObject(name), nullptr) << name;
      for (const char* name : c.alive)
         EXPECT_NE(Sim::findObject(name), nullptr) << name;
      Con::evalString("function TdMap::onTileScript(%this, %layer, %tile, %text) {}"
                      "if (isObject(TdNear)) TdNear.delete();"
                      "if (isObject(TdMap)) TdMap.deleteAllLayers();");
   }
}

TEST_F(TileDrawTest, K2DActiveTilesDrawInTheirCells)
{
   k2dTileLayer* layer = columns(10, 16);
   k2dTestTile* test = dynamic_cast<k2dTestTile*>(Sim::findObject(SimId(layer->setActiveTile(1, 1, "k2dTestTile", ""))));
   ASSERT_TRUE(test);
   test->setOffset(0.5f);
   k2dGunTurret* turret =
      dynamic_cast<k2dGunTurret*>(Sim::findObject(SimId(layer->setActiveTile(3, 1, "k2dGunTurret", ""))));
   ASSERT_TRUE(turret && turret->setImageMap("TdColumns", 7));
   k2dSceneObject* target = new k2dSceneObject;
   ASSERT_TRUE(target->addToSim());
   graph->addToScene(target);
   target->setPosition(Point2F(56, -100));
   ASSERT_TRUE(turret->setTrackObject(target));
   frame();
   // The test tile: its colour at the brightness of its phase.
   const F32 k = test->getBrightness();
   const ColorI c = tileViewPixel(24, 24);
   EXPECT_NEAR(c.red, 255 * test->getColour().red * k, 3);
   EXPECT_NEAR(c.green, 255 * test->getColour().green * k, 3);
   EXPECT_NEAR(c.blue, 255 * test->getColour().blue * k, 3);
   // The turret: frame 7, unturned for an object straight above; the cells
   // after it are drawn as before.
   EXPECT_TRUE(isColumn(tileViewPixel(56, 24), 7)) << offscreen::rgbText(tileViewPixel(56, 24));
   EXPECT_TRUE(isColumn(tileViewPixel(72, 24), 4)) << offscreen::rgbText(tileViewPixel(72, 24));
   EXPECT_TRUE(isColumn(tileViewPixel(40, 24), 2)) << offscreen::rgbText(tileViewPixel(40, 24));
}

TEST_F(TileDrawTest, K2DGunTurretFacesItsTarget)
{
   // A frame whose top half is red and bottom half blue, in cell (3, 1)
   // (pixels 48..64, 16..32); the red half faces the tracked object.
   offscreen::writePng("game/tdhalves.png", 16, 16,
                       [](U32, U32 y) { return y < 8 ? ColorI(255, 0, 0, 255) : ColorI(0, 0, 255, 255); });
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   Con::evalString("datablock k2dImageMapDatablock(TdHalves) { imageName = \"game/tdhalves\"; imageMode = FULL; "
                   "filterMode = NONE; };");
   // The turret holds no texture lock of its own: the game keeps it loaded.
   k2dImageMapDatablock* halves = dynamic_cast<k2dImageMapDatablock*>(Sim::findObject("TdHalves"));
   ASSERT_TRUE(halves);
   halves->lock();
   k2dTileLayer* layer = columns(10, 16);
   k2dGunTurret* turret =
      dynamic_cast<k2dGunTurret*>(Sim::findObject(SimId(layer->setActiveTile(3, 1, "k2dGunTurret", ""))));
   ASSERT_TRUE(turret && turret->setImageMap("TdHalves", 0));
   k2dSceneObject* target = new k2dSceneObject;
   ASSERT_TRUE(target->addToSim());
   graph->addToScene(target);
   ASSERT_TRUE(turret->setTrackObject(target));
   struct TurretTargetCase
   {
      const char* where;
      Point2F target;
      Point2I red, blue;
   };
   const TurretTargetCase cases[] = {
      {"above", Point2F(56, -100), Point2I(56, 19), Point2I(56, 29)},
      {"right", Point2F(300, 24), Point2I(61, 24), Point2I(51, 24)},
      {"left", Point2F(-300, 24), Point2I(51, 24), Point2I(61, 24)},
      {"below", Point2F(56, 300), Point2I(56, 29), Point2I(56, 19)},
   };
   for (const TurretTargetCase& c : cases)
   {
      SCOPED_TRACE(c.where);
      target->setPosition(c.target);
      frame();
      EXPECT_EQ(tileViewPixel(c.red.x, c.red.y), ColorI(255, 0, 0, 255)) << offscreen::rgbText(tileViewPixel(c.red.x, c.red.y));
      EXPECT_EQ(tileViewPixel(c.blue.x, c.blue.y), ColorI(0, 0, 255, 255))
         << offscreen::rgbText(tileViewPixel(c.blue.x, c.blue.y));
   }
   halves->unlock();
}

TEST_F(TileDrawTest, K2DLargeLayerDrawsInBatches)
{
   // 256 x 256 tiles of 1 unit showing one frame: the 160 x 160 visible
   // ones in a few draw calls, not one a tile.
   k2dTileLayer* layer = columns(256, 1, 1);
   frame();
   const U32 before = k2dQuadBatch::staticBatch().getDrawCallCount();
   frame();
   const U32 calls = k2dQuadBatch::staticBatch().getDrawCallCount() - before;
   EXPECT_EQ(layer->getLastDrawnTiles(), 160u * 160u);
   EXPECT_LE(calls, 16u);
   EXPECT_TRUE(isColumn(tileViewPixel(3, 100), 0)) << offscreen::rgbText(tileViewPixel(3, 100));
}

TEST_F(TileDrawTest, K2DTilesFarBelowAPixelDrawABoundedNumber)
{
   // One tile of the smallest size wrapping over the whole view: 2.56e12
   // tile positions in view. A frame draws the middle million of them, with
   // one warning.
   k2dTileLayer* layer = columns(1, 1);
   layer->setTileSize(k2dTileLayer::MinTileSize, k2dTileLayer::MinTileSize);
   layer->setWrap(true, true);
   layer->setSize(Point2F(F32(kTileViewW), F32(kTileViewH)));
   layer->setPosition(Point2F(F32(kTileViewW) * 0.5f, F32(kTileViewH) * 0.5f));
   layer->updateSpatialConfig(true);
   contest::CapturedOutput out;
   for (int i = 0; i < 2; i++)
   {
      frame();
      EXPECT_GT(layer->getLastDrawnTiles(), 0u);
      EXPECT_LE(layer->getLastDrawnTiles(), 1u << 20);
   }
   EXPECT_EQ(out.texts(), (std::vector<std::string>{"k2dTileLayer::renderObject() - More than 1048576 tiles in view "
                                                    "(tile size 0.000100 x 0.000100)! Only the middle 1048576 are "
                                                    "drawn."}));

   // A turned layer of 2.56 million one-unit tiles whose middle lies far from
   // the view: the tiles the view reaches are drawn, and no more.
   k2dTileLayer* turned = columns(1, 1);
   turned->setWrap(true, true);
   turned->setSize(Point2F(1600, 1600));
   turned->setPosition(Point2F(600, 600));
   turned->setRotation(30.0f);
   turned->updateSpatialConfig(true);
   layer->setVisible(false);
   frame();
   EXPECT_GT(turned->getLastDrawnTiles(), 0u);
   EXPECT_LE(turned->getLastDrawnTiles(), 160u * 160u * 2u);
   EXPECT_TRUE(isColumn(tileViewPixel(80, 80), 0)) << offscreen::rgbText(tileViewPixel(80, 80));
   EXPECT_EQ(out.texts().size(), 1u);
}

TEST_F(TileDrawTest, K2DEditorAidsMarkTilesAndTheCursor)
{
   k2dTileLayer* layer = columns(10, 16);
   Con::evalString("function TdMap::onTileScript(%this, %layer, %tile, %text) {}");
   layer->clearTile(5, 5);
   ASSERT_TRUE(layer->setTileCustomData(1, 1, "gold"));
   ASSERT_TRUE(layer->setTileScript(2, 1, "x"));
   layer->setCustomIconActive(true);
   layer->setScriptIconActive(true);
   layer->setCursorIconActive(true, 10.0f);
   layer->setCursorPosition(5, 5);
   // Without tile icons no mark and no cursor is drawn.
   frame();
   EXPECT_EQ(tileViewPixel(88, 88), ColorI(0, 0, 0, 255)) << offscreen::rgbText(tileViewPixel(88, 88));
   EXPECT_TRUE(isColumn(tileViewPixel(28, 20), 1)) << offscreen::rgbText(tileViewPixel(28, 20));
   // With them: the cursor (frame 3) over the empty tile, the custom-data
   // mark (frame 0) over the upper-right quarter, the script mark (frame 1)
   // over the upper-left quarter.
   ASSERT_TRUE(layer->setTileIcons("TdColumns"));
   frame();
   EXPECT_TRUE(isColumn(tileViewPixel(88, 88), 3)) << offscreen::rgbText(tileViewPixel(88, 88));
   EXPECT_TRUE(isColumn(tileViewPixel(28, 20), 0)) << offscreen::rgbText(tileViewPixel(28, 20));
   EXPECT_TRUE(isColumn(tileViewPixel(20, 28), 1)) << offscreen::rgbText(tileViewPixel(20, 28));
   EXPECT_TRUE(isColumn(tileViewPixel(36, 20), 1)) << offscreen::rgbText(tileViewPixel(36, 20));
   EXPECT_TRUE(isColumn(tileViewPixel(44, 20), 2)) << offscreen::rgbText(tileViewPixel(44, 20));
   // Grid lines in dark blue along the tile edges.
   layer->setGridActive(true);
   frame();
   auto isLine = [](const ColorI& c) { return c.red == 0 && c.green == 0 && c.blue > 100; };
   EXPECT_TRUE(isLine(tileViewPixel(15, 100)) || isLine(tileViewPixel(16, 100)))
      << offscreen::rgbText(tileViewPixel(15, 100)) << " / " << offscreen::rgbText(tileViewPixel(16, 100));
   EXPECT_TRUE(isColumn(tileViewPixel(24, 100), 1)) << offscreen::rgbText(tileViewPixel(24, 100));
}
