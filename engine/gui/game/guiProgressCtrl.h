// GuiProgressCtrl: a progress bar. A fraction 0 to 1, set as the value or
// followed every frame from the control's variable, fills that part of the
// control from the left; the control's text is drawn over it.
#pragma once

#include "gui/controls/guiTextCtrl.h"

class GuiProgressCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   GuiProgressCtrl();
   DECLARE_CONOBJECT(GuiProgressCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   void preRender() override;
   const char* getValue() override;
   void setValue(const char* value) override;

   F32 getProgress() const { return mProgress; }

private:
   static F32 clampProgress(F32 value);

   F32 mProgress;   // always within [0, 1]
   char mValueText[32];
};
