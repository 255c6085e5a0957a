#include "sim/netInterface.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/hostLedger.h"
#include "console/remoteLineScope.h"
#include "core/bitStream.h"
#include "game/gameInterface.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

// The digest step comes from libcrypto. It is the bare compression function,
// which the 1.1 interface exposes (MD5_Transform); the EVP interface always
// pads, so it cannot give it.
#define OPENSSL_API_COMPAT 0x10100000L
#include <openssl/md5.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/random.h>
#include <vector>

NetInterface* gNetInterface = nullptr;

namespace
{
   S32 gMaxConnectionsPerAddress = NetInterface::DefaultMaxConnectionsPerAddress;
   S32 gMaxWaitingPerAddress = NetInterface::DefaultMaxWaitingPerAddress;
   S32 gMaxWaitingConnections = NetInterface::DefaultMaxWaitingConnections;
   S32 gMaxJoinsPerSecond = NetInterface::DefaultMaxJoinsPerSecond;

   // ---- the journal, through the socket layer's hooks (as the socket layer
   // itself records its values)
   S32 journalMode()
   {
      const Sockets::GameHooks& hooks = Sockets::gameHooks();
      if (hooks.journalMode)
         return hooks.journalMode();
      return gGame ? gGame->getJournalMode() : 0;
   }

   bool journalRead(U32* value)
   {
      const Sockets::GameHooks& hooks = Sockets::gameHooks();
      if (hooks.journalReadU32)
         return hooks.journalReadU32(value);
      return gGame && gGame->journalReadU32(value);
   }

   void journalWrite(U32 value)
   {
      const Sockets::GameHooks& hooks = Sockets::gameHooks();
      if (hooks.journalWriteU32)
         hooks.journalWriteU32(value);
      else if (gGame)
         gGame->journalWriteU32(value);
   }

   // A word from the system's strong random source. While a journal plays
   // the recorded word is used; while one records, the word is written.
   U32 drawRandomWord()
   {
      S32 mode = journalMode();
      U32 value = 0;
      if (mode == 2)
      {
         if (!journalRead(&value))
            value = 0;
         return value;
      }
      U8* bytes = reinterpret_cast<U8*>(&value);
      size_t have = 0;
      while (have < sizeof(value))
      {
         ssize_t got = getrandom(bytes + have, sizeof(value) - have, 0);
         if (got < 0)
         {
            if (errno == EINTR)
               continue;
            Con::error("NetInterface - the system's random source failed (%s).", std::strerror(errno));
            break;
         }
         have += size_t(got);
      }
      if (mode == 1)
         journalWrite(value);
      return value;
   }

   // The sender of a packet event, held as bytes in the record.
   TransportAddress senderOf(const PacketEventData* event)
   {
      TransportAddress address;
      std::memcpy(&address, event->sourceAddress, sizeof(address));
      return address;
   }

   // Equal digests, compared without an early exit.
   bool digestsMatch(const U32 a[4], const U32 b[4])
   {
      U32 difference = 0;
      for (U32 i = 0; i < 4; i++)
         difference |= a[i] ^ b[i];
      return difference == 0;
   }

   void deleteConnection(NetConnection* connection)
   {
      if (connection->isProperlyAdded())
         connection->dispose();
      else
         connection->deleteSelf();
   }
}

void md5CompressBlock(const U32 block[16], U32 out[4])
{
   U8 bytes[64];
   for (U32 i = 0; i < 16; i++)
   {
      bytes[i * 4 + 0] = U8(block[i]);
      bytes[i * 4 + 1] = U8(block[i] >> 8);
      bytes[i * 4 + 2] = U8(block[i] >> 16);
      bytes[i * 4 + 3] = U8(block[i] >> 24);
   }
   MD5_CTX context;
   MD5_Init(&context);
   MD5_Transform(&context, bytes);
   out[0] = context.A;
   out[1] = context.B;
   out[2] = context.C;
   out[3] = context.D;
}

// ---------------------------------------------------------------------------

