// Sim time and timed events: order, scheduling from scripts, cancelling,
// queries, and console calls from other threads.
#include "simTestUtil.h"

#include "console/simEvents.h"
#include "console/simSet.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using simtest::SimFixture;

namespace
{
   // Written by the native event below and by the script-visible recorders, so one list shows the
   // order across all of them.
   std::vector<std::string> gEventLog;

   // Logs its tag with the sim time at which it runs, for example "at50@50". The target object is
   // ignored. Tests hand these to queueEvent and do not delete them afterwards.
   class ObjTestLogEvent : public SimEvent
   {
   public:
      explicit ObjTestLogEvent(std::string tag) : mTag(std::move(tag)) {}
      void process(SimObject*) override
      {
         gEventLog.push_back(mTag + "@" + std::to_string(Sim::getCurrentTime()));
      }

   private:
      std::string mTag;
   };

   // Script-visible recorders: a global function and a method.
   ConsoleFunction(objTestRecord, const char*, 1, 0, "objTestRecord(args...)")
   {
      // argv[0] is the function's own name, so the caller's arguments start at 1. A call with a
      // and b at time 0 logs "f@0 a b".
      std::string line = "f@" + std::to_string(Sim::getCurrentTime());
      for (S32 i = 1; i < argc; i++)
         line += std::string(" ") + argv[i];
      gEventLog.push_back(line);
      // The thread test checks for this text to see that a result travels back to the calling
      // thread.
      return "recorded";
   }

   // Schedules objTestRecord(inner) for delay 0 from inside a scheduled call.
   ConsoleFunction(objTestReschedule, void, 1, 1, "objTestReschedule()")
   {
      // Logged before the inner call is scheduled, so an inner call that ran too early would show
      // up after this entry in the same pass.
      gEventLog.push_back("outer@" + std::to_string(Sim::getCurrentTime()));
      contest::call({"schedule", "0", "0", "objTestRecord", "inner"});
   }

   ConsoleMethod(SimObject, objTestRecordMethod, void, 2, 0, "obj.objTestRecordMethod(args...)")
   {
      // For a method argv[1] is the object's id and the caller's arguments start at 2. The id goes
      // into the log so that tests can tell which object was called.
      std::string line = "m@" + std::to_string(Sim::getCurrentTime()) + " " + argv[1];
      for (S32 i = 2; i < argc; i++)
         line += std::string(" ") + argv[i];
      gEventLog.push_back(line);
   }
}

class SimEventTest : public SimFixture
{
protected:
   void SetUp() override
   {
      // The log is global and outlives each test, so it is emptied for every one after the base
      // fixture is set up.
      SimFixture::SetUp();
      gEventLog.clear();
   }
};

TEST_F(SimEventTest, EventsRunInTimeThenPostingOrder)
{
   SimGroup* root = Sim::rootGroup();
   // The first event of a fresh sim gets id 1, which leaves 0 free to mean that nothing was
   // queued.
   EXPECT_EQ(Sim::queueEvent(root, V_NEW ObjTestLogEvent("first100"), 100), 1u);
   Sim::queueEvent(root, V_NEW ObjTestLogEvent("at50"), 50);
   Sim::queueEvent(root, V_NEW ObjTestLogEvent("second100"), 100);
   Sim::queueEvent(root, V_NEW ObjTestLogEvent("late"), 101);
   // An event without a target object is turned down with id 0, and it must not show up in the
   // pending count below.
   EXPECT_EQ(Sim::queueEvent(nullptr, V_NEW ObjTestLogEvent("nowhere"), 10), 0u);
   // The end time is included: both events due at 100 run, while the one due at 101 stays queued.
   Sim::runEventsUntil(100);
   EXPECT_EQ(gEventLog, (std::vector<std::string>{"at50@50", "first100@100", "second100@100"}));
   EXPECT_EQ(Sim::getCurrentTime(), 100u);
   EXPECT_EQ(Sim::targetTime(), 100u);
   EXPECT_EQ(Sim::pendingEventCount(), 1u);
}

TEST_F(SimEventTest, ManyEventsKeepOrderThroughCancelling)
{
   // Equal times in posting order, across heap reshuffles from cancelling.
   SimGroup* root = Sim::rootGroup();
   std::vector<U32> ids;
   // Multiplying by 7 makes posting order differ from time order: i = 0, 1, 2, 3, 4 fall due at 0,
   // 2, 4, 1, 3. Each of the five times gets 60 events.
   for (int i = 0; i < 300; i++)
      ids.push_back(Sim::queueEvent(root, V_NEW ObjTestLogEvent(std::to_string(i)), U32((i * 7) % 5)));
   // Cancels 100 events spread over all five times, before any has run.
   for (int i = 0; i < 300; i += 3)
      Sim::dropEvent(ids[i]);
   Sim::runEventsUntil(10);
   // Built by going through i in posting order once for each time, which gives the stable order
   // wanted. It starts "5@0", "10@0", "20@0", because 0 and 15 were cancelled.
   std::vector<std::string> expected;
   for (int t = 0; t < 5; t++)
      for (int i = 0; i < 300; i++)
         if ((i * 7) % 5 == t && i % 3 != 0)
            expected.push_back(std::to_string(i) + "@" + std::to_string(t));
   EXPECT_EQ(gEventLog, expected);
}

