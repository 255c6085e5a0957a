// SimObject: registration, names, fields by name, notices, weak references,
// writing as script and saving to files.
#include "consoleTestUtil.h"
#include "simTestUtil.h"

#include "console/consoleTypes.h"
#include "console/scriptObject.h"
#include "console/simDictionary.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "testUtil.h"

#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // Gives the field tests one field of each kind they need: a plain number, an array, a string, a
   // file name, a guarded value with callbacks and a deprecated name. It also logs each change
   // notice, so a test can compare what was announced with what was stored.
   class ObjTestFields : public SimObject
   {
      typedef SimObject Parent;

   public:
      S32 mCount = 0;
      // The size must match the element count 3 given in registerFields, which makes "0" to "2"
      // the valid index texts.
      S32 mSlots[3] = {0, 0, 0};
      InternedString mLabel = nullptr;
      InternedString mImage = nullptr;
      S32 mGuarded = 0;
      // Field names in the order the notices came. It holds a name even when the write stored
      // nothing, so its length counts notices, not changes.
      std::vector<std::string> mModified;

      static void registerFields()
      {
         // The inherited fields must be declared as well: the dump and script tests expect
         // canSaveDynamicFields next to the fields declared here.
         Parent::registerFields();
         declareField("count", TypeS32, Offset(mCount, ObjTestFields));
         declareField("slots", TypeS32, Offset(mSlots, ObjTestFields), 3, nullptr);
         declareField("label", TypeString, Offset(mLabel, ObjTestFields));
         declareField("image", TypeFilename, Offset(mImage, ObjTestFields));
         // Script reads and writes of this field go through the two callbacks. Writing "5" leaves
         // 10 in mGuarded, and reading it back gives "<10>".
         declareProtectedField("guarded", TypeS32, Offset(mGuarded, ObjTestFields), &setGuarded,
                               &getGuarded);
         // Takes a name and no offset, as there is no member behind it.
         declareDeprecatedField("oldThing");
      }
      void onFieldModified(InternedString name) override { mModified.push_back(name); }

      // Refuses 13; doubles everything else itself.
      static bool setGuarded(ConsoleObject* object, const char* text)
      {
         // Both paths return false. For 13 that means nothing is stored; otherwise it keeps the
         // undoubled text from being stored over the value set here.
         if (strToInt(text) == 13)
            return false;
         static_cast<ObjTestFields*>(object)->mGuarded = strToInt(text) * 2;
         return false;
      }
      static const char* getGuarded(ConsoleObject*, const char* text)
      {
         // Static so that the returned pointer stays valid after the call. The next read of any
         // object's guarded field overwrites it, so a caller must use or copy the text before
         // then.
         static std::string shown;
         shown = std::string("<") + text + ">";
         return shown.c_str();
      }

      DECLARE_CONOBJECT(ObjTestFields);
   };

   // Fails its own onAdd, which makes addToSim fail after the object has already been given an id
   // and a name.
   class ObjTestRefuser : public SimObject
   {
      typedef SimObject Parent;

   public:
      bool onAdd() override { return false; }
      DECLARE_CONOBJECT(ObjTestRefuser);
   };

   class ObjTestWatcher : public SimObject
   {
      typedef SimObject Parent;

   public:
      // Addresses of objects that are deleted by the time a test looks, so they may be compared
      // but not dereferenced.
      std::vector<SimObject*> mHeard;
      void onDeleteNotice(SimObject* object) override { mHeard.push_back(object); }
      DECLARE_CONOBJECT(ObjTestWatcher);
   };
}

IMPLEMENT_CONOBJECT(ObjTestFields);
IMPLEMENT_CONOBJECT(ObjTestRefuser);
IMPLEMENT_CONOBJECT(ObjTestWatcher);

namespace
{
   // Counts its destructions; its native method runs a script and then
   // reads its own state, as a control's handler does.
   class ObjTestHandler : public SimObject
   {
      typedef SimObject Parent;

   public:
      // Shared by all instances and all tests in the program, so each test that reads it sets it
      // to 0 first. It is static because a count kept in the object would be gone with it.
      static S32 smFreed;
      S32 mRuns = 0;
      ~ObjTestHandler() override { smFreed++; }
      DECLARE_CONOBJECT(ObjTestHandler);
   };
   S32 ObjTestHandler::smFreed = 0;

   // The argument count is exactly 3: the method name, the object and the script text, which is
   // why the script is argv[2].
   ConsoleMethod(ObjTestHandler, objTestRunScript, S32, 3, 3, "(script)")
   {
      // The script may delete the object this method runs on, so what follows depends on the call
      // keeping the object's memory alive.
      Con::evalString(argv[2]);
      // Still readable: the object is freed only after this method returns.
      return ++object->mRuns + (object->isRemoved() ? 100 : 0);
   }
}

IMPLEMENT_CONOBJECT(ObjTestHandler);

