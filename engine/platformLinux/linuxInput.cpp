// NOT YET PRESENT: the input devices come with their own issue. This
// placeholder keeps only the "acquired" switch of direct input (see
// platform/platformInput.h): activation takes it when $enableDirectInput is
// true and it is not taken yet, deactivation gives it back when it is taken.
// No device is created, acquired or read.
#include "platform/platformInput.h"

#include "console/console.h"
#include "platformLinux/windowMessages.h"

namespace
{
   bool gDirectInputLive = false;
}

void Input::activateDirectInput()
{
   if (!Con::readBoolVariable("enableDirectInput") || gDirectInputLive)
      return;
   Con::print("Activating DirectInput...");
   gDirectInputLive = true;
}

void Input::deactivateDirectInput()
{
   if (!gDirectInputLive)
      return;
   gDirectInputLive = false;
   Con::print("DirectInput deactivated.");
}

bool Input::isDirectInputLive()
{
   return gDirectInputLive;
}

bool Input::queueSdlInputEvent(const SDL_Event&)
{
   return false;
}

void Input::translateQueuedMessages()
{
   WinMessage msg;
   while (WindowMessages::pop(msg))
   {
   }
}
