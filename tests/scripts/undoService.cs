// The undo service from script: script actions with undo and redo methods
// reached through class and superclass, the manager's callbacks and its
// bounded stacks, names in both index orders, deletion of a script action
// taking it out of its history, and the default manager.
// The callbacks are methods of the manager's class; only this script's
// watched manager speaks.
function UndoManager::onAddUndo(%this)
{
   if (%this.getName() $= "UndoCorpusHistory")
      echo("add: undo " @ %this.getUndoCount() @ " redo " @ %this.getRedoCount());
}
function UndoManager::onUndo(%this) { if (%this.getName() $= "UndoCorpusHistory") echo("onUndo"); }
function UndoManager::onRedo(%this) { if (%this.getName() $= "UndoCorpusHistory") echo("onRedo"); }
function UndoManager::onRemoveUndo(%this) { if (%this.getName() $= "UndoCorpusHistory") echo("onRemoveUndo"); }
function UndoManager::onClear(%this) { if (%this.getName() $= "UndoCorpusHistory") echo("onClear"); }

function UndoCorpusStep::undo(%this) { echo("undo " @ %this.actionName); }
function UndoCorpusStep::redo(%this) { echo("redo " @ %this.actionName); }
function UndoCorpusBase::undo(%this) { echo("base undo " @ %this.actionName); }
function UndoCorpusBase::onAdd(%this) { echo("added " @ %this.actionName); }

new UndoManager(UndoCorpusHistory);
echo("levels " @ UndoCorpusHistory.numLevels);

function undoCorpusStep(%name)
{
   %a = new UndoScriptAction() { actionName = %name; class = UndoCorpusStep; superclass = UndoCorpusBase; };
   %a.addToManager(UndoCorpusHistory);
   return %a;
}

%a = undoCorpusStep("Step Alpha");
%b = undoCorpusStep("Step Bravo");
%c = undoCorpusStep("Step Charlie");
echo(UndoCorpusHistory.getUndoName(0) SPC UndoCorpusHistory.getNextUndoName());
echo("[" @ UndoCorpusHistory.getUndoName(3) @ "][" @ UndoCorpusHistory.getUndoName(-1) @ "][" @ UndoCorpusHistory.getNextRedoName() @ "]");

// Undo twice: the callback first, then the action; the redo stack is [C, B].
UndoCorpusHistory.undo();
UndoCorpusHistory.undo();
echo(UndoCorpusHistory.getRedoName(0) SPC UndoCorpusHistory.getNextRedoName() SPC UndoCorpusHistory.getRedoName(1));
echo(UndoCorpusHistory.getRedoName("x") SPC "[" @ UndoCorpusHistory.getRedoName(2) @ "]");
UndoCorpusHistory.redo();

// Deleting a script action in the redo stack takes it out, once.
%c.delete();
echo("redo " @ UndoCorpusHistory.getRedoCount() SPC "undo " @ UndoCorpusHistory.getUndoCount());

// A new push deletes the redo stack after onAddUndo saw it.
UndoCorpusHistory.undo();
%kept = %b;
%d = undoCorpusStep("Step Delta");
echo("b exists " @ isObject(%kept));

// An action whose class has no undo of its own takes the superclass's.
%e = new UndoScriptAction() { actionName = "Step Echo"; superclass = UndoCorpusBase; };
%e.addToManager(UndoCorpusHistory);
UndoCorpusHistory.undo();

// Empty stacks do nothing.
UndoCorpusHistory.clearAll();
UndoCorpusHistory.undo();
UndoCorpusHistory.redo();
echo("a exists " @ isObject(%a) SPC "[" @ UndoCorpusHistory.getNextUndoName() @ "]");

// The bound: 101 pushes into 100 levels keep the newest 100.
function UndoCorpusQuiet::onAdd(%this) {}
function undoCorpusQuiet(%manager, %name)
{
   %a = new UndoScriptAction() { actionName = %name; class = UndoCorpusQuiet; };
   %a.addToManager(%manager);
   return %a;
}
new UndoManager(UndoCorpusBounded);
for (%i = 0; %i < 101; %i++)
{
   %last = undoCorpusQuiet(UndoCorpusBounded, "q" @ %i);
   if (%i == 0)
      %first = %last;
}
echo(UndoCorpusBounded.getUndoCount() SPC UndoCorpusBounded.getUndoName(0) SPC UndoCorpusBounded.getNextUndoName());
// The action trimmed off the bottom is deleted with it.
echo("first exists " @ isObject(%first));

