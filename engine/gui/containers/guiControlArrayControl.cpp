/*
 * Two containers place children in a grid, row by row. The fixed-column one places them during its
 * own resize, from a list of column widths. The other derives its column count from its width and
 * its height from the number of visible children, and mostly defers moving them: changes update
 * the cell count and mark a layout due, and arrangeCells does the full pass. The count lives in
 * mCells and each child's mCounted flag, which must change together. mResizing marks placements
 * made by the array itself, so that their reports do not start further work.
 */
#include "gui/containers/guiControlArrayControl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/containers/guiContainerUtil.h"

#include <algorithm>
#include <vector>

IMPLEMENT_CONOBJECT(GuiControlArrayControl);
IMPLEMENT_CONOBJECT(GuiDynamicCtrlArrayControl);

namespace
{
   // Returns object pointers rather than the live list, so a caller can place children whose
   // scripts delete or move others, checking each pointer and its group first.
   std::vector<SimObjectPtr<GuiControl>> controlChildren(GuiControl* parent, bool visibleOnly)
   {
      std::vector<SimObjectPtr<GuiControl>> out;
      for (SimObject* object : *parent)
         if (GuiControl* child = dynamic_cast<GuiControl*>(object))
            if (!visibleOnly || child->isVisible())
               out.push_back(child);
      return out;
   }
}

// ---------------------------------------------------------------------------
// fixed columns

GuiControlArrayControl::GuiControlArrayControl() : mCols(0), mRowSize(30), mRowSpacing(2), mColSpacing(0)
{
}

void GuiControlArrayControl::registerFields()
{
   Parent::registerFields();
   declareProtectedField(
      "colCount", TypeS32, Offset(mCols, GuiControlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiControlArrayControl*>(o)->mCols, t, 0, MaxColumns, "GuiControlArrayControl::colCount");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "colSizes", TypeS32Vector, Offset(mColumnSizes, GuiControlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinateList(static_cast<GuiControlArrayControl*>(o)->mColumnSizes, t, "GuiControlArrayControl::colSizes");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "rowSize", TypeS32, Offset(mRowSize, GuiControlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiControlArrayControl*>(o)->mRowSize, t, "GuiControlArrayControl::rowSize");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "rowSpacing", TypeS32, Offset(mRowSpacing, GuiControlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiControlArrayControl*>(o)->mRowSpacing, t, "GuiControlArrayControl::rowSpacing");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "colSpacing", TypeS32, Offset(mColSpacing, GuiControlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiControlArrayControl*>(o)->mColSpacing, t, "GuiControlArrayControl::colSpacing");
      },
      &defaultProtectedGetFn);
}

void GuiControlArrayControl::afterInspectorApply()
{
   // Resizing to the present bounds is enough to run placeCells with the edited fields.
   resize(mPosition, mExtent);
}

bool GuiControlArrayControl::onWake()
{
   return Parent::onWake();
}

void GuiControlArrayControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   SimObject::HandlerGuard self(this);
   // The children are placed in their cells right after: held through the
   // base resize (and told then, when no cell places them).
   holdChildren(true);
   Parent::resize(newPosition, newExtent);
   if (self.gone())
      return;
   holdChildren(false);
   placeCells(newExtent);
   if (!self.gone())
      releaseChildren();
}

