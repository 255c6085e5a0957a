// The script interpreter against Lua 5.4: each workload in bench/script/ is
// written once in the engine's script language (<name>.cs) and once in Lua
// (<name>.lua). Both run in the same session; the table printed first gives
// the times and their ratio (engine / Lua), and the engine's time with its
// fast paths off. The engine's runs are also registered as benchmarks.
//
// Times are the processor time of the work alone: the engine's is the
// process CPU time around the evaluation of the script (its text already
// read), Lua's the os.clock() difference around dofile in the lua5.4 process
// (start-up not counted). CPU time rather than wall time, so that other work
// on a busy machine does not count against either side.
//
// Like with like: on machines whose processors share physical cores (or
// share them with other machines), a process runs up to twice as slowly
// while its core's sibling is busy, so a ratio of two processes placed by
// the scheduler says mostly which of them got the quiet core. The table is
// therefore taken with the bench process pinned to one processor, and the
// lua5.4 child inherits the pin: before each workload, a short calibration
// (a small script function) runs on each processor the process may use and
// the fastest is chosen, shown in the table's cpu column (--cpu=N chooses
// one, --cpu=none leaves placement to the scheduler). The engine and Lua
// rounds alternate (engine first in even rounds, Lua first in odd ones) and
// each side's best of the rounds (--rounds=N, default 5) is kept, so a burst
// of noise hits both sides or neither.
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "sim/netStringTable.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
   const char* const kWorkloads[] = {"fib",     "intLoop",      "floatLoop", "strings",
                                     "methods", "localMethods", "gameUpdate", "tableWalk",
                                     "globals", "concat", "sumLoop", "nativeMethods"};

   std::string scriptPath(const std::string& name, const char* extension)
   {
      return std::string(VELMIRA_BENCH_SOURCE_DIR) + "/script/" + name + extension;
   }

   std::string readText(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
   }

   // Milliseconds of processor time used so far by this process (or, with
   // CLOCK_THREAD_CPUTIME_ID, by this thread).
   double cpuMilliseconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
   {
      timespec t = {};
      clock_gettime(clock, &t);
      return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
   }

   // Processor time of a few milliseconds of the engine's own work (a small
   // recursive script function), so that the processor chosen is the one
   // where interpreter code runs fastest now.
   double calibrationMilliseconds()
   {
      const double t0 = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
      Con::evalString("benchCalibrate(22);", false, "bench/calibrate.cs");
      return cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - t0;
   }

   bool pinTo(int cpu)
   {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      return sched_setaffinity(0, sizeof(set), &set) == 0;
   }

   // The processors the process may use (read once: pinning narrows it).
   cpu_set_t gAllowed;
   bool gAllowedKnown = false;

   // Pins the process to the processor where the calibration ran fastest
   // (best of three passes over the allowed processors), or to cpu when it
   // is >= 0; returns the processor pinned to, -1 when none could be.
   int pinForWorkload(int cpu)
   {
      if (!gAllowedKnown)
      {
         CPU_ZERO(&gAllowed);
         if (sched_getaffinity(0, sizeof(gAllowed), &gAllowed) != 0)
            return -1;
         gAllowedKnown = true;
         Con::evalString("function benchCalibrate(%n) { if (%n < 2) return %n; "
                         "return benchCalibrate(%n - 1) + benchCalibrate(%n - 2); }",
                         false, "bench/calibrate.cs");
      }
      if (cpu >= 0)
         return pinTo(cpu) ? cpu : -1;
      double best[CPU_SETSIZE];
      for (int c = 0; c < CPU_SETSIZE; c++)
         best[c] = 1e30;
      for (int pass = 0; pass < 3; pass++)
         for (int c = 0; c < CPU_SETSIZE; c++)
            if (CPU_ISSET(c, &gAllowed) && pinTo(c))
            {
               const double ms = calibrationMilliseconds();
               best[c] = ms < best[c] ? ms : best[c];
            }
      int chosen = -1;
      for (int c = 0; c < CPU_SETSIZE; c++)
         if (best[c] < 1e29 && (chosen < 0 || best[c] < best[chosen]))
            chosen = c;
      if (chosen >= 0 && pinTo(chosen))
         return chosen;
      sched_setaffinity(0, sizeof(gAllowed), &gAllowed);
      return -1;
   }

   // Milliseconds (processor time) of one engine run; result receives
   // $benchResult.
   double runEngine(const std::string& name, std::string* result)
   {
      std::string text = readText(scriptPath(name, ".cs"));
      std::string fileName = "bench/" + name + ".cs";
      Con::writeVariable("$benchResult", "");
      const double t0 = cpuMilliseconds();
      Con::evalString(text.c_str(), false, fileName.c_str());
      const double ms = cpuMilliseconds() - t0;
      if (result)
         *result = Con::readVariable("$benchResult");
      return ms;
   }

   // Milliseconds of one Lua run as Lua measures it (os.clock around the
   // script, so process start-up is not counted); negative when lua5.4 is
   // missing.
   double runLua(const std::string& name, std::string* result)
   {
      std::string command = "lua5.4 -e \"local t = os.clock(); dofile('" + scriptPath(name, ".lua") +
                            "'); io.write(string.format('%.6f ', os.clock() - t), tostring(benchResult))\" 2>/dev/null";
      FILE* pipe = popen(command.c_str(), "r");
      if (!pipe)
         return -1.0;
      char line[256] = "";
      size_t n = fread(line, 1, sizeof(line) - 1, pipe);
      line[n] = 0;
      if (pclose(pipe) != 0 || n == 0)
         return -1.0;
      double seconds = 0.0;
      char value[200] = "";
      if (std::sscanf(line, "%lf %199s", &seconds, value) < 1)
         return -1.0;
      if (result)
         *result = value;
      return seconds * 1000.0;
   }

   void BM_Script(benchmark::State& state, const char* name)
   {
      for (auto _ : state)
         state.SetIterationTime(runEngine(name, nullptr) / 1000.0);
   }
}

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   // --workload=<name> limits the table to one workload; --once runs each
   // chosen workload once in the engine with its fast paths on and nothing
   // else (for instruction counters such as callgrind, which are steadier
   // than wall time on a busy machine).
   // --cpu=N pins the table to processor N, --cpu=none not at all;
   // --rounds=N sets how many alternating rounds each side's best is taken
   // from.
   std::string only;
   bool once = false;
   bool pin = true;
   int cpu = -1;
   int rounds = 5;
   for (int i = 1; i < argc; i++)
   {
      const std::string arg = argv[i];
      if (arg.rfind("--workload=", 0) == 0)
         only = arg.substr(11);
      else if (arg == "--once")
         once = true;
      else if (arg == "--cpu=none")
         pin = false;
      else if (arg.rfind("--cpu=", 0) == 0)
         cpu = std::atoi(arg.c_str() + 6);
      else if (arg.rfind("--rounds=", 0) == 0)
         rounds = std::atoi(arg.c_str() + 9) > 0 ? std::atoi(arg.c_str() + 9) : 1;
   }
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();
   NetStringTable::createGlobal();

   if (!once)
      std::printf("# CPU time of the work, each side's best of %d alternating rounds; %s\n", rounds,
                  !pin      ? "not pinned (--cpu=none)"
                  : cpu < 0 ? "pinned to the processor where a calibration ran fastest before each workload"
                            : "pinned to the processor chosen");
   std::printf("%-12s %12s %12s %8s %14s %4s   %s\n", "workload", "engine ms", "lua5.4 ms", "ratio", "no fast paths",
               "cpu", "results (engine / lua)");
   for (const char* name : kWorkloads)
   {
      if (!only.empty() && only != name)
         continue;
      std::string engineResult, luaResult;
      if (once)
      {
         double ms = runEngine(name, &engineResult);
         std::printf("%-12s %12.1f   %s\n", name, ms, engineResult.c_str());
         continue;
      }
      const int pinned = pin ? pinForWorkload(cpu) : -1;
      char cpuText[16] = "-";
      if (pinned >= 0)
         std::snprintf(cpuText, sizeof(cpuText), "%d", pinned);
      // Each side's best of the rounds, the two sides alternating; the
      // engine without its fast paths (a reference, not compared) runs
      // last in each of the first three rounds.
      double engine = 1e30, lua = 1e30, plain = 1e30;
      for (int i = 0; i < rounds; i++)
      {
         double e, l;
         if (i % 2 == 0)
         {
            e = runEngine(name, &engineResult);
            l = runLua(name, &luaResult);
         }
         else
         {
            l = runLua(name, &luaResult);
            e = runEngine(name, &engineResult);
         }
         engine = e < engine ? e : engine;
         lua = l < lua ? l : lua;
         if (i < 3)
         {
            CodeBlock::smFastPaths = false;
            double p = runEngine(name, nullptr);
            CodeBlock::smFastPaths = true;
            plain = p < plain ? p : plain;
         }
      }
      if (lua < 0.0)
         std::printf("%-12s %12.1f %12s %8s %14.1f %4s   %s / (lua5.4 not available)\n", name, engine, "-", "-",
                     plain, cpuText, engineResult.c_str());
      else
         std::printf("%-12s %12.1f %12.1f %8.2f %14.1f %4s   %s / %s\n", name, engine, lua, engine / lua, plain,
                     cpuText, engineResult.c_str(), luaResult.c_str());
      std::fflush(stdout);
   }

   for (const char* name : kWorkloads)
      if (!once)
         benchmark::RegisterBenchmark((std::string("BM_Script/") + name).c_str(), BM_Script, name)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   NetStringTable::destroyGlobal();
   Sim::stopSim();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
