// Memory manager: block layout, best fit, splitting and merging, resizing,
// the free-tree dump, thread safety and the out-of-memory ending. Layout tests
// use private managers so the process-wide heap does not disturb them.
#include "platform/platformMemory.h"

#include "unit/console/consoleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <atomic>
#include <unistd.h>
#include <thread>
#include <vector>

namespace
{
   // Snapshot of the manager's blocks, free ones included. forEachBlock() takes a plain function
   // with a user pointer, so the lambda captures nothing and gets the vector through user.
   // Neighbours in the list are neighbours in memory within a chunk, which blockAfter() builds on.
   std::vector<MemoryManager::BlockInfo> blocksOf(MemoryManager& manager)
   {
      std::vector<MemoryManager::BlockInfo> blocks;
      manager.forEachBlock([](const MemoryManager::BlockInfo& info, void* user)
                           { static_cast<std::vector<MemoryManager::BlockInfo>*>(user)->push_back(info); },
                           &blocks);
      return blocks;
   }

   // The block that starts right after the one holding ptr.
   MemoryManager::BlockInfo blockAfter(MemoryManager& manager, const void* ptr)
   {
      // ptr may belong to a block already freed, since blocks are matched by payload address
      // alone. The last block has no successor and counts as not found; that records a failure and
      // returns an empty BlockInfo, so the calling test goes on.
      std::vector<MemoryManager::BlockInfo> blocks = blocksOf(manager);
      for (std::size_t i = 0; i + 1 < blocks.size(); i++)
         if (blocks[i].payload == ptr)
            return blocks[i + 1];
      ADD_FAILURE() << "no block follows " << ptr;
      return MemoryManager::BlockInfo{};
   }

   void collectLine(const char* line, void* user)
   {
      static_cast<std::vector<std::string>*>(user)->push_back(line);
   }

   std::vector<std::string> freeTreeLines(MemoryManager& manager)
   {
      std::vector<std::string> lines;
      manager.dumpFreeTree(collectLine, &lines);
      return lines;
   }

   std::vector<std::string> liveLines(MemoryManager& manager)
   {
      std::vector<std::string> lines;
      manager.dumpLiveBlocks(collectLine, &lines);
      return lines;
   }

   // Allocates blocks of the given sizes in a row, each followed by a 16-byte
   // guard so that freeing one never merges it with another.
   std::vector<void*> guardedBlocks(MemoryManager& manager, std::initializer_list<std::size_t> sizes)
   {
      std::vector<void*> blocks;
      for (std::size_t size : sizes)
      {
         blocks.push_back(manager.allocate(size, false));
         // The guard's address is not returned, so no caller can release it and it stays live as
         // long as the manager.
         manager.allocate(16, false);
      }
      return blocks;
   }
}

TEST(MemoryManager, SizesRoundUpToSixteen)
{
   // A zero request gives null; the others round up to a multiple of 16, as 17 to 32 and 1000 to
   // 63 * 16 = 1008.
   MemoryManager manager;
   EXPECT_EQ(manager.allocate(0, false), nullptr);
   const struct
   {
      std::size_t request;
      U32 payload;
   } cases[] = {{1, 16}, {16, 16}, {17, 32}, {33, 48}, {1000, 1008}};
   for (const auto& c : cases)
   {
      void* p = manager.allocate(c.request, false);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(MemoryManager::blockSize(p), c.payload) << c.request;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
   }
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, NullAndZeroEntryPoints)
{
   MemoryManager manager;
   manager.release(nullptr);
   // At its limits resize() does the work of the other two calls: from null it allocates (40
   // rounds to 48), and to size 0 it releases the block and returns null. The live count of 1 and
   // then 0 shows both.
   void* p = manager.resize(nullptr, 40);
   ASSERT_NE(p, nullptr);
   EXPECT_EQ(MemoryManager::blockSize(p), 48u);
   EXPECT_EQ(manager.stats().liveBlocks, 1u);
   EXPECT_EQ(manager.resize(p, 0), nullptr);
   EXPECT_EQ(manager.stats().liveBlocks, 0u);
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, ArrayFlagIsRecorded)
{
   MemoryManager manager;
   void* single = manager.allocate(32, false);
   void* array = manager.allocate(32, true);
   for (const MemoryManager::BlockInfo& b : blocksOf(manager))
   {
      if (b.payload == single)
      {
         EXPECT_FALSE(b.array);
      }
      if (b.payload == array)
      {
         EXPECT_TRUE(b.array);
      }
   }
}

