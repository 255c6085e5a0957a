// Screens built from thousands of children, offscreen at 1920 x 1080
// (SDL's offscreen driver with Mesa), each container beside a plain
// GuiControl taking the same children in the same scroll control:
//  - a stack (also stacking from its bottom and from its right edge), a
//    cell array, a frame set and a tab book: milliseconds to add 1,000 and
//    10,000 text rows (tab pages for the tab book, to which the plain
//    control's pages are children like any other) one by one by script, as
//    a game does, and to draw the frame after; then, each followed by a
//    frame, to hide every other row (a search filter), to resize every row,
//    to add a tenth more at the front and to insert a tenth in the middle;
//    and the first frame of as many lines of markup, each sizing itself to
//    its text (a chat), added while the screen slept. The ratio to the
//    plain control is printed (it should stay near 1 as n grows);
//  - then the table of every GUI control class the engine registers (see
//    tests/unit/gui/guiCostTable.h): n children or rows added, one edited,
//    one removed, a frame, the changes above, a scroll, the same read from
//    a .gui file and drawn, at 1,000, 10,000 and 100,000 (best of three
//    runs), with the growth of each step from one size to the next (linear:
//    at most x15 for x10) and whether 10,000 stays under a second. Arguments
//    name the classes of the table to run (all when none); "--no-table"
//    leaves it out.
#include "console/console.h"
#include "console/simBase.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "qgl/qgl.h"

