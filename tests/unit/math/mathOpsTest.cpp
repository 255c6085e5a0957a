// The MathOps routines and the value types built on them.
#include "unit/math/mathTestUtil.h"

#include "math/mBox.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
   // Fills the whole matrix, bottom row included, so the product is tested on more than affine
   // transforms. The generator is passed by reference and moves on, so successive calls give
   // different matrices.
   MatrixF randomMatrix(std::mt19937& rng)
   {
      // Entries up to 10 keep a product entry within 4 x 100 = 400, where neighboring floats are
      // about 3e-5 apart; the tolerance of 1e-3 used later leaves room for that.
      std::uniform_real_distribution<float> d(-10.0f, 10.0f);
      MatrixF m;
      for (F32& e : m.m)
         e = d(rng);
      return m;
   }
}

TEST(MathOps, Normalize3FTurnsZeroIntoPlusZ)
{
   Point3F zero(0.0f, 0.0f, 0.0f);
   MathOps::normalize3F(zero);
   // The result has length 1 even for a vector without direction, so callers don't get a division
   // by zero.
   EXPECT_EQ(zero, Point3F(0.0f, 0.0f, 1.0f));

   Point3F v(0.0f, 3.0f, 4.0f);
   MathOps::normalize3F(v);
   EXPECT_FLOAT_EQ(v.x, 0.0f);
   EXPECT_FLOAT_EQ(v.y, 0.6f);
   EXPECT_FLOAT_EQ(v.z, 0.8f);

   Point3F scaled(0.0f, 3.0f, 4.0f);
   // The length is 5, so scaling to 10 doubles the vector: 3 becomes 6 and 4 becomes 8.
   MathOps::normalize3FTo(scaled, 10.0f);
   EXPECT_FLOAT_EQ(scaled.y, 6.0f);
   EXPECT_FLOAT_EQ(scaled.z, 8.0f);
}

TEST(MathOps, Normalize2FLeavesZeroAlone)
{
   Point2F zero(0.0f, 0.0f);
   MathOps::normalize2F(zero);
   // Unlike the 3D version, there is no fallback direction: a zero vector stays zero.
   EXPECT_EQ(zero, Point2F(0.0f, 0.0f));

   Point2F v(3.0f, 4.0f);
   MathOps::normalize2FTo(v, 2.0f);
   EXPECT_FLOAT_EQ(v.x, 1.2f);
   EXPECT_FLOAT_EQ(v.y, 1.6f);
}

TEST(MathOps, EulerToMatrix)
{
   MatrixF m;
   MathOps::eulerToMatrix(Point3F(0.0f, 0.0f, 0.0f), m);
   // isIdentity is asked without a tolerance, so three zero angles must not leave rounding errors.
   EXPECT_TRUE(m.isIdentity());

   MathOps::eulerToMatrix(Point3F(0.0f, 0.0f, M_HALFPI_F), m);
   // With m[1] = 1 and m[4] = -1 the x axis goes to -y and y goes to x, the turn direction the
   // other tests here rely on.
   EXPECT_NEAR(m[1], 1.0f, 1e-6f);
   EXPECT_NEAR(m[4], -1.0f, 1e-6f);
   EXPECT_NEAR(m[0], 0.0f, 1e-6f);
   // Exact, because a turn about z does not touch the z entry; m[0] is a cosine and may miss 0
   // slightly.
   EXPECT_EQ(m[10], 1.0f);

   // The single-axis shortcuts agree with the general formula: perturb the
   // other angles by a hair and compare.
   const Point3F singles[] = {Point3F(0.7f, 0.0f, 0.0f), Point3F(0.0f, -1.1f, 0.0f),
                              Point3F(0.0f, 0.0f, 2.3f)};
   for (const Point3F& e : singles)
   {
      MatrixF exact, general;
      MathOps::eulerToMatrix(e, exact);
      // Each comparison yields 0 or 1, so 1e-7 is added just to an x or y angle that is zero. That
      // is enough to leave the single-axis case, and it changes the matrix by far less than the
      // tolerance of 1e-5.
      Point3F nudged(e.x + 1e-7f * (e.x == 0.0f), e.y + 1e-7f * (e.y == 0.0f), e.z);
      MathOps::eulerToMatrix(nudged, general);
      mathtest::expectMatrixNear(exact, general, 1e-5f);
   }

   MatrixF withPos;
   MathOps::eulerPosToMatrix(Point3F(0.3f, 0.2f, 0.1f), Point3F(1.0f, 2.0f, 3.0f), withPos);
   EXPECT_EQ(withPos.getPosition(), Point3F(1.0f, 2.0f, 3.0f));
   EXPECT_EQ(withPos[15], 1.0f);
}

