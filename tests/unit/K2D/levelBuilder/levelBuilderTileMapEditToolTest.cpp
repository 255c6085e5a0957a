// The tile-map edit tool and its undo step in a level-builder window on an
// offscreen canvas, driven by real mouse and key input: strokes, flood
// fills (also of regions larger than any call bound), double-click and
// rectangle selection, Delete, apply-to-selection, the eye dropper, the
// paint settings' apply flags, each change as one step whose undo gives the
// saved layer file back byte for byte, the editing look and the dimmed
// layers, the overlay read back, and scripts deleting the layer or the
// tool from their callbacks.
#include "levelBuilderFixture.h"
#include "testUtil.h"

#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dPhysics.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "K2D/levelBuilder/levelBuilderTileMapEditTool.h"
#include "K2D/levelBuilder/undoTileEditAction.h"
#include "qgl/gBitmap.h"

#include <iterator>
#include <sstream>

using namespace lbtest;

namespace
{
   // The icon bitmap: the custom-data icon magenta, the script icon cyan.
   ColorI iconColour(U32 x, U32)
   {
      return x < 32 ? ColorI(255, 0, 255, 255) : ColorI(0, 255, 255, 255);
   }

   class TileMapEditToolTest : public LevelBuilderTest
   {
   protected:
      void SetUp() override
      {
         LevelBuilderTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         renderingAllowed = true;
         GBitmap::registerResourceTypes();
         eval("$pref::K2D::imageMapFixedMaxTextureSize = 0;");
         offscreen::writePng("game/tmsheet.png", 64, 16, offscreen::fourFrameColour);
         offscreen::writePng("game/tmicons.png", 64, 32, iconColour);
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         eval("datablock k2dImageMapDatablock(TmSheet) { imageName = \"game/tmsheet\"; cellWidth = 16; "
              "cellHeight = 16; filterMode = NONE; };"
              "datablock k2dAnimationDatablock(TmAnim) { imageMap = TmSheet; animationFrames = \"0 1\"; "
              "animationTime = 1; };"
              "new k2dTileMap(TmMap) { scenegraph = LbScene; };");
         map = dynamic_cast<k2dTileMap*>(Sim::findObject("TmMap"));
         ASSERT_TRUE(map && Sim::findObject("TmSheet") && Sim::findObject("TmAnim"));
         // Every change of a layer and every pick is logged.
         classCallbacks("TmEditCallbacks", "function k2dTileLayer::onChanged(%this) { $tmChanged = $tmChanged @ %this.getId() @ \" \"; }"
                        "function LevelBuilderTileMapEditTool::onTilePicked(%this, %layer, %cell)"
                        "{ $tmPicked = $tmPicked @ %layer @ \"|\" @ %cell @ \";\"; }");
         eval("$tmChanged = \"\"; $tmPicked = \"\";"
              "new LevelBuilderTileMapEditTool(TmTool);"
              "LbEdit.addTool(TmTool, true); LbEdit.setActiveTool(TmTool);");
         tmTool = dynamic_cast<LevelBuilderTileMapEditTool*>(Sim::findObject("TmTool"));
         ASSERT_TRUE(tmTool);
         ASSERT_EQ(edit->getActiveTool(), tmTool);
         history = edit->getUndoManager();
      }