NetInterface::NetInterface()
{
   std::memset(mChallengeWords, 0, sizeof(mChallengeWords));
   gNetInterface = this;
}

NetInterface::~NetInterface()
{
   if (gNetInterface == this)
      gNetInterface = nullptr;
}

void NetInterface::consoleSetup()
{
   Con::bindVariable("pref::Net::MaxConnectionsPerAddress", TypeS32, &gMaxConnectionsPerAddress);
   Con::bindVariable("pref::Net::MaxWaitingPerAddress", TypeS32, &gMaxWaitingPerAddress);
   Con::bindVariable("pref::Net::MaxWaitingConnections", TypeS32, &gMaxWaitingConnections);
   Con::bindVariable("pref::Net::MaxJoinsPerSecond", TypeS32, &gMaxJoinsPerSecond);
}

U32 NetInterface::getMaxConnectionsPerAddress()
{
   return gMaxConnectionsPerAddress < 1 ? 1u : U32(gMaxConnectionsPerAddress);
}

U32 NetInterface::getMaxWaitingPerAddress()
{
   return gMaxWaitingPerAddress < 1 ? 1u : U32(gMaxWaitingPerAddress);
}

U32 NetInterface::getMaxWaitingConnections()
{
   return gMaxWaitingConnections < 1 ? 1u : U32(gMaxWaitingConnections);
}

U32 NetInterface::getMaxJoinsPerSecond()
{
   return gMaxJoinsPerSecond < 1 ? 1u : U32(gMaxJoinsPerSecond);
}

namespace
{
   // A host's joins: the rate, and a burst that lets as many players as
   // one address may hold join together.
   HostLedger::Allowance joinAllowance()
   {
      const F64 rate = F64(NetInterface::getMaxJoinsPerSecond());
      const F64 household = F64(NetInterface::getMaxConnectionsPerAddress()) / rate;
      const F64 burst = F64(NetInterface::JoinBurstSeconds);
      return HostLedger::Allowance{rate, household > burst ? household : burst};
   }
}

const char* NetInterface::takeJoinShare(HostLedger::Share& share, const TransportAddress& host,
                                        NetConnection* existing)
{
   if (existing && existing->share().held())
      return share.takeOver(existing->share());
   return share.take(host, HostLedger::GamePort);
}

F64 NetInterface::joinsSpent(const TransportAddress& host)
{
   return HostLedger::spent(host, HostLedger::GamePort, HostLedger::Opens, joinAllowance());
}

namespace
{
   bool isServerConnection(const NetConnection* connection)
   {
      U32 flags = connection->getConnectionFlags();
      return !(flags & NetConnection::IsToServer) && (flags & NetConnection::IsNetworked);
   }
}

bool NetInterface::isWaiting(const NetConnection* connection)
{
   return isServerConnection(connection) && !connection->hasHeardFromPeer();
}

U32 NetInterface::countConnections(const TransportAddress* host, bool waitingOnly, const NetConnection* except)
{
   U32 count = 0;
   for (NetConnection* c = NetConnection::getConnectionList(); c; c = c->getNext())
   {
      if (c == except || !isServerConnection(c) || (waitingOnly && c->hasHeardFromPeer()))
         continue;
      if (!host || HostLedger::sameHost(c->remoteAddress(), *host))
         count++;
   }
   return count;
}

void NetInterface::trackPending(NetConnection* connection)
{
   Con::print("Adding a pending connection");
   mPending.push_back(connection);
}

void NetInterface::dropPending(NetConnection* connection)
{
   for (U32 i = 0; i < mPending.size();)
   {
      if (mPending[i] == connection)
         mPending.erase(i);
      else
         i++;
   }
}

NetConnection* NetInterface::lookupPending(const TransportAddress& address, U32 connectSequence)
{
   for (U32 i = 0; i < mPending.size(); i++)
      if (Sockets::compareAddresses(mPending[i]->remoteAddress(), address) &&
          mPending[i]->mConnectSequence == connectSequence)
         return mPending[i];
   return nullptr;
}

// ---------------------------------------------------------------------------
// Routing

