// The physics record's stream section "2DPM": version 5 is written,
// versions 2 to 4 are still read. Every value of a section is read before
// any is applied, and then applied through the setters so that the derived
// values are rebuilt.
#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneObjectStream.h"

#include <cmath>

namespace
{
   // loadStream compares the first word of a section with this and refuses the section on a
   // mismatch, before it reads a version.
   constexpr U32 PhysicsTag = K2D::streamTag("2DPM");
   // Raising this also means widening the version range in loadStream and giving the new layout a
   // branch there, or the records just saved are refused on load.
   constexpr U32 PhysicsVersion = 5;
   // The filler values of the older versions' unused fields.
   constexpr F32 UnusedAfterScales = 0.0001f;
   constexpr F32 UnusedAfterMass = 0.5f;

   // Everything a section can carry, with the record's current values for
   // the fields a version lacks.
   struct PhysicsValues
   {
      // The members have no initialisers. loadStream seeds the ones that some version lacks, and
      // the rest are read in every version's branch.
      k2dVector polyScale;
      F32 circleScale;
      k2dVector constantForce;
      F32 forceScale;
      bool gravitic;
      bool suppress;
      k2dVector position;
      k2dVector size;
      F32 rotation;
      F32 autoRotation;
      k2dPhysics::PositionTarget positionTarget;
      k2dPhysics::RotationTarget rotationTarget;
      bool isStatic;
      bool autoMassInertia;
      F32 mass, inertia, density, friction, restitution;
      k2dVector linearVelocity;
      F32 angularVelocity;
      F32 minLinear, minAngular, maxLinear, maxAngular;
      U32 maxIterations;
      // The modes stay unsigned, as the stream holds them, until loadStream has compared them with
      // the tables' ends.
      U32 responseMode;
      U32 detectionMode;
      bool superscribed;
      Vector<k2dVector> points;
      char referenceName[256];
   };

   k2dVector readVector(K2D::StreamReader& in)
   {
      // Two statements fix the order, x and then y. As arguments of one constructor call the two
      // reads could run in either order and swap the coordinates.
      F32 x = in.f32();
      F32 y = in.f32();
      return k2dVector(x, y);
   }

   bool writeVector(Stream& stream, const k2dVector& v)
   {
      // A failed write of x skips y, and the false result stops the caller's chain of writes.
      return stream.write(v.x) && stream.write(v.y);
   }

   // The fields are read even when active is false, because saveStream writes them either way and
   // the next field has to start at the right byte.
   void readPositionTarget(K2D::StreamReader& in, k2dPhysics::PositionTarget& t)
   {
      t.active = in.flag();
      t.target = readVector(in);
      t.autoStop = in.flag();
      t.callback = in.flag();
      t.snap = in.flag();
      t.margin = in.f32();
   }

   // Laid out like a position target, except that the target is a single float instead of a
   // vector.
   void readRotationTarget(K2D::StreamReader& in, k2dPhysics::RotationTarget& t)
   {
      t.active = in.flag();
      t.target = in.f32();
      t.autoStop = in.flag();
      t.callback = in.flag();
      t.snap = in.flag();
      t.margin = in.f32();
   }

   // Items 4 to 11: forces, suppress, position, size, rotation, auto rotation.
   void readMotion(K2D::StreamReader& in, PhysicsValues& v)
   {
      v.constantForce = readVector(in);
      v.forceScale = in.f32();
      v.gravitic = in.flag();
      v.suppress = in.flag();
      v.position = readVector(in);
      v.size = readVector(in);
      v.rotation = in.f32();
      v.autoRotation = in.f32();
   }

   // The order is both minimums, then both maximums, linear before angular each time. The four are
   // all floats, so a swapped pair would load without any error.
   void readLimits(K2D::StreamReader& in, PhysicsValues& v)
   {
      v.minLinear = in.f32();
      v.minAngular = in.f32();
      v.maxLinear = in.f32();
      v.maxAngular = in.f32();
   }

