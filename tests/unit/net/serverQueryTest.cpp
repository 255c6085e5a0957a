// Finding servers over datagram sockets on 127.0.0.1: a master server (a
// small UDP peer of the test) hands out a three-packet list and loses one
// packet; game servers (more peers) answer pings and info queries and are
// filtered; this process answers other programs' queries and sends its
// heartbeat; a banned address is refused at connect.
#include "unit/console/simTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"
#include "unit/net/netTestUtil.h"
#include "unit/net/serverProcess.h"

#include "console/remoteLineScope.h"
#include "core/bitStream.h"
#include "game/net/banList.h"
#include "game/net/serverQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace nettest;

namespace
{
   // Test sockets play the master, the game servers and strangers around the engine's query code,
   // all on one thread. Each step() lets the fake servers answer and then gives the engine 5 ms to
   // receive, send and time out; stepUntil() repeats this until a condition holds. Packets are
   // built with QueryPacket and taken apart with QueryReader. The engine reports progress through
   // the script callback onServerQueryStatus, which collects entries in $sqStatus for the tests to
   // search. The query state is global, so the fixture resets it before and after a test.
   typedef std::vector<U8> Datagram;

   // A UDP socket of the test on 127.0.0.1.
   class UdpPeer
   {
   public:
      UdpPeer()
      {
         // Non-blocking, because the same thread also runs the engine: a blocking read on an empty
         // socket would stop the very loop that has to produce the packet.
         mFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
         sockaddr_in a = loopback(0);
         if (mFd >= 0)
            bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
         // Binding to port 0 lets the system choose a free port, so the number has to be read
         // back.
         mPort = boundPort(mFd);
      }
      ~UdpPeer()
      {
         if (mFd >= 0)
            close(mFd);
      }
      // A copy would close the same descriptor a second time.
      UdpPeer(const UdpPeer&) = delete;
      UdpPeer& operator=(const UdpPeer&) = delete;

      U16 port() const { return mPort; }
      std::string address() const { return loopbackAddress(mPort); }
      void sendTo(U16 port, const Datagram& bytes)
      {
         sockaddr_in a = loopback(port);
         // The result is not looked at. A packet that fails to go out shows up as a stepUntil()
         // that runs into its timeout.
         sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
      }
      // One waiting datagram, if any.
      bool receive(Datagram& bytes, U16* from = nullptr)
      {
         U8 buffer[2048];
         sockaddr_in a;
         socklen_t length = sizeof(a);
         ssize_t n = recvfrom(mFd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&a), &length);
         // A negative result means that nothing was waiting or the read failed; bytes and from
         // then keep their old values. An empty datagram still counts as received.
         if (n < 0)
            return false;
         bytes.assign(buffer, buffer + n);
         // The sender's port comes in network byte order.
         if (from)
            *from = ntohs(a.sin_port);
         return true;
      }

