/*
 * Divides its area into a grid and fits one child into each frame, row by row. The column and row
 * offsets are the left and top edges of the frames, and mFrames keeps one settings record per
 * child in child order. Additions, resizes, divider drags and script calls lead to
 * arrangeFrames(), which adjusts the edges and places the children; mKept remembers the inputs of
 * the last full pass so that an addition can sometimes place its child alone. A press picks a
 * divider, drags move its edge within the neighbours' limits, and endDrag() clears that state.
 */
#include "gui/containers/guiFrameCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_CONOBJECT(GuiFrameSetCtrl);

namespace
{
   // These labels serve both the fields and the script methods that set a single frame's state.
   const EnumTable::Enums gFrameStateEnums[] = {
      {GuiFrameSetCtrl::AlwaysOn, "alwaysOn"},
      {GuiFrameSetCtrl::AlwaysOff, "alwaysOff"},
      {GuiFrameSetCtrl::Dynamic, "dynamic"},
   };
   const EnumTable gFrameStateTable = {3, gFrameStateEnums};
}

GuiFrameSetCtrl::GuiFrameSetCtrl()
   : mBorderWidth(4), mBorderColor(0, 0, 0, 255), mBorderEnable(Dynamic), mBorderMovable(Dynamic),
     mAutoBalance(false), mFudgeFactor(0), mCurHitRegion(NoHit), mCurVerticalHit(-1), mCurHorizontalHit(-1),
     mLocOnDivider(0, 0)
{
   // One column and one row starting at 0 make a single frame that covers the whole set.
   mColumnOffsets.push_back(0);
   mRowOffsets.push_back(0);
   findCursors();
}

GuiFrameSetCtrl::~GuiFrameSetCtrl() = default;

void GuiFrameSetCtrl::registerFields()
{
   Parent::registerFields();
   declareProtectedField(
      "columns", TypeS32Vector, Offset(mColumnOffsets, GuiFrameSetCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinateList(static_cast<GuiFrameSetCtrl*>(o)->mColumnOffsets, t, "GuiFrameSetCtrl::columns");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "rows", TypeS32Vector, Offset(mRowOffsets, GuiFrameSetCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinateList(static_cast<GuiFrameSetCtrl*>(o)->mRowOffsets, t, "GuiFrameSetCtrl::rows");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "borderWidth", TypeS32, Offset(mBorderWidth, GuiFrameSetCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiFrameSetCtrl*>(o)->mBorderWidth, t, "GuiFrameSetCtrl::borderWidth");
      },
      &defaultProtectedGetFn);
   declareField("borderColor", TypeColorI, Offset(mBorderColor, GuiFrameSetCtrl));
   declareField("borderEnable", TypeEnum, Offset(mBorderEnable, GuiFrameSetCtrl), 1, &gFrameStateTable);
   declareField("borderMovable", TypeEnum, Offset(mBorderMovable, GuiFrameSetCtrl), 1, &gFrameStateTable);
   declareField("autoBalance", TypeBool, Offset(mAutoBalance, GuiFrameSetCtrl));
   declareProtectedField(
      "fudgeFactor", TypeS32, Offset(mFudgeFactor, GuiFrameSetCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiFrameSetCtrl*>(o)->mFudgeFactor, t, "GuiFrameSetCtrl::fudgeFactor");
      },
      &defaultProtectedGetFn);
}

bool GuiFrameSetCtrl::onAdd()
{
   return Parent::onAdd();
}

bool GuiFrameSetCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Children added while asleep were only recorded, so they get their places here.
   arrangeFrames(false);
   return true;
}

// Gives null for an index without a record. The pointer leads into the list itself, so it must not
// be kept across adding or removing children.
GuiFrameSetCtrl::FrameSettings* GuiFrameSetCtrl::frameSettings(U32 childIndex)
{
   return childIndex < mFrames.size() ? &mFrames[childIndex] : nullptr;
}

// ---------------------------------------------------------------------------
// children

