// The animated sprite: playing, the per-step update with its callbacks,
// drawing the current frame, the "2DAS" stream part and the script methods.
#include "K2D/k2dAnimatedSprite.h"

#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <cstdio>

IMPLEMENT_CONOBJECT(k2dAnimatedSprite);

namespace
{
   const U32 kSpriteTag = K2D::streamTag("2DAS");
   const U32 kSpriteVersion = 4;

   const K2D::StreamVersion<k2dAnimatedSprite> kSpriteVersions[] = {
      {4, 0, &k2dAnimatedSprite::readBody4, &k2dAnimatedSprite::writeBody4},
   };

   // Plays from the animation's own start, without auto-restore or time merging. playAnimation
   // stores the name itself once the controller accepts it, so a rejected name does not replace
   // the current one there.
   bool setAnimationNameField(ConsoleObject* object, const char* text)
   {
      static_cast<k2dAnimatedSprite*>(object)->playAnimation(text ? text : "", false, -1, false);
      return false;
   }
   const char* getAnimationNameField(ConsoleObject* object, const char*)
   {
      InternedString name = static_cast<k2dAnimatedSprite*>(object)->getController().getAnimationName();
      return name ? name : "";
   }
}

// The controller starts out finished, so mAnimationEndRaised starts true. Otherwise the first step
// would raise onAnimationEnd for a sprite that never played.
k2dAnimatedSprite::k2dAnimatedSprite()
   : mAnimationNameField(gStringTable->intern("")), mAnimationEndRaised(true), mFrameChangeCallback(false), mSpriteSerialiseId(1), mSpriteStreamTag(kSpriteTag)
{
   mStepsWhenStill = true;
}

k2dAnimatedSprite::~k2dAnimatedSprite() = default;

void k2dAnimatedSprite::registerFields()
{
   // Setting the field plays the animation; reading it gives the
   // controller's.
   declareProtectedField("animationName", TypeString, Offset(mAnimationNameField, k2dAnimatedSprite),
                         setAnimationNameField, getAnimationNameField);
   Parent::registerFields();
}

bool k2dAnimatedSprite::onAdd()
{
   return Parent::onAdd();
}

// The controller does the work, and this adds the sprite's bookkeeping and the callback.
// onAnimationStart comes last, so the script already sees the new animation and its first frame.
bool k2dAnimatedSprite::playAnimation(const char* name, bool autoRestore, S32 frameIndex, bool mergeTime)
{
   // Arms onAnimationEnd again, so that the end of this run is raised once.
   mAnimationEndRaised = false;
   const bool played = mController.playAnimation(name, autoRestore, frameIndex, mergeTime);
   if (played)
      mAnimationNameField = mController.getAnimationName();
   if (played && hasMethod("onAnimationStart"))
      Con::executeArgs(this, 1, "onAnimationStart");
   return played;
}

//-----------------------------------------------------------------------------
// Update and drawing.

void k2dAnimatedSprite::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   // The parent's step may end with this sprite deleted, so the watch is asked before any member
   // is touched again.
   Watch self(this);
   Parent::integrateObject(sceneTime, dt, stats);
   if (!self.alive())
      return;

   // This test precedes the advance, so onAnimationEnd comes one step after the end is reached. A
   // one-second animation at 0.95 with dt 0.1 finishes in this step and raises the callback in the
   // next. A successful auto-restore clears the finished state within the update, so no end is
   // raised then.
   if (mController.isFinished())
   {
      if (!mAnimationEndRaised)
      {
         // Set before the script runs. onAnimationEnd may start another animation, which clears
         // the flag, and setting it afterwards would swallow that animation's end.
         mAnimationEndRaised = true;
         Con::executeArgs(this, 1, "onAnimationEnd");
      }
      return;
   }
   // The order of the conditions matters: updateAnimation stands before the callback tests, so
   // time advances even when nobody listens for frame changes.
   if (mController.hasAnimation() && mController.updateAnimation(dt) && mFrameChangeCallback &&
       hasMethod("onFrameChange"))
   {
      // The longest S32 text, -2147483648, takes 11 characters and a terminator, so 16 is enough.
      char frame[16];
      std::snprintf(frame, sizeof(frame), "%d", mController.getCurrentFrame());
      Con::executeArgs(this, 2, "onFrameChange", frame);
   }
}

