// An effect editor screen played with a real mouse on the shared X server:
// a particle graph where clicks add points, a drag moves one, a double
// click and the right button remove them, every change reported to the
// script; a filter curve whose point is dragged to the top; a source view
// whose gutter click sets a breakpoint. The script's log of callbacks is
// the test's view of what happened.
#include "processUtil.h"
#include "testUtil.h"
#include "xGameUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   const char* const kEditorWidgetsMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "function resetCanvas() { if (isObject(Canvas)) Canvas.repaint(); }\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fontColor = \"255 255 255\"; fontColorHL = \"255 255 0\"; fillColorHL = \"0 0 160\"; };\n"
      "new GuiControlProfile(EdBackProfile) { opaque = true; modal = true; fillColor = \"30 30 30\"; };\n"
      "new GuiControl(EdScreen) { Profile = EdBackProfile; Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new GuiParticleGraphCtrl(EdGraph) { Position = \"20 20\"; Extent = \"400 200\"; };\n"
      "   new GuiFilterCtrl(EdFilter) { Position = \"440 20\"; Extent = \"104 64\"; controlPoints = 3;\n"
      "      Command = \"echo(\\\"filter \\\" @ EdFilter.getValue());\"; };\n"
      "   new DbgFileView(EdSource) { Position = \"20 240\"; Extent = \"400 200\"; };\n"
      "};\n"
      "function EdGraph::onPlotPointAdded(%this, %plot, %value, %index) { echo(\"added \" @ %index @ \" at \" @ %value); }\n"
      "function EdGraph::onPlotPointChangedUp(%this, %plot, %value, %press, %added)\n"
      "   { echo(\"moved \" @ %press @ \" to \" @ %value); }\n"
      "function EdGraph::onPlotPointRemoved(%this, %plot, %index, %value) { echo(\"removed \" @ %index); }\n"
      "function EdSource::onSetBreakPoint(%this, %line) { %this.setBreak(%line); echo(\"break at \" @ %line); }\n"
      "function EdSource::onRemoveBreakPoint(%this, %line) { %this.removeBreak(%line); echo(\"break off \" @ %line); }\n"
      "function report(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   %text = \"\";\n"
      "   for (%i = 0; EdGraph.isExistingPoint(0, %i); %i++)\n"
      "      %text = %text @ \"(\" @ EdGraph.getPlotPoint(0, %i) @ \")\";\n"
      "   echo(\"points \" @ %text);\n"
      "}\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"f8\", report);\n"
      "GlobalActionMap.bind(keyboard, \"f10\", leave);\n"
      "if (!createCanvas(\"Editor widgets under X\")) { echo(\"no window\"); quit(); }\n"
      "else\n"
      "{\n"
      "   Canvas.setContent(EdScreen);\n"
      "   EdGraph.setGraphMax(0, 1, 100);\n"
      "   EdSource.open(\"effect.cs\");\n"
      "   EdSource.setBreakPosition(2);\n"
      "   echo(\"editor shown\");\n"
      "}\n";

   const char* const kSource = "function spark()\n{\n   return 1;\n}\n";
}

TEST(XInputGame, EditorWidgetsDrivenWithTheMouse)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kEditorWidgetsMain);
   testutil::writeFile("effect.cs", kSource);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("editor shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Editor widgets under X");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto moveTo = [&](int x, int y) { return proctest::shell(at + std::to_string(x) + " " + std::to_string(y)); };
   auto click = [&](int x, int y) {
      return proctest::shell(at + std::to_string(x) + " " + std::to_string(y) + " click 1");
   };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 30 " + names); };

   // Two points on empty space: the graph spans 400 x 200 at (20, 20), values
   // 0..1 by 0..100 with a margin of a twentieth.
   ASSERT_TRUE(click(120, 120));
   ASSERT_TRUE(game.waitFor("added 0 at ", kWait)) << game.out();
   ASSERT_TRUE(click(320, 60));
   ASSERT_TRUE(game.waitFor("added 1 at ", kWait)) << game.out();
   // The first point dragged up (the point is drawn where it was clicked,
   // to within a pixel or two of rounding). A pause first: a press soon
   // after the last click would count as its double click, which removes.
   ASSERT_TRUE(proctest::shell("sleep 1"));
   ASSERT_TRUE(moveTo(120, 120));
   ASSERT_TRUE(proctest::shell("xdotool mousedown 1"));
   ASSERT_TRUE(moveTo(120, 100));
   ASSERT_TRUE(moveTo(121, 70));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1"));
   ASSERT_TRUE(game.waitFor("moved 0 to ", kWait)) << game.out();
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("points (", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor(")(", kWait)) << game.out();
   // Removed by a double click and by the right button.
   ASSERT_TRUE(proctest::shell("sleep 1"));
   ASSERT_TRUE(proctest::shell(at + "121 70 click --repeat 2 --delay 40 1"));
   ASSERT_TRUE(game.waitFor("removed 0", kWait)) << game.out();
   ASSERT_TRUE(proctest::shell(at + "320 60 click 3"));
   ASSERT_TRUE(game.waitFor("removed 0", kWait)) << game.out();
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("points \n", kWait)) << game.out();

   // The filter's middle point dragged above the control's top: 1.
   ASSERT_TRUE(moveTo(490, 50));
   ASSERT_TRUE(proctest::shell("xdotool mousedown 1"));
   ASSERT_TRUE(moveTo(490, 30));
   ASSERT_TRUE(moveTo(490, 5));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1"));
   ASSERT_TRUE(game.waitFor("filter 0.00000 1.00000 1.00000 ", kWait)) << game.out();

   // The source view's gutter: line 2 takes a breakpoint and gives it back;
   // line 1 is not breakable.
   ASSERT_TRUE(click(24, 240 + 3));
   ASSERT_TRUE(click(24, 240 + 20));
   ASSERT_TRUE(game.waitFor("break at 2", kWait)) << game.out();
   ASSERT_TRUE(click(24, 240 + 20));
   ASSERT_TRUE(game.waitFor("break off 2", kWait)) << game.out();

   ASSERT_TRUE(keys("F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.out.find("break at 1"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
