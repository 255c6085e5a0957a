// LevelBuilderSceneEdit: the state of level editing over one 2D scene. It
// keeps the acquired (selected) objects, the registered tools and the one
// that is active, the grid, snap and view settings, the editor's undo
// history and a recycle bin that keeps deleted objects alive so deletion can
// be undone. Level-builder windows hand it their mouse and key events; it
// routes them to the window's override tool, else to the active tool. It
// draws each window's background, grid, camera outline and axes.
//
// Every reference it keeps to a scene object, tool or window is weak: a
// script may delete any of them at any time.
#pragma once

#include "console/simSet.h"
#include "core/color.h"
#include "gui/core/guiTypes.h"
#include "math/mPoint.h"

#include <vector>

class k2dSceneObject;
class k2dSceneObjectSet;
class k2dSceneObjectGroup;
class k2dSceneGraph;
class UndoManager;
class LevelBuilderBaseTool;
class LevelBuilderSceneWindow;
struct EditorEvent;

class LevelBuilderSceneEdit : public SimObject
{
   typedef SimObject Parent;

public:
   LevelBuilderSceneEdit();
   ~LevelBuilderSceneEdit() override;

   DECLARE_CONOBJECT(LevelBuilderSceneEdit);

   bool onAdd() override;
   void onRemove() override;
   void onDeleteNotice(SimObject* object) override;

