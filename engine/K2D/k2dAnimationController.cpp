// The animation controller: starting, advancing and jumping within an
// animation, and its "2DAC" stream block.
#include "K2D/k2dAnimationController.h"

#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "math/mRandom.h"

#include <cmath>

namespace
{
   const U32 kControllerTag = K2D::streamTag("2DAC");
   const U32 kControllerVersion = 1;
   // A serialise id no save uses.
   const U32 kNeverSaved = 1;
}

// Starts finished and without an animation. Until playAnimation succeeds, updateAnimation returns
// false and setAnimationFrame only warns.
k2dAnimationController::k2dAnimationController()
   : mAnimationName(gStringTable->intern("")), mRestoreAnimationName(gStringTable->intern("")), mPreviousFrame(0),
     mCurrentFrame(0), mImageFrame(0), mFramePageArea{0, 0, 0, 0}, mFrameTextureArea{0, 0, 0, 0, 0, 0},
     mLastFrameIndex(0), mCurrentTime(0.0f), mCycleTime(0.0f), mTotalTime(0.0f), mFrameTime(0.0f),
     mAutoRestore(false), mAnimationFinished(true), mLastInvalidFrame(0), mSerialiseId(kNeverSaved),
     mStreamTag(kControllerTag)
{
}

k2dAnimationController::~k2dAnimationController()
{
   mFrameTexture.release();
   mImageMap.reset();
   mAnimation = nullptr;
}

//-----------------------------------------------------------------------------
// Playing.

bool k2dAnimationController::playAnimation(const char* name, bool autoRestore, S32 frameIndex, bool mergeTime)
{
   // Every check that can refuse the call comes before the first member is changed. A failed call
   // thus leaves the current animation, its time and the restore name as they were, which
   // updateAnimation relies on when a restore fails.
   if (!name || !name[0])
      return false;
   k2dAnimationDatablock* animation = dynamic_cast<k2dAnimationDatablock*>(Sim::lookupObject(name));
   if (!K2D::isValidDatablock(animation))
   {
      Con::warn("k2dAnimationController::playAnimation() - Invalid k2dAnimationDatablock datablock (%s)", name);
      return false;
   }
   if (animation->getFrameCount() == 0)
   {
      Con::warn("k2dAnimationController::playAnimation() - Cannot play k2dAnimationDatablock datablock (%s) - "
                "Animation has no frames!",
                name);
      return false;
   }
   k2dImageMapDatablock* imageMap = animation->getImageMapDatablock();
   if (!K2D::isValidDatablock(imageMap))
   {
      Con::warn("k2dAnimationController::playAnimation() - Animation doesn't have a valid imageMap datablock! (%s)",
                name);
      return false;
   }

   // The name may live in a buffer the restore name below overwrites.
   InternedString interned = gStringTable->intern(name);
   // Holds the played fraction of the old animation, or -1 if there is none to merge. It must be
   // taken before mTotalTime is replaced: 0.5 of 2.0 seconds gives 0.25, and a new animation of
   // 4.0 seconds then starts at 1.0.
   F32 merge = -1.0f;
   if (K2D::isValidDatablock(mAnimation.get()))
   {
      if (mergeTime && mTotalTime > 0.0f)
         merge = mCurrentTime / mTotalTime;
      mRestoreAnimationName = mAnimationName;
      mImageMap.reset();
   }

   mAnimationName = interned;
   mAnimation = animation;
   mImageMap.set(imageMap);
   mLastFrameIndex = animation->getFrameCount() - 1;
   // Eight frames over 2.0 seconds give 0.25 seconds each, with 7 as the last index. The division
   // relies on the empty animation having been refused above.
   mFrameTime = animation->mAnimationTime / F32(animation->getFrameCount());
   mTotalTime = animation->mAnimationTime;

   // A merged time wins over an explicit frame, which wins over a random start, and mStartFrame
   // comes last. The random start stays below 0.999 of the total, so a non-cycling animation does
   // not begin at its end.
   F32 start;
   if (mergeTime && merge >= 0.0f)
      start = mTotalTime * merge;
   else if (frameIndex != -1)
   {
      // A bad index is not a failure: the animation still plays, from frame 0. With 0.25 seconds
      // per frame, index 3 would start at 0.75.
      if (frameIndex < 0 || U32(frameIndex) > mLastFrameIndex)
      {
         Con::warn("k2dAnimationController::playAnimation() - Specified Start-Frame Invalid! (frame#%d of %d in %s)",
                   frameIndex, S32(mLastFrameIndex), interned);
         frameIndex = 0;
      }
      start = F32(frameIndex) * mFrameTime;
   }
   else if (animation->mRandomStart)
      start = K2D::randomGenerator().nextFloat(0.0f, mTotalTime * 0.999f);
   else
   {
      // The correction is written into the datablock itself, so later plays of it start at frame 0
      // without this warning.
      if (animation->mStartFrame < 0 || U32(animation->mStartFrame) > mLastFrameIndex)
      {
         Con::warn("k2dAnimationController::playAnimation() - Animation Start-Frame Invalid; Starting at frame#0! "
                   "(frame#%d of %d in %s)",
                   animation->mStartFrame, S32(mLastFrameIndex), interned);
         animation->mStartFrame = 0;
      }
      start = F32(animation->mStartFrame) * mFrameTime;
   }

   mCurrentTime = start;
   mAutoRestore = autoRestore;
   mLastInvalidFrame = 0;
   // No valid frame equals -1. The finished flag must be cleared before the zero-length update,
   // which would otherwise return at once; that update selects the first frame and its texture, so
   // the result can be drawn immediately.
   mPreviousFrame = -1;
   mAnimationFinished = false;
   updateAnimation(0.0f);
   return true;
}