void GuiFrameSetCtrl::addObject(SimObject* object)
{
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   // A child that is already here keeps its record; appending another would break the match
   // between records and children.
   const bool isNew = control && control->getGroup() != this;
   SimObject::HandlerGuard self(this);
   // The child's wake may delete it.
   SimObjectPtr<GuiControl> added = control;
   // Adding a child can lead to another addition inside it, so the outer value is saved and put
   // back. While mPlacing names the new child, its own resizes do not invalidate the kept
   // arrangement.
   GuiControl* outer = mPlacing;
   mPlacing = isNew ? control : outer;
   Parent::addObject(object);
   mPlacing = outer;
   control = added;
   if (self.gone() || !isNew || !control || control->getGroup() != this)
      return;
   // The record list stays parallel to the child list: the new child is
   // the last one.
   FrameSettings settings;
   settings.minExtent = control->getMinExtent();
   mFrames.push_back(settings);
   if (!mAwake)
      return;
   // A child past the grid's last frame but one changes no frame's edges
   // (those move only as the grid fills): it alone is placed.
   const U32 C = mColumnOffsets.size(), R = mRowOffsets.size();
   // In a 2 by 2 grid the third or fifth child can be placed alone. The fourth fills the grid,
   // which brings the minimum sizes into play and may move edges, so it needs a full pass. The
   // last test makes sure that size() - 1 really is the new child's index.
   if (keptStands() && mFrames.size() != size_t(C) * R && at(size() - 1) == control)
   {
      mPlacing = control;
      placeFrame(control, size() - 1);
      if (self.gone())
         return;
      mPlacing = outer;
      // The full pass can wait until the next frame because the new child already has its place;
      // on the other path it is due before anything reads the layout.
      markLayoutDue(LayoutDueBeforeFrame);
      return;
   }
   markLayoutDue(LayoutDueBeforeRead);
}

// Tells whether the last full pass still holds. The inputs are compared by value because the edges
// and the border width can be written through their fields, which does not clear mKeptValid.
bool GuiFrameSetCtrl::keptStands() const
{
   auto same = [](const Vector<S32>& a, const Vector<S32>& b) {
      if (a.size() != b.size())
         return false;
      for (U32 i = 0; i < a.size(); i++)
         if (a[i] != b[i])
            return false;
      return true;
   };
   return mKeptValid && mKept.width == mExtent.x && mKept.height == mExtent.y && mKept.border == mBorderWidth &&
          same(mKept.columns, mColumnOffsets) && same(mKept.rows, mRowOffsets);
}

bool GuiFrameSetCtrl::reorderChild(SimObject* object, SimObject* target)
{
   // The children fill the frames in their new order.
   const bool moved = Parent::reorderChild(object, target);
   if (moved)
   {
      // Without this, a later addition would place only the new child and leave the others in the
      // frames of their old order.
      mKeptValid = false;
      markLayoutDue(LayoutDueBeforeRead);
   }
   return moved;
}

void GuiFrameSetCtrl::layOutChildren()
{
   arrangeFrames(false);
}

void GuiFrameSetCtrl::noteChildResized(GuiControl* child)
{
   // The child left its frame (or took no room): the next addition arranges
   // every child again, as before.
   if (!child || child != mPlacing)
      mKeptValid = false;
   Parent::noteChildResized(child);
}

void GuiFrameSetCtrl::detachObject(SimObject* object)
{
   // The children after it now fill other frames at the next arrangement.
   mKeptValid = false;
   // The record must go while the child is still in the list, since its index there is what finds
   // the record.
   for (U32 i = 0; i < size(); i++)
   {
      if (at(i) == object)
      {
         if (i < mFrames.size())
            mFrames.erase(mFrames.begin() + i);
         break;
      }
   }
   Parent::detachObject(object);
}

// ---------------------------------------------------------------------------
// layout

