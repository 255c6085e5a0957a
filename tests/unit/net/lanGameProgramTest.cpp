// A small networked game played by separate program processes on one
// machine with default settings: a server with room for two players, three
// clients that find it with a LAN query and join, the third kicked from
// onConnect because the server is full, and one player deleting a ghost it
// no longer wants while the server keeps changing it.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
   const char* const kLanGameServer =
      "enableWinConsole(true);\n"
      "$Pref::Server::Name = \"Velmira Arena\";\n"
      "$Server::GameType = \"Arena\";\n"
      "$Server::MissionType = \"Tag\";\n"
      "$Server::MissionName = \"Pit.mis\";\n"
      "$Pref::Server::MaxPlayers = 2;\n"
      "$Server::PlayerCount = 0;\n"
      "function onServerInfoQuery() { return $Server::PlayerCount @ \" playing\"; }\n"
      "$Bans = new BanList();\n"
      "$Bans.add(666, \"IP:10.66.6.6:28000\", -1);\n"
      "new SimpleNetObject(Banner);\n"
      "new SimpleNetObject(Score);\n"
      "Banner.setMessage(\"Banner: welcome\");\n"
      "Score.setMessage(\"Score: 0 - 0\");\n"
      "function GameConnection::onConnectRequest(%client, %address, %name) {\n"
      "   if ($Bans.isBanned(0, %address)) return \"Banned\";\n"
      "   return \"\";\n"
      "}\n"
      "function GameConnection::onConnect(%client, %name) {\n"
      "   %client.playerName = %name;\n"
      "   if ($Server::PlayerCount >= $Pref::Server::MaxPlayers) {\n"
      "      echo(\"KICK \" @ %name);\n"
      "      %client.delete(\"Server full\");\n"
      "      return;\n"
      "   }\n"
      "   $Server::PlayerCount++;\n"
      "   echo(\"JOIN \" @ %name);\n"
      "   %client.activateGhosting();\n"
      "}\n"
      "function GameConnection::onGhostAlwaysObjectsReceived(%client) {\n"
      "   $ready++;\n"
      "   commandToClient(%client, 'Ready', %client.getGhostID(Banner));\n"
      "   roundTwo();\n"
      "}\n"
      "function serverCmdGhostGone(%client) {\n"
      "   echo(\"GHOST GONE at \" @ %client.playerName);\n"
      "   $ghostGone = true;\n"
      "   roundTwo();\n"
      "}\n"
      "function roundTwo() {\n"
      "   if (!$ghostGone || $ready < 2 || $roundTwo) return;\n"
      "   $roundTwo = true;\n"
      "   Banner.setMessage(\"Banner: round two\");\n"
      "   Score.setMessage(\"Score: 1 - 0\");\n"
      "   schedule(2000, 0, \"sayBye\");\n"
      "}\n"
      "function sayBye() {\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Bye');\n"
      "}\n"
      "function GameConnection::onDrop(%client, %reason) {\n"
      "   echo(\"DROP \" @ %client.playerName @ \" [\" @ %reason @ \"]\");\n"
      "   if (%reason $= \"Server full\") return;\n"
      "   $Server::PlayerCount--;\n"
      "   if ($roundTwo && $Server::PlayerCount == 0) schedule(200, 0, \"quit\");\n"
      "}\n"
      "setNetPort($Game::argv2);\n"
      "setNetPort($Game::argv2);\n"
      "schedule(90000, 0, \"quit\");\n";

   // Takes the server's port as argv2, the player's name as argv3 and, for the player that deletes
   // its banner, "drop" as argv4. Callbacks drive the rest: the "done" status selects server 0,
   // which fills $ServerInfo, and the address found there is used to connect. The server sends the
   // banner's ghost index with Ready, and resolveGhostID turns it into this client's own object to
   // delete; GhostGone then lets the server start round two. Each failure callback prints its line
   // and quits, so a failed client ends at once and leaves its reason in the output.
   const char* const kLanGameClient =
      "enableWinConsole(true);\n"
      "$name = $Game::argv3;\n"
      "$dropBanner = $Game::argv4 $= \"drop\";\n"
      "setNetPort(0);\n"
      "function onServerQueryStatus(%status, %text, %value) {\n"
      "   if (%status !$= \"done\") return;\n"
      "   echo(\"QUERY \" @ %text);\n"
      "   if (getServerCount() < 1) { quit(); return; }\n"
      "   setServerInfo(0);\n"
      "   echo(\"FOUND \" @ $ServerInfo::Name @ \" at \" @ $ServerInfo::Address @ \": \" @ $ServerInfo::State);\n"
      "   %conn = new GameConnection(ServerConnection);\n"
      "   %conn.setConnectArgs($name);\n"
      "   %conn.connect($ServerInfo::Address);\n"
      "}\n"
      "function GameConnection::onConnectionAccepted(%this) { echo(\"ACCEPTED\"); }\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) { echo(\"REJECTED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { echo(\"TIMED OUT\"); quit(); }\n"
      "function GameConnection::onConnectionDropped(%this, %reason) { echo(\"DROPPED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectionError(%this, %text) { echo(\"ERROR \" @ %text); quit(); }\n"
      "function clientCmdReady(%bannerIndex) {\n"
      "   echo(\"READY with \" @ ServerConnection.getGhostsActive() @ \" ghosts\");\n"
      "   if (!$dropBanner) return;\n"
      "   ServerConnection.resolveGhostID(%bannerIndex).delete();\n"
      "   echo(\"DELETED the banner: \" @ ServerConnection.getGhostsActive() @ \" ghosts\");\n"
      "   commandToServer('GhostGone');\n"
      "}\n"
      "function clientCmdBye() { schedule(500, 0, \"leave\"); }\n"
      "function leave() {\n"
      "   echo(\"LEAVING with \" @ ServerConnection.getGhostsActive() @ \" ghosts\");\n"
      "   ServerConnection.delete(\"Bye\");\n"
      "   quit();\n"
      "}\n"
      "queryLanServers($Game::argv2, 0, \"\", \"\", 0, 255, 16, 0, 0, 0, 0);\n"
      "schedule(90000, 0, \"quit\");\n";

   // Counts whole lines equal to the given one, so a repeated callback shows: two lines "KICK
   // three" give 2, where a test for presence would still pass. A longer line that merely contains
   // the text adds nothing.
   size_t countLines(const std::string& text, const std::string& line)
   {
      size_t count = 0;
      for (const std::string& l : proctest::lines(text))
         count += l == line;
      return count;
   }
}

