// The tool bases: activation, acquisition hooks, handles, and the edit
// tool's nudging, snapping and resizing arithmetic.
#include "K2D/levelBuilder/levelBuilderBaseTool.h"

#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "qgl/qglDraw.h"
#include "util/undo.h"

#include <cmath>

IMPLEMENT_CONOBJECT(LevelBuilderBaseTool);
IMPLEMENT_CONOBJECT(LevelBuilderBaseEditTool);

//-----------------------------------------------------------------------------
// LevelBuilderBaseTool

LevelBuilderBaseTool::LevelBuilderBaseTool()
   : mHandleFillColor(0, 0, 255, 200), mHandleOutlineColor(255, 255, 255, 255), mHandleSize(3), mActive(false),
     mToolName(gStringTable->intern("Base Tool")), mToolTexture(gStringTable->intern(""))
{
   mUndoManager = new (__FILE__, __LINE__) UndoManager(100);
}

LevelBuilderBaseTool::~LevelBuilderBaseTool()
{
   // The tool's own history goes with it (its actions with the manager).
   LevelBuilderSceneEdit::destroyOwnedObject(mUndoManager.get());
}

// A named tool gets the namespace of its name, linked under that of its class. If the link is
// refused, or the tool has no name, it keeps the namespace it already had and is still added.
bool LevelBuilderBaseTool::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Script methods in the namespace of the tool's name apply to it.
   const char* name = getName();
   if (name && *name)
   {
      const char* className = getClassName();
      Con::namespaceByName(gStringTable->intern(className));
      Con::namespaceByName(gStringTable->intern(name));
      if (Con::linkParentByName(className, name))
         setNamespace(Con::namespaceByName(gStringTable->intern(name)));
   }
   return true;
}

// The pointer is weak, so a script that deletes the manager leaves it null. This call then makes a
// new, empty history; callers that only want to look should use peekUndoManager.
UndoManager* LevelBuilderBaseTool::getUndoManager()
{
   if (!mUndoManager)
      mUndoManager = new (__FILE__, __LINE__) UndoManager(100);
   return mUndoManager;
}

UndoManager* LevelBuilderBaseTool::peekUndoManager() const
{
   return mUndoManager;
}

void LevelBuilderBaseTool::setToolName(const char* name)
{
   mToolName = gStringTable->intern(name ? name : "");
}

void LevelBuilderBaseTool::setToolTexture(const char* name)
{
   mToolTexture = gStringTable->intern(name ? name : "");
}

// The object itself is not examined: an active tool accepts whatever it is offered. Tools that
// work on certain objects only must override this.
bool LevelBuilderBaseTool::onAcquire(k2dSceneObject* object)
{
   (void)object;
   return mActive;
}

