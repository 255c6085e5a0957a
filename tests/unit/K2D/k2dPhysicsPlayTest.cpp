// Scenes played as a game plays them: scripts build them, then the scene
// runs for a minute of fixed 60 Hz steps. Balls and boxes bouncing in a
// closed box keep their energy and stay out of the walls, stacks come to rest
// on a floor, boxes bounce off immovable balls, bouncing objects meeting
// head-on separate, and fast movers reach the walls they hit.
#include "k2dTestUtil.h"

#include "K2D/k2dPhysics.h"
#include "console/simBase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   const F32 kPhysicsStep = 1.0f / 60.0f;
   const U32 kMinute = 3600;

   k2dSceneObject* named(const char* name)
   {
      return dynamic_cast<k2dSceneObject*>(Sim::findObject(name));
   }

   k2dSceneObject* byId(const std::string& id)
   {
      return dynamic_cast<k2dSceneObject*>(Sim::findObject(id.c_str()));
   }

   // The ids a script left in a space-separated list variable.
   std::vector<k2dSceneObject*> listed(const char* variable)
   {
      std::vector<k2dSceneObject*> objects;
      std::string text = Con::readVariable(variable), id;
      for (char c : text + " ")
      {
         if (c != ' ')
         {
            id += c;
            continue;
         }
         if (!id.empty())
            objects.push_back(byId(id));
         id.clear();
      }
      return objects;
   }

   F32 kineticEnergy(const std::vector<k2dSceneObject*>& objects)
   {
      F32 energy = 0.0f;
      for (k2dSceneObject* o : objects)
      {
         const k2dPhysics& p = o->getPhysics();
         F32 w = p.getAngularVelocity() * F32(M_PI) / 180.0f;
         energy += 0.5f * p.getMass() * p.getLinearVelocity().lenSquared() + 0.5f * p.getInertia() * w * w;
      }
      return energy;
   }

   // The box: four immovable walls 10 units thick around the square from
   // -50 to 50 on both axes.
   const char* kBoxScript =
      "new k2dSceneGraph(PlayScene);"
      "function makeWall(%x, %y, %w, %h) {"
      "  return new k2dSceneObject() { scenegraph = PlayScene; Position = %x SPC %y; Size = %w SPC %h;"
      "    Immovable = true; CollisionActiveReceive = true; CollisionResponseMode = RIGID;"
      "    Restitution = 1; Friction = 0; }; }"
      "makeWall(0, -55, 120, 10); makeWall(0, 55, 120, 10); makeWall(-55, 0, 10, 120); makeWall(55, 0, 10, 120);";

   // 30 bodies of size 6 on a grid inside the box, with speeds of 20 to 60
   // units per second in all directions.
   std::string ballsScript(const char* detection)
   {
      return std::string("function makeBodies() { $Bodies = \"\"; setRandomSeed(5);"
                         "for (%i = 0; %i < 30; %i++) {"
                         "  %a = getRandom() * 6.2831853; %s = 20 + getRandom() * 40;"
                         "  %o = new k2dSceneObject() { scenegraph = PlayScene;"
                         "    Position = (-40 + (%i % 6) * 16) SPC (-36 + mFloor(%i / 6) * 16); Size = \"6 6\";"
                         "    CollisionDetectionMode = ") +
             detection +
             "; CollisionCircleSuperscribed = false;"
             "    CollisionActiveSend = true; CollisionActiveReceive = true; CollisionResponseMode = RIGID;"
             "    Restitution = 1; Friction = 0; LinearVelocity = mCos(%a) * %s SPC mSin(%a) * %s; };"
             "  $Bodies = $Bodies SPC %o; } } makeBodies();";
   }

   // How far a body reaches into the walls: the largest depth of its
   // collision shape beyond the inner faces at +-50.
   F32 wallDepth(k2dSceneObject* o)
   {
      const k2dPhysics& p = o->getPhysics();
      F32 depth = 0.0f;
      auto reach = [&](const k2dVector& point) {
         depth = std::max(depth, std::max(std::fabs(point.x), std::fabs(point.y)) - 50.0f);
      };
      if (p.getCollisionDetection() == k2dPhysics::DetectCircle)
      {
         F32 r = p.getCollisionCircleRadius();
         reach(p.getPosition() + k2dVector(p.getPosition().x < 0 ? -r : r, p.getPosition().y < 0 ? -r : r));
      }
      else
         for (const k2dVector& corner : p.getCollisionPolygon())
            reach(p.getPosition() + corner.transformedBy(p.getRotationMatrix()));
      return depth;
   }
}

