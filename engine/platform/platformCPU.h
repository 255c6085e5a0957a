// Processor detection: vendor, family and model, clock, and the feature bits
// that choose the math and pixel routines.
#pragma once

#include "platform/types.h"

enum ProcessorProperty : U32
{
   CPU_PROP_C = 0x01,       // always set
   CPU_PROP_FPU = 0x02,
   CPU_PROP_MMX = 0x04,
   CPU_PROP_3DNOW = 0x08,
   CPU_PROP_SSE = 0x10,
   CPU_PROP_RDTSC = 0x20,
};

enum ProcessorType : U32
{
   CPU_X86Compatible = 0,
   CPU_Intel_Unknown = 1,
   CPU_Intel_486 = 2,
   CPU_Intel_Pentium = 3,
   CPU_Intel_PentiumMMX = 4,
   CPU_Intel_PentiumPro = 5,
   CPU_Intel_PentiumII = 6,
   CPU_Intel_PentiumCeleron = 7,
   CPU_Intel_PentiumIII = 8,
   CPU_Intel_Pentium4 = 9,
   CPU_AMD_K6 = 10,
   CPU_AMD_K6_2 = 11,
   CPU_AMD_K6_3 = 12,   // the K5 shares this code
   CPU_AMD_Athlon = 13,
   CPU_AMD_Unknown = 14,
   CPU_Cyrix_6x86 = 15,
   CPU_Cyrix_MediaGX = 16,
   CPU_Cyrix_6x86MX = 17,
   CPU_Cyrix_GXm = 18,
   CPU_Cyrix_Unknown = 19,
};

struct ProcessorInfo
{
   U32 type;               // ProcessorType; 0 until classified
   const char* name;       // interned once classified
   U32 clock;              // megahertz
   U32 properties;         // ProcessorProperty bits
};

// The one record; read by math start-up, the pixel-routine installer and the
// display's card profiling.
extern ProcessorInfo gProcessorInfo;

namespace Processor
{
   // What the identification instructions report.
   struct Identification
   {
      char vendor[13];     // 12 characters from CPUID 0 (EBX, EDX, ECX); empty without CPUID
      U32 signature;       // CPUID 1 signature AND 0xFF0
      U32 features;        // CPUID 1 EDX, with bit 31 from CPUID 0x80000001 EDX (3DNow!)
   };

   // Reads the running processor (platform code).
   void probe(Identification* out);
   // Measures the clock with the time-stamp counter over about 10 ms of a
   // nanosecond clock; megahertz, 0 when it cannot be measured (platform code).
   U32 measureClock();

   // Fills type, name and properties from an identification.
   void classify(const Identification& id, ProcessorInfo* info);
   // The nearest marketed clock to a measured one: the closer of the nearest
   // multiples of 50 and of 66.67 (ties to the latter, 666 read as 667).
   U32 roundClock(U32 measured);

   // "Processor Init:" for given identification values and measured clock
   // (0 = not measured): classifies, logs, installs the pixel routines.
   void initWith(const Identification& id, U32 measuredMhz);
   // "Processor Init:" for the running processor.
   void init();
}