bool LevelBuilderBaseTool::onMouseMove(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onMouseDown(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onMouseUp(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onMouseDragged(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onRightMouseDown(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onRightMouseUp(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onRightMouseDragged(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onMiddleMouseDown(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onMiddleMouseUp(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onMiddleMouseDragged(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onMouseWheelUp(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
bool LevelBuilderBaseTool::onMouseWheelDown(LevelBuilderSceneWindow*, const EditorEvent&) { return false; }
// Unlike the mouse handlers above, the key handlers report the event as handled by default. A
// derived tool that wants a key to go further must override them and return false.
bool LevelBuilderBaseTool::onKeyDown(LevelBuilderSceneWindow*, const ControlEvent&) { return true; }
bool LevelBuilderBaseTool::onKeyRelease(LevelBuilderSceneWindow*, const ControlEvent&) { return true; }
bool LevelBuilderBaseTool::onKeyAutoRepeat(LevelBuilderSceneWindow*, const ControlEvent&) { return true; }

// A second activation without deactivateTool in between fails and leaves the tool active. The
// window is only checked, not stored, so a derived tool that needs it later must keep its own weak
// reference.
bool LevelBuilderBaseTool::activateTool(LevelBuilderSceneWindow* window)
{
   if (mActive || !window || !window->getSceneEdit())
      return false;
   mActive = true;
   return true;
}

// Clears the flag only; the collected points and the undo history stay for the next activation.
void LevelBuilderBaseTool::deactivateTool()
{
   mActive = false;
}

void LevelBuilderBaseTool::drawHandle(S32 x, S32 y) const
{
   // With size 3 the outline rectangle starts 3 pixels up and left of the point and is 7 wide,
   // while the fill starts 2 pixels away and is 5 wide, leaving a one-pixel border around it.
   const S32 s = mHandleSize;
   qgl::fillRect(RectI(x - s + 1, y - s + 1, 2 * s - 1, 2 * s - 1), mHandleFillColor);
   qgl::strokeRect(RectI(x - s, y - s, 2 * s + 1, 2 * s + 1), mHandleOutlineColor);
}

bool LevelBuilderBaseTool::isOverHandle(S32 x, S32 y, S32 handleX, S32 handleY) const
{
   // The reach is twice the drawn half-size, so handles are easier to grab than they look: size 3
   // accepts points up to and including 6 pixels away on both axes. Both points must be in the
   // same coordinate space.
   const S32 reach = 2 * mHandleSize;
   return std::abs(x - handleX) <= reach && std::abs(y - handleY) <= reach;
}

ConsoleMethod(LevelBuilderBaseTool, getToolName, const char*, 2, 2,
              "%tool.getToolName() - Returns this tools display name")
{
   return object->getToolName();
}

ConsoleMethod(LevelBuilderBaseTool, setToolName, void, 3, 3,
              "%tool.setToolName(string toolName) - set the name associated with this tool")
{
   object->setToolName(argv[2]);
}

ConsoleMethod(LevelBuilderBaseTool, getToolTexture, const char*, 2, 2,
              "%tool.getToolTexture() - Returns this tools associated texture")
{
   return object->getToolTexture();
}

ConsoleMethod(LevelBuilderBaseTool, setToolTexture, void, 3, 3,
              "%tool.setToolTexture(string - NO PATH - filename) - set the texture associated with this tool")
{
   ScriptNumbers numbers("LevelBuilderBaseTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setToolTexture(argv[2]);
}

//-----------------------------------------------------------------------------
// LevelBuilderBaseEditTool

LevelBuilderBaseEditTool::LevelBuilderBaseEditTool() : mSizingHandle(SizingNone)
{
   mToolName = gStringTable->intern("Edit Base Tool");
}

// Grid settings play no part here. With dx = -1 and bigStep, x goes from 25 to 15; without bigStep
// it goes to 24.
Point2F LevelBuilderBaseEditTool::nudgePosition(const Point2F& position, S32 dx, S32 dy, bool bigStep)
{
   const F32 step = bigStep ? 10.0f : 1.0f;
   return Point2F(position.x + F32(dx) * step, position.y + F32(dy) * step);
}

namespace
{
   // One axis of snapPosition: the centre of a span whose nearer edge (the
   // low edge on a tie) is moved onto the grid when within the threshold.
   F32 snapSpan(F32 centre, F32 size, F32 grid, F32 threshold)
   {
      // With size 4, grid 5 and threshold 1, a centre of 7.3 has edges 5.3 and 9.3; the low edge
      // is nearer to its line, so the centre becomes 7. A centre of 7.6 has edges 5.6 and 9.6; the
      // high edge is nearer to 10, so the centre becomes 8.
      const F32 low = centre - size * 0.5f;
      const F32 high = centre + size * 0.5f;
      // Rounds to the nearest grid line, with halves going up. This divides by the grid size, so
      // callers must rule out 0 first, as snapPosition does.
      const F32 snapLow = std::floor(low / grid + 0.5f) * grid;
      const F32 snapHigh = std::floor(high / grid + 0.5f) * grid;
      const F32 dLow = std::fabs(low - snapLow);
      const F32 dHigh = std::fabs(high - snapHigh);
      // The comparison is strict: an edge exactly at the threshold distance does not snap, and a
      // threshold of 0 turns snapping off.
      if (dLow < threshold)
         return dHigh < dLow ? snapHigh - size * 0.5f : snapLow + size * 0.5f;
      if (dHigh < threshold)
         return snapHigh - size * 0.5f;
      return centre;
   }

   // The mouse coordinate on the grid line when within the threshold.
   F32 snapMouse(F32 value, F32 grid, F32 threshold)
   {
      // resizeBounds passes the grid size on unchecked, so the division by zero is prevented here.
      if (grid == 0.0f)
         return value;
      const F32 g = std::floor(value / grid + 0.5f) * grid;
      return std::fabs(value - g) < threshold ? g : value;
   }

   const F32 Pi = 3.14159265358979323846f;
}

Point2F LevelBuilderBaseEditTool::snapPosition(LevelBuilderSceneEdit* sceneEdit, const Point2F& size,
                                               const Point2F& position)
{
   Point2F result = position;
   if (!sceneEdit)
      return result;
   const F32 threshold = sceneEdit->getSnapThreshold();
   // The axes are independent: one can snap while the other keeps its exact position.
   if (sceneEdit->getGridSizeX() != 0.0f && sceneEdit->getSnapToGridX())
      result.x = snapSpan(position.x, size.x, sceneEdit->getGridSizeX(), threshold);
   if (sceneEdit->getGridSizeY() != 0.0f && sceneEdit->getSnapToGridY())
      result.y = snapSpan(position.y, size.y, sceneEdit->getGridSizeY(), threshold);
   return result;
}

F32 LevelBuilderBaseEditTool::snapRotation(LevelBuilderSceneEdit* sceneEdit, F32 startRotation,
                                           const Point2F& startVector, const Point2F& currentVector)
{
   // Passing x before y to atan2 measures angles from the y axis towards the x axis. Starting at 0
   // degrees, a drag from (0, 1) to (1, 0) gives 0 + 0 - 90 = -90. The result is not wrapped into
   // a fixed range.
   F32 r = startRotation * Pi / 180.0f + std::atan2(startVector.x, startVector.y) -
           std::atan2(currentVector.x, currentVector.y);
   if (sceneEdit && sceneEdit->getRotationSnap())
   {
      const F32 step = sceneEdit->getRotationSnapAngle() * Pi / 180.0f;
      const F32 threshold = sceneEdit->getRotationSnapThreshold() * Pi / 180.0f;
      // A step of 0 snaps to no step (the quotient is not a number).
      if (step != 0.0f)
      {
         // With a step of 15 and a threshold of 5 degrees, 47 rounds to 45 and snaps, being 2
         // away.
         const F32 s = std::floor(r / step + 0.5f) * step;
         if (std::fabs(r - s) < threshold)
            r = s;
      }
      // Quarter turns attract as well, even when 90 is not a multiple of the step. With a step of
      // 40 and a threshold of 5, 88 is too far from 80 but snaps to 90. A step of 0 makes the
      // quotient infinite, so quarter turns still work then.
      if (std::fabs((Pi * 0.5f) / step) >= 0.0001f)
      {
         const F32 q = std::floor(r / (Pi * 0.5f) + 0.5f) * (Pi * 0.5f);
         if (std::fabs(r - q) < threshold)
            r = q;
      }
   }
   return r * 180.0f / Pi;
}

void LevelBuilderBaseEditTool::resizeBounds(LevelBuilderSceneEdit* sceneEdit, const Point2F& size,
                                            const Point2F& position, const Point2F& mouse, bool keepPosition,
                                            bool keepAspect, F32 aspect, Point2F& outSize, Point2F& outPosition,
                                            bool& outFlipX, bool& outFlipY)
{
   // The outputs are filled first, so the early returns below hand back the unchanged box with no
   // flip.
   outSize = size;
   outPosition = position;
   outFlipX = false;
   outFlipY = false;
   if (!sceneEdit)
      return;
   const bool snapX = sceneEdit->getSnapToGridX();
   const bool snapY = sceneEdit->getSnapToGridY();
   const F32 threshold = sceneEdit->getSnapThreshold();
   Point2F m = mouse;
   // Snapping the mouse rather than the box puts the dragged edge itself on the grid line.
   if (snapX)
      m.x = snapMouse(m.x, sceneEdit->getGridSizeX(), threshold);
   if (snapY)
      m.y = snapMouse(m.y, sceneEdit->getGridSizeY(), threshold);

   const S32 h = mSizingHandle;
   // dx and dy are the distances the dragged edges must travel to reach the mouse. An axis without
   // a handle bit stays at 0, so a side handle moves one edge and a corner handle two.
   F32 dx = 0.0f, dy = 0.0f;
   if (h & SizingLeft)
      dx = m.x - (position.x - size.x * 0.5f);
   else if (h & SizingRight)
      dx = m.x - (position.x + size.x * 0.5f);
   if (h & SizingTop)
      dy = m.y - (position.y - size.y * 0.5f);
   else if (h & SizingBottom)
      dy = m.y - (position.y + size.y * 0.5f);
   // With the centre fixed, both edges move, so the size must change by twice the distance. For a
   // box of width 10 centred at 0 and the right handle at mouse x 7, dx = 2 becomes 4 and the
   // width 14, which puts the right edge at 7.
   if (keepPosition)
   {
      dx *= 2.0f;
      dy *= 2.0f;
   }

   Point2F newSize = size;
   Point2F newPosition = position;
   // The centre moves by half the change, which keeps the opposite edge still. Width 10 centred at
   // 0 with the left edge dragged to -7 gives dx = -2, width 12 and centre -1, so the right edge
   // stays at 5.
   if (h & SizingLeft)
   {
      newSize.x -= dx;
      newPosition.x += dx * 0.5f;
   }
   if (h & SizingRight)
   {
      newSize.x += dx;
      newPosition.x += dx * 0.5f;
   }
   if (h & SizingTop)
   {
      newSize.y -= dy;
      newPosition.y += dy * 0.5f;
   }
   if (h & SizingBottom)
   {
      newSize.y += dy;
      newPosition.y += dy * 0.5f;
   }

   // A size that collapses onto a grid line is refused.
   if ((std::fabs(newSize.x) < 0.001f && snapX) || (std::fabs(newSize.y) < 0.001f && snapY))
      return;

   // Crossing the opposite edge flips the object; the drag goes on with the
   // opposite handle.
   if (newSize.x < 0.0f)
   {
      // The tool's handle is switched so that the next call continues from the other side.
      // Dragging the left edge of a box from -5 to 5 over to 8 gives width -3 and centre 6.5;
      // negating the width yields the box from 5 to 8, so the centre needs no correction.
      const S32 x = mSizingHandle & (SizingLeft | SizingRight);
      mSizingHandle = (mSizingHandle & ~(SizingLeft | SizingRight)) | (x == SizingLeft ? SizingRight : x == SizingRight ? SizingLeft : x);
      outFlipX = true;
      newSize.x = -newSize.x;
   }
   if (newSize.y < 0.0f)
   {
      // Handled separately from x, so dragging a corner past the opposite corner flips both axes
      // in one call.
      const S32 y = mSizingHandle & (SizingTop | SizingBottom);
      mSizingHandle = (mSizingHandle & ~(SizingTop | SizingBottom)) | (y == SizingTop ? SizingBottom : y == SizingBottom ? SizingTop : y);
      outFlipY = true;
      newSize.y = -newSize.y;
   }

   // A box with no width or height has no aspect to fit (a box drawn out
   // from a point starts so): it is left as it is.
   if (keepAspect && newSize.x > 0.0f && newSize.y > 0.0f && aspect > 0.0f)
   {
      const F32 w0 = newSize.x, h0 = newSize.y;
      const F32 current = w0 / h0;
      // The aspect is width over height. Normally the side that is too short is enlarged, so a
      // corner drag covers at least the dragged box. Only a plain side handle that shrinks the box
      // reduces the other side: 10 by 10 with aspect 1, narrowed to 6 from the right, becomes 6 by
      // 6.
      if (aspect > current)
      {
         if (newSize.x < size.x && !(h & (SizingTop | SizingBottom)))
            newSize.y = newSize.y * current / aspect;
         else
            newSize.x = newSize.x * aspect / current;
      }
      else
      {
         if (newSize.y < size.y && !(h & (SizingLeft | SizingRight)))
            newSize.x = newSize.x * aspect / current;
         else
            newSize.y = newSize.y * current / aspect;
      }
      // Moves the centre for the size added by the aspect. A 10 by 10 box centred at 0, dragged by
      // the right bottom corner to 15 by 12 with aspect 1, gets height 15 and centre y 1 + 1.5 =
      // 2.5, so its top stays at -5. A dimension without a handle bit keeps its centre and changes
      // equally on both sides.
      if (h & SizingLeft)
         newPosition.x -= (newSize.x - w0) * 0.5f;
      if (h & SizingRight)
         newPosition.x += (newSize.x - w0) * 0.5f;
      if (h & SizingTop)
         newPosition.y -= (newSize.y - h0) * 0.5f;
      if (h & SizingBottom)
         newPosition.y += (newSize.y - h0) * 0.5f;
   }

   outSize = newSize;
   outPosition = keepPosition ? position : newPosition;
}

void LevelBuilderBaseEditTool::drawSizingHandles(LevelBuilderSceneWindow* window, const RectF& worldRect)
{
   if (!window)
      return;
   const Point2F p = window->worldToWindowPoint(worldRect.point);
   const Point2F q =
      window->worldToWindowPoint(Point2F(worldRect.point.x + worldRect.extent.x, worldRect.point.y + worldRect.extent.y));
   const Point2I pi(S32(p.x), S32(p.y));
   const Point2I qi(S32(q.x), S32(q.y));
   // drawHandle takes canvas pixels, while worldToWindowPoint gives points local to the window,
   // hence the second conversion.
   const Point2I a = window->localToScreen(pi);
   const Point2I b = window->localToScreen(qi);
   const S32 x = a.x, y = a.y, w = b.x - a.x, h = b.y - a.y;
   drawHandle(x, y);
   drawHandle(x, y + h / 2);
   drawHandle(x, y + h);
   drawHandle(x + w, y + h);
   drawHandle(x + w, y + h / 2);
   drawHandle(x + w, y);
   drawHandle(x + w / 2, y);
   drawHandle(x + w / 2, y + h);
}

S32 LevelBuilderBaseEditTool::findSizingHandle(LevelBuilderSceneWindow* window, const Point2I& point,
                                               const RectF& worldRect)
{
   // Written as a negated comparison so that extents that are not numbers are refused along with
   // zero and negative ones.
   if (!window || !(worldRect.extent.x > 0.0f) || !(worldRect.extent.y > 0.0f))
      return SizingNone;
   const Point2F p = window->worldToWindowPoint(worldRect.point);
   const Point2F q =
      window->worldToWindowPoint(Point2F(worldRect.point.x + worldRect.extent.x, worldRect.point.y + worldRect.extent.y));
   const S32 x0 = S32(p.x), y0 = S32(p.y);
   // The far edge is taken as the last pixel inside the box: from 100 to 140 the probes lie at
   // 100, 119 and 139. That is at most a pixel from where drawSizingHandles puts them, well within
   // reach at the default handle size. The point is compared in window coordinates, without
   // localToScreen.
   const S32 x1 = x0 + S32(q.x - p.x) - 1;
   const S32 y1 = y0 + S32(q.y - p.y) - 1;
   const S32 xm = (x0 + x1) >> 1;
   const S32 ym = (y0 + y1) >> 1;
   struct Probe
   {
      S32 x, y, handle;
   };
   // The first match wins, so the order matters when a small box makes the reaches overlap: the
   // top row is tried first, then the bottom row, then the middles of the left and right edges.
   const Probe probes[] = {
      {x0, y0, SizingLeft | SizingTop},    {xm, y0, SizingTop},    {x1, y0, SizingRight | SizingTop},
      {x0, y1, SizingLeft | SizingBottom}, {xm, y1, SizingBottom}, {x1, y1, SizingRight | SizingBottom},
      {x0, ym, SizingLeft},                {x1, ym, SizingRight},
   };
   for (const Probe& probe : probes)
      if (isOverHandle(point.x, point.y, probe.x, probe.y))
         return probe.handle;
   return SizingNone;
}
