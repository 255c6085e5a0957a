// GuiCanvas: layers, input routing, capture and hover, click counting, focus
// keys and accelerators, the cursor, and frame drawing.
#include "gui/core/guiCanvas.h"
#include "gui/core/guiEffectCanvas.h"
#include "gui/containers/guiDragAndDropCtrl.h"
#include "qgl/gDynamicTexture.h"

#include "console/console.h"
#include "console/simBase.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformMemory.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platform/profiler.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"

// Turns window input into calls on controls and draws the stack of layers held as the canvas's
// children, first at the bottom and last on top. Mouse events go to the capturing control if there
// is one, otherwise to the control found by hit test; keys go to the first responder and then to
// the accelerator table. Changes to the layers end by resetting the dirty rects, rebuilding
// accelerators and tracking the hover again. Handlers may run scripts that delete controls, so
// calls are wrapped in guards and pointers are checked afterwards. Drawing settles sizes and
// layouts before rendering.
GuiCanvas* gCanvas = nullptr;

IMPLEMENT_CONOBJECT(GuiCanvas);

// Shared by all canvases. Null means the platform's clock is used.
GuiCanvas::ClockSource GuiCanvas::smFrameClock = nullptr;
GuiCanvas::ClockSource GuiCanvas::smRealClock = nullptr;

namespace
{
   bool isLeftButton(U16 code)
   {
      return code == KEY_BUTTON0;
   }

   // An event that carries only the cursor position.
   ControlEvent eventAt(const Point2I& point)
   {
      ControlEvent event;
      event.mousePoint = point;
      return event;
   }

   // Both sizes are zeroed first, so callers can read them even if the platform sets nothing. A
   // window with one side zero, such as 800 by 0, counts as no window.
   bool windowSize(U32& width, U32& height)
   {
      width = 0;
      height = 0;
      Platform::windowExtent(width, height);
      return width != 0 && height != 0;
   }

   // GL calls need a current context; drawing code asks here first.
   bool glReady()
   {
      return gPlatformState.renderingContext != nullptr;
   }
}

GuiCanvas::GuiCanvas()
   : mPixelsPerMickey(1.0f), mCursorEnabled(true), mShowCursor(true), mRenderFront(false), mCursorPt(0.0f, 0.0f),
     mLastCursorPt(0, 0), mLastCursorEnabled(false), mLeftMouseButtonDown(false), mRightMouseButtonDown(false),
     mMiddleMouseButtonDown(false), mLastMouseClickCount(0), mLastMouseDownTime(0), mLeftMouseLast(false),
     mHoverStart(0), mHoverPosition(0, 0), mTooltipShown(false), mTooltipHideTime(0), mFrames(0),
     mLastResortProfile(nullptr)
{
   mPosition.set(0, 0);
   // A starting size until maintainSizing takes over the real window's.
   mExtent.set(640, 480);
   mAwake = true;
   mHoverStart = realClockMs();
   mHoverPosition.set(S32(mCursorPt.x), S32(mCursorPt.y));
}

GuiCanvas::~GuiCanvas()
{
   // Repeated from onRemove because a canvas whose registration failed is deleted directly. The
   // comparison keeps the deletion of another canvas from clearing the global pointer.
   if (gCanvas == this)
      gCanvas = nullptr;
   // Controls still holding it read null from here on.
   delete mLastResortProfile;
}

// Made on first use and owned by the canvas. The argument counts in the first call alone; later
// calls return the same profile whatever they pass.
GuiControlProfile* GuiCanvas::lastResortProfile(const GuiControlProfile* like)
{
   if (!mLastResortProfile)
   {
      mLastResortProfile = new (__FILE__, (U32)__LINE__) GuiControlProfile;
      mLastResortProfile->copyFrom(like);
   }
   return mLastResortProfile;
}

void GuiCanvas::onRemove()
{
   if (gCanvas == this)
      gCanvas = nullptr;
   Parent::onRemove();
}

void GuiCanvas::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
}

void GuiCanvas::detachObject(SimObject* object)
{
   // Read before the parent's detach, after which the object no longer reports this canvas as its
   // group.
   const bool layer = object && object->getGroup() == this;
   Parent::detachObject(object);
   // Only the top layer's keys are live: when the layer that held them goes
   // without a pop (a dialog deleting itself, say), the table would keep
   // nothing and the keys of the layers left would stay dead.
   if (layer && !isRemoved())
      clearAcceleratorsAndCollect(true);
}

// Passing null for either source returns that clock to the platform's.
void GuiCanvas::setClockSources(ClockSource frameClock, ClockSource realClock)
{
   smFrameClock = frameClock;
   smRealClock = realClock;
}

// Times clicks; hover and tooltip delays use realClockMs instead, so times from the two must not
// be compared.
U32 GuiCanvas::frameClockMs()
{
   return smFrameClock ? smFrameClock() : Platform::getFrameClockMs();
}

U32 GuiCanvas::realClockMs()
{
   return smRealClock ? smRealClock() : Platform::getRealMilliseconds();
}

U32 GuiCanvas::getWidth() const
{
   U32 w = 0, h = 0;
   Platform::windowExtent(w, h);
   return w;
}

U32 GuiCanvas::getHeight() const
{
   U32 w = 0, h = 0;
   Platform::windowExtent(w, h);
   return h;
}

// ---------------------------------------------------------------------------
// layers

GuiControl* GuiCanvas::getContent()
{
   // The screen is the bottom child. Everything above it is a dialog or another layer, so code
   // that adds a screen has to move it to the front of the list.
   return empty() ? nullptr : static_cast<GuiControl*>(first());
}

// Rebuilds the table from the top layer down. Key look-up takes the first match, so an upper
// layer's key hides the same key in a lower one. With onlyTop a single layer is collected;
// otherwise collection goes on down to and including the first modal layer.
void GuiCanvas::clearAcceleratorsAndCollect(bool onlyTop)
{
   mAcceleratorMap.clear();
   for (S32 i = S32(size()) - 1; i >= 0; i--)
   {
      GuiControl* layer = static_cast<GuiControl*>(at(U32(i)));
      layer->collectAccelerators();
      if (onlyTop || (layer->mProfile && layer->mProfile->mModal))
         break;
   }
}

