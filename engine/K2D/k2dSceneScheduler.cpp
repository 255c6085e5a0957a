// The scene-time scheduler and its script interface.
#include "K2D/k2dSceneScheduler.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps script calls in a singly linked list sorted by scene time and runs those that have come
// due. initScheduler creates a scheduler, registers it, posts its first update and stores its id
// in the graph's field, through which the other script functions find it again. From then on a
// SchedulerUpdateEvent leads to update(), which runs the due calls and posts the next event, so
// the chain lasts until an update returns early. Event ids, the update interval and the run
// counter are shared by all schedulers.
IMPLEMENT_CONOBJECT(SceneTimeScheduler);

namespace
{
   // Starts at 1, which leaves 0 free for the script functions to return when nothing was
   // scheduled.
   U32 gNextEventId = 1;
   // Sim milliseconds between two updates; setInterval keeps it above zero.
   S32 gIntervalMs = 1;
   // Counts the updates of all schedulers together, and leaves out those that return early.
   U32 gRunCounter = 0;

   InternedString schedulerField()
   {
      return gStringTable->intern("scheduler");
   }
}

//-----------------------------------------------------------------------------
// Scheduled calls.

SceneTimeSchedule::SceneTimeSchedule(S32 argc, const char** argv) : mArgc(argc > 0 ? argc : 0)
{
   PROFILE_SCOPE(SceneTimeSchedule_alloc);
   // The strings are copied because the call runs long after the caller's argument array may be
   // gone. A negative argc has become 0 by now.
   mArgv = Sim::copyCallArguments(mArgc, argv);
}

SceneTimeSchedule::~SceneTimeSchedule()
{
   // One free is enough, since the pointers and the strings share a single block.
   V_FREE(mArgv);
}

void SceneTimeSchedule::process()
{
   if (mArgc < 1)
      return;
   const char** argv = const_cast<const char**>(mArgv);
   if (SimObject* object = destination.get())
      Con::execute(object, mArgc, argv);
   else if (!hasDestination)
      Con::execute(mArgc, argv);
   // A method call whose object was deleted meanwhile is dropped: it is not
   // turned into a call of a global function of the same name.
}

//-----------------------------------------------------------------------------
// The scheduler.

SceneTimeScheduler::SceneTimeScheduler() = default;

SceneTimeScheduler::SceneTimeScheduler(k2dSceneGraph* graph)
{
   mSceneGraph = graph;
}

// Calls still waiting are deleted without being run. The head moves on before each deletion, so
// the list does not point at a deleted event.
SceneTimeScheduler::~SceneTimeScheduler()
{
   while (mEvents)
   {
      SceneTimeEvent* event = mEvents;
      mEvents = event->next;
      event->deleteSelf();
   }
}

bool SceneTimeScheduler::onAdd()
{
   // The graph is set by the constructor that takes one. A scheduler made with the default
   // constructor has none and is refused here, before the parent registers it.
   if (mSceneGraph.isNull())
   {
      Con::error("SceneTimeScheduler::onAdd() - Error! This object has to be created through "
                 "\"initSceneTimeScheduler()\" to work properly!");
      return false;
   }
   return Parent::onAdd();
}

void SceneTimeScheduler::onRemove()
{
   Parent::onRemove();
}

k2dSceneGraph* SceneTimeScheduler::getSceneGraph() const
{
   return static_cast<k2dSceneGraph*>(mSceneGraph.get());
}

// Takes an absolute scene time; the script functions add the current scene time before they call
// it.
U32 SceneTimeScheduler::schedule(F32 time, SimObject* destination, SceneTimeEvent* event)
{
   event->time = time;
   event->destination = destination;
   event->hasDestination = destination != nullptr;
   event->id = gNextEventId++;
   // Matters when a running call schedules another. With the update at scene time 10, a new call
   // for 10 or 9.5 is held, while one for 12 is not, as this update would not reach it anyway.
   event->held = mUpdating && !(time > mUpdateTime);
   event->heldPass = event->held ? Sim::currentEventPass() : 0;
   SceneTimeEvent** link = &mEvents;
   // Passes entries of an equal time, so they keep the order they were scheduled in: a new 2 put
   // into 1, 2, 5 lands between 2 and 5. update() relies on this sorting to stop early.
   while (*link && !((*link)->time > time))
      link = &(*link)->next;
   event->next = *link;
   *link = event;
   return event->id;
}

