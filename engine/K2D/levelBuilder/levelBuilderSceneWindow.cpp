// The level builder's scene window: editor events from the mouse, keys for
// the scene edit, layered drawing, a camera that keeps the window's shape,
// and the frozen scene while the window shows it.
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "qgl/qglDraw.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The mouse handlers note press and current points in canvas coordinates, and sendEditorEvent
// turns them into one record with window and world points, picks and the drag rectangle. An event
// the scene edit leaves unhandled goes on to the parent class, except for the middle button. Tools
// and scripts may delete the window during a call, so a handler that touches members afterwards
// holds a HandlerGuard and asks it first. The last record is kept, because the next event takes
// its earlier points from it. Camera sizes pass through fitCameraSize, while resize works out its
// own. A graph's suspension count is raised in setSceneGraph and must be taken back through
// resetSceneGraph.
IMPLEMENT_CONOBJECT(LevelBuilderSceneWindow);

namespace
{
   // Marks that no button drag is under way. sendEditorEvent tests mDragStart against it to decide
   // whether the event gets drag data.
   const Point2I NoDrag(-1, -1);

   // Tells passKey which scene edit method to call. Values other than the first two are treated as
   // a release.
   enum KeyKind
   {
      KeyDown,
      KeyRepeat,
      KeyRelease,
   };

   // These are compared with keyCode, not with ascii. Releasing either key runs the script's
   // onEscapeTool.
   const U8 KeyReturn = 3;
   const U8 KeyEscape = 9;
}

// Both masks start with all bits set, so picking is limited by the render masks alone until a
// script narrows it.
LevelBuilderSceneWindow::LevelBuilderSceneWindow()
   : mDragStart(NoDrag), mDragCurrent(NoDrag), mLayerMask(0xffffffffu), mGroupMask(0xffffffffu), mMouseDown(false)
{
   // Unlike a plain control, the editor window takes input from the start.
   mActive = true;
}

// While this body runs, the virtual call still reaches this class's version. In the base
// destructor it no longer would, and the graph would stay suspended by a window that is gone.
LevelBuilderSceneWindow::~LevelBuilderSceneWindow()
{
   // The base destructor lets go of the scene without this class's count.
   resetSceneGraph();
}

//-----------------------------------------------------------------------------
// Scene edit and tool override.

LevelBuilderSceneEdit* LevelBuilderSceneWindow::getSceneEdit() const
{
   return mSceneEdit;
}

// Null detaches the scene edit: mouse events then go to the parent class and keys skip the editor.
// A new scene edit is told at once that this window is its last one.
void LevelBuilderSceneWindow::setSceneEdit(LevelBuilderSceneEdit* sceneEdit)
{
   mSceneEdit = sceneEdit;
   if (sceneEdit)
      sceneEdit->setLastWindow(this);
}

LevelBuilderBaseTool* LevelBuilderSceneWindow::getToolOverride() const
{
   return mToolOverride;
}

// The old tool is deactivated before the new one is stored. After a refusal the window has no
// override at all, as the old tool is not brought back.
bool LevelBuilderSceneWindow::setToolOverride(LevelBuilderBaseTool* tool)
{
   if (LevelBuilderBaseTool* previous = mToolOverride)
      previous->deactivateTool();
   // Stored before activation, so code that runs inside activateTool already finds the tool
   // through getToolOverride.
   mToolOverride = tool;
   if (!tool)
      return true;
   if (!tool->activateTool(this))
   {
      mToolOverride = nullptr;
      return false;
   }
   return true;
}

// The weak pointer reads as null once the tool is deleted, so a dead tool is not asked to
// deactivate.
void LevelBuilderSceneWindow::clearToolOverride()
{
   if (LevelBuilderBaseTool* previous = mToolOverride)
      previous->deactivateTool();
   mToolOverride = nullptr;
}

//-----------------------------------------------------------------------------
// The scene: frozen while an editor window shows it.

