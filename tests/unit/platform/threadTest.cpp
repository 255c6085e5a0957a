// Mutex, Semaphore and Thread, driven by real threads. Waits are bounded so a
// fault shows as a failure, never as a hung test.
#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
   // Polls until cond holds or about two seconds have passed.
   template <typename Cond>
   bool waitFor(Cond cond)
   {
      // Each round sleeps about a millisecond, so 2000 rounds make the limit. The condition is
      // tried once more after the last sleep, so a change during that sleep still counts.
      for (int i = 0; i < 2000; i++)
      {
         if (cond())
            return true;
         Platform::sleep(1);
      }
      return cond();
   }

   // Tries the lock from a new thread, because the mutex is recursive and a try from the holding
   // thread would succeed. The same thread that took the lock gives it back, and the join makes
   // took ready to read.
   bool tryLockElsewhere(void* mutex)
   {
      bool took = false;
      std::thread other(
         [&]
         {
            took = Mutex::lock(mutex, false);
            if (took)
               Mutex::unlock(mutex);
         });
      other.join();
      return took;
   }
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
   void* mutex = Mutex::create();
   ASSERT_NE(mutex, nullptr);
   EXPECT_TRUE(Mutex::lock(mutex, true));
   EXPECT_TRUE(Mutex::lock(mutex, false));
   EXPECT_FALSE(tryLockElsewhere(mutex));
   // Two locks need two unlocks: after the first the mutex is still held once and other threads
   // stay out, and only the second frees it.
   Mutex::unlock(mutex);
   EXPECT_FALSE(tryLockElsewhere(mutex));
   Mutex::unlock(mutex);
   EXPECT_TRUE(tryLockElsewhere(mutex));
   Mutex::destroy(mutex);
}

TEST(Mutex, BlockingLockWaitsForTheHolder)
{
   void* mutex = Mutex::create();
   std::atomic<int> stage(0);
   Mutex::lock(mutex);
   std::thread other(
      [&]
      {
         // Stage 1 is set just before the blocking lock and stage 2 just after it, so a value that
         // stays at 1 shows the thread held up at the lock.
         stage = 1;
         Mutex::lock(mutex, true);
         stage = 2;
         Mutex::unlock(mutex);
      });
   ASSERT_TRUE(waitFor([&] { return stage.load() == 1; }));
   // Gives the other thread time to get past the lock if it were not really blocked. Without the
   // pause, stage could still read 1 merely because the thread had not run on.
   Platform::sleep(20);
   EXPECT_EQ(stage.load(), 1);
   Mutex::unlock(mutex);
   other.join();
   EXPECT_EQ(stage.load(), 2);
   Mutex::destroy(mutex);
}

TEST(Semaphore, CountsReleasesAndAcquires)
{
   void* semaphore = Semaphore::create(0);
   ASSERT_NE(semaphore, nullptr);
   // The count goes 0, 1, 0, 2, 1, 0 through these calls. A try at 0 fails without waiting, and
   // two releases in a row are both remembered.
   EXPECT_FALSE(Semaphore::acquire(semaphore, false));
   Semaphore::release(semaphore);
   EXPECT_TRUE(Semaphore::acquire(semaphore, false));
   EXPECT_FALSE(Semaphore::acquire(semaphore, false));
   Semaphore::release(semaphore);
   Semaphore::release(semaphore);
   EXPECT_TRUE(Semaphore::acquire(semaphore, false));
   EXPECT_TRUE(Semaphore::acquire(semaphore, false));
   EXPECT_FALSE(Semaphore::acquire(semaphore, false));
   Semaphore::destroy(semaphore);

   void* big = Semaphore::create(0xFFFFFFFFu);   // capped at 2147483647
   ASSERT_NE(big, nullptr);
   EXPECT_TRUE(Semaphore::acquire(big, false));
   Semaphore::destroy(big);
}

TEST(Semaphore, BlockingAcquireWaitsForARelease)
{
   void* semaphore = Semaphore::create(0);
   std::atomic<bool> acquired(false);
   std::thread waiter(
      [&]
      {
         Semaphore::acquire(semaphore, true);
         acquired = true;
      });
   Platform::sleep(20);
   EXPECT_FALSE(acquired.load());
   Semaphore::release(semaphore);
   waiter.join();
   EXPECT_TRUE(acquired.load());
   Semaphore::destroy(semaphore);
}

namespace
{
   // A worker that runs until the test opens its gate.
   struct Gate
   {
      // The count starts at 0, so a worker stops at the gate, and each release lets exactly one
      // run through.
      void* open = Semaphore::create(0);
      std::atomic<int> runs{0};
      std::atomic<bool> finished{false};
      ~Gate() { Semaphore::destroy(open); }
   };

   U32 gatedWork(void* arg)
   {
      Gate* gate = static_cast<Gate*>(arg);
      // Counting the run before waiting lets a test see that the worker has arrived while it is
      // still held. The finished flag is set only after the gate has opened.
      gate->runs++;
      Semaphore::acquire(gate->open, true);
      gate->finished = true;
      return 0;
   }
}

