// Screens built from thousands of children or rows, for every GUI control
// class the engine registers (see guiCostTable.h): from 1,000 to 10,000
// (with VELMIRA_GUI_COST=large from 10,000 to 100,000) the layout work of
// each step grows at most fifteenfold, and so, within a generous margin for
// a loaded machine, does its CPU time (in the plain build); after each
// change a container makes the places read of its children are those the
// frame draws. A stack is also walked stacking from its far edges. The
// table of times and work is printed. Split by family so the runs go side
// by side.
#include "unit/gui/controls/controlsFixture.h"
#include "unit/gui/guiCostTable.h"
#include "unit/numberWalk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
   constexpr bool kTimed = false;
#else
   constexpr bool kTimed = true;
#endif

   class GuiCostTable : public ctltest::ControlsTest
   {
   protected:
      GuiCostTable() : ctltest::ControlsTest(1920, 1080) {}

      void walk(const std::function<bool(const std::string&)>& keep)
      {
         ASSERT_TRUE(costtable::writePieces("game/costpieces.png"));
         Con::evalString("new GuiControlProfile(CostPiecesProfile : GuiDefaultProfile) { bitmap = \"game/costpieces\"; };");
         content->resize(Point2I(0, 0), Point2I(1920, 1080));
         const std::vector<AbstractClassRep*> reps = costtable::walkedClasses(
            [&](const std::string& name) { return !numberwalk::definedByTests(name.c_str()) && keep(name); });
         ASSERT_FALSE(reps.empty());
         // VELMIRA_GUI_COST=large walks 10,000 and 100,000 (minutes).
         const char* scale = std::getenv("VELMIRA_GUI_COST");
         const bool largeWalk = scale && std::strcmp(scale, "large") == 0;
         const S32 small = largeWalk ? 10000 : 1000, large = largeWalk ? 100000 : 10000;
         // A saved screen of 100,000 rows is larger than a script may be by
         // default.
         if (largeWalk)
            Con::writeVariable("$pref::Script::maxSourceBytes", "100000000");
         for (AbstractClassRep* rep : reps)
         {
            const std::string name = rep->getClassName();
            // A list class fills itself by rows, or says why it has none.
            if (costtable::isListClass(rep) && !costtable::rowFamily(rep))
            {
               EXPECT_NE(costtable::rowsLeftOut(name), nullptr) << name << " shows rows no script here adds";
            }
            for (const std::string& variant : costtable::fieldVariants(name))
            {
               const std::string label = name + (variant.empty() ? "" : " (" + variant + ")");
               costtable::Costs costs[2];
               const S32 sizes[2] = {small, large};
               for (int k = 0; k < 2; k++)
               {
                  costs[k] = costtable::measure(rep, sizes[k], content, [this] { frame(); }, "CostPiecesProfile",
                                                "game/cost.gui", variant);
                  std::printf("%s\n", costtable::tableLine(label, sizes[k], costs[k]).c_str());
                  EXPECT_TRUE(costs[k].failure.empty()) << label << ": " << costs[k].failure;
               }
               // Time on a busy machine varies: a step that grew more than
               // the margin below is timed again at both sizes, and the
               // better of the two runs kept.
               auto slow = [&](int s) { return costs[1].ms[s] > 40 * costs[0].ms[s] + 60; };
               bool retry = false;
               for (int s = 0; kTimed && s < costtable::StepCount; s++)
                  retry = retry || (costs[0].measured[s] && costs[1].measured[s] && slow(s));
               for (int k = 0; retry && k < 2; k++)
               {
                  const costtable::Costs again = costtable::measure(rep, sizes[k], content, [this] { frame(); },
                                                                    "CostPiecesProfile", "game/cost.gui", variant);
                  for (int s = 0; s < costtable::StepCount; s++)
                     costs[k].ms[s] = std::min(costs[k].ms[s], again.ms[s]);
               }
               for (int s = 0; s < costtable::StepCount; s++)
               {
                  if (!costs[0].measured[s] || !costs[1].measured[s])
                     continue;
                  EXPECT_LE(costs[1].work[s], 15 * costs[0].work[s] + 15)
                     << label << " " << costtable::stepName(s) << ": " << costs[0].work[s] << " layout calls at "
                     << small << ", " << costs[1].work[s] << " at " << large;
                  // A step growing as the square would still stand out. Under
                  // the address sanitizer large blocks and their quarantine
                  // weigh on the time of a big text (the markup lines, the
                  // screen file) more than on a small one: the layout calls
                  // above hold there, and the plain build holds the time.
                  if (kTimed)
                  {
                     EXPECT_LE(costs[1].ms[s], 40 * costs[0].ms[s] + 60)
                        << label << " " << costtable::stepName(s) << ": " << costs[0].ms[s] << " ms at " << small
                        << ", " << costs[1].ms[s] << " ms at " << large;
                  }
               }
            }
         }
      }
   };

   // Each family its own suite: ctest runs each suite in its own process.
   class GuiCostTableContainers : public GuiCostTable
   {
   };
   class GuiCostTableLists : public GuiCostTable
   {
   };
   class GuiCostTableOthers : public GuiCostTable
   {
   };

   bool costTableContainer(const std::string& name)
   {
      AbstractClassRep* rep = AbstractClassRep::findClassRep(name.c_str());
      return rep && !costtable::isListClass(rep) &&
             (name.find("Stack") != std::string::npos || name.find("Array") != std::string::npos ||
              name.find("Tab") != std::string::npos || name.find("Frame") != std::string::npos ||
              name.find("Scroll") != std::string::npos || name.find("Inspector") != std::string::npos ||
              name.find("Window") != std::string::npos || name.find("Pane") != std::string::npos ||
              name.find("Rollout") != std::string::npos || name.find("Form") != std::string::npos);
   }
   bool costTableList(const std::string& name)
   {
      AbstractClassRep* rep = AbstractClassRep::findClassRep(name.c_str());
      return rep && costtable::isListClass(rep);
   }
}

TEST_F(GuiCostTableContainers, ThousandsOfChildrenCostLinearly)
{
   walk(costTableContainer);
}

TEST_F(GuiCostTableLists, ThousandsOfRowsCostLinearly)
{
   walk(costTableList);
}

TEST_F(GuiCostTableOthers, ThousandsOfChildrenCostLinearly)
{
   walk([](const std::string& name) { return !costTableContainer(name) && !costTableList(name); });
}
