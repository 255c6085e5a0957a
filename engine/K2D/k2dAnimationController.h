// k2dAnimationController: plays an animation datablock for one object. It
// keeps the animation time, selects the current frame and caches that
// frame's page texture and texture coordinates for drawing, ends or
// restarts the animation, and saves its state as the "2DAC" stream block.
// Animated sprites own one; tiles and particles use them the same way.
#pragma once

#include "K2D/k2dAnimationDatablock.h"
#include "qgl/textureManager.h"

class Stream;

class k2dAnimationController
{
public:
   k2dAnimationController();
   virtual ~k2dAnimationController();
   k2dAnimationController(const k2dAnimationController&) = delete;
   k2dAnimationController& operator=(const k2dAnimationController&) = delete;

   // The stream block: tag, version and body.
   virtual bool loadStream(Stream& stream, U32 context0, U32 context1, U32 context2);
   virtual bool saveStream(Stream& stream, U32 serialiseId, U32 saveContext);

   // Starts the named animation. frameIndex -1 takes the animation's start
   // options; mergeTime starts it at the fraction of time the animation
   // playing now has reached. A refusal leaves the controller as it was.
   bool playAnimation(const char* name, bool autoRestore, S32 frameIndex, bool mergeTime);
   // Advances the time; true when the current frame changed.
   bool updateAnimation(F32 elapsed);
   void setAnimationFrame(U32 frame);
   void resetTime() { mCurrentTime = 0.0f; }

   // An animation with an image map is set (it may have finished).
   bool hasAnimation() const { return !mAnimation.isNull() && !mImageMap.isNull(); }
   bool isFinished() const { return mAnimationFinished; }
   InternedString getAnimationName() const { return mAnimationName; }
   k2dAnimationDatablock* getAnimation() const { return mAnimation.get(); }
   k2dImageMapDatablock* getImageMap() const { return mImageMap.get(); }
   S32 getCurrentFrame() const { return mCurrentFrame; }
   // The image-map frame shown now (clamped to the image map's last frame).
   U32 getImageFrame() const { return mImageFrame; }
   F32 getCurrentTime() const { return mCurrentTime; }
   F32 getCycleTime() const { return mCycleTime; }
   const TextureRef& getFrameTexture() const { return mFrameTexture; }
   const k2dTextureArea& getFrameTextureArea() const { return mFrameTextureArea; }
   const S32* getFramePageArea() const { return mFramePageArea; }

private:
   InternedString mAnimationName;
   SimObjectPtr<k2dAnimationDatablock> mAnimation;
   InternedString mRestoreAnimationName;
   S32 mPreviousFrame;
   k2dImageMapRef mImageMap;
   S32 mCurrentFrame;
   U32 mImageFrame;
   S32 mFramePageArea[4];
   k2dTextureArea mFrameTextureArea;
   TextureRef mFrameTexture;
   U32 mLastFrameIndex;
   F32 mCurrentTime;
   F32 mCycleTime;
   F32 mTotalTime;
   F32 mFrameTime;
   bool mAutoRestore;
   bool mAnimationFinished;
   S32 mLastInvalidFrame;
   U32 mSerialiseId;
   U32 mStreamTag;
};
