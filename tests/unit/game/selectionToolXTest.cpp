// Sprites edited with the level builder's selection tool with a real mouse
// and keyboard on the shared X server: a click selects, a drag moves onto
// the grid, a handle dragged past the opposite edge flips, an alt-drag
// rotates by snapped steps, an arrow held down nudges, a box selects both;
// undoing every step gives the saved scene back byte for byte and redoing
// gives the edited one; the scene is saved, moved to another folder and
// loaded back; a widget whose callback deletes its own object is pressed.
// The script's log is the test's view of what happened.
#include "processUtil.h"
#include "testUtil.h"
#include "unit/offscreenTestUtil.h"
#include "xGameUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

namespace
{
   const char* const kSelectionToolMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "$pref::K2D::imageMapFixedMaxTextureSize = 0;\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   canKeyFocus = true; };\n"
      "new k2dSceneGraph(SxScene);\n"
      "new GuiControl(SxScreen) { Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new LevelBuilderSceneWindow(SxWindow) { Position = \"0 0\"; Extent = \"640 480\"; };\n"
      "};\n"
      "new LevelBuilderSceneEdit(SxEdit);\n"
      "SxEdit.setGridSizeX(5); SxEdit.setGridSizeY(5);\n"
      "SxEdit.setRotationSnap(true); SxEdit.setRotationSnapAngle(15); SxEdit.setRotationSnapThreshold(8);\n"
      "new LevelBuilderSelectionTool(SxTool);\n"
      "new SelectionToolWidget(SxKill) { callback = \"killIt\"; tooltip = \"Remove\"; };\n"
      "SxKill.addClass(\"k2dStaticSprite\"); SxKill.setDisplayRule(\"Unmounted\");\n"
      "SxTool.addWidget(SxKill);\n"
      "function LevelBuilderSceneEdit::killIt(%this, %id) { echo(\"killing \" @ %id.getName()); %id.delete(); }\n"
      "function makeSprites()\n"
      "{\n"
      "   datablock k2dImageMapDatablock(SxBox) { imageName = \"box\"; imageMode = FULL; filterMode = NONE; };\n"
      "   new k2dStaticSprite(SxA) { imageMap = SxBox; Position = \"15 15\"; Size = \"10 10\"; };\n"
      "   SxA.scenegraph = SxScene;\n"
      "   new k2dStaticSprite(SxB) { imageMap = SxBox; Position = \"45 30\"; Size = \"8 8\"; };\n"
      "   SxB.scenegraph = SxScene;\n"
      "}\n"
      "function history() { return LevelBuilderUndoManager.getUndoCount() SPC LevelBuilderUndoManager.getNextUndoName(); }\n"
      "function UndoManager::onAddUndo(%this) { echo(\"step \" @ history()); }\n"
      "function resetCanvas() { if (isObject(Canvas)) Canvas.repaint(); }\n"
      "function desc(%o)\n"
      "{\n"
      "   if (!isObject(%o)) return \"gone\";\n"
      "   return %o.getPosition() SPC %o.getSize() SPC %o.getFlipX() SPC %o.getRotation();\n"
      "}\n"
      // The window's pixels of world (0, 0) and of one world unit; the
      // acquired set's area in world units.
      "function report(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   %o = SxWindow.getWindowPoint(0, 0); %u = SxWindow.getWindowPoint(10, 10);\n"
      "   echo(\"map \" @ %o SPC (getWord(%u, 0) - getWord(%o, 0)) / 10 SPC (getWord(%u, 1) - getWord(%o, 1)) / 10);\n"
      "   %s = SxEdit.getAcquiredObjects();\n"
      "   echo(\"set \" @ %s.getPositionX() - %s.getWidth() / 2 SPC %s.getPositionY() - %s.getHeight() / 2 SPC\n"
      "        %s.getPositionX() + %s.getWidth() / 2 SPC %s.getPositionY() + %s.getHeight() / 2);\n"
      "   echo(\"A \" @ desc(SxA) @ \" | B \" @ desc(SxB) @ \" | acquired \" @ SxEdit.getAcquiredObjectCount() @\n"
      "        \" | steps \" @ LevelBuilderUndoManager.getUndoCount());\n"
      "}\n"
      "function saveAfter(%down) { if (%down) { SxScene.save(\"after.cs\"); echo(\"saved after\"); } }\n"
      "function undoAll(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   while (LevelBuilderUndoManager.getUndoCount() > 0) SxEdit.undo();\n"
      "   SxScene.save(\"undone.cs\"); echo(\"undone all\");\n"
      "}\n"
      "function redoAll(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   while (LevelBuilderUndoManager.getRedoCount() > 0) SxEdit.redo();\n"
      "   SxScene.save(\"redone.cs\"); echo(\"redone all\");\n"
      "}\n"
      "function saveLevel(%down) { if (%down) echo(\"level saved \" @ SxScene.saveScene(\"level.scn\")); }\n"
      "function loadLevel(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   %copy = new k2dSceneGraph();\n"
      "   if (!%copy.loadScene(\"levels/first.scn\")) { echo(\"load failed\"); return; }\n"
      "   %text = \"\";\n"
      "   for (%i = 0; %i < %copy.getSceneObjectCount(); %i++)\n"
      "      %text = %text @ desc(%copy.getSceneObject(%i)) @ \";\";\n"
      "   echo(\"loaded \" @ %copy.getSceneObjectCount() @ \": \" @ %text);\n"
      "}\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"f2\", saveAfter);\n"
      "GlobalActionMap.bind(keyboard, \"f3\", undoAll);\n"
      "GlobalActionMap.bind(keyboard, \"f4\", redoAll);\n"
      "GlobalActionMap.bind(keyboard, \"f5\", saveLevel);\n"
      "GlobalActionMap.bind(keyboard, \"f6\", loadLevel);\n"
      "GlobalActionMap.bind(keyboard, \"f8\", report);\n"
      "GlobalActionMap.bind(keyboard, \"f10\", leave);\n"
      "if (!createCanvas(\"Selection tool under X\")) { echo(\"no window\"); quit(); }\n"
      "else\n"
      "{\n"
      "   makeSprites();\n"
      "   Canvas.setContent(SxScreen);\n"
      "   SxWindow.setSceneGraph(SxScene);\n"
      "   SxWindow.setCurrentCameraArea(\"0 0 64 48\");\n"
      "   SxWindow.setSceneEdit(SxEdit);\n"
      "   SxEdit.setLastWindow(SxWindow);\n"
      "   SxEdit.addTool(SxTool, true);\n"
      "   SxEdit.setActiveTool(SxTool);\n"
      "   SxScene.save(\"before.cs\");\n"
      "   echo(\"editor shown\");\n"
      "}\n";

