// Scene object sets and groups: moving, turning, sizing and mirroring a set,
// layers and graph groups, exclusive group membership and cycles, and the
// scene graph's handling of groups.
#include "k2dTestUtil.h"

#include "K2D/k2dSceneObjectSet.h"
#include "console/simTree.h"

using k2dtest::SceneFixture;

namespace
{
   // Builds the scene that most set tests share: two 2 x 2 objects at x = 0 and x = 10, held by
   // one set whose box is therefore centred on (5, 0). Operations on a set are carried out on its
   // members relative to that centre, and the tests compute the expected member positions from it.
   // The group tests use scenes of their own, because a group also decides which scene graph its
   // members belong to and an object can be in only one group. Nesting, cycles and deletion are
   // tested for both kinds.
   class SetFixture : public SceneFixture
   {
   protected:
      void SetUp() override
      {
         SceneFixture::SetUp();
         graph = makeGraph();
         left = makeObject(graph, 0, 0);
         right = makeObject(graph, 10, 0);
         for (k2dSceneObject* o : {left, right})
         {
            o->setSize(Point2F(2, 2));
            // Brings the object's spatial data up to date with its new size before the set
            // measures it.
            o->updateSpatialConfig(true);
         }
         set = simtest::make<k2dSceneObjectSet>();
         set->addObject(left);
         set->addObject(right);
      }

      k2dSceneGraph* graph = nullptr;
      k2dSceneObject* left = nullptr;
      k2dSceneObject* right = nullptr;
      k2dSceneObjectSet* set = nullptr;
   };

   // Compares with a small tolerance, since turning and scaling leave rounding errors.
   void expectAt(k2dSceneObject* object, F32 x, F32 y)
   {
      EXPECT_NEAR(object->getPosition().x, x, 1e-4);
      EXPECT_NEAR(object->getPosition().y, y, 1e-4);
   }
}

TEST_F(SceneFixture, K2DEmptySet)
{
   k2dSceneObjectSet* set = simtest::make<k2dSceneObjectSet>();
   EXPECT_EQ(set->getBounds(), RectF(0, 0, 0, 0));
   EXPECT_EQ(set->getPosition(), Point2F(0, 0));
   // An empty set has no members to move and no extent to scale from, so these calls must leave
   // its bounds at zero.
   set->setPosition(5, 5);
   set->setSize(10, 10);
   set->setRotation(1);
   EXPECT_EQ(set->getBounds(), RectF(0, 0, 0, 0));
}

TEST_F(SetFixture, K2DSetMoves)
{
   // The centres lie at 0 and 10 and each object reaches 1 further, so x runs from -1 to 11, a
   // width of 12.
   EXPECT_EQ(set->getBounds(), RectF(-1, -1, 12, 2));
   // The position of a set is the centre of its box. Moving it from 5 to 100 shifts each member by
   // 95 and keeps their spacing.
   simtest::callMethod(set, "setPositionX", {"100"});
   expectAt(left, 95, 0);
   expectAt(right, 105, 0);
   EXPECT_EQ(simtest::callMethod(set, "getPositionX"), "100");
   simtest::callMethod(set, "setPositionY", {"-3"});
   expectAt(left, 95, -3);
}

TEST_F(SetFixture, K2DSetRotates)
{
   simtest::callMethod(set, "setRotation", {"90"});
   // The members circle the centre (5, 0): left's offset (-5, 0) turns into (0, -5), and right's
   // (5, 0) into (0, 5). Each object also turns by 90 itself.
   expectAt(left, 5, -5);
   expectAt(right, 5, 5);
   EXPECT_NEAR(left->getRotation(), 90, 1e-4);
   EXPECT_NEAR(right->getRotation(), 90, 1e-4);
   // Turning to the same angle again does nothing more.
   simtest::callMethod(set, "setRotation", {"90"});
   expectAt(left, 5, -5);
   EXPECT_EQ(simtest::callMethod(set, "getRotation"), "90");
}

TEST_F(SetFixture, K2DSetSizes)
{
   // The width goes from 12 to 24, a factor of 2 along x only. Sizes grow from 2 to 4, and the
   // offsets from the centre grow from 5 to 10, giving -5 and 15.
   simtest::callMethod(set, "setWidth", {"24"});
   EXPECT_NEAR(left->getSize().x, 4, 1e-4);
   EXPECT_NEAR(left->getSize().y, 2, 1e-4);
   expectAt(left, -5, 0);
   expectAt(right, 15, 0);
   EXPECT_EQ(simtest::callMethod(set, "getWidth"), "24");
}

TEST_F(SetFixture, K2DSetMirrors)
{
   simtest::callMethod(set, "setFlipX", {"1"});
   // Mirroring about x = 5 maps x to 10 - x, so the two objects change places, and each one is
   // flipped as well.
   expectAt(left, 10, 0);
   expectAt(right, 0, 0);
   EXPECT_TRUE(left->getFlipX());
   EXPECT_EQ(simtest::callMethod(set, "getFlipX"), "1");
   // Passing 1 again flips back instead of keeping the flip: the argument asks for a mirroring and
   // is not the state to reach.
   simtest::callMethod(set, "setFlipX", {"1"});
   expectAt(left, 0, 0);
   EXPECT_FALSE(left->getFlipX());
   EXPECT_EQ(simtest::callMethod(set, "getFlipX"), "0");
}

