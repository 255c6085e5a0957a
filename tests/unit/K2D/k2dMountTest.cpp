// World limits, link points and mounting, and cast collision.
#include "k2dTestUtil.h"

#include "K2D/k2dPhysics.h"
#include "console/simBase.h"

#include <algorithm>
#include <ctime>
#include <string>

using k2dtest::SceneFixture;

TEST_F(SceneFixture, K2DWorldLimitModes)
{
   Con::evalString("$K2DLimits = \"\"; function K2DLimited::onWorldLimit(%this, %mode, %side) {"
                   " $K2DLimits = $K2DLimits @ %mode @ \":\" @ %side @ \";\"; }");
   k2dSceneGraph* graph = makeBareGraph();
   struct Case
   {
      S32 mode;
      F32 vx, vy;
   } cases[] = {{k2dSceneObject::WorldLimitBounce, 100, 0}, {k2dSceneObject::WorldLimitClamp, 100, 0},
                {k2dSceneObject::WorldLimitSticky, 100, 0}};
   for (const Case& c : cases)
   {
      k2dSceneObject* object = makeObject(graph, 0, 0);
      object->setSize(Point2F(2, 2));
      object->getPhysics().setRestitution(1);
      ASSERT_TRUE(object->setWorldLimit(c.mode, Point2F(-50, -50), Point2F(50, 50), false));
      graph->processFrame(0.01f);
      object->getPhysics().setLinearVelocity(k2dVector(c.vx, 30));
      for (U32 i = 0; i < 40; i++)
         graph->processFrame(0.02f);
      const k2dVector& v = object->getPhysics().getLinearVelocity();
      EXPECT_LE(object->getWorldBoundingRect().point.x + 2, 50.2f) << c.mode;
      if (c.mode == k2dSceneObject::WorldLimitBounce)
      {
         EXPECT_NEAR(v.x, -100.0f, 1e-3);
         EXPECT_NEAR(v.y, 30.0f, 1e-3);
      }
      else if (c.mode == k2dSceneObject::WorldLimitClamp)
      {
         EXPECT_NEAR(v.x, 0.0f, 1e-3);
         EXPECT_NEAR(v.y, 30.0f, 1e-3);
      }
      else
         EXPECT_EQ(v, Point2F(0, 0));
      object->safeDelete();
   }

   // KILL deletes; NULL lets it pass and tells the script mode and side.
   k2dSceneObject* doomed = makeObject(graph, 46, 0);   // pokes 1 unit past
   doomed->setWorldLimit(k2dSceneObject::WorldLimitKill, Point2F(-50, -50), Point2F(50, 50), false);
   SimId doomedId = doomed->getId();
   graph->processFrame(0.01f);
   graph->processFrame(0.01f);
   EXPECT_EQ(Sim::objectById(doomedId), nullptr);

   k2dSceneObject* passer = makeObject(graph, 0, 40, "K2DLimited");
   passer->setSize(Point2F(2, 2));
   passer->setWorldLimit(k2dSceneObject::WorldLimitNull, Point2F(-50, -50), Point2F(50, 50), true);
   graph->processFrame(0.01f);
   passer->getPhysics().setLinearVelocity(k2dVector(0, 100));
   for (U32 i = 0; i < 20; i++)
      graph->processFrame(0.02f);
   EXPECT_GT(passer->getPosition().y, 70.0f);
   std::string limits = Con::readVariable("$K2DLimits");
   EXPECT_EQ(limits.rfind("NULL:bottom;", 0), 0u);

   contest::CapturedOutput captured;
   EXPECT_FALSE(passer->setWorldLimit(7, Point2F(0, 0), Point2F(1, 1), false));
   EXPECT_TRUE(captured.saw("k2dSceneObject::setWorldLimit - Invalid World Limit!"));
   EXPECT_FALSE(passer->setWorldLimit(k2dSceneObject::WorldLimitClamp, Point2F(0, 0), Point2F(20000, 1), false));
   EXPECT_TRUE(captured.saw("k2dSceneObject::setWorldLimit - World Limit Area is too large!  Maximum width/height is 10000.000000!"));
   EXPECT_TRUE(passer->setWorldLimit(k2dSceneObject::WorldLimitOff, Point2F(0, 0), Point2F(20000, 1), false));

   k2dSceneObject* small = makeObject(graph, 10, 10);
   small->setSize(Point2F(4, 2));
   small->mWorldLimitMode = k2dSceneObject::WorldLimitClamp;
   small->setDefaultWorldLimit();
   EXPECT_EQ(small->mWorldLimitMin, Point2F(-40, -15));
   EXPECT_EQ(small->mWorldLimitMax, Point2F(60, 35));
   EXPECT_EQ(small->mWorldLimitMode, k2dSceneObject::WorldLimitClamp);
   EXPECT_STREQ(k2dSceneObject::worldLimitModeName(0), "OFF");
   EXPECT_EQ(k2dSceneObject::worldLimitModeFromName("bounce"), 3);
}

