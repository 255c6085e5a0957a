// GuiTickCtrl: the base of controls that animate. It joins the game loop's
// 32 ms tick; scripts switch the ticking on and off (setProcessTicks).
// Ticks arrive whether or not the control is awake or visible: subclasses
// test that themselves.
#pragma once

#include "core/iTickable.h"
#include "gui/core/guiControl.h"

class GuiTickCtrl : public GuiControl, public virtual ITickable
{
   typedef GuiControl Parent;

public:
   DECLARE_CONOBJECT(GuiTickCtrl);

   void interpolate(F32) override {}
   void tick() override {}
   void advance(F32) override {}
};
