// Tile maps and tile layers: shared tile nodes and their counts, placing,
// changing and querying tiles, resizing, picking, the layer-wide collision
// polygon, the map's layers and per-step work, the script methods' argument
// forms, the stream parts down to their bytes, tile-layer and tile-map
// files (also bad ones), the active tile base and the two sample tiles.
#include "unit/K2D/k2dDrawFixture.h"
#include "unit/console/consoleTestUtil.h"

#include "K2D/k2dActiveTile.h"
#include "K2D/k2dAnimationController.h"
#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dGunTurret.h"
#include "K2D/k2dTestTile.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "console/simBase.h"
#include "core/stringTable.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace k2ddraw;

namespace
{
   struct TileTest : DrawFixture
   {
      void SetUp() override
      {
         DrawFixture::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         writePng("game/tlsheet.png", 64, 16, offscreen::fourFrameColour);
         ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "TlSheet",
                                                   "imageName = \"game/tlsheet\"; cellWidth = 16; cellHeight = 16; "
                                                   "filterMode = NONE;"));
         ASSERT_TRUE(declare<k2dAnimationDatablock>("k2dAnimationDatablock", "TlAnim",
                                                    "imageMap = TlSheet; animationFrames = \"0 1\"; "
                                                    "animationTime = 1;"));
         map = simtest::make<k2dTileMap>("TlMap");
         graph->addToScene(map);
      }

      k2dTileLayer* layer(U32 countX, U32 countY, F32 size = 16.0f)
      {
         const S32 id = map->createTileLayer(countX, countY, size, size);
         return dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(id)));
      }

      std::string call(const char* text)
      {
         return Con::evalString(text);
      }

      k2dTileMap* map = nullptr;
   };
}

//-----------------------------------------------------------------------------
// Nodes and cells.

TEST_F(TileTest, K2DTileNodesAreSharedCountedAndReleased)
{
   k2dTileLayer* a = layer(4, 4);
   k2dTileLayer* b = layer(4, 4);
   ASSERT_TRUE(a && b);
   k2dImageMapDatablock* sheet = dynamic_cast<k2dImageMapDatablock*>(Sim::findObject("TlSheet"));
   const U32 locksBefore = sheet->getLockCount();

   // Frame 3 on two layers: one static node counted twice, one lock.
   ASSERT_TRUE(a->setStaticTile(1, 1, "TlSheet", 3));
   ASSERT_TRUE(b->setStaticTile(2, 2, "TlSheet", 3));
   ASSERT_EQ(map->getNodeCount(), 1u);
   EXPECT_EQ(map->allNodes[0]->refCount, 2u);
   EXPECT_EQ(sheet->getLockCount(), locksBefore + 1);
   a->clearTile(1, 1);
   EXPECT_EQ(map->getNodeCount(), 1u);
   EXPECT_EQ(map->allNodes[0]->refCount, 1u);
   b->clearTile(2, 2);
   EXPECT_EQ(map->getNodeCount(), 0u);
   EXPECT_EQ(sheet->getLockCount(), locksBefore);

   // Animations share one controller unless asked otherwise.
   ASSERT_TRUE(a->setAnimatedTile(0, 0, "TlAnim", false));
   ASSERT_TRUE(b->setAnimatedTile(0, 0, "TlAnim", false));
   EXPECT_EQ(map->getControllerCount(), 1u);
   ASSERT_TRUE(a->setAnimatedTile(3, 3, "TlAnim", true));
   EXPECT_EQ(map->getControllerCount(), 2u);

   // Two layers sharing an animation advance it once per step.
   graph->integrateStep(0.25f, nullptr);
   k2dTileLayer::k2dTileCell* cell = nullptr;
   ASSERT_TRUE(a->getTileCell(0, 0, cell) && cell);
   EXPECT_NEAR(static_cast<k2dTileMap::cAnimationTileNode*>(cell->node)->controller->getCurrentTime(), 0.25f, 1e-5f);

   // An active node's object is registered, stepped, and deleted with it.
   const S32 id = a->setActiveTile(2, 0, "k2dTestTile", "");
   ASSERT_NE(id, 0);
   k2dTestTile* tile = dynamic_cast<k2dTestTile*>(Sim::findObject(SimId(id)));
   ASSERT_TRUE(tile);
   EXPECT_EQ(map->getActiveTileCount(), 1u);
   graph->integrateStep(0.25f, nullptr);
   EXPECT_NEAR(tile->getPhase(), 0.25f, 1e-5f);
   a->clearTile(2, 0);
   EXPECT_EQ(Sim::findObject(SimId(id)), nullptr);
   EXPECT_EQ(map->getActiveTileCount(), 0u);

   // Cells: the grid bounds and a new cell's collision record.
   EXPECT_FALSE(a->getTileCell(4, 0, cell));
   EXPECT_TRUE(a->getTileCell(3, 3, cell));
   EXPECT_TRUE(cell != nullptr);
   ASSERT_TRUE(a->setStaticTile(2, 3, "TlSheet", 0));
   ASSERT_TRUE(a->getTileCell(2, 3, cell) && cell);
   EXPECT_STREQ(cell->collision->getReferenceName(), "2 3");
   EXPECT_TRUE(cell->collision->getImmovable());
   EXPECT_EQ(cell->collision->getSize(), Point2F(16, 16));
   EXPECT_EQ(cell->collision->getPolygonDefinition().size(), 4u);

   // Deleting the map deletes its layers, their nodes and objects.
   const SimId layerId = a->getId();
   ASSERT_NE(a->setActiveTile(1, 0, "k2dTestTile", ""), 0);
   map->dispose();
   map = nullptr;
   EXPECT_EQ(Sim::findObject(layerId), nullptr);
}