      // A layer of count x by count y tiles of the size from world (0, 0);
      // the window shows two pixels per world unit.
      k2dTileLayer* layer(U32 countX, U32 countY, F32 size = 2.0f)
      {
         k2dTileLayer* l = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(countX, countY, size, size))));
         EXPECT_TRUE(l);
         if (!l)
            return nullptr;
         l->setSize(Point2F(F32(countX) * size, F32(countY) * size));
         l->setPosition(Point2F(F32(countX) * size * 0.5f, F32(countY) * size * 0.5f));
         l->updateSpatialConfig(true);
         return l;
      }
      void editLayer(k2dTileLayer* l)
      {
         eval(std::string("TmTool.editObject(") + l->getIdString() + ");");
         ASSERT_EQ(tmTool->getEditLayer(), l);
      }

      // The canvas point in the middle of cell (i, j) of a layer of 2-unit
      // tiles.
      static Point2I cell(S32 i, S32 j) { return at(F32(2 * i + 1), F32(2 * j + 1)); }
      // A press and release at a cell; the press counts as the second of a
      // double click when double is set.
      void click(S32 i, S32 j, U8 modifiers = 0, bool doubleClick = false)
      {
         moveTo(cell(i, j));
         if (!doubleClick)
            Platform::advanceFrameClock(1000);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = KEY_BUTTON0;
         e.modifiers = modifiers;
         e.action = SI_MAKE;
         canvas->dispatchInputEvent(&e);
         e.action = SI_BREAK;
         canvas->dispatchInputEvent(&e);
      }
      // A press at one cell, moves through the cells on the straight line to
      // the other, and the release there.
      void stroke(S32 i0, S32 j0, S32 i1, S32 j1, U8 modifiers = 0)
      {
         const S32 steps = std::max(std::abs(i1 - i0), std::abs(j1 - j0));
         moveTo(cell(i0, j0));
         Platform::advanceFrameClock(1000);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = KEY_BUTTON0;
         e.modifiers = modifiers;
         e.action = SI_MAKE;
         canvas->dispatchInputEvent(&e);
         for (S32 s = 1; s <= steps; s++)
            moveTo(cell(i0 + (i1 - i0) * s / steps, j0 + (j1 - j0) * s / steps));
         e.action = SI_BREAK;
         canvas->dispatchInputEvent(&e);
      }
      void key(U16 code)
      {
         InputEventData e;
         e.deviceKind = KeyboardDeviceKind;
         e.controlKind = SI_KEY;
         e.controlCode = code;
         e.action = SI_MAKE;
         canvas->dispatchInputEvent(&e);
         e.action = SI_BREAK;
         canvas->dispatchInputEvent(&e);
      }

      // A cell as text: image/frame, flips, collision, polygon size, script,
      // custom data ("-" for an empty cell).
      static std::string state(k2dTileLayer* l, S32 x, S32 y)
      {
         const TileState s = TileState::read(l, x, y);
         if (!*s.image)
            return "-";
         std::ostringstream out;
         out << s.image << "/" << s.frame << (s.flipX ? " fx" : "") << (s.flipY ? " fy" : "")
             << (s.collisionActive ? " col" : "") << " p" << s.collisionPoly.size();
         if (*s.script)
            out << " s=" << s.script;
         if (*s.customData)
            out << " d=" << s.customData;
         return out.str();
      }
      std::string selection() const
      {
         std::string text;
         for (const Point2I& p : tmTool->getSelectedTiles())
            text += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
         return text;
      }
      std::string changed()
      {
         std::string text = Con::readVariable("$tmChanged");
         eval("$tmChanged = \"\";");
         return text;
      }
      U32 countPainted(k2dTileLayer* l, const std::string& what)
      {
         U32 n = 0;
         for (U32 y = 0; y < l->getTileCountY(); y++)
            for (U32 x = 0; x < l->getTileCountX(); x++)
               n += state(l, S32(x), S32(y)) == what;
         return n;
      }

      k2dTileMap* map = nullptr;
      LevelBuilderTileMapEditTool* tmTool = nullptr;
      UndoManager* history = nullptr;
   };
}

//-----------------------------------------------------------------------------
// Strokes and their undo.

