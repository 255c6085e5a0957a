// The math value types as console types, and the script functions that
// compute with their text forms: vectors ("VectorMath"), transforms
// ("MatrixMath"), box centres and the script random generator
// ("RandomNumbers").
#include "math/mathTypes.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "math/mBox.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "math/mRandom.h"
#include "math/mRect.h"
#include "platform/platform.h"
#include "platform/platformString.h"

#include <cstdio>
#include <initializer_list>

namespace
{
   // One size serves both the buffer request and the strFormat limit, so the two cannot drift
   // apart. The longest result here is the nine %g numbers of VectorOrthoBasis: at most 12
   // characters each, as in -1.17549e-38, plus 8 spaces and the terminating zero, which makes 117
   // bytes.
   const U32 kReturnSize = 256;

   // The text is built in console storage rather than in a local array, because the pointer is
   // handed back to the caller after the function has ended. Nothing in this file frees it.
   char* returnBuffer()
   {
      return Con::resultBuffer(kReturnSize);
   }

   // Texts are never rejected: numbers missing from a text count as 0.
   Point3F scanVector(const char* text)
   {
      // sscanf stops at the first thing that is not a number and leaves the remaining targets
      // untouched, so the zeros must be in place beforehand. "1 2" gives (1, 2, 0), and "1,2,3"
      // gives (1, 0, 0) because the comma ends the scan.
      Point3F v(0.0f, 0.0f, 0.0f);
      std::sscanf(text, "%g %g %g", &v.x, &v.y, &v.z);
      return v;
   }