void LevelBuilderSceneWindow::setSceneGraph(k2dSceneGraph* graph)
{
   Parent::setSceneGraph(graph);
   // The graph is read back from the parent and not taken from the argument, so the count goes to
   // the graph the window really shows. Without one, nothing is raised.
   if (k2dSceneGraph* shown = getSceneGraph())
   {
      // Added to, not set, because others may hold the same graph: two windows take it from 0 to
      // 2, and closing one leaves 1, still frozen.
      shown->setSuspensionCount(shown->getSuspensionCount() + 1);
      mSuspendedGraph = shown;
   }
}

void LevelBuilderSceneWindow::resetSceneGraph()
{
   // The count is taken back from the graph this window raised it on (a
   // graph deleted meanwhile needs nothing).
   if (k2dSceneGraph* graph = mSuspendedGraph)
      graph->setSuspensionCount(graph->getSuspensionCount() - 1);
   // Forgotten here so that a second call, such as the destructor's after an explicit reset, does
   // not lower the count twice.
   mSuspendedGraph = nullptr;
   Parent::resetSceneGraph();
}

//-----------------------------------------------------------------------------
// Camera shape.

Point2F LevelBuilderSceneWindow::fitCameraSize(const Point2F& size) const
{
   const Point2I extent = getExtent();
   // Written as a negated test so that a NaN size is turned away too. A window without area has no
   // aspect, so the size is returned as it came.
   if (extent.x <= 0 || extent.y <= 0 || !(size.x > 0.0f) || !(size.y > 0.0f))
      return size;
   // One side grows and the other stays, so the requested area remains in view. A 100 x 100 size
   // in an 800 x 400 window has e = 2 and r = 1 and becomes 200 x 100; in a 400 x 800 window e =
   // 0.5 gives 100 x 200.
   const F32 e = F32(extent.x) / F32(extent.y);
   const F32 r = size.x / size.y;
   Point2F fitted = size;
   if (e < r)
      fitted.y = size.y * (r / e);
   else
      fitted.x = size.x * (e / r);
   return fitted;
}

// The area's corner becomes a centre, so a fitted size grows evenly on both sides: corner (10, 20)
// with extent (100, 50) gives centre (60, 45). The fitting itself is left to
// setCurrentCameraPosition.
void LevelBuilderSceneWindow::setCurrentCameraArea(const RectF& area)
{
   setCurrentCameraPosition(
      Point2F(area.point.x + area.extent.x * 0.5f, area.point.y + area.extent.y * 0.5f), area.extent);
}

void LevelBuilderSceneWindow::setCurrentCameraPosition(const Point2F& centre, const Point2F& size)
{
   Parent::setCurrentCameraPosition(centre, fitCameraSize(size));
}

void LevelBuilderSceneWindow::setTargetCameraArea(const RectF& area)
{
   setTargetCameraPosition(Point2F(area.point.x + area.extent.x * 0.5f, area.point.y + area.extent.y * 0.5f),
                           area.extent);
}

// The target is fitted to the window's extent at the time of this call.
void LevelBuilderSceneWindow::setTargetCameraPosition(const Point2F& centre, const Point2F& size)
{
   Parent::setTargetCameraPosition(centre, fitCameraSize(size));
}

void LevelBuilderSceneWindow::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   const Point2I oldExtent = getExtent();
   // The size is copied out before Parent::resize, so the new one is worked out from the camera as
   // it was, even if the parent changes it.
   const k2dCameraState& camera = getCurrentCamera();
   F32 width = camera.areaWidth;
   F32 height = camera.areaHeight;
   if (newExtent.x > 0 && newExtent.y > 0 && width > 0.0f && height > 0.0f)
   {
      // A changed width wins over a changed height, and just one camera side is adjusted. With a
      // 100 x 75 camera, going from 800 x 600 to 1000 x 600 gives width 75 * 1.667 = 125, while
      // going to 800 x 800 gives height 100 / 1 = 100.
      const F32 n = F32(newExtent.x) / F32(newExtent.y);
      const bool widthChanged = newExtent.x != oldExtent.x;
      const bool heightChanged = newExtent.y != oldExtent.y;
      if (widthChanged)
         width = height * n;
      else if (heightChanged)
         height = width / n;
   }
   Parent::resize(newPosition, newExtent);
   // The camera keeps its centre with the new size (without fitting again).
   const Point2F centre = getCurrentCameraPosition();
   // A mounted camera is left alone. The call names the base class to get past this class's
   // override, which would fit the size a second time.
   if (!mMounted)
      k2dSceneWindow::setCurrentCameraPosition(centre, Point2F(width, height));
}