// A deletion while a handler holds its guard unregisters the object at once
// (tables, group, weak references) but frees it only when the last guard
// ends; the same holds when its group is deleted.
TEST_F(SimFixture, DeletionWaitsForTheHandlersOfTheObject)
{
   // The expected counts below run on through the whole test: 0 while guarded, 1 after the guards,
   // 2 and 3 for the group's two members, 4 for the last object.
   ObjTestHandler::smFreed = 0;
   ObjTestHandler* object = simtest::make<ObjTestHandler>("HandlerThing");
   const SimId id = object->getId();
   SimObjectPtr<SimObject> weak(object);
   {
      SimObject::HandlerGuard outer(object);
      {
         // A second guard on the same object, as when one handler calls another. Its end must not
         // free the object, because the outer guard is still in use.
         SimObject::HandlerGuard inner(object);
         object->dispose();
         EXPECT_TRUE(inner.gone());
      }
      EXPECT_TRUE(outer.gone());
      // These checks run after the inner guard ended but before the outer one does: the object can
      // no longer be found by id or name, yet its memory is still valid, so getGroup can be called
      // on it.
      EXPECT_EQ(Sim::findObject(id), nullptr);
      EXPECT_EQ(Sim::findObject("HandlerThing"), nullptr);
      EXPECT_TRUE(weak.isNull());
      EXPECT_EQ(object->getGroup(), nullptr);
      EXPECT_EQ(ObjTestHandler::smFreed, 0);
   }
   EXPECT_EQ(ObjTestHandler::smFreed, 1);

   // A member whose group is deleted under its handler.
   SimGroup* group = simtest::make<SimGroup>();
   ObjTestHandler* member = simtest::make<ObjTestHandler>();
   ObjTestHandler* other = simtest::make<ObjTestHandler>();
   group->addObject(member);
   group->addObject(other);
   {
      // Just one of the two members is guarded, so deleting the group shows both outcomes side by
      // side.
      SimObject::HandlerGuard guard(member);
      group->dispose();
      EXPECT_TRUE(guard.gone());
      // The count was 1 before the group was deleted and the unguarded member adds one. The
      // guarded member is added when the block ends, giving 3.
      EXPECT_EQ(ObjTestHandler::smFreed, 2);   // the other member went at once
   }
   EXPECT_EQ(ObjTestHandler::smFreed, 3);

   // Unguarded, deletion frees at once as before.
   simtest::make<ObjTestHandler>()->dispose();
   EXPECT_EQ(ObjTestHandler::smFreed, 4);
}

// A native method whose script deletes its own object (directly or through
// its group) keeps working on it until it returns; the object is freed then.
TEST_F(SimFixture, NativeMethodSurvivesItsScriptDeletingItsObject)
{
   ObjTestHandler::smFreed = 0;
   ObjTestHandler* object = simtest::make<ObjTestHandler>();
   const std::string id = simtest::idOf(object);
   // The script calls the method on the object and passes it a second script that deletes that
   // same object. mRuns goes from 0 to 1 and isRemoved adds 100, hence "101". A result of "1"
   // would mean the deletion had not taken effect while the method ran.
   EXPECT_EQ(Con::evalString(("return " + id + ".objTestRunScript(\"" + id + ".delete();\");").c_str()),
             std::string("101"));
   EXPECT_EQ(ObjTestHandler::smFreed, 1);
   // Once the outer script is done the id must no longer name an object.
   EXPECT_FALSE(Con::evalString(("return isObject(" + id + ");").c_str())[0] == '1');

   // The group needs a name here because the script passed to the member deletes it by that name.
   SimGroup* group = simtest::make<SimGroup>("HandlerGroup");
   ObjTestHandler* member = simtest::make<ObjTestHandler>();
   group->addObject(member);
   const std::string memberId = simtest::idOf(member);
   // The member is a new object with its own mRuns of 0, so the result is 101 again and not 102.
   EXPECT_EQ(simtest::callMethod(member, "objTestRunScript", {"HandlerGroup.delete();"}), "101");
   // The counter was not reset after the first half, so this is 1 for the first object plus 1 for
   // the member.
   EXPECT_EQ(ObjTestHandler::smFreed, 2);
   EXPECT_EQ(Sim::findObject("HandlerGroup"), nullptr);
}

TEST_F(SimFixture, RegisteringKeepsAGivenIdAndTheCounter)
{
   // Read before registering, so the later comparison shows that an id chosen by the caller uses
   // up none of the automatic ones.
   SimId next = Sim::peekNextObjectId();
   SimObject* object = V_NEW SimObject;
   ASSERT_TRUE(object->addToSim(SimId(7000)));
   // addToSim registers the object but the test places it in a group itself.
   Sim::rootGroup()->addObject(object);
   EXPECT_EQ(object->getId(), 7000u);
   EXPECT_EQ(Sim::peekNextObjectId(), next);
   EXPECT_TRUE(object->isProperlyAdded());
   // The second call passes no id. It must report success and leave 7000 in place rather than hand
   // out a new id, which the look-up below confirms.
   EXPECT_TRUE(object->addToSim());   // already registered: nothing changes
   EXPECT_EQ(Sim::objectById(7000), object);
}

