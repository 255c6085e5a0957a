// The 2D helpers, the console type of point lists, and the global script
// functions of the groups "k2dUtility" and "k2dVectorMath".
#include "K2D/k2dUtility.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"
#include "qgl/qgl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
   // getStringUnit copies units here, so one result has to be used or copied before the next unit
   // is asked for. There is room for 1023 characters and the terminator.
   constexpr U32 kUnitBufferSize = 1024;
   char gUnitBuffer[kUnitBufferSize];

   // A carriage return does not separate: in "1\r\n2" the first unit is "1\r".
   bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

   // Scans the text for unit index; returns its start and length.
   bool findUnit(const char* text, U32 index, const char*& start, U32& length)
   {
      // Null counts as a text without units, the same answer countStringUnits gives.
      if (!text)
         return false;
      U32 unit = 0;
      const char* p = text;
      while (*p)
      {
         // A run of separators is skipped as one, so there are no empty units: " a  b" holds "a"
         // at index 0 and "b" at index 1.
         while (*p && isSeparator(*p))
            p++;
         // Ends a text with trailing separators. Without this test, asking "a " for unit 1 would
         // succeed with a unit of length 0.
         if (!*p)
            break;
         const char* begin = p;
         while (*p && !isSeparator(*p))
            p++;
         if (unit == index)
         {
            // start points into the caller's text, where the unit is not terminated, so it is
            // usable only together with length. Both are left untouched when the unit is not
            // found.
            start = begin;
            length = U32(p - begin);
            return true;
         }
         unit++;
      }
      return false;
   }

   // Reached only through K2D::defaultSceneGraph and K2D::setDefaultSceneGraph; k2dBeginScene sets
   // it from script and k2dEndScene clears it.
   SimObjectPtr<k2dSceneGraph> gDefaultSceneGraph;
}

// (3, 4) becomes (0.6, 0.8) and 5 is returned. A zero vector stays as it is and returns 0, which
// spares callers a division by zero and lets them detect the case.
F32 k2dVector::normalise()
{
   F32 length = len();
   if (length > 0.0f)
   {
      x /= length;
      y /= length;
   }
   return length;
}

// The components are compared one by one, so this is a box test and not a distance test: a
// difference of (0.00009, 0.00009) passes although its length is about 0.00013. k2dVectorCompare
// measures the distance instead.
bool k2dVector::nearEquals(const k2dVector& o) const
{
   return K2D::nearEqual(x, o.x) && K2D::nearEqual(y, o.y);
}

namespace K2D
{
   // Counts the steps from a separator into a unit. It shares isSeparator with findUnit, so the
   // indices findUnit can find are exactly those below this count; a change to one scan must be
   // made in the other.
   U32 countStringUnits(const char* text)
   {
      if (!text)
         return 0;
      U32 count = 0;
      bool inUnit = false;
      for (const char* p = text; *p; p++)
      {
         if (isSeparator(*p))
            inUnit = false;
         else if (!inUnit)
         {
            inUnit = true;
            count++;
         }
      }
      return count;
   }

   const char* getStringUnit(const char* text, U32 index)
   {
      const char* start = nullptr;
      U32 length = 0;
      if (!findUnit(text, index, start, length))
      {
         // A missing unit also writes to the shared buffer, so even a failed call destroys the
         // result of the call before.
         gUnitBuffer[0] = '\0';
         return gUnitBuffer;
      }
      // A unit of 1024 characters or more is cut to 1023, which keeps the last byte for the
      // terminator.
      if (length >= kUnitBufferSize)
         length = kUnitBufferSize - 1;
      std::memcpy(gUnitBuffer, start, length);
      gUnitBuffer[length] = '\0';
      return gUnitBuffer;
   }

   k2dVector unitsToVector2(ScriptNumbers& numbers, const char* text, U32 first)
   {
      // The units first and first + 1 must both exist: with first 0 the text "5" has one unit, 1
      // <= 1, and gives the zero vector. numbers is not consulted then, so a short text is not
      // recorded there as a refusal.
      if (countStringUnits(text) <= first + 1)
         return k2dVector(0.0f, 0.0f);
      return numbers.point<k2dVector>(text, first);
   }