TEST_F(TileTest, K2DPlacingTilesKeepsSettingsAndRefusesBeforeClearing)
{
   k2dTileLayer* l = layer(4, 3);
   ASSERT_TRUE(l);
   ASSERT_TRUE(l->setStaticTile(1, 1, "TlSheet", 2));
   ASSERT_TRUE(l->setTileScript(1, 1, "hit"));
   ASSERT_TRUE(l->setTileCustomData(1, 1, "Gold"));
   ASSERT_TRUE(l->setTileFlip(1, 1, true, false));
   ASSERT_TRUE(l->setTileCollisionActive(1, 1, true));
   const k2dVector tri[3] = {k2dVector(-1, 1), k2dVector(0, -1), k2dVector(1, 1)};
   ASSERT_TRUE(l->setTileCollisionPolyCustom(1, 1, 3, tri));
   k2dTileLayer::k2dTileCell* cell = nullptr;
   ASSERT_TRUE(l->getTileCell(1, 1, cell));
   cell->scriptActioned = true;

   // Replaced by an animated tile: everything kept, the script armed again.
   ASSERT_TRUE(l->setAnimatedTile(1, 1, "TlAnim", false));
   EXPECT_STREQ(l->getTileTypeText(1, 1), "animated TlAnim");
   EXPECT_STREQ(l->getTileScript(1, 1), "hit");
   EXPECT_FALSE(l->getTileScriptActioned(1, 1));
   EXPECT_STREQ(l->getTileCustomData(1, 1), "Gold");
   bool fx = false, fy = true;
   ASSERT_TRUE(l->getTileFlip(1, 1, fx, fy));
   EXPECT_TRUE(fx);
   EXPECT_FALSE(fy);
   EXPECT_EQ(std::string(l->getTileCollisionText(1, 1)).substr(0, 2), "1 ");
   ASSERT_TRUE(l->getTileCell(1, 1, cell));
   EXPECT_EQ(cell->collision->getPolygonDefinition().size(), 3u);

   // Refusals report and leave the old tile in place.
   struct Case
   {
      std::function<bool()> place;
      const char* message;
   };
   const Case cases[] = {
      {[&] { return l->setStaticTile(1, 1, "TlSheet", 4); },
       "k2dTileLayer::setStaticTile() - Invalid Frame selected for k2dImageMapDatablock Datablock! (TlSheet, 4)"},
      {[&] { return l->setStaticTile(1, 1, "TlNothing", 0); },
       "k2dTileLayer::setStaticTile() - k2dImageMapDatablock Datablock is invalid! (TlNothing)"},
      {[&] { return l->setStaticTile(4, 0, "TlSheet", 0); }, "k2dTileLayer::setStaticTile() - Invalid Tile Position! (4, 0)"},
      {[&] { return l->setAnimatedTile(1, 1, "TlSheet", false); },
       "k2dTileLayer::setAnimatedTile() - Invalid k2dAnimationDatablock datablock (TlSheet)"},
      {[&] { return l->setAnimatedTile(U32(-1), 0, "TlAnim", false); },
       "k2dTileLayer::setAnimatedTile() - Invalid Tile Position! (-1, 0)"},
      {[&] { return l->setActiveTile(1, 1, "k2dSceneObject", "") != 0; },
       "k2dTileLayer::setActiveTile() - Couldn't find create ActiveTile!"},
      {[&] { return l->setActiveTile(1, 1, "TlNoSuchClass", "") != 0; },
       "k2dTileMap::createActiveTileNode() - Couldn't create k2dActiveTile class (TlNoSuchClass)"},
   };
   const U32 objectsBefore = graph->getChildCount();
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      EXPECT_FALSE(c.place()) << c.message;
      EXPECT_TRUE(out.saw(c.message)) << c.message;
      EXPECT_STREQ(l->getTileTypeText(1, 1), "animated TlAnim") << c.message;
   }
   // A class that is no active tile is never made.
   EXPECT_EQ(graph->getChildCount(), objectsBefore);

   // A layer outside every map gets no tiles.
   k2dTileLayer* loose = simtest::make<k2dTileLayer>();
   loose->initialiseGrid(2, 2, 8, 8);
   EXPECT_FALSE(loose->setStaticTile(0, 0, "TlSheet", 0));
   EXPECT_EQ(loose->setActiveTile(0, 0, "k2dTestTile", ""), 0);
}

