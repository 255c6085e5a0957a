// A chat relay at the default rates, each player a program process of its
// own on this machine: three players chat at a human rate for five minutes
// of game time while a fourth floods the server with chat. Only the flooder
// is dropped, and both ends hear why; the others keep chatting and keep
// getting their ghost updates, and the server does not grow.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
   // Game time runs ten times faster than the clock in every program; the
   // network's rates, bounds and time-outs keep to the clock, so each second
   // of it carries the chat of ten seconds of play.
   const char* const kRelayServer =
      "enableWinConsole(true);\n"
      "$timeScale = 10;\n"
      "new SimpleNetObject(Ticker);\n"
      "$tick = 0;\n"
      "function tick() { $tick++; Ticker.setMessage(\"tick \" @ $tick); schedule(1000, 0, \"tick\"); }\n"
      // The honest players start chatting together once all three are in.
      "function GameConnection::onConnect(%client, %name) {\n"
      "   %client.name = %name;\n"
      "   %client.activateGhosting();\n"
      "   echo(\"JOIN \" @ %name @ \" at tick \" @ $tick);\n"
      "   if (%name $= \"spammer\") return;\n"
      "   $honest++;\n"
      "   if ($honest < 3) return;\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Go');\n"
      "   schedule(300000, 0, \"closeGame\");\n"
      "}\n"
      "function GameConnection::onDrop(%client, %reason) {\n"
      "   echo(\"DROP \" @ %client.name @ \" [\" @ %reason @ \"] at tick \" @ $tick);\n"
      "}\n"
      "function serverCmdChat(%client, %text) {\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Chat', %client.name, %text);\n"
      "}\n"
      // Five minutes of game time, then everyone is asked to leave.
      "function closeGame() {\n"
      "   echo(\"CLOSING at tick \" @ $tick);\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Leave');\n"
      "   schedule(30000, 0, \"quit\");\n"
      "}\n"

      "setNetPort($Game::argv2);\n"
      "tick();\n"
      "schedule(600000, 0, \"quit\");\n";

   // A player at the default rates, from the address the fourth argument
   // names (each player a host of its own). Honest players say a numbered
   // line every 1.5 s of game time; "spammer" says 20 lines every 16 ms.
   const char* const kRelayPlayer =
      "enableWinConsole(true);\n"
      "$timeScale = 10;\n"
      "$name = $Game::argv3;\n"
      "$Pref::Net::BindAddress = $Game::argv4;\n"
      "$spammer = $name $= \"spammer\";\n"
      "setNetPort(0);\n"
      "function GameConnection::onConnectionAccepted(%this) {\n"
      "   echo(\"ACCEPTED\");\n"
      "   if ($spammer) schedule(200, 0, \"chatter\");\n"
      "}\n"
      "function clientCmdGo() { chatter(); }\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) { echo(\"REJECTED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { echo(\"TIMED OUT\"); quit(); }\n"
      "function GameConnection::onConnectionDropped(%this, %reason) { echo(\"DROPPED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectionError(%this, %text) { echo(\"ERROR \" @ %text); quit(); }\n"
      "function chatter() {\n"
      "   if ($spammer) {\n"
      "      for (%i = 0; %i < 20; %i++) commandToServer('Chat', \"spam \" @ $sent++);\n"
      "      schedule(16, 0, \"chatter\");\n"
      "      return;\n"
      "   }\n"
      "   commandToServer('Chat', $sent++);\n"
      "   schedule(1500, 0, \"chatter\");\n"
      "}\n"
      // The number of lines heard from each player, and the last one.
      "function clientCmdChat(%from, %text) {\n"
      "   $heard[%from]++;\n"
      "   $last[%from] = %text;\n"
      "}\n"
      "function heardFrom(%who) { echo(\"HEARD \" @ %who @ \" \" @ ($heard[%who] + 0) @ \" last \" @ $last[%who]); }\n"
      "function clientCmdLeave() {\n"
      "   echo(\"SENT \" @ $sent);\n"
      "   heardFrom(\"one\"); heardFrom(\"two\"); heardFrom(\"three\"); heardFrom(\"spammer\");\n"
      "   ServerConnection.delete(\"Bye\");\n"
      "   quit();\n"
      "}\n"
      "%c = new GameConnection(ServerConnection);\n"
      "%c.setConnectArgs($name);\n"
      "%c.connect(\"IP:127.0.0.1:\" @ $Game::argv2);\n"
      "schedule(600000, 0, \"quit\");\n";


   // The number after "text" on the last line that starts with it (-1: none).
   long numberAfter(const std::string& output, const std::string& text)
   {
      const std::string line = proctest::lastLine(output, text);
      return line.empty() ? -1 : std::atol(line.c_str() + text.size());
   }

   // The ticks a player saw, in order.
   std::vector<long> relayTicksSeen(const std::string& text)
   {
      std::vector<long> ticks;
      for (const std::string& l : proctest::lines(text))
         if (l.rfind("Got message: tick ", 0) == 0)
            ticks.push_back(std::atol(l.c_str() + 18));
      return ticks;
   }
}