SceneTimeEvent* SceneTimeScheduler::find(U32 id) const
{
   for (SceneTimeEvent* e = mEvents; e; e = e->next)
      if (e->id == id)
         return e;
   return nullptr;
}

// Takes the event out of the list without deleting it; the caller then owns it.
SceneTimeEvent* SceneTimeScheduler::unlink(U32 id)
{
   for (SceneTimeEvent** link = &mEvents; *link; link = &(*link)->next)
      if ((*link)->id == id)
      {
         SceneTimeEvent* event = *link;
         *link = event->next;
         event->next = nullptr;
         return event;
      }
   return nullptr;
}

bool SceneTimeScheduler::isPending(U32 id) const
{
   return find(id) != nullptr;
}

F32 SceneTimeScheduler::getTimeLeft(U32 id) const
{
   SceneTimeEvent* event = find(id);
   k2dSceneGraph* graph = getSceneGraph();
   if (!event)
      return -1.0f;
   // An event due at 12.5 gives 2.5 when the scene time is 10. If the graph is gone, the due time
   // itself is returned.
   return event->time - (graph ? graph->getSceneTime() : 0.0f);
}

bool SceneTimeScheduler::cancel(U32 id)
{
   SceneTimeEvent* event = unlink(id);
   if (!event)
      return false;
   event->deleteSelf();
   return true;
}

bool SceneTimeScheduler::force(U32 id)
{
   SceneTimeEvent* event = find(id);
   if (!event)
      return false;
   // The call may delete this scheduler (through script): hold on by id.
   const SimId selfId = getId();
   event->process();
   // If the call deleted the scheduler, its destructor has already deleted the event, so no member
   // may be touched from here on.
   if (Sim::objectById(selfId) != this)
      return false;
   return cancel(id);
}

void SceneTimeScheduler::postUpdate(U32 delay)
{
   Sim::queueEvent(this, V_NEW SchedulerUpdateEvent, Sim::getCurrentTime() + delay);
}

void SceneTimeScheduler::update()
{
   k2dSceneGraph* graph = getSceneGraph();
   if (!graph)
   {
      Con::warn("SceneTimeScheduler: No SceneGraph! Committing suicide now.");
      // Returning without a new post ends the chain of updates.
      dispose();
      return;
   }
   // Ids are kept because the calls below may delete the scheduler or the graph, and a lookup by
   // id shows whether they still exist.
   const SimId selfId = getId();
   const SimId graphId = graph->getId();
   const F32 now = graph->getSceneTime();
   const U32 pass = Sim::currentEventPass();
   // A hold from an earlier pass no longer counts, so such a call runs in this update.
   auto isHeld = [pass](const SceneTimeEvent* e) { return e->held && (e->heldPass == 0 || e->heldPass == pass); };
   mUpdating = true;
   mUpdateTime = now;
   for (;;)
   {
      // The first due call that was not scheduled during this pass.
      SceneTimeEvent** link = &mEvents;
      // Starts from the head each time, since the call just run may have added or cancelled
      // entries. Held calls that are due are stepped over, and the first entry later than now ends
      // the search.
      while (*link && !((*link)->time > now) && isHeld(*link))
         link = &(*link)->next;
      if (!*link || (*link)->time > now)
         break;
      // Unlinked before it runs, so a call that cancels its own id finds nothing and cannot delete
      // the event under itself.
      SceneTimeEvent* event = *link;
      *link = event->next;
      event->next = nullptr;
      event->process();
      // The event left the list earlier, so it must be deleted here even when the scheduler's
      // destructor has run meanwhile.
      event->deleteSelf();
      // A call may have deleted the scheduler itself.
      if (Sim::objectById(selfId) != this)
         return;
   }
   mUpdating = false;
   // Held for this update only, or for a pass that has ended.
   for (SceneTimeEvent* e = mEvents; e; e = e->next)
      if (e->held && (e->heldPass == 0 || e->heldPass != pass))
         e->held = false;
   // Posted after the calls have run, so an interval changed by one of them counts for the very
   // next update.
   postUpdate(U32(gIntervalMs));
   gRunCounter++;
   if ((gRunCounter & 1024u) == 0)
   {
      // Looked up again because a call may have deleted the graph, which would leave the earlier
      // pointer dangling.
      graph = dynamic_cast<k2dSceneGraph*>(Sim::objectById(graphId));
      if (!graph || forGraph(graph) != this)
      {
         Con::warn("SceneTimeScheduler: Detected Corruption in SceneGraph %d! Committing suicide now.", S32(graphId));
         dispose();
      }
   }
}

