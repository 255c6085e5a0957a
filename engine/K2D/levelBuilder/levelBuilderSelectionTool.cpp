// The selection tool: picking, box selection, moving, scaling, rotating,
// nudging and deleting the acquired objects, each change an undo step.
// The widget bar is in levelBuilderSelectionToolWidgets.cpp.
#include "K2D/levelBuilder/levelBuilderSelectionTool.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/k2dUtility.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/selectionToolWidget.h"
#include "K2D/levelBuilder/undoTransformActions.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <cmath>

// A press chooses a drag mode from what lies under the mouse and, for moving, scaling or rotating,
// opens a pending undo step holding the acquired objects. Drags then change the acquired set, and
// the release hands the step to the undo manager or destroys it. Arrow keys use the same pending
// step between press and release, which is why keys are ignored while the mouse is held. Selection
// changes are wrapped in beginSelect and endSelect instead. Changing objects or the selection may
// run script that deletes the scene edit, the set or this tool, so these are checked again before
// further use.
IMPLEMENT_CONOBJECT(LevelBuilderSelectionTool);

namespace
{
   // Either side's key is enough, since the test asks for one of the two bits.
   bool shiftHeld(U8 modifier) { return (modifier & (SI_LSHIFT | SI_RSHIFT)) != 0; }
   bool ctrlHeld(U8 modifier) { return (modifier & (SI_LCTRL | SI_RCTRL)) != 0; }
   bool altHeld(U8 modifier) { return (modifier & (SI_LALT | SI_RALT)) != 0; }

   // Length of the drag in pixels, used to tell a click from a drag: (1, 0) gives 1 and (1, 1)
   // gives about 1.41.
   F32 diagonal(const RectI& rect)
   {
      const F32 w = F32(rect.extent.x), h = F32(rect.extent.y);
      return std::sqrt(w * w + h * h);
   }

   const F32 Pi = 3.14159265358979323846f;

   // A rotation that is not a multiple of 90 degrees (as stored).
   bool rotatedOffAxis(F32 r)
   {
      return K2D::notNearEqual(r, 0.0f) && K2D::notNearEqual(r, 90.0f) && K2D::notNearEqual(r, 180.0f) &&
             K2D::notNearEqual(r, 270.0f) && K2D::notNearEqual(r, 360.0f);
   }

   // Without a set the list stays as it was, so callers simply loop over nothing.
   void acquiredObjects(k2dSceneObjectSet* set, Vector<k2dSceneObject*>& list)
   {
      if (set)
         set->collectSceneObjects(list);
   }

   const char* const kMoveBlocked = "Cannot move mounted or pathed objects separate from their mount.";
   const char* const kScaleWithoutMoving = "Mounted or pathed objects must be scaled without moving.";
   const char* const kScaleUniformly = "Objects rotated at non 90 degree increments must be scaled uniformly.";
}

// Selection undo starts switched off, so changes of selection leave no step until a script asks
// for them.
LevelBuilderSelectionTool::LevelBuilderSelectionTool()
   : mSelectionColor(255, 255, 255, 200), mHoverColor(128, 128, 128, 200), mWidgetIconSize(16, 16),
     mWidgetCellSize(20, 20), mWidgetBorder(4), mPendingAction(nullptr), mChanged(false), mMouseHeld(false),
     mMouseDownAspect(1.0f), mMoveBlocked(false), mScaleWithoutMoving(false), mScaleUniformly(false),
     mMouseDownPoint(0, 0), mDragMode(DragNone), mSelectionRect(0, 0, -1, -1), mFullContainSelect(false),
     mUndoSelections(false), mMoveOffset(0.0f, 0.0f), mRotationAtMouseDown(0.0f), mRotationStartVector(0.0f, 0.0f),
     mShownWidgetCount(0)
{
   mToolName = gStringTable->intern("Selection Tool");
}

// A pending step belongs to the tool until it is handed to an undo manager, so it has to be
// destroyed here.
LevelBuilderSelectionTool::~LevelBuilderSelectionTool()
{
   dropPending();
}

