// The physics record: its setters with their limits, the derived collision
// shapes and mass properties, and movement over a time step.
#include "K2D/k2dPhysics.h"

#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/simBase.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

#include <cmath>
#include <cstdio>

namespace
{
   // The index of each name is the mode number itself, so the order must match the detection
   // modes.
   const char* const kDetectionNames[] = {"FULL", "CIRCLE", "POLYGON", "CUSTOM"};
   // Slot 0 is blank and belongs to no response, which is why the lookups below start at 1.
   const char* const kResponseNames[] = {"", "RIGID", "BOUNCE", "CLAMP", "STICKY", "KILL", "CUSTOM"};

   // Brings an angle into the range from 0 up to but not including 360. For example -90 becomes
   // 270 and 725 becomes 5. The target tests rely on this range.
   F32 wrapDegrees(F32 degrees)
   {
      F32 r = std::fmod(degrees, 360.0f);
      if (r < 0.0f)
         r += 360.0f;
      // fmod of a tiny negative value plus 360 rounds to 360 in floats.
      if (r >= 360.0f)
         r = 0.0f;
      return r;
   }
}

k2dPhysics::k2dPhysics()
{
   setSize(k2dVector(10.0f, 10.0f));
}

k2dPhysics::~k2dPhysics() = default;

// Matches without regard to case and returns the table index as the mode, or DetectInvalid, which
// setCollisionDetection rejects.
S32 k2dPhysics::detectionModeFromName(const char* name)
{
   for (S32 i = 0; i < 4; i++)
      if (strCompareNoCase(name, kDetectionNames[i]) == 0)
         return i;
   return DetectInvalid;
}

const char* k2dPhysics::detectionModeName(S32 mode)
{
   return mode >= 0 && mode < 4 ? kDetectionNames[mode] : "";
}

S32 k2dPhysics::responseModeFromName(const char* name)
{
   for (S32 i = 1; i < 7; i++)
      if (strCompareNoCase(name, kResponseNames[i]) == 0)
         return i;
   return ResponseInvalid;
}

const char* k2dPhysics::responseModeName(S32 mode)
{
   return mode >= 1 && mode < 7 ? kResponseNames[mode] : "";
}

// Puts the record into its starting state for an owner. Most values go through their setters so
// that the active flags and derived shapes are rebuilt along with them.
void k2dPhysics::setupForOwner(SimObject* owner, const char* referenceName)
{
   mOwner = owner;
   mReferenceName = gStringTable->intern(referenceName ? referenceName : "");
   setPhysicsSuppress(false);
   // Both targets are cleared before setPosition and setRotation run below. With an old target
   // still active, those calls could count it as reached and raise a script callback during setup.
   mPositionTarget = PositionTarget();
   mRotationTarget = RotationTarget();
   mMinLinearVelocity = 0.0f;
   mMinAngularVelocity = 0.0f;
   mMaxLinearVelocity = 10000.0f;
   mMaxAngularVelocity = 10000.0f;
   setAtRest();
   mFriction = 0.3f;
   mRestitution = 1.0f;
   mForceScale = 1.0f;
   setDamping(0.0f);
   setPosition(k2dVector(0.0f, 0.0f));
   setAutoRotation(0.0f);
   setRotation(0.0f);
   setConstantForce(k2dVector(0.0f, 0.0f), false);
   // Rebuilds the box polygon from the current size, and through it the mass and inertia when
   // these are automatic.
   setCollisionPolyPrimitive(4);
   mInitialised = true;
}

void k2dPhysics::wakeStepOwner()
{
   // The cast is unchecked, so this may be called only while the owner is a k2dSceneObject.
   static_cast<k2dSceneObject*>(mOwner)->noteStepWork();
}

// Returns false with both flags cleared when there is no owner or it is not a k2dSceneObject.
// Callers may therefore use the flags without testing the result.
bool k2dPhysics::ownerFlip(bool& flipX, bool& flipY) const
{
   flipX = flipY = false;
   const k2dSceneObject* object = dynamic_cast<const k2dSceneObject*>(mOwner);
   if (!object)
      return false;
   flipX = object->getFlipX();
   flipY = object->getFlipY();
   return true;
}

// Runs a script callback on the owner and returns false if the owner did not survive it. After
// false the caller must return at once without touching its members.
bool k2dPhysics::raiseOwnerCallback(const char* name)
{
   if (!mOwner)
      return true;
   // The owner and its id are kept in locals because the script may delete objects, after which
   // the members can no longer be relied on.
   SimObject* owner = mOwner;
   const SimId id = owner->getId();
   // An unchanged removal count proves that nothing was deleted, so the lookup by id is needed
   // only when some object went away.
   const U32 removals = Sim::removalCount();
   Con::executeArgs(owner, 1, name);
   // Objects never registered cannot be deleted by scripts.
   return Sim::removalCount() == removals || id == 0 || Sim::objectById(id) == owner;
}

