// The GUI editor played with a real mouse and keyboard: the program runs on
// the shared X server (Xvfb) and xdotool selects and drags a control, drags another with
// Shift held so it keeps its row, sizes it by a handle, deletes one with the
// Delete key, and finally selects a control whose callback deletes the
// editor itself.
#include "../../game/xGameUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   const char* const kGuiEditorMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fontColor = \"255 255 255\"; };\n"
      "new GuiControlProfile(EdDeskProfile) { opaque = true; modal = true; fillColor = \"0 0 60\"; };\n"
      "new GuiControlProfile(EdBoxProfile) { opaque = true; modal = true; fillColor = \"200 120 0\"; };\n"
      "new GuiControlProfile(EdEditorProfile) { modal = true; canKeyFocus = true; };\n"
      "new GuiControl(EdDesk) { profile = EdDeskProfile; position = \"0 0\"; extent = \"640 480\";\n"
      "   new GuiControl(EdScreen) { position = \"0 0\"; extent = \"640 480\";\n"
      "      new GuiControl(EdBoxA) { profile = EdBoxProfile; position = \"100 100\"; extent = \"80 60\"; };\n"
      "      new GuiControl(EdBoxB) { profile = EdBoxProfile; position = \"300 100\"; extent = \"80 60\"; };\n"
      "   };\n"
      "   new GuiEditCtrl(EdEditor) { profile = EdEditorProfile; position = \"0 0\"; extent = \"640 480\"; };\n"
      "};\n"
      "function EdEditor::onAddSelected(%this, %id)\n"
      "{\n"
      "   echo(\"added \" @ %id.getName());\n"
      "   if ($armed) { %this.delete(); echo(\"editor deleted itself\"); }\n"
      "}\n"
      "function EdEditor::onDelete(%this) { echo(\"deleting \" @ getWord(%this.getSelected(), 0).getName()); }\n"
      "function box(%b) { return isObject(%b) ? %b.getPosition() SPC %b.getExtent() : \"gone\"; }\n"
      "function report(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   echo(\"A \" @ box(EdBoxA) @ \", B \" @ box(EdBoxB));\n"
      "   echo(\"reported\");\n"
      "}\n"
      "function arm(%down) { if (%down) { $armed = 1; echo(\"armed\"); } }\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"f7\", arm);\n"
      "GlobalActionMap.bind(keyboard, \"f8\", report);\n"
      "GlobalActionMap.bind(keyboard, \"f9\", leave);\n"
      "if (!createCanvas(\"GUI editor under X\")) { echo(\"no window\"); quit(); }\n"
      "else { Canvas.setContent(EdDesk); EdEditor.setRoot(EdScreen); echo(\"editor shown\"); }\n";
}

TEST(XInputGame, GuiEditorPlayedWithTheMouse)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kGuiEditorMain);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("editor shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("GUI editor under X");
   ASSERT_FALSE(window.empty());
   const std::string move = "mousemove --window " + window + " ";
   auto point = [&](int x, int y) { return move + std::to_string(x) + " " + std::to_string(y); };
   auto click = [&](int x, int y) { return proctest::shell("xdotool " + point(x, y) + " click 1 sleep 0.3"); };
   // A press, two steps, a release; with Shift held from after the press.
   auto drag = [&](int x, int y, int dx, int dy, bool shift = false) {
      const std::string down = shift ? " keydown shift sleep 0.2 " : " sleep 0.2 ";
      const std::string up = shift ? " mouseup 1 sleep 0.2 keyup shift" : " mouseup 1";
      return proctest::shell("xdotool " + point(x, y) + " mousedown 1" + down + point(x + dx / 2, y + dy / 2) +
                             " sleep 0.2 " + point(x + dx, y + dy) + " sleep 0.2" + up + " sleep 0.3");
   };
   auto report = [&]() { return proctest::shell("xdotool key F8") && game.waitFor("reported", kWait); };

   // A press selects A; a drag of the selected A moves it 60 right and 40 down.
   ASSERT_TRUE(click(140, 130));
   ASSERT_TRUE(game.waitFor("added EdBoxA", kWait)) << game.out();
   ASSERT_TRUE(drag(140, 130, 60, 40));
   ASSERT_TRUE(report());
   EXPECT_NE(game.out().find("A 160 140 80 60, B 300 100 80 60"), std::string::npos) << game.out();

   // B selected, then dragged 50 right and 6 down with Shift: it keeps its row.
   ASSERT_TRUE(click(340, 130));
   ASSERT_TRUE(game.waitFor("added EdBoxB", kWait)) << game.out();
   ASSERT_TRUE(drag(340, 130, 50, 6, true));
   ASSERT_TRUE(report());
   EXPECT_NE(game.out().find("B 350 100 80 60"), std::string::npos) << game.out();

   // Its bottom-right handle (429, 159), taken 2 pixels off, pulled 30 and 20 further.
   ASSERT_TRUE(drag(431, 161, 30, 20));
   ASSERT_TRUE(report());
   EXPECT_NE(game.out().find("B 350 100 111 81"), std::string::npos) << game.out();

   // A selected and deleted with the Delete key.
   ASSERT_TRUE(click(180, 160));
   ASSERT_TRUE(proctest::shell("xdotool key Delete"));
   ASSERT_TRUE(game.waitFor("deleting EdBoxA", kWait)) << game.out();
   ASSERT_TRUE(report());
   EXPECT_NE(game.out().find("A gone, B 350 100 111 81"), std::string::npos) << game.out();

   // A selection whose callback deletes the editor; the desk takes clicks after it.
   ASSERT_TRUE(proctest::shell("xdotool key F7"));
   ASSERT_TRUE(game.waitFor("armed", kWait));
   ASSERT_TRUE(click(30, 30));    // the screen's free area: selects nothing
   ASSERT_TRUE(click(380, 130));  // B
   ASSERT_TRUE(game.waitFor("editor deleted itself", kWait)) << game.out();
   ASSERT_TRUE(click(200, 300));
   ASSERT_TRUE(report());

   ASSERT_TRUE(proctest::shell("xdotool key F9"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
