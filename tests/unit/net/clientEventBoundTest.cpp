// The bound of events a host's clients send a server each second, over
// datagram sockets on 127.0.0.1: a host may send a burst of a few seconds'
// worth and then the bound's rate for as long as it likes, whatever
// connections it uses and however often it comes back; the one that passes
// it is heard no more and dropped, and both ends hear why. A command's
// tagged strings are part of the command. The server's own commands to its
// clients are not bounded. What players send within the bound fits what a
// receiver takes at the default rates.
#include "unit/console/simTestUtil.h"
#include "unit/net/ghostTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"
#include "unit/net/netTestUtil.h"

#include "console/hostLedger.h"
#include "game/gameConnection.h"
#include "game/net/remoteCommandEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace nettest;

namespace
{
   // The connection tests' datagram proxy, lossless, in a process of its own:
   // a client in this process reaches the server in this process from
   // another address.
   struct Proxy
   {
      pid_t pid = -1;
      int out = -1;
      U16 port = 0;
      explicit Proxy(U16 serverPort)
      {
         std::string script = std::string(VELMIRA_TEST_SOURCE_DIR) + "/unit/net/lossyProxy.py";
         std::string server = std::to_string(serverPort);
         int pipeEnds[2];
         if (pipe(pipeEnds) != 0)
            return;
         pid = fork();
         if (pid == 0)
         {
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execlp("python3", "python3", script.c_str(), "--server-port", server.c_str(), "--lifetime", "120",
                   static_cast<char*>(nullptr));
            _exit(127);
         }
         close(pipeEnds[1]);
         out = pipeEnds[0];
         std::string text;
         pollfd ready = {out, POLLIN, 0};
         while (text.find('\n') == std::string::npos && poll(&ready, 1, 60000) > 0)
         {
            char c;
            if (read(out, &c, 1) != 1)
               break;
            text += c;
         }
         port = U16(std::atoi(text.c_str()));
      }
      ~Proxy()
      {
         if (pid > 0)
         {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
         }
         if (out >= 0)
            close(out);
      }
      Proxy(const Proxy&) = delete;
      Proxy& operator=(const Proxy&) = delete;
   };

   class NetworkClientEvents : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         // Each test's clients are their host's first.
         HostLedger::clear();
         ASSERT_TRUE(Sockets::startup());
         ASSERT_TRUE(Sockets::openDatagramPort(0));
         port = Sockets::getDatagramPort();
         Con::evalString("allowConnections(true);");
         Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
         Con::writeIntVariable("pref::Net::PacketRateToClient", 32);
         Con::writeIntVariable("pref::Net::PacketSize", 450);
         Con::evalString("function GameConnection::onDrop(%this, %reason) { $ceDrops = $ceDrops @ %reason @ \";\"; }"
                         "function GameConnection::onConnectionDropped(%this, %reason) {"
                         "   $ceDropped = $ceDropped @ %reason @ \";\"; }"
                         "function GameConnection::onConnectionAccepted(%this) { $ceAccepted = 1; }"
                         "function serverCmdCeHello(%client, %i) { $ceServerHeard++; }"
                         "function clientCmdCeHello(%i) { $ceClientHeard++; }"
                         "function ceToServer(%n) { for (%i = 0; %i < %n; %i++) commandToServer('CeHello', %i); }"
                         "function ceToClient(%n) {"
                         "   for (%i = 0; %i < %n; %i++) commandToClient(ClientGroup.getObject(0), 'CeHello', %i); }");
      }
      void TearDown() override
      {
         Con::writeIntVariable("pref::Net::MaxClientEventsPerSecond", NetConnection::DefaultMaxClientEventsPerSecond);
         Con::writeIntVariable("pref::Net::MaxClientBytesPerSecond", NetConnection::DefaultMaxClientBytesPerSecond);
         SimFixture::TearDown();
         Sockets::shutdown();
         mStrings.reset();
      }
      // Steps of the main loop, each given a moment of real time for the
      // proxy to pass the datagrams on.
      void step(U32 elapsedMs = 20)
      {
         netStep(elapsedMs);
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      bool stepUntil(const std::function<bool()>& done)
      {
         return pumpUntil(done, [&] { netStep(5); }, 20000);
      }
      S32 number(const char* name) { return Con::readIntVariable(name); }
      std::string text(const char* name) { return Con::readVariable(name); }

      std::unique_ptr<ghosttest::ScopedNetStringTable> mStrings{new ghosttest::ScopedNetStringTable};
      U16 port = 0;
      DirectPacketRouting routing;
   };
}

