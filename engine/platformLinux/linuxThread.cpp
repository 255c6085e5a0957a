// Thread on pthreads. The start semaphore (count 1) is taken while the worker
// runs: starting takes it, and the worker gives it back as its last act, so
// a non-blocking try tells whether the worker is alive.
#include "platform/platformThread.h"

#include "platform/platformMemory.h"
#include "platform/platformSemaphore.h"

#include <pthread.h>

struct Thread::State
{
   ThreadRunFunction function;
   void* argument;
   Thread* owner;
   void* startSemaphore;
   pthread_t handle;
   bool hasHandle;   // a system thread was started and not yet reaped
};

Thread::Thread(ThreadRunFunction func, void* arg, bool startNow)
{
   mState = static_cast<State*>(V_ALLOC(sizeof(State)));
   mState->function = func;
   mState->argument = arg;
   mState->owner = this;
   mState->startSemaphore = Semaphore::create(1);
   mState->hasHandle = false;
   if (startNow)
      start();
}

Thread::~Thread()
{
   join();
   Semaphore::destroy(mState->startSemaphore);
   V_FREE(mState);
}

void Thread::run(void* arg)
{
   if (mState->function)
      mState->function(arg);
}

void Thread::start()
{
   if (isAlive())
      return;
   // A worker that ran before has given the semaphore back; reap its system
   // thread before starting another.
   if (mState->hasHandle)
   {
      pthread_join(mState->handle, nullptr);
      mState->hasHandle = false;
   }
   Semaphore::acquire(mState->startSemaphore, true);
   void* (*entry)(void*) = [](void* param) -> void*
   {
      State* state = static_cast<State*>(param);
      state->owner->run(state->argument);
      Semaphore::release(state->startSemaphore);
      return nullptr;
   };
   if (pthread_create(&mState->handle, nullptr, entry, mState) != 0)
   {
      Semaphore::release(mState->startSemaphore);
      return;
   }
   mState->hasHandle = true;
}

bool Thread::isAlive()
{
   if (Semaphore::acquire(mState->startSemaphore, false))
   {
      Semaphore::release(mState->startSemaphore);
      return false;
   }
   return true;
}

void Thread::join()
{
   if (isAlive())
   {
      // Succeeds once the worker gives the semaphore back on its way out.
      // The count is returned at once, so the thread reads as ended and can
      // be started again.
      Semaphore::acquire(mState->startSemaphore, true);
      Semaphore::release(mState->startSemaphore);
   }
   if (mState->hasHandle)
   {
      pthread_join(mState->handle, nullptr);
      mState->hasHandle = false;
   }
}
