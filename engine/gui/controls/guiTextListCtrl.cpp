#include "gui/controls/guiTextListCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiTextListCtrl);

namespace
{
   // The text from column `column` to the end; empty when the row has
   // fewer columns.
   const char* columnKey(const std::string& text, S32 column)
   {
      const char* p = text.c_str();
      for (S32 i = 0; i < column; i++)
      {
         const char* tab = std::strchr(p, '\t');
         if (!tab)
            return "";
         p = tab + 1;
      }
      return p;
   }

   const char* returnText(const std::string& text)
   {
      static std::string buffer;
      buffer = text;
      return buffer.c_str();
   }
}

GuiTextListCtrl::GuiTextListCtrl()
   : mEnumerate(false), mResizeCell(true), mFitParentWidth(true), mClipColumnText(false)
{
   mActive = true;
   mGridDims.set(1, 0);
   mColumnOffsets.push_back(0);
}

GuiTextListCtrl::~GuiTextListCtrl() = default;

void GuiTextListCtrl::registerFields()
{
   Parent::registerFields();
   declareField("enumerate", TypeBool, Offset(mEnumerate, GuiTextListCtrl));
   declareField("resizeCell", TypeBool, Offset(mResizeCell, GuiTextListCtrl));
   declareProtectedField(
      "columns", TypeS32Vector, Offset(mColumnOffsets, GuiTextListCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinateList(static_cast<GuiTextListCtrl*>(o)->mColumnOffsets, t, "GuiTextListCtrl::columns");
      },
      &defaultProtectedGetFn);
   declareField("fitParentWidth", TypeBool, Offset(mFitParentWidth, GuiTextListCtrl));
   declareField("clipColumnText", TypeBool, Offset(mClipColumnText, GuiTextListCtrl));
}

void GuiTextListCtrl::onRemove()
{
   clear();
   Parent::onRemove();
}

bool GuiTextListCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   forgetWidths();   // a new font measures anew
   setGridSize(mGridDims);
   return true;
}

// ---------------------------------------------------------------------------
// Rows

void GuiTextListCtrl::closeUpRows() const
{
   if (mRemovedRows == 0)
      return;
   mRowsWalked += mRows.size();
   mRows.erase(std::remove_if(mRows.begin(), mRows.end(), [](const TextListEntry& e) { return e.removed; }),
               mRows.end());
   mRemovedRows = 0;
   mIdsKnown = false;   // the rows moved
}

void GuiTextListCtrl::indexIds() const
{
   if (mIdsKnown)
      return;
   mIds.clear();
   mRowsWalked += mRows.size();
   for (size_t i = 0; i < mRows.size(); i++)
   {
      if (mRows[i].removed)
         continue;
      auto at = mIds.find(mRows[i].id);
      if (at == mIds.end())
         mIds.emplace(mRows[i].id, IdRows{U32(i), 1});
      else
         at->second.count++;
   }
   mIdsKnown = true;
}

S32 GuiTextListCtrl::slotOfId(S32 id) const
{
   indexIds();
   auto at = mIds.find(id);
   return at == mIds.end() ? -1 : S32(at->second.first);
}

void GuiTextListCtrl::noteRowAppended(U32 slot)
{
   countWidth(mRows[slot]);
   if (!mIdsKnown)
      return;
   auto at = mIds.find(mRows[slot].id);
   if (at == mIds.end())
      mIds.emplace(mRows[slot].id, IdRows{slot, 1});
   else
      at->second.count++;
}