TEST_F(NetworkClientEvents, AClientPastItsEventsASecondIsDroppedAndBothEndsHearWhy)
{
   EXPECT_EQ(8, Con::readIntVariable("pref::Net::MaxClientEventsPerSecond"));
   EXPECT_EQ(4, NetConnection::ClientEventBurstSeconds);
   for (U32 rate : {1u, 16u, 200u})
   {
      const U32 burst = NetConnection::ClientEventBurstSeconds * rate;
      SCOPED_TRACE("a bound of " + std::to_string(rate) + " a second");
      // Each bound is a server of its own: the host starts anew. The bytes
      // of the events are not what is measured here.
      HostLedger::clear();
      Con::writeIntVariable("pref::Net::MaxClientEventsPerSecond", S32(rate));
      Con::writeIntVariable("pref::Net::MaxClientBytesPerSecond", NetConnection::MaxClientBytesPerSecondLimit);
      Con::evalString("$ceDrops = \"\"; $ceDropped = \"\"; $ceAccepted = 0; $ceServerHeard = 0; $ceClientHeard = 0;");
      Proxy proxy(port);
      ASSERT_NE(0, proxy.port);
      Con::evalString(("new GameConnection(ServerConnection).connect(\"" + loopbackAddress(proxy.port) + "\");").c_str());
      ASSERT_TRUE(stepUntil([&] { return number("ceAccepted") == 1; }));
      ASSERT_TRUE(stepUntil([&] { return std::string(Con::evalString("return ClientGroup.getCount();")) == "1"; }));

      // The command's name crosses once (an event of its own); then the
      // allowance fills up again.
      Con::evalString("ceToServer(1);");
      ASSERT_TRUE(stepUntil([&] { return number("ceServerHeard") == 1; }));
      for (int i = 0; i < 150; i++)
         step();

      // The burst's worth at once.
      Con::evalFormatted("ceToServer(%u);", burst);
      ASSERT_TRUE(stepUntil([&] { return number("ceServerHeard") == S32(1 + burst); }));

      // Then nine tenths of the bound, evenly, for four seconds; meanwhile
      // the server, held to no bound itself, sends the client far more.
      Con::evalFormatted("ceToClient(%u);", 3 * rate + 5);
      U32 sent = 0;
      for (U32 ms = 20; ms <= 4000; ms += 20)
      {
         U32 due = U32(U64(rate) * 9 * ms / 10000);
         Con::evalFormatted("ceToServer(%u);", due - sent);
         sent = due;
         step();
      }
      ASSERT_TRUE(stepUntil([&] { return number("ceServerHeard") == S32(1 + burst + sent); }))
         << text("ceServerHeard") << " of " << 1 + burst + sent << "; dropped: " << text("ceDrops");
      EXPECT_EQ(S32(3 * rate + 5), number("ceClientHeard"));
      EXPECT_EQ("", text("ceDrops"));
      EXPECT_EQ("", text("ceDropped"));

      // More than the burst at once: the client is dropped, both ends hear
      // why, and what it sent past its allowance is never handled.
      const S32 before = number("ceServerHeard");
      Con::evalFormatted("ceToServer(%u);", burst + rate + 5);
      ASSERT_TRUE(stepUntil([&] { return !text("ceDropped").empty(); }));
      EXPECT_EQ("Too many events sent;", text("ceDropped"));
      EXPECT_EQ("Too many events sent;", text("ceDrops"));
      EXPECT_LE(number("ceServerHeard") - before, S32(burst));
      EXPECT_EQ("0", std::string(Con::evalString("return isObject(ServerConnection);")));
      EXPECT_EQ("0", std::string(Con::evalString("return ClientGroup.getCount();")));
   }
}

namespace
{
   // Sends a client's connection n commands at once.
   void ceSend(NetConnection* connection, U32 n)
   {
      std::string tag = Con::evalString("return 'CeHello';");
      for (U32 i = 0; i < n; i++)
      {
         const char* argv[] = {tag.c_str(), "1"};
         queueRemoteCommand(connection, 2, argv);
      }
   }
}

