// The script interpreter against Lua 5.4: each workload in bench/script/ is
// written once in the engine's script language (<name>.cs) and once in Lua
// (<name>.lua). Both run in the same session; the table printed first gives
// the times and their ratio (engine / Lua), and the engine's time with its
// fast paths off. The engine's runs are also registered as benchmarks.
//
// Times are the processor time of the work alone, best of three: the
// engine's is the process CPU time around the evaluation of the script (its
// text already read), Lua's the os.clock() difference around dofile in the
// lua5.4 process (start-up not counted). CPU time rather than wall time, so
// that other work on a busy machine does not count against either side.
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "sim/netStringTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
   const char* const kWorkloads[] = {"fib",     "intLoop",      "floatLoop", "strings",
                                     "methods", "localMethods", "gameUpdate", "tableWalk"};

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

   // Milliseconds of processor time used by this process so far.
   double cpuMilliseconds()
   {
      timespec t = {};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
      return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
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
   std::string only;
   bool once = false;
   for (int i = 1; i < argc; i++)
   {
      if (std::string(argv[i]).rfind("--workload=", 0) == 0)
         only = argv[i] + 11;
      if (std::string(argv[i]) == "--once")
         once = true;
   }
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();
   NetStringTable::createGlobal();

   std::printf("%-10s %12s %12s %8s %14s   %s\n", "workload", "engine ms", "lua5.4 ms", "ratio", "no fast paths",
               "results (engine / lua)");
   for (const char* name : kWorkloads)
   {
      if (!only.empty() && only != name)
         continue;
      std::string engineResult, luaResult;
      if (once)
      {
         double ms = runEngine(name, &engineResult);
         std::printf("%-10s %12.1f   %s\n", name, ms, engineResult.c_str());
         continue;
      }
      // Best of three for each side.
      double engine = 1e30, lua = 1e30, plain = 1e30;
      for (int i = 0; i < 3; i++)
      {
         double e = runEngine(name, &engineResult);
         double l = runLua(name, &luaResult);
         CodeBlock::smFastPaths = false;
         double p = runEngine(name, nullptr);
         CodeBlock::smFastPaths = true;
         engine = e < engine ? e : engine;
         lua = l < lua ? l : lua;
         plain = p < plain ? p : plain;
      }
      if (lua < 0.0)
         std::printf("%-10s %12.1f %12s %8s %14.1f   %s / (lua5.4 not available)\n", name, engine, "-", "-", plain,
                     engineResult.c_str());
      else
         std::printf("%-10s %12.1f %12.1f %8.2f %14.1f   %s / %s\n", name, engine, lua, engine / lua, plain,
                     engineResult.c_str(), luaResult.c_str());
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
