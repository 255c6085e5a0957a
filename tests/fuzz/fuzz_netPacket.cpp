// Fuzz target: every reader of datagrams from outside. The first input byte
// picks the way in: a connection packet of an established networked
// connection, a connectionless packet from an unknown sender, or the packet
// body straight into one half of an in-process pair.
//
// Self-contained: build with clang -fsanitize=fuzzer,address,undefined and
// link the engine library (whole archive) built with -fsanitize=fuzzer-no-link.
#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"
#include "sim/netInterface.h"

#include <cstring>

namespace
{
   class FuzzConnection : public NetConnection
   {
      typedef NetConnection Parent;

   public:
      DECLARE_CONOBJECT(FuzzConnection);
   };
   IMPLEMENT_CONOBJECT(FuzzConnection);
   NET_CONNECTION_REMOTE_CREATION(FuzzConnection);

   class FuzzEvent : public NetEvent
   {
      typedef NetEvent Parent;

   public:
      DECLARE_CONOBJECT(FuzzEvent);
      void packInto(NetConnection*, BitStream* s) override { s->packUInt(mValue, 32); }
      void unpackFrom(NetConnection*, BitStream* s) override { mValue = s->unpackUInt(32); }
      void handle(NetConnection*) override {}
      U32 mValue = 0;
   };
   IMPLEMENT_CO_NETEVENT(FuzzEvent, NetEvent::ToAnySide);

   TransportAddress address(U16 port)
   {
      TransportAddress a;
      std::memset(&a, 0, sizeof(a));
      a.net[0] = 127;
      a.net[3] = 1;
      a.port = port;
      return a;
   }

   SimObjectPtr<FuzzConnection> gNetworked;
   SimObjectPtr<NetConnection> gServerHalf;

   void setUp()
   {
      static bool done = false;
      if (done && gNetworked && gServerHalf)
         return;
      if (!done)
      {
         FrameAllocator::init(3145728);
         StringTable::create();
         Con::startConsole();
         // Held for the whole run, the console's line buffer stops growing
         // with the handshake's log lines.
         ConsoleLogLine* lines = nullptr;
         U32 count = 0;
         Con::takeLogBuffer(&lines, &count);
         Sim::startSim();
         done = true;
      }
      if (!gNetworked)
      {
         FuzzConnection* c = new FuzzConnection;
         c->addToSim();
         c->setRemoteAddress(address(40000));
         c->setConnectionFlag(NetConnection::IsNetworked);
         c->enterConnectionList();
         gNetworked = c;
      }
      if (!gServerHalf)
      {
         FuzzConnection* client = new FuzzConnection;
         client->addToSim();
         client->connectLocal();
         gServerHalf = NetConnection::getLocalClientConnection();
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   setUp();
   if (size < 1 || size > 1 + PacketEventData::MaxDataSize)
      return 0;
   U8 mode = data[0] % 3;
   data++;
   size--;
   if (mode == 2)
   {
      if (NetConnection* c = gServerHalf.get())
      {
         U8 copy[PacketEventData::MaxDataSize];
         std::memcpy(copy, data, size);
         BitStream in(copy, U32(size));
         c->onDataPacket(&in);
      }
      return 0;
   }
   PacketEventData event;
   event.header.size = U16(PacketEventData::HeaderSize + size);
   std::memcpy(event.data, data, size);
   TransportAddress from = address(mode == 0 ? 40000 : 40001);
   std::memcpy(event.sourceAddress, &from, sizeof(from));
   gNetInterface->processPacket(&event);
   return 0;
}
