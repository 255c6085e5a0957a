/*
 * Looks the awake editor up afresh on each call, so without one the queries answer false or null
 * and selectOnly does nothing; only newMenuBar works regardless.
 */
#include "gui/editor/guiEditorLink.h"

#include "gui/editor/guiEditCtrl.h"
#include "gui/editor/guiMenuBar.h"

namespace GuiEditorLink
{
   bool isActive()
   {
      return activeGuiEditor() != nullptr;
   }

   GuiControl* currentContainer()
   {
      GuiEditCtrl* editor = activeGuiEditor();
      return editor ? editor->getCurrentAddSet() : nullptr;
   }

   void selectOnly(GuiControl* control)
   {
      if (GuiEditCtrl* editor = activeGuiEditor())
         editor->select(control);
   }

   GuiControl* newMenuBar()
   {
      return new GuiMenuBar();
   }
}
