// The object system's hot paths: finding objects by name, id and path,
// reading and writing persistent and dynamic fields by name, posting and
// running 100,000 timed events with random delays (against a std::multimap
// keyed by time, which keeps the same time-then-posting order), and weak
// references: 10,000 holders of one object (sprites sharing an image map,
// controls sharing a profile) taking and dropping their references in random
// order, and the object deleted under them (against std::weak_ptr). Then
// what holding costs at 10,000 and 100,000 members: a set filled and its
// members let go front-first, back-first and in a shuffled order (against
// a std::list with a std::unordered_map of each member's place, the
// textbook ordered list with removal in constant time), the group that owns
// them deleted, and as many objects mounted on one parent (against adding
// the same objects to the scene unmounted).
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <random>
#include <string>
#include <vector>

namespace
{
   const int GroupCount = 100;
   const int MembersPerGroup = 100;
   const int EventCount = 100000;

   class BenchThing : public SimObject
   {
      typedef SimObject Parent;

   public:
      S32 mCount = 0;
      F32 mSpeed = 0.0f;
      static void registerFields()
      {
         Parent::registerFields();
         declareField("count", TypeS32, Offset(mCount, BenchThing));
         declareField("speed", TypeF32, Offset(mSpeed, BenchThing));
      }
      DECLARE_CONOBJECT(BenchThing);
   };

   class CountingEvent : public SimEvent
   {
   public:
      explicit CountingEvent(U64* counter) : mCounter(counter) {}
      void process(SimObject*) override { ++*mCounter; }

   private:
      U64* mCounter;
   };

   std::vector<std::string> gNames;
   std::vector<std::string> gIds;
   std::vector<std::string> gPaths;
   BenchThing* gThing = nullptr;

   void buildObjects()
   {
      int index = 0;
      for (int g = 0; g < GroupCount; g++)
      {
         SimGroup* group = V_NEW SimGroup;
         std::string groupName = "BenchGroup" + std::to_string(g);
         group->addToSim(groupName.c_str());
         Sim::rootGroup()->addObject(group);
         for (int m = 0; m < MembersPerGroup; m++, index++)
         {
            BenchThing* thing = V_NEW BenchThing;
            std::string name = "BenchThing" + std::to_string(index);
            thing->addToSim(name.c_str());
            group->addObject(thing);
            gNames.push_back(name);
            gIds.push_back(std::to_string(thing->getId()));
            gPaths.push_back("/" + groupName + "/" + name);
            gThing = thing;
         }
      }
      for (int i = 0; i < 20; i++)
         gThing->setFieldText(gStringTable->intern(("dyn" + std::to_string(i)).c_str()), nullptr, "1");
   }

   std::vector<U32> randomOrder(size_t count, size_t range)
   {
      std::mt19937 rng(42);
      std::vector<U32> order(count);
      for (U32& v : order)
         v = U32(rng() % range);
      return order;
   }

   template <class Lookup>
   void runLookups(benchmark::State& state, const std::vector<std::string>& keys, Lookup lookup)
   {
      std::vector<U32> order = randomOrder(4096, keys.size());
      size_t i = 0;
      for (auto _ : state)
      {
         benchmark::DoNotOptimize(lookup(keys[order[i & 4095]].c_str()));
         i++;
      }
   }

   void BM_LookupByName(benchmark::State& state)
   {
      runLookups(state, gNames, [](const char* text) { return Sim::lookupObject(text); });
   }

   void BM_LookupById(benchmark::State& state)
   {
      runLookups(state, gIds, [](const char* text) { return Sim::lookupObject(text); });
   }

   void BM_LookupByPath(benchmark::State& state)
   {
      runLookups(state, gPaths, [](const char* text) { return Sim::lookupObject(text); });
   }

   void BM_StaticFieldSet(benchmark::State& state)
   {
      InternedString count = gStringTable->intern("count");
      for (auto _ : state)
         gThing->setFieldText(count, nullptr, "12345");
   }

   void BM_StaticFieldGet(benchmark::State& state)
   {
      InternedString speed = gStringTable->intern("speed");
      for (auto _ : state)
         benchmark::DoNotOptimize(gThing->getFieldText(speed, nullptr));
   }

   void BM_DynamicFieldSet(benchmark::State& state)
   {
      InternedString name = gStringTable->intern("dyn7");
      for (auto _ : state)
         gThing->setFieldText(name, nullptr, "some text value");
   }

   void BM_DynamicFieldGet(benchmark::State& state)
   {
      InternedString name = gStringTable->intern("dyn13");
      for (auto _ : state)
         benchmark::DoNotOptimize(gThing->getFieldText(name, nullptr));
   }