   Point3F unitsToVector3(ScriptNumbers& numbers, const char* text, U32 first)
   {
      // Three units are needed from first on; with first 2 the text must hold at least five.
      if (countStringUnits(text) <= first + 2)
         return Point3F(0.0f, 0.0f, 0.0f);
      return Point3F(numbers.unit(text, first), numbers.unit(text, first + 1), numbers.unit(text, first + 2));
   }

   bool readTwoNumbers(const char* text, Point2F& point)
   {
      if (countStringUnits(text) != 2)
         return false;
      // Parsed into locals, so that a good first number followed by a bad second one does not
      // leave point half changed.
      F32 x = 0.0f, y = 0.0f;
      // Each unit is parsed before the next one is fetched, because both come from the same
      // buffer. Fetching the two texts first and parsing afterwards would read the second number
      // twice.
      if (!ScriptNumbers::readFloat(getStringUnit(text, 0), x) || !ScriptNumbers::readFloat(getStringUnit(text, 1), y))
         return false;
      point.set(x, y);
      return true;
   }

   const char* skipSeparators(const char* text)
   {
      // Null comes back as null, and a text of separators alone comes back as a pointer to its
      // terminator.
      while (text && *text && isSeparator(*text))
         text++;
      return text;
   }

   // With first 2, the argument "10 20" gives next 3, while the arguments "10" and "20" give next
   // 4. The result tells only that the form fits; whether the numbers were acceptable is recorded
   // in numbers.
   bool pointArgument(ScriptNumbers& numbers, S32 argc, const char** argv, S32 first, Point2F& point, S32& next)
   {
      if (first >= argc)
         return false;
      U32 units = countStringUnits(argv[first]);
      if (units == 2)
      {
         point = unitsToVector2(numbers, argv[first], 0);
         next = first + 1;
         return true;
      }
      // Only the first argument has its units counted here. The second goes to numbers.f32 as it
      // stands, and the index test keeps the read inside argv.
      if (units == 1 && first + 1 < argc)
      {
         point.set(numbers.f32(argv[first]), numbers.f32(argv[first + 1]));
         next = first + 2;
         return true;
      }
      return false;
   }

   bool finiteValues(const char* method, std::initializer_list<F32> values)
   {
      // Stops at the first bad value, so one call prints at most one refusal however many values
      // are infinite or NaN.
      for (F32 value : values)
         if (!std::isfinite(value))
         {
            ScriptNumbers::printRefusal(method);
            return false;
         }
      return true;
   }

   bool onlyPointArgument(ScriptNumbers& numbers, S32 argc, const char** argv, Point2F& point)
   {
      S32 next = 0;
      // Comparing next with argc refuses surplus arguments: "1" "2" "3" from argv[2] on gives next
      // 4 with argc 5. point has been written by then, so callers must not use it after false.
      return pointArgument(numbers, argc, argv, 2, point, next) && next == argc;
   }

   // Rotates about the origin first and moves by offset second; swapping the two would rotate the
   // offset as well.
   k2dVector transformPoint(const k2dRotationMatrix& m, const k2dVector& point, const k2dVector& offset)
   {
      return point.transformedBy(m) + offset;
   }

   // Undoes transformPoint by taking the steps in reverse order. m is applied as given and not
   // inverted here, so the caller passes the inverse matrix that rotationMatrix fills in, with the
   // same offset.
   k2dVector inverseTransformPoint(const k2dRotationMatrix& m, const k2dVector& point, const k2dVector& offset)
   {
      return (point - offset).transformedBy(m);
   }

   // The centre is moved to the origin for the rotation and back afterwards, so a point equal to
   // centre stays where it is.
   k2dVector rotatePointAbout(const k2dRotationMatrix& m, const k2dVector& point, const k2dVector& centre)
   {
      return centre + (point - centre).transformedBy(m);
   }

   // Both arrays hold four points. Each result depends only on the point of the same index, so
   // points and results may be the same array.
   void transformRectPoints(const k2dRotationMatrix& m, const k2dVector* points, const k2dVector& offset,
                            k2dVector* results)
   {
      for (U32 i = 0; i < 4; i++)
         results[i] = transformPoint(m, points[i], offset);
   }

   // As with inverseTransformPoint, m has to be the inverse matrix already.
   void inverseTransformRectPoints(const k2dRotationMatrix& m, const k2dVector* points,
                                   const k2dVector& offset, k2dVector* results)
   {
      for (U32 i = 0; i < 4; i++)
         results[i] = inverseTransformPoint(m, points[i], offset);
   }

