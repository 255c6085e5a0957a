// Tile layers: an 800x600 scene window showing 80x60 tiles of 10 units,
// panning 3 units a frame with wrap, over a 64x64 and a 1024x1024 grid
// (tile (i, j) shows frame (i + j) % 16 of a 16-frame image map): the cost
// follows the visible tiles, not the grid. Each is drawn (scene frame, window
// render, swap) into an offscreen GL context, side by side with LÖVE 11.4
// filling a SpriteBatch with the same visible tiles each frame
// (bench/love-tiles). Then the collision lists the layer hands 1,000 bodies
// (each over about 2x2 tiles), per 1,000 gathers. Prints each side's best
// round in ms per frame and their ratio.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace
{
   // Frames in a timed round. The LÖVE side gets the same number through FRAMES, so both averages
   // cover equally many frames.
   const int Frames = 100;
   const int Rounds = 3;
   // Simulated time per frame is fixed, so the pan covers the same distance each frame however
   // long a frame really takes.
   const float Step = 1.0f / 60.0f;
   const int Width = 800, Height = 600;
   const F32 TileSize = 10.0f;

   bench::SceneEngine gEngine;

   void writeSheet(const std::string& path)
   {
      GBitmap sheet(64, 64, false, GBitmap::RGBA);
      for (U32 y = 0; y < 64; y++)
         for (U32 x = 0; x < 64; x++)
         {
            // Cells are numbered row by row, four to a row: pixel (20, 35) gives (35 / 16) * 4 +
            // 20 / 16 = 9.
            const U32 f = (y / 16) * 4 + x / 16;
            U8* t = sheet.getTexelAddress(x, y);
            // Each cell gets its own flat colour. With f at its highest, 15, red is 235 and green
            // is 50, so no channel leaves the range of a byte.
            t[0] = U8(40 + 13 * f);
            t[1] = U8(230 - 12 * f);
            t[2] = U8(120 + 7 * (f % 5));
            t[3] = 255;
         }
      FileStream stream;
      if (stream.openPath(path.c_str(), 1))
         sheet.savePng(stream);
   }

   // Plain pointers to one scene's objects. Copying a Level copies only the pointers, which is how
   // main hands the large level to gLevel; whoever holds the last copy disposes of the window and
   // then the graph.
   struct Level
   {
      k2dSceneGraph* graph = nullptr;
      k2dTileLayer* layer = nullptr;
      k2dSceneWindow* window = nullptr;
   };

   // Builds a panning layer with its scene and window. The names TileSheet and TileBenchProfile
   // are looked up here, so main's script must have run first.
   Level makeLevel(U32 grid)
   {
      Level level;
      level.graph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
      level.graph->addToSim();
      k2dTileMap* map = level.graph->getGlobalTileMap();
      level.layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(grid, grid, TileSize, TileSize))));
      level.layer->setSize(Point2F(F32(Width), F32(Height)));
      // The position is the layer's centre: 800x600 around (400, 300) covers the camera area
      // exactly. The layer keeps this size for every grid, so 80x60 tiles show whether it holds
      // 64x64 or 1024x1024.
      level.layer->setPosition(Point2F(F32(Width) * 0.5f, F32(Height) * 0.5f));
      level.layer->setWrap(true, true);
      // The pan speed is per second: 3 / (1/60) is 180 units a second, which is 3 units in each
      // step.
      level.layer->setAutoPan(3.0f / Step, 0.0f);
      for (U32 j = 0; j < grid; j++)
         for (U32 i = 0; i < grid; i++)
            level.layer->setStaticTile(i, j, "TileSheet", (i + j) % 16);
      level.layer->updateSpatialConfig(true);
      level.window = new (__FILE__, (U32)__LINE__) k2dSceneWindow;
      level.window->mExtent.set(Width, Height);
      level.window->mProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject("TileBenchProfile"));
      level.window->addToSim();
      level.window->setSceneGraph(level.graph);
      // The camera area has as many units as the window has pixels, so a tile covers 10x10 pixels.
      level.window->setCurrentCameraArea(RectF(0, 0, F32(Width), F32(Height)));
      level.graph->processFrame(Step);
      return level;
   }

   // One whole frame, used by both engineMs and the registered benchmark so that their figures
   // describe the same work.
   void engineFrame(const Level& level)
   {
      level.graph->processFrame(Step);
      // The window is rendered directly, not through a canvas, so the viewport and the clear are
      // done here.
      qgl::setViewport(RectI(0, 0, Width, Height));
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      level.window->onRender(Point2I(0, 0), RectI(0, 0, Width, Height));
      SDL_GL_SwapWindow(gEngine.gl.window);
   }

   double engineMs(const Level& level, int frames)
   {
      const double ms = bench::millisecondsPerFrame([&level](int) { engineFrame(level); }, frames);
      // Runs after the figure is taken, so drawing still queued does not spill into whatever is
      // timed next.
      glFinish();
      return ms;
   }

   // Sets up a folder with the scripts and the same sheet the engine draws, then runs LÖVE on it.
   // File errors go into error instead of throwing; main treats a result of zero or less as a run
   // that did not happen.
   double loveMs(const std::string& work, U32 grid)
   {
      const std::string source = std::string(VELMIRA_BENCH_SOURCE_DIR) + "/love-tiles";
      const std::string folder = work + "/love-tiles";
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      // Every round and both grids reuse this folder, so existing copies must be overwritten.
      for (const char* name : {"main.lua", "conf.lua"})
         std::filesystem::copy_file(source + "/" + name, folder + "/" + name,
                                    std::filesystem::copy_options::overwrite_existing, error);
      writeSheet(folder + "/sheet.png");
      return bench::loveMsPerFrame(folder, "GRID=" + std::to_string(grid) + " FRAMES=" + std::to_string(Frames));
   }

   // Milliseconds per 1,000 collision gathers of bodies spread over the view.
   double gatherMs(const Level& level)
   {
      std::mt19937 random(3);
      // The upper bounds of 780 and 580 keep each 16-unit box inside the view: 780 + 16 = 796.
      std::uniform_real_distribution<float> px(0.0f, F32(Width) - 20.0f), py(0.0f, F32(Height) - 20.0f);
      std::vector<RectF> areas;
      for (int i = 0; i < 1000; i++)
         areas.push_back(RectF(px(random), py(random), 16.0f, 16.0f));
      // Covers the whole layer only for the 64x64 grid, the one main passes in. It is done before
      // the clock starts.
      for (U32 x = 0; x < 64; x++)
         for (U32 y = 0; y < 64; y++)
            level.layer->setTileCollisionActive(x, y, true);
      // The sum gives the gathered lists a use and shows whether the loop found anything at all.
      size_t listed = 0;
      const auto start = std::chrono::steady_clock::now();
      const int passes = 50;
      for (int pass = 0; pass < passes; pass++)
      {
         // One step per pass is inside the timing, so its cost is spread over that pass's 1,000
         // gathers.
         level.graph->integrateStep(Step, nullptr);
         for (const RectF& area : areas)
            listed += level.layer->getCollisionPhysicsList(area).size();
      }
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (listed == 0)
         std::fprintf(stderr, "tile bench: no collision records listed\n");
      // 50 passes make 50,000 gathers; dividing by the passes leaves the time for 1,000.
      return ms / passes;
   }

   // Empty until main stores the 1024 level in it, which happens before the registered benchmark
   // runs.
   Level gLevel;

   void BM_TileLayerFrame1024(benchmark::State& state)
   {
      for (auto _ : state)
         engineFrame(gLevel);
      glFinish();
   }
}

