// k2dSceneCamera: the camera of a scene window. It keeps where the window
// looks (an area of world space and a zoom), derives the view actually shown
// (the area scaled about its centre, optionally held inside a limit
// rectangle) and converts between window pixels and world units. It glides
// from the current camera to a target camera along a linear or S-shaped
// curve, keeps a history of earlier cameras to go back along, shakes, and
// follows a link point of a scene object rigidly or like a spring.
//
// The scene window derives from it; the per-frame steps are driven by the
// window's render pass with the scene's step (moves) and the real elapsed
// time (mount and shake).
#pragma once

#include "K2D/k2dUtility.h"
#include "console/simObject.h"
#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class k2dSceneObject;

// One camera: the area and zoom set by the camera operations, then the view
// derived from them.
struct k2dCameraState
{
   F32 areaX = 0.0f, areaY = 0.0f, areaWidth = 0.0f, areaHeight = 0.0f;
   F32 zoom = 1.0f;
   F32 viewX = 0.0f, viewY = 0.0f, viewWidth = 0.0f, viewHeight = 0.0f;
   F32 viewMinX = 0.0f, viewMinY = 0.0f, viewMaxX = 0.0f, viewMaxY = 0.0f;
   F32 unitsPerPixelX = 0.0f, unitsPerPixelY = 0.0f;

   RectF area() const { return RectF(areaX, areaY, areaWidth, areaHeight); }
   RectF view() const { return RectF(viewX, viewY, viewWidth, viewHeight); }
   Point2F centre() const { return Point2F(areaX + areaWidth * 0.5f, areaY + areaHeight * 0.5f); }
   // Exact comparison of the five fields the camera operations set.
   bool sameCamera(const k2dCameraState& o) const
   {
      return areaX == o.areaX && areaY == o.areaY && areaWidth == o.areaWidth && areaHeight == o.areaHeight &&
             zoom == o.zoom;
   }
};

class k2dSceneCamera
{
public:
   enum InterpolationMode : S32
   {
      Linear = 0,
      Sigmoid = 1,
   };
   enum { DefaultHistoryLimit = 64 };

   k2dSceneCamera();
   virtual ~k2dSceneCamera();

   // ---- current and target camera (the four area and position setters are
   // refused while mounted; the zoom setters are not)
   virtual void setCurrentCameraArea(const RectF& area);
   virtual void setCurrentCameraPosition(const Point2F& centre, const Point2F& size);
   virtual void setTargetCameraArea(const RectF& area);
   virtual void setTargetCameraPosition(const Point2F& centre, const Point2F& size);
   void setCurrentCameraZoom(F32 zoom);
   void setTargetCameraZoom(F32 zoom);
   Point2F getCurrentCameraPosition() const { return mCurrentCamera.centre(); }
   const k2dCameraState& getCurrentCamera() const { return mCurrentCamera; }
   const k2dCameraState& getTargetCamera() const { return mTargetCamera; }

   // ---- view limit
   void setViewLimitOn(const Point2F& min, const Point2F& max);
   void setViewLimitOff();
   bool getViewLimitOn() const { return mViewLimitOn; }

   // ---- view and conversions
   // Recomputes the derived fields of one of this camera's records while
   // the view is marked dirty (the mark is shared by the three records).
   void calculateCameraView(k2dCameraState& state);
   void setViewDirty() { mViewDirty = true; }
   bool getViewDirty() const { return mViewDirty; }
   Point2F windowToWorldPoint(const Point2F& windowPoint) const;
   Point2F worldToWindowPoint(const Point2F& worldPoint) const;
   // The window's size in pixels that the units per pixel refer to.
   virtual Point2I getCameraExtent() const { return mCameraExtent; }
   void setCameraExtent(const Point2I& extent)
   {
      mCameraExtent = extent;
      mViewDirty = true;
   }

   // ---- moves
   void setCameraInterpolationTime(F32 seconds)
   {
      if (K2D::finiteValues("k2dSceneWindow::setCameraInterpolationTime()", {seconds}))
         mInterpolationTime = seconds;
   }
   F32 getCameraInterpolationTime() const { return mInterpolationTime; }
   void setCameraInterpolationMode(S32 mode) { mInterpolationMode = mode; }
   S32 getCameraInterpolationMode() const { return mInterpolationMode; }
   // "LINEAR" (any case) gives Linear; every other name Sigmoid.
   static S32 interpolationModeFromName(const char* name);
   static F32 interpolate(S32 mode, F32 from, F32 to, F32 t);
   void startCameraMove(F32 seconds);
   void stopCameraMove();
   void completeCameraMove();
   void undoCameraMove(F32 seconds);
   bool getIsCameraMoving() const { return mMoving; }
   F32 getCameraMoveProgress() const { return mMoveProgress; }
   U32 getCameraHistorySize() const { return mCameraHistory.size(); }
   // Advances a running move by a step of scene time.
   void updateCameraMove(F32 sceneStep);
   void updateCamera(F32 progress);

   // ---- shake
   void startCameraShake(F32 magnitude, F32 seconds);
   void stopCameraShake();
   bool getIsCameraShaking() const { return mShaking; }
   F32 getShakeMagnitude() const { return mShakeMagnitude; }
   F32 getShakeTimeLeft() const { return mShakeTimeLeft; }
   // Draws this frame's random offset for an update rectangle of the given
   // pixel size (world units, within half the magnitude either way).
   void computeShakeOffset(F32 updateWidth, F32 updateHeight);
   // Counts the shake down by real elapsed seconds.
   void advanceShake(F32 elapsed);
   const Point2F& getShakeOffset() const { return mShakeOffset; }

   // ---- mount
   void mount(k2dSceneObject* object, const k2dVector& offset, F32 force, bool sendToMount);
   void dismount();
   // Called by an object leaving its scene: dismounts when the camera follows
   // that object, warns otherwise.
   void dismountMe(k2dSceneObject* object);
   bool getIsCameraMounted() const { return mMounted; }
   // The object followed (null once a script deleted it).
   k2dSceneObject* getMountObject() const;
   S32 getMountNodeId() const { return mMountNodeId; }
   F32 getMountForce() const { return mMountForce; }
   void updateCameraMount(F32 elapsed);

   // The frame step of the camera: a running move advances by the scene's
   // step, else a mount follows with the real elapsed time; then the view of
   // the current camera is brought up to date.
   void advanceCamera(F32 sceneStep, F32 elapsed);

protected:
   void setCurrentArea(const RectF& area);

   k2dCameraState mCurrentCamera;
   k2dCameraState mMoveStartCamera;
   k2dCameraState mTargetCamera;
   Vector<k2dCameraState> mCameraHistory;
   S32 mHistoryLimit;
   F32 mInterpolationTime;
   F32 mMoveProgress;
   bool mMoving;
   bool mMounted;
   SimObjectPtr<k2dSceneObject> mMountObject;
   k2dVector mMountOffset;
   S32 mMountNodeId;
   F32 mMountForce;
   bool mViewLimitOn;
   k2dVector mViewLimitMin;
   k2dVector mViewLimitMax;
   k2dVector mViewLimitSize;
   bool mShaking;
   F32 mShakeTimeLeft;
   F32 mShakeMagnitude;
   F32 mShakeDecay;
   Point2F mShakeOffset;
   bool mViewDirty;
   S32 mInterpolationMode;
   Point2I mCameraExtent;
};
