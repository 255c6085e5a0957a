// Collision detection between two physics records over a span of time:
// swept circles, circle against polygon, and polygons by separating axes with
// motion, with their contact points. Normals point from the destination
// towards the source in every pairing. Polygons hold at most
// K2D::MaxPolygonVertices points, which bounds the scratch storage below.
//
// Only the source moves in a test. Objects move one after another in a
// scene's step, so while the source moves every other object stands where it
// is: sweeping against where the destination would be had it moved as well
// lets the source stop inside it when it has already moved this step, or is
// held by something else, and puts the destination's contact point where the
// destination is not (which turns the response's impulse into a spin).
#include "K2D/k2dPhysics.h"

#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "platform/profiler.h"

#include <cfloat>
#include <cmath>

namespace
{
   const U32 kMax = K2D::MaxPolygonVertices;

   // Scratch storage reused by every test (main thread only).
   k2dVector gTurned[kMax];
   k2dVector gSourceTurned[kMax];

   // The smallest root of a t^2 + b t + c = 0 in [0, limit].
   bool smallestRoot(F32 a, F32 b, F32 c, F32 limit, F32& root)
   {
      F32 disc = b * b - 4.0f * a * c;
      if (disc < 0.0f)
         return false;
      F32 q = -0.5f * (b + (b < 0.0f ? -1.0f : 1.0f) * std::sqrt(disc));
      F32 r0 = q / a, r1 = c / q;
      if (r0 > r1)
      {
         F32 t = r0;
         r0 = r1;
         r1 = t;
      }
      if (r0 >= 0.0f && r0 <= limit)
      {
         root = r0;
         return true;
      }
      if (r1 >= 0.0f && r1 <= limit)
      {
         root = r1;
         return true;
      }
      return false;
   }

   k2dVector vertexNormal(const k2dVector* p, U32 n, U32 i)
   {
      if (n == 2)
         return p[i];
      const k2dVector& prev = p[(i + n - 1) % n];
      const k2dVector& next = p[(i + 1) % n];
      return k2dVector(-(prev.y - next.y), prev.x - next.x);
   }

   k2dVector nearestOnSegment(const k2dVector& a, const k2dVector& b, const k2dVector& p)
   {
      k2dVector d = b - a;
      F32 d2 = d.lenSquared();
      if (d2 <= 0.0f)
         return a;
      F32 t = (p - a).dot(d) / d2;
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      return a + d * t;
   }

   // Support points of a record's polygon along a world direction: world
   // points, advanced to the contact time when it is positive. Returns 1 or
   // 2 points ordered along the tangent.
   U32 supportPoints(const k2dPhysics& record, const k2dVector& direction, F32 time, k2dVector* out)
   {
      const Vector<k2dVector>& poly = record.getCollisionPolygon();
      U32 n = poly.size();
      k2dVector local = direction.transformedBy(record.getInverseRotationMatrix());
      F32 minProjection = 0.0f;
      for (U32 i = 0; i < n; i++)
      {
         F32 p = poly[i].dot(local);
         if (i == 0 || p < minProjection)
            minProjection = p;
      }
      k2dVector tangent(-direction.y, direction.x);
      k2dVector lowPoint, highPoint;
      F32 low = 0.0f, high = 0.0f;
      U32 count = 0;
      k2dVector advance = time > 0.0f ? record.getLinearVelocity() * time : k2dVector(0, 0);
      for (U32 i = 0; i < n; i++)
      {
         if (!(poly[i].dot(local) < minProjection + 0.001f))
            continue;
         k2dVector world = poly[i].transformedBy(record.getRotationMatrix()) + record.getPosition() + advance;
         F32 t = world.dot(tangent);
         if (count == 0 || t < low)
         {
            low = t;
            lowPoint = world;
         }
         if (count == 0 || t > high)
         {
            high = t;
            highPoint = world;
         }
         count++;
      }
      if (count == 0)
         return 0;
      out[0] = lowPoint;
      if (count == 1)
         return 1;
      out[1] = highPoint;
      return 2;
   }
}

//-----------------------------------------------------------------------------
// Touching within the rounding of where the bodies lie.

namespace
{
   // How far a world point's coordinates are known: a float holds some seven
   // significant digits, so this grows with the distance from the origin
   // (half a thousandth of a unit at 5,000, four thousandths at 30,000).
   F32 roundingAt(const k2dVector& p)
   {
      return FLT_EPSILON * (K2D::absF(p.x) > K2D::absF(p.y) ? K2D::absF(p.x) : K2D::absF(p.y));
   }

   // How far apart two records may lie and still be touching: a body brought
   // to rest against another lies within the rounding of its coordinates of
   // it. Measured in time alone, such a gap is met again as a contact ahead at
   // every step by a body that slides along it slowly closing (a ball rolling
   // on a floor under gravity), and the body stops there each step instead of
   // sliding on.
   F32 touchTolerance(const k2dPhysics& a, const k2dPhysics& b)
   {
      const F32 ra = roundingAt(a.getPosition()), rb = roundingAt(b.getPosition());
      return ra > rb ? ra : rb;
   }

   // A contact ahead with a standing piece that the source reaches by
   // closing no more than the rounding of the pair's positions is touching
   // now: its time becomes 0 and the source's contact points go back to where
   // the source lies. A piece that stands still keeps such a gap from one
   // step to the next; bodies that move change it in their own steps, and
   // their contacts are left as measured, as are contacts already within the
   // time epsilon of now. A caller that knows the piece lies less exactly
   // (within) widens the rounding.
   void settleTouching(k2dCollisionStatus& status, const k2dPhysics& source, const k2dPhysics& destination,
                       F32 within = 0.0f)
   {
      if (!status.collided || status.overlapped || !destination.isStatic() || !(status.collisionTime >= K2D::Epsilon))
         return;
      k2dVector normal = status.normal;
      if (!(normal.normalise() > 0.0f))
         return;
      const k2dVector velocity = source.getLinearVelocity();
      const F32 closing = -velocity.dot(normal);
      const F32 tolerance = within > touchTolerance(source, destination) ? within : touchTolerance(source, destination);
      if (!(closing > 0.0f) || !(closing * status.collisionTime <= tolerance))
         return;
      const k2dVector advance = velocity * status.collisionTime;
      for (U32 i = 0; i < status.contactCount && i < 2; i++)
         status.sourceContacts[i] = status.sourceContacts[i] - advance;
      status.collisionTime = 0.0f;
      status.normalisedTime = 0.0f;
   }
}