   k2dVector polarToVector(F32 angle, F32 magnitude)
   {
      // Whole turns are dropped before the conversion to radians, so 450 is handled as 90. The
      // sign survives: -450 becomes -90.
      angle = std::fmod(angle, 360.0f);
      F32 r = angle * F32(M_PI) / 180.0f;
      // The minus on the cosine makes angle 0 point to negative y, which is up on a y-down screen.
      // Magnitude 2 gives (0, -2) at 0 degrees and about (2, 0) at 90.
      return k2dVector(std::sin(r) * magnitude, -std::cos(r) * magnitude);
   }

   void rotationMatrix(F32 degrees, k2dRotationMatrix& matrix, k2dRotationMatrix& inverse)
   {
      // An angle within the epsilon of 0 gives the exact identity, so unrotated points pick up no
      // rounding from sine and cosine. An angle of 360 does not take this path.
      if (nearZero(degrees))
      {
         matrix.identity();
         inverse.identity();
         return;
      }
      // The angle is negated to turn clockwise with y down. For 90 degrees c is about 0 and s is
      // -1, so m01 is -1 and m10 is 1, and (1, 0), pointing right, becomes (0, 1), pointing down.
      F32 a = -degrees * F32(M_PI) / 180.0f;
      F32 c = std::cos(a);
      F32 s = std::sin(a);
      matrix.m00 = c;
      matrix.m01 = s;
      matrix.m10 = -s;
      matrix.m11 = c;
      // The inverse of a rotation is its transpose, so swapping the sign of the two sine terms is
      // enough and no determinant is needed.
      inverse.m00 = c;
      inverse.m01 = -s;
      inverse.m10 = s;
      inverse.m11 = c;
   }

   bool isConvexPolygon(U32 count, const k2dVector* points)
   {
      // A point or a single segment passes, so callers that need an area must check the count
      // themselves.
      if (count < 3)
         return true;
      bool firstPositive = false;
      for (U32 i = 0; i < count; i++)
      {
         const k2dVector& a = points[i];
         // The modulo closes the list, so the corners at the last and first vertices are tested
         // too.
         const k2dVector& b = points[(i + 1) % count];
         const k2dVector& c = points[(i + 2) % count];
         // The cross product of the two edges meeting at b gives the direction of the turn there.
         // For the square (0,0) (1,0) (1,1) (0,1) it is 1 at each corner, so the signs agree.
         F32 cross = (b - a).cross(c - b);
         bool positive = cross > 0.0f;
         if (i == 0)
            firstPositive = positive;
         else if (positive != firstPositive)
            return false;
      }
      return true;
   }

   bool isPointInBox(const k2dVector& point, const k2dVector& a, const k2dVector& b)
   {
      // a and b may be any two opposite corners, as the bounds are sorted here. Points on the edge
      // count as inside.
      F32 minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
      F32 minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
      return point.x >= minX && point.x <= maxX && point.y >= minY && point.y <= maxY;
   }

   bool lineBoxIntersect(const k2dVector& start, const k2dVector& end, const k2dVector& boxMin,
                         const k2dVector& boxMax, F32* entry)
   {
      // The segment is the range 0..1 of t, and each axis narrows it to the part between the two
      // box sides. From (0,0) to (10,0) against the box (4,-1) to (6,1), x leaves 0.4..0.6 and y
      // changes nothing, so the entry is 0.4. A start inside the box keeps entry 0.
      F32 t0 = 0.0f, t1 = 1.0f;
      const F32 d[2] = {end.x - start.x, end.y - start.y};
      const F32 s[2] = {start.x, start.y};
      const F32 lo[2] = {boxMin.x, boxMin.y};
      const F32 hi[2] = {boxMax.x, boxMax.y};
      for (U32 axis = 0; axis < 2; axis++)
      {
         // A segment parallel to this axis's sides never crosses them and would divide by zero
         // below. It is either between them for its whole length or misses the box.
         if (d[axis] == 0.0f)
         {
            if (s[axis] < lo[axis] || s[axis] > hi[axis])
               return false;
            continue;
         }
         F32 ta = (lo[axis] - s[axis]) / d[axis];
         F32 tb = (hi[axis] - s[axis]) / d[axis];
         // A segment running towards smaller coordinates meets the high side first; the swap keeps
         // ta as the entry and tb as the exit.
         if (ta > tb)
         {
            F32 t = ta;
            ta = tb;
            tb = t;
         }
         if (ta > t0)
            t0 = ta;
         if (tb < t1)
            t1 = tb;
         // An empty range means the segment leaves one pair of sides before it enters the other.
         // Equal values still count as a hit, so touching a corner is enough.
         if (t0 > t1)
            return false;
      }
      // Callers that need only yes or no may pass null. On a miss the value is left untouched.
      if (entry)
         *entry = t0;
      return true;
   }