void GuiFrameSetCtrl::arrangeFrames(bool balance)
{
   const S32 C = S32(mColumnOffsets.size()), R = S32(mRowOffsets.size());
   const S32 W = mExtent.x, H = mExtent.y, b = mBorderWidth;
   if (balance)
   {
      if (C > 0 && R > 0)
      {
         // In float: a wide border times many columns passes an int.
         const F32 w = (F32(W) - F32(b) * F32(C - 1)) / F32(C);
         for (S32 i = 0; i < C; i++)
            mColumnOffsets[U32(i)] = S32(F32(i) * (w + F32(b)));
         const F32 h = (F32(H) - F32(b) * F32(R - 1)) / F32(R);
         for (S32 i = 0; i < R; i++)
            mRowOffsets[U32(i)] = S32(F32(i) * (h + F32(b)));
      }
   }
   else if (S32(mFrames.size()) == C * R && C > 0 && R > 0)
   {
      // Minimum sizes push the edges back inside the frame set.
      if (C > 1)
      {
         S32 j = C - 1;
         // Works from the last edge towards the first and stops at the first one that needs no
         // push. With a width of 200, edges at 0 and 150 and a last minimum of 80, the excess is
         // 30 and the edge moves to 120; the next step then compares the first frame's minimum
         // with 120.
         S32 excess = mFrames[U32(j)].minExtent.x + mColumnOffsets[U32(j)] - W;
         while (excess > 0 && j >= 0)
         {
            mColumnOffsets[U32(j)] -= excess;
            if (--j < 0)
               break;
            excess = mFrames[U32(j)].minExtent.x + mColumnOffsets[U32(j)] - mColumnOffsets[U32(j + 1)];
         }
      }
      if (R > 1)
      {
         S32 j = R - 1;
         S32 excess = mFrames[U32(j * C)].minExtent.y + mRowOffsets[U32(j)] - H;
         while (excess > 0 && j >= 0)
         {
            mRowOffsets[U32(j)] -= excess;
            if (--j < 0)
               break;
            excess = mFrames[U32(j * C)].minExtent.y + mRowOffsets[U32(j)] - mRowOffsets[U32(j + 1)];
         }
      }
   }

   // Children fill the grid row by row; the rest go out of view.
   SimObject::HandlerGuard self(this);
   mArrangements++;
   // Cleared before the children are resized, so that a layout requested by one of their handlers
   // is not wiped out.
   clearLayoutDue();
   mKeptValid = false;
   // Resizing a child can run code that deletes or moves others, so the loop walks a copy. Deleted
   // children read as null there, and those that have left this control are skipped.
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* child : *this)
      children.push_back(static_cast<GuiControl*>(child));
   for (U32 k = 0; k < children.size(); k++)
   {
      GuiControl* child = children[k];
      if (!child || child->getGroup() != this)
         continue;
      placeFrame(child, k);
      if (self.gone())
         return;
   }
   // Stores the inputs only after a complete pass. The flag is raised last because resizes
   // reported through noteChildResized() during the loop clear it.
   mKept.columns = mColumnOffsets;
   mKept.rows = mRowOffsets;
   mKept.width = W;
   mKept.height = H;
   mKept.border = b;
   mKeptValid = true;
}

void GuiFrameSetCtrl::placeFrame(GuiControl* child, U32 k)
{
   const S32 C = S32(mColumnOffsets.size()), R = S32(mRowOffsets.size());
   const S32 W = mExtent.x, H = mExtent.y, b = mBorderWidth;
   // With three columns, child 4 lands in column 4 % 3 = 1 and row 4 / 3 = 1, the middle of the
   // second row. No columns means no frame for any child, and the tests avoid a division by zero.
   const S32 c = C > 0 ? S32(k) % C : 0, r = C > 0 ? S32(k) / C : 0;
   if (C > 0 && r < R)
   {
      const S32 x = mColumnOffsets[U32(c)], y = mRowOffsets[U32(r)];
      // A frame ends one border before the next edge, or at the set's own side if it is the last.
      const S32 right = c + 1 < C ? mColumnOffsets[U32(c + 1)] - b : W;
      const S32 bottom = r + 1 < R ? mRowOffsets[U32(r + 1)] - b : H;
      child->resize(Point2I(x, y), Point2I(right - x, bottom - y));
   }
   else
      child->resize(Point2I(W, H), Point2I(64, 64));
}

