// Mutex on a recursive pthread mutex whose storage comes from the memory
// manager.
#include "platform/platformMutex.h"

#include "platform/platformMemory.h"

#include <pthread.h>

void* Mutex::create()
{
   pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(V_ALLOC(sizeof(pthread_mutex_t)));
   if (!mutex)
      return nullptr;
   pthread_mutexattr_t attributes;
   pthread_mutexattr_init(&attributes);
   // Lets the owning thread lock again instead of deadlocking on itself; two locks need two
   // unlocks before another thread gets in.
   pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
   int result = pthread_mutex_init(mutex, &attributes);
   pthread_mutexattr_destroy(&attributes);
   if (result != 0)
   {
      // Initialisation failed, so there is only storage to release and no mutex to destroy.
      V_FREE(mutex);
      return nullptr;
   }
   return mutex;
}

void Mutex::destroy(void* mutex)
{
   if (!mutex)
      return;
   // No thread may still hold the mutex here, and its storage must outlive this call.
   pthread_mutex_destroy(static_cast<pthread_mutex_t*>(mutex));
   V_FREE(mutex);
}

bool Mutex::lock(void* mutex, bool block)
{
   if (!mutex)
      return false;
   pthread_mutex_t* m = static_cast<pthread_mutex_t*>(mutex);
   // Without block, a mutex held by another thread gives EBUSY at once, hence false.
   return (block ? pthread_mutex_lock(m) : pthread_mutex_trylock(m)) == 0;
}

void Mutex::unlock(void* mutex)
{
   if (mutex)
      pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}