   S32 compareCollisionTime(const k2dCollisionStatus& a, const k2dCollisionStatus& b)
   {
      if (a.collisionTime < b.collisionTime)
         return -1;
      if (a.collisionTime > b.collisionTime)
         return 1;
      return 0;
   }

   MRandomLCG& randomGenerator()
   {
      // Created by the first call and not destroyed at exit, so the generator can be used by
      // static objects of other files while they are built or torn down.
      static MRandomLCG* generator = V_NEW MRandomLCG;
      return *generator;
   }

   k2dSceneGraph* defaultSceneGraph() { return gDefaultSceneGraph; }

   void setDefaultSceneGraph(k2dSceneGraph* graph) { gDefaultSceneGraph = graph; }
}

// Created during static start-up, so it takes its seed from the shared
// seed sequence like every generator made without one.
[[maybe_unused]] static MRandomLCG& gK2DRandomAtStartup = K2D::randomGenerator();

//-----------------------------------------------------------------------------
// The point-list console type.

ConsoleType(Point2FVector, "point2FList", Vector<Point2F>)

ConsoleGetType(Point2FVector)
{
   // Writes the points as "x y x y" with three decimals, so a value read back from this text is
   // rounded: 1.23456 returns as 1.235.
   const Vector<Point2F>& list = *static_cast<const Vector<Point2F>*>(data);
   const U32 size = 1024;
   char* out = Con::resultBuffer(size);
   out[0] = '\0';
   U32 used = 0;
   for (U32 i = 0; i < list.size(); i++)
   {
      // Large enough for the widest pair: a float takes up to 44 characters here (sign, 39 digits,
      // point, three decimals), so two of them with their blanks and the terminator need 91.
      char item[96];
      S32 n = std::snprintf(item, sizeof(item), "%.3f %.3f ", list[i].x, list[i].y);
      if (n <= 0)
         break;
      U32 take = U32(n);
      // The text ends at 1023 characters. With 1020 used and an item of 12, only 3 characters are
      // taken, so the cut may fall inside a number.
      if (used + take > size - 1)
         take = size - 1 - used;
      std::memcpy(out + used, item, take);
      used += take;
      out[used] = '\0';
      if (used >= size - 1)
         break;
   }
   // Drops the blank that follows the last pair.
   if (used > 0 && out[used - 1] == ' ')
      out[used - 1] = '\0';
   return out;
}

ConsoleSetType(Point2FVector)
{
   Vector<Point2F>& list = *static_cast<Vector<Point2F>*>(data);
   // The old points go before the new text is read, so unreadable input leaves an empty list.
   list.clear();
   if (argc == 1)
   {
      const char* p = argv[0];
      while (*p)
      {
         Point2F point;
         // Reading ends at the first place without two numbers; the points before it are kept. "1
         // 2 3" stores (1, 2) and ignores the 3.
         if (std::sscanf(p, "%g %g", &point.x, &point.y) != 2)
            break;
         list.push_back(point);
         // Past the two numbers: each is followed by a single blank.
         for (U32 blanks = 0; blanks < 2; blanks++)
         {
            p = std::strchr(p, ' ');
            // No further blank means the pair just stored was the last one, which is the normal
            // end of a text without a trailing blank.
            if (!p)
               return;
            p++;
         }
      }
   }
   else if (argc > 1)
   {
      // Values are taken in pairs, and an odd last one is dropped: 1, 2, 3 stores only (1, 2).
      for (S32 i = 0; i + 1 < argc; i += 2)
         list.push_back(Point2F(F32(std::atof(argv[i])), F32(std::atof(argv[i + 1]))));
   }
   else
      Con::print("Vector<Point2F> must be set as { a, b, c, ... } or \"a b c ...\"");
}

