// SimSet and SimGroup: membership, ownership, order, paths and script methods.
#include "simTestUtil.h"

#include "console/simSet.h"
#include "core/stringTable.h"
#include "testUtil.h"

#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // All ObjTestMember objects write here, so the entries show the order of calls across objects.
   // The fixture does not reset it: a test clears it once its objects are made, because make()
   // puts them in the root group and that already logs a join.
   std::vector<std::string> gGroupLog;

   class ObjTestMember : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(ObjTestMember);
      // The id can still be read here because the SimObject part is destroyed after this body
      // runs. A "free" entry marks the end of the memory, apart from the "remove" entry logged
      // while the object goes out of the object system.
      ~ObjTestMember() override { gGroupLog.push_back("free " + simtest::idOf(this)); }
      void onRemove() override
      {
         // Logged before the parent's own removal work, which must still run.
         gGroupLog.push_back("remove " + simtest::idOf(this));
         Parent::onRemove();
      }
      void onJoinGroup() override { gGroupLog.push_back("join " + simtest::idOf(this)); }
      void onLeaveGroup() override { gGroupLog.push_back("leave " + simtest::idOf(this)); }
   };

   // A copy in set order, so one comparison checks both which members there are and how they are
   // ordered.
   std::vector<SimObject*> members(SimSet* set)
   {
      return std::vector<SimObject*>(set->begin(), set->end());
   }
}

IMPLEMENT_CONOBJECT(ObjTestMember);

TEST_F(SimFixture, AnObjectIsInOneGroupAtATime)
{
   SimGroup* first = simtest::make<SimGroup>();
   SimGroup* second = simtest::make<SimGroup>();
   ObjTestMember* member = simtest::make<ObjTestMember>("ObjTestMover");
   // Drops the join logged when make() put the member in the root group, so what follows records
   // the moves alone.
   gGroupLog.clear();
   first->addObject(member);
   first->addObject(member);   // already there: nothing happens
   second->addObject(member);
   EXPECT_EQ(first->size(), 0u);
   EXPECT_EQ(first->findMember(member->getName()), nullptr);
   EXPECT_EQ(second->findMember(member->getName()), member);
   EXPECT_EQ(member->getGroup(), second);
   std::string id = simtest::idOf(member);
   // The pairs are root group to first, then first to second. The repeated add to first leaves no
   // entry; had it left and rejoined, there would be six.
   EXPECT_EQ(gGroupLog, (std::vector<std::string>{"leave " + id, "join " + id, "leave " + id,
                                                  "join " + id}));

   contest::CapturedOutput captured;
   // Adding a group to itself is refused with a console error, and the size stays 1: the member
   // moved in above.
   second->addObject(second);
   EXPECT_TRUE(captured.saw("SimGroup::addObject - (" + simtest::idOf(second) + ") can't add self!"));
   EXPECT_EQ(second->size(), 1u);

   // A group cannot take in a group that holds it: the tree would own itself.
   SimGroup* inner = simtest::make<SimGroup>();
   second->addObject(inner);
   // The refused add changes neither side: second stays under the root group and inner stays in
   // second.
   inner->addObject(second);
   EXPECT_EQ(second->getGroup(), Sim::rootGroup());
   EXPECT_EQ(inner->getGroup(), second);
}

TEST_F(SimFixture, DeletingAGroupDeletesMembersInFallingIdOrder)
{
   SimGroup* group = simtest::make<SimGroup>();
   ObjTestMember* a = simtest::make<ObjTestMember>();   // lowest id
   ObjTestMember* b = simtest::make<ObjTestMember>();
   ObjTestMember* c = simtest::make<ObjTestMember>();   // highest id
   // Added as c, a, b, which is neither rising nor falling id order, so the expected log cannot
   // come from walking the members in insertion order or its reverse.
   group->addObject(c);
   group->addObject(a);
   group->addObject(b);
   // This set refers to b without owning it, so it shows that deletion through the group also
   // clears b out of other sets.
   SimSet* watchingSet = simtest::make<SimSet>();
   watchingSet->addObject(b);
   gGroupLog.clear();
   // The ids are taken now because dispose() frees the objects they would be read from.
   std::string idA = simtest::idOf(a), idB = simtest::idOf(b), idC = simtest::idOf(c);

   group->dispose();
   // Two passes are expected: each member leaves and is removed in turn, and the memory is freed
   // once all three are removed. No member is freed while another's onRemove is still to come.
   std::vector<std::string> expected = {
      "leave " + idC, "remove " + idC, "leave " + idB, "remove " + idB,
      "leave " + idA, "remove " + idA, "free " + idC,   "free " + idB,
      "free " + idA,
   };
   EXPECT_EQ(gGroupLog, expected);
   EXPECT_TRUE(watchingSet->empty());
}

