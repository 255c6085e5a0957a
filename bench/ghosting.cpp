// Ghosting at scale: 4,096 ghosted objects replicated to 16 client
// connections (in-process pairs) at one packet each way every 32 ms of 450
// bytes at most. Figures: CPU time per tick (both pumps) while idle and
// while every object changes, bytes sent per second per client, and ticks
// until every client holds every object, and holds the new state of all of
// them after a mass update. The scope query names the 4,096 objects (see
// BenchScope). No public library does this work to run beside.
#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "platform/platform.h"
#include "sim/netObject.h"
#include "sim/netStringTable.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
   typedef std::chrono::steady_clock Clock;

   // The replicated object. An update is a fixed 64 bits, 32 for mValue and 16 each for mX and mY,
   // so mX and mY must stay below 65,536 to arrive intact.
   class BenchObject : public NetObject
   {
      typedef NetObject Parent;

   public:
      BenchObject() { mNetFlags |= CanGhost; }
      DECLARE_CONOBJECT(BenchObject);
      // The dirty mask is ignored and all three values are written, so the mass update and the
      // trickle send the same payload per object although they mark different bits.
      U32 writeGhostUpdate(NetConnection*, U32, BitStream* stream) override
      {
         stream->packUInt(mValue, 32);
         stream->packUInt(mX, 16);
         stream->packUInt(mY, 16);
         return 0;
      }
      // Must read the same widths in the same order as writeGhostUpdate writes them, or every
      // later field in the stream is misread.
      void readGhostUpdate(NetConnection*, BitStream* stream) override
      {
         mValue = stream->unpackUInt(32);
         mX = stream->unpackUInt(16);
         mY = stream->unpackUInt(16);
      }
      U32 mValue = 0, mX = 0, mY = 0;
   };
   IMPLEMENT_CO_NETOBJECT(BenchObject);

   class BenchConnection : public GameConnection
   {
      typedef GameConnection Parent;

   public:
      DECLARE_CONOBJECT(BenchConnection);
      // Counts the stream's size before passing the packet on. Client ends are skipped, so the
      // totals cover server-to-client traffic only.
      void transmitPacket(BitStream* stream) override
      {
         if (!isConnectionToServer())
            bytesSent += stream->tell();
         Parent::transmitPacket(stream);
      }
      // Runs on from the start of the program and is never reset; a phase's traffic is the
      // difference between two totals.
      U64 bytesSent = 0;
   };
   IMPLEMENT_CONOBJECT(BenchConnection);
   NET_CONNECTION_REMOTE_CREATION(BenchConnection);

   // The scope object of a server in its own process walks the root group
   // (NetObject::scopeQuery); here the clients' ghosts share that tree, so
   // the scope object names the server's objects itself, as a game's own
   // scope query would.
   class BenchScope : public NetObject
   {
      typedef NetObject Parent;

   public:
      DECLARE_CONOBJECT(BenchScope);
      void scopeQuery(NetConnection* connection, CameraScopeQuery*) override;
   };
   IMPLEMENT_CONOBJECT(BenchScope);

   const U32 kObjects = 4096;
   const U32 kClients = 16;
   const U32 kTickMs = 32;

   // Filled once by main before the first tick; scopeQuery, the mass update and the trickle all
   // walk it.
   std::vector<BenchObject*> gObjects;
   std::vector<BenchConnection*> gClients;
   // Entry i is the server end of the pair whose client end is gClients[i].
   std::vector<BenchConnection*> gServers;

   // Runs one 32 ms step of game time and returns the real milliseconds it took. The server ends
   // send first, then simulated time advances, then the clients send.
   double tick()
   {
      Clock::time_point start = Clock::now();
      Platform::advanceFrameClock(kTickMs);
      NetConnection::pumpConnectionsToClients();
      Sim::advanceBy(kTickMs);
      NetConnection::pumpConnectionsToServer();
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
   }

   // True only when each client has the full number of ghosts and each ghost carries the value.
   // The count is compared first, so an incomplete client is rejected without resolving any ghost;
   // a full pass looks at 16 x 4,096 = 65,536 ghosts.
   bool allHold(U32 value)
   {
      for (BenchConnection* client : gClients)
      {
         if (client->getGhostsActive() != kObjects)
            return false;
         for (U32 i = 0; i < kObjects; i++)
         {
            BenchObject* ghost = static_cast<BenchObject*>(client->resolveGhost(i));
            if (!ghost || ghost->mValue != value)
               return false;
         }
      }
      return true;
   }

   // Ticks at least once, then checks after each tick. Returns the number of ticks used, or 0 if
   // 19,999 ticks (about 640 s of game time) were not enough. Only tick() is added to cpuMs, so
   // the cost of the allHold scan stays out of the figures.
   U32 ticksUntil(U32 value, double* cpuMs)
   {
      *cpuMs = 0.0;
      for (U32 ticks = 1; ticks < 20000; ticks++)
      {
         *cpuMs += tick();
         if (allHold(value))
            return ticks;
      }
      return 0;
   }

   // Puts every object in scope for whichever connection asks, with no test of distance or
   // visibility, so all clients have to receive all 4,096.
   void BenchScope::scopeQuery(NetConnection* connection, CameraScopeQuery*)
   {
      for (BenchObject* object : gObjects)
         connection->objectInScope(object);
   }

   U64 totalBytes()
   {
      U64 total = 0;
      for (BenchConnection* server : gServers)
         total += server->bytesSent;
      return total;
   }
}