   // Posts EventCount events with random delays, then runs them all.
   void BM_ScheduleRandomDelays(benchmark::State& state)
   {
      std::vector<U32> delays = randomOrder(size_t(state.range(0)), 100000);
      U64 ran = 0;
      for (auto _ : state)
      {
         U32 now = Sim::getCurrentTime();
         for (U32 delay : delays)
            Sim::queueEvent(gThing, V_NEW CountingEvent(&ran), now + delay);
         Sim::advanceBy(100000);
      }
      state.SetItemsProcessed(state.iterations() * state.range(0));
      benchmark::DoNotOptimize(ran);
   }

   // The same work through an ordered multimap (equal keys keep insertion order).
   double referenceMultimapMs(const std::vector<U32>& delays)
   {
      auto t0 = std::chrono::steady_clock::now();
      U64 ran = 0;
      std::multimap<U32, CountingEvent*> queue;
      for (U32 delay : delays)
         queue.emplace(delay, new CountingEvent(&ran));
      while (!queue.empty())
      {
         auto first = queue.begin();
         first->second->process(nullptr);
         delete first->second;
         queue.erase(first);
      }
      benchmark::DoNotOptimize(ran);
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
   }

   double engineQueueMs(const std::vector<U32>& delays)
   {
      auto t0 = std::chrono::steady_clock::now();
      U64 ran = 0;
      U32 now = Sim::getCurrentTime();
      for (U32 delay : delays)
         Sim::queueEvent(gThing, V_NEW CountingEvent(&ran), now + delay);
      Sim::advanceBy(100000);
      benchmark::DoNotOptimize(ran);
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
   }

   const int RefHolders = 10000;

   std::vector<U32> shuffledIndices(size_t count)
   {
      std::vector<U32> order(count);
      for (U32 i = 0; i < count; i++)
         order[i] = i;
      std::shuffle(order.begin(), order.end(), std::mt19937(7));
      return order;
   }

   // Every holder takes a reference to the object, then all drop it in random
   // order; a second round takes them again and the object is deleted under
   // them.
   double engineRefsMs(const std::vector<U32>& order)
   {
      std::vector<SimObjectPtr<SimObject>> holders(RefHolders);
      SimObject* target = V_NEW SimObject;
      target->addToSim();
      auto t0 = std::chrono::steady_clock::now();
      for (SimObjectPtr<SimObject>& holder : holders)
         holder = target;
      for (U32 i : order)
         holders[i] = nullptr;
      for (SimObjectPtr<SimObject>& holder : holders)
         holder = target;
      target->dispose();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      benchmark::DoNotOptimize(holders[0].isNull());
      return ms;
   }

   double referenceRefsMs(const std::vector<U32>& order)
   {
      std::vector<std::weak_ptr<SimObject>> holders(RefHolders);
      std::shared_ptr<SimObject> target = std::make_shared<SimObject>();
      auto t0 = std::chrono::steady_clock::now();
      for (std::weak_ptr<SimObject>& holder : holders)
         holder = target;
      for (U32 i : order)
         holders[i].reset();
      for (std::weak_ptr<SimObject>& holder : holders)
         holder = target;
      target.reset();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      benchmark::DoNotOptimize(holders[0].expired());
      return ms;
   }

   void BM_WeakReferencesOfOneObject(benchmark::State& state)
   {
      std::vector<U32> order = shuffledIndices(RefHolders);
      for (auto _ : state)
         benchmark::DoNotOptimize(engineRefsMs(order));
      state.SetItemsProcessed(state.iterations() * RefHolders);
   }

   // Reading through a reference, as a sprite reads its image map each frame.
   void BM_WeakReferenceRead(benchmark::State& state)
   {
      SimObjectPtr<BenchThing> ref(gThing);
      for (auto _ : state)
         benchmark::DoNotOptimize(ref->mCount);
   }
}

namespace
{
   // Processor time of this thread, so that other work on the machine
   // weighs on neither side of a comparison.
   double cpuMs()
   {
      timespec t;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
   }
   double msSince(double t0)
   {
      return cpuMs() - t0;
   }

   std::vector<SimObject*> makeMembers(U32 n)
   {
      std::vector<SimObject*> members;
      for (U32 i = 0; i < n; i++)
      {
         SimObject* object = V_NEW SimObject;
         object->addToSim();
         members.push_back(object);
      }
      return members;
   }

   enum Order
   {
      FrontFirst,
      BackFirst,
      Shuffled
   };
   const char* const kOrderNames[] = {"front-first", "back-first", "shuffled"};

   std::vector<SimObject*> ordered(std::vector<SimObject*> members, Order order)
   {
      if (order == BackFirst)
         std::reverse(members.begin(), members.end());
      else if (order == Shuffled)
         std::shuffle(members.begin(), members.end(), std::mt19937(11));
      return members;
   }

   // The set filled with the members, then each member deleted in the
   // order (the set lets it go as it goes).
   double setMs(U32 n, Order order)
   {
      std::vector<SimObject*> members = makeMembers(n);
      SimSet* set = V_NEW SimSet;
      set->addToSim();
      const double t0 = cpuMs();
      for (SimObject* member : members)
         set->addObject(member);
      for (SimObject* member : ordered(members, order))
         member->dispose();
      const double ms = msSince(t0);
      set->dispose();
      return ms;
   }

