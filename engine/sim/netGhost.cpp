// Ghosting: the connection's side of replicating NetObjects (netObject.h).
// The sending side keeps one slot per ghosted object and writes creations,
// updates and kills in the ghost section of its data packets, by priority;
// lost data is sent again by dirty bits. Ghost-always objects go first, by
// ordered events, before normal ghosting starts. The receiving side creates,
// updates and deletes the ghosts.
#include "sim/netConnection.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "platform/platformMemory.h"
#include "sim/netObject.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern S32 gNetGhostUpdates;

namespace
{
   // Mask for a ghost whose whole state has to be written, used for creations and as the fallback
   // when a slot needs some nonzero mask.
   const U32 AllBits = 0xFFFFFFFFu;

   // Shifts value down until it is zero and counts the steps, so 20 (binary 10100) gives 5 and 0
   // gives 0. writeGhosts raises small results to its minimum of 3.
   U32 bitLength(U32 value)
   {
      U32 bits = 0;
      while (value)
      {
         bits++;
         value >>= 1;
      }
      return bits;
   }

   // Reads a class id and builds an object of that class, not yet added to the sim; the caller
   // owns it. Returns null for a bad id, a stream that ran out, or a class that cannot be
   // instantiated.
   NetObject* createGhostObject(NetConnection* connection, BitStream* stream)
   {
      U32 group = connection->getNetClassGroup();
      S32 classId = stream->unpackClassId(AbstractClassRep::NetClassTypeObject, group);
      if (classId < 0 || !stream->isValid())
         return nullptr;
      ConsoleObject* created = AbstractClassRep::instantiateById(group, AbstractClassRep::NetClassTypeObject, U32(classId));
      NetObject* object = created ? dynamic_cast<NetObject*>(created) : nullptr;
      // The id may name a class that is not a NetObject; that instance is deleted here because no
      // caller would ever see it.
      if (!object && created)
         created->deleteSelf();
      return object;
   }

   // An object passes only if its class has an id in this connection's group. The writers cast
   // that id to U32 without checking it, so objects that fail here must never get a slot.
   bool canGhostClass(NetObject* object, U32 group)
   {
      AbstractClassRep* rep = object->classRep();
      return rep && rep->getClassType() == AbstractClassRep::NetClassTypeObject && rep->getClassId(group) >= 0;
   }
}

// The control messages of ghosting and file transfer.
class ConnectionMessageEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   ConnectionMessageEvent() = default;
   ConnectionMessageEvent(U32 message, U32 sequence, U32 count, U32 extra)
      : mSequence(sequence), mMessage(message), mCount(count), mExtra(extra)
   {
   }
   DECLARE_CONOBJECT(ConnectionMessageEvent);

   // The field order and widths have to match unpackFrom exactly. mExtra goes on the wire only for
   // FileSize; for other messages the receiver keeps its default of 0.
   void packInto(NetConnection*, BitStream* stream) override
   {
      stream->packUInt(mSequence, 32);
      stream->packUInt(mMessage, NetConnection::GhostMessageBits);
      stream->packUInt(mCount, NetConnection::GhostMessageCountBits);
      // A file's size comes with its check value.
      if (mMessage == NetConnection::FileSize)
         stream->packUInt(mExtra, 32);
   }
   void recordTo(NetConnection* connection, BitStream* stream) override { packInto(connection, stream); }
   void unpackFrom(NetConnection*, BitStream* stream) override
   {
      mSequence = stream->unpackUInt(32);
      mMessage = stream->unpackUInt(NetConnection::GhostMessageBits);
      mCount = stream->unpackUInt(NetConnection::GhostMessageCountBits);
      if (mMessage == NetConnection::FileSize)
         mExtra = stream->unpackUInt(32);
   }
   void handle(NetConnection* connection) override
   {
      connection->onGhostControlMessage(mMessage, mSequence, mCount, mExtra);
   }

   U32 mSequence = 0;
   U32 mMessage = 0;
   U32 mCount = 0;
   U32 mExtra = 0;
};
IMPLEMENT_CO_NETEVENT(ConnectionMessageEvent, NetEvent::ToAnySide);

// A ghost-always object, sent whole before ghosting starts.
class GhostAlwaysObjectEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   GhostAlwaysObjectEvent() = default;
   GhostAlwaysObjectEvent(SimId objectId, U32 index) : mObjectId(objectId), mIndex(index) {}
   // mObject is still set only when handle never took it over, so an event that is unpacked but
   // not handled does not leak its object.
   ~GhostAlwaysObjectEvent() override
   {
      if (mObject)
         mObject->deleteSelf();
   }
   DECLARE_CONOBJECT(GhostAlwaysObjectEvent);

   void packInto(NetConnection* connection, BitStream* stream) override
   {
      stream->packUInt(mIndex, NetConnection::GhostIdBitSize);
      // The event keeps an id, not a pointer, because the object can be deleted between queueing
      // and packing. In that case a single false bit is written in place of the class and state.
      NetObject* object = dynamic_cast<NetObject*>(Sim::findObject(mObjectId));
      if (stream->packBool(object != nullptr && !object->isRemoved()))
      {
         U32 group = connection->getNetClassGroup();
         stream->packClassId(U32(object->classRep()->getClassId(group)), AbstractClassRep::NetClassTypeObject, group);
         object->writeGhostUpdate(connection, AllBits, stream);
      }
   }
   void recordTo(NetConnection* connection, BitStream* stream) override { packInto(connection, stream); }
   void unpackFrom(NetConnection* connection, BitStream* stream) override
   {
      mIndex = stream->unpackUInt(NetConnection::GhostIdBitSize);
      if (stream->unpackBool())
      {
         mObject = createGhostObject(connection, stream);
         if (!mObject)
         {
            connection->setLastError("Invalid packet.");
            return;
         }
         // The ghost flag and index are set before the first update is read, so the object's own
         // reading code already sees itself as a ghost with its final index.
         mObject->setNetFlags(NetObject::GhostCopy);
         mObject->setGhostIndex(S32(mIndex));
         mObject->readGhostUpdate(connection, stream);
      }
      else
         mObject = V_NEW NetObject;
   }
   void handle(NetConnection* connection) override
   {
      // Ownership moves to the local pointer here, and later to acceptAlwaysObject; clearing
      // mObject keeps the destructor from deleting the object a second time.
      NetObject* object = mObject;
      mObject = nullptr;
      // The script callback can delete the connection, so this pointer is checked before the
      // connection is used again.
      SimObjectPtr<NetConnection> hold(connection);
      if (Con::isFunction("onGhostAlwaysObjectReceived"))
         Con::executeArgs(1, "onGhostAlwaysObjectReceived");
      if (!hold)
      {
         object->deleteSelf();
         return;
      }
      connection->acceptAlwaysObject(object, mIndex);
   }

   SimId mObjectId = 0;
   U32 mIndex = 0;
   NetObject* mObject = nullptr;
};
IMPLEMENT_CO_NETEVENT(GhostAlwaysObjectEvent, NetEvent::ToClientOnly);

