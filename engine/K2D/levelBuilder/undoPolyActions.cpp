/*
 * Replays edits of a collision polygon at two levels. The vertex steps call back into the polygon
 * tool, by index, and do nothing once the tool is gone. The full step bypasses the tool: it copies
 * the object's polygon when it is constructed, copies it again when the edit is over, and writes
 * one of the two copies back on undo or redo.
 */
#include "K2D/levelBuilder/undoPolyActions.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderPolyTool.h"

//-----------------------------------------------------------------------------
// Vertex steps.

UndoPolyAddVertexAction::UndoPolyAddVertexAction(LevelBuilderPolyTool* tool, S32 index, const Point2F& position)
   : UndoAction("Add Vertex"), mIndex(index), mPosition(position), mTool(tool)
{
}

void UndoPolyAddVertexAction::undo()
{
   if (LevelBuilderPolyTool* tool = mTool)
      tool->removeVertex(mIndex);
}

// Undo and redo use the same index: adding X at 1 to A, B, C gives A, X, B, C; undo removes entry
// 1 and redo inserts X there again.
void UndoPolyAddVertexAction::redo()
{
   if (LevelBuilderPolyTool* tool = mTool)
      tool->insertVertex(mIndex, mPosition);
}

// Both positions start as the old one; the tool has to store the final place in mNewPosition, or
// redo moves nothing.
UndoPolyMoveVertexAction::UndoPolyMoveVertexAction(LevelBuilderPolyTool* tool, S32 index, const Point2F& oldPosition)
   : UndoAction("Move Vertex"), mIndex(index), mOldPosition(oldPosition), mNewPosition(oldPosition), mTool(tool)
{
}

void UndoPolyMoveVertexAction::undo()
{
   if (LevelBuilderPolyTool* tool = mTool)
      tool->setVertex(mIndex, mOldPosition);
}

void UndoPolyMoveVertexAction::redo()
{
   if (LevelBuilderPolyTool* tool = mTool)
      tool->setVertex(mIndex, mNewPosition);
}

UndoPolyRemoveVertexAction::UndoPolyRemoveVertexAction(LevelBuilderPolyTool* tool)
   : UndoAction("Remove Vertex"), mTool(tool)
{
}

void UndoPolyRemoveVertexAction::undo()
{
   if (LevelBuilderPolyTool* tool = mTool)
      for (const Record& record : mRecords)
         tool->insertVertex(record.index, record.position);
}

void UndoPolyRemoveVertexAction::redo()
{
   if (LevelBuilderPolyTool* tool = mTool)
      for (const Record& record : mRecords)
         tool->removeVertex(record.index);
}

//-----------------------------------------------------------------------------
// The whole edit of one object's polygon.

std::vector<Point2F> UndoFullPolyAction::polygonOf(k2dSceneObject* object)
{
   std::vector<Point2F> points;
   if (!object)
      return points;
   const Vector<k2dVector>& definition = object->getPhysics().getPolygonDefinition();
   points.reserve(definition.size());
   for (const k2dVector& p : definition)
      points.emplace_back(p.x, p.y);
   return points;
}

// The old polygon is read here, so the step must be constructed before the edit touches the
// object.
UndoFullPolyAction::UndoFullPolyAction(k2dSceneObject* object)
   : UndoObjectAction("Collision Poly", object), mOldPoints(polygonOf(object))
{
}

// Call this after the edit has reached the object and before hasChanged() or redo(); until then
// the new list is empty and does not describe the edit.
void UndoFullPolyAction::takeNewPolygon()
{
   mNewPoints = polygonOf(mObject);
}

bool UndoFullPolyAction::hasChanged() const
{
   if (mOldPoints.size() != mNewPoints.size())
      return true;
   // The comparison is exact and by position, so the same outline starting from another vertex
   // counts as changed.
   for (size_t i = 0; i < mOldPoints.size(); i++)
      if (mOldPoints[i].x != mNewPoints[i].x || mOldPoints[i].y != mNewPoints[i].y)
         return true;
   return false;
}

void UndoFullPolyAction::apply(const std::vector<Point2F>& points)
{
   k2dSceneObject* object = mObject;
   if (!object)
      return;
   std::vector<k2dVector> list(points.begin(), points.end());
   object->setCollisionPolyCustom(U32(list.size()), list.data());
}

void UndoFullPolyAction::undo()
{
   apply(mOldPoints);
}

void UndoFullPolyAction::redo()
{
   apply(mNewPoints);
}
