/*
 * Runs one end of a connection: joining, paced sending, receiving and removal. The pumps walk the
 * connection list and either drop a connection with a pending drop reason or call checkPacketSend,
 * which writes rates, events and ghosts, queues a SentPacketRecord and hands the bytes to
 * transmitPacket. onDataPacket reads the same parts in the same order. onAckResult consumes the
 * records oldest first, so it has to be called once per sent packet, in sending order. In-process
 * pairs use this path too, with transmitPacket calling straight into the peer, so handlers can
 * delete a connection in mid-call; weak references and HandlerGuard cover that.
 */
#include "sim/netConnection.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/hostLedger.h"
#include "console/simEvents.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "sim/connectionStringTable.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

IMPLEMENT_CONOBJECT(NetConnection);

// Head of an intrusive doubly linked list; enterConnectionList puts new connections at the front.
NetConnection* NetConnection::smConnectionList = nullptr;
// Singly linked chains through mNextInHash. Connections with the IsNetworked flag enter here;
// local pairs are in the list alone.
NetConnection* NetConnection::smAddressHash[AddressHashSize] = {};
// Milliseconds between packets to a server, shared by all connections and recomputed by
// checkMaxRate.
U32 NetConnection::smClientSendPeriod = 32;
bool NetConnection::registeringMissingFiles = false;
S32 gNetGhostUpdates = 0;

namespace
{
   // The rate preferences, bound to script variables.
   S32 gPacketRateToServer = 32;
   // Packets per second. checkMaxRate turns it into a delay, so 10 becomes 1024 / 10 = 102 ms.
   S32 gPacketRateToClient = 10;
   S32 gPacketSize = 200;
   // This limit and the two below are not clamped when a script sets them; the getters clamp them
   // on each read.
   S32 gMaxQueuedEvents = NetConnection::DefaultMaxQueuedEvents;
   S32 gMaxClientEventsPerSecond = NetConnection::DefaultMaxClientEventsPerSecond;
   S32 gMaxClientBytesPerSecond = NetConnection::DefaultMaxClientBytesPerSecond;
   // Statistics variables.
   S32 gNetBitsSent = 0;
   S32 gNetBitsReceived = 0;

   SimObjectPtr<NetConnection>& localClientConnection()
   {
      // A weak reference: it reads as null once the connection it names is deleted.
      static SimObjectPtr<NetConnection> connection;
      return connection;
   }

   // Draws for simulated packet loss.
   MRandomLCG& lossRandom()
   {
      static MRandomLCG generator;
      return generator;
   }

   // The classes a remote connect request may create.
   enum { MaxRemoteClasses = 64 };
   const AbstractClassRep** remoteClasses(U32** count)
   {
      // Both statics are zero before any code runs, so classes can register themselves during
      // static initialization, whatever the order of the source files.
      static const AbstractClassRep* classes[MaxRemoteClasses];
      static U32 classCount = 0;
      *count = &classCount;
      return classes;
   }

   // Only the four net bytes take part. Addresses that differ in anything else share a bucket, so
   // a lookup still has to compare whole addresses.
   U32 hashAddress(const TransportAddress& address)
   {
      U32 value = U32(address.net[0]) | (U32(address.net[1]) << 8) | (U32(address.net[2]) << 16) |
                  (U32(address.net[3]) << 24);
      return value % NetConnection::AddressHashSize;
   }

   S32 clampS32(S32 value, S32 low, S32 high)
   {
      return value < low ? low : (value > high ? high : value);
   }

   // Expects low <= high. readRateBlocks can pass mMaxRate as a bound because checkMaxRate has
   // already brought it into range.
   U32 clampU32(U32 value, U32 low, U32 high)
   {
      return value < low ? low : (value > high ? high : value);
   }

   // A rate field travels in 10 bits; 1024 (one packet a second) becomes the
   // largest value that fits rather than wrapping to 0.
   U32 rateFieldValue(U32 value)
   {
      U32 largest = (1u << NetConnection::RateFieldBits) - 1;
      return value > largest ? largest : value;
   }

   // A packet held back by the simulated latency.
   class NetDelayEvent : public SimEvent
   {
   public:
      // Takes a copy because the shared packet stream is reused before the event fires. The size
      // must not exceed MaxPacketDataSize; checkPacketSend cuts it to that.
      NetDelayEvent(const U8* bytes, U32 size) : mSize(size) { std::memcpy(mBuffer, bytes, size); }
      void process(SimObject* object) override
      {
         NetConnection* connection = dynamic_cast<NetConnection*>(object);
         if (!connection)
            return;
         BitStream stream(mBuffer, mSize);
         // transmitPacket takes the packet's size from the stream position, so the position has to
         // stand at the end: a 50-byte packet needs bit position 400. Left at the start, nothing
         // would be sent.
         stream.setBitPosition(S32(mSize * 8));
         connection->transmitPacket(&stream);
      }

