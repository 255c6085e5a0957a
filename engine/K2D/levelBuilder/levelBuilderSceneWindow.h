// The level builder's scene window: a scene window that keeps its scene
// still while it shows it, keeps its camera's shape in line with its own,
// and turns every mouse event into an EditorEvent (the raw input, the world
// point, the objects under the mouse and the drag rectangle with the objects
// inside it) for its scene edit, which routes it to a tool. Keys go the same
// way. It draws the scene edit's guides, the scene, then the tool's overlay.
#pragma once

#include "K2D/k2dSceneWindow.h"
#include "math/mRect.h"

#include <vector>

class LevelBuilderSceneEdit;
class LevelBuilderBaseTool;

// One mouse event as the tools see it. Weak references throughout: a tool's
// script may delete any of these objects while the event is handled.
struct EditorEvent
{
   enum Code : S32
   {
      None = 0,
      MouseDown = 1,
      MouseUp = 2,
      MouseDragged = 3,
      MouseMove = 4,
      RightMouseDown = 5,
      RightMouseUp = 6,
      RightMouseDragged = 7,
      MiddleMouseDown = 9,
      MiddleMouseUp = 10,
      MiddleMouseDragged = 11,
      MouseWheelUp = 13,
      MouseWheelDown = 14,
   };

   S32 code = None;
   U16 ascii = 0;
   U8 modifier = 0;
   U8 keyCode = 0;
   Point2I mousePoint = Point2I(0, 0);      // window coordinates
   U8 mouseClickCount = 0;
   std::vector<SimObjectPtr<k2dSceneObject>> pickedObjects;
   Point2I lastMousePoint = Point2I(0, 0);
   Point2F worldPoint = Point2F(0.0f, 0.0f);
   Point2F lastWorldPoint = Point2F(0.0f, 0.0f);
   bool dragging = false;
   Point2F dragStartWorld = Point2F(0.0f, 0.0f);
   Point2F dragDeltaWorld = Point2F(0.0f, 0.0f);
   RectF dragRectWorld = RectF(0.0f, 0.0f, 0.0f, 0.0f);   // normalised
   RectI dragRect = RectI(0, 0, 0, 0);                    // canvas start, signed extent
   RectI dragRectNormalised = RectI(0, 0, 0, 0);
   std::vector<SimObjectPtr<k2dSceneObject>> objectsInDragRect;
   SimObjectPtr<k2dSceneObject> firstPickedObject;
   SimObjectPtr<k2dSceneObject> firstObjectInDragRect;
};

class LevelBuilderSceneWindow : public k2dSceneWindow
{
   typedef k2dSceneWindow Parent;

public:
   LevelBuilderSceneWindow();
   ~LevelBuilderSceneWindow() override;

   DECLARE_CONOBJECT(LevelBuilderSceneWindow);

   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   void onMouseDown(const ControlEvent& event) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onRightMouseDown(const ControlEvent& event) override;
   void onRightMouseUp(const ControlEvent& event) override;
   void onRightMouseDragged(const ControlEvent& event) override;
   void onMiddleButtonDown(const ControlEvent& event) override;
   void onMiddleButtonUp(const ControlEvent& event) override;
   void onMiddleButtonDragged(const ControlEvent& event) override;
   bool onMouseWheelUp(const ControlEvent& event) override;
   bool onMouseWheelDown(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;
   bool onKeyRelease(const ControlEvent& event) override;
   bool onKeyAutoRepeat(const ControlEvent& event) override;

   void setSceneGraph(k2dSceneGraph* graph) override;
   void resetSceneGraph() override;
   void setCurrentCameraArea(const RectF& area) override;
   void setCurrentCameraPosition(const Point2F& centre, const Point2F& size) override;
   void setTargetCameraArea(const RectF& area) override;
   void setTargetCameraPosition(const Point2F& centre, const Point2F& size) override;

   // Builds the editor event for a GUI event and hands it to the scene edit;
   // false when nothing handled it.
   bool sendEditorEvent(const ControlEvent& event, S32 code);

   // An object's world bounding rectangle in window coordinates.
   RectI getObjectWindowRect(k2dSceneObject* object) const;

   LevelBuilderSceneEdit* getSceneEdit() const;
   void setSceneEdit(LevelBuilderSceneEdit* sceneEdit);
   LevelBuilderBaseTool* getToolOverride() const;
   // Deactivates the current override, then activates the new one (null
   // clears it); false when the tool refused activation.
   bool setToolOverride(LevelBuilderBaseTool* tool);
   void clearToolOverride();
   const EditorEvent& getLastEvent() const { return mLastEvent; }

   U32 getLayerMask() const { return mLayerMask; }
   U32 getGroupMask() const { return mGroupMask; }
   void setLayerMask(U32 mask) { mLayerMask = mask; }
   void setGroupMask(U32 mask) { mGroupMask = mask; }
   bool isMouseDown() const { return mMouseDown; }

   // A size fitted to the window's aspect around the same centre.
   Point2F fitCameraSize(const Point2F& size) const;

private:
   void dragPress(const ControlEvent& event);
   void dragUpdate(const ControlEvent& event);
   void dragReset();
   void passKey(const ControlEvent& event, S32 which);

   Point2I mDragStart;
   Point2I mDragCurrent;
   EditorEvent mLastEvent;
   U32 mLayerMask;
   U32 mGroupMask;
   bool mMouseDown;
   // Whether this window raised its scene graph's suspension count.
   SimObjectPtr<k2dSceneGraph> mSuspendedGraph;
   SimObjectPtr<LevelBuilderSceneEdit> mSceneEdit;
   SimObjectPtr<LevelBuilderBaseTool> mToolOverride;
};