//-----------------------------------------------------------------------------
// Spatial.

bool k2dPhysics::setPosition(const k2dVector& position)
{
   // Returns false only when reaching the position target led to a callback that deleted the
   // owner.
   mPosition = position;
   mChanged = true;
   noteMotion();
   // positionTargetStep itself calls setPosition, and the busy flag keeps that from recursing. A
   // step of zero time just measures the distance from the new place to the target.
   if (mPositionTarget.active && !mPositionTargetBusy)
      return positionTargetStep(0.0f);
   return true;
}

bool k2dPhysics::setRotation(F32 degrees)
{
   mRotation = wrapDegrees(degrees);
   // The matrices are rebuilt with every change of angle, since forward-only movement and the
   // polygon test read them instead of the angle.
   K2D::rotationMatrix(mRotation, mRotationMatrix, mInverseRotationMatrix);
   mChanged = true;
   noteMotion();
   if (mRotationTarget.active && !mRotationTargetBusy)
      return rotationTargetStep(0.0f, 0.0f);
   return true;
}

void k2dPhysics::setSize(const k2dVector& size)
{
   mSize = size;
   // Negative and near-zero sides become a tiny positive length, so the half size used for the
   // shapes below is never zero.
   if (mSize.x < 0.0f || K2D::nearZero(mSize.x))
      mSize.x = 0.0002f;
   if (mSize.y < 0.0f || K2D::nearZero(mSize.y))
      mSize.y = 0.0002f;
   mHalfSize = mSize * 0.5f;
   mChanged = true;
   noteMotion();
   // Both shapes are scaled from the half size, so they are regenerated only after it has been
   // updated.
   generateCollisionCircle();
   generateCollisionPoly();
}

//-----------------------------------------------------------------------------
// Collision shapes.

void k2dPhysics::setCollisionCircleScale(F32 scale)
{
   if (!K2D::finiteValues("k2dSceneObject::setCollisionCircleScale()", {scale}))
      return;
   mCollisionCircleScale = scale;
   generateCollisionCircle();
}

void k2dPhysics::setCollisionCircleSuperscribed(bool superscribed)
{
   mCollisionCircleSuperscribed = superscribed;
   mChanged = true;
   noteMotion();
   generateCollisionCircle();
}

void k2dPhysics::setCollisionPolyScale(const k2dVector& scale)
{
   if (!K2D::finiteValues("k2dSceneObject::setCollisionPolyScale()", {scale.x, scale.y}))
      return;
   mCollisionPolyScale = scale;
   generateCollisionPoly();
}

// The radius is normally the larger half side times the scale. When superscribed it reaches the
// corners: half sides 4 and 3 give a ratio of 0.75 and a factor of 1.25, so the radius is 5, the
// half diagonal.
void k2dPhysics::generateCollisionCircle()
{
   PROFILE_SCOPE(K2D_k2dPhysics_generateCollisionCircle);
   F32 larger = mHalfSize.x > mHalfSize.y ? mHalfSize.x : mHalfSize.y;
   F32 smaller = mHalfSize.x > mHalfSize.y ? mHalfSize.y : mHalfSize.x;
   F32 r = larger > 0.0f ? smaller / larger : 0.0f;
   F32 scale = mCollisionCircleSuperscribed ? mCollisionCircleScale * std::sqrt(1.0f + r * r)
                                            : mCollisionCircleScale;
   F32 rx = mHalfSize.x * scale, ry = mHalfSize.y * scale;
   mCollisionCircleRadius = rx > ry ? rx : ry;
   mChanged = true;
   noteMotion();
}

// Scales the stored definition by the half size and polygon scale into object space. Rotation is
// left out, and castLinePolygon accounts for it by turning the line instead. With a 10 by 10 size
// and unit scale, (-1, -1) becomes (-5, -5).
void k2dPhysics::generateCollisionPoly()
{
   PROFILE_SCOPE(K2D_k2dPhysics_generateCollisionPoly);
   U32 n = mPolygonDefinition.size();
   if (n == 0)
      return;
   bool flipX, flipY;
   ownerFlip(flipX, flipY);
   F32 sx = mHalfSize.x * mCollisionPolyScale.x;
   F32 sy = mHalfSize.y * mCollisionPolyScale.y;
   if (flipX)
      sx = -sx;
   if (flipY)
      sy = -sy;
   mCollisionPolygon.setSize(n);
   // Mirroring on one axis reverses the winding, so the points are stored backwards to restore it.
   // Mirroring on both axes equals a half turn and keeps the winding.
   bool reverse = flipX != flipY;
   for (U32 i = 0; i < n; i++)
   {
      k2dVector p(sx * mPolygonDefinition[i].x, sy * mPolygonDefinition[i].y);
      mCollisionPolygon[reverse ? n - 1 - i : i] = p;
   }
   // The area may have changed with the shape, so automatic mass and inertia are worked out again.
   updateMassInertia();
}