TEST_F(SceneFixture, K2DBodiesInAClosedBoxKeepTheirEnergyAndStayInside)
{
   for (const char* detection : {"CIRCLE", "POLYGON"})
   {
      SCOPED_TRACE(detection);
      Con::evalString(kBoxScript);
      Con::evalString(ballsScript(detection).c_str());
      k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("PlayScene"));
      ASSERT_NE(graph, nullptr);
      std::vector<k2dSceneObject*> bodies = listed("$Bodies");
      ASSERT_EQ(bodies.size(), 30u);
      graph->processFrame(kPhysicsStep);   // first updates
      const F32 start = kineticEnergy(bodies);
      ASSERT_GT(start, 0.0f);
      F32 deepest = 0.0f, lowest = start, highest = start;
      U32 contactsSeen = 0, longestInside = 0, longestStuck = 0;
      std::vector<U32> inside(bodies.size(), 0), stuck(bodies.size(), 0);
      std::vector<k2dVector> previous(bodies.size());
      for (U32 step = 0; step < kMinute; step++)
      {
         graph->processFrame(kPhysicsStep);
         contactsSeen += graph->getDebugStats().actualCollisions;
         for (U32 i = 0; i < bodies.size(); i++)
         {
            const k2dPhysics& p = bodies[i]->getPhysics();
            F32 depth = wallDepth(bodies[i]);
            deepest = std::max(deepest, depth);
            inside[i] = depth > 0.01f ? inside[i] + 1 : 0;
            longestInside = std::max(longestInside, inside[i]);
            // A moving body that stands still is jammed.
            bool still = (p.getPosition() - previous[i]).len() < 1e-4f && p.getLinearVelocity().len() > 1.0f;
            stuck[i] = still ? stuck[i] + 1 : 0;
            longestStuck = std::max(longestStuck, stuck[i]);
            previous[i] = p.getPosition();
         }
         F32 energy = kineticEnergy(bodies);
         lowest = std::min(lowest, energy);
         highest = std::max(highest, energy);
      }
      EXPECT_GT(contactsSeen, 1000u);
      if (std::string(detection) == "CIRCLE")
      {
         EXPECT_LT(deepest, 0.01f);   // touching is allowed
      }
      else
      {
         // A spinning box's corner turns into a wall within a step (turning
         // is not swept); the next steps push it out, within a tenth of a
         // second, and it never gets half into a wall.
         EXPECT_LT(deepest, 3.0f);
         EXPECT_LE(longestInside, 6u);
      }
      EXPECT_LE(longestStuck, 1u);
      EXPECT_GT(lowest, start * 0.99f);
      EXPECT_LT(highest, start * 1.01f);
      graph->dispose();
   }
}