void GuiCanvas::setContent(GuiControl* control)
{
   if (!control)
      return;
   // Waking runs script that may delete the screen: it stays readable until this returns.
   SimObject::HandlerGuard guard(control);

   // Every other screen in layer 0 leaves the canvas; dialogs stay.
   for (S32 i = S32(size()) - 1; i >= 0; i--)
   {
      // Removing a child can run script that removes others. If the list shrinks from 3 to 1 while
      // index 2 is handled, index 1 is now past the end and is skipped, and the loop goes on with
      // 0.
      if (U32(i) >= size())
         continue;
      GuiControl* child = static_cast<GuiControl*>(at(U32(i)));
      if (child == control || child->mLayer != 0)
         continue;
      // Joining the gui group takes the screen out of the canvas but keeps it registered for later
      // use; a plain detach is the fallback when there is no such group.
      if (SimGroup* guiGroup = Sim::guiGroup())
         guiGroup->addObject(child);
      else
         detachObject(child);
   }

   // Script run by the removals may have deleted the new screen.
   if (guard.gone())
      return;
   if (GuiControl* responder = control->firstTabStop())
      responder->setFirstResponder();

   // A screen that is already the content isn't added again, so calling this twice just refreshes
   // focus, keys and sizes.
   if (getContent() != control)
   {
      addObject(control);
      // Moves the screen below the dialogs that stayed. Alone on the canvas it's already first, so
      // nothing needs reordering.
      if (!guard.gone() && control->getGroup() == this && size() >= 2)
         reorderChild(control, first());
   }

   reset();
   // Dialogs may still lie above the new screen; the screen's keys work as long as no modal layer
   // covers it.
   clearAcceleratorsAndCollect(false);
   retrackMouseControl();
   maintainSizing();
}

// Layers stay sorted by mLayer, lowest first. A dialog already on the canvas goes through the same
// steps, its layer number replaced.
void GuiCanvas::pushDialog(GuiControl* control, S32 layer)
{
   if (!control)
      return;
   control->mLayer = layer;
   // Waking runs script that may delete the dialog: it stays readable until this returns.
   SimObject::HandlerGuard guard(control);
   addObject(control);
   // Script run by the add may also have moved the dialog elsewhere; the reordering below is valid
   // just for a child of this canvas.
   if (guard.gone() || control->getGroup() != this)
      return;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = static_cast<GuiControl*>(at(i));
      // Stops at the first higher layer, so a dialog lands above others of its own number: pushing
      // 10 onto 0, 10, 99 gives 0, 10, new 10, 99.
      if (child != control && child->mLayer > control->mLayer)
      {
         reorderChild(control, child);
         break;
      }
   }
   // Its onDialogPush may delete the dialog too.
   control->onDialogPush();
   // Focus is set after onDialogPush, so the callback can still fill or change the dialog before
   // its first tab stop is looked up.
   if (!guard.gone() && control->getGroup() == this)
      if (GuiControl* responder = control->firstTabStop())
         responder->setFirstResponder();
   reset();
   clearAcceleratorsAndCollect(true);
   retrackMouseControl();
}

// Null pops the topmost layer. A control that isn't a child of this canvas is ignored, so popping
// a dialog twice is harmless.
void GuiCanvas::popDialog(GuiControl* control)
{
   if (empty())
      return;
   if (!control)
      control = static_cast<GuiControl*>(last());
   else if (control->getGroup() != this)
      return;

   {
      // Its onDialogPop may delete the dialog.
      SimObject::HandlerGuard guard(control);
      control->onDialogPop();
      // The callback may itself have removed the dialog; then there is nothing left to move.
      if (!guard.gone() && control->getGroup() == this)
      {
         if (SimGroup* guiGroup = Sim::guiGroup())
            guiGroup->addObject(control);
         else
            detachObject(control);
      }
   }

   // Focus returns to the control the uncovered layer remembers as its own first responder; a
   // layer that remembers none leaves focus as it is.
   if (!empty())
   {
      GuiControl* top = static_cast<GuiControl*>(last());
      if (top->mFirstResponder)
         top->mFirstResponder->setFirstResponder();
   }
   reset();
   clearAcceleratorsAndCollect(true);
   retrackMouseControl();
}

// Searches from the top, so of several dialogs sharing a layer number the uppermost is popped.
void GuiCanvas::popLayer(S32 layer)
{
   if (empty())
      return;
   S32 i = S32(size()) - 1;
   for (; i > 0; i--)
      if (static_cast<GuiControl*>(at(U32(i)))->mLayer == layer)
         break;
   popDialog(static_cast<GuiControl*>(at(U32(i))));
}

// ---------------------------------------------------------------------------
// cursor

void GuiCanvas::renderFront(bool front)
{
   mRenderFront = front;
}

void GuiCanvas::setCursor(GuiCursor* cursor)
{
   mDefaultCursor = cursor;
}

bool GuiCanvas::isCursorOn()
{
   return mCursorEnabled;
}

void GuiCanvas::setCursorOn(bool on)
{
   mCursorEnabled = on;
   // Hover is dropped without a leave call. Mouse events are ignored while the cursor is off, so
   // hover is found again once tracking resumes.
   if (!on)
      mMouseControl = nullptr;
}

void GuiCanvas::setCursorPos(const Point2I& point)
{
   // Within the coordinate range every control's arithmetic keeps to.
   const Point2I at = GuiBounds::clampPoint(point);
   mCursorPt.set(F32(at.x), F32(at.y));
   // The platform cursor is moved as well, so that the next absolute mouse position starts from
   // the same point.
   Input::warpCursor(at.x, at.y);
}

