// Reading the processor's identification and measuring its clock.
#include "platform/platformCPU.h"

#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define VELMIRA_CPUID 1
#endif

namespace
{
   U64 nanoseconds()
   {
      timespec ts;
      clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
      return U64(ts.tv_sec) * 1000000000u + U64(ts.tv_nsec);
   }
}

void Processor::probe(Identification* out)
{
   std::memset(out, 0, sizeof(*out));
#if VELMIRA_CPUID
   // __get_cpuid_max checks that CPUID exists (always, on x86-64).
   unsigned eax, ebx, ecx, edx;
   if (__get_cpuid_max(0, nullptr) == 0)
      return;
   __cpuid(0, eax, ebx, ecx, edx);
   std::memcpy(out->vendor, &ebx, 4);
   std::memcpy(out->vendor + 4, &edx, 4);
   std::memcpy(out->vendor + 8, &ecx, 4);
   out->vendor[12] = 0;
   if (eax >= 1)
   {
      __cpuid(1, eax, ebx, ecx, edx);
      out->signature = eax & 0xFF0;
      out->features = edx;
   }
   __cpuid(0x80000000u, eax, ebx, ecx, edx);
   if (eax > 0x80000000u)
   {
      __cpuid(0x80000001u, eax, ebx, ecx, edx);
      out->features |= edx & 0x80000000u;
   }
#endif
}

namespace
{
#if VELMIRA_CPUID
   // The clock the processor itself reports: the nominal frequency of leaf
   // 0x16, the time-stamp counter's ratio to the crystal of leaf 0x15, or a
   // hypervisor's timing leaf. 0 when none says (older processors, many
   // virtual machines).
   U32 reportedClock()
   {
      unsigned eax, ebx, ecx, edx;
      unsigned highest = __get_cpuid_max(0, nullptr);
      if (highest >= 0x15)
      {
         __cpuid_count(0x15, 0, eax, ebx, ecx, edx);
         // eax/ebx: counter ticks per crystal tick; ecx: crystal hertz.
         if (eax != 0 && ebx != 0 && ecx != 0)
            return U32((U64(ecx) * ebx / eax + 500000u) / 1000000u);
      }
      // A hypervisor may give the counter's rate in kilohertz.
      __cpuid(1, eax, ebx, ecx, edx);
      if (ecx & (1u << 31))
      {
         __cpuid(0x40000000u, eax, ebx, ecx, edx);
         if (eax >= 0x40000010u && eax < 0x40000100u)
         {
            __cpuid(0x40000010u, eax, ebx, ecx, edx);
            if (eax != 0)
               return (eax + 500u) / 1000u;
         }
      }
      if (highest >= 0x16)
      {
         __cpuid_count(0x16, 0, eax, ebx, ecx, edx);
         if ((eax & 0xFFFF) != 0)
            return eax & 0xFFFF;
      }
      return 0;
   }
#endif
}

namespace
{
#if VELMIRA_CPUID
   // A time-stamp count and the nanosecond clock read together: the clock is
   // read between two counter reads and paired with their middle; of a few
   // tries the one with the closest counter reads counts, so a thread switch
   // in the middle of one does not skew the pair.
   struct ClockSample
   {
      U64 ticks = 0;
      U64 ns = 0;
   };

   ClockSample takeSample()
   {
      ClockSample best;
      U64 bestGap = ~U64(0);
      for (int i = 0; i < 8; i++)
      {
         U64 before = __rdtsc();
         U64 now = nanoseconds();
         U64 after = __rdtsc();
         if (after - before < bestGap)
         {
            bestGap = after - before;
            best.ticks = before + (after - before) / 2;
            best.ns = now;
         }
      }
      return best;
   }

   // Taken while the program loads, so that a measurement at start-up spans
   // the start-up work instead of waiting out a window of its own.
   const ClockSample gLoadSample = takeSample();
#endif
}

U32 Processor::measureClock()
{
#if VELMIRA_CPUID
   if (U32 reported = reportedClock())
      return reported;
   // Count time-stamp ticks against the nanosecond clock since the program
   // loaded, over at least 1 ms: ticks per microsecond are megahertz.
   ClockSample start = gLoadSample.ns ? gLoadSample : takeSample();
   ClockSample end;
   do
      end = takeSample();
   while (end.ns - start.ns < 1000000u);
   if (end.ns <= start.ns || end.ticks <= start.ticks)
      return 0;
   F64 mhz = F64(end.ticks - start.ticks) * 1000.0 / F64(end.ns - start.ns) + 0.5;
   return U32(mhz) & 0xFFFF;
#else
   return 0;
#endif
}
