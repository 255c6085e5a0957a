// The selection tool's undo steps.
#include "K2D/levelBuilder/undoTransformActions.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"

IMPLEMENT_CONOBJECT(UndoMoveAction);
IMPLEMENT_CONOBJECT(UndoScaleAction);
IMPLEMENT_CONOBJECT(UndoRotateAction);
IMPLEMENT_CONOBJECT(UndoSelectAction);

//-----------------------------------------------------------------------------
// Move, scale and rotate.

UndoTransformAction::UndoTransformAction(LevelBuilderSceneEdit* sceneEdit, const char* actionName)
   : Parent(actionName), mSceneEdit(sceneEdit)
{
}

// Gives null for an index past the end and for an entry whose object is gone, so a caller walking
// up to getCount() has to test each result.
k2dSceneObject* UndoTransformAction::getObject(U32 index) const
{
   return index < mObjects.size() ? mObjects[index].get() : nullptr;
}

// Compares by identity, walking the list from the front; addObject relies on it to keep one record
// per object.
bool UndoTransformAction::holds(const k2dSceneObject* object) const
{
   for (const SimObjectPtr<k2dSceneObject>& o : mObjects)
      if (o.get() == object)
         return true;
   return false;
}

void UndoTransformAction::addObject(k2dSceneObject* object)
{
   // A second add of the same object is ignored, so the old values stay those of the first add.
   if (!object || holds(object))
      return;
   // The object goes in first, so its index is size - 1, and recordOld then fills the record at
   // that same index. Objects and records must stay parallel: entry i of one belongs to entry i of
   // the other.
   mObjects.emplace_back(object);
   recordOld(U32(mObjects.size() - 1), object);
   notifyOnDelete(object);
}

// Called once the edit is done. An entry whose object is gone is skipped but keeps its index, so
// the later records still line up.
void UndoTransformAction::copyNewValues()
{
   for (U32 i = 0; i < mObjects.size(); i++)
      if (k2dSceneObject* object = mObjects[i])
         recordNew(i, object);
}

// Removes the object's entry by moving the last one into its place. With A, B, C and B deleted: C
// and its record move from 2 to 1, the last place is dropped, and i stays at 1 so that C is tested
// too.
void UndoTransformAction::onDeleteNotice(SimObject* object)
{
   bool removed = false;
   for (U32 i = 0; i < mObjects.size();)
   {
      // Entries whose reference is already empty are swept out in the same pass.
      if (mObjects[i].get() == object || !mObjects[i])
      {
         const U32 last = U32(mObjects.size() - 1);
         if (i != last)
         {
            mObjects[i] = mObjects[last].get();
            moveRecord(i, last);
         }
         mObjects.pop_back();
         popRecord();
         removed = true;
      }
      else
         i++;
   }
   // The base class is told before the step can be dropped, as dropping ends the step's life.
   Parent::onDeleteNotice(object);
   // The manager deletes this step: nothing of it is touched afterwards.
   if (removed && mObjects.empty())
      if (UndoManager* manager = getUndoManager())
         manager->dropAction(this);
}

// Puts one set of values back for each object still alive. It walks a copy of the references,
// because a callback may shrink or reorder mObjects during the loop.
void UndoTransformAction::replay(bool newValues)
{
   // Each change raises "onObjectSpatialChanged": its script may delete the
   // scene edit, objects of this step or the step itself.
   std::vector<SimObjectPtr<k2dSceneObject>> objects = mObjects;
   for (SimObjectPtr<k2dSceneObject>& ref : objects)
   {
      // Tested before each object, since the notification for the previous one may have taken this
      // step out of its history.
      if (isRemoved() || isDeleted())
         return;
      k2dSceneObject* object = ref;
      if (!object)
         continue;
      // Records move when others are removed: find this object's now.
      U32 index = 0;
      while (index < mObjects.size() && mObjects[index].get() != object)
         index++;
      // No longer recorded: its values are gone with its record.
      if (index == mObjects.size())
         continue;
      // The object is changed before the scene edit hears of it, and both weak references are
      // looked at again in between.
      apply(index, object, newValues);
      if (LevelBuilderSceneEdit* sceneEdit = mSceneEdit)
         if (ref)
            sceneEdit->onObjectSpatialChanged(object);
   }
}

void UndoMoveAction::recordOld(U32 index, k2dSceneObject* object)
{
   // Grows the records along with the objects; addObject hands in the index just past the last
   // record.
   if (index >= mRecords.size())
      mRecords.resize(index + 1);
   // A move record starts with its new position the old one.
   mRecords[index].oldPosition = object->getPosition();
   mRecords[index].newPosition = object->getPosition();
}

void UndoMoveAction::recordNew(U32 index, k2dSceneObject* object)
{
   // Needs a record made by recordOld at this index; nothing is grown here.
   mRecords[index].newPosition = object->getPosition();
}

