// The mount and link-point tools played with a real mouse and keyboard on
// the shared X server: sprites of a generated sheet mounted onto a link
// point the object snapped to, undone and redone; an object attached to a
// path node; a dismount by script; link points added and removed on the
// zoomed parent, their removal undone under the same ids; an object whose
// finished edit its own callback deletes; then the scene saved, moved to
// another folder and loaded back with the mount and the path attachment
// in place. The script's log is the test's view of what happened.
#include "processUtil.h"
#include "testUtil.h"
#include "unit/offscreenTestUtil.h"
#include "xGameUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
   // World (0, 0)-(100, 75) on 640 x 480 pixels: 6.4 pixels a unit.
   const char* const kMountToolMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "$pref::K2D::imageMapFixedMaxTextureSize = 0;\n"
      "function resetCanvas() { if (isObject(Canvas)) Canvas.repaint(); }\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   canKeyFocus = true; };\n"
      "new k2dSceneGraph(MxScene);\n"
      "new LevelBuilderSceneEdit(MxEdit);\n"
      "new LevelBuilderMountTool(MxMount);\n"
      "new LevelBuilderLinkPointTool(MxLinks);\n"
      "new GuiControl(MxScreen) { Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new LevelBuilderSceneWindow(MxWindow) { Profile = GuiDefaultProfile; Position = \"0 0\"; Extent = \"640 480\"; };\n"
      "};\n"
      "function sprite(%name, %x, %y, %w, %h, %frame)\n"
      "{\n"
      "   %s = new k2dStaticSprite(%name) { Position = %x SPC %y; Size = %w SPC %h; };\n"
      "   %s.scenegraph = MxScene;\n"
      "   %s.setImageMap(MxSheet, %frame);\n"
      "   return %s;\n"
      "}\n"
      // Image maps load their textures: made once the window is open.
      "function makeLevel()\n"
      "{\n"
      "   datablock k2dImageMapDatablock(MxSheet) { imageName = \"sheet\"; cellWidth = 16; cellHeight = 16;\n"
      "      filterMode = NONE; };\n"
      "   sprite(MxParent, 30, 40, 20, 20, 0).addLinkPoint(\"0.5 0\");\n"
      "   MxParent.mountID = 7;\n"
      "   sprite(MxChild, 80, 60, 6, 6, 1);\n"
      "   sprite(MxRider, 20, 65, 4, 4, 2);\n"
      "   sprite(MxDoomed, 8, 8, 4, 4, 3);\n"
      "   new k2dPath(MxPath) { scenegraph = MxScene; };\n"
      "   MxPath.addNode(\"60 10\"); MxPath.addNode(\"90 10\"); MxPath.addNode(\"90 30\");\n"
      "   MxRider.mountID = 9;\n"
      "}\n"
      "function steps() { return LevelBuilderUndoManager.getUndoCount() SPC LevelBuilderUndoManager.getNextUndoName(); }\n"
      "function where(%o) { return mFloor(%o.getPositionX() + 0.5) SPC mFloor(%o.getPositionY() + 0.5); }\n"
      "function on(%o)\n"
      "{\n"
      "   if (%o.getMountedParent()) return %o.getMountedParent().getName();\n"
      "   if (%o.getAttachedToPath()) return %o.getAttachedToPath().getName();\n"
      "   return \"none\";\n"
      "}\n"
      "function state(%o) { return %o.getName() @ \" at \" @ where(%o) @ \" on \" @ on(%o) @ \", \" @ steps(); }\n"
      "function linkIds(%o)\n"
      "{\n"
      "   %ids = \"\";\n"
      "   for (%i = 1; %i <= 8; %i++) { %p = %o.getLinkPoint(%i); if (getWord(%p, 0) != 0 || getWord(%p, 1) != 0) %ids = %ids SPC %i; }\n"
      "   return \"ids\" @ %ids @ \" of \" @ %o.getLinkCount();\n"
      "}\n"
      "function LevelBuilderMountTool::onFinishEdit(%this, %id)\n"
      "{\n"
      "   if (%id == MxDoomed.getId()) { MxDoomed.delete(); echo(\"doomed deleted, \" @ steps()); return; }\n"
      "   echo(\"finished \" @ state(%id));\n"
      "}\n"
      "function mountChild(%down) { if (%down) { MxEdit.setActiveTool(MxMount); MxMount.editObject(MxChild); echo(\"editing child\"); } }\n"
      "function mountRider(%down) { if (%down) { MxMount.editObject(MxRider); echo(\"editing rider\"); } }\n"
      "function mountDoomed(%down) { if (%down) { MxMount.editObject(MxDoomed); echo(\"editing doomed\"); } }\n"
      "function dismountChild(%down) { if (%down) { MxMount.dismountObject(MxEdit, MxChild); echo(\"dismounted \" @ state(MxChild)); } }\n"
      "function editLinks(%down) { if (%down) { MxEdit.setActiveTool(MxLinks); MxLinks.editObject(MxParent); echo(\"linking\"); } }\n"
      "function showLinks(%down) { if (%down) echo(\"links \" @ linkIds(MxParent) @ \", \" @ steps()); }\n"
      "function endLinks(%down) { if (%down) { MxLinks.finishEdit(); MxEdit.setActiveTool(MxMount); echo(\"links done\"); } }\n"
      "function undoStep(%down) { if (%down) { MxEdit.undo(); echo(\"undone \" @ state(MxChild)); } }\n"
      "function redoStep(%down) { if (%down) { MxEdit.redo(); echo(\"redone \" @ state(MxChild)); } }\n"
      "function saveLevel(%down) { if (%down) { MxScene.save(\"level.cs\"); echo(\"saved\"); } }\n"
      "function loadLevel(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   MxScene.delete();\n"
      "   exec(\"levels/level.cs\");\n"
      "   MxScene.performPostInit();\n"
      "   echo(\"loaded \" @ MxChild.getName() @ \" at \" @ where(MxChild) @ \" on \" @ on(MxChild) @ \", rider on \" @ on(MxRider)\n"
      "      @ \", \" @ linkIds(MxParent));\n"
      "}\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"m\", mountChild);\n"
      "GlobalActionMap.bind(keyboard, \"p\", mountRider);\n"
      "GlobalActionMap.bind(keyboard, \"x\", mountDoomed);\n"
      "GlobalActionMap.bind(keyboard, \"d\", dismountChild);\n"
      "GlobalActionMap.bind(keyboard, \"k\", editLinks);\n"
      "GlobalActionMap.bind(keyboard, \"i\", showLinks);\n"
      "GlobalActionMap.bind(keyboard, \"j\", endLinks);\n"
      "GlobalActionMap.bind(keyboard, \"z\", undoStep);\n"
      "GlobalActionMap.bind(keyboard, \"y\", redoStep);\n"
      "GlobalActionMap.bind(keyboard, \"F7\", saveLevel);\n"
      "GlobalActionMap.bind(keyboard, \"F9\", loadLevel);\n"
      "GlobalActionMap.bind(keyboard, \"F10\", leave);\n"
      "if (!createCanvas(\"Mount tools under X\")) { echo(\"no window\"); quit(); }\n"
      "else\n"
      "{\n"
      "   makeLevel();\n"
      "   Canvas.setContent(MxScreen);\n"
      "   MxWindow.setSceneGraph(MxScene);\n"
      "   MxWindow.setCurrentCameraArea(\"0 0 100 75\");\n"
      "   MxWindow.setSceneEdit(MxEdit);\n"
      "   MxEdit.addTool(MxMount, true);\n"
      "   MxEdit.addTool(MxLinks);\n"
      "   echo(\"editor shown\");\n"
      "}\n";
}

