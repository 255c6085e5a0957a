/*
 * Ties an undo step to one scene object through a delete notice, requested on construction and
 * withdrawn on destruction if the object still exists.
 */
#include "K2D/levelBuilder/undoObjectAction.h"

#include "K2D/k2dSceneObject.h"

UndoObjectAction::UndoObjectAction(const char* actionName, k2dSceneObject* object)
   : UndoAction(actionName), mObject(object)
{
   if (object)
      notifyOnDelete(object);
}

UndoObjectAction::~UndoObjectAction()
{
   if (k2dSceneObject* object = mObject)
      cancelDeleteNotice(object);
}

k2dSceneObject* UndoObjectAction::getObject() const
{
   return mObject;
}

void UndoObjectAction::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
   if (object != mObject.get())
      return;
   // Cleared before the drop, so the destructor does not cancel a notice on the object being
   // deleted.
   mObject = nullptr;
   // The manager deletes this action: nothing of it is touched afterwards.
   if (UndoManager* manager = getUndoManager())
      manager->dropAction(this);
}