TEST_F(SimFixture, ObjectWhoseOnAddFailsIsOutOfEveryTable)
{
   ObjTestRefuser* object = V_NEW ObjTestRefuser;
   // The name is passed along so that the test can check the name table as well as the id table
   // after the failure.
   EXPECT_FALSE(object->addToSim("ObjTestRefused"));
   // A failed addToSim does not free the object. It still has the id it was given for the attempt,
   // and the caller has to get rid of it, as the dispose at the end does.
   SimId id = object->getId();
   EXPECT_EQ(Sim::objectById(id), nullptr);
   EXPECT_EQ(Sim::lookupObject("ObjTestRefused"), nullptr);
   object->dispose();
}

TEST_F(SimFixture, RenameMovesTheObjectInBothNameTables)
{
   SimGroup* group = simtest::make<SimGroup>();
   SimObject* object = simtest::make<SimObject>("ObjTestOldName");
   // Joining the group enters the object in the group's own name table, beside the global one. A
   // rename that updated just one of them would leave an old name that still finds the object.
   group->addObject(object);
   object->rename("ObjTestNewName");
   EXPECT_EQ(Sim::lookupObject("ObjTestOldName"), nullptr);
   // Members are looked up by interned name, so the plain text has to go through intern first.
   EXPECT_EQ(group->findMember(contest::intern("ObjTestOldName")), nullptr);
   EXPECT_EQ(Sim::lookupObject("ObjTestNewName"), object);
   EXPECT_EQ(group->findMember(contest::intern("ObjTestNewName")), object);

   // An empty name means no name: getName gives null, not an empty string.
   object->rename("");
   EXPECT_EQ(object->getName(), nullptr);
   EXPECT_EQ(Sim::lookupObject("ObjTestNewName"), nullptr);
   EXPECT_EQ(group->findMember(contest::intern("ObjTestNewName")), nullptr);
   // Catches entries the look-ups above would miss, such as one stored under the empty name.
   EXPECT_EQ(group->childNameTable().entryCount(), 0u);
}

TEST_F(SimFixture, PersistentFieldsByName)
{
   ObjTestFields* object = simtest::make<ObjTestFields>();
   object->setFieldText(contest::intern("count"), nullptr, "42");
   EXPECT_EQ(object->mCount, 42);
   EXPECT_STREQ(object->getFieldText(contest::intern("count"), nullptr), "42");

   // The index is passed as text, apart from the field name. A null index stands for a field that
   // is not an array.
   object->setFieldText(contest::intern("slots"), "2", "7");
   EXPECT_EQ(object->mSlots[2], 7);
   EXPECT_STREQ(object->getFieldText(contest::intern("slots"), "2"), "7");
   EXPECT_STREQ(object->getFieldText(contest::intern("slots"), nullptr), "");   // an array needs an index
   // One past the last element: the array has the indexes 0 to 2, and a read outside them gives
   // empty text.
   EXPECT_STREQ(object->getFieldText(contest::intern("slots"), "3"), "");
   // A negative index is not clamped to the first element, so slot 0 keeps its 0. The attempt is
   // still announced, as the list of notices below shows.
   object->setFieldText(contest::intern("slots"), "-1", "9");
   EXPECT_EQ(object->mSlots[0], 0);

   // The set callback refuses 13 and stores other values itself.
   object->setFieldText(contest::intern("guarded"), nullptr, "13");
   // Still the initial value. Had the refused text been stored, this would read 13 or, doubled,
   // 26.
   EXPECT_EQ(object->mGuarded, 0);
   object->setFieldText(contest::intern("guarded"), nullptr, "5");
   EXPECT_EQ(object->mGuarded, 10);
   EXPECT_STREQ(object->getFieldText(contest::intern("guarded"), nullptr), "<10>");

   // A deprecated field stores nothing and is not a dynamic field either.
   object->setFieldText(contest::intern("oldThing"), nullptr, "x");
   EXPECT_STREQ(object->getFieldText(contest::intern("oldThing"), nullptr), "");
   EXPECT_EQ(object->getDynamicFieldCount(), 0u);

   // One entry for each write to a live field, including the two that stored nothing: slots at
   // "-1" and guarded with "13". The deprecated field gives no notice.
   std::vector<std::string> modified = {"count", "slots", "slots", "guarded", "guarded"};
   EXPECT_EQ(object->mModified, modified);

   // With static fields not modifiable the name falls through to a dynamic field.
   object->setModStaticFields(false);
   object->setFieldText(contest::intern("count"), nullptr, "5");
   // The member and a dynamic field of the same name now exist side by side. Reads follow the same
   // switch as writes, so the next line sees 5 and not 42.
   EXPECT_EQ(object->mCount, 42);
   EXPECT_STREQ(object->getFieldText(contest::intern("count"), nullptr), "5");
}

