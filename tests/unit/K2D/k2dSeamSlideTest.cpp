// Bodies sliding and rolling across floors and ramps pieced together from
// tiles or abutting sprites, as platform games build them: the seams between
// the pieces never catch them, while real walls still stop them.
#include "unit/K2D/k2dDrawFixture.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneObject.h"
#include "console/simBase.h"

#include <cmath>
#include <random>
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

      // The level pieces a game script builds: a scene with gravity, floors
      // whose top is at y 0 from x 0 to 1000 (100 tiles of a tile layer,
      // a row of abutting sprites, or one long sprite), walls and ramps.
      static constexpr const char* kSeamLevelScript =
         "function seamScene() {"
         "  %s = new k2dSceneGraph(SeamScene); %s.setConstantForce(\"0 100\", true); return %s; }"
         "function seamTileLayer(%countX, %countY, %x, %y) {"
         "  %layer = SeamScene.getGlobalTileMap().createTileLayer(%countX, %countY, 10, 10);"
         "  %layer.setSize(%countX * 10, %countY * 10);"
         "  %layer.setPosition(%x + %countX * 5, %y + %countY * 5);"
         "  %layer.setCollisionActiveReceive(true); %layer.setImmovable(true); return %layer; }"
         "function seamSolidTile(%layer, %i, %j) {"
         "  %layer.setStaticTile(%i, %j, SeamTiles, 0); %layer.setTileCollisionActive(%i, %j, true); }"
         "function seamTileFloor() { %layer = seamTileLayer(100, 1, 0, 0);"
         "  for (%i = 0; %i < 100; %i++) seamSolidTile(%layer, %i, 0); return %layer; }"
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

