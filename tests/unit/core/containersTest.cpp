#include "core/dataChunker.h"
#include "core/frameAllocator.h"
#include "core/tVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(Vector, GrowsOneBlockOfSixteenAtATime)
{
   Vector<S32> v;
   EXPECT_EQ(v.capacity(), 0u);
   for (S32 i = 0; i < 17; i++)
   {
      v.push_back(i);
      EXPECT_EQ(v.capacity(), i < 16 ? 16u : 32u);
   }
   for (S32 i = 0; i < 17; i++)
      EXPECT_EQ(v[i], i);

   Vector<S32> sized(20);
   EXPECT_EQ(sized.size(), 0u);
   EXPECT_EQ(sized.capacity(), 32u);
}

TEST(Vector, SetSizeShrinksAndFrees)
{
   Vector<S32> v;
   v.setSize(40);
   EXPECT_EQ(v.capacity(), 48u);
   v.setSizeNoShrink(5);
   EXPECT_EQ(v.capacity(), 48u);
   EXPECT_EQ(v.size(), 5u);
   v.setSize(5);
   EXPECT_EQ(v.capacity(), 16u);
   v.setSize(0);
   EXPECT_EQ(v.capacity(), 0u);
   EXPECT_EQ(v.address(), nullptr);
   v.push_back(7);
   EXPECT_EQ(v.capacity(), 16u);

   v.clear();
   v.decrement();
   EXPECT_EQ(v.size(), 0u);
   v.reserve(33);
   EXPECT_EQ(v.size(), 0u);
   EXPECT_EQ(v.capacity(), 48u);
   v.push_back(1);
   v.compact();
   EXPECT_EQ(v.capacity(), 16u);
   EXPECT_EQ(v[0], 1);
}

TEST(Vector, InsertEraseAndFront)
{
   Vector<S32> v;
   for (S32 i : {1, 2, 4})
      v.push_back(i);
   v.insert(2, 3);
   v.push_front(0);
   v.push_back_unique(4);
   v.push_back_unique(5);
   ASSERT_EQ(v.size(), 6u);
   for (S32 i = 0; i < 6; i++)
      EXPECT_EQ(v[i], i);
   v.erase(0u);
   v.erase(&v.last());
   ASSERT_EQ(v.size(), 4u);
   EXPECT_EQ(v.first(), 1);
   EXPECT_EQ(v.last(), 4);

   // Pushing an element of the vector itself while it reallocates.
   Vector<S32> w;
   for (S32 i = 0; i < 16; i++)
      w.push_back(i);
   w.push_back(w[3]);
   EXPECT_EQ(w.last(), 3);

   Vector<S32> copy(w);
   EXPECT_EQ(copy.size(), w.size());
   EXPECT_EQ(copy[16], 3);
}

TEST(DataChunker, PiecesAreAlignedAndBlocksNeverOverrun)
{
   DataChunker chunker(64);
   char* a = static_cast<char*>(chunker.allocate(5));
   char* b = static_cast<char*>(chunker.allocate(5));
   char* c = static_cast<char*>(chunker.allocate(5));
   EXPECT_EQ(b - a, 8);
   EXPECT_EQ(c - b, 8);
   EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % 4, 0u);

   // 24 bytes used; 48 more do not fit: a new block, the old rest abandoned.
   char* d = static_cast<char*>(chunker.allocate(48));
   EXPECT_TRUE(d < a || d >= a + 64);
   char* e = static_cast<char*>(chunker.allocate(8));
   EXPECT_EQ(e - d, 48);

   // Larger than a whole block: served by a block of its own; the current
   // block keeps serving small pieces.
   char* big = static_cast<char*>(chunker.allocate(1000));
   for (int i = 0; i < 1000; i++)
      big[i] = char(i);
   char* f = static_cast<char*>(chunker.allocate(4));
   EXPECT_EQ(f - e, 8);
   EXPECT_EQ(big[999], char(999 & 0xFF));
   chunker.releaseAll();
   EXPECT_NE(chunker.allocate(8), nullptr);
}