// Builds a regular polygon in units of the half size. One point sits at the centre, and four
// points take the corners of the box rather than points on the unit circle, so they fill the whole
// size.
void k2dPhysics::setCollisionPolyPrimitive(U32 count)
{
   if (count > K2D::MaxPolygonVertices)
   {
      Con::warn("k2dPhysics::setCollisionPolyPrimitive() - Cannot generate a %d edged collision polygon.  Maximum is %d!",
                S32(count), S32(K2D::MaxPolygonVertices));
      return;
   }
   mPolygonDefinition.setSize(count);
   if (count == 1)
      mPolygonDefinition[0].set(0.0f, 0.0f);
   else if (count == 4)
   {
      mPolygonDefinition[0].set(-1.0f, -1.0f);
      mPolygonDefinition[1].set(1.0f, -1.0f);
      mPolygonDefinition[2].set(1.0f, 1.0f);
      mPolygonDefinition[3].set(-1.0f, 1.0f);
   }
   else
   {
      // The first corner lies one and a half steps round. For three corners the step is 120
      // degrees and the angles are 180, 300 and 420, which gives one corner at (-1, 0) and a
      // vertical side opposite.
      const F64 step = 2.0 * M_PI / F64(count);
      for (U32 i = 0; i < count; i++)
      {
         F64 a = M_PI / F64(count) + F64(i + 1) * step;
         // Rounding leaves tiny values where the axes are crossed; they are
         // zero (a two-point polygon then lies exactly on a line).
         F64 x = std::cos(a), y = std::sin(a);
         mPolygonDefinition[i].set(std::fabs(x) < 1e-9 ? 0.0f : F32(x), std::fabs(y) < 1e-9 ? 0.0f : F32(y));
      }
   }
   generateCollisionPoly();
}

// Takes points in units of the half size, not world units. They must form a convex polygon, in
// either winding.
void k2dPhysics::setCollisionPolyCustom(U32 count, const k2dVector* points)
{
   if (count > K2D::MaxPolygonVertices)
   {
      Con::warn("k2dPhysics::setCollisionPolyCustom() - Cannot generate a %d edged collision polygon.  Maximum is %d!",
                S32(count), S32(K2D::MaxPolygonVertices));
      return;
   }
   // All points are checked before the definition is touched, so a rejected list leaves the old
   // polygon in force.
   for (U32 i = 0; i < count; i++)
      if (!K2D::finiteValues("k2dSceneObject::setCollisionPolyCustom()", {points[i].x, points[i].y}))
         return;
   mPolygonDefinition.setSize(count);
   for (U32 i = 0; i < count; i++)
      mPolygonDefinition[i] = points[i];
   if (!K2D::isConvexPolygon(count, mPolygonDefinition.address()))
   {
      char text[512];
      U32 used = 0;
      text[0] = '\0';
      // snprintf returns the length it wanted, so a truncated pair can push the count past the
      // buffer. The loop test then ends the list before the size subtraction could wrap round.
      for (U32 i = 0; i < count && used + 40 < sizeof(text); i++)
         used += U32(std::snprintf(text + used, sizeof(text) - used, i ? " %f %f" : "%f %f",
                                   points[i].x, points[i].y));
      Con::warn("k2dPhysics::setCollisionPolyCustom() - Polygon is not convex!  Defaulting to Quad! (%s)", text);
      // The fallback regenerates the shape itself, so there is nothing more to do here.
      setCollisionPolyPrimitive(4);
      return;
   }
   if (count >= 3)
   {
      // The canonical winding turns with a positive cross product.
      F32 cross = (mPolygonDefinition[1] - mPolygonDefinition[0]).cross(mPolygonDefinition[2] - mPolygonDefinition[1]);
      if (!(cross > 0.0f))
      {
         // Swaps the points from both ends inwards. With an odd count the middle one stays where
         // it is.
         for (U32 i = 0; i < count / 2; i++)
         {
            k2dVector t = mPolygonDefinition[i];
            mPolygonDefinition[i] = mPolygonDefinition[count - 1 - i];
            mPolygonDefinition[count - 1 - i] = t;
         }
      }
   }
   generateCollisionPoly();
}

void k2dPhysics::setCollisionDetection(S32 mode)
{
   // Only the invalid marker is refused. Other numbers are stored as given, and castLine reports
   // no hit for those it does not handle.
   if (mode == DetectInvalid)
   {
      Con::warn("k2dPhysics::setCollisionDetection() - Invalid collision-detection mode!");
      return;
   }
   mCollisionDetectionMode = mode;
   mChanged = true;
   noteMotion();
}