Point2I GuiCanvas::getCursorPos()
{
   return Point2I(S32(mCursorPt.x), S32(mCursorPt.y));
}

void GuiCanvas::setCursorShown(bool shown)
{
   mShowCursor = shown;
}

bool GuiCanvas::isCursorShown()
{
   return mShowCursor;
}

// ---------------------------------------------------------------------------
// capture and hover

GuiControl* GuiCanvas::getMouseControl()
{
   return mMouseControl;
}

GuiControl* GuiCanvas::getMouseCaptureControl()
{
   return mMouseCapturedControl;
}

bool GuiCanvas::isLeftButtonDown()
{
   return mLeftMouseButtonDown;
}

bool GuiCanvas::isRightButtonDown()
{
   return mRightMouseButtonDown;
}

void GuiCanvas::captureMouse(GuiControl* control)
{
   // The first captor keeps the mouse until it releases it; a later request is ignored and gets no
   // notice.
   if (!control || mMouseCapturedControl)
      return;
   mMouseCapturedControl = control;
   // The control under the cursor is told the mouse has left, as the captor now receives its
   // events. A captor that is itself under the cursor gets no such call.
   GuiControl* over = mMouseControl;
   if (over && over != control)
   {
      SimObject::HandlerGuard guard(over);
      over->onMouseLeave(eventAt(getCursorPos()));
   }
}

void GuiCanvas::releaseMouse(GuiControl* control)
{
   // A control can end its own capture but not another's.
   if (!control || mMouseCapturedControl != control)
      return;
   GuiControl* hit = hitTest(getCursorPos(), -1);
   mMouseCapturedControl = nullptr;
   // If the cursor is still over the former captor there is no change to report; otherwise the
   // control now under it gets the enter call that was held back during capture.
   if (hit != control)
   {
      mMouseControl = hit;
      SimObject::HandlerGuard guard(hit);
      hit->onMouseEnter(eventAt(getCursorPos()));
   }
}

void GuiCanvas::settleDueLayouts()
{
   // Compares the count of layout requests with the count at the last settling, so repeated hit
   // tests cost nothing while no layout is due.
   if (mLayoutsSettled == layoutsMarked())
      return;
   settleTree();
   // Read again after settling, so that requests made while settling count as dealt with.
   mLayoutsSettled = layoutsMarked();
}

GuiControl* GuiCanvas::hitTest(const Point2I& point, S32 initialLayer)
{
   // Positions must be current before they are compared with the point, otherwise a control could
   // be hit where it used to be.
   settleDueLayouts();
   return Parent::hitTest(point, initialLayer);
}

void GuiCanvas::trackMouseControl(const ControlEvent& event)
{
   if (empty())
   {
      mMouseControl = nullptr;
      return;
   }
   GuiControl* hit = hitTest(event.mousePoint, -1);
   GuiControl* old = mMouseControl;
   // The same control under the cursor means no calls, so enter and leave come in pairs and not
   // with every motion.
   if (hit == old)
      return;
   // The leave handler may delete the control about to be entered.
   SimObjectPtr<GuiControl> next = hit;
   if (old)
   {
      SimObject::HandlerGuard guard(old);
      old->onMouseLeave(event);
   }
   // Stored before the enter call, so the handler already sees itself as the mouse control. If the
   // leave handler deleted the target, null is stored and no enter call follows.
   mMouseControl = next;
   if (GuiControl* entered = next)
   {
      SimObject::HandlerGuard guard(entered);
      entered->onMouseEnter(event);
   }
}

// Layers can change under a resting cursor; this repeats the tracking without waiting for the
// mouse to move.
void GuiCanvas::retrackMouseControl()
{
   trackMouseControl(eventAt(getCursorPos()));
}

// While the mouse is captured, just the captor hears of crossing its own edge. Moving from A to B,
// neither being the captor, changes the record but calls no handler.
void GuiCanvas::updateCaptureHover(const ControlEvent& event)
{
   GuiControl* hit = hitTest(event.mousePoint, -1);
   GuiControl* old = mMouseControl;
   if (hit == old)
      return;
   SimObjectPtr<GuiControl> next = hit;
   GuiControl* captor = mMouseCapturedControl;
   if (captor)
   {
      SimObject::HandlerGuard guard(captor);
      if (old == captor)
         captor->onMouseLeave(event);
      else if (hit == captor)
         captor->onMouseEnter(event);
   }
   // Kept up to date during capture so that the next comparison starts from the control last under
   // the cursor.
   mMouseControl = next;
}

// ---------------------------------------------------------------------------
// focus and accelerators

void GuiCanvas::setFirstResponder(GuiControl* control)
{
   // Noted before the parent replaces it.
   GuiControl* old = mFirstResponder;
   Parent::setFirstResponder(control);
   // Compares with the focus as it stands after the parent's call, so a control that kept the
   // focus isn't told it lost it.
   if (old && old != mFirstResponder)
   {
      SimObject::HandlerGuard guard(old);
      old->onLoseFirstResponder();
   }
}

// Looks in the top layer alone, so Tab can't move focus into a layer beneath a dialog. Past the
// last stop it wraps to the first.
bool GuiCanvas::focusNextTabStop()
{
   if (empty())
      return false;
   GuiControl* top = static_cast<GuiControl*>(last());
   GuiControl* next = top->nextTabStop(mFirstResponder, true);
   if (!next)
      next = top->firstTabStop();
   // With a single tab stop the wrap finds the current holder again; false lets the Tab key go on
   // to the accelerators.
   if (!next || next == mFirstResponder)
      return false;
   next->setFirstResponder();
   return true;
}

bool GuiCanvas::focusPrevTabStop()
{
   if (empty())
      return false;
   GuiControl* top = static_cast<GuiControl*>(last());
   GuiControl* prev = top->prevTabStop(mFirstResponder, true);
   if (!prev)
      prev = top->lastTabStop(true);
   if (!prev || prev == mFirstResponder)
      return false;
   // The focus change tells the old holder (setFirstResponder above); it is
   // told once, as for Tab.
   prev->setFirstResponder();
   return true;
}