// ---------------------------------------------------------------------------
// Tables

void NetConnection::enableGhostSending(bool on)
{
   // The tables (some 400 KB) are made when ghosting starts: a connection
   // the game never ghosts to costs none of it.
   if (on)
      mGhostSendingEnabled = true;
}

void NetConnection::allocateGhostTables()
{
   // The tables are made once and reused; later activations keep the existing slots.
   if (mGhostArray)
      return;
   // mGhostSlots owns the slots, which never move. mGhostArray is a permutation of pointers to
   // them in three runs: dirty slots below mGhostDirtyCount, clean ones up to mGhostUsedCount,
   // free ones after that. mGhostHash finds a slot by object id, modulo the table size.
   mGhostSlots = static_cast<GhostSlot*>(V_ALLOC(sizeof(GhostSlot) * MaxGhostCount));
   mGhostArray = static_cast<GhostSlot**>(V_ALLOC(sizeof(GhostSlot*) * MaxGhostCount));
   mGhostHash = static_cast<GhostSlot**>(V_ALLOC(sizeof(GhostSlot*) * MaxGhostCount));
   std::memset(mGhostSlots, 0, sizeof(GhostSlot) * MaxGhostCount);
   std::memset(mGhostHash, 0, sizeof(GhostSlot*) * MaxGhostCount);
   for (U32 i = 0; i < MaxGhostCount; i++)
   {
      // index is fixed for the slot's life and is the number sent on the wire; position is where
      // the slot currently stands in mGhostArray, so mGhostArray[slot->position] == slot must hold
      // after every reordering.
      mGhostSlots[i].index = i;
      mGhostSlots[i].position = i;
      mGhostSlots[i].connection = this;
      mGhostArray[i] = &mGhostSlots[i];
   }
   mGhostDirtyCount = 0;
   mGhostUsedCount = 0;
}

// Makes the receiving tables once. Passing false, or calling it again, changes nothing, so ghosts
// already received are kept.
void NetConnection::enableGhostReceiving(bool on)
{
   if (!on || mLocalGhosts)
      return;
   mLocalGhosts = V_NEW SimObjectPtr<NetObject>[MaxGhostCount];
   mForgottenGhostClass = static_cast<S32*>(V_ALLOC(sizeof(S32) * MaxGhostCount));
   // -1 means no ghost was forgotten at this index; any other value is the class id of one that
   // was, as forgetGhost records it.
   std::fill(mForgottenGhostClass, mForgottenGhostClass + MaxGhostCount, -1);
   mActiveGhosts = 0;
}

// Exchanges two entries and updates both positions, which keeps the array and the slots' positions
// in agreement.
void NetConnection::swapSlots(U32 a, U32 b)
{
   if (a == b)
      return;
   GhostSlot* first = mGhostArray[a];
   GhostSlot* second = mGhostArray[b];
   mGhostArray[a] = second;
   mGhostArray[b] = first;
   second->position = a;
   first->position = b;
}

// Swaps a clean slot with the first clean one and moves the border past it. With 2 dirty of 5
// used, a slot at position 4 changes places with position 2 and the dirty count becomes 3. Slots
// that are free or already dirty are left alone.
void NetConnection::makeSlotDirty(GhostSlot* slot)
{
   if (slot->position >= mGhostDirtyCount && slot->position < mGhostUsedCount)
      swapSlots(slot->position, mGhostDirtyCount++);
}

// Swaps the slot with the last dirty one and pulls the border back. A loop over the dirty run that
// calls this must go from the end down: the slot swapped in has then been visited already.
void NetConnection::makeSlotClean(GhostSlot* slot)
{
   if (slot->position < mGhostDirtyCount)
      swapSlots(slot->position, --mGhostDirtyCount);
}

void NetConnection::addSlotMask(GhostSlot* slot, U32 mask)
{
   // Only the step from an empty mask to a nonzero one moves the slot; one that already has bits
   // is in the dirty run.
   bool wasClean = slot->mask == 0;
   slot->mask |= mask;
   if (wasClean && slot->mask)
      makeSlotDirty(slot);
}

// Returns a slot to the free run. It does not unlink the slot from the object's list or the hash,
// so detachGhost must have run first, as it has for each caller here.
void NetConnection::freeGhostSlot(GhostSlot* slot)
{
   // The slot leaves the dirty run before the used run. Swapping a dirty slot straight with the
   // last used one could put a clean slot among the dirty.
   makeSlotClean(slot);
   if (slot->position < mGhostUsedCount)
      swapSlots(slot->position, --mGhostUsedCount);
   // Notes of packets still in flight no longer refer to the slot.
   for (GhostNote* note = slot->notes; note; note = note->nextInSlot)
      note->slot = nullptr;
   slot->notes = nullptr;
   slot->object = nullptr;
   slot->mask = 0;
   slot->flags = 0;
   slot->skipCount = 0;
   slot->priority = 0.0f;
   slot->nextObjectSlot = slot->prevObjectSlot = nullptr;
   slot->nextHash = nullptr;
}