TEST(MemoryManager, ThreeNeighboursMergeWhateverTheOrder)
{
   // Indices in the order of release. Freeing the middle block last joins free blocks on both
   // sides at once, freeing it first leaves it between live ones, and the other two orders grow
   // the free block from one end.
   const int orders[][3] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}, {0, 1, 2}};
   for (const auto& order : orders)
   {
      MemoryManager manager;
      void* blocks[3] = {manager.allocate(64, false), manager.allocate(64, false), manager.allocate(64, false)};
      void* guard = manager.allocate(16, false);
      for (int i : order)
         manager.release(blocks[i]);
      ASSERT_TRUE(manager.validate());
      MemoryManager::BlockInfo after = blockAfter(manager, blocks[0]);
      EXPECT_EQ(after.payload, guard);
      // Merging also wins back the two 16-byte headers between the three payloads: 192 + 32 = 224.
      // The merged block starts where the first one did, so blocks[0] still names it.
      EXPECT_EQ(MemoryManager::blockSize(blocks[0]), 3u * 64 + 32);
      for (const MemoryManager::BlockInfo& b : blocksOf(manager))
      {
         if (b.payload == blocks[0])
         {
            EXPECT_FALSE(b.allocated);
         }
      }
   }
}

TEST(MemoryManager, BestFitTakesSmallestFreeSizeThatHolds)
{
   MemoryManager manager;
   // The chunk's large rest is free as well, so getting these addresses back shows that the search
   // prefers the tightest fit over any block that is merely big enough.
   std::vector<void*> b = guardedBlocks(manager, {48, 64, 96});
   for (void* p : b)
      manager.release(p);

   // 50 -> 64: the 64-byte block exactly.
   void* p50 = manager.allocate(50, false);
   EXPECT_EQ(p50, b[1]);
   EXPECT_EQ(MemoryManager::blockSize(p50), 64u);

   // 65 -> 80: the 96-byte block, whole (96 < 80 + 32).
   void* p65 = manager.allocate(65, false);
   EXPECT_EQ(p65, b[2]);
   EXPECT_EQ(MemoryManager::blockSize(p65), 96u);
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, SplitOnlyWhenAFreeBlockOfSixteenRemains)
{
   // A split costs a 16-byte header and must leave at least 16 bytes: 48 for 16 leaves 48 - 16 -
   // 16 = 16 and splits, while 96 for 65, rounded to 80, leaves 0 after the header, so the caller
   // gets the whole 96.
   const struct
   {
      std::size_t freeSize;
      std::size_t request;
      U32 payload;     // what the caller gets
      U32 leftover;    // the free block split off, 0 for none
   } cases[] = {{128, 80, 80, 32}, {32, 16, 32, 0}, {48, 16, 16, 16}, {96, 65, 96, 0}, {96, 48, 48, 32}};
   for (const auto& c : cases)
   {
      MemoryManager manager;
      std::vector<void*> b = guardedBlocks(manager, {c.freeSize});
      manager.release(b[0]);
      void* p = manager.allocate(c.request, false);
      ASSERT_EQ(p, b[0]) << c.freeSize << " for " << c.request;
      EXPECT_EQ(MemoryManager::blockSize(p), c.payload);
      MemoryManager::BlockInfo next = blockAfter(manager, p);
      if (c.leftover)
      {
         EXPECT_FALSE(next.allocated);
         EXPECT_EQ(next.size, c.leftover);
      }
      else
      {
         EXPECT_TRUE(next.allocated);
      }
      EXPECT_TRUE(manager.validate());
   }
}

TEST(MemoryManager, SameSizeBlocksComeBackInTheOrderTheyWereFreed)
{
   MemoryManager manager;
   std::vector<void*> b = guardedBlocks(manager, {64, 64, 64});
   // Freed in the order 2, 0, 1, which is neither address order nor its reverse, so the checks can
   // tell first-freed-first-used from a list sorted by address or used as a stack.
   manager.release(b[2]);
   manager.release(b[0]);
   manager.release(b[1]);
   EXPECT_EQ(manager.allocate(64, false), b[2]);
   EXPECT_EQ(manager.allocate(64, false), b[0]);
   EXPECT_EQ(manager.allocate(64, false), b[1]);
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, LargeRequestGetsItsOwnChunkAndIsReusedAfterwards)
{
   MemoryManager manager;
   manager.allocate(100, false);
   EXPECT_EQ(manager.stats().chunkCount, 1u);

   const std::size_t big = 20 * 1024 * 1024;
   void* p = manager.allocate(big, false);
   ASSERT_NE(p, nullptr);
   EXPECT_EQ(manager.stats().chunkCount, 2u);
   EXPECT_EQ(MemoryManager::blockSize(p), big);
   std::memset(p, 0x5A, big);

   manager.release(p);
   MemoryManager::Stats s = manager.stats();
   // The two do not merge because they lie in different chunks. The emptied chunk is kept for
   // later requests instead of going back to the system, as the unchanged chunk count shows.
   EXPECT_EQ(s.freeBlocks, 2u);   // the rest of the first chunk, and the 20 MB block
   EXPECT_EQ(manager.stats().chunkCount, 2u);

   // A request larger than the first chunk's rest splits the 20 MB block.
   void* q = manager.allocate(10 * 1024 * 1024, false);
   EXPECT_EQ(q, p);
   MemoryManager::BlockInfo rest = blockAfter(manager, q);
   EXPECT_FALSE(rest.allocated);
   EXPECT_EQ(rest.size, big - 10 * 1024 * 1024 - 16);
   EXPECT_EQ(manager.stats().chunkCount, 2u);
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, ChunksAreTakenAtTheMinimumSize)
{
   MemoryManager manager(4096);
   // 4096 usable bytes: one 4080-byte block; three 1000-byte requests
   // (1008 + 16 each) fit, the fourth needs a new chunk.
   for (int i = 0; i < 3; i++)
      manager.allocate(1000, false);
   EXPECT_EQ(manager.stats().chunkCount, 1u);
   // Each request takes 1008 + 16 = 1024 bytes, so four of them fill the 4096 bytes exactly and
   // this one still fits. The fifth finds no free block and brings the second chunk.
   manager.allocate(1000, false);
   EXPECT_EQ(manager.stats().chunkCount, 1u);
   manager.allocate(1000, false);
   EXPECT_EQ(manager.stats().chunkCount, 2u);
   EXPECT_TRUE(manager.validate());
}

