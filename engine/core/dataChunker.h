// DataChunker: hands out pieces of large fixed-size blocks, aligned for
// pointers, and frees them only all at once.
#pragma once

#include "platform/types.h"

class DataChunker
{
public:
   enum { DefaultBlockSize = 16376 };

   explicit DataChunker(S32 blockSize = DefaultBlockSize);
   ~DataChunker();

   // size bytes, aligned for pointers. A request that does not fit the rest of the
   // current block starts a new block; one larger than a whole block is
   // reported and served by a block of its own.
   void* allocate(S32 size);
   void releaseAll();

   S32 blockSize() const { return mBlockSize; }

   DataChunker(const DataChunker&) = delete;
   DataChunker& operator=(const DataChunker&) = delete;

private:
   struct Block
   {
      Block* next;   // the older block
      U8* data;
      S32 used;
      S32 size;      // mBlockSize, or the size of an oversized request
   };

   Block* mCurrent = nullptr;
   S32 mBlockSize;
};