// Must run before the base resize, because it needs the old mExtent for the ratio. Growing from
// 200 to 300 moves an edge at 100 to 150; the first edge is left out. The product is taken in 64
// bits and clamped before it is stored as a coordinate.
void GuiFrameSetCtrl::scaleOffsets(const Point2I& newExtent)
{
   // A frame set without width (height) has no scale: its edges stay.
   if (mExtent.x > 0)
   {
      const F32 ratio = F32(newExtent.x) / F32(mExtent.x);
      for (U32 i = 1; i < mColumnOffsets.size(); i++)
         mColumnOffsets[i] = GuiBounds::clampCoordinate(S64(F64(mColumnOffsets[i]) * ratio));
   }
   if (mExtent.y > 0)
   {
      const F32 ratio = F32(newExtent.y) / F32(mExtent.y);
      for (U32 i = 1; i < mRowOffsets.size(); i++)
         mRowOffsets[i] = GuiBounds::clampCoordinate(S64(F64(mRowOffsets[i]) * ratio));
   }
}

void GuiFrameSetCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // With autoBalance the edges keep their proportions. Without it the pass below spaces them
   // evenly, so positions set by dragging do not survive a resize.
   if (mAutoBalance)
      scaleOffsets(newExtent);
   SimObject::HandlerGuard self(this);
   // Every child is placed in its frame right after: held through the base
   // resize.
   holdChildren(true);
   Parent::resize(newPosition, newExtent);
   if (self.gone())
      return;
   holdChildren(false);
   arrangeFrames(!mAutoBalance);
   if (!self.gone())
      releaseChildren();
}

// ---------------------------------------------------------------------------
// dividers

S32 GuiFrameSetCtrl::findHit(const Point2I& p, S32& column, S32& row, Point2I& offset) const
{
   const S32 W = mExtent.x, H = mExtent.y, b = mBorderWidth;
   bool foundColumn = false, foundRow = false;
   for (U32 i = 1; i < mColumnOffsets.size(); i++)
   {
      const S32 edge = mColumnOffsets[i];
      if (p.x >= edge - b && p.x < edge && p.y >= 0 && p.y < H)
      {
         column = S32(i);
         offset.x = p.x - edge;
         foundColumn = true;
         break;
      }
   }
   for (U32 j = 1; j < mRowOffsets.size(); j++)
   {
      const S32 edge = mRowOffsets[j];
      if (p.x >= 0 && p.x < W && p.y >= edge - b && p.y < edge)
      {
         row = S32(j);
         offset.y = p.y - edge;
         foundRow = true;
         break;
      }
   }
   if (foundColumn && foundRow)
      return CrossingHit;
   if (foundColumn)
      return VerticalHit;
   if (foundRow)
      return HorizontalHit;
   return NoHit;
}

// Unlike findHit(), this stores the result as the current drag. It relies on both indices being
// -1, as the constructor and endDrag() leave them.
S32 GuiFrameSetCtrl::dividerAt(const Point2I& point)
{
   findHit(point, mCurVerticalHit, mCurHorizontalHit, mLocOnDivider);
   if (mCurVerticalHit >= 0 && mCurHorizontalHit >= 0)
      mCurHitRegion = CrossingHit;
   else if (mCurVerticalHit >= 0)
      mCurHitRegion = VerticalHit;
   else if (mCurHorizontalHit >= 0)
      mCurHitRegion = HorizontalHit;
   else
      mCurHitRegion = NoHit;
   return mCurHitRegion;
}

