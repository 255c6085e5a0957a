// Processor-specific versions of MathOps entries on x86: the assembly
// multiply-divides, and the 3DNow! and SSE matrix products. Math start-up
// installs them only when the processor has the instruction set; on other
// processors (and other architectures) the plain versions stay in place.
#include "math/mMathFn.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define VELMIRA_MATH_X86 1
#include <mm3dnow.h>
#include <xmmintrin.h>
#endif

#if VELMIRA_MATH_X86
namespace
{
   // (a x b) / c with a 64-bit product and a 64-bit divide, which cannot
   // overflow for 32-bit operands; a divisor of 0 gives 0 as the plain
   // version does.
   S32 mulDivSignedAsm(S32 a, S32 b, S32 c)
   {
      if (c == 0)
         return 0;
#if defined(__x86_64__)
      S64 quotient;
      S64 rdx;
      __asm__("imulq %[b], %%rax\n\t"
              "cqto\n\t"
              "idivq %[c]"
              : "=a"(quotient), "=&d"(rdx)
              : "0"(S64(a)), [b] "r"(S64(b)), [c] "r"(S64(c))
              : "cc");
      return S32(quotient);
#else
      return S32(S64(a) * S64(b) / S64(c));
#endif
   }

   U32 mulDivUnsignedAsm(U32 a, U32 b, U32 c)
   {
      if (c == 0)
         return 0;
#if defined(__x86_64__)
      U64 quotient;
      U64 rdx;
      __asm__("imulq %[b], %%rax\n\t"
              "xorl %%edx, %%edx\n\t"
              "divq %[c]"
              : "=a"(quotient), "=&d"(rdx)
              : "0"(U64(a)), [b] "r"(U64(b)), [c] "r"(U64(c))
              : "cc");
      return U32(quotient);
#else
      return U32(U64(a) * U64(b) / U64(c));
#endif
   }

   // Each output row is the sum of the right-hand rows, each scaled by the
   // broadcast left element. Rows of out are written after the row of a they
   // come from has been read, so out may be a (not b).
   void matrixMultiplySSE(const F32* a, const F32* b, F32* out)
   {
      __m128 b0 = _mm_loadu_ps(b);
      __m128 b1 = _mm_loadu_ps(b + 4);
      __m128 b2 = _mm_loadu_ps(b + 8);
      __m128 b3 = _mm_loadu_ps(b + 12);
      for (U32 i = 0; i < 4; i++)
      {
         const F32* row = a + i * 4;
         __m128 r = _mm_mul_ps(_mm_set1_ps(row[0]), b0);
         r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(row[1]), b1));
         r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(row[2]), b2));
         r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(row[3]), b3));
         _mm_storeu_ps(out + i * 4, r);
      }
   }

   // The same product on pairs of floats. Only ever installed on a
   // processor that reports 3DNow!.
   __attribute__((target("3dnow"))) void matrixMultiply3DNow(const F32* a, const F32* b, F32* out)
   {
      __m64 bPairs[8];
      for (U32 k = 0; k < 4; k++)
      {
         std::memcpy(&bPairs[k * 2], b + k * 4, 8);
         std::memcpy(&bPairs[k * 2 + 1], b + k * 4 + 2, 8);
      }
      F32 result[16];
      for (U32 i = 0; i < 4; i++)
      {
         __m64 lo = _mm_setzero_si64();
         __m64 hi = _mm_setzero_si64();
         for (U32 k = 0; k < 4; k++)
         {
            F32 pair[2] = {a[i * 4 + k], a[i * 4 + k]};
            __m64 s;
            std::memcpy(&s, pair, 8);
            lo = _m_pfadd(lo, _m_pfmul(s, bPairs[k * 2]));
            hi = _m_pfadd(hi, _m_pfmul(s, bPairs[k * 2 + 1]));
         }
         std::memcpy(result + i * 4, &lo, 8);
         std::memcpy(result + i * 4 + 2, &hi, 8);
      }
      _m_femms();
      std::memcpy(out, result, sizeof(result));
   }
}

namespace MathOpsX86
{
   S32 (*const mulDivSigned)(S32, S32, S32) = mulDivSignedAsm;
   U32 (*const mulDivUnsigned)(U32, U32, U32) = mulDivUnsignedAsm;
   void (*const matrixMultiply3DNow)(const F32*, const F32*, F32*) = ::matrixMultiply3DNow;
   void (*const matrixMultiplySSE)(const F32*, const F32*, F32*) = ::matrixMultiplySSE;
}

#else

namespace MathOpsX86
{
   S32 (*const mulDivSigned)(S32, S32, S32) = nullptr;
   U32 (*const mulDivUnsigned)(U32, U32, U32) = nullptr;
   void (*const matrixMultiply3DNow)(const F32*, const F32*, F32*) = nullptr;
   void (*const matrixMultiplySSE)(const F32*, const F32*, F32*) = nullptr;
}

#endif

void installMathAsm([[maybe_unused]] MathOpsTable& table)
{
#if VELMIRA_MATH_X86
   table.mulDivSigned = mulDivSignedAsm;
   table.mulDivUnsigned = mulDivUnsignedAsm;
#endif
}

void installMath3DNow([[maybe_unused]] MathOpsTable& table)
{
#if VELMIRA_MATH_X86
   table.matrixMultiply = matrixMultiply3DNow;
#endif
}

void installMathSSE([[maybe_unused]] MathOpsTable& table)
{
#if VELMIRA_MATH_X86
   table.matrixMultiply = matrixMultiplySSE;
#endif
}
