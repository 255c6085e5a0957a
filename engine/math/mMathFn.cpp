// The plain versions of the MathOps routines, the table that starts out
// holding them, and the typed forwarders.
#include "math/mMathFn.h"

#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

#include <cmath>

namespace
{
   // ---- scalars

   F32 catmullRomC(F32 t, F32 p0, F32 p1, F32 p2, F32 p3)
   {
      F32 t2 = t * t;
      F32 t3 = t2 * t;
      // The curve passes through p1 at t = 0 and p2 at t = 1; p0 and p3 just shape the slopes,
      // which is (p2 - p0) / 2 at p1. For points 0, 1, 2, 3 and t = 0.5 the t2 and t3 terms
      // cancel, leaving 0.5 x (2 + 1) = 1.5.
      return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                     (3.0f * p1 - 3.0f * p2 + p3 - p0) * t3);
   }

   // ---- vectors. A zero vector is left as it is, except by normalize3F
   // (and normalize3FTo), which turns it into +z.

   void normalize2FC(F32* p)
   {
      F32 sq = p[0] * p[0] + p[1] * p[1];
      // Guards the division below. Squares too small for a float also end up here: components of
      // 1e-23 square to 0, so such a vector keeps its tiny length.
      if (sq == 0.0f)
         return;
      F32 factor = 1.0f / std::sqrt(sq);
      p[0] *= factor;
      p[1] *= factor;
   }

   void normalize2FToC(F32* p, F32 length)
   {
      F32 sq = p[0] * p[0] + p[1] * p[1];
      if (sq == 0.0f)
         return;
      // One factor does both the normalising and the scaling: (3, 4) to length 10 has sq = 25,
      // factor 2 and result (6, 8). A negative length reverses the direction.
      F32 factor = length / std::sqrt(sq);
      p[0] *= factor;
      p[1] *= factor;
   }

   void normalize2DC(F64* p)
   {
      F64 sq = p[0] * p[0] + p[1] * p[1];
      if (sq == 0.0)
         return;
      F64 factor = 1.0 / std::sqrt(sq);
      p[0] *= factor;
      p[1] *= factor;
   }

   void normalize2DToC(F64* p, F64 length)
   {
      F64 sq = p[0] * p[0] + p[1] * p[1];
      if (sq == 0.0)
         return;
      F64 factor = length / std::sqrt(sq);
      p[0] *= factor;
      p[1] *= factor;
   }

   void normalize3DToC(F64* p, F64 length)
   {
      F64 sq = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
      if (sq == 0.0)
         return;
      F64 factor = length / std::sqrt(sq);
      p[0] *= factor;
      p[1] *= factor;
      p[2] *= factor;
   }

   // Calls the plain routine directly, so replacing the normalize3DTo entry of the table does not
   // change this one.
   void normalize3DC(F64* p)
   {
      normalize3DToC(p, 1.0);
   }

   void normalize3FC(F32* p)
   {
      F32 sq = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
      // Callers get a unit vector even for zero input, so they need no check of their own;
      // matrixNormalizeC receives its columns from this table entry.
      if (sq == 0.0f)
      {
         p[0] = 0.0f;
         p[1] = 0.0f;
         p[2] = 1.0f;
         return;
      }
      F32 factor = 1.0f / std::sqrt(sq);
      p[0] *= factor;
      p[1] *= factor;
      p[2] *= factor;
   }

   void normalize3FToC(F32* p, F32 length)
   {
      F32 sq = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
      if (sq == 0.0f)
      {
         p[0] = 0.0f;
         p[1] = 0.0f;
         // The substitute axis is scaled too, so the result has the requested length in this case
         // as well.
         p[2] = length;
         return;
      }
      F32 factor = length / std::sqrt(sq);
      p[0] *= factor;
      p[1] *= factor;
      p[2] *= factor;
   }

   void lerp3FC(const F32* a, const F32* b, F32 t, F32* out)
   {
      // Weighting both ends gives b exactly at t = 1 for finite input, which a + (b - a) x t may
      // miss by rounding. t is not clamped, so values outside 0 to 1 extrapolate. From 2 to 10 at
      // t = 0.25: 1.5 + 2.5 = 4.
      F32 s = 1.0f - t;
      out[0] = a[0] * s + b[0] * t;
      out[1] = a[1] * s + b[1] * t;
      out[2] = a[2] * s + b[2] * t;
   }

   void lerp3DC(const F64* a, const F64* b, F64 t, F64* out)
   {
      F64 s = 1.0 - t;
      out[0] = a[0] * s + b[0] * t;
      out[1] = a[1] * s + b[1] * t;
      out[2] = a[2] * s + b[2] * t;
   }

   // The stride counts bytes, not floats, so points can sit inside larger vertex records: index 3
   // with stride 32 is 96 bytes in. The index is widened before multiplying so that a large offset
   // does not wrap at 32 bits where size_t is wider.
   inline const F32* pointAt(const F32* base, U32 index, U32 byteStride)
   {
      return reinterpret_cast<const F32*>(reinterpret_cast<const U8*>(base) +
                                          std::size_t(index) * byteStride);
   }

   // Reads three floats per point; the results are packed one after another whatever the input
   // stride is.
   void dotStridedC(const F32* v, const F32* first, U32 count, U32 byteStride, F32* out)
   {
      for (U32 i = 0; i < count; i++)
      {
         const F32* p = pointAt(first, i, byteStride);
         out[i] = v[0] * p[0] + v[1] * p[1] + v[2] * p[2];
      }
   }

   void dotIndexedC(const F32* v, const F32* points, U32 count, U32 byteStride,
                    const U32* indices, F32* out)
   {
      for (U32 i = 0; i < count; i++)
      {
         const F32* p = pointAt(points, indices[i], byteStride);
         // Results follow the order of the index list, not of the points: out[i] belongs to point
         // indices[i], and a repeated index yields a repeated result.
         out[i] = v[0] * p[0] + v[1] * p[1] + v[2] * p[2];
      }
   }

   // ---- matrices (16 floats, row by row)

   void matrixIdentityC(F32* m)
   {
      // Diagonal elements of a 4 x 4 matrix are five apart: 0, 5, 10 and 15.
      for (U32 i = 0; i < 16; i++)
         m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
   }

   // Expects a unit quaternion and does not normalise it; another length distorts the rotation
   // part. With z = w = 0.7071, zz and wz are 0.5, so m[0] = 0, m[1] = 1 and m[4] = -1: the point
   // (1, 0, 0) goes to (0, -1, 0).
   void quatToMatrixC(F32 x, F32 y, F32 z, F32 w, F32* m)
   {
      F32 xx = x * x, yy = y * y, zz = z * z;
      F32 xy = x * y, xz = x * z, yz = y * z;
      F32 wx = w * x, wy = w * y, wz = w * z;
      m[0] = 1.0f - 2.0f * (yy + zz);
      m[1] = 2.0f * (xy + wz);
      m[2] = 2.0f * (xz - wy);
      m[3] = 0.0f;
      m[4] = 2.0f * (xy - wz);
      m[5] = 1.0f - 2.0f * (xx + zz);
      m[6] = 2.0f * (yz + wx);
      m[7] = 0.0f;
      m[8] = 2.0f * (xz + wy);
      m[9] = 2.0f * (yz - wx);
      m[10] = 1.0f - 2.0f * (xx + yy);
      m[11] = 0.0f;
      m[12] = 0.0f;
      m[13] = 0.0f;
      m[14] = 0.0f;
      m[15] = 1.0f;
   }

   void eulerToMatrixC(const F32* e, F32* m)
   {
      // The branches below write rotation elements alone, so the translation, the bottom row and,
      // for one-axis turns, the untouched axis must already hold identity values.
      matrixIdentityC(m);
      F32 ex = e[0], ey = e[1], ez = e[2];
      if (ex == 0.0f && ey == 0.0f && ez == 0.0f)
         return;
      F32 cx = std::cos(ex), sx = std::sin(ex);
      F32 cy = std::cos(ey), sy = std::sin(ey);
      F32 cz = std::cos(ez), sz = std::sin(ez);
      // With a single non-zero angle the general product shrinks to four elements, so the other
      // sines and cosines and their products are skipped. The next two cases do the same for y and
      // z.
      if (ey == 0.0f && ez == 0.0f)
      {
         m[5] = cx;
         m[6] = sx;
         m[9] = -sx;
         m[10] = cx;
         return;
      }
      if (ex == 0.0f && ez == 0.0f)
      {
         m[0] = cy;
         m[2] = -sy;
         m[8] = sy;
         m[10] = cy;
         return;
      }
      if (ex == 0.0f && ey == 0.0f)
      {
         m[0] = cz;
         m[1] = sz;
         m[4] = -sz;
         m[5] = cz;
         return;
      }
      // General case, the product Y x X x Z of the three one-axis matrices above: a column point
      // is turned about z first, then x, then y. Changing that order changes the result as soon as
      // two angles are non-zero.
      m[0] = cy * cz - sx * sy * sz;
      m[1] = sx * sy * cz + cy * sz;
      m[2] = -cx * sy;
      m[4] = -cx * sz;
      m[5] = cx * cz;
      m[6] = sx;
      m[8] = sy * cz + sx * cy * sz;
      m[9] = sy * sz - sx * cy * cz;
      m[10] = cx * cy;
   }

   void eulerPosToMatrixC(const F32* e, const F32* p, F32* m)
   {
      // Goes through the table, so an installed replacement is used here too. The position has to
      // follow, because the rotation step fills the whole matrix and would reset it to 0.
      gMathOps.eulerToMatrix(e, m);
      m[3] = p[0];
      m[7] = p[1];
      m[11] = p[2];
   }

   F32 matrixDeterminantC(const F32* m)
   {
      // Expands the upper left 3 x 3 part along its first row; translation and bottom row play no
      // part. Scales of 2, 3 and 4 on the diagonal give 24.
      return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
             m[2] * (m[4] * m[9] - m[5] * m[8]);
   }

   void matrixInverseC(F32* m)
   {
      // Adjugate of the 3 x 3 part over its determinant; a singular matrix
      // gives non-finite values.
      F32 d = 1.0f / matrixDeterminantC(m);
      // Collected aside because each cofactor still needs the original elements.
      F32 r[9];
      r[0] = (m[5] * m[10] - m[6] * m[9]) * d;
      r[1] = (m[2] * m[9] - m[1] * m[10]) * d;
      r[2] = (m[1] * m[6] - m[2] * m[5]) * d;
      r[3] = (m[6] * m[8] - m[4] * m[10]) * d;
      r[4] = (m[0] * m[10] - m[2] * m[8]) * d;
      r[5] = (m[2] * m[4] - m[0] * m[6]) * d;
      r[6] = (m[4] * m[9] - m[5] * m[8]) * d;
      r[7] = (m[1] * m[8] - m[0] * m[9]) * d;
      r[8] = (m[0] * m[5] - m[1] * m[4]) * d;
      // The old translation is saved because each new component depends on all three old ones.
      F32 tx = m[3], ty = m[7], tz = m[11];
      m[0] = r[0]; m[1] = r[1]; m[2] = r[2];
      m[4] = r[3]; m[5] = r[4]; m[6] = r[5];
      m[8] = r[6]; m[9] = r[7]; m[10] = r[8];
      // Undoing q = R p + t gives p = R' q - R' t, with R' the inverse just stored. A scale of 2
      // with x translation 6 becomes a scale of 0.5 with translation -3. The bottom row is left as
      // it was.
      m[3] = -(r[0] * tx + r[1] * ty + r[2] * tz);
      m[7] = -(r[3] * tx + r[4] * ty + r[5] * tz);
      m[11] = -(r[6] * tx + r[7] * ty + r[8] * tz);
   }

   // Valid just for a rotation plus translation: the transpose equals the inverse when the axes
   // are perpendicular and of unit length. A scale of 2 would stay 2 instead of becoming 0.5; such
   // matrices need matrixInverseC.
   void matrixAffineInverseC(F32* m)
   {
      F32 t;
      t = m[1]; m[1] = m[4]; m[4] = t;
      t = m[2]; m[2] = m[8]; m[8] = t;
      t = m[6]; m[6] = m[9]; m[9] = t;
      F32 tx = m[3], ty = m[7], tz = m[11];
      // Uses the elements already swapped, so the swaps must come first.
      m[3] = -(m[0] * tx + m[1] * ty + m[2] * tz);
      m[7] = -(m[4] * tx + m[5] * ty + m[6] * tz);
      m[11] = -(m[8] * tx + m[9] * ty + m[10] * tz);
   }

   void matrixTransposeC(F32* m)
   {
      // Columns start right of the diagonal so that each pair is swapped once; starting at 0 would
      // swap everything back. All 16 elements take part, so a translation moves to the bottom row.
      for (U32 r = 0; r < 4; r++)
         for (U32 c = r + 1; c < 4; c++)
         {
            F32 t = m[r * 4 + c];
            m[r * 4 + c] = m[c * 4 + r];
            m[c * 4 + r] = t;
         }
   }

   void matrixScaleC(F32* m, const F32* s)
   {
      // Scales the first three columns, which equals m x S: points are scaled before m acts on
      // them, and the translation in column 3 stays unchanged.
      for (U32 r = 0; r < 4; r++)
      {
         m[r * 4 + 0] *= s[0];
         m[r * 4 + 1] *= s[1];
         m[r * 4 + 2] *= s[2];
      }
   }

   void matrixNormalizeC(F32* m)
   {
      // Columns are elements (0 4 8), (1 5 9), (2 6 10).
      F32 c0[3] = {m[0], m[4], m[8]};
      F32 c1[3] = {m[1], m[5], m[9]};
      // The old third column is discarded and rebuilt as c0 x c1, so a mirrored matrix comes out
      // without its mirroring.
      F32 c2[3] = {c0[1] * c1[2] - c0[2] * c1[1], c0[2] * c1[0] - c0[0] * c1[2],
                   c0[0] * c1[1] - c0[1] * c1[0]};
      // c1 is rebuilt perpendicular to the other two, while c0 keeps its direction. With c0 = (1,
      // 0, 0) and c1 = (1, 1, 0), c2 is (0, 0, 1) and c1 becomes (0, 1, 0).
      c1[0] = c2[1] * c0[2] - c2[2] * c0[1];
      c1[1] = c2[2] * c0[0] - c2[0] * c0[2];
      c1[2] = c2[0] * c0[1] - c2[1] * c0[0];
      gMathOps.normalize3F(c0);
      gMathOps.normalize3F(c1);
      gMathOps.normalize3F(c2);
      m[0] = c0[0]; m[4] = c0[1]; m[8] = c0[2];
      m[1] = c1[0]; m[5] = c1[1]; m[9] = c1[2];
      m[2] = c2[0]; m[6] = c2[1]; m[10] = c2[2];
   }

   void matrixMulPoint4FC(const F32* m, const F32* p, F32* out)
   {
      // Gathered in a local array so that out may be the same point as p. A p[3] of 1 adds the
      // translation and 0 leaves it out.
      F32 r[4];
      for (U32 i = 0; i < 4; i++)
         r[i] = m[i * 4] * p[0] + m[i * 4 + 1] * p[1] + m[i * 4 + 2] * p[2] + m[i * 4 + 3] * p[3];
      for (U32 i = 0; i < 4; i++)
         out[i] = r[i];
   }

   // A plane (normal n, distance d: n.p + d = 0) carried through the
   // transform M x S (scale first). A point maps to q = R S p + t, so the new
   // normal is the inverse transpose of R S applied to n (cofactors of R over
   // its determinant, times n / s); the result is re-normalised.
   void transformPlaneScaledC(const F32* m, const F32* s, const F32* plane, F32* out)
   {
      // Dividing by the scale is the inverse transpose of S, so each scale component must be
      // non-zero.
      F32 n[3] = {plane[0] / s[0], plane[1] / s[1], plane[2] / s[2]};
      F32 cof[9] = {
         m[5] * m[10] - m[6] * m[9], m[6] * m[8] - m[4] * m[10], m[4] * m[9] - m[5] * m[8],
         m[2] * m[9] - m[1] * m[10], m[0] * m[10] - m[2] * m[8], m[1] * m[8] - m[0] * m[9],
         m[1] * m[6] - m[2] * m[5], m[2] * m[4] - m[0] * m[6], m[0] * m[5] - m[1] * m[4],
      };
      F32 det = matrixDeterminantC(m);
      F32 nn[3];
      for (U32 i = 0; i < 3; i++)
         nn[i] = (cof[i * 3] * n[0] + cof[i * 3 + 1] * n[1] + cof[i * 3 + 2] * n[2]) / det;
      F32 len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
      F32 inv = 1.0f / len;
      out[0] = nn[0] * inv;
      out[1] = nn[1] * inv;
      out[2] = nn[2] * inv;
      // The distance is rescaled by the same factor as the normal, then shifted by the
      // translation. For the plane z = 2 (normal +z, d = -2), scale 2 and z translation 5, inv is
      // 2 and the result is -4 - 5 = -9, the plane z = 9.
      out[3] = plane[3] * inv - (out[0] * m[3] + out[1] * m[7] + out[2] * m[11]);
   }

   // Bounds of the transformed box: per output axis, start at the
   // translation and add the smaller and larger of each term.
   void matrixMulBoxC(const F32* m, F32* boxMin, F32* boxMax)
   {
      // Separate results are needed because each output axis reads the whole original box.
      F32 newMin[3], newMax[3];
      for (U32 i = 0; i < 3; i++)
      {
         newMin[i] = newMax[i] = m[i * 4 + 3];
         for (U32 j = 0; j < 3; j++)
         {
            F32 a = m[i * 4 + j] * boxMin[j];
            F32 b = m[i * 4 + j] * boxMax[j];
            // A negative element swaps which end is smaller: -1 on the range 2 to 5 gives -2 and
            // -5, so the new range is -5 to -2. Summing these extremes bounds all eight corners
            // without visiting them.
            if (a < b)
            {
               newMin[i] += a;
               newMax[i] += b;
            }
            else
            {
               newMin[i] += b;
               newMax[i] += a;
            }
         }
      }
      for (U32 i = 0; i < 3; i++)
      {
         boxMin[i] = newMin[i];
         boxMax[i] = newMax[i];
      }
   }
}

