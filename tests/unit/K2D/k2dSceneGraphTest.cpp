// The scene graph: the frame update in variable and fixed steps driven by the
// game's time events, pausing, safe deletion, lifetimes, the ticker, the
// scene graph datablock and the 2D datablock set.
#include "k2dTestUtil.h"

#include "K2D/k2dBaseDatablock.h"
#include "K2D/k2dSceneTicker.h"
#include "K2D/k2dTileMap.h"
#include "console/simBase.h"
#include "game/demoGame.h"
#include "game/gameMain.h"

#include <string>

using k2dtest::SceneFixture;

namespace
{
   class SceneTimeFixture : public SceneFixture
   {
   protected:
      void SetUp() override
      {
         SceneFixture::SetUp();
         gTimeScale = 1.0f;
         gTimeAdvance = 0;
         gFrameSkip = 0;
      }

      // Time events of ms milliseconds each, totalling total ms.
      void timeEvents(DemoGame& game, U32 total, U32 ms = 16)
      {
         for (U32 done = 0; done < total; done += ms)
         {
            TimeEventData event;
            event.elapsedTime = ms < total - done ? ms : total - done;
            game.dispatchEvent(&event.header);
         }
      }
   };
}

TEST_F(SceneTimeFixture, K2DTimeEventsMoveObjects)
{
   DemoGame game;
   k2dSceneGraph* graph = makeGraph("K2DMovingScene");
   Con::evalString("$K2DUpdates = 0; function K2DMovingScene::onUpdateScene(%this) { $K2DUpdates++; }");
   k2dSceneObject* object = makeObject(graph);
   object->getPhysics().setLinearVelocity(k2dVector(10, 0));
   timeEvents(game, 1000);
   // The first step after joining does not move the object.
   EXPECT_NEAR(object->getPosition().x, 10.0f, 10.0f * 0.016f + 1e-3);
   EXPECT_GT(object->getPosition().x, 9.8f);
   EXPECT_EQ(object->getPosition().y, 0.0f);
   EXPECT_NEAR(graph->getSceneTime(), 1.0f, 1e-3);
   S32 updates = Con::readIntVariable("$K2DUpdates");
   EXPECT_EQ(updates, 63);

   graph->setScenePause(true);
   F32 x = object->getPosition().x;
   F32 time = graph->getSceneTime();
   timeEvents(game, 500);
   EXPECT_EQ(object->getPosition().x, x);
   EXPECT_EQ(graph->getSceneTime(), time);
   EXPECT_EQ(Con::readIntVariable("$K2DUpdates"), updates);
}

TEST_F(SceneFixture, K2DFrameClampAndVariableSteps)
{
   k2dSceneGraph* graph = makeGraph();
   k2dSceneObject* object = makeObject(graph);
   object->getPhysics().setLinearVelocity(k2dVector(1, 0));
   graph->processFrame(0.01f);   // first integration: no movement
   EXPECT_EQ(object->getPosition().x, 0.0f);
   graph->processFrame(3.0f);
   EXPECT_NEAR(object->getPosition().x, 1.0f, 1e-5);
   EXPECT_NEAR(graph->getClampedTime(), 2.0f, 1e-5);
   EXPECT_EQ(graph->getDebugStats().physicsIterations, 1u);
   EXPECT_NEAR(graph->getSteppedTime(), 1.0f, 1e-6);
   EXPECT_EQ(graph->getCarriedTime(), 0.0f);
}

TEST_F(SceneFixture, K2DFixedSteps)
{
   k2dSceneGraph* graph = makeGraph();
   ASSERT_TRUE(graph->setPhysicsLimitFPS(30));
   ASSERT_TRUE(graph->setPhysicsTargetFPS(60));
   ASSERT_TRUE(graph->setPhysicsMaxIterations(3));
   makeObject(graph);
   U32 steps = graph->getStepCounter();
   graph->processFrame(0.2f);
   EXPECT_EQ(graph->getStepCounter() - steps, 3u);
   EXPECT_EQ(graph->getDebugStats().physicsIterations, 3u);
   EXPECT_NEAR(graph->getSteppedTime(), 3.0f / 60.0f, 1e-6);
   EXPECT_NEAR(graph->getCarriedTime(), 0.15f, 1e-5);

   // Fixed steps for ordinary frames.
   k2dSceneGraph* fixed = makeGraph();
   fixed->setPhysicsFPSActive(true);
   makeObject(fixed);
   steps = fixed->getStepCounter();
   fixed->processFrame(0.005f);
   EXPECT_EQ(fixed->getStepCounter(), steps);
   EXPECT_NEAR(fixed->getCarriedTime(), 0.005f, 1e-6);
   EXPECT_EQ(fixed->getFramesWithoutStep(), 1u);
   fixed->processFrame(0.010f);
   EXPECT_EQ(fixed->getStepCounter(), steps + 1);
   EXPECT_NEAR(fixed->getSteppedTime(), 0.0125f, 1e-6);
   EXPECT_NEAR(fixed->getCarriedTime(), 0.0025f, 1e-6);
   EXPECT_EQ(fixed->getFramesBeforeLastStep(), 1u);

   // Rates and iteration counts that would stall or divide by zero.
   contest::CapturedOutput captured;
   EXPECT_FALSE(graph->setPhysicsTargetFPS(0));
   EXPECT_FALSE(graph->setPhysicsLimitFPS(-1));
   EXPECT_FALSE(graph->setPhysicsMaxIterations(0));
   EXPECT_EQ(graph->getPhysicsTargetFPS(), 60.0f);
   EXPECT_EQ(graph->getPhysicsMaxIterations(), 3);
   EXPECT_EQ(captured.messages().size(), 3u);
}

