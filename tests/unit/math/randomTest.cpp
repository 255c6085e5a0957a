// The random generators and the seed source.
#include "math/mRandom.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
   // Read during static initialisation, before any test reseeds it: the
   // script generator is built first of all generators, so it holds the seed
   // source's first value.
   const S32 kScriptStateAtLoad = gScriptRandom.getState();
   const S32 kScriptSeedAtLoad = getScriptRandomSeed();
}

TEST(RandomLCG, MinimalStandardSequence)
{
   MRandomLCG r(1);
   const S32 expected[] = {16807, 282475249, 1622650073, 984943658, 1144108930};
   for (S32 e : expected)
      EXPECT_EQ(r.nextRaw(), e);

   // The direct product up to 127773, Schrage's decomposition above.
   MRandomLCG direct(127773);
   EXPECT_EQ(direct.nextRaw(), 2147480811);
   MRandomLCG schrage(127774);
   EXPECT_EQ(schrage.nextRaw(), 13971);
   EXPECT_EQ(13971, S32(S64(127774) * 16807 % 2147483647));
}

TEST(RandomLCG, OutOfRangeSeedsStillRun)
{
   // 0 would stay 0 for ever and negative states would wrap; they are
   // brought into 1 .. 2147483646 instead.
   const S32 seeds[] = {0, -1, -2147483647 - 1, 2147483647, -5};
   for (S32 seed : seeds)
   {
      MRandomLCG r(seed);
      EXPECT_GE(r.getState(), 1) << seed;
      EXPECT_LE(r.getState(), 2147483646) << seed;
      std::set<S32> seen;
      for (int i = 0; i < 8; i++)
      {
         S32 v = r.nextRaw();
         EXPECT_GT(v, 0) << seed;
         seen.insert(v);
      }
      EXPECT_EQ(seen.size(), 8u) << seed;
   }
   EXPECT_EQ(MRandomLCG::validSeed(-5), 2147483642);
   EXPECT_EQ(MRandomLCG::validSeed(0), 1);
   EXPECT_EQ(MRandomLCG::validSeed(12345), 12345);
}

TEST(RandomR250, RepeatableAndBelow2To31)
{
   MRandomR250 a(4321), b(4321);
   for (int i = 0; i < 2000; i++)
   {
      S32 va = a.nextRaw();
      ASSERT_EQ(va, b.nextRaw());
      ASSERT_GE(va, 0);
   }
   // Reseeding restarts the sequence.
   a.reseed(4321);
   MRandomR250 c(4321);
   for (int i = 0; i < 300; i++)
      ASSERT_EQ(a.nextRaw(), c.nextRaw());
   EXPECT_EQ(a.getSeed(), 4321);

   // A zero seed does not leave the words empty.
   MRandomR250 z(0);
   std::set<S32> seen;
   for (int i = 0; i < 100; i++)
      seen.insert(z.nextRaw());
   EXPECT_GT(seen.size(), 90u);
}

TEST(RandomR250, FirstValuesFollowFromTheLCGFill)
{
   // Rebuild the 250 words from the Park-Miller stream and check the first
   // outputs: word i XOR word i + 103, shifted right by one.
   MRandomLCG source(99);
   U32 words[250];
   for (U32& w : words)
      w = U32(source.nextRaw());
   for (U32& w : words)
      if (source.nextRaw() > 0x40000000)
         w |= 0x80000000u;
   for (U32 k = 0; k < 32; k++)
      words[3 + 7 * k] = (words[3 + 7 * k] & (0xFFFFFFFFu >> k)) | (0x80000000u >> k);

   MRandomR250 r(99);
   for (U32 i = 0; i < 250; i++)
   {
      words[i] ^= words[(i + 103) % 250];
      ASSERT_EQ(r.nextRaw(), S32(words[i] >> 1)) << i;
   }
}

TEST(RandomGenerator, UnitAndRanges)
{
   MRandomLCG r(777);
   for (int i = 0; i < 10000; i++)
   {
      F32 u = r.nextUnit();
      ASSERT_GE(u, 0.0f);
      ASSERT_LT(u, 1.0f);
      S32 n = r.nextInt(2, 5);
      ASSERT_GE(n, 2);
      ASSERT_LE(n, 5);
      S32 swapped = r.nextInt(5, 2);
      ASSERT_GE(swapped, 2);
      ASSERT_LE(swapped, 5);
      F32 f = r.nextFloat(-1.0f, 3.0f);
      ASSERT_GE(f, -1.0f);
      ASSERT_LT(f, 3.0f);
   }

   // The largest raw value would round to 1.0f; it stays below 1.
   class Fixed : public MRandomGenerator
   {
   public:
      void reseed(S32) override {}
      S32 nextRaw() override { return 2147483646; }
   } top;
   EXPECT_LT(top.nextUnit(), 1.0f);

   // The whole 32-bit span has no count to divide by; it still gives values
   // on both sides of zero.
   bool negative = false, positive = false;
   for (int i = 0; i < 100; i++)
   {
      S32 v = r.nextInt(-2147483647 - 1, 2147483647);
      negative |= v < 0;
      positive |= v > 0;
   }
   EXPECT_TRUE(negative);
   EXPECT_TRUE(positive);
}

TEST(RandomSeedSource, Sequence)
{
   EXPECT_EQ(kScriptStateAtLoad, 29377);
   EXPECT_EQ(kScriptSeedAtLoad, 1376312589);

   U32 saved = getSeedSourceState();
   setSeedSourceState(1376312589u);
   EXPECT_EQ(nextSeedValue(), 29377u);
   EXPECT_EQ(nextSeedValue(), 15336u);
   EXPECT_EQ(nextSeedValue(), 2525u);
   EXPECT_EQ(nextSeedValue(), 22453u);

   // A generator built without a seed takes the next value.
   setSeedSourceState(1376312589u);
   MRandomLCG unseeded;
   EXPECT_EQ(unseeded.getState(), 29377);
   MRandomR250 unseededR250;
   EXPECT_EQ(unseededR250.getSeed(), 15336);
   setSeedSourceState(saved);
}

namespace
{
   S32 gRecorded = 0;
   S32 recordSeed(S32 seed)
   {
      gRecorded = seed;
      return seed;
   }
   S32 playBackSeed(S32)
   {
      return 4242;
   }
}

TEST(RandomScriptSeed, JournalHookSeesTheGivenSeed)
{
   setRandomSeedJournalHook(recordSeed);
   setScriptRandomSeed(0);
   // The journal keeps the value given; the generator runs from a valid state.
   EXPECT_EQ(gRecorded, 0);
   EXPECT_EQ(getScriptRandomSeed(), 0);
   EXPECT_EQ(gScriptRandom.getState(), 1);
   EXPECT_NE(gScriptRandom.nextRaw(), 0);

   setScriptRandomSeed(1234);
   EXPECT_EQ(gRecorded, 1234);
   EXPECT_EQ(gScriptRandom.getState(), 1234);

   // Playback: the recorded value wins over the argument.
   setRandomSeedJournalHook(playBackSeed);
   setScriptRandomSeed(99);
   EXPECT_EQ(getScriptRandomSeed(), 4242);
   EXPECT_EQ(gScriptRandom.getState(), 4242);

   setRandomSeedJournalHook(nullptr);
   setScriptRandomSeed(7);
   EXPECT_EQ(gScriptRandom.getState(), 7);
}
