// Real roots of quadratics, cubics and quartics.
#include "math/mSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
   struct SolverCase
   {
      std::vector<F32> coefficients;   // highest degree first
      std::vector<F32> roots;          // ascending
   };

   // The coefficient count picks the solver: 3 for a quadratic, 4 for a cubic, anything else is
   // read as a quartic. Unused slots must still hold the 99 filler, checked from n up to the
   // degree, so no expected root may be 99.
   std::vector<F32> solve(const std::vector<F32>& c)
   {
      F32 roots[4] = {99.0f, 99.0f, 99.0f, 99.0f};
      U32 n = 0;
      if (c.size() == 3)
         n = solveQuadratic(c[0], c[1], c[2], roots);
      else if (c.size() == 4)
         n = solveCubic(c[0], c[1], c[2], c[3], roots);
      else
         n = solveQuartic(c[0], c[1], c[2], c[3], c[4], roots);
      // Only the found roots are written.
      for (U32 i = n; i < c.size() - 1; i++)
         EXPECT_EQ(roots[i], 99.0f);
      return std::vector<F32>(roots, roots + n);
   }
}

TEST(Solver, TableOfCases)
{
   // The number of roots is compared as well as their values, so repeated roots matter: x^3 gives
   // 0 once, while x^4 gives it twice. A zero leading coefficient drops the degree, so {0, 2, -4}
   // is solved as 2x - 4 = 0.
   const SolverCase cases[] = {
      {{1, -3, 2}, {1, 2}},
      {{1, 2, 1}, {-1}},
      {{0, 2, -4}, {2}},
      {{0, 0, 5}, {}},
      {{1, 0, 1}, {}},
      {{-1, 0, 4}, {-2, 2}},
      {{1, -6, 11, -6}, {1, 2, 3}},
      {{1, 0, 0, -8}, {2}},
      {{1, 0, 0, 0}, {0}},
      {{2, -4, -2, 4}, {-1, 1, 2}},
      {{1, 0, -3, 2}, {-2, 1}},             // double root at 1
      {{1, 0, 0, 0, -16}, {-2, 2}},
      {{1, 0, 0, 0, 1}, {}},
      {{1, 0, 0, 0, 0}, {0, 0}},
      {{1, -10, 35, -50, 24}, {1, 2, 3, 4}},
      {{1, -11, 41, -61, 30}, {1, 2, 3, 5}},      // q < 0 in the depressed form
      {{1, 2, -13, -14, 24}, {-4, -2, 1, 3}},     // the resolvent's smallest root does not fit
      {{1e-9f, 1, -3, 2}, {1, 2}},          // leading 1e-9 counts as zero
      {{1e-9f, 1, -6, 11, -6}, {1, 2, 3}},
   };
   for (const SolverCase& c : cases)
   {
      std::vector<F32> got = solve(c.coefficients);
      // Stops the test on a count mismatch, since the loop below indexes both lists by the same i.
      ASSERT_EQ(got.size(), c.roots.size()) << "degree " << c.coefficients.size() - 1
                                            << ", first root " << (got.empty() ? 0 : got[0]);
      for (size_t i = 0; i < got.size(); i++)
         EXPECT_NEAR(got[i], c.roots[i], 2e-3f) << "root " << i;
   }
}

TEST(Solver, RandomIntegerRoots)
{
   // Polynomials built from known distinct roots give those roots back.
   std::mt19937 rng(17);
   std::uniform_int_distribution<int> pick(-6, 6);
   for (int round = 0; round < 300; round++)
   {
      // Cycles through degrees 2, 3 and 4 as round % 3 goes 0, 1, 2.
      U32 degree = 2 + round % 3;
      std::vector<F32> roots;
      while (roots.size() < degree)
      {
         F32 r = F32(pick(rng));
         // Duplicates are redrawn because a double root may be reported once, which would break
         // the count check.
         if (std::find(roots.begin(), roots.end(), r) == roots.end())
            roots.push_back(r);
      }
      std::sort(roots.begin(), roots.end());
      // Multiply out (x - r0)(x - r1)..., highest degree first.
      std::vector<F32> c = {1.0f};
      for (F32 r : roots)
      {
         std::vector<F32> next(c.size() + 1, 0.0f);
         for (size_t i = 0; i < c.size(); i++)
         {
            // Each coefficient is multiplied by x into slot i and by -r into slot i + 1. Roots 2
            // and 3 turn {1} into {1, -2}, then {1, -5, 6}.
            next[i] += c[i];
            next[i + 1] -= c[i] * r;
         }
         c = next;
      }
      std::vector<F32> got = solve(c);
      ASSERT_EQ(got.size(), roots.size()) << "round " << round;
      for (size_t i = 0; i < got.size(); i++)
         EXPECT_NEAR(got[i], roots[i], 5e-3f) << "round " << round << " root " << i;
   }
}
