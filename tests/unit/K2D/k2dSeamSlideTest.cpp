// Bodies sliding and rolling across floors and ramps pieced together from
// tiles or abutting sprites, as platform games build them: the seams between
// the pieces never catch them, while real walls still stop them.
#include "unit/K2D/k2dDrawFixture.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneObject.h"
#include "console/simBase.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
   struct SeamSlideTest : k2ddraw::DrawFixture
   {
      void SetUp() override
      {
         DrawFixture::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         writePng("game/seamtile.png", 16, 16, [](U32, U32) { return ColorI(90, 160, 60, 255); });
         ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "SeamTiles",
                                                   "imageName = \"game/seamtile\"; cellWidth = 16; cellHeight = 16;"));
         Con::evalString(kSeamLevelScript);
      }

      void TearDown() override
      {
         if (k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene")))
            scene->dispose();
         DrawFixture::TearDown();
      }

      static k2dSceneObject* seamObject(const std::string& id)
      {
         return dynamic_cast<k2dSceneObject*>(Sim::findObject(id.c_str()));
      }

      // A walker placed at (x, y) with the friction and density of a body
      // that slides and rolls.
      static k2dSceneObject* seamBody(F32 x, F32 y, F32 speed, const char* detection, const char* response)
      {
         char text[256];
         std::snprintf(text, sizeof(text),
                       "function seamBody() { %%o = seamWalker(%g, %g, 8, %s, %s); %%o.Position = \"%g %g\";"
                       "  %%o.Friction = 0.3; %%o.Density = 1; return %%o; } return seamBody();",
                       x, speed, detection, response, x, y);
         return seamObject(Con::evalString(text));
      }

      // The level pieces a game script builds: a scene with gravity, floors
      // whose top is at y 0 from x 0 to 1000 (100 tiles of a tile layer,
      // a row of abutting sprites, or one long sprite), walls and ramps.
      static constexpr const char* kSeamLevelScript =
         "function seamScene() {"
         "  %s = new k2dSceneGraph(SeamScene); %s.setConstantForce(\"0 100\", true); return %s; }"
         "function seamTileLayer(%countX, %countY, %x, %y) { return seamTileLayerOf(%countX, %countY, %x, %y, 10); }"
         "function seamTileLayerOf(%countX, %countY, %x, %y, %tile) {"
         "  %layer = SeamScene.getGlobalTileMap().createTileLayer(%countX, %countY, %tile, %tile);"
         "  %layer.setSize(%countX * %tile, %countY * %tile);"
         "  %layer.setPosition(%x + %countX * %tile / 2, %y + %countY * %tile / 2);"
         "  %layer.setCollisionActiveReceive(true); %layer.setImmovable(true); return %layer; }"
         "function seamSolidTile(%layer, %i, %j) {"
         "  %layer.setStaticTile(%i, %j, SeamTiles, 0); %layer.setTileCollisionActive(%i, %j, true); }"
         "function seamTileFloor() { %layer = seamTileLayer(100, 1, 0, 0);"
         "  for (%i = 0; %i < 100; %i++) seamSolidTile(%layer, %i, 0); return %layer; }"
         // The floor of 3-unit tiles, reaching under the far wall.
         "function seamFineTileFloor() { %layer = seamTileLayerOf(334, 1, 0, 0, 3);"
         "  for (%i = 0; %i < 334; %i++) seamSolidTile(%layer, %i, 0); return %layer; }"
         // A 45 degree ramp of 30 tiles, each a triangle touching the next at
         // a corner: its surface is the line y = x from 0 to 300.
         "function seamRamp() { seamRampOf(30, 10, 0, 0); }"
         // The same of %count tiles %tile wide from (%x, %y) on.
         "function seamRampOf(%count, %tile, %x, %y) { %layer = seamTileLayerOf(%count, %count, %x, %y, %tile);"
         "  for (%i = 0; %i < %count; %i++) { seamSolidTile(%layer, %i, %i);"
         "    %layer.setTileCollisionPolyCustom(%i, %i, 3, \"-1 -1 1 1 -1 1\"); } }"
         "function seamSprite(%x, %y, %w, %h) {"
         "  return new k2dStaticSprite() { scenegraph = SeamScene; imageMap = SeamTiles;"
         "    Position = %x SPC %y; Size = %w SPC %h; Immovable = true; CollisionActiveReceive = true; }; }"
         "function seamSpriteFloor(%count) { %w = 1000 / %count;"
         "  for (%i = 0; %i < %count; %i++) seamSprite((%i + 0.5) * %w, 5, %w, 10); }"
         "function seamWalker(%x, %speed, %size, %detection, %response) {"
         "  %o = new k2dSceneObject() { scenegraph = SeamScene; Position = %x SPC -%size / 2 - 0.25;"
         "    Size = %size SPC %size; CollisionDetectionMode = %detection; CollisionCircleSuperscribed = false;"
         "    CollisionActiveSend = true; CollisionResponseMode = %response; Restitution = 0;"
         "    LinearVelocity = %speed SPC 0; };"
         "  return %o; }";
   };
}

TEST_F(SeamSlideTest, K2DBoxesWalkAcrossTiledAndPiecedFloorsToTheFarWall)
{
   struct Floor
   {
      const char* name;
      const char* script;
   };
   const Floor floors[] = {{"100 tiles", "seamTileFloor();"},
                           {"100 sprites", "seamSpriteFloor(100);"},
                           {"one sprite", "seamSpriteFloor(1);"}};
   for (const Floor& floor : floors)
   {
      SCOPED_TRACE(floor.name);
      for (U32 run = 0; run < 20; run++)
      {
         SCOPED_TRACE(run);
         std::mt19937 random(run * 31 + 7);
         std::uniform_real_distribution<float> unit(0.0f, 1.0f);
         Con::evalString("seamScene(); seamSprite(1005, -20, 10, 40);");
         Con::evalString(floor.script);
         std::vector<k2dSceneObject*> boxes;
         for (U32 i = 0; i < 10; i++)
         {
            const F32 speed = 20.0f + 7.0f * F32(i);
            char text[128];
            std::snprintf(text, sizeof(text), "return seamWalker(%g, %g, 8, POLYGON, CLAMP);",
                          10.0 + 10.0 * unit(random), speed);
            boxes.push_back(seamObject(Con::evalString(text)));
            ASSERT_NE(boxes.back(), nullptr);
         }
         k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
         ASSERT_NE(scene, nullptr);
         F32 time = 0.0f;
         while (time < 60.0f)
         {
            const F32 frame = 1.0f / 60.0f + unit(random) * (1.0f / 30.0f - 1.0f / 60.0f);
            scene->processFrame(frame);
            time += frame;
         }
         for (U32 i = 0; i < boxes.size(); i++)
         {
            EXPECT_NEAR(boxes[i]->getPosition().x, 996.0f, 0.05f) << "box " << i;
         }
         scene->dispose();
      }
   }
}


