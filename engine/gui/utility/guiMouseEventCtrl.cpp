/*
 * Forwards mouse events to script callbacks through one shared helper, report, which turns the
 * event's numbers into text. The button handlers also take or release the mouse when mLockMouse is
 * set, and do so before the script runs.
 */
#include "gui/utility/guiMouseEventCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiMouseEventCtrl);

GuiMouseEventCtrl::GuiMouseEventCtrl() : mLockMouse(false) {}

void GuiMouseEventCtrl::registerFields()
{
   Parent::registerFields();
   declareField("lockMouse", TypeBool, Offset(mLockMouse, GuiMouseEventCtrl));

   // Each side has its own bit and the plain name is the sum of both: SHIFT is 1 + 2, CTRL 4 + 8,
   // ALT 16 + 32. A script can therefore test for either side with a single bitwise and.
   Con::writeIntVariable("$EventModifier::LSHIFT", 1);
   Con::writeIntVariable("$EventModifier::RSHIFT", 2);
   Con::writeIntVariable("$EventModifier::SHIFT", 3);
   Con::writeIntVariable("$EventModifier::LCTRL", 4);
   Con::writeIntVariable("$EventModifier::RCTRL", 8);
   Con::writeIntVariable("$EventModifier::CTRL", 12);
   Con::writeIntVariable("$EventModifier::LALT", 16);
   Con::writeIntVariable("$EventModifier::RALT", 32);
   Con::writeIntVariable("$EventModifier::ALT", 48);
}

void GuiMouseEventCtrl::report(const char* callback, const ControlEvent& event)
{
   // Sized for the longest 32-bit values: 11 characters each, so the point needs at most 24 bytes
   // with its space and terminator. The point travels as one argument, such as "120 45".
   char modifiers[16], point[32], clicks[16];
   strFormat(modifiers, sizeof(modifiers), "%d", S32(event.modifier));
   strFormat(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   strFormat(clicks, sizeof(clicks), "%d", S32(event.mouseClickCount));
   const char* argv[5] = {callback, "", modifiers, point, clicks};
   Con::execute(this, 5, argv);
}

void GuiMouseEventCtrl::onMouseDown(const ControlEvent& event)
{
   // Captured before the callback, so that the script already runs with the mouse held.
   if (mLockMouse)
      captureMouse();
   report("onMouseDown", event);
}

void GuiMouseEventCtrl::onMouseUp(const ControlEvent& event)
{
   // Released before the callback, so a script that opens or changes other controls does not run
   // under this capture.
   if (mLockMouse)
      releaseMouse();
   report("onMouseUp", event);
}

void GuiMouseEventCtrl::onRightMouseDown(const ControlEvent& event)
{
   if (mLockMouse)
      captureMouse();
   report("onRightMouseDown", event);
}

void GuiMouseEventCtrl::onRightMouseUp(const ControlEvent& event)
{
   if (mLockMouse)
      releaseMouse();
   report("onRightMouseUp", event);
}

void GuiMouseEventCtrl::onMouseMove(const ControlEvent& event) { report("onMouseMove", event); }
void GuiMouseEventCtrl::onMouseDragged(const ControlEvent& event) { report("onMouseDragged", event); }
void GuiMouseEventCtrl::onMouseEnter(const ControlEvent& event) { report("onMouseEnter", event); }
void GuiMouseEventCtrl::onMouseLeave(const ControlEvent& event) { report("onMouseLeave", event); }
void GuiMouseEventCtrl::onRightMouseDragged(const ControlEvent& event) { report("onRightMouseDragged", event); }
