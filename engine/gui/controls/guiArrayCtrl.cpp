/*
 * Maps mouse points and keys to cells of a uniform grid, keeps the chosen and the hovered cell,
 * and paints the part being updated. Clicks and navigation keys end in selectCell, which stores
 * the cell, scrolls to it and then calls cellChosen, where the script hooks run. Mouse movement
 * goes through trackHover, which asks for a redraw of the cells left and entered. The value (-1,
 * -1) stands for no cell. Script hooks can delete the grid, so members are read after one only
 * once a HandlerGuard has been checked.
 */
#include "gui/controls/guiArrayCtrl.h"

#include "console/console.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platformInput.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstdio>

IMPLEMENT_CONOBJECT(GuiArrayCtrl);

GuiArrayCtrl::GuiArrayCtrl()
   : mHeaderExtent(0, 0), mGridDims(5, 30), mCellExtent(80, 30), mChosenCell(-1, -1), mHoverCell(-1, -1)
{
   mActive = true;
}

GuiArrayCtrl::~GuiArrayCtrl()
{
   mFont.release();
}

bool GuiArrayCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // The font is held only while the control is awake, so each wake takes it from the current
   // profile again.
   mFont.release();
   mFont = mProfile->mFont;
   return true;
}

void GuiArrayCtrl::onSleep()
{
   Parent::onSleep();
   mFont.release();
}

// The corner of the cell one past the last column and row is the full extent: 5 by 30 cells of 80
// by 30 pixels without headers give 400 by 900.
void GuiArrayCtrl::setGridSize(const Point2I& size)
{
   mGridDims = size;
   resize(mPosition, cellCorner(size));
}

// A cell outside the grid clears the choice and returns false without running callbacks. Choosing
// the current cell again does run them again.
bool GuiArrayCtrl::selectCell(S32 column, S32 row)
{
   if (!inGrid(Point2I(column, row)))
   {
      mChosenCell.set(-1, -1);
      return false;
   }
   mChosenCell.set(column, row);
   scrollCellVisible(column, row);
   // The choice's callbacks may delete the grid.
   HandlerGuard guard(this);
   cellChosen(mChosenCell);
   if (!guard.gone())
      requestRedraw();
   // The grid may be gone by now, so nothing from here on may read a member.
   return true;
}

void GuiArrayCtrl::scrollCellVisible(S32 column, S32 row)
{
   GuiScrollCtrl* parent = dynamic_cast<GuiScrollCtrl*>(getParent());
   if (!parent || column < 0 || row < 0)
      return;
   // Measured from the first cell, not from the grid's corner: with 80 by 30 cells, column 2 of
   // row 3 is revealed at (160, 90) whatever the header size.
   const Point2I at = cellCorner(Point2I(column, row)) - mHeaderExtent;
   parent->revealRect(at.x, at.y, mCellExtent.x, mCellExtent.y);
}

void GuiArrayCtrl::cellChosen(Point2I cell)
{
   char column[32], row[32];
   std::snprintf(column, sizeof(column), "%g", double(cell.x));
   std::snprintf(row, sizeof(row), "%g", double(cell.y));
   // onSelect may delete the grid, so mCommand is read only after the guard is checked.
   HandlerGuard guard(this);
   Con::executeArgs(this, 3, "onSelect", column, row);
   if (!guard.gone() && mCommand && *mCommand)
      Con::evalString(mCommand);
}

void GuiArrayCtrl::cellHovered(Point2I)
{
}

// Only the lower bound is checked here, so callers test the result with inGrid. Negative points
// must be caught before dividing: -5 / 30 truncates to 0 and would pass for the first row. With 80
// by 30 cells, (170, 65) past the headers is column 2, row 2.
Point2I GuiArrayCtrl::cellAt(const ControlEvent& event) const
{
   Point2I p = screenToLocal(event.mousePoint) - mHeaderExtent;
   Point2I cell(-1, -1);
   if (p.y >= 0 && mCellExtent.y > 0)
      cell.y = p.y / mCellExtent.y;
   if (p.x >= 0 && mCellExtent.x > 0)
      cell.x = p.x / mCellExtent.x;
   return cell;
}

Point2I GuiArrayCtrl::cellCorner(const Point2I& cell) const
{
   // Many rows of tall cells pass an int: the products are taken in 64 bits.
   return Point2I(GuiBounds::clampCoordinate(S64(cell.x) * mCellExtent.x + mHeaderExtent.x),
                  GuiBounds::clampCoordinate(S64(cell.y) * mCellExtent.y + mHeaderExtent.y));
}

