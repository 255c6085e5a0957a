// The scene edit's recycle bin, its delete, group and break-apart
// operations, and their undo steps.
#include "K2D/levelBuilder/levelBuilderRecycleActions.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstdlib>

// Deletion in the scene edit is a move: an object leaves its group and scene graph for a bin entry
// that remembers the container, so undo can put the same object back. The delete, group and
// break-apart operations each build one undo step while they work and note member orders before
// changing them. A step's done flag tells its destructor whether the objects or groups it left in
// the bin are to be deleted. Steps and bin hold SimObjectPtr references, which read null once the
// object is deleted and are tested again after calls that can run script.
IMPLEMENT_CONOBJECT(UndoDeleteAction);
IMPLEMENT_CONOBJECT(UndoGroupAction);
IMPLEMENT_CONOBJECT(UndoBreakApartAction);

namespace
{
   void refreshTreeView()
   {
      // The test lets the operations run in a session whose scripts define no such function.
      if (Con::isFunction("refreshTreeView"))
         Con::executeArgs(1, "refreshTreeView");
   }

   // The group holding an object or group, else its scene graph (null when
   // it is in neither).
   SimObject* containerOf(SimObject* object)
   {
      // The group is asked first, so an object that is both in a group and in a scene reports the
      // group. Putting it back into the graph alone would lose its place in the group.
      if (k2dSceneObjectGroup* group = k2dSceneObjectGroup::groupOf(object))
         return group;
      return k2dSceneObjectGroup::sceneGraphOf(object);
   }

   // A container (group or scene graph) takes an object or group back.
   void addToContainer(SimObject* container, SimObject* object)
   {
      // A null container, or one of another type, fails both casts and the object is left where it
      // is.
      if (k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(container))
         group->addObject(object);
      else if (k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(container))
         graph->addObject(object);
   }

   // Removes the entry of a deleted object from a list (the last one takes
   // its place); true when one was removed.
   template <class List, class Match>
   bool swapRemove(List& list, Match match)
   {
      bool removed = false;
      // The index stays put after a removal, because the entry moved in from the end has not been
      // tested yet. Removing A from [A, B, C] gives [C, B], and C at index 0 is tested next. The
      // order of the list is not kept.
      for (U32 i = 0; i < list.size();)
         if (match(list[i]))
         {
            // When the match is itself the last entry there is nothing to move, only the pop.
            if (i + 1 < list.size())
               list[i] = list.back();
            list.pop_back();
            removed = true;
         }
         else
            i++;
      return removed;
   }

   // Drops an action left with nothing from its history (which deletes it).
   void dropWhenEmpty(UndoAction* action, bool empty)
   {
      if (!empty)
         return;
      // A step that belongs to no manager is left alone. Otherwise the action may be gone when
      // this returns, so callers make it their last statement.
      if (UndoManager* manager = action->getUndoManager())
         manager->dropAction(action);
   }
}

//-----------------------------------------------------------------------------
// Container order.

void LevelBuilderOrderKeeper::noteSet(SimSet* set)
{
   // A null set is accepted, so callers can pass the result of a failed cast or lookup directly.
   if (!set)
      return;
   // Only the first note of a set counts. A step that touches the same set several times thus
   // keeps the order from before its first change.
   for (const SetOrder& order : mSets)
      if (order.set.get() == set)
         return;
   SetOrder order;
   order.set = set;
   // The members are held as references, so one deleted before the restore reads null and is
   // passed over there.
   for (SimObject* member : *set)
      order.members.emplace_back(member);
   mSets.push_back(order);
}

void LevelBuilderOrderKeeper::noteScene(k2dSceneGraph* graph)
{
   if (!graph)
      return;
   // As with sets, the first note wins; a second one would record an order that the step has
   // already changed.
   for (const SceneOrder& order : mScenes)
      if (order.graph.get() == graph)
         return;
   SceneOrder order;
   order.graph = graph;
   // The scene's list leads back to its head, which marks the end and is not an object to record.
   // The null test covers a list without a first object.
   for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
   {
      order.objects.emplace_back(o);
      // The keys run parallel to the objects: keys[i] belongs to objects[i], and restore relies on
      // that, so the two must grow together.
      order.keys.push_back(o->mSceneOrderKey);
   }
   mScenes.push_back(order);
   // The graph is also a set with a member order of its own, separate from the scene list walked
   // above.
   noteSet(graph);
}