   // "x y z angle"
   AngAxisF scanAngAxis(const char* text)
   {
      // The angle is returned in whatever unit the text used. MatrixCreate treats it as degrees
      // and converts it, while VectorOrthoBasis hands it straight to toMatrix, which takes
      // radians.
      AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
      std::sscanf(text, "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
      return aa;
   }

   // A transform text: position x y z, axis x y z, angle in radians.
   MatrixF scanTransform(const char* text)
   {
      Point3F pos(0.0f, 0.0f, 0.0f);
      AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
      std::sscanf(text, "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y,
                  &aa.axis.z, &aa.angle);
      MatrixF mat;
      aa.toMatrix(&mat);
      // The position goes in after toMatrix, so nothing that call writes to the matrix can
      // overwrite it.
      mat.setPosition(pos);
      return mat;
   }

   // %g keeps six significant digits, so a value loses precision each time it passes through
   // script text: 1234567 becomes 1.23457e+06. scanVector reads the exponent form back.
   const char* formatVector(const Point3F& v)
   {
      char* out = returnBuffer();
      strFormat(out, kReturnSize, "%g %g %g", v.x, v.y, v.z);
      return out;
   }
}

// ---- console types

ConsoleType(Point2I, "Point2I", Point2I)

ConsoleGetType(Point2I)
{
   const Point2I* p = static_cast<const Point2I*>(data);
   char* out = returnBuffer();
   strFormat(out, kReturnSize, "%d %d", p->x, p->y);
   return out;
}

// The value can arrive as one text holding both numbers or as two separate arguments. With another
// count a message is printed and the point keeps its old value.
ConsoleSetType(Point2I)
{
   Point2I* p = static_cast<Point2I*>(data);
   if (argc == 1)
   {
      // The array starts from the current coordinates, so an entry that scanInts does not write
      // keeps its old value when the array is copied back.
      S32 v[2] = {p->x, p->y};
      ScriptNumbers::scanInts("TypePoint2I", argv[0], v, 2);
      p->set(v[0], v[1]);
   }
   else if (argc == 2)
      p->set(strToInt(argv[0]), strToInt(argv[1]));
   else
      Con::print("Point2I must be set as { x, y } or \"x y\"");
}

ConsoleType(Point2F, "Point2F", Point2F)

ConsoleGetType(Point2F)
{
   const Point2F* p = static_cast<const Point2F*>(data);
   char* out = returnBuffer();
   // Three fixed decimals, unlike the %g of the other float types: 0.0004 reads as 0.000, so
   // writing the text back can change the value.
   strFormat(out, kReturnSize, "%.3f %.3f", p->x, p->y);
   return out;
}

// The text form scans straight into the fields, so a short text is a partial update: "5" sets x
// and keeps y. This differs from scanVector, where missing numbers become 0.
ConsoleSetType(Point2F)
{
   Point2F* p = static_cast<Point2F*>(data);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g", &p->x, &p->y);
   else if (argc == 2)
      p->set(strToFloat(argv[0]), strToFloat(argv[1]));
   else
      Con::print("Point2F must be set as { x, y } or \"x y\"");
}

ConsoleType(Point3F, "Point3F", Point3F)

ConsoleGetType(Point3F)
{
   const Point3F* p = static_cast<const Point3F*>(data);
   char* out = returnBuffer();
   strFormat(out, kReturnSize, "%g %g %g", p->x, p->y, p->z);
   return out;
}

// As with Point2F, a short text keeps the components it does not reach. The list form needs
// exactly three entries and replaces all of them.
ConsoleSetType(Point3F)
{
   Point3F* p = static_cast<Point3F*>(data);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g", &p->x, &p->y, &p->z);
   else if (argc == 3)
      p->set(strToFloat(argv[0]), strToFloat(argv[1]), strToFloat(argv[2]));
   else
      Con::print("Point3F must be set as { x, y, z } or \"x y z\"");
}

ConsoleType(Point4F, "Point4F", Point4F)

ConsoleGetType(Point4F)
{
   const Point4F* p = static_cast<const Point4F*>(data);
   char* out = returnBuffer();
   strFormat(out, kReturnSize, "%g %g %g %g", p->x, p->y, p->z, p->w);
   return out;
}

ConsoleSetType(Point4F)
{
   Point4F* p = static_cast<Point4F*>(data);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g %g", &p->x, &p->y, &p->z, &p->w);
   else if (argc == 4)
      p->set(strToFloat(argv[0]), strToFloat(argv[1]), strToFloat(argv[2]), strToFloat(argv[3]));
   else
      Con::print("Point4F must be set as { x, y, z, w } or \"x y z w\"");
}

ConsoleType(RectI, "RectI", RectI)

ConsoleGetType(RectI)
{
   const RectI* r = static_cast<const RectI*>(data);
   char* out = returnBuffer();
   strFormat(out, kReturnSize, "%d %d %d %d", r->point.x, r->point.y, r->extent.x, r->extent.y);
   return out;
}

// The four numbers are x, y, width and height, not two corners. They pass through an array filled
// with the current values, as for Point2I.
ConsoleSetType(RectI)
{
   RectI* r = static_cast<RectI*>(data);
   if (argc == 1)
   {
      S32 v[4] = {r->point.x, r->point.y, r->extent.x, r->extent.y};
      ScriptNumbers::scanInts("TypeRectI", argv[0], v, 4);
      r->set(v[0], v[1], v[2], v[3]);
   }
   else if (argc == 4)
      r->set(strToInt(argv[0]), strToInt(argv[1]), strToInt(argv[2]), strToInt(argv[3]));
   else
      Con::print("RectI must be set as { x, y, w, h } or \"x y w h\"");
}

ConsoleType(RectF, "RectF", RectF)

ConsoleGetType(RectF)
{
   const RectF* r = static_cast<const RectF*>(data);
   char* out = returnBuffer();
   strFormat(out, kReturnSize, "%g %g %g %g", r->point.x, r->point.y, r->extent.x, r->extent.y);
   return out;
}

// A text of two numbers moves the corner and keeps the width and height, since sscanf leaves the
// extent fields alone.
ConsoleSetType(RectF)
{
   RectF* r = static_cast<RectF*>(data);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g %g", &r->point.x, &r->point.y, &r->extent.x, &r->extent.y);
   else if (argc == 4)
      r->set(strToFloat(argv[0]), strToFloat(argv[1]), strToFloat(argv[2]), strToFloat(argv[3]));
   else
      Con::print("RectF must be set as { x, y, w, h } or \"x y w h\"");
}

// The fourth column of a MatrixF (elements 3, 7, 11 and 15).
ConsoleType(MatrixPosition, "MatrixPosition", MatrixF)

ConsoleGetType(MatrixPosition)
{
   // The matrix is stored row by row, so element row * 4 + 3 is the last column. The fourth number
   // is left out when it is exactly 1, and the setter puts that 1 back when it reads a text of
   // three numbers.
   const F32* m = static_cast<const MatrixF*>(data)->m;
   char* out = returnBuffer();
   if (m[15] == 1.0f)
      strFormat(out, kReturnSize, "%g %g %g", m[3], m[7], m[11]);
   else
      strFormat(out, kReturnSize, "%g %g %g %g", m[3], m[7], m[11], m[15]);
   return out;
}

ConsoleSetType(MatrixPosition)
{
   F32* m = static_cast<MatrixF*>(data)->m;
   if (argc == 1)
   {
      // Unlike the point setters, the text form first resets the whole column, so "5" gives (5, 0,
      // 0, 1) whatever was there before.
      m[3] = m[7] = m[11] = 0.0f;
      m[15] = 1.0f;
      std::sscanf(argv[0], "%g %g %g %g", &m[3], &m[7], &m[11], &m[15]);
   }
   else if (argc >= 2 && argc <= 4)
   {
      // The list form resets nothing: two entries write elements 3 and 7, and elements 11 and 15
      // keep their values.
      for (S32 i = 0; i < argc; i++)
         m[i * 4 + 3] = strToFloat(argv[i]);
   }
   else
      Con::print("Matrix position must be set as { x, y, z, w } or \"x y z w\"");
}

// The 3 x 3 rotation part of a MatrixF, as axis and angle in degrees.
ConsoleType(MatrixRotation, "MatrixRotation", MatrixF)

ConsoleGetType(MatrixRotation)
{
   AngAxisF aa(*static_cast<const MatrixF*>(data));
   // The axis is brought to unit length before printing, so the text shows a pure direction and
   // the angle alone carries the amount of rotation.
   MathOps::normalize3F(aa.axis);
   char* out = returnBuffer();
   strFormat(out, kReturnSize, "%g %g %g %g", aa.axis.x, aa.axis.y, aa.axis.z,
             mRadToDeg(aa.angle));
   return out;
}

ConsoleSetType(MatrixRotation)
{
   AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
   else if (argc == 4)
      aa.set(Point3F(strToFloat(argv[0]), strToFloat(argv[1]), strToFloat(argv[2])),
             strToFloat(argv[3]));
   else
      Con::print("Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\"");
   // Scripts give this angle in degrees, but toMatrix takes radians, so 180 becomes about 3.14159.
   // The transform texts of the MatrixMath functions hold radians instead, so the two forms are
   // not interchangeable.
   aa.angle = mDegToRad(aa.angle);

   // Only the rotation part changes; the translation column and the bottom
   // row stay.
   MatrixF rotation;
   aa.toMatrix(&rotation);
   F32* m = static_cast<MatrixF*>(data)->m;
   // This writes elements 0 to 2, 4 to 6 and 8 to 10. Copying the whole matrix would also replace
   // the position that MatrixPosition exposes from the same MatrixF.
   for (U32 row = 0; row < 3; row++)
      for (U32 col = 0; col < 3; col++)
         m[row * 4 + col] = rotation.m[row * 4 + col];
}

ConsoleType(Box3F, "Box3F", Box3F)

ConsoleGetType(Box3F)
{
   const Box3F* b = static_cast<const Box3F*>(data);
   char* out = returnBuffer();
   strFormat(out, kReturnSize, "%g %g %g %g %g %g", b->min.x, b->min.y, b->min.z, b->max.x,
             b->max.y, b->max.z);
   return out;
}

// Only the single text form is accepted, so a list of six entries prints the message and changes
// nothing. A text of three numbers replaces min and keeps max.
ConsoleSetType(Box3F)
{
   Box3F* b = static_cast<Box3F*>(data);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g %g %g %g", &b->min.x, &b->min.y, &b->min.z, &b->max.x,
                  &b->max.y, &b->max.z);
   else
      Con::print("Box3F must be set as \"xMin yMin zMin xMax yMax zMax\"");
}

