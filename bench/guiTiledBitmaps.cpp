// Frame time of a bitmap control filling a 640 x 480 part of the canvas,
// offscreen (SDL's offscreen driver with Mesa): a 1 x 1 and a 4 x 4 bitmap
// wrapped (tiled over the control) beside the same control stretching the
// bitmap, and a chunked bitmap control tiling a 1 x 1 bitmap beside it
// stretched. Then patterns whose sides are not powers of two (3 x 3, 7 x 1,
// 3 x 1) wrapped over the whole 1920 x 1080 canvas beside the same picture
// stretched, with the driver's textures of any size and again as a driver
// that takes only powers of two. Only the tiles that show are drawn, as a
// few quads over many tiles each, so a wrapped bitmap should take less than
// twice the frame of the stretched one; the ratios are printed.
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "gui/game/guiChunkedBitmapCtrl.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include "benchUtil.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
   const int kWidth = 1920, kHeight = 1080;

   bench::GLWindow gGL;
   GuiCanvas* gBenchCanvas = nullptr;

   // An opaque w x h pattern written as a PNG file.
   bool writePattern(const char* path, U32 w, U32 h)
   {
      GBitmap bitmap(w, h, false, GBitmap::RGBA);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
         {
            U8* t = bitmap.getTexelAddress(x, y);
            t[0] = U8(40 + 50 * x);
            t[1] = U8(30 + 40 * y);
            t[2] = 120;
            t[3] = 255;
         }
      std::vector<U8> buffer(1 << 16);
      MemStream stream(U32(buffer.size()), buffer.data(), false, true);
      if (!bitmap.savePng(stream))
         return false;
      FILE* file = std::fopen(path, "wb");
      if (!file)
         return false;
      std::fwrite(buffer.data(), 1, stream.tell(), file);
      std::fclose(file);
      return true;
   }

   // A screen holding one control made by script, the size of the canvas.
   GuiControl* show(const std::string& control)
   {
      std::string id = Con::evalString(("return new GuiControl() { Position = \"0 0\"; Extent = \"640 480\"; " +
                                        control + " };")
                                          .c_str());
      GuiControl* screen = dynamic_cast<GuiControl*>(Sim::findObject(id.c_str()));
      if (screen)
         gBenchCanvas->setContent(screen);
      return screen;
   }

   void frame(int)
   {
      gBenchCanvas->drawFrame(false, false);
      glFinish();
   }

   // Best of three runs of frames frames, in milliseconds per frame.
   double msPerFrame(const std::string& control, int frames)
   {
      GuiControl* screen = show(control);
      if (!screen)
         return 0.0;
      bench::millisecondsPerFrame(frame, 10);
      double best = 1e30;
      for (int run = 0; run < 3; run++)
         best = std::min(best, bench::millisecondsPerFrame(frame, frames));
      screen->dispose();
      return best;
   }

   std::string bitmapCtrl(const char* bitmap, bool wrap, const char* extent = "640 480")
   {
      return std::string("new GuiBitmapCtrl() { Position = \"0 0\"; Extent = \"") + extent + "\"; bitmap = \"" +
             bitmap + "\"; wrap = " + (wrap ? "true" : "false") + "; };";
   }

   std::string chunkedCtrl(const char* bitmap, bool tile, const char* extent = "640 480")
   {
      return std::string("new GuiChunkedBitmapCtrl() { Position = \"0 0\"; Extent = \"") + extent +
             "\"; bitmap = \"" + bitmap + "\"; tile = " + (tile ? "true" : "false") + "; };";
   }

   void BM_WrappedBitmap1x1(benchmark::State& state)
   {
      GuiControl* screen = show(bitmapCtrl("benchtiles/one", state.range(0) != 0));
      int i = 0;
      for (auto _ : state)
         frame(i++);
      state.SetItemsProcessed(state.iterations());
      screen->dispose();
   }
}