// The variable exists for its initialiser, which registers the point-list type as a list of floats
// during static start-up.
static const bool gPointListKind = [] {
   ScriptNumbers::setTypeKind(TypePoint2FVector, ScriptNumbers::Floats);
   return true;
}();

//-----------------------------------------------------------------------------
// Script functions.

ConsoleFunctionGroupBegin(k2dUtility, "K2D Utility functions.");

ConsoleFunction(getK2DVersion, const char*, 1, 1, "Returns K2D Version")
{
   return "v1.1.1";
}

ConsoleFunction(getK2DMaxTextureSize, S32, 1, 1, "Returns the maximum texture size supported by the current hardware.")
{
   // The answer comes from the driver, so a GL context has to be current.
   GLint size = 0;
   glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
   return size;
}

namespace
{
   // A bit position as the number door reads it ("3e1" is 30). A position
   // outside 0-31 is taken modulo 32, as the helpers always did, and the
   // console says so; a number no position can be is refused.
   bool readBitPosition(const char* where, const char* text, U32& bit)
   {
      ScriptNumbers numbers(where);
      const S32 position = numbers.s32(text);
      if (!numbers.ok())
         return false;
      // The cast to unsigned comes before the modulo so that negative positions wrap into 0-31: -1
      // becomes 31 and 33 becomes 1. A signed modulo would leave -1, which is no valid shift
      // count.
      bit = U32(position) % 32;
      if (position < 0 || position > 31)
         Con::warn("%s - bit position %d lies outside 0-31; bit %u is used.", where, position, bit);
      return true;
   }

   // Results go out as text because a value with bit 31 set, from 2147483648 on, does not fit the
   // S32 that other functions return.
   const char* unsignedText(U32 value)
   {
      char* out = Con::resultBuffer(16);
      std::snprintf(out, 16, "%u", value);
      return out;
   }
}

ConsoleFunction(bit, const char*, 2, 2, "Converts a bit-position into a value.")
{
   U32 position = 0;
   if (!readBitPosition("bit()", argv[1], position))
      return "0";
   // Position 5 gives "32".
   return unsignedText(1u << position);
}

ConsoleFunction(bitInverse, const char*, 2, 2, "Returns the ones complement of a bit.")
{
   U32 position = 0;
   if (!readBitPosition("bitInverse()", argv[1], position))
      return "0";
   // Position 0 gives "4294967294".
   return unsignedText(~(1u << position));
}

ConsoleFunction(addBitToMask, S32, 3, 3, "( mask, bit ) - Returns the mask with a bit added to it")
{
   ScriptNumbers numbers("addBitToMask()");
   const U32 mask = numbers.mask(argv[1]);
   U32 position = 0;
   // The position is read only after the mask was accepted. A refused position hands the mask back
   // unchanged.
   if (!numbers.ok() || !readBitPosition("addBitToMask()", argv[2], position))
      return S32(mask);
   // The result is signed, so bit 31 added to 0 shows as -2147483648, where bit() gives 2147483648
   // for the same position.
   return S32(mask | (1u << position));
}

ConsoleFunction(removeBitFromMask, S32, 3, 3, "( mask, bit ) - Returns the mask with a bit removed from it")
{
   ScriptNumbers numbers("removeBitFromMask()");
   const U32 mask = numbers.mask(argv[1]);
   U32 position = 0;
   if (!numbers.ok() || !readBitPosition("removeBitFromMask()", argv[2], position))
      return S32(mask);
   // Mask 7 without bit 1 is 5; clearing a bit that is not set changes nothing.
   return S32(mask & ~(1u << position));
}

ConsoleFunction(bits, const char*, 2, 2, "Converts a list of bit-positions into a value.")
{
   U32 count = K2D::countStringUnits(argv[1]);
   if (count == 0)
   {
      Con::print("bits() - Invalid number of parameters!");
      return "0";
   }
   U32 mask = 0;
   for (U32 i = 0; i < count; i++)
   {
      U32 position = 0;
      // One refused position makes the whole result "0", never a mask of the positions read so
      // far.
      if (!readBitPosition("bits()", K2D::getStringUnit(argv[1], i), position))
         return "0";
      // "0 2 5" gives 1 + 4 + 32 = 37. OR instead of addition makes repeated positions harmless.
      mask |= 1u << position;
   }
   return unsignedText(mask);
}

