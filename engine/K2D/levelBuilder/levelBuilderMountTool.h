// LevelBuilderMountTool: mounts one scene object onto another, attaches it
// to a path, or moves it, inside a level-builder window. While an object is
// edited it is drawn half transparent and follows the mouse, snapping to
// the nearest mount point within reach under the cursor: a link point of
// another object, a node of a path, or another object's centre (shift
// turns the snapping off). A click mounts the object onto the first object
// under the cursor, attaches it to a path whose node it snapped to, or
// leaves it where it is; each ends the edit with one undoable step in the
// scene edit's history. An edit ended otherwise (right button, script,
// release, deactivation) after the object moved records its move too.
//
// "dismountObject" takes an object off its mount or path as a step of its
// own, moving it aside by (10, 10).
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"

class k2dSceneObject;
class LevelBuilderSceneEdit;

class LevelBuilderMountTool : public LevelBuilderBaseTool
{
   typedef LevelBuilderBaseTool Parent;

public:
   // How far (world units) a mount point may lie from the cursor to snap.
   static constexpr F32 SnapReach = 2.5f;
   // The scene's debug-render bit shown while the tool is active.
   static constexpr U32 DebugBit = 0x04;

   LevelBuilderMountTool();
   DECLARE_CONOBJECT(LevelBuilderMountTool);

   void onRemove() override;
   bool onAcquire(k2dSceneObject* object) override;
   void onRelinquish(k2dSceneObject* object) override;
   bool onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onRightMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override { (void)window; }
   bool activateTool(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;

   void editObject(k2dSceneObject* object);
   // Ends the edit, recording the object's move when it moved.
   void finishEdit();
   // Takes an object off its mount parent or path as one undoable step.
   static void dismountObject(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object);
   // The dismount step itself: an object on a mount or a path is taken off
   // it and moved by (10, 10), the step recorded and the change announced;
   // with updateAfter its spatial state and the acquired set are brought up
   // to date too. False (no step) for an object on neither.
   static bool recordDismount(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object, bool updateAfter);

   k2dSceneObject* getEditedObject() const;
   LevelBuilderSceneWindow* getEditWindow() const;
   const Point2F& getSavedPosition() const { return mSavedPosition; }
   F32 getSavedBlendAlpha() const { return mSavedBlendAlpha; }

private:
   bool handles(LevelBuilderSceneWindow* window) const;
   LevelBuilderSceneEdit* sceneEdit() const;
   // Ends the edit; records a "Move Object" step first when asked and the
   // object is no longer where the edit began.
   void endEdit(bool recordMove);
   void recordMove(k2dSceneObject* object);

   F32 mSavedBlendAlpha;
   Point2F mSavedPosition;
   SimObjectPtr<k2dSceneObject> mEditedObject;
   SimObjectPtr<LevelBuilderSceneWindow> mEditWindow;
};
