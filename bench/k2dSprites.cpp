// 10,000 sprites of 16 x 16 units from one image map in one scene window
// showing exactly 800 x 600 units, first moving (seeded random velocities of
// -100..100 units/s, BOUNCE world limits at the edges), then standing, side
// by side with LÖVE 11.4 doing the same work. The engine's scene is built by
// its script, bench/k2d-moving/main.cs; LÖVE runs bench/love-moving/main.lua
// (its own timing: update + draw + present over FRAMES frames after
// loading). Each engine frame is a scene step of 1/60 s, the window drawn
// and the buffers swapped, into an offscreen GL context. The two sides take
// turns over several rounds, so that a machine whose load changes treats
// both alike; prints each side's best round in ms per frame, the ratio of
// the two, and the ratio of each round.
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneWindow.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"

#include "sceneEngine.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
   const int SpriteCount = 10000;
   const int Frames = 300;
   const int Rounds = 4;
   const float Step = 1.0f / 60.0f;
   const int Width = 800, Height = 600;

   bench::SceneEngine gEngine;

   // The sprite: 16x16, a one-texel dark border around orange.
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

   struct SpriteScene
   {
      k2dSceneGraph* graph = nullptr;
      k2dSceneWindow* window = nullptr;
   };

   // The scene and window the script built; empty when it built none.
   SpriteScene builtScene()
   {
      SpriteScene scene;
      scene.graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("SpriteBenchScene"));
      scene.window = dynamic_cast<k2dSceneWindow*>(Sim::findObject("SpriteBenchWindow"));
      if (scene.graph && scene.window)
         scene.graph->processFrame(Step);
      return scene;
   }

   void dropScene(SpriteScene& scene)
   {
      scene.window->dispose();
      scene.graph->dispose();
      scene = SpriteScene();
   }

   void engineFrame(const SpriteScene& scene)
   {
      scene.graph->processFrame(Step);
      qgl::setViewport(RectI(0, 0, Width, Height));
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      scene.window->onRender(Point2I(0, 0), RectI(0, 0, Width, Height));
      SDL_GL_SwapWindow(gEngine.gl.window);
   }

   double engineMs(const SpriteScene& scene, int frames)
   {
      const double ms = bench::millisecondsPerFrame([&scene](int) { engineFrame(scene); }, frames);
      glFinish();
      return ms;
   }

   // Runs the LÖVE side in a copy of its folder; -1 when it cannot run.
   double loveMs(const std::string& work, bool moving)
   {
      const std::string source = std::string(VELMIRA_BENCH_SOURCE_DIR) + "/love-moving";
      const std::string folder = work + "/love-moving";
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      for (const char* name : {"main.lua", "conf.lua"})
         std::filesystem::copy_file(source + "/" + name, folder + "/" + name,
                                    std::filesystem::copy_options::overwrite_existing, error);
      writeSprite((folder + "/sprite.png").c_str());
      return bench::loveMsPerFrame(folder, "N=" + std::to_string(SpriteCount) + " FRAMES=" + std::to_string(Frames) +
                                              " MOVING=" + (moving ? "1" : "0"));
   }

   // Both sides' best rounds, printed as one line.
   void compare(const SpriteScene& scene, const std::string& work, bool moving)
   {
      engineMs(scene, 30);   // warm up
      double engine = 0.0, love = 0.0;
      std::string rounds;
      for (int round = 0; round < Rounds; round++)
      {
         const double e = engineMs(scene, Frames);
         const double l = loveMs(work, moving);
         engine = round == 0 ? e : std::min(engine, e);
         love = round == 0 ? l : std::min(love, l);
         char text[32];
         std::snprintf(text, sizeof(text), "%s%.2f", round ? " " : "", l > 0.0 ? e / l : 0.0);
         rounds += text;
      }
      const char* what = moving ? "moving (BOUNCE at the edges)" : "standing";
      if (love > 0.0)
         std::printf("%d %s sprites, one 800x600 scene window offscreen, best of %d rounds of %d frames of update + "
                     "draw + swap: engine %.2f ms/frame, LOVE 11.4 %.2f ms/frame, ratio engine/LOVE %.2f (rounds: "
                     "%s)\n",
                     SpriteCount, what, Rounds, Frames, engine, love, engine / love, rounds.c_str());
      else
         std::printf("%d %s sprites, one 800x600 scene window offscreen, %d frames: engine %.2f ms/frame; LOVE "
                     "(love) did not run\n",
                     SpriteCount, what, Frames, engine);
      std::fflush(stdout);
   }

   SpriteScene gScene;

   void BM_MovingSpriteFrame(benchmark::State& state)
   {
      for (auto _ : state)
         engineFrame(gScene);
      glFinish();
   }

   // The scene step alone (integration, world limits, bins) of the moving
   // sprites, without the draw.
   void BM_MovingSpriteStep(benchmark::State& state)
   {
      for (auto _ : state)
         gScene.graph->processFrame(Step);
   }

   // A scene of main.cs's buildMixedSpriteScene, stepped a few times; null
   // (the benchmark skipped) when the script built none.
   k2dSceneGraph* buildMixedScene(benchmark::State& state, const char* name, int standing, int moving)
   {
      char command[128];
      std::snprintf(command, sizeof(command), "buildMixedSpriteScene(%s, %d, %d);", name, standing, moving);
      Con::evalString(command);
      k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::findObject(name));
      if (!scene)
      {
         state.SkipWithError("main.cs built no mixed scene");
         return nullptr;
      }
      for (int i = 0; i < 10; i++)
         scene->processFrame(Step);
      return scene;
   }

   // The step alone of a scene of 10,000 standing sprites and 100 moving
   // ones spread through its object list: what it costs is the moving
   // ones' work, not a walk over those that stand.
   void BM_MostlyStandingSpriteStep(benchmark::State& state)
   {
      static k2dSceneGraph* mixed = nullptr;
      if (!mixed && !(mixed = buildMixedScene(state, "SpriteMixedScene", 10000, 100)))
         return;
      for (auto _ : state)
         mixed->processFrame(Step);
   }

   // 10,000 moving sprites that all stop in one step and start again in the
   // next (a pause or freeze in a game): the step where they all come to
   // rest costs what their work needs, not a removal per sprite from the
   // ones still to step.
   void BM_SpritesComeToRestTogether(benchmark::State& state)
   {
      static k2dSceneGraph* scene = nullptr;
      static std::vector<std::pair<k2dSceneObject*, k2dVector>> moving;
      if (!scene)
      {
         if (!(scene = buildMixedScene(state, "SpriteStoppingScene", 0, 10000)))
            return;
         for (k2dSceneObject* o = scene->getListHead()->mSceneNext; o != scene->getListHead(); o = o->mSceneNext)
            moving.emplace_back(o, o->getPhysics().getLinearVelocity());
      }
      for (auto _ : state)
      {
         for (auto& m : moving)
            m.first->getPhysics().setLinearVelocity(m.second);
         scene->processFrame(Step);
         for (auto& m : moving)
            m.first->getPhysics().setLinearVelocity(k2dVector(0.0f, 0.0f));
         scene->processFrame(Step);
      }
      state.counters["active"] = scene->getActiveObjectCount();
   }
}

