// The scene-time scheduler: calls on a scene graph's clock.
#include "k2dTestUtil.h"

#include "../console/consoleTestUtil.h"

#include "K2D/k2dSceneScheduler.h"
#include "console/simBase.h"

#include <string>

using k2dtest::SceneFixture;

namespace
{
   struct SchedulerFixture : SceneFixture
   {
      k2dSceneGraph* graph = nullptr;

      void SetUp() override
      {
         SceneFixture::SetUp();
         SceneTimeScheduler::setInterval(1);
         SceneTimeScheduler::setRunCounter(0);
         Con::evalString("$K2DSched = \"\";"
                         "function k2dSchedNote(%a, %b) { $K2DSched = $K2DSched @ %a @ %b @ \";\"; }"
                         "function K2DSchedObj::note(%this, %a) { $K2DSched = $K2DSched @ \"obj:\" @ %a @ \";\"; }");
         graph = makeBareGraph();
         graph->rename("K2DSchedGraph");
         Con::evalString("K2DSchedGraph.initScheduler();");
      }

      std::string log() { return Con::readVariable("$K2DSched"); }

      // One frame of scene time, then the sim events that are due.
      void step(F32 seconds)
      {
         graph->processFrame(seconds);
         Sim::advanceBy(2);
      }

      S32 eval(const std::string& script) { return std::atoi(Con::evalString(script.c_str())); }
   };
}

TEST_F(SchedulerFixture, K2DSceneScheduleOrderPauseForceAndKill)
{
   ASSERT_NE(SceneTimeScheduler::forGraph(graph), nullptr);
   S32 a = eval("return K2DSchedGraph.sceneSchedule(0.5, 0, k2dSchedNote, \"a\", 1);");
   S32 b = eval("return K2DSchedGraph.sceneSchedule(0.5, 0, k2dSchedNote, \"b\", 2);");
   S32 c = eval("return K2DSchedGraph.sceneSchedule(0.2, 0, k2dSchedNote, \"c\", 3);");
   ASSERT_TRUE(a > 0 && b == a + 1 && c == b + 1);
   EXPECT_NEAR(std::atof(Con::evalString(("return K2DSchedGraph.sceneGetEventTimeLeft(" + std::to_string(a) + ");").c_str())),
               0.5, 1e-5);

   // Paused, the scene clock stands: nothing runs however much sim time goes by.
   graph->setScenePause(true);
   for (int i = 0; i < 50; i++)
      step(0.1f);
   EXPECT_EQ(log(), "");
   graph->setScenePause(false);
   step(0.3f);
   EXPECT_EQ(log(), "c3;");
   step(0.3f);
   // Equal times run in the order they were scheduled.
   EXPECT_EQ(log(), "c3;a1;b2;");
   EXPECT_FLOAT_EQ(std::atof(Con::evalString(("return K2DSchedGraph.sceneGetEventTimeLeft(" + std::to_string(a) + ");").c_str())),
                   -1.0f);

   S32 d = eval("return K2DSchedGraph.sceneSchedule(5, 0, k2dSchedNote, \"d\", 4);");
   S32 e = eval("return K2DSchedGraph.sceneSchedule(5, 0, k2dSchedNote, \"e\", 5);");
   EXPECT_EQ(eval("return K2DSchedGraph.sceneForceEvent(" + std::to_string(d) + ");"), 1);
   EXPECT_EQ(log(), "c3;a1;b2;d4;");
   EXPECT_EQ(eval("return K2DSchedGraph.sceneEventPending(" + std::to_string(d) + ");"), 0);
   EXPECT_EQ(eval("return K2DSchedGraph.sceneKillEvent(" + std::to_string(e) + ");"), 1);
   EXPECT_EQ(eval("return K2DSchedGraph.sceneKillEvent(" + std::to_string(e) + ");"), 0);
   for (int i = 0; i < 60; i++)
      step(0.1f);
   EXPECT_EQ(log(), "c3;a1;b2;d4;");
}

TEST_F(SchedulerFixture, K2DSceneScheduleOnObjectsAndDeletedObjects)
{
   k2dSceneObject* object = makeObject(graph, 0, 0, "K2DSchedThing");
   object->setClassNamespace("K2DSchedObj");
   object->linkNamespaces();
   eval("return K2DSchedThing.sceneSchedule(0.1, note, \"x\");");
   // Any object on a named graph's clock.
   Con::evalString("new ScriptObject(K2DSchedScript) { class = K2DSchedScriptObj; };"
                   "function K2DSchedScriptObj::note(%this, %a) { $K2DSched = $K2DSched @ \"obj:\" @ %a @ \";\"; }");
   eval("return K2DSchedScript.sceneSchedule(0.1, K2DSchedGraph, note, \"y\");");
   // A method call whose object is gone by then is dropped, not run as a
   // global function of the same name.
   Con::evalString("function note(%a, %b) { $K2DSched = $K2DSched @ \"global;\"; }");
   eval("return K2DSchedScript.sceneSchedule(0.2, K2DSchedGraph, note, \"z\");");
   step(0.15f);
   EXPECT_EQ(log(), "obj:x;obj:y;");
   Con::evalString("K2DSchedScript.delete();");
   step(0.15f);
   EXPECT_EQ(log(), "obj:x;obj:y;");

   contest::CapturedOutput out;
   Con::evalString("new ScriptObject(K2DSchedOther); K2DSchedOther.sceneSchedule(1, NoSuchGraph, note);");
   EXPECT_TRUE(out.saw("SimObject::sceneSchedule() - Reference SceneGraph (NoSuchGraph) not found!"));
   k2dSceneObject* loose = simtest::make<k2dSceneObject>("K2DSchedLoose");
   ASSERT_NE(loose, nullptr);
   EXPECT_EQ(eval("return K2DSchedLoose.sceneSchedule(1, note);"), 0);
   EXPECT_TRUE(out.saw("k2dSceneObject::sceneSchedule() - Warning! k2dSceneObject must be attached to a "
                       "k2dSceneGraph!"));
}