// ---- the plain versions of the processor-specific entries

namespace MathOpsC
{
   // A divisor of 0 gives 0 rather than a trap.
   S32 mulDivSigned(S32 a, S32 b, S32 c)
   {
      if (c == 0)
         return 0;
      // The product is formed in 64 bits: 100000 x 100000 / 50000 gives 200000 although the
      // product exceeds 32 bits. Division truncates toward zero, and the quotient itself must fit
      // an S32.
      return S32(S64(a) * S64(b) / S64(c));
   }

   U32 mulDivUnsigned(U32 a, U32 b, U32 c)
   {
      if (c == 0)
         return 0;
      // Two U32 factors cannot overflow a U64: 4000000000 x 3 / 4 gives 3000000000. A quotient
      // above 32 bits loses its upper part.
      return U32(U64(a) * U64(b) / U64(c));
   }

   // For column points the product applies b first, then a.
   void matrixMultiply(const F32* a, const F32* b, F32* out)
   {
      // Row i of out reads only row i of a, so out may be a (not b).
      for (U32 i = 0; i < 4; i++)
      {
         F32 a0 = a[i * 4], a1 = a[i * 4 + 1], a2 = a[i * 4 + 2], a3 = a[i * 4 + 3];
         for (U32 j = 0; j < 4; j++)
            out[i * 4 + j] = a0 * b[j] + a1 * b[4 + j] + a2 * b[8 + j] + a3 * b[12 + j];
      }
   }
}

