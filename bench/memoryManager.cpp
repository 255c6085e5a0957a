// Allocation churn through the memory manager and through the system malloc,
// side by side: the same pre-drawn sequence of mixed-size allocations and
// frees in random order over a pool of live slots. Prints the time ratio.
#include "platform/platformMemory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
   const std::size_t kSlots = 4096;
   const std::size_t kOps = 1 << 16;

   struct Op
   {
      U32 slot;
      U32 size;
   };

   // Mostly small objects, some medium buffers, a few large ones.
   const std::vector<Op>& churnOps()
   {
      static std::vector<Op> ops = []
      {
         std::vector<Op> list(kOps);
         std::mt19937 random(42);
         for (Op& op : list)
         {
            U32 kind = random() % 100;
            if (kind < 70)
               op.size = 16 + random() % 113;
            else if (kind < 95)
               op.size = 128 + random() % 3969;
            else
               op.size = 4096 + random() % 61441;
            op.slot = random() % kSlots;
         }
         return list;
      }();
      return ops;
   }

   template <typename Alloc, typename Free>
   void churn(benchmark::State& state, Alloc alloc, Free release)
   {
      const std::vector<Op>& ops = churnOps();
      std::vector<void*> slots(kSlots, nullptr);
      std::size_t i = 0;
      for (auto _ : state)
      {
         const Op& op = ops[i];
         i = (i + 1) & (kOps - 1);
         void*& slot = slots[op.slot];
         if (slot)
         {
            release(slot);
            slot = nullptr;
         }
         else
         {
            slot = alloc(op.size);
            static_cast<U8*>(slot)[0] = 1;   // touch it, as a user would
            benchmark::DoNotOptimize(slot);
         }
      }
      for (void* p : slots)
         if (p)
            release(p);
   }

   void BM_ManagerChurn(benchmark::State& state)
   {
      MemoryManager manager;
      churn(
         state, [&](std::size_t size) { return manager.allocate(size, false, __FILE__, __LINE__); },
         [&](void* p) { manager.release(p); });
   }
   BENCHMARK(BM_ManagerChurn);

   void BM_MallocChurn(benchmark::State& state)
   {
      churn(
         state, [](std::size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
   }
   BENCHMARK(BM_MallocChurn);

   // Console output as usual, plus the time per operation of each run kept
   // for the closing ratio line.
   class RatioReporter : public benchmark::ConsoleReporter
   {
   public:
      std::map<std::string, double> timePerOp;

      // Colour only on a terminal.
      RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

      void ReportRuns(const std::vector<Run>& runs) override
      {
         for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
               timePerOp[run.benchmark_name()] = run.GetAdjustedRealTime();
         ConsoleReporter::ReportRuns(runs);
      }
   };
}

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
   RatioReporter reporter;
   benchmark::RunSpecifiedBenchmarks(&reporter);
   auto manager = reporter.timePerOp.find("BM_ManagerChurn");
   auto system = reporter.timePerOp.find("BM_MallocChurn");
   if (manager != reporter.timePerOp.end() && system != reporter.timePerOp.end() && system->second > 0)
      std::printf("memory manager / system malloc time per operation: %.2f\n", manager->second / system->second);
   benchmark::Shutdown();
   return 0;
}
