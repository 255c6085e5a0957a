// Namespaces: lookup through parent chains, parent links, packages and
// documentation-group markers.
#include "consoleTestUtil.h"
#include "simTestUtil.h"

#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/simObject.h"
#include "core/stringTable.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using contest::CapturedOutput;

namespace
{
   // Natives that say who they are.
   const char* sayOuter(SimObject*, S32, const char**) { return "outer"; }
   const char* sayP1(SimObject*, S32, const char**) { return "p1"; }
   const char* sayP2(SimObject*, S32, const char**) { return "p2"; }
   const char* sayP3(SimObject*, S32, const char**) { return "p3"; }
   const char* sayParent(SimObject*, S32, const char**) { return "parent"; }
   const char* sayChild(SimObject*, S32, const char**) { return "child"; }

   // What Parent:: reaches from an entry: the entry of that name in the
   // parent of the namespace that holds it.
   std::string callParentOf(NamespaceEntry* entry)
   {
      Namespace* parent = entry->mNamespace->getParent();
      if (!parent)
         return "<no parent>";
      NamespaceEntry* target = parent->lookupEntry(entry->mFunctionName);
      if (!target)
         return "<none>";
      const char* argv[1] = {entry->mFunctionName};
      return target->invoke(1, argv, &gEvalState);
   }

   class ConsolePackages : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         mActiveBefore = Namespace::activePackageCount();
      }
      void TearDown() override
      {
         // Leave the package set as it was.
         while (Namespace::activePackageCount() > mActiveBefore)
            Namespace::deactivatePackage(Namespace::activePackage(mActiveBefore));
      }
      U32 mActiveBefore = 0;
   };
}

TEST_F(ConsolePackages, APackageOverridesAFunctionAndParentReachesTheOverriddenOne)
{
   Con::addNativeFunction("conPkgFn", sayOuter, "", 1, 1);
   Namespace::obtain(nullptr, contest::intern("conPkgA"))->addNative(contest::intern("conPkgFn"), sayP1, "", 1, 1);
   EXPECT_TRUE(Con::isPackage("conPkgA"));
   EXPECT_FALSE(Con::isPackage("conPkgNone"));

   EXPECT_EQ(contest::call({"conPkgFn"}), "outer");
   Con::activatePackage("conPkgA");
   EXPECT_EQ(contest::call({"conPkgFn"}), "p1");
   NamespaceEntry* top = Namespace::global()->lookupEntry(contest::intern("conPkgFn"));
   ASSERT_NE(top, nullptr);
   EXPECT_EQ(top->mPackage, contest::intern("conPkgA"));
   EXPECT_EQ(callParentOf(top), "outer");

   Con::deactivatePackage("conPkgA");
   EXPECT_EQ(contest::call({"conPkgFn"}), "outer");
}

TEST_F(ConsolePackages, ScriptFunctionsDeclaredInAPackageOverrideNatives)
{
   // The interpreter declares a packaged function with every package
   // unlinked, into the namespace of its own (name, package) pair.
   Con::addNativeFunction("conPkgScripted", sayOuter, "", 1, 1);
   Con::activatePackage("conPkgOther");
   Con::unlinkAllPackages();
   EXPECT_EQ(Namespace::activePackageCount(), 0u);
   Namespace::obtain(nullptr, contest::intern("conPkgScript"))
      ->addScriptFunction(contest::intern("conPkgScripted"), nullptr, 0);
   Con::relinkAllPackages();
   EXPECT_EQ(Namespace::activePackageCount(), mActiveBefore + 1);

   Con::activatePackage("conPkgScript");
   NamespaceEntry* entry = Namespace::global()->lookupEntry(contest::intern("conPkgScripted"));
   ASSERT_NE(entry, nullptr);
   EXPECT_EQ(entry->mKind, ScriptFunctionKind);
   // A script entry without code runs nothing.
   EXPECT_EQ(contest::call({"conPkgScripted"}), "");
   EXPECT_EQ(callParentOf(entry), "outer");
}

