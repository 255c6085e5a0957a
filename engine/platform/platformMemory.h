// The engine's memory manager: every allocation carries its source file and
// line and is served best-fit from large chunks carved by the manager itself.
#pragma once

#include "platform/types.h"

#include <new>

// Raw entry points. Every allocation site passes its own file and line; the
// V_ALLOC / V_REALLOC / V_FREE / V_NEW helpers below do it for you.
void* memAlloc(std::size_t size, const char* file, U32 line);
void* memRealloc(void* ptr, std::size_t size, const char* file, U32 line);
void memFree(void* ptr);

// Byte-range routines.
void* memCopy(void* dst, const void* src, std::size_t count);
void* memMove(void* dst, const void* src, std::size_t count);
void* memFill(void* dst, S32 value, std::size_t count);
S32 memCompare(const void* a, const void* b, std::size_t count);
inline void* constructInPlace(std::size_t, void* storage) { return storage; }

// Tagged allocation operators ("new (__FILE__, __LINE__) T").
void* operator new(std::size_t size, const char* file, U32 line);
void* operator new[](std::size_t size, const char* file, U32 line);
void operator delete(void* ptr, const char* file, U32 line) noexcept;
void operator delete[](void* ptr, const char* file, U32 line) noexcept;

#define V_ALLOC(size) memAlloc((size), __FILE__, __LINE__)
#define V_REALLOC(ptr, size) memRealloc((ptr), (size), __FILE__, __LINE__)
#define V_FREE(ptr) memFree(ptr)
#define V_NEW new (__FILE__, (U32)__LINE__)

// One heap. The process-wide manager behind memAlloc and operator new is one
// instance; tests make private instances to look at the block layout.
class MemoryManager
{
public:
   struct Stats
   {
      U32 chunkCount;       // block chunks (pool chunks not counted)
      U32 freeBlocks;       // blocks listed in the free-size tree
      U32 freeNodes;        // distinct free sizes (tree nodes)
      U32 liveBlocks;       // allocated blocks
      U64 liveBytes;        // payload bytes of allocated blocks
      U64 freeBytes;        // payload bytes of free blocks
   };

   // Information about one block, as walked by forEachBlock.
   struct BlockInfo
   {
      const void* payload;
      U32 size;             // payload size, a multiple of 16
      bool allocated;
      bool array;
      const char* file;     // allocation site; null for free blocks
      U32 line;
   };

   // minChunkSize: the smallest usable size of a block chunk (8 MB for the
   // process-wide manager).
   explicit MemoryManager(U32 minChunkSize = 8388608);
   ~MemoryManager();   // gives every chunk back to the system allocator

   MemoryManager(const MemoryManager&) = delete;
   MemoryManager& operator=(const MemoryManager&) = delete;

   void* allocate(std::size_t size, bool array, const char* file = nullptr, U32 line = 0);
   void release(void* ptr);
   void* resize(void* ptr, std::size_t size, const char* file = nullptr, U32 line = 0);

   // Payload size of a block handed out by this manager.
   static U32 blockSize(const void* ptr);

   Stats stats();
   // Calls fn for every block of every chunk, in chunk and address order.
   void forEachBlock(void (*fn)(const BlockInfo&, void*), void* user);
   // Writes one line per allocated block ("<size> bytes at <file>(<line>)")
   // through print; returns the number of live blocks.
   U32 dumpLiveBlocks(void (*print)(const char* line, void* user), void* user);
   // The free-tree statistics lines of the FreeMemoryDump script function.
   void dumpFreeTree(void (*print)(const char* line, void* user), void* user);
   // Checks every invariant of the chunk lists and the free-size tree.
   bool validate();

   // The process-wide manager (null in builds that use the system allocator).
   static MemoryManager* global();
   // Ends the process with the report "Velmira Memory Error", leaving the
   // heap as it is (a reserve set aside at start goes back for the report).
   [[noreturn]] void outOfMemory();

private:
   struct Impl;
   Impl* mImpl;
};
