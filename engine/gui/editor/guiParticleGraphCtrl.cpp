/*
 * Draws and edits a set of point graphs with the mouse, and exposes the same operations to script.
 * Drawing converts each visible plot's points to screen positions and stores them in screenPoints;
 * the mouse handlers search those stored positions, so both lists must stay aligned by index.
 * Edits pass through addPoint, insertPoint and removePoint, and a drag step is a removal followed
 * by an addition. Changes are announced through script callbacks that may delete the control,
 * which is why handlers hold a HandlerGuard and stop once it reports the control gone.
 */
#include "gui/editor/guiParticleGraphCtrl.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(GuiParticleGraphCtrl);

namespace
{
   const ColorF gFirstSix[6] = {ColorF(1.0f, 0.2f, 0.2f, 1.0f), ColorF(1.0f, 0.5f, 0.5f, 1.0f),
                                ColorF(0.0f, 1.0f, 0.0f, 1.0f), ColorF(0.0f, 0.0f, 1.0f, 1.0f),
                                ColorF(0.0f, 1.0f, 1.0f, 1.0f), ColorF(0.0f, 0.0f, 0.0f, 1.0f)};
   const ColorF gGreys[6] = {ColorF(0.5f, 0.5f, 0.5f, 1.0f), ColorF(0.5f, 0.0f, 0.0f, 1.0f),
                             ColorF(0.0f, 0.5f, 0.0f, 1.0f), ColorF(0.0f, 0.0f, 0.5f, 1.0f),
                             ColorF(0.0f, 0.5f, 0.5f, 1.0f), ColorF(0.25f, 0.25f, 0.25f, 1.0f)};
   const ColorF gLast[4] = {ColorF(1.0f, 0.0f, 0.0f, 1.0f), ColorF(0.0f, 1.0f, 0.0f, 1.0f),
                            ColorF(0.0f, 0.0f, 1.0f, 1.0f), ColorF(0.5f, 0.0f, 0.0f, 1.0f)};

   // Ids 0 to 5 use the first table, 6 to 17 run through the second twice, 18 to 23 repeat the
   // first, 24 to 27 take the start of the second and 28 to 31 the last table. Plot 13 gives (13 -
   // 6) % 6 = 1, the dark red. An id above 31 would read past gLast.
   ColorF initialColour(S32 id)
   {
      if (id < 6)
         return gFirstSix[id];
      if (id < 18)
         return gGreys[(id - 6) % 6];
      if (id < 24)
         return gFirstSix[id - 18];
      if (id < 28)
         return gGreys[id - 24];
      return gLast[id - 28];
   }

   ColorI toColorI(const ColorF& c)
   {
      // Clamps before scaling, so out-of-range channels cannot wrap in the byte. Adding 0.5 rounds
      // to nearest: 0.5 becomes 128.
      auto byte = [](F32 v) { return U8(v <= 0.0f ? 0 : (v >= 1.0f ? 255 : S32(v * 255.0f + 0.5f))); };
      return ColorI(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
   }

   // "%f %f" of a value.
   struct PointText
   {
      // The text lives inside the object. A temporary passed to raise lasts until the end of that
      // full statement, so the pointer stays valid throughout the callback.
      char text[64];
      explicit PointText(const Point2F& p) { std::snprintf(text, sizeof(text), "%f %f", p.x, p.y); }
   };
   struct IntText
   {
      char text[32];
      explicit IntText(S32 v) { std::snprintf(text, sizeof(text), "%d", v); }
   };

   // Two points of a plot whose x values differ by less than this count as being at the same x in
   // addPoint.
   const F32 kSameX = 0.000001f;
}

// An index of -1 means no point. mDragPoint is the point being moved, mSelectedPoint the one
// highlighted, and mPressPoint the index where the drag began.
GuiParticleGraphCtrl::GuiParticleGraphCtrl()
   : mPointOutlineColor(1, 1, 1, 255), mPointHitSize(6), mSelectedPlot(0), mDragPoint(-1), mPressPoint(-1),
     mSelectedPoint(-1), mHoverPlot(0), mAddedPointIndex(-1), mAutoMax(false), mAutoRemove(false),
     mRenderAll(false), mPointPending(false), mRenderGraphTooltip(true), mMouseOverPoint(false),
     mPointXMovementClamped(false), mPendingPoint(0.0f, 0.0f), mLastGoodPoint(0.0f, 0.0f), mLastMousePoint(0, 0)
{
   for (S32 i = 0; i < MaxPlots; i++)
   {
      GraphPlot& p = mPlots[i];
      p.color = initialColour(i);
      // Plots start with x from 0 to 1 and y from 0 to 50, with a margin of 5 percent around the
      // graph.
      p.graphMax.set(1.0f, 50.0f);
      p.graphMin.set(0.0f, 0.0f);
      p.graphName = gStringTable->intern("");
      p.hidden = false;
      p.margin = 0.05f;
   }
}

// Reports a bad id to the console as well as returning false, so callers need no message of their
// own.
bool GuiParticleGraphCtrl::validPlot(S32 plot)
{
   if (plot >= 0 && plot < MaxPlots)
      return true;
   Con::error("Invalid plotID.");
   return false;
}

bool GuiParticleGraphCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   setActive(true);
   return true;
}

