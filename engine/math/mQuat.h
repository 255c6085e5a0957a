// Rotations as quaternions and as angle and axis, with the conversions between
// them, Euler angles and rotation matrices. All arithmetic is 32-bit float.
#pragma once

#include "math/mPoint.h"

class MatrixF;
struct AngAxisF;

// x, y, z, w with w last; (0, 0, 0, 1) is no rotation. The handedness is that
// of MathOps::quatToMatrix: element 1 of the matrix is 2(xy + wz).
struct QuaternionF
{
   F32 x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

   QuaternionF() = default;
   QuaternionF(F32 ax, F32 ay, F32 az, F32 aw) : x(ax), y(ay), z(az), w(aw) {}
   // From Euler angles in radians.
   explicit QuaternionF(const Point3F& euler) { fromEuler(euler.x, euler.y, euler.z); }
   void set(F32 ax, F32 ay, F32 az, F32 aw) { x = ax; y = ay; z = az; w = aw; }

   QuaternionF& fromEuler(F32 ex, F32 ey, F32 ez);
   // (axis x sin(a/2), cos(a/2)); the axis is taken as it is.
   QuaternionF& fromAngAxis(const AngAxisF& aa);
   // The quaternion of the matrix's 3 x 3 rotation part.
   QuaternionF& fromMatrix(const MatrixF& mat);
   // The rotation matrix; the identity when x^2 + y^2 + z^2 is below 1e-19.
   // Translation 0 and element 15 = 1 either way.
   MatrixF* toMatrix(MatrixF* out) const;
   // this = this x other (Hamilton product).
   QuaternionF& multiplyBy(const QuaternionF& other);
   // Divides by the length; a zero quaternion becomes (0, 0, 0, 1).
   QuaternionF& makeUnit();

   bool operator==(const QuaternionF& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
   bool operator!=(const QuaternionF& o) const { return !(*this == o); }
};

// Rotation by angle (radians) about axis. The axis is unit length only where
// a conversion says so.
struct AngAxisF
{
   Point3F axis;
   F32 angle = 0.0f;

   AngAxisF() = default;
   AngAxisF(const Point3F& anAxis, F32 anAngle) : axis(anAxis), angle(anAngle) {}
   explicit AngAxisF(const MatrixF& mat) { fromMatrix(mat); }
   void set(const Point3F& anAxis, F32 anAngle) { axis = anAxis; angle = anAngle; }

   // angle = 2 acos(w); axis = (x, y, z) / sqrt(1 - w^2), or (1, 0, 0) when
   // that root is exactly 0.
   AngAxisF& fromQuaternion(const QuaternionF& q);
   AngAxisF& fromMatrix(const MatrixF& mat);
   MatrixF* toMatrix(MatrixF* out) const;
};