// Down the ramp of tiles a clamped box slides and a rigid ball rolls, and
// across the flat floor of tiles the ball rolls. None ever slows at a seam nor
// leaves the surface it moves along.
TEST_F(SeamSlideTest, K2DBoxAndBallSlideAndRollOverTileSeamsWithoutBouncingOrStopping)
{
   struct Mover
   {
      const char* name;
      const char* ground;    // seamRamp(): the ramp's surface is the line y = x
      bool ramp;
      const char* detection;
      const char* response;
      F32 speed;             // along the surface at the start
   };
   const Mover movers[] = {
      {"box down the ramp", "seamRamp();", true, "POLYGON", "CLAMP", 0.0f},
      {"ball down the ramp", "seamRamp();", true, "CIRCLE", "RIGID", 0.0f},
      {"ball across the tiled floor", "seamTileFloor();", false, "CIRCLE", "RIGID", 60.0f},
   };
   for (const Mover& mover : movers)
   {
      SCOPED_TRACE(mover.name);
      Con::evalString("seamScene();");
      Con::evalString(mover.ground);
      const bool ball = std::string(mover.detection) == "CIRCLE";
      const F32 rest = ball ? 4.0f * std::sqrt(2.0f) : 8.0f;
      const F32 x = mover.ramp ? 20.0f : 15.0f;
      const F32 y = mover.ramp ? x - rest - 0.1f : -4.1f;
      k2dSceneObject* body = seamBody(x, y, mover.speed, mover.detection, mover.response);
      ASSERT_NE(body, nullptr);
      k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
      ASSERT_NE(scene, nullptr);
      // The gap between the body and the surface it moves along.
      auto gap = [&]() {
         const k2dVector p = body->getPosition();
         return mover.ramp ? (p.x - p.y) / std::sqrt(2.0f) - (ball ? 4.0f : rest / std::sqrt(2.0f)) : -4.0f - p.y;
      };
      const F32 end = mover.ramp ? 295.0f : 950.0f;
      F32 speed = body->getPhysics().getLinearVelocity().len();
      U32 steps = 0;
      for (; steps < 3000 && body->getPosition().x < end; steps++)
      {
         scene->processFrame(1.0f / 60.0f);
         const F32 now = body->getPhysics().getLinearVelocity().len();
         // (Once it has settled on the surface it was put down on.)
         if (steps >= 10)
         {
            ASSERT_GE(now, speed * 0.97f - 0.5f) << "slowed at x " << body->getPosition().x << " after " << steps;
         }
         ASSERT_LT(gap(), 0.6f) << "left the surface at x " << body->getPosition().x << " after " << steps;
         speed = now;
      }
      EXPECT_GE(body->getPosition().x, end) << "stopped after " << steps << " steps";
      scene->dispose();
   }
}

// Down ramps of triangle tiles of every size, each touching the next only at
// a corner, a clamped box slides and a rigid ball rolls in frames of 8 to
// 50 ms, near the origin and away from it: each goes at least 90% as far as
// down the same ramp made of one triangle, which has no corner along it, and
// keeps to its surface as closely. The tiles' faces under the ramp, and the
// corners where they meet, are never met from the ramp's side.
TEST_F(SeamSlideTest, K2DBoxesAndBallsGoAsFarDownRampsOfSmallTilesAtLongFrames)
{
   struct Body
   {
      const char* name;
      const char* detection;
      const char* response;
      F32 rest;   // how far above the ramp's surface the centre stands, along y
   };
   const Body bodies[] = {{"box", "POLYGON", "CLAMP", 8.0f}, {"ball", "CIRCLE", "RIGID", 4.0f * std::sqrt(2.0f)}};
   struct Place
   {
      F32 x, y;
   };
   const Place places[] = {{0.0f, 0.0f}, {5390.0f, 10000.0f}};
   const F32 tiles[] = {1.37f, 2.37f, 4.1f, 10.0f};
   const F32 length = 160.0f;   // of the ramp along x
   const F32 runTime = 1.8f;
   struct Run
   {
      F32 went = 0.0f;      // down the ramp along x
      F32 highest = 0.0f;   // most it rose off the surface once settled
      F32 deepest = 0.0f;   // most it sank into it
   };
   // The body starts 20 units along x from the ramp's top end.
   auto slide = [&](const Body& body, const Place& place, F32 tile, int ms) {
      Run run;
      char text[160];
      std::snprintf(text, sizeof(text), "seamScene(); seamRampOf(%d, %.9g, %.9g, %.9g);", S32(std::ceil(length / tile)),
                    tile, place.x, place.y);
      Con::evalString(text);
      const F32 x = place.x + 20.0f;
      k2dSceneObject* object = seamBody(x, place.y + 20.0f - body.rest - 0.1f, 0.0f, body.detection, body.response);
      k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
      if (!object || !scene)
         return run;
      // How far the centre stands above its resting place, across the ramp.
      auto gap = [&]() {
         const k2dVector p = object->getPosition();
         return ((p.x - place.x) - (p.y - place.y) - body.rest) / std::sqrt(2.0f);
      };
      const F32 frame = F32(ms) / 1000.0f;
      for (U32 f = 0; f < U32(runTime / frame + 0.5f); f++)
      {
         scene->processFrame(frame);
         if (F32(f + 1) * frame >= 0.25f)
         {
            run.highest = std::max(run.highest, gap());
            run.deepest = std::max(run.deepest, -gap());
         }
      }
      run.went = object->getPosition().x - x;
      scene->dispose();
      return run;
   };
   for (const Place& place : places)
      for (const Body& body : bodies)
         for (int ms : {8, 16, 33, 50})
         {
            const Run reference = slide(body, place, length, ms);
            for (F32 tile : tiles)
            {
               const Run run = slide(body, place, tile, ms);
               std::ostringstream what;
               what << body.name << " on tiles of " << tile << " from (" << place.x << ", " << place.y
                    << ") in frames of " << ms << " ms";
               EXPECT_GE(run.went, 0.9f * reference.went)
                  << what.str() << ": went " << run.went << " against " << reference.went << " ("
                  << 100.0f * run.went / reference.went << "%)";
               EXPECT_LE(run.highest, reference.highest + 0.5f)
                  << what.str() << ": rose " << run.highest << " off the ramp against " << reference.highest;
               EXPECT_LE(run.deepest, reference.deepest + 0.05f)
                  << what.str() << ": sank " << run.deepest << " into the ramp against " << reference.deepest;
            }
         }
}

