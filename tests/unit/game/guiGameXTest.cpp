// The GUI of a game played for 3,000 frames on the shared X server with a
// real mouse and keyboard: a dialog pushed and popped again and again whose
// tree is refilled on every wake, a skin profile swapped on the live window,
// scroll, tab book and bitmap border controls with the old one deleted,
// controls made and deleted by the thousand from callbacks, a button whose
// command deletes its own dialog, credits scrolling over a stack that grows
// and empties. The program must end cleanly (no sanitizer report in a
// sanitizer build) with its memory level after the warm-up.
#include "processUtil.h"
#include "testUtil.h"
#include "xGameUtil.h"

#include "unit/offscreenTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
   const char* const kGuiGameMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "function resetCanvas() { if (isObject(Canvas)) Canvas.repaint(); }\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fontColor = \"255 255 255\"; fontColorHL = \"255 255 0\"; fillColorHL = \"0 0 160\"; };\n"
      "new GuiControlProfile(GuiTabPageProfile : GuiDefaultProfile) { opaque = true; fillColor = \"40 40 40\"; };\n"
      "new GuiControlProfile(GgBackProfile) { opaque = true; modal = true; fillColor = \"20 20 50\"; };\n"
      "new GuiControlProfile(GgDialogProfile) { modal = true; };\n"
      "new GuiControlProfile(GgButtonProfile) { opaque = true; modal = true; border = 1; justify = \"center\";\n"
      "   fillColor = \"60 170 90\"; fillColorHL = \"60 170 90\"; fontColor = \"255 255 255\"; };\n"
      "new GuiControlProfile(GgListProfile) { opaque = true; modal = true; canKeyFocus = true;\n"
      "   fillColor = \"20 24 44\"; fillColorHL = \"60 170 90\"; };\n"
      "$ggStyles = 0;\n"
      // A skin made fresh for each swap, alternately red and blue.
      "function ggNewStyle()\n"
      "{\n"
      "   $ggStyles++;\n"
      "   %skin = ($ggStyles % 2) ? \"ui/red\" : \"ui/blue\";\n"
      "   return new GuiControlProfile(\"GgStyle\" @ $ggStyles : GuiDefaultProfile) { bitmap = %skin;\n"
      "      canKeyFocus = true; };\n"
      "}\n"
      "$ggStyle = ggNewStyle();\n"
      "function ggSkin()\n"
      "{\n"
      "   %names = \"GgWindow GgScroll GgTabs GgBorder GgTree\";\n"
      "   for (%i = 0; %i < getWordCount(%names); %i++)\n"
      "   {\n"
      "      %o = getWord(%names, %i);\n"
      "      %o.setProfile($ggStyle);\n"
      "   }\n"
      "}\n"
      "function ggRestyle()\n"
      "{\n"
      "   %old = $ggStyle;\n"
      "   $ggStyle = ggNewStyle();\n"
      "   if (isObject(GgDlg)) ggSkin();\n"
      "   %old.delete();\n"
      "}\n"
      "function ggOpen()\n"
      "{\n"
      "   if (!isObject(GgDlg))\n"
      "   {\n"
      "      exec(\"ui/dialog.gui\");\n"
      "      ggSkin();\n"
      "   }\n"
      "   if (!GgDlg.isAwake())\n"
      "      Canvas.pushDialog(GgDlg);\n"
      "}\n"
      // The tree is filled on every wake: an inventory of nested items.
      "function GgTree::onWake(%this)\n"
      "{\n"
      "   $ggWakes++;\n"
      "   if (%this.getItemCount() != 0) return;\n"
      "   for (%i = 0; %i < 8; %i++)\n"
      "   {\n"
      "      %bag = %this.insertItem(0, \"bag \" @ %i, %i, \"\", 0, 0);\n"
      "      for (%j = 0; %j < 4; %j++)\n"
      "         %this.insertItem(%bag, \"item \" @ %i @ \".\" @ %j, %j, \"\", 0, 0);\n"
      "   }\n"
      "   $ggFilled++;\n"
      "}\n"
      "function GgTree::onSelect(%this, %item) { $ggSelected++; }\n"
      "function GgDlg::onRemove(%this) { $ggDlgDeleted++; echo(\"dialog deleted \" @ $ggDlgDeleted); }\n"
      // Controls by the thousand, made and deleted in one callback: named,
      // with text and bitmaps, some with a profile of their own, some left in
      // a set that is deleted with them.
      "$ggBulkClasses = \"GuiControl GuiTextCtrl GuiButtonCtrl GuiBitmapCtrl GuiTextListCtrl GuiScrollCtrl\"\n"
      "   SPC \"GuiCheckBoxCtrl GuiTextEditCtrl GuiStackControl GuiWindowCtrl GuiBitmapBorderCtrl\";\n"
      "function ggBulk(%count)\n"
      "{\n"
      "   %area = isObject(GgDlg) ? GgBulkArea : GgScreen;\n"
      "   %set = new SimSet();\n"
      "   %classes = getWordCount($ggBulkClasses);\n"
      "   for (%i = 0; %i < %count; %i++)\n"
      "   {\n"
      "      %class = getWord($ggBulkClasses, %i % %classes);\n"
      "      %c = eval(\"return new \" @ %class @ \"(GgBulk\" @ (%i % 330) @ \") { Position = \\\"\" @ (%i % 50) @\n"
      "                \" 0\\\"; Extent = \\\"40 20\\\"; Profile = \" @ $ggStyle @ \"; text = \\\"bulk \" @ %i @ \"\\\"; };\");\n"
      "      if (%i % 7 == 0)\n"
      "      {\n"
      "         %c.ggOwnProfile = new GuiControlProfile() { fontType = \"Arial\"; fontSize = 10 + %i % 5; };\n"
      "         %c.setProfile(%c.ggOwnProfile);\n"
      "      }\n"
      "      if (%class $= \"GuiBitmapCtrl\")\n"
      "         %c.setBitmap(\"ui/red\");\n"
      "      if (%class $= \"GuiTextListCtrl\")\n"
      "         for (%r = 0; %r < 5; %r++) %c.addRow(%r, \"row \" @ %r);\n"
      "      %area.add(%c);\n"
      "      %set.add(%c);\n"
      "   }\n"
      "   $ggBulkMade += %set.getCount();\n"
      "   while (%set.getCount() > 0)\n"
      "   {\n"
      "      %c = %set.getObject(0);\n"
      "      %p = %c.ggOwnProfile;\n"
      "      %c.delete();\n"
      "      if (%p !$= \"\") %p.delete();\n"
      "   }\n"
      "   %set.delete();\n"
      "}\n"
      "function ggCredit()\n"
      "{\n"
      "   if (!isObject(GgCreditRows)) return;\n"
      "   if (GgCreditRows.getCount() >= 20) GgCreditRows.clear();\n"
      "   else GgCreditRows.add(new GuiTextCtrl() { Extent = \"140 16\"; text = \"credit \" @ $ggFrame; });\n"
      "}\n"
      // One step a frame: the dialog popped and pushed, the skin swapped,
      // bulk work and credits.
      "function ggStep()\n"
      "{\n"
      "   $ggFrame++;\n"
      "   if ($ggFrame % 10 == 0 && isObject(GgDlg) && GgDlg.isAwake()) Canvas.popDialog(GgDlg);\n"
      "   else if ($ggFrame % 10 == 1) ggOpen();\n"
      "   if ($ggFrame % 45 == 0) ggRestyle();\n"
      "   if ($ggFrame % 150 == 0) ggBulk(600);\n"
      "   if ($ggFrame % 5 == 0) ggCredit();\n"
      "   if ($ggFrame % 500 == 0) echo(\"frame \" @ $ggFrame);\n"
      "   if ($ggFrame % 10 == 2 && isObject(GgTree) && GgTree.getItemCount() != 40) $ggEmptyTrees++;\n"
      "   if ($ggFrame < 3000 || !$ggInputDone) schedule(1, 0, ggStep);\n"
      "   else echo(\"played: frames \" @ $ggFrame @ \" wakes \" @ $ggWakes @ \" filled \" @ $ggFilled @\n"
      "             \" empty \" @ ($ggEmptyTrees + 0) @ \" deleted \" @ $ggDlgDeleted @\n"
      "             \" bulk \" @ $ggBulkMade @ \" styles \" @ $ggStyles @ \" selected \" @ $ggSelected);\n"
      "}\n"
      "function ggLeave(%down) { if (%down) quit(); }\n"
      "function ggInputDone(%down) { if (%down) $ggInputDone = true; }\n"
      "GlobalActionMap.bind(keyboard, \"f9\", ggInputDone);\n"
      "GlobalActionMap.bind(keyboard, \"f10\", ggLeave);\n"
      "exec(\"ui/screen.gui\");\n"
      "if (!createCanvas(\"GUI game under X\")) { echo(\"no window\"); quit(); }\n"
      "else { Canvas.setContent(GgScreen); ggOpen(); echo(\"game shown\"); schedule(1, 0, ggStep); }\n";

   const char* const kGuiGameScreen =
      "new GuiControl(GgScreen) { Profile = GgBackProfile; Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new GuiButtonCtrl() { Profile = GgButtonProfile; Position = \"20 20\"; Extent = \"120 30\";\n"
      "      text = \"Open\"; Command = \"ggOpen();\"; };\n"
      "};\n";

   // The dialog: the skinned window at (200, 20) with the tree's scroll and
   // the tab book, the bitmap border below; Close at (20, 420), Bulk at
   // (140, 420); credits at (20, 300).
   const char* const kGuiGameDialog =
      "new GuiControl(GgDlg) { Profile = GgDialogProfile; Position = \"0 0\"; Extent = \"640 480\";\n"
      "   new GuiWindowCtrl(GgWindow) { Position = \"200 20\"; Extent = \"420 300\"; text = \"Inventory\";\n"
      "      canMove = false; canClose = false; canMinimize = false; canMaximize = false;\n"
      "      new GuiScrollCtrl(GgScroll) { Position = \"10 30\"; Extent = \"190 250\";\n"
      "         hScrollBar = \"alwaysOff\"; vScrollBar = \"alwaysOn\";\n"
      "         new GuiTreeViewCtrl(GgTree) { Position = \"1 1\"; Extent = \"170 20\"; }; };\n"
      "      new GuiTabBookCtrl(GgTabs) { Position = \"210 30\"; Extent = \"200 160\";\n"
      "         new GuiTabPageCtrl() { text = \"Stats\"; };\n"
      "         new GuiTabPageCtrl() { text = \"Map\"; }; };\n"
      "   };\n"
      "   new GuiBitmapBorderCtrl(GgBorder) { Position = \"200 340\"; Extent = \"420 60\"; };\n"
      "   new GuiControl(GgBulkArea) { Position = \"200 410\"; Extent = \"420 60\"; };\n"
      "   new GuiAutoScrollCtrl(GgCredits) { Profile = GgListProfile; Position = \"20 300\"; Extent = \"160 100\";\n"
      "      scrollSpeed = 40;\n"
      "      new GuiStackControl(GgCreditRows) { StackingType = \"Vertical\"; Extent = \"140 0\"; }; };\n"
      "   new GuiButtonCtrl(GgClose) { Profile = GgButtonProfile; Position = \"20 420\"; Extent = \"100 30\";\n"
      "      text = \"Close\"; Command = \"GgDlg.delete();\"; };\n"
      "   new GuiButtonCtrl(GgBulkButton) { Profile = GgButtonProfile; Position = \"20 100\"; Extent = \"100 30\";\n"
      "      text = \"Bulk\"; Command = \"ggBulk(2000); echo(\\\"bulk by button\\\");\"; };\n"
      "};\n";

   // 37 pieces of 16 x 16 in one row between magenta separators.
   void guiGameSkin(const std::string& path, bool red)
   {
      offscreen::writePng(path, 37 * 17, 18, [&](U32 x, U32 y) {
         if (y == 0 || y == 17 || x % 17 == 16)
            return ColorI(255, 0, 255, 255);
         const U8 n = U8(4 * (x / 17));
         return red ? ColorI(200, n, 0, 255) : ColorI(0, n, 200, 255);
      });
   }
}

