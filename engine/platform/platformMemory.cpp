// The engine's memory manager.
//
// Chunks come from the system allocator and are carved into blocks; free
// space is found by best fit over a red-black tree keyed by payload size, one
// node per distinct size, each node listing its free blocks in the order they
// became free. Neighbouring free blocks merge on release. Chunks stay until the
// manager goes away (never, for the process-wide one).
//
// Layout (64-bit build, every number kept as on a 32-bit build):
//
//   chunk:  [MemoryChunk record, 32 bytes][usable area ...]
//           record: size asked of the system (U32), whether the manager
//           mapped the chunk itself (U32), the chunk taken before (newest
//           first), the first block (null for a node-pool chunk), and the
//           start of the usable area.
//           A chunk of the manager's standard size, when that is at least a
//           huge page, is mapped by the manager on a huge-page boundary and
//           marked for transparent huge pages: the heap's first blocks are
//           touched page by page while the program starts, and one huge page
//           takes one fault where small pages take hundreds. Where the system
//           refuses the mapping, the chunk comes from the system allocator
//           like any other.
//
//   block:  [BlockHeader, 16 bytes][payload, a multiple of 16, at least 16]
//           word 0  distance in bytes back to the previous block's header
//                   (0 for the first block of its chunk); a 32-bit distance
//                   stands for the previous pointer
//           word 1  payload size; the next header starts at payload + size
//           word 2  bits 0-7: flags (1 allocated, 2 array, 4 last block of
//                   its chunk, high nibble a fixed tag 0xA0 that tells our
//                   headers from stray pointers); bits 8-31: source line of
//                   the allocation (clamped to 24 bits)
//           word 3  index of the allocation's source file in the file table
//                   (0: none). The table holds each distinct file-name pointer
//                   once and lives in system-allocator memory.
//           A free block keeps, in its first 16 payload bytes, the next and
//           previous free block of the same size. Its tree node is found
//           again by looking its size up in the tree (sizes are unique keys).
//
//   nodes:  FreeSizeNode records come from a pool: pool chunks with a usable
//           area of 65536 bytes cut into node slots, handed out in address
//           order as they are first needed; released slots are linked
//           through their parent field and taken again first.
//
// One recursive Mutex guards each manager. It is created on first use, and
// its own storage comes from the process-wide manager: the allocation made
// while creating it runs unlocked on the creating thread (the in-creation
// flag); other threads wait until the lock exists.
#include "platform/platformMemory.h"

#include "console/console.h"

#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/profiler.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
   const U32 kHeaderSize = 16;
   const U32 kChunkRecordSize = 32;
   const U32 kPoolChunkUsable = 65536;
   // The largest payload whose block and chunk record still fit a 32-bit
   // chunk size: 0xFFFFFFC0 + 16 + 32 = 0xFFFFFFF0.
   const U64 kMaxPayload = 0xFFFFFFC0ull;

   const U32 kAllocated = 1;
   const U32 kArray = 2;
   const U32 kLastInChunk = 4;
   const U32 kTagMask = 0xF0;
   const U32 kTag = 0xA0;
   const U32 kLineShift = 8;
   const U32 kMaxLine = 0xFFFFFF;

   const U32 kRed = 0;
   const U32 kBlack = 1;

   struct BlockHeader
   {
      U32 prevDistance;
      U32 size;
      U32 bits;
      U32 fileIndex;

      U8* payload() { return reinterpret_cast<U8*>(this) + kHeaderSize; }
      BlockHeader* next()
      {
         return (bits & kLastInChunk) ? nullptr : reinterpret_cast<BlockHeader*>(payload() + size);
      }
      BlockHeader* prev()
      {
         return prevDistance ? reinterpret_cast<BlockHeader*>(reinterpret_cast<U8*>(this) - prevDistance) : nullptr;
      }
      bool isFree() const { return (bits & kAllocated) == 0; }
      bool isLive() const { return (bits & (kTagMask | kAllocated)) == (kTag | kAllocated); }
      U32 line() const { return bits >> kLineShift; }
   };
   static_assert(sizeof(BlockHeader) == 16, "block header must stay 16 bytes");

   // The first 16 bytes of a free block's payload.
   struct FreeLinks
   {
      BlockHeader* nextFree;
      BlockHeader* prevFree;
   };
   static_assert(sizeof(FreeLinks) <= 16, "free links must fit the smallest payload");

   inline FreeLinks* links(BlockHeader* block) { return reinterpret_cast<FreeLinks*>(block->payload()); }
   inline BlockHeader* headerOf(const void* payload)
   {
      return reinterpret_cast<BlockHeader*>(const_cast<U8*>(static_cast<const U8*>(payload)) - kHeaderSize);
   }

   struct MemoryChunk
   {
      U32 size;
      U32 mapped;
      MemoryChunk* next;
      BlockHeader* firstBlock;
      U8* usable;
   };
   static_assert(sizeof(MemoryChunk) == 32, "chunk record must stay 32 bytes");

   struct FreeSizeNode
   {
      U32 size;
      U32 colour;
      FreeSizeNode* parent;
      FreeSizeNode* left;
      FreeSizeNode* right;
      BlockHeader* firstFree;
      BlockHeader* lastFree;
   };

   inline U32 roundUp16(std::size_t size) { return U32((size + 15) & ~std::size_t(15)); }

   const std::size_t kHugePageSize = std::size_t(2) << 20;

   // Bytes the manager maps for a chunk of `bytes`: whole pages.
   std::size_t mappedLength(std::size_t bytes)
   {
      static const std::size_t page = [] {
         long size = sysconf(_SC_PAGESIZE);
         return size > 0 ? std::size_t(size) : std::size_t(4096);
      }();
      return (bytes + page - 1) / page * page;
   }

   // Maps `bytes` starting on a huge-page boundary and asks for transparent
   // huge pages there (a refused request leaves small pages). Null where the
   // mapping itself is refused.
   void* mapHugeChunk(std::size_t bytes)
   {
      std::size_t length = mappedLength(bytes);
      std::size_t reserve = length + kHugePageSize;
      void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (raw == MAP_FAILED)
         return nullptr;
      std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
      std::uintptr_t aligned = (start + kHugePageSize - 1) & ~std::uintptr_t(kHugePageSize - 1);
      if (aligned > start)
         munmap(raw, aligned - start);
      std::uintptr_t end = aligned + length;
      if (start + reserve > end)
         munmap(reinterpret_cast<void*>(end), start + reserve - end);
#ifdef MADV_HUGEPAGE
      madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
      return reinterpret_cast<void*>(aligned);
   }

   // The manager whose lock the calling thread is creating right now.
   thread_local const void* tCreatingLockFor = nullptr;

   // Memory set aside while there is plenty, given back to the system when
   // an allocation fails, so that the report of the failure has room.
   std::atomic<void*> gOutOfMemoryReserve(nullptr);
   const std::size_t kOutOfMemoryReserve = std::size_t(1) << 20;

   const int kBucketCount = 20;
}