// A clamped box pushed right by its own force into a wall, a column of tiles
// on the tiled floor, stops at the wall and stays there, pressed against it,
// for thousands of steps; so does one that walks into a step a tile high.
TEST_F(SeamSlideTest, K2DBoxPushedIntoATileColumnStillStops)
{
   struct Wall
   {
      const char* name;
      U32 height;   // in tiles above the floor
   };
   const Wall walls[] = {{"column", 4}, {"step", 1}};
   for (const Wall& wall : walls)
   {
      SCOPED_TRACE(wall.name);
      char text[512];
      std::snprintf(text, sizeof(text),
                    "function seamWalled() { seamScene(); %%layer = seamTileLayer(100, 5, 0, -40);"
                    "  for (%%i = 0; %%i < 100; %%i++) seamSolidTile(%%layer, %%i, 4);"
                    "  for (%%j = 4 - %u; %%j < 4; %%j++) seamSolidTile(%%layer, 60, %%j);"
                    "  %%o = seamWalker(15, 40, 8, POLYGON, CLAMP); %%o.ConstantForce = \"30 0\"; return %%o; }"
                    "return seamWalled();",
                    wall.height);
      k2dSceneObject* box = seamObject(Con::evalString(text));
      ASSERT_NE(box, nullptr);
      k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
      ASSERT_NE(scene, nullptr);
      for (U32 step = 0; step < 3000; step++)
      {
         scene->processFrame(1.0f / 60.0f);
         ASSERT_LE(box->getPosition().x, 596.0f + 0.05f) << "through the wall after " << step;
      }
      EXPECT_NEAR(box->getPosition().x, 596.0f, 0.05f);
      EXPECT_NEAR(box->getPosition().y, -4.0f, 0.6f);
      scene->dispose();
   }
}

// Boxes and balls dropped onto the ramp of tiles at random places, in frames
// of random length, land and then slide or roll to its foot without slowing
// at a seam or leaving its surface.
TEST_F(SeamSlideTest, K2DBoxesAndBallsDroppedOntoATileRampSlideToItsFoot)
{
   for (U32 run = 0; run < 20; run++)
   {
      SCOPED_TRACE(run);
      std::mt19937 random(run * 17 + 3);
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      const bool ball = run % 2 == 1;
      Con::evalString("seamScene(); seamRamp();");
      // Its lowest point 1 to 31 units above the ramp.
      const F32 x = 20.0f + 100.0f * unit(random);
      const F32 y = x - 9.0f - 30.0f * unit(random);
      k2dSceneObject* body = seamBody(x, y, 0.0f, ball ? "CIRCLE" : "POLYGON", ball ? "RIGID" : "CLAMP");
      ASSERT_NE(body, nullptr);
      k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
      ASSERT_NE(scene, nullptr);
      // The gap between the body and the ramp.
      auto gap = [&]() {
         const k2dVector p = body->getPosition();
         return (p.x - p.y) / std::sqrt(2.0f) - (ball ? 4.0f : 8.0f / std::sqrt(2.0f));
      };
      F32 speed = 0.0f;
      U32 landed = 0;
      U32 steps = 0;
      for (; steps < 3000 && body->getPosition().x < 295.0f; steps++)
      {
         scene->processFrame(1.0f / 60.0f + unit(random) * (1.0f / 30.0f - 1.0f / 60.0f));
         const F32 now = body->getPhysics().getLinearVelocity().len();
         if (landed == 0 && gap() < 0.6f)
            landed = steps;
         // (Once it has settled after landing.)
         if (landed != 0 && steps >= landed + 10)
         {
            ASSERT_GE(now, speed * 0.97f - 0.5f) << "slowed at x " << body->getPosition().x << " after " << steps;
            ASSERT_LT(gap(), 0.6f) << "left the ramp at x " << body->getPosition().x << " after " << steps;
         }
         speed = now;
      }
      EXPECT_GE(body->getPosition().x, 295.0f) << "stopped after " << steps << " steps";
      scene->dispose();
   }
}

