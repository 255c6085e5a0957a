/*
 * Draws the log buffer as one grid row per entry. Before a frame, preRender compares the log's
 * length with the rows the current extent holds and, when they differ, resizes the grid; drawCell
 * then paints single rows. Entries are read only between takeLogBuffer and releaseLogBuffer, so no
 * return may skip the release.
 */
#include "gui/controls/guiConsole.h"

#include "console/console.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiTypes.h"
#include "qgl/qglDraw.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiConsole);

GuiConsole::GuiConsole()
{
   mExtent.set(1, 1);
   mCellExtent.set(1, 1);
   mGridDims.set(1, 0);
   mActive = true;
}

GuiConsole::~GuiConsole()
{
   mLogFont.release();
   mFont.release();
}

bool GuiConsole::onWake()
{
   if (!Parent::onWake())
      return false;
   mLogFont.release();
   mLogFont = mProfile->mFont;
   return true;
}

// The range is checked while the buffer is held, since the log's length can change between calls.
// Widths of 40 and 75 give 81.
S32 GuiConsole::lineWidth(S32 first, S32 last)
{
   ConsoleLogLine* entries = nullptr;
   U32 count = 0;
   Con::takeLogBuffer(&entries, &count);
   S32 width = 0;
   bool empty = first < 0 || last >= S32(count) || last < first;
   GFont* font = mLogFont.get();
   if (!empty && font)
      for (S32 i = first; i <= last; i++)
         width = std::max(width, S32(font->measure(reinterpret_cast<const UTF8*>(entries[i].text))));
   Con::releaseLogBuffer();
   return empty ? 0 : width + 6;
}

void GuiConsole::preRender()
{
   Parent::preRender();
   // The row count is worked out from the extent: 140 pixels at 14 per row stand for 10 rows. A
   // log that grew or shrank fails the equality test below and leads to a resize.
   S32 shown = mCellExtent.y > 0 ? mExtent.y / mCellExtent.y : 0;
   ConsoleLogLine* entries = nullptr;
   U32 logCount = 0;
   Con::takeLogBuffer(&entries, &logCount);
   Con::releaseLogBuffer();
   S32 count = S32(logCount);
   if (shown == count)
      return;

   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   // Must be read before the resize, which moves the bottom edge compared here.
   bool atBottom = scroll && mPosition.y + mExtent.y <= scroll->getContentPos().y + scroll->getContentExtent().y;

   // Measures just the rows past the old count. A shorter log makes the range empty, and the
   // resulting 0 keeps the column width.
   S32 width = lineWidth(shown, count - 1);
   if (width > mCellExtent.x)
      mCellExtent.set(width, mLogFont ? mLogFont->getHeight() : mCellExtent.y);
   mGridDims.set(1, count);
   resize(mPosition, Point2I(mCellExtent.x, count * mCellExtent.y));
   if (atBottom && count > 0)
      scrollCellVisible(0, count - 1);
}

void GuiConsole::drawCell(Point2I offset, Point2I cell, bool, bool)
{
   ConsoleLogLine* entries = nullptr;
   U32 count = 0;
   Con::takeLogBuffer(&entries, &count);
   GFont* font = mLogFont.get();
   // The row is checked against the log's present length, not the one preRender saw.
   if (font && cell.y >= 0 && cell.y < S32(count))
   {
      const ConsoleLogLine& entry = entries[cell.y];
      U32 colour = GuiControlProfile::FontColor;
      if (entry.level == ConsoleLevel(1))
         colour = GuiControlProfile::FontColorHL;
      else if (entry.level == ConsoleLevel(2))
         colour = GuiControlProfile::FontColorNA;
      qgl::setModulationColor(mProfile->mFontColors[colour]);
      qgl::drawText(*font, Point2I(offset.x + 3, offset.y), reinterpret_cast<const UTF8*>(entry.text),
                    mProfile->mFontColors);
      qgl::resetModulationColor();
   }
   Con::releaseLogBuffer();
}
