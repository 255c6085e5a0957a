// Filling projected triangles into a one-bit mask.
#include "core/bitMaskRaster.h"
#include "math/mPoint.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
   const U32 kDim = 64;
   const U32 kWords = kDim / 32;

   struct Primitive
   {
      U16 start;
      U16 count;
      U32 other;   // fields the rasteriser does not read (8-byte records)
   };

   struct Mask
   {
      std::vector<U32> words = std::vector<U32>(kDim * kWords, 0);

      bool at(U32 x, U32 y) const { return (words[y * kWords + x / 32] >> (x % 32)) & 1; }
      U32* data() { return words.data(); }
      U32 count() const
      {
         U32 n = 0;
         for (U32 w : words)
            n += __builtin_popcount(w);
         return n;
      }
   };
}

TEST(BitMaskRaster, SpanAcrossWords)
{
   // Facing triangle: long edge x = 0 from (0, 0) to (0, 20), apex (40, 10).
   Mask mask;
   BitMaskRaster::fillTriangle(Point2I(0, 0), Point2I(40, 10), Point2I(0, 20), kDim, mask.data());
   EXPECT_EQ(mask.words[10 * kWords], 0xFFFFFFFFu);
   EXPECT_EQ(mask.words[10 * kWords + 1], 0x1FFu);   // pixels 32 to 40
   // Each row runs from the long edge to the short edge, x stepping 4 per row.
   for (U32 y = 0; y < kDim; y++)
   {
      S32 right = y <= 10 ? S32(4 * y) : (y <= 20 ? S32(40 - 4 * (y - 10)) : -1);
      for (U32 x = 0; x < kDim; x++)
         ASSERT_EQ(mask.at(x, y), S32(x) <= right) << x << ", " << y;
   }

   // The same triangle wound the other way faces away.
   Mask back;
   BitMaskRaster::fillTriangle(Point2I(0, 0), Point2I(0, 20), Point2I(40, 10), kDim, back.data());
   EXPECT_EQ(back.count(), 0u);
}

TEST(BitMaskRaster, FlatTriangleFillsItsSpan)
{
   Mask mask;
   BitMaskRaster::fillTriangle(Point2I(30, 7), Point2I(5, 7), Point2I(12, 7), kDim, mask.data());
   for (U32 x = 0; x < kDim; x++)
      EXPECT_EQ(mask.at(x, 7), x >= 5 && x <= 30) << x;
   EXPECT_EQ(mask.count(), 26u);
}

TEST(BitMaskRaster, TriangleListSkipsBackFacing)
{
   const Point2I points[] = {{0, 0}, {10, 0}, {0, 10}, {40, 40}, {50, 40}, {40, 50}};
   // Triangle 0 faces away (reversed), triangle 1 faces the viewer.
   const U16 indices[] = {0, 2, 1, 3, 4, 5};
   const Primitive prim = {0, 6, 0xDEADBEEF};
   Mask mask;
   BitMaskRaster::fillTriangles(&prim, 1, sizeof(Primitive), indices, points, kDim, mask.data());
   EXPECT_FALSE(mask.at(1, 1));
   EXPECT_TRUE(mask.at(41, 41));
   EXPECT_TRUE(mask.at(40, 50));
   EXPECT_FALSE(mask.at(49, 49));
   EXPECT_EQ(mask.count(), 66u);   // 11 + 10 + ... + 1
}

TEST(BitMaskRaster, StripKeepsWindingAndSkipsDegenerates)
{
   // A square as a strip (0, 1, 2, 3), joined by a repeated index to a
   // second square further down.
   const Point2I points[] = {{0, 0},   {10, 0},  {0, 10},  {10, 10},
                             {20, 30}, {30, 30}, {20, 40}, {30, 40}};
   const U16 indices[] = {0, 1, 2, 3, 3, 4, 4, 5, 6, 7};
   const Primitive prims[] = {{0, 4, 0}, {4, 6, 0}};
   Mask mask;
   BitMaskRaster::fillStrips(prims, 2, sizeof(Primitive), indices, points, kDim, mask.data());
   Mask expected;
   for (U32 y = 0; y <= 10; y++)
      for (U32 x = 0; x <= 10; x++)
         expected.words[y * kWords + x / 32] |= 1u << (x % 32);
   for (U32 y = 30; y <= 40; y++)
      for (U32 x = 20; x <= 30; x++)
         expected.words[y * kWords + x / 32] |= 1u << (x % 32);
   EXPECT_EQ(mask.words, expected.words);
}

TEST(BitMaskRaster, PointsOutsideTheMaskAreClipped)
{
   // The caller is meant to keep points inside; stray ones must not write
   // outside the mask.
   std::mt19937 rng(9);
   std::uniform_int_distribution<int> coord(-100, 200);
   std::vector<U32> guarded(kDim * kWords + 16, 0);
   U32* mask = guarded.data() + 8;
   for (int i = 0; i < 2000; i++)
   {
      Point2I a(coord(rng), coord(rng)), b(coord(rng), coord(rng)), c(coord(rng), coord(rng));
      BitMaskRaster::fillTriangle(a, b, c, kDim, mask);
   }
   for (U32 i = 0; i < 8; i++)
   {
      EXPECT_EQ(guarded[i], 0u);
      EXPECT_EQ(guarded[guarded.size() - 1 - i], 0u);
   }
}

TEST(BitMaskRaster, FarOutsidePointsFillOnlyTheMaskRows)
{
   // Vertices at the ends of the 32-bit range: the edges' differences need
   // more than 32 bits and the triangle spans four billion rows, of which
   // only the mask's are visited. It covers the whole mask.
   const S32 lo = -2147483647 - 1, hi = 2147483647;
   Mask mask;
   BitMaskRaster::fillTriangle(Point2I(lo, lo), Point2I(hi, 0), Point2I(lo, hi), kDim, mask.data());
   EXPECT_EQ(mask.count(), kDim * kDim);

   // Far-out vertices give the rows of the exact edge formula: the right
   // edge runs from (-1000000, -1000000) to (2000050, 2000000) and crosses
   // the mask near x = y + 16.
   Mask slanted;
   const Point2I top(-1000000, -1000000), right(2000050, 2000000), bottom(-1000000, 2000000);
   BitMaskRaster::fillTriangle(top, right, bottom, kDim, slanted.data());
   for (U32 y = 0; y < kDim; y++)
   {
      S64 k = S64(y) - top.y;
      S64 edgeX = top.x + k * (S64(right.x) - top.x) / (S64(right.y) - top.y);
      for (U32 x = 0; x < kDim; x++)
         ASSERT_EQ(slanted.at(x, y), S64(x) <= edgeX) << x << ", " << y;
   }
}