// Round bodies (clamped circles) slide across the floors of the walking test
// above, and across one of 3-unit tiles, in 16 ms frames: at a seam none
// loses its speed, and every one reaches the far wall.
TEST_F(SeamSlideTest, K2DRoundBodiesSlideAcrossTiledAndPiecedFloorsToTheFarWall)
{
   struct Floor
   {
      const char* name;
      const char* script;
   };
   const Floor floors[] = {{"100 tiles", "seamTileFloor();"},
                           {"334 tiles of 3 units", "seamFineTileFloor();"},
                           {"100 sprites", "seamSpriteFloor(100);"},
                           {"one sprite", "seamSpriteFloor(1);"}};
   for (const Floor& floor : floors)
   {
      SCOPED_TRACE(floor.name);
      for (U32 run = 0; run < 20; run++)
      {
         SCOPED_TRACE(run);
         std::mt19937 random(run * 29 + 5);
         std::uniform_real_distribution<float> unit(0.0f, 1.0f);
         Con::evalString("seamScene(); seamSprite(1005, -20, 10, 40);");
         Con::evalString(floor.script);
         std::vector<k2dSceneObject*> balls;
         for (U32 i = 0; i < 10; i++)
         {
            balls.push_back(seamBody(10.0f + 10.0f * unit(random), -4.25f, 40.0f + 13.0f * F32(i), "CIRCLE", "CLAMP"));
            ASSERT_NE(balls.back(), nullptr);
         }
         k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
         ASSERT_NE(scene, nullptr);
         std::vector<F32> start(balls.size());
         for (U32 step = 0; step < 2000; step++)
         {
            scene->processFrame(0.016f);
            for (U32 i = 0; i < balls.size(); i++)
            {
               const F32 x = balls[i]->getPosition().x;
               const F32 speed = balls[i]->getPhysics().getLinearVelocity().x;
               // Short of the wall, after it has settled on the floor.
               if (step == 10)
                  start[i] = speed;
               if (step > 10 && x < 990.0f)
               {
                  ASSERT_GE(speed, start[i] * 0.97f) << "ball " << i << " slowed at x " << x << " after " << step;
               }
            }
         }
         for (U32 i = 0; i < balls.size(); i++)
         {
            EXPECT_NEAR(balls[i]->getPosition().x, 996.0f, 0.05f) << "ball " << i;
            EXPECT_NEAR(balls[i]->getPosition().y, -4.0f, 0.3f) << "ball " << i;
         }
         scene->dispose();
      }
   }
}

// A tile's custom collision polygon a thousandth of a unit thick, lying flush
// on the solid tile below it (its polygon far from the tile's centre), holds
// up boxes and balls walking across a floor strewn with such slabs: none
// ever sinks into the floor or falls through it.
TEST_F(SeamSlideTest, K2DThinSlabOnTheFloorHoldsEveryBodyAboveIt)
{
   struct Walker
   {
      const char* name;
      const char* detection;
   };
   const Walker walkers[] = {{"boxes", "POLYGON"}, {"balls", "CIRCLE"}};
   Con::evalString("function seamSlabFloor() { %layer = seamTileLayer(100, 2, 0, -10);"
                   "  for (%i = 0; %i < 100; %i++) { seamSolidTile(%layer, %i, 1);"
                   "    if (%i % 3 != 0) continue; seamSolidTile(%layer, %i, 0);"
                   "    %layer.setTileCollisionPolyCustom(%i, 0, 4, \"-1 0.9998 1 0.9998 1 1 -1 1\"); } }");
   for (const Walker& walker : walkers)
   {
      SCOPED_TRACE(walker.name);
      for (U32 run = 0; run < 20; run++)
      {
         SCOPED_TRACE(run);
         std::mt19937 random(run * 13 + 11);
         std::uniform_real_distribution<float> unit(0.0f, 1.0f);
         Con::evalString("seamScene(); seamSprite(1005, -20, 10, 40); seamSlabFloor();");
         std::vector<k2dSceneObject*> bodies;
         for (U32 i = 0; i < 10; i++)
         {
            bodies.push_back(seamBody(10.0f + 10.0f * unit(random), -4.25f, 40.0f + 13.0f * F32(i), walker.detection,
                                      "CLAMP"));
            ASSERT_NE(bodies.back(), nullptr);
         }
         k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
         ASSERT_NE(scene, nullptr);
         for (U32 step = 0; step < 2000; step++)
         {
            scene->processFrame(0.016f);
            for (U32 i = 0; i < bodies.size(); i++)
            {
               // Its lowest point no deeper than the floor's top at y 0.
               ASSERT_LE(bodies[i]->getPosition().y, -4.0f + 0.01f)
                  << "body " << i << " sank at x " << bodies[i]->getPosition().x << " after " << step;
            }
         }
         scene->dispose();
      }
   }
}

// Every body on every floor, at one frame length: circles and boxes, each
// response mode a sliding body takes, at two speeds and three starting
// places against the seams, on floors of tiles and of abutting sprites of
// many sizes, and on one long sprite, which has no seam. Each body runs in a
// lane of its own (bodies receive no collisions from each other), and keeps,
// at every frame, at least 90% of the speed the same body keeps on the long
// sprite, and goes at least 90% as far, neither sinking into its floor nor
// leaving it. On floor tiles carrying thin slabs it starts on the slabs,
// crosses their seams and drops off their far end onto the floor the same.
namespace
{
   struct SeamSweepTest : SeamSlideTest, ::testing::WithParamInterface<int>
   {
      struct Kind
      {
         const char* shape;
         const char* response;
         F32 speed;
         F32 offset;   // start, in pieces past a seam
      };
      struct Run
      {
         std::vector<F32> speed;   // horizontal, every frame
         F32 went = 0.0f;
         F32 highest = 0.0f;       // most the bottom rose above the floor once settled
         F32 deepest = 0.0f;       // most it sank below it
      };
      std::vector<Kind> kinds;
      std::vector<Run> reference;
      U32 failures = 0;
      U32 bodiesRun = 0;

      static constexpr F32 kLaneLength = 300.0f;
      static constexpr F32 kLaneSpacing = 30.0f;
      static constexpr F32 kRunTime = 1.6f;
      static constexpr F32 kSettleTime = 0.25f;