TEST_F(ConsolePackages, DeactivatingTheFirstOfThreeDeactivatesAllThree)
{
   Con::addNativeFunction("conPkgLayered", sayOuter, "", 1, 1);
   Namespace::obtain(nullptr, contest::intern("conPkg1"))->addNative(contest::intern("conPkgLayered"), sayP1, "", 1, 1);
   Namespace::obtain(nullptr, contest::intern("conPkg2"))->addNative(contest::intern("conPkgLayered"), sayP2, "", 1, 1);
   Namespace::obtain(nullptr, contest::intern("conPkg3"))->addNative(contest::intern("conPkgLayered"), sayP3, "", 1, 1);

   Con::activatePackage("conPkg1");
   Con::activatePackage("conPkg2");
   Con::activatePackage("conPkg3");
   Con::activatePackage("conPkg2");   // already active: nothing changes
   EXPECT_EQ(Namespace::activePackageCount(), mActiveBefore + 3);
   EXPECT_EQ(contest::call({"conPkgLayered"}), "p3");

   // Each layer reaches the one activated before it.
   NamespaceEntry* entry = Namespace::global()->lookupEntry(contest::intern("conPkgLayered"));
   EXPECT_EQ(callParentOf(entry), "p2");
   NamespaceEntry* second = entry->mNamespace->getParent()->lookupEntry(contest::intern("conPkgLayered"));
   EXPECT_EQ(callParentOf(second), "p1");

   Con::deactivatePackage("conPkg3");
   EXPECT_EQ(contest::call({"conPkgLayered"}), "p2");
   Con::activatePackage("conPkg3");
   Con::deactivatePackage("conPkg1");
   EXPECT_EQ(Namespace::activePackageCount(), mActiveBefore);
   EXPECT_EQ(contest::call({"conPkgLayered"}), "outer");
   // Deactivating a package that is not active changes nothing.
   Con::deactivatePackage("conPkg2");
   EXPECT_EQ(contest::call({"conPkgLayered"}), "outer");
}

TEST_F(ConsolePackages, The513thPackageFailsWithTheLimitMessage)
{
   char name[64];
   U32 room = Namespace::MaxActivePackages - Namespace::activePackageCount();
   for (U32 i = 0; i < room; i++)
   {
      std::snprintf(name, sizeof(name), "conLimitPkg%u", i);
      Con::activatePackage(name);
   }
   EXPECT_EQ(Namespace::activePackageCount(), U32(Namespace::MaxActivePackages));

   CapturedOutput out;
   contest::call({"activatePackage", "conLimitPkgOneTooMany"});
   ASSERT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(out.messages()[0].text, "ActivatePackage(conLimitPkgOneTooMany) failed - Max package limit reached: 512");
   EXPECT_EQ(out.messages()[0].level, ConsoleLevelNormal);
   EXPECT_EQ(Namespace::activePackageCount(), U32(Namespace::MaxActivePackages));
}

TEST(ConsoleNamespaces, LookupSeesTheWholeParentChainNearestFirst)
{
   contest::ensureConsole();
   Namespace* parent = Con::namespaceByName(contest::intern("ConNsParent"));
   Namespace* child = Con::namespaceByName(contest::intern("ConNsChild"));
   EXPECT_EQ(Con::namespaceByName(contest::intern("ConNsChild")), child);
   ASSERT_TRUE(Con::linkParent(parent, child));
   EXPECT_EQ(child->getParent(), parent);

   parent->addNative(contest::intern("both"), sayParent, "", 0, 0);
   parent->addNative(contest::intern("onlyParent"), sayParent, "", 0, 0);
   child->addNative(contest::intern("both"), sayChild, "", 0, 0);
   // Natives of a named namespace are methods: they run on an object.
   SimObject object;
   SimObject* saved = gEvalState.thisObject;
   gEvalState.thisObject = &object;
   const char* argv[1] = {"x"};
   EXPECT_STREQ(child->lookupEntry(contest::intern("both"))->invoke(1, argv, &gEvalState), "child");
   EXPECT_STREQ(child->lookupEntry(contest::intern("onlyParent"))->invoke(1, argv, &gEvalState), "parent");
   EXPECT_EQ(child->lookupEntry(contest::intern("missingEverywhere")), nullptr);

   // An entry added after a lookup is found: the tables are rebuilt.
   parent->addNative(contest::intern("addedLater"), sayParent, "", 0, 0);
   EXPECT_NE(child->lookupEntry(contest::intern("addedLater")), nullptr);

   // A namespace without entries of its own shares its parent's table.
   Namespace* grandchild = Con::namespaceByName(contest::intern("ConNsGrandchild"));
   ASSERT_TRUE(Con::linkParentByName("ConNsChild", "ConNsGrandchild"));
   EXPECT_STREQ(grandchild->lookupEntry(contest::intern("both"))->invoke(1, argv, &gEvalState), "child");
   gEvalState.thisObject = saved;

   Vector<NamespaceEntry*> entries;
   child->collectEntries(entries);
   // Names are interned without regard to case: another test of the same
   // process may have interned one first in other letters.
   std::vector<std::string> names;
   for (NamespaceEntry* e : entries)
   {
      std::string name = e->mFunctionName;
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      names.push_back(name);
   }
   EXPECT_EQ(names, (std::vector<std::string>{"addedlater", "both", "onlyparent"}));
   EXPECT_EQ(entries[1]->mNamespace, child);
}