TEST(XInputGame, GuiGameOfThreeThousandFrames)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kGuiGameMain);
   testutil::writeFile("ui/screen.gui", kGuiGameScreen);
   testutil::writeFile("ui/dialog.gui", kGuiGameDialog);
   guiGameSkin("ui/red.png", true);
   guiGameSkin("ui/blue.png", false);

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 120000;
   ASSERT_TRUE(game.waitFor("game shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("GUI game under X");
   ASSERT_FALSE(window.empty());
   const std::string at = "xdotool mousemove --window " + window + " ";
   auto click = [&](int x, int y) {
      return proctest::shell(at + std::to_string(x) + " " + std::to_string(y) + " click 1");
   };

   // While the frames run: rows of the tree clicked and walked with the
   // keys, the Bulk button, and Close, whose command deletes the dialog it
   // sits in (the game's next step builds it again). A click may fall in
   // the frame the game has the dialog popped: it is made again.
   ASSERT_TRUE(game.waitFor("frame 1000", kWait)) << game.out() << game.err();
   const long warmKilobytes = game.residentKilobytes();
   auto clickUntil = [&](int x, int y, const std::string& line) {
      for (int attempt = 0; attempt < 10; attempt++)
      {
         if (!click(x, y))
            return false;
         if (game.waitFor(line, 1500))
            return true;
      }
      return false;
   };
   const int kRounds = 5;
   for (int round = 0; round < kRounds; round++)
   {
      ASSERT_TRUE(click(200 + 10 + 40, 20 + 30 + 1 + 8 + 16 * (round % 4)));
      ASSERT_TRUE(proctest::shell("xdotool key --delay 20 Down Down Up"));
      ASSERT_TRUE(clickUntil(20 + 50, 100 + 15, "bulk by button")) << game.out();
      ASSERT_TRUE(clickUntil(20 + 50, 420 + 15, "dialog deleted " + std::to_string(round + 1))) << game.out();
   }
   ASSERT_TRUE(proctest::shell("xdotool key F9"));
   ASSERT_TRUE(game.waitFor("played: ", kWait)) << game.out() << game.err();
   const long endKilobytes = game.residentKilobytes();
   ASSERT_TRUE(proctest::shell("xdotool key F10"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0) << r.err;

   // Every wake showed the refilled tree (the base wake and the tree's own
   // each raise onWake, the second on the emptied tree); every swap made a
   // new skin and deleted the old one; bulk work ran from the steps and
   // from the button.
   const std::string played = proctest::lastLine(r.out, "played: ");
   int frames = 0, wakes = 0, filled = 0, empty = -1, deleted = 0, bulk = 0, styles = 0, selected = 0;
   ASSERT_EQ(std::sscanf(played.c_str(),
                         "played: frames %d wakes %d filled %d empty %d deleted %d bulk %d styles %d selected %d",
                         &frames, &wakes, &filled, &empty, &deleted, &bulk, &styles, &selected),
             8)
      << played;
   EXPECT_GE(frames, 3000);
   EXPECT_GE(wakes, 2 * (frames / 10) - 2);
   EXPECT_EQ(filled, wakes);
   EXPECT_EQ(empty, 0);
   EXPECT_EQ(deleted, kRounds);
   // (Controls given a profile without a bitmap array that their class needs
   // fail to wake and are deleted at once: a few of each bulk.)
   EXPECT_GE(bulk, ((frames / 150) * 600 + kRounds * 2000) * 9 / 10);
   EXPECT_GE(styles, frames / 45);
   EXPECT_GE(selected, 1);
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_EQ((r.out + r.err).find("runtime error:"), std::string::npos) << r.err;
   EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;

   // Memory level from the warm-up to the end (a sanitizer build holds
   // freed blocks in its quarantine, so only the plain build is measured).
   std::printf("resident: %ld KB after the warm-up, %ld KB at the end of %d frames\n", warmKilobytes, endKilobytes,
               frames);
#if !defined(__SANITIZE_ADDRESS__)
   EXPECT_GT(warmKilobytes, 0);
   EXPECT_LT(endKilobytes, warmKilobytes + 48 * 1024);
#endif
}
