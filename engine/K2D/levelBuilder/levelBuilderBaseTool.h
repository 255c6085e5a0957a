// The bases of the level builder's editing tools.
//
// LevelBuilderBaseTool: a script-visible object with one virtual operation
// per kind of editor event, an activation protocol, acquisition hooks, an
// overlay drawing hook and an optional history of its own. A tool registered
// under a name takes script methods declared in the namespace of that name.
//
// LevelBuilderBaseEditTool adds the shared arithmetic of tools that change
// an object's bounds: nudging, snapping positions and rotations to the scene
// edit's grid settings, resizing by sizing handles, and drawing and
// hit-testing those handles.
//
// A tool keeps only weak references to scene objects, windows and scene
// edits: a script may delete any of them in the middle of an edit.
#pragma once

#include "console/simObject.h"
#include "core/color.h"
#include "gui/core/guiTypes.h"
#include "math/mPoint.h"
#include "math/mRect.h"

#include <vector>

class k2dSceneObject;
class UndoManager;
class LevelBuilderSceneEdit;
class LevelBuilderSceneWindow;
struct EditorEvent;

class LevelBuilderBaseTool : public SimObject
{
   typedef SimObject Parent;

public:
   LevelBuilderBaseTool();
   ~LevelBuilderBaseTool() override;

   DECLARE_CONOBJECT(LevelBuilderBaseTool);

   bool onAdd() override;

   // ---- virtual operations (the result tells whether the event was handled)
   virtual bool ownsUndoManager() { return false; }
   virtual bool onAcquire(k2dSceneObject* object);
   virtual void onRelinquish(k2dSceneObject* object) { (void)object; }
   virtual bool onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onRightMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onRightMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onRightMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onMiddleMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onMiddleMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onMiddleMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onMouseWheelUp(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onMouseWheelDown(LevelBuilderSceneWindow* window, const EditorEvent& event);
   virtual bool onKeyDown(LevelBuilderSceneWindow* window, const ControlEvent& event);
   virtual bool onKeyRelease(LevelBuilderSceneWindow* window, const ControlEvent& event);
   virtual bool onKeyAutoRepeat(LevelBuilderSceneWindow* window, const ControlEvent& event);
   virtual void drawToolOverlay(LevelBuilderSceneWindow* window) { (void)window; }
   // False when already active, the window is null or has no scene edit.
   virtual bool activateTool(LevelBuilderSceneWindow* window);
   virtual void deactivateTool();
   virtual bool undoOwn() { return false; }
   virtual bool redoOwn() { return false; }

   // ---- handles (canvas pixels)
   void drawHandle(S32 x, S32 y) const;
   bool isOverHandle(S32 x, S32 y, S32 handleX, S32 handleY) const;

   bool isActive() const { return mActive; }
   InternedString getToolName() const { return mToolName; }
   void setToolName(const char* name);
   InternedString getToolTexture() const { return mToolTexture; }
   void setToolTexture(const char* name);
   // The tool's own history (created with the tool; registered only by
   // tools whose ownsUndoManager is true).
   UndoManager* getUndoManager();
   // The same without making one (null after a script deleted it).
   UndoManager* peekUndoManager() const;
   std::vector<Point2F>& getPoints() { return mPoints; }

   ColorI mHandleFillColor;
   ColorI mHandleOutlineColor;
   S32 mHandleSize;

protected:
   bool mActive;
   InternedString mToolName;
   InternedString mToolTexture;
   SimObjectPtr<UndoManager> mUndoManager;
   std::vector<Point2F> mPoints;
};

class LevelBuilderBaseEditTool : public LevelBuilderBaseTool
{
   typedef LevelBuilderBaseTool Parent;

public:
   // Sizing-handle bits: the rectangle's minimum-x, maximum-x, minimum-y and
   // maximum-y edges; corners combine two.
   enum SizingHandle : S32
   {
      SizingNone = 0,
      SizingLeft = 1,
      SizingRight = 2,
      SizingTop = 4,
      SizingBottom = 8,
   };

   LevelBuilderBaseEditTool();

   DECLARE_CONOBJECT(LevelBuilderBaseEditTool);

   virtual Point2F nudgePosition(const Point2F& position, S32 dx, S32 dy, bool bigStep);
   // The centre snapped so that an edge of a box of that size lies on the grid.
   virtual Point2F snapPosition(LevelBuilderSceneEdit* sceneEdit, const Point2F& size, const Point2F& position);
   // Degrees.
   virtual F32 snapRotation(LevelBuilderSceneEdit* sceneEdit, F32 startRotation, const Point2F& startVector,
                            const Point2F& currentVector);
   virtual void resizeBounds(LevelBuilderSceneEdit* sceneEdit, const Point2F& size, const Point2F& position,
                             const Point2F& mouse, bool keepPosition, bool keepAspect, F32 aspect,
                             Point2F& outSize, Point2F& outPosition, bool& outFlipX, bool& outFlipY);
   virtual void drawSizingHandles(LevelBuilderSceneWindow* window, const RectF& worldRect);
   // Handle bits under a window point; 0 for none.
   virtual S32 findSizingHandle(LevelBuilderSceneWindow* window, const Point2I& point, const RectF& worldRect);

   S32 getSizingHandle() const { return mSizingHandle; }
   void setSizingHandle(S32 handle) { mSizingHandle = handle; }

protected:
   S32 mSizingHandle;
};
