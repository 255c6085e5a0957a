// Matrix products and vector normalisation through the MathOps routine table
// (one indirect call per operation, the processor-specific version where one
// is installed) against plain inline loops the compiler is free to
// auto-vectorise; and the cost of one call of the math script functions.
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/platformCPU.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
   // At 16 floats a matrix, each array of 4096 takes 256 KB, so a multiply pass walks through 768
   // KB over its two inputs and its output.
   const size_t kCount = 4096;

   // Inputs shared by the benchmarks. The multiplies write only to out, and the normalisers work
   // on copies of vectors, so the inputs stay as drawn whatever order the benchmarks run in.
   struct Data
   {
      std::vector<MatrixF> a, b, out;
      std::vector<Point3F> vectors;

      Data() : a(kCount), b(kCount), out(kCount), vectors(kCount)
      {
         // The fixed seed gives every run the same numbers.
         std::mt19937 rng(42);
         std::uniform_real_distribution<float> d(-1.0f, 1.0f);
         for (size_t i = 0; i < kCount; i++)
         {
            for (U32 e = 0; e < 16; e++)
            {
               a[i].m[e] = d(rng);
               b[i].m[e] = d(rng);
            }
            vectors[i].set(d(rng) * 10.0f, d(rng) * 10.0f, d(rng) * 10.0f);
         }
      }
   };

   // Built on the first call. The benchmarks call it ahead of their timed loops, so filling the
   // arrays is not measured.
   Data& data()
   {
      static Data d;
      return d;
   }

   // Brings up what the routine table and the script functions need, once per process. The library
   // may enter a benchmark function several times while it looks for an iteration count, so
   // repeated calls must do nothing.
   void startMath()
   {
      static bool started = false;
      if (!started)
      {
         FrameAllocator::init(3145728);
         StringTable::create();
         Con::startConsole();
         Processor::init();   // the real features decide what Math::init installs
         Math::init(0);
         started = true;
      }
   }

   // out = a x b, written as the textbook loop.
   inline void plainMultiply(const F32* __restrict a, const F32* __restrict b, F32* __restrict out)
   {
      // Element (i, j) is row i of a times column j of b, stored row by row: for i = 1, j = 2,
      // out[6] = a[4]*b[2] + a[5]*b[6] + a[6]*b[10] + a[7]*b[14]. Because of __restrict, out must
      // not overlap a or b.
      for (U32 i = 0; i < 4; i++)
         for (U32 j = 0; j < 4; j++)
            out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] +
                             a[i * 4 + 3] * b[12 + j];
   }
}

static void BM_MatrixMultiplyTable(benchmark::State& state)
{
   startMath();
   Data& d = data();
   for (auto _ : state)
   {
      for (size_t i = 0; i < kCount; i++)
         MathOps::matrixMultiply(d.a[i], d.b[i], d.out[i]);
      // Makes the compiler treat the results as read, so it cannot drop products that nothing
      // uses.
      benchmark::ClobberMemory();
   }
   // Counts single products, not passes, so the rates of the three multiply benchmarks compare
   // directly.
   state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixMultiplyTable);

// The table entry called directly on the float arrays (no typed forwarder).
static void BM_MatrixMultiplyTableEntry(benchmark::State& state)
{
   startMath();
   Data& d = data();
   for (auto _ : state)
   {
      for (size_t i = 0; i < kCount; i++)
         gMathOps.matrixMultiply(d.a[i].m, d.b[i].m, d.out[i].m);
      benchmark::ClobberMemory();
   }
   state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixMultiplyTableEntry);

// Needs no startMath: it calls neither the routine table nor the console.
static void BM_MatrixMultiplyPlainLoop(benchmark::State& state)
{
   Data& d = data();
   for (auto _ : state)
   {
      for (size_t i = 0; i < kCount; i++)
         plainMultiply(d.a[i].m, d.b[i].m, d.out[i].m);
      benchmark::ClobberMemory();
   }
   state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixMultiplyPlainLoop);

