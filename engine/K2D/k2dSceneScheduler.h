// SceneTimeScheduler: script calls scheduled against a scene graph's own
// clock. Calls wait while the scene is paused and run when its scene time
// reaches them; equal times run in the order they were scheduled. A sim
// event that re-posts itself every interval of sim time wakes the scheduler.
// A call scheduled by a running call for a scene time already reached runs
// at the first update of the event queue's next pass (the next frame), so a
// call that reschedules itself with no delay runs once per frame, as a
// plain zero-delay schedule does.
#pragma once

#include "console/simEvents.h"
#include "console/simObject.h"

class k2dSceneGraph;

// One scheduled item, due at a scene time.
class SceneTimeEvent
{
public:
   SceneTimeEvent() = default;
   virtual ~SceneTimeEvent() = default;
   virtual void process() = 0;
   virtual void deleteSelf() { delete this; }

   F32 time = 0.0f;
   U32 id = 0;
   SceneTimeEvent* next = nullptr;
   SimObjectPtr<SimObject> destination;
   // Scheduled as a method call: dropped when the object is gone by then.
   bool hasDestination = false;
   // Scheduled by a call of the running update for a time it has reached:
   // held for the rest of the event queue's pass it was scheduled in
   // (heldPass; 0 for an update run outside any pass: for the rest of that
   // update).
   bool held = false;
   U32 heldPass = 0;

   SceneTimeEvent(const SceneTimeEvent&) = delete;
   SceneTimeEvent& operator=(const SceneTimeEvent&) = delete;
};

// A script call: argv[0] names the function or method; for a method argv[1]
// is replaced by the object's id when it runs.
class SceneTimeSchedule : public SceneTimeEvent
{
public:
   SceneTimeSchedule(S32 argc, const char** argv);
   ~SceneTimeSchedule() override;
   void process() override;

   S32 getArgc() const { return mArgc; }
   const char* getArg(S32 index) const { return index < mArgc ? mArgv[index] : ""; }

private:
   S32 mArgc = 0;
   // One allocation: the argument pointers, then the strings.
   char** mArgv = nullptr;
};

class SceneTimeScheduler : public SimObject
{
   typedef SimObject Parent;

public:
   SceneTimeScheduler();
   explicit SceneTimeScheduler(k2dSceneGraph* graph);
   ~SceneTimeScheduler() override;
   DECLARE_CONOBJECT(SceneTimeScheduler);

   bool onAdd() override;
   void onRemove() override;

   // Takes the event; its id is returned.
   U32 schedule(F32 time, SimObject* destination, SceneTimeEvent* event);
   bool isPending(U32 id) const;
   // -1 when no event has the id.
   F32 getTimeLeft(U32 id) const;
   // Unlinks and deletes without running; false when not found.
   bool cancel(U32 id);
   // Runs the event now, then cancels it.
   bool force(U32 id);
   // The update: runs what is due, re-posts, checks the graph's field.
   void update();
   // Posts the next update event at the current sim time + delay.
   void postUpdate(U32 delay);

   k2dSceneGraph* getSceneGraph() const;

   // Shared by all schedulers.
   static U32 getInterval();
   static void setInterval(S32 milliseconds);
   static U32 getRunCounter();
   static void setRunCounter(U32 count);

   // The scheduler named by the graph's "scheduler" field, or null.
   static SceneTimeScheduler* forGraph(k2dSceneGraph* graph);

   SceneTimeScheduler(const SceneTimeScheduler&) = delete;
   SceneTimeScheduler& operator=(const SceneTimeScheduler&) = delete;

private:
   SceneTimeEvent* find(U32 id) const;
   SceneTimeEvent* unlink(U32 id);

   SceneTimeEvent* mEvents = nullptr;
   SimObjectPtr<SimObject> mSceneGraph;
   // While update runs the due calls: the scene time they are due by.
   bool mUpdating = false;
   F32 mUpdateTime = 0.0f;
};

class SchedulerUpdateEvent : public SimEvent
{
public:
   void process(SimObject* object) override;
};
