// NetConnection: one end of a connection between two programs, or between
// the two halves of one program (connectLocal). It is a script object (a
// SimGroup) and a ConnectionProtocol. It owns everything that flows over the
// connection: the rate at which packets are sent and their size, the packets
// in flight, keep-alive and time-out, simulated loss and latency for tests,
// and the event queues (netEvent.h).
//
// Client side: a script creates the connection and calls connect (the net
// interface's handshake, netInterface.h) or connectLocal. Server side: the
// net interface creates it from an accepted connect request; only classes
// that declare NET_CONNECTION_REMOTE_CREATION may be created that way. Once
// established a connection is in the global list, and the per-tick pumps let
// every connection send a packet when one is due.
#pragma once

#include "console/hostLedger.h"
#include "console/simSet.h"
#include "core/tVector.h"
#include "platform/platformNet.h"
#include "sim/connectionProtocol.h"
#include "sim/netEvent.h"


class BitStream;
class ConnectionStringTable;
class FileDownloadRequestEvent;
class NetObject;
class Stream;
struct GhostSlot;
struct GhostNote;

class NetConnection : public ConnectionProtocol, public SimGroup
{
   typedef SimGroup Parent;

public:
   enum ConnectionFlags : U32
   {
      IsToServer = 1u << 0,    // this side opened the connection
      IsLocal = 1u << 2,       // the server half of an in-process pair
      IsNetworked = 1u << 3,   // the peer is across the network
   };

   enum ConnectState : U32
   {
      Idle = 0,
      ChallengeSent = 1,
      RequestSent = 3,
   };

   enum
   {
      DefaultUpdateDelay = 102,
      DefaultPacketSize = 200,
      MaxSendCredit = 1000,
      PingInterval = 4500,        // ms of silence before each ping
      DefaultPingLimit = 15,
      RateFieldBits = 10,
      MinPacketSize = 100,        // the limits of pref::Net::PacketSize
      MaxPacketSize = 450,
      MinUpdateDelay = 32,        // 1024 / the highest packet rate
      MaxUpdateDelay = 1024,      // 1024 / the lowest packet rate
      OrderedWindow = 126,        // ordered sequences beyond the last reported
      MaxWaitingOrdered = 128,    // received ordered events waiting their turn
      LastErrorSize = 256,
      AddressHashSize = 127,
      // Ghosting (netGhost.cpp).
      MaxGhostCount = 4096,
      GhostIdBitSize = 12,
      GhostIndexWidthBits = 4,
      GhostMessageBits = 3,
      GhostMessageCountBits = 13,
      MaxAlwaysLoadList = MaxGhostCount + 1,
      // File transfer (netDownload.cpp).
      MaxFileRequestNames = 31,
      ChunksInFlight = 32,
      FileChunkSize = 63,
      MaxDownloadSize = 16 * 1024 * 1024,
      // Files a server sends at once to the connections of one host
      // (pref::Net::MaxFileTransfersPerAddress) and to all
      // (pref::Net::MaxFileTransfers): each holds an open file.
      DefaultMaxFileTransfersPerAddress = 4,
      DefaultMaxFileTransfers = 128,
      // A file in transfer whose client acknowledged none of this side's
      // packets for this long (ms) ends, and leaves its room to others
      // (the connection stays): a client that reads acknowledges every
      // packet within its round trip.
      FileTransferStallTime = 15000,
      // Guaranteed events a connection may hold unsent (pref::Net::
      // MaxQueuedEvents): room for a full ghost-always list several times
      // over, and for the bursts a game queues at once.
      DefaultMaxQueuedEvents = 4 * MaxGhostCount,
      // Guaranteed events a client may send each second (pref::Net::
      // MaxClientEventsPerSecond), charged to its share of its host
      // (console/hostLedger.h), which a reconnect of the host takes over
      // with what it spent; and the seconds of them it may send at once
      // (enough to cover a server's stall of a few seconds, after which what
      // a client sent meanwhile arrives at once).
      // At the default rates a server's packets to one client carry about a
      // hundred chat lines of 25 characters a second, and about forty while
      // ghost updates wait beside them: four players each chatting at the
      // bound through a relay to every player fit.
      DefaultMaxClientEventsPerSecond = 8,
      ClientEventBurstSeconds = 4,
      MaxClientEventsPerSecondLimit = 1000000,
      // The bytes of those events a client may send each second
      // (pref::Net::MaxClientBytesPerSecond), and the seconds of them at
      // once: a relay passes them on to every player, whose packets carry
      // about a thousand bytes of events a second while ghost updates wait
      // beside them. One line of 255 characters a second from each of two
      // players leaves room for everyone else's; the burst takes a request
      // for many missing files.
      DefaultMaxClientBytesPerSecond = 256,
      ClientByteBurstSeconds = 8,
      MaxClientBytesPerSecondLimit = 1 << 30,
   };

