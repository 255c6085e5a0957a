// A game screen of containers played with a real mouse and keyboard: the
// program runs on the shared X server (Xvfb) and xdotool drags a window by
// its title, switches tab pages, drags a frame set's divider, drags a
// control onto another and closes the window with its close button, whose
// command deletes the window it belongs to.
#include "containersFixture.h"
#include "../../game/xGameUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   // The window at (40, 40), 260 x 200, title 12 high (pieces 8 x 8); its
   // tab book at (8, 14) inside it with 20-high tabs, the Map page holding a
   // frame set of two columns; a drag source and a drop target beside it.
   const char* const kContainersMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fontColor = \"255 255 255\"; };\n"
      "new GuiControlProfile(DeskProfile) { opaque = true; modal = true; fillColor = \"0 0 60\"; };\n"
      "new GuiControlProfile(BagProfile) { modal = true; bitmap = \"ui/window\"; fillColor = \"40 40 40\";\n"
      "   fontColor = \"255 255 255\"; };\n"
      "new GuiControlProfile(GuiTabPageProfile) { opaque = true; modal = true; fillColor = \"0 70 0\"; };\n"
      "new GuiControlProfile(BookProfile) { opaque = true; modal = true; fillColor = \"90 90 90\";\n"
      "   fillColorHL = \"0 0 200\"; fillColorNA = \"50 50 50\"; fontColor = \"255 255 255\"; };\n"
      "new GuiControlProfile(ItemProfile) { opaque = true; modal = true; fillColor = \"200 120 0\"; };\n"
      "new GuiControl(Desk) { profile = DeskProfile; position = \"0 0\"; extent = \"640 480\";\n"
      "   new GuiWindowCtrl(Bag) { profile = BagProfile; position = \"40 40\"; extent = \"260 200\"; text = \"Bag\";\n"
      "      closeCommand = \"Bag.delete(); echo(\\\"window closed\\\");\";\n"
      "      new GuiTabBookCtrl(BagBook) { profile = BookProfile; position = \"8 14\"; extent = \"244 178\";\n"
      "         TabHeight = 20;\n"
      "         new GuiTabPageCtrl() { text = \"Items\"; };\n"
      "         new GuiTabPageCtrl() { text = \"Map\";\n"
      "            new GuiFrameSetCtrl(MapFrames) { position = \"0 0\"; extent = \"244 158\";\n"
      "               columns = \"0 124\"; borderColor = \"255 255 0\"; };\n"
      "         };\n"
      "      };\n"
      "   };\n"
      "   new GuiMouseEventCtrl(Source) { profile = ItemProfile; position = \"400 300\"; extent = \"60 40\";\n"
      "      lockMouse = true; };\n"
      "   new GuiControl(Target) { profile = ItemProfile; position = \"520 380\"; extent = \"100 80\"; };\n"
      "};\n"
      "function BagBook::onTabSelected(%this, %text) { echo(\"tab \" @ %text); }\n"
      "function Source::onMouseDown(%this, %modifier, %point, %clicks)\n"
      "{\n"
      "   %drag = new GuiDragAndDropControl() { profile = ItemProfile; position = \"400 300\";\n"
      "      extent = \"60 40\"; deleteOnMouseUp = true;\n"
      "      new GuiControl(Carried) { profile = ItemProfile; extent = \"60 40\"; }; };\n"
      "   Desk.add(%drag);\n"
      "   %drag.startDragging(getWord(%point, 0) - 400, getWord(%point, 1) - 300);\n"
      "}\n"
      "function Target::onControlDropped(%this, %control, %at) { echo(\"dropped \" @ %control.getName() @ \" at \" @ %at); }\n"
      "function report(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   if (isObject(Bag)) echo(\"window at \" @ Bag.getPosition());\n"
      "   if (isObject(MapFrames)) echo(\"divider at \" @ MapFrames.getColumnOffset(1));\n"
      "   echo(\"reported\");\n"
      "}\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"f8\", report);\n"
      "GlobalActionMap.bind(keyboard, \"f9\", leave);\n"
      "if (!createCanvas(\"Containers under X\")) { echo(\"no window\"); quit(); }\n"
      "else { Canvas.setContent(Desk); echo(\"desk shown\"); }\n";
}

TEST(XInputGame, ContainersPlayedWithTheMouse)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kContainersMain);
   containertest::writeStrip("ui/window.png", 23, 8, 8);

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("desk shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Containers under X");
   ASSERT_FALSE(window.empty());
   const std::string move = "mousemove --window " + window + " ";
   auto point = [&](int x, int y) { return move + std::to_string(x) + " " + std::to_string(y); };
   auto click = [&](int x, int y) { return proctest::shell("xdotool " + point(x, y) + " click 1"); };
   auto drag = [&](int x, int y, int dx, int dy) {
      return proctest::shell("xdotool " + point(x, y) + " mousedown 1 sleep 0.2 " + point(x + dx / 2, y + dy / 2) +
                             " sleep 0.2 " + point(x + dx, y + dy) + " sleep 0.2 mouseup 1");
   };
   auto report = [&]() { return proctest::shell("xdotool key F8") && game.waitFor("reported", kWait); };

   // The window dragged by its title: 100 right, 60 down.
   ASSERT_TRUE(drag(140, 46, 100, 60));
   ASSERT_TRUE(report());
   EXPECT_NE(game.out().find("window at 140 100"), std::string::npos) << game.out();

   // Its tabs now start at (148, 114): Items, then Map.
   ASSERT_TRUE(click(180, 124));
   ASSERT_TRUE(game.waitFor("tab Items", kWait)) << game.out();
   ASSERT_TRUE(click(244, 124));
   ASSERT_TRUE(game.waitFor("tab Map", kWait)) << game.out();

   // The frame set on the Map page, at (148, 134): its divider over x
   // 120..123, dragged 40 to the left.
   ASSERT_TRUE(drag(269, 184, -40, 0));
   ASSERT_TRUE(report());
   EXPECT_NE(game.out().find("divider at 84"), std::string::npos) << game.out();

   // Drag and drop: grabbed at (20, 20) of the source, let go over the
   // target; the centre of the carried control is reported.
   ASSERT_TRUE(drag(420, 320, 140, 100));
   ASSERT_TRUE(game.waitFor("dropped Carried at 570 420", kWait)) << game.out();

   // The close button (top right of the window) deletes the window from its
   // own command; the desk takes clicks after it.
   ASSERT_TRUE(click(140 + 255, 100 + 4));
   ASSERT_TRUE(game.waitFor("window closed", kWait)) << game.out();
   ASSERT_TRUE(click(200, 150));
   ASSERT_TRUE(report());

   ASSERT_TRUE(proctest::shell("xdotool key F9"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
