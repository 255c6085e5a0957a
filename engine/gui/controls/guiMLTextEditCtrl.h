// GuiMLTextEditCtrl: the editable markup text. The user types into the
// marked-up text (typed tags become markup at the next layout), moves the
// cursor with the arrows, Home and End, deletes, and cuts, copies and pastes
// through the clipboard; links are not clickable. It keeps itself at least as
// high as its parent (usually a scroll control) and draws a steady cursor
// line while it has the keyboard focus.
#pragma once

#include "gui/controls/guiMLTextCtrl.h"

class GuiMLTextEditCtrl : public GuiMLTextCtrl
{
   typedef GuiMLTextCtrl Parent;

public:
   GuiMLTextEditCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiMLTextEditCtrl);

   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onKeyDown(const ControlEvent& event) override;

   InternedString mEscapeCommand;   // escapeCommand

protected:
   // The selection (both ends included) is removed; the cursor goes to its
   // start. False without a selection.
   bool removeSelection();
   void copyToClipboard();
   bool moveCursor(U8 keyCode);
};