//-----------------------------------------------------------------------------
// Helpers.

LevelBuilderSceneEdit* LevelBuilderSelectionTool::sceneEditOf(LevelBuilderSceneWindow* window) const
{
   return window ? window->getSceneEdit() : nullptr;
}

k2dSceneObject* LevelBuilderSelectionTool::getHoverObject() const
{
   return mHoverObject;
}

// Gives a set that has a first member and fresh bounds, or null. Callers need just the null check
// before they use its bounds, position or rotation.
k2dSceneObjectSet* LevelBuilderSelectionTool::acquiredSet(LevelBuilderSceneEdit* sceneEdit) const
{
   if (!sceneEdit)
      return nullptr;
   k2dSceneObjectSet* set = sceneEdit->getAcquiredObjects();
   if (!set || set->empty() || !set->first())
      return nullptr;
   // Undo, scripts and other tools move objects without telling the set.
   set->calculateBounds();
   return set;
}

// Takes ownership of the action and destroys a step still open. Call it before changing the
// objects, as they are added in the state they have now. With nothing acquired the action stays
// empty and finishPending destroys it.
void LevelBuilderSelectionTool::startPending(UndoTransformAction* action, LevelBuilderSceneEdit* sceneEdit)
{
   dropPending();
   mPendingAction = action;
   mPendingSceneEdit = sceneEdit;
   Vector<k2dSceneObject*> objects;
   acquiredObjects(acquiredSet(sceneEdit), objects);
   for (k2dSceneObject* object : objects)
      action->addObject(object);
}

void LevelBuilderSelectionTool::finishPending(LevelBuilderSceneEdit* sceneEdit, bool keep)
{
   UndoTransformAction* action = mPendingAction;
   // The members are cleared before the action is used, so a call that comes back into the tool
   // finds no pending step to finish twice.
   mPendingAction = nullptr;
   mPendingSceneEdit = nullptr;
   if (!action)
      return;
   // A step is thrown away when nothing changed, when there is no scene edit to take it or when it
   // holds no objects, so the undo list gets no empty entries.
   if (!keep || !sceneEdit || action->getCount() == 0)
   {
      UndoAction::destroy(action);
      return;
   }
   // The final values must be in the action before the manager receives it. From then on the tool
   // no longer holds it.
   action->copyNewValues();
   action->addToManager(sceneEdit->getUndoManager());
}

// Forgets the step before destroying it, so no dangling pointer is left behind.
void LevelBuilderSelectionTool::dropPending()
{
   UndoAction* action = mPendingAction;
   mPendingAction = nullptr;
   mPendingSceneEdit = nullptr;
   UndoAction::destroy(action);
}

// These flags choose the tooltip in drawToolOverlay; the drag works out its restrictions afresh on
// each event.
void LevelBuilderSelectionTool::clearDragFlags()
{
   mMoveBlocked = false;
   mScaleWithoutMoving = false;
   mScaleUniformly = false;
}

bool LevelBuilderSelectionTool::isArrowKey(U8 keyCode)
{
   return keyCode == KEY_LEFT || keyCode == KEY_UP || keyCode == KEY_RIGHT || keyCode == KEY_DOWN;
}

//-----------------------------------------------------------------------------
// Mouse.

