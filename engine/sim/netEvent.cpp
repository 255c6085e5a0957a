#include "sim/netEvent.h"

#include "console/console.h"
#include "console/hostLedger.h"
#include "console/remoteLineScope.h"
#include "core/bitStream.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "sim/netConnection.h"

#include <algorithm>
#include <unordered_map>

struct NetConnection::UnsentCauses
{
   std::unordered_map<U32, U32> counts;
};

// ---------------------------------------------------------------------------
// The note pool: blocks of 16376 bytes carved into notes, a free list, and a
// count of live notes; the blocks go back when that count falls to 0.

namespace
{
   enum { PoolBlockSize = 16376 };

   struct PoolBlock
   {
      PoolBlock* next;
   };

   struct NotePool
   {
      PoolBlock* blocks = nullptr;
      NetEventNote* freeList = nullptr;
      U32 live = 0;
      U32 blockCount = 0;
   };

   NotePool& pool()
   {
      static NotePool thePool;
      return thePool;
   }

   void addBlock(NotePool& p)
   {
      PoolBlock* block = static_cast<PoolBlock*>(V_ALLOC(PoolBlockSize));
      block->next = p.blocks;
      p.blocks = block;
      p.blockCount++;
      U8* start = reinterpret_cast<U8*>(block) + sizeof(PoolBlock);
      U32 count = U32((PoolBlockSize - sizeof(PoolBlock)) / sizeof(NetEventNote));
      for (U32 i = 0; i < count; i++)
      {
         NetEventNote* note = reinterpret_cast<NetEventNote*>(start) + i;
         note->next = p.freeList;
         p.freeList = note;
      }
   }
}

NetEventNote* NetEventNote::allocate()
{
   NotePool& p = pool();
   if (!p.freeList)
      addBlock(p);
   NetEventNote* note = p.freeList;
   p.freeList = note->next;
   p.live++;
   note->event = nullptr;
   note->sequence = -1;
   note->cause = 0;
   note->next = nullptr;
   return note;
}

void NetEventNote::release(NetEventNote* note)
{
   NotePool& p = pool();
   note->next = p.freeList;
   p.freeList = note;
   if (--p.live == 0)
   {
      while (p.blocks)
      {
         PoolBlock* next = p.blocks->next;
         V_FREE(p.blocks);
         p.blocks = next;
      }
      p.freeList = nullptr;
      p.blockCount = 0;
   }
}

U32 NetEventNote::liveCount()
{
   return pool().live;
}

U32 NetEventNote::poolBlockCount()
{
   return pool().blockCount;
}

// ---------------------------------------------------------------------------
// The connection's event queues

namespace
{
   void releaseNote(NetEventNote* note)
   {
      note->event->decRef();
      NetEventNote::release(note);
   }

   // Inserts a note into a list sorted by sequence, after notes of equal
   // sequence.
   void insertSorted(NetEventNote** head, NetEventNote* note)
   {
      NetEventNote** link = head;
      while (*link && (*link)->sequence <= note->sequence)
         link = &(*link)->next;
      note->next = *link;
      *link = note;
   }
}

void NetConnection::countUnsent(const NetEventNote* note, S32 delta)
{
   if (note->event->mGuarantee == NetEvent::GuaranteeNone)
      return;
   mUnsentGuaranteed = U32(S32(mUnsentGuaranteed) + delta);
   if (!mUnsentCauses)
      mUnsentCauses = V_NEW UnsentCauses;
   U32& count = mUnsentCauses->counts[note->cause];
   count = U32(S32(count) + delta);
   if (!count)
      mUnsentCauses->counts.erase(note->cause);
}

void NetConnection::forgetUnsentCauses()
{
   delete mUnsentCauses;
   mUnsentCauses = nullptr;
}