ConsoleFunction(k2dGetMin, F32, 3, 3, "(a, b) - Returns the Minimum of two values.")
{
   // Text that is no number reads as 0 and takes part in the comparison as such.
   F32 a = F32(std::atof(argv[1])), b = F32(std::atof(argv[2]));
   return a < b ? a : b;
}

ConsoleFunction(k2dGetMax, F32, 3, 3, "(a, b) - Returns the Maximum of two values.")
{
   F32 a = F32(std::atof(argv[1])), b = F32(std::atof(argv[2]));
   return a > b ? a : b;
}

ConsoleFunction(k2dBeginScene, void, 1, 2, "Sets the default Scene Graph.")
{
   // Without an argument there is nothing to look up: the default is
   // cleared as for a name that finds nothing.
   const char* name = argc > 1 ? argv[1] : "";
   // The cast makes an object of another class count as not found, so a wrong name clears the
   // default set before instead of keeping it, and the warning below follows.
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject(name));
   if (graph != K2D::defaultSceneGraph())
      K2D::setDefaultSceneGraph(graph);
   if (!K2D::defaultSceneGraph())
      Con::warn("k2dBeginScene() - Couldn't find/Invalid Scene-Graph Object '%s'.", name);
}

ConsoleFunction(k2dEndScene, void, 1, 1, "Resets the default Scene Graph.")
{
   K2D::setDefaultSceneGraph(nullptr);
}

ConsoleFunction(k2dAssert, void, 3, 3, "(condition, message) - Fatal Script Assertion")
{
}

ConsoleFunction(k2dAssertISV, void, 3, 3, "(condition, message) - Fatal ISV Script Assertion")
{
   // A true condition ends the test before anything is reported. The debugger break follows only
   // when report asks for it by returning true.
   if (!strToBool(argv[1]) && PlatformAssert::report(PlatformAssert::FatalISV, __FILE__, __LINE__, argv[2]))
      PlatformAssert::debugBreak();
}

ConsoleFunctionGroupEnd(k2dUtility);

namespace
{
   // Reads an "x y" argument; false (with the function's warning) when it
   // holds fewer than two units.
   bool readVector(const char* function, const char* text, k2dVector& out)
   {
      if (K2D::countStringUnits(text) < 2)
      {
         Con::warn("%s() - Invalid number of parameters!", function);
         return false;
      }
      // Zeroed first because sscanf leaves alone what it cannot read: "5 abc" gives (5, 0) and
      // "abc 5" gives (0, 0). Units after the second are ignored.
      out.set(0.0f, 0.0f);
      std::sscanf(text, "%f %f", &out.x, &out.y);
      return true;
   }

   const char* vectorResult(const k2dVector& v)
   {
      char* out = Con::resultBuffer(64);
      std::snprintf(out, 64, "%f %f", v.x, v.y);
      return out;
   }
}

ConsoleFunctionGroupBegin(k2dVectorMath, "K2D Vector manipulation functions.");

ConsoleFunction(k2dVectorAdd, const char*, 3, 3, "(k2dVector v1$, k2dVector v2$) - Returns v1+v2.")
{
   k2dVector a, b;
   // The || stops at the first bad argument, so one warning is printed. Functions returning a
   // vector answer "" then; those returning F32 answer 0, which looks like a real result.
   if (!readVector("k2dVectorAdd", argv[1], a) || !readVector("k2dVectorAdd", argv[2], b))
      return "";
   return vectorResult(a + b);
}

ConsoleFunction(k2dVectorSub, const char*, 3, 3, "(k2dVector v1$, k2dVector v2$) - Returns v1-v2.")
{
   k2dVector a, b;
   if (!readVector("k2dVectorSub", argv[1], a) || !readVector("k2dVectorSub", argv[2], b))
      return "";
   return vectorResult(a - b);
}

