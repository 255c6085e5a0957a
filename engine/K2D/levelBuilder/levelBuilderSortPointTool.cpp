/*
 * Lets the user place an object's sort point by pressing or dragging over it, in coordinates that
 * run from -1 to 1 across the object's window rectangle. Activation supplies the window that the
 * rest depends on; beginEdit then saves the camera and rotation, zooms in and turns the object
 * upright, and finishEdit puts both back. A mouse press creates an undo step holding the old
 * point, drags change the object directly, and the release either hands the step to the scene
 * edit's undo manager or destroys it. Since beginEdit overwrites the saved values, an open edit
 * must be finished before another begins.
 */
#include "K2D/levelBuilder/levelBuilderSortPointTool.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/levelBuilderToolView.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "qgl/qglDraw.h"

using namespace LevelBuilderToolView;

IMPLEMENT_CONOBJECT(LevelBuilderSortPointTool);

namespace
{
   // The object's world bounding rectangle grown by one unit on every side.
   RectF grownBounds(k2dSceneObject* object)
   {
      RectF area = object->getWorldBoundingRect();
      area.inset(-1.0f, -1.0f);
      return area;
   }
}

//-----------------------------------------------------------------------------
// The step.

UndoSortPointMoveAction::UndoSortPointMoveAction(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object,
                                                 const Point2F& oldPoint)
   : UndoObjectAction("Moved Sort Point", object), mSceneEdit(sceneEdit), mOld(oldPoint), mNew(oldPoint)
{
}

void UndoSortPointMoveAction::undo()
{
   apply(mOld);
}

void UndoSortPointMoveAction::redo()
{
   apply(mNew);
}

// Shared by undo and redo. When the object is gone the step does nothing.
void UndoSortPointMoveAction::apply(const Point2F& point)
{
   k2dSceneObject* object = mObject;
   if (!object)
      return;
   object->setSortPoint(point);
   // Last: the notice runs script that may delete this action.
   if (LevelBuilderSceneEdit* sceneEdit = mSceneEdit)
      sceneEdit->onObjectSpatialChanged(object);
}

//-----------------------------------------------------------------------------
// The tool.

LevelBuilderSortPointTool::LevelBuilderSortPointTool()
   : mSavedCameraArea(0.0f, 0.0f, 0.0f, 0.0f), mSavedZoom(1.0f), mSavedRotation(0.0f),
     mPendingUndoAction(nullptr), mDragging(false)
{
   mToolName = gStringTable->intern("Sort Point Tool");
   mHandleSize = 8;
}

LevelBuilderSortPointTool::~LevelBuilderSortPointTool()
{
   // The tool owns a step from mouse down until mouse up passes it on, so one left from an
   // unfinished drag is destroyed here.
   UndoAction::destroy(mPendingUndoAction);
}

Point2F LevelBuilderSortPointTool::pointToSortPoint(const Point2I& canvasPoint) const
{
   LevelBuilderSceneWindow* window = mEditWindow;
   k2dSceneObject* object = mEditedObject;
   if (!window || !object)
      return Point2F(0.0f, 0.0f);
   const RectI r = window->getObjectWindowRect(object);
   const Point2I local = window->screenToLocal(canvasPoint);
   const S32 dx = local.x - r.point.x, dy = local.y - r.point.y;
   // An object too small to cover a pixel either way has only its centre.
   if (r.extent.x <= 0 || r.extent.y <= 0)
      return Point2F(0.0f, 0.0f);
   // Points outside map to the centre instead of being clamped to the nearest edge. Both far edges
   // count as inside, which is what lets the result reach exactly 1.
   if (dx < 0 || dx > r.extent.x || dy < 0 || dy > r.extent.y)
      return Point2F(0.0f, 0.0f);
   // For a rectangle at (100, 50) sized 200 by 100, the local point (150, 100) gives dx 50 and dy
   // 50, hence (-0.5, 0).
   return Point2F(F32(dx) / F32(r.extent.x) * 2.0f - 1.0f, F32(dy) / F32(r.extent.y) * 2.0f - 1.0f);
}