   private:
      U8 mBuffer[BitStream::MaxPacketDataSize];
      U32 mSize;
   };
}

// ---------------------------------------------------------------------------
// Construction

NetConnection::NetConnection()
{
   std::memset(&mRemoteAddress, 0, sizeof(mRemoteAddress));
   mLastError[0] = 0;
   mSavedLoadError[0] = 0;
   // Starts the silence clock now, so that checkTimeout waits a full PingInterval before its first
   // ping.
   mLastPingTime = Platform::getFrameClockMs();
   checkMaxRate();
}

NetConnection::~NetConnection()
{
   // onRemove does much of this already, but a connection that was never registered has not been
   // through it. Each step therefore has to work both on a full connection and on one already
   // emptied.
   leaveConnectionList();
   while (mSentHead)
   {
      SentPacketRecord* record = mSentHead;
      mSentHead = record->next;
      for (NetEventNote* note = record->events; note;)
      {
         // The link is read before the note is released. Each note holds one reference to its
         // event, given back here without telling the event whether it was delivered.
         NetEventNote* next = note->next;
         note->event->decRef();
         NetEventNote::release(note);
         note = next;
      }
      // Has to run while the ghost tables still exist; they are cleared and freed further down.
      ghostsDelivered(record);
      delete record;
   }
   mSentTail = nullptr;
   NetEventNote* lists[] = {mSendOrderedHead, mSendUnorderedHead, mWaitingOrdered, mDeliveredOrdered};
   for (NetEventNote* note : lists)
      while (note)
      {
         NetEventNote* next = note->next;
         note->event->decRef();
         NetEventNote::release(note);
         note = next;
      }
   // The ghosts are let go before the arrays that hold them are freed.
   clearGhosting();
   clearReceivedGhosts();
   clearFileTransfer();
   V_FREE(mGhostSlots);
   V_FREE(mGhostArray);
   V_FREE(mGhostHash);
   mGhostSlots = nullptr;
   mGhostArray = nullptr;
   mGhostHash = nullptr;
   delete[] mLocalGhosts;
   mLocalGhosts = nullptr;
   V_FREE(mForgottenGhostClass);
   mForgottenGhostClass = nullptr;
   delete mStringTable;
   mStringTable = nullptr;
   forgetUnsentCauses();
}

void NetConnection::consoleSetup()
{
   // Scripts write straight into these variables. A new rate or packet size takes effect only at
   // the next checkMaxRate.
   Con::bindVariable("pref::Net::PacketRateToServer", TypeS32, &gPacketRateToServer);
   Con::bindVariable("pref::Net::PacketRateToClient", TypeS32, &gPacketRateToClient);
   Con::bindVariable("pref::Net::PacketSize", TypeS32, &gPacketSize);
   Con::bindVariable("pref::Net::MaxQueuedEvents", TypeS32, &gMaxQueuedEvents);
   Con::bindVariable("pref::Net::MaxClientEventsPerSecond", TypeS32, &gMaxClientEventsPerSecond);
   Con::bindVariable("pref::Net::MaxClientBytesPerSecond", TypeS32, &gMaxClientBytesPerSecond);
   NetInterface::consoleSetup();
   Con::bindVariable("Stats::netBitsSent", TypeS32, &gNetBitsSent);
   Con::bindVariable("Stats::netBitsReceived", TypeS32, &gNetBitsReceived);
   Con::bindVariable("Stats::netGhostUpdates", TypeS32, &gNetGhostUpdates);
}

bool NetConnection::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Every registered object is owned through the group tree; a connection
   // nobody placed (the server half made from a connect request, say) goes
   // to the root group, so that stopping the object system ends it.
   if (!getGroup())
      if (SimGroup* root = Sim::rootGroup())
         root->addObject(this);
   return true;
}

void NetConnection::onRemove()
{
   if (gNetInterface)
      gNetInterface->dropPending(this);
   // However this half goes (a script's delete, a time-out, a packet
   // error, a bound), the other half of an in-process pair hears it as a
   // peer across the network hears the disconnect packet, and goes too.
   if (NetConnection* peer = mLocalPeer.get())
   {
      // Both links are cut before the peer hears anything. Otherwise the peer's own removal would
      // find this half again and drop it in turn.
      mLocalPeer = nullptr;
      peer->mLocalPeer = nullptr;
      // During a local join connectLocal itself tells the remaining half, so it must not be told
      // here as well.
      if (!mJoiningLocally && !peer->isRemoved())
      {
         char reason[LastErrorSize];
         std::snprintf(reason, sizeof(reason), "%s", getDropReason());
         // Keeps the peer in memory while its handler runs. When the handler has already deleted
         // it, gone() is true and dispose is not called a second time.
         HandlerGuard guard(peer);
         peer->onDropped(reason);
         if (!guard.gone())
            peer->dispose();
      }
   }
   for (AlwaysLoadEntry& entry : mAlwaysLoadList)
      if (entry.object)
         entry.object->deleteSelf();
   mAlwaysLoadList.clear();
   mAlwaysLoadCount = 0;
   leaveConnectionList();
   // Packets still in flight are lost: guaranteed events go back to their
   // queues and are accounted for below.
   while (mSentHead)
      onAckResult(false);
   clearGhosting();
   clearEvents();
   clearFileTransfer();
   // The share stays with its host, free, with what it spent.
   mShare.release();
   Parent::onRemove();
}

