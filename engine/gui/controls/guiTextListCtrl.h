// GuiTextListCtrl: a one-column grid of text rows, each with a caller's id
// and an active flag. A row's text may hold tab-separated columns drawn at
// the pixel offsets of "columns".
#pragma once

#include "gui/controls/guiArrayCtrl.h"

#include <string>
#include <vector>

class GuiTextListCtrl : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   struct TextListEntry
   {
      std::string text;
      S32 id;
      bool active;
   };

   GuiTextListCtrl();
   ~GuiTextListCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiTextListCtrl);

   void onRemove() override;
   bool onWake() override;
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
   void setRowById(S32 id, const char* text);
   void setRowActive(S32 id, bool active);
   bool isRowActive(S32 id) const;
   void clear();
   S32 getSelectedId() const;
   S32 rowCount() const { return S32(mList.size()); }
   const TextListEntry& row(S32 index) const { return mList[size_t(index)]; }

   std::vector<TextListEntry> mList;
   bool mEnumerate;          // enumerate
   bool mResizeCell;         // resizeCell
   Vector<S32> mColumnOffsets;   // columns
   bool mFitParentWidth;     // fitParentWidth
   bool mClipColumnText;     // clipColumnText

protected:
   S32 rowWidth(const std::string& text) const;
   // The widest row, kept between row changes while the font and "columns"
   // it was measured with stay: an added row is measured alone, so filling
   // a list costs the same per row however long it is.
   bool widestKnown() const;
   void noteRowAdded(const std::string& text);
   void forgetWidest() { mWidestRow = -1; }
   void setListColor(const TextListEntry& entry, bool selected, bool mouseOver, RectI highlight);
   void drawColumns(Point2I offset, const char* text);

   S32 mWidestRow = -1;
   GFont* mWidestFont = nullptr;
   Vector<S32> mWidestColumns;
};