//-----------------------------------------------------------------------------
// Circle against circle.

static bool circleCircle(const k2dPhysics& src, const k2dPhysics& dst, F32 elapsed, k2dCollisionStatus& status)
{
   status.elapsedTime = elapsed;
   status.collided = false;
   const F32 rs = src.getCollisionCircleRadius(), rd = dst.getCollisionCircleRadius();
   k2dVector D = dst.getPosition() - src.getPosition();
   k2dVector M = src.getLinearVelocity() * elapsed;
   F32 R = rs + rd;
   F32 dLen = D.len();
   F32 gap = dLen - R;
   if (gap < 0.0f)
   {
      if (dLen > 0.0f)
      {
         k2dVector dir = D / dLen;
         status.sourceContacts[0] = src.getPosition() + dir * rs;
         status.destinationContacts[0] = dst.getPosition() - dir * rd;
         status.normal = -dir;
      }
      else
      {
         status.sourceContacts[0] = src.getPosition();
         status.destinationContacts[0] = dst.getPosition();
         status.normal.set(0.0f, 0.0f);
      }
      status.contactCount = 1;
      status.normalisedTime = 0.0f;
      status.collisionTime = -elapsed;
      status.overlapped = true;
      status.collided = true;
      return true;
   }
   F32 mLen = M.len();
   if (gap > mLen || K2D::nearZero(src.getLinearVelocity().lenSquared()) || mLen <= 0.0f)
      return false;
   F32 p = (M / mLen).dot(D);
   if (p <= 0.0f)
      return false;
   F32 perp2 = D.lenSquared() - p * p;
   if (perp2 >= R * R || R * R - perp2 < 0.0f)
      return false;
   F32 s = p - std::sqrt(R * R - perp2);
   if (mLen < s)
      return false;
   F32 t = s / src.getLinearVelocity().len();
   k2dVector sp = src.getPosition() + src.getLinearVelocity() * t;
   k2dVector dp = dst.getPosition();
   k2dVector d = dp - sp;
   k2dVector dir = d;
   dir.normalise();
   status.sourceContacts[0] = sp + dir * rs;
   status.destinationContacts[0] = dp - dir * rd;
   status.normal = -dir;
   status.contactCount = 1;
   status.normalisedTime = elapsed > 0.0f ? t / elapsed : 0.0f;
   status.collisionTime = t;
   status.overlapped = false;
   status.collided = true;
   return true;
}

//-----------------------------------------------------------------------------
// Circle against polygon (either side may be the circle).

