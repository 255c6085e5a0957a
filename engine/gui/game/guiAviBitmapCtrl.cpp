/*
 * Publishes one boolean to script beside the parent's fields; drawing and input stay with the
 * parent.
 */
#include "gui/game/guiAviBitmapCtrl.h"

#include "console/consoleTypes.h"

IMPLEMENT_CONOBJECT(GuiAviBitmapCtrl);

GuiAviBitmapCtrl::GuiAviBitmapCtrl() : mDone(true) {}

void GuiAviBitmapCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Misc");
   declareField("done", TypeBool, Offset(mDone, GuiAviBitmapCtrl));
   endFieldGroup("Misc");
}
