/*
 * Holds rows of tab-separated text, each with an id, and shows them as a grid one cell wide that
 * scripts can fill, sort, search and select from. The rows live in a store of blocks with a map
 * from id to row, so lookups by position or by id need no walk over all rows. putRow and dropRow
 * change the store and the width counts together, then setGridSize derives the control's size from
 * the row count, the font and either the scroll parent's width or the widest row. Drawing goes
 * from onRender, which limits the columns, to drawCell and drawColumns.
 */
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
      // Skips one tab per column: for "a\tb\tc" column 1 gives "b\tc". The later columns stay in
      // the key, so they decide between rows whose text in the asked column is equal. Column 0 or
      // a negative one gives the whole text.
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
      // The copy stays readable after its row is changed or deleted, but the next call overwrites
      // it, so a caller must not hold two results at once.
      buffer = text;
      return buffer.c_str();
   }
}

GuiTextListCtrl::GuiTextListCtrl()
   : mEnumerate(false), mResizeCell(true), mFitParentWidth(true), mClipColumnText(false)
{
   mActive = true;
   // One column and no rows; the single offset 0 below makes the text up to the first tab a column
   // at the left edge.
   mGridDims.set(1, 0);
   mColumnOffsets.push_back(0);
}

// The row store frees its rows and blocks in its own destructor.
GuiTextListCtrl::~GuiTextListCtrl() = default;