bool NetConnection::blameOverflow()
{
   const U32 bound = getMaxQueuedEvents();
   // Far past the bound, whoever caused it: the queue's memory is bounded.
   if (mUnsentGuaranteed >= 2 * bound)
      return false;
   // Every other client whose packets queued more than half its even part
   // of the events waiting here (a relay's flood of lines) is barred and
   // goes at its next send step; this connection keeps what it was sent.
   // The events the program queued of its own accord, and those this
   // connection's own packets caused, are its to take: when they fill half
   // the bound, the connection is too slow for what it asks.
   const size_t causes = mUnsentCauses ? mUnsentCauses->counts.size() : 0;
   const U32 mark = std::max(1u, bound / U32(2 * std::max<size_t>(causes, 1)));
   const HostLedger::Allowance events{F64(getMaxClientEventsPerSecond()), F64(ClientEventBurstSeconds)};
   U32 own = 0;
   if (!mUnsentCauses)
      return false;
   for (const auto& [cause, count] : mUnsentCauses->counts)
   {
      if (!cause || cause == mShare.serial())
      {
         own += count;
         continue;
      }
      if (count >= mark && HostLedger::barShare(cause, HostLedger::Events, events))
         Con::warn("NetConnection - connection %d has %u events waiting to be sent, %u of them queued for the "
                   "packets of share %u; dropping that client.",
                   S32(getId()), mUnsentGuaranteed, count, cause);
   }
   return own < bound / 2;
}

bool NetConnection::queueEvent(NetEvent* event)
{
   bool guaranteed = event->mGuarantee != NetEvent::GuaranteeNone;
   if (guaranteed && !mEventOverflow && mUnsentGuaranteed >= getMaxQueuedEvents() && !blameOverflow())
   {
      // A peer that takes events slower than the game makes them: the
      // connection goes at the next send step, and queues nothing more.
      mEventOverflow = true;
      Con::warn("NetConnection - connection %d has %u events waiting to be sent; dropping it.", S32(getId()),
                 mUnsentGuaranteed);
   }
   if (!mEventSendingAllowed || (guaranteed && mEventOverflow))
   {
      // The caller's reference: an event nobody else holds goes now.
      event->incRef();
      event->decRef();
      return false;
   }
   NetEventNote* note = NetEventNote::allocate();
   event->incRef();
   note->event = event;
   note->next = nullptr;
   note->cause = Con::RemoteLineScope::currentShare();
   countUnsent(note, 1);
   if (event->mGuarantee == NetEvent::GuaranteeOrdered)
   {
      note->sequence = mNextSendSequence++;
      if (mSendOrderedTail)
         mSendOrderedTail->next = note;
      else
         mSendOrderedHead = note;
      mSendOrderedTail = note;
   }
   else
   {
      note->sequence = -1;
      if (mSendUnorderedTail)
         mSendUnorderedTail->next = note;
      else
         mSendUnorderedHead = note;
      mSendUnorderedTail = note;
   }
   return true;
}

void NetConnection::writeEvents(BitStream* stream, SentPacketRecord* record)
{
   NetEventNote* packetHead = nullptr;
   NetEventNote** packetTail = &packetHead;
   // While ghost updates wait, events take at most half of the packets:
   // an event is written whole, also past the half of its packet, and what
   // it took beyond is left to the ghosts in the next packets (which carry
   // no events until it is paid back). Neither a long queue of events nor
   // long events hold the world back.
   S32 sizeBits = S32(stream->length() * 8);
   const S32 half = sizeBits / 2;
   const bool ghostsWait = mGhostingActive && mGhostDirtyCount > 0;
   if (ghostsWait)
      sizeBits = half - mEventOverdrawBits;
   else
      mEventOverdrawBits = 0;

   // Unordered part.
   while (mSendUnorderedHead && stream->getBitPosition() <= sizeBits)
   {
      NetEventNote* note = mSendUnorderedHead;
      mSendUnorderedHead = note->next;
      if (!mSendUnorderedHead)
         mSendUnorderedTail = nullptr;
      countUnsent(note, -1);
      stream->packBool(true);
      S32 classId = note->event->classRep()->getClassId(mNetClassGroup);
      stream->packClassId(U32(classId), AbstractClassRep::NetClassTypeEvent, mNetClassGroup);
      note->event->packInto(this, stream);
      note->next = nullptr;
      *packetTail = note;
      packetTail = &note->next;
   }
   stream->packBool(false);

   // Ordered part.
   S32 previous = -2;
   while (mSendOrderedHead && stream->getBitPosition() <= sizeBits &&
          mSendOrderedHead->sequence <= mLastReportedSequence + OrderedWindow)
   {
      NetEventNote* note = mSendOrderedHead;
      mSendOrderedHead = note->next;
      if (!mSendOrderedHead)
         mSendOrderedTail = nullptr;
      countUnsent(note, -1);
      stream->packBool(true);
      note->next = nullptr;
      *packetTail = note;
      packetTail = &note->next;
      if (!stream->packBool(note->sequence == previous + 1))
         stream->packUInt(U32(note->sequence) & 0x7F, 7);
      previous = note->sequence;
      S32 classId = note->event->classRep()->getClassId(mNetClassGroup);
      stream->packClassId(U32(classId), AbstractClassRep::NetClassTypeEvent, mNetClassGroup);
      note->event->packInto(this, stream);
   }

   for (NetEventNote* note = packetHead; note; note = note->next)
      note->event->onSent(this);
   record->events = packetHead;
   stream->packBool(false);
   if (ghostsWait)
   {
      S32 overdraw = mEventOverdrawBits + stream->getBitPosition() - half;
      mEventOverdrawBits = overdraw > 0 ? overdraw : 0;
   }
}

