/*
 * Edits one line of text held as UTF-16 in mTextBuffer, with the cursor and the selection as
 * positions in its units. Keys and mouse change that buffer only; the inherited mDisplayText is
 * not updated by typing, so readers convert the buffer to UTF-8. An edit saves the undo state
 * first, then changes the text, and typing or deleting ends with execConsoleCallback, which runs
 * Command and writes the variable. Those scripts may delete the field, so they come last or under
 * a HandlerGuard. drawText also computes the horizontal scroll offset that mouse hits are measured
 * against.
 */
#include "gui/controls/guiTextEditCtrl.h"

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "gui/controls/guiMLMarkup.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <cstring>

IMPLEMENT_CONOBJECT(GuiTextEditCtrl);

// Shared by all fields: the first one to wake begins platform text entry and the last one to sleep
// ends it.
S32 GuiTextEditCtrl::smAwakeCount = 0;

namespace
{
   const U8 kShift = SI_LSHIFT | SI_RSHIFT;
   const U8 kCtrl = SI_LCTRL | SI_RCTRL;
   const U32 kHistoryLineSize = GuiTextCtrl::MAX_STRING_LENGTH + 1;

   // Key codes of letters.
   U8 letterKey(char c)
   {
      // Relies on the letter key codes following one another in alphabetical order, so 'c' gives
      // KEY_A + 2.
      return U8(KEY_A + (c - 'a'));
   }

   S32 clampS32(S32 v, S32 lo, S32 hi)
   {
      return v < lo ? lo : v > hi ? hi : v;
   }
}

GuiTextEditCtrl::GuiTextEditCtrl()
   : mValidateCommand(gStringTable->intern("")), mEscapeCommand(gStringTable->intern("")),
     mNumFramesElapsed(0), mTimeLastCursorFlipped(0), mCursorOn(false), mInsertOn(true), mMouseDragStart(0),
     mTextOffsetX(0), mTextOffsetY(0), mTextOffsetReset(true), mDragHit(false), mTabComplete(false), mScrollDir(0),
     mUndoBlockStart(0), mUndoBlockEnd(0), mUndoCursorPos(0), mBlockStart(0), mBlockEnd(0), mCursorPos(0),
     mHistoryDirty(false), mHistoryLast(-1), mHistoryIndex(0), mHistorySize(0), mPasswordText(false),
     mPasswordMask(gStringTable->intern("*")), mSinkAllKeyEvents(false), mHistoryBuf(nullptr), mHistoryAllocated(0)
{
   mActive = true;
   // Stays null when there is no such object or it is of another class; playDeniedSound is then
   // silent.
   mDeniedSound = dynamic_cast<AudioProfile*>(Sim::findObject("InputDeniedSound"));
}

GuiTextEditCtrl::~GuiTextEditCtrl()
{
   freeHistory();
}

void GuiTextEditCtrl::registerFields()
{
   Parent::registerFields();
   declareField("validate", TypeString, Offset(mValidateCommand, GuiTextEditCtrl));
   declareField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiTextEditCtrl));
   declareProtectedField(
      "historySize", TypeS32, Offset(mHistorySize, GuiTextEditCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiTextEditCtrl*>(o)->mHistorySize, t, 0, MaxHistorySize, "GuiTextEditCtrl::historySize");
      },
      &defaultProtectedGetFn);
   declareField("password", TypeBool, Offset(mPasswordText, GuiTextEditCtrl));
   declareField("tabComplete", TypeBool, Offset(mTabComplete, GuiTextEditCtrl));
   declareField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, GuiTextEditCtrl));
   declareField("sinkAllKeyEvents", TypeBool, Offset(mSinkAllKeyEvents, GuiTextEditCtrl));
   declareField("password", TypeBool, Offset(mPasswordText, GuiTextEditCtrl));
   declareField("passwordMask", TypeString, Offset(mPasswordMask, GuiTextEditCtrl));
}

void GuiTextEditCtrl::freeHistory()
{
   if (!mHistoryBuf)
      return;
   // Counts by mHistoryAllocated, not mHistorySize, because the field can be changed after the
   // lines were allocated.
   for (S32 i = 0; i < mHistoryAllocated; i++)
      V_FREE(mHistoryBuf[i]);
   V_FREE(mHistoryBuf);
   mHistoryBuf = nullptr;
   mHistoryAllocated = 0;
}

bool GuiTextEditCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (mHistorySize > 0)
   {
      // The lines are sized once here; a later change of historySize uses
      // at most these.
      mHistoryBuf = static_cast<char**>(V_ALLOC(sizeof(char*) * U32(mHistorySize)));
      for (S32 i = 0; i < mHistorySize; i++)
      {
         mHistoryBuf[i] = static_cast<char*>(V_ALLOC(kHistoryLineSize));
         mHistoryBuf[i][0] = 0;
      }
      mHistoryAllocated = mHistorySize;
   }
   // The parent's onAdd fills only mDisplayText; this loads the same text into the edit buffer and
   // puts the cursor at its end.
   setText(mDisplayText);
   return true;
}

