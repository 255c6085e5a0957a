// The program as a whole, run as a child process without any window system:
// argument vector, entry script, shutdown, restart, journal record and
// replay, the profiler in the running loop, and the demo.
#include "processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using proctest::hasLine;

namespace
{
   std::string journalRecord(unsigned type, const std::string& body)
   {
      unsigned size = unsigned(body.size() + 4);
      std::string record;
      record.push_back(char(type & 0xff));
      record.push_back(char(type >> 8));
      record.push_back(char(size & 0xff));
      record.push_back(char(size >> 8));
      return record + body;
   }

   std::string timeRecord(unsigned ms)
   {
      std::string body(4, '\0');
      for (int i = 0; i < 4; i++)
         body[i] = char((ms >> (8 * i)) & 0xff);
      return journalRecord(3, body);
   }

   // console.log without its first line (the date and time of the run).
   std::string logBody(const std::string& path)
   {
      std::string log = testutil::readFile(path);
      std::size_t firstEnd = log.find('\n');
      return firstEnd == std::string::npos ? std::string() : log.substr(firstEnd + 1);
   }
}

TEST(Program, PublishesArgumentsFallsBackToMainAndRunsOnExit)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "echo(\"main argc=\" @ $Game::argc);\n"
                       "for (%i = 0; %i < $Game::argc; %i++) echo(\"argv\" @ %i @ \"=[\" @ $Game::argv[%i] @ \"]\");\n"
                       "function onExit() { echo(\"onExit\"); }\n"
                       "quit();\n"
                       "echo(\"after quit\");\n");
   testutil::writeFile("other.cs", "enableWinConsole(true);\necho(\"other ran\");\nquit();\n");

   // The first word names no file: main.cs runs, under its own name, and the
   // word is still published. Words split at white space only.
   proctest::Result r = proctest::run(dir.path(), {"missing.cs", "  two  words ", "x\ty"});
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_TRUE(hasLine(r.out, "main argc=6")) << r.out;
   EXPECT_TRUE(hasLine(r.out, std::string("argv0=[") + fs::canonical(proctest::programPath()).string() + "]"))
      << r.out;
   EXPECT_TRUE(hasLine(r.out, "argv1=[missing.cs]"));
   EXPECT_TRUE(hasLine(r.out, "argv2=[two]"));
   EXPECT_TRUE(hasLine(r.out, "argv3=[words]"));
   EXPECT_TRUE(hasLine(r.out, "argv4=[x]"));
   EXPECT_TRUE(hasLine(r.out, "argv5=[y]"));
   // quit() ends the loop; the script goes on to its end first, onExit last.
   std::vector<std::string> out = proctest::lines(r.out);
   ASSERT_GE(out.size(), 2u);
   EXPECT_EQ(out[out.size() - 2], "after quit");
   EXPECT_EQ(out.back(), "onExit");

   // No arguments at all: argc 1.
   r = proctest::run(dir.path(), {});
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_TRUE(hasLine(r.out, "main argc=1")) << r.out;

   // A first word that names a file runs that file instead.
   r = proctest::run(dir.path(), {"other.cs"});
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_TRUE(hasLine(r.out, "other ran")) << r.out;
   EXPECT_FALSE(hasLine(r.out, "main argc=2"));
}

TEST(Program, MissingEntryScriptReportsBothErrorsAndExits)
{
   testutil::ScopedTempDir dir;
   proctest::Result r = proctest::run(dir.path(), {"nothere.cs"});
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   std::vector<std::string> err = proctest::lines(r.err);
   ASSERT_EQ(err.size(), 2u) << r.err;
   EXPECT_EQ(err[0], "Error: Failed to open \"main.cs\".");
   EXPECT_EQ(err[1], "Error: Failed to initialize game, shutting down.");
}