// Cuts the tie between slot and object but keeps the slot and its index in use, marked for a kill.
// The index is given up only once the receiver has the kill, or when no creation needs undoing. A
// second call finds no object and does nothing.
void NetConnection::detachGhost(GhostSlot* slot)
{
   NetObject* object = slot->object;
   if (!object)
      return;
   slot->flags |= GhostSlot::NeedsKill;
   slot->flags &= ~(GhostSlot::Scoped | GhostSlot::AlwaysScoped | GhostSlot::ForcedScope);
   // A clean slot is never looked at by writeGhosts, so it needs some mask bits to enter the dirty
   // run and have its kill sent.
   if (!slot->mask)
   {
      slot->mask = AllBits;
      makeSlotDirty(slot);
   }
   if (slot->prevObjectSlot)
      slot->prevObjectSlot->nextObjectSlot = slot->nextObjectSlot;
   else
      object->mFirstSlot = slot->nextObjectSlot;
   if (slot->nextObjectSlot)
      slot->nextObjectSlot->prevObjectSlot = slot->prevObjectSlot;
   slot->nextObjectSlot = slot->prevObjectSlot = nullptr;
   // The hash chain is found by the object's id, so this has to happen before slot->object is
   // cleared.
   GhostSlot** link = &mGhostHash[object->getId() % MaxGhostCount];
   while (*link && *link != slot)
      link = &(*link)->nextHash;
   if (*link)
      *link = slot->nextHash;
   slot->nextHash = nullptr;
   slot->object = nullptr;
}

U32 NetConnection::ghostSlotFlags(U32 index) const
{
   if (!mGhostArray || index >= MaxGhostCount)
      return 0;
   const GhostSlot& slot = mGhostSlots[index];
   // A free slot reports no flags, even if its index is in range.
   return slot.position < mGhostUsedCount ? slot.flags : 0;
}

// ---------------------------------------------------------------------------
// Scope

void NetConnection::objectInScope(NetObject* object)
{
   // Does nothing before activateGhosting has opened scoping, and does not pass on objects that
   // are themselves ghosts.
   if (!mScopingAllowed || !mGhostArray || !object || object->isRemoved() || object->isGhost())
      return;
   if ((object->getNetFlags() & NetObject::LocalScopeOnly) && !mLocalPeer)
      return;
   if (!canGhostClass(object, mNetClassGroup))
      return;
   // An object that already has a slot is just marked as still in scope; this is the path taken
   // for known objects on each scope query.
   for (GhostSlot* slot = mGhostHash[object->getId() % MaxGhostCount]; slot; slot = slot->nextHash)
   {
      if (slot->object == object)
      {
         slot->flags |= GhostSlot::Scoped;
         return;
      }
   }
   // With every slot in use the object is simply not ghosted; a later call tries again.
   if (mGhostUsedCount >= MaxGhostCount)
      return;
   // The used count grows before makeSlotDirty runs, because that function ignores slots outside
   // the used run. The slot comes from the front of the free run, which is why activateGhosting
   // can choose indexes by ordering that run.
   GhostSlot* slot = mGhostArray[mGhostUsedCount++];
   makeSlotDirty(slot);
   slot->object = object;
   // The receiver has nothing of this object yet, so the first update must carry its full state.
   slot->mask = AllBits;
   slot->flags = GhostSlot::NeedsCreate | GhostSlot::Scoped;
   if (object->getNetFlags() & NetObject::AlwaysInScope)
      slot->flags |= GhostSlot::AlwaysScoped;
   slot->skipCount = 0;
   slot->notes = nullptr;
   slot->prevObjectSlot = nullptr;
   slot->nextObjectSlot = object->mFirstSlot;
   if (object->mFirstSlot)
      object->mFirstSlot->prevObjectSlot = slot;
   object->mFirstSlot = slot;
   GhostSlot** chain = &mGhostHash[object->getId() % MaxGhostCount];
   slot->nextHash = *chain;
   *chain = slot;
}

void NetConnection::forceScope(NetObject* object)
{
   objectInScope(object);
   // objectInScope may have refused the object; the index is then -1 and nothing is forced.
   S32 index = ghostIndexOf(object);
   if (index >= 0)
      mGhostSlots[index].flags |= GhostSlot::ForcedScope;
}

// Scoped is left set, so the object is not dropped at once; its scope is decided again when
// writeGhosts next runs with the slot dirty.
void NetConnection::clearForcedScope(NetObject* object)
{
   S32 index = ghostIndexOf(object);
   if (index >= 0)
      mGhostSlots[index].flags &= ~GhostSlot::ForcedScope;
}

void NetConnection::setScopeObject(NetObject* object)
{
   mScopeObject = object;
}

NetObject* NetConnection::getScopeObject() const
{
   return mScopeObject.get();
}

S32 NetConnection::ghostIndexOf(NetObject* object) const
{
   if (!mGhostArray || !object)
      return -1;
   for (GhostSlot* slot = mGhostHash[object->getId() % MaxGhostCount]; slot; slot = slot->nextHash)
      if (slot->object == object)
         return S32(slot->index);
   return -1;
}

NetObject* NetConnection::objectAtGhostIndex(U32 index) const
{
   if (!mGhostArray || index >= MaxGhostCount)
      return nullptr;
   return mGhostSlots[index].object;
}

// ---------------------------------------------------------------------------
// The ghost section: writing

