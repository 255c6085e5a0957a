// The small shared pieces of the 2D scene: the 2D vector and rotation matrix,
// float comparisons with the 2D epsilon, reading space-separated units out of
// script argument texts, point transforms, the one random generator of the 2D
// code and the default scene graph new scene objects join.
#pragma once

#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mRect.h"

#include <initializer_list>

class MRandomLCG;
class ScriptNumbers;
class k2dSceneGraph;
struct k2dCollisionStatus;

// Row-major 2x2 matrix m00 m01 m10 m11.
struct k2dRotationMatrix
{
   F32 m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f;

   void identity() { m00 = 1.0f; m01 = 0.0f; m10 = 0.0f; m11 = 1.0f; }
};

// The 2D float vector of the scene code.
struct k2dVector : public Point2F
{
   k2dVector() = default;
   k2dVector(F32 ax, F32 ay) : Point2F(ax, ay) {}
   k2dVector(const Point2F& p) : Point2F(p) {}

   F32 dot(const k2dVector& o) const { return x * o.x + y * o.y; }
   F32 cross(const k2dVector& o) const { return x * o.y - y * o.x; }
   // Scales to unit length when the length is above 0; returns the length.
   F32 normalise();

   k2dVector transformedBy(const k2dRotationMatrix& m) const
   {
      return k2dVector(m.m00 * x + m.m01 * y, m.m10 * x + m.m11 * y);
   }
   k2dVector transformedByTranspose(const k2dRotationMatrix& m) const
   {
      return k2dVector(m.m00 * x + m.m10 * y, m.m01 * x + m.m11 * y);
   }
   void transformBy(const k2dRotationMatrix& m) { *this = transformedBy(m); }
   void transformByTranspose(const k2dRotationMatrix& m) { *this = transformedByTranspose(m); }

   k2dVector operator+(const k2dVector& o) const { return k2dVector(x + o.x, y + o.y); }
   k2dVector operator-(const k2dVector& o) const { return k2dVector(x - o.x, y - o.y); }
   k2dVector operator-() const { return k2dVector(-x, -y); }
   k2dVector operator*(F32 s) const { return k2dVector(x * s, y * s); }
   k2dVector operator/(F32 s) const { return k2dVector(x / s, y / s); }

   // Near-equality: both components within the 2D epsilon.
   bool nearEquals(const k2dVector& o) const;
};

namespace K2D
{
   constexpr F32 Epsilon = 0.0001f;
   // Longest polygon the collision code accepts.
   constexpr U32 MaxPolygonVertices = 64;

   inline F32 absF(F32 v) { return v < 0.0f ? -v : v; }
   inline bool nearZero(F32 x) { return absF(x) < Epsilon; }
   inline bool notNearZero(F32 x) { return absF(x) >= Epsilon; }
   inline bool nearEqual(F32 a, F32 b) { return absF(a - b) < Epsilon; }
   inline bool notNearEqual(F32 a, F32 b) { return absF(a - b) >= Epsilon; }
   inline bool atLeast(F32 a, F32 b) { return a > b || nearEqual(a, b); }
   inline bool atMost(F32 a, F32 b) { return a < b || nearEqual(a, b); }
   inline bool below(F32 a, F32 b) { return a < b; }
   inline bool above(F32 a, F32 b) { return a > b; }
   inline bool isNegative(F32 x) { return x < 0.0f; }

   // ---- values a setter stores: true when all are finite; otherwise the
   // console error "<method> - Invalid value (infinite or NaN)!" (method as
   // "k2dSceneObject::setPosition()") and false, and the setter changes
   // nothing.
   bool finiteValues(const char* method, std::initializer_list<F32> values);

   // ---- text units (separated by blank, tab and newline)
   U32 countStringUnits(const char* text);
   // The unit copied into one shared buffer (cut to its size); "" when the
   // text has no such unit. Each call overwrites the buffer.
   const char* getStringUnit(const char* text, U32 index);
   // Two (three) units from first on as a vector, each read through the
   // call's number check; zero when the text has fewer units.
   k2dVector unitsToVector2(ScriptNumbers& numbers, const char* text, U32 first);
   Point3F unitsToVector3(ScriptNumbers& numbers, const char* text, U32 first);
   const char* skipSeparators(const char* text);
   // A text of exactly two units that are finite numbers within the float
   // range, as a point; false, and point untouched, for any other text.
   bool readTwoNumbers(const char* text, Point2F& point);

   // ---- point arguments of script methods, read through the call's number
   // check (the caller asks numbers.ok() before it acts)
   // A point at argv[first]: one argument of two units, or a single number
   // and the argument after it. next is the index after the point. False,
   // with point and next untouched, for any other form.
   bool pointArgument(ScriptNumbers& numbers, S32 argc, const char** argv, S32 first, Point2F& point, S32& next);
   // A point at argv[2] that is the last argument.
   bool onlyPointArgument(ScriptNumbers& numbers, S32 argc, const char** argv, Point2F& point);

   // ---- transforms
   k2dVector transformPoint(const k2dRotationMatrix& m, const k2dVector& point, const k2dVector& offset);
   k2dVector inverseTransformPoint(const k2dRotationMatrix& m, const k2dVector& point, const k2dVector& offset);
   k2dVector rotatePointAbout(const k2dRotationMatrix& m, const k2dVector& point, const k2dVector& centre);
   void transformRectPoints(const k2dRotationMatrix& m, const k2dVector* points, const k2dVector& offset,
                            k2dVector* results);
   void inverseTransformRectPoints(const k2dRotationMatrix& m, const k2dVector* points,
                                   const k2dVector& offset, k2dVector* results);
   // Angle in degrees (0 up the screen, 90 to the right) and magnitude.
   k2dVector polarToVector(F32 angle, F32 magnitude);
   // The rotation matrix of an angle in degrees (positive turns clockwise on
   // screen, y down) and its transpose.
   void rotationMatrix(F32 degrees, k2dRotationMatrix& matrix, k2dRotationMatrix& inverse);

   // ---- shapes
   // Same turn at every vertex of the closed list (a zero cross product
   // counts as negative).
   bool isConvexPolygon(U32 count, const k2dVector* points);
   bool isPointInBox(const k2dVector& point, const k2dVector& a, const k2dVector& b);
   // Segment against an axis-aligned box; on a hit the entry fraction 0..1.
   bool lineBoxIntersect(const k2dVector& start, const k2dVector& end, const k2dVector& boxMin,
                         const k2dVector& boxMax, F32* entry);

   // Sorting of collision results by contact time.
   S32 compareCollisionTime(const k2dCollisionStatus& a, const k2dCollisionStatus& b);

   // ---- shared state
   MRandomLCG& randomGenerator();
   k2dSceneGraph* defaultSceneGraph();
   // Sets (or with null clears) the default scene graph.
   void setDefaultSceneGraph(k2dSceneGraph* graph);
}