// Returns 0 when the drag may not go on, 2 for one divider and 4 for a crossing. It also changes
// state: a crossing with one pinned divider is reduced to the other for the rest of the drag, and
// a result of 0 ends the drag.
S32 GuiFrameSetCtrl::checkDividerMovable()
{
   const S32 C = S32(mColumnOffsets.size()), R = S32(mRowOffsets.size());
   const S32 c = mCurVerticalHit, r = mCurHorizontalHit;
   S32 count = mCurHitRegion == CrossingHit ? 4 : (mCurHitRegion == NoHit ? 0 : 2);
   bool columnPinned = false, rowPinned = false;
   for (U32 k = 0; k < mFrames.size() && C > 0 && count > 0; k++)
   {
      const S32 col = S32(k) % C, row = S32(k) / C;
      if (row >= R)
         break;
      // Only alwaysOff pins a frame's dividers; the other two states leave them movable.
      if (mFrames[k].borderMovable != AlwaysOff)
         continue;
      // Divider c lies between columns c - 1 and c, so frames in either column can hold it. The
      // same goes for rows.
      const bool inColumns = c >= 0 && (col == c - 1 || col == c);
      const bool inRows = r >= 0 && (row == r - 1 || row == r);
      if (mCurHitRegion == VerticalHit && inColumns)
         count = 0;
      else if (mCurHitRegion == HorizontalHit && inRows)
         count = 0;
      else if (mCurHitRegion == CrossingHit)
      {
         // A frame touching the crossing itself blocks both dividers. In a 3 by 3 grid with the
         // crossing at 1,1, frame 2 lies in row 0 but in column 2, so it pins only the row
         // divider.
         if (inColumns && inRows)
            count = 0;
         else if (inColumns)
            columnPinned = true;
         else if (inRows)
            rowPinned = true;
      }
   }
   if (count > 0 && mCurHitRegion == CrossingHit)
   {
      if (columnPinned && rowPinned)
         count = 0;
      else if (columnPinned)
      {
         // The column divider stays: only the row divider moves.
         mCurHitRegion = HorizontalHit;
         mCurVerticalHit = -1;
         count = 2;
      }
      else if (rowPinned)
      {
         mCurHitRegion = VerticalHit;
         mCurHorizontalHit = -1;
         count = 2;
      }
   }
   if (count == 0)
      endDrag();
   return count;
}

// Gives the limits for the edge being dragged, and zeros for a direction without one.
void GuiFrameSetCtrl::dividerRange(S32& lowX, S32& highX, S32& lowY, S32& highY)
{
   const S32 C = S32(mColumnOffsets.size()), R = S32(mRowOffsets.size());
   const S32 b = mBorderWidth;
   lowX = highX = lowY = highY = 0;
   if (mCurVerticalHit >= 1 && mCurVerticalHit < C)
   {
      const S32 c = mCurVerticalHit;
      // With edges at 0, 100 and 200 and a border of 4, divider 1 may move from 4 to 196. A
      // minimum of 30 on the left raises the low limit to 34, which leaves that frame 34 - 4 = 30
      // wide.
      const S32 low = c == 1 ? b : mColumnOffsets[U32(c - 1)] + b;
      const S32 high = c == C - 1 ? mExtent.x : mColumnOffsets[U32(c + 1)] - b;
      lowX = low;
      highX = high;
      for (U32 k = 0; k < mFrames.size(); k++)
      {
         const S32 col = S32(k) % C, row = S32(k) / C;
         if (row >= R)
            break;
         // Frames from every row count here, so the largest minimum on each side decides.
         if (col == c - 1)
            lowX = std::max(lowX, low + mFrames[k].minExtent.x);
         else if (col == c)
            highX = std::min(highX, high - mFrames[k].minExtent.x);
      }
   }
   if (mCurHorizontalHit >= 1 && mCurHorizontalHit < R && C > 0)
   {
      const S32 r = mCurHorizontalHit;
      const S32 low = r == 1 ? b : mRowOffsets[U32(r - 1)] + b;
      const S32 high = r == R - 1 ? mExtent.y : mRowOffsets[U32(r + 1)] - b;
      lowY = low;
      highY = high;
      for (U32 k = 0; k < mFrames.size(); k++)
      {
         const S32 row = S32(k) / C;
         if (row >= R)
            break;
         if (row == r - 1)
            lowY = std::max(lowY, low + mFrames[k].minExtent.y);
         else if (row == r)
            highY = std::min(highY, high - mFrames[k].minExtent.y);
      }
   }
}