TEST(MathOps, InverseUndoesAffineTransform)
{
   MatrixF m(Point3F(0.4f, -0.3f, 1.2f), Point3F(5.0f, -2.0f, 7.0f));
   // The uneven scale makes the matrix more than a rotation and a move, so a transpose of the 3x3
   // part would not invert it.
   m.scale(Point3F(2.0f, 0.5f, 3.0f));
   MatrixF inv(m);
   inv.inverse();
   MatrixF product = m * inv;
   mathtest::expectMatrixNear(product, MatrixF(), 1e-5f);

   // A rigid transform's affine inverse equals its full inverse.
   MatrixF rigid(Point3F(1.0f, 0.5f, -0.25f), Point3F(3.0f, 4.0f, 5.0f));
   // Two copies, because both inverse functions overwrite the matrix they are called on.
   MatrixF a(rigid), b(rigid);
   a.affineInverse();
   b.inverse();
   mathtest::expectMatrixNear(a, b, 1e-5f);
   // A rotation neither scales nor mirrors, so its determinant is 1.
   EXPECT_NEAR(rigid.determinant(), 1.0f, 1e-5f);
}

TEST(MathOps, TransposeScaleNormalize)
{
   F32 e[16];
   // Entry (r, c) holds r * 4 + c, so a value tells where it came from: after the transpose (0, 1)
   // holds 4, which was at (1, 0).
   for (U32 i = 0; i < 16; i++)
      e[i] = F32(i);
   MatrixF m(e);
   m.transpose();
   for (U32 r = 0; r < 4; r++)
      for (U32 c = 0; c < 4; c++)
         EXPECT_EQ(m(r, c), F32(c * 4 + r));

   MatrixF s(e);
   s.scale(Point3F(2.0f, 3.0f, 4.0f));
   // The scale multiplies the first three columns, bottom row included, and leaves the translation
   // column alone: in row 3 the entry 12 becomes 24, while 15 stays.
   for (U32 r = 0; r < 4; r++)
   {
      EXPECT_EQ(s(r, 0), e[r * 4] * 2.0f);
      EXPECT_EQ(s(r, 1), e[r * 4 + 1] * 3.0f);
      EXPECT_EQ(s(r, 2), e[r * 4 + 2] * 4.0f);
      EXPECT_EQ(s(r, 3), e[r * 4 + 3]);
   }

   // A skewed rotation comes back orthonormal.
   MatrixF rot(Point3F(0.3f, 0.6f, -0.2f));
   // Indices 0 and 4 are both in the first column, so that column loses its unit length and its
   // right angles to the others.
   rot[0] += 0.05f;
   rot[4] -= 0.03f;
   rot.normalize();
   Point3F c0, c1, c2;
   rot.getColumn(0, &c0);
   rot.getColumn(1, &c1);
   rot.getColumn(2, &c2);
   EXPECT_NEAR(c0.len(), 1.0f, 1e-6f);
   EXPECT_NEAR(c1.len(), 1.0f, 1e-6f);
   EXPECT_NEAR(c2.len(), 1.0f, 1e-6f);
   // Unit length alone would not prove a rotation; the three columns must also be perpendicular in
   // pairs.
   EXPECT_NEAR(mDot(c0, c1), 0.0f, 1e-6f);
   EXPECT_NEAR(mDot(c1, c2), 0.0f, 1e-6f);
   EXPECT_NEAR(mDot(c0, c2), 0.0f, 1e-6f);
}

TEST(MathOps, MatrixProductVersionsAgree)
{
   // A fixed seed repeats the same matrices on each run, so a failure can be reproduced.
   std::mt19937 rng(7);
   for (int round = 0; round < 50; round++)
   {
      MatrixF a = randomMatrix(rng), b = randomMatrix(rng);
      MatrixF expected;
      // Straight from the definition, in double.
      for (U32 i = 0; i < 4; i++)
         for (U32 j = 0; j < 4; j++)
         {
            F64 sum = 0.0;
            for (U32 k = 0; k < 4; k++)
               sum += F64(a(i, k)) * F64(b(k, j));
            expected(i, j) = F32(sum);
         }
      MatrixF plain;
      MathOpsC::matrixMultiply(a.m, b.m, plain.m);
      mathtest::expectMatrixNear(plain, expected, 1e-3f);
      // The pointer is null where there is no SSE version, and then the plain version is the one
      // checked.
      if (MathOpsX86::matrixMultiplySSE)
      {
         MatrixF sse;
         MathOpsX86::matrixMultiplySSE(a.m, b.m, sse.m);
         mathtest::expectMatrixNear(sse, expected, 1e-3f);
      }
      // Written over the left-hand side.
      MatrixF inPlace(a);
      // Here the result replaces an operand, so a product that overwrote entries of a before
      // reading them would give wrong sums.
      inPlace.mul(b);
      mathtest::expectMatrixNear(inPlace, expected, 1e-3f);
   }
}

