// Compiling image maps of many small frames: sheets of 8x8 cells with 1,024,
// 4,096 and 16,384 frames, cut and packed onto texture pages (the sheet is
// loaded, cut into cells, and every page layout is searched as at start-up;
// no textures are built). Printed per sheet: the compile time with the
// hardware's texture size limit (one page) and with a 256-texel limit (many
// pages). There is no outside program that packs by the same rules, so the
// figures stand alone; the unit tests hold the layouts themselves.
#include "K2D/k2dImageMapDatablock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "qgl/gBitmap.h"
#include "qgl/textureManager.h"

#include "sceneEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace
{
   bench::SceneEngine gEngine;

   // A sheet of side x side texels in 8x8 cells, each cell its own colour.
   void writeSheet(const std::string& path, U32 side)
   {
      GBitmap bitmap(side, side, false, GBitmap::RGBA);
      for (U32 y = 0; y < side; y++)
         for (U32 x = 0; x < side; x++)
         {
            U8* t = bitmap.getTexelAddress(x, y);
            t[0] = U8(x / 8 * 5);
            t[1] = U8(y / 8 * 3);
            t[2] = U8((x ^ y) & 255);
            t[3] = 255;
         }
      FileStream stream;
      if (stream.openPath(path.c_str(), 1))
         bitmap.savePng(stream);
   }

   // Declares (and so compiles) an image map of the sheet; the time taken in
   // milliseconds, or -1 when it did not compile.
   double compileMs(const std::string& sheet, S32 limit, U32* pages)
   {
      static U32 serial = 0;
      char name[64];
      std::snprintf(name, sizeof(name), "PackBench%u", ++serial);
      char script[512];
      std::snprintf(script, sizeof(script),
                    "$pref::K2D::imageMapFixedMaxTextureSize = %d;"
                    "datablock k2dImageMapDatablock(%s) { imageName = \"%s\"; cellWidth = 8; cellHeight = 8; "
                    "filterPad = 0; preload = false; };",
                    limit, name, sheet.c_str());
      auto start = std::chrono::steady_clock::now();
      Con::evalString(script);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      k2dImageMapDatablock* map = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
      if (!map)
         return -1.0;
      *pages = map->getPageCount();
      map->dispose();
      return ms;
   }

   void BM_Pack4096Frames(benchmark::State& state)
   {
      U32 pages = 0;
      for (auto _ : state)
         compileMs("game/sheet512", 0, &pages);
   }
}

BENCHMARK(BM_Pack4096Frames)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!gEngine.start("packing bench", "packing", 64, 64, bench::CompatibilityProfile))
      return 1;
   for (U32 side : {256u, 512u, 1024u})
      writeSheet("game/sheet" + std::to_string(side) + ".png", side);
   gResourceManager->setModPaths("game");
   Con::evalString("$pref::K2D::imageMapFixedMaxTextureError = 1;");

   for (U32 side : {256u, 512u, 1024u})
   {
      const std::string sheet = "game/sheet" + std::to_string(side);
      const U32 frames = (side / 8) * (side / 8);
      U32 onePage = 0, manyPages = 0;
      double hardware = compileMs(sheet, 0, &onePage);
      double small = compileMs(sheet, 256, &manyPages);
      std::printf("%u frames of 8x8 (%ux%u sheet): compile %.1f ms at the hardware limit (%u page%s), %.1f ms with "
                  "256-texel pages (%u pages)\n",
                  frames, side, side, hardware, onePage, onePage == 1 ? "" : "s", small, manyPages);
   }
   std::fflush(stdout);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gEngine.stop();
   return 0;
}