TEST(NetworkProgram, LanGameWithAPlayerLimitAndADeletedGhost)
{
   // Declared before the processes, so it is destroyed after them and their working directory
   // outlasts them.
   testutil::ScopedTempDir dir;
   testutil::writeFile("server.cs", kLanGameServer);
   testutil::writeFile("client.cs", kLanGameClient);
   // The port is picked at run time and kept as text, because it goes into the command lines and
   // into the expected output.
   const std::string port = std::to_string(nettest::freeUdpPort());

   proctest::Running server;
   ASSERT_TRUE(server.start(dir.path(), {"server.cs", port}));
   // A client sends its LAN query as soon as its script runs and quits if no server answers, so
   // the port has to be open before the first client starts.
   ASSERT_TRUE(server.waitFor("UDP initialized on port " + port, 20000)) << server.out();
   proctest::Running one, two, three;
   ASSERT_TRUE(one.start(dir.path(), {"client.cs", port, "one", "drop"}));
   ASSERT_TRUE(server.waitFor("JOIN one", 20000)) << server.out() << one.out();
   // The banner's ghost must be gone before player two starts, since two's arrival completes the
   // conditions for round two. If the banner changed earlier, player one could still print its new
   // message and the check for its absence would fail.
   ASSERT_TRUE(one.waitFor("DELETED the banner", 20000)) << one.out();
   ASSERT_TRUE(two.start(dir.path(), {"client.cs", port, "two"}));
   ASSERT_TRUE(server.waitFor("JOIN two", 20000)) << server.out() << two.out();
   // Started once two players are counted, so that the limit is reached. The 2000 ms before Bye
   // and the 500 ms before a client leaves keep both players in while this one queries and gets
   // kicked.
   ASSERT_TRUE(three.start(dir.path(), {"client.cs", port, "three"}));
   // The kicked client ends first and the server last, because it quits only after both players
   // have left. Each wait is shorter than the scripts' own 90 second limit, so a stuck process is
   // reported as timed out.
   proctest::Result kicked = three.finish(30000);
   proctest::Result first = one.finish(30000);
   proctest::Result second = two.finish(30000);
   proctest::Result host = server.finish(30000);
   const std::string everything = host.out + first.out + second.out + kicked.out;
   ASSERT_FALSE(kicked.timedOut || first.timedOut || second.timedOut || host.timedOut) << everything;

   // Every client found the server on this machine through the LAN query.
   const std::string found = "FOUND Velmira Arena at IP:127.0.0.1:" + port + ": ";
   // The state text comes from onServerInfoQuery at the moment of each query. The values 0, 1 and
   // 2 therefore also confirm that each client looked after the one before it had been counted.
   EXPECT_TRUE(proctest::hasLine(first.out, found + "0 playing")) << first.out;
   EXPECT_TRUE(proctest::hasLine(second.out, found + "1 playing")) << second.out;
   EXPECT_TRUE(proctest::hasLine(kicked.out, found + "2 playing")) << kicked.out;
   // The server said once that only this machine can reach it.
   EXPECT_EQ(1u, countLines(host.out, "Server port " + port +
                                         " is on 127.0.0.1 only: LAN clients on other machines will not see this "
                                         "server. Set $Pref::Net::BindAddress (\"0.0.0.0\" for every interface) "
                                         "before setNetPort to be seen."))
      << host.out;

   // The third player was told at once, and joined once.
   EXPECT_EQ(1u, countLines(host.out, "KICK three")) << host.out;
   // The name is there because onConnect stores playerName before it checks the limit; the reason
   // is the text given to delete.
   EXPECT_EQ(1u, countLines(host.out, "DROP three [Server full]")) << host.out;
   EXPECT_TRUE(proctest::hasLine(kicked.out, "DROPPED Server full")) << kicked.out;
   EXPECT_EQ(1u, countLines(kicked.out, "Sending Connect Request")) << kicked.out;
   EXPECT_FALSE(proctest::hasLine(kicked.out, "TIMED OUT")) << kicked.out;

   // The player who deleted the banner sees the score change but not the
   // banner's; the other sees both; both leave as they meant to.
   EXPECT_TRUE(proctest::hasLine(first.out, "READY with 2 ghosts")) << first.out;
   // The two ghosts are Banner and Score, so deleting one locally leaves 1.
   EXPECT_TRUE(proctest::hasLine(first.out, "DELETED the banner: 1 ghosts")) << first.out;
   EXPECT_TRUE(proctest::hasLine(first.out, "Got message: Score: 1 - 0")) << first.out;
   // This absence means something because roundTwo changes Banner just before Score, and the line
   // above shows that the Score change did arrive.
   EXPECT_FALSE(proctest::hasLine(first.out, "Got message: Banner: round two")) << first.out;
   // Still 1 after round two: the server's change to Banner did not bring the deleted ghost back.
   EXPECT_TRUE(proctest::hasLine(first.out, "LEAVING with 1 ghosts")) << first.out;
   EXPECT_TRUE(proctest::hasLine(second.out, "Got message: Banner: round two")) << second.out;
   EXPECT_TRUE(proctest::hasLine(second.out, "Got message: Score: 1 - 0")) << second.out;
   EXPECT_TRUE(proctest::hasLine(second.out, "LEAVING with 2 ghosts")) << second.out;
   EXPECT_EQ(1u, countLines(host.out, "GHOST GONE at one")) << host.out;
   // The reason is what the client's leave function passed to delete, carried across to the
   // server's onDrop.
   EXPECT_TRUE(proctest::hasLine(host.out, "DROP one [Bye]")) << host.out;
   EXPECT_TRUE(proctest::hasLine(host.out, "DROP two [Bye]")) << host.out;

   // No connection ended in a packet error.
   for (const char* bad : {"Invalid packet", "ERROR ", "packet error", "Packet Error"})
      EXPECT_EQ(std::string::npos, everything.find(bad)) << bad << "\n" << everything;
}