void NetConnection::writeGhosts(BitStream* stream, SentPacketRecord* record)
{
   // Cleared first so that the early returns leave a record with no notes, which ghostsDelivered
   // and ghostsLost can both handle.
   record->ghostNotes = nullptr;
   if (!mGhostSendingEnabled)
      return;
   // This bit is written even while ghosting is off, since readGhosts reads it before anything
   // else.
   if (!stream->packBool(mGhostingActive))
      return;

   // Only dirty slots lose their Scoped flag and must earn it again below. A clean slot is not
   // examined, so an object that left scope keeps its ghost until it next changes.
   for (U32 i = 0; i < mGhostDirtyCount; i++)
   {
      GhostSlot* slot = mGhostArray[i];
      slot->skipCount++;
      if (!(slot->flags & (GhostSlot::AlwaysScoped | GhostSlot::ForcedScope)))
         slot->flags &= ~GhostSlot::Scoped;
   }

   CameraScopeQuery query;
   // Without a scope object nothing sets the flag again, so dirty slots that are neither always
   // scoped nor forced are detached below.
   if (NetObject* scope = mScopeObject.get())
   {
      // The query runs the object's own code, which may delete this connection or its tables.
      SimObjectPtr<NetConnection> self(this);
      scope->scopeQuery(this, &query);
      if (!self || !mGhostArray)
         return;
   }

   for (S32 i = S32(mGhostDirtyCount) - 1; i >= 0; i--)
   {
      GhostSlot* slot = mGhostArray[i];
      if (!(slot->flags & GhostSlot::Scoped))
         detachGhost(slot);
   }

   U32 highest = 0;
   // Runs from the end because freeGhostSlot moves the last dirty slot into the freed place, and
   // that one has been handled already.
   for (S32 i = S32(mGhostDirtyCount) - 1; i >= 0; i--)
   {
      GhostSlot* slot = mGhostArray[i];
      // The receiver never got this ghost, or its creation was lost, so there is nothing to kill
      // and the slot can be freed without sending anything.
      if ((slot->flags & (GhostSlot::NeedsKill | GhostSlot::NeedsCreate)) ==
          (GhostSlot::NeedsKill | GhostSlot::NeedsCreate))
      {
         freeGhostSlot(slot);
         continue;
      }
      if (slot->index > highest)
         highest = slot->index;
      // These wait for an earlier packet's fate and are passed over in the write loop; zero just
      // keeps them out of the way. updatePriority is reached only by slots that still have an
      // object, since detaching sets NeedsKill.
      if (slot->flags & (GhostSlot::CreateSent | GhostSlot::KillSent))
         slot->priority = 0.0f;
      else if (slot->flags & GhostSlot::NeedsKill)
         slot->priority = 10000.0f;
      else
         slot->priority = slot->object->updatePriority(&query, slot->mask, slot->skipCount);
   }

   // Ascending order puts the most urgent slot last, and the write loop goes down from there. That
   // direction also lets it clean slots without disturbing those still to come.
   std::sort(mGhostArray, mGhostArray + mGhostDirtyCount,
             [](const GhostSlot* a, const GhostSlot* b) { return a->priority < b->priority; });
   // The sort moved pointers only; the positions must be rebuilt before any swap uses them.
   for (U32 i = 0; i < mGhostDirtyCount; i++)
      mGhostArray[i]->position = i;

   // Every index in this packet uses the width of the highest dirty one. If that is 20, 5 bits are
   // needed and 2 is written, to which the reader adds 3 again; a highest index of 0 uses the
   // minimum width of 3.
   U32 width = bitLength(highest);
   if (width < 3)
      width = 3;
   stream->packUInt(width - 3, GhostIndexWidthBits);

   // The ghosts' half of the packet is theirs whatever the events before
   // them took: an event that ran past its half makes the packet longer
   // (within the buffer's room), it does not leave the ghosts without room.
   S32 sizeBits = S32(stream->length() * 8);
   // For a 200-byte packet (1600 bits) with 1000 already written, the end moves to 1800 if the
   // buffer allows; with 300 written, half a packet ends at 1100 and the limit stays 1600.
   S32 roomEnd = stream->getBitPosition() + sizeBits / 2;
   // One packet length is held back from the buffer's end, because the loop tests the position
   // only before a ghost and the last one can run past the limit.
   if (roomEnd > stream->getWriteLimit() - sizeBits)
      roomEnd = stream->getWriteLimit() - sizeBits;
   if (roomEnd > sizeBits)
      sizeBits = roomEnd;
   GhostNote* packetNotes = nullptr;
   for (S32 i = S32(mGhostDirtyCount) - 1; i >= 0; i--)
   {
      if (stream->getBitPosition() > sizeBits)
         break;
      GhostSlot* slot = mGhostArray[i];
      // Nothing more is sent for a slot until its creation or kill is settled. A kill wanted while
      // the creation is in flight therefore waits, and cannot overtake it.
      if (slot->flags & (GhostSlot::CreateSent | GhostSlot::KillSent))
         continue;
      stream->packBool(true);
      stream->packUInt(slot->index, S32(width));

      // The note records what this packet carries for the slot. It sits in two lists: the
      // packet's, which owns and later deletes it, and the slot's, newest first, which ghostsLost
      // uses to see what was sent since.
      GhostNote* note = V_NEW GhostNote;
      note->slot = slot;
      note->kind = 0;
      note->nextInPacket = packetNotes;
      packetNotes = note;
      note->nextInSlot = slot->notes;
      slot->notes = note;

      if (slot->flags & GhostSlot::NeedsKill)
      {
         note->mask = slot->mask;
         note->kind = GhostSlot::KillSent;
         // The mask is emptied and the slot made clean, but it stays in use so that its index
         // cannot go to another object while the receiver may still have the old ghost.
         slot->mask = 0;
         slot->flags = (slot->flags & ~GhostSlot::NeedsKill) | GhostSlot::KillSent;
         makeSlotClean(slot);
         stream->packBool(true);
      }
      else
      {
         stream->packBool(false);
         if (slot->flags & GhostSlot::NeedsCreate)
         {
            stream->packClassId(U32(slot->object->classRep()->getClassId(mNetClassGroup)),
                                AbstractClassRep::NetClassTypeObject, mNetClassGroup);
            slot->flags = (slot->flags & ~GhostSlot::NeedsCreate) | GhostSlot::CreateSent;
            note->kind = GhostSlot::CreateSent;
         }
         U32 sent = slot->mask;
         // writeGhostUpdate returns the bits it did not write. If 0x7 was due and 0x4 comes back,
         // the note records 0x3, and the slot stays dirty with 0x4 for a later packet.
         U32 rest = slot->object->writeGhostUpdate(this, sent, stream);
         note->mask = sent & ~rest;
         slot->mask = rest;
         if (!rest)
            makeSlotClean(slot);
      }
      slot->skipCount = 0;
   }
   // Ends the list: readGhosts stops at a false bit where the next ghost would begin.
   stream->packBool(false);
   record->ghostNotes = packetNotes;
}

