// Weak references (SimObjectPtr) and the console type of object-reference
// fields: references clear when their object goes, however many there are and
// in whatever order they are dropped, and every reference field type reads,
// writes and reports as before, reading "" once its object was deleted.
#include "simTestUtil.h"

#include "K2D/k2dBaseDatablock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simObjectRefType.h"
#include "gui/core/guiTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using contest::CapturedOutput;
using simtest::SimFixture;

namespace
{
   // Points a reference of its own at the object it hears about, while that
   // object is being deleted, and records whether its other reference still
   // pointed at it then.
   class RefTestWatcher : public SimObject
   {
      typedef SimObject Parent;

   public:
      void onDeleteNotice(SimObject* object) override
      {
         mStillPointed = mHeld.get() == object;
         mLate = object;
      }
      DECLARE_CONOBJECT(RefTestWatcher);

      SimObjectPtr<SimObject> mHeld;
      SimObjectPtr<SimObject> mLate;
      bool mStillPointed = false;
   };

   std::string readField(S32 type, void* data)
   {
      return Con::readTypedValue(type, data, 0, nullptr, 0);
   }

   void writeField(S32 type, void* data, std::vector<const char*> texts)
   {
      Con::writeTypedValue(type, data, 0, S32(texts.size()), texts.data(), nullptr, 0);
   }
}

IMPLEMENT_CONOBJECT(RefTestWatcher);

TEST_F(SimFixture, ManyReferencesClearWhateverOrderTheyAreDroppedIn)
{
   SimObject* first = simtest::make<SimObject>();
   SimObject* second = simtest::make<SimObject>();
   std::vector<SimObjectPtr<SimObject>> refs(60);
   for (SimObjectPtr<SimObject>& ref : refs)
      ref = first;
   // Drop some from the middle of the object's list, re-point others, copy
   // a few (a copy registers itself).
   for (U32 i = 0; i < refs.size(); i += 3)
      refs[i] = nullptr;
   for (U32 i = 1; i < refs.size(); i += 5)
      refs[i] = second;
   std::vector<SimObjectPtr<SimObject>> copies(refs.begin(), refs.begin() + 10);
   refs.erase(refs.begin() + 20, refs.begin() + 30);

   first->dispose();
   for (const SimObjectPtr<SimObject>& ref : refs)
      EXPECT_TRUE(ref.isNull() || ref.get() == second);
   for (const SimObjectPtr<SimObject>& ref : copies)
      EXPECT_TRUE(ref.isNull() || ref.get() == second);
   U32 onSecond = 0;
   for (const SimObjectPtr<SimObject>& ref : refs)
      onSecond += ref.get() == second;
   EXPECT_GT(onSecond, 5u);

   second->dispose();
   for (const SimObjectPtr<SimObject>& ref : refs)
      EXPECT_TRUE(ref.isNull());
   for (const SimObjectPtr<SimObject>& ref : copies)
      EXPECT_TRUE(ref.isNull());
}

TEST_F(SimFixture, ReferencesToUnregisteredAndDyingObjectsClearToo)
{
   // An object that was never registered clears its references when deleted.
   SimObject* loose = V_NEW SimObject;
   SimObjectPtr<SimObject> toLoose(loose);
   delete loose;
   EXPECT_TRUE(toLoose.isNull());

   // Watchers hear of the deletion while their references still point at the
   // object; a reference a watcher takes then is cleared with the rest.
   RefTestWatcher* watcher = simtest::make<RefTestWatcher>();
   SimObject* target = simtest::make<SimObject>();
   watcher->mHeld = target;
   watcher->notifyOnDelete(target);
   target->dispose();
   EXPECT_TRUE(watcher->mStillPointed);
   EXPECT_TRUE(watcher->mHeld.isNull());
   EXPECT_TRUE(watcher->mLate.isNull());

   // A holder that goes first leaves nothing behind in its object.
   SimObject* kept = simtest::make<SimObject>();
   {
      SimObjectPtr<SimObject> shortLived(kept);
      RefTestWatcher* holder = simtest::make<RefTestWatcher>();
      holder->mHeld = kept;
      holder->dispose();
   }
   kept->dispose();
}