void GuiTextEditCtrl::onFieldModified(InternedString fieldName)
{
   if (fieldName && strCompareNoCase(fieldName, "text") == 0)
      setText(mDisplayText);
}

void GuiTextEditCtrl::setText(const char* text)
{
   // The parent updates the UTF-8 copy, the font and the variable; the buffer that is edited and
   // drawn is filled separately below.
   Parent::setText(text);
   mTextBuffer.assignUtf8(text ? text : "");
   mCursorPos = S32(mTextBuffer.length());
}

void GuiTextEditCtrl::textUtf8(char* buffer, U32 size) const
{
   if (size == 0)
      return;
   // The conversion returns an allocated string that has to be released with V_FREE; the caller's
   // buffer gets as much of it as fits.
   UTF8* whole = convertUTF16toUTF8(mTextBuffer.getPtr());
   copyUtf8Prefix(buffer, size, whole);
   V_FREE(whole);
}

void GuiTextEditCtrl::getText(char* buffer, U32 size) const
{
   textUtf8(buffer, size);
}

const char* GuiTextEditCtrl::getValue()
{
   UTF8* whole = convertUTF16toUTF8(mTextBuffer.getPtr());
   // Interned so that the returned pointer stays valid after the converted string is freed on the
   // next line.
   InternedString value = gStringTable->intern(whole ? whole : "");
   V_FREE(whole);
   return value;
}

void GuiTextEditCtrl::setValue(const char* text)
{
   // Unlike setText this does not write the variable, so loading the variable's value in onWake is
   // not echoed back to it.
   mTextBuffer.assignUtf8(text ? text : "");
   // At the end of the text (one before the end would leave the cursor
   // inside a value set from script).
   mCursorPos = S32(mTextBuffer.length());
}

bool GuiTextEditCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   if (smAwakeCount++ == 0)
      Platform::beginTextEntry();
   return true;
}

void GuiTextEditCtrl::onSleep()
{
   Parent::onSleep();
   if (--smAwakeCount == 0)
      Platform::endTextEntry();
   if (mPasswordText)
   {
      // A password does not outlive the screen it was typed on.
      mTextBuffer.assignUtf8("");
      // The undo copy goes too, or Ctrl+Z would bring the password back.
      mUndoText.assignUtf8("");
      std::memset(mDisplayText, 0, sizeof(mDisplayText));
      mCursorPos = 0;
      mUndoCursorPos = mUndoBlockStart = mUndoBlockEnd = 0;
      clearSelection();
   }
}

void GuiTextEditCtrl::setFirstResponder()
{
   // Taking the focus makes another field lose it, whose validation may
   // delete this one.
   HandlerGuard guard(this);
   Parent::setFirstResponder();
   if (!guard.gone())
      Platform::beginTextEntry();
}

void GuiTextEditCtrl::onLoseFirstResponder()
{
   Platform::endTextEntry();
   // Runs before the validation scripts, so the history gets the text as the user left it.
   storeHistory(true);
   // The validation script may delete the field.
   HandlerGuard guard(this);
   if (mValidateCommand && *mValidateCommand)
      Con::evalString(mValidateCommand);
   if (guard.gone())
      return;
   raiseCallback("onValidate");
   if (!guard.gone())
      requestRedraw();
}

void GuiTextEditCtrl::onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::onParentResized(oldParentExtent, newParentExtent);
   // Makes the next drawText start again from the justified position instead of a scroll offset
   // computed for the old width.
   mTextOffsetReset = true;
}

void GuiTextEditCtrl::chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent)
{
   // The cursor object is looked up once and remembered. If there is none, the caller's cursor is
   // left as it was; outside the field's bounds it is set to null.
   show = true;
   if (!mEditCursor)
      mEditCursor = dynamic_cast<GuiCursor*>(Sim::findObject("TextEditCursor"));
   if (!mEditCursor)
      return;
   Point2I origin = localToScreen(Point2I(0, 0));
   RectI bounds(origin, mExtent);
   cursor = bounds.contains(lastEvent.mousePoint) ? mEditCursor.get() : nullptr;
}

void GuiTextEditCtrl::preRender()
{
   // The parent's preRender is not called, so the field does not follow its variable every frame
   // and typed text is not replaced by the variable's value.
   if (!hasFocus())
      return;
   mNumFramesElapsed++;
   U32 now = Platform::getFrameClockMs();
   // The cursor flips after more than 500 ms and at least four frames, so it does not flicker when
   // frames are slow. The unsigned subtraction stays right when the clock wraps round.
   if (now - mTimeLastCursorFlipped > 500 && mNumFramesElapsed > 3)
   {
      mCursorOn = !mCursorOn;
      mTimeLastCursorFlipped = now;
      mNumFramesElapsed = 0;
      requestRedraw();
   }
   // While the mouse is dragged past an edge the cursor moves one character per frame. The
   // selection takes in the new position at the next drag event.
   if (mDragHit)
   {
      if (mScrollDir == -1 && mCursorPos > 0)
         mCursorPos--;
      else if (mScrollDir == 1 && mCursorPos < S32(mTextBuffer.length()))
         mCursorPos++;
   }
}

