// UndoObjectAction: a step on one scene object that leaves its history when
// the object is deleted (the step could neither undo nor redo anything).
#pragma once

#include "util/undo.h"

class k2dSceneObject;

class UndoObjectAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   UndoObjectAction(const char* actionName, k2dSceneObject* object);
   ~UndoObjectAction() override;

   void onDeleteNotice(SimObject* object) override;

   // Null once the object is deleted.
   k2dSceneObject* getObject() const;

protected:
   SimObjectPtr<k2dSceneObject> mObject;
};
