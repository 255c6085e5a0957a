// Object system start-up and shutdown, and object lookup by name, id and path.
#include "simTestUtil.h"

#include "console/simDataBlock.h"
#include "console/simDictionary.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/stringTable.h"

#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // Records the order of unregistering and freeing.
   std::vector<std::string> gLifeLog;

   // A group, so that loggers can be nested, which writes one entry when it is unregistered and
   // one when it is freed. Comparing the entries shows how the two phases interleave.
   class ObjTestLifeLogger : public SimGroup
   {
      typedef SimGroup Parent;

   public:
      DECLARE_CONOBJECT(ObjTestLifeLogger);
      ~ObjTestLifeLogger() override { gLifeLog.push_back("free " + simtest::idOf(this)); }
      void onRemove() override
      {
         // Logged before the parent's onRemove, which unregisters the members. An outer group
         // therefore appears ahead of its members.
         gLifeLog.push_back("remove " + simtest::idOf(this));
         Parent::onRemove();
      }
   };

   // Sets the caller's flag if it ever runs. The flag is held by pointer, so it must outlive the
   // event.
   class ObjTestEvent : public SimEvent
   {
   public:
      explicit ObjTestEvent(bool* ran) : mRan(ran) {}
      void process(SimObject*) override { *mRan = true; }

   private:
      bool* mRan;
   };
}

IMPLEMENT_CONOBJECT(ObjTestLifeLogger);

TEST_F(SimFixture, StartUpBuildsRootGroupAndNamedSetsWithFixedIds)
{
   // The order matters: entry i must be member i of the root group and have id 1027 + i, so the
   // last one has 1041.
   static const char* const names[] = {
      "ActiveActionMapSet", "GhostAlwaysSet", "LightSet",    "WayPointSet",      "fxReplicatorSet",
      "fxFoliageSet",       "ActionMapGroup", "ClientGroup", "GuiGroup",         "ScriptClassGroup",
      "GuiDataGroup",       "TCPGroup",       "ClientConnectionGroup", "ChunkFileGroup",
      "DataBlockGroup",
   };
   // This is the root group's own id and not a failed lookup: getId gives -1 for it below, and
   // lookupObject does find it by name.
   EXPECT_EQ(contest::call({"nameToID", "RootGroup"}), "-1");
   SimGroup* root = Sim::rootGroup();
   // Has to stop the test on failure, since the loop indexes the group up to 14.
   ASSERT_EQ(root->size(), 15u);
   for (U32 i = 0; i < 15; i++)
   {
      SCOPED_TRACE(names[i]);
      EXPECT_STREQ(root->at(i)->getName(), names[i]);
      EXPECT_EQ(root->at(i)->getId(), 1027 + i);
      EXPECT_EQ(contest::call({"nameToID", names[i]}), std::to_string(1027 + i));
   }
   EXPECT_STREQ(Sim::dataBlockGroup()->getClassName(), "SimDataBlockGroup");
   EXPECT_STREQ(Sim::activeActionMapSet()->getClassName(), "SimSet");
   EXPECT_STREQ(Sim::scriptClassGroup()->getClassName(), "SimGroup");

   SimObject* next = simtest::make<SimObject>();
   // The first ordinary object follows straight after the fifteen fixed ones: 1027 + 15 = 1042.
   EXPECT_EQ(next->getId(), 1042u);
   EXPECT_EQ(simtest::callMethod(root, "getId"), "-1");
   EXPECT_STREQ(root->idText(), "-1");
}

TEST_F(SimFixture, LookupByNameIdAndPath)
{
   SimGroup* outer = simtest::make<SimGroup>("ObjTestOuter");
   SimObject* inner = simtest::make<SimObject>("ObjTestInner");
   // Not put into any group, to show that finding an object by name needs registration but no
   // group.
   SimObject* plain = simtest::make<SimObject>("ObjTestPlain");
   outer->addObject(inner);
   Sim::rootGroup()->addObject(outer);
   std::string outerId = simtest::idOf(outer);
   std::string plainId = simtest::idOf(plain);

   struct Case
   {
      std::string text;
      SimObject* expected;
   };
   // Covers names without regard to case, paths with and without a leading slash, and paths that
   // start from an id. With outer's id 1042, "1042abc" is read as 1042 and still finds it.
   const Case cases[] = {
      {"RootGroup", Sim::rootGroup()},
      {"rootgroup", Sim::rootGroup()},
      {"/ObjTestOuter", outer},
      {"/ObjTestOuter/ObjTestInner", inner},
      {"ObjTestOuter/ObjTestInner", inner},
      {outerId, outer},
      {outerId + "/ObjTestInner", inner},
      {outerId + "/objtestinner", inner},
      {plainId + "/ObjTestInner", nullptr},   // a plain object has no members
      {outerId + "abc", outer},               // the C library's reading of ids
      {"1027", Sim::activeActionMapSet()},
      {"0", nullptr},
      {"", nullptr},
      {"ObjTestOuter/Nobody", nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Sim::lookupObject(c.text.c_str()), c.expected);
   }
   // Tested apart from the table because the std::string in a case cannot hold a null pointer.
   EXPECT_EQ(Sim::lookupObject(nullptr), nullptr);
   EXPECT_EQ(contest::call({"isObject", "0"}), "0");
   EXPECT_EQ(contest::call({"isObject", ""}), "0");
   EXPECT_EQ(contest::call({"isObject", "ObjTestPlain"}), "1");
   EXPECT_EQ(contest::call({"nameToID", "ObjTestNoSuchThing"}), "-1");
}

