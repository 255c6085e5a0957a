// The scene edit: tools and their activation, event routing, acquisition,
// change notices, undo routing and the script interface of those.
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "platform/platformString.h"
#include "util/undo.h"

#include <cstdlib>

// Keeps the state an editing session shares: the registered tools, the active one, the acquired
// objects, the undo history and the last window. Window events go to the window's override tool or
// else to the active tool, and script hears of changes through callbacks that carry an object id.
// Acquiring asks the active tool for consent, then informs script and the other tools. Tools and
// callbacks may delete almost anything, so loops walk copies and references are tested again after
// such calls. History and acquired set exist from construction, are registered in onAdd and are
// made anew on demand if script deleted them.
IMPLEMENT_CONOBJECT(LevelBuilderSceneEdit);

namespace
{
   // A snapshot of the registered tools: a callback may add, remove or
   // delete tools while the list is walked.
   std::vector<SimObjectPtr<LevelBuilderBaseTool>> snapshotTools(SimSet& tools)
   {
      std::vector<SimObjectPtr<LevelBuilderBaseTool>> list;
      // Members of other types are left out, and a tool deleted during the walk reads null in the
      // copy, so callers test each entry before use.
      for (SimObject* member : tools)
         if (LevelBuilderBaseTool* tool = dynamic_cast<LevelBuilderBaseTool*>(member))
            list.emplace_back(tool);
      return list;
   }
}

LevelBuilderSceneEdit::LevelBuilderSceneEdit()
   : mGridSizeX(5.0f), mGridSizeY(5.0f), mGridVisible(true), mSnapToGridX(true), mSnapToGridY(true),
     mGridColor(0.0f, 0.0f, 0.5f, 1.0f), mFillColor(0.3f, 0.3f, 0.3f, 1.0f), mSnapThreshold(1.0f),
     mRotationSnap(false), mRotationSnapThreshold(5.0f), mRotationSnapAngle(15.0f), mGuidesVisible(true),
     mCameraVisible(true), mDesignResolution(800, 600), mCameraPosition(0.0f, 0.0f), mMousePosition(0.0f, 0.0f),
     mCameraZoom(0.0f)
{
   // Both objects are only created here. They are registered in onAdd, when the scene edit itself
   // becomes known to script.
   mUndoManager = new (__FILE__, __LINE__) UndoManager(100);
   mAcquiredObjects = new (__FILE__, __LINE__) k2dSceneObjectSet();
}

LevelBuilderSceneEdit::~LevelBuilderSceneEdit()
{
   // A scene edit that was never registered still owns its history, set
   // and bin.
   destroyOwnedObject(mUndoManager.get());
   destroyOwnedObject(mAcquiredObjects.get());
   // After a normal removal onRemove has already cleared the references and the bin, and these
   // calls find nothing to do.
   deleteRecycleBin();
}

void LevelBuilderSceneEdit::destroyOwnedObject(SimObject* object)
{
   // An object whose removal is already under way must not be deleted a second time.
   if (!object || object->isRemoved())
      return;
   // Registered objects have to leave the simulation in the regular way; one that was never
   // registered is deleted directly.
   if (object->isProperlyAdded())
      object->dispose();
   else
      object->deleteSelf();
}

bool LevelBuilderSceneEdit::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The set may be missing or already registered by now, so both are tested before it is added.
   if (k2dSceneObjectSet* set = mAcquiredObjects)
      if (!set->isProperlyAdded())
         set->addToSim();
   if (UndoManager* manager = mUndoManager)
      if (!manager->isProperlyAdded())
         manager->addToSim("LevelBuilderUndoManager");
   return true;
}

void LevelBuilderSceneEdit::onRemove()
{
   // The active tool is let go (as removing it would), so that an editor
   // built anew can activate it again.
   if (LevelBuilderBaseTool* tool = mActiveTool)
   {
      // The reference is cleared before the call, so code that runs during the deactivation sees
      // no active tool in this dying editor.
      mActiveTool = nullptr;
      tool->deactivateTool();
   }
   // The history (its manager deletes its actions) and the acquired set go
   // with the scene edit, unless a script deleted them already.
   UndoManager* manager = mUndoManager;
   k2dSceneObjectSet* set = mAcquiredObjects;
   // The fields are cleared before the objects are destroyed, so nothing that runs meanwhile can
   // reach them through the scene edit.
   mUndoManager = nullptr;
   mAcquiredObjects = nullptr;
   // The history goes before the bin. Its steps call deleteRecycled from their destructors, which
   // does nothing for a removed scene edit, so the bin is still whole when it is emptied below.
   destroyOwnedObject(manager);
   destroyOwnedObject(set);
   // What the user deleted in this editor goes with it: only its undo
   // could have brought it back.
   deleteRecycleBin();
   Parent::onRemove();
}

