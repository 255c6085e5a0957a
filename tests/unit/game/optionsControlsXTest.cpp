// An options screen played with a real mouse and keyboard on the shared X
// server: a volume slider dragged with Shift held snaps to its ticks, the up
// arrow of a number box held down keeps counting, a click on a colour strip
// picks the colour under it, and a help text opens its bubble at the mouse;
// the next click closes it, and a key whose command deletes the screen's
// help dialog while the bubble is open takes the bubble with it.
#include "processUtil.h"
#include "testUtil.h"
#include "xGameUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
   const char* const kOptionsControlsMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "function resetCanvas() { if (isObject(Canvas)) Canvas.repaint(); }\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fontColor = \"255 255 255\"; };\n"
      "new GuiControlProfile(OptBackProfile) { opaque = true; modal = true; fillColor = \"20 20 60\"; };\n"
      "new GuiControlProfile(OptEditProfile) { opaque = true; modal = true; canKeyFocus = true; border = 1;\n"
      "   fillColor = \"255 255 255\"; fontColor = \"0 0 0\"; };\n"
      "new GuiControlProfile(OptHelpDlgProfile) { modal = false; };\n"
      "new GuiControlProfile(OptTipProfile) { modal = true; fontColor = \"255 255 0\"; };\n"
      "new GuiControlProfile(GuiModelessDialogProfile) { modal = false; };\n"
      "new GuiControlProfile(GuiBubblePopupProfile) { opaque = true; modal = true; border = 1;\n"
      "   fillColor = \"250 240 0\"; borderColor = \"0 0 0\"; };\n"
      "new GuiControlProfile(GuiBubbleTextProfile) { fontType = \"Arial\"; fontSize = 14; fontColor = \"0 0 0\"; };\n"
      "new GuiControl(OptScreen) { Profile = OptBackProfile; Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new GuiSliderCtrl(OptVolume) { Position = \"20 40\"; Extent = \"210 20\"; range = \"0 10\"; ticks = 4;\n"
      "      value = 0; Command = \"echo(\\\"volume \\\" @ OptVolume.getValue());\"; };\n"
      "   new GuiTextEditSliderCtrl(OptCount) { Profile = OptEditProfile; Position = \"20 100\"; Extent = \"100 24\";\n"
      "      range = \"0 100\"; increment = 1; text = \"0\"; };\n"
      "   new GuiColorPickerCtrl(OptColour) { Position = \"20 150\"; Extent = \"301 30\"; DisplayMode = \"HorizColor\";\n"
      "      SelectorGap = 4; };\n"
      "};\n"
      "function openHelp()\n"
      "{\n"
      "   new GuiControl(OptHelpDlg) { Profile = OptHelpDlgProfile; Position = \"0 0\"; Extent = \"640 480\";\n"
      "      new GuiBubbleTextCtrl(OptHelpTip) { Profile = OptTipProfile; Position = \"400 40\"; Extent = \"150 20\";\n"
      "         text = \"Volume of the music\"; };\n"
      "   };\n"
      "   Canvas.pushDialog(OptHelpDlg);\n"
      "   echo(\"help shown\");\n"
      "}\n"
      "function OptHelpTip::onRemove(%this) { echo(\"help removed\"); }\n"
      "function closeHelp(%down) { if (%down) OptHelpDlg.delete(); }\n"
      "function report(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   $reports++;\n"
      "   screenShot(\"opt\" @ $reports @ \".png\", \"PNG\");\n"
      "   %open = isObject(OptHelpTip) ? OptHelpTip.getBubbleState() : \"none\";\n"
      "   echo(\"report \" @ $reports @ \": count \" @ OptCount.getValue() @ \" bubble \" @ %open @\n"
      "        \" layers \" @ Canvas.getCount() @\n"
      "        \" colour \" @ OptColour.getValue());\n"
      "}\n"
      "function GuiBubbleTextCtrl::getBubbleState(%this) { return Canvas.getCount() > 2 ? \"open\" : \"closed\"; }\n"
      "GlobalActionMap.bind(keyboard, \"f8\", report);\n"
      "GlobalActionMap.bind(keyboard, \"f9\", closeHelp);\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"f10\", leave);\n"
      "if (!createCanvas(\"Options under X\")) { echo(\"no window\"); quit(); }\n"
      "else { Canvas.setContent(OptScreen); openHelp(); }\n";
}