// Registration only records the function. The fixed 30 iterations replace the library's own search
// for a count.
BENCHMARK(BM_TileLayerFrame1024)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!gEngine.start("tile bench", "tiles", Width, Height))
      return 1;
   const std::string& work = gEngine.work;
   writeSheet("game/tiles.png");
   gResourceManager->setModPaths("game");
   // Cells of 16x16 cut the 64x64 sheet into 16 frames, matching the % 16 in makeLevel.
   Con::evalString("$pref::K2D::warnSceneOccupancy = false;"
                   "new GuiControlProfile(TileBenchProfile) { modal = true; };"
                   "datablock k2dImageMapDatablock(TileSheet) { imageName = \"game/tiles\"; imageMode = CELL;"
                   "  cellWidth = 16; cellHeight = 16; filterMode = NONE; filterPad = false; };");
   if (!Sim::lookupObject("TileSheet"))
   {
      std::fprintf(stderr, "tile bench: the image map did not register\n");
      return 1;
   }

   std::string lines;
   for (U32 grid : {64u, 1024u})
   {
      Level level = makeLevel(grid);
      engineMs(level, 20);   // warm up
      double engine = 0.0, love = 0.0;
      // The two sides take turns within a round, so a slow spell of the machine is less likely to
      // hit just one of them.
      for (int round = 0; round < Rounds; round++)
      {
         const double e = engineMs(level, Frames);
         const double l = loveMs(work, grid);
         // The first round sets the minimum, since starting from 0.0 would keep it at zero. A LÖVE
         // result of zero or less pulls love down with it and selects the line without a ratio.
         engine = round == 0 ? e : std::min(engine, e);
         love = round == 0 ? l : std::min(love, l);
      }
      char line[400];
      if (love > 0.0)
         std::snprintf(line, sizeof(line),
                       "%ux%u grid, 80x60 visible tiles panning with wrap, 800x600 offscreen, best of %d rounds of %d "
                       "frames of update + draw + swap: engine %.3f ms/frame (%u tiles drawn), LOVE 11.4 SpriteBatch "
                       "%.3f ms/frame, ratio engine/LOVE %.2f\n",
                       grid, grid, Rounds, Frames, engine, level.layer->getLastDrawnTiles(), love, engine / love);
      else
         std::snprintf(line, sizeof(line),
                       "%ux%u grid, 80x60 visible tiles: engine %.3f ms/frame (%u tiles drawn); LOVE (love) did not "
                       "run\n",
                       grid, grid, engine, level.layer->getLastDrawnTiles());
      lines += line;
      // The small level is finished with after the gathers and is disposed of here; the large one
      // lives on for the registered benchmark.
      if (grid == 64u)
      {
         char gather[200];
         std::snprintf(gather, sizeof(gather), "collision lists of 1,000 bodies over a 64x64 tile layer: %.3f ms per "
                                               "1,000 gathers\n",
                       gatherMs(level));
         lines += gather;
         level.window->dispose();
         level.graph->dispose();
      }
      else
         gLevel = level;
   }
   // Printed and flushed before the library starts its own report, so the two do not mix.
   std::printf("%s", lines.c_str());
   std::fflush(stdout);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   // The scene objects go before the engine that owns the GL context is stopped.
   gLevel.window->dispose();
   gLevel.graph->dispose();
   gEngine.stop();
   return 0;
}
