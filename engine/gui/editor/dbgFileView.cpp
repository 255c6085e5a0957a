/*
 * Shows a script file as a one-column grid of text rows and turns clicks into script callbacks.
 * openFile reads and splits the file into mLines, from which the grid size, the searches, the
 * mouse handling and drawCell all work. Line numbers passed in by scripts count from 1, while rows
 * and columns count from 0. Selected text is one half-open column range, mBlockStart to mBlockEnd,
 * on the chosen row. Callbacks may delete the view, so code that runs them checks a HandlerGuard,
 * or the result of raise, before it touches members again.
 */
#include "gui/editor/dbgFileView.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <cctype>
#include <cstdio>
#include <cstring>

IMPLEMENT_CONOBJECT(DbgFileView);

namespace
{
   // Copies text into a fixed buffer, cut to fit.
   void copyBounded(char* buffer, U32 size, const char* text, U32 length)
   {
      // The size must be at least 1, since size - 1 is unsigned and would wrap at 0. A 300-byte
      // name in a 256-byte buffer keeps its first 255 bytes and the terminator.
      if (length > size - 1)
         length = size - 1;
      std::memcpy(buffer, text, length);
      buffer[length] = '\0';
   }

   bool isNameChar(char c)
   {
      // The colon lets a name with a namespace, such as $Pref::Video, count as one word. The cast
      // is needed because isalnum is undefined for negative char values.
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':';
   }

   // Case-blind comparison of n bytes.
   bool sameText(const char* a, const char* b, U32 n)
   {
      // There is no test for a terminator, so both texts must hold n bytes. findString ensures
      // this by stopping its columns in time.
      for (U32 i = 0; i < n; i++)
         if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
      return true;
   }
}

DbgFileView::DbgFileView()
   : mFileName(nullptr), mPCFileName(nullptr), mPCCurrentLine(-1), mbMouseDragging(false), mMouseDownChar(-1),
     mBlockStart(-1), mBlockEnd(-1), mMouseOverValueStart(-1), mMouseOverValueEnd(-1), mFindLineNumber(-1),
     mFindColumn(-1)
{
   mMouseOverVariable[0] = '\0';
   mReportedWatch[0] = '\0';
   mFindString[0] = '\0';
   mGridDims.set(1, 0);
}

DbgFileView::~DbgFileView()
{
   freeLines(mLines);
}

// ---- loading

void DbgFileView::splitLines(const char* bytes, U32 size, Vector<FileLine>& lines)
{
   U32 start = 0;
   while (start < size)
   {
      U32 end = start;
      while (end < size && bytes[end] != '\n')
         end++;
      const bool ended = end < size;
      if (!ended && end == start)
         break;   // nothing after the last line end
      // Room for every byte with tabs made three spaces.
      U32 room = 1;
      // Room starts at 1 for the terminator. Carriage returns are counted though they are dropped
      // later, so the block may be slightly larger than needed: a tab, one letter and a carriage
      // return reserve 6 bytes and use 5.
      for (U32 i = start; i < end; i++)
         room += bytes[i] == '\t' ? 3 : 1;
      char* text = static_cast<char*>(V_ALLOC(room));
      U32 out = 0;
      // Carriage returns are dropped wherever they stand, not just before a line end. A zero byte
      // becomes a space, since it would otherwise end the text early for strlen and the font.
      for (U32 i = start; i < end; i++)
      {
         if (bytes[i] == '\r')
            continue;
         if (bytes[i] == '\t')
         {
            text[out++] = ' ';
            text[out++] = ' ';
            text[out++] = ' ';
         }
         else
            text[out++] = bytes[i] ? bytes[i] : ' ';
      }
      text[out] = '\0';
      FileLine line;
      line.breakable = 0;
      line.hasBreakpoint = 0;
      line.text = text;
      // The vector now owns the text through a plain pointer. FileLine has no destructor, so the
      // lines must go through freeLines before the vector is dropped.
      lines.push_back(line);
      start = end + 1;
   }
}

void DbgFileView::freeLines(Vector<FileLine>& lines)
{
   // The texts are freed first because clear alone would lose the pointers to them.
   for (FileLine& line : lines)
      V_FREE(line.text);
   lines.clear();
}