// The numbers the math types hold.
static const bool gMathTypeKinds = [] {
   // The lambda runs once during static initialisation. Within one source file that follows the
   // order of definition, so it comes after whatever the ConsoleType lines above define.
   for (S32 id : {TypePoint2I, TypeRectI})
      ScriptNumbers::setTypeKind(id, ScriptNumbers::Integers);
   for (S32 id : {TypePoint2F, TypePoint3F, TypePoint4F, TypeRectF, TypeMatrixPosition, TypeMatrixRotation, TypeBox3F})
      ScriptNumbers::setTypeKind(id, ScriptNumbers::Floats);
   // The value carries no information; the variable needs an initialiser, and that is what makes
   // the lambda run.
   return true;
}();

// ---- vectors

ConsoleFunctionGroupBegin(VectorMath, "Vector manipulation functions.");

// The two counts are the smallest and largest argc, and argv[0] is counted too: 3 means two script
// arguments, found in argv[1] and argv[2].
ConsoleFunction(VectorAdd, const char*, 3, 3, "(Vector3F a, Vector3F b) Returns a+b.")
{
   return formatVector(scanVector(argv[1]) + scanVector(argv[2]));
}

ConsoleFunction(VectorSub, const char*, 3, 3, "(Vector3F a, Vector3F b) Returns a-b.")
{
   return formatVector(scanVector(argv[1]) - scanVector(argv[2]));
}