void LevelBuilderSceneEdit::onDeleteNotice(SimObject* object)
{
   // An object deleted while in the recycle bin leaves it.
   const S32 index = findRecycleEntry(object);
   // moveToRecycleBin asks for this notice. Notices for objects that are not in the bin give -1
   // here and only go on to the parent.
   if (index >= 0)
      removeRecycleEntry(U32(index));
   Parent::onDeleteNotice(object);
}

S32 LevelBuilderSceneEdit::findRecycleEntry(SimObject* object) const
{
   // The index found holds only until the bin next changes, because a removal moves the last
   // entry. The search also compares null references, so callers that may pass null test for it
   // first.
   for (U32 i = 0; i < mRecycleBin.size(); i++)
      if (mRecycleBin[i].object.get() == object)
         return S32(i);
   return -1;
}

void LevelBuilderSceneEdit::deleteRecycleBin()
{
   // Taken whole first: deleting an object runs its callbacks, which may
   // delete other objects of the bin (their references then read null).
   std::vector<RecycleEntry> bin;
   bin.swap(mRecycleBin);
   for (RecycleEntry& entry : bin)
      if (SimObject* object = entry.object)
      {
         // Without this the deletion would send a notice back to the scene edit for an entry that
         // is no longer in its bin.
         cancelDeleteNotice(object);
         destroyOwnedObject(object);
      }
}

void LevelBuilderSceneEdit::removeRecycleEntry(U32 index)
{
   // The last entry takes the freed place.
   if (index + 1 < mRecycleBin.size())
   {
      mRecycleBin[index].container = mRecycleBin.back().container.get();
      mRecycleBin[index].object = mRecycleBin.back().object.get();
   }
   mRecycleBin.pop_back();
}

UndoManager* LevelBuilderSceneEdit::getUndoManager()
{
   // A script that deleted the history gets a new, empty one.
   if (!mUndoManager)
   {
      UndoManager* manager = new (__FILE__, __LINE__) UndoManager(100);
      mUndoManager = manager;
      // Before registration the new manager stays unregistered, and onAdd catches up on it later.
      if (isProperlyAdded() && !isRemoved())
         manager->addToSim("LevelBuilderUndoManager");
   }
   return mUndoManager;
}

k2dSceneObjectSet* LevelBuilderSceneEdit::getAcquiredObjects()
{
   // The same rule as for the history: the result is not null, but it may be a fresh, empty set. A
   // pointer to the set taken before a callback can therefore be out of date after it.
   if (!mAcquiredObjects)
   {
      k2dSceneObjectSet* set = new (__FILE__, __LINE__) k2dSceneObjectSet();
      mAcquiredObjects = set;
      if (isProperlyAdded() && !isRemoved())
         set->addToSim();
   }
   return mAcquiredObjects;
}

U32 LevelBuilderSceneEdit::getAcquiredObjectCount()
{
   return getAcquiredObjects()->size();
}

k2dSceneObjectGroup* LevelBuilderSceneEdit::getAcquiredGroup() const
{
   return mAcquiredGroup;
}

void LevelBuilderSceneEdit::callback(const char* name, SimId id)
{
   // A scene edit that is not yet registered, or is being removed, raises no callbacks at all, so
   // callers need not test for that themselves.
   if (!isProperlyAdded() || isRemoved())
      return;
   // A 32-bit number takes at most 11 characters with its sign, plus the end mark, so 16 are
   // enough.
   char text[16];
   strFormat(text, sizeof(text), "%d", S32(id));
   Con::executeArgs(this, 2, name, text);
}

//-----------------------------------------------------------------------------
// Tools.

LevelBuilderBaseTool* LevelBuilderSceneEdit::getActiveTool() const
{
   return mActiveTool;
}

LevelBuilderBaseTool* LevelBuilderSceneEdit::getDefaultTool() const
{
   return mDefaultTool;
}

