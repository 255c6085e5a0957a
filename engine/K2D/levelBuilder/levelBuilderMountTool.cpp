// The mount tool: the snapping preview, the click that mounts, attaches or
// moves, dismounting, and the script methods.
#include "K2D/levelBuilder/levelBuilderMountTool.h"

#include "K2D/k2dPath.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderMountActions.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/event.h"

#include <cmath>
#include <cstdio>

// Runs an edit of one scene object, from editObject, which saves its alpha and position, through
// mouse moves that preview a snapped place, to endEdit, which restores the alpha and tells script.
// A click tries the picked objects in order for a path node or a mount, records the matching undo
// step and ends the edit without a second one; the other endings go through finishEdit, which
// records a move if there was one. Steps recorded here undo to mSavedPosition, except those of
// recordDismount, which works without an edit. Calls into the scene can run script that deletes
// objects or the tool, so many pointers are watched and tested again afterwards.
IMPLEMENT_CONOBJECT(LevelBuilderMountTool);

namespace
{
   // Both shift bits together: the test is for any overlap, so either key alone turns snapping
   // off.
   const U8 kShift = SI_LSHIFT | SI_RSHIFT;

   F32 distance(const Point2F& a, const Point2F& b)
   {
      const F32 dx = a.x - b.x, dy = a.y - b.y;
      return std::sqrt(dx * dx + dy * dy);
   }

   // The candidate c moves to p when p is strictly nearer to the cursor.
   void consider(const Point2F& cursor, const Point2F& p, Point2F& c, bool& found)
   {
      // Strictly nearer, so of two points at the same distance the one offered first stays.
      if (distance(p, cursor) < distance(c, cursor))
      {
         c = p;
         found = true;
      }
   }

   F32 blendAlpha(k2dSceneObject* object)
   {
      return object->getBlendColour().alpha;
   }

   void setBlendAlpha(k2dSceneObject* object, F32 alpha)
   {
      // The whole colour is read and written back so that only its alpha changes.
      ColorF colour = object->getBlendColour();
      colour.alpha = alpha;
      object->setBlendColour(colour);
   }
}

LevelBuilderMountTool::LevelBuilderMountTool() : mSavedBlendAlpha(1.0f), mSavedPosition(0.0f, 0.0f)
{
   mToolName = gStringTable->intern("Mount Tool");
   mHandleSize = 8;
}

void LevelBuilderMountTool::onRemove()
{
   // A tool deleted in the middle of an edit gives the object its look back.
   endEdit(true);
   Parent::onRemove();
}

k2dSceneObject* LevelBuilderMountTool::getEditedObject() const
{
   return mEditedObject;
}

LevelBuilderSceneWindow* LevelBuilderMountTool::getEditWindow() const
{
   return mEditWindow;
}

// True only in the window the tool was activated in and while the edited object still exists. The
// mouse handlers ask this first and pass the event on with false otherwise.
bool LevelBuilderMountTool::handles(LevelBuilderSceneWindow* window) const
{
   return mEditedObject && window && window == mEditWindow.get();
}

// Null once the edit window is gone, so callers must test the result.
LevelBuilderSceneEdit* LevelBuilderMountTool::sceneEdit() const
{
   LevelBuilderSceneWindow* window = mEditWindow;
   return window ? window->getSceneEdit() : nullptr;
}

//-----------------------------------------------------------------------------
// Activation and edits.

bool LevelBuilderMountTool::activateTool(LevelBuilderSceneWindow* window)
{
   if (!Parent::activateTool(window))
      return false;
   // The bit is added to the mask, leaving the scene's other debug bits as they are;
   // deactivateTool takes out the same bit.
   if (k2dSceneGraph* graph = window->getSceneGraph())
      graph->setDebugMask(graph->getDebugMask() | DebugBit);
   mEditWindow = window;
   mEditedObject = nullptr;
   return true;
}

void LevelBuilderMountTool::deactivateTool()
{
   HandlerGuard guard(this);
   // Must come before mEditWindow is cleared: endEdit returns at once without a window, and the
   // object would stay half transparent with its move unrecorded.
   finishEdit();
   if (LevelBuilderSceneWindow* window = mEditWindow)
      if (k2dSceneGraph* graph = window->getSceneGraph())
         graph->setDebugMask(graph->getDebugMask() & ~DebugBit);
   mEditedObject = nullptr;
   mEditWindow = nullptr;
   Parent::deactivateTool();
}

