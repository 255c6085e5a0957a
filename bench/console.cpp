// The console's hot paths, a million operations each, reported per operation:
// global variable writes and reads by name, and native function calls by
// name through the registration table (Con::execute).
#include "console/console.h"
#include "console/consoleInternal.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
   const int Operations = 1000000;
}

ConsoleFunction(benchAdd, S32, 3, 3, "(a, b)")
{
   return strToInt(argv[1]) + strToInt(argv[2]);
}

ConsoleFunction(benchConcat, const char*, 3, 3, "(a, b)")
{
   char* out = Con::resultBuffer(64);
   strFormat(out, 64, "%s%s", argv[1], argv[2]);
   return out;
}

namespace
{
   void BM_GlobalVariableWrite(benchmark::State& state)
   {
      char value[16];
      int i = 0;
      for (auto _ : state)
      {
         strFormat(value, sizeof(value), "%d", i++ & 1023);
         Con::writeVariable("$Bench::value", value);
      }
   }

   void BM_GlobalVariableRead(benchmark::State& state)
   {
      Con::writeVariable("$Bench::value", "1234");
      for (auto _ : state)
         benchmark::DoNotOptimize(Con::readVariable("$Bench::value"));
   }

   // The same through an interned name, as the interpreter addresses
   // variables (no name interning per access).
   void BM_GlobalVariableWriteInterned(benchmark::State& state)
   {
      InternedString name = gStringTable->intern("$Bench::value");
      for (auto _ : state)
         gEvalState.globalVars.setText(name, "5678");
   }

   void BM_GlobalVariableReadInterned(benchmark::State& state)
   {
      InternedString name = gStringTable->intern("$Bench::value");
      for (auto _ : state)
         benchmark::DoNotOptimize(gEvalState.globalVars.getText(name));
   }

   void BM_NativeCallInt(benchmark::State& state)
   {
      const char* argv[3] = {"benchAdd", "40", "2"};
      for (auto _ : state)
         benchmark::DoNotOptimize(Con::execute(3, argv));
   }

   void BM_NativeCallString(benchmark::State& state)
   {
      const char* argv[3] = {"benchConcat", "abc", "def"};
      for (auto _ : state)
         benchmark::DoNotOptimize(Con::execute(3, argv));
   }
}

BENCHMARK(BM_GlobalVariableWrite)->Iterations(Operations);
BENCHMARK(BM_GlobalVariableRead)->Iterations(Operations);
BENCHMARK(BM_GlobalVariableWriteInterned)->Iterations(Operations);
BENCHMARK(BM_GlobalVariableReadInterned)->Iterations(Operations);
BENCHMARK(BM_NativeCallInt)->Iterations(Operations);
BENCHMARK(BM_NativeCallString)->Iterations(Operations);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();

   const char* check[3] = {"benchAdd", "40", "2"};
   std::printf("benchAdd(40, 2) = %s\n", Con::execute(3, check));

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