// Works only on members that are back in their containers, so the undo methods call it after
// everything has been moved. Anything deleted or still elsewhere is skipped.
void LevelBuilderOrderKeeper::restore()
{
   for (SetOrder& order : mSets)
   {
      SimSet* set = order.set;
      if (!set)
         continue;
      // Members the step did not know keep their order after the others.
      std::vector<SimObjectPtr<SimObject>> extras;
      // The extras are gathered before any reordering, while their relative order can still be
      // read from the set.
      for (SimObject* member : *set)
         if (std::none_of(order.members.begin(), order.members.end(),
                          [member](const SimObjectPtr<SimObject>& m) { return m.get() == member; }))
            extras.emplace_back(member);
      // Each call moves one member to the end, so doing it in the noted order rebuilds that order.
      // With [A, B, C] noted and [A, C, X, B] present, moving A, B and C gives [X, A, B, C], and
      // moving the extra X then gives [A, B, C, X].
      for (SimObjectPtr<SimObject>& member : order.members)
         if (member && set->isMember(member))
            set->reorderChild(member, nullptr);
      for (SimObjectPtr<SimObject>& member : extras)
         if (member && set->isMember(member))
            set->reorderChild(member, nullptr);
   }
   for (SceneOrder& order : mScenes)
   {
      k2dSceneGraph* graph = order.graph;
      if (!graph)
         continue;
      k2dSceneObject* previous = nullptr;
      // Each object is placed behind the last one that was found, and the first one found stays
      // where it is as the anchor. If B of A, B, C is gone, C goes directly behind A.
      for (U32 i = 0; i < order.objects.size(); i++)
      {
         k2dSceneObject* object = order.objects[i];
         // An object that is deleted or in another graph must not become the anchor either, since
         // the next one could not be placed behind it in this scene.
         if (!object || object->getSceneGraph() != graph)
            continue;
         // The saved key goes back together with the position, also for the first object, which is
         // not moved.
         object->mSceneOrderKey = order.keys[i];
         if (previous)
            graph->moveObjectAfter(object, previous);
         previous = object;
      }
   }
}

void LevelBuilderOrderKeeper::clear()
{
   mSets.clear();
   mScenes.clear();
}

//-----------------------------------------------------------------------------
// The recycle bin.

bool LevelBuilderSceneEdit::isInRecycleBin(SimObject* object) const
{
   // The null test is needed because the search compares references: null would match an entry
   // whose object has been deleted.
   return object && findRecycleEntry(object) >= 0;
}

void LevelBuilderSceneEdit::deleteRecycled(SimObject* object)
{
   // A scene edit being deleted empties its bin itself, after its history.
   if (isRemoved())
      return;
   const S32 index = findRecycleEntry(object);
   // An object that is no longer in the bin is left alone. Step destructors depend on this, as
   // something they once put there may have been brought back since.
   if (index < 0)
      return;
   // The notice is cancelled and the entry removed before the deletion, so the callbacks it runs
   // find the bin already without this object.
   cancelDeleteNotice(object);
   removeRecycleEntry(U32(index));
   object->dispose();
}

SimObject* LevelBuilderSceneEdit::getRecycledObject(S32 index) const
{
   // The negative case is tested before the cast, which would turn -1 into a huge unsigned index.
   // Null can also come back for a valid index, when the entry's object is gone.
   if (index < 0 || U32(index) >= mRecycleBin.size())
      return nullptr;
   return mRecycleBin[U32(index)].object;
}