TEST_F(SceneFixture, K2DLinkPoints)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph);
   S32 a = object->addLinkPoint(k2dVector(0.5f, 0.5f));
   EXPECT_EQ(object->addLinkPoint(k2dVector(0.5f, 0.5f)), a);
   EXPECT_EQ(object->findMountNode(a)->useCount, 2u);
   S32 b = object->addLinkPoint(k2dVector(1, 0));
   S32 c = object->addLinkPoint(k2dVector(0, 1));
   EXPECT_EQ(b, 2);
   EXPECT_EQ(c, 3);
   object->removeMountNode(b);
   EXPECT_EQ(object->addLinkPoint(k2dVector(-1, 0)), 2);
   contest::CapturedOutput captured;
   object->removeMountNode(99);
   EXPECT_TRUE(captured.saw("k2dSceneObject::removeMountNode() - Couldn't find mount-ID (99)"));

   // A link point turns and flips with its object.
   object->setSize(Point2F(20, 10));
   object->setRotation(90);
   object->updateSpatialConfig(true);
   k2dMountNode* node = object->findMountNode(object->addLinkPoint(k2dVector(1, 0)));
   object->updateSpatialConfig(true);
   EXPECT_NEAR(node->worldPosition.x, 0.0f, 1e-4);
   EXPECT_NEAR(node->worldPosition.y, 10.0f, 1e-4);
   object->setFlipX(true);
   object->updateSpatialConfig(true);
   EXPECT_NEAR(node->worldPosition.y, -10.0f, 1e-4);
}