bool LevelBuilderSelectionTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   mChanged = false;
   mMouseHeld = true;
   mMouseDownPoint = event.mousePoint;
   // A press whose release never came leaves no step open.
   dropPending();
   clearDragFlags();

   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   k2dSceneObjectSet* set = acquiredSet(sceneEdit);
   // With nothing acquired there is nothing to move or scale, so the press can become a click or a
   // box selection.
   if (!set)
   {
      mDragMode = DragNone;
      return false;
   }
   const RectF area = set->getBounds();
   // Distance from the press to the centre of the bounds, so the objects do not jump to the mouse.
   // With centre (20, 20) and a press at (25, 18) it is (-5, 2); dragging to (35, 28) then aims
   // the centre at (30, 30).
   mMoveOffset = Point2F(area.point.x + area.extent.x * 0.5f - event.worldPoint.x,
                         area.point.y + area.extent.y * 0.5f - event.worldPoint.y);
   // The aspect is taken once at the press, so uniform scaling does not drift as the bounds
   // change. Bounds of 40 x 20 give 2, and a height of zero falls back to 1.
   mMouseDownAspect = area.extent.y != 0.0f ? area.extent.x / area.extent.y : 1.0f;

   // Handles are tested first, then widgets, then acquired objects, so a handle wins where they
   // overlap.
   setSizingHandle(findSizingHandle(window, event.mousePoint, area));
   if (getSizingHandle() != SizingNone)
   {
      // Alt on a handle turns the objects instead of scaling them.
      if (altHeld(event.modifier))
      {
         mDragMode = DragRotate;
         // The drag compares against this rotation and vector from the press, so its rounding or
         // snapping does not build up from event to event.
         mRotationAtMouseDown = set->getRotation();
         const Point2F centre = set->getPosition();
         mRotationStartVector = Point2F(event.worldPoint.x - centre.x, event.worldPoint.y - centre.y);
         startPending(new (__FILE__, __LINE__) UndoRotateAction(sceneEdit, "Rotate Objects"), sceneEdit);
      }
      else
      {
         mDragMode = DragScale;
         startPending(new (__FILE__, __LINE__) UndoScaleAction(sceneEdit, "Scale Objects"), sceneEdit);
      }
      return false;
   }

   if (SelectionToolWidget* widget = widgetAt(window, event.mousePoint))
   {
      // The widget is just noted here. It runs on release, after a new lookup at that point, so
      // moving off it cancels the press.
      mDragMode = DragWidgetPress;
      mHoverWidget = widget;
      return false;
   }

   // The whole stack under the mouse is searched, so an acquired object can be dragged even when
   // another lies in front of it.
   for (const SimObjectPtr<k2dSceneObject>& picked : event.pickedObjects)
      if (picked && sceneEdit->isAcquired(picked))
      {
         mDragMode = DragMove;
         startPending(new (__FILE__, __LINE__) UndoMoveAction(sceneEdit, "Move Objects"), sceneEdit);
         return false;
      }
   mDragMode = DragNone;
   return false;
}