void k2dPhysics::setCollisionResponse(S32 mode)
{
   if (mode == ResponseInvalid)
   {
      Con::warn("k2dPhysics::setCollisionResponse() - Invalid collision-response mode!");
      return;
   }
   mCollisionResponseMode = mode;
}

//-----------------------------------------------------------------------------
// Mass and material.

void k2dPhysics::setDensity(F32 density)
{
   if (!K2D::finiteValues("k2dSceneObject::setDensity()", {density}))
      return;
   mDensity = density;
   updateMassInertia();
}

// With automatic mass on, a value set here lasts only until the next change of density, size or
// polygon replaces it.
void k2dPhysics::setMass(F32 mass)
{
   if (!K2D::finiteValues("k2dSceneObject::setMass()", {mass}))
      return;
   mMass = mass;
   // An inverse of zero stands for a body that forces cannot accelerate, and it avoids a division
   // by zero.
   mInverseMass = K2D::nearZero(mass) ? 0.0f : 1.0f / mass;
}

void k2dPhysics::setInertialMoment(F32 inertia)
{
   if (!K2D::finiteValues("k2dSceneObject::setInertialMoment()", {inertia}))
      return;
   mInertia = inertia;
   mInverseInertia = K2D::nearZero(inertia) ? 0.0f : 1.0f / inertia;
}

void k2dPhysics::setDamping(F32 damping)
{
   if (!K2D::finiteValues("k2dSceneObject::setDamping()", {damping}))
      return;
   mDamping = damping;
   mDampingActive = K2D::notNearZero(damping);
}

// Derives mass from density and polygon area, then inertia about the object's centre. A polygon of
// 10 by 10 with density 1 gets mass 100 and inertia 100 * 100 / 6, about 1667.
void k2dPhysics::updateMassInertia()
{
   if (!mAutoMassInertia)
      return;
   const Vector<k2dVector>& c = mCollisionPolygon;
   U32 n = c.size();
   // Without positive density or any points, mass and inertia are zero, and addForce and
   // addImpulse then ignore the body.
   if (!(mDensity > 0.0f) || n == 0)
   {
      setMass(0.0f);
      setInertialMoment(0.0f);
      return;
   }
   F32 mass;
   // A point and a segment have no area, so they get fixed multiples of the density instead.
   if (n == 1)
      mass = 5.0f * mDensity;
   else if (n == 2)
      mass = 10.0f * mDensity * 0.5f;
   else
   {
      F32 area2 = 0.0f;
      for (U32 i = 0; i < n; i++)
      {
         const k2dVector& a = c[(i + n - 1) % n];
         const k2dVector& b = c[i];
         // Each term is twice the area of the triangle between the centre and one edge. For the 10
         // by 10 box the four terms of 50 add up to 200, hence the half below.
         area2 += K2D::absF(b.y * a.x - b.x * a.y);
      }
      mass = area2 * mDensity * 0.5f;
   }
   setMass(mass);
   if (n == 1)
   {
      setInertialMoment(0.0f);
      return;
   }
   F32 numerator = 0.0f, denominator = 0.0f;
   for (U32 i = 0; i < n; i++)
   {
      const k2dVector& a = c[(i + n - 1) % n];
      const k2dVector& b = c[i];
      F32 w = K2D::absF(b.y * a.x - b.x * a.y);
      // Weights each edge triangle by its area. In the box each edge contributes 50 * (0 + 50 +
      // 50), so the quotient is 20000 / 200 = 100.
      numerator += w * (b.dot(a) + b.dot(b) + a.dot(a));
      denominator += w;
   }
   // A degenerate polygon (all points on a line through the centre) has no
   // area to turn about: no inertia.
   setInertialMoment(denominator > 0.0f ? numerator / denominator * mass / 6.0f : 0.0f);
}

//-----------------------------------------------------------------------------
// Forces and velocities.

void k2dPhysics::setConstantForce(const k2dVector& force, bool gravitic)
{
   if (!K2D::finiteValues("k2dSceneObject::setConstantForce()", {force.x, force.y}))
      return;
   mConstantForce = force;
   mConstantForceGravitic = gravitic;
   // The flag tests the squared length, so a very weak force is stored but counts as inactive.
   mConstantForceActive = K2D::atLeast(force.lenSquared(), K2D::Epsilon);
   if (mConstantForceActive)
      noteMotion();
}

void k2dPhysics::setAutoRotation(F32 rate)
{
   if (!K2D::finiteValues("k2dSceneObject::setAutoRotation()", {rate}))
      return;
   mAutoRotation = rate;
   mAutoRotationActive = K2D::notNearZero(rate);
   if (mAutoRotationActive)
      noteMotion();
}

