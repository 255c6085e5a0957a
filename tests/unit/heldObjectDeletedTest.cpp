// Every kind of holder the engine has, holding an object of every class a
// script can make with "new", and that object deleted: the holder is used on
// (frames drawn, scenes stepped) and every script method of the holder's
// class and its parents is called, with the deleted object's id in every
// argument. The classes and the methods come from the engine's registry, so
// a class or method added later is walked too. Under the sanitizer build a
// holder that kept a pointer to the deleted object fails here, at its next
// use or at the end of the run (the object system stopped at the end).
#include "unit/gui/controls/treeViewFixture.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneTicker.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
   // A holder: the class whose methods are walked, the class a held object
   // must be of, and the script that makes the holder %h (and what it
   // needs, all named in $heldParts for the clean-up) holding %held.
   struct HolderKind
   {
      const char* name;
      const char* heldClass;
      const char* holderClass;
      const char* make;
   };

   // A scene %s shown in a window %w under the content control.
#define HELD_SCENE                                                                                          \
   "%s = new k2dSceneGraph(); %w = new k2dSceneWindow() { Position = \"0 0\"; Extent = \"200 120\"; };"      \
   "Canvas.getContent().add(%w); %w.setSceneGraph(%s); %w.setCurrentCameraPosition(\"0 0 100 60\");"        \
   "$heldParts = %w SPC %s;"