// A chunk of the standard 8 MB is mapped on a 2 MB boundary (so the first
// blocks sit in one huge page), holds exactly what a malloc'd chunk holds, and
// goes back to the system with its manager.
TEST(MemoryManager, StandardChunkStartsOnAHugePageBoundaryAndIsGivenBack)
{
   const std::uintptr_t hugePage = std::uintptr_t(2) << 20;
   const long page = sysconf(_SC_PAGESIZE);
   std::uintptr_t chunkStart = 0;
   {
      MemoryManager manager;
      void* first = manager.allocate(64, false);
      // Steps back over the block's 16-byte header and the chunk's 32-byte record to the start of
      // the mapping. Kept as a number, because it is needed after the manager has gone.
      chunkStart = reinterpret_cast<std::uintptr_t>(first) - 16 - 32;
      EXPECT_EQ(chunkStart % hugePage, 0u);

      // The rest of the usable 8 MB is one free block; taking all of it
      // needs no second chunk, and every byte of it can be written.
      const std::size_t rest = 8388608 - 80 - 16;
      void* all = manager.allocate(rest, false);
      ASSERT_NE(all, nullptr);
      EXPECT_EQ(all, static_cast<char*>(first) + 80);
      std::memset(all, 0x3C, rest);
      MemoryManager::Stats s = manager.stats();
      EXPECT_EQ(s.chunkCount, 1u);
      EXPECT_EQ(s.liveBlocks, 2u);
      EXPECT_EQ(s.freeBlocks, 0u);
      EXPECT_EQ(s.liveBytes, 64u + rest);
      manager.release(all);
      EXPECT_EQ(manager.stats().freeBytes, rest);
      EXPECT_TRUE(manager.validate());
   }
   // The whole mapping is gone: mincore reports unmapped memory.
   std::vector<unsigned char> resident(1);
   // The chunk spans its 32-byte record plus 8388608 bytes, so the second address lies in its last
   // page. Both are multiples of the page size, as mincore() demands; otherwise it would fail with
   // EINVAL instead of ENOMEM.
   for (std::uintptr_t at : {chunkStart, chunkStart + 8388608})
   {
      errno = 0;
      EXPECT_EQ(mincore(reinterpret_cast<void*>(at), std::size_t(page), resident.data()), -1);
      EXPECT_EQ(errno, ENOMEM);
   }
}

TEST(MemoryManager, ResizeGrowsInPlaceWhenTheNextBlockIsFree)
{
   MemoryManager manager;
   void* a = manager.allocate(64, false);
   void* b = manager.allocate(128, false);
   void* guard = manager.allocate(16, false);
   std::memset(a, 7, 64);
   // b has to be free before the resize; with a live block behind it, a would have to move, as in
   // the next test.
   manager.release(b);

   void* grown = manager.resize(a, 100);
   EXPECT_EQ(grown, a);
   EXPECT_EQ(MemoryManager::blockSize(a), 112u);
   // 64 + 128 + 16 = 208 bytes merged; 112 kept, 80 split off.
   MemoryManager::BlockInfo rest = blockAfter(manager, a);
   EXPECT_FALSE(rest.allocated);
   EXPECT_EQ(rest.size, 80u);
   EXPECT_EQ(blockAfter(manager, rest.payload).payload, guard);
   EXPECT_EQ(static_cast<U8*>(a)[63], 7);
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, ResizeMovesWhenTheNextBlockIsTaken)
{
   MemoryManager manager;
   U8* a = static_cast<U8*>(manager.allocate(48, false));
   manager.allocate(16, false);
   for (int i = 0; i < 48; i++)
      a[i] = U8(i + 1);
   U8* moved = static_cast<U8*>(manager.resize(a, 200));
   ASSERT_NE(moved, a);
   EXPECT_EQ(MemoryManager::blockSize(moved), 208u);
   // The bytes are all different, so a copy that is short or shifted shows at the first wrong one.
   // The old block must then be free again.
   for (int i = 0; i < 48; i++)
      ASSERT_EQ(moved[i], i + 1);
   for (const MemoryManager::BlockInfo& b : blocksOf(manager))
   {
      if (b.payload == a)
      {
         EXPECT_FALSE(b.allocated);
      }
   }
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, ResizeToTheSameRoundedSizeChangesNothing)
{
   MemoryManager manager;
   void* a = manager.allocate(48, false);
   manager.allocate(16, false);
   MemoryManager::Stats before = manager.stats();
   EXPECT_EQ(manager.resize(a, 33), a);
   EXPECT_EQ(MemoryManager::blockSize(a), 48u);
   MemoryManager::Stats after = manager.stats();
   EXPECT_EQ(after.freeBlocks, before.freeBlocks);
   EXPECT_EQ(after.liveBytes, before.liveBytes);
}

