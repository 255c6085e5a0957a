// The sim clock and its queue of timed events.
//
// Events are kept in a binary heap ordered by due time and, for equal times,
// by posting order, so posting and running cost O(log n) each. Sequence
// numbers map to events through a hash table (cancel and the queries), and
// each destination object's events are chained so that unregistering an
// object drops its events without scanning the queue. Every operation holds
// the queue's re-entrant mutex, which is also held while events run.
//
// An event posted while events run, for a time not after the running one's
// (a delay of 0 or less), waits for the next pass: it is parked when it
// comes up and queued again, due at the time the pass reached, when the
// pass ends. A zero-delay event that posts itself again therefore runs once
// per pass instead of keeping the pass from ending.
#include "console/simEvents.h"

#include "console/console.h"
#include "console/simObject.h"
#include "console/simSet.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformString.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
   struct EventQueueState
   {
      void* mutex = nullptr;
      U32 currentTime = 0;
      U32 targetTime = 0;
      U32 nextSequence = 1;
      U64 nextOrder = 0;
      // The heap keeps each event's keys beside it, so ordering never has to
      // touch the events themselves.
      struct HeapEntry
      {
         U32 time;
         U64 order;
         SimEvent* event;
         U32 pass;   // the pass it was posted in for a time already reached, else 0
      };
      std::vector<HeapEntry> heap;
      // Passes under way (passes nest when an event advances the clock), the
      // number of the outermost one, and the events it parked.
      U32 passDepth = 0;
      U32 passNumber = 0;
      std::vector<HeapEntry> parked;
      std::unordered_map<U32, SimEvent*> bySequence;
      std::unordered_map<SimObject*, SimEvent*> byObject;   // first event of each destination
   };

   EventQueueState gQueue;
}

// Queue internals; a friend of SimEvent.
class SimEventQueue::Access
{
public:
   typedef EventQueueState::HeapEntry Entry;

   static bool before(const Entry& a, const Entry& b)
   {
      if (a.time != b.time)
         return a.time < b.time;
      return a.order < b.order;
   }

   static void place(const Entry& entry, U32 index)
   {
      gQueue.heap[index] = entry;
      entry.event->mHeapIndex = index;
   }

   static void siftUp(U32 index)
   {
      Entry entry = gQueue.heap[index];
      while (index > 0)
      {
         U32 parent = (index - 1) / 2;
         if (!before(entry, gQueue.heap[parent]))
            break;
         place(gQueue.heap[parent], index);
         index = parent;
      }
      place(entry, index);
   }

   static void siftDown(U32 index)
   {
      U32 count = U32(gQueue.heap.size());
      Entry entry = gQueue.heap[index];
      for (;;)
      {
         U32 child = index * 2 + 1;
         if (child >= count)
            break;
         if (child + 1 < count && before(gQueue.heap[child + 1], gQueue.heap[child]))
            child++;
         if (!before(gQueue.heap[child], entry))
            break;
         place(gQueue.heap[child], index);
         index = child;
      }
      place(entry, index);
   }

   // Heap index of a parked event.
   static const U32 Parked = 0xFFFFFFFFu;

   static void pushHeap(const Entry& entry)
   {
      gQueue.heap.push_back(entry);
      siftUp(U32(gQueue.heap.size() - 1));
   }

   static void removeHeapAt(U32 index)
   {
      Entry last = gQueue.heap.back();
      gQueue.heap.pop_back();
      if (index < gQueue.heap.size())
      {
         place(last, index);
         siftDown(index);
         siftUp(last.event->mHeapIndex);
      }
   }

   static void push(SimEvent* event, U32 pass)
   {
      pushHeap(Entry{event->mTime, event->mOrder, event, pass});

      gQueue.bySequence[event->mSequenceCount] = event;

      SimEvent*& head = gQueue.byObject[event->mDestObject];
      event->mObjectPrev = nullptr;
      event->mObjectNext = head;
      if (head)
         head->mObjectPrev = event;
      head = event;
   }

