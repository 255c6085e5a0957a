// The scene object datablock: its fields and defaults, its users and the
// propagation of field changes to them, the default datablock, and the
// enumerations shared with the scene object's fields.
#include "K2D/k2dSceneObjectDatablock.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "math/mathTypes.h"
#include "qgl/qgl.h"

#include <string>

// Holds preset field values for scene objects and passes later edits on to the objects that use
// the preset. The constructor sets the starting values and registerFields() exposes them to the
// console under names that tie them to the scene object's own fields. An object joins through
// addUser() once it has copied the values; from then on onFieldModified() sends it each changed
// field as text, until removeUser() or onRemove() ends the link. One datablock can be made the
// default, against which a config's values are compared. The enumeration tables give the mode and
// blend numbers their names for both classes.
IMPLEMENT_CO_DATABLOCK(k2dSceneObjectDatablock);

namespace
{
   // The number in each row is the stored mode, so the constructor's 0 reads as OFF. These numbers
   // are written out by hand, unlike those of the tables below, and must stay in step with the
   // code that acts on mWorldLimitMode.
   const EnumTable::Enums kWorldLimitModes[] = {
      {0, "OFF"}, {1, "NULL"}, {2, "RIGID"}, {3, "BOUNCE"}, {4, "CLAMP"}, {5, "STICKY"}, {6, "KILL"},
   };
   const EnumTable::Enums kDetectionModes[] = {
      {k2dPhysics::DetectFull, "FULL"},
      {k2dPhysics::DetectCircle, "CIRCLE"},
      {k2dPhysics::DetectPolygon, "POLYGON"},
      {k2dPhysics::DetectCustom, "CUSTOM"},
   };
   // Five names also occur in the world limit table, but the numbers here come from k2dPhysics. A
   // value of one enumeration must not be stored in a field of the other.
   const EnumTable::Enums kResponseModes[] = {
      {k2dPhysics::ResponseRigid, "RIGID"},   {k2dPhysics::ResponseBounce, "BOUNCE"},
      {k2dPhysics::ResponseClamp, "CLAMP"},   {k2dPhysics::ResponseSticky, "STICKY"},
      {k2dPhysics::ResponseKill, "KILL"},     {k2dPhysics::ResponseCustom, "CUSTOM"},
   };
   // The source list has DST_COLOR and SRC_ALPHA_SATURATE where the destination list has
   // SRC_COLOR, so the two tables are not interchangeable.
   const EnumTable::Enums kSrcBlendFactors[] = {
      {GL_ZERO, "ZERO"},
      {GL_ONE, "ONE"},
      {GL_DST_COLOR, "DST_COLOR"},
      {GL_ONE_MINUS_DST_COLOR, "ONE_MINUS_DST_COLOR"},
      {GL_SRC_ALPHA, "SRC_ALPHA"},
      {GL_ONE_MINUS_SRC_ALPHA, "ONE_MINUS_SRC_ALPHA"},
      {GL_DST_ALPHA, "DST_ALPHA"},
      {GL_ONE_MINUS_DST_ALPHA, "ONE_MINUS_DST_ALPHA"},
      {GL_SRC_ALPHA_SATURATE, "SRC_ALPHA_SATURATE"},
   };
   const EnumTable::Enums kDstBlendFactors[] = {
      {GL_ZERO, "ZERO"},
      {GL_ONE, "ONE"},
      {GL_SRC_COLOR, "SRC_COLOR"},
      {GL_ONE_MINUS_SRC_COLOR, "ONE_MINUS_SRC_COLOR"},
      {GL_SRC_ALPHA, "SRC_ALPHA"},
      {GL_ONE_MINUS_SRC_ALPHA, "ONE_MINUS_SRC_ALPHA"},
      {GL_DST_ALPHA, "DST_ALPHA"},
      {GL_ONE_MINUS_DST_ALPHA, "ONE_MINUS_DST_ALPHA"},
   };

   // Cleared when the default datablock is deleted.
   SimObjectPtr<k2dSceneObjectDatablock> gDefaultDatablock;
}

