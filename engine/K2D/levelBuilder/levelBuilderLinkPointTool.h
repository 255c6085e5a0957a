// LevelBuilderLinkPointTool: edits the link points of one scene object
// inside a level-builder window. While an object is edited the camera
// zooms onto it, the object is shown unrotated and its link points are
// drawn as numbered handles. A click inside the object adds a link point,
// a drag moves one, a right-button click removes one, and a right-button
// click over a mounted object dismounts it; each change is one undoable
// step in the scene edit's history.
//
// Link points are held in the object's box space, where its bounds span
// -1..+1 on both axes.
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"

class k2dSceneObject;
class UndoAction;

class LevelBuilderLinkPointTool : public LevelBuilderBaseTool
{
   typedef LevelBuilderBaseTool Parent;

public:
   LevelBuilderLinkPointTool();
   ~LevelBuilderLinkPointTool() override;
   DECLARE_CONOBJECT(LevelBuilderLinkPointTool);

   void onRemove() override;
   bool onAcquire(k2dSceneObject* object) override;
   void onRelinquish(k2dSceneObject* object) override;
   bool onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onRightMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;
   bool activateTool(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;

   void editObject(k2dSceneObject* object);
   void finishEdit();

   // A canvas point in the object's box space; (0, 0) outside its window
   // rectangle.
   static Point2F screenToLinkSpace(LevelBuilderSceneWindow* window, k2dSceneObject* object, const Point2I& point);
   // A box-space point as a canvas point; (0, 0) for a point outside -1..+1.
   static Point2I linkSpaceToScreen(LevelBuilderSceneWindow* window, k2dSceneObject* object, const Point2F& local);
   // The index of the first link point whose handle lies over a window
   // point; -1 for none.
   S32 findLinkPoint(const Point2I& windowPoint) const;

   k2dSceneObject* getEditedObject() const;
   LevelBuilderSceneWindow* getEditWindow() const;
   S32 getSelectedLinkPoint() const { return mSelectedLinkPoint; }
   F32 getSavedRotation() const { return mSavedRotation; }
   const RectF& getSavedCameraArea() const { return mSavedCameraArea; }
   F32 getSavedCameraZoom() const { return mSavedCameraZoom; }

private:
   bool handles(LevelBuilderSceneWindow* window) const;
   // Hands the step built since the press to the history when it holds a
   // change (an added link point, or one dragged); drops it otherwise.
   void settleAction();
   void dropAction();
   // The camera back on the scene's start camera.
   void showStartCamera(LevelBuilderSceneWindow* window);

   RectF mSavedCameraArea;
   F32 mSavedCameraZoom;
   F32 mSavedRotation;
   S32 mSelectedLinkPoint;
   UndoAction* mCurrentAction;
   bool mLinkDragged;
   SimObjectPtr<k2dSceneObject> mEditedObject;
   SimObjectPtr<LevelBuilderSceneWindow> mEditWindow;
};
