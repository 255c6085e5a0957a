// Counting semaphore, handled through an opaque handle.
#pragma once

#include "platform/types.h"

struct Semaphore
{
   static void* create(U32 initialCount = 1);   // maximum count 2147483647
   static void destroy(void* semaphore);
   // block true: waits for a count and takes it (true); block false: takes a
   // count only when one is free at once.
   static bool acquire(void* semaphore, bool block = true);
   static void release(void* semaphore);
};
