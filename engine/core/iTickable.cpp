// The registry of tickable objects and the 32 ms tick clock that drives them.
#include "core/iTickable.h"

#include "core/tVector.h"

namespace
{
   typedef Vector<ITickable*> TickableList;

   // Created on first use and kept to the end of the process, so objects
   // destroyed during static destruction still find it.
   TickableList& registry()
   {
      static TickableList* list = V_NEW TickableList;
      return *list;
   }

   // All times are unsigned milliseconds and wrap together.
   U32 gLastTime = 0;
   U32 gLastTickTime = 0;   // a multiple of 32
   U32 gLastDelta = 0;

   // The walk over the registry in progress: objects removed meanwhile shift
   // the position so that nobody is skipped or called twice, and objects
   // added meanwhile (beyond the end fixed when the walk began) wait for the
   // next walk.
   struct Walk
   {
      bool active = false;
      U32 index = 0;
      U32 end = 0;
   };
   Walk gWalk;
   bool gAdvancing = false;

   template <class Fn>
   void walkRegistry(bool tickingOnly, Fn fn)
   {
      TickableList& list = registry();
      gWalk.active = true;
      gWalk.end = list.size();
      for (gWalk.index = 0; gWalk.index < gWalk.end; gWalk.index++)
      {
         ITickable* object = list[gWalk.index];
         if (!tickingOnly || object->isTicking())
            fn(object);
      }
      gWalk.active = false;
   }
}

ITickable::ITickable()
{
   registry().push_back(this);
}

ITickable::~ITickable()
{
   TickableList& list = registry();
   for (U32 i = 0; i < list.size(); i++)
   {
      if (list[i] != this)
         continue;
      list.erase(i);
      if (gWalk.active)
      {
         if (i < gWalk.end)
            gWalk.end--;
         // Wraps to U32 max for index 0; the walk's increment brings it back.
         if (i <= gWalk.index)
            gWalk.index--;
      }
      break;
   }
}

bool ITickable::advanceAll(U32 elapsedMs)
{
   // A callback that advances the clock again would tear the timing state;
   // such a nested call does nothing.
   if (gAdvancing)
      return false;
   gAdvancing = true;

   U32 targetTime = gLastTime + elapsedMs;
   U32 targetTick = (targetTime + (TickMs - 1)) & ~U32(TickMs - 1);
   U32 ticks = (targetTick - gLastTickTime) / TickMs;

   // Back to the last ticked state before ticking on.
   if (gLastDelta != 0 && ticks != 0)
      walkRegistry(true, [](ITickable* object) { object->interpolate(0.0f); });

   while (gLastTickTime != targetTick)
   {
      walkRegistry(true, [](ITickable* object) { object->tick(); });
      gLastTickTime += TickMs;
   }

   U32 delta = targetTick - targetTime;
   gLastDelta = delta;
   F32 fraction = F32(delta) / F32(TickMs);
   walkRegistry(true, [fraction](ITickable* object) { object->interpolate(fraction); });

   F32 seconds = F32(elapsedMs) / 1000.0f;
   walkRegistry(false, [seconds](ITickable* object) { object->advance(seconds); });

   gLastTime = targetTime;
   gAdvancing = false;
   return ticks != 0;
}

U32 ITickable::getLastTime()
{
   return gLastTime;
}

U32 ITickable::getLastTickTime()
{
   return gLastTickTime;
}

void ITickable::resetTiming()
{
   gLastTime = 0;
   gLastTickTime = 0;
   gLastDelta = 0;
}

U32 ITickable::registeredCount()
{
   return registry().size();
}