   // The same bookkeeping in a list with a map of places: each member
   // appended, then found and erased in the order.
   double listMs(U32 n, Order order)
   {
      std::vector<SimObject*> members = makeMembers(n);
      const double t0 = cpuMs();
      std::list<SimObject*> list;
      std::unordered_map<const SimObject*, std::list<SimObject*>::iterator> places;
      for (SimObject* member : members)
         places.emplace(member, list.insert(list.end(), member));
      for (SimObject* member : ordered(members, order))
      {
         auto found = places.find(member);
         list.erase(found->second);
         places.erase(found);
         member->dispose();
      }
      return msSince(t0);
   }

   // A group owning the members and a set holding them too, the group
   // deleted (its members go, highest id first).
   double groupDeleteMs(U32 n)
   {
      SimGroup* group = V_NEW SimGroup;
      group->addToSim();
      SimSet* set = V_NEW SimSet;
      set->addToSim();
      for (SimObject* member : makeMembers(n))
      {
         group->addObject(member);
         set->addObject(member);
      }
      const double t0 = cpuMs();
      group->dispose();
      const double ms = msSince(t0);
      set->dispose();
      return ms;
   }

   // n objects added to a scene and mounted on one parent (each on a link
   // point of its own with ownLinkPoints), or only added.
   double sceneMs(U32 n, bool mount, bool ownLinkPoints)
   {
      k2dSceneGraph* graph = V_NEW k2dSceneGraph;
      graph->addToSim();
      k2dSceneObject* parent = V_NEW k2dSceneObject;
      parent->addToSim();
      graph->addToScene(parent);
      std::vector<k2dSceneObject*> children;
      for (U32 i = 0; i < n; i++)
      {
         k2dSceneObject* child = V_NEW k2dSceneObject;
         child->addToSim();
         children.push_back(child);
      }
      const double t0 = cpuMs();
      for (U32 i = 0; i < n; i++)
      {
         graph->addToScene(children[i]);
         if (mount)
            children[i]->mount(parent, k2dVector(ownLinkPoints ? F32(i) * 0.001f : 0.5f, 0.0f), 0.0f, true, false,
                               false, false);
      }
      const double ms = msSince(t0);
      graph->dispose();
      return ms;
   }

   void printHoldingCosts()
   {
      for (U32 n : {10000u, 100000u})
      {
         for (Order order : {FrontFirst, BackFirst, Shuffled})
         {
            const double set = setMs(n, order), list = listMs(n, order);
            std::printf("%u members added to a set and deleted %s: SimSet %.1f ms, std::list with a map of places "
                        "%.1f ms, ratio %.2f\n",
                        n, kOrderNames[order], set, list, set / list);
         }
         std::printf("%u members of a group also held by a set, the group deleted: %.1f ms (%.2f us a member)\n", n,
                     groupDeleteMs(n), groupDeleteMs(n) * 1000.0 / n);
         for (bool own : {false, true})
         {
            const double mounted = sceneMs(n, true, own), added = sceneMs(n, false, false);
            std::printf("%u objects mounted on one parent (%s): %.1f ms, added unmounted %.1f ms, ratio %.2f\n", n,
                        own ? "a link point each" : "one link point", mounted, added, mounted / added);
         }
      }
   }
}

IMPLEMENT_CONOBJECT(BenchThing);

BENCHMARK(BM_LookupByName);
BENCHMARK(BM_LookupById);
BENCHMARK(BM_LookupByPath);
BENCHMARK(BM_StaticFieldSet);
BENCHMARK(BM_StaticFieldGet);
BENCHMARK(BM_DynamicFieldSet);
BENCHMARK(BM_DynamicFieldGet);
BENCHMARK(BM_ScheduleRandomDelays)->Arg(10000)->Arg(EventCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeakReferencesOfOneObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeakReferenceRead);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();
   buildObjects();

   // Side by side, once each, so the comparison is printed whatever filter is given.
   std::vector<U32> delays = randomOrder(EventCount, 100000);
   double engine = engineQueueMs(delays);
   double reference = referenceMultimapMs(delays);
   std::printf("%d events with random delays: sim queue %.1f ms, std::multimap %.1f ms, ratio %.2f\n",
               EventCount, engine, reference, engine / reference);
   std::vector<U32> order = shuffledIndices(RefHolders);
   double refs = engineRefsMs(order);
   double weak = referenceRefsMs(order);
   std::printf("%d weak references of one object taken, dropped in random order, taken again, object deleted: "
               "SimObjectPtr %.2f ms, std::weak_ptr %.2f ms, ratio %.2f\n",
               RefHolders, refs, weak, refs / weak);
   printHoldingCosts();

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   Sim::stopSim();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
