#include "core/frameAllocator.h"

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

namespace
{
   // The block is taken from the heap on the first request: a program that
   // starts and asks for no temporaries does not place 3 MB between its
   // first small blocks.
   U8* gBlock = nullptr;
   U32 gWaterMark = 0;
   U32 gSize = 0;
   bool gInitialized = false;

   // Requests that did not fit in the block are served from the heap. Each
   // remembers the water mark at which it was taken; putting the water mark
   // back to or below that point gives it back.
   struct Overflow
   {
      Overflow* next;   // the one taken before
      U32 mark;
      void* memory;
   };
   Overflow* gOverflow = nullptr;

   void releaseOverflowFrom(U32 mark)
   {
      while (gOverflow && gOverflow->mark >= mark)
      {
         Overflow* o = gOverflow;
         gOverflow = o->next;
         memFree(o->memory);
         memFree(o);
      }
   }
}

void FrameAllocator::init(U32 size)
{
   destroy();
   gSize = size;
   gWaterMark = 0;
   gInitialized = true;
}

void FrameAllocator::destroy()
{
   releaseOverflowFrom(0);
   if (gBlock)
      memFree(gBlock);
   gBlock = nullptr;
   gWaterMark = 0;
   gSize = 0;
   gInitialized = false;
}

void* FrameAllocator::alloc(U32 n)
{
   if (!gBlock && gInitialized && gSize)
      gBlock = static_cast<U8*>(memAlloc(gSize, "core/frameAllocator", 53));
   if (gBlock && gWaterMark <= gSize && n <= gSize - gWaterMark)
   {
      void* p = gBlock + gWaterMark;
      gWaterMark += n;
      return p;
   }

   char msg[160];
   strFormat(msg, sizeof(msg),
             "FrameAllocator::alloc - request of %u bytes does not fit (%u of %u left); using the heap",
             n, remaining(), gSize);
   PlatformAssert::report(PlatformAssert::Warning, __FILE__, __LINE__, msg);

   Overflow* o = static_cast<Overflow*>(V_ALLOC(sizeof(Overflow)));
   o->next = gOverflow;
   o->mark = gWaterMark;
   o->memory = V_ALLOC(n ? n : 1);
   gOverflow = o;
   // Past the block the water mark counts heap requests, so every one has a
   // mark of its own and restoring a mark gives back exactly what was taken
   // after it.
   gWaterMark = (gWaterMark < gSize ? gSize : gWaterMark) + 1;
   return o->memory;
}

U32 FrameAllocator::getWaterMark()
{
   return gWaterMark;
}

void FrameAllocator::setWaterMark(U32 mark)
{
   releaseOverflowFrom(mark);
   gWaterMark = mark;
}

U32 FrameAllocator::getHighWaterMark()
{
   return gSize;
}

U32 FrameAllocator::remaining()
{
   return gWaterMark >= gSize ? 0 : gSize - gWaterMark;
}

bool FrameAllocator::isInitialized()
{
   return gInitialized;
}