void LevelBuilderSceneEdit::moveToRecycleBin(SimObject* object)
{
   // An object already on its way out must not get an entry that promises it can be brought back.
   if (!object || object->isRemoved())
      return;
   SimObject* container = nullptr;
   if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object))
   {
      // Group and graph are both read before the object leaves the scene, because afterwards they
      // may no longer be known.
      k2dSceneObjectGroup* group = k2dSceneObjectGroup::groupOf(sceneObject);
      k2dSceneGraph* graph = sceneObject->getSceneGraph();
      if (graph)
         graph->removeFromScene(sceneObject);
      // Leaving the scene may already have taken the object out of its group, so membership is
      // asked again before detaching.
      if (group && k2dSceneObjectGroup::groupOf(sceneObject) == group)
         group->detachObject(sceneObject);
      // The group takes precedence over the graph as the place to return to, which is what puts an
      // undone object back inside its group.
      container = group ? static_cast<SimObject*>(group) : graph;
   }
   else if (k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(object))
   {
      k2dSceneObjectGroup* parent = group->getParentGroup();
      k2dSceneGraph* graph = group->getSceneGraph();
      if (graph)
         graph->removeFromScene(group);
      // The same check as for objects: the parent is only asked to detach a group that it still
      // holds.
      if (parent && group->getParentGroup() == parent)
         parent->detachObject(group);
      container = parent ? static_cast<SimObject*>(parent) : graph;
   }
   // The scene edit's onDeleteNotice uses this to drop the entry if the object is deleted while it
   // lies in the bin. Each way out of the bin cancels it again.
   notifyOnDelete(object);
   RecycleEntry entry;
   entry.container = container;
   entry.object = object;
   mRecycleBin.push_back(entry);
}

void LevelBuilderSceneEdit::moveFromRecycleBin(SimObject* object)
{
   const S32 index = findRecycleEntry(object);
   if (index < 0)
      return;
   // The container is read now, because removing the entry moves another one into its place.
   SimObject* container = mRecycleBin[U32(index)].container;
   // The entry goes first: the callback below may change the bin.
   cancelDeleteNotice(object);
   removeRecycleEntry(U32(index));
   if (!container)
      return;
   if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object))
      sceneObject->getPhysics().setChanged();
   // The object is back in its container before script is told, so a handler of the callback can
   // already find it there.
   addToContainer(container, object);
   callback("onObjectResurrected", object->getId());
}

//-----------------------------------------------------------------------------
// Delete.

void LevelBuilderSceneEdit::deleteAcquiredObjects()
{
   // The guard covers the scene edit while script runs in the loop, and gone() tells whether a
   // callback deleted it.
   HandlerGuard guard(this);
   UndoDeleteAction* action = new (__FILE__, __LINE__) UndoDeleteAction(this);
   // The new step is in no history yet, so this reference is the only way to notice that it was
   // deleted during a callback.
   SimObjectPtr<UndoDeleteAction> actionRef(action);
   // Each pass releases one object acquired when it started: callbacks that
   // acquire more cannot hold the loop.
   U32 passes = getAcquiredObjectCount();
   // The guard is tested before the acquired set is touched, since getAcquiredObjects would make a
   // new set for a scene edit that has lost its own.
   while (passes-- > 0 && !guard.gone() && actionRef && !getAcquiredObjects()->empty())
   {
      k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(getAcquiredObjects()->first());
      if (!object)
      {
         // A member that is not a scene object is only detached; left at the front, it would use
         // up the remaining passes.
         getAcquiredObjects()->detachObject(getAcquiredObjects()->first());
         continue;
      }
      // Releasing the object calls tools and script, either of which may delete it, so it is
      // watched from here on.
      SimObjectPtr<k2dSceneObject> target(object);
      clearAcquisition(object);
      if (guard.gone() || !actionRef || !target)
         continue;
      // The group is looked up after the release, so a regrouping done by a callback is taken into
      // account.
      k2dSceneObjectGroup* group = k2dSceneObjectGroup::groupOf(object);
      // Orders have to be noted while the object is still in place; after the move its position is
      // lost.
      action->order().noteScene(object->getSceneGraph());
      if (group)
      {
         action->order().noteSet(group);
         // The order around the group is noted as well, because the group itself goes to the bin
         // when this object was its last.
         action->order().noteSet(static_cast<SimSet*>(containerOf(group)));
      }
      action->addObject(object, group);
      moveToRecycleBin(object);
      // With A and B in a group, deleting A leaves the group in the scene, and deleting B then
      // sends the emptied group after it.
      if (group && group->empty())
         moveToRecycleBin(group);
      // The object may have been deleted on the way to the bin, in which case script receives 0.
      callback("onObjectDeleted", target ? target->getId() : 0);
   }
   if (actionRef)
   {
      // Only a step that holds at least one object enters the history; otherwise the user would
      // get an undo that changes nothing.
      if (!guard.gone() && action->getCount() > 0)
         action->addToManager(getUndoManager());
      else
         UndoAction::destroy(action);
   }
   refreshTreeView();
}