TEST_F(SchedulerFixture, K2DSceneSchedulerLifecycle)
{
   contest::CapturedOutput out;
   Con::evalString("K2DSchedGraph.initScheduler();");
   EXPECT_TRUE(out.saw("k2dSceneGraph::initScheduler() - Warning! There already is a SceneTimeScheduler for this "
                       "scenegraph!"));

   // Scripts cannot make one.
   Con::evalString("new SceneTimeScheduler(K2DSchedMade);");
   EXPECT_TRUE(out.saw("SceneTimeScheduler::onAdd() - Error! This object has to be created through "
                       "\"initSceneTimeScheduler()\" to work properly!"));
   EXPECT_EQ(Sim::lookupObject("K2DSchedMade"), nullptr);

   // The interval: 0 leaves it as it was.
   Con::evalString("setSceneTimeSchedulerInterval(16); setSceneTimeSchedulerInterval(0);");
   EXPECT_EQ(eval("return getSceneTimeSchedulerInterval();"), 16);
   SceneTimeScheduler::setInterval(1);

   // Clearing the graph's field makes the scheduler delete itself.
   SceneTimeScheduler* scheduler = SceneTimeScheduler::forGraph(graph);
   ASSERT_NE(scheduler, nullptr);
   const SimId id = scheduler->getId();
   Con::evalString("K2DSchedGraph.scheduler = \"\";");
   step(0.01f);
   step(0.01f);
   EXPECT_EQ(Sim::objectById(id), nullptr);
   EXPECT_TRUE(out.saw("SceneTimeScheduler: Detected Corruption in SceneGraph " + std::to_string(graph->getId()) +
                       "! Committing suicide now."));
   EXPECT_EQ(eval("return K2DSchedGraph.sceneSchedule(1, 0, k2dSchedNote, 1, 2);"), 0);
   EXPECT_TRUE(out.saw("k2dSceneGraph::sceneSchedule() - Warning! Scheduler not initialized or corrupted!"));

   // A name that is no scheduler: warned and re-created.
   Con::evalString("K2DSchedGraph.scheduler = K2DSchedGraph; K2DSchedGraph.initScheduler();");
   EXPECT_TRUE(out.saw("k2dSceneGraph::initScheduler() - Warning! Existing SceneTimeScheduler for this scenegraph "
                       "might have been corrupted! Scheduler re-created."));
   scheduler = SceneTimeScheduler::forGraph(graph);
   ASSERT_NE(scheduler, nullptr);
   // The graph goes: so does the scheduler, at its next update.
   const SimId second = scheduler->getId();
   graph->dispose();
   graph = nullptr;
   Sim::advanceBy(3);
   EXPECT_EQ(Sim::objectById(second), nullptr);
   EXPECT_TRUE(out.saw("SceneTimeScheduler: No SceneGraph! Committing suicide now."));
}

TEST_F(SchedulerFixture, K2DSceneScheduleAgainAtTheSameTimeRunsNextFrame)
{
   // A call that schedules itself again with no delay runs once per frame
   // (as a plain zero-delay schedule does), however often the scheduler
   // wakes within the frame, and the calls due beside it still run in
   // their turn.
   Con::evalString("$K2DSchedTicks = 0;"
                   "function k2dSchedTick() { $K2DSchedTicks++; K2DSchedGraph.sceneSchedule(0, 0, k2dSchedTick); }");
   eval("return K2DSchedGraph.sceneSchedule(0, 0, k2dSchedTick);");
   eval("return K2DSchedGraph.sceneSchedule(0.15, 0, k2dSchedNote, \"late\", 1);");
   for (int i = 0; i < 5; i++)
      step(0.1f);
   // Two wakes per frame here; a 100 ms frame of a 1 ms scheduler wakes it
   // a hundred times.
   EXPECT_GE(SceneTimeScheduler::getRunCounter(), 10u);
   EXPECT_EQ(std::atoi(Con::readVariable("$K2DSchedTicks")), 5);
   EXPECT_EQ(log(), "late1;");
   graph->processFrame(0.1f);
   Sim::advanceBy(100);
   EXPECT_EQ(std::atoi(Con::readVariable("$K2DSchedTicks")), 6);
   // Paused, the scene clock stands still and the loop still runs once per
   // frame rather than without end.
   graph->setScenePause(true);
   step(0.1f);
   step(0.1f);
   EXPECT_EQ(std::atoi(Con::readVariable("$K2DSchedTicks")), 8);
}
