// Point operations that go through the MathOps table.
#include "math/mPoint.h"

#include "math/mMathFn.h"

#include <cmath>

// Normalizes points in place through MathOps and computes the guarded length directly.
void Point2F::normalize()
{
   MathOps::normalize2F(*this);
}

void Point2F::normalize(F32 length)
{
   MathOps::normalize2FTo(*this, length);
}

F32 Point3F::safeLength() const
{
   F32 xx = x * x, yy = y * y, zz = z * z;
   // Each square is tested alone: (0.009, 0.009, 0.009) gives 0 though its length is about 0.0156.
   if (xx <= 0.0001f && yy <= 0.0001f && zz <= 0.0001f)
      return 0.0f;
   return std::sqrt(xx + yy + zz);
}

void Point3F::normalize()
{
   MathOps::normalize3F(*this);
}

void Point3F::normalize(F32 length)
{
   MathOps::normalize3FTo(*this, length);
}
