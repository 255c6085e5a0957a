// The network interface: the one object that receives every datagram of the
// process. Datagrams of established connections go to their NetConnection;
// connectionless datagrams are server-query packets (onQueryPacket, which
// the game's interface class implements) or packets of the connect
// handshake:
//
//    client                                   server
//    ConnectChallengeRequest (26, sequence) ->
//                   <- ConnectChallengeResponse (30, sequence, digest)
//    ConnectRequest (32, sequence, digest, class name, request data) ->
//                   <- ConnectAcceptance (36) or ConnectRefusal (34)
//    DisconnectPacket (38) either way
//
// The digest is a keyed hash of the requester's address and sequence: a
// connect request carrying it proves the requester received the challenge
// at the address it claims, so the server keeps no state before a valid
// request. The interface also re-sends handshake packets of pending attempts,
// gives them up, and runs the keep-alive check of established connections.
//
// A server bounds what other hosts hold: connections per host in every
// state, and connections whose client has not answered yet (per host and in
// all), which are let go after a few seconds. The lines that strangers'
// datagrams and clients' packets cause are limited per kind
// (console/remoteLineScope.h); the scope is opened here, where every
// datagram comes in.
#pragma once

#include "core/tVector.h"
#include "platform/platformNet.h"

class BitStream;
class NetConnection;
struct PacketEventData;
namespace HostLedger
{
   class Share;
}

class NetInterface
{
public:
   enum PacketType
   {
      FirstQueryPacket = 0,
      LastQueryPacket = 22,
      ConnectChallengeRequest = 26,
      ConnectChallengeResponse = 30,
      ConnectRequest = 32,
      ConnectRefusal = 34,
      ConnectAcceptance = 36,
      DisconnectPacket = 38,
   };

   enum
   {
      ChallengeWordCount = 12,
      TimerCheckInterval = 1500,   // ms between timer passes
      ResendInterval = 2500,       // ms before a handshake packet is sent again
      MaxConnectSends = 5,         // handshake packets sent before giving up
      MaxReasonLength = 255,
      // A server's connections from one host (any port), in every state:
      // room for a household or a LAN behind one address
      // (pref::Net::MaxConnectionsPerAddress).
      DefaultMaxConnectionsPerAddress = 16,
      // Server connections whose client has not answered yet (no data packet
      // that reads cleanly and acknowledges one of the server's): at most
      // this many from one host (pref::Net::MaxWaitingPerAddress) and in all
      // (pref::Net::MaxWaitingConnections). A client answers within a
      // fraction of a second, so few wait at once; each may hold the ghost
      // tables of a game that starts ghosting at the join (about 400 KB).
      DefaultMaxWaitingPerAddress = 8,
      DefaultMaxWaitingConnections = 32,
      // A connection still waiting this long after its acceptance is let go
      // (ms); a client answers within a few packets.
      MaxWaitingTime = 5000,
      // The connect requests (joins: each runs the game's callbacks, and
      // one from a connection's own address replaces it) a host may make
      // each second (pref::Net::MaxJoinsPerSecond), and the seconds of them
      // at once: a player coming back; at once, too, as many as the host may
      // hold connections (a household joining together).
      DefaultMaxJoinsPerSecond = 1,
      JoinBurstSeconds = 8,
   };
   static constexpr const char* BusyReason = "Too many connections waiting";
   static constexpr const char* AddressFullReason = "Too many connections from this address";

   NetInterface();
   virtual ~NetInterface();

   // Routes one received datagram.
   virtual void processPacket(const PacketEventData* event);
   // A server-query packet (type 0 to 22); the stream stands after the type.
   virtual void onQueryPacket(const TransportAddress& sender, U32 packetType, BitStream* stream)
   {
      (void)sender, (void)packetType, (void)stream;
   }