// With colSizes "50 -1", colSpacing 5 and a width of 200, the columns start at 0 and 55 and are 50
// and 145 wide. A third column would start at 55 with width 0.
void GuiControlArrayControl::placeCells(const Point2I& newExtent)
{
   SimObject::HandlerGuard self(this);
   if (mCols < 1 || empty())
      return;
   // Column starts and widths. A column without a width in colSizes, and
   // every column after one that takes the rest, is empty.
   std::vector<S32> start(U32(mCols), 0), width(U32(mCols), 0);
   // Sums in 64 bits, clamped to the coordinate range where they are used.
   S64 x = 0;
   bool rest = false;
   for (S32 i = 0; i < mCols; i++)
   {
      start[U32(i)] = GuiBounds::clampCoordinate(x);
      if (rest || i >= S32(mColumnSizes.size()))
         continue;
      S32 w = mColumnSizes[U32(i)];
      // A width of -1 takes what is left of the extent. x is not advanced, so later columns share
      // this start.
      if (w == -1)
      {
         width[U32(i)] = GuiBounds::clampCoordinate(S64(newExtent.x) - x);
         rest = true;
         continue;
      }
      width[U32(i)] = w;
      x += S64(w) + mColSpacing;
   }
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* object : *this)
      children.push_back(static_cast<GuiControl*>(object));
   for (U32 k = 0; k < children.size(); k++)
   {
      GuiControl* child = children[k];
      if (!child || child->getGroup() != this)
         continue;
      // The index is the position in the copied list, so hidden children take cells too, and one
      // deleted during the pass leaves its cell empty. With 3 columns, index 7 is column 1 of row
      // 2.
      const U32 column = k % U32(mCols);
      const S32 row = S32(k / U32(mCols));
      child->resize(Point2I(start[column], GuiBounds::clampCoordinate(S64(row) * (S64(mRowSize) + mRowSpacing))),
                    Point2I(width[column], mRowSize));
      if (self.gone())
         return;
   }
}

// ---------------------------------------------------------------------------
// cells

GuiDynamicCtrlArrayControl::GuiDynamicCtrlArrayControl()
   : mCols(0), mColSize(64), mRowSize(64), mRowSpacing(0), mColSpacing(0), mResizing(false)
{
}

void GuiDynamicCtrlArrayControl::registerFields()
{
   Parent::registerFields();
   // With colSize above 0 this is a result rather than a setting: an add, a resize or an
   // arrangement computes it again from the width.
   declareField("colCount", TypeS32, Offset(mCols, GuiDynamicCtrlArrayControl));
   declareProtectedField(
      "colSize", TypeS32, Offset(mColSize, GuiDynamicCtrlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiDynamicCtrlArrayControl*>(o)->mColSize, t, "GuiDynamicCtrlArrayControl::colSize");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "rowSize", TypeS32, Offset(mRowSize, GuiDynamicCtrlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiDynamicCtrlArrayControl*>(o)->mRowSize, t, "GuiDynamicCtrlArrayControl::rowSize");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "rowSpacing", TypeS32, Offset(mRowSpacing, GuiDynamicCtrlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiDynamicCtrlArrayControl*>(o)->mRowSpacing, t, "GuiDynamicCtrlArrayControl::rowSpacing");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "colSpacing", TypeS32, Offset(mColSpacing, GuiDynamicCtrlArrayControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiDynamicCtrlArrayControl*>(o)->mColSpacing, t, "GuiDynamicCtrlArrayControl::colSpacing");
      },
      &defaultProtectedGetFn);
}

void GuiDynamicCtrlArrayControl::afterInspectorApply()
{
   SimObject::HandlerGuard self(this);
   // The bounds stay the same, but an edited size or spacing makes currentInputs differ from
   // mPlaced, and that marks the layout due when there are children.
   resize(mPosition, mExtent);
   if (!self.gone())
      Parent::afterInspectorApply();
}

bool GuiDynamicCtrlArrayControl::Kept::operator==(const Kept& other) const
{
   return width == other.width && colSize == other.colSize && rowSize == other.rowSize &&
          rowSpacing == other.rowSpacing && colSpacing == other.colSpacing;
}

// Gathers what the cell positions depend on besides the children. The height is left out because
// it follows from the rows.
GuiDynamicCtrlArrayControl::Kept GuiDynamicCtrlArrayControl::currentInputs() const
{
   Kept inputs;
   inputs.width = mExtent.x;
   inputs.colSize = mColSize;
   inputs.rowSize = mRowSize;
   inputs.rowSpacing = mRowSpacing;
   inputs.colSpacing = mColSpacing;
   return inputs;
}

void GuiDynamicCtrlArrayControl::keepCount()
{
   if (mCountKnown)
      return;
   // Lets addObject notice that a full recount ran inside the base class's add and may have
   // included the new child.
   mRecounts++;
   mCells = 0;
   for (SimObject* object : *this)
   {
      GuiControl* child = static_cast<GuiControl*>(object);
      child->mCounted = false;
      count(child);
   }
   mCountKnown = true;
}