void NetInterface::processPacket(const PacketEventData* event)
{
   U32 size = event->header.size;
   if (size <= PacketEventData::HeaderSize || size > PacketEventData::HeaderSize + PacketEventData::MaxDataSize)
      return;
   size -= PacketEventData::HeaderSize;
   TransportAddress sender = senderOf(event);
   BitStream stream(const_cast<U8*>(event->data), size);

   // What a client or a stranger sends may print lines: limited per kind
   // (remoteLineScope.h). A server this program connected to is trusted
   // with its own connection's lines.
   if (event->data[0] & 1)
   {
      NetConnection* connection = NetConnection::lookupByAddress(sender);
      if (!connection)
         return;
      if (connection->isConnectionToServer())
      {
         connection->receiveRawPacket(&stream);
         return;
      }
      Con::RemoteLineScope scope(&sender, connection->share().serial());
      connection->receiveRawPacket(&stream);
      return;
   }

   // Server queries are the game interface's: it limits the lines of the
   // queries it answers, not those of the answers to its own queries.
   U32 type = stream.unpackUInt(8);
   if (type <= LastQueryPacket)
   {
      onQueryPacket(sender, type, &stream);
      return;
   }
   // The answers to this program's own attempts (a challenge, a refusal, an
   // acceptance) act only once matched with the attempt, and the server's
   // disconnect only with its connection's sequence: what follows the match
   // is the attempt's own doing. Everything else may come from anyone.
   switch (type)
   {
   case ConnectChallengeResponse:
      onChallengeResponse(sender, &stream);
      return;
   case ConnectRefusal:
      onRefusal(sender, &stream);
      return;
   case ConnectAcceptance:
      onAcceptance(sender, &stream);
      return;
   case DisconnectPacket:
      if (NetConnection* connection = NetConnection::lookupByAddress(sender))
         if (connection->isConnectionToServer())
         {
            onDisconnectPacket(sender, &stream);
            return;
         }
      break;
   default:
      break;
   }
   // The sender's address is not proven before its request carries the
   // digest: its lines name it, nothing is charged to it.
   Con::RemoteLineScope scope(&sender);
   switch (type)
   {
   case ConnectChallengeRequest:
      onChallengeRequest(sender, &stream);
      break;
   case ConnectRequest:
      onConnectRequest(sender, &stream);
      break;
   case DisconnectPacket:
      onDisconnectPacket(sender, &stream);
      break;
   default:
      break;
   }
}

// ---------------------------------------------------------------------------
// Client side

U32 NetInterface::nextConnectSequence()
{
   // A secret random start, then an odd random step per attempt: nobody off
   // the path can guess a sequence, later attempts of this run still carry
   // greater sequences, and consecutive attempts differ in the parity bit.
   if (!mConnectSequenceReady)
   {
      mLastConnectSequence = drawRandomWord() & 0x7FFFFFFF;
      mConnectSequenceReady = true;
   }
   mLastConnectSequence += 2 * (drawRandomWord() & 0xFFFF) + 1;
   return mLastConnectSequence;
}

void NetInterface::beginConnect(NetConnection* connection)
{
   trackPending(connection);
   connection->mConnectSequence = nextConnectSequence();
   connection->mConnectSendCount = 0;
   connection->mConnectState = NetConnection::ChallengeSent;
   connection->setConnectionFlag(NetConnection::IsToServer);
   emitChallengeRequest(connection);
}

void NetInterface::emitChallengeRequest(NetConnection* connection)
{
   Con::print("Sending Connect challenge Request");
   BitStream* out = BitStream::sharedPacketStream();
   out->packUInt(ConnectChallengeRequest, 8);
   out->packUInt(connection->mConnectSequence, 32);
   connection->mConnectSendCount++;
   connection->mConnectSendTime = Platform::getFrameClockMs();
   BitStream::transmitSharedPacket(connection->remoteAddress());
}

