// Particle effects and emitters through real scene steps: emission rates
// and the quantity preference, the pool, birth positions and directions,
// collisions against a wall, the life modes with their callbacks (one
// deleting its own effect), the emitter list and its ownership, and
// particles read back from an offscreen frame.
#include "unit/K2D/k2dDrawFixture.h"
#include "unit/K2D/k2dTestUtil.h"
#include "unit/console/consoleTestUtil.h"

#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dPhysics.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "K2D/k2dUtility.h"
#include "math/mRandom.h"

#include <algorithm>
#include <cmath>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   const F32 kEmitterStep = 0.032f;

   struct ParticleScene : SceneFixture
   {
      void SetUp() override
      {
         SceneFixture::SetUp();
         graph = makeBareGraph();
         K2D::randomGenerator().reseed(1234);
      }

      k2dParticleEffect* makeEffect(F32 x = 0.0f, F32 y = 0.0f, const char* name = nullptr)
      {
         k2dParticleEffect* effect = makeObject<k2dParticleEffect>(graph, x, y, name);
         effect->mHasIntegrated = true;
         return effect;
      }

      k2dParticleEmitter* emitterOf(k2dParticleEffect* effect, U32 index = 0)
      {
         return effect->getEmitter(index);
      }

      void run(F32 seconds, F32 step = kEmitterStep)
      {
         const int steps = int(std::lround(seconds / step));
         for (int i = 0; i < steps; i++)
            graph->integrateStep(step, nullptr);
      }

      k2dSceneGraph* graph = nullptr;
   };

   std::vector<k2dParticleNode*> particlesNewestFirst(k2dParticleEmitter* emitter)
   {
      std::vector<k2dParticleNode*> list;
      for (k2dParticleNode* p = emitter->newestParticle(); p && p != emitter->liveEnd(); p = p->next)
         list.push_back(p);
      return list;
   }
}

TEST_F(ParticleScene, K2DEmitterDefaultsAndSettings)
{
   k2dParticleEffect* effect = makeEffect();
   const SimId id = effect->addEmitter(nullptr);
   ASSERT_NE(id, 0u);
   k2dParticleEmitter* emitter = emitterOf(effect);
   ASSERT_TRUE(emitter);
   EXPECT_STREQ(emitter->getEmitterName(), "Emitter_1");
   EXPECT_EQ(emitter->getGraphList().size(), 32u);
   struct Default
   {
      const char* graph;
      F32 value;
   } defaults[] = {{"quantity_base", 10}, {"emissionarc_base", 360}, {"sizex_life", 1}, {"particlelife_base", 2}};
   for (const Default& d : defaults)
   {
      k2dGraphField* g = emitter->findGraph(d.graph);
      ASSERT_TRUE(g) << d.graph;
      EXPECT_EQ(g->getDataKeyCount(), 1u);
      EXPECT_EQ(g->getGraphValue(7.0f), d.value) << d.graph;
   }
   EXPECT_TRUE(effect->findGraph("VISIBILITY_SCALE"));

   contest::CapturedOutput out;
   emitter->selectGraph("speed_life");
   EXPECT_EQ(emitter->getSelectedGraph(), emitter->findGraph("speed_life"));
   emitter->selectGraph("nothing");
   EXPECT_EQ(emitter->getSelectedGraph(), nullptr);
   EXPECT_TRUE(out.saw("k2dParticleEmitter::selectGraph() - Invalid Graph Selected! (nothing)"));

   emitter->setPivotPoint(0, 0);
   const k2dVector* quad = emitter->getParticleQuad();
   EXPECT_EQ(quad[0], k2dVector(0, 0));
   EXPECT_EQ(quad[2], k2dVector(1, 1));
   emitter->setFixedForceAngle(90);
   EXPECT_NEAR(emitter->getFixedForceDirection().x, 1.0f, 1e-6);
   EXPECT_NEAR(emitter->getFixedForceDirection().y, 0.0f, 1e-6);

   // Attaching converts the live positions once.
   effect->setPosition(Point2F(100, 50));
   effect->updateSpatialConfig(true);
   ASSERT_TRUE(effect->playEffect(true));
   run(0.5f);
   ASSERT_GT(emitter->getActiveParticleCount(), 0u);
   const k2dVector before = emitter->newestParticle()->position;
   emitter->setAttachPositionToEmitter(true);
   emitter->setAttachPositionToEmitter(true);
   EXPECT_EQ(emitter->newestParticle()->position, before - k2dVector(100, 50));
   emitter->setAttachPositionToEmitter(false);
   EXPECT_EQ(emitter->newestParticle()->position, before);
}