// The plain table. Constant-initialised, so it is valid before any code of
// the program runs.
static constexpr MathOpsTable kPlainMathOps = {
   MathOpsC::mulDivSigned,
   MathOpsC::mulDivUnsigned,
   catmullRomC,
   normalize2FC,
   normalize2FToC,
   normalize2DC,
   normalize2DToC,
   normalize3DToC,
   normalize3FC,
   normalize3FToC,
   lerp3FC,
   normalize3DC,
   lerp3DC,
   dotStridedC,
   dotIndexedC,
   quatToMatrixC,
   eulerToMatrixC,
   eulerPosToMatrixC,
   matrixIdentityC,
   matrixInverseC,
   matrixAffineInverseC,
   matrixTransposeC,
   matrixScaleC,
   matrixNormalizeC,
   matrixDeterminantC,
   MathOpsC::matrixMultiply,
   matrixMulPoint4FC,
   transformPlaneScaledC,
   matrixMulBoxC,
};

// This is the writable copy that the forwarders call through. The initialiser above is positional,
// so it must keep the field order of MathOpsTable; swapping entries of equal type, such as
// matrixInverse and matrixAffineInverse, would compile unnoticed.
constinit MathOpsTable gMathOps = kPlainMathOps;

// Overwrites all entries, so it must run before the processor-specific installers, whose routines
// it would otherwise replace.
void installMathC(MathOpsTable& t)
{
   t = kPlainMathOps;
}