// ---------------------------------------------------------------------------
// Remote creation and the class-list check

void NetConnection::allowRemoteCreation(const AbstractClassRep* rep)
{
   U32* count;
   const AbstractClassRep** classes = remoteClasses(&count);
   // A class already in the table is not added twice. Once 64 classes are held, a further call
   // changes nothing and isRemoteCreatable stays false for that class.
   if (isRemoteCreatable(rep) || *count >= MaxRemoteClasses)
      return;
   classes[(*count)++] = rep;
}

bool NetConnection::isRemoteCreatable(const AbstractClassRep* rep)
{
   U32* count;
   const AbstractClassRep** classes = remoteClasses(&count);
   // Compares the exact class: allowing a base class does not allow the classes derived from it.
   for (U32 i = 0; i < *count; i++)
      if (classes[i] == rep)
         return true;
   return false;
}

bool NetConnection::acceptsRemoteCreation()
{
   return isRemoteCreatable(classRep());
}

// Condenses one group's class names and ids into a number that two ends can compare. Returns 0 for
// a group out of range or before the class tables are initialized.
U32 NetConnection::classListCheckValue(U32 group)
{
   if (group >= AbstractClassRep::NetClassGroupsCount || !AbstractClassRep::isInitialized())
      return 0;
   // The names of the group's classes of every class type, in id order.
   U32 crc = kCrc32Start;
   for (U32 type = 0; type < AbstractClassRep::NetClassTypesCount; type++)
   {
      // The count goes in ahead of the names, so that moving a class from the end of one type to
      // the start of the next changes the value. It is hashed as it lies in memory, so both ends
      // need the same byte order to agree.
      U32 count = AbstractClassRep::getNetClassCount(group, type);
      crc = crc32Buffer(&count, sizeof(count), crc);
      for (U32 id = 0; id < count; id++)
         for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
            if (rep->getClassType() == S32(type) && rep->getClassId(group) == S32(id))
            {
               const char* name = rep->getClassName();
               // The terminating zero is included to keep neighbouring names apart: "ab", "c" and
               // "a", "bc" would otherwise give the same bytes.
               crc = crc32Buffer(name, U32(std::strlen(name)) + 1, crc);
               break;
            }
   }
   return crc;
}

void NetConnection::packConnectRequest(BitStream* stream)
{
   // unpackConnectRequest reads these two fields in the same order and at the same widths; change
   // both together.
   stream->packUInt(mNetClassGroup, 32);
   stream->packUInt(classListCheckValue(mNetClassGroup), 32);
}

// Accepts a peer only when its class group and class list match this side's, since class ids would
// otherwise mean different classes at each end. A request that is too short fails too. reason must
// have room for LastErrorSize bytes and is written only on refusal.
bool NetConnection::unpackConnectRequest(BitStream* stream, char* reason)
{
   U32 group = stream->unpackUInt(32);
   U32 check = stream->unpackUInt(32);
   if (stream->isValid() && group == mNetClassGroup && check == classListCheckValue(group))
      return true;
   std::snprintf(reason, LastErrorSize, "%s", "CHR_INVALID");
   return false;
}

// ---------------------------------------------------------------------------
// The connection list and the address hash

void NetConnection::enterConnectionList()
{
   // A second call has no effect, so the links cannot be tied into a loop.
   if (mInList)
      return;
   mInList = true;
   mPrevConnection = nullptr;
   mNextConnection = smConnectionList;
   if (smConnectionList)
      smConnectionList->mPrevConnection = this;
   smConnectionList = this;
   if (mConnectionFlags & IsNetworked)
   {
      // The address must be set before this and must not change while the connection is hashed,
      // because leaveConnectionList computes the bucket from it again.
      U32 bucket = hashAddress(mRemoteAddress);
      mNextInHash = smAddressHash[bucket];
      smAddressHash[bucket] = this;
      mInHash = true;
   }
}