void GuiTextListCtrl::dropSlot(U32 slot)
{
   TextListEntry& entry = mRows[slot];
   uncountWidth(entry);
   if (mIdsKnown)
   {
      auto at = mIds.find(entry.id);
      if (at != mIds.end() && --at->second.count == 0)
         mIds.erase(at);
      else if (at != mIds.end() && at->second.first == slot)
      {
         // The next row with the same id becomes the first.
         U32 next = slot + 1;
         while (next < mRows.size() && (mRows[next].removed || mRows[next].id != entry.id))
            next++;
         mRowsWalked += next - slot;
         at->second.first = next;
      }
   }
   std::string().swap(entry.text);   // the text is freed now
   entry.removed = true;
   mRemovedRows++;
   // A list mostly of removed rows is closed up, so its array stays within
   // twice its rows.
   if (mRemovedRows > 64 && mRemovedRows > mRows.size() / 2)
      closeUpRows();
}

void GuiTextListCtrl::afterRowRemoved()
{
   setGridSize(Point2I(1, rowCount()));
   selectCell(-1, -1);
}

void GuiTextListCtrl::addRowEntry(S32 id, const char* text)
{
   TextListEntry entry;
   entry.text = text ? text : "";
   entry.id = id;
   mRows.push_back(std::move(entry));
   noteRowAppended(U32(mRows.size() - 1));
   setGridSize(Point2I(1, rowCount()));
}

void GuiTextListCtrl::insertRowEntry(S32 id, const char* text, S32 index)
{
   // A negative index inserts at the front.
   closeUpRows();
   TextListEntry entry;
   entry.text = text ? text : "";
   entry.id = id;
   const S32 at = mRows.empty() ? 0 : std::max(std::min(index, rowCount()), 0);
   if (at == rowCount())
   {
      mRows.push_back(std::move(entry));
      noteRowAppended(U32(at));
   }
   else
   {
      mRowsWalked += mRows.size() - size_t(at);
      mRows.insert(mRows.begin() + at, std::move(entry));
      countWidth(mRows[size_t(at)]);
      mIdsKnown = false;   // the rows after it moved
   }
   setGridSize(Point2I(1, rowCount()));
}

// Finding a row by index, or the index of a row, steps over the removed rows
// before it rather than closing the list up: closing up moves the rows and
// so indexes every id again, which a script that removes rows one by one by
// index (removeRow(getRowNumById(id))) would pay for each row.
U32 GuiTextListCtrl::slotOfIndex(S32 index) const
{
   if (mRemovedRows == 0)
      return U32(index);
   U32 slot = 0;
   for (S32 live = -1;; slot++)
   {
      if (!mRows[slot].removed && ++live == index)
         break;
   }
   mRowsWalked += slot + 1;
   return slot;
}

S32 GuiTextListCtrl::indexOfSlot(U32 slot) const
{
   if (mRemovedRows == 0)
      return S32(slot);
   S32 index = 0;
   for (U32 i = 0; i < slot; i++)
      index += mRows[i].removed ? 0 : 1;
   mRowsWalked += slot;
   return index;
}

void GuiTextListCtrl::removeRowAt(S32 index)
{
   if (index < 0 || index >= rowCount())
      return;
   dropSlot(slotOfIndex(index));
   afterRowRemoved();
}

void GuiTextListCtrl::removeRowById(S32 id)
{
   const S32 slot = slotOfId(id);
   if (slot < 0)
      return;
   dropSlot(U32(slot));
   afterRowRemoved();
}

S32 GuiTextListCtrl::findRowById(S32 id) const
{
   const S32 slot = slotOfId(id);
   return slot < 0 ? -1 : indexOfSlot(U32(slot));
}

const GuiTextListCtrl::TextListEntry* GuiTextListCtrl::rowById(S32 id) const
{
   const S32 slot = slotOfId(id);
   return slot < 0 ? nullptr : &mRows[size_t(slot)];
}

S32 GuiTextListCtrl::findRowByText(const char* text) const
{
   closeUpRows();
   for (size_t i = 0; i < mRows.size(); i++)
   {
      mRowsWalked++;
      if (strcasecmp(mRows[i].text.c_str(), text ? text : "") == 0)
         return S32(i);
   }
   return -1;
}