//-----------------------------------------------------------------------------
// Drawing.

void LevelBuilderSceneWindow::onRender(Point2I offset, const RectI& updateRect)
{
   // Kept in a local, so it can be put back at the end even when the window was deleted during
   // drawing.
   const RectI savedViewport = qgl::getViewport();
   qgl::setViewport(updateRect);
   // Guides and overlay may run script (tools): the window must outlive them.
   HandlerGuard guard(this);
   // The guides are drawn ahead of Parent::onRender, so the view they convert points with has to
   // be brought up to date here.
   calculateCameraView(mCurrentCamera);
   if (LevelBuilderSceneEdit* sceneEdit = mSceneEdit)
      sceneEdit->drawWindowGuides(this);
   if (!guard.gone())
      Parent::onRender(offset, updateRect);
   // The scene edit is read again from its weak pointer, because the guides or the scene may have
   // deleted it while the window survived.
   if (!guard.gone())
      if (LevelBuilderSceneEdit* sceneEdit = mSceneEdit)
         sceneEdit->drawToolOverlay(this);
   qgl::setViewport(savedViewport);
}

//-----------------------------------------------------------------------------
// Editor events.

RectI LevelBuilderSceneWindow::getObjectWindowRect(k2dSceneObject* object) const
{
   // No object gives an empty rectangle at the origin.
   if (!object)
      return RectI(0, 0, 0, 0);
   const RectF& box = object->getWorldBoundingRect();
   const Point2F p = worldToWindowPoint(box.point);
   const Point2F q = worldToWindowPoint(Point2F(box.point.x + box.extent.x, box.point.y + box.extent.y));
   // The extent is truncated from the unrounded difference, not from the truncated corners: x from
   // 10.6 to 20.4 gives left 10 and width 9. The result is in window coordinates, so a caller that
   // draws it must convert the point with localToScreen.
   return RectI(S32(p.x), S32(p.y), S32(q.x - p.x), S32(q.y - p.y));
}

