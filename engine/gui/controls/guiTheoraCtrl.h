// GuiTheoraCtrl: plays an Ogg Theora video (with its Vorbis sound track)
// inside the GUI. The video starts when the control wakes, its current frame
// is drawn stretched over the control, and the background colour fills the
// control when no frame is shown. Scripts poll done to learn that the video
// ended or was stopped.
#pragma once

#include "core/color.h"
#include "gui/core/guiControl.h"
#include "qgl/theoraTexture.h"

class GuiTheoraCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiTheoraCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiTheoraCtrl);

   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   // Clears done and, for a name, opens the file and starts playing.
   void play(const char* fileName);
   // Ends the decoder and sets done.
   void stop();
   bool isDone() const { return mDone; }
   TheoraTexture& getVideo() { return mVideo; }

private:
   InternedString mFileName;   // theoraFile
   bool mDone;                 // done
   bool mStopOnSleep;          // stopOnSleep
   ColorI mBackgroundColor;    // backgroundColor
   TheoraTexture mVideo;
};