   private:
      int mFd = -1;
      U16 mPort = 0;
   };

   // Writes a query packet.
   class QueryPacket
   {
   public:
      // The common header is type, flags and key: 1 + 1 + 4 = 6 bytes. The key is how an answer is
      // matched to its request.
      QueryPacket(U8 type, U8 flags, U32 key) : mStream(mBuffer, sizeof(mBuffer))
      {
         mStream.write(type);
         mStream.write(flags);
         mStream.write(key);
      }
      BitStream& s() { return mStream; }
      // Copies only the part written so far, not the whole 1500-byte buffer.
      Datagram bytes() { return Datagram(mBuffer, mBuffer + mStream.tell()); }

   private:
      // Must stay declared before mStream, which is constructed over this buffer.
      U8 mBuffer[1500] = {};
      BitStream mStream;
   };

   // Reads a received packet.
   struct QueryReader
   {
      // Reads from a copy of its own, so the caller may receive into the same Datagram again while
      // the reader is in use. The copy must be declared before the stream that points into it.
      explicit QueryReader(Datagram& b) : bytes(b), stream(bytes.data(), U32(bytes.size())) {}
      Datagram bytes;
      BitStream stream;
      U8 u8()
      {
         // Starting from zero gives a defined result when a read finds no data; tests that care
         // about the packet's length check stream.isValid() at the end.
         U8 v = 0;
         stream.read(&v);
         return v;
      }
      U16 u16()
      {
         U16 v = 0;
         stream.read(&v);
         return v;
      }
      U32 u32()
      {
         U32 v = 0;
         stream.read(&v);
         return v;
      }
      // Ping and info answers use this string form when the query carried flag 2, and the form
      // packed() reads when it carried flags 0. Server list requests and master info are read with
      // this one regardless of flags.
      std::string shortString()
      {
         char text[256];
         ServerQuery::readShortString(&stream, text);
         return text;
      }
      std::string packed()
      {
         char text[256];
         stream.readPString(text);
         return text;
      }
      std::string longString()
      {
         // Static because 64 KB is a lot for the stack. The text is copied into the returned
         // string, so the next call may overwrite the buffer.
         static char text[0x10000];
         ServerQuery::readLongString(&stream, text, sizeof(text));
         return text;
      }
   };

   // A game server played by the test: answers pings and info queries as
   // its fields say, after delaySteps steps of the test's loop.
   struct FakeServer
   {
      std::string name;
      // The defaults describe a server that passes every filter of the master list test; a test
      // changes one field to have the server left out for that reason. Protocol 12 and version
      // 1420 are also what this process reports about itself.
      U32 current = 12, minimum = 12, version = 1420;
      std::string gameType = "Race", missionType = "Sprint", missionName = "Arena.mis";
      // In flags, 1 stands for dedicated and 2 for a password, so 3 is a dedicated server with a
      // password.
      U8 flags = 1, players = 3, maxPlayers = 16, bots = 2;
      U16 cpu = 1000;
      // A silent server still empties its socket but neither counts nor answers what it reads.
      bool silent = false;
      // Counted in passes of step() and applied to ping answers only; info answers go out in the
      // pass that reads the query.
      U32 delaySteps = 0;

      std::unique_ptr<UdpPeer> peer{new UdpPeer};
      // Sent strictly from the front: a packet that is due waits behind an earlier one that is
      // not.
      std::deque<std::pair<U32, Datagram>> due;   // (step, packet) to send to the client
      U32 pings = 0, queries = 0;

      void serve(U32 step, U16 client)
      {
         Datagram in;
         while (peer->receive(in))
         {
            // Anything shorter than the 6-byte header has no complete key to answer with.
            if (in.size() < 6 || silent)
               continue;
            QueryReader r(in);
            U8 type = r.u8();
            // The query's flags are skipped: this server answers with flags 0 and packed strings.
            r.u8();
            U32 key = r.u32();
            if (type == ServerQuery::QueryPing)
            {
               pings++;
               QueryPacket p(ServerQuery::ReplyPing, 0, key);
               p.s().writePString("VER1");
               p.s().write(current);
               p.s().write(minimum);
               p.s().write(version);
               p.s().writePString(name.c_str());
               // With a delay of 0 the answer leaves in this same call, because the sending loop
               // runs after the reading loop. With 120 it leaves 120 passes later.
               due.push_back({step + delaySteps, p.bytes()});
            }
            else if (type == ServerQuery::QueryInfo)
            {
               queries++;
               QueryPacket p(ServerQuery::ReplyInfo, 0, key);
               p.s().writePString(gameType.c_str());
               p.s().writePString(missionType.c_str());
               p.s().writePString(missionName.c_str());
               p.s().write(flags);
               p.s().write(players);
               p.s().write(maxPlayers);
               p.s().write(bots);
               p.s().write(cpu);
               p.s().writePString(("info of " + name).c_str());
               ServerQuery::writeLongString(&p.s(), ("state of " + name).c_str());
               due.push_back({step, p.bytes()});
            }
         }
         while (!due.empty() && due.front().first <= step)
         {
            peer->sendTo(client, due.front().second);
            due.pop_front();
         }
      }
   };

   class NetworkServerQuery : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         ASSERT_TRUE(Sockets::startup());
         ASSERT_TRUE(Sockets::openDatagramPort(0));
         // The fake servers send their answers to this port, so it must be known before the first
         // step().
         port = Sockets::getDatagramPort();
         ServerQuery::reset();
         Con::evalString("allowConnections(true);");
         // All ten master entries are blanked, so that a query asks only the masters its test sets
         // up.
         for (int i = 0; i < 10; i++)
            Con::writeVariable(("Pref::Master" + std::to_string(i)).c_str(), "");
         Con::writeVariable("pref::Net::RegionMask", "0");
         Con::writeVariable("pref::Client::ServerFavoriteCount", "0");
         // (The callback's own work reuses the buffers of the query's
         // arguments: the query must have taken them before.)
         Con::evalString("function onServerQueryStatus(%s, %t, %v) {"
                         "   echo(\"status \" @ %s @ \" / \" @ %t @ \" / \" @ %v);"
                         "   $sqStatus = $sqStatus @ %s @ \"|\" @ %t @ \"|\" @ %v @ \"\\n\"; }");
         // Each callback adds one "state|text|value" line. Searching with the closing line break
         // matches the whole value, so that "|0\n" is not found in a value such as 0.5.
         Con::writeVariable("sqStatus", "");
      }
      void TearDown() override
      {
         // Queries and the heartbeat are ended by script, so this comes before the base fixture is
         // torn down. The sockets are shut down last.
         Con::evalString("cancelServerQuery(); stopHeartbeat(); allowConnections(false);");
         ServerQuery::reset();
         for (int i = 0; i < 10; i++)
            Con::writeVariable(("Pref::Master" + std::to_string(i)).c_str(), "");
         // Blanks the variables that tests set to describe this process as a server, so that the
         // next test does not start with them.
         for (const char* name : {"Server::ServerType", "Pref::Server::Name", "Server::GameType", "Server::MissionType",
                                  "Server::MissionName", "Server::Dedicated", "Pref::Server::Password",
                                  "Server::PlayerCount", "Pref::Server::MaxPlayers", "Server::BotCount",
                                  "Pref::Server::Info", "Pref::Server::RegionMask", "Server::GuidList"})
            Con::writeVariable(name, "");
         SimFixture::TearDown();
         Sockets::shutdown();
      }

      // One pass of the loop: the fake servers answer, then the engine runs
      // 5 ms.
      void step()
      {
         // Counted before serving, so packets stamped with this number can leave in the same pass.
         stepCount++;
         for (FakeServer* server : servers)
            server->serve(stepCount, port);
         netStep(5);
      }
      bool stepUntil(const std::function<bool()>& done, int timeoutMs = 30000)
      {
         return pumpUntil(done, [&] { step(); }, timeoutMs);
      }
      // For showing that something does not happen: a fixed stretch of 5 ms passes, so steps(20)
      // is 100 ms of engine time.
      void steps(U32 count)
      {
         for (U32 i = 0; i < count; i++)
            step();
      }
      std::string var(const char* name) { return Con::readVariable(name); }
      bool statusHas(const std::string& text) { return var("sqStatus").find(text) != std::string::npos; }

      U16 port = 0;
      U32 stepCount = 0;
      // Not owned: the servers live in the test body, and step() must not run after they are gone.
      std::vector<FakeServer*> servers;
      DirectPacketRouting routing;
   };

   // The fields of a QueryServerList.
   struct ListRequest
   {
      U8 flags = 0;
      U32 key = 0;
      U8 index = 0;
      std::string gameType, missionType;
      U8 minPlayers = 0, maxPlayers = 0;
      U32 regionMask = 0, version = 0;
      U8 filterFlags = 0, maxBots = 0;
      U16 minCPU = 0;
      U8 buddies = 0;
   };

   // Reads the fields in the order they have in the packet. A packet of another type leaves r
   // untouched; one that ends too early returns false with r partly filled.
   bool readListRequest(Datagram& bytes, ListRequest& r)
   {
      QueryReader in(bytes);
      if (in.u8() != ServerQuery::QueryServerList)
         return false;
      r.flags = in.u8();
      r.key = in.u32();
      r.index = in.u8();
      r.gameType = in.shortString();
      r.missionType = in.shortString();
      r.minPlayers = in.u8();
      r.maxPlayers = in.u8();
      r.regionMask = in.u32();
      r.version = in.u32();
      r.filterFlags = in.u8();
      r.maxBots = in.u8();
      r.minCPU = in.u16();
      r.buddies = in.u8();
      return in.stream.isValid();
   }

   // index counts from 0 while the engine's messages count from 1, so index 2 with count 3 is
   // reported as packet 3 of 3. An entry is four address bytes and a port.
   Datagram listPacket(U32 key, U8 index, U8 count, const std::vector<U16>& ports)
   {
      QueryPacket p(ServerQuery::ReplyServerList, 0, key);
      p.s().write(index);
      p.s().write(count);
      p.s().write(U16(ports.size()));
      for (U16 port : ports)
      {
         U8 ip[4] = {127, 0, 0, 1};
         p.s().write(4, ip);
         p.s().write(port);
      }
      return p.bytes();
   }
}

