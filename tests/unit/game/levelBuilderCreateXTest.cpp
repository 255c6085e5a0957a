// A level designer placing sprites with the static sprite create tool on
// the shared X server, with the real mouse and keys: a click, a shift-drag
// leftward and upward, both undone and redone, a creation callback that
// deletes the object it was told about, and the level saved, moved to
// another folder, loaded back and saved again.
#include "processUtil.h"
#include "testUtil.h"
#include "xGameUtil.h"
#include "unit/offscreenTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
   // World (0, 0)-(100, 75) on 640 x 480 pixels: 6.4 pixels a unit. The
   // crate is one 64 x 64 frame: 8 x 8 units by default.
   const char* const kLevelBuilderCreateMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "new GuiControlProfile(GuiDefaultProfile) { modal = true; canKeyFocus = true; };\n"
      // Image maps build their textures on the window's GL context.
      "if (!createCanvas(\"Create tool under X\")) { echo(\"no window\"); quit(); }\n"
      "datablock k2dImageMapDatablock(CxCrateMap) { imageName = \"crate\"; imageMode = FULL; };\n"
      "new k2dSceneGraph(CxScene);\n"
      "new LevelBuilderSceneEdit(CxEdit);\n"
      "new LevelBuilderStaticSpriteTool(CxTool);\n"
      "CxTool.setImageMap(CxCrateMap);\n"
      "new LevelBuilderSceneWindow(CxWindow) { Profile = GuiDefaultProfile; Position = \"0 0\"; Extent = \"640 480\"; };\n"
      "CxWindow.setSceneGraph(CxScene);\n"
      "CxWindow.setCurrentCameraArea(0, 0, 100, 75);\n"
      "CxWindow.setSceneEdit(CxEdit);\n"
      "CxEdit.addTool(CxTool, true);\n"
      "CxEdit.setLastWindow(CxWindow);\n"
      "CxEdit.setActiveTool(CxTool);\n"
      "CxScene.save(\"start.cs\");\n"
      "function round(%v) { return mFloor(%v + 0.5); }\n"
      "function CxTool::onObjectCreated(%this, %id, %class)\n"
      "{\n"
      "   if ($armed) { %id.delete(); echo(\"self-deleted\"); $armed = false; return; }\n"
      "   echo(\"created \" @ %class SPC round(%id.getSizeX()) SPC round(%id.getSizeY()) SPC\n"
      "        round(%id.getPositionX()) SPC round(%id.getPositionY()) SPC %id.getFlipX() SPC %id.getFlipY());\n"
      "}\n"
      "function LevelBuilderSceneEdit::onAcquireObject(%this, %o) { echo(\"acquired \" @ %o.getClassName()); }\n"
      "function steps() { return LevelBuilderUndoManager.getUndoCount() SPC LevelBuilderUndoManager.getRedoCount(); }\n"
      "function onUndoKey(%down) { if (%down) { CxEdit.undo(); echo(\"undone \" @ steps()); } }\n"
      "function onRedoKey(%down) { if (%down) { CxEdit.redo(); echo(\"redone \" @ steps() @ \" acquired \" @ CxEdit.getAcquiredObjectCount()); } }\n"
      "function saveAs(%name) { CxScene.save(%name); echo(\"saved \" @ %name); }\n"
      "function onSaveAfterKey(%down) { if (%down) saveAs(\"after.cs\"); }\n"
      "function onSaveUndoneKey(%down) { if (%down) saveAs(\"undone.cs\"); }\n"
      "function onSaveRedoneKey(%down) { if (%down) saveAs(\"redone.cs\"); }\n"
      "function onArmKey(%down) { if (%down) { $armed = true; echo(\"armed \" @ steps()); } }\n"
      "function onReloadKey(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   CxWindow.resetSceneGraph(); CxScene.delete();\n"
      "   exec(\"moved/level.cs\");\n"
      "   CxWindow.setSceneGraph(CxScene);\n"
      "   echo(\"reloaded \" @ CxScene.getSceneObjectCount());\n"
      "   saveAs(\"reloaded.cs\");\n"
      "}\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"z\", onUndoKey);\n"
      "GlobalActionMap.bind(keyboard, \"y\", onRedoKey);\n"
      "GlobalActionMap.bind(keyboard, \"F5\", onSaveAfterKey);\n"
      "GlobalActionMap.bind(keyboard, \"F6\", onSaveUndoneKey);\n"
      "GlobalActionMap.bind(keyboard, \"F7\", onSaveRedoneKey);\n"
      "GlobalActionMap.bind(keyboard, \"k\", onArmKey);\n"
      "GlobalActionMap.bind(keyboard, \"F9\", onReloadKey);\n"
      "GlobalActionMap.bind(keyboard, \"F10\", leave);\n"
      "Canvas.setContent(CxWindow);\n"
      "echo(\"editor shown \" @ CxCrateMap.getFrameCount());\n";
}

