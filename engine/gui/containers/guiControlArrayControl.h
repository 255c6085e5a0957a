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
   // Places every child in its cell for the extent given.
   void placeCells(const Point2I& newExtent);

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
   bool reorderChild(SimObject* object, SimObject* target) override;
   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;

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
   // The array counts its visible children (the cells) as they come, go,
   // show or hide, and keeps its height to the rows they need at once; the
   // cells that move wait in the control's layout state and are arranged
   // once, before they are next drawn, hit or read. A child added last
   // while the others stand takes the next cell alone; every cell is
   // arranged once more before the next frame after such an addition, to
   // take in what the array was not told.
   struct Kept
   {
      S32 width = 0, colSize = 0, rowSize = 0, rowSpacing = 0, colSpacing = 0;
      bool operator==(const Kept& other) const;
   };
   Kept currentInputs() const;
   void layOutChildren() override;
   // The counted cells, counted again when unknown.
   void keepCount();
   void count(GuiControl* child);
   void uncount(GuiControl* child);
   bool arrangeAdded(GuiControl* child);
   void setHeightForCells(S32 cells);

   bool mResizing;
   bool mCountKnown = false;
   S32 mCells = 0;                 // visible children, each with a cell
   bool mPlacedValid = false;      // the cells stand where mPlaced puts them
   Kept mPlaced;
   GuiControl* mAdding = nullptr;  // the child being added
   U32 mArrangements = 0;
   U32 mRecounts = 0;
};