bool LevelBuilderSelectionTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (mDragMode == DragNone || mDragMode == DragWidgetPress)
   {
      // Up to a length of 1 the press still counts as a click. Beyond that it becomes a box
      // selection, and a pressed widget will not run.
      if (!(diagonal(event.dragRectNormalised) > 1.0f))
         return true;
      mDragMode = DragBoxSelect;
   }
   if (mDragMode == DragBoxSelect)
   {
      // This stays in canvas coordinates, which lets the overlay draw it without conversion.
      mSelectionRect = event.dragRectNormalised;
      return true;
   }

   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   k2dSceneObjectSet* set = acquiredSet(sceneEdit);
   if (!set)
      return false;
   // Weak references, because changing the set may run script that deletes either object before
   // the later steps use it.
   SimObjectPtr<LevelBuilderSceneEdit> edit(sceneEdit);
   SimObjectPtr<k2dSceneObjectSet> setRef(set);
   const RectF area = set->getBounds();
   Vector<k2dSceneObject*> objects;
   acquiredObjects(set, objects);

   if (mDragMode == DragMove)
   {
      for (k2dSceneObject* object : objects)
      {
         k2dSceneObject* parent = object->getMountParent();
         SimObject* path = object->mAttachedPath;
         // One object held by a mount or path outside the selection stops the whole move, as it
         // cannot leave its holder. If the holder is acquired as well, both move together and the
         // drag goes on.
         if ((parent && !sceneEdit->isAcquired(parent)) || (path && !sceneEdit->isAcquired(path)))
         {
            mMoveBlocked = true;
            return false;
         }
      }
      mMoveBlocked = false;
      // Where the centre of the bounds should go before snapping.
      const Point2F target(event.worldPoint.x + mMoveOffset.x, event.worldPoint.y + mMoveOffset.y);
      const Point2F snapped = snapPosition(sceneEdit, area.extent, target);
      // Noted before the move, since its scripts may remove this tool. The release keeps the undo
      // step only if this is set.
      mChanged = true;
      set->setPosition(snapped.x, snapped.y);
      if (edit && !isRemoved())
         edit->onObjectSpatialChanged();
      return true;
   }

   if (mDragMode == DragScale)
   {
      bool keepPosition = false, keepAspect = false;
      bool mountedOrPathed = false, offAxis = false;
      for (k2dSceneObject* object : objects)
      {
         if (object->getMountParent() || object->mAttachedPath)
            mountedOrPathed = true;
         if (rotatedOffAxis(object->getRotation()))
            offAxis = true;
      }
      // Mounted or pathed objects force the centre to stay, and Ctrl asks for the same. The flag
      // records just the forced case, so the tooltip does not appear for a held key.
      mScaleWithoutMoving = mountedOrPathed;
      keepPosition = mountedOrPathed || ctrlHeld(event.modifier);
      // Objects turned off the axes force a fixed aspect, and Shift asks for it. Again only the
      // forced case is flagged for the tooltip.
      mScaleUniformly = offAxis;
      keepAspect = offAxis || shiftHeld(event.modifier);

      const Point2F centre(area.point.x + area.extent.x * 0.5f, area.point.y + area.extent.y * 0.5f);
      Point2F newSize, newCentre;
      bool flipX = false, flipY = false;
      resizeBounds(sceneEdit, area.extent, centre, event.worldPoint, keepPosition, keepAspect, mMouseDownAspect,
                   newSize, newCentre, flipX, flipY);
      mChanged = true;
      // Moving members may run script (a target reached): the set, the scene
      // edit or this tool may go on the way.
      set->setSize(newSize.x, newSize.y);
      // The centre moves only when it is free to. It follows the size change, which may already
      // have deleted the set.
      if (!keepPosition && setRef && !isRemoved())
         setRef->setPosition(newCentre.x, newCentre.y);
      if (flipX && setRef && !isRemoved())
         setRef->setFlipX();
      if (flipY && setRef && !isRemoved())
         setRef->setFlipY();
      if (edit && !isRemoved())
         edit->onObjectSpatialChanged();
      return true;
   }

   if (mDragMode == DragRotate)
   {
      mChanged = true;
      const F32 current = set->getRotation();
      const Point2F centre = set->getPosition();
      const Point2F vector(event.worldPoint.x - centre.x, event.worldPoint.y - centre.y);
      // Works in degrees from the state at the press and gives the rotation the set should now
      // have, snapping included.
      const F32 rotation = snapRotation(sceneEdit, mRotationAtMouseDown, mRotationStartVector, vector);
      // The set is given the remaining turn in radians, not the final angle: from a current 30 to
      // a wanted 45 degrees it gets 15 * Pi / 180, about 0.262.
      set->setRotation(rotation * Pi / 180.0f - current * Pi / 180.0f);
      if (edit && !isRemoved())
         edit->onObjectSpatialChanged();
      return true;
   }
   return false;
}

