// Processor classification, clock rounding and the "Processor Init:" log.
// The identification and the clock measurement are platform code.
#include "platform/platformCPU.h"

#include "console/console.h"
#include "core/stringTable.h"
#include "platform/mipFilters.h"
#include "platform/platformString.h"

// These values hold until initWith runs, so early readers find a valid name, a clock of 0 and no
// optional features.
ProcessorInfo gProcessorInfo = {CPU_X86Compatible, "Unknown x86 Compatible", 0, CPU_PROP_C};

namespace
{
   struct Model
   {
      const char* name;
      U32 type;
   };

   // Models not listed fall back to a general type of their family: family 6, model 9 is reported
   // as unknown but typed as CPU_Intel_PentiumPro.
   Model classifyIntel(U32 family, U32 model)
   {
      switch (family)
      {
      case 4:
         return {"Intel 486 class", CPU_Intel_486};
      case 5:
         if (model >= 1 && model <= 3)
            return {"Intel Pentium", CPU_Intel_Pentium};
         if (model == 4)
            return {"Intel Pentium MMX", CPU_Intel_PentiumMMX};
         return {"Intel (unknown, Pentium family)", CPU_Intel_Pentium};
      case 6:
         switch (model)
         {
         case 1:
            return {"Intel Pentium Pro", CPU_Intel_PentiumPro};
         case 3:
         case 5:
            return {"Intel Pentium II", CPU_Intel_PentiumII};
         case 6:
            return {"Intel Pentium Celeron", CPU_Intel_PentiumCeleron};
         case 7:
         case 8:
         case 10:
         case 11:
            return {"Intel Pentium III", CPU_Intel_PentiumIII};
         default:
            return {"Intel (unknown, Pentium Pro/II/III family)", CPU_Intel_PentiumPro};
         }
      case 15:
         return {"Intel Pentium 4", CPU_Intel_Pentium4};
      default:
         return {"Intel (unknown)", CPU_Intel_Unknown};
      }
   }

   // The family 5 tests are upper bounds and depend on their order: models 0 to 3, then 4 to 7,
   // then 8, then everything above.
   Model classifyAMD(U32 family, U32 model)
   {
      if (family == 5)
      {
         if (model <= 3)
            return {"AMD K5", CPU_AMD_K6_3};
         if (model <= 7)
            return {"AMD K6", CPU_AMD_K6};
         if (model == 8)
            return {"AMD K6-2", CPU_AMD_K6_2};
         return {"AMD K6-3", CPU_AMD_K6_3};
      }
      if (family == 6)
         return {"AMD Athlon", CPU_AMD_Athlon};
      return {"AMD (unknown)", CPU_AMD_Unknown};
   }

   // Takes family and model still packed together, so 0x540 means family 5, model 4.
   Model classifyCyrix(U32 familyModel)
   {
      switch (familyModel)
      {
      case 0x520:
         return {"Cyrix 6x86", CPU_Cyrix_6x86};
      case 0x440:
         return {"Cyrix Media GX", CPU_Cyrix_MediaGX};
      case 0x600:
         return {"Cyrix 6x86mx/MII", CPU_Cyrix_6x86MX};
      case 0x540:
         return {"Cyrix GXm", CPU_Cyrix_GXm};
      default:
         return {"Cyrix (unknown)", CPU_Cyrix_Unknown};
      }
   }

   // Subtracts the smaller from the larger, as an unsigned difference below zero would wrap to a
   // huge value.
   U32 distance(U32 a, U32 b)
   {
      return a > b ? a - b : b - a;
   }
}

