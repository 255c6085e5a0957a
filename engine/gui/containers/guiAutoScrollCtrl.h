// GuiAutoScrollCtrl scrolls its child upward slowly and endlessly, like
// credits: after a start delay the child moves up at a fixed speed until its
// bottom has come into view, then after a pause it jumps back to the top and
// starts again. A child that fits is not scrolled.
#pragma once

#include "gui/shiny/guiTickCtrl.h"

class GuiAutoScrollCtrl : public GuiTickCtrl
{
   typedef GuiTickCtrl Parent;

public:
   GuiAutoScrollCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiAutoScrollCtrl);

   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;
   void onChildRemoved(GuiControl* child) override;
   void onChildAdded(GuiControl* child) override;

   void tick() override;
   void advance(F32 seconds) override;

   void restartChild(GuiControl* child);
   bool isScrolling() const { return mScrolling; }

   // fields
   F32 mStartDelay;      // startDelay
   F32 mResetDelay;      // resetDelay
   S32 mChildBorder;     // childBorder
   F32 mScrollSpeed;     // scrollSpeed
   bool mTickCallback;   // tickCallback

protected:
   bool mScrolling;
   F32 mTime;
   F32 mCurrentPosition;
   // Set while this control places its child: a child that reports the move
   // back as a resize (a stack fitting itself to its rows) is not restarted
   // from inside its own placement, which would place it again for ever.
   bool mPlacingChild = false;
};
