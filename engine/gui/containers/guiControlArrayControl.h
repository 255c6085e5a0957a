// Two containers that place their children in a grid: GuiControlArrayControl
// with a fixed number of columns of given widths and rows of one height,
// filled in child order; GuiDynamicCtrlArrayControl with cells of one size,
// as many columns as fit its width, and a height that follows the number of
// rows it needs.
#pragma once

#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiControlArrayControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   // The most columns colCount may ask for.
   static constexpr S32 MaxColumns = 1024;

   GuiControlArrayControl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiControlArrayControl);

   void afterInspectorApply() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   bool onWake() override;

   // fields
   S32 mCols;              // colCount
   Vector<S32> mColumnSizes;   // colSizes
   S32 mRowSize;           // rowSize
   S32 mRowSpacing;        // rowSpacing
   S32 mColSpacing;        // colSpacing
};

class GuiDynamicCtrlArrayControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiDynamicCtrlArrayControl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiDynamicCtrlArrayControl);

   void afterInspectorApply() override;
   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;
   void preRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   GuiControl* hitTest(const Point2I& point, S32 initialLayer = -1) override;

   void arrangeCells();
   // How many times every cell was arranged, for the tests.
   U32 getArrangements() const { return mArrangements; }

   // fields
   S32 mCols;         // colCount
   S32 mColSize;      // colSize
   S32 mRowSize;      // rowSize
   S32 mRowSpacing;   // rowSpacing
   S32 mColSpacing;   // colSpacing

protected:
   // What the last arrangement used; while it stands, a child added last
   // takes the next cell alone, as a whole arrangement would give it. Every
   // cell is arranged once more before the next frame after such an
   // addition, to take in what the array was not told.
   struct Kept
   {
      S32 width = 0, colSize = 0, rowSize = 0, rowSpacing = 0, colSpacing = 0;
      bool operator==(const Kept& other) const;
   };
   Kept currentInputs() const;
   bool arrangeAdded(GuiControl* child);
   void setHeightForCells(S32 cells);

   bool mResizing;
   bool mKeptValid = false;
   Kept mKept;
   S32 mKeptCells = 0;             // visible children with a cell
   bool mFrameDue = false;
   GuiControl* mAdding = nullptr;  // the child being added
   U32 mArrangements = 0;
};
