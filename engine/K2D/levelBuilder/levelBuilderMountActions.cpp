// The undo steps of mounting, moving with the mount tool, and path
// attachment.
#include "K2D/levelBuilder/levelBuilderMountActions.h"

#include "K2D/k2dPath.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"

// Replays mounts, path attachments and plain moves on scene objects. The mount and path bases each
// keep the recorded settings and a pair of opposite operations, doMount with doDismount and
// doAttach with doDetach, while the move step sets a position. setMount and setAttachment fill in
// the settings and ask for delete notices, so they have to run before a replay. Each operation
// changes the objects first and tells the scene edit last, because those notices run script that
// may delete the objects or the step.
IMPLEMENT_CONOBJECT(UndoMountBaseAction);
IMPLEMENT_CONOBJECT(UndoMountAction);
IMPLEMENT_CONOBJECT(UndoDismountAction);
IMPLEMENT_CONOBJECT(UndoMountMoveAction);
IMPLEMENT_CONOBJECT(UndoPathBaseAction);
IMPLEMENT_CONOBJECT(UndoPathAttachAction);
IMPLEMENT_CONOBJECT(UndoPathDetachAction);

namespace
{
   // A step whose object a script deleted leaves its history (which deletes
   // it: nothing of the step is touched afterwards).
   void leaveHistory(UndoAction* action)
   {
      // A step that no manager holds yet is left to its owner.
      if (UndoManager* manager = action->getUndoManager())
         manager->dropAction(action);
   }

   void objectChanged(LevelBuilderSceneEdit* sceneEdit, SimObject* object)
   {
      // Either pointer can be null, since callers pass guarded pointers that an earlier notice may
      // have cleared.
      if (sceneEdit && object)
         sceneEdit->onObjectChanged(object);
   }

   void objectSpatialChanged(LevelBuilderSceneEdit* sceneEdit, SimObject* object)
   {
      if (sceneEdit && object)
         sceneEdit->onObjectSpatialChanged(object);
   }
}

//-----------------------------------------------------------------------------
// Mount and dismount.

UndoMountBaseAction::UndoMountBaseAction(const char* name, LevelBuilderSceneEdit* sceneEdit)
   : Parent(name), mSceneEdit(sceneEdit), mPosition(0.0f, 0.0f), mOffset(0.0f, 0.0f), mMountForce(0.0f),
     mTrackRotation(false), mSendToMount(false), mOwnedByMount(false), mInheritAttributes(false)
{
}

UndoMountAction::UndoMountAction(LevelBuilderSceneEdit* sceneEdit) : Parent("Mount Object", sceneEdit)
{
}

UndoDismountAction::UndoDismountAction(LevelBuilderSceneEdit* sceneEdit) : Parent("Dismount Object", sceneEdit)
{
}

void UndoMountBaseAction::setMount(k2dSceneObject* child, k2dSceneObject* parent, const Point2F& offset,
                                   F32 mountForce, bool trackRotation, bool sendToMount, bool ownedByMount,
                                   bool inheritAttributes)
{
   // mPosition is not touched here, yet doDismount moves the child to it, so it has to be recorded
   // separately.
   mChild = child;
   mParent = parent;
   notifyOnDelete(child);
   notifyOnDelete(parent);
   mOffset = offset;
   mMountForce = mountForce;
   mTrackRotation = trackRotation;
   mSendToMount = sendToMount;
   mOwnedByMount = ownedByMount;
   mInheritAttributes = inheritAttributes;
}

k2dSceneObject* UndoMountBaseAction::getChild() const
{
   return mChild;
}

k2dSceneObject* UndoMountBaseAction::getMountParent() const
{
   return mParent;
}

void UndoMountBaseAction::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
   // A mount needs both objects, so losing either the child or the parent ends the step.
   if (object != mChild.get() && object != mParent.get())
      return;
   leaveHistory(this);
}

void UndoMountBaseAction::doMount()
{
   SimObjectPtr<k2dSceneObject> child(mChild), parent(mParent);
   // Local guarded pointers are used because the first notice may delete the step and its members.
   // If script deletes the child there, onDeleteNotice drops the step, but these locals can still
   // be read and the child's reads as null.
   SimObjectPtr<LevelBuilderSceneEdit> sceneEdit(mSceneEdit);
   if (!child || !parent)
      return;
   child->mount(parent, k2dVector(mOffset), mMountForce, mTrackRotation, mSendToMount, mOwnedByMount,
                mInheritAttributes);
   // Each notice runs script, which may delete any of these.
   objectChanged(sceneEdit, parent);
   objectSpatialChanged(sceneEdit, child);
}