TEST(FrameAllocator, ScratchRestoresWaterMark)
{
   U32 start = FrameAllocator::getWaterMark();
   {
      FrameScratch<U16> outer(100);
      EXPECT_EQ(FrameAllocator::getWaterMark(), start + 200);
      {
         FrameScratch<U32> inner(10);
         FrameAllocator::alloc(7);
         EXPECT_EQ(FrameAllocator::getWaterMark(), start + 247);
      }
      EXPECT_EQ(FrameAllocator::getWaterMark(), start + 200);
   }
   EXPECT_EQ(FrameAllocator::getWaterMark(), start);
   EXPECT_EQ(FrameAllocator::getHighWaterMark(), 3145728u);
}

// The block is taken on the first request; until then the allocator counts
// as set up, with the whole block left.
TEST(FrameAllocator, BlockIsTakenOnTheFirstRequest)
{
   const U32 highWaterMark = FrameAllocator::getHighWaterMark();
   FrameAllocator::destroy();
   EXPECT_FALSE(FrameAllocator::isInitialized());
   EXPECT_EQ(FrameAllocator::remaining(), 0u);

   FrameAllocator::init(4096);
   EXPECT_TRUE(FrameAllocator::isInitialized());
   EXPECT_EQ(FrameAllocator::remaining(), 4096u);
   EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
   U8* first = static_cast<U8*>(FrameAllocator::alloc(100));
   ASSERT_NE(first, nullptr);
   std::memset(first, 0x5a, 100);
   EXPECT_EQ(static_cast<U8*>(FrameAllocator::alloc(8)), first + 100);
   EXPECT_EQ(FrameAllocator::remaining(), 4096u - 108u);
   FrameAllocator::setWaterMark(0);
   EXPECT_EQ(static_cast<U8*>(FrameAllocator::alloc(4096)), first);
   EXPECT_EQ(FrameAllocator::remaining(), 0u);
   FrameAllocator::setWaterMark(0);

   FrameAllocator::init(highWaterMark);
   EXPECT_TRUE(FrameAllocator::isInitialized());
   EXPECT_EQ(FrameAllocator::remaining(), highWaterMark);
}

TEST(FrameAllocator, OversizedRequestsUseTheHeapAndAreGivenBack)
{
   U32 start = FrameAllocator::getWaterMark();
   {
      FrameMark mark;
      U8* fill = static_cast<U8*>(FrameAllocator::alloc(FrameAllocator::remaining() - 8));
      fill[0] = 1;
      {
         // Does not fit: served from the heap, fully writable.
         FrameScratch<U8> big(64);
         for (U32 i = 0; i < 64; i++)
            big[i] = U8(i);
         {
            FrameScratch<U8> bigger(1 << 20);
            bigger[(1 << 20) - 1] = 9;
            EXPECT_EQ(big[63], 63);
         }
         EXPECT_EQ(big[63], 63);
      }
      // Space left in the block is still handed out from the block.
      U8* small = static_cast<U8*>(FrameAllocator::alloc(8));
      EXPECT_EQ(small, fill + (FrameAllocator::getHighWaterMark() - 8 - start));
   }
   EXPECT_EQ(FrameAllocator::getWaterMark(), start);
}

// Small vectors grow in 16-element blocks; from LargeVectorBytes on a vector
// grows by half its size, so filling a large one reallocates it a few dozen
// times rather than once per block.
TEST(VectorGrowth, BlocksWhileSmallGeometricWhenLarge)
{
   Vector<U32> v;
   v.push_back(1);
   EXPECT_EQ(v.capacity(), 16u);
   for (U32 i = 1; i < 17; i++)
      v.push_back(i);
   EXPECT_EQ(v.capacity(), 32u);

   U32 changes = 0;
   U32 capacity = v.capacity();
   for (U32 i = 17; i < 4000000; i++)
   {
      v.push_back(i);
      if (v.capacity() != capacity)
      {
         changes++;
         if (std::size_t(capacity) * sizeof(U32) >= LargeVectorBytes)
         {
            EXPECT_GE(v.capacity(), capacity + capacity / 2);
         }
         capacity = v.capacity();
      }
   }
   EXPECT_LT(changes, 1024u + 64u);   // 16-element blocks up to 64 KB, then geometric
   for (U32 i = 0; i < 4000000; i += 99991)
      ASSERT_EQ(v[i], i == 0 ? 1u : i);
}