TEST_F(TileTest, K2DTileSettingsQueriesAndTheirRefusals)
{
   k2dTileLayer* l = layer(3, 3);
   ASSERT_TRUE(l->setStaticTile(0, 0, "TlSheet", 1));
   EXPECT_STREQ(l->getTileTypeText(0, 0), "static TlSheet 1");
   EXPECT_STREQ(l->getTileTypeText(1, 1), "");
   EXPECT_STREQ(l->getTileCollisionText(0, 0),
                "0 1.000000 1.000000 4 -1.000000 -1.000000 1.000000 -1.000000 1.000000 1.000000 -1.000000 1.000000 ");
   EXPECT_EQ(l->getTileScript(0, 0), nullptr);
   EXPECT_FALSE(l->getTileScriptActioned(0, 0));

   // Every per-tile setting: outside and empty positions in its own words.
   struct Case
   {
      const char* name;
      std::function<bool(U32, U32)> set;
   };
   const k2dVector quad[1] = {k2dVector(0, 0)};
   const Case cases[] = {
      {"setTileScript", [&](U32 x, U32 y) { return l->setTileScript(x, y, "s"); }},
      {"setTileCustomData", [&](U32 x, U32 y) { return l->setTileCustomData(x, y, "d"); }},
      {"setTileCollisionActive", [&](U32 x, U32 y) { return l->setTileCollisionActive(x, y, true); }},
      {"setTileCollisionPolyPrimitive", [&](U32 x, U32 y) { return l->setTileCollisionPolyPrimitive(x, y, 5); }},
      {"setTileCollisionPolyCustom", [&](U32 x, U32 y) { return l->setTileCollisionPolyCustom(x, y, 1, quad); }},
      {"setTileCollisionScale", [&](U32 x, U32 y) { return l->setTileCollisionScale(x, y, Point2F(0.5f, 0.5f)); }},
      {"setTileFlip", [&](U32 x, U32 y) { return l->setTileFlip(x, y, true, true); }},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      EXPECT_FALSE(c.set(3, 0)) << c.name;
      EXPECT_TRUE(out.saw(std::string("k2dTileLayer::") + c.name + "() - Invalid Tile Position! (3, 0)")) << c.name;
      EXPECT_FALSE(c.set(2, 2)) << c.name;
      EXPECT_TRUE(out.saw(std::string("k2dTileLayer::") + c.name + "() - Empty Tile Position! (2, 2)")) << c.name;
      EXPECT_TRUE(c.set(0, 0)) << c.name;
   }

   contest::CapturedOutput out;
   EXPECT_FALSE(l->setTileCollisionPolyPrimitive(0, 0, 0));
   EXPECT_TRUE(out.saw("k2dTileLayer::setTileCollisionPolyPrimitive() - Invalid Polygon Edge Count '0' (>1)."));
   EXPECT_FALSE(l->setTileCollisionPolyPrimitive(0, 0, 65));
   EXPECT_TRUE(out.saw(
      "k2dTileLayer::setTileCollisionPolyPrimitive() - Cannot generate a 65 edged collision polygon.  Maximum is 64!"));
   const k2dVector wide[3] = {k2dVector(1.5f, 0), k2dVector(0, 1), k2dVector(-1, 0)};
   EXPECT_FALSE(l->setTileCollisionPolyCustom(0, 0, 3, wide));
   EXPECT_TRUE(out.saw("k2dTileLayer::setTileCollisionPolyCustom() - Invalid Polygon Coordinate range; Must be -1 to +1! "
                       "'(1.500000,0.000000)'"));
   // A concave list is accepted and becomes the quad.
   const k2dVector concave[4] = {k2dVector(-1, -1), k2dVector(0, 0), k2dVector(1, -1), k2dVector(0, 1)};
   EXPECT_TRUE(l->setTileCollisionPolyCustom(0, 0, 4, concave));
   k2dTileLayer::k2dTileCell* cell = nullptr;
   ASSERT_TRUE(l->getTileCell(0, 0, cell));
   EXPECT_EQ(cell->collision->getPolygonDefinition().size(), 4u);
   EXPECT_FALSE(l->setTileCollisionScale(0, 0, Point2F(0, 1)));
   EXPECT_TRUE(out.saw("k2dTileLayer::setTileCollisionScale() - Collision Scales must be greater than zero! "
                       "'0.000000,1.000000'."));
   EXPECT_FALSE(l->setTileCollisionScale(0, 0, Point2F(1, 1.5f)));
   EXPECT_TRUE(out.saw("k2dTileLayer::setTileCollisionScale() - Collision Scales cannot be greater than one! "
                       "'1.000000,1.500000'."));

   // Tile size reaches every collision record.
   l->setTileSize(8, 4);
   EXPECT_EQ(cell->collision->getSize(), Point2F(8, 4));
   // The tile icons need two frames at least.
   ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "TlOneFrame",
                                             "imageName = \"game/tlsheet\"; imageMode = FULL; filterMode = NONE;"));
   EXPECT_FALSE(l->setTileIcons("TlOneFrame"));
   EXPECT_TRUE(out.saw("k2dTileLayer::setTileIcons() - Invalid Number of Frames available 1; require at least 2! "
                       "(TlOneFrame)"));
   EXPECT_TRUE(l->setTileIcons("TlSheet"));
}