TEST(ConsoleNamespaces, ThousandsOfFunctionsAreFoundWithoutComplaint)
{
   CapturedOutput out;
   Namespace* big = Con::namespaceByName(contest::intern("ConNsBig"));
   char name[32];
   for (int i = 0; i < 4000; i++)
   {
      std::snprintf(name, sizeof(name), "bigFn%d", i);
      big->addNative(contest::intern(name), sayChild, "", 0, 0);
   }
   for (int i = 0; i < 4000; i += 7)
   {
      std::snprintf(name, sizeof(name), "bigFn%d", i);
      NamespaceEntry* e = big->lookupEntry(contest::intern(name));
      ASSERT_NE(e, nullptr) << name;
      EXPECT_EQ(e->mFunctionName, contest::intern(name));
   }
   EXPECT_EQ(big->lookupEntry(contest::intern("bigFn4000")), nullptr);
   EXPECT_TRUE(out.messages().empty());
}

namespace
{
   class ConsoleNamespacesOfObjects : public simtest::SimFixture
   {
   };
}

// A game names objects by the ten thousand in one call: each name's
// namespace is found again by name (in any case) and package, methods
// defined on one name reach only that object, and objects made afterwards
// still reach their class's methods.
TEST_F(ConsoleNamespacesOfObjects, TenThousandObjectNamesKeepTheirOwnNamespaces)
{
   CapturedOutput out;
   Con::evalString("function ConNsManyObj7777::say(%this) { return \"seven\"; }"
                   "function ScriptObject::conNsManyClass(%this) { return \"class\"; }"
                   "function conNsManyMake() { for (%i = 0; %i < 10000; %i++) new ScriptObject(\"ConNsManyObj\" @ %i); }"
                   "function conNsManyDrop() { for (%i = 0; %i < 10000; %i++) { %o = \"ConNsManyObj\" @ %i; %o.delete(); } }"
                   "function conNsManyFresh() { %o = new ScriptObject(); %r = %o.conNsManyClass(); %o.delete(); return %r; }"
                   "conNsManyMake();");
   Namespace* named = Namespace::find(contest::intern("ConNsManyObj7777"));
   ASSERT_NE(named, nullptr);
   EXPECT_EQ(Namespace::find(contest::intern("CONNSMANYOBJ7777")), named);
   EXPECT_EQ(Namespace::obtain(contest::intern("ConNsManyObj7777")), named);
   EXPECT_NE(Namespace::obtain(contest::intern("ConNsManyObj7777"), contest::intern("conNsManyPkg")), named);
   EXPECT_EQ(Namespace::find(contest::intern("ConNsManyObj10000")), nullptr);
   EXPECT_STREQ(Con::evalString("return ConNsManyObj7777.say();"), "seven");
   EXPECT_STREQ(Con::evalString("return ConNsManyObj7778.conNsManyClass();"), "class");
   EXPECT_STREQ(Con::evalString("return conNsManyFresh();"), "class");
   Con::evalString("conNsManyDrop();");
   EXPECT_FALSE(Sim::findObject("ConNsManyObj7777"));
   EXPECT_TRUE(out.messages().empty()) << out.messages().front().text;
}