void LevelBuilderMountTool::editObject(k2dSceneObject* object)
{
   if (!object)
      return;
   // The alpha is read before it is halved below, and the position before the mouse can move the
   // object. endEdit and the undo steps rely on both values.
   mSavedBlendAlpha = blendAlpha(object);
   setBlendAlpha(object, 0.5f);
   mSavedPosition = object->getPosition();
   mEditedObject = object;
}

void LevelBuilderMountTool::finishEdit()
{
   endEdit(true);
}

// Records a step from mSavedPosition to where the object stands now, so it must run before another
// edit overwrites the saved position. Without a scene edit there is no history and nothing is
// recorded.
void LevelBuilderMountTool::recordMove(k2dSceneObject* object)
{
   LevelBuilderSceneEdit* edit = sceneEdit();
   if (!edit || !object)
      return;
   UndoMountMoveAction* action = new (__FILE__, __LINE__)
      UndoMountMoveAction(edit, object, mSavedPosition, object->getPosition());
   action->addToManager(edit->getUndoManager());
}

// Does nothing when no object is edited or the window is gone, so it may be called again after an
// edit has ended. A click passes false because it has already recorded its own step, and a second
// one would make the user undo twice.
void LevelBuilderMountTool::endEdit(bool recordMoved)
{
   k2dSceneObject* object = mEditedObject;
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!object || !window)
      return;
   HandlerGuard guard(this);
   // Cleared first: the script the notices run may start another edit.
   mEditedObject = nullptr;
   SimObjectPtr<k2dSceneObject> watch(object);
   SimObjectPtr<LevelBuilderSceneEdit> edit(window->getSceneEdit());
   // Taken now because the object may be deleted before the script callback that reports its id.
   const SimId id = object->getId();
   setBlendAlpha(object, mSavedBlendAlpha);
   // An edit ended without a click leaves the object where the mouse put
   // it: that move is a step of its own.
   const Point2F position = object->getPosition();
   if (recordMoved && (position.x != mSavedPosition.x || position.y != mSavedPosition.y))
      recordMove(object);
   if (edit && watch)
      edit->onObjectChanged(watch);
   // The notice above may have run script that deleted this tool; the callback is made only on a
   // tool still registered.
   if (guard.gone() || !isProperlyAdded() || isRemoved())
      return;
   // Room enough: the longest 32-bit value, -2147483648, takes 11 characters and the terminator.
   char text[16];
   std::snprintf(text, sizeof(text), "%d", S32(id));
   Con::executeArgs(this, 2, "onFinishEdit", text);
}

bool LevelBuilderMountTool::onAcquire(k2dSceneObject* object)
{
   if (!mEditWindow || !Parent::onAcquire(object))
      return false;
   LevelBuilderSceneWindow* window = mEditWindow;
   // With an edit under way, a newly acquired object replaces the edited one only when this tool
   // is the window's override tool. Otherwise the edit goes on and the acquisition is still
   // accepted.
   if (!mEditedObject || window->getToolOverride() == this)
   {
      HandlerGuard guard(this);
      SimObjectPtr<k2dSceneObject> target(object);
      finishEdit();
      // Finishing the old edit can run script. If that deleted the tool the answer is false; if it
      // deleted only the new object the answer is true, with no edit started.
      if (guard.gone() || !target)
         return !guard.gone();
      editObject(target);
   }
   return true;
}

void LevelBuilderMountTool::onRelinquish(k2dSceneObject* object)
{
   // Only the release of the edited object ends the edit; letting go of another one leaves it
   // running.
   if (mEditWindow && object && object == mEditedObject.get())
      finishEdit();
   Parent::onRelinquish(object);
}

bool LevelBuilderMountTool::onRightMouseDown(LevelBuilderSceneWindow* window, const EditorEvent&)
{
   if (!handles(window))
      return false;
   finishEdit();
   return true;
}

//-----------------------------------------------------------------------------
// The preview and the click.