UndoDeleteAction::UndoDeleteAction(LevelBuilderSceneEdit* sceneEdit) : Parent("Delete Objects"), mSceneEdit(sceneEdit)
{
}

UndoDeleteAction::~UndoDeleteAction()
{
   // Done, the step keeps its objects (and the groups they emptied) in the
   // bin; undone, they are back in the scene.
   std::vector<Entry> entries;
   // With the member list emptied, a delete notice that arrives during the loop removes nothing,
   // so dropWhenEmpty is not called for a step already being destroyed.
   entries.swap(mEntries);
   if (!mDone)
      return;
   for (Entry& entry : entries)
   {
      if (SimObject* object = entry.object)
      {
         cancelDeleteNotice(object);
         if (mSceneEdit)
            mSceneEdit->deleteRecycled(object);
      }
      // Several entries can name one group. The first of them deletes it and the reference then
      // reads null; a group that is still in use is not in the bin, and deleteRecycled leaves it
      // alone.
      if (entry.group && mSceneEdit)
         mSceneEdit->deleteRecycled(entry.group);
   }
}

void UndoDeleteAction::addObject(k2dSceneObject* object, k2dSceneObjectGroup* group)
{
   Entry entry;
   entry.object = object;
   entry.group = group;
   entry.reacquire = true;
   mEntries.push_back(entry);
   // The notice lets the step forget an object that is deleted by other means, and lets it go
   // altogether when that was its last one.
   notifyOnDelete(object);
}

void UndoDeleteAction::onDeleteNotice(SimObject* object)
{
   // Entries whose reference already reads null are removed too, as the reference may have been
   // cleared before the notice arrived.
   const bool removed =
      swapRemove(mEntries, [object](const Entry& e) { return e.object.get() == object || !e.object; });
   // The parent is served first because dropWhenEmpty may delete this step.
   Parent::onDeleteNotice(object);
   if (removed)
      dropWhenEmpty(this, mEntries.empty());
}

void UndoDeleteAction::undo()
{
   // Set before any callback can run, because the destructor reads it: a step destroyed midway
   // through an undo must not delete objects that are returning to the scene.
   mDone = false;
   // Putting back and acquiring again raise callbacks: a script may delete
   // the scene edit, this step's objects or the step itself meanwhile.
   std::vector<Entry> entries = mEntries;
   for (Entry& entry : entries)
   {
      if (isDeleted() || !mSceneEdit)
         return;
      // The group returns before its object, so that it is in place when the object is added to
      // it. For two objects of one group, the first entry brings the group back and the second
      // finds it no longer in the bin.
      if (entry.group && mSceneEdit->isInRecycleBin(entry.group))
         mSceneEdit->moveFromRecycleBin(entry.group);
      if (entry.object && mSceneEdit)
         mSceneEdit->moveFromRecycleBin(entry.object);
      // The references are tested once more, since putting the object back has just run a
      // callback. Acquiring has no effect while no tool is active.
      if (entry.reacquire && entry.object && mSceneEdit)
         mSceneEdit->acquireObject(entry.object);
   }
   if (isDeleted())
      return;
   // Comes last because restore passes over objects that are not yet in their container.
   mOrder.restore();
   refreshTreeView();
}

