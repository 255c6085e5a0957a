// Time on Linux: the time manager of the main loop (on CLOCK_MONOTONIC in
// nanoseconds), the frame clock, local and calendar time.
#include "platform/timeManager.h"

#include "game/gameInterface.h"
#include "platform/event.h"
#include "platform/platform.h"

#include <ctime>

S32 gBackgroundSleepTime = 25;
S32 gTimeManagerProcessInterval = 0;

namespace
{
   // The frame clock: sum of the clamped elapsed times of all time events.
   U32 gFrameClockMs = 0;

   const U64 CounterFrequency = 1000000000ull;   // nanoseconds

   U64 systemClock()
   {
      timespec now;
      if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
         return 0;
      return U64(now.tv_sec) * CounterFrequency + U64(now.tv_nsec);
   }
}

// Constructed at load. No processor pinning: CLOCK_MONOTONIC reads the same
// on every processor, which is what pinning the process bought elsewhere.
TimeManager gTimeManager;

TimeManager::TimeManager() : mClock(systemClock)
{
   restartInterval();
}

void TimeManager::setClockSource(ClockSource source)
{
   mClock = source ? source : systemClock;
   restartInterval();
}

void TimeManager::restartInterval()
{
   mCarriedFraction = 0.0;
   mLastFraction = 0.0;
   U64 reading = mClock();
   mUseCounter = reading != 0;
   mStartCounter = reading;
   mLastCounter = reading;
   mStartTick = Platform::getRealMilliseconds();
}

U32 TimeManager::readElapsed(U64* reading, F64* fraction)
{
   if (!mUseCounter)
   {
      *reading = 0;
      *fraction = 0.0;
      return Platform::getRealMilliseconds() - mStartTick;
   }
   U64 now = mClock();
   // A clock that stepped back counts as no time passed.
   U64 passed = now >= mStartCounter ? now - mStartCounter : 0;
   F64 ms = F64(passed) * 1000.0 / F64(CounterFrequency) + mCarriedFraction;
   F64 whole = ms < 4294967295.0 ? F64(U64(ms)) : 4294967295.0;
   *reading = now;
   *fraction = ms - whole;
   return U32(whole);
}

U32 TimeManager::peekElapsedMs()
{
   U64 reading;
   F64 fraction;
   return readElapsed(&reading, &fraction);
}

void TimeManager::process()
{
   U64 reading;
   F64 fraction;
   U32 elapsed = readElapsed(&reading, &fraction);
   mLastCounter = reading;
   mLastFraction = fraction;
   if (elapsed <= U32(gTimeManagerProcessInterval))
      return;

   // A new interval starts at this reading; the part of a millisecond not
   // handed out is carried into it.
   if (mUseCounter)
   {
      mStartCounter = reading;
      mCarriedFraction = fraction;
   }
   else
      mStartTick += elapsed;

   TimeEventData event;
   event.elapsedTime = elapsed;
   if (gGame)
      gGame->queueEvent(&event.header);
}

U32 Platform::getFrameClockMs()
{
   return gFrameClockMs;
}

void Platform::advanceFrameClock(U32 ms)
{
   gFrameClockMs += ms;
}

void Platform::sleepMs(U32 ms)
{
   Platform::sleep(ms);
}

void Platform::readLocalTime(LocalTimeFields* out)
{
   if (!out)
      return;
   std::time_t now = std::time(nullptr);
   std::tm local = {};
   localtime_r(&now, &local);
   out->seconds = U8(local.tm_sec);
   out->minutes = U8(local.tm_min);
   out->hours = U8(local.tm_hour);
   out->month = U8(local.tm_mon);
   out->monthDay = U8(local.tm_mday);
   out->weekDay = U8(local.tm_wday);
   out->year = U16(local.tm_year);
   out->yearDay = U16(local.tm_yday);
   out->daylightSaving = local.tm_isdst > 0;
}

U32 Platform::currentTimeSeconds()
{
   return U32(std::time(nullptr));
}