void k2dPhysics::setPhysicsSuppress(bool on)
{
   mPhysicsSuppress = on;
   // Suppressing also drops the current velocities and queued forces, so switching it off again
   // does not resume the earlier motion.
   if (on)
      setAtRest();
}

void k2dPhysics::clearNetForces()
{
   mNetForce.set(0.0f, 0.0f);
   mNetAngularForce = 0.0f;
   mNetForcePending = false;
   mNetAngularForcePending = false;
}

void k2dPhysics::setFriction(F32 friction)
{
   if (K2D::finiteValues("k2dSceneObject::setFriction()", {friction}))
      mFriction = friction;
}

void k2dPhysics::setRestitution(F32 restitution)
{
   if (K2D::finiteValues("k2dSceneObject::setRestitution()", {restitution}))
      mRestitution = restitution;
}

void k2dPhysics::setForceScale(F32 scale)
{
   if (K2D::finiteValues("k2dSceneObject::setForceScale()", {scale}))
      mForceScale = scale;
}

// Clears velocities and queued forces only. A constant force and auto rotation stay set, so the
// body can still turn by itself afterwards.
void k2dPhysics::setAtRest()
{
   mLinearVelocity.set(0.0f, 0.0f);
   mAngularVelocity = 0.0f;
   mLinearVelocityActive = false;
   mAngularVelocityActive = false;
   clearNetForces();
}

void k2dPhysics::stopLinearMotion()
{
   // The queued force goes too, otherwise the next updateNetVelocity would set the body moving
   // again.
   mNetForce.set(0.0f, 0.0f);
   mNetForcePending = false;
   mLinearVelocity.set(0.0f, 0.0f);
   mLinearVelocityActive = false;
}

void k2dPhysics::stopAngularMotion()
{
   mNetAngularForce = 0.0f;
   mNetAngularForcePending = false;
   mAngularVelocity = 0.0f;
   mAngularVelocityActive = false;
}

// Adds to the force queued for the next updateNetVelocity. Bodies that are immovable or have no
// mass ignore it.
void k2dPhysics::addForce(const k2dVector& force)
{
   if (mImmovable || K2D::nearZero(mMass))
      return;
   mNetForce = mNetForce + force * mForceScale;
   mNetForcePending = K2D::atLeast(mNetForce.lenSquared(), K2D::Epsilon);
   // Forces that cancel out leave an exact zero and nothing pending, so no rounding residue builds
   // up.
   if (!mNetForcePending)
      mNetForce.set(0.0f, 0.0f);
   else
      noteMotion();
}

void k2dPhysics::addImpulse(const k2dVector& impulse)
{
   if (mImmovable || K2D::nearZero(mMass))
      return;
   // The impulse changes the velocity at once and is not divided by the mass. The speed limits
   // still apply.
   setLinearVelocity(mLinearVelocity + impulse * mForceScale);
}

void k2dPhysics::setLinearVelocity(const k2dVector& velocity)
{
   if (!K2D::finiteValues("k2dSceneObject::setLinearVelocity()", {velocity.x, velocity.y}))
      return;
   k2dVector v = velocity;
   F32 length = v.len();
   // Too fast a velocity is shortened but keeps its direction: (6, 8) with a maximum of 5 becomes
   // (3, 4). One below the minimum is stopped, not raised to it.
   if (length > mMaxLinearVelocity)
   {
      if (length > 0.0f)
         v = v * (mMaxLinearVelocity / length);
   }
   else if (length < mMinLinearVelocity)
      v.set(0.0f, 0.0f);
   // Values too small to count as motion become exactly zero, so the flag and the stored velocity
   // agree.
   mLinearVelocityActive = K2D::atLeast(v.lenSquared(), K2D::Epsilon);
   if (!mLinearVelocityActive)
      v.set(0.0f, 0.0f);
   else
      noteMotion();
   mLinearVelocity = v;
}

void k2dPhysics::setAngularVelocity(F32 velocity)
{
   if (!K2D::finiteValues("k2dSceneObject::setAngularVelocity()", {velocity}))
      return;
   F32 w = velocity;
   F32 magnitude = K2D::absF(w);
   // Limits the size of the turn rate and keeps its sign. As with linear speed, a rate under the
   // minimum becomes zero.
   if (magnitude > mMaxAngularVelocity)
      w = w < 0.0f ? -mMaxAngularVelocity : mMaxAngularVelocity;
   else if (magnitude < mMinAngularVelocity)
      w = 0.0f;
   mAngularVelocityActive = K2D::atLeast(K2D::absF(w), K2D::Epsilon);
   if (!mAngularVelocityActive)
      w = 0.0f;
   else
      noteMotion();
   mAngularVelocity = w;
}