      void SetUp() override
      {
         SeamSlideTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         const char* shapes[] = {"CIRCLE", "POLYGON"};
         const char* responses[] = {"CLAMP", "RIGID", "BOUNCE"};
         const F32 speeds[] = {60.0f, 150.0f};
         const F32 offsets[] = {0.0f, 0.3f, 0.7f};
         for (const char* shape : shapes)
            for (const char* response : responses)
               for (F32 speed : speeds)
                  for (F32 offset : offsets)
                     kinds.push_back({shape, response, speed, offset});
         Con::evalString(
            "function sweepBody(%x, %y, %speed, %detection, %response) {"
            "  %o = seamWalker(%x, %speed, 8, %detection, %response); %o.Position = %x SPC %y;"
            "  %o.Friction = 0.3; %o.Density = 1; if (%response $= \"BOUNCE\") %o.Restitution = 1; return %o; }"
            "function sweepLongSprite(%length, %y) { seamSprite(%length / 2, %y + 5, %length, 10); }"
            "function sweepTiles(%tile, %y, %count) { %layer = seamTileLayerOf(%count, 1, 0, %y, %tile);"
            "  for (%i = 0; %i < %count; %i++) seamSolidTile(%layer, %i, 0); }"
            "function sweepSprites(%w, %y, %count) {"
            "  for (%i = 0; %i < %count; %i++) seamSprite((%i + 0.5) * %w, %y + 5, %w, 10); }"
            // Slabs %thick thick on the first %slabs of the floor's tiles.
            "function sweepSlabs(%tile, %y, %count, %slabs, %thick) {"
            "  %layer = seamTileLayerOf(%count, 2, 0, %y - %tile, %tile); %top = 1 - 2 * %thick / %tile;"
            "  for (%i = 0; %i < %count; %i++) { seamSolidTile(%layer, %i, 1); if (%i >= %slabs) continue;"
            "    seamSolidTile(%layer, %i, 0);"
            "    %layer.setTileCollisionPolyCustom(%i, 0, 4, \"-1\" SPC %top SPC \"1\" SPC %top SPC \"1 1 -1 1\"); } }");
      }

      // Runs every kind of body, each in a lane of its own over a floor
      // whose top is at a lane's y ("@y" in the script), built by the
      // script; piece is the length of its pieces, surface how far above
      // the floor the bodies start out standing. The lanes lie about the
      // origin, where positions keep their precision.
      std::vector<Run> runFloor(const char* script, F32 piece, F32 surface)
      {
         Con::evalString("seamScene();");
         std::vector<k2dSceneObject*> objects;
         std::vector<double> floorY, startX;
         for (U32 k = 0; k < kinds.size(); k++)
         {
            const F32 y = (F32(k) - F32(kinds.size() / 2)) * kLaneSpacing;
            std::string text = script;
            const size_t at = text.find("@y");
            if (at != std::string::npos)
               text.replace(at, 2, std::to_string(y));
            Con::evalString(text.c_str());
            floorY.push_back(y);
            startX.push_back(20.0f + kinds[k].offset * piece);
            char call[256];
            std::snprintf(call, sizeof(call), "return sweepBody(%g, %g, %g, %s, %s);", startX.back(),
                          y - surface - 4.25f, kinds[k].speed, kinds[k].shape, kinds[k].response);
            objects.push_back(seamObject(Con::evalString(call)));
            EXPECT_NE(objects.back(), nullptr);
            if (!objects.back())
               return {};
         }
         return runBodies(objects, floorY, startX, false);
      }

      // Steps the scene for the run's frames and gives each body's run: its
      // speed along the floor (x; for a wall, y), how far its bottom rose
      // above and sank below the top of its floor (a wall's face) at
      // floorAt, across it, and how far it went from start along it. The
      // scene is disposed of.
      std::vector<Run> runBodies(const std::vector<k2dSceneObject*>& bodies, const std::vector<double>& floorAt,
                                 const std::vector<double>& start, bool wall)
      {
         k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
         EXPECT_NE(scene, nullptr);
         if (!scene)
            return {};
         auto along = [wall](const k2dVector& v) { return wall ? v.y : v.x; };
         auto across = [wall](const k2dVector& v) { return wall ? v.x : v.y; };
         std::vector<Run> runs(bodies.size());
         const F32 frame = F32(GetParam()) / 1000.0f;
         const U32 frames = U32(kRunTime / frame + 0.5f);
         for (U32 f = 0; f < frames; f++)
         {
            scene->processFrame(frame);
            for (U32 k = 0; k < bodies.size(); k++)
            {
               const k2dPhysics& body = bodies[k]->getPhysics();
               runs[k].speed.push_back(along(body.getLinearVelocity()));
               const F32 gap = F32(floorAt[k] - 4.0 - across(body.getPosition()));
               if (F32(f + 1) * frame >= kSettleTime)
               {
                  runs[k].highest = std::max(runs[k].highest, gap);
                  runs[k].deepest = std::max(runs[k].deepest, -gap);
               }
            }
         }
         for (U32 k = 0; k < bodies.size(); k++)
            runs[k].went = F32(along(bodies[k]->getPosition()) - start[k]);
         scene->dispose();
         return runs;
      }

      void runReference()
      {
         char text[128];
         std::snprintf(text, sizeof(text), "sweepLongSprite(%g, @y);", kLaneLength);
         reference = runFloor(text, 1.0f, 0.0f);
         ASSERT_EQ(reference.size(), kinds.size());
      }

      // Each body against the body of its kind on the long sprite: at every
      // frame once settled it keeps the share keep of that body's speed, it
      // goes that share as far, and it sinks no deeper into its floor. On a
      // floor that is flat all along (no step) a body that does not bounce
      // rises no higher off it either: nothing throws it up at a seam.
      void runAndCompare(const std::string& name, const char* script, F32 piece, F32 surface, F32 keep)
      {
         SCOPED_TRACE(name);
         const std::vector<Run> runs = runFloor(script, piece, surface);
         ASSERT_EQ(runs.size(), kinds.size());
         for (U32 k = 0; k < kinds.size(); k++)
            compare(name, kinds[k], runs[k], reference[k], surface, keep, 0.05f);
      }