TEST_F(SceneFixture, K2DStackOfBallsComesToRestOnAnImmovableFloor)
{
   // Five balls of radius 5 dropped in a column on a floor whose top is at
   // y 50, under gravity, clamped or rigid with a little bounce.
   for (const char* response : {"CLAMP", "RIGID"})
   {
      SCOPED_TRACE(response);
      Con::evalString((std::string("new k2dSceneGraph(PlayScene);"
                                   "PlayScene.setConstantForce(\"0 100\", true);"
                                   "new k2dSceneObject(PlayFloor) { scenegraph = PlayScene; Position = \"0 55\";"
                                   "  Size = \"100 10\"; Immovable = true; CollisionActiveReceive = true; };"
                                   "function makeStack() { $Bodies = \"\";"
                                   "for (%i = 0; %i < 5; %i++) {"
                                   "  %o = new k2dSceneObject() { scenegraph = PlayScene;"
                                   "    Position = 0 SPC (40 - %i * 12); Size = \"10 10\"; CollisionDetectionMode = CIRCLE;"
                                   "    CollisionCircleSuperscribed = false; CollisionActiveSend = true;"
                                   "    CollisionActiveReceive = true; Restitution = 0.2; CollisionResponseMode = ") +
                       response + "; }; $Bodies = $Bodies SPC %o; } } makeStack();")
                         .c_str());
      k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("PlayScene"));
      std::vector<k2dSceneObject*> bodies = listed("$Bodies");
      ASSERT_EQ(bodies.size(), 5u);
      std::vector<k2dVector> settled(bodies.size());
      for (U32 step = 0; step <= kMinute; step++)
      {
         graph->processFrame(kPhysicsStep);
         for (k2dSceneObject* o : bodies)
            ASSERT_LT(o->getPhysics().getPosition().y, 45.1f) << "a ball sank into the floor at step " << step;
         if (step == kMinute - 60)
            for (U32 i = 0; i < bodies.size(); i++)
               settled[i] = bodies[i]->getPhysics().getPosition();
      }
      // At rest for the last second, each on the one below, the lowest on
      // the floor.
      for (U32 i = 0; i < bodies.size(); i++)
      {
         const k2dPhysics& p = bodies[i]->getPhysics();
         EXPECT_LT((p.getPosition() - settled[i]).len(), 1e-3f) << i;
         EXPECT_NEAR(p.getPosition().x, 0.0f, 0.01f) << i;
         EXPECT_NEAR(p.getPosition().y, 45.0f - F32(i) * 10.0f, 0.8f) << i;
         if (i > 0)
         {
            EXPECT_GT(bodies[i - 1]->getPhysics().getPosition().y - p.getPosition().y, 9.75f) << i;
         }
      }
      if (std::string(response) == "CLAMP")
      {
         for (k2dSceneObject* o : bodies)
            EXPECT_LT(o->getPhysics().getLinearVelocity().len(), 1e-3f);
      }
      graph->dispose();
   }
}

TEST_F(SceneFixture, K2DBoxBouncesOffAnImmovableBall)
{
   Con::evalString("new k2dSceneGraph(PlayScene);"
                   "PlayScene.setConstantForce(\"0 100\", true);"
                   "new k2dSceneObject(PlayBall) { scenegraph = PlayScene; Position = \"0 0\"; Size = \"20 20\";"
                   "  CollisionDetectionMode = CIRCLE; CollisionCircleSuperscribed = false; Immovable = true;"
                   "  CollisionActiveReceive = true; };"
                   "new k2dSceneObject(PlayBox) { scenegraph = PlayScene; Position = \"0 -40\"; Size = \"8 8\";"
                   "  CollisionActiveSend = true; CollisionActiveReceive = true; CollisionResponseMode = BOUNCE;"
                   "  Restitution = 1; };");
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("PlayScene"));
   k2dSceneObject* box = named("PlayBox");
   bool bounced = false;
   for (U32 step = 0; step < 120; step++)
   {
      graph->processFrame(kPhysicsStep);
      const k2dPhysics& p = box->getPhysics();
      // The box's lower face never gets past the ball's top.
      ASSERT_LT(p.getPosition().y + 4.0f, -10.0f + 0.05f) << "step " << step;
      bounced = bounced || p.getLinearVelocity().y < -1.0f;
   }
   EXPECT_TRUE(bounced);
   graph->dispose();
}