// The inverse of pointToSortPoint, also in canvas coordinates: with that same rectangle, (-0.5, 0)
// goes back to local (150, 100). The casts drop fractions of a pixel, and a sort point outside -1
// to 1 yields (0, 0).
Point2I LevelBuilderSortPointTool::sortPointToPoint(const Point2F& s) const
{
   LevelBuilderSceneWindow* window = mEditWindow;
   k2dSceneObject* object = mEditedObject;
   if (!window || !object || s.x < -1.0f || s.x > 1.0f || s.y < -1.0f || s.y > 1.0f)
      return Point2I(0, 0);
   const RectI r = window->getObjectWindowRect(object);
   const Point2I local(S32((s.x + 1.0f) * 0.5f * F32(r.extent.x) + F32(r.point.x)),
                       S32((s.y + 1.0f) * 0.5f * F32(r.extent.y) + F32(r.point.y)));
   return window->localToScreen(local);
}

//-----------------------------------------------------------------------------
// Activation and edits.

bool LevelBuilderSortPointTool::activateTool(LevelBuilderSceneWindow* window)
{
   if (!Parent::activateTool(window))
      return false;
   mEditWindow = window;
   mEditedObject = nullptr;
   mEditing = false;
   return true;
}

void LevelBuilderSortPointTool::deactivateTool()
{
   // Finishing runs script, which may delete this tool: it stays readable
   // until this returns.
   HandlerGuard guard(this);
   // Must run while mEditWindow is still set, because finishEdit returns at once without it and
   // the object's rotation and the camera would not be restored.
   finishEdit();
   UndoAction::destroy(mPendingUndoAction);
   mPendingUndoAction = nullptr;
   mDragging = false;
   mEditedObject = nullptr;
   mEditing = false;
   mEditWindow = nullptr;
   Parent::deactivateTool();
}

void LevelBuilderSortPointTool::beginEdit(k2dSceneObject* object)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!window || !object)
      return;
   mEditedObject = object;
   mEditing = true;
   // Read before the new targets are set below, so that finishEdit can return to the view the user
   // had.
   mSavedZoom = window->getCurrentCamera().zoom;
   mSavedCameraArea = window->getCurrentCamera().area();

   window->setTargetCameraZoom(1.0f);
   window->setTargetCameraArea(grownBounds(object));
   window->startCameraMove(0.5f);

   // The sort point mapping treats the window rectangle as the object's own box, which holds only
   // while it is unrotated. The angle is kept for finishEdit.
   mSavedRotation = object->getRotation();
   object->setRotation(0.0f);
   // The bounds upright now: the overlay and the mapping read them.
   object->updateSpatialConfig(false);
}

void LevelBuilderSortPointTool::finishEdit()
{
   // Makes a call without an open edit harmless, so deactivateTool and the script methods call
   // this without checking first.
   if (!mEditing || !mEditWindow)
      return;
   HandlerGuard guard(this);
   // The members are cleared before the notice at the end, so a nested call from script finds no
   // edit open and returns. The local pointer still reaches the object, and the camera is restored
   // even if the object is gone.
   SimObjectPtr<k2dSceneObject> object(mEditedObject);
   mEditedObject = nullptr;
   mEditing = false;
   if (object)
   {
      object->setRotation(mSavedRotation);
      object->updateSpatialConfig(false);
   }
   LevelBuilderSceneWindow* window = mEditWindow;
   window->setTargetCameraZoom(mSavedZoom);
   window->setTargetCameraArea(mSavedCameraArea);
   window->startCameraMove(0.5f);
   // Last: the notice runs script.
   if (object)
      if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
         sceneEdit->onObjectChanged(object);
}

//-----------------------------------------------------------------------------
// Acquisition.

bool LevelBuilderSortPointTool::onAcquire(k2dSceneObject* object)
{
   // Without a window, before activation or after deactivation, objects are refused.
   if (!mEditWindow || !Parent::onAcquire(object))
      return false;
   editAcquired(this, object);
   return true;
}

void LevelBuilderSortPointTool::onRelinquish(k2dSceneObject* object)
{
   if (!editAfterRelease(this, object))
      Parent::onRelinquish(object);
}

//-----------------------------------------------------------------------------
// Mouse.

