// Scalar math helpers and the MathOps routine table.
//
// Every vector and matrix routine that has processor-specific versions is
// reached through gMathOps, one table of routine pointers. It starts out with
// the plain versions (so code that runs before math start-up works); Math::init
// re-installs them and then swaps in faster versions the processor supports.
// Callers use the MathOps:: forwarders and never name a version.
#pragma once

#include "platform/types.h"

struct Point2F;
struct Point3F;
struct Point4F;
struct Box3F;
class MatrixF;

// ---- constants

static const F64 M_PI_D = 3.141592653589793;
static const F32 M_PI_F = 3.14159265358979323846f;
static const F32 M_2PI_F = 6.28318530717958647692f;
static const F32 M_HALFPI_F = 1.57079632679489661923f;

// ---- scalar helpers (the C library's functions, kept out of the headers)

inline F32 mSqrt(F32 v) { return __builtin_sqrtf(v); }
inline F64 mSqrtD(F64 v) { return __builtin_sqrt(v); }
inline F32 mFabs(F32 v) { return __builtin_fabsf(v); }
inline F32 mSin(F32 v) { return __builtin_sinf(v); }
inline F32 mCos(F32 v) { return __builtin_cosf(v); }
inline F32 mAcos(F32 v) { return __builtin_acosf(v); }

// Degrees to radians and back, through pi as a double, stored as floats.
inline F32 mDegToRad(F32 degrees) { return F32(F64(degrees) * M_PI_D / 180.0); }
inline F32 mRadToDeg(F32 radians) { return F32(F64(radians) * 180.0 / M_PI_D); }

