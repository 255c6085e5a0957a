/*
 * Edits a scene object's world limit as a box that is dragged or resized in the window. beginEdit
 * turns the limit's corners into a centre and a size, the mouse handlers change these, and
 * applyBox writes them back to the object as corners. Undo has two levels: each drag is a step in
 * the tool's own history, while the finished edit becomes one step in the scene edit's history,
 * after which endEdit clears the drag steps. Finishing can run script that deletes the tool, the
 * window or the object, so pointers are tested again after such calls.
 */
#include "K2D/levelBuilder/levelBuilderWorldLimitTool.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/levelBuilderToolView.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"

using namespace LevelBuilderToolView;

IMPLEMENT_CONOBJECT(LevelBuilderWorldLimitTool);

namespace
{
   const char* const kWorldLimitChange = "World Limit Change";

   // A limit is empty when either side is zero or negative: (0, 0) to (10, 0) has no height. The
   // comparisons are negated so that a NaN corner counts as empty too.
   bool isEmptyLimit(const WorldLimitState& state)
   {
      return !(state.max.x - state.min.x > 0.0f) || !(state.max.y - state.min.y > 0.0f);
   }
}

//-----------------------------------------------------------------------------
// One drag: the tool's box.

UndoWorldLimitAction::UndoWorldLimitAction(LevelBuilderWorldLimitTool* tool, const Point2F& oldCentre,
                                           const Point2F& oldSize)
   : UndoRectAction(kWorldLimitChange, oldCentre, oldSize), mTool(tool)
{
}

// The step holds only a centre and a size, so it goes back through the tool's box; with a null
// tool it does nothing.
void UndoWorldLimitAction::apply(Point2F centre, Point2F size)
{
   if (LevelBuilderWorldLimitTool* tool = mTool)
      tool->setBox(centre, size);
}

//-----------------------------------------------------------------------------
// A whole edit: the object's limit.

WorldLimitState WorldLimitState::read(const k2dSceneObject* object)
{
   WorldLimitState state;
   if (!object)
      return state;
   state.mode = object->getWorldLimitMode();
   state.min = object->getWorldLimitMin();
   state.max = object->getWorldLimitMax();
   state.callback = object->getWorldLimitCallback();
   return state;
}

void WorldLimitState::write(k2dSceneObject* object) const
{
   if (!object)
      return;
   // Each part as it was, also a mode or a box that setWorldLimit would
   // refuse but that the object held through its fields.
   object->setWorldLimitMode(mode);
   object->setWorldLimitCallback(callback);
   object->setWorldLimitMin(min);
   object->setWorldLimitMax(max);
}

bool WorldLimitState::sameAs(const WorldLimitState& o) const
{
   // Compared exactly, without a tolerance: a corner that is off by one rounding step already
   // makes two states differ. applyBox takes care to avoid such differences for an unmoved box.
   return mode == o.mode && min == o.min && max == o.max && callback == o.callback;
}

// Both states start equal, so the action describes no change until endEdit gives it the object's
// final limit.
UndoFullWorldLimitAction::UndoFullWorldLimitAction(k2dSceneObject* object, const WorldLimitState& old)
   : UndoObjectAction(kWorldLimitChange, object), mOld(old), mNew(old)
{
}

void UndoFullWorldLimitAction::undo()
{
   mOld.write(mObject);
}

void UndoFullWorldLimitAction::redo()
{
   mNew.write(mObject);
}

//-----------------------------------------------------------------------------
// The tool.

LevelBuilderWorldLimitTool::LevelBuilderWorldLimitTool()
   : mOutlineColor(255, 255, 255, 200), mFillColor(40, 40, 40, 150), mFullUndoAction(nullptr),
     mDragUndoAction(nullptr), mMouseDownAspect(1.0f), mDraggingBox(false),
     mBoxCentre(0.0f, 0.0f), mBoxSize(100.0f, 75.0f), mStartCentre(0.0f, 0.0f), mStartSize(0.0f, 0.0f),
     mGrabOffset(0.0f, 0.0f), mSavedMin(0.0f, 0.0f),
     mSavedMax(0.0f, 0.0f), mSavedCameraArea(0.0f, 0.0f, 0.0f, 0.0f), mSavedZoom(1.0f)
{
   mToolName = gStringTable->intern("World Limit Tool");
}

LevelBuilderWorldLimitTool::~LevelBuilderWorldLimitTool()
{
   // The tool owns both actions until addToManager hands them to a history. The members are set to
   // null at each hand-over, so an action that a history holds is not destroyed here.
   UndoAction::destroy(mFullUndoAction);
   UndoAction::destroy(mDragUndoAction);
}

