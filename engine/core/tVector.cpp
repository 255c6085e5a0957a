/*
 * Sizes a vector's storage in whole blocks of 16 elements: a newCount of 17 takes 2 blocks, giving
 * capacity 32 and count 17.
 */
#include "core/tVector.h"

bool resizeVectorStorage(U32& capacity, U32& count, void*& elements, U32 newCount, U32 elementSize)
{
   if (newCount == 0)
   {
      if (elements)
         memFree(elements);
      elements = nullptr;
      capacity = 0;
      count = 0;
      return true;
   }

   U32 blocks = newCount / 16 + ((newCount % 16) ? 1 : 0);
   std::size_t bytes = std::size_t(blocks) * 16 * elementSize;
   elements = memRealloc(elements, bytes, "core/tVector", 56);
   capacity = blocks * 16;
   count = newCount;
   return true;
}