TEST_F(NetworkServerQuery, MasterListWithALostPacketThenPingsQueriesAndEveryFilter)
{
   UdpPeer master, intruder, deadMaster;
   Con::writeVariable("Pref::Master0", ("1:" + deadMaster.address()).c_str());
   Con::writeVariable("Pref::Master1", ("2:" + master.address()).c_str());
   Con::writeVariable("Pref::Master2", "0:IP:127.0.0.1:1");
   // Picks Master1, whose entry begins with region 2, over the dead master in region 1. It is
   // separate from the region mask passed to the query, which only travels in the request.
   Con::writeVariable("pref::Net::RegionMask", "2");

   // Every server but the first is left out by one test.
   std::vector<std::unique_ptr<FakeServer>> fakes;
   // The servers are held by pointer, so the raw pointers in the fixture's list stay valid while
   // the vector grows.
   auto add = [&](const char* name) {
      fakes.emplace_back(new FakeServer);
      fakes.back()->name = name;
      servers.push_back(fakes.back().get());
      return fakes.back().get();
   };
   FakeServer* good = add("A fine server with a name past 24");
   add("slow")->delaySteps = 120;   // 600 ms of the frame clock
   add("old build")->version = 1419;
   add("listen")->flags = 0;
   add("locked")->flags = 3;
   add("crowded")->players = 12;
   add("bots")->bots = 8;
   add("slow cpu")->cpu = 300;
   add("other game")->gameType = "CTF";
   add("other mission")->missionType = "Tag";
   FakeServer* oldProtocol = add("old protocol");
   // One below the protocol 12 this process uses. The ping answer already rules the server out,
   // which is why it must see no info query.
   oldProtocol->current = 11;

   contest::CapturedOutput out;
   // After the flags and the two types come minimum and maximum players (1, 10), maximum bots (4),
   // region mask (1), maximum ping (300), minimum CPU (500) and filter flags (131). The slow
   // server answers after 600 ms and so misses the ping limit; the crowded one has 12 players
   // against 10.
   Con::evalString("queryMasterServer(0, \"race\", \"Sprint\", 1, 10, 4, 1, 300, 500, 131);");
   EXPECT_TRUE(out.saw("Bad master server address: 0:IP:127.0.0.1:1"));
   EXPECT_TRUE(out.saw("Found master server " + master.address() + " in same region."));
   EXPECT_TRUE(statusHas("start|Querying master server|0\n"));

   Datagram bytes;
   ListRequest request;
   ASSERT_TRUE(stepUntil([&] { return master.receive(bytes); }));
   ASSERT_TRUE(readListRequest(bytes, request));
   // 255 asks for the whole list; a number below it asks for that one packet again, as happens
   // further down.
   EXPECT_EQ(request.index, 255);
   EXPECT_EQ(request.gameType, "race");
   EXPECT_EQ(request.missionType, "Sprint");
   EXPECT_EQ(request.minPlayers, 1);
   EXPECT_EQ(request.maxPlayers, 10);
   EXPECT_EQ(request.regionMask, 1u);
   EXPECT_EQ(request.version, 1420u);
   EXPECT_EQ(request.filterFlags, 131);
   EXPECT_EQ(request.maxBots, 4);
   EXPECT_EQ(request.minCPU, 500);
   EXPECT_EQ(request.buddies, 0);
   EXPECT_TRUE(out.saw("Requesting the server list from master server " + master.address() + " (2 tries left)..."));
   EXPECT_FALSE(deadMaster.receive(bytes));

   std::vector<U16> ports;
   for (FakeServer* s : servers)
      ports.push_back(s->peer->port());

   // Answers from anyone but the master asked, or with another key, are
   // not taken; the game type list comes with the request's key.
   intruder.sendTo(port, listPacket(request.key, 0, 1, {ports[0]}));
   // Flipping the lowest bit gives a key that is certain to differ from the request's.
   master.sendTo(port, listPacket(request.key ^ 1, 0, 1, {ports[0]}));
   QueryPacket types(ServerQuery::ReplyGameTypes, 0, request.key);
   // A count comes before each group of names: two game types, then one mission type.
   types.s().write(U8(2));
   ServerQuery::writeShortString(&types.s(), "Race");
   ServerQuery::writeShortString(&types.s(), "CTF");
   types.s().write(U8(1));
   ServerQuery::writeShortString(&types.s(), "Sprint");
   Con::evalString("function onClearGameTypes() { $sqTypes = $sqTypes @ \"[g\"; }"
                   "function onAddGameType(%n) { $sqTypes = $sqTypes @ \" \" @ %n; }"
                   "function onClearMissionTypes() { $sqTypes = $sqTypes @ \"][m\"; }"
                   "function onAddMissionType(%n) { $sqTypes = $sqTypes @ \" \" @ %n; }");
   Con::writeVariable("sqTypes", "");
   // The same bytes go out first from the intruder and then from the master, so the sender is the
   // only difference between being ignored and being taken.
   intruder.sendTo(port, types.bytes());
   steps(20);
   EXPECT_EQ(var("sqTypes"), "");
   master.sendTo(port, types.bytes());
   EXPECT_TRUE(stepUntil([&] { return !var("sqTypes").empty(); }));
   EXPECT_EQ(var("sqTypes"), "[g Race CTF][m Sprint");
   // The list with the wrong key left the master's socket before the type list did, so it has had
   // its turn by now.
   EXPECT_FALSE(out.saw("Received server list packet 1 of 1 from the master server (1 servers)."));

   // Three packets; the second is lost once.
   master.sendTo(port, listPacket(request.key, 0, 3, {ports[0], ports[1], ports[2], ports[3]}));
   master.sendTo(port, listPacket(request.key, 2, 3, {ports[8], ports[9], ports[10]}));
   ASSERT_TRUE(stepUntil([&] { return out.saw("Received server list packet 3 of 3 from the master server (3 servers)."); }));
   EXPECT_TRUE(out.saw("Received server list packet 1 of 3 from the master server (4 servers)."));
   U32 lostAt = Platform::getFrameClockMs();
   ListRequest again;
   ASSERT_TRUE(stepUntil([&] { return master.receive(bytes) && readListRequest(bytes, again); }));
   // The engine waits at least a second of the frame clock for the missing packet before it asks
   // again.
   EXPECT_GE(Platform::getFrameClockMs() - lostAt, 1000u);
   EXPECT_TRUE(out.saw("Rerequesting server list packet #2..."));
   // Packet #2 in the message is index 1 in the request. The filters are left empty here; the
   // request names just the packet it wants.
   EXPECT_EQ(again.index, 1);
   EXPECT_EQ(again.gameType, "");
   EXPECT_EQ(again.maxPlayers, 0);
   // The new request has a new key, and answers must carry that one from now on.
   EXPECT_NE(again.key, request.key);
   // The packet with the first key is no longer taken.
   master.sendTo(port, listPacket(request.key, 1, 3, {ports[4]}));
   steps(10);
   EXPECT_FALSE(out.saw("Received server list packet 2 of 3 from the master server (1 servers)."));
   // Completes the list, after which the pings start.
   master.sendTo(port, listPacket(again.key, 1, 3, {ports[4], ports[5], ports[6], ports[7]}));

   ASSERT_TRUE(stepUntil([&] { return statusHas("done|"); }));
   EXPECT_TRUE(statusHas("done|One server found.|1\n")) << var("sqStatus");
   // Pinging makes up the first half of the progress: after 1 of 11 servers it is 1/11 × 1/2 =
   // 0.0454545. The info queries take it from there to 1.
   EXPECT_TRUE(statusHas("ping|Pinging servers: 10 left...|0.0454545\n")) << var("sqStatus");
   EXPECT_TRUE(statusHas("query|Querying servers: 0 left...|1\n")) << var("sqStatus");

   auto at = [&](int i) { return loopbackAddress(ports[size_t(i)]); };
   // One line for each server left out, in the order they were added. Where two values are shown,
   // the wanted one comes before the server's own, as in race:CTF; the good server's Race passes
   // for race, so case does not matter.
   for (const std::string& line :
        {"Server " + at(1) + " filtered out by maximum ping.", "Server " + at(2) + " filtered out by version number.",
         "Server " + at(3) + " filtered out by dedicated flag.", "Server " + at(4) + " filtered out by no-password flag.",
         "Server " + at(5) + " filtered out by player count.", "Server " + at(6) + " filtered out by maximum bot count.",
         "Server " + at(7) + " filtered out by minimum CPU speed.",
         "Server " + at(8) + " filtered out by rules set. (race:CTF)",
         "Server " + at(9) + " filtered out by mission type. (Sprint:Tag)",
         "Protocol for server " + at(10) + " does not meet minimum protocol."})
      EXPECT_TRUE(out.saw(line)) << line;
   EXPECT_EQ(oldProtocol->queries, 0u);

   ASSERT_EQ(Con::evalString("return getServerCount();"), std::string("1"));
   EXPECT_EQ(Con::evalString("return setServerInfo(0);"), std::string("1"));
   EXPECT_EQ(var("ServerInfo::Address"), at(0));
   // Names are kept to 24 characters. The info and state texts below contain the full name and are
   // not cut.
   EXPECT_EQ(var("ServerInfo::Name"), "A fine server with a nam");
   EXPECT_EQ(var("ServerInfo::GameType"), "Race");
   EXPECT_EQ(var("ServerInfo::MissionType"), "Sprint");
   // The .mis ending the server sent is taken off.
   EXPECT_EQ(var("ServerInfo::MissionName"), "Arena");
   EXPECT_EQ(var("ServerInfo::Info"), "info of " + good->name);
   EXPECT_EQ(var("ServerInfo::State"), "state of " + good->name);
   EXPECT_EQ(var("ServerInfo::PlayerCount"), "3");
   EXPECT_EQ(var("ServerInfo::MaxPlayers"), "16");
   EXPECT_EQ(var("ServerInfo::BotCount"), "2");
   EXPECT_EQ(var("ServerInfo::CPUSpeed"), "1000");
   EXPECT_EQ(var("ServerInfo::Version"), "1420");
   EXPECT_EQ(var("ServerInfo::Dedicated"), "1");
   EXPECT_EQ(var("ServerInfo::Password"), "0");
   EXPECT_EQ(var("ServerInfo::Favorite"), "0");
   EXPECT_EQ(var("ServerInfo::Status"), std::to_string(0x40000001));
   // An index past the list changes nothing.
   Con::writeVariable("ServerInfo::Name", "kept");
   EXPECT_EQ(Con::evalString("return setServerInfo(1);"), std::string("0"));
   EXPECT_EQ(var("ServerInfo::Name"), "kept");

   // Refreshing the server: the same record, now silent, times out.
   good->silent = true;
   // Cleared so that the wait below cannot end on the done entry of the first query.
   Con::writeVariable("sqStatus", "");
   Con::evalString(("querySingleServer(\"" + at(0) + "\", 0);").c_str());
   EXPECT_TRUE(statusHas("start|Refreshing server...|0\n"));
   ASSERT_TRUE(stepUntil([&] { return statusHas("done|"); }));
   EXPECT_TRUE(out.saw("Ping to server " + at(0) + " timed out."));
   Con::evalString("setServerInfo(0);");
   // The value with just the top bit set, 0x80000000, shown as a signed number. A cancelled server
   // gets the same status.
   EXPECT_EQ(var("ServerInfo::Status"), "-2147483648");
}