void UndoDeleteAction::redo()
{
   mDone = true;
   std::vector<Entry> entries = mEntries;
   for (Entry& entry : entries)
   {
      if (isDeleted() || !mSceneEdit)
         return;
      if (!entry.object)
         continue;
      // Undo acquires the objects again, so they are released first; tools would otherwise keep
      // hold of something that lies in the bin.
      if (mSceneEdit->isAcquired(entry.object))
         mSceneEdit->clearAcquisition(entry.object);
      if (!entry.object || !mSceneEdit)
         continue;
      mSceneEdit->moveToRecycleBin(entry.object);
      // The bin test prevents a second entry for the group, as moveToRecycleBin does not look for
      // an existing one.
      if (entry.group && entry.group->empty() && !mSceneEdit->isInRecycleBin(entry.group))
         mSceneEdit->moveToRecycleBin(entry.group);
   }
   refreshTreeView();
}

//-----------------------------------------------------------------------------
// Group.

namespace
{
   bool allAcquired(LevelBuilderSceneEdit* edit, k2dSceneObjectGroup* group)
   {
      // A group without any objects passes the loop and counts as fully acquired, so
      // collectGroupItems takes it whole.
      Vector<k2dSceneObject*> objects;
      group->collectSceneObjects(objects);
      for (k2dSceneObject* object : objects)
         if (!edit->isAcquired(object))
            return false;
      return true;
   }

   // A group whose objects are all acquired is one item; else its acquired
   // direct members are, and its nested groups are taken the same way.
   void collectGroupItems(LevelBuilderSceneEdit* edit, k2dSceneObjectGroup* group,
                          std::vector<SimObjectPtr<SimObject>>& items)
   {
      // Take a group G with A, B and a nested group H holding C and D. With A, C and D acquired, B
      // keeps G from being one item, so the items are A and H, and H stays intact inside the new
      // group.
      if (allAcquired(edit, group))
      {
         items.emplace_back(group);
         return;
      }
      std::vector<SimObjectPtr<SimObject>> members;
      for (SimObject* member : *group)
         members.emplace_back(member);
      for (SimObjectPtr<SimObject>& member : members)
      {
         if (!member)
            continue;
         if (k2dSceneObjectGroup* nested = dynamic_cast<k2dSceneObjectGroup*>(member.get()))
            collectGroupItems(edit, nested, items);
         else if (dynamic_cast<k2dSceneObject*>(member.get()) && edit->isAcquired(member))
            items.push_back(member);
      }
   }
}

