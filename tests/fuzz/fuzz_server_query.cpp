// Fuzz target: the server-query packets the game's net interface reads. The
// first input byte picks the state the datagram meets:
//    0  no query: a packet from a stranger (the answering side, and every
//       handler's refusal);
//    1  an internet query waiting for its list: the packet comes from the
//       master asked, with the key of its request (server lists, game types);
//    2  a refresh of one server: the packet comes from that server with the
//       key of its ping (ping replies);
//    3  as 2 after a valid ping reply, once the info query went out (info
//       replies).
// The rest is the datagram; for modes 1 to 3 its key bytes (2 to 5) are
// replaced by the key this side expects. Invariants: the lists stay within
// their caps.
#include "fuzzHarness.h"

#include "core/bitStream.h"
#include "game/net/serverQuery.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "sim/netInterface.h"

#include <cstring>

namespace
{
   void deliver(const U8* data, size_t size, U16 fromPort)
   {
      static PacketEventData event;
      event.header.size = U16(PacketEventData::HeaderSize + size);
      if (size)
         std::memcpy(event.data, data, size);
      TransportAddress from = fuzz::loopbackTransport(fromPort);
      std::memcpy(event.sourceAddress, &from, sizeof(from));
      gNetInterface->processPacket(&event);
   }

   // The key of the last query packet this side sent.
   U32 lastSentKey()
   {
      const U8* b = BitStream::sharedPacketStream()->getBuffer();
      return U32(b[2]) | U32(b[3]) << 8 | U32(b[4]) << 16 | U32(b[5]) << 24;
   }

   void putKey(U8* packet, size_t size, U32 key)
   {
      for (size_t i = 0; i < 4 && 2 + i < size; i++)
         packet[2 + i] = U8(key >> (8 * i));
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   static bool prepared = false;
   if (!prepared)
   {
      Con::evalString("function onServerQueryStatus(%a, %b, %c) {} function onServerInfoQuery() { return \"x\"; }"
                      "function onClearGameTypes() {} function onAddGameType(%n) {}"
                      "function onClearMissionTypes() {} function onAddMissionType(%n) {}");
      Con::writeVariable("Pref::Master0", "1:IP:127.0.0.1:40010");
      prepared = true;
   }
   if (size < 1 || size > 1 + PacketEventData::MaxDataSize)
      return 0;
   U8 mode = data[0] % 4;
   U8 packet[PacketEventData::MaxDataSize];
   size--;
   if (size)
      std::memcpy(packet, data + 1, size);

   ServerQuery::reset();
   U16 from = 40001;
   if (mode == 1)
   {
      Con::evalString("queryMasterServer(0, \"any\", \"any\", 0, 255, 16, 0, 0, 0, 0);");
      putKey(packet, size, lastSentKey());
      from = 40010;
   }
   else if (mode >= 2)
   {
      Con::evalString("querySingleServer(\"IP:127.0.0.1:40011\", 0);");
      from = 40011;
      if (mode == 3)
      {
         U8 reply[64];
         BitStream out(reply, sizeof(reply));
         out.write(U8(ServerQuery::ReplyPing));
         out.write(U8(0));
         out.write(lastSentKey());
         out.writePString("VER1");
         out.write(U32(12));
         out.write(U32(12));
         out.write(U32(1420));
         out.writePString("fuzz");
         deliver(reply, out.tell(), from);
         Platform::advanceFrameClock(5);
         Sim::advanceBy(5);
      }
      putKey(packet, size, lastSentKey());
   }
   deliver(packet, size, from);
   // The answers of a second packet from the same sender follow the first.
   deliver(packet, size, from);
   if (ServerQuery::serverCount() > ServerQuery::MaxServers)
      __builtin_trap();
   Con::evalString("cancelServerQuery();");
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   auto bytes = [](std::initializer_list<U8> list) { return std::string(list.begin(), list.end()); };
   const std::string key = bytes({0, 0, 0, 0});
   // A server list of two packets listing three servers.
   seeds.add("server-list", bytes({1, 8, 0}) + key + bytes({0, 2, 3, 0, 127, 0, 0, 1, 0x40, 0x9c, 127, 0, 0, 2, 1, 0,
                                                           127, 0, 0, 3, 2, 0}));
   seeds.add("server-list-short", bytes({1, 8, 0}) + key + bytes({0, 1, 200, 0, 127, 0, 0, 1}));
   seeds.add("game-types", bytes({1, 4, 0}) + key + bytes({2, 4, 'R', 'a', 'c', 'e', 3, 'C', 'T', 'F', 1, 3, 'T', 'a', 'g'}));
   seeds.add("ping", bytes({0, 14, 2}) + key);
   seeds.add("info-query", bytes({0, 18, 0}) + key);
   seeds.add("master-info", bytes({0, 10, 0}) + key);

   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   out.write(U8(16));
   out.write(U8(0));
   out.write(U32(0));
   out.writePString("VER1");
   out.write(U32(12));
   out.write(U32(12));
   out.write(U32(1420));
   out.writePString("A server");
   seeds.add("ping-reply", std::string(1, char(2)) + std::string(reinterpret_cast<char*>(buffer), out.tell()));

   BitStream info(buffer, sizeof(buffer));
   info.write(U8(20));
   info.write(U8(0));
   info.write(U32(0));
   info.writePString("Race");
   info.writePString("Sprint");
   info.writePString("Arena.mis");
   info.write(U8(3));
   info.write(U8(4));
   info.write(U8(16));
   info.write(U8(1));
   info.write(U16(1000));
   info.writePString("Welcome");
   ServerQuery::writeLongString(&info, "state text");
   seeds.add("info-reply", std::string(1, char(3)) + std::string(reinterpret_cast<char*>(buffer), info.tell()));
}