// Can be called repeatedly, as onRemove and the destructor do: mInList and mInHash each guard
// their own part.
void NetConnection::leaveConnectionList()
{
   if (mInList)
   {
      if (mPrevConnection)
         mPrevConnection->mNextConnection = mNextConnection;
      else
         smConnectionList = mNextConnection;
      if (mNextConnection)
         mNextConnection->mPrevConnection = mPrevConnection;
      mNextConnection = mPrevConnection = nullptr;
      mInList = false;
   }
   if (mInHash)
   {
      // Walks the address of each link instead of the node, so that removing the first entry of a
      // bucket needs no special case.
      NetConnection** link = &smAddressHash[hashAddress(mRemoteAddress)];
      while (*link && *link != this)
         link = &(*link)->mNextInHash;
      if (*link)
         *link = mNextInHash;
      mNextInHash = nullptr;
      mInHash = false;
   }
}

NetConnection* NetConnection::lookupByAddress(const TransportAddress& address)
{
   for (NetConnection* c = smAddressHash[hashAddress(address)]; c; c = c->mNextInHash)
      if (c->mInList && Sockets::compareAddresses(c->mRemoteAddress, address))
         return c;
   return nullptr;
}

// The server half of the last in-process join, set by connectLocal; null before a join and after
// that half is deleted.
NetConnection* NetConnection::getLocalClientConnection()
{
   return localClientConnection().get();
}

// ---------------------------------------------------------------------------
// Rates

void NetConnection::checkMaxRate()
{
   // The clamped values are written back to the script variables. The lower bounds of 8 and 1 also
   // keep the divisions below from dividing by zero.
   gPacketRateToServer = clampS32(gPacketRateToServer, 8, 32);
   gPacketRateToClient = clampS32(gPacketRateToClient, 1, 32);
   gPacketSize = clampS32(gPacketSize, MinPacketSize, MaxPacketSize);
   // A period is 1024 divided by the rate, in whole milliseconds: 32 packets a second give 32 ms,
   // 8 give 128 ms.
   smClientSendPeriod = 1024 / U32(gPacketRateToServer);
   U32 delay = 1024 / U32(gPacketRateToClient);
   U32 size = U32(gPacketSize);
   // Flags the limits only on a real difference, so that repeated calls do not send them to the
   // peer again.
   if (delay != mMaxRate.updateDelay || size != mMaxRate.packetSize)
   {
      mMaxRate.updateDelay = delay;
      mMaxRate.packetSize = size;
      mMaxRate.changed = true;
   }
}

void NetConnection::readRateBlocks(BitStream* stream)
{
   // The peer's numbers are kept within this side's own limits: a peer can
   // neither make this side send faster or larger packets than it allows
   // itself, nor stall it with empty packets.
   if (stream->unpackBool())
   {
      U32 delay = stream->unpackUInt(RateFieldBits);
      U32 size = stream->unpackUInt(RateFieldBits);
      if (!stream->isValid())
         return;
      // The first block is the peer's current rate. It is adopted without setting changed, so the
      // two ends do not keep echoing the same rate to each other.
      mCurRate.updateDelay = clampU32(delay, mMaxRate.updateDelay, MaxUpdateDelay);
      mCurRate.packetSize = clampU32(size, MinPacketSize, mMaxRate.packetSize);
   }
   if (stream->unpackBool())
   {
      U32 delay = stream->unpackUInt(RateFieldBits);
      U32 size = stream->unpackUInt(RateFieldBits);
      if (!stream->isValid())
         return;
      // The second block is the peer's limits: the slower delay and the smaller size of the two
      // sides win. With a peer delay of 32 and 102 here, 102 goes into the clamp. Unlike the first
      // block, a new result is flagged and announced in the next packet.
      delay = clampU32(delay > mMaxRate.updateDelay ? delay : mMaxRate.updateDelay, MinUpdateDelay, MaxUpdateDelay);
      size = clampU32(size < mMaxRate.packetSize ? size : mMaxRate.packetSize, MinPacketSize, MaxPacketSize);
      if (delay != mCurRate.updateDelay || size != mCurRate.packetSize)
      {
         mCurRate.updateDelay = delay;
         mCurRate.packetSize = size;
         mCurRate.changed = true;
      }
   }
}

// ---------------------------------------------------------------------------
// Sending

