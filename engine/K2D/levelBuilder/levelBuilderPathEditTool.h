// LevelBuilderPathEditTool: edits the nodes of one path inside a
// level-builder window. A click on empty space adds a node between the two
// nodes it lies between, a drag moves a node (snapped to the scene edit's
// grid), a right click removes one, and on BEZIER paths the two ends of each
// node's tangent handle turn the node and set its weight. Each change is
// one step of the scene edit's history.
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"

class k2dPath;
struct k2dPathNode;
class UndoPathNodeAction;

class LevelBuilderPathEditTool : public LevelBuilderBaseEditTool
{
   typedef LevelBuilderBaseEditTool Parent;

public:
   LevelBuilderPathEditTool();
   ~LevelBuilderPathEditTool() override;
   DECLARE_CONOBJECT(LevelBuilderPathEditTool);

   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onRightMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;
   bool activateTool(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;

   // Nothing before the tool was activated in a window.
   void editObject(k2dPath* path);
   // Fits the path to its nodes and ends its edit.
   void finishEdit();
   k2dPath* getEditPath() const;
   LevelBuilderSceneWindow* getEditWindow() const;

   // ---- geometry (world units)
   // The ends of a node's tangent handle: behind (end -1) and ahead (end 1).
   static void tangentHandles(const k2dPathNode& node, Point2F& behind, Point2F& ahead);
   // -1 or 1 for the handle end within 3 units of the point, else 0.
   static S32 hitTangentHandle(const k2dPathNode& node, const Point2F& point);
   // The first node within the path's node size on both axes; -1 for none.
   S32 hitNode(const Point2F& point) const;
   // The node nearest the point (the earlier on a tie); -1 without nodes.
   S32 nearestNode(const Point2F& point) const;
   // Where a node added at the point goes: between the two nodes it lies
   // between (an index past the nodes appends).
   S32 insertIndex(const Point2F& point) const;

   S32 getSelectedNode() const { return mSelectedNode; }
   S32 getHandleGrabbed() const { return mHandleGrabbed; }

private:
   bool handles(LevelBuilderSceneWindow* window) const;
   void dropCurrentAction();

   bool mNodeChanged;
   UndoPathNodeAction* mCurrentAction;
   SimObjectPtr<LevelBuilderSceneWindow> mEditWindow;
   SimObjectPtr<k2dPath> mEditPath;
   S32 mSelectedNode;
   S32 mHandleGrabbed;
   F32 mRotationAtPress;
   Point2F mPressOffset;
};