namespace
{
   // Reads one event's class id and data; null (with the connection's last
   // error set) when the packet cannot be used.
   NetEvent* readOneEvent(NetConnection* connection, BitStream* stream)
   {
      U32 group = connection->getNetClassGroup();
      S32 classId = stream->unpackClassId(AbstractClassRep::NetClassTypeEvent, group);
      ConsoleObject* object = nullptr;
      if (classId >= 0 && stream->isValid())
         object = AbstractClassRep::instantiateById(group, AbstractClassRep::NetClassTypeEvent, U32(classId));
      NetEvent* event = object ? dynamic_cast<NetEvent*>(object) : nullptr;
      if (!event)
      {
         if (object)
            object->deleteSelf();
         connection->setLastError("Invalid packet.");
         return nullptr;
      }
      event->incRef();
      S32 direction = event->classRep()->getNetEventDirection();
      bool toServer = connection->isConnectionToServer();
      if ((direction == NetEvent::ToClientOnly && !toServer) || (direction == NetEvent::ToServerOnly && toServer))
      {
         event->decRef();
         connection->setLastError("Invalid Packet.");
         return nullptr;
      }
      event->mSourceId = connection->getId();
      event->unpackFrom(connection, stream);
      if (connection->getLastError()[0] == 0 && !stream->isValid())
         connection->setLastError("Invalid packet.");
      if (connection->getLastError()[0])
      {
         event->decRef();
         return nullptr;
      }
      return event;
   }
}

bool NetConnection::chargeReceivedEvent(NetEvent* event, U32 bits)
{
   if (isConnectionToServer() || mLocalPeer || !mShare.held())
      return true;
   if (mEventFlood)
      return false;
   // What one client sends, every other player's queue may have to carry:
   // the events and their bytes are charged to the client's share of its
   // host, which a reconnect of the host takes over with what it spent.
   const F64 events = getMaxClientEventsPerSecond();
   const F64 bytes = getMaxClientBytesPerSecond();
   if (mShare.charge(HostLedger::Events, HostLedger::Allowance{events, ClientEventBurstSeconds},
                     F64(event->countAgainstSender(this))) &&
       mShare.charge(HostLedger::EventBytes, HostLedger::Allowance{bytes, ClientByteBurstSeconds}, F64(bits) / 8.0))
      return true;
   // The share is barred now, for this or another of its costs.
   mEventFlood = true;
   const char* barred = mShare.barredReason();
   mEventFloodReason = barred ? barred : EventRateReason;
   char host[HostLedger::HostTextSize];
   HostLedger::formatHost(mRemoteAddress, host, sizeof(host));
   Con::warn("NetConnection - a client of %s sent more than %u events or %u bytes of them a second; dropping it.",
             host, U32(events), U32(bytes));
   return false;
}