void NetInterface::emitConnectRequest(NetConnection* connection)
{
   Con::print("Sending Connect Request");
   BitStream* out = BitStream::sharedPacketStream();
   out->packUInt(ConnectRequest, 8);
   out->packUInt(connection->mConnectSequence, 32);
   for (U32 i = 0; i < 4; i++)
      out->packUInt(connection->mChallengeDigest[i], 32);
   out->writePString(connection->getClassName(), MaxReasonLength);
   connection->packConnectRequest(out);
   connection->mConnectSendCount++;
   connection->mConnectSendTime = Platform::getFrameClockMs();
   BitStream::transmitSharedPacket(connection->remoteAddress());
}

void NetInterface::onChallengeResponse(const TransportAddress& sender, BitStream* stream)
{
   {
      // Printed before the match: anyone may send these.
      Con::RemoteLineScope scope(&sender);
      Con::print("Got Connect challenge Response");
   }
   U32 sequence = stream->unpackUInt(32);
   if (!stream->isValid())
      return;
   NetConnection* connection = lookupPending(sender, sequence);
   if (!connection || connection->mConnectState != NetConnection::ChallengeSent)
      return;
   U32 digest[4];
   for (U32 i = 0; i < 4; i++)
      digest[i] = stream->unpackUInt(32);
   if (!stream->isValid())
      return;
   std::memcpy(connection->mChallengeDigest, digest, sizeof(digest));
   connection->mConnectState = NetConnection::RequestSent;
   connection->mConnectSendCount = 0;
   emitConnectRequest(connection);
}

void NetInterface::onAcceptance(const TransportAddress& sender, BitStream* stream)
{
   U32 sequence = stream->unpackUInt(32);
   if (!stream->isValid())
      return;
   NetConnection* connection = lookupPending(sender, sequence);
   if (!connection || connection->mConnectState != NetConnection::RequestSent)
      return;
   char reason[NetConnection::LastErrorSize];
   reason[0] = 0;
   SimObjectPtr<NetConnection> hold(connection);
   if (connection->unpackConnectAccept(stream, reason) && stream->isValid())
   {
      // Listed before the game hears of it, as on the server: a client that
      // leaves from onConnectionAccepted tells the server so.
      dropPending(connection);
      connection->setConnectionFlag(NetConnection::IsNetworked);
      connection->enterConnectionList();
      connection->setHeaderSequence(sequence);
      connection->onEstablished(true);
   }
   else
   {
      connection->onAcceptRefused(reason);
      dropPending(connection);
      if (hold)
         deleteConnection(connection);
   }
}

void NetInterface::onRefusal(const TransportAddress& sender, BitStream* stream)
{
   U32 sequence = stream->unpackUInt(32);
   if (!stream->isValid())
      return;
   NetConnection* connection = lookupPending(sender, sequence);
   if (!connection || (connection->mConnectState != NetConnection::ChallengeSent &&
                       connection->mConnectState != NetConnection::RequestSent))
      return;
   char reason[256];
   stream->readPString(reason);
   if (!stream->isValid())
      reason[0] = 0;
   dropPending(connection);
   SimObjectPtr<NetConnection> hold(connection);
   connection->onConnectRefused(reason);
   if (hold)
      deleteConnection(connection);
}

// ---------------------------------------------------------------------------
// Server side

void NetInterface::seedChallengeWords()
{
   for (U32 i = 0; i < ChallengeWordCount; i++)
      mChallengeWords[i] = drawRandomWord() & 0x7FFFFFFF;
   mChallengeWordsReady = true;
}

void NetInterface::computeChallengeDigest(const TransportAddress& address, U32 connectSequence, U32 digest[4])
{
   // Without words nobody could have been challenged: draw them, so that a
   // request made before any challenge never matches.
   if (!mChallengeWordsReady)
      seedChallengeWords();
   U32 block[16];
   block[0] = address.kind;
   block[1] = (U32(address.net[0]) << 24) | (U32(address.net[1]) << 16) | (U32(address.net[2]) << 8) |
              U32(address.net[3]);
   block[2] = address.port;
   block[3] = connectSequence;
   for (U32 i = 0; i < ChallengeWordCount; i++)
      block[4 + i] = mChallengeWords[i];
   md5CompressBlock(block, digest);
}

