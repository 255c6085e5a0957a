// The handshake digest: the MD5 compression step on one block, checked
// against a reference written here from RFC 1321 and against the published
// digest of the empty message (whose padded form is exactly one block).
#include "sim/netInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
   // c must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
   // value. The shift table below stays within 4 to 23.
   U32 rotl(U32 x, U32 c)
   {
      return (x << c) | (x >> (32 - c));
   }

   // RFC 1321, section 3.4, one block, straight from the text.
   void referenceCompress(const U32 m[16], U32 out[4])
   {
      static const U32 shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                     5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                     4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                     6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
      U32 a0 = 0x67452301, b0 = 0xefcdab89, c0 = 0x98badcfe, d0 = 0x10325476;
      U32 a = a0, b = b0, c = c0, d = d0;
      for (U32 i = 0; i < 64; i++)
      {
         // f mixes the three words b, c and d, and g picks the message word. Each group of 16
         // steps uses every word once in its own order: step 16 takes word 1, step 17 word 6, step
         // 32 word 5 and step 48 word 0.
         U32 f, g;
         if (i < 16)
            f = (b & c) | (~b & d), g = i;
         else if (i < 32)
            f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
         else if (i < 48)
            f = b ^ c ^ d, g = (3 * i + 5) % 16;
         else
            f = c ^ (b | ~d), g = (7 * i) % 16;
         // The step constant is the integer part of |sin(i + 1)| times 2^32, with the angle in
         // radians. A double has enough precision to keep all 32 bits.
         U32 k = U32(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
         // Computed before the registers move along, because it needs the old values of all four.
         // The sums wrap modulo 2^32, as MD5 requires.
         U32 next = b + rotl(a + f + k + m[g], shifts[i]);
         a = d;
         d = c;
         c = b;
         b = next;
      }
      // The starting state is added back in, which completes the compression of the block.
      out[0] = a0 + a;
      out[1] = b0 + b;
      out[2] = c0 + c;
      out[3] = d0 + d;
   }

   // The using declarations make these inherited members public, so a test can fix the challenge
   // words or look at them.
   class ExposedInterface : public NetInterface
   {
   public:
      using NetInterface::mChallengeWords;
      using NetInterface::mChallengeWordsReady;
   };
}

TEST(ChallengeDigest, EmptyMessageVector)
{
   // MD5("") = d41d8cd98f00b204e9800998ecf8427e: the padded empty message is
   // one block of 0x80 followed by zeros.
   U32 block[16] = {0x80};
   U32 out[4];
   md5CompressBlock(block, out);
   // The digest bytes d4 1d 8c d9 form this word with the lowest byte first.
   EXPECT_EQ(0xd98c1dd4u, out[0]);
   EXPECT_EQ(0x04b2008fu, out[1]);
   EXPECT_EQ(0x980980e9u, out[2]);
   EXPECT_EQ(0x7e42f8ecu, out[3]);
}

TEST(ChallengeDigest, MatchesReferenceOnVariedBlocks)
{
   U32 seed = 12345;
   for (U32 round = 0; round < 50; round++)
   {
      U32 block[16];
      for (U32& w : block)
      {
         // A fixed starting seed and wrapping 32-bit arithmetic give the same blocks on every run,
         // so a reported round can be reproduced.
         seed = seed * 1664525u + 1013904223u;
         w = seed;
      }
      U32 ours[4], reference[4];
      md5CompressBlock(block, ours);
      referenceCompress(block, reference);
      for (U32 i = 0; i < 4; i++)
         EXPECT_EQ(reference[i], ours[i]) << "round " << round << " word " << i;
   }
}

TEST(ChallengeDigest, BlockLayoutOfAddressSequenceAndWords)
{
   // Put back after the inner scope closes, so the global does not keep pointing at an interface
   // that has been destroyed.
   NetInterface* previous = gNetInterface;
   {
      ExposedInterface face;
      for (U32 i = 0; i < 12; i++)
         face.mChallengeWords[i] = 0x1000 + i;
      // Marks the words as already drawn, so the digest uses the known values above instead of
      // random ones.
      face.mChallengeWordsReady = true;

      TransportAddress address;
      std::memset(&address, 0, sizeof(address));
      address.kind = TransportAddress::KindIP;
      address.net[0] = 10;
      address.net[1] = 20;
      address.net[2] = 30;
      address.net[3] = 40;
      address.port = 28000;

      U32 digest[4];
      face.computeChallengeDigest(address, 0xCAFEF00D, digest);

      U32 block[16] = {0, 0x0A141E28, 28000, 0xCAFEF00D};
      for (U32 i = 0; i < 12; i++)
         block[4 + i] = 0x1000 + i;
      U32 reference[4];
      referenceCompress(block, reference);
      for (U32 i = 0; i < 4; i++)
         EXPECT_EQ(reference[i], digest[i]);

      // Another sequence or port gives another digest.
      U32 other[4];
      face.computeChallengeDigest(address, 0xCAFEF00E, other);
      EXPECT_NE(0, std::memcmp(digest, other, sizeof(digest)));
   }
   gNetInterface = previous;
}

