// The scene object base: construction, registration, scenes, states,
// lifetime, timer, namespaces, spatial configuration and the integration
// passes.
#include "K2D/k2dSceneObject.h"

#include "K2D/k2dSceneCamera.h"
#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "platform/profiler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

IMPLEMENT_CONOBJECT(k2dSceneObject);

k2dSceneObject::k2dSceneObject()
   : mClassName(gStringTable->intern("")), mSuperclassName(gStringTable->intern("")),
     mIsChild(false), mCollisionSendAllowed(true), mCollisionReceiveAllowed(true),
     mDebugMask(0), mReferenceNumber(0), mPickTime(0.0f),
     mTimerEventId(0), mScenePrev(this), mCameraWindow(nullptr),
     mMountNodeId(0), mMountForce(0.0f), mMountTrackRotation(true), mMountRotationOffset(0.0f),
     mMountOwned(true), mMountInheritAttributes(true), mIsTrigger(false),
     mMountRotation(0.0f), mFlipX(false), mFlipY(false),
     mGraphGroup(0), mLifetime(0.0f), mLifetimeActive(false), mWorldLimitMode(WorldLimitOff),
     mWorldLimitCallback(false), mAutoMountRotation(0.0f), mAutoMountRotationActive(false),
     mCollisionActiveSend(false), mCollisionActiveReceive(false), mCollisionPhysicsSend(true),
     mCollisionPhysicsReceive(true), mCollisionLayers(0xFFFFFFFFu), mCollisionGroups(0xFFFFFFFFu),
     mCollisionCallback(false), mCollisionSuppress(false), mBlendingEnabled(true), mSrcBlendFactor(0x0302),
     mDstBlendFactor(0x0303), mBlendColor(1.0f, 1.0f, 1.0f, 1.0f), mUseMouseEvents(false),
     mAttachedGuiSizeControl(false),
     mSceneOrderKey(0), mWorldMinX(0.0f), mWorldMinY(0.0f), mWorldMaxX(0.0f),
     mWorldMaxY(0.0f), mSceneGraph(nullptr), mBinReferences(nullptr), mBinRange{0, 0, 0, 0},
     mSafeDeleteReady(true), mSerialiseId(1),
     mStreamTag(0x4F534432), mContactAdvance(0.0f)
{
   mPhysics.setupForOwner(this, nullptr);
   mPhysics.setStepOwner();
   setupWorldLimitBoundaries();
   k2dRotationMatrix inverse;
   K2D::rotationMatrix(mMountRotation, mMountRotationMatrix, inverse);
   mCollisionPhysicsList.push_back(&mPhysics);
   mCollisionCandidates.clear();
   mCollisionResults.clear();
}

k2dSceneObject::~k2dSceneObject()
{
   detachGui();
   setConfigDatablock(nullptr);
   if (mSceneGraph)
      mSceneGraph->removeFromScene(this);
   if (mCameraWindow)
      mCameraWindow->dismountMe(this);
   forgetMountedChildren();
   forgetLinkPointIndex();
}

void k2dSceneObject::registerFields()
{
   Parent::registerFields();
   // Every field of the object, in its order (k2dSceneObjectFields.cpp).
   registerPersistentFields();
}

bool k2dSceneObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   k2dSceneGraph* defaultGraph = K2D::defaultSceneGraph();
   if (!mSceneGraph && defaultGraph && !mIsChild)
      defaultGraph->addToScene(this);
   else if (mSceneGraph)
      mSceneGraph->adoptRegisteredObject(this);
   linkNamespaces();
   Con::executeArgs(this, 1, "onAdd");
   return true;
}

void k2dSceneObject::onRemove()
{
   Con::executeArgs(this, 1, "onRemove");
   if (mSceneGraph)
      mSceneGraph->removeFromScene(this);
   if (mCameraWindow)
      mCameraWindow->dismountMe(this);
   removeAllLinkPoints();
   unlinkNamespaces();
   Parent::onRemove();
}

//-----------------------------------------------------------------------------
// Scenes and states.