bool LevelBuilderSelectionTool::onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   mMouseHeld = false;
   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   const bool shift = shiftHeld(event.modifier), ctrl = ctrlHeld(event.modifier);

   // With whole pixels, a length below 1 means the mouse is exactly where it was pressed. One
   // pixel of movement is handled as a move further down.
   if (mDragMode == DragMove && !shift && !event.pickedObjects.empty() && diagonal(event.dragRectNormalised) < 1.0f)
   {
      // A click on an acquired object: nothing moved, no step.
      dropPending();
      if (!sceneEdit)
         return false;
      // Releasing an object and stepping through a stack change the
      // selection: recorded like any other change of it.
      SimObjectPtr<LevelBuilderSceneEdit> edit(sceneEdit);
      if (ctrl)
      {
         mDragMode = DragNone;
         if (k2dSceneObject* first = event.firstPickedObject)
         {
            UndoSelectAction* action = beginSelect(sceneEdit);
            // Read before the object is released, because it decides whether the step is worth
            // keeping. The front object need not be the acquired one that started the drag.
            const bool wasAcquired = sceneEdit->isAcquired(first);
            sceneEdit->clearAcquisition(first);
            endSelect(action, edit, wasAcquired);
         }
      }
      else if (event.pickedObjects.size() == 1)
      {
         // Scripts hear of a double click only when a single object lies under the mouse; a stack
         // is stepped through instead.
         if (event.mouseClickCount == 2)
            if (k2dSceneObject* object = event.pickedObjects.front())
               Con::executeArgs(sceneEdit, 2, "onObjectDoubleClicked", object->getIdString());
      }
      else
      {
         mDragMode = DragNone;
         UndoSelectAction* action = beginSelect(sceneEdit);
         const bool changed = cycleStack(sceneEdit, event);
         // The weak pointer is passed on, so endSelect gets null if a callback deleted the scene
         // edit, and then destroys the action.
         endSelect(action, edit, changed);
      }
      return false;
   }

   switch (mDragMode)
   {
      case DragMove:
      {
         // A move that stayed blocked left mChanged false, so its step is destroyed.
         finishPending(sceneEdit, mChanged);
         if (!isRemoved() && window && !window->isRemoved())
            refreshWidgetBar(window, event);
         clearDragFlags();
         break;
      }
      case DragScale:
      case DragRotate:
         mDragMode = DragNone;
         finishPending(sceneEdit, mChanged);
         break;
      case DragBoxSelect:
         // Box and click share one routine; the last argument says which part of the event to
         // read.
         selectByClickOrBox(sceneEdit, event, true);
         if (!isRemoved())
            mDragMode = DragNone;
         break;
      case DragNone:
         selectByClickOrBox(sceneEdit, event, false);
         break;
      case DragWidgetPress:
      {
         SimObjectPtr<LevelBuilderSceneWindow> windowRef(window);
         if (barObjectAcquired())
            if (SelectionToolWidget* widget = widgetAt(window, event.mousePoint))
            {
               SimObjectPtr<SelectionToolWidget> widgetRef(widget);
               widget->invoke(sceneEdit, mWidgetObject);
               // The widget may have removed this tool, so no member is touched after that.
               if (isRemoved())
                  return false;
            }
         // The window is checked through its weak reference, as the widget's command may have
         // closed it.
         if (windowRef && !windowRef->isRemoved())
            refreshWidgetBar(windowRef, event);
         clearDragFlags();
         dropPending();
         break;
      }
      default:
         break;
   }
   return false;
}

// Records the selection before a change. The caller owns the action and must pass it to endSelect
// exactly once, on every path, or it leaks.
UndoSelectAction* LevelBuilderSelectionTool::beginSelect(LevelBuilderSceneEdit* sceneEdit)
{
   UndoSelectAction* action = new (__FILE__, __LINE__) UndoSelectAction(sceneEdit, "Select Objects");
   Vector<k2dSceneObject*> before;
   acquiredObjects(sceneEdit->getAcquiredObjects(), before);
   for (k2dSceneObject* object : before)
      action->addBefore(object);
   return action;
}

void LevelBuilderSelectionTool::endSelect(UndoSelectAction* action, LevelBuilderSceneEdit* sceneEdit, bool changed)
{
   // Acquisition callbacks may have deleted the scene edit or this tool.
   if (!sceneEdit || sceneEdit->isRemoved() || isRemoved())
   {
      UndoAction::destroy(action);
      return;
   }
   // The selection is read again here, so changes made by acquisition callbacks are part of the
   // step.
   Vector<k2dSceneObject*> after;
   acquiredObjects(sceneEdit->getAcquiredObjects(), after);
   for (k2dSceneObject* object : after)
      action->addAfter(object);
   // The step is kept only if the selection changed and recording is switched on. Otherwise it is
   // destroyed, as nobody else owns it.
   if (changed && mUndoSelections)
      action->addToManager(sceneEdit->getUndoManager());
   else
      UndoAction::destroy(action);
}