TEST_F(SceneFixture, K2DIntegrationEligibility)
{
   k2dSceneGraph* graph = makeGraph();
   k2dSceneObject* disabled = makeObject(graph);
   disabled->setEnabled(false);
   disabled->getPhysics().setLinearVelocity(k2dVector(1, 0));
   k2dSceneObject* paused = makeObject(graph);
   paused->setPaused(true);
   graph->processFrame(0.1f);
   // Both had their first update.
   EXPECT_TRUE(disabled->mHasIntegrated);
   EXPECT_TRUE(paused->mHasIntegrated);
   graph->processFrame(0.1f);
   EXPECT_EQ(disabled->getPosition().x, 0.0f);

   // Owned by an enabled parent, a disabled child is integrated.
   k2dSceneObject* parent = makeObject(graph);
   disabled->mMountParent = parent;
   graph->processFrame(0.1f);
   EXPECT_NEAR(disabled->getPosition().x, 0.1f, 1e-6);
   disabled->mMountParent = nullptr;

   contest::CapturedOutput captured;
   k2dSceneObject* badLayer = simtest::make<k2dSceneObject>();
   badLayer->mLayer = 32;
   graph->addToScene(badLayer);
   EXPECT_EQ(badLayer->getSceneGraph(), nullptr);
   EXPECT_TRUE(captured.saw("k2dSceneGraph::addToScene() - Object '" + simtest::idOf(badLayer) + "' has invalid layer!"));
   U32 count = graph->getChildCount();
   EXPECT_EQ(graph->getSceneObject(count), 0);
   EXPECT_TRUE(captured.saw("k2dSceneGraph::getSceneObject() - Cannot retrieve specified object index (" +
                            std::to_string(count) + ")!"));
   // The object list runs oldest first: the tile map, then the objects.
   EXPECT_EQ(graph->getSceneObject(1), S32(disabled->getId()));
}

TEST_F(SceneFixture, K2DLifetimeAndSafeDelete)
{
   k2dSceneGraph* graph = makeGraph("K2DLifeScene");
   Con::evalString("$K2DSafeDeletes = \"\";"
                   "function K2DLifeScene::onSafeDelete(%this, %id) { $K2DSafeDeletes = $K2DSafeDeletes @ %id @ \" \"; }");
   k2dSceneObject* mortal = makeObject(graph);
   SimId id = mortal->getId();
   mortal->setLifetime(0.5f);
   // The countdown runs from the object's first update on.
   for (U32 i = 0; i < 4; i++)
      graph->processFrame(0.1f);
   EXPECT_EQ(Sim::objectById(id), mortal);
   EXPECT_TRUE(mortal->getLifetimeActive());
   EXPECT_FALSE(mortal->mSafeDeletePending);
   graph->processFrame(0.1f);   // 0.5 s counted: queued
   EXPECT_TRUE(mortal->mSafeDeletePending);
   EXPECT_EQ(Sim::objectById(id), mortal);
   graph->processFrame(0.1f);   // disposed at the start of the next frame
   EXPECT_EQ(Sim::objectById(id), nullptr);
   EXPECT_EQ(std::string(Con::readVariable("$K2DSafeDeletes")), std::to_string(id) + " ");
   graph->processFrame(0.1f);
   EXPECT_EQ(std::string(Con::readVariable("$K2DSafeDeletes")), std::to_string(id) + " ");

   k2dSceneObject* endless = makeObject(graph);
   endless->setLifetime(-1);
   EXPECT_EQ(endless->getLifetime(), 0.0f);
   EXPECT_FALSE(endless->getLifetimeActive());
}

