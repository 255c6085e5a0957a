// The object inspector played with a real mouse and keyboard: the program
// runs on the shared X server (Xvfb) and xdotool edits a live control
// through it: a position typed into its row, the Visible box toggled, a
// sizing rule picked from a drop-down, a dynamic field added, renamed (a
// name that is no identifier refused), given a value and deleted, and the
// control deleted by script while the inspector shows it.
#include "../../game/xGameUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
   const char* const kObjectFieldEditorMain =
      "enableWinConsole(true);\n"
      "$pref::Video::windowedRes = \"760 700 32\";\n"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fontColor = \"0 0 0\"; };\n"
      "new GuiControlProfile(DeskProfile) { opaque = true; modal = true; fillColor = \"40 40 60\"; };\n"
      "new GuiControlProfile(BoxProfile) { opaque = true; modal = true; fillColor = \"200 120 0\"; };\n"
      "new GuiControlProfile(GuiInspectorGroupProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fillColor = \"180 180 200\"; borderColor = \"60 60 80\"; fillColorNA = \"255 255 255\";\n"
      "   borderColorNA = \"0 0 0\"; fontColor = \"0 0 0\"; };\n"
      "new GuiControlProfile(GuiInspectorDynamicGroupProfile : GuiInspectorGroupProfile) { };\n"
      "new GuiControlProfile(GuiInspectorFieldProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fillColor = \"230 230 230\"; borderColor = \"90 90 90\"; fontColor = \"0 0 0\"; };\n"
      "new GuiControlProfile(GuiInspectorTextEditProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   canKeyFocus = true; opaque = true; fillColor = \"255 255 255\"; fontColor = \"0 0 0\";\n"
      "   cursorColor = \"0 0 0\"; };\n"
      "new GuiControlProfile(InspectorTypeEnumProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   canKeyFocus = true; opaque = true; fillColor = \"255 255 255\"; fillColorHL = \"0 0 200\";\n"
      "   fillColorNA = \"240 240 240\"; borderColorNA = \"90 90 90\"; fontColor = \"0 0 0\";\n"
      "   fontColorNA = \"0 0 0\"; fontColorHL = \"255 255 255\"; fontColorSEL = \"255 255 255\"; border = 1; };\n"
      "new GuiControlProfile(InspectorTypeCheckboxProfile) { fontType = \"Arial\"; fontSize = 14; modal = true;\n"
      "   fontColor = \"0 0 0\"; };\n"
      "new GuiControl(Desk) { profile = DeskProfile; position = \"0 0\"; extent = \"760 700\";\n"
      "   new GuiInspector(Insp) { position = \"0 0\"; extent = \"420 700\"; };\n"
      "   new GuiControl(Box) { profile = BoxProfile; position = \"500 40\"; extent = \"100 60\"; };\n"
      "};\n"
      "function rowOf(%caption, %index)\n"
      "{\n"
      "   for (%i = 0; %i < Insp.getCount(); %i++)\n"
      "      if (Insp.getObject(%i).caption $= %caption)\n"
      "         return Insp.getObject(%i).getObject(0).getObject(%index);\n"
      "   return 0;\n"
      "}\n"
      "function say(%name, %ctrl)\n"
      "{\n"
      "   if (!isObject(%ctrl)) { echo(\"pos \" @ %name @ \" none\"); return; }\n"
      "   echo(\"pos \" @ %name @ \" \" @ %ctrl.getGlobalPosition() @ \" \" @ %ctrl.getExtent());\n"
      "}\n"
      "function report(%down)\n"
      "{\n"
      "   if (!%down) return;\n"
      "   if (isObject(Box))\n"
      "      echo(\"box \" @ Box.getPosition() @ \" visible \" @ Box.isVisible() @ \" sizing \" @ Box.HorizSizing\n"
      "         @ \" speed [\" @ Box.speed @ \"] new [\" @ Box.NewDynamicField @ \"]\");\n"
      "   echo(\"inspecting [\" @ Insp.getInspectObject() @ \"]\");\n"
      "   %dyn = Insp.getObject(Insp.getCount() - 1);\n"
      "   %stack = %dyn.getObject(0);\n"
      "   echo(\"dynamic rows \" @ %stack.getCount());\n"
      "   for (%i = 0; %i < %stack.getCount(); %i++)\n"
      "   {\n"
      "      %row = %stack.getObject(%i);\n"
      "      say(\"value\" @ %i, %row.getObject(0));\n"
      "      say(\"rename\" @ %i, %row.getObject(1));\n"
      "      say(\"delete\" @ %i, %row.getObject(2));\n"
      "   }\n"
      "   say(\"position\", rowOf(\"Parent\", 5).getObject(0));\n"
      "   say(\"sizing\", rowOf(\"Parent\", 3).getObject(0));\n"
      "   say(\"visible\", rowOf(\"Parent\", 9).getObject(0));\n"
      "   say(\"dynamic\", %dyn);\n"
      "   echo(\"reported\");\n"
      "}\n"
      "function killBox(%down) { if (%down) { Box.delete(); echo(\"box deleted\"); } }\n"
      "function leave(%down) { if (%down) quit(); }\n"
      "GlobalActionMap.bind(keyboard, \"f7\", killBox);\n"
      "GlobalActionMap.bind(keyboard, \"f8\", report);\n"
      "GlobalActionMap.bind(keyboard, \"f9\", leave);\n"
      "if (!createCanvas(\"Inspector under X\")) { echo(\"no window\"); quit(); }\n"
      "else { Canvas.setContent(Desk); Insp.inspect(Box); echo(\"inspector shown\"); }\n";

   // The centre of the control a report printed as "pos <name> x y w h".
   bool centreOf(const std::string& out, const std::string& name, int& x, int& y)
   {
      const std::string key = "pos " + name + " ";
      const std::size_t at = out.rfind(key);
      if (at == std::string::npos)
         return false;
      std::istringstream in(out.substr(at + key.size()));
      double left = 0, top = 0, w = 0, h = 0;
      if (!(in >> left >> top >> w >> h))
         return false;
      x = int(left + w / 2);
      y = int(top + h / 2);
      return true;
   }
}

