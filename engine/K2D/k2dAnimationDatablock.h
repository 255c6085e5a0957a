// k2dAnimationDatablock: a sequence of frames of one image map played over a
// given time, once or in a loop. The frame list and the time of one frame
// are worked out when the datablock is registered; an animation without a
// valid image map, without a valid frame or without a positive time stays
// invalid and is refused.
#pragma once

#include "K2D/k2dBaseDatablock.h"
#include "K2D/k2dImageMapDatablock.h"
#include "core/tVector.h"

class k2dAnimationDatablock : public k2dBaseDatablock
{
   typedef k2dBaseDatablock Parent;

public:
   k2dAnimationDatablock();
   static void registerFields();
   DECLARE_CONOBJECT(k2dAnimationDatablock);

   bool onAdd() override;

   k2dImageMapDatablock* getImageMapDatablock() const { return mImageMap.get(); }
   const Vector<U32>& getFrames() const { return mFrames; }
   U32 getFrameCount() const { return mFrames.size(); }
   F32 getFrameTime() const { return mFrameTime; }

   // ---- fields
   InternedString mImageMapName;
   InternedString mAnimationFrames;
   bool mAnimationCycle;
   bool mRandomStart;
   S32 mStartFrame;
   F32 mAnimationTime;

private:
   // Builds the frame list from the frame field; false (and a warning) when
   // no listed frame exists in the image map.
   bool calculateAnimation();

   SimObjectPtr<k2dImageMapDatablock> mImageMap;
   F32 mFrameTime;
   Vector<U32> mFrames;
};