      // One body's run against the reference run of its kind as above; it
      // may sink up to sink deeper than that body.
      void compare(const std::string& name, const Kind& kind, const Run& run, const Run& ref, F32 surface, F32 keep,
                   F32 sink)
      {
         const F32 frame = F32(GetParam()) / 1000.0f;
         bodiesRun++;
         std::string problem;
         char text[256];
         for (U32 f = 0; f < run.speed.size() && problem.empty(); f++)
            if (F32(f + 1) * frame >= kSettleTime && run.speed[f] < ref.speed[f] * keep - 0.5f)
            {
               std::snprintf(text, sizeof(text), "at %.3f s: %.2f units/s against %.2f", F32(f + 1) * frame,
                             run.speed[f], ref.speed[f]);
               problem = text;
            }
         if (problem.empty() && run.went < ref.went * keep)
         {
            std::snprintf(text, sizeof(text), "went %.2f units against %.2f", run.went, ref.went);
            problem = text;
         }
         if (problem.empty() && run.deepest > ref.deepest + sink)
         {
            std::snprintf(text, sizeof(text), "sank %.4f into the floor against %.4f", run.deepest, ref.deepest);
            problem = text;
         }
         if (problem.empty() && surface == 0.0f && std::string(kind.response) != "BOUNCE" &&
             run.highest > ref.highest + 0.5f)
         {
            std::snprintf(text, sizeof(text), "rose %.3f above the floor against %.3f", run.highest, ref.highest);
            problem = text;
         }
         if (!problem.empty() && ++failures <= 60)
         {
            ADD_FAILURE() << name << ", " << kind.shape << " " << kind.response << " at " << kind.speed
                          << " units/s from " << kind.offset << " piece: " << problem;
         }
      }

      void TearDown() override
      {
         if (!IsSkipped())
         {
            EXPECT_EQ(failures, 0u) << "bodies failing of " << bodiesRun;
         }
         SeamSlideTest::TearDown();
      }
   };
}

TEST_P(SeamSweepTest, K2DBodiesKeepTheirSpeedOnFloorsOfTilesAndSpritesOfEverySize)
{
   runReference();
   if (HasFatalFailure())
      return;
   const F32 sizes[] = {2.0f, 2.37f, 3.0f, 4.0f, 5.5f, 6.4f, 7.02f, 10.0f, 12.5f, 16.0f};
   const F32 spriteSizes[] = {2.37f, 3.0f, 6.4f, 7.02f, 16.0f};
   char text[128];
   for (F32 size : sizes)
   {
      std::snprintf(text, sizeof(text), "sweepTiles(%g, @y, %d);", size, S32(kLaneLength / size) + 1);
      char name[64];
      std::snprintf(name, sizeof(name), "tiles of %g", size);
      runAndCompare(name, text, size, 0.0f, 0.9f);
   }
   for (F32 size : spriteSizes)
   {
      std::snprintf(text, sizeof(text), "sweepSprites(%g, @y, %d);", size, S32(kLaneLength / size) + 1);
      char name[64];
      std::snprintf(name, sizeof(name), "sprites of %g", size);
      runAndCompare(name, text, size, 0.0f, 0.9f);
   }
}

TEST_P(SeamSweepTest, K2DThinSlabsOnFloorTilesStopNoBody)
{
   runReference();
   if (HasFatalFailure())
      return;
   const F32 thicknesses[] = {0.0005f, 0.001f, 0.01f, 0.1f};
   const F32 sizes[] = {3.0f, 6.4f, 10.0f};
   char text[128];
   for (F32 thick : thicknesses)
      for (F32 size : sizes)
      {
         std::snprintf(text, sizeof(text), "sweepSlabs(%g, @y, %d, %d, %g);", size, S32(kLaneLength / size) + 1,
                       S32(60.0f / size), thick);
         char name[64];
         std::snprintf(name, sizeof(name), "slabs %g thick on tiles of %g", thick, size);
         // Their far end is a true step down, which tips a box: the body
         // keeps at least three quarters of its speed and way there.
         runAndCompare(name, text, size, thick, 0.75f);
      }
}

INSTANTIATE_TEST_SUITE_P(Frames16ms, SeamSweepTest, ::testing::Values(16));
INSTANTIATE_TEST_SUITE_P(Frames33ms, SeamSweepTest, ::testing::Values(33));
INSTANTIATE_TEST_SUITE_P(Frames50ms, SeamSweepTest, ::testing::Values(50));
INSTANTIATE_TEST_SUITE_P(Frames100ms, SeamSweepTest, ::testing::Values(100));

// The sweep above where levels lie away from the origin: floors, and walls
// that gravity presses bodies against sideways, of tiles, of sprites and of
// slabs on tiles, in pieces of odd widths placed through the text of script
// numbers as a game places them, at places from -30,000 to 30,000 and at odd
// origins. Each body keeps at least 90% of the speed and way of the same
// body on one long sprite at the same place (on slabs, whose far end is a
// step down, three quarters, as above), and that body as much of the same
// body on a long sprite at the origin. Each frame length runs every place
// with a share of the starting offsets, the piece widths and slab
// thicknesses turning through their lists with the place and the frame
// length, so that the four frame lengths together run every width at every
// place.
namespace
{
   struct FarSeamSweepTest : SeamSweepTest
   {
      enum Ground
      {
         LongSprite,
         Tiles,
         Sprites,
         Slabs,
         GroundCount
      };
      // Where a set of lanes starts: the surface of its first lane.
      struct Place
      {
         S32 x, y;
      };
      struct Lane
      {
         U32 kind;
         Ground ground;
         F32 surface;        // how far above the floor's top the body stands
         double x, y;        // where the lane's floor starts
      };

      static constexpr F32 kWidths[4] = {1.37f, 2.37f, 6.4f, 8.3f};
      static constexpr F32 kSlabs[3] = {0.001f, 0.01f, 0.1f};
      std::vector<Run> originReference[2];   // floors, walls

      void SetUp() override
      {
         SeamSweepTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("function farBody(%x, %y, %vx, %vy, %detection, %response) {"
                         "  %o = sweepBody(%x, %y, 0, %detection, %response); %o.LinearVelocity = %vx SPC %vy;"
                         "  return %o; }");
      }

      static U32 frameIndex()
      {
         const int ms = GetParam();
         return ms <= 8 ? 0 : ms <= 16 ? 1 : ms <= 33 ? 2 : 3;
      }

