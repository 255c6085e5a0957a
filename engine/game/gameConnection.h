// GameConnection: the connection class the game uses between a client and
// a server. On top of NetConnection it carries the game string and protocol
// version a server checks, the join password (sent as a keyed hash over the
// server's challenge, never in clear), up to 16 connect arguments for the
// server's scripts, the script callbacks of every step of a connection's
// life, the reason sent when a client is dropped, and the client's global
// server connection.
#pragma once

#include "sim/netConnection.h"

class GameConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   enum
   {
      MaxConnectArgs = 16,
      DropReasonSize = 256,
      CurrentProtocolVersion = 12,
      MinRequiredProtocolVersion = 12,
   };

   GameConnection();
   ~GameConnection() override;
   DECLARE_CONOBJECT(GameConnection);
   static void consoleSetup();

   void onRemove() override;

   bool acceptsRemoteCreation() override { return true; }
   void onTimedOut() override;
   void onConnectAttemptTimedOut() override;
   void onDropped(const char* reason) override;
   void onConnectRefused(const char* reason) override;
   void onEstablished(bool initiator) override;
   void onAcceptRefused(const char* reason) override;
   void packConnectRequest(BitStream* stream) override;
   bool unpackConnectRequest(BitStream* stream, char* reason) override;
   void packConnectAccept(BitStream* stream) override;
   bool unpackConnectAccept(BitStream* stream, char* reason) override;
   void readPacketBody(BitStream* stream) override;
   void writePacketBody(BitStream* stream, SentPacketRecord* record) override;
   void onPacketDelivered(SentPacketRecord* record) override;
   void onPacketError(const char* text) override;

   void setJoinPassword(const char* password);
   void setConnectArgs(U32 count, const char** args);
   U32 getConnectArgCount() const { return mConnectArgCount; }
   const char* getConnectArg(U32 index) const { return index < mConnectArgCount ? mConnectArgs[index] : nullptr; }
   void setDropReason(const char* reason) override;
   const char* getDropReason() const override { return mDropReason; }
   void updateLagState();
   bool isLagging() const { return mLagging; }

   // The client's connection to its server, or null.
   static GameConnection* getServerConnection();

   // The join password's form on the wire: the hex HMAC-SHA-256, keyed
   // with the password, of the server's challenge digest and the connect
   // sequence.
   static void hashPassword(const char* password, const U32 digest[4], U32 sequence, char out[65]);

private:
   char mDropReason[DropReasonSize];
   U32 mConnectArgCount = 0;
   char* mConnectArgs[MaxConnectArgs];
   char* mJoinPassword = nullptr;
   U32 mLastAckTime = 0;
   bool mLagging = false;
};