// Calls a script method on this control. argc counts the method name too, so one argument means 2.
// Returns false when the callback deleted the control; the caller must then leave without touching
// a member.
bool GuiParticleGraphCtrl::raise(const char* name, S32 argc, const char* a, const char* b, const char* c,
                                 const char* d)
{
   HandlerGuard guard(this);
   Con::executeArgs(this, argc, name, a, b, c, d);
   return !guard.gone();
}

// ---- point operations

void GuiParticleGraphCtrl::growMax(GraphPlot& plot, const Point2F& value)
{
   if (plot.graphMax.y < value.y)
      plot.graphMax.y = value.y;
   if (plot.graphMax.x < value.x)
      plot.graphMax.x = value.x;
}

// The id must already be valid, since later calls index mPlots with it unchecked.
void GuiParticleGraphCtrl::selectPlot(S32 plot)
{
   mSelectedPlot = plot;
   raise("onSetSelected", 2, IntText(plot).text);
}

void GuiParticleGraphCtrl::selectPoint(S32 point)
{
   // Choosing the current drag point again is silent, and so is an index outside the selected
   // plot. Callers may therefore pass -1 without a check.
   if (point == mDragPoint || point < 0 || point >= S32(mPlots[mSelectedPlot].points.size()))
      return;
   mDragPoint = point;
   mSelectedPoint = point;
   // Raised last, after both indices are set, because the callback may delete the control.
   raise("onPlotPointSelected", 2, IntText(point).text);
}

// Adds a point in x order and returns its index, or -1 when another point already has that x and
// replacing is off. With setAdded the point is also remembered for the next onMouseUp to report.
S32 GuiParticleGraphCtrl::addPoint(S32 id, Point2F value, bool setAdded)
{
   GraphPlot& plot = mPlots[id];
   if (!mAutoMax)
   {
      // With fixed bounds the point is pulled to the nearest edge: in the default range (1.4, -3)
      // becomes (1, 0).
      value.x = value.x < plot.graphMin.x ? plot.graphMin.x : (value.x > plot.graphMax.x ? plot.graphMax.x : value.x);
      value.y = value.y < plot.graphMin.y ? plot.graphMin.y : (value.y > plot.graphMax.y ? plot.graphMax.y : value.y);
   }
   // The value -2 marks a point not yet placed; it cannot leave this function, because the append
   // below replaces it.
   S32 result = -2;
   bool replaced = false;
   for (U32 i = 0; i < plot.points.size(); i++)
   {
      if (std::fabs(plot.points[i].x - value.x) < kSameX)
      {
         if (mAutoRemove)
         {
            // The old point is removed and the new one added by a nested addPoint call, which no
            // longer finds a point at this x.
            changePoint(id, S32(i), value);
            result = S32(i);
            replaced = true;
         }
         else
            result = -1;
         break;
      }
      // The first larger x fixes the place: among x values 0, 0.5 and 1, a point at 0.7 goes in at
      // index 2. This route raises onPlotPointInserted through insertPoint, while the append below
      // does not.
      if (plot.points[i].x > value.x)
      {
         insertPoint(id, S32(i), value);
         result = S32(i);
         break;
      }
   }
   if (result == -2)
   {
      plot.points.push_back(value);
      result = S32(plot.points.size()) - 1;
      // A placeholder is added just when the lists matched before the append. An empty list means
      // there are no drawn positions to keep aligned.
      if (plot.screenPoints.size() > 0 && plot.screenPoints.size() == plot.points.size() - 1)
         plot.screenPoints.push_back(Point2F(-1.0e9f, -1.0e9f));
   }
   if (mAutoMax)
      growMax(plot, value);
   // The nested addPoint marked the replacement as pending; clearing that keeps onMouseUp from
   // reporting it. A refused point leaves any earlier pending point as it was.
   if (replaced)
      mPointPending = false;
   else if (result != -1 && setAdded)
   {
      mPointPending = true;
      mPendingPoint = value;
      mAddedPointIndex = result;
   }
   requestRedraw();
   return result;
}

// Puts the value at exactly the given index, without clamping it or looking at the order of x. An
// index equal to the point count appends; anything beyond is ignored.
void GuiParticleGraphCtrl::insertPoint(S32 id, S32 index, Point2F value)
{
   GraphPlot& plot = mPlots[id];
   if (index < 0 || index > S32(plot.points.size()))
      return;
   plot.points.insert(U32(index), value);
   // The drawn positions stay aligned with the points until the next
   // drawing; the new point has none yet and is never hit.
   if (plot.screenPoints.size() > 0 && U32(index) <= plot.screenPoints.size())
      plot.screenPoints.insert(U32(index), Point2F(-1.0e9f, -1.0e9f));
   if (mAutoMax)
      growMax(plot, value);
   requestRedraw();
   raise("onPlotPointInserted", 3, IntText(id).text, PointText(value).text);
}

