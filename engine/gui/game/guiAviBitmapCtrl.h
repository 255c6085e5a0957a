// GuiAviBitmapCtrl: a plain control with one field, done (true from
// construction), kept so that screens naming it load.
#pragma once

#include "gui/core/guiControl.h"

class GuiAviBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiAviBitmapCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiAviBitmapCtrl);

private:
   bool mDone;   // done
};
