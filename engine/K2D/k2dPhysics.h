// k2dPhysics: everything physical about one thing in a 2D scene: position,
// size and rotation, the collision circle and convex polygon, detection and
// response modes, mass properties, velocities with their limits, forces,
// damping, automatic rotation and position and rotation targets. Every
// setter keeps the derived values (matrices, inverses, circle radius, scaled
// polygon, mass and inertia, active flags) current so that the per-step
// passes only read them.
//
// k2dCollisionStatus: one contact between two records.
#pragma once

#include "K2D/k2dUtility.h"
#include "core/stringTable.h"

class SimObject;
class k2dSceneGraph;
class k2dSceneObject;
class Stream;

class k2dPhysics;

struct k2dCollisionStatus
{
   bool handled = false;
   bool collided = false;
   bool overlapped = false;
   bool sourceSendsPhysics = false;
   bool destinationReceivesPhysics = false;
   k2dSceneObject* sourceObject = nullptr;
   k2dSceneObject* destinationObject = nullptr;
   k2dPhysics* sourcePhysics = nullptr;
   k2dPhysics* destinationPhysics = nullptr;
   k2dVector normal;
   F32 normalisedTime = 0.0f;
   F32 collisionTime = 0.0f;
   F32 elapsedTime = 0.0f;
   U32 contactCount = 0;
   k2dVector sourceContacts[2];
   k2dVector destinationContacts[2];

   void reset() { *this = k2dCollisionStatus(); }
};

class k2dPhysics
{
public:
   enum DetectionMode : S32
   {
      DetectFull = 0,
      DetectCircle = 1,
      DetectPolygon = 2,
      DetectCustom = 3,
      DetectInvalid = 4,
   };
   enum ResponseMode : S32
   {
      ResponseNone = 0,
      ResponseRigid = 1,
      ResponseBounce = 2,
      ResponseClamp = 3,
      ResponseSticky = 4,
      ResponseKill = 5,
      ResponseCustom = 6,
      ResponseInvalid = 7,
   };

   struct PositionTarget
   {
      bool active = false;
      k2dVector target;
      bool autoStop = false;
      bool callback = false;
      bool snap = false;
      F32 margin = 0.0f;
   };
   struct RotationTarget
   {
      bool active = false;
      F32 target = 0.0f;
      bool autoStop = false;
      bool callback = false;
      bool snap = false;
      F32 margin = 0.0f;
   };

   k2dPhysics();
   virtual ~k2dPhysics();

   // ---- names of the modes (case-insensitive; unknown names give the
   // invalid value, unknown values "")
   static S32 detectionModeFromName(const char* name);
   static const char* detectionModeName(S32 mode);
   static S32 responseModeFromName(const char* name);
   static const char* responseModeName(S32 mode);

   void setupForOwner(SimObject* owner, const char* referenceName);
   bool isInitialised() const { return mInitialised; }
   SimObject* getOwner() const { return mOwner; }
   InternedString getReferenceName() const { return mReferenceName; }

   // ---- spatial
   // setPosition, setRotation, updateSpatials and the target steps run the
   // owner's "onPositionTarget" / "onRotationTarget" when a target is
   // reached. They return false when that script deleted the owner, and with
   // it this record: the caller then touches nothing of either.
   bool setPosition(const k2dVector& position);
   bool setRotation(F32 degrees);
   void setSize(const k2dVector& size);
   const k2dVector& getPosition() const { return mPosition; }
   F32 getRotation() const { return mRotation; }
   const k2dVector& getSize() const { return mSize; }
   const k2dVector& getHalfSize() const { return mHalfSize; }
   const k2dRotationMatrix& getRotationMatrix() const { return mRotationMatrix; }
   const k2dRotationMatrix& getInverseRotationMatrix() const { return mInverseRotationMatrix; }
   bool isChanged() const { return mChanged; }
   void setChanged()
   {
      mChanged = true;
      noteMotion();
   }
   // Makes the owner (a scene object: this is its own record) the object
   // whose steps this record's motion and changes give work.
   void setStepOwner() { mStepOwned = true; }
   // Whether the owner is among the objects its scene steps (kept here,
   // beside what every step of a moving object touches).
   bool isStepActive() const { return mStepActive; }
   void setStepActive(bool on) { mStepActive = on; }
   // Nothing in the record moves, turns, pushes or changes its owner in a
   // step: no velocity, turn, force, pending force or unapplied change.
   bool isStill() const
   {
      return !mChanged && !mLinearVelocityActive && !mAngularVelocityActive && !mAutoRotationActive &&
             !mNetForcePending && !mNetAngularForcePending && !mConstantForceActive;
   }
   void clearChanged() { mChanged = false; }