void GuiFrameSetCtrl::endDrag()
{
   mCurHitRegion = NoHit;
   mCurVerticalHit = mCurHorizontalHit = -1;
   releaseMouse();
   requestRedraw();
}

// ---------------------------------------------------------------------------
// mouse and cursor

void GuiFrameSetCtrl::onMouseDown(const ControlEvent& event)
{
   if (mBorderEnable == AlwaysOff || mBorderMovable == AlwaysOff)
      return;
   // Frame settings are not looked at yet: a pinned divider still takes the capture, and the first
   // drag event ends it.
   if (dividerAt(screenToLocal(event.mousePoint)) == NoHit)
      return;
   captureMouse();
   setFirstResponder();
   requestRedraw();
}

void GuiFrameSetCtrl::onMouseDragged(const ControlEvent& event)
{
   if (mCurHitRegion == NoHit || checkDividerMovable() == 0)
      return;
   const Point2I p = screenToLocal(event.mousePoint);
   S32 lowX, highX, lowY, highY;
   dividerRange(lowX, highX, lowY, highY);
   // Taking off the grab offset keeps the edge from jumping: grabbed at 98 for an edge at 100, the
   // offset is -2, so a mouse at 120 gives 122. If the limits cross, the high one wins.
   if (mCurVerticalHit >= 1 && mCurVerticalHit < S32(mColumnOffsets.size()))
      mColumnOffsets[U32(mCurVerticalHit)] = std::min(std::max(p.x - mLocOnDivider.x, lowX), highX);
   if (mCurHorizontalHit >= 1 && mCurHorizontalHit < S32(mRowOffsets.size()))
      mRowOffsets[U32(mCurHorizontalHit)] = std::min(std::max(p.y - mLocOnDivider.y, lowY), highY);
   arrangeFrames(false);
}

void GuiFrameSetCtrl::onMouseUp(const ControlEvent&)
{
   if (mCurHitRegion != NoHit)
      endDrag();
}

void GuiFrameSetCtrl::onMouseEnter(const ControlEvent& event)
{
   onMouseMove(event);
}

void GuiFrameSetCtrl::onMouseLeave(const ControlEvent& event)
{
   onMouseMove(event);
}

// Looks up only the cursors still missing, so it can be called again until all four exist. The
// constructor makes a first attempt, and chooseCursor() tries again when needed.
bool GuiFrameSetCtrl::findCursors()
{
   auto find = [](SimObjectPtr<GuiCursor>& slot, const char* name) {
      if (!slot)
         slot = dynamic_cast<GuiCursor*>(Sim::findObject(name));
   };
   if (mMoveCursor && mUpDownCursor && mLeftRightCursor && mDefaultCursor)
      return true;
   find(mMoveCursor, "MoveCursor");
   find(mUpDownCursor, "UpDownCursor");
   find(mLeftRightCursor, "LeftRightCursor");
   find(mDefaultCursor, "DefaultCursor");
   return mMoveCursor && mUpDownCursor && mLeftRightCursor && mDefaultCursor;
}

void GuiFrameSetCtrl::chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent)
{
   show = true;
   cursor = nullptr;
   if (mBorderEnable == AlwaysOff || mBorderMovable == AlwaysOff || !findCursors())
      return;
   S32 column = -1, row = -1;
   Point2I offset(0, 0);
   // Uses findHit() with local variables rather than dividerAt(), so that hovering does not alter
   // the current drag.
   switch (findHit(screenToLocal(lastEvent.mousePoint), column, row, offset))
   {
   case VerticalHit:
      cursor = mLeftRightCursor;
      break;
   case HorizontalHit:
      cursor = mUpDownCursor;
      break;
   case CrossingHit:
      cursor = mMoveCursor;
      break;
   default:
      break;
   }
}