TEST(Program, EntryScriptThatDoesNotCompileEndsTheRunWithAnError)
{
   // A typo in the entry script: the parse error, then the start-up failure;
   // onExit (defined before the error) runs and the exit code says it failed.
   struct Case
   {
      const char* script;
      int errorLine;
   };
   const Case cases[] = {
      {"function onExit() { echo(\"onExit ran\"); }\nenableWinConsole(true);\n%x = ;\n", 3},
      {"function onExit() { echo(\"onExit ran\"); }\nenableWinConsole(true);\n"
       "datablock ScriptObject(Foo) {};\n",
       3},
   };
   for (const Case& c : cases)
   {
      testutil::ScopedTempDir dir;
      testutil::writeFile("main.cs", c.script);
      proctest::Result r = proctest::run(dir.path(), {}, "", 15000);
      ASSERT_FALSE(r.timedOut) << c.script;
      EXPECT_NE(r.exitCode, 0) << c.script;
      EXPECT_NE(r.err.find("main.cs Line: " + std::to_string(c.errorLine) + " - parse error"), std::string::npos)
         << r.err;
      EXPECT_TRUE(hasLine(r.err, "Error: Failed to initialize game, shutting down.")) << r.err;
      EXPECT_TRUE(hasLine(r.out, "onExit ran")) << r.out;
   }

   // A script that compiles starts the game, even when a script it runs
   // does not compile: its main loop runs the events it scheduled.
   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", "enableWinConsole(true);\nexec(\"broken.cs\");\necho(\"running\");\n"
                                  "schedule(300, 0, \"echo\", \"still running\");\nschedule(400, 0, \"quit\");\n");
   testutil::writeFile("broken.cs", "%x = ;\n");
   proctest::Result r = proctest::run(dir.path(), {}, "", 20000);
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_TRUE(hasLine(r.out, "still running")) << r.out;
   EXPECT_EQ(r.err.find("Failed to initialize game"), std::string::npos) << r.err;
}

TEST(Program, StartUpLogsProcessorAndMathInit)
{
   testutil::ScopedTempDir dir;
   // Mode 6: log to console.log, starting with what was printed before.
   testutil::writeFile("main.cs", "setLogMode(6);\necho(\"started\");\nquit();\n");
   proctest::Result r = proctest::run(dir.path(), {});
   EXPECT_EQ(r.exitCode, 0);
   std::string log = testutil::readFile("console.log");
   std::size_t processor = log.find("Processor Init:\r\n");
   std::size_t math = log.find("Math Init:\r\n");
   std::size_t started = log.find("started\r\n");
   ASSERT_NE(processor, std::string::npos) << log;
   ASSERT_NE(math, std::string::npos) << log;
   EXPECT_LT(processor, math);
   EXPECT_LT(math, started);
   EXPECT_NE(log.find("Initializing chunk mappings..."), std::string::npos);
}

