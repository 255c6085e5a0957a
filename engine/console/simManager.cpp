// Object system start-up and shutdown, the global tables, object lookup by
// name, id and path, the named sets and groups, and the global script
// functions of the object system.
#include "console/console.h"
#include "console/hostLedger.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/simDataBlock.h"
#include "console/simDictionary.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

namespace
{
   // Both tables exist only between startSim and stopSim and are null otherwise. addToSim refuses
   // to register an object without them, and unlinkFromSim skips a null table.
   SimIdTable* gIdTable = nullptr;
   SimNameTable* gNameTable = nullptr;
   SimId gNextObjectId = DynamicObjectIdFirst;
   bool gStarted = false;

   // Weak references: a script may delete any of these objects.
   SimObjectPtr<SimGroup> gRootGroup;

   // The named sets and groups, in order of creation.
   enum NamedSet
   {
      // These values index both gNamedSetInfo and gNamedSets, so an entry added or moved here
      // needs the same change in the table below.
      ActiveActionMapSet,
      GhostAlwaysSet,
      LightSet,
      WayPointSet,
      FxReplicatorSet,
      FxFoliageSet,
      ActionMapGroup,
      ClientGroup,
      GuiGroup,
      ScriptClassGroup,
      GuiDataGroup,
      TCPGroup,
      ClientConnectionGroup,
      ChunkFileGroup,
      DataBlockGroup,
      NamedSetCount
   };

   enum NamedKind
   {
      KindSet,
      KindGroup,
      KindDataBlockGroup
   };

   struct NamedSetInfo
   {
      const char* name;
      NamedKind kind;
   };

   // Rows follow the order of NamedSet. The array size is fixed by NamedSetCount, so a forgotten
   // row still compiles and leaves the last one with a null name and KindSet.
   const NamedSetInfo gNamedSetInfo[NamedSetCount] = {
      {"ActiveActionMapSet", KindSet},
      {"GhostAlwaysSet", KindSet},
      {"LightSet", KindSet},
      {"WayPointSet", KindSet},
      {"fxReplicatorSet", KindSet},
      {"fxFoliageSet", KindSet},
      {"ActionMapGroup", KindGroup},
      {"ClientGroup", KindGroup},
      {"GuiGroup", KindGroup},
      {"ScriptClassGroup", KindGroup},
      {"GuiDataGroup", KindGroup},
      {"TCPGroup", KindGroup},
      {"ClientConnectionGroup", KindGroup},
      {"ChunkFileGroup", KindGroup},
      {"DataBlockGroup", KindDataBlockGroup},
   };

   // A slot reads null before the start, after the stop and once its object has been deleted, so
   // callers of the accessors below must expect null.
   SimObjectPtr<SimSet> gNamedSets[NamedSetCount];

   // The cast is unchecked: pass only entries that startSim creates as groups, never a KindSet
   // one.
   SimGroup* namedGroup(NamedSet which)
   {
      return static_cast<SimGroup*>(gNamedSets[which].get());
   }
}

// ---------------------------------------------------------------------------
// Start and stop

void Sim::startSim()
{
   if (gStarted)
      return;
   // The queue starts before the first object and stops after the last step of stopSim that
   // unlinks objects, because unlinkFromSim drops an object's pending events.
   SimEventQueue::start();
   gIdTable = V_NEW SimIdTable;
   gNameTable = V_NEW SimNameTable(false);
   SimDataBlock::resetCounters();
   gStarted = true;

   SimGroup* root = V_NEW SimGroup;
   // The id and name are set before registration: addToSim takes an id from the counter only when
   // the object has none, and enters the name it finds into the name table.
   root->changeId(RootGroupId);
   root->rename("RootGroup");
   root->addToSim();
   gRootGroup = root;

   // The counter outlives a stop, so it is set back here. The root group has its fixed id, which
   // leaves DynamicObjectIdFirst for the first named set.
   gNextObjectId = DynamicObjectIdFirst;

   for (U32 i = 0; i < NamedSetCount; i++)
   {
      SimSet* set = nullptr;
      switch (gNamedSetInfo[i].kind)
      {
         case KindSet: set = V_NEW SimSet; break;
         case KindGroup: set = V_NEW SimGroup; break;
         case KindDataBlockGroup: set = V_NEW SimDataBlockGroup; break;
      }
      set->addToSim(gNamedSetInfo[i].name);
      root->addObject(set);
      gNamedSets[i] = set;
   }
}

