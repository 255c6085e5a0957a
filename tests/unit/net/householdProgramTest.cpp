// Players who share an address (a household or a LAN party behind one
// router, a developer running several clients on one machine), each a
// program process of its own on this machine, on a server that relays
// their game commands and lines to every player and ghosts a ticker to
// everyone. Each player of a shared address has what a player on an address
// of its own has: nobody is dropped, and everyone keeps the ticker's
// updates. A player that floods goes alone, its housemates play on. The
// control forms put each player on an address of its own.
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

namespace householdtest
{
   // A relay: every move and every line goes to every player; a ticker
   // changes every 100 ms. The third argument, when "log", turns the
   // protocol log on. "closer" ends the game.
   const char* const kServer =
      "enableWinConsole(true);\n"
      "if ($Game::argv3 $= \"log\") DNetSetLogging(true);\n"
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
      "function serverCmdMove(%client, %n) {\n"
      "   $moves++;\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Moved', %client.name, %n);\n"
      "}\n"
      "function serverCmdChat(%client, %text) {\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Chat', %client.name, %text);\n"
      "}\n"
      "function closeGame() {\n"
      "   echo(\"CLOSING at tick \" @ $tick @ \" moves \" @ ($moves + 0));\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Leave');\n"
      "   schedule(3000, 0, \"quit\");\n"
      "}\n"
      "setNetPort($Game::argv2);\n"
      "tick();\n"
      "schedule(200000, 0, \"quit\");\n";

   // A player named by the third argument, bound to the address the fourth
   // names, playing the way the fifth names:
   //   play    a move every 500 ms (a script game sends its input as
   //           commands) and a line every 5 s
   //   burst   five lines at once every 5 s
   //   watch   nothing
   //   spam    a line every 20 ms
   const char* const kPlayer =
      "enableWinConsole(true);\n"
      "$name = $Game::argv3;\n"
      "$Pref::Net::BindAddress = $Game::argv4;\n"
      "$way = $Game::argv5;\n"
      "setNetPort(0);\n"
      "function GameConnection::onConnectionAccepted(%this) {\n"
      "   echo(\"ACCEPTED\");\n"
      "   if ($way $= \"play\") schedule(500, 0, \"play\");\n"
      "   if ($way $= \"burst\") schedule(100, 0, \"burst\");\n"
      "   if ($way $= \"spam\") schedule(2000, 0, \"spam\");\n"
      "}\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) { echo(\"REJECTED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { echo(\"TIMED OUT\"); quit(); }\n"
      "function GameConnection::onConnectionDropped(%this, %reason) { echo(\"DROPPED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectionError(%this, %text) { echo(\"ERROR \" @ %text); quit(); }\n"
      "function play() {\n"
      "   commandToServer('Move', $sent++);\n"
      "   if ($sent % 10 == 0) commandToServer('Chat', \"a line of 25 characters \" @ $sent);\n"
      "   schedule(500, 0, \"play\");\n"
      "}\n"
      "function burst() {\n"
      "   for (%i = 0; %i < 5; %i++) commandToServer('Chat', \"a line of 25 characters \" @ $sent++);\n"
      "   schedule(5000, 0, \"burst\");\n"
      "}\n"
      "function spam() {\n"
      "   commandToServer('Chat', \"spam \" @ $sent++);\n"
      "   schedule(20, 0, \"spam\");\n"
      "}\n"
      "function clientCmdMoved(%from, %n) { $moved++; }\n"
      "function clientCmdChat(%from, %text) { $heard++; }\n"
      "function clientCmdLeave() {\n"
      "   echo(\"SENT \" @ ($sent + 0) @ \" MOVED \" @ ($moved + 0) @ \" HEARD \" @ ($heard + 0));\n"
      "   ServerConnection.delete(\"Bye\");\n"
      "   quit();\n"
      "}\n"
      "%c = new GameConnection(ServerConnection);\n"
      "%c.setConnectArgs($name);\n"
      "%c.connect(\"IP:127.0.0.1:\" @ $Game::argv2);\n"
      "schedule(200000, 0, \"quit\");\n";

   struct Household
   {
      const char* name;
      int players;
      bool shared;         // all on 127.0.0.2, else each on an address of its own
      const char* way;
      int seconds;
      const char* server;  // the server's way ("log": the protocol log on)
      bool spammer;        // one more player of the address floods
   };