TEST_F(ParticleScene, K2DEmissionRatesAndThePool)
{
   k2dParticleEffect* effect = makeEffect();
   effect->addEmitter(nullptr);
   k2dParticleEmitter* emitter = emitterOf(effect);
   ASSERT_TRUE(effect->playEffect(false));
   run(1.0f);
   EXPECT_NEAR(int(emitter->getActiveParticleCount()), 10, 1);
   run(1.0f);
   EXPECT_NEAR(int(emitter->getActiveParticleCount()), 20, 1);
   // Steady from here on, and the pool stops growing once warm.
   const U32 pool = emitter->getPoolSize();
   for (int i = 0; i < 2000; i++)
   {
      graph->integrateStep(kEmitterStep, nullptr);
      ASSERT_NEAR(int(emitter->getActiveParticleCount()), 20, 1) << i;
   }
   EXPECT_EQ(emitter->getPoolSize(), pool);
   EXPECT_EQ(pool, 32u);

   // The quantity preference halves the rate.
   Con::evalString("$pref::K2D::particleEngineQuantityScale = 0.5;");
   ASSERT_TRUE(effect->playEffect(true));
   run(3.0f);
   EXPECT_NEAR(int(emitter->getActiveParticleCount()), 10, 1);
   Con::evalString("$pref::K2D::particleEngineQuantityScale = \"\";");

   // At a rate of 0 the backlog stays one step's worth: raising the rate
   // later gives no burst.
   emitter->graph(k2dParticleEmitter::QuantityBase).setDataKeyValue(0, 0.0f);
   ASSERT_TRUE(effect->playEffect(true));
   run(5.0f);
   EXPECT_EQ(emitter->getActiveParticleCount(), 0u);
   emitter->graph(k2dParticleEmitter::QuantityBase).setDataKeyValue(0, 100.0f);
   graph->integrateStep(kEmitterStep, nullptr);
   EXPECT_LE(emitter->getActiveParticleCount(), 7u);

   // Statistics count the pool and the live particles.
   k2dDebugStats stats;
   graph->integrateStep(kEmitterStep, &stats);
   EXPECT_EQ(stats.usedParticles, emitter->getActiveParticleCount());
   EXPECT_EQ(stats.freeParticles, emitter->getPoolSize());
}