k2dVector k2dPhysics::getPointVelocity(const k2dVector& worldPoint) const
{
   // Radians per second, positive the other way round from the angular
   // velocity's degrees (y grows downwards).
   const F32 w = -mAngularVelocity * F32(M_PI) / 180.0f;
   // At 90 degrees per second w is about -1.57, so a point one unit to the right of the centre
   // gains about 1.57 in y, which is downwards.
   const k2dVector r = worldPoint - mPosition;
   return k2dVector(mLinearVelocity.x + r.y * w, mLinearVelocity.y - r.x * w);
}

void k2dPhysics::setMinLinearVelocity(F32 v)
{
   if (!K2D::finiteValues("k2dSceneObject::setMinLinearVelocity()", {v}))
      return;
   // The minimum is capped by the current maximum, so when raising both, set the maximum first.
   mMinLinearVelocity = v < mMaxLinearVelocity ? v : mMaxLinearVelocity;
}

void k2dPhysics::setMaxLinearVelocity(F32 v)
{
   if (!K2D::finiteValues("k2dSceneObject::setMaxLinearVelocity()", {v}))
      return;
   // The present velocity is not cut here. The new limit takes effect the next time
   // setLinearVelocity runs.
   mMaxLinearVelocity = v < 0.0f ? 0.0f : v;
}

void k2dPhysics::setMinAngularVelocity(F32 v)
{
   if (!K2D::finiteValues("k2dSceneObject::setMinAngularVelocity()", {v}))
      return;
   mMinAngularVelocity = v < mMaxAngularVelocity ? v : mMaxAngularVelocity;
}

void k2dPhysics::setMaxAngularVelocity(F32 v)
{
   if (!K2D::finiteValues("k2dSceneObject::setMaxAngularVelocity()", {v}))
      return;
   mMaxAngularVelocity = v < 0.0f ? 0.0f : v;
}

//-----------------------------------------------------------------------------
// Targets.

void k2dPhysics::setPositionTarget(const k2dVector& target, bool autoStop, bool callback, bool snap, F32 margin)
{
   if (!K2D::finiteValues("k2dSceneObject::setPositionTarget()", {target.x, target.y, margin}))
      return;
   // Setting a target does not steer the body or test where it is now. Arrival is noticed by the
   // next setPosition or movement step.
   mPositionTarget.active = true;
   mPositionTarget.target = target;
   mPositionTarget.autoStop = autoStop;
   mPositionTarget.callback = callback;
   mPositionTarget.snap = snap;
   F32 m = K2D::absF(margin);
   // The margin has a floor because movement in floats would rarely land on the target exactly.
   mPositionTarget.margin = m < 0.001f ? 0.001f : m;
}

void k2dPhysics::setRotationTarget(F32 degrees, bool autoStop, bool callback, bool snap, F32 margin)
{
   if (!K2D::finiteValues("k2dSceneObject::setRotationTarget()", {degrees, margin}))
      return;
   mRotationTarget.active = true;
   // Wrapped like mRotation, so that the two can be compared directly.
   mRotationTarget.target = wrapDegrees(degrees);
   mRotationTarget.autoStop = autoStop;
   mRotationTarget.callback = callback;
   mRotationTarget.snap = snap;
   mRotationTarget.margin = margin;
}

// Moves the body by its velocity and checks whether the path passed near the target, so a fast
// body cannot jump over it unnoticed. With zero time it only checks the present place.
bool k2dPhysics::positionTargetStep(F32 dt)
{
   if (!mPositionTarget.active || mPositionTargetBusy)
      return true;
   mPositionTargetBusy = true;
   const k2dVector target = mPositionTarget.target;
   F32 d;
   if (K2D::nearZero(dt))
      d = (target - mPosition).len();
   else
   {
      k2dVector old = mPosition;
      k2dVector s = mLinearVelocity * dt;
      // The result can be ignored, because with the busy flag set setPosition does not test the
      // target and returns true.
      setPosition(old + s);
      F32 s2 = s.lenSquared();
      // The fraction of the step at which the path is closest to the target. From (0, 0) with a
      // step of (10, 0) and a target at (4, 1) it is 0.4, and the distance there is 1. Outside 0
      // to 1 the closest point is not on this step, and a zero step yields -1.
      F32 f = s2 > 0.0f ? s.dot(target - old) / s2 : -1.0f;
      if (!K2D::atLeast(f, 0.0f) || !K2D::atMost(f, 1.0f))
      {
         mPositionTargetBusy = false;
         return true;
      }
      d = (old + s * f - target).len();
   }
   if (K2D::atMost(d, mPositionTarget.margin))
   {
      // Cleared before the callback so that a handler can set a new target and have it last.
      mPositionTarget.active = false;
      if (mPositionTarget.autoStop)
         setLinearVelocity(k2dVector(0.0f, 0.0f));
      if (mPositionTarget.snap)
         setPosition(target);
      // A handler that deletes the object ends its work here.
      if (mPositionTarget.callback && !raiseOwnerCallback("onPositionTarget"))
         return false;
   }
   // The flag is reset only when the owner is still there, as the early return above must not
   // write to members.
   mPositionTargetBusy = false;
   return true;
}

