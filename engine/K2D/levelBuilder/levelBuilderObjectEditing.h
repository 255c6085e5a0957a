// LevelBuilderObjectEditing: the part of a tool that edits one scene object
// at a time in one window (the world-limit and sort-point tools). It keeps
// the window, the object and whether an edit runs, and gives the tools the
// same answers to acquisition and release: an acquired object is edited
// when nothing is, or always while the tool is the window's override; when
// the edited object is released the override goes on with another acquired
// object, or shows the level's camera when none is left. A double click on
// an object while nothing is edited acquires it.
//
// The edit stays marked as running when a script deletes the object, so
// that finishing it still puts the view back.
#pragma once

#include "console/simObject.h"

class k2dSceneObject;
class LevelBuilderBaseTool;
class LevelBuilderSceneEdit;
class LevelBuilderSceneWindow;
struct EditorEvent;

class LevelBuilderObjectEditing
{
public:
   virtual ~LevelBuilderObjectEditing() = default;

   virtual void beginEdit(k2dSceneObject* object) = 0;
   virtual void finishEdit() = 0;

   k2dSceneObject* getEditedObject() const;
   LevelBuilderSceneWindow* getEditWindow() const;
   bool isEditing() const { return mEditing; }

protected:
   // onAcquire after the tool's base agreed (tool is the object this is part of).
   void editAcquired(LevelBuilderBaseTool* tool, k2dSceneObject* object);
   // onRelinquish before the base's; true when the handling ends here.
   bool editAfterRelease(LevelBuilderBaseTool* tool, k2dSceneObject* object);
   // A press while nothing is edited: false without an object under the
   // mouse; a double click acquires the first one through the scene edit.
   static bool pressToAcquire(LevelBuilderSceneEdit* sceneEdit, const EditorEvent& event);

   SimObjectPtr<LevelBuilderSceneWindow> mEditWindow;
   SimObjectPtr<k2dSceneObject> mEditedObject;
   bool mEditing = false;
};
