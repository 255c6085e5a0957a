// Timed events of the object system. An event is due at a sim time and is
// addressed to an object; Sim::runEventsUntil runs every due event in order of
// time and, for equal times, of posting, on the main thread. Scheduled script
// calls, timers of other subsystems and console calls made from other threads
// all travel through this queue (see simBase.h for the queue operations).
#pragma once

#include "console/simBase.h"

// Start and stop of the queue (Sim::startSim and Sim::stopSim call them).
class SimEventQueue
{
public:
   static void start();
   static void stop();

   class Access;   // the queue's internals
};

class SimEvent
{
public:
   SimEvent() = default;
   virtual ~SimEvent() = default;

   // Does the event's work with its destination object.
   virtual void process(SimObject* object) = 0;

   U32 getStartTime() const { return mStartTime; }
   U32 getTime() const { return mTime; }
   U32 getSequence() const { return mSequenceCount; }
   SimObject* getDestination() const { return mDestObject; }

   SimEvent(const SimEvent&) = delete;
   SimEvent& operator=(const SimEvent&) = delete;

protected:
   friend class SimEventQueue::Access;

   U32 mStartTime = 0;          // sim time at which it was posted
   U32 mTime = 0;               // sim time at which it is due
   U32 mSequenceCount = 0;      // its handle for scripts
   SimObject* mDestObject = nullptr;

private:
   // Queue bookkeeping.
   U64 mOrder = 0;              // posting order, breaks ties between equal times
   U32 mHeapIndex = 0;
   SimEvent* mObjectPrev = nullptr;   // events of the same destination
   SimEvent* mObjectNext = nullptr;
};

namespace Sim
{
   // Copies a script call's arguments into one block freed with V_FREE: argc
   // pointers followed by every argument text (a null argument becomes "").
   // A negative count is taken as zero.
   char** copyCallArguments(S32 argc, const char** argv);
   // The pass of the event queue now running (each outermost
   // runEventsUntil is one pass, numbered from 1); 0 while none runs.
   U32 currentEventPass();
}

// A scheduled script call: a global function (argv[0] names it) or, with
// onObject, a method on the destination object (argv[0] the method name,
// argv[1] replaced by the object's id). The arguments are copied.
class SimConsoleEvent : public SimEvent
{
public:
   SimConsoleEvent(S32 argc, const char** argv, bool onObject);
   ~SimConsoleEvent() override;

   void process(SimObject* object) override;

   S32 getArgCount() const { return mArgc; }
   const char* const* getArgs() const { return mArgv; }

protected:
   // Makes the call and returns its result text.
   const char* call(SimObject* object);

   S32 mArgc;
   char** mArgv;     // the pointer vector, followed by the argument texts
   bool mOnObject;
};

// Where a thread waiting for a console call on the main thread receives the
// result. Lives on the waiting thread.
class ThreadExecWait
{
public:
   ThreadExecWait();
   ~ThreadExecWait();

   // Blocks until the call has run or has been dropped.
   bool wait();
   // The call's result (copied on the main thread before the wait ends); ""
   // when the call was dropped. Valid as long as this record.
   const char* getResult() const { return mResult ? mResult : ""; }

   // Called on the main thread.
   void setResult(const char* text);
   void signal();

   ThreadExecWait(const ThreadExecWait&) = delete;
   ThreadExecWait& operator=(const ThreadExecWait&) = delete;

private:
   void* mSemaphore;
   char* mResult;
};

// A console call made on another thread: runs the call, hands over its
// result and releases the waiter. An event deleted without running (dropped,
// or queued at shutdown) releases the waiter too, with an empty result.
class SimConsoleThreadExecEvent : public SimConsoleEvent
{
public:
   SimConsoleThreadExecEvent(S32 argc, const char** argv, bool onObject, ThreadExecWait* wait);
   ~SimConsoleThreadExecEvent() override;

   void process(SimObject* object) override;

private:
   ThreadExecWait* mWait;
};

