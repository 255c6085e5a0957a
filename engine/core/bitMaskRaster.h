// Fills the triangles of a projected mesh into a square one-bit mask (the
// coverage of a shape's shadow). Only triangles that face the viewer are
// filled; filling only sets bits, the caller clears the mask.
//
// The mask is dim x dim pixels, dim a multiple of 32: each row is dim / 32
// words and pixel (x, y) is bit (x mod 32) of word y x (dim / 32) + x / 32.
// Points are integer pixel positions, addressed by 16-bit vertex indices.
// Primitive records lie stride bytes apart and start with a 16-bit first
// index (into the index list) and a 16-bit index count.
#pragma once

#include "platform/types.h"

struct Point2I;

class BitMaskRaster
{
public:
   // Every primitive is a triangle strip: triangle k is (i_k, i_k+1, i_k+2)
   // for even k and (i_k+1, i_k, i_k+2) for odd k; triangles with a repeated
   // index are skipped.
   static void fillStrips(const void* primitives, U32 count, U32 stride, const U16* indices,
                          const Point2I* points, U32 dim, U32* mask);
   // Every primitive is a list of triangles, three indices each.
   static void fillTriangles(const void* primitives, U32 count, U32 stride, const U16* indices,
                             const Point2I* points, U32 dim, U32* mask);

   // One triangle, when it faces the viewer:
   // (a.y - b.y)(c.x - b.x) >= (a.x - b.x)(c.y - b.y).
   static void fillTriangle(const Point2I& a, const Point2I& b, const Point2I& c, U32 dim, U32* mask);
   static bool facesViewer(const Point2I& a, const Point2I& b, const Point2I& c);
};