// ---------------------------------------------------------------------------
// Mouse

S32 GuiTextEditCtrl::textPositionAt(const Point2I& point)
{
   // Gives the position before the character under the point, or -1 for left of the field and -2
   // for right of it; callers have to test for these two before using the result as a position.
   Point2I origin = localToScreen(Point2I(0, 0));
   if (point.x < origin.x)
      return -1;
   if (point.x >= origin.x + mExtent.x)
      return -2;
   S32 length = S32(mTextBuffer.length());
   if (length == 0)
      return 0;
   GFont* font = mFont.get();
   if (!font)
      return length;
   UTF16 mask = 0;
   if (mPasswordText)
   {
      Utf16Buffer maskText(reinterpret_cast<const UTF8*>(mPasswordMask ? mPasswordMask : "*"));
      mask = maskText.charAt(0);
   }
   // mTextOffsetX is the canvas x where drawText last put the first character, so scrolled text is
   // hit correctly.
   S32 x = point.x - mTextOffsetX;
   S32 sum = 0;
   for (S32 i = 0; i < length; i++)
   {
      UTF16 c = mPasswordText ? mask : mTextBuffer.charAt(U32(i));
      sum += font->lookupGlyph(c).xAdvance;
      // With advances of 8 and x = 19 the sums are 8, 16 and 24, so position 2 is returned. A
      // point beyond the last character gives the length.
      if (sum > x)
         return i;
   }
   return length;
}

void GuiTextEditCtrl::onMouseDown(const ControlEvent& event)
{
   mDragHit = false;
   if (event.mouseClickCount > 1)
      selectAllText();
   else
      clearSelection();
   // The clicked position is set even after a double click selected all the text; selecting does
   // not move the cursor.
   S32 pos = textPositionAt(event.mousePoint);
   if (pos == -1)
      pos = 0;
   else if (pos == -2)
      pos = S32(mTextBuffer.length());
   mCursorPos = pos;
   // The fixed end of a selection that onMouseDragged may build from here.
   mMouseDragStart = pos;
   captureMouse();
   mDragHit = true;
   // Comes last because the field losing the focus may run a script that deletes this one.
   setFirstResponder();
}

void GuiTextEditCtrl::onMouseDragged(const ControlEvent& event)
{
   S32 pos = textPositionAt(event.mousePoint);
   // Past an edge the cursor stays where it is and only the direction is noted; preRender does the
   // moving.
   if (pos == -1)
      mScrollDir = -1;
   else if (pos == -2)
      mScrollDir = 1;
   else
   {
      mScrollDir = 0;
      mCursorPos = pos;
   }
   // The block is kept in ascending order whichever way the drag goes: from 5 back to 2 gives 2 to
   // 5.
   mBlockStart = mMouseDragStart < mCursorPos ? mMouseDragStart : mCursorPos;
   mBlockEnd = mMouseDragStart > mCursorPos ? mMouseDragStart : mCursorPos;
   if (mBlockStart < 0)
      mBlockStart = 0;
   if (mBlockStart == mBlockEnd)
      clearSelection();
   Parent::onMouseDragged(event);
}

void GuiTextEditCtrl::onMouseUp(const ControlEvent&)
{
   mDragHit = false;
   mScrollDir = 0;
   releaseMouse();
}

// ---------------------------------------------------------------------------
// Editing helpers

void GuiTextEditCtrl::setCursorPos(S32 position)
{
   S32 pos = clampS32(position, 0, S32(mTextBuffer.length()));
   if (pos != mCursorPos)
   {
      mCursorPos = pos;
      requestRedraw();
   }
}

void GuiTextEditCtrl::selectAllText()
{
   mBlockStart = 0;
   mBlockEnd = S32(mTextBuffer.length());
   requestRedraw();
}

void GuiTextEditCtrl::forceValidateText()
{
   // Runs the validate command alone, without the onValidate callback that losing the focus also
   // raises.
   if (mValidateCommand && *mValidateCommand)
      Con::evalString(mValidateCommand);
}

void GuiTextEditCtrl::saveUndoState()
{
   // There is a single undo level, so this has to be called before the text is changed and
   // replaces what was saved earlier.
   mUndoText.assignFrom(mTextBuffer);
   mUndoBlockStart = mBlockStart;
   mUndoBlockEnd = mBlockEnd;
   mUndoCursorPos = mCursorPos;
}

