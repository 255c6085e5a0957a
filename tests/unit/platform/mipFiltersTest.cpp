// The mip filter table and the platform's filters.
#include "platform/mipFilters.h"
#include "platform/platformCPU.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
   // Packs three 5-bit channels from bit 11 down, with alpha in bit 0. For example (31, 0, 5, 1)
   // gives 0xF800 + 0 + 10 + 1 = 0xF80B. Nothing is masked, so a colour above 31 or an alpha above
   // 1 would spill into the neighbouring field.
   U16 texel5551(U32 r, U32 g, U32 b, U32 a)
   {
      return U16((r << 11) | (g << 6) | (b << 1) | a);
   }

   // Stores the low byte first by shifting, so the layout does not depend on the host's byte
   // order. The 16-bit test reads its result back the same way.
   std::vector<U8> bytesOf(const std::vector<U16>& texels)
   {
      std::vector<U8> out;
      for (U16 t : texels)
      {
         out.push_back(U8(t));
         out.push_back(U8(t >> 8));
      }
      return out;
   }

   // Size of the next level along one axis: 5 becomes 2, and 1 stays 1 so that a thin level never
   // shrinks to nothing.
   U32 half(U32 v)
   {
      return v > 1 ? v / 2 : 1;
   }

   // Keeps the low eight bits of each draw. The callers seed the generator with a constant, so a
   // failing size fails again on the next run.
   std::vector<U8> randomPixels(std::mt19937& rng, size_t n)
   {
      std::vector<U8> v(n);
      for (U8& b : v)
         b = U8(rng());
      return v;
   }

   // Installs the routines for a processor with the given properties and
   // puts the real record back afterwards.
   struct ScopedProperties
   {
      U32 saved;
      // The old value is saved in the initializer, before the body overwrites it. The installer
      // runs last because it chooses by the new properties.
      explicit ScopedProperties(U32 properties) : saved(gProcessorInfo.properties)
      {
         gProcessorInfo.properties = properties;
         installBitmapRoutines();
      }
      // Restoring the record alone is not enough: gMipFilters would keep the routines picked for
      // the pretended processor.
      ~ScopedProperties()
      {
         gProcessorInfo.properties = saved;
         installBitmapRoutines();
      }
   };

   // Width, then height. The list mixes even levels, one-texel-thin levels, odd sizes whose last
   // row or column has no partner, and sizes such as 3 x 5 whose result is one texel wide.
   const U32 kSizes[][2] = {{2, 2}, {4, 4}, {8, 2}, {1, 4}, {4, 1}, {1, 2}, {2, 1},
                            {5, 4}, {7, 3}, {6, 6}, {16, 8}, {3, 5}};
}

TEST(MipFilters, Portable16BitAndRGB)
{
   std::vector<U8> src = bytesOf({texel5551(31, 0, 5, 1), texel5551(31, 1, 5, 1),
                                  texel5551(31, 2, 5, 0), texel5551(30, 3, 6, 1)});
   U8 dst[2];
   MipFiltersC::rgb5551(src.data(), dst, 2, 2);
   U16 t = U16(dst[0] | (dst[1] << 8));
   EXPECT_EQ(t >> 11, 30);          // 123 >> 2
   EXPECT_EQ((t >> 6) & 31, 1);     // 6 >> 2
   EXPECT_EQ((t >> 1) & 31, 5);     // 21 >> 2
   // Three of the four alpha bits are set, yet the result is 0.
   EXPECT_EQ(t & 1, 0);

   // (0 + 1 + 1 + 1 + 2) >> 2 = 1 in each channel.
   const U8 rgb[12] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
   U8 out[3];
   MipFiltersC::rgb(rgb, out, 2, 2);
   EXPECT_EQ(out[0], 1);
   EXPECT_EQ(out[2], 1);

   // A one-texel-wide column averages vertical pairs, rounding.
   const U8 column[12] = {0, 10, 255, 1, 11, 254, 7, 7, 7, 8, 8, 8};
   U8 pairs[6];
   MipFiltersC::rgb(column, pairs, 1, 4);
   // Each pair is (a + b + 1) >> 1: (0 + 1 + 1) >> 1 = 1 and (255 + 254 + 1) >> 1 = 255.
   // Truncation would give 0 and 254.
   const U8 expectedPairs[6] = {1, 11, 255, 8, 8, 8};
   for (U32 i = 0; i < 6; i++)
      EXPECT_EQ(pairs[i], expectedPairs[i]) << i;

   // The nonzero fill proves that all four bytes of the 2 x 2 result are written, and the null
   // source that no texel is read.
   U8 palette[4] = {9, 9, 9, 9};
   MipFiltersC::palette(nullptr, palette, 4, 4);
   for (U8 p : palette)
      EXPECT_EQ(p, 0);
}