TEST_F(SimFixture, DynamicFields)
{
   SimObject* object = simtest::make<SimObject>();
   object->setFieldText(contest::intern("ObjTestA"), nullptr, "1");
   object->setFieldText(contest::intern("ObjTestB"), nullptr, "2");
   EXPECT_EQ(object->getDynamicFieldCount(), 2u);
   // Setting empty text removes a dynamic field, so the count drops from 2 to 1. The same write to
   // a name that does not exist must not create an empty entry.
   object->setFieldText(contest::intern("ObjTestA"), nullptr, "");
   EXPECT_EQ(object->getDynamicFieldCount(), 1u);
   object->setFieldText(contest::intern("ObjTestMissing"), nullptr, "");
   EXPECT_EQ(object->getDynamicFieldCount(), 1u);

   // For a dynamic field the index is joined to the name, so "pos" with "2" is the field pos2.
   // Both spellings below read the same entry.
   object->setFieldText(contest::intern("pos"), "2", "3 4");
   EXPECT_STREQ(object->getFieldText(contest::intern("pos2"), nullptr), "3 4");
   EXPECT_STREQ(object->getFieldText(contest::intern("pos"), "2"), "3 4");

   // The switch blocks reads as well as writes: pos2 still had the value "3 4" a moment ago and
   // now reads as empty.
   object->setModDynamicFields(false);
   object->setFieldText(contest::intern("ObjTestC"), nullptr, "x");
   EXPECT_STREQ(object->getFieldText(contest::intern("ObjTestC"), nullptr), "");
   EXPECT_STREQ(object->getFieldText(contest::intern("pos2"), nullptr), "");
}

// Objects with many dynamic fields (long chains in the field table): every
// look-up finds the field as it now is after removals, re-adds and changes,
// and two objects with the same names keep their own values.
TEST_F(SimFixture, ManyDynamicFieldsAreFoundAsTheyNowAre)
{
   SimObject* first = simtest::make<SimObject>();
   SimObject* second = simtest::make<SimObject>();
   // Each object gets the fields ObjTestMany0 to ObjTestMany599. Values start with a different
   // letter per object, so a value read from the wrong object shows up at once.
   const U32 count = 600;
   auto index = [](U32 i) { return std::to_string(i); };
   for (U32 i = 0; i < count; i++)
   {
      first->setFieldText(contest::intern("ObjTestMany"), index(i).c_str(), ("a" + index(i)).c_str());
      second->setFieldText(contest::intern("ObjTestMany"), index(i).c_str(), ("b" + index(i)).c_str());
   }
   // Reads everything twice, so that a look-up which disturbs what later look-ups find fails in
   // the second pass.
   for (int pass = 0; pass < 2; pass++)
      for (U32 i = 0; i < count; i++)
      {
         ASSERT_EQ(std::string(first->getFieldText(contest::intern("ObjTestMany"), index(i).c_str())), "a" + index(i));
         ASSERT_EQ(std::string(second->getFieldText(contest::intern("ObjTestMany"), index(i).c_str())), "b" + index(i));
      }
   // One past the last index used. It must not find a neighbour in the same chain.
   EXPECT_STREQ(first->getFieldText(contest::intern("ObjTestMany"), "600"), "");
   // Removed, looked up (not there), added again with another value.
   for (U32 i = 0; i < count; i += 7)
      first->setFieldText(contest::intern("ObjTestMany"), index(i).c_str(), "");
   // Indexes 0, 7, 14 up to 595 were removed, 86 fields in all. The others must still be found
   // although entries around them are gone.
   for (U32 i = 0; i < count; i++)
      ASSERT_EQ(std::string(first->getFieldText(contest::intern("ObjTestMany"), index(i).c_str())),
                i % 7 == 0 ? "" : "a" + index(i));
   // The new values start with "c", so finding an "a" value here would mean an entry from before
   // the removal was read.
   for (U32 i = 0; i < count; i += 7)
      first->setFieldText(contest::intern("ObjTestMany"), index(i).c_str(), ("c" + index(i)).c_str());
   for (U32 i = 0; i < count; i++)
   {
      ASSERT_EQ(std::string(first->getFieldText(contest::intern("ObjTestMany"), index(i).c_str())),
                (i % 7 == 0 ? "c" : "a") + index(i));
      ASSERT_EQ(std::string(second->getFieldText(contest::intern("ObjTestMany"), index(i).c_str())), "b" + index(i));
   }
   // 600 less the 86 removed plus the 86 added again. A higher count would mean that an old entry
   // was left behind.
   EXPECT_EQ(first->getDynamicFieldCount(), count);
   // A value changed in place is read at once.
   second->setFieldText(contest::intern("ObjTestMany"), "599", "changed");
   EXPECT_STREQ(second->getFieldText(contest::intern("ObjTestMany"), "599"), "changed");
   // Deleting one object must free its own fields and leave the other's entries, under the same
   // names, as they were.
   first->dispose();
   EXPECT_STREQ(second->getFieldText(contest::intern("ObjTestMany"), "7"), "b7");
}