void UndoMountBaseAction::doDismount()
{
   SimObjectPtr<k2dSceneObject> child(mChild), parent(mParent);
   SimObjectPtr<LevelBuilderSceneEdit> sceneEdit(mSceneEdit);
   // Only the child is required. If the parent is gone, its notice is skipped.
   if (!child)
      return;
   // The child may have been dismounted by other means already; its position is restored either
   // way.
   if (child->getMountParent())
      child->dismount();
   // Set after the dismount, so that the recorded position is the last one applied to the child.
   child->setPosition(mPosition);
   objectChanged(sceneEdit, parent);
   objectSpatialChanged(sceneEdit, child);
}

//-----------------------------------------------------------------------------
// Move.

UndoMountMoveAction::UndoMountMoveAction(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object,
                                         const Point2F& oldPosition, const Point2F& newPosition)
   : Parent("Move Object"), mSceneEdit(sceneEdit), mObject(object), mOldPosition(oldPosition),
     mNewPosition(newPosition)
{
   notifyOnDelete(object);
}

k2dSceneObject* UndoMountMoveAction::getObject() const
{
   return mObject;
}

void UndoMountMoveAction::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
   if (object == mObject.get())
      leaveHistory(this);
}

void UndoMountMoveAction::place(const Point2F& position)
{
   SimObjectPtr<k2dSceneObject> object(mObject);
   if (!object)
      return;
   object->setPosition(position);
   // This single notice is the last use of the step, so mSceneEdit needs no local copy as it does
   // in doMount.
   objectSpatialChanged(mSceneEdit, object);
}

//-----------------------------------------------------------------------------
// Path attachment.

UndoPathBaseAction::UndoPathBaseAction(const char* name, LevelBuilderSceneEdit* sceneEdit)
   : Parent(name), mSceneEdit(sceneEdit), mPosition(0.0f, 0.0f), mSpeed(0.0f), mDirection(0), mOrient(false),
     mStartNode(-1), mEndNode(-1), mFollowMode(0), mLoops(-1)
{
}

UndoPathAttachAction::UndoPathAttachAction(LevelBuilderSceneEdit* sceneEdit) : Parent("Attach to Path", sceneEdit)
{
}

UndoPathDetachAction::UndoPathDetachAction(LevelBuilderSceneEdit* sceneEdit) : Parent("Detach From Path", sceneEdit)
{
}

void UndoPathBaseAction::setAttachment(k2dSceneObject* object, k2dPath* path)
{
   mObject = object;
   mPath = path;
   notifyOnDelete(object);
   notifyOnDelete(path);
   // The settings are looked up on the path itself, so to record a live attachment this has to run
   // before the object is detached.
   const k2dPathAttachment* record = path && object ? path->findAttachedObject(object) : nullptr;
   if (!record)
   {
      // The same values the constructor sets. Writing them again keeps a reused step from holding
      // settings of an earlier attachment.
      mSpeed = 0.0f;
      mDirection = 0;
      mOrient = false;
      mStartNode = -1;
      mEndNode = -1;
      mFollowMode = 0;
      mLoops = -1;
      return;
   }
   // The values are copied, so the step can attach the object again after the path has dropped its
   // record.
   mSpeed = record->speed;
   mDirection = record->initialDirection;
   mOrient = record->orient;
   mStartNode = record->startNode;
   mEndNode = record->endNode;
   mFollowMode = record->followMode;
   mLoops = record->maxLoops;
}

k2dSceneObject* UndoPathBaseAction::getObject() const
{
   return mObject;
}

k2dPath* UndoPathBaseAction::getPath() const
{
   return mPath;
}

void UndoPathBaseAction::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
   // An attachment needs both ends, so the loss of the object or the path ends the step.
   if (object != mObject.get() && object != mPath.get())
      return;
   leaveHistory(this);
}

void UndoPathBaseAction::doAttach()
{
   SimObjectPtr<k2dSceneObject> object(mObject);
   SimObjectPtr<k2dPath> path(mPath);
   SimObjectPtr<LevelBuilderSceneEdit> sceneEdit(mSceneEdit);
   // Attaching needs both; doDetach below goes on without a path.
   if (!object || !path)
      return;
   path->attachObject(object, mSpeed, mDirection, mOrient, mStartNode, mEndNode, mFollowMode, mLoops, true);
   // Script run by the path's notice may delete the object; its guarded pointer is then null and
   // the second notice is skipped.
   objectChanged(sceneEdit, path);
   objectChanged(sceneEdit, object);
}

void UndoPathBaseAction::doDetach()
{
   SimObjectPtr<k2dSceneObject> object(mObject);
   SimObjectPtr<k2dPath> path(mPath);
   SimObjectPtr<LevelBuilderSceneEdit> sceneEdit(mSceneEdit);
   if (!object)
      return;
   // With the path gone there is nothing to detach from, but the object still gets its recorded
   // position back.
   if (path)
      path->detachObject(object);
   // Tested again in case the detach led to the object's deletion, which would clear the guarded
   // pointer.
   if (object)
      object->setPosition(mPosition);
   objectChanged(sceneEdit, object);
   objectChanged(sceneEdit, path);
}