static void BM_Normalize3FTable(benchmark::State& state)
{
   startMath();
   // A copy, because the vectors are normalised in place. From the second pass on they already
   // have unit length, here and in the plain loop alike.
   std::vector<Point3F> v = data().vectors;
   for (auto _ : state)
   {
      for (size_t i = 0; i < kCount; i++)
         MathOps::normalize3F(v[i]);
      benchmark::ClobberMemory();
   }
   state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Normalize3FTable);

static void BM_Normalize3FPlainLoop(benchmark::State& state)
{
   std::vector<Point3F> v = data().vectors;
   for (auto _ : state)
   {
      Point3F* p = v.data();
      for (size_t i = 0; i < kCount; i++)
      {
         F32 sq = p[i].x * p[i].x + p[i].y * p[i].y + p[i].z * p[i].z;
         // (3, 0, 4) has sq = 25 and f = 0.2, giving (0.6, 0, 0.8). A zero vector would divide by
         // zero, so it gets f = 0 and z = 1, ending as (0, 0, 1).
         F32 f = sq != 0.0f ? 1.0f / std::sqrt(sq) : 0.0f;
         p[i].x *= f;
         p[i].y *= f;
         p[i].z = sq != 0.0f ? p[i].z * f : 1.0f;
      }
      benchmark::ClobberMemory();
   }
   state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Normalize3FPlainLoop);

// One call of a script function through Con::execute (argument texts in,
// result text out).
static void BM_ScriptCall(benchmark::State& state, std::vector<const char*> argv)
{
   // The console must be running before Con::execute. The first entry of argv is the function's
   // name and counts towards the argument count.
   startMath();
   for (auto _ : state)
      benchmark::DoNotOptimize(Con::execute(S32(argv.size()), argv.data()));
}
BENCHMARK_CAPTURE(BM_ScriptCall, VectorAdd, {"VectorAdd", "1 2 3", "4 5 6"});
BENCHMARK_CAPTURE(BM_ScriptCall, VectorNormalize, {"VectorNormalize", "3 0 4"});
BENCHMARK_CAPTURE(BM_ScriptCall, VectorCross, {"VectorCross", "1 0 0", "0 1 0"});
BENCHMARK_CAPTURE(BM_ScriptCall, MatrixCreate, {"MatrixCreate", "1 2 3", "0 0 1 90"});
BENCHMARK_CAPTURE(BM_ScriptCall, MatrixMultiply,
                  {"MatrixMultiply", "1 0 0 0 0 1 1.5707963", "1 0 0 0 0 1 1.5707963"});
BENCHMARK_CAPTURE(BM_ScriptCall, MatrixMulPoint, {"MatrixMulPoint", "10 20 30 0 0 1 1.5707963", "1 0 0"});
BENCHMARK_CAPTURE(BM_ScriptCall, getBoxCenter, {"getBoxCenter", "0 0 0 2 4 6"});
BENCHMARK_CAPTURE(BM_ScriptCall, getRandom, {"getRandom", "1", "100"});
// Taken as coefficients from the highest power down, this is (x - 1)(x - 2)(x - 3), with three
// distinct real roots.
BENCHMARK_CAPTURE(BM_ScriptCall, mSolveCubic, {"mSolveCubic", "1", "-6", "11", "-6"});
// Likewise (x - 1)(x - 2)(x - 3)(x - 4), with four real roots.
BENCHMARK_CAPTURE(BM_ScriptCall, mSolveQuartic, {"mSolveQuartic", "1", "-10", "35", "-50", "24"});
BENCHMARK_CAPTURE(BM_ScriptCall, mFloatLength, {"mFloatLength", "3.14159", "2"});
BENCHMARK_CAPTURE(BM_ScriptCall, mSin, {"mSin", "0.5"});

// The supplied main does no engine setup, which is why the benchmarks call startMath themselves.
BENCHMARK_MAIN();
