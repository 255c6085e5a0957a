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
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;

   void arrangeCells();

   // fields
   S32 mCols;         // colCount
   S32 mColSize;      // colSize
   S32 mRowSize;      // rowSize
   S32 mRowSpacing;   // rowSpacing
   S32 mColSpacing;   // colSpacing

protected:
   bool mResizing;
};
