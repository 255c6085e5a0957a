/*
 * Builds the game's handshake, its connection events and its packet framing on top of a parent
 * network connection. The requesting side packs a game string, protocol versions, a keyed password
 * hash and script arguments; the accepting side reads them in the same order, then lets a script
 * handler refuse. Once established, the two ends take opposite ghosting roles, and the initiator
 * becomes the connection that scripts can look up. On the accepting side, failure handlers store a
 * drop reason, which removal later announces and passes to script. Packet writing also drives the
 * lag indicator, measured from the last delivered packet.
 */
#include "game/gameConnection.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "platform/platformMemory.h"
#include "platform/platformNet.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstring>

IMPLEMENT_CONOBJECT(GameConnection);
NET_CONNECTION_REMOTE_CREATION(GameConnection);

namespace
{
   const char* const kGameString = "Velmira Engine Demo";

   // Largest gap since the last delivered packet that is not yet lag, in Sim::getCurrentTime()
   // units; at 0 or below writePacketBody skips the check.
   S32 gLagThreshold = 0;

   // The pointer is built on first use, so it does not depend on the order in which static objects
   // are constructed.
   SimObjectPtr<GameConnection>& serverConnection()
   {
      static SimObjectPtr<GameConnection> connection;
      return connection;
   }

   // Returns a new copy that the caller owns and releases with V_FREE. Null gives an allocated
   // empty string, so the members filled from here hold terminated text.
   char* copyText(const char* text)
   {
      size_t length = std::strlen(text ? text : "");
      char* copy = static_cast<char*>(V_ALLOC(length + 1));
      std::memcpy(copy, text ? text : "", length + 1);
      return copy;
   }

   // Compares two texts in time that depends only on their lengths.
   bool sameSecret(const char* a, const char* b)
   {
      size_t la = std::strlen(a), lb = std::strlen(b);
      size_t n = la > lb ? la : lb;
      // Unequal lengths already count as a difference. The loop collects differing bits with OR
      // instead of returning early: 'a' against 'c' leaves 2 set, whatever follows. Past the end
      // of the shorter text it uses 0, so neither text is read out of bounds.
      U8 difference = la != lb;
      for (size_t i = 0; i < n; i++)
         difference |= U8((i < la ? a[i] : 0) ^ (i < lb ? b[i] : 0));
      return difference == 0;
   }
}

GameConnection::GameConnection()
{
   mDropReason[0] = 0;
   for (U32 i = 0; i < MaxConnectArgs; i++)
      mConnectArgs[i] = nullptr;
}

GameConnection::~GameConnection()
{
   for (U32 i = 0; i < MaxConnectArgs; i++)
      V_FREE(mConnectArgs[i]);
   if (mJoinPassword)
   {
      // The password leaves no copy behind.
      volatile char* p = mJoinPassword;
      // Writing through a volatile pointer keeps the compiler from dropping stores to memory that
      // is about to be freed.
      while (*p)
         *p++ = 0;
      V_FREE(mJoinPassword);
   }
}

void GameConnection::consoleSetup()
{
   Con::bindVariable("Pref::Net::LagThreshold", TypeS32, &gLagThreshold);
}

GameConnection* GameConnection::getServerConnection()
{
   return serverConnection().get();
}

// ---------------------------------------------------------------------------
// Settings

void GameConnection::setJoinPassword(const char* password)
{
   // Null or empty text is stored as an empty string, which packConnectRequest treats like no
   // password at all.
   if (mJoinPassword)
      V_FREE(mJoinPassword);
   mJoinPassword = copyText(password);
}

// Replaces the whole set: going from five arguments to two frees five, copies two and leaves the
// other slots null. Each old string is freed before its replacement is copied, so args must not
// point into mConnectArgs.
void GameConnection::setConnectArgs(U32 count, const char** args)
{
   if (count > MaxConnectArgs)
      count = MaxConnectArgs;
   for (U32 i = 0; i < MaxConnectArgs; i++)
   {
      V_FREE(mConnectArgs[i]);
      mConnectArgs[i] = i < count ? copyText(args[i]) : nullptr;
   }
   mConnectArgCount = count;
}

void GameConnection::setDropReason(const char* reason)
{
   // Longer reasons are cut to fit the buffer and null becomes empty, so mDropReason stays
   // terminated for onRemove.
   std::snprintf(mDropReason, sizeof(mDropReason), "%s", reason ? reason : "");
}