   // ---- collision shapes and modes
   void setCollisionCircleScale(F32 scale);
   void setCollisionCircleSuperscribed(bool superscribed);
   void setCollisionPolyScale(const k2dVector& scale);
   void setCollisionPolyPrimitive(U32 count);
   void setCollisionPolyCustom(U32 count, const k2dVector* points);
   void setCollisionDetection(S32 mode);
   void setCollisionResponse(S32 mode);
   void setCollisionMaxIterations(U32 iterations) { mCollisionMaxIterations = iterations; }
   void generateCollisionCircle();
   void generateCollisionPoly();
   F32 getCollisionCircleRadius() const { return mCollisionCircleRadius; }
   F32 getCollisionCircleScale() const { return mCollisionCircleScale; }
   bool getCollisionCircleSuperscribed() const { return mCollisionCircleSuperscribed; }
   const k2dVector& getCollisionPolyScale() const { return mCollisionPolyScale; }
   const Vector<k2dVector>& getPolygonDefinition() const { return mPolygonDefinition; }
   const Vector<k2dVector>& getCollisionPolygon() const { return mCollisionPolygon; }
   S32 getCollisionDetection() const { return mCollisionDetectionMode; }
   S32 getCollisionResponse() const { return mCollisionResponseMode; }
   U32 getCollisionMaxIterations() const { return mCollisionMaxIterations; }

   // ---- mass and material
   void setDensity(F32 density);
   void setMass(F32 mass);
   void setInertialMoment(F32 inertia);
   void setAutoMassInertia(bool on) { mAutoMassInertia = on; }
   void setImmovable(bool on) { mImmovable = on; }
   // Material and motion values refuse infinities and NaN (console error,
   // old value kept), like every value a script sets.
   void setFriction(F32 friction);
   void setRestitution(F32 restitution);
   void setForceScale(F32 scale);
   void setDamping(F32 damping);
   void updateMassInertia();
   F32 getDensity() const { return mDensity; }
   F32 getMass() const { return mMass; }
   F32 getInertia() const { return mInertia; }
   F32 getInverseMass() const { return mInverseMass; }
   F32 getInverseInertia() const { return mInverseInertia; }
   bool getAutoMassInertia() const { return mAutoMassInertia; }
   bool getImmovable() const { return mImmovable; }
   F32 getFriction() const { return mFriction; }
   F32 getRestitution() const { return mRestitution; }
   F32 getForceScale() const { return mForceScale; }
   F32 getDamping() const { return mDamping; }
   bool isStatic() const { return mImmovable || K2D::nearZero(mMass); }

   // ---- forces and movement settings
   void setConstantForce(const k2dVector& force, bool gravitic);
   const k2dVector& getConstantForce() const { return mConstantForce; }
   bool getConstantForceActive() const { return mConstantForceActive; }
   bool getConstantForceGravitic() const { return mConstantForceGravitic; }
   void setAutoRotation(F32 rate);
   F32 getAutoRotation() const { return mAutoRotation; }
   bool getAutoRotationActive() const { return mAutoRotationActive; }
   void setForwardMovementOnly(bool on) { mForwardOnly = on; }
   bool getForwardMovementOnly() const { return mForwardOnly; }
   void setPhysicsSuppress(bool on);
   bool getPhysicsSuppress() const { return mPhysicsSuppress; }
   void addForce(const k2dVector& force);
   void addImpulse(const k2dVector& impulse);
   void setAtRest();
   void stopLinearMotion();
   void stopAngularMotion();

   // ---- velocities
   void setLinearVelocity(const k2dVector& velocity);
   void setAngularVelocity(F32 velocity);
   void setMinLinearVelocity(F32 v);
   void setMaxLinearVelocity(F32 v);
   void setMinAngularVelocity(F32 v);
   void setMaxAngularVelocity(F32 v);
   const k2dVector& getLinearVelocity() const { return mLinearVelocity; }
   F32 getAngularVelocity() const { return mAngularVelocity; }
   F32 getMinLinearVelocity() const { return mMinLinearVelocity; }
   F32 getMaxLinearVelocity() const { return mMaxLinearVelocity; }
   F32 getMinAngularVelocity() const { return mMinAngularVelocity; }
   F32 getMaxAngularVelocity() const { return mMaxAngularVelocity; }
   bool getLinearVelocityActive() const { return mLinearVelocityActive; }
   bool getAngularVelocityActive() const { return mAngularVelocityActive; }
   // The velocity of a world point moving with the record (its linear
   // velocity and its turning about the centre).
   k2dVector getPointVelocity(const k2dVector& worldPoint) const;
   const k2dVector& getNetForce() const { return mNetForce; }
   F32 getNetAngularForce() const { return mNetAngularForce; }
   void clearNetForces();

