/*
 * Replays path node edits on a live path. The add and remove steps share one pair of operations
 * and differ only in which of them is undo. Move and turn steps write the stored values straight
 * into the node, so they must recompute the curve lengths that depend on it. Each change that is
 * carried out ends by telling the scene edit, and a step whose path is gone does nothing.
 */
#include "K2D/levelBuilder/undoPathNodeActions.h"

#include "K2D/k2dPath.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"

//-----------------------------------------------------------------------------
// Shared part.

UndoPathNodeAction::UndoPathNodeAction(const char* actionName, LevelBuilderSceneEdit* sceneEdit, k2dPath* path,
                                       S32 nodeIndex)
   : UndoAction(actionName), mNodeIndex(nodeIndex), mSceneEdit(sceneEdit), mPath(path)
{
   if (path)
      notifyOnDelete(path);
}

UndoPathNodeAction::~UndoPathNodeAction()
{
   if (k2dPath* path = mPath)
      cancelDeleteNotice(path);
}

k2dPath* UndoPathNodeAction::getPath() const
{
   return mPath;
}

void UndoPathNodeAction::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
   // Notices about other objects are passed to the parent only; the step is dropped just for its
   // own path.
   if (object != mPath.get())
      return;
   // Cleared first, because dropping the action runs its destructor, which would otherwise cancel
   // a notice on the path being deleted.
   mPath = nullptr;
   // The manager deletes this action: nothing of it is touched afterwards.
   if (UndoManager* manager = getUndoManager())
      manager->dropAction(this);
}

void UndoPathNodeAction::spatialChanged()
{
   LevelBuilderSceneEdit* sceneEdit = mSceneEdit;
   k2dPath* path = mPath;
   // Both are weak references, so a step can outlive its scene edit; the path is then still
   // changed, but nobody is told.
   if (sceneEdit && path)
      sceneEdit->onObjectSpatialChanged(path);
}

void refreshPathLengthsAround(k2dPath* path, S32 index)
{
   if (!path || !path->isValidNode(index))
      return;
   // A node's BEZIER segments are the two that touch it; its CATMULL
   // segments are the four whose end points or neighbours include it.
   const S32 before = path->previousNode(index);
   // Segments are named by their starting node. For node 5 in the middle of a long path, before is
   // 4: the BEZIER segments are 4 and 5, and the CATMULL segments are 3, 4, 5 and 6, since segment
   // 3 has node 5 as its far neighbour and segment 6 has it as its near one.
   path->calculateBezierLength(before);
   path->calculateBezierLength(index);
   path->calculateCatmullLength(path->previousNode(before));
   path->calculateCatmullLength(before);
   path->calculateCatmullLength(index);
   path->calculateCatmullLength(path->nextNode(index));
}

//-----------------------------------------------------------------------------
// Add and remove.

UndoPathNodeAddAction::UndoPathNodeAddAction(LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex,
                                             const Point2F& position, F32 weight, F32 rotation,
                                             const char* actionName)
   : UndoPathNodeAction(actionName, sceneEdit, path, nodeIndex), mNodePosition(position), mNodeWeight(weight),
     mNodeRotation(rotation)
{
}

void UndoPathNodeAddAction::addNode()
{
   k2dPath* path = mPath;
   if (!path)
      return;
   // addNode takes the rotation before the weight, the reverse of this class's constructor.
   // Passing the stored index puts the node back in its old place, so the indices held by
   // neighbouring steps in the history still fit.
   path->addNode(mNodePosition.x, mNodePosition.y, mNodeRotation, mNodeWeight, mNodeIndex);
   spatialChanged();
}

void UndoPathNodeAddAction::removeNode()
{
   k2dPath* path = mPath;
   if (!path)
      return;
   path->removeNode(mNodeIndex);
   spatialChanged();
}

UndoPathNodeRemoveAction::UndoPathNodeRemoveAction(LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex,
                                                   const Point2F& position, F32 weight, F32 rotation)
   : UndoPathNodeAddAction(sceneEdit, path, nodeIndex, position, weight, rotation, "Remove Path Node")
{
}

//-----------------------------------------------------------------------------
// Move and turn.

UndoPathNodeMoveAction::UndoPathNodeMoveAction(LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex,
                                               const Point2F& oldPosition)
   : UndoPathNodeAction("Move Path Node", sceneEdit, path, nodeIndex), mOldPosition(oldPosition),
     mNewPosition(oldPosition)
{
}

void UndoPathNodeMoveAction::place(const Point2F& position)
{
   k2dPath* path = mPath;
   // The index is checked at replay, not when the step is made, since the path may have lost nodes
   // in between.
   if (!path || !path->isValidNode(mNodeIndex))
      return;
   k2dPathNode& node = path->getNode(mNodeIndex);
   node.x = position.x;
   node.y = position.y;
   // Must follow the writes to x and y, as the lengths are computed from the node's current
   // values.
   refreshPathLengthsAround(path, mNodeIndex);
   spatialChanged();
}

// The new values start equal to the old ones, so redo turns nothing until the tool has stored the
// final rotation and weight.
UndoPathNodeRotateAction::UndoPathNodeRotateAction(LevelBuilderSceneEdit* sceneEdit, k2dPath* path, S32 nodeIndex,
                                                   F32 oldRotation, F32 oldWeight)
   : UndoPathNodeAction("Rotate Path Node", sceneEdit, path, nodeIndex), mOldRotation(oldRotation),
     mOldWeight(oldWeight), mNewRotation(oldRotation), mNewWeight(oldWeight)
{
}

void UndoPathNodeRotateAction::turn(F32 rotation, F32 weight)
{
   k2dPath* path = mPath;
   if (!path || !path->isValidNode(mNodeIndex))
      return;
   k2dPathNode& node = path->getNode(mNodeIndex);
   node.rotation = rotation;
   node.weight = weight;
   refreshPathLengthsAround(path, mNodeIndex);
   spatialChanged();
}
