// NOT YET PRESENT: placeholder canvas operations (see guiCanvas.h).
#include "gui/core/guiCanvas.h"

GuiCanvas* gCanvas = nullptr;

void GuiCanvas::drawFrame(bool, bool)
{
}

void GuiCanvas::reset()
{
}

bool GuiCanvas::dispatchInputEvent(const InputEventData*)
{
   return false;
}

void GuiCanvas::dispatchMouseMove(const MouseMoveEventData*)
{
}