TEST_F(SceneFixture, K2DMounting)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* parent = makeObject(graph, 0, 0);
   k2dSceneObject* rigid = makeObject(graph, 50, 50);
   S32 id = rigid->mount(parent, k2dVector(1, 0), 0, true, false, true, true);
   ASSERT_GT(id, 0);
   EXPECT_EQ(rigid->getMountParent(), parent);
   // The child integrates directly after its parent.
   EXPECT_EQ(parent->mSceneNext, rigid);
   graph->processFrame(0.01f);
   parent->getPhysics().setLinearVelocity(k2dVector(10, 0));
   for (U32 i = 0; i < 5; i++)
   {
      graph->processFrame(0.05f);
      EXPECT_EQ(rigid->getPosition(), Point2F(parent->getPosition().x + 5, 0));
   }

   // A loose mount: force 2, distance 10, 0.05 s moves it 1 unit.
   k2dSceneObject* anchor = makeObject(graph, 100, 0);
   k2dSceneObject* loose = makeObject(graph, 90, 0);
   ASSERT_GT(loose->mount(anchor, k2dVector(0, 0), 2, false, false, true, false), 0);
   graph->processFrame(0.01f);
   F32 before = loose->getPosition().x;
   graph->processFrame(0.05f);
   EXPECT_NEAR(loose->getPosition().x - before, (100 - before) * 2 * 0.05f, 1e-3);

   // Rotation tracking from the child's rotation at mount time.
   k2dSceneObject* turner = makeObject(graph, 0, 0);
   turner->setRotation(30);
   k2dSceneObject* turnParent = makeObject(graph, 0, 0);
   turner->mount(turnParent, k2dVector(0, 0), 0, true, true, true, false);
   turnParent->setRotation(45);
   graph->processFrame(0.01f);
   EXPECT_NEAR(turner->getRotation(), 75.0f, 1e-3);

   // Cycles are refused and leave the object dismounted.
   contest::CapturedOutput captured;
   EXPECT_EQ(parent->mount(rigid, k2dVector(0, 0), 0, true, false, true, true), -1);
   EXPECT_TRUE(captured.saw("k2dSceneObject::mount() - Cannot mount to object that's mounted to me! ('" +
                            simtest::idOf(parent) + "')"));
   EXPECT_EQ(parent->getMountParent(), nullptr);
   EXPECT_EQ(parent->mount(parent, k2dVector(0, 0), 0, true, false, true, true), -1);
   EXPECT_EQ(rigid->mount(nullptr, 1, 0, true, false, true, true), -1);
   EXPECT_TRUE(captured.saw("k2dSceneObject::mount() - invalid object pointer provided!"));

   // An owned child goes with its parent; an unowned one is only let go.
   k2dSceneObject* free = makeObject(graph, 0, 0);
   free->mount(parent, k2dVector(0, 1), 0, true, false, false, true);
   SimId rigidId = rigid->getId();
   parent->safeDelete();
   graph->processFrame(0.01f);   // parent disposed
   graph->processFrame(0.01f);   // owned child disposed
   EXPECT_EQ(Sim::objectById(rigidId), nullptr);
   EXPECT_EQ(Sim::objectById(free->getId()), free);
   EXPECT_EQ(free->getMountParent(), nullptr);

   // The script form: (parent, "3 4", 0, false) mounts rigidly at (3, 4)
   // without tracking rotation.
   k2dSceneObject* host = makeObject(graph, 0, 0, "K2DHost");
   k2dSceneObject* guest = makeObject(graph, 0, 0);
   EXPECT_GT(std::stoi(simtest::callMethod(guest, "mount", {"K2DHost", "3 4", "0", "false"})), 0);
   EXPECT_EQ(guest->mMountOffset, Point2F(3, 4));
   EXPECT_FALSE(guest->mMountTrackRotation);
   EXPECT_EQ(guest->mMountForce, 0.0f);
   EXPECT_EQ(simtest::callMethod(guest, "mount", {"K2DHost", "3 4 5"}), "-1");
   EXPECT_TRUE(captured.saw("k2dSceneObject::mount() - Invalid number of parameters!"));
   EXPECT_EQ(simtest::callMethod(guest, "mount", {"NoSuchHost"}), "-1");
   (void)host;
}

namespace
{
   double threadCpuSeconds()
   {
      timespec t;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
   }
}

