// The random generators, the seed source and the script generator.
#include "math/mRandom.h"

namespace
{
   const S32 kModulus = 2147483647;   // 2^31 - 1
   const S32 kMultiplier = 16807;
   const S32 kQuotient = 127773;      // modulus / multiplier
   const S32 kRemainder = 2836;       // modulus % multiplier

   // Constant-initialised, so it holds its first value before any generator
   // built by a static initialiser draws from it.
   U32 gSeedSource = 1376312589u;

   S32 gScriptSeed = 1376312589;
   RandomSeedJournalHook gSeedJournalHook = nullptr;
}

// ---- MRandomGenerator

F32 MRandomGenerator::nextUnit()
{
   // raw x 2^-31. The largest raw values round up to 1.0 in single
   // precision; they are held just below 1 so the result stays in [0, 1).
   F32 unit = F32(F64(U32(nextRaw())) * 4.656612873077393e-10);
   const F32 belowOne = 0.99999994f;
   return unit < 1.0f ? unit : belowOne;
}

S32 MRandomGenerator::nextInt(S32 a, S32 b)
{
   if (a > b)
   {
      S32 t = a;
      a = b;
      b = t;
   }
   U32 count = U32(b) - U32(a) + 1u;
   if (count == 0)
   {
      // [-2^31, 2^31 - 1]: any 32-bit value is in range. Raw values have 31
      // bits, so two draws make one.
      U32 high = U32(nextRaw());
      U32 low = U32(nextRaw());
      return S32((high << 16) ^ low);
   }
   return S32(U32(a) + U32(nextRaw()) % count);
}

F32 MRandomGenerator::nextFloat(F32 a, F32 b)
{
   return a + nextUnit() * (b - a);
}

// ---- MRandomLCG

MRandomLCG::MRandomLCG()
{
   reseed(S32(nextSeedValue()));
}

MRandomLCG::MRandomLCG(S32 seed)
{
   reseed(seed);
}

S32 MRandomLCG::validSeed(S32 seed)
{
   S64 s = S64(seed) % kModulus;
   if (s < 0)
      s += kModulus;
   return s == 0 ? 1 : S32(s);
}

void MRandomLCG::reseed(S32 seed)
{
   mState = validSeed(seed);
}

S32 MRandomLCG::nextRaw()
{
   S32 t;
   if (mState > kQuotient)
   {
      // Schrage: 16807 x state mod (2^31 - 1) without overflowing 32 bits.
      t = (mState % kQuotient) * kMultiplier - (mState / kQuotient) * kRemainder;
      if (t <= 0)
         t += kModulus;
   }
   else
      t = (mState * kMultiplier) % kModulus;
   mState = t;
   return t;
}

// ---- MRandomR250

MRandomR250::MRandomR250()
{
   reseed(S32(nextSeedValue()));
}

MRandomR250::MRandomR250(S32 seed)
{
   reseed(seed);
}

void MRandomR250::reseed(S32 seed)
{
   mSeed = seed;
   mIndex = 0;
   MRandomLCG source(seed);
   for (U32 i = 0; i < 250; i++)
      mWords[i] = U32(source.nextRaw());
   for (U32 i = 0; i < 250; i++)
      if (source.nextRaw() > 0x40000000)
         mWords[i] |= 0x80000000u;
   // Make 32 of the words linearly independent: word 3 + 7k has bit 31 - k
   // set and every bit above it clear.
   for (U32 k = 0; k < 32; k++)
   {
      U32& word = mWords[3 + 7 * k];
      word = (word & (0xFFFFFFFFu >> k)) | (0x80000000u >> k);
   }
}

S32 MRandomR250::nextRaw()
{
   U32 i = mIndex;
   U32 j = (i + 103) % 250;
   mWords[i] ^= mWords[j];
   mIndex = (i == 249) ? 0 : i + 1;
   return S32(mWords[i] >> 1);
}

// ---- seed source

U32 nextSeedValue()
{
   gSeedSource = ((gSeedSource * 22695477u + 1u) >> 16) & 0x7FFFu;
   return gSeedSource;
}

U32 getSeedSourceState()
{
   return gSeedSource;
}

void setSeedSourceState(U32 state)
{
   gSeedSource = state;
}

// ---- the script generator

// Built before every other static generator, so it takes the seed source's
// first value (29377).
MRandomLCG gScriptRandom __attribute__((init_priority(101)));

void setRandomSeedJournalHook(RandomSeedJournalHook hook)
{
   gSeedJournalHook = hook;
}

void setScriptRandomSeed(S32 seed)
{
   if (gSeedJournalHook)
      seed = gSeedJournalHook(seed);
   gScriptSeed = seed;
   gScriptRandom.reseed(seed);
}

S32 getScriptRandomSeed()
{
   return gScriptSeed;
}
