// The undo steps of the selection tool: moving, scaling and rotating the
// acquired objects, and changing which objects are acquired.
//
// Each step keeps one record per object and watches every object it names:
// an object a script deletes loses its record (the last record takes its
// place), and a step left with no record removes itself from its history.
// Undo and redo skip records whose object is gone and tell the scene edit
// of every object they changed.
#pragma once

#include "math/mPoint.h"
#include "util/undo.h"

#include <vector>

class k2dSceneObject;
class LevelBuilderSceneEdit;

// What the move, scale and rotate steps share: the scene edit, the watched
// objects and the removal of a deleted object's record. (Not a script
// class of its own: scripts see the three steps.)
class UndoTransformAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   UndoTransformAction(LevelBuilderSceneEdit* sceneEdit, const char* actionName);

   // Records the object with its current values (once per object).
   void addObject(k2dSceneObject* object);
   // Copies every recorded object's current values into its new values.
   void copyNewValues();
   U32 getCount() const { return U32(mObjects.size()); }
   k2dSceneObject* getObject(U32 index) const;
   bool holds(const k2dSceneObject* object) const;

   void undo() override { replay(false); }
   void redo() override { replay(true); }
   void onDeleteNotice(SimObject* object) override;

protected:
   // The record of one object: taking its values, putting them back.
   virtual void recordOld(U32 index, k2dSceneObject* object) = 0;
   virtual void recordNew(U32 index, k2dSceneObject* object) = 0;
   virtual void apply(U32 index, k2dSceneObject* object, bool newValues) = 0;
   // Moves the last record into a freed place and drops the last.
   virtual void moveRecord(U32 to, U32 from) = 0;
   virtual void popRecord() = 0;

private:
   void replay(bool newValues);

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   std::vector<SimObjectPtr<k2dSceneObject>> mObjects;
};

class UndoMoveAction : public UndoTransformAction
{
   typedef UndoTransformAction Parent;

public:
   explicit UndoMoveAction(LevelBuilderSceneEdit* sceneEdit = nullptr, const char* actionName = "Move Objects")
      : Parent(sceneEdit, actionName)
   {
   }
   DECLARE_CONOBJECT(UndoMoveAction);

   struct Record
   {
      Point2F oldPosition;
      Point2F newPosition;
   };
   const Record& getRecord(U32 index) const { return mRecords[index]; }

protected:
   void recordOld(U32 index, k2dSceneObject* object) override;
   void recordNew(U32 index, k2dSceneObject* object) override;
   void apply(U32 index, k2dSceneObject* object, bool newValues) override;
   void moveRecord(U32 to, U32 from) override { mRecords[to] = mRecords[from]; }
   void popRecord() override { mRecords.pop_back(); }

private:
   std::vector<Record> mRecords;
};

class UndoScaleAction : public UndoTransformAction
{
   typedef UndoTransformAction Parent;

public:
   explicit UndoScaleAction(LevelBuilderSceneEdit* sceneEdit = nullptr, const char* actionName = "Scale Objects")
      : Parent(sceneEdit, actionName)
   {
   }
   DECLARE_CONOBJECT(UndoScaleAction);

   struct State
   {
      Point2F size = Point2F(0.0f, 0.0f);
      Point2F position = Point2F(0.0f, 0.0f);
      bool flipX = false;
      bool flipY = false;
   };
   struct Record
   {
      State oldState;
      State newState;
   };
   const Record& getRecord(U32 index) const { return mRecords[index]; }

protected:
   void recordOld(U32 index, k2dSceneObject* object) override;
   void recordNew(U32 index, k2dSceneObject* object) override;
   void apply(U32 index, k2dSceneObject* object, bool newValues) override;
   void moveRecord(U32 to, U32 from) override { mRecords[to] = mRecords[from]; }
   void popRecord() override { mRecords.pop_back(); }

private:
   std::vector<Record> mRecords;
};

// A rotation turns a set about its centre, which moves every member but the
// one at the centre: the step keeps each object's position with its
// rotation, so that undoing it puts the whole set back.
class UndoRotateAction : public UndoTransformAction
{
   typedef UndoTransformAction Parent;

public:
   explicit UndoRotateAction(LevelBuilderSceneEdit* sceneEdit = nullptr, const char* actionName = "Rotate Objects")
      : Parent(sceneEdit, actionName)
   {
   }
   DECLARE_CONOBJECT(UndoRotateAction);

   struct Record
   {
      F32 oldRotation = 0.0f;   // degrees
      F32 newRotation = 0.0f;
      Point2F oldPosition = Point2F(0.0f, 0.0f);
      Point2F newPosition = Point2F(0.0f, 0.0f);
   };
   const Record& getRecord(U32 index) const { return mRecords[index]; }

protected:
   void recordOld(U32 index, k2dSceneObject* object) override;
   void recordNew(U32 index, k2dSceneObject* object) override;
   void apply(U32 index, k2dSceneObject* object, bool newValues) override;
   void moveRecord(U32 to, U32 from) override { mRecords[to] = mRecords[from]; }
   void popRecord() override { mRecords.pop_back(); }

private:
   std::vector<Record> mRecords;
};

// The acquired objects before and after a change of the selection. Undo
// clears the acquisition and acquires the "before" objects in their order,
// redo the "after" objects.
class UndoSelectAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoSelectAction(LevelBuilderSceneEdit* sceneEdit = nullptr, const char* actionName = "Select Objects");
   DECLARE_CONOBJECT(UndoSelectAction);

   void addBefore(k2dSceneObject* object);
   void addAfter(k2dSceneObject* object);
   U32 getBeforeCount() const { return U32(mBefore.size()); }
   U32 getAfterCount() const { return U32(mAfter.size()); }

   void undo() override { reacquire(mBefore); }
   void redo() override { reacquire(mAfter); }
   void onDeleteNotice(SimObject* object) override;

private:
   typedef std::vector<SimObjectPtr<k2dSceneObject>> List;
   void watch(k2dSceneObject* object);
   void reacquire(const List& list);

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   List mBefore;
   List mAfter;
};
