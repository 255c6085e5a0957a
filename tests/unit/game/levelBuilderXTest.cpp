// A level designer's session with the level builder on the shared X server:
// a scene loaded from a level file shown in an editor window with a tool
// made by script; objects picked and dragged with the real mouse (the tool
// leaves the mouse to the window's script, which acquires and moves),
// deleted, grouped and broken apart from keys, all three undone and redone,
// the scene saved at each stage, and an object the script deletes in the
// middle of a drag.
#include "processUtil.h"
#include "testUtil.h"
#include "xGameUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   // World (0, 0)-(100, 75) on 640 x 480 pixels: 6.4 pixels a unit.
   const char* const kLevelBuilderLevel =
      "new k2dSceneGraph(LbPlayScene) {\n"
      "   new k2dSceneObject(LbPlayA) { position = \"10 10\"; size = \"8 8\"; };\n"
      "   new k2dSceneObject(LbPlayB) { position = \"30 10\"; size = \"8 8\"; };\n"
      "   new k2dSceneObject(LbPlayC) { position = \"50 10\"; size = \"8 8\"; };\n"
      "   new k2dSceneObjectGroup(LbPlayPair) {\n"
      "      new k2dSceneObject(LbPlayD) { position = \"10 40\"; size = \"8 8\"; };\n"
      "      new k2dSceneObject(LbPlayE) { position = \"30 40\"; size = \"8 8\"; };\n"
      "   };\n"
      "   new k2dSceneObject(LbPlayF) { position = \"70 40\"; size = \"8 8\"; };\n"
      "};\n";

   // The main script. It runs the level before any window exists and saves start.cs as soon as the
   // edit objects are wired up, before the test can send input, so that file is the baseline for
   // the later comparisons. The callbacks and key handlers echo a line that the test waits for.
   // $drag, $dragFrom, $dragAt and $dragEvents carry a drag from press to release, and onMouseDown
   // resets $drag and $dragEvents on each press. Key handlers act only when %down is set, so a
   // press and its release count once.
   const char* const kLevelBuilderMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "new GuiControlProfile(GuiDefaultProfile) { modal = true; canKeyFocus = true; };\n"
      "exec(\"level.cs\");\n"
      "new LevelBuilderSceneEdit(LbPlayEdit);\n"
      "new LevelBuilderBaseTool(LbPlayTool);\n"
      "new LevelBuilderSceneWindow(LbPlayWindow) { Profile = GuiDefaultProfile; Position = \"0 0\"; Extent = \"640 480\"; };\n"
      "LbPlayWindow.setSceneGraph(LbPlayScene);\n"
      "LbPlayWindow.setCurrentCameraArea(0, 0, 100, 75);\n"
      "LbPlayWindow.setSceneEdit(LbPlayEdit);\n"
      "LbPlayEdit.addTool(LbPlayTool, true);\n"
      "LbPlayEdit.setActiveTool(LbPlayTool);\n"
      "LbPlayScene.save(\"start.cs\");\n"
      "function LevelBuilderSceneEdit::onObjectDeleted(%this, %o) { echo(\"deleted \" @ %o.getName()); }\n"
      "function LevelBuilderSceneEdit::onAcquireObject(%this, %o) { echo(\"acquired \" @ %o.getName()); }\n"
      "function LevelBuilderSceneEdit::onAcquireObjectSet(%this, %s) { echo(\"acquired set of \" @ %s.getCount()); }\n"
      "function refreshTreeView() { echo(\"tree refreshed\"); }\n"
      // The tool leaves the mouse unhandled: the window's script edits.
      "function LbPlayWindow::onMouseDown(%this, %mod, %pos, %clicks)\n"
      "{\n"
      "   %hit = getWord(LbPlayScene.pickPoint(%pos), 0);\n"
      "   if (!(%mod & 3)) LbPlayEdit.clearAcquisition();\n"
      "   $drag = \"\";\n"
      "   if (%hit !$= \"\") { LbPlayEdit.acquireObject(%hit); $drag = %hit; $dragFrom = %pos; $dragAt = %hit.getPosition(); }\n"
      "   $dragEvents = 0;\n"
      "   echo(\"down \" @ %hit.getName());\n"
      "}\n"
      "function LbPlayWindow::onMouseDragged(%this, %mod, %pos, %clicks)\n"
      "{\n"
      "   $dragEvents++;\n"
      "   if ($killDuringDrag && $dragEvents == 2 && isObject($drag)) { echo(\"script deletes \" @ $drag.getName()); $drag.delete(); }\n"
      "   if (!isObject($drag)) { echo(\"drag without object\"); return; }\n"
      "   %dx = getWord(%pos, 0) - getWord($dragFrom, 0); %dy = getWord(%pos, 1) - getWord($dragFrom, 1);\n"
      "   $drag.setPosition(getWord($dragAt, 0) + %dx, getWord($dragAt, 1) + %dy);\n"
      "}\n"
      "function LbPlayWindow::onMouseUp(%this, %mod, %pos, %clicks)\n"
      "{\n"
      "   if (isObject($drag)) echo(\"dropped \" @ $drag.getName() @ \" at \" @ mFloor($drag.getPositionX() + 0.5) SPC mFloor($drag.getPositionY() + 0.5));\n"
      "   else echo(\"dropped nothing\");\n"
      "}\n"
      "function onDeleteKey(%down) { if (%down) LbPlayEdit.deleteAcquiredObjects(); }\n"
      "function onGroupKey(%down) { if (%down) { LbPlayEdit.groupAcquiredObjects(); echo(\"grouped\"); } }\n"
      "function onBreakKey(%down) { if (%down) { LbPlayEdit.breakApartAcquiredObjects(); echo(\"broken apart\"); } }\n"
      "function onUndoKey(%down) { if (%down) { LbPlayEdit.undo(); echo(\"undo left \" @ LevelBuilderUndoManager.getUndoCount()); } }\n"
      "function onRedoKey(%down) { if (%down) { LbPlayEdit.redo(); echo(\"redo left \" @ LevelBuilderUndoManager.getRedoCount()); } }\n"
      "function saveAs(%name) { LbPlayScene.save(%name); echo(\"saved \" @ %name); }\n"
      "function onSaveAfterKey(%down) { if (%down) saveAs(\"after.cs\"); }\n"
      "function onSaveUndoneKey(%down) { if (%down) saveAs(\"undone.cs\"); }\n"
      "function onSaveRedoneKey(%down) { if (%down) saveAs(\"redone.cs\"); }\n"
      "function onKillKey(%down) { if (%down) { $killDuringDrag = true; echo(\"armed\"); } }\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"delete\", onDeleteKey);\n"
      "GlobalActionMap.bind(keyboard, \"g\", onGroupKey);\n"
      "GlobalActionMap.bind(keyboard, \"b\", onBreakKey);\n"
      "GlobalActionMap.bind(keyboard, \"z\", onUndoKey);\n"
      "GlobalActionMap.bind(keyboard, \"y\", onRedoKey);\n"
      "GlobalActionMap.bind(keyboard, \"F5\", onSaveAfterKey);\n"
      "GlobalActionMap.bind(keyboard, \"F6\", onSaveUndoneKey);\n"
      "GlobalActionMap.bind(keyboard, \"F7\", onSaveRedoneKey);\n"
      "GlobalActionMap.bind(keyboard, \"k\", onKillKey);\n"
      "GlobalActionMap.bind(keyboard, \"F10\", leave);\n"
      "if (!createCanvas(\"Level builder under X\")) { echo(\"no window\"); quit(); }\n"
      "else { Canvas.setContent(LbPlayWindow); echo(\"editor shown\"); }\n";
}