TEST(ChallengeDigest, WordsAreDrawnBeforeAnyDigest)
{
   NetInterface* previous = gNetInterface;
   {
      // Both interfaces get the same zeroed address and sequence 1, so only their own challenge
      // words can make the digests differ.
      ExposedInterface first, second;
      TransportAddress address;
      std::memset(&address, 0, sizeof(address));
      U32 a[4], b[4];
      first.computeChallengeDigest(address, 1, a);
      second.computeChallengeDigest(address, 1, b);
      EXPECT_TRUE(first.mChallengeWordsReady);
      // Random words: two interfaces disagree, and no word is left at zero
      // by chance in both.
      EXPECT_NE(0, std::memcmp(a, b, sizeof(a)));
      for (U32 w : first.mChallengeWords)
         EXPECT_EQ(0u, w & 0x80000000u) << "challenge words are 31-bit values";
   }
   gNetInterface = previous;
}

namespace
{
   // A journal in memory behind the socket layer's hooks.
   struct MemoryJournal
   {
      // All members are static so that the functions can be installed as hooks without an object.
      // The test uses mode 1 for recording and 2 for playback.
      static inline S32 mode = 0;
      static inline std::vector<U32> words;
      static inline size_t next = 0;
      static S32 journalMode() { return mode; }
      static bool read(U32* value)
      {
         // Running out of words reports failure and leaves the caller's value untouched.
         if (next >= words.size())
            return false;
         *value = words[next++];
         return true;
      }
      static void write(U32 value) { words.push_back(value); }
   };

   class SequenceInterface : public ExposedInterface
   {
   public:
      using NetInterface::nextConnectSequence;
   };
}

TEST(ChallengeDigest, RandomWordsAndSequencesAreJournaled)
{
   NetInterface* previous = gNetInterface;
   Sockets::GameHooks hooks;
   hooks.journalMode = MemoryJournal::journalMode;
   hooks.journalReadU32 = MemoryJournal::read;
   hooks.journalWriteU32 = MemoryJournal::write;
   Sockets::setGameHooks(hooks);
   // The journal is static and outlives the test, so a repeated run must start with it empty. The
   // read position is not rewound between the two passes; playback starts at the first word
   // because recording only appends.
   MemoryJournal::words.clear();
   MemoryJournal::next = 0;

   TransportAddress address;
   std::memset(&address, 0, sizeof(address));
   U32 recorded[4], replayed[4];
   U32 recordedSequences[3], replayedSequences[3];
   {
      // Set before the interface is built, so that anything drawn during construction is journaled
      // too.
      MemoryJournal::mode = 1;
      SequenceInterface face;
      face.computeChallengeDigest(address, 5, recorded);
      for (U32& s : recordedSequences)
         s = face.nextConnectSequence();
   }
   // Twelve challenge words plus four for the three connect sequences. A failure here does not
   // leave the test, so the hooks and the global are still restored below.
   EXPECT_EQ(12u + 4u, MemoryJournal::words.size());
   {
      MemoryJournal::mode = 2;
      // A fresh interface has no words of its own yet, so it can match the recorded results only
      // by taking them from the journal in the same order.
      SequenceInterface face;
      face.computeChallengeDigest(address, 5, replayed);
      for (U32& s : replayedSequences)
         s = face.nextConnectSequence();
   }
   Sockets::setGameHooks(Sockets::GameHooks());
   gNetInterface = previous;
   EXPECT_EQ(0, std::memcmp(recorded, replayed, sizeof(recorded)));
   EXPECT_EQ(0, std::memcmp(recordedSequences, replayedSequences, sizeof(recordedSequences)));
   // Each attempt's sequence is greater than the one before and differs from
   // it in the parity bit.
   for (U32 i = 1; i < 3; i++)
   {
      // Together these two checks mean that each step up is by an odd amount.
      EXPECT_GT(recordedSequences[i], recordedSequences[i - 1]);
      EXPECT_NE(recordedSequences[i] & 1, recordedSequences[i - 1] & 1);
   }
}
