// A game's menu screen played with a real mouse and keyboard: the program
// runs on the shared X server (Xvfb) and xdotool clicks and types into its
// window. The screens come from .gui files executed before the window opens;
// the options dialog has a drop-down, a list of thousands of rows and a Close
// button whose command deletes the dialog it sits in; screenShot, bound to a
// key, writes what the window shows.
#include "processUtil.h"
#include "xGameUtil.h"
#include "testUtil.h"

#include "unit/offscreenTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
   const char* const kMenuScreenMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "function resetCanvas() { if (isObject(Canvas)) Canvas.repaint(); }\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 18;\n"
      "   fontColor = \"255 255 255\"; fontColorHL = \"255 255 255\"; fontColorNA = \"255 255 255\"; };\n"
      "new GuiControlProfile(MenuBackProfile) { opaque = true; modal = true; fillColor = \"0 0 90\"; };\n"
      "new GuiControlProfile(MenuButtonProfile) { opaque = true; modal = true; border = 1; justify = \"center\";\n"
      "   fillColor = \"60 170 90\"; fillColorHL = \"60 170 90\"; fontColor = \"255 255 255\"; };\n"
      "new GuiControlProfile(MenuDialogProfile) { modal = true; };\n"
      "new GuiControlProfile(MenuPanelProfile) { opaque = true; modal = true; border = 1; fillColor = \"30 36 60\"; };\n"
      // An opaque drop-down: its pop-up must not paint over the screen.
      "new GuiControlProfile(MenuDropProfile) { opaque = true; modal = true; canKeyFocus = true; border = 1;\n"
      "   fillColor = \"200 0 0\"; fillColorHL = \"200 0 0\"; fillColorNA = \"200 0 0\"; };\n"
      "new GuiControlProfile(MenuListProfile) { opaque = true; modal = true; canKeyFocus = true;\n"
      "   fillColor = \"20 24 44\"; fillColorHL = \"60 170 90\"; };\n"
      // Both screens are read before the window exists.
      "exec(\"ui/menu.gui\");\n"
      "exec(\"ui/options.gui\");\n"
      "function openOptions()\n"
      "{\n"
      "   if (!isObject(OptionsDlg))\n"
      "      exec(\"ui/options.gui\");\n"
      "   OptionsSize.clear();\n"
      "   OptionsSize.add(\"Small\", 1); OptionsSize.add(\"Medium\", 2); OptionsSize.add(\"Large\", 3);\n"
      "   OptionsSize.setSelected(2, false);\n"
      "   OptionsRows.clear();\n"
      "   for (%i = 1; %i <= 3000; %i++)\n"
      "      OptionsRows.addRow(%i, \"Row \" @ %i TAB \"of 3000\");\n"
      "   Canvas.pushDialog(OptionsDlg);\n"
      "   echo(\"options open: \" @ OptionsRows.rowCount() @ \" rows\");\n"
      "}\n"
      "function OptionsSize::onSelect(%this, %id, %text) { echo(\"size chosen: \" @ %text); }\n"
      // A list clicked takes the keys.
      "function OptionsRows::onSelect(%this, %id, %text)\n"
      "{\n"
      "   %this.setFirstResponder();\n"
      "   echo(\"row selected: \" @ %id);\n"
      "}\n"
      "function OptionsDlg::onRemove(%this) { echo(\"options closed\"); }\n"
      "function takeShot(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   $shots++;\n"
      "   screenShot(\"shot\" @ $shots @ \".png\", \"PNG\");\n"
      "   echo(\"shot \" @ $shots);\n"
      "}\n"
      "GlobalActionMap.bind(keyboard, \"f8\", takeShot);\n"
      "if (!createCanvas(\"Menu screen under X\")) { echo(\"no window\"); quit(); }\n"
      "else { Canvas.setContent(MenuScreen); echo(\"menu shown\"); }\n";

   const char* const kMenuGui =
      "new GuiControl(MenuScreen) { Profile = MenuBackProfile; Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new GuiBitmapCtrl() { Position = \"20 20\"; Extent = \"64 64\"; bitmap = \"ui/logo\"; };\n"
      "   new GuiTextCtrl() { Position = \"100 40\"; Extent = \"300 30\"; text = \"MAIN MENU\"; };\n"
      "   new GuiButtonCtrl() { Profile = MenuButtonProfile; Position = \"20 120\"; Extent = \"160 40\";\n"
      "      text = \"Options\"; Command = \"openOptions();\"; };\n"
      "   new GuiButtonCtrl() { Profile = MenuButtonProfile; Position = \"20 180\"; Extent = \"160 40\";\n"
      "      text = \"Quit\"; Command = \"quit();\"; };\n"
      "};\n";

   // The panel at (240, 20): the drop-down at (260, 40), the list's scroll
   // box at (260, 80), Close at (480, 410).
   const char* const kOptionsGui =
      "new GuiControl(OptionsDlg) { Profile = MenuDialogProfile; Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new GuiControl() { Profile = MenuPanelProfile; Position = \"240 20\"; Extent = \"380 440\";\n"
      "      new GuiPopUpMenuCtrl(OptionsSize) { Profile = MenuDropProfile; Position = \"20 20\";\n"
      "         Extent = \"160 24\"; };\n"
      "      new GuiScrollCtrl() { Profile = MenuListProfile; Position = \"20 60\"; Extent = \"340 300\";\n"
      "         hScrollBar = \"dynamic\"; vScrollBar = \"alwaysOn\";\n"
      "         new GuiTextListCtrl(OptionsRows) { Profile = MenuListProfile; Position = \"1 1\";\n"
      "            Extent = \"300 20\"; fitParentWidth = false; columns = \"0 160\";\n"
      "            altCommand = \"echo(\\\"row confirmed: \\\" @ OptionsRows.getSelectedId());\"; };\n"
      "      };\n"
      "      new GuiButtonCtrl() { Profile = MenuButtonProfile; Position = \"240 390\"; Extent = \"120 36\";\n"
      "         text = \"Close\"; Command = \"OptionsDlg.delete();\"; };\n"
      "   };\n"
      "};\n";
}