void GuiTextListCtrl::setRowById(S32 id, const char* text)
{
   const S32 slot = slotOfId(id);
   if (slot < 0)
      addRowEntry(id, text);
   else
   {
      TextListEntry& entry = mRows[size_t(slot)];
      uncountWidth(entry);
      entry.text = text ? text : "";
      countWidth(entry);
      setGridSize(Point2I(1, rowCount()));
   }
   requestRedraw();
}

void GuiTextListCtrl::setRowActive(S32 id, bool active)
{
   const S32 slot = slotOfId(id);
   if (slot < 0)
      return;
   TextListEntry& entry = mRows[size_t(slot)];
   if (entry.active == active)
      return;
   entry.active = active;
   if (!active && mChosenCell.y >= 0 && mChosenCell.y == findRowById(id))
      selectCell(-1, -1);
   requestRedraw();
}

bool GuiTextListCtrl::isRowActive(S32 id) const
{
   const TextListEntry* entry = rowById(id);
   return entry && entry->active;
}

void GuiTextListCtrl::clear()
{
   // All rows go at once and the list is sized once: the same end as
   // removing them one by one.
   mRows.clear();
   mRemovedRows = 0;
   mIds.clear();
   mIdsKnown = true;
   mWidths.clear();
   setGridSize(Point2I(1, 0));
   mHoverCell.set(-1, -1);
   selectCell(-1, -1);
}

S32 GuiTextListCtrl::getSelectedId() const
{
   if (mChosenCell.y < 0 || mChosenCell.y >= rowCount())
      return -1;
   return row(mChosenCell.y).id;
}

void GuiTextListCtrl::sortRows(S32 column, bool increasing)
{
   if (rowCount() < 2)
      return;
   closeUpRows();
   std::sort(mRows.begin(), mRows.end(), [column, increasing](const TextListEntry& a, const TextListEntry& b) {
      int c = strcasecmp(columnKey(a.text, column), columnKey(b.text, column));
      return increasing ? c < 0 : c > 0;
   });
   mIdsKnown = false;
}

void GuiTextListCtrl::sortRowsNumeric(S32 column, bool increasing)
{
   if (rowCount() < 2)
      return;
   closeUpRows();
   std::sort(mRows.begin(), mRows.end(), [column, increasing](const TextListEntry& a, const TextListEntry& b) {
      F32 d = F32(std::strtod(columnKey(a.text, column), nullptr)) - F32(std::strtod(columnKey(b.text, column), nullptr));
      return increasing ? d < 0.0f : d > 0.0f;
   });
   mIdsKnown = false;
}

// ---------------------------------------------------------------------------
// Value, choice, keys

const char* GuiTextListCtrl::getValue()
{
   if (mChosenCell.y < 0 || mChosenCell.y >= rowCount())
      return "";
   return returnText(row(mChosenCell.y).text);
}

void GuiTextListCtrl::setValue(const char* value)
{
   S32 index = findRowByText(value);
   if (index >= 0)
      selectCell(0, index);
   else
      selectCell(-1, -1);
}

void GuiTextListCtrl::cellChosen(Point2I cell)
{
   if (cell.y < 0 || cell.y >= rowCount())
      return;
   char id[16];
   std::snprintf(id, sizeof(id), "%d", row(cell.y).id);
   std::string text = row(cell.y).text;
   HandlerGuard guard(this);
   Con::executeArgs(this, 3, "onSelect", id, text.c_str());
   if (!guard.gone() && mCommand && *mCommand)
      Con::evalString(mCommand);
}