TEST_F(SceneFixture, K2DSafeDeleteSurvivesScriptsDeletingQueuedObjects)
{
   k2dSceneGraph* graph = makeGraph("K2DDeleteScene");
   k2dSceneObject* a = makeObject(graph);
   k2dSceneObject* b = makeObject(graph);
   k2dSceneObject* c = makeObject(graph);
   std::string bId = simtest::idOf(b);
   // The callback for a deletes b, which is queued after it.
   Con::evalString(("$K2DCalls = 0; function K2DDeleteScene::onSafeDelete(%this, %id) { $K2DCalls++; "
                    "%other = " + bId + "; if (isObject(%other)) %other.delete(); }").c_str());
   SimId ids[] = {a->getId(), b->getId(), c->getId()};
   a->safeDelete();
   b->safeDelete();
   c->safeDelete();
   a->safeDelete();   // queued once
   EXPECT_EQ(graph->getSafeDeleteQueueSize(), 3u);
   // Pending objects are not found by queries.
   EXPECT_EQ(graph->getContainer().findObjects(RectF(-10, -10, 20, 20), ~0u, ~0u, true, false,
                                                [](k2dSceneObject*, void*) {}, nullptr),
             1u);   // only the tile map
   graph->processFrame(0.01f);
   for (SimId id : ids)
      EXPECT_EQ(Sim::objectById(id), nullptr);
   EXPECT_EQ(Con::readIntVariable("$K2DCalls"), 2);

   // Objects that are not ready stay queued and keep being integrated until
   // a forced pass deletes them.
   k2dSceneObject* slow = makeObject(graph);
   graph->processFrame(0.01f);
   slow->mSafeDeleteReady = false;
   slow->getPhysics().setLinearVelocity(k2dVector(1, 0));
   slow->safeDelete();
   graph->processFrame(0.1f);
   graph->processFrame(0.1f);
   EXPECT_NE(Sim::objectById(slow->getId()), nullptr);
   EXPECT_GT(slow->getPosition().x, 0.0f);
   SimId slowId = slow->getId();
   graph->processSafeDeletes(true);
   EXPECT_EQ(Sim::objectById(slowId), nullptr);
}

TEST_F(SceneFixture, K2DTickerAndTileMap)
{
   k2dSceneTicker& ticker = k2dSceneTicker::instance();
   k2dSceneGraph* first = makeGraph();
   k2dSceneGraph* second = makeGraph();
   EXPECT_TRUE(ticker.isProperlyAdded());
   ASSERT_EQ(ticker.getSceneGraphs().size(), 2u);
   EXPECT_EQ(ticker.getSceneGraphs().at(0), first);
   ticker.advance(0.25f);
   EXPECT_FLOAT_EQ(first->getSceneTime(), 0.25f);
   EXPECT_FLOAT_EQ(second->getSceneTime(), 0.25f);
   first->dispose();
   ticker.advance(0.25f);
   EXPECT_FLOAT_EQ(second->getSceneTime(), 0.5f);

   k2dTileMap* map = second->getGlobalTileMap();
   ASSERT_NE(map, nullptr);
   EXPECT_EQ(map->getSceneGraph(), second);
   EXPECT_FALSE(map->mPickable);
   map->setVisible(true);
   second->processFrame(0.1f);
   EXPECT_FALSE(map->getVisible());

   second->dispose();
   EXPECT_FALSE(ticker.isProperlyAdded());
   k2dSceneGraph* third = makeGraph();
   EXPECT_TRUE(ticker.isProperlyAdded());
   third->dispose();
}

