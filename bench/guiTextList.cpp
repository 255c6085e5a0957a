// Frame time of a text list inside a scroll control, offscreen (SDL's
// offscreen driver with Mesa): 1,000 rows beside 100,000 rows, the same
// 400 x 300 view scrolled to the middle. Drawing visits only the rows that
// meet the view, so both frames should cost about the same; the ratio of
// the two is printed.
//
// Then filling and clearing an awake list with fitParentWidth off (its cell
// as wide as the widest row): the cost per row of 1,000 rows beside 100,000,
// which should stay flat as the list grows; the ratio is printed.
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include "benchUtil.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
   const int kWidth = 800, kHeight = 600;

   bench::GLWindow gGL;
   GuiCanvas* gBenchCanvas = nullptr;
   GuiControl* gSmall = nullptr;
   GuiControl* gLarge = nullptr;

   // Maps the font family the profile names to DejaVu Sans.
   void pinFont()
   {
      std::string dir = "/tmp/velmira-fc-bench-" + std::to_string(getuid());
      std::string conf = dir + ".conf";
      if (FILE* file = std::fopen(conf.c_str(), "wb"))
      {
         std::fprintf(file,
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                      "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>%s-cache</cachedir>\n"
                      "<alias><family>Arial</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                      "</fontconfig>\n",
                      dir.c_str());
         std::fclose(file);
         setenv("FONTCONFIG_FILE", conf.c_str(), 1);
      }
   }

   GuiControl* buildList(int rows)
   {
      GuiControl* content = new GuiControl();
      content->addToSim();
      GuiScrollCtrl* scroll = new GuiScrollCtrl();
      scroll->setProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchList")));
      scroll->mExtent.set(400, 300);
      scroll->mForceHScrollBar = GuiScrollCtrl::AlwaysOff;
      scroll->addToSim();
      content->addObject(scroll);
      GuiTextListCtrl* list = new GuiTextListCtrl();
      list->setProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchList")));
      list->addToSim();
      scroll->addObject(list);
      for (int i = 0; i < rows; i++)
         list->addRowEntry(i, ("row " + std::to_string(i) + "\tcolumn two").c_str());
      return content;
   }

   void show(GuiControl* content)
   {
      gBenchCanvas->setContent(content);
      GuiScrollCtrl* scroll = static_cast<GuiScrollCtrl*>(content->at(0));
      GuiTextListCtrl* list = static_cast<GuiTextListCtrl*>(scroll->at(0));
      scroll->updateLayout();
      scroll->scrollToPosition(0, list->getExtent().y / 2);
   }

   void frame(int)
   {
      gBenchCanvas->drawFrame(false, false);
      glFinish();
   }

   void BM_TextList1000Rows(benchmark::State& state)
   {
      show(gSmall);
      int i = 0;
      for (auto _ : state)
         frame(i++);
   }

   void BM_TextList100000Rows(benchmark::State& state)
   {
      show(gLarge);
      int i = 0;
      for (auto _ : state)
         frame(i++);
   }

   // An awake list whose width follows its widest row, in its own screen.
   GuiTextListCtrl* unfittedList()
   {
      GuiControl* content = new GuiControl();
      content->addToSim();
      GuiTextListCtrl* list = new GuiTextListCtrl();
      list->setProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchList")));
      list->mFitParentWidth = false;
      list->addToSim();
      content->addObject(list);
      gBenchCanvas->setContent(content);
      return list;
   }

   // Microseconds per row to fill the list with rows rows, then to clear it.
   void fillAndClear(GuiTextListCtrl* list, int rows, double& fillUs, double& clearUs)
   {
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < rows; i++)
         list->addRowEntry(i, ("row " + std::to_string(i) + "\tcolumn two").c_str());
      auto t1 = std::chrono::steady_clock::now();
      list->clear();
      auto t2 = std::chrono::steady_clock::now();
      fillUs = std::chrono::duration<double, std::micro>(t1 - t0).count() / rows;
      clearUs = std::chrono::duration<double, std::micro>(t2 - t1).count() / rows;
   }

   void BM_FillAndClear(benchmark::State& state)
   {
      GuiTextListCtrl* list = unfittedList();
      double fill = 0, clear = 0;
      for (auto _ : state)
         fillAndClear(list, int(state.range(0)), fill, clear);
      state.SetItemsProcessed(state.iterations() * state.range(0));
      list->getParent()->dispose();
   }

   double millisecondsPerFrame(int frames)
   {
      for (int i = 0; i < 20; i++)
         frame(i);
      return bench::millisecondsPerFrame(frame, frames);
   }
}