bool LevelBuilderSceneEdit::addTool(LevelBuilderBaseTool* tool, bool isDefault)
{
   // Null and duplicates are refused, so a tool is registered at most once.
   if (!tool || mTools.isMember(tool))
      return false;
   mTools.addObject(tool);
   // A later default replaces an earlier one. Adding a tool does not activate it.
   if (isDefault)
      mDefaultTool = tool;
   return true;
}

bool LevelBuilderSceneEdit::removeTool(LevelBuilderBaseTool* tool)
{
   if (!tool || !mTools.isMember(tool))
      return false;
   // If the removed tool was the default it stays noted as such, but setActiveTool refuses it
   // because it is no longer a member.
   mTools.detachObject(tool);
   if (mActiveTool.get() == tool)
   {
      tool->deactivateTool();
      mActiveTool = nullptr;
   }
   return true;
}

bool LevelBuilderSceneEdit::setActiveTool(LevelBuilderBaseTool* tool)
{
   if (!tool || !mTools.isMember(tool))
      return false;
   // The new tool is activated before the old one is let go, so a refusal leaves the current tool
   // in place. The last window may be null here if no event has come in yet.
   if (!tool->activateTool(mLastWindow))
      return false;
   HandlerGuard guard(this);
   SimObjectPtr<LevelBuilderBaseTool> newTool(tool);
   if (LevelBuilderBaseTool* previous = mActiveTool)
   {
      // The id is read first, because the old tool may be gone once it has been deactivated.
      const SimId previousId = previous->getId();
      previous->deactivateTool();
      callback("onToolDeactivate", previousId);
      if (guard.gone())
         return true;
   }
   // A deactivation callback may have deleted the new tool.
   if (!newTool)
      return false;
   // From here on events reach the new tool. The callbacks below come after the change, so a
   // script asking for the active tool gets the new one.
   mActiveTool = newTool.get();
   // A tool that keeps its own history has that one shown to the user; for the others it is the
   // scene edit's.
   UndoManager* history = newTool->ownsUndoManager() ? newTool->getUndoManager() : getUndoManager();
   callback("setHistoryUndoManager", history ? history->getId() : 0);
   if (guard.gone() || !newTool)
      return true;
   callback("onToolActivate", newTool->getId());
   return true;
}

bool LevelBuilderSceneEdit::activateDefaultTool()
{
   if (!mDefaultTool)
      return false;
   return setActiveTool(mDefaultTool);
}

//-----------------------------------------------------------------------------
// Event routing.

LevelBuilderBaseTool* LevelBuilderSceneEdit::targetTool(LevelBuilderSceneWindow* window) const
{
   // The override belongs to one window, so two windows of the same editor can be served by
   // different tools at the same time.
   if (window)
      if (LevelBuilderBaseTool* tool = window->getToolOverride())
         return tool;
   return mActiveTool;
}

bool LevelBuilderSceneEdit::onEditorEvent(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   // The window and positions are recorded even when no tool takes the event. setActiveTool and
   // break-apart use the last window later, and script can query the rest.
   mLastWindow = window;
   mMousePosition = event.worldPoint;
   // Without a window the camera values of the previous event stay.
   if (window)
   {
      mCameraPosition = window->getCurrentCameraPosition();
      mCameraZoom = window->getCurrentCamera().zoom;
   }
   LevelBuilderBaseTool* tool = targetTool(window);
   if (!tool)
      return false;
   // The tool (and script it runs) may delete itself, the window or this
   // scene edit: the tool is kept alive until it returns.
   HandlerGuard toolGuard(tool);
   switch (event.code)
   {
      case EditorEvent::MouseDown: return tool->onMouseDown(window, event);
      case EditorEvent::MouseUp: return tool->onMouseUp(window, event);
      case EditorEvent::MouseDragged: return tool->onMouseDragged(window, event);
      case EditorEvent::MouseMove: return tool->onMouseMove(window, event);
      case EditorEvent::RightMouseDown: return tool->onRightMouseDown(window, event);
      case EditorEvent::RightMouseUp: return tool->onRightMouseUp(window, event);
      case EditorEvent::RightMouseDragged: return tool->onRightMouseDragged(window, event);
      case EditorEvent::MiddleMouseDown: return tool->onMiddleMouseDown(window, event);
      case EditorEvent::MiddleMouseUp: return tool->onMiddleMouseUp(window, event);
      case EditorEvent::MiddleMouseDragged: return tool->onMiddleMouseDragged(window, event);
      case EditorEvent::MouseWheelUp: return tool->onMouseWheelUp(window, event);
      case EditorEvent::MouseWheelDown: return tool->onMouseWheelDown(window, event);
      default: return false;
   }
}