TEST_F(TileTest, K2DResizeKeepsTheOverlapAndClearsTheRest)
{
   k2dTileLayer* l = layer(4, 3);
   for (U32 y = 0; y < 3; y++)
      for (U32 x = 0; x < 4; x++)
         ASSERT_TRUE(l->setStaticTile(x, y, "TlSheet", x));
   ASSERT_TRUE(l->setTileCustomData(1, 2, "kept"));
   l->resizeLayer(2, 5);
   EXPECT_EQ(l->getTileCountX(), 2u);
   EXPECT_EQ(l->getTileCountY(), 5u);
   for (U32 y = 0; y < 5; y++)
      for (U32 x = 0; x < 2; x++)
      {
         k2dTileLayer::k2dTileCell* cell = nullptr;
         ASSERT_TRUE(l->getTileCell(x, y, cell));
         EXPECT_EQ(cell != nullptr, y < 3) << x << " " << y;
      }
   EXPECT_STREQ(l->getTileCustomData(1, 2), "kept");
   EXPECT_STREQ(l->getTileTypeText(1, 0), "static TlSheet 1");
   // Frames 2 and 3 were only in the cut columns.
   EXPECT_EQ(map->getNodeCount(), 2u);

   contest::CapturedOutput out;
   l->resizeLayer(0, 3);
   EXPECT_TRUE(out.saw("k2dTileLayer::resizeLayer() - There must be at least a single tile in each axis!"));
   EXPECT_EQ(l->getTileCountX(), 2u);
}

TEST_F(TileTest, K2DPickingPanningWrappingAndTheCursor)
{
   // A 10 x 10 layer of 16-unit tiles over the area 0..160.
   k2dTileLayer* l = layer(10, 10);
   l->setSize(Point2F(160, 160));
   l->setPosition(Point2F(80, 80));
   l->updateSpatialConfig(true);
   struct Pick
   {
      F32 panX, panY;
      bool wrapX;
      F32 rotation;
      Point2F point;
      bool found;
      U32 x, y;
   };
   const Pick picks[] = {
      {0, 0, false, 0, {1, 1}, true, 0, 0},
      {0, 0, false, 0, {159, 20}, true, 9, 1},
      {8, 0, false, 0, {1, 1}, true, 0, 0},     // half of column 0 shows at the left
      {8, 0, false, 0, {9, 1}, true, 1, 0},
      {8, 0, false, 0, {150, 1}, true, 9, 0},
      {8, 0, true, 0, {159, 1}, false, 0, 0},   // beyond the layer's width once the pan is added
      {-16, 0, true, 0, {1, 1}, true, 9, 0},    // column 9 at the left
      {-16, 0, false, 0, {1, 1}, false, 0, 0},
      {-32, 0, true, 0, {17, 1}, true, 9, 0},   // whole negative pans start a tile further
      {0, 0, true, 0, {-1, 1}, false, 0, 0},    // left of the area: never a tile
      {0, 0, true, 0, {161, 1}, false, 0, 0},
      {0, 0, false, 90, {159, 1}, true, 0, 0},  // turned a quarter clockwise about the centre
      {0, 0, false, 90, {159, 17}, true, 1, 0},
      {0, 0, false, 90, {143, 1}, true, 0, 1},
   };
   for (const Pick& p : picks)
   {
      l->setPanPosition(p.panX, p.panY);
      l->setWrap(p.wrapX, false);
      l->setRotation(p.rotation);
      l->updateSpatialConfig(true);
      U32 x = 99, y = 99;
      const bool found = l->worldToTile(p.point, x, y);
      EXPECT_EQ(found, p.found) << p.panX << " " << p.rotation << " (" << p.point.x << ", " << p.point.y << ")";
      if (found && p.found)
      {
         EXPECT_EQ(x, p.x) << p.panX << " (" << p.point.x << ", " << p.point.y << ")";
         EXPECT_EQ(y, p.y) << p.panX << " (" << p.point.x << ", " << p.point.y << ")";
      }
   }
   l->setRotation(0);
   l->setPanPosition(0, 0);

   // Auto-pan grows the pan without limit; a tiny speed does nothing.
   l->setAutoPan(3, 0.00001f);
   for (int i = 0; i < 100; i++)
      graph->integrateStep(0.1f, nullptr);
   EXPECT_NEAR(l->getPanX(), 30.0f, 1e-3f);
   EXPECT_EQ(l->getPanY(), 0.0f);
   l->setAutoPanPolar(450, 10);
   EXPECT_NEAR(l->getAutoPanX(), 10.0f, 1e-4f);
   EXPECT_NEAR(l->getAutoPanY(), 0.0f, 1e-4f);
   l->setAutoPanPolar(0, 10);
   EXPECT_NEAR(l->getAutoPanY(), -10.0f, 1e-4f);

   // The cursor blinks every 0.25 seconds while on.
   l->setAutoPan(0, 0);
   Con::evalString((std::string(l->getIdString()) + ".setCursorIconActive(true);").c_str());
   EXPECT_TRUE(l->getCursorShown());
   graph->integrateStep(0.2f, nullptr);
   EXPECT_TRUE(l->getCursorShown());
   graph->integrateStep(0.1f, nullptr);
   EXPECT_FALSE(l->getCursorShown());
   graph->integrateStep(0.25f, nullptr);
   EXPECT_TRUE(l->getCursorShown());
}

