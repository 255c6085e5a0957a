// 10,000 animated sprites at fixed places in an 800x600 world, each looping
// the 16 frames of one animation (from a random start) whose image map is
// packed onto four texture pages, updated (scene frame) and drawn (scene
// draw + swap) per frame into an offscreen GL context, side by side with
// LÖVE 11.4 drawing the same animated quads from four page images
// (bench/love-anims; its own timing of update + draw + present). The two
// sides take turns over several rounds; prints each side's best round in ms
// per frame, their ratio and the ratio of each round.
#include "K2D/k2dAnimatedSprite.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "math/mRandom.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include "sceneEngine.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace
{
   const int SpriteCount = 10000;
   const int Frames = 100;
   const int Rounds = 5;
   const float Step = 1.0f / 60.0f;
   const int Width = 800, Height = 600;
   const U32 FrameSize = 16;
   const U32 FrameCount = 16;

   bench::SceneEngine gEngine;

   // Frame f's colour: a ring of hues, a dark one-texel border.
   void paintFrame(GBitmap& bitmap, U32 originX, U32 originY, U32 frame)
   {
      for (U32 y = 0; y < FrameSize; y++)
         for (U32 x = 0; x < FrameSize; x++)
         {
            const bool edge = x == 0 || y == 0 || x == FrameSize - 1 || y == FrameSize - 1;
            U8* t = bitmap.getTexelAddress(originX + x, originY + y);
            t[0] = edge ? 30 : U8(40 + 13 * frame);
            t[1] = edge ? 30 : U8(230 - 12 * frame);
            t[2] = edge ? 50 : U8(120 + 7 * (frame % 5));
            t[3] = 255;
         }
   }

   void savePng(GBitmap& bitmap, const std::string& path)
   {
      FileStream stream;
      if (stream.openPath(path.c_str(), 1))
         bitmap.savePng(stream);
   }

   // The engine's sheet: 16 frames in a 4 x 4 grid (cut and packed by the
   // image map). LÖVE's pages: four 32 x 32 images of four frames each.
   void writeSheet(const std::string& path)
   {
      GBitmap sheet(FrameSize * 4, FrameSize * 4, false, GBitmap::RGBA);
      for (U32 f = 0; f < FrameCount; f++)
         paintFrame(sheet, (f % 4) * FrameSize, (f / 4) * FrameSize, f);
      savePng(sheet, path);
   }
   void writeLovePages(const std::string& folder)
   {
      for (U32 page = 0; page < 4; page++)
      {
         GBitmap bitmap(FrameSize * 2, FrameSize * 2, false, GBitmap::RGBA);
         for (U32 cell = 0; cell < 4; cell++)
            paintFrame(bitmap, (cell % 2) * FrameSize, (cell / 2) * FrameSize, page * 4 + cell);
         savePng(bitmap, folder + "/page" + std::to_string(page) + ".png");
      }
   }

   k2dSceneGraph* makeScene()
   {
      k2dSceneGraph* graph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
      graph->addToSim();
      if (k2dSceneObject* map = graph->firstObject())
         graph->removeFromScene(map);
      std::mt19937 random(1);
      std::uniform_int_distribution<int> px(0, 784), py(0, 584);
      for (int i = 0; i < SpriteCount; i++)
      {
         k2dAnimatedSprite* sprite = new (__FILE__, (U32)__LINE__) k2dAnimatedSprite;
         sprite->addToSim();
         sprite->setSize(Point2F(16.0f, 16.0f));
         sprite->setPosition(Point2F(F32(px(random)) + 8.0f, F32(py(random)) + 8.0f));
         graph->addToScene(sprite);
         sprite->playAnimation("Spin", false, -1, false);
      }
      graph->processFrame(Step);
      return graph;
   }

   void engineFrame(k2dSceneGraph* graph)
   {
      graph->processFrame(Step);
      glViewport(0, 0, Width, Height);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(0, Width, Height, 0, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      graph->drawScene(RectF(0, 0, Width, Height), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
      SDL_GL_SwapWindow(gEngine.gl.window);
   }

   double engineMs(k2dSceneGraph* graph, int frames)
   {
      const double ms = bench::millisecondsPerFrame([graph](int) { engineFrame(graph); }, frames);
      glFinish();
      return ms;
   }

   double loveMs(const std::string& work)
   {
      const std::string source = std::string(VELMIRA_BENCH_SOURCE_DIR) + "/love-anims";
      const std::string folder = work + "/love-anims";
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      for (const char* name : {"main.lua", "conf.lua"})
         std::filesystem::copy_file(source + "/" + name, folder + "/" + name,
                                    std::filesystem::copy_options::overwrite_existing, error);
      writeLovePages(folder);
      return bench::loveMsPerFrame(folder, "N=" + std::to_string(SpriteCount) + " FRAMES=" + std::to_string(Frames));
   }

   k2dSceneGraph* gGraph = nullptr;

   void BM_AnimatedSpriteFrame(benchmark::State& state)
   {
      for (auto _ : state)
         engineFrame(gGraph);
      glFinish();
   }
}

BENCHMARK(BM_AnimatedSpriteFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!gEngine.start("animated sprite bench", "anims", Width, Height))
      return 1;
   const std::string& work = gEngine.work;
   writeSheet("game/spin.png");
   gResourceManager->setModPaths("game");
   // Pages of 32 x 32 texels hold four unpadded 16 x 16 frames each.
   Con::evalString("$pref::K2D::warnSceneOccupancy = false; $pref::K2D::imageMapFixedMaxTextureSize = 32;"
                   "datablock k2dImageMapDatablock(SpinMap) { imageName = \"game/spin\"; imageMode = CELL;"
                   "  cellWidth = 16; cellHeight = 16; filterMode = NONE; filterPad = false; };"
                   "datablock k2dAnimationDatablock(Spin) { imageMap = SpinMap; animationTime = 1;"
                   "  randomStart = true; };");
   k2dImageMapDatablock* map = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject("SpinMap"));
   if (!map || !Sim::lookupObject("Spin"))
   {
      std::fprintf(stderr, "animated sprite bench: the image map or the animation did not register\n");
      return 1;
   }
   K2D::randomGenerator().reseed(1);

   gGraph = makeScene();
   engineMs(gGraph, 30);   // warm up
   double engine = 0.0, love = 0.0;
   std::string rounds;
   for (int round = 0; round < Rounds; round++)
   {
      const double e = engineMs(gGraph, Frames);
      const double l = loveMs(work);
      engine = round == 0 ? e : std::min(engine, e);
      love = round == 0 ? l : std::min(love, l);
      char text[32];
      std::snprintf(text, sizeof(text), "%s%.2f", round ? " " : "", l > 0.0 ? e / l : 0.0);
      rounds += text;
   }
   if (love > 0.0)
      std::printf("%d animated sprites (16 frames on %u pages), 800x600 offscreen, best of %d rounds of %d frames of "
                  "update + draw + swap: engine %.2f ms/frame, LOVE 11.4 %.2f ms/frame, ratio engine/LOVE %.2f "
                  "(rounds: %s)\n",
                  SpriteCount, map->getPageCount(), Rounds, Frames, engine, love, engine / love, rounds.c_str());
   else
      std::printf("%d animated sprites (16 frames on %u pages), 800x600 offscreen, %d frames: engine %.2f ms/frame; "
                  "LOVE (love) did not run\n",
                  SpriteCount, map->getPageCount(), Frames, engine);
   std::fflush(stdout);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gGraph->dispose();
   gEngine.stop();
   return 0;
}