static bool circlePolygonRoutines(const k2dPhysics& circle, const k2dPhysics& polygon, const k2dVector& motion,
                                  F32 elapsed, k2dCollisionStatus& status)
{
   status.elapsedTime = elapsed;
   status.collided = false;
   const Vector<k2dVector>& poly = polygon.getCollisionPolygon();
   U32 n = poly.size();
   if (n == 0 || n > kMax)
      return false;
   for (U32 i = 0; i < n; i++)
      gTurned[i] = poly[i].transformedBy(polygon.getRotationMatrix());
   const k2dVector* P = gTurned;
   const k2dVector C = circle.getPosition() - polygon.getPosition();
   const F32 r = circle.getCollisionCircleRadius();
   const k2dVector base = polygon.getPosition();

   // Overlap at the start. A centre inside the polygon is pushed out
   // through the nearest edge: the contact is the nearest point on that edge,
   // the normal its outward normal and the circle's point the one deepest
   // inside along it, so the separation always leads out of the polygon.
   bool inside = n >= 3;
   for (U32 i = 0; i < n && inside; i++)
   {
      const k2dVector& a = P[(i + n - 1) % n];
      const k2dVector& b = P[i];
      if ((C.y - b.y) * (a.x - b.x) - (a.y - b.y) * (C.x - b.x) > 0.0f)
         inside = false;
   }
   bool found = false;
   k2dVector contact, normal, surface;
   if (inside)
   {
      F32 nearest = -1.0f;
      for (U32 i = 0; i < n; i++)
      {
         const k2dVector& a = P[(i + n - 1) % n];
         const k2dVector& b = P[i];
         k2dVector q = nearestOnSegment(b, a, C);
         F32 d2 = (q - C).lenSquared();
         if (nearest < 0.0f || d2 < nearest)
         {
            nearest = d2;
            contact = q;
            normal = k2dVector(-(a - b).y, (a - b).x);
         }
      }
      normal.normalise();
      surface = C - normal * r;
      found = true;
   }
   else
   {
      F32 best = r * r;
      for (U32 i = 0; i < n; i++)
      {
         const k2dVector& a = P[(i + n - 1) % n];
         const k2dVector& b = P[i];
         k2dVector e = a - b, w = C - b;
         F32 we = w.dot(e);
         if (we < 0.0f)
         {
            if (w.lenSquared() < best)
            {
               contact = b;
               normal = vertexNormal(P, n, i);
               best = w.lenSquared();
               found = true;
            }
         }
         else if (we <= e.lenSquared())
         {
            F32 e2 = e.lenSquared();
            F32 f = e2 > 0.0f ? we / e2 : 0.0f;
            k2dVector q = b + e * f;
            if ((q - C).lenSquared() < best)
            {
               contact = q;
               normal = k2dVector(-e.y, e.x);
               best = (q - C).lenSquared();
               found = true;
            }
         }
      }
      if (found)
      {
         normal.normalise();
         // The point of the circle's surface towards the contact.
         k2dVector toContact = contact - C;
         toContact.normalise();
         surface = C + toContact * r;
      }
   }
   if (found)
   {
      status.sourceContacts[0] = base + surface;
      status.destinationContacts[0] = base + contact;
      status.normal = normal;
      status.contactCount = 1;
      status.overlapped = true;
      status.collided = true;
      status.normalisedTime = 0.0f;
      status.collisionTime = -elapsed;
      return true;
   }

   // Swept.
   F32 T = 1.0f;
   const F32 m2 = motion.lenSquared();
   for (U32 i = 0; i < n; i++)
   {
      const k2dVector& a = P[(i + n - 1) % n];
      const k2dVector& b = P[i];
      k2dVector w = b - C, e = a - b;
      F32 root;
      if (smallestRoot(-m2, 2.0f * motion.dot(w), r * r - w.lenSquared(), T, root))
      {
         contact = b;
         normal = vertexNormal(P, n, i);
         T = root;
         found = true;
      }
      // The edge: the first time in [0, T] at which the centre's distance
      // from the edge's line is the radius, with the centre then beside the
      // edge. The signed distance changes linearly with time, which gives the
      // roots of the squared form without its loss of precision: on an edge
      // a hundred units long that form cannot tell a circle touching the
      // edge from one a step away.
      const F32 E = e.lenSquared();
      if (E > 0.0f)
      {
         const F32 length = std::sqrt(E);
         const k2dVector outward(-e.y / length, e.x / length);
         const F32 distance = (C - b).dot(outward), rate = motion.dot(outward);
         if (rate != 0.0f)
         {
            F32 t0 = (r - distance) / rate, t1 = (-r - distance) / rate;
            if (t0 > t1)
            {
               F32 t = t0;
               t0 = t1;
               t1 = t;
            }
            // Touching from outside and moving in, which the overlap test
            // (by its own rounding) saw as just clear: the contact is now.
            if (t0 < 0.0f && t1 > 0.0f && distance > 0.0f && rate < 0.0f)
               t0 = 0.0f;
            const F32 t = (t0 >= 0.0f && t0 <= T) ? t0 : t1;
            if (t >= 0.0f && t <= T)
            {
               const F32 f = (C + motion * t - b).dot(e) / E;
               if (f >= 0.0f && f <= 1.0f)
               {
                  contact = b + e * f;
                  normal = k2dVector(-e.y, e.x);
                  T = t;
                  found = true;
               }
            }
         }
      }
   }
   if (!found)
      return false;
   normal.normalise();
   status.sourceContacts[0] = base + contact;
   status.destinationContacts[0] = base + contact;
   status.normal = normal;
   status.contactCount = 1;
   status.normalisedTime = T;
   status.collisionTime = T * elapsed;
   status.overlapped = false;
   status.collided = true;
   return true;
}

static bool circlePolygon(const k2dPhysics& src, const k2dPhysics& dst, F32 elapsed, k2dCollisionStatus& status)
{
   return circlePolygonRoutines(src, dst, src.getLinearVelocity() * elapsed, elapsed, status);
}

// The shared routines see the circle as the source; here the polygon is, so
// the circle moves against the polygon's motion in its frame, the contact
// points (found in the polygon's frame at its start) move with the polygon to
// the time of contact and change sides, and the normal turns to point from
// the circle (the destination) towards the polygon.
static bool polygonCircle(const k2dPhysics& src, const k2dPhysics& dst, F32 elapsed, k2dCollisionStatus& status)
{
   if (!circlePolygonRoutines(dst, src, -src.getLinearVelocity() * elapsed, elapsed, status))
      return false;
   const k2dVector advance = src.getLinearVelocity() * (status.collisionTime > 0.0f ? status.collisionTime : 0.0f);
   k2dVector circlePoint = status.sourceContacts[0] + advance;
   status.sourceContacts[0] = status.destinationContacts[0] + advance;
   status.destinationContacts[0] = circlePoint;
   status.normal = -status.normal;
   return true;
}

//-----------------------------------------------------------------------------
// Polygon against polygon.