TEST_F(TileTest, K2DLayerPolygonIsCutIntoTheTiles)
{
   // A 2 x 1 layer; the layer polygon covers its left half and a bit.
   k2dTileLayer* l = layer(2, 1);
   ASSERT_TRUE(l->setStaticTile(0, 0, "TlSheet", 0));
   ASSERT_TRUE(l->setStaticTile(1, 0, "TlSheet", 0));
   const k2dVector box[4] = {k2dVector(-1, -1), k2dVector(-0.5f, -1), k2dVector(-0.5f, 1), k2dVector(-1, 1)};
   l->setCollisionPolyCustom(4, box);
   k2dTileLayer::k2dTileCell* left = nullptr;
   k2dTileLayer::k2dTileCell* right = nullptr;
   ASSERT_TRUE(l->getTileCell(0, 0, left) && l->getTileCell(1, 0, right));
   EXPECT_TRUE(left->collisionActive);
   EXPECT_FALSE(right->collisionActive);
   // In the left tile's space the polygon spans x -1..0.
   // (Crossings at the polygon's corners are listed once per edge met.)
   const Vector<k2dVector>& points = left->collision->getPolygonDefinition();
   ASSERT_GE(points.size(), 4u);
   F32 minX = 9, maxX = -9;
   for (const k2dVector& p : points)
   {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
   }
   EXPECT_NEAR(minX, -1.0f, 1e-4f);
   EXPECT_NEAR(maxX, 0.0f, 1e-4f);
}

//-----------------------------------------------------------------------------
// The map's layers.

TEST_F(TileTest, K2DMapLayersAreCreatedMovedAndDeleted)
{
   contest::CapturedOutput out;
   EXPECT_EQ(map->createTileLayer(0, 3, 16, 16), 0);
   EXPECT_TRUE(out.saw("k2dTileMap::createTileLayer() - Invalid Tile Count [0/3]"));
   EXPECT_EQ(map->createTileLayer(3, 3, 0, 16), 0);
   EXPECT_TRUE(out.saw("k2dTileMap::createTileLayer() - Invalid Tile Size [0.000000/16.000000]"));
   k2dTileMap* loose = new k2dTileMap;
   EXPECT_EQ(loose->createTileLayer(3, 3, 16, 16), 0);
   EXPECT_TRUE(out.saw("k2dTileMap::createTileLayer() - Cannot process without SceneGraph!"));
   delete loose;

   map->setLayer(7);
   k2dTileLayer* a = layer(2, 2);
   k2dTileLayer* b = layer(2, 2);
   k2dTileLayer* c = layer(2, 2);
   EXPECT_EQ(a->getLayer(), 7);
   EXPECT_TRUE(a->mIsChild);
   EXPECT_EQ(a->getSceneGraph(), graph);
   EXPECT_EQ(map->getTileLayerCount(), 3u);
   EXPECT_EQ(map->getTileLayer(3), -1);
   EXPECT_TRUE(out.saw("k2dTileMap::getTileLayer() - Invalid Tile Layer '3'!  Currently '3' Layers available."));
   map->deleteTileLayer(0);
   ASSERT_EQ(map->getTileLayerCount(), 2u);
   EXPECT_EQ(map->getTileLayerObject(0), b);
   EXPECT_EQ(map->getTileLayerObject(1), c);
   map->deleteTileLayerId(99999);
   EXPECT_TRUE(out.saw("k2dTileMap::deleteTileLayer() - Invalid TileLayer ID! (99999)"));

   // Moving a layer to another map clears its tiles; adding twice changes
   // nothing; removing from a map that does not own it returns 0.
   ASSERT_TRUE(b->setStaticTile(0, 0, "TlSheet", 0));
   k2dTileMap* other = simtest::make<k2dTileMap>();
   graph->addToScene(other);
   other->addTileLayer(b);
   other->addTileLayer(b);
   EXPECT_EQ(other->getTileLayerCount(), 1u);
   EXPECT_EQ(map->getTileLayerCount(), 1u);
   EXPECT_STREQ(b->getTileTypeText(0, 0), "");
   EXPECT_EQ(map->removeTileLayer(b), 0);
   EXPECT_EQ(other->removeTileLayer(b), 0);
   EXPECT_FALSE(b->mIsChild);

   // Layers follow the map on request; the map hides itself every step.
   map->setPosition(Point2F(5, 6));
   map->setSize(Point2F(40, 30));
   map->setAllLayersToParent();
   EXPECT_EQ(c->getPosition(), Point2F(5, 6));
   EXPECT_EQ(c->getSize(), Point2F(40, 30));
   map->setVisible(true);
   graph->integrateStep(0.01f, nullptr);
   EXPECT_FALSE(map->getVisible());

   // A layer deleted by a script leaves the list.
   Con::evalString((std::string(c->getIdString()) + ".delete();").c_str());
   EXPECT_EQ(map->getTileLayerCount(), 0u);
}

