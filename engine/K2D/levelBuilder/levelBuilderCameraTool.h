// LevelBuilderCameraTool: edits the level's start camera, the rectangle
// (centre and size in world units) that the scene graph stores in its
// fields "cameraPosition" and "cameraSize". While the tool is active the
// window shows the rectangle with room around it; the user drags the
// rectangle or its sizing handles. Each drag is one step of the tool's own
// history; leaving the tool writes the camera to the scene graph and records
// the whole change as one "Camera Change" step of the scene edit's history.
//
// UndoCameraAction is one drag (the tool's values); UndoFullCameraAction is
// the change of a whole activation (the scene graph's fields). Both raise
// "onCameraChanged" (tool, position, size) on the tool.
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/undoRectAction.h"

class k2dSceneGraph;
class LevelBuilderCameraTool;

class UndoCameraAction : public UndoRectAction
{
public:
   UndoCameraAction(LevelBuilderCameraTool* tool, const Point2F& oldPosition, const Point2F& oldSize);

protected:
   void apply(Point2F position, Point2F size) override;

private:
   SimObjectPtr<LevelBuilderCameraTool> mTool;
};

class UndoFullCameraAction : public UndoRectAction
{
public:
   UndoFullCameraAction(LevelBuilderCameraTool* tool, k2dSceneGraph* graph, const Point2F& oldPosition,
                        const Point2F& oldSize);

protected:
   void apply(Point2F position, Point2F size) override;

private:
   SimObjectPtr<LevelBuilderCameraTool> mTool;
   SimObjectPtr<k2dSceneGraph> mGraph;
};

class LevelBuilderCameraTool : public LevelBuilderBaseEditTool
{
   typedef LevelBuilderBaseEditTool Parent;

public:
   LevelBuilderCameraTool();
   ~LevelBuilderCameraTool() override;
   DECLARE_CONOBJECT(LevelBuilderCameraTool);

   bool onAdd() override;
   void onRemove() override;

   bool ownsUndoManager() override { return true; }
   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;
   bool activateTool(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;
   bool undoOwn() override;
   bool redoOwn() override;

   const Point2F& getCameraPosition() const { return mCameraPosition; }
   const Point2F& getCameraSize() const { return mCameraSize; }
   // No step, no callback.
   void setCameraPosition(const Point2F& position) { mCameraPosition = position; }
   void setCameraSize(const Point2F& size) { mCameraSize = size; }
   // (position - size / 2, size).
   RectF getCameraRect() const;
   LevelBuilderSceneWindow* getEditWindow() const { return mEditWindow; }
   bool isDraggingCamera() const { return mDraggingCamera; }

   // Raises "onCameraChanged" with the given values as "%f %f" texts.
   void raiseCameraChanged(const Point2F& position, const Point2F& size);

   ColorI mOutlineColor;
   ColorI mFillColor;

private:
   UndoFullCameraAction* mFullUndoAction;
   UndoCameraAction* mDragUndoAction;
   F32 mMouseDownAspect;
   bool mDraggingCamera;
   Point2F mCameraPosition;
   Point2F mCameraSize;
   Point2F mGrabOffset;
   F32 mSavedZoom;
   SimObjectPtr<LevelBuilderSceneWindow> mEditWindow;
};
