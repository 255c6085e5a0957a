// Small files a game may be handed (a downloaded level, a mod's effect or
// shape) that once took gigabytes or minutes: each is loaded by the real
// program the way a game loads it, headless, and must finish within a memory
// and time limit of an empty run, or be refused with a console message,
// without ending the engine. The files are the saved fuzz inputs of
// tests/fuzz/regressions/, which the fuzz replay reads as well.
#include "processUtil.h"
#include "testUtil.h"
#include "unit/offscreenTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using proctest::hasLine;

namespace
{
   // The limits over an empty run of the same script: memory, and the real
   // time the script measures itself (a hang guard, as the fuzz replay's:
   // a sanitizer build on a busy machine runs many times slower).
   // Under the address sanitizer freed memory waits in its quarantine (256 MB)
   // and a run takes tens of times longer: the plain build holds the limits
   // that count, the sanitizer build the same guards scaled to its costs.
#if defined(__SANITIZE_ADDRESS__)
   constexpr long kHostileExtraKilobytes = 500 * 1024;
   constexpr double kHostileSecondsAllowed = 90.0;
#else
   constexpr long kHostileExtraKilobytes = 200 * 1024;
   constexpr double kHostileSecondsAllowed = 20.0;
#endif

   const std::string kHostileRegressions = std::string(VELMIRA_TEST_SOURCE_DIR) + "/fuzz/regressions/";

   // A headless window on a private runtime folder (the program's
   // single-instance lock lives there), for the time of one test.
   class HostileDisplay
   {
   public:
      explicit HostileDisplay(const std::string& runtime)
      {
         keep("SDL_VIDEODRIVER", mDriver, mHadDriver);
         keep("XDG_RUNTIME_DIR", mRuntime, mHadRuntime);
         testutil::writeFile(runtime + "/.keep", "");
         setenv("SDL_VIDEODRIVER", "offscreen", 1);
         setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      }
      ~HostileDisplay()
      {
         restore("SDL_VIDEODRIVER", mDriver, mHadDriver);
         restore("XDG_RUNTIME_DIR", mRuntime, mHadRuntime);
      }
      HostileDisplay(const HostileDisplay&) = delete;
      HostileDisplay& operator=(const HostileDisplay&) = delete;

   private:
      static void keep(const char* name, std::string& value, bool& had)
      {
         const char* old = std::getenv(name);
         had = old != nullptr;
         value = old ? old : "";
      }
      static void restore(const char* name, const std::string& value, bool had)
      {
         if (had)
            setenv(name, value.c_str(), 1);
         else
            unsetenv(name);
      }
      std::string mDriver, mRuntime;
      bool mHadDriver = false, mHadRuntime = false;
   };

   // A scene shown in a window, a frame counter, and done(), which prints
   // the real time since $rs and quits.
   const char* const kHostilePrelude =
      "enableWinConsole(true);\n"
      "$pref::Video::allowOpenGL = true;\n"
      "$pref::Video::windowedRes = \"640 480 32\";\n"
      "if (!createCanvas(\"Probe\")) { echo(\"NO CANVAS\"); quit(); }\n"
      "new GuiControlProfile(P) { fontType = \"Arial\"; fontSize = 14; };\n"
      "new k2dSceneWindow(W) { profile = P; position = \"0 0\"; extent = \"640 480\"; };\n"
      "Canvas.setContent(W);\n"
      "new k2dSceneGraph(S);\n"
      "W.setSceneGraph(S);\n"
      "W.setCurrentCameraPosition(\"0 0 100 75\");\n"
      "$frames = 0;\n"
      "function tick() { $frames++; schedule(1, 0, tick); }\n"
      "function done() { echo(\"PROBE DONE ms \" @ (getRealTime() - $rs) @ \" frames \" @ $frames); quit(); }\n"
      "$rs = getRealTime();\n";

   struct HostileRun
   {
      proctest::Result result;
      double scriptSeconds = -1.0;
   };

   // Runs prelude + body in folder; the script's own time from its last line.
   HostileRun runHostile(const std::string& folder, const std::string& body)
   {
      testutil::writeFile(folder + "/main.cs", std::string(kHostilePrelude) + body);
      HostileRun run;
      run.result = proctest::run(folder, {}, "", 60000);
      const std::string done = proctest::lastLine(run.result.out, "PROBE DONE ms ");
      if (!done.empty())
         run.scriptSeconds = std::atof(done.c_str() + std::strlen("PROBE DONE ms ")) / 1000.0;
      return run;
   }

   struct HostileCase
   {
      const char* name;
      // Files copied into the game folder: saved input, name in the folder.
      std::vector<std::pair<std::string, std::string>> files;
      std::string script;
      // Lines the run prints (a refusal's message, or the load's result).
      std::vector<std::string> lines;
   };
}

