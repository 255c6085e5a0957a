// Chunked sprites: an 800x600 scene window filled by a chunked sprite of a
// 512 x 256 image (two 256 x 256 chunks) repeated 64 x 64 times (8,192
// chunk quads, all in view), side by side with a tile layer of the same
// 8,192 quads (128 x 64 tiles of a 16-frame image map) over the same
// window; then the same sprite at the most repeats (256 x 256, copies of
// about three pixels, drawn from the image reduced to their size). Each is
// drawn (scene frame, window render, swap) into an offscreen GL context.
// Prints each one's best round in ms per frame, their ratio, and what the
// process grew by while each scene was made and drawn.
#include "K2D/k2dChunkedImageDatablock.h"
#include "K2D/k2dChunkedSprite.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneWindow.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "gui/core/guiControl.h"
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
#include <string>
#include <unistd.h>

namespace
{
   const int Frames = 100;
   const int Rounds = 3;
   const float Step = 1.0f / 60.0f;
   const int Width = 800, Height = 600;

   bench::SceneEngine gEngine;

   // Every texel its own opaque colour.
   void writeImage(const std::string& path, U32 w, U32 h)
   {
      GBitmap image(w, h, false, GBitmap::RGBA);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
         {
            U8* t = image.getTexelAddress(x, y);
            t[0] = U8(x);
            t[1] = U8(y);
            t[2] = U8(40 + (x >> 4) + (y >> 4));
            t[3] = 255;
         }
      FileStream stream;
      if (stream.openPath(path.c_str(), 1))
         image.savePng(stream);
   }

   // The resident size of the process, in megabytes.
   double residentMB()
   {
      long pages = 0, resident = 0;
      FILE* file = std::fopen("/proc/self/statm", "r");
      if (!file)
         return 0.0;
      if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
         resident = 0;
      std::fclose(file);
      return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
   }

   struct Scene
   {
      k2dSceneGraph* graph = nullptr;
      k2dSceneWindow* window = nullptr;
   };

   Scene makeScene()
   {
      Scene scene;
      scene.graph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
      scene.graph->addToSim();
      scene.window = new (__FILE__, (U32)__LINE__) k2dSceneWindow;
      scene.window->mExtent.set(Width, Height);
      scene.window->mProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject("ChunkBenchProfile"));
      scene.window->addToSim();
      scene.window->setSceneGraph(scene.graph);
      scene.window->setCurrentCameraArea(RectF(0, 0, F32(Width), F32(Height)));
      return scene;
   }

   Scene spriteScene(U32 repeat)
   {
      Scene scene = makeScene();
      k2dChunkedSprite* sprite = new (__FILE__, (U32)__LINE__) k2dChunkedSprite;
      sprite->addToSim();
      sprite->setSize(Point2F(F32(Width), F32(Height)));
      sprite->setPosition(Point2F(F32(Width) * 0.5f, F32(Height) * 0.5f));
      sprite->setChunkedImage("BenchChunks");
      sprite->setRepeat(repeat, repeat);
      scene.graph->addToScene(sprite);
      sprite->updateSpatialConfig(true);
      return scene;
   }

   Scene tileScene()
   {
      Scene scene = makeScene();
      k2dTileMap* map = scene.graph->getGlobalTileMap();
      const U32 columns = 128, rows = 64;
      k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(
         SimId(map->createTileLayer(columns, rows, F32(Width) / columns, F32(Height) / rows))));
      layer->setSize(Point2F(F32(Width), F32(Height)));
      layer->setPosition(Point2F(F32(Width) * 0.5f, F32(Height) * 0.5f));
      for (U32 j = 0; j < rows; j++)
         for (U32 i = 0; i < columns; i++)
            layer->setStaticTile(i, j, "BenchTiles", (i + j) % 16);
      layer->updateSpatialConfig(true);
      return scene;
   }

   void frame(const Scene& scene)
   {
      scene.graph->processFrame(Step);
      qgl::setViewport(RectI(0, 0, Width, Height));
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      scene.window->onRender(Point2I(0, 0), RectI(0, 0, Width, Height));
      SDL_GL_SwapWindow(gEngine.gl.window);
      // The frame counts once GL has drawn it (the driver may queue it).
      glFinish();
   }

   // Best round in ms per frame.
   double bestMs(const Scene& scene)
   {
      double best = 1e30;
      for (int round = 0; round < Rounds; round++)
      {
         best = std::min(best, bench::millisecondsPerFrame([&scene](int) { frame(scene); }, Frames));
         glFinish();
      }
      return best;
   }

   struct Measure
   {
      double ms, grownMB;
   };

   template <typename Make>
   Measure measure(Make make)
   {
      const double before = residentMB();
      Scene scene = make();
      for (int i = 0; i < 10; i++)
         frame(scene);
      glFinish();
      const double grown = residentMB() - before;
      const double ms = bestMs(scene);
      scene.window->dispose();
      scene.graph->dispose();
      return {ms, grown};
   }

   Scene gScene;

   void BM_ChunkedSprite64(benchmark::State& state)
   {
      for (auto _ : state)
         frame(gScene);
      glFinish();
   }
}

BENCHMARK(BM_ChunkedSprite64)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!gEngine.start("chunked sprite bench", "chunks", Width, Height))
      return 1;
   writeImage("game/chunks.png", 512, 256);
   writeImage("game/tiles.png", 64, 64);
   gResourceManager->setModPaths("game");
   Con::evalString("$pref::K2D::warnSceneOccupancy = false;"
                   "new GuiControlProfile(ChunkBenchProfile) { modal = true; };"
                   "datablock k2dChunkedImageDatablock(BenchChunks) { imageName = \"game/chunks\"; };"
                   "datablock k2dImageMapDatablock(BenchTiles) { imageName = \"game/tiles\"; imageMode = CELL;"
                   "  cellWidth = 16; cellHeight = 16; filterMode = NONE; filterPad = false; };");
   if (!Sim::lookupObject("BenchChunks") || !Sim::lookupObject("BenchTiles"))
   {
      std::fprintf(stderr, "chunked sprite bench: the datablocks did not register\n");
      return 1;
   }

   const Measure tiles = measure(tileScene);
   const Measure sprite = measure([] { return spriteScene(64); });
   const Measure cap = measure([] { return spriteScene(256); });
   std::printf("800x600 offscreen, best of %d rounds of %d frames of update + draw + swap:\n"
               "  chunked sprite 64 x 64 copies (8,192 chunk quads): %.3f ms/frame, +%.1f MB\n"
               "  tile layer of 128 x 64 tiles (8,192 quads):        %.3f ms/frame, +%.1f MB\n"
               "  ratio sprite/tile layer %.2f\n"
               "  chunked sprite 256 x 256 copies (131,072 chunks):  %.3f ms/frame, +%.1f MB\n",
               Rounds, Frames, sprite.ms, sprite.grownMB, tiles.ms, tiles.grownMB, sprite.ms / tiles.ms, cap.ms,
               cap.grownMB);
   std::fflush(stdout);

   gScene = spriteScene(64);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gScene.window->dispose();
   gScene.graph->dispose();
   gEngine.stop();
   return 0;
}
