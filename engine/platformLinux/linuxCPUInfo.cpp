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
   U32 tickCount()
   {
      timespec ts;
      clock_gettime(CLOCK_MONOTONIC, &ts);
      return U32(U64(ts.tv_sec) * 1000u + U64(ts.tv_nsec) / 1000000u);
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

U32 Processor::measureClock()
{
#if VELMIRA_CPUID
   // Count time-stamp ticks over 1000 ms of the tick count.
   U32 start = tickCount();
   U64 c0 = __rdtsc();
   while (tickCount() - start < 1000)
   {
   }
   U64 c1 = __rdtsc();
   F64 mhz = F64(c1 - c0) * 1001.0 / 1000.0 / 1000000.0 + 0.5;
   return U32(mhz) & 0xFFFF;
#else
   return 0;
#endif
}