bool DbgFileView::openFile(const char* path)
{
   if (!path || !*path)
      return false;
   // Interned names can be compared by pointer, which the test below and the executing-file test
   // in drawCell rely on. Opening the file already shown succeeds without reading it again, so its
   // breakpoint marks and selection stay.
   InternedString name = gStringTable->intern(path);
   if (name == mFileName)
      return true;
   U32 size = 0;
   char* text = nullptr;
   if (gResourceManager && gResourceManager->fileSize(name) != 0)
      text = gResourceManager->readWholeFile(gResourceManager->locate(name), &size);
   // An empty file counts as a failure, even when a buffer came back. Nothing of the view has
   // changed yet, so the file shown before stays in place.
   if (!text || size == 0)
   {
      if (text)
         V_FREE(text);
      Con::error("DbgFileView: unable to open file %s.", path);
      return false;
   }
   // The old lines go only once the new text is in memory. The grid is set to no rows while the
   // lines are replaced and gets its real size at the end, after the cells are measured.
   freeLines(mLines);
   setGridSize(Point2I(1, 0));
   splitLines(text, size, mLines);
   V_FREE(text);
   // mPCFileName is left alone, so the execution arrow returns when the executing file is opened
   // again.
   mFileName = name;
   mbMouseDragging = false;
   mBlockStart = mBlockEnd = -1;
   // The find position refers to the old lines. With -1 here, the next findString starts at the
   // top even for the same text.
   mFindLineNumber = -1;
   computeCellSize();
   setGridSize(Point2I(1, S32(mLines.size())));
   return true;
}

void DbgFileView::computeCellSize()
{
   // Without a font the cell size stays as it was; onWake measures again for that reason.
   GFont* font = getFont();
   if (!font)
      return;
   S32 widest = 0;
   for (const FileLine& line : mLines)
   {
      const S32 width = S32(font->measure(reinterpret_cast<const UTF8*>(line.text)));
      if (width > widest)
         widest = width;
   }
   // The width covers the gutter and the widest line, and the row is two pixels taller than the
   // font. A widest line of 200 and a font height of 14 give cells of 244 by 16.
   mCellExtent.set(widest + TextStart > 0 ? widest + TextStart : 1, font->getHeight() + 2);
}

bool DbgFileView::onWake()
{
   if (!Parent::onWake())
      return false;
   mbMouseDragging = false;
   mMouseOverVariable[0] = '\0';
   mMouseOverValueStart = mMouseOverValueEnd = -1;
   computeCellSize();
   setGridSize(Point2I(1, S32(mLines.size())));
   return true;
}

// ---- lines, breakpoints, the executing line

void DbgFileView::scrollToLine(S32 line)
{
   GuiControl* parent = getParent();
   if (!parent || !validLine(line))
      return;
   const S32 rowHeight = mCellExtent.y;
   const S32 top = mPosition.y + rowHeight * (line - 1);
   const S32 parentHeight = parent->getExtent().y;
   if (top < 0 || top > parentHeight - rowHeight)
   {
      S32 y = -(rowHeight * (line - 5));
      const S32 lowest = parentHeight - mExtent.y;
      if (y < lowest)
         y = lowest;
      if (y > 0)
         y = 0;
      resize(Point2I(mPosition.x, y), mExtent);
   }
   // Selecting comes last because its callbacks may delete the view.
   selectCell(0, line - 1);
}

void DbgFileView::setCurrentLine(S32 line, bool selected)
{
   // A selected line becomes the executing line of the file now shown; otherwise the call just
   // scrolls. Clearing the block makes drawCell fill the whole row. A negative line means nothing
   // is executing, and then there is nothing to scroll to.
   if (selected)
   {
      mPCFileName = mFileName;
      mPCCurrentLine = line;
      mBlockStart = mBlockEnd = -1;
      if (line < 0)
         return;
   }
   scrollToLine(line);
}

const char* DbgFileView::getCurrentLine()
{
   char* out = Con::resultBuffer(256);
   // Before anything has executed the result is an empty file name, a tab and -1. Longer text is
   // cut to 255 bytes.
   std::snprintf(out, 256, "%s\t%d", mPCFileName ? mPCFileName : "", mPCCurrentLine);
   return out;
}

void DbgFileView::clearBreakPositions()
{
   for (FileLine& line : mLines)
   {
      line.breakable = 0;
      line.hasBreakpoint = 0;
   }
}

void DbgFileView::setBreakPosition(S32 line)
{
   if (validLine(line))
      mLines[U32(line - 1)].breakable = 1;
}