void NetInterface::onChallengeRequest(const TransportAddress& sender, BitStream* stream)
{
   U32 sequence = stream->unpackUInt(32);
   // A host with its share of connections, or of waiting ones, is refused
   // at once (a refusal goes only to the address the request came from),
   // unless the attempt may replace the connection of its exact address.
   if (mAllowConnections && stream->isValid() && !NetConnection::lookupByAddress(sender))
   {
      if (countConnections(&sender, false) >= getMaxConnectionsPerAddress())
      {
         refuseConnection(sender, sequence, AddressFullReason);
         return;
      }
      if (countConnections(&sender, true) >= getMaxWaitingPerAddress())
      {
         refuseConnection(sender, sequence, BusyReason);
         return;
      }
   }
   char text[Sockets::MaxAddressText];
   Sockets::formatAddress(sender, text, sizeof(text));
   Con::print("Got Connect challenge Request from %s", text);
   if (!mAllowConnections)
      return;
   if (!stream->isValid())
      return;
   if (!mChallengeWordsReady)
      seedChallengeWords();
   U32 digest[4];
   computeChallengeDigest(sender, sequence, digest);
   BitStream* out = BitStream::sharedPacketStream();
   out->packUInt(ConnectChallengeResponse, 8);
   out->packUInt(sequence, 32);
   for (U32 i = 0; i < 4; i++)
      out->packUInt(digest[i], 32);
   BitStream::transmitSharedPacket(sender);
}

void NetInterface::onConnectRequest(const TransportAddress& sender, BitStream* stream)
{
   if (!mAllowConnections)
      return;
   Con::print("Got Connect Request");
   U32 sequence = stream->unpackUInt(32);
   if (!stream->isValid())
      return;

   NetConnection* existing = NetConnection::lookupByAddress(sender);
   if (existing && existing->mConnectSequence == sequence)
   {
      emitAcceptance(existing);
      return;
   }

   U32 digest[4];
   for (U32 i = 0; i < 4; i++)
      digest[i] = stream->unpackUInt(32);
   if (!stream->isValid())
      return;
   U32 expected[4];
   computeChallengeDigest(sender, sequence, expected);
   if (!digestsMatch(digest, expected))
      return;

   if (existing && existing->mConnectSequence > sequence)
      return;
   // A newer request from the address of a connection takes its place.
   // Either way the game hears of a join (and of a drop): every one is
   // charged to the host (hostLedger.h), and one past its allowance is
   // refused and replaces nothing. The new connection is a share of the
   // host: the replaced connection's own when there is one, else the
   // host's free share nearest to whole (a new one for a new player); a
   // request whose share is barred is refused too.
   F64 asked = joinsSpent(sender);
   if (const char* refused = HostLedger::open(sender, HostLedger::GamePort, joinAllowance()))
   {
      refuseConnection(sender, sequence, refused);
      return;
   }
   NetConnection* victim = nullptr;
   if (!admitConnection(sender, sequence, asked, existing, &victim))
      return;
   HostLedger::Share share;
   if (const char* refused = takeJoinShare(share, sender, existing))
   {
      refuseConnection(sender, sequence, refused);
      return;
   }

   // The named class must be a connection class that may be created
   // remotely; nothing is constructed before that is known.
   char className[256];
   stream->readPString(className);
   if (!stream->isValid())
      return;
   AbstractClassRep* rep = AbstractClassRep::findClassRep(className);
   if (!rep || !rep->isClass(NetConnection::staticRep()) || !NetConnection::isRemoteCreatable(rep))
      return;

   // What the replaced connection's and the victim's drop run may delete
   // either; neither is touched after that.
   SimObjectPtr<NetConnection> replaced(existing);
   SimObjectPtr<NetConnection> letGo(victim);
   if (letGo)
      letGo->dropWithReason(BusyReason);
   if (replaced)
      replaced->dispose();

   ConsoleObject* object = rep->create();
   NetConnection* connection = object ? dynamic_cast<NetConnection*>(object) : nullptr;
   if (!connection || !connection->acceptsRemoteCreation())
   {
      if (object)
         object->deleteSelf();
      return;
   }
   if (!connection->addToSim())
   {
      connection->deleteSelf();
      return;
   }
   connection->setRemoteAddress(sender);
   connection->share().moveFrom(share);
   connection->setConnectionFlag(NetConnection::IsNetworked);
   connection->mConnectSequence = sequence;
   connection->mAcceptTime = Platform::getFrameClockMs();
   std::memcpy(connection->mChallengeDigest, digest, sizeof(digest));

   char reason[NetConnection::LastErrorSize];
   reason[0] = 0;
   SimObjectPtr<NetConnection> hold(connection);
   if (!connection->unpackConnectRequest(stream, reason) || !stream->isValid())
   {
      if (!reason[0] && !stream->isValid())
         std::snprintf(reason, sizeof(reason), "%s", "CHR_INVALID");
      emitRefusal(sender, sequence, reason);
      if (hold)
         connection->dispose();
      return;
   }
   // The connection is listed and accepted before the game hears of it, so
   // that onConnect may drop it (a full server, a banned player): the
   // client then hears the reason and the server's onDrop runs, and the
   // client asks no more.
   connection->enterConnectionList();
   connection->setHeaderSequence(sequence);
   emitAcceptance(connection);
   // What the game sends while it hears of the join is the joining
   // client's doing (its share's, hostLedger.h).
   Con::RemoteLineScope joined(&sender, connection->share().serial());
   connection->onEstablished(false);
}

