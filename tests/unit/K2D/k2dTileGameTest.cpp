// A small game played for 3,000 frames on a real canvas (SDL's offscreen
// driver): coins drop on a tiled ground and the ground's tile scripts
// delete them (and now and then a ball) as soon as they are drawn; balls
// bounce among a turning vector shape; a score text is set every second;
// a 3D shape plays a sequence and takes new ones from a shape constructor
// defined in the middle of the game. Nothing deleted is touched again (the
// sanitizer pass runs this), the game's objects and memory stay level, and
// the picture is the one each object draws alone.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/K2D/sceneCanvasTest.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "unit/ts/shapeBuilder.h"
#include "testUtil.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneWindow.h"
#include "K2D/k2dTileLayer.h"
#include "console/console.h"
#include "console/simBase.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformMemory.h"
#include "qgl/qgl.h"
#include "ts/tsShape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
   const int kTileGameW = 160, kTileGameH = 120;

   const char* const kTileGameScript = R"(
      datablock k2dImageMapDatablock(GmSheet) { imageName = "game/gmsheet"; cellWidth = 16; cellHeight = 16;
         filterMode = NONE; };
      datablock k2dFontDatablock(GmFont) { faceName = "DejaVu Sans"; minSize = 8; maxSize = 16; };
      $gmScore = 0; $gmDrops = 0; $gmSpawned = 0; $gmCollected = 0; $gmBallsTaken = 0; $gmCubeTriggers = 0;

      // The ground: ten by two tiles of 8 units along the bottom.
      new k2dTileMap(GmMap) { scenegraph = GmScene; };
      $gmGround = GmMap.createTileLayer(10, 2, 8, 8);
      $gmGround.setPosition("40 52");
      $gmGround.setSize("80 16");
      $gmGround.setLayer(10);
      // Locals live in functions: the set-up is one.
      function gmGroundTiles()
      {
         for (%x = 0; %x < 10; %x++)
            for (%y = 0; %y < 2; %y++)
               $gmGround.setStaticTile(%x SPC %y, GmSheet, 3);
      }
      gmGroundTiles();

      // A tile's script names what stands on it: drawn, the tile takes it.
      function GmMap::onTileScript(%this, %layer, %tile, %text)
      {
         if (!isObject(%text))
            return;
         if (%text.class $= "GmBall")
         {
            $gmBallsTaken++;
            gmBall();
         }
         else
            $gmCollected++;
         %text.delete();
      }

      function gmBall()
      {
         %ball = new k2dStaticSprite() { scenegraph = GmScene; class = GmBall; imageMap = GmSheet;
            frame = getRandom(0, 2); Size = "6 6"; Layer = 3; };
         %ball.setPosition(getRandom(5, 75) SPC getRandom(5, 35));
         %ball.setLinearVelocity(getRandom(-30, 30) SPC getRandom(-30, 30));
         %ball.setWorldLimit(BOUNCE, 0, 0, 80, 44, false);
         return %ball;
      }
      function gmBalls()
      {
         for (%i = 0; %i < 5; %i++)
            gmBall();
      }
      gmBalls();

      new k2dShapeVector(GmShape) { scenegraph = GmScene; Position = "40 22"; Size = "14 14"; Layer = 5; };
      GmShape.setPolyPrimitive(5);
      GmShape.setFillMode(true);
      GmShape.setFillColour("0.9 0.3 0.9");
      GmShape.setLineColour("1 1 1");
      GmShape.setAngularVelocity(45);

      new k2dTextObject(GmScore) { scenegraph = GmScene; font = GmFont; text = "Score: 0"; Position = "20 5";
         Size = "24 6"; Layer = 1; };
      function gmTick()
      {
         $gmScore += 10;
         GmScore.setText("Score: " @ $gmScore, 6);
         schedule(1000, 0, gmTick);
      }
      schedule(1000, 0, gmTick);

      new k2dShape3D(GmCube) { scenegraph = GmScene; Position = "68 12"; Size = "12 12"; Layer = 2; };
      GmCube.setShape("game/shapes/cube.qts");
      GmCube.playAnimation("pulse");
      GmCube.setTriggerActive(true);
      function GmCube::onAnimationTrigger(%this, %state) { $gmCubeTriggers++; }

      // A coin drops over a ground tile now and then, naming itself in the
      // tile's script; every fifth time the script names a ball instead.
      function gmDrop()
      {
         %x = getRandom(0, 9);
         $gmDrops++;
         if ($gmDrops % 5 == 0)
         {
            // The last ball in the scene's list.
            for (%i = 0; %i < GmScene.getSceneObjectCount(); %i++)
               if (GmScene.getSceneObject(%i).class $= "GmBall")
                  %ball = GmScene.getSceneObject(%i);
            $gmGround.setTileScript(%x SPC 0, %ball);
            return;
         }
         %coin = new k2dStaticSprite() { scenegraph = GmScene; imageMap = GmSheet; frame = 1; Size = "4 4"; Layer = 0; };
         %coin.setPosition(%x * 8 + 4 SPC 50);
         $gmSpawned++;
         $gmGround.setTileScript(%x SPC 0, %coin);
      }
   )";

   class TileGameTest : public scenetest::SceneCanvasTest
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         ASSERT_TRUE(fonttest::pinDejaVu());
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         startObjects(true);
         registerShapeResourceType();
         std::filesystem::create_directories("game/shapes");
         offscreen::writePng("game/gmsheet.png", 64, 16, offscreen::fourFrameColour);
         offscreen::writePng("game/shapes/red.png", 8, 8, [](U32, U32) { return ColorI(255, 0, 0, 255); });
         testutil::writeFile("game/shapes/cube.qts", shapebuild::pulsingCube().bytes());
         // A sequence file for the cube's node: a second whose trigger sets
         // state 3 half way.
         shapegen::SequenceFile wave;
         wave.nodeNames = {"node0"};
         shapegen::Sequence keys;
         keys.flags = 0x10 | 0x20;
         keys.keys = 2;
         keys.duration = 1.0f;
         keys.triggerCount = 2;
         wave.sequences = {keys};
         wave.sequenceNames = {"wave"};
         wave.triggers = {{0x80000004u, 0.25f}, {0x00000004u, 0.75f}};
         testutil::writeFile("game/shapes/wave.seq", shapegen::writeSequenceFile(wave, 24));
         ASSERT_NO_FATAL_FAILURE(startScene("GmScene"));
         window = new k2dSceneWindow();
         ASSERT_NO_FATAL_FAILURE(placeWindow(window, "GmWindow", 0, 0, kTileGameW, kTileGameH));
         // 2 pixels a unit.
         window->setCurrentCameraArea(RectF(0, 0, 80, 60));
      }
      void TearDown() override { stopScene(); }

      void frame()
      {
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         canvas->drawFrame(false, false);
         glFinish();
      }

      std::vector<U8> picture()
      {
         std::vector<U8> rgba(size_t(kTileGameW) * kTileGameH * 4);
         glReadPixels(0, 0, kTileGameW, kTileGameH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
         return rgba;
      }

      // With the scene paused: the frame against each object drawn alone.
      // Where exactly one object draws, the frame shows that object's
      // pixel; returns the number of such pixels that differ.
      U32 differencesFromEachAlone(U32& compared)
      {
         // Tile scripts due fire in this first frame; none is set while
         // the objects are drawn one by one.
         frame();
         std::vector<k2dSceneObject*> objects;
         for (U32 i = 0; i < graph->getChildCount(); i++)
            if (k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(Sim::findObject(SimId(graph->getSceneObject(i)))))
               objects.push_back(object);
         frame();
         const std::vector<U8> whole = picture();
         std::vector<U8> owner(whole.size() / 4, 0);
         std::vector<U8> expected(whole.size(), 0);
         for (k2dSceneObject* alone : objects)
         {
            for (k2dSceneObject* object : objects)
               object->setVisible(object == alone);
            frame();
            const std::vector<U8> own = picture();
            for (size_t p = 0; p < owner.size(); p++)
               if (own[p * 4] > 3 || own[p * 4 + 1] > 3 || own[p * 4 + 2] > 3)
               {
                  owner[p] = owner[p] < 2 ? U8(owner[p] + 1) : 2;
                  for (size_t c = 0; c < 3; c++)
                     expected[p * 4 + c] = own[p * 4 + c];
               }
         }
         for (k2dSceneObject* object : objects)
            object->setVisible(true);
         U32 differing = 0;
         compared = 0;
         for (size_t p = 0; p < owner.size(); p++)
         {
            if (owner[p] != 1)
               continue;
            compared++;
            for (size_t c = 0; c < 3; c++)
               if (std::abs(int(whole[p * 4 + c]) - int(expected[p * 4 + c])) > 3)
               {
                  differing++;
                  break;
               }
         }
         return differing;
      }

      static long residentKilobytes()
      {
         long pages = 0, resident = 0;
         if (FILE* f = std::fopen("/proc/self/statm", "r"))
         {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
               resident = 0;
            std::fclose(f);
         }
         return resident * 4;
      }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{kTileGameW, kTileGameH};
      k2dSceneWindow* window = nullptr;
   };
}