TEST_F(SimFixture, NamesNeverInternedAreNotFoundAndNotCreated)
{
   const char* fresh = "ObjTestNeverInternedName_4f1c";
   // If the name were already interned, the checks below would prove nothing, so the test stops
   // here.
   ASSERT_EQ(gStringTable->find(fresh), nullptr);
   EXPECT_EQ(Sim::lookupObject(fresh), nullptr);
   std::string path = std::string("/") + fresh + "/x";
   EXPECT_EQ(Sim::lookupObject(path.c_str()), nullptr);
   // Neither lookup may add the name, or each failed lookup would make the string table grow.
   EXPECT_EQ(gStringTable->find(fresh), nullptr);
}

TEST_F(SimFixture, SameNameFindsLastRegisteredThenTheEarlierOne)
{
   SimObject* first = simtest::make<SimObject>("ObjTestTwin");
   SimObject* second = simtest::make<SimObject>("ObjTestTwin");
   EXPECT_EQ(Sim::lookupObject("ObjTestTwin"), second);
   // Removing the newer object must uncover the older one under the same name, not drop the name
   // altogether.
   second->dispose();
   EXPECT_EQ(Sim::lookupObject("ObjTestTwin"), first);
}

TEST_F(SimFixture, IdsSharingABucketAreBothFound)
{
   SimObject* a = V_NEW SimObject;
   SimObject* b = V_NEW SimObject;
   ASSERT_TRUE(a->addToSim(SimId(5000)));
   // 9096 is exactly 4096 above the other id, which puts both into the same bucket.
   ASSERT_TRUE(b->addToSim(SimId(5000 + 4096)));
   Sim::rootGroup()->addObject(a);
   Sim::rootGroup()->addObject(b);
   EXPECT_EQ(Sim::objectById(5000), a);
   EXPECT_EQ(Sim::objectById(5000 + 4096), b);
   // Takes one object out of the shared bucket; the other one must stay reachable.
   a->dispose();
   EXPECT_EQ(Sim::objectById(5000), nullptr);
   EXPECT_EQ(Sim::objectById(5000 + 4096), b);
}

TEST(SimNameTable, GrowsPastItsBucketCountAndKeepsEveryObject)
{
   contest::ensureConsole();
   SimNameTable table(false);
   std::vector<SimObject*> objects;
   for (int i = 0; i < 120; i++)
   {
      SimObject* object = V_NEW SimObject;
      object->rename(("ObjTestGrow" + std::to_string(i)).c_str());
      table.insert(object);
      objects.push_back(object);
      // i = 28 is the 29th insertion: as many entries as buckets still fit without growing.
      if (i == 28)
      {
         EXPECT_EQ(table.bucketCount(), 29u);
      }
      // The 30th entry is one more than the buckets, so the table grows to 2 * 29 + 1 = 59.
      if (i == 29)
      {
         EXPECT_EQ(table.bucketCount(), 59u);
      }
   }
   // The same step repeats with the 60th entry, 59 to 119, and with the 120th, 119 to 239.
   EXPECT_EQ(table.bucketCount(), 239u);
   EXPECT_EQ(table.entryCount(), 120u);
   for (SimObject* object : objects)
      EXPECT_EQ(table.find(object->getName()), object);
   // Each object is taken out before it is deleted, because the table keeps pointers to the
   // objects.
   for (SimObject* object : objects)
   {
      table.remove(object);
      table.remove(object);   // a second removal changes nothing
      delete object;
   }
   EXPECT_EQ(table.entryCount(), 0u);

   // This kind of table starts with no buckets at all, so find must return null before it picks a
   // bucket by the count.
   SimNameTable childTable(true);
   EXPECT_EQ(childTable.bucketCount(), 0u);
   EXPECT_EQ(childTable.find(gStringTable->intern("ObjTestGrow1")), nullptr);
}

TEST(SimShutdown, UnregistersEveryObjectBeforeFreeingAnyAndDropsEvents)
{
   contest::ensureConsole();
   Sim::startSim();
   gLifeLog.clear();
   ObjTestLifeLogger* outer = simtest::make<ObjTestLifeLogger>();
   ObjTestLifeLogger* inner = simtest::make<ObjTestLifeLogger>();
   ObjTestLifeLogger* third = simtest::make<ObjTestLifeLogger>();
   Sim::rootGroup()->addObject(outer);
   outer->addObject(inner);
   Sim::rootGroup()->addObject(third);
   bool ran = false;
   // Both events are due right now and could run at once; the flag shows that stopping drops them
   // instead.
   Sim::queueEvent(inner, V_NEW ObjTestEvent(&ran), Sim::getCurrentTime());
   Sim::queueEvent(Sim::rootGroup(), V_NEW ObjTestEvent(&ran), Sim::getCurrentTime());

   Sim::stopSim();
   EXPECT_FALSE(ran);
   // Highest id first at each level: third (1044), then outer (1042), whose
   // member inner (1043) goes during outer's own unregistering.
   std::vector<std::string> expected = {
      "remove 1044", "remove 1042", "remove 1043", "free 1044", "free 1042", "free 1043",
   };
   // All three removals come before the first free, so an object being unregistered can still
   // reach the others.
   EXPECT_EQ(gLifeLog, expected);
   // The accessor is reset as well, so code running after shutdown sees null and not a freed
   // group.
   EXPECT_EQ(Sim::rootGroup(), nullptr);
   EXPECT_EQ(Sim::lookupObject("RootGroup"), nullptr);
}