RectI GuiArrayCtrl::cellRect(const Point2I& cell) const
{
   return RectI(mPosition + cellCorner(cell), mCellExtent);
}

void GuiArrayCtrl::onMouseDown(const ControlEvent& event)
{
   if (!mActive || !mAwake || !mVisible)
      return;
   Parent::onMouseDown(event);
   Point2I cell = cellAt(event);
   if (cell.x < 0 || !inGrid(cell))
      return;
   // The earlier choice is kept because selectCell overwrites it. The alternate command needs a
   // double click on the cell that was already chosen, so two quick clicks on neighbouring cells
   // only move the choice.
   Point2I before = mChosenCell;
   HandlerGuard guard(this);
   selectCell(cell.x, cell.y);
   if (guard.gone())
      return;
   if (event.mouseClickCount >= 2 && mChosenCell == before && mAltCommand && *mAltCommand)
      Con::evalString(mAltCommand);
}

void GuiArrayCtrl::onRightMouseDown(const ControlEvent& event)
{
   if (!mActive || !mAwake || !mVisible)
      return;
   Parent::onRightMouseDown(event);
   Point2I cell = cellAt(event);
   if (!inGrid(cell))
      return;
   char column[16], row[16], point[32];
   std::snprintf(column, sizeof(column), "%d", cell.x);
   std::snprintf(row, sizeof(row), "%d", cell.y);
   std::snprintf(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   Con::executeArgs(this, 4, "onRightMouseDown", column, row, point);
}

void GuiArrayCtrl::onMouseEnter(const ControlEvent& event)
{
   Point2I cell = cellAt(event);
   if (!inGrid(cell))
      return;
   mHoverCell = cell;
   requestRedrawRect(cellRect(cell));
   cellHovered(mHoverCell);
}

// Redraws are requested only when the cell changes, but cellHovered is called every time, with
// (-1, -1) when the mouse is off the grid.
void GuiArrayCtrl::trackHover(const ControlEvent& event)
{
   Point2I cell = cellAt(event);
   if (cell != mHoverCell)
   {
      if (mHoverCell.x != -1)
         requestRedrawRect(cellRect(mHoverCell));
      if (inGrid(cell))
      {
         requestRedrawRect(cellRect(cell));
         mHoverCell = cell;
      }
      else
         mHoverCell.set(-1, -1);
   }
   cellHovered(mHoverCell);
}

void GuiArrayCtrl::onMouseMove(const ControlEvent& event)
{
   trackHover(event);
}

void GuiArrayCtrl::onMouseDragged(const ControlEvent& event)
{
   trackHover(event);
}

void GuiArrayCtrl::onMouseLeave(const ControlEvent&)
{
   // The rectangle is computed from mHoverCell, so this must come before the reset.
   requestRedrawRect(cellRect(mHoverCell));
   mHoverCell.set(-1, -1);
   cellHovered(mHoverCell);
}

bool GuiArrayCtrl::onKeyDown(const ControlEvent& event)
{
   if (!mVisible || !mActive || !mAwake)
      return true;
   // A page is one row less than the parent can show, and at least one row: a parent 300 high with
   // cells 30 high moves by 9.
   S32 page = 1;
   GuiControl* parent = getParent();
   if (parent && mCellExtent.y >= 1)
      page = std::max(parent->getExtent().y / mCellExtent.y - 1, 1);
   S32 dx = 0, dy = 0;
   switch (event.keyCode)
   {
   case KEY_PAGE_DOWN: dy = page; break;
   case KEY_PAGE_UP: dy = -page; break;
   // In a grid without rows this asks for row -1, which selectCell rejects, clearing the choice.
   case KEY_END: selectCell(0, mGridDims.y - 1); return true;
   case KEY_HOME: selectCell(0, 0); return true;
   case KEY_LEFT: dx = -1; break;
   case KEY_UP: dy = -1; break;
   case KEY_RIGHT: dx = 1; break;
   case KEY_DOWN: dy = 1; break;
   default: return Parent::onKeyDown(event);
   }
   if (mGridDims.x < 1 || mGridDims.y < 1)
      return true;
   // With nothing chosen yet, the first arrow or page key picks the top left cell instead of
   // moving.
   if (mChosenCell.x == -1 || mChosenCell.y == -1)
   {
      selectCell(0, 0);
      return true;
   }
   // Moves stop at the edges instead of wrapping. At column 4 of 5 the right key gives column 4
   // again, and the callbacks still run.
   S32 column = std::max(std::min(mChosenCell.x + dx, mGridDims.x - 1), 0);
   S32 row = std::max(std::min(mChosenCell.y + dy, mGridDims.y - 1), 0);
   selectCell(column, row);
   return true;
}

// ---------------------------------------------------------------------------
// Drawing

void GuiArrayCtrl::drawColumnHeaders(Point2I offset, Point2I parentOrigin, Point2I)
{
   if (mProfile->mBorder)
      qgl::fillRect(RectI(offset.x + mHeaderExtent.x, parentOrigin.y, mExtent.x - mHeaderExtent.x, mHeaderExtent.y),
                    mProfile->mBorderColor);
}

void GuiArrayCtrl::drawRowHeader(Point2I offset, Point2I parentOrigin, Point2I, Point2I)
{
   qgl::fillRect(RectI(parentOrigin.x, offset.y, mHeaderExtent.x, mCellExtent.y), ColorI(0, 255, 0, 255));
}

// The choice wins over the hover. Other cells take their colour from whether column, row and their
// sum are odd, so column 1 of row 0 is magenta.
void GuiArrayCtrl::drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   ColorI color;
   if (selected)
      color.set(255, 0, 0, 255);
   else if (mouseOver)
      color.set(0, 0, 255, 255);
   else
      color.set((cell.x & 1) ? 255 : 0, (cell.y & 1) ? 255 : 0, ((cell.x + cell.y) & 1) ? 255 : 0, 255);
   qgl::fillRect(RectI(offset, mCellExtent), color);
}

void GuiArrayCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   GuiControl* parent = getParent();
   if (!parent)
      return;
   Point2I parentOrigin = parent->localToScreen(Point2I(0, 0));
   Point2I headerDim = mHeaderExtent;
   RectI clip = updateRect;

   if (mHeaderExtent.y > 0)
   {
      RectI strip(parentOrigin.x + mHeaderExtent.x, parentOrigin.y, updateRect.extent.x, mHeaderExtent.y);
      if (strip.clipTo(clip))
      {
         qgl::setClipRect(strip);
         drawColumnHeaders(offset, parentOrigin, headerDim);
         S32 top = strip.point.y + strip.extent.y - 1;
         clip.point.y = top;
      }
      offset.y += mHeaderExtent.y;
   }
   if (mHeaderExtent.x > 0)
   {
      S32 left = parentOrigin.x + mHeaderExtent.x;
      if (clip.point.x < left)
         clip.point.x = left;
      offset.x += mHeaderExtent.x;
   }
   // The cell size is a divisor below, so a zero must not get past this point.
   if (mCellExtent.y <= 0 || mCellExtent.x <= 0)
      return;

   RectI rowClip = clip;
   const S32 updateBottom = updateRect.point.y + updateRect.extent.y;
   const S32 updateRight = updateRect.point.x + updateRect.extent.x;
   // Start at the first row that can meet the update rectangle instead of
   // walking the rows above it.
   S32 firstRow = 0;
   // With the grid scrolled up by 300 pixels and rows 30 high, this starts at row 300 / 30 - 1 =
   // 9, one row early for slack.
   if (offset.y < updateRect.point.y)
      firstRow = std::max((updateRect.point.y - offset.y) / mCellExtent.y - 1, 0);
   for (S32 r = firstRow; r < mGridDims.y; r++)
   {
      if (offset.y + (r + 1) * mCellExtent.y < updateRect.point.y)
         continue;
      S32 rowY = offset.y + r * mCellExtent.y;
      // Rows only go further down, so the first one below the update rectangle ends the walk.
      if (rowY >= updateBottom)
         break;
      if (mHeaderExtent.x > 0)
      {
         RectI header(parentOrigin.x, rowY, mHeaderExtent.x, mCellExtent.y);
         if (header.clipTo(rowClip))
         {
            qgl::setClipRect(header);
            drawRowHeader(Point2I(0, rowY), Point2I(parentOrigin.x, rowY), headerDim, Point2I(0, r));
         }
      }
      for (S32 c = 0; c < mGridDims.x; c++)
      {
         if (offset.x + (c + 1) * mCellExtent.x < updateRect.point.x)
            continue;
         S32 cellX = offset.x + c * mCellExtent.x;
         if (cellX >= updateRight)
            break;
         // Only the clip rectangle is cut down; drawCell still gets the cell's true corner, so a
         // partly visible cell is not shifted.
         RectI cellBox(cellX, rowY, mCellExtent.x, mCellExtent.y);
         if (cellBox.clipTo(clip))
         {
            qgl::setClipRect(cellBox);
            Point2I cell(c, r);
            drawCell(Point2I(cellX, rowY), cell, cell == mChosenCell, cell == mHoverCell);
         }
      }
   }
}
