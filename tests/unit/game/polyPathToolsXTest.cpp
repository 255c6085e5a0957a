// A level designer's session with the collision polygon tool and the
// path-edit tool on the shared X server: a crate sprite (its image
// generated here) given a polygon with real clicks, a refused click inside
// it, a right-click removal undone, a drag, the edit finished as one step
// of the level's history that undo and redo take back and forth; a path's
// nodes added, dragged and removed and all three undone; the level saved at
// each stage, moved to another folder and loaded back by a second run; and
// a change notice whose script deletes the object it is about.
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
   const char* const kPolyPathToolsMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "$pref::K2D::imageMapFixedMaxTextureSize = 0;\n"
      "function resetCanvas() { if (isObject(Canvas)) Canvas.repaint(); }\n"
      "new GuiControlProfile(GuiDefaultProfile) { modal = true; canKeyFocus = true; };\n"
      "new k2dSceneGraph(PxScene);\n"
      "new LevelBuilderSceneWindow(PxWindow) { Profile = GuiDefaultProfile; Position = \"0 0\"; Extent = \"640 480\"; };\n"
      "new LevelBuilderSceneEdit(PxEdit);\n"
      "new LevelBuilderBaseTool(PxPlain);\n"
      "new LevelBuilderPolyTool(PxPoly);\n"
      "new LevelBuilderPathEditTool(PxPathTool);\n"
      // Image maps load their textures: made once the window is open.
      "function makeLevel()\n"
      "{\n"
      "   datablock k2dImageMapDatablock(PxCrateImage) { imageName = \"crate\";\n"
      "      imageMode = FULL; };\n"
      "   new k2dStaticSprite(PxCrate) { scenegraph = PxScene; imageMap = PxCrateImage; position = \"30 30\";\n"
      "      size = \"20 20\"; rotation = 20; };\n"
      "   new k2dPath(PxPath) { scenegraph = PxScene; };\n"
      "   PxPath.addNode(\"60 20\"); PxPath.addNode(\"90 20\"); PxPath.addNode(\"90 60\");\n"
      "}\n"
      "function LevelBuilderSceneEdit::setHistoryUndoManager(%this, %m) { $history = %m; }\n"
      "function LevelBuilderSceneEdit::onObjectChanged(%this, %id)\n"
      "{\n"
      "   if ($kill && isObject(%id)) { echo(\"script deletes \" @ %id.getName()); %id.delete(); }\n"
      "}\n"
      "function steps(%m) { return %m.getUndoCount() SPC %m.getNextUndoName(); }\n"
      "function waitArrive()\n"
      "{\n"
      "   if (PxWindow.getIsCameraMoving()) { schedule(50, 0, waitArrive); return; }\n"
      "   echo(\"arrived \" @ PxWindow.getCurrentCameraArea());\n"
      "}\n"
      "function polyMode(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   PxEdit.setActiveTool(PxPoly); PxEdit.acquireObject(PxCrate.getId());\n"
      "   echo(\"editing rotation \" @ PxCrate.getRotation());\n"
      "   waitArrive();\n"
      "}\n"
      "function polyReport(%down) { if (%down) echo(\"vertices \" @ PxPoly.getVertexCount() SPC steps($history)); }\n"
      "function polyFinish(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   PxPoly.finishEdit();\n"
      "   if (isObject(PxCrate)) echo(\"finished \" @ PxCrate.getCollisionPolyCount() @ \" at \" @ PxCrate.getRotation());\n"
      "   else echo(\"finished, crate gone\");\n"
      "}\n"
      "function plainMode(%down) { if (%down) { PxEdit.setActiveTool(PxPlain); echo(\"plain \" @ steps(LevelBuilderUndoManager)); } }\n"
      "function pathMode(%down) { if (%down) { PxEdit.setActiveTool(PxPathTool); PxPathTool.editObject(PxPath); echo(\"path mode\"); } }\n"
      "function pathReport(%down) { if (%down) echo(\"nodes \" @ PxPath.getNodeCount() SPC steps(LevelBuilderUndoManager)); }\n"
      "function undoStep(%down) { if (%down) { PxEdit.undo(); echo(\"undone\"); } }\n"
      "function redoStep(%down) { if (%down) { PxEdit.redo(); echo(\"redone\"); } }\n"
      "function saveAs(%name) { PxScene.save(%name); echo(\"saved \" @ %name); }\n"
      "function arm(%down) { if (%down) { $kill = true; echo(\"armed\"); } }\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"F1\", polyMode);\n"
      "GlobalActionMap.bind(keyboard, \"F2\", polyReport);\n"
      "GlobalActionMap.bind(keyboard, \"F3\", polyFinish);\n"
      "GlobalActionMap.bind(keyboard, \"F4\", plainMode);\n"
      "GlobalActionMap.bind(keyboard, \"F8\", pathMode);\n"
      "GlobalActionMap.bind(keyboard, \"F9\", pathReport);\n"
      "GlobalActionMap.bind(keyboard, \"z\", undoStep);\n"
      "GlobalActionMap.bind(keyboard, \"y\", redoStep);\n"
      "function saveAfter(%down) { if (%down) saveAs(\"after.cs\"); }\n"
      "function saveUndone(%down) { if (%down) saveAs(\"undone.cs\"); }\n"
      "function saveRedone(%down) { if (%down) saveAs(\"redone.cs\"); }\n"
      "function savePathUndone(%down) { if (%down) saveAs(\"pathundone.cs\"); }\n"
      "GlobalActionMap.bind(keyboard, \"a\", saveAfter);\n"
      "GlobalActionMap.bind(keyboard, \"u\", saveUndone);\n"
      "GlobalActionMap.bind(keyboard, \"r\", saveRedone);\n"
      "GlobalActionMap.bind(keyboard, \"p\", savePathUndone);\n"
      "GlobalActionMap.bind(keyboard, \"k\", arm);\n"
      "GlobalActionMap.bind(keyboard, \"F10\", leave);\n"
      "if (!createCanvas(\"Polygon and path tools under X\")) { echo(\"no window\"); quit(); }\n"
      "else\n"
      "{\n"
      "   makeLevel();\n"
      "   Canvas.setContent(PxWindow);\n"
      "   PxWindow.setSceneGraph(PxScene);\n"
      "   PxWindow.setCurrentCameraArea(0, 0, 100, 75);\n"
      "   PxWindow.setSceneEdit(PxEdit);\n"
      "   PxEdit.addTool(PxPlain, true); PxEdit.addTool(PxPoly); PxEdit.addTool(PxPathTool);\n"
      "   PxEdit.setActiveTool(PxPlain);\n"
      "   PxScene.save(\"start.cs\");\n"
      "   echo(\"editor shown\");\n"
      "}\n";

   // The second run: the level saved after the edit, from its new folder
   // (without a window: the crate shows no image).
   const char* const kReload =
      "enableWinConsole(true);\n"
      "exec(\"levels/after.cs\");\n"
      "PxScene.performPostInit();\n"
      "echo(\"reloaded poly \" @ PxCrate.getCollisionPolyCount() @ \" rotation \" @ PxCrate.getRotation()"
      " @ \" path \" @ PxPath.getNodeCount());\n"
      "quit();\n";

   ColorI crateColour(U32 x, U32 y)
   {
      return ((x / 8) + (y / 8)) % 2 ? ColorI(160, 110, 40, 255) : ColorI(120, 80, 30, 255);
   }
}

