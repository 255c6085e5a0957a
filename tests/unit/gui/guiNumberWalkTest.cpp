// Every script method and field of every GUI control class, walked from the
// class registry with numbers no value may hold in each argument position
// (see numberWalk.h); each control is drawn after each method, and the
// walked controls then save to a GUI file that loads back whole. Split by
// family so the runs go side by side.
#include "unit/gui/containers/containersFixture.h"
#include "unit/numberWalk.h"

#include <algorithm>
#include <iterator>

namespace
{
   // What the walk leaves out, and why.
   const std::vector<numberwalk::LeftOut> kGuiWalkLeftOut = {
      {"GuiCanvas", "setContent", "replaces the controls the canvas shows, the walked ones among them"},
      {"GuiCanvas", "pushDialog", "puts another control over the walked ones"},
      {"GuiCanvas", "popDialog", "takes the walked controls' layer off the canvas"},
      {"GuiCanvas", "popLayer", "takes the walked controls' layer off the canvas"},
      {"GuiEditCtrl", "saveSelection", "writes a file named by its argument"},
      {"GuiEditCtrl", "loadSelection", "opens a file named by its argument"},
      {"GuiEditCtrl", "deleteSelection", "deletes the controls it edits"},
      {"GuiTreeViewCtrl", "deleteSelection", "deletes the objects its rows show"},
      {"GuiTreeViewCtrl", "open", "shows an object tree in place of the walked control's rows"},
      {"DbgFileView", "open", "opens a file named by its argument"},
      {"GuiTheoraCtrl", "setFile", "opens a file named by its argument"},
      {"GuiDirectoryFileListCtrl", "setPath", "lists a folder named by its argument"},
      {"GuiDirectoryTreeCtrl", "setSelectedPath", "lists a folder named by its argument"},
   };
   // Classes only an inspector makes (a row for one field of the object it
   // inspects); they cannot stand alone.
   bool madeByAnInspector(const std::string& name)
   {
      return name.rfind("GuiInspectorType", 0) == 0 || name == "GuiInspectorField" ||
             name == "GuiInspectorDatablockField" || name == "GuiInspectorDynamicField";
   }
   // Getters not read back.
   const std::vector<numberwalk::LeftOut> kGuiWalkGetterLeftOut = {};

   class GuiNumberWalk : public ctltest::ControlsTest
   {
   protected:
      GuiNumberWalk() : ctltest::ControlsTest(320, 240) {}

      // The names of the named controls a save writes, at and under object
      // (controls a control makes for itself have none; a control that does
      // not save, a rollout for one, is left out with what it holds).
      static void namedControls(SimObject* object, std::vector<std::string>& names)
      {
         if (std::string(object->getFieldText(gStringTable->intern("canSave"), nullptr)) == "0")
            return;
         if (object->getName())
            names.push_back(object->getName());
         if (SimSet* set = dynamic_cast<SimSet*>(object))
            for (SimObject* child : *set)
               namedControls(child, names);
      }

