// GuiBubbleTextCtrl: a text control that, when clicked, shows its text in a
// pop-up bubble at the mouse (a markup text control in a small pop-up on a
// modeless dialog). The control keeps the mouse while the bubble is open, so
// the next press anywhere reaches it and closes the bubble.
#pragma once

#include "gui/controls/guiTextCtrl.h"

class GuiMLTextCtrl;

class GuiBubbleTextCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   GuiBubbleTextCtrl();
   DECLARE_CONOBJECT(GuiBubbleTextCtrl);

   void onMouseDown(const ControlEvent& event) override;
   void onSleep() override;
   void onRemove() override;

   bool isBubbleOpen() const { return mBubbleOpen; }
   GuiControl* getBubbleDialog() const { return mBubbleDialog; }
   GuiControl* getBubblePopup() const { return mBubblePopup; }
   GuiMLTextCtrl* getBubbleText() const { return mBubbleText; }

private:
   void openBubble(const ControlEvent& event);
   void closeBubble();
   // Frees the three controls of a bubble that could not be shown.
   void discardUnshown();

   bool mBubbleOpen;
   // The transient controls of an open bubble; a script may delete any of
   // them, so they are weak.
   SimObjectPtr<GuiControl> mBubbleDialog;
   SimObjectPtr<GuiControl> mBubblePopup;
   SimObjectPtr<GuiMLTextCtrl> mBubbleText;
};
