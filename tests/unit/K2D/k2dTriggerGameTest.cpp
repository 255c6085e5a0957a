// A small game on a real X server (the shared Xvfb of the test command; the
// suite takes its turn with the other XInput tests at the keyboard): the
// arrow key held with xdotool walks a player into a trigger zone while a
// guard patrols a path; the zone's callback deletes the player it is told
// about, and the patrol keeps counting its laps.
#include "../game/processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using proctest::hasLine;

TEST(XInputTriggerGame, ArrowKeyWalksThePlayerIntoTheZone)
{
   const char* display = std::getenv("DISPLAY");
   if (!display || !*display)
      GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
   testutil::ScopedTempDir dir;
   const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
   const std::string savedDriver = oldDriver ? oldDriver : "";
   setenv("SDL_VIDEODRIVER", "x11", 1);
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "$pref::Video::windowedRes = \"640 480 32\";\n"
                       "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; };\n"
                       "if (!createCanvas(\"Zone game\")) { echo(\"no window\"); quit(); }\n"
                       "new k2dSceneGraph(World);\n"
                       "new k2dSceneWindow(View) { Profile = GuiDefaultProfile; Position = \"0 0\"; Extent = \"640 480\"; };\n"
                       "View.setSceneGraph(World);\n"
                       "View.setCurrentCameraArea(\"-100 -75 100 75\");\n"
                       "Canvas.setContent(View);\n"
                       "new k2dSceneObject(Player) { scenegraph = World; Position = \"-80 0\"; Size = \"8 8\";\n"
                       "   CollisionActiveSend = 1; CollisionActiveReceive = 1; };\n"
                       "new k2dTrigger(Zone) { scenegraph = World; Position = \"40 0\"; Size = \"20 40\"; };\n"
                       "function Zone::onEnter(%this, %obj) { echo(\"entered \" @ %obj.getName());\n"
                       "   %obj.delete(); schedule(3000, 0, report); }\n"
                       "function Zone::onLeave(%this, %obj) { echo(\"left \" @ %obj); }\n"
                       "new k2dPath(Beat) { scenegraph = World; };\n"
                       "Beat.addNode(\"-50 -50\"); Beat.addNode(\"50 -50\"); Beat.addNode(\"50 50\"); Beat.addNode(\"-50 50\");\n"
                       "Beat.setPathType(CATMULL);\n"
                       "new k2dSceneObject(Guard) { scenegraph = World; Size = \"6 6\"; };\n"
                       "Beat.attachObject(Guard, 150, 1, 0, -1, WRAP, 0, true);\n"
                       "$laps = 0;\n"
                       "function Beat::onReachNode(%this, %obj, %node, %end) { if (%end) $laps++; }\n"
                       "function walk(%down) { if (isObject(Player)) Player.setLinearVelocity(%down ? \"60 0\" : \"0 0\"); }\n"
                       "new ActionMap(Keys);\n"
                       "Keys.bind(keyboard, \"right\", walk);\n"
                       "Keys.push();\n"
                       "function report() { echo(\"player=\" @ isObject(Player) @ \" laps>0=\" @ ($laps > 0) @\n"
                       "   \" guard on path=\" @ (Guard.getAttachedToPath() == Beat.getId())); quit(); }\n"
                       "schedule(30000, 0, report);\n");

   proctest::Result r;
   std::thread game([&] { r = proctest::run(dir.path(), {}, "", 60000); });
   const std::string window = proctest::findWindow("Zone game", 20000);
   if (!window.empty())
   {
      proctest::systemStatus("xdotool windowactivate --sync " + window + " windowfocus --sync " + window +
                             " > /dev/null 2>&1");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // 60 units a second from x -80 reach the zone's edge at x 30 in under
      // two seconds; held for six, so that a loaded machine (or a sanitizer
      // build) drawing few frames still gets there. The player is deleted as
      // it enters, so holding on changes nothing.
      proctest::systemStatus("xdotool keydown Right sleep 6 keyup Right");
   }
   game.join();
   oldDriver ? setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");

   ASSERT_FALSE(window.empty()) << "the game's window did not show\n" << r.out << r.err;
   EXPECT_EQ(r.exitCode, 0) << r.err;
   EXPECT_TRUE(hasLine(r.out, "entered Player")) << r.out;
   EXPECT_TRUE(hasLine(r.out, "player=0 laps>0=1 guard on path=1")) << r.out;
}
