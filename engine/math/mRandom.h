// Pseudo-random generators: MRandomLCG (Park-Miller minimal standard) and
// MRandomR250 (R250 shift register seeded from a Park-Miller stream), behind
// the common MRandomGenerator interface.
//
// Generators built without a seed take one from the global seed source, so a
// run's default seeds are the same every time. The script generator is seeded
// through setScriptRandomSeed, which the journal hooks so that a recorded run
// replays the same random sequence.
#pragma once

#include "platform/types.h"

class MRandomGenerator
{
public:
   virtual ~MRandomGenerator() = default;

   virtual void reseed(S32 seed) = 0;
   // The next raw value; both generators give values in 0 to 2^31 - 1.
   virtual S32 nextRaw() = 0;
   // The next raw value as unsigned, times 2^-31: a float in [0, 1).
   virtual F32 nextUnit();

   // An integer in [a, b] (the bounds may come in either order), as
   // a + (raw modulo (b - a + 1)). The one span that covers every 32-bit
   // integer has no such count (it wraps to 0): it gets a full 32-bit value
   // made from two draws.
   S32 nextInt(S32 a, S32 b);
   // A float in [a, b): a + nextUnit() x (b - a).
   F32 nextFloat(F32 a, F32 b);
};

// Park-Miller: multiplier 16807, modulus 2^31 - 1 (Schrage's decomposition).
class MRandomLCG : public MRandomGenerator
{
public:
   // Seeded from the seed source.
   MRandomLCG();
   explicit MRandomLCG(S32 seed);

   // The state becomes the seed. A seed outside the generator's range 1 to
   // 2147483646 (0, negative, 2147483647) would leave it stuck at 0 or wrap;
   // it is brought into range: taken modulo 2147483647, with 0 becoming 1.
   void reseed(S32 seed) override;
   S32 nextRaw() override;

   S32 getState() const { return mState; }
   // The state reseed would start from for a seed.
   static S32 validSeed(S32 seed);

private:
   S32 mState;
};

// R250 (Kirkpatrick and Stoll).
class MRandomR250 : public MRandomGenerator
{
public:
   MRandomR250();
   explicit MRandomR250(S32 seed);

   void reseed(S32 seed) override;
   S32 nextRaw() override;

   S32 getSeed() const { return mSeed; }

private:
   S32 mSeed;
   U32 mWords[250];
   U32 mIndex;
};

// ---- the seed source

// Advances the seed source and returns its value (0 to 32767).
U32 nextSeedValue();
// The seed source's state (initially 1376312589).
U32 getSeedSourceState();
void setSeedSourceState(U32 state);

// ---- the script generator

extern MRandomLCG gScriptRandom;

// The journal's hook on the script seed. While a journal is recorded it
// writes the given seed and returns it; during playback it returns the
// recorded seed instead. Null (no journal) passes the seed through.
typedef S32 (*RandomSeedJournalHook)(S32 seed);
void setRandomSeedJournalHook(RandomSeedJournalHook hook);

// The journaled setter behind the script function setRandomSeed: runs the
// seed through the journal hook, keeps it as the script seed and reseeds the
// script generator with it.
void setScriptRandomSeed(S32 seed);
// The last seed given to the script generator (initially 1376312589).
S32 getScriptRandomSeed();