   // Takes a queued event out of the heap and both indexes.
   static void unlink(SimEvent* event)
   {
      if (event->mHeapIndex == Parked)
      {
         for (std::size_t i = 0; i < gQueue.parked.size(); i++)
            if (gQueue.parked[i].event == event)
            {
               gQueue.parked.erase(gQueue.parked.begin() + std::ptrdiff_t(i));
               break;
            }
      }
      else
         removeHeapAt(event->mHeapIndex);

      gQueue.bySequence.erase(event->mSequenceCount);

      if (event->mObjectPrev)
         event->mObjectPrev->mObjectNext = event->mObjectNext;
      else
      {
         auto found = gQueue.byObject.find(event->mDestObject);
         if (found != gQueue.byObject.end())
         {
            if (event->mObjectNext)
               found->second = event->mObjectNext;
            else
               gQueue.byObject.erase(found);
         }
      }
      if (event->mObjectNext)
         event->mObjectNext->mObjectPrev = event->mObjectPrev;
      event->mObjectPrev = event->mObjectNext = nullptr;
   }

   static SimEvent* findQueued(U32 sequence)
   {
      auto found = gQueue.bySequence.find(sequence);
      return found == gQueue.bySequence.end() ? nullptr : found->second;
   }

   static void setQueued(SimEvent* event, SimObject* destination, U32 time, U32 sequence)
   {
      event->mTime = time;
      event->mDestObject = destination;
      event->mSequenceCount = sequence;
      event->mStartTime = gQueue.currentTime;
      event->mOrder = gQueue.nextOrder++;
   }

   // Takes the first event of the heap aside until the pass ends.
   static void parkFront()
   {
      Entry front = gQueue.heap.front();
      removeHeapAt(0);
      front.event->mHeapIndex = Parked;
      gQueue.parked.push_back(front);
   }

   // Queues the parked events again, due now, in their posting order.
   static void unparkAll()
   {
      std::vector<Entry> parked;
      parked.swap(gQueue.parked);
      for (Entry& entry : parked)
      {
         entry.time = entry.event->mTime = gQueue.currentTime;
         entry.pass = 0;
         pushHeap(entry);
      }
   }

   static U32 timeOf(const SimEvent* event) { return event->mTime; }
   static U32 startOf(const SimEvent* event) { return event->mStartTime; }
   static SimObject* destinationOf(const SimEvent* event) { return event->mDestObject; }
};

typedef SimEventQueue::Access QueueAccess;

// ---------------------------------------------------------------------------
// Start and stop

void SimEventQueue::start()
{
   if (!gQueue.mutex)
      gQueue.mutex = Mutex::create();
   MutexLocker lock(gQueue.mutex);
   gQueue.currentTime = 0;
   gQueue.targetTime = 0;
   gQueue.nextSequence = 1;
   gQueue.nextOrder = 0;
}

void SimEventQueue::stop()
{
   if (!gQueue.mutex)
      return;
   {
      MutexLocker lock(gQueue.mutex);
      std::vector<EventQueueState::HeapEntry> events;
      events.swap(gQueue.heap);
      events.insert(events.end(), gQueue.parked.begin(), gQueue.parked.end());
      gQueue.parked.clear();
      gQueue.bySequence.clear();
      gQueue.byObject.clear();
      for (const EventQueueState::HeapEntry& entry : events)
         delete entry.event;
   }
   Mutex::destroy(gQueue.mutex);
   gQueue.mutex = nullptr;
}

// ---------------------------------------------------------------------------
// Sim operations

