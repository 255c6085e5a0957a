// DbgFileView: the source pane of the script debugger. A one-column grid
// that shows a script file line by line, marks lines where a breakpoint can
// be set and where one is set, shows the line being executed, lets the user
// select text with the mouse, finds text, and toggles breakpoints by clicks
// in the left gutter. It never talks to the debugger: every user action goes
// to scripts through callbacks ("onSetBreakPoint", "onRemoveBreakPoint",
// "onSetWatch") and the function DbgSetCursorWatch.
#pragma once

#include "core/tVector.h"
#include "gui/controls/guiArrayCtrl.h"

class DbgFileView : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   struct FileLine
   {
      U8 breakable;      // a breakpoint may be set here
      U8 hasBreakpoint;
      char* text;        // owned; tabs are three spaces, no carriage returns
   };

   enum
   {
      TextStart = 44,     // the gutter: the text starts this far right of the cell
      GutterClick = 12,   // clicks up to here (local x) toggle breakpoints
      NameBufferSize = 256,
   };

   DbgFileView();
   ~DbgFileView() override;
   DECLARE_CONOBJECT(DbgFileView);

   bool onWake() override;
   void preRender() override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   // ---- the script interface
   bool openFile(const char* path);
   void setCurrentLine(S32 line, bool selected);
   const char* getCurrentLine();   // "file\tline" in a result buffer
   void clearBreakPositions();
   void setBreakPosition(S32 line);
   void setBreak(S32 line);
   void removeBreak(S32 line);
   bool findString(const char* text);

   // Splits bytes into lines: each tab becomes three spaces, carriage
   // returns are dropped, a last line without a line end counts when not
   // empty. The lines' texts are allocated; freeLines frees them.
   static void splitLines(const char* bytes, U32 size, Vector<FileLine>& lines);
   static void freeLines(Vector<FileLine>& lines);

   // ---- state, for tests and the drawing
   U32 lineCount() const { return mLines.size(); }
   const FileLine& line(U32 index) const { return mLines[index]; }
   InternedString fileName() const { return mFileName; }
   S32 selectionStart() const { return mBlockStart; }
   S32 selectionEnd() const { return mBlockEnd; }
   S32 findLine() const { return mFindLineNumber; }
   const char* watchName() const { return mMouseOverVariable; }
   // The column of the character under local x on a line (index from 0);
   // -1 for an empty line or x beyond the text.
   S32 columnAt(U32 lineIndex, S32 localX);

private:
   void computeCellSize();
   void scrollToLine(S32 line);
   // The $ or % name under local point p; false when none.
   bool findMouseOverVariable(const Point2I& local);
   bool validLine(S32 line) const { return line >= 1 && line <= S32(mLines.size()); }
   // Raises a callback with one text argument; false when it deleted the view.
   bool raise(const char* callback, const char* argument);

   Vector<FileLine> mLines;
   InternedString mFileName;
   InternedString mPCFileName;   // the executing file
   S32 mPCCurrentLine;           // the executing line, -1 none
   bool mbMouseDragging;         // a text selection is in progress
   S32 mMouseDownChar;           // the selection's anchor column
   S32 mBlockStart;              // the selected columns of the selected row; -1 none
   S32 mBlockEnd;
   char mMouseOverVariable[NameBufferSize];
   S32 mMouseOverValueStart;
   S32 mMouseOverValueEnd;
   char mReportedWatch[NameBufferSize];   // the name last given to DbgSetCursorWatch
   char mFindString[NameBufferSize];
   S32 mFindLineNumber;          // line of the last match, -1 none
   S32 mFindColumn;              // its start column
};