TEST_F(SetFixture, K2DSetLayersAndGroups)
{
   left->setLayer(3);
   right->setLayer(5);
   // The members are on layers 3 and 5, so there is no common layer to report and the answer is 0.
   EXPECT_EQ(simtest::callMethod(set, "getLayer"), "0");
   simtest::callMethod(set, "setLayer", {"4"});
   EXPECT_EQ(simtest::callMethod(set, "getLayer"), "4");
   EXPECT_EQ(left->getLayer(), 4);

   left->setGroup(5);
   right->setGroup(5);
   simtest::callMethod(set, "setGraphGroup", {"0"});   // the stored value is 0 already
   EXPECT_EQ(left->getGraphGroup(), 5);
   // Asking for the group also refreshes the stored value from the members. Without this call the
   // next setGraphGroup would find 0 stored and again do nothing.
   EXPECT_EQ(simtest::callMethod(set, "getGraphGroup"), "5");
   simtest::callMethod(set, "setGraphGroup", {"0"});
   EXPECT_EQ(left->getGraphGroup(), 0);

   // An object reached twice through nested sets moves twice.
   k2dSceneObjectSet* outer = simtest::make<k2dSceneObjectSet>();
   outer->addObject(set);
   outer->addObject(left);
   // Left is moved through the inner set and again as a direct member, from 0 to 2; right is
   // reached once, from 10 to 11.
   outer->setPosition(outer->getPosition().x + 1, outer->getPosition().y);
   expectAt(left, 2, 0);
   expectAt(right, 11, 0);
}

TEST_F(SceneFixture, K2DGroupsAreExclusiveAndAcyclic)
{
   k2dSceneGraph* graph = makeGraph();
   k2dSceneObjectGroup* a = simtest::make<k2dSceneObjectGroup>();
   k2dSceneObjectGroup* b = simtest::make<k2dSceneObjectGroup>();
   a->addObject(b);
   contest::CapturedOutput captured;
   // Group a already holds b, so this would close a cycle. It must be refused without changing b.
   b->addObject(a);
   EXPECT_TRUE(captured.saw("k2dSceneObjectGroup::addObject - (" + simtest::idOf(a) + ") can't add parent!"));
   EXPECT_FALSE(b->isMember(a));
   a->addObject(a);
   EXPECT_TRUE(captured.saw("k2dSceneObjectGroup::addObject - (" + simtest::idOf(a) + ") can't add self!"));
   EXPECT_EQ(captured.messages().back().level, ConsoleLevelError);

   k2dSceneObject* object = makeObject(graph);
   EXPECT_TRUE(graph->isMember(object));
   a->addObject(object);
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(object), a);
   EXPECT_FALSE(graph->isMember(object));   // left the graph's top-level list
   // Leaving the top-level list does not mean leaving the scene: the object still belongs to the
   // graph, now by way of its group.
   EXPECT_EQ(object->getSceneGraph(), graph);
   // Joining a second group takes the object out of the first, as it can have only one parent
   // group.
   b->addObject(object);
   EXPECT_FALSE(a->isMember(object));
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(object), b);
   // containsObject also searches nested groups, and finds the object in b; isMember looks at
   // direct members only.
   EXPECT_TRUE(a->containsObject(object));

   // Adding the group to a scene graph adds its members.
   k2dSceneGraph* other = makeGraph();
   k2dSceneObject* loose = simtest::make<k2dSceneObject>();
   b->addObject(loose);
   // The new scene graph is passed down from a through b to both objects. One of them had no graph
   // before, the other moves over from the first graph.
   other->addObject(a);
   EXPECT_EQ(a->getSceneGraph(), other);
   EXPECT_EQ(b->getSceneGraph(), other);
   EXPECT_EQ(object->getSceneGraph(), other);
   EXPECT_EQ(loose->getSceneGraph(), other);
   EXPECT_TRUE(other->isMember(a));
   EXPECT_FALSE(other->isMember(object));

   // A deleted member leaves its group, also one that is no scene object.
   object->dispose();
   EXPECT_FALSE(b->isMember(object));
   SimObject* plain = simtest::make<SimObject>();
   b->addObject(plain);
   EXPECT_TRUE(b->isMember(plain));
   plain->dispose();
   EXPECT_FALSE(b->isMember(plain));
   // The bounds are computed after the deletions, so a member left behind in any list would be
   // reached here.
   b->calculateBounds();

   // Removing the outer group takes the nested members out of the scene too, but the groups keep
   // their members.
   other->removeFromScene(a);
   EXPECT_EQ(loose->getSceneGraph(), nullptr);
   EXPECT_FALSE(other->isMember(a));
   EXPECT_TRUE(b->isMember(loose));
   b->dispose();
   // Deleting a group frees its members and does not delete them, so loose is still valid here.
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(loose), nullptr);
}