ConsoleFunction(k2dVectorMult, const char*, 3, 3, "(k2dVector v1$, k2dVector v2$) - Returns v1 mult v2.")
{
   k2dVector a, b;
   if (!readVector("k2dVectorMult", argv[1], a) || !readVector("k2dVectorMult", argv[2], b))
      return "";
   // Multiplies component by component: "2 3" and "4 5" give 8 and 15, where k2dVectorDot gives
   // their sum, 23.
   return vectorResult(k2dVector(a.x * b.x, a.y * b.y));
}

ConsoleFunction(k2dVectorScale, const char*, 3, 3, "(k2dVector v1$, scale) - Returns v1 scaled by scale.")
{
   k2dVector a;
   if (!readVector("k2dVectorScale", argv[1], a))
      return "";
   // A scale that is no number reads as 0 and yields the zero vector.
   return vectorResult(a * F32(std::atof(argv[2])));
}

ConsoleFunction(k2dVectorNormalise, const char*, 2, 2, "(k2dVector v1$) - Returns normalised v1.")
{
   k2dVector a;
   if (!readVector("k2dVectorNormalise", argv[1], a))
      return "";
   MathOps::normalize2F(a);
   return vectorResult(a);
}

ConsoleFunction(k2dVectorDot, F32, 3, 3, "(k2dVector v1$, k2dVector v2$) - Returns dot-product of v1 and v2.")
{
   k2dVector a, b;
   if (!readVector("k2dVectorDot", argv[1], a) || !readVector("k2dVectorDot", argv[2], b))
      return 0.0f;
   return a.dot(b);
}

ConsoleFunction(k2dVectorCompare, bool, 3, 4,
                "(k2dVector p1$, k2dVector p2$, [epsilon]) - Compares points p1 and p2 with optional difference (epsilon).")
{
   k2dVector a, b;
   if (!readVector("k2dVectorCompare", argv[1], a) || !readVector("k2dVectorCompare", argv[2], b))
      return false;
   // The limit is a distance and is inclusive: "0 0" and "3 4" match with epsilon 5, and epsilon 0
   // accepts only equal points.
   F32 epsilon = argc > 3 ? F32(std::atof(argv[3])) : K2D::Epsilon;
   return (b - a).len() <= epsilon;
}

ConsoleFunction(k2dVectorDistance, F32, 3, 3,
                "(k2dVector p1$, k2dVector p2$) - Returns the distance between points p1 and p2.")
{
   k2dVector a, b;
   if (!readVector("k2dVectorDistance", argv[1], a) || !readVector("k2dVectorDistance", argv[2], b))
      return 0.0f;
   return (b - a).len();
}

ConsoleFunction(k2dAngleBetween, F32, 3, 3, "(k2dVector v1$, k2dVector v2$) - Returns the angle between v1 and v2.")
{
   k2dVector a, b;
   if (!readVector("k2dAngleBetween", argv[1], a) || !readVector("k2dAngleBetween", argv[2], b))
      return 0.0f;
   // At unit length the dot product is the cosine of the angle. A zero vector stays zero, so its
   // dot product is 0 and the angle comes out as 90.
   a.normalise();
   b.normalise();
   F32 d = a.dot(b);
   // Rounding can carry a unit dot product just past 1.
   if (d > 1.0f)
      d = 1.0f;
   // acos returns NaN outside -1..1, so the lower end is held as well.
   if (d < -1.0f)
      d = -1.0f;
   // The angle is unsigned, 0 to 180, and does not depend on the order of the vectors.
   return std::acos(d) * 180.0f / F32(M_PI);
}

ConsoleFunction(k2dVectorLength, F32, 2, 2, "(k2dVector v1$) - Returns the length of v1.")
{
   k2dVector a;
   if (!readVector("k2dVectorLength", argv[1], a))
      return 0.0f;
   return a.len();
}

ConsoleFunction(k2dRectNormalise, const char*, 3, 3,
                "(k2dVector v1$, k2dVector v2$) - Returns normalise rectangle of v1 and v2.")
{
   k2dVector a, b;
   if (!readVector("k2dRectNormalise", argv[1], a) || !readVector("k2dRectNormalise", argv[2], b))
      return "";
   char* out = Con::resultBuffer(128);
   // The result is the smaller corner followed by the larger one, not a corner and a size: "5 1"
   // and "2 4" give 2 1 5 4.
   std::snprintf(out, 128, "%f %f %f %f", a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y,
                 a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
   return out;
}

ConsoleFunctionGroupEnd(k2dVectorMath);
