// A game typed into on a real X server (the shared Xvfb of the test command)
// with a German keyboard layout: the characters of the layout reach a text
// edit control, dead keys and AltGr included.
#include "processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using proctest::hasLine;

TEST(XInputProgram, GermanLayoutTypesIntoATextEditControl)
{
   const char* display = std::getenv("DISPLAY");
   if (!display || !*display)
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   testutil::ScopedTempDir dir;
   const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
   const std::string savedDriver = oldDriver ? oldDriver : "";
   setenv("SDL_VIDEODRIVER", "x11", 1);
   testutil::writeFile("run/.keep", "");
   const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
   const std::string savedRuntime = oldRuntime ? oldRuntime : "";
   setenv("XDG_RUNTIME_DIR", (dir.path() + "/run").c_str(), 1);
   // A field with the keyboard focus; Return reports what it holds. A game
   // nobody types into reports after a while all the same.
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "$pref::Video::windowedRes = \"640 480 32\";\n"
                       "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; };\n"
                       "new GuiControlProfile(FieldProfile) { opaque = true; fillColor = \"255 255 255\";\n"
                       "   fontColor = \"0 0 0\"; canKeyFocus = true; };\n"
                       "if (!createCanvas(\"Layout test\")) { echo(\"no window\"); quit(); }\n"
                       "new GuiControl(Screen) { Profile = FieldProfile; Position = \"0 0\"; Extent = \"640 480\";\n"
                       "   new GuiTextEditCtrl(Field) { Profile = FieldProfile; Position = \"20 20\";\n"
                       "      Extent = \"400 30\"; altCommand = \"report();\"; }; };\n"
                       "Canvas.setContent(Screen);\n"
                       "Field.makeFirstResponder(true);\n"
                       "function report() { echo(\"typed=\" @ Field.getValue()); quit(); }\n"
                       "schedule(30000, 0, report);\n");

   proctest::Result r;
   std::thread game([&] { r = proctest::run(dir.path(), {}, "", 60000); });
   // Once the window shows: the German layout (kept while the game is
   // connected), the window focused, then the keys as a person types them.
   const std::string window = proctest::findWindow("Layout test", 20000);
   if (!window.empty())
   {
      proctest::systemStatus("setxkbmap de");
      proctest::systemStatus("xdotool windowactivate --sync " + window + " windowfocus --sync " + window +
                             " > /dev/null 2>&1");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      proctest::systemStatus("xdotool key y z ssharp keydown ISO_Level3_Shift key q keyup ISO_Level3_Shift "
                             "key dead_circumflex e Return");
   }
   game.join();
   proctest::systemStatus("setxkbmap us");
   oldDriver ? setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
   oldRuntime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");

   ASSERT_FALSE(window.empty()) << "the game's window did not show\n" << r.out << r.err;
   EXPECT_EQ(r.exitCode, 0) << r.err;
   // y, z, sharp s, at sign, e with circumflex (UTF-8).
   EXPECT_TRUE(hasLine(r.out, "typed=yz\xC3\x9F@\xC3\xAA")) << r.out;
}
