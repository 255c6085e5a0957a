/*
 * Turns raw input events into onInputEvent script calls while the control is awake. onWake takes
 * the mouse and the focus, and onSleep gives both back. onInputEvent returns true for the events
 * it passes to the script and false for the rest.
 */
#include "gui/utility/guiInputCtrl.h"

#include "console/console.h"
#include "console/simBase.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "sim/actionMap.h"

IMPLEMENT_CONOBJECT(GuiInputCtrl);

namespace
{
   // Relies on the modifier codes lying side by side between these two constants.
   bool isModifierKey(U16 code) { return code >= KEY_LCONTROL && code <= KEY_RSHIFT; }
}

bool GuiInputCtrl::onWake()
{
   // The fallback profile is set before Parent::onWake runs, and only when the control has none.
   if (!mProfile)
      if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiInputCtrlProfile")))
         setProfile(profile);
   if (!Parent::onWake())
      return false;
   captureMouse();
   setFirstResponder();
   return true;
}

void GuiInputCtrl::onSleep()
{
   Parent::onSleep();
   releaseMouse();
   forgetFocus();
}

bool GuiInputCtrl::onInputEvent(const InputEventData* event)
{
   if (!event)
      return false;
   const bool key = event->controlKind == SI_KEY;
   // A modifier's press is left out here and its release is reported below. Pressing left shift,
   // pressing and releasing A, then releasing shift gives two calls: A with "1" and shift with
   // "0".
   if (event->action == SI_MAKE &&
       (event->controlKind == SI_BUTTON || event->controlKind == SI_POV || (key && !isModifierKey(event->controlCode))))
   {
      char device[32];
      if (!ActionMap::getDeviceName(event->deviceKind, event->deviceIndex, device))
         return false;
      // The binding text lives in a shared buffer: copy it before the call.
      char input[128];
      strFormat(input, sizeof(input), "%s", ActionMap::describeBinding(event));
      const char* argv[5] = {"onInputEvent", "", device, input, "1"};
      Con::execute(this, 5, argv);
      return true;
   }
   if (event->action == SI_BREAK && key && isModifierKey(event->controlCode))
   {
      char input[64] = "";
      ActionMap::getKeyString(event->controlCode, input);
      const char* argv[5] = {"onInputEvent", "", "keyboard", input, "0"};
      Con::execute(this, 5, argv);
      return true;
   }
   return false;
}