   // Ghost control messages (ConnectionMessageEvent).
   enum GhostMessage : U32
   {
      AlwaysListEnd = 0,
      AlwaysListLoaded = 1,
      GhostingReset = 2,
      AlwaysListStart = 3,
      RequestNextFile = 4,
      FileSize = 5,
      GhostMessageCount = 6,
   };

   struct Rate
   {
      U32 updateDelay = DefaultUpdateDelay;
      U32 packetSize = DefaultPacketSize;
      bool changed = false;
   };

   // One per data packet sent, oldest first in the sent list.
   struct SentPacketRecord
   {
      bool rateChanged = false;
      bool maxRateChanged = false;
      U32 sendTime = 0;
      NetEventNote* events = nullptr;
      GhostNote* ghostNotes = nullptr;
      SentPacketRecord* next = nullptr;
   };

   NetConnection();
   ~NetConnection() override;

   DECLARE_CONOBJECT(NetConnection);
   static void consoleSetup();

   bool onAdd() override;
   void onRemove() override;

   // ---- ConnectionProtocol
   void transmitPacket(BitStream* stream) override;
   void onKeepAlive() override;
   void onFirstAck() override {}
   void onAckResult(bool delivered) override;
   void onDataPacket(BitStream* stream) override;

   // ---- virtual operations of connections (empty notifications here)
   // True when a remote connect request may create this class. The default
   // answers with the class's NET_CONNECTION_REMOTE_CREATION declaration.
   virtual bool acceptsRemoteCreation();
   virtual void onTimedOut() {}
   virtual void onConnectAttemptTimedOut() {}
   virtual void onDropped(const char* reason) { (void)reason; }
   // The reason this side gives the peer when it drops the connection.
   virtual const char* getDropReason() const { return ""; }
   // Sets the reason the peer hears when this side drops the connection
   // (kept by connection classes that send one).
   virtual void setDropReason(const char* reason) { (void)reason; }
   // Drops the connection from this side: onDropped with the reason, then
   // removal (the peer hears the reason where the class sends one).
   void dropWithReason(const char* reason);
   virtual void onConnectRefused(const char* reason) { (void)reason; }
   virtual void onEstablished(bool initiator) { (void)initiator; }
   virtual void onAcceptRefused(const char* reason) { (void)reason; }
   virtual void packConnectRequest(BitStream* stream);
   // reason: LastErrorSize bytes, empty on entry.
   virtual bool unpackConnectRequest(BitStream* stream, char* reason);
   virtual void packConnectAccept(BitStream* stream) { (void)stream; }
   virtual bool unpackConnectAccept(BitStream* stream, char* reason)
   {
      (void)stream, (void)reason;
      return true;
   }
   virtual void enterConnectionList();
   virtual SentPacketRecord* newSentPacketRecord();
   virtual void readPacketBody(BitStream* stream);
   virtual void writePacketBody(BitStream* stream, SentPacketRecord* record);
   virtual void onPacketDelivered(SentPacketRecord* record);
   virtual void onPacketLost(SentPacketRecord* record);
   virtual void onPacketError(const char* text) { (void)text; }
   virtual void handleRecordedBlock(U32 kind, U32 size, const void* data) { (void)kind, (void)size, (void)data; }
   virtual void onRecordingDone() {}
   // extra: the CRC-32 of the file a FileSize message announces.
   virtual void onGhostControlMessage(U32 message, U32 sequence, U32 count, U32 extra);
   virtual void onFileTransferDone();