void GuiDynamicCtrlArrayControl::count(GuiControl* child)
{
   if (!child->isVisible())
      return;
   child->mCounted = true;
   mCells++;
}

void GuiDynamicCtrlArrayControl::uncount(GuiControl* child)
{
   // The flag, not the present visibility, decides: a child hidden after it was counted must still
   // be taken out of mCells.
   if (!child->mCounted)
      return;
   child->mCounted = false;
   mCells--;
}

bool GuiDynamicCtrlArrayControl::reorderChild(SimObject* object, SimObject* target)
{
   const bool moved = Parent::reorderChild(object, target);
   if (moved)
      markLayoutDue(LayoutDueBeforeRead);
   return moved;
}

void GuiDynamicCtrlArrayControl::addObject(SimObject* object)
{
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   const bool fresh = control && control->getGroup() != this;
   const bool nested = mAdding != nullptr;
   SimObject::HandlerGuard self(this);
   SimObjectPtr<GuiControl> added = control;
   GuiControl* outer = mAdding;
   // While the base class adds the child, noteChildResized ignores its reports. The outer value is
   // put back afterwards because a script may add another child during this add.
   mAdding = fresh ? control : nullptr;
   const U32 recounts = mRecounts;
   Parent::addObject(object);
   mAdding = outer;
   if (self.gone())
      return;
   GuiControl* child = added;
   if (!fresh || !child || child->getGroup() != this)
      return;
   if (!mCountKnown)
      keepCount();
   else
   {
      // After a recount the child may already be in mCells, so it is taken out before being
      // counted below. Without one, a set flag does not stand for a cell here and is just cleared.
      if (recounts != mRecounts)
         uncount(child);
      child->mCounted = false;
      count(child);
   }
   if (mColSize > 0 && !mResizing)
   {
      // The division rounds down but keeps one column: with cells 64 wide, a width of 200 gives 3
      // columns and a width of 40 gives 1.
      mCols = std::max(1, mExtent.x / mColSize);
      setHeightForCells(mCells);
   }
   // A child added at the end can be placed alone, as no other cell moves, so the full pass can
   // wait for the frame. A nested add or a child elsewhere in the list needs the pass before
   // positions are read.
   markLayoutDue(!nested && at(size() - 1) == child && arrangeAdded(child) ? LayoutDueBeforeFrame
                                                                           : LayoutDueBeforeRead);
}

void GuiDynamicCtrlArrayControl::detachObject(SimObject* object)
{
   GuiControl* child = dynamic_cast<GuiControl*>(object);
   // Membership, place and flag are read before the base class detaches the child, since they
   // describe the list as it was.
   const bool member = child && child->getGroup() == this;
   const bool last = member && at(size() - 1) == object;
   const bool counted = member && child->mCounted;
   if (member)
   {
      if (mCountKnown)
         uncount(child);
      child->mCounted = false;
   }
   Parent::detachObject(object);
   if (isRemoved() || !member)
      return;
   keepCount();
   if (mColSize > 0 && !mResizing)
      setHeightForCells(mCells);
   // The cells after it move back by one.
   markLayoutDue(counted && !last ? LayoutDueBeforeRead : LayoutDueBeforeFrame);
}

void GuiDynamicCtrlArrayControl::noteChildResized(GuiControl* child)
{
   // A child sizing itself as it is added takes its cell by its addition;
   // one the array places is the arrangement's.
   if (!child || child->getGroup() != this || child == mAdding || mResizing)
      return;
   if (mCountKnown)
   {
      // Taking the child out and counting it again reads its visibility afresh, so mCells stays
      // right if it was shown or hidden since.
      uncount(child);
      count(child);
   }
   else
      keepCount();
   if (mColSize > 0)
      setHeightForCells(mCells);
   markLayoutDue(LayoutDueBeforeRead);
}

void GuiDynamicCtrlArrayControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   if (empty())
   {
      Parent::resize(newPosition, newExtent);
      return;
   }
   if (!GuiContainerUtil::resizeInPlace(this, newPosition, newExtent) || mResizing)
      return;
   // The columns follow the width at once, and the height the rows; the
   // cells move at the next arrangement.
   keepCount();
   if (mColSize > 0)
   {
      mCols = std::max(1, mExtent.x / mColSize);
      setHeightForCells(mCells);
   }
   // A move or a change of height alone leaves the inputs equal to those of the last pass, so the
   // cells can stay where they are.
   if (!mPlacedValid || !(currentInputs() == mPlaced))
      markLayoutDue(LayoutDueBeforeRead);
}

void GuiDynamicCtrlArrayControl::layOutChildren()
{
   arrangeCells();
}

// Seven cells in 3 columns have last row 2, so rows of 64 with spacing 4 give 68 * 3 = 204; the
// spacing after the last row is included. mCols must be at least 1 when there are cells. The
// extent is written directly, so this sends no resize report.
void GuiDynamicCtrlArrayControl::setHeightForCells(S32 cells)
{
   // One row at least, also without cells.
   const S32 lastRow = cells > 0 ? (cells - 1) / mCols : 0;
   mExtent.y = GuiBounds::clampCoordinate((S64(mRowSize) + mRowSpacing) * (S64(lastRow) + 1));
}

// Places just the new last child, and returns false when a full pass is needed instead: none has
// completed yet, one is already due before a read, or the inputs have changed since.
bool GuiDynamicCtrlArrayControl::arrangeAdded(GuiControl* child)
{
   if (!mPlacedValid || mResizing || mColSize <= 0 || layoutDue() == LayoutDueBeforeRead ||
       !(currentInputs() == mPlaced))
      return false;
   // A hidden child takes no cell, so the existing arrangement still holds.
   if (!child->mCounted)
      return true;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   // The child is already in mCells, so its index is one less: as the seventh cell in 3 columns it
   // gets index 6, column 0 of row 2.
   const S32 n = mCells - 1;
   child->resize(Point2I(GuiBounds::clampCoordinate(S64(n % mCols) * (S64(mColSize) + mColSpacing)),
                         GuiBounds::clampCoordinate(S64(n / mCols) * (S64(mRowSize) + mRowSpacing))),
                 Point2I(mColSize, mRowSize));
   if (self.gone())
      return true;
   mResizing = false;
   return true;
}

void GuiDynamicCtrlArrayControl::arrangeCells()
{
   // Cells without width have no columns to count: nothing is arranged.
   if (mResizing || mColSize <= 0)
      return;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   mArrangements++;
   // Cleared before any child is placed, so a layout marked due by a script during the pass is not
   // lost.
   clearLayoutDue();
   mPlacedValid = false;
   // Taken before the placements: if a script changes the width or a size meanwhile, mPlaced keeps
   // the values the pass began with and a later comparison sees the difference.
   const Kept inputs = currentInputs();
   mCols = std::max(1, mExtent.x / mColSize);
   S32 n = 0;
   // Hidden children are included because their mCounted flags must be refreshed too; they are
   // then skipped without using up a cell.
   for (const SimObjectPtr<GuiControl>& ref : controlChildren(this, false))
   {
      GuiControl* child = ref;
      if (!child || child->getGroup() != this)
         continue;
      child->mCounted = child->isVisible();
      if (!child->mCounted)
         continue;
      child->resize(Point2I(GuiBounds::clampCoordinate(S64(n % mCols) * (S64(mColSize) + mColSpacing)),
                            GuiBounds::clampCoordinate(S64(n / mCols) * (S64(mRowSize) + mRowSpacing))),
                    Point2I(mColSize, mRowSize));
      if (self.gone())
         return;
      n++;
   }
   mCells = n;
   mCountKnown = true;
   setHeightForCells(n);
   mPlaced = inputs;
   mPlacedValid = true;
   mResizing = false;
}

ConsoleMethod(GuiDynamicCtrlArrayControl, refresh, void, 2, 2, "Forces the child controls to recalculate")
{
   // Runs the pass at once, even if no layout is due. Called from a script during a placement, it
   // does nothing, because mResizing is set.
   object->arrangeCells();
}