bool LevelBuilderSceneEdit::onKeyDown(LevelBuilderSceneWindow* window, const ControlEvent& event)
{
   // Keys update the last window only, not the mouse or camera values. With no tool they report
   // true, where onEditorEvent reports false.
   mLastWindow = window;
   LevelBuilderBaseTool* tool = targetTool(window);
   if (!tool)
      return true;
   HandlerGuard toolGuard(tool);
   return tool->onKeyDown(window, event);
}

bool LevelBuilderSceneEdit::onKeyAutoRepeat(LevelBuilderSceneWindow* window, const ControlEvent& event)
{
   mLastWindow = window;
   LevelBuilderBaseTool* tool = targetTool(window);
   if (!tool)
      return true;
   HandlerGuard toolGuard(tool);
   return tool->onKeyAutoRepeat(window, event);
}

bool LevelBuilderSceneEdit::onKeyRelease(LevelBuilderSceneWindow* window, const ControlEvent& event)
{
   mLastWindow = window;
   LevelBuilderBaseTool* tool = targetTool(window);
   if (!tool)
      return true;
   HandlerGuard toolGuard(tool);
   return tool->onKeyRelease(window, event);
}

void LevelBuilderSceneEdit::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   // Drawing follows the same choice of tool as events, so an overridden window shows the overlay
   // of its own tool. It leaves the last window unchanged.
   if (LevelBuilderBaseTool* tool = targetTool(window))
      tool->drawToolOverlay(window);
}

LevelBuilderSceneWindow* LevelBuilderSceneEdit::getLastWindow() const
{
   return mLastWindow;
}

void LevelBuilderSceneEdit::setLastWindow(LevelBuilderSceneWindow* window)
{
   mLastWindow = window;
}

//-----------------------------------------------------------------------------
// History.

void LevelBuilderSceneEdit::undo()
{
   // The active tool is asked first, so a step within an unfinished tool operation can be undone
   // before the scene's history is touched. The shared history moves only when the tool reports
   // that it did nothing.
   if (LevelBuilderBaseTool* tool = mActiveTool)
   {
      HandlerGuard toolGuard(tool);
      if (tool->undoOwn())
         return;
   }
   getUndoManager()->undo();
}

void LevelBuilderSceneEdit::redo()
{
   // Mirrors undo, so a step taken back by the tool is also redone by the tool.
   if (LevelBuilderBaseTool* tool = mActiveTool)
   {
      HandlerGuard toolGuard(tool);
      if (tool->redoOwn())
         return;
   }
   getUndoManager()->redo();
}

//-----------------------------------------------------------------------------
// Acquisition.

bool LevelBuilderSceneEdit::isAcquired(SimObject* object) const
{
   // The field is read directly, not through getAcquiredObjects, so asking does not create a set;
   // with no set nothing is acquired.
   return object && mAcquiredObjects && mAcquiredObjects->isMember(object);
}

bool LevelBuilderSceneEdit::acquiredAreExactly(k2dSceneObjectGroup* group)
{
   Vector<k2dSceneObject*> members;
   group->collectSceneObjects(members);
   // Both directions are checked. For a group of A and B, acquiring only A fails in this loop,
   // acquiring A, B and an outside C fails in the next, and only A with B passes.
   for (k2dSceneObject* member : members)
      if (!isAcquired(member))
         return false;
   for (SimObject* acquired : *getAcquiredObjects())
      if (!group->containsObject(acquired))
         return false;
   return true;
}

SimId LevelBuilderSceneEdit::acquiredObjectsId()
{
   // The id stands for the whole selection: the group if one is acquired as such, the set for two
   // or more objects, the object itself for one, and 0 for none.
   if (k2dSceneObjectGroup* group = mAcquiredGroup)
      return group->getId();
   k2dSceneObjectSet* set = getAcquiredObjects();
   if (set->size() >= 2)
      return set->getId();
   if (set->size() == 1)
      return set->first()->getId();
   return 0;
}

