// GuiParticleGraphCtrl: up to 32 editable curves (plots), such as the
// value-over-time graphs of particle effects. Each plot is a list of points
// kept sorted by x within the plot's own value range. The control draws every
// visible plot as a polyline with point markers; the user adds a point by
// clicking empty space, selects and drags a point, and removes points by
// double-click or with the right button. Every change is reported to script
// through callbacks; the meaning of the values is the script's.
#pragma once

#include "core/color.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"
#include "math/mPoint.h"

class GuiParticleGraphCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      MaxPlots = 32,
      MaxSamples = 200,
   };

   struct GraphPlot
   {
      ColorF color;
      Vector<Point2F> points;         // ascending by x
      Vector<Point2F> screenPoints;   // canvas positions of points as last drawn
      Point2F graphMax;
      Point2F graphMin;
      InternedString graphName;
      bool hidden;
      F32 margin;
   };

   GuiParticleGraphCtrl();
   DECLARE_CONOBJECT(GuiParticleGraphCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onRightMouseDown(const ControlEvent& event) override;
   void onRightMouseUp(const ControlEvent& event) override;
   void onRightMouseDragged(const ControlEvent& event) override;

   // Plot ids outside 0..31 report "Invalid plotID.".
   static bool validPlot(S32 plot);

   // ---- point operations (valid plot ids)
   void selectPlot(S32 plot);
   void selectPoint(S32 point);
   S32 addPoint(S32 plot, Point2F value, bool setAdded = true);
   void insertPoint(S32 plot, S32 index, Point2F value);
   S32 removePoint(S32 plot, S32 index);
   S32 changePoint(S32 plot, S32 index, Point2F value);
   // The value under a canvas point, for the selected plot.
   Point2F mouseToValue(const Point2I& canvasPoint);
   // The plot and index of the point drawn under a canvas point; (-1, -1).
   Point2I findPointAt(const Point2I& canvasPoint);
   void clearGraph(S32 plot);

   GraphPlot& plot(S32 id) { return mPlots[id]; }
   const GraphPlot& plot(S32 id) const { return mPlots[id]; }

   // ---- state
   ColorI mPointOutlineColor;
   S32 mPointHitSize;
   S32 mSelectedPlot;
   S32 mDragPoint;
   S32 mPressPoint;
   S32 mSelectedPoint;
   S32 mHoverPlot;
   S32 mAddedPointIndex;
   bool mAutoMax;
   bool mAutoRemove;
   bool mRenderAll;
   bool mPointPending;
   bool mRenderGraphTooltip;
   bool mMouseOverPoint;
   bool mPointXMovementClamped;
   Point2F mPendingPoint;
   Point2F mLastGoodPoint;
   Point2I mLastMousePoint;

private:
   // The canvas point of a value of a plot, as drawn.
   Point2I valueToScreen(const GraphPlot& plot, const Point2F& value) const;
   void growMax(GraphPlot& plot, const Point2F& value);
   // Removes the point under the mouse (double-click, right button).
   bool removePointUnder(const Point2I& canvasPoint);
   void drawValueLabel(const Point2I& at, const Point2F& value, GFont* font, const ColorI& colour);
   void drawGraphTooltip(const char* text);
   // Raises a callback; false when it deleted the control.
   bool raise(const char* name, S32 argc, const char* a = nullptr, const char* b = nullptr,
              const char* c = nullptr, const char* d = nullptr);

   GraphPlot mPlots[MaxPlots];
};