bool LevelBuilderMountTool::onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   k2dSceneObject* edited = mEditedObject;
   const Point2F cursor = event.worldPoint;
   Point2F candidate(cursor.x + SnapReach, cursor.y);
   bool found = false;
   if (!(event.modifier & kShift))
   {
      for (const SimObjectPtr<k2dSceneObject>& picked : event.pickedObjects)
      {
         k2dSceneObject* object = picked;
         if (!object || object == edited)
            continue;
         if (k2dPath* path = dynamic_cast<k2dPath*>(object))
         {
            for (S32 j = 0; j < path->getNodeCount(); j++)
            {
               const k2dPathNode& node = path->getNode(j);
               consider(cursor, Point2F(node.x, node.y), candidate, found);
            }
            // A path offers its nodes only, never its link points or centre.
            continue;
         }
         // Link points where the object now stands (the still scene does not
         // move them along with an object placed in the editor).
         object->calculateMountNodes();
         for (const k2dMountNode& node : object->mMountNodes)
            consider(cursor, Point2F(node.worldPosition.x, node.worldPosition.y), candidate, found);
         // An object's centre is a mount point only when it has no link
         // points, and only while nothing nearer was found.
         if (!found && object->mMountNodes.empty())
            consider(cursor, object->getPosition(), candidate, found);
      }
   }
   // The starting candidate is no real mount point, so without a find the object goes to the
   // cursor itself.
   edited->setPosition(found ? candidate : cursor);
   if (LevelBuilderSceneEdit* edit = window->getSceneEdit())
      edit->onObjectSpatialChanged(edited);
   return true;
}

bool LevelBuilderMountTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   HandlerGuard guard(this);
   SimObjectPtr<k2dSceneObject> edited(mEditedObject);
   SimObjectPtr<LevelBuilderSceneEdit> edit(window->getSceneEdit());
   if (!edit)
      return false;
   // Set when a path node was hit but no new attachment came of it; the search then stops and the
   // click counts as a move.
   bool refused = false;
   for (const SimObjectPtr<k2dSceneObject>& picked : event.pickedObjects)
   {
      k2dSceneObject* target = picked;
      if (!target || target == edited.get())
         continue;
      if (k2dPath* path = dynamic_cast<k2dPath*>(target))
      {
         const Point2F at = edited->getPosition();
         // An object already on a path is not attached to another.
         const bool onPath = edited->mAttachedPath.get() != nullptr;
         for (S32 j = 0; j < path->getNodeCount(); j++)
         {
            const k2dPathNode& node = path->getNode(j);
            // The object must sit on the node, as it does after the preview snapped it there. The
            // small tolerance absorbs rounding, and the negated test also rejects a distance that
            // is not a number.
            if (!(distance(Point2F(node.x, node.y), at) < 0.0001f))
               continue;
            SimObjectPtr<k2dPath> pathRef(path);
            // The node hit and the one before it are passed as a pair: node 3 gives 3 and 2, node
            // 0 gives 0 and -1.
            path->attachObject(edited, 10.0f, 1, true, j, j - 1, k2dPath::WRAP, -1, false);
            if (!edited || !pathRef || onPath || !pathRef->findAttachedObject(edited))
            {
               refused = true;   // the object rides a path already: no attach step
               break;
            }
            UndoPathAttachAction* action = new (__FILE__, __LINE__) UndoPathAttachAction(edit);
            // Undo returns the object to where the edit began, not to the node the preview had
            // moved it to.
            action->setPosition(mSavedPosition);
            // Must follow attachObject, because the settings are read from the path's record of
            // the object.
            action->setAttachment(edited, pathRef);
            action->addToManager(edit->getUndoManager());
            edit->onObjectChanged(edited);
            if (edit && pathRef)
               edit->onObjectChanged(pathRef);
            if (!guard.gone())
               endEdit(false);
            return true;
         }
         // The object was deleted while being attached; the click is used up and there is nothing
         // left to record.
         if (!edited)
            return true;
         if (refused)
            break;
         // No node of this path lies under the object, so the next picked object gets its chance.
         continue;
      }
      // The offset in the target's box, as the target's flips show it.
      Point2F offset = target->getLocalPoint(edited->getPosition());
      // A local point of (0.5, 0.25) on a target flipped in x becomes (-0.5, 0.25).
      if (target->getFlipX())
         offset.x = -offset.x;
      if (target->getFlipY())
         offset.y = -offset.y;
      SimObjectPtr<k2dSceneObject> targetRef(target);
      // The settings here must match those given to setMount below, or redo would mount the object
      // differently from the click.
      const S32 id = edited->mount(target, k2dVector(offset), 0.0f, true, true, false, false);
      if (!edited || !edit)
         return true;
      if (id == -1 || !targetRef)
         break;   // refused (reported by the object): the object only moved
      UndoMountAction* action = new (__FILE__, __LINE__) UndoMountAction(edit);
      action->setPosition(mSavedPosition);
      action->setMount(edited, targetRef, offset, 0.0f, true, true, false, false);
      action->addToManager(edit->getUndoManager());
      edit->onObjectChanged(edited);
      if (edit && targetRef)
         edit->onObjectChanged(targetRef);
      if (!guard.gone())
         endEdit(false);
      return true;
   }
   // Reached when no picked object took the edited one, by refusal or because none was suitable.
   if (!edited || !edit)
      return true;
   // Nothing took the object: it stays where the preview put it.
   UndoMountMoveAction* action =
      new (__FILE__, __LINE__) UndoMountMoveAction(edit, edited, mSavedPosition, edited->getPosition());
   action->addToManager(edit->getUndoManager());
   endEdit(false);
   return true;
}