BENCHMARK(BM_MovingSpriteFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_MovingSpriteStep)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(5);
BENCHMARK(BM_MostlyStandingSpriteStep)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);
BENCHMARK(BM_SpritesComeToRestTogether)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

int main(int argc, char** argv)
{
   // Asked for some of the benchmarks only, it runs those and not the side
   // by side comparison.
   bool compareWithLove = true;
   for (int i = 1; i < argc; i++)
      if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0)
         compareWithLove = false;
   benchmark::Initialize(&argc, argv);
   if (!gEngine.start("sprite bench", "sprites", Width, Height))
      return 1;
   const std::string& work = gEngine.work;
   writeSprite("game/sprite.png");
   gResourceManager->setModPaths("game");

   std::ifstream file(std::string(VELMIRA_BENCH_SOURCE_DIR) + "/k2d-moving/main.cs");
   std::stringstream script;
   script << file.rdbuf();
   Con::writeIntVariable("$spriteCount", SpriteCount);
   Con::writeBoolVariable("$spritesMoving", true);
   Con::evalString(script.str().c_str(), false, "main.cs");
   gScene = builtScene();
   if (!gScene.graph || !gScene.window)
   {
      std::fprintf(stderr, "sprite bench: main.cs built no scene and window\n");
      return 1;
   }
   if (compareWithLove)
      compare(gScene, work, true);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   dropScene(gScene);

   if (compareWithLove)
   {
      Con::evalString("buildSpriteScene(false);");
      SpriteScene standing = builtScene();
      if (standing.graph && standing.window)
      {
         compare(standing, work, false);
         dropScene(standing);
      }
   }

   gEngine.stop();
   return 0;
}