// The smaller of two floats: the second when it is strictly less than the
// first, otherwise the first.
inline F32 mMinF(F32 a, F32 b) { return b < a ? b : a; }
inline F32 mMaxF(F32 a, F32 b) { return b > a ? b : a; }
inline S32 mMin(S32 a, S32 b) { return b < a ? b : a; }
inline S32 mMax(S32 a, S32 b) { return b > a ? b : a; }
inline F32 mClampF(F32 v, F32 lo, F32 hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline S32 mClamp(S32 v, S32 lo, S32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The smallest power of two not below value (2^31 for 0 and for values above
// 2^31, the largest power a U32 holds).
inline U32 nextPowerOfTwo(U32 value)
{
   if (value == 0 || value > 0x80000000u)
      return 0x80000000u;
   U32 p = 1;
   while (p < value)
      p <<= 1;
   return p;
}

// The index of the highest set bit; -1 for 0.
inline S32 floorLog2(U32 value)
{
   return value ? 31 - __builtin_clz(value) : -1;
}

// ---- the routine table
//
// Vectors and matrices are passed as float (or double) arrays: matrices are 16
// floats row by row with the translation in elements 3, 7 and 11.

struct MathOpsTable
{
   S32 (*mulDivSigned)(S32 a, S32 b, S32 c);
   U32 (*mulDivUnsigned)(U32 a, U32 b, U32 c);
   F32 (*catmullRom)(F32 t, F32 p0, F32 p1, F32 p2, F32 p3);
   void (*normalize2F)(F32* p);
   void (*normalize2FTo)(F32* p, F32 length);
   void (*normalize2D)(F64* p);
   void (*normalize2DTo)(F64* p, F64 length);
   void (*normalize3DTo)(F64* p, F64 length);
   void (*normalize3F)(F32* p);
   void (*normalize3FTo)(F32* p, F32 length);
   void (*lerp3F)(const F32* a, const F32* b, F32 t, F32* out);
   void (*normalize3D)(F64* p);
   void (*lerp3D)(const F64* a, const F64* b, F64 t, F64* out);
   void (*dotStrided)(const F32* v, const F32* first, U32 count, U32 byteStride, F32* out);
   void (*dotIndexed)(const F32* v, const F32* points, U32 count, U32 byteStride,
                      const U32* indices, F32* out);
   void (*quatToMatrix)(F32 x, F32 y, F32 z, F32 w, F32* out);
   void (*eulerToMatrix)(const F32* angles, F32* out);
   void (*eulerPosToMatrix)(const F32* angles, const F32* position, F32* out);
   void (*matrixIdentity)(F32* out);
   void (*matrixInverse)(F32* m);
   void (*matrixAffineInverse)(F32* m);
   void (*matrixTranspose)(F32* m);
   void (*matrixScale)(F32* m, const F32* scale);
   void (*matrixNormalize)(F32* m);
   F32 (*matrixDeterminant)(const F32* m);
   void (*matrixMultiply)(const F32* a, const F32* b, F32* out);
   void (*matrixMulPoint4F)(const F32* m, const F32* p, F32* out);
   void (*transformPlaneScaled)(const F32* m, const F32* scale, const F32* plane, F32* out);
   void (*matrixMulBox)(const F32* m, F32* boxMin, F32* boxMax);
};

extern MathOpsTable gMathOps;

// Writes the plain versions into a table.
void installMathC(MathOpsTable& table);
// The assembly multiply-divides (entries 0 and 1).
void installMathAsm(MathOpsTable& table);
// The 3DNow! matrix product (entry 25); does nothing where the build has none.
void installMath3DNow(MathOpsTable& table);
// The SSE matrix product (entry 25); does nothing where the build has none.
void installMathSSE(MathOpsTable& table);

// The plain versions of the routines that have processor-specific ones, so
// tests and benchmarks can compare and tell which version a table holds.
namespace MathOpsC
{
   S32 mulDivSigned(S32 a, S32 b, S32 c);
   U32 mulDivUnsigned(U32 a, U32 b, U32 c);
   void matrixMultiply(const F32* a, const F32* b, F32* out);
}
namespace MathOpsX86
{
   // Null where the build has no such version.
   extern S32 (*const mulDivSigned)(S32 a, S32 b, S32 c);
   extern U32 (*const mulDivUnsigned)(U32 a, U32 b, U32 c);
   extern void (*const matrixMultiply3DNow)(const F32* a, const F32* b, F32* out);
   extern void (*const matrixMultiplySSE)(const F32* a, const F32* b, F32* out);
}

// Forwarders: one indirect call each, typed for the value types.
namespace MathOps
{
   inline S32 mulDivSigned(S32 a, S32 b, S32 c) { return gMathOps.mulDivSigned(a, b, c); }
   inline U32 mulDivUnsigned(U32 a, U32 b, U32 c) { return gMathOps.mulDivUnsigned(a, b, c); }
   inline F32 catmullRom(F32 t, F32 p0, F32 p1, F32 p2, F32 p3)
   {
      return gMathOps.catmullRom(t, p0, p1, p2, p3);
   }
   void normalize2F(Point2F& p);
   void normalize2FTo(Point2F& p, F32 length);
   void normalize3F(Point3F& p);
   void normalize3FTo(Point3F& p, F32 length);
   void lerp3F(const Point3F& a, const Point3F& b, F32 t, Point3F& out);
   void quatToMatrix(F32 x, F32 y, F32 z, F32 w, MatrixF& out);
   void eulerToMatrix(const Point3F& angles, MatrixF& out);
   void eulerPosToMatrix(const Point3F& angles, const Point3F& position, MatrixF& out);
   void matrixIdentity(MatrixF& out);
   void matrixInverse(MatrixF& m);
   void matrixAffineInverse(MatrixF& m);
   void matrixTranspose(MatrixF& m);
   void matrixScale(MatrixF& m, const Point3F& scale);
   void matrixNormalize(MatrixF& m);
   F32 matrixDeterminant(const MatrixF& m);
   // out = a x b; out must not be b.
   void matrixMultiply(const MatrixF& a, const MatrixF& b, MatrixF& out);
   void matrixMulPoint4F(const MatrixF& m, const Point4F& p, Point4F& out);
   void matrixMulBox(const MatrixF& m, Box3F& box);
}

// ---- math start-up

namespace Math
{
   // Feature bits, the same as the processor's property bits.
   enum Extension : U32
   {
      ExtC = 0x01,
      ExtFPU = 0x02,
      ExtMMX = 0x04,
      Ext3DNow = 0x08,
      ExtSSE = 0x10,
   };

   // "Math Init:": installs the plain routines, then the processor-specific
   // ones among the requested features (0 = everything the processor has).
   void init(U32 requested = 0);
}
