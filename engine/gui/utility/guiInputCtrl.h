// GuiInputCtrl: hands raw input to scripts. Awake, it holds the mouse
// capture and the keyboard focus and reports presses of keys, buttons and
// hats, and releases of the modifier keys, to onInputEvent(device, input,
// state).
#pragma once

#include "gui/core/guiControl.h"

class GuiInputCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   DECLARE_CONOBJECT(GuiInputCtrl);

   bool onWake() override;
   void onSleep() override;
   bool onInputEvent(const InputEventData* event) override;
};