// Writes an HMAC-SHA256, keyed by the password, over the challenge digest and connect sequence, so
// the answer changes with either. out receives 64 hex digits and a terminator, or an empty string
// if the hash fails.
void GameConnection::hashPassword(const char* password, const U32 digest[4], U32 sequence, char out[65])
{
   // Bytes are laid out low byte first whatever the machine's byte order, so both ends hash the
   // same message: 0x01020304 becomes 04 03 02 01. Four digest words fill bytes 0 to 15, the
   // sequence 16 to 19.
   U8 message[20];
   for (U32 i = 0; i < 4; i++)
      for (U32 b = 0; b < 4; b++)
         message[i * 4 + b] = U8(digest[i] >> (8 * b));
   for (U32 b = 0; b < 4; b++)
      message[16 + b] = U8(sequence >> (8 * b));
   U8 mac[EVP_MAX_MD_SIZE];
   unsigned int length = 0;
   const char* key = password ? password : "";
   if (!HMAC(EVP_sha256(), key, int(std::strlen(key)), message, sizeof(message), mac, &length) || length != 32)
   {
      out[0] = 0;
      return;
   }
   static const char hex[] = "0123456789abcdef";
   for (U32 i = 0; i < 32; i++)
   {
      // High nibble first: a byte of 0xA7 becomes "a7".
      out[i * 2] = hex[mac[i] >> 4];
      out[i * 2 + 1] = hex[mac[i] & 15];
   }
   out[64] = 0;
}

// ---------------------------------------------------------------------------
// The connect request and acceptance

void GameConnection::packConnectRequest(BitStream* stream)
{
   Parent::packConnectRequest(stream);
   stream->writePString(kGameString, 255);
   stream->packUInt(CurrentProtocolVersion, 32);
   stream->packUInt(MinRequiredProtocolVersion, 32);
   // Without a password the field is still sent, as an empty string, because the reader expects it
   // at this place.
   char hashed[65] = "";
   if (mJoinPassword && mJoinPassword[0])
      hashPassword(mJoinPassword, mChallengeDigest, mConnectSequence, hashed);
   stream->writePString(hashed, 255);
   stream->packUInt(mConnectArgCount, 32);
   for (U32 i = 0; i < mConnectArgCount; i++)
      stream->writePString(mConnectArgs[i], 255);
}

// Reads the fields in the order packConnectRequest wrote them; a change to one needs the same
// change in the other. A refusal leaves its code in reason and returns false.
bool GameConnection::unpackConnectRequest(BitStream* stream, char* reason)
{
   if (!Parent::unpackConnectRequest(stream, reason))
      return false;
   char buffer[256];
   stream->readPString(buffer);
   if (!stream->isValid() || std::strcmp(buffer, kGameString) != 0)
   {
      std::snprintf(reason, LastErrorSize, "%s", "CHR_GAME");
      return false;
   }
   U32 current = stream->unpackUInt(32);
   U32 minimum = stream->unpackUInt(32);
   char password[256];
   stream->readPString(password);
   if (!stream->isValid())
   {
      std::snprintf(reason, LastErrorSize, "%s", "CHR_INVALID");
      return false;
   }
   // Each side must reach the other's minimum. If the constants here were current 5 and minimum 3,
   // a client sending 4 and 2 would pass, one sending 2 and 1 would be too old, and one sending 7
   // and 6 too new.
   if (current < MinRequiredProtocolVersion)
   {
      std::snprintf(reason, LastErrorSize, "%s", "CHR_PROTOCOL_LESS");
      return false;
   }
   if (minimum > CurrentProtocolVersion)
   {
      std::snprintf(reason, LastErrorSize, "%s", "CHR_PROTOCOL_GREATER");
      return false;
   }
   mProtocolVersion = CurrentProtocolVersion;

   const char* serverPassword = Con::readVariable("Pref::Server::Password");
   if (serverPassword && serverPassword[0])
   {
      char expected[65];
      hashPassword(serverPassword, mChallengeDigest, mConnectSequence, expected);
      // An empty expected value means hashing failed, so the request is refused rather than
      // matched against a client's empty password field.
      if (!expected[0] || !sameSecret(password, expected))
      {
         std::snprintf(reason, LastErrorSize, "%s", "CHR_PASSWORD");
         return false;
      }
   }

   U32 count = stream->unpackUInt(32);
   // The count comes from the network and must be bounded before the loop, which fills arrays of
   // MaxConnectArgs entries.
   if (!stream->isValid() || count > MaxConnectArgs)
   {
      std::snprintf(reason, LastErrorSize, "%s", stream->isValid() ? "CR_INVALID_ARGS" : "CHR_INVALID");
      return false;
   }
   const char* args[MaxConnectArgs];
   char received[MaxConnectArgs][256];
   for (U32 i = 0; i < count; i++)
   {
      stream->readPString(received[i]);
      args[i] = received[i];
   }
   // One check after the loop covers all the strings; the arguments are stored only if every read
   // succeeded.
   if (!stream->isValid())
   {
      std::snprintf(reason, LastErrorSize, "%s", "CHR_INVALID");
      return false;
   }
   setConnectArgs(count, args);

   char address[Sockets::MaxAddressText];
   Sockets::formatAddress(remoteAddress(), address, sizeof(address));
   const char* argv[3 + MaxConnectArgs];
   argv[0] = "onConnectRequest";
   argv[1] = "";
   argv[2] = address;
   for (U32 i = 0; i < count; i++)
      argv[3 + i] = mConnectArgs[i];
   // The script handler may delete this connection, so the guard is set before the call and asked
   // before the result is handled.
   HandlerGuard guard(this);
   const char* result = Con::execute(this, S32(3 + count), argv);
   if (guard.gone())
   {
      // Deleted by its own check (a ban, a full server): refused with the
      // reason the check returned, else the one it deleted it with.
      const char* named = result && result[0] ? result : mDropReason;
      std::snprintf(reason, LastErrorSize, "%s", named[0] ? named : "CHR_INVALID");
      return false;
   }
   // An empty or null result accepts the request; other text is the refusal reason.
   if (result && result[0])
   {
      std::snprintf(reason, LastErrorSize, "%s", result);
      return false;
   }
   return true;
}