TEST_F(SceneFixture, K2DBouncingObjectsMeetingHeadOnSeparate)
{
   // The right one's own restitution sends it back at 0.8 of its speed, the
   // left one's at 0.5; circles and boxes alike.
   for (const char* detection : {"CIRCLE", "POLYGON"})
   {
      SCOPED_TRACE(detection);
      Con::evalString((std::string("new k2dSceneGraph(PlayScene);"
                                   "new k2dSceneObject(PlayLeft) { scenegraph = PlayScene; Position = \"-20 0\";"
                                   "  LinearVelocity = \"20 0\"; Restitution = 0.5; CollisionDetectionMode = ") +
                       detection +
                       "; CollisionActiveSend = true; CollisionActiveReceive = true;"
                       "  CollisionResponseMode = BOUNCE; };"
                       "new k2dSceneObject(PlayRight) { scenegraph = PlayScene; Position = \"20 0\";"
                       "  LinearVelocity = \"-20 0\"; Restitution = 0.8; CollisionDetectionMode = " +
                       detection +
                       "; CollisionActiveSend = true; CollisionActiveReceive = true;"
                       "  CollisionResponseMode = BOUNCE; };")
                         .c_str());
      k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("PlayScene"));
      k2dSceneObject* left = named("PlayLeft");
      k2dSceneObject* right = named("PlayRight");
      for (U32 step = 0; step < 240; step++)
         graph->processFrame(kPhysicsStep);
      EXPECT_NEAR(left->getPhysics().getLinearVelocity().x, -10.0f, 1e-3f);
      EXPECT_NEAR(right->getPhysics().getLinearVelocity().x, 16.0f, 1e-3f);
      EXPECT_LT(left->getPosition().x, -20.0f);
      EXPECT_GT(right->getPosition().x, 20.0f);
      graph->dispose();
   }
}

TEST_F(SceneFixture, K2DFastMoversReachTheWallTheyHit)
{
   // A bullet 2 units wide at 900 units per second (15 units a step) against
   // an immovable wall whose face is at x 100: a rigid one of restitution 1
   // touches the face and leaves at its arrival speed, a clamped one stops
   // on the face.
   struct Case
   {
      const char* mode;
      F32 leaving;
   };
   for (const Case& c : {Case{"RIGID", -900.0f}, Case{"CLAMP", 0.0f}})
   {
      SCOPED_TRACE(c.mode);
      Con::evalString((std::string("new k2dSceneGraph(PlayScene);"
                                   "new k2dSceneObject(PlayWall) { scenegraph = PlayScene; Position = \"105 0\";"
                                   "  Size = \"10 100\"; Immovable = true; CollisionActiveReceive = true; };"
                                   "new k2dSceneObject(PlayBullet) { scenegraph = PlayScene; Position = \"0 0\";"
                                   "  Size = \"2 2\"; Restitution = 1; Friction = 0; LinearVelocity = \"900 0\";"
                                   "  CollisionActiveSend = true; CollisionResponseMode = ") +
                       c.mode + "; };")
                         .c_str());
      k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("PlayScene"));
      k2dSceneObject* bullet = named("PlayBullet");
      F32 furthest = -1000.0f;
      for (U32 step = 0; step < 30; step++)
      {
         graph->processFrame(kPhysicsStep);
         furthest = std::max(furthest, bullet->getPosition().x);
      }
      EXPECT_NEAR(furthest, 99.0f, 0.01f);
      EXPECT_NEAR(bullet->getPhysics().getLinearVelocity().x, c.leaving, 0.01f);
      graph->dispose();
   }
}