void LevelBuilderSceneEdit::acquireObject(k2dSceneObject* object)
{
   LevelBuilderBaseTool* active = mActiveTool;
   // Acquisition needs an active tool, as that tool decides whether the object is accepted.
   if (!object || !active)
      return;
   HandlerGuard guard(this);
   SimObjectPtr<k2dSceneObject> target(object);
   k2dSceneObjectSet* set = getAcquiredObjects();
   // The object joins the set before the tool is asked, so the tool already sees it there; a
   // refusal takes it out again.
   set->addObject(object);
   // The selection is changing, so an earlier group no longer describes it. It is set again below
   // if the new selection matches a group exactly.
   mAcquiredGroup = nullptr;
   if (!active->onAcquire(object))
   {
      if (target && mAcquiredObjects)
         mAcquiredObjects->detachObject(object);
      return;
   }
   if (guard.gone() || !target)
      return;
   // The set is fetched again because the tool may have run script that deleted the old one.
   set = getAcquiredObjects();
   k2dSceneObjectGroup* group = k2dSceneObjectGroup::groupOf(object);
   // For a group of A and B, acquiring A reports A alone, and acquiring B then completes the group
   // and reports the group's id. A group with a single member is reported as that object instead.
   if (group && group->size() > 1 && acquiredAreExactly(group))
   {
      mAcquiredGroup = group;
      callback("onAcquireObjectSet", group->getId());
   }
   else if (set->size() >= 2)
      callback("onAcquireObjectSet", set->getId());
   else if (set->size() == 1)
      callback("onAcquireObject", set->first()->getId());
   if (guard.gone() || !target)
      return;
   // The other tools are informed last and have no say: their results are not used.
   for (SimObjectPtr<LevelBuilderBaseTool>& tool : snapshotTools(mTools))
      if (tool && tool.get() != mActiveTool.get() && target)
         tool->onAcquire(target);
}

void LevelBuilderSceneEdit::acquireGroup(k2dSceneObjectGroup* group)
{
   if (!group || !mActiveTool)
      return;
   HandlerGuard guard(this);
   SimObjectPtr<k2dSceneObjectGroup> groupRef(group);
   Vector<k2dSceneObject*> members;
   group->collectSceneObjects(members);
   // The members are copied as references, since the tool's answer to one may delete another.
   std::vector<SimObjectPtr<k2dSceneObject>> list(members.begin(), members.end());
   for (SimObjectPtr<k2dSceneObject>& member : list)
   {
      LevelBuilderBaseTool* active = mActiveTool;
      if (guard.gone() || !active)
         return;
      // Here the tool is asked before the object joins the set, and a refused member is simply
      // left out. The member is tested again in case the tool deleted it.
      if (member && active->onAcquire(member) && member)
         getAcquiredObjects()->addObject(member);
   }
   if (guard.gone() || !groupRef)
      return;
   k2dSceneObjectSet* set = getAcquiredObjects();
   // This holds only if no member was refused and nothing outside the group was acquired before.
   // Script gets one callback for the whole group, not one for each member.
   if (acquiredAreExactly(groupRef))
   {
      mAcquiredGroup = groupRef.get();
      callback("onAcquireObjectSet", groupRef->getId());
   }
   else if (set->size() >= 2)
      callback("onAcquireObjectSet", set->getId());
   else if (set->size() == 1)
      callback("onAcquireObject", set->first()->getId());
}

void LevelBuilderSceneEdit::clearAcquisition(k2dSceneObject* object)
{
   HandlerGuard guard(this);
   // Null means release everything, so callers that look up an object must test for null
   // themselves if they mean just that object.
   if (!object)
   {
      // Release the first acquired object until none is left. A callback
      // that keeps acquiring cannot hold this loop: each pass releases one
      // of those acquired when it started.
      U32 passes = getAcquiredObjects()->size();
      // With three objects acquired there are at most three passes, whatever the callbacks add.
      // The guard is tested first because getAcquiredObjects would create a new set for a scene
      // edit that is gone.
      while (!guard.gone() && passes-- > 0 && !getAcquiredObjects()->empty())
      {
         SimObject* first = getAcquiredObjects()->first();
         k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(first);
         if (!sceneObject)
         {
            getAcquiredObjects()->detachObject(first);
            continue;
         }
         // The recursion goes one level deep, since it passes a real object and takes the path
         // below.
         clearAcquisition(sceneObject);
      }
      return;
   }
   SimObjectPtr<k2dSceneObject> target(object);
   // The id is kept because a tool may delete the object, and the callback at the end still has to
   // name it.
   const SimId id = object->getId();
   // All registered tools are told, not just the active one, because acquireObject informed the
   // others as well.
   for (SimObjectPtr<LevelBuilderBaseTool>& tool : snapshotTools(mTools))
   {
      if (guard.gone())
         return;
      if (tool && target)
         tool->onRelinquish(target);
   }
   if (guard.gone())
      return;
   // The object stays in the set until the tools have let it go, so they can still find it there
   // while they do.
   if (target && mAcquiredObjects)
      mAcquiredObjects->detachObject(target);
   callback("onRelinquishObject", id);
}