void GuiTextEditCtrl::undo()
{
   // Swaps the current state with the saved one, so a second undo restores what the first took
   // back.
   Utf16Buffer text(mTextBuffer);
   S32 start = mBlockStart, end = mBlockEnd, cursor = mCursorPos;
   mTextBuffer.assignFrom(mUndoText);
   mBlockStart = mUndoBlockStart;
   mBlockEnd = mUndoBlockEnd;
   mCursorPos = mUndoCursorPos;
   mUndoText.assignFrom(text);
   mUndoBlockStart = start;
   mUndoBlockEnd = end;
   mUndoCursorPos = cursor;
}

void GuiTextEditCtrl::removeSelection()
{
   Utf16Buffer removed;
   // Needs a selection with its start before its end. The cursor takes the start before
   // clearSelection resets the block.
   mTextBuffer.extractRange(&removed, U32(mBlockStart), U32(mBlockEnd - mBlockStart));
   mCursorPos = mBlockStart;
   clearSelection();
}

void GuiTextEditCtrl::playDeniedSound()
{
   if (mDeniedSound)
      alxPlay(mDeniedSound);
}

void GuiTextEditCtrl::execConsoleCallback()
{
   if (mCommand && *mCommand)
   {
      char id[16];
      strFormat(id, sizeof(id), "%d", S32(getId()));
      // Lets the command find out which control raised it.
      Con::writeVariable("$ThisControl", id);
      // A Command that deletes the field leaves its Variable as it was.
      HandlerGuard guard(this);
      Con::evalString(mCommand);
      if (guard.gone())
         return;
   }
   // Written after Command has run, so a Command that wants the new text should ask the field
   // rather than the variable. A password is not written at all.
   if (mVariable && *mVariable && !mPasswordText)
   {
      char text[GuiTextCtrl::MAX_STRING_LENGTH];
      textUtf8(text, sizeof(text));
      Con::writeVariable(mVariable, text);
   }
}

void GuiTextEditCtrl::copySelection(bool cut)
{
   // A password can be neither copied nor cut.
   if (mPasswordText || !hasSelection())
      return;
   saveUndoState();
   Utf16Buffer range;
   mTextBuffer.copyRange(&range, U32(mBlockStart), U32(mBlockEnd - mBlockStart));
   UTF8* text = convertUTF16toUTF8(range.getPtr());
   Platform::putClipboardText(text ? text : "");
   V_FREE(text);
   if (cut)
      removeSelection();
   // Drops the selection after a plain copy as well.
   clearSelection();
}

void GuiTextEditCtrl::paste()
{
   char* clip = Platform::getClipboardText();
   if (!clip)
      return;
   // Markup is stripped before the length is measured, so tags take up no room.
   const char* clean = stripMarkup(clip);
   Utf16Buffer pasted(reinterpret_cast<const UTF8*>(clean ? clean : ""));
   V_FREE(clip);
   if (pasted.length() == 0)
      return;
   saveUndoState();
   if (hasSelection())
      removeSelection();
   // Room is measured after the selection went, so a paste over a selection
   // in a full field replaces it.
   S32 length = S32(mTextBuffer.length());
   // Counted in UTF-16 units. With a maxLength of 10 and 8 units present, a paste of 5 keeps its
   // first 2.
   S32 room = mMaxStrLen - length;
   if (room <= 0)
      return;
   if (S32(pasted.length()) > room)
   {
      Utf16Buffer cut;
      pasted.copyRange(&cut, 0, U32(room));
      pasted.assignFrom(cut);
   }
   if (mCursorPos >= length)
      mTextBuffer.appendBuffer(pasted);
   else
      mTextBuffer.insertAt(U32(mCursorPos), pasted);
   mCursorPos += S32(pasted.length());
}

void GuiTextEditCtrl::insertCharacter(UTF16 c)
{
   saveUndoState();
   if (hasSelection())
      removeSelection();
   // The length after a removed selection: typing over a selection in a
   // full field replaces it.
   S32 length = S32(mTextBuffer.length());
   // Inserting lengthens the text, overwriting replaces a character. With maxLength 5, "hello" and
   // the cursor at 2, inserting is refused while overwriting is allowed; at position 5 both are
   // refused.
   bool room = mInsertOn ? length < mMaxStrLen : mCursorPos < mMaxStrLen;
   if (room)
   {
      UTF16 units[2] = {c, 0};
      Utf16Buffer one(units);
      if (mCursorPos >= length)
         mTextBuffer.appendBuffer(one);
      else if (mInsertOn)
         mTextBuffer.insertAt(U32(mCursorPos), one);
      else
      {
         // Overwriting takes out the character at the cursor and inserts the new one in its place,
         // so the length stays the same.
         Utf16Buffer replaced;
         mTextBuffer.extractRange(&replaced, U32(mCursorPos), 1);
         mTextBuffer.insertAt(U32(mCursorPos), one);
      }
      mCursorPos++;
   }
   else
      playDeniedSound();
   mHistoryDirty = true;
   execConsoleCallback();
}

// ---------------------------------------------------------------------------
// History