// Returns the index it was given, whether or not a point was erased. It raises no removal
// callback, so callers announce the removal themselves; it may still raise onPlotPointSelected
// when the selection shifts.
S32 GuiParticleGraphCtrl::removePoint(S32 id, S32 index)
{
   GraphPlot& plot = mPlots[id];
   if (index < 0 || index >= S32(plot.points.size()))
      return index;
   plot.points.erase(U32(index));
   // The drawn position goes with its point, so a second hit test before the next drawing finds
   // the right neighbour.
   if (U32(index) < plot.screenPoints.size())
      plot.screenPoints.erase(U32(index));
   // The size has already shrunk, so equality means the last point was erased. Erasing selected
   // point 3 of four moves the selection to 2; erasing an earlier point moves the selection down
   // by one, so that it follows its point.
   if (index == S32(plot.points.size()) && id == mSelectedPlot && index == mSelectedPoint)
      selectPoint(index - 1);
   else if (index < mSelectedPoint)
      selectPoint(mSelectedPoint - 1);
   requestRedraw();
   return index;
}

// Removes and adds again, so the point can end up at another index if its x passed a neighbour.
// Returns that new index, or -1 when the new x is refused.
S32 GuiParticleGraphCtrl::changePoint(S32 id, S32 index, Point2F value)
{
   removePoint(id, index);
   raise("onPlotPointRemoved", 4, IntText(mSelectedPlot).text, IntText(index).text, PointText(value).text);
   return addPoint(id, value, true);
}

void GuiParticleGraphCtrl::clearGraph(S32 id)
{
   mPlots[id].points.clear();
   // Cleared together with the points, so that points added before the next drawing do not pair up
   // with old positions.
   mPlots[id].screenPoints.clear();
   requestRedraw();
}

// ---- coordinates

Point2I GuiParticleGraphCtrl::valueToScreen(const GraphPlot& plot, const Point2F& value) const
{
   const F32 W = F32(mExtent.x), H = F32(mExtent.y);
   const F32 m = plot.margin, h = m + 1.0f;
   const Point2F range(plot.graphMax.x - plot.graphMin.x, plot.graphMax.y - plot.graphMin.y);
   const F32 xs = W / (h * range.x), ys = H / (h * range.y);
   // Values far outside the graph land at the coordinate bound.
   const S32 x = GuiBounds::clampCoordinateOf(
      F32(GuiBounds::clampCoordinateOf((value.x - plot.graphMin.x) * (xs / h))) + W * m);
   const S32 y = GuiBounds::clampCoordinateOf(
      (H - F32(GuiBounds::clampCoordinateOf((value.y - plot.graphMin.y) * ys))) / h);
   return localToScreen(Point2I(x, y));
}

// Goes roughly the other way from valueToScreen, for the selected plot. In a control 200 wide with
// x from 0 to 1 and margin 0.05, local x 100 gives 0.5 * 1.1 - 0.05 = 0.5.
Point2F GuiParticleGraphCtrl::mouseToValue(const Point2I& canvasPoint)
{
   const GraphPlot& plot = mPlots[mSelectedPlot];
   const Point2I local = screenToLocal(canvasPoint);
   const F32 W = F32(mExtent.x), H = F32(mExtent.y);
   // A control without width or height uses 0 here and avoids dividing by zero.
   const F32 nx = W != 0.0f ? F32(local.x) / W : 0.0f;
   const F32 ny = H != 0.0f ? (H - F32(local.y)) / H : 0.0f;
   const Point2F range(plot.graphMax.x - plot.graphMin.x, plot.graphMax.y - plot.graphMin.y);
   const F32 m = plot.margin, k = 2.0f * m + 1.0f;
   Point2F v(nx * range.x * k - range.x * m + plot.graphMin.x, ny * range.y * k - range.y * m + plot.graphMin.y);
   // The margin strip lies outside the range: local x 0 gives -0.05, which is pulled to 0. With
   // mAutoMax it is passed on, so that a drag past the edge can grow the graph.
   if (!mAutoMax)
   {
      v.x = v.x < plot.graphMin.x ? plot.graphMin.x : (v.x > plot.graphMax.x ? plot.graphMax.x : v.x);
      v.y = v.y < plot.graphMin.y ? plot.graphMin.y : (v.y > plot.graphMax.y ? plot.graphMax.y : v.y);
   }
   return v;
}

// Returns the plot id in x and the point index in y, or -1 in both. Where markers overlap, the
// lowest plot id wins, then the lowest index. A hit also stores mHoverPlot, which the tooltip
// reads; a miss leaves it unchanged.
Point2I GuiParticleGraphCtrl::findPointAt(const Point2I& canvasPoint)
{
   for (S32 id = 0; id < MaxPlots; id++)
   {
      const GraphPlot& plot = mPlots[id];
      if (plot.points.size() == 0 || plot.hidden)
         continue;
      for (U32 i = 0; i < plot.screenPoints.size(); i++)
      {
         // The placeholder of -1.0e9 still fits in an S32, so the cast and the subtraction work
         // while the distance stays far above the hit size. With the default size of 6, a press 6
         // pixels off hits and 7 misses.
         const S32 x = S32(plot.screenPoints[i].x), y = S32(plot.screenPoints[i].y);
         if (std::abs(x - canvasPoint.x) <= mPointHitSize && std::abs(y - canvasPoint.y) <= mPointHitSize)
         {
            mHoverPlot = id;
            return Point2I(id, S32(i));
         }
      }
   }
   return Point2I(-1, -1);
}

