// Frame time of a text list inside a scroll control, offscreen (SDL's
// offscreen driver with Mesa): 1,000 rows beside 100,000 rows, the same
// 400 x 300 view scrolled to the middle. Drawing visits only the rows that
// meet the view, so both frames should cost about the same; the ratio of
// the two is printed.
//
// Then filling and clearing an awake list with fitParentWidth off (its cell
// as wide as the widest row): the cost per row of 1,000 rows beside 100,000,
// which should stay flat as the list grows; the ratio is printed.
//
// Then, per operation at 10,000 rows beside 100,000 (the ratio should stay
// near 1): half the rows removed by id and the other half replaced by id,
// by script; rows moved by id with reads by index between (a row taken
// out by id, the first row's id read, the row put back in at the front,
// its index read by id: a leaderboard's moves), beside a plain array of the
// same rows doing the same (a row found by walking, taken out and put in
// by moving the rows after it); a list box's range selection of all but
// 200 items. And the
// frame of 200 rows of 5,000 tab-separated columns beside 200 rows of 15
// (about what the window-wide list shows): only the columns that show are
// drawn, so the two should cost about the same.
#include "console/console.h"
#include "console/simBase.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiListBoxCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "qgl/qgl.h"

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
   GuiControl* gSmall = nullptr;
   GuiControl* gLarge = nullptr;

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
   if (!gEngine.start("text list bench", "benchfonts", kWidth, kHeight))
      return 1;
   gBenchCanvas = gEngine.canvas;
   Con::evalString("new GuiControlProfile(BenchList) { modal = true; fontType = \"Arial\"; fontSize = 14;"
                   " borderThickness = 1; fontColor = \"255 255 255 255\"; };");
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

   // Removed and replaced by id, microseconds an operation.
   auto byId = [](int rows, double& removeUs, double& replaceUs) {
      GuiTextListCtrl* list = unfittedList();
      for (int i = 0; i < rows; i++)
         list->addRowEntry(i, ("row " + std::to_string(i) + "\tcolumn two").c_str());
      const std::string id = std::to_string(list->getId());
      auto t0 = std::chrono::steady_clock::now();
      Con::evalString(("for ($benchRow = 0; $benchRow < " + std::to_string(rows) + "; $benchRow += 2) " + id +
                       ".removeRowById($benchRow);")
                         .c_str());
      auto t1 = std::chrono::steady_clock::now();
      Con::evalString(
         ("for ($benchRow = 1; $benchRow < " + std::to_string(rows) + "; $benchRow += 2) " + id +
          ".setRowById($benchRow, \"odd \" @ $benchRow);")
            .c_str());
      auto t2 = std::chrono::steady_clock::now();
      removeUs = std::chrono::duration<double, std::micro>(t1 - t0).count() / (rows / 2);
      replaceUs = std::chrono::duration<double, std::micro>(t2 - t1).count() / (rows / 2);
      list->getParent()->dispose();
   };
   double removeSmall = 0, replaceSmall = 0, removeLarge = 0, replaceLarge = 0;
   byId(10000, removeSmall, replaceSmall);
   byId(100000, removeLarge, replaceLarge);
   std::printf("text list by id, per operation: removeRowById 5,000 of 10,000 %.3f us, 50,000 of 100,000 %.3f us, "
               "ratio %.2f; setRowById %.3f us, %.3f us, ratio %.2f\n",
               removeSmall, removeLarge, removeLarge / removeSmall, replaceSmall, replaceLarge,
               replaceLarge / replaceSmall);

   // Moves by id between reads by index, microseconds a move, beside a
   // plain array of the same rows.
   auto moves = [](int rows, double& listUs, double& plainUs) {
      const int count = 2000;
      GuiTextListCtrl* list = unfittedList();
      for (int i = 0; i < rows; i++)
         list->addRowEntry(i, ("row " + std::to_string(i) + "\tcolumn two").c_str());
      const std::string id = std::to_string(list->getId());
      auto t0 = std::chrono::steady_clock::now();
      Con::evalString(("for ($benchRow = 0; $benchRow < " + std::to_string(count) + "; $benchRow++) { $benchId = " +
                       "($benchRow * 7919) % " + std::to_string(rows) + "; " + id + ".removeRowById($benchId); " + id +
                       ".getRowId(0); " + id + ".addRow($benchId, \"moved \" @ $benchRow, 0); " + id +
                       ".getRowNumById($benchId); }")
                         .c_str());
      listUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / count;
      list->getParent()->dispose();

      struct Row
      {
         std::string text;
         int id;
      };
      std::vector<Row> plain;
      for (int i = 0; i < rows; i++)
         plain.push_back({"row " + std::to_string(i) + "\tcolumn two", i});
      volatile int sink = 0;
      t0 = std::chrono::steady_clock::now();
      for (int k = 0; k < count; k++)
      {
         const int moved = int((S64(k) * 7919) % rows);
         auto at = std::find_if(plain.begin(), plain.end(), [moved](const Row& r) { return r.id == moved; });
         if (at != plain.end())
            plain.erase(at);
         sink = sink + plain[0].id;
         plain.insert(plain.begin(), Row{"moved " + std::to_string(k), moved});
         sink = sink + int(std::find_if(plain.begin(), plain.end(), [moved](const Row& r) { return r.id == moved; }) -
                           plain.begin());
      }
      plainUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / count;
   };
   double movesSmall = 0, plainSmall = 0, movesLarge = 0, plainLarge = 0;
   moves(10000, movesSmall, plainSmall);
   moves(100000, movesLarge, plainLarge);
   std::printf("text list moves by id with reads by index, per move (2,000 moves): 10,000 rows %.3f us (plain array "
               "%.3f us, ratio %.2f), 100,000 rows %.3f us (plain array %.3f us, ratio %.2f); growth %.2f\n",
               movesSmall, plainSmall, movesSmall / plainSmall, movesLarge, plainLarge, movesLarge / plainLarge,
               movesLarge / movesSmall);

   // A list box's range, microseconds an item selected.
   auto range = [](int items) {
      GuiControl* content = new GuiControl();
      content->addToSim();
      GuiListBoxCtrl* box = new GuiListBoxCtrl();
      box->setProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchList")));
      box->addToSim();
      content->addObject(box);
      gBenchCanvas->setContent(content);
      for (int i = 0; i < items; i++)
         box->insertItem(i, ("item " + std::to_string(i)).c_str(), 0);
      auto t0 = std::chrono::steady_clock::now();
      Con::evalString((std::to_string(box->getId()) + ".setCurSelRange(0, " + std::to_string(items - 200) + ");").c_str());
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      content->dispose();
      return us / (items - 199);
   };
   const double rangeSmall = range(10000), rangeLarge = range(100000);
   std::printf("list box setCurSelRange(0, n - 200), per item: 10,000 items %.3f us, 100,000 items %.3f us, ratio "
               "%.2f\n",
               rangeSmall, rangeLarge, rangeLarge / rangeSmall);

   // Rows of many columns in a list as wide as the window.
   auto wide = [](int columns) {
      GuiControl* content = buildList(0);
      GuiScrollCtrl* scroll = static_cast<GuiScrollCtrl*>(content->at(0));
      GuiTextListCtrl* list = static_cast<GuiTextListCtrl*>(scroll->at(0));
      scroll->mExtent.set(kWidth, kHeight);
      list->mFitParentWidth = false;
      std::string text;
      list->mColumnOffsets.clear();
      for (int c = 0; c < columns; c++)
      {
         list->mColumnOffsets.push_back(c * 56);
         text += (c ? "\t" : "") + std::string("col ") + std::to_string(c);
      }
      for (int r = 0; r < 200; r++)
         list->addRowEntry(r, text.c_str());
      gBenchCanvas->setContent(content);
      scroll->updateLayout();
      const double ms = millisecondsPerFrame(20);
      content->dispose();
      return ms;
   };
   const double narrowMs = wide(15), wideMs = wide(5000);
   std::printf("200 rows in a %dx%d list, a frame: 15 columns %.3f ms, 5,000 columns %.3f ms, ratio %.2f\n", kWidth,
               kHeight, narrowMs, wideMs, wideMs / narrowMs);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gSmall->dispose();
   gLarge->dispose();
   gEngine.stop();
   return 0;
}