      // Walks the control classes keep picks, each on a control of its own
      // under one root; the root then saves and loads back whole.
      void walk(const std::function<bool(const std::string&)>& keep)
      {
         // A profile whose bitmap has pieces enough for every control that
         // draws its frame from them (a control whose wake finds none goes).
         containertest::writeStrip("game/walkpieces.png", 40, 6, 6);
         Con::evalString("new GuiControlProfile(NWPiecesProfile : GuiDefaultProfile) { bitmap = \"game/walkpieces\"; };"
                         "new GuiControl(NWRoot) { Position = \"0 0\"; Extent = \"320 240\"; };");
         GuiControl* root = dynamic_cast<GuiControl*>(Sim::findObject("NWRoot"));
         ASSERT_NE(root, nullptr);
         content->addObject(root);
         numberwalk::Walker walker(kGuiWalkLeftOut, kGuiWalkGetterLeftOut);
         walker.plausible = {"NWPartner", "GuiDefaultProfile", "ClickSound"};
         walker.afterMethod = [&] { frame(); };
         std::vector<AbstractClassRep*> reps = numberwalk::classes([&](AbstractClassRep* rep) {
            return numberwalk::derivesFrom(rep, "GuiControl") && std::strncmp(rep->getClassName(), "k2d", 3) != 0 &&
                   !numberwalk::definedByTests(rep->getClassName()) && !madeByAnInspector(rep->getClassName()) &&
                   keep(rep->getClassName());
         });
         ASSERT_FALSE(reps.empty());
         for (AbstractClassRep* rep : reps)
         {
            const std::string name = rep->getClassName();
            // The partner, a control methods that take another control are
            // given, comes back for each class when a walk took it.
            if (!Sim::findObject("NWPartner"))
               contest::eval("new GuiControl(NWPartner) { Extent = \"20 20\"; }; NWRoot.add(NWPartner);");
            SimObject* receiver = nullptr;
            if (name == "GuiCanvas")
               receiver = canvas;
            else
            {
               const std::string id = contest::eval("return new " + name + "(NW_" + name +
                                                    ") { Position = \"10 10\"; Extent = \"120 60\";"
                                                    " Profile = NWPiecesProfile; };");
               if (GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(id.c_str())))
                  root->addObject(control);
               // Looked up again: waking may have taken it.
               receiver = Sim::findObject(id.c_str());
            }
            if (!receiver)
            {
               walker.failures.push_back("no object of " + name);
               continue;
            }
            walker.walkClass(rep, receiver);
            frame();
            // The walked controls stay under the root, on the canvas.
            if (Sim::findObject("NWRoot") != root || root->getParent() != content)
            {
               ADD_FAILURE() << "walking " << name << " took the root of the walked controls";
               return;
            }
         }
         for (const std::string& f : walker.failures)
            ADD_FAILURE() << f;
         std::printf("walked %u methods and %u fields of %zu classes: %u calls\n", walker.methods, walker.fields,
                     reps.size(), walker.calls);

         // Saved and loaded again: every walked control comes back.
         ASSERT_EQ(Sim::findObject("NWRoot"), root);
         std::vector<std::string> saved, loadedNames;
         namedControls(root, saved);
         ASSERT_EQ(contest::eval("return NWRoot.save(\"game/walk.gui\");"), "1");
         Con::evalString("NWRoot.delete();");
         contest::eval("exec(\"game/walk.gui\");");
         GuiControl* loaded = dynamic_cast<GuiControl*>(Sim::findObject("NWRoot"));
         ASSERT_NE(loaded, nullptr);
         namedControls(loaded, loadedNames);
         std::sort(saved.begin(), saved.end());
         std::sort(loadedNames.begin(), loadedNames.end());
         std::vector<std::string> missing;
         std::set_difference(saved.begin(), saved.end(), loadedNames.begin(), loadedNames.end(),
                             std::back_inserter(missing));
         EXPECT_TRUE(missing.empty()) << "not loaded back: " << missing.front();
         EXPECT_EQ(loadedNames.size(), saved.size());
         content->addObject(loaded);
         frame();
      }
   };

   // Each family its own suite: ctest runs each suite in its own process.
   class GuiNumberWalkAToL : public GuiNumberWalk
   {
   };
   class GuiNumberWalkMToZ : public GuiNumberWalk
   {
   };
   class GuiNumberWalkEditorTools : public GuiNumberWalk
   {
   };

   bool walkedGuiNamed(const std::string& name, char from, char to)
   {
      return name.size() > 3 && name.compare(0, 3, "Gui") == 0 && name[3] >= from && name[3] <= to;
   }
}

TEST_F(GuiNumberWalkAToL, EveryMethodAndFieldRefusesBadNumbersWhole)
{
   walk([](const std::string& name) { return walkedGuiNamed(name, 'A', 'L'); });
}

TEST_F(GuiNumberWalkMToZ, EveryMethodAndFieldRefusesBadNumbersWhole)
{
   walk([](const std::string& name) { return walkedGuiNamed(name, 'M', 'Z'); });
}

TEST_F(GuiNumberWalkEditorTools, EveryMethodAndFieldRefusesBadNumbersWhole)
{
   walk([](const std::string& name) { return !walkedGuiNamed(name, 'A', 'Z'); });
}
