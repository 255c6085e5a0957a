// GuiTreeViewCtrl: inspecting the object tree. open() makes a root item for
// a set; expanded set items gain one item per member as the visible list is
// rebuilt; moving items (drag and drop, alt+arrows) moves their objects
// between sets.
#include "gui/controls/guiTreeViewCtrl.h"

#include "console/console.h"
#include "console/simSet.h"
#include "platform/platformString.h"

#include <cstdio>

// Keeps a tree of items in step with live objects and the sets that hold them. Items that inspect
// an object are filed by object id in mInspected, and the member tests made while filling a set
// read that table. Opening a set creates one root item; its members get items later, when
// onVirtualParentBuild runs for an expanded or forced item. The sync methods work in the other
// direction: they expect the tree links to be changed already, find the new set through setOf, and
// then detach, add and reorder the item's object to match.
std::string GuiTreeViewCtrl::Item::displayText() const
{
   if (!isInspectorData())
      return text;
   SimObject* o = object.get();
   if (!o)
      return std::string();
   char buffer[512];
   // A global name wins over an internal name, and an object with neither shows id and class:
   // "1234: SimGroup - Foo", "1234: SimGroup [foo]" or "1234: SimGroup". Text over 511 characters
   // is cut by snprintf.
   if (o->getName() && *o->getName())
      std::snprintf(buffer, sizeof(buffer), "%d: %s - %s", S32(o->getId()), o->getClassName(), o->getName());
   else if (o->internalName() && *o->internalName())
      std::snprintf(buffer, sizeof(buffer), "%d: %s [%s]", S32(o->getId()), o->getClassName(), o->internalName());
   else
      std::snprintf(buffer, sizeof(buffer), "%d: %s", S32(o->getId()), o->getClassName());
   return buffer;
}

// ---------------------------------------------------------------------------
// The table of inspected objects

void GuiTreeViewCtrl::fileInspected(Item* item)
{
   SimObject* object = item->object.get();
   if (!object)
      return;
   // The id is copied into the item because unfileInspected needs the key even after the object
   // pointer has gone null.
   item->objectKey = object->getId();
   mInspected.emplace(item->objectKey, item);
}

// Must find the entry by the stored key, not by the object, which may no longer exist. Calling it
// for an item that was never filed does nothing.
void GuiTreeViewCtrl::unfileInspected(Item* item)
{
   if (!item->objectKey)
      return;
   // Several items may show the same object and so share a key; just the entry for this item may
   // go.
   auto range = mInspected.equal_range(item->objectKey);
   for (auto it = range.first; it != range.second; ++it)
      if (it->second == item)
      {
         mInspected.erase(it);
         break;
      }
   // Zero marks the item as not filed, so a second call returns at the top.
   item->objectKey = 0;
}

// When several items inspect the object, the one with the lowest item id is returned, whatever
// order the table holds them in. Null means no live match.
GuiTreeViewCtrl::Item* GuiTreeViewCtrl::findInspectorItem(S32 objectId) const
{
   Item* first = nullptr;
   auto range = mInspected.equal_range(SimId(objectId));
   for (auto it = range.first; it != range.second; ++it)
   {
      Item* item = it->second;
      SimObject* object = item->object.get();
      // The key is the id at filing time, so the live object is checked again; an entry whose
      // object has gone is passed over.
      if (object && S32(object->getId()) == objectId && (!first || item->id < first->id))
         first = item;
   }
   return first;
}

// Starts from the object's own entries and asks whether one of them sits under item, which avoids
// a walk through the whole subtree.
bool GuiTreeViewCtrl::hasInspectorBelow(const Item* item, SimObject* object) const
{
   auto range = mInspected.equal_range(object->getId());
   for (auto it = range.first; it != range.second; ++it)
      if (it->second->object.get() == object && it->second->hasAncestor(item))
         return true;
   return false;
}

bool GuiTreeViewCtrl::hasInspectorAbove(const Item* item, SimObject* object) const
{
   // Through the object's own items (none, for an object met the first
   // time): no walk up a deep tree for each of its items.
   auto range = mInspected.equal_range(object->getId());
   for (auto it = range.first; it != range.second; ++it)
      if (it->second->object.get() == object && item->hasAncestor(it->second))
         return true;
   return false;
}

