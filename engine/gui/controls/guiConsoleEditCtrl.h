// GuiConsoleEditCtrl: the console screen's input line. Tab completes script
// names at the cursor (Shift+Tab backwards); Page Up and Page Down go to a
// scroll control near it (the one that holds the console log view).
#pragma once

#include "qgl/gFont.h"
#include "gui/controls/guiTextEditCtrl.h"

class GuiScrollCtrl;

class GuiConsoleEditCtrl : public GuiTextEditCtrl
{
   typedef GuiTextEditCtrl Parent;

public:
   GuiConsoleEditCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiConsoleEditCtrl);

   bool onKeyDown(const ControlEvent& event) override;

   bool mUseSiblingScroller;                   // useSiblingScroller
   SimObjectPtr<GuiScrollCtrl> mSiblingScroller;

private:
   void completeAtCursor(bool forward);
   GuiScrollCtrl* findSiblingScroller() const;
};