void k2dSceneObject::setSceneGraphRef(k2dSceneGraph* graph)
{
   mSceneGraph = graph;
}

bool k2dSceneObject::addToScene(const char* sceneGraphName)
{
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject(sceneGraphName));
   if (!graph)
   {
      Con::warn("k2dSceneObject::addToScene() - Couldn't find/Invalid object '%s'.", sceneGraphName);
      return false;
   }
   graph->addToScene(this);
   return true;
}

void k2dSceneObject::removeFromScene()
{
   if (!mSceneGraph)
   {
      Con::warn("k2dSceneObject::removeFromScene() - Object is not in Scene! (%s)", idText());
      return;
   }
   mSceneGraph->removeFromScene(this);
}

U64 k2dSceneObject::sQueryChanges = 0;
U64 k2dSceneObject::sWorldRectChanges = 0;
const k2dSceneObject* k2dSceneObject::sLastRectChanger = nullptr;
U64 k2dSceneObject::sLastChangerRun = 0;

void k2dSceneObject::setLayer(S32 layer)
{
   if (U32(layer) > 31)
   {
      Con::warn("k2dSceneObject::setLayer() - Invalid Layer '%d' (0-31).", layer);
      return;
   }
   if (mLayer != layer)
      noteQueryChange();
   mLayer = layer;
   mLayerMask = 1u << layer;
}

void k2dSceneObject::setGroup(S32 group)
{
   if (U32(group) > 31)
   {
      Con::warn("k2dSceneObject::setGroup() - Invalid Group '%d' (0-31).", group);
      return;
   }
   mGraphGroup = group;
   if (mGroupMask != 1u << group)
      noteQueryChange();
   mGroupMask = 1u << group;
}

//-----------------------------------------------------------------------------
// Lifetime and timer.

void k2dSceneObject::setLifetime(F32 seconds)
{
   PROFILE_SCOPE(K2D_k2dSceneObject_setLifetime);
   if (!K2D::finiteValues("k2dSceneObject::setLifetime()", {seconds}))
      return;
   if (seconds > 0.0f)
   {
      mLifetime = seconds;
      if (!mLifetimeActive)
         noteStepWork();
      mLifetimeActive = true;
   }
   else
   {
      mLifetime = 0.0f;
      mLifetimeActive = false;
   }
}

void k2dSceneObject::updateLifetime(F32 elapsed)
{
   if (!mLifetimeActive)
      return;
   setLifetime(mLifetime - elapsed);
   // A remainder within the epsilon of zero counts as spent, so rounding in
   // the sum of the steps never costs a frame.
   if (mLifetime < 0.0f || K2D::nearZero(mLifetime))
   {
      setLifetime(0.0f);
      safeDelete();
   }
}

void k2dSceneObject::setTimerOn(const char* period)
{
   F32 checked = 0.0f;
   if (!ScriptNumbers::readFloat(period ? period : "", checked))
   {
      ScriptNumbers::printRefusal("k2dSceneObject::setTimerOn()");
      return;
   }
   if (mTimerEventId != 0)
      Sim::dropEvent(mTimerEventId);
   mTimerEventId = 0;
   F64 value = std::atof(period ? period : "");
   U32 ms = value > 0.0 ? (value >= 4294967295.0 ? 0xFFFFFFFFu : U32(value)) : 0;
   // A zero period would requeue the timer at the same sim time without
   // end: it fires at most once per millisecond.
   if (ms == 0)
      ms = 1;
   mTimerEventId = Sim::queueEvent(this, V_NEW k2dSceneObjectTimerEvent(ms), Sim::getCurrentTime() + ms);
}

void k2dSceneObject::setTimerOff()
{
   if (mTimerEventId != 0)
   {
      Sim::dropEvent(mTimerEventId);
      mTimerEventId = 0;
   }
}

void k2dSceneObjectTimerEvent::process(SimObject* object)
{
   k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object);
   if (!sceneObject)
      return;
   sceneObject->mTimerEventId =
      Sim::queueEvent(object, V_NEW k2dSceneObjectTimerEvent(mPeriod), Sim::getCurrentTime() + mPeriod);
   Con::executeArgs(object, 1, "onTimer");
}