TEST_F(SimFixture, ObjectReferenceFieldsReadWriteAndReportAsTheirTypesSay)
{
   CapturedOutput made;
   Con::evalString("new SimObject(RefTestPlain); new ScriptObject(RefTestNamed);"
                   "datablock k2dSceneGraphDatablock(RefTestConfig) { containerBinSize = 10; };");
   SimObject* plain = Sim::findObject("RefTestPlain");
   SimObject* config = Sim::findObject("RefTestConfig");
   ASSERT_TRUE(plain && config) << testing::PrintToString(made.texts());
   const std::string plainId = simtest::idOf(plain), configId = simtest::idOf(config);
   const std::string unnamedId = simtest::idOf(simtest::make<SimObject>());

   SimObjectPtr<SimObject> object, named;
   SimObjectPtr<k2dBaseDatablock> datablock;
   struct Case
   {
      S32 type;
      void* data;
      std::vector<const char*> texts;
      std::string reads;
      std::vector<std::string> printed;
   };
   const Case cases[] = {
      {TypeSimObjectPtr, &object, {"RefTestPlain"}, plainId, {}},
      {TypeSimObjectPtr, &object, {"refTestNoSuch"}, "", {}},
      {TypeSimObjectPtr, &object, {"a", "b"}, "", {"(TypeSimObjectPtr) Cannot set multiple args to a single S32."}},
      {TypeSimObjectName, &named, {unnamedId.c_str()}, "", {}},   // no name to read
      {TypeSimObjectName, &named, {"RefTestNamed"}, "RefTestNamed", {}},
      {TypeSimObjectName, &named, {}, "RefTestNamed", {"(TypeSimObjectName) Cannot set multiple args to a single S32."}},
      {Typek2dBaseDatablockPtr, &datablock, {"RefTestConfig"}, configId, {}},
      {Typek2dBaseDatablockPtr, &datablock, {"a", "b"}, configId, {"Cannot set multiple args to a single pointer."}},
      {Typek2dBaseDatablockPtr, &datablock, {"RefTestPlain"}, "",
       {"Object 'RefTestPlain' is not a member of the 'k2dBaseDatablock' data block class"}},
      {Typek2dBaseDatablockPtr, &datablock, {configId.c_str()}, configId, {}},
      {Typek2dBaseDatablockPtr, &datablock, {""}, "", {}},
   };
   for (const Case& c : cases)
   {
      CapturedOutput out;
      writeField(c.type, c.data, c.texts);
      EXPECT_EQ(readField(c.type, c.data), c.reads) << c.texts.size() << " " << (c.texts.empty() ? "" : c.texts[0]);
      EXPECT_EQ(out.texts(), c.printed);
   }

   // Deleting the referents empties the fields.
   writeField(TypeSimObjectPtr, &object, {"RefTestPlain"});
   writeField(Typek2dBaseDatablockPtr, &datablock, {"RefTestConfig"});
   Con::evalString("RefTestPlain.delete(); RefTestNamed.delete(); RefTestConfig.delete();");
   EXPECT_EQ(readField(TypeSimObjectPtr, &object), "");
   EXPECT_EQ(readField(TypeSimObjectName, &named), "");
   EXPECT_EQ(readField(Typek2dBaseDatablockPtr, &datablock), "");

   ConsoleBaseType* type = ConsoleBaseType::typeById(Typek2dBaseDatablockPtr);
   EXPECT_TRUE(type->isDatablockType());
   EXPECT_STREQ(type->getInspectorClassName(), "k2dBaseDatablock");
   EXPECT_EQ(type->getTypeSize(), S32(sizeof(SimObjectPtr<k2dBaseDatablock>)));
}

TEST_F(SimFixture, ProfileFieldsCountTheirReferenceAndFallBackToTheDefault)
{
   CapturedOutput out;   // profiles without a resource manager report their missing font
   Con::evalString("new GuiControlProfile(GuiDefaultProfile); new GuiControlProfile(RefTestProfile);");
   GuiControlProfile* fallback = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
   GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("RefTestProfile"));
   ASSERT_TRUE(fallback && profile);

   SimObjectPtr<GuiControlProfile> field;
   writeField(TypeGuiProfile, &field, {"RefTestProfile"});
   EXPECT_EQ(readField(TypeGuiProfile, &field), "RefTestProfile");
   EXPECT_EQ(profile->mRefCount, 1);
   writeField(TypeGuiProfile, &field, {"RefTestProfile"});
   EXPECT_EQ(profile->mRefCount, 1);
   writeField(TypeGuiProfile, &field, {"refTestNoSuch"});
   EXPECT_EQ(readField(TypeGuiProfile, &field), "GuiDefaultProfile");
   EXPECT_EQ(profile->mRefCount, 0);
   EXPECT_EQ(fallback->mRefCount, 1);

   fallback->dispose();
   EXPECT_EQ(readField(TypeGuiProfile, &field), "");
   writeField(TypeGuiProfile, &field, {"refTestNoSuch"});   // no default left: none
   EXPECT_TRUE(field.isNull());
}