#include "guiEngine.h"
#include "unit/gui/guiCostTable.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
   const int kWidth = 1920, kHeight = 1080;

   bench::GuiEngine gEngine;
   GuiCanvas* gBenchCanvas = nullptr;
   GuiControl* gContent = nullptr;

   void frame()
   {
      gBenchCanvas->drawFrame(false, false);
      glFinish();
   }

   double msSince(std::chrono::steady_clock::time_point t0)
   {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
   }

   enum BuildStep
   {
      AddStep,
      FrameStep,
      HideStep,
      ResizeStep,
      FrontStep,
      MiddleStep,
      ReflowStep,
      BuildSteps
   };
   const char* const kBuildStepNames[BuildSteps] = {"add", "frame", "hide", "resize", "front", "middle", "reflow"};

   struct Built
   {
      double ms[BuildSteps] = {};
   };

   void boxIn(const char* className, const char* fields)
   {
      Con::evalString("new GuiScrollCtrl(BenchScroll) { Position = \"0 0\"; Extent = \"1920 1080\"; };");
      gContent->addObject(dynamic_cast<GuiControl*>(Sim::findObject("BenchScroll")));
      Con::evalString(("new " + std::string(className) + "(BenchBox) { Position = \"0 0\"; Extent = \"1900 1060\"; " +
                       fields + " };")
                         .c_str());
   }

   // A control of the class in a scroll control filling the screen, n
   // children added by script, then a frame, then the changes, each with a
   // frame; the lines of markup in a second control of the class. Everything
   // deleted after.
   Built build(const char* className, const char* fields, const char* child, int n)
   {
      Built out;
      boxIn(className, fields);
      Con::evalString("BenchScroll.add(BenchBox);");
      frame();
      auto timed = [&](BuildStep step, const std::string& script) {
         auto t0 = std::chrono::steady_clock::now();
         Con::evalString(script.c_str());
         if (step != AddStep)
            frame();
         out.ms[step] = msSince(t0);
      };
      const std::string newChild = "new " + std::string(child) + "() { Extent = \"200 18\"; text = \"row \" @ $benchRow; }";
      const std::string tenth = std::to_string(std::max(1, n / 10));
      timed(AddStep, "for ($benchRow = 0; $benchRow < " + std::to_string(n) + "; $benchRow++) BenchBox.add(" + newChild + ");");
      timed(FrameStep, "");
      timed(HideStep, "for ($benchRow = 0; $benchRow < BenchBox.getCount(); $benchRow += 2) "
                      "BenchBox.getObject($benchRow).setVisible(false);");
      timed(ResizeStep, "for ($benchRow = 0; $benchRow < BenchBox.getCount(); $benchRow++) "
                        "BenchBox.getObject($benchRow).setExtent(190, 20 + $benchRow % 3);");
      timed(FrontStep, "for ($benchRow = 0; $benchRow < " + tenth + "; $benchRow++) { $benchChild = " + newChild +
                          "; BenchBox.add($benchChild); BenchBox.bringToFront($benchChild); }");
      timed(MiddleStep, "for ($benchRow = 0; $benchRow < " + tenth + "; $benchRow++) { $benchChild = " + newChild +
                           "; BenchBox.add($benchChild); "
                           "BenchBox.reorderChild($benchChild, BenchBox.getObject(BenchBox.getCount() / 2)); }");
      Con::evalString("BenchScroll.delete(); if (isObject(BenchBox)) BenchBox.delete();");

      // Lines of markup added while asleep, laid out at the first frame.
      boxIn(className, fields);
      Con::evalString(("for ($benchRow = 0; $benchRow < " + std::to_string(n) +
                       "; $benchRow++) BenchBox.add(new GuiMLTextCtrl() { Position = \"0 \" @ $benchRow * 16; "
                       "Extent = \"300 14\"; text = \"line \" @ $benchRow @ \" of <b>markup</b>, long enough to "
                       "wrap at three hundred pixels into a second line\"; });")
                         .c_str());
      timed(ReflowStep, "BenchScroll.add(BenchBox);");
      Con::evalString("BenchScroll.delete(); if (isObject(BenchBox)) BenchBox.delete();");
      return out;
   }

   // Best of three, each on a fresh control.
   Built best(const char* className, const char* fields, const char* child, int n)
   {
      Built b;
      for (double& ms : b.ms)
         ms = 1e30;
      for (int run = 0; run < 3; run++)
      {
         Built r = build(className, fields, child, n);
         for (int s = 0; s < BuildSteps; s++)
            b.ms[s] = std::min(b.ms[s], r.ms[s]);
      }
      return b;
   }

   struct Container
   {
      const char* className;
      const char* fields;
      const char* child;
   };
   const Container kContainers[] = {
      {"GuiStackControl", "", "GuiTextCtrl"},
      {"GuiStackControl", "VertStacking = \"Bottom to Top\";", "GuiTextCtrl"},
      {"GuiStackControl", "StackingType = Horizontal; HorizStacking = \"Right to Left\";", "GuiTextCtrl"},
      {"GuiDynamicCtrlArrayControl", "colSize = 200; rowSize = 18;", "GuiTextCtrl"},
      {"GuiFrameSetCtrl", "columns = \"0 960\"; rows = \"0 540\";", "GuiTextCtrl"},
      {"GuiTabBookCtrl", "", "GuiTabPageCtrl"},
   };

   void BM_StackAdd10000(benchmark::State& state)
   {
      for (auto _ : state)
         build("GuiStackControl", "", "GuiTextCtrl", 10000);
   }
   void BM_PlainAdd10000(benchmark::State& state)
   {
      for (auto _ : state)
         build("GuiControl", "", "GuiTextCtrl", 10000);
   }
   void BM_TabBookAdd10000(benchmark::State& state)
   {
      for (auto _ : state)
         build("GuiTabBookCtrl", "", "GuiTabPageCtrl", 10000);
   }
}

