#include "gui/editor/guiEditorLink.h"

// NOT YET PRESENT: each of these becomes a call into the GUI editor and the
// menu bar when they are built.
namespace GuiEditorLink
{
   bool isActive()
   {
      return false;
   }

   GuiControl* currentContainer()
   {
      return nullptr;
   }

   void selectOnly(GuiControl*)
   {
   }

   GuiControl* newMenuBar(bool)
   {
      return nullptr;
   }
}
