// Hostile clients beside honest players, each a program process of its own
// on this machine: a flood of connect handshakes from one address, and a
// client that chats faster than it lets the server answer. The server stays
// within its bounds, tells the hostile client why it goes, and the honest
// players keep getting their ghost updates.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
   // A server without a player cap: every client is ghosted a ticker whose
   // message changes every 100 ms, and hears of every join; chat goes to
   // every client. "closer" ends the game.
   const char* const kHostileServer =
      "enableWinConsole(true);\n"
      "if ($Game::argv3 $= \"chat\") {\n"
      "   $pref::Net::MaxQueuedEvents = 500;\n"
      "   $pref::Net::MaxClientEventsPerSecond = 100000;\n"
      "   $pref::Net::MaxClientBytesPerSecond = 100000000;\n"
      "}\n"
      "new SimpleNetObject(Ticker);\n"
      "$tick = 0;\n"
      "function tick() { $tick++; Ticker.setMessage(\"tick \" @ $tick); schedule(100, 0, \"tick\"); }\n"
      "function report() { echo(\"CLIENTS \" @ ClientGroup.getCount()); schedule(250, 0, \"report\"); }\n"
      "function GameConnection::onConnect(%client, %name) {\n"
      "   %client.name = %name;\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Joined', %name);\n"
      "   %client.activateGhosting();\n"
      "   if (%name $= \"\") return;\n"
      "   echo(\"JOIN \" @ %name);\n"
      "   if (%name $= \"closer\") closeGame();\n"
      "}\n"
      "function closeGame() {\n"
      "   echo(\"CLOSING at tick \" @ $tick);\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Leave');\n"
      "   $closeChecks = 120;\n"
      "   quitWhenPlayersLeft();\n"
      "}\n"
      // The players hear 'Leave' after the events queued before it (a
      // loaded machine drains them slowly): the game ends once every named
      // player has said goodbye, or after 30 s.
      "function quitWhenPlayersLeft() {\n"
      "   %named = 0;\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      %named += ClientGroup.getObject(%i).name !$= \"\";\n"
      "   if (%named == 0 || $closeChecks-- <= 0) { schedule(500, 0, \"quit\"); return; }\n"
      "   schedule(250, 0, \"quitWhenPlayersLeft\");\n"
      "}\n"
      "function GameConnection::onDrop(%client, %reason) {\n"
      "   if (%client.name $= \"\") return;\n"
      "   echo(\"DROP \" @ %client.name @ \" [\" @ %reason @ \"] at tick \" @ $tick);\n"
      "   if (%client.name $= \"chatty\") schedule(2000, 0, \"closeGame\");\n"
      "}\n"
      "function serverCmdChat(%client, %text) {\n"
      "   if (!$chatting) { $chatting = true; echo(\"CHAT from \" @ %client.name @ \" at tick \" @ $tick); }\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Chat', %client.name, %text);\n"
      "}\n"
      "setNetPort($Game::argv2);\n"
      "tick();\n"
      "report();\n"
      "schedule(120000, 0, \"quit\");\n";

   // A player; "chatty" asks the server for one small packet a second and
   // sends 20 chat lines every 16 ms.
   const char* const kHostilePlayer =
      "enableWinConsole(true);\n"
      "$name = $Game::argv3;\n"
      "$chatty = $name $= \"chatty\";\n"
      "$pref::Net::PacketRateToClient = $chatty ? 1 : 32;\n"
      "$pref::Net::PacketSize = $chatty ? 100 : 450;\n"
      "setNetPort(0);\n"
      "function GameConnection::onConnectionAccepted(%this) {\n"
      "   echo(\"ACCEPTED\");\n"
      "   if ($chatty) schedule(200, 0, \"chatter\");\n"
      "}\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) { echo(\"REJECTED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { echo(\"TIMED OUT\"); quit(); }\n"
      "function GameConnection::onConnectionDropped(%this, %reason) { echo(\"DROPPED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectionError(%this, %text) { echo(\"ERROR \" @ %text); quit(); }\n"
      "function chatter() {\n"
      "   for (%i = 0; %i < 20; %i++) commandToServer('Chat', \"spam \" @ $sent++);\n"
      "   schedule(16, 0, \"chatter\");\n"
      "}\n"
      "function clientCmdChat(%from, %text) { $chats++; }\n"
      "function clientCmdLeave() {\n"
      "   %heard = $chats + 0;\n"
      "   echo(\"LEAVING after \" @ %heard @ \" chat lines\");\n"
      "   ServerConnection.delete(\"Bye\");\n"
      "   quit();\n"
      "}\n"
      "%c = new GameConnection(ServerConnection);\n"
      "%c.setConnectArgs($name);\n"
      "%c.connect(\"IP:127.0.0.1:\" @ $Game::argv2);\n"
      "schedule(90000, 0, \"quit\");\n";

   // Connect handshakes one after another from 127.0.0.2, each from a port
   // of its own, none of which ever speaks after its acceptance. The ports
   // count up from 300 below the server's port number (skipping any in use):
   // a port the system chose could be one whose connection the server
   // still holds, which the newer request would replace, and one attempt
   // has the server's port number on its own address.
   const char* const kHandshakeFlood =
      "enableWinConsole(true);\n"
      "$Pref::Net::BindAddress = \"127.0.0.2\";\n"
      "$left = $Game::argv3;\n"
      "$port = $Game::argv2 - 300;\n"
      "$accepted = 0; $refused = 0; $timedOut = 0;\n"
      "function attempt() {\n"
      "   if ($left <= 0) {\n"
      "      echo(\"FLOOD DONE \" @ $accepted @ \" accepted \" @ $refused @ \" refused \" @ $timedOut @ \" timed out: \" @ $reason);\n"
      "      quit();\n"
      "      return;\n"
      "   }\n"
      "   $left--;\n"
      "   for (%tries = 0; %tries < 100 && !setNetPort($port); %tries++) $port++;\n"
      "   $port++;\n"
      "   %c = new GameConnection();\n"
      "   %c.connect(\"IP:127.0.0.1:\" @ $Game::argv2);\n"
      "}\n"
      "function GameConnection::onConnectionAccepted(%this) {\n"
      "   %this.setSimulatedNetParams(1, 0);\n"
      "   $accepted++;\n"
      "   schedule(0, 0, \"attempt\");\n"
      "}\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) {\n"
      "   $refused++; $reason = %reason; schedule(0, 0, \"attempt\");\n"
      "}\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { $timedOut++; schedule(0, 0, \"attempt\"); }\n"
      "attempt();\n"
      "schedule(90000, 0, \"quit\");\n";

   size_t linesWith(const std::string& text, const std::string& part)
   {
      size_t count = 0;
      for (const std::string& l : proctest::lines(text))
         count += l.find(part) != std::string::npos;
      return count;
   }

   // The largest number that follows prefix at the start of a line (-1: none).
   long largestAfter(const std::string& text, const std::string& prefix)
   {
      long largest = -1;
      for (const std::string& l : proctest::lines(text))
         if (l.rfind(prefix, 0) == 0)
            largest = std::max(largest, std::atol(l.c_str() + prefix.size()));
      return largest;
   }

   // The ticks a player saw, in order.
   std::vector<long> ticksSeen(const std::string& text)
   {
      std::vector<long> ticks;
      for (const std::string& l : proctest::lines(text))
         if (l.rfind("Got message: tick ", 0) == 0)
            ticks.push_back(std::atol(l.c_str() + 18));
      return ticks;
   }

   // A server and two honest players who have joined and see the ticker.
   struct HostileGame
   {
      testutil::ScopedTempDir dir;
      std::string port = std::to_string(nettest::freeUdpPort());
      proctest::Running server, one, two;

      ::testing::AssertionResult start(const char* mode)
      {
         testutil::writeFile("server.cs", kHostileServer);
         testutil::writeFile("player.cs", kHostilePlayer);
         testutil::writeFile("flood.cs", kHandshakeFlood);
         if (!server.start(dir.path(), {"server.cs", port, mode}) ||
             !server.waitFor("UDP initialized on port " + port, 20000))
            return ::testing::AssertionFailure() << "no server: " << server.out();
         for (proctest::Running* player : {&one, &two})
         {
            const char* name = player == &one ? "one" : "two";
            if (!player->start(dir.path(), {"player.cs", port, name}) ||
                !server.waitFor(std::string("JOIN ") + name, 20000) || !player->waitFor("Got message: tick", 20000))
               return ::testing::AssertionFailure() << name << " did not join: " << server.out() << player->out();
         }
         return ::testing::AssertionSuccess();
      }
   };
}

