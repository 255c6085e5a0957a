// The undo steps of the path-edit tool: a node added, removed, moved, or
// turned (its rotation and weight). Each tells its scene edit that the path
// changed after its work, and drops itself from its history when the path
// is deleted. A move or turn of a node index the path no longer has does
// nothing.
#pragma once

#include "math/mPoint.h"
#include "util/undo.h"

class k2dPath;
class LevelBuilderSceneEdit;

class UndoPathNodeAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   UndoPathNodeAction(const char* actionName, LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex);
   ~UndoPathNodeAction() override;

   void onDeleteNotice(SimObject* object) override;

   k2dPath* getPath() const;

   S32 mNodeIndex;

protected:
   // The scene edit hears that the path changed.
   void spatialChanged();

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   SimObjectPtr<k2dPath> mPath;
};

class UndoPathNodeAddAction : public UndoPathNodeAction
{
   typedef UndoPathNodeAction Parent;

public:
   UndoPathNodeAddAction(LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex, const Point2F& position,
                         F32 weight, F32 rotation, const char* actionName = "Add Path Node");
   void undo() override { removeNode(); }
   void redo() override { addNode(); }

   Point2F mNodePosition;
   F32 mNodeWeight;
   F32 mNodeRotation;

protected:
   void addNode();
   void removeNode();
};

class UndoPathNodeRemoveAction : public UndoPathNodeAddAction
{
   typedef UndoPathNodeAddAction Parent;

public:
   UndoPathNodeRemoveAction(LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex, const Point2F& position,
                            F32 weight, F32 rotation);
   void undo() override { addNode(); }
   void redo() override { removeNode(); }
};

class UndoPathNodeMoveAction : public UndoPathNodeAction
{
   typedef UndoPathNodeAction Parent;

public:
   UndoPathNodeMoveAction(LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex, const Point2F& oldPosition);
   void undo() override { place(mOldPosition); }
   void redo() override { place(mNewPosition); }

   Point2F mOldPosition;
   Point2F mNewPosition;

private:
   void place(const Point2F& position);
};

class UndoPathNodeRotateAction : public UndoPathNodeAction
{
   typedef UndoPathNodeAction Parent;

public:
   UndoPathNodeRotateAction(LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex, F32 oldRotation,
                            F32 oldWeight);
   void undo() override { turn(mOldRotation, mOldWeight); }
   void redo() override { turn(mNewRotation, mNewWeight); }

   F32 mOldRotation;
   F32 mOldWeight;
   F32 mNewRotation;
   F32 mNewWeight;

private:
   void turn(F32 rotation, F32 weight);
};

// The stored curve lengths of every segment whose curve runs through node
// index, computed again after the node was moved or turned in place.
void refreshPathLengthsAround(k2dPath* path, S32 index);
