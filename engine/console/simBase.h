// The object system's global interface: start and stop, object lookup by
// name, id and path, the well-known sets and groups, and the sim clock with
// its queue of timed events.
//
// Registered objects are SimObjects (simObject.h); sets and groups are in
// simSet.h, datablocks in simDataBlock.h, events in simEvents.h.
#pragma once

#include "platform/types.h"

class SimObject;
class SimSet;
class SimGroup;
class SimDataBlockGroup;
class SimEvent;
class ScriptNumbers;

// Object id. 0 means none; datablocks take 3 to 1026, other objects 1027 up,
// the root group 0xFFFFFFFF.
typedef U32 SimId;

enum SimObjectIdRange : U32
{
   DataBlockObjectIdFirst = 3,
   DataBlockObjectIdLast = 1026,
   DynamicObjectIdFirst = 1027,
   RootGroupId = 0xFFFFFFFFu,
};

namespace Sim
{
   // ---- start and stop
   // Starts the event queue, builds the id and name tables, the root group
   // "RootGroup" and the named sets and groups.
   void startSim();
   // Deletes the root group (and so every object), the tables and the events
   // still queued (without running them).
   void stopSim();
   bool isStarted();

   // ---- lookup
   // A name, a decimal id or a '/' path (from the root group when it begins
   // with '/'). Null when nothing matches.
   SimObject* lookupObject(const char* text);
   SimObject* objectById(SimId id);
   // The next id of the ordinary-object counter (and advances it).
   SimId takeNextObjectId();
   SimId peekNextObjectId();

   SimGroup* rootGroup();
   SimDataBlockGroup* dataBlockGroup();

   // The named sets and groups (null before start-up and after shutdown).
   SimSet* activeActionMapSet();
   SimSet* ghostAlwaysSet();
   SimSet* lightSet();
   SimSet* wayPointSet();
   SimSet* fxReplicatorSet();
   SimSet* fxFoliageSet();
   SimGroup* actionMapGroup();
   SimGroup* clientGroup();
   SimGroup* guiGroup();
   SimGroup* scriptClassGroup();
   SimGroup* guiDataGroup();
   SimGroup* tcpGroup();
   SimGroup* clientConnectionGroup();
   SimGroup* chunkFileGroup();

   // ---- timed events (any thread may post; events run on the main thread)
   // Queues the event, due at the given sim time, addressed to the object.
   // Returns its sequence number; 0 (and the event deleted) without a
   // destination. The queue owns the event from now on.
   U32 queueEvent(SimObject* destination, SimEvent* event, U32 time);
   // The delay of a call a script schedules, in ms, through the number
   // door: a number that is none (NaN, an infinity, past the float range)
   // is refused there; a negative one is 0 (now) and a larger one than the
   // clock holds is 2^31 - 1.
   U32 scheduleDelay(ScriptNumbers& numbers, const char* text);
   // Unlinks and deletes the queued event with that number, if any.
   void dropEvent(U32 sequence);
   // Unlinks and deletes every queued event addressed to the object.
   void dropObjectEvents(SimObject* object);
   bool isEventPending(U32 sequence);
   U32 eventTimeLeft(U32 sequence);
   U32 eventDuration(U32 sequence);
   U32 eventTimeSinceStart(U32 sequence);
   // Runs every event due at or before the target, in order of time and, for
   // equal times, of posting; then the sim time is the target.
   void runEventsUntil(U32 targetTime);
   // runEventsUntil(current sim time + milliseconds).
   void advanceBy(U32 milliseconds);
   U32 getCurrentTime();
   U32 targetTime();
   // Number of events queued.
   U32 pendingEventCount();

   // Runs the global function argv[0] on the main thread on behalf of another
   // thread: queues the call for the current sim time and waits until the
   // main thread has run it. The result text stays valid on the calling thread
   // until its next call of this function. "" when the call was dropped.
   const char* executeOnMainThread(S32 argc, const char** argv);

   // Counts the objects that have left the id table (deleted, unregistered
   // or renumbered): code holding an object across script calls looks it up
   // again only when this has moved.
   U32 removalCount();
   // Moves whenever an object enters or leaves the id table or a name table
   // (registration, deletion, renaming) and when the tables are made or
   // dropped: a look-up by name or id remembered at one value gives the same
   // object as a fresh one while the value stands.
   U32 tableChangeCount();

   // Other names of the same operations.
   inline SimObject* findObject(const char* text) { return lookupObject(text); }
   inline SimObject* findObject(SimId id) { return objectById(id); }
   inline SimGroup* getRootGroup() { return rootGroup(); }
   inline SimDataBlockGroup* getDataBlockGroup() { return dataBlockGroup(); }
   inline U32 postEvent(SimObject* destination, SimEvent* event, U32 time)
   {
      return queueEvent(destination, event, time);
   }
   inline void cancelEvent(U32 sequence) { dropEvent(sequence); }
   inline U32 getSimTime() { return getCurrentTime(); }
   inline void advanceToTime(U32 targetTime) { runEventsUntil(targetTime); }
   inline void advanceTime(U32 milliseconds) { advanceBy(milliseconds); }

   // Typed lookups: the object, when it exists and is a T.
   template <class T>
   bool findObject(const char* text, T*& out)
   {
      out = dynamic_cast<T*>(lookupObject(text));
      return out != nullptr;
   }
   template <class T>
   bool findObject(SimId id, T*& out)
   {
      out = dynamic_cast<T*>(objectById(id));
      return out != nullptr;
   }
}
