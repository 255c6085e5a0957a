// UndoAction, UndoScriptAction and UndoManager.
#include "util/undo.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <cstdlib>

IMPLEMENT_CONOBJECT(UndoAction);
IMPLEMENT_CONOBJECT(UndoScriptAction);
IMPLEMENT_CONOBJECT(UndoManager);

namespace
{
   SimObjectPtr<UndoManager>& defaultManagerRef()
   {
      static SimObjectPtr<UndoManager> manager;
      return manager;
   }
}

//-----------------------------------------------------------------------------
// UndoAction

UndoAction::UndoAction(const char* actionName) : mActionName(gStringTable->intern(actionName ? actionName : " "))
{
}

UndoAction::~UndoAction()
{
}

void UndoAction::registerFields()
{
   Parent::registerFields();
   declareField("actionName", TypeString, Offset(mActionName, UndoAction),
                "A brief description of the action, for UI representation of this undo/redo action.");
}

void UndoAction::setActionName(const char* name)
{
   mActionName = gStringTable->intern(name ? name : "");
}

void UndoAction::addToManager(UndoManager* manager)
{
   if (!manager)
      manager = UndoManager::defaultManager();
   // An action sits in one history, once: added again, it leaves the one it
   // was in (its deletion later takes it out of the new one only).
   if (UndoManager* previous = mUndoManager; previous && previous != manager)
      previous->forget(this);
   mUndoManager = manager;
   manager->pushAction(this);
}

void UndoAction::destroy(UndoAction* action)
{
   // An action already being removed is freed by whoever started that.
   if (!action || action->isRemoved())
      return;
   action->mUndoManager = nullptr;
   // Through dispose() also when never registered: while one of its own
   // operations runs (undo, redo, a delete notice) it is freed when that
   // returns.
   action->dispose();
}

ConsoleMethod(UndoAction, addToManager, void, 2, 3, "action.addToManager([undoManager])")
{
   UndoManager* manager = nullptr;
   if (argc > 2)
      manager = dynamic_cast<UndoManager*>(Sim::lookupObject(argv[2]));
   object->addToManager(manager);
}

//-----------------------------------------------------------------------------
// UndoScriptAction

UndoScriptAction::UndoScriptAction() : mClassName(gStringTable->intern("")), mSuperClassName(gStringTable->intern(""))
{
}

void UndoScriptAction::registerFields()
{
   Parent::registerFields();
   declareField("class", TypeString, Offset(mClassName, UndoScriptAction), "Script Class of object.");
   declareField("superclass", TypeString, Offset(mSuperClassName, UndoScriptAction), "Script SuperClass of object.");
}

bool UndoScriptAction::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Object name, class, superclass, "UndoScriptAction": each name linked as
   // the child of the one before when set and when the link succeeds.
   const char* head = getClassName();
   auto linkName = [&head](const char* name) {
      if (!name || !*name)
         return;
      Con::namespaceByName(gStringTable->intern(head));
      Con::namespaceByName(gStringTable->intern(name));
      if (Con::linkParentByName(head, name))
         head = name;
   };
   linkName(mSuperClassName);
   linkName(mClassName);
   linkName(getName());
   setNamespace(Con::namespaceByName(gStringTable->intern(head)));
   Con::executeArgs(this, 1, "onAdd");
   return true;
}

void UndoScriptAction::undo()
{
   Con::executeArgs(this, 1, "undo");
}

void UndoScriptAction::redo()
{
   Con::executeArgs(this, 1, "redo");
}

//-----------------------------------------------------------------------------
// UndoManager

UndoManager::UndoManager(S32 numLevels) : mNumLevels(numLevels)
{
   mUndoStack.reserve(10);
   mRedoStack.reserve(10);
}

UndoManager::~UndoManager()
{
   emptyStack(mUndoStack);
   emptyStack(mRedoStack);
}

void UndoManager::registerFields()
{
   // Only its own field: a manager writes no object fields.
   declareField("numLevels", TypeS32, Offset(mNumLevels, UndoManager), "Number of undo & redo levels.");
}

UndoManager* UndoManager::defaultManager()
{
   // Found by its name: the object system may have been restarted since the
   // last call, and a script may have deleted it.
   SimObjectPtr<UndoManager>& ref = defaultManagerRef();
   if (!ref)
      ref = dynamic_cast<UndoManager*>(Sim::findObject("DefaultUndoManager"));
   if (!ref)
   {
      UndoManager* manager = new (__FILE__, __LINE__) UndoManager(100);
      manager->rename("DefaultUndoManager");
      if (manager->addToSim())
      {
         // In the root group: it lives until the object system stops.
         if (SimGroup* root = Sim::rootGroup())
            root->addObject(manager);
      }
      ref = manager;
   }
   return ref;
}

void UndoManager::callback(const char* name)
{
   if (isProperlyAdded() && !isRemoved())
      Con::executeArgs(this, 1, name);
}

void UndoManager::trim(Vector<UndoAction*>& stack)
{
   // Compared as unsigned: a negative bound sets none.
   if (stack.size() <= U32(mNumLevels))
      return;
   UndoAction* oldest = stack[0];
   stack.erase(U32(0));
   cancelDeleteNotice(oldest);
   // The history lets go of it for good: deleted, and told it has no
   // manager, so nothing refers to it afterwards.
   UndoAction::destroy(oldest);
}

void UndoManager::emptyStack(Vector<UndoAction*>& stack)
{
   // Take the list first: deleting an action may call back into the manager.
   Vector<UndoAction*> actions = stack;
   stack.clear();
   for (UndoAction* action : actions)
      cancelDeleteNotice(action);
   for (UndoAction* action : actions)
      UndoAction::destroy(action);
}