TEST_F(ParticleScene, K2DBirthPositionsAndDirections)
{
   // LINEX on a 10 x 4 effect turned 90 degrees: a vertical segment
   // through the effect's position.
   k2dParticleEffect* effect = makeEffect(30, 40);
   effect->setSize(Point2F(10, 4));
   effect->setRotation(90);
   effect->updateSpatialConfig(true);
   effect->addEmitter(nullptr);
   k2dParticleEmitter* emitter = emitterOf(effect);
   emitter->setEmitterType(k2dParticleEmitter::TypeLineX);
   emitter->graph(k2dParticleEmitter::SpeedBase).setDataKeyValue(0, 0.0f);
   ASSERT_TRUE(effect->playEffect(true));
   run(2.0f);
   std::vector<k2dParticleNode*> born = particlesNewestFirst(emitter);
   ASSERT_GE(born.size(), 15u);
   F32 low = 1e9f, high = -1e9f;
   for (k2dParticleNode* p : born)
   {
      EXPECT_NEAR(p->position.x, 30.0f, 1e-3);
      low = std::min(low, p->position.y);
      high = std::max(high, p->position.y);
   }
   EXPECT_GE(low, 35.0f - 1e-3f);
   EXPECT_LE(high, 45.0f + 1e-3f);
   EXPECT_GT(high - low, 5.0f);

   // Angle 90 with arc 0 moves toward +x; linked to the effect's rotation
   // of 90, toward +y.
   k2dParticleEffect* straight = makeEffect(0, 0);
   straight->graph(k2dParticleEffect::EmissionAngleBase).setDataKeyValue(0, 90.0f);
   straight->graph(k2dParticleEffect::EmissionArcBase).setDataKeyValue(0, 0.0f);
   straight->addEmitter(nullptr);
   straight->addEmitter(nullptr);
   emitterOf(straight, 1)->setLinkEmissionRotation(true);
   straight->setRotation(90);
   straight->updateSpatialConfig(true);
   ASSERT_TRUE(straight->playEffect(true));
   run(0.5f);
   for (k2dParticleNode* p : particlesNewestFirst(emitterOf(straight, 0)))
   {
      EXPECT_NEAR(p->velocity.x, 5.0f, 1e-4);
      EXPECT_NEAR(p->velocity.y, 0.0f, 1e-4);
      EXPECT_GE(p->position.x, 0.0f);
      EXPECT_NEAR(p->position.y, 0.0f, 1e-3);
   }
   EXPECT_GT(emitterOf(straight, 0)->oldestParticle()->position.x, 15.0f);
   for (k2dParticleNode* p : particlesNewestFirst(emitterOf(straight, 1)))
   {
      EXPECT_NEAR(p->velocity.x, 0.0f, 1e-3);
      EXPECT_NEAR(p->velocity.y, 5.0f, 1e-3);
   }
}

TEST_F(ParticleScene, K2DParticlesAgainstAWall)
{
   // A wall at x = 20; particles shot toward +x at 50 units a second.
   k2dSceneObject* wall = makeObject(graph, 20, 0);
   wall->setSize(Point2F(4, 200));
   wall->updateSpatialConfig(true);
   wall->mHasIntegrated = true;
   struct Case
   {
      S32 response;
      const char* name;
   } cases[] = {{k2dPhysics::ResponseBounce, "Bouncer"}, {k2dPhysics::ResponseKill, "Killer"}};
   for (const Case& c : cases)
   {
      k2dParticleEffect* effect = makeEffect(0, 0, c.name);
      effect->graph(k2dParticleEffect::EmissionAngleBase).setDataKeyValue(0, 90.0f);
      effect->graph(k2dParticleEffect::EmissionArcBase).setDataKeyValue(0, 0.0f);
      effect->addEmitter(nullptr);
      effect->setEffectCollisionStatus(false);
      effect->setCollisionActive(true, false);
      effect->getPhysics().setCollisionResponse(c.response);
      effect->getPhysics().setRestitution(1.0f);
      Con::evalString((std::string("$hits = 0; $lastStep = -1; $doubles = 0; function ") + c.name +
                       "::onParticleCollision(%this) { if ($lastStep == $step) $doubles++; $lastStep = $step; "
                       "$hits++; }")
                         .c_str());
      ASSERT_TRUE(effect->playEffect(true));
      k2dParticleEmitter* emitter = emitterOf(effect);
      for (int i = 0; i < 90; i++)
      {
         Con::writeIntVariable("$step", i);
         graph->integrateStep(kEmitterStep, nullptr);
      }
      EXPECT_GT(Con::readIntVariable("$hits"), 0) << c.name;
      EXPECT_EQ(Con::readIntVariable("$doubles"), 0) << c.name;
      bool reflected = false;
      for (k2dParticleNode* p : particlesNewestFirst(emitter))
      {
         EXPECT_LT(p->position.x, 18.0f + 1e-3f) << c.name;
         if (p->velocity.x < 0.0f)
         {
            EXPECT_NEAR(p->velocity.x, -5.0f, 1e-3) << c.name;
            reflected = true;
         }
      }
      EXPECT_EQ(reflected, c.response == k2dPhysics::ResponseBounce) << c.name;
      if (c.response == k2dPhysics::ResponseKill)
      {
         EXPECT_LE(emitter->getActiveParticleCount(), 9u);
      }
      effect->dispose();
   }
}