BENCHMARK(BM_WrappedBitmap1x1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();
   ResourceManager::create();
   GBitmap::registerResourceTypes();
   Platform::makeDirectories("benchtiles/");
   gResourceManager->setModPaths("benchtiles");
   if (!writePattern("benchtiles/one.png", 1, 1) || !writePattern("benchtiles/four.png", 4, 4) ||
       !writePattern("benchtiles/p33.png", 3, 3) || !writePattern("benchtiles/p71.png", 7, 1) ||
       !writePattern("benchtiles/p31.png", 3, 1))
      return 1;

   if (!gGL.open("tiled bitmap bench", kWidth, kHeight, bench::CompatibilityProfile | bench::DoubleBuffer, true))
      return 1;
   Platform::storeWindowExtent(kWidth, kHeight);
   gPlatformState.renderingContext = gGL.context;
   renderingAllowed = true;
   TextureManager::create();
   Con::evalString("new GuiControlProfile(GuiDefaultProfile) { modal = true; };");
   gBenchCanvas = new GuiCanvas();
   if (!gBenchCanvas->addToSim("Canvas"))
      return 1;
   gCanvas = gBenchCanvas;

   const int frames = 100;
   const double stretched1 = msPerFrame(bitmapCtrl("benchtiles/one", false), frames);
   const double wrapped1 = msPerFrame(bitmapCtrl("benchtiles/one", true), frames);
   const double stretched4 = msPerFrame(bitmapCtrl("benchtiles/four", false), frames);
   const double wrapped4 = msPerFrame(bitmapCtrl("benchtiles/four", true), frames);
   const double chunkStretched = msPerFrame(chunkedCtrl("benchtiles/one", false), frames);
   const double chunkTiled = msPerFrame(chunkedCtrl("benchtiles/one", true), frames);
   std::printf("GuiBitmapCtrl over 640x480, offscreen, per frame: 1 x 1 stretched %.3f ms, wrapped %.3f ms, "
               "wrapped / stretched x%.2f (should stay below 2); 4 x 4 stretched %.3f ms, wrapped %.3f ms, x%.2f\n",
               stretched1, wrapped1, wrapped1 / stretched1, stretched4, wrapped4, wrapped4 / stretched4);
   std::printf("GuiChunkedBitmapCtrl over 640x480, 1 x 1: stretched %.3f ms, tiled %.3f ms, tiled / stretched "
               "x%.2f\n",
               chunkStretched, chunkTiled, chunkTiled / chunkStretched);

   // Patterns whose sides are not powers of two over 1920 x 1080 (a tile per
   // 3 x 3 pixels is 230,400 tiles).
   const bool anySize = gGLCaps.textureNonPowerOfTwo;
   for (bool driver : {anySize, false})
   {
      gGLCaps.textureNonPowerOfTwo = driver;
      const char* full = "1920 1080";
      for (const char* picture : {"benchtiles/p33", "benchtiles/p71", "benchtiles/p31"})
      {
         const double stretched = msPerFrame(bitmapCtrl(picture, false, full), frames);
         const double wrapped = msPerFrame(bitmapCtrl(picture, true, full), frames);
         const double tiled = msPerFrame(chunkedCtrl(picture, true, full), frames);
         std::printf("%s over 1920x1080, %s: stretched %.3f ms, wrapped %.3f ms (x%.2f), chunked tiled %.3f ms "
                     "(x%.2f)\n",
                     picture + 11, driver ? "textures of any size" : "power-of-two textures only", stretched, wrapped,
                     wrapped / stretched, tiled, tiled / stretched);
      }
      if (!anySize)
         break;
   }
   gGLCaps.textureNonPowerOfTwo = anySize;

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gBenchCanvas->dispose();
   gCanvas = nullptr;
   TextureManager::preDestroy();
   TextureManager::destroy();
   gPlatformState.renderingContext = nullptr;
   gGL.close();
   ResourceManager::destroy();
   Sim::stopSim();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
