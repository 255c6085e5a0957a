// Rectangles: a top-left point and an extent (width, height), in integers or
// floats.
#pragma once

#include "math/mPoint.h"

struct RectI
{
   Point2I point;
   Point2I extent;

   RectI() = default;
   RectI(const Point2I& p, const Point2I& e) : point(p), extent(e) {}
   RectI(S32 x, S32 y, S32 w, S32 h) : point(x, y), extent(w, h) {}
   void set(S32 x, S32 y, S32 w, S32 h) { point.set(x, y); extent.set(w, h); }

   // True when left <= x < left + width and top <= y < top + height.
   bool contains(const Point2I& p) const
   {
      return p.x >= point.x && p.x < point.x + extent.x && p.y >= point.y &&
             p.y < point.y + extent.y;
   }
   // Intersects in place with other; true when the result is not empty. An
   // empty result keeps its corner and gets a zero extent on the empty side.
   bool clipTo(const RectI& other)
   {
      S32 left = point.x > other.point.x ? point.x : other.point.x;
      S32 top = point.y > other.point.y ? point.y : other.point.y;
      S32 right = point.x + extent.x;
      S32 otherRight = other.point.x + other.extent.x;
      if (otherRight < right)
         right = otherRight;
      S32 bottom = point.y + extent.y;
      S32 otherBottom = other.point.y + other.extent.y;
      if (otherBottom < bottom)
         bottom = otherBottom;
      point.set(left, top);
      extent.set(right > left ? right - left : 0, bottom > top ? bottom - top : 0);
      return isValidRect();
   }
   bool isValidRect() const { return extent.x > 0 && extent.y > 0; }
   S32 len_x() const { return extent.x; }
   S32 len_y() const { return extent.y; }

   bool operator==(const RectI& o) const { return point == o.point && extent == o.extent; }
   bool operator!=(const RectI& o) const { return !(*this == o); }
};

struct RectF
{
   Point2F point;
   Point2F extent;

   RectF() = default;
   RectF(const Point2F& p, const Point2F& e) : point(p), extent(e) {}
   RectF(F32 x, F32 y, F32 w, F32 h) : point(x, y), extent(w, h) {}
   void set(F32 x, F32 y, F32 w, F32 h) { point.set(x, y); extent.set(w, h); }

   bool contains(const Point2F& p) const
   {
      return p.x >= point.x && p.x < point.x + extent.x && p.y >= point.y &&
             p.y < point.y + extent.y;
   }
   // Intersects in place; true when the result has positive width and height.
   bool intersect(const RectF& other)
   {
      F32 left = point.x > other.point.x ? point.x : other.point.x;
      F32 top = point.y > other.point.y ? point.y : other.point.y;
      F32 right = point.x + extent.x;
      F32 otherRight = other.point.x + other.extent.x;
      if (otherRight < right)
         right = otherRight;
      F32 bottom = point.y + extent.y;
      F32 otherBottom = other.point.y + other.extent.y;
      if (otherBottom < bottom)
         bottom = otherBottom;
      point.set(left, top);
      extent.set(right > left ? right - left : 0.0f, bottom > top ? bottom - top : 0.0f);
      return isValidRect();
   }
   // Moves the origin by (dx, dy) and shrinks the extent by twice as much.
   void inset(F32 dx, F32 dy)
   {
      point.x += dx;
      point.y += dy;
      extent.x -= 2.0f * dx;
      extent.y -= 2.0f * dy;
   }
   bool isValidRect() const { return extent.x > 0.0f && extent.y > 0.0f; }

   bool operator==(const RectF& o) const { return point == o.point && extent == o.extent; }
   bool operator!=(const RectF& o) const { return !(*this == o); }
};