void GuiCanvas::addAccelerator(GuiControl* control, S32 index, U32 keyCode, U32 modifier)
{
   // Key code zero stands for "no key" and is never entered in the table.
   if (!control || keyCode == 0)
      return;
   AccKeyMap entry;
   entry.ctrl = control;
   entry.index = index;
   entry.keyCode = keyCode;
   entry.modifier = modifier;
   mAcceleratorMap.push_back(entry);
}

void GuiCanvas::removeAccelerators(GuiControl* control)
{
   // Runs backwards because an erase shifts the entries behind it, and those have been checked
   // already.
   for (S32 i = S32(mAcceleratorMap.size()) - 1; i >= 0; i--)
      if (mAcceleratorMap[U32(i)].ctrl == control)
         mAcceleratorMap.erase(U32(i));
}

// ---------------------------------------------------------------------------
// input

bool GuiCanvas::dispatchInputEvent(const InputEventData* event)
{
   if (!event)
      return false;
   // A script run by a handler may delete the canvas, or the control
   // handling the event (which stays allocated until its handler returns).
   SimObject::HandlerGuard self(this);
   // The focus holder sees the raw event of any device first; returning true ends the routing
   // here.
   if (GuiControl* responder = mFirstResponder)
   {
      SimObject::HandlerGuard guard(responder);
      if (responder->onInputEvent(event))
         return true;
   }

   if (event->deviceKind == KeyboardDeviceKind)
   {
      mLastEvent.ascii = event->character;
      mLastEvent.modifier = event->modifiers;
      mLastEvent.keyCode = U8(event->controlCode & 0xFF);

      // Either side's modifier sets both bits: left Shift alone becomes SI_LSHIFT | SI_RSHIFT.
      // Table entries must use the same two-sided form, since the match is exact: a key registered
      // without modifiers doesn't fire while Ctrl is held.
      U32 normalized = 0;
      if (event->modifiers & (SI_LSHIFT | SI_RSHIFT))
         normalized |= SI_LSHIFT | SI_RSHIFT;
      if (event->modifiers & (SI_LCTRL | SI_RCTRL))
         normalized |= SI_LCTRL | SI_RCTRL;
      if (event->modifiers & (SI_LALT | SI_RALT))
         normalized |= SI_LALT | SI_RALT;
      auto findAccelerator = [&]() -> S32 {
         for (U32 i = 0; i < mAcceleratorMap.size(); i++)
            if (mAcceleratorMap[i].keyCode == event->controlCode && mAcceleratorMap[i].modifier == normalized)
               return S32(i);
         return -1;
      };

      // A press is offered to the focus holder, then to Tab handling, then to the accelerators. A
      // text field can thus keep a key that is also a shortcut.
      if (event->action == SI_MAKE)
      {
         // Read again, since the raw event handler above may have moved the focus.
         if (GuiControl* responder = mFirstResponder)
         {
            SimObject::HandlerGuard guard(responder);
            if (responder->onKeyDown(mLastEvent))
               return true;
         }
         if (mCursorEnabled && event->controlCode == KEY_TAB && !empty())
         {
            if (event->modifiers & (SI_LSHIFT | SI_RSHIFT))
            {
               if (focusPrevTabStop())
                  return true;
            }
            else if (event->modifiers == 0)
            {
               // Forward Tab needs no modifier bits at all, so Ctrl+Tab falls through to the
               // accelerator table.
               if (focusNextTabStop())
                  return true;
            }
         }
         S32 found = findAccelerator();
         if (found >= 0)
         {
            // Copied, because the handler may push or pop a dialog and so rebuild the table while
            // this entry is in use.
            AccKeyMap entry = mAcceleratorMap[U32(found)];
            SimObject::HandlerGuard guard(entry.ctrl);
            entry.ctrl->onAcceleratorDown(U32(entry.index));
            return true;
         }
         return false;
      }
      if (event->action == SI_BREAK)
      {
         if (GuiControl* responder = mFirstResponder)
         {
            SimObject::HandlerGuard guard(responder);
            if (responder->onKeyRelease(mLastEvent))
               return true;
         }
         S32 found = findAccelerator();
         if (found >= 0)
         {
            AccKeyMap entry = mAcceleratorMap[U32(found)];
            SimObject::HandlerGuard guard(entry.ctrl);
            entry.ctrl->onAcceleratorUp(U32(entry.index));
            return true;
         }
         return false;
      }
      // Repeats reverse the order used for a press: the accelerator comes first and the focus
      // holder gets the repeat if no key matches. The event is reported as handled in either case.
      if (event->action == SI_REPEAT)
      {
         S32 found = findAccelerator();
         if (found >= 0)
         {
            AccKeyMap entry = mAcceleratorMap[U32(found)];
            SimObject::HandlerGuard guard(entry.ctrl);
            entry.ctrl->onAcceleratorDown(U32(entry.index));
         }
         else if (GuiControl* responder = mFirstResponder)
         {
            SimObject::HandlerGuard guard(responder);
            responder->onKeyAutoRepeat(mLastEvent);
         }
         return true;
      }
      return false;
   }

   if (event->deviceKind == MouseDeviceKind)
   {
      if (!mCursorEnabled)
         return false;
      mLastEvent.modifier = event->modifiers;

      // Each axis arrives as its own relative event, so a diagonal move is routed as two motions.
      if (event->controlKind == SI_XAXIS || event->controlKind == SI_YAXIS)
      {
         bool isX = event->controlKind == SI_XAXIS;
         U32 width = 0, height = 0;
         windowSize(width, height);
         // With no usable window size the canvas's own extent sets the limits, with at least one
         // pixel per side.
         if (width == 0 || height == 0)
         {
            width = U32(mExtent.x > 0 ? mExtent.x : 1);
            height = U32(mExtent.y > 0 ? mExtent.y : 1);
         }
         // A reference, so that one piece of code serves both axes.
         F32& coordinate = isX ? mCursorPt.x : mCursorPt.y;
         S32 limit = S32(isX ? width : height) - 1;
         S32 old = S32(coordinate);
         // With a width of 800 the limit is 799: from 790 at factor 1, a value of 15 gives 805,
         // which is held to 799. The next push to the right ends at 799 again and is not routed.
         S32 moved = S32(coordinate + mPixelsPerMickey * event->value);
         if (moved < 0)
            moved = 0;
         if (moved > limit)
            moved = limit;
         coordinate = F32(moved);
         if (moved == old)
            return true;
         mLastEvent.mousePoint = getCursorPos();
         routeMotion();
         return true;
      }

      if (event->controlKind == SI_ZAXIS)
      {
         mLastEvent.mousePoint = getCursorPos();
         // The sign alone picks the direction; the size of the step isn't passed on.
         if (event->value >= 0.0f)
            routeMouseWheelUp(mLastEvent);
         else
            routeMouseWheelDown(mLastEvent);
         return false;
      }

      if (event->controlKind == SI_BUTTON)
      {
         mLastEvent.mousePoint = getCursorPos();
         U32 now = frameClockMs();
         if (isLeftButton(event->controlCode))
         {
            if (event->action == SI_MAKE)
            {
               U8 count;
               // Left presses at 1000, 1400 and 2000 ms count 1, 2 and then 1, because the last
               // gap of 600 exceeds 500. The unsigned subtraction stays right when the clock
               // wraps.
               if (mLeftMouseLast)
                  count = (now - mLastMouseDownTime > 500) ? 1 : U8(mLastMouseClickCount + 1);
               else
               {
                  mLeftMouseLast = true;
                  count = 1;
               }
               mLastMouseClickCount = count;
               mLastMouseDownTime = now;
               mLastEvent.mouseClickCount = count;
               routeMouseDown(mLastEvent);
            }
            else
               routeMouseUp(mLastEvent);
            return true;
         }
         if (event->controlCode == KEY_BUTTON0 + 1)
         {
            if (event->action == SI_MAKE)
            {
               U8 count;
               // A right press that follows a left one starts a new count; from then on a gap of
               // up to 50 ms adds to it.
               if (mLeftMouseLast)
               {
                  mLeftMouseLast = false;
                  count = 1;
               }
               else
                  count = (now - mLastMouseDownTime > 50) ? 1 : U8(mLastMouseClickCount + 1);
               mLastMouseClickCount = count;
               mLastMouseDownTime = now;
               mLastEvent.mouseClickCount = count;
               routeRightMouseDown(mLastEvent);
            }
            else
               routeRightMouseUp(mLastEvent);
            return true;
         }
         if (event->controlCode == KEY_BUTTON0 + 2)
         {
            if (event->action == SI_MAKE)
            {
               U8 count = (now - mLastMouseDownTime > 50) ? 1 : U8(mLastMouseClickCount + 1);
               mLastMouseClickCount = count;
               mLastMouseDownTime = now;
               mLastEvent.mouseClickCount = count;
               routeMiddleMouseDown(mLastEvent);
            }
            else
               routeMiddleMouseUp(mLastEvent);
            return true;
         }
         return false;
      }
      return false;
   }
   return false;
}

