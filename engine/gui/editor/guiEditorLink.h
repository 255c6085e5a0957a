// The GUI editor and the form menu bar as the containers reach them: the
// tab book and tab page select through the awake GUI editor, and the form
// control makes its menu bar here, so the containers need no editor header.
#pragma once

class GuiControl;

namespace GuiEditorLink
{
   // Whether a GUI editor is awake.
   bool isActive();
   // The container the awake editor works on (null without one).
   GuiControl* currentContainer();
   // Makes control the awake editor's only selection (GuiEditCtrl::select).
   void selectOnly(GuiControl* control);
   // A new, unregistered menu bar control.
   GuiControl* newMenuBar();
}
