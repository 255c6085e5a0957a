// What letting go of held objects costs: every kind of holder (sets, groups,
// script groups, scene graphs, scene sets and groups, mounts, paths,
// controls, undo managers, the active action maps) with n and with 4n
// members, the members deleted front-first, back-first and in a shuffled
// order, the holder deleted with its members alive, and the run ended with
// both alive. Four times the members costs well under ten times the time,
// where a holder that searches or moves its whole list for each member that
// leaves costs sixteen. Every class the registry derives from SimSet is
// walked (a class added later is walked too, or must be named here with the
// reason); by default the controls are sampled by their base class, and
// VELMIRA_HOLDER_WALK=all walks every control class as well.
#include "unit/console/simTestUtil.h"

#include "console/consoleObject.h"
#include "console/simBase.h"
#include "console/simSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
   double threadCpuSeconds()
   {
      timespec t;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
   }

   // A holder: the script that makes it (%h) with what it needs, and the
   // script that makes one member %o and hands it to %h.
   struct Holder
   {
      std::string name;
      std::string make;
      std::string member;
      // The holder itself is a global one (deleting it is no step).
      bool global = false;
      // Steps left out, with the reason (kStepNames order; null: none).
      const char* leftOutSteps = nullptr;
   };

#define HC_SCENE "%s = new k2dSceneGraph(); $hcScene = %s;"
#define HC_SCENE_MEMBER "%o = new k2dSceneObject(); $hcScene.addToScene(%o);"

   // The holders that are no set of the registry, and the sets that take
   // members of their own kind.
   std::vector<Holder> specialHolders()
   {
      return {
         {"k2dSceneGraph", HC_SCENE "%h = %s;", HC_SCENE_MEMBER},
         {"k2dSceneObjectSet", HC_SCENE "%h = new k2dSceneObjectSet();", HC_SCENE_MEMBER "%h.add(%o);"},
         {"k2dSceneObjectGroup", HC_SCENE "%h = new k2dSceneObjectGroup(); %s.addToScene(%h);",
          HC_SCENE_MEMBER "%h.add(%o);"},
         {"mount parent", HC_SCENE "%h = new k2dSceneObject(); %s.addToScene(%h);",
          HC_SCENE_MEMBER "%o.mount(%h, \"0.5 0\", 0, true, false);"},
         {"k2dPath", HC_SCENE "%h = new k2dPath(); %s.addToScene(%h); %h.addNode(\"-20 0\"); %h.addNode(\"20 0\");",
          HC_SCENE_MEMBER "%h.attachObject(%o, 10, 1, 0, 1, \"WRAP\", 0, false);"},
         // An undo history is a stack bounded by its numLevels: an action
         // deleted from inside it (not its newest) is searched for and the
         // newer ones move down.
         {"UndoManager", "%h = new UndoManager() { numLevels = 1000000; };",
          "%o = new UndoScriptAction(); %o.addToManager(%h);", false, "FS"},
         {"active action maps", "%h = ActiveActionMapSet;", "%o = new ActionMap(); %o.push();", true},
      };
   }

   // Set classes the walk does not make, with the reason.
   bool leftOutSet(const char* className)
   {
      static const char* const names[] = {
         "SimDataBlockGroup",   // the one group of datablocks, made by the object system
         "GuiCanvas",           // the one canvas, bound to the window
      };
      for (const char* name : names)
         if (std::strcmp(name, className) == 0)
            return true;
      return false;
   }

   bool derivesFrom(AbstractClassRep* rep, const char* base)
   {
      for (AbstractClassRep* r = rep; r; r = r->getParentClass())
         if (std::strcmp(r->getClassName(), base) == 0)
            return true;
      return false;
   }

   // Every holder walked: the special ones, then each set class of the
   // registry with members of the kind it takes.
   std::vector<Holder> holders(bool everyControl)
   {
      std::vector<Holder> list = specialHolders();
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
      {
         const char* name = rep->getClassName();
         if (!derivesFrom(rep, "SimSet") || leftOutSet(name) || derivesFrom(rep, "k2dSceneGraph") ||
             derivesFrom(rep, "k2dSceneObjectSet"))
            continue;
         if (std::any_of(list.begin(), list.end(), [&](const Holder& h) { return h.name == name; }))
            continue;
         Holder h;
         h.name = name;
         if (derivesFrom(rep, "GuiControl"))
         {
            if (!everyControl && std::strcmp(name, "GuiControl") != 0)
               continue;
            h.make = std::string("%h = new ") + name + "() { Position = \"0 0\"; Extent = \"400 300\"; };";
            h.member = "%o = new GuiControl() { Position = \"1 1\"; Extent = \"8 8\"; }; %h.add(%o);";
         }
         else
         {
            h.make = std::string("%h = new ") + name + "();";
            h.member = "%o = new ScriptObject(); %h.add(%o);";
         }
         list.push_back(h);
      }
      return list;
   }

   std::string run(const std::string& script)
   {
      return contest::call({"holderCostRun", script});
   }

   // Makes the holder with n members; the members' ids in the order they
   // joined.
   SimObject* build(const Holder& holder, U32 n, std::vector<SimId>& members)
   {
      run(holder.make + "$hcHolder = %h; for (%i = 0; %i < " + std::to_string(n) + "; %i++) { " + holder.member +
          " $hcMember[%i] = %o; }");
      members.clear();
      for (U32 i = 0; i < n; i++)
         members.push_back(SimId(std::strtoul(Con::readVariable(("$hcMember" + std::to_string(i)).c_str()), nullptr, 10)));
      return Sim::lookupObject(Con::readVariable("$hcHolder"));
   }

   void deleteIds(const std::vector<SimId>& ids)
   {
      for (SimId id : ids)
         if (SimObject* object = Sim::objectById(id))
            object->dispose();
   }

   // The object system stopped and started again: the end of a run, and a
   // clean start for the next measure.
   void restart()
   {
      Sim::stopSim();
      Sim::startSim();
      contest::eval("function holderCostRun(%s) { eval(%s); }");
   }

   enum Step
   {
      FrontFirst,
      BackFirst,
      Shuffled,
      HolderDeleted,
      RunEnded,
      StepCount
   };
   const char* const kStepNames[StepCount] = {"members deleted front-first", "members deleted back-first",
                                              "members deleted in a shuffled order",
                                              "holder deleted with its members", "run ended with them alive"};

   // The processor time of one step with n members (the building is not
   // timed); -1 when the holder could not be made.
   double measure(const Holder& holder, Step step, U32 n)
   {
      restart();
      std::vector<SimId> members;
      SimObject* made = build(holder, n, members);
      if (!made)
         return -1.0;
      double t0 = 0.0, t1 = 0.0;
      switch (step)
      {
         case FrontFirst:
         case BackFirst:
         case Shuffled:
         {
            std::vector<SimId> order = members;
            if (step == BackFirst)
               std::reverse(order.begin(), order.end());
            else if (step == Shuffled)
               std::shuffle(order.begin(), order.end(), std::mt19937(n));
            t0 = threadCpuSeconds();
            deleteIds(order);
            t1 = threadCpuSeconds();
            break;
         }
         case HolderDeleted:
            t0 = threadCpuSeconds();
            made->dispose();
            t1 = threadCpuSeconds();
            break;
         case RunEnded:
            t0 = threadCpuSeconds();
            Sim::stopSim();
            t1 = threadCpuSeconds();
            Sim::startSim();
            contest::eval("function holderCostRun(%s) { eval(%s); }");
            break;
         default:
            break;
      }
      return t1 - t0;
   }
}