static bool polygonPolygon(const k2dPhysics& src, const k2dPhysics& dst, F32 elapsed, k2dCollisionStatus& status)
{
   status.elapsedTime = elapsed;
   status.collided = false;
   const Vector<k2dVector>& sp = src.getCollisionPolygon();
   const Vector<k2dVector>& dp = dst.getCollisionPolygon();
   U32 ns = sp.size(), nd = dp.size();
   if ((ns == 0 && nd == 0) || ns > kMax || nd > kMax || ns == 0 || nd == 0)
      return false;

   // The source in the destination's frame.
   const k2dRotationMatrix& dstInv = dst.getInverseRotationMatrix();
   for (U32 i = 0; i < ns; i++)
      gSourceTurned[i] = sp[i].transformedBy(src.getRotationMatrix()).transformedBy(dstInv);
   const k2dVector q = (src.getPosition() - dst.getPosition()).transformedBy(dstInv);
   const k2dVector u = src.getLinearVelocity().transformedBy(dstInv);

   F32 bestValue = 0.0f;
   k2dVector bestAxis;
   bool anyPositive = false;
   bool haveAxis = false;
   F32 bestNegative = 0.0f;
   k2dVector bestNegativeAxis;
   // The side of the destination the source lies on along each best axis:
   // +1 along it, -1 against it, 0 when the spans cannot tell (the centres
   // decide then).
   S32 bestSide = 0, bestNegativeSide = 0;

   auto testAxis = [&](const k2dVector& n) -> bool {
      if (n.lenSquared() <= 0.0f)
         return true;
      F32 a0 = 0, a1 = 0, b0 = 0, b1 = 0;
      for (U32 i = 0; i < ns; i++)
      {
         F32 p = gSourceTurned[i].dot(n);
         if (i == 0 || p < a0)
            a0 = p;
         if (i == 0 || p > a1)
            a1 = p;
      }
      for (U32 i = 0; i < nd; i++)
      {
         F32 p = dp[i].dot(n);
         if (i == 0 || p < b0)
            b0 = p;
         if (i == 0 || p > b1)
            b1 = p;
      }
      F32 offset = n.dot(q);
      a0 += offset;
      a1 += offset;
      F32 d0 = a0 - b1, d1 = b0 - a1;
      F32 value;
      if (d0 > 0.0f || d1 > 0.0f)
      {
         F32 s = n.dot(u);
         if (K2D::absF(s) < K2D::Epsilon)
            return false;
         F32 t0 = -d0 / s, t1 = d1 / s;
         if (t0 > t1)
         {
            F32 t = t0;
            t0 = t1;
            t1 = t;
         }
         F32 t = t0 > 0.0f ? t0 : t1;
         if (t < 0.0f || t > elapsed)
            return false;
         value = t;
         if (!anyPositive || value > bestValue)
         {
            bestValue = value;
            bestAxis = n;
            bestSide = d0 > 0.0f ? 1 : -1;
         }
         anyPositive = true;
      }
      else
      {
         value = (d0 > d1 ? d0 : d1) / n.len();
         if (!haveAxis || value > bestNegative)
         {
            bestNegative = value;
            bestNegativeAxis = n;
            bestNegativeSide = d0 > d1 ? 1 : (d1 > d0 ? -1 : 0);
         }
         haveAxis = true;
      }
      return true;
   };

   if (u.lenSquared() > K2D::Epsilon && !testAxis(k2dVector(-u.y, u.x)))
      return false;
   if (ns > 1)
      for (U32 i = 0; i < ns; i++)
      {
         k2dVector e = gSourceTurned[i] - gSourceTurned[(i + ns - 1) % ns];
         if (!testAxis(k2dVector(-e.y, e.x)))
            return false;
      }
   if (nd > 1)
      for (U32 i = 0; i < nd; i++)
      {
         k2dVector e = dp[i] - dp[(i + nd - 1) % nd];
         if (!testAxis(k2dVector(-e.y, e.x)))
            return false;
      }
   if (nd == 2 && !testAxis(dp[1] - dp[0]))
      return false;
   if (ns == 2 && !testAxis(gSourceTurned[1] - gSourceTurned[0]))
      return false;
   if (!anyPositive && !haveAxis)
      return false;

   k2dVector axis = anyPositive ? bestAxis : bestNegativeAxis;
   F32 value = anyPositive ? bestValue : bestNegative;
   const S32 side = anyPositive ? bestSide : bestNegativeSide;
   axis.normalise();
   // The normal points to the source's side of the destination as the
   // polygons' spans show it, which the centres do not when a polygon lies
   // off its record's position (a tile's custom polygon along one edge): an
   // overlap is then always undone the short way, out of the destination.
   if (side < 0 || (side == 0 && axis.dot(q) < 0.0f))
      axis = -axis;
   k2dVector normal = axis.transformedBy(dst.getRotationMatrix());
   // No negative zeros in what scripts are shown.
   normal.x += 0.0f;
   normal.y += 0.0f;
   status.normal = normal;
   status.collisionTime = value;
   status.normalisedTime = elapsed > 0.0f ? value / elapsed : 0.0f;
   status.overlapped = value < 0.0f;

   // Contact points.
   PROFILE_SCOPE(K2D_k2dPhysics_findContactPoints);
   k2dVector A[2], B[2];
   U32 na = supportPoints(src, normal, value, A);
   U32 nb = supportPoints(dst, -normal, 0.0f, B);
   if (na == 0 || nb == 0)
      return false;
   if (na == 1 && nb == 1)
   {
      status.contactCount = 1;
      status.sourceContacts[0] = A[0];
      status.destinationContacts[0] = B[0];
   }
   else
   {
      k2dVector t(-normal.y, normal.x);
      k2dVector aLow = A[0], aHigh = na == 2 ? A[1] : A[0];
      k2dVector bLow = B[0], bHigh = nb == 2 ? B[1] : B[0];
      F32 aMin = aLow.dot(t), aMax = aHigh.dot(t), bMin = bLow.dot(t), bMax = bHigh.dot(t);
      // Each side's points come ordered along its own tangent: order them
      // along this one.
      if (aMin > aMax)
      {
         k2dVector p = aLow;
         aLow = aHigh;
         aHigh = p;
         F32 f = aMin;
         aMin = aMax;
         aMax = f;
      }
      if (bMin > bMax)
      {
         k2dVector p = bLow;
         bLow = bHigh;
         bHigh = p;
         F32 f = bMin;
         bMin = bMax;
         bMax = f;
      }
      if (aMax < bMin || bMax < aMin)
         return false;
      if (aMin <= bMin)
      {
         status.sourceContacts[0] = nearestOnSegment(aLow, aHigh, bLow);
         status.destinationContacts[0] = bLow;
      }
      else
      {
         status.sourceContacts[0] = aLow;
         status.destinationContacts[0] = nearestOnSegment(bLow, bHigh, aLow);
      }
      status.contactCount = 1;
      if (aMax > aMin && bMax > bMin)
      {
         if (bMax <= aMax)
         {
            status.sourceContacts[1] = nearestOnSegment(aLow, aHigh, bHigh);
            status.destinationContacts[1] = bHigh;
         }
         else
         {
            status.sourceContacts[1] = aHigh;
            status.destinationContacts[1] = nearestOnSegment(bLow, bHigh, aHigh);
         }
         status.contactCount = 2;
      }
   }
   status.collided = true;
   return true;
}

//-----------------------------------------------------------------------------
// Seams between abutting pieces of one surface.

namespace
{
   k2dVector gSeamPiece[kMax];
   k2dVector gSeamSurface[kMax];