// ---------------------------------------------------------------------------
// drawing

void GuiFrameSetCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI r(offset, mExtent);
   if (mProfile->mOpaque)
      qgl::fillRect(r, mProfile->mFillColor);
   const S32 b = mBorderWidth, W = mExtent.x, H = mExtent.y;
   if (mBorderEnable != AlwaysOff)
   {
      // Each bar fills the same band that findHit() tests. The fudge factor shortens it at both
      // ends: 5 on a height of 200 starts the bar at 5 and makes it 190 long.
      for (U32 i = 1; i < mColumnOffsets.size(); i++)
         qgl::fillRect(RectI(offset.x + mColumnOffsets[i] - b, offset.y + mFudgeFactor, b, H - 2 * mFudgeFactor),
                       mBorderColor);
      for (U32 j = 1; j < mRowOffsets.size(); j++)
         qgl::fillRect(RectI(offset.x + mFudgeFactor, offset.y + mRowOffsets[j] - b, W - 2 * mFudgeFactor, b),
                       mBorderColor);
   }
   if (mProfile->mBorder)
      qgl::strokeRect(r, mProfile->mBorderColor);
   drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// script methods

namespace
{
   void setFrameState(GuiFrameSetCtrl* object, S32 argc, const char** argv, bool movable)
   {
      const S32 index = strToInt(argv[2]);
      if (index < 0 || index >= S32(object->size()) || !dynamic_cast<GuiControl*>(object->at(U32(index))))
         return;
      GuiFrameSetCtrl::FrameSettings* settings = object->frameSettings(U32(index));
      if (!settings)
         return;
      S32& state = movable ? settings->borderMovable : settings->borderEnable;
      // Leaving out the state argument resets it to dynamic. A given label must match exactly,
      // including case; an unknown one changes nothing.
      if (argc < 4)
      {
         state = GuiFrameSetCtrl::Dynamic;
         return;
      }
      for (S32 i = 0; i < gFrameStateTable.size; i++)
         if (std::strcmp(argv[3], gFrameStateTable.table[i].label) == 0)
            state = gFrameStateTable.table[i].index;
   }

   // Checks the new edge and, if it is accepted, also stores it. Edges must stay in ascending
   // order, though equal ones are allowed: with 0, 100 and 200, index 1 takes values from 0 to
   // 200. The first edge has no lower limit here and the last no upper one.
   bool offsetRange(Vector<S32>& edges, S32 index, S32 value, bool column)
   {
      if (index < 0 || index >= S32(edges.size()))
      {
         Con::errorOfType(0, "%s", column ? "Column index out of range" : "Row index out of range");
         return false;
      }
      if ((index > 0 && value < edges[U32(index - 1)]) ||
          (index + 1 < S32(edges.size()) && value > edges[U32(index + 1)]))
      {
         Con::errorOfType(0, "%s", column ? "Invalid column offset" : "Invalid row offset");
         return false;
      }
      edges[U32(index)] = GuiBounds::clampCoordinate(value);
      return true;
   }
}