bool LevelBuilderSceneWindow::sendEditorEvent(const ControlEvent& gui, S32 code)
{
   LevelBuilderSceneEdit* sceneEdit = mSceneEdit;
   k2dSceneGraph* graph = getSceneGraph();
   // Returning false lets the mouse handlers fall back to the parent class. The last event stays
   // as it was.
   if (!sceneEdit || !graph)
      return false;
   // Input can arrive after the camera changed and before the next drawing, and the world points
   // below depend on this view.
   calculateCameraView(mCurrentCamera);

   EditorEvent event;
   event.code = code;
   event.mousePoint = screenToLocal(gui.mousePoint);
   event.ascii = gui.ascii;
   event.modifier = gui.modifier;
   event.keyCode = gui.keyCode;
   event.mouseClickCount = gui.mouseClickCount;
   // The first event of a window has no earlier one: its own point is the
   // last point.
   const bool first = mLastEvent.code == EditorEvent::None;
   event.lastMousePoint = first ? event.mousePoint : mLastEvent.mousePoint;
   event.worldPoint = windowToWorldPoint(Point2F(F32(event.mousePoint.x), F32(event.mousePoint.y)));
   event.lastWorldPoint = first ? event.worldPoint : mLastEvent.worldPoint;

   // An object must pass both the picking mask and the render mask, so a script can narrow picking
   // but not reach layers the window does not draw: 6 against a render mask of 4 leaves 4.
   const U32 groupMask = mGroupMask & getRenderGroupMask();
   const U32 layerMask = mLayerMask & getRenderLayerMask();
   if (graph->pickPoint(event.worldPoint, groupMask, layerMask, false, nullptr, true) > 0)
   {
      // Copied out at once, because the rectangle pick further down reads its results from the
      // same list. The count above 0 is what makes front() valid.
      for (k2dSceneObject* object : graph->getPickResults())
         event.pickedObjects.emplace_back(object);
      event.firstPickedObject = event.pickedObjects.front().get();
   }

   if (mDragStart != NoDrag)
   {
      event.dragging = true;
      // The extent keeps its sign here. A press at (100, 100) dragged to (60, 130) gives extent
      // (-40, 30); the normalised copy starts at (60, 100) with extent (40, 30).
      event.dragRect = RectI(mDragStart, mDragCurrent - mDragStart);
      RectI normal = event.dragRect;
      if (normal.extent.x < 0)
      {
         normal.point.x += normal.extent.x;
         normal.extent.x = -normal.extent.x;
      }
      if (normal.extent.y < 0)
      {
         normal.point.y += normal.extent.y;
         normal.extent.y = -normal.extent.y;
      }
      event.dragRectNormalised = normal;
      // The drag points are canvas points, while windowToWorldPoint takes window points, so they
      // are converted first.
      const Point2I startLocal = screenToLocal(mDragStart);
      const Point2I currentLocal = screenToLocal(mDragCurrent);
      const Point2F w1 = windowToWorldPoint(Point2F(F32(startLocal.x), F32(startLocal.y)));
      const Point2F w2 = windowToWorldPoint(Point2F(F32(currentLocal.x), F32(currentLocal.y)));
      event.dragStartWorld = w1;
      // The delta keeps the drag's direction and the rectangle does not: from (5, 2) to (1, 4) the
      // delta is (-4, 2) and the rectangle starts at (1, 2) with extent (4, 2).
      event.dragDeltaWorld = Point2F(w2.x - w1.x, w2.y - w1.y);
      event.dragRectWorld = RectF(std::min(w1.x, w2.x), std::min(w1.y, w2.y), std::fabs(w2.x - w1.x),
                                  std::fabs(w2.y - w1.y));
      if (graph->pickRect(w1, w2, groupMask, layerMask, false, nullptr, true) > 0)
      {
         for (k2dSceneObject* object : graph->getPickResults())
            event.objectsInDragRect.emplace_back(object);
         event.firstObjectInDragRect = event.objectsInDragRect.front().get();
      }
   }
   // The event has its own weak references by now, so the graph's lists are emptied before a tool
   // gets the chance to delete the objects.
   graph->clearPickLists();

   // Stored before the call, since the window may be gone afterwards. The handler gets the local
   // event, which outlives the window.
   mLastEvent = event;
   return sceneEdit->onEditorEvent(this, event);
}

// Both points start equal, so a press already counts as dragging, with an empty rectangle. The
// three buttons share this one pair.
void LevelBuilderSceneWindow::dragPress(const ControlEvent& event)
{
   mDragStart = event.mousePoint;
   mDragCurrent = event.mousePoint;
}

void LevelBuilderSceneWindow::dragUpdate(const ControlEvent& event)
{
   mDragCurrent = event.mousePoint;
}

// Call this after the release event is sent, or that event would lose its drag rectangle and the
// objects inside it.
void LevelBuilderSceneWindow::dragReset()
{
   mDragStart = NoDrag;
   mDragCurrent = NoDrag;
}

void LevelBuilderSceneWindow::onMouseDown(const ControlEvent& event)
{
   HandlerGuard guard(this);
   mMouseDown = true;
   // Captured so that drags and the release still arrive when the mouse leaves the window.
   // onMouseUp gives the capture back.
   captureMouseFor(this);
   setFirstResponder();
   if (guard.gone())
      return;
   dragPress(event);
   // The order of the tests matters: the parent is called only for an unhandled event, and only
   // while the window still exists.
   if (!sendEditorEvent(event, EditorEvent::MouseDown) && !guard.gone())
      Parent::onMouseDown(event);
}

