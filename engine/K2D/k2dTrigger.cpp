// The trigger: its contact lists swapped in the first pass of a step,
// filled by the scene's collision processing in the second, and turned into
// "onEnter", "onStay" and "onLeave" in the third; its flags as fields, its
// stream part ("2DSS") and its script methods.
#include "K2D/k2dTrigger.h"

#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstring>

// Tells scripts which objects entered, stayed in or left the trigger by comparing the ids touched
// in this step with those of the step before. The two lists in mContacts carry this state, with
// mCurrent and mPrevious saying which is which. The order matters: integrateForces has to swap and
// clear before notifyCollision adds ids, and completeIntegration compares once the ids are in.
// Three flags choose which callbacks go out; they can be set through fields, script methods or a
// loaded stream.
IMPLEMENT_CONOBJECT(k2dTrigger);

namespace
{
   const U32 kTriggerTag = K2D::streamTag("2DSS");
   const U32 kTriggerVersion = 3;

   // Saving names kTriggerVersion while loading passes just this table, so a new layout needs its
   // own row and a raised version. Changing the version 3 functions in place would misread data
   // already saved.
   const K2D::StreamVersion<k2dTrigger> kTriggerVersions[] = {
      {3, 0, &k2dTrigger::readBody3, &k2dTrigger::writeBody3},
   };

   k2dTrigger* self(ConsoleObject* object)
   {
      return static_cast<k2dTrigger*>(object);
   }

   // Null text becomes an empty string, so strToBool isn't handed a null pointer. The other two
   // field setters do the same.
   bool setEnterField(ConsoleObject* object, const char* text)
   {
      self(object)->setEnterCallback(strToBool(text ? text : ""));
      return false;
   }
   bool setStayField(ConsoleObject* object, const char* text)
   {
      self(object)->setStayCallback(strToBool(text ? text : ""));
      return false;
   }
   bool setLeaveField(ConsoleObject* object, const char* text)
   {
      self(object)->setLeaveCallback(strToBool(text ? text : ""));
      return false;
   }

   // A plain linear search, used both to keep duplicates out of a list and to compare the two
   // lists.
   bool holds(const Vector<SimId>& list, SimId id)
   {
      for (SimId held : list)
         if (held == id)
            return true;
      return false;
   }
}

k2dTrigger::k2dTrigger()
   : mEnterCallback(true), mStayCallback(false), mLeaveCallback(true), mCurrent(1), mPrevious(0),
     mTriggerSerialiseId(1), mTriggerStreamTag(kTriggerTag)
{
   mStepsWhenStill = true;
   mCompletesIntegration = true;
   // Level scripts leave out the flags that still hold these values.
   if (k2dSceneObjectDatablock* defaults = k2dSceneObjectDatablock::getDefault())
   {
      // These texts must match the initialisers above (1, 0, 1). If mStayCallback began as true
      // with "0" here, a trigger with the flag switched off would be left out of the level script
      // and come back switched on.
      static const char* const kDefaults[][2] = {
         {"EnterCallback", "1"}, {"StayCallback", "0"}, {"LeaveCallback", "1"}};
      for (const auto& field : kDefaults)
      {
         // The comparison is by text, so "true" differs from "1" and is rewritten. A default
         // changed elsewhere is also put back when the next trigger is constructed.
         InternedString name = gStringTable->intern(field[0]);
         // Set once: setting the datablock's field again passes it on to the
         // objects that use the datablock.
         if (std::strcmp(defaults->getFieldText(name, nullptr), field[1]) != 0)
            defaults->setFieldText(name, nullptr, field[1]);
      }
   }
}

k2dTrigger::~k2dTrigger()
{
   mContacts[0].clear();
   mContacts[1].clear();
}

void k2dTrigger::registerFields()
{
   declareProtectedField("EnterCallback", TypeBool, Offset(mEnterCallback, k2dTrigger), setEnterField, nullptr);
   declareProtectedField("StayCallback", TypeBool, Offset(mStayCallback, k2dTrigger), setStayField, nullptr);
   declareProtectedField("LeaveCallback", TypeBool, Offset(mLeaveCallback, k2dTrigger), setLeaveField, nullptr);
   Parent::registerFields();
}

bool k2dTrigger::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Contacts arrive through collision processing, so collision is switched on here, after the
   // parent has accepted the object.
   setCollisionActive(true, true);
   mIsTrigger = true;
   return true;
}

//-----------------------------------------------------------------------------
// The step.

void k2dTrigger::integrateForces(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   Parent::integrateForces(sceneTime, dt, stats);
   // The indices start as current 1, previous 0; the first step makes them 0 and 1, the next 1 and
   // 0 again. mPrevious must take the old value before mCurrent flips. Only the new current list
   // is cleared: it holds ids from two steps ago, which would otherwise hide objects that have
   // left.
   mPrevious = mCurrent;
   mCurrent = 1 - mCurrent;
   mContacts[mCurrent].clear();
}

