// GuiTreeViewCtrl: a forest of items shown as indented rows, one row per
// visible item, with expand buttons, connecting lines, icons and texts.
//
// Items are either plain (text, value and two images, made by insertItem)
// or inspector items that show a live object (open() mirrors a SimSet and
// its members, level by level as sets are expanded). The grid of the base
// class has one column whose rows are the visible items; the visible list
// is rebuilt on structural changes and every 31st frame.
//
// Each row keeps its measured width with its item, and the widths of the
// shown rows are counted by value, so while the rows are what a full build
// gives, inserting, renaming and removing an item change the row count, the
// widest row, the grid and the selection marks at once without measuring
// the other rows; the order of the rows is then put together again at most
// once, when something next reads a row (drawing, a hit, a key, a scroll).
//
// Files: guiTreeViewCtrl.cpp (items, layout, drawing), guiTreeViewInput.cpp
// (selection, mouse, keys, drag and drop), guiTreeViewObjects.cpp (object
// inspection and keeping sets in step), guiTreeViewMethods.cpp (script
// methods).
#pragma once

#include "console/simObject.h"
#include "gui/controls/guiArrayCtrl.h"
#include "qgl/textureManager.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class SimSet;

class GuiTreeViewCtrl : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   enum ItemFlags : U32
   {
      Selected = 0x01,
      Expanded = 0x02,
      ImageHover = 0x08,
      TextHover = 0x10,
      InspectorData = 0x20,
      VirtualParent = 0x40,
   };

   enum TreeFlags : U32
   {
      RebuildVisible = 0x01,
      Editable = 0x04,
      ShowTreeLines = 0x08,
      Building = 0x10,
   };

   // Hit flags of hitTest.
   enum HitFlags : U32
   {
      OnIndent = 0x01,
      OnImage = 0x02,
      OnText = 0x04,
      OnRow = 0x08,
   };

   enum { IconTableSize = 32, RebuildPeriod = 30, DefaultIcon = 29 };

   struct Item
   {
      U32 flags = 0;
      S32 id = 0;   // 32-bit: a tree may hold more than 32,767 items
      S32 tabLevel = 0;
      Item* parent = nullptr;
      Item* child = nullptr;
      Item* next = nullptr;
      Item* previous = nullptr;
      Item* lastChild = nullptr;   // kept with the links, so appending costs no walk
      S32 icon = DefaultIcon;
      U8 normalImage = 0;
      U8 expandedImage = 0;
      std::string text;
      std::string value;
      SimObjectPtr<SimObject> object;
      SimId objectKey = 0;   // the id the inspected-object table files it under (0: none)
      // The row's width as last measured: at measuredLevel, under the
      // tree's measuring inputs of generation measuredGen (0: measure
      // again). While the item has a row, this is the width counted for it.
      S32 measure = 0;
      S32 measuredLevel = -1;
      U32 measuredGen = 0;
      // The item has a row when shownStamp is the tree's current stamp; row
      // is its index while the order of the rows is put together.
      U32 shownStamp = 0;
      S32 row = -1;

      bool isInspectorData() const { return (flags & InspectorData) != 0; }
      bool isSelected() const { return (flags & Selected) != 0; }
      // Accessors that refuse the other kind of item with a console error.
      const char* getText() const;
      const char* getValue() const;
      void setText(const char* newText);
      void setValue(const char* newValue);
      U8 getNormalImage() const;
      U8 getExpandedImage() const;
      void setNormalImage(U8 image);
      void setExpandedImage(U8 image);
      SimObject* getObject() const;
      void setObject(SimObject* object);
      // The object of an inspector item, quietly (null for plain items).
      SimObject* inspected() const { return isInspectorData() ? object.get() : nullptr; }

      bool isParent() const;
      bool isExpanded() const;
      void setExpanded(bool expanded);
      // The text a row shows (see the inspector form in guiTreeViewObjects.cpp).
      std::string displayText() const;
      bool hasAncestor(const Item* ancestor) const;
   };

   GuiTreeViewCtrl();
   ~GuiTreeViewCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiTreeViewCtrl);

   // ---- control overrides
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void preRender() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   void onRightMouseDown(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;
   void drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   // ---- new virtual operations
   // Called for every VirtualParent item while the visible list is built;
   // false drops the item from this build.
   virtual bool onVirtualParentBuild(Item* item, bool forceFullUpdate);
   virtual bool onVirtualParentExpand(Item* item);
   virtual bool onVirtualParentCollapse(Item* item);
   virtual void onItemSelected(Item* item);

   // ---- structure
   Item* getItem(S32 id) const;
   Item* createItem(S32 icon);
   S32 insertItem(S32 parentId, const char* text, const char* value, const char* iconClass, S32 normalImage,
                  S32 expandedImage);
   bool removeItem(S32 id);
   void removeAllChildren(S32 id);
   void destroyTree();
   bool editItem(S32 id, const char* text, const char* value);
   bool setItemExpanded(S32 id, bool expand);
   bool setItemValue(S32 id, const char* value);
   const char* getItemText(S32 id);
   const char* getItemValue(S32 id);
   S32 getChild(S32 id);
   S32 getParentId(S32 id);
   S32 getNextSibling(S32 id);
   S32 getPrevSibling(S32 id);
   bool moveItemUp(S32 id);
   bool moveItemDown(S32 id);
   bool scrollVisible(Item* item);
   bool scrollVisible(S32 id);
   const char* getTextToRoot(S32 id, const char* delimiter);
   S32 findItemByName(const char* name) const;
   Item* findChildByValue(Item* parent, const char* value) const;
   void buildVisibleTree(bool forceFullUpdate = false);
   // engineImages: the names are the engine's own optional images, looked
   // up without a warning for those missing (so are the defaults, icons
   // null).
   bool buildIconTable(const char* icons, bool engineImages = false);
   // The icon of a class name (29 for none or an unknown one).
   static S32 classIcon(const char* className);

   S32 getFirstRootId() const { return mRoot ? mRoot->id : 0; }
   S32 getItemCount() const { return mLiveItemCount; }
   S32 getShownCount() const { return mShownCount; }
   Item* shownRow(S32 row) const
   {
      orderRows();
      return row >= 0 && row < S32(mShownRows.size()) ? mShownRows[size_t(row)] : nullptr;
   }
   // The row of an item, -1 when it has none.
   S32 rowOf(const Item* item) const;
   bool hasRow(const Item* item) const { return item && item->shownStamp == mShownStamp; }
   // The item under a canvas point and the hit flags; null for no hit.
   Item* hitTest(const Point2I& point, U32& flags);

   // ---- selection (guiTreeViewInput.cpp)
   void addSelection(S32 id);
   void removeSelection(S32 id);
   bool setItemSelected(S32 id, bool select);
   void clearSelection();
   void deleteSelection();
   void lockSelection(bool lock);
   S32 getSelectedItem() const { return mLastSelectedId; }
   S32 getSelectedItemsCount() const { return S32(mSelectedItems.size()); }
   const char* getSelectedItemList() const;
   bool isItemSelected(const Item* item) const;

   // ---- inspection (guiTreeViewObjects.cpp)
   void open(SimSet* set, bool okToEdit);
   void inspectObject(Item* parent, SimObject* object);
   S32 getSelectedObject() const;
   S32 findItemByObjectId(S32 objectId) const;
   // The first item (in id order) that inspects that object id, or null.
   Item* findInspectorItem(S32 objectId) const;
   bool isEditable() const { return (mFlags & Editable) != 0; }
   S32 getInstantGroup() const { return mInstantGroup; }
   // Where a drag would drop: 0 onto the row's item, 1 above, 2 below.
   S32 getDragMidPoint() const { return mDragMidPoint; }

   // ---- fields
   S32 mTabSize;                 // tabSize
   S32 mTextOffset;              // textOffset
   bool mFullRowSelect;          // fullRowSelect
   S32 mItemHeight;              // itemHeight
   bool mDestroyOnSleep;         // destroyTreeOnSleep
   bool mSupportMouseDragging;   // MouseDragging
   bool mMultipleSelections;     // MultipleSelections
   bool mDeleteObjectAllowed;    // DeleteObjectAllowed
   bool mDragToItemAllowed;      // DragToItemAllowed

   U32 mFlags;
   S32 mWidestRow;

   // Full builds of the visible list so far, and rows measured so far.
   U32 getFullBuildCount() const { return mFullBuilds; }
   U32 getMeasureCount() const { return mMeasures; }
   // An item's expansion, text or kind changed outside the structural
   // operations (the visible list a build gives follows them).
   static void noteRowChange() { smRowChanges++; }

protected:
   friend struct TreeViewInternals;

   // One recorded selection entry: an item id, or an object id (when a
   // script named an object, or no item had the id when it was recorded).
   struct SelectionEntry
   {
      S32 id;
      bool isItemId;
   };

   void buildItem(Item* item, S32 level, bool force);
   // The measured width of an item's row at a depth (0 without a font).
   S32 rowWidth(const Item* item, S32 level) const;
   // The width of an item's row at a depth: the one kept with a plain item
   // when it was measured at that depth under the same inputs, else
   // measured now and kept.
   S32 keptRowWidth(Item* item, S32 level);
   // Starts a new generation of kept widths when the measuring inputs
   // changed since the last measure.
   void checkMeasuringInputs();
   // Gives an item a row / takes it away, counting its width.
   void countRow(Item* item, S32 level);
   void uncountRow(Item* item);
   // The widest row, the cell size and the grid from the counted rows.
   void applyRowCount();
   // After a plain item was inserted while the rows were what a full build
   // gives: adds its row when a full build would show it, as that build
   // would (depth, width, grid, selection mark). False when it cannot.
   bool addInsertedRow(Item* item, bool wasCurrent);
   // Puts the rows in display order again after rows were added in the
   // middle or removed.
   void orderRows() const;
   void remarkSelection();
   // Marks an item that gained a row when a recorded selection names it.
   void remarkItem(Item* item);
   // Unlinks an item from its siblings and parent.
   void unlinkItem(Item* item);
   // Links an item as the last child of parent, or as the last root item.
   void linkLastChild(Item* parent, Item* item);
   void linkFirstChild(Item* parent, Item* item);
   void linkAfter(Item* previous, Item* item);
   void linkBefore(Item* nextItem, Item* item);
   // The last child of parent (the last root item for none), as a slot.
   Item*& lastSlot(Item* parent) { return parent ? parent->lastChild : mLastRoot; }
   // Frees one item (no descendants) into the spare list; an inspected,
   // registered object is appended to doomed.
   void releaseItem(Item* item, std::vector<SimObjectPtr<SimObject>>& doomed);
   // Removes the descendants of an item (and the item itself when
   // withItem), then deletes the doomed objects.
   void removeSubtree(Item* item, bool withItem);
   void freeAllItems();
   S32 iconWidth(S32 index) const;
   S32 textWidth(const std::string& text) const;
   // How far a row of that depth is indented, within the coordinate range.
   S32 indent(S32 level) const;
   S32 expandImageIndex(const Item* item) const;
   void clearHover(S32 row);
   void setHover(Item* item, U32 hitFlags, S32 row);
   void markItem(Item* item);
   void recordSelected(S32 id, bool isItemId);
   void forgetSelected(S32 id);
   bool toggleExpansion(Item* item);
   void moveToItem(Item* target);
   bool onKeyDownAlt(const ControlEvent& event, Item* q);
   void dropSelection(Item* target, Point2I local);

   // Inspector bookkeeping and keeping sets in step.
   void fileInspected(Item* item);
   void unfileInspected(Item* item);
   bool hasInspectorBelow(const Item* item, SimObject* object) const;
   // True when an item inspecting object is an ancestor of item.
   bool hasInspectorAbove(const Item* item, SimObject* object) const;
   SimSet* setOf(const Item* position) const;
   void moveDescendants(Item* item, SimSet* from, SimSet* to);
   void syncDroppedItem(Item* item, Item* oldParent, SimSet* oldSet);
   void syncOutdent(Item* item, SimSet* oldSet);
   void syncIndent(Item* item, SimSet* oldSet);
   void syncMoveDown(Item* item);
   void selectInstantGroup(Item* item);

   std::vector<Item*> mItems;
   // The rows in display order; stale while mRowsUnordered is set (the
   // counts below are always current).
   mutable std::vector<Item*> mShownRows;
   mutable bool mRowsUnordered = false;
   S32 mShownCount = 0;
   U32 mShownStamp = 1;
   // The widths of the rows, each with the number of rows that wide.
   std::map<S32, S32> mRowWidths;
   // What the last full build read, to tell whether mShownRows is still the
   // list a full build would give: that build was not forced and met only
   // plain items, no item was linked or unlinked and no expansion changed
   // since, no row changed, and the control's state the rows depend on is the same.
   struct BuildInputs
   {
      bool active = false;
      bool visible = false;
      const void* profile = nullptr;
      const void* font = nullptr;
      S32 tabSize = 0;
      S32 itemHeight = 0;
      S32 pieceWidth = -1;
      bool operator==(const BuildInputs& o) const
      {
         return active == o.active && visible == o.visible && profile == o.profile && font == o.font &&
                tabSize == o.tabSize && itemHeight == o.itemHeight && pieceWidth == o.pieceWidth;
      }
   };
   BuildInputs currentBuildInputs() const;
   bool shownRowsCurrent() const;
   bool mShownCurrent = false;
   bool mBuildMetOnlyPlain = false;
   BuildInputs mBuiltWith;
   U32 mBuiltAtRowChange = 0;
   U32 mFullBuilds = 0;
   static U32 smRowChanges;
   // The inputs the kept widths were measured under (the font, profile,
   // tab size, item height and piece width), and their generation.
   BuildInputs mMeasuredWith;
   U32 mMeasureGen = 1;
   U32 mMeasures = 0;
   std::vector<Item*> mSelectedItems;   // front = most recently added
   std::vector<SelectionEntry> mSelected;
   S32 mLiveItemCount;
   Item* mSpareItems;
   Item* mRoot;
   Item* mLastRoot;
   S32 mInstantGroup;
   S32 mLastSelectedId;
   TextureRef mIconTable[IconTableSize];
   // Inspector items by the id of the object they show: the member test of
   // a rebuild is a look-up here, not a walk of the tree.
   std::unordered_multimap<SimId, Item*> mInspected;

   // Drag state.
   S32 mMouseDownRow;
   S32 mCurrentDragCell;
   S32 mPreviousDragCell;
   S32 mDragMidPoint;   // 0 onto, 1 above, 2 below
   bool mDragging;

   S32 mRebuildCounter;
};