struct MemoryManager::Impl
{
   MemoryManager* owner;
   U32 minChunkSize;
   MemoryChunk* chunks;
   FreeSizeNode sentinel;
   FreeSizeNode* root;
   FreeSizeNode* poolFree;   // released node slots, most recent first
   FreeSizeNode* poolNext;   // the newest pool chunk's slots not yet handed out
   FreeSizeNode* poolEnd;

   std::atomic<void*> lock;
   std::atomic_flag lockCreation;

   // Source-file table: names[i] for i >= 1, found through an open-addressing
   // hash of the pointer (slots hold indices, 0 empty).
   const char** fileNames;
   U32 fileCount;       // entries used in fileNames, index 0 included
   U32 fileCapacity;
   U32* fileSlots;
   U32 slotCount;       // a power of two, or 0

   explicit Impl(MemoryManager* manager, U32 minChunk)
      : owner(manager), minChunkSize(minChunk), chunks(nullptr), root(&sentinel), poolFree(nullptr),
        poolNext(nullptr), poolEnd(nullptr), lock(nullptr), fileNames(nullptr), fileCount(0), fileCapacity(0), fileSlots(nullptr), slotCount(0)
   {
      lockCreation.clear();
      sentinel.size = 0;
      sentinel.colour = kBlack;
      sentinel.parent = sentinel.left = sentinel.right = &sentinel;
      sentinel.firstFree = sentinel.lastFree = nullptr;
   }

   FreeSizeNode* nil() { return &sentinel; }

   // --- locking -------------------------------------------------------------

   bool enter()
   {
      void* m = lock.load(std::memory_order_acquire);
      if (!m)
      {
         // The allocation made by the lock's own creation runs unlocked.
         if (tCreatingLockFor == this)
            return false;
         while (lockCreation.test_and_set(std::memory_order_acquire))
            sched_yield();
         m = lock.load(std::memory_order_acquire);
         if (!m)
         {
            tCreatingLockFor = this;
            m = Mutex::create();
            tCreatingLockFor = nullptr;
            lock.store(m, std::memory_order_release);
         }
         lockCreation.clear(std::memory_order_release);
         if (!m)
            return false;
      }
      Mutex::lock(m, true);
      return true;
   }

   void leave(bool held)
   {
      if (held)
         Mutex::unlock(lock.load(std::memory_order_relaxed));
   }

   // Holds the manager's lock for the life of a scope.
   class Scope
   {
   public:
      explicit Scope(Impl* impl) : mImpl(impl), mHeld(impl->enter()) {}
      ~Scope() { mImpl->leave(mHeld); }
      Scope(const Scope&) = delete;
      Scope& operator=(const Scope&) = delete;

   private:
      Impl* mImpl;
      bool mHeld;
   };

   // --- file table ----------------------------------------------------------