// ---- the mouse

void GuiParticleGraphCtrl::onMouseDown(const ControlEvent& event)
{
   HandlerGuard guard(this);
   const Point2I hit = findPointAt(event.mousePoint);
   if (hit.x < 0)
   {
      const Point2F v = mouseToValue(event.mousePoint);
      mSelectedPoint = addPoint(mSelectedPlot, v, true);
      if (!guard.gone())
         raise("onMouseDragged", 2, PointText(v).text);
      return;
   }
   // The point may be gone since it was drawn (a script cleared its plot).
   if (U32(hit.y) >= mPlots[hit.x].points.size())
      return;
   // Copied, because the removal below erases the original before the callback needs it.
   const Point2F value = mPlots[hit.x].points[U32(hit.y)];
   if (event.mouseClickCount == 2)
   {
      removePoint(hit.x, hit.y);
      if (!guard.gone())
         raise("onPlotPointRemoved", 4, IntText(mSelectedPlot).text, IntText(hit.y).text, PointText(value).text);
      return;
   }
   // The plot must be selected first: selectPoint checks the index against the selected plot's
   // points.
   selectPlot(hit.x);
   if (guard.gone())
      return;
   mLastGoodPoint = value;   // where a refused first drag step puts it back
   selectPoint(hit.y);
   if (guard.gone())
      return;
   // Kept for the whole drag, so the callbacks can tell the script where the point started even
   // after its index has changed.
   mPressPoint = hit.y;
   raise("onPlotPointSelectedMouseDown", 2, IntText(hit.y).text);
}

void GuiParticleGraphCtrl::onMouseDragged(const ControlEvent& event)
{
   HandlerGuard guard(this);
   mMouseOverPoint = false;
   // The bounds test is needed because a script may have removed points since the drag began.
   if (mDragPoint != -1 && mDragPoint < S32(mPlots[mSelectedPlot].points.size()))
   {
      Point2F v = mouseToValue(event.mousePoint);
      // Keeps the point's own x, so the drag moves it up and down only.
      if (mPointXMovementClamped)
         v.x = mPlots[mSelectedPlot].points[U32(mDragPoint)].x;
      // Taking the point out before adding it lets it pass its neighbours and stay in order. With
      // x values 0, 0.3 and 0.6, dragging index 1 to 0.8 appends it as index 2, which then becomes
      // the drag point.
      removePoint(mSelectedPlot, mDragPoint);
      if (guard.gone())
         return;
      const S32 n = addPoint(mSelectedPlot, v, true);
      if (guard.gone())
         return;
      // The x belongs to another point and replacing is off, so the dragged point goes back to its
      // last accepted place.
      if (n == -1)
         addPoint(mSelectedPlot, mLastGoodPoint, true);
      else
      {
         selectPoint(n);
         if (guard.gone())
            return;
         mLastGoodPoint = v;
         // Sends mPendingPoint, the value addPoint stored after its clamping, along with the index
         // from the press.
         if (!raise("onPlotPointChangedMove", 4, IntText(mSelectedPlot).text, PointText(mPendingPoint).text,
                    IntText(mPressPoint).text))
            return;
      }
      if (guard.gone())
         return;
   }
   // Raised for every drag event that gets this far, even when no point is being moved.
   raise("onMouseDragged", 2, PointText(mouseToValue(event.mousePoint)).text);
}

void GuiParticleGraphCtrl::onMouseUp(const ControlEvent&)
{
   HandlerGuard guard(this);
   // The drag index is about to be cleared; copying it keeps the point highlighted after release.
   if (mDragPoint != -1)
      mSelectedPoint = mDragPoint;
   if (mPointPending)
   {
      mPointPending = false;
      // Both the flag and the drag index are reset before the callback, because the control may
      // not exist afterwards. The saved index tells a moved point from one newly added on empty
      // space.
      const S32 drag = mDragPoint;
      mDragPoint = -1;
      if (drag == -1)
         raise("onPlotPointAdded", 4, IntText(mSelectedPlot).text, PointText(mPendingPoint).text,
               IntText(mAddedPointIndex).text);
      else
         raise("onPlotPointChangedUp", 5, IntText(mSelectedPlot).text, PointText(mPendingPoint).text,
               IntText(mPressPoint).text, IntText(mAddedPointIndex).text);
      return;
   }
   mDragPoint = -1;
}

void GuiParticleGraphCtrl::onMouseMove(const ControlEvent& event)
{
   // Remembered for drawGraphTooltip, which runs later, during drawing, and gets no event.
   mLastMousePoint = event.mousePoint;
   mMouseOverPoint = findPointAt(event.mousePoint).x >= 0;
   raise("onMouseMove", 2, PointText(mouseToValue(event.mousePoint)).text);
}