TEST(ConsoleNamespaces, AParentLinkCannotBeChangedOrWronglyUnlinked)
{
   CapturedOutput out;
   Namespace* a = Con::namespaceByName(contest::intern("ConLinkA"));
   Namespace* b = Con::namespaceByName(contest::intern("ConLinkB"));
   Namespace* c = Con::namespaceByName(contest::intern("ConLinkC"));
   ASSERT_TRUE(Con::linkParent(b, a));
   EXPECT_TRUE(Con::linkParent(b, a));   // the same parent again is fine
   EXPECT_FALSE(Con::linkParent(c, a));
   EXPECT_EQ(a->getParent(), b);
   ASSERT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(out.messages()[0].text, "Error: cannot change namespace parent linkage for ConLinkA from ConLinkB to ConLinkC.");
   EXPECT_EQ(out.messages()[0].level, ConsoleLevelError);

   out.clear();
   EXPECT_FALSE(Con::unlinkParentByName("ConLinkC", "ConLinkA"));
   ASSERT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(out.messages()[0].text, "Error, cannot unlink namespace parent linkage for ConLinkA for ConLinkB.");
   EXPECT_FALSE(Con::unlinkParentByName("ConLinkMissing", "ConLinkA"));

   // Linked twice, unlinked twice: the parent goes with the last unlink.
   EXPECT_TRUE(Con::unlinkParentByName("ConLinkB", "ConLinkA"));
   EXPECT_EQ(a->getParent(), b);
   EXPECT_TRUE(Con::unlinkParentByName("ConLinkB", "ConLinkA"));
   EXPECT_EQ(a->getParent(), nullptr);
}

TEST(ConsoleNamespaces, GroupMarkersGetNumberedNamesAndShareTheirText)
{
   contest::ensureConsole();
   Con::addGroupMarker(nullptr, "ConTestGroup", "Group text.");
   Con::addGroupMarker(nullptr, "ConTestGroup", nullptr);

   std::vector<NamespaceEntry*> markers;
   for (NamespaceEntry* e = Namespace::global()->getEntryList(); e; e = e->mNext)
      if (e->mKind == GroupMarkerKind && std::strncmp(e->mFunctionName, "ConTestGroup_", 13) == 0)
         markers.push_back(e);
   ASSERT_EQ(markers.size(), 2u);
   EXPECT_NE(std::string(markers[0]->mFunctionName), std::string(markers[1]->mFunctionName));
   EXPECT_STREQ(markers[0]->mUsage, "Group text.");
   EXPECT_STREQ(markers[1]->mUsage, "Group text.");
   EXPECT_EQ(markers[0]->mMinArgs, -1);
   EXPECT_EQ(markers[0]->mMaxArgs, -2);
   EXPECT_STREQ(markers[0]->cb.mGroupName, "ConTestGroup");

   // The static markers of the console's own groups: each group twice, with
   // its text on both.
   int stringGroup = 0;
   for (NamespaceEntry* e = Namespace::global()->getEntryList(); e; e = e->mNext)
      if (e->mKind == GroupMarkerKind && std::strncmp(e->mFunctionName, "StringFunctions_", 16) == 0)
      {
         stringGroup++;
         EXPECT_STREQ(e->mUsage, "General string manipulation functions.");
      }
   EXPECT_EQ(stringGroup, 2);

   // Calling a marker by name fails the argument-count test.
   CapturedOutput out;
   EXPECT_EQ(contest::call({markers[0]->mFunctionName}), "");
   EXPECT_EQ(out.messages().size(), 2u);
}

TEST(ConsoleNamespaces, FunctionExistsOnlyForInternedGlobalNames)
{
   contest::ensureConsole();
   EXPECT_TRUE(Con::functionExists("echo"));
   EXPECT_TRUE(Con::isFunction("ECHO"));
   EXPECT_FALSE(Con::functionExists("conNoSuchFunctionEverDefined"));
}

namespace
{
   std::string linkError(const char* child, const char* parent)
   {
      return std::string("Error: cannot link namespace ") + child + " under " + parent + ":";
   }

   bool sawErrorStarting(const CapturedOutput& out, const std::string& start)
   {
      for (const contest::Message& m : out.messages())
         if (m.level == ConsoleLevelError && m.text.rfind(start, 0) == 0)
            return true;
      return false;
   }

   bool hasField(const AbstractClassRep* rep, const char* name)
   {
      for (const FieldRecord& field : rep->getFieldList())
         if (field.name == contest::intern(name))
            return true;
      return false;
   }

   // Every engine class below another, from the registry.
   std::vector<AbstractClassRep*> classesWithParents()
   {
      std::vector<AbstractClassRep*> classes;
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
         if (rep->getParentClass())
            classes.push_back(rep);
      return classes;
   }