TEST(MathOps, MulDivVersionsAgree)
{
   // -7 * 3 / 2 is -10.5 and must give -10, toward zero. The largest S32 squared needs 64 bits in
   // between, though the quotient fits again. A divisor of 0 must give 0. The smallest S32 is
   // written as a subtraction because 2147483648 does not fit an int.
   const S32 cases[][3] = {{7, 3, 2},           {-7, 3, 2},          {2147483647, 2147483647, 2147483647},
                           {-2147483647 - 1, 2, 3}, {100000, 100000, -7}, {5, 5, 0}};
   for (const auto& c : cases)
   {
      // The first factor is widened before the multiplication; widening the product afterwards
      // would be too late.
      S64 exact = c[2] ? S64(c[0]) * c[1] / c[2] : 0;
      EXPECT_EQ(MathOpsC::mulDivSigned(c[0], c[1], c[2]), S32(exact));
      if (MathOpsX86::mulDivSigned)
      {
         EXPECT_EQ(MathOpsX86::mulDivSigned(c[0], c[1], c[2]), S32(exact));
      }
   }
   // 4000000000 * 3 / 2 is 6000000000, which does not fit 32 bits; the low 32 bits, 1705032704,
   // are expected.
   const U32 ucases[][3] = {{4000000000u, 3u, 2u}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {9u, 9u, 0u}};
   for (const auto& c : ucases)
   {
      U64 exact = c[2] ? U64(c[0]) * c[1] / c[2] : 0;
      EXPECT_EQ(MathOpsC::mulDivUnsigned(c[0], c[1], c[2]), U32(exact));
      if (MathOpsX86::mulDivUnsigned)
      {
         EXPECT_EQ(MathOpsX86::mulDivUnsigned(c[0], c[1], c[2]), U32(exact));
      }
   }
}

TEST(MathOps, CatmullRomPassesThroughMiddlePoints)
{
   // The first argument is the parameter, followed by four points. The curve runs from the second
   // point at 0 to the third at 1; the outer two only shape it.
   EXPECT_FLOAT_EQ(MathOps::catmullRom(0.0f, 1.0f, 2.0f, 5.0f, 3.0f), 2.0f);
   EXPECT_FLOAT_EQ(MathOps::catmullRom(1.0f, 1.0f, 2.0f, 5.0f, 3.0f), 5.0f);
   // On a straight line it is linear.
   EXPECT_FLOAT_EQ(MathOps::catmullRom(0.25f, 0.0f, 1.0f, 2.0f, 3.0f), 1.25f);
}

TEST(MathOps, LerpAndDots)
{
   Point3F out;
   MathOps::lerp3F(Point3F(0.0f, 0.0f, 0.0f), Point3F(4.0f, -8.0f, 2.0f), 0.25f, out);
   // A quarter of 4, -8 and 2 is exact in binary, so the comparison needs no tolerance.
   EXPECT_EQ(out, Point3F(1.0f, -2.0f, 0.5f));

   struct Vertex
   {
      Point3F p;
      // Makes the stride 16 bytes where the point takes 12. A routine that ignored the stride
      // would read the 9s and give wrong products.
      F32 pad;
   };
   Vertex verts[5] = {{{1, 0, 0}, 9}, {{0, 1, 0}, 9}, {{0, 0, 1}, 9}, {{1, 1, 1}, 9}, {{2, 3, 4}, 9}};
   const F32 v[3] = {1.0f, 2.0f, 3.0f};
   F32 dots[5];
   gMathOps.dotStrided(v, &verts[0].p.x, 5, sizeof(Vertex), dots);
   // The last one is 1 * 2 + 2 * 3 + 3 * 4 = 20.
   const F32 expected[5] = {1.0f, 2.0f, 3.0f, 6.0f, 20.0f};
   for (U32 i = 0; i < 5; i++)
      EXPECT_EQ(dots[i], expected[i]);
   const U32 indices[3] = {4, 0, 3};
   // Results are packed in the order of the indices, not stored at the vertex positions: vertex 4
   // comes first with 20, then vertex 0 with 1 and vertex 3 with 6.
   gMathOps.dotIndexed(v, &verts[0].p.x, 3, sizeof(Vertex), indices, dots);
   EXPECT_EQ(dots[0], 20.0f);
   EXPECT_EQ(dots[1], 1.0f);
   EXPECT_EQ(dots[2], 6.0f);
}