TEST(XInputGame, InspectorEditsALiveControl)
{
   if (!proctest::haveDisplay())
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   if (!proctest::shell("command -v xdotool >/dev/null"))
      GTEST_SKIP() << "xdotool is not installed";

   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", kObjectFieldEditorMain);

   proctest::Running game;
   ASSERT_TRUE(proctest::startOnDisplay(game, dir.path()));
   const int kWait = 60000;
   ASSERT_TRUE(game.waitFor("inspector shown", kWait)) << game.out() << game.err();
   const std::string window = xgame::focusWindow("Inspector under X");
   ASSERT_FALSE(window.empty());
   const std::string move = "mousemove --window " + window + " ";
   auto point = [&](int x, int y) { return move + std::to_string(x) + " " + std::to_string(y); };
   auto report = [&]() { return proctest::shell("xdotool key F8") && game.waitFor("reported", kWait); };
   // A click (or a double click, which selects an edit's whole text) at the
   // centre of a reported control; false when the report has no such control.
   auto clickOn = [&](const std::string& name, int clicks) {
      int x = 0, y = 0;
      if (!centreOf(game.out(), name, x, y))
         return false;
      return proctest::shell("xdotool " + point(x, y) + " click --repeat " + std::to_string(clicks) +
                             " --delay 80 1 sleep 0.3");
   };
   auto typeLine = [&](const std::string& text) {
      // (xdotool type takes every later word as more text: Return goes apart.)
      return proctest::shell("xdotool type --delay 40 '" + text + "'") &&
             proctest::shell("xdotool sleep 0.2 key Return sleep 0.3");
   };

   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "box ").find("box 500 40 visible 1 sizing right"), std::string::npos)
      << game.out();
   EXPECT_NE(proctest::lastLine(game.out(), "dynamic rows ").find("dynamic rows 0"), std::string::npos);

   // A position typed into its row moves the control.
   ASSERT_TRUE(clickOn("position", 2));
   ASSERT_TRUE(typeLine("520 90"));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "box ").find("box 520 90 visible 1"), std::string::npos) << game.out();

   // The Visible box toggled with a click hides it.
   ASSERT_TRUE(clickOn("visible", 1));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "box ").find("visible 0"), std::string::npos) << game.out();

   // The sizing rule picked from its drop-down: opened with a click, the
   // second entry chosen with the keys (the list opens with no row chosen).
   ASSERT_TRUE(clickOn("sizing", 1));
   ASSERT_TRUE(proctest::shell("xdotool key --delay 100 Down Down sleep 0.2 key Return sleep 0.3"));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "box ").find("sizing width"), std::string::npos) << game.out();

   // "Add Field": the press area left of the line under the dynamic group's
   // header.
   {
      int x = 0, y = 0;
      ASSERT_TRUE(centreOf(game.out(), "dynamic", x, y));
      const std::string at = game.out().substr(game.out().rfind("pos dynamic "));
      std::istringstream in(at.substr(12));
      int left = 0, top = 0;
      in >> left >> top;
      ASSERT_TRUE(proctest::shell("xdotool " + point(left + 4, top + 26) + " click 1 sleep 0.5"));
   }
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "dynamic rows ").find("dynamic rows 1"), std::string::npos) << game.out();
   EXPECT_NE(proctest::lastLine(game.out(), "box ").find("new [Default Value]"), std::string::npos) << game.out();

   // A name that is no identifier is refused; a good one renames.
   ASSERT_TRUE(clickOn("rename0", 2));
   ASSERT_TRUE(typeLine("two words"));
   ASSERT_TRUE(game.waitFor("renameField - Invalid field name specified!", kWait)) << game.out();
   ASSERT_TRUE(clickOn("rename0", 2));
   ASSERT_TRUE(typeLine("speed"));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "box ").find("speed [Default Value] new []"), std::string::npos)
      << game.out();

   // A value typed into the row.
   ASSERT_TRUE(clickOn("value0", 2));
   ASSERT_TRUE(typeLine("fast"));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "box ").find("speed [fast]"), std::string::npos) << game.out();

   // The delete button removes the field and its row.
   ASSERT_TRUE(clickOn("delete0", 1));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "box ").find("speed []"), std::string::npos) << game.out();
   EXPECT_NE(proctest::lastLine(game.out(), "dynamic rows ").find("dynamic rows 0"), std::string::npos) << game.out();

   // The control deleted by script while shown: the inspector answers no
   // object and its rows take edits without effect.
   ASSERT_TRUE(proctest::shell("xdotool key F7"));
   ASSERT_TRUE(game.waitFor("box deleted", kWait));
   ASSERT_TRUE(report());
   EXPECT_NE(proctest::lastLine(game.out(), "inspecting [").find("inspecting []"), std::string::npos) << game.out();
   ASSERT_TRUE(clickOn("position", 2));
   ASSERT_TRUE(typeLine("1 2"));
   ASSERT_TRUE(clickOn("visible", 1));
   ASSERT_TRUE(report());

   ASSERT_TRUE(proctest::shell("xdotool key F9"));
   proctest::Result r = game.finish(kWait);
   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
   EXPECT_TRUE(r.err.empty()) << r.err;
}