void GuiCanvas::dispatchMouseMove(const MouseMoveEventData* event)
{
   if (!event || !mCursorEnabled)
      return;
   SimObject::HandlerGuard self(this);
   mLastEvent.modifier = event->modifiers;
   // Here the position is absolute, and the factor sets how much of the distance is covered: from
   // 100 towards 200, a factor of 1 lands on 200 and 0.5 on 150.
   mCursorPt.x += (F32(event->x) - mCursorPt.x) * mPixelsPerMickey;
   mCursorPt.y += (F32(event->y) - mCursorPt.y) * mPixelsPerMickey;
   // The cursor is kept inside the window just when the preference is set to false; unset, it
   // reads as true and positions outside are let through.
   if (!Con::readBoolVariable("$pref::Gui::noClampVelmiraCursorToWindow", true))
   {
      U32 width = 0, height = 0;
      if (windowSize(width, height))
      {
         S32 x = S32(mCursorPt.x), y = S32(mCursorPt.y);
         // The last valid pixel is one less than the size, so 0 to 799 for a width of 800.
         x = x < 0 ? 0 : (x > S32(width) - 1 ? S32(width) - 1 : x);
         y = y < 0 ? 0 : (y > S32(height) - 1 ? S32(height) - 1 : y);
         mCursorPt.set(F32(x), F32(y));
      }
   }
   mLastEvent.mousePoint = getCursorPos();
   routeMotion();
}

void GuiCanvas::routeMotion()
{
   // With several buttons held, one drag handler is called: left before right, right before
   // middle.
   if (mLeftMouseButtonDown)
      routeMouseDragged(mLastEvent);
   else if (mRightMouseButtonDown)
      routeRightMouseDragged(mLastEvent);
   else if (mMiddleMouseButtonDown)
      routeMiddleMouseDragged(mLastEvent);
   else
      routeMouseMove(mLastEvent);
}

// ---------------------------------------------------------------------------
// routing

void GuiCanvas::routeMouseDown(const ControlEvent& event)
{
   // Set before any handler runs and even if no control takes the press, so following motion is
   // routed as a drag.
   mLeftMouseButtonDown = true;
   if (GuiControl* captor = mMouseCapturedControl)
   {
      SimObject::HandlerGuard guard(captor);
      captor->onMouseDown(event);
      return;
   }
   // The loop asks the layers directly and so bypasses the canvas's own hitTest, which would have
   // settled the layouts.
   settleDueLayouts();
   for (S32 i = S32(size()) - 1; i >= 0; i--)
   {
      if (U32(i) >= size())
         continue;
      GuiControl* layer = static_cast<GuiControl*>(at(U32(i)));
      GuiControl* hit = layer->hitTest(event.mousePoint, -1);
      // A hit that is neither active nor modal lets the press through to the layer below; a modal
      // one takes it even when inactive, which shields what lies under it.
      if (hit && (hit->mActive || (hit->mProfile && hit->mProfile->mModal)))
      {
         SimObject::HandlerGuard guard(hit);
         hit->onMouseDown(event);
         return;
      }
   }
}