void LevelBuilderSceneWindow::onMouseDragged(const ControlEvent& event)
{
   // A drag that did not begin with a press in this window is ignored.
   if (!mMouseDown)
      return;
   HandlerGuard guard(this);
   dragUpdate(event);
   if (!sendEditorEvent(event, EditorEvent::MouseDragged) && !guard.gone())
      Parent::onMouseDragged(event);
}

void LevelBuilderSceneWindow::onMouseUp(const ControlEvent& event)
{
   if (!mMouseDown)
      return;
   HandlerGuard guard(this);
   if (!sendEditorEvent(event, EditorEvent::MouseUp) && !guard.gone())
      Parent::onMouseUp(event);
   if (guard.gone())
      return;
   dragReset();
   releaseMouse();
   mMouseDown = false;
}

void LevelBuilderSceneWindow::onMouseMove(const ControlEvent& event)
{
   HandlerGuard guard(this);
   if (!sendEditorEvent(event, EditorEvent::MouseMove) && !guard.gone())
      Parent::onMouseMove(event);
}

// Unlike the left button, the right one neither captures the mouse nor sets mMouseDown, so its
// drag and release are not filtered by that flag.
void LevelBuilderSceneWindow::onRightMouseDown(const ControlEvent& event)
{
   HandlerGuard guard(this);
   setFirstResponder();
   if (guard.gone())
      return;
   dragPress(event);
   if (!sendEditorEvent(event, EditorEvent::RightMouseDown) && !guard.gone())
      Parent::onRightMouseDown(event);
}

void LevelBuilderSceneWindow::onRightMouseDragged(const ControlEvent& event)
{
   HandlerGuard guard(this);
   dragUpdate(event);
   if (!sendEditorEvent(event, EditorEvent::RightMouseDragged) && !guard.gone())
      Parent::onRightMouseDragged(event);
}

void LevelBuilderSceneWindow::onRightMouseUp(const ControlEvent& event)
{
   HandlerGuard guard(this);
   if (!sendEditorEvent(event, EditorEvent::RightMouseUp) && !guard.gone())
      Parent::onRightMouseUp(event);
   if (!guard.gone())
      dragReset();
}

// The scene edit's answer is dropped for the middle button, and the parent class does not see the
// event.
void LevelBuilderSceneWindow::onMiddleButtonDown(const ControlEvent& event)
{
   HandlerGuard guard(this);
   setFirstResponder();
   if (guard.gone())
      return;
   dragPress(event);
   sendEditorEvent(event, EditorEvent::MiddleMouseDown);
}

// No guard is needed, as no member is touched after the event is sent.
void LevelBuilderSceneWindow::onMiddleButtonDragged(const ControlEvent& event)
{
   dragUpdate(event);
   sendEditorEvent(event, EditorEvent::MiddleMouseDragged);
}

void LevelBuilderSceneWindow::onMiddleButtonUp(const ControlEvent& event)
{
   HandlerGuard guard(this);
   sendEditorEvent(event, EditorEvent::MiddleMouseUp);
   if (!guard.gone())
      dragReset();
}

// The wheel is reported as used even when neither the scene edit nor the parent did anything with
// it.
bool LevelBuilderSceneWindow::onMouseWheelUp(const ControlEvent& event)
{
   HandlerGuard guard(this);
   if (!sendEditorEvent(event, EditorEvent::MouseWheelUp) && !guard.gone())
      Parent::onMouseWheelUp(event);
   return true;
}

bool LevelBuilderSceneWindow::onMouseWheelDown(const ControlEvent& event)
{
   HandlerGuard guard(this);
   if (!sendEditorEvent(event, EditorEvent::MouseWheelDown) && !guard.gone())
      Parent::onMouseWheelDown(event);
   return true;
}

//-----------------------------------------------------------------------------
// Keys.