// The steps depend on each other: the three edits fill the undo stack that z and y walk through,
// all scene saves are finished before the drags change F, and the second drag starts where the
// first one dropped F. The saved files are compared only after the game has exited.
TEST(XInputGame, LevelBuilderEditsASavedSceneWithTheMouseAndKeys)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   // The scripts are written under relative names and the results are read through dir.path(), so
   // both must mean the same folder, which is also the one the game starts in.
   testutil::ScopedTempDir dir;
   testutil::writeFile("level.cs", kLevelBuilderLevel);
   testutil::writeFile("main.cs", kLevelBuilderMain);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   // Printed only when createCanvas succeeded; otherwise the script prints "no window" and quits.
   // It is also the last line of the script, so the key bindings are already in place.
   ASSERT_TRUE(game.waitFor("editor shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Level builder under X");
   ASSERT_FALSE(window.empty());
   // Ends in a space so that a pixel pair can follow. Coordinates count from the window's corner,
   // which keeps the test independent of where the window stands.
   const std::string at = "xdotool mousemove --window " + window + " ";
   // A world point's pixel.
   auto px = [](double x, double y) { return std::to_string(int(x * 6.4)) + " " + std::to_string(int(y * 6.4)); };
   // Move and click go in one xdotool call, so the button is pressed where the pointer has just
   // been put: click(10, 10) becomes "64 64 click 1".
   auto click = [&](double x, double y) { return proctest::shell("sleep 0.6; " + at + px(x, y) + " click 1"); };
   // Names are separated by spaces and pressed in turn, so "z z z" is three separate presses.
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 40 " + names); };

   // Pick A and delete it.
   ASSERT_TRUE(click(10, 10));
   ASSERT_TRUE(game.waitFor("acquired LbPlayA", kWait)) << game.out();
   ASSERT_TRUE(keys("Delete"));
   ASSERT_TRUE(game.waitFor("deleted LbPlayA", kWait)) << game.out();

   // B, then C with shift held: group them.
   ASSERT_TRUE(click(30, 10));
   ASSERT_TRUE(game.waitFor("acquired LbPlayB", kWait)) << game.out();
   // With shift held, %mod & 3 is not zero and onMouseDown skips clearAcquisition, so B stays
   // acquired when C joins it. Shift is released in the same command, before the plain "g" that
   // follows.
   ASSERT_TRUE(
      proctest::shell("sleep 0.6; xdotool keydown shift; " + at + px(50, 10) + " click 1; xdotool keyup shift"));
   // Grouping works on whatever is acquired at that moment, so both objects must be in the set
   // before the key is sent.
   ASSERT_TRUE(game.waitFor("acquired set of 2", kWait)) << game.out();
   ASSERT_TRUE(keys("g"));
   ASSERT_TRUE(game.waitFor("grouped", kWait)) << game.out();

   // D out of its pair.
   ASSERT_TRUE(click(10, 40));
   // onMouseDown prints this line after its acquireObject call, so the acquisition has been made
   // before "b" is pressed.
   ASSERT_TRUE(game.waitFor("down LbPlayD", kWait)) << game.out();
   ASSERT_TRUE(keys("b"));
   // As with "grouped", this says only that the call returned; whether the scene changed shows in
   // the saved files.
   ASSERT_TRUE(game.waitFor("broken apart", kWait)) << game.out();

   // Saved after, undone three times and saved, redone and saved.
   ASSERT_TRUE(keys("F5"));
   ASSERT_TRUE(game.waitFor("saved after.cs", kWait)) << game.out();
   ASSERT_TRUE(keys("z z z"));
   // The count is printed after each undo, so 0 means that the break, the group and the delete
   // have all been taken back. Saving earlier would catch a scene undone halfway.
   ASSERT_TRUE(game.waitFor("undo left 0", kWait)) << game.out();
   ASSERT_TRUE(keys("F6"));
   ASSERT_TRUE(game.waitFor("saved undone.cs", kWait)) << game.out();
   ASSERT_TRUE(keys("y y y"));
   ASSERT_TRUE(game.waitFor("redo left 0", kWait)) << game.out();
   ASSERT_TRUE(keys("F7"));
   // This save has to finish before the drags below, because they move and then delete F, and
   // redone.cs must still match after.cs.
   ASSERT_TRUE(game.waitFor("saved redone.cs", kWait)) << game.out();

   // A drag moves F by whole units; then, armed, the script deletes the
   // object it drags on the second drag event; the drag goes on to its end.
   ASSERT_TRUE(proctest::shell("sleep 0.6; " + at + px(70, 40) + " mousedown 1"));
   // The press must have been handled before the pointer moves, since it records the start point
   // and F's position that the drag is computed from.
   ASSERT_TRUE(game.waitFor("down LbPlayF", kWait)) << game.out();
   // Each drag event sets F to its starting position plus the whole distance from the press, not
   // to a sum of small steps. At (75, 45) that is (70, 40) + (5, 5), and at (80, 50) it is (70,
   // 40) + (10, 10), so a merged motion event would not change the end.
   ASSERT_TRUE(proctest::shell(at + px(75, 45)));
   ASSERT_TRUE(proctest::shell(at + px(80, 50)));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1"));
   ASSERT_TRUE(game.waitFor("dropped LbPlayF at 80 50", kWait)) << game.out();
   ASSERT_TRUE(keys("k"));
   // Arming comes after the first drop; set earlier, the flag would delete F during the drag that
   // is meant to move it.
   ASSERT_TRUE(game.waitFor("armed", kWait)) << game.out();
   ASSERT_TRUE(proctest::shell("sleep 0.6; " + at + px(80, 50) + " mousedown 1"));
   ASSERT_TRUE(game.waitFor("down LbPlayF", kWait)) << game.out();
   // At least two drag events are needed, because the script deletes F when $dragEvents reaches 2.
   // Later events find no object and return early, and the release then takes the "dropped
   // nothing" branch.
   for (int i = 1; i <= 4; i++)
      ASSERT_TRUE(proctest::shell(at + px(80 - i, 50 - i)));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1"));
   ASSERT_TRUE(game.waitFor("dropped nothing", kWait)) << game.out();
   ASSERT_TRUE(keys("F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   // "dropped nothing" would also appear after a press that hit no object, so this line proves
   // that F was deleted during the drag.
   EXPECT_NE(r.out.find("script deletes LbPlayF"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;

   // The scene saved after undoing all three steps is the scene loaded.
   const std::string start = testutil::readFile(dir.path() + "/start.cs");
   // Makes sure the baseline has real content, since two empty files would also compare equal
   // below.
   ASSERT_NE(start.find("LbPlayPair"), std::string::npos);
   EXPECT_EQ(testutil::readFile(dir.path() + "/undone.cs"), start);
   const std::string after = testutil::readFile(dir.path() + "/after.cs");
   // Without this check, edits that changed nothing would still pass both equality tests.
   EXPECT_NE(after, start);
   EXPECT_EQ(testutil::readFile(dir.path() + "/redone.cs"), after);
}
