// Clients of one hostile host beside honest players on a chat relay, each a
// program process of its own on this machine: the hostile host (127.0.0.2)
// runs several clients that chat within each connection's own bound, while
// two honest players (127.0.0.1 and 127.0.0.3) chat at a human rate and
// watch a ticker the server ghosts to everyone. What a host sends is charged
// to the host, whatever connections it uses and however often it comes
// back, so the hostile host is dropped, never an honest player; and every
// player keeps at least half of its ghost updates whatever lines are
// relayed. The quiet form shows what the players get without the host.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace hostchattest
{
   // A chat relay with a ticker changing every 100 ms. A client's queue of
   // events is bounded at an eighth of the default, so that a flood that
   // would fill an honest player's queue in minutes does so within the
   // test's half minute. "closer" ends the game.
   const char* const kRelay =
      "enableWinConsole(true);\n"
      "$pref::Net::MaxQueuedEvents = 2048;\n"
      "new SimpleNetObject(Ticker);\n"
      "$tick = 0;\n"
      "function tick() { $tick++; Ticker.setMessage(\"tick \" @ $tick); schedule(100, 0, \"tick\"); }\n"
      "function GameConnection::onConnect(%client, %name) {\n"
      "   %client.name = %name;\n"
      "   %client.activateGhosting();\n"
      "   if (%name $= \"hostile\") { $hostileJoins++; return; }\n"
      "   echo(\"JOIN \" @ %name);\n"
      "   if (%name $= \"closer\") closeGame();\n"
      "}\n"
      "function GameConnection::onDrop(%client, %reason) {\n"
      "   if (%client.name !$= \"hostile\") { echo(\"DROP \" @ %client.name @ \" [\" @ %reason @ \"]\"); return; }\n"
      "   if (!$hostileDropped[%reason]) echo(\"HOSTILE DROPPED [\" @ %reason @ \"]\");\n"
      "   $hostileDropped[%reason] = 1;\n"
      "}\n"
      "function serverCmdChat(%client, %text) {\n"
      "   $relayed++;\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Chat', %client.name, %text);\n"
      "}\n"
      "function closeGame() {\n"
      "   echo(\"CLOSING at tick \" @ $tick @ \" relayed \" @ ($relayed + 0) @ \" hostile joins \" @ ($hostileJoins + 0));\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Leave');\n"
      "   $closeChecks = 120;\n"
      "   quitWhenPlayersLeft();\n"
      "}\n"
      // The players hear 'Leave' after the lines relayed before it (four
      // hostile clients, each a player's worth, keep their packets full):
      // the game ends once every honest player has said goodbye, or after
      // 30 s.
      "function quitWhenPlayersLeft() {\n"
      "   %named = 0;\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      %named += ClientGroup.getObject(%i).name !$= \"hostile\";\n"
      "   if (%named == 0 || $closeChecks-- <= 0) { schedule(500, 0, \"quit\"); return; }\n"
      "   schedule(250, 0, \"quitWhenPlayersLeft\");\n"
      "}\n"
      "setNetPort($Game::argv2);\n"
      "tick();\n"
      "schedule(150000, 0, \"quit\");\n";

   // A client on the relay at the port the second argument names, bound to
   // the address the fourth names. Its way (the fifth):
   //   honest  says a numbered line every 2 s; a drop ends it
   //   churn   says 30 lines at once, leaves half a second later and comes
   //           back, again and again
   //   long    says a line of 255 characters every 143 ms (7 a second,
   //           within the 8 a second one connection may send)
   // A hostile client that is refused or dropped comes back a second later;
   // it quits after the milliseconds the sixth argument names.
   const char* const kClient =
      "enableWinConsole(true);\n"
      "$name = $Game::argv3;\n"
      "$Pref::Net::BindAddress = $Game::argv4;\n"
      "$way = $Game::argv5;\n"
      "$line = \"\";\n"
      "for (%i = 0; %i < 51; %i++) $line = $line @ \"~|^`{\";\n"
      "setNetPort(0);\n"
      "function join() {\n"
      "   if (isObject(ServerConnection)) ServerConnection.delete();\n"
      "   %c = new GameConnection(ServerConnection);\n"
      "   %c.setConnectArgs($name);\n"
      "   %c.connect(\"IP:127.0.0.1:\" @ $Game::argv2);\n"
      "}\n"
      "function again(%why) {\n"
      "   echo(%why);\n"
      "   if ($way $= \"honest\") { quit(); return; }\n"
      "   $session++;\n"
      "   schedule(1000, 0, \"join\");\n"
      "}\n"
      "function GameConnection::onConnectionAccepted(%this) {\n"
      "   echo(\"ACCEPTED\");\n"
      "   $session++;\n"
      "   if ($way $= \"honest\") chatter($session);\n"
      "   if ($way $= \"churn\") churn($session);\n"
      "   if ($way $= \"long\") longLines($session);\n"
      "}\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) { again(\"REJECTED \" @ %reason); }\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { again(\"TIMED OUT\"); }\n"
      "function GameConnection::onConnectionDropped(%this, %reason) { again(\"DROPPED \" @ %reason); }\n"
      "function GameConnection::onConnectionError(%this, %text) { again(\"ERROR \" @ %text); }\n"
      "function chatter(%session) {\n"
      "   if (%session != $session) return;\n"
      "   commandToServer('Chat', \"hello \" @ $sent++);\n"
      "   schedule(2000, 0, \"chatter\", %session);\n"
      "}\n"
      "function churn(%session) {\n"
      "   for (%i = 0; %i < 30; %i++) commandToServer('Chat', \"spam \" @ $sent++);\n"
      "   schedule(500, 0, \"leaveAndComeBack\", %session);\n"
      "}\n"
      "function leaveAndComeBack(%session) {\n"
      "   if (%session != $session) return;\n"
      "   $session++;\n"
      "   ServerConnection.delete(\"Bye\");\n"
      "   schedule(100, 0, \"join\");\n"
      "}\n"
      "function longLines(%session) {\n"
      "   if (%session != $session) return;\n"
      "   commandToServer('Chat', $line);\n"
      "   $sent++;\n"
      "   schedule(143, 0, \"longLines\", %session);\n"
      "}\n"
      "function clientCmdChat(%from, %text) { $heard++; }\n"
      "function clientCmdLeave() {\n"
      "   echo(\"SENT \" @ ($sent + 0) @ \" HEARD \" @ ($heard + 0));\n"
      "   ServerConnection.delete(\"Bye\");\n"
      "   quit();\n"
      "}\n"
      "join();\n"
      "schedule($Game::argv6, 0, \"quit\");\n";

   struct Attack
   {
      const char* name;
      const char* way;   // the hostile clients' way, or null: none
      int clients;
   };

   const Attack kAttacks[] = {
      {"Quiet", nullptr, 0},
      {"ThreeClientsJoiningChattingAndComingBack", "churn", 3},
      {"FourClientsSayingLongLinesAtTheirBound", "long", 4},
   };

   std::string attackName(const ::testing::TestParamInfo<Attack>& info)
   {
      return info.param.name;
   }

   // The distinct ticks a player saw of (first, last].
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

class HostChats : public ::testing::TestWithParam<hostchattest::Attack>
{
};

// 25 s of the hostile host's chat beside two honest players: neither is
// dropped, each keeps at least half of the ticker's updates in the last
// 10 s, and the hostile host is dropped for what it sent.
TEST_P(HostChats, TheHostIsDroppedAndThePlayersKeepTheirUpdates)
{
   const hostchattest::Attack& attack = GetParam();
   const int attackMs = 25000;
   testutil::ScopedTempDir dir;
   testutil::writeFile("relay.cs", hostchattest::kRelay);
   testutil::writeFile("client.cs", hostchattest::kClient);
   const std::string port = std::to_string(nettest::freeUdpPort());
   const std::string lifetime = std::to_string(attackMs + 30000);

   proctest::Running server;
   ASSERT_TRUE(server.start(dir.path(), {"relay.cs", port}));
   ASSERT_TRUE(server.waitFor("UDP initialized on port " + port, 20000)) << server.out();
   proctest::Running honest[2];
   const char* names[] = {"one", "two"};
   const char* addresses[] = {"127.0.0.1", "127.0.0.3"};
   for (int i = 0; i < 2; i++)
   {
      ASSERT_TRUE(honest[i].start(dir.path(), {"client.cs", port, names[i], addresses[i], "honest", lifetime}));
      ASSERT_TRUE(server.waitFor(std::string("JOIN ") + names[i], 20000)) << server.out() << honest[i].out();
      ASSERT_TRUE(honest[i].waitFor("Got message: tick", 20000)) << honest[i].out();
   }

   std::vector<std::unique_ptr<proctest::Running>> hostile;
   for (int i = 0; i < attack.clients; i++)
   {
      hostile.push_back(std::make_unique<proctest::Running>());
      ASSERT_TRUE(hostile.back()->start(dir.path(), {"client.cs", port, "hostile", "127.0.0.2", attack.way,
                                                     std::to_string(attackMs + 10000)}));
   }
   std::this_thread::sleep_for(std::chrono::milliseconds(attackMs));

   proctest::Running closer;
   ASSERT_TRUE(closer.start(dir.path(), {"client.cs", port, "closer", "127.0.0.4", "honest", "20000"}));
   proctest::Result players[2] = {honest[0].finish(30000), honest[1].finish(30000)};
   proctest::Result host = server.finish(30000);
   closer.finish(30000);
   std::string hostileOut;
   for (auto& h : hostile)
      hostileOut += h->finish(1000).out;
   ASSERT_FALSE(host.timedOut) << host.out;

   const std::string closing = proctest::lastLine(host.out, "CLOSING at tick ");
   const long closingTick = std::atol(closing.c_str() + 16);
   ASSERT_GT(closingTick, 100) << host.out;
   std::printf("%s: %s\n", attack.name, closing.c_str());
   for (int i = 0; i < 2; i++)
   {
      SCOPED_TRACE(names[i]);
      const std::string& out = players[i].out;
      // Ten seconds of ticks were due before the game closed.
      const size_t lastTen = hostchattest::ticksSeen(out, closingTick - 100, closingTick);
      std::printf("  %s saw %zu of the last 100 ticks; %s\n", names[i], lastTen,
                  proctest::lastLine(out, "SENT ").c_str());
      EXPECT_EQ(std::string::npos, out.find("DROPPED")) << out;
      EXPECT_TRUE(proctest::hasLine(host.out, std::string("DROP ") + names[i] + " [Bye]")) << host.out;
      EXPECT_GE(lastTen, 50u) << out;
   }
   if (attack.way)
   {
      const bool dropped = host.out.find("HOSTILE DROPPED [Too many events sent]") != std::string::npos;
      EXPECT_TRUE(dropped) << host.out;
      std::printf("  the hostile host was %s\n", dropped ? "dropped for what it sent" : "never dropped for it");
   }
   (void)hostileOut;
}

INSTANTIATE_TEST_SUITE_P(NetworkHostCosts, HostChats, ::testing::ValuesIn(hostchattest::kAttacks),
                         hostchattest::attackName);
