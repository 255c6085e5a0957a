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
#pragma once

#include "core/tVector.h"
#include "platform/platformNet.h"

class BitStream;
class NetConnection;
struct PacketEventData;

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
      // Server connections whose client has not spoken on them yet (no
      // data packet since the acceptance): at most this many from one host
      // (pref::Net::MaxWaitingPerAddress) and in all (pref::Net::
      // MaxWaitingConnections). Attempts beyond are refused.
      DefaultMaxWaitingPerAddress = 8,
      DefaultMaxWaitingConnections = 64,
      // Refusals for that reason are printed once per interval, with a count.
      RefusalReportInterval = 5000,
   };
   static constexpr const char* BusyReason = "Too many connections waiting";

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

   // ---- server connections waiting for their client's first data packet
   // The count in all, and from the host of an address (any port).
   static U32 countWaiting(const TransportAddress* host);
   static U32 getMaxWaitingPerAddress();
   static U32 getMaxWaitingConnections();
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
   // True when one more waiting connection from the sender's host would pass
   // a bound: the attempt is then refused (and counted for the report).
   bool refuseWhenBusy(const TransportAddress& sender, U32 connectSequence);
   void reportRefusals(U32 now, bool force);
   // A fresh connect sequence: unpredictable, and rising within one run.
   U32 nextConnectSequence();

   Vector<NetConnection*> mPending;
   U32 mLastTimerCheck = 0;
   U32 mChallengeWords[ChallengeWordCount];
   bool mChallengeWordsReady = false;
   bool mAllowConnections = true;
   U32 mLastConnectSequence = 0;
   bool mConnectSequenceReady = false;
   // Busy refusals: when the last report was printed, and how many came
   // since.
   U32 mRefusalReportTime = 0;
   bool mRefusalReported = false;
   U32 mRefusalsUnreported = 0;
};

// The one network interface; null while none exists.
extern NetInterface* gNetInterface;

// The MD5 compression step (RFC 1321) applied once to one 16-word block from
// the standard initial state, without padding or length: the four state
// words a, b, c, d after the final addition.
void md5CompressBlock(const U32 block[16], U32 out[4]);
