// ScriptObject, ScriptGroup and ScriptClass: namespace chains, script
// callbacks and class libraries.
#include "testUtil.h"
#include "consoleTestUtil.h"
#include "simTestUtil.h"

#include "console/consoleInternal.h"
#include "console/scriptObject.h"
#include "core/stringTable.h"

#include <cctype>
#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // The namespace names from the object's namespace up through its parents.
   std::vector<std::string> chainOf(SimObject* object)
   {
      // Entry 0 is the object's own namespace and each later entry is the parent of the one before
      // it, so the tests can compare positions. A chain that loops comes back as exactly 32 names.
      std::vector<std::string> names;
      // Bounded, so that a chain that loops fails a test instead of hanging it.
      for (Namespace* ns = object->getNamespace(); ns && names.size() < 32; ns = ns->getParent())
         names.push_back(ns->getName() ? ns->getName() : "<global>");
      return names;
   }

   // Makes, registers and files one ScriptObject under the root group. A null className or
   // superClass leaves that field unset, and a null objectName registers the object without a
   // name. Returns null when registration fails, so callers assert on the result before using it.
   ScriptObject* makeScriptObject(const char* objectName, const char* className,
                                  const char* superClass = nullptr)
   {
      ScriptObject* object = V_NEW ScriptObject;
      // Both fields must be set before addToSim, because registering is what links the namespaces
      // from them.
      if (className)
         object->setFieldText(contest::intern("class"), nullptr, className);
      if (superClass)
         object->setFieldText(contest::intern("superClass"), nullptr, superClass);
      if (!object->addToSim(objectName ? objectName : ""))
      {
         // The object has not joined a group at this point, so it has to be disposed of here or it
         // would leak.
         object->dispose();
         return nullptr;
      }
      Sim::rootGroup()->addObject(object);
      return object;
   }

   // Filled by recordCallback and shared by the whole run, so a test clears it before counting
   // entries.
   std::vector<std::string> gCallbacks;

   void recordCallback(SimObject* object, S32, const char** argv)
   {
      std::vector<std::string> chain = chainOf(object);
      gCallbacks.push_back(std::string(argv[0]) + " " + argv[1] + " via " + chain[1]);
   }

   // This function and the next ignore their arguments. The fixed text they return tells the test
   // which namespace answered the call.
   const char* whereInPlayer(SimObject*, S32, const char**)
   {
      return "player";
   }
   const char* whereInScriptObject(SimObject*, S32, const char**)
   {
      return "scriptobject";
   }
}

TEST_F(SimFixture, ScriptObjectMethodsResolveThroughNameClassAndNativeClass)
{
   ScriptObject* hero = makeScriptObject("ObjTestHero", "ObjTestPlayer");
   ASSERT_NE(hero, nullptr);
   std::vector<std::string> chain = chainOf(hero);
   // Guards the begin() + 4 below. Just the first four names are compared, so anything above
   // SimObject is left open.
   ASSERT_GE(chain.size(), 4u);
   EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + 4),
             (std::vector<std::string>{"ObjTestHero", "ObjTestPlayer", "ScriptObject", "SimObject"}));

   // The methods are added after hero was registered, so the calls below must search the linked
   // chain as it is now. One sits on the script class, the other on the native class. The limits
   // of 2 count the method name and the object id.
   Con::addNativeMethod("ObjTestPlayer", "objTestWhere", whereInPlayer, "", 2, 2);
   Con::addNativeMethod("ScriptObject", "objTestWhereElse", whereInScriptObject, "", 2, 2);
   EXPECT_EQ(simtest::callMethod(hero, "objTestWhere"), "player");
   EXPECT_EQ(simtest::callMethod(hero, "objTestWhereElse"), "scriptobject");
   // Nothing in this test adds getId, so finding it means the search went on into the native
   // methods.
   EXPECT_EQ(simtest::callMethod(hero, "getId"), simtest::idOf(hero));
   EXPECT_STREQ(hero->getFieldText(contest::intern("class"), nullptr), "ObjTestPlayer");

   // Its field list is only the "Classes" group. Names are interned without
   // regard to case, so their spelling is that of whichever class
   // registered the name first: compare them in lower case.
   std::vector<std::string> fields;
   for (const FieldRecord& field : hero->getFieldList())
      fields.push_back(testutil::lowerCase(field.name));
   EXPECT_EQ(fields, (std::vector<std::string>{"classes_begingroup", "class", "superclass",
                                               "classes_endgroup"}));

   // Unregistering undoes the links: the class can take another parent.
   hero->dispose();
   // The parent comes first and the child second. This link would conflict with the one to
   // ScriptObject if dispose had left that in place. The unlink after it puts the class back
   // without a parent for later tests.
   EXPECT_TRUE(Con::linkParentByName("ScriptGroup", "ObjTestPlayer"));
   EXPECT_TRUE(Con::unlinkParentByName("ScriptGroup", "ObjTestPlayer"));
}