// Many objects mounted on one parent, on one link point and on a link point
// each, then dismounted and mounted again in a shuffled order: four times
// the children costs well under ten times the time (a parent that searches
// its children or link points, or a scene that renumbers its whole list,
// for each mount costs sixteen). Timed in turn, best of three each; the
// scene's work keeping its objects in list order (each child goes in just
// after its parent) is counted, and grows with the children alone.
TEST_F(SceneFixture, K2DMountingManyChildrenOnOneParentCostsTheSameForEach)
{
   struct Spent
   {
      double seconds;
      U64 orderWork;
   };
   auto mountAll = [this](U32 n, bool ownLinkPoint) {
      k2dSceneGraph* graph = makeBareGraph();
      k2dSceneObject* parent = makeObject(graph, 0, 0);
      std::vector<k2dSceneObject*> children;
      for (U32 i = 0; i < n; i++)
         children.push_back(makeObject(graph, 0, 0));
      const U64 work0 = graph->getListOrderWork();
      const double t0 = threadCpuSeconds();
      for (U32 i = 0; i < n; i++)
         children[i]->mount(parent, k2dVector(ownLinkPoint ? F32(i) * 0.001f : 0.5f, 0.0f), 0.0f, true, false,
                            false, false);
      for (U32 i = 0; i < n; i += 2)
         children[i]->dismount();
      for (U32 i = n; i-- > 0;)
         if (i % 2 == 0)
            children[i]->mount(parent, k2dVector(ownLinkPoint ? F32(i) * 0.001f : 0.5f, 0.0f), 0.0f, true, false,
                               false, false);
      const Spent spent{threadCpuSeconds() - t0, graph->getListOrderWork() - work0};
      EXPECT_EQ(simtest::callMethod(parent, "getLinkCount"), std::to_string(ownLinkPoint ? n : 1u));
      for (U32 i = 0; i < n; i += n / 7 + 1)
         EXPECT_EQ(children[i]->getMountParent(), parent);
      graph->dispose();
      return spent;
   };
   for (bool ownLinkPoint : {false, true})
   {
      const U32 small = 500, large = 4 * small;
      double best[2] = {1e30, 1e30};
      U64 work[2] = {0, 0};
#if defined(__SANITIZE_ADDRESS__)
      const int rounds = 1;
#else
      const int rounds = 3;
#endif
      for (int round = 0; round < rounds; round++)
      {
         const Spent a = mountAll(small, ownLinkPoint);
         const Spent b = mountAll(large, ownLinkPoint);
         best[0] = std::min(best[0], a.seconds);
         best[1] = std::min(best[1], b.seconds);
         work[0] = a.orderWork;
         work[1] = b.orderWork;
      }
      const char* what = ownLinkPoint ? "a link point each: " : "one link point: ";
      // A few comparisons a mount, growing with the log of the count: about
      // five times the work; a scan or move per mount would be sixteen.
      EXPECT_LE(work[1], 8 * work[0]) << what << work[0] << " steps for " << small << ", " << work[1] << " for "
                                      << large;
#if defined(__SANITIZE_ADDRESS__)
      // One timing under the sanitizers is too noisy to hold; the counted
      // work above holds in both builds.
      continue;
#endif
      EXPECT_LE(best[1], 10.0 * best[0]) << what << best[0] * 1000.0 << " ms for " << small << ", "
                                         << best[1] * 1000.0 << " ms for " << large;
   }
}

TEST_F(SceneFixture, K2DMountIdsAfterALevelScript)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* first = makeObject(graph, 0, 0);
   k2dSceneObject* second = makeObject(graph, 20, 0);
   k2dSceneObject* child = makeObject(graph, 50, 50);
   InternedString mountId = gStringTable->intern("mountID");
   first->setFieldText(mountId, nullptr, "5");
   second->setFieldText(mountId, nullptr, "5");
   child->setFieldText(gStringTable->intern("mountToID"), nullptr, "5");
   child->resolveMountToID();
   EXPECT_EQ(child->getMountParent(), second);
   EXPECT_EQ(child->getPosition(), Point2F(20, 0));
}

TEST_F(SceneFixture, K2DCastCollision)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* caster = makeObject(graph, 0, 0);
   k2dSceneObject* near = makeObject(graph, 30, 0);
   k2dSceneObject* far = makeObject(graph, 60, 0);
   for (k2dSceneObject* o : {near, far})
      o->mCollisionActiveReceive = true;
   caster->getPhysics().setLinearVelocity(k2dVector(100, 0));
   k2dCollisionStatus status;
   // Not sending collisions: nothing to cast.
   EXPECT_FALSE(caster->castCollision(1.0f, status));
   caster->mCollisionActiveSend = true;
   ASSERT_TRUE(caster->castCollision(1.0f, status));
   EXPECT_EQ(status.destinationObject, near);
   EXPECT_NEAR(status.collisionTime, 0.2f, 1e-4);
   EXPECT_EQ(caster->getPosition(), Point2F(0, 0));
   EXPECT_EQ(caster->getPhysics().getLinearVelocity(), Point2F(100, 0));
   EXPECT_TRUE(caster->mCollisionResults.empty());

   ASSERT_TRUE(caster->castCollisionList(1.0f));
   ASSERT_EQ(caster->mCollisionResults.size(), 2u);
   EXPECT_EQ(caster->mCollisionResults[0].destinationObject, near);
   EXPECT_EQ(caster->mCollisionResults[1].destinationObject, far);
   caster->mCollisionResults.clear();
}
