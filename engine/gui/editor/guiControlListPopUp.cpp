/*
 * When registered, fills a menu with the names of the classes derived from GuiControl, except
 * GuiCanvas, GuiInputCtrl and their descendants.
 */
#include "gui/editor/guiControlListPopUp.h"

#include "gui/core/guiCanvas.h"
#include "gui/utility/guiInputCtrl.h"

IMPLEMENT_CONOBJECT(GuiControlListPopUp);

bool GuiControlListPopUp::onAdd()
{
   if (!Parent::onAdd())
      return false;
   clear();
   // The classes are told apart by their ancestry; none is constructed.
   const AbstractClassRep* control = GuiControl::staticRep();
   const AbstractClassRep* canvas = GuiCanvas::staticRep();
   const AbstractClassRep* input = GuiInputCtrl::staticRep();
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
      if (rep->isClass(control) && !rep->isClass(canvas) && !rep->isClass(input))
         addEntry(rep->getClassName(), 0, 0);
   // Sorting waits until the class list has been walked, as entries arrive in that list's order.
   sort();
   return true;
}