bool LevelBuilderWorldLimitTool::onAdd()
{
   if (!Parent::onAdd())
      return false;
   return registerOwnHistory(this);
}

void LevelBuilderWorldLimitTool::onRemove()
{
   unregisterOwnHistory(this);
   Parent::onRemove();
}

RectF LevelBuilderWorldLimitTool::getBoxRect() const
{
   // The box is kept by its centre: centre (0, 0) and size (100, 75) give the corner (-50, -37.5).
   return RectF(mBoxCentre.x - mBoxSize.x * 0.5f, mBoxCentre.y - mBoxSize.y * 0.5f, mBoxSize.x, mBoxSize.y);
}

bool LevelBuilderWorldLimitTool::undoOwn()
{
   // Steps back through the drags of the running edit, not through the scene's history. The answer
   // is true even when no step was left.
   getUndoManager()->undo();
   return true;
}

bool LevelBuilderWorldLimitTool::redoOwn()
{
   getUndoManager()->redo();
   return true;
}

//-----------------------------------------------------------------------------
// Activation and edits.

bool LevelBuilderWorldLimitTool::activateTool(LevelBuilderSceneWindow* window)
{
   if (!Parent::activateTool(window))
      return false;
   mEditWindow = window;
   mEditedObject = nullptr;
   return true;
}

void LevelBuilderWorldLimitTool::deactivateTool()
{
   // Finishing runs script, which may delete this tool: it stays readable
   // until this returns.
   HandlerGuard guard(this);
   // Comes first, while the window and the object are still set, because it writes the box and
   // records the step. The lines below then clear whatever remains when finishEdit returned early.
   finishEdit();
   UndoAction::destroy(mFullUndoAction);
   mFullUndoAction = nullptr;
   UndoAction::destroy(mDragUndoAction);
   mDragUndoAction = nullptr;
   mEditedObject = nullptr;
   mEditing = false;
   mEditWindow = nullptr;
   Parent::deactivateTool();
}

void LevelBuilderWorldLimitTool::beginEdit(k2dSceneObject* object)
{
   if (!mEditWindow || !object)
      return;
   if (mEditing)
   {
      // Callers finish a running edit first; its script may delete either.
      HandlerGuard guard(this);
      SimObjectPtr<k2dSceneObject> target(object);
      finishEdit();
      if (guard.gone() || !target)
         return;
   }
   // Read again here, as the script run by finishing the previous edit may have deleted the window
   // that was tested at the top.
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!window)
      return;

   WorldLimitState state = WorldLimitState::read(object);
   if (isEmptyLimit(state))
   {
      // The default limit is a box of 25 times the object's size about its
      // position. The scene refuses it for a mode it does not know and, in
      // any mode but OFF, for a box over its size bound; the limit then
      // stays empty and there is nothing to edit.
      const WorldLimitState original = state;
      object->setDefaultWorldLimit();
      // Whether the default was accepted is judged by reading the limit back.
      state = WorldLimitState::read(object);
      if (isEmptyLimit(state))
      {
         // Puts back each part the attempt may have changed, so a refused object keeps the limit
         // it came with.
         original.write(object);
         Con::warn("LevelBuilderWorldLimitTool::beginEdit - Object %d has an empty world limit and no default "
                   "one could be set; it is not edited.",
                   S32(object->getId()));
         return;
      }
   }
   mEditedObject = object;
   mEditing = true;
   // These corners are the ones read after any default was set. cancelEdit writes them back, and
   // applyBox uses them for a box that has not moved.
   mSavedMin = state.min;
   mSavedMax = state.max;
   // Corners (-10, 0) and (30, 20) give the size (40, 20) and the centre (10, 10).
   mBoxCentre = state.min + (state.max - state.min) * 0.5f;
   mBoxSize = state.max - state.min;
   mStartCentre = mBoxCentre;
   mStartSize = mBoxSize;

   // The view must be saved before the new target is set, since endEdit returns to it. The new
   // view is twice the box in each direction: a 40 by 20 box sits centred in an 80 by 40 area,
   // which leaves room around it for dragging outwards.
   mSavedCameraArea = window->getCurrentCamera().area();
   mSavedZoom = window->getCurrentCamera().zoom;
   window->setTargetCameraZoom(1.0f);
   window->setTargetCameraPosition(mBoxCentre, mBoxSize * 2.0f);
   window->startCameraMove(0.5f);

   UndoAction::destroy(mFullUndoAction);
   // Takes the old state now, before a drag can change the object.
   mFullUndoAction = V_NEW UndoFullWorldLimitAction(object, state);
}

