// Fuzz target: what a game connection reads from its peer once the
// connection is established (an in-process pair, made fresh per input). The
// first input byte picks the way in:
//    0  a ghost section straight to the client half, which holds ghosts
//    1  a packet body (rate blocks, events, ghost section) to the client
//       half: string-table mappings, remote commands, ghost control
//       messages, ghost-always objects, file chunks, test messages
//    2  a packet body to the server half: file requests, remote commands,
//       ghost control messages
//    3  as 1, to a client in the middle of fetching a missing file
// The rest is the bits. Invariants: the active ghost count never exceeds the
// ghost table, no file lands outside the scratch folder.
#include "fuzzHarness.h"

#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/net/remoteCommandEvent.h"
#include "game/net/simpleNetObject.h"
#include "sim/connectionStringTable.h"
#include "sim/netObject.h"

#include <cstring>
#include <vector>

namespace
{
   // A ghost that needs a file to register on the client.
   class FuzzFileObject : public NetObject
   {
      typedef NetObject Parent;

   public:
      FuzzFileObject() { mNetFlags |= CanGhost; }
      DECLARE_CONOBJECT(FuzzFileObject);
      bool onAdd() override
      {
         if (isGhost() && mFile[0] && !(gResourceManager && gResourceManager->locate(mFile)))
            return false;
         return Parent::onAdd();
      }
      U32 writeGhostUpdate(NetConnection*, U32, BitStream* stream) override
      {
         stream->writePString(mFile, 255);
         stream->packUInt(mValue, 16);
         return 0;
      }
      void readGhostUpdate(NetConnection*, BitStream* stream) override
      {
         stream->readPString(mFile);
         mValue = stream->unpackUInt(16);
      }
      char mFile[256] = "";
      U32 mValue = 0;
   };
   IMPLEMENT_CO_NETOBJECT(FuzzFileObject);

   struct Pair
   {
      SimObjectPtr<GameConnection> client;
      SimObjectPtr<GameConnection> server;
   };

   Pair makePair()
   {
      Pair pair;
      GameConnection* client = new GameConnection;
      if (!client->addToSim() || client->connectLocal()[0])
         return pair;
      pair.client = client;
      pair.server = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
      return pair;
   }

   void endPair(Pair& pair)
   {
      if (GameConnection* c = pair.client.get())
         c->dispose();
      if (GameConnection* s = pair.server.get())
         s->dispose();
   }

   // The client holds ghosts 0..3 and a few string mappings.
   void furnish(Pair& pair)
   {
      GameConnection* client = pair.client.get();
      for (U32 i = 0; i < 4; i++)
      {
         FuzzFileObject* ghost = new FuzzFileObject;
         ghost->setNetFlags(NetObject::GhostCopy);
         ghost->mValue = i;
         client->acceptAlwaysObject(ghost, i);
      }
      client->onGhostControlMessage(NetConnection::AlwaysListEnd, 1, 0, 0);
      if (ConnectionStringTable* table = client->getStringTable())
         for (U32 i = 0; i < 4; i++)
            table->storeReceived(i, gNetStringTable->insertString(i & 1 ? "FuzzCmd" : "Hi %1 %2"));
   }

   // A client waiting for one missing file, its size announced.
   void startFetch(Pair& pair)
   {
      GameConnection* client = pair.client.get();
      FuzzFileObject* ghost = new FuzzFileObject;
      ghost->setNetFlags(NetObject::GhostCopy);
      std::strcpy(ghost->mFile, "fuzzdata/wanted.png");
      client->acceptAlwaysObject(ghost, 4000);
      client->onGhostControlMessage(NetConnection::FileSize, 130, 0, 0x12345678);
   }