// The counts here and below are typed by hand and must equal the array lengths: 7, 4, 6, 9 and 8
// rows. A count too high reads past the array, one too low hides the last names.
const EnumTable K2D::worldLimitModeTable = {7, kWorldLimitModes};
const EnumTable K2D::detectionModeTable = {4, kDetectionModes};
const EnumTable K2D::responseModeTable = {6, kResponseModes};
const EnumTable K2D::srcBlendFactorTable = {9, kSrcBlendFactors};
const EnumTable K2D::dstBlendFactorTable = {8, kDstBlendFactors};

// The group and layer masks start at -1, which has all 32 bits set, so no group or layer is left
// out. The two blend factors give ordinary transparency: at alpha 0.25 the result is a quarter
// source and three quarters background.
k2dSceneObjectDatablock::k2dSceneObjectDatablock()
   : mSuperClass(gStringTable->intern("")), mClass(gStringTable->intern("")), mUseMouseEvents(false),
     mEnabled(true), mPaused(false), mVisible(true), mLifetime(0.0f), mPosition(0.0f, 0.0f), mSize(10.0f, 10.0f),
     mRotation(0.0f), mAutoRotation(0.0f), mFlipX(false), mFlipY(false), mSortPoint(0.0f, 0.0f), mLayer(0),
     mGraphGroup(0), mMountRotation(0.0f), mAutoMountRotation(0.0f), mWorldLimitMode(0),
     mWorldLimitMin(0.0f, 0.0f), mWorldLimitMax(0.0f, 0.0f), mWorldLimitCallback(false),
     mCollisionActiveSend(false), mCollisionActiveReceive(false), mCollisionPhysicsSend(true),
     mCollisionPhysicsReceive(true), mCollisionGroups(-1), mCollisionLayers(-1), mCollisionCallback(false),
     mCollisionPolyScale(1.0f, 1.0f), mCollisionCircleScale(1.0f), mCollisionMaxIterations(1),
     mCollisionDetectionMode(k2dPhysics::DetectPolygon), mCollisionResponseMode(k2dPhysics::ResponseClamp),
     mCollisionCircleSuperscribed(true),      mBlendingEnabled(true), mSrcBlendFactor(GL_SRC_ALPHA), mDstBlendFactor(GL_ONE_MINUS_SRC_ALPHA),
     mBlendColor(1.0f, 1.0f, 1.0f, 1.0f), mConstantForce(0.0f, 0.0f), mConstantForceGravitic(false),
     mForceScale(1.0f), mImmovable(false), mForwardOnly(false), mAutoMassInertia(true), mMass(1.0f),
     mInertia(16.6f), mDensity(0.01f), mFriction(0.3f), mRestitution(1.0f), mDamping(0.0f),
     mLinearVelocity(0.0f, 0.0f), mAngularVelocity(0.0f), mMinLinearVelocity(0.0f), mMaxLinearVelocity(10000.0f),
     mMinAngularVelocity(0.0f), mMaxAngularVelocity(10000.0f), mMountOffset(0.0f, 0.0f), mMountForce(0.0f), mMountTrackRotation(true), mMountOwned(true),
     mMountInheritAttributes(true)
{
   // The corners run round the square from -1 to 1 in order, each joined to the next. Swapping the
   // second and third would make edges cross.
   mCollisionPolyList.push_back(Point2F(-1.0f, -1.0f));
   mCollisionPolyList.push_back(Point2F(1.0f, -1.0f));
   mCollisionPolyList.push_back(Point2F(1.0f, 1.0f));
   mCollisionPolyList.push_back(Point2F(-1.0f, 1.0f));
}

k2dSceneObjectDatablock::~k2dSceneObjectDatablock() = default;