   // The points and the reference name that end every version. The count
   // was read first; it is checked against the polygon limit and against the
   // bytes the stream still holds before anything is allocated.
   bool readPointsAndName(K2D::StreamReader& in, U32 count, PhysicsValues& v)
   {
      // The count was read long before this call, so a stream that has failed since then is given
      // up before the count is used.
      if (!in.ok())
         return false;
      // A point is two floats, 8 bytes: a count of 4 needs at least 32 bytes left. The name that
      // follows is not part of this sum; if it is cut short, the final ok() reports it.
      if (count == 0 || count > K2D::MaxPolygonVertices || U64(count) * 8 > in.remaining())
      {
         Con::warn("k2dPhysics::loadStream() - Invalid collision polygon point count (%u)!", count);
         return false;
      }
      v.points.setSize(count);
      for (U32 i = 0; i < count; i++)
         v.points[i] = readVector(in);
      in.text(v.referenceName);
      // This one test covers the point reads above as well as the name, since none of them is
      // checked singly.
      return in.ok();
   }

   // Chooses which setters loadStream runs once reading is over, so that a field the version did
   // not carry is not applied.
   enum class ApplyKind
   {
      Version5,
      Version4,
      Version3,
      Version2,
   };
}

void k2dPhysics::setReferenceName(const char* name)
{
   // Keeps the pointer intern returns, not the argument: loadStream passes a buffer on its own
   // stack, which is gone after the load.
   mReferenceName = gStringTable->intern(name ? name : "");
}

bool k2dPhysics::saveStream(Stream& stream, U32 serialiseId, U32 flags)
{
   (void)flags;
   // A record reached again under the same id writes nothing and reports success, so each separate
   // save needs an id different from the last.
   if (serialiseId == lastSerialiseId)
      return true;
   lastSerialiseId = serialiseId;
   if (!stream.write(streamTag) || !stream.write(PhysicsVersion))
   {
      Con::warn("k2dPhysics::saveStream() - Could Save Stream Header/Version!");
      return false;
   }
   // The count goes at the front while its points go near the end, so loadStream has to carry it
   // through all the fields between.
   const U32 count = mCollisionPolygon.size();
   // The && chain runs left to right and stops at the first failure, so the order of these terms
   // is the file layout. It must match the version 5 reads in loadStream term by term.
   bool ok = stream.write(count) && writeVector(stream, mCollisionPolyScale) && stream.write(mCollisionCircleScale) &&
             writeVector(stream, mConstantForce) && stream.write(mForceScale) && stream.write(mConstantForceGravitic) &&
             stream.write(mPhysicsSuppress) && writeVector(stream, mPosition) && writeVector(stream, mSize) &&
             stream.write(mRotation) && stream.write(mAutoRotation);
   const PositionTarget& p = mPositionTarget;
   ok = ok && stream.write(p.active) && writeVector(stream, p.target) && stream.write(p.autoStop) &&
        stream.write(p.callback) && stream.write(p.snap) && stream.write(p.margin);
   const RotationTarget& r = mRotationTarget;
   ok = ok && stream.write(r.active) && stream.write(r.target) && stream.write(r.autoStop) &&
        stream.write(r.callback) && stream.write(r.snap) && stream.write(r.margin);
   ok = ok && stream.write(isStatic()) && stream.write(mAutoMassInertia) && stream.write(mMass) &&
        stream.write(mInertia) && stream.write(mDensity) && stream.write(mFriction) && stream.write(mRestitution) &&
        writeVector(stream, mLinearVelocity) && stream.write(mAngularVelocity) && stream.write(mMinLinearVelocity) &&
        stream.write(mMinAngularVelocity) && stream.write(mMaxLinearVelocity) && stream.write(mMaxAngularVelocity) &&
        stream.write(mCollisionMaxIterations) && stream.write(U32(mCollisionResponseMode)) &&
        stream.write(U32(mCollisionDetectionMode)) && stream.write(mCollisionCircleSuperscribed);
   // The definition has as many points as the polygon.
   for (U32 i = 0; ok && i < count; i++)
      ok = writeVector(stream, i < mPolygonDefinition.size() ? mPolygonDefinition[i] : k2dVector(0.0f, 0.0f));
   // A null name is written as empty text, so the section still ends with a name for the loader to
   // read.
   return ok && K2D::writeText(stream, mReferenceName ? mReferenceName : "");
}