TEST_F(NetworkServerQuery, SilentMastersAreAskedThreeTimesThenGivenUp)
{
   UdpPeer first, second;
   Con::writeVariable("Pref::Master0", ("1:" + first.address()).c_str());
   Con::writeVariable("Pref::Master1", ("1:" + second.address()).c_str());
   Con::writeVariable("pref::Net::RegionMask", "3");   // matches neither: the start index is used
   contest::CapturedOutput out;
   Con::evalString("queryMasterServer(0, \"any\", \"any\", 0, 255, 16, 0, 0, 0, 0);");
   bool sawNoRegion = false;
   for (const std::string& text : out.texts())
      sawNoRegion = sawNoRegion || text.rfind("No master servers found in this region, trying ", 0) == 0;
   // 3 shares a bit with region 1 and still does not match it, so the region is not tested as a
   // bit mask here.
   EXPECT_TRUE(sawNoRegion);
   U32 start = Platform::getFrameClockMs();
   ASSERT_TRUE(stepUntil([&] { return statusHas("done|"); }, 60000));
   // Two masters, three tries each, at least 2000 ms a try: 12000 ms of the frame clock.
   EXPECT_GE(Platform::getFrameClockMs() - start, 2 * 3 * 2000u);
   Datagram bytes;
   U32 firstCount = 0, secondCount = 0;
   // Nothing read these sockets during the query, so every request is still waiting in them and
   // can be counted now.
   while (first.receive(bytes))
      firstCount++;
   while (second.receive(bytes))
      secondCount++;
   EXPECT_EQ(firstCount, 3u);
   EXPECT_EQ(secondCount, 3u);
   EXPECT_TRUE(out.saw("Server list request to " + first.address() + " timed out."));
   EXPECT_TRUE(out.saw("Server list request to " + second.address() + " timed out."));
   EXPECT_TRUE(out.saw("There are no more master servers to try!"));
   EXPECT_TRUE(statusHas("update|Retrying the master server...|0\n"));
   EXPECT_TRUE(statusHas("update|Switching master servers...|0\n"));
   EXPECT_TRUE(statusHas("done|No master servers found.|0\n"));

   // Without any configured master nothing is sent.
   for (int i = 0; i < 2; i++)
      Con::writeVariable(("Pref::Master" + std::to_string(i)).c_str(), "");
   // Without this, the messages of the first query could satisfy the checks below.
   out.clear();
   Con::evalString("queryMasterServer(0, \"any\", \"any\", 0, 255, 16, 0, 0, 0, 0);");
   EXPECT_TRUE(out.saw("No master servers found"));
   EXPECT_TRUE(out.saw("No master servers found!"));
}

