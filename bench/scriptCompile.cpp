// The script compiler against Lua 5.4's: each construct of the grammar
// written with 10,000, 40,000 and 160,000 distinct members (the texts of
// tests/fixtures/scriptConstructs.h), compiled by the engine into a compiled
// file's bytes and by Lua's load() from the same kind of text. The table gives the engine's time and
// the growth from the size before (x4 members), its peak memory over an
// empty run, the time of exec-ing the text (compiled and run: functions
// declared, fields set), Lua's time and the ratio engine / Lua. A last row
// compiles and runs a 4 MB text of distinct globals, the size a script may
// have.
//
// Times are processor time, each the best of three; memory is how far a
// child process that compiles the text (three times) raises its peak
// resident size over what it held when it started. Lua has no row for parameters (a function
// takes at most 200) or tagged strings.
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "sim/netStringTable.h"

#include "fixtures/scriptConstructs.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace
{
   double cpuMilliseconds()
   {
      timespec t;
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
      return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
   }

   // A compiled file written to memory.
   class GrowingStream : public Stream
   {
   public:
      GrowingStream() { mStatus = StreamOk; }
      bool readBytes(U32, void*) override { return false; }
      bool writeBytes(U32 size, const void* buffer) override
      {
         bytes.append(static_cast<const char*>(buffer), size);
         return true;
      }
      bool supports(U32 capabilities) const override { return (capabilities & ~U32(StreamWrite)) == 0; }
      U32 tell() override { return U32(bytes.size()); }
      bool seek(U32) override { return false; }
      U32 length() override { return U32(bytes.size()); }
      std::string bytes;
   };

   // Best of three: compiling the text into a compiled file's bytes.
   double compileMilliseconds(const std::string& text)
   {
      double best = 1e30;
      for (int round = 0; round < 3; round++)
      {
         GrowingStream stream;
         CodeBlock block;
         const double t0 = cpuMilliseconds();
         const bool ok = block.compileToStream(stream, gStringTable->intern("bench/compile.cs"), text.c_str());
         const double ms = cpuMilliseconds() - t0;
         if (!ok)
            return -1.0;
         best = ms < best ? ms : best;
      }
      return best;
   }

   // Compiling and running the text once (as exec does, without a file).
   double execMilliseconds(const std::string& text)
   {
      const double t0 = cpuMilliseconds();
      Con::evalString(text.c_str(), false, "bench/exec.cs");
      return cpuMilliseconds() - t0;
   }

   long peakKilobytes()
   {
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      return usage.ru_maxrss;
   }

   // How far a child that runs work once raises its peak resident size
   // above what it held when it started, in kilobytes.
   long childPeakKilobytes(const std::function<void()>& work)
   {
      std::fflush(stdout);
      int channel[2];
      if (pipe(channel) != 0)
         return -1;
      const pid_t child = fork();
      if (child == 0)
      {
         close(channel[0]);
         const long before = peakKilobytes();
         work();
         const long grown = peakKilobytes() - before;
         if (write(channel[1], &grown, sizeof(grown)) != sizeof(grown))
            _exit(1);
         _exit(0);
      }
      close(channel[1]);
      long grown = -1;
      if (child < 0 || read(channel[0], &grown, sizeof(grown)) != sizeof(grown))
         grown = -1;
      close(channel[0]);
      int status = 0;
      if (child > 0)
         waitpid(child, &status, 0);
      return grown;
   }

   // Milliseconds of Lua's load() of the text (os.clock around it); negative
   // when lua5.4 is missing or refuses the text.
   double luaMilliseconds(const std::string& text)
   {
      const std::string path = "/tmp/velmira-bench-compile-" + std::to_string(getpid()) + ".lua";
      std::ofstream(path, std::ios::binary) << text;
      const std::string command =
         "lua5.4 -e \"local f = io.open('" + path +
         "'); local s = f:read('a'); f:close(); local best = 1e30; for r = 1, 3 do local t = os.clock(); "
         "assert(load(s)); local d = os.clock() - t; if d < best then best = d end end; "
         "io.write(string.format('%.6f', best))\" 2>/dev/null";
      FILE* pipe = popen(command.c_str(), "r");
      char line[64] = "";
      size_t n = pipe ? fread(line, 1, sizeof(line) - 1, pipe) : 0;
      line[n] = 0;
      const bool ok = pipe && pclose(pipe) == 0 && n > 0;
      std::remove(path.c_str());
      return ok ? std::atof(line) * 1000.0 : -1.0;
   }

   void BM_CompileGlobals(benchmark::State& state)
   {
      const std::string text = scriptconstructs::all()[0].script(int(state.range(0)), 0);
      for (auto _ : state)
         state.SetIterationTime(compileMilliseconds(text) / 1000.0);
   }
}

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();
   NetStringTable::createGlobal();
   Con::writeVariable("$pref::Script::maxSourceBytes", "100000000");

   std::printf("# processor time, best of three; memory: how far a child compiling the text once raises its peak\n");
   std::printf("%-18s %8s %11s %6s %10s %10s %11s %8s\n", "construct", "members", "compile ms", "x", "peak KB",
               "exec ms", "lua5.4 ms", "ratio");
   int serial = 0;
   for (const scriptconstructs::Construct& c : scriptconstructs::all())
   {
      double previous = -1.0;
      for (int n : {10000, 40000, 160000})
      {
         const std::string text = c.script(n, ++serial);
         const double ms = compileMilliseconds(text);
         const long peak = childPeakKilobytes([&] { compileMilliseconds(text); });
         const double exec = execMilliseconds(c.script(n, ++serial));
         const double lua = c.lua ? luaMilliseconds(c.lua(n)) : -1.0;
         char growth[16] = "-";
         if (previous > 0.0)
            std::snprintf(growth, sizeof(growth), "%.1f", ms / previous);
         char luaText[16] = "-", ratio[16] = "-";
         if (lua > 0.0)
         {
            std::snprintf(luaText, sizeof(luaText), "%.1f", lua);
            std::snprintf(ratio, sizeof(ratio), "%.2f", ms / lua);
         }
         std::printf("%-18s %8d %11.1f %6s %10ld %10.1f %11s %8s\n", c.name, n, ms, growth, peak, exec, luaText, ratio);
         std::fflush(stdout);
         previous = ms;
      }
   }

   // The size bound's worth of distinct globals.
   std::string big;
   int count = 0;
   for (; big.size() < 4u * 1024 * 1024 - 32; count++)
      big += "$big" + std::to_string(count) + "=1;\n";
   std::string bigLua;
   for (int i = 0; i < count; i++)
      bigLua += "big" + std::to_string(i) + "=1\n";
   const double bigMs = compileMilliseconds(big);
   const long bigPeak = childPeakKilobytes([&] { compileMilliseconds(big); });
   const double bigExec = execMilliseconds(big);
   const double bigLuaMs = luaMilliseconds(bigLua);
   std::printf("%-18s %8d %11.1f %6s %10ld %10.1f %11.1f %8.2f   (%zu bytes)\n", "4 MB of globals", count, bigMs, "-",
               bigPeak, bigExec, bigLuaMs, bigLuaMs > 0.0 ? bigMs / bigLuaMs : 0.0, big.size());

   benchmark::RegisterBenchmark("BM_CompileGlobals", BM_CompileGlobals)
      ->Arg(10000)
      ->Arg(40000)
      ->Arg(160000)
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
