#include "gui/game/guiBubbleTextCtrl.h"

#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "qgl/gFont.h"
#include "gui/core/guiCanvas.h"

#include <cstring>

IMPLEMENT_CONOBJECT(GuiBubbleTextCtrl);

GuiBubbleTextCtrl::GuiBubbleTextCtrl() : mBubbleOpen(false) {}

namespace
{
   void setField(GuiControl* control, const char* name, const char* value)
   {
      control->setFieldText(gStringTable->intern(name), nullptr, value);
   }
}

void GuiBubbleTextCtrl::onMouseDown(const ControlEvent& event)
{
   if (mBubbleOpen)
      closeBubble();
   else
      openBubble(event);
}

void GuiBubbleTextCtrl::openBubble(const ControlEvent& event)
{
   GuiCanvas* canvas = getRootCanvas();
   if (!canvas)
      return;

   GuiControl* dialog = V_NEW GuiControl();
   setField(dialog, "profile", "GuiModelessDialogProfile");
   setField(dialog, "horizSizing", "width");
   setField(dialog, "vertSizing", "height");
   setField(dialog, "extent", "640 480");
   GuiControl* popup = V_NEW GuiControl();
   setField(popup, "profile", "GuiBubblePopupProfile");
   GuiMLTextCtrl* text = V_NEW GuiMLTextCtrl();
   setField(text, "profile", "GuiBubbleTextProfile");
   setField(text, "position", "2 2");
   setField(text, "extent", "296 51");
   const char* shown = getText();
   text->setText(shown, U32(std::strlen(shown)));

   mBubbleDialog = dialog;
   mBubblePopup = popup;
   mBubbleText = text;

   // Registering and pushing raise script callbacks (onAdd, onWake,
   // onDialogPush, onResize); a script there may delete this control or any
   // of the three.
   HandlerGuard guard(this);
   const bool registered = text->addToSim() && popup->addToSim() && dialog->addToSim();
   if (!registered || guard.gone())
   {
      discardUnshown();
      return;
   }
   if (mBubblePopup && mBubbleText)
      mBubblePopup->addObject(mBubbleText);
   if (mBubbleDialog && mBubblePopup)
      mBubbleDialog->addObject(mBubblePopup);
   if (mBubblePopup)
      mBubblePopup->resize(event.mousePoint, Point2I(300, 55));
   mBubbleOpen = true;
   if (mBubbleDialog)
      canvas->pushDialog(mBubbleDialog, 0);
   if (guard.gone())
      return;   // onRemove has taken the bubble down
   if (!mAwake || !mBubbleDialog || !mBubbleDialog->isAwake())
   {
      closeBubble();
      return;
   }
   captureMouse();
}

void GuiBubbleTextCtrl::discardUnshown()
{
   // Registered ones go through the object system; one whose registration
   // failed is freed here, as its caller must.
   SimObjectPtr<GuiControl> parts[3] = {mBubbleText.get(), mBubblePopup, mBubbleDialog};
   mBubbleDialog = nullptr;
   mBubblePopup = nullptr;
   mBubbleText = nullptr;
   for (SimObjectPtr<GuiControl>& part : parts)
      if (GuiControl* control = part)
      {
         if (control->isProperlyAdded())
            control->dispose();
         else
            delete control;
      }
}

void GuiBubbleTextCtrl::closeBubble()
{
   if (!mBubbleOpen)
      return;
   mBubbleOpen = false;
   if (hasMouseCapture())
      releaseMouse();
   // Taken as weak references first: popping and deleting run script
   // (onDialogPop, onSleep, onRemove) that may delete any of them.
   SimObjectPtr<GuiControl> dialog = mBubbleDialog;
   SimObjectPtr<GuiControl> popup = mBubblePopup;
   SimObjectPtr<GuiMLTextCtrl> text = mBubbleText;
   mBubbleDialog = nullptr;
   mBubblePopup = nullptr;
   mBubbleText = nullptr;
   if (dialog)
   {
      if (GuiCanvas* canvas = dialog->getRootCanvas())
         canvas->popDialog(dialog);
   }
   if (dialog && popup && popup->getGroup() == dialog)
      dialog->detachObject(popup);
   if (popup && text && text->getGroup() == popup)
      popup->detachObject(text);
   if (text)
      text->dispose();
   if (popup)
      popup->dispose();
   if (dialog)
      dialog->dispose();
}

void GuiBubbleTextCtrl::onSleep()
{
   // A bubble left open would stay on the screen with nothing to close it:
   // a sleeping control loses the mouse.
   closeBubble();
   Parent::onSleep();
}

void GuiBubbleTextCtrl::onRemove()
{
   closeBubble();
   Parent::onRemove();
}