bool GuiTextListCtrl::onKeyDown(const ControlEvent& event)
{
   if (!mVisible || !mActive || !mAwake)
      return true;
   const S32 n = rowCount(), h = mCellExtent.y;
   S32 s = mChosenCell.y;
   S32 delta = 0;
   // Return and Delete run script that may delete the list.
   HandlerGuard guard(this);
   switch (event.keyCode)
   {
   case KEY_RETURN:
      if (mAltCommand && *mAltCommand)
         Con::evalString(mAltCommand);
      break;
   case KEY_END:
      if (n > 0)
         s = n - 1;
      delta = n * h + 1;
      break;
   case KEY_HOME:
      if (n > 0)
         s = 0;
      delta = -(n * h) - 1;
      break;
   case KEY_LEFT:
   case KEY_UP:
      if (s >= 1)
      {
         s--;
         delta = -h;
      }
      break;
   case KEY_RIGHT:
   case KEY_DOWN:
      if (s < n - 1)
      {
         s++;
         delta = h;
      }
      break;
   case KEY_DELETE:
      if (s >= 0 && s < n)
      {
         char id[16];
         std::snprintf(id, sizeof(id), "%d", row(s).id);
         Con::executeArgs(this, 2, "onDeleteKey", id);
      }
      break;
   default: return Parent::onKeyDown(event);
   }
   if (guard.gone())
      return true;
   mChosenCell.y = s;
   if (GuiScrollCtrl* parent = dynamic_cast<GuiScrollCtrl*>(getParent()))
      parent->scrollByAmount(0, delta);
   return true;
}

// ---------------------------------------------------------------------------
// Sizes and drawing

S32 GuiTextListCtrl::rowWidth(const std::string& text) const
{
   S32 width = 1;
   GFont* font = mFont.get();
   const char* p = text.c_str();
   for (U32 i = 0; i < mColumnOffsets.size(); i++)
   {
      const char* tab = std::strchr(p, '\t');
      U32 len = tab ? U32(tab - p) : U32(std::strlen(p));
      if (mColumnOffsets[i] >= 0 && font)
         width = std::max(width, mColumnOffsets[i] + S32(font->measureN(reinterpret_cast<const UTF8*>(p), len)));
      if (!tab)
         break;
      p = tab + 1;
   }
   return width;
}

bool GuiTextListCtrl::widthsCounted() const
{
   if (!mWidthsFont || mWidthsFont != mFont.get() || mWidthsColumns.size() != mColumnOffsets.size())
      return false;
   for (U32 i = 0; i < mColumnOffsets.size(); i++)
      if (mWidthsColumns[i] != mColumnOffsets[i])
         return false;
   return true;
}

void GuiTextListCtrl::countWidth(TextListEntry& entry)
{
   if (!widthsCounted())
      return;
   entry.width = rowWidth(entry.text);
   mMeasures++;
   mWidths[entry.width]++;
}

void GuiTextListCtrl::uncountWidth(const TextListEntry& entry)
{
   if (!widthsCounted())
      return;
   auto at = mWidths.find(entry.width);
   if (at != mWidths.end() && --at->second <= 0)
      mWidths.erase(at);
}

S32 GuiTextListCtrl::widestRow()
{
   if (!widthsCounted())
   {
      mWidths.clear();
      mWidthsFont = mFont.get();
      mWidthsColumns = mColumnOffsets;
      mRowsWalked += mRows.size();
      for (TextListEntry& entry : mRows)
         if (!entry.removed)
            countWidth(entry);
   }
   // 1 for an empty list, as for a row without text.
   return mWidths.empty() ? 1 : std::max(1, mWidths.rbegin()->first);
}

void GuiTextListCtrl::setGridSize(const Point2I& size)
{
   mGridDims = size;
   if (GFont* font = mFont.get())
   {
      GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
      if (size.x == 1 && mFitParentWidth)
      {
         if (scroll)
            mCellExtent.x = scroll->getContentExtent().x;
      }
      else
         mCellExtent.x = widestRow() + 8;
      mCellExtent.y = font->getHeight() + 2;
   }
   resize(mPosition, Point2I(size.x * mCellExtent.x + mHeaderExtent.x, size.y * mCellExtent.y + mHeaderExtent.y));
}