void GuiTextListCtrl::registerFields()
{
   Parent::registerFields();
   declareField("enumerate", TypeBool, Offset(mEnumerate, GuiTextListCtrl));
   declareField("resizeCell", TypeBool, Offset(mResizeCell, GuiTextListCtrl));
   declareProtectedField(
      "columns", TypeS32Vector, Offset(mColumnOffsets, GuiTextListCtrl),
      [](ConsoleObject* o, const char* t) {
         // Nothing is measured again here: widthsCounted compares the offsets with those last
         // measured, so widestRow notices a changed list by itself.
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
   // The row count is unchanged, but the cell height, and the width when it follows the text, come
   // from the font and are worked out again.
   setGridSize(mGridDims);
   return true;
}

// ---------------------------------------------------------------------------
// The row store

namespace
{
   // Rows a block holds before it splits in two, and fewer than which it
   // joins its next block when both fit in one.
   constexpr size_t kBlockRows = 512;
   // This is 128 rows: a block of 127 joins a next block of up to 385. A joined block holds at
   // most 512 and splits only above 1024, so inserts and removals around one size don't make
   // blocks split and join over and over.
   constexpr size_t kFewRows = kBlockRows / 4;
}

GuiTextListCtrl::Rows::~Rows()
{
   clear();
}

// The store owns its rows as well as its blocks, so pointers to rows are dead after this. The
// remembered block must be dropped too, or the next read would go through freed memory.
void GuiTextListCtrl::Rows::clear()
{
   for (Block* b : mBlocks)
   {
      for (Row* r : b->rows)
         delete r;
      delete b;
   }
   mBlocks.clear();
   mIds.clear();
   mCount = 0;
   mLastBlock = nullptr;
}

// Finds the block holding a row and sets first to the index of that block's first row. The index
// must not be negative; one at or past the end gives null and leaves first alone. The block found
// is remembered, which is why each change to the store has to reset mLastBlock.
GuiTextListCtrl::Rows::Block* GuiTextListCtrl::Rows::blockOf(S32 index, S32& first) const
{
   // The block of the last read, or the one after it, serves reads in order.
   if (mLastBlock)
   {
      if (index >= mLastFirst && index < mLastFirst + S32(mLastBlock->rows.size()))
      {
         first = mLastFirst;
         return mLastBlock;
      }
      const S32 next = mLastFirst + S32(mLastBlock->rows.size());
      if (index >= next && mLastBlock->ordinal + 1 < mBlocks.size())
      {
         // The next block starts where the remembered one ends, so a walk crossing a block border
         // needs no scan from the front.
         Block* after = mBlocks[mLastBlock->ordinal + 1];
         if (index < next + S32(after->rows.size()))
         {
            mLastBlock = after;
            mLastFirst = first = next;
            return after;
         }
      }
   }
   S32 start = 0;
   for (Block* b : mBlocks)
   {
      mSteps++;
      if (index < start + S32(b->rows.size()))
      {
         mLastBlock = b;
         mLastFirst = first = start;
         return b;
      }
      start += S32(b->rows.size());
   }
   return nullptr;
}

// Gives null for an index past the end; a negative index has to be kept out by the caller, as
// removeRowAt does.
GuiTextListCtrl::Rows::Row* GuiTextListCtrl::Rows::at(S32 index) const
{
   S32 first = 0;
   Block* b = blockOf(index, first);
   return b ? b->rows[size_t(index - first)] : nullptr;
}

// Adds the sizes of the blocks before the row's own, unless the remembered start serves, then
// looks for the row inside its block. The row must be in the store, and the ordinals must be
// current.
S32 GuiTextListCtrl::Rows::indexOf(const Row* row) const
{
   const Block* b = row->block;
   S32 index = 0;
   if (b == mLastBlock)
      index = mLastFirst;
   else
      for (U32 i = 0; i < b->ordinal; i++)
         index += S32(mBlocks[i]->rows.size());
   const S32 inBlock = S32(std::find(b->rows.begin(), b->rows.end(), row) - b->rows.begin());
   mSteps += b->ordinal + U64(inBlock);
   return index + inBlock;
}

// An ordinal is a block's place in mBlocks, which indexOf, forgetId and blockOf rely on. Whenever
// a block is added or taken out in the middle, the blocks from there on must be numbered again.
void GuiTextListCtrl::Rows::renumberFrom(U32 ordinal)
{
   mSteps += mBlocks.size() - std::min<size_t>(ordinal, mBlocks.size());
   for (U32 i = ordinal; i < mBlocks.size(); i++)
      mBlocks[i]->ordinal = i;
}

// Takes ownership of the row. The index must lie between 0 and mCount; mCount itself appends to
// the last block, which blockOf could not find, as no row is there yet.
void GuiTextListCtrl::Rows::insert(S32 index, Row* row)
{
   Block* b = nullptr;
   S32 first = 0;
   if (mBlocks.empty())
   {
      b = new Block;
      mBlocks.push_back(b);
   }
   else if (index >= mCount)
   {
      b = mBlocks.back();
      first = mCount - S32(b->rows.size());
   }
   else
      b = blockOf(index, first);
   b->rows.insert(b->rows.begin() + (index - first), row);
   mSteps += b->rows.size();
   row->block = b;
   mCount++;
   // At 1025 rows the block keeps the first 512 and the new one gets 513. Their block pointers
   // must follow, since indexOf and erase start from them.
   if (b->rows.size() > 2 * kBlockRows)
   {
      // The later half goes into a block of its own after it.
      Block* later = new Block;
      later->rows.assign(b->rows.begin() + std::ptrdiff_t(kBlockRows), b->rows.end());
      b->rows.resize(kBlockRows);
      for (Row* r : later->rows)
         r->block = later;
      mBlocks.insert(mBlocks.begin() + b->ordinal + 1, later);
      renumberFrom(b->ordinal + 1);
   }
   // The start of the remembered block may have moved. This must come before noteId, which can
   // call indexOf, and that trusts the remembered start.
   mLastBlock = nullptr;
   noteId(row, index);
}

void GuiTextListCtrl::Rows::erase(Row* row)
{
   // Must run while the row is still in its block, because the search for the next row of the same
   // id starts from its place there.
   forgetId(row);
   Block* b = row->block;
   b->rows.erase(std::find(b->rows.begin(), b->rows.end(), row));
   mSteps += b->rows.size() + 1;
   delete row;
   mCount--;
   mLastBlock = nullptr;
   const U32 at = b->ordinal;
   if (b->rows.empty())
   {
      mBlocks.erase(mBlocks.begin() + at);
      delete b;
      // The block that followed now stands at this place and still carries its old number.
      renumberFrom(at);
      return;
   }
   // A block of few rows takes in the next when both fit in one, so the
   // blocks stay within a few times the rows over the block size.
   if (b->rows.size() < kFewRows && at + 1 < mBlocks.size() && b->rows.size() + mBlocks[at + 1]->rows.size() <= kBlockRows)
   {
      Block* next = mBlocks[at + 1];
      // The rows move over by pointer and are not copied; only the emptied block is deleted.
      for (Row* r : next->rows)
         r->block = b;
      b->rows.insert(b->rows.end(), next->rows.begin(), next->rows.end());
      mBlocks.erase(mBlocks.begin() + at + 1);
      delete next;
      renumberFrom(at + 1);
   }
}

// Ids need not be unique. The map keeps the row with the lowest index for each id, along with how
// many rows share it.
GuiTextListCtrl::Rows::Row* GuiTextListCtrl::Rows::firstWithId(S32 id) const
{
   auto at = mIds.find(id);
   return at == mIds.end() ? nullptr : at->second.first;
}

// Runs after the row is in place and counted, so index mCount - 1 means an append, which can't
// come before another row. With the first row of the id at 5, an insert at 5 pushes it to 6, and 5
// <= 6 makes the new row the first.
void GuiTextListCtrl::Rows::noteId(Row* row, S32 index)
{
   auto at = mIds.find(row->id);
   if (at == mIds.end())
   {
      mIds.emplace(row->id, IdRows{row, 1});
      return;
   }
   at->second.count++;
   // A row put in before the first of its id becomes the first.
   if (index < mCount - 1 && index <= indexOf(at->second.first))
      at->second.first = row;
}

void GuiTextListCtrl::Rows::forgetId(Row* row)
{
   auto at = mIds.find(row->id);
   if (at == mIds.end())
      return;
   // The entry goes with its last row, so a found entry always has a live first row.
   if (--at->second.count == 0)
   {
      mIds.erase(at);
      return;
   }
   if (at->second.first != row)
      return;
   // The next row with the same id becomes the first.
   const Block* b = row->block;
   // Begins just after the row itself. Every later block is searched from its start, hence k going
   // back to 0 in the outer loop.
   size_t k = size_t(std::find(b->rows.begin(), b->rows.end(), row) - b->rows.begin()) + 1;
   for (U32 i = b->ordinal; i < mBlocks.size(); i++, k = 0)
      for (const std::vector<Row*>& rows = mBlocks[i]->rows; k < rows.size(); k++)
      {
         mWalked++;
         if (rows[k]->id == row->id)
         {
            at->second.first = rows[k];
            return;
         }
      }
}

// The list only borrows the rows; they still belong to the store.
std::vector<GuiTextListCtrl::Rows::Row*> GuiTextListCtrl::Rows::flatten() const
{
   std::vector<Row*> all;
   all.reserve(size_t(mCount));
   for (Block* b : mBlocks)
      all.insert(all.end(), b->rows.begin(), b->rows.end());
   return all;
}

// Lays the blocks out anew in the given order and builds the id map again, as another row may now
// be the first of its id. Only blocks are deleted here, so the list must hold every row of the
// store exactly once.
void GuiTextListCtrl::Rows::rebuild(const std::vector<Row*>& all)
{
   for (Block* b : mBlocks)
      delete b;
   mBlocks.clear();
   mIds.clear();
   mLastBlock = nullptr;
   mCount = 0;
   mWalked += all.size();
   // Fills blocks in turn: 1300 rows give blocks of 512, 512 and 276.
   for (size_t i = 0; i < all.size(); i += kBlockRows)
   {
      Block* b = new Block;
      b->ordinal = U32(mBlocks.size());
      b->rows.assign(all.begin() + std::ptrdiff_t(i), all.begin() + std::ptrdiff_t(std::min(all.size(), i + kBlockRows)));
      for (Row* r : b->rows)
      {
         r->block = b;
         // Rows come in index order, so the first one met with an id is its first row and later
         // ones only raise the count.
         auto at = mIds.find(r->id);
         if (at == mIds.end())
            mIds.emplace(r->id, IdRows{r, 1});
         else
            at->second.count++;
      }
      mBlocks.push_back(b);
      mCount += S32(b->rows.size());
   }
}

// ---------------------------------------------------------------------------
// Rows

void GuiTextListCtrl::putRow(S32 id, const char* text, S32 index)
{
   // Null text is stored as empty. The width is counted before setGridSize, which may ask for the
   // widest row.
   Rows::Row* row = new Rows::Row;
   row->text = text ? text : "";
   row->id = id;
   mRows.insert(index, row);
   countWidth(*row);
   setGridSize(Point2I(1, rowCount()));
}

void GuiTextListCtrl::dropRow(Rows::Row* row)
{
   // The width must be taken off first, because erase deletes the row.
   uncountWidth(*row);
   mRows.erase(row);
   afterRowRemoved();
}

void GuiTextListCtrl::afterRowRemoved()
{
   // The choice is a row number, and the rows after the removed one have moved up by one. It is
   // cleared even when a different row was the chosen one.
   setGridSize(Point2I(1, rowCount()));
   selectCell(-1, -1);
}

void GuiTextListCtrl::addRowEntry(S32 id, const char* text)
{
   putRow(id, text, rowCount());
}

void GuiTextListCtrl::insertRowEntry(S32 id, const char* text, S32 index)
{
   // A negative index inserts at the front.
   putRow(id, text, std::max(std::min(index, rowCount()), 0));
}

void GuiTextListCtrl::removeRowAt(S32 index)
{
   if (index < 0 || index >= rowCount())
      return;
   dropRow(mRows.at(index));
}

void GuiTextListCtrl::removeRowById(S32 id)
{
   // With several rows of the same id only the first is removed; an unknown id does nothing.
   if (Rows::Row* row = mRows.firstWithId(id))
      dropRow(row);
}

S32 GuiTextListCtrl::findRowById(S32 id) const
{
   const Rows::Row* row = mRows.firstWithId(id);
   return row ? mRows.indexOf(row) : -1;
}

const GuiTextListCtrl::TextListEntry* GuiTextListCtrl::rowById(S32 id) const
{
   return mRows.firstWithId(id);
}

// Compares the whole row text, tabs included, ignoring case, and gives the first match or -1. Null
// is looked for as empty text. The walk can't be stopped, so entries after a match return at once.
S32 GuiTextListCtrl::findRowByText(const char* text) const
{
   S32 index = 0, found = -1;
   mRows.forEach([&](const TextListEntry& entry) {
      if (found >= 0)
         return;
      mRowsWalked++;
      if (strcasecmp(entry.text.c_str(), text ? text : "") == 0)
         found = index;
      index++;
   });
   return found;
}

void GuiTextListCtrl::setRowById(S32 id, const char* text)
{
   Rows::Row* row = mRows.firstWithId(id);
   if (!row)
      addRowEntry(id, text);
   else
   {
      // Uses the width stored in the row, so it must come before countWidth replaces that width;
      // otherwise the old width would stay counted.
      uncountWidth(*row);
      row->text = text ? text : "";
      countWidth(*row);
      setGridSize(Point2I(1, rowCount()));
   }
   requestRedraw();
}

void GuiTextListCtrl::setRowActive(S32 id, bool active)
{
   Rows::Row* row = mRows.firstWithId(id);
   if (!row || row->active == active)
      return;
   row->active = active;
   // An inactive row can't stay chosen. The test for zero or more keeps "nothing chosen" from
   // counting as a row.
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
   mWidths.clear();
   setGridSize(Point2I(1, 0));
   // The row under the mouse is gone with the others, so its number must not stay behind.
   mHoverCell.set(-1, -1);
   selectCell(-1, -1);
}

S32 GuiTextListCtrl::getSelectedId() const
{
   // The choice is a plain number kept apart from the rows, so it is checked against the present
   // count before use.
   if (mChosenCell.y < 0 || mChosenCell.y >= rowCount())
      return -1;
   return row(mChosenCell.y).id;
}

void GuiTextListCtrl::sortRows(S32 column, bool increasing)
{
   if (rowCount() < 2)
      return;
   mRows.sort([column, increasing](const TextListEntry& a, const TextListEntry& b) {
      int c = strcasecmp(columnKey(a.text, column), columnKey(b.text, column));
      return increasing ? c < 0 : c > 0;
   });
}

void GuiTextListCtrl::sortRowsNumeric(S32 column, bool increasing)
{
   if (rowCount() < 2)
      return;
   mRows.sort([column, increasing](const TextListEntry& a, const TextListEntry& b) {
      // Text that doesn't begin with a number, or a missing column, counts as 0, and "12 apples"
      // as 12. Keys are narrowed to F32, so 16777216 and 16777217 compare as equal.
      F32 d = F32(std::strtod(columnKey(a.text, column), nullptr)) - F32(std::strtod(columnKey(b.text, column), nullptr));
      return increasing ? d < 0.0f : d > 0.0f;
   });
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
   // A copy, because the onSelect script may change or remove this row while the text is still in
   // use.
   std::string text = row(cell.y).text;
   HandlerGuard guard(this);
   Con::executeArgs(this, 3, "onSelect", id, text.c_str());
   // The script may also have deleted the control, so the guard is asked before any member is
   // read.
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
      // One pixel more than the height of all rows: 10 rows of 16 pixels give 161, which covers
      // the whole list from wherever it was scrolled. Home does the same upwards.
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
      // With nothing chosen s is -1, so this key picks row 0, while the up key does nothing.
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
   // After a script has deleted the list, neither the choice nor the parent may be touched.
   if (guard.gone())
      return true;
   // The row number is set directly, not through selectCell.
   mChosenCell.y = s;
   if (GuiScrollCtrl* parent = dynamic_cast<GuiScrollCtrl*>(getParent()))
      parent->scrollByAmount(0, delta);
   return true;
}

// ---------------------------------------------------------------------------
// Sizes and drawing

S32 GuiTextListCtrl::rowWidth(const std::string& text) const
{
   // The width is the furthest right edge of any column. With offsets 0 and 100 and texts 12 and
   // 30 pixels wide it is 130. Columns with a negative offset are skipped, as in drawing, and text
   // beyond the last offset is not measured.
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

// The counts hold only for the font and column offsets they were measured with; a change of either
// makes them stale, and widestRow then measures all rows again.
bool GuiTextListCtrl::widthsCounted() const
{
   if (!mWidthsFont || mWidthsFont != mFont.get() || mWidthsColumns.size() != mColumnOffsets.size())
      return false;
   for (U32 i = 0; i < mColumnOffsets.size(); i++)
      if (mWidthsColumns[i] != mColumnOffsets[i])
         return false;
   return true;
}

// Does nothing while the counts are stale, so filling a list whose width follows its parent
// measures no text.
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
   // A width no row has any more must leave the map, since widestRow takes the largest key as the
   // answer.
   if (at != mWidths.end() && --at->second <= 0)
      mWidths.erase(at);
}

// mWidths maps each width to the number of rows having it, in rising order, so the last key is the
// widest row and removing that row needs no new measuring.
S32 GuiTextListCtrl::widestRow()
{
   if (!widthsCounted())
   {
      mWidths.clear();
      // The font and offsets are noted before the walk, because countWidth returns early while
      // they differ from the current ones.
      mWidthsFont = mFont.get();
      mWidthsColumns = mColumnOffsets;
      mRowsWalked += U64(rowCount());
      mRows.forEach([this](TextListEntry& entry) { countWidth(entry); });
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
      // A single column takes the scroll parent's content width and needs no measuring; without
      // such a parent the cell width stays as it was. Otherwise the width is the widest row plus
      // 8: the 4 pixels drawColumns leaves before the text and 4 after it.
      if (size.x == 1 && mFitParentWidth)
      {
         if (scroll)
            mCellExtent.x = scroll->getContentExtent().x;
      }
      else
         mCellExtent.x = widestRow() + 8;
      mCellExtent.y = font->getHeight() + 2;
   }
   // With a font height of 14, ten rows make cells 16 high and a control 160 high plus the header.
   // Without a font the cell size used is the last one set.
   resize(mPosition, Point2I(size.x * mCellExtent.x + mHeaderExtent.x, size.y * mCellExtent.y + mHeaderExtent.y));
}

// Sets the text colour and, for a highlighted row, also fills its background. An inactive row gets
// neither highlight nor hover colour, even when selected.
void GuiTextListCtrl::setListColor(const TextListEntry& entry, bool selected, bool mouseOver, RectI highlight)
{
   const GuiControlProfile* p = mProfile;
   if (!entry.active)
      qgl::setModulationColor(p->mFontColors[GuiControlProfile::FontColorNA]);
   else if (selected || (mouseOver && p->mMouseOverSelected))
   {
      // The whole box is filled in the border colour first, and the fill one pixel smaller on each
      // side leaves a frame of it.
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
   // The columns after the last one whose left edge lies left of the area
   // drawn cannot show: the rows' texts are walked no further.
   const S64 cellX = S64(offset.x) + mHeaderExtent.x;
   const S64 right = S64(updateRect.point.x) + updateRect.extent.x;
   S32 last = -1;
   // Offsets need not rise, so all are looked at and the last that can show is kept. With offsets
   // 0, 100 and 300 and a right edge at 200, that is column 1 and two columns are walked.
   for (U32 i = 0; i < mColumnOffsets.size(); i++)
      if (mColumnOffsets[i] >= 0 && cellX + mColumnOffsets[i] + 4 < right)
         last = S32(i);
   mColumnsToWalk = last + 1;
   Parent::onRender(offset, updateRect);
   // Back to no limit, so the bound of this drawing doesn't reach a later drawColumns call.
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
      // The sum is made in 64 bits, so a large offset can't wrap round and appear inside the clip.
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
         // Tests against count rather than walk, so the last column walked is still cut where the
         // next one starts. With offsets 0 and 100 the text starts at 4 and its box is 96 wide,
         // ending at 100.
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
         // The next column has to start from the full clip again, not from this column's box.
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
   // The highlight reaches one pixel above and one below the cell.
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
   // The argument is converted only once both checks have passed; otherwise the method returns and
   // the selection stays as it is.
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
   // For an appended row the count before it is its row number: after rows 0 to 2 it is 3.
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
   // Without the second argument the order is increasing.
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
   // An index without a row gives -1, while an argument that fails the checks gives 0.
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
   // Passed through the shared buffer, so a script may remove the row and still use the text.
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
   // The needle must equal a row's whole text, apart from case; a part of it doesn't match, and no
   // match gives -1.
   return object->findRowByText(argv[2]);
}

ConsoleMethod(GuiTextListCtrl, setRowActive, void, 4, 4, "(int rowNum, bool active)Mark a specified row as active/not.")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // The number is matched against row ids, not positions, and the first row with that id is
   // changed.
   object->setRowActive(strToInt(argv[2]), strToBool(argv[3]));
}

ConsoleMethod(GuiTextListCtrl, isRowActive, bool, 3, 3, "(int rowNum)Is the specified row currently active?")
{
   ScriptNumbers numbers("GuiTextListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   // Also looked up by id; an id no row has gives false.
   return object->isRowActive(strToInt(argv[2]));
}