//-----------------------------------------------------------------------------
// Script methods.

TEST_F(TileTest, K2DScriptMethodsTakeBothTileForms)
{
   EXPECT_NE(call("return TlMap.createTileLayer(\"4 4 16 16\");"), "0");
   EXPECT_NE(call("return TlMap.createTileLayer(\"4 4\", \"16 16\");"), "0");
   const std::string id = call("return TlMap.createTileLayer(4, 4, 16, 16);");
   ASSERT_NE(id, "0");
   contest::CapturedOutput out;
   EXPECT_EQ(call("return TlMap.createTileLayer(4, 4, 16);"), "0");
   EXPECT_TRUE(out.saw("k2dTileMap::createTileLayer() - Invalid number of parameters!"));
   EXPECT_EQ(call("return TlMap.getTileLayerCount();"), "3");

   auto on = [&](const std::string& method) { return call(("return " + id + "." + method + ";").c_str()); };
   EXPECT_EQ(on("setStaticTile(\"1 2\", TlSheet)"), "1");
   EXPECT_EQ(on("getTileType(1, 2)"), "static TlSheet 0");
   EXPECT_EQ(on("setStaticTile(1, 2, TlSheet, 2)"), "1");
   EXPECT_EQ(on("getTileType(\"1 2\")"), "static TlSheet 2");
   EXPECT_EQ(on("setStaticTile(1, TlSheet)"), "0");
   EXPECT_TRUE(out.saw("k2dTileLayer::setStaticTile() - Invalid number of parameters!"));
   EXPECT_EQ(on("setTileCollisionActive(1, 2)"), "0");
   EXPECT_TRUE(out.saw("k2dTileLayer::setTileCollisionActive() - Invalid number of parameters!"));
   EXPECT_EQ(on("setTileCollisionActive(\"1 2\", true)"), "1");
   EXPECT_EQ(on("getTileFlip(0, 0)"), "");
   EXPECT_EQ(on("setTileFlip(1, 2, true, false)"), "1");
   EXPECT_EQ(on("getTileFlip(1, 2)"), "1 0");
   EXPECT_EQ(on("pickTile(-50, -50)"), "");
   EXPECT_EQ(on("pickTile(\"-4 -4\")"), "0 0");
   EXPECT_EQ(on("getTileCount()"), "4 4");
   on("setTileSize(8)");
   EXPECT_EQ(on("getTileSize()"), "8.000000 8.000000");
   on("setPanPosition(\"3 4\")");
   EXPECT_EQ(on("getPanPositionY()"), "4");
   on("setWrapY(true)");
   EXPECT_EQ(on("getWrapY()"), "1");
   EXPECT_EQ(on("getWrapX()"), "0");
   EXPECT_EQ(on("setTileScript(1, 2, \"boom\")"), "1");
   EXPECT_EQ(on("getTileScript(1, 2)"), "boom");
   EXPECT_EQ(on("setTileCollisionScale(\"1 2 0.5\")"), "1");
   EXPECT_EQ(on("getTileCollision(1, 2)").substr(0, 20), "1 0.500000 0.500000 ");
   EXPECT_EQ(on("setTileCollisionScale(\"1 2\", \"0.5 0.25\")"), "1");
   EXPECT_EQ(on("setTileCollisionScale(1, 2, 0.25)"), "1");

   // The three point forms of a custom polygon, and their refusals.
   EXPECT_EQ(on("setTileCollisionPolyCustom(1, 2, 3, -1, 1, 0, -1, 1, 1)"), "1");
   EXPECT_EQ(on("setTileCollisionPolyCustom(\"1 2\", 3, \"-1 1\", \"0 -1\", \"1 1\")"), "1");
   EXPECT_EQ(on("setTileCollisionPolyCustom(1, 2, 3, \"-1 1 0 -1 1 1\")"), "1");
   EXPECT_EQ(on("getTileCollision(1, 2)").substr(0, 22), "1 0.250000 0.250000 3 ");
   EXPECT_EQ(on("setTileCollisionPolyCustom(1, 2, 3, -1, 1, 0)"), "0");
   EXPECT_EQ(on("setTileCollisionPolyCustom(1, 2, 0, -1, 1)"), "0");
   EXPECT_EQ(on("setTileCollisionPolyCustom(1, 2, 65, -1, 1)"), "0");
   EXPECT_EQ(on("setTileCollisionPolyCustom(1, 2, 2, \"-1 1\", \"0\")"), "0");

   out.clear();
   call("TlMap.removeTileLayer(TlNoLayer);");
   EXPECT_TRUE(out.saw("Unable to find layer TlNoLayer for k2dTileMap::removeTileLayer"));
   call(("TlMap.removeTileLayer(" + id + ");").c_str());
   EXPECT_EQ(call("return TlMap.getTileLayerCount();"), "2");
   EXPECT_EQ(on("getTileType(1, 2)"), "");
   call("TlMap.deleteAllLayers();");
   EXPECT_EQ(call("return TlMap.getTileLayerCount();"), "0");
}