TEST_F(ParticleScene, K2DParticlesMeetTilesAndAttachedParticlesMeetWhereDrawn)
{
   // Particles shot along the effect's +x bounce off what lies in their
   // way: each case bounds how far (in world x, or y when turned) they are
   // drawn, and says how far some particle must have got.
   struct ParticleMeetCase
   {
      const char* what;
      bool tiles;          // a tile layer over 2..26: a hole, then a solid tile
      F32 effectX;         // attached cases: the effect stands here
      bool attachRotation; // turned a quarter: +x in the effect's frame is +y in the world
      F32 bound;           // the surface met: no particle is drawn past it
      F32 passed;          // some particle got at least this far
   };
   const ParticleMeetCase cases[] = {
      {"a hole and a tile", true, 0, false, 14, 8},
      {"attached position", false, 40, false, 52, 46},
      {"attached position and rotation", false, 40, true, 12, 6},
   };
   for (const ParticleMeetCase& c : cases)
   {
      SCOPED_TRACE(c.what);
      std::vector<k2dSceneObject*> made;
      if (c.tiles)
      {
         k2dTileMap* map = makeObject<k2dTileMap>(graph, 0, 0);
         made.push_back(map);
         k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(2, 1, 12, 200))));
         ASSERT_TRUE(layer);
         layer->setSize(Point2F(24, 200));
         layer->setPosition(Point2F(14, 0));
         layer->updateSpatialConfig(true);
         layer->mHasIntegrated = true;
         ASSERT_NE(layer->setActiveTile(1, 0, "k2dTestTile", ""), 0);
         ASSERT_TRUE(layer->setTileCollisionActive(1, 0, true));
      }
      else
      {
         // A wall whose near face is 12 units from the effect along its +x.
         k2dSceneObject* wall = c.attachRotation ? makeObject(graph, c.effectX, 14) : makeObject(graph, c.effectX + 14, 0);
         wall->setSize(c.attachRotation ? Point2F(200, 4) : Point2F(4, 200));
         wall->updateSpatialConfig(true);
         wall->mHasIntegrated = true;
         made.push_back(wall);
      }
      k2dParticleEffect* effect = makeEffect(c.effectX, 0);
      if (c.attachRotation)
      {
         effect->setRotation(90);
         effect->updateSpatialConfig(true);
      }
      effect->graph(k2dParticleEffect::EmissionAngleBase).setDataKeyValue(0, 90.0f);
      effect->graph(k2dParticleEffect::EmissionArcBase).setDataKeyValue(0, 0.0f);
      effect->addEmitter(nullptr);
      k2dParticleEmitter* emitter = emitterOf(effect);
      emitter->setAttachPositionToEmitter(c.effectX != 0.0f);
      emitter->setAttachRotationToEmitter(c.attachRotation);
      effect->setEffectCollisionStatus(false);
      effect->setCollisionActive(true, false);
      effect->getPhysics().setCollisionResponse(k2dPhysics::ResponseBounce);
      effect->getPhysics().setRestitution(1.0f);
      ASSERT_TRUE(effect->playEffect(true));
      F32 farthest = -1e9f;
      for (int i = 0; i < 120; i++)
      {
         graph->integrateStep(kEmitterStep, nullptr);
         for (k2dParticleNode* p : particlesNewestFirst(emitter))
         {
            // Where the particle is drawn.
            k2dVector world = p->position;
            if (emitter->getAttachPositionToEmitter())
               world = c.attachRotation ? k2dVector(c.effectX - p->position.y, p->position.x)
                                        : k2dVector(p->position.x + c.effectX, p->position.y);
            farthest = std::max(farthest, c.attachRotation ? world.y : world.x);
         }
      }
      EXPECT_LE(farthest, c.bound + 1e-3f);
      EXPECT_GE(farthest, c.passed);
      effect->dispose();
      for (k2dSceneObject* object : made)
         object->dispose();
   }
}