   // ---- event routing (each receives the calling window)
   virtual bool onEditorEvent(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onKeyDown(LevelBuilderSceneWindow* window, const ControlEvent& event);
   virtual bool onKeyAutoRepeat(LevelBuilderSceneWindow* window, const ControlEvent& event);
   virtual bool onKeyRelease(LevelBuilderSceneWindow* window, const ControlEvent& event);
   // Background, grid, camera outline and axes, before the scene.
   virtual void drawWindowGuides(LevelBuilderSceneWindow* window);
   // The routed tool's overlay, after the scene.
   virtual void drawToolOverlay(LevelBuilderSceneWindow* window);

   // The window's override tool, else the active tool (may be null).
   LevelBuilderBaseTool* targetTool(LevelBuilderSceneWindow* window) const;

   // ---- tools
   // False when the tool is already registered.
   bool addTool(LevelBuilderBaseTool* tool, bool isDefault);
   // False when the tool is not registered.
   bool removeTool(LevelBuilderBaseTool* tool);
   bool setActiveTool(LevelBuilderBaseTool* tool);
   bool activateDefaultTool();
   LevelBuilderBaseTool* getActiveTool() const;
   LevelBuilderBaseTool* getDefaultTool() const;
   SimSet& getTools() { return mTools; }

   // ---- acquisition
   void acquireObject(k2dSceneObject* object);
   void acquireGroup(k2dSceneObjectGroup* group);
   // Releases one object, or every acquired object when null.
   void clearAcquisition(k2dSceneObject* object = nullptr);
   bool isAcquired(SimObject* object) const;
   void updateAcquiredObjectSet();
   k2dSceneObjectSet* getAcquiredObjects();
   U32 getAcquiredObjectCount();
   k2dSceneObjectGroup* getAcquiredGroup() const;
   // The acquired objects named by one id: the acquired group, the set
   // (two or more) or the only object; 0 with nothing acquired.
   SimId acquiredObjectsId();

   // ---- change notices raised by tools
   void onObjectChanged(SimObject* object);
   void onObjectChanged();
   void onObjectSpatialChanged(SimObject* object);
   void onObjectSpatialChanged();

   // ---- history: tools without their own add their actions here
   UndoManager* getUndoManager();
   void undo();
   void redo();

   // ---- recycle bin, delete, group and break apart
   void moveToRecycleBin(SimObject* object);
   void moveFromRecycleBin(SimObject* object);
   void deleteAcquiredObjects();
   void groupAcquiredObjects();
   void breakApartAcquiredObjects();
   U32 getRecycledObjectCount() const { return U32(mRecycleBin.size()); }
   SimObject* getRecycledObject(S32 index) const;
   bool isInRecycleBin(SimObject* object) const;
   // Deletes an object that is in the recycle bin, with its entry; any
   // other object is left alone. Run by an undo step leaving its history
   // with the objects it keeps there.
   void deleteRecycled(SimObject* object);

   // ---- windows
   LevelBuilderSceneWindow* getLastWindow() const;
   void setLastWindow(LevelBuilderSceneWindow* window);
   const Point2F& getMousePosition() const { return mMousePosition; }
   const Point2F& getCameraPosition() const { return mCameraPosition; }
   F32 getCameraZoom() const { return mCameraZoom; }

   // ---- settings read by the tools (see the script methods for setters)
   F32 getGridSizeX() const { return mGridSizeX; }
   F32 getGridSizeY() const { return mGridSizeY; }
   void setGridSizeX(F32 size) { mGridSizeX = size; }
   void setGridSizeY(F32 size) { mGridSizeY = size; }
   bool getGridVisible() const { return mGridVisible; }
   void setGridVisible(bool on) { mGridVisible = on; }
   bool getSnapToGridX() const { return mSnapToGridX; }
   bool getSnapToGridY() const { return mSnapToGridY; }
   void setSnapToGridX(bool on) { mSnapToGridX = on; }
   void setSnapToGridY(bool on) { mSnapToGridY = on; }
   const ColorF& getGridColor() const { return mGridColor; }
   const ColorF& getFillColor() const { return mFillColor; }
   void setGridColor(const ColorF& colour) { mGridColor = colour; }
   void setFillColor(const ColorF& colour) { mFillColor = colour; }
   F32 getSnapThreshold() const { return mSnapThreshold; }
   void setSnapThreshold(F32 threshold) { mSnapThreshold = threshold; }
   bool getRotationSnap() const { return mRotationSnap; }
   void setRotationSnap(bool on) { mRotationSnap = on; }
   F32 getRotationSnapThreshold() const { return mRotationSnapThreshold; }
   void setRotationSnapThreshold(F32 degrees) { mRotationSnapThreshold = degrees; }
   F32 getRotationSnapAngle() const { return mRotationSnapAngle; }
   void setRotationSnapAngle(F32 degrees) { mRotationSnapAngle = degrees; }
   bool getGuidesVisible() const { return mGuidesVisible; }
   void setGuidesVisible(bool on) { mGuidesVisible = on; }
   bool getCameraVisible() const { return mCameraVisible; }
   void setCameraVisible(bool on) { mCameraVisible = on; }
   const Point2I& getDesignResolution() const { return mDesignResolution; }
   void setDesignResolution(const Point2I& resolution) { mDesignResolution = resolution; }

   // Deletes an object the level builder owns (a history, a set): through
   // dispose() when registered, directly otherwise; nothing once removed.
   static void destroyOwnedObject(SimObject* object);

private:
   struct RecycleEntry
   {
      SimObjectPtr<SimObject> container;
      SimObjectPtr<SimObject> object;
   };

   // Raises a callback on the scene edit with an object id.
   void callback(const char* name, SimId id);
   bool acquiredAreExactly(k2dSceneObjectGroup* group);
   void removeRecycleEntry(U32 index);
   S32 findRecycleEntry(SimObject* object) const;
   // Deletes every object in the bin and empties it (the scene edit going:
   // nothing else can reach them or put them back).
   void deleteRecycleBin();

   SimObjectPtr<LevelBuilderBaseTool> mActiveTool;
   SimObjectPtr<LevelBuilderBaseTool> mDefaultTool;
   SimSet mTools;
   F32 mGridSizeX;
   F32 mGridSizeY;
   bool mGridVisible;
   bool mSnapToGridX;
   bool mSnapToGridY;
   ColorF mGridColor;
   ColorF mFillColor;
   F32 mSnapThreshold;
   bool mRotationSnap;
   F32 mRotationSnapThreshold;
   F32 mRotationSnapAngle;
   bool mGuidesVisible;
   bool mCameraVisible;
   Point2I mDesignResolution;
   Point2F mCameraPosition;
   Point2F mMousePosition;
   F32 mCameraZoom;
   // Owned; weak so that a script deleting them leaves no dangling pointer
   // (a new one is made on the next use).
   SimObjectPtr<UndoManager> mUndoManager;
   SimObjectPtr<k2dSceneObjectSet> mAcquiredObjects;
   SimObjectPtr<k2dSceneObjectGroup> mAcquiredGroup;
   SimObjectPtr<LevelBuilderSceneWindow> mLastWindow;
   std::vector<RecycleEntry> mRecycleBin;
};