U32 SceneTimeScheduler::getInterval()
{
   return U32(gIntervalMs);
}

void SceneTimeScheduler::setInterval(S32 milliseconds)
{
   // A zero interval would re-post the update at the same sim time for
   // ever; negative ones likewise are refused.
   if (milliseconds > 0)
      gIntervalMs = milliseconds;
}

U32 SceneTimeScheduler::getRunCounter()
{
   return gRunCounter;
}

void SceneTimeScheduler::setRunCounter(U32 count)
{
   gRunCounter = count;
}

SceneTimeScheduler* SceneTimeScheduler::forGraph(k2dSceneGraph* graph)
{
   if (!graph)
      return nullptr;
   const char* text = graph->getFieldText(schedulerField(), nullptr);
   if (!text || !text[0])
      return nullptr;
   // Gives null when the text finds no object or one of another type, so a field left over from a
   // deleted scheduler counts as no scheduler.
   return dynamic_cast<SceneTimeScheduler*>(Sim::lookupObject(text));
}

void SchedulerUpdateEvent::process(SimObject* object)
{
   if (SceneTimeScheduler* scheduler = dynamic_cast<SceneTimeScheduler*>(object))
      scheduler->update();
}

//-----------------------------------------------------------------------------
// Script interface.

namespace
{
   SceneTimeScheduler* schedulerOrWarn(k2dSceneGraph* graph, const char* method)
   {
      SceneTimeScheduler* scheduler = SceneTimeScheduler::forGraph(graph);
      if (!scheduler)
         Con::warn("%s - Warning! Scheduler not initialized or corrupted!", method);
      return scheduler;
   }

   // Schedules (command, object id, further arguments) on the object.
   U32 scheduleOnObject(SceneTimeScheduler* scheduler, k2dSceneGraph* graph, F32 time, SimObject* object,
                        S32 argc, const char** argv)
   {
      // Slot 1 is made free for the object's id: "move", "3" on object 1234 becomes "move",
      // "1234", "3". The vector may be local, since SceneTimeSchedule copies the strings.
      Vector<const char*> args;
      args.push_back(argv[0]);
      args.push_back(object->idText());
      for (S32 i = 1; i < argc; i++)
         args.push_back(argv[i]);
      return scheduler->schedule(graph->getSceneTime() + time, object,
                                 V_NEW SceneTimeSchedule(S32(args.size()), args.address()));
   }
}

// Zero or a negative number leaves the old interval in place.
ConsoleFunction(setSceneTimeSchedulerInterval, void, 2, 2, "")
{
   SceneTimeScheduler::setInterval(strToInt(argv[1]));
}

ConsoleFunction(getSceneTimeSchedulerInterval, S32, 1, 1, "")
{
   return S32(SceneTimeScheduler::getInterval());
}

ConsoleMethod(k2dSceneGraph, initScheduler, void, 2, 2, "k2dSceneGraph::initScheduler() - Inits the scene time scheduler")
{
   // A field that still finds a scheduler stops the call here, which prevents a second one for the
   // same graph. A stale field is replaced further down.
   const char* text = object->getFieldText(schedulerField(), nullptr);
   if (text && text[0])
   {
      if (SceneTimeScheduler::forGraph(object))
      {
         Con::warn("k2dSceneGraph::initScheduler() - Warning! There already is a SceneTimeScheduler for this "
                   "scenegraph!");
         return;
      }
      Con::warn("k2dSceneGraph::initScheduler() - Warning! Existing SceneTimeScheduler for this scenegraph might "
                "have been corrupted! Scheduler re-created.");
   }
   SceneTimeScheduler* scheduler = V_NEW SceneTimeScheduler(object);
   if (!scheduler->addToSim())
   {
      scheduler->dispose();
      return;
   }
   // With no delay the first update is due at the current sim time; later ones follow at the
   // interval.
   scheduler->postUpdate(0);
   object->setFieldText(schedulerField(), nullptr, scheduler->idText());
}