void Sim::stopSim()
{
   if (!gStarted)
      return;
   // The root goes while the tables and the queue still exist, since unlinking removes an object
   // from all of them. The reference is already null if a script deleted the group.
   if (SimGroup* root = gRootGroup)
      root->dispose();
   gRootGroup = nullptr;
   for (SimObjectPtr<SimSet>& set : gNamedSets)
      set = nullptr;

   delete gNameTable;
   gNameTable = nullptr;
   delete gIdTable;
   gIdTable = nullptr;
   gStarted = false;

   SimEventQueue::stop();
   // What other hosts cost is the running game's: a new start knows none.
   HostLedger::clear();
}

bool Sim::isStarted()
{
   return gStarted;
}

SimIdTable* Sim::idTable()
{
   return gIdTable;
}

SimNameTable* Sim::nameTable()
{
   return gNameTable;
}

SimId Sim::takeNextObjectId()
{
   return gNextObjectId++;
}

SimId Sim::peekNextObjectId()
{
   return gNextObjectId;
}

// ---------------------------------------------------------------------------
// Lookup

SimObject* Sim::objectById(SimId id)
{
   return gIdTable ? gIdTable->find(id) : nullptr;
}

SimObject* Sim::lookupObject(const char* text)
{
   if (!text || !gIdTable)
      return nullptr;

   // An absolute path starts at the root group: "/A/B" asks it for "A/B". A lone "/" leaves an
   // empty component and finds nothing.
   if (text[0] == '/')
   {
      SimGroup* root = gRootGroup;
      return root ? root->findByPath(text + 1) : nullptr;
   }

   // A leading digit means an id, so an object whose name starts with a digit is not found by that
   // name. "1234/A" finds object 1234, then A inside it.
   if (text[0] >= '0' && text[0] <= '9')
   {
      SimObject* object = objectById(SimId(strToInt(text)));
      const char* slash = strFindChar(text + 1, '/');
      if (!slash)
         return object;
      return object ? object->findByPath(slash + 1) : nullptr;
   }

   const char* slash = strFindChar(text, '/');
   S32 length = slash ? S32(slash - text) : S32(strLength(text));
   if (length <= 0)
      return nullptr;
   // rename interns every object name, so a text missing from the string table cannot name an
   // object and the name table need not be asked.
   InternedString name = gStringTable->findN(text, length);
   if (!name)
      return nullptr;
   SimObject* object = gNameTable->find(name);
   if (!slash)
      return object;
   return object ? object->findByPath(slash + 1) : nullptr;
}

SimGroup* Sim::rootGroup()
{
   return gRootGroup;
}

SimDataBlockGroup* Sim::dataBlockGroup()
{
   // The cast holds because this slot's row is KindDataBlockGroup.
   return static_cast<SimDataBlockGroup*>(gNamedSets[DataBlockGroup].get());
}

SimSet* Sim::activeActionMapSet() { return gNamedSets[ActiveActionMapSet]; }
SimSet* Sim::ghostAlwaysSet() { return gNamedSets[GhostAlwaysSet]; }
SimSet* Sim::lightSet() { return gNamedSets[LightSet]; }
SimSet* Sim::wayPointSet() { return gNamedSets[WayPointSet]; }
SimSet* Sim::fxReplicatorSet() { return gNamedSets[FxReplicatorSet]; }
SimSet* Sim::fxFoliageSet() { return gNamedSets[FxFoliageSet]; }
SimGroup* Sim::actionMapGroup() { return namedGroup(ActionMapGroup); }
SimGroup* Sim::clientGroup() { return namedGroup(ClientGroup); }
SimGroup* Sim::guiGroup() { return namedGroup(GuiGroup); }
SimGroup* Sim::scriptClassGroup() { return namedGroup(ScriptClassGroup); }
SimGroup* Sim::guiDataGroup() { return namedGroup(GuiDataGroup); }
SimGroup* Sim::tcpGroup() { return namedGroup(TCPGroup); }
SimGroup* Sim::clientConnectionGroup() { return namedGroup(ClientConnectionGroup); }
SimGroup* Sim::chunkFileGroup() { return namedGroup(ChunkFileGroup); }

