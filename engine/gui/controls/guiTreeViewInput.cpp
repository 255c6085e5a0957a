// GuiTreeViewCtrl: selection, mouse, keyboard and drag and drop.
//
// Script callbacks raised here may delete the tree or empty it: after each,
// the handler checks isRemoved() and finds its items again by id.
#include "gui/controls/guiTreeViewCtrl.h"

#include "console/console.h"
#include "console/simSet.h"
#include "platform/event.h"
#include "platform/platformInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
   // Each mask joins two modifier bits, so a test with & succeeds when either bit is set.
   const U8 kShift = 0x01 | 0x02;
   const U8 kCtrl = 0x04 | 0x08;
   const U8 kAlt = 0x10 | 0x20;

   // Holds an id as decimal text in its own buffer. A temporary lives until the end of the full
   // call, so IdText(x).text can be passed straight to executeArgs. Sixteen characters are enough
   // for the longest 32-bit value, "-2147483648", which needs 11 plus the terminator.
   struct IdText
   {
      char text[16];
      explicit IdText(S32 id) { std::snprintf(text, sizeof(text), "%d", id); }
   };
}

// ---------------------------------------------------------------------------
// Recorded selection

void GuiTreeViewCtrl::recordSelected(S32 id, bool isItemId)
{
   // Each id is recorded once, however many routes select it.
   for (SelectionEntry& entry : mSelected)
      if (entry.id == id)
      {
         // An id first recorded as an object's turns into an item number once it is selected as
         // one, and never turns back. From then on remarkItem matches it by item number only and
         // deleteSelection no longer takes it for an object.
         entry.isItemId = entry.isItemId || isItemId;
         return;
      }
   // The newest entry goes to the front, so getSelectedItemList starts with the latest selection.
   mSelected.insert(mSelected.begin(), SelectionEntry{id, isItemId});
}

// Ids are unique in mSelected, so the first match is the only one. The return directly after
// erase() matters, because the iterator is no longer valid for the loop.
void GuiTreeViewCtrl::forgetSelected(S32 id)
{
   for (auto it = mSelected.begin(); it != mSelected.end(); ++it)
      if (it->id == id)
      {
         mSelected.erase(it);
         return;
      }
}

// Searches mSelectedItems by pointer and does not look at the Selected flag, so code that changes
// one must change the other.
bool GuiTreeViewCtrl::isItemSelected(const Item* item) const
{
   return std::find(mSelectedItems.begin(), mSelectedItems.end(), item) != mSelectedItems.end();
}

// The result points into one static string shared by all trees. It holds only until the next call,
// so a caller that wants to keep it must copy it.
const char* GuiTreeViewCtrl::getSelectedItemList() const
{
   static std::string list;
   list.clear();
   for (const SelectionEntry& entry : mSelected)
   {
      IdText id(entry.id);
      std::string piece = std::string(id.text) + " ";
      // Each piece is an id and a trailing space. At 1020 characters, "1234 " would make 1025, so
      // that entry and those after it are left out, while the text so far is still returned.
      if (list.size() + piece.size() > 1023)
      {
         Con::error("GuiTreeViewCtrl::getSelectedItemList - Not enough room to return our object list");
         break;
      }
      list += piece;
   }
   return list.c_str();
}

// Ties the recorded ids back to the items that now have rows. An id recorded before its item
// existed gets its mark here.
void GuiTreeViewCtrl::remarkSelection()
{
   if (mSelected.empty())
      return;
   orderRows();
   for (Item* item : mShownRows)
      remarkItem(item);
}

// Selects the item if a recorded entry names it, by item number or by the id of the object it
// shows. Unlike markItem it raises no script callback.
void GuiTreeViewCtrl::remarkItem(Item* item)
{
   SimObject* object = item->inspected();
   for (const SelectionEntry& entry : mSelected)
   {
      // An entry {1200, false} matches an item showing object 1200 as well as item number 1200; an
      // entry {1200, true} matches item number 1200 alone.
      bool matches = entry.id == item->id || (!entry.isItemId && object && S32(object->getId()) == entry.id);
      if (!matches)
         continue;
      // One entry marks one item. When a selected item already answers to this entry, another row
      // showing the same object stays unmarked, though a later entry may still match it.
      bool taken = std::any_of(mSelectedItems.begin(), mSelectedItems.end(), [&](const Item* s) {
         SimObject* o = s->inspected();
         return s->id == entry.id || (!entry.isItemId && o && S32(o->getId()) == entry.id);
      });
      if (taken)
         continue;
      item->flags |= Selected;
      mSelectedItems.insert(mSelectedItems.begin(), item);
      break;
   }
}

