// Triangle scan conversion into a one-bit mask, in integer arithmetic.
#include "core/bitMaskRaster.h"

#include "math/mPoint.h"

#include <cstring>

namespace
{
   // An edge from one vertex down to another. Walking it a row at a time
   // (x advancing by the quotient dx / dy, an error term collecting the
   // remainder) puts it, on row k below its start, at
   // x = start x + (k x dx / dy truncated toward 0); that is computed
   // directly, in wide integers, so rows outside the mask can be skipped and
   // points far outside it neither overflow nor take billions of steps.
   struct Edge
   {
      S64 startX;
      S64 startY;
      S64 dx;
      S64 dy;

      Edge(const Point2I& from, const Point2I& to)
         : startX(from.x), startY(from.y), dx(S64(to.x) - from.x), dy(S64(to.y) - from.y)
      {
      }

      S64 xAt(S64 y) const
      {
         if (dy <= 0)
            return startX;
         // k and dx each take up to 33 bits; their product is formed in 128.
         return startX + S64(__int128(y - startY) * dx / dy);
      }
   };

   struct Mask
   {
      U32* words;
      S32 wordsPerRow;
      S32 size;   // pixels per side actually covered by words

      // Sets the pixels left to right (both included) of a row. Anything
      // outside the mask is clipped away.
      void span(S64 y, S64 left, S64 right) const
      {
         if (y < 0 || y >= size)
            return;
         if (left > right)
         {
            S64 t = left;
            left = right;
            right = t;
         }
         if (left < 0)
            left = 0;
         if (right >= size)
            right = size - 1;
         if (left > right)
            return;

         U32* row = words + std::size_t(y) * U32(wordsPerRow);
         S32 firstWord = S32(left >> 5);
         S32 lastWord = S32(right >> 5);
         U32 firstBits = 0xFFFFFFFFu << (left & 31);
         U32 lastBits = (2u << (right & 31)) - 1u;
         if (firstWord == lastWord)
         {
            row[firstWord] |= firstBits & lastBits;
            return;
         }
         row[firstWord] |= firstBits;
         for (S32 w = firstWord + 1; w < lastWord; w++)
            row[w] = 0xFFFFFFFFu;
         row[lastWord] |= lastBits;
      }
   };

   void fill(const Point2I& a, const Point2I& b, const Point2I& c, const Mask& mask)
   {
      // Sort by y: top, middle, bottom.
      const Point2I* v[3] = {&a, &b, &c};
      if (v[1]->y < v[0]->y)
      {
         const Point2I* t = v[0]; v[0] = v[1]; v[1] = t;
      }
      if (v[2]->y < v[1]->y)
      {
         const Point2I* t = v[1]; v[1] = v[2]; v[2] = t;
      }
      if (v[1]->y < v[0]->y)
      {
         const Point2I* t = v[0]; v[0] = v[1]; v[1] = t;
      }
      const Point2I& top = *v[0];
      const Point2I& mid = *v[1];
      const Point2I& bot = *v[2];

      if (top.y == bot.y)
      {
         // All on one row: from the smallest to the largest x.
         S32 lo = top.x, hi = top.x;
         for (const Point2I* p : v)
         {
            lo = p->x < lo ? p->x : lo;
            hi = p->x > hi ? p->x : hi;
         }
         mask.span(top.y, lo, hi);
         return;
      }

      // The long edge runs top to bottom; the short edges top to middle and
      // middle to bottom. Spans run between the long edge and the current
      // short edge. Only rows inside the mask are visited.
      Edge longEdge(top, bot);
      Edge upper(top, mid);
      Edge lower(mid, bot);
      S64 first = top.y > 0 ? top.y : 0;
      S64 last = bot.y < mask.size - 1 ? bot.y : mask.size - 1;
      for (S64 y = first; y <= last; y++)
      {
         const Edge& shortEdge = y < mid.y ? upper : lower;
         mask.span(y, longEdge.xAt(y), shortEdge.xAt(y));
      }
   }

   Mask makeMask(U32 dim, U32* words)
   {
      Mask m;
      m.words = words;
      m.wordsPerRow = S32(dim / 32);
      m.size = m.wordsPerRow * 32;
      return m;
   }

   void readPrimitive(const void* primitives, U32 i, U32 stride, U16* start, U16* count)
   {
      const U8* record = static_cast<const U8*>(primitives) + std::size_t(i) * stride;
      std::memcpy(start, record, 2);
      std::memcpy(count, record + 2, 2);
   }
}

bool BitMaskRaster::facesViewer(const Point2I& a, const Point2I& b, const Point2I& c)
{
   // In 64 bits: differences of 32-bit coordinates need 33 bits, their
   // products 66, so the 32-bit differences are widened first.
   return (S64(a.y) - b.y) * (S64(c.x) - b.x) >= (S64(a.x) - b.x) * (S64(c.y) - b.y);
}

void BitMaskRaster::fillTriangle(const Point2I& a, const Point2I& b, const Point2I& c, U32 dim,
                                 U32* mask)
{
   if (facesViewer(a, b, c))
      fill(a, b, c, makeMask(dim, mask));
}

void BitMaskRaster::fillStrips(const void* primitives, U32 count, U32 stride, const U16* indices,
                               const Point2I* points, U32 dim, U32* mask)
{
   Mask m = makeMask(dim, mask);
   for (U32 p = 0; p < count; p++)
   {
      U16 start, n;
      readPrimitive(primitives, p, stride, &start, &n);
      const U16* idx = indices + start;
      for (U32 k = 0; k + 2 < n; k++)
      {
         U16 i0 = (k & 1) ? idx[k + 1] : idx[k];
         U16 i1 = (k & 1) ? idx[k] : idx[k + 1];
         U16 i2 = idx[k + 2];
         if (i0 == i1 || i1 == i2 || i0 == i2)
            continue;
         if (facesViewer(points[i0], points[i1], points[i2]))
            fill(points[i0], points[i1], points[i2], m);
      }
   }
}

void BitMaskRaster::fillTriangles(const void* primitives, U32 count, U32 stride,
                                  const U16* indices, const Point2I* points, U32 dim, U32* mask)
{
   Mask m = makeMask(dim, mask);
   for (U32 p = 0; p < count; p++)
   {
      U16 start, n;
      readPrimitive(primitives, p, stride, &start, &n);
      const U16* idx = indices + start;
      for (U32 k = 0; k + 2 < n; k += 3)
      {
         const Point2I& a = points[idx[k]];
         const Point2I& b = points[idx[k + 1]];
         const Point2I& c = points[idx[k + 2]];
         if (facesViewer(a, b, c))
            fill(a, b, c, m);
      }
   }
}