TEST(MemoryManager, ResizeShrinksInPlace)
{
   MemoryManager manager;
   void* a = manager.allocate(256, false);
   void* guard = manager.allocate(16, false);
   // Shrinking by one step of 16 leaves no room for a free block.
   EXPECT_EQ(manager.resize(a, 240), a);
   // The 16 bytes given up would hold a header and no payload, so the block keeps its full 256.
   EXPECT_EQ(MemoryManager::blockSize(a), 256u);
   EXPECT_EQ(blockAfter(manager, a).payload, guard);

   EXPECT_EQ(manager.resize(a, 100), a);
   EXPECT_EQ(MemoryManager::blockSize(a), 112u);
   MemoryManager::BlockInfo rest = blockAfter(manager, a);
   EXPECT_FALSE(rest.allocated);
   EXPECT_EQ(rest.size, 256u - 112 - 16);
   EXPECT_EQ(blockAfter(manager, rest.payload).payload, guard);

   // Shrinking again merges the free neighbour first, then splits.
   EXPECT_EQ(manager.resize(a, 96), a);
   // On their own the 16 bytes given up here could not become a block. Joined with the free 128
   // bytes and their header they make 256 - 96 - 16 = 144.
   EXPECT_EQ(MemoryManager::blockSize(a), 96u);
   EXPECT_EQ(blockAfter(manager, a).size, 256u - 96 - 16);
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, ReleasingTwiceLeavesTheHeapIntact)
{
   MemoryManager manager;
   void* a = manager.allocate(64, false);
   void* b = manager.allocate(64, false);
   manager.allocate(16, false);
   manager.release(a);
   manager.release(b);   // merges into a
   // b's header now lies inside a's free block, and a is free too. Neither of these two releases
   // may change anything: the guard stays the one live block and the heap still validates.
   manager.release(b);
   manager.release(a);
   EXPECT_TRUE(manager.validate());
   EXPECT_EQ(manager.stats().liveBlocks, 1u);
}

TEST(MemoryManager, FreeTreeDumpOfOneBlock)
{
   // A 256-byte chunk holds one 240-byte block; taking 112 leaves one free
   // block of 112 bytes.
   MemoryManager manager(256);
   // 240 - 112 - 16 = 112 bytes stay free. The dump lists them under 128, the power of two they
   // round up to, and ends with a total line, hence two lines for one block.
   manager.allocate(112, false);
   std::vector<std::string> lines = freeTreeLines(manager);
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[0], "Size: 128 - Free blocks: 1  Max Depth: 1  Min Depth: 1  Average Depth: 1");
   EXPECT_EQ(lines[1], "Total free blocks: 1  Max Depth: 1  Min Depth: 1  Average Depth: 1");
}

TEST(MemoryManager, FreeTreeDumpCountsDepthsPerBucket)
{
   // The chunk is used up exactly by 16, g, 32, g, 48, g (g a 16-byte guard).
   MemoryManager manager(240);
   // With headers the six blocks take 32 + 32 + 48 + 32 + 64 + 32 = 240 bytes, so no free rest is
   // left to appear in the tree. The two checks below secure this, because the expected depths
   // depend on it.
   std::vector<void*> b = guardedBlocks(manager, {16, 32, 48});
   ASSERT_EQ(manager.stats().freeBlocks, 0u);
   ASSERT_EQ(manager.stats().chunkCount, 1u);
   // Sizes entered in rising order rotate 32 up to the root: 32 at depth 1,
   // 16 and 48 at depth 2.
   for (void* p : b)
      manager.release(p);
   // Two requests that fit no free block take a new chunk each; each leaves a
   // free 96 (224 - 112 - 16), listed under one node at depth 3.
   manager.allocate(100, false);
   // The 96 bytes left by the first request are too few for 112, so a third chunk is needed. Both
   // leftovers have the same size and share a node.
   manager.allocate(100, false);
   ASSERT_EQ(manager.stats().chunkCount, 3u);
   std::vector<std::string> lines = freeTreeLines(manager);
   // Free sizes 48 and 96 count under 64 and 128. The average is taken over blocks, not nodes: (2
   // + 1 + 2 + 3 + 3) / 5 = 2.2.
   std::vector<std::string> expected = {
      "Size: 16 - Free blocks: 1  Max Depth: 2  Min Depth: 2  Average Depth: 2",
      "Size: 32 - Free blocks: 1  Max Depth: 1  Min Depth: 1  Average Depth: 1",
      "Size: 64 - Free blocks: 1  Max Depth: 2  Min Depth: 2  Average Depth: 2",
      "Size: 128 - Free blocks: 2  Max Depth: 3  Min Depth: 3  Average Depth: 3",
      "Total free blocks: 5  Max Depth: 3  Min Depth: 1  Average Depth: 2.2",
   };
   EXPECT_EQ(lines, expected);
   EXPECT_TRUE(manager.validate());
}

