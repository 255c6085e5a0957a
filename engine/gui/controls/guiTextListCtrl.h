// GuiTextListCtrl: a one-column grid of text rows, each with a caller's id
// and an active flag. A row's text may hold tab-separated columns drawn at
// the pixel offsets of "columns".
#pragma once

#include "gui/controls/guiArrayCtrl.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class GuiTextListCtrl : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   struct TextListEntry
   {
      std::string text;
      S32 id = 0;
      bool active = true;
      // The row's measured width while the list counts its rows' widths,
      // and whether it is removed but not yet taken out of the array.
      S32 width = 0;
      bool removed = false;
   };

   GuiTextListCtrl();
   ~GuiTextListCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiTextListCtrl);

   void onRemove() override;
   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* getValue() override;
   void setValue(const char* value) override;
   bool onKeyDown(const ControlEvent& event) override;
   void cellChosen(Point2I cell) override;
   void setGridSize(const Point2I& size) override;
   void drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   virtual void setCellSize(const Point2I& size) { mCellExtent = size; }
   virtual Point2I getCellSize() { return mCellExtent; }
   virtual void addRowEntry(S32 id, const char* text);
   virtual void insertRowEntry(S32 id, const char* text, S32 index);
   virtual void removeRowAt(S32 index);
   virtual void sortRows(S32 column, bool increasing);
   virtual void sortRowsNumeric(S32 column, bool increasing);

   S32 findRowById(S32 id) const;
   S32 findRowByText(const char* text) const;
   // The first row with the id, or null; found without counting the rows
   // before it.
   const TextListEntry* rowById(S32 id) const;
   // removeRowAt(findRowById(id)), without counting the rows before it.
   void removeRowById(S32 id);
   void setRowById(S32 id, const char* text);
   void setRowActive(S32 id, bool active);
   bool isRowActive(S32 id) const;
   void clear();
   S32 getSelectedId() const;
   S32 rowCount() const { return S32(mRows.size() - mRemovedRows); }
   const TextListEntry& row(S32 index) const
   {
      closeUpRows();
      return mRows[size_t(index)];
   }
   // How many row widths were measured, and how many rows passes over the
   // whole list walked (closing up removed rows, indexing ids, counting
   // widths, moving rows for an insertion, searching by text), for the
   // tests.
   U32 getMeasures() const { return mMeasures; }
   U64 getRowsWalked() const { return mRowsWalked; }

   bool mEnumerate;          // enumerate
   bool mResizeCell;         // resizeCell
   Vector<S32> mColumnOffsets;   // columns
   bool mFitParentWidth;     // fitParentWidth
   bool mClipColumnText;     // clipColumnText

protected:
   // The rows: a removed row stays in the array (its text freed) until
   // something next reads the rows' texts by index, or inserts, which takes
   // every removed row out at once (finding a row's index, or removing by
   // index, steps over them); rows by id are found through an index of the
   // first row of each id, rebuilt after rows move. So removing or
   // replacing rows by id costs the same per row however long the list is.
   mutable std::vector<TextListEntry> mRows;
   mutable U32 mRemovedRows = 0;
   struct IdRows
   {
      U32 first;   // array index of the first row with the id
      U32 count;   // rows with the id
   };
   mutable std::unordered_map<S32, IdRows> mIds;
   mutable bool mIdsKnown = false;
   void closeUpRows() const;
   // The array index of the row shown at index (in range), and the index
   // shown of the row at an array index that is not removed.
   U32 slotOfIndex(S32 index) const;
   S32 indexOfSlot(U32 slot) const;
   // The array index of the first row with the id, -1 when none.
   S32 slotOfId(S32 id) const;
   void indexIds() const;
   void noteRowAppended(U32 slot);
   // Removes the row at an array index (nothing else).
   void dropSlot(U32 slot);
   void afterRowRemoved();

   S32 rowWidth(const std::string& text) const;
   // The widths of the rows, counted by value while the font and "columns"
   // they were measured with stay: a row added, replaced or removed is
   // measured alone and the widest is the largest counted width.
   bool widthsCounted() const;
   S32 widestRow();
   void countWidth(TextListEntry& entry);
   void uncountWidth(const TextListEntry& entry);
   void forgetWidths() { mWidthsFont = nullptr; }
   void setListColor(const TextListEntry& entry, bool selected, bool mouseOver, RectI highlight);
   void drawColumns(Point2I offset, const char* text);

   std::map<S32, S32> mWidths;
   GFont* mWidthsFont = nullptr;
   Vector<S32> mWidthsColumns;
   mutable U32 mMeasures = 0;
   mutable U64 mRowsWalked = 0;
   // While drawing: the columns a row's text is walked for (-1: all).
   S32 mColumnsToWalk = -1;
};