TEST_F(TileMapEditToolTest, AStrokeIsOneStepAndItsUndoGivesTheSavedLayerBack)
{
   k2dTileLayer* l = layer(12, 6);
   ASSERT_TRUE(l);
   // Cells with every field set, in the row a stroke crosses.
   ASSERT_TRUE(l->setStaticTile(1, 2, "TmSheet", 3));
   ASSERT_TRUE(l->setTileFlip(1, 2, true, false));
   ASSERT_TRUE(l->setTileScript(1, 2, "Open Door"));
   ASSERT_TRUE(l->setTileCustomData(1, 2, "Key"));
   ASSERT_TRUE(l->setTileCollisionActive(1, 2, true));
   const k2dVector tri[3] = {k2dVector(-1, 1), k2dVector(0, -1), k2dVector(1, 1)};
   ASSERT_TRUE(l->setTileCollisionPolyCustom(1, 2, 3, tri));
   ASSERT_TRUE(l->setAnimatedTile(2, 2, "TmAnim", false));
   ASSERT_TRUE(l->setTileFlip(2, 2, false, true));
   // Collision off, but a polygon of its own: it is saved, so it is kept.
   ASSERT_TRUE(l->setStaticTile(3, 2, "TmSheet", 1));
   ASSERT_TRUE(l->setTileCollisionPolyCustom(3, 2, 3, tri));
   ASSERT_TRUE(l->saveTileLayer("tmbefore.lyr"));
   const std::string before = testutil::readFile("tmbefore.lyr");
   ASSERT_FALSE(before.empty());

   editLayer(l);
   eval("TmTool.setPaintTool(); TmTool.setImage(TmSheet); TmTool.setFrame(2); TmTool.setTileScript(\"Fall\");"
        "TmTool.setCustomData(\"Lava\"); TmTool.setFlipX(1); TmTool.setCollision(1);"
        "TmTool.setCollisionPoly(4, \"-1 -1 1 -1 1 1 -1 1\");");
   // Five cells, (0, 2) to (4, 2), one stroke.
   stroke(0, 2, 4, 2);
   // The vertical flip is not applied: each cell keeps its own.
   for (S32 x = 0; x < 5; x++)
      EXPECT_EQ(state(l, x, 2), x == 2 ? "TmSheet/2 fx fy col p4 s=Fall d=Lava" : "TmSheet/2 fx col p4 s=Fall d=Lava")
         << x;
   EXPECT_EQ(state(l, 5, 2), "-");
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_STREQ(history->getNextUndoName(), "Tile Edit");
   auto* step = dynamic_cast<UndoTileEditAction*>(history->getUndoAction(0));
   ASSERT_TRUE(step);
   EXPECT_EQ(step->getRecordCount(), 5u);
   EXPECT_EQ(changed(), std::string(l->getIdString()) + " ");

   // The edit ends first, so the file holds the layer's own look.
   eval("TmTool.finishEdit();");
   ASSERT_TRUE(l->saveTileLayer("tmafter.lyr"));
   const std::string after = testutil::readFile("tmafter.lyr");
   eval("LbEdit.undo();");
   EXPECT_EQ(changed(), std::string(l->getIdString()) + " ");
   EXPECT_EQ(state(l, 1, 2), "TmSheet/3 fx col p3 s=Open Door d=Key");
   EXPECT_EQ(state(l, 2, 2), "TmAnim/0 fy p4");
   EXPECT_EQ(state(l, 3, 2), "TmSheet/1 p3");
   EXPECT_EQ(state(l, 0, 2), "-");
   ASSERT_TRUE(l->saveTileLayer("tmundone.lyr"));
   EXPECT_TRUE(testutil::readFile("tmundone.lyr") == before);
   eval("LbEdit.redo();");
   ASSERT_TRUE(l->saveTileLayer("tmredone.lyr"));
   EXPECT_TRUE(testutil::readFile("tmredone.lyr") == after);

   // The saved layer loads back into a new layer with the same cells.
   k2dTileLayer* copy = layer(12, 6);
   ASSERT_TRUE(copy->loadTileLayer("tmredone.lyr"));
   for (S32 x = 0; x < 6; x++)
      EXPECT_EQ(state(copy, x, 2), state(l, x, 2)) << x;
}

TEST_F(TileMapEditToolTest, UnchangedStrokesAndPressesAddNothing)
{
   k2dTileLayer* l = layer(10, 5);
   ASSERT_TRUE(l->setStaticTile(2, 1, "TmSheet", 1));
   editLayer(l);
   // Painting a cell with the settings it has; erasing empty cells; a press
   // in select mode; a press off the layer.
   eval("TmTool.setPaintTool(); TmTool.setImage(TmSheet); TmTool.setFrame(1);");
   click(2, 1);
   eval("TmTool.setEraserTool();");
   stroke(5, 3, 8, 3);
   eval("TmTool.setSelectTool();");
   click(4, 4);
   moveTo(at(60, 40));
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(history->getUndoCount(), 0u);
   EXPECT_EQ(changed(), "");

   // Painting a cell twice in one stroke: one record, the state before the
   // first paint and after the last.
   eval("TmTool.setPaintTool(); TmTool.setFrame(3);");
   stroke(0, 0, 1, 0);
   stroke(3, 0, 3, 0);
   ASSERT_EQ(history->getUndoCount(), 2u);
   eval("TmTool.setFrame(0);");
   moveTo(cell(0, 0));
   button(KEY_BUTTON0, SI_MAKE);
   moveTo(cell(1, 0));
   moveTo(cell(0, 0));
   button(KEY_BUTTON0, SI_BREAK);
   ASSERT_EQ(history->getUndoCount(), 3u);
   auto* step = dynamic_cast<UndoTileEditAction*>(history->getUndoAction(2));
   ASSERT_TRUE(step);
   ASSERT_EQ(step->getRecordCount(), 2u);
   EXPECT_EQ(*step->getRecord(0).before.image ? step->getRecord(0).before.frame : -1, 3);
   EXPECT_EQ(step->getRecord(0).after.frame, 0);
}

//-----------------------------------------------------------------------------
// Paint settings.