// The FPU, time-stamp counter and MMX bits are accepted from any vendor. SSE is recorded for Intel
// and AMD alone, and 3DNow! for AMD alone, so other processors never report them even with the
// bits set.
void Processor::classify(const Identification& id, ProcessorInfo* info)
{
   U32 properties = CPU_PROP_C;
   if (id.features & (1u << 0))
      properties |= CPU_PROP_FPU;
   if (id.features & (1u << 4))
      properties |= CPU_PROP_RDTSC;
   if (id.features & (1u << 23))
      properties |= CPU_PROP_MMX;

   // The mask drops the stepping in the low four bits and everything above the base family. A
   // signature of 0x673 becomes 0x670: family 6, model 7, a Pentium III.
   U32 familyModel = id.signature & 0xFF0;
   U32 family = (familyModel >> 8) & 0xF;
   U32 model = (familyModel >> 4) & 0xF;

   Model found = {"Unknown x86 Compatible", CPU_X86Compatible};
   if (strCompare(id.vendor, "GenuineIntel") == 0)
   {
      if (id.features & (1u << 25))
         properties |= CPU_PROP_SSE;
      found = classifyIntel(family, model);
   }
   else if (strCompare(id.vendor, "AuthenticAMD") == 0)
   {
      if (id.features & (1u << 25))
         properties |= CPU_PROP_SSE;
      if (id.features & (1u << 31))
         properties |= CPU_PROP_3DNOW;
      found = classifyAMD(family, model);
   }
   else if (strCompare(id.vendor, "CyrixInstead") == 0)
      found = classifyCyrix(familyModel);

   info->type = found.type;
   // Before the string table exists the literal itself is stored; it lives as long as the program,
   // so the name stays valid either way.
   info->name = gStringTable ? gStringTable->intern(found.name) : found.name;
   info->properties = properties;
}

U32 Processor::roundClock(U32 measured)
{
   // Adding half a step before the division rounds to the nearest multiple: 730 becomes 755 / 50 =
   // 15, so 750.
   U32 nearest50 = ((measured + 25) / 50) * 50;
   // Works in thirds of a megahertz, where the step of 66.67 is exactly 200. For 730, 2190 + 100
   // divided by 200 gives 11, and 2200 / 3 is 733; that is 3 away against 20 for 750, so 733 wins.
   U32 nearest66 = ((measured * 3 + 100) / 200) * 200 / 3;
   if (distance(nearest50, measured) < distance(nearest66, measured))
      return nearest50;
   // The integer division cuts 666.67 down to 666, so a measured 665 would otherwise be shown as
   // 666 and not 667.
   return nearest66 == 666 ? 667 : nearest66;
}

// Classification must come first, since the properties it stores decide whether the measured clock
// is used and which features are logged.
void Processor::initWith(const Identification& id, U32 measuredMhz)
{
   Con::print("Processor Init:");

   classify(id, &gProcessorInfo);

   // The clock only counts where the time-stamp counter and the FPU exist.
   const U32 needed = CPU_PROP_RDTSC | CPU_PROP_FPU;
   // Only the low 16 bits are kept, and a result of 0 takes the unknown-clock path below.
   U32 measured = ((gProcessorInfo.properties & needed) == needed) ? (measuredMhz & 0xFFFF) : 0;

   if (measured)
   {
      gProcessorInfo.clock = roundClock(measured);
      U32 clock = gProcessorInfo.clock;
      if (clock < 1000)
         Con::print("   %s, ~%d Mhz", gProcessorInfo.name, S32(clock));
      else
         Con::print("   %s, ~%.2f Ghz", gProcessorInfo.name, F32(clock) / 1000.0f);
      // The raw timing is logged only if rounding changed it: 730 prints ~733 and then the
      // measured 730.
      if (clock != measured)
      {
         if (measured < 1000)
            Con::print("     (timed at roughly %d Mhz)", S32(measured));
         else
            Con::print("     (timed at roughly %.2f Ghz)", F32(measured) / 1000.0f);
      }
   }
   else
   {
      // Later readers get a usable 200 here, although the log calls the clock unknown.
      gProcessorInfo.clock = 200;
      Con::print("   %s, (Unknown) Mhz", gProcessorInfo.name);
   }

   if (gProcessorInfo.properties & CPU_PROP_FPU)
      Con::print("   FPU detected");
   if (gProcessorInfo.properties & CPU_PROP_MMX)
      Con::print("   MMX detected");
   if (gProcessorInfo.properties & CPU_PROP_3DNOW)
      Con::print("   3DNow detected");
   if (gProcessorInfo.properties & CPU_PROP_SSE)
      Con::print("   SSE detected");
   Con::print("%s", "");

   // Comes last because the choice of routines depends on the properties stored above.
   installBitmapRoutines();
}

// Classifies into a temporary record first, because the features must be known before the clock is
// timed: the time-stamp instruction would fault on a processor lacking it. initWith then
// classifies the same identification again into the global record.
void Processor::init()
{
   Identification id;
   probe(&id);
   ProcessorInfo probed;
   classify(id, &probed);
   const U32 needed = CPU_PROP_RDTSC | CPU_PROP_FPU;
   // A skipped measurement is passed on as 0, which initWith treats as not measured.
   U32 measured = ((probed.properties & needed) == needed) ? measureClock() : 0;
   initWith(id, measured);
}