TEST_F(SimEventTest, ScheduleFromScript)
{
   EXPECT_EQ(contest::call({"schedule", "0", "0", "objTestRecord", "a", "b"}), "1");
   // The fraction is cut off, not rounded: 10.9 becomes 10, and the call is logged as f@10 below.
   EXPECT_EQ(contest::call({"schedule", "10.9", "RootGroup", "objTestRecord", "c"}), "2");
   // A target that cannot be found gives id 0 and nothing is scheduled.
   EXPECT_EQ(contest::call({"schedule", "5", "ObjTestNobody", "objTestRecord"}), "0");

   // Delay 0 runs at the next advance, even one with a step of 0.
   Sim::advanceBy(0);
   EXPECT_EQ(gEventLog, (std::vector<std::string>{"f@0 a b"}));
   Sim::advanceBy(10);
   EXPECT_EQ(gEventLog.back(), "f@10 c");

   // A call scheduled with delay 0 from inside a scheduled call waits for
   // the next advance, and runs at the time the last one reached.
   gEventLog.clear();
   // The time is 10 here, so the call falls due at 13 and the advance by 5 ends at 15. The outer
   // call logs 13, while the inner one waits and later logs 15.
   contest::call({"schedule", "3", "0", "objTestReschedule"});
   Sim::advanceBy(5);
   EXPECT_EQ(gEventLog, (std::vector<std::string>{"outer@13"}));
   EXPECT_EQ(contest::call({"getSimTime"}), "15");
   // The one event left is the inner call, posted during the pass that has just ended.
   EXPECT_EQ(Sim::pendingEventCount(), 1u);
   Sim::advanceBy(0);
   EXPECT_EQ(gEventLog, (std::vector<std::string>{"outer@13", "f@15 inner"}));
}

TEST_F(SimEventTest, ZeroDelayReschedulingRunsOncePerAdvance)
{
   // A script loop that reschedules itself with delay 0 (and one with a
   // negative delay) beside a later event of the same advance, which must
   // still run; a delay-0 event waiting for the next pass can be cancelled.
   Con::evalString("$objTestTicks = 0; $objTestBack = 0;"
                   "function objTestTick() { $objTestTicks++; $objTestTickId = schedule(0, 0, objTestTick); }"
                   "function objTestBackwards() { $objTestBack++; schedule(-20, 0, objTestBackwards); }"
                   "function objTestPostNever() { $objTestNever = schedule(0, 0, objTestRecord, \"never\"); }"
                   "function objTestCancelNever() { cancel($objTestNever); objTestRecord(\"cancelled\"); }");
   // Moves the clock away from 0 first, so that a delay of -20 still names a time above zero.
   Sim::advanceBy(1000);
   contest::call({"schedule", "0", "0", "objTestTick"});
   contest::call({"schedule", "0", "0", "objTestBackwards"});
   // At 1001 this posts the "never" call for the next pass. At 1007, still in the same pass, the
   // other function cancels it, so it must not run at all.
   contest::call({"schedule", "1", "0", "objTestPostNever"});
   contest::call({"schedule", "7", "0", "objTestCancelNever"});
   // Four passes take the time from 1000 to 1040. Each loop may run once per pass, which gives the
   // counts of 4 below.
   for (int pass = 0; pass < 4; pass++)
      Sim::advanceBy(10);
   EXPECT_STREQ(Con::readVariable("$objTestTicks"), "4");
   EXPECT_STREQ(Con::readVariable("$objTestBack"), "4");
   EXPECT_EQ(gEventLog, (std::vector<std::string>{"f@1007 cancelled"}));

   // Between passes the waiting call is pending, due at the time reached.
   std::string tick = Con::readVariable("$objTestTickId");
   EXPECT_EQ(contest::call({"isEventPending", tick}), "1");
   EXPECT_EQ(contest::call({"getEventTimeLeft", tick}), "0");
   // The two pending events are the next call of each loop.
   EXPECT_EQ(Sim::pendingEventCount(), 2u);
   // Cancelling ends just the tick loop: its count stays at 4 while the other loop goes on to 5.
   contest::call({"cancel", tick});
   Sim::advanceBy(10);
   EXPECT_STREQ(Con::readVariable("$objTestTicks"), "4");
   EXPECT_STREQ(Con::readVariable("$objTestBack"), "5");
}

TEST_F(SimEventTest, NegativeDelaysRunAtTheCurrentTime)
{
   Sim::advanceBy(1000);
   std::string id = contest::call({"schedule", "-50", "0", "objTestRecord", "neg"});
   // The due time is held at the current 1000 and not moved back to 950, so no time is left.
   EXPECT_EQ(contest::call({"getEventTimeLeft", id}), "0");
   SimObject* object = simtest::make<SimObject>();
   // This delay is larger than the time that has passed, so simply adding it would go below zero.
   simtest::callMethod(object, "schedule", {"-5000", "objTestRecordMethod", "x"});
   Sim::advanceBy(0);
   EXPECT_EQ(gEventLog, (std::vector<std::string>{"f@1000 neg", "m@1000 " + simtest::idOf(object) + " x"}));
}