void DbgFileView::setBreak(S32 line)
{
   // Separate from the breakable mark: the number sign is drawn for this one alone, but a gutter
   // click does nothing unless the line is also breakable.
   if (validLine(line))
      mLines[U32(line - 1)].hasBreakpoint = 1;
}

void DbgFileView::removeBreak(S32 line)
{
   if (validLine(line))
      mLines[U32(line - 1)].hasBreakpoint = 0;
}

// ---- finding

bool DbgFileView::findString(const char* text)
{
   if (!text || !*text)
      return false;
   const U32 length = U32(std::strlen(text));
   U32 firstLine = 0;
   S32 firstColumn = 0;
   // The same text, in whatever case, continues one column after the last match, so overlapping
   // matches are found: "aa" in "aaa" matches at 0, then at 1. Other text starts from the top and
   // is remembered.
   if (mFindLineNumber >= 0 && strCompareNoCase(text, mFindString) == 0)
   {
      firstLine = U32(mFindLineNumber);
      firstColumn = mFindColumn + 1;
   }
   else
      copyBounded(mFindString, sizeof(mFindString), text, length);

   // A match lies within one line. The column limit keeps the comparison inside the text: in a
   // line of 10 characters, a text of 4 is tried up to column 6.
   for (U32 i = firstLine; i < mLines.size(); i++)
   {
      const char* line = mLines[i].text;
      const S32 lineLength = S32(std::strlen(line));
      for (S32 c = i == firstLine ? firstColumn : 0; c + S32(length) <= lineLength; c++)
         if (sameText(line + c, text, length))
         {
            // The position is stored before scrolling, since the members may be gone afterwards.
            // The result is true even then, because the text was found.
            mFindLineNumber = S32(i);
            mFindColumn = c;
            HandlerGuard guard(this);
            scrollToLine(S32(i) + 1);   // its selection callbacks may delete the view
            if (guard.gone())
               return true;
            mBlockStart = c;
            mBlockEnd = c + S32(length);
            return true;
         }
   }
   // A failed search forgets the position, so asking again for the same text starts over from the
   // top.
   mBlockStart = mBlockEnd = -1;
   mFindLineNumber = -1;
   mChosenCell.set(-1, -1);
   requestRedraw();
   return false;
}

// ---- the mouse

S32 DbgFileView::columnAt(U32 lineIndex, S32 localX)
{
   GFont* font = getFont();
   if (!font || lineIndex >= mLines.size())
      return -1;
   const UTF8* text = reinterpret_cast<const UTF8*>(mLines[lineIndex].text);
   const U32 length = U32(std::strlen(mLines[lineIndex].text));
   // Finds the first character whose right edge lies beyond x. With characters 8 wide and a local
   // x of 60, x is 16, the edges are 8, 16 and 24, and the result is column 2. A point in the
   // gutter gives a negative x and so column 0.
   const S32 x = localX - TextStart;
   for (U32 i = 0; i < length; i++)
      if (S32(font->measureN(text, i + 1)) > x)
         return S32(i);
   return -1;
}

bool DbgFileView::findMouseOverVariable(const Point2I& local)
{
   // A negative y must be refused here, as integer division would round a small one to row 0. The
   // height test prevents a division by zero.
   if (mCellExtent.y <= 0 || local.y < 0)
      return false;
   const U32 row = U32(local.y / mCellExtent.y);
   const S32 column = columnAt(row, local.x);
   if (column < 0)
      return false;
   const char* text = mLines[row].text;
   // Walks left over name characters to the sign that starts a variable, then right to the name's
   // end. In "x = %count;" with the mouse on column 7, start stops at 4 and end at 10, giving
   // "%count". Without a sign the stored name is left as it was.
   S32 start = column;
   while (start >= 0 && isNameChar(text[start]))
      start--;
   if (start < 0 || (text[start] != '$' && text[start] != '%'))
      return false;
   S32 end = start + 1;
   while (text[end] && isNameChar(text[end]))
      end++;
   copyBounded(mMouseOverVariable, sizeof(mMouseOverVariable), text + start, U32(end - start));
   mMouseOverValueStart = start;
   mMouseOverValueEnd = end;
   return true;
}

