// GuiMouseEventCtrl: reports every mouse event it receives to the script
// callback of the handler's name, with the modifier bits, the point (canvas
// coordinates) and the click count; with lockMouse it holds the mouse while
// a button is down.
#pragma once

#include "gui/core/guiControl.h"

class GuiMouseEventCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiMouseEventCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiMouseEventCtrl);

   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   void onRightMouseDown(const ControlEvent& event) override;
   void onRightMouseUp(const ControlEvent& event) override;
   void onRightMouseDragged(const ControlEvent& event) override;

private:
   void report(const char* callback, const ControlEvent& event);

   bool mLockMouse;   // lockMouse
};