TEST(MathOps, DoubleVectorsAndFourComponentProduct)
{
   F64 v2[2] = {3.0, 4.0};
   gMathOps.normalize2D(v2);
   EXPECT_DOUBLE_EQ(v2[0], 0.6);
   EXPECT_DOUBLE_EQ(v2[1], 0.8);
   // Works on the unit vector left by the call above, so 0.6 and 0.8 return to 3 and 4.
   gMathOps.normalize2DTo(v2, 5.0);
   EXPECT_DOUBLE_EQ(v2[0], 3.0);
   EXPECT_DOUBLE_EQ(v2[1], 4.0);

   F64 v3[3] = {2.0, -3.0, 6.0};   // length 7
   gMathOps.normalize3D(v3);
   EXPECT_DOUBLE_EQ(v3[0], 2.0 / 7.0);
   EXPECT_DOUBLE_EQ(v3[1], -3.0 / 7.0);
   EXPECT_DOUBLE_EQ(v3[2], 6.0 / 7.0);
   gMathOps.normalize3DTo(v3, 14.0);
   EXPECT_DOUBLE_EQ(v3[0], 4.0);
   EXPECT_DOUBLE_EQ(v3[1], -6.0);
   EXPECT_DOUBLE_EQ(v3[2], 12.0);

   const F64 a[3] = {0.0, 10.0, -2.0}, b[3] = {4.0, 20.0, 2.0};
   F64 mid[3];
   gMathOps.lerp3D(a, b, 0.75, mid);
   // The result is a + 0.75 * (b - a), so the middle value is 10 + 7.5 = 17.5.
   EXPECT_DOUBLE_EQ(mid[0], 3.0);
   EXPECT_DOUBLE_EQ(mid[1], 17.5);
   EXPECT_DOUBLE_EQ(mid[2], 1.0);

   // A quarter turn about z and a move: w scales the translation, and the
   // bottom row passes w through.
   MatrixF m(Point3F(0.0f, 0.0f, M_HALFPI_F), Point3F(10.0f, 20.0f, 30.0f));
   Point4F out;
   MathOps::matrixMulPoint4F(m, Point4F(1.0f, 0.0f, 0.0f, 2.0f), out);
   // The turn takes (1, 0, 0) to (0, -1, 0), and twice the translation, (20, 40, 60), is added:
   // (20, 39, 60).
   EXPECT_NEAR(out.x, 20.0f, 1e-5f);
   EXPECT_NEAR(out.y, 39.0f, 1e-5f);
   EXPECT_NEAR(out.z, 60.0f, 1e-5f);
   EXPECT_FLOAT_EQ(out.w, 2.0f);
}

TEST(MathOps, BoxAndPlaneThroughTransform)
{
   // A quarter turn about z (x goes to -y, y to x) and a move.
   MatrixF m(Point3F(0.0f, 0.0f, M_HALFPI_F), Point3F(10.0f, 0.0f, 0.0f));
   Box3F box(0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 3.0f);
   MathOps::matrixMulBox(m, box);
   // The new x is the old y plus 10, which gives 10 to 11, and the new y is minus the old x, which
   // gives -2 to 0. The old maximum of x ends up as a minimum, so min and max must be found anew,
   // not just transformed.
   EXPECT_NEAR(box.min.x, 10.0f, 1e-5f);
   EXPECT_NEAR(box.max.x, 11.0f, 1e-5f);
   EXPECT_NEAR(box.min.y, -2.0f, 1e-5f);
   EXPECT_NEAR(box.max.y, 0.0f, 1e-5f);
   EXPECT_NEAR(box.min.z, 0.0f, 1e-5f);
   EXPECT_NEAR(box.max.z, 3.0f, 1e-5f);

   // The plane x = 1 (normal +x, d = -1) of an object scaled by 2 on x: the
   // scale moves it to x = 2, the turn to y = -2 with normal -y.
   const F32 scale[3] = {2.0f, 1.0f, 1.0f};
   const F32 plane[4] = {1.0f, 0.0f, 0.0f, -1.0f};
   F32 out[4];
   gMathOps.transformPlaneScaled(m.m, scale, plane, out);
   EXPECT_NEAR(out[0], 0.0f, 1e-5f);
   EXPECT_NEAR(out[1], -1.0f, 1e-5f);
   EXPECT_NEAR(out[2], 0.0f, 1e-5f);
   // A point on the moved plane such as (10, -2, 0) gives 2 with the normal -y, so d is -2. The
   // move along x lies in the plane and does not change d.
   EXPECT_NEAR(out[3], -2.0f, 1e-5f);
}