TEST(XInputGame, MenuScreenFromGuiFilesPlayedWithMouseAndKeys)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kMenuScreenMain);
   testutil::writeFile("ui/menu.gui", kMenuGui);
   testutil::writeFile("ui/options.gui", kOptionsGui);
   offscreen::writePng("ui/logo.png", 16, 16, [](U32 x, U32 y) {
      return (x >= 6 && x < 10 && y >= 6 && y < 10) ? ColorI(255, 255, 255, 255) : ColorI(0, 200, 0, 255);
   });

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));

   // A loaded machine is slow, never wrong: each step waits for the line
   // the game prints when the step is done.
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("menu shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Menu screen under X");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto click = [&](int x, int y) {
      return proctest::shell(at + std::to_string(x) + " " + std::to_string(y) + " click 1");
   };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 30 " + names); };

   // The menu, built before the window: its picture (green, a white mark in
   // the middle) and its title's glyphs.
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("shot 1", kWait)) << game.out();
   {
      xgame::Shot shot("shot1.png");
      ASSERT_TRUE(shot.loaded);
      ASSERT_EQ(shot.bitmap.width, 640u);
      EXPECT_EQ(shot.text(30, 30), "0 200 0");
      EXPECT_EQ(shot.text(52, 52), "255 255 255");
      EXPECT_GT(shot.count(100, 40, 300, 30, nullptr), 40) << "no glyphs in the title";
      EXPECT_EQ(shot.text(600, 300), "0 0 90");
   }

   // Options: the dialog with its thousands of rows.
   ASSERT_TRUE(click(100, 140));
   ASSERT_TRUE(game.waitFor("options open: 3000 rows", kWait)) << game.out();

   // The drop-down opens over the screen without hiding it.
   ASSERT_TRUE(click(300, 52));
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("shot 2", kWait)) << game.out();
   {
      xgame::Shot shot("shot2.png");
      ASSERT_TRUE(shot.loaded);
      const ColorI red(200, 0, 0, 255);
      EXPECT_EQ(shot.text(30, 30), "0 200 0") << "the menu behind the dialog is hidden";
      EXPECT_EQ(shot.text(600, 470), "0 0 90");
      EXPECT_EQ(shot.text(250, 300), "30 36 60") << "the panel is hidden";
      EXPECT_GT(shot.count(260, 66, 160, 40, &red), 1000) << "the open list is not below the drop-down";
   }
   // Its first entry, with the mouse.
   ASSERT_TRUE(click(300, 72));
   ASSERT_TRUE(game.waitFor("size chosen: Small", kWait)) << game.out();

   // A row with the mouse; End scrolls to the last rows, one of them is
   // taken with the mouse and confirmed with Return.
   ASSERT_TRUE(click(300, 88));
   ASSERT_TRUE(game.waitFor("row selected: 1", kWait)) << game.out();
   ASSERT_TRUE(keys("End"));
   ASSERT_TRUE(click(300, 88));
   ASSERT_TRUE(game.waitFor("row selected: 29", kWait)) << game.out();
   ASSERT_TRUE(keys("Return"));
   ASSERT_TRUE(game.waitFor("row confirmed: 29", kWait)) << game.out();

   // Close deletes its own dialog; the menu takes clicks again, and the
   // dialog is read anew and closed once more.
   ASSERT_TRUE(click(540, 428));
   ASSERT_TRUE(game.waitFor("options closed", kWait)) << game.out();
   ASSERT_TRUE(click(100, 140));
   ASSERT_TRUE(game.waitFor("options open: 3000 rows", kWait)) << game.out();
   ASSERT_TRUE(click(540, 428));
   ASSERT_TRUE(game.waitFor("options closed", kWait)) << game.out();

   // Quit.
   ASSERT_TRUE(click(100, 200));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("has no namespace"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}