//-----------------------------------------------------------------------------
// Namespaces.

void k2dSceneObject::setClassNamespace(const char* name)
{
   mClassName = gStringTable->intern(name ? name : "");
}

void k2dSceneObject::setSuperClassNamespace(const char* name)
{
   mSuperclassName = gStringTable->intern(name ? name : "");
}

void k2dSceneObject::linkNamespaces()
{
   mNamespaceChain.link(this, getClassName(), mSuperclassName, mClassName);
}

void k2dSceneObject::unlinkNamespaces()
{
   if (!mNamespaceChain.isLinked())
      return;
   mNamespaceChain.unlink();
   setNamespace(nullptr);
}

//-----------------------------------------------------------------------------
// Deletion and mounted children.

void k2dSceneObject::safeDelete()
{
   if (mIsChild)
      return;
   if (!mSceneGraph)
   {
      dispose();
      return;
   }
   mSceneGraph->queueSafeDelete(this);
}

k2dSceneObject* k2dSceneObject::findByReferenceNumber(U32 number, const Vector<k2dSceneObject*>& list)
{
   // The writer numbers a scene's objects one after another, so the number
   // names its place in the list read back: found at once there, without a
   // search of the list for each of a large scene's mounts.
   if (!list.empty() && number >= list[0]->mReferenceNumber)
   {
      const U32 place = number - list[0]->mReferenceNumber;
      if (place < list.size() && list[place]->mReferenceNumber == number)
         return list[place];
   }
   for (U32 i = 0; i < list.size(); i++)
      if (list[i]->mReferenceNumber == number)
         return list[i];
   return nullptr;
}

//-----------------------------------------------------------------------------
// Spatial configuration.

void k2dSceneObject::setArea(const Point2F& a, const Point2F& b)
{
   if (!K2D::finiteValues("k2dSceneObject::setArea()", {a.x, a.y, b.x, b.y}))
      return;
   Point2F lo(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y);
   Point2F hi(a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y);
   // A target reached on the way may run a script that deletes the object.
   Watch self(this);
   setRotation(0.0f);
   if (!self.alive())
      return;
   setPosition(lo + (hi - lo) * 0.5f);
   if (!self.alive())
      return;
   setSize(hi - lo);
}

void k2dSceneObject::setPosition(const Point2F& position)
{
   if (!K2D::finiteValues("k2dSceneObject::setPosition()", {position.x, position.y}))
      return;
   mPhysics.setPosition(position);
}

void k2dSceneObject::setRotation(F32 degrees)
{
   if (!K2D::finiteValues("k2dSceneObject::setRotation()", {degrees}))
      return;
   mPhysics.setRotation(degrees);
}

void k2dSceneObject::setSize(const Point2F& size)
{
   if (!K2D::finiteValues("k2dSceneObject::setSize()", {size.x, size.y}))
      return;
   mPhysics.setSize(size);
}

void k2dSceneObject::setFlip(bool flipX, bool flipY)
{
   if (flipX == mFlipX && flipY == mFlipY)
      return;
   mFlipX = flipX;
   mFlipY = flipY;
   mPhysics.generateCollisionPoly();
   mPhysics.setChanged();
}

void k2dSceneObject::setFlipX(bool flipX)
{
   setFlip(flipX, mFlipY);
}

void k2dSceneObject::setFlipY(bool flipY)
{
   setFlip(mFlipX, flipY);
}

void k2dSceneObject::setCollisionPolyCustom(U32 count, const k2dVector* points)
{
   // Local points span the object's box from -1 to +1.
   for (U32 i = 0; i < count; i++)
   {
      if (points[i].x < -1.0f || points[i].x > 1.0f || points[i].y < -1.0f || points[i].y > 1.0f)
      {
         Con::warn("k2dSceneObject::setCollisionPolyCustom() - Invalid Polygon Coordinate range; Must be -1 to +1! "
                   "'(%f,%f)'",
                   points[i].x, points[i].y);
         return;
      }
   }
   mPhysics.setCollisionPolyCustom(count, points);
}

