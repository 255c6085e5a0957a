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
   resize(mPosition, mExtent);
}

bool GuiControlArrayControl::onWake()
{
   return Parent::onWake();
}

void GuiControlArrayControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   SimObject::HandlerGuard self(this);
   Parent::resize(newPosition, newExtent);
   if (self.gone() || mCols < 1 || empty())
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
   resize(mPosition, mExtent);
   if (!self.gone())
      Parent::afterInspectorApply();
}

bool GuiDynamicCtrlArrayControl::Kept::operator==(const Kept& other) const
{
   return width == other.width && colSize == other.colSize && rowSize == other.rowSize &&
          rowSpacing == other.rowSpacing && colSpacing == other.colSpacing;
}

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

void GuiDynamicCtrlArrayControl::addObject(SimObject* object)
{
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   const bool fresh = control && control->getGroup() != this;
   const bool nested = mAdding != nullptr;
   SimObject::HandlerGuard self(this);
   SimObjectPtr<GuiControl> added = control;
   GuiControl* outer = mAdding;
   mAdding = fresh ? control : nullptr;
   const U32 arrangements = mArrangements;
   Parent::addObject(object);
   mAdding = outer;
   if (self.gone())
      return;
   GuiControl* child = added;
   if (fresh && !nested && child && child->getGroup() == this && arrangements == mArrangements &&
       at(size() - 1) == child && arrangeAdded(child))
      return;
   arrangeCells();
}

void GuiDynamicCtrlArrayControl::detachObject(SimObject* object)
{
   GuiControl* child = dynamic_cast<GuiControl*>(object);
   // The cells stay where they are until the next arrangement, which counts
   // them again.
   if (child && child->getGroup() == this && child->isVisible())
      mKeptValid = false;
   Parent::detachObject(object);
}

void GuiDynamicCtrlArrayControl::noteChildResized(GuiControl* child)
{
   // A child sizing itself as it is added takes its cell by its addition.
   if (child && child == mAdding)
      return;
   arrangeCells();
}

void GuiDynamicCtrlArrayControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   if (empty())
   {
      Parent::resize(newPosition, newExtent);
      return;
   }
   if (GuiContainerUtil::resizeInPlace(this, newPosition, newExtent))
      arrangeCells();
}

void GuiDynamicCtrlArrayControl::preRender()
{
   if (mFrameDue)
      arrangeCells();
   Parent::preRender();
}

void GuiDynamicCtrlArrayControl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mFrameDue)
      arrangeCells();
   Parent::onRender(offset, updateRect);
}

GuiControl* GuiDynamicCtrlArrayControl::hitTest(const Point2I& point, S32 initialLayer)
{
   if (mFrameDue)
      arrangeCells();
   return Parent::hitTest(point, initialLayer);
}

void GuiDynamicCtrlArrayControl::setHeightForCells(S32 cells)
{
   // One row at least, also without cells.
   const S32 lastRow = cells > 0 ? (cells - 1) / mCols : 0;
   mExtent.y = GuiBounds::clampCoordinate((S64(mRowSize) + mRowSpacing) * (S64(lastRow) + 1));
}

bool GuiDynamicCtrlArrayControl::arrangeAdded(GuiControl* child)
{
   if (!mKeptValid || mResizing || mColSize <= 0 || !(currentInputs() == mKept))
      return false;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   mCols = std::max(1, mExtent.x / mColSize);
   if (child->isVisible())
   {
      const S32 n = mKeptCells;
      child->resize(Point2I(GuiBounds::clampCoordinate(S64(n % mCols) * (S64(mColSize) + mColSpacing)),
                            GuiBounds::clampCoordinate(S64(n / mCols) * (S64(mRowSize) + mRowSpacing))),
                    Point2I(mColSize, mRowSize));
      if (self.gone())
         return true;
      mKeptCells++;
   }
   setHeightForCells(mKeptCells);
   mResizing = false;
   mFrameDue = true;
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
   mFrameDue = false;
   mKeptValid = false;
   const Kept inputs = currentInputs();
   mCols = std::max(1, mExtent.x / mColSize);
   S32 n = 0;
   for (const SimObjectPtr<GuiControl>& ref : controlChildren(this, true))
   {
      GuiControl* child = ref;
      if (!child || child->getGroup() != this)
         continue;
      child->resize(Point2I(GuiBounds::clampCoordinate(S64(n % mCols) * (S64(mColSize) + mColSpacing)),
                            GuiBounds::clampCoordinate(S64(n / mCols) * (S64(mRowSize) + mRowSpacing))),
                    Point2I(mColSize, mRowSize));
      if (self.gone())
         return;
      n++;
   }
   setHeightForCells(n);
   mKept = inputs;
   mKeptCells = n;
   mKeptValid = true;
   mResizing = false;
}

ConsoleMethod(GuiDynamicCtrlArrayControl, refresh, void, 2, 2, "Forces the child controls to recalculate")
{
   object->arrangeCells();
}
