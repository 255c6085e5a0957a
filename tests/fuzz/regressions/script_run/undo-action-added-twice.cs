new UndoManager(M1);
new UndoManager(M2);
%a = new UndoScriptAction() { actionName = "a"; };
%a.addToManager(M1);
%a.addToManager(M1);
%a.addToManager(M2);
%a.delete();
M1.undo();
M2.undo();