namespace
{
   // Unlinks a note (and every older one after it) from its slot's list;
   // returns the bits the newer notes of the slot carry.
   U32 unlinkNote(GhostNote* note)
   {
      GhostSlot* slot = note->slot;
      U32 newer = 0;
      // Walks from the newest note, collecting masks, until it reaches this one. Ending the list
      // there relies on packets being settled oldest first, so nothing older still matters.
      GhostNote** link = &slot->notes;
      while (*link && *link != note)
      {
         newer |= (*link)->mask;
         link = &(*link)->nextInSlot;
      }
      if (*link)
         *link = nullptr;
      // The older notes cut off here keep their slot pointer only while
      // their packets are in flight; they are never older than this one.
      return newer;
   }
}

// Settles a packet that arrived: a creation opens the slot for further updates, a kill frees it
// and its index. Also used by clearGhosting to discard the notes of packets still in flight.
void NetConnection::ghostsDelivered(SentPacketRecord* record)
{
   GhostNote* note = record->ghostNotes;
   record->ghostNotes = nullptr;
   while (note)
   {
      GhostNote* next = note->nextInPacket;
      // The slot pointer is null if the slot was freed after this packet was sent; only the note
      // itself is left to delete then.
      if (GhostSlot* slot = note->slot)
      {
         unlinkNote(note);
         if (note->kind == GhostSlot::CreateSent)
            slot->flags &= ~GhostSlot::CreateSent;
         else if (note->kind == GhostSlot::KillSent)
            freeGhostSlot(slot);
      }
      delete note;
      note = next;
   }
}

void NetConnection::ghostsLost(SentPacketRecord* record)
{
   GhostNote* note = record->ghostNotes;
   record->ghostNotes = nullptr;
   while (note)
   {
      GhostNote* next = note->nextInPacket;
      if (GhostSlot* slot = note->slot)
      {
         U32 newer = unlinkNote(note);
         // Bits that a newer packet also carries are not sent again, as that packet has later
         // values and its own note covers its loss. A lost 0x3 with 0x1 sent since leaves 0x2.
         U32 resend = note->mask & ~newer;
         if (note->kind == GhostSlot::CreateSent)
         {
            // If the object was detached meanwhile, the slot now has both NeedsCreate and
            // NeedsKill, and the next writeGhosts frees it without sending.
            slot->flags = (slot->flags & ~GhostSlot::CreateSent) | GhostSlot::NeedsCreate;
            // Without the creation the receiver has no object, so its full state must go again,
            // whatever the note or newer notes say.
            resend |= AllBits;
         }
         else if (note->kind == GhostSlot::KillSent)
         {
            slot->flags = (slot->flags & ~GhostSlot::KillSent) | GhostSlot::NeedsKill;
            // The kill needs a nonzero mask, or addSlotMask would not bring the slot back into the
            // dirty run.
            if (!resend)
               resend = AllBits;
         }
         if (resend)
            addSlotMask(slot, resend);
      }
      delete note;
      note = next;
   }
}

// ---------------------------------------------------------------------------
// The ghost section: reading

void NetConnection::readGhosts(BitStream* stream)
{
   if (!mLocalGhosts)
      return;
   bool active = stream->unpackBool();
   if (!stream->isValid())
   {
      setLastError("Invalid packet.");
      return;
   }
   if (!active)
      return;
   S32 width = S32(stream->unpackUInt(GhostIndexWidthBits)) + 3;
   // Reading updates, adding objects and disposing of them all run object code that can delete
   // this connection; self tells whether members may still be touched.
   SimObjectPtr<NetConnection> self(this);
   for (;;)
   {
      bool more = stream->unpackBool();
      if (!stream->isValid())
      {
         setLastError("Invalid packet.");
         return;
      }
      if (!more)
         return;
      gNetGhostUpdates++;
      U32 index = stream->unpackUInt(width);
      bool kill = stream->unpackBool();
      // The index width comes from the packet, so the index is checked before it is used on either
      // table.
      if (!stream->isValid() || index >= MaxGhostCount)
      {
         setLastError("Invalid packet.");
         return;
      }
      NetObject* existing = mLocalGhosts[index].get();
      if (kill)
      {
         // The server freed the index: a ghost forgotten here is done with.
         mForgottenGhostClass[index] = -1;
         if (existing)
         {
            // The entry is emptied before dispose, so code that runs during disposal no longer
            // finds the ghost by its index.
            mLocalGhosts[index] = nullptr;
            if (mActiveGhosts)
               mActiveGhosts--;
            existing->dispose();
         }
      }
      else if (existing)
         existing->readGhostUpdate(this, stream);
      else if (mForgottenGhostClass[index] >= 0)
      {
         if (!skipForgottenUpdate(index, stream))
            return;
      }
      else
      {
         // Neither a ghost nor a forgotten one is at this index, so the sender has written a class
         // id ahead of the update.
         NetObject* object = createGhostObject(this, stream);
         if (!object)
         {
            setLastError("Invalid packet.");
            return;
         }
         object->setNetFlags(NetObject::GhostCopy);
         object->mGhostIndex = S32(index);
         object->readGhostUpdate(this, stream);
         // The object is not yet in the sim or the table, so on a bad update it is deleted
         // directly.
         if (mLastError[0] || !stream->isValid())
         {
            object->deleteSelf();
            if (!mLastError[0])
               setLastError("Invalid packet.");
            return;
         }
         if (!object->addToSim())
         {
            object->deleteSelf();
            if (self && !mLastError[0])
               setLastError("Invalid packet.");
            return;
         }
         if (!self)
            return;
         mActiveGhosts++;
         // When both ends are in this process, the same index in the peer's sending table gives
         // the original object directly.
         if (NetConnection* peer = mLocalPeer.get())
            object->mServerObject = peer->objectAtGhostIndex(index);
         mLocalGhosts[index] = object;
         object->mGhostOwner = this;
         addObject(object);
      }
      // Covers each branch above: the connection may be gone, or an object may have reported an
      // error while reading.
      if (!self || mLastError[0])
         return;
      if (!stream->isValid())
      {
         setLastError("Invalid packet.");
         return;
      }
   }
}