TEST(MemoryManager, LiveBlocksCarryTheirAllocationSite)
{
   static const char* kFileA = "game/sprite.cpp";
   static const char* kFileB = "gui/canvas.cpp";
   MemoryManager manager;
   manager.allocate(20, false, kFileA, 42);
   void* b = manager.allocate(100, true, kFileB, 7);
   manager.allocate(5, false, kFileA, 99999999);   // line beyond 24 bits: clamped
   void* c = manager.allocate(64, false, kFileB, 8);
   manager.release(c);
   // The 5-byte block behind b is live, so growing to 4000 must move it. The entry with the old
   // site goes away with the old block.
   b = manager.resize(b, 4000, kFileA, 300);   // moved: the resize site is kept
   std::vector<std::string> lines = liveLines(manager);
   std::sort(lines.begin(), lines.end());
   std::vector<std::string> expected = {"16 bytes at game/sprite.cpp(16777215)", "32 bytes at game/sprite.cpp(42)",
                                        "4000 bytes at game/sprite.cpp(300)"};
   EXPECT_EQ(lines, expected);
}

TEST(MemoryManager, RandomChurnKeepsContentsAndInvariants)
{
   // Small chunks, so that requests of up to 20000 bytes soon need several of them. The fixed seed
   // lets a failing step be repeated.
   MemoryManager manager(65536);
   std::mt19937 random(1234);
   struct Live
   {
      U8* ptr;
      std::size_t size;
      // The byte the whole block is filled with. When blocks overlap or a header lands in a
      // payload, check() is likely to meet a byte that differs.
      U8 fill;
   };
   std::vector<Live> live;
   auto check = [](const Live& l)
   {
      for (std::size_t i = 0; i < l.size; i++)
         if (l.ptr[i] != l.fill)
            return false;
      return true;
   };
   for (int step = 0; step < 20000; step++)
   {
      // 0 to 4 allocates, 5 to 7 releases, 8 and 9 resize. With half the steps allocating and
      // three in ten releasing, the set of live blocks grows over the run.
      U32 action = random() % 10;
      if (action < 5 || live.empty())
      {
         std::size_t size = 1 + random() % (random() % 8 == 0 ? 20000 : 300);
         Live l{static_cast<U8*>(manager.allocate(size, random() % 2 == 0)), size, U8(random())};
         ASSERT_NE(l.ptr, nullptr);
         std::memset(l.ptr, l.fill, size);
         live.push_back(l);
      }
      else
      {
         std::size_t i = random() % live.size();
         ASSERT_TRUE(check(live[i])) << "step " << step;
         if (action < 8)
         {
            manager.release(live[i].ptr);
            live[i] = live.back();
            live.pop_back();
         }
         else
         {
            std::size_t size = 1 + random() % 2000;
            live[i].ptr = static_cast<U8*>(manager.resize(live[i].ptr, size));
            // resize() keeps the contents up to the smaller of the two sizes. Bytes beyond that
            // hold nothing to rely on until the refill below.
            std::size_t kept = std::min(size, live[i].size);
            for (std::size_t k = 0; k < kept; k++)
               ASSERT_EQ(live[i].ptr[k], live[i].fill);
            live[i].size = size;
            std::memset(live[i].ptr, live[i].fill, size);
         }
      }
      if (step % 1000 == 0)
      {
         ASSERT_TRUE(manager.validate()) << "step " << step;
      }
   }
   for (const Live& l : live)
   {
      ASSERT_TRUE(check(l));
      manager.release(l.ptr);
   }
   ASSERT_TRUE(manager.validate());
   // Everything released: each chunk is one free block again.
   MemoryManager::Stats s = manager.stats();
   EXPECT_EQ(s.liveBlocks, 0u);
   // Holds only if neighbours merged fully: a missed merge would leave more free blocks than
   // chunks.
   EXPECT_EQ(s.freeBlocks, s.chunkCount);
}