//-----------------------------------------------------------------------------
// Dismounting.

void LevelBuilderMountTool::dismountObject(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object)
{
   recordDismount(sceneEdit, object, true);
}

bool LevelBuilderMountTool::recordDismount(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object,
                                           bool updateAfter)
{
   if (!sceneEdit || !object)
      return false;
   SimObjectPtr<k2dSceneObject> watch(object);
   SimObjectPtr<LevelBuilderSceneEdit> edit(sceneEdit);
   UndoAction* action = nullptr;
   SimObjectPtr<SimObject> former;
   // The mount is looked at first, so an object with both a mount parent and a path loses only its
   // mount in this call.
   if (k2dSceneObject* parent = object->getMountParent())
   {
      UndoDismountAction* dismount = new (__FILE__, __LINE__) UndoDismountAction(sceneEdit);
      // Parent, offset and settings are copied before dismount() ends the mount, since undo needs
      // them to restore it.
      dismount->setMount(object, parent, object->mMountOffset, object->mMountForce, object->mMountTrackRotation,
                         true, object->mMountOwned, object->mMountInheritAttributes);
      former = parent;
      action = dismount;
      object->dismount();
   }
   else if (k2dPath* path = dynamic_cast<k2dPath*>(object->mAttachedPath.get()))
   {
      UndoPathDetachAction* detach = new (__FILE__, __LINE__) UndoPathDetachAction(sceneEdit);
      // Must come before detachObject: the settings are read from the path's record, and without
      // one only defaults would be kept.
      detach->setAttachment(object, path);
      former = path;
      action = detach;
      path->detachObject(object);
   }
   else
      return false;
   // The step has not been handed to a history yet, so it is destroyed here when script deleted
   // the object.
   if (!watch)
   {
      UndoAction::destroy(action);
      return false;
   }
   // An object at (3, 4) goes to (13, 14). The step stores this place, so redo puts the object
   // here again.
   const Point2F position(object->getPosition().x + 10.0f, object->getPosition().y + 10.0f);
   object->setPosition(position);
   // The step is one of the two kinds made above, so when it is not a mount step the cast to the
   // path kind holds.
   if (UndoMountBaseAction* mount = dynamic_cast<UndoMountBaseAction*>(action))
      mount->setPosition(position);
   else
      static_cast<UndoPathBaseAction*>(action)->setPosition(position);
   action->addToManager(sceneEdit->getUndoManager());
   edit->onObjectChanged(object);
   if (edit && former)
      edit->onObjectChanged(former);
   // The step is recorded by now, so the result is true even when the update is skipped or an
   // object has gone.
   if (!updateAfter || !edit || !watch)
      return true;
   watch->updateSpatialConfig(true);
   edit->updateAcquiredObjectSet();
   return true;
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderMountTool, editObject, void, 3, 3, "Selects an object for editing.")
{
   ScriptNumbers numbers("LevelBuilderMountTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // An unknown name and an object of another class both give null here and end in the warning.
   k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[2]));
   if (!sceneObject)
   {
      Con::warn("Invalid object past to LevelBuilderMountTool::editObject");
      return;
   }
   object->editObject(sceneObject);
}

ConsoleMethod(LevelBuilderMountTool, finishEdit, void, 2, 2, "Applies changes and ends editing of an object.")
{
   object->finishEdit();
}

ConsoleMethod(LevelBuilderMountTool, dismountObject, void, 4, 4, "Dismounts an object.")
{
   ScriptNumbers numbers("LevelBuilderMountTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   (void)object;
   // The scene edit comes first and the object second. When either is not found the call does
   // nothing and gives no warning.
   LevelBuilderSceneEdit* sceneEdit = dynamic_cast<LevelBuilderSceneEdit*>(Sim::lookupObject(argv[2]));
   k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[3]));
   if (sceneEdit && sceneObject)
      LevelBuilderMountTool::dismountObject(sceneEdit, sceneObject);
}