   // ---- targets
   void setPositionTarget(const k2dVector& target, bool autoStop, bool callback, bool snap, F32 margin);
   void clearPositionTarget() { mPositionTarget.active = false; }
   void setRotationTarget(F32 degrees, bool autoStop, bool callback, bool snap, F32 margin);
   void clearRotationTarget() { mRotationTarget.active = false; }
   const PositionTarget& getPositionTarget() const { return mPositionTarget; }
   const RotationTarget& getRotationTarget() const { return mRotationTarget; }

   // ---- movement over a time step
   void updateNetVelocity(F32 dt);
   void updateGrossVelocity(F32 dt);
   bool updateSpatials(F32 dt);
   // The turning part of updateSpatials alone.
   bool updateTurning(F32 dt);
   bool positionTargetStep(F32 dt);
   bool rotationTargetStep(F32 rate, F32 dt);

   // ---- collision detection and response
   // Fills the status for the pair it names (sourcePhysics and
   // destinationPhysics); true when they touch within the span.
   static bool calculateCollision(F32 elapsed, k2dCollisionStatus& status);
   // Whether contact meets only the seam between two pieces of one surface
   // that the source already touches in surface: a floor, wall or ramp
   // pieced from tiles or abutting polygons. It is so when contact turns the
   // source back against its motion, along a normal that is not surface's;
   // surface is met no later; the destination of contact continues that of
   // surface level along surface's normal; and every point of contact lies
   // on surface's polygon. A body sliding along such a surface meets these
   // edges at every seam, though no body can reach them from outside.
   static bool isSeamContact(const k2dCollisionStatus& contact, const k2dCollisionStatus& surface);
   // How far apart pieces of one surface may meet about a world point: the
   // rounding of where scripts and tile layers place them.
   static F32 seamTolerance(const k2dVector& p);
   // Reads a contact again against the pieces beside its destination: the
   // records of the other objects and tiles the source was tested against in
   // the same search, and of the tiles touching the area searched. A face of
   // the destination's polygon that lies flush against a face of a neighbour
   // (a floor, wall or slab pieced from tiles or abutting sprites) is no
   // surface: nothing reaches it from outside; nor is one that lies under a
   // face of the destination's that a neighbour's face carries on along its
   // line past their common corner (a ramp of triangle tiles touching at
   // corners), at that corner. A contact met only on such faces is dropped
   // (false). One met where such a face ends at a corner whose other face is
   // the only surface there is the contact with that face, and is measured
   // again against its line (the surface the pieces continue): normal, time,
   // overlap and contact points, as against one piece, touching within the
   // rounding of where the line lies; dropped when the source neither touches
   // nor reaches that line in the span. Anything else is left as it is.
   static bool meetSurface(k2dCollisionStatus& contact, k2dPhysics* const* neighbours, U32 count);
   // Unites into contact another contact of the same source, at the same
   // moment, with another standing piece of the same flat surface (the same
   // normal, its points on the same line): the pieces meet the source as one
   // piece would, with one contact over the span of both. False (nothing
   // changed) when other is no such contact.
   static bool uniteSurfaceContacts(k2dCollisionStatus& contact, const k2dCollisionStatus& other);
   // Both return false when a target callback run by the separation deleted
   // the owner of either record: the status's records must not be touched.
   static bool resolveCollision(k2dCollisionStatus& status);
   static bool resolveOverlap(k2dCollisionStatus& status);
   static void resolveForwardCollision(k2dCollisionStatus& status);
   static void mergeContacts(k2dCollisionStatus& status);
   static void mirrorCollisionStatus(const k2dCollisionStatus& status, k2dCollisionStatus& mirrored);
   // Adds the contact to this record's history (bounded, near ones skipped).
   void addContactHistory(const k2dCollisionStatus& status);

   // ---- debug drawing (GL lines; the caller sets the view)
   // The collision circle and/or polygon by detection mode, in the current
   // colour.
   void drawCollisionOutline() const;
   // One line strip through the contact history: red where the contact was
   // an overlap, else green.
   void drawContactHistory();