U32 Sim::queueEvent(SimObject* destination, SimEvent* event, U32 time)
{
   if (!event)
      return 0;
   if (!destination || !gQueue.mutex)
   {
      delete event;
      return 0;
   }
   MutexLocker lock(gQueue.mutex);
   U32 sequence = gQueue.nextSequence++;
   if (gQueue.nextSequence == 0)
      gQueue.nextSequence = 1;
   QueueAccess::setQueued(event, destination, time, sequence);
   // Posted by a running event for a time the pass has reached: next pass.
   const bool reached = gQueue.passDepth > 0 && !(time > gQueue.currentTime);
   QueueAccess::push(event, reached ? gQueue.passNumber : 0);
   return sequence;
}

void Sim::dropEvent(U32 sequence)
{
   if (!gQueue.mutex)
      return;
   MutexLocker lock(gQueue.mutex);
   SimEvent* event = QueueAccess::findQueued(sequence);
   if (!event)
      return;
   QueueAccess::unlink(event);
   delete event;
}

void Sim::dropObjectEvents(SimObject* object)
{
   if (!gQueue.mutex || !object)
      return;
   MutexLocker lock(gQueue.mutex);
   for (;;)
   {
      auto found = gQueue.byObject.find(object);
      if (found == gQueue.byObject.end())
         return;
      SimEvent* event = found->second;
      QueueAccess::unlink(event);
      delete event;
   }
}

bool Sim::isEventPending(U32 sequence)
{
   if (!gQueue.mutex)
      return false;
   MutexLocker lock(gQueue.mutex);
   return QueueAccess::findQueued(sequence) != nullptr;
}

U32 Sim::eventTimeLeft(U32 sequence)
{
   if (!gQueue.mutex)
      return 0;
   MutexLocker lock(gQueue.mutex);
   SimEvent* event = QueueAccess::findQueued(sequence);
   return event ? QueueAccess::timeOf(event) - gQueue.currentTime : 0;
}

U32 Sim::eventDuration(U32 sequence)
{
   if (!gQueue.mutex)
      return 0;
   MutexLocker lock(gQueue.mutex);
   SimEvent* event = QueueAccess::findQueued(sequence);
   return event ? QueueAccess::timeOf(event) - QueueAccess::startOf(event) : 0;
}

U32 Sim::eventTimeSinceStart(U32 sequence)
{
   if (!gQueue.mutex)
      return 0;
   MutexLocker lock(gQueue.mutex);
   SimEvent* event = QueueAccess::findQueued(sequence);
   return event ? gQueue.currentTime - QueueAccess::startOf(event) : 0;
}

void Sim::runEventsUntil(U32 targetTime)
{
   if (!gQueue.mutex)
      return;
   MutexLocker lock(gQueue.mutex);
   gQueue.targetTime = targetTime;
   if (gQueue.passDepth++ == 0 && ++gQueue.passNumber == 0)
      gQueue.passNumber = 1;
   while (!gQueue.heap.empty() && gQueue.heap.front().time <= targetTime)
   {
      if (gQueue.heap.front().pass == gQueue.passNumber)
      {
         QueueAccess::parkFront();
         continue;
      }
      SimEvent* event = gQueue.heap.front().event;
      QueueAccess::unlink(event);
      gQueue.currentTime = QueueAccess::timeOf(event);
      SimObject* destination = QueueAccess::destinationOf(event);
      if (destination && !destination->isDeleted())
         event->process(destination);
      delete event;
   }
   gQueue.currentTime = targetTime;
   if (--gQueue.passDepth == 0)
      QueueAccess::unparkAll();
}

void Sim::advanceBy(U32 milliseconds)
{
   runEventsUntil(getCurrentTime() + milliseconds);
}

U32 Sim::getCurrentTime()
{
   if (!gQueue.mutex)
      return gQueue.currentTime;
   MutexLocker lock(gQueue.mutex);
   return gQueue.currentTime;
}

U32 Sim::targetTime()
{
   if (!gQueue.mutex)
      return gQueue.targetTime;
   MutexLocker lock(gQueue.mutex);
   return gQueue.targetTime;
}