   void feed(NetConnection* connection, const uint8_t* data, size_t size, bool ghostsOnly)
   {
      static U8 copy[1500];
      if (size > sizeof(copy))
         size = sizeof(copy);
      if (size)
         std::memcpy(copy, data, size);
      BitStream in(copy, U32(size));
      if (ghostsOnly)
      {
         connection->clearLastError();
         connection->readGhosts(&in);
      }
      else
         connection->onDataPacket(&in);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   fuzz::disarmScriptFunctions();
   if (size < 1 || size > 1501)
      return 0;
   U8 mode = data[0] % 4;
   Pair pair = makePair();
   if (!pair.client || !pair.server)
      return 0;
   pair.server->activateGhosting();
   furnish(pair);
   if (mode == 3)
      startFetch(pair);
   NetConnection* target = mode == 2 ? static_cast<NetConnection*>(pair.server.get()) : pair.client.get();
   feed(target, data + 1, size - 1, mode == 0);
   if (GameConnection* client = pair.client.get())
      if (client->getGhostsActive() > NetConnection::MaxGhostCount)
         __builtin_trap();
   endPair(pair);
   fuzz::endInput(true);
   return 0;
}

namespace
{
   // A body as the peer would write it: no rate blocks, then its events
   // and ghost section.
   std::string body(NetConnection* from)
   {
      static U8 bytes[1500];
      std::memset(bytes, 0, sizeof(bytes));
      BitStream out(bytes, sizeof(bytes));
      out.packBool(false);
      out.packBool(false);
      NetConnection::SentPacketRecord record;
      from->writePacketBody(&out, &record);
      from->onPacketDelivered(&record);
      return std::string(reinterpret_cast<const char*>(bytes), out.tell());
   }
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   fuzz::disarmScriptFunctions();
   Pair pair = makePair();
   if (!pair.client || !pair.server)
      return;
   GameConnection* server = pair.server.get();
   GameConnection* client = pair.client.get();

   // Server to client: string mappings and a remote command with a tagged
   // argument, a test message, ghost control messages, a file chunk.
   U32 command = gNetStringTable->insertString("FuzzCmd");
   U32 hello = gNetStringTable->insertString("Hi %1 %2");
   char commandText[16], helloText[16];
   std::snprintf(commandText, sizeof(commandText), "\x01%u", command);
   std::snprintf(helloText, sizeof(helloText), "\x01%u", hello);
   const char* argv[] = {commandText, helloText, "Bob", "-12345", ""};
   queueRemoteCommand(server, 4, argv);
   server->queueEvent(new SimpleMessageEvent("fuzz message"));
   std::string events = body(server);
   seeds.add("client-events", std::string(1, char(1)) + events);

   // Ghosting: ghost-always objects by events, then ghost updates.
   FuzzFileObject* always = new FuzzFileObject;
   std::strcpy(always->mFile, "");
   always->setNetFlags(NetObject::AlwaysInScope);
   always->addToSim();
   std::vector<SimObjectPtr<NetObject>> made;
   made.emplace_back(always);
   for (U32 i = 0; i < 3; i++)
   {
      FuzzFileObject* object = new FuzzFileObject;
      object->mValue = i;
      object->addToSim();
      Sim::rootGroup()->addObject(object);
      made.emplace_back(object);
   }
   NetObject* scope = new NetObject;
   scope->addToSim();
   made.emplace_back(scope);
   server->setScopeObject(scope);
   server->activateGhosting();
   seeds.add("client-always-list", std::string(1, char(1)) + body(server));
   server->onGhostControlMessage(NetConnection::AlwaysListLoaded, server->getGhostingSequence(), 0, 0);
   std::string ghosts = body(server);
   seeds.add("client-ghosts", std::string(1, char(1)) + ghosts);
   // The ghost section alone: after the events' end bits.
   seeds.add("ghost-section", std::string(1, char(0)) + std::string("\x01\x03\x03", 3));
   always->mValue = 9;
   always->markDirty(1);
   NetObject::collapseDirtyList();
   std::string update = body(server);
   seeds.add("client-update", std::string(1, char(1)) + update);

   // File transfer: size and chunks as the server sends them.
   server->sendGhostMessage(NetConnection::FileSize, 130, 0, 0x12345678);
   seeds.add("client-file-size", std::string(1, char(3)) + body(server));

   // Client to server: a file request and a remote command.
   const char* clientArgv[] = {commandText, "7", "x"};
   queueRemoteCommand(client, 3, clientArgv);
   client->sendGhostMessage(NetConnection::AlwaysListLoaded, 1, 0);
   seeds.add("server-events", std::string(1, char(2)) + body(client));

   endPair(pair);
   for (SimObjectPtr<NetObject>& object : made)
      if (NetObject* o = object.get())
         o->dispose();
   gNetStringTable->removeTaggedString(command, false);
   gNetStringTable->removeTaggedString(hello, false);
}
