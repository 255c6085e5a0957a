// The tree view, offscreen (SDL's offscreen driver with Mesa), inside a
// 400 x 300 scroll control:
//  - a tree inspecting a group of 5,000 and of 50,000 SimObjects (expanded):
//    milliseconds per rebuild of the visible list (each rebuild looks every
//    member up among the inspected objects) and per frame; the rebuild
//    should grow linearly, so the printed cost per object stays flat;
//  - a plain tree of 10,000 items under one expanded root: per rebuild and
//    per frame;
//  - inserting 20,000 root items one by one into the awake tree, beside
//    adding 20,000 rows to a text list in the same scroll control: the
//    ratio of the two is printed (the tree should stay within 10 times the
//    list);
//  - a tree of two open folders, the second holding n rows: n items
//    inserted one by one into the first, then each renamed, then each
//    removed (each phase ends with a drawn frame), at n = 1,000, 10,000 and
//    20,000, beside a text list doing the same to the same rows. The cost
//    per item should stay flat as n grows (linear growth).
#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "gui/controls/guiTreeViewCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include "guiEngine.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
   const int kWidth = 800, kHeight = 600;

   bench::GuiEngine gEngine;
   GuiCanvas* gBenchCanvas = nullptr;


   // The tree's bitmap: 13 pieces of 16 x 16 with magenta separators.
   bool writeTreeBitmap(const char* path)
   {
      const U32 w = 13 * 17, h = 18;
      GBitmap bitmap(w, h, false, GBitmap::RGBA);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
         {
            bool separator = y == 0 || y == h - 1 || x % 17 == 16;
            U8* t = bitmap.getTexelAddress(x, y);
            t[0] = separator ? 255 : U8(40 + x / 17);
            t[1] = separator ? 0 : 60;
            t[2] = separator ? 255 : 60;
            t[3] = 255;
         }
      std::vector<U8> buffer(1 << 20);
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

   struct Screen
   {
      GuiControl* content = nullptr;
      GuiTreeViewCtrl* tree = nullptr;
   };

   Screen makeScreen()
   {
      Screen s;
      GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchTree"));
      s.content = new GuiControl();
      s.content->addToSim();
      GuiScrollCtrl* scroll = new GuiScrollCtrl();
      scroll->setProfile(profile);
      scroll->mExtent.set(400, 300);
      scroll->mForceHScrollBar = GuiScrollCtrl::AlwaysOff;
      scroll->addToSim();
      s.content->addObject(scroll);
      s.tree = new GuiTreeViewCtrl();
      s.tree->setProfile(profile);
      s.tree->addToSim();
      scroll->addObject(s.tree);
      gBenchCanvas->setContent(s.content);
      return s;
   }

   // A tree inspecting an expanded group of n script objects.
   Screen inspectedTree(int n, SimGroup*& group)
   {
      group = new SimGroup();
      group->addToSim();
      group->setExpanded(true);
      for (int i = 0; i < n; i++)
      {
         SimObject* object = new SimObject();
         object->addToSim();
         group->addObject(object);
      }
      Screen s = makeScreen();
      s.tree->open(group, true);
      return s;
   }

   Screen plainTree(int n)
   {
      Screen s = makeScreen();
      S32 root = s.tree->insertItem(0, "root", "", "", 0, 0);
      for (int i = 0; i < n; i++)
         s.tree->insertItem(root, ("item " + std::to_string(i)).c_str(), "", "", 0, 0);
      s.tree->setItemExpanded(root, true);
      s.tree->buildVisibleTree();
      return s;
   }

   // Best of three batches of runs (the machine may be busy).
   double msPerRebuild(GuiTreeViewCtrl* tree, int runs)
   {
      tree->buildVisibleTree();
      double best = 1e30;
      for (int batch = 0; batch < 3; batch++)
      {
         auto t0 = std::chrono::steady_clock::now();
         for (int i = 0; i < runs; i++)
            tree->buildVisibleTree();
         double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs;
         best = std::min(best, ms);
      }
      return best;
   }

   double msPerFrame(int frames)
   {
      auto frame = [](int) {
         gBenchCanvas->drawFrame(false, false);
         glFinish();
      };
      for (int i = 0; i < 10; i++)
         frame(i);
      return bench::millisecondsPerFrame(frame, frames);
   }

   // Milliseconds to insert n root items one by one into a fresh awake tree
   // (best of three).
   double msToInsertRoots(int n)
   {
      double best = 1e30;
      for (int batch = 0; batch < 3; batch++)
      {
         Screen s = makeScreen();
         auto t0 = std::chrono::steady_clock::now();
         for (int i = 0; i < n; i++)
            s.tree->insertItem(0, ("item " + std::to_string(i)).c_str(), "", "", 0, 0);
         best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
         if (s.tree->getShownCount() != n)
            std::fprintf(stderr, "tree view bench: %d rows shown for %d items\n", s.tree->getShownCount(), n);
         s.content->dispose();
      }
      return best;
   }

   // Milliseconds to add n rows to a fresh awake text list in the same
   // scroll control (best of three).
   double msToAddListRows(int n)
   {
      double best = 1e30;
      for (int batch = 0; batch < 3; batch++)
      {
         Screen s = makeScreen();
         GuiControl* scroll = s.tree->getParent();
         s.tree->dispose();
         GuiTextListCtrl* list = new GuiTextListCtrl();
         list->setProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchTree")));
         list->addToSim();
         scroll->addObject(list);
         auto t0 = std::chrono::steady_clock::now();
         for (int i = 0; i < n; i++)
            list->addRowEntry(i, ("item " + std::to_string(i)).c_str());
         best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
         s.content->dispose();
      }
      return best;
   }

   struct Phases
   {
      double insert = 0, rename = 0, remove = 0;
   };

   double msSince(std::chrono::steady_clock::time_point t0)
   {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
   }

   void drawnFrame()
   {
      gBenchCanvas->drawFrame(false, false);
      glFinish();
   }

   Phases treePhases(int n)
   {
      Screen s = makeScreen();
      GuiTreeViewCtrl* t = s.tree;
      const S32 first = t->insertItem(0, "first", "", "", 0, 0);
      const S32 second = t->insertItem(0, "second", "", "", 0, 0);
      t->setItemExpanded(first, true);
      t->setItemExpanded(second, true);
      for (int i = 0; i < n; i++)
         t->insertItem(second, ("row " + std::to_string(i)).c_str(), "", "", 0, 0);
      t->buildVisibleTree();
      drawnFrame();
      std::vector<S32> ids(size_t(n), 0);
      Phases p;
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; i++)
         ids[size_t(i)] = t->insertItem(first, ("item " + std::to_string(i)).c_str(), "", "", 0, 0);
      drawnFrame();
      p.insert = msSince(t0);
      if (t->getShownCount() != 2 * n + 2)
         std::fprintf(stderr, "tree view bench: %d rows shown for %d items\n", t->getShownCount(), 2 * n + 2);
      t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; i++)
         t->editItem(ids[size_t(i)], ("renamed item " + std::to_string(i)).c_str(), "");
      drawnFrame();
      p.rename = msSince(t0);
      t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; i++)
         t->removeItem(ids[size_t(i)]);
      drawnFrame();
      p.remove = msSince(t0);
      if (t->getShownCount() != n + 2)
         std::fprintf(stderr, "tree view bench: %d rows left for %d items\n", t->getShownCount(), n + 2);
      s.content->dispose();
      return p;
   }

   // The same rows in a text list: n rows, then n inserted before them one
   // by one, renamed and removed by id.
   Phases listPhases(int n)
   {
      Screen s = makeScreen();
      GuiControl* scroll = s.tree->getParent();
      s.tree->dispose();
      GuiTextListCtrl* list = new GuiTextListCtrl();
      list->setProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchTree")));
      list->addToSim();
      scroll->addObject(list);
      for (int i = 0; i < n; i++)
         list->addRowEntry(n + i, ("row " + std::to_string(i)).c_str());
      drawnFrame();
      Phases p;
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; i++)
         list->insertRowEntry(i, ("item " + std::to_string(i)).c_str(), i);
      drawnFrame();
      p.insert = msSince(t0);
      t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; i++)
         list->setRowById(i, ("renamed item " + std::to_string(i)).c_str());
      drawnFrame();
      p.rename = msSince(t0);
      t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; i++)
         list->removeRowAt(list->findRowById(i));
      drawnFrame();
      p.remove = msSince(t0);
      s.content->dispose();
      return p;
   }

   void BM_InspectedRebuild(benchmark::State& state)
   {
      SimGroup* group = nullptr;
      Screen s = inspectedTree(int(state.range(0)), group);
      for (auto _ : state)
         s.tree->buildVisibleTree();
      state.SetItemsProcessed(state.iterations() * state.range(0));
      s.content->dispose();
      group->dispose();
   }
}

