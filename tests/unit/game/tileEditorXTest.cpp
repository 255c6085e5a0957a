// A tile layer edited in a level-builder window with a real mouse and
// keyboard on the shared X server: a painted stroke, a flood fill up to a
// wall, a shift-drag selection erased with Delete, undo and redo, then the
// layer saved, moved to another folder and loaded back into a new layer
// cell for cell. The script's log is the test's view of what happened.
#include "processUtil.h"
#include "testUtil.h"
#include "unit/offscreenTestUtil.h"
#include "xGameUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
   // The script run by the game: it builds the layer, the tool and one handler per function key,
   // and echoes a line after each action for the test to wait on. Handlers return or do nothing
   // when %down is false, so a key acts on its press only. tally reads word 2 of a tile's type as
   // its frame and adds 0 to each counter, so a frame never seen prints as 0 and not as an empty
   // string. floodMode sets a frame but no image; paintMode is the handler that sets one, so F1
   // goes before F2.
   const char* const kTileEditorMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "$pref::K2D::imageMapFixedMaxTextureSize = 0;\n"
      "function resetCanvas() { if (isObject(Canvas)) Canvas.repaint(); }\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   canKeyFocus = true; };\n"
      "new k2dSceneGraph(TxScene);\n"
      "new k2dTileMap(TxMap) { scenegraph = TxScene; };\n"
      "$layer = TxMap.createTileLayer(20, 15, 1, 1);\n"
      "$layer.setPosition(\"10 7.5\"); $layer.setSize(\"20 15\");\n"
      // Image maps load their textures: made once the window is open.
      "function makeWall()\n"
      "{\n"
      "   datablock k2dImageMapDatablock(TxSheet) { imageName = \"sheet\"; cellWidth = 16; cellHeight = 16;\n"
      "      filterMode = NONE; };\n"
      "   for (%j = 0; %j < 15; %j++) $layer.setStaticTile(8, %j, TxSheet, 1);\n"
      "}\n"
      "new GuiControl(TxScreen) { Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new LevelBuilderSceneWindow(TxWindow) { Position = \"20 20\"; Extent = \"400 300\"; };\n"
      "};\n"
      "new LevelBuilderSceneEdit(TxEdit);\n"
      "new LevelBuilderTileMapEditTool(TxTool);\n"
      "function history() { return LevelBuilderUndoManager.getUndoCount() SPC LevelBuilderUndoManager.getNextUndoName(); }\n"
      "function k2dTileLayer::onChanged(%this) { echo(\"changed \" @ history()); }\n"
      "function tally(%l)\n"
      "{\n"
      "   %empty = 0;\n"
      "   for (%j = 0; %j < 15; %j++) for (%i = 0; %i < 20; %i++)\n"
      "   { %t = %l.getTileType(%i, %j); if (%t $= \"\") %empty++; else %n[getWord(%t, 2)]++; }\n"
      "   return \"empty \" @ %empty @ \" f0 \" @ (%n[0] + 0) @ \" f1 \" @ (%n[1] + 0) @ \" f2 \" @ (%n[2] + 0);\n"
      "}\n"
      "function report(%down) { if (%down) echo(\"tiles \" @ tally($layer)); }\n"
      "function paintMode(%down) { if (!%down) return; TxTool.setPaintTool(); TxTool.setImage(TxSheet);\n"
      "   TxTool.setFrame(0); echo(\"paint mode\"); }\n"
      "function floodMode(%down) { if (!%down) return; TxTool.setFloodTool(); TxTool.setFrame(2); echo(\"flood mode\"); }\n"
      "function selectMode(%down) { if (%down) { TxTool.setSelectTool(); echo(\"select mode\"); } }\n"
      "function undoStep(%down) { if (%down) { TxEdit.undo(); echo(\"undone, \" @ history()); } }\n"
      "function redoStep(%down) { if (%down) { TxEdit.redo(); echo(\"redone, \" @ history()); } }\n"
      "function saveLayer(%down) { if (!%down) return; TxTool.finishEdit();\n"
      "   echo(\"saved \" @ $layer.saveTileLayer(\"level.lyr\")); }\n"
      "function loadLayer(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   %copy = TxMap.createTileLayer(2, 2, 1, 1);\n"
      "   if (!%copy.loadTileLayer(\"levels/first.lyr\")) { echo(\"load failed\"); return; }\n"
      "   %same = 0;\n"
      "   for (%j = 0; %j < 15; %j++) for (%i = 0; %i < 20; %i++)\n"
      "      %same += %copy.getTileType(%i, %j) $= $layer.getTileType(%i, %j);\n"
      "   echo(\"loaded \" @ %same @ \" same, \" @ tally(%copy));\n"
      "}\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"f1\", paintMode);\n"
      "GlobalActionMap.bind(keyboard, \"f2\", floodMode);\n"
      "GlobalActionMap.bind(keyboard, \"f3\", selectMode);\n"
      "GlobalActionMap.bind(keyboard, \"f5\", undoStep);\n"
      "GlobalActionMap.bind(keyboard, \"f6\", redoStep);\n"
      "GlobalActionMap.bind(keyboard, \"f7\", saveLayer);\n"
      "GlobalActionMap.bind(keyboard, \"f8\", report);\n"
      "GlobalActionMap.bind(keyboard, \"f9\", loadLayer);\n"
      "GlobalActionMap.bind(keyboard, \"f10\", leave);\n"
      "if (!createCanvas(\"Tile editor under X\")) { echo(\"no window\"); quit(); }\n"
      "else\n"
      "{\n"
      "   makeWall();\n"
      "   Canvas.setContent(TxScreen);\n"
      "   TxWindow.setSceneGraph(TxScene);\n"
      "   TxWindow.setCurrentCameraArea(\"0 0 20 15\");\n"
      "   TxWindow.setSceneEdit(TxEdit);\n"
      "   TxEdit.addTool(TxTool, true);\n"
      "   TxEdit.setActiveTool(TxTool);\n"
      "   TxTool.editObject($layer);\n"
      "   echo(\"editor shown\");\n"
      "}\n";
}

