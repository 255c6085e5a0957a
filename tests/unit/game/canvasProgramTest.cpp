// The program opening its window headless (SDL's offscreen driver): the
// canvas comes up, frames are drawn by the main loop, and a second copy of
// the program is refused the single-instance lock while the first runs.
#include "processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using proctest::hasLine;

TEST(CanvasProgram, OpensTheWindowAndRefusesASecondCopy)
{
   testutil::ScopedTempDir dir;
   const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
   std::string savedRuntime = oldRuntime ? oldRuntime : "";
   setenv("SDL_VIDEODRIVER", "offscreen", 1);
   std::string runtime = dir.path() + "/run";
   testutil::writeFile(runtime + "/.keep", "");
   setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "$pref::Video::allowOpenGL = true;\n"
                       "$pref::Video::windowedRes = \"800 600 32\";\n"
                       "echo(\"created=\" @ createCanvas(\"Velmira\"));\n"
                       "echo(\"res=\" @ getRes());\n"
                       "echo(\"devices=\" @ getDisplayDeviceList());\n"
                       "function stop() { echo(\"stopping\"); quit(); }\n"
                       "schedule(300, 0, stop);\n");
   testutil::writeFile("second.cs",
                       "enableWinConsole(true);\n"
                       "$pref::Video::allowOpenGL = true;\n"
                       "echo(\"second=\" @ createCanvas(\"Velmira\"));\n"
                       "quit();\n");

   proctest::Result first = proctest::run(dir.path(), {}, "", 20000);
   EXPECT_EQ(first.exitCode, 0) << first.err;
   EXPECT_TRUE(hasLine(first.out, "Video Init:")) << first.out;
   EXPECT_TRUE(hasLine(first.out, "   Accelerated OpenGL display device detected."));
   EXPECT_TRUE(hasLine(first.out, "   Accelerated D3D device not detected."));
   EXPECT_TRUE(hasLine(first.out, "   Voodoo 2 display device not detected."));
   EXPECT_TRUE(hasLine(first.out, "created=1"));
   EXPECT_TRUE(hasLine(first.out, "res=800 600 32"));
   EXPECT_TRUE(hasLine(first.out, "devices=OpenGL"));
   EXPECT_TRUE(hasLine(first.out, "stopping"));

   // While the lock is held by another process, createCanvas answers false
   // without a message.
   {
      std::string lock = runtime + "/velmira-VelmiraTest.lock";
      // The holder keeps the lock until its input closes (pclose), however
      // long the second copy takes to start on a busy machine.
      std::string command = "exec 9>" + lock + "; flock -n 9 && read line";
      FILE* holder = popen(command.c_str(), "w");
      ASSERT_NE(holder, nullptr);
      usleep(300000);
      proctest::Result second = proctest::run(dir.path(), {"second.cs"}, "", 20000);
      EXPECT_TRUE(hasLine(second.out, "second=0")) << second.out;
      EXPECT_FALSE(hasLine(second.out, "Video Init:"));
      pclose(holder);
   }
   if (oldRuntime)
      setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
   else
      unsetenv("XDG_RUNTIME_DIR");
}

TEST(CanvasProgram, FreshScriptOpensAWindowWithoutAnyPreference)
{
   // A first game: no preference names or allows a display device. The
   // policy would send OpenGL to D3D, which no Linux machine has, so OpenGL
   // itself opens the window, with one line saying so. Fonts made before the
   // window go to the cache folder beside the script and call no GL.
   testutil::ScopedTempDir dir;
   const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
   const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
   const std::string savedDriver = oldDriver ? oldDriver : "";
   const std::string savedRuntime = oldRuntime ? oldRuntime : "";
   setenv("SDL_VIDEODRIVER", "offscreen", 1);
   setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
   testutil::writeFile("game/main.cs",
                       "enableWinConsole(true);\n"
                       "populateFontCacheString(\"Arial\", 14, \"Hello\");\n"
                       "echo(\"created=\" @ createCanvas(\"x\"));\n"
                       "echo(\"device=\" @ $pref::Video::displayDevice @ \" allowed=\" @ $pref::Video::allowOpenGL);\n"
                       "quit();\n");
   proctest::Result r = proctest::run(dir.path(), {"game/main.cs"}, "", 20000);
   oldDriver ? setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
   oldRuntime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");

   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0) << r.err;
   EXPECT_TRUE(hasLine(r.out, "Video::setDisplayDevice - no \"D3D\" display device; using \"OpenGL\" as asked."))
      << r.out;
   EXPECT_TRUE(hasLine(r.out, "created=1")) << r.out;
   // The card profiling wrote the preferences.
   EXPECT_TRUE(hasLine(r.out, "device=OpenGL allowed=1")) << r.out;
   EXPECT_EQ(r.out.find("display device not found"), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Could not load this GL function"), std::string::npos) << r.out;
   EXPECT_FALSE(testutil::readFile(dir.path() + "/game/fonts/Arial 14 (ansi).uft").empty());
}