TEST_F(SimFixture, FieldTextOfAnyLength)
{
   ObjTestFields* object = simtest::make<ObjTestFields>();
   // String fields are interned, so the persistent one stays below the
   // string table's block size; the dynamic one is a plain heap copy.
   std::string longText(10000, 'q');
   // A quote in the middle of the long text makes the writer escape it, so the written text is one
   // character longer than the stored one.
   longText[5000] = '"';
   std::string big(200000, 'w');
   object->setFieldText(contest::intern("label"), nullptr, longText.c_str());
   EXPECT_EQ(std::string(object->getFieldText(contest::intern("label"), nullptr)), longText);
   object->setFieldText(contest::intern("ObjTestBig"), nullptr, big.c_str());
   EXPECT_EQ(std::string(object->getFieldText(contest::intern("ObjTestBig"), nullptr)), big);
   // The index becomes part of the field name, so this makes a name of 5010 characters: the 10 of
   // ObjTestIdx and the 5000 digits.
   std::string longIndex(5000, '7');
   object->setFieldText(contest::intern("ObjTestIdx"), longIndex.c_str(), "v");
   EXPECT_STREQ(object->getFieldText(contest::intern("ObjTestIdx"), longIndex.c_str()), "v");

   simtest::StringStream out;
   object->emitScript(out, 0, 0);
   // The expected text: the 5000 characters before the quote, a backslash and quote in its place,
   // and the rest from position 5001 on.
   std::string escapedText = longText.substr(0, 5000) + "\\\"" + longText.substr(5001);
   EXPECT_NE(out.text.find("   label = \"" + escapedText + "\";\r\n"), std::string::npos);
   EXPECT_NE(out.text.find("      ObjTestBig = \"" + big + "\";\r\n"), std::string::npos);

   // The dump builds whole lines; the console cuts a message at its own limit.
   contest::CapturedOutput captured;
   simtest::callMethod(object, "dump");
   bool found = false;
   // Searching backwards from position 0 can match just at the start of the line. The beginning is
   // enough, since the end of so long a line may be cut.
   for (const std::string& line : captured.texts())
      found = found || line.rfind("  label = \"qqqq", 0) == 0;
   EXPECT_TRUE(found);
}

TEST_F(SimFixture, CopyFieldsFromParent)
{
   ObjTestFields* parent = simtest::make<ObjTestFields>();
   parent->mCount = 3;
   parent->mSlots[1] = 8;
   parent->setFieldText(contest::intern("ObjTestExtra"), nullptr, "e");
   // Never registered: fields can be copied before an object enters the simulation.
   ObjTestFields* child = V_NEW ObjTestFields;
   child->copyFieldsFrom(parent);
   EXPECT_EQ(child->mCount, 3);
   EXPECT_EQ(child->mSlots[1], 8);
   EXPECT_STREQ(child->getFieldText(contest::intern("ObjTestExtra"), nullptr), "e");
   // Copying sets the fields without change notices, unlike setFieldText.
   EXPECT_TRUE(child->mModified.empty());

   // Different classes: only the dynamic fields.
   SimObject* other = V_NEW SimObject;
   other->copyFieldsFrom(parent);
   EXPECT_STREQ(other->getFieldText(contest::intern("ObjTestExtra"), nullptr), "e");
   // The persistent field of the other class is not turned into a dynamic one by the copy.
   EXPECT_STREQ(other->getFieldText(contest::intern("count"), nullptr), "");
   // Neither object was registered, so the test deletes them directly.
   delete child;
   delete other;
}

TEST_F(SimFixture, WatchersHearOfDeletionAndWeakReferencesClear)
{
   ObjTestWatcher* watcher = simtest::make<ObjTestWatcher>();
   SimObject* watched = simtest::make<SimObject>();
   SimObject* forgotten = simtest::make<SimObject>();
   watcher->notifyOnDelete(watched);
   watcher->notifyOnDelete(forgotten);
   // A cancelled notice must not arrive later. The check for exactly one entry in mHeard depends
   // on this.
   watcher->cancelDeleteNotice(forgotten);
   SimObjectPtr<SimObject> weak(watched);
   SimObjectPtr<SimObject> copy = weak;
   EXPECT_EQ(copy.get(), watched);

   watched->dispose();
   forgotten->dispose();
   EXPECT_TRUE(weak.isNull());
   EXPECT_TRUE(copy.isNull());
   ASSERT_EQ(watcher->mHeard.size(), 1u);
   // Compares addresses only, as the watched object is already gone.
   EXPECT_EQ(watcher->mHeard[0], watched);

   // A watcher that goes first leaves nothing behind in the watched object.
   ObjTestWatcher* early = simtest::make<ObjTestWatcher>();
   SimObject* target = simtest::make<SimObject>();
   early->notifyOnDelete(target);
   // The target must drop the watcher from its list here. Otherwise its own deletion on the next
   // line would notify an object that no longer exists.
   early->dispose();
   target->dispose();
}

