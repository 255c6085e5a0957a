// MatrixF: element access is inline; everything that has a table routine goes
// through MathOps.
#include "math/mMatrix.h"

#include "math/mMathFn.h"

// Keeps the matrix as a flat array of 16 floats and leaves the heavier work to MathOps routines,
// which write straight into this object or a local result. Filling, identity tests and transforms
// of Point3F values are computed here. Mutating calls return the matrix itself, so they can be
// chained.
void MatrixF::set(const F32* elements16)
{
   for (U32 i = 0; i < 16; i++)
      m[i] = elements16[i];
}

void MatrixF::set(const Point3F& eulerAngles)
{
   MathOps::eulerToMatrix(eulerAngles, *this);
}

void MatrixF::set(const Point3F& eulerAngles, const Point3F& position)
{
   MathOps::eulerPosToMatrix(eulerAngles, position, *this);
}

MatrixF& MatrixF::identity()
{
   // In a flat 4 x 4 array the diagonal sits at 0, 5, 10 and 15, exactly the indices divisible by
   // 5.
   for (U32 i = 0; i < 16; i++)
      m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
   return *this;
}

bool MatrixF::isIdentity() const
{
   // The comparison is exact, with no tolerance: an element of 0.9999999 on the diagonal already
   // gives false.
   for (U32 i = 0; i < 16; i++)
      if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f))
         return false;
   return true;
}

MatrixF& MatrixF::mul(const MatrixF& other)
{
   // The product must not be written over its right-hand side.
   MatrixF left(*this);
   MathOps::matrixMultiply(left, other, *this);
   return *this;
}

MatrixF& MatrixF::mul(const MatrixF& a, const MatrixF& b)
{
   // If b is the destination, storing row 0 would change values that rows 1 to 3 still need, so b
   // is copied first.
   if (this == &b)
   {
      MatrixF right(b);
      MathOps::matrixMultiply(a, right, *this);
   }
   else
      MathOps::matrixMultiply(a, b, *this);
   return *this;
}

MatrixF MatrixF::operator*(const MatrixF& other) const
{
   MatrixF result;
   MathOps::matrixMultiply(*this, other, result);
   return result;
}

void MatrixF::mulV(const Point3F& v, Point3F* out) const
{
   // All three sums are finished before out is written, which lets the one-argument form pass the
   // same point as input and output.
   Point3F r(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
             m[8] * v.x + m[9] * v.y + m[10] * v.z);
   *out = r;
}

void MatrixF::mulV(Point3F& v) const
{
   mulV(v, &v);
}

void MatrixF::mulP(const Point3F& p, Point3F* out) const
{
   Point3F r(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
             m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
             m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
   *out = r;
}

void MatrixF::mulP(Point3F& p) const
{
   mulP(p, &p);
}

void MatrixF::mul(Point4F& p) const
{
   Point4F in(p);
   MathOps::matrixMulPoint4F(*this, in, p);
}

MatrixF& MatrixF::inverse()
{
   MathOps::matrixInverse(*this);
   return *this;
}

MatrixF& MatrixF::affineInverse()
{
   MathOps::matrixAffineInverse(*this);
   return *this;
}

MatrixF& MatrixF::transpose()
{
   MathOps::matrixTranspose(*this);
   return *this;
}

MatrixF& MatrixF::scale(const Point3F& s)
{
   MathOps::matrixScale(*this, s);
   return *this;
}

MatrixF& MatrixF::normalize()
{
   MathOps::matrixNormalize(*this);
   return *this;
}

F32 MatrixF::determinant() const
{
   return MathOps::matrixDeterminant(*this);
}
