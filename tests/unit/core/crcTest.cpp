/*
 * Checks the buffer and stream forms of a CRC-32 against fixed values, against zlib and against
 * each other. The running value goes in as an argument and comes back without a final complement,
 * so pieces are chained by passing one result into the next call. An in-memory stream that records
 * its reads lets the last test check the size and number of reads too.
 */
#include "core/crc.h"
#include "core/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include <zlib.h>

namespace
{
   // A read-only stream over bytes in memory that counts its reads.
   class BytesStream : public Stream
   {
   public:
      explicit BytesStream(std::vector<U8> bytes) : mBytes(std::move(bytes)) { mStatus = StreamOk; }

      bool readBytes(U32 size, void* buffer) override
      {
         mReads++;
         mLargestRead = size > mLargestRead ? size : mLargestRead;
         // A read past the end copies nothing and leaves mPos alone: with 10 bytes, reading 4 at
         // position 8 fails although 2 remain. The last piece must therefore be asked for at its
         // exact size.
         if (mPos + size > mBytes.size())
         {
            mStatus = StreamEOS;
            return false;
         }
         std::memcpy(buffer, mBytes.data() + mPos, size);
         mPos += size;
         return true;
      }
      bool writeBytes(U32, const void*) override { return false; }
      bool supports(U32 capabilities) const override
      {
         // True as long as nothing beyond reading and positioning is asked for.
         return (capabilities & ~U32(StreamRead | StreamPosition)) == 0;
      }
      U32 tell() override { return mPos; }
      bool seek(U32 position) override
      {
         if (position > mBytes.size())
            return false;
         mPos = position;
         return true;
      }
      U32 length() override { return U32(mBytes.size()); }

      U32 mPos = 0;
      U32 mReads = 0;
      U32 mLargestRead = 0;

   private:
      std::vector<U8> mBytes;
   };

   std::vector<U8> seededBytes(size_t n, unsigned seed)
   {
      std::mt19937 rng(seed);
      std::vector<U8> out(n);
      for (U8& b : out)
         b = U8(rng());
      return out;
   }

   TEST(Crc, KnownValuesFromTheAllOnesStart)
   {
      EXPECT_EQ(crc32Buffer("abc", 3, kCrc32Start), 0xCADBBE3Du);
      EXPECT_EQ(~crc32Buffer("123456789", 9, kCrc32Start), 0xCBF43926u);
      EXPECT_EQ(crc32Buffer("", 0, kCrc32Start), kCrc32Start);
      EXPECT_EQ(crc32Buffer(nullptr, 0, 0x12345678u), 0x12345678u);
   }

   TEST(Crc, IsTheComplementOfTheStandardCrcAndFoldsInPieces)
   {
      for (size_t n : { size_t(1), size_t(255), size_t(4096), size_t(10007) })
      {
         std::vector<U8> data = seededBytes(n, unsigned(n));
         U32 whole = crc32Buffer(data.data(), U32(n), kCrc32Start);
         EXPECT_EQ(~whole, U32(crc32(0, data.data(), uInt(n)))) << n;
         // For n = 1 the first piece has length 0, so an empty step in the chain is covered too.
         U32 split = crc32Buffer(data.data(), U32(n / 3), kCrc32Start);
         split = crc32Buffer(data.data() + n / 3, U32(n - n / 3), split);
         EXPECT_EQ(split, whole) << n;
      }
   }

   TEST(Crc, StreamReadsWholeLengthInPiecesAndRewinds)
   {
      for (size_t n : { size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(12289) })
      {
         std::vector<U8> data = seededBytes(n, unsigned(n) + 17);
         BytesStream stream(data);
         stream.seek(U32(n / 2));   // the starting position does not matter
         U32 crc = crc32Stream(&stream, kCrc32Start);
         EXPECT_EQ(crc, crc32Buffer(data.data(), U32(n), kCrc32Start)) << n;
         EXPECT_EQ(stream.tell(), 0u) << n;
         EXPECT_LE(stream.mLargestRead, 4096u);
         // Rounded up: 4096 bytes take one read, 4097 take two, and an empty stream must not be
         // read at all.
         EXPECT_EQ(stream.mReads, U32((n + 4095) / 4096)) << n;
      }
      EXPECT_EQ(crc32Stream(nullptr, 0xABCDu), 0xABCDu);
   }
}