// ---------------------------------------------------------------------------
// Selection operations

void GuiTreeViewCtrl::markItem(Item* item)
{
   // Selects an item and tells the script its item number. The callback is the last step and may
   // delete the item, so callers must not use their pointer after this returns.
   S32 id = item->id;
   item->flags |= Selected;
   scrollVisible(item);
   // Tested after the scroll and just before the insert, so the item cannot be listed twice.
   if (!isItemSelected(item))
      mSelectedItems.insert(mSelectedItems.begin(), item);
   IdText text(id);
   Con::executeArgs(this, 2, "onAddSelection", text.text);
}

// Accepts an item number or an object id, and tries the item number first. Callbacks run inside,
// so callers must check isRemoved() afterwards.
void GuiTreeViewCtrl::addSelection(S32 id)
{
   Item* item = getItem(id);
   if (!item)
   {
      // The id is no item number, but an item may show an object with that id. If that item is
      // already selected, no callback is raised.
      Item* byObject = findInspectorItem(id);
      if (byObject)
      {
         if (!isItemSelected(byObject))
            markItem(byObject);
         return;
      }
      if (!mMultipleSelections)
      {
         clearSelection();
         if (isRemoved())
            return;
      }
      // No item answers to this id yet. It is recorded as an object id so that remarkSelection()
      // can mark the item when one appears.
      recordSelected(id, false);
      return;
   }
   if (!mMultipleSelections)
   {
      // Clearing must come before recordSelected(), since it empties mSelected too. Its callbacks
      // may delete the item, hence the second lookup below.
      clearSelection();
      if (isRemoved())
         return;
      item = getItem(id);
      if (!item)
         return;
   }
   recordSelected(id, true);
   markItem(item);
}

// Deselects by item number or object id and raises onRemoveSelection, even when the item was not
// in mSelectedItems. setItemSelected(id, false) raises onUnSelect instead.
void GuiTreeViewCtrl::removeSelection(S32 id)
{
   Item* item = getItem(id);
   forgetSelected(id);
   // The same item may have been recorded under its object's id, and an entry left behind would
   // let remarkSelection() mark it again.
   if (item && item->inspected())
      forgetSelected(S32(item->inspected()->getId()));
   if (!item)
      item = findInspectorItem(id);
   if (!item)
      return;
   item->flags &= ~U32(Selected);
   auto at = std::find(mSelectedItems.begin(), mSelectedItems.end(), item);
   if (at != mSelectedItems.end())
      mSelectedItems.erase(at);
   IdText text(item->id);
   Con::executeArgs(this, 2, "onRemoveSelection", text.text);
}

// Returns whether an item was found, not whether the tree survived: it also returns true after a
// callback has removed the tree, so callers check isRemoved(). Selecting raises onAddSelection
// through addSelection(), then onSelect and, for a leaf, onInspect; deselecting raises onUnSelect.
bool GuiTreeViewCtrl::setItemSelected(S32 id, bool select)
{
   Item* direct = getItem(id);
   // The id is recorded even if no item has it, in which case the method returns false below.
   if (select)
      recordSelected(id, direct != nullptr);
   else
   {
      SimObject* object = direct ? direct->inspected() : nullptr;
      forgetSelected(object ? S32(object->getId()) : id);
   }
   Item* item = direct ? direct : findInspectorItem(id);
   if (!item)
      return false;
   S32 itemId = item->id;
   if (select)
   {
      addSelection(itemId);
      if (isRemoved())
         return true;
      // The callbacks in addSelection() may have deleted the item, so it is looked up by number
      // before it is used.
      if (Item* again = getItem(itemId))
         onItemSelected(again);
   }
   else
   {
      item->flags &= ~U32(Selected);
      auto at = std::find(mSelectedItems.begin(), mSelectedItems.end(), item);
      if (at != mSelectedItems.end())
         mSelectedItems.erase(at);
      SimObject* object = item->inspected();
      // Script receives the object's id if the item shows an object, otherwise the item number.
      IdText text(object ? S32(object->getId()) : itemId);
      Con::executeArgs(this, 2, "onUnSelect", text.text);
   }
   if (!isRemoved())
      requestRedraw();
   return true;
}