TEST_F(SimFixture, SuperClassLinkThatConflictsKeepsTheEarlierParent)
{
   // Registering this object puts ObjTestSoldier directly under ScriptObject, which is the link
   // the second object will ask to change.
   ScriptObject* first = makeScriptObject("ObjTestKnight", "ObjTestSoldier");
   ASSERT_NE(first, nullptr);
   // Capturing starts after the first object is made, so whatever is captured comes from the
   // second one.
   contest::CapturedOutput captured;
   // Asks for ObjTestSoldier to sit under ObjTestActor, while it already sits under ScriptObject.
   // Registration still succeeds; it is the link that is refused.
   ScriptObject* second = makeScriptObject("ObjTestArcher", "ObjTestSoldier", "ObjTestActor");
   ASSERT_NE(second, nullptr);
   EXPECT_FALSE(captured.messages().empty());   // the refused link is reported

   // With its class unusable, the object's name hangs directly below the superclass.
   // ObjTestSoldier is missing from this chain, so its methods are not reached through the second
   // object.
   std::vector<std::string> chain = chainOf(second);
   ASSERT_GE(chain.size(), 4u);
   EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + 4),
             (std::vector<std::string>{"ObjTestArcher", "ObjTestActor", "ScriptObject", "SimObject"}));
   // The first object must not notice the conflict: its class still leads straight to
   // ScriptObject.
   chain = chainOf(first);
   ASSERT_GE(chain.size(), 3u);
   EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + 3),
             (std::vector<std::string>{"ObjTestKnight", "ObjTestSoldier", "ScriptObject"}));
}

// A name used again under another class finds that class's methods (and
// never those of the class the name was linked to before).
TEST_F(SimFixture, MethodsFollowANameLinkedAgainUnderAnotherClass)
{
   contest::CapturedOutput captured;
   // Both classes define hello, so a lookup left over from the first link would echo "first"
   // twice. Deleting the object in between frees the name ObjTestAgain for the second one.
   Con::evalString("function ObjTestFirst::hello(%this) { return \"first\"; }"
                   "function ObjTestSecond::hello(%this) { return \"second\"; }"
                   "new ScriptObject(ObjTestAgain) { class = ObjTestFirst; };"
                   "echo(ObjTestAgain.hello());"
                   "ObjTestAgain.delete();"
                   "new ScriptObject(ObjTestAgain) { class = ObjTestSecond; };"
                   "echo(ObjTestAgain.hello());"
                   "ObjTestAgain.delete();",
                   false, "relink.cs");
   // The whole output is compared, so a message about a refused link would fail the test as well.
   EXPECT_EQ(captured.texts(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SimFixture, ScriptCallbacksRunWhileTheChainIsLinked)
{
   Con::addNativeMethod("ObjTestCallbackClass", "onAdd", recordCallback, "", 2, 2);
   Con::addNativeMethod("ObjTestCallbackClass", "onRemove", recordCallback, "", 2, 2);
   gCallbacks.clear();
   ScriptObject* object = makeScriptObject("ObjTestCalled", "ObjTestCallbackClass");
   ASSERT_NE(object, nullptr);
   // The id is copied now because the object may not be read after dispose.
   std::string id = simtest::idOf(object);
   object->dispose();
   // The onRemove entry still names the class, so the links are undone after that callback and not
   // before it.
   EXPECT_EQ(gCallbacks, (std::vector<std::string>{"onAdd " + id + " via ObjTestCallbackClass",
                                                   "onRemove " + id + " via ObjTestCallbackClass"}));

   // A ScriptGroup calls them too and keeps its links afterwards.
   gCallbacks.clear();
   // Built by hand because makeScriptObject makes ScriptObjects. The class can go under
   // ScriptGroup here since disposing of the first object released its link to ScriptObject.
   ScriptGroup* group = V_NEW ScriptGroup;
   group->setFieldText(contest::intern("class"), nullptr, "ObjTestCallbackClass");
   ASSERT_TRUE(group->addToSim("ObjTestCalledGroup"));
   std::vector<std::string> chain = chainOf(group);
   ASSERT_GE(chain.size(), 5u);
   EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + 5),
             (std::vector<std::string>{"ObjTestCalledGroup", "ObjTestCallbackClass", "ScriptGroup",
                                       "SimGroup", "SimSet"}));
   std::string groupId = simtest::idOf(group);
   group->dispose();
   // Entry 0 is the onAdd call and entry 1 the onRemove call checked below.
   ASSERT_EQ(gCallbacks.size(), 2u);
   EXPECT_EQ(gCallbacks[1], "onRemove " + groupId + " via ObjTestCallbackClass");
   // The namespace outlives the group and can still be looked up by name, which is how the
   // remaining link is checked after dispose.
   Namespace* groupNs = Con::namespaceByName(contest::intern("ObjTestCalledGroup"));
   ASSERT_NE(groupNs->getParent(), nullptr);
   EXPECT_STREQ(groupNs->getParent()->getName(), "ObjTestCallbackClass");
}