U32 Sim::currentEventPass()
{
   if (!gQueue.mutex)
      return 0;
   MutexLocker lock(gQueue.mutex);
   return gQueue.passDepth > 0 ? gQueue.passNumber : 0;
}

U32 Sim::pendingEventCount()
{
   if (!gQueue.mutex)
      return 0;
   MutexLocker lock(gQueue.mutex);
   return U32(gQueue.heap.size() + gQueue.parked.size());
}

const char* Sim::executeOnMainThread(S32 argc, const char** argv)
{
   if (Con::isMainThread())
      return Con::execute(argc, argv);

   thread_local std::string result;
   {
      ThreadExecWait wait;
      SimConsoleThreadExecEvent* event = V_NEW SimConsoleThreadExecEvent(argc, argv, false, &wait);
      Sim::queueEvent(Sim::rootGroup(), event, Sim::getCurrentTime());
      wait.wait();
      result.assign(wait.getResult());
   }
   return result.c_str();
}

// ---------------------------------------------------------------------------
// SimConsoleEvent

char** Sim::copyCallArguments(S32 argc, const char** argv)
{
   const S32 count = argc > 0 ? argc : 0;
   // One block: the pointer vector, then every argument text.
   std::size_t size = sizeof(char*) * std::size_t(count);
   for (S32 i = 0; i < count; i++)
      size += strLength(argv[i] ? argv[i] : "") + 1;
   char** block = static_cast<char**>(V_ALLOC(size ? size : 1));
   char* text = reinterpret_cast<char*>(block + count);
   for (S32 i = 0; i < count; i++)
   {
      const char* arg = argv[i] ? argv[i] : "";
      std::size_t length = strLength(arg);
      memCopy(text, arg, length + 1);
      block[i] = text;
      text += length + 1;
   }
   return block;
}

SimConsoleEvent::SimConsoleEvent(S32 argc, const char** argv, bool onObject)
   : mArgc(argc > 0 ? argc : 0), mArgv(Sim::copyCallArguments(argc, argv)), mOnObject(onObject)
{
}

SimConsoleEvent::~SimConsoleEvent()
{
   V_FREE(mArgv);
}

const char* SimConsoleEvent::call(SimObject* object)
{
   if (mArgc < 1)
      return "";
   const char** argv = const_cast<const char**>(mArgv);
   if (mOnObject)
      return Con::execute(object, mArgc, argv);
   return Con::execute(mArgc, argv);
}

void SimConsoleEvent::process(SimObject* object)
{
   call(object);
}

// ---------------------------------------------------------------------------
// Cross-thread calls

ThreadExecWait::ThreadExecWait() : mSemaphore(Semaphore::create(0)), mResult(nullptr)
{
}

ThreadExecWait::~ThreadExecWait()
{
   Semaphore::destroy(mSemaphore);
   if (mResult)
      V_FREE(mResult);
}

bool ThreadExecWait::wait()
{
   return Semaphore::acquire(mSemaphore, true);
}

void ThreadExecWait::setResult(const char* text)
{
   char* copy = V_STRDUP(text ? text : "");
   if (mResult)
      V_FREE(mResult);
   mResult = copy;
}

void ThreadExecWait::signal()
{
   Semaphore::release(mSemaphore);
}

SimConsoleThreadExecEvent::SimConsoleThreadExecEvent(S32 argc, const char** argv, bool onObject,
                                                     ThreadExecWait* wait)
   : SimConsoleEvent(argc, argv, onObject), mWait(wait)
{
}

SimConsoleThreadExecEvent::~SimConsoleThreadExecEvent()
{
   // Never run (cancelled, or still queued at shutdown): let the caller go.
   if (mWait)
      mWait->signal();
}

void SimConsoleThreadExecEvent::process(SimObject* object)
{
   const char* result = call(object);
   if (mWait)
   {
      mWait->setResult(result);
      ThreadExecWait* wait = mWait;
      mWait = nullptr;
      wait->signal();
   }
}