   // The record's collision polygon in world points when the contact tests
   // use it (polygon and full detection); 0 otherwise.
   U32 worldPolygon(const k2dPhysics& record, k2dVector* out)
   {
      const S32 mode = record.getCollisionDetection();
      if (mode != k2dPhysics::DetectPolygon && mode != k2dPhysics::DetectFull)
         return 0;
      const Vector<k2dVector>& poly = record.getCollisionPolygon();
      const U32 n = poly.size();
      if (n < 2 || n > kMax)
         return 0;
      for (U32 i = 0; i < n; i++)
         out[i] = poly[i].transformedBy(record.getRotationMatrix()) + record.getPosition();
      return n;
   }

   // How far the polygon reaches along a direction.
   F32 reach(const k2dVector* p, U32 n, const k2dVector& direction)
   {
      F32 most = p[0].dot(direction);
      for (U32 i = 1; i < n; i++)
      {
         const F32 d = p[i].dot(direction);
         if (d > most)
            most = d;
      }
      return most;
   }

   // Whether the point lies in the convex polygon or within the tolerance of
   // it (beyond no edge's line by more), whichever way it winds.
   bool nearPolygon(const k2dVector* p, U32 n, const k2dVector& point, F32 tolerance)
   {
      if (n == 2)
         return (nearestOnSegment(p[0], p[1], point) - point).lenSquared() <= tolerance * tolerance;
      k2dVector centre(0.0f, 0.0f);
      for (U32 i = 0; i < n; i++)
         centre = centre + p[i];
      centre = centre / F32(n);
      for (U32 i = 0; i < n; i++)
      {
         const k2dVector& a = p[(i + n - 1) % n];
         const k2dVector e = p[i] - a;
         k2dVector outward(e.y, -e.x);
         if (outward.normalise() <= 0.0f)
            continue;
         if ((centre - a).dot(outward) > 0.0f)
            outward = -outward;
         if ((point - a).dot(outward) > tolerance)
            return false;
      }
      return true;
   }

   // When a contact happens within the span: overlaps and touching now at 0.
   F32 contactMoment(const k2dCollisionStatus& status)
   {
      return status.overlapped || status.collisionTime < 0.0f ? 0.0f : status.collisionTime;
   }
}

// Pieces of one surface meet to within the rounding of their placing: a
// thousandth of a unit, and more far from the origin, in proportion to each
// coordinate. Scripts place pieces through the text of a number, six
// significant digits, each coordinate within 5e-6 of its size of where it was
// meant (a hundredth of a unit at x 1,000, a tenth at 10,000), so two
// neighbours may part or overlap by twice that; a tile's place is worked out
// from the area searched, within the rounding of a float.
F32 k2dPhysics::seamTolerance(const k2dVector& p)
{
   const F32 most = K2D::absF(p.x) > K2D::absF(p.y) ? K2D::absF(p.x) : K2D::absF(p.y);
   return 0.001f + 1.5e-5f * most;
}

bool k2dPhysics::isSeamContact(const k2dCollisionStatus& contact, const k2dCollisionStatus& surface)
{
   if (!contact.collided || !surface.collided || contact.contactCount == 0 || contact.contactCount > 2)
      return false;
   const k2dPhysics* source = contact.sourcePhysics;
   const k2dPhysics* piece = contact.destinationPhysics;
   const k2dPhysics* touched = surface.destinationPhysics;
   if (!source || !piece || !touched || surface.sourcePhysics != source)
      return false;
   // A circle (either side's detection) meets a corner along the corner's
   // own normal, not along the line to its centre: rolling over a seam it
   // meets the corner of the piece behind (which it moves away from) as well
   // as of the piece ahead, and over the seam itself the first corner of the
   // piece it is on (surface's own piece, the corner lying on the face the
   // circle touches). Each is a seam.
   const bool round =
      source->getCollisionDetection() == DetectCircle || piece->getCollisionDetection() == DetectCircle;
   if (piece == touched && !round)
      return false;
   k2dVector n = contact.normal, m = surface.normal;
   if (!(n.normalise() > 0.0f) || !(m.normalise() > 0.0f))
      return false;
   // It turns the source back (a circle: or leaves it), along another normal
   // than the surface's.
   if ((!round && !((source->getLinearVelocity() - piece->getLinearVelocity()).dot(n) < 0.0f)) || n.dot(m) > 0.999f)
      return false;
   if (contactMoment(surface) > contactMoment(contact) + K2D::Epsilon)
      return false;
   const U32 pieceCount = worldPolygon(*piece, gSeamPiece);
   const U32 surfaceCount = worldPolygon(*touched, gSeamSurface);
   if (pieceCount == 0 || surfaceCount == 0)
      return false;
   const F32 tolerance = seamTolerance(contact.destinationContacts[0]);
   // The piece continues the surface: it reaches out of it exactly as far.
   if (K2D::absF(reach(gSeamPiece, pieceCount, m) - reach(gSeamSurface, surfaceCount, m)) > tolerance)
      return false;
   // And abuts it where the contact is; a corner of the surface's own piece
   // lies on the face the source touches.
   for (U32 i = 0; i < contact.contactCount; i++)
   {
      const k2dVector& p = contact.destinationContacts[i];
      if (!nearPolygon(gSeamSurface, surfaceCount, p, tolerance))
         return false;
      if (piece == touched && K2D::absF(p.dot(m) - reach(gSeamSurface, surfaceCount, m)) > tolerance)
         return false;
   }
   return true;
}

//-----------------------------------------------------------------------------
// Faces that lie flush against a neighbour.

namespace
{
   k2dVector gNeighbourPiece[kMax];
   // The faces of a piece near a contact point (meetSurface).
   U32 gNearFace[kMax];
   k2dVector gNearNormal[kMax];

   k2dVector centreOf(const k2dVector* p, U32 n)
   {
      k2dVector centre(0.0f, 0.0f);
      for (U32 i = 0; i < n; i++)
         centre = centre + p[i];
      return centre / F32(n);
   }