void NetConnection::checkPacketSend(bool force)
{
   U32 now = Platform::getFrameClockMs();
   // Connections to a server share one period taken from the preferences; the others use the delay
   // agreed with their peer.
   U32 period = (mConnectionFlags & IsToServer) ? smClientSendPeriod : mCurRate.updateDelay;

   if (!force)
   {
      // Time by which a packet went out late is credited to the next one, so the average rate
      // holds. With the last send at 1000, period 32 and credit 5, the packet is due at 1027. Sent
      // at 1040 it leaves credit 13, so the next is due at 1059, again 32 later. Signed 64-bit
      // sums keep the subtraction from wrapping.
      S64 due = S64(mLastSendTime) + S64(period) - S64(mSendCredit);
      if (S64(now) < due)
         return;
      S64 credit = S64(now) - S64(mLastSendTime) - S64(period) + S64(mSendCredit);
      // The cap limits how closely packets can follow each other after a long pause.
      mSendCredit = credit > MaxSendCredit ? U32(MaxSendCredit) : (credit < 0 ? 0 : U32(credit));
   }

   // Applies to forced sends too. mLastSendTime is left alone, so the packet stays due and the
   // next pump tries again.
   if (windowFull())
      return;

   // This buffer is shared by all connections, so the packet must be sent or copied before another
   // one is built.
   BitStream* stream = BitStream::sharedPacketStream(mCurRate.packetSize);
   writeHeader(stream, DataPacket);
   mLastSendTime = now;

   // Queued at the tail as soon as the header is written, so that the queue has one record per
   // numbered packet, in sending order. onAckResult takes from the head and relies on this.
   SentPacketRecord* record = newSentPacketRecord();
   record->next = nullptr;
   if (mSentTail)
      mSentTail->next = record;
   else
      mSentHead = record;
   mSentTail = record;
   record->sendTime = now;
   // Remembers which rate blocks this packet carries. The changed flags are cleared on writing,
   // and a loss sets them again from here.
   record->rateChanged = mCurRate.changed;
   record->maxRateChanged = mMaxRate.changed;

   if (stream->packBool(mCurRate.changed))
   {
      stream->packUInt(rateFieldValue(mCurRate.updateDelay), RateFieldBits);
      stream->packUInt(rateFieldValue(mCurRate.packetSize), RateFieldBits);
      mCurRate.changed = false;
   }
   if (stream->packBool(mMaxRate.changed))
   {
      stream->packUInt(rateFieldValue(mMaxRate.updateDelay), RateFieldBits);
      stream->packUInt(rateFieldValue(mMaxRate.packetSize), RateFieldBits);
      mMaxRate.changed = false;
   }

   // Adds to the record what the packet carries, so that its events and ghosts can be settled when
   // the outcome is known.
   writePacketBody(stream, record);

   // Comes after the record is queued: to the rest of the connection the packet was sent, and it
   // is reported lost just as one lost on the network would be.
   if (mSimulatedLoss != 0.0f && lossRandom().nextUnit() < mSimulatedLoss)
      return;

   if (mSimulatedLatency > 0)
   {
      U32 size = stream->tell();
      if (size > BitStream::MaxPacketDataSize)
         size = BitStream::MaxPacketDataSize;
      NetDelayEvent* event = V_NEW NetDelayEvent(stream->getBuffer(), size);
      Sim::queueEvent(this, event, Sim::getCurrentTime() + U32(mSimulatedLatency));
   }
   else
      transmitPacket(stream);
}

void NetConnection::transmitPacket(BitStream* stream)
{
   U32 size = stream->tell();
   if (size > BitStream::MaxPacketDataSize)
      size = BitStream::MaxPacketDataSize;
   // Each packet overwrites this figure; it is not a running total.
   Con::writeIntVariable("Stats::netBitsSent", S32(stream->length()));
   if (NetConnection* peer = mLocalPeer.get())
   {
      // The peer reads its own copy: what it does on arrival may write the
      // shared packet stream this packet was built in. What it does may also
      // drop it, and this half with it: this half is freed once its sending
      // is over.
      U8 copy[BitStream::MaxPacketDataSize];
      std::memcpy(copy, stream->getBuffer(), size);
      BitStream in(copy, size);
      HandlerGuard guard(this);
      peer->receiveRawPacket(&in);
      return;
   }
   // A connection with neither a local peer nor the IsNetworked flag sends its packet nowhere.
   if (mConnectionFlags & IsNetworked)
      Sockets::sendDatagram(mRemoteAddress, stream->getBuffer(), size);
}

// ---------------------------------------------------------------------------
// Receiving

void NetConnection::onKeepAlive()
{
   // Any sign of life restarts the count that checkTimeout keeps, so only unbroken silence ends a
   // connection.
   mLastPingTime = Platform::getFrameClockMs();
   mPingCount = 0;
}

// Settles the oldest packet still in flight as delivered or lost. With none in flight it does
// nothing.
void NetConnection::onAckResult(bool delivered)
{
   SentPacketRecord* record = mSentHead;
   if (!record)
      return;
   // Taken off the queue before the handlers below run, so that they do not find a packet that is
   // already being settled.
   mSentHead = record->next;
   if (!mSentHead)
      mSentTail = nullptr;

   if (!delivered)
   {
      // The peer never saw these rates. Setting the flag again sends the current values, which may
      // be newer than the lost ones.
      if (record->rateChanged)
         mCurRate.changed = true;
      if (record->maxRateChanged)
         mMaxRate.changed = true;
   }

   if (delivered)
   {
      U32 elapsed = Platform::getFrameClockMs() - record->sendTime;
      // Averages the old value and the new sample equally: 100 ms followed by a sample of 60 ms
      // gives 80 ms.
      mRoundTripTime = (mRoundTripTime + F32(elapsed)) * 0.5f;
      onPacketDelivered(record);
   }
   else
      onPacketLost(record);
   delete record;
}