TEST(XInputGame, CollisionPolygonAndPathNodesEditedWithTheMouse)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kPolyPathToolsMain);
   offscreen::writePng("crate.png", 32, 32, crateColour);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("editor shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Polygon and path tools under X");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 40 " + names); };
   auto step = [&](const std::string& key, const std::string& said) { return keys(key) && game.waitFor(said, kWait); };

   // ---- The crate's polygon: taking it up with the tool active edits it.
   // The view glides onto the crate (its turned box grown by a unit); the
   // crate itself stands upright meanwhile.
   ASSERT_TRUE(step("F1", "editing rotation 0")) << game.out();
   ASSERT_TRUE(game.waitFor("arrived ", kWait)) << game.out();
   const std::string out = game.out();
   // The area's corners.
   float ax = 0, ay = 0, bx = 0, by = 0;
   ASSERT_EQ(std::sscanf(out.c_str() + out.rfind("arrived ") + 8, "%f %f %f %f", &ax, &ay, &bx, &by), 4) << out;
   const float aw = bx - ax, ah = by - ay;
   ASSERT_GT(aw, 20.0f);
   ASSERT_LT(aw, 60.0f);
   EXPECT_LT(ax, 20.0f);
   // A point of the crate's frame (-1..1 over its 20 x 20 box at (30, 30))
   // as a window pixel.
   auto px = [&](double lx, double ly) {
      const double wx = 30 + 10 * lx, wy = 30 + 10 * ly;
      return std::to_string(int((wx - ax) * 640.0 / aw)) + " " + std::to_string(int((wy - ay) * 480.0 / ah));
   };
   auto click = [&](double lx, double ly, int button = 1) {
      return proctest::shell("sleep 0.6; " + at + px(lx, ly) + " click " + std::to_string(button));
   };

   ASSERT_TRUE(click(-0.8, -0.8));
   ASSERT_TRUE(click(0.8, -0.8));
   ASSERT_TRUE(click(0.0, 0.8));
   ASSERT_TRUE(step("F2", "vertices 3 3 Add Vertex")) << game.out();
   // Inside the triangle: refused.
   ASSERT_TRUE(click(0.0, 0.0));
   ASSERT_TRUE(step("F2", "vertices 3 3 Add Vertex")) << game.out();
   // A right click removes a vertex; undo puts it back.
   ASSERT_TRUE(click(0.0, 0.8, 3));
   ASSERT_TRUE(step("F2", "vertices 2 4 Remove Vertex")) << game.out();
   ASSERT_TRUE(step("z", "undone"));
   ASSERT_TRUE(step("F2", "vertices 3 3 Add Vertex")) << game.out();
   // A vertex dragged outward.
   ASSERT_TRUE(proctest::shell("sleep 0.6; " + at + px(0.8, -0.8) + " mousedown 1"));
   ASSERT_TRUE(proctest::shell(at + px(0.85, -0.3)));
   ASSERT_TRUE(proctest::shell(at + px(0.9, 0.1)));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1"));
   ASSERT_TRUE(step("F2", "vertices 3 4 Move Vertex")) << game.out();

   // Finished: one step of the level's history; the crate turned back.
   ASSERT_TRUE(step("F3", "finished 3 at 20")) << game.out();
   ASSERT_TRUE(step("a", "saved after.cs")) << game.out();
   ASSERT_TRUE(step("F4", "plain 1 Collision Poly")) << game.out();
   ASSERT_TRUE(step("z", "undone"));
   ASSERT_TRUE(step("u", "saved undone.cs")) << game.out();
   ASSERT_TRUE(step("y", "redone"));
   ASSERT_TRUE(step("r", "saved redone.cs")) << game.out();

   // ---- The path: a node added on the closing segment, one dragged (and
   // snapped to the grid), one removed; all three undone.
   ASSERT_TRUE(step("F8", "path mode")) << game.out();
   auto world = [&](double x, double y) { return std::to_string(int(x * 6.4)) + " " + std::to_string(int(y * 6.4)); };
   ASSERT_TRUE(proctest::shell("sleep 0.6; " + at + world(75, 45) + " click 1"));
   ASSERT_TRUE(step("F9", "nodes 4 2 Add Path Node")) << game.out();
   ASSERT_TRUE(proctest::shell("sleep 0.6; " + at + world(90, 20) + " mousedown 1"));
   ASSERT_TRUE(proctest::shell(at + world(88, 22)));
   ASSERT_TRUE(proctest::shell(at + world(85.2, 25.2)));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1"));
   ASSERT_TRUE(step("F9", "nodes 4 3 Move Path Node")) << game.out();
   ASSERT_TRUE(proctest::shell("sleep 0.6; " + at + world(90, 60) + " click 3"));
   ASSERT_TRUE(step("F9", "nodes 3 4 Remove Path Node")) << game.out();
   ASSERT_TRUE(step("z", "undone"));
   ASSERT_TRUE(step("z", "undone"));
   ASSERT_TRUE(step("z", "undone"));
   ASSERT_TRUE(step("F9", "nodes 3 1 Collision Poly")) << game.out();
   ASSERT_TRUE(step("p", "saved pathundone.cs")) << game.out();

   // ---- The crate's change notice deletes the crate as its edit ends: no
   // step is left for it, and nothing breaks.
   ASSERT_TRUE(step("F1", "editing rotation 0")) << game.out();
   ASSERT_TRUE(game.waitFor("arrived ", kWait)) << game.out();
   ASSERT_TRUE(click(-0.5, -0.5));
   ASSERT_TRUE(click(0.5, -0.5));
   ASSERT_TRUE(click(0.5, 0.5));
   ASSERT_TRUE(step("k", "armed")) << game.out();
   ASSERT_TRUE(step("F3", "finished, crate gone")) << game.out();
   ASSERT_TRUE(step("F4", "plain 0 ")) << game.out();
   ASSERT_TRUE(keys("F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_NE(r.out.find("script deletes PxCrate"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;

   // The level with the polygon undone is the level before the edit; with
   // it redone, the level after; and the path's three steps undone leave
   // the level as it was after the polygon.
   const std::string start = testutil::readFile(dir.path() + "/start.cs");
   const std::string after = testutil::readFile(dir.path() + "/after.cs");
   ASSERT_NE(start.find("PxCrate"), std::string::npos);
   EXPECT_NE(after, start);
   EXPECT_EQ(testutil::readFile(dir.path() + "/undone.cs"), start);
   EXPECT_EQ(testutil::readFile(dir.path() + "/redone.cs"), after);
   EXPECT_EQ(testutil::readFile(dir.path() + "/pathundone.cs"), after);

   // Moved to another folder and loaded back by a new run.
   std::filesystem::create_directories(dir.path() + "/levels");
   std::filesystem::rename(dir.path() + "/after.cs", dir.path() + "/levels/after.cs");
   testutil::writeFile("reload.cs", kReload);
   proctest::Result again = proctest::run(dir.path(), {"reload.cs"}, "", 60000);
   EXPECT_NE(again.out.find("reloaded poly 3 rotation 20 path 3"), std::string::npos) << again.out << again.err;
}