TEST_F(SimFixture, ScriptMethodsOfSimObject)
{
   SimGroup* group = simtest::make<SimGroup>("ObjTestMethodsGroup");
   SimObject* object = simtest::make<SimObject>();
   group->addObject(object);
   Sim::rootGroup()->addObject(group);

   EXPECT_EQ(simtest::callMethod(object, "getGroup"), simtest::idOf(group));
   // The group lies directly in the root group, which script sees as the id "-1". The same text is
   // accepted below as the group to test against.
   EXPECT_EQ(simtest::callMethod(group, "getGroup"), "-1");
   EXPECT_EQ(simtest::callMethod(object, "isChildOfGroup", {simtest::idOf(group)}), "1");
   EXPECT_EQ(simtest::callMethod(object, "isChildOfGroup", {"-1"}), "1");
   // The argument must be an id. A group's name is not looked up, so the answer is 0 although the
   // object is in that group.
   EXPECT_EQ(simtest::callMethod(object, "isChildOfGroup", {"ObjTestMethodsGroup"}), "0");
   EXPECT_EQ(simtest::callMethod(object, "isChildOfGroup", {simtest::idOf(object)}), "0");
   // Class names are compared without regard to case and base classes count, so a SimGroup is a
   // member of "simset". Method and field names ignore case too, as the calls below show.
   EXPECT_EQ(simtest::callMethod(group, "isMemberOfClass", {"simset"}), "1");
   EXPECT_EQ(simtest::callMethod(object, "isMemberOfClass", {"SimSet"}), "0");
   EXPECT_EQ(simtest::callMethod(object, "isMethod", {"GETID"}), "1");
   EXPECT_EQ(simtest::callMethod(object, "isMethod", {"objTestNoSuchMethod"}), "0");

   simtest::callMethod(object, "setName", {"ObjTestRenamed"});
   EXPECT_EQ(simtest::callMethod(object, "getName"), "ObjTestRenamed");
   EXPECT_EQ(simtest::callMethod(object, "getClassName"), "SimObject");
   EXPECT_EQ(simtest::callMethod(object, "setFieldValue", {"ObjTestF", "v"}), "1");
   EXPECT_EQ(simtest::callMethod(object, "getFieldValue", {"objtestf"}), "v");
   simtest::callMethod(object, "setInternalName", {"inside"});
   EXPECT_EQ(simtest::callMethod(object, "getInternalName"), "inside");
   // The internal name set above is not a dynamic field, so ObjTestF is the only one counted.
   EXPECT_EQ(simtest::callMethod(object, "getDynamicFieldCount"), "1");
   // A negative index is taken as 0 and gives the first field, as name and value with a tab
   // between them. An index past the end is an error instead: with one field, "1" returns empty
   // text and warns.
   EXPECT_EQ(simtest::callMethod(object, "getDynamicField", {"-4"}), "ObjTestF\tv");

   contest::CapturedOutput captured;
   EXPECT_EQ(simtest::callMethod(object, "getDynamicField", {"1"}), "");
   ASSERT_FALSE(captured.messages().empty());
   EXPECT_EQ(captured.messages().back().level, ConsoleLevelWarning);
   EXPECT_EQ(captured.messages().back().text,
             "Invalid dynamic field index passed to SimObject::getDynamicField!");

   // The next check compares the full list of captured texts, so the warning from above has to go
   // first.
   captured.clear();
   simtest::callMethod(group, "dumpClassHierarchy");
   // Runs from the object's own class up to the base.
   EXPECT_EQ(captured.texts(), (std::vector<std::string>{"SimGroup ->", "SimSet ->", "SimObject ->"}));

   simtest::callMethod(object, "delete");
   EXPECT_EQ(Sim::lookupObject("ObjTestRenamed"), nullptr);
   // Deleting through script must also take the object out of its group, or the group would keep a
   // pointer to freed memory.
   EXPECT_EQ(group->size(), 0u);
}

TEST_F(SimFixture, DumpListsFieldsSortedAndMethods)
{
   ObjTestFields* object = simtest::make<ObjTestFields>();
   object->mCount = 4;
   object->setFieldText(contest::intern("zzObjTestTag"), nullptr, "a\"b");
   object->setFieldText(contest::intern("aaObjTestTag"), nullptr, "1");
   contest::CapturedOutput captured;
   simtest::callMethod(object, "dump");
   std::vector<std::string> lines = captured.texts();
   // Gives the position of an exactly matching line, or -1 if there is none, so that the checks
   // can compare the order of lines as well as their presence.
   auto at = [&](const std::string& text)
   {
      for (size_t i = 0; i < lines.size(); i++)
         if (lines[i] == text)
            return int(i);
      return -1;
   };
   ASSERT_EQ(at("Member Fields:"), 0);
   EXPECT_LT(at("  canSaveDynamicFields = \"1\""), at("  count = \"4\""));
   // The shown text is "0" and not "<0>": the dump prints the stored value without going through
   // the get callback.
   EXPECT_LT(at("  count = \"4\""), at("  guarded = \"0\""));
   EXPECT_NE(at("  slots[2] = \"0\""), -1);
   EXPECT_EQ(at("  oldThing = \"\""), -1);
   int tagged = at("Tagged Fields:");
   // This tag was set second but comes directly after the heading, which shows that the dump sorts
   // by name rather than by time of creation.
   EXPECT_EQ(at("  aaObjTestTag = \"1\""), tagged + 1);
   EXPECT_EQ(at("  zzObjTestTag = \"a\\\"b\""), tagged + 2);
   int methods = at("Methods:");
   EXPECT_GT(methods, tagged);
   EXPECT_NE(at("  getId() - obj.getId()"), -1);
}