// ---------------------------------------------------------------------------
// Script functions

U32 Sim::scheduleDelay(ScriptNumbers& numbers, const char* text)
{
   // A refused text also ends as 0, which is a valid delay, so the caller must check numbers.ok()
   // to tell them apart.
   const F32 value = numbers.f32(text);
   if (!(value > 0.0f))   // negative, zero, or refused
      return 0;
   // As an F32 this limit rounds up to 2147483648. The largest F32 below it is 2147483520, so the
   // cast underneath stays in range; it cuts fractions, turning 1500.9 into 1500.
   if (value >= 2147483647.0f)
      return 0x7FFFFFFFu;
   return U32(S32(value));
}

ConsoleFunctionGroupBegin(SimFunctions, "Functions relating to Sim.");

// The two numbers are the least and greatest argc, which counts the function name in argv[0]; a
// greatest of 0, as in schedule, sets no upper limit.
ConsoleFunction(nameToID, S32, 2, 2, "nameToID(object)")
{
   SimObject* object = Sim::lookupObject(argv[1]);
   return object ? S32(object->getId()) : -1;
}

ConsoleFunction(isObject, bool, 2, 2, "isObject(object)")
{
   // Scripts use "0" for no object; without this test it would be looked up as id 0.
   if (strCompare(argv[1], "0") == 0 || strCompare(argv[1], "") == 0)
      return false;
   return Sim::lookupObject(argv[1]) != nullptr;
}

ConsoleFunction(schedule, S32, 4, 0, "schedule(time, refobject|0, command, <arg1...argN>)")
{
   ScriptNumbers numbers("schedule()");
   const U32 delay = Sim::scheduleDelay(numbers, argv[1]);
   if (!numbers.ok())
      return 0;
   SimObject* destination = Sim::lookupObject(argv[2]);
   if (!destination)
   {
      // An unresolved text that starts with '0' selects the root group; any other, such as a
      // misspelt name, schedules nothing and returns 0. The choice matters because an event is
      // dropped when its destination is unlinked.
      if (argv[2][0] != '0')
         return 0;
      destination = Sim::rootGroup();
   }
   // For schedule(1000, 0, echo, hi) argc is 5, so the event copies two arguments, "echo" and
   // "hi". The false makes it a global function call, not a method on the destination.
   SimConsoleEvent* event = V_NEW SimConsoleEvent(argc - 3, argv + 3, false);
   return S32(Sim::queueEvent(destination, event, Sim::getCurrentTime() + delay));
}

ConsoleFunction(cancel, void, 2, 2, "cancel(eventId)")
{
   // Handles leave schedule() as S32 and return through strToInt, so one above 2147483647 travels
   // as a negative number and the cast restores it.
   Sim::dropEvent(U32(strToInt(argv[1])));
}

ConsoleFunction(isEventPending, bool, 2, 2, "isEventPending(%scheduleId);")
{
   return Sim::isEventPending(U32(strToInt(argv[1])));
}

ConsoleFunction(getEventTimeLeft, S32, 2, 2,
                "getEventTimeLeft(scheduleId) Get the time left in ms until this event will trigger.")
{
   return S32(Sim::eventTimeLeft(U32(strToInt(argv[1]))));
}

ConsoleFunction(getScheduleDuration, S32, 2, 2, "getScheduleDuration(%scheduleId);")
{
   return S32(Sim::eventDuration(U32(strToInt(argv[1]))));
}

ConsoleFunction(getTimeSinceStart, S32, 2, 2, "getTimeSinceStart(%scheduleId);")
{
   return S32(Sim::eventTimeSinceStart(U32(strToInt(argv[1]))));
}

ConsoleFunctionGroupEnd(SimFunctions);

ConsoleFunction(getSimTime, S32, 1, 1,
                "Return the current sim time in milliseconds.\n\nSim time is time since the game "
                "started.")
{
   // This is the clock to which schedule() adds its delay.
   return S32(Sim::getCurrentTime());
}
