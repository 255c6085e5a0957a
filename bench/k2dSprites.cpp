// 10,000 moving static sprites from one image map, bouncing inside an
// 800x600 world, updated (scene frame) and drawn (scene draw + swap) per
// frame into an offscreen GL context, side by side with LÖVE 11.4 running the
// same scene from ../shared/bench/love-sprites (its own timing: update + draw
// + present over FRAMES frames after loading). The two sides take turns over
// several rounds, so that a machine whose load changes treats both alike;
// prints each side's best round in ms per frame, the ratio of the two, and
// the ratio of each round.
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dStaticSprite.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include "benchUtil.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

   bench::GLWindow gGL;

   // The LÖVE side's sprite: 16x16, a one-texel dark border around orange.
   void writeSprite(const char* path)
   {
      GBitmap bitmap(16, 16, false, GBitmap::RGBA);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
         {
            bool edge = x == 0 || x == 15 || y == 0 || y == 15;
            U8* t = bitmap.getTexelAddress(x, y);
            t[0] = edge ? 40 : 230;
            t[1] = edge ? 40 : 120;
            t[2] = edge ? 60 : 40;
            t[3] = 255;
         }
      FileStream stream;
      if (stream.openPath(path, 1))
         bitmap.savePng(stream);
   }

   k2dSceneGraph* makeScene()
   {
      k2dSceneGraph* graph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
      graph->addToSim();
      if (k2dSceneObject* map = graph->firstObject())
         graph->removeFromScene(map);
      // Positions and velocities as the LÖVE side draws them (top-left
      // corner in 0..784 x 0..584, whole velocities in -100..100).
      std::mt19937 random(1);
      std::uniform_int_distribution<int> px(0, 784), py(0, 584), v(-100, 100);
      for (int i = 0; i < SpriteCount; i++)
      {
         k2dStaticSprite* sprite = new (__FILE__, (U32)__LINE__) k2dStaticSprite;
         sprite->addToSim();
         sprite->setSize(Point2F(16.0f, 16.0f));
         sprite->setPosition(Point2F(F32(px(random)) + 8.0f, F32(py(random)) + 8.0f));
         sprite->setImageMap("SpriteMap", 0);
         graph->addToScene(sprite);
         sprite->getPhysics().setLinearVelocity(k2dVector(F32(v(random)), F32(v(random))));
         sprite->setWorldLimit(k2dSceneObject::WorldLimitBounce, Point2F(0, 0), Point2F(Width, Height), false);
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
      SDL_GL_SwapWindow(gGL.window);
   }

   double engineMs(k2dSceneGraph* graph, int frames)
   {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < frames; i++)
         engineFrame(graph);
      glFinish();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
   }

   // Runs the LÖVE side in a copy of its folder; -1 when it cannot run.
   double loveMs(const std::string& work)
   {
      std::string source = std::string(VELMIRA_BENCH_SOURCE_DIR) + "/../../shared/bench/love-sprites";
      std::error_code error;
      if (!std::filesystem::exists(source, error))
         source = "/work/shared/bench/love-sprites";
      std::string folder = work + "/love-sprites";
      std::filesystem::create_directories(folder, error);
      for (const char* name : {"main.lua", "conf.lua"})
         std::filesystem::copy_file(source + "/" + name, folder + "/" + name,
                                    std::filesystem::copy_options::overwrite_existing, error);
      writeSprite((folder + "/sprite.png").c_str());
      return bench::loveMsPerFrame(folder, "N=" + std::to_string(SpriteCount) + " FRAMES=" + std::to_string(Frames));
   }

   k2dSceneGraph* gGraph = nullptr;

   void BM_StaticSpriteFrame(benchmark::State& state)
   {
      for (auto _ : state)
         engineFrame(gGraph);
      glFinish();
   }
}

BENCHMARK(BM_StaticSpriteFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();

   std::string work = (std::filesystem::temp_directory_path() / "velmira-bench-sprites").string();
   std::filesystem::create_directories(work + "/game");
   std::filesystem::current_path(work);

   if (!gGL.open("sprite bench", Width, Height, bench::CompatibilityProfile | bench::DoubleBuffer, true))
      return 1;
   SDL_GL_SetSwapInterval(0);
   Platform::storeWindowExtent(Width, Height);
   renderingAllowed = true;
   TextureManager::create();
   ResourceManager::create();
   GBitmap::registerResourceTypes();
   writeSprite("game/sprite.png");
   gResourceManager->setModPaths("game");
   Con::evalString("$pref::K2D::warnSceneOccupancy = false;"
                   "datablock k2dImageMapDatablock(SpriteMap) { imageName = \"game/sprite\"; imageMode = FULL; };");
   if (!Sim::lookupObject("SpriteMap"))
   {
      std::fprintf(stderr, "sprite bench: the image map did not compile\n");
      return 1;
   }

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
      std::printf("%d bouncing static sprites, 800x600 offscreen, best of %d rounds of %d frames of update + draw + "
                  "swap: engine %.2f ms/frame, LOVE 11.4 %.2f ms/frame, ratio engine/LOVE %.2f (rounds: %s)\n",
                  SpriteCount, Rounds, Frames, engine, love, engine / love, rounds.c_str());
   else
      std::printf("%d bouncing static sprites, 800x600 offscreen, %d frames: engine %.2f ms/frame; LOVE (love) did "
                  "not run\n",
                  SpriteCount, Frames, engine);
   std::fflush(stdout);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gGraph->dispose();
   Sim::stopSim();
   TextureManager::preDestroy();
   TextureManager::destroy();
   ResourceManager::destroy();
   gGL.close();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
