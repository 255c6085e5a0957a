// The undo steps of the collision polygon tool. Three work on the tool's
// vertex list inside its own history (a vertex added, moved or removed);
// UndoFullPolyAction is the whole edit of one object's polygon, recorded in
// the scene edit's history, and drops itself from that history when its
// object is deleted.
#pragma once

#include "math/mPoint.h"
#include "K2D/levelBuilder/undoObjectAction.h"
#include "util/undo.h"

#include <vector>

class LevelBuilderPolyTool;
class k2dSceneObject;

class UndoPolyAddVertexAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   UndoPolyAddVertexAction(LevelBuilderPolyTool* tool, S32 index, const Point2F& position);
   void undo() override;
   void redo() override;

   S32 mIndex;
   Point2F mPosition;

private:
   SimObjectPtr<LevelBuilderPolyTool> mTool;
};

class UndoPolyMoveVertexAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   UndoPolyMoveVertexAction(LevelBuilderPolyTool* tool, S32 index, const Point2F& oldPosition);
   void undo() override;
   void redo() override;

   S32 mIndex;
   Point2F mOldPosition;
   Point2F mNewPosition;

private:
   SimObjectPtr<LevelBuilderPolyTool> mTool;
};

class UndoPolyRemoveVertexAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   struct Record
   {
      S32 index;
      Point2F position;
   };

   explicit UndoPolyRemoveVertexAction(LevelBuilderPolyTool* tool);
   void addRecord(S32 index, const Point2F& position) { mRecords.push_back({index, position}); }
   // Inserts each recorded position at its index, in record order.
   void undo() override;
   // Removes each recorded index, in record order.
   void redo() override;

   const std::vector<Record>& getRecords() const { return mRecords; }

private:
   SimObjectPtr<LevelBuilderPolyTool> mTool;
   std::vector<Record> mRecords;
};

class UndoFullPolyAction : public UndoObjectAction
{
   typedef UndoObjectAction Parent;

public:
   // The old list is the object's polygon now.
   explicit UndoFullPolyAction(k2dSceneObject* object);

   void undo() override;
   void redo() override;

   // The new list is the object's polygon now.
   void takeNewPolygon();
   // The two lists differ in length or in any coordinate.
   bool hasChanged() const;
   const std::vector<Point2F>& getOldPoints() const { return mOldPoints; }
   const std::vector<Point2F>& getNewPoints() const { return mNewPoints; }

   // The object's polygon in its normalised frame.
   static std::vector<Point2F> polygonOf(k2dSceneObject* object);

private:
   void apply(const std::vector<Point2F>& points);

   std::vector<Point2F> mOldPoints;
   std::vector<Point2F> mNewPoints;
};
