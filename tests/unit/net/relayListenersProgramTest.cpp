// Eight hosts chat at their bound through a relay that passes every line to
// every player, each a program process of its own on this machine, while
// two players only watch a ticker the server ghosts to everyone. Together
// the chatters queue more lines for each player than its packets carry;
// each player's queue is bounded small (256 events) so that it fills within
// seconds. The events the server queues while it handles a client's command
// are that client's doing: when a player's queue passes its bound, the
// clients that filled it go, never a player that only listens. The control
// form has the eight chat at a human rate.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace relaylistenertest
{
   const char* const kRelay =
      "enableWinConsole(true);\n"
      "$pref::Net::MaxQueuedEvents = 256;\n"
      "new SimpleNetObject(Ticker);\n"
      "$tick = 0;\n"
      "function tick() { $tick++; Ticker.setMessage(\"tick \" @ $tick); schedule(100, 0, \"tick\"); }\n"
      "function GameConnection::onConnect(%client, %name) {\n"
      "   %client.name = %name;\n"
      "   %client.activateGhosting();\n"
      "   echo(\"JOIN \" @ %name);\n"
      "   if (%name $= \"closer\") closeGame();\n"
      "}\n"
      "function GameConnection::onDrop(%client, %reason) { echo(\"DROP \" @ %client.name @ \" [\" @ %reason @ \"]\"); }\n"
      "function serverCmdChat(%client, %text) {\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Chat', %client.name, %text);\n"
      "}\n"
      "function closeGame() {\n"
      "   echo(\"CLOSING at tick \" @ $tick);\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Leave');\n"
      "   schedule(3000, 0, \"quit\");\n"
      "}\n"
      "setNetPort($Game::argv2);\n"
      "tick();\n"
      "schedule(150000, 0, \"quit\");\n";

   // A player named by the third argument, bound to the address the fourth
   // names, saying a line of 25 characters every so many ms (the fifth; 0:
   // never).
   const char* const kPlayer =
      "enableWinConsole(true);\n"
      "$name = $Game::argv3;\n"
      "$Pref::Net::BindAddress = $Game::argv4;\n"
      "$every = $Game::argv5;\n"
      "setNetPort(0);\n"
      "function GameConnection::onConnectionAccepted(%this) {\n"
      "   echo(\"ACCEPTED\");\n"
      "   if ($every > 0) schedule($every, 0, \"chatter\");\n"
      "}\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) { echo(\"REJECTED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { echo(\"TIMED OUT\"); quit(); }\n"
      "function GameConnection::onConnectionDropped(%this, %reason) { echo(\"DROPPED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectionError(%this, %text) { echo(\"ERROR \" @ %text); quit(); }\n"
      "function chatter() {\n"
      "   commandToServer('Chat', \"a line of 25 characters \" @ ($sent++ % 10));\n"
      "   schedule($every, 0, \"chatter\");\n"
      "}\n"
      "function clientCmdChat(%from, %text) { $heard++; }\n"
      "function clientCmdLeave() {\n"
      "   echo(\"SENT \" @ ($sent + 0) @ \" HEARD \" @ ($heard + 0));\n"
      "   ServerConnection.delete(\"Bye\");\n"
      "   quit();\n"
      "}\n"
      "%c = new GameConnection(ServerConnection);\n"
      "%c.setConnectArgs($name);\n"
      "%c.connect(\"IP:127.0.0.1:\" @ $Game::argv2);\n"
      "schedule(150000, 0, \"quit\");\n";

   struct Relay
   {
      const char* name;
      int every;     // ms between a chatter's lines
      int seconds;   // of chat
   };

   // Before the events a command set off were charged to its sender, the
   // watchers were dropped "Too many events waiting to be sent".
   const Relay kRelays[] = {
      {"EightHostsChattingAtTheirBound", 143, 30},
      {"ControlEightHostsChattingAtAHumanRate", 2000, 15},
   };

   std::string relayName(const ::testing::TestParamInfo<Relay>& info)
   {
      return info.param.name;
   }

   size_t ticksSeen(const std::string& out, long first, long last)
   {
      std::set<long> seen;
      for (const std::string& l : proctest::lines(out))
      {
         long tick = l.rfind("Got message: tick ", 0) == 0 ? std::atol(l.c_str() + 18) : 0;
         if (tick > first && tick <= last)
            seen.insert(tick);
      }
      return seen.size();
   }
}