// The control under the cursor is found again for every event but a left
// press, which hit-tests the layers itself (above).
template <typename Result>
void GuiCanvas::routeMouseEvent(Result (GuiControl::*handler)(const ControlEvent&), const ControlEvent& event,
                                MouseRouting routing)
{
   if (mMouseCapturedControl)
   {
      if (routing == ToCaptorAfterHover)
         updateCaptureHover(event);
      // Read again because a hover handler may have released the capture or deleted the captor.
      // Then the event goes to nobody, and it isn't sent to the control under the cursor either.
      if (GuiControl* captor = mMouseCapturedControl)
      {
         // A script the handler runs may delete the control: it stays
         // allocated until the handler returns.
         SimObject::HandlerGuard guard(captor);
         (captor->*handler)(event);
      }
      return;
   }
   // Tracking comes first, so a control gets its enter call before the event itself.
   trackMouseControl(event);
   if (GuiControl* over = mMouseControl)
   {
      SimObject::HandlerGuard guard(over);
      (over->*handler)(event);
   }
}

void GuiCanvas::routeMouseUp(const ControlEvent& event)
{
   // Cleared before routing, so a handler asking isLeftButtonDown already gets false.
   mLeftMouseButtonDown = false;
   routeMouseEvent(&GuiControl::onMouseUp, event, ToCaptor);
}

void GuiCanvas::routeMouseMove(const ControlEvent& event)
{
   // Motion can carry the cursor over the captor's edge, so the captor's hover is updated first.
   // Presses, releases and the wheel don't move the cursor and use ToCaptor.
   routeMouseEvent(&GuiControl::onMouseMove, event, ToCaptorAfterHover);
}

void GuiCanvas::routeMouseDragged(const ControlEvent& event)
{
   routeMouseEvent(&GuiControl::onMouseDragged, event, ToCaptorAfterHover);
}

void GuiCanvas::routeRightMouseDown(const ControlEvent& event)
{
   // From here until the release, motion without the left button goes to the right-drag handler.
   mRightMouseButtonDown = true;
   routeMouseEvent(&GuiControl::onRightMouseDown, event, ToCaptor);
}

void GuiCanvas::routeRightMouseUp(const ControlEvent& event)
{
   mRightMouseButtonDown = false;
   routeMouseEvent(&GuiControl::onRightMouseUp, event, ToCaptor);
}

void GuiCanvas::routeRightMouseDragged(const ControlEvent& event)
{
   routeMouseEvent(&GuiControl::onRightMouseDragged, event, ToCaptorAfterHover);
}

void GuiCanvas::routeMiddleMouseDown(const ControlEvent& event)
{
   mMiddleMouseButtonDown = true;
   routeMouseEvent(&GuiControl::onMiddleButtonDown, event, ToCaptor);
}

void GuiCanvas::routeMiddleMouseUp(const ControlEvent& event)
{
   mMiddleMouseButtonDown = false;
   routeMouseEvent(&GuiControl::onMiddleButtonUp, event, ToCaptor);
}

void GuiCanvas::routeMiddleMouseDragged(const ControlEvent& event)
{
   routeMouseEvent(&GuiControl::onMiddleButtonDragged, event, ToCaptorAfterHover);
}

void GuiCanvas::routeMouseWheelUp(const ControlEvent& event)
{
   routeMouseEvent(&GuiControl::onMouseWheelUp, event, ToCaptor);
}

void GuiCanvas::routeMouseWheelDown(const ControlEvent& event)
{
   routeMouseEvent(&GuiControl::onMouseWheelDown, event, ToCaptor);
}

// ---------------------------------------------------------------------------
// frames

void GuiCanvas::reset()
{
   RectI bounds(mPosition, mExtent);
   // All three rects are set, as their union decides what is drawn; one small rect left among them
   // would do no harm, but three small ones would leave stale areas.
   mOldUpdateRects[0] = bounds;
   mOldUpdateRects[1] = bounds;
   mOldUpdateRects[2] = bounds;
}

void GuiCanvas::addDirtyRect(const Point2I& position, const Point2I& extent)
{
   // The last slot gathers the current frame's changes; the other two hold those of earlier
   // frames.
   RectI& current = mOldUpdateRects[2];
   // Zero width marks the slot as empty, so the first rect is taken as it is and not joined with
   // one at the origin.
   if (current.extent.x == 0)
   {
      current = RectI(position, extent);
      return;
   }
   // Grows to the smallest box around both: (10, 10) sized 20 by 20 joined with (40, 15) sized 10
   // by 10 gives (10, 10) sized 40 by 20.
   S32 left = std::min(current.point.x, position.x);
   S32 top = std::min(current.point.y, position.y);
   S32 right = std::max(current.point.x + current.extent.x, position.x + extent.x);
   S32 bottom = std::max(current.point.y + current.extent.y, position.y + extent.y);
   current = RectI(left, top, right - left, bottom - top);
}

void GuiCanvas::unionDirtyRects(RectI& out)
{
   S32 left = mOldUpdateRects[0].point.x, top = mOldUpdateRects[0].point.y;
   S32 right = left + mOldUpdateRects[0].extent.x, bottom = top + mOldUpdateRects[0].extent.y;
   for (U32 i = 1; i < 3; i++)
   {
      const RectI& r = mOldUpdateRects[i];
      left = std::min(left, r.point.x);
      top = std::min(top, r.point.y);
      right = std::max(right, r.point.x + r.extent.x);
      bottom = std::max(bottom, r.point.y + r.extent.y);
   }
   out = RectI(left, top, right - left, bottom - top);
   // The history moves down one slot and the last is emptied, so a change stays in the union for
   // three calls. Calling this therefore consumes state and must happen once per drawn frame.
   mOldUpdateRects[0] = mOldUpdateRects[1];
   mOldUpdateRects[1] = mOldUpdateRects[2];
   mOldUpdateRects[2] = RectI(0, 0, 0, 0);
}