   // The outward unit normal of the edge from a to b of a convex polygon
   // about its centre, whichever way it winds (zero for a point).
   k2dVector outwardNormal(const k2dVector& a, const k2dVector& b, const k2dVector& centre)
   {
      const k2dVector e = b - a;
      k2dVector o(e.y, -e.x);
      if (!(o.normalise() > 0.0f))
         return k2dVector(0.0f, 0.0f);
      if ((centre - a).dot(o) > 0.0f)
         o = -o;
      return o;
   }

   // The world polygon of a standing neighbour that reaches the point (in
   // gNeighbourPiece, its centre in middle): its vertex count, or 0 for the
   // piece itself, a moving neighbour or one too far to touch the point.
   U32 neighbourReaching(const k2dPhysics* other, const k2dPhysics* piece, const k2dVector& point, F32 tolerance,
                         k2dVector& middle)
   {
      if (!other || other == piece || !other->isStatic())
         return 0;
      const Vector<k2dVector>& poly = other->getCollisionPolygon();
      F32 reach2 = 0.0f;
      for (U32 i = 0; i < poly.size(); i++)
         reach2 = poly[i].lenSquared() > reach2 ? poly[i].lenSquared() : reach2;
      const F32 reachOut = std::sqrt(reach2) + tolerance;
      if ((other->getPosition() - point).lenSquared() > reachOut * reachOut)
         return 0;
      const U32 n = worldPolygon(*other, gNeighbourPiece);
      if (n < 3)
         return 0;
      middle = centreOf(gNeighbourPiece, n);
      return n;
   }

   // Whether a face of a neighbour lies flush against the piece's edge from
   // a to b (outward normal o) about the point q of it: on the same line,
   // facing it, and over the edge on both sides of q (as far as the edge
   // goes) by more than the tolerance.
   bool coveredAt(const k2dVector& a, const k2dVector& b, const k2dVector& o, const k2dVector& q, F32 tolerance,
                  const k2dPhysics* piece, k2dPhysics* const* neighbours, U32 count)
   {
      k2dVector along = b - a;
      const F32 length = along.normalise();
      if (!(length > 0.0f))
         return false;
      const F32 at = (q - a).dot(along);
      const F32 from = at - 2.0f * tolerance > 0.0f ? at - 2.0f * tolerance : 0.0f;
      const F32 to = at + 2.0f * tolerance < length ? at + 2.0f * tolerance : length;
      for (U32 k = 0; k < count; k++)
      {
         // Only a neighbour reaching q can lie against the edge there.
         k2dVector centre;
         const U32 n = neighbourReaching(neighbours[k], piece, q, tolerance, centre);
         for (U32 i = 0; i < n; i++)
         {
            const k2dVector& c = gNeighbourPiece[(i + n - 1) % n];
            const k2dVector& d = gNeighbourPiece[i];
            if (!(outwardNormal(c, d, centre).dot(o) < -0.999f))
               continue;
            if (K2D::absF((c - a).dot(o)) > tolerance || K2D::absF((d - a).dot(o)) > tolerance)
               continue;
            const F32 sc = (c - a).dot(along), sd = (d - a).dot(along);
            const F32 low = sc < sd ? sc : sd, high = sc < sd ? sd : sc;
            if (low <= from + tolerance && high >= to - tolerance)
               return true;
         }
      }
      return false;
   }

   // Whether the piece's face j (from p[j - 1] to p[j]) lies behind a surface
   // that goes on past the piece's corner at q: q is an end of the face, and
   // a neighbour's face on the line of the piece's other face at that corner,
   // turned the same way, reaches the corner from beyond it (ramps of
   // triangle tiles, each touching the next at a corner: the line of their
   // slopes runs on over the corner, and the faces under it there are met
   // only from under the ramp).
   bool continuedAt(const k2dVector* p, U32 n, U32 j, const k2dVector& centre, const k2dVector& q, F32 tolerance,
                    const k2dPhysics* piece, k2dPhysics* const* neighbours, U32 count)
   {
      // The corner, and the piece's other face there from it to far.
      const U32 before = (j + n - 1) % n;
      U32 corner, far;
      if ((p[j] - q).lenSquared() <= tolerance * tolerance)
         corner = j, far = (j + 1) % n;
      else if ((p[before] - q).lenSquared() <= tolerance * tolerance)
         corner = before, far = (before + n - 1) % n;
      else
         return false;
      const k2dVector& v = p[corner];
      const k2dVector o = outwardNormal(v, p[far], centre);
      k2dVector along = p[far] - v;
      if (!(along.normalise() > 0.0f) || !(o.lenSquared() > 0.0f))
         return false;
      for (U32 k = 0; k < count; k++)
      {
         // Only a neighbour reaching the corner can go on from it.
         k2dVector middle;
         const U32 m = neighbourReaching(neighbours[k], piece, v, tolerance, middle);
         for (U32 i = 0; i < m; i++)
         {
            const k2dVector& c = gNeighbourPiece[(i + m - 1) % m];
            const k2dVector& d = gNeighbourPiece[i];
            if (!(outwardNormal(c, d, middle).dot(o) > 0.999f))
               continue;
            if (K2D::absF((c - v).dot(o)) > tolerance || K2D::absF((d - v).dot(o)) > tolerance)
               continue;
            // From the corner (its near end) away from the piece.
            const F32 sc = (c - v).dot(along), sd = (d - v).dot(along);
            const F32 low = sc < sd ? sc : sd, high = sc < sd ? sd : sc;
            if (K2D::absF(high) <= tolerance && low < -2.0f * tolerance)
               return true;
         }
      }
      return false;
   }
}