// Input goes in through xdotool and results come back only as log text, so each action is followed
// by a wait for its line before the next one starts. The steps build on each other: the expected
// counts and undo numbers hold only in this order, and ASSERT stops at the first step that goes
// astray.
TEST(XInputGame, TileLayerEditedWithTheMouseAndKeys)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   // Declared before the game object, so it is destroyed after it. The script and the sheet are
   // written by bare names and the game starts in this folder, so both must be in place before the
   // start.
   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kTileEditorMain);
   // 64 x 16 pixels cut into 16 x 16 cells gives frames 0 to 3; the wall uses 1, the stroke 0 and
   // the fill 2.
   offscreen::writePng("sheet.png", 64, 16, offscreen::fourFrameColour);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   // This line is echoed last, after the tool is active and has the layer to edit; earlier keys or
   // clicks could find no tool ready.
   ASSERT_TRUE(game.waitFor("editor shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Tile editor under X");
   ASSERT_FALSE(window.empty());
   // Coordinates are relative to the window, so its place on the screen does not matter.
   const std::string at = "xdotool mousemove --window " + window + " ";
   // The middle of cell (i, j): the window shows the 20 x 15 layer over
   // 400 x 300 pixels from (20, 20).
   auto cell = [](int i, int j) { return std::to_string(30 + 20 * i) + " " + std::to_string(30 + 20 * j); };
   auto moveTo = [&](int i, int j) { return proctest::shell(at + cell(i, j)); };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 30 " + names); };
   // True only when the key was sent and the script's answer appeared, so the mode is set before
   // the mouse moves.
   auto step = [&](const std::string& key, const std::string& said) {
      return keys(key) && game.waitFor(said, kWait);
   };

   // A stroke over five cells: one step.
   ASSERT_TRUE(step("F1", "paint mode")) << game.out();
   // The pointer is in place before the press, so the stroke starts in cell (1, 1); the loop then
   // visits each further cell itself.
   ASSERT_TRUE(moveTo(1, 1));
   ASSERT_TRUE(proctest::shell("xdotool mousedown 1"));
   for (int i = 2; i <= 5; i++)
      ASSERT_TRUE(moveTo(i, 1));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1"));
   // The count is 1 because the wall, set directly on the layer, left no undo step and the five
   // cells share one.
   ASSERT_TRUE(game.waitFor("changed 1 Tile Edit", kWait)) << game.out();
   // Of 300 cells, 15 are wall and 5 painted, which leaves 280 empty.
   ASSERT_TRUE(step("F8", "tiles empty 280 f0 5 f1 15 f2 0")) << game.out();

   // A flood fill right of the wall: 11 columns of 15.
   ASSERT_TRUE(step("F2", "flood mode")) << game.out();
   ASSERT_TRUE(proctest::shell("sleep 1"));
   ASSERT_TRUE(proctest::shell(at + cell(12, 5) + " click 1"));
   ASSERT_TRUE(game.waitFor("changed 2 Tile Edit", kWait)) << game.out();
   // Columns 9 to 19 are filled, 165 cells, so 280 falls to 115. The stroke lies left of the wall
   // and keeps its 5.
   ASSERT_TRUE(step("F8", "tiles empty 115 f0 5 f1 15 f2 165")) << game.out();

   // Shift-drag over 3 x 2 cells, then Delete: three painted cells go.
   ASSERT_TRUE(step("F3", "select mode")) << game.out();
   ASSERT_TRUE(proctest::shell("sleep 1"));
   ASSERT_TRUE(moveTo(1, 1));
   // Shift goes down before the button and comes up after it, so the whole drag counts as a
   // shift-drag.
   ASSERT_TRUE(proctest::shell("xdotool keydown shift mousedown 1"));
   ASSERT_TRUE(moveTo(2, 2));
   ASSERT_TRUE(moveTo(3, 2));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1 keyup shift"));
   ASSERT_TRUE(keys("Delete"));
   ASSERT_TRUE(game.waitFor("changed 3 Tile Edit", kWait)) << game.out();
   // The box covers columns 1 to 3 of rows 1 and 2, but only row 1 was painted: f0 drops from 5 to
   // 2 and empty rises from 115 to 118.
   ASSERT_TRUE(step("F8", "tiles empty 118 f0 2 f1 15 f2 165")) << game.out();

   // Undo, redo, undo.
   ASSERT_TRUE(step("F5", "undone, 2 Tile Edit")) << game.out();
   ASSERT_TRUE(step("F8", "tiles empty 115 f0 5 f1 15 f2 165")) << game.out();
   ASSERT_TRUE(step("F6", "redone, 3 Tile Edit")) << game.out();
   ASSERT_TRUE(step("F8", "tiles empty 118 f0 2 f1 15 f2 165")) << game.out();
   // Leaves the erased cells restored, which is the state the save and the load below expect.
   ASSERT_TRUE(step("F5", "undone, 2 Tile Edit")) << game.out();

   // Saved, moved to another folder, loaded back into a new layer.
   ASSERT_TRUE(step("F7", "saved 1")) << game.out();
   std::filesystem::create_directories(dir.path() + "/levels");
   // The save has been confirmed, so the file exists, and the folder must be made first or the
   // rename throws. With the old name gone, the load can only read the moved file.
   std::filesystem::rename(dir.path() + "/level.lyr", dir.path() + "/levels/first.lyr");
   // The new layer starts as 2 x 2, so matching all 300 cells and the full tally shows that its
   // size came from the file too.
   ASSERT_TRUE(step("F9", "loaded 300 same, empty 115 f0 5 f1 15 f2 165")) << game.out();

   ASSERT_TRUE(keys("F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   // The whole log is searched, so script messages must not contain "Error" or "Warning" even when
   // all is well.
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