TEST_F(SceneFixture, K2DGroupNamespacesAndMountIds)
{
   Con::evalString("function K2DGroupClass::hello(%this) { return \"hi\"; }");
   Con::evalString("new k2dSceneObjectGroup(K2DNamedGroup) { class = K2DGroupClass; };");
   k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(Sim::lookupObject("K2DNamedGroup"));
   ASSERT_NE(group, nullptr);
   EXPECT_EQ(simtest::callMethod(group, "hello"), "hi");

   k2dSceneObject* first = simtest::make<k2dSceneObject>();
   k2dSceneObject* second = simtest::make<k2dSceneObject>();
   group->addObject(first);
   group->addObject(second);
   // An id assigned beforehand, to show that writing the group does not replace it.
   second->setFieldText(gStringTable->intern("mountID"), nullptr, "77");
   simtest::StringStream out;
   // Writing the group as script gives mount ids to members without one, so this call changes the
   // objects: first receives 1.
   group->emitScript(out, 0, 0);
   EXPECT_STREQ(first->getFieldText(gStringTable->intern("mountID"), nullptr), "1");
   EXPECT_STREQ(second->getFieldText(gStringTable->intern("mountID"), nullptr), "77");
   group->dispose();
}

TEST_F(SceneFixture, K2DGroupsOutliveTheirSceneGraph)
{
   k2dSceneGraph* graph = makeGraph();
   k2dSceneObjectGroup* outer = simtest::make<k2dSceneObjectGroup>();
   k2dSceneObjectGroup* inner = simtest::make<k2dSceneObjectGroup>();
   outer->addObject(inner);
   graph->addObject(outer);
   EXPECT_EQ(inner->getSceneGraph(), graph);
   // The graph goes first. Both groups must forget it, the nested one too, or the later addObject
   // would use a deleted graph.
   graph->dispose();
   EXPECT_EQ(outer->getSceneGraph(), nullptr);
   EXPECT_EQ(inner->getSceneGraph(), nullptr);
   // Adding to the group afterwards touches no scene graph.
   k2dSceneObject* object = simtest::make<k2dSceneObject>();
   inner->addObject(object);
   EXPECT_EQ(object->getSceneGraph(), nullptr);
}

// Sets that hold each other are walked without end: a set already on the
// path is not entered again, and an object reached by two paths moves twice.
TEST_F(SetFixture, K2DSetsHoldingEachOtherAreWalkedToAnEnd)
{
   k2dSceneObjectSet* inner = simtest::make<k2dSceneObjectSet>();
   inner->addObject(right);
   // This closes the loop: set holds inner and inner holds set.
   inner->addObject(set);
   set->addObject(inner);
   set->calculateBounds();
   simtest::callMethod(set, "setPositionX", {"100"});
   expectAt(left, 95, 0);
   // The centre moves by 95. Right is moved directly and through inner, so 10 + 190 = 200. Left
   // moves once, because set is not entered again from inner.
   expectAt(right, 200, 0);
}

// Scene groups nest as a tree no deeper than the engine's bound: a chain
// built a level at a time stops there with an error, and a group that would
// take a deep chain below the bound is refused too.
TEST_F(SceneFixture, K2DGroupsNestNoDeeperThanTheBound)
{
   k2dSceneGraph* graph = makeGraph();
   k2dSceneObjectGroup* head = simtest::make<k2dSceneObjectGroup>();
   graph->addObject(head);
   contest::CapturedOutput captured;
   k2dSceneObjectGroup* deepest = head;
   // Counts the head, so it can be compared with the bound directly.
   U32 levels = 1;
   for (U32 i = 0; i < SimTree::MaxDepth + 5; i++)
   {
      k2dSceneObjectGroup* next = simtest::make<k2dSceneObjectGroup>();
      deepest->addObject(next);
      // A refused group has no parent. The chain then stops growing, and the remaining rounds
      // repeat the refusal at the same place.
      if (next->getParentGroup() == deepest)
      {
         deepest = next;
         levels++;
      }
   }
   EXPECT_EQ(levels, U32(SimTree::MaxDepth));
   EXPECT_EQ(deepest->getSceneGraph(), graph);
   // The first refused group was created right after the deepest one, so its id is the next
   // number.
   EXPECT_TRUE(captured.saw("k2dSceneObjectGroup::addObject - (" + simtest::idOf(deepest) + ") can't add (" +
                            std::to_string(deepest->getId() + 1) + "): groups may nest at most 500 levels deep"));
   k2dSceneObjectGroup* top = simtest::make<k2dSceneObjectGroup>();
   // The chain is already at the bound, so a single level above it would be too many. The check
   // must count the levels below the added group too.
   top->addObject(head);
   EXPECT_EQ(head->getParentGroup(), nullptr);
   head->dispose();
}