   // ---- connecting
   // Parses the address and starts the handshake; false (with a console
   // error) when the text is no address.
   bool connect(const char* addressText);
   // Pairs this connection with a new server half in this process; "" on
   // success, else the reason (this connection is then deleted).
   const char* connectLocal();
   const TransportAddress& remoteAddress() const { return mRemoteAddress; }
   void setRemoteAddress(const TransportAddress& address) { mRemoteAddress = address; }
   NetConnection* getLocalPeer() const { return mLocalPeer; }
   // Sends a disconnect packet to the peer.
   void announceDisconnect(const char* reason);

   // ---- sending and time-out
   void checkPacketSend(bool force);
   // True when the connection has timed out (networked connections only).
   bool checkTimeout(U32 now);
   void checkMaxRate();
   void setLastError(const char* format, ...) __attribute__((format(printf, 2, 3)));
   const char* getLastError() const { return mLastError; }
   void clearLastError() { mLastError[0] = 0; }

   // ---- events
   bool queueEvent(NetEvent* event);
   void enableEventSending(bool on) { mEventSendingAllowed = on; }
   void writeEvents(BitStream* stream, SentPacketRecord* record);
   void readEvents(BitStream* stream);
   void eventsDelivered(SentPacketRecord* record);
   void eventsLost(SentPacketRecord* record);
   void clearEvents();
   // Notes queued for sending (ordered and unordered) and received ordered
   // notes waiting their turn.
   U32 countQueuedEvents() const;
   U32 countWaitingEvents() const;
   // Guaranteed events queued and not yet sent (or lost and queued again).
   U32 countUnsentGuaranteed() const { return mUnsentGuaranteed; }
   // The bound of that count. Past it, the clients whose packets queued
   // many of the events waiting (a relay passing on their lines) are barred
   // and dropped at their next send step, never a player that only
   // listens; a connection whose queue is filled by what the program
   // queued of its own accord, or that holds twice the bound, is dropped
   // with EventOverflowReason at its next send step.
   static U32 getMaxQueuedEvents();
   bool hasEventOverflow() const { return mEventOverflow; }
   static constexpr const char* EventOverflowReason = "Too many events waiting to be sent";
   // The bounds of guaranteed events, and of their bytes, that a client
   // sends each second. They are charged to the connection's share of its
   // host (console/hostLedger.h), which outlives the connection: a client
   // that passes one is barred for a while, handles nothing more and is
   // dropped with EventRateReason at its next send step (the players beside
   // it on its address play on), and its host's next connection starts
   // with what it spent. Connections to a server and the halves of an
   // in-process pair are not bounded.
   static U32 getMaxClientEventsPerSecond();
   static U32 getMaxClientBytesPerSecond();
   bool hasEventFlood() const { return mEventFlood; }
   static constexpr const char* EventRateReason = "Too many events sent";
   // The reason the connection is dropped for at its next send step (its
   // own, or its share's bar), or null.
   const char* pendingDropReason() const;
   // A server connection's share of its client's host: what it is charged
   // (held from the accepted connect request to its removal).
   HostLedger::Share& share() { return mShare; }

   // ---- string translation (connectionStringTable.h)
   void enableStringTranslation(bool on);
   ConnectionStringTable* getStringTable() const { return mStringTable; }
   // Makes sure the peer will know a tagged argument (byte 1, decimal id).
   void registerTaggedArgument(const char* text);
   // Connection-aware script string packing: tagged strings go as the
   // connection's 5-bit index (see packScriptString).
   void packString(BitStream* stream, const char* text);
   void unpackString(BitStream* stream, char text[1024]);