   // Once per frame: re-sends and gives up pending attempts, then checks the
   // time-outs of established connections.
   void checkConnectionTimers();
   // Starts a connect attempt for a connection whose remote address is set.
   void beginConnect(NetConnection* connection);
   void emitDisconnect(NetConnection* connection, const char* reason);
   void computeChallengeDigest(const TransportAddress& address, U32 connectSequence, U32 digest[4]);

   // ---- pending connect attempts
   void trackPending(NetConnection* connection);
   void dropPending(NetConnection* connection);
   NetConnection* lookupPending(const TransportAddress& address, U32 connectSequence);
   U32 pendingCount() const { return U32(mPending.size()); }

   // ---- server connections
   // True for a server connection whose client has not answered yet.
   static bool isWaiting(const NetConnection* connection);
   // Server connections from the host of an address (any port; every host
   // when null), all or only the waiting ones, leaving out one (null: none).
   static U32 countConnections(const TransportAddress* host, bool waitingOnly, const NetConnection* except = nullptr);
   static U32 getMaxConnectionsPerAddress();
   static U32 getMaxWaitingPerAddress();
   static U32 getMaxWaitingConnections();
   static U32 getMaxJoinsPerSecond();
   static void consoleSetup();

   void setAllowsConnections(bool allow) { mAllowConnections = allow; }
   bool doesAllowConnections() const { return mAllowConnections; }

protected:
   void onChallengeRequest(const TransportAddress& sender, BitStream* stream);
   void onChallengeResponse(const TransportAddress& sender, BitStream* stream);
   void onConnectRequest(const TransportAddress& sender, BitStream* stream);
   void onAcceptance(const TransportAddress& sender, BitStream* stream);
   void onRefusal(const TransportAddress& sender, BitStream* stream);
   void onDisconnectPacket(const TransportAddress& sender, BitStream* stream);

   void emitChallengeRequest(NetConnection* connection);
   void emitConnectRequest(NetConnection* connection);
   void emitRefusal(const TransportAddress& address, U32 connectSequence, const char* reason);
   void emitAcceptance(NetConnection* connection);
   void seedChallengeWords();
   // Whether a new connection from sender (replacing existing, the one of
   // its exact address, when set) keeps within the bounds. When all hosts
   // together hold the most waiting connections, a new host is not refused
   // for what others hold: the host that asked most lately (the joins it
   // spent, see joinsSpent) makes room with its oldest waiting connection
   // (*victim, to be let go), as long as the sender asked less than half
   // as much. False: refused (the peer hears why).
   bool admitConnection(const TransportAddress& sender, U32 connectSequence, F64 senderSpent,
                        const NetConnection* existing, NetConnection** victim);
   void refuseConnection(const TransportAddress& sender, U32 connectSequence, const char* reason);

   // The joins of a host with a proven address (the digest matched), in
   // its ledger (console/hostLedger.h): takeJoinShare takes the share a new
   // connection holds (existing's, when it replaces one); null when taken,
   // else the reason it is refused. joinsSpent
   // tells how much of their bursts the host's shares used lately (a flood
   // keeps them full, a player's join hardly shows).
   static const char* takeJoinShare(HostLedger::Share& share, const TransportAddress& host, NetConnection* existing);
   static F64 joinsSpent(const TransportAddress& host);
   // A fresh connect sequence: unpredictable, and rising within one run.
   U32 nextConnectSequence();

   Vector<NetConnection*> mPending;
   U32 mLastTimerCheck = 0;
   U32 mChallengeWords[ChallengeWordCount];
   bool mChallengeWordsReady = false;
   bool mAllowConnections = true;
   U32 mLastConnectSequence = 0;
   bool mConnectSequenceReady = false;
};

// The one network interface; null while none exists.
extern NetInterface* gNetInterface;

// The MD5 compression step (RFC 1321) applied once to one 16-word block from
// the standard initial state, without padding or length: the four state
// words a, b, c, d after the final addition.
void md5CompressBlock(const U32 block[16], U32 out[4]);
