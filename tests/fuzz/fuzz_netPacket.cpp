// Fuzz target: every reader of datagrams from outside. The first input byte
// picks the way in:
//    0  a connection packet routed by the net interface to an established
//       networked connection (header, rate blocks, event section);
//    1  a datagram from an unknown sender (routing and every handshake
//       handler);
//    2  a packet body straight into one half of an in-process pair;
//    3  as 0, to a connection that has just sent packets carrying events
//       of each guarantee (so the input's acknowledgements deliver or lose
//       them).
// The rest is the datagram. Invariants checked: the waiting ordered events
// never exceed their cap.
#include "fuzzHarness.h"

#include "core/bitStream.h"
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

   SimObjectPtr<FuzzConnection>& networked()
   {
      static SimObjectPtr<FuzzConnection> connection;
      return connection;
   }

   SimObjectPtr<NetConnection>& serverHalf()
   {
      static SimObjectPtr<NetConnection> connection;
      return connection;
   }

   // The two connections the inputs go to, made again when an input ended
   // one of them (a disconnect packet, say).
   void makeConnections()
   {
      if (!networked())
      {
         FuzzConnection* c = new FuzzConnection;
         if (c->addToSim())
         {
            c->setRemoteAddress(fuzz::loopbackTransport(40000));
            c->setConnectionFlag(NetConnection::IsNetworked);
            c->enterConnectionList();
            networked() = c;
         }
      }
      if (!serverHalf())
      {
         FuzzConnection* client = new FuzzConnection;
         if (client->addToSim() && client->connectLocal()[0] == 0)
            serverHalf() = NetConnection::getLocalClientConnection();
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   makeConnections();
   if (size < 1 || size > 1 + PacketEventData::MaxDataSize)
      return 0;
   U8 mode = data[0] % 4;
   data++;
   size--;
   if (mode == 2)
   {
      if (NetConnection* c = serverHalf().get())
      {
         U8 copy[PacketEventData::MaxDataSize];
         if (size)
            std::memcpy(copy, data, size);
         BitStream in(copy, U32(size));
         c->onDataPacket(&in);
         if (c->countWaitingEvents() > NetConnection::MaxWaitingOrdered)
            __builtin_trap();
      }
   }
   else
   {
      if (mode == 3)
         if (NetConnection* c = networked().get())
            for (int i = 0; i < 3; i++)
            {
               static const NetEvent::Guarantee kinds[] = {NetEvent::GuaranteeOrdered, NetEvent::GuaranteeUnordered,
                                                           NetEvent::GuaranteeNone};
               FuzzEvent* event = new FuzzEvent;
               event->mGuarantee = kinds[i];
               event->mValue = U32(i);
               c->queueEvent(event);
               c->checkPacketSend(true);
            }
      static PacketEventData event;
      event.header.size = U16(PacketEventData::HeaderSize + size);
      if (size)
         std::memcpy(event.data, data, size);
      TransportAddress from = fuzz::loopbackTransport(mode == 1 ? 40001 : 40000);
      std::memcpy(event.sourceAddress, &from, sizeof(from));
      gNetInterface->processPacket(&event);
      if (NetConnection* c = networked().get())
         if (c->countWaitingEvents() > NetConnection::MaxWaitingOrdered)
            __builtin_trap();
   }
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   auto bytes = [](std::initializer_list<U8> list) { return std::string(list.begin(), list.end()); };
   auto word = [](U32 v) {
      return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
   };
   // Handshake packets from an unknown sender.
   seeds.add("challenge-request", bytes({1, 26}) + word(0x12345678));
   seeds.add("challenge-response", bytes({1, 30}) + word(5) + word(1) + word(2) + word(3) + word(4));
   seeds.add("connect-request", bytes({1, 32}) + word(5) + word(1) + word(2) + word(3) + word(4) +
                                   std::string("\x0e" "FuzzConnection", 15) + word(0) + word(0));
   seeds.add("refusal", bytes({1, 34}) + word(5) + bytes({3, 'n', 'o', '!'}));
   seeds.add("acceptance", bytes({1, 36}) + word(5));
   seeds.add("disconnect", bytes({1, 38}) + word(0) + bytes({3, 'b', 'y', 'e'}));
   seeds.add("query", bytes({1, 6, 0, 0, 0, 0}));

   // A real data packet with events, as a connection packet and as a body.
   BitStream* shared = BitStream::sharedPacketStream(450);
   shared->packUInt(1, 1);      // connection packet
   shared->packUInt(0, 1);      // parity
   shared->packUInt(1, 9);      // sequence
   shared->packUInt(0, 9);      // highest received
   shared->packUInt(0, 2);      // data
   shared->packUInt(0, 3);      // no acknowledgement bytes
   S32 bodyStart = shared->getBitPosition();
   shared->packBool(true);      // current rate
   shared->packUInt(102, 10);
   shared->packUInt(200, 10);
   shared->packBool(false);
   shared->packBool(false);     // no unordered events
   shared->packBool(true);      // one ordered event, sequence 0
   shared->packBool(false);
   shared->packUInt(0, 7);
   shared->packUInt(0, 8);      // a class id (its width depends on the build)
   shared->packUInt(7, 32);
   shared->packBool(false);
   std::string packet(reinterpret_cast<const char*>(shared->getBuffer()), shared->tell());
   seeds.add("data-packet", std::string(1, char(0)) + packet);
   U8 body[64] = {};
   BitStream bodyStream(body, sizeof(body));
   for (S32 bit = bodyStart; bit < shared->getBitPosition(); bit++)
      bodyStream.packUInt((shared->getBuffer()[bit >> 3] >> (bit & 7)) & 1, 1);
   seeds.add("packet-body", std::string(1, char(2)) + std::string(reinterpret_cast<const char*>(body), bodyStream.tell()));
   seeds.add("ping", std::string(1, char(0)) + bytes({0x05, 0x00, 0x20, 0x00}));
   // The same packet to a connection that has sent data: it acknowledges
   // what was sent.
   seeds.add("acknowledging-packet", std::string(1, char(3)) + packet);
}