// Fits the canvas and its layers to the window. Without a window the old sizes stay.
void GuiCanvas::maintainSizing()
{
   U32 width = 0, height = 0;
   if (!windowSize(width, height))
      return;
   const Point2I window{S32(width), S32(height)};
   mPosition.set(0, 0);
   mExtent = window;
   bool resized = false;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* layer = static_cast<GuiControl*>(at(i));
      // A drag control is placed straight on the canvas to move in canvas
      // space: it keeps its own place and size, and drops at its own centre.
      if (dynamic_cast<GuiDragAndDropControl*>(layer))
         continue;
      // Layers that already fit are left alone, so calling this every frame doesn't trigger a
      // resize each time.
      if (layer->mPosition != Point2I(0, 0) || layer->mExtent != window)
      {
         layer->resize(Point2I(0, 0), window);
         resized = true;
      }
   }
   if (resized)
      reset();
}

void GuiCanvas::presentFrame()
{
   PROFILE_START(SwapBuffers);
   // Drawing into the front buffer is visible at once and needs no swap.
   if (!mRenderFront)
      Video::swapBuffers();
   PROFILE_END();
}

void GuiCanvas::repaint()
{
   reset();
   // Runs the preparation pass and the swap without rendering the controls; it needs both the
   // texture manager and a GL context.
   if (TextureManager::isCreated() && !TextureManager::isKilled() && glReady())
      drawFrame(false, true);
}

// Draws a full frame and returns it as a new bitmap that the caller must delete, or null without a
// window or GL context.
GBitmap* GuiCanvas::readFrame()
{
   // The frame is read before scripts found while drawing it run.
   FrameScope frame;
   U32 width = 0, height = 0;
   if (!windowSize(width, height) || !glReady())
      return nullptr;
   reset();
   // Not swapped, so the finished frame is still in the buffer that is read next.
   drawFrame(false, false);
   glReadBuffer(mRenderFront ? GL_FRONT : GL_BACK);
   // Rows must be packed without gaps. GL's default alignment of 4 would pad a row of 801 pixels
   // from 2403 to 2404 bytes, which fits neither the buffer size nor the row offsets below.
   glPixelStorei(GL_PACK_ALIGNMENT, 1);
   const U32 rowBytes = width * 3;
   U8* rows = static_cast<U8*>(V_ALLOC(rowBytes * height));
   glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGB, GL_UNSIGNED_BYTE, rows);
   GBitmap* bitmap = new GBitmap(width, height, false, GBitmap::RGB);
   // GL's rows run bottom-up; the bitmap's top-down.
   for (U32 y = 0; y < height; y++)
      memCopy(bitmap->getTexelAddress(0, y), rows + (height - 1 - y) * rowBytes, rowBytes);
   V_FREE(rows);
   return bitmap;
}

namespace
{
   // Frames in progress (a frame may be drawn from inside another, as by a
   // script's repaint run from a frame-end hook), and the hooks.
   U32 gFrameDepth = 0;
   // Created on first use, so a hook can be added while other static objects are still being
   // built, and never freed, so it outlives them at exit.
   Vector<GuiCanvas::FrameEndHook>& frameEndHooks()
   {
      static Vector<GuiCanvas::FrameEndHook>* hooks = V_NEW Vector<GuiCanvas::FrameEndHook>;
      return *hooks;
   }
}

void GuiCanvas::addFrameEndHook(FrameEndHook hook)
{
   Vector<FrameEndHook>& hooks = frameEndHooks();
   // A hook added twice still runs once; null is ignored.
   if (hook && !hooks.contains(hook))
      hooks.push_back(hook);
}

// Scopes nest: inside readFrame the depth goes to 2 during drawFrame and back to 1, so hooks wait
// until the pixels have been read.
GuiCanvas::FrameScope::FrameScope()
{
   gFrameDepth++;
}

GuiCanvas::FrameScope::~FrameScope()
{
   if (--gFrameDepth != 0)
      return;
   // Nothing is being drawn now: the canvas and every control may go.
   const Vector<FrameEndHook>& hooks = frameEndHooks();
   // The size is read again on each pass, so a hook added by another hook is reached as well.
   for (U32 i = 0; i < hooks.size(); i++)
      hooks[i]();
}

