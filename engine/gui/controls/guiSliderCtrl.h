// GuiSliderCtrl: picks a number in a range by dragging a thumb along a line
// with tick marks. Horizontal when at least as wide as high, vertical
// otherwise; snaps to the ticks while Shift is held; shows its value under
// the thumb when tall enough.
#pragma once

#include "gui/core/guiControl.h"

class GuiSliderCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   // The most inner tick marks: more than any slider has pixels for.
   static constexpr S32 MaxTicks = 4096;

   GuiSliderCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiSliderCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void setValue(const char* value) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;

   // Clamps to the range, places the thumb, writes the variable and, unless
   // silent, evaluates AltCommand.
   void setValue(F32 value, bool silent);
   F32 getSliderValue() const { return mValue; }
   const RectI& getThumb() const { return mThumb; }
   bool isDisplayingValue() const { return mDisplayValue; }
   bool isHorizontal() const { return mExtent.x >= mExtent.y; }
   bool hasBitmapLook() const { return mHasBitmapArray; }

protected:
   // The value under a canvas point, unclamped.
   F32 valueAt(const Point2I& canvasPoint);
   void placeThumb();

   Point2F mRange;          // range
   S32 mTicks;              // ticks
   F32 mValue;              // value
   RectI mThumb;
   Point2I mThumbSize;
   S32 mShiftPoint;
   S32 mShiftExtent;
   bool mDisplayValue;
   bool mDepressed;
   bool mMouseOver;
   bool mHasBitmapArray;
};
