// LevelBuilderSortPointTool: places an object's sort point (a point of the
// object's own frame, each coordinate -1..1 from the left or top edge to the
// right or bottom one) with the mouse. The window zooms onto the object,
// which is shown upright for the time of the edit; a press or drag inside
// the object puts the sort point under the mouse. Each press-drag-release
// is one "Moved Sort Point" step in the scene edit's history.
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/levelBuilderObjectEditing.h"
#include "K2D/levelBuilder/undoObjectAction.h"

class UndoSortPointMoveAction : public UndoObjectAction
{
public:
   UndoSortPointMoveAction(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object, const Point2F& oldPoint);

   void undo() override;
   void redo() override;

   void setNew(const Point2F& point) { mNew = point; }
   bool hasChanged() const { return mOld != mNew; }

private:
   void apply(const Point2F& point);

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   Point2F mOld, mNew;
};

class LevelBuilderSortPointTool : public LevelBuilderBaseTool, public LevelBuilderObjectEditing
{
   typedef LevelBuilderBaseTool Parent;

public:
   LevelBuilderSortPointTool();
   ~LevelBuilderSortPointTool() override;
   DECLARE_CONOBJECT(LevelBuilderSortPointTool);

   bool onAcquire(k2dSceneObject* object) override;
   void onRelinquish(k2dSceneObject* object) override;
   bool onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;
   bool activateTool(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;

   // Zooms onto the object and turns it upright.
   void beginEdit(k2dSceneObject* object) override;
   // Gives the object its rotation back and shows the earlier view.
   void finishEdit() override;

   // A canvas point inside the edited object's window rectangle (edges
   // included) as a sort point; (0, 0) outside it.
   Point2F pointToSortPoint(const Point2I& canvasPoint) const;
   // A sort point within -1..1 as a canvas point; (0, 0) otherwise.
   Point2I sortPointToPoint(const Point2F& sortPoint) const;

   bool isDragging() const { return mDragging; }

private:
   RectF mSavedCameraArea;
   F32 mSavedZoom;
   F32 mSavedRotation;
   UndoSortPointMoveAction* mPendingUndoAction;
   bool mDragging;
};