bool NetInterface::admitConnection(const TransportAddress& sender, U32 connectSequence, F64 senderSpent,
                                   const NetConnection* existing, NetConnection** victim)
{
   *victim = nullptr;
   if (countConnections(&sender, false, existing) >= getMaxConnectionsPerAddress())
   {
      refuseConnection(sender, connectSequence, AddressFullReason);
      return false;
   }
   if (countConnections(&sender, true, existing) >= getMaxWaitingPerAddress())
   {
      refuseConnection(sender, connectSequence, BusyReason);
      return false;
   }
   if (countConnections(nullptr, true, existing) < getMaxWaitingConnections())
      return true;

   // Every host together holds the most waiting connections. The host
   // that asked most lately (a host holding many asked for each) gives up
   // its oldest to a sender that asked less than half as much: a new
   // player gets in, and a flood from many addresses lets go of its own
   // connections, not of a player's that is still answering. Hosts that
   // ask alike are not let in turn by turn (each new connection costs the
   // game its join): they wait for the time-out of waiting connections.
   F64 most = 0.0;
   NetConnection* oldest = nullptr;
   for (NetConnection* c = NetConnection::getConnectionList(); c; c = c->getNext())
   {
      if (c == existing || !isWaiting(c))
         continue;
      F64 spent = joinsSpent(c->remoteAddress());
      if (!oldest || spent > most || (spent == most && S32(c->mAcceptTime - oldest->mAcceptTime) < 0))
      {
         most = spent;
         oldest = c;
      }
   }
   if (!oldest || !(senderSpent < most * 0.5))
   {
      refuseConnection(sender, connectSequence, BusyReason);
      return false;
   }
   *victim = oldest;
   return true;
}

void NetInterface::refuseConnection(const TransportAddress& sender, U32 connectSequence, const char* reason)
{
   emitRefusal(sender, connectSequence, reason);
   char text[Sockets::MaxAddressText];
   Sockets::formatAddress(sender, text, sizeof(text));
   Con::warn("NetInterface - refused a connection from %s: %s (%u from that host, %u of them waiting; %u waiting in "
             "all).",
             text, reason, countConnections(&sender, false), countConnections(&sender, true),
             countConnections(nullptr, true));
}

void NetInterface::emitRefusal(const TransportAddress& address, U32 connectSequence, const char* reason)
{
   if (!reason || !reason[0])
      return;
   BitStream* out = BitStream::sharedPacketStream();
   out->packUInt(ConnectRefusal, 8);
   out->packUInt(connectSequence, 32);
   out->writePString(reason, MaxReasonLength);
   BitStream::transmitSharedPacket(address);
}

