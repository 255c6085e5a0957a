// GuiCanvas: the root of the control tree and the one object that binds the
// GUI to the game window.
//
// Its children are layers: the first is the content (a whole screen), the
// others are dialogs pushed over it in order of their layer number. The
// canvas owns the cursor, routes every keyboard and mouse event the game
// object hands it to the right control (capture, hover tracking, click
// counting, Tab focus and accelerators), and draws one frame per time event:
// the layers, the tooltip of the control under the mouse and the cursor.
#pragma once

#include "gui/core/guiControl.h"

class GBitmap;
struct InputEventData;
struct MouseMoveEventData;

class GuiCanvas : public GuiControl
{
   typedef GuiControl Parent;

protected:
   // Held for the whole of a frame (a subclass's drawFrame holds one around
   // its parent's): the frame-end hooks run when the outermost one ends.
   class FrameScope
   {
   public:
      FrameScope();
      ~FrameScope();
      FrameScope(const FrameScope&) = delete;
      FrameScope& operator=(const FrameScope&) = delete;
   };

public:
   // A clock in milliseconds. The click counting reads the platform frame
   // clock, the tooltip timing the real-time clock; tests replace them.
   typedef U32 (*ClockSource)();

   struct AccKeyMap
   {
      GuiControl* ctrl;
      S32 index;
      U32 keyCode;
      U32 modifier;
   };

   GuiCanvas();
   ~GuiCanvas() override;
   DECLARE_CONOBJECT(GuiCanvas);

   void onRemove() override;
   void onDeleteNotice(SimObject* object) override;
   // A layer leaving by any path (popped, deleted, moved to another group,
   // removed) gives the keys back to the layer now on top.
   void detachObject(SimObject* object) override;

   // The profile awake controls draw with when a script deletes theirs and
   // neither their class profile nor GuiDefaultProfile is left: an unnamed
   // copy of the first profile deleted that way, owned by the canvas.
   GuiControlProfile* lastResortProfile(const GuiControlProfile* like);

   void setFirstResponder(GuiControl* control) override;
   using GuiControl::setFirstResponder;
   // A hit test on the canvas first places the children of every container
   // whose layout waits (settleDueLayouts).
   GuiControl* hitTest(const Point2I& point, S32 initialLayer = -1) override;
   // Settles the layouts marked since the last frame or settling walk.
   void settleDueLayouts();

   // ---- the canvas's own virtual operations, in their order
   virtual void trackMouseControl(const ControlEvent& event);
   virtual void retrackMouseControl();
   // One frame; preRenderOnly stops after the pre-render pass.
   virtual void drawFrame(bool preRenderOnly, bool swapBuffers = true);

   // Work that runs script found while drawing (a script may delete
   // controls, scenes and their objects, so none may run while a control
   // draws): every hook runs when the outermost frame ends, after all
   // drawing. Adding a hook twice adds it once.
   typedef void (*FrameEndHook)();
   static void addFrameEndHook(FrameEndHook hook);
   virtual void repaint();
   virtual void addDirtyRect(const Point2I& position, const Point2I& extent);
   // All three update rectangles become the canvas's bounds.
   virtual void reset();
   virtual void unionDirtyRects(RectI& out);
   virtual void presentFrame();
   virtual void setContent(GuiControl* control);
   virtual GuiControl* getContent();
   virtual void pushDialog(GuiControl* control, S32 layer = 0);
   virtual void popDialog(GuiControl* control = nullptr);
   virtual void popLayer(S32 layer = 0);
   virtual void renderFront(bool front);
   virtual void setCursor(GuiCursor* cursor);
   virtual bool isCursorOn();
   virtual void setCursorOn(bool on);
   virtual void setCursorPos(const Point2I& point);
   virtual Point2I getCursorPos();
   virtual void setCursorShown(bool shown);
   virtual bool isCursorShown();
   // True when the canvas consumed the event.
   virtual bool dispatchInputEvent(const InputEventData* event);
   virtual void dispatchMouseMove(const MouseMoveEventData* event);
   virtual void captureMouse(GuiControl* control);
   virtual void releaseMouse(GuiControl* control);
   virtual GuiControl* getMouseControl();
   virtual GuiControl* getMouseCaptureControl();
   virtual bool isLeftButtonDown();
   virtual bool isRightButtonDown();
   virtual void updateCaptureHover(const ControlEvent& event);
   virtual void routeMouseUp(const ControlEvent& event);
   virtual void routeMouseDown(const ControlEvent& event);
   virtual void routeMouseMove(const ControlEvent& event);
   virtual void routeMouseDragged(const ControlEvent& event);
   virtual void routeRightMouseDown(const ControlEvent& event);
   virtual void routeRightMouseUp(const ControlEvent& event);
   virtual void routeRightMouseDragged(const ControlEvent& event);
   virtual void routeMiddleMouseDown(const ControlEvent& event);
   virtual void routeMiddleMouseUp(const ControlEvent& event);
   virtual void routeMiddleMouseDragged(const ControlEvent& event);
   virtual void routeMouseWheelUp(const ControlEvent& event);
   virtual void routeMouseWheelDown(const ControlEvent& event);
   virtual bool focusNextTabStop();
   virtual bool focusPrevTabStop();
   virtual void addAccelerator(GuiControl* control, S32 index, U32 keyCode, U32 modifier);
   using GuiControl::addAccelerator;
   // Drops every accelerator of that control (a control going to sleep).
   void removeAccelerators(GuiControl* control);