TEST(Thread, StartRunsOnceWhileAliveAndCanRunAgain)
{
   // The gate is declared before the thread and so is destroyed after it. The worker uses the
   // gate's semaphore until it ends.
   Gate gate;
   Thread thread(gatedWork, &gate, false);
   EXPECT_FALSE(thread.isAlive());
   EXPECT_EQ(gate.runs.load(), 0);

   thread.start();
   EXPECT_TRUE(thread.isAlive());
   ASSERT_TRUE(waitFor([&] { return gate.runs.load() == 1; }));
   thread.start();   // running: nothing happens
   Platform::sleep(10);
   EXPECT_EQ(gate.runs.load(), 1);
   EXPECT_TRUE(thread.isAlive());

   Semaphore::release(gate.open);
   EXPECT_TRUE(waitFor([&] { return !thread.isAlive(); }));
   EXPECT_TRUE(gate.finished.load());

   // Ended: it can be started again and joined.
   gate.finished = false;
   thread.start();
   // The first run used up its release, so this run is held at the gate again until the release
   // below. Without that release the join would never return.
   ASSERT_TRUE(waitFor([&] { return gate.runs.load() == 2; }));
   Semaphore::release(gate.open);
   thread.join();
   EXPECT_TRUE(gate.finished.load());
   EXPECT_FALSE(thread.isAlive());
}

TEST(Thread, DestructorWaitsForTheWorker)
{
   Gate gate;
   // With true as the last argument the worker starts from the constructor, so no call to start is
   // needed before runs reaches 1.
   Thread* thread = new Thread(gatedWork, &gate, true);
   ASSERT_TRUE(waitFor([&] { return gate.runs.load() == 1; }));
   // The gate opens only after 30 ms, so the delete normally begins while the worker is still
   // waiting. If the destructor returned without waiting, finished would still be false right
   // after it.
   std::thread opener(
      [&]
      {
         Platform::sleep(30);
         Semaphore::release(gate.open);
      });
   delete thread;
   EXPECT_TRUE(gate.finished.load());
   // The opener uses the gate, so it must have ended before the gate goes out of scope.
   opener.join();
}

TEST(Thread, NullFunctionAndOverriddenRun)
{
   {
      // With no function to call the thread has nothing to do and ends by itself, so the join
      // returns.
      Thread idle(nullptr, nullptr, true);
      idle.join();
      EXPECT_FALSE(idle.isAlive());
   }

   // A subclass replaces run and receives the argument given at construction.
   // It joins in its own destructor, before its members go away.
   struct Adder : Thread
   {
      std::atomic<int> total{0};
      explicit Adder(int* amount) : Thread(nullptr, amount, false) {}
      ~Adder() override { join(); }
      void run(void* arg) override { total += *static_cast<int*>(arg); }
   };
   int amount = 7;
   Adder adder(&amount);
   adder.start();
   adder.join();
   adder.start();
   adder.join();
   // The thread ran twice with the same argument, and total is kept between runs: 7 + 7 = 14.
   EXPECT_EQ(adder.total.load(), 14);
}

TEST(PlatformTime, RealMillisecondsAdvanceWithSleep)
{
   U32 start = Platform::getRealMilliseconds();
   Platform::sleep(30);
   // The subtraction is unsigned, so the difference stays right even if the millisecond counter
   // wraps round to 0 during the sleep.
   U32 elapsed = Platform::getRealMilliseconds() - start;
   EXPECT_GE(elapsed, 30u);
   EXPECT_LT(elapsed, 5000u);
}

TEST(PlatformProcess, BoxesWithoutDialogsPrintAndTakeTheDefault)
{
   const char* old = std::getenv("VELMIRA_NO_DIALOGS");
   // The value is copied because the pointer from getenv may no longer hold once setenv runs. The
   // old pointer is then only tested for null, so that a variable that was unset is removed again
   // rather than left empty.
   std::string saved = old ? old : "";
   setenv("VELMIRA_NO_DIALOGS", "1", 1);
   ::testing::internal::CaptureStderr();
   Platform::alertBox("Alert Title", "Alert text.");
   bool retry = Platform::retryBox("Retry Title", "Retry text.\n");
   std::string printed = ::testing::internal::GetCapturedStderr();
   if (old)
      setenv("VELMIRA_NO_DIALOGS", saved.c_str(), 1);
   else
      unsetenv("VELMIRA_NO_DIALOGS");
   EXPECT_FALSE(retry);
   // The alert text has no line end and the retry text has one, yet each box prints exactly one.
   EXPECT_EQ(printed, "Alert Title: Alert text.\nRetry Title: Retry text.\n");
}

TEST(PlatformProcessDeathTest, ExitProcessEndsAtOnceWithTheCode)
{
   // In this style the death test starts the test program afresh for the child process, which
   // avoids forking while other threads may exist.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // The pattern accepts only an empty error stream, so the test fails if the atexit handler gets
   // to print.
   EXPECT_EXIT(
      {
         std::atexit([] { std::fputs("atexit ran\n", stderr); });
         Platform::exitProcess(3);
      },
      ::testing::ExitedWithCode(3), "^$");
   // A process status keeps only the low 8 bits of the code, so -1 arrives as 255.
   EXPECT_EXIT(Platform::exitProcess(-1), ::testing::ExitedWithCode(255), "");
}