   void expectEveryClassUnderItsParent()
   {
      for (AbstractClassRep* rep : classesWithParents())
         EXPECT_EQ(rep->getNameSpace()->getParent(), rep->getParentClass()->getNameSpace()) << rep->getClassName();
   }
}

// The door every object's class, superclass and name links pass: no engine
// class's namespace is linked there, not even under its own parent class
// (where it already hangs), and none is unlinked from its parent.
TEST_F(ConsoleNamespacesOfObjects, NoEngineClassNamespaceIsLinkedOrUnlinkedByName)
{
   Con::namespaceByName(contest::intern("ConNsScriptClass"));
   for (AbstractClassRep* rep : classesWithParents())
   {
      const char* parent = rep->getParentClass()->getClassName();
      CapturedOutput out;
      EXPECT_FALSE(Con::linkParentByName(parent, rep->getClassName())) << rep->getClassName();
      EXPECT_TRUE(sawErrorStarting(out, linkError(rep->getClassName(), parent))) << rep->getClassName();
      EXPECT_FALSE(Con::linkParentByName("ConNsScriptClass", rep->getClassName())) << rep->getClassName();
      EXPECT_FALSE(Con::unlinkParentByName(parent, rep->getClassName())) << rep->getClassName();
   }
   expectEveryClassUnderItsParent();
}

// Every class whose objects take a script class (a "class" field) and that
// has engine classes below it: an object of it given one of those classes
// as class, superclass or name (as a pasted GUI file names it) keeps its own
// class's namespace and its name, with an error naming the class refused.
TEST_F(ConsoleNamespacesOfObjects, ObjectsGivenAnEngineClassKeepTheirOwnNamespace)
{
   U32 cases = 0;
   for (AbstractClassRep* rep : classesWithParents())
   {
      AbstractClassRep* parent = rep->getParentClass();
      if (!hasField(parent, "class"))
         continue;
      const std::string made = std::string("return new ") + parent->getClassName();
      // (A class whose objects live only inside another object's.)
      SimObject* plain = Sim::findObject(contest::eval(made + "();").c_str());
      if (!plain)
         continue;
      plain->dispose();
      const std::string child = rep->getClassName();
      const std::string scripts[3] = {
         made + "() { class = \"" + child + "\"; };",
         made + "() { superclass = \"" + child + "\"; };",
         made + "(" + child + ") {};",
      };
      for (const std::string& script : scripts)
      {
         CapturedOutput out;
         SimObject* object = Sim::findObject(contest::eval(script).c_str());
         ASSERT_NE(object, nullptr) << script;
         cases++;
         EXPECT_TRUE(sawErrorStarting(out, linkError(child.c_str(), parent->getClassName()))) << script;
         EXPECT_EQ(object->getNamespace(), parent->getNameSpace()) << script;
         if (&script == &scripts[2])
         {
            EXPECT_STREQ(object->getName(), child.c_str()) << script;
         }
         object->dispose();
      }
   }
   // The GUI controls and the 2D scene objects at least.
   EXPECT_GT(cases, 60u);
   expectEveryClassUnderItsParent();
}

// What a game writes by mistake: the call that follows finds only the
// methods of the object's own class.
TEST_F(ConsoleNamespacesOfObjects, AMethodOfAnEngineClassGivenByMistakeIsNotFound)
{
   struct Case
   {
      const char* script;
      const char* className;
   } cases[] = {
      {"new GuiControl(ConNsObj) { class = \"GuiTextCtrl\"; }; return ConNsObj.setText(\"hello\") @ ConNsObj.getClassName();",
       "GuiControl"},
      {"new GuiControl(ConNsObj) { superclass = \"guitextctrl\"; }; return ConNsObj.setText(\"hello\") @ ConNsObj.getClassName();",
       "GuiControl"},
      {"new GuiControl(GuiTextCtrl) { Position = \"1 2\"; }; return GuiTextCtrl.setText(\"hello\") @ GuiTextCtrl.getClassName();",
       "GuiControl"},
      {"new k2dSceneObject(ConNsObj) { class = \"k2dStaticSprite\"; }; return ConNsObj.setFrame(3) @ ConNsObj.getClassName();",
       "k2dSceneObject"},
      {"new ScriptObject(ConNsObj) { class = \"SimSet\"; }; return ConNsObj.getCount() @ ConNsObj.getClassName();",
       "ScriptObject"},
   };
   for (const Case& c : cases)
   {
      CapturedOutput out;
      EXPECT_EQ(contest::eval(c.script), c.className) << c.script;
      EXPECT_TRUE(sawErrorStarting(out, "Error: cannot link namespace ")) << c.script;
      for (const char* name : {"ConNsObj", "GuiTextCtrl"})
         if (SimObject* object = Sim::findObject(name))
            object->dispose();
   }
   // The classes' own objects answer their methods as before.
   EXPECT_EQ(contest::eval("function conNsOwnText() { %t = new GuiButtonCtrl(); %t.setText(\"ConNsCaption\"); %r = %t.getText(); %t.delete(); return %r; }"
                           "return conNsOwnText();"),
             "ConNsCaption");
}