// 600 handshakes from one address, whose connections never speak: the
// server holds at most pref::Net::MaxWaitingPerAddress (8) of them at once
// (each is let go after 5 s), refuses
// the rest with a reason, prints a refusal summary every 5 s instead of a
// line per attempt, and grows by less than 32 MB; the players keep playing.
TEST(NetworkProgram, AHandshakeFloodBesideTwoPlayers)
{
   HostileGame game;
   ASSERT_TRUE(game.start("flood"));
   const long before = game.server.residentKilobytes();
   long peak = before;

   proctest::Running flood;
   ASSERT_TRUE(flood.start(game.dir.path(), {"flood.cs", game.port, "600"}));
   bool done = false;
   for (int i = 0; i < 1200 && !done; i++)
   {
      done = flood.waitFor("FLOOD DONE", 50);
      peak = std::max(peak, game.server.residentKilobytes());
   }
   proctest::Result flooded = flood.finish(20000);
   ASSERT_TRUE(done) << flooded.out;
   peak = std::max(peak, game.server.residentKilobytes());

   proctest::Running closer;
   ASSERT_TRUE(closer.start(game.dir.path(), {"player.cs", game.port, "closer"}));
   proctest::Result first = game.one.finish(30000);
   proctest::Result second = game.two.finish(30000);
   proctest::Result host = game.server.finish(30000);
   proctest::Result closed = closer.finish(30000);
   const std::string everything = host.out + first.out + second.out + flooded.out;
   ASSERT_FALSE(first.timedOut || second.timedOut || host.timedOut || closed.timedOut) << everything;

   // The flood: a few connections, 8 more for every 5 s it lasts, every
   // other attempt refused with the reason.
   const std::string summary = proctest::lastLine(flooded.out, "FLOOD DONE ");
   long accepted = std::atol(summary.c_str() + 11);
   EXPECT_GE(accepted, 1) << summary;
   EXPECT_LE(accepted, 8 * (1 + long(flooded.seconds / 5))) << summary;
   EXPECT_EQ(summary, "FLOOD DONE " + std::to_string(accepted) + " accepted " + std::to_string(600 - accepted) +
                         " refused 0 timed out: Too many connections waiting");

   // The server: at most 8 waiting connections beside the players (and the
   // closer), little memory, and few lines.
   EXPECT_LE(largestAfter(host.out, "CLIENTS "), 2 + 8 + 1) << host.out;
   EXPECT_LT(peak - before, 32 * 1024) << "kB grown: " << peak - before;
   EXPECT_LE(linesWith(host.out, "Got Connect challenge Request"), 8u + 3u) << host.out;
   EXPECT_GE(linesWith(host.out, "NetInterface - refused a connection from IP:127.0.0.2:"), 1u) << host.out;
   EXPECT_LE(linesWith(host.out, "NetInterface - refused"), 1u + size_t(flooded.seconds / 5) + 2u) << host.out;
   EXPECT_LT(proctest::lines(host.out).size(), 400u);

   // The players played on to the end and left as they meant to.
   const long closing = largestAfter(host.out, "CLOSING at tick ");
   for (const proctest::Result* player : {&first, &second})
   {
      std::vector<long> ticks = ticksSeen(player->out);
      ASSERT_FALSE(ticks.empty()) << player->out;
      EXPECT_GE(ticks.back(), closing - 10) << player->out;
      EXPECT_FALSE(proctest::lastLine(player->out, "LEAVING after ").empty()) << player->out;
      EXPECT_EQ(std::string::npos, player->out.find("DROPPED")) << player->out;
   }
   EXPECT_TRUE(proctest::hasLine(host.out, "JOIN closer")) << host.out;
   for (const char* name : {"one", "two"})
      EXPECT_EQ(1u, linesWith(host.out, std::string("DROP ") + name + " [Bye]")) << host.out;
}