void GameConnection::packConnectAccept(BitStream* stream)
{
   Parent::packConnectAccept(stream);
   stream->packUInt(mProtocolVersion, 32);
}

bool GameConnection::unpackConnectAccept(BitStream* stream, char* reason)
{
   if (!Parent::unpackConnectAccept(stream, reason))
      return false;
   U32 version = stream->unpackUInt(32);
   // Requires an exact match with the current version, the value unpackConnectRequest stored for
   // the accepting side to send.
   if (!stream->isValid() || version != CurrentProtocolVersion)
   {
      std::snprintf(reason, LastErrorSize, "%s", "CHR_PROTOCOL");
      return false;
   }
   mProtocolVersion = version;
   return true;
}

// ---------------------------------------------------------------------------
// Notifications

void GameConnection::onTimedOut()
{
   if (isConnectionToServer())
   {
      Con::print("Connection to server timed out");
      Con::executeArgs(this, 1, "onConnectionTimedOut");
   }
   else
   {
      Con::print("Client %d timed out.", S32(getId()));
      // No script call here: the reason is kept for onRemove, which passes it to onDrop.
      setDropReason("TimedOut");
   }
}

void GameConnection::onConnectAttemptTimedOut()
{
   Con::executeArgs(this, 1, "onConnectRequestTimedOut");
}

void GameConnection::onDropped(const char* reason)
{
   if (isConnectionToServer())
   {
      Con::print("Connection with server lost.");
      Con::executeArgs(this, 2, "onConnectionDropped", reason ? reason : "");
   }
   else
   {
      Con::print("Client %d disconnected.", S32(getId()));
      setDropReason(reason);
   }
}

void GameConnection::onConnectRefused(const char* reason)
{
   Con::executeArgs(this, 2, "onConnectRequestRejected", reason ? reason : "");
}

void GameConnection::onAcceptRefused(const char* reason)
{
   Con::executeArgs(this, 2, "onConnectRequestRejected", reason ? reason : "");
}

void GameConnection::onEstablished(bool initiator)
{
   enableEventSending(true);
   enableStringTranslation(true);
   if (initiator)
   {
      enableGhostSending(false);
      enableGhostReceiving(true);
      setConnectionFlag(IsToServer);
      // Set before the script call, so getServerConnection already finds this connection inside
      // onConnectionAccepted.
      serverConnection() = this;
      Con::print("Connection established %d", S32(getId()));
      Con::executeArgs(this, 1, "onConnectionAccepted");
      return;
   }
   enableGhostSending(true);
   enableGhostReceiving(false);
   // The client joins the group before onConnect runs, so that handler already finds it there.
   if (SimGroup* clients = Sim::clientGroup())
      clients->addObject(this);
   const char* argv[2 + MaxConnectArgs];
   argv[0] = "onConnect";
   argv[1] = "";
   for (U32 i = 0; i < mConnectArgCount; i++)
      argv[2 + i] = mConnectArgs[i];
   Con::execute(this, S32(2 + mConnectArgCount), argv);
}