TEST_F(TileGameTest, K2DThreeThousandFramesOfATiledGame)
{
   Con::evalString(kTileGameScript);
   ASSERT_TRUE(Sim::findObject("GmCube"));
   k2dTileLayer* ground = dynamic_cast<k2dTileLayer*>(Sim::findObject(Con::readVariable("$gmGround")));
   ASSERT_TRUE(ground);

   U32 objectsAt1000 = 0;
   U64 liveAt1000 = 0;
   long residentAt1000 = 0;
   for (int f = 0; f < 3000; f++)
   {
      if (f % 12 == 0)
         Con::evalString("gmDrop();");
      Sim::advanceBy(16);
      graph->processFrame(1.0f / 60.0f);
      frame();
      if (f == 1000)
      {
         objectsAt1000 = graph->getChildCount();
         if (MemoryManager* memory = MemoryManager::global())
            liveAt1000 = memory->stats().liveBytes;
         residentAt1000 = residentKilobytes();
      }
      if (f == 1500)
      {
         // The constructor arrives while the cube plays: enough sequences
         // that the shape's table grows.
         std::string fields;
         for (int i = 0; i < 40; i++)
            fields += "sequence" + std::to_string(i) + " = \"game/shapes/wave.seq wave" + std::to_string(i) + "\"; ";
         Con::evalString(("datablock TSShapeConstructor(GmCubeMore) { baseShape = \"game/shapes/cube.qts\"; " +
                          fields + "};")
                            .c_str());
      }
      if (f == 2000)
      {
         EXPECT_EQ(std::string(Con::evalString("return GmCube.playAnimation(\"wave33\");")), "1");
      }
      if (f == 1200 || f == 2990)
      {
         SCOPED_TRACE(f);
         graph->setScenePause(true);
         U32 compared = 0;
         EXPECT_EQ(differencesFromEachAlone(compared), 0u);
         EXPECT_GT(compared, 1000u);
         graph->setScenePause(false);
      }
   }

   // Every coin dropped was taken by its tile, and balls too.
   Con::evalString("gmDrop();");
   frame();
   frame();
   EXPECT_GT(Con::readIntVariable("$gmCollected"), 150);
   EXPECT_GE(Con::readIntVariable("$gmCollected"), Con::readIntVariable("$gmSpawned") - 1);
   EXPECT_GT(Con::readIntVariable("$gmBallsTaken"), 30);
   // The score counted every second and its text is as wide as its text.
   EXPECT_GE(Con::readIntVariable("$gmScore"), 400);
   EXPECT_LT(std::atof(Con::evalString("return getWord(GmScore.getSize(), 0);")), 60.0);
   // The cube's triggers went on through the import, then the new sequence's.
   EXPECT_GT(Con::readIntVariable("$gmCubeTriggers"), 60);

   // Level: the same objects in the scene, the collision records of the
   // cleared tiles freed, and no memory growing with the frames.
   EXPECT_LE(graph->getChildCount(), objectsAt1000 + 2);
   EXPECT_LE(ground->getRetiredCollisionCount(), 20u);
   if (MemoryManager* memory = MemoryManager::global())
   {
      EXPECT_LT(memory->stats().liveBytes, liveAt1000 + 2u * 1024u * 1024u);
   }
#if !defined(__SANITIZE_ADDRESS__)
   EXPECT_LT(residentKilobytes(), residentAt1000 + 24 * 1024);
#endif
}
