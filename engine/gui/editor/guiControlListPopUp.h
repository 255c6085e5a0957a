// GuiControlListPopUp: a drop-down menu of the names of every GUI control
// class the program knows (not the canvas nor the input capture control),
// sorted, for choosing the class of a new control.
#pragma once

#include "gui/controls/guiPopUpCtrl.h"

class GuiControlListPopUp : public GuiPopUpMenuCtrl
{
   typedef GuiPopUpMenuCtrl Parent;

public:
   DECLARE_CONOBJECT(GuiControlListPopUp);
   bool onAdd() override;
};
