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

void GuiDynamicCtrlArrayControl::addObject(SimObject* object)
{
   SimObject::HandlerGuard self(this);
   Parent::addObject(object);
   if (!self.gone())
      arrangeCells();
}

void GuiDynamicCtrlArrayControl::noteChildResized(GuiControl*)
{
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

void GuiDynamicCtrlArrayControl::arrangeCells()
{
   // Cells without width have no columns to count: nothing is arranged.
   if (mResizing || mColSize <= 0)
      return;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   mCols = std::max(1, mExtent.x / mColSize);
   S32 lastRow = 0;
   S32 n = 0;
   for (const SimObjectPtr<GuiControl>& ref : controlChildren(this, true))
   {
      GuiControl* child = ref;
      if (!child || child->getGroup() != this)
         continue;
      lastRow = n / mCols;
      child->resize(Point2I(GuiBounds::clampCoordinate(S64(n % mCols) * (S64(mColSize) + mColSpacing)),
                            GuiBounds::clampCoordinate(S64(lastRow) * (S64(mRowSize) + mRowSpacing))),
                    Point2I(mColSize, mRowSize));
      if (self.gone())
         return;
      n++;
   }
   mExtent.y = GuiBounds::clampCoordinate((S64(mRowSize) + mRowSpacing) * (S64(lastRow) + 1));
   mResizing = false;
}

ConsoleMethod(GuiDynamicCtrlArrayControl, refresh, void, 2, 2, "Forces the child controls to recalculate")
{
   object->arrangeCells();
}
