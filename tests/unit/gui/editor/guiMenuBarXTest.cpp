// Menu bars played with a real mouse and keyboard: the program runs on the
// shared X server (Xvfb) and xdotool picks items with the mouse, fires one
// with its accelerator, walks a submenu with the arrow keys, cancels with
// Escape, and picks an item whose callback removes its own menu.
#include "../../game/xGameUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   // Three bars side by side, one menu each, so every title starts at a
   // known place: File at x 0, Edit at 150, Gone at 300; the bars are 20
   // high, so the menus open at y 18 with their rows from y 21.
   const char* const kGuiMenuBarMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fontColor = \"255 255 255\"; };\n"
      "new GuiControlProfile(MbDeskProfile) { opaque = true; modal = true; fillColor = \"0 0 60\"; };\n"
      "new GuiControlProfile(MbBarProfile) { opaque = true; modal = true; canKeyFocus = true;\n"
      "   fillColor = \"60 60 60\"; fillColorHL = \"0 100 200\"; borderColorHL = \"255 255 255\";\n"
      "   fontColor = \"255 255 255\"; fontColorHL = \"255 255 0\"; fontColorNA = \"128 128 128\"; };\n"
      "new GuiControl(MbDesk) { profile = MbDeskProfile; position = \"0 0\"; extent = \"640 480\";\n"
      "   new GuiMenuBar(MbFile) { class = \"MbBars\"; profile = MbBarProfile; position = \"0 0\"; extent = \"150 20\"; };\n"
      "   new GuiMenuBar(MbEdit) { class = \"MbBars\"; profile = MbBarProfile; position = \"150 0\"; extent = \"150 20\"; };\n"
      "   new GuiMenuBar(MbGone) { profile = MbBarProfile; position = \"300 0\"; extent = \"150 20\"; };\n"
      "};\n"
      "MbFile.addMenu(\"File\", 1);\n"
      "MbFile.addMenuItem(\"File\", \"Open\", 10, \"ctrl o\");\n"
      "MbFile.addMenuItem(\"File\", \"Save\", 11);\n"
      "MbEdit.addMenu(\"Edit\", 2);\n"
      "MbEdit.addMenuItem(\"Edit\", \"Select All\", 20, \"ctrl a\");\n"
      "MbEdit.addMenuItem(\"Edit\", \"Recent\", 21);\n"
      "MbEdit.setMenuItemSubmenuState(\"Edit\", \"Recent\", true);\n"
      "MbEdit.addSubmenuItem(\"Edit\", \"Recent\", \"One\", 31);\n"
      "MbEdit.addSubmenuItem(\"Edit\", \"Recent\", \"Two\", 32);\n"
      "MbGone.addMenu(\"Gone\", 3);\n"
      "MbGone.addMenuItem(\"Gone\", \"Remove me\", 30);\n"
      "function MbBars::onMenuItemSelect(%this, %menuId, %menuText, %itemId, %itemText)\n"
      "{ echo(\"chose \" @ %menuText @ \"/\" @ %itemText @ \" \" @ %itemId); }\n"
      "function MbBars::onSubmenuSelect(%this, %id, %text) { echo(\"submenu \" @ %text); }\n"
      "function MbBars::onMenuSelect(%this, %id, %text) { echo(\"opened \" @ %text); }\n"
      "function MbGone::onMenuSelect(%this, %id, %text) { echo(\"opened \" @ %text); }\n"
      "function MbGone::onMenuItemSelect(%this, %menuId, %menuText, %itemId, %itemText)\n"
      "{ %this.removeMenu(%menuId); echo(\"removed own menu \" @ %menuText); }\n"
      "function report(%down) { if (%down) echo(\"reported\"); }\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"f8\", report);\n"
      "GlobalActionMap.bind(keyboard, \"f9\", leave);\n"
      "if (!createCanvas(\"Menu bars under X\")) { echo(\"no window\"); quit(); }\n"
      "else { Canvas.setContent(MbDesk); echo(\"menus shown\"); }\n";
}

TEST(XInputGame, MenuBarPlayedWithTheMouseAndKeys)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kGuiMenuBarMain);
   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("menus shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Menu bars under X");
   ASSERT_FALSE(window.empty());
   const std::string move = "mousemove --window " + window + " ";
   auto point = [&](int x, int y) { return move + std::to_string(x) + " " + std::to_string(y); };
   auto click = [&](int x, int y) { return proctest::shell("xdotool " + point(x, y) + " click 1 sleep 0.3"); };
   auto keys = [&](const std::string& names) { return proctest::shell("xdotool key --delay 150 " + names); };

   // File opened by its title, its first row chosen with the mouse.
   ASSERT_TRUE(click(10, 10));
   ASSERT_TRUE(game.waitFor("opened File", kWait)) << game.out();
   ASSERT_TRUE(click(30, 28));
   ASSERT_TRUE(game.waitFor("chose File/Open 10", kWait)) << game.out();

   // The accelerators, with no menu open.
   ASSERT_TRUE(keys("ctrl+a"));
   ASSERT_TRUE(game.waitFor("chose Edit/Select All 20", kWait)) << game.out();
   ASSERT_TRUE(keys("ctrl+o"));
   ASSERT_TRUE(game.waitFor("chose File/Open 10", kWait)) << game.out();

   // Edit's second row opens its submenu when hovered; the arrow keys walk
   // the submenu and Return chooses its second row.
   ASSERT_TRUE(click(160, 10));
   ASSERT_TRUE(proctest::shell("xdotool " + point(170, 46) + " sleep 0.3"));
   ASSERT_TRUE(game.waitFor("submenu Recent", kWait)) << game.out();
   ASSERT_TRUE(keys("Down Down Return"));
   ASSERT_TRUE(game.waitFor("chose Edit/Two 32", kWait)) << game.out();

   // Escape closes a menu without a choice.
   ASSERT_TRUE(click(10, 10));
   ASSERT_TRUE(keys("Down Escape"));
   ASSERT_TRUE(keys("F8"));
   ASSERT_TRUE(game.waitFor("reported", kWait));

   // An item whose callback removes its own menu; the title is gone after it.
   ASSERT_TRUE(click(310, 10));
   ASSERT_TRUE(game.waitFor("opened Gone", kWait)) << game.out();
   ASSERT_TRUE(click(320, 28));
   ASSERT_TRUE(game.waitFor("removed own menu Gone", kWait)) << game.out();
   ASSERT_TRUE(click(310, 10));
   ASSERT_TRUE(click(320, 28));

   ASSERT_TRUE(keys("F9"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
   // Each choice once: Escape chose nothing, and the removed menu opened no more.
   const std::string& out = r.out;
   EXPECT_EQ(out.find("opened Gone", out.find("opened Gone") + 1), std::string::npos) << out;
   EXPECT_EQ(out.find("chose Edit/Two", out.find("chose Edit/Two") + 1), std::string::npos) << out;
   EXPECT_EQ(out.find("chose File/Save"), std::string::npos) << out;
   EXPECT_EQ(out.find("Error"), std::string::npos) << out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