void LevelBuilderWorldLimitTool::applyBox()
{
   k2dSceneObject* object = mEditedObject;
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!object || !window)
      return;
   // The reverse of the conversion in beginEdit: centre (10, 10) and size (40, 20) give (-10, 0)
   // and (30, 20) again.
   Point2F min = mBoxCentre - mBoxSize * 0.5f;
   Point2F max = mBoxCentre + mBoxSize * 0.5f;
   // The box the edit began with gives back the corners it was made from:
   // computed again from its centre and size they could differ by a
   // rounding step, and an edit that changed nothing would record a step.
   if (mBoxCentre == mStartCentre && mBoxSize == mStartSize)
   {
      min = mSavedMin;
      max = mSavedMax;
   }
   S32 mode = object->getWorldLimitMode();
   // A mode the scene does not know (a bad name in the field) edits as BOUNCE.
   if (mode < k2dSceneObject::WorldLimitOff || mode > k2dSceneObject::WorldLimitKill)
      mode = k2dSceneObject::WorldLimitBounce;
   object->setWorldLimit(mode, min, max, object->getWorldLimitCallback());
   // Told after the limit is written, so that whatever reacts to the notice finds the new box on
   // the object.
   if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
      sceneEdit->onObjectSpatialChanged(object);
}

void LevelBuilderWorldLimitTool::finishEdit()
{
   // mEditing is tested rather than the object: an edit whose object pointer has become null still
   // has to end, so that the camera goes back and the pending action is destroyed. A second call
   // finds the flag cleared and does nothing.
   if (!mEditing || !mEditWindow)
      return;
   // The spatial notice runs script, which may delete this tool, the window
   // or the object.
   HandlerGuard guard(this);
   applyBox();
   if (guard.gone())
      return;
   endEdit(true);
}

void LevelBuilderWorldLimitTool::cancelEdit()
{
   if (!mEditing || !mEditWindow)
      return;
   if (k2dSceneObject* object = mEditedObject)
   {
      // The drags already wrote to the object through applyBox, so cancelling has to restore the
      // corners and not merely drop the box.
      object->setWorldLimitMin(mSavedMin);
      object->setWorldLimitMax(mSavedMax);
   }
   endEdit(false);
}

void LevelBuilderWorldLimitTool::endEdit(bool record)
{
   HandlerGuard guard(this);
   // Cleared before the calls that may run callbacks, so that a finishEdit or cancelEdit called
   // from one of them returns at once. The object is copied first because its final limit is still
   // read below.
   mEditing = false;
   k2dSceneObject* object = mEditedObject;
   mEditedObject = nullptr;
   UndoAction::destroy(mDragUndoAction);
   mDragUndoAction = nullptr;

   if (LevelBuilderSceneWindow* window = mEditWindow)
   {
      window->setTargetCameraZoom(mSavedZoom);
      window->setTargetCameraArea(mSavedCameraArea);
      window->startCameraMove(0.5f);
   }

   UndoFullWorldLimitAction* full = mFullUndoAction;
   // The member lets go before the action changes owner; otherwise deactivateTool or the
   // destructor could destroy a step that the history holds.
   mFullUndoAction = nullptr;
   if (full)
   {
      LevelBuilderSceneWindow* window = mEditWindow;
      LevelBuilderSceneEdit* sceneEdit = window ? window->getSceneEdit() : nullptr;
      // The new state comes from the object, not from the box, so the step records what the object
      // really holds, also when setWorldLimit refused the last box. A box dragged away and back to
      // its start counts as unchanged and leaves no step.
      if (object)
         full->setNew(WorldLimitState::read(object));
      // Recording runs the history's callbacks: nothing of this tool is
      // needed after it but the own history, reached through its reference.
      if (record && object && sceneEdit && full->hasChanged())
         full->addToManager(sceneEdit->getUndoManager());
      else
         UndoAction::destroy(full);
   }
   // The drag steps describe the box of the edit that has just ended and would move the box of the
   // next one.
   if (!guard.gone())
      if (UndoManager* own = peekUndoManager())
         own->clearAll();
}

//-----------------------------------------------------------------------------
// Acquisition.

bool LevelBuilderWorldLimitTool::onAcquire(k2dSceneObject* object)
{
   // Without an active window the object is refused before the parent is asked; beginEdit could
   // not edit it either.
   if (!mEditWindow || !Parent::onAcquire(object))
      return false;
   editAcquired(this, object);
   return true;
}

void LevelBuilderWorldLimitTool::onRelinquish(k2dSceneObject* object)
{
   if (!editAfterRelease(this, object))
      Parent::onRelinquish(object);
}

//-----------------------------------------------------------------------------
// Mouse.

bool LevelBuilderWorldLimitTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!window || window != mEditWindow.get())
      return false;
   // With nothing being edited, the press serves to acquire an object and no drag action is made.
   if (!mEditedObject)
      return pressToAcquire(window->getSceneEdit(), event);

   // Taken once at the press, so every resize step of this drag works with the same ratio even
   // while the box changes shape; 100 by 75 gives about 1.33.
   mMouseDownAspect = mBoxSize.x / mBoxSize.y;
   const RectF box = getBoxRect();
   setSizingHandle(findSizingHandle(window, event.mousePoint, box));
   mDraggingBox = false;
   // A handle wins over the interior, so a press on a handle that overlaps the box resizes it
   // instead of moving it.
   if (getSizingHandle() == SizingNone)
   {
      const Point2F& p = event.worldPoint;
      if (p.x > box.point.x && p.x < box.point.x + box.extent.x && p.y > box.point.y &&
          p.y < box.point.y + box.extent.y)
      {
         mDraggingBox = true;
         // Keeps the grabbed point under the mouse. With the centre at (10, 10), a press at (12,
         // 5) stores (2, -5); dragging to (20, 5) then gives the centre (18, 10) before snapping.
         mGrabOffset = p - mBoxCentre;
      }
   }
   // A double click clear of both the box and its handles ends the edit and applies it.
   if (event.mouseClickCount > 1 && getSizingHandle() == SizingNone && !mDraggingBox)
   {
      finishEdit();
      return true;
   }
   // An action left from a press without a matching release is dropped. The new one remembers the
   // box as it is now; a press that hits nothing gets one as well, which onMouseUp destroys as
   // unchanged.
   UndoAction::destroy(mDragUndoAction);
   mDragUndoAction = V_NEW UndoWorldLimitAction(this, mBoxCentre, mBoxSize);
   return true;
}

bool LevelBuilderWorldLimitTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!mEditedObject || !window || window != mEditWindow.get())
      return false;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   if (getSizingHandle() != SizingNone)
   {
      // The results go to locals first because the current size and centre are inputs of the same
      // call. The flips are not used for a limit box.
      Point2F size, centre;
      bool flipX = false, flipY = false;
      resizeBounds(sceneEdit, mBoxSize, mBoxCentre, event.worldPoint, ctrlHeld(event.modifier),
                   shiftHeld(event.modifier), mMouseDownAspect, size, centre, flipX, flipY);
      mBoxSize = size;
      mBoxCentre = centre;
   }
   else if (mDraggingBox)
      mBoxCentre = snapPosition(sceneEdit, mBoxSize, event.worldPoint - mGrabOffset);
   // The object follows the box during the drag. The notice this raises may run script that
   // deletes the tool, so no member is touched afterwards.
   applyBox();
   return true;
}

bool LevelBuilderWorldLimitTool::onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent&)
{
   if (!mEditedObject || !window || window != mEditWindow.get())
      return false;
   UndoWorldLimitAction* drag = mDragUndoAction;
   mDragUndoAction = nullptr;
   // There is no action when the press found no edited object and went to pressToAcquire instead.
   if (!drag)
      return false;
   drag->setNew(mBoxCentre, mBoxSize);
   // A click without movement leaves the box as it was and so adds no step to the own history.
   if (drag->hasChanged())
      drag->addToManager(getUndoManager());
   else
      UndoAction::destroy(drag);
   return false;
}

void LevelBuilderWorldLimitTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   if (!mEditedObject || !window || window != mEditWindow.get())
      return;
   drawEditBox(this, window, getBoxRect(), mOutlineColor, mFillColor);
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderWorldLimitTool, editObject, void, 3, 3, "Selects an object for editing.")
{
   ScriptNumbers numbers("LevelBuilderWorldLimitTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[2]));
   if (!sceneObject)
   {
      Con::warn("Invalid object past to LevelBuilderWorldLimitTool::editObject");
      return;
   }
   // Here "object" is the tool. Finishing the previous edit may run script, so the target is held
   // by a weak reference, and both are tested before the new edit begins.
   SimObjectPtr<k2dSceneObject> target(sceneObject);
   object->finishEdit();
   if (target && !object->isRemoved())
      object->beginEdit(target);
}

ConsoleMethod(LevelBuilderWorldLimitTool, cancelEdit, void, 2, 2, "Cancels editing of an object.")
{
   // Restores the corners the edit began with and records no step in the scene edit's history.
   object->cancelEdit();
}

ConsoleMethod(LevelBuilderWorldLimitTool, finishEdit, void, 2, 2, "Applies changes and ends editing of an object.")
{
   // The box is written once more and the edit is recorded if the limit changed; with no edit
   // running this does nothing.
   object->finishEdit();
}
