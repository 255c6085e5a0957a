// Processor classification, clock rounding and the "Processor Init:" log,
// driven with injected identification values.
#include "unit/console/consoleTestUtil.h"

#include "console/console.h"
#include "platform/mipFilters.h"
#include "platform/platformCPU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
   // Zeroing the record first terminates vendor when the name is short and clears the fields not
   // set here. The copy stops at 12 bytes, the length of a CPUID vendor string.
   Processor::Identification ident(const char* vendor, U32 signature, U32 features)
   {
      Processor::Identification id;
      std::memset(&id, 0, sizeof(id));
      std::memcpy(id.vendor, vendor, std::min<size_t>(std::strlen(vendor), 12));
      id.signature = signature;
      id.features = features;
      return id;
   }

   // These are CPUID feature bits. The first four belong to the standard feature leaf, whereas
   // AMD3DNOW is bit 31 of the extended leaf; the same bit has another meaning in the standard
   // one.
   const U32 FPU = 1u << 0, TSC = 1u << 4, MMX = 1u << 23, SSE = 1u << 25, AMD3DNOW = 1u << 31;

   // Runs "Processor Init:" on injected values, collecting its lines, and
   // puts the real record and pixel routines back afterwards.
   class ProcessorInit : public ::testing::Test
   {
   protected:
      void SetUp() override { mSaved = gProcessorInfo; }
      void TearDown() override
      {
         // The record goes back before the routines are installed again, so that they are chosen
         // from the real processor and not from the injected one.
         gProcessorInfo = mSaved;
         installBitmapRoutines();
      }
      // Clears the shared line list first, so a second run in the same test does not see the lines
      // of the first. measured takes the place of a timed clock in megahertz, and the lines are
      // returned as a copy that later runs leave alone.
      std::vector<std::string> run(const Processor::Identification& id, U32 measured)
      {
         contest::collectedLines().clear();
         Con::attachOutput(contest::collectLine);
         Processor::initWith(id, measured);
         Con::detachOutput(contest::collectLine);
         return contest::collectedLines();
      }

      ProcessorInfo mSaved;
   };
}

