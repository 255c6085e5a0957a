/*
 * Turns the rich-text control into an editor: key presses change the text at the cursor through
 * insertChars and deleteChars, which mark the layout stale for the next draw. A selection is
 * removed before new text goes in, so typing replaces it. Up and down aim at a remembered x, which
 * sideways moves and typed characters drop. The layout has to be fresh before a key is handled, as
 * cursor moves read its lines.
 */
#include "gui/controls/guiMLTextEditCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformMemory.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_CONOBJECT(GuiMLTextEditCtrl);

namespace
{
   const U8 kCtrl = SI_LCTRL | SI_RCTRL;
   const U8 kShift = SI_LSHIFT | SI_RSHIFT;

   U8 letterKey(char c)
   {
      return U8(KEY_A + (c - 'a'));
   }
}

GuiMLTextEditCtrl::GuiMLTextEditCtrl() : mEscapeCommand(gStringTable->intern(""))
{
   // With links disabled, a press on a link places the cursor instead of raising onURL.
   mLinksDisabled = true;
   mActive = true;
   mVerticalMoveXValid = false;
}

void GuiMLTextEditCtrl::registerFields()
{
   Parent::registerFields();
   declareField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiMLTextEditCtrl));
}

void GuiMLTextEditCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Point2I extent = newExtent;
   // Never shorter than the parent, so the empty space below a short text still belongs to the
   // control: 80 high in a parent of 200 becomes 200.
   if (GuiControl* parent = getParent())
      extent.y = std::max(extent.y, parent->getHeight());
   GuiControl::resize(newPosition, extent);
}

void GuiMLTextEditCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (!hasFocus() || !mProfile)
      return;
   S32 x, top, height;
   cursorPoint(mCursorPosition, &x, &top, &height);
   const Point2I from = offset + Point2I(x, top);
   qgl::drawLine(from.x, from.y, from.x, from.y + height, mProfile->mCursorColor);
}

bool GuiMLTextEditCtrl::removeSelection()
{
   if (!mSelectionActive)
      return false;
   // Saved first, because clearSelection zeroes both; the + 1 below turns the inclusive end into
   // the exclusive one deleteChars takes.
   const S32 start = mSelStart, end = mSelEnd;
   clearSelection();
   deleteChars(start, end + 1);
   mCursorPosition = start;
   return true;
}

void GuiMLTextEditCtrl::copyToClipboard()
{
   copySelection();
}

bool GuiMLTextEditCtrl::moveCursor(U8 keyCode)
{
   clearSelection();
   const S32 length = S32(mTextBuffer.length());
   switch (keyCode)
   {
   case KEY_LEFT:
      mVerticalMoveXValid = false;
      if (mCursorPosition > 0)
         mCursorPosition--;
      break;
   case KEY_RIGHT:
      mVerticalMoveXValid = false;
      if (mCursorPosition < length)
         mCursorPosition++;
      break;
   case KEY_HOME:
   case KEY_END:
   {
      mVerticalMoveXValid = false;
      MLLine* line = lineOf(mCursorPosition);
      if (!line)
         break;
      // A line's text can begin before its first drawn piece, so Home goes to that piece where
      // there is one.
      if (keyCode == KEY_HOME)
         mCursorPosition = line->atoms ? line->atoms->textStart : line->textStart;
      else
         mCursorPosition = line->textStart + line->textLength;
      break;
   }
   default:
   {
      MLLine* line = lineOf(mCursorPosition);
      // False tells onKeyDown not to scroll; the selection is already cleared by then.
      if (!line || (keyCode == KEY_UP && line == mLines) || (keyCode == KEY_DOWN && !line->next))
         return false;
      // The x is taken once per run of up and down moves, so passing through a short line does not
      // lose the column.
      if (!mVerticalMoveXValid)
      {
         S32 top, height;
         cursorPoint(mCursorPosition, &mVerticalMoveX, &top, &height);
         mVerticalMoveXValid = true;
      }
      const S32 y = keyCode == KEY_UP ? line->y - 1 : line->y + line->height + 1;
      if (setCursorPosition(positionAt(Point2I(mVerticalMoveX, y))))
         mVerticalMoveXValid = false;
      break;
   }
   }
   requestRedraw();
   return true;
}

bool GuiMLTextEditCtrl::onKeyDown(const ControlEvent& event)
{
   requestRedraw();
   if (!freshLayout())
      return true;
   const bool ctrl = (event.modifier & kCtrl) != 0;
   const bool shift = !ctrl && (event.modifier & kShift) != 0;
   const bool plain = event.modifier == 0;

   if (ctrl && (event.keyCode == letterKey('c') || event.keyCode == letterKey('x')))
   {
      if (mSelectionActive)
      {
         copyToClipboard();
         // Copying leaves the cursor just after the selection; for a cut, removeSelection then
         // moves it to the start.
         mCursorPosition = mSelEnd + 1;
         if (event.keyCode == letterKey('x'))
            removeSelection();
      }
      return true;
   }
   if (ctrl && event.keyCode == letterKey('v'))
   {
      char* clip = Platform::getClipboardText();
      if (clip && *clip)
      {
         // Removal comes first, since it moves the cursor to where insertChars is to insert; an
         // empty clipboard leaves the selection untouched.
         removeSelection();
         insertChars(clip, U32(std::strlen(clip)), mCursorPosition);
      }
      V_FREE(clip);
      return true;
   }
   if (shift && event.keyCode == KEY_TAB)
      return Parent::onKeyDown(event);
   if (plain)
      switch (event.keyCode)
      {
      case KEY_ESCAPE:
         if (mEscapeCommand && *mEscapeCommand)
         {
            HandlerGuard guard(this);
            Con::evalString(mEscapeCommand);
            return true;
         }
         return Parent::onKeyDown(event);
      case KEY_BACKSPACE:
         // When a selection was removed the key is spent on it, and no further unit is deleted.
         if (!removeSelection() && mCursorPosition > 0)
            deleteChars(mCursorPosition - 1, mCursorPosition);
         requestRedraw();
         return true;
      case KEY_DELETE:
         if (!removeSelection() && mCursorPosition < S32(mTextBuffer.length()))
            deleteChars(mCursorPosition, mCursorPosition + 1);
         requestRedraw();
         return true;
      case KEY_TAB:
         removeSelection();
         insertChars("\t", 1, mCursorPosition);
         return true;
      case KEY_RETURN:
         removeSelection();
         insertChars("\n", 1, mCursorPosition);
         return true;
      case KEY_LEFT:
      case KEY_RIGHT:
      case KEY_HOME:
      case KEY_END:
      case KEY_UP:
      case KEY_DOWN:
      {
         // A layout during the move can run script that deletes the control, so the guard is asked
         // before scrolling.
         HandlerGuard guard(this);
         if (moveCursor(event.keyCode) && !guard.gone())
            scrollToCursor();
         return true;
      }
      default:
         break;
      }
   // Shifted letters arrive here too, since the switch above takes only keys with no modifier; a
   // key without a character goes to the parent.
   if (event.ascii == 0)
      return Parent::onKeyDown(event);
   // The whole character is inserted, in UTF-8.
   UTF8 encoded[4];
   U32 n = oneUTF32toUTF8(event.ascii, encoded);
   encoded[n] = 0;
   removeSelection();
   insertChars(reinterpret_cast<const char*>(encoded), n, mCursorPosition);
   mVerticalMoveXValid = false;
   return true;
}