// Everything needed from the item is read before the first callback, because onSelect may delete
// it. The pointer is not touched after that.
void GuiTreeViewCtrl::onItemSelected(Item* item)
{
   SimObject* object = item->inspected();
   const S32 itemId = item->id;
   const bool leaf = !item->isParent();
   IdText text(object ? S32(object->getId()) : itemId);
   Con::executeArgs(this, 2, "onSelect", text.text);
   if (isRemoved())
      return;
   if (leaf)
   {
      Con::executeArgs(this, 2, "onInspect", text.text);
      if (isRemoved())
         return;
   }
   mLastSelectedId = itemId;
}

void GuiTreeViewCtrl::clearSelection()
{
   // Bounded by the items there are, even when a callback selects more.
   size_t guardCount = mSelectedItems.size() + mItems.size() + 1;
   // Works from the back, where the oldest selection sits, and goes through setItemSelected() so
   // that onUnSelect is raised for each item. With 2 items selected out of 10, the loop makes at
   // most 13 passes.
   while (!mSelectedItems.empty() && guardCount-- > 0)
   {
      S32 id = mSelectedItems.back()->id;
      size_t before = mSelectedItems.size();
      // If the pass did not shorten the list, the last entry is dropped by hand so that the loop
      // moves on instead of meeting it again.
      if (!setItemSelected(id, false) || mSelectedItems.size() == before)
      {
         if (isRemoved())
            return;
         if (!mSelectedItems.empty() && mSelectedItems.size() == before)
            mSelectedItems.pop_back();
      }
      if (isRemoved())
         return;
   }
   // Recorded ids that have no item never pass through the loop, so they are dropped here.
   // onClearSelection follows even when nothing was selected.
   mSelectedItems.clear();
   mSelected.clear();
   Con::executeArgs(this, 1, "onClearSelection");
}

// Takes one of two routes. Selected items are removed from the tree by number; with no items
// selected, the objects named by the recorded entries are disposed of instead.
void GuiTreeViewCtrl::deleteSelection()
{
   Con::executeArgs(this, 1, "onDeleteSelection");
   if (isRemoved())
      return;
   if (!mSelectedItems.empty())
   {
      // Numbers are kept instead of pointers, because removing one item can free others in the
      // list.
      std::vector<S32> ids;
      for (Item* item : mSelectedItems)
         ids.push_back(item->id);
      mSelectedItems.clear();
      for (S32 id : ids)
      {
         Item* item = getItem(id);
         if (!item)
            continue;   // went with an ancestor removed before it
         // Read before the callback can free the item. An item without a parent is deselected but
         // not removed.
         bool hasParent = item->parent != nullptr;
         setItemSelected(id, false);
         if (isRemoved())
            return;
         // onUnSelect may already have removed the item, so it must still be found before
         // removeItem() is called.
         if (hasParent && getItem(id))
            removeItem(id);
         if (isRemoved())
            return;
      }
   }
   else
   {
      // Only objects this tree shows are deleted, and only for entries that
      // name objects (never an item's number taken for an object id).
      std::vector<SimObjectPtr<SimObject>> doomed;
      // The objects are gathered before any is disposed of, since disposing can change both
      // mSelected and the items.
      for (const SelectionEntry& entry : mSelected)
         if (!entry.isItemId)
            if (Item* item = findInspectorItem(entry.id))
               doomed.emplace_back(item->inspected());
      // Disposing of an object can take this tree with it. The guard must be asked before any
      // member is touched again.
      HandlerGuard guard(this);
      // Disposing of a group may delete an object further down the list. SimObjectPtr then reads
      // as null, so each one is tested right before use.
      for (SimObjectPtr<SimObject>& object : doomed)
         if (object && object->isProperlyAdded())
            object->dispose();
      if (guard.gone())
         return;
   }
   mSelected.clear();
   mSelectedItems.clear();
   Con::executeArgs(this, 1, "onObjectDeleteCompleted");
}