void k2dSceneObject::setSortPoint(const Point2F& point)
{
   if (K2D::finiteValues("k2dSceneObject::setSortPoint()", {point.x, point.y}))
      mSortPoint = point;
}

void k2dSceneObject::setBlendColour(const ColorF& colour)
{
   if (K2D::finiteValues("k2dSceneObject::setBlendColor()", {colour.red, colour.green, colour.blue, colour.alpha}))
      mBlendColor = colour;
}

void k2dSceneObject::setMountRotation(F32 degrees)
{
   if (!K2D::finiteValues("k2dSceneObject::setMountRotation()", {degrees}))
      return;
   mMountRotation = std::fmod(degrees, 360.0f);
}

Point2F k2dSceneObject::getWorldPoint(const Point2F& local) const
{
   const k2dVector& half = mPhysics.getHalfSize();
   k2dVector offset(local.x * half.x, local.y * half.y);
   return offset.transformedBy(mPhysics.getRotationMatrix()) + mPhysics.getPosition();
}

Point2F k2dSceneObject::getLocalPoint(const Point2F& world) const
{
   const k2dVector& half = mPhysics.getHalfSize();
   k2dVector local = (k2dVector(world) - mPhysics.getPosition()).transformedBy(mPhysics.getInverseRotationMatrix());
   return Point2F(local.x / half.x, local.y / half.y);
}

bool k2dSceneObject::getIsPointInObject(const Point2F& worldPoint)
{
   k2dVector normal;
   F32 time = 0.0f;
   return mPhysics.castLine(worldPoint, worldPoint, normal, time);
}

void k2dSceneObject::updateSpatialConfig(bool recalculateLinkPoints)
{
   PROFILE_SCOPE(K2D_k2dSceneObject_updateSpatialConfig);
   if (recalculateLinkPoints)
      calculateMountNodes();
   if (!mPhysics.isChanged() || !mEnabled || !mSceneGraph)
      return;
   const k2dVector& half = mPhysics.getHalfSize();
   const k2dVector& size = mPhysics.getSize();
   mLocalCorners[0].set(-half.x, -half.y);
   mLocalCorners[1].set(-half.x + size.x, -half.y);
   mLocalCorners[2].set(-half.x + size.x, -half.y + size.y);
   mLocalCorners[3].set(-half.x, -half.y + size.y);
   if (mFlipX)
   {
      k2dVector t = mLocalCorners[0];
      mLocalCorners[0] = mLocalCorners[1];
      mLocalCorners[1] = t;
      t = mLocalCorners[2];
      mLocalCorners[2] = mLocalCorners[3];
      mLocalCorners[3] = t;
   }
   if (mFlipY)
   {
      k2dVector t = mLocalCorners[0];
      mLocalCorners[0] = mLocalCorners[3];
      mLocalCorners[3] = t;
      t = mLocalCorners[1];
      mLocalCorners[1] = mLocalCorners[2];
      mLocalCorners[2] = t;
   }
   mLocalBox.set(mLocalCorners[0].x, mLocalCorners[0].y, mLocalCorners[2].x - mLocalCorners[0].x,
                 mLocalCorners[2].y - mLocalCorners[0].y);
   K2D::transformRectPoints(mPhysics.getRotationMatrix(), mLocalCorners, mPhysics.getPosition(), mWorldCorners);
   mWorldMinX = mWorldMaxX = mWorldCorners[0].x;
   mWorldMinY = mWorldMaxY = mWorldCorners[0].y;
   for (U32 i = 1; i < 4; i++)
   {
      const k2dVector& c = mWorldCorners[i];
      if (c.x < mWorldMinX)
         mWorldMinX = c.x;
      if (c.x > mWorldMaxX)
         mWorldMaxX = c.x;
      if (c.y < mWorldMinY)
         mWorldMinY = c.y;
      if (c.y > mWorldMaxY)
         mWorldMaxY = c.y;
   }
   const RectF worldRect(mWorldMinX, mWorldMinY, mWorldMaxX - mWorldMinX, mWorldMaxY - mWorldMinY);
   if (worldRect != mWorldBoundingRect)
   {
      mWorldBoundingRect = worldRect;
      if (sLastRectChanger != this)
      {
         sLastRectChanger = this;
         sLastChangerRun = sWorldRectChanges;
      }
      sWorldRectChanges++;
   }
   const RectF oldBinBounds = mBinBounds;
   mBinBounds = mWorldBoundingRect;
   S32 mode = mPhysics.getCollisionDetection();
   if (mode == k2dPhysics::DetectFull || mode == k2dPhysics::DetectCircle)
   {
      F32 d = 2.0f * mPhysics.getCollisionCircleRadius();
      if (d > mBinBounds.extent.x)
      {
         mBinBounds.point.x -= 0.5f * (d - mBinBounds.extent.x);
         mBinBounds.extent.x = d;
      }
      if (d > mBinBounds.extent.y)
      {
         mBinBounds.point.y -= 0.5f * (d - mBinBounds.extent.y);
         mBinBounds.extent.y = d;
      }
   }
   if (std::memcmp(&oldBinBounds, &mBinBounds, sizeof(RectF)) != 0)
      noteQueryChange();
   mSceneGraph->getContainer().BinRelocation(this);
   mPhysics.clearChanged();
}

