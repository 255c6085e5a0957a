// Point and vector value types: integer and float 2D points, 3D and 4D float
// vectors, and double-precision 2D/3D vectors for the few routines that need
// them.
#pragma once

#include "platform/types.h"

// Supplies small value types whose fields start at zero and whose arithmetic works component by
// component, inline. Binary operators return a new value, while the compound forms change the left
// side and return it for chaining. Only the float types carry lengths and normalizing, and those
// calls that need a MathOps routine or a guard are defined out of line. The free functions at the
// end add dot and cross products. Comparisons are exact throughout, so computed floats that differ
// by rounding are unequal.
struct Point2I
{
   S32 x = 0, y = 0;

   Point2I() = default;
   Point2I(S32 ax, S32 ay) : x(ax), y(ay) {}
   void set(S32 ax, S32 ay) { x = ax; y = ay; }

   bool operator==(const Point2I& o) const { return x == o.x && y == o.y; }
   bool operator!=(const Point2I& o) const { return x != o.x || y != o.y; }
   Point2I operator+(const Point2I& o) const { return Point2I(x + o.x, y + o.y); }
   Point2I operator-(const Point2I& o) const { return Point2I(x - o.x, y - o.y); }
   Point2I operator-() const { return Point2I(-x, -y); }
   // Plain 32-bit signed arithmetic, as in the other operators here: callers keep the products in
   // range, since signed overflow is undefined.
   Point2I operator*(S32 s) const { return Point2I(x * s, y * s); }
   Point2I& operator+=(const Point2I& o) { x += o.x; y += o.y; return *this; }
   Point2I& operator-=(const Point2I& o) { x -= o.x; y -= o.y; return *this; }
};

struct Point2F
{
   F32 x = 0.0f, y = 0.0f;

   Point2F() = default;
   Point2F(F32 ax, F32 ay) : x(ax), y(ay) {}
   void set(F32 ax, F32 ay) { x = ax; y = ay; }

   F32 lenSquared() const { return x * x + y * y; }
   // The compiler builtin spares this widely usable header an include of cmath. Comparing
   // lenSquared() values instead avoids the root.
   F32 len() const { return __builtin_sqrtf(lenSquared()); }
   // Scales to length 1 (or to the given length); a zero vector is left as
   // it is.
   void normalize();
   void normalize(F32 length);

   // Inequality is exact: true when x differs or y differs.
   bool operator==(const Point2F& o) const { return x == o.x && y == o.y; }
   bool operator!=(const Point2F& o) const { return x != o.x || y != o.y; }
   Point2F operator+(const Point2F& o) const { return Point2F(x + o.x, y + o.y); }
   Point2F operator-(const Point2F& o) const { return Point2F(x - o.x, y - o.y); }
   Point2F operator-() const { return Point2F(-x, -y); }
   Point2F operator*(F32 s) const { return Point2F(x * s, y * s); }
   // The divisor is not tested; with ordinary floating-point rules, dividing by 0 gives infinities
   // or NaN, so callers rule it out first.
   Point2F operator/(F32 s) const { return Point2F(x / s, y / s); }
   Point2F& operator+=(const Point2F& o) { x += o.x; y += o.y; return *this; }
   Point2F& operator-=(const Point2F& o) { x -= o.x; y -= o.y; return *this; }
   Point2F& operator*=(F32 s) { x *= s; y *= s; return *this; }
};

// Only carries double-precision coordinates; it has no operators, so arithmetic is done on the
// fields.
struct Point2D
{
   F64 x = 0.0, y = 0.0;

   Point2D() = default;
   Point2D(F64 ax, F64 ay) : x(ax), y(ay) {}
};

struct Point3F
{
   F32 x = 0.0f, y = 0.0f, z = 0.0f;

   Point3F() = default;
   Point3F(F32 ax, F32 ay, F32 az) : x(ax), y(ay), z(az) {}
   void set(F32 ax, F32 ay, F32 az) { x = ax; y = ay; z = az; }

   // A component beyond about 1.8e19 makes its square overflow to infinity, and len() is then
   // infinite too.
   F32 lenSquared() const { return x * x + y * y + z * z; }
   F32 len() const { return __builtin_sqrtf(lenSquared()); }
   // 0 when each of x^2, y^2 and z^2 is at most 0.0001, else the length.
   F32 safeLength() const;
   // Scales to length 1 through MathOps::normalize3F (a zero vector becomes
   // (0, 0, 1)), or to the given length.
   void normalize();
   void normalize(F32 length);

   // Index 0, 1 or 2 selects x, y or z by counting on from x, so the three fields must stay
   // adjacent and in this order. The index is not range-checked.
   F32& operator[](U32 i) { return (&x)[i]; }
   F32 operator[](U32 i) const { return (&x)[i]; }

   bool operator==(const Point3F& o) const { return x == o.x && y == o.y && z == o.z; }
   // Written as the negation of ==, so a point with a NaN component is unequal even to itself.
   bool operator!=(const Point3F& o) const { return !(*this == o); }
   Point3F operator+(const Point3F& o) const { return Point3F(x + o.x, y + o.y, z + o.z); }
   Point3F operator-(const Point3F& o) const { return Point3F(x - o.x, y - o.y, z - o.z); }
   Point3F operator-() const { return Point3F(-x, -y, -z); }
   Point3F operator*(F32 s) const { return Point3F(x * s, y * s, z * s); }
   Point3F operator/(F32 s) const { return Point3F(x / s, y / s, z / s); }
   Point3F& operator+=(const Point3F& o) { x += o.x; y += o.y; z += o.z; return *this; }
   Point3F& operator-=(const Point3F& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
   Point3F& operator*=(F32 s) { x *= s; y *= s; z *= s; return *this; }
};

struct Point3D
{
   F64 x = 0.0, y = 0.0, z = 0.0;

   Point3D() = default;
   Point3D(F64 ax, F64 ay, F64 az) : x(ax), y(ay), z(az) {}
};

struct Point4F
{
   F32 x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

   Point4F() = default;
   Point4F(F32 ax, F32 ay, F32 az, F32 aw) : x(ax), y(ay), z(az), w(aw) {}
   // Extends a 3D point. In a product with a 4 x 4 matrix, aw = 1 adds the translation column in
   // full and aw = 0 leaves it out.
   Point4F(const Point3F& p, F32 aw) : x(p.x), y(p.y), z(p.z), w(aw) {}
   void set(F32 ax, F32 ay, F32 az, F32 aw) { x = ax; y = ay; z = az; w = aw; }

   bool operator==(const Point4F& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
   bool operator!=(const Point4F& o) const { return !(*this == o); }
};

inline F32 mDot(const Point3F& a, const Point3F& b)
{
   return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the operands matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them
// gives (0, 0, -1).
inline Point3F mCross(const Point3F& a, const Point3F& b)
{
   return Point3F(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline F32 mDot(const Point2F& a, const Point2F& b)
{
   return a.x * b.x + a.y * b.y;
}