void LevelBuilderSceneEdit::groupAcquiredObjects()
{
   if (getAcquiredObjectCount() == 0)
      return;
   k2dSceneObjectGroup* newGroup = new (__FILE__, __LINE__) k2dSceneObjectGroup();
   // Registration is tried before anything is moved, so a failure leaves the scene and the history
   // as they were.
   if (!newGroup->addToSim())
   {
      newGroup->dispose();
      return;
   }
   UndoGroupAction* action = new (__FILE__, __LINE__) UndoGroupAction(this, newGroup);

   std::vector<SimObjectPtr<SimObject>> items;
   std::vector<SimObjectPtr<k2dSceneObjectGroup>> handled;
   std::vector<SimObjectPtr<SimObject>> acquired;
   for (SimObject* member : *getAcquiredObjects())
      acquired.emplace_back(member);
   for (SimObjectPtr<SimObject>& member : acquired)
   {
      if (!member)
         continue;
      k2dSceneObjectGroup* group = k2dSceneObjectGroup::groupOf(member);
      if (!group)
      {
         items.push_back(member);
         continue;
      }
      // A member is skipped when its own group or one around it has been walked, since
      // collectGroupItems descends into nested groups. With A in G and C in H inside G, walking G
      // for A has covered C too.
      const bool done = std::any_of(handled.begin(), handled.end(), [group](const SimObjectPtr<k2dSceneObjectGroup>& h) {
         return h && (h.get() == group || h->containsObject(group));
      });
      if (done)
         continue;
      collectGroupItems(this, group, items);
      handled.emplace_back(group);
   }
   if (items.empty())
   {
      Con::warn("levelBuilderSceneEdit::groupAcquiredObjects - No Objects to Group!");
      newGroup->dispose();
      UndoAction::destroy(action);
      return;
   }

   // The new group goes into the innermost group, from the first item's up,
   // that holds every acquired object; else into the first item's scene.
   SimObject* parent = nullptr;
   // With A in H, B in G and H inside G, the search from A tries H, which lacks B, and settles on
   // G. When the first item is itself a group, the search begins at that group's parent, so the
   // new group is not placed inside its own item. Members deleted meanwhile do not block a match.
   for (k2dSceneObjectGroup* g = k2dSceneObjectGroup::groupOf(items[0]); g && !parent; g = g->getParentGroup())
      if (std::all_of(acquired.begin(), acquired.end(),
                      [g](const SimObjectPtr<SimObject>& a) { return !a || g->containsObject(a); }))
         parent = g;
   if (!parent)
      parent = k2dSceneObjectGroup::sceneGraphOf(items[0]);
   action->order().noteScene(k2dSceneObjectGroup::sceneGraphOf(items[0]));
   action->order().noteSet(dynamic_cast<SimSet*>(parent));
   // Each item may come from a different container, and each of those loses a member, so all their
   // orders are noted before the first move.
   for (SimObjectPtr<SimObject>& item : items)
      action->order().noteSet(dynamic_cast<SimSet*>(containerOf(item)));
   addToContainer(parent, newGroup);

   for (SimObjectPtr<SimObject>& item : items)
   {
      if (!item)
         continue;
      // The container must be read before the item is added to the new group; afterwards
      // containerOf would return the new group, and undo would have nowhere to send the item back
      // to.
      action->addObject(containerOf(item), item);
      newGroup->addObject(item);
   }
   action->addToManager(getUndoManager());
   refreshTreeView();
}

UndoGroupAction::UndoGroupAction(LevelBuilderSceneEdit* sceneEdit, k2dSceneObjectGroup* group)
   : Parent("Group Objects"), mSceneEdit(sceneEdit), mGroup(group)
{
}

UndoGroupAction::~UndoGroupAction()
{
   // Undone, the step keeps its emptied new group in the bin.
   for (Entry& entry : mEntries)
      if (SimObject* object = entry.object)
         cancelDeleteNotice(object);
   mEntries.clear();
   // A step that is still done leaves its group alone, because the group is then part of the
   // scene.
   if (!mDone && mSceneEdit && mGroup)
      mSceneEdit->deleteRecycled(mGroup);
}

void UndoGroupAction::addObject(SimObject* container, SimObject* object)
{
   Entry entry;
   entry.container = container;
   entry.object = object;
   mEntries.push_back(entry);
   notifyOnDelete(object);
}

void UndoGroupAction::onDeleteNotice(SimObject* object)
{
   const bool removed =
      swapRemove(mEntries, [object](const Entry& e) { return e.object.get() == object || !e.object; });
   Parent::onDeleteNotice(object);
   if (removed)
      dropWhenEmpty(this, mEntries.empty());
}

void UndoGroupAction::undo()
{
   mDone = false;
   LevelBuilderSceneEdit* edit = mSceneEdit;
   k2dSceneObjectGroup* group = mGroup;
   if (!edit || !group)
      return;
   for (Entry& entry : mEntries)
   {
      if (!entry.object)
         continue;
      // The object may have left the group since, so it is detached only if it is still a member.
      if (group->isMember(entry.object))
         group->detachObject(entry.object);
      // A container deleted meanwhile: the object stays in the scene.
      if (entry.container)
         addToContainer(entry.container, entry.object);
      else if (k2dSceneGraph* graph = group->getSceneGraph())
         graph->addObject(entry.object);
   }
   // The group goes to the bin after its objects have left, or they would go with it. The bin
   // entry also records where the group was, which redo uses to put it back.
   edit->moveToRecycleBin(group);
   mOrder.restore();
   refreshTreeView();
}