void NetConnection::onDataPacket(BitStream* stream)
{
   // Readers report trouble by filling mLastError, which is tested below, so text left from an
   // earlier packet must go first.
   clearLastError();
   readRateBlocks(stream);
   SimObjectPtr<NetConnection> self(this);
   if (!stream->isValid())
      setLastError("Invalid packet.");
   else
      readPacketBody(stream);
   // What the events did may have deleted the connection.
   if (!self)
      return;
   // Handled only after reading has ended, so a reader can report an error without the connection
   // being dropped underneath it.
   if (mLastError[0])
      onPacketError(mLastError);
   else if (stream->isValid() && isEstablished())
      mHeardFromPeer = true;
}

NetConnection::SentPacketRecord* NetConnection::newSentPacketRecord()
{
   return new (__FILE__, U32(__LINE__)) SentPacketRecord;
}

void NetConnection::readPacketBody(BitStream* stream)
{
   SimObjectPtr<NetConnection> self(this);
   readEvents(stream);
   // Ghost data follows the events in the same stream. It is skipped when the events deleted the
   // connection, reported an error or exceeded their bound.
   if (self && !mLastError[0] && !mEventFlood)
      readGhosts(stream);
}

void NetConnection::writePacketBody(BitStream* stream, SentPacketRecord* record)
{
   // Events come before ghosts, as readPacketBody expects; changing the order here means changing
   // it there.
   writeEvents(stream, record);
   writeGhosts(stream, record);
}

void NetConnection::onPacketDelivered(SentPacketRecord* record)
{
   // A file in transfer moves on while the client acknowledges packets.
   if (mSendStream)
      mSendProgressTime = Platform::getFrameClockMs();
   eventsDelivered(record);
   ghostsDelivered(record);
}

void NetConnection::onPacketLost(SentPacketRecord* record)
{
   eventsLost(record);
   ghostsLost(record);
}

// Takes a printf format, so text from elsewhere belongs in an argument and not in the format.
// Longer messages are cut to the buffer; an empty mLastError means no error.
void NetConnection::setLastError(const char* format, ...)
{
   va_list args;
   va_start(args, format);
   std::vsnprintf(mLastError, sizeof(mLastError), format, args);
   va_end(args);
}

// Packets sent and not yet settled. Walks the whole queue on each call.
U32 NetConnection::countSentRecords() const
{
   U32 count = 0;
   for (SentPacketRecord* r = mSentHead; r; r = r->next)
      count++;
   return count;
}

U32 NetConnection::getMaxQueuedEvents()
{
   // Has a lower bound only. Without it a setting of -1 would turn into 4294967295 when made
   // unsigned.
   return gMaxQueuedEvents < 1 ? 1u : U32(gMaxQueuedEvents);
}

U32 NetConnection::getMaxClientEventsPerSecond()
{
   return U32(clampS32(gMaxClientEventsPerSecond, 1, MaxClientEventsPerSecondLimit));
}

U32 NetConnection::getMaxClientBytesPerSecond()
{
   return U32(clampS32(gMaxClientBytesPerSecond, 1, MaxClientBytesPerSecondLimit));
}

// The first matching cause wins: flood, then overflow, then the share. pumpConnections drops the
// connection whenever the result is not null.
const char* NetConnection::pendingDropReason() const
{
   if (mEventFlood)
      return mEventFloodReason;
   if (mEventOverflow)
      return EventOverflowReason;
   // A share barred for another cost (its lines) goes with that reason.
   return mShare.barredReason();
}

void NetConnection::dropWithReason(const char* reason)
{
   // reason may point into this connection's own buffers, as mEventFloodReason does, and the calls
   // below may change or free those. Null becomes an empty text.
   char copy[LastErrorSize];
   std::snprintf(copy, sizeof(copy), "%s", reason ? reason : "");
   HandlerGuard guard(this);
   setDropReason(copy);
   onDropped(copy);
   if (!guard.gone())
      dispose();
}

// ---------------------------------------------------------------------------
// Time-out

bool NetConnection::checkTimeout(U32 now)
{
   // A local pair has no network to fall silent, so it does not time out.
   if (!(mConnectionFlags & IsNetworked))
      return false;
   if (now <= mLastPingTime + PingInterval)
      return false;
   // With a limit of 3, pings go out after one, two and three silent intervals, and the check
   // after the fourth returns true. The caller has to do the dropping.
   if (mPingCount >= mPingLimit)
      return true;
   mLastPingTime = now;
   mPingCount++;
   sendPing();
   return false;
}