// setConfigDatablock() looks up each object field here by name, and onFieldModified() passes the
// same name back to the users. A field renamed on one side alone is skipped by the copy without a
// warning.
void k2dSceneObjectDatablock::registerFields()
{
   typedef k2dSceneObjectDatablock D;
   Parent::registerFields();
   declareField("SuperClass", TypeString, Offset(mSuperClass, D));
   declareField("Class", TypeString, Offset(mClass, D));
   declareField("UseMouseEvents", TypeBool, Offset(mUseMouseEvents, D));
   declareField("Enabled", TypeBool, Offset(mEnabled, D));
   declareField("Paused", TypeBool, Offset(mPaused, D));
   declareField("Visible", TypeBool, Offset(mVisible, D));
   declareField("Lifetime", TypeF32, Offset(mLifetime, D));
   declareField("Position", TypePoint2F, Offset(mPosition, D));
   declareField("Size", TypePoint2F, Offset(mSize, D));
   declareField("Rotation", TypeF32, Offset(mRotation, D));
   declareField("AutoRotation", TypeF32, Offset(mAutoRotation, D));
   declareField("FlipX", TypeBool, Offset(mFlipX, D));
   declareField("FlipY", TypeBool, Offset(mFlipY, D));
   declareField("SortPoint", TypePoint2F, Offset(mSortPoint, D));
   declareField("Layer", TypeS32, Offset(mLayer, D));
   declareField("GraphGroup", TypeS32, Offset(mGraphGroup, D));
   declareField("MountRotation", TypeF32, Offset(mMountRotation, D));
   declareField("AutoMountRotation", TypeF32, Offset(mAutoMountRotation, D));
   // The trailing arguments are the element count, 1 for a plain value, and the table that turns
   // the stored number into a name and back.
   declareField("WorldLimitMode", TypeEnum, Offset(mWorldLimitMode, D), 1, &K2D::worldLimitModeTable);
   declareField("WorldLimitMin", TypePoint2F, Offset(mWorldLimitMin, D));
   declareField("WorldLimitMax", TypePoint2F, Offset(mWorldLimitMax, D));
   declareField("WorldLimitCallback", TypeBool, Offset(mWorldLimitCallback, D));
   declareField("CollisionActiveSend", TypeBool, Offset(mCollisionActiveSend, D));
   declareField("CollisionActiveReceive", TypeBool, Offset(mCollisionActiveReceive, D));
   declareField("CollisionPhysicsSend", TypeBool, Offset(mCollisionPhysicsSend, D));
   declareField("CollisionPhysicsReceive", TypeBool, Offset(mCollisionPhysicsReceive, D));
   declareField("CollisionGroups", TypeS32, Offset(mCollisionGroups, D));
   declareField("CollisionLayers", TypeS32, Offset(mCollisionLayers, D));
   declareField("CollisionCallback", TypeBool, Offset(mCollisionCallback, D));
   declareField("CollisionPolyScale", TypePoint2F, Offset(mCollisionPolyScale, D));
   declareField("CollisionCircleScale", TypeF32, Offset(mCollisionCircleScale, D));
   declareField("CollisionMaxIterations", TypeS32, Offset(mCollisionMaxIterations, D));
   declareField("CollisionDetectionMode", TypeEnum, Offset(mCollisionDetectionMode, D), 1, &K2D::detectionModeTable);
   declareField("CollisionResponseMode", TypeEnum, Offset(mCollisionResponseMode, D), 1, &K2D::responseModeTable);
   declareField("CollisionCircleSuperscribed", TypeBool, Offset(mCollisionCircleSuperscribed, D));
   declareField("CollisionPolyList", TypePoint2FVector, Offset(mCollisionPolyList, D));
   declareField("BlendingEnabled", TypeBool, Offset(mBlendingEnabled, D));
   declareField("SrcBlendFactor", TypeEnum, Offset(mSrcBlendFactor, D), 1, &K2D::srcBlendFactorTable);
   declareField("DstBlendFactor", TypeEnum, Offset(mDstBlendFactor, D), 1, &K2D::dstBlendFactorTable);
   declareField("BlendColor", TypeColorF, Offset(mBlendColor, D));
   declareField("ConstantForce", TypePoint2F, Offset(mConstantForce, D));
   declareField("ConstantForceGravitic", TypeBool, Offset(mConstantForceGravitic, D));
   declareField("ForceScale", TypeF32, Offset(mForceScale, D));
   declareField("Immovable", TypeBool, Offset(mImmovable, D));
   declareField("ForwardOnly", TypeBool, Offset(mForwardOnly, D));
   declareField("AutoMassInertia", TypeBool, Offset(mAutoMassInertia, D));
   declareField("Mass", TypeF32, Offset(mMass, D));
   declareField("Inertia", TypeF32, Offset(mInertia, D));
   declareField("Density", TypeF32, Offset(mDensity, D));
   declareField("Friction", TypeF32, Offset(mFriction, D));
   declareField("Restitution", TypeF32, Offset(mRestitution, D));
   declareField("Damping", TypeF32, Offset(mDamping, D));
   declareField("LinearVelocity", TypePoint2F, Offset(mLinearVelocity, D));
   declareField("AngularVelocity", TypeF32, Offset(mAngularVelocity, D));
   declareField("MinLinearVelocity", TypeF32, Offset(mMinLinearVelocity, D));
   declareField("MaxLinearVelocity", TypeF32, Offset(mMaxLinearVelocity, D));
   declareField("MinAngularVelocity", TypeF32, Offset(mMinAngularVelocity, D));
   declareField("MaxAngularVelocity", TypeF32, Offset(mMaxAngularVelocity, D));
   declareField("LinkPoints", TypePoint2FVector, Offset(mLinkPoints, D));
   declareField("MountOffset", TypePoint2F, Offset(mMountOffset, D));
   declareField("MountForce", TypeF32, Offset(mMountForce, D));
   declareField("MountTrackRotation", TypeBool, Offset(mMountTrackRotation, D));
   declareField("MountOwned", TypeBool, Offset(mMountOwned, D));
   declareField("MountInheritAttributes", TypeBool, Offset(mMountInheritAttributes, D));
}