void LevelBuilderSceneWindow::passKey(const ControlEvent& event, S32 which)
{
   LevelBuilderSceneEdit* sceneEdit = mSceneEdit;
   if (!sceneEdit)
      return;
   // The caller's event is constant, so a copy carries the mouse point in window coordinates, as
   // editor events do.
   ControlEvent local = event;
   local.mousePoint = screenToLocal(event.mousePoint);
   if (which == KeyDown)
      sceneEdit->onKeyDown(this, local);
   else if (which == KeyRepeat)
      sceneEdit->onKeyAutoRepeat(this, local);
   else
      sceneEdit->onKeyRelease(this, local);
}

bool LevelBuilderSceneWindow::onKeyDown(const ControlEvent& event)
{
   HandlerGuard guard(this);
   passKey(event, KeyDown);
   if (guard.gone())
      return true;
   // GuiControl is named directly, which skips the scene window's own key handling. A window
   // deleted by the key has already returned true above.
   return GuiControl::onKeyDown(event);
}

// Repeats reach the scene edit but are not claimed, whatever it did with them.
bool LevelBuilderSceneWindow::onKeyAutoRepeat(const ControlEvent& event)
{
   passKey(event, KeyRepeat);
   return false;
}

bool LevelBuilderSceneWindow::onKeyRelease(const ControlEvent& event)
{
   HandlerGuard guard(this);
   passKey(event, KeyRelease);
   if (guard.gone())
      return true;
   // The script hook runs after the scene edit has seen the release, and only if a scene edit is
   // attached and the script defines the method.
   if ((event.keyCode == KeyEscape || event.keyCode == KeyReturn) && mSceneEdit && hasMethod("onEscapeTool"))
   {
      Con::executeArgs(this, 1, "onEscapeTool");
      if (guard.gone())
         return true;
   }
   return GuiControl::onKeyRelease(event);
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderSceneWindow, setSceneEdit, void, 3, 3,
              "(toolManager) - Sets the tool manager for this edit window)")
{
   ScriptNumbers numbers("LevelBuilderSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // A name that finds nothing, or an object of another class, becomes null here and detaches the
   // scene edit.
   object->setSceneEdit(dynamic_cast<LevelBuilderSceneEdit*>(Sim::lookupObject(argv[2])));
}

ConsoleMethod(LevelBuilderSceneWindow, getSceneEdit, S32, 2, 2, "() - Gets the tool manager for this edit window)")
{
   LevelBuilderSceneEdit* sceneEdit = object->getSceneEdit();
   return sceneEdit ? S32(sceneEdit->getId()) : 0;
}

ConsoleMethod(LevelBuilderSceneWindow, setToolOverride, bool, 3, 3, "() - Sets a tool override for this edit window)")
{
   ScriptNumbers numbers("LevelBuilderSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // An object that is not a tool becomes null, which clears the override and returns true.
   return object->setToolOverride(dynamic_cast<LevelBuilderBaseTool*>(Sim::lookupObject(argv[2])));
}

ConsoleMethod(LevelBuilderSceneWindow, clearToolOverride, void, 2, 2, "() - Clears the tool override on this window")
{
   object->clearToolOverride();
}

ConsoleMethod(LevelBuilderSceneWindow, setLayerMask, void, 3, 3, "() - Sets the layer mask for picking")
{
   ScriptNumbers numbers("LevelBuilderSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setLayerMask(U32(strToWhole(argv[2])));
}

ConsoleMethod(LevelBuilderSceneWindow, setGroupMask, void, 3, 3, "() - Sets the group mask for picking")
{
   ScriptNumbers numbers("LevelBuilderSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setGroupMask(U32(strToWhole(argv[2])));
}

ConsoleMethod(LevelBuilderSceneWindow, getLayerMask, S32, 2, 2, "() - Gets the layer mask for picking")
{
   // The unsigned mask is returned as a signed number, so a script reads the full mask 0xffffffff
   // as -1.
   return S32(object->getLayerMask());
}

ConsoleMethod(LevelBuilderSceneWindow, getGroupMask, S32, 2, 2, "() - Gets the group mask for picking")
{
   return S32(object->getGroupMask());
}
