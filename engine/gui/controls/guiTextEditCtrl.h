// GuiTextEditCtrl: the single-line text entry field. It keeps its own UTF-16
// text with a cursor and a selection, takes typed characters and the usual
// editing keys (arrows, Home/End, Backspace/Delete, Insert, emacs-style Ctrl
// keys, the clipboard, one level of undo), scrolls the line to keep the
// cursor in view, blinks the cursor, masks passwords, limits input to
// maxLength and optionally to numbers, keeps a history of entered lines
// (Up and Down), and tells scripts about changes: Command after every change,
// AltCommand and onReturn on Return, the validate command and onValidate when
// focus leaves, the escape command on Escape, onTabComplete on Tab.
#pragma once

#include "console/simObject.h"
#include "core/unicode.h"
#include "gui/controls/guiTextCtrl.h"

class AudioProfile;
class GuiCursor;

class GuiTextEditCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   // The most history lines historySize may ask for (each holds 1025 bytes).
   static constexpr S32 MaxHistorySize = 1024;

   GuiTextEditCtrl();
   ~GuiTextEditCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiTextEditCtrl);

   bool onAdd() override;
   void onFieldModified(InternedString fieldName) override;
   void chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent) override;
   void onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void preRender() override;
   const char* getValue() override;
   void setValue(const char* text) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void setFirstResponder() override;
   using GuiControl::setFirstResponder;
   void onLoseFirstResponder() override;
   bool onKeyDown(const ControlEvent& event) override;
   void setText(const char* text) override;
   using GuiTextCtrl::setTextID;

   // Draws the text in rect (canvas space); focused draws the cursor.
   virtual void drawText(const RectI& rect, bool focused);

   void setCursorPos(S32 position);
   S32 getCursorPos() const { return mCursorPos; }
   void selectAllText();
   void forceValidateText();
   // The text as UTF-8 into buffer (size bytes, terminated, whole
   // characters only).
   void getText(char* buffer, U32 size) const;
   const Utf16Buffer& getTextBuffer() const { return mTextBuffer; }
   S32 getSelStart() const { return mBlockStart; }
   S32 getSelEnd() const { return mBlockEnd; }
   bool isInsertMode() const { return mInsertOn; }
   bool isPassword() const { return mPasswordText; }
   bool isCursorVisible() const { return mCursorOn; }
   S32 getHistoryLast() const { return mHistoryLast; }
   S32 getHistoryIndex() const { return mHistoryIndex; }
   const char* getHistoryLine(S32 index) const;

   // Awake edit controls in the process.
   static S32 getAwakeCount() { return smAwakeCount; }

protected:
   bool shouldMirrorVariable() const override { return !mPasswordText; }

   // The text position under a canvas point: -1 left of the control, -2 at
   // or right of its right edge.
   S32 textPositionAt(const Point2I& point);
   void saveUndoState();
   void undo();
   void copySelection(bool cut);
   void paste();
   void removeSelection();
   void clearSelection() { mBlockStart = mBlockEnd = 0; }
   bool hasSelection() const { return mBlockEnd > 0; }
   void insertCharacter(UTF16 c);
   void playDeniedSound();
   // Command and Variable after a change by typing.
   void execConsoleCallback();
   void storeHistory(bool moveIndex);
   void historyUp();
   void historyDown();
   void freeHistory();
   void textUtf8(char* buffer, U32 size) const;

   Utf16Buffer mTextBuffer;
   InternedString mValidateCommand;   // validate
   InternedString mEscapeCommand;     // escapeCommand
   SimObjectPtr<AudioProfile> mDeniedSound;   // deniedSound
   S32 mNumFramesElapsed;             // blinkFrames
   U32 mTimeLastCursorFlipped;        // blinkTime
   bool mCursorOn;                    // cursorVisible
   SimObjectPtr<GuiCursor> mEditCursor;
   bool mInsertOn;                    // insertMode
   S32 mMouseDragStart;               // dragStart
   S32 mTextOffsetX;
   S32 mTextOffsetY;
   bool mTextOffsetReset;             // resetTextOffset
   bool mDragHit;                     // mouseDragging
   bool mTabComplete;                 // tabComplete
   S32 mScrollDir;                    // dragDirection
   Utf16Buffer mUndoText;
   S32 mUndoBlockStart;
   S32 mUndoBlockEnd;
   S32 mUndoCursorPos;
   S32 mBlockStart;                   // selStart
   S32 mBlockEnd;                     // selEnd
   S32 mCursorPos;
   bool mHistoryDirty;
   S32 mHistoryLast;
   S32 mHistoryIndex;
   S32 mHistorySize;                  // historySize
   bool mPasswordText;                // password
   InternedString mPasswordMask;      // passwordMask
   bool mSinkAllKeyEvents;            // sinkAllKeyEvents
   char** mHistoryBuf;                // historyLines
   S32 mHistoryAllocated;             // lines in mHistoryBuf

   static S32 smAwakeCount;
};