// Returns the item's id, not the object's, or -1. It scans the items in slot order and skips empty
// slots, so unlike findInspectorItem it also covers plain items.
S32 GuiTreeViewCtrl::findItemByObjectId(S32 objectId) const
{
   for (Item* item : mItems)
   {
      if (!item)
         continue;
      SimObject* object = item->getObject();   // plain items report themselves
      if (object && S32(object->getId()) == objectId)
         return item->id;
   }
   return -1;
}

S32 GuiTreeViewCtrl::getSelectedObject() const
{
   Item* item = getItem(mLastSelectedId);
   SimObject* object = item ? item->inspected() : nullptr;
   return object ? S32(object->getId()) : -1;
}

// ---------------------------------------------------------------------------
// Opening and filling

void GuiTreeViewCtrl::open(SimSet* set, bool okToEdit)
{
   destroyTree();
   if (okToEdit)
      mFlags |= Editable;
   else
      mFlags &= ~U32(Editable);
   // The script callback below may delete this control; after that no member may be touched, hence
   // the return when the guard reports it gone.
   HandlerGuard guard(this);
   const char* defined = Con::executeArgs(this, 1, "onDefineIcons");
   if (guard.gone())
      return;
   // The built-in icons are used unless the script returned a true value; no result, an empty one
   // or a false one all count as "not defined".
   if (!defined || !*defined || !strToBool(defined))
      buildIconTable(nullptr);
   if (set)
      inspectObject(nullptr, set);
}

// With a parent the item becomes its last child; without one it becomes the first root.
void GuiTreeViewCtrl::inspectObject(Item* parent, SimObject* object)
{
   if (!object)
      return;
   Item* item = createItem(classIcon(object->getClassName()));
   item->flags |= InspectorData;
   // Marks a set so that its members can be filled in later; no member items are made here.
   if (dynamic_cast<SimSet*>(object))
      item->flags |= VirtualParent;
   item->object = object;
   fileInspected(item);
   if (parent)
   {
      linkLastChild(parent, item);
      // Under a collapsed parent the new item isn't visible, so the visible list can stay as it
      // is.
      if (parent->isExpanded())
         mFlags |= RebuildVisible;
   }
   else
   {
      linkFirstChild(nullptr, item);
      mFlags |= RebuildVisible;
   }
   buildVisibleTree();
}

// False is returned just when the inspected object has gone; an item with nothing to add still
// returns true.
bool GuiTreeViewCtrl::onVirtualParentBuild(Item* item, bool forceFullUpdate)
{
   if (!item->isInspectorData())
      return true;
   SimObject* object = item->object.get();
   if (!object)
      return false;   // buildItem drops items whose object went
   if (!item->isExpanded() && !forceFullUpdate)
      return true;
   SimSet* set = dynamic_cast<SimSet*>(object);
   if (!set || set->empty())
      return true;
   // Members are appended after the current last child; the member test is
   // a look-up in the table of inspected objects.
   Item* last = item->lastChild;
   // Works on a copy, so no iterator into the set is held while items are created.
   std::vector<SimObject*> members(set->begin(), set->end());
   for (SimObject* member : members)
   {
      // Makes repeated builds add just what is new: with members A, B, C and items for A and B, C
      // alone gets an item, linked after B.
      if (!member || hasInspectorBelow(item, member))
         continue;
      // A set that holds itself or one of its ancestors gets no item for
      // it: the tree would never end.
      if (member == object || hasInspectorAbove(item, member))
         continue;
      Item* child = createItem(classIcon(member->getClassName()));
      child->flags |= InspectorData;
      if (dynamic_cast<SimSet*>(member))
         child->flags |= VirtualParent;
      child->object = member;
      fileInspected(child);
      if (last)
         linkAfter(last, child);
      else
         linkFirstChild(item, child);
      last = child;
   }
   return true;
}

void GuiTreeViewCtrl::selectInstantGroup(Item* item)
{
   SimObject* object = item->inspected();
   if (!object)
      return;
   // Recorded for an inspected object of any kind, while the script variable and callback below
   // are for groups alone.
   mInstantGroup = item->id;
   if (dynamic_cast<SimGroup*>(object))
   {
      // Sixteen bytes hold the longest S32, "-2147483648", which is 11 characters and a
      // terminator.
      char id[16];
      std::snprintf(id, sizeof(id), "%d", S32(object->getId()));
      Con::writeVariable("$instantGroup", id);
      Con::executeArgs(this, 2, "onInstantGroupSelected", id);
   }
}

// ---------------------------------------------------------------------------
// Keeping sets in step with moved items

