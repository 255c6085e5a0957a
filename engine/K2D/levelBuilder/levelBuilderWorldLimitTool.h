// LevelBuilderWorldLimitTool: edits the world-limit box of one scene object
// at a time. The window shows the box with room around it; the user drags
// the box or its sizing handles and the object's limit follows every drag
// step. Drags form the tool's own history; finishing the edit records the
// whole change as one "World Limit Change" step of the scene edit's history,
// cancelling puts the corners back.
//
// UndoWorldLimitAction is one drag (the tool's box); UndoFullWorldLimitAction
// is a whole edit (the object's mode, corners and callback flag), and drops
// itself from its history when the object is deleted.
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/levelBuilderObjectEditing.h"
#include "K2D/levelBuilder/undoObjectAction.h"
#include "K2D/levelBuilder/undoRectAction.h"

class LevelBuilderWorldLimitTool;

class UndoWorldLimitAction : public UndoRectAction
{
public:
   UndoWorldLimitAction(LevelBuilderWorldLimitTool* tool, const Point2F& oldCentre, const Point2F& oldSize);

protected:
   // The tool's box (the object follows at the next drag or at finish).
   void apply(Point2F centre, Point2F size) override;

private:
   SimObjectPtr<LevelBuilderWorldLimitTool> mTool;
};

// An object's world limit as the full step records it.
struct WorldLimitState
{
   S32 mode = 0;
   Point2F min = Point2F(0.0f, 0.0f);
   Point2F max = Point2F(0.0f, 0.0f);
   bool callback = false;

   static WorldLimitState read(const k2dSceneObject* object);
   // Puts exactly this state back on the object.
   void write(k2dSceneObject* object) const;
   bool sameAs(const WorldLimitState& other) const;
};

class UndoFullWorldLimitAction : public UndoObjectAction
{
public:
   UndoFullWorldLimitAction(k2dSceneObject* object, const WorldLimitState& old);

   void undo() override;
   void redo() override;

   void setNew(const WorldLimitState& state) { mNew = state; }
   bool hasChanged() const { return !mOld.sameAs(mNew); }

private:
   WorldLimitState mOld, mNew;
};

class LevelBuilderWorldLimitTool : public LevelBuilderBaseEditTool, public LevelBuilderObjectEditing
{
   typedef LevelBuilderBaseEditTool Parent;

public:
   LevelBuilderWorldLimitTool();
   ~LevelBuilderWorldLimitTool() override;
   DECLARE_CONOBJECT(LevelBuilderWorldLimitTool);

   bool onAdd() override;
   void onRemove() override;

   bool ownsUndoManager() override { return true; }
   bool onAcquire(k2dSceneObject* object) override;
   void onRelinquish(k2dSceneObject* object) override;
   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;
   bool activateTool(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;
   bool undoOwn() override;
   bool redoOwn() override;

   // Starts editing the object's limit (giving it the default limit when its
   // own is empty); refused with a warning when even that is empty.
   void beginEdit(k2dSceneObject* object) override;
   // Applies the box, records the edit's step and shows the earlier view.
   void finishEdit() override;
   // Gives the object the corners it had when editing began.
   void cancelEdit();
   // The box onto the edited object's limit.
   void applyBox();

   const Point2F& getBoxCentre() const { return mBoxCentre; }
   const Point2F& getBoxSize() const { return mBoxSize; }
   void setBox(const Point2F& centre, const Point2F& size)
   {
      mBoxCentre = centre;
      mBoxSize = size;
   }
   RectF getBoxRect() const;

   ColorI mOutlineColor;
   ColorI mFillColor;

private:
   // Puts the view back and lets go of the edit's step and drags.
   void endEdit(bool record);

   UndoFullWorldLimitAction* mFullUndoAction;
   UndoWorldLimitAction* mDragUndoAction;
   F32 mMouseDownAspect;
   bool mDraggingBox;
   Point2F mBoxCentre;
   Point2F mBoxSize;
   // The box as the edit began (from mSavedMin and mSavedMax).
   Point2F mStartCentre;
   Point2F mStartSize;
   Point2F mGrabOffset;
   Point2F mSavedMin;
   Point2F mSavedMax;
   RectF mSavedCameraArea;
   F32 mSavedZoom;
};