class RelayListeners : public ::testing::TestWithParam<relaylistenertest::Relay>
{
};

// Half a minute of the chat: the watchers are never dropped and see the
// ticker to the end; nobody is dropped for a queue of its own; at the bound, the
// chatters that filled the queues went for what they sent.
TEST_P(RelayListeners, ThePlayersWhoOnlyListenAreNeverDropped)
{
   const relaylistenertest::Relay& relay = GetParam();
   testutil::ScopedTempDir dir;
   testutil::writeFile("relay.cs", relaylistenertest::kRelay);
   testutil::writeFile("player.cs", relaylistenertest::kPlayer);
   const std::string port = std::to_string(nettest::freeUdpPort());

   proctest::Running server;
   ASSERT_TRUE(server.start(dir.path(), {"relay.cs", port}));
   ASSERT_TRUE(server.waitFor("UDP initialized on port " + port, 20000)) << server.out();
   const char* watcherNames[] = {"watcher0", "watcher1"};
   const char* watcherAddresses[] = {"127.0.0.1", "127.0.0.10"};
   proctest::Running watchers[2];
   for (int i = 0; i < 2; i++)
   {
      ASSERT_TRUE(watchers[i].start(dir.path(), {"player.cs", port, watcherNames[i], watcherAddresses[i], "0"}));
      ASSERT_TRUE(server.waitFor(std::string("JOIN ") + watcherNames[i], 20000)) << server.out();
      ASSERT_TRUE(watchers[i].waitFor("Got message: tick", 20000)) << watchers[i].out();
   }
   std::vector<std::unique_ptr<proctest::Running>> chatters;
   for (int i = 0; i < 8; i++)
   {
      chatters.push_back(std::make_unique<proctest::Running>());
      ASSERT_TRUE(chatters.back()->start(dir.path(), {"player.cs", port, "chatter" + std::to_string(i),
                                                      "127.0.0." + std::to_string(2 + i),
                                                      std::to_string(relay.every)}));
   }
   std::this_thread::sleep_for(std::chrono::seconds(relay.seconds));

   proctest::Running closer;
   ASSERT_TRUE(closer.start(dir.path(), {"player.cs", port, "closer", "127.0.0.11", "0"}));
   proctest::Result watched[2] = {watchers[0].finish(30000), watchers[1].finish(30000)};
   proctest::Result host = server.finish(30000);
   closer.finish(30000);
   for (auto& chatter : chatters)
      chatter->finish(1000);
   ASSERT_FALSE(host.timedOut) << host.out;

   const std::string closing = proctest::lastLine(host.out, "CLOSING at tick ");
   const long closingTick = std::atol(closing.c_str() + 16);
   ASSERT_GT(closingTick, 10L * relay.seconds) << host.out;
   size_t chattersDropped = 0;
   for (int i = 0; i < 8; i++)
      chattersDropped += proctest::hasLine(host.out, "DROP chatter" + std::to_string(i) + " [Too many events sent]");
   std::printf("%s: %s; %zu chatters dropped for what they sent\n", relay.name, closing.c_str(), chattersDropped);
   for (int i = 0; i < 2; i++)
   {
      SCOPED_TRACE(watcherNames[i]);
      const std::string& out = watched[i].out;
      const size_t lastTen = relaylistenertest::ticksSeen(out, closingTick - 100, closingTick);
      std::printf("  %s saw %zu of the last 100 ticks; %s\n", watcherNames[i], lastTen,
                  proctest::lastLine(out, "SENT ").c_str());
      EXPECT_EQ(std::string::npos, out.find("DROPPED")) << out;
      EXPECT_TRUE(proctest::hasLine(host.out, std::string("DROP ") + watcherNames[i] + " [Bye]")) << host.out;
      EXPECT_GE(lastTen, 50u) << out;
   }
   EXPECT_EQ(std::string::npos, host.out.find("[Too many events waiting to be sent]")) << host.out;
   if (relay.every < 1000)
      EXPECT_GE(chattersDropped, 1u) << host.out;
   else
      EXPECT_EQ(0u, chattersDropped) << host.out;
}

INSTANTIATE_TEST_SUITE_P(NetworkHostCosts, RelayListeners, ::testing::ValuesIn(relaylistenertest::kRelays),
                         relaylistenertest::relayName);