class HolderCost : public simtest::SimFixture
{
};

// Each holder and step with 1,000 and with 4,000 members, timed in turn,
// best of three each, so that a burst of other work on the machine weighs
// on neither alone.
TEST_F(HolderCost, EveryHolderLetsItsMembersGoInTimeLinearInThem)
{
   const char* walk = std::getenv("VELMIRA_HOLDER_WALK");
   const bool everyControl = walk && std::strcmp(walk, "all") == 0;
   contest::eval("function holderCostRun(%s) { eval(%s); }");
   const U32 small = 1000, large = 4 * small;
#if defined(__SANITIZE_ADDRESS__)
   // Under the address sanitizer a freed object waits in its quarantine and
   // the time of letting many go tells of that, not of the holder: the walk
   // runs once for what the sanitizers see, and the plain build holds the
   // costs.
   const int rounds = 1;
   const bool timed = false;
#else
   const int rounds = 3;
   const bool timed = true;
#endif
   U32 walked = 0;
   for (const Holder& holder : holders(everyControl))
      for (S32 step = 0; step < StepCount; step++)
      {
         if (holder.global && step == HolderDeleted)
            continue;
         if (holder.leftOutSteps && std::strchr(holder.leftOutSteps, "FBSHR"[step]))
            continue;
         SCOPED_TRACE(holder.name + ": " + kStepNames[step]);
         double best[2] = {1e30, 1e30};
         for (int round = 0; round < rounds; round++)
            for (int k = 0; k < 2; k++)
            {
               const double t = measure(holder, Step(step), k == 0 ? small : large);
               ASSERT_GE(t, 0.0) << holder.name << " could not be made";
               best[k] = std::min(best[k], t);
            }
         walked++;
         if (std::getenv("HOLDER_COST_TRACE"))
            std::fprintf(stderr, "%s, %s: %.2f ms, %.2f ms\n", holder.name.c_str(), kStepNames[step], best[0] * 1000.0,
                         best[1] * 1000.0);
         // Steps too quick to time (under 2 ms at 4n) are linear enough.
         if (!timed || best[1] < 0.002)
            continue;
         EXPECT_LE(best[1], 10.0 * best[0]) << holder.name << ", " << kStepNames[step] << ": " << best[0] * 1000.0
                                            << " ms with " << small << ", then " << best[1] * 1000.0 << " ms with "
                                            << large;
      }
   EXPECT_GE(walked, 40u);
}