// ---------------------------------------------------------------------------
// Pumps

namespace
{
   void pumpConnections(bool toServer)
   {
      NetObject::collapseDirtyList();
      // What a packet sets off on arrival (a local peer reads it at once)
      // may delete connections: walk a snapshot of weak references.
      std::vector<SimObjectPtr<NetConnection>> connections;
      for (NetConnection* c = NetConnection::getConnectionList(); c; c = c->getNext())
         connections.emplace_back(c);
      for (SimObjectPtr<NetConnection>& c : connections)
      {
         NetConnection* connection = c.get();
         // An earlier packet in this pump may have deleted a connection or taken it off the list
         // while its object still exists; both cases are passed over.
         if (!connection || !connection->isInConnectionList())
            continue;
         U32 flags = connection->getConnectionFlags();
         if (((flags & NetConnection::IsToServer) != 0) != toServer)
            continue;
         // Tested before sending, so a connection that is to be dropped gets no further packet
         // from this pump.
         if (const char* reason = connection->pendingDropReason())
         {
            connection->dropWithReason(reason);
            continue;
         }
         if (connection->getLocalPeer() || (flags & NetConnection::IsNetworked))
            connection->checkPacketSend(false);
      }
   }
}

void NetConnection::pumpConnectionsToClients()
{
   pumpConnections(false);
}

void NetConnection::pumpConnectionsToServer()
{
   pumpConnections(true);
}

// ---------------------------------------------------------------------------
// Connecting

bool NetConnection::connect(const char* addressText)
{
   // Parsed into a local variable, so a bad address leaves mRemoteAddress as it was.
   TransportAddress address;
   if (!Sockets::parseAddress(addressText, &address))
   {
      Con::error("NetConnection::connect: invalid address - %s", addressText);
      return false;
   }
   mRemoteAddress = address;
   if (!gNetInterface)
   {
      Con::error("NetConnection::connect: no network interface.");
      return false;
   }
   gNetInterface->beginConnect(this);
   // True means only that the attempt has begun; whether the peer accepts is known later.
   return true;
}

namespace
{
   // The reason a join in one process ends with once a callback deleted one
   // half (or both): the reason the deleted half names (the server half's
   // first), else the other's.
   void copyDropReason(char* out, U32 size, NetConnection* server, bool serverGone, NetConnection* client,
                       bool clientGone)
   {
      // Reads from halves that may already be deleted, so it must be called while the
      // HandlerGuards of both are alive.
      const char* named = "";
      if (serverGone && server->getDropReason()[0])
         named = server->getDropReason();
      else if (clientGone && client->getDropReason()[0])
         named = client->getDropReason();
      else if (server->getDropReason()[0])
         named = server->getDropReason();
      else if (client->getDropReason()[0])
         named = client->getDropReason();
      std::snprintf(out, size, "%s", named[0] ? named : "Unknown Error");
   }
}