TEST(MathValueTypes, SmallOperations)
{
   EXPECT_FLOAT_EQ(mDot(Point3F(1, 2, 3), Point3F(4, 5, 6)), 32.0f);
   EXPECT_EQ(mCross(Point3F(1, 0, 0), Point3F(0, 1, 0)), Point3F(0, 0, 1));
   EXPECT_EQ(Box3F(0, 0, 0, 2, 4, 6).getCenter(), Point3F(1, 2, 3));
   Point4F p4(Point3F(1, 2, 3), 4);
   EXPECT_EQ(p4, Point4F(1, 2, 3, 4));
   EXPECT_FLOAT_EQ(mRadToDeg(M_PI_F), 180.0f);
   EXPECT_FLOAT_EQ(mDegToRad(90.0f), M_HALFPI_F);
   // The smaller float is the second only when strictly less.
   EXPECT_EQ(mMinF(1.0f, 2.0f), 1.0f);
   EXPECT_EQ(mMinF(2.0f, 1.0f), 1.0f);
   // -0 and 0 compare equal, so the first argument is returned; the sign bit is what tells the two
   // apart.
   EXPECT_TRUE(std::signbit(mMinF(-0.0f, 0.0f)));

   MatrixF m(Point3F(0.0f, 0.0f, M_HALFPI_F), Point3F(1.0f, 2.0f, 3.0f));
   Point3F v(1.0f, 0.0f, 0.0f);
   // mulV turns without moving, whereas mulP below adds the translation: (0, -1, 0) + (1, 2, 3) =
   // (1, 1, 3).
   m.mulV(v);
   EXPECT_NEAR(v.x, 0.0f, 1e-6f);
   EXPECT_NEAR(v.y, -1.0f, 1e-6f);
   Point3F p(1.0f, 0.0f, 0.0f);
   m.mulP(p);
   EXPECT_NEAR(p.x, 1.0f, 1e-6f);
   EXPECT_NEAR(p.y, 1.0f, 1e-6f);
   EXPECT_NEAR(p.z, 3.0f, 1e-6f);

   EXPECT_EQ(nextPowerOfTwo(1), 1u);
   EXPECT_EQ(nextPowerOfTwo(5), 8u);
   // The edge cases are fixed here: 0 gives the top bit, a power of two such as 1 is returned
   // unchanged, and floorLog2 answers -1 for 0, which has no bit set.
   EXPECT_EQ(nextPowerOfTwo(0), 0x80000000u);
   EXPECT_EQ(floorLog2(0), -1);
   EXPECT_EQ(floorLog2(1024), 10);
}

TEST(MathValueTypes, Rectangles)
{
   // The right and bottom edges are outside: with an extent of 10 the last point inside is 9.
   RectI r(0, 0, 10, 10);
   EXPECT_TRUE(r.contains(Point2I(0, 0)));
   EXPECT_TRUE(r.contains(Point2I(9, 9)));
   EXPECT_FALSE(r.contains(Point2I(10, 5)));
   EXPECT_FALSE(r.contains(Point2I(5, 10)));

   RectI a(0, 0, 10, 10);
   EXPECT_TRUE(a.clipTo(RectI(5, -5, 10, 10)));
   // x overlaps from 5 to 10 and y from 0 to 5. The rectangle is clipped in place, and the return
   // value says whether anything is left.
   EXPECT_EQ(a, RectI(5, 0, 5, 5));
   RectI b(0, 0, 10, 10);
   EXPECT_FALSE(b.clipTo(RectI(20, 20, 5, 5)));

   RectF f(0.0f, 0.0f, 4.0f, 4.0f);
   EXPECT_TRUE(f.intersect(RectF(1.0f, 1.0f, 10.0f, 2.0f)));
   // x runs from 1 to 4 and y from 1 to 3, so the extent is 3 by 2.
   EXPECT_EQ(f, RectF(1.0f, 1.0f, 3.0f, 2.0f));
   RectF touching(0.0f, 0.0f, 1.0f, 1.0f);
   // The two share the edge x = 1, but an overlap of zero width does not count.
   EXPECT_FALSE(touching.intersect(RectF(1.0f, 0.0f, 1.0f, 1.0f)));
   RectF g(0.0f, 0.0f, 10.0f, 10.0f);
   g.inset(-1.0f, 2.0f);
   // The inset applies to both sides: -1 on x widens 10 to 12, and 2 on y shrinks 10 to 6.
   EXPECT_EQ(g, RectF(-1.0f, 2.0f, 12.0f, 6.0f));
}