ConsoleMethod(GuiFrameSetCtrl, frameBorder, void, 3, 4, "(int index, bool enable=true)")
{
   ScriptNumbers numbers("GuiFrameSetCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   setFrameState(object, argc, argv, false);
}

ConsoleMethod(GuiFrameSetCtrl, frameMovable, void, 3, 4, "(int index, bool enable=true)")
{
   ScriptNumbers numbers("GuiFrameSetCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   setFrameState(object, argc, argv, true);
}

ConsoleMethod(GuiFrameSetCtrl, frameMinExtent, void, 5, 5, "(int index, int w, int h)")
{
   ScriptNumbers numbers("GuiFrameSetCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3, 4}))
      return;
   const S32 index = strToInt(argv[2]);
   if (index < 0 || index >= S32(object->size()) || !dynamic_cast<GuiControl*>(object->at(U32(index))))
      return;
   // Negative sizes become 0. The minimum is only stored, and takes effect with the next
   // arrangement or drag.
   if (GuiFrameSetCtrl::FrameSettings* settings = object->frameSettings(U32(index)))
      settings->minExtent.set(GuiBounds::clampCoordinate(std::max(0, strToInt(argv[3]))),
                              GuiBounds::clampCoordinate(std::max(0, strToInt(argv[4]))));
}

ConsoleMethod(GuiFrameSetCtrl, addColumn, void, 2, 2, "")
{
   // The 0 is just a placeholder, since the balancing pass recomputes all column edges.
   object->mColumnOffsets.push_back(0);
   object->arrangeFrames(true);
}

ConsoleMethod(GuiFrameSetCtrl, addRow, void, 2, 2, "")
{
   object->mRowOffsets.push_back(0);
   object->arrangeFrames(true);
}

ConsoleMethod(GuiFrameSetCtrl, removeColumn, void, 2, 2, "")
{
   if (object->mColumnOffsets.empty())
   {
      Con::errorOfType(0, "No columns exist to remove");
      return;
   }
   // The last column may go too. Balancing is then skipped and all children are placed outside the
   // visible area until a column is added.
   object->mColumnOffsets.decrement();
   object->arrangeFrames(true);
}

ConsoleMethod(GuiFrameSetCtrl, removeRow, void, 2, 2, "")
{
   if (object->mRowOffsets.empty())
   {
      Con::errorOfType(0, "No rows exist to remove");
      return;
   }
   object->mRowOffsets.decrement();
   object->arrangeFrames(true);
}

ConsoleMethod(GuiFrameSetCtrl, getColumnCount, S32, 2, 2, "")
{
   return S32(object->mColumnOffsets.size());
}

ConsoleMethod(GuiFrameSetCtrl, getRowCount, S32, 2, 2, "")
{
   return S32(object->mRowOffsets.size());
}

ConsoleMethod(GuiFrameSetCtrl, getColumnOffset, S32, 3, 3, "(int index)")
{
   ScriptNumbers numbers("GuiFrameSetCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   const S32 index = strToInt(argv[2]);
   if (index < 0 || index >= S32(object->mColumnOffsets.size()))
   {
      Con::errorOfType(0, "Column index out of range");
      // An error also returns 0, which is a valid offset for the first column; only the reported
      // error tells them apart.
      return 0;
   }
   return object->mColumnOffsets[U32(index)];
}

ConsoleMethod(GuiFrameSetCtrl, getRowOffset, S32, 3, 3, "(int index)")
{
   ScriptNumbers numbers("GuiFrameSetCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   const S32 index = strToInt(argv[2]);
   if (index < 0 || index >= S32(object->mRowOffsets.size()))
   {
      Con::errorOfType(0, "Row index out of range");
      return 0;
   }
   return object->mRowOffsets[U32(index)];
}

ConsoleMethod(GuiFrameSetCtrl, setColumnOffset, void, 4, 4, "(int index, int offset)")
{
   ScriptNumbers numbers("GuiFrameSetCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   // Passing false keeps the edge just set, where a balancing pass would overwrite it.
   if (offsetRange(object->mColumnOffsets, strToInt(argv[2]), strToInt(argv[3]), true))
      object->arrangeFrames(false);
}

ConsoleMethod(GuiFrameSetCtrl, setRowOffset, void, 4, 4, "(int index, int offset)")
{
   ScriptNumbers numbers("GuiFrameSetCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   // As with columns, a full grid may still push the new edge back to respect minimum heights.
   if (offsetRange(object->mRowOffsets, strToInt(argv[2]), strToInt(argv[3]), false))
      object->arrangeFrames(false);
}