TEST(Program, RestartInstanceStartsOneCopyWithoutArguments)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "function onExit() { echo(\"onExit argc=\" @ $Game::argc); }\n"
                       "if ($Game::argc > 1) {\n"
                       "   restartInstance();\n"
                       "} else {\n"
                       "   %f = new FileObject();\n"
                       "   %f.openForAppend(\"out/copies.txt\");\n"
                       "   %f.writeLine(\"copy argc=\" @ $Game::argc);\n"
                       "   %f.close();\n"
                       "   %f.delete();\n"
                       "   quit();\n"
                       "}\n");
   // The new copy inherits the output, so reading to its end waits for it.
   proctest::Result r = proctest::run(dir.path(), {"first"});
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_TRUE(hasLine(r.out, "onExit argc=2")) << r.out;
   for (int i = 0; i < 100 && testutil::readFile("out/copies.txt").empty(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
   // The file is complete once the copy has gone; give it that time.
   std::this_thread::sleep_for(std::chrono::milliseconds(200));
   EXPECT_EQ(testutil::readFile("out/copies.txt"), "copy argc=1\r\n");
}

TEST(Program, JournalReplaysToTheSameLog)
{
   testutil::ScopedTempDir dir;
   const char* script =
      "setLogMode(2);\n"
      "enableWinConsole(true);\n"
      "if ($Game::argv1 $= \"record\") saveJournal(\"run.jrn\"); else playJournal(\"run.jrn\");\n"
      "setRandomSeed();\n"
      "function step(%n) {\n"
      "   echo(\"step \" @ %n @ \" sim \" @ getSimTime() @ \" random \" @ getRandom(1, 1000000));\n"
      "   if (%n < 6) schedule(37, 0, \"step\", %n + 1); else schedule(5, 0, \"finish\");\n"
      "}\n"
      "function finish() { echo(\"finish at \" @ getSimTime()); quit(); }\n"
      "function onExit() { echo(\"exit at \" @ getSimTime() @ \" \" @ getRandom(1, 1000000)); }\n"
      "schedule(20, 0, \"step\", 1);\n";
   fs::create_directories("record");
   fs::create_directories("play");
   testutil::writeFile("record/main.cs", script);
   testutil::writeFile("play/main.cs", script);

   // Typed console lines arrive on standard input while recording.
   std::string typed = "echo(\"typed one \" @ getSimTime() @ \" \" @ getRandom(1, 1000000));\n"
                       "echo(\"typed two \" @ getRandom(1, 1000000));\n";
   proctest::Result recorded = proctest::run(dir.path() + "/record", {"record"}, typed);
   ASSERT_FALSE(recorded.timedOut);
   EXPECT_EQ(recorded.exitCode, 0);
   ASSERT_TRUE(fs::exists("record/run.jrn"));
   EXPECT_GT(fs::file_size("record/run.jrn"), 0u);
   fs::copy_file("record/run.jrn", "play/run.jrn");

   // Played back with nothing typed: the same run.
   proctest::Result played = proctest::run(dir.path() + "/play", {"play"});
   ASSERT_FALSE(played.timedOut);
   EXPECT_EQ(played.exitCode, 0);

   std::string recordedLog = logBody("record/console.log");
   std::string playedLog = logBody("play/console.log");
   EXPECT_NE(recordedLog.find("typed one"), std::string::npos) << recordedLog;
   EXPECT_NE(recordedLog.find("step 6"), std::string::npos);
   EXPECT_NE(recordedLog.find("exit at"), std::string::npos);
   EXPECT_EQ(recordedLog, playedLog);
   EXPECT_EQ(recorded.out, played.out);
}

TEST(Program, JournalBreakFlagEndsTheRunWithTheJournal)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("j.jrn", timeRecord(100) + timeRecord(100) + timeRecord(100));
   testutil::writeFile("bad.jrn", timeRecord(100) + journalRecord(5, std::string(5000, 'x')));
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "function onExit() { echo(\"exit at \" @ getSimTime()); }\n"
                       "function late() { echo(\"live again at \" @ getSimTime()); quit(); }\n"
                       "if ($Game::argv1 $= \"break\") playJournal(\"j.jrn\", true);\n"
                       "else if ($Game::argv1 $= \"bad\") playJournal(\"bad.jrn\", 1);\n"
                       "else if ($Game::argv1 $= \"missing\") playJournal(\"none.jrn\", true);\n"
                       "else { playJournal(\"j.jrn\"); schedule(350, 0, \"late\"); }\n");

   // With the break flag the program ends after the last record.
   proctest::Result r = proctest::run(dir.path(), {"break"});
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_EQ(proctest::lines(r.out).back(), "exit at 300") << r.out;

   // Without it the game goes on with live time after the journal.
   r = proctest::run(dir.path(), {"continue"});
   ASSERT_FALSE(r.timedOut);
   EXPECT_NE(r.out.find("live again at "), std::string::npos) << r.out;

   // A record too large for the playback buffer ends playback with an error.
   r = proctest::run(dir.path(), {"bad"});
   ASSERT_FALSE(r.timedOut);
   EXPECT_TRUE(hasLine(r.out, "GameInterface::replayNextJournalEvent - bad journal record (type 5, size 5004); "
                              "playback ends."))
      << r.out;
   EXPECT_EQ(proctest::lines(r.out).back(), "exit at 100");

   // A journal that does not open plays as an empty one.
   r = proctest::run(dir.path(), {"missing"});
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(proctest::lines(r.out).back(), "exit at 0") << r.out;
}

TEST(Program, JournalReplaysTheTextOfJournaledScripts)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "if ($Game::argv1 $= \"record\") saveJournal(\"run.jrn\"); else playJournal(\"run.jrn\");\n"
                       "echo(\"exec gave \" @ exec(\"part.cs\", 0, 1));\n"
                       "echo(\"part says \" @ $part);\n"
                       "quit();\n");
   testutil::writeFile("part.cs", "$part = \"as recorded\";\n");
   proctest::Result recorded = proctest::run(dir.path(), {"record"});
   ASSERT_FALSE(recorded.timedOut);
   EXPECT_TRUE(hasLine(recorded.out, "Executing part.cs.")) << recorded.out;
   EXPECT_TRUE(hasLine(recorded.out, "part says as recorded"));

   // The script is gone; the journal still holds its text.
   fs::remove("part.cs");
   proctest::Result played = proctest::run(dir.path(), {"play"});
   ASSERT_FALSE(played.timedOut);
   EXPECT_EQ(played.exitCode, 0);
   EXPECT_TRUE(hasLine(played.out, "Executing (journal-read) part.cs.")) << played.out;
   EXPECT_TRUE(hasLine(played.out, "exec gave 1"));
   EXPECT_TRUE(hasLine(played.out, "part says as recorded"));
}