BENCHMARK(BM_TextList1000Rows);
BENCHMARK(BM_TextList100000Rows);
BENCHMARK(BM_FillAndClear)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   pinFont();
   Platform::createFontContext();
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();
   ResourceManager::create();
   GBitmap::registerResourceTypes();
   GFont::registerResourceType();
   // The font cache lives in a mod folder of the working directory.
   Platform::makeDirectories("benchfonts/cache/");
   gResourceManager->setModPaths("benchfonts");
   Con::writeVariable("$GUI::fontCacheDirectory", "benchfonts/cache");

   if (!gGL.open("text list bench", kWidth, kHeight, bench::CompatibilityProfile | bench::DoubleBuffer))
      return 1;
   Platform::storeWindowExtent(kWidth, kHeight);
   gPlatformState.renderingContext = gGL.context;
   renderingAllowed = true;
   TextureManager::create();

   Con::evalString("new GuiControlProfile(GuiDefaultProfile) { modal = true; };"
                   "new GuiControlProfile(BenchList) { modal = true; fontType = \"Arial\"; fontSize = 14;"
                   " borderThickness = 1; fontColor = \"255 255 255 255\"; };");
   gBenchCanvas = new GuiCanvas();
   if (!gBenchCanvas->addToSim("Canvas"))
      return 1;
   gCanvas = gBenchCanvas;
   gSmall = buildList(1000);
   gLarge = buildList(100000);

   show(gSmall);
   bool font = dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchList"))->getFont() != nullptr;
   const int frames = 300;
   double small = millisecondsPerFrame(frames);
   show(gLarge);
   double large = millisecondsPerFrame(frames);
   std::printf("text list in a 400x300 scroll control, offscreen, %d frames%s: 1,000 rows %.3f ms, 100,000 rows "
               "%.3f ms, ratio %.2f\n",
               frames, font ? "" : " (no font found: rows drawn without text)", small, large, large / small);

   // Each size on a fresh list, best of three (the first run also makes the
   // glyphs).
   auto best = [](int rows, double& fill, double& clear) {
      fill = clear = 1e30;
      for (int run = 0; run < 3; run++)
      {
         GuiTextListCtrl* list = unfittedList();
         double f = 0, c = 0;
         fillAndClear(list, rows, f, c);
         fill = std::min(fill, f);
         clear = std::min(clear, c);
         list->getParent()->dispose();
      }
   };
   double fillSmall = 0, clearSmall = 0, fillLarge = 0, clearLarge = 0;
   best(1000, fillSmall, clearSmall);
   best(100000, fillLarge, clearLarge);
   std::printf("text list with fitParentWidth off, per row: fill 1,000 rows %.3f us, 100,000 rows %.3f us, ratio "
               "%.2f; clear 1,000 rows %.3f us, 100,000 rows %.3f us, ratio %.2f\n",
               fillSmall, fillLarge, fillLarge / fillSmall, clearSmall, clearLarge, clearLarge / clearSmall);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gBenchCanvas->dispose();
   gSmall->dispose();
   gLarge->dispose();
   gCanvas = nullptr;
   TextureManager::preDestroy();
   TextureManager::destroy();
   gPlatformState.renderingContext = nullptr;
   gGL.close();
   ResourceManager::destroy();
   Sim::stopSim();
   Con::stopConsole();
   Platform::destroyFontContext();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