void UndoManager::pushAction(UndoAction* action)
{
   if (!action)
      return;
   // Pushed again, the action moves to the top: no second entry is left
   // behind for its deletion to miss.
   forget(action);
   HandlerGuard guard(this);
   mUndoStack.push_back(action);
   notifyOnDelete(action);
   trim(mUndoStack);
   callback("onAddUndo");
   if (guard.gone())
      return;
   emptyStack(mRedoStack);
}

void UndoManager::undo()
{
   if (mUndoStack.empty())
      return;
   HandlerGuard guard(this);
   UndoAction* action = mUndoStack.last();
   mUndoStack.decrement();
   mRedoStack.push_back(action);
   // The callback (or the trim) may delete the action.
   SimObjectPtr<UndoAction> watch(action);
   trim(mRedoStack);
   callback("onUndo");
   if (guard.gone())
      return;
   if (watch)
   {
      HandlerGuard actionGuard(action);
      action->undo();
   }
}

void UndoManager::redo()
{
   if (mRedoStack.empty())
      return;
   HandlerGuard guard(this);
   UndoAction* action = mRedoStack.last();
   mRedoStack.decrement();
   mUndoStack.push_back(action);
   // The callback (or the trim) may delete the action.
   SimObjectPtr<UndoAction> watch(action);
   trim(mUndoStack);
   callback("onRedo");
   if (guard.gone())
      return;
   if (watch)
   {
      HandlerGuard actionGuard(action);
      action->redo();
   }
}

bool UndoManager::holds(const UndoAction* action) const
{
   for (UndoAction* a : mUndoStack)
      if (a == action)
         return true;
   for (UndoAction* a : mRedoStack)
      if (a == action)
         return true;
   return false;
}

bool UndoManager::eraseEntries(const SimObject* object)
{
   // An action stands in one place of one stack at most (pushing it again
   // moves it; undo and redo move it across): the search ends there, and
   // begins at the newest end, where an editing session lets actions go.
   Vector<UndoAction*>* stacks[2] = {&mUndoStack, &mRedoStack};
   for (Vector<UndoAction*>* stack : stacks)
      for (U32 i = stack->size(); i-- > 0;)
         if (static_cast<const SimObject*>((*stack)[i]) == object)
         {
            stack->erase(i);
            return true;
         }
   return false;
}

void UndoManager::forget(UndoAction* action)
{
   if (eraseEntries(action))
      cancelDeleteNotice(action);
}

void UndoManager::onDeleteNotice(SimObject* object)
{
   // The notice comes with the action's removal (by now perhaps only the
   // SimObject part of it is left): its entries go by address.
   if (eraseEntries(object))
   {
      HandlerGuard guard(this);
      callback("onRemoveUndo");
   }
}

void UndoManager::dropAction(UndoAction* action)
{
   Vector<UndoAction*>* stacks[2] = {&mUndoStack, &mRedoStack};
   for (Vector<UndoAction*>* stack : stacks)
      for (U32 i = 0; i < stack->size(); i++)
         if ((*stack)[i] == action)
         {
            stack->erase(i);
            cancelDeleteNotice(action);
            if (!dynamic_cast<UndoScriptAction*>(action))
               UndoAction::destroy(action);
            else
               action->clearUndoManager();
            callback("onRemoveUndo");
            return;
         }
}

void UndoManager::clearAll()
{
   emptyStack(mUndoStack);
   emptyStack(mRedoStack);
   callback("onClear");
}

const char* UndoManager::getUndoName(S32 index) const
{
   if (index < 0 || U32(index) >= mUndoStack.size())
      return "";
   return mUndoStack[U32(index)]->getActionName();
}

const char* UndoManager::getRedoName(S32 index) const
{
   if (index < 0 || U32(index) >= mRedoStack.size())
      return "";
   return mRedoStack[mRedoStack.size() - 1 - U32(index)]->getActionName();
}

const char* UndoManager::getNextUndoName() const
{
   return mUndoStack.empty() ? "" : mUndoStack.last()->getActionName();
}

const char* UndoManager::getNextRedoName() const
{
   return mRedoStack.empty() ? "" : mRedoStack.last()->getActionName();
}

ConsoleMethod(UndoManager, undo, void, 2, 2, "UndoManager.undo();")
{
   object->undo();
}

ConsoleMethod(UndoManager, redo, void, 2, 2, "UndoManager.redo();")
{
   object->redo();
}

ConsoleMethod(UndoManager, clearAll, void, 2, 2, "Clears the undo manager.")
{
   object->clearAll();
}

ConsoleMethod(UndoManager, getUndoCount, S32, 2, 2, "")
{
   return S32(object->getUndoCount());
}

ConsoleMethod(UndoManager, getRedoCount, S32, 2, 2, "")
{
   return S32(object->getRedoCount());
}

ConsoleMethod(UndoManager, getUndoName, const char*, 3, 3, "(index)")
{
   return object->getUndoName(strToInt(argv[2]));
}

ConsoleMethod(UndoManager, getRedoName, const char*, 3, 3, "(index)")
{
   return object->getRedoName(strToInt(argv[2]));
}

ConsoleMethod(UndoManager, getNextUndoName, const char*, 2, 2, "UndoManager.getNextUndoName();")
{
   return object->getNextUndoName();
}

ConsoleMethod(UndoManager, getNextRedoName, const char*, 2, 2, "UndoManager.getNextRedoName();")
{
   return object->getNextRedoName();
}