const char* GuiTextEditCtrl::getHistoryLine(S32 index) const
{
   // Null for an index outside the stored lines, including when no history was allocated.
   if (!mHistoryBuf || index < 0 || index > mHistoryLast || index >= mHistoryAllocated)
      return nullptr;
   return mHistoryBuf[index];
}

void GuiTextEditCtrl::storeHistory(bool moveIndex)
{
   // Passwords are never kept.
   S32 size = mHistorySize < mHistoryAllocated ? mHistorySize : mHistoryAllocated;
   if (size <= 0 || mPasswordText)
      return;
   // historySize may have been lowered since the last line was stored; the newest line is then the
   // last one that still fits.
   if (mHistoryLast >= size)
      mHistoryLast = size - 1;
   char text[kHistoryLineSize];
   textUtf8(text, sizeof(text));
   // A line equal to the newest one is not stored again, and the index stays put.
   if (mHistoryLast != -1 && std::strcmp(text, mHistoryBuf[mHistoryLast]) == 0)
      return;
   if (mHistoryLast == size - 1)
   {
      // When full, the pointers move down and the oldest line's memory takes the new text: a, b, c
      // plus d becomes b, c, d. The index drops by one so that it still names the same line.
      char* oldest = mHistoryBuf[0];
      std::memmove(mHistoryBuf, mHistoryBuf + 1, sizeof(char*) * U32(size - 1));
      mHistoryBuf[size - 1] = oldest;
      if (mHistoryIndex > 0)
         mHistoryIndex--;
   }
   else
      mHistoryLast++;
   copyUtf8Prefix(mHistoryBuf[mHistoryLast], kHistoryLineSize, text);
   // One past the newest line, so the next Up shows the newest.
   if (moveIndex)
      mHistoryIndex = mHistoryLast + 1;
}

void GuiTextEditCtrl::historyUp()
{
   // Stores an edited line without moving the index, so Down can return to it. With a and b
   // stored, the index at 2 and c typed, Up stores c at 2 and shows b; Down shows c again.
   if (mHistoryDirty)
   {
      storeHistory(false);
      mHistoryDirty = false;
   }
   // At the oldest line the index goes back to 0 and the text stays as it is.
   mHistoryIndex--;
   if (mHistoryIndex < 0)
      mHistoryIndex = 0;
   else if (mHistoryIndex <= mHistoryLast && mHistoryBuf)
      setText(mHistoryBuf[mHistoryIndex]);
}

void GuiTextEditCtrl::historyDown()
{
   if (mHistoryDirty)
   {
      storeHistory(false);
      mHistoryDirty = false;
   }
   mHistoryIndex++;
   // Down past the newest line empties the field and parks the index one beyond it, where Up
   // starts again.
   if (mHistoryIndex > mHistoryLast)
   {
      mHistoryIndex = mHistoryLast + 1;
      setText("");
   }
   else if (mHistoryBuf)
      setText(mHistoryBuf[mHistoryIndex]);
}

// ---------------------------------------------------------------------------
// Keys

