// k2dAnimatedSprite: the scene object that shows an animation over its
// oriented rectangle. It owns an animation controller, advances it in the
// scene's integration pass, raises onAnimationStart, onFrameChange and
// onAnimationEnd, draws the current frame through the quad batch and saves
// the controller in its stream part ("2DAS").
#pragma once

#include "K2D/k2dAnimationController.h"
#include "K2D/k2dSceneObject.h"

class k2dAnimatedSprite : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   k2dAnimatedSprite();
   ~k2dAnimatedSprite() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dAnimatedSprite);

   bool onAdd() override;
   void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   bool playAnimation(const char* name, bool autoRestore, S32 frameIndex, bool mergeTime);
   void setFrameChangeCallback(bool on) { mFrameChangeCallback = on; }
   bool getFrameChangeCallback() const { return mFrameChangeCallback; }
   bool getAnimationEndRaised() const { return mAnimationEndRaised; }
   k2dAnimationController& getController() { return mController; }
   const k2dAnimationController& getController() const { return mController; }

   // Stream body, version 4.
   static bool writeBody4(k2dAnimatedSprite* sprite, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody4(k2dAnimatedSprite* sprite, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

private:
   k2dAnimationController mController;
   // Storage of the animationName field: the name last played (the field
   // reads the controller's).
   InternedString mAnimationNameField;
   bool mAnimationEndRaised;
   bool mFrameChangeCallback;
   U32 mSpriteSerialiseId;
   U32 mSpriteStreamTag;
};
