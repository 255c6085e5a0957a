// The undo steps of mounting, dismounting, moving an object with the mount
// tool, and attaching objects to and detaching them from paths. Mount and
// dismount (attach and detach) are one operation run in opposite
// directions: each pair shares its fields and its two halves.
//
// Every step watches the objects it names: when a script deletes one, the
// step takes itself out of the history that holds it.
#pragma once

#include "math/mPoint.h"
#include "util/undo.h"

class k2dPath;
class k2dSceneObject;
class LevelBuilderSceneEdit;

// Mounts a child onto a parent by an offset in the parent's -1..+1 box, or
// dismounts it back to a recorded position.
class UndoMountBaseAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoMountBaseAction(const char* name = " ", LevelBuilderSceneEdit* sceneEdit = nullptr);
   DECLARE_CONOBJECT(UndoMountBaseAction);

   // Names the objects (and starts watching them) and takes the settings.
   void setMount(k2dSceneObject* child, k2dSceneObject* parent, const Point2F& offset, F32 mountForce,
                 bool trackRotation, bool sendToMount, bool ownedByMount, bool inheritAttributes);
   void setPosition(const Point2F& position) { mPosition = position; }

   void onDeleteNotice(SimObject* object) override;

   k2dSceneObject* getChild() const;
   k2dSceneObject* getMountParent() const;
   const Point2F& getPosition() const { return mPosition; }
   const Point2F& getOffset() const { return mOffset; }
   F32 getMountForce() const { return mMountForce; }
   bool getTrackRotation() const { return mTrackRotation; }
   bool getSendToMount() const { return mSendToMount; }
   bool getOwnedByMount() const { return mOwnedByMount; }
   bool getInheritAttributes() const { return mInheritAttributes; }

protected:
   // The child mounted by the offset; then the parent changed and the
   // child's place.
   void doMount();
   // The child dismounted and put at the recorded position; then the
   // parent changed and the child's place.
   void doDismount();

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   SimObjectPtr<k2dSceneObject> mChild;
   SimObjectPtr<k2dSceneObject> mParent;
   Point2F mPosition;
   Point2F mOffset;
   F32 mMountForce;
   bool mTrackRotation;
   bool mSendToMount;
   bool mOwnedByMount;
   bool mInheritAttributes;
};

// "Mount Object": undo dismounts, redo mounts.
class UndoMountAction : public UndoMountBaseAction
{
   typedef UndoMountBaseAction Parent;

public:
   explicit UndoMountAction(LevelBuilderSceneEdit* sceneEdit = nullptr);
   DECLARE_CONOBJECT(UndoMountAction);

   void undo() override { doDismount(); }
   void redo() override { doMount(); }
};

// "Dismount Object": undo mounts again, redo dismounts.
class UndoDismountAction : public UndoMountBaseAction
{
   typedef UndoMountBaseAction Parent;

public:
   explicit UndoDismountAction(LevelBuilderSceneEdit* sceneEdit = nullptr);
   DECLARE_CONOBJECT(UndoDismountAction);

   void undo() override { doMount(); }
   void redo() override { doDismount(); }
};

// "Move Object": an object put from one position to another.
class UndoMountMoveAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoMountMoveAction(LevelBuilderSceneEdit* sceneEdit = nullptr, k2dSceneObject* object = nullptr,
                                const Point2F& oldPosition = Point2F(0.0f, 0.0f),
                                const Point2F& newPosition = Point2F(0.0f, 0.0f));
   DECLARE_CONOBJECT(UndoMountMoveAction);

   void onDeleteNotice(SimObject* object) override;
   void undo() override { place(mOldPosition); }
   void redo() override { place(mNewPosition); }

   k2dSceneObject* getObject() const;
   const Point2F& getOldPosition() const { return mOldPosition; }
   const Point2F& getNewPosition() const { return mNewPosition; }

private:
   void place(const Point2F& position);

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   SimObjectPtr<k2dSceneObject> mObject;
   Point2F mOldPosition;
   Point2F mNewPosition;
};

// Attaches an object to a path with recorded settings, or detaches it back
// to a recorded position.
class UndoPathBaseAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoPathBaseAction(const char* name = " ", LevelBuilderSceneEdit* sceneEdit = nullptr);
   DECLARE_CONOBJECT(UndoPathBaseAction);

   // Names the object and the path (and starts watching them) and reads the
   // attachment settings from the path's record of the object (defaults
   // when the path holds none).
   void setAttachment(k2dSceneObject* object, k2dPath* path);
   void setPosition(const Point2F& position) { mPosition = position; }

   void onDeleteNotice(SimObject* object) override;

   k2dSceneObject* getObject() const;
   k2dPath* getPath() const;
   const Point2F& getPosition() const { return mPosition; }
   F32 getSpeed() const { return mSpeed; }
   S32 getDirection() const { return mDirection; }
   bool getOrient() const { return mOrient; }
   S32 getStartNode() const { return mStartNode; }
   S32 getEndNode() const { return mEndNode; }
   S32 getFollowMode() const { return mFollowMode; }
   S32 getLoops() const { return mLoops; }

protected:
   void doAttach();
   void doDetach();

   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   SimObjectPtr<k2dSceneObject> mObject;
   SimObjectPtr<k2dPath> mPath;
   Point2F mPosition;
   F32 mSpeed;
   S32 mDirection;
   bool mOrient;
   S32 mStartNode;
   S32 mEndNode;
   S32 mFollowMode;
   S32 mLoops;
};

// "Attach to Path": undo detaches, redo attaches.
class UndoPathAttachAction : public UndoPathBaseAction
{
   typedef UndoPathBaseAction Parent;

public:
   explicit UndoPathAttachAction(LevelBuilderSceneEdit* sceneEdit = nullptr);
   DECLARE_CONOBJECT(UndoPathAttachAction);

   void undo() override { doDetach(); }
   void redo() override { doAttach(); }
};

// "Detach From Path": undo attaches again, redo detaches.
class UndoPathDetachAction : public UndoPathBaseAction
{
   typedef UndoPathBaseAction Parent;

public:
   explicit UndoPathDetachAction(LevelBuilderSceneEdit* sceneEdit = nullptr);
   DECLARE_CONOBJECT(UndoPathDetachAction);

   void undo() override { doAttach(); }
   void redo() override { doDetach(); }
};