   // ---- ghosting, sending side (netGhost.cpp)
   void enableGhostSending(bool on);
   void enableGhostReceiving(bool on);
   bool isGhostSending() const { return mGhostSendingEnabled; }
   bool isGhostReceiving() const { return mLocalGhosts != nullptr; }
   void activateGhosting();
   void resetGhosting();
   void objectInScope(NetObject* object);
   void forceScope(NetObject* object);
   void clearForcedScope(NetObject* object);
   void setScopeObject(NetObject* object);
   NetObject* getScopeObject() const;
   // Detaches a slot from its object (the object is removed or left scope).
   void detachGhost(GhostSlot* slot);
   // Adds dirty bits to a slot (the dirty-list collapse).
   void addSlotMask(GhostSlot* slot, U32 mask);
   S32 ghostIndexOf(NetObject* object) const;
   NetObject* objectAtGhostIndex(U32 index) const;
   void writeGhosts(BitStream* stream, SentPacketRecord* record);
   void ghostsDelivered(SentPacketRecord* record);
   void ghostsLost(SentPacketRecord* record);
   bool isGhostingActive() const { return mGhostingActive; }
   bool isScopingAllowed() const { return mScopingAllowed; }
   U32 getGhostingSequence() const { return mGhostingSequence; }
   U32 countUsedGhostSlots() const { return mGhostUsedCount; }
   U32 countDirtyGhostSlots() const { return mGhostDirtyCount; }
   // The slot flags of the slot of an index (sending side), 0 when free.
   U32 ghostSlotFlags(U32 index) const;
   void sendGhostMessage(U32 message, U32 sequence, U32 count, U32 extra = 0);

   // ---- ghosting, receiving side
   void readGhosts(BitStream* stream);
   NetObject* resolveGhost(U32 index) const;
   // A ghost removed by the game on this side (not by the connection): its
   // index is forgotten until the server kills or re-uses it, and updates for
   // it are read into a scratch object and dropped.
   void forgetGhost(NetObject* ghost);
   // Reads an update for a forgotten index into a scratch object; false
   // (with the connection's error set) when it cannot be read.
   bool skipForgottenUpdate(U32 index, BitStream* stream);
   void acceptAlwaysObject(NetObject* object, U32 index);
   void loadNextAlwaysObject(bool mayFetch);
   U32 getGhostsActive() const { return mActiveGhosts; }
   U32 countAlwaysLoadList() const { return mAlwaysLoadCount; }

   // ---- file transfer (netDownload.cpp)
   void requestNextFile();
   bool sendFile(const char* path);
   void sendNextChunk();
   // A client's request for files: served at once while its host, and the
   // server in all, have fewer files in transfer than the bounds allow;
   // else it waits on the connection (a newer one in its place) until a
   // transfer ends and there is room for it.
   void takeFileRequest(FileDownloadRequestEvent* request);
   // Ends the file in transfer when its client has made no progress for
   // FileTransferStallTime (the net interface's timer pass calls it).
   void checkFileTransferProgress(U32 now);
   void receiveChunk(const U8* data, U32 length);
   void onFileSize(U32 size, U32 crc);
   U32 countMissingFiles() const { return mMissingFiles.size(); }
   const char* missingFile(U32 index) const { return index < mMissingFiles.size() ? mMissingFiles[index] : nullptr; }
   // True for a file name the transfer may carry: relative, '/' only, no
   // "..", no drive, a data extension.
   static bool isTransferableFileName(const char* name);

   // ---- state
   U32 getConnectionFlags() const { return mConnectionFlags; }
   void setConnectionFlag(U32 flag) { mConnectionFlags |= flag; }
   void clearConnectionFlag(U32 flag) { mConnectionFlags &= ~flag; }
   bool isConnectionToServer() const { return (mConnectionFlags & IsToServer) != 0; }
   U32 getNetClassGroup() const { return mNetClassGroup; }
   bool isInConnectionList() const { return mInList; }
   // True once the peer answered as a client does: a data packet that read
   // cleanly and acknowledged one of this side's data packets (a server's
   // connection is "waiting" until then).
   bool hasHeardFromPeer() const { return mHeardFromPeer; }
   const Rate& currentRate() const { return mCurRate; }
   const Rate& maxRate() const { return mMaxRate; }
   F32 getRoundTripTime() const { return mRoundTripTime; }
   F32 getPacketLoss() const { return mPacketLoss; }
   void setSimulatedNetParams(F32 loss, S32 latency)
   {
      mSimulatedLoss = loss;
      mSimulatedLatency = latency;
   }
   U32 getPingCount() const { return mPingCount; }
   U32 getLastPingTime() const { return mLastPingTime; }
   U32 countSentRecords() const;

