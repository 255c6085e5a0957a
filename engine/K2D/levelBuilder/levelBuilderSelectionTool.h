// LevelBuilderSelectionTool: the level builder's default editing tool.
//
// A click picks an object (shift or ctrl clicks add to the selection, a ctrl
// click on an acquired object releases it, a click on a stack of objects
// steps through the stack); a drag from empty space selects by box (only
// objects wholly inside it when full-contain selection is on). Dragging an
// acquired object moves the acquired set, dragging a sizing handle scales
// it (through zero it flips), alt-dragging a handle rotates it; positions,
// sizes and rotations snap to the scene edit's settings. The arrow keys
// nudge the set (ten units with shift) and Delete deletes it. Every move,
// nudge, scale and rotation is one undo step in the scene edit's history,
// and so is every change of the selection when asked for.
//
// Above the acquired object under the mouse it shows a bar of up to eight
// script-defined widgets (SelectionToolWidget); pressing and releasing one
// calls its callback on the scene edit with the object's id.
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"

#include <vector>

class UndoAction;
class UndoTransformAction;
class UndoSelectAction;
class SelectionToolWidget;
class k2dSceneObjectSet;

class LevelBuilderSelectionTool : public LevelBuilderBaseEditTool
{
   typedef LevelBuilderBaseEditTool Parent;

public:
   enum DragMode : S32
   {
      DragNone = 0,
      DragBoxSelect = 1,
      DragMove = 2,
      DragScale = 3,
      DragRotate = 4,
      DragWidgetPress = 5,
   };
   enum
   {
      MaxShownWidgets = 8
   };

   LevelBuilderSelectionTool();
   ~LevelBuilderSelectionTool() override;
   DECLARE_CONOBJECT(LevelBuilderSelectionTool);

   bool onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onKeyDown(LevelBuilderSceneWindow* window, const ControlEvent& event) override;
   bool onKeyRelease(LevelBuilderSceneWindow* window, const ControlEvent& event) override;
   bool onKeyAutoRepeat(LevelBuilderSceneWindow* window, const ControlEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;

   // ---- settings
   void setFullContainSelect(bool on) { mFullContainSelect = on; }
   bool getFullContainSelect() const { return mFullContainSelect; }
   void setUndoSelections(bool on) { mUndoSelections = on; }
   bool getUndoSelections() const { return mUndoSelections; }

   // ---- state (for editors and tests)
   S32 getDragMode() const { return mDragMode; }
   bool isMoveBlocked() const { return mMoveBlocked; }
   bool isScalingWithoutMoving() const { return mScaleWithoutMoving; }
   bool isScalingUniformly() const { return mScaleUniformly; }
   k2dSceneObject* getHoverObject() const;
   UndoTransformAction* getPendingAction() const { return mPendingAction; }
   const RectI& getSelectionRect() const { return mSelectionRect; }

   ColorI mSelectionColor;
   ColorI mHoverColor;

   // ---- the widget bar
   void addWidget(SelectionToolWidget* widget);
   const std::vector<SimObjectPtr<SelectionToolWidget>>& getWidgets() const { return mWidgets; }
   // Shows the bar of an object (null: none).
   void setWidgetObject(k2dSceneObject* object);
   k2dSceneObject* getWidgetObject() const;
   // Keeps the bar while the mouse is over its object or the bar, else
   // moves it to the acquired object under the mouse.
   void refreshWidgetBar(LevelBuilderSceneWindow* window, const EditorEvent& event);
   // The shown widget whose cell holds a window point; null for none.
   SelectionToolWidget* widgetAt(LevelBuilderSceneWindow* window, const Point2I& point) const;
   S32 getShownWidgetCount() const { return mShownWidgetCount; }
   SelectionToolWidget* getShownWidget(S32 index) const;
   SelectionToolWidget* getHoverWidget() const;

   Point2I mWidgetIconSize;
   Point2I mWidgetCellSize;
   S32 mWidgetBorder;

private:
   LevelBuilderSceneEdit* sceneEditOf(LevelBuilderSceneWindow* window) const;
   // The acquired set with its bounds brought up to date; null when empty
   // or its first member is not there.
   k2dSceneObjectSet* acquiredSet(LevelBuilderSceneEdit* sceneEdit) const;
   // A new move, scale or rotate step holding every acquired object.
   void startPending(UndoTransformAction* action, LevelBuilderSceneEdit* sceneEdit);
   // Hands the pending step to the history when something changed (with
   // the objects' values now as its new values), else deletes it.
   void finishPending(LevelBuilderSceneEdit* sceneEdit, bool keep);
   void dropPending();
   void clearDragFlags();
   // A click or box that changes the selection (onMouseUp in the None and
   // BoxSelect modes).
   void selectByClickOrBox(LevelBuilderSceneEdit* sceneEdit, const EditorEvent& event, bool box);
   // A click on stacked objects: acquires the one after the acquired one
   // (false when none of them was acquired).
   bool cycleStack(LevelBuilderSceneEdit* sceneEdit, const EditorEvent& event);
   // A "Select Objects" step: the acquired objects before a change, then
   // after it; handed to the history when the selection changed and
   // selections are recorded, else deleted.
   UndoSelectAction* beginSelect(LevelBuilderSceneEdit* sceneEdit);
   void endSelect(UndoSelectAction* action, LevelBuilderSceneEdit* sceneEdit, bool changed);
   bool nudge(LevelBuilderSceneWindow* window, const ControlEvent& event);
   static bool isArrowKey(U8 keyCode);

   // Bar geometry (window coordinates).
   bool barObjectAcquired() const;
   RectI barHoverArea(const RectI& objectRect) const;
   void drawWidgetBar(LevelBuilderSceneWindow* window);

   UndoTransformAction* mPendingAction;
   bool mChanged;
   bool mMouseHeld;
   F32 mMouseDownAspect;
   bool mMoveBlocked;
   bool mScaleWithoutMoving;
   bool mScaleUniformly;
   Point2I mMouseDownPoint;
   S32 mDragMode;
   SimObjectPtr<k2dSceneObject> mHoverObject;
   RectI mSelectionRect;
   bool mFullContainSelect;
   bool mUndoSelections;
   Point2F mMoveOffset;
   F32 mRotationAtMouseDown;
   Point2F mRotationStartVector;
   // The scene edit whose history receives the pending step.
   SimObjectPtr<LevelBuilderSceneEdit> mPendingSceneEdit;

   std::vector<SimObjectPtr<SelectionToolWidget>> mWidgets;
   SimObjectPtr<SelectionToolWidget> mHoverWidget;
   SimObjectPtr<k2dSceneObject> mWidgetObject;
   // The scene edit of the window the bar was last refreshed in.
   SimObjectPtr<LevelBuilderSceneEdit> mWidgetSceneEdit;
   SimObjectPtr<SelectionToolWidget> mShownWidgets[MaxShownWidgets];
   S32 mShownWidgetCount;
};