bool k2dPhysics::meetSurface(k2dCollisionStatus& contact, k2dPhysics* const* neighbours, U32 count)
{
   if (!contact.collided || count == 0 || contact.contactCount == 0 || contact.contactCount > 2)
      return true;
   const k2dPhysics* source = contact.sourcePhysics;
   const k2dPhysics* piece = contact.destinationPhysics;
   // Pieces of one surface stand still together; bodies that move and only
   // meet for a moment are not one.
   if (!source || !piece || !piece->isStatic())
      return true;
   bool besides = false;
   for (U32 k = 0; k < count && !besides; k++)
      besides = neighbours[k] && neighbours[k] != piece && neighbours[k]->isStatic();
   if (!besides)
      return true;
   const S32 mode = source->getCollisionDetection();
   if (mode != DetectCircle && mode != DetectPolygon && mode != DetectFull)
      return true;
   const bool round = mode == DetectCircle;
   const U32 n = worldPolygon(*piece, gSeamSurface);
   if (n < 3)
      return true;
   k2dVector normal = contact.normal;
   if (!(normal.normalise() > 0.0f))
      return true;
   const k2dVector centre = centreOf(gSeamSurface, n);
   F32 shortest = 0.0f;
   for (U32 j = 0; j < n; j++)
   {
      const F32 length = (gSeamSurface[j] - gSeamSurface[(j + n - 1) % n]).len();
      if (j == 0 || length < shortest)
         shortest = length;
   }

   // The faces of the piece at each contact point, and which of them are
   // surface (not flush against a neighbour, nor under a surface that a
   // neighbour carries on past the corner). A point where a surface face
   // meets one that is not is a seam: the surface goes on there over the
   // neighbour.
   bool anySurface = false, oneFace = true, seam = false;
   k2dVector face, faceStart;
   for (U32 i = 0; i < contact.contactCount; i++)
   {
      const k2dVector& q = contact.destinationContacts[i];
      const k2dVector toSource = source->getPosition() - q;
      // Within a quarter of the piece's shortest face, but never finer
      // than the rounding of where it lies (a slab thinner than that).
      const F32 least = 0.25f * shortest > 4.0f * roundingAt(q) ? 0.25f * shortest : 4.0f * roundingAt(q);
      const F32 tolerance = seamTolerance(q) < least ? seamTolerance(q) : least;
      U32 nearCount = 0;
      for (U32 j = 0; j < n; j++)
      {
         const k2dVector& a = gSeamSurface[(j + n - 1) % n];
         const k2dVector& b = gSeamSurface[j];
         if ((nearestOnSegment(a, b, q) - q).lenSquared() <= tolerance * tolerance)
         {
            gNearFace[nearCount] = j;
            gNearNormal[nearCount++] = outwardNormal(a, b, centre);
         }
      }
      U32 faces = 0, surfaces = 0;
      for (U32 k = 0; k < nearCount; k++)
      {
         const k2dVector& o = gNearNormal[k];
         // Of two faces back to back at the point (a piece thinner than the
         // tolerance there), the source meets the one turned towards it.
         bool behind = false;
         for (U32 l = 0; l < nearCount && !behind; l++)
            behind = o.dot(gNearNormal[l]) < -0.99f && o.dot(toSource) < gNearNormal[l].dot(toSource);
         if (behind)
            continue;
         const U32 j = gNearFace[k];
         const k2dVector& a = gSeamSurface[(j + n - 1) % n];
         const k2dVector& b = gSeamSurface[j];
         faces++;
         if (coveredAt(a, b, o, q, tolerance, piece, neighbours, count) ||
             continuedAt(gSeamSurface, n, j, centre, q, tolerance, piece, neighbours, count))
            continue;
         surfaces++;
         if (!anySurface)
         {
            face = o;
            faceStart = a;
            anySurface = true;
         }
         else if (face.dot(o) < 0.999f)
            oneFace = false;
      }
      // Not on the piece's outline (deep in it): left as it is.
      if (faces == 0)
         return true;
      seam = seam || (surfaces > 0 && surfaces < faces);
   }
   if (!anySurface)
   {
      // Met only where the piece lies against its neighbours: inside what
      // they make up together. Kept when the source's centre is inside the
      // piece itself, so that something still moves it out.
      return nearPolygon(gSeamSurface, n, source->getPosition(), 0.0f);
   }
   // A face or a corner of the piece's own is met as it is; so is a source
   // not outside the surface face (a neighbour beyond the span searched may
   // be what hides the piece's other faces).
   if (!seam || !oneFace || !((source->getPosition() - faceStart).dot(face) > 0.0f))
      return true;

   // The contact with the line of the one face that is surface there.
   const F32 elapsed = contact.elapsedTime;
   const k2dVector velocity = source->getLinearVelocity();
   k2dVector points[2];
   U32 m = 1;
   if (round)
      points[0] = source->getPosition() - face * source->getCollisionCircleRadius();
   else
      m = supportPoints(*source, face, 0.0f, points);
   if (m == 0)
      return true;
   F32 gap = (points[0] - faceStart).dot(face);
   if (m == 2 && (points[1] - faceStart).dot(face) < gap)
      gap = (points[1] - faceStart).dot(face);
   const F32 rate = velocity.dot(face);
   // Within the rounding of where the line lies, the source touches it: it
   // is no overlap to push it out of.
   if (gap < 0.0f && -gap <= 4.0f * roundingAt(faceStart))
      gap = 0.0f;
   // Adding zero turns a negative zero into zero: the normal reads (and is
   // written to scripts) as the one met on a single piece.
   face.x += 0.0f;
   face.y += 0.0f;
   contact.normal = face;
   contact.contactCount = m;
   if (gap < 0.0f)
   {
      contact.overlapped = true;
      contact.collisionTime = round ? -elapsed : gap;
      contact.normalisedTime = 0.0f;
      for (U32 k = 0; k < m; k++)
      {
         contact.sourceContacts[k] = points[k];
         contact.destinationContacts[k] = points[k] - face * gap;
      }
      return true;
   }
   if (!(rate < 0.0f) || gap > -rate * elapsed)
      return false;
   const F32 time = gap / -rate;
   contact.overlapped = false;
   contact.collisionTime = time;
   contact.normalisedTime = elapsed > 0.0f ? time / elapsed : 0.0f;
   const k2dVector advance = velocity * time;
   for (U32 k = 0; k < m; k++)
   {
      contact.sourceContacts[k] = points[k] + advance;
      contact.destinationContacts[k] = contact.sourceContacts[k];
   }
   // The line is the piece's, met at a seam with the next: a face worked out
   // from a piece placed far from the origin lies within a few roundings of
   // where its neighbour's does.
   settleTouching(contact, *source, *piece, 4.0f * roundingAt(contact.destinationContacts[0]));
   return true;
}