TEST(XInputGame, CreateToolPlacesSpritesWithTheMouseAndKeys)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   offscreen::writePng(dir.path() + "/crate.png", 64, 64,
                       [](U32 x, U32 y) { return ColorI(U8(120 + x), U8(80 + y), 40, 255); });
   testutil::writeFile("main.cs", kLevelBuilderCreateMain);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("editor shown 1", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Create tool under X");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto px = [](double x, double y) { return std::to_string(int(x * 6.4)) + " " + std::to_string(int(y * 6.4)); };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 40 " + names); };

   // A click: an 8 x 8 crate where the mouse is, acquired.
   ASSERT_TRUE(proctest::shell("sleep 0.6; " + at + px(20, 20) + " click 1"));
   ASSERT_TRUE(game.waitFor("acquired k2dStaticSprite", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor("created k2dStaticSprite 8 8 20 20 0 0", kWait)) << game.out();

   // Shift held, dragged from (60, 50) left and up to (40, 30): flipped on
   // both axes, square as the crate.
   std::string drag = "sleep 0.6; " + at + px(60, 50) + "; xdotool keydown shift mousedown 1";
   for (int i = 1; i <= 5; i++)
      drag += "; " + at + px(60 - 4 * i, 50 - 4 * i);
   drag += "; xdotool mouseup 1 keyup shift";
   ASSERT_TRUE(proctest::shell(drag));
   ASSERT_TRUE(game.waitFor("created k2dStaticSprite 20 20 50 40 1 1", kWait)) << game.out();

   // Saved; both steps undone and saved; redone and saved.
   ASSERT_TRUE(keys("F5"));
   ASSERT_TRUE(game.waitFor("saved after.cs", kWait)) << game.out();
   ASSERT_TRUE(keys("z z"));
   ASSERT_TRUE(game.waitFor("undone 0 2", kWait)) << game.out();
   ASSERT_TRUE(keys("F6"));
   ASSERT_TRUE(game.waitFor("saved undone.cs", kWait)) << game.out();
   ASSERT_TRUE(keys("y y"));
   ASSERT_TRUE(game.waitFor("redone 2 0 acquired 1", kWait)) << game.out();
   ASSERT_TRUE(keys("F7"));
   ASSERT_TRUE(game.waitFor("saved redone.cs", kWait)) << game.out();

   // Armed, the creation callback deletes the new crate: no step is left.
   ASSERT_TRUE(keys("k"));
   ASSERT_TRUE(game.waitFor("armed 2 0", kWait)) << game.out();
   ASSERT_TRUE(proctest::shell("sleep 0.6; " + at + px(80, 20) + " click 1"));
   ASSERT_TRUE(game.waitFor("self-deleted", kWait)) << game.out();
   ASSERT_TRUE(keys("z"));
   ASSERT_TRUE(game.waitFor("undone 1 1", kWait)) << game.out();
   ASSERT_TRUE(keys("y"));
   ASSERT_TRUE(game.waitFor("redone 2 0", kWait)) << game.out();

   // The level moved to another folder and loaded back from there.
   std::filesystem::create_directories(dir.path() + "/moved");
   std::filesystem::rename(dir.path() + "/redone.cs", dir.path() + "/moved/level.cs");
   ASSERT_TRUE(keys("F9"));
   ASSERT_TRUE(game.waitFor("saved reloaded.cs", kWait)) << game.out();
   ASSERT_TRUE(keys("F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   // The two crates and the scene's own tile map.
   EXPECT_NE(r.out.find("reloaded 3"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;

   const std::string start = testutil::readFile(dir.path() + "/start.cs");
   const std::string after = testutil::readFile(dir.path() + "/after.cs");
   EXPECT_EQ(testutil::readFile(dir.path() + "/undone.cs"), start);
   EXPECT_NE(after, start);
   EXPECT_NE(after.find("CxCrateMap"), std::string::npos) << after;
   EXPECT_EQ(testutil::readFile(dir.path() + "/moved/level.cs"), after);
   EXPECT_EQ(testutil::readFile(dir.path() + "/reloaded.cs"), after);
}
