// How a sound plays: the settings block of an AudioDescription, copied whole
// into every sound made from it.
#pragma once

#include "math/mPoint.h"
#include "platform/types.h"

struct SoundSettings
{
   F32 volume = 1.0f;              // linear 0..1
   bool isLooping = false;
   bool isStreaming = false;
   bool is3D = false;
   F32 referenceDistance = 1.0f;
   F32 maxDistance = 100.0f;
   S32 coneInsideAngle = 360;      // degrees
   S32 coneOutsideAngle = 360;
   F32 coneOutsideVolume = 1.0f;
   Point3F coneVector = Point3F(0.0f, 0.0f, 1.0f);
   F32 environmentLevel = 0.0f;    // carried only
   S32 loopCount = -1;             // carried only
   S32 minLoopGap = 0;             // ms, carried only
   S32 maxLoopGap = 0;             // ms, carried only
   S32 type = 0;                   // volume channel 0..31

   // Every field zero (the state of a fresh looping record).
   static SoundSettings zero()
   {
      SoundSettings s;
      s.volume = 0.0f;
      s.referenceDistance = 0.0f;
      s.maxDistance = 0.0f;
      s.coneInsideAngle = 0;
      s.coneOutsideAngle = 0;
      s.coneOutsideVolume = 0.0f;
      s.coneVector = Point3F(0.0f, 0.0f, 0.0f);
      s.loopCount = 0;
      return s;
   }
};
