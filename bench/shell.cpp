// The program's shell: whole-process start-up (to the first line of the
// entry script) and shutdown, and event posting and dispatch through the
// game object's queues.
//
// Start-up is measured against Lua 5.4 first: the engine's time from the
// start of its process to the first line its main.cs prints, side by side
// with the whole process `lua5.4 -e ''` (start, nothing, exit). The two take
// turns (engine first in even rounds, Lua first in odd ones) and each side's
// best round is printed with the ratio (engine / Lua); --rounds=N sets the
// number of rounds (default 21), --program=PATH measures another build of
// the program. Wall time: start-up is mostly the kernel's
// work (mapping, page faults), which processor time of one side would not
// show fairly. Pin the run (taskset -c N) to keep both sides on one processor.
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "game/gameInterface.h"
#include "platform/event.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
   namespace fs = std::filesystem;

   // A folder holding an entry script that prints one line and quits.
   const std::string& scriptFolder()
   {
      static std::string folder = [] {
         fs::path dir = fs::temp_directory_path() / ("velmira-bench-shell-" + std::to_string(getpid()));
         fs::create_directories(dir);
         std::ofstream(dir / "main.cs") << "enableWinConsole(true);\necho(\"first\");\nquit();\n";
         return dir.string();
      }();
      return folder;
   }

   // Starts a program (args: its path and arguments) in the script folder,
   // times its first output line (when it prints one) and the process end.
   bool runProgram(char* const* args, double* toFirstLine, double* toExit)
   {
      int out[2];
      if (pipe(out) != 0)
         return false;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      posix_spawn_file_actions_addclose(&actions, out[0]);
      posix_spawn_file_actions_addchdir_np(&actions, scriptFolder().c_str());
      auto start = std::chrono::steady_clock::now();
      pid_t child = 0;
      int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args, environ);
      posix_spawn_file_actions_destroy(&actions);
      close(out[1]);
      if (spawned != 0)
      {
         close(out[0]);
         return false;
      }
      char c;
      bool gotLine = false;
      while (read(out[0], &c, 1) == 1)
      {
         if (c == '\n' && !gotLine)
         {
            gotLine = true;
            if (toFirstLine)
               *toFirstLine = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
         }
      }
      close(out[0]);
      int status = 0;
      waitpid(child, &status, 0);
      *toExit = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 && (gotLine || toFirstLine == nullptr);
   }

   // The program measured: this build's, or another given by --program=.
   std::string gProgram = VELMIRA_EXECUTABLE;

   bool runOnce(double* toFirstLine, double* toExit)
   {
      char* args[] = {gProgram.data(), nullptr};
      return runProgram(args, toFirstLine, toExit);
   }

   // Each side's best start-up over alternating rounds, and their ratio.
   void compareWithLua(int rounds)
   {
      char lua[] = "lua5.4";
      char flag[] = "-e";
      char empty[] = "";
      char* luaArgs[] = {lua, flag, empty, nullptr};
      double engineBest = 1e30, luaBest = 1e30;
      bool luaRan = true;
      for (int i = 0; i < rounds; i++)
      {
         double first = 0.0, exit = 0.0, luaExit = 0.0;
         bool engineRan = false;
         if (i % 2 == 0)
         {
            engineRan = runOnce(&first, &exit);
            luaRan = runProgram(luaArgs, nullptr, &luaExit) && luaRan;
         }
         else
         {
            luaRan = runProgram(luaArgs, nullptr, &luaExit) && luaRan;
            engineRan = runOnce(&first, &exit);
         }
         if (!engineRan)
         {
            std::printf("start-up: the program did not run\n");
            return;
         }
         engineBest = first < engineBest ? first : engineBest;
         luaBest = luaExit < luaBest ? luaExit : luaBest;
      }
      std::printf("# start-up, best of %d alternating rounds (wall time)\n", rounds);
      std::printf("%-40s %10.2f ms\n", "engine, to the first line of main.cs", engineBest * 1000.0);
      if (!luaRan)
      {
         std::printf("%-40s %10s\n", "lua5.4 -e '', whole process", "(lua5.4 not available)");
         return;
      }
      std::printf("%-40s %10.2f ms\n", "lua5.4 -e '', whole process", luaBest * 1000.0);
      std::printf("%-40s %10.2f\n", "ratio (engine / lua)", engineBest / luaBest);
      std::fflush(stdout);
   }

   // Start-up to the first line of main.cs; the counters give the time from
   // that line to the end of the process (shutdown) and the whole run.
   void BM_StartupToFirstScriptLine(benchmark::State& state)
   {
      double shutdown = 0.0, whole = 0.0;
      for (auto _ : state)
      {
         double first = 0.0, exit = 0.0;
         if (!runOnce(&first, &exit))
         {
            state.SkipWithError("the program did not run");
            break;
         }
         state.SetIterationTime(first);
         shutdown += exit - first;
         whole += exit;
      }
      double n = double(state.iterations());
      if (n > 0)
      {
         state.counters["shutdown_ms"] = shutdown / n * 1000.0;
         state.counters["whole_process_ms"] = whole / n * 1000.0;
      }
   }
   BENCHMARK(BM_StartupToFirstScriptLine)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

   class CountingGame : public GameInterface
   {
   public:
      void onTimeEvent(const TimeEventData*) override { handled++; }
      void onConsoleEvent(const ConsoleLineEventData*) override { handled++; }
      U64 handled = 0;
   };

   // Events posted and dispatched: a batch of time events and console lines
   // per pass, as a busy main loop would see.
   void BM_EventsPostedAndDispatched(benchmark::State& state)
   {
      CountingGame game;
      const int batch = int(state.range(0));
      TimeEventData time;
      time.elapsedTime = 1;
      ConsoleLineEventData line;
      const char text[] = "echo(\"typed\");";
      std::memcpy(line.data, text, sizeof(text));
      line.header.size = U16(ConsoleLineEventData::HeaderSize + sizeof(text));
      for (auto _ : state)
      {
         for (int i = 0; i < batch; i++)
            game.queueEvent(i & 1 ? &line.header : &time.header);
         game.processEvents();
      }
      state.SetItemsProcessed(S64(game.handled));
   }
   BENCHMARK(BM_EventsPostedAndDispatched)->Arg(1)->Arg(16)->Arg(256);
}

int main(int argc, char** argv)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   benchmark::Initialize(&argc, argv);
   int rounds = 21;
   for (int i = 1; i < argc; i++)
   {
      if (std::strncmp(argv[i], "--rounds=", 9) == 0 && std::atoi(argv[i] + 9) > 0)
         rounds = std::atoi(argv[i] + 9);
      else if (std::strncmp(argv[i], "--program=", 10) == 0)
         gProgram = argv[i] + 10;
   }
   compareWithLua(rounds);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   std::error_code ec;
   fs::remove_all(scriptFolder(), ec);
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