TEST_F(SceneFixture, K2DRandomPileOfBallsAndBoxesSettles)
{
   // 40 balls and boxes thrown into a pit (floor top at y 100, walls at x
   // +-100) from random places, overlapping at the start, rigid with
   // friction and no bounce. Bodies held by their neighbours never keep
   // (and grow) a speed they cannot move at, and the pile comes to rest.
   Con::evalString("new k2dSceneGraph(PlayScene); PlayScene.setConstantForce(\"0 60\", true);"
                   "function pitWall(%x, %y, %w, %h) { new k2dSceneObject() { scenegraph = PlayScene;"
                   "  Position = %x SPC %y; Size = %w SPC %h; Immovable = true; CollisionActiveReceive = true; }; }"
                   "pitWall(0, 110, 240, 20); pitWall(-110, 0, 20, 240); pitWall(110, 0, 20, 240);"
                   "function makePile() { $Bodies = \"\"; setRandomSeed(7);"
                   "for (%i = 0; %i < 40; %i++) {"
                   "  %box = %i % 2;"
                   "  %o = new k2dSceneObject() { scenegraph = PlayScene;"
                   "    Position = (getRandom() * 160 - 80) SPC (90 - %i * 5); Size = %box ? \"9 7\" : \"8 8\";"
                   "    CollisionDetectionMode = %box ? POLYGON : CIRCLE; CollisionCircleSuperscribed = false;"
                   "    CollisionActiveSend = true; CollisionActiveReceive = true; CollisionResponseMode = RIGID;"
                   "    Restitution = 0; Friction = 0.3;"
                   "    LinearVelocity = (getRandom() * 40 - 20) SPC (getRandom() * 40); };"
                   "  $Bodies = $Bodies SPC %o; } } makePile();");
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("PlayScene"));
   ASSERT_NE(graph, nullptr);
   std::vector<k2dSceneObject*> bodies = listed("$Bodies");
   ASSERT_EQ(bodies.size(), 40u);
   // Nothing falls further than from the top of the pit to its floor.
   const F32 fastest = std::sqrt(2.0f * 60.0f * 220.0f) + 20.0f;
   F32 topSpeed = 0.0f;
   for (U32 step = 0; step < 1200; step++)
   {
      graph->processFrame(kPhysicsStep);
      for (k2dSceneObject* o : bodies)
         topSpeed = std::max(topSpeed, o->getPhysics().getLinearVelocity().len());
   }
   EXPECT_LT(topSpeed, fastest);
   F32 total = 0.0f;
   for (k2dSceneObject* o : bodies)
   {
      const k2dPhysics& p = o->getPhysics();
      const F32 speed = p.getLinearVelocity().len();
      total += speed;
      EXPECT_LT(speed, 40.0f) << p.getPosition().x << " " << p.getPosition().y;
      EXPECT_LT(std::fabs(p.getPosition().x), 100.0f);
      EXPECT_LT(p.getPosition().y, 100.0f);
   }
   EXPECT_LT(total / bodies.size(), 8.0f);
   graph->dispose();
}

TEST_F(SceneFixture, K2DFrictionStopsSlidingWithoutSendingBack)
{
   // A box landing hard (100 units per second) with a little sideways speed
   // on a floor, friction 1: friction may stop its sliding, never turn it
   // round.
   Con::evalString("new k2dSceneGraph(PlayScene); PlayScene.setConstantForce(\"0 60\", true);"
                   "new k2dSceneObject() { scenegraph = PlayScene; Position = \"0 55\"; Size = \"200 10\";"
                   "  Immovable = true; CollisionActiveReceive = true; };"
                   "new k2dSceneObject(PlayBox) { scenegraph = PlayScene; Position = \"0 40\"; Size = \"10 10\";"
                   "  CollisionActiveSend = true; CollisionActiveReceive = true; CollisionResponseMode = RIGID;"
                   "  Restitution = 0; Friction = 1; LinearVelocity = \"2 100\"; };");
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("PlayScene"));
   k2dSceneObject* box = named("PlayBox");
   for (U32 step = 0; step < 120; step++)
   {
      graph->processFrame(kPhysicsStep);
      const k2dVector v = box->getPhysics().getLinearVelocity();
      ASSERT_GT(v.x, -1.0f) << "step " << step;
      ASSERT_LE(v.x, 2.0f + 1e-3f) << "step " << step;
   }
   // At rest on the floor.
   EXPECT_LT(box->getPhysics().getLinearVelocity().len(), 2.0f);
   EXPECT_NEAR(box->getPosition().y, 45.0f, 0.1f);
   graph->dispose();
}