// Moves the selection to the object after the first acquired one in pick order, wrapping at the
// end. In a stack A, B, C an acquired B leads to C, and an acquired C leads to (2 + 1) % 3 = 0,
// which is A. False means that no picked object was acquired.
bool LevelBuilderSelectionTool::cycleStack(LevelBuilderSceneEdit* sceneEdit, const EditorEvent& event)
{
   const std::vector<SimObjectPtr<k2dSceneObject>>& picked = event.pickedObjects;
   for (size_t i = 0; i < picked.size(); i++)
   {
      if (!picked[i] || !sceneEdit->isAcquired(picked[i]))
         continue;
      // Held weakly before the old selection is let go, since callbacks of the release may delete
      // the next object.
      SimObjectPtr<k2dSceneObject> next(picked[(i + 1) % picked.size()].get());
      SimObjectPtr<LevelBuilderSceneEdit> edit(sceneEdit);
      sceneEdit->clearAcquisition(nullptr);
      if (edit && next && !isRemoved())
         edit->acquireObject(next);
      return true;
   }
   return false;
}

// Without a key the new objects replace the selection. Shift adds to it, and Ctrl in a box also
// releases those already acquired. A Ctrl click on an acquired object does not get here, as
// onMouseUp handles it.
void LevelBuilderSelectionTool::selectByClickOrBox(LevelBuilderSceneEdit* sceneEdit, const EditorEvent& event, bool box)
{
   if (!sceneEdit)
      return;
   const bool shift = shiftHeld(event.modifier), ctrl = ctrlHeld(event.modifier);
   // Acquisition callbacks may delete the scene edit, this tool or objects.
   SimObjectPtr<LevelBuilderSceneEdit> edit(sceneEdit);
   // Asked before each use of the scene edit in the loop, because one acquisition can end the
   // whole operation.
   auto alive = [&]() { return edit && !edit->isRemoved() && !isRemoved(); };

   UndoSelectAction* action = beginSelect(sceneEdit);
   bool changed = false;
   if (!shift && !ctrl)
   {
      // Read before clearing, so a click on empty ground counts as a change only if something was
      // selected.
      changed = sceneEdit->getAcquiredObjectCount() > 0;
      sceneEdit->clearAcquisition(nullptr);
   }

   if (box)
   {
      const RectF& r = event.dragRectWorld;
      for (const SimObjectPtr<k2dSceneObject>& ref : event.objectsInDragRect)
      {
         if (!alive())
            break;
         k2dSceneObject* object = ref;
         if (!object)
            continue;
         if (mFullContainSelect)
         {
            const RectF& o = object->getWorldBoundingRect();
            // The comparison is strict on all four sides. In a box from 0 to 10, an object from 0
            // to 5 touches the edge and is left out, while one from 1 to 5 is taken.
            if (!(r.point.x < o.point.x && r.point.y < o.point.y &&
                  o.point.x + o.extent.x < r.point.x + r.extent.x && o.point.y + o.extent.y < r.point.y + r.extent.y))
               continue;
         }
         // After a plain box the old selection is already gone, so objects are just added. With
         // Shift and Ctrl together Shift wins, and acquired objects stay acquired.
         if (!edit->isAcquired(object))
         {
            edit->acquireObject(object);
            changed = true;
         }
         else if (ctrl && !shift)
         {
            edit->clearAcquisition(object);
            changed = true;
         }
      }
   }
   else if (k2dSceneObject* first = event.firstPickedObject)
   {
      if (alive() && !edit->isAcquired(first))
      {
         edit->acquireObject(first);
         changed = true;
      }
   }

   // Runs even after the scene edit or the tool has gone, because the action still has to be
   // destroyed.
   endSelect(action, edit, changed);
   if (!isRemoved())
      mDragMode = DragNone;
}