bool GuiTextEditCtrl::onKeyDown(const ControlEvent& event)
{
   // Backspace is taken first whatever the modifiers, then the Shift, Ctrl and plain keys in their
   // own switches, and what is left reaches the second switch and character input. The result is
   // true when the key was used here; otherwise the parent decides.
   requestRedraw();
   S32 length = S32(mTextBuffer.length());
   if (mCursorPos > length)
      mCursorPos = length;

   // A key handled as another, without modifiers.
   auto redispatch = [this, &event](U8 keyCode, U8 modifier = 0) {
      // Works on a copy, so the caller's event is unchanged. Clearing the modifiers sends the key
      // to the plain switch instead of back into the Ctrl branch.
      ControlEvent other = event;
      other.keyCode = keyCode;
      other.modifier = modifier;
      return onKeyDown(other);
   };

   if (event.keyCode == KEY_BACKSPACE)
   {
      // Saved before the change, as in the other edits. At the start of the text with nothing
      // selected, the key is used up without running Command.
      saveUndoState();
      if (hasSelection())
         removeSelection();
      else if (mCursorPos > 0)
      {
         Utf16Buffer removed;
         mTextBuffer.extractRange(&removed, U32(mCursorPos - 1), 1);
         mCursorPos--;
      }
      else
         return true;
      mHistoryDirty = true;
      execConsoleCallback();
      return true;
   }

   if (event.modifier & kShift)
   {
      // Keys without a case here go on to character input, which is how capital letters get typed.
      switch (event.keyCode)
      {
      case KEY_TAB:
         if (mTabComplete)
         {
            // The last argument tells the script that Shift was held; plain Tab passes "0".
            const char* argv[3] = {"onTabComplete", "", "1"};
            Con::execute(this, 3, argv);
            return true;
         }
         break;
      case KEY_HOME:
         mBlockStart = 0;
         mBlockEnd = mCursorPos;
         mCursorPos = 0;
         if (mBlockEnd == 0)
            clearSelection();
         return true;
      case KEY_END:
         mBlockStart = mCursorPos;
         mBlockEnd = length;
         mCursorPos = length;
         if (mBlockStart == mBlockEnd)
            clearSelection();
         return true;
      case KEY_LEFT:
         if (mCursorPos > 0 && length > 0)
         {
            // With the cursor at the end of the selection the block shrinks: 2 to 5 becomes 2 to
            // 4. Otherwise it grows at the start: 2 to 5 with the cursor at 2 becomes 1 to 5, and
            // no selection with the cursor at 4 becomes 3 to 4.
            if (hasSelection() && mCursorPos == mBlockEnd)
            {
               mCursorPos--;
               mBlockEnd--;
               if (mBlockEnd == mBlockStart)
                  clearSelection();
            }
            else
            {
               bool had = hasSelection();
               S32 old = mCursorPos;
               mCursorPos--;
               mBlockStart = mCursorPos;
               if (!had)
                  mBlockEnd = old;
            }
         }
         return true;
      case KEY_RIGHT:
         if (mCursorPos < length)
         {
            // Mirrors Shift+Left: a cursor at the start shrinks the block, and otherwise the end
            // grows by one.
            if (hasSelection() && mCursorPos == mBlockStart)
            {
               mCursorPos++;
               mBlockStart++;
               if (mBlockStart == mBlockEnd)
                  clearSelection();
            }
            else
            {
               // Anchors an empty block at the cursor first, so position 3 gives 3 to 4 after the
               // two increments.
               if (!hasSelection())
                  mBlockStart = mBlockEnd = mCursorPos;
               mBlockEnd++;
               mCursorPos++;
            }
         }
         return true;
      default:
         break;
      }
   }
   else if (event.modifier & kCtrl)
   {
      switch (event.keyCode)
      {
      case KEY_DELETE:
         // Clears the field.
         saveUndoState();
         mTextBuffer.assignUtf8("");
         mCursorPos = 0;
         clearSelection();
         execConsoleCallback();
         return true;
      default:
         break;
      }
      U8 key = U8(event.keyCode);
      // The letters below stand for movement, history and delete keys and run those keys' plain
      // handling.
      if (key == letterKey('a'))
         return redispatch(KEY_HOME);
      if (key == letterKey('e'))
         return redispatch(KEY_END);
      if (key == letterKey('b'))
         return redispatch(KEY_LEFT);
      if (key == letterKey('f'))
         return redispatch(KEY_RIGHT);
      if (key == letterKey('p'))
         return redispatch(KEY_UP);
      if (key == letterKey('n'))
         return redispatch(KEY_DOWN);
      if (key == letterKey('d'))
         return redispatch(KEY_DELETE);
      // Keeps the Ctrl bits, so the key lands on Ctrl+Delete above and clears the whole field.
      if (key == letterKey('u'))
         return redispatch(KEY_DELETE, event.modifier & kCtrl);
      if (key == letterKey('c') || key == letterKey('x'))
      {
         copySelection(key == letterKey('x'));
         return true;
      }
      if (key == letterKey('v'))
      {
         paste();
         return true;
      }
      if (key == letterKey('z'))
      {
         // Not while a mouse selection is being dragged.
         if (!mDragHit)
            undo();
         return true;
      }
   }
   else
   {
      switch (event.keyCode)
      {
      case KEY_RETURN:
      case KEY_NUMPADENTER:
      {
         // Each script run here may delete the field (or its dialog): the
         // steps after it are skipped then.
         HandlerGuard guard(this);
         // With mReturnTab the validation runs before AltCommand and onReturn, and the focus moves
         // on after them.
         if (mProfile->mReturnTab)
            onLoseFirstResponder();
         if (guard.gone())
            return true;
         // If the step above already stored the line, the comparison with the newest line keeps it
         // from being stored twice.
         storeHistory(true);
         mHistoryDirty = false;
         if (mAltCommand && *mAltCommand)
         {
            char id[16];
            strFormat(id, sizeof(id), "%d", S32(getId()));
            Con::writeVariable("$ThisControl", id);
            Con::evalString(mAltCommand);
            if (guard.gone())
               return true;
         }
         raiseCallback("onReturn");
         if (guard.gone())
            return true;
         if (mProfile->mReturnTab)
            if (GuiCanvas* root = getRootCanvas())
               root->focusNextTabStop();
         return true;
      }
      case KEY_ESCAPE:
         // An escape command uses up the key; without one the parent gets it.
         if (mEscapeCommand && *mEscapeCommand)
         {
            Con::evalString(mEscapeCommand);
            return true;
         }
         return Parent::onKeyDown(event);
      case KEY_HOME:
         clearSelection();
         mCursorPos = 0;
         return true;
      case KEY_END:
         clearSelection();
         mCursorPos = length;
         return true;
      case KEY_LEFT:
         clearSelection();
         if (mCursorPos > 0)
            mCursorPos--;
         return true;
      case KEY_RIGHT:
         clearSelection();
         if (mCursorPos < length)
            mCursorPos++;
         return true;
      case KEY_UP:
         historyUp();
         return true;
      case KEY_DOWN:
         historyDown();
         return true;
      case KEY_INSERT:
         mInsertOn = !mInsertOn;
         return true;
      case KEY_DELETE:
         saveUndoState();
         if (hasSelection())
         {
            // Set before the callback, after which the field may no longer exist.
            mHistoryDirty = true;
            removeSelection();
            execConsoleCallback();
         }
         else if (mCursorPos < length)
         {
            mHistoryDirty = true;
            Utf16Buffer removed;
            mTextBuffer.extractRange(&removed, U32(mCursorPos), 1);
            execConsoleCallback();
         }
         return true;
      default:
         break;
      }
   }

   // Keys without a row of their own.
   switch (event.keyCode)
   {
   case KEY_TAB:
      // Shift+Tab with completion on has returned earlier, so "0" is right here.
      if (mTabComplete)
      {
         const char* argv[3] = {"onTabComplete", "", "0"};
         Con::execute(this, 3, argv);
         return true;
      }
      return Parent::onKeyDown(event);
   case KEY_ESCAPE:
   case KEY_UP:
   case KEY_DOWN:
      return Parent::onKeyDown(event);
   default:
      break;
   }

   // Character input.
   UTF16 c = event.ascii;
   GFont* font = mFont.get();
   // Control codes and characters the font cannot show are not typed. They go to the parent unless
   // sinkAllKeyEvents makes the field swallow them.
   if (c < 32 || !font || !font->isValidChar(c))
      return mSinkAllKeyEvents ? true : Parent::onKeyDown(event);
   if (mProfile->mNumbersOnly)
   {
      bool refused = !((c >= '0' && c <= '9') || c == '-');
      // A minus is accepted at the very start only. Before "-5" a second one is refused when
      // inserting, but when overwriting it may replace the first.
      if (c == '-' && (mCursorPos != 0 || (mInsertOn && length > 0 && mTextBuffer.charAt(0) == '-')))
         refused = true;
      if (refused)
      {
         playDeniedSound();
         return true;
      }
   }
   insertCharacter(c);
   return true;
}