TEST_F(TileMapEditToolTest, PaintSettingsApplyOnlyWhenSet)
{
   k2dTileLayer* l = layer(10, 5);
   ASSERT_TRUE(l->setStaticTile(0, 0, "TmSheet", 0));
   ASSERT_TRUE(l->setTileFlip(0, 0, true, false));
   ASSERT_TRUE(l->setTileScript(0, 0, "Keep"));
   ASSERT_TRUE(l->setStaticTile(1, 0, "TmSheet", 0));
   editLayer(l);

   // A frame past the image map's count places frame 0 and stays 0.
   eval("TmTool.setPaintTool(); TmTool.setImage(TmSheet); TmTool.setFrame(7);");
   click(5, 0);
   EXPECT_EQ(state(l, 5, 0), "TmSheet/0 p4");
   EXPECT_EQ(tmTool->getPaintFrame(), 0);

   // setFlipX "-1" keeps each cell's horizontal flip while setFlipY "1"
   // flips vertically; unapplied script and data stay.
   eval("TmTool.setFrame(2); TmTool.setFlipX(-1); TmTool.setFlipY(1); TmTool.setTileScript(\"-\");");
   click(0, 0);
   click(1, 0);
   EXPECT_EQ(state(l, 0, 0), "TmSheet/2 fx fy p4 s=Keep");
   EXPECT_EQ(state(l, 1, 0), "TmSheet/2 fy p4");

   // "-" keeps the image: only the flag changes the tile.
   eval("TmTool.setImage(\"-\"); TmTool.setFlipY(0); TmTool.setCollision(1);");
   click(0, 0);
   EXPECT_EQ(state(l, 0, 0), "TmSheet/2 fx col p4 s=Keep");
   // A name of no image map or animation clears the cell.
   eval("TmTool.setImage(NoSuchImage);");
   click(0, 0);
   EXPECT_EQ(state(l, 0, 0), "-");
   eval("TmTool.setImage(TmAnim); TmTool.setFlipX(0);");
   click(0, 0);
   EXPECT_EQ(state(l, 0, 0), "TmAnim/0 col p4");

   // Collision polygons: counts must match the coordinates.
   struct Case
   {
      const char* call;
      bool warns;
      bool applies;
      size_t points;
   };
   const Case cases[] = {
      {"TmTool.setCollisionPoly(3, \"-1 1 0 -1 1 1\");", false, true, 3},
      {"TmTool.setCollisionPoly(3, \"-1 1 0 -1\");", true, true, 3},
      {"TmTool.setCollisionPoly(2);", true, true, 3},
      {"TmTool.setCollisionPoly(\"\");", false, false, 3},
      {"TmTool.setCollisionPoly(0, \"\");", false, true, 0},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      eval(c.call);
      EXPECT_EQ(out.saw("Invalid Polygon specified in LevelBuilderTileMapEditTool::setCollisionPoly()."), c.warns)
         << c.call;
      EXPECT_EQ(tmTool->getApplyCollisionPoly(), c.applies) << c.call;
      EXPECT_EQ(tmTool->getPaintCollisionPoly().size(), c.points) << c.call;
   }
   // An empty polygon is never applied.
   click(0, 0);
   EXPECT_EQ(state(l, 0, 0), "TmAnim/0 col p4");

   EXPECT_EQ(eval("return TmTool.getTileSize();"), "2.000000 2.000000");
   eval("TmTool.finishEdit();");
   EXPECT_EQ(eval("return TmTool.getTileSize();"), "0.000000 0.000000");
   EXPECT_EQ(eval("return TmTool.getToolName();"), "Tile Map Tool");
   contest::CapturedOutput out;
   eval("TmTool.editObject(LbScene); TmTool.editObject(NoSuchLayer);");
   EXPECT_EQ(out.texts().size(), 2u);
   EXPECT_TRUE(out.saw("Invalid object passed to LevelBuilderTileMapEditTool::editObject"));
   EXPECT_EQ(tmTool->getEditLayer(), nullptr);
}

//-----------------------------------------------------------------------------
// Flood fill.

TEST_F(TileMapEditToolTest, FloodFillPaintsExactlyTheRegion)
{
   // A 30 x 30 empty region inside a frame of green tiles.
   k2dTileLayer* l = layer(34, 34, 1.0f);
   for (U32 i = 0; i < 34; i++)
      for (U32 j = 0; j < 34; j++)
      {
         if (i < 2 || j < 2 || i >= 32 || j >= 32)
         {
            ASSERT_TRUE(l->setStaticTile(i, j, "TmSheet", 1));
         }
      }
   editLayer(l);
   eval("TmTool.setFloodTool(); TmTool.setImage(TmSheet); TmTool.setFrame(2);");
   moveTo(at(10.5f, 20.5f));
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(countPainted(l, "TmSheet/2 p4"), 900u);
   EXPECT_EQ(countPainted(l, "TmSheet/1 p4"), 34u * 34u - 900u);
   EXPECT_EQ(state(l, 2, 2), "TmSheet/2 p4");
   EXPECT_EQ(state(l, 31, 31), "TmSheet/2 p4");
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_EQ(dynamic_cast<UndoTileEditAction*>(history->getUndoAction(0))->getRecordCount(), 900u);

   // The frame is one region of one tile node: filling it with red leaves
   // the blue inside.
   eval("TmTool.setFrame(0);");
   moveTo(at(0.5f, 0.5f));
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(countPainted(l, "TmSheet/0 p4"), 34u * 34u - 900u);
   EXPECT_EQ(countPainted(l, "TmSheet/2 p4"), 900u);
   // Filling a region with what it holds changes one cell's node: nothing.
   moveTo(at(0.5f, 0.5f));
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(history->getUndoCount(), 2u);

   eval("LbEdit.undo(); LbEdit.undo();");
   EXPECT_EQ(countPainted(l, "TmSheet/1 p4"), 34u * 34u - 900u);
   EXPECT_EQ(countPainted(l, "-"), 900u);
}

