// The link-point tool's undo steps.
#include "K2D/levelBuilder/levelBuilderLinkPointActions.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"

// Replays link-point edits on one scene object. The add and remove steps share addLink and
// removeLink, one undoing with what the other redoes, and the move step sets one of two recorded
// offsets. Each replay takes a guarded pointer to the object, does nothing if it is gone, and ends
// by telling the scene edit. A step asks for its object's delete notice when built and leaves its
// undo manager when that notice comes.
IMPLEMENT_CONOBJECT(UndoLinkPointBaseAction);
IMPLEMENT_CONOBJECT(UndoLinkPointAddAction);
IMPLEMENT_CONOBJECT(UndoLinkPointRemoveAction);
IMPLEMENT_CONOBJECT(UndoLinkPointMoveAction);

namespace
{
   // The manager deletes the step: nothing of it is touched afterwards.
   void leaveHistory(UndoAction* action)
   {
      // A step not yet handed to a manager stays with whoever holds it.
      if (UndoManager* manager = action->getUndoManager())
         manager->dropAction(action);
   }

   void objectChanged(LevelBuilderSceneEdit* sceneEdit, SimObject* object)
   {
      if (sceneEdit && object)
         sceneEdit->onObjectChanged(object);
   }
}

//-----------------------------------------------------------------------------
// Add and remove.

UndoLinkPointBaseAction::UndoLinkPointBaseAction(const char* name, LevelBuilderSceneEdit* sceneEdit,
                                                 k2dSceneObject* object, S32 linkId, const Point2F& linkOffset)
   : Parent(name), mSceneEdit(sceneEdit), mObject(object), mLinkId(linkId), mLinkOffset(linkOffset)
{
   notifyOnDelete(object);
}

UndoLinkPointAddAction::UndoLinkPointAddAction(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object, S32 linkId,
                                               const Point2F& linkOffset)
   : Parent("Add Link Point", sceneEdit, object, linkId, linkOffset)
{
}

UndoLinkPointRemoveAction::UndoLinkPointRemoveAction(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object,
                                                     S32 linkId, const Point2F& linkOffset)
   : Parent("Remove Link Point", sceneEdit, object, linkId, linkOffset)
{
}

k2dSceneObject* UndoLinkPointBaseAction::getObject() const
{
   return mObject;
}

void UndoLinkPointBaseAction::onDeleteNotice(SimObject* object)
{
   // The parent's handling comes first because leaveHistory can delete this step.
   Parent::onDeleteNotice(object);
   if (object == mObject.get())
      leaveHistory(this);
}

void UndoLinkPointBaseAction::addLink()
{
   SimObjectPtr<k2dSceneObject> object(mObject);
   if (!object)
      return;
   // The count tells a new link point from another use of one already there. Say the step holds id
   // 3 and addLinkPoint returns 5: if the list grew and the renumbering works, mLinkId stays 3;
   // otherwise it becomes 5, so a later removeLink finds the right point.
   const U32 before = object->mMountNodes.size();
   const S32 id = object->addLinkPoint(k2dVector(mLinkOffset));
   if (id != mLinkId)
   {
      // A link point made anew takes its old id back, unless another link
      // point holds that id now; a link point that already stood at the
      // offset keeps its own (mounts refer to it). The step then follows
      // the link point under the id it has.
      if (!(object->mMountNodes.size() > before && object->renumberLinkPoint(id, mLinkId)))
         mLinkId = id;
   }
   objectChanged(mSceneEdit, object);
}

void UndoLinkPointBaseAction::removeLink()
{
   SimObjectPtr<k2dSceneObject> object(mObject);
   if (!object)
      return;
   // If no node has the id, nothing is removed, but the change notice still goes out.
   if (object->findMountNode(mLinkId))
      object->removeMountNode(mLinkId);
   objectChanged(mSceneEdit, object);
}

//-----------------------------------------------------------------------------
// Move.

UndoLinkPointMoveAction::UndoLinkPointMoveAction(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object, S32 linkId,
                                                 const Point2F& oldOffset)
   : Parent("Move Link Point"), mSceneEdit(sceneEdit), mObject(object), mLinkId(linkId), mOldOffset(oldOffset),
     mNewOffset(oldOffset)
{
   // Until setNewOffset is called both offsets are equal, so redo would put the link point where
   // it started.
   notifyOnDelete(object);
}

k2dSceneObject* UndoLinkPointMoveAction::getObject() const
{
   return mObject;
}

void UndoLinkPointMoveAction::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
   if (object == mObject.get())
      leaveHistory(this);
}

void UndoLinkPointMoveAction::place(const Point2F& offset)
{
   SimObjectPtr<k2dSceneObject> object(mObject);
   if (!object)
      return;
   object->setLinkPoint(mLinkId, k2dVector(offset));
   objectChanged(mSceneEdit, object);
}