// ---------------------------------------------------------------------------
// Drawing

void GuiTextEditCtrl::onRender(Point2I offset, const RectI&)
{
   RectI bounds(offset, mExtent);
   if (mProfile->mOpaque)
      qgl::fillRect(bounds, mProfile->mFillColor);
   if (mProfile->mBorder != 0)
      drawProfileBorder(bounds, mProfile);
   drawText(bounds, hasFocus());
}

void GuiTextEditCtrl::drawText(const RectI& rect, bool focused)
{
   GFont* font = mFont.get();
   S32 length = S32(mTextBuffer.length());
   // The text may have become shorter since the cursor was set, and the cursor is used as an index
   // below.
   if (mCursorPos > length)
      mCursorPos = length;

   // The text to draw: the mask once per character for a password.
   Utf16Buffer masked;
   // May be pointed at masked below, which is declared outside the block so that it lives until
   // the drawing is done.
   const UTF16* text = mTextBuffer.getPtr();
   if (mPasswordText)
   {
      Utf16Buffer maskText(reinterpret_cast<const UTF8*>(mPasswordMask ? mPasswordMask : "*"));
      Vector<UTF16> units;
      // One mask per unit keeps cursor and selection positions valid for the masked text as well.
      for (S32 i = 0; i < length; i++)
         units.push_back(maskText.charAt(0));
      units.push_back(0);
      masked.assignUtf16(units.address());
      text = masked.getPtr();
   }
   if (!font)
      return;

   S32 margin = mProfile->mTextOffset.x != 0 ? mProfile->mTextOffset.x : 3;
   // Centres the line between the profile's vertical offsets: a height of 24, an offset of 2 and a
   // font of 14 give 2 + (24 - 4 - 14) / 2 = 5 pixels above the text.
   S32 lineY = rect.point.y + mProfile->mTextOffset.y +
               (rect.extent.y - 2 * mProfile->mTextOffset.y - font->getHeight()) / 2;
   S32 width = S32(font->measureUtf16(text, U32(length)));
   S32 startX = rect.point.x + margin;
   // Justification applies while the text fits; longer text starts at the left margin and scrolls.
   if (width < rect.extent.x - margin)
   {
      if (mProfile->mJustify == GuiControlProfile::RightJustify)
         startX = rect.point.x + rect.extent.x - margin - width;
      else if (mProfile->mJustify == GuiControlProfile::CenterJustify)
         startX = rect.point.x + (rect.extent.x - width) / 2;
   }

   ColorI fontColor = mActive ? mProfile->mFontColors[GuiControlProfile::FontColor]
                              : mProfile->mFontColors[GuiControlProfile::FontColorNA];
   mTextOffsetY = lineY;
   if (mTextOffsetReset)
   {
      mTextOffsetX = startX;
      mTextOffsetReset = false;
   }
   S32 right = rect.point.x + rect.extent.x - margin;
   if (width < rect.extent.x - margin)
      mTextOffsetX = startX;
   else if (mProfile->mJustify == GuiControlProfile::RightJustify ||
            mProfile->mJustify == GuiControlProfile::CenterJustify)
   {
      // Closes a gap at the right edge after long text was shortened.
      if (mTextOffsetX + width < right)
         mTextOffsetX = right - width;
   }

   S32 cursorX = 0;
   if (focused)
   {
      S32 before = S32(font->measureUtf16(text, U32(mCursorPos)));
      S32 charWidth = mCursorPos < length ? S32(font->lookupGlyph(text[mCursorPos]).xAdvance) : margin;
      S32 quarter = rect.extent.x / 4;
      // Scrolls to keep the cursor in view, by a quarter of the width at a time. In a field 200
      // wide with text of 400, a cursor at 300 moves the text left by 50, while one at 380 is
      // within 50 of the end, so the text's end goes to the right edge. On the other side, near
      // the start, the text returns to its margin.
      if (mTextOffsetX + charWidth + before >= right)
         mTextOffsetX = width < before + quarter ? right - width : mTextOffsetX - quarter;
      else if (mTextOffsetX + before < rect.point.x + margin)
         mTextOffsetX = before - quarter < 0 ? rect.point.x + margin : mTextOffsetX + quarter;
      // Taken after the scroll, so the cursor line matches the text drawn below.
      cursorX = mTextOffsetX + before;
   }
   else
      clearSelection();

   // Setting new text leaves the block as it was, so it may reach past the end and would index
   // outside the text.
   if (mBlockStart > length || mBlockEnd > length || mBlockEnd < mBlockStart)
      clearSelection();

   Point2I at(mTextOffsetX, lineY);
   const ColorI* colors = mProfile->mFontColors;
   if (hasSelection())
   {
      // Drawn in up to three runs, before, inside and after the selection; at.x advances by each
      // run's width so that they join.
      if (mBlockStart > 0)
      {
         qgl::setModulationColor(fontColor);
         at.x += qgl::drawTextWide(*font, at, text, U32(mBlockStart), colors);
      }
      S32 selWidth = S32(font->measureUtf16(text + mBlockStart, U32(mBlockEnd - mBlockStart)));
      qgl::fillRect(RectI(at.x, rect.point.y, selWidth, rect.extent.y - 1), mProfile->mFillColorHL);
      qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColorHL]);
      at.x += qgl::drawTextWide(*font, at, text + mBlockStart, U32(mBlockEnd - mBlockStart), colors);
      if (mBlockEnd < length)
      {
         qgl::setModulationColor(fontColor);
         qgl::drawTextWide(*font, at, text + mBlockEnd, U32(length - mBlockEnd), colors);
      }
   }
   else if (length > 0)
   {
      qgl::setModulationColor(fontColor);
      qgl::drawTextWide(*font, at, text, U32(length), colors);
   }

   if (focused && mCursorOn)
   {
      S32 top = rect.point.y, bottom = rect.point.y + rect.extent.y;
      // The cursor is as high as the font where that fits and otherwise as high as the field.
      if (font->getHeight() < rect.extent.y)
      {
         top = lineY;
         bottom = lineY + font->getHeight();
      }
      qgl::drawLine(cursorX, top, cursorX, bottom, mProfile->mCursorColor);
   }
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiTextEditCtrl, getText, const char*, 2, 2, "textEditCtrl.getText()")
{
   if (object->getTextBuffer().length() == 0)
      return "";
   // The result has to outlive this call, so it is written to a buffer from the console instead of
   // a local one.
   char* out = Con::resultBuffer(GuiTextCtrl::MAX_STRING_LENGTH);
   object->getText(out, GuiTextCtrl::MAX_STRING_LENGTH);
   return out;
}

ConsoleMethod(GuiTextEditCtrl, getCursorPos, S32, 2, 2, "textEditCtrl.getCursorPos()")
{
   return object->getCursorPos();
}

ConsoleMethod(GuiTextEditCtrl, setCursorPos, void, 3, 3, "textEditCtrl.setCursorPos( newPos )")
{
   // Refuses arguments that fail the number checks before strToInt sees them; setCursorPos then
   // limits the position to the text.
   ScriptNumbers numbers("GuiTextEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setCursorPos(strToInt(argv[2]));
}

ConsoleMethod(GuiTextEditCtrl, selectAllText, void, 2, 2, "textEditCtrl.selectAllText()")
{
   object->selectAllText();
}

ConsoleMethod(GuiTextEditCtrl, forceValidateText, void, 2, 2, "textEditCtrl.forceValidateText()")
{
   object->forceValidateText();
}