BENCHMARK(BM_InspectedRebuild)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!gEngine.start("tree view bench", "benchfonts", kWidth, kHeight))
      return 1;
   gBenchCanvas = gEngine.canvas;
   if (!writeTreeBitmap("benchfonts/tree.png"))
      return 1;
   Con::evalString("new GuiControlProfile(BenchTree) { modal = true; fontType = \"Arial\"; fontSize = 14;"
                   " fontColor = \"255 255 255 255\"; bitmap = \"benchfonts/tree\"; };");

   const int frames = 200;
   double rebuild[2] = {0, 0}, frame[2] = {0, 0};
   const int sizes[2] = {5000, 50000};
   for (int i = 0; i < 2; i++)
   {
      SimGroup* group = nullptr;
      Screen s = inspectedTree(sizes[i], group);
      if (s.tree->getShownCount() != sizes[i] + 1)
         std::fprintf(stderr, "tree view bench: %d rows shown for %d objects\n", s.tree->getShownCount(), sizes[i]);
      rebuild[i] = msPerRebuild(s.tree, i == 0 ? 50 : 10);
      frame[i] = msPerFrame(frames);
      s.content->dispose();
      group->dispose();
   }
   std::printf("tree inspecting an expanded group, 400x300 view, offscreen: per rebuild 5,000 objects %.3f ms, "
               "50,000 objects %.3f ms (x%.1f for x10 objects; per object %.3f us and %.3f us); per frame (a "
               "rebuild every 31st) %.3f ms and %.3f ms\n",
               rebuild[0], rebuild[1], rebuild[1] / rebuild[0], 1000.0 * rebuild[0] / sizes[0],
               1000.0 * rebuild[1] / sizes[1], frame[0], frame[1]);

   Screen plain = plainTree(10000);
   double plainRebuild = msPerRebuild(plain.tree, 50);
   double plainFrame = msPerFrame(frames);
   std::printf("plain tree of 10,000 items under an expanded root: per rebuild %.3f ms, per frame %.3f ms\n",
               plainRebuild, plainFrame);
   plain.content->dispose();

   const int inserted = 20000;
   const double treeInsert = msToInsertRoots(inserted), listAdd = msToAddListRows(inserted);
   std::printf("20,000 root items inserted one by one into an awake skinned tree: %.1f ms; 20,000 rows added to a "
               "text list: %.1f ms; tree / list x%.2f (should stay below 10)\n",
               treeInsert, listAdd, treeInsert / listAdd);

   std::printf("two open folders, n items inserted one by one into the first (the second holds n rows), renamed, "
               "removed; each phase ends with a drawn frame (ms; per item in us):\n");
   double perItem[3] = {0, 0, 0};
   const int counts[3] = {1000, 10000, 20000};
   for (int i = 0; i < 3; i++)
   {
      const int n = counts[i];
      const Phases tree = treePhases(n), list = listPhases(n);
      const double treeTotal = tree.insert + tree.rename + tree.remove;
      perItem[i] = 1000.0 * treeTotal / n;
      std::printf("  n %6d  tree: insert %8.1f  rename %8.1f  remove %8.1f  (%.2f us per item)   text list: insert "
                  "%8.1f  rename %8.1f  remove %8.1f  (%.2f us per item)   tree / list x%.2f\n",
                  n, tree.insert, tree.rename, tree.remove, perItem[i], list.insert, list.rename, list.remove,
                  1000.0 * (list.insert + list.rename + list.remove) / n,
                  treeTotal / (list.insert + list.rename + list.remove));
   }
   std::printf("  tree cost per item at 20,000 against 1,000: x%.2f (linear growth keeps it near 1)\n",
               perItem[2] / perItem[0]);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gEngine.stop();
   return 0;
}