   // Handshake state, kept by the net interface.
   U32 mConnectSequence = 0;
   U32 mConnectState = Idle;
   U32 mConnectSendCount = 0;
   U32 mConnectSendTime = 0;
   U32 mChallengeDigest[4] = {0, 0, 0, 0};
   U32 mProtocolVersion = 0;
   // Server side: the frame clock when the connect request was accepted.
   U32 mAcceptTime = 0;

   // ---- the global list
   static NetConnection* getConnectionList() { return smConnectionList; }
   NetConnection* getNext() const { return mNextConnection; }
   static NetConnection* lookupByAddress(const TransportAddress& address);
   static void pumpConnectionsToClients();
   static void pumpConnectionsToServer();

   // Set while a connection registers the objects it received from a server
   // with missing-file tracking on.
   static bool registeringMissingFiles;
   // The server half of the in-process pair, or null.
   static NetConnection* getLocalClientConnection();
   // Milliseconds between packets of a connection to a server.
   static U32 getClientSendPeriod() { return smClientSendPeriod; }
   // The check value of a net class group's class list: both ends of a
   // connection must hold the same classes in the same order.
   static U32 classListCheckValue(U32 group);

   // ---- which classes a remote connect request may create
   static void allowRemoteCreation(const AbstractClassRep* rep);
   static bool isRemoteCreatable(const AbstractClassRep* rep);

protected:
   void leaveConnectionList();
   void clearGhosting();
   void allocateGhostTables();
   void freeGhostSlot(GhostSlot* slot);
   void swapSlots(U32 a, U32 b);
   void makeSlotDirty(GhostSlot* slot);
   void makeSlotClean(GhostSlot* slot);
   void clearReceivedGhosts();
   void clearFileTransfer();
   void closeSendStream();
   bool hasFileTransferRoom() const;
   // Serves the waiting requests that have room now, in connection order.
   static void serveWaitingFileRequests();
   void readRateBlocks(BitStream* stream);
   // Charges a guaranteed event that arrived from a client (bits long) to
   // the client's share of its host; false once the share passed its bounds.
   bool chargeReceivedEvent(NetEvent* event, U32 bits);
   // Counts a note into (delta 1) or out of (-1) the guaranteed events
   // waiting to be sent, with its cause.
   void countUnsent(const NetEventNote* note, S32 delta);
   // The queue passed its bound: bars the clients that caused most of it;
   // false when the connection itself is to go.
   bool blameOverflow();
   void forgetUnsentCauses();

   U32 mConnectionFlags = 0;
   bool mHeardFromPeer = false;
   HostLedger::Share mShare;
   U32 mNetClassGroup = 0;
   TransportAddress mRemoteAddress;
   SimObjectPtr<NetConnection> mLocalPeer;

   Rate mCurRate;
   Rate mMaxRate;
   U32 mLastSendTime = 0;
   U32 mSendCredit = 0;
   U32 mLastPingTime = 0;
   U32 mPingCount = 0;
   U32 mPingLimit = DefaultPingLimit;
   S32 mSimulatedLatency = 0;
   F32 mSimulatedLoss = 0.0f;
   F32 mRoundTripTime = 0.0f;
   F32 mPacketLoss = 0.0f;

   SentPacketRecord* mSentHead = nullptr;
   SentPacketRecord* mSentTail = nullptr;