TEST(Program, ProfilerDumpShowsTheMainLoopTree)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs",
                       "enableWinConsole(true);\n"
                       "profilerEnable(true);\n"
                       "function dump() { profilerDump(); schedule(50, 0, \"quit\"); }\n"
                       "// A few hundred passes of the loop, whatever the first time step.\n"
                       "function measure() { if (getRealTime() - $start < 300) schedule(10, 0, \"measure\"); else dump(); }\n"
                       "$start = getRealTime();\n"
                       "schedule(10, 0, \"measure\");\n");
   proctest::Result r = proctest::run(dir.path(), {});
   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   std::vector<std::string> out = proctest::lines(r.out);
   auto find = [&](const std::string& line) {
      for (std::size_t i = 0; i < out.size(); i++)
         if (out[i] == line)
            return int(i);
      return -1;
   };
   // Tree lines: "%7.3f %7.3f %8d " and then the indent and the name.
   auto findTree = [&](const std::string& indentedName) {
      for (std::size_t i = 0; i < out.size(); i++)
         if (out[i].size() > 25 && out[i].substr(25) == indentedName)
            return int(i);
      return -1;
   };
   int header = find("Profiler Data Dump:");
   ASSERT_GE(header, 0) << r.out;
   EXPECT_EQ(out[header + 1], "Ordered by non-sub total time -");
   EXPECT_EQ(out[header + 2], "%NSTime  % Time  Invoke #  Name");
   int stack = find("Ordered by stack trace total time -");
   ASSERT_GT(stack, header);
   EXPECT_EQ(out[stack - 1], "");
   EXPECT_EQ(out[stack + 1], "% Time  % NSTime  Invoke #  Name");
   int root = stack + 2;
   ASSERT_LT(root, int(out.size()));
   EXPECT_EQ(findTree("ROOT"), root);

   // MainLoop under the root, its steps under it, the time event under the
   // event processing.
   int mainLoop = findTree("  MainLoop");
   ASSERT_GT(mainLoop, root) << r.out;
   for (const char* step : {"JournalMain", "NetProcessMain", "PlatformProcessMain", "TelconsoleProcessMain",
                            "TelDebuggerProcessMain", "TimeManagerProcessMain", "GameProcessEvents"})
   {
      int line = findTree(std::string("    ") + step);
      EXPECT_GT(line, mainLoop) << step << "\n" << r.out;
   }
   EXPECT_GT(findTree("      ProcessTimeEvent"), mainLoop) << r.out;
   EXPECT_GT(findTree("        SimAdvanceTime"), mainLoop) << r.out;
   // Every marker line of the flat list: three numbers and a name.
   for (int i = header + 3; i < stack - 1; i++)
   {
      double a, b;
      int n;
      char name[128];
      EXPECT_EQ(std::sscanf(out[i].c_str(), "%lf %lf %d %127s", &a, &b, &n, name), 4) << out[i];
   }
}