// Works in two phases: preparation, which may change sizes and layouts, and rendering, which
// relies on them being final. Early exits must close the open profiler block.
void GuiCanvas::drawFrame(bool preRenderOnly, bool swapBuffers)
{
   FrameScope frame;
   U32 width = 0, height = 0;
   PROFILE_START(CanvasPreRender);
   // Picks the target before anything is drawn; presentFrame and readFrame go by the same flag.
   if (glReady())
      glDrawBuffer(mRenderFront ? GL_FRONT : GL_BACK);
   if (!windowSize(width, height) || !glReady())
   {
      PROFILE_END();
      return;
   }
   // Sizes first, so that controls prepare for the extent they will be rendered at.
   maintainSizing();
   preRenderAll();
   // Records the layouts as settled by the pass above, so the next hit test doesn't settle them
   // again.
   mLayoutsSettled = layoutsMarked();
   PROFILE_END();

   if (preRenderOnly)
      return;

   // Marks the whole canvas, so each rendered frame is complete; the cursor rects added below can
   // just widen the area.
   reset();

   PROFILE_START(CanvasRenderControls);
   {
      GuiCursor* cursor = nullptr;
      bool show = true;
      // The captor chooses the cursor even when the mouse is over another control, so a drag keeps
      // its cursor.
      if (GuiControl* captor = mMouseCapturedControl)
         captor->chooseCursor(cursor, show, mLastEvent);
      else if (GuiControl* over = mMouseControl)
         over->chooseCursor(cursor, show, mLastEvent);
      if (!cursor)
         cursor = mDefaultCursor;

      Point2I cursorPos = getCursorPos();
      if (mLastCursorEnabled && mLastCursor)
      {
         GuiCursor* lastCursor = mLastCursor;
         // Covers the place where the cursor was last drawn, with a margin of 2 pixels per side: a
         // 32 by 32 cursor with hot spot (0, 0) at (100, 100) gives (98, 98) sized 36 by 36.
         addDirtyRect(mLastCursorPt - lastCursor->getHotSpot() - Point2I(2, 2),
                      lastCursor->getExtent() + Point2I(4, 4));
      }
      if (show && cursor)
         addDirtyRect(cursorPos - cursor->getHotSpot() - Point2I(2, 2), cursor->getExtent() + Point2I(4, 4));
      mLastCursorEnabled = show;
      mLastCursorPt = cursorPos;
      mLastCursor = cursor;

      RectI updateRect;
      unionDirtyRects(updateRect);
      // When nothing is left inside the window, the layers, the cursor and the frame count are all
      // skipped.
      if (updateRect.clipTo(RectI(0, 0, S32(width), S32(height))))
      {
         // From bottom to top, so later layers cover earlier ones.
         for (U32 i = 0; i < size(); i++)
         {
            GuiControl* layer = static_cast<GuiControl*>(at(i));
            // Set anew for each layer, since rendering the one before may have changed the clip
            // rect.
            qgl::setClipRect(updateRect);
            glDisable(GL_CULL_FACE);
            layer->onRender(layer->mPosition, updateRect);
         }

         if (GuiControl* over = mMouseControl)
         {
            U32 now = realClockMs();
            if (over == static_cast<GuiControl*>(mHoverControl))
            {
               // The tooltip waits out the hover time unless another one was hidden recently. With
               // a hover time of 1000 ms, moving over from a control whose tooltip went 300 ms ago
               // shows the next one without delay.
               bool waiting = !mTooltipShown && now - mHoverStart < U32(over->mHoverTime) &&
                              now - mTooltipHideTime > U32(over->mHoverTime);
               if (!waiting)
               {
                  // Fixed when the tooltip first appears, so it stays in place while the cursor
                  // moves within the control.
                  if (!mTooltipShown)
                     mHoverPosition = cursorPos;
                  mTooltipShown = over->drawTooltip(mHoverPosition, nullptr);
               }
            }
            else
            {
               // The hover has changed: note when the old tooltip went, which the shortened wait
               // above depends on, and start timing the new control.
               if (mTooltipShown)
               {
                  mTooltipHideTime = now;
                  mTooltipShown = false;
               }
               mHoverControl = over;
               mHoverStart = now;
            }
         }

         qgl::setClipRect(updateRect);
         // Drawn after layers and tooltip so that it lies on top, with the clip rect restored
         // first.
         if (mCursorEnabled && mShowCursor)
         {
            // With no cursor object, not even a default one, a red 2 by 2 square marks the
            // position.
            if (!cursor)
               qgl::fillRect(RectI(cursorPos.x, cursorPos.y, 2, 2), ColorI(255, 0, 0, 255));
            else
               cursor->render(cursorPos - cursor->getHotSpot());
         }
         mFrames++;
         // Textures that asked for this frame copy it before it is shown.
         GDynamicTexture::captureRequested();
      }
   }
   PROFILE_END();

   if (swapBuffers)
      presentFrame();

   PROFILE_START(glFinish);
   // Blocks until GL has carried out the commands given so far, so the frame's work is complete
   // when this returns.
   glFinish();
   PROFILE_END();
}

// ---------------------------------------------------------------------------
// window binding

namespace
{
   // Opens the game window and registers the canvas made by make as the
   // global canvas "Canvas". The plain canvas needs the device to list at
   // least one resolution.
   bool createTheCanvas(const char* title, const char* functionName, GuiCanvas* (*make)(), bool checkResolutions)
   {
      // One canvas per program: a second call logs an error and leaves the first untouched.
      if (gCanvas)
      {
         Con::error("%s: canvas has already been instantiated", functionName);
         return false;
      }
      if (!Platform::claimSingleInstance("VelmiraTest"))
         return false;
      // Comes before the device check, which reads the device current after video has started.
      Platform::startVideo(800, 600, title);
      DisplayDevice* device = Video::currentDevice();
      if (checkResolutions && (!device || device->mResolutionList.empty()))
         return false;
      GuiCanvas* canvas = make();
      // Registration can fail; the canvas is then still owned here and has to be deleted.
      if (!canvas->addToSim("Canvas"))
      {
         delete canvas;
         return false;
      }
      // Set last, so the global never points to a canvas that failed to register.
      gCanvas = canvas;
      return true;
   }

   // Plain functions matching the make parameter, so that one creation routine serves both kinds
   // of canvas.
   GuiCanvas* makeCanvas() { return new GuiCanvas(); }
   GuiCanvas* makeEffectCanvas() { return new GuiEffectCanvas(); }
}

// Fails when the video device is missing or lists no resolution.
ConsoleFunction(createCanvas, bool, 2, 2, "(string windowTitle)Create the game window/canvas, with the specified window title.")
{
   return createTheCanvas(argv[1], "CreateCanvas", &makeCanvas, true);
}

// Skips the resolution check, so it can succeed with a device that lists none.
ConsoleFunction(createEffectCanvas, bool, 2, 2, "(string windowTitle)Create the game window/canvas, with the specified window title.")
{
   return createTheCanvas(argv[1], "createEffectCanvas", &makeEffectCanvas, false);
}

ConsoleFunction(setCanvasTitle, void, 2, 2, "(string windowTitle)")
{
   Platform::retitleWindow(argv[1]);
}
