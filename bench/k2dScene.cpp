// The scene graph's frame update with 10,000 moving objects (integration
// passes and bin relocation, no collision), side by side with Box2D 2.4.1
// stepping the same bodies (same positions, sizes and velocities) with
// contacts filtered out.
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
   // At 1/60 s a step, the 300 measured frames cover 5 seconds of motion.
   const int BodyCount = 10000;
   const int Frames = 300;
   const float Step = 1.0f / 60.0f;

   struct Body
   {
      float x, y, vx, vy;
   };

   // The fixed seed gives the same bodies on every call, so the comparison in main and both
   // registered benchmarks, which each call this afresh, work on one layout.
   std::vector<Body> makeBodies()
   {
      std::mt19937 random(42);
      std::uniform_real_distribution<float> position(-2000.0f, 2000.0f);
      std::uniform_real_distribution<float> velocity(-100.0f, 100.0f);
      std::vector<Body> bodies(BodyCount);
      // Braced initialisers are evaluated left to right, so the four draws fill x, y, vx and vy in
      // that order; reordering them changes the whole layout.
      for (Body& b : bodies)
         b = Body{position(random), position(random), velocity(random), velocity(random)};
      return bodies;
   }

   // Returns a graph that has already run one step; the caller must dispose of it.
   k2dSceneGraph* makeScene(const std::vector<Body>& bodies)
   {
      k2dSceneGraph* graph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
      graph->addToSim();
      for (const Body& b : bodies)
      {
         k2dSceneObject* object = new (__FILE__, (U32)__LINE__) k2dSceneObject;
         object->addToSim();
         object->setPosition(Point2F(b.x, b.y));
         object->setSize(Point2F(2.0f, 2.0f));
         graph->addToScene(object);
         object->getPhysics().setLinearVelocity(k2dVector(b.vx, b.vy));
      }
      graph->processFrame(Step);   // every object's first update
      return graph;
   }

   // Building the scene and disposing of it stay outside the clock. The relocation count is added
   // up over all frames, and main divides it by Frames.
   double engineMs(const std::vector<Body>& bodies, U32* relocations)
   {
      k2dSceneGraph* graph = makeScene(bodies);
      *relocations = 0;
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < Frames; i++)
      {
         graph->processFrame(Step);
         *relocations += graph->getDebugStats().binRelocations;
      }
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      graph->dispose();
      return ms / Frames;
   }

   // The caller owns the returned world and must delete it. The shape and fixture definition can
   // live on the stack and serve every body, because CreateFixture copies them.
   b2World* makeWorld(const std::vector<Body>& bodies)
   {
      b2World* world = new b2World(b2Vec2(0.0f, 0.0f));
      b2PolygonShape box;
      // SetAsBox takes half extents, so 1 by 1 gives the same 2 by 2 box as setSize in makeScene.
      box.SetAsBox(1.0f, 1.0f);
      b2FixtureDef fixture;
      fixture.shape = &box;
      fixture.density = 0.01f;
      // A pair collides only if each side's mask accepts the other's category, so a zero mask
      // rejects every pair. The broad phase still tracks the moving boxes, and that cost stays in
      // the measured step.
      fixture.filter.maskBits = 0;   // no contacts
      for (const Body& b : bodies)
      {
         b2BodyDef def;
         def.type = b2_dynamicBody;
         def.position.Set(b.x, b.y);
         def.linearVelocity.Set(b.vx, b.vy);
         b2Body* body = world->CreateBody(&def);
         body->CreateFixture(&fixture);
      }
      // Matches the one untimed step in makeScene, so both sides are timed from their second step
      // on.
      world->Step(Step, 8, 3);
      return world;
   }

   double box2dMs(const std::vector<Body>& bodies)
   {
      b2World* world = makeWorld(bodies);
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < Frames; i++)
         world->Step(Step, 8, 3);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      delete world;
      return ms / Frames;
   }

   // Only the loop is timed. Each iteration carries on from the positions the last one left, so
   // the objects spread further as the iteration count grows.
   void BM_SceneFrameUpdate(benchmark::State& state)
   {
      std::vector<Body> bodies = makeBodies();
      k2dSceneGraph* graph = makeScene(bodies);
      for (auto _ : state)
         graph->processFrame(Step);
      graph->dispose();
   }

   void BM_Box2DStep(benchmark::State& state)
   {
      std::vector<Body> bodies = makeBodies();
      b2World* world = makeWorld(bodies);
      for (auto _ : state)
         world->Step(Step, 8, 3);
      delete world;
   }
}

BENCHMARK(BM_SceneFrameUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2DStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();

   std::vector<Body> bodies = makeBodies();
   U32 relocations = 0;
   double engine = engineMs(bodies, &relocations);
   double reference = box2dMs(bodies);
   // A ratio above 1 means the scene update took longer than the Box2D step.
   std::printf("%d moving objects, %d frames of 1/60 s: scene frame update %.3f ms, Box2D (b2_version %d.%d.%d) step %.3f ms, "
               "ratio %.2f (%.0f bin relocations per frame)\n",
               BodyCount, Frames, engine, b2_version.major, b2_version.minor, b2_version.revision, reference,
               engine / reference, double(relocations) / Frames);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // Shutdown runs in the reverse order of the startup above.
   Sim::stopSim();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
