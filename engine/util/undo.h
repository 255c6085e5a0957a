// The undo service: editors record each user change as an UndoAction that
// knows how to revert and repeat itself; an UndoManager keeps two bounded
// stacks of them (undo and redo) and tells script about every change of its
// history through callbacks on itself ("onAddUndo", "onUndo", "onRedo",
// "onRemoveUndo", "onClear").
//
// The manager owns the actions in its stacks and deletes them when they
// leave its history (cleared, dropped, trimmed past numLevels, or with the
// manager). Engine actions are plain objects deleted directly; an
// UndoScriptAction is a registered script object whose undo and redo are
// script methods.
//
// A manager holds its actions as sets hold their members: it watches each
// (a delete notice), so an action deleted by anything else (a script, its
// tool, the end of the run) leaves every history that holds it at once,
// raising "onRemoveUndo" there.
#pragma once

#include "console/simObject.h"

class UndoManager;

class UndoAction : public SimObject
{
   typedef SimObject Parent;

public:
   explicit UndoAction(const char* actionName = " ");
   ~UndoAction() override;

   static void registerFields();
   DECLARE_CONOBJECT(UndoAction);

   // Reverts the step / performs it again. Nothing in the base.
   virtual void undo() {}
   virtual void redo() {}

   // Records the action in a manager (null: the default manager), which
   // takes ownership of it.
   void addToManager(UndoManager* manager = nullptr);

   UndoManager* getUndoManager() const { return mUndoManager; }
   void clearUndoManager() { mUndoManager = nullptr; }
   InternedString getActionName() const { return mActionName; }
   void setActionName(const char* name);

   // Deletes an action that a manager let go: a registered action through
   // dispose(), any other directly.
   static void destroy(UndoAction* action);

protected:
   // A weak reference: a script may delete the manager.
   SimObjectPtr<UndoManager> mUndoManager;
   InternedString mActionName;
};

class UndoScriptAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   UndoScriptAction();

   static void registerFields();
   DECLARE_CONOBJECT(UndoScriptAction);

   bool onAdd() override;
   // Call the script methods "undo" and "redo" on the action.
   void undo() override;
   void redo() override;

private:
   InternedString mClassName;
   InternedString mSuperClassName;
};

class UndoManager : public SimObject
{
   typedef SimObject Parent;

public:
   explicit UndoManager(S32 numLevels = 100);
   ~UndoManager() override;

   static void registerFields();
   DECLARE_CONOBJECT(UndoManager);

   // Appends the action and empties the redo stack (after "onAddUndo").
   void pushAction(UndoAction* action);
   void undo();
   void redo();
   // Removes one action from whichever stack holds it and deletes it (an
   // UndoScriptAction is only removed).
   void dropAction(UndoAction* action);
   // Empties both stacks, deleting every action, then "onClear".
   void clearAll();

   U32 getUndoCount() const { return U32(mUndoStack.size()); }
   U32 getRedoCount() const { return U32(mRedoStack.size()); }
   // Index 0 is the oldest undo entry; "" out of range.
   const char* getUndoName(S32 index) const;
   // Index 0 is the next action to redo; "" out of range.
   const char* getRedoName(S32 index) const;
   const char* getNextUndoName() const;
   const char* getNextRedoName() const;
   UndoAction* getUndoAction(U32 index) const { return index < mUndoStack.size() ? mUndoStack[index] : nullptr; }
   UndoAction* getRedoAction(U32 index) const { return index < mRedoStack.size() ? mRedoStack[index] : nullptr; }
   // True when either stack holds the action.
   bool holds(const UndoAction* action) const;
   // Takes every entry of the action out of both stacks and stops watching
   // it, deleting nothing and raising no callback (the action moves to
   // another history).
   void forget(UndoAction* action);
   // A watched action was deleted: it leaves both stacks ("onRemoveUndo").
   void onDeleteNotice(SimObject* object) override;

   S32 getNumLevels() const { return mNumLevels; }
   void setNumLevels(S32 levels) { mNumLevels = levels; }

   // The manager named "DefaultUndoManager", made on first use.
   static UndoManager* defaultManager();

private:
   // Removes the oldest entry of a stack grown past numLevels (one at most).
   void trim(Vector<UndoAction*>& stack);
   void emptyStack(Vector<UndoAction*>& stack);
   // Takes the entry of the object out of the stack that holds it; true
   // when there was one.
   bool eraseEntries(const SimObject* object);
   void callback(const char* name);

   Vector<UndoAction*> mUndoStack;
   Vector<UndoAction*> mRedoStack;
   S32 mNumLevels;
};