   // ---- frame helpers
   // Follows the window size: the canvas and every layer are the window.
   void maintainSizing();
   // Draws the whole frame without presenting it and reads it back (top row
   // first, RGB): the picture the window shows, read from the buffer it was
   // drawn in (the front buffer of a presented frame may read as black).
   // Null without a window or GL.
   GBitmap* readFrame();

   // ---- state
   GuiCursor* getDefaultCursor() const { return mDefaultCursor; }
   bool isMiddleButtonDown() const { return mMiddleMouseButtonDown; }
   const ControlEvent& getLastEvent() const { return mLastEvent; }
   bool isRenderFront() const { return mRenderFront; }
   F32 getPixelsPerMickey() const { return mPixelsPerMickey; }
   void setPixelsPerMickey(F32 value) { mPixelsPerMickey = value; }
   const Vector<AccKeyMap>& getAccelerators() const { return mAcceleratorMap; }
   const RectI& getUpdateRect(U32 index) const { return mOldUpdateRects[index < 3 ? index : 2]; }
   bool isTooltipShown() const { return mTooltipShown; }
   const Point2I& getHoverPosition() const { return mHoverPosition; }

   // The window's client size (the canvas follows it every frame).
   U32 getWidth() const;
   U32 getHeight() const;
   // Frames drawn in full so far.
   U32 frameCount() const { return mFrames; }

   // Replaces the clocks (null restores the platform's).
   static void setClockSources(ClockSource frameClock, ClockSource realClock);
   // The frame clock in milliseconds (the replacement when one is set).
   static U32 frameClockMs();

private:
   // Shared by dispatchMouseMove and relative motion: drag or move.
   void routeMotion();
   // One mouse event to the control that has the mouse captured, else to the
   // control under the cursor. Moves and drags first update the captor's
   // hover state (which may release the capture).
   // The handler's result, where it has one, is not used.
   enum MouseRouting { ToCaptor, ToCaptorAfterHover };
   template <typename Result>
   void routeMouseEvent(Result (GuiControl::*handler)(const ControlEvent&), const ControlEvent& event,
                        MouseRouting routing);
   void clearAcceleratorsAndCollect(bool onlyTop);
   static U32 realClockMs();

   // [0] previous-but-one, [1] previous, [2] current.
   RectI mOldUpdateRects[3];
   F32 mPixelsPerMickey;
   bool mCursorEnabled;
   bool mShowCursor;
   bool mRenderFront;
   Point2F mCursorPt;
   Point2I mLastCursorPt;
   SimObjectPtr<GuiCursor> mLastCursor;
   bool mLastCursorEnabled;
   SimObjectPtr<GuiCursor> mDefaultCursor;
   SimObjectPtr<GuiControl> mMouseCapturedControl;
   SimObjectPtr<GuiControl> mMouseControl;
   bool mLeftMouseButtonDown;
   bool mRightMouseButtonDown;
   bool mMiddleMouseButtonDown;
   ControlEvent mLastEvent;
   U8 mLastMouseClickCount;
   U32 mLastMouseDownTime;
   bool mLeftMouseLast;
   Vector<AccKeyMap> mAcceleratorMap;
   // tooltip hover state
   U32 mHoverStart;
   SimObjectPtr<GuiControl> mHoverControl;
   Point2I mHoverPosition;
   bool mTooltipShown;
   U32 mTooltipHideTime;

   U32 mFrames;
   // layoutsMarked() when every layout was last settled.
   U64 mLayoutsSettled = 0;
   GuiControlProfile* mLastResortProfile;

   static ClockSource smFrameClock;
   static ClockSource smRealClock;
};

// The one canvas (registered as "Canvas"); null while none exists.
extern GuiCanvas* gCanvas;
