// The undo steps of the scene edit's delete, group and break-apart
// operations. Each watches the objects it moved and forgets an object a
// script deletes; a step left with nothing removes itself from its history.
// A step that leaves its history (trimmed, dropped, cleared, or discarded
// with the redo stack) deletes what it keeps in the recycle bin at that
// moment: nothing could bring it back.
// Undoing a step also puts every container it changed (groups, the scene's
// object set and object list) back in its former order, so that a scene
// saved after the undo is the scene saved before the step.
#pragma once

#include "util/undo.h"

#include <vector>

class SimSet;
class k2dSceneGraph;
class k2dSceneObject;
class k2dSceneObjectGroup;
class LevelBuilderSceneEdit;

// The order of the containers a step changes, taken before it changes
// them, and put back by its undo.
class LevelBuilderOrderKeeper
{
public:
   // Notes a set's member order (once per set).
   void noteSet(SimSet* set);
   // Notes a scene graph's object list and draw-order keys (once per graph).
   void noteScene(k2dSceneGraph* graph);
   void restore();
   void clear();

private:
   struct SetOrder
   {
      SimObjectPtr<SimSet> set;
      std::vector<SimObjectPtr<SimObject>> members;
   };
   struct SceneOrder
   {
      SimObjectPtr<k2dSceneGraph> graph;
      std::vector<SimObjectPtr<k2dSceneObject>> objects;
      std::vector<S32> keys;
   };
   std::vector<SetOrder> mSets;
   std::vector<SceneOrder> mScenes;
};

class UndoDeleteAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoDeleteAction(LevelBuilderSceneEdit* sceneEdit = nullptr);
   DECLARE_CONOBJECT(UndoDeleteAction);
   ~UndoDeleteAction() override;

   void addObject(k2dSceneObject* object, k2dSceneObjectGroup* group);
   U32 getCount() const { return U32(mEntries.size()); }
   LevelBuilderOrderKeeper& order() { return mOrder; }
   void undo() override;
   void redo() override;
   void onDeleteNotice(SimObject* object) override;

private:
   struct Entry
   {
      SimObjectPtr<k2dSceneObject> object;
      SimObjectPtr<k2dSceneObjectGroup> group;
      bool reacquire;
   };
   std::vector<Entry> mEntries;
   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   LevelBuilderOrderKeeper mOrder;
   // Done (its objects in the recycle bin) rather than undone.
   bool mDone = true;
};

class UndoGroupAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoGroupAction(LevelBuilderSceneEdit* sceneEdit = nullptr, k2dSceneObjectGroup* group = nullptr);
   DECLARE_CONOBJECT(UndoGroupAction);
   ~UndoGroupAction() override;

   void addObject(SimObject* container, SimObject* object);
   U32 getCount() const { return U32(mEntries.size()); }
   LevelBuilderOrderKeeper& order() { return mOrder; }
   void undo() override;
   void redo() override;
   void onDeleteNotice(SimObject* object) override;

private:
   struct Entry
   {
      SimObjectPtr<SimObject> container;
      SimObjectPtr<SimObject> object;
   };
   std::vector<Entry> mEntries;
   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   SimObjectPtr<k2dSceneObjectGroup> mGroup;
   LevelBuilderOrderKeeper mOrder;
   // Done rather than undone (its new group in the recycle bin).
   bool mDone = true;
};

class UndoBreakApartAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoBreakApartAction(LevelBuilderSceneEdit* sceneEdit = nullptr);
   DECLARE_CONOBJECT(UndoBreakApartAction);
   ~UndoBreakApartAction() override;

   void addMove(k2dSceneObjectGroup* oldGroup, SimObject* newContainer, k2dSceneObject* object);
   void addRecycledGroup(k2dSceneObjectGroup* group);
   U32 getCount() const { return U32(mMoves.size()); }
   LevelBuilderOrderKeeper& order() { return mOrder; }
   void undo() override;
   void redo() override;
   void onDeleteNotice(SimObject* object) override;

private:
   struct Move
   {
      SimObjectPtr<k2dSceneObjectGroup> oldGroup;
      SimObjectPtr<SimObject> newContainer;
      SimObjectPtr<k2dSceneObject> object;
   };
   std::vector<Move> mMoves;
   std::vector<SimObjectPtr<k2dSceneObjectGroup>> mRecycledGroups;
   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   LevelBuilderOrderKeeper mOrder;
   // Done (its emptied groups in the recycle bin) rather than undone.
   bool mDone = true;
};