TEST_F(NetworkServerQuery, AnswersPingsInfoAndMasterInfoWithinLimits)
{
   UdpPeer peer;
   // 26 characters long; the answers below carry the first 24, up to "cha".
   Con::writeVariable("Pref::Server::Name", "A server name thirty chars");
   Con::writeVariable("Server::GameType", "Race");
   Con::writeVariable("Server::MissionType", "Sprint");
   Con::writeVariable("Server::MissionName", "Arena.mis");
   Con::writeVariable("Server::Dedicated", "1");
   Con::writeVariable("Pref::Server::Password", "x");
   Con::writeVariable("Server::PlayerCount", "3");
   Con::writeVariable("Pref::Server::MaxPlayers", "260");
   Con::writeVariable("Server::BotCount", "1");
   Con::writeVariable("Pref::Server::Info", "Welcome");
   Con::writeVariable("Pref::Server::RegionMask", "6");
   Con::writeVariable("Server::GuidList", "4001");
   // Returns a variable, so the test can change the state text between queries without defining
   // the function again.
   Con::evalString("function onServerInfoQuery() { return $sqAnswer; }");
   Con::writeVariable("sqAnswer", "all good");

   // (A query that must go unanswered is given half a second.)
   auto ask = [&](U8 type, U8 flags, U32 key, Datagram& answer, int waitMs = 10000) {
      peer.sendTo(port, QueryPacket(type, flags, key).bytes());
      return stepUntil([&] { return peer.receive(answer); }, waitMs);
   };
   Datagram answer;
   ASSERT_TRUE(ask(ServerQuery::QueryPing, 2, 0x12345678, answer));
   {
      QueryReader r(answer);
      EXPECT_EQ(r.u8(), ServerQuery::ReplyPing);
      // Flags and key come back as sent.
      EXPECT_EQ(r.u8(), 2);
      EXPECT_EQ(r.u32(), 0x12345678u);
      EXPECT_EQ(r.shortString(), "VER1");
      EXPECT_EQ(r.u32(), 12u);
      EXPECT_EQ(r.u32(), 12u);
      EXPECT_EQ(r.u32(), 1420u);
      EXPECT_EQ(r.shortString(), "A server name thirty cha");
      EXPECT_TRUE(r.stream.isValid());
      // Nothing may follow the last field.
      EXPECT_EQ(r.stream.tell(), answer.size());
   }
   ASSERT_TRUE(ask(ServerQuery::QueryPing, 0, 7, answer));
   {
      QueryReader r(answer);
      // Skips type, flags and key; the comma operator keeps the reads in order.
      r.u8(), r.u8(), r.u32();
      EXPECT_EQ(r.packed(), "VER1");
      r.u32(), r.u32(), r.u32();
      EXPECT_EQ(r.packed(), "A server name thirty cha");
   }
   EXPECT_FALSE(ask(ServerQuery::QueryPing, 1, 7, answer, 500)) << "flag bit 0 asks for no answer";

   ASSERT_TRUE(ask(ServerQuery::QueryInfo, 0, 9, answer));
   {
      QueryReader r(answer);
      EXPECT_EQ(r.u8(), ServerQuery::ReplyInfo);
      r.u8(), r.u32();
      EXPECT_EQ(r.packed(), "Race");
      EXPECT_EQ(r.packed(), "Sprint");
      EXPECT_EQ(r.packed(), "Arena.mis");
      // Dedicated (1) plus password (2). The 3 after it is the player count.
      EXPECT_EQ(r.u8(), 3);
      EXPECT_EQ(r.u8(), 3);
      EXPECT_EQ(r.u8(), 4);   // 260 as its low 8 bits
      EXPECT_EQ(r.u8(), 1);
      // Depends on the machine the test runs on, so it is only required to be above zero.
      EXPECT_GT(r.u16(), 0);
      EXPECT_EQ(r.packed(), "Welcome");
      EXPECT_EQ(r.longString(), "all good");
      EXPECT_TRUE(r.stream.isValid());
   }
   // A long answer text is cut to the room left in one datagram.
   Con::writeVariable("sqAnswer", std::string(5000, 'z').c_str());
   ASSERT_TRUE(ask(ServerQuery::QueryInfo, 2, 9, answer));
   {
      EXPECT_EQ(answer.size(), 1500u);
      QueryReader r(answer);
      r.u8(), r.u8(), r.u32();
      for (int i = 0; i < 3; i++)
         r.shortString();
      r.u8(), r.u8(), r.u8(), r.u8(), r.u16();
      r.shortString();
      std::string text = r.longString();
      EXPECT_TRUE(r.stream.isValid());
      // How much text fits depends on the fields before it, so the length is left open; what
      // arrives must be all z.
      EXPECT_EQ(text, std::string(text.size(), 'z'));
      // The length written for the text is that of the cut text, so reading it ends exactly at the
      // end of the datagram.
      EXPECT_EQ(r.stream.tell(), 1500u);
   }

   // A single-player game answers info queries but not pings.
   Con::writeVariable("Server::ServerType", "singleplayer");
   EXPECT_FALSE(ask(ServerQuery::QueryPing, 0, 7, answer, 500));
   EXPECT_TRUE(ask(ServerQuery::QueryInfo, 0, 7, answer));
   Con::writeVariable("Server::ServerType", "MultiPlayer");

   // Master info: only to a configured master, with the players' ids.
   contest::CapturedOutput out;
   // The peer is not in the master list yet: the query is logged but gets no answer.
   EXPECT_FALSE(ask(ServerQuery::QueryMasterInfo, 0, 5, answer, 500));
   EXPECT_TRUE(out.saw("Received info request from a machine [" + peer.address() + "]."));
   // Only the address has to match: the peer sends from a port of its own and is still taken for a
   // master.
   Con::writeVariable("Pref::Master0", "1:IP:127.0.0.1:9");   // same address, another port
   // One id for three players is filled up with zeros; of five ids the first three are sent.
   for (const char* list : {"4001", "4001\t4002\t4003\t4004\t4005"})
   {
      Con::writeVariable("Server::GuidList", list);
      // A stranger's query prints its line once per interval (then a count).
      Platform::advanceFrameClock(Con::RemoteLineInterval);
      ASSERT_TRUE(ask(ServerQuery::QueryMasterInfo, 0, 5, answer));
      EXPECT_TRUE(out.saw("Received info request from a master server [" + peer.address() + "]."));
      QueryReader r(answer);
      EXPECT_EQ(r.u8(), ServerQuery::ReplyMasterInfo);
      r.u8();
      EXPECT_EQ(r.u32(), 5u);
      EXPECT_EQ(r.shortString(), "Race");
      EXPECT_EQ(r.shortString(), "Sprint");
      // 260 players as the low 8 bits again: 260 - 256 = 4.
      EXPECT_EQ(r.u8(), 4);
      EXPECT_EQ(r.u32(), 6u);
      EXPECT_EQ(r.u32(), 1420u);
      EXPECT_EQ(r.u8(), 3);
      EXPECT_EQ(r.u8(), 1);
      EXPECT_GT(r.u32(), 0u);
      // The player count, and also the number of ids that follow.
      EXPECT_EQ(r.u8(), 3);
      // A braced list is evaluated from left to right, so the ids are read in packet order;
      // function arguments would not promise that.
      std::vector<U32> ids = {r.u32(), r.u32(), r.u32()};
      EXPECT_TRUE(r.stream.isValid());
      EXPECT_EQ(r.stream.tell(), answer.size());
      if (std::string(list) == "4001")
         EXPECT_EQ(ids, (std::vector<U32>{4001, 0, 0}));
      else
         EXPECT_EQ(ids, (std::vector<U32>{4001, 4002, 4003}));
   }

   // A flood from one address gets a bounded number of answers.
   for (int i = 0; i < 60; i++)
      peer.sendTo(port, QueryPacket(ServerQuery::QueryPing, 0, U32(i)).bytes());
   U32 answered = 0;
   for (int i = 0; i < 60; i++)
   {
      // Polls the socket directly, without the 5 ms of engine time that step() would add on every
      // pass.
      if (Sockets::isStarted())
         Sockets::pollDatagrams();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   }
   // An empty socket gets a second chance 20 ms later; counting ends when that read finds nothing
   // either.
   while (peer.receive(answer) || (std::this_thread::sleep_for(std::chrono::milliseconds(20)), peer.receive(answer)))
      answered++;
   EXPECT_LE(answered, 20u);
   EXPECT_GE(answered, 1u);

   // No answers while connections are not allowed.
   steps(1000);   // the bucket fills again
   Con::evalString("allowConnections(false);");
   EXPECT_FALSE(ask(ServerQuery::QueryInfo, 0, 7, answer, 500));
}