TEST_F(SceneFixture, K2DSceneGraphDatablockAndDatablockSet)
{
   Con::evalString("datablock k2dSceneGraphDatablock(K2DSmallGrid) { containerBinCount = 64; "
                   "containerBinSize = 5; scenePhysicsFPSActive = true; scenePhysicsTargetFPS = 50; };");
   k2dSceneGraphDatablock* datablock = dynamic_cast<k2dSceneGraphDatablock*>(Sim::lookupObject("K2DSmallGrid"));
   ASSERT_NE(datablock, nullptr);
   EXPECT_TRUE(datablock->getIsValid());
   S32 setId = std::stoi(contest::call({"getK2DDatablockSet"}));
   SimSet* set = dynamic_cast<SimSet*>(Sim::objectById(SimId(setId)));
   ASSERT_NE(set, nullptr);
   EXPECT_TRUE(set->isMember(datablock));

   Con::evalString("new k2dSceneGraph(K2DConfigured) { config = K2DSmallGrid; };");
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("K2DConfigured"));
   ASSERT_NE(graph, nullptr);
   EXPECT_EQ(graph->getContainer().getBinCount(), 64u);
   EXPECT_EQ(graph->getContainer().getBinSize(), 5.0f);
   EXPECT_TRUE(graph->getPhysicsFPSActive());
   EXPECT_EQ(graph->getPhysicsTargetFPS(), 50.0f);
   Con::evalString("K2DSmallGrid.containerBinCount = 16;");
   EXPECT_EQ(graph->getContainer().getBinCount(), 64u);

   // Bad bin settings in a datablock are refused before anything is made.
   contest::CapturedOutput captured;
   Con::evalString("datablock k2dSceneGraphDatablock(K2DBadGrid) { containerBinCount = -5; containerBinSize = 0; "
                   "scenePhysicsMaxIterations = 0; };"
                   "new k2dSceneGraph(K2DBadConfigured) { config = K2DBadGrid; };");
   k2dSceneGraph* bad = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("K2DBadConfigured"));
   ASSERT_NE(bad, nullptr);
   EXPECT_EQ(bad->getContainer().getBinCount(), 256u);
   EXPECT_EQ(bad->getPhysicsMaxIterations(), 3);

   // The methods of the base datablock.
   EXPECT_EQ(simtest::callMethod(datablock, "getDatablockClassName"), "k2dSceneGraphDatablock");
   simtest::callMethod(datablock, "setDefaultConfigDatablock", {"NoSuchDatablock"});
   EXPECT_EQ(simtest::callMethod(datablock, "getDefaultConfigDatablock"), "NoSuchDatablock");

   // The pointer field type.
   captured.clear();
   Con::evalString("K2DConfigured.config = RootGroup;");
   EXPECT_TRUE(captured.saw("Object 'RootGroup' is not a member of the 'k2dBaseDatablock' data block class"));
   EXPECT_EQ(graph->mConfig, nullptr);
   Con::evalString("K2DConfigured.config = K2DSmallGrid;");
   EXPECT_EQ(graph->mConfig, datablock);
   captured.clear();
   Con::evalString("K2DConfigured.config = \"\";");
   EXPECT_EQ(graph->mConfig, nullptr);
   EXPECT_TRUE(captured.messages().empty());

   // The set leaves the object system with its last member and keeps its id.
   Con::evalString("K2DSmallGrid.delete(); K2DBadGrid.delete();");
   EXPECT_EQ(Sim::lookupObject("K2DSmallGrid"), nullptr);
   EXPECT_EQ(Sim::lookupObject("K2DBadGrid"), nullptr);
   EXPECT_EQ(set->size(), 0u);
   EXPECT_EQ(Sim::objectById(SimId(setId)), nullptr);
   EXPECT_EQ(std::stoi(contest::call({"getK2DDatablockSet"})), setId);
   Con::evalString("datablock k2dSceneGraphDatablock(K2DAnotherGrid) { containerBinCount = 8; };");
   EXPECT_EQ(Sim::objectById(SimId(setId)), set);
}

// The datablock set and the ticker outlive the object system. After it
// restarts and counts from its first id again, they take ids no other object
// is given.
TEST_F(SceneFixture, K2DDatablockSetAndTickerNeverShareAnIdAfterARestart)
{
   for (int run = 0; run < 2; run++)
   {
      Con::evalString("datablock k2dSceneGraphDatablock(K2DRestartGrid) { containerBinCount = 8; };");
      makeGraph();
      const SimId setId = SimId(std::stoi(contest::call({"getK2DDatablockSet"})));
      const SimId tickerId = k2dSceneTicker::instance().getId();
      ASSERT_EQ(Sim::objectById(setId), K2D::datablockSet()) << run;
      ASSERT_EQ(Sim::objectById(tickerId), &k2dSceneTicker::instance()) << run;
      for (int i = 0; i < 40; i++)
      {
         const SimId id = simtest::make<SimObject>()->getId();
         EXPECT_NE(id, setId) << run;
         EXPECT_NE(id, tickerId) << run;
      }
      Sim::stopSim();
      Sim::startSim();
   }
}

// An object given its scene inside its creation block enters the scene before
// it has an id; once registered it is in the scene's object set like one
// added afterwards, and leaves it when deleted.
TEST_F(SceneFixture, K2DSceneFieldInCreationBlockJoinsTheObjectSet)
{
   k2dSceneGraph* graph = makeGraph("CreationBlockScene");
   const S32 before = S32(graph->size());
   std::string id = Con::evalString("return new k2dSceneObject() { scenegraph = CreationBlockScene; };");
   SimObject* object = Sim::findObject(id.c_str());
   ASSERT_NE(object, nullptr);
   EXPECT_EQ(static_cast<k2dSceneObject*>(object)->getSceneGraph(), graph);
   EXPECT_EQ(S32(graph->size()), before + 1);
   EXPECT_TRUE(graph->isMember(object));
   object->dispose();
   EXPECT_EQ(S32(graph->size()), before);
}