#define HELD_IN_SCENE HELD_SCENE "%s.addToScene(%held); %held.setSize(\"10 10\");"

   const HolderKind kHolderKinds[] = {
      {"Set", "SimObject", "SimSet", "%h = new SimSet(); %h.add(%held);"},
      {"Group", "SimObject", "SimGroup", "%h = new SimGroup(); %h.add(%held);"},
      {"ScriptGroup", "SimObject", "ScriptGroup", "%h = new ScriptGroup(); %h.add(%held);"},
      {"Connection", "SimObject", "NetConnection", "%h = new NetConnection(); %h.add(%held);"},
      {"TreeView", "SimObject", "GuiTreeViewCtrl",
       "%set = new SimSet(); %set.add(%held); $heldParts = %set;"
       "%h = new GuiTreeViewCtrl() { profile = TreeProfile; Position = \"0 0\"; Extent = \"200 120\"; }; Canvas.getContent().add(%h);"
       "%h.open(%set); %h.buildVisibleTree(true);"},
      {"Inspector", "SimObject", "GuiInspector",
       "%h = new GuiInspector() { Position = \"0 0\"; Extent = \"200 120\"; }; Canvas.getContent().add(%h);"
       "%h.inspect(%held);"},
      {"UndoHistory", "UndoAction", "UndoManager",
       "%h = new UndoManager(); %o = new UndoScriptAction(); %o.addToManager(%h); %held.addToManager(%h);"
       "%p = new UndoScriptAction(); %p.addToManager(%h); %h.undo();"},
      {"Control", "GuiControl", "GuiControl",
       "%h = new GuiControl() { Position = \"0 0\"; Extent = \"200 120\"; }; Canvas.getContent().add(%h);"
       "%h.add(%held);"},
      {"ControlEditor", "GuiControl", "GuiEditCtrl",
       "%root = new GuiControl() { Position = \"0 0\"; Extent = \"200 120\"; }; Canvas.getContent().add(%root);"
       "%root.add(%held); $heldParts = %root;"
       "%h = new GuiEditCtrl() { Position = \"0 0\"; Extent = \"200 120\"; }; Canvas.getContent().add(%h);"
       "%h.setRoot(%root); %h.select(%held);"},
      {"MessageView", "MessageVector", "GuiMessageVectorCtrl",
       "%h = new GuiMessageVectorCtrl() { Position = \"0 0\"; Extent = \"200 120\"; }; Canvas.getContent().add(%h);"
       "%held.pushBackLine(\"line\", 0); %h.attach(%held);"},
      {"Scene", "k2dSceneObject", "k2dSceneGraph", HELD_IN_SCENE "%h = %s;"},
      {"SceneSet", "k2dSceneObject", "k2dSceneObjectSet", HELD_IN_SCENE "%h = new k2dSceneObjectSet(); %h.add(%held);"},
      {"SceneGroup", "k2dSceneObject", "k2dSceneObjectGroup",
       HELD_IN_SCENE "%h = new k2dSceneObjectGroup(); %s.addToScene(%h); %h.add(%held);"},
      {"MountedOn", "k2dSceneObject", "k2dSceneObject",
       HELD_IN_SCENE "%h = new k2dSceneObject(); %s.addToScene(%h); %h.mount(%held, \"0.5 0\", 0, true, true);"},
      {"MountParent", "k2dSceneObject", "k2dSceneObject",
       HELD_IN_SCENE "%h = new k2dSceneObject(); %s.addToScene(%h); %held.mount(%h, \"0 0.5\", 2, true, false, false, true);"},
      {"Path", "k2dSceneObject", "k2dPath",
       HELD_IN_SCENE "%h = new k2dPath(); %s.addToScene(%h); %h.addNode(\"-20 0\"); %h.addNode(\"20 0\");"
                     "%h.addNode(\"0 20\"); %h.attachObject(%held, 10, 1, 0, 2, \"WRAP\", 0, true);"},
      {"Trigger", "k2dSceneObject", "k2dTrigger",
       HELD_IN_SCENE "%held.setCollisionActive(true, true);"
                     "%h = new k2dTrigger() { Size = \"40 40\"; }; %s.addToScene(%h);"},
      {"Camera", "k2dSceneObject", "k2dSceneWindow", HELD_IN_SCENE "%h = %w; %h.mount(%held);"},
      {"ObjectButton", "k2dSceneObject", "guiK2DObjectCtrl",
       HELD_IN_SCENE "%h = new guiK2DObjectCtrl() { Position = \"0 0\"; Extent = \"40 40\"; };"
                     "Canvas.getContent().add(%h); %h.setSceneObject(%held);"},
      {"LevelEditor", "k2dSceneObject", "LevelBuilderSceneEdit",
       HELD_SCENE "%held.setSize(\"10 10\"); %s.addToScene(%held);"
                  "%lw = new LevelBuilderSceneWindow() { Position = \"0 0\"; Extent = \"200 120\"; };"
                  "Canvas.getContent().add(%lw); %lw.setSceneGraph(%s); $heldParts = $heldParts SPC %lw;"
                  "%h = new LevelBuilderSceneEdit(); %lw.setSceneEdit(%h); %h.acquireObject(%held);"},
      {"AttachedControl", "GuiControl", "k2dSceneObject",
       HELD_SCENE "Canvas.getContent().add(%held);"
                  "%h = new k2dSceneObject() { Size = \"10 10\"; }; %s.addToScene(%h); %h.attachGui(%held, %w, true);"},
   };