TEST_F(NetworkServerQuery, HeartbeatEveryTwoMinutesUntilStopped)
{
   UdpPeer master;
   Con::writeVariable("Pref::Master0", ("2:" + master.address()).c_str());
   contest::CapturedOutput out;
   // Each start sends a heartbeat at once, but the second takes over the timing: two packets now,
   // one in each later interval.
   Con::evalString("startHeartbeat(); startHeartbeat();");
   EXPECT_TRUE(out.saw("Sending heartbeat to master server [" + master.address() + "]"));
   auto count = [&] {
      Datagram bytes;
      U32 n = 0;
      // Gives packets already sent a moment to reach the socket before it is emptied.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      while (master.receive(bytes))
      {
         // A heartbeat is the bare 6-byte header with no fields after it.
         EXPECT_EQ(bytes.size(), 6u);
         EXPECT_EQ(bytes[0], ServerQuery::Heartbeat);
         EXPECT_EQ(bytes[1], 0);
         EXPECT_EQ(bytes[2], 0);
         EXPECT_EQ(bytes[3], 0);
         n++;
      }
      return n;
   };
   EXPECT_EQ(count(), 2u);
   // One second short of the two minutes; the next second brings the heartbeat due. Simulation
   // time is moved by hand, so the test does not wait for it.
   Sim::advanceBy(119000);
   EXPECT_EQ(count(), 0u);
   Sim::advanceBy(1000);
   EXPECT_EQ(count(), 1u) << "the first chain was silenced";
   Sim::advanceBy(120000);
   EXPECT_EQ(count(), 1u);
   Con::evalString("stopHeartbeat();");
   // Three whole intervals, in which a chain still running would have sent three packets.
   Sim::advanceBy(360000);
   EXPECT_EQ(count(), 0u);

   // Without a usable master nothing is sent, and the chain goes on.
   Con::writeVariable("Pref::Master0", "");
   out.clear();
   Con::evalString("startHeartbeat();");
   EXPECT_TRUE(out.saw("No master servers found"));
   Con::writeVariable("Pref::Master0", ("2:" + master.address()).c_str());
   // The start found no master but still set up the next beat, and that beat looks at the master
   // list anew.
   Sim::advanceBy(120000);
   EXPECT_EQ(count(), 1u);
}