TEST_F(ParticleScene, K2DLifeModesAndCallbacks)
{
   // CYCLE 2: restarts (particles cleared) at the step where the age
   // reaches 2.
   k2dParticleEffect* cycle = makeEffect();
   cycle->addEmitter(nullptr);
   cycle->setEffectLifeMode(k2dParticleEffect::ModeCycle, 2.0f);
   EXPECT_STREQ(cycle->getEffectLifeMode(), "CYCLE 2.000000");
   ASSERT_TRUE(cycle->playEffect(true));
   for (int i = 0; i < 7; i++)
      graph->integrateStep(0.25f, nullptr);
   EXPECT_FLOAT_EQ(cycle->getEffectAge(), 1.75f);
   EXPECT_GT(emitterOf(cycle)->getActiveParticleCount(), 10u);
   graph->integrateStep(0.25f, nullptr);
   EXPECT_EQ(cycle->getEffectAge(), 0.0f);
   EXPECT_EQ(emitterOf(cycle)->getActiveParticleCount(), 0u);

   // KILL 1: stops emitting at 1 s, raises onStopEffect when the last
   // particle died and deletes itself; a handler deleting the effect
   // itself is survived.
   for (const char* name : {"Doomed", "SelfDeleting"})
   {
      k2dParticleEffect* kill = makeEffect(0, 0, name);
      const std::string id = std::to_string(kill->getId());
      kill->addEmitter(nullptr);
      const SimId emitterId = kill->getEmitterId(0);
      kill->setEffectLifeMode(k2dParticleEffect::ModeKill, 1.0f);
      Con::evalString("$stops = 0;");
      Con::evalString((std::string("function ") + name + "::onStopEffect(%this) { $stops++; " +
                       (std::string(name) == "SelfDeleting" ? "%this.delete(); " : "") + "}")
                         .c_str());
      ASSERT_TRUE(kill->playEffect(true));
      run(1.1f);
      EXPECT_TRUE(kill->getWaitingForParticles()) << name;
      EXPECT_EQ(Con::readIntVariable("$stops"), 0) << name;
      for (int i = 0; i < 200 && Sim::findObject(id.c_str()); i++)
         graph->processFrame(kEmitterStep);
      EXPECT_EQ(Con::readIntVariable("$stops"), 1) << name;
      EXPECT_EQ(Sim::findObject(id.c_str()), nullptr) << name;
      EXPECT_EQ(Sim::findObject(std::to_string(emitterId).c_str()), nullptr) << name;
   }

   // KILL in a scene a level-builder window shows (its edit count above
   // 0): the effect stops and stays.
   {
      graph->setSuspensionCount(1);
      k2dParticleEffect* kept = makeEffect(0, 0, "KeptWhileEdited");
      const std::string id = std::to_string(kept->getId());
      kept->addEmitter(nullptr);
      kept->setEffectLifeMode(k2dParticleEffect::ModeKill, 1.0f);
      ASSERT_TRUE(kept->playEffect(true));
      for (int i = 0; i < 400 && kept->getIsEffectPlaying(); i++)
         graph->processFrame(kEmitterStep);
      graph->setSuspensionCount(0);
      EXPECT_FALSE(kept->getIsEffectPlaying());
      for (int i = 0; i < 50; i++)
         graph->processFrame(kEmitterStep);
      EXPECT_EQ(Sim::findObject(id.c_str()), kept);
   }

   // STOP: stays in the scene, stopped.
   k2dParticleEffect* stop = makeEffect(0, 0, "Stopper");
   stop->addEmitter(nullptr);
   stop->setEffectLifeMode(k2dParticleEffect::ModeStop, 0.5f);
   Con::evalString("$stops = 0; function Stopper::onStopEffect(%this) { $stops++; }");
   ASSERT_TRUE(stop->playEffect(true));
   run(4.0f);
   EXPECT_FALSE(stop->getIsEffectPlaying());
   EXPECT_EQ(Con::readIntVariable("$stops"), 1);
   EXPECT_EQ(stop->getSceneGraph(), graph);
}

