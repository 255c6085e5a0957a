#include "core/dataChunker.h"

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

DataChunker::DataChunker(S32 blockSize) : mBlockSize(blockSize > 0 ? blockSize : DefaultBlockSize)
{
   Block* block = static_cast<Block*>(V_ALLOC(sizeof(Block)));
   block->next = nullptr;
   block->data = static_cast<U8*>(V_ALLOC(std::size_t(mBlockSize)));
   block->used = 0;
   block->size = mBlockSize;
   mCurrent = block;
}

DataChunker::~DataChunker()
{
   releaseAll();
}

void* DataChunker::allocate(S32 size)
{
   if (size < 0)
      size = 0;
   // Every piece's length is rounded up to the pointer size, so pieces start
   // aligned for the records (with pointers) that users keep in them.
   const S32 align = S32(alignof(void*));
   S32 rounded = (size + align - 1) & ~(align - 1);

   if (size > mBlockSize)
   {
      // Larger than any block could hold: report it and give the request a
      // block of its own, kept behind the current one so the current block's
      // free space stays in use.
      char msg[128];
      strFormat(msg, sizeof(msg), "DataChunker::allocate - request of %d bytes exceeds the block size %d",
                size, mBlockSize);
      PlatformAssert::report(PlatformAssert::Warning, __FILE__, __LINE__, msg);

      Block* block = static_cast<Block*>(V_ALLOC(sizeof(Block)));
      block->data = static_cast<U8*>(V_ALLOC(std::size_t(rounded)));
      block->used = rounded;
      block->size = rounded;
      if (mCurrent)
      {
         block->next = mCurrent->next;
         mCurrent->next = block;
      }
      else
      {
         block->next = nullptr;
         mCurrent = block;
      }
      return block->data;
   }

   if (!mCurrent || mCurrent->used + size > mCurrent->size)
   {
      Block* block = static_cast<Block*>(V_ALLOC(sizeof(Block)));
      block->next = mCurrent;
      block->data = static_cast<U8*>(V_ALLOC(std::size_t(mBlockSize)));
      block->used = 0;
      block->size = mBlockSize;
      mCurrent = block;
   }

   void* piece = mCurrent->data + mCurrent->used;
   mCurrent->used += rounded;
   if (mCurrent->used > mCurrent->size)
      mCurrent->used = mCurrent->size;   // the rounding of the last piece ran past the end
   return piece;
}

void DataChunker::releaseAll()
{
   while (mCurrent)
   {
      Block* next = mCurrent->next;
      V_FREE(mCurrent->data);
      V_FREE(mCurrent);
      mCurrent = next;
   }
}
