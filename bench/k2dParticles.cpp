// The particle engine against LÖVE 11.4's ParticleSystem (bench/love-
// particles), in one run:
//  - update: one effect whose emitters keep 10k, 50k and 100k particles
//    alive (life 1 s, every direction at 50 units a second, shrinking and
//    fading over life; one emitter per 1,000 a second), 1,000 steps of
//    1/60 s; ns per particle-step;
//  - drawing: 10k such particles updated and drawn per frame into an
//    offscreen 800x600 GL context; ms per frame.
// Each side's figure is its best of a few rounds taken in turns; prints the
// figures and the ratios engine/LOVE.
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
   // Steps and Rounds shape the update comparison, while Frames and DrawCount shape the drawing
   // one. The LÖVE runs get Steps, Frames and DrawCount through their argument strings, so a
   // change here reaches both sides.
   const int Steps = 1000;
   const int Frames = 100;
   const int Rounds = 3;
   const int DrawCount = 10000;
   const float Step = 1.0f / 60.0f;
   const int Width = 800, Height = 600;

   bench::SceneEngine gEngine;

   // An 8x8 soft white dot.
   void writeParticle(const std::string& path)
   {
      GBitmap bitmap(8, 8, false, GBitmap::RGBA);
      for (U32 y = 0; y < 8; y++)
         for (U32 x = 0; x < 8; x++)
         {
            // The centre lies at 3.5, between the middle texels of 0 to 7, which keeps the dot
            // symmetric. Texel (3, 3) is about 0.71 away, so d is 0.18 and alpha 209. Corner (0,
            // 0) is 4.95 away, and the clamp to 1 gives it alpha 0 instead of a negative value
            // that U8 cannot hold.
            const F32 dx = F32(x) - 3.5f, dy = F32(y) - 3.5f;
            const F32 d = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / 4.0f);
            U8* t = bitmap.getTexelAddress(x, y);
            t[0] = t[1] = t[2] = 255;
            t[3] = U8(255 * (1.0f - d));
         }
      FileStream stream;
      if (stream.openPath(path.c_str(), 1))
         bitmap.savePng(stream);
   }

   struct Scene
   {
      k2dSceneGraph* graph = nullptr;
      k2dParticleEffect* effect = nullptr;
   };

   // An effect at the view's centre keeping about count particles alive:
   // one emitter per 1,000 (the most a quantity graph gives a second, each
   // particle living a second).
   Scene makeScene(int count)
   {
      Scene scene;
      scene.graph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
      scene.graph->addToSim();
      // A new graph may already hold an object. It is taken out so that the effect is what gets
      // updated and drawn.
      if (k2dSceneObject* map = scene.graph->firstObject())
         scene.graph->removeFromScene(map);
      scene.effect = new (__FILE__, (U32)__LINE__) k2dParticleEffect;
      scene.effect->addToSim();
      scene.effect->setPosition(Point2F(Width / 2, Height / 2));
      scene.graph->addToScene(scene.effect);
      // The division drops remainders and the max keeps at least one emitter: 10,000 gives 10,
      // 1,500 gives 1 and 500 also gives 1.
      for (int i = 0; i < std::max(1, count / 1000); i++)
      {
         scene.effect->addEmitter(nullptr);
         // The effect starts without emitters and gains one per pass, so index i is the emitter
         // just added.
         k2dParticleEmitter& e = *scene.effect->getEmitter(U32(i));
         e.setImageMap("Dot", 0);
         e.graph(k2dParticleEmitter::ParticleLifeBase).setDataKeyValue(0, 1.0f);
         e.graph(k2dParticleEmitter::QuantityBase).setDataKeyValue(0, 1000.0f);
         e.graph(k2dParticleEmitter::SizeXBase).setDataKeyValue(0, 8.0f);
         // The base graphs have their first key replaced, while these two life graphs gain a
         // second key at 1.0, the end of life, where size reaches 0.5 and visibility 0.
         e.graph(k2dParticleEmitter::SizeXLife).addDataKey(1.0f, 0.5f);
         e.graph(k2dParticleEmitter::VisibilityLife).addDataKey(1.0f, 0.0f);
      }
      scene.effect->graph(k2dParticleEffect::EmissionForceBase).setDataKeyValue(0, 5.0f);
      scene.effect->playEffect(true);
      // 90 steps of 1/60 s make 1.5 s, longer than the one-second life, so births and deaths have
      // evened out before a caller starts timing.
      for (int i = 0; i < 90; i++)
         scene.graph->integrateStep(Step, nullptr);
      return scene;
   }

   U32 liveParticles(const Scene& scene)
   {
      U32 live = 0;
      for (U32 i = 0; i < scene.effect->getEmitterCount(); i++)
         live += scene.effect->getEmitter(i)->getActiveParticleCount();
      return live;
   }

   // Only the graph is disposed; the effect pointer is just cleared, so neither can be used
   // through this Scene afterwards.
   void dropScene(Scene& scene)
   {
      scene.graph->dispose();
      scene.effect = nullptr;
      scene.graph = nullptr;
   }

   // Divides the elapsed time by the particles really alive, summed before each step, and not by
   // the nominal count. With 10,000 alive over 1,000 steps the divisor is 10 million, so 50 ms
   // would give 5 ns. Building and warming the scene happen before the clock starts, and dropping
   // it after the clock is read. live returns the count at the start for the printout.
   double engineUpdateNs(int count, U32& live)
   {
      Scene scene = makeScene(count);
      live = liveParticles(scene);
      auto start = std::chrono::steady_clock::now();
      U64 particleSteps = 0;
      for (int i = 0; i < Steps; i++)
      {
         particleSteps += liveParticles(scene);
         scene.graph->integrateStep(Step, nullptr);
      }
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      dropScene(scene);
      return ns / double(particleSteps);
   }

   void engineFrame(Scene& scene)
   {
      scene.graph->integrateStep(Step, nullptr);
      glViewport(0, 0, Width, Height);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // Bottom is Height and top is 0, so y runs downwards and one world unit covers one pixel,
      // matching the rectangle given to drawScene.
      glOrtho(0, Width, Height, 0, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      scene.graph->drawScene(RectF(0, 0, Width, Height), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
      SDL_GL_SwapWindow(gEngine.gl.window);
   }

   double engineDrawMs()
   {
      Scene scene = makeScene(DrawCount);
      const double ms = bench::millisecondsPerFrame([&scene](int) { engineFrame(scene); }, Frames);
      // The figure is already taken here; this waits for queued drawing to end before the scene is
      // dropped.
      glFinish();
      dropScene(scene);
      return ms;
   }

   // Builds a working copy of the LÖVE program beside its own dot image, painted by the same
   // function as the engine's. File errors land in the error code instead of throwing, so a failed
   // copy does not stop the engine's measurements.
   std::string loveFolder(const std::string& work)
   {
      const std::string source = std::string(VELMIRA_BENCH_SOURCE_DIR) + "/love-particles";
      const std::string folder = work + "/love-particles";
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      for (const char* name : {"main.lua", "conf.lua"})
         std::filesystem::copy_file(source + "/" + name, folder + "/" + name,
                                    std::filesystem::copy_options::overwrite_existing, error);
      writeParticle(folder + "/particle.png");
      return folder;
   }

   // Zero or less means no figure yet, or a run that gave none, so it never wins as the minimum:
   // best(0, 12) is 12, best(12, 0) is 12 and best(12, 9) is 9.
   double best(double a, double b)
   {
      if (a <= 0.0)
         return b;
      if (b <= 0.0)
         return a;
      return std::min(a, b);
   }

   // Benchmark functions receive only their State, so the scene is passed through this global.
   // main must fill it before running the benchmarks.
   Scene gDrawScene;

   void BM_ParticleDrawFrame(benchmark::State& state)
   {
      for (auto _ : state)
         engineFrame(gDrawScene);
      glFinish();
   }
}

BENCHMARK(BM_ParticleDrawFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!gEngine.start("particle bench", "particles", Width, Height))
      return 1;
   const std::string& work = gEngine.work;
   // The image must exist before the datablock that names it is declared below.
   writeParticle("game/dot.png");
   gResourceManager->setModPaths("game");
   Con::evalString("$pref::K2D::warnSceneOccupancy = false;"
                   "datablock k2dImageMapDatablock(Dot) { imageName = \"game/dot\"; imageMode = FULL; };");
   // The script's result is not checked directly; a missing name shows that the datablock failed
   // to register.
   if (!Sim::lookupObject("Dot"))
   {
      std::fprintf(stderr, "particle bench: the image map did not compile\n");
      return 1;
   }
   // A fixed seed starts the engine's random sequence from the same point on each run.
   K2D::randomGenerator().reseed(1);
   const std::string folder = loveFolder(work);

   for (int count : {10000, 50000, 100000})
   {
      double engine = 0.0, love = 0.0;
      U32 live = 0;
      for (int round = 0; round < Rounds; round++)
      {
         engine = best(engine, engineUpdateNs(count, live));
         love = best(love, bench::loveNumber(folder,
                                             "MODE=update N=" + std::to_string(count) +
                                                " STEPS=" + std::to_string(Steps),
                                             "ns/particle-step="));
      }
      // love stays at 0 when no round produced a figure, and this test also keeps the ratio from
      // dividing by zero.
      if (love > 0.0)
         std::printf("particle update, %d particles (%u live) x %d steps: engine %.1f ns/particle-step, LOVE 11.4 "
                     "%.1f ns/particle-step, ratio engine/LOVE %.2f\n",
                     count, live, Steps, engine, love, engine / love);
      else
         std::printf("particle update, %d particles (%u live) x %d steps: engine %.1f ns/particle-step; LOVE (love) "
                     "did not run\n",
                     count, live, Steps, engine);
      std::fflush(stdout);
   }

   double engineDraw = 0.0, loveDraw = 0.0;
   for (int round = 0; round < Rounds; round++)
   {
      engineDraw = best(engineDraw, engineDrawMs());
      loveDraw = best(loveDraw, bench::loveMsPerFrame(folder, "MODE=draw N=" + std::to_string(DrawCount) +
                                                                 " FRAMES=" + std::to_string(Frames)));
   }
   if (loveDraw > 0.0)
      std::printf("particle drawing, %d particles, 800x600 offscreen, %d frames of update + draw + swap: engine %.2f "
                  "ms/frame, LOVE 11.4 %.2f ms/frame, ratio engine/LOVE %.2f\n",
                  DrawCount, Frames, engineDraw, loveDraw, engineDraw / loveDraw);
   else
      std::printf("particle drawing, %d particles: engine %.2f ms/frame; LOVE (love) did not run\n", DrawCount,
                  engineDraw);
   std::fflush(stdout);

   gDrawScene = makeScene(DrawCount);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The scene goes before the engine stops, while the simulation it was added to is still up.
   dropScene(gDrawScene);

   gEngine.stop();
   return 0;
}
