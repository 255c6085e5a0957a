// k2dSceneWindow: the GUI control through which one scene graph is seen.
// It owns a camera (k2dSceneCamera: area, zoom, moves, shake, mount, view
// limit), draws its scene through an orthographic projection of the
// camera's view each frame, optionally writes a banner of scene statistics
// over its top, and turns the mouse input the canvas routes to it into
// script callbacks on itself and on the scene objects under the mouse.
#pragma once

#include "K2D/k2dSceneCamera.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "core/color.h"
#include "core/resManager.h"
#include "gui/core/guiControl.h"

class GFont;
class k2dSceneGraph;

class k2dSceneWindow : public GuiControl, public k2dSceneCamera, public k2dAttachedGuiHost
{
   typedef GuiControl Parent;

public:
   enum { BannerLineSize = 256 };

   k2dSceneWindow();
   ~k2dSceneWindow() override;

   static void registerFields();
   DECLARE_CONOBJECT(k2dSceneWindow);

   bool onAdd() override;
   void onRemove() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   bool onMouseWheelUp(const ControlEvent& event) override;
   bool onMouseWheelDown(const ControlEvent& event) override;
   void onRightMouseDown(const ControlEvent& event) override;
   void onRightMouseUp(const ControlEvent& event) override;
   void onRightMouseDragged(const ControlEvent& event) override;

   // ---- the window's own virtual operations (the level editors' windows
   // override these), after the camera's area and position setters
   virtual void setSceneGraph(k2dSceneGraph* graph);
   virtual void resetSceneGraph();
   k2dSceneGraph* getSceneGraph() const { return mSceneGraph; }

   // The camera's pixel size is the control's extent.
   Point2I getCameraExtent() const override { return getExtent(); }

   // k2dAttachedGuiHost: objects with attached controls place them here.
   k2dSceneGraph* getHostSceneGraph() const override { return mSceneGraph; }
   Point2F hostWorldToWindowPoint(const Point2F& worldPoint) const override { return worldToWindowPoint(worldPoint); }

   // ---- rendering
   U32 getRenderLayerMask() const { return mRenderLayerMask; }
   U32 getRenderGroupMask() const { return mRenderGroupMask; }
   void setRenderLayerMask(U32 mask) { mRenderLayerMask = mask; }
   void setRenderGroupMask(U32 mask) { mRenderGroupMask = mask; }
   // Selects the banner font (the default font when the face and size give
   // none, with a warning) and stores both colours.
   void setDebugFont(const char* face, S32 size, const ColorF& textColour, const ColorF& backgroundColour);
   void selectDefaultDebugFont();
   GFont* getDebugFont() const;
   const ColorF& getBannerTextColour() const { return mBannerTextColour; }
   const ColorF& getBannerBackgroundColour() const { return mBannerBackgroundColour; }
   // Height in pixels of the debug banner for a scene graph's settings.
   S32 getBannerHeight() const;
   const Point2I& getLastRenderOffset() const { return mLastRenderOffset; }
   const RectI& getLastUpdateRect() const { return mLastUpdateRect; }

   // ---- mouse
   void setLockMouse(bool on) { mLockMouse = on; }
   bool getLockMouse() const { return mLockMouse; }
   void setUseWindowMouseEvents(bool on) { mUseWindowMouseEvents = on; }
   bool getUseWindowMouseEvents() const { return mUseWindowMouseEvents; }
   void setUseObjectMouseEvents(bool on) { mUseObjectMouseEvents = on; }
   bool getUseObjectMouseEvents() const { return mUseObjectMouseEvents; }
   void setObjectMouseEventGroupFilter(U32 mask) { mMouseEventGroupFilter = mask; }
   void setObjectMouseEventLayerFilter(U32 mask) { mMouseEventLayerFilter = mask; }
   void setObjectMouseEventInvisibleFilter(bool on) { mUseInvisible = on; }
   U32 getObjectMouseEventGroupFilter() const { return mMouseEventGroupFilter; }
   U32 getObjectMouseEventLayerFilter() const { return mMouseEventLayerFilter; }
   bool getObjectMouseEventInvisibleFilter() const { return mUseInvisible; }
   // Moves the canvas cursor onto a world point.
   void setMousePosition(const Point2F& worldPoint);
   // The canvas cursor as a world point (the window point without a scene).
   Point2F getMousePosition();
   // A window point in canvas pixels.
   Point2I getCanvasPoint(const Point2I& windowPoint) const;
   // Whether a world point falls inside the window.
   bool getIsWindowPoint(const Point2F& worldPoint) const;

   // Raises a mouse callback on the window and, when asked, on the objects
   // under the mouse.
   void dispatchMouseEvent(const char* name, const ControlEvent& event);
   void sendWindowMouseEvent(const char* name, const ControlEvent& event);
   void sendObjectMouseEvent(const char* name, const ControlEvent& event);

private:
   void renderDebugBanner(const RectI& updateRect);
   Point2F eventWindowPoint(const ControlEvent& event) const;

   SimObjectPtr<k2dSceneGraph> mSceneGraph;
   U32 mLastRenderTime;
   bool mLockMouse;
   bool mUseWindowMouseEvents;
   bool mUseObjectMouseEvents;
   U32 mMouseEventGroupFilter;
   U32 mMouseEventLayerFilter;
   bool mUseInvisible;
   U32 mRenderLayerMask;
   U32 mRenderGroupMask;
   // The banner font stays locked while the window uses it.
   Resource<GFont> mDebugFont;
   char mBannerLine[BannerLineSize];
   ColorF mBannerTextColour;
   ColorF mBannerBackgroundColour;
   Point2I mLastRenderOffset;
   RectI mLastUpdateRect;
};