void GuiTreeViewCtrl::lockSelection(bool lock)
{
   // Items that show no object are passed over.
   for (Item* item : mSelectedItems)
      if (SimObject* object = item->inspected())
         object->writeLockedField(lock);
}

// ---------------------------------------------------------------------------
// Mouse

bool GuiTreeViewCtrl::toggleExpansion(Item* item)
{
   // Returns false when the tree or the item is gone after the callback, so the item pointer
   // passed in may be dead once this returns.
   S32 id = item->id;
   item->setExpanded(!item->isExpanded());
   if ((item->flags & VirtualParent) && !item->isInspectorData())
   {
      onVirtualParentExpand(item);
      if (isRemoved())
         return false;
      item = getItem(id);
      if (!item)
         return false;
   }
   return scrollVisible(item);
}

// Runs in three steps: the modifiers decide the selection, a double click on the text runs
// mAltCommand, then a parent may expand or collapse. Ctrl wins over Shift, and Shift over Alt.
// Each step can run script, so the item is found again by id in between.
void GuiTreeViewCtrl::onMouseDown(const ControlEvent& event)
{
   if (!mActive || !mAwake || !mVisible)
   {
      Parent::onMouseDown(event);
      return;
   }
   if (mProfile->mCanKeyFocus)
      setFirstResponder();
   mMouseDownRow = 0;
   mDragMidPoint = 0;
   U32 hit;
   Item* item = hitTest(event.mousePoint, hit);
   if (!item)
      return;
   const S32 id = item->id;
   // The object's id is read now because callbacks may delete the object. Zero stands for an item
   // without one.
   SimObject* object = item->inspected();
   const S32 objectId = object ? S32(object->getId()) : 0;

   if (event.modifier & kCtrl)
   {
      if (item->isSelected())
      {
         removeSelection(id);
         // removeSelection() has already reported the item number; this second call reports the
         // object's id.
         if (objectId && !isRemoved())
            Con::executeArgs(this, 2, "onRemoveSelection", IdText(objectId).text);
      }
      else
      {
         addSelection(id);
         if (objectId && !isRemoved())
            Con::executeArgs(this, 2, "onAddSelection", IdText(objectId).text);
      }
   }
   else if (event.modifier & kShift)
   {
      if (!mSelectedItems.empty())
      {
         // The anchor is the front entry, the most recently selected item.
         Item* anchor = mSelectedItems.front();
         S32 anchorRow = std::max(rowOf(anchor), 0);
         S32 mouseRow = rowOf(item);
         // A negative anchor row was raised to 0 above. Comparing the row's item with the anchor
         // rejects that case unless the anchor really sits there.
         if (shownRow(anchorRow) == anchor && mouseRow >= 0)
         {
            // The anchor is already selected and stays out of the range. With the anchor on row 5,
            // a click on row 8 covers 6 to 8 and a click on row 2 covers 2 to 4.
            S32 from = mouseRow < anchorRow ? mouseRow : anchorRow + 1;
            S32 to = mouseRow < anchorRow ? anchorRow - 1 : mouseRow;
            // The numbers are collected first, as the callbacks in addSelection() can change the
            // rows during the second loop.
            std::vector<S32> ids;
            for (S32 r = from; r <= to; r++)
               if (Item* row = shownRow(r); row && !isItemSelected(row))
                  ids.push_back(row->id);
            for (S32 rowId : ids)
            {
               Item* row = getItem(rowId);
               if (!row)
                  continue;
               SimObject* rowObject = row->inspected();
               S32 rowObjectId = rowObject ? S32(rowObject->getId()) : 0;
               addSelection(rowId);
               if (!isRemoved() && rowObjectId)
                  Con::executeArgs(this, 2, "onAddSelection", IdText(rowObjectId).text);
               if (isRemoved())
                  return;
            }
         }
      }
   }
   else if (event.modifier & kAlt)
   {
      if (object)
         selectInstantGroup(item);
   }
   else if (!(hit & OnImage) && !isItemSelected(item))
   {
      // Reached only for an unselected item hit outside its image. A plain click on a selected
      // item keeps the whole selection, which lets several items be dragged together.
      clearSelection();
      if (!isRemoved())
         setItemSelected(id, true);
   }
   if (isRemoved() || !(item = getItem(id)))
      return;

   if ((hit & OnText) && event.mouseClickCount > 1 && mAltCommand && *mAltCommand)
   {
      Con::evalString(mAltCommand);
      if (isRemoved() || !(item = getItem(id)))
         return;
   }
   // With mFullRowSelect any hit on a parent toggles it; otherwise only a hit on the image does.
   if (item->isParent() && (mFullRowSelect || (hit & OnImage)))
      toggleExpansion(item);
}

