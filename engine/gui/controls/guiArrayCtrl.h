// GuiArrayCtrl: a grid of equally sized cells with optional header strips,
// one chosen cell, the cell under the mouse and keyboard navigation. Its
// extent is the whole grid; inside a GuiScrollCtrl the parent shows a
// window onto it and the grid asks it to reveal the chosen cell. Drawing
// visits only the rows and columns that meet the update rectangle.
#pragma once

#include "core/resManager.h"
#include "gui/core/guiControl.h"
#include "qgl/gFont.h"

class GuiArrayCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiArrayCtrl();
   ~GuiArrayCtrl() override;
   DECLARE_CONOBJECT(GuiArrayCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   void onRightMouseDown(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;

   virtual void cellChosen(Point2I cell);
   virtual void cellHovered(Point2I cell);
   virtual void setGridSize(const Point2I& size);
   virtual void drawColumnHeaders(Point2I offset, Point2I parentOrigin, Point2I headerDim);
   virtual void drawRowHeader(Point2I offset, Point2I parentOrigin, Point2I headerDim, Point2I cell);
   virtual void drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver);

   Point2I selectedCell() const { return mChosenCell; }
   bool selectCell(S32 column, S32 row);
   void scrollCellVisible(S32 column, S32 row);
   const Point2I& getGridDims() const { return mGridDims; }
   const Point2I& getCellExtent() const { return mCellExtent; }
   const Point2I& getHoverCell() const { return mHoverCell; }
   GFont* getFont() const { return mFont.get(); }

   Point2I mHeaderExtent;
   Point2I mGridDims;
   Point2I mCellExtent;
   Point2I mChosenCell;
   Point2I mHoverCell;

protected:
   // The cell under an event's canvas point (either part -1 when negative).
   Point2I cellAt(const ControlEvent& event) const;
   bool inGrid(const Point2I& cell) const
   {
      return cell.x >= 0 && cell.y >= 0 && cell.x < mGridDims.x && cell.y < mGridDims.y;
   }
   RectI cellRect(const Point2I& cell) const;
   // The top left corner of a cell inside the grid (past the headers),
   // within the coordinate range.
   Point2I cellCorner(const Point2I& cell) const;
   void trackHover(const ControlEvent& event);

   Resource<GFont> mFont;
};