ConsoleMethod(k2dSceneGraph, sceneSchedule, S32, 5, 0,
              "(time, refObject|0, command, <arg1...argN>) - Schedules a call in scene time.")
{
   // The time is a number; the command and its arguments are any texts.
   ScriptNumbers numbers("k2dSceneGraph", argv);
   const F32 time = numbers.f32(argv[2]);
   if (!numbers.ok())
      return 0;
   SceneTimeScheduler* scheduler = schedulerOrWarn(object, "k2dSceneGraph::sceneSchedule()");
   if (!scheduler)
      return 0;
   SimObject* destination = nullptr;
   if (std::strcmp(argv[3], "0") != 0)
      destination = Sim::lookupObject(argv[3]);
   // The command starts at argv[4], after the function name, the graph, the time and the reference
   // object. With argc 6 the stored call has two strings, the command and one argument.
   return S32(scheduler->schedule(object->getSceneTime() + time, destination,
                                  V_NEW SceneTimeSchedule(argc - 4, argv + 4)));
}

ConsoleMethod(k2dSceneGraph, sceneEventPending, bool, 3, 3, "k2dSceneGraph::sceneEventPending(%id)")
{
   // The id's text is checked before it is converted, and a refused one answers false without a
   // search.
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   SceneTimeScheduler* scheduler = schedulerOrWarn(object, "k2dSceneGraph::sceneEventPending()");
   return scheduler && scheduler->isPending(U32(strToInt(argv[2])));
}

// Text refused as an id gives 0, while a missing scheduler or an unknown id gives -1.
ConsoleMethod(k2dSceneGraph, sceneGetEventTimeLeft, F32, 3, 3, "k2dSceneGraph::sceneGetEventTimeLeft(%id)")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   SceneTimeScheduler* scheduler = schedulerOrWarn(object, "k2dSceneGraph::sceneGetEventTimeLeft()");
   return scheduler ? scheduler->getTimeLeft(U32(strToInt(argv[2]))) : -1.0f;
}

ConsoleMethod(k2dSceneGraph, sceneKillEvent, bool, 3, 3, "k2dSceneGraph::scenekillEvent(%id)")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   SceneTimeScheduler* scheduler = schedulerOrWarn(object, "k2dSceneGraph::sceneKillEvent()");
   return scheduler && scheduler->cancel(U32(strToInt(argv[2])));
}

// Also answers false when the event did run but its call deleted the scheduler.
ConsoleMethod(k2dSceneGraph, sceneForceEvent, bool, 3, 3, "k2dSceneGraph::sceneForceEvent(%id)")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   SceneTimeScheduler* scheduler = schedulerOrWarn(object, "k2dSceneGraph::sceneForceEvent()");
   return scheduler && scheduler->force(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dSceneObject, sceneSchedule, S32, 4, 0, "object.schedule(time, command, <arg1...argN>);")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   const F32 time = numbers.f32(argv[2]);
   if (!numbers.ok())
      return 0;
   // The object's own graph supplies the clock, so the script passes no graph and the command is
   // already at argv[3].
   k2dSceneGraph* graph = object->getSceneGraph();
   if (!graph)
   {
      Con::warn("k2dSceneObject::sceneSchedule() - Warning! k2dSceneObject must be attached to a k2dSceneGraph!");
      return 0;
   }
   SceneTimeScheduler* scheduler = schedulerOrWarn(graph, "k2dSceneObject::sceneSchedule()");
   if (!scheduler)
      return 0;
   return S32(scheduleOnObject(scheduler, graph, time, object, argc - 3, argv + 3));
}

ConsoleMethod(SimObject, sceneSchedule, S32, 5, 0,
              "object.schedule(time, referenceSceneGraph, command, <arg1...argN>);")
{
   ScriptNumbers numbers("SimObject", argv);
   const F32 time = numbers.f32(argv[2]);
   if (!numbers.ok())
      return 0;
   // A plain SimObject has no graph of its own here, so the script names the one whose clock is
   // used, which moves the command to argv[4].
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject(argv[3]));
   if (!graph)
   {
      Con::warn("SimObject::sceneSchedule() - Reference SceneGraph (%s) not found!", argv[3]);
      return 0;
   }
   SceneTimeScheduler* scheduler = schedulerOrWarn(graph, "SimObject::sceneSchedule()");
   if (!scheduler)
      return 0;
   return S32(scheduleOnObject(scheduler, graph, time, object, argc - 4, argv + 4));
}