void GuiTreeViewCtrl::clearHover(S32 row)
{
   if (Item* item = shownRow(row))
      item->flags &= ~U32(ImageHover | TextHover);
}

// Only adds flags, so the caller clears the old row first. Just this row's cell is redrawn.
void GuiTreeViewCtrl::setHover(Item* item, U32 hitFlags, S32 row)
{
   if (hitFlags & OnImage)
      item->flags |= ImageHover;
   if (hitFlags & OnText)
      item->flags |= TextHover;
   requestRedrawRect(cellRect(Point2I(0, row)));
}

void GuiTreeViewCtrl::onMouseMove(const ControlEvent& event)
{
   // Must run before the parent's handler, which moves mHoverCell to the new row; afterwards the
   // old row would no longer be known.
   clearHover(mHoverCell.y);
   Parent::onMouseMove(event);
   if (mHoverCell.y < 0)
      return;
   U32 hit;
   if (Item* item = hitTest(event.mousePoint, hit))
      setHover(item, hit, mHoverCell.y);
}

void GuiTreeViewCtrl::onMouseEnter(const ControlEvent& event)
{
   Parent::onMouseEnter(event);
   // Handled as a move too, so the row under the pointer is highlighted without waiting for the
   // next movement.
   onMouseMove(event);
}

void GuiTreeViewCtrl::onMouseLeave(const ControlEvent& event)
{
   clearHover(mHoverCell.y);
   Parent::onMouseLeave(event);
}