   // Before the players shared a host's allowance, four players of one
   // address at two commands a second were all dropped after about 30 s,
   // eight chatting in bursts within seconds, three idle ones under the
   // protocol log after 6-7 s, and a spammer took its housemates with it.
   const Household kHouseholds[] = {
      {"FourPlayersOfOneAddressPlayingAMinute", 4, true, "play", 60, "", false},
      {"ControlFourPlayersOnAddressesOfTheirOwn", 4, false, "play", 12, "", false},
      {"EightPlayersOfOneAddressChattingInBursts", 8, true, "burst", 12, "", false},
      {"ThreeIdlePlayersOfOneAddressUnderTheProtocolLog", 3, true, "watch", 12, "log", false},
      {"ASpammerBesideThreePlayersOfItsAddressGoesAlone", 3, true, "play", 12, "", true},
   };

   std::string householdName(const ::testing::TestParamInfo<Household>& info)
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

   std::string addressOf(const Household& household, int player)
   {
      return household.shared ? "127.0.0.2" : "127.0.0." + std::to_string(2 + player);
   }
}

class Households : public ::testing::TestWithParam<householdtest::Household>
{
};

// The household plays its time; then the game closes: every player was
// there to the end, left as it meant to, and saw at least three quarters of
// the ticker's updates of the last ten seconds.
TEST_P(Households, EveryPlayerPlaysAsOnAnAddressOfItsOwn)
{
   const householdtest::Household& household = GetParam();
   testutil::ScopedTempDir dir;
   testutil::writeFile("server.cs", householdtest::kServer);
   testutil::writeFile("player.cs", householdtest::kPlayer);
   const std::string port = std::to_string(nettest::freeUdpPort());

   proctest::Running server;
   ASSERT_TRUE(server.start(dir.path(), {"server.cs", port, household.server}));
   ASSERT_TRUE(server.waitFor("UDP initialized on port " + port, 20000)) << server.out();
   std::vector<std::unique_ptr<proctest::Running>> players;
   std::vector<std::string> names;
   for (int i = 0; i < household.players; i++)
   {
      names.push_back("player" + std::to_string(i));
      players.push_back(std::make_unique<proctest::Running>());
      ASSERT_TRUE(players.back()->start(dir.path(), {"player.cs", port, names.back(),
                                                     householdtest::addressOf(household, i), household.way}));
   }
   // They join together, as a household does.
   for (int i = 0; i < household.players; i++)
   {
      ASSERT_TRUE(server.waitFor("JOIN ", 20000)) << server.out();
      ASSERT_TRUE(players[size_t(i)]->waitFor("Got message: tick", 20000)) << players[size_t(i)]->out();
   }
   proctest::Running spammer;
   if (household.spammer)
   {
      ASSERT_TRUE(spammer.start(dir.path(), {"player.cs", port, "spammer", "127.0.0.2", "spam"}));
   }
   std::this_thread::sleep_for(std::chrono::seconds(household.seconds));

   proctest::Running closer;
   ASSERT_TRUE(closer.start(dir.path(), {"player.cs", port, "closer", "127.0.0.1", "watch"}));
   std::vector<proctest::Result> results;
   for (auto& player : players)
      results.push_back(player->finish(30000));
   proctest::Result host = server.finish(30000);
   closer.finish(30000);
   proctest::Result spam = household.spammer ? spammer.finish(1000) : proctest::Result();
   ASSERT_FALSE(host.timedOut) << host.out;

   const std::string closing = proctest::lastLine(host.out, "CLOSING at tick ");
   const long closingTick = std::atol(closing.c_str() + 16);
   ASSERT_GT(closingTick, 10L * household.seconds) << host.out;
   std::printf("%s: %s\n", household.name, closing.c_str());
   for (size_t i = 0; i < results.size(); i++)
   {
      SCOPED_TRACE(names[i]);
      const std::string& out = results[i].out;
      const size_t lastTen = householdtest::ticksSeen(out, closingTick - 100, closingTick);
      std::printf("  %s saw %zu of the last 100 ticks; %s\n", names[i].c_str(), lastTen,
                  proctest::lastLine(out, "SENT ").c_str());
      EXPECT_EQ(std::string::npos, out.find("DROPPED")) << out;
      EXPECT_TRUE(proctest::hasLine(host.out, "DROP " + names[i] + " [Bye]")) << host.out;
      EXPECT_GE(lastTen, 75u) << out;
   }
   if (household.spammer)
   {
      EXPECT_TRUE(proctest::hasLine(spam.out, "DROPPED Too many events sent")) << spam.out;
      EXPECT_TRUE(proctest::hasLine(host.out, "DROP spammer [Too many events sent]")) << host.out;
   }
}

INSTANTIATE_TEST_SUITE_P(NetworkHostCosts, Households, ::testing::ValuesIn(householdtest::kHouseholds),
                         householdtest::householdName);
