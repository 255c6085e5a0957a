// The time manager: one step of the main loop that measures the time since
// the last time event and posts a new one when enough has passed. Whole
// milliseconds go into the event; the fraction of a millisecond is carried
// into the next interval, so no time is lost between events.
#pragma once

#include "platform/types.h"

class TimeManager
{
public:
   // A monotonic clock in nanoseconds. The default reads CLOCK_MONOTONIC;
   // tests install their own.
   typedef U64 (*ClockSource)();

   TimeManager();

   // Posts a time event carrying the elapsed whole milliseconds once they
   // exceed Pref::timeManagerProcessInterval, and starts a new interval.
   void process();

   // Whole milliseconds of the current interval so far.
   U32 peekElapsedMs();

   // Replaces the clock (null: the system clock) and starts a new interval
   // at its current reading.
   void setClockSource(ClockSource source);
   void restartInterval();

private:
   U32 readElapsed(U64* reading, F64* fraction);

   ClockSource mClock;
   U32 mStartTick = 0;       // tick count at the start of the interval (no counter)
   U64 mStartCounter = 0;    // counter at the start of the interval
   U64 mLastCounter = 0;     // counter at the last reading
   F64 mCarriedFraction = 0.0;
   F64 mLastFraction = 0.0;
   bool mUseCounter = false;
};

extern TimeManager gTimeManager;

// The preferences of the main loop's timing, bound at library start-up as
// Pref::backgroundSleepTime and Pref::timeManagerProcessInterval.
extern S32 gBackgroundSleepTime;
extern S32 gTimeManagerProcessInterval;