TEST(MemoryManager, ThreadsShareOneManagerSafely)
{
   MemoryManager manager(1 << 20);
   const int kThreads = 6;
   std::vector<std::thread> threads;
   // One element per thread, so the counts need no lock; they are read after the joins.
   std::vector<int> failures(kThreads, 0);
   for (int t = 0; t < kThreads; t++)
      threads.emplace_back(
         [&manager, &failures, t]
         {
            std::mt19937 random(t + 1);
            std::vector<std::pair<U8*, std::size_t>> mine;
            for (int step = 0; step < 20000; step++)
            {
               U32 action = random() % 3;
               if (action == 0 || mine.empty())
               {
                  std::size_t size = 1 + random() % 512;
                  U8* p = static_cast<U8*>(manager.allocate(size, false));
                  std::memset(p, t, size);
                  mine.emplace_back(p, size);
                  continue;
               }
               std::size_t i = random() % mine.size();
               // Blocks are filled with the number of their thread, so memory given out twice
               // shows another thread's number here.
               for (std::size_t k = 0; k < mine[i].second; k++)
                  if (mine[i].first[k] != U8(t))
                     failures[t]++;
               if (action == 1)
               {
                  manager.release(mine[i].first);
                  mine[i] = mine.back();
                  mine.pop_back();
               }
               else
               {
                  std::size_t size = 1 + random() % 1024;
                  U8* p = static_cast<U8*>(manager.resize(mine[i].first, size));
                  std::memset(p, t, size);
                  mine[i] = {p, size};
               }
            }
            for (auto& m : mine)
               manager.release(m.first);
         });
   for (std::thread& t : threads)
      t.join();
   for (int t = 0; t < kThreads; t++)
      EXPECT_EQ(failures[t], 0) << "thread " << t;
   EXPECT_TRUE(manager.validate());
   EXPECT_EQ(manager.stats().liveBlocks, 0u);
}

TEST(MemoryManager, ByteRangeRoutines)
{
   U8 a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
   U8 b[8] = {1, 2, 3, 4, 5, 6, 7, 0x80};
   EXPECT_EQ(memCompare(a, b, 7), 0);
   // The result is -1 or 1 whatever the distance between the bytes.
   EXPECT_EQ(memCompare(a, b, 8), -1);   // unsigned: 8 < 0x80
   EXPECT_EQ(memCompare(b, a, 8), 1);
   EXPECT_EQ(memCompare(a, nullptr, 0), 0);

   // Copying byte by byte from the front would read bytes already overwritten and give 1 2 1 2 1 2
   // 1 8. The next move goes the other way and needs the opposite order.
   memMove(a + 2, a, 5);   // overlapping, forwards
   const U8 moved[8] = {1, 2, 1, 2, 3, 4, 5, 8};
   EXPECT_EQ(std::memcmp(a, moved, 8), 0);
   memMove(a, a + 1, 7);   // overlapping, backwards
   const U8 back[8] = {2, 1, 2, 3, 4, 5, 8, 8};
   EXPECT_EQ(std::memcmp(a, back, 8), 0);

   memFill(b, 0x1AB, 4);   // the low byte only
   EXPECT_EQ(b[0], 0xAB);
   EXPECT_EQ(b[3], 0xAB);
   EXPECT_EQ(b[4], 5);

   U8 c[4] = {};
   EXPECT_EQ(memCopy(c, a, 4), c);
   EXPECT_EQ(std::memcmp(c, a, 4), 0);
   int storage = 0;
   EXPECT_EQ(constructInPlace(sizeof(int), &storage), &storage);
}

#ifndef VELMIRA_SYSTEM_ALLOCATOR
namespace
{
   // Asks the process-wide manager whether a live block starts at ptr. It compares addresses and
   // reads nothing through ptr, so a pointer already deleted may be passed. The out parameters are
   // optional and stay untouched when nothing is found; global() must not be null.
   bool globalHolds(const void* ptr, bool* array = nullptr, const char** file = nullptr, U32* line = nullptr)
   {
      struct Query
      {
         const void* ptr;
         bool found;
         MemoryManager::BlockInfo info;
      } query{ptr, false, {}};
      MemoryManager::global()->forEachBlock(
         [](const MemoryManager::BlockInfo& info, void* user)
         {
            Query* q = static_cast<Query*>(user);
            // A freed block can still be listed under its old payload address, so the address
            // alone would not do.
            if (info.payload == q->ptr && info.allocated)
            {
               q->found = true;
               q->info = info;
            }
         },
         &query);
      if (query.found && array)
         *array = query.info.array;
      if (query.found && file)
         *file = query.info.file;
      if (query.found && line)
         *line = query.info.line;
      return query.found;
   }

   struct alignas(64) Wide
   {
      U8 bytes[64];
   };
}