//-----------------------------------------------------------------------------
// Collision gathering.

TEST_F(TileTest, K2DCollisionRecordsArePlacedOncePerStep)
{
   // Two tiles over 0..32 wrapping in x: an area three tiles wide meets
   // tile 0 twice.
   k2dTileLayer* l = layer(2, 1);
   l->setSize(Point2F(32, 16));
   l->setPosition(Point2F(16, 8));
   l->setWrap(true, false);
   l->setPanPosition(-8, 0);
   l->updateSpatialConfig(true);
   ASSERT_TRUE(l->setStaticTile(0, 0, "TlSheet", 0));
   ASSERT_TRUE(l->setStaticTile(1, 0, "TlSheet", 1));
   // Only tiles taking part in collisions are listed.
   EXPECT_EQ(l->getCollisionPhysicsList(RectF(0, 0, 32, 16)).size(), 0u);
   ASSERT_TRUE(l->setTileCollisionActive(0, 0, true));
   ASSERT_TRUE(l->setTileCollisionActive(1, 0, true));
   graph->integrateStep(0.01f, nullptr);

   // Pan -8: tile 1 at -8..8, tile 0 at 8..24, tile 1 again at 24..40. Each
   // record is listed once, at the first place its tile is met (listed
   // twice it would be met as two identical contacts).
   Vector<k2dPhysics*> list = l->getCollisionPhysicsList(RectF(0, 0, 32, 16));
   ASSERT_EQ(list.size(), 2u);
   EXPECT_EQ(list[0]->getPosition(), k2dVector(0, 8));
   EXPECT_EQ(list[1]->getPosition(), k2dVector(16, 8));
   // Met again in the same step elsewhere: listed, not moved.
   l->setPanPosition(0, 0);
   list = l->getCollisionPhysicsList(RectF(16, 0, 16, 16));
   ASSERT_EQ(list.size(), 1u);
   EXPECT_EQ(list[0]->getPosition(), k2dVector(0, 8));
   // The next step places it anew; outside the layer nothing is listed.
   graph->integrateStep(0.01f, nullptr);
   list = l->getCollisionPhysicsList(RectF(16, 0, 16, 16));
   ASSERT_EQ(list.size(), 1u);
   EXPECT_EQ(list[0]->getPosition(), k2dVector(24, 8));
   EXPECT_EQ(l->getCollisionPhysicsList(RectF(100, 0, 16, 16)).size(), 0u);
   // A layer never sends.
   k2dCollisionStatus status;
   status.collided = true;
   EXPECT_FALSE(l->checkCollisionSend(0.01f, status, nullptr));
   EXPECT_FALSE(status.collided);
}

TEST_F(TileTest, K2DTilesPlacedAgainEveryUpdateFreeTheirOldRecords)
{
   // A layer whose 64 tiles a game places again in every update, while the
   // layer is disabled or its scene paused (so the layer itself is never
   // updated): the records of the cleared tiles do not pile up.
   struct RetiredRecordCase
   {
      const char* what;
      bool layerEnabled;
      bool scenePaused;
   };
   const RetiredRecordCase cases[] = {
      {"a disabled layer", false, false},
      {"a layer in a paused scene", true, true},
      {"an enabled layer in a running scene", true, false},
   };
   for (const RetiredRecordCase& c : cases)
   {
      SCOPED_TRACE(c.what);
      k2dTileLayer* l = layer(8, 8);
      l->setSize(Point2F(128, 128));
      l->updateSpatialConfig(true);
      l->setEnabled(c.layerEnabled);
      graph->setScenePause(c.scenePaused);
      for (U32 update = 0; update < 1000; update++)
      {
         for (U32 i = 0; i < 64; i++)
            ASSERT_TRUE(l->setStaticTile(i % 8, i / 8, "TlSheet", update % 4));
         graph->processFrame(1.0f / 60.0f);
      }
      EXPECT_LE(l->getRetiredCollisionCount(), 64u);
      graph->setScenePause(false);
      map->deleteTileLayerId(l->getId());
   }
}