// Builds a temporary object of the remembered class, lets it consume the update and throws it
// away. On false the connection may already be deleted, so the caller must return without touching
// it.
bool NetConnection::skipForgottenUpdate(U32 index, BitStream* stream)
{
   ConsoleObject* created = AbstractClassRep::instantiateById(getNetClassGroup(), AbstractClassRep::NetClassTypeObject,
                                                              U32(mForgottenGhostClass[index]));
   NetObject* scratch = created ? dynamic_cast<NetObject*>(created) : nullptr;
   if (!scratch)
   {
      if (created)
         created->deleteSelf();
      setLastError("Invalid packet.");
      return false;
   }
   SimObjectPtr<NetConnection> self(this);
   scratch->mGhostIndex = S32(index);
   scratch->readGhostUpdate(this, stream);
   scratch->deleteSelf();
   if (!self || mLastError[0])
      return false;
   if (!stream->isValid())
   {
      setLastError("Invalid packet.");
      return false;
   }
   return true;
}

// Drops a ghost on this side only and remembers its class id, so that updates still arriving can
// be skipped. The note is cleared when the sender's kill arrives or the index is filled again from
// the ghost-always list.
void NetConnection::forgetGhost(NetObject* ghost)
{
   // An unset index of -1 becomes 0xFFFFFFFF here and fails the range test. The pointer test keeps
   // an object from clearing an entry that now holds a different ghost.
   U32 index = U32(ghost->mGhostIndex);
   if (!mLocalGhosts || index >= MaxGhostCount || mLocalGhosts[index].get() != ghost)
      return;
   mLocalGhosts[index] = nullptr;
   if (mActiveGhosts)
      mActiveGhosts--;
   AbstractClassRep* rep = ghost->classRep();
   mForgottenGhostClass[index] = rep ? rep->getClassId(getNetClassGroup()) : -1;
}

NetObject* NetConnection::resolveGhost(U32 index) const
{
   if (!mLocalGhosts || index >= MaxGhostCount)
      return nullptr;
   return mLocalGhosts[index].get();
}

// ---------------------------------------------------------------------------
// Starting and stopping

void NetConnection::activateGhosting()
{
   if (!mGhostSendingEnabled)
      return;
   allocateGhostTables();
   // A new number for each start, so that a late AlwaysListLoaded answer to an earlier list is not
   // taken for this one.
   mGhostingSequence++;

   SimSet* always = Sim::ghostAlwaysSet();
   U32 count = always ? always->size() : 0;
   if (count > MaxGhostCount)
      count = MaxGhostCount;
   // The slot array is refilled (only free slots when ghosting starts after
   // a reset): ghost-always objects take the highest indexes.
   if (mGhostUsedCount == 0)
   {
      // With 3 ghost-always objects, the first three places get the three highest slots and the
      // fourth gets slot 0. Ordinary objects thus take low indexes, which keeps the index width in
      // later packets small.
      for (U32 i = 0; i < count; i++)
      {
         mGhostArray[i] = &mGhostSlots[MaxGhostCount - count + i];
         mGhostArray[i]->position = i;
      }
      for (U32 i = count; i < MaxGhostCount; i++)
      {
         mGhostArray[i] = &mGhostSlots[i - count];
         mGhostArray[i]->position = i;
      }
   }

   // Must come before the loop below, since objectInScope refuses everything while scoping is
   // closed.
   mScopingAllowed = true;
   if (always)
   {
      for (SimObject* member : *always)
         if (NetObject* object = dynamic_cast<NetObject*>(member))
            if (object->getNetFlags() & NetObject::CanGhost)
               objectInScope(object);
   }

   // The count is the size of the set, not of the events that follow, as objects can be refused a
   // slot. The receiver uses it only for a script callback.
   sendGhostMessage(AlwaysListStart, mGhostingSequence, count);

   // Creation is handed over to an event: with NeedsCreate and the mask cleared, the ghost section
   // will not create the object again. Changes made from now on set new bits and go as ordinary
   // updates. Going from the end keeps makeSlotClean from skipping slots.
   for (S32 i = S32(mGhostDirtyCount) - 1; i >= 0; i--)
   {
      GhostSlot* slot = mGhostArray[i];
      if (!(slot->flags & GhostSlot::NeedsCreate) || !slot->object)
         continue;
      slot->mask = 0;
      makeSlotClean(slot);
      slot->flags = (slot->flags & ~GhostSlot::NeedsCreate) | GhostSlot::AlwaysPending;
      queueEvent(V_NEW GhostAlwaysObjectEvent(slot->object->getId(), slot->index));
   }

   // Queued after the objects, so the receiver answers only when it has loaded all of them;
   // mGhostingActive stays as it is until that answer comes.
   sendGhostMessage(AlwaysListEnd, mGhostingSequence, 0);
}