void GuiTextListCtrl::setListColor(const TextListEntry& entry, bool selected, bool mouseOver, RectI highlight)
{
   const GuiControlProfile* p = mProfile;
   if (!entry.active)
      qgl::setModulationColor(p->mFontColors[GuiControlProfile::FontColorNA]);
   else if (selected || (mouseOver && p->mMouseOverSelected))
   {
      qgl::fillRect(highlight, p->mBorderColorHL);
      qgl::fillRect(RectI(highlight.point.x + 1, highlight.point.y + 1, highlight.extent.x - 2, highlight.extent.y - 2),
                    p->mFillColorHL);
      qgl::setModulationColor(p->mFontColors[GuiControlProfile::FontColorHL]);
   }
   else if (mouseOver)
      qgl::setModulationColor(p->mFontColors[GuiControlProfile::FontColorHL]);
   else
      qgl::setModulationColor(p->mFontColors[GuiControlProfile::FontColor]);
}

void GuiTextListCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   closeUpRows();
   // The columns after the last one whose left edge lies left of the area
   // drawn cannot show: the rows' texts are walked no further.
   const S64 cellX = S64(offset.x) + mHeaderExtent.x;
   const S64 right = S64(updateRect.point.x) + updateRect.extent.x;
   S32 last = -1;
   for (U32 i = 0; i < mColumnOffsets.size(); i++)
      if (mColumnOffsets[i] >= 0 && cellX + mColumnOffsets[i] + 4 < right)
         last = S32(i);
   mColumnsToWalk = last + 1;
   Parent::onRender(offset, updateRect);
   mColumnsToWalk = -1;
}

void GuiTextListCtrl::drawColumns(Point2I offset, const char* text)
{
   GFont* font = mFont.get();
   if (!font)
      return;
   const char* p = text;
   const U32 count = mColumnOffsets.size();
   const U32 walk = mColumnsToWalk >= 0 ? std::min(count, U32(mColumnsToWalk)) : count;
   const RectI clip = qgl::getClipRect();
   const S64 clipLeft = clip.point.x, clipRight = S64(clip.point.x) + clip.extent.x;
   for (U32 i = 0; i < walk; i++)
   {
      const char* tab = std::strchr(p, '\t');
      U32 len = tab ? U32(tab - p) : U32(std::strlen(p));
      S32 c = mColumnOffsets[i];
      const S64 x = S64(offset.x) + c + 4;
      // Only a column that reaches into the clip is drawn: one starting
      // right of it never does, one starting left of it when its text does.
      const bool shows = c >= 0 && x < clipRight &&
                         (x >= clipLeft || x + S64(font->measureN(reinterpret_cast<const UTF8*>(p), len)) > clipLeft);
      if (shows)
      {
         Point2I at(S32(x), offset.y);
         RectI saved = clip;
         bool clipped = false;
         if (mClipColumnText && i + 1 < count)
         {
            RectI box(at.x, offset.y, mColumnOffsets[i + 1] - c - 4, mCellExtent.y);
            if (box.clipTo(saved))
            {
               qgl::setClipRect(box);
               clipped = true;
            }
         }
         qgl::drawTextLimited(*font, at, reinterpret_cast<const UTF8*>(p), len, mProfile->mFontColors);
         if (clipped)
            qgl::setClipRect(saved);
      }
      if (!tab)
         break;
      p = tab + 1;
   }
}

void GuiTextListCtrl::drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   if (cell.y < 0 || cell.y >= rowCount())
      return;
   const TextListEntry& entry = row(cell.y);
   setListColor(entry, selected, mouseOver, RectI(offset.x, offset.y - 1, mCellExtent.x, mCellExtent.y + 2));
   drawColumns(offset, entry.text.c_str());
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiTextListCtrl, getSelectedId, S32, 2, 2, "Get the ID of the currently selected item.")
{
   return object->getSelectedId();
}

ConsoleMethod(GuiTextListCtrl, setSelectedById, void, 3, 3,
              "(int id)Finds the specified entry by id, then marks its row as selected.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   S32 index = object->findRowById(strToInt(argv[2]));
   if (index >= 0)
      object->selectCell(0, index);
}