BENCHMARK(BM_StackAdd10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAdd10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabBookAdd10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   bool table = true;
   std::vector<std::string> only;
   for (int i = 1; i < argc; i++)
   {
      if (std::strcmp(argv[i], "--no-table") == 0)
         table = false;
      else
         only.push_back(argv[i]);
   }
   if (!gEngine.start("container bench", "benchgui", kWidth, kHeight))
      return 1;
   gBenchCanvas = gEngine.canvas;
   gContent = new GuiControl();
   gContent->addToSim();
   gContent->mExtent.set(kWidth, kHeight);
   gBenchCanvas->setContent(gContent);

   std::printf("containers beside a plain GuiControl of the same children, 1920 x 1080, best of 3 (ms, plain in "
               "brackets, then the ratio):\n");
   for (const Container& c : kContainers)
      for (int n : {1000, 10000})
      {
         Built box = best(c.className, c.fields, c.child, n);
         Built plain = best("GuiControl", "", c.child, n);
         std::printf("  %s %s %d %s:", c.className, c.fields, n, c.child);
         for (int s = 0; s < BuildSteps; s++)
            std::printf(" %s %.1f [%.1f] x%.2f", kBuildStepNames[s], box.ms[s], plain.ms[s],
                        box.ms[s] / std::max(plain.ms[s], 0.1));
         std::printf("\n");
      }

   if (table)
   {
      costtable::writePieces("benchgui/costpieces.png");
      // A screen file of 100,000 rows may pass what a script may hold by
      // default: the game raises the bound, as this one does.
      Con::evalString("$pref::Script::maxSourceBytes = 67108864;");
      Con::evalString("new GuiControlProfile(CostPiecesProfile : GuiDefaultProfile) { bitmap = \"benchgui/costpieces\"; };");
      std::printf("every GUI control class, ms of CPU [layout calls of the children]; growth x(10k/1k) x(100k/10k)\n");
      const S32 sizes[3] = {1000, 10000, 100000};
      U32 classes = 0, linear = 0, quick = 0;
      for (AbstractClassRep* rep : costtable::walkedClasses([&](const std::string& name) {
              return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
           }))
      {
         for (const std::string& variant : costtable::fieldVariants(rep->getClassName()))
         {
            const std::string label = std::string(rep->getClassName()) + (variant.empty() ? "" : " (" + variant + ")");
            costtable::Costs costs[3];
            for (int k = 0; k < 3; k++)
            {
               // Best of three: a busy machine slows single runs.
               for (int run = 0; run < 3; run++)
               {
                  const costtable::Costs c = costtable::measure(rep, sizes[k], gContent, frame, "CostPiecesProfile",
                                                                "benchgui/cost.gui", variant);
                  for (int s = 0; s < costtable::StepCount; s++)
                     if (run == 0 || c.ms[s] < costs[k].ms[s])
                     {
                        costs[k].ms[s] = c.ms[s];
                        costs[k].work[s] = c.work[s];
                        costs[k].measured[s] = c.measured[s];
                     }
                  if (run == 0)
                     costs[k].failure = c.failure;
               }
               std::printf("  %s\n", costtable::tableLine(label, sizes[k], costs[k]).c_str());
            }
            bool isLinear = true, isQuick = true;
            std::string growth;
            for (int s = 0; s < costtable::StepCount; s++)
            {
               if (!costs[0].measured[s])
                  continue;
               // Steps under a few milliseconds are noise: counted as 5 ms.
               const double a = std::max(costs[0].ms[s], 5.0), b = std::max(costs[1].ms[s], 5.0),
                            c = std::max(costs[2].ms[s], 5.0);
               char cell[80];
               std::snprintf(cell, sizeof(cell), " %s x%.1f x%.1f", costtable::stepName(s), b / a, c / b);
               growth += cell;
               isLinear = isLinear && b / a <= 15.0 && c / b <= 15.0;
               isQuick = isQuick && costs[1].ms[s] < 1000.0;
            }
            classes++;
            linear += isLinear ? 1 : 0;
            quick += isQuick ? 1 : 0;
            std::printf("  %s growth:%s%s%s\n", label.c_str(), growth.c_str(), isLinear ? "" : "  NOT LINEAR",
                        isQuick ? "" : "  OVER A SECOND AT 10,000");
         }
      }
      std::printf("%u classes: %u linear, %u under a second a step at 10,000\n", classes, linear, quick);
   }

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gEngine.stop();
   return 0;
}
