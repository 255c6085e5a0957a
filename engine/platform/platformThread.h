// A worker thread that runs one function and can be waited for.
#pragma once

#include "platform/types.h"

typedef U32 (*ThreadRunFunction)(void* arg);

class Thread
{
public:
   Thread(ThreadRunFunction func = nullptr, void* arg = nullptr, bool startNow = true);
   virtual ~Thread();   // joins, then releases the start semaphore and state

   virtual void run(void* arg);

   void start();        // starts the worker unless it is running
   bool isAlive();      // true while the worker runs
   void join();         // waits until the worker has ended, when it runs

   Thread(const Thread&) = delete;
   Thread& operator=(const Thread&) = delete;

private:
   struct State;
   State* mState;
};
