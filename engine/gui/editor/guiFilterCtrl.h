// GuiFilterCtrl: a response curve through a row of equally spaced control
// points between 0 and 1. The user drags the points up and down; scripts
// read and set their values. The curve between the points is a Catmull-Rom
// spline.
#pragma once

#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiFilterCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiFilterCtrl();
   static void registerFields();
   DECLARE_CONOBJECT(GuiFilterCtrl);

   bool onWake() override;
   void preRender() override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseUp(const ControlEvent& event) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // The curve at x in [0, 1]; 0 for a curve of fewer than two points.
   F32 valueAt(F32 x) const;
   // Replaces the points (at least two); false, with a console error, when
   // there are fewer.
   bool setPoints(const Vector<F32>& values);
   void identity();
   const Vector<F32>& getPoints() const { return mFilter; }
   S32 getControlPoints() const { return mControlPoints; }

   // Fewer than two points make no curve.
   enum { MinPoints = 2 };
   // The most points controlPoints may ask for.
   static constexpr S32 MaxPoints = 4096;

private:
   static bool setControlPointsField(ConsoleObject* object, const char* text);
   // Follows a changed controlPoints: the identity with that many points.
   void matchControlPoints();
   // Moves the current point to the mouse's height.
   void dragTo(const ControlEvent& event, bool pick);

   S32 mControlPoints;   // controlPoints
   S32 mCurrent;         // the point being dragged
   Vector<F32> mFilter;  // filter
};