   ColorI boxColour(U32 x, U32 y)
   {
      return (x < 2 || y < 2 || x > 13 || y > 13) ? ColorI(255, 255, 255, 255) : ColorI(200, 60, 20, 255);
   }
}

TEST(XInputGame, SpritesSelectedMovedScaledAndRotatedWithTheMouseAndKeys)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kSelectionToolMain);
   offscreen::writePng("box.png", 16, 16, boxColour);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("editor shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Selection tool under X");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto move = [&](int x, int y) { return proctest::shell(at + std::to_string(x) + " " + std::to_string(y)); };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 30 " + names); };
   auto report = [&]() { return keys("F8") && game.waitFor("| steps ", kWait); };
   // A drag in small steps, with a key held from the press to the release.
   auto dragFrom = [&](int x0, int y0, int x1, int y1, const std::string& held = "") {
      if (!move(x0, y0))
         return false;
      if (!proctest::shell("xdotool " + (held.empty() ? "" : "keydown " + held + " ") + "mousedown 1"))
         return false;
      for (int i = 1; i <= 4; i++)
         if (!move(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4))
            return false;
      return proctest::shell("xdotool mouseup 1" + (held.empty() ? "" : " keyup " + held) + " sleep 0.3");
   };
   // World to window pixels, as the window reports them.
   ASSERT_TRUE(report());
   float ox = 0, oy = 0, sx = 0, sy = 0;
   {
      std::istringstream in(proctest::lastLine(game.out(), "map ").substr(4));
      ASSERT_TRUE(in >> ox >> oy >> sx >> sy) << game.out();
      ASSERT_GT(sx, 1.0f);
   }
   auto px = [&](float x) { return int(ox + x * sx); };
   auto py = [&](float y) { return int(oy + y * sy); };
   // The window rectangle of the acquired set's area, as the tool finds its
   // handles: left, top, right, bottom pixels.
   auto setRect = [&](int& x0, int& y0, int& x1, int& y1) {
      std::istringstream in(proctest::lastLine(game.out(), "set ").substr(4));
      float l = 0, t = 0, r = 0, b = 0;
      if (!(in >> l >> t >> r >> b))
         return false;
      x0 = int(ox + l * sx);
      y0 = int(oy + t * sy);
      x1 = x0 + int((r - l) * sx) - 1;
      y1 = y0 + int((b - t) * sy) - 1;
      return true;
   };

   // A click on A selects it (selections add no step here).
   ASSERT_TRUE(move(px(15), py(15)));
   ASSERT_TRUE(proctest::shell("xdotool click 1 sleep 0.3"));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "A ").find("| acquired 1 | steps 0"), std::string::npos) << game.out();

   // Dragged about ten units right: its left edge snaps onto x = 20.
   ASSERT_TRUE(dragFrom(px(15), py(15), px(25.3f), py(14.8f)));
   ASSERT_TRUE(game.waitFor("step 1 Move Objects", kWait)) << game.out();
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "A ").find("A 25.000000 15.000000 10.000000 10.000000 0 0 |"),
             std::string::npos)
      << game.out();

   // The right handle dragged past the left edge (x 20) to x 15: flipped,
   // five wide.
   {
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      ASSERT_TRUE(setRect(x0, y0, x1, y1)) << game.out();
      ASSERT_TRUE(dragFrom(x1, (y0 + y1) / 2, px(15), (y0 + y1) / 2));
   }
   ASSERT_TRUE(game.waitFor("step 2 Scale Objects", kWait)) << game.out();
   ASSERT_TRUE(report());
   {
      std::istringstream in(proctest::lastLine(game.out(), "A ").substr(2));
      float x = 0, y = 0, w = 0, h = 0;
      int flip = 0;
      ASSERT_TRUE(in >> x >> y >> w >> h >> flip) << game.out();
      EXPECT_NEAR(x, 17.5f, 1e-3);
      EXPECT_NEAR(w, 5.0f, 1e-3);
      EXPECT_EQ(h, 10.0f);
      EXPECT_EQ(flip, 1);
   }

   // An arrow held down: its repeats and release are one step.
   ASSERT_TRUE(proctest::shell("xdotool keydown Down sleep 0.8 keyup Down sleep 0.3"));
   ASSERT_TRUE(game.waitFor("step 3 Nudge Objects", kWait)) << game.out();

   // A box over both; then an alt-drag from the set's top-right handle
   // turns the set by snapped steps.
   ASSERT_TRUE(dragFrom(px(62), py(46), px(2), py(2)));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "A ").find("| acquired 2 | steps 3"), std::string::npos) << game.out();
   {
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      ASSERT_TRUE(setRect(x0, y0, x1, y1)) << game.out();
      ASSERT_TRUE(dragFrom(x1, y0, x1 + 60, y0 + 220, "alt"));
   }
   ASSERT_TRUE(game.waitFor("step 4 Rotate Objects", kWait)) << game.out();
   ASSERT_TRUE(report());
   {
      // Both turned by the same multiple of 15 degrees.
      const std::string line = proctest::lastLine(game.out(), "A ");
      std::istringstream in(line.substr(2));
      float x = 0, y = 0, w = 0, h = 0, flip = 0, r = 0;
      ASSERT_TRUE(in >> x >> y >> w >> h >> flip >> r) << line;
      EXPECT_GT(std::fabs(r), 1.0f) << line;
      EXPECT_NEAR(std::fmod(std::fabs(r) + 0.01f, 15.0f), 0.01f, 0.05f) << line;
   }

   // Undo everything: the scene file saved before; redo: the edited one.
   ASSERT_TRUE(keys("F2") && game.waitFor("saved after", kWait));
   ASSERT_TRUE(keys("F3") && game.waitFor("undone all", kWait));
   EXPECT_TRUE(testutil::readFile(dir.path() + "/undone.cs") == testutil::readFile(dir.path() + "/before.cs"))
      << game.out();
   ASSERT_TRUE(keys("F4") && game.waitFor("redone all", kWait));
   EXPECT_TRUE(testutil::readFile(dir.path() + "/redone.cs") == testutil::readFile(dir.path() + "/after.cs"))
      << game.out();
   EXPECT_FALSE(testutil::readFile(dir.path() + "/after.cs") == testutil::readFile(dir.path() + "/before.cs"));

   // The level saved and moved to another folder.
   ASSERT_TRUE(report());
   const std::string edited = proctest::lastLine(game.out(), "A ");
   ASSERT_TRUE(keys("F5") && game.waitFor("level saved 1", kWait)) << game.out();
   std::filesystem::create_directories(dir.path() + "/levels");
   std::filesystem::rename(dir.path() + "/level.scn", dir.path() + "/levels/first.scn");

   // Back to the start; the widget over B (still acquired: world 41..49 by
   // 26..34) pressed and released on its cell deletes B.
   ASSERT_TRUE(keys("F3") && game.waitFor("undone all", kWait));
   ASSERT_TRUE(move(px(45), py(30)));
   ASSERT_TRUE(move(px(45) + 1, py(30) + 1));
   ASSERT_TRUE(move(px(41) + 8, py(26) - 10));
   ASSERT_TRUE(proctest::shell("xdotool click 1 sleep 0.3"));
   ASSERT_TRUE(game.waitFor("killing SxB", kWait)) << game.out();
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "A ").find("| B gone |"), std::string::npos) << game.out();

   // The saved level loads back with the edited sprites.
   ASSERT_TRUE(keys("F6") && game.waitFor("loaded ", kWait)) << game.out();
   {
      // Each edited sprite is there with its position, size, flip and
      // rotation ("A <desc> | B <desc> | ...").
      const std::string loaded = proctest::lastLine(game.out(), "loaded ");
      const std::string a = edited.substr(2, edited.find(" | B ") - 2);
      const std::size_t bAt = edited.find(" | B ") + 5;
      const std::string b = edited.substr(bAt, edited.find(" | acquired") - bAt);
      EXPECT_NE(loaded.find(a + ";"), std::string::npos) << loaded << "\n" << edited;
      EXPECT_NE(loaded.find(b + ";"), std::string::npos) << loaded << "\n" << edited;
   }

   ASSERT_TRUE(keys("F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
