// GuiScriptNotifyCtrl: turns the control's structural notifications
// (children added, removed or resized, its own resize, its parent's resize,
// focus gained and lost) into script callbacks, each switched on by a field.
#pragma once

#include "gui/core/guiControl.h"

class GuiScriptNotifyCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiScriptNotifyCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiScriptNotifyCtrl);

   void onChildAdded(GuiControl* child) override;
   void onChildRemoved(GuiControl* child) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;
   void onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onLoseFirstResponder() override;
   void setFirstResponder() override;
   void setFirstResponder(GuiControl* control) override;

protected:
   // Raises the callback (with the child's id when given) when its flag is
   // set and the namespace has the method.
   void notify(bool enabled, const char* callback, GuiControl* child = nullptr);
   void notifyGainedFocus();

   bool mOnChildAdded;
   bool mOnChildRemoved;
   bool mOnResize;
   bool mOnChildResized;
   bool mOnParentResized;
   bool mOnLoseFirstResponder;
   bool mOnGainFirstResponder;
};