// Returns true only when the selected frame differs from the one of the previous successful
// update. A finished or empty controller gives false.
bool k2dAnimationController::updateAnimation(F32 elapsed)
{
   k2dAnimationDatablock* animation = mAnimation.get();
   if (mAnimationFinished || !animation || mImageMap.isNull())
      return false;

   mCurrentTime += elapsed;
   // A cycling animation never enters here: its time keeps growing and is wrapped further down.
   if (!animation->mAnimationCycle && mCurrentTime >= mTotalTime)
   {
      // A successful restore clears this again through playAnimation. It passes false for
      // auto-restore, so two animations cannot keep restoring each other.
      mAnimationFinished = true;
      // A restore that fails leaves this animation finished on the frame
      // of the wrapped time.
      if (mAutoRestore)
         playAnimation(mRestoreAnimationName, false, -1, false);
      else
         mCurrentTime = mTotalTime - 0.5f * mFrameTime;
   }

   // A restore replaced the animation.
   animation = mAnimation.get();
   if (!animation || mImageMap.isNull())
      return false;
   // With a total of 2.0 and 0.25 per frame, a time of 2.6 wraps to 0.6 and selects frame 2. An
   // animation that ended without a restore was set half a frame back, to 1.875, which selects
   // frame 7; exactly 2.0 would wrap to frame 0.
   mCycleTime = std::fmod(mCurrentTime, mTotalTime);
   mCurrentFrame = S32(mCycleTime / mFrameTime);
   if (mCurrentFrame < 0 || U32(mCurrentFrame) > mLastFrameIndex)
   {
      // Warns once per bad frame number instead of on every step.
      if (mCurrentFrame != mLastInvalidFrame)
      {
         Con::warn("k2dAnimationController::updateAnimation() - Invalid Frame#%d Selected for Animation (%s)",
                   mCurrentFrame, animation->getName() ? animation->getName() : "");
         mLastInvalidFrame = mCurrentFrame;
      }
      return false;
   }

   k2dImageMapDatablock* imageMap = mImageMap.get();
   const Vector<U32>& frames = animation->getFrames();
   if (U32(mCurrentFrame) < frames.size() && imageMap->getFrameCount() > 0)
   {
      const U32 imageFrame = frames[mCurrentFrame];
      const k2dImageMapFrame& frame = imageMap->getClampedFrame(imageFrame);
      // Clamps like the frame lookup above, so with 4 image frames an index of 9 is stored as 3.
      mImageFrame = imageFrame < imageMap->getFrameCount() ? imageFrame : imageMap->getFrameCount() - 1;
      const TextureRef* page =
         frame.texturePage < imageMap->getPageCount() ? imageMap->getPage(frame.texturePage).texture : nullptr;
      // A page number out of range drops the texture, so the previous frame's picture is not kept
      // with the new area.
      if (page)
         mFrameTexture = *page;
      else
         mFrameTexture.release();
      mFrameTextureArea = frame.textureArea;
      mFramePageArea[0] = frame.pageX;
      mFramePageArea[1] = frame.pageY;
      mFramePageArea[2] = frame.pageWidth;
      mFramePageArea[3] = frame.pageHeight;
   }

   const bool changed = mCurrentFrame != mPreviousFrame;
   mPreviousFrame = mCurrentFrame;
   return changed;
}