TEST(NetworkProgram, AChatFlooderIsDroppedAloneWhileThreePlayersChatOn)
{
   testutil::ScopedTempDir dir;
   const std::string port = std::to_string(nettest::freeUdpPort());
   testutil::writeFile("server.cs", kRelayServer);
   testutil::writeFile("player.cs", kRelayPlayer);
   proctest::Running server;
   ASSERT_TRUE(server.start(dir.path(), {"server.cs", port}));
   ASSERT_TRUE(server.waitFor("UDP initialized on port " + port, 20000)) << server.out();

   const char* const honest[] = {"one", "two", "three"};
   const char* const addresses[] = {"127.0.0.1", "127.0.0.3", "127.0.0.4"};
   proctest::Running players[3];
   for (int i = 0; i < 3; i++)
   {
      ASSERT_TRUE(players[i].start(dir.path(), {"player.cs", port, honest[i], addresses[i]}));
      ASSERT_TRUE(server.waitFor(std::string("JOIN ") + honest[i], 20000)) << server.out() << players[i].out();
   }
   for (proctest::Running& player : players)
      ASSERT_TRUE(player.waitFor("Got message: tick", 20000)) << player.out();

   // The flood starts a little into the game; the server's size is taken
   // once it is over, and again at the end.
   proctest::Running spammer;
   ASSERT_TRUE(spammer.start(dir.path(), {"player.cs", port, "spammer", "127.0.0.2"}));
   proctest::Result flooded = spammer.finish(60000);
   ASSERT_TRUE(server.waitFor("DROP spammer", 20000)) << server.out() << flooded.out;
   const long afterFlood = server.residentKilobytes();
   long peak = afterFlood;
   while (!server.waitFor("CLOSING at tick", 500))
   {
      peak = std::max(peak, server.residentKilobytes());
      ASSERT_LT(server.out().size(), 1u << 20) << "the server never closed the game";
   }
   proctest::Result results[3] = {players[0].finish(60000), players[1].finish(60000), players[2].finish(60000)};
   proctest::Result host = server.finish(60000);
   std::string everything = host.out + flooded.out;
   for (const proctest::Result& r : results)
      everything += r.out;
   ASSERT_FALSE(flooded.timedOut || host.timedOut || results[0].timedOut || results[1].timedOut ||
                results[2].timedOut)
      << everything;

   // The flooder alone was dropped, with the reason on both sides.
   EXPECT_TRUE(proctest::hasLine(flooded.out, "DROPPED Too many events sent")) << flooded.out;
   EXPECT_FALSE(proctest::lastLine(host.out, "DROP spammer [Too many events sent] at tick ").empty()) << host.out;
   for (const char* name : honest)
      EXPECT_FALSE(proctest::lastLine(host.out, std::string("DROP ") + name + " [Bye] at tick ").empty()) << host.out;
   EXPECT_EQ(std::string::npos, host.out.find("Too many events waiting")) << host.out;

   // Five minutes of game time: 300 ticks, a line every 1.5 s from each
   // player, and every line heard by every player to the last few.
   const long closing = numberAfter(host.out, "CLOSING at tick ");
   EXPECT_GE(closing, 295) << host.out;
   for (int i = 0; i < 3; i++)
   {
      const std::string& out = results[i].out;
      EXPECT_EQ(std::string::npos, out.find("DROPPED")) << out;
      std::vector<long> ticks = relayTicksSeen(out);
      ASSERT_FALSE(ticks.empty()) << out;
      EXPECT_GE(ticks.back(), closing - 5) << out;
      // The ticker moved on for them all along, through the flood too.
      for (size_t t = 1; t < ticks.size(); t++)
         EXPECT_LE(ticks[t] - ticks[t - 1], 20) << "between ticks " << ticks[t - 1] << " and " << ticks[t];
      EXPECT_GE(numberAfter(out, "SENT "), 150) << out;
      for (int from = 0; from < 3; from++)
      {
         const long sent = numberAfter(results[from].out, "SENT ");
         const std::string heard = proctest::lastLine(out, std::string("HEARD ") + honest[from] + " ");
         long count = std::atol(heard.c_str() + 7 + std::strlen(honest[from]));
         // The last few lines may still be on the way when the game closes.
         EXPECT_GE(count, sent - 8) << honest[i] << " heard " << heard << " of " << sent;
      }
   }

   // The server did not grow once the flood was over (the bound leaves
   // room for what the sanitizers hold back of freed memory).
   EXPECT_LT(peak - afterFlood, 32 * 1024) << "kB grown: " << peak - afterFlood;
}
