// The platform's mip filters and their installer.
#include "platform/mipFilters.h"
#include "platform/platformCPU.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <mmintrin.h>
#define VELMIRA_MMX_FILTER 1
#endif

namespace
{
   U32 halfOf(U32 v)
   {
      return v > 1 ? v >> 1 : 1;
   }

   // A 16-bit texel spread into three 10-bit lanes (red 20-29, green 10-19,
   // blue 0-9), so four texels add up in one 32-bit sum without carries.
   U32 spread5551(const U8* p)
   {
      U32 t = U32(p[0]) | (U32(p[1]) << 8);
      return ((t & 0xF800u) << 9) | ((t & 0x07C0u) << 4) | ((t & 0x003Eu) >> 1);
   }

   void pack5551(U8* p, U32 lanes)
   {
      U32 t = ((lanes >> 9) & 0xF800u) | ((lanes >> 4) & 0x07C0u) | ((lanes << 1) & 0x003Eu);
      p[0] = U8(t);
      p[1] = U8(t >> 8);
   }

   const U32 kLaneMask = (31u << 20) | (31u << 10) | 31u;

   void filter5551(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight)
   {
      if (srcWidth == 1 || srcHeight == 1)
      {
         // Pairs along the long side (neighbours in memory), halved.
         if (srcWidth == 1 && srcHeight == 1)
         {
            pack5551(dst, spread5551(src));
            return;
         }
         U32 count = srcWidth == 1 ? halfOf(srcHeight) : halfOf(srcWidth);
         for (U32 i = 0; i < count; i++)
            pack5551(dst + i * 2, ((spread5551(src + i * 4) + spread5551(src + i * 4 + 2)) >> 1) & kLaneMask);
         return;
      }
      U32 dstWidth = halfOf(srcWidth);
      U32 dstHeight = halfOf(srcHeight);
      U32 srcStride = srcWidth * 2;
      for (U32 y = 0; y < dstHeight; y++)
      {
         const U8* row0 = src + (y * 2) * srcStride;
         const U8* row1 = row0 + srcStride;
         U8* out = dst + y * dstWidth * 2;
         for (U32 x = 0; x < dstWidth; x++)
         {
            U32 sum = spread5551(row0 + x * 4) + spread5551(row0 + x * 4 + 2) +
                      spread5551(row1 + x * 4) + spread5551(row1 + x * 4 + 2);
            pack5551(out + x * 2, (sum >> 2) & kLaneMask);
         }
      }
   }

#if VELMIRA_MMX_FILTER
   // Four RGB texels widened to 16-bit lanes, added, shifted right by 2 and
   // packed back: the truncated average of each byte.
   void filterRGBMMX(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight)
   {
      U32 dstWidth = halfOf(srcWidth);
      if (srcWidth == 1 || srcHeight == 1 || dstWidth == 1)
      {
         MipFiltersC::rgb(src, dst, srcWidth, srcHeight);
         return;
      }
      // Rows are read at their real width, so a level of odd width takes the
      // same blocks as the portable routine.
      U32 dstHeight = halfOf(srcHeight);
      U32 srcStride = srcWidth * 3;
      const __m64 zero = _mm_setzero_si64();
      for (U32 y = 0; y < dstHeight; y++)
      {
         const U8* row0 = src + (y * 2) * srcStride;
         const U8* row1 = row0 + srcStride;
         U8* out = dst + y * dstWidth * 3;
         for (U32 x = 0; x < dstWidth; x++)
         {
            U32 texels[4] = {0, 0, 0, 0};
            std::memcpy(&texels[0], row0 + x * 6, 3);
            std::memcpy(&texels[1], row0 + x * 6 + 3, 3);
            std::memcpy(&texels[2], row1 + x * 6, 3);
            std::memcpy(&texels[3], row1 + x * 6 + 3, 3);
            __m64 sum = _mm_unpacklo_pi8(_mm_cvtsi32_si64(S32(texels[0])), zero);
            sum = _mm_add_pi16(sum, _mm_unpacklo_pi8(_mm_cvtsi32_si64(S32(texels[1])), zero));
            sum = _mm_add_pi16(sum, _mm_unpacklo_pi8(_mm_cvtsi32_si64(S32(texels[2])), zero));
            sum = _mm_add_pi16(sum, _mm_unpacklo_pi8(_mm_cvtsi32_si64(S32(texels[3])), zero));
            sum = _mm_srli_pi16(sum, 2);
            U32 result = U32(_mm_cvtsi64_si32(_mm_packs_pu16(sum, zero)));
            std::memcpy(out + x * 3, &result, 3);
         }
      }
      _mm_empty();
   }
#endif
}

namespace MipFiltersPlatform
{
   const MipFilterFn rgb5551 = filter5551;
#if VELMIRA_MMX_FILTER
   const MipFilterFn rgbMMX = filterRGBMMX;
#else
   const MipFilterFn rgbMMX = nullptr;
#endif
}

void installBitmapRoutines()
{
   gMipFilters.rgb5551 = MipFiltersPlatform::rgb5551;
   gMipFilters.rgb = MipFiltersC::rgb;
#if VELMIRA_MMX_FILTER
   if (gProcessorInfo.properties & CPU_PROP_MMX)
      gMipFilters.rgb = filterRGBMMX;
#endif
}