void UndoGroupAction::redo()
{
   mDone = true;
   LevelBuilderSceneEdit* edit = mSceneEdit;
   k2dSceneObjectGroup* group = mGroup;
   if (!edit || !group)
      return;
   // This raises a script callback that may delete the step or the group, hence the test that
   // follows and the use of mGroup instead of the local pointer.
   edit->moveFromRecycleBin(group);
   if (isDeleted() || !mGroup)
      return;
   for (Entry& entry : mEntries)
      if (entry.object)
         mGroup->addObject(entry.object);
   refreshTreeView();
}

//-----------------------------------------------------------------------------
// Break apart.

void LevelBuilderSceneEdit::breakApartAcquiredObjects()
{
   UndoBreakApartAction* action = new (__FILE__, __LINE__) UndoBreakApartAction(this);
   Vector<k2dSceneObject*> collected;
   getAcquiredObjects()->collectSceneObjects(collected);
   // The list is fixed before anything moves, and it holds references because an object may
   // disappear before its turn.
   std::vector<SimObjectPtr<k2dSceneObject>> objects(collected.begin(), collected.end());

   // Where an object of a group goes: the group's parent, else the scene of
   // the last window (else the group's own scene).
   auto targetOf = [this](k2dSceneObjectGroup* group) -> SimObject* {
      // An object climbs one level only: from H inside G it goes to G, not straight to the scene.
      if (k2dSceneObjectGroup* parent = group->getParentGroup())
         return parent;
      if (LevelBuilderSceneWindow* window = getLastWindow())
         if (k2dSceneGraph* graph = window->getSceneGraph())
            return graph;
      return group->getSceneGraph();
   };
   auto moveUp = [&](k2dSceneObjectGroup* group, k2dSceneObject* object) {
      // Target and orders are taken while the object is still in its group. A null target means
      // the object only leaves the group.
      SimObject* target = targetOf(group);
      action->order().noteScene(group->getSceneGraph());
      action->order().noteSet(group);
      action->order().noteSet(dynamic_cast<SimSet*>(target));
      group->detachObject(object);
      if (target)
         addToContainer(target, object);
      action->addMove(group, target, object);
   };

   for (SimObjectPtr<k2dSceneObject>& object : objects)
   {
      if (!object)
         continue;
      k2dSceneObjectGroup* group = k2dSceneObjectGroup::groupOf(object);
      if (!group)
         continue;
      moveUp(group, object);
      // A group with a single object left is dissolved as well. With A and B in a group and only A
      // acquired, B moves up after A and the group goes to the bin. An acquired last object waits
      // for its own pass, and a nested group as last member keeps the group alive.
      if (group->size() == 1)
      {
         k2dSceneObject* last = dynamic_cast<k2dSceneObject*>(group->first());
         if (last && !isAcquired(last))
            moveUp(group, last);
      }
      if (group->empty())
      {
         // This is the last moment at which the group's place among its neighbours can be noted.
         action->order().noteSet(static_cast<SimSet*>(containerOf(group)));
         moveToRecycleBin(group);
         action->addRecycledGroup(group);
      }
   }
   if (action->getCount() > 0)
      action->addToManager(getUndoManager());
   else
      UndoAction::destroy(action);
}

UndoBreakApartAction::UndoBreakApartAction(LevelBuilderSceneEdit* sceneEdit)
   : Parent("Break Apart Objects"), mSceneEdit(sceneEdit)
{
}

UndoBreakApartAction::~UndoBreakApartAction()
{
   // Done, the step keeps the groups it emptied in the bin.
   for (Move& move : mMoves)
      if (SimObject* object = move.object)
         cancelDeleteNotice(object);
   // Cleared before the groups are deleted, so a notice raised by that finds no moves and does not
   // try to drop this step.
   mMoves.clear();
   std::vector<SimObjectPtr<k2dSceneObjectGroup>> groups;
   groups.swap(mRecycledGroups);
   // An undone step has put its groups back into the scene, so there is nothing of its own to
   // delete.
   if (!mDone)
      return;
   for (SimObjectPtr<k2dSceneObjectGroup>& group : groups)
      if (group && mSceneEdit)
         mSceneEdit->deleteRecycled(group);
}