TEST(Processor, ClassificationTable)
{
   struct Case
   {
      const char* vendor;
      U32 signature;
      U32 features;
      const char* name;
      U32 type;
      U32 properties;
   };
   const U32 base = CPU_PROP_C;
   // In a signature the family is in bits 8 to 11 and the model in bits 4 to 7: 0x6B0 is family 6,
   // model 11. A model not known within a known family keeps a family name and type, as 0x590
   // does. The vendor has to match in full: "GenuineIntex" is one letter off and counts as
   // unknown, yet its FPU bit is still taken over.
   const Case cases[] = {
      {"GenuineIntel", 0x400, FPU, "Intel 486 class", 2, base | CPU_PROP_FPU},
      {"GenuineIntel", 0x520, FPU | TSC, "Intel Pentium", 3, base | CPU_PROP_FPU | CPU_PROP_RDTSC},
      {"GenuineIntel", 0x540, FPU | TSC | MMX, "Intel Pentium MMX", 4,
       base | CPU_PROP_FPU | CPU_PROP_RDTSC | CPU_PROP_MMX},
      {"GenuineIntel", 0x590, 0, "Intel (unknown, Pentium family)", 3, base},
      {"GenuineIntel", 0x610, 0, "Intel Pentium Pro", 5, base},
      {"GenuineIntel", 0x650, 0, "Intel Pentium II", 6, base},
      {"GenuineIntel", 0x660, 0, "Intel Pentium Celeron", 7, base},
      {"GenuineIntel", 0x6B0, SSE, "Intel Pentium III", 8, base | CPU_PROP_SSE},
      {"GenuineIntel", 0x6F0, 0, "Intel (unknown, Pentium Pro/II/III family)", 5, base},
      {"GenuineIntel", 0xF20, 0, "Intel Pentium 4", 9, base},
      {"GenuineIntel", 0x300, 0, "Intel (unknown)", 1, base},
      {"GenuineIntel", 0x670, AMD3DNOW, "Intel Pentium III", 8, base},   // 3DNow is AMD's only
      {"AuthenticAMD", 0x530, 0, "AMD K5", 12, base},
      {"AuthenticAMD", 0x560, MMX, "AMD K6", 10, base | CPU_PROP_MMX},
      {"AuthenticAMD", 0x580, MMX | AMD3DNOW, "AMD K6-2", 11, base | CPU_PROP_MMX | CPU_PROP_3DNOW},
      {"AuthenticAMD", 0x590, 0, "AMD K6-3", 12, base},
      {"AuthenticAMD", 0x620, SSE, "AMD Athlon", 13, base | CPU_PROP_SSE},
      {"AuthenticAMD", 0xF10, 0, "AMD (unknown)", 14, base},
      {"CyrixInstead", 0x520, MMX | SSE, "Cyrix 6x86", 15, base | CPU_PROP_MMX},   // no SSE for Cyrix
      {"CyrixInstead", 0x440, 0, "Cyrix Media GX", 16, base},
      {"CyrixInstead", 0x600, 0, "Cyrix 6x86mx/MII", 17, base},
      {"CyrixInstead", 0x540, 0, "Cyrix GXm", 18, base},
      {"CyrixInstead", 0x530, 0, "Cyrix (unknown)", 19, base},
      {"GenuineIntex", 0x670, FPU, "Unknown x86 Compatible", 0, base | CPU_PROP_FPU},
      {"", 0, 0, "Unknown x86 Compatible", 0, base},
   };
   for (const Case& c : cases)
   {
      // A zeroed record for each case keeps properties from carrying over to the next.
      ProcessorInfo info = {};
      Processor::classify(ident(c.vendor, c.signature, c.features), &info);
      EXPECT_STREQ(info.name, c.name) << c.vendor << " " << std::hex << c.signature;
      EXPECT_EQ(info.type, c.type) << c.name;
      EXPECT_EQ(info.properties, c.properties) << c.name;
   }
}

TEST(Processor, ClockRounding)
{
   // The figures fit rounding to the nearest marketed clock: 998 is 2 below 1000, and 120 is 13
   // from 133 but 20 from 100. Very small values go down to 0.
   const U32 cases[][2] = {{733, 733}, {998, 1000}, {667, 667}, {450, 450}, {866, 866},
                           {1400, 1400}, {2991, 3000}, {1, 0}, {120, 133}};
   for (const auto& c : cases)
      EXPECT_EQ(Processor::roundClock(c[0]), c[1]) << c[0];
}

TEST_F(ProcessorInit, LogsMegahertzAndFeatures)
{
   std::vector<std::string> lines = run(ident("GenuineIntel", 0x670, FPU | TSC | MMX | SSE), 733);
   // The time-stamp counter is among the injected features but gets no line of its own. The log
   // closes with an empty line.
   const std::vector<std::string> expected = {"Processor Init:", "   Intel Pentium III, ~733 Mhz",
                                              "   FPU detected", "   MMX detected",
                                              "   SSE detected", ""};
   EXPECT_EQ(lines, expected);
   EXPECT_EQ(gProcessorInfo.clock, 733u);
   EXPECT_EQ(gProcessorInfo.type, 8u);
   // The pixel routines followed the features.
   if (MipFiltersPlatform::rgbMMX)
   {
      // Checked only where an MMX routine exists, as the pointer may be null.
      EXPECT_EQ(gMipFilters.rgb, MipFiltersPlatform::rgbMMX);
   }
}