bool LevelBuilderSelectionTool::onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   // The bar is refreshed before widgetAt looks for a widget under the mouse, so the lookup uses
   // the bar's present state.
   refreshWidgetBar(window, event);
   mHoverWidget = nullptr;
   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   mHoverObject = nullptr;
   const std::vector<SimObjectPtr<k2dSceneObject>>& picked = event.pickedObjects;
   if (!picked.empty())
   {
      for (size_t i = 0; i < picked.size(); i++)
         if (picked[i] && sceneEdit && sceneEdit->isAcquired(picked[i]))
         {
            // Shows the object that a click would select next, by the same rule as cycleStack. A
            // lone acquired object gives itself, and the overlay does not outline acquired objects
            // as hovered.
            mHoverObject = picked[(i + 1) % picked.size()].get();
            return false;
         }
      mHoverObject = picked.front().get();
   }
   // Reached only when no acquired object lies under the mouse; otherwise the hover widget stays
   // null.
   mHoverWidget = widgetAt(window, event.mousePoint);
   return false;
}

//-----------------------------------------------------------------------------
// Keys.

bool LevelBuilderSelectionTool::nudge(LevelBuilderSceneWindow* window, const ControlEvent& event)
{
   // Moves the set one step for an arrow key, with up as negative y. An arrow counts as used even
   // with nothing acquired, and other keys return false.
   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   S32 dx = 0, dy = 0;
   switch (event.keyCode)
   {
      case KEY_LEFT: dx = -1; break;
      case KEY_UP: dy = -1; break;
      case KEY_RIGHT: dx = 1; break;
      case KEY_DOWN: dy = 1; break;
      default: return false;
   }
   mChanged = true;
   k2dSceneObjectSet* set = acquiredSet(sceneEdit);
   if (!set)
      return true;
   SimObjectPtr<LevelBuilderSceneEdit> edit(sceneEdit);
   // Shift is passed on to nudgePosition, which decides the length of the step.
   const Point2F position = nudgePosition(set->getPosition(), dx, dy, shiftHeld(event.modifier));
   set->setPosition(position.x, position.y);
   if (edit && !isRemoved())
      edit->onObjectSpatialChanged();
   return true;
}

bool LevelBuilderSelectionTool::onKeyDown(LevelBuilderSceneWindow* window, const ControlEvent& event)
{
   // The mouse drag owns the pending step now, and a key would close or replace it.
   if (mMouseHeld)
      return false;
   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   if (isArrowKey(event.keyCode))
   {
      // A second arrow pressed before the first was released: the first
      // key's step is handed over, so each press stays one step.
      if (mPendingAction)
         finishPending(mPendingSceneEdit, mChanged && acquiredSet(mPendingSceneEdit));
      mChanged = false;
      // Opened before the first nudge so that the step starts from the old positions. Repeats add
      // to it: one press with nine repeats moves ten times and is undone at once.
      startPending(new (__FILE__, __LINE__) UndoMoveAction(sceneEdit, "Nudge Objects"), sceneEdit);
      return nudge(window, event);
   }
   mChanged = false;
   if (event.keyCode == KEY_DELETE)
   {
      if (sceneEdit)
         sceneEdit->deleteAcquiredObjects();
      // The hovered object may have been among those deleted, so the overlay must not go on using
      // it.
      mHoverObject = nullptr;
      return true;
   }
   return false;
}

bool LevelBuilderSelectionTool::onKeyAutoRepeat(LevelBuilderSceneWindow* window, const ControlEvent& event)
{
   if (mMouseHeld || !isArrowKey(event.keyCode))
      return false;
   return nudge(window, event);
}

bool LevelBuilderSelectionTool::onKeyRelease(LevelBuilderSceneWindow* window, const ControlEvent& event)
{
   if (mMouseHeld || !isArrowKey(event.keyCode))
      return false;
   // The step goes to the scene edit it was opened for, even if the window has been given another
   // since. The window's own is used when that one is gone.
   LevelBuilderSceneEdit* sceneEdit = mPendingSceneEdit ? mPendingSceneEdit.get() : sceneEditOf(window);
   // If the objects were deleted while the key was down, the step is dropped. A second arrow's
   // release finds nothing pending and does nothing.
   finishPending(sceneEdit, mChanged && acquiredSet(sceneEdit));
   return false;
}