void DbgFileView::preRender()
{
   // Drawn again each frame, because what lies under the mouse can change without an event
   // reaching the view.
   requestRedraw();
   bool found = false;
   if (GuiCanvas* canvas = getRootCanvas())
      found = findMouseOverVariable(screenToLocal(canvas->getCursorPos()));
   if (!found)
   {
      mMouseOverVariable[0] = '\0';
      mMouseOverValueStart = mMouseOverValueEnd = -1;
   }
   // The name already given stands; a name found when a line starts
   // executing is given then, though the mouse has not moved.
   if (found && mPCCurrentLine >= 0 && std::strcmp(mReportedWatch, mMouseOverVariable) == 0)
      return;
   // Called only when the debugger's scripts define it: a view with none
   // would otherwise report a missing function every frame.
   if (!Con::isFunction("DbgSetCursorWatch"))
      return;
   // Names are reported just while a line is executing; otherwise the script receives empty text.
   const char* name = (found && mPCCurrentLine >= 0) ? mMouseOverVariable : "";
   copyBounded(mReportedWatch, sizeof(mReportedWatch), name, U32(std::strlen(name)));
   // The script gets a local copy, since it may delete the view and mReportedWatch with it. The
   // report is recorded before the call for the same reason.
   char copy[NameBufferSize];
   copyBounded(copy, sizeof(copy), name, U32(std::strlen(name)));
   HandlerGuard guard(this);
   Con::executeArgs(2, "DbgSetCursorWatch", copy);
}

bool DbgFileView::raise(const char* callback, const char* argument)
{
   // A false result means the view no longer exists, and the caller must return without using its
   // members.
   HandlerGuard guard(this);
   Con::executeArgs(this, 2, callback, argument);
   return !guard.gone();
}

void DbgFileView::onMouseDown(const ControlEvent& event)
{
   const Point2I cell = cellAt(event);
   if (!mActive || !inGrid(cell))
   {
      Parent::onMouseDown(event);
      return;
   }
   const Point2I local = screenToLocal(event.mousePoint);
   const S32 lineNumber = cell.y + 1;
   // A gutter click leaves the selection alone and just tells the scripts. The mark changes when
   // they call setBreak or removeBreak. Clicks right of x 12 but before the text select the row as
   // usual.
   if (local.x <= GutterClick)
   {
      const FileLine& line = mLines[U32(cell.y)];
      if (!line.breakable)
         return;
      char number[16];
      std::snprintf(number, sizeof(number), "%d", lineNumber);
      raise(line.hasBreakpoint ? "onRemoveBreakPoint" : "onSetBreakPoint", number);
      return;
   }

   // Kept from before the parent handles the click, so that a double click sets a watch only if
   // its row was already chosen. Two quick clicks on different rows do not count.
   const Point2I before = mChosenCell;
   HandlerGuard guard(this);
   Parent::onMouseDown(event);
   if (guard.gone())
      return;
   mBlockStart = mBlockEnd = -1;
   if (event.mouseClickCount > 1 && before == cell && findMouseOverVariable(local))
   {
      // The callback gets a copy, because the member may change or vanish while it runs.
      char name[NameBufferSize];
      copyBounded(name, sizeof(name), mMouseOverVariable, U32(std::strlen(mMouseOverVariable)));
      if (!raise("onSetWatch", name))
         return;
      mBlockStart = mMouseOverValueStart;
      mBlockEnd = mMouseOverValueEnd;
      return;
   }
   // Past the end of the text, or on an empty line, no drag starts and the row stays selected as a
   // whole.
   const S32 column = columnAt(U32(cell.y), local.x);
   if (column < 0)
      return;
   captureMouse();
   setFirstResponder();
   mMouseDownChar = column;
   mbMouseDragging = true;
}

void DbgFileView::onMouseDragged(const ControlEvent& event)
{
   if (!mbMouseDragging || mChosenCell.y < 0 || mChosenCell.y >= S32(mLines.size()))
      return;
   // The drag stays on the row chosen by the press; the mouse's height is ignored. Past the text,
   // the column becomes the line's length, and drawCell cuts the block to fit.
   const Point2I local = screenToLocal(event.mousePoint);
   S32 column = columnAt(U32(mChosenCell.y), local.x);
   if (column < 0)
      column = S32(std::strlen(mLines[U32(mChosenCell.y)].text));
   // The anchor character is included in both directions. With the anchor at 5, dragging to 2
   // selects 2 to 6 and dragging to 8 selects 5 to 9, the end being exclusive.
   if (column < mMouseDownChar)
   {
      mBlockStart = column;
      mBlockEnd = mMouseDownChar + 1;
   }
   else
   {
      mBlockStart = mMouseDownChar;
      mBlockEnd = column + 1;
   }
   requestRedraw();
}