TEST(XInputGame, ObjectsMountedAndLinkPointsEditedWithTheMouse)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kMountToolMain);
   offscreen::writePng("sheet.png", 64, 16, offscreen::fourFrameColour);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("editor shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Mount tools under X");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   struct Pixel
   {
      int x, y;
   };
   // A world point's pixel while the camera shows the whole level.
   auto px = [](double x, double y) { return Pixel{int(x * 6.4), int(y * 6.4)}; };
   // The mouse comes from a pixel beside the point (the preview follows),
   // then clicks on it.
   auto clickAt = [&](Pixel p, int button = 1) {
      const std::string beside = std::to_string(p.x + 2) + " " + std::to_string(p.y + 2);
      const std::string there = std::to_string(p.x) + " " + std::to_string(p.y);
      return proctest::shell("sleep 0.6; " + at + beside + "; sleep 0.2; " + at + there + " click " +
                             std::to_string(button));
   };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 40 " + names); };
   auto step = [&](const std::string& key, const std::string& said) { return keys(key) && game.waitFor(said, kWait); };

   // The child, near the parent's link point (35, 40), snaps onto it.
   ASSERT_TRUE(step("m", "editing child")) << game.out();
   ASSERT_TRUE(clickAt(px(34, 39)));
   ASSERT_TRUE(game.waitFor("finished MxChild at 35 40 on MxParent, 1 Mount Object", kWait)) << game.out();
   ASSERT_TRUE(step("z", "undone MxChild at 80 60 on none, 0")) << game.out();
   ASSERT_TRUE(step("y", "redone MxChild at 35 40 on MxParent, 1 Mount Object")) << game.out();

   // The rider, next to the path's first node, rides the path from it.
   ASSERT_TRUE(step("p", "editing rider")) << game.out();
   ASSERT_TRUE(clickAt(px(61, 11)));
   ASSERT_TRUE(game.waitFor("finished MxRider at 60 10 on MxPath, 2 Attach to Path", kWait)) << game.out();

   // Dismounted by script: aside by (10, 10); undone, mounted again.
   ASSERT_TRUE(step("d", "dismounted MxChild at 45 50 on none, 3 Dismount Object")) << game.out();
   ASSERT_TRUE(step("z", "undone MxChild at 35 40 on MxParent, 2 Attach to Path")) << game.out();

   // Link points on the parent, zoomed to 21.8 pixels a unit about (30, 40):
   // two added, both removed with the right button, the removals undone.
   ASSERT_TRUE(step("k", "linking")) << game.out();
   ASSERT_TRUE(proctest::shell("sleep 1"));   // the camera's half-second move
   ASSERT_TRUE(clickAt(Pixel{211, 131}));
   ASSERT_TRUE(clickAt(Pixel{211, 349}));
   ASSERT_TRUE(step("i", "links ids 1 2 3 of 3, 4 Add Link Point")) << game.out();
   ASSERT_TRUE(clickAt(Pixel{211, 131}, 3));
   ASSERT_TRUE(clickAt(Pixel{211, 349}, 3));
   ASSERT_TRUE(step("i", "links ids 1 of 1, 6 Remove Link Point")) << game.out();
   ASSERT_TRUE(step("z", "undone MxChild")) << game.out();
   ASSERT_TRUE(step("i", "links ids 1 3 of 2, 5 Remove Link Point")) << game.out();
   ASSERT_TRUE(step("z", "undone MxChild")) << game.out();
   ASSERT_TRUE(step("i", "links ids 1 2 3 of 3, 4 Add Link Point")) << game.out();
   ASSERT_TRUE(step("j", "links done")) << game.out();
   ASSERT_TRUE(proctest::shell("sleep 1"));

   // An object whose finished edit its own callback deletes: its move step
   // goes with it.
   ASSERT_TRUE(step("x", "editing doomed")) << game.out();
   ASSERT_TRUE(clickAt(px(12, 70)));
   ASSERT_TRUE(game.waitFor("doomed deleted, 4 Add Link Point", kWait)) << game.out();

   // Saved, moved to another folder, loaded back.
   ASSERT_TRUE(step("F7", "saved")) << game.out();
   std::filesystem::create_directories(dir.path() + "/levels");
   std::filesystem::rename(dir.path() + "/level.cs", dir.path() + "/levels/level.cs");
   ASSERT_TRUE(step("F9", "loaded MxChild at 35 40 on MxParent, rider on MxPath, ids 1 2 3 of 3")) << game.out();

   ASSERT_TRUE(keys("F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
