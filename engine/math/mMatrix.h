// 4 x 4 float matrix, stored row by row. For transforms the upper-left 3 x 3
// is the rotation (and scale), elements 3, 7 and 11 (the fourth column) are the
// translation and the bottom row is 0 0 0 1.
#pragma once

#include "math/mPoint.h"

class MatrixF
{
public:
   // A new matrix is the identity.
   MatrixF() { identity(); }
   explicit MatrixF(const F32* elements16) { set(elements16); }
   // The rotation of Euler angles (radians), and optionally a translation.
   explicit MatrixF(const Point3F& eulerAngles) { set(eulerAngles); }
   MatrixF(const Point3F& eulerAngles, const Point3F& position) { set(eulerAngles, position); }

   void set(const F32* elements16);
   void set(const Point3F& eulerAngles);
   void set(const Point3F& eulerAngles, const Point3F& position);
   MatrixF& identity();
   bool isIdentity() const;

   F32& operator[](U32 i) { return m[i]; }
   F32 operator[](U32 i) const { return m[i]; }
   F32& operator()(U32 row, U32 col) { return m[row * 4 + col]; }
   F32 operator()(U32 row, U32 col) const { return m[row * 4 + col]; }
   F32* data() { return m; }
   const F32* data() const { return m; }

   // Column and row access: index 0-3; the Point3F forms use the first three
   // elements of the column or row.
   void getColumn(U32 col, Point3F* out) const { out->set(m[col], m[col + 4], m[col + 8]); }
   void setColumn(U32 col, const Point3F& v) { m[col] = v.x; m[col + 4] = v.y; m[col + 8] = v.z; }
   void getRow(U32 row, Point3F* out) const { out->set(m[row * 4], m[row * 4 + 1], m[row * 4 + 2]); }
   void setRow(U32 row, const Point3F& v) { m[row * 4] = v.x; m[row * 4 + 1] = v.y; m[row * 4 + 2] = v.z; }
   Point3F getPosition() const { return Point3F(m[3], m[7], m[11]); }
   void setPosition(const Point3F& p) { m[3] = p.x; m[7] = p.y; m[11] = p.z; }

   // this = this x other.
   MatrixF& mul(const MatrixF& other);
   // this = a x b.
   MatrixF& mul(const MatrixF& a, const MatrixF& b);
   MatrixF operator*(const MatrixF& other) const;

   // The 3 x 3 part times v (row i of the result is row i times v).
   void mulV(Point3F& v) const;
   void mulV(const Point3F& v, Point3F* out) const;
   // The 3 x 4 part times p: rotation plus translation.
   void mulP(Point3F& p) const;
   void mulP(const Point3F& p, Point3F* out) const;
   void mulPoint(const Point3F& p, Point3F* out) const { mulP(p, out); }
   // The full 4 x 4 product with a column vector.
   void mul(Point4F& p) const;

   // In place, through the routine table.
   MatrixF& inverse();
   MatrixF& affineInverse();
   MatrixF& transpose();
   MatrixF& scale(const Point3F& s);
   MatrixF& normalize();
   F32 determinant() const;

   F32 m[16];
};
