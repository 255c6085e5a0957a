// GuiScrollCtrl: shows its first child through a viewport (the content
// area) with a vertical and a horizontal scroll bar drawn from the profile's
// bitmap array, and moves its children when the bars, the wheel or the keys
// scroll. Lists, trees and text views sit in one and ask it to reveal the
// rectangle of their selection.
#pragma once

#include "gui/core/guiControl.h"
#include "qgl/textureManager.h"

class GuiScrollCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum BarMode
   {
      AlwaysOn = 0,
      AlwaysOff = 1,
      Dynamic = 2,
   };
   enum Region
   {
      UpArrow = 0,
      DownArrow,
      LeftArrow,
      RightArrow,
      UpPage,
      DownPage,
      LeftPage,
      RightPage,
      VertThumb,
      HorizThumb,
      None,
   };
   enum
   {
      DragTolerance = 130,
      RepeatHeadStartMs = 500,
      ArrowRepeatMs = 20,
      PageRepeatMs = 200,
   };

   GuiScrollCtrl();
   ~GuiScrollCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiScrollCtrl);

   void addObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void preRender() override;
   GuiControl* hitTest(const Point2I& point, S32 initialLayer = -1) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   bool onMouseWheelUp(const ControlEvent& event) override;
   bool onMouseWheelDown(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;

   // Takes the first child's bounds; false without a child.
   virtual bool measureContent();
   virtual void placeBarRects();
   virtual void reservedOperation() {}
   virtual void drawVerticalBar(Point2I offset);
   virtual void drawHorizontalBar(Point2I offset);
   virtual void drawBarCorner(Point2I offset);

   void updateLayout();
   void placeThumbs();
   Region regionAtPoint(const Point2I& point);

   void scrollToPosition(S32 x, S32 y);
   void scrollByAmount(S32 dx, S32 dy) { scrollToPosition(mScrollPos.x + dx, mScrollPos.y + dy); }
   void scrollRegionStep(S32 region);
   // A rectangle in the first child's own coordinates.
   void revealRect(S32 x, S32 y, S32 w, S32 h);
   void scrollToTop() { scrollToPosition(0, 0); }
   void scrollToBottom() { scrollToPosition(0, 0x7FFFFFFF); }

   const Point2I& getContentExtent() const { return mContentExt; }
   const Point2I& getContentPos() const { return mContentPos; }
   const Point2I& getScrollPosition() const { return mScrollPos; }
   bool hasHBar() const { return mHBarShown; }
   bool hasVBar() const { return mVBarShown; }
   bool hBarEnabled() const { return mHBarEnabled; }
   bool vBarEnabled() const { return mVBarEnabled; }
   S32 getBarThickness() const { return mBarThickness; }
   const RectI& getVTrackRect() const { return mVTrackRect; }
   const RectI& getHTrackRect() const { return mHTrackRect; }
   const RectI& getUpArrowRect() const { return mUpArrowRect; }
   const RectI& getDownArrowRect() const { return mDownArrowRect; }
   const RectI& getLeftArrowRect() const { return mLeftArrowRect; }
   const RectI& getRightArrowRect() const { return mRightArrowRect; }
   S32 getVThumbPos() const { return mVThumbPos; }
   S32 getVThumbSize() const { return mVThumbSize; }
   S32 getHThumbPos() const { return mHThumbPos; }
   S32 getHThumbSize() const { return mHThumbSize; }
   S32 getBaseThumbSize() const { return mBaseThumbSize; }

   // fields
   bool mWillFirstRespond;     // willFirstRespond
   S32 mForceHScrollBar;       // hScrollBar
   S32 mForceVScrollBar;       // vScrollBar
   bool mUseConstantHeightThumb;   // constantThumbHeight
   Point2I mChildMargin;       // childMargin

protected:
   S32 borderThickness() const;
   GuiControl* firstChild() const;
   bool regionPressed(S32 region) const { return mPressed && mCurRegion == region; }
   void dragThumb(const Point2I& local);

   // The texture, pieces and bar sizes come from the profile they were taken
   // from; a control given another profile (by script, or because its profile
   // was deleted) takes them again from the live one before it draws.
   void takeProfilePieces();
   const Vector<RectI>* profilePieces();

   TextureRef mTexture;
   SimObjectPtr<GuiControlProfile> mPiecesProfile;
   S32 mBarThickness;
   S32 mArrowLength;
   S32 mBaseThumbSize;

   bool mHBarShown, mVBarShown, mHBarEnabled, mVBarEnabled;
   Point2I mContentPos, mContentExt, mChildPos, mChildExt, mScrollPos;
   RectI mUpArrowRect, mDownArrowRect, mVTrackRect, mLeftArrowRect, mRightArrowRect, mHTrackRect;
   S32 mHThumbSize, mHThumbPos, mVThumbSize, mVThumbPos;

   bool mPressed;
   S32 mCurRegion;
   Point2I mDragStartScroll;
   S32 mThumbGrabOffset;
   U32 mLastRepeatMs;
};
