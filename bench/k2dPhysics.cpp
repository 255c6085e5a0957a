// The whole physics update of one 60 Hz step with 10,000 bodies, half of them
// in contact (2,500 touching pairs of boxes pressed together by a constant
// force) and half moving freely, side by side with Box2D 2.4.1 stepping the
// same bodies and shapes, of the same mass and moment of inertia, under the
// same forces. They do not solve the same way: the scene answers each contact
// with one impulse when one of its objects meets it in its move (one contact
// iteration per object per step), Box2D solves all contacts together with its
// iterative solver (8 velocity and 3 position iterations here).
// After warm-up a step allocates nothing: the memory manager's live blocks
// and block layout are compared before and after the measured steps.
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
   const int BodyCount = 10000;
   const int Steps = 120;
   const float Step = 1.0f / 60.0f;
   const float Half = 1.0f;   // boxes of 2 x 2

   struct Body
   {
      float x, y, vx, vy, force;
   };

   // Pairs first (touching faces, closing at 1 unit/s), then free bodies on
   // a grid far enough apart that they meet nothing during the run.
   std::vector<Body> makeBodies()
   {
      std::mt19937 random(7);
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      std::vector<Body> bodies;
      const int side = 100;
      for (int i = 0; bodies.size() < size_t(BodyCount); i++)
      {
         float x = float(i % side) * 12.0f, y = float(i / side) * 12.0f;
         if (bodies.size() < size_t(BodyCount / 2))
         {
            bodies.push_back(Body{x, y, 1.0f, 0.0f, 5.0f});
            bodies.push_back(Body{x + 2.0f * Half, y, -1.0f, 0.0f, -5.0f});
         }
         else
         {
            float a = unit(random) * 6.2831853f;
            bodies.push_back(Body{x, y, std::cos(a), std::sin(a), 0.0f});
         }
      }
      return bodies;
   }

   k2dSceneGraph* makeScene(const std::vector<Body>& bodies)
   {
      k2dSceneGraph* graph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
      graph->addToSim();
      for (const Body& b : bodies)
      {
         k2dSceneObject* object = new (__FILE__, (U32)__LINE__) k2dSceneObject;
         object->addToSim();
         object->setPosition(Point2F(b.x, b.y));
         object->setSize(Point2F(2.0f * Half, 2.0f * Half));
         // Mass 1 (and inertia 2/3), as the Box2D bodies: the mass of a
         // polygon is half its doubled area times the density.
         object->getPhysics().setDensity(0.25f);
         object->mCollisionActiveSend = true;
         object->mCollisionActiveReceive = true;
         object->getPhysics().setCollisionResponse(k2dPhysics::ResponseRigid);
         object->getPhysics().setRestitution(0.0f);
         object->getPhysics().setConstantForce(k2dVector(b.force, 0.0f), false);
         graph->addToScene(object);
         object->getPhysics().setLinearVelocity(k2dVector(b.vx, b.vy));
      }
      for (int i = 0; i < 10; i++)
         graph->processFrame(Step);   // first updates and warm-up
      return graph;
   }

   struct HeapShape
   {
      MemoryManager::Stats stats;
      bool operator==(const HeapShape& o) const
      {
         return stats.liveBlocks == o.stats.liveBlocks && stats.liveBytes == o.stats.liveBytes &&
                stats.freeBlocks == o.stats.freeBlocks && stats.chunkCount == o.stats.chunkCount;
      }
   };

   HeapShape heapShape()
   {
      HeapShape shape{};
      if (MemoryManager* manager = MemoryManager::global())
         shape.stats = manager->stats();
      return shape;
   }

   double engineMs(const std::vector<Body>& bodies, U32* contacts, bool* noAllocation, float* mass)
   {
      k2dSceneGraph* graph = makeScene(bodies);
      *mass = graph->getListHead()->mScenePrev->getPhysics().getMass();   // the last body added
      *contacts = 0;
      HeapShape before = heapShape();
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < Steps; i++)
      {
         graph->processFrame(Step);
         *contacts += graph->getDebugStats().actualCollisions;
      }
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      *noAllocation = heapShape() == before;
      graph->dispose();
      return ms / Steps;
   }

   struct Pressed
   {
      b2Body* body;
      float force;
   };
   std::vector<Pressed> gPressed;

   void stepWorld(b2World* world)
   {
      for (const Pressed& p : gPressed)
         p.body->ApplyForceToCenter(b2Vec2(p.force, 0.0f), true);
      world->Step(Step, 8, 3);
   }

   b2World* makeWorld(const std::vector<Body>& bodies)
   {
      gPressed.clear();
      b2World* world = new b2World(b2Vec2(0.0f, 0.0f));
      b2PolygonShape box;
      box.SetAsBox(Half, Half);
      b2FixtureDef fixture;
      fixture.shape = &box;
      fixture.density = 0.25f;   // mass 1, as the scene objects
      fixture.friction = 0.3f;
      fixture.restitution = 0.0f;
      for (const Body& b : bodies)
      {
         b2BodyDef def;
         def.type = b2_dynamicBody;
         def.position.Set(b.x, b.y);
         def.linearVelocity.Set(b.vx, b.vy);
         b2Body* body = world->CreateBody(&def);
         body->CreateFixture(&fixture);
         if (b.force != 0.0f)
            gPressed.push_back(Pressed{body, b.force});
      }
      for (int i = 0; i < 10; i++)
         stepWorld(world);
      return world;
   }

   double box2dMs(const std::vector<Body>& bodies, U32* contacts, float* mass)
   {
      b2World* world = makeWorld(bodies);
      *mass = world->GetBodyList() ? world->GetBodyList()->GetMass() : 0.0f;
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < Steps; i++)
         stepWorld(world);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      *contacts = 0;
      for (b2Contact* c = world->GetContactList(); c; c = c->GetNext())
         if (c->IsTouching())
            (*contacts)++;
      delete world;
      return ms / Steps;
   }

   void BM_ScenePhysicsStep(benchmark::State& state)
   {
      k2dSceneGraph* graph = makeScene(makeBodies());
      for (auto _ : state)
         graph->processFrame(Step);
      graph->dispose();
   }

   void BM_Box2DStep(benchmark::State& state)
   {
      b2World* world = makeWorld(makeBodies());
      for (auto _ : state)
         stepWorld(world);
      delete world;
   }
}

BENCHMARK(BM_ScenePhysicsStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2DStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();

   std::vector<Body> bodies = makeBodies();
   U32 engineContacts = 0, box2dContacts = 0;
   bool noAllocation = false;
   float engineMass = 0.0f, box2dMass = 0.0f;
   double engine = engineMs(bodies, &engineContacts, &noAllocation, &engineMass);
   double reference = box2dMs(bodies, &box2dContacts, &box2dMass);
   std::printf("%d bodies (%d in touching pairs), %d steps of 1/60 s, body mass %.3f here and %.3f in Box2D\n",
               BodyCount, BodyCount / 2, Steps, engineMass, box2dMass);
   std::printf("  scene physics: one impulse per contact, met in each object's own move (one contact iteration "
               "per object): %.3f ms per step (%.0f contacts processed per step; heap %s across the steps)\n",
               engine, double(engineContacts) / Steps,
               MemoryManager::global() ? (noAllocation ? "unchanged" : "CHANGED") : "not tracked");
   std::printf("  Box2D 2.4.1: all contacts together, iterative solver (8 velocity, 3 position iterations): "
               "%.3f ms per step (%u touching contacts)\n",
               reference, box2dContacts);
   std::printf("  ratio scene / Box2D: %.2f\n", engine / reference);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   Sim::stopSim();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