TEST(MemoryManagerGlobal, OperatorsGoThroughTheProcessManager)
{
   ASSERT_NE(MemoryManager::global(), nullptr);
   int* single = new int(5);
   int* array = new int[10];
   bool isArray = false;
   EXPECT_TRUE(globalHolds(single, &isArray));
   EXPECT_FALSE(isArray);
   EXPECT_TRUE(globalHolds(array, &isArray));
   EXPECT_TRUE(isArray);
   delete single;
   delete[] array;
   EXPECT_FALSE(globalHolds(single));

   // Zero-byte new still gives a distinct block.
   int* none1 = new int[0];
   int* none2 = new int[0];
   EXPECT_NE(none1, nullptr);
   EXPECT_NE(none1, none2);
   delete[] none1;
   delete[] none2;

   const char* file = nullptr;
   U32 line = 0;
   // The next line computes this one's number with __LINE__ - 1, so nothing may be put between the
   // two.
   int* tagged = V_NEW int(3);
   const U32 taggedLine = __LINE__ - 1;
   EXPECT_TRUE(globalHolds(tagged, nullptr, &file, &line));
   EXPECT_STREQ(file, __FILE__);
   EXPECT_EQ(line, taggedLine);
   delete tagged;

   void* raw = V_ALLOC(10);
   EXPECT_TRUE(globalHolds(raw));
   raw = V_REALLOC(raw, 5000);
   EXPECT_TRUE(globalHolds(raw));
   V_FREE(raw);
   EXPECT_FALSE(globalHolds(raw));
   EXPECT_EQ(V_ALLOC(0), nullptr);
   V_FREE(nullptr);

   // Over-aligned objects come from the system's aligned allocation.
   Wide* wide = new Wide;
   EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
   EXPECT_FALSE(globalHolds(wide));
   delete wide;
   Wide* wides = new Wide[3];
   EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wides) % 64, 0u);
   delete[] wides;

   EXPECT_TRUE(MemoryManager::global()->validate());
}

TEST(MemoryManagerGlobal, DumpListsTaggedBlocks)
{
   // The text on the next line is built from this line's number, so the two must stay together. It
   // is the ending by which the dump line is found.
   void* p = V_ALLOC(24);
   const std::string where = std::string(" bytes at ") + __FILE__ + "(" + std::to_string(__LINE__ - 1) + ")";
   std::vector<std::string> lines = liveLines(*MemoryManager::global());
   // At least the rounded size: a reused free block too small to split
   // stays whole.
   auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.size() > where.size() && l.compare(l.size() - where.size(), where.size(), where) == 0;
   });
   ASSERT_NE(line, lines.end());
   // stoul reads the leading number and stops at the space. 24 rounds up to 32; a reused block of
   // 48 would leave no room for a split and stays whole.
   const unsigned long size = std::stoul(*line);
   EXPECT_GE(size, 32u);
   EXPECT_EQ(0u, size % 16);
   V_FREE(p);
}

TEST(MemoryManagerGlobal, ThreadsAllocateThroughTheEntryPoints)
{
   std::vector<std::thread> threads;
   for (int t = 0; t < 4; t++)
      threads.emplace_back(
         [t]
         {
            std::mt19937 random(100 + t);
            std::vector<void*> mine;
            for (int step = 0; step < 20000; step++)
            {
               if (mine.empty() || random() % 2)
                  mine.push_back(V_ALLOC(1 + random() % 300));
               else
               {
                  std::size_t i = random() % mine.size();
                  if (random() % 2)
                  {
                     V_FREE(mine[i]);
                     mine[i] = mine.back();
                     mine.pop_back();
                  }
                  else
                     mine[i] = V_REALLOC(mine[i], 1 + random() % 600);
               }
               // Strings too long for the object's own small buffer go through operator new, so
               // both ways into the manager run at the same time.
               std::string text(1 + random() % 100, 'x');   // operator new too
            }
            for (void* p : mine)
               V_FREE(p);
         });
   for (std::thread& t : threads)
      t.join();
   EXPECT_TRUE(MemoryManager::global()->validate());
}