void GuiTreeViewCtrl::onRightMouseDown(const ControlEvent& event)
{
   if (!mActive || !mAwake || !mVisible)
   {
      Parent::onRightMouseDown(event);
      return;
   }
   U32 hit;
   Item* item = hitTest(event.mousePoint, hit);
   if (!item)
      return;
   char point[32];
   std::snprintf(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   IdText id(item->id);
   // The count given to executeArgs includes the callback's name: 4 means the name, item number,
   // point and object id, and 3 leaves out the object id.
   if (SimObject* object = item->inspected())
      Con::executeArgs(this, 4, "onRightMouseDown", id.text, point, IdText(S32(object->getId())).text);
   else
      Con::executeArgs(this, 3, "onRightMouseDown", id.text, point);
}

// ---------------------------------------------------------------------------
// Keyboard

void GuiTreeViewCtrl::moveToItem(Item* target)
{
   // Moves the selection from the front item to the target. The target is kept by number, since
   // onUnSelect for the old item may delete it.
   S32 targetId = target->id;
   if (!mSelectedItems.empty())
   {
      setItemSelected(mSelectedItems.front()->id, false);
      if (isRemoved())
         return;
   }
   setItemSelected(targetId, true);
   if (isRemoved())
      return;
   if (Item* again = getItem(targetId))
      scrollVisible(again);
}

// Rearranges the tree for Alt and an arrow key. Returns true for all four arrows, even when no
// move is possible, and false for other keys so that onKeyDown() goes on with them.
bool GuiTreeViewCtrl::onKeyDownAlt(const ControlEvent& event, Item* q)
{
   switch (event.keyCode)
   {
   case KEY_LEFT:
   {
      Item* parent = q->parent;
      // A grandparent is required, so a child of a root cannot become a root. With root > A > q,
      // Alt+Left does nothing to A but makes q the next sibling of A.
      if (!parent || !parent->parent)
         return true;
      // The old set has to be read while the links are intact, because syncOutdent() needs it
      // after the move.
      SimSet* oldSet = setOf(parent);
      unlinkItem(q);
      linkAfter(parent, q);
      syncOutdent(q, oldSet);
      buildVisibleTree();
      scrollVisible(q);
      return true;
   }
   case KEY_UP:
      if (q->previous)
         moveItemUp(q->id);
      scrollVisible(q);
      return true;
   case KEY_RIGHT:
   {
      // The previous sibling becomes the parent and q its last child. That parent is expanded so
      // that q stays in view.
      Item* p = q->previous;
      if (!p)
         return true;
      SimSet* oldSet = setOf(q->parent);
      unlinkItem(q);
      linkLastChild(p, q);
      if (!(p->flags & Expanded))
         setItemExpanded(p->id, true);
      syncIndent(q, oldSet);
      scrollVisible(q);
      return true;
   }
   case KEY_DOWN:
      // Moving q down is the same as moving its next sibling up past it.
      if (q->next)
         moveItemUp(q->next->id);
      scrollVisible(q);
      return true;
   default:
      return false;
   }
}

bool GuiTreeViewCtrl::onKeyDown(const ControlEvent& event)
{
   if (!mVisible || !mActive || !mAwake)
      return true;
   // Return, Delete and the script's onKeyDown are handled only without modifiers. Delete reaches
   // the script when mDeleteObjectAllowed is off.
   if (event.modifier == 0)
   {
      if (event.keyCode == KEY_RETURN)
      {
         if (mAltCommand && *mAltCommand)
            Con::evalString(mAltCommand);
         return true;
      }
      if (event.keyCode == KEY_DELETE && mDeleteObjectAllowed)
      {
         if (!mSelectedItems.empty())
            deleteSelection();
         return true;
      }
      Con::executeArgs(this, 3, "onKeyDown", "0", IdText(event.keyCode).text);
      if (isRemoved())
         return true;
   }
   // Navigation needs exactly one selected item; with none or several the key counts as handled.
   if (mSelectedItems.size() != 1)
      return true;
   Item* q = mSelectedItems.front();

   if ((event.modifier & kAlt) && isEditable() && onKeyDownAlt(event, q))
      return true;

   switch (event.keyCode)
   {
   case KEY_LEFT:
      if (q->isExpanded())
      {
         setItemExpanded(q->id, false);
         scrollVisible(q);
         return true;
      }
      if (!q->parent)
         return false;
      moveToItem(q->parent);
      return true;
   case KEY_UP:
   {
      Item* s = q->previous;
      if (s)
      {
         // Finds the row directly above q by going down through last children while they are
         // expanded. If s holds A and B, and B is expanded with a child C, the selection goes to
         // C.
         while (s->isParent() && s->isExpanded() && s->child)
         {
            s = s->child;
            while (s->next)
               s = s->next;
         }
         moveToItem(s);
         return true;
      }
      if (!q->parent)
         return false;
      moveToItem(q->parent);
      return true;
   }
   case KEY_RIGHT:
      if (!q->isParent())
         return false;
      if (q->isExpanded())
      {
         if (q->child)
            moveToItem(q->child);
         return true;
      }
      setItemExpanded(q->id, true);
      scrollVisible(q);
      return true;
   case KEY_DOWN:
      if (q->isParent() && q->isExpanded() && q->child)
      {
         moveToItem(q->child);
         return true;
      }
      // Climbs until q or an ancestor has a next sibling, which is the row below. If none has, q
      // is on the last row and the key is reported as not handled.
      for (Item* a = q; a; a = a->parent)
         if (a->next)
         {
            moveToItem(a->next);
            return true;
         }
      return false;
   default:
      return Parent::onKeyDown(event);
   }
}

// ---------------------------------------------------------------------------
// Dragging and dropping

void GuiTreeViewCtrl::onMouseDragged(const ControlEvent& event)
{
   if (!mSupportMouseDragging || !mActive || !mAwake || !mVisible || mSelectedItems.empty())
      return;
   // The base handler updates mHoverCell only; highlighting during a drag is done below by way of
   // mPreviousDragCell.
   GuiArrayCtrl::onMouseMove(event);
   captureMouse();
   mCurrentDragCell = mHoverCell.y;
   mDragging = true;
   if (mPreviousDragCell >= 0)
      clearHover(mPreviousDragCell);
   Point2I local = screenToLocal(event.mousePoint);
   // Distance from the middle of the row. With rows 20 high, row 3 has its middle at 70 and a band
   // of 4: 66 to 74 means onto the item (0), 65 means before it (1) and 75 after it (2).
   S32 d = local.y - (mItemHeight * mCurrentDragCell + mItemHeight / 2);
   if (std::abs(d) > mItemHeight / 5)
   {
      mDragMidPoint = d < 0 ? 1 : 2;
      return;
   }
   mDragMidPoint = 0;
   mPreviousDragCell = mCurrentDragCell;
   if (mCurrentDragCell < 0)
      return;
   U32 hit;
   if (Item* item = hitTest(event.mousePoint, hit))
      setHover(item, hit, mCurrentDragCell);
}

void GuiTreeViewCtrl::onMouseUp(const ControlEvent& event)
{
   if (!mActive || !mAwake || !mVisible)
      return;
   releaseMouse();
   if (mSelectedItems.empty())
   {
      mDragMidPoint = 0;
      return;
   }
   if (mDragging)
   {
      mDragging = false;
      if (isEditable())
      {
         // Brings mHoverCell up to date for the point of release.
         GuiArrayCtrl::onMouseMove(event);
         S32 row = mHoverCell.y;
         if (row != mMouseDownRow)
         {
            mMouseDownRow = row;
            U32 hit;
            if (Item* target = hitTest(event.mousePoint, hit))
               dropSelection(target, screenToLocal(event.mousePoint));
         }
      }
   }
   // Reset only after the drop, because dropSelection() reads it.
   mDragMidPoint = 0;
}

void GuiTreeViewCtrl::dropSelection(Item* t, Point2I)
{
   t->flags &= ~U32(ImageHover | TextHover);
   // One bad item refuses the whole drop before anything is moved. Linking an item below itself
   // would make a loop in the tree.
   for (Item* s : mSelectedItems)
      if (s == t || t->hasAncestor(s))
         return;   // onto itself or into its own subtree
   Item* scrollTo = t;
   // A copy is walked, so changes to mSelectedItems during the moves cannot upset the loop.
   std::vector<Item*> moving = mSelectedItems;
   for (Item* s : moving)
   {
      Item* target = t;
      // When items may not be dropped into a leaf, the leaf's parent receives them; without such a
      // parent the drop ends.
      if (mDragMidPoint == 0 && !mDragToItemAllowed && !t->isParent())
      {
         if (t->parent && t->parent->isParent())
            target = t->parent;
         else
            break;
      }
      Item* oldParent = s->parent;
      SimSet* oldSet = setOf(oldParent);
      unlinkItem(s);
      switch (mDragMidPoint)
      {
      case 0:
         linkFirstChild(target, s);
         break;
      case 1:
         // Linking after the previous sibling puts s right before t. It is read afresh for each
         // item, so with A, t the items s1 and s2 end up as A, s1, s2, t.
         if (Item* p = t->previous)
         {
            linkAfter(p, s);
            scrollTo = p;
         }
         else
            linkFirstChild(t->parent, s);   // first child (or first root) before t
         break;
      default:
         // Below an expanded parent the next row is its first child, so s goes there. After the
         // last child of a parent that is not a root, s moves out one level and follows that
         // parent.
         if (t->isParent() && t->isExpanded())
            linkFirstChild(t, s);
         else if (!t->next && t->parent && t->parent->parent)
            linkAfter(t->parent, s);
         else
            linkAfter(t, s);
         break;
      }
      if (Item* newParent = s->parent; newParent && !(newParent->flags & Expanded))
         setItemExpanded(newParent->id, true);
      // Runs once the links are final and is given the old parent and set, which can no longer be
      // read from s.
      syncDroppedItem(s, oldParent, oldSet);
   }
   scrollVisible(scrollTo);
}