//-----------------------------------------------------------------------------
// Collision hooks and the integration passes.

Vector<k2dPhysics*>& k2dSceneObject::getCollisionPhysicsList(const RectF& area)
{
   (void)area;
   return mCollisionPhysicsList;
}

bool k2dSceneObject::detectCustomCollision(F32 elapsed, k2dCollisionStatus& status)
{
   (void)elapsed;
   status.collided = false;
   return false;
}

void k2dSceneObject::integrateForces(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   (void)sceneTime;
   (void)stats;
   if (mMountParent && K2D::nearZero(mMountForce))
   {
      mPhysics.clearNetForces();
      return;
   }
   bool sceneForce = mSceneGraph && mSceneGraph->getConstantForceActive();
   if ((mPhysics.getConstantForceActive() || sceneForce) && !mPhysics.getImmovable() &&
       K2D::notNearZero(mPhysics.getMass()) && !mPhysics.getPhysicsSuppress())
   {
      F32 mass = mPhysics.getMass();
      k2dVector force(0.0f, 0.0f);
      if (mSceneGraph)
         force = mSceneGraph->getConstantForce() * (mSceneGraph->getConstantForceGravitic() ? mass : 1.0f);
      force = force + mPhysics.getConstantForce() * (mPhysics.getConstantForceGravitic() ? mass : 1.0f);
      mPhysics.addForce(force);
   }
   mPhysics.updateNetVelocity(dt);
}

namespace
{
   // Whether an object's world bounds reach past a side of its world limit
   // (its step has something for updateWorldLimit to do).
   inline bool beyondWorldLimit(const k2dSceneObject& o)
   {
      return o.mWorldLimitMin.x > o.mWorldMinX || o.mWorldLimitMax.x < o.mWorldMaxX ||
             o.mWorldLimitMin.y > o.mWorldMinY || o.mWorldLimitMax.y < o.mWorldMaxY;
   }
}