TEST_F(SimFixture, ASetDropsMembersThatGoAway)
{
   SimSet* set = simtest::make<SimSet>();
   SimObject* a = simtest::make<SimObject>();
   SimObject* b = simtest::make<SimObject>();
   set->addObject(a);
   set->addObject(b);
   set->addObject(a);   // no duplicate entry
   EXPECT_EQ(members(set), (std::vector<SimObject*>{a, b}));
   a->dispose();
   EXPECT_EQ(members(set), (std::vector<SimObject*>{b}));

   // A set does not own its members: deleting it leaves them registered.
   SimId bId = b->getId();
   set->dispose();
   EXPECT_EQ(Sim::objectById(bId), b);
   b->dispose();
}

TEST_F(SimFixture, ReorderingMembers)
{
   SimSet* set = simtest::make<SimSet>();
   SimObject* a = simtest::make<SimObject>();
   SimObject* b = simtest::make<SimObject>();
   SimObject* c = simtest::make<SimObject>();
   SimObject* outsider = simtest::make<SimObject>();
   for (SimObject* o : {a, b, c})
      set->addObject(o);

   // The first argument is moved to stand just before the second. Both must be members; otherwise
   // the call returns false and the order stays a, b, c.
   EXPECT_FALSE(set->reorderChild(outsider, a));
   EXPECT_FALSE(set->reorderChild(a, outsider));
   EXPECT_TRUE(set->reorderChild(c, a));
   EXPECT_EQ(members(set), (std::vector<SimObject*>{c, a, b}));
   // A null second argument means the end of the set: c, a, b becomes a, b, c.
   EXPECT_TRUE(set->reorderChild(c, nullptr));
   EXPECT_EQ(members(set), (std::vector<SimObject*>{a, b, c}));
   // Moving a member before itself counts as success and must not lose or repeat it.
   EXPECT_TRUE(set->reorderChild(b, b));
   EXPECT_EQ(members(set), (std::vector<SimObject*>{a, b, c}));

   // c is already last and a already first, so neither call may change the order.
   simtest::callMethod(set, "pushToBack", {simtest::idOf(c)});
   simtest::callMethod(set, "bringToFront", {simtest::idOf(a)});
   EXPECT_EQ(members(set), (std::vector<SimObject*>{a, b, c}));
   simtest::callMethod(set, "bringToFront", {simtest::idOf(b)});
   EXPECT_EQ(members(set), (std::vector<SimObject*>{b, a, c}));
   simtest::callMethod(set, "reorderChild", {simtest::idOf(c), simtest::idOf(b)});
   EXPECT_EQ(members(set), (std::vector<SimObject*>{c, b, a}));

   // A member is moved to the end, while an object that is not yet a member is appended: c, b, a
   // becomes b, a, c and then b, a, c, outsider.
   set->moveToEnd(c);
   set->moveToEnd(outsider);
   EXPECT_EQ(members(set), (std::vector<SimObject*>{b, a, c, outsider}));
   // Takes outsider out of the set without deleting it, which is why it can still be disposed
   // next.
   set->removeLast();
   outsider->dispose();
   EXPECT_EQ(members(set), (std::vector<SimObject*>{b, a, c}));
}