void UndoBreakApartAction::addMove(k2dSceneObjectGroup* oldGroup, SimObject* newContainer, k2dSceneObject* object)
{
   Move move;
   move.oldGroup = oldGroup;
   move.newContainer = newContainer;
   move.object = object;
   mMoves.push_back(move);
   notifyOnDelete(object);
}

void UndoBreakApartAction::addRecycledGroup(k2dSceneObjectGroup* group)
{
   mRecycledGroups.emplace_back(group);
}

void UndoBreakApartAction::onDeleteNotice(SimObject* object)
{
   const bool removed =
      swapRemove(mMoves, [object](const Move& m) { return m.object.get() == object || !m.object; });
   Parent::onDeleteNotice(object);
   if (removed)
      dropWhenEmpty(this, mMoves.empty());
}

void UndoBreakApartAction::undo()
{
   mDone = false;
   if (!mSceneEdit)
      return;
   // A copy is walked because bringing a group back runs script, which may change or delete the
   // step.
   std::vector<SimObjectPtr<k2dSceneObjectGroup>> groups = mRecycledGroups;
   for (SimObjectPtr<k2dSceneObjectGroup>& group : groups)
      if (group && mSceneEdit)
         mSceneEdit->moveFromRecycleBin(group);
   if (isDeleted())
      return;
   // The old groups are in place again by now, so the objects return to a group that is itself
   // back in its container.
   for (Move& move : mMoves)
      if (move.object && move.oldGroup)
         move.oldGroup->addObject(move.object);
   mOrder.restore();
   refreshTreeView();
}

void UndoBreakApartAction::redo()
{
   mDone = true;
   LevelBuilderSceneEdit* edit = mSceneEdit;
   if (!edit)
      return;
   for (Move& move : mMoves)
   {
      if (!move.object)
         continue;
      // Redo follows the recorded moves and does not work out targets again, so a different last
      // window makes no difference.
      if (move.oldGroup && move.oldGroup->isMember(move.object))
         move.oldGroup->detachObject(move.object);
      if (move.newContainer)
         addToContainer(move.newContainer, move.object);
   }
   // The groups follow after all moves, when their objects have gone to the new containers.
   for (SimObjectPtr<k2dSceneObjectGroup>& group : mRecycledGroups)
      if (group && !edit->isInRecycleBin(group))
         edit->moveToRecycleBin(group);
   refreshTreeView();
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderSceneEdit, deleteAcquiredObjects, void, 2, 2, "Deletes all acquired objects.")
{
   object->deleteAcquiredObjects();
}

ConsoleMethod(LevelBuilderSceneEdit, getRecycledObjectCount, S32, 2, 2,
              "() - Returns the number of objects in the recycle bin.")
{
   return S32(object->getRecycledObjectCount());
}

ConsoleMethod(LevelBuilderSceneEdit, getRecycledObject, S32, 3, 3,
              "(int index) - Returns the recycled object at the given index.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   // Refused arguments give 0, the same answer as an index without an object.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   SimObject* recycled = object->getRecycledObject(strToInt(argv[2]));
   return recycled ? S32(recycled->getId()) : 0;
}

ConsoleMethod(LevelBuilderSceneEdit, moveFromRecycleBin, void, 3, 3,
              "Move an object from the recycle bin back to the scene.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // A name or id that finds nothing is ignored without a warning.
   if (SimObject* target = Sim::lookupObject(argv[2]))
      object->moveFromRecycleBin(target);
}

ConsoleMethod(LevelBuilderSceneEdit, moveToRecycleBin, void, 3, 3, "Move an object from scene to the recycle bin.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   if (SimObject* target = Sim::lookupObject(argv[2]))
      object->moveToRecycleBin(target);
}

ConsoleMethod(LevelBuilderSceneEdit, groupAcquiredObjects, void, 2, 2,
              "Puts all acquired objects in a k2dSceneObjectGroup.")
{
   object->groupAcquiredObjects();
}

ConsoleMethod(LevelBuilderSceneEdit, breakApartAcquiredObjects, void, 2, 2,
              "Removes all acquired objects from there group.")
{
   object->breakApartAcquiredObjects();
}