TEST(Program, DemoRunsHeadlessAndQuits)
{
   // Off screen the demo opens its window, plays itself and quits; the
   // single-instance lock lives in a folder of this test's own.
   testutil::ScopedTempDir dir;
   const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
   const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
   const std::string savedDriver = oldDriver ? oldDriver : "";
   const std::string savedRuntime = oldRuntime ? oldRuntime : "";
   setenv("SDL_VIDEODRIVER", "offscreen", 1);
   setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
   proctest::Result r = proctest::run(VELMIRA_DEMO_DIR, {}, "", 30000);
   oldDriver ? setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
   oldRuntime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");

   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_TRUE(r.err.empty()) << r.err;
   EXPECT_NE(r.out.find("Velmira Builder 1.1.0"), std::string::npos) << r.out;
   EXPECT_NE(r.out.find("A window shows the scene"), std::string::npos) << r.out;
   EXPECT_NE(r.out.find("button pressed"), std::string::npos) << r.out;
   EXPECT_NE(r.out.find("Blocks in the scene: 7"), std::string::npos) << r.out;
   // The blocks are sprites cut from the generated sheet; the button is a
   // real button whose command ran; no sprite or image map complained.
   EXPECT_NE(r.out.find("Blocks are k2dStaticSprites showing frames of the CELL image map media/blocks (8 frames)"),
             std::string::npos)
      << r.out;
   EXPECT_NE(r.out.find("The button is a GuiButtonCtrl, pressed 1 time(s)."), std::string::npos) << r.out;
   // The options dialog read from a .gui file before the window opened:
   // filled with thousands of rows, a size chosen from its drop-down, and
   // closed by its own Close button, which deletes it.
   EXPECT_NE(r.out.find("options opened: 5000 rows in the list"), std::string::npos) << r.out;
   EXPECT_NE(r.out.find("The options dialog was opened 1 time(s) and closed 1 time(s) by its own Close button; new "
                        "blocks are 20 units."),
             std::string::npos)
      << r.out;
   // The beacon animates, the one drop's burst deleted itself from its
   // end callback, and the sky scrolled.
   EXPECT_NE(r.out.find("The beacon is a k2dAnimatedSprite playing DemoBeaconAnimation; frame changes seen: "),
             std::string::npos)
      << r.out;
   EXPECT_NE(r.out.find("Drop bursts played: 1; removed themselves: 1"), std::string::npos) << r.out;
   EXPECT_NE(r.out.find("the editor placed a k2dStaticSprite of 8.000000 8.000000; undo steps: 1"), std::string::npos)
      << r.out;
   EXPECT_NE(r.out.find("The sky is a k2dScroller repeating DemoStarsImageMap 7.5 x 5.625 times, drifted to -0."),
             std::string::npos)
      << r.out;
   // The row of tiles: static, animated and active tiles in one layer.
   EXPECT_NE(r.out.find("The top edge is a k2dTileLayer of 20 1 tiles: static DemoBlocksImageMap 0, animated "
                        "DemoBeaconAnimation, active k2dTestTile"),
             std::string::npos)
      << r.out;
   for (const char* complaint : {"k2dStaticSprite::", "k2dAnimatedSprite::", "k2dAnimationController::",
                                 "k2dAnimationDatablock::", "k2dScroller::", "k2dTileLayer::", "k2dTileMap::"})
      EXPECT_EQ(r.out.find(complaint), std::string::npos) << complaint << "\n" << r.out;
   // The chat window: its help page laid out from markup, and a typed line
   // in the log its message vector feeds.
   EXPECT_NE(r.out.find("chat opened: the help page is "), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("the help page is 20 pixels high"), std::string::npos) << r.out;
   EXPECT_NE(r.out.find("The chat window was opened 1 time(s); its log holds 3 line(s), the last: you: hello from "
                        "the demo"),
             std::string::npos)
      << r.out;
   EXPECT_EQ(r.out.find("ImageMap("), std::string::npos) << r.out;
   EXPECT_EQ(r.out.find("Unable to find"), std::string::npos) << r.out;
   EXPECT_NE(r.out.find("Demo finished"), std::string::npos) << r.out;
}

TEST(Program, DemoPlaysItselfAndQuitsWithNoDisplayAtAll)
{
   // No X server, no Wayland, no driver asked for (a server, a container):
   // SDL falls back to its offscreen driver, which the demo recognises.
   if (access("/dev/dri/card0", R_OK | W_OK) == 0)
      GTEST_SKIP() << "this machine has a display device SDL may use without a window system";
   testutil::ScopedTempDir dir;
   struct Saved
   {
      const char* name;
      std::string value;
      bool set;
   };
   std::vector<Saved> saved;
   for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"})
   {
      const char* v = std::getenv(name);
      saved.push_back({name, v ? v : "", v != nullptr});
      unsetenv(name);
   }
   setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
   proctest::Result r = proctest::run(VELMIRA_DEMO_DIR, {}, "", 60000);
   for (const Saved& s : saved)
      s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);

   ASSERT_FALSE(r.timedOut) << r.out;
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_NE(r.out.find("A window shows the scene"), std::string::npos) << r.out;
   EXPECT_NE(r.out.find("Demo finished"), std::string::npos) << r.out;
}