ConsoleFunction(VectorScale, const char*, 3, 3,
                "(Vector3F a, float scalar) Returns a scaled by scalar (ie, a*scalar).")
{
   return formatVector(scanVector(argv[1]) * strToFloat(argv[2]));
}

ConsoleFunction(VectorNormalize, const char*, 2, 2,
                "(Vector3F a) Returns a scaled such that length(a) = 1.")
{
   // A zero vector comes back unchanged.
   Point3F v = scanVector(argv[1]);
   // A vector of length 0 has no direction to keep, so it skips the scaling. "3 0 4" has length 5
   // and becomes "0.6 0 0.8".
   if (v.len() != 0.0f)
      MathOps::normalize3F(v);
   return formatVector(v);
}

ConsoleFunction(VectorDot, F32, 3, 3, "(Vector3F a, Vector3F b) Calculate the dot product of a and b.")
{
   return mDot(scanVector(argv[1]), scanVector(argv[2]));
}

// The order of the arguments matters: swapping a and b reverses the sign of the result.
ConsoleFunction(VectorCross, const char*, 3, 3,
                "(Vector3F a, Vector3F b) Calculate the cross product of a and b.")
{
   return formatVector(mCross(scanVector(argv[1]), scanVector(argv[2])));
}

// The length of the difference: "0 0 0" and "3 4 0" give 5.
ConsoleFunction(VectorDist, F32, 3, 3, "(Vector3F a, Vector3F b) Calculate the distance between a and b.")
{
   return (scanVector(argv[1]) - scanVector(argv[2])).len();
}

ConsoleFunction(VectorLen, F32, 2, 2, "(Vector3F v) Calculate the length of a vector.")
{
   return scanVector(argv[1]).len();
}

// The argument is an axis and an angle in radians, not a plain vector.
ConsoleFunction(VectorOrthoBasis, const char*, 2, 2,
                "(AngAxisF aaf) Create an orthogonal basis from the given vector. Return a matrix.")
{
   MatrixF mat;
   scanAngAxis(argv[1]).toMatrix(&mat);
   const F32* m = mat.m;
   char* out = returnBuffer();
   // The elements are printed column by column, not in storage order: 0, 4, 8 is the first column,
   // then 1, 5, 9 and 2, 6, 10. Each group of three numbers is therefore one basis vector.
   strFormat(out, kReturnSize, "%g %g %g %g %g %g %g %g %g", m[0], m[4], m[8], m[1], m[5], m[9],
             m[2], m[6], m[10]);
   return out;
}

ConsoleFunctionGroupEnd(VectorMath);

// ---- transforms: "pos.x pos.y pos.z axis.x axis.y axis.z angle"

ConsoleFunctionGroupBegin(MatrixMath, "Matrix manipulation functions.");

// No matrix is built; the two texts are joined into a transform text, with the angle turned from
// degrees into the radians that scanTransform expects. "1 2 3" and "0 0 1 90" give "1 2 3 0 0 1
// 1.5708". The axis is copied as given, without scaling it to length 1.
ConsoleFunction(MatrixCreate, const char*, 3, 3,
                "(Vector3F pos, Vector3F rot) Create a matrix representing the given translation and rotation.")
{
   Point3F pos = scanVector(argv[1]);
   AngAxisF rot = scanAngAxis(argv[2]);
   char* out = returnBuffer();
   strFormat(out, kReturnSize, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, rot.axis.x, rot.axis.y,
             rot.axis.z, mDegToRad(rot.angle));
   return out;
}

