// The undo steps of the link-point tool: a link point added, removed or
// moved on one object. A link point comes back under the id it had, so
// mounts and scripts that name it by id stay valid across undo and redo.
// Each step takes itself out of its history when a script deletes its
// object.
#pragma once

#include "math/mPoint.h"
#include "util/undo.h"

class k2dSceneObject;
class LevelBuilderSceneEdit;

// Adds one use of a link point at an offset (giving it its id back) or
// drops one use of it.
class UndoLinkPointBaseAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoLinkPointBaseAction(const char* name = " ", LevelBuilderSceneEdit* sceneEdit = nullptr,
                                    k2dSceneObject* object = nullptr, S32 linkId = 0,
                                    const Point2F& linkOffset = Point2F(0.0f, 0.0f));
   DECLARE_CONOBJECT(UndoLinkPointBaseAction);

   void onDeleteNotice(SimObject* object) override;

   void setLink(S32 linkId, const Point2F& linkOffset)
   {
      mLinkId = linkId;
      mLinkOffset = linkOffset;
   }
   k2dSceneObject* getObject() const;
   S32 getLinkId() const { return mLinkId; }
   const Point2F& getLinkOffset() const { return mLinkOffset; }

protected:
   void addLink();
   void removeLink();

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   SimObjectPtr<k2dSceneObject> mObject;
   S32 mLinkId;
   Point2F mLinkOffset;
};

// "Add Link Point": undo removes it, redo adds it again.
class UndoLinkPointAddAction : public UndoLinkPointBaseAction
{
   typedef UndoLinkPointBaseAction Parent;

public:
   explicit UndoLinkPointAddAction(LevelBuilderSceneEdit* sceneEdit = nullptr, k2dSceneObject* object = nullptr,
                                   S32 linkId = 0, const Point2F& linkOffset = Point2F(0.0f, 0.0f));
   DECLARE_CONOBJECT(UndoLinkPointAddAction);

   void undo() override { removeLink(); }
   void redo() override { addLink(); }
};

// "Remove Link Point": undo adds it back, redo removes it again.
class UndoLinkPointRemoveAction : public UndoLinkPointBaseAction
{
   typedef UndoLinkPointBaseAction Parent;

public:
   explicit UndoLinkPointRemoveAction(LevelBuilderSceneEdit* sceneEdit = nullptr, k2dSceneObject* object = nullptr,
                                      S32 linkId = 0, const Point2F& linkOffset = Point2F(0.0f, 0.0f));
   DECLARE_CONOBJECT(UndoLinkPointRemoveAction);

   void undo() override { addLink(); }
   void redo() override { removeLink(); }
};

// "Move Link Point": a link point put from one offset to another.
class UndoLinkPointMoveAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoLinkPointMoveAction(LevelBuilderSceneEdit* sceneEdit = nullptr, k2dSceneObject* object = nullptr,
                                    S32 linkId = 0, const Point2F& oldOffset = Point2F(0.0f, 0.0f));
   DECLARE_CONOBJECT(UndoLinkPointMoveAction);

   void onDeleteNotice(SimObject* object) override;
   void undo() override { place(mOldOffset); }
   void redo() override { place(mNewOffset); }

   void setNewOffset(const Point2F& offset) { mNewOffset = offset; }
   k2dSceneObject* getObject() const;
   S32 getLinkId() const { return mLinkId; }
   const Point2F& getOldOffset() const { return mOldOffset; }
   const Point2F& getNewOffset() const { return mNewOffset; }

private:
   void place(const Point2F& offset);

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   SimObjectPtr<k2dSceneObject> mObject;
   S32 mLinkId;
   Point2F mOldOffset;
   Point2F mNewOffset;
};