// Each return of false comes before the first setter, so a refused section leaves the record as it
// was, though the stream has already moved on.
bool k2dPhysics::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   (void)graph;
   (void)references;
   (void)copy;
   K2D::StreamReader in(stream);
   U32 tag = in.u32();
   if (!in.ok())
      return false;
   if (tag != PhysicsTag)
   {
      Con::warn("k2dPhysics::loadStream() - Invalid Stream Header ID!");
      return false;
   }
   U32 version = in.u32();
   if (!in.ok())
      return false;
   if (version < 2 || version > 5)
   {
      Con::warn("k2dPhysics::loadStream() - Could not find handler for Version %d!", S32(version));
      return false;
   }
   // Only a warning: the old section is still loaded in full.
   if (version < 5 && K2D::warnDeprecatedFiles())
      Con::warn("k2dPhysics::loadStream() - Loading Deprecated Version %d! (Save as higher version!)", S32(version));

   // Start from the record's values: a version keeps what it does not carry.
   PhysicsValues v;
   v.polyScale = mCollisionPolyScale;
   v.circleScale = mCollisionCircleScale;
   v.positionTarget = mPositionTarget;
   v.rotationTarget = mRotationTarget;
   v.isStatic = mImmovable;
   v.autoMassInertia = mAutoMassInertia;
   v.mass = mMass;
   v.inertia = mInertia;
   v.maxIterations = mCollisionMaxIterations;
   v.responseMode = U32(mCollisionResponseMode);
   v.detectionMode = U32(mCollisionDetectionMode);
   v.superscribed = mCollisionCircleSuperscribed;

   // Held unchecked until readPointsAndName, because the points it counts come after all the other
   // fields.
   U32 count = in.u32();
   v.polyScale = readVector(in);
   ApplyKind kind = ApplyKind::Version5;
   if (version >= 4)
   {
      v.circleScale = in.f32();
      // Version 4 has an extra float here and another after the restitution. Both must be
      // consumed, or each later field would be read four bytes early.
      if (version == 4)
         (void)in.f32();
      readMotion(in, v);
      readPositionTarget(in, v.positionTarget);
      readRotationTarget(in, v.rotationTarget);
      // Version 4 has no such flag. Its kind also skips setImmovable below, so the record's own
      // setting stands.
      if (version == 5)
         v.isStatic = in.flag();
      v.autoMassInertia = in.flag();
      v.mass = in.f32();
      v.inertia = in.f32();
      v.density = in.f32();
      v.friction = in.f32();
      v.restitution = in.f32();
      if (version == 4)
         (void)in.f32();
      v.linearVelocity = readVector(in);
      v.angularVelocity = in.f32();
      readLimits(in, v);
      v.maxIterations = in.u32();
      v.responseMode = in.u32();
      v.detectionMode = in.u32();
      v.superscribed = in.flag();
      kind = version == 5 ? ApplyKind::Version5 : ApplyKind::Version4;
   }
   else if (version == 3)
   {
      // Version 3 has no circle scale, targets, iteration limit, detection mode or superscribed
      // flag; the v45 tests below skip their setters.
      readMotion(in, v);
      v.autoMassInertia = in.flag();
      v.mass = in.f32();
      v.inertia = in.f32();
      v.density = in.f32();
      v.friction = in.f32();
      v.restitution = in.f32();
      (void)in.f32();
      v.linearVelocity = readVector(in);
      // Version 3 alone holds this in radians: a stored 0.5 becomes about 28.65 degrees. The
      // product is formed in double and narrowed once.
      v.angularVelocity = F32(F64(in.f32()) * 180.0 / M_PI);
      readLimits(in, v);
      v.responseMode = in.u32();
      kind = ApplyKind::Version3;
   }
   else
   {
      // Version 2 goes straight from the motion fields to the density, with no mass, inertia or
      // automatic flag before it, and has no response mode after the limits.
      readMotion(in, v);
      v.density = in.f32();
      v.friction = in.f32();
      v.restitution = in.f32();
      (void)in.f32();
      v.linearVelocity = readVector(in);
      v.angularVelocity = in.f32();
      readLimits(in, v);
      kind = ApplyKind::Version2;
   }
   // The last point at which the load can fail. From here on the record is changed.
   if (!readPointsAndName(in, count, v))
      return false;

   // The definition gets the checks of a custom polygon from a script
   // (convex, wound the canonical way).
   setCollisionPolyCustom(count, v.points.address());

   const bool v45 = kind == ApplyKind::Version5 || kind == ApplyKind::Version4;
   if (kind == ApplyKind::Version5)
      setImmovable(v.isStatic);
   if (kind != ApplyKind::Version2)
   {
      setAutoMassInertia(v.autoMassInertia);
      setMass(v.mass);
      setInertialMoment(v.inertia);
   }
   if (v45)
      setCollisionCircleSuperscribed(v.superscribed);
   // The scales and the size are set before the generate calls below, so the shapes are built from
   // the loaded values and not the record's earlier ones.
   setCollisionPolyScale(v.polyScale);
   if (v45)
      setCollisionCircleScale(v.circleScale);
   setSize(v.size);
   setDensity(v.density);
   if (kind == ApplyKind::Version5)
      generateCollisionCircle();
   generateCollisionPoly();
   if (v45)
   {
      setCollisionMaxIterations(v.maxIterations);
      // Values outside the tables are refused as the invalid modes are.
      setCollisionDetection(v.detectionMode < U32(DetectInvalid) ? S32(v.detectionMode) : S32(DetectInvalid));
   }
   // The comparison is unsigned on purpose: a stored 0xFFFFFFFF would be -1 as a signed number and
   // pass a less-than test, but here it becomes ResponseInvalid.
   if (kind != ApplyKind::Version2)
      setCollisionResponse(v.responseMode < U32(ResponseInvalid)
                              ? S32(v.responseMode)
                              : S32(ResponseInvalid));
   setReferenceName(v.referenceName);
   setPhysicsSuppress(v.suppress);
   setLinearVelocity(v.linearVelocity);
   setAngularVelocity(v.angularVelocity);
   setMinLinearVelocity(v.minLinear);
   setMinAngularVelocity(v.minAngular);
   setMaxLinearVelocity(v.maxLinear);
   setMaxAngularVelocity(v.maxAngular);
   setConstantForce(v.constantForce, v.gravitic);
   setFriction(v.friction);
   setRestitution(v.restitution);
   setForceScale(v.forceScale);
   setPosition(v.position);
   setRotation(v.rotation);
   setAutoRotation(v.autoRotation);
   // Comes after setPosition and setRotation, so the loaded targets are not yet in place while the
   // record is moved to its loaded position. Versions 2 and 3 carry no targets and leave the
   // record's own.
   if (v45)
   {
      const PositionTarget& p = v.positionTarget;
      if (p.active)
         setPositionTarget(p.target, p.autoStop, p.callback, p.snap, p.margin);
      else
         clearPositionTarget();
      // An inactive target is cleared explicitly, or one the record had before the load would go
      // on running.
      const RotationTarget& r = v.rotationTarget;
      if (r.active)
         setRotationTarget(r.target, r.autoStop, r.callback, r.snap, r.margin);
      else
         clearRotationTarget();
   }
   // Net forces are not part of the section, so those gathered before the load are dropped instead
   // of acting on the loaded state.
   clearNetForces();
   return true;
}
