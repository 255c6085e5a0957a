// The animation datablock: its fields and the frame list built when it is
// registered.
#include "K2D/k2dAnimationDatablock.h"

#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdlib>

// Turns the frame text and the total time into a checked list of image map frames and a time per
// frame. Registration looks up the image map by name, then calculateAnimation reads it through
// mImageMap to build the list, and the base registration runs last. A failure at either earlier
// step returns false before the base is reached, so a refused animation never joins the 2D
// datablock set.
IMPLEMENT_CO_DATABLOCK(k2dAnimationDatablock);

k2dAnimationDatablock::k2dAnimationDatablock()
   : mImageMapName(gStringTable->intern("")), mAnimationFrames(gStringTable->intern("")), mAnimationCycle(true),
     mRandomStart(false), mStartFrame(0), mAnimationTime(1.0f), mFrameTime(0.0f)
{
}

void k2dAnimationDatablock::registerFields()
{
   Parent::registerFields();
   declareField("imageMap", TypeString, Offset(mImageMapName, k2dAnimationDatablock));
   declareField("animationFrames", TypeString, Offset(mAnimationFrames, k2dAnimationDatablock));
   declareField("animationTime", TypeF32, Offset(mAnimationTime, k2dAnimationDatablock));
   declareField("animationCycle", TypeBool, Offset(mAnimationCycle, k2dAnimationDatablock));
   declareField("randomStart", TypeBool, Offset(mRandomStart, k2dAnimationDatablock));
   declareField("startFrame", TypeS32, Offset(mStartFrame, k2dAnimationDatablock));
}

bool k2dAnimationDatablock::onAdd()
{
   // Cleared first so that each early return below leaves the datablock invalid.
   setIsValid(false);
   k2dImageMapDatablock* imageMap =
      dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(mImageMapName ? mImageMapName : ""));
   mImageMap = imageMap;
   if (!K2D::isValidDatablock(imageMap))
   {
      const char* name = imageMap && imageMap->getName() ? imageMap->getName() : "UNKNOWN!";
      Con::warn("k2dAnimationDatablock::onAdd() - ImageMap Datablock is invalid, cannot create animation! (%s)", name);
      mImageMap = nullptr;
      return false;
   }
   // Must come before the base onAdd, which marks the datablock valid without checking frames or
   // time.
   if (!calculateAnimation())
      return false;
   return Parent::onAdd();
}

bool k2dAnimationDatablock::calculateAnimation()
{
   mFrames.clear();
   k2dImageMapDatablock* imageMap = mImageMap.get();
   const U32 available = imageMap->getFrameCount();
   const char* name = getName() ? getName() : "";
   const char* imageMapName = imageMap->getName() ? imageMap->getName() : "";
   const U32 units = K2D::countStringUnits(mAnimationFrames);
   if (units > 0)
   {
      for (U32 i = 0; i < units; i++)
      {
         // A negative number becomes a huge unsigned one and so fails the range test below; the
         // message casts it back and shows it as negative.
         const U32 frame = U32(strToWhole(K2D::getStringUnit(mAnimationFrames, i)));
         // Order and duplicates are kept: with four frames in the image map, "2 0 2 9" gives 2, 0,
         // 2 and skips 9.
         if (frame < available)
            mFrames.push_back(frame);
         else
            Con::print("k2dAnimationDatablock::calculateAnimation() - Skipping invalid frame #%d for animation (%s) "
                        "using imageMap (%s) which only has frame(s) #0 to #%d!",
                        S32(frame), name, imageMapName, S32(available) - 1);
      }
   }
   else
   {
      for (U32 frame = 0; frame < available; frame++)
         mFrames.push_back(frame);
   }
   // Also keeps the division by the list size below from dividing by zero.
   if (mFrames.empty())
   {
      Con::warn("k2dAnimationDatablock::calculateAnimation() - No valid frames for animation (%s)!", name);
      return false;
   }
   // The frame is found by dividing the time by the frame time: a time that
   // is not a positive number would select no frame at all.
   if (!(mAnimationTime > 0.0f) || !std::isfinite(mAnimationTime))
   {
      Con::warn("k2dAnimationDatablock::calculateAnimation() - Animation time must be greater than zero! (%s)", name);
      return false;
   }
   // Skipped frames do not count: one second over four accepted frames gives 0.25 each, even if
   // six were listed.
   mFrameTime = mAnimationTime / F32(mFrames.size());
   setIsValid(true);
   return true;
}