void NetConnection::readEvents(BitStream* stream)
{
   // An event's handler may delete this connection (a remote command that
   // drops its client): reading stops there, nothing more of it is touched.
   SimObjectPtr<NetConnection> self(this);
   // A client past its bound of events is heard no more: it is dropped at
   // the next send step.
   if (mEventFlood)
      return;

   // Unordered part: handled at once.
   for (;;)
   {
      bool more = stream->unpackBool();
      if (!stream->isValid())
      {
         setLastError("Invalid packet.");
         return;
      }
      if (!more)
         break;
      S32 start = stream->getBitPosition();
      NetEvent* event = readOneEvent(this, stream);
      if (!event)
         return;
      if (event->mGuarantee != NetEvent::GuaranteeNone &&
          !chargeReceivedEvent(event, U32(stream->getBitPosition() - start)))
      {
         event->decRef();
         return;
      }
      event->handle(this);
      event->decRef();
      if (!self || mLastError[0])
         return;
   }

   // Ordered part: into the waiting list in sequence order.
   U32 previous = 254;
   for (;;)
   {
      bool more = stream->unpackBool();
      if (!stream->isValid())
      {
         setLastError("Invalid packet.");
         return;
      }
      if (!more)
         break;
      U32 low;
      if (stream->unpackBool())
         low = (previous + 1) & 0x7F;
      else
         low = stream->unpackUInt(7);
      previous = low;
      S32 start = stream->getBitPosition();
      NetEvent* event = readOneEvent(this, stream);
      if (!event)
         return;
      if (event->mGuarantee != NetEvent::GuaranteeNone &&
          !chargeReceivedEvent(event, U32(stream->getBitPosition() - start)))
      {
         event->decRef();
         return;
      }
      S32 sequence = S32((U32(mNextReceiveSequence) & ~U32(0x7F)) | low);
      if (sequence < mNextReceiveSequence)
         sequence += 128;

      // A sequence already waiting is a repeat: the sender never sends one
      // twice, so only a broken or hostile peer does. Such repeats and more
      // waiting events than the sender's window allows are refused.
      bool repeat = false;
      U32 waiting = 0;
      for (NetEventNote* n = mWaitingOrdered; n; n = n->next, waiting++)
         if (n->sequence == sequence)
            repeat = true;
      if (repeat || waiting >= MaxWaitingOrdered)
      {
         event->decRef();
         setLastError("Invalid packet.");
         return;
      }
      NetEventNote* note = NetEventNote::allocate();
      note->event = event;   // the reference taken by readOneEvent
      note->sequence = sequence;
      insertSorted(&mWaitingOrdered, note);
   }

   while (mWaitingOrdered && mWaitingOrdered->sequence == mNextReceiveSequence)
   {
      NetEventNote* note = mWaitingOrdered;
      mWaitingOrdered = note->next;
      mNextReceiveSequence++;
      note->event->handle(this);
      releaseNote(note);
      if (!self || mLastError[0])
         break;
   }
}

void NetConnection::eventsDelivered(SentPacketRecord* record)
{
   NetEventNote* note = record->events;
   record->events = nullptr;
   while (note)
   {
      NetEventNote* next = note->next;
      if (note->sequence < 0)
      {
         note->event->onDelivered(this, true);
         releaseNote(note);
      }
      else
         insertSorted(&mDeliveredOrdered, note);
      note = next;
   }
   while (mDeliveredOrdered && mDeliveredOrdered->sequence == mLastReportedSequence + 1)
   {
      NetEventNote* first = mDeliveredOrdered;
      mDeliveredOrdered = first->next;
      mLastReportedSequence++;
      first->event->onDelivered(this, true);
      releaseNote(first);
   }
}

void NetConnection::eventsLost(SentPacketRecord* record)
{
   NetEventNote* note = record->events;
   record->events = nullptr;
   while (note)
   {
      NetEventNote* next = note->next;
      switch (note->event->mGuarantee)
      {
      case NetEvent::GuaranteeOrdered:
      {
         insertSorted(&mSendOrderedHead, note);
         if (!note->next)
            mSendOrderedTail = note;
         countUnsent(note, 1);
         break;
      }
      case NetEvent::GuaranteeUnordered:
         countUnsent(note, 1);
         note->next = mSendUnorderedHead;
         mSendUnorderedHead = note;
         if (!mSendUnorderedTail)
            mSendUnorderedTail = note;
         break;
      default:
         note->event->onDelivered(this, false);
         releaseNote(note);
         break;
      }
      note = next;
   }
}

void NetConnection::clearEvents()
{
   NetEventNote** lists[] = {&mDeliveredOrdered, &mSendUnorderedHead, &mSendOrderedHead};
   for (NetEventNote** list : lists)
   {
      while (*list)
      {
         NetEventNote* note = *list;
         *list = note->next;
         note->event->onDelivered(this, true);
         releaseNote(note);
      }
   }
   mSendUnorderedTail = nullptr;
   mSendOrderedTail = nullptr;
   mUnsentGuaranteed = 0;
   forgetUnsentCauses();
}

U32 NetConnection::countQueuedEvents() const
{
   U32 count = 0;
   for (NetEventNote* n = mSendOrderedHead; n; n = n->next)
      count++;
   for (NetEventNote* n = mSendUnorderedHead; n; n = n->next)
      count++;
   return count;
}

U32 NetConnection::countWaitingEvents() const
{
   U32 count = 0;
   for (NetEventNote* n = mWaitingOrdered; n; n = n->next)
      count++;
   return count;
}
