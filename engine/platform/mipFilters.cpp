// The portable mip filter routines and the table that starts out with them.
#include "platform/mipFilters.h"

namespace
{
   // Rounds down but never returns less than 1: 5 gives 2, while 1 and 0 both give 1.
   U32 halfOf(U32 v)
   {
      return v > 1 ? v >> 1 : 1;
   }

   // Byte-per-channel formats (RGB, RGBA).
   void filterBytes(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight, U32 bpp)
   {
      // With an odd size the last column or row is left out: a width of 5 gives 2 output texels,
      // built from columns 0 to 3.
      U32 dstWidth = halfOf(srcWidth);
      U32 dstHeight = halfOf(srcHeight);
      // A single texel has no neighbour, so it is copied; the pair loop below would read past the
      // end of the source.
      if (srcWidth == 1 && srcHeight == 1)
      {
         for (U32 c = 0; c < bpp; c++)
            dst[c] = src[c];
         return;
      }
      if (srcWidth == 1 || srcHeight == 1)
      {
         // One texel wide or high: pairs along the long side, which are
         // neighbours in memory either way.
         U32 count = srcWidth == 1 ? dstHeight : dstWidth;
         for (U32 i = 0; i < count; i++)
         {
            const U8* a = src + (i * 2) * bpp;
            const U8* b = a + bpp;
            // The bytes are promoted to int before adding, so 255 + 255 + 1 does not wrap and the
            // result still fits a byte.
            for (U32 c = 0; c < bpp; c++)
               dst[i * bpp + c] = U8((a[c] + b[c] + 1) >> 1);
         }
         return;
      }
      U32 srcStride = srcWidth * bpp;
      for (U32 y = 0; y < dstHeight; y++)
      {
         const U8* row0 = src + (y * 2) * srcStride;
         const U8* row1 = row0 + srcStride;
         U8* out = dst + y * dstWidth * bpp;
         for (U32 x = 0; x < dstWidth; x++)
         {
            const U8* a = row0 + (x * 2) * bpp;
            const U8* b = row1 + (x * 2) * bpp;
            // Adding 2 before the shift rounds to nearest: 10, 11, 11 and 13 sum to 45, and 47 >>
            // 2 gives 11. Four times 255 gives 1022 >> 2, which is 255, so no clamp is needed.
            for (U32 c = 0; c < bpp; c++)
               out[x * bpp + c] = U8((a[c] + a[c + bpp] + b[c] + b[c + bpp] + 2) >> 2);
         }
      }
   }

   // Assembling the value from single bytes keeps the result independent of the host's byte order
   // and of the pointer's alignment.
   U32 readTexel16(const U8* p)
   {
      return U32(p[0]) | (U32(p[1]) << 8);
   }

   // Each channel must already lie in 0 to 31, since nothing is masked here and a larger value
   // would spill into its neighbour. Bit 0 is left clear: r 31, g 0, b 1 packs to 0xF802 and is
   // stored as 02 F8.
   void writeTexel16(U8* p, U32 r, U32 g, U32 b)
   {
      U32 t = (r << 11) | (g << 6) | (b << 1);
      p[0] = U8(t);
      p[1] = U8(t >> 8);
   }
}

namespace MipFiltersC
{
   // The source is not read, because the mean of two palette indices would name an unrelated
   // colour.
   void palette(const U8*, U8* dst, U32 srcWidth, U32 srcHeight)
   {
      U32 count = halfOf(srcWidth) * halfOf(srcHeight);
      for (U32 i = 0; i < count; i++)
         dst[i] = 0;
   }

   void rgb(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight)
   {
      filterBytes(src, dst, srcWidth, srcHeight, 3);
   }

   void rgba(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight)
   {
      filterBytes(src, dst, srcWidth, srcHeight, 4);
   }

   void rgb5551(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight)
   {
      U32 dstWidth = halfOf(srcWidth);
      U32 dstHeight = halfOf(srcHeight);
      if (srcWidth == 1 && srcHeight == 1)
      {
         U32 t = readTexel16(src);
         // Repacking instead of copying the two bytes clears the alpha bit here as well: 0xFFFF
         // becomes 0xFFFE.
         writeTexel16(dst, (t >> 11) & 31, (t >> 6) & 31, (t >> 1) & 31);
         return;
      }
      if (srcWidth == 1 || srcHeight == 1)
      {
         U32 count = srcWidth == 1 ? dstHeight : dstWidth;
         for (U32 i = 0; i < count; i++)
         {
            // Each output texel consumes two source texels of 2 bytes, hence the step of 4 and the
            // second read at + 2.
            U32 a = readTexel16(src + i * 4);
            U32 b = readTexel16(src + i * 4 + 2);
            writeTexel16(dst + i * 2, (((a >> 11) & 31) + ((b >> 11) & 31)) >> 1,
                         (((a >> 6) & 31) + ((b >> 6) & 31)) >> 1,
                         (((a >> 1) & 31) + ((b >> 1) & 31)) >> 1);
         }
         return;
      }
      U32 srcStride = srcWidth * 2;
      for (U32 y = 0; y < dstHeight; y++)
      {
         const U8* row0 = src + (y * 2) * srcStride;
         const U8* row1 = row0 + srcStride;
         for (U32 x = 0; x < dstWidth; x++)
         {
            U32 t[4] = {readTexel16(row0 + x * 4), readTexel16(row0 + x * 4 + 2),
                        readTexel16(row1 + x * 4), readTexel16(row1 + x * 4 + 2)};
            // Channels are summed apart so that no carry crosses into a neighbouring field. A sum
            // reaches at most 124, which shifts back to 31; the shift truncates, so 1, 1, 1, 0
            // gives 0.
            U32 r = 0, g = 0, b = 0;
            for (U32 i = 0; i < 4; i++)
            {
               r += (t[i] >> 11) & 31;
               g += (t[i] >> 6) & 31;
               b += (t[i] >> 1) & 31;
            }
            writeTexel16(dst + (y * dstWidth + x) * 2, r >> 2, g >> 2, b >> 2);
         }
      }
   }
}

// The entries are matched by position and share one signature, so the compiler would not notice
// two in the wrong order; keep them in the order of the struct's fields.
MipFilterTable gMipFilters = {
   MipFiltersC::palette,
   MipFiltersC::rgb,
   MipFiltersC::rgba,
   MipFiltersC::rgb5551,
};