void k2dAnimatedSprite::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   // Without an animation the parent's drawing is skipped as well. A finished animation is still
   // drawn, with the frame the controller last selected.
   if (!mController.hasAnimation())
      return;
   static_assert(sizeof(k2dVector) == sizeof(Point2F), "render corners are read as points");
   k2dQuadBatch::addObjectQuad(*this, mController.getFrameTexture().getGLName(),
                               reinterpret_cast<const Point2F*>(getWorldCorners()),
                               mController.getFrameTextureArea());
   Parent::renderObject(viewPort, viewIntersection);
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dAnimatedSprite::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // A second call with the same id succeeds without writing, which keeps the object from
   // appearing twice in one save.
   if (serialiseId == mSpriteSerialiseId)
      return true;
   mSpriteSerialiseId = serialiseId;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   return K2D::writeStreamPart("k2dAnimatedSprite", this, stream, mSpriteStreamTag, kSpriteVersion, kSpriteVersions,
                               serialiseId, referenceNumber);
}

bool k2dAnimatedSprite::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                                   bool copy)
{
   // The parent's part comes first, the same order in which saveStream wrote it.
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dAnimatedSprite", this, stream, mSpriteStreamTag, kSpriteVersions, graph,
                              references, copy);
}

// Writes one byte for the end flag and then the controller's own block. readBody4 must read them
// in exactly this order.
bool k2dAnimatedSprite::writeBody4(k2dAnimatedSprite* sprite, Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (!stream.write(U8(sprite->mAnimationEndRaised ? 1 : 0)))
      return false;
   return sprite->mController.saveStream(stream, serialiseId, referenceNumber);
}

bool k2dAnimatedSprite::readBody4(k2dAnimatedSprite* sprite, Stream& stream, k2dSceneGraph*,
                                  Vector<k2dSceneObject*>&, bool copy)
{
   K2D::StreamReader in(stream);
   const U8 raised = in.u8();
   if (!in.ok())
      return false;
   // The controller restarts the animation itself, bypassing the sprite's playAnimation. So
   // loading raises no onAnimationStart and does not clear the flag just restored.
   sprite->mAnimationEndRaised = raised != 0;
   return sprite->mController.loadStream(stream, 0, 0, copy ? 1 : 0);
}

//-----------------------------------------------------------------------------
// Script interface.

ConsoleMethod(k2dAnimatedSprite, playAnimation, bool, 3, 6,
              "(animationName$, [autoRestore?], [frameIndex], [mergeTime?]) - Plays an animation.")
{
   ScriptNumbers numbers("k2dAnimatedSprite", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {4}))
      return false;
   // Script arguments begin at argv[2]. A call with argc 5 therefore supplies frameIndex but
   // leaves mergeTime false, and -1 stands for no frame given.
   const bool autoRestore = argc > 3 ? strToBool(argv[3]) : false;
   const S32 frameIndex = argc > 4 ? strToInt(argv[4]) : -1;
   const bool mergeTime = argc > 5 ? strToBool(argv[5]) : false;
   return object->playAnimation(argv[2], autoRestore, frameIndex, mergeTime);
}

ConsoleMethod(k2dAnimatedSprite, setAnimation, void, 3, 3, "(animationName)")
{
   ScriptNumbers numbers("k2dAnimatedSprite", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Uses the same defaults as assigning the animationName field.
   object->playAnimation(argv[2], false, -1, false);
}

ConsoleMethod(k2dAnimatedSprite, setAnimationFrame, void, 3, 3, "(frame) - Sets the current animation frame.")
{
   ScriptNumbers numbers("k2dAnimatedSprite", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // A negative number turns into a huge unsigned one, -1 becoming 4294967295, so the controller's
   // upper bound check rejects it with a warning.
   object->getController().setAnimationFrame(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dAnimatedSprite, setFrameChangeCallback, void, 3, 3,
              "(status?) - Sets the frame-change callback status.")
{
   ScriptNumbers numbers("k2dAnimatedSprite", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Switching this on is not enough by itself: onFrameChange is called only if the object also
   // has that method.
   object->setFrameChangeCallback(strToBool(argv[2]));
}

ConsoleMethod(k2dAnimatedSprite, getIsAnimationFinished, bool, 2, 2, "Checks animation status.")
{
   // Also true before anything has been played, because the controller starts in the finished
   // state.
   return object->getController().isFinished();
}

ConsoleMethod(k2dAnimatedSprite, getAnimationName, const char*, 2, 2, "Gets current animation name.")
{
   InternedString name = object->getController().getAnimationName();
   return name ? name : "";
}

ConsoleMethod(k2dAnimatedSprite, getAnimation, const char*, 2, 2, "Gets current animation name.")
{
   // Gives the same result as getAnimationName.
   InternedString name = object->getController().getAnimationName();
   return name ? name : "";
}

ConsoleMethod(k2dAnimatedSprite, getAnimationFrame, S32, 2, 2, "Gets current animation frame.")
{
   return object->getController().getCurrentFrame();
}

ConsoleMethod(k2dAnimatedSprite, getAnimationTime, F32, 2, 2, "Gets current animation time.")
{
   return object->getController().getCurrentTime();
}
