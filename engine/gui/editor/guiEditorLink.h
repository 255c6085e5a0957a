// The GUI editor and the form menu bar as the containers reach them.
//
// NOT YET PRESENT: the GUI editor (GuiEditCtrl) and the menu bar (GuiMenuBar)
// are not built yet. Until they are, the editor is never active, has no
// current container and selects nothing, and no menu bar can be made; the
// containers call through here so the editor plugs in without touching them.
#pragma once

class GuiControl;

namespace GuiEditorLink
{
   // Whether the GUI editor is active (never, for now).
   bool isActive();
   // The container the editor works on (none, for now).
   GuiControl* currentContainer();
   // Makes control the editor's only selection (nothing, for now).
   void selectOnly(GuiControl* control);
   // A new, unregistered menu bar control made with its constructor flag
   // (none, for now: forms with HasMenu get no menu bar).
   GuiControl* newMenuBar(bool flag);
}