//-----------------------------------------------------------------------------
// Overlay.

void LevelBuilderSelectionTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   if (!window)
      return;
   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   k2dSceneObject* hover = mHoverObject;
   if (hover && !(sceneEdit && sceneEdit->isAcquired(hover)))
   {
      RectI rect = window->getObjectWindowRect(hover);
      // The rectangle comes in window coordinates and is drawn in canvas coordinates, so its point
      // is shifted. The size needs no change.
      rect.point = window->localToScreen(rect.point);
      qgl::strokeRect(rect, mHoverColor);
   }

   drawWidgetBar(window);

   // The press point is kept relative to the window, so the tooltip stays with it if the window
   // moves.
   const Point2I messagePoint = window->localToScreen(mMouseDownPoint);
   // At most one of these is drawn. When both scale limits apply, the message about not moving
   // wins.
   if (mDragMode == DragBoxSelect)
      qgl::strokeRect(mSelectionRect, mSelectionColor);
   else if (mDragMode == DragMove && mMoveBlocked)
      window->drawTooltip(messagePoint, kMoveBlocked);
   else if (mDragMode == DragScale && mScaleWithoutMoving)
      window->drawTooltip(messagePoint, kScaleWithoutMoving);
   else if (mDragMode == DragScale && mScaleUniformly)
      window->drawTooltip(messagePoint, kScaleUniformly);

   // Fetching the set here also renews its bounds, so the handles follow objects moved by undo or
   // script since the last drawing.
   k2dSceneObjectSet* set = acquiredSet(sceneEdit);
   if (!set)
      return;
   Vector<k2dSceneObject*> objects;
   acquiredObjects(set, objects);
   for (k2dSceneObject* object : objects)
   {
      RectI rect = window->getObjectWindowRect(object);
      rect.point = window->localToScreen(rect.point);
      qgl::strokeRect(rect, mSelectionColor);
   }
   // One group of handles surrounds the whole selection, while the outlines above belong to the
   // single objects.
   drawSizingHandles(window, set->getBounds());
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderSelectionTool, RefreshWidgets, void, 2, 2, "%tool.refreshWidgets")
{
   // The refresh consists of setting the current widget object again.
   object->setWidgetObject(object->getWidgetObject());
}

ConsoleMethod(LevelBuilderSelectionTool, addWidget, void, 3, 3, "%tool.addWidget(widget)")
{
   ScriptNumbers numbers("LevelBuilderSelectionTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // A missing object and one of another class both end as null, so both give the warning and add
   // nothing.
   SelectionToolWidget* widget = dynamic_cast<SelectionToolWidget*>(Sim::lookupObject(argv[2]));
   if (!widget)
   {
      Con::warn("Invalid widget past to LevelBuilderSelectionTool::addWidget");
      return;
   }
   object->addWidget(widget);
}

ConsoleMethod(LevelBuilderSelectionTool, setFullContainSelect, void, 3, 3, "%tool.setFullContainSelect(true/false)")
{
   ScriptNumbers numbers("LevelBuilderSelectionTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Read when a box selection is released, so a change during the drag still applies to that box.
   object->setFullContainSelect(strToBool(argv[2]));
}

ConsoleMethod(LevelBuilderSelectionTool, getFullContainSelect, bool, 2, 2, "%tool.getFullContainSelect()")
{
   return object->getFullContainSelect();
}

ConsoleMethod(LevelBuilderSelectionTool, setUndoSelections, void, 3, 3, "%tool.setUndoSelections(true/false)")
{
   ScriptNumbers numbers("LevelBuilderSelectionTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Looked at when a selection change ends. Changes made while it was off are not recorded later.
   object->setUndoSelections(strToBool(argv[2]));
}

ConsoleMethod(LevelBuilderSelectionTool, getUndoSelections, bool, 2, 2, "%tool.getUndoSelections()")
{
   return object->getUndoSelections();
}