void LevelBuilderSceneEdit::updateAcquiredObjectSet()
{
   getAcquiredObjects()->calculateBounds();
}

//-----------------------------------------------------------------------------
// Change notices.

void LevelBuilderSceneEdit::onObjectChanged(SimObject* object)
{
   if (object)
      callback("onObjectChanged", object->getId());
}

void LevelBuilderSceneEdit::onObjectChanged()
{
   // With nothing acquired the id is 0 and no callback is raised.
   if (const SimId id = acquiredObjectsId())
      callback("onObjectChanged", id);
}

void LevelBuilderSceneEdit::onObjectSpatialChanged(SimObject* object)
{
   if (!object)
      return;
   // The spatial data is brought up to date before script is called, so a handler reads the new
   // values. Groups and other objects get the callback only.
   if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object))
      sceneObject->updateSpatialConfig(false);
   callback("onObjectSpatialChanged", object->getId());
}

void LevelBuilderSceneEdit::onObjectSpatialChanged()
{
   // This form raises the callback for the selection as a whole and does not update the objects
   // themselves.
   if (const SimId id = acquiredObjectsId())
      callback("onObjectSpatialChanged", id);
}

//-----------------------------------------------------------------------------
// Script methods.

namespace
{
   LevelBuilderBaseTool* findTool(const char* text)
   {
      // Null comes back both for an unknown name and for an object that is not a tool, so callers
      // give one warning for either case.
      return dynamic_cast<LevelBuilderBaseTool*>(Sim::lookupObject(text));
   }

   const char* pointText(const Point2F& p)
   {
      // The text goes back to script, so it lives in a console buffer that outlasts this call. A
      // point at 1.5 and -2 becomes "1.500000 -2.000000".
      char* buffer = Con::resultBuffer(64);
      strFormat(buffer, 64, "%f %f", p.x, p.y);
      return buffer;
   }
}

ConsoleMethod(LevelBuilderSceneEdit, addTool, bool, 3, 4, "addTool(ToolObject, default)")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   LevelBuilderBaseTool* tool = findTool(argv[2]);
   if (!tool)
   {
      Con::warn("LevelBuilderSceneEdit::addTool - Unable to find tool %s.", argv[2]);
      return false;
   }
   // The scene edit's own addTool refuses duplicates too; testing here as well allows a warning
   // that names the reason.
   if (object->getTools().isMember(tool))
   {
      Con::warn("LevelBuilderSceneEdit::addTool - The tool %s already exists in this tool manager.", argv[2]);
      return false;
   }
   // The third argument is optional, and without it the tool is added but does not become the
   // default.
   return object->addTool(tool, argc > 3 && strToBool(argv[3]));
}

ConsoleMethod(LevelBuilderSceneEdit, removeTool, bool, 3, 3, "removeTool(ToolObject)")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   LevelBuilderBaseTool* tool = findTool(argv[2]);
   if (!tool)
   {
      Con::warn("LevelBuilderSceneEdit::removeTool - Unable to find tool %s.", argv[2]);
      return false;
   }
   // As in addTool, the test is repeated here only so that script gets a warning instead of a bare
   // false.
   if (!object->getTools().isMember(tool))
   {
      Con::warn("LevelBuilderSceneEdit::removeTool - The tool %s does not exist in this tool manager.", argv[2]);
      return false;
   }
   return object->removeTool(tool);
}

ConsoleMethod(LevelBuilderSceneEdit, setActiveTool, bool, 3, 3, "Sets the active tool.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   LevelBuilderBaseTool* tool = findTool(argv[2]);
   if (!tool)
   {
      Con::warn("LevelBuilderSceneEdit::setActiveTool - Unable to find tool %s.", argv[2]);
      return false;
   }
   return object->setActiveTool(tool);
}