TEST_F(ParticleScene, K2DEmitterListAndOwnership)
{
   k2dParticleEffect* effect = makeEffect();
   contest::CapturedOutput out;
   EXPECT_FALSE(effect->playEffect(true));
   EXPECT_TRUE(out.saw("k2dParticleEffect::playEffect() - Cannot Play; no emitters!"));
   const SimId a = effect->addEmitter(nullptr), b = effect->addEmitter(nullptr), c = effect->addEmitter(nullptr);
   effect->moveEmitter(0, 2);
   EXPECT_EQ(std::vector<SimId>({effect->getEmitterId(0), effect->getEmitterId(1), effect->getEmitterId(2)}),
             std::vector<SimId>({b, c, a}));
   effect->moveEmitter(2, 0);
   EXPECT_EQ(effect->getEmitterId(0), a);
   effect->moveEmitter(3, 0);
   EXPECT_TRUE(out.saw("k2dParticleEffect::moveEmitter() - Invalid From-Emitter-Index (3)"));
   EXPECT_EQ(effect->getEmitterId(5), 0u);
   EXPECT_TRUE(out.saw("k2dParticleEffect::getEmitterId() - Invalid Emitter Index (5)"));
   EXPECT_EQ(effect->findEmitterObject("emitter_2"), S32(b));
   EXPECT_EQ(effect->findEmitterObject("Emitter_9"), -1);

   // An emitter belongs to one list: added again, here or elsewhere, it is
   // refused, so it is never integrated or deleted twice.
   k2dParticleEmitter* first = emitterOf(effect);
   out.clear();
   EXPECT_EQ(effect->addEmitter(first), 0u);
   k2dParticleEffect* other = makeEffect();
   EXPECT_EQ(other->addEmitter(first), 0u);
   EXPECT_TRUE(out.saw("k2dParticleEffect::addEmitter() - Emitter is already in an effect! (" + std::to_string(a) +
                       ")"));
   EXPECT_EQ(effect->getEmitterCount(), 3u);
   EXPECT_EQ(other->getEmitterCount(), 0u);
   // Removed without deleting, it may join another effect.
   effect->removeEmitter(a, false);
   EXPECT_EQ(other->addEmitter(first), a);
   effect->removeEmitter(a, false);
   EXPECT_TRUE(out.saw("k2dParticleEffect::removeEmitter() - Invalid Emitter Id! (" + std::to_string(a) + ")"));

   // An emitter deleted by other code leaves the list (the next takes its
   // index); deleting the effect deletes the emitters it lists.
   Sim::findObject(std::to_string(b).c_str())->dispose();
   ASSERT_TRUE(effect->playEffect(true));
   run(0.5f);
   EXPECT_EQ(effect->getEmitterCount(), 1u);
   ASSERT_NE(emitterOf(effect, 0), nullptr);
   EXPECT_EQ(emitterOf(effect, 0)->getId(), c);
   EXPECT_GT(emitterOf(effect, 0)->getActiveParticleCount(), 0u);
   other->dispose();
   EXPECT_EQ(Sim::findObject(std::to_string(a).c_str()), nullptr);

   // Changing the list of a playing effect stops it first; a stop handler
   // that deletes the effect ends the change there.
   for (int change = 0; change < 3; change++)
   {
      k2dParticleEffect* fragile = makeEffect(0, 0, "Fragile");
      const SimId listed = fragile->addEmitter(nullptr);
      Con::evalString("function Fragile::onStopEffect(%this) { %this.delete(); }");
      ASSERT_TRUE(fragile->playEffect(true));
      if (change == 0)
         EXPECT_EQ(fragile->addEmitter(nullptr), 0u);
      else if (change == 1)
         fragile->removeEmitter(listed, true);
      else
         fragile->clearEmitters();
      EXPECT_EQ(Sim::findObject("Fragile"), nullptr) << change;
      EXPECT_EQ(Sim::findObject(std::to_string(listed).c_str()), nullptr) << change;
   }
   effect->dispose();
   EXPECT_EQ(Sim::findObject(std::to_string(c).c_str()), nullptr);
}

