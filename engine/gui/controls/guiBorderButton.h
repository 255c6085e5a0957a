// GuiBorderButtonCtrl: a button that draws only outlines showing the hover
// and pressed states, for use over other content.
#pragma once

#include "gui/controls/guiButtonBaseCtrl.h"

class GuiBorderButtonCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   DECLARE_CONOBJECT(GuiBorderButtonCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
};