void NetInterface::emitAcceptance(NetConnection* connection)
{
   BitStream* out = BitStream::sharedPacketStream();
   out->packUInt(ConnectAcceptance, 8);
   out->packUInt(connection->mConnectSequence, 32);
   connection->packConnectAccept(out);
   BitStream::transmitSharedPacket(connection->remoteAddress());
}

// ---------------------------------------------------------------------------
// Either side

void NetInterface::onDisconnectPacket(const TransportAddress& sender, BitStream* stream)
{
   NetConnection* connection = NetConnection::lookupByAddress(sender);
   if (!connection)
      return;
   U32 sequence = stream->unpackUInt(32);
   char reason[256];
   stream->readPString(reason);
   if (!stream->isValid())
      return;
   if (sequence != connection->mConnectSequence)
      return;
   SimObjectPtr<NetConnection> hold(connection);
   connection->onDropped(reason);
   if (hold)
      connection->dispose();
}

void NetInterface::emitDisconnect(NetConnection* connection, const char* reason)
{
   Con::print("Issuing Disconnect packet.");
   BitStream* out = BitStream::sharedPacketStream();
   out->packUInt(DisconnectPacket, 8);
   out->packUInt(connection->mConnectSequence, 32);
   out->writePString(reason ? reason : "", MaxReasonLength);
   BitStream::transmitSharedPacket(connection->remoteAddress());
}

// ---------------------------------------------------------------------------
// Timers

void NetInterface::checkConnectionTimers()
{
   U32 now = Platform::getFrameClockMs();
   if (now <= mLastTimerCheck + TimerCheckInterval)
      return;

   for (U32 i = 0; i < mPending.size();)
   {
      NetConnection* connection = mPending[i];
      bool waiting = connection->mConnectState == NetConnection::ChallengeSent ||
                     connection->mConnectState == NetConnection::RequestSent;
      if (waiting && now > connection->mConnectSendTime + ResendInterval)
      {
         if (connection->mConnectSendCount >= MaxConnectSends)
         {
            mPending.erase(i);
            SimObjectPtr<NetConnection> hold(connection);
            connection->onConnectAttemptTimedOut();
            if (hold)
               deleteConnection(connection);
            continue;
         }
         if (connection->mConnectState == NetConnection::ChallengeSent)
            emitChallengeRequest(connection);
         else
            emitConnectRequest(connection);
      }
      i++;
   }

   mLastTimerCheck = now;
   Con::reportRemoteLines();

   std::vector<SimObjectPtr<NetConnection>> connections;
   for (NetConnection* c = NetConnection::getConnectionList(); c; c = c->getNext())
      connections.emplace_back(c);
   for (SimObjectPtr<NetConnection>& c : connections)
   {
      NetConnection* connection = c.get();
      if (!connection || !connection->isInConnectionList())
         continue;
      connection->checkFileTransferProgress(now);
      // A client that never answered is let go after MaxWaitingTime, not
      // after the keep-alive's full time-out. What the time-out of a
      // client's connection prints is the client's doing.
      bool expired = isWaiting(connection) && now - connection->mAcceptTime > U32(MaxWaitingTime);
      if (expired || connection->checkTimeout(now))
      {
         TransportAddress peer = connection->remoteAddress();
         std::optional<Con::RemoteLineScope> scope;
         if (isServerConnection(connection))
            scope.emplace(&peer, connection->share().serial());
         connection->onTimedOut();
         if (c)
            connection->dispose();
      }
   }
}

// ---------------------------------------------------------------------------

ConsoleFunctionGroupBegin(NetInterface, "Global control functions for the netInterfaces.");

ConsoleFunction(allowConnections, void, 2, 2, "allowConnections(bool);")
{
   if (gNetInterface)
      gNetInterface->setAllowsConnections(strToBool(argv[1]));
}

ConsoleFunctionGroupEnd(NetInterface);
