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
