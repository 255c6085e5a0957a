// GuiColorPickerCtrl: draws one of seven colour ranges (hue bars, hue bars
// darkened toward one side, a blend box from white and a base colour to
// black, alpha ramps) or a flat swatch, and lets the user place a selector
// in it. The picked colour is read back from the frame being drawn: after
// drawing, the pixel under the selector is read from the back buffer. The
// dropper mode draws nothing and picks whatever lies under the control.
#pragma once

#include "core/color.h"
#include "gui/core/guiControl.h"

class GuiColorPickerCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum PickMode
   {
      Pallet = 0,
      HorizColor,
      VertColor,
      HorizBrightnessColor,
      VertBrightnessColor,
      BlendColor,
      HorizAlpha,
      VertAlpha,
      Dropper,
   };

   GuiColorPickerCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiColorPickerCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* getValue() override;
   void setValue(const char* value) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;

   // Places the selector at a local point, clamped to the colour area.
   void setSelectorPos(const Point2I& point);
   const Point2I& getSelectorPos() const { return mSelectorPos; }
   void updateColor() { mPositionChanged = true; }
   const ColorF& getPickColor() const { return mPickColor; }
   const ColorF& getBaseColor() const { return mBaseColor; }
   bool isMouseOver() const { return mMouseOver; }

private:
   // Bands of colours along x (horizontal) or y over the rectangle.
   static void drawBands(const RectI& area, const ColorI* colours, S32 count, bool horizontal);
   // The box with a colour at each corner: top-left, top-right,
   // bottom-right, bottom-left.
   static void drawCornerBlend(const RectI& area, const ColorF& c1, const ColorF& c2, const ColorF& c3,
                               const ColorF& c4);
   void drawSelector(const RectI& area, const Point2I& point, bool vertical);

   ColorF mBaseColor;     // BaseColor
   ColorF mPickColor;     // PickColor
   S32 mSelectorGap;      // SelectorGap
   S32 mDisplayMode;      // DisplayMode
   bool mActionOnMove;    // ActionOnMove
   Point2I mSelectorPos;
   bool mPositionChanged;
   bool mMouseDown;
   bool mMouseOver;
   char mValueText[96];
};