   bool mEventSendingAllowed = true;
   NetEventNote* mSendOrderedHead = nullptr;
   NetEventNote* mSendOrderedTail = nullptr;
   NetEventNote* mSendUnorderedHead = nullptr;
   NetEventNote* mSendUnorderedTail = nullptr;
   NetEventNote* mWaitingOrdered = nullptr;     // received, sorted by sequence
   NetEventNote* mDeliveredOrdered = nullptr;   // delivered, waiting to be reported
   S32 mNextSendSequence = 0;
   S32 mNextReceiveSequence = 0;
   S32 mLastReportedSequence = -1;
   U32 mUnsentGuaranteed = 0;
   // The guaranteed events waiting to be sent, by cause (NetEventNote);
   // made with the first one.
   struct UnsentCauses;
   UnsentCauses* mUnsentCauses = nullptr;
   bool mEventOverflow = false;
   // Set once the host passed its bound of events: nothing more it sends
   // on this connection is handled, and it goes at the next send step.
   bool mEventFlood = false;
   const char* mEventFloodReason = EventRateReason;
   // The bits that events took beyond their half of the packets while
   // ghost updates waited: the ghosts get them back in the next packets.
   S32 mEventOverdrawBits = 0;
   // Set while connectLocal joins the two halves: the join itself tells
   // the half left when a callback deletes the other.
   bool mJoiningLocally = false;

   char mLastError[LastErrorSize];

   // String translation.
   ConnectionStringTable* mStringTable = nullptr;

   // Ghosting, sending side: MaxGhostCount slots (slot i has index i), the
   // partitioned array of slot pointers ([0, dirty) dirty, [dirty, used)
   // used, [used, MaxGhostCount) free) and the object-id hash.
   bool mGhostSendingEnabled = false;
   GhostSlot* mGhostSlots = nullptr;
   GhostSlot** mGhostArray = nullptr;
   GhostSlot** mGhostHash = nullptr;
   U32 mGhostDirtyCount = 0;
   U32 mGhostUsedCount = 0;
   SimObjectPtr<NetObject> mScopeObject;
   bool mScopingAllowed = false;
   bool mGhostingActive = false;
   U32 mGhostingSequence = 0;

   // Ghosting, receiving side: the ghosts by index and the ghost-always
   // objects waiting to be registered (a null object marks the list's end).
   SimObjectPtr<NetObject>* mLocalGhosts = nullptr;
   U32 mActiveGhosts = 0;
   // Per index, the class id of a ghost the game deleted here while the
   // server still ghosts it; -1 for none.
   S32* mForgottenGhostClass = nullptr;
   struct AlwaysLoadEntry
   {
      NetObject* object;
      U32 index;
   };
   Vector<AlwaysLoadEntry> mAlwaysLoadList;
   U32 mAlwaysLoadCount = 0;
   U32 mAlwaysListSequence = 0;
   bool mLoadingAlways = false;
   U32 mFilesReceived = 0;
   char mSavedLoadError[LastErrorSize];

   // File transfer, client side.
   Vector<char*> mMissingFiles;
   U8* mFileBuffer = nullptr;
   U32 mFileExpected = 0;
   U32 mFileReceived = 0;
   U32 mFileCrc = 0;
   U32 mRequestedCount = 0;
   bool mFileAnnounced = false;
   // Server side: the open stream of the file in transfer, its size and
   // the bytes queued so far.
   Stream* mSendStream = nullptr;
   U32 mSendFileSize = 0;
   U32 mSendFileQueued = 0;
   // The frame clock when the file began, or when the client last
   // acknowledged a packet while it was in transfer.
   U32 mSendProgressTime = 0;
   // The request that waits for room (one reference held), or null.
   FileDownloadRequestEvent* mWaitingFileRequest = nullptr;

private:
   bool mInList = false;
   bool mInHash = false;
   NetConnection* mNextConnection = nullptr;
   NetConnection* mPrevConnection = nullptr;
   NetConnection* mNextInHash = nullptr;

   static NetConnection* smConnectionList;
   static NetConnection* smAddressHash[AddressHashSize];
   static U32 smClientSendPeriod;
};

// In a connection class's .cpp, after IMPLEMENT_CONOBJECT: lets a remote
// connect request create the class. The class is checked before anything
// is constructed.
#define NET_CONNECTION_REMOTE_CREATION(className)                                                  \
   static struct RemoteCreation_##className                                                        \
   {                                                                                               \
      RemoteCreation_##className() { NetConnection::allowRemoteCreation(&className::dynClassRep); }\
   } gRemoteCreation_##className