bool k2dPhysics::rotationTargetStep(F32 rate, F32 dt)
{
   if (!mRotationTarget.active || mRotationTargetBusy)
      return true;
   mRotationTargetBusy = true;
   // The starting angle is copied because setRotation below overwrites it with the wrapped end
   // angle.
   const F32 c = mRotation, m = mRotationTarget.margin, T = mRotationTarget.target;
   bool reached;
   if (K2D::nearZero(dt) || K2D::nearZero(rate))
      reached = K2D::atMost(K2D::absF(c - T), m);
   else
   {
      F32 s = rate * dt;
      F32 e = c + s;
      setRotation(e);
      // A sweep of a full turn passes through every angle, so the target must have been met.
      if (K2D::atLeast(K2D::absF(s + m), 360.0f))
         reached = true;
      else if (e < 0.0f)
         reached = K2D::atMost(T, c + m) || K2D::atLeast(T, e - m + 360.0f);
      else if (e > 360.0f)
         reached = K2D::atLeast(T, c - m) || K2D::atMost(T, e + m - 360.0f);
      else
      {
         F32 lo = c < e ? c : e, hi = c < e ? e : c;
         reached = K2D::atLeast(T, lo - m) && K2D::atMost(T, hi + m);
      }
   }
   if (reached)
   {
      mRotationTarget.active = false;
      if (mRotationTarget.autoStop)
      {
         // Either rate can drive the turning, so both must be cleared to stop it.
         setAngularVelocity(0.0f);
         setAutoRotation(0.0f);
      }
      if (mRotationTarget.snap)
         setRotation(T);
      if (mRotationTarget.callback && !raiseOwnerCallback("onRotationTarget"))
         return false;
   }
   mRotationTargetBusy = false;
   return true;
}

//-----------------------------------------------------------------------------
// Movement over a step.

void k2dPhysics::updateNetVelocity(F32 dt)
{
   // Turns the queued forces into a velocity change. A force of 20 on a mass of 4 over 0.5 seconds
   // adds 2.5.
   if (!mNetForcePending && !mNetAngularForcePending)
      return;
   PROFILE_SCOPE(K2D_k2dPhysics_updateNetVelocity);
   if (!mPhysicsSuppress)
   {
      if (mNetForcePending)
         setLinearVelocity(mLinearVelocity + mNetForce * (mInverseMass * dt));
      if (mNetAngularForcePending)
         setAngularVelocity(mInverseInertia * dt * mNetAngularForce + mAngularVelocity);
   }
   // Forces act for a single step and must be added again for the next. While physics is
   // suppressed they are dropped without effect.
   clearNetForces();
}

void k2dPhysics::updateGrossVelocity(F32 dt)
{
   if (!mDampingActive)
      return;
   PROFILE_SCOPE(K2D_k2dPhysics_updateGrossVelocity);
   // The fraction of velocity lost in this step. Damping 0.5 over 0.1 seconds takes 5 percent, so
   // a speed of 10 becomes 9.5.
   F32 k = mDamping * dt;
   if (mLinearVelocityActive)
   {
      F32 s = mLinearVelocity.len();
      F32 ns = s - s * k;
      // With strong damping or a long step the fraction can exceed 1. The body then stops instead
      // of moving backwards.
      if (ns < 0.0f)
         ns = 0.0f;
      k2dVector v = mLinearVelocity;
      if (s > 0.0f)
         v = v * (ns / s);
      setLinearVelocity(v);
   }
   if (mAngularVelocityActive)
   {
      F32 w = mAngularVelocity;
      F32 nw = w - w * k;
      // Stops the turning once damping would carry the rate through zero, whichever way it turns.
      if ((w >= 0.0f && nw <= 0.0f) || (w < 0.0f && nw >= 0.0f))
         nw = 0.0f;
      setAngularVelocity(nw);
   }
}

bool k2dPhysics::updateTurning(F32 dt)
{
   if (!mAngularVelocityActive && !mAutoRotationActive)
      return true;
   // Auto rotation replaces the angular velocity while it is active; the two are not added.
   F32 rate = mAutoRotationActive ? mAutoRotation : mAngularVelocity;
   return mRotationTarget.active ? rotationTargetStep(rate, dt) : setRotation(mRotation + rate * dt);
}

