// Axis-aligned 3D box.
#pragma once

#include "math/mPoint.h"

// Keeps a box as two corners and derives its centre, side lengths and point test from them;
// nothing sorts the corners, so a min above its max gives a negative length and a box that
// contains no point.
struct Box3F
{
   Point3F min;
   Point3F max;

   Box3F() = default;
   Box3F(const Point3F& aMin, const Point3F& aMax) : min(aMin), max(aMax) {}
   Box3F(F32 xMin, F32 yMin, F32 zMin, F32 xMax, F32 yMax, F32 zMax)
      : min(xMin, yMin, zMin), max(xMax, yMax, zMax)
   {
   }

   // (min + max) x 0.5 per axis.
   Point3F getCenter() const
   {
      return Point3F((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
   }
   F32 len_x() const { return max.x - min.x; }
   F32 len_y() const { return max.y - min.y; }
   F32 len_z() const { return max.z - min.z; }
   // Half-open on each axis: for x from 0 to 10, 0 is inside and 10 is outside.
   bool isContained(const Point3F& p) const
   {
      return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y && p.z >= min.z &&
             p.z < max.z;
   }

   bool operator==(const Box3F& o) const { return min == o.min && max == o.max; }
   bool operator!=(const Box3F& o) const { return !(*this == o); }
};