TEST(XInputGame, OptionsScreenSliderNumberBoxColourAndHelpBubble)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kOptionsControlsMain);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("help shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Options under X");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto moveTo = [&](int x, int y) { return proctest::shell(at + std::to_string(x) + " " + std::to_string(y)); };
   auto click = [&](int x, int y) {
      return proctest::shell(at + std::to_string(x) + " " + std::to_string(y) + " click 1");
   };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 30 " + names); };

   // The slider's line runs from x 25 to 225 for 0 to 10: 3.7 sits at 99.
   // Without Shift the drag ends at 3.7, with Shift on the tick at 4.
   ASSERT_TRUE(moveTo(25, 50));
   ASSERT_TRUE(proctest::shell("xdotool mousedown 1"));
   ASSERT_TRUE(moveTo(60, 50));
   ASSERT_TRUE(moveTo(99, 50));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1"));
   ASSERT_TRUE(game.waitFor("volume 3.7", kWait)) << game.out();
   ASSERT_TRUE(moveTo(25, 50));
   ASSERT_TRUE(proctest::shell("xdotool mousedown 1 keydown shift"));
   ASSERT_TRUE(moveTo(60, 50));
   ASSERT_TRUE(moveTo(99, 50));
   ASSERT_TRUE(proctest::shell("xdotool mouseup 1 keyup shift"));
   ASSERT_TRUE(game.waitFor("volume 4\n", kWait)) << game.out();

   // One click on the up arrow counts one; held down for two seconds it
   // keeps counting after its delay.
   ASSERT_TRUE(click(113, 104));
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("report 1: count 1.00 bubble closed layers 2", kWait)) << game.out();
   ASSERT_TRUE(moveTo(113, 104));
   ASSERT_TRUE(proctest::shell("xdotool mousedown 1 sleep 2 mouseup 1"));
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("report 2: count ", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor(" bubble", kWait)) << game.out();
   {
      const std::string& out = game.out();
      const size_t from = out.rfind("report 2: count ") + 16;
      const double count = std::atof(out.c_str() + from);
      EXPECT_GT(count, 3.0) << "holding the arrow did not repeat: " << out.substr(from, 20);
   }

   // The fourth band of the strip starts green.
   ASSERT_TRUE(click(167, 165));

   // The help bubble: opened at the mouse, closed by a click anywhere.
   ASSERT_TRUE(click(420, 50));
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("report 3: count", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor("bubble open layers 3 colour ", kWait)) << game.out();
   {
      float red = -1, green = -1, blue = -1;
      const std::string& out = game.out();
      const size_t from = out.rfind("colour ") + 7;
      ASSERT_EQ(std::sscanf(out.c_str() + from, "%f %f %f", &red, &green, &blue), 3);
      EXPECT_TRUE(red < 0.1f && green > 0.9f && blue < 0.1f) << out.substr(from, 40);
   }
   {
      xgame::Shot shot("opt3.png");
      ASSERT_TRUE(shot.loaded);
      const ColorI yellow(250, 240, 0, 255);
      EXPECT_GT(shot.count(420, 50, 300, 55, &yellow), 8000) << "no bubble at the mouse";
      EXPECT_GT(shot.count(420, 50, 300, 55, nullptr) + shot.count(420, 50, 300, 55, &yellow), 8000);
      EXPECT_EQ(shot.text(600, 300), "20 20 60");
   }
   ASSERT_TRUE(click(600, 400));
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("report 4: count", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor("bubble closed layers 2", kWait)) << game.out();
   {
      xgame::Shot shot("opt4.png");
      ASSERT_TRUE(shot.loaded);
      EXPECT_EQ(shot.text(500, 80), "20 20 60");
   }

   // Open again; the key's command deletes the help dialog, and the bubble
   // goes with the control that opened it. The screen takes clicks again.
   ASSERT_TRUE(click(420, 50));
   ASSERT_TRUE(keys("F9"));
   ASSERT_TRUE(game.waitFor("help removed", kWait)) << game.out();
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("report 5: count", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor("bubble none layers 1", kWait)) << game.out();
   {
      xgame::Shot shot("opt5.png");
      ASSERT_TRUE(shot.loaded);
      EXPECT_EQ(shot.text(500, 80), "20 20 60");
   }
   ASSERT_TRUE(click(200, 50));
   ASSERT_TRUE(game.waitFor("volume 8.75", kWait)) << game.out();

   ASSERT_TRUE(keys("F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