// The users are let go before the base class removes the datablock, so none of them is still in
// the set by then. Taking the last member each time needs no iterator that a detach could upset.
void k2dSceneObjectDatablock::onRemove()
{
   // The users' references to this datablock clear themselves.
   while (!mUsers.empty())
      mUsers.detachObject(mUsers.last());
   // The set is a plain member, so it leaves the sim by itself here, and just when it had been
   // registered.
   if (mUsers.isProperlyAdded())
      mUsers.removeFromSim();
   Parent::onRemove();
}

// setConfigDatablock() calls this after its copy has finished, so an object in the set already
// holds the values it wanted.
void k2dSceneObjectDatablock::addUser(k2dSceneObject* object)
{
   mUsers.addObject(object);
}

// An object that is not a user is ignored, so the call may be repeated.
void k2dSceneObjectDatablock::removeUser(k2dSceneObject* object)
{
   if (mUsers.isMember(object))
      mUsers.detachObject(object);
}

// Sends the new value of one field to the users. Unlike the first copy in setConfigDatablock(),
// nothing is filtered: an empty value or one equal to the default datablock's is passed on as
// well.
void k2dSceneObjectDatablock::onFieldModified(InternedString fieldName)
{
   Parent::onFieldModified(fieldName);
   if (mUsers.empty())
      return;
   // The value text is copied: setting a user's field may reuse the
   // console's result buffers the text lives in.
   std::string value = getFieldText(fieldName, nullptr);
   // A user's field callbacks may delete users: walk a copy of the ids.
   Vector<SimId> ids;
   for (SimObject* member : mUsers)
      ids.push_back(member->getId());
   // Each id is looked up afresh. With users 11, 12 and 13, if the callback of 11 deletes 13, the
   // lookup for 13 finds nothing and the cast yields null. The membership test also leaves out a
   // user that changed its config during the walk.
   for (SimId id : ids)
   {
      k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(Sim::objectById(id));
      if (object && mUsers.isMember(object))
         object->setFieldText(fieldName, nullptr, value.c_str());
   }
}

// Null until a default is set and again after that datablock is deleted, so callers have to test
// the result.
k2dSceneObjectDatablock* k2dSceneObjectDatablock::getDefault()
{
   return gDefaultDatablock;
}

// Takes effect for later config copies; objects that are already configured are not revisited.
// Null removes the default.
void k2dSceneObjectDatablock::setDefault(k2dSceneObjectDatablock* datablock)
{
   gDefaultDatablock = datablock;
}

// The argument count includes the function's own name, so 2 means one real argument, found in
// argv[1]. A name that finds no scene object datablock leaves the present default in place.
ConsoleFunction(setDefaultSceneObjectDatablock, void, 2, 2, "")
{
   (void)argc;
   if (k2dSceneObjectDatablock* datablock = dynamic_cast<k2dSceneObjectDatablock*>(Sim::lookupObject(argv[1])))
      k2dSceneObjectDatablock::setDefault(datablock);
}