void GameConnection::onRemove()
{
   // A connection that was never established (a refused request) was
   // never joined: nothing to announce, nobody dropped.
   if (isInConnectionList())
   {
      // The announcement and onDrop come before Parent::onRemove, while the connection is still in
      // place.
      if (getConnectionFlags() & IsNetworked)
         announceDisconnect(mDropReason);
      if (!isConnectionToServer())
         Con::executeArgs(this, 2, "onDrop", mDropReason);
   }
   Parent::onRemove();
}

void GameConnection::onPacketError(const char* text)
{
   // The text is copied before any script runs, so it stays valid even if the handler affects the
   // caller's buffer.
   char copy[LastErrorSize];
   std::snprintf(copy, sizeof(copy), "%s", text ? text : "");
   HandlerGuard guard(this);
   if (isConnectionToServer())
   {
      Con::print("Connection error: %s.", copy);
      Con::executeArgs(this, 2, "onConnectionError", copy);
   }
   else
   {
      Con::print("Client %d packet error: %s.", S32(getId()), copy);
      setDropReason("Packet Error.");
   }
   // The error handler may have deleted the connection already; disposing of it again must be
   // avoided.
   if (!guard.gone())
      dispose();
}

// ---------------------------------------------------------------------------
// Packets

void GameConnection::readPacketBody(BitStream* stream)
{
   char buffer[BitStream::StringBufferSize];
   buffer[0] = 0;
   // The buffer lives in this call's stack frame, so the stream is given nullptr before returning.
   // The compression point is cleared on both sides of the parent's work so none carries over.
   stream->setStringBuffer(buffer);
   stream->clearCompressionPoint();
   Parent::readPacketBody(stream);
   stream->clearCompressionPoint();
   stream->setStringBuffer(nullptr);
}

void GameConnection::writePacketBody(BitStream* stream, SentPacketRecord* record)
{
   if (isConnectionToServer() && gLagThreshold > 0)
      updateLagState();
   char buffer[BitStream::StringBufferSize];
   buffer[0] = 0;
   stream->setStringBuffer(buffer);
   stream->clearCompressionPoint();
   Parent::writePacketBody(stream, record);
   stream->clearCompressionPoint();
   stream->setStringBuffer(nullptr);
}

void GameConnection::onPacketDelivered(SentPacketRecord* record)
{
   mLastAckTime = Sim::getCurrentTime();
   Parent::onPacketDelivered(record);
}

void GameConnection::updateLagState()
{
   U32 now = Sim::getCurrentTime();
   // Signed 64-bit subtraction keeps an acknowledgement time later than now negative instead of
   // wrapping to a huge gap. With a threshold of 500 and a last delivery at 1000, time 1500 is not
   // late and 1501 is.
   bool late = S64(now) - S64(mLastAckTime) > S64(gLagThreshold);
   // Script is called only when the state changes, not for every packet written.
   if (late && !mLagging)
   {
      mLagging = true;
      Con::executeArgs(this, 2, "setLagIcon", "true");
   }
   else if (!late && mLagging)
   {
      mLagging = false;
      Con::executeArgs(this, 2, "setLagIcon", "false");
   }
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GameConnection, setJoinPassword, void, 3, 3, "")
{
   object->setJoinPassword(argv[2]);
}

ConsoleMethod(GameConnection, setConnectArgs, void, 3, 17, "")
{
   // Script arguments start at argv[2], so the 3 to 17 accepted here give 1 to 15 connect
   // arguments.
   object->setConnectArgs(U32(argc - 2), argv + 2);
}

ConsoleMethod(GameConnection, activateGhosting, void, 2, 2, "")
{
   object->activateGhosting();
}

ConsoleMethod(GameConnection, resetGhosting, void, 2, 2, "")
{
   object->resetGhosting();
}

ConsoleMethod(GameConnection, delete, void, 2, 3,
              "(string reason=NULL) Disconnect a client; reason is sent as part of the disconnect packet.")
{
   // The reason must be stored before disposal, since onRemove reads it for the disconnect
   // announcement.
   if (argc == 3)
      object->setDropReason(argv[2]);
   object->dispose();
}

ConsoleMethod(GameConnection, getServerConnection, S32, 2, 2, "() Get the server connection if any.")
{
   if (GameConnection* connection = GameConnection::getServerConnection())
      return S32(connection->getId());
   Con::error("GameConnection::getServerConnection - no connection available.");
   return -1;
}
