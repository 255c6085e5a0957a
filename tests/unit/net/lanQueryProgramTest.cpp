// A LAN query as a game plays it: two game-server processes, each in a
// network namespace of its own joined by a bridge, and a client process that
// finds both by broadcast, pings and queries them, and lists them.
#include "unit/game/processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <string>

TEST(NetworkProgram, LanQueryFindsTwoServerProcesses)
{
   // Runs a command that does nothing in a new network namespace. A nonzero exit means this
   // machine or user cannot make one, so the test is skipped, not failed.
   if (proctest::run(".", {"-n", "true"}, "", 10000, "/usr/bin/unshare").exitCode != 0)
      GTEST_SKIP() << "network namespaces cannot be made here";
   testutil::ScopedTempDir dir;
   // The server's number, argv2, goes into its name, mission and player count, so each answer can
   // be traced to its process. BindAddress has to be set before setNetPort opens the port.
   testutil::writeFile("server.cs",
                       "enableWinConsole(true);\n"
                       "$Pref::Net::BindAddress = \"0.0.0.0\";\n"
                       "$Pref::Server::Name = \"Server \" @ $Game::argv2;\n"
                       "$Server::GameType = \"Race\";\n"
                       "$Server::MissionType = \"Sprint\";\n"
                       "$Server::MissionName = \"Arena\" @ $Game::argv2 @ \".mis\";\n"
                       "$Server::PlayerCount = $Game::argv2;\n"
                       "$Pref::Server::MaxPlayers = 8;\n"
                       "$Server::Dedicated = true;\n"
                       "function onServerInfoQuery() { return \"Playing \" @ $Server::MissionName; }\n"
                       "allowConnections(true);\n"
                       "setNetPort($Game::argv3);\n"
                       "schedule(30000, 0, \"quit\");\n");
   // Results are read only at "done", when the list is complete; setServerInfo copies one entry at
   // a time into $ServerInfo. The 20 second quit covers a query that never finishes.
   testutil::writeFile("client.cs",
                       "enableWinConsole(true);\n"
                       "$Pref::Net::BindAddress = \"10.77.0.1\";\n"
                       "setNetPort(0);\n"
                       "function onServerQueryStatus(%status, %text, %value) {\n"
                       "   echo(\"STATUS \" @ %status @ \" \" @ %text);\n"
                       "   if (%status !$= \"done\") return;\n"
                       "   for (%i = 0; %i < getServerCount(); %i++) {\n"
                       "      setServerInfo(%i);\n"
                       "      echo(\"FOUND \" @ $ServerInfo::Name @ \" at \" @ $ServerInfo::Address @ \" on \" @\n"
                       "           $ServerInfo::MissionName @ \" with \" @ $ServerInfo::PlayerCount @ \" players: \" @\n"
                       "           $ServerInfo::State);\n"
                       "   }\n"
                       "   quit();\n"
                       "}\n"
                       "queryLanServers($Game::argv2, 0, \"\", \"\", 0, 255, 16, 0, 0, 0, 0);\n"
                       "schedule(20000, 0, \"quit\");\n");
   // The shell script itself runs inside a fresh namespace, and receives the program, the
   // directory of the scripts and the port. The 60 second limit is longer than the 30 and 20
   // seconds after which the game scripts quit.
   proctest::Result r = proctest::run(
      ".", {"-n", "sh", VELMIRA_TEST_SOURCE_DIR "/unit/net/lanNamespaces.sh", proctest::programPath(), dir.path(), "28050"},
      "", 60000, "/usr/bin/unshare");
   ASSERT_FALSE(r.timedOut) << r.out << r.err;
   EXPECT_TRUE(proctest::hasLine(r.out, "STATUS start Querying LAN servers")) << r.out << r.err;
   // A count of exactly 2 also rules out one server being listed twice.
   EXPECT_TRUE(proctest::hasLine(r.out, "STATUS done 2 servers found.")) << r.out << r.err;
   // For number 2 the mission is set to "Arena2.mis". The MissionName field comes back as
   // "Arena2", without the extension, while the state text keeps it because onServerInfoQuery
   // returns the variable unchanged.
   EXPECT_TRUE(proctest::hasLine(r.out, "FOUND Server 2 at IP:10.77.0.2:28050 on Arena2 with 2 players: Playing Arena2.mis"))
      << r.out;
   // Both servers use port 28050, so the address is what tells them apart.
   EXPECT_TRUE(proctest::hasLine(r.out, "FOUND Server 3 at IP:10.77.0.3:28050 on Arena3 with 3 players: Playing Arena3.mis"))
      << r.out;
}