void k2dSceneObject::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   (void)sceneTime;
   bool suspended = mSceneGraph && mSceneGraph->getSuspensionCount() > 0;
   if (mHasIntegrated && !suspended)
   {
      Watch self(this);
      updateLocalPhysics(dt, stats);
      // Script callbacks of the collision response or of a target may have
      // deleted it.
      if (!self.alive())
         return;
   }
   if (mAutoMountRotationActive)
      mMountRotation = std::fmod(mMountRotation + mAutoMountRotation * dt, 360.0f);
   if (mMountParent && !updateMount(dt))
      return;
   // The limits are checked against the bounds the move has just brought
   // up to date; only an object beyond one goes on to the contact work.
   if (mWorldLimitMode != WorldLimitOff && !suspended && beyondWorldLimit(*this) && !updateWorldLimit(dt))
      return;
   mHasIntegrated = true;
   if (mLifetimeActive && !suspended)
      updateLifetime(dt);
   if (mAttachedGuiControl && mAttachedGuiWindow)
      updateAttachedGui();
   // The link points follow every step (a mount's turn moves them without a
   // move of the object); the bounds and bins only what changed since the
   // move brought them up to date.
   if (!mMountNodes.empty())
      calculateMountNodes();
   if (mPhysics.isChanged())
      updateSpatialConfig(false);
}

void k2dSceneObject::completeIntegration(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   (void)sceneTime;
   (void)dt;
   (void)stats;
}

bool k2dSceneObject::isStillBesidesMotion() const
{
   if (mStepsWhenStill || !mHasIntegrated)
      return false;
   if (mMountParent || !mMountNodes.empty() || mAutoMountRotationActive || mLifetimeActive ||
       (mAttachedGuiControl && mAttachedGuiWindow) || mCollisionActiveSend)
      return false;
   if (mSceneGraph && mSceneGraph->getConstantForceActive())
      return false;
   return mWorldLimitMode == WorldLimitOff || !beyondWorldLimit(*this);
}

void k2dSceneObject::rejoinSceneSteps()
{
   if (mSceneGraph && mSceneNext != this)
      mSceneGraph->activateObject(this);
}

bool k2dSceneObject::moveFreely(F32 dt)
{
   mPhysics.updateGrossVelocity(dt);
   if (!mPhysics.updateSpatials(dt))
      return false;
   updateSpatialConfig(false);
   return true;
}

F32 k2dSceneObject::blockedMoveTime(F32 dt, k2dVector* slide, const k2dCollisionStatus* surface)
{
   F32 allowed = dt;
   if (castGather(dt, &mCollisionNeighbours) == 0)
      return allowed;
   meetSurfaces(mCollisionResults);
   dropSeamContacts(mCollisionResults, surface);
   const k2dVector velocity = mPhysics.getLinearVelocity();
   mContactNormals.clear();
   for (const k2dCollisionStatus& contact : mCollisionResults)
   {
      const k2dSceneObject* other = contact.destinationObject;
      if (!other || other->mIsTrigger)
         continue;
      // What the object moves away from or along does not stop it. Only its
      // travel counts, as in the sweep: turning (a spinning ball's above
      // all) is not swept.
      if (!(velocity.dot(contact.normal) < 0.0f))
         continue;
      const F32 t = contact.collisionTime > 0.0f ? contact.collisionTime : 0.0f;
      if (slide && K2D::nearZero(t))
      {
         // Touching now: the object slides along what it touches (the other
         // may move away in its own turn) instead of standing still while
         // its velocity grows.
         k2dVector n = contact.normal;
         n.normalise();
         const F32 h = slide->dot(n);
         if (h < 0.0f)
            *slide = *slide - n * h;
         mContactNormals.push_back(n);
      }
      else if (t < allowed)
         allowed = t;
   }
   mCollisionResults.clear();
   // Wedged between faces it cannot slide along together: it stays.
   if (slide)
      for (const k2dVector& n : mContactNormals)
         if (slide->dot(n) < -K2D::Epsilon)
            *slide = k2dVector(0.0f, 0.0f);
   return allowed;
}