void DbgFileView::onMouseUp(const ControlEvent&)
{
   releaseMouse();
   mbMouseDragging = false;
}

// ---- drawing

void DbgFileView::drawCell(Point2I offset, Point2I cell, bool selected, bool)
{
   GFont* font = getFont();
   if (!font || cell.y < 0 || cell.y >= S32(mLines.size()))
      return;
   const FileLine& line = mLines[U32(cell.y)];
   const ColorI* colours = mProfile->mFontColors;
   const ColorI& normal = colours[GuiControlProfile::FontColor];
   const ColorI& highlight = colours[GuiControlProfile::FontColorHL];
   auto text = [&](S32 x, const char* what, const ColorI& colour) {
      qgl::setModulationColor(colour);
      qgl::drawText(*font, Point2I(x, offset.y), reinterpret_cast<const UTF8*>(what));
   };

   if (line.hasBreakpoint)
      text(offset.x + 4, "#", highlight);
   else if (line.breakable)
      text(offset.x + 4, "-", normal);
   // The null test matters, since with no file open both names are null and would compare equal.
   if (mPCFileName && mPCFileName == mFileName && cell.y + 1 == mPCCurrentLine)
      text(offset.x + 12, "=>", highlight);

   if (selected)
   {
      const S32 length = S32(std::strlen(line.text));
      // Without a usable block on this line the whole row is filled.
      if (mBlockStart < 0 || mBlockEnd <= mBlockStart || mBlockStart > length)
         qgl::fillRect(RectI(offset.x + 42, offset.y - 3, mCellExtent.x + 4, mCellExtent.y + 6),
                       mProfile->mFillColorHL);
      else
      {
         const UTF8* bytes = reinterpret_cast<const UTF8*>(line.text);
         // The end is cut to the text, so measureN does not read past it. The fill starts at the
         // width of the text before the block.
         const S32 end = mBlockEnd < length ? mBlockEnd : length;
         const S32 before = S32(font->measureN(bytes, U32(mBlockStart)));
         const S32 width = S32(font->measureN(bytes + mBlockStart, U32(end - mBlockStart)));
         qgl::fillRect(RectI(offset.x + TextStart + before, offset.y - 3, width + 2, mCellExtent.y + 6),
                       mProfile->mFillColorHL);
      }
   }
   // Drawn after the fill, which would otherwise cover it.
   text(offset.x + TextStart, line.text, line.hasBreakpoint ? highlight : normal);
}

// ---- script methods

ConsoleMethod(DbgFileView, setCurrentLine, void, 4, 4, "(int line, bool selected)Set the current highlighted line.")
{
   ScriptNumbers numbers("DbgFileView", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setCurrentLine(strToInt(argv[2]), strToBool(argv[3]));
}

ConsoleMethod(DbgFileView, getCurrentLine, const char*, 2, 2,
              "()Get the currently executing file and line, if any.\n\n@returns A string containing the file, a tab, "
              "and then the line number. Use getField() with this.")
{
   return object->getCurrentLine();
}

ConsoleMethod(DbgFileView, open, bool, 3, 3,
              "(string filename)Open a file for viewing.\n\n@note This loads the file from the local system.")
{
   ScriptNumbers numbers("DbgFileView", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->openFile(argv[2]);
}

ConsoleMethod(DbgFileView, clearBreakPositions, void, 2, 2, "()Clear all break points in the current file.")
{
   object->clearBreakPositions();
}

ConsoleMethod(DbgFileView, setBreakPosition, void, 3, 3, "(int line)Set a breakpoint at the specified line.")
{
   // This marks the line as able to take a breakpoint, shown as a dash; setBreak places one.
   ScriptNumbers numbers("DbgFileView", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setBreakPosition(strToInt(argv[2]));
}

ConsoleMethod(DbgFileView, setBreak, void, 3, 3, "(int line)Set a breakpoint at the specified line.")
{
   ScriptNumbers numbers("DbgFileView", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setBreak(strToInt(argv[2]));
}

ConsoleMethod(DbgFileView, removeBreak, void, 3, 3, "(int line)Remove a breakpoint from the specified line.")
{
   ScriptNumbers numbers("DbgFileView", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->removeBreak(strToInt(argv[2]));
}

ConsoleMethod(DbgFileView, findString, bool, 3, 3,
              "(string findThis)Find the specified string in the currently viewed file and scroll it into view.")
{
   // The argument is not checked as a number: digits are searched for as text.
   return object->findString(argv[2]);
}