// Returns true when a point was removed, even if a callback then deleted the control. The size
// test covers drawn positions whose points are gone.
bool GuiParticleGraphCtrl::removePointUnder(const Point2I& canvasPoint)
{
   const Point2I hit = findPointAt(canvasPoint);
   if (hit.x < 0 || U32(hit.y) >= mPlots[hit.x].points.size())
      return false;
   HandlerGuard guard(this);
   const Point2F value = mPlots[hit.x].points[U32(hit.y)];
   removePoint(hit.x, hit.y);
   if (!guard.gone())
      raise("onPlotPointRemoved", 4, IntText(mSelectedPlot).text, IntText(hit.y).text, PointText(value).text);
   return true;
}

void GuiParticleGraphCtrl::onRightMouseDown(const ControlEvent& event)
{
   removePointUnder(event.mousePoint);
}

void GuiParticleGraphCtrl::onRightMouseUp(const ControlEvent&)
{
}

// Works as an eraser: points under the pointer are removed one per event as it moves over them.
void GuiParticleGraphCtrl::onRightMouseDragged(const ControlEvent& event)
{
   removePointUnder(event.mousePoint);
}

// ---- drawing

void GuiParticleGraphCtrl::drawValueLabel(const Point2I& at, const Point2F& value, GFont* font,
                                          const ColorI& colour)
{
   char text[32];
   std::snprintf(text, sizeof(text), "%4.3f %4.3f", value.x, value.y);
   const S32 U = S32(font->measure(reinterpret_cast<const UTF8*>(text))) / 2;
   const Point2I corner = localToScreen(Point2I(0, 0));
   U32 screenWidth = 0, screenHeight = 0;
   Platform::windowExtent(screenWidth, screenHeight);
   S32 x = at.x, y = at.y;
   // Near the left edge the label moves right, near the right edge left. With a text 80 wide, U is
   // 40; a point at x 15 in a control starting at 0 moves to 41.
   if (F32(x) - F32(U) / 2.0f < F32(corner.x) || x - U <= 0)
      x = S32(F32(x) + F32(U) / 1.5f);
   else if (F32(corner.x + mExtent.x) < F32(x) + 1.8f * F32(U) || x + U >= S32(screenWidth))
      x = S32(F32(x) - 1.5f * F32(U));
   // Too little room above puts the label below the point: y 20 becomes 60, and the offset of 27
   // then draws it at 33.
   if (y < corner.y || y - U <= 0)
      y += 40;
   qgl::setModulationColor(colour);
   qgl::drawText(*font, Point2I(x - 16, y - 27), reinterpret_cast<const UTF8*>(text));
}

void GuiParticleGraphCtrl::drawGraphTooltip(const char* text)
{
   if (!mAwake || !text || !*text)
      return;
   GuiCanvas* root = getRootCanvas();
   if (!root)
      return;
   // The tooltip profile is preferred; the control's own profile is the fallback. Without a font
   // nothing is drawn.
   GuiControlProfile* profile = mTooltipProfile ? mTooltipProfile.get() : mProfile.get();
   GFont* font = profile ? profile->getFont() : nullptr;
   if (!font)
      return;
   const S32 T = S32(font->measure(reinterpret_cast<const UTF8*>(text)));
   const S32 F = font->getHeight();
   U32 SW = 0, SH = 0;
   Platform::windowExtent(SW, SH);
   const S32 C = root->getDefaultCursor() ? root->getDefaultCursor()->getExtent().y : 0;
   const Point2I mouse = mLastMousePoint;
   // The box normally starts one cursor height above the mouse.
   Point2I corner(mouse.x, mouse.y - C);
   // Keeps the box inside the right edge. In a window 800 wide, with text 60 wide and the mouse at
   // 750, the corner moves to 727 and the box of 68 ends at 795.
   if (S32(SW) < T + mouse.x + 13)
      corner.x = S32(SW) - T - 13;
   // Near the bottom the box is placed above the mouse, ending 5 pixels short of it.
   if (S32(SH) < F + mouse.y - C + 9)
      corner.y = mouse.y - F - 9;
   const RectI box(corner, Point2I(T + 8, F + 4));
   const RectI savedClip = qgl::getClipRect();
   // The clip is set to the box because the tooltip may reach outside the control; the saved clip
   // is put back for whatever is drawn next.
   qgl::setClipRect(box);
   ColorI fill = profile->mFillColor;
   fill.alpha = 200;
   qgl::fillRect(box, fill);
   qgl::strokeRect(box, profile->mBorderColor);
   qgl::setModulationColor(profile->mFontColors[GuiControlProfile::FontColor]);
   qgl::drawText(*font, Point2I(corner.x + 4, corner.y + 2), reinterpret_cast<const UTF8*>(text));
   qgl::setClipRect(savedClip);
}

void GuiParticleGraphCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile->mBorder)
      qgl::strokeRect(RectI(offset, mExtent), mProfile->mBorderColor);

   // A missing object, or one that is not a profile, gives null; the graph is then drawn without
   // value labels.
   GuiControlProfile* defaultProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
   // Held for the drawing: the font stays loaded while it is used.
   if (defaultProfile)
      defaultProfile->incRef();
   GFont* font = defaultProfile ? defaultProfile->getFont() : nullptr;

   // Texturing is turned off so that a texture left bound does not colour the background quad.
   glDisable(GL_TEXTURE_2D);
   // The source colour itself is the blend weight: for white this is 1 * 1 + old * 0, so the area
   // turns white whatever lay beneath.
   glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
   glEnable(GL_BLEND);
   glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
   const F32 l = F32(updateRect.point.x), t = F32(updateRect.point.y);
   const F32 r = F32(updateRect.point.x + updateRect.extent.x), b = F32(updateRect.point.y + updateRect.extent.y);
   glBegin(GL_QUADS);
   glVertex2f(l, t);
   glVertex2f(r, t);
   glVertex2f(r, b);
   glVertex2f(l, b);
   glEnd();
   glDisable(GL_BLEND);
   // GL_ONE and GL_ZERO are OpenGL's initial blend factors, which replace the destination with the
   // source.
   glBlendFunc(GL_ONE, GL_ZERO);

   for (S32 id = 0; id < MaxPlots; id++)
   {
      GraphPlot& plot = mPlots[id];
      if (plot.points.size() == 0 || plot.hidden)
         continue;
      const ColorI colour = toColorI(plot.color);
      // The selected marker uses the opposite colour to stand out: (1, 0.2, 0.2) becomes (0, 0.8,
      // 0.8).
      const ColorI inverted = toColorI(ColorF(1.0f - plot.color.red, 1.0f - plot.color.green,
                                              1.0f - plot.color.blue, 1.0f));
      Point2I previous(0, 0);
      for (U32 j = 0; j < plot.points.size(); j++)
      {
         const Point2I p = valueToScreen(plot, plot.points[j]);
         // The stored positions are rebuilt on each drawing. Hidden plots skip this and keep old
         // ones, which findPointAt ignores.
         if (j == 0)
            plot.screenPoints.clear();
         plot.screenPoints.push_back(Point2F(F32(p.x), F32(p.y)));
         if (j >= 1)
            qgl::drawLine(previous, p, colour);
         previous = p;
         // During a drag the highlight follows the moving point, whose index may change from step
         // to step.
         if (mDragPoint != -1)
            mSelectedPoint = mDragPoint;
         const bool selected = id == mSelectedPlot && S32(j) == mSelectedPoint;
         // The fill covers 2 pixels either side of the point and the outline sits one pixel
         // outside it.
         qgl::fillRect(RectI(p.x - 2, p.y - 2, 5, 5), selected ? inverted : colour);
         qgl::strokeRect(RectI(p.x - 3, p.y - 3, 7, 7), mPointOutlineColor);
         // Labels go on every point with mRenderAll, otherwise on the selected point alone.
         if (font && (mSelectedPoint != -1 || mRenderAll) && (selected || mRenderAll))
            drawValueLabel(p, plot.points[j], font, defaultProfile->mFontColors[GuiControlProfile::FontColor]);
      }
   }

   // Drawn after the plots so that it lies on top. mHoverPlot outlives the hover, so
   // mMouseOverPoint decides whether it still applies.
   if (mMouseOverPoint && mRenderGraphTooltip && mHoverPlot >= 0 && mHoverPlot < MaxPlots)
   {
      char name[32];
      // Cuts the name to 31 bytes plus the terminator.
      std::snprintf(name, sizeof(name), "%s", mPlots[mHoverPlot].graphName);
      drawGraphTooltip(name);
   }
   // Balances the incRef above; a return added in between would leave the profile held.
   if (defaultProfile)
      defaultProfile->decRef();
}

// ---- script methods

namespace
{
   // Formats into a console result buffer, so the pointer stays valid after this function returns,
   // which a local array would not.
   char* intResult(S32 value)
   {
      char* out = Con::resultBuffer(32);
      std::snprintf(out, 32, "%d", value);
      return out;
   }
   char* pointResult(const Point2F& p)
   {
      char* out = Con::resultBuffer(64);
      std::snprintf(out, 64, "%f %f", p.x, p.y);
      return out;
   }
   // Stores the parsed id even when it is invalid, so callers must test the result before indexing
   // a plot. Each caller picks its own failure value.
   bool readPlot(const char* text, S32& id)
   {
      id = strToInt(text);
      return GuiParticleGraphCtrl::validPlot(id);
   }
   Point2F readPoint(const char* x, const char* y) { return Point2F(strToFloat(x), strToFloat(y)); }
}

ConsoleMethod(GuiParticleGraphCtrl, setSelectedPoint, void, 3, 3, "(int point)Set the selected point on the graph.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   const S32 point = strToInt(argv[2]);
   // Tested here against the selected plot so that the script gets a message; selectPoint would
   // ignore the index silently. The plot must therefore be selected first.
   if (point < 0 || point >= S32(object->plot(object->mSelectedPlot).points.size()))
   {
      Con::error("Invalid point to select.");
      return;
   }
   object->selectPoint(point);
}

ConsoleMethod(GuiParticleGraphCtrl, setSelectedPlot, void, 3, 3, "(int plotID)Set the selected plot (a.k.a. graph).")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   if (readPlot(argv[2], id))
      object->selectPlot(id);
}

ConsoleMethod(GuiParticleGraphCtrl, clearGraph, void, 3, 3, "(int plotID)Clear the graph of the given plot.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   if (readPlot(argv[2], id))
      object->clearGraph(id);
}

