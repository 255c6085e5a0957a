// GuiFadeinBitmapCtrl: a splash bitmap that, from the moment it wakes,
// fades in from black, holds, fades out to black and marks itself done. Any
// key or mouse press calls the script method "click", so a script can skip
// the splash.
#pragma once

#include "gui/controls/guiBitmapCtrl.h"

class GuiFadeinBitmapCtrl : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   GuiFadeinBitmapCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiFadeinBitmapCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void preRender() override;
   void onMouseDown(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;

   bool isDone() const { return mDone; }
   // The black cover's alpha at e milliseconds after the wake (marks the
   // control done once the sequence has passed).
   U32 coverAlpha(U32 elapsed);

private:
   S32 mFadeinTime;    // fadeinTime
   S32 mWaitTime;      // waitTime
   S32 mFadeoutTime;   // fadeoutTime
   bool mDone;         // done
   U32 mStartTime;
};