   static U32 hashPointer(const char* p, U32 mask)
   {
      U64 v = U64(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
      return U32(v >> 32) & mask;
   }

   bool growSlots()
   {
      U32 newCount = slotCount ? slotCount * 2 : 256;
      U32* slots = static_cast<U32*>(std::calloc(newCount, sizeof(U32)));
      if (!slots)
         return false;
      for (U32 i = 1; i < fileCount; i++)
      {
         U32 h = hashPointer(fileNames[i], newCount - 1);
         while (slots[h])
            h = (h + 1) & (newCount - 1);
         slots[h] = i;
      }
      std::free(fileSlots);
      fileSlots = slots;
      slotCount = newCount;
      return true;
   }

   U32 fileIndexOf(const char* file)
   {
      if (!file)
         return 0;
      if (slotCount)
      {
         U32 h = hashPointer(file, slotCount - 1);
         while (U32 index = fileSlots[h])
         {
            if (fileNames[index] == file)
               return index;
            h = (h + 1) & (slotCount - 1);
         }
      }
      if (fileCount == 0)
         fileCount = 1;   // index 0 means "no file"
      if ((fileCount + 1) * 2 > slotCount && !growSlots())
         return 0;
      if (fileCount >= fileCapacity)
      {
         U32 newCapacity = fileCapacity ? fileCapacity * 2 : 128;
         void* names = std::realloc(fileNames, newCapacity * sizeof(const char*));
         if (!names)
            return 0;
         fileNames = static_cast<const char**>(names);
         fileNames[0] = nullptr;
         fileCapacity = newCapacity;
      }
      U32 index = fileCount++;
      fileNames[index] = file;
      U32 h = hashPointer(file, slotCount - 1);
      while (fileSlots[h])
         h = (h + 1) & (slotCount - 1);
      fileSlots[h] = index;
      return index;
   }

   const char* fileName(U32 index) const { return index && index < fileCount ? fileNames[index] : nullptr; }

   // --- chunks and the node pool --------------------------------------------

   // Takes a chunk from the system allocator and links it into the chunk
   // list; returns its usable area.
   void* systemChunk(std::size_t usable, bool holdsBlocks)
   {
      void* mem = nullptr;
      U32 mapped = 0;
      if (holdsBlocks && usable == minChunkSize && usable + kChunkRecordSize >= kHugePageSize)
      {
         mem = mapHugeChunk(usable + kChunkRecordSize);
         mapped = mem ? 1 : 0;
      }
      if (!mem)
         mem = std::malloc(usable + kChunkRecordSize);
      if (!mem)
         owner->outOfMemory();
      MemoryChunk* chunk = static_cast<MemoryChunk*>(mem);
      chunk->size = U32(usable + kChunkRecordSize);
      chunk->mapped = mapped;
      chunk->next = chunks;
      chunk->usable = static_cast<U8*>(mem) + kChunkRecordSize;
      chunk->firstBlock = holdsBlocks ? reinterpret_cast<BlockHeader*>(chunk->usable) : nullptr;
      chunks = chunk;
      return chunk->usable;
   }

   BlockHeader* newBlockChunk(U32 size)
   {
      U64 usable = U64(size) + kHeaderSize;
      if (usable < minChunkSize)
         usable = minChunkSize;
      BlockHeader* block = static_cast<BlockHeader*>(systemChunk(std::size_t(usable), true));
      block->prevDistance = 0;
      block->size = U32(usable - kHeaderSize);
      block->bits = kTag | kLastInChunk;
      block->fileIndex = 0;
      return block;
   }

   // Released slots are taken first, then the newest pool chunk's untouched
   // slots in address order (so a pool chunk's pages are touched only as its
   // slots are needed).
   FreeSizeNode* newNode()
   {
      if (FreeSizeNode* node = poolFree)
      {
         poolFree = node->parent;
         return node;
      }
      if (poolNext == poolEnd)
      {
         poolNext = static_cast<FreeSizeNode*>(systemChunk(kPoolChunkUsable, false));
         poolEnd = poolNext + kPoolChunkUsable / sizeof(FreeSizeNode);
      }
      return poolNext++;
   }

   void freeNode(FreeSizeNode* node)
   {
      node->firstFree = node->lastFree = nullptr;
      node->parent = poolFree;
      poolFree = node;
   }

   void giveBackChunks()
   {
      while (chunks)
      {
         MemoryChunk* next = chunks->next;
         if (chunks->mapped)
            munmap(chunks, mappedLength(chunks->size));
         else
            std::free(chunks);
         chunks = next;
      }
      root = nil();
      poolFree = poolNext = poolEnd = nullptr;
      sentinel.parent = sentinel.left = sentinel.right = nil();
   }

   // --- red-black tree ------------------------------------------------------

   void rotateLeft(FreeSizeNode* x)
   {
      FreeSizeNode* y = x->right;
      x->right = y->left;
      if (y->left != nil())
         y->left->parent = x;
      y->parent = x->parent;
      if (x->parent == nil())
         root = y;
      else if (x == x->parent->left)
         x->parent->left = y;
      else
         x->parent->right = y;
      y->left = x;
      x->parent = y;
   }

   void rotateRight(FreeSizeNode* x)
   {
      FreeSizeNode* y = x->left;
      x->left = y->right;
      if (y->right != nil())
         y->right->parent = x;
      y->parent = x->parent;
      if (x->parent == nil())
         root = y;
      else if (x == x->parent->right)
         x->parent->right = y;
      else
         x->parent->left = y;
      y->right = x;
      x->parent = y;
   }

   void insertFixup(FreeSizeNode* z)
   {
      while (z->parent->colour == kRed)
      {
         FreeSizeNode* grand = z->parent->parent;
         if (z->parent == grand->left)
         {
            FreeSizeNode* uncle = grand->right;
            if (uncle->colour == kRed)
            {
               z->parent->colour = kBlack;
               uncle->colour = kBlack;
               grand->colour = kRed;
               z = grand;
            }
            else
            {
               if (z == z->parent->right)
               {
                  z = z->parent;
                  rotateLeft(z);
               }
               z->parent->colour = kBlack;
               z->parent->parent->colour = kRed;
               rotateRight(z->parent->parent);
            }
         }
         else
         {
            FreeSizeNode* uncle = grand->left;
            if (uncle->colour == kRed)
            {
               z->parent->colour = kBlack;
               uncle->colour = kBlack;
               grand->colour = kRed;
               z = grand;
            }
            else
            {
               if (z == z->parent->left)
               {
                  z = z->parent;
                  rotateRight(z);
               }
               z->parent->colour = kBlack;
               z->parent->parent->colour = kRed;
               rotateLeft(z->parent->parent);
            }
         }
      }
      root->colour = kBlack;
   }

   // Puts v where u hangs (v may be the sentinel, whose parent then serves as
   // scratch for the fix-up).
   void transplant(FreeSizeNode* u, FreeSizeNode* v)
   {
      if (u->parent == nil())
         root = v;
      else if (u == u->parent->left)
         u->parent->left = v;
      else
         u->parent->right = v;
      v->parent = u->parent;
   }

   void deleteFixup(FreeSizeNode* x)
   {
      while (x != root && x->colour == kBlack)
      {
         if (x == x->parent->left)
         {
            FreeSizeNode* w = x->parent->right;
            if (w->colour == kRed)
            {
               w->colour = kBlack;
               x->parent->colour = kRed;
               rotateLeft(x->parent);
               w = x->parent->right;
            }
            if (w->left->colour == kBlack && w->right->colour == kBlack)
            {
               w->colour = kRed;
               x = x->parent;
            }
            else
            {
               if (w->right->colour == kBlack)
               {
                  w->left->colour = kBlack;
                  w->colour = kRed;
                  rotateRight(w);
                  w = x->parent->right;
               }
               w->colour = x->parent->colour;
               x->parent->colour = kBlack;
               w->right->colour = kBlack;
               rotateLeft(x->parent);
               x = root;
            }
         }
         else
         {
            FreeSizeNode* w = x->parent->left;
            if (w->colour == kRed)
            {
               w->colour = kBlack;
               x->parent->colour = kRed;
               rotateRight(x->parent);
               w = x->parent->left;
            }
            if (w->right->colour == kBlack && w->left->colour == kBlack)
            {
               w->colour = kRed;
               x = x->parent;
            }
            else
            {
               if (w->left->colour == kBlack)
               {
                  w->right->colour = kBlack;
                  w->colour = kRed;
                  rotateLeft(w);
                  w = x->parent->left;
               }
               w->colour = x->parent->colour;
               x->parent->colour = kBlack;
               w->left->colour = kBlack;
               rotateRight(x->parent);
               x = root;
            }
         }
      }
      x->colour = kBlack;
   }

   // Removes node z; a node with two children is replaced by its in-order
   // successor, relinked into z's place with z's colour (never copied: each
   // node carries its own block list).
   void deleteNode(FreeSizeNode* z)
   {
      FreeSizeNode* y = z;
      U32 removedColour = y->colour;
      FreeSizeNode* x;
      if (z->left == nil())
      {
         x = z->right;
         transplant(z, z->right);
      }
      else if (z->right == nil())
      {
         x = z->left;
         transplant(z, z->left);
      }
      else
      {
         y = z->right;
         while (y->left != nil())
            y = y->left;
         removedColour = y->colour;
         x = y->right;
         if (y->parent == z)
            x->parent = y;
         else
         {
            transplant(y, y->right);
            y->right = z->right;
            y->right->parent = y;
         }
         transplant(z, y);
         y->left = z->left;
         y->left->parent = y;
         y->colour = z->colour;
      }
      if (removedColour == kBlack)
         deleteFixup(x);
      sentinel.parent = nil();
      freeNode(z);
   }

   FreeSizeNode* findNode(U32 size)
   {
      FreeSizeNode* x = root;
      while (x != nil() && x->size != size)
         x = size < x->size ? x->left : x->right;
      return x;
   }

   // The node of the smallest free size at least `size`, or the sentinel.
   FreeSizeNode* bestFit(U32 size)
   {
      FreeSizeNode* x = root;
      FreeSizeNode* candidate = nil();
      while (x != nil())
      {
         if (x->size == size)
            return x;
         if (x->size < size)
            x = x->right;
         else
         {
            candidate = x;
            x = x->left;
         }
      }
      return candidate;
   }

   void insertFree(BlockHeader* block)
   {
      FreeLinks* l = links(block);
      l->nextFree = nullptr;
      FreeSizeNode* parent = nil();
      FreeSizeNode* x = root;
      while (x != nil())
      {
         if (block->size == x->size)
         {
            l->prevFree = x->lastFree;
            links(x->lastFree)->nextFree = block;
            x->lastFree = block;
            return;
         }
         parent = x;
         x = block->size < x->size ? x->left : x->right;
      }
      l->prevFree = nullptr;
      FreeSizeNode* z = newNode();
      z->size = block->size;
      z->colour = kRed;
      z->parent = parent;
      z->left = z->right = nil();
      z->firstFree = z->lastFree = block;
      if (parent == nil())
         root = z;
      else if (z->size < parent->size)
         parent->left = z;
      else
         parent->right = z;
      insertFixup(z);
   }

   void removeFree(BlockHeader* block, FreeSizeNode* node = nullptr)
   {
      FreeLinks* l = links(block);
      if (!node && (!l->prevFree || !l->nextFree))
      {
         node = findNode(block->size);
         if (node == nil())
            return;   // not listed: nothing to unlink
      }
      if (l->prevFree)
         links(l->prevFree)->nextFree = l->nextFree;
      else
         node->firstFree = l->nextFree;
      if (l->nextFree)
         links(l->nextFree)->prevFree = l->prevFree;
      else
         node->lastFree = l->prevFree;
      if (node && !node->firstFree)
         deleteNode(node);
   }

   // --- blocks --------------------------------------------------------------

   // Block `a` swallows its next neighbour `b` (header and payload).
   static void absorb(BlockHeader* a, BlockHeader* b)
   {
      a->size += b->size + kHeaderSize;
      a->bits = (a->bits & ~kLastInChunk) | (b->bits & kLastInChunk);
      if (BlockHeader* after = a->next())
         after->prevDistance = a->size + kHeaderSize;
   }

   // Cuts a free block off the end of `block` when at least 16 bytes of
   // payload (plus its header) are left over.
   void split(BlockHeader* block, U32 size)
   {
      if (block->size < U64(size) + 32)
         return;
      BlockHeader* rest = reinterpret_cast<BlockHeader*>(block->payload() + size);
      rest->size = block->size - size - kHeaderSize;
      rest->prevDistance = size + kHeaderSize;
      rest->bits = kTag | (block->bits & kLastInChunk);
      rest->fileIndex = 0;
      block->bits &= ~kLastInChunk;
      block->size = size;
      if (BlockHeader* after = rest->next())
         after->prevDistance = rest->size + kHeaderSize;
      insertFree(rest);
   }

   void tag(BlockHeader* block, U32 flags, const char* file, U32 line)
   {
      if (line > kMaxLine)
         line = kMaxLine;
      block->bits = kTag | flags | (block->bits & kLastInChunk) | (line << kLineShift);
      block->fileIndex = fileIndexOf(file);
   }

   void* allocateLocked(std::size_t size, bool array, const char* file, U32 line)
   {
      if (size > kMaxPayload)
         owner->outOfMemory();
      U32 want = roundUp16(size);
      FreeSizeNode* node = bestFit(want);
      BlockHeader* block;
      if (node != nil())
      {
         block = node->firstFree;
         removeFree(block, node);
      }
      else
         block = newBlockChunk(want);
      split(block, want);
      tag(block, array ? (kAllocated | kArray) : kAllocated, file, line);
      return block->payload();
   }

   void releaseLocked(BlockHeader* block)
   {
      block->bits = kTag | (block->bits & kLastInChunk);
      block->fileIndex = 0;
      BlockHeader* next = block->next();
      if (next && next->isFree())
      {
         removeFree(next);
         absorb(block, next);
      }
      BlockHeader* prev = block->prev();
      if (prev && prev->isFree())
      {
         removeFree(prev);
         absorb(prev, block);
         block = prev;
      }
      insertFree(block);
   }

   void* resizeLocked(void* ptr, std::size_t size, const char* file, U32 line)
   {
      BlockHeader* block = headerOf(ptr);
      if (!block->isLive())
         return nullptr;
      if (size > kMaxPayload)
         owner->outOfMemory();
      U32 want = roundUp16(size);
      if (want == block->size)
         return ptr;
      BlockHeader* next = block->next();
      if (next && next->isFree() && U64(next->size) + block->size + kHeaderSize >= want)
      {
         removeFree(next);
         absorb(block, next);
         split(block, want);
         if (file)
            tag(block, block->bits & (kAllocated | kArray), file, line);
         return ptr;
      }
      if (want < block->size)
      {
         split(block, want);
         if (file)
            tag(block, block->bits & (kAllocated | kArray), file, line);
         return ptr;
      }
      void* moved = allocateLocked(want, false, file, line);
      std::memcpy(moved, ptr, block->size);
      releaseLocked(block);
      return moved;
   }

   // --- walks ---------------------------------------------------------------

   template <typename Fn>
   void eachBlock(Fn fn)
   {
      for (MemoryChunk* chunk = chunks; chunk; chunk = chunk->next)
         for (BlockHeader* b = chunk->firstBlock; b; b = b->next())
            fn(b);
   }

   struct Bucket
   {
      S32 count;
      S32 depthSum;
      S32 maxDepth;
      S32 minDepth;
   };

   void walkBuckets(FreeSizeNode* node, S32 depth, Bucket* buckets)
   {
      if (node == nil())
         return;
      int i = 0;
      while (i < kBucketCount - 1 && (16u << i) < node->size)
         i++;
      S32 n = 0;
      for (BlockHeader* b = node->firstFree; b; b = links(b)->nextFree)
         n++;
      buckets[i].count += n;
      buckets[i].depthSum += n * depth;
      if (depth > buckets[i].maxDepth)
         buckets[i].maxDepth = depth;
      if (depth < buckets[i].minDepth)
         buckets[i].minDepth = depth;
      walkBuckets(node->left, depth + 1, buckets);
      walkBuckets(node->right, depth + 1, buckets);
   }

   // Checks the subtree under `node`; returns its black height, or -1.
   S32 checkTree(FreeSizeNode* node, FreeSizeNode* parent, U64 low, U64 high, U32& listed)
   {
      if (node == nil())
         return 1;
      if (node->parent != parent || node->size < low || node->size > high)
         return -1;
      if (node->size == 0 || (node->size & 15))
         return -1;
      if (node->colour == kRed && (node->left->colour == kRed || node->right->colour == kRed))
         return -1;
      if (!node->firstFree || !node->lastFree)
         return -1;
      BlockHeader* prev = nullptr;
      for (BlockHeader* b = node->firstFree; b; b = links(b)->nextFree)
      {
         if (!b->isFree() || (b->bits & kTagMask) != kTag || b->size != node->size || links(b)->prevFree != prev)
            return -1;
         prev = b;
         listed++;
      }
      if (prev != node->lastFree)
         return -1;
      S32 left = checkTree(node->left, node, low, U64(node->size) - 1, listed);
      S32 right = checkTree(node->right, node, U64(node->size) + 1, high, listed);
      if (left < 0 || right < 0 || left != right)
         return -1;
      return left + (node->colour == kBlack ? 1 : 0);
   }
};

namespace
{
   // Growable array in system-allocator memory, filled under a manager's lock
   // and handed to callbacks after the lock is given up (the callbacks may
   // allocate).
   template <typename T>
   struct SystemArray
   {
      T* items = nullptr;
      U32 count = 0;
      U32 capacity = 0;
      bool failed = false;