bool k2dPhysics::uniteSurfaceContacts(k2dCollisionStatus& contact, const k2dCollisionStatus& other)
{
   if (!contact.collided || !other.collided || contact.sourcePhysics != other.sourcePhysics ||
       contact.destinationPhysics == other.destinationPhysics || !contact.destinationPhysics ||
       !other.destinationPhysics || !contact.destinationPhysics->isStatic() || !other.destinationPhysics->isStatic())
      return false;
   const U32 a = contact.contactCount, b = other.contactCount;
   if (a == 0 || a > 2 || b == 0 || b > 2 || contact.overlapped != other.overlapped ||
       K2D::absF(contactMoment(contact) - contactMoment(other)) > K2D::Epsilon)
      return false;
   k2dVector n = contact.normal, m = other.normal;
   if (!(n.normalise() > 0.0f) || !(m.normalise() > 0.0f) || n.dot(m) < 0.99999f)
      return false;
   const k2dVector& base = contact.destinationContacts[0];
   for (U32 i = 0; i < b; i++)
      if (K2D::absF((other.destinationContacts[i] - base).dot(n)) > seamTolerance(base))
         return false;
   // The outermost pairs of points of the two along the surface.
   const k2dVector tangent(-n.y, n.x);
   k2dVector source[4], destination[4];
   for (U32 i = 0; i < a; i++)
      source[i] = contact.sourceContacts[i], destination[i] = contact.destinationContacts[i];
   for (U32 i = 0; i < b; i++)
      source[a + i] = other.sourceContacts[i], destination[a + i] = other.destinationContacts[i];
   U32 low = 0, high = 0;
   for (U32 i = 1; i < a + b; i++)
   {
      if (destination[i].dot(tangent) < destination[low].dot(tangent))
         low = i;
      if (destination[i].dot(tangent) > destination[high].dot(tangent))
         high = i;
   }
   contact.sourceContacts[0] = source[low];
   contact.destinationContacts[0] = destination[low];
   contact.contactCount = 1;
   if ((destination[high] - destination[low]).dot(tangent) > 0.0f)
   {
      contact.sourceContacts[1] = source[high];
      contact.destinationContacts[1] = destination[high];
      contact.contactCount = 2;
   }
   if (other.collisionTime < contact.collisionTime)
   {
      contact.collisionTime = other.collisionTime;
      contact.normalisedTime = other.normalisedTime;
   }
   return true;
}

//-----------------------------------------------------------------------------
// The dispatch.

bool k2dPhysics::calculateCollision(F32 elapsed, k2dCollisionStatus& status)
{
   status.collided = false;
   status.handled = false;
   if (elapsed < 0.0f)
   {
      Con::warn("k2dPhysics::calculateCollision() - Cannot process negative elapsed time! (%f)", elapsed);
      return false;
   }
   k2dPhysics* src = status.sourcePhysics;
   k2dPhysics* dst = status.destinationPhysics;
   if (!src || !dst || !src->isInitialised() || !dst->isInitialised())
   {
      Con::warn("k2dPhysics::calculateCollision() - Cannot proceed without initialisation!");
      return false;
   }
   S32 sm = src->getCollisionDetection(), dm = dst->getCollisionDetection();
   if (sm == DetectCustom)
   {
      k2dSceneObject* owner = status.sourceObject;
      return owner ? owner->detectCustomCollision(elapsed, status) : false;
   }
   if (dm == DetectCustom || sm < 0 || sm > DetectCustom || dm < 0 || dm > DetectCustom)
      return false;
   typedef bool (*Test)(const k2dPhysics&, const k2dPhysics&, F32, k2dCollisionStatus&);
   Test chain[4] = {nullptr, nullptr, nullptr, nullptr};
   U32 count = 0;
   switch (sm * 3 + dm)
   {
   case DetectFull * 3 + DetectFull:
      chain[0] = circleCircle, chain[1] = circlePolygon, chain[2] = polygonCircle, chain[3] = polygonPolygon;
      count = 4;
      break;
   case DetectFull * 3 + DetectCircle:
      chain[0] = circleCircle, chain[1] = polygonCircle, count = 2;
      break;
   case DetectFull * 3 + DetectPolygon:
      chain[0] = circlePolygon, chain[1] = polygonPolygon, count = 2;
      break;
   case DetectCircle * 3 + DetectFull:
      chain[0] = circleCircle, chain[1] = circlePolygon, count = 2;
      break;
   case DetectCircle * 3 + DetectCircle:
      chain[0] = circleCircle, count = 1;
      break;
   case DetectCircle * 3 + DetectPolygon:
      chain[0] = circlePolygon, count = 1;
      break;
   case DetectPolygon * 3 + DetectFull:
      chain[0] = polygonCircle, chain[1] = polygonPolygon, count = 2;
      break;
   case DetectPolygon * 3 + DetectCircle:
      chain[0] = polygonCircle, count = 1;
      break;
   case DetectPolygon * 3 + DetectPolygon:
      chain[0] = polygonPolygon, count = 1;
      break;
   default:
      return false;
   }
   bool result = false;
   for (U32 i = 0; i < count; i++)
   {
      result = chain[i](*src, *dst, elapsed, status);
      if (!result)
         break;
   }
   if (result)
      settleTouching(status, *src, *dst);
   return result;
}