TEST_F(TileMapEditToolTest, FloodFillFillsLargeRegionsWhole)
{
   // 120 x 90 empty cells: far more than any call bound, and deeper than a
   // recursion would go.
   k2dTileLayer* l = layer(120, 90, 0.5f);
   editLayer(l);
   eval("TmTool.setFloodTool(); TmTool.setImage(TmAnim);");
   moveTo(at(30, 20));
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(countPainted(l, "TmAnim/0 p4"), 120u * 90u);
   ASSERT_EQ(history->getUndoCount(), 1u);
   // Flooding an empty region with nothing to paint changes nothing.
   eval("LbEdit.undo(); TmTool.setImage(\"\");");
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(countPainted(l, "-"), 120u * 90u);
   EXPECT_EQ(history->getUndoCount(), 0u);
   EXPECT_EQ(history->getRedoCount(), 1u);
}

//-----------------------------------------------------------------------------
// Selection, Delete, apply-to-selection and the eye dropper.

TEST_F(TileMapEditToolTest, SelectingByClickDoubleClickControlAndShiftRectangle)
{
   k2dTileLayer* l = layer(12, 8);
   // Five cells sharing one node, surrounded by cells of another.
   for (U32 i = 2; i <= 8; i++)
      for (U32 j = 2; j <= 6; j++)
         ASSERT_TRUE(l->setStaticTile(i, j, "TmSheet", 1));
   const Point2I five[5] = {Point2I(4, 4), Point2I(5, 4), Point2I(6, 4), Point2I(5, 3), Point2I(5, 5)};
   for (const Point2I& p : five)
      ASSERT_TRUE(l->setStaticTile(U32(p.x), U32(p.y), "TmSheet", 3));
   editLayer(l);
   eval("TmTool.setSelectTool();");

   click(0, 0);
   EXPECT_EQ(selection(), "0,0 ");
   // Control-click adds and removes; the others keep their order.
   click(1, 0, SI_LCTRL);
   click(2, 0, SI_RCTRL);
   click(1, 0, SI_LCTRL);
   EXPECT_EQ(selection(), "0,0 2,0 ");
   // A double click on the region of five adds exactly those five.
   click(5, 4);
   click(5, 4, 0, true);
   EXPECT_EQ(tmTool->getSelectedTiles().size(), 5u);
   for (const Point2I& p : five)
      EXPECT_TRUE(tmTool->isSelected(p.x, p.y)) << p.x << "," << p.y;
   // A double click on the empty region around them selects all of it (its
   // first press selected the one cell).
   click(0, 7);
   click(0, 7, 0, true);
   EXPECT_EQ(tmTool->getSelectedTiles().size(), 12u * 8u - 7u * 5u);
   EXPECT_FALSE(tmTool->isSelected(4, 4));

   // A shift-drag over 3 x 2 cells leaves exactly those six.
   click(9, 7);
   stroke(1, 1, 3, 2, SI_LSHIFT);
   EXPECT_EQ(selection(), "1,1 1,2 2,1 2,2 3,1 3,2 ");
   EXPECT_FALSE(tmTool->isDragSelecting());
   EXPECT_EQ(history->getUndoCount(), 0u);
   EXPECT_EQ(changed(), "");
   // Changing the mode keeps the selection; so does finishing the edit.
   eval("TmTool.setPaintTool(); TmTool.finishEdit();");
   EXPECT_EQ(tmTool->getSelectedTiles().size(), 6u);
}