ConsoleMethod(GuiParticleGraphCtrl, clearAllGraphs, void, 2, 2, "()Clear all of the graphs.")
{
   for (S32 id = 0; id < GuiParticleGraphCtrl::MaxPlots; id++)
      object->clearGraph(id);
}

// Returns the new index, -1 when the x is taken and replacing is off, -2 for a bad plot id, and
// empty text when the arguments are refused. Passing false for setAdded keeps the next onMouseUp
// from reporting the point.
ConsoleMethod(GuiParticleGraphCtrl, addPlotPoint, const char*, 5, 6,
              "(int plotID, float x, float y, bool setAdded = true;)Add a data point to the given plot.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return intResult(-2);
   const bool setAdded = argc > 5 ? strToBool(argv[5]) : true;
   return intResult(object->addPoint(id, readPoint(argv[3], argv[4]), setAdded));
}

ConsoleMethod(GuiParticleGraphCtrl, insertPlotPoint, void, 6, 6,
              "(int plotID, int i, float x, float y)Change a data point to the given plot and plot position.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return;
   S32 id;
   if (readPlot(argv[2], id))
      object->insertPoint(id, strToInt(argv[3]), readPoint(argv[4], argv[5]));
}

// Returns the point's new index, which can differ from the old one: with x values 0, 0.5 and 1,
// moving index 0 to 0.7 returns 1. A bad plot id or a refused x gives -1.
ConsoleMethod(GuiParticleGraphCtrl, changePlotPoint, const char*, 6, 6,
              "(int plotID, int i, float x, float y)Change a data point to the given plot and plot position.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return intResult(-1);
   return intResult(object->changePoint(id, strToInt(argv[3]), readPoint(argv[4], argv[5])));
}

ConsoleMethod(GuiParticleGraphCtrl, getSelectedPlot, const char*, 2, 2, "()Gets the selected Plot (a.k.a. graph).")
{
   return intResult(object->mSelectedPlot);
}

ConsoleMethod(GuiParticleGraphCtrl, getSelectedPoint, const char*, 2, 2,
              "()Gets the selected Point on the Plot (a.k.a. graph).")
{
   return intResult(object->mSelectedPoint);
}

ConsoleMethod(GuiParticleGraphCtrl, isExistingPoint, const char*, 4, 4,
              "(int plotID, int samples)Returns true or false whether or not the point in the plot passed is an "
              "existing point.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return intResult(0);
   const S32 sample = strToInt(argv[3]);
   // An index above MaxSamples is reported as an error; a smaller one with no point behind it, or
   // a negative one, quietly gives 0.
   if (sample > GuiParticleGraphCtrl::MaxSamples)
   {
      Con::error("Invalid sample.");
      return intResult(0);
   }
   return intResult(sample >= 0 && sample < S32(object->plot(id).points.size()) ? 1 : 0);
}

ConsoleMethod(GuiParticleGraphCtrl, getPlotPoint, const char*, 4, 4,
              "(int plotID, int samples)Get a data point from the plot specified, samples from the start of the "
              "graph.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return pointResult(Point2F(-1.0f, -1.0f));
   const S32 sample = strToInt(argv[3]);
   if (sample > GuiParticleGraphCtrl::MaxSamples)
   {
      Con::error("Invalid sample.");
      return pointResult(Point2F(-1.0f, -1.0f));
   }
   // "-1 -1" stands for no such point, but a plot may hold that value as well; isExistingPoint
   // tells the two apart.
   if (sample < 0 || sample >= S32(object->plot(id).points.size()))
      return pointResult(Point2F(-1.0f, -1.0f));
   return pointResult(object->plot(id).points[U32(sample)]);
}

ConsoleMethod(GuiParticleGraphCtrl, getPlotIndex, const char*, 5, 5,
              "(int plotID, float x, float y)Gets the index of the point passed on the plotID passed (graph ID).")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3, 4}))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return intResult(-1);
   const Point2F wanted(F32(strToInt(argv[3])), F32(strToInt(argv[4])));
   const Vector<Point2F>& points = object->plot(id).points;
   // Searches from the start, so the first of several equal points is returned.
   for (U32 i = 0; i < points.size(); i++)
      if (points[i].x == wanted.x && points[i].y == wanted.y)
         return intResult(S32(i));
   return intResult(-1);
}

ConsoleMethod(GuiParticleGraphCtrl, getGraphColor, const char*, 3, 3, "(int plotID)Get the color of the graph passed.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return "";
   const ColorF& c = object->plot(id).color;
   char* out = Con::resultBuffer(64);
   // Gives red, green and blue on a scale of 0 to 1, without alpha; plot 0 starts as "1.000000
   // 0.200000 0.200000".
   std::snprintf(out, 64, "%f %f %f", c.red, c.green, c.blue);
   return out;
}

ConsoleMethod(GuiParticleGraphCtrl, getGraphMin, const char*, 3, 3, "(int plotID)Get the color of the graph passed.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return "";
   // Returns the lower x and y bounds as "x y".
   return pointResult(object->plot(id).graphMin);
}

ConsoleMethod(GuiParticleGraphCtrl, getGraphMax, const char*, 3, 3, "(int plotID)Get the color of the graph passed.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return "";
   return pointResult(object->plot(id).graphMax);
}