bool k2dSceneObject::moveAfterContact(F32 dt, const k2dCollisionStatus* surface)
{
   if (!(dt > 0.0f))
      return true;
   if (!mCollisionPhysicsSend || mPhysics.getPhysicsSuppress())
      return moveFreely(dt);
   const k2dVector velocity = mPhysics.getLinearVelocity();
   k2dVector slide = velocity;
   F32 allowed = blockedMoveTime(dt, &slide, surface);
   bool restore = false;
   if (slide.x != velocity.x || slide.y != velocity.y)
   {
      // Along one face the slide is this move's only: the object keeps its
      // velocity (the other may move away in its own turn). Wedged between
      // faces it cannot slide along together, it stands, and a velocity it
      // cannot take is dropped: kept, it would grow step by step (gravity)
      // while the object stood still.
      mPhysics.setLinearVelocity(slide);
      restore = slide.x != 0.0f || slide.y != 0.0f;
      // What the slide itself runs into ends it.
      allowed = blockedMoveTime(dt, nullptr, surface);
   }
   if (allowed > 0.0f && !moveFreely(allowed))
      return false;
   // Turning is not swept: the object turns for the whole span however far
   // it travels (a turn held back would pile up in its angular velocity).
   if (allowed < dt)
   {
      if (!mPhysics.updateTurning(dt - (allowed > 0.0f ? allowed : 0.0f)))
         return false;
      updateSpatialConfig(false);
   }
   // Unless the move changed it (a position target that stops the object).
   const k2dVector after = mPhysics.getLinearVelocity();
   if (restore && after.x == slide.x && after.y == slide.y)
      mPhysics.setLinearVelocity(velocity);
   return true;
}

void k2dSceneObject::updateLocalPhysics(F32 dt, k2dDebugStats* stats)
{
   PROFILE_SCOPE(K2D_k2dSceneObject_updateLocalPhysics);
   // What changed since the last step (a setter from C++ code) is brought
   // into the bounds and bins before the move and its collision checks.
   if (mPhysics.isChanged())
      updateSpatialConfig(false);
   if (mCollisionActiveSend && !mCollisionSuppress)
   {
      F32 remaining = dt;
      const U32 limit = mPhysics.getCollisionMaxIterations();
      U32 counter = limit;
      // Without a limit, iterations that move nothing (an overlap that
      // cannot be separated) end the step instead of repeating for ever.
      U32 stalled = 0;
      do
      {
         k2dCollisionStatus status;
         k2dVector before = mPhysics.getPosition();
         F32 remainingBefore = remaining;
         mContactAdvance = 0.0f;
         Watch self(this);
         const U32 removals = Sim::removalCount();
         bool handled = checkCollisionSend(remaining, status, stats) && status.handled;
         if (!self.alive())
            return;
         // The response has already moved the object to the moment of
         // contact when it took part (processCollisionStatus).
         const F32 advanced = mContactAdvance;
         if (!handled || mPhysics.isStatic())
         {
            moveFreely(remaining - advanced);
            return;
         }
         if (K2D::nearZero(status.collisionTime))
         {
            // What it slides along on, unless a script deleted objects (the
            // contact's own among them, perhaps).
            const bool surfaceKept = Sim::removalCount() == removals;
            moveAfterContact(remaining - advanced, surfaceKept ? &status : nullptr);
            return;
         }
         if (status.collisionTime > 0.0f)
         {
            F32 t = status.collisionTime;
            if (advanced <= 0.0f && !moveFreely(t))
               return;
            remaining -= t;
         }
         if (limit != 0)
         {
            counter--;
            if (counter == 0)
            {
               // The last iteration ended at a contact ahead, and the rest of
               // the step is not moved. An object the response leaves on a
               // piece that stands still (not sent away from it) meets it
               // ahead again at the next step, and the next, and would lose
               // the rest of every step there: a rigid box tipped onto a
               // corner of a floor would hang on it while its velocity grows.
               // It moves on for the rest of the step as after a contact now,
               // along what it touches.
               if (remaining > 0.0f && Sim::removalCount() == removals && status.destinationPhysics &&
                   status.destinationPhysics->isStatic() && !(mPhysics.getLinearVelocity().dot(status.normal) > 0.0f))
                  moveAfterContact(remaining, &status);
               return;
            }
         }
         else if (remaining == remainingBefore && mPhysics.getPosition().nearEquals(before))
            return;
         else if (remaining == remainingBefore && ++stalled >= MaxStalledIterations)
            return;
      } while (remaining > 0.0f);
      return;
   }
   moveFreely(dt);
}