      // The script that builds a lane's ground from (x, y) on, along x for a
      // floor (its top at y) and along y for a wall (its face at x, the wall
      // to the right of it), with its numbers written as a level script
      // writes them.
      static std::string groundScript(Ground ground, bool wall, double x, double y, F32 width, F32 thick)
      {
         const S32 count = S32(kLaneLength / width) + 1;
         char text[768];
         switch (ground)
         {
         case LongSprite:
            if (wall)
               std::snprintf(text, sizeof(text), "seamSprite(%.9g + 5, %.9g + %g / 2, 10, %g);", x, y, kLaneLength,
                             kLaneLength);
            else
               std::snprintf(text, sizeof(text), "seamSprite(%.9g + %g / 2, %.9g + 5, %g, 10);", x, kLaneLength, y,
                             kLaneLength);
            return text;
         case Sprites:
            if (wall)
               std::snprintf(text, sizeof(text),
                             "function farGround() { for (%%i = 0; %%i < %d; %%i++)"
                             "  seamSprite(%.9g + 5, %.9g + (%%i + 0.5) * %g, 10, %g); } farGround();",
                             count, x, y, width, width);
            else
               std::snprintf(text, sizeof(text),
                             "function farGround() { for (%%i = 0; %%i < %d; %%i++)"
                             "  seamSprite(%.9g + (%%i + 0.5) * %g, %.9g + 5, %g, 10); } farGround();",
                             count, x, width, y, width);
            return text;
         case Tiles:
            std::snprintf(text, sizeof(text),
                          "function farGround() { %%layer = seamTileLayerOf(%d, %d, %.9g, %.9g, %g);"
                          "  for (%%i = 0; %%i < %d; %%i++) seamSolidTile(%%layer, %s); } farGround();",
                          wall ? 1 : count, wall ? count : 1, x, y, width, count, wall ? "0, %i" : "%i, 0");
            return text;
         default:
         {
            // Slabs thick thick on the floor's first tiles (60 units).
            const double top = 1.0 - 2.0 * thick / width;
            char slab[64];
            if (wall)
               std::snprintf(slab, sizeof(slab), "%.9g -1 1 -1 1 1 %.9g 1", top, top);
            else
               std::snprintf(slab, sizeof(slab), "-1 %.9g 1 %.9g 1 1 -1 1", top, top);
            std::snprintf(text, sizeof(text),
                          "function farGround() {"
                          "  %%layer = seamTileLayerOf(%d, %d, %.9g - %g, %.9g - %g, %g);"
                          "  for (%%i = 0; %%i < %d; %%i++) { seamSolidTile(%%layer, %s); if (%%i >= %d) continue;"
                          "    seamSolidTile(%%layer, %s); %%layer.setTileCollisionPolyCustom(%s, 4, \"%s\"); } }"
                          " farGround();",
                          wall ? 2 : count, wall ? count : 2, x, wall ? width : 0.0f, y, wall ? 0.0f : width, width,
                          count, wall ? "1, %i" : "%i, 1", S32(60.0f / width), wall ? "0, %i" : "%i, 0",
                          wall ? "0, %i" : "%i, 0", slab);
            return text;
         }
         }
      }

      // Builds each lane's ground and body and runs them together.
      std::vector<Run> runLanes(std::vector<Lane>& lanes, bool wall, F32 width, F32 thick)
      {
         Con::evalString("seamScene();");
         if (wall)
            Con::evalString("SeamScene.setConstantForce(\"100 0\", true);");
         std::vector<k2dSceneObject*> bodies;
         std::vector<double> floorAt, start;
         for (Lane& lane : lanes)
         {
            Con::evalString(groundScript(lane.ground, wall, lane.x, lane.y, width, thick).c_str());
            const Kind& kind = kinds[lane.kind];
            const double along = 20.0 + kind.offset * (lane.ground == LongSprite ? 1.0f : width);
            const double out = -(lane.surface + 4.25);
            char call[256];
            std::snprintf(call, sizeof(call), "return farBody(%.9g, %.9g, %g, %g, %s, %s);",
                          wall ? lane.x + out : lane.x + along, wall ? lane.y + along : lane.y + out,
                          wall ? 0.0f : kind.speed, wall ? kind.speed : 0.0f, kind.shape, kind.response);
            k2dSceneObject* body = seamObject(Con::evalString(call));
            EXPECT_NE(body, nullptr);
            if (!body)
               return {};
            bodies.push_back(body);
            floorAt.push_back(wall ? lane.x : lane.y);
            start.push_back(wall ? body->getPosition().y : body->getPosition().x);
         }
         return runBodies(bodies, floorAt, start, wall);
      }

      // Lanes from place on, one after another away from the origin, 30
      // units apart across the floor.
      static void addLane(std::vector<Lane>& lanes, const Place& place, bool wall, U32 kind, Ground ground, F32 surface)
      {
         const double across = (wall ? place.x : place.y) < 0 ? -kLaneSpacing : kLaneSpacing;
         const double shift = across * double(lanes.size());
         lanes.push_back({kind, ground, surface, place.x + (wall ? shift : 0.0), place.y + (wall ? 0.0 : shift)});
      }

      void runOriginReference(bool wall)
      {
         std::vector<Lane> lanes;
         for (U32 k = 0; k < kinds.size(); k++)
            addLane(lanes, {0, 0}, wall, k, LongSprite, 0.0f);
         originReference[wall] = runLanes(lanes, wall, 1.0f, 0.0f);
         ASSERT_EQ(originReference[wall].size(), kinds.size());
      }