TEST_F(ProcessorInit, LogsGigahertzWithTimedLine)
{
   std::vector<std::string> lines = run(ident("AuthenticAMD", 0x580, FPU | TSC | MMX | AMD3DNOW), 998);
   // 998 rounds to 1000, which is shown in gigahertz. The timed line gives the raw figure, and as
   // that is below 1000 it stays in megahertz.
   const std::vector<std::string> expected = {"Processor Init:", "   AMD K6-2, ~1.00 Ghz",
                                              "     (timed at roughly 998 Mhz)", "   FPU detected",
                                              "   MMX detected", "   3DNow detected", ""};
   EXPECT_EQ(lines, expected);
   EXPECT_EQ(gProcessorInfo.clock, 1000u);

   lines = run(ident("AuthenticAMD", 0x620, FPU | TSC), 2987);
   // Stops the test before the indexed reads below could run past the end of the list.
   ASSERT_GE(lines.size(), 3u);
   EXPECT_EQ(lines[1], "   AMD Athlon, ~3.00 Ghz");
   // The raw 2987 is itself above 1000, so this line uses gigahertz too, with two decimals: 2.987
   // becomes 2.99.
   EXPECT_EQ(lines[2], "     (timed at roughly 2.99 Ghz)");
}

TEST_F(ProcessorInit, WithoutCpuidOrCounter)
{
   std::vector<std::string> lines = run(ident("", 0, 0), 0);
   const std::vector<std::string> expected = {"Processor Init:",
                                              "   Unknown x86 Compatible, (Unknown) Mhz", ""};
   EXPECT_EQ(lines, expected);
   // The log says the clock is unknown, but the record still gets 200, so code that reads it never
   // finds zero here.
   EXPECT_EQ(gProcessorInfo.clock, 200u);
   EXPECT_EQ(gProcessorInfo.properties, U32(CPU_PROP_C));
   EXPECT_EQ(gMipFilters.rgb, &MipFiltersC::rgb);

   // A clock is only taken with both the counter and the FPU.
   lines = run(ident("GenuineIntel", 0x520, TSC), 133);
   ASSERT_GE(lines.size(), 2u);
   // The 133 passed in is ignored because the FPU bit is missing.
   EXPECT_EQ(lines[1], "   Intel Pentium, (Unknown) Mhz");
}

TEST(Processor, ProbesTheRealProcessor)
{
#if defined(__x86_64__)
   Processor::Identification id;
   Processor::probe(&id);
   // Also shows that probe leaves a terminator after the 12 vendor bytes.
   EXPECT_EQ(std::strlen(id.vendor), 12u);
   ProcessorInfo info = {};
   Processor::classify(id, &info);
   // Every x86-64 processor has an FPU, a time-stamp counter, MMX and SSE.
   EXPECT_TRUE(info.properties & CPU_PROP_FPU);
   EXPECT_TRUE(info.properties & CPU_PROP_RDTSC);
   EXPECT_TRUE(info.properties & CPU_PROP_MMX);
   // Only the family and model bits, 4 to 11, may be set. Stepping and the higher bits have to be
   // masked off, or the signature would not compare with table values such as 0x670.
   EXPECT_EQ(id.signature & ~0xFF0u, 0u);
#else
   GTEST_SKIP() << "no CPUID here";
#endif
}

TEST(Processor, MeasuresASteadyClock)
{
#if defined(__x86_64__)
   // The short window still gives one figure: repeated measurements agree
   // to within 2% (well within the rounding to a marketed clock).
   U32 first = Processor::measureClock();
   ASSERT_GT(first, 0u);
   for (int i = 0; i < 3; i++)
   {
      U32 again = Processor::measureClock();
      // Subtracts the smaller from the larger because the values are unsigned and would wrap. For
      // a first reading of 3000 the limit is 3000 / 50 + 1 = 61; the 1 makes up for the integer
      // division.
      EXPECT_LE(again > first ? again - first : first - again, first / 50 + 1) << first << " then " << again;
   }
#else
   GTEST_SKIP() << "no time-stamp counter here";
#endif
}
