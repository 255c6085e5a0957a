// Conversions between Euler angles, quaternions, angle-axis rotations and
// rotation matrices.
#include "math/mQuat.h"

#include "math/mMathFn.h"
#include "math/mMatrix.h"

#include <cmath>

// Uses the quaternion as the hub between rotation forms: Euler angles, angle-axis pairs and
// matrices are each turned into one, and AngAxisF reaches matrices through a temporary
// QuaternionF. Matrices are built by MathOps::quatToMatrix, and fromMatrix reads elements with the
// matching signs, so the two must change together. The conversions do not rescale their input;
// makeUnit is a separate call.
QuaternionF& QuaternionF::fromEuler(F32 ex, F32 ey, F32 ez)
{
   // Half angles, negated.
   F32 hx = -ex * 0.5f, hy = -ey * 0.5f, hz = -ez * 0.5f;
   F32 sx = std::sin(hx), cx = std::cos(hx);
   F32 sy = std::sin(hy), cy = std::cos(hy);
   F32 sz = std::sin(hz), cz = std::cos(hz);
   // For angles (0, 0, pi/2), hz is -pi/4, so z is about -0.707 and w about 0.707.
   w = cx * cy * cz + sx * sy * sz;
   x = sx * cy * cz + cx * sy * sz;
   y = cx * sy * cz - sx * cy * sz;
   z = cx * cy * sz - sx * sy * cz;
   return *this;
}

QuaternionF& QuaternionF::fromAngAxis(const AngAxisF& aa)
{
   F32 half = aa.angle * 0.5f;
   F32 s = std::sin(half);
   x = aa.axis.x * s;
   y = aa.axis.y * s;
   z = aa.axis.z * s;
   w = std::cos(half);
   return *this;
}

QuaternionF& QuaternionF::fromMatrix(const MatrixF& mat)
{
   const F32* m = mat.m;
   F32 trace = m[0] + m[5] + m[10];
   // For a rotation matrix trace + 1 equals 4w^2, so s is 2w and f is 1/(4w). A positive trace
   // keeps s above 1, well away from a division by 0. The identity has trace 3, giving s = 2 and w
   // = 1.
   if (trace > 0.0f)
   {
      F32 s = std::sqrt(trace + 1.0f);
      w = s * 0.5f;
      F32 f = 0.5f / s;
      x = (m[6] - m[9]) * f;
      y = (m[8] - m[2]) * f;
      z = (m[1] - m[4]) * f;
      return *this;
   }

   // Start from the axis of the largest diagonal element.
   U32 i = (m[0] < m[5]) ? 1 : 0;
   if (m[10] > m[i * 5])
      i = 2;
   U32 j = (i + 1) % 3;
   U32 k = (j + 1) % 3;
   F32 q[3];
   // Here s is twice the size of component i, the largest of x, y and z. A half turn about z has
   // diagonal (-1, -1, 1): i is 2, s is 2, q[2] is 1 and w comes out 0.
   F32 s = std::sqrt(m[i * 5] - (m[k * 5] + m[j * 5]) + 1.0f);
   q[i] = s * 0.5f;
   F32 f = 0.5f / s;
   q[j] = (m[i + 4 * j] + m[j + 4 * i]) * f;
   q[k] = (m[i + 4 * k] + m[k + 4 * i]) * f;
   w = (m[4 * j + k] - m[j + 4 * k]) * f;
   x = q[0];
   y = q[1];
   z = q[2];
   return *this;
}

MatrixF* QuaternionF::toMatrix(MatrixF* out) const
{
   if (x * x + y * y + z * z < 1e-19f)
      out->identity();
   else
      MathOps::quatToMatrix(x, y, z, w, *out);
   return out;
}

QuaternionF& QuaternionF::multiplyBy(const QuaternionF& o)
{
   F32 x1 = x, y1 = y, z1 = z, w1 = w;
   x = w1 * o.x + x1 * o.w + y1 * o.z - z1 * o.y;
   y = w1 * o.y + y1 * o.w + z1 * o.x - x1 * o.z;
   z = w1 * o.z + z1 * o.w + x1 * o.y - y1 * o.x;
   w = w1 * o.w - x1 * o.x - y1 * o.y - z1 * o.z;
   return *this;
}

QuaternionF& QuaternionF::makeUnit()
{
   F32 len = std::sqrt(x * x + y * y + z * z + w * w);
   if (len == 0.0f)
   {
      set(0.0f, 0.0f, 0.0f, 1.0f);
      return *this;
   }
   F32 inv = 1.0f / len;
   x *= inv;
   y *= inv;
   z *= inv;
   w *= inv;
   return *this;
}

AngAxisF& AngAxisF::fromQuaternion(const QuaternionF& q)
{
   // A unit quaternion's w can stray just past +-1 through rounding; clamp it
   // so the angle and axis stay finite.
   F32 w = q.w;
   if (w > 1.0f)
      w = 1.0f;
   else if (w < -1.0f)
      w = -1.0f;
   // acos gives 0 to pi, so the angle runs from 0 to 2 pi.
   angle = 2.0f * std::acos(w);
   F32 s = std::sqrt(1.0f - w * w);
   // At w = 1 or -1 there is no axis to recover, so a fixed unit axis avoids dividing by 0.
   if (s == 0.0f)
      axis.set(1.0f, 0.0f, 0.0f);
   else
      axis.set(q.x / s, q.y / s, q.z / s);
   return *this;
}

AngAxisF& AngAxisF::fromMatrix(const MatrixF& mat)
{
   QuaternionF q;
   q.fromMatrix(mat);
   return fromQuaternion(q);
}

MatrixF* AngAxisF::toMatrix(MatrixF* out) const
{
   QuaternionF q;
   q.fromAngAxis(*this);
   return q.toMatrix(out);
}