void k2dTrigger::notifyCollision(k2dCollisionStatus* status)
{
   if (!status)
      return;
   // The trigger may be either side of the collision, so the other side is picked. If both sides
   // are the trigger, the next test drops the report.
   k2dSceneObject* other = status->destinationObject;
   if (other == this)
      other = status->sourceObject;
   if (!other || other == this)
      return;
   const SimId id = other->getId();
   // Several reports for one object in a step leave a single id, so it gets one callback.
   if (!holds(mContacts[mCurrent], id))
      mContacts[mCurrent].push_back(id);
}

void k2dTrigger::completeIntegration(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   Parent::completeIntegration(sceneTime, dt, stats);
   // The callbacks may delete this trigger or any object: the lists are
   // walked as copies, and each id is looked up before its callback.
   HandlerGuard guard(this);
   const Vector<SimId> previous = mContacts[mPrevious];
   const Vector<SimId> current = mContacts[mCurrent];
   // Returns false only when the trigger itself is gone, which tells the loops to return without
   // touching a member again. An object that no longer exists or is removed is skipped with true,
   // so it gets no callback and the walk goes on.
   auto raise = [&](const char* callback, SimId id) {
      SimObject* other = Sim::objectById(id);
      if (!other || other->isRemoved())
         return true;
      char text[16];
      std::snprintf(text, sizeof(text), "%d", S32(id));
      Con::executeArgs(this, 2, callback, text);
      return !guard.gone();
   };
   // With previous {5, 7} and current {7, 9}, this loop raises onLeave for 5 and onStay for 7, and
   // the last loop raises onEnter for 9, each only if its flag is set. The flags here are read for
   // each id, so a callback that changes one affects the rest of the walk.
   for (SimId id : previous)
   {
      if (holds(current, id))
      {
         if (mStayCallback && !raise("onStay", id))
            return;
      }
      else if (mLeaveCallback && !raise("onLeave", id))
         return;
   }
   if (!mEnterCallback)
      return;
   for (SimId id : current)
      if (!holds(previous, id) && !raise("onEnter", id))
         return;
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dTrigger::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // A matching id counts as already saved and writes nothing. The id is stored before the
   // parent's part is written, so a nested save with the same id stops here too.
   if (serialiseId == mTriggerSerialiseId)
      return true;
   mTriggerSerialiseId = serialiseId;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   return K2D::writeStreamPart("k2dTrigger", this, stream, mTriggerStreamTag, kTriggerVersion, kTriggerVersions,
                               serialiseId, referenceNumber);
}

bool k2dTrigger::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   // The parent's part comes first in the stream, as in saveStream; changing one order without the
   // other would misplace the reads.
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dTrigger", this, stream, mTriggerStreamTag, kTriggerVersions, graph, references,
                              copy);
}

bool k2dTrigger::writeBody3(k2dTrigger* trigger, Stream& stream, U32, U32)
{
   // One byte per flag, in the order enter, stay, leave that readBody3 expects; a failed write
   // stops the rest.
   return stream.write(U8(trigger->mEnterCallback ? 1 : 0)) && stream.write(U8(trigger->mStayCallback ? 1 : 0)) &&
          stream.write(U8(trigger->mLeaveCallback ? 1 : 0));
}

bool k2dTrigger::readBody3(k2dTrigger* trigger, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   K2D::StreamReader in(stream);
   const U8 enter = in.u8();
   const U8 stay = in.u8();
   const U8 leave = in.u8();
   // The flags are assigned only after all three reads succeed, so a short stream leaves the
   // trigger's flags as they were.
   if (!in.ok())
      return false;
   // Any non-zero byte counts as true, though writeBody3 writes only 0 or 1.
   trigger->mEnterCallback = enter != 0;
   trigger->mStayCallback = stay != 0;
   trigger->mLeaveCallback = leave != 0;
   return true;
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(k2dTrigger, setEnterCallback, void, 2, 3, "%trigger.setEnterCallback(true);")
{
   ScriptNumbers numbers("k2dTrigger", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Called without an argument, argc is 2 and the flag is switched on; the stay and leave setters
   // below do the same.
   object->setEnterCallback(argc > 2 ? strToBool(argv[2]) : true);
}

ConsoleMethod(k2dTrigger, setStayCallback, void, 2, 3, "%trigger.setStayCallback(true);")
{
   ScriptNumbers numbers("k2dTrigger", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setStayCallback(argc > 2 ? strToBool(argv[2]) : true);
}

ConsoleMethod(k2dTrigger, setLeaveCallback, void, 2, 3, "%trigger.setLeaveCallback(true);")
{
   ScriptNumbers numbers("k2dTrigger", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setLeaveCallback(argc > 2 ? strToBool(argv[2]) : true);
}

ConsoleMethod(k2dTrigger, getEnterCallback, bool, 2, 2, "")
{
   return object->getEnterCallback();
}

ConsoleMethod(k2dTrigger, getStayCallback, bool, 2, 2, "")
{
   return object->getStayCallback();
}

ConsoleMethod(k2dTrigger, getLeaveCallback, bool, 2, 2, "")
{
   return object->getLeaveCallback();
}