TEST_F(ParticleScene, K2DParticleLimitsOfAnEmitterAndAScene)
{
   // Emitters at the highest rate and life their graphs allow, stepped
   // 20 s at once: each would keep 20,000 particles.
   auto flood = [](k2dParticleEmitter* emitter) {
      emitter->graph(k2dParticleEmitter::QuantityBase).setDataKeyValue(0, 1000.0f);
      emitter->graph(k2dParticleEmitter::ParticleLifeBase).setDataKeyValue(0, 1000.0f);
   };
   const U32 perEmitter = k2dParticleEmitter::MaxLiveParticles;
   const U32 perScene = k2dParticleEmitter::MaxSceneParticles;
   k2dParticleEffect* effect = makeEffect(0, 0, "Flood");
   for (int i = 0; i < 5; i++)
      effect->addEmitter(nullptr);
   for (U32 i = 0; i < 5; i++)
      flood(emitterOf(effect, i));
   contest::CapturedOutput out;
   ASSERT_TRUE(effect->playEffect(true));
   graph->integrateStep(20.0f, nullptr);
   // The first four stop at their own limit, which fills the scene: the
   // fifth stops at the scene's.
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(emitterOf(effect, i)->getActiveParticleCount(), perEmitter) << i;
   EXPECT_EQ(emitterOf(effect, 4)->getActiveParticleCount(), 0u);
   EXPECT_EQ(graph->getLiveParticleCount(), perScene);
   EXPECT_TRUE(out.saw("k2dParticleEmitter::integrateParticles() - Particle limit reached (0 live in emitter "
                       "'Emitter_1', 0 in its scene; at most 16384 and 65536)! Particles are held back until some "
                       "have died."));
   EXPECT_EQ(out.messages().size(), 5u);
   // Once per play: held at the limits, nothing more is said.
   for (int i = 0; i < 10; i++)
      graph->integrateStep(kEmitterStep, nullptr);
   EXPECT_EQ(graph->getLiveParticleCount(), perScene);
   EXPECT_EQ(out.messages().size(), 5u);

   // A second effect in the full scene emits nothing until room is made.
   k2dParticleEffect* late = makeEffect(0, 0, "Late");
   late->addEmitter(nullptr);
   ASSERT_TRUE(late->playEffect(true));
   run(1.0f);
   EXPECT_EQ(emitterOf(late)->getActiveParticleCount(), 0u);
   emitterOf(effect, 0)->setVisible(false);
   run(1.0f);
   EXPECT_NEAR(int(emitterOf(late)->getActiveParticleCount()), 10, 1);
   EXPECT_NEAR(int(emitterOf(effect, 4)->getActiveParticleCount()), 1000, 40);
   EXPECT_EQ(graph->getLiveParticleCount(), 3 * perEmitter + emitterOf(effect, 4)->getActiveParticleCount() +
                                               emitterOf(late)->getActiveParticleCount());

   // Moved to another scene, an effect's particles count there.
   k2dSceneGraph* other = makeBareGraph();
   const U32 lateCount = emitterOf(late)->getActiveParticleCount();
   graph->removeFromScene(late);
   other->addToScene(late);
   other->integrateStep(kEmitterStep, nullptr);
   EXPECT_EQ(other->getLiveParticleCount(), emitterOf(late)->getActiveParticleCount());
   EXPECT_GE(other->getLiveParticleCount(), lateCount);
   EXPECT_EQ(graph->getLiveParticleCount(), 3 * perEmitter + emitterOf(effect, 4)->getActiveParticleCount());

   // Deleting the effects takes their particles off the counts.
   graph->clearScene(true);
   graph->processSafeDeletes(true);
   other->clearScene(true);
   other->processSafeDeletes(true);
   EXPECT_EQ(graph->getLiveParticleCount(), 0u);
   EXPECT_EQ(other->getLiveParticleCount(), 0u);
}

//-----------------------------------------------------------------------------
// On screen.