int main()
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();
   NetStringTable::createGlobal();
   Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
   Con::writeIntVariable("pref::Net::PacketRateToClient", 32);
   Con::writeIntVariable("pref::Net::PacketSize", 450);

   for (U32 i = 0; i < kObjects; i++)
   {
      BenchObject* object = new BenchObject;
      // Differs from the member's default of 0, so allHold(1) can tell a ghost that has received
      // its update from one merely constructed.
      object->mValue = 1;
      object->addToSim();
      Sim::rootGroup()->addObject(object);
      gObjects.push_back(object);
   }
   NetObject* scope = new BenchScope;
   scope->addToSim();
   for (U32 i = 0; i < kClients; i++)
   {
      BenchConnection* client = new BenchConnection;
      client->addToSim();
      // A non-empty string from connectLocal is an error message; its first character is enough to
      // tell.
      if (client->connectLocal()[0])
      {
         std::printf("could not pair connection %u\n", i);
         return 1;
      }
      gClients.push_back(client);
      // Fetches the other end of the pair just made. The cast holds because the remote end is
      // created as a BenchConnection too, as registered above.
      BenchConnection* server = static_cast<BenchConnection*>(NetConnection::getLocalClientConnection());
      server->rename("");
      // All server ends share the one scope object, and it is set before ghosting is switched on.
      server->setScopeObject(scope);
      server->activateGhosting();
      gServers.push_back(server);
   }

   std::printf("ghosting: %u objects, %u clients, a packet every %u ms each way (450 bytes at most)\n", kObjects,
               kClients, kTickMs);
   double cpu = 0.0;
   U32 initial = ticksUntil(1, &cpu);
   // Ticks become seconds at 32 ms each, so 50 ticks print as 1.6 s. A result of 0 prints 0 ms
   // instead of dividing by zero.
   std::printf("  initial ghosting:  %6u ticks (%.1f s of game time), %.3f ms CPU per tick\n", initial,
               initial * kTickMs / 1000.0, initial ? cpu / initial : 0.0);

   const U32 idleTicks = 200;
   double idleCpu = 0.0;
   U64 before = totalBytes();
   for (U32 i = 0; i < idleTicks; i++)
      idleCpu += tick();
   // The phase lasts 200 x 32 ms = 6.4 s, so 1,024,000 bytes over 16 clients come to 10,000
   // bytes/s each.
   std::printf("  idle:              %9.3f ms CPU per tick, %8.0f bytes/s per client\n", idleCpu / idleTicks,
               double(totalBytes() - before) / kClients / (idleTicks * kTickMs / 1000.0));

   before = totalBytes();
   for (BenchObject* object : gObjects)
   {
      // A new value that no ghost holds yet, so allHold(2) succeeds only once the change has
      // reached every client.
      object->mValue = 2;
      object->markDirty(1);
   }
   U32 converge = ticksUntil(2, &cpu);
   double seconds = converge * kTickMs / 1000.0;
   // For scale, a full 450-byte packet every 32 ms is about 14,062 bytes/s per client.
   std::printf("  mass update:       %6u ticks to converge (%.1f s), %.3f ms CPU per tick, %8.0f bytes/s per client\n",
               converge, seconds, converge ? cpu / converge : 0.0,
               seconds > 0 ? double(totalBytes() - before) / kClients / seconds : 0.0);

   // A steady trickle: 64 objects change every tick.
   const U32 trickleTicks = 300;
   double trickleCpu = 0.0;
   before = totalBytes();
   for (U32 t = 0; t < trickleTicks; t++)
   {
      for (U32 k = 0; k < 64; k++)
      {
         // A window of 64 objects slides along the list: tick 0 changes 0 to 63, tick 63 changes
         // 4032 to 4095, and tick 64 wraps to 0. Over 300 ticks each object changes four or five
         // times.
         BenchObject* object = gObjects[(t * 64 + k) % kObjects];
         object->mX = t;
         object->markDirty(2);
      }
      trickleCpu += tick();
   }
   std::printf("  64 changes a tick: %9.3f ms CPU per tick, %8.0f bytes/s per client\n", trickleCpu / trickleTicks,
               double(totalBytes() - before) / kClients / (trickleTicks * kTickMs / 1000.0));

   Sim::stopSim();
   NetStringTable::destroyGlobal();
   // Either wait running out leaves a 0 here and makes the exit code 1.
   return initial && converge ? 0 : 1;
}