TEST_F(SimFixture, EmitScriptWritesFieldsWithTheirIndentation)
{
   ScriptObject* object = V_NEW ScriptObject;
   object->setFieldText(contest::intern("class"), nullptr, "ObjTestEmitClass");
   object->setFieldText(contest::intern("ObjTestDyn"), nullptr, "say \"hi\"\n");
   simtest::StringStream out;
   object->emitScript(out, 0, 0);
   // Persistent fields are indented by three spaces and dynamic ones by six. The unnamed object
   // has empty brackets, and the quote and line break in the value are written as escapes so that
   // each field stays on one line.
   EXPECT_EQ(out.text, "new ScriptObject() {\r\n"
                       "   class = \"ObjTestEmitClass\";\r\n"
                       "      ObjTestDyn = \"say \\\"hi\\\"\\n\";\r\n"
                       "};\r\n");

   // Arrays write one line per element; names that are not identifiers are
   // written as strings.
   ObjTestFields* fields = V_NEW ObjTestFields;
   fields->rename("two words");
   fields->mSlots[1] = 5;
   simtest::StringStream out2;
   fields->emitScript(out2, 1, 0);
   // An indent of 1 moves the whole block right by three spaces. Label and image are null and are
   // left out, as is the deprecated field. Guarded is written as its get callback shows it, "<0>".
   EXPECT_EQ(out2.text, "   new ObjTestFields(\"two words\") {\r\n"
                        "      canSaveDynamicFields = \"1\";\r\n"
                        "      count = \"0\";\r\n"
                        "      slots[0] = \"0\";\r\n"
                        "      slots[1] = \"5\";\r\n"
                        "      slots[2] = \"0\";\r\n"
                        "      guarded = \"<0>\";\r\n"
                        "   };\r\n");

   simtest::StringStream none;
   // The object is not selected, so this flag suppresses the whole block, not just its fields.
   object->emitScript(none, 0, SimObject::SelectedOnly);
   EXPECT_EQ(none.text, "");
   delete object;
   delete fields;
}

TEST_F(SimFixture, SaveWritesBetweenMarkersAndKeepsTheRest)
{
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   ScriptObject* object = simtest::make<ScriptObject>("ObjTestSaved");
   object->setFieldText(contest::intern("ObjTestValue"), nullptr, "7");

   // Mixes line endings on purpose: "keep me" ends in a bare line feed here and is expected with a
   // carriage return as well after the save.
   testutil::writeFile("levels/obj.cs", "// header\r\nkeep me\n"
                                        "//--- OBJECT WRITE BEGIN ---\r\n"
                                        "old stuff\r\n"
                                        "//--- OBJECT WRITE END ---\r\n"
                                        "trailer line\r\n");
   ASSERT_TRUE(object->save("levels/obj.cs"));
   EXPECT_EQ(testutil::readFile("levels/obj.cs"), "// header\r\nkeep me\r\n"
                                                  "//--- OBJECT WRITE BEGIN ---\r\n"
                                                  "new ScriptObject(ObjTestSaved) {\r\n"
                                                  "      ObjTestValue = \"7\";\r\n"
                                                  "};\r\n"
                                                  "//--- OBJECT WRITE END ---\r\n"
                                                  "trailer line\r\n");
   // The temporary file must not stay behind once the save has succeeded.
   EXPECT_FALSE(std::filesystem::exists("levels/obj.cs.tmp"));
   // The resource manager knows the file as it is now.
   EXPECT_EQ(gResourceManager->fileSize("levels/obj.cs"),
             U32(std::filesystem::file_size("levels/obj.cs")));
   // The save must not leave this variable set, since scripts that run later could read it.
   EXPECT_STREQ(Con::readVariable("$DocRoot"), "");

   // A file without markers keeps all its lines; the block is appended. A
   // new file in a new folder is created.
   testutil::writeFile("plain.cs", "a\r\nb");
   ASSERT_TRUE(simtest::callMethod(object, "save", {"plain.cs"}) == "1");
   EXPECT_EQ(testutil::readFile("plain.cs").rfind("a\r\nb\r\n//--- OBJECT WRITE BEGIN ---\r\nnew ", 0), 0u);
   ASSERT_TRUE(object->save("deeper/new/file.cs"));
   EXPECT_TRUE(std::filesystem::exists("deeper/new/file.cs"));

   // A selected-only save of an unselected object writes only the markers.
   ASSERT_TRUE(object->save("sel.cs", true));
   EXPECT_EQ(testutil::readFile("sel.cs"), "//--- OBJECT WRITE BEGIN ---\r\n//--- OBJECT WRITE END ---\r\n");
}