// Two clients of one host (players behind one address) each send three
// quarters of the burst at once: each has a share of its own, both are
// heard. One that sends past its burst is dropped alone; its housemate plays
// on. A client that leaves and comes back takes the share it left, with what
// it spent, not a burst of its own.
TEST_F(NetworkClientEvents, EachClientOfAHostHasItsOwnAllowanceAndComingBackGainsNothing)
{
   const U32 burst = NetConnection::ClientEventBurstSeconds * NetConnection::getMaxClientEventsPerSecond();
   const U32 most = burst * 3 / 4;
   Con::evalString("$ceDrops = \"\"; $ceDropped = \"\"; $ceServerHeard = 0;");
   Proxy first(port), second(port);
   ASSERT_TRUE(first.port && second.port);
   auto join = [&](const char* name, U16 through) {
      GameConnection* c = new GameConnection;
      EXPECT_TRUE(c->addToSim(name));
      c->connect(loopbackAddress(through).c_str());
      EXPECT_TRUE(stepUntil([&] { return c->isInConnectionList(); }));
      return c;
   };
   auto clients = [] { return std::string(Con::evalString("return ClientGroup.getCount();")); };
   GameConnection* a = join("CeFirst", first.port);
   GameConnection* b = join("CeSecond", second.port);
   SimObjectPtr<GameConnection> aRef(a), bRef(b);
   ASSERT_TRUE(stepUntil([&] { return clients() == "2"; }));
   ceSend(a, 1);
   ASSERT_TRUE(stepUntil([&] { return number("ceServerHeard") == 1; }));
   for (int i = 0; i < 250; i++)
      step();

   ceSend(a, most);
   ceSend(b, most);
   ASSERT_TRUE(stepUntil([&] { return number("ceServerHeard") == S32(1 + 2 * most); }))
      << "heard " << text("ceServerHeard") << ", dropped: " << text("ceDropped");
   for (int i = 0; i < 50; i++)
      step();
   EXPECT_EQ("", text("ceDropped"));
   EXPECT_EQ("2", clients());

   // The first one goes past its burst: it alone is dropped.
   ceSend(a, burst);
   ASSERT_TRUE(stepUntil([&] { return text("ceDropped") == "Too many events sent;"; }))
      << "heard " << text("ceServerHeard") << ", dropped: " << text("ceDropped");
   EXPECT_EQ("Too many events sent;", text("ceDrops"));
   EXPECT_FALSE(aRef);
   ASSERT_TRUE(bRef);
   EXPECT_TRUE(stepUntil([&] { return clients() == "1"; }));
   const S32 before = number("ceServerHeard");
   ceSend(b, 4);
   ASSERT_TRUE(stepUntil([&] { return number("ceServerHeard") == before + 4; }));
   EXPECT_EQ("Too many events sent;", text("ceDropped"));

   // Once its bar is over, the first one comes back: a client that spends
   // three quarters of its share, leaves and comes back at once is dropped
   // for the next three quarters.
   for (int i = 0; i < 250; i++)
      step();
   Con::evalString("$ceDrops = \"\"; $ceDropped = \"\"; $ceServerHeard = 0;");
   a = join("CeFirst", first.port);
   ceSend(a, most);
   ASSERT_TRUE(stepUntil([&] { return number("ceServerHeard") == S32(most); }));
   a->dispose();
   ASSERT_TRUE(stepUntil([&] { return clients() == "1"; }));
   a = join("CeFirst", first.port);
   ceSend(a, most);
   ASSERT_TRUE(stepUntil([&] { return !text("ceDropped").empty(); })) << "heard " << text("ceServerHeard");
   EXPECT_EQ("Too many events sent;", text("ceDropped"));
   EXPECT_LT(number("ceServerHeard"), S32(2 * most));
   EXPECT_TRUE(bRef);
}