namespace
{
   // Why the demo cannot be played under X here, or null when it can.
   const char* demoCannotRun()
   {
      if (!proctest::haveDisplay())
         return "DISPLAY is not set: no X server for this test";
      if (!proctest::shell("command -v xdotool >/dev/null"))
         return "xdotool is not installed";
      if (!std::filesystem::exists(std::filesystem::path(VELMIRA_DEMO_DIR) / "media" / "scroll.png"))
         return "the demo's media are not generated";
      return nullptr;
   }

   // The demo's folders in dir, its main script as demoMain.cs, and probe
   // as the main script that runs it.
   void copyDemoWithProbe(const testutil::ScopedTempDir& dir, const char* probe)
   {
      const std::filesystem::path demo(VELMIRA_DEMO_DIR);
      for (const char* folder : {"ui", "media"})
         std::filesystem::copy(demo / folder, std::filesystem::path(dir.path()) / folder,
                               std::filesystem::copy_options::recursive);
      std::filesystem::copy_file(demo / "main.cs", std::filesystem::path(dir.path()) / "demoMain.cs");
      testutil::writeFile("main.cs", probe);
   }
}

namespace
{
   // The demo's own main script, run as demoMain.cs, watched from outside:
   // whether its editor and inspector are up, and a screen shot on F8.
   const char* const kDemoTopBarProbeMain =
      "exec(\"demoMain.cs\");\n"
      "function demoProbe()\n"
      "{\n"
      "   %e = isObject(DemoEditWindow); %i = isObject(DemoInspectorPanel);\n"
      "   if (%e !$= $probeEditor) { $probeEditor = %e; echo(\"probe editor \" @ %e); }\n"
      "   if (%i !$= $probeInspector) { $probeInspector = %i; echo(\"probe inspector \" @ %i); }\n"
      "   schedule(50, 0, demoProbe);\n"
      "}\n"
      "function probeShot(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   $probeShots++;\n"
      "   screenShot(\"shot\" @ $probeShots @ \".png\", \"PNG\");\n"
      "   echo(\"shot \" @ $probeShots);\n"
      "}\n"
      "GlobalActionMap.bind(keyboard, \"f8\", probeShot);\n"
      "demoProbe();\n"
      "echo(\"probe ready\");\n";
}