TEST(MemoryManagerGlobal, ForkedChildAllocatesWhileAnotherThreadChurns)
{
   std::atomic<bool> stop(false);
   std::thread churner(
      [&]
      {
         while (!stop)
            V_FREE(V_REALLOC(V_ALLOC(64), 4096));
      });
   int clean = 0;
   for (int i = 0; i < 50; i++)
   {
      // The child gets a copy of the heap but not the churning thread. Had that thread been
      // halfway through a change, or held a lock, nobody in the child would finish it, so the
      // manager must be in a settled state at the fork.
      pid_t child = fork();
      if (child == 0)
      {
         alarm(2);   // a child stuck in a half-changed heap dies instead
         void* p = V_ALLOC(100);
         bool ok = p && MemoryManager::global()->validate();
         V_FREE(p);
         _exit(ok ? 0 : 1);
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
         clean++;
   }
   stop = true;
   churner.join();
   EXPECT_EQ(clean, 50);
}
#endif

// The out-of-memory ending runs in a child process.
class MemoryManagerDeathTest : public ::testing::Test
{
protected:
   // With this style the child starts the test program afresh and runs just the one test, instead
   // of going on from a fork that may have caught other threads at work.
   void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MemoryManagerDeathTest, RequestBeyondThirtyTwoBitsEndsTheProcess)
{
   // 0xFFFFFFF8 fits into 32 bits but rounds up to 0x100000000, which does not; the second size is
   // too large from the start. The exit code -1 is seen as 255, since the parent receives the low
   // eight bits.
   const std::size_t sizes[] = {0xFFFFFFF8u, std::size_t(1) << 40};
   for (std::size_t size : sizes)
   {
      EXPECT_EXIT(
         {
            setenv("VELMIRA_NO_DIALOGS", "1", 1);
            MemoryManager manager;
            manager.allocate(64, false);
            manager.allocate(size, false);
         },
         ::testing::ExitedWithCode(255), "Velmira Memory Error: Error allocating memory. Shutting down.");
   }
   EXPECT_EXIT(
      {
         setenv("VELMIRA_NO_DIALOGS", "1", 1);
         MemoryManager manager;
         void* p = manager.allocate(64, false);
         manager.resize(p, 0xFFFFFFF8u);
      },
      ::testing::ExitedWithCode(255), "Velmira Memory Error");
}

// Running out of memory ends the process with the report and code -1,
// without walking or freeing the heap: a heap that a runaway write has
// damaged (here the record in front of a chunk's first block) is left as
// it is, since the process ends there anyway.
TEST_F(MemoryManagerDeathTest, OutOfMemoryReportsAndEndsWithoutTouchingTheHeap)
{
   // Requests of 5000 bytes and more exceed the 4096-byte chunk, so the heap has many chunks by
   // the time the first one's record is overwritten. An ending that followed that record would
   // probably crash the child before its report.
   EXPECT_EXIT(
      {
         setenv("VELMIRA_NO_DIALOGS", "1", 1);
         MemoryManager manager(4096);
         U8* first = static_cast<U8*>(manager.allocate(64, false));
         for (int i = 0; i < 50; i++)
            manager.allocate(std::size_t(5000 + 64 * i), false);
         std::memset(first - 16 - 32, 0xA5, 32);
         manager.allocate(std::size_t(1) << 33, false);
      },
      ::testing::ExitedWithCode(255), "Velmira Memory Error: Error allocating memory. Shutting down.");
}

#if !defined(__SANITIZE_ADDRESS__)
TEST_F(MemoryManagerDeathTest, SystemRefusingAChunkEndsTheProcess)
{
   // 1 GB fits into 32 bits, so it is the system that refuses, not the size check: under a 2 GB
   // limit the second request fails at the latest. The limit applies to the child alone.
   EXPECT_EXIT(
      {
         setenv("VELMIRA_NO_DIALOGS", "1", 1);
         MemoryManager manager;
         manager.allocate(64, false);
         // Cap the address space near what is in use, then ask for more.
         rlimit limit;
         getrlimit(RLIMIT_AS, &limit);
         limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(2) << 30);
         setrlimit(RLIMIT_AS, &limit);
         for (int i = 0; i < 64; i++)
            manager.allocate(std::size_t(1) << 30, false);
      },
      ::testing::ExitedWithCode(255), "Velmira Memory Error");
}
#endif

#if !defined(__SANITIZE_ADDRESS__)
// Where the system refuses the huge-page mapping (here: an address-space
// limit leaving room for the chunk but not for the alignment reserve), the
// chunk comes from the system allocator and the manager works as before.
TEST_F(MemoryManagerDeathTest, RefusedHugePageMappingFallsBackToTheSystemAllocator)
{
   // The limit leaves 9 MB above the current size: enough for the 8 MB chunk, not for the extra
   // room needed to cut out an aligned one. In an aligned chunk the first payload lies 32 + 16 =
   // 48 bytes past a 2 MB boundary, so another offset shows that the fallback was used.
   EXPECT_EXIT(
      {
         long inUseKb = 0;
         FILE* status = std::fopen("/proc/self/status", "r");
         char line[256];
         while (status && std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmSize: %ld kB", &inUseKb) == 1)
               break;
         if (status)
            std::fclose(status);
         rlimit limit;
         getrlimit(RLIMIT_AS, &limit);
         limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(inUseKb) * 1024 + (rlim_t(9) << 20));
         setrlimit(RLIMIT_AS, &limit);
         MemoryManager standard;
         char* p = static_cast<char*>(standard.allocate(1 << 20, false));
         std::memset(p, 1, 1 << 20);
         bool ok = standard.stats().chunkCount == 1 && standard.validate() &&
                   (reinterpret_cast<std::uintptr_t>(p) & ((std::uintptr_t(2) << 20) - 1)) != 48;
         std::fprintf(stderr, ok ? "fallback works\n" : "fallback failed\n");
         std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "fallback works");
}
#endif

TEST(MemoryManagerGlobal, FreeMemoryDumpScriptFunctionPrintsTheFreeTree)
{
   if (!MemoryManager::global())
      GTEST_SKIP() << "the sanitizer build uses the system allocator";
   contest::ensureConsole();
   // Capturing starts once the console is set up. The script function returns an empty string; its
   // text goes to the console output, where the total line comes last.
   contest::CapturedOutput out;
   EXPECT_EQ(contest::call({"FreeMemoryDump"}), "");
   ASSERT_FALSE(out.messages().empty());
   EXPECT_EQ(out.messages().back().text.rfind("Total free blocks: ", 0), 0u) << out.messages().back().text;
}