TEST_F(TileMapEditToolTest, DeleteApplyToSelectionAndTheEyeDropper)
{
   k2dTileLayer* l = layer(10, 6);
   for (U32 i = 0; i < 3; i++)
   {
      ASSERT_TRUE(l->setStaticTile(i, 1, "TmSheet", i));
      ASSERT_TRUE(l->setTileFlip(i, 1, i == 1, i == 2));
      ASSERT_TRUE(l->setTileScript(i, 1, "Spring"));
      ASSERT_TRUE(l->setTileCustomData(i, 1, i == 0 ? "A" : "B"));
      ASSERT_TRUE(l->setTileCollisionActive(i, 1, i != 1));
   }
   const std::string s0 = state(l, 0, 1), s1 = state(l, 1, 1), s2 = state(l, 2, 1);
   editLayer(l);
   const std::string id = l->getIdString();

   // Delete with nothing selected adds nothing.
   eval("TmTool.setSelectTool();");
   tmTool->clearSelection();
   key(KEY_DELETE);
   EXPECT_EQ(history->getUndoCount(), 0u);
   // Three selected cells: one step that puts all three back on undo.
   stroke(0, 1, 2, 1, SI_LSHIFT);
   EXPECT_EQ(selection(), "0,1 1,1 2,1 ");
   key(KEY_DELETE);
   EXPECT_EQ(state(l, 0, 1) + state(l, 1, 1) + state(l, 2, 1), "---");
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_STREQ(history->getNextUndoName(), "Tile Edit");
   EXPECT_EQ(changed(), id + " ");
   EXPECT_EQ(selection(), "0,1 1,1 2,1 ");
   eval("LbEdit.undo();");
   EXPECT_EQ(changed(), id + " ");
   EXPECT_EQ(state(l, 0, 1), s0);
   EXPECT_EQ(state(l, 1, 1), s1);
   EXPECT_EQ(state(l, 2, 1), s2);

   // Apply to selection: nothing in paint mode; one "Edit Tile" step in
   // select mode, without "onChanged".
   eval("TmTool.setImage(TmSheet); TmTool.setFrame(3); TmTool.setPaintTool(); TmTool.applyToSelection();");
   EXPECT_EQ(history->getUndoCount(), 0u);
   eval("TmTool.setSelectTool(); TmTool.applyToSelection();");
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_STREQ(history->getNextUndoName(), "Edit Tile");
   EXPECT_EQ(changed(), "");
   EXPECT_EQ(state(l, 1, 1), "TmSheet/3 fx p4 s=Spring d=B");

   // The eye dropper names the layer and the cell, with or without shift.
   eval("TmTool.setEyeTool();");
   click(7, 4);
   click(2, 1, SI_LSHIFT);
   EXPECT_EQ(std::string(Con::readVariable("$tmPicked")), id + "|7 4;" + id + "|2 1;");
   EXPECT_EQ(history->getUndoCount(), 1u);
}

//-----------------------------------------------------------------------------
// The editing look.

TEST_F(TileMapEditToolTest, EditingDimsTheOtherLayersAndHidesTheGridUntilFinished)
{
   k2dTileLayer* a = layer(4, 4);
   k2dTileLayer* b = layer(4, 4);
   k2dTileLayer* c = layer(4, 4);
   a->setAutoPan(3.0f, -1.0f);
   a->setPanPosition(5.0f, 6.0f);
   b->setAutoPan(-2.0f, 0.5f);
   c->setBlendColour(ColorF(1, 1, 1, 0.5f));
   editLayer(a);
   EXPECT_EQ(Point2F(a->getAutoPanX(), a->getAutoPanY()), Point2F(0, 0));
   EXPECT_EQ(Point2F(a->getPanX(), a->getPanY()), Point2F(0, 0));
   EXPECT_FALSE(edit->getGridVisible());
   EXPECT_EQ(a->getDebugMask() & k2dSceneObject::DebugCollisionBounds, U32(k2dSceneObject::DebugCollisionBounds));
   // The auto-pan hacks: the saved motion back for a save, then still again.
   eval("TmTool.resetAutoPanSettings();");
   EXPECT_EQ(Point2F(a->getAutoPanX(), a->getAutoPanY()), Point2F(3, -1));
   EXPECT_EQ(Point2F(a->getPanX(), a->getPanY()), Point2F(5, 6));
   eval("TmTool.setAutoPanSettings();");
   EXPECT_EQ(Point2F(a->getAutoPanX(), a->getAutoPanY()), Point2F(0, 0));
   EXPECT_EQ(Point2F(a->getPanX(), a->getPanY()), Point2F(0, 0));

   // Editing B while A is edited gives A back its motion first.
   editLayer(b);
   EXPECT_EQ(Point2F(a->getAutoPanX(), a->getAutoPanY()), Point2F(3, -1));
   EXPECT_EQ(a->getDebugMask() & k2dSceneObject::DebugCollisionBounds, 0u);
   EXPECT_EQ(Point2F(a->getPanX(), a->getPanY()), Point2F(5, 6));
   EXPECT_EQ(Point2F(b->getAutoPanX(), b->getAutoPanY()), Point2F(0, 0));
   EXPECT_FALSE(edit->getGridVisible());
   // The layers before B in the scene's order are at 0.25, those after it
   // at 0.1; B keeps its alpha.
   S32 before = -1, self = -1, after = -1;
   for (U32 i = 0; i < graph->getChildCount(); i++)
   {
      const SimId id = SimId(graph->getSceneObject(i));
      if (id == a->getId())
         (self < 0 ? before : after) = S32(i);
      if (id == b->getId())
         self = S32(i);
   }
   ASSERT_GE(self, 0);
   EXPECT_FLOAT_EQ(b->getBlendColour().alpha, 1.0f);
   EXPECT_FLOAT_EQ(a->getBlendColour().alpha, before >= 0 ? 0.25f : 0.1f);
   EXPECT_FLOAT_EQ(c->getBlendColour().alpha, before >= 0 ? 0.1f : 0.25f);
   (void)after;

   eval("TmTool.finishEdit();");
   EXPECT_FLOAT_EQ(a->getBlendColour().alpha, 1.0f);
   EXPECT_FLOAT_EQ(c->getBlendColour().alpha, 0.5f);
   EXPECT_EQ(Point2F(b->getAutoPanX(), b->getAutoPanY()), Point2F(-2, 0.5f));
   EXPECT_TRUE(edit->getGridVisible());

   // Switching tools ends the edit the same way.
   editLayer(c);
   EXPECT_FLOAT_EQ(a->getBlendColour().alpha, 0.25f);
   ASSERT_TRUE(edit->addTool(tool, false));
   ASSERT_TRUE(edit->setActiveTool(tool));
   EXPECT_EQ(tmTool->getEditLayer(), nullptr);
   EXPECT_FLOAT_EQ(a->getBlendColour().alpha, 1.0f);
   EXPECT_FLOAT_EQ(c->getBlendColour().alpha, 0.5f);
   EXPECT_TRUE(edit->getGridVisible());
}