bool LevelBuilderSortPointTool::onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent&)
{
   // Claims mouse moves in the edited window while an object is being edited.
   return mEditedObject && window && window == mEditWindow.get();
}

bool LevelBuilderSortPointTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   mDragging = false;
   // Discards a step whose mouse up never arrived, before a new press can replace the pointer.
   UndoAction::destroy(mPendingUndoAction);
   mPendingUndoAction = nullptr;
   LevelBuilderSceneWindow* editWindow = mEditWindow;
   LevelBuilderSceneEdit* sceneEdit = editWindow ? editWindow->getSceneEdit() : nullptr;
   if (!sceneEdit || !window)
      return false;

   if (k2dSceneObject* object = mEditedObject)
   {
      // Created before the point changes, so the step captures the old value. The press itself
      // already moves the point, so a click without a drag can be an undo step too.
      mPendingUndoAction = V_NEW UndoSortPointMoveAction(sceneEdit, object, object->getSortPoint());
      mDragging = true;
      object->setSortPoint(pointToSortPoint(window->localToScreen(event.mousePoint)));
      sceneEdit->onObjectSpatialChanged(object);
      return true;
   }

   // With no object under edit, the press is used to acquire one.
   return pressToAcquire(sceneEdit, event);
}

bool LevelBuilderSortPointTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   k2dSceneObject* object = mEditedObject;
   if (!object || !window || window != mEditWindow.get())
      return false;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   if (!sceneEdit)
      return false;
   // Outside the object the drag is still consumed but the point stays where it was; without this
   // test pointToSortPoint would make it jump to the centre.
   if (!window->getObjectWindowRect(object).contains(event.mousePoint))
      return true;
   object->setSortPoint(pointToSortPoint(window->localToScreen(event.mousePoint)));
   sceneEdit->onObjectSpatialChanged(object);
   return true;
}

bool LevelBuilderSortPointTool::onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent&)
{
   k2dSceneObject* object = mEditedObject;
   if (!object || !window || window != mEditWindow.get())
      return false;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   if (!sceneEdit)
      return false;
   // Taken out of the member first, so the tool no longer holds the step once it is handed over or
   // destroyed below.
   UndoSortPointMoveAction* action = mPendingUndoAction;
   mPendingUndoAction = nullptr;
   const bool dragging = mDragging;
   mDragging = false;
   if (action)
   {
      action->setNew(object->getSortPoint());
      // Pressing and releasing without changing the point leaves nothing in the history.
      if (dragging && action->getObject() && action->hasChanged())
         action->addToManager(sceneEdit->getUndoManager());
      else
         UndoAction::destroy(action);
   }
   return true;
}

void LevelBuilderSortPointTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   k2dSceneObject* object = mEditedObject;
   if (!object || !window || window != mEditWindow.get())
      return;
   const RectI r = window->getObjectWindowRect(object);
   qgl::strokeRect(RectI(window->localToScreen(r.point), r.extent), ColorI(255, 255, 255, 255));
   const Point2I handle = sortPointToPoint(object->getSortPoint());
   drawHandle(handle.x, handle.y);
   // Keeps the view fitted to the object on each draw, but waits for the camera move begun in
   // beginEdit to end, as setting the area earlier would cut it short.
   if (window->getToolOverride() == this && !window->getIsCameraMoving())
      window->setCurrentCameraArea(grownBounds(object));
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderSortPointTool, editObject, void, 3, 3, "Selects an object for editing.")
{
   ScriptNumbers numbers("LevelBuilderSortPointTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // An unknown id and an object of another class both end up null here and get the same warning.
   k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[2]));
   if (!sceneObject)
   {
      Con::warn("Invalid object passed to LevelBuilderSortPointTool::editObject");
      return;
   }
   // Ending the previous edit runs script that may delete the new target, so it is held by a
   // SimObjectPtr and tested again before editing begins.
   SimObjectPtr<k2dSceneObject> target(sceneObject);
   object->finishEdit();
   if (target && !object->isRemoved())
      object->beginEdit(target);
}

ConsoleMethod(LevelBuilderSortPointTool, finishEdit, void, 2, 2, "Applies changes and ends editing of an object.")
{
   object->finishEdit();
}