   // ---- segment test against the collision shape: time 0..1 and the
   // surface normal on a hit
   bool castLine(const k2dVector& start, const k2dVector& end, k2dVector& normal, F32& time) const;
   bool castLineCircle(const k2dVector& start, const k2dVector& end, k2dVector& normal, F32& time) const;
   bool castLinePolygon(const k2dVector& start, const k2dVector& end, k2dVector& normal, F32& time) const;

   // ---- contact history (drawn by the debug overlay)
   Vector<k2dCollisionStatus>& getContactHistory() { return mContactHistory; }
   bool getContactHistoryEnabled() const { return mContactHistoryEnabled; }
   void setContactHistoryEnabled(bool on) { mContactHistoryEnabled = on; }

   // ---- the "2DPM" stream section (k2dPhysicsStream.cpp)
   // Writes nothing (and succeeds) when serialiseId equals lastSerialiseId;
   // flags are the caller's and unused here.
   virtual bool saveStream(Stream& stream, U32 serialiseId, U32 flags);
   // The caller's load context (scene graph, reference list, copy flag) is
   // passed through untouched.
   virtual bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy);
   void setReferenceName(const char* name);

   k2dPhysics(const k2dPhysics&) = delete;
   k2dPhysics& operator=(const k2dPhysics&) = delete;

private:
   bool ownerFlip(bool& flipX, bool& flipY) const;
   // Tells the step owner it has work in the scene's steps (when it is not
   // among the objects its scene steps already).
   void noteMotion()
   {
      if (!mStepActive && mStepOwned)
         wakeStepOwner();
   }
   void wakeStepOwner();
   // False when the script deleted the owner.
   bool raiseOwnerCallback(const char* name);

   bool mInitialised = false;
   bool mChanged = true;
   bool mStepActive = false;
   bool mStepOwned = false;
   SimObject* mOwner = nullptr;
   InternedString mReferenceName = nullptr;
   Vector<k2dVector> mPolygonDefinition;
   Vector<k2dVector> mCollisionPolygon;
   U32 mCollisionMaxIterations = 1;
   S32 mCollisionDetectionMode = DetectPolygon;
   S32 mCollisionResponseMode = ResponseClamp;
   bool mCollisionCircleSuperscribed = true;
   bool mPhysicsSuppress = false;
   k2dVector mPosition;
   k2dVector mSize{10.0f, 10.0f};
   F32 mCollisionCircleScale = 1.0f;
   k2dVector mCollisionPolyScale{1.0f, 1.0f};
   k2dVector mConstantForce;
   bool mConstantForceActive = false;
   bool mConstantForceGravitic = false;
   bool mForwardOnly = false;
   F32 mRotation = 0.0f;
   F32 mAutoRotation = 0.0f;
   bool mAutoRotationActive = false;
   F32 mDensity = 0.01f;
   F32 mMass = 1.0f;
   F32 mInertia = 16.6f;
   F32 mFriction = 0.3f;
   F32 mRestitution = 1.0f;
   F32 mForceScale = 1.0f;
   F32 mDamping = 0.0f;
   bool mDampingActive = false;
   bool mAutoMassInertia = true;
   bool mImmovable = false;
   PositionTarget mPositionTarget;
   RotationTarget mRotationTarget;
   k2dVector mLinearVelocity;
   F32 mAngularVelocity = 0.0f;
   F32 mMinLinearVelocity = 0.0f;
   F32 mMinAngularVelocity = 0.0f;
   F32 mMaxLinearVelocity = 10000.0f;
   F32 mMaxAngularVelocity = 10000.0f;
   k2dRotationMatrix mRotationMatrix;
   k2dRotationMatrix mInverseRotationMatrix;
   k2dVector mNetForce;
   F32 mNetAngularForce = 0.0f;
   bool mNetForcePending = false;
   bool mNetAngularForcePending = false;
   bool mLinearVelocityActive = false;
   bool mAngularVelocityActive = false;
   bool mPositionTargetBusy = false;
   bool mRotationTargetBusy = false;
   F32 mInverseMass = 1.0f;
   F32 mInverseInertia = 1.0f / 16.6f;
   k2dVector mHalfSize{5.0f, 5.0f};
   F32 mCollisionCircleRadius = 0.0f;
   Vector<k2dCollisionStatus> mContactHistory;
   bool mContactHistoryEnabled = false;

public:
   U32 lastSerialiseId = 1;
   U32 streamTag = 0x4D504432;   // "2DPM"
};