// Objects given engine classes for class and superclass unlink nothing when
// they go, so every engine class stays under its parent: a script object
// given ScriptObject under SimObject left ScriptObject without SimObject's
// methods once deleted.
TEST_F(ConsoleNamespacesOfObjects, RemovingObjectsLeavesEveryEngineClassUnderItsParent)
{
   contest::eval("function conNsMadeAndGone() {"
                 "%o = new ScriptObject() { class = \"ScriptObject\"; superClass = \"SimObject\"; }; %o.delete();"
                 "%o = new ScriptObject(ScriptGroup) { class = \"SimGroup\"; superClass = \"SimSet\"; }; %o.delete();"
                 "%o = new k2dSceneObject(k2dSceneObject) { class = \"k2dSceneObject\"; superclass = \"SimObject\"; }; %o.delete();"
                 "%o = new GuiControl(GuiControl) { class = \"GuiControl\"; superclass = \"SimGroup\"; }; %o.delete(); }"
                 "conNsMadeAndGone();");
   expectEveryClassUnderItsParent();
   EXPECT_EQ(contest::eval("function conNsOwnName() { %o = new ScriptObject(ConNsObj); %r = %o.getName(); %o.delete(); return %r; }"
                           "return conNsOwnName();"),
             "ConNsObj");
}

// Script classes link as before: class and superclass on script objects,
// GUI controls and 2D objects, and object names that are not engine
// classes, each ahead of the native class's methods.
TEST_F(ConsoleNamespacesOfObjects, ScriptClassesStillLinkUnderTheirObjects)
{
   contest::eval("function ConNsBase::who(%this) { return \"base:\" @ %this.getClassName(); }"
                 "function ConNsButton::who(%this) { return \"button:\" @ Parent::who(%this); }"
                 "function ConNsNamed::who(%this) { return \"named:\" @ Parent::who(%this); }");
   struct Case
   {
      const char* script;
      const char* expected;
   } cases[] = {
      {"new ScriptObject(ConNsNamed) { class = ConNsButton; superClass = ConNsBase; };", "named:button:base:ScriptObject"},
      {"new GuiButtonCtrl(ConNsNamed) { class = ConNsButton; superclass = ConNsBase; };", "named:button:base:GuiButtonCtrl"},
      {"new k2dStaticSprite(ConNsNamed) { class = ConNsButton; superclass = ConNsBase; };",
       "named:button:base:k2dStaticSprite"},
      {"new GuiTextCtrl(ConNsOther) { superclass = ConNsBase; };", "base:GuiTextCtrl"},
   };
   for (const Case& c : cases)
   {
      CapturedOutput out;
      contest::eval(c.script);
      const char* name = std::strstr(c.script, "ConNsOther") ? "ConNsOther" : "ConNsNamed";
      SimObject* object = Sim::findObject(name);
      ASSERT_NE(object, nullptr) << c.script;
      EXPECT_EQ(contest::eval(std::string("return ") + name + ".who();"), c.expected) << c.script;
      EXPECT_EQ(contest::eval(std::string("return ") + name + ".getName();"), name) << c.script;
      for (const contest::Message& m : out.messages())
         EXPECT_NE(m.level, ConsoleLevelError) << c.script << ": " << m.text;
      object->dispose();
   }
   EXPECT_EQ(contest::eval("function conNsClassText() { %t = new GuiButtonCtrl() { class = ConNsButton; }; %t.setText(\"ConNsLabel\");"
                           "%r = %t.getText(); %t.delete(); return %r; } return conNsClassText();"),
             "ConNsLabel");
}