TEST(MipFilters, Platform16BitFilterMatchesPortable)
{
   std::mt19937 rng(3);
   for (const auto& size : kSizes)
   {
      std::vector<U8> src = randomPixels(rng, size[0] * size[1] * 2);
      size_t dstBytes = half(size[0]) * half(size[1]) * 2;
      // Both buffers start with the same odd fill, so a byte that only one routine writes shows up
      // as a difference unless it happens to be 0xCD.
      std::vector<U8> portable(dstBytes, 0xCD), platform(dstBytes, 0xCD);
      MipFiltersC::rgb5551(src.data(), portable.data(), size[0], size[1]);
      MipFiltersPlatform::rgb5551(src.data(), platform.data(), size[0], size[1]);
      EXPECT_EQ(portable, platform) << size[0] << " x " << size[1];
   }
}

TEST(MipFilters, MMXFilterTruncates)
{
   if (!MipFiltersPlatform::rgbMMX)
      GTEST_SKIP() << "no MMX filter in this build";

   // A 4 x 2 level (a level whose result is one texel wide goes to the
   // portable routine). First block's red bytes 1, 1, 2, 2: truncated
   // 6 >> 2 = 1, the portable routine 2. Second block 1, 1, 1, 2: 1 either way.
   const U8 level[24] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0,
                         2, 0, 0, 2, 0, 0, 1, 0, 0, 2, 0, 0};
   U8 mmx[6], portable[6];
   MipFiltersPlatform::rgbMMX(level, mmx, 4, 2);
   MipFiltersC::rgb(level, portable, 4, 2);
   EXPECT_EQ(mmx[0], 1);
   EXPECT_EQ(portable[0], 2);
   EXPECT_EQ(mmx[3], 1);
   EXPECT_EQ(portable[3], 1);

   // Every level against the truncated average of the same 2 x 2 blocks;
   // thin levels and one-texel-wide results are the portable routine's.
   std::mt19937 rng(5);
   for (const auto& size : kSizes)
   {
      U32 w = size[0], h = size[1];
      std::vector<U8> src = randomPixels(rng, w * h * 3);
      U32 dw = half(w), dh = half(h);
      std::vector<U8> got(dw * dh * 3), expected(dw * dh * 3);
      MipFiltersPlatform::rgbMMX(src.data(), got.data(), w, h);
      // A result one texel high is not an exception: 8 x 2 still takes the truncating path.
      if (w == 1 || h == 1 || dw == 1)
         MipFiltersC::rgb(src.data(), expected.data(), w, h);
      else
         for (U32 y = 0; y < dh; y++)
            for (U32 x = 0; x < dw; x++)
               for (U32 c = 0; c < 3; c++)
               {
                  // Rows are packed at w * 3 bytes without padding. At 5 x 4 the result is two
                  // texels wide, so x reaches columns 0 to 3 and the fifth is ignored.
                  auto at = [&](U32 sx, U32 sy) { return U32(src[(sy * w + sx) * 3 + c]); };
                  expected[(y * dw + x) * 3 + c] =
                     U8((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                         at(2 * x + 1, 2 * y + 1)) >> 2);
               }
      EXPECT_EQ(got, expected) << w << " x " << h;
   }
}

TEST(MipFilters, InstallerFollowsTheProcessor)
{
   {
      // The inner block ends this object's life, and so restores the real record, before the MMX
      // case saves it again.
      ScopedProperties noMMX(CPU_PROP_C | CPU_PROP_FPU);
      EXPECT_EQ(gMipFilters.rgb, &MipFiltersC::rgb);
      EXPECT_EQ(gMipFilters.rgb5551, MipFiltersPlatform::rgb5551);
      EXPECT_EQ(gMipFilters.rgba, &MipFiltersC::rgba);
      EXPECT_EQ(gMipFilters.palette, &MipFiltersC::palette);
   }
   if (MipFiltersPlatform::rgbMMX)
   {
      ScopedProperties withMMX(CPU_PROP_C | CPU_PROP_FPU | CPU_PROP_MMX);
      EXPECT_EQ(gMipFilters.rgb, MipFiltersPlatform::rgbMMX);
      EXPECT_EQ(gMipFilters.rgba, &MipFiltersC::rgba);
   }
}
