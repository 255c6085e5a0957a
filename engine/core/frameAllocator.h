// FrameAllocator: one block used as a stack of temporaries; FrameScratch takes
// a temporary for the duration of a scope.
#pragma once

#include "platform/types.h"

class FrameAllocator
{
public:
   // Sets the block size (3145728 bytes while the engine runs), water mark 0;
   // the block itself is taken on the first request.
   static void init(U32 size);
   static void destroy();

   // block + water mark; the water mark grows by n. A request past the end of
   // the block is reported and served from the heap; that memory is given
   // back when the water mark is put back to where it was before the request.
   static void* alloc(U32 n);
   static U32 getWaterMark();
   static void setWaterMark(U32 mark);
   static U32 getHighWaterMark();   // the block size
   // Bytes left in the block (0 while requests are being served from the heap).
   static U32 remaining();
   static bool isInitialized();
};

// Restores the water mark at the end of a scope.
class FrameMark
{
public:
   FrameMark() : mMark(FrameAllocator::getWaterMark()) {}
   ~FrameMark() { FrameAllocator::setWaterMark(mMark); }
   FrameMark(const FrameMark&) = delete;
   FrameMark& operator=(const FrameMark&) = delete;

private:
   U32 mMark;
};

template <class T>
class FrameScratch
{
public:
   explicit FrameScratch(U32 count)
      : mMark(FrameAllocator::getWaterMark()),
        mMemory(static_cast<T*>(FrameAllocator::alloc(U32(sizeof(T) * count))))
   {
   }
   ~FrameScratch() { FrameAllocator::setWaterMark(mMark); }

   T* get() const { return mMemory; }
   operator T*() const { return mMemory; }
   T& operator[](U32 i) const { return mMemory[i]; }

   FrameScratch(const FrameScratch&) = delete;
   FrameScratch& operator=(const FrameScratch&) = delete;

private:
   U32 mMark;
   T* mMemory;
};