SimSet* GuiTreeViewCtrl::setOf(const Item* position) const
{
   // The search stops at the nearest inspecting item, starting with position itself. If that
   // item's object isn't a set the result is null, and no higher set is tried.
   for (const Item* x = position; x; x = x->parent)
      if (x->isInspectorData())
         return dynamic_cast<SimSet*>(x->object.get());
   return nullptr;
}

namespace
{
   // False when adding object to set would make a group hold itself.
   bool canJoin(SimSet* set, SimObject* object)
   {
      if (!set || !object || set == object)
         return false;
      // A group can't move into something it contains: if G holds H, adding G to H is refused.
      if (SimGroup* group = dynamic_cast<SimGroup*>(object))
         return !set->isChildOfGroup(group);
      return true;
   }

   void joinSet(SimSet* set, SimObject* object)
   {
      if (canJoin(set, object))
         set->addObject(object);
   }
}

// Used when a plain item moves: it has no object of its own, so the nearest inspecting items below
// it change sets instead.
void GuiTreeViewCtrl::moveDescendants(Item* item, SimSet* from, SimSet* to)
{
   std::vector<Item*> stack;
   for (Item* c = item->child; c; c = c->next)
      stack.push_back(c);
   while (!stack.empty())
   {
      Item* i = stack.back();
      stack.pop_back();
      if (SimObject* object = i->inspected())
      {
         if (from)
            from->detachObject(object);
         joinSet(to, object);
         continue;   // its own members stay with it
      }
      for (Item* c = i->child; c; c = c->next)
         stack.push_back(c);
   }
}

// Called once s is linked at its new place; oldParent and oldSet must have been noted before the
// move.
void GuiTreeViewCtrl::syncDroppedItem(Item* s, Item* oldParent, SimSet* oldSet)
{
   SimSet* newSet = setOf(s->parent);
   SimObject* object = s->inspected();
   if (!object)
   {
      if (newSet && s->child)
         moveDescendants(s, oldSet, newSet);
      return;
   }
   const bool parentChanged = s->parent != oldParent;
   // Tested before the detach, so a refused object is still a member of its old set.
   if (newSet && !canJoin(newSet, object))
      return;   // the tree moved, the sets stay as they are
   // A drop under the same parent changes order alone, so membership is left untouched.
   if (oldSet && parentChanged)
      oldSet->detachObject(object);
   if (!newSet)
      return;
   if (parentChanged)
      newSet->addObject(object);
   SimObject* nextObject = s->next ? s->next->inspected() : nullptr;
   SimObject* previousObject = s->previous ? s->previous->inspected() : nullptr;
   if (nextObject)
      newSet->reorderChild(object, nextObject);
   else if (previousObject)
      newSet->reorderChild(object, previousObject);
}

// As syncDroppedItem, but for a move to an outer level, where the parent has always changed.
void GuiTreeViewCtrl::syncOutdent(Item* q, SimSet* oldSet)
{
   SimSet* newSet = setOf(q->parent);
   SimObject* object = q->inspected();
   if (!object)
   {
      if (q->child)
         moveDescendants(q, oldSet, newSet);
      return;
   }
   if (newSet && !canJoin(newSet, object))
      return;
   if (oldSet)
      oldSet->detachObject(object);
   if (!newSet)
      return;
   newSet->addObject(object);
   // Plain siblings have no place in the set, so the order is taken from the nearest following
   // sibling that has an object.
   for (Item* f = q->next; f; f = f->next)
      if (SimObject* following = f->inspected())
      {
         newSet->reorderChild(object, following);
         break;
      }
}

// Joins the new set without reordering inside it, unlike syncOutdent.
void GuiTreeViewCtrl::syncIndent(Item* q, SimSet* oldSet)
{
   SimSet* newSet = setOf(q->parent);
   SimObject* object = q->inspected();
   if (!object)
   {
      if (q->child)
         moveDescendants(q, oldSet, newSet);
      return;
   }
   if (newSet && !canJoin(newSet, object))
      return;
   if (oldSet)
      oldSet->detachObject(object);
   if (newSet)
      newSet->addObject(object);
}

void GuiTreeViewCtrl::syncMoveDown(Item* item)
{
   SimObject* object = item->inspected();
   SimSet* set = setOf(item->parent);
   if (!object || !set)
      return;
   for (Item* e = item->previous; e; e = e->previous)
      if (SimObject* earlier = e->inspected())
      {
         // Runs after the tree move. If A moved below B, the tree reads B, A: item is A, earlier
         // is B, and B is put before A in the set.
         set->reorderChild(earlier, object);
         return;
      }
}