TEST_F(TileMapEditToolTest, OverlayDrawsIconsSelectionShadingAndTheDragRectangle)
{
   // 10 x 5 cells of 2 units, in a layer 30 units wide and 12 high: the
   // part the grid does not cover is shaded.
   k2dTileLayer* l = layer(10, 5);
   l->setSize(Point2F(30, 12));
   l->setPosition(Point2F(15, 6));
   l->updateSpatialConfig(true);
   ASSERT_TRUE(l->setStaticTile(1, 1, "TmSheet", 2));
   ASSERT_TRUE(l->setTileCustomData(1, 1, "Gem"));
   ASSERT_TRUE(l->setTileScript(1, 1, "Bounce"));
   editLayer(l);
   eval("TmTool.setSelectTool();");
   click(3, 1);
   // Without an icon bitmap no icons and no outline.
   frame();
   // Cells are 2 units = 4 px; each cell of the layer of 30 units is 6 px
   // wide on screen since the grid spreads over the layer... the grid
   // itself is 10 cells x 2 units = 20 units = 40 px.
   const ColorI shaded = canvasPixel(at(25, 3).x, at(25, 3).y);
   EXPECT_GT(shaded.red, shaded.green) << shaded.red << " " << shaded.green;
   const ColorI noOutline = canvasPixel(cell(3, 1).x - 2, cell(3, 1).y - 2);

   eval("TmTool.setIconBitmap(\"game/tmicons\");");
   frame();
   // Custom-data icon (magenta) at the cell's top left, script icon (cyan)
   // at its top right; the selected cell's outline in white.
   const ColorI data = canvasPixel(cell(1, 1).x - 2, cell(1, 1).y - 2);
   const ColorI script = canvasPixel(cell(1, 1).x + 1, cell(1, 1).y - 2);
   EXPECT_TRUE(data.red > 200 && data.green < 60 && data.blue > 200) << data.red << " " << data.green << " " << data.blue;
   EXPECT_TRUE(script.red < 60 && script.green > 200 && script.blue > 200)
      << script.red << " " << script.green << " " << script.blue;
   const ColorI outline = canvasPixel(cell(3, 1).x - 2, cell(3, 1).y - 2);
   EXPECT_GT(outline.red + outline.green + outline.blue, noOutline.red + noOutline.green + noOutline.blue + 200);

   // A shift-drag in progress shows its rectangle.
   moveTo(cell(5, 3));
   Platform::advanceFrameClock(1000);
   button(KEY_BUTTON0, SI_MAKE, SI_LSHIFT);
   moveTo(cell(8, 4));
   EXPECT_TRUE(tmTool->isDragSelecting());
   const RectI drag = tmTool->getDragRect();
   EXPECT_EQ(drag, RectI(cell(5, 3), cell(8, 4) - cell(5, 3)));
   frame();
   const ColorI inside = canvasPixel(drag.point.x + drag.extent.x / 2, drag.point.y + drag.extent.y / 2);
   EXPECT_TRUE(inside.red > 80 && std::abs(int(inside.red) - int(inside.green)) < 30) << inside.red;
   button(KEY_BUTTON0, SI_BREAK, SI_LSHIFT);
}

//-----------------------------------------------------------------------------
// The undo step on its own, and objects deleted under the tool.

