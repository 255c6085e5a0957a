// Recursive lock, handled through an opaque handle.
#pragma once

#include "platform/types.h"

struct Mutex
{
   static void* create();
   static void destroy(void* mutex);
   // block true: waits until the calling thread holds the mutex (true);
   // block false: true only when the mutex was taken at once.
   static bool lock(void* mutex, bool block = true);
   static void unlock(void* mutex);
};

// Holds a mutex for the life of a scope.
class MutexLocker
{
public:
   explicit MutexLocker(void* mutex) : mMutex(mutex) { Mutex::lock(mMutex, true); }
   ~MutexLocker() { Mutex::unlock(mMutex); }
   MutexLocker(const MutexLocker&) = delete;
   MutexLocker& operator=(const MutexLocker&) = delete;

private:
   void* mMutex;
};
