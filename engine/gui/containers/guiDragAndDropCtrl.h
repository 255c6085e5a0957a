// GuiDragAndDropControl carries its child around under the mouse and, when
// the button is released, tells the control under the drop point which
// control was dropped there and where (onControlDropped). It lives directly
// on the canvas: event points are its parent's coordinates.
#pragma once

#include "gui/core/guiControl.h"

class GuiDragAndDropControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiDragAndDropControl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiDragAndDropControl);

   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;

   void startDragging(Point2I offset = Point2I(0, 0));
   const Point2I& getGrabOffset() const { return mOffset; }

   // fields
   bool mDeleteOnMouseUp;   // deleteOnMouseUp

protected:
   Point2I mOffset;
};