TEST_F(NetworkServerQuery, LanAnswersOnlyWhileBroadcastingAndFavoritesTimeOut)
{
   // This process plays the server that answers (it pings itself); a
   // favorite that never answers times out.
   UdpPeer silent;
   Con::writeVariable("Pref::Server::Name", "Self");
   Con::writeVariable("pref::Client::ServerFavoriteCount", "3");
   Con::writeVariable("Pref::Client::ServerFavorite0", ("Quiet one\t" + silent.address()).c_str());
   // A favorite is a name, a tab and an address. This one has no name and repeats the first
   // address, and it adds no server: two are found, not three.
   Con::writeVariable("Pref::Client::ServerFavorite1", ("\t" + silent.address()).c_str());
   Con::writeVariable("Pref::Client::ServerFavorite2", ("Me\t" + loopbackAddress(port)).c_str());
   contest::CapturedOutput out;
   // These limits would shut out this process if they were applied: other game and mission types,
   // exactly 9 players, a ping of at most 1.
   Con::evalString(("queryLanServers(" + std::to_string(silent.port()) +
                    ", 0, \"CTF\", \"Tag\", 9, 9, 0, 0, 1, 60000, 131);").c_str());
   EXPECT_TRUE(statusHas("start|Querying LAN servers|0\n"));
   ASSERT_TRUE(stepUntil([&] { return statusHas("done|"); }));
   EXPECT_TRUE(statusHas("done|2 servers found.|1\n")) << var("sqStatus");
   EXPECT_TRUE(out.saw("LAN server ping: IP:Broadcast:" + std::to_string(silent.port()) + "..."));
   // A favorite that times out stays in the list, so it is one of the two servers found.
   EXPECT_TRUE(out.saw("Ping to server " + silent.address() + " timed out."));
   Con::evalString("setServerInfo(0);");
   EXPECT_EQ(var("ServerInfo::Name"), "Quiet one");
   EXPECT_EQ(var("ServerInfo::Favorite"), "1");
   EXPECT_EQ(var("ServerInfo::Status"), "-2147483648");
   // A LAN query applies no filter.
   Con::evalString("setServerInfo(1);");
   EXPECT_EQ(var("ServerInfo::Name"), "Me");
   EXPECT_EQ(var("ServerInfo::Address"), loopbackAddress(port));

   // Unasked ping answers add nothing outside a LAN query.
   UdpPeer stranger;
   Con::evalString(("querySingleServer(\"" + silent.address() + "\", 0);").c_str());
   // Key 0 answers no ping that was sent, and the packet stops after the version string.
   QueryPacket reply(ServerQuery::ReplyPing, 0, 0);
   reply.s().writePString("VER1");
   stranger.sendTo(port, reply.bytes());
   // The status text still holds the entry of the LAN query, so the end of the second query shows
   // as a second done.
   auto doneCount = [&] {
      std::string text = var("sqStatus");
      size_t count = 0;
      for (size_t at = text.find("done|"); at != std::string::npos; at = text.find("done|", at + 1))
         count++;
      return count;
   };
   ASSERT_TRUE(stepUntil([&] { return doneCount() == 2; }));
   EXPECT_EQ(Con::evalString("return getServerCount();"), std::string("2"));
}

TEST_F(NetworkServerQuery, CancelAndStopEndTheQuery)
{
   UdpPeer a, b;
   Con::writeVariable("pref::Client::ServerFavoriteCount", "2");
   Con::writeVariable("Pref::Client::ServerFavorite0", ("A\t" + a.address()).c_str());
   Con::writeVariable("Pref::Client::ServerFavorite1", ("B\t" + b.address()).c_str());
   contest::CapturedOutput out;
   Con::evalString("queryLanServers(1, 0, \"\", \"\", 0, 255, 16, 0, 0, 0, 0);");
   // 15 ms of engine time: the query is under way, but the pings are far from timing out.
   steps(3);
   Con::evalString("stopServerQuery();");
   ASSERT_TRUE(stepUntil([&] { return statusHas("done|"); }));
   EXPECT_TRUE(statusHas("done|2 servers found.|1\n"));
   // Stopping ends the wait early: done is reported with both favorites listed, without the
   // timeout having run.
   EXPECT_FALSE(out.saw("Ping to server " + a.address() + " timed out."));

   // Started and cancelled in one script, before the engine can receive anything.
   Con::evalString("queryLanServers(1, 0, \"\", \"\", 0, 255, 16, 0, 0, 0, 0); cancelServerQuery();");
   EXPECT_TRUE(out.saw("Server query canceled."));
   Con::evalString("setServerInfo(1);");
   EXPECT_EQ(var("ServerInfo::Status"), "-2147483648");
   // Removes the line of the cancel above, which would otherwise be found again below.
   out.clear();
   Con::evalString("cancelServerQuery();");
   EXPECT_FALSE(out.saw("Server query canceled.")) << "only while a query is active";
}