ConsoleMethod(GuiParticleGraphCtrl, getGraphName, const char*, 3, 3, "(int plotID)Get the name of the graph passed.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   S32 id;
   if (!readPlot(argv[2], id))
      return "";
   char* out = Con::resultBuffer(64);
   // Copies at most 63 bytes of the name into the result.
   std::snprintf(out, 64, "%s", object->plot(id).graphName);
   return out;
}

ConsoleMethod(GuiParticleGraphCtrl, setGraphMin, void, 5, 5,
              "(int plotID, float minX, float minY)Set the min values of the graph of plotID.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   // Changes the scale and the clamping of later points; points already stored keep their values.
   // The minimum must differ from the maximum on both axes, because valueToScreen divides by the
   // difference.
   if (readPlot(argv[2], id))
      object->plot(id).graphMin = readPoint(argv[3], argv[4]);
}

ConsoleMethod(GuiParticleGraphCtrl, setGraphMinX, void, 4, 4,
              "(int plotID, float minX)Set the min X value of the graph of plotID.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   if (readPlot(argv[2], id))
      object->plot(id).graphMin.x = strToFloat(argv[3]);
}

ConsoleMethod(GuiParticleGraphCtrl, setGraphMinY, void, 4, 4,
              "(int plotID, float minY)Set the min Y value of the graph of plotID.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   if (readPlot(argv[2], id))
      object->plot(id).graphMin.y = strToFloat(argv[3]);
}

ConsoleMethod(GuiParticleGraphCtrl, setGraphMax, void, 5, 5,
              "(int plotID, float maxX, float maxY)Set the max values of the graph of plotID.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   // Points above a lowered maximum stay in the plot and are drawn outside the range. With
   // mAutoMax on, a later addition can raise the bound again.
   if (readPlot(argv[2], id))
      object->plot(id).graphMax = readPoint(argv[3], argv[4]);
}

ConsoleMethod(GuiParticleGraphCtrl, setGraphMaxX, void, 4, 4,
              "(int plotID, float maxX)Set the max X value of the graph of plotID.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   if (readPlot(argv[2], id))
      object->plot(id).graphMax.x = strToFloat(argv[3]);
}

ConsoleMethod(GuiParticleGraphCtrl, setGraphMaxY, void, 4, 4,
              "(int plotID, float maxY)Set the max Y value of the graph of plotID.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   if (readPlot(argv[2], id))
      object->plot(id).graphMax.y = strToFloat(argv[3]);
}

ConsoleMethod(GuiParticleGraphCtrl, setGraphHidden, void, 4, 4,
              "(int plotID, bool isHidden)Set whether the graph number passed is hidden or not.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   // A hidden plot is neither drawn nor hit by the mouse, but keeps its points and can still be
   // changed by script.
   if (readPlot(argv[2], id))
      object->plot(id).hidden = strToBool(argv[3]);
}

ConsoleMethod(GuiParticleGraphCtrl, setAutoGraphMax, void, 3, 3,
              "(bool autoMax)Set whether the max will automatically be set when adding points.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Turning this on also stops the clamping at the lower bounds, though only the maximum grows.
   object->mAutoMax = strToBool(argv[2]);
}

ConsoleMethod(GuiParticleGraphCtrl, setAutoRemove, void, 3, 3,
              "(bool autoRemove)Set whether or not a point should be deleted when you drag another one over it.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // On, a point added at an occupied x replaces the one there; off, addPoint refuses it and a
   // drag step falls back to the last good place.
   object->mAutoRemove = strToBool(argv[2]);
}

ConsoleMethod(GuiParticleGraphCtrl, setRenderAll, void, 3, 3,
              "(bool renderAll)Set whether or not a position should be rendered on every point or just the last "
              "selected.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->mRenderAll = strToBool(argv[2]);
}

ConsoleMethod(GuiParticleGraphCtrl, setPointXMovementClamped, void, 3, 3,
              "(bool clamped)Set whether the x position of the selected graph point should be clamped")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Affects mouse drags only; changePlotPoint can still move a point along x.
   object->mPointXMovementClamped = strToBool(argv[2]);
}

ConsoleMethod(GuiParticleGraphCtrl, setRenderGraphTooltip, void, 3, 3,
              "(bool renderGraphTooltip)Set whether or not to render the graph tooltip.")
{
   ScriptNumbers numbers("GuiParticleGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->mRenderGraphTooltip = strToBool(argv[2]);
}

ConsoleMethod(GuiParticleGraphCtrl, setGraphName, void, 4, 4,
              "(int plotID, string graphName)set the graph's name of plot plotID.")
{
   S32 id;
   // The plot keeps just the pointer, so the name is interned to outlive the script argument.
   if (readPlot(argv[2], id))
      object->plot(id).graphName = gStringTable->intern(argv[3], true);
}

ConsoleMethod(GuiParticleGraphCtrl, resetSelectedPoint, void, 2, 2,
              "()This will reset the selected point to nothing.")
{
   // With the drag index cleared, selectPoint accepts the same index again and raises its
   // callback.
   object->mDragPoint = -1;
}