TEST_F(TileTest, K2DCollisionQueriesVisitABoundedNumberOfTiles)
{
   // One collision tile of the smallest size, wrapping both ways over a
   // 100 x 75 layer: a 6 x 6 area shows it 3.6e9 times.
   k2dTileLayer* l = layer(1, 1);
   l->setTileSize(k2dTileLayer::MinTileSize, k2dTileLayer::MinTileSize);
   l->setSize(Point2F(100, 75));
   l->setPosition(Point2F(0, 0));
   l->setWrap(true, true);
   l->updateSpatialConfig(true);
   ASSERT_TRUE(l->setStaticTile(0, 0, "TlSheet", 0));
   ASSERT_TRUE(l->setTileCollisionActive(0, 0, true));
   graph->integrateStep(0.01f, nullptr);
   contest::CapturedOutput out;
   Vector<k2dPhysics*> list = l->getCollisionPhysicsList(RectF(-3, -3, 6, 6));
   ASSERT_EQ(list.size(), 1u);
   EXPECT_NEAR(list[0]->getPosition().x, -3.0f, 0.001f);
   EXPECT_TRUE(out.messages().empty());

   // Turned, the layer is walked over the rows and columns the area reaches
   // only, no more of them than the visit limit allows (around the middle of
   // the area, with one warning).
   l->setRotation(30.0f);
   l->updateSpatialConfig(true);
   for (int query = 0; query < 3; query++)
   {
      list = l->getCollisionPhysicsList(RectF(-3, -3, 6, 6));
      EXPECT_EQ(list.size(), 1u) << query;
   }
   EXPECT_EQ(out.texts(), (std::vector<std::string>{
                             "k2dTileLayer::getCollisionPhysicsList() - More than 65536 tiles under one object (tile "
                             "size 0.000100 x 0.000100)! Only the first 65536 are tested."}));

   // A large grid under a larger area: only the rows around the middle are
   // visited.
   k2dTileLayer* big = layer(300, 300, 0.01f);
   big->setSize(Point2F(3, 3));
   big->setPosition(Point2F(50, 50));
   big->updateSpatialConfig(true);
   for (U32 at : {0u, 150u})
   {
      ASSERT_TRUE(big->setStaticTile(at, at, "TlSheet", 0));
      ASSERT_TRUE(big->setTileCollisionActive(at, at, true));
   }
   list = big->getCollisionPhysicsList(RectF(45, 45, 10, 10));
   ASSERT_EQ(list.size(), 1u);
   EXPECT_NEAR(list[0]->getPosition().x, 50.005f, 0.001f);
   EXPECT_NEAR(list[0]->getPosition().y, 50.005f, 0.001f);

   // A ball falling through the first layer for a thousand steps.
   l->setRotation(0.0f);
   l->setCollisionActiveReceive(true);
   l->getPhysics().setImmovable(true);
   l->updateSpatialConfig(true);
   k2dSceneObject* ball = simtest::make<k2dSceneObject>();
   graph->addToScene(ball);
   ball->setPosition(Point2F(3, -20));
   ball->setSize(Point2F(6, 6));
   ball->getPhysics().setCollisionDetection(k2dPhysics::DetectCircle);
   ball->setCollisionActive(true, true);
   ball->getPhysics().setLinearVelocity(k2dVector(0, 10));
   ball->updateSpatialConfig(true);
   for (int step = 0; step < 1000; step++)
      graph->integrateStep(1.0f / 60.0f, nullptr);
   EXPECT_TRUE(std::isfinite(ball->getPosition().y));
}

TEST_F(TileTest, K2DDegenerateTileSizesAreRefused)
{
   k2dTileLayer* l = layer(2, 2, 8.0f);
   ASSERT_TRUE(l->setStaticTile(1, 1, "TlSheet", 0));
   k2dTileLayer::k2dTileCell* cell = nullptr;
   ASSERT_TRUE(l->getTileCell(1, 1, cell) && cell);
   const F32 inf = std::numeric_limits<F32>::infinity();
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   struct Case
   {
      F32 x, y;
      const char* message;
   } cases[] = {
      {0.0f, 4.0f, "k2dTileLayer::setTileSize() - Invalid Tile Size [0.000000/4.000000]!"},
      {-2.0f, 4.0f, "k2dTileLayer::setTileSize() - Invalid Tile Size [-2.000000/4.000000]!"},
      {0.00001f, 0.00001f, "k2dTileLayer::setTileSize() - Invalid Tile Size [0.000010/0.000010]!"},
      {4.0f, inf, "k2dTileLayer::setTileSize() - Invalid Tile Size [4.000000/inf]!"},
      {nan, 4.0f, "k2dTileLayer::setTileSize() - Invalid Tile Size [nan/4.000000]!"},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      l->setTileSize(c.x, c.y);
      EXPECT_EQ(out.texts(), std::vector<std::string>{c.message});
      EXPECT_EQ(l->getTileSizeX(), 8.0f) << c.message;
      EXPECT_EQ(cell->collision->getSize(), Point2F(8, 8)) << c.message;
   }
   // The smallest size is taken; scripts meet the same check.
   l->setTileSize(k2dTileLayer::MinTileSize, 0.5f);
   EXPECT_EQ(l->getTileSizeX(), k2dTileLayer::MinTileSize);
   contest::CapturedOutput out;
   call(("$TlSize = " + std::to_string(l->getId()) + "; $TlSize.setTileSize(\"0.00001 2\");").c_str());
   EXPECT_TRUE(out.saw("k2dTileLayer::setTileSize() - Invalid Tile Size [0.000010/2.000000]!"));
   EXPECT_EQ(call("return $TlSize.getTileSize();"), "0.000100 0.500000");
   EXPECT_EQ(map->createTileLayer(1, 1, 0.00005f, 1.0f), 0);
   EXPECT_TRUE(out.saw("k2dTileMap::createTileLayer() - Invalid Tile Size [0.000050/1.000000]"));
}
