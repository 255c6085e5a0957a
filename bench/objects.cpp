// The object system's hot paths: finding objects by name, id and path,
// reading and writing persistent and dynamic fields by name, posting and
// running 100,000 timed events with random delays (against a std::multimap
// keyed by time, which keeps the same time-then-posting order), and weak
// references: 10,000 holders of one object (sprites sharing an image map,
// controls sharing a profile) taking and dropping their references in random
// order, and the object deleted under them (against std::weak_ptr).
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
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

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   Sim::stopSim();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