// A command's own tagged strings are part of it: a client that sends four
// commands a second, each with three new tagged strings, is heard to the
// last and never dropped.
TEST_F(NetworkClientEvents, ACommandsTaggedStringsArePartOfTheCommand)
{
   Con::evalString("$ceDrops = \"\"; $ceDropped = \"\"; $ceAccepted = 0; $ceTagged = 0; $ceLast = \"\";"
                   "function serverCmdCeTags(%client, %a, %b, %c) {"
                   "   $ceTagged++; $ceLast = getWord(%a, 1) @ getWord(%b, 1) @ getWord(%c, 1); }");
   Proxy proxy(port);
   ASSERT_NE(0, proxy.port);
   Con::evalString(("new GameConnection(ServerConnection).connect(\"" + loopbackAddress(proxy.port) + "\");").c_str());
   ASSERT_TRUE(stepUntil([&] { return number("ceAccepted") == 1; }));
   U32 sent = 0;
   for (U32 ms = 20; ms <= 10000; ms += 20)
   {
      if (ms % 250 == 0)
      {
         Con::evalFormatted("commandToServer('CeTags', addTaggedString(\"a%u\"), addTaggedString(\"b%u\"), "
                            "addTaggedString(\"c%u\"));",
                            ms, ms, ms);
         sent++;
      }
      step();
   }
   ASSERT_TRUE(stepUntil([&] { return number("ceTagged") == S32(sent) || !text("ceDropped").empty(); }));
   EXPECT_EQ("", text("ceDropped"));
   EXPECT_EQ(S32(sent), number("ceTagged"));
   EXPECT_EQ("a10000b10000c10000", text("ceLast"));
}

namespace
{
   class RelayAtTheBound : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
         Con::writeIntVariable("pref::Net::PacketRateToClient", 10);
         Con::writeIntVariable("pref::Net::PacketSize", 200);
      }
      void TearDown() override
      {
         SimFixture::TearDown();
         mStrings.reset();
      }
      std::unique_ptr<ghosttest::ScopedNetStringTable> mStrings{new ghosttest::ScopedNetStringTable};
   };
}

// What four players may send at the default bound, relayed to a fifth at
// the default rates while the world's updates wait beside it, never piles
// up in the receiver's queue: five minutes of it leave the queue as short as
// the first.
TEST_F(RelayAtTheBound, FourPlayersChattingAtTheBoundFitOneReceiversPackets)
{
   Con::evalString("$raHeard = 0; function clientCmdChat(%from, %text) { $raHeard++; }");
   GameConnection* client = new GameConnection;
   ASSERT_TRUE(client->addToSim());
   ASSERT_STREQ("", client->connectLocal());
   GameConnection* server = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
   ASSERT_NE(nullptr, server);
   const SimId serverId = server->getId();
   NetObject* scope = new NetObject;
   ASSERT_TRUE(scope->addToSim());
   server->setScopeObject(scope);
   std::vector<ghosttest::GhostTestObject*> world;
   for (U32 i = 0; i < 20; i++)
   {
      world.push_back(new ghosttest::GhostTestObject);
      ASSERT_TRUE(world.back()->addToSim());
      Sim::rootGroup()->addObject(world.back());
   }
   server->activateGhosting();
   for (int i = 0; i < 100; i++)
      netStep(32);
   ASSERT_EQ(20u, client->getGhostsActive());

   const U32 linesASecond = 4 * NetConnection::getMaxClientEventsPerSecond();
   U32 queued = 0, firstMinute = 0, lastMinute = 0;
   for (U32 ms = 32; ms <= 300000; ms += 32)
   {
      world[(ms / 32) % world.size()]->setValue(ms);
      for (U32 due = U32(U64(linesASecond) * ms / 1000); queued < due; queued++)
         Con::evalFormatted("commandToClient(LocalClientConnection, 'Chat', \"player%u\", \"a line of 25 characters %u\");",
                            queued % 4, queued % 10);
      netStep(32);
      ASSERT_EQ(server, Sim::findObject(serverId)) << "dropped after " << ms << " ms";
      U32& longest = ms <= 60000 ? firstMinute : lastMinute;
      if (ms > 240000 || ms <= 60000)
         longest = std::max(longest, server->countUnsentGuaranteed());
   }
   EXPECT_LE(lastMinute, firstMinute + 10);
   EXPECT_LT(lastMinute, 100u);
   EXPECT_GE(U32(Con::readIntVariable("raHeard")) + 100, queued);
}