void NetConnection::sendGhostMessage(U32 message, U32 sequence, U32 count, U32 extra)
{
   queueEvent(V_NEW ConnectionMessageEvent(message, sequence, count, extra));
}

void NetConnection::clearGhosting()
{
   if (!mGhostArray)
      return;
   mGhostingActive = false;
   mScopingAllowed = false;
   // Packets in flight forget their ghost notes.
   for (SentPacketRecord* record = mSentHead; record; record = record->next)
      ghostsDelivered(record);
   while (mGhostUsedCount)
   {
      // detachGhost can move the slot within the used run, but freeGhostSlot works from its
      // current position, so each pass frees exactly one. No kills are sent; resetGhosting tells
      // the receiver with one message instead.
      GhostSlot* slot = mGhostArray[mGhostUsedCount - 1];
      detachGhost(slot);
      freeGhostSlot(slot);
   }
}

void NetConnection::resetGhosting()
{
   if (!mGhostSendingEnabled)
      return;
   mGhostingActive = false;
   mScopingAllowed = false;
   sendGhostMessage(GhostingReset, mGhostingSequence, 0);
   // Moving the number on makes an answer to the list being abandoned fail the sequence test in
   // onGhostControlMessage.
   mGhostingSequence++;
   clearGhosting();
}

void NetConnection::clearReceivedGhosts()
{
   if (mLocalGhosts)
   {
      for (U32 i = 0; i < MaxGhostCount; i++)
      {
         NetObject* object = mLocalGhosts[i].get();
         // Emptied before dispose, as in readGhosts, and the forgotten class is cleared too,
         // because indexes start afresh after a reset.
         mLocalGhosts[i] = nullptr;
         mForgottenGhostClass[i] = -1;
         if (object)
            object->dispose();
      }
      mActiveGhosts = 0;
   }
   // Entries still waiting were never added to the sim, so they are deleted directly; the end
   // marker has no object.
   for (AlwaysLoadEntry& entry : mAlwaysLoadList)
      if (entry.object)
         entry.object->deleteSelf();
   mAlwaysLoadList.clear();
   mAlwaysLoadCount = 0;
}

// ---------------------------------------------------------------------------
// The ghost-always list on the receiving side

void NetConnection::acceptAlwaysObject(NetObject* object, U32 index)
{
   if (!mLocalGhosts || index >= MaxGhostCount || mAlwaysLoadList.size() >= MaxAlwaysLoadList)
   {
      object->deleteSelf();
      setLastError("Invalid packet.");
      return;
   }
   object->mGhostIndex = S32(index);
   if (NetConnection* peer = mLocalPeer.get())
      object->mServerObject = peer->objectAtGhostIndex(index);
   AlwaysLoadEntry entry = {object, index};
   mAlwaysLoadList.push_back(entry);
   mAlwaysLoadCount = mAlwaysLoadList.size();
   // Loading starts only for the first entry. A longer list means an earlier object is waiting for
   // files, and this one follows when that is done.
   if (mAlwaysLoadList.size() == 1)
      loadNextAlwaysObject(true);
}

// Adds queued objects to the sim in order until the list is empty or one fails. If files are
// missing and mayFetch is true, the object stays at the head while they are requested, and
// onFileTransferDone calls back here to retry it.
void NetConnection::loadNextAlwaysObject(bool mayFetch)
{
   SimObjectPtr<NetConnection> self(this);
   while (!mAlwaysLoadList.empty())
   {
      AlwaysLoadEntry entry = mAlwaysLoadList[0];
      // The null object is the marker pushed by AlwaysListEnd: everything before it has loaded, so
      // the sender is told, with the sequence number of its list.
      if (!entry.object)
      {
         mAlwaysLoadList.erase(U32(0));
         mAlwaysLoadCount = mAlwaysLoadList.size();
         sendGhostMessage(AlwaysListLoaded, mAlwaysListSequence, 0);
         return;
      }

      if (gResourceManager)
      {
         // Names left from earlier loads are dropped first, so that the list collected during
         // addToSim belongs to this object alone.
         gResourceManager->forgetMissingFiles();
         gResourceManager->trackMissingFiles(mayFetch);
      }
      registeringMissingFiles = mayFetch;
      bool added = entry.object->addToSim();
      registeringMissingFiles = false;
      // The names handed over by takeMissingFiles belong to this function: each is moved to
      // mMissingFiles or freed.
      Vector<char*> missing;
      bool hadMissing = false;
      if (gResourceManager)
      {
         if (!added && mayFetch)
            hadMissing = gResourceManager->takeMissingFiles(missing);
         gResourceManager->trackMissingFiles(false);
      }
      // addToSim can delete the connection; only local data may be touched then.
      if (!self)
      {
         for (char* name : missing)
            V_FREE(name);
         return;
      }

      if (!added)
      {
         if (!mLastError[0])
            setLastError("Invalid packet.");
         // This was the retry after a transfer that brought nothing, so the failure is final. The
         // error saved from the first attempt is put back, as it tells the original cause.
         if (!mayFetch)
         {
            if (mSavedLoadError[0])
               setLastError("%s", mSavedLoadError);
            return;
         }
         if (hadMissing)
         {
            for (char* name : missing)
            {
               if (mMissingFiles.size() < MaxGhostCount)
                  mMissingFiles.push_back(name);
               else
                  V_FREE(name);
            }
            // The error is kept aside and cleared so that the connection carries on while files
            // arrive. strncpy does not end a text that fills the buffer, hence the explicit zero.
            std::strncpy(mSavedLoadError, mLastError, sizeof(mSavedLoadError) - 1);
            mSavedLoadError[sizeof(mSavedLoadError) - 1] = 0;
            clearLastError();
            mFilesReceived = 0;
            requestNextFile();
         }
         return;
      }

      mAlwaysLoadList.erase(U32(0));
      mAlwaysLoadCount = mAlwaysLoadList.size();
      addObject(entry.object);
      if (entry.index < MaxGhostCount)
      {
         // A ghost already at this index is replaced; the active count drops for it and rises
         // again for the new one.
         if (NetObject* old = mLocalGhosts[entry.index].get())
         {
            mLocalGhosts[entry.index] = nullptr;
            old->dispose();
            if (mActiveGhosts)
               mActiveGhosts--;
         }
         mLocalGhosts[entry.index] = entry.object;
         mForgottenGhostClass[entry.index] = -1;
         entry.object->mGhostOwner = this;
         mActiveGhosts++;
      }
      // A false value applied only to the object being retried; the next one may request its own
      // files.
      mayFetch = true;
   }
}

