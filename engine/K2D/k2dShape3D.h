// k2dShape3D: a scene object that shows a 3D shape (".qts") inside a 2D
// scene. The shape is drawn with its own orthographic projection into the
// screen rectangle of the object's world box, turned by a quaternion that
// can spin at a constant angular velocity, scaled and offset. One animation
// thread plays the sequence scripts choose; animation triggers raise
// "onAnimationTrigger". Stream part "2DS3"; script methods in
// k2dShape3DScript.cpp.
//
// The rotation, angular velocity, offset and scale members hold the stored
// order x, z, y of the script's x, y, z (radians); the script methods
// convert, the fields and getters show the stored form.
#pragma once

#include "K2D/k2dSceneObject.h"
#include "core/stringTable.h"
#include "math/mPoint.h"
#include "math/mQuat.h"

class TSShapeInstance;
class TSShapeThread;

class k2dShape3D : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   k2dShape3D();
   ~k2dShape3D() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dShape3D);

   bool onAdd() override;
   void onRemove() override;
   void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   bool setShape(const char* fileName);
   bool setSkin(const char* skinSet, const char* skinName);
   const char* getTextureFileList();
   bool playAnimation(const char* name, F32 startTime, F32 transitionTime);
   bool playAnimationSequence(S32 index, F32 startTime, F32 transitionTime);
   bool setTimeScale(F32 timeScale);
   bool setTriggerActive(bool status);
   bool setDetailLevel(S32 level, F32 intra);
   S32 getDetailLevelCount() const;
   S32 getCurrentDetailLevel() const;
   F32 getCurrentIntraDetailLevel() const;

   // Stored-convention setters: false (with a console error naming the
   // method) for an infinite or NaN component, and nothing changes.
   bool setShapeRotation(const Point3F& radians);
   bool setShapeAngularVelocity(const Point3F& radiansPerSecond);
   bool setShapeOffset(const Point3F& offset);
   // False (with a warning) when a component is 0 or less.
   bool setShapeScale(const Point3F& scale);
   // Euler angles derived from the quaternion (also stored).
   Point3F getShapeRotation();

   const Point3F& getShapeAngularVelocity() const { return mShapeAngularVelocity; }
   const Point3F& getShapeOffset() const { return mShapeOffset; }
   const Point3F& getShapeScale() const { return mShapeScale; }
   const QuaternionF& getShapeQuaternion() const { return mShapeQuaternion; }
   void setShapeQuaternion(const QuaternionF& q) { mShapeQuaternion = q; }
   bool getSpinActive() const { return mSpinActive; }
   bool getTriggersActive() const { return mTriggersActive; }
   S32 getStoredDetailLevel() const { return mDetailLevel; }
   F32 getStoredIntraDetailLevel() const { return mIntraDetailLevel; }
   InternedString getShapeFile() const { return mShape; }
   InternedString getAnimationName() const { return mAnimation; }
   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
   // The animation thread, made when the shape has gained its first
   // sequences (a shape constructor may add them after setShape); none
   // while it has none.
   TSShapeThread* getAnimationThread();

   static bool writeBody1(k2dShape3D* object, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody1(k2dShape3D* object, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

private:
   void releaseShape();
   // The thread's start position checks shared by both play methods.
   bool startAnimation(S32 sequence, F32 startTime, F32 transitionTime, const char* method);

   InternedString mShape;
   TSShapeInstance* mShapeInstance;
   TSShapeThread* mAnimationThread;
   InternedString mAnimation;
   S32 mDetailLevel;
   F32 mIntraDetailLevel;
   QuaternionF mShapeQuaternion;
   Point3F mShapeRotation;
   Point3F mShapeAngularVelocity;
   bool mSpinActive;
   bool mTriggersActive;
   Point3F mShapeOffset;
   Point3F mShapeScale;
   U32 mShapeSerialiseId;
   U32 mShapeStreamTag;

   // The degrees a stream part held for the quaternion and the spin, and
   // the radians they gave: while the radians are unchanged the part writes
   // back the degrees it read (degrees to radians and back does not always
   // give the same bits), so a level loaded and saved again is the same file.
   struct ReadDegrees
   {
      F32 degrees[4];
      F32 radians[4];
      bool held;
   };
   ReadDegrees mReadQuaternion;
   ReadDegrees mReadSpin;
};