// The demo played with the mouse, as a new user meets it: Edit, Inspect and
// the menu bar at the top right each answer a click where they are drawn,
// the menu's items open what they name, and the options list of 5,000 rows
// shows its scroll bar.
TEST(XInputGame, DemoTopBarButtonsMenuAndTheOptionsScrollBar)
{
   if (const char* why = demoCannotRun())
      GTEST_SKIP() << why;
   testutil::ScopedTempDir dir;
   copyDemoWithProbe(dir, kDemoTopBarProbeMain);

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("probe ready", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Velmira demo");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto click = [&](int x, int y) {
      return proctest::shell(at + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1 sleep 0.3");
   };

   // Edit lays the level builder over the scene and takes it away again.
   ASSERT_TRUE(click(680, 36));
   ASSERT_TRUE(game.waitFor("probe editor 1", kWait)) << game.out();
   ASSERT_TRUE(click(680, 36));
   ASSERT_TRUE(game.waitFor("probe editor 0", kWait)) << game.out();
   // Inspect, beside it, shows the inspector and hides it.
   ASSERT_TRUE(click(756, 36));
   ASSERT_TRUE(game.waitFor("probe inspector 1", kWait)) << game.out();
   ASSERT_TRUE(click(756, 36));
   ASSERT_TRUE(game.waitFor("probe inspector 0", kWait)) << game.out();
   // The menu bar's "Game" menu, left of Edit: Shake, then Options.
   ASSERT_TRUE(click(598, 26));
   ASSERT_TRUE(click(600, 46));
   ASSERT_TRUE(game.waitFor("button pressed", kWait)) << game.out();
   ASSERT_TRUE(click(598, 26));
   ASSERT_TRUE(click(600, 63));
   ASSERT_TRUE(game.waitFor("options opened: 5000 rows in the list", kWait)) << game.out();

   // The list's vertical bar runs down its right edge (x 568-581, y 206-409):
   // drawn from the demo's scroll pieces, not the list's own rows.
   ASSERT_TRUE(proctest::shell("xdotool key F8"));
   ASSERT_TRUE(game.waitFor("shot 1", kWait)) << game.out();
   {
      xgame::Shot shot("shot1.png");
      ASSERT_TRUE(shot.loaded);
      ASSERT_EQ(shot.bitmap.width, 800u);
      const ColorI listFill(20, 24, 44, 255);
      EXPECT_LT(shot.count(568, 206, 14, 204, &listFill), 14 * 204 / 4) << "no scroll bar over the list";
      EXPECT_GT(shot.count(568, 206, 14, 40, nullptr), 20) << "no arrow or thumb";
   }

   // The dialog's Close button, then the menu's Quit.
   ASSERT_TRUE(click(533, 446));
   ASSERT_TRUE(game.waitFor("options closed", kWait)) << game.out();
   ASSERT_TRUE(click(598, 26));
   ASSERT_TRUE(click(600, 97));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
}

namespace
{
   // The demo with its options dialog open (the drop-down's list open over
   // it, the volume at half), the inspector showing the Shake button (with a
   // dynamic field), and the Game menu open: one screen shot on F8, then
   // the game quits.
   const char* const kDemoLookProbeMain =
      "exec(\"demoMain.cs\");\n"
      "function lookShot(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   openOptions();\n"
      "   DemoVolumeSlider.setValue(0.5);\n"
      "   DemoButton.lookTag = 1;\n"
      "   toggleInspector();\n"
      "   DemoSizeMenu.forceOnAction();\n"
      "   schedule(600, 0, lookShotTaken);\n"
      "}\n"
      "function lookShotTaken()\n"
      "{\n"
      "   screenShot(\"look.png\", \"PNG\");\n"
      "   echo(\"look shot\");\n"
      "   schedule(200, 0, quit);\n"
      "}\n"
      "GlobalActionMap.bind(keyboard, \"f8\", lookShot);\n"
      "echo(\"probe ready\");\n";

   // Pixels of the box whose colour is not within 8 of c.
   int countUnlike(xgame::Shot& shot, S32 left, S32 top, S32 width, S32 height, const ColorI& c)
   {
      int n = 0;
      for (S32 y = top; y < top + height; y++)
         for (S32 x = left; x < left + width; x++)
         {
            const ColorI p = shot.at(U32(x), U32(y));
            n += std::abs(p.red - c.red) > 8 || std::abs(p.green - c.green) > 8 || std::abs(p.blue - c.blue) > 8;
         }
      return n;
   }
}

// What a new user sees: the inspector's panel draws its scroll bar, the
// volume slider's thumb and the drop-down's chosen row stand out from what
// lies under them, and the game says nothing alarming on the way out.
TEST(XInputGame, DemoDrawsTheInspectorBarTheSliderThumbAndTheChosenRow)
{
   if (const char* why = demoCannotRun())
      GTEST_SKIP() << why;
   testutil::ScopedTempDir dir;
   copyDemoWithProbe(dir, kDemoLookProbeMain);

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("probe ready", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Velmira demo");
   ASSERT_FALSE(window.empty());
   // The pointer rests in the bottom left corner, over none of the rows.
   ASSERT_TRUE(proctest::shell("xdotool mousemove --window " + window + " 4 596 sleep 0.2 key F8"));
   ASSERT_TRUE(game.waitFor("look shot", kWait)) << game.out();
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);

   xgame::Shot shot((std::filesystem::path(dir.path()) / "look.png").string());
   ASSERT_TRUE(shot.loaded);
   ASSERT_EQ(shot.bitmap.width, 800u);
   // The inspector's panel (x 470-789, y 64-503) holds more rows than it
   // shows: its bar runs down its right edge over the panel's fill.
   const ColorI panelFill(30, 36, 60, 255);
   EXPECT_GT(countUnlike(shot, 775, 70, 12, 400, panelFill), 12 * 400 / 2) << "no scroll bar on the inspector";
   // The volume slider (x 216-465, y 422-465 in the window at 200 120):
   // its thumb is drawn in a colour of its own over the window's navy.
   const ColorI amber(250, 220, 90, 255);
   EXPECT_GT(shot.count(216, 422, 250, 44, &amber), 40) << "the slider's thumb is not drawn";
   // The drop-down's list (below the drop-down at 350 168): its chosen row
   // is the list's grey bar, and its text is drawn in another colour.
   const ColorI bar(128, 128, 128, 255);
   S32 top = -1, bottom = -1;
   for (S32 y = 190; y < 280; y++)
      if (shot.count(352, y, 116, 1, &bar) > 60)
      {
         if (top < 0)
            top = y;
         bottom = y;
      }
   ASSERT_GE(top, 0) << "no chosen row in the open list";
   EXPECT_GT(countUnlike(shot, 352, top, 116, bottom - top + 1, bar), 20) << "the chosen row's text is grey on grey";

   EXPECT_EQ(r.out.find("GuiControlProfile::onRemove"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Could not locate texture: common/gui/images"), std::string::npos) << r.out;
}

namespace
{
   // The demo's own main script, with F9 telling where a control's centre
   // is drawn (the layout may move; the test clicks where it is).
   const char* const kDemoWhereProbeMain =
      "exec(\"demoMain.cs\");\n"
      "function probeWhere(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   if (isObject(DemoCloseButton)) echo(\"close at \" @ DemoCloseButton.getGlobalCenter() @ \" end\");\n"
      "}\n"
      "GlobalActionMap.bind(keyboard, \"f9\", probeWhere);\n"
      "echo(\"options at \" @ DemoOptionsButton.getGlobalCenter());\n"
      "echo(\"probe ready\");\n";

   bool pointAfter(const std::string& out, const std::string& prefix, int& x, int& y)
   {
      return std::sscanf(proctest::lastLine(out, prefix).c_str() + prefix.size(), "%d %d", &x, &y) == 2;
   }
}

// The options dialog deletes itself from its Close button; the screen's
// keys then work again: Ctrl+S shakes the camera, as before the dialog.
TEST(XInputGame, DemoKeysWorkAgainAfterTheOptionsDialogClosesItself)
{
   if (const char* why = demoCannotRun())
      GTEST_SKIP() << why;
   testutil::ScopedTempDir dir;
   copyDemoWithProbe(dir, kDemoWhereProbeMain);

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("probe ready", kWait)) << game.out() << game.err();
   int optionsX = 0, optionsY = 0;
   ASSERT_TRUE(pointAfter(game.out(), "options at ", optionsX, optionsY)) << game.out();
   const std::string window = xgame::focusWindow("Velmira demo");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto click = [&](int x, int y) {
      return proctest::shell(at + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1 sleep 0.3");
   };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 30 " + names); };

   // Ctrl+S shakes before the dialog is ever opened.
   ASSERT_TRUE(keys("ctrl+s"));
   ASSERT_TRUE(game.waitFor("button pressed", kWait)) << game.out();

   // Options, then its Close button, which deletes the dialog.
   ASSERT_TRUE(click(optionsX, optionsY));
   ASSERT_TRUE(game.waitFor("options opened", kWait)) << game.out();
   ASSERT_TRUE(keys("F9"));
   ASSERT_TRUE(game.waitFor("close at ", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor(" end", kWait)) << game.out();
   int closeX = 0, closeY = 0;
   ASSERT_TRUE(pointAfter(game.out(), "close at ", closeX, closeY)) << game.out();
   ASSERT_TRUE(click(closeX, closeY));
   ASSERT_TRUE(game.waitFor("options closed", kWait)) << game.out();

   // The screen's keys again: Ctrl+S shakes, Ctrl+Q quits.
   ASSERT_TRUE(keys("ctrl+s"));
   ASSERT_TRUE(game.waitFor("button pressed", kWait)) << game.out();
   ASSERT_TRUE(keys("ctrl+q"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
}

namespace
{
   // The demo as it starts, with a vector field control of 8000 x 8000
   // beside it. F8 takes a shot (of the Game menu once a click opened it)
   // and tells where the open menu's list lies; F9 opens the options dialog
   // and, a moment later, tells the volume the slider shows, the preference
   // and the listener's gain, takes a second shot and quits.
   const char* const kDemoFirstLookProbeMain =
      "exec(\"demoMain.cs\");\n"
      "new GuiVectorFieldCtrl(ProbeField) { Position = \"0 0\"; Extent = \"8000 8000\"; };\n"
      "DemoScreen.add(ProbeField);\n"
      "DemoScreen.bringToFront(ProbeField);\n"
      "function probeMenuShot(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   %list = Canvas.getObject(Canvas.getCount() - 1).getObject(0).getObject(0);\n"
      "   screenShot(\"menu.png\", \"PNG\");\n"
      "   echo(\"menu list at \" @ %list.getGlobalPosition() SPC %list.getExtent() @ \" end\");\n"
      "}\n"
      "function probeOptions(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   openOptions();\n"
      "   schedule(400, 0, probeOptionsShot);\n"
      "}\n"
      "function probeOptionsShot()\n"
      "{\n"
      "   screenShot(\"options.png\", \"PNG\");\n"
      "   echo(\"volume shown \" @ DemoVolumeSlider.getValue() @ \" preference \" @ $pref::Demo::volume @\n"
      "        \" playing \" @ alxGetListenerf(AL_GAIN_LINEAR) @ \" end\");\n"
      "   schedule(500, 0, quit);\n"
      "}\n"
      "GlobalActionMap.bind(keyboard, \"f8\", probeMenuShot);\n"
      "GlobalActionMap.bind(keyboard, \"f9\", probeOptions);\n"
      "echo(\"probe ready\");\n";
}

// What a new user meets first: the game starts without a word about what
// the platform or the game never had (EAX, an optional test image), the
// Game menu shows each key text whole and clear of its item, and the volume
// slider shows the volume the sound plays at.
TEST(XInputGame, DemoMenuKeyTextsAndTheVolumeAsTheyAre)
{
   if (const char* why = demoCannotRun())
      GTEST_SKIP() << why;
   testutil::ScopedTempDir dir;
   copyDemoWithProbe(dir, kDemoFirstLookProbeMain);

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("probe ready", kWait)) << game.out() << game.err();
   for (const char* said : {"EAX", "TestMap", "Could not locate texture", "GDynamicTexture"})
      EXPECT_EQ(game.out().find(said), std::string::npos) << said << " in:\n" << game.out();
   const std::string window = xgame::focusWindow("Velmira demo");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";

   // The Game menu, opened with the mouse.
   ASSERT_TRUE(proctest::shell(at + "598 26 sleep 0.2 click 1 sleep 0.3 key F8"));
   ASSERT_TRUE(game.waitFor(" end", kWait)) << game.out();
   int x = 0, y = 0, w = 0, h = 0;
   const std::string where = proctest::lastLine(game.out(), "menu list at ");
   ASSERT_EQ(std::sscanf(where.c_str() + std::strlen("menu list at "), "%d %d %d %d", &x, &y, &w, &h), 4) << where;
   {
      xgame::Shot shot((std::filesystem::path(dir.path()) / "menu.png").string());
      ASSERT_TRUE(shot.loaded);
      ASSERT_LE(x + w, 800) << "the menu runs out of the window";
      const S32 rows = 4, cell = h / rows;   // Shake, Options, a separator, Quit
      const ColorI fill(20, 24, 44, 255);
      for (S32 row : {0, 1, 3})
      {
         std::vector<bool> inked(size_t(w), false);
         for (S32 dx = 0; dx < w; dx++)
            for (S32 dy = 0; dy < cell; dy++)
            {
               const ColorI p = shot.at(U32(x + dx), U32(y + row * cell + dy));
               if (std::abs(p.red - fill.red) > 60 || std::abs(p.green - fill.green) > 60 ||
                   std::abs(p.blue - fill.blue) > 60)
                  inked[size_t(dx)] = true;
            }
         const testutil::InkedColumns ink = testutil::inkedColumns(inked);
         ASSERT_GT(ink.last, 0) << "no text in row " << row;
         EXPECT_LE(ink.last, w - 4) << "the key text of row " << row << " is cut at the menu's edge";
         EXPECT_GE(ink.widestGap, 8) << "the item text of row " << row << " touches its key text";
      }
   }
   ASSERT_TRUE(proctest::shell("xdotool key Escape"));

   // The options dialog the first time: the slider shows the volume that
   // plays, and opening it wrote nothing else into the preference.
   ASSERT_TRUE(proctest::shell(at + "4 596 sleep 0.2 key F9"));
   ASSERT_TRUE(game.waitFor("volume shown ", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor(" end", kWait)) << game.out();
   EXPECT_EQ(proctest::lastLine(game.out(), "volume shown "), "volume shown 1 preference 1 playing 1 end");
   {
      xgame::Shot shot((std::filesystem::path(dir.path()) / "options.png").string());
      ASSERT_TRUE(shot.loaded);
      // The slider (x 216-465, y 422-465): at full volume its amber thumb
      // stands at the right end.
      const ColorI amber(250, 220, 90, 255);
      EXPECT_GT(shot.count(216 + 200, 422, 50, 44, &amber), 40) << "the thumb is not at full volume";
      EXPECT_LT(shot.count(216, 422, 150, 44, &amber), 10) << "a thumb at the low end";
   }
   // The probe quits the game (the open dialog keeps the screen's keys).
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
   for (const char* said : {"EAX", "TestMap", "Could not locate texture"})
      EXPECT_EQ(r.out.find(said), std::string::npos) << said << " in:\n" << r.out;
}

namespace
{
   // The demo with the inspector on the Shake button (F8: a shot of it and
   // the top bar, and where the beacon's button and each inspector row are
   // drawn), then the options dialog (F9: a shot, and where the volume's
   // label and slider are); then the game quits.
   const char* const kDemoReadableProbeMain =
      "exec(\"demoMain.cs\");\n"
      "function readableInspector(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   toggleInspector();\n"
      "   schedule(600, 0, readableInspectorShot);\n"
      "}\n"
      "function readableInspectorShot()\n"
      "{\n"
      "   screenShot(\"inspector.png\", \"PNG\");\n"
      "   echo(\"beacon at \" @ DemoBeaconButton.getGlobalPosition() SPC DemoBeaconButton.getExtent() SPC\n"
      "        DemoBeaconButton.renderMargin @ \" end\");\n"
      "   echo(\"panel at \" @ DemoInspectorPanel.getGlobalPosition() SPC DemoInspectorPanel.getExtent() @ \" end\");\n"
      "   for (%g = 0; %g < DemoInspector.getCount(); %g++)\n"
      "   {\n"
      "      %stack = DemoInspector.getObject(%g).getObject(0);\n"
      "      for (%r = 0; %r < %stack.getCount(); %r++)\n"
      "      {\n"
      "         %row = %stack.getObject(%r);\n"
      "         echo(\"row \" @ %row.getGlobalPosition() SPC %row.getExtent() SPC %row.getClassName() @ \" end\");\n"
      "      }\n"
      "   }\n"
      "   echo(\"rows listed\");\n"
      "}\n"
      "function readableOptions(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   toggleInspector();\n"
      "   openOptions();\n"
      "   schedule(600, 0, readableOptionsShot);\n"
      "}\n"
      "function readableOptionsShot()\n"
      "{\n"
      "   screenShot(\"options.png\", \"PNG\");\n"
      "   echo(\"label at \" @ DemoVolumeLabel.getGlobalPosition() SPC DemoVolumeLabel.getExtent() @ \" end\");\n"
      "   echo(\"slider at \" @ DemoVolumeSlider.getGlobalPosition() SPC DemoVolumeSlider.getExtent() @ \" end\");\n"
      "   schedule(300, 0, quit);\n"
      "}\n"
      "GlobalActionMap.bind(keyboard, \"f8\", readableInspector);\n"
      "GlobalActionMap.bind(keyboard, \"f9\", readableOptions);\n"
      "echo(\"probe ready\");\n";

   struct ShotBox
   {
      int x = 0, y = 0, w = 0, h = 0;
   };
   bool boxAfter(const std::string& line, const std::string& prefix, ShotBox& box)
   {
      return line.size() > prefix.size() &&
             std::sscanf(line.c_str() + prefix.size(), "%d %d %d %d", &box.x, &box.y, &box.w, &box.h) == 4;
   }
   bool bright(const ColorI& c, int least) { return c.red > least && c.green > least && c.blue > least; }
}

// What a new user reads: the beacon button's caption stands beside the
// beacon's ring, never under it; every field name the inspector shows ends
// inside its name cell, and the chosen values of its drop-downs are drawn
// bright on their dark fill; the volume slider has a label of its own.
TEST(XInputGame, DemoBeaconCaptionInspectorNamesAndVolumeLabelAreReadable)
{
   if (const char* why = demoCannotRun())
      GTEST_SKIP() << why;
   testutil::ScopedTempDir dir;
   copyDemoWithProbe(dir, kDemoReadableProbeMain);

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("probe ready", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Velmira demo");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";

   // The pointer rests in the bottom left corner, over nothing it names.
   ASSERT_TRUE(proctest::shell(at + "4 596 sleep 0.2 key F8"));
   ASSERT_TRUE(game.waitFor("rows listed", kWait)) << game.out();
   {
      xgame::Shot shot((std::filesystem::path(dir.path()) / "inspector.png").string());
      ASSERT_TRUE(shot.loaded);
      ShotBox beacon;
      int margin = 0;
      const std::string beaconLine = proctest::lastLine(game.out(), "beacon at ");
      ASSERT_EQ(std::sscanf(beaconLine.c_str() + std::strlen("beacon at "), "%d %d %d %d %d", &beacon.x, &beacon.y,
                            &beacon.w, &beacon.h, &margin),
                5)
         << beaconLine;
      // The beacon (square) is drawn in the middle of the button, as high
      // as the button within its margin; the caption's white lies beside
      // it, not over it.
      const int side = beacon.h - 2 * margin;
      const int ringLeft = beacon.x + beacon.w / 2 - side / 2, ringRight = ringLeft + side;
      const ColorI fill(60, 170, 90, 255);
      int drawn = 0, captionLeft = -1, captionRight = -1;
      for (int x = beacon.x + 1; x < beacon.x + beacon.w - 1; x++)
         for (int y = beacon.y + 1; y < beacon.y + beacon.h - 1; y++)
         {
            const ColorI c = shot.at(U32(x), U32(y));
            if (x >= ringLeft && x < ringRight &&
                std::abs(c.red - fill.red) + std::abs(c.green - fill.green) + std::abs(c.blue - fill.blue) > 60)
               drawn++;
            if (bright(c, 225))
            {
               captionLeft = captionLeft < 0 ? x : captionLeft;
               captionRight = x;
            }
         }
      EXPECT_GT(drawn, 20) << "no beacon in its button";
      ASSERT_GE(captionLeft, 0) << "no caption on the beacon's button";
      EXPECT_GT(captionRight - captionLeft, 25) << "the caption is not drawn whole";
      EXPECT_GE(captionLeft, ringRight) << "the caption lies over the beacon (x " << ringLeft << " to " << ringRight
                                        << ")";

      // Every row shown whole in the panel: its name ends inside its name
      // cell (35% of the row, framed), with blank columns before the frame.
      ShotBox panel;
      ASSERT_TRUE(boxAfter(proctest::lastLine(game.out(), "panel at "), "panel at ", panel));
      int rows = 0, dropDowns = 0;
      std::string out = game.out();
      for (size_t p = out.find("row "); p != std::string::npos; p = out.find("row ", p + 4))
      {
         const std::string line = out.substr(p, out.find('\n', p) - p);
         ShotBox row;
         char kind[64] = {};
         if (std::sscanf(line.c_str() + 4, "%d %d %d %d %63s", &row.x, &row.y, &row.w, &row.h, kind) != 5)
            continue;
         if (row.y < panel.y || row.y + row.h > panel.y + panel.h)
            continue;
         const int cell = row.w * 35 / 100;
         int inkRight = -1;
         for (int x = row.x + 1; x < row.x + cell - 1; x++)
            for (int y = row.y + 1; y < row.y + row.h - 1; y++)
               if (bright(shot.at(U32(x), U32(y)), 150))
                  inkRight = x;
         ASSERT_GE(inkRight, 0) << "no name in the row at " << row.y;
         EXPECT_LT(inkRight, row.x + cell - 3) << "the name of the row at " << row.y << " is cut at its cell";
         rows++;
         // A drop-down's value: bright text on the dark fill.
         if (std::string(kind) == "GuiInspectorTypeEnum")
         {
            int brightText = 0;
            for (int x = row.x + cell + 2; x < row.x + row.w - 24; x++)
               for (int y = row.y + 2; y < row.y + row.h - 2; y++)
                  brightText += bright(shot.at(U32(x), U32(y)), 180);
            EXPECT_GT(brightText, 15) << "the value of the drop-down at " << row.y << " is not bright";
            dropDowns++;
         }
      }
      EXPECT_GT(rows, 8);
      EXPECT_GE(dropDowns, 2);
   }

   ASSERT_TRUE(proctest::shell("xdotool key F9"));
   ASSERT_TRUE(game.waitFor("slider at ", kWait)) << game.out();
   ASSERT_TRUE(game.waitFor(" end", kWait)) << game.out();
   {
      xgame::Shot shot((std::filesystem::path(dir.path()) / "options.png").string());
      ASSERT_TRUE(shot.loaded);
      ShotBox label, slider;
      ASSERT_TRUE(boxAfter(proctest::lastLine(game.out(), "label at "), "label at ", label)) << game.out();
      ASSERT_TRUE(boxAfter(proctest::lastLine(game.out(), "slider at "), "slider at ", slider)) << game.out();
      EXPECT_LE(label.x + label.w, slider.x) << "the label stands on the slider";
      EXPECT_GT(shot.count(label.x, label.y, label.w, label.h, nullptr), 30) << "the slider's label is not drawn";
   }
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
}