// ---- typed forwarders

namespace MathOps
{
   // The address of x stands for the whole point, here and below, so the coordinates of the point
   // types must stay consecutive floats with x first.
   void normalize2F(Point2F& p) { gMathOps.normalize2F(&p.x); }
   void normalize2FTo(Point2F& p, F32 length) { gMathOps.normalize2FTo(&p.x, length); }
   void normalize3F(Point3F& p) { gMathOps.normalize3F(&p.x); }
   void normalize3FTo(Point3F& p, F32 length) { gMathOps.normalize3FTo(&p.x, length); }
   void lerp3F(const Point3F& a, const Point3F& b, F32 t, Point3F& out)
   {
      gMathOps.lerp3F(&a.x, &b.x, t, &out.x);
   }
   void quatToMatrix(F32 x, F32 y, F32 z, F32 w, MatrixF& out) { gMathOps.quatToMatrix(x, y, z, w, out.m); }
   void eulerToMatrix(const Point3F& angles, MatrixF& out) { gMathOps.eulerToMatrix(&angles.x, out.m); }
   void eulerPosToMatrix(const Point3F& angles, const Point3F& position, MatrixF& out)
   {
      gMathOps.eulerPosToMatrix(&angles.x, &position.x, out.m);
   }
   void matrixIdentity(MatrixF& out) { gMathOps.matrixIdentity(out.m); }
   void matrixInverse(MatrixF& m) { gMathOps.matrixInverse(m.m); }
   void matrixAffineInverse(MatrixF& m) { gMathOps.matrixAffineInverse(m.m); }
   void matrixTranspose(MatrixF& m) { gMathOps.matrixTranspose(m.m); }
   void matrixScale(MatrixF& m, const Point3F& scale) { gMathOps.matrixScale(m.m, &scale.x); }
   void matrixNormalize(MatrixF& m) { gMathOps.matrixNormalize(m.m); }
   F32 matrixDeterminant(const MatrixF& m) { return gMathOps.matrixDeterminant(m.m); }
   void matrixMultiply(const MatrixF& a, const MatrixF& b, MatrixF& out)
   {
      gMathOps.matrixMultiply(a.m, b.m, out.m);
   }
   void matrixMulPoint4F(const MatrixF& m, const Point4F& p, Point4F& out)
   {
      gMathOps.matrixMulPoint4F(m.m, &p.x, &out.x);
   }
   // Updates the box in place; the corners go in as two pointers, so their order within Box3F does
   // not matter here.
   void matrixMulBox(const MatrixF& m, Box3F& box) { gMathOps.matrixMulBox(m.m, &box.min.x, &box.max.x); }
}