void k2dAnimationController::setAnimationFrame(U32 frame)
{
   if (mAnimationFinished || mAnimation.isNull() || mImageMap.isNull())
   {
      Con::warn("k2dAnimationController::setAnimationFrame() - Cannot set frame; animation is finished or is invalid!");
      return;
   }
   if (frame > mLastFrameIndex)
   {
      Con::warn("k2dAnimationController::setAnimationFrame() - Animation Frame-Index Invalid (frame#%d of %d in %s)",
                S32(frame), S32(mLastFrameIndex), mAnimationName);
      return;
   }
   // Jumps to the start of the frame and refreshes the picture. The update also records the frame
   // as the previous one, so the jump itself is not reported as a change by the next step.
   mCurrentTime = mFrameTime * F32(frame);
   updateAnimation(0.0f);
}

//-----------------------------------------------------------------------------
// Stream block.

bool k2dAnimationController::saveStream(Stream& stream, U32 serialiseId, U32 saveContext)
{
   (void)saveContext;
   if (serialiseId == mSerialiseId)
      return true;
   mSerialiseId = serialiseId;
   if (!stream.write(mStreamTag) || !stream.write(kControllerVersion))
   {
      Con::warn("k2dAnimationController::saveStream() - Could Save Stream Header/Version!");
      return false;
   }
   if (!stream.write(U8(mAnimationFinished ? 1 : 0)))
      return false;
   // A finished controller has no names in the stream, and loadStream stops at the same point.
   if (mAnimationFinished)
      return true;
   if (!stream.write(U8(mAutoRestore ? 1 : 0)))
      return false;
   // The restore name is present only when the flag before it is set, and it precedes the
   // animation name. The reader depends on both.
   if (mAutoRestore && !K2D::writeText(stream, mRestoreAnimationName))
      return false;
   return K2D::writeText(stream, mAnimationName);
}

bool k2dAnimationController::loadStream(Stream& stream, U32 context0, U32 context1, U32 context2)
{
   (void)context0;
   (void)context1;
   (void)context2;
   K2D::StreamReader in(stream);
   const U32 tag = in.u32();
   const U32 version = in.u32();
   if (!in.ok())
      return false;
   if (tag != mStreamTag)
   {
      Con::warn("k2dAnimationController::loadStream() - Invalid Stream Header ID!");
      return false;
   }
   if (version != kControllerVersion)
   {
      Con::warn("k2dAnimationController::loadStream() - Could not find handler for Version %d!", S32(version));
      return false;
   }
   const U8 finished = in.u8();
   if (!in.ok())
      return false;
   if (finished)
      return true;
   const U8 autoRestore = in.u8();
   char restore[256] = "";
   if (autoRestore)
      in.text(restore);
   char name[256];
   in.text(name);
   if (!in.ok())
      return false;
   if (autoRestore)
      mRestoreAnimationName = gStringTable->intern(restore);
   // The play time is not part of the stream, so the animation begins again at its own start. The
   // result is ignored: a name that can no longer be played only warns, since the block has been
   // read completely.
   playAnimation(name, autoRestore != 0, -1, false);
   return true;
}