      ~SystemArray() { std::free(items); }
      void push(const T& item)
      {
         if (count == capacity)
         {
            U32 newCapacity = capacity ? capacity * 2 : 256;
            void* grown = std::realloc(items, std::size_t(newCapacity) * sizeof(T));
            if (!grown)
            {
               failed = true;
               return;
            }
            items = static_cast<T*>(grown);
            capacity = newCapacity;
         }
         items[count++] = item;
      }
   };

}

namespace
{
   // The manager's own profiler blocks. The profiler keeps its nodes in the
   // C run-time heap, so timing the manager never re-enters it, and it times
   // only the main thread.
   ProfilerMarker gMemoryAllocMarker("MemoryAlloc");
   ProfilerMarker gMemoryFreeMarker("MemoryFree");
   ProfilerMarker gMemoryReallocMarker("MemoryRealloc");
}

MemoryManager::MemoryManager(U32 minChunkSize)
{
   U64 minimum = roundUp16(minChunkSize);
   if (minimum < 32)
      minimum = 32;
   if (minimum > kMaxPayload + kHeaderSize)
      minimum = kMaxPayload + kHeaderSize;
   void* storage = std::malloc(sizeof(Impl));
   if (!storage)
   {
      Platform::alertBox("Velmira Memory Error", "Error allocating memory. Shutting down.\n");
      Platform::exitProcess(-1);
   }
   mImpl = new (storage) Impl(this, U32(minimum));
   if (!gOutOfMemoryReserve.load())
   {
      void* reserve = std::malloc(kOutOfMemoryReserve);
      void* none = nullptr;
      if (reserve && !gOutOfMemoryReserve.compare_exchange_strong(none, reserve))
         std::free(reserve);
   }
}

MemoryManager::~MemoryManager()
{
   mImpl->giveBackChunks();
   if (void* lock = mImpl->lock.load())
      Mutex::destroy(lock);
   std::free(mImpl->fileSlots);
   std::free(mImpl->fileNames);
   mImpl->~Impl();
   std::free(mImpl);
}

void* MemoryManager::allocate(std::size_t size, bool array, const char* file, U32 line)
{
   if (size == 0)
      return nullptr;
   Impl::Scope scope(mImpl);
   ProfilerScope profile(gMemoryAllocMarker);
   return mImpl->allocateLocked(size, array, file, line);
}

void MemoryManager::release(void* ptr)
{
   if (!ptr)
      return;
   Impl::Scope scope(mImpl);
   ProfilerScope profile(gMemoryFreeMarker);
   BlockHeader* block = headerOf(ptr);
   // A pointer whose header does not read as a live block (released twice,
   // or not ours) is left alone rather than corrupting the lists.
   if (block->isLive())
      mImpl->releaseLocked(block);
}

void* MemoryManager::resize(void* ptr, std::size_t size, const char* file, U32 line)
{
   if (size == 0)
   {
      release(ptr);
      return nullptr;
   }
   if (!ptr)
      return allocate(size, false, file, line);
   Impl::Scope scope(mImpl);
   ProfilerScope profile(gMemoryReallocMarker);
   return mImpl->resizeLocked(ptr, size, file, line);
}

U32 MemoryManager::blockSize(const void* ptr)
{
   return ptr ? headerOf(ptr)->size : 0;
}

MemoryManager::Stats MemoryManager::stats()
{
   Stats s = {};
   Impl::Scope scope(mImpl);
   for (MemoryChunk* chunk = mImpl->chunks; chunk; chunk = chunk->next)
      if (chunk->firstBlock)
         s.chunkCount++;
   mImpl->eachBlock([&](BlockHeader* b) {
      if (b->isFree())
      {
         s.freeBlocks++;
         s.freeBytes += b->size;
      }
      else
      {
         s.liveBlocks++;
         s.liveBytes += b->size;
      }
   });
   struct Counter
   {
      static U32 count(Impl* impl, FreeSizeNode* node)
      {
         return node == impl->nil() ? 0 : 1 + count(impl, node->left) + count(impl, node->right);
      }
   };
   s.freeNodes = Counter::count(mImpl, mImpl->root);
   return s;
}

void MemoryManager::forEachBlock(void (*fn)(const BlockInfo&, void*), void* user)
{
   SystemArray<BlockInfo> blocks;
   {
      Impl::Scope scope(mImpl);
      mImpl->eachBlock([&](BlockHeader* b) {
         BlockInfo info;
         info.payload = b->payload();
         info.size = b->size;
         info.allocated = !b->isFree();
         info.array = (b->bits & kArray) != 0;
         info.file = info.allocated ? mImpl->fileName(b->fileIndex) : nullptr;
         info.line = info.allocated ? b->line() : 0;
         blocks.push(info);
      });
   }
   for (U32 i = 0; i < blocks.count; i++)
      fn(blocks.items[i], user);
}

U32 MemoryManager::dumpLiveBlocks(void (*print)(const char* line, void* user), void* user)
{
   struct Live
   {
      U32 size;
      U32 line;
      const char* file;
   };
   SystemArray<Live> live;
   {
      Impl::Scope scope(mImpl);
      mImpl->eachBlock([&](BlockHeader* b) {
         if (!b->isFree())
            live.push(Live{b->size, b->line(), mImpl->fileName(b->fileIndex)});
      });
   }
   char text[1024];
   for (U32 i = 0; i < live.count; i++)
   {
      std::snprintf(text, sizeof(text), "%u bytes at %s(%u)", live.items[i].size,
                    live.items[i].file ? live.items[i].file : "<unknown>", live.items[i].line);
      print(text, user);
   }
   return live.count;
}

void MemoryManager::dumpFreeTree(void (*print)(const char* line, void* user), void* user)
{
   Impl::Bucket buckets[kBucketCount];
   for (Impl::Bucket& b : buckets)
      b = Impl::Bucket{0, 0, 0, 1000};
   {
      Impl::Scope scope(mImpl);
      mImpl->walkBuckets(mImpl->root, 1, buckets);
   }
   char text[256];
   S32 total = 0, totalDepth = 0, maxDepth = 0, minDepth = 1000;
   for (int i = 0; i < kBucketCount; i++)
   {
      const Impl::Bucket& b = buckets[i];
      if (b.count)
      {
         S32 limit = i < kBucketCount - 1 ? S32(16u << i) : -1;
         std::snprintf(text, sizeof(text), "Size: %d - Free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g",
                       limit, b.count, b.maxDepth, b.minDepth, double(b.depthSum) / double(b.count));
         print(text, user);
      }
      total += b.count;
      totalDepth += b.depthSum;
      if (b.maxDepth > maxDepth)
         maxDepth = b.maxDepth;
      if (b.minDepth < minDepth)
         minDepth = b.minDepth;
   }
   std::snprintf(text, sizeof(text), "Total free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g",
                 total, maxDepth, minDepth, total ? double(totalDepth) / double(total) : 0.0);
   print(text, user);
}

bool MemoryManager::validate()
{
   Impl::Scope scope(mImpl);
   Impl* m = mImpl;
   if (m->sentinel.colour != kBlack || m->root->colour != kBlack)
      return false;
   if (m->root != m->nil() && m->root->parent != m->nil())
      return false;
   U32 freeInChunks = 0;
   for (MemoryChunk* chunk = m->chunks; chunk; chunk = chunk->next)
   {
      if (chunk->usable != reinterpret_cast<U8*>(chunk) + kChunkRecordSize)
         return false;
      if (!chunk->firstBlock)
         continue;
      if (reinterpret_cast<U8*>(chunk->firstBlock) != chunk->usable)
         return false;
      U8* end = chunk->usable + (chunk->size - kChunkRecordSize);
      BlockHeader* prev = nullptr;
      BlockHeader* b = chunk->firstBlock;
      for (;;)
      {
         if ((b->bits & kTagMask) != kTag || b->size < 16 || (b->size & 15))
            return false;
         if (b->payload() + b->size > end)
            return false;
         if (prev ? b->prev() != prev : b->prevDistance != 0)
            return false;
         if (b->isFree())
         {
            if (prev && prev->isFree())
               return false;
            if (b->bits & ~(kTag | kLastInChunk))
               return false;
            if (m->findNode(b->size) == m->nil())
               return false;
            freeInChunks++;
         }
         if (b->bits & kLastInChunk)
         {
            if (b->payload() + b->size != end)
               return false;
            break;
         }
         prev = b;
         b = b->next();
      }
   }
   U32 listed = 0;
   if (m->checkTree(m->root, m->nil(), 0, ~0ull, listed) < 0)
      return false;
   return listed == freeInChunks;
}

void MemoryManager::outOfMemory()
{
   // The heap stays as it is: the program's objects still live in it, and
   // the process ends here without running anything that would touch them.
   // Only the reserve goes back, for the report.
   static std::atomic<bool> sEnding(false);
   if (!sEnding.exchange(true))
   {
      std::free(gOutOfMemoryReserve.exchange(nullptr));
      Platform::alertBox("Velmira Memory Error", "Error allocating memory. Shutting down.\n");
   }
   Platform::exitProcess(-1);
}

#ifdef VELMIRA_SYSTEM_ALLOCATOR

// Sanitizer build: every allocation goes to the system allocator, so the
// address sanitizer sees each one.
namespace
{
   [[noreturn]] void systemOutOfMemory()
   {
      Platform::alertBox("Velmira Memory Error", "Error allocating memory. Shutting down.\n");
      Platform::exitProcess(-1);
   }
}

MemoryManager* MemoryManager::global()
{
   return nullptr;
}

void* memAlloc(std::size_t size, const char*, U32)
{
   if (size == 0)
      return nullptr;
   void* p = std::malloc(size);
   if (!p)
      systemOutOfMemory();
   return p;
}

void* memRealloc(void* ptr, std::size_t size, const char*, U32)
{
   if (size == 0)
   {
      std::free(ptr);
      return nullptr;
   }
   void* p = std::realloc(ptr, size);
   if (!p)
      systemOutOfMemory();
   return p;
}

void memFree(void* ptr)
{
   std::free(ptr);
}

#else

MemoryManager* MemoryManager::global()
{
   // Built on first use (allocations start before main) and never destroyed:
   // memory is released until the very end of the process.
   alignas(MemoryManager) static unsigned char storage[sizeof(MemoryManager)];
   static MemoryManager* manager = []
   {
      MemoryManager* created = new (storage) MemoryManager();
      // Fork safety, as the C library's malloc has it: the manager's lock is
      // held across fork, so the child never inherits a heap caught halfway
      // through a change by another thread. The child's copy of the lock
      // belongs to a thread that does not exist there; it gets a new one on
      // its next allocation.
      pthread_atfork([] { manager->mImpl->enter(); },
                     [] { manager->mImpl->leave(true); },
                     []
                     {
                        manager->mImpl->lock.store(nullptr);
                        manager->mImpl->lockCreation.clear();
                     });
      return created;
   }();
   return manager;
}

void* memAlloc(std::size_t size, const char* file, U32 line)
{
   return MemoryManager::global()->allocate(size, false, file, line);
}

void* memRealloc(void* ptr, std::size_t size, const char* file, U32 line)
{
   return MemoryManager::global()->resize(ptr, size, file, line);
}

void memFree(void* ptr)
{
   MemoryManager::global()->release(ptr);
}

#endif

void* memCopy(void* dst, const void* src, std::size_t count)
{
   if (count)
      std::memcpy(dst, src, count);
   return dst;
}

void* memMove(void* dst, const void* src, std::size_t count)
{
   if (count)
      std::memmove(dst, src, count);
   return dst;
}

void* memFill(void* dst, S32 value, std::size_t count)
{
   if (count)
      std::memset(dst, U8(value), count);
   return dst;
}

S32 memCompare(const void* a, const void* b, std::size_t count)
{
   if (!count)
      return 0;
   int r = std::memcmp(a, b, count);
   return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace
{
   void printToConsole(const char* line, void*)
   {
      Con::print("%s", line);
   }
}

ConsoleFunctionGroupBegin(Memory, "Memory manager utility functions.");

ConsoleFunction(FreeMemoryDump, void, 1, 1, "FreeMemoryDump();")
{
   if (MemoryManager* manager = MemoryManager::global())
      manager->dumpFreeTree(printToConsole, nullptr);
}

ConsoleFunctionGroupEnd(Memory);