TEST(HostileInputProgram, FilesLoadWithinLimitsOrAreRefused)
{
   testutil::ScopedTempDir dir;
   HostileDisplay display(dir.path() + "/run");
   offscreen::writePng(dir.path() + "/empty/tile.png", 32, 32, [](U32, U32) { return ColorI(200, 200, 200, 255); });

   // An empty run of the same scene for the same time: what the limits add
   // to.
   HostileRun empty = runHostile(dir.path() + "/empty", "tick();\nschedule(1500, 0, done);\n");
   ASSERT_EQ(empty.result.exitCode, 0) << empty.result.out << empty.result.err;
   ASSERT_GE(empty.scriptSeconds, 0.0) << empty.result.out;

   // The tile layer at the smallest tile size it takes (the file's own
   // 1e-5 is refused): a collision query over it stays bounded.
   std::string smallest = testutil::readFile(kHostileRegressions + "tile_layer/tinycoll.lyr");
   {
      const F32 tiny = 0.00001f, least = 0.0001f;
      for (size_t at = smallest.find(std::string(reinterpret_cast<const char*>(&tiny), 4)); at != std::string::npos;
           at = smallest.find(std::string(reinterpret_cast<const char*>(&tiny), 4), at + 4))
         std::memcpy(&smallest[at], &least, 4);
   }
   testutil::writeFile(dir.path() + "/smallest.lyr", smallest);

   const std::string effectBody = "new k2dParticleEffect(FX) { scenegraph = S; Position = \"0 0\"; Size = \"10 10\"; };\n"
                                  "echo(\"load \" @ FX.loadEffect(\"bomb.eff\"));\n"
                                  "echo(\"play \" @ FX.playEffect(true));\n"
                                  "tick();\n"
                                  "schedule(1500, 0, done);\n";
   const std::string tileBody =
      "datablock k2dImageMapDatablock(GenTiles) { imageName = \"tile\"; imageMode = FULL; };\n"
      "$l = S.getGlobalTileMap().createTileLayer(1, 1, 8, 8);\n"
      "echo(\"load \" @ $l.loadTileLayer(\"tinycoll.lyr\"));\n"
      "$l.setPosition(\"0 0\");\n"
      "$l.setSize(\"100 75\");\n"
      "$l.setCollisionActiveReceive(true); $l.setImmovable(true);\n"
      "new k2dSceneObject(Ball) { scenegraph = S; Position = \"3 -20\"; Size = \"6 6\"; CollisionDetectionMode = "
      "CIRCLE; CollisionActiveSend = true; CollisionActiveReceive = true; Restitution = 0.2; };\n"
      "Ball.setLinearVelocity(\"0 10\");\n"
      "echo(\"tilesize \" @ $l.getTileSize());\n"
      "tick();\n"
      "schedule(1500, 0, done);\n";
   const HostileCase cases[] = {
      {"effect of 40 emitters",
       {{"particle_effect/bomb40.eff", "bomb.eff"}},
       effectBody,
       {"load 1", "play 1"}},
      {"effect of one emitter",
       {{"particle_effect/bomb1.eff", "bomb.eff"}},
       effectBody,
       {"load 1", "play 1"}},
      {"shape with a huge billboard",
       {{"shape_file/bb.qts", "bb.qts"}},
       "new k2dShape3D(SH) { scenegraph = S; Position = \"0 0\"; Size = \"40 40\"; };\n"
       "echo(\"setShape \" @ SH.setShape(\"bb.qts\"));\n"
       "echo(\"details \" @ SH.getDetailLevelCount());\n"
       "tick();\n"
       "schedule(1500, 0, done);\n",
       {"setShape 1",
        "TSShape::createBillboardDetails() - Billboard detail 2 wants 16131 views of 255 x 255 pixels; a shape's "
        "billboards may take 256 views and 4194304 pixels in all. The level is not drawn."}},
      {"tile layer of 1e-5 tiles",
       {{"tile_layer/tinycoll.lyr", "tinycoll.lyr"}},
       tileBody,
       {"k2dTileLayer::loadStream() - Invalid Tile Size [0.000010/0.000010]!", "load 0"}},
      {"tile layer of the smallest tiles",
       {{"", "tinycoll.lyr"}},
       tileBody,
       {"load 1", "tilesize 0.000100 0.000100"}},
   };
   for (const HostileCase& c : cases)
   {
      const std::string folder = dir.path() + "/" + c.name;
      testutil::writeFile(folder + "/tile.png", testutil::readFile(dir.path() + "/empty/tile.png"));
      for (const auto& [input, name] : c.files)
         testutil::writeFile(folder + "/" + name,
                             testutil::readFile(input.empty() ? dir.path() + "/smallest.lyr" : kHostileRegressions + input));
      HostileRun run = runHostile(folder, c.script);
      const proctest::Result& r = run.result;
      EXPECT_FALSE(r.timedOut) << c.name;
      EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.out << r.err;
      for (const std::string& line : c.lines)
         EXPECT_TRUE(hasLine(r.out, line)) << c.name << ": no line \"" << line << "\"\n" << r.out;
      EXPECT_GE(run.scriptSeconds, 0.0) << c.name << "\n" << r.out;
      EXPECT_LE(run.scriptSeconds - empty.scriptSeconds, kHostileSecondsAllowed) << c.name;
      EXPECT_LE(r.peakKilobytes - empty.result.peakKilobytes, kHostileExtraKilobytes)
         << c.name << ": " << r.peakKilobytes << " KB against " << empty.result.peakKilobytes << " KB";
      std::printf("%s: %.2f s (empty %.2f s), peak %ld KB (empty %ld KB)\n", c.name, run.scriptSeconds,
                  empty.scriptSeconds, r.peakKilobytes, empty.result.peakKilobytes);
   }
}