ConsoleMethod(GuiTextListCtrl, setSelectedRow, void, 3, 3, "(int rowNum)Selects the specified row.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->selectCell(0, strToInt(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, getSelectedRow, S32, 2, 2, "getSelectedRow - returns row index (not ID)")
{
   return object->selectedCell().y;
}

ConsoleMethod(GuiTextListCtrl, clearSelection, void, 2, 2, "Set the selection to nothing.")
{
   object->selectCell(-1, -1);
}

ConsoleMethod(GuiTextListCtrl, addRow, S32, 4, 5,
              "(int id, string text, int index=0)Returns row number of the new item.")
{
   S32 before = object->rowCount();
   if (argc == 5)
      object->insertRowEntry(strToInt(argv[2]), argv[3], strToInt(argv[4]));
   else
      object->addRowEntry(strToInt(argv[2]), argv[3]);
   return before;
}

ConsoleMethod(GuiTextListCtrl, setRowById, void, 4, 4, "(int id, string text)")
{
   object->setRowById(strToInt(argv[2]), argv[3]);
}

ConsoleMethod(GuiTextListCtrl, sort, void, 3, 4,
              "(int columnID, bool increasing=false)Performs a standard (alphabetical) sort on the values in the "
              "specified column.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->sortRows(strToInt(argv[2]), argc == 4 ? strToBool(argv[3]) : true);
}

ConsoleMethod(GuiTextListCtrl, sortNumerical, void, 3, 4,
              "(int columnID, bool increasing=false)Perform a numerical sort on the values in the specified column.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->sortRowsNumeric(strToInt(argv[2]), argc == 4 ? strToBool(argv[3]) : true);
}

ConsoleMethod(GuiTextListCtrl, clear, void, 2, 2, "Clear the list.")
{
   object->clear();
}

ConsoleMethod(GuiTextListCtrl, rowCount, S32, 2, 2, "Get the number of rows.")
{
   return object->rowCount();
}

ConsoleMethod(GuiTextListCtrl, getRowId, S32, 3, 3, "(int index)Get the row ID for an index.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   S32 index = strToInt(argv[2]);
   if (index < 0 || index >= object->rowCount())
      return -1;
   return object->row(index).id;
}

ConsoleMethod(GuiTextListCtrl, getRowTextById, const char*, 3, 3, "(int id)Get the text of a row with the specified id.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   const GuiTextListCtrl::TextListEntry* entry = object->rowById(strToInt(argv[2]));
   return entry ? returnText(entry->text) : "";
}

ConsoleMethod(GuiTextListCtrl, getRowNumById, S32, 3, 3, "(int id)Get the row number for a specified id.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   return object->findRowById(strToInt(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, getRowText, const char*, 3, 3,
              "(int index)Get the text of the row with the specified index.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   S32 index = strToInt(argv[2]);
   if (index < 0 || index >= object->rowCount())
      return "";
   return returnText(object->row(index).text);
}

ConsoleMethod(GuiTextListCtrl, removeRowById, void, 3, 3, "(int id)Remove row with the specified id.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->removeRowById(strToInt(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, removeRow, void, 3, 3, "(int index)Remove a row from the table, based on its index.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->removeRowAt(strToInt(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, scrollVisible, void, 3, 3, "(int rowNum)Scroll so the specified row is visible.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->scrollCellVisible(0, strToInt(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, findTextIndex, S32, 3, 3,
              "(string needle)Find needle in the list, and return the row number it was found in.")
{
   return object->findRowByText(argv[2]);
}

ConsoleMethod(GuiTextListCtrl, setRowActive, void, 4, 4, "(int rowNum, bool active)Mark a specified row as active/not.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setRowActive(strToInt(argv[2]), strToBool(argv[3]));
}

ConsoleMethod(GuiTextListCtrl, isRowActive, bool, 3, 3, "(int rowNum)Is the specified row currently active?")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   return object->isRowActive(strToInt(argv[2]));
}