// No bound at all with -1; none kept with 0.
new UndoManager(UndoCorpusEndless) { numLevels = -1; };
for (%i = 0; %i < 150; %i++)
   undoCorpusQuiet(UndoCorpusEndless, "e" @ %i);
echo(UndoCorpusEndless.getUndoCount());
new UndoManager(UndoCorpusNone) { numLevels = 0; };
undoCorpusQuiet(UndoCorpusNone, "n");
echo(UndoCorpusNone.getUndoCount());

// Without a manager (or with something else) the default manager takes it.
%f = new UndoScriptAction() { actionName = "Step Foxtrot"; class = UndoCorpusQuiet; };
%f.addToManager();
%g = new UndoScriptAction() { actionName = "Step Golf"; class = UndoCorpusQuiet; };
%g.addToManager(NoSuchUndoCorpusManager);
%h = new UndoScriptAction() { actionName = "Step Hotel"; class = UndoCorpusQuiet; };
%h.addToManager(%a);
echo(DefaultUndoManager.getClassName() SPC DefaultUndoManager.getUndoCount() SPC DefaultUndoManager.getNextUndoName());

// Deleting the manager deletes what its history holds.
UndoCorpusBounded.delete();
echo("last exists " @ isObject(%last));

// An action added again leaves the history it was in, even from the redo
// stack; deleted, it is gone from every history.
new UndoManager(UndoCorpusFirst);
new UndoManager(UndoCorpusSecond);
%m = new UndoScriptAction() { actionName = "Step Mike"; class = UndoCorpusQuiet; };
%m.addToManager(UndoCorpusFirst);
%m.addToManager(UndoCorpusFirst);
echo("again " @ UndoCorpusFirst.getUndoCount());
UndoCorpusFirst.undo();
%m.addToManager(UndoCorpusFirst);
echo("from redo " @ UndoCorpusFirst.getUndoCount() SPC UndoCorpusFirst.getRedoCount() SPC isObject(%m));
%m.addToManager(UndoCorpusSecond);
echo("moved " @ UndoCorpusFirst.getUndoCount() SPC UndoCorpusSecond.getUndoCount() SPC UndoCorpusSecond.getNextUndoName());
%n = new UndoScriptAction() { actionName = "Step November"; class = UndoCorpusQuiet; };
%n.addToManager(UndoCorpusFirst);
%n.addToManager(UndoCorpusSecond);
%n.addToManager(UndoCorpusFirst);
%n.delete();
%m.delete();
echo("deleted " @ UndoCorpusFirst.getUndoCount() SPC UndoCorpusSecond.getUndoCount());
UndoCorpusFirst.undo();
UndoCorpusSecond.undo();
UndoCorpusFirst.delete();
UndoCorpusSecond.delete();

// A plain action deleted by script leaves its history as a script action
// does, from either stack, and the default manager's history reads on.
%p = new UndoAction() { actionName = "Plain One"; };
%p.addToManager(UndoCorpusHistory);
%q = new UndoAction() { actionName = "Plain Two"; };
%q.addToManager(UndoCorpusHistory);
UndoCorpusHistory.undo();
%q.delete();
%p.delete();
echo("plain " @ UndoCorpusHistory.getUndoCount() SPC UndoCorpusHistory.getRedoCount() SPC "[" @ UndoCorpusHistory.getNextUndoName() @ "][" @ UndoCorpusHistory.getNextRedoName() @ "]");
UndoCorpusHistory.undo();
UndoCorpusHistory.redo();
%o = new UndoAction(); %o.addToManager(); %o.delete(); DefaultUndoManager.undo();
echo("default " @ DefaultUndoManager.getUndoCount() SPC DefaultUndoManager.getRedoCount() SPC DefaultUndoManager.getNextRedoName());