namespace
{
   struct ParticleDraw : k2ddraw::DrawFixture
   {
      void SetUp() override
      {
         DrawFixture::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         writePng("game/white.png", 16, 16, [](U32, U32) { return ColorI(255, 255, 255, 255); });
         ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "White",
                                                   "imageName = \"game/white\"; imageMode = FULL;"));
      }

      // An effect at the view's centre whose emitter keeps still particles
      // of the given size and colour (one born every quarter second).
      k2dParticleEffect* stillEffect(F32 size, F32 red, F32 green, F32 alpha)
      {
         k2dParticleEffect* effect = makeCovering<k2dParticleEffect>();
         effect->addEmitter(nullptr);
         k2dParticleEmitter* emitter = effect->getEmitter(0);
         EXPECT_TRUE(emitter->setImageMap("White", 0));
         emitter->graph(k2dParticleEmitter::SpeedBase).setDataKeyValue(0, 0.0f);
         emitter->graph(k2dParticleEmitter::QuantityBase).setDataKeyValue(0, 4.0f);
         emitter->graph(k2dParticleEmitter::ParticleLifeBase).setDataKeyValue(0, 100.0f);
         emitter->graph(k2dParticleEmitter::SizeXBase).setDataKeyValue(0, size);
         emitter->graph(k2dParticleEmitter::RedLife).setDataKeyValue(0, red);
         emitter->graph(k2dParticleEmitter::GreenLife).setDataKeyValue(0, green);
         emitter->graph(k2dParticleEmitter::BlueLife).setDataKeyValue(0, 0.0f);
         emitter->graph(k2dParticleEmitter::VisibilityLife).setDataKeyValue(0, alpha);
         EXPECT_TRUE(effect->playEffect(true));
         return effect;
      }
   };
}

TEST_F(ParticleDraw, K2DIntenseParticlesAddUp)
{
   k2dParticleEffect* effect = stillEffect(20, 1, 0, 0.5f);
   k2dParticleEmitter* emitter = effect->getEmitter(0);
   // One particle: half-red blended over black.
   graph->integrateStep(0.3f, nullptr);
   ASSERT_EQ(emitter->getActiveParticleCount(), 1u);
   draw();
   EXPECT_NEAR(k2ddraw::worldPixel(32, 32).r, 128, 4);
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(5, 5), 0, 0, 0));
   // Two overlapping, normal blending: 75%; intense: 100%.
   graph->integrateStep(0.25f, nullptr);
   ASSERT_EQ(emitter->getActiveParticleCount(), 2u);
   draw();
   EXPECT_NEAR(k2ddraw::worldPixel(32, 32).r, 191, 4);
   emitter->setIntenseParticles(true);
   draw();
   EXPECT_NEAR(k2ddraw::worldPixel(32, 32).r, 255, 3);
   // Blending off: opaque whatever the alpha.
   emitter->setIntenseParticles(false);
   emitter->setBlending(false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   draw();
   EXPECT_NEAR(k2ddraw::worldPixel(32, 32).r, 255, 3);
}

TEST_F(ParticleDraw, K2DFirstInFrontPutsTheOldestOnTop)
{
   // The older particle red, the younger green (the colour graphs change
   // between the births).
   k2dParticleEffect* effect = stillEffect(20, 1, 0, 1);
   k2dParticleEmitter* emitter = effect->getEmitter(0);
   graph->integrateStep(0.3f, nullptr);
   emitter->graph(k2dParticleEmitter::RedLife).setDataKeyValue(0, 0.0f);
   emitter->graph(k2dParticleEmitter::GreenLife).setDataKeyValue(0, 1.0f);
   graph->integrateStep(0.25f, nullptr);
   ASSERT_EQ(emitter->getActiveParticleCount(), 2u);
   // Colours follow the life graphs every step: give each its colour back.
   k2dParticleNode* young = emitter->newestParticle();
   k2dParticleNode* old = young->next;
   old->colour = ColorF(1, 0, 0, 1);
   young->colour = ColorF(0, 1, 0, 1);
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(32, 32), 0, 255, 0));
   emitter->setFirstInFrontOrder(true);
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(32, 32), 255, 0, 0));
   // An invisible emitter draws nothing.
   emitter->setVisible(false);
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(32, 32), 0, 0, 0));
}