      // Every kind with the place's starting offset on every ground.
      void runPlace(const Place& place, U32 index, bool wall)
      {
         const U32 turn = index + frameIndex() + (wall ? 1 : 0);
         const F32 width = kWidths[turn % 4];
         const F32 thick = kSlabs[turn % 3];
         const F32 offset = kinds[(index + frameIndex()) % 3].offset;
         char name[160];
         std::snprintf(name, sizeof(name), "%s from (%d, %d), pieces of %g, slabs %g thick", wall ? "wall" : "floor",
                       place.x, place.y, width, thick);
         SCOPED_TRACE(name);
         std::vector<Lane> lanes;
         for (U32 k = 0; k < kinds.size(); k++)
            if (kinds[k].offset == offset)
               for (U32 g = 0; g < GroundCount; g++)
                  addLane(lanes, place, wall, k, Ground(g), g == Slabs ? thick : 0.0f);
         const std::vector<Run> runs = runLanes(lanes, wall, width, thick);
         ASSERT_EQ(runs.size(), lanes.size());
         // The rounding of where the pieces and the bodies were placed.
         const F32 sink = 0.05f + 1.5e-5f * F32(std::max(std::abs(place.x), std::abs(place.y)) + 1500);
         static const char* const grounds[GroundCount] = {"long sprite", "tiles", "sprites", "slabs"};
         for (U32 i = 0; i < lanes.size(); i++)
         {
            const Lane& lane = lanes[i];
            const std::string what = std::string(name) + ", " + grounds[lane.ground];
            // A long sprite against the origin's; the other grounds against
            // their kind's long sprite, the lane just before them.
            if (lane.ground == LongSprite)
               compare(what + " against the origin's", kinds[lane.kind], runs[i], originReference[wall][lane.kind],
                       0.0f, 0.9f, sink);
            else
               compare(what, kinds[lane.kind], runs[i], runs[i - lane.ground], lane.surface,
                       lane.ground == Slabs ? 0.75f : 0.9f, sink);
         }
      }
   };
}

TEST_P(FarSeamSweepTest, K2DBodiesKeepTheirWayOnFloorsAndWallsAwayFromTheOrigin)
{
   const Place places[] = {{0, 4100},      {0, -4200},      {5390, 10000}, {-3000, 30000},
                           {1000, -30000}, {30000, -30000}, {-30000, 5390}, {1000, 0},
                           {3000, 3000},   {-5390, -5390},  {30000, 30000}, {-30000, -1000}};
   for (bool wall : {false, true})
   {
      runOriginReference(wall);
      if (HasFatalFailure())
         return;
      for (U32 p = 0; p < sizeof(places) / sizeof(places[0]); p++)
      {
         runPlace(places[p], p, wall);
         if (HasFatalFailure())
            return;
      }
   }
}

INSTANTIATE_TEST_SUITE_P(Frames8ms, FarSeamSweepTest, ::testing::Values(8));
INSTANTIATE_TEST_SUITE_P(Frames16ms, FarSeamSweepTest, ::testing::Values(16));
INSTANTIATE_TEST_SUITE_P(Frames33ms, FarSeamSweepTest, ::testing::Values(33));
INSTANTIATE_TEST_SUITE_P(Frames50ms, FarSeamSweepTest, ::testing::Values(50));

// A ball lands on one sprite 6.4 thick and rolls on, clamped, at 8 and 16
// ms frames: as far wherever the sprite lies as at y 300. And balls roll
// over 300 planks 1.37 wide that a script laid from x 1,000 with their width
// written as a number, as far as over one long sprite there.
TEST_F(SeamSlideTest, K2DBallsRollAsFarOnFloorsAwayFromTheOriginAsNearIt)
{
   k2dSceneGraph* scene = nullptr;
   auto roll = [&](const char* floor, F32 x, F32 y, const char* response, F32 speed, F32 ms, U32 frames) {
      Con::evalString("seamScene();");
      Con::evalString(floor);
      k2dSceneObject* ball = seamBody(x, y, speed, "CIRCLE", response);
      scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
      if (!ball || !scene)
         return 0.0f;
      for (U32 f = 0; f < frames; f++)
         scene->processFrame(ms / 1000.0f);
      const F32 went = ball->getPosition().x - x;
      scene->dispose();
      return went;
   };
   const F32 places[] = {300.0f, 4100.0f, 5393.2f, 10000.0f, -30000.0f};
   char floor[256];
   for (F32 ms : {8.0f, 16.0f})
   {
      F32 near = 0.0f;
      for (F32 y : places)
      {
         std::snprintf(floor, sizeof(floor), "seamSprite(192, %.9g, 384, 6.4);", y);
         const F32 went = roll(floor, 50.0f, y - 3.2f - 4.25f, "CLAMP", 60.0f, ms, 200);
         if (y == places[0])
            near = went;
         EXPECT_GE(went, 0.99f * near) << "floor at y " << y << ", frames of " << ms << " ms";
      }
   }
   const char* planks =
      "function seamPlanks() { for (%i = 0; %i < 300; %i++) seamSprite(1000 + (%i + 0.5) * 1.37, 5, 1.37, 10); }"
      "seamPlanks();";
   for (const char* response : {"CLAMP", "RIGID"})
   {
      // Each short of the planks' far end.
      const bool clamped = std::string(response) == "CLAMP";
      const F32 speed = clamped ? 60.0f : 250.0f;
      const U32 frames = clamped ? 240 : 90;
      const F32 along = roll("seamSprite(1205.5, 5, 411, 10);", 1020.0f, -4.25f, response, speed, 16.0f, frames);
      const F32 went = roll(planks, 1020.0f, -4.25f, response, speed, 16.0f, frames);
      EXPECT_GE(went, 0.9f * along) << response << " ball over the planks";
   }
}

// A rigid box slides onto one long sprite and rocks on it under its
// friction. With one contact iteration a step (the default) it goes at
// least four fifths as far as with iterations until each step's time is
// used up, at every frame length: a step ending at the floor ahead of a
// corner does not leave it hanging there for the rest of the step, step
// after step.
TEST_F(SeamSlideTest, K2DRigidBoxRockingOnAFloorGoesAsFarWithOneIteration)
{
   auto slide = [&](int ms, int iterations) {
      Con::evalString("seamScene(); seamSprite(150, 5, 300, 10);");
      k2dSceneObject* box = seamBody(20.0f, -4.25f, 60.0f, "POLYGON", "RIGID");
      k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SeamScene"));
      if (!box || !scene)
         return 0.0f;
      box->getPhysics().setCollisionMaxIterations(U32(iterations));
      const F32 frame = F32(ms) / 1000.0f;
      for (U32 f = 0; f < U32(1.6f / frame); f++)
         scene->processFrame(frame);
      const F32 went = box->getPosition().x - 20.0f;
      scene->dispose();
      return went;
   };
   for (int ms : {8, 16, 33, 50})
   {
      const F32 unlimited = slide(ms, 0);
      EXPECT_GE(slide(ms, 1), 0.8f * unlimited) << "frames of " << ms << " ms";
   }
}
