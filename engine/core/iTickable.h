// ITickable: the interface of objects the game loop advances in time. They
// get fixed 32 ms ticks for simulation, an interpolation fraction for drawing
// between ticks, and a free-running advance by the real elapsed time. An
// object registers itself when constructed and leaves when destroyed.
#pragma once

#include "platform/types.h"

class ITickable
{
public:
   enum { TickMs = 32 };

   ITickable();
   virtual ~ITickable();

   // delta: the fraction of a tick between the current time and the last
   // tick processed (0 to 31/32).
   virtual void interpolate(F32 delta) = 0;
   // One 32 ms step.
   virtual void tick() = 0;
   // The real elapsed time.
   virtual void advance(F32 seconds) = 0;

   virtual bool isTicking() const { return mTicking; }
   virtual void setTicking(bool ticking) { mTicking = ticking; }

   // Advances every registered object by elapsed milliseconds: ticks up to
   // the next multiple of 32 ms, then interpolation and advance. True when at
   // least one tick happened. Objects may be created or destroyed from inside
   // the callbacks: new ones join from the next call on, destroyed ones are
   // not called again.
   static bool advanceAll(U32 elapsedMs);

   // The timing state (tests, and a fresh start).
   static U32 getLastTime();
   static U32 getLastTickTime();
   static void resetTiming();
   static U32 registeredCount();

   ITickable(const ITickable&) = delete;
   ITickable& operator=(const ITickable&) = delete;

private:
   // Ticking is off until the object switches it on.
   bool mTicking = false;
};