// Joins this connection to a new server half in the same process, using the request and accept
// exchange of a network join but no datagrams. Returns an empty text on success, otherwise the
// reason. The text is in a static buffer that the next call overwrites.
const char* NetConnection::connectLocal()
{
   static char result[LastErrorSize];
   char reason[LastErrorSize];
   reason[0] = 0;
   result[0] = 0;

   NetConnection* server = nullptr;
   ConsoleObject* object = AbstractClassRep::instantiate(getClassName());
   if (object)
   {
      server = dynamic_cast<NetConnection*>(object);
      // The server half is of this connection's own class, which must be on the same list that
      // remote requests are checked against.
      if (!server || !server->acceptsRemoteCreation())
      {
         object->deleteSelf();
         server = nullptr;
      }
   }
   if (server && !server->addToSim())
   {
      server->deleteSelf();
      server = nullptr;
   }
   if (!server)
   {
      std::snprintf(result, sizeof(result), "%s", "Unknown Error");
      // A failed join ends this connection as well, so the caller must not go on using it.
      dispose();
      return result;
   }

   // The game's callbacks of the join (onConnectRequest and onConnect on the
   // server half, onConnectionAccepted on this one) may delete either half
   // or both. Both stay in memory until the join ends; after each callback
   // the join checks which half is gone, touches that one no further, and
   // ends with the refusal or the drop it names.
   HandlerGuard clientGuard(this);
   HandlerGuard serverGuard(server);
   // Declared after the two guards and therefore destroyed before them, so its destructor can
   // still write to both halves even when callbacks deleted them. It clears the flags on every way
   // out.
   struct JoinUnderWay
   {
      NetConnection* client;
      NetConnection* server;
      JoinUnderWay(NetConnection* c, NetConnection* s) : client(c), server(s)
      {
         client->mJoiningLocally = server->mJoiningLocally = true;
      }
      ~JoinUnderWay() { client->mJoiningLocally = server->mJoiningLocally = false; }
   } joining(this, server);
   server->setConnectionFlag(IsLocal);
   setConnectionFlag(IsToServer);
   mConnectSequence = 0;
   server->mConnectSequence = 0;
   mLocalPeer = server;
   server->mLocalPeer = this;

   BitStream* stream = BitStream::sharedPacketStream();
   packConnectRequest(stream);
   // Back to the start, so the other half reads what was just written into the shared stream.
   stream->setBitPosition(0);
   bool ok = server->unpackConnectRequest(stream, reason);
   // The accept is built only while both halves still exist; the request's callback may have
   // deleted either.
   if (ok && !clientGuard.gone() && !serverGuard.gone())
   {
      stream = BitStream::sharedPacketStream();
      server->packConnectAccept(stream);
      stream->setBitPosition(0);
      ok = unpackConnectAccept(stream, reason);
   }
   if (!ok || clientGuard.gone() || serverGuard.gone())
   {
      // Refused: neither half was listed, so neither is dropped.
      if (reason[0])
         std::snprintf(result, sizeof(result), "%s", reason);
      else
         copyDropReason(result, sizeof(result), server, serverGuard.gone(), this, clientGuard.gone());
      if (!serverGuard.gone())
         server->dispose();
      if (!clientGuard.gone())
         dispose();
      return result;
   }

   // Both halves are listed before the game hears of them, so that a drop
   // from its callbacks reaches the other half.
   enterConnectionList();
   server->enterConnectionList();
   // Both halves start from the same sequence, so the first packet of each has the number the
   // other expects.
   setHeaderSequence(0);
   server->setHeaderSequence(0);
   // The reference names the server half, not the connection that called connectLocal.
   localClientConnection() = server;
   server->rename("LocalClientConnection");
   onEstablished(true);
   if (!clientGuard.gone() && !serverGuard.gone())
      server->onEstablished(false);
   if (!clientGuard.gone() && !serverGuard.gone())
      return result;

   // A half was dropped: the other hears the reason and goes too (the
   // server half through its onDrop).
   copyDropReason(result, sizeof(result), server, serverGuard.gone(), this, clientGuard.gone());
   std::snprintf(reason, sizeof(reason), "%s", result);
   // At least one half is gone here. The server half is told if it is still there, otherwise this
   // one, and nobody when both are gone.
   NetConnection* remaining = serverGuard.gone() ? (clientGuard.gone() ? nullptr : this) : server;
   if (remaining)
   {
      HandlerGuard& guard = remaining == this ? clientGuard : serverGuard;
      remaining->onDropped(reason);
      if (!guard.gone())
         remaining->dispose();
   }
   return result;
}

void NetConnection::announceDisconnect(const char* reason)
{
   // Without a network interface no notice is sent.
   if (gNetInterface)
      gNetInterface->emitDisconnect(this, reason);
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(NetConnection, getAddress, const char*, 2, 2, "Returns the address we're connected to.")
{
   if (object->getLocalPeer())
      return "local";
   // Shared by all calls: the next one overwrites the text.
   static char buffer[Sockets::MaxAddressText];
   Sockets::formatAddress(object->remoteAddress(), buffer, sizeof(buffer));
   return buffer;
}

ConsoleMethod(NetConnection, setSimulatedNetParams, void, 4, 4, "(float packetLoss, int delay)")
{
   // The loss is a fraction, so 0.25 drops about one packet in four; the delay is in milliseconds.
   object->setSimulatedNetParams(F32(std::atof(argv[2])), strToInt(argv[3]));
}

ConsoleMethod(NetConnection, getPing, S32, 2, 2, "conn.getPing()")
{
   return S32(object->getRoundTripTime());
}

ConsoleMethod(NetConnection, getPacketLoss, S32, 2, 2, "conn.getPacketLoss()")
{
   // A whole percentage, cut and not rounded: 0.056 gives 5.
   return S32(object->getPacketLoss() * 100.0f);
}

ConsoleMethod(NetConnection, checkMaxRate, void, 2, 2, "conn.checkMaxRate()")
{
   // Scripts call this after changing the rate preferences. The period for sending to servers
   // changes for all connections at once, the limits in mMaxRate only for this one.
   object->checkMaxRate();
}

ConsoleMethod(NetConnection, connect, void, 3, 3, "(string remoteAddress) Connects this NC object to the remote address.")
{
   // The result is not passed on; a script sees a bad address only as a console error.
   object->connect(argv[2]);
}

ConsoleMethod(NetConnection, connectLocal, const char*, 2, 2, "Connects a connection to the server running in the same process.")
{
   return object->connectLocal();
}

ConsoleFunction(DNetSetLogging, void, 2, 2, "(bool enabled)")
{
   ConnectionProtocol::setLogging(strToBool(argv[1]));
}