void UndoMoveAction::apply(U32 index, k2dSceneObject* object, bool newValues)
{
   object->setPosition(newValues ? mRecords[index].newPosition : mRecords[index].oldPosition);
}

void UndoScaleAction::recordOld(U32 index, k2dSceneObject* object)
{
   if (index >= mRecords.size())
      mRecords.resize(index + 1);
   State& state = mRecords[index].oldState;
   state.size = object->getSize();
   state.position = object->getPosition();
   state.flipX = object->getFlipX();
   state.flipY = object->getFlipY();
   // The new state holds defaults, a size of 0 by 0 among them, until copyNewValues runs; that
   // call has to come before any redo.
   mRecords[index].newState = State();
}

void UndoScaleAction::recordNew(U32 index, k2dSceneObject* object)
{
   State& state = mRecords[index].newState;
   state.size = object->getSize();
   state.position = object->getPosition();
   state.flipX = object->getFlipX();
   state.flipY = object->getFlipY();
}

void UndoScaleAction::apply(U32 index, k2dSceneObject* object, bool newValues)
{
   const State& state = newValues ? mRecords[index].newState : mRecords[index].oldState;
   object->setSize(state.size);
   object->setPosition(state.position);
   object->setFlipX(state.flipX);
   object->setFlipY(state.flipY);
}

void UndoRotateAction::recordOld(U32 index, k2dSceneObject* object)
{
   if (index >= mRecords.size())
      mRecords.resize(index + 1);
   // Clears the new values as well, so they read as zero until copyNewValues fills them.
   mRecords[index] = Record();
   mRecords[index].oldRotation = object->getRotation();
   mRecords[index].oldPosition = object->getPosition();
}

void UndoRotateAction::recordNew(U32 index, k2dSceneObject* object)
{
   mRecords[index].newRotation = object->getRotation();
   mRecords[index].newPosition = object->getPosition();
}

void UndoRotateAction::apply(U32 index, k2dSceneObject* object, bool newValues)
{
   const Record& record = mRecords[index];
   object->setRotation(newValues ? record.newRotation : record.oldRotation);
   object->setPosition(newValues ? record.newPosition : record.oldPosition);
}

//-----------------------------------------------------------------------------
// Selection.

UndoSelectAction::UndoSelectAction(LevelBuilderSceneEdit* sceneEdit, const char* actionName)
   : Parent(actionName), mSceneEdit(sceneEdit)
{
}

// Must run before the object is put in a list: it takes an object found in either list as already
// watched, so the reverse order would never ask for the notice.
void UndoSelectAction::watch(k2dSceneObject* object)
{
   // One notice per object, whichever lists hold it.
   for (const List* list : {&mBefore, &mAfter})
      for (const SimObjectPtr<k2dSceneObject>& o : *list)
         if (o.get() == object)
            return;
   notifyOnDelete(object);
}

void UndoSelectAction::addBefore(k2dSceneObject* object)
{
   if (!object)
      return;
   watch(object);
   mBefore.emplace_back(object);
}

void UndoSelectAction::addAfter(k2dSceneObject* object)
{
   if (!object)
      return;
   watch(object);
   mAfter.emplace_back(object);
}

void UndoSelectAction::onDeleteNotice(SimObject* object)
{
   bool removed = false;
   for (List* list : {&mBefore, &mAfter})
      for (U32 i = 0; i < list->size();)
         if ((*list)[i].get() == object || !(*list)[i])
         {
            // The last entry fills the gap unless the gap is the last entry itself; i stays put so
            // that the moved entry is tested as well.
            if (i + 1 < list->size())
               (*list)[i] = list->back().get();
            list->pop_back();
            removed = true;
         }
         else
            i++;
   Parent::onDeleteNotice(object);
   // Both lists must be empty. A step with one empty list still has a use: replaying that side
   // just clears the selection.
   if (removed && mBefore.empty() && mAfter.empty())
      if (UndoManager* manager = getUndoManager())
         manager->dropAction(this);
}

// Replaces the whole selection with the list's living objects. Without a scene edit it does
// nothing.
void UndoSelectAction::reacquire(const List& list)
{
   LevelBuilderSceneEdit* sceneEdit = mSceneEdit;
   if (!sceneEdit)
      return;
   // Acquisition callbacks may delete objects, the scene edit or this step:
   // the list is copied and every reference checked before its use.
   const List objects = list;
   SimObjectPtr<LevelBuilderSceneEdit> edit(sceneEdit);
   sceneEdit->clearAcquisition(nullptr);
   for (const SimObjectPtr<k2dSceneObject>& object : objects)
   {
      // Checked again for each object, as acquiring the one before may have ended the step or the
      // scene edit.
      if (isRemoved() || isDeleted() || !edit)
         return;
      if (object)
         edit->acquireObject(object);
   }
}
