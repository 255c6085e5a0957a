// LevelBuilderCreateTool: the base of the tools that put new objects into
// a scene. A click places an object of the tool's default size at the
// mouse; a drag from a grid-snapped anchor draws the object out like a
// rectangle, flipping it when dragged leftward or upward, keeping the
// default aspect while shift is held and the anchor as the centre while
// control is held. The new object takes the tool's script class, superclass
// and configuration datablock, is acquired when the tool says so, and
// becomes one undoable "Create Object" step (UndoCreateAction). Scripts
// create objects without the mouse through "createObject".
//
// A concrete create tool says which object to make (newObject), how it
// becomes visible (showCreatedObject) and how large a clicked object is
// (getDefaultSize / getDefaultPixelSize).
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "util/undo.h"

class k2dSceneObject;

class LevelBuilderCreateTool : public LevelBuilderBaseEditTool
{
   typedef LevelBuilderBaseEditTool Parent;

public:
   LevelBuilderCreateTool();
   ~LevelBuilderCreateTool() override;
   DECLARE_CONOBJECT(LevelBuilderCreateTool);

   void onRemove() override;

   // ---- operations the concrete tools override
   // A new, unregistered scene object of the tool's kind; null here.
   virtual k2dSceneObject* newObject() { return nullptr; }
   // Makes the object being created visible.
   virtual void showCreatedObject();
   // World size of a clicked object: the configuration datablock's "size"
   // when it holds two numbers, else the default pixel size turned into
   // world units through the scene's camera size and the design resolution.
   virtual Point2F getDefaultSize(LevelBuilderSceneWindow* window);
   // The default size in design-resolution pixels.
   virtual Point2I getDefaultPixelSize() { return Point2I(128, 128); }

   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;

   // Makes the object and puts it into the window's scene, hidden; false
   // (with nothing left behind) when that fails.
   bool spawnObject(LevelBuilderSceneWindow* window);
   // Creates an object of default size at a world point as one undoable
   // step; its id, 0 on failure.
   SimId createObjectAt(LevelBuilderSceneWindow* window, const Point2F& position);

   k2dSceneObject* getCreatedObject() const;
   bool getObjectHidden() const { return mObjectHidden; }
   const Point2F& getAnchor() const { return mAnchor; }
   F32 getAspect() const { return mAspect; }

   void setAcquireCreatedObjects(bool on) { mAcquireCreatedObjects = on; }
   bool getAcquireCreatedObjects() const { return mAcquireCreatedObjects; }
   void setConfigDatablock(const char* name);
   void setObjectClassName(const char* name);
   void setObjectSuperClassName(const char* name);
   InternedString getConfigDatablock() const { return mConfigDatablock; }
   InternedString getObjectClassName() const { return mClassName; }
   InternedString getObjectSuperClassName() const { return mSuperClassName; }

   ColorI mOutlineColor;

protected:
   // A new unregistered object of the named engine class, null when the
   // class does not exist or makes something else.
   template <class T>
   static T* instantiateAs(const char* className)
   {
      ConsoleObject* made = AbstractClassRep::instantiate(className);
      if (T* object = dynamic_cast<T*>(made))
         return object;
      delete made;
      return nullptr;
   }

   SimObjectPtr<k2dSceneObject> mCreatedObject;

private:
   // The gesture's end: the callback, the change notice (for the acquired
   // objects, else for the object), the acquired set's bounds and the undo
   // step. False when the object went meanwhile.
   bool finishCreation(LevelBuilderSceneWindow* window, bool noticeForAcquired);
   // Drops a creation that cannot finish: the object leaves the scene and
   // is deleted, and the tool forgets it.
   void abandonCreatedObject();
   static bool isShortDrag(const EditorEvent& event);

   bool mObjectHidden;
   Point2F mAnchor;
   F32 mAspect;
   InternedString mClassName;
   InternedString mSuperClassName;
   InternedString mConfigDatablock;
   bool mAcquireCreatedObjects;
};

// The undo step of a created object: undo moves it to the scene edit's
// recycle bin (releasing it first when it was acquired), redo brings it
// back (acquired again when it was). An object a script deletes takes its
// step out of the history.
class UndoCreateAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   explicit UndoCreateAction(LevelBuilderSceneEdit* sceneEdit = nullptr, k2dSceneObject* object = nullptr);
   // Leaving its history while undone, it deletes its object from the bin.
   ~UndoCreateAction() override;
   DECLARE_CONOBJECT(UndoCreateAction);

   void undo() override;
   void redo() override;
   void onDeleteNotice(SimObject* object) override;

   k2dSceneObject* getObject() const;
   bool getWasAcquired() const { return mWasAcquired; }

private:
   SimObjectPtr<k2dSceneObject> mObject;
   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   bool mWasAcquired;
   // Done (the object in the scene) rather than undone (in the bin).
   bool mDone = true;
};