// A client that sends chat faster than it lets the server answer passes
// the server's bound of unsent events (500 here; its bounds of events sent
// a second are lifted, so that this one is the bound it meets): it is
// dropped and told why, while the two honest players keep getting the
// ticker's updates through the chat it caused.
TEST(NetworkProgram, AChattyClientIsDroppedWhileOthersKeepTheirGhosts)
{
   HostileGame game;
   ASSERT_TRUE(game.start("chat"));
   proctest::Running chatty;
   ASSERT_TRUE(chatty.start(game.dir.path(), {"player.cs", game.port, "chatty"}));
   proctest::Result chatted = chatty.finish(60000);
   proctest::Result first = game.one.finish(30000);
   proctest::Result second = game.two.finish(30000);
   proctest::Result host = game.server.finish(30000);
   const std::string everything = host.out + first.out + second.out + chatted.out;
   ASSERT_FALSE(chatted.timedOut || first.timedOut || second.timedOut || host.timedOut) << everything;

   EXPECT_TRUE(proctest::hasLine(chatted.out, "DROPPED Too many events waiting to be sent")) << chatted.out;
   const std::string drop = proctest::lastLine(host.out, "DROP chatty [Too many events waiting to be sent] at tick ");
   ASSERT_FALSE(drop.empty()) << host.out;
   const long chatFrom = largestAfter(host.out, "CHAT from chatty at tick ");
   const long dropAt = std::atol(drop.c_str() + drop.rfind(' ') + 1);
   ASSERT_GT(chatFrom, 0) << host.out;
   ASSERT_GT(dropAt, chatFrom + 5) << host.out;

   // While chatty chatted, each honest player saw the ticker move on, and
   // it heard the chat too.
   for (const proctest::Result* player : {&first, &second})
   {
      size_t during = 0;
      for (long tick : ticksSeen(player->out))
         during += tick > chatFrom && tick <= dropAt;
      EXPECT_GE(during, size_t(dropAt - chatFrom) / 3) << player->out;
      EXPECT_GT(largestAfter(player->out, "LEAVING after "), 0) << player->out;
      EXPECT_EQ(std::string::npos, player->out.find("DROPPED")) << player->out;
   }
   for (const char* name : {"one", "two"})
      EXPECT_EQ(1u, linesWith(host.out, std::string("DROP ") + name + " [Bye]")) << host.out;
}
