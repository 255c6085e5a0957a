// Semaphore on a POSIX unnamed semaphore; the record comes from the memory
// manager.
#include "platform/platformSemaphore.h"

#include "platform/platformMemory.h"

#include <cerrno>
#include <climits>
#include <semaphore.h>

namespace
{
   struct SemaphoreRecord
   {
      sem_t semaphore;
   };

   // The largest count a semaphore reaches.
   const U32 kMaxCount = 2147483647u;
   static_assert(SEM_VALUE_MAX >= 2147483647, "semaphores must count to 2147483647");
}

void* Semaphore::create(U32 initialCount)
{
   SemaphoreRecord* record = static_cast<SemaphoreRecord*>(V_ALLOC(sizeof(SemaphoreRecord)));
   if (!record)
      return nullptr;
   // A count of 3000000000 becomes 2147483647 here instead of being refused by sem_init.
   if (initialCount > kMaxCount)
      initialCount = kMaxCount;
   // The 0 keeps the semaphore private to this process's threads. On failure the record is freed
   // without sem_destroy, since nothing was initialised.
   if (sem_init(&record->semaphore, 0, initialCount) != 0)
   {
      V_FREE(record);
      return nullptr;
   }
   return record;
}

// No thread may still be waiting on the semaphore, because its memory is freed here.
void Semaphore::destroy(void* semaphore)
{
   if (!semaphore)
      return;
   SemaphoreRecord* record = static_cast<SemaphoreRecord*>(semaphore);
   sem_destroy(&record->semaphore);
   V_FREE(record);
}

bool Semaphore::acquire(void* semaphore, bool block)
{
   if (!semaphore)
      return false;
   sem_t* s = &static_cast<SemaphoreRecord*>(semaphore)->semaphore;
   int result;
   do
      result = block ? sem_wait(s) : sem_trywait(s);
   while (result != 0 && errno == EINTR);
   // A signal that interrupts the wait only repeats the loop, so false from a non-blocking try
   // normally means the count was zero.
   return result == 0;
}

void Semaphore::release(void* semaphore)
{
   if (semaphore)
      sem_post(&static_cast<SemaphoreRecord*>(semaphore)->semaphore);   // EOVERFLOW at the maximum: count stays
}