TEST_F(SimEventTest, QueriesAndCancel)
{
   // Starting at 1000 keeps spans and absolute times apart: the event falls due at 1500, yet the
   // queries must answer with 500, 200 and 300.
   Sim::advanceBy(1000);
   std::string id = contest::call({"schedule", "500", "0", "objTestRecord"});
   EXPECT_EQ(contest::call({"isEventPending", id}), "1");
   EXPECT_EQ(contest::call({"getEventTimeLeft", id}), "500");
   Sim::advanceBy(300);
   EXPECT_EQ(contest::call({"getEventTimeLeft", id}), "200");
   EXPECT_EQ(contest::call({"getScheduleDuration", id}), "500");
   EXPECT_EQ(contest::call({"getTimeSinceStart", id}), "300");
   contest::call({"cancel", id});
   EXPECT_EQ(contest::call({"isEventPending", id}), "0");
   // 0 is also the answer for a pending event that is due now, so isEventPending is needed to tell
   // the two apart.
   EXPECT_EQ(contest::call({"getEventTimeLeft", id}), "0");
   contest::call({"cancel", id});   // cancelling again does nothing
   // Goes on to 2300, well past the old due time of 1500, to show that the cancelled call does not
   // run.
   Sim::advanceBy(1000);
   EXPECT_TRUE(gEventLog.empty());
}

TEST_F(SimEventTest, DeletingAnObjectCancelsItsEvents)
{
   SimObject* object = simtest::make<SimObject>();
   SimObject* survivor = simtest::make<SimObject>();
   std::string doomed = simtest::callMethod(object, "schedule", {"100", "objTestRecordMethod", "never"});
   // Same delay and method as the doomed event, so the survivor's log entry shows that the
   // cancelling is limited to the deleted object.
   simtest::callMethod(survivor, "schedule", {"100", "objTestRecordMethod", "kept"});
   EXPECT_EQ(contest::call({"isEventPending", doomed}), "1");
   object->dispose();
   EXPECT_EQ(contest::call({"isEventPending", doomed}), "0");
   // An object that was never registered drops its events when destroyed.
   SimObject* loose = V_NEW SimObject;
   // The empty second entry holds the place where a console method receives its object's id.
   const char* args[] = {"objTestRecordMethod", ""};
   U32 looseEvent = loose->scheduleMethod(50, 2, args);
   EXPECT_TRUE(Sim::isEventPending(looseEvent));
   // Deleted directly, since the object was never registered. Its queued event would otherwise be
   // left with a dangling target.
   delete loose;
   EXPECT_FALSE(Sim::isEventPending(looseEvent));
   Sim::advanceBy(200);
   EXPECT_EQ(gEventLog, (std::vector<std::string>{"m@100 " + simtest::idOf(survivor) + " kept"}));
}

TEST_F(SimEventTest, CallsFromAnotherThreadRunOnTheMainThread)
{
   // Atomic because the main loop reads it while the worker writes it. The result string is a
   // plain one and is read after join.
   std::atomic<bool> done{false};
   std::string result;
   std::thread worker(
      [&]
      {
         const char* argv[] = {"objTestRecord", "fromThread"};
         result = Con::execute(2, argv);
         done = true;
      });
   // The call waits for the main thread's next advance.
   for (int i = 0; i < 2000 && !done; i++)
   {
      // Advancing is what serves the worker's call, so the main thread has to keep doing it while
      // the worker waits.
      Sim::advanceBy(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   }
   worker.join();
   EXPECT_EQ(result, "recorded");
   ASSERT_EQ(gEventLog.size(), 1u);
   // How many advances pass before the call arrives depends on the threads, so the time is cut off
   // and just the text from the first space is compared.
   EXPECT_EQ(gEventLog[0].substr(gEventLog[0].find(' ')), " fromThread");
}

// A plain test without the fixture, because it starts the sim and stops it while a call is
// waiting.
TEST(SimEventShutdown, AWaitingThreadIsReleasedWhenItsCallIsDropped)
{
   contest::ensureConsole();
   Sim::startSim();
   std::atomic<bool> done{false};
   // A value that no path of the call returns, so the empty result checked below must have come
   // from the dropped call.
   std::string result = "unset";
   std::thread worker(
      [&]
      {
         const char* argv[] = {"objTestRecord", "never"};
         result = Sim::executeOnMainThread(2, argv);
         done = true;
      });
   // Waits until the call is really queued; stopping earlier would not test the release of a
   // waiting thread.
   while (Sim::pendingEventCount() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   gEventLog.clear();
   // Drops the queued call without running it and wakes the worker with an empty result. Without
   // that wake-up the join below would hang.
   Sim::stopSim();
   worker.join();
   EXPECT_TRUE(done);
   EXPECT_EQ(result, "");
   EXPECT_TRUE(gEventLog.empty());
}
