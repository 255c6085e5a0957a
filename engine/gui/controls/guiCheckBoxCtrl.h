// GuiCheckBoxCtrl: a toggle button drawn as a box (pieces of the profile's
// bitmap array) with its caption to the right. With useInactiveState it has
// a third, mixed state, shown by the box being inactive.
//
// GuiRadioCtrl: the same control with the radio behaviour: turning one on
// turns off the radio buttons of its group among its siblings.
#pragma once

#include "gui/controls/guiButtonBaseCtrl.h"

class GuiCheckBoxCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   GuiCheckBoxCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiCheckBoxCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   const char* getValue() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onAction() override;

   // Three-state boxes: negative mixed, 0 off, positive on; two-state: on
   // for any value other than 0.
   void setStateOn(S32 state);

   // Pixels between the left edge and the box (0; editors inset it).
   void setIndent(S32 indent) { mIndent = indent; }
   S32 getIndent() const { return mIndent; }

protected:
   bool mUseInactiveState;   // useInactiveState
   S32 mIndent = 0;
};

class GuiRadioCtrl : public GuiCheckBoxCtrl
{
   typedef GuiCheckBoxCtrl Parent;

public:
   GuiRadioCtrl();
   DECLARE_CONOBJECT(GuiRadioCtrl);
};