TEST_F(SimFixture, SaveShortensFileNamesUnderTheSavedFilesFolder)
{
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   ObjTestFields* object = simtest::make<ObjTestFields>();
   // The member holds an interned string, so the path must come from the string table.
   object->mImage = gStringTable->intern("levels/a.png");
   ASSERT_TRUE(object->save("levels/x.cs"));
   // The file is saved in levels/, so the image beside it is written from there: "levels/a.png"
   // becomes "./a.png".
   EXPECT_NE(testutil::readFile("levels/x.cs").find("   image = \"./a.png\";\r\n"), std::string::npos);
}

TEST_F(SimFixture, SaveRefusesUnsafePathsAndUnreadableFieldNames)
{
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   SimObject* object = simtest::make<SimObject>();
   contest::CapturedOutput captured;
   // A path that leads out of the game's folder is refused before anything is created.
   EXPECT_FALSE(object->save("../escape.cs"));
   EXPECT_FALSE(std::filesystem::exists("../escape.cs"));
   // A leading '/' names the game's own folder, as for every writer.
   EXPECT_TRUE(object->save("/inside/absolute.cs"));
   EXPECT_TRUE(std::filesystem::exists("inside/absolute.cs"));

   testutil::writeFile("kept.cs", "original\r\n");
   // Script could not read this name back as a field, so the whole save is refused and the
   // existing file keeps its content.
   object->setFieldText(contest::intern("bad name"), nullptr, "1");
   EXPECT_FALSE(object->save("kept.cs"));
   EXPECT_EQ(testutil::readFile("kept.cs"), "original\r\n");
   // Empty text removes the field, so each name is tested on its own.
   object->setFieldText(contest::intern("bad name"), nullptr, "");
   object->setFieldText(contest::intern("while"), nullptr, "1");   // a keyword
   EXPECT_FALSE(object->save("kept.cs"));
   object->setFieldText(contest::intern("while"), nullptr, "");
   // This word also begins a declaration in script, yet as a field name it is accepted, unlike
   // "while".
   object->setFieldText(contest::intern("datablock"), nullptr, "1");
   EXPECT_TRUE(object->save("kept.cs"));
   // One message for each refused save: the path outside the folder, "bad name" and "while". The
   // two successful saves print nothing.
   EXPECT_EQ(captured.messages().size(), 3u);
}

TEST_F(SimFixture, AFailedSaveLeavesTheOldFileWhole)
{
   testutil::ScopedTempDir dir;
   SimObject* object = simtest::make<SimObject>("ObjTestUnsaved");
   testutil::writeFile("levels/kept.cs", "original\r\n");

   // Without a resource manager nothing can be written.
   {
      // A capture of its own, so that this message is not mixed with those of the later failures.
      contest::CapturedOutput captured;
      EXPECT_FALSE(object->save("levels/kept.cs"));
      EXPECT_TRUE(captured.saw("SimObject::save - could not open 'levels/kept.cs' for writing"));
   }

   // The temporary file cannot be made (a folder has its name): the save
   // fails and the old file is untouched.
   simtest::ScopedResourceManager resources;
   // The folder has the name the save uses for its temporary file, which forces the failure at the
   // step before the old file would be replaced.
   std::filesystem::create_directories("levels/kept.cs.tmp");
   contest::CapturedOutput captured;
   EXPECT_FALSE(object->save("levels/kept.cs"));
   EXPECT_EQ(testutil::readFile("levels/kept.cs"), "original\r\n");
   EXPECT_STREQ(Con::readVariable("$DocRoot"), "");
   // Clears the way again, so that the next failure comes from reading the old file and not from
   // the temporary one.
   std::filesystem::remove("levels/kept.cs.tmp");

   // An old file that cannot be read is not replaced by the block alone.
   if (geteuid() != 0)
   {
      // Leaves the owner write access but no read access. Permission bits do not stop root from
      // reading, so this part is skipped for root.
      std::filesystem::permissions("levels/kept.cs", std::filesystem::perms::owner_write);
      EXPECT_FALSE(object->save("levels/kept.cs"));
      EXPECT_TRUE(captured.saw("SimObject::save - could not read 'levels/kept.cs'; nothing saved"));
      // Read access has to come back before the comparison below and the last save, since both
      // read the old file.
      std::filesystem::permissions("levels/kept.cs", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      EXPECT_EQ(testutil::readFile("levels/kept.cs"), "original\r\n");
   }
   // With every obstacle gone the same call succeeds. The old file has no markers, so its line is
   // kept and the block is added after it.
   EXPECT_TRUE(object->save("levels/kept.cs"));
   EXPECT_EQ(testutil::readFile("levels/kept.cs").rfind("original\r\n//--- OBJECT WRITE BEGIN ---\r\n"
                                                        "new SimObject(ObjTestUnsaved) {\r\n", 0),
             0u);
}
