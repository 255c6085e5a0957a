// GuiListBoxCtrl: a list of text items addressed by index, each optionally
// marked with a colour box, with single or multiple selection by mouse.
// Subclasses replace onRenderItem to draw items their own way.
#pragma once

#include "core/color.h"
#include "gui/core/guiControl.h"

class GFont;

#include <deque>
#include <vector>

class GuiListBoxCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   struct LBItem
   {
      InternedString itemText;
      bool isSelected;
      U32 itemData;
      ColorF color;
      bool hasColor;
   };

   GuiListBoxCtrl();
   ~GuiListBoxCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiListBoxCtrl);

   void onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseDown(const ControlEvent& event) override;
   virtual void onRenderItem(RectI itemRect, LBItem* item);

   S32 insertItem(S32 index, const char* text, U32 itemData);
   S32 insertItem(S32 index, const char* text, const ColorF& color, U32 itemData);
   void deleteItem(S32 index);
   void clearItems();
   void addSelection(LBItem* item, S32 index);
   void removeSelection(LBItem* item, S32 index);
   void clearSelection();
   S32 getSelectedItem() const;
   void setCurSel(S32 index);
   void selectRange(S32 start, S32 stop);
   S32 findItemText(const char* text, bool caseSensitive) const;
   void setItemColor(S32 index, const ColorF& color);
   void clearItemColor(S32 index);
   const char* getItemText(S32 index) const;
   void setItemText(S32 index, const char* text);
   void updateSize();

   S32 getItemCount() const { return S32(mItems.size()); }
   // How many entries of the selected items were looked at or moved while
   // keeping that list, for the tests.
   U64 getSelectionSteps() const { return mSelectionSteps; }
   S32 getSelCount() const { return S32(mSelectedItems.size()); }
   LBItem* itemAt(S32 index) const { return mItems[size_t(index)]; }
   S32 indexOf(const LBItem* item) const;
   const Point2I& getRowExtent() const { return mRowExtent; }

   std::vector<LBItem*> mItems;
   // The selected items, most recent first; an item is in it exactly while
   // it is marked isSelected.
   std::deque<LBItem*> mSelectedItems;
   bool mMultipleSelections;   // AllowMultipleSelections
   Point2I mRowExtent;
   bool mFitParentWidth;       // FitParentWidth
   LBItem* mPrevClickItem;

protected:
   void raiseItem(const char* callback, S32 index, const LBItem* item);
   // Pixel width of an item's text in the font (0 without one).
   S32 itemWidth(GFont* font, const LBItem* item) const;

   // The widest item text, kept between changes while the font it was
   // measured in stays (-1: unknown): an insertion measures only the new
   // item, so filling a list costs the same per item however long it is.
   S32 mWidestItem = -1;
   GFont* mWidestFont = nullptr;
   U64 mSelectionSteps = 0;
   // The place of an item in the selected items (found from either end).
   std::deque<LBItem*>::iterator findSelected(const LBItem* item);
};