void NetConnection::onFileTransferDone()
{
   // Fetching again is allowed only if the last round brought at least one file, which stops an
   // endless cycle of asking for files that never come.
   loadNextAlwaysObject(mFilesReceived > 0);
}

void NetConnection::onGhostControlMessage(U32 message, U32 sequence, U32 count, U32 extra)
{
   // Handled before the others because it arrives at the sending side, which may have no
   // mLocalGhosts and would fail the check below.
   if (message == AlwaysListLoaded)
   {
      if (!mGhostArray || sequence != mGhostingSequence)
         return;
      SimObjectPtr<NetConnection> self(this);
      Con::executeArgs(this, 1, "onGhostAlwaysObjectsReceived");
      if (!self)
         return;
      Con::print("Ghost Always objects received.");
      // From here on writeGhosts fills its section, and the ghost-always slots become ordinary
      // ones whose pending changes can be sent.
      mGhostingActive = true;
      for (U32 i = 0; i < mGhostUsedCount; i++)
      {
         GhostSlot* slot = mGhostArray[i];
         if (slot->flags & GhostSlot::AlwaysPending)
            slot->flags &= ~(GhostSlot::AlwaysPending | GhostSlot::CreateSent);
      }
      return;
   }
   if (!mLocalGhosts || message >= GhostMessageCount)
   {
      setLastError("Invalid packet.");
      return;
   }
   switch (message)
   {
   case AlwaysListEnd:
   {
      if (mAlwaysLoadList.size() >= MaxAlwaysLoadList)
      {
         setLastError("Invalid packet.");
         return;
      }
      // Stored before loading starts, because with no objects waiting loadNextAlwaysObject sends
      // the answer at once and includes this number.
      mAlwaysListSequence = sequence;
      AlwaysLoadEntry entry = {nullptr, 0};
      mAlwaysLoadList.push_back(entry);
      mAlwaysLoadCount = mAlwaysLoadList.size();
      // Otherwise objects are still loading and the marker is reached in its turn.
      if (mAlwaysLoadList.size() == 1)
         loadNextAlwaysObject(true);
      break;
   }
   case GhostingReset:
      clearReceivedGhosts();
      break;
   case AlwaysListStart:
   {
      // Ample for a U32, which has at most 10 digits and the closing zero.
      char text[16];
      std::snprintf(text, sizeof(text), "%u", count);
      if (Con::isFunction("onGhostAlwaysStarted"))
         Con::executeArgs(2, "onGhostAlwaysStarted", text);
      break;
   }
   case RequestNextFile:
      // The server sent none of the names asked for: they cannot be had.
      while (mRequestedCount && !mMissingFiles.empty())
      {
         V_FREE(mMissingFiles[0]);
         mMissingFiles.erase(U32(0));
         mRequestedCount--;
      }
      // Reset explicitly, since the loop also ends when the list runs out before the count does.
      mRequestedCount = 0;
      requestNextFile();
      break;
   case FileSize:
      // For this message the sequence field holds file data, not a ghosting sequence number.
      onFileSize(sequence, extra);
      break;
   default:
      break;
   }
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(NetConnection, resolveGhostID, S32, 3, 3, "( S32 ghostID ) Convert a ghost id from this connection to a real id.")
{
   S32 index = strToInt(argv[2]);
   if (index < 0 || index >= NetConnection::MaxGhostCount)
      return 0;
   NetObject* ghost = object->resolveGhost(U32(index));
   return ghost ? S32(ghost->getId()) : 0;
}

// The sending counterpart of resolveGhostID: it looks in the slots and gives the id of the object
// being ghosted, or 0 if the slot has none.
ConsoleMethod(NetConnection, resolveObjectFromGhostIndex, S32, 3, 3,
              "( S32 ghostIdx) Convert a ghost index from this connection to a real id.")
{
   S32 index = strToInt(argv[2]);
   if (index < 0 || index >= NetConnection::MaxGhostCount)
      return 0;
   NetObject* sent = object->objectAtGhostIndex(U32(index));
   return sent ? S32(sent->getId()) : 0;
}

ConsoleMethod(NetConnection, getGhostID, S32, 3, 3, "( S32 realID ) Convert a real id to the ghost id for this connection.")
{
   NetObject* target = dynamic_cast<NetObject*>(Sim::lookupObject(argv[2]));
   if (!target)
   {
      Con::print("NetConnection::serverToGhostID - could not find specified object");
      return -1;
   }
   // Also -1 when the object exists but has no slot on this connection; 0 is a valid ghost index.
   return object->ghostIndexOf(target);
}

ConsoleMethod(NetConnection, getGhostsActive, S32, 2, 2, "()Returns number of ghosts active.")
{
   return S32(object->getGhostsActive());
}
