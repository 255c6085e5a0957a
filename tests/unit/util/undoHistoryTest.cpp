// The undo history holds its actions as sets hold their members: an action
// of any class, deleted by a script or by the tool that made it, leaves
// every history that holds it at once, and the history reads and steps on
// without it.
#include "unit/console/simTestUtil.h"

#include "console/consoleObject.h"
#include "util/undo.h"

#include <string>

namespace
{
   class UndoHistoryFixture : public simtest::SimFixture
   {
   };
}

TEST_F(UndoHistoryFixture, EveryActionClassLeavesTheHistoriesThatHoldItWhenDeleted)
{
   // Scripts run from here have no frame of their own: the steps are
   // functions.
   contest::eval(
      "function UndoManager::onRemoveUndo(%this) { %this.removed++; }"
      "function undoHistoryMake(%cls)"
      "{"
      "   %a = eval(\"return new \" @ %cls @ \"() { actionName = \\\"Gone\\\"; };\");"
      "   if (!isObject(%a)) return \"\";"
      "   $undoHistoryA = new UndoManager(); $undoHistoryB = new UndoManager();"
      "   %k = new UndoScriptAction() { actionName = \"KeptA\"; }; %k.addToManager($undoHistoryA);"
      "   %a.addToManager($undoHistoryA);"
      "   %l = new UndoScriptAction() { actionName = \"KeptB\"; }; %l.addToManager($undoHistoryB);"
      "   %a.addToManager($undoHistoryB);"
      "   %m = new UndoScriptAction() { actionName = \"TopB\"; }; %m.addToManager($undoHistoryB);"
      "   $undoHistoryB.undo(); $undoHistoryB.undo();"
      "   return %a;"
      "}"
      "function undoHistoryRead(%a, %b)"
      "{"
      "   return %a.getUndoCount() SPC %a.getRedoCount() SPC %a.getNextUndoName() SPC %a.removed"
      "      SPC %b.getUndoCount() SPC %b.getRedoCount() SPC %b.getNextRedoName() SPC %b.getRedoName(1) SPC %b.removed;"
      "}"
      "function undoHistoryStep(%a, %b)"
      "{"
      "   %a.undo(); %a.redo(); %b.redo(); %b.redo(); %b.undo();"
      "   %a.numLevels = 0; %a.redo(); %a.undo(); %b.numLevels = 0; %b.undo();"
      "   %a.clearAll(); %a.delete(); %b.delete();"
      "}");
   U32 classes = 0;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      if (!rep->isClass(UndoAction::staticRep()))
         continue;
      const std::string cls = rep->getClassName();
      // In the undo stack of one history and the redo stack of another,
      // between two kept steps; then deleted.
      const std::string made = contest::call({"undoHistoryMake", cls});
      if (made.empty())
         continue;
      UndoManager* a = dynamic_cast<UndoManager*>(Sim::findObject(Con::readVariable("$undoHistoryA")));
      UndoManager* b = dynamic_cast<UndoManager*>(Sim::findObject(Con::readVariable("$undoHistoryB")));
      ASSERT_TRUE(a && b);
      // addToManager moved it to the second history: it goes back on the
      // first one too, as a tool pushing it to two histories would.
      a->pushAction(dynamic_cast<UndoAction*>(Sim::findObject(made.c_str())));
      classes++;
      contest::eval(made + ".delete();");
      EXPECT_EQ(contest::call({"undoHistoryRead", Con::readVariable("$undoHistoryA"), Con::readVariable("$undoHistoryB")}),
                "1 0 KeptA 1 1 1 TopB  1")
         << cls;
      contest::call({"undoHistoryStep", Con::readVariable("$undoHistoryA"), Con::readVariable("$undoHistoryB")});
   }
   Con::writeVariable("$undoHistoryA", "");
   Con::writeVariable("$undoHistoryB", "");
   EXPECT_GE(classes, 21u);
}