TEST_F(TileMapEditToolTest, TheStepComparesStatesAndOutlivesItsDatablocks)
{
   k2dTileLayer* l = layer(6, 3);
   eval("datablock k2dImageMapDatablock(TmDoomed) { imageName = \"game/tmsheet\"; cellWidth = 16; cellHeight = 16; };");
   ASSERT_TRUE(l->setStaticTile(0, 0, "TmSheet", 1));
   ASSERT_TRUE(l->setStaticTile(1, 0, "TmDoomed", 2));
   ASSERT_TRUE(l->setStaticTile(2, 0, "TmSheet", 3));

   // Equal states: no changes, whatever object the texts came from.
   {
      UndoTileEditAction same(l, "Tile Edit");
      TileState s = TileState::read(l, 0, 0);
      s.script = gStringTable->intern("Same", true);
      same.recordBefore(0, 0, s);
      s.script = gStringTable->intern(std::string("Sa").append("me").c_str(), true);
      same.recordAfter(0, 0, s);
      same.recordAfter(4, 4, TileState());   // no record: nothing
      EXPECT_FALSE(same.hasChanges());
      EXPECT_EQ(same.getRecordCount(), 1u);
      s.collisionPoly.back().x += 0.25f;
      same.recordAfter(0, 0, s);
      EXPECT_TRUE(same.hasChanges());
   }

   editLayer(l);
   eval("TmTool.setEraserTool();");
   stroke(0, 0, 2, 0);
   ASSERT_EQ(history->getUndoCount(), 1u);
   changed();
   // The datablock of the middle cell is deleted: undo puts back the other
   // two, warns about that one and still tells the scripts.
   eval("TmDoomed.delete();");
   contest::CapturedOutput out;
   eval("LbEdit.undo();");
   EXPECT_EQ(state(l, 0, 0), "TmSheet/1 p4");
   EXPECT_EQ(state(l, 1, 0), "-");
   EXPECT_EQ(state(l, 2, 0), "TmSheet/3 p4");
   EXPECT_EQ(out.texts().size(), 1u);
   EXPECT_NE(out.texts().empty() ? std::string::npos : out.texts()[0].find("TmDoomed"), std::string::npos);
   EXPECT_EQ(changed(), std::string(l->getIdString()) + " ");

   // Deleting the layer takes its steps out of the history.
   eval("LbEdit.redo(); TmTool.setPaintTool(); TmTool.setImage(TmSheet);");
   click(4, 1);
   EXPECT_EQ(history->getUndoCount(), 2u);
   k2dTileLayer* other = layer(3, 3);
   eval(std::string("TmTool.editObject(") + other->getIdString() + ");");
   click(0, 0);
   EXPECT_EQ(history->getUndoCount(), 3u);
   l->dispose();
   EXPECT_EQ(history->getUndoCount(), 1u);
   eval("LbEdit.undo(); LbEdit.redo(); LbEdit.undo();");
   EXPECT_EQ(state(other, 0, 0), "-");
}

TEST_F(TileMapEditToolTest, CallbacksDeletingTheLayerOrTheTool)
{
   k2dTileLayer* l = layer(6, 3);
   editLayer(l);
   const SimId id = l->getId();
   // A change handler that deletes the layer it was told about.
   classCallbacks("TmDeletingCallbacks", "function k2dTileLayer::onChanged(%this) { %this.delete(); }"
                  "function LevelBuilderTileMapEditTool::onTilePicked(%this, %layer, %cell) { %this.delete(); }");
   eval("TmTool.setPaintTool(); TmTool.setImage(TmSheet);");
   stroke(0, 0, 2, 0);
   EXPECT_EQ(Sim::findObject(id), nullptr);
   EXPECT_EQ(history->getUndoCount(), 0u);
   // The next drawing ends the edit and hands over to the default tool.
   frame();
   EXPECT_EQ(tmTool->getEditLayer(), nullptr);
   EXPECT_TRUE(edit->getGridVisible());

   // A layer that leaves its scene ends the edit at the next drawing.
   k2dTileLayer* m = layer(6, 3);
   ASSERT_TRUE(edit->setActiveTool(tmTool) || edit->getActiveTool() == tmTool);
   editLayer(m);
   graph->removeFromScene(m);
   frame();
   EXPECT_EQ(tmTool->getEditLayer(), nullptr);
   EXPECT_TRUE(edit->getGridVisible());

   // An eye-dropper handler that deletes the tool.
   graph->addToScene(m);
   ASSERT_TRUE(edit->getActiveTool() == tmTool || edit->setActiveTool(tmTool));
   editLayer(m);
   eval("TmTool.setEyeTool();");
   click(1, 1);
   EXPECT_EQ(Sim::findObject("TmTool"), nullptr);
   EXPECT_TRUE(edit->getGridVisible());
   frame();
}
