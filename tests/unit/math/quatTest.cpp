// Quaternions, angle-axis rotations and their conversions to and from
// matrices.
#include "unit/math/mathTestUtil.h"

#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
   // q and -q are the same rotation.
   void expectSameRotation(const QuaternionF& a, const QuaternionF& b, F32 tolerance)
   {
      F32 sign = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0.0f ? -1.0f : 1.0f;
      EXPECT_NEAR(a.x, sign * b.x, tolerance);
      EXPECT_NEAR(a.y, sign * b.y, tolerance);
      EXPECT_NEAR(a.z, sign * b.z, tolerance);
      EXPECT_NEAR(a.w, sign * b.w, tolerance);
   }
}

TEST(Quaternion, IdentityForms)
{
   QuaternionF q;
   q.fromEuler(0.0f, 0.0f, 0.0f);
   EXPECT_EQ(q, QuaternionF(0.0f, 0.0f, 0.0f, 1.0f));
   MatrixF m;
   m[3] = 5.0f;   // toMatrix writes the whole matrix
   q.toMatrix(&m);
   EXPECT_TRUE(m.isIdentity());

   AngAxisF aa;
   aa.fromQuaternion(QuaternionF(0.0f, 0.0f, 0.0f, 1.0f));
   EXPECT_EQ(aa.angle, 0.0f);
   EXPECT_EQ(aa.axis, Point3F(1.0f, 0.0f, 0.0f));

   // A zero axis is no rotation, whatever the angle.
   AngAxisF noAxis(Point3F(0.0f, 0.0f, 0.0f), 2.0f);
   MatrixF fromZero;
   fromZero[0] = 7.0f;
   noAxis.toMatrix(&fromZero);
   EXPECT_TRUE(fromZero.isIdentity());
}

TEST(Quaternion, MakeUnit)
{
   QuaternionF zero(0.0f, 0.0f, 0.0f, 0.0f);
   EXPECT_EQ(zero.makeUnit(), QuaternionF(0.0f, 0.0f, 0.0f, 1.0f));
   QuaternionF two(0.0f, 0.0f, 0.0f, 2.0f);
   EXPECT_EQ(two.makeUnit(), QuaternionF(0.0f, 0.0f, 0.0f, 1.0f));
   QuaternionF q(1.0f, 2.0f, 2.0f, 4.0f);
   q.makeUnit();
   EXPECT_FLOAT_EQ(q.x, 0.2f);
   EXPECT_FLOAT_EQ(q.w, 0.8f);
}

TEST(Quaternion, HandednessOfTheMatrix)
{
   // Element 1 of a rotation's matrix is 2(xy + wz): a quarter turn about z.
   AngAxisF aa(Point3F(0.0f, 0.0f, 1.0f), M_HALFPI_F);
   MatrixF m;
   aa.toMatrix(&m);
   EXPECT_NEAR(m[1], 1.0f, 1e-6f);
   EXPECT_NEAR(m[4], -1.0f, 1e-6f);
   MatrixF euler;
   MathOps::eulerToMatrix(Point3F(0.0f, 0.0f, M_HALFPI_F), euler);
   mathtest::expectMatrixNear(m, euler, 1e-6f);
}

TEST(Quaternion, AngAxisRoundTripThroughMatrix)
{
   AngAxisF aa(Point3F(0.0f, 0.0f, 1.0f), M_HALFPI_F);
   MatrixF m;
   aa.toMatrix(&m);
   AngAxisF back(m);
   EXPECT_NEAR(back.axis.x, 0.0f, 1e-6f);
   EXPECT_NEAR(back.axis.y, 0.0f, 1e-6f);
   EXPECT_NEAR(back.axis.z, 1.0f, 1e-6f);
   EXPECT_NEAR(back.angle, M_HALFPI_F, 1e-6f);
}

TEST(Quaternion, FromMatrixOfHalfTurnAboutX)
{
   // Diagonal 1, -1, -1: trace below 0, largest diagonal element on x.
   MatrixF m;
   m[5] = -1.0f;
   m[10] = -1.0f;
   QuaternionF q;
   q.fromMatrix(m);
   EXPECT_EQ(q, QuaternionF(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(Quaternion, MatrixRoundTripCoversEveryBranch)
{
   // Half turns about each axis force the branch of that axis; random
   // rotations cover the positive-trace branch and mixed cases.
   std::mt19937 rng(11);
   std::uniform_real_distribution<float> d(-1.0f, 1.0f);
   std::vector<QuaternionF> quats = {QuaternionF(1, 0, 0, 0), QuaternionF(0, 1, 0, 0),
                                     QuaternionF(0, 0, 1, 0), QuaternionF(0.6f, 0.0f, 0.8f, 0.0f)};
   for (int i = 0; i < 200; i++)
      quats.push_back(QuaternionF(d(rng), d(rng), d(rng), d(rng)));
   for (QuaternionF q : quats)
   {
      q.makeUnit();
      MatrixF m;
      q.toMatrix(&m);
      QuaternionF back;
      back.fromMatrix(m);
      expectSameRotation(back, q, 2e-5f);

      // Angle and axis agree with the quaternion.
      AngAxisF aa(m);
      QuaternionF fromAA;
      fromAA.fromAngAxis(aa);
      expectSameRotation(fromAA, q, 2e-4f);
   }
}

TEST(Quaternion, EulerAndProductConventions)
{
   // The quaternion of Euler angles is the rotation whose matrix is the
   // transpose of eulerToMatrix's (fromEuler negates the half angles).
   const Point3F angles[] = {Point3F(0.3f, -0.7f, 1.1f), Point3F(2.0f, 0.0f, 0.0f),
                             Point3F(0.0f, 0.0f, -3.0f)};
   for (const Point3F& e : angles)
   {
      MatrixF fromQuat;
      QuaternionF(e).toMatrix(&fromQuat);
      MatrixF direct;
      MathOps::eulerToMatrix(e, direct);
      direct.transpose();
      mathtest::expectMatrixNear(fromQuat, direct, 1e-6f);
   }

   // this x other, as matrices: M(a b) = M(b) M(a).
   QuaternionF a(Point3F(0.3f, 0.0f, 0.0f)), b(Point3F(0.0f, 0.5f, 0.2f));
   MatrixF ma, mb, mab;
   a.toMatrix(&ma);
   b.toMatrix(&mb);
   QuaternionF ab(a);
   ab.multiplyBy(b);
   ab.toMatrix(&mab);
   mathtest::expectMatrixNear(mab, mb * ma, 1e-6f);
}

TEST(Quaternion, SafeLength)
{
   EXPECT_EQ(Point3F(0.01f, 0.01f, 0.01f).safeLength(), 0.0f);
   EXPECT_FLOAT_EQ(Point3F(0.011f, 0.0f, 0.0f).safeLength(), 0.011f);
   EXPECT_FLOAT_EQ(Point3F(3.0f, 0.0f, 4.0f).safeLength(), 5.0f);
}
