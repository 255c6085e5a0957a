// Quadratic formula, Cardano's method (with the trigonometric form for three
// real roots) and Ferrari's method through a resolvent cubic.
#include "math/mSolver.h"

#include <cmath>

namespace
{
   const F32 kZeroTolerance = 1e-8f;

   bool isZero(F32 x)
   {
      return x > -kZeroTolerance && x < kZeroTolerance;
   }

   F32 cubeRoot(F32 x)
   {
      const F32 third = 0.33333334f;
      if (x < 0.0f)
         return -std::pow(-x, third);
      return std::pow(x, third);
   }

   void sortAscending(F32* values, U32 count)
   {
      for (U32 i = 1; i < count; i++)
      {
         F32 v = values[i];
         U32 j = i;
         while (j > 0 && values[j - 1] > v)
         {
            values[j] = values[j - 1];
            j--;
         }
         values[j] = v;
      }
   }
}

U32 (*gSolveQuadratic)(F32, F32, F32, F32*) = solveQuadratic;
U32 (*gSolveCubic)(F32, F32, F32, F32, F32*) = solveCubic;
U32 (*gSolveQuartic)(F32, F32, F32, F32, F32, F32*) = solveQuartic;

U32 solveQuadratic(F32 a, F32 b, F32 c, F32* roots)
{
   if (isZero(a))
   {
      if (isZero(b))
         return 0;
      roots[0] = -c / b;
      return 1;
   }

   F32 discriminant = b * b - 4.0f * a * c;
   if (isZero(discriminant))
   {
      roots[0] = -b / (2.0f * a);
      return 1;
   }
   if (discriminant < 0.0f)
      return 0;

   F32 root = std::sqrt(discriminant);
   F32 r0 = (root - b) / (2.0f * a);
   F32 r1 = (-b - root) / (2.0f * a);
   if (r0 > r1)
   {
      F32 t = r0;
      r0 = r1;
      r1 = t;
   }
   roots[0] = r0;
   roots[1] = r1;
   return 2;
}

U32 solveCubic(F32 a, F32 b, F32 c, F32 d, F32* roots)
{
   if (isZero(a))
      return gSolveQuadratic(b, c, d, roots);

   // x = y - A/3 turns the normalised cubic into y^3 + 3py + 2q = 0.
   F32 A = b / a;
   F32 B = c / a;
   F32 C = d / a;
   F32 A2 = A * A;
   F32 q = (0.074074075f * A * A2 - A * B / 3.0f + C) / 2.0f;
   F32 p = (B - A2 / 3.0f) / 3.0f;
   F32 p3 = p * p * p;
   F32 D = q * q + p3;

   U32 count;
   if (isZero(D))
   {
      if (isZero(q))
      {
         roots[0] = 0.0f;
         count = 1;
      }
      else
      {
         F32 u = cubeRoot(-q);
         roots[0] = 2.0f * u;
         roots[1] = -u;
         count = 2;
      }
   }
   else if (D < 0.0f)
   {
      F32 phi = std::acos(-q / std::sqrt(-p3)) / 3.0f;
      F32 t = 2.0f * std::sqrt(-p);
      const F32 thirdPi = F32(1.0471975511965976);
      roots[0] = t * std::cos(phi);
      roots[1] = -t * std::cos(phi + thirdPi);
      roots[2] = -t * std::cos(phi - thirdPi);
      count = 3;
   }
   else
   {
      F32 root = std::sqrt(D);
      roots[0] = cubeRoot(root - q) - cubeRoot(root + q);
      count = 1;
   }

   F32 shift = A / 3.0f;
   for (U32 i = 0; i < count; i++)
      roots[i] -= shift;
   sortAscending(roots, count);
   return count;
}

U32 solveQuartic(F32 a, F32 b, F32 c, F32 d, F32 e, F32* roots)
{
   if (isZero(a))
      return gSolveCubic(b, c, d, e, roots);

   // x = y - A/4 removes the cubic term: y^4 + p y^2 + q y + r = 0.
   F32 A = b / a;
   F32 B = c / a;
   F32 C = d / a;
   F32 D = e / a;
   F32 A2 = A * A;
   F32 p = -3.0f / 8.0f * A2 + B;
   F32 q = 1.0f / 8.0f * A2 * A - 1.0f / 2.0f * A * B + C;
   F32 r = -3.0f / 256.0f * A2 * A2 + 1.0f / 16.0f * A2 * B - 1.0f / 4.0f * A * C + D;

   U32 count;
   if (isZero(r))
   {
      // y (y^3 + p y + q) = 0.
      count = gSolveCubic(1.0f, 0.0f, p, q, roots);
      roots[count++] = 0.0f;
   }
   else
   {
      // The resolvent cubic. Its smallest root is taken first; when that one
      // makes z^2 - r or 2z - p negative, the next larger roots are tried
      // before the quartic is declared rootless (the smallest root alone
      // misses the real roots of, for example, x^4 + 2x^3 - 13x^2 - 14x + 24).
      F32 cubic[3];
      U32 cubicCount = gSolveCubic(1.0f, -p / 2.0f, -r, r * p / 2.0f - q * q / 8.0f, cubic);
      count = 0;
      for (U32 i = 0; i < cubicCount; i++)
      {
         F32 z = cubic[i];
         F32 u = z * z - r;
         F32 v = 2.0f * z - p;
         if (isZero(u))
            u = 0.0f;
         else if (u > 0.0f)
            u = std::sqrt(u);
         else
            continue;
         if (isZero(v))
            v = 0.0f;
         else if (v > 0.0f)
            v = std::sqrt(v);
         else
            continue;

         // y^4 + p y^2 + q y + r = (y^2 + v y + z - u)(y^2 - v y + z + u)
         // holds with 2uv = q, and u and v are both taken positive: for a
         // negative q the sign of v flips, else the roots come out mirrored.
         if (q < 0.0f)
            v = -v;
         count = gSolveQuadratic(1.0f, v, z - u, roots);
         count += gSolveQuadratic(1.0f, -v, z + u, roots + count);
         break;
      }
   }

   F32 shift = A / 4.0f;
   for (U32 i = 0; i < count; i++)
      roots[i] -= shift;
   sortAscending(roots, count);
   return count;
}