TEST_F(SimFixture, ScriptMethodsOfSets)
{
   SimSet* set = simtest::make<SimSet>("ObjTestScriptSet");
   SimObject* named = simtest::make<SimObject>("ObjTestListed");
   SimGroup* group = simtest::make<SimGroup>();
   contest::CapturedOutput captured;

   // Arguments may be names or ids. The unknown name is reported and skipped, and the other two
   // are added, hence the count of 2.
   simtest::callMethod(set, "add", {"ObjTestListed", simtest::idOf(group), "ObjTestNobody"});
   EXPECT_TRUE(captured.saw("Set::add: Object \"ObjTestNobody\" doesn't exist"));
   EXPECT_EQ(simtest::callMethod(set, "getCount"), "2");
   EXPECT_EQ(simtest::callMethod(set, "getObject", {"1"}), simtest::idOf(group));
   // A bad index returns "-1" as well as printing the message, so a script can test the result.
   EXPECT_EQ(simtest::callMethod(set, "getObject", {"-1"}), "-1");
   EXPECT_TRUE(captured.saw("Set::getObject index out of range."));
   EXPECT_EQ(simtest::callMethod(set, "isMember", {"ObjTestListed"}), "1");
   EXPECT_EQ(simtest::callMethod(set, "isMember", {"ObjTestNobody"}), "0");
   EXPECT_TRUE(captured.saw("SimSet::isMember: ObjTestNobody is not an object."));

   // texts() is compared as a whole below, so the earlier messages have to go first.
   captured.clear();
   simtest::callMethod(set, "listObjects");
   // An object without a name shows just its id, and a group ends in "(g)". The trailing space
   // after the plain object's class is part of the text.
   EXPECT_EQ(captured.texts(),
             (std::vector<std::string>{"   " + simtest::idOf(named) + ",\"ObjTestListed\": SimObject ",
                                       "   " + simtest::idOf(group) + ": SimGroup (g)"}));

   // The first argument removes the object; the second names it again, when it is no longer in the
   // set, and gets the message.
   simtest::callMethod(set, "remove", {"ObjTestListed", "ObjTestListed"});
   EXPECT_TRUE(captured.saw("Set::remove: Object \"ObjTestListed\" does not exist in set"));
   EXPECT_EQ(simtest::callMethod(set, "getCount"), "1");

   // clear on a group detaches its members; they stay registered.
   group->addObject(named);
   simtest::callMethod(group, "clear");
   EXPECT_TRUE(group->empty());
   // The cleared member is in no group at all, not even the root group, so stopping the object
   // system would not reach it through one; the test disposes of it itself.
   EXPECT_EQ(named->getGroup(), nullptr);
   EXPECT_EQ(Sim::lookupObject("ObjTestListed"), named);
   named->dispose();
}

TEST_F(SimFixture, PathsAndInternalNames)
{
   SimGroup* outer = simtest::make<SimGroup>("ObjTestPathOuter");
   SimGroup* middle = simtest::make<SimGroup>("ObjTestPathMiddle");
   SimObject* leaf = simtest::make<SimObject>("ObjTestPathLeaf");
   outer->addObject(middle);
   middle->addObject(leaf);
   // Each step of a path names a direct member of the object before it. The leaf's name alone
   // therefore finds nothing from outer, and neither does a path that ends in a slash.
   EXPECT_EQ(outer->findByPath("ObjTestPathMiddle/ObjTestPathLeaf"), leaf);
   EXPECT_EQ(outer->findByPath("ObjTestPathLeaf"), nullptr);
   EXPECT_EQ(outer->findByPath("ObjTestPathMiddle/"), nullptr);

   SimSet* set = simtest::make<SimSet>();
   set->addObject(middle);
   // A path can start from a set that does not own the first step, and names match whatever their
   // case.
   EXPECT_EQ(set->findByPath("objtestpathmiddle/ObjTestPathLeaf"), leaf);

   leaf->setInternalName("ObjTestDeep");
   middle->setInternalName("ObjTestShallow");
   // With false the search covers direct members, and the leaf lies one level further down; with
   // true it goes into nested sets.
   EXPECT_EQ(outer->findByInternalName(gStringTable->intern("ObjTestDeep"), false), nullptr);
   EXPECT_EQ(outer->findByInternalName(gStringTable->intern("objtestdeep"), true), leaf);
   EXPECT_EQ(simtest::callMethod(outer, "findObjectByInternalName", {"ObjTestDeep", "1"}),
             simtest::idOf(leaf));
   // Without the second argument the script method searches direct members, and it returns "0"
   // when nothing matches.
   EXPECT_EQ(simtest::callMethod(outer, "findObjectByInternalName", {"ObjTestDeep"}), "0");
   EXPECT_EQ(simtest::callMethod(outer, "findObjectByInternalName", {"ObjTestShallow"}),
             simtest::idOf(middle));
}

