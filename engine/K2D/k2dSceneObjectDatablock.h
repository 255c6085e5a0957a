// k2dSceneObjectDatablock: preset values for the persistent fields of scene
// objects. An object given one as its "config" takes its non-empty values
// (those equal to the default datablock's excepted), stays one of its users
// and receives every later change of a datablock field.
#pragma once

#include "K2D/k2dBaseDatablock.h"
#include "core/color.h"
#include "core/tVector.h"
#include "math/mPoint.h"

// The point-list console type ("x y x y ..."; k2dUtility.cpp).
DefineConsoleType(TypePoint2FVector)

class k2dSceneObject;

class k2dSceneObjectDatablock : public k2dBaseDatablock
{
   typedef k2dBaseDatablock Parent;

public:
   k2dSceneObjectDatablock();
   ~k2dSceneObjectDatablock() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dSceneObjectDatablock);

   void onRemove() override;
   void onFieldModified(InternedString fieldName) override;

   // The objects configured with this datablock.
   SimSet& getUsers() { return mUsers; }
   void addUser(k2dSceneObject* object);
   void removeUser(k2dSceneObject* object);

   // The default datablock: values equal to its values are not copied by
   // configs (and not written into level files). Null when none.
   static k2dSceneObjectDatablock* getDefault();
   static void setDefault(k2dSceneObjectDatablock* datablock);

   InternedString mSuperClass;
   InternedString mClass;
   bool mUseMouseEvents;
   bool mEnabled;
   bool mPaused;
   bool mVisible;
   F32 mLifetime;
   Point2F mPosition;
   Point2F mSize;
   F32 mRotation;
   F32 mAutoRotation;
   bool mFlipX;
   bool mFlipY;
   Point2F mSortPoint;
   S32 mLayer;
   S32 mGraphGroup;
   F32 mMountRotation;
   F32 mAutoMountRotation;
   S32 mWorldLimitMode;
   Point2F mWorldLimitMin;
   Point2F mWorldLimitMax;
   bool mWorldLimitCallback;
   bool mCollisionActiveSend;
   bool mCollisionActiveReceive;
   bool mCollisionPhysicsSend;
   bool mCollisionPhysicsReceive;
   S32 mCollisionGroups;
   S32 mCollisionLayers;
   bool mCollisionCallback;
   Point2F mCollisionPolyScale;
   F32 mCollisionCircleScale;
   S32 mCollisionMaxIterations;
   S32 mCollisionDetectionMode;
   S32 mCollisionResponseMode;
   bool mCollisionCircleSuperscribed;
   Vector<Point2F> mCollisionPolyList;
   bool mBlendingEnabled;
   S32 mSrcBlendFactor;
   S32 mDstBlendFactor;
   ColorF mBlendColor;
   Point2F mConstantForce;
   bool mConstantForceGravitic;
   F32 mForceScale;
   bool mImmovable;
   bool mForwardOnly;
   bool mAutoMassInertia;
   F32 mMass;
   F32 mInertia;
   F32 mDensity;
   F32 mFriction;
   F32 mRestitution;
   F32 mDamping;
   Point2F mLinearVelocity;
   F32 mAngularVelocity;
   F32 mMinLinearVelocity;
   F32 mMaxLinearVelocity;
   F32 mMinAngularVelocity;
   F32 mMaxAngularVelocity;
   Vector<Point2F> mLinkPoints;
   Point2F mMountOffset;
   F32 mMountForce;
   bool mMountTrackRotation;
   bool mMountOwned;
   bool mMountInheritAttributes;

private:
   SimSet mUsers;
};

namespace K2D
{
   // The enumerations of the scene object's fields (and its datablock's).
   extern const EnumTable worldLimitModeTable;
   extern const EnumTable detectionModeTable;
   extern const EnumTable responseModeTable;
   extern const EnumTable srcBlendFactorTable;
   extern const EnumTable dstBlendFactorTable;
}