TEST_F(SimFixture, ScriptClassesFileThemselvesByLibrary)
{
   // The library name is set before addToSim because registering is what files the object; no
   // addObject call is made here. EXPECT_TRUE is used since the fatal ASSERT macros cannot appear
   // in a function that returns a value.
   auto makeClass = [](const char* library)
   {
      ScriptClass* object = V_NEW ScriptClass;
      object->setFieldText(contest::intern("libraryName"), nullptr, library);
      EXPECT_TRUE(object->addToSim());
      return object;
   };
   ScriptClass* a = makeClass("ObjTestLib");
   ScriptClass* b = makeClass("ObjTestLib");
   ScriptClass* loose = makeClass("");
   SimGroup* classes = Sim::scriptClassGroup();
   SimGroup* library = a->getGroup();
   ASSERT_NE(library, nullptr);
   // The second class with the same library name joins the existing group and does not get one of
   // its own.
   EXPECT_EQ(b->getGroup(), library);
   EXPECT_EQ(library->getGroup(), classes);
   // Interned names are equal when their pointers are, so this compares addresses. The library is
   // known by its internal name.
   EXPECT_EQ(library->internalName(), contest::intern("ObjTestLib"));
   EXPECT_EQ(loose->getGroup(), classes);
   // The two members are the library group and loose; a and b sit one level further down.
   EXPECT_EQ(classes->size(), 2u);

   // Without "ScriptClassGroup" a ScriptClass cannot register.
   classes->dispose();
   EXPECT_EQ(Sim::scriptClassGroup(), nullptr);
   contest::CapturedOutput captured;
   ScriptClass* orphan = V_NEW ScriptClass;
   EXPECT_FALSE(orphan->addToSim());
   EXPECT_TRUE(captured.saw("ScriptClass::onAdd - No ScriptClassGroup found!"));
   // A failed registration leaves the object with the caller, who has to dispose of it.
   orphan->dispose();
}

TEST_F(SimFixture, ClassNamesAboveTheChainAreNotLinkedIntoALoop)
{
   // SimObject sits at the root of every chain; linking it below
   // ScriptObject (or ScriptGroup) would make the chain a loop.
   struct Case
   {
      // A null in a case means that makeScriptObject leaves that name or field out.
      const char* objectName;
      const char* className;
      const char* superClass;
   };
   // SimObject is tried as the object's own name, as its class and as its superclass. The last is
   // in lower case because names match without regard to case.
   const Case cases[] = {
      {"SimObject", nullptr, nullptr},
      {nullptr, "SimObject", nullptr},
      {nullptr, "ObjTestLoopClass", "simobject"},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput captured;
      ScriptObject* object = makeScriptObject(c.objectName, c.className, c.superClass);
      // Refusing the link does not refuse the object, which still registers and has to be disposed
      // of.
      ASSERT_NE(object, nullptr);
      EXPECT_FALSE(captured.messages().empty());
      std::vector<std::string> chain = chainOf(object);
      EXPECT_EQ(chain.back(), "SimObject");
      // A looping chain would come back from chainOf with 32 names, so a small size shows that the
      // walk reached a real end.
      EXPECT_LT(chain.size(), 4u);
      object->dispose();
   }
   ScriptGroup* group = V_NEW ScriptGroup;
   group->setFieldText(contest::intern("class"), nullptr, "SimObject");
   ASSERT_TRUE(group->addToSim());
   EXPECT_EQ(chainOf(group), (std::vector<std::string>{"ScriptGroup", "SimGroup", "SimSet", "SimObject"}));
   group->dispose();
   // Checks the root itself: none of the four attempts may have left a parent on it.
   EXPECT_EQ(Namespace::find(contest::intern("SimObject"))->getParent(), nullptr);
}

// A link onAdd was refused (the class already sits under a script group) is
// not undone when the object goes: nothing is reported, and the group's
// chain keeps its link.
TEST_F(SimFixture, ALinkThatWasRefusedIsNotUndone)
{
   // The holder is made first so that ObjTestShared already sits under ScriptGroup when the next
   // object asks for it.
   contest::eval("new ScriptGroup(ObjTestSharedHolder) { class = ObjTestShared; };");
   contest::CapturedOutput captured;
   contest::eval("$objTestRefused = new ScriptObject() { class = ObjTestShared; superClass = ObjTestSharedBase; };");
   EXPECT_FALSE(captured.messages().empty());   // the refusal
   // Drops the refusal, so that the check after the delete sees just what the delete itself
   // reported.
   captured.clear();
   contest::eval("$objTestRefused.delete();");
   // The streamed text is evaluated when the check fails, so front() is not called on an empty
   // list.
   EXPECT_TRUE(captured.messages().empty()) << captured.texts().front();
   Namespace* shared = Namespace::find(contest::intern("ObjTestShared"));
   ASSERT_NE(shared, nullptr);
   ASSERT_NE(shared->getParent(), nullptr);
   EXPECT_STREQ(shared->getParent()->getName(), "ScriptGroup");
   contest::eval("ObjTestSharedHolder.delete();");
   EXPECT_TRUE(Con::unlinkParentByName("ScriptGroup", "ObjTestShared"));   // (a script group keeps its links)
}
