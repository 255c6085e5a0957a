/*
 * Runs the begin, finish and hand-over steps of an edit that a derived tool supplies through
 * beginEdit and finishEdit. Acquisition finishes the running edit before starting the next, and
 * release either passes the edit to another acquired object or goes back to the level's camera.
 * Since finishEdit may run script, tool, window and object are held through guards and checked
 * again afterwards.
 */
#include "K2D/levelBuilder/levelBuilderObjectEditing.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/levelBuilderToolView.h"

k2dSceneObject* LevelBuilderObjectEditing::getEditedObject() const
{
   return mEditedObject;
}

LevelBuilderSceneWindow* LevelBuilderObjectEditing::getEditWindow() const
{
   return mEditWindow;
}

void LevelBuilderObjectEditing::editAcquired(LevelBuilderBaseTool* tool, k2dSceneObject* object)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!window || (mEditing && window->getToolOverride() != tool))
      return;
   // Finishing runs script, which may delete the tool or the object.
   SimObject::HandlerGuard guard(tool);
   SimObjectPtr<k2dSceneObject> target(object);
   finishEdit();
   if (!guard.gone() && target)
      beginEdit(target);
}

bool LevelBuilderObjectEditing::editAfterRelease(LevelBuilderBaseTool* tool, k2dSceneObject* object)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   // A release of some object other than the edited one leaves the running edit alone.
   if (!window || !mEditing || !object || object != mEditedObject.get())
      return false;
   SimObject::HandlerGuard guard(tool);
   SimObjectPtr<LevelBuilderSceneWindow> windowRef(window);
   finishEdit();
   // With the tool or window gone, true stops the caller from going on with the release.
   if (guard.gone() || !windowRef)
      return true;
   if (windowRef->getToolOverride() != tool)
      return false;
   // The released object is still in the acquired set while tools are told.
   if (k2dSceneObject* next = LevelBuilderToolView::nextAcquired(windowRef->getSceneEdit(), object))
   {
      beginEdit(next);
      return true;
   }
   LevelBuilderToolView::showLevelCamera(windowRef);
   mEditedObject = nullptr;
   return false;
}

bool LevelBuilderObjectEditing::pressToAcquire(LevelBuilderSceneEdit* sceneEdit, const EditorEvent& event)
{
   if (event.pickedObjects.empty())
      return false;
   if (event.mouseClickCount > 1 && sceneEdit)
      if (k2dSceneObject* picked = event.firstPickedObject)
         sceneEdit->acquireObject(picked);
   // A single click on an object is also consumed, though it acquires nothing.
   return true;
}
