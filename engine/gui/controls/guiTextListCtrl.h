// GuiTextListCtrl: a one-column grid of text rows, each with a caller's id
// and an active flag. A row's text may hold tab-separated columns drawn at
// the pixel offsets of "columns".
#pragma once

#include "gui/controls/guiArrayCtrl.h"

#include <algorithm>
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
      // The row's measured width while the list counts its rows' widths.
      S32 width = 0;
   };

   // The rows, in blocks of a few hundred: a row is found by its index by
   // counting whole blocks (the block of the last read is remembered, so
   // reading the rows in order costs the same per row at any length), and
   // by id through an index of the first row of each id, which follows
   // every row put in or taken out; a row put in or taken out anywhere
   // moves only the rows of its block. So inserting, removing and reading
   // rows by index or by id cost the same per row however long the list.
   class Rows
   {
   public:
      struct Block;
      struct Row : TextListEntry
      {
         Block* block = nullptr;
      };
      struct Block
      {
         std::vector<Row*> rows;
         U32 ordinal = 0;   // place among the blocks
      };

      Rows() = default;
      ~Rows();
      Rows(const Rows&) = delete;
      Rows& operator=(const Rows&) = delete;

      S32 size() const { return mCount; }
      Row* at(S32 index) const;
      S32 indexOf(const Row* row) const;
      // Puts a row in at index (0 to size()), taking it over.
      void insert(S32 index, Row* row);
      // Takes the row out and deletes it.
      void erase(Row* row);
      void clear();
      // The first row with the id, or null.
      Row* firstWithId(S32 id) const;
      // Every row in order.
      template <class F>
      void forEach(F&& f) const
      {
         for (Block* b : mBlocks)
            for (Row* r : b->rows)
               f(*r);
      }
      // Orders the rows by less (a strict weak order of entries).
      template <class Less>
      void sort(Less&& less)
      {
         std::vector<Row*> all = flatten();
         std::sort(all.begin(), all.end(), [&](const Row* a, const Row* b) { return less(*a, *b); });
         rebuild(all);
      }
      // Rows walked past the block of a row (finding the next row of an id,
      // or all of them to sort), and the blocks and rows stepped over or
      // moved to find, put in or take out a row, for the tests.
      U64 walked() const { return mWalked; }
      U64 steps() const { return mSteps; }

   private:
      std::vector<Row*> flatten() const;
      void rebuild(const std::vector<Row*>& all);
      void renumberFrom(U32 ordinal);
      // The block holding index, and the index of its first row.
      Block* blockOf(S32 index, S32& first) const;
      void noteId(Row* row, S32 index);
      void forgetId(Row* row);

      struct IdRows
      {
         Row* first;
         U32 count;
      };
      std::vector<Block*> mBlocks;
      std::unordered_map<S32, IdRows> mIds;
      S32 mCount = 0;
      // The block of the last read by index and the index of its first row.
      mutable Block* mLastBlock = nullptr;
      mutable S32 mLastFirst = 0;
      mutable U64 mWalked = 0;
      mutable U64 mSteps = 0;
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
   S32 rowCount() const { return mRows.size(); }
   const TextListEntry& row(S32 index) const { return *mRows.at(index); }
   // How many row widths were measured, and how many rows passes over the
   // whole list walked (indexing ids, counting widths, searching by text,
   // sorting, looking past a row for the next of its id), for the tests.
   U32 getMeasures() const { return mMeasures; }
   U64 getRowsWalked() const { return mRowsWalked + mRows.walked(); }
   U64 getRowSteps() const { return mRows.steps(); }

   bool mEnumerate;          // enumerate
   bool mResizeCell;         // resizeCell
   Vector<S32> mColumnOffsets;   // columns
   bool mFitParentWidth;     // fitParentWidth
   bool mClipColumnText;     // clipColumnText

protected:
   Rows mRows;
   // Puts a new row in at index and counts it.
   void putRow(S32 id, const char* text, S32 index);
   void dropRow(Rows::Row* row);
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
