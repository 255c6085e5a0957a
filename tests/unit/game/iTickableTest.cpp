// Tickable objects: 32 ms ticks, interpolation and advance, and objects that
// come and go while the registry is being walked.
#include "core/iTickable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
   std::vector<std::string> gTickCalls;

   class TickRecorder : public ITickable
   {
   public:
      explicit TickRecorder(const char* name, bool ticking = true) : mName(name) { setTicking(ticking); }

      void interpolate(F32 delta) override
      {
         gTickCalls.push_back(mName + ".interpolate " + std::to_string(int(delta * 32.0f + 0.5f)) + "/32");
         if (onInterpolate)
            onInterpolate();
      }
      void tick() override
      {
         gTickCalls.push_back(mName + ".tick");
         if (onTick)
            onTick();
      }
      void advance(F32 seconds) override
      {
         gTickCalls.push_back(mName + ".advance " + std::to_string(int(seconds * 1000.0f + 0.5f)) + "ms");
      }

      std::string mName;
      std::function<void()> onTick;
      std::function<void()> onInterpolate;
   };

   class TickableTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ITickable::resetTiming();
         gTickCalls.clear();
      }
   };
}

TEST_F(TickableTest, TicksInterpolatesAndAdvancesAsTheClockMoves)
{
   TickRecorder a("a");
   TickRecorder idle("idle", false);

   // From a fresh start: one tick to 32, 22/32 behind it, 10 ms advanced.
   EXPECT_TRUE(ITickable::advanceAll(10));
   EXPECT_EQ(gTickCalls,
             (std::vector<std::string>{"a.tick", "a.interpolate 22/32", "a.advance 10ms", "idle.advance 10ms"}));

   // Target 20: still before the tick at 32.
   gTickCalls.clear();
   EXPECT_FALSE(ITickable::advanceAll(10));
   EXPECT_EQ(gTickCalls, (std::vector<std::string>{"a.interpolate 12/32", "a.advance 10ms", "idle.advance 10ms"}));

   // Target 84 (tick 96): back to the ticked state, two ticks, 12/32 behind.
   gTickCalls.clear();
   EXPECT_TRUE(ITickable::advanceAll(64));
   EXPECT_EQ(gTickCalls, (std::vector<std::string>{"a.interpolate 0/32", "a.tick", "a.tick", "a.interpolate 12/32",
                                              "a.advance 64ms", "idle.advance 64ms"}));
   EXPECT_EQ(ITickable::getLastTime(), 84u);
   EXPECT_EQ(ITickable::getLastTickTime(), 96u);
}

TEST_F(TickableTest, WholeTicksLeaveNoInterpolation)
{
   TickRecorder a("a");
   EXPECT_TRUE(ITickable::advanceAll(64));
   EXPECT_EQ(gTickCalls, (std::vector<std::string>{"a.tick", "a.tick", "a.interpolate 0/32", "a.advance 64ms"}));
   // With no delta left, the next tick needs no step back first.
   gTickCalls.clear();
   EXPECT_TRUE(ITickable::advanceAll(32));
   EXPECT_EQ(gTickCalls, (std::vector<std::string>{"a.tick", "a.interpolate 0/32", "a.advance 32ms"}));
}

TEST_F(TickableTest, DestroyedObjectsAreNotCalled)
{
   TickRecorder a("a");
   {
      TickRecorder b("b");
      ITickable::advanceAll(32);
   }
   gTickCalls.clear();
   ITickable::advanceAll(32);
   EXPECT_EQ(gTickCalls, (std::vector<std::string>{"a.tick", "a.interpolate 0/32", "a.advance 32ms"}));
}

TEST_F(TickableTest, ObjectsComingAndGoingDuringATickAreNeitherSkippedNorCalledTwice)
{
   U32 before = ITickable::registeredCount();
   TickRecorder* a = new TickRecorder("a");
   TickRecorder* b = new TickRecorder("b");
   TickRecorder* c = new TickRecorder("c");
   TickRecorder* d = new TickRecorder("d");
   TickRecorder* made = nullptr;

   // During its first tick b destroys itself and a (behind it) and creates
   // a new object; c and d still get their ticks, exactly once each.
   bool first = true;
   b->onTick = [&]() {
      if (!first)
         return;
      first = false;
      delete a;
      made = new TickRecorder("new");
      delete b;
   };
   EXPECT_TRUE(ITickable::advanceAll(64));
   EXPECT_EQ(gTickCalls, (std::vector<std::string>{"a.tick", "b.tick", "c.tick", "d.tick",
                                              // second tick: the new object joins from the next walk
                                              "c.tick", "d.tick", "new.tick",
                                              "c.interpolate 0/32", "d.interpolate 0/32", "new.interpolate 0/32",
                                              "c.advance 64ms", "d.advance 64ms", "new.advance 64ms"}));

   // An object that removes one ahead of it during interpolation: that one is
   // skipped because it is gone, the rest are called.
   gTickCalls.clear();
   TickRecorder* e = new TickRecorder("e");
   c->onInterpolate = [&]() {
      if (e)
      {
         TickRecorder* gone = e;
         e = nullptr;
         delete gone;
      }
   };
   ITickable::advanceAll(10);
   EXPECT_EQ(gTickCalls, (std::vector<std::string>{"c.tick", "d.tick", "new.tick", "e.tick", "c.interpolate 22/32",
                                              "d.interpolate 22/32", "new.interpolate 22/32", "c.advance 10ms",
                                              "d.advance 10ms", "new.advance 10ms"}));

   delete c;
   delete d;
   delete made;
   EXPECT_EQ(ITickable::registeredCount(), before);
}