ConsoleMethod(LevelBuilderSceneEdit, getActiveTool, S32, 2, 2, "Returns the active tool.")
{
   LevelBuilderBaseTool* tool = object->getActiveTool();
   // Script receives 0 when there is no active tool.
   return tool ? S32(tool->getId()) : 0;
}

ConsoleMethod(LevelBuilderSceneEdit, acquireObject, void, 3, 3, "Acquires an object.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The argument is read as a number and looked up by id, while most other methods here use a
   // lookup that takes the text itself.
   SimObject* target = Sim::objectById(SimId(strToWhole(argv[2])));
   // An object and a group take different paths; anything else, including an unknown id, is
   // ignored silently.
   if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(target))
      object->acquireObject(sceneObject);
   else if (k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(target))
      object->acquireGroup(group);
}

ConsoleMethod(LevelBuilderSceneEdit, clearAcquisition, void, 2, 3, "Relinquishes acquisition of an object.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   if (argc < 3)
   {
      object->clearAcquisition(nullptr);
      return;
   }
   k2dSceneObject* target = dynamic_cast<k2dSceneObject*>(Sim::objectById(SimId(strToWhole(argv[2]))));
   // An invalid argument has to stop here: passing null on would release every acquired object
   // instead of none.
   if (!target)
   {
      Con::warn("LevelBuilderSceneEdit::clearAcquisition - Invalid object specified.");
      return;
   }
   object->clearAcquisition(target);
}

ConsoleMethod(LevelBuilderSceneEdit, isAcquired, bool, 3, 3, "Returns whether or not an object is acquired.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // The cast turns a group or an unknown object into null, which counts as not acquired.
   return object->isAcquired(dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[2])));
}

ConsoleMethod(LevelBuilderSceneEdit, getAcquiredObjects, S32, 2, 2, "Returns the acquired object set.")
{
   // Script gets the id of the live set, not of a copy, so changes it makes there change the
   // selection without informing the tools.
   return S32(object->getAcquiredObjects()->getId());
}

ConsoleMethod(LevelBuilderSceneEdit, getAcquiredObjectCount, S32, 2, 2, "Returns the acquired object count.")
{
   return S32(object->getAcquiredObjectCount());
}

ConsoleMethod(LevelBuilderSceneEdit, getAcquiredGroup, S32, 2, 2, "Returns the acquired object group.")
{
   k2dSceneObjectGroup* group = object->getAcquiredGroup();
   return group ? S32(group->getId()) : 0;
}

ConsoleMethod(LevelBuilderSceneEdit, updateAcquiredObjectSet, void, 2, 2,
              "Updates the k2dSceneObjectSet of acquired objects.")
{
   object->updateAcquiredObjectSet();
}

ConsoleMethod(LevelBuilderSceneEdit, undo, void, 2, 2, "Undoes the last action")
{
   object->undo();
}

ConsoleMethod(LevelBuilderSceneEdit, redo, void, 2, 2, "Redoes the last action")
{
   object->redo();
}

ConsoleMethod(LevelBuilderSceneEdit, setLastWindow, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   LevelBuilderSceneWindow* window = dynamic_cast<LevelBuilderSceneWindow*>(Sim::lookupObject(argv[2]));
   // An invalid window leaves the previous one in place, so the last window is not cleared by a
   // mistyped name.
   if (!window)
   {
      Con::warn("LevelBuilderSceneEdit::setLastWindow - Invalid Scene Window!");
      return;
   }
   object->setLastWindow(window);
}

ConsoleMethod(LevelBuilderSceneEdit, getLastWindow, S32, 2, 2, "")
{
   LevelBuilderSceneWindow* window = object->getLastWindow();
   return window ? S32(window->getId()) : 0;
}

ConsoleMethod(LevelBuilderSceneEdit, getMousePosition, const char*, 2, 2, "")
{
   // This is the world position carried by the last event passed to onEditorEvent, and the origin
   // before the first one.
   return pointText(object->getMousePosition());
}

ConsoleMethod(LevelBuilderSceneEdit, getCameraPosition, const char*, 2, 2, "")
{
   return pointText(object->getCameraPosition());
}

ConsoleMethod(LevelBuilderSceneEdit, getCameraZoom, F32, 2, 2, "")
{
   // Like the camera position, this is the value from the last event that came with a window, not
   // the current state of the window.
   return object->getCameraZoom();
}