TEST_F(NetworkServerQuery, BannedAddressIsRefusedAtConnect)
{
   ServerProcess server(
      [] {
         // The ban is stored with port 1 and id 77 but looked up with id 0 and the client's real
         // port, so the address alone must match. The text onConnectRequest returns reaches the
         // client as the reason for the refusal.
         Con::evalString("allowConnections(true);"
                         "BanList::add(77, \"IP:127.0.0.1:1\", 600);"
                         "function GameConnection::onConnectRequest(%client, %address) {"
                         "   if (BanList::isBanned(0, %address)) return \"BANNED\"; return \"\"; }");
      },
      [] { return std::string(); });
   // A port of 0 means that the child did not get as far as opening and reporting one.
   ASSERT_NE(0, server.port());
   Con::evalString("function GameConnection::onConnectRequestRejected(%this, %reason) { $sqRejected = %reason; }");
   Con::writeVariable("sqRejected", "");
   Con::evalString(("$sqClient = new GameConnection(); $sqClient.connect(\"" + loopbackAddress(server.port()) + "\");")
                      .c_str());
   EXPECT_TRUE(stepUntil([&] { return !var("sqRejected").empty(); }));
   EXPECT_EQ(var("sqRejected"), "BANNED");
   server.finish();
}

TEST_F(NetworkServerQuery, StatusCallbacksMayStartAndEndQueries)
{
   // The progress callback starts a new query from inside the first one's
   // ping answer, then cancels that one from inside its own.
   Con::writeVariable("Pref::Server::Name", "Self");
   Con::writeVariable("pref::Client::ServerFavoriteCount", "1");
   Con::writeVariable("Pref::Client::ServerFavorite0", ("Me\t" + loopbackAddress(port)).c_str());
   Con::writeVariable("sqRound", "0");
   // Only ping and query reports count as rounds. The first starts a second query while the engine
   // is still inside the first one's report, the second does nothing, and the third cancels.
   Con::evalString("function onServerQueryStatus(%s, %t, %v) {"
                   "   $sqStatus = $sqStatus @ %s @ \"|\";"
                   "   if (%s !$= \"ping\" && %s !$= \"query\") return;"
                   "   $sqRound++;"
                   "   if ($sqRound == 1) queryLanServers(1, 0, \"\", \"\", 0, 255, 16, 0, 0, 0, 0);"
                   "   else if ($sqRound == 3) cancelServerQuery();"
                   "}");
   contest::CapturedOutput out;
   Con::evalString("queryLanServers(1, 0, \"\", \"\", 0, 255, 16, 0, 0, 0, 0);");
   ASSERT_TRUE(stepUntil([&] { return var("sqStatus").find("done|") != std::string::npos; }));
   // Two more seconds of engine time, in which anything left over from the replaced or cancelled
   // query would come up.
   steps(400);
   EXPECT_TRUE(out.saw("Server query canceled.")) << var("sqStatus");
   EXPECT_EQ(var("sqStatus").rfind("start|", 0), 0u) << var("sqStatus");
   // The replaced query leaves no second record for the same address.
   EXPECT_EQ(Con::evalString("return getServerCount();"), std::string("1"));
   EXPECT_EQ(Con::evalString("return setServerInfo(0);"), std::string("1"));
}

// A game server in a process of its own on this machine, with default
// settings (its port on 127.0.0.1 only): the first single-server query of a
// client finds it, and so does a LAN query.
TEST_F(NetworkServerQuery, ServerProcessOnThisMachineFoundBySingleAndLanQueries)
{
   ServerProcess server(
      [] {
         Con::evalString("$Pref::Server::Name = \"Home Arena\"; $Server::GameType = \"Race\";"
                         "$Server::MissionType = \"Sprint\"; $Server::MissionName = \"Dunes.mis\";"
                         "$Server::PlayerCount = 2; $Pref::Server::MaxPlayers = 8;"
                         "function onServerInfoQuery() { return \"Lap 3\"; }");
      },
      [] { return std::string(); });
   ASSERT_NE(0, server.port());
   const std::string address = loopbackAddress(server.port());
   // Loads record 0 anew on every call and joins its values, so one comparison covers the whole
   // record.
   auto found = [&] {
      Con::evalString("setServerInfo(0);");
      return var("ServerInfo::Name") + "|" + var("ServerInfo::Address") + "|" + var("ServerInfo::GameType") + "|" +
             var("ServerInfo::MissionName") + "|" + var("ServerInfo::PlayerCount") + "|" + var("ServerInfo::State");
   };
   // "Dunes" without its .mis ending; "Lap 3" is what the child's onServerInfoQuery returns at the
   // time of the query.
   const std::string expected = "Home Arena|" + address + "|Race|Dunes|2|Lap 3";

   Con::evalString(("querySingleServer(\"" + address + "\", 0);").c_str());
   ASSERT_TRUE(stepUntil([&] { return statusHas("done|"); }));
   EXPECT_TRUE(statusHas("done|One server found.|1\n")) << var("sqStatus");
   EXPECT_EQ(expected, found());

   // Otherwise the next wait would end at once on the done entry of the single-server query.
   Con::writeVariable("sqStatus", "");
   // The LAN query is aimed at the child's own port, since the system chose that port.
   Con::evalString(("queryLanServers(" + std::to_string(server.port()) + ", 0, \"\", \"\", 0, 255, 16, 0, 0, 0, 0);")
                      .c_str());
   ASSERT_TRUE(stepUntil([&] { return statusHas("done|"); }));
   EXPECT_TRUE(statusHas("done|One server found.|1\n")) << var("sqStatus");
   EXPECT_EQ(expected, found());
   server.finish();
}