TEST_F(SimFixture, NestedSetIteratorWalksDepthFirst)
{
   SimSet* top = simtest::make<SimSet>();
   SimGroup* g1 = simtest::make<SimGroup>();
   SimGroup* empty = simtest::make<SimGroup>();
   SimObject* a = simtest::make<SimObject>();
   SimObject* b = simtest::make<SimObject>();
   SimObject* c = simtest::make<SimObject>();
   SimSet* g2 = simtest::make<SimSet>();
   top->addObject(g1);
   top->addObject(c);
   g1->addObject(a);
   g1->addObject(g2);
   g1->addObject(empty);
   g2->addObject(b);

   std::vector<SimObject*> seen;
   // The starting set is not reported itself. A nested set comes before its contents, so g2 is
   // followed by b, and the walk then returns to g1 for empty before reaching c.
   for (NestedSetIterator it(top); !it.done(); it.advance())
      seen.push_back(it.current());
   EXPECT_EQ(seen, (std::vector<SimObject*>{g1, a, g2, b, empty, c}));

   SimSet* nothing = simtest::make<SimSet>();
   NestedSetIterator none(nothing);
   EXPECT_TRUE(none.done());
   // Asking for the current object of a finished walk gives null.
   EXPECT_EQ(none.current(), nullptr);
}

TEST_F(SimFixture, WritingAGroupWritesItsMembers)
{
   // Made without make(), so it is not put in the root group and shutdown does not free it; the
   // test deletes it at the end.
   SimGroup* group = V_NEW SimGroup;
   group->rename("ObjTestWritten");
   SimObject* member = V_NEW SimObject;
   group->addObject(member);
   simtest::StringStream out;
   group->emitScript(out, 0, 0);
   EXPECT_EQ(out.text, "new SimGroup(ObjTestWritten) {\r\n"
                       "   canSaveDynamicFields = \"1\";\r\n"
                       "\r\n"
                       "   new SimObject() {\r\n"
                       "      canSaveDynamicFields = \"1\";\r\n"
                       "   };\r\n"
                       "};\r\n");

   // Selected members of an unselected group are written at the group's level.
   member->setSelected(true);
   // StringStream appends to its text, so the second writing needs a stream of its own.
   simtest::StringStream selected;
   group->emitScript(selected, 0, SimObject::SelectedOnly);
   EXPECT_EQ(selected.text, "new SimObject() {\r\n   canSaveDynamicFields = \"1\";\r\n};\r\n");
   delete group;
}

TEST_F(SimFixture, SetsHoldingThemselvesAreWalkedAndWrittenOnce)
{
   // Needed by the save at the end. Declared before the resource manager, the directory outlives
   // it.
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   SimSet* outer = simtest::make<SimSet>("ObjTestLoopOuter");
   SimSet* inner = simtest::make<SimSet>("ObjTestLoopInner");
   SimObject* leaf = simtest::make<SimObject>();
   // Sets, unlike groups, accept themselves and each other in a loop, since membership is not
   // ownership.
   outer->addObject(outer);
   outer->addObject(inner);
   inner->addObject(outer);
   inner->addObject(leaf);

   std::vector<SimObject*> seen;
   for (NestedSetIterator it(outer); !it.done(); it.advance())
      seen.push_back(it.current());
   // A set met again is reported but not entered a second time: outer shows up as a member of
   // itself and of inner, yet its contents are walked once.
   EXPECT_EQ(seen, (std::vector<SimObject*>{outer, inner, outer, leaf}));

   simtest::StringStream out;
   outer->emitScript(out, 0, 0);
   // The writer leaves out the repeated set altogether, so neither place where outer recurs has a
   // block.
   EXPECT_EQ(out.text, "new SimSet(ObjTestLoopOuter) {\r\n"
                       "   canSaveDynamicFields = \"1\";\r\n"
                       "\r\n"
                       "   new SimSet(ObjTestLoopInner) {\r\n"
                       "      canSaveDynamicFields = \"1\";\r\n"
                       "\r\n"
                       "      new SimObject() {\r\n"
                       "         canSaveDynamicFields = \"1\";\r\n"
                       "      };\r\n"
                       "   };\r\n"
                       "};\r\n");
   EXPECT_EQ(simtest::callMethod(outer, "save", {"loop.cs"}), "1");
   // The file must contain the same text as the direct writing; it may hold other text around it.
   EXPECT_NE(testutil::readFile("loop.cs").find(out.text), std::string::npos);
}
