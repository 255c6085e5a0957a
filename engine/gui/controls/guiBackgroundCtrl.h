// GuiBackgroundCtrl: draws nothing of its own, only its children.
#pragma once

#include "gui/core/guiControl.h"

class GuiBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   DECLARE_CONOBJECT(GuiBackgroundCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
};