bool k2dPhysics::updateSpatials(F32 dt)
{
   PROFILE_SCOPE(K2D_k2dPhysics_updateSpatials);
   // Turning comes first because forward-only movement uses the new rotation. False means a
   // callback deleted the owner, so the step must end here.
   if (!updateTurning(dt))
      return false;
   if (mLinearVelocityActive)
   {
      if (mForwardOnly)
      {
         F32 speed = mLinearVelocity.len();
         // Only the speed is taken from the velocity, and the direction comes from the rotation.
         // At rotation 0 a speed of 10 over 0.1 seconds moves the body by (0, -1), which is up.
         k2dVector offset = k2dVector(0.0f, -dt * speed).transformedBy(mRotationMatrix);
         return setPosition(mPosition + offset);
      }
      if (mPositionTarget.active)
         return positionTargetStep(dt);
      return setPosition(mPosition + mLinearVelocity * dt);
   }
   return true;
}

//-----------------------------------------------------------------------------
// Segment tests.

bool k2dPhysics::castLine(const k2dVector& start, const k2dVector& end, k2dVector& normal, F32& time) const
{
   switch (mCollisionDetectionMode)
   {
   case DetectFull:
      // The circle is a cheap first test. After a hit on it the polygon decides, and its normal
      // and time replace those of the circle.
      if (!castLineCircle(start, end, normal, time))
         return false;
      return castLinePolygon(start, end, normal, time);
   case DetectCircle:
      return castLineCircle(start, end, normal, time);
   case DetectPolygon:
      return castLinePolygon(start, end, normal, time);
   default:
      return false;
   }
}

bool k2dPhysics::castLineCircle(const k2dVector& start, const k2dVector& end, k2dVector& normal, F32& time) const
{
   k2dVector d = end - start;
   k2dVector w = mPosition - start;
   // The normal is perpendicular to the line, not to the circle, and is set before the early
   // returns.
   normal = k2dVector(-d.y, d.x);
   normal.normalise();
   // A line starting inside the circle hits at once, at time 0.
   if (w.len() <= mCollisionCircleRadius)
   {
      time = 0.0f;
      return true;
   }
   F32 d2 = d.lenSquared();
   if (d2 == 0.0f)
      return false;
   F32 f = w.dot(d) / d2;
   if (f < 0.0f || f > 1.0f)
      return false;
   if (!K2D::atMost((start + d * f - mPosition).len(), mCollisionCircleRadius))
      return false;
   // The time is that of the closest approach, not of first contact. From (0, 0) to (10, 0) with
   // the centre at (4, 1) and radius 2 it is 0.4.
   time = f;
   return true;
}

bool k2dPhysics::castLinePolygon(const k2dVector& start, const k2dVector& end, k2dVector& normal, F32& time) const
{
   // A point or a segment has no inside to clip against.
   U32 n = mCollisionPolygon.size();
   if (n < 3)
      return false;
   // The line is brought into the polygon's unrotated space, so the stored points can be used as
   // they are.
   k2dVector a = (start - mPosition).transformedBy(mInverseRotationMatrix);
   k2dVector d = (end - start).transformedBy(mInverseRotationMatrix);
   // The part of the line still inside the edges tested so far. Each edge can only narrow it, and
   // an empty range is a miss.
   F32 enter = 0.0f, leave = 1.0f;
   normal.set(0.0f, 0.0f);
   for (U32 i = 0; i < n; i++)
   {
      const k2dVector& p = mCollisionPolygon[(i + n - 1) % n];
      const k2dVector& c = mCollisionPolygon[i];
      // Points outwards given the polygon's winding. The edge from (-5, -5) to (5, -5) gives (0,
      // -10), which is up.
      k2dVector en(c.y - p.y, -(c.x - p.x));
      F32 num = en.dot(p - a);
      F32 den = en.dot(d);
      // The line runs along this edge. A negative value means it lies wholly outside, otherwise
      // the edge sets no limit.
      if (K2D::nearZero(den))
      {
         if (num < 0.0f)
            return false;
         continue;
      }
      F32 t = num / den;
      if (den < 0.0f)
      {
         if (t > leave)
            return false;
         // The latest entry is the real contact, so its edge supplies the normal, turned back into
         // world space. A line starting inside never gets here and reports time 0 with a zero
         // normal.
         if (t > enter)
         {
            enter = t;
            normal = en.transformedBy(mRotationMatrix);
            normal.normalise();
         }
      }
      else
      {
         if (t < enter)
            return false;
         if (t < leave)
            leave = t;
      }
   }
   // Touching only at the very end of the line does not count as a hit.
   if (enter >= 1.0f)
      return false;
   time = enter;
   return true;
}