#undef HELD_IN_SCENE
#undef HELD_SCENE

   // Methods left out of the walk: they end the holder, write files, print
   // the whole engine or start another run.
   bool heldLeftOut(const char* method)
   {
      static const char* const names[] = {"delete", "schedule", "sceneSchedule", "save", "dump", "call",
                                          "saveScene", "loadScene", "quit", "connect", "connectLocal",
                                          "safeDelete", "setName", "exportStrip", "importStrip"};
      for (const char* name : names)
         if (strCompareNoCase(name, method) == 0)
            return true;
      return std::strncmp(method, "save", 4) == 0 || std::strncmp(method, "export", 6) == 0;
   }

   // The native methods an object of the holder class answers to (its class
   // and every parent), each once.
   std::vector<NamespaceEntry*> heldHolderMethods(const char* holderClass)
   {
      std::vector<NamespaceEntry*> methods;
      std::set<std::string> seen;
      for (Namespace* ns = Con::namespaceByName(contest::intern(holderClass)); ns; ns = ns->getParent())
         for (NamespaceEntry* e = ns->getEntryList(); e; e = e->mNext)
            if (e->mKind >= StringCallbackKind && e->mKind <= BoolCallbackKind && !e->mStaticMethod &&
                !heldLeftOut(e->mFunctionName) && seen.insert(e->mFunctionName).second)
               methods.push_back(e);
      return methods;
   }

   // Runs script text in a function's frame (its %variables are locals).
   std::string heldRun(const std::string& script)
   {
      return contest::call({"heldObjectRun", script});
   }

   // What the console printed, one message a line.
   std::string heldConsole(const contest::CapturedOutput& out)
   {
      std::string text;
      for (const contest::Message& m : out.messages())
         text += m.text + "\n";
      return text;
   }

   class HeldObjectDeleted : public treetest::TreeViewTest
   {
   protected:
      void SetUp() override
      {
         TreeViewTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("$pref::K2D::warnSceneOccupancy = false;"
                         "function heldObjectRun(%script) { return eval(%script); }");
      }

      // What a frame of the game does.
      void play()
      {
         for (SimObject* member : k2dSceneTicker::instance().getSceneGraphs())
            static_cast<k2dSceneGraph*>(member)->processFrame(0.05f);
         frame();
      }
   };
}

TEST_F(HeldObjectDeleted, EveryHolderOfEveryClassRunsOnWithoutIt)
{
   contest::CapturedOutput out;
   // The classes a script can make, once each (a class whose object does
   // not register without fields of its own is left to its own tests).
   std::vector<std::string> classes;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      const std::string cls = rep->getClassName();
      if (cls == "GuiCanvas")
         continue;   // the one window
      const std::string id = heldRun("%o = new " + cls + "(); if (isObject(%o)) { %o.delete(); return 1; }");
      if (id == "1")
         classes.push_back(cls);
   }
   ASSERT_GT(classes.size(), 150u);

   U32 cases = 0, calls = 0;
   for (const HolderKind& kind : kHolderKinds)
   {
      const std::vector<NamespaceEntry*> methods = heldHolderMethods(kind.holderClass);
      ASSERT_FALSE(methods.empty()) << kind.name;
      U32 kindCases = 0;
      for (const std::string& cls : classes)
      {
         const std::string held = heldRun("%o = new " + cls + "(); if (!%o.isMemberOfClass(" + kind.heldClass +
                                                ")) { %o.delete(); return \"\"; } return %o;");
         if (held.empty())
            continue;
         Con::writeVariable("$heldParts", "");
         const std::string holder = heldRun("%held = " + held + ";" + kind.make + " return %h;");
         SimObject* holderObject = Sim::findObject(holder.c_str());
         ASSERT_TRUE(holderObject && holderObject->isMemberOfClass(kind.holderClass))
            << kind.name << " holding " << cls << ": " << heldConsole(out);
         kindCases++;
         play();
         play();
         heldRun("if (isObject(" + held + ")) " + held + ".delete();");
         play();
         for (NamespaceEntry* e : methods)
         {
            if (!Sim::findObject(holder.c_str()))
               break;   // (a method deleted it: a tool's clean-up)
            for (S32 argc : {e->mMinArgs, e->mMaxArgs == 0 ? e->mMinArgs + 3 : e->mMaxArgs})
            {
               std::vector<std::string> args(size_t(argc > 2 ? argc - 2 : 0), held);
               simtest::callMethod(holderObject, e->mFunctionName, args);
               calls++;
               if (!Sim::findObject(holder.c_str()))
                  break;
            }
         }
         play();
         heldRun("if (isObject(" + holder + ")) " + holder + ".delete();"
                       "for (%i = 0; %i < getWordCount($heldParts); %i++)"
                       "   if (isObject(getWord($heldParts, %i))) getWord($heldParts, %i).delete();");
         play();
         cases++;
         out.clear();
      }
      EXPECT_GT(kindCases, 0u) << kind.name;
   }
   EXPECT_GT(cases, 1000u);
   EXPECT_GT(calls, 100000u);
}