// The rotation goes from Euler angles to a quaternion and then to axis and angle, with a zero
// position in front so that the result is a full transform text. The angles are passed on as
// given; there is no conversion from degrees here.
ConsoleFunction(MatrixCreateFromEuler, const char*, 2, 2,
                "(Vector3F e) Create a matrix from the given rotations.")
{
   QuaternionF q(scanVector(argv[1]));
   AngAxisF aa;
   aa.fromQuaternion(q);
   char* out = returnBuffer();
   strFormat(out, 255, "0 0 0 %g %g %g %g", aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
   return out;
}

ConsoleFunction(MatrixMultiply, const char*, 3, 3,
                "(Matrix4F left, Matrix4F right) Multiply the two matrices.")
{
   MatrixF left = scanTransform(argv[1]);
   MatrixF right = scanTransform(argv[2]);
   MatrixF product;
   // The product gets a matrix of its own, so neither operand is overwritten while it is still
   // being read.
   MathOps::matrixMultiply(left, right, product);
   Point3F pos = product.getPosition();
   AngAxisF aa(product);
   // With a unit axis and the angle left in radians, the result can be passed straight back in as
   // an operand of another multiplication.
   MathOps::normalize3F(aa.axis);
   char* out = returnBuffer();
   strFormat(out, 255, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y,
             aa.axis.z, aa.angle);
   return out;
}

ConsoleFunction(MatrixMulVector, const char*, 3, 3,
                "(MatrixF xfrm, Point3F vector) Multiply the vector by the transform.")
{
   MatrixF mat = scanTransform(argv[1]);
   Point3F v = scanVector(argv[2]);
   // mulV changes v in place, and the changed v is the result. MatrixMulPoint differs only in
   // calling mulP.
   mat.mulV(v);
   return formatVector(v);
}

ConsoleFunction(MatrixMulPoint, const char*, 3, 3, "(MatrixF xfrm, Point3F pnt) Multiply pnt by xfrm.")
{
   MatrixF mat = scanTransform(argv[1]);
   Point3F p = scanVector(argv[2]);
   mat.mulP(p);
   return formatVector(p);
}

ConsoleFunctionGroupEnd(MatrixMath);

// ---- boxes

ConsoleFunction(getBoxCenter, const char*, 2, 2, "(Box b) Get the center point of a box.")
{
   // The zeros stand in for numbers missing from the text, as in scanVector. "0 0 0 2 4 6" gives
   // "1 2 3".
   Box3F box(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
   std::sscanf(argv[1], "%g %g %g %g %g %g", &box.min.x, &box.min.y, &box.min.z, &box.max.x,
               &box.max.y, &box.max.z);
   return formatVector(box.getCenter());
}

// ---- the script random generator

ConsoleFunctionGroupBegin(RandomNumbers, "Functions relating to the generation of random numbers.");

ConsoleFunction(setRandomSeed, void, 1, 2,
                "(int seed=-1) Set the current random seed. If no seed is provided, then the current time in ms is used.")
{
   // The clock is used only when the argument is absent. An explicit -1 is an ordinary seed,
   // although the help text shows it as the default.
   S32 seed = argc > 1 ? strToInt(argv[1]) : S32(Platform::getRealMilliseconds());
   setScriptRandomSeed(seed);
}

ConsoleFunction(getRandomSeed, S32, 1, 1, "Return the current random seed.")
{
   // This reads the state out of the generator itself; no separate copy of the seed is kept here.
   return gScriptRandom.getState();
}

ConsoleFunction(getRandom, F32, 1, 3, "(int a=1, int b=0)Get a random number between a and b.")
{
   // The number of arguments picks the kind of result: none gives nextUnit's fraction, while one
   // or two give a whole number from nextInt.
   if (argc == 1)
      return gScriptRandom.nextUnit();
   if (argc == 2)
   {
      // A limit below 1 is raised to 0, so the range passed on is never reversed: getRandom(-5)
      // asks for a number from 0 to 0.
      S32 n = strToInt(argv[1]);
      return F32(gScriptRandom.nextInt(0, n < 1 ? 0 : n));
   }
   // The bounds are passed on in the order given, with no swap here. The integer is returned as
   // F32, which holds whole numbers exactly only up to 16777216; 16777217 would come back as
   // 16777216.
   return F32(gScriptRandom.nextInt(strToInt(argv[1]), strToInt(argv[2])));
}

ConsoleFunctionGroupEnd(RandomNumbers);
