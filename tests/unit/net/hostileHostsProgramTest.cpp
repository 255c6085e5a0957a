// Hostile hosts beside honest players, each a program process of its own on
// this machine: a hostile peer program (hostilePeer.py) floods a game server
// with handshakes, challenge requests or stray datagrams from one or many
// addresses on 127.0.0.x, while two players play and new players join. The
// server keeps its connections per address and its waiting connections
// within their bounds, grows little, prints few lines, and every player
// keeps its ghost updates. A quiet peer shows what the players get when
// nobody floods.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include "console/consoleObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// Named apart: the unit tests are built several files to one unit.
namespace floodtest
{
   // A server without a player cap, as a game's default server is: every
   // client is ghosted a ticker whose message changes every 100 ms, and
   // hears of every join. Every 250 ms it prints its clients and the most
   // that one host holds. "closer" ends the game. A client's queue of
   // events is bounded at an eighth of the default, so that a flood that
   // fills the queues of the honest players does so within its ten
   // seconds, not after eighty.
   const char* const kFloodedServer =
      "enableWinConsole(true);\n"
      "$pref::Net::MaxQueuedEvents = 2048;\n"
      "new SimpleNetObject(Ticker);\n"
      "$tick = 0;\n"
      "function tick() { $tick++; Ticker.setMessage(\"tick \" @ $tick); schedule(100, 0, \"tick\"); }\n"
      "function report() {\n"
      "   %most = 0;\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++) {\n"
      "      %host = getWord(strreplace(ClientGroup.getObject(%i).getAddress(), \":\", \" \"), 1);\n"
      "      %held[%host]++;\n"
      "      if (%held[%host] > %most) %most = %held[%host];\n"
      "   }\n"
      "   echo(\"CLIENTS \" @ ClientGroup.getCount() @ \" MOST \" @ %most);\n"
      "   schedule(250, 0, \"report\");\n"
      "}\n"
      "function GameConnection::onConnect(%client, %name) {\n"
      "   %client.name = %name;\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Joined', %name);\n"
      "   %client.activateGhosting();\n"
      "   if (%name $= \"hostile\") return;\n"
      "   echo(\"JOIN \" @ %name);\n"
      "   if (%name $= \"closer\") closeGame();\n"
      "}\n"
      "function closeGame() {\n"
      "   echo(\"CLOSING at tick \" @ $tick);\n"
      "   for (%i = 0; %i < ClientGroup.getCount(); %i++)\n"
      "      commandToClient(ClientGroup.getObject(%i), 'Leave');\n"
      "   schedule(3000, 0, \"quit\");\n"
      "}\n"
      "function GameConnection::onDrop(%client, %reason) {\n"
      "   if (%client.name !$= \"hostile\") echo(\"DROP \" @ %client.name @ \" [\" @ %reason @ \"]\");\n"
      "}\n"
      "setNetPort($Game::argv2);\n"
      "tick();\n"
      "report();\n"
      "schedule(120000, 0, \"quit\");\n";

   // A player named by the third argument, on the server at the port the
   // second names. "hostile" is the client the hostile peer learns its
   // connect request from.
   const char* const kPlayer =
      "enableWinConsole(true);\n"
      "setNetPort(0);\n"
      "function GameConnection::onConnectionAccepted(%this) { echo(\"ACCEPTED\"); }\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) { echo(\"REJECTED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { echo(\"TIMED OUT\"); quit(); }\n"
      "function GameConnection::onConnectionDropped(%this, %reason) { echo(\"DROPPED \" @ %reason); quit(); }\n"
      "function GameConnection::onConnectionError(%this, %text) { echo(\"ERROR \" @ %text); quit(); }\n"
      "function clientCmdJoined(%name) { }\n"
      "function clientCmdLeave() { echo(\"LEAVING\"); ServerConnection.delete(\"Bye\"); quit(); }\n"
      "%c = new GameConnection(ServerConnection);\n"
      "%c.setConnectArgs($Game::argv3);\n"
      "%c.connect(\"IP:127.0.0.1:\" @ $Game::argv2);\n"
      "schedule(100000, 0, \"quit\");\n";


   bool startsWith(const std::string& text, const std::string& prefix)
   {
      return text.rfind(prefix, 0) == 0;
   }

   // The ticks a player saw, in order.
   std::vector<long> ticksSeen(const std::string& text)
   {
      std::vector<long> ticks;
      for (const std::string& l : proctest::lines(text))
         if (startsWith(l, "Got message: tick "))
            ticks.push_back(std::atol(l.c_str() + 18));
      return ticks;
   }

   // The largest of the numbers that follow word in the report lines.
   long largestReported(const std::string& text, const std::string& word)
   {
      long largest = -1;
      for (const std::string& l : proctest::lines(text))
      {
         size_t at = l.find(" " + word + " ");
         if (startsWith(l, "CLIENTS ") && at != std::string::npos)
            largest = std::max(largest, std::atol(l.c_str() + at + word.size() + 2));
      }
      return largest;
   }

   size_t linesWith(const std::string& text, const std::string& part)
   {
      size_t count = 0;
      for (const std::string& l : proctest::lines(text))
         count += l.find(part) != std::string::npos;
      return count;
   }

   struct Flood
   {
      const char* name;
      std::vector<std::string> args;   // the hostile peer's, after the server port
      long mostPerHost;                // the most connections one host may hold
      long mostClients;                // the most clients in all (5 players beside)
   };

   // Each flood lasts 10 s (12 s for the one whose hosts renew their silent
   // handshakes at 8 a second each). Handshakes from many addresses come at
   // a set rate: faster, they would overflow the server's socket buffer and
   // the new player's own datagrams would be lost with the flood's, which
   // no bound of the server can help. Handshakes again and again from three
   // ports each replace their port's connection: every acceptance is a join
   // the server tells every player of (hundreds a second, unless bounded).
   const Flood kFloods[] = {
      {"Quiet", {"--mode", "quiet"}, 5, 5},
      {"OneAddressHandshakesWithOneEmptyDataPacket", {"--mode", "handshakes", "--data", "once"}, 8, 5 + 8},
      {"OneAddressHandshakesAnsweringAsClients", {"--mode", "handshakes", "--data", "ack"}, 16, 5 + 16},
      {"ChallengeRequests", {"--mode", "challenges"}, 5, 5},
      {"OneByteDatagramsOfEveryType", {"--mode", "bytes"}, 5, 5},
      {"EightAddressesRenewingSilentHandshakes",
       {"--mode", "handshakes", "--hosts", "8", "--rate", "64", "--seconds", "12"},
       8,
       5 + 32},
      {"TwoHundredAddressesAtAThousandHandshakesASecond",
       {"--mode", "handshakes", "--hosts", "200", "--rate", "1000"},
       8,
       5 + 32},
      {"ThreeSocketsHandshakingAgainAndAgain", {"--mode", "rehandshakes", "--sockets", "3"}, 5, 5 + 3},
   };

   std::string floodName(const ::testing::TestParamInfo<Flood>& info)
   {
      return info.param.name;
   }

   // Waits for a player's join on the server and its first ghost update.
   ::testing::AssertionResult joins(proctest::Running& server, proctest::Running& player, const std::string& name)
   {
      if (!server.waitFor("JOIN " + name, 20000) || !player.waitFor("Got message: tick", 20000))
         return ::testing::AssertionFailure() << name << " did not join:\n" << player.out();
      return ::testing::AssertionSuccess();
   }
}


class HostileHosts : public ::testing::TestWithParam<floodtest::Flood>
{
};

// The server holds each flood within its bounds while two players play on,
// one joins during the flood and one after it: connections per host and in
// all, less than 32 MB of growth, and at most a few of the server's own
// lines a second (the old server printed a line per datagram, and a flood
// of handshakes from many addresses shut out every new player).
TEST_P(HostileHosts, TheServerHoldsAndThePlayersPlayOn)
{
   const floodtest::Flood& flood = GetParam();
   testutil::ScopedTempDir dir;
   testutil::writeFile("server.cs", floodtest::kFloodedServer);
   testutil::writeFile("player.cs", floodtest::kPlayer);
   const std::string port = std::to_string(nettest::freeUdpPort());

   proctest::Running server, one, two;
   ASSERT_TRUE(server.start(dir.path(), {"server.cs", port}));
   ASSERT_TRUE(server.waitFor("UDP initialized on port " + port, 20000)) << server.out();
   ASSERT_TRUE(one.start(dir.path(), {"player.cs", port, "one"}));
   ASSERT_TRUE(floodtest::joins(server, one, "one"));
   ASSERT_TRUE(two.start(dir.path(), {"player.cs", port, "two"}));
   ASSERT_TRUE(floodtest::joins(server, two, "two"));
   const long before = server.residentKilobytes();
   long peak = before;

   std::vector<std::string> args = {"python3", std::string(VELMIRA_TEST_SOURCE_DIR) + "/unit/net/hostilePeer.py",
                                    "--server-port", port};
   args.insert(args.end(), flood.args.begin(), flood.args.end());
   proctest::Running hostile;
   ASSERT_TRUE(hostile.start(dir.path(), args, "", "/usr/bin/env"));
   if (std::string(flood.args[1]).find("handshakes") != std::string::npos)
   {
      // The hostile peer learns a real client's connect request first.
      ASSERT_TRUE(hostile.waitFor("DECOY ", 20000) && hostile.waitFor("\n", 20000)) << hostile.out() << hostile.err();
      std::string decoyPort = proctest::lastLine(hostile.out(), "DECOY ").substr(6);
      proctest::Running decoy;
      ASSERT_TRUE(decoy.start(dir.path(), {"player.cs", decoyPort, "hostile"}));
      bool learned = hostile.waitFor("LEARNED ", 20000);
      proctest::Result decoyed = decoy.finish(learned ? 0 : 20000);
      ASSERT_TRUE(learned) << "decoy port [" << decoyPort << "]\n"
                           << hostile.out() << hostile.err() << decoyed.out << decoyed.err;
   }

   // Until the flood ends or the time is up: the server's size is sampled.
   bool done = false;
   auto watch = [&](int milliseconds) {
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
      while (!done && std::chrono::steady_clock::now() < end)
      {
         done = hostile.waitFor("HOSTILE ", 20);
         peak = std::max(peak, server.residentKilobytes());
      }
   };

   // A player joins while the flood goes on.
   watch(3000);
   ASSERT_FALSE(done) << hostile.out();
   proctest::Running during;
   ASSERT_TRUE(during.start(dir.path(), {"player.cs", port, "during"}));
   EXPECT_TRUE(floodtest::joins(server, during, "during"));
   watch(120000);
   proctest::Result flooded = hostile.finish(20000);
   ASSERT_TRUE(done) << flooded.out << flooded.err;
   peak = std::max(peak, server.residentKilobytes());

   // And one after it.
   proctest::Running after;
   ASSERT_TRUE(after.start(dir.path(), {"player.cs", port, "after"}));
   EXPECT_TRUE(floodtest::joins(server, after, "after"));

   proctest::Running closer;
   ASSERT_TRUE(closer.start(dir.path(), {"player.cs", port, "closer"}));
   std::vector<proctest::Result> players;
   for (proctest::Running* player : {&one, &two, &during, &after})
      players.push_back(player->finish(30000));
   proctest::Result host = server.finish(30000);
   proctest::Result closed = closer.finish(30000);
   ASSERT_FALSE(host.timedOut) << host.out;
   const std::string summary = proctest::lastLine(flooded.out, "HOSTILE ");

   // The bounds: connections per host and in all, memory, lines.
   EXPECT_LE(floodtest::largestReported(host.out, "MOST"), flood.mostPerHost) << summary << "\n" << host.out;
   EXPECT_LE(floodtest::largestReported(host.out, "CLIENTS"), flood.mostClients) << summary << "\n" << host.out;
   EXPECT_LT(peak - before, 32 * 1024) << "kB grown: " << peak - before << "; " << summary;
   size_t ownLines = 0;
   for (const std::string& l : proctest::lines(host.out))
      ownLines += !floodtest::startsWith(l, "CLIENTS ") && !floodtest::startsWith(l, "JOIN ") && !floodtest::startsWith(l, "DROP ") &&
                  !floodtest::startsWith(l, "CLOSING ");
   EXPECT_LT(double(ownLines), 40.0 + 4.0 * host.seconds) << summary << "\n" << host.out;
   std::printf("%s; the server grew %ld kB and printed %zu lines of its own in %.0f s\n", summary.c_str(),
               peak - before, ownLines, host.seconds);
   EXPECT_LE(floodtest::linesWith(host.out, "Got Connect challenge Request from"), 3u + size_t(host.seconds / 5)) << host.out;
   // A count of challenge requests while the flood goes on (most of them
   // the flood's) names the flood's host, whoever asked first.
   for (const std::string& l : proctest::lines(host.out))
   {
      if (flood.args[1] == std::string("challenges") && std::atol(l.c_str()) > 100 &&
          l.find("more like this") != std::string::npos && l.find("Got Connect challenge Request") != std::string::npos)
      {
         EXPECT_NE(std::string::npos, l.find(" from IP:127.0.0.2: Got Connect challenge Request from IP:127.0.0.2:"))
            << l;
      }
   }

   // Every player played to the end and left as it meant to.
   const long closing = std::atol(proctest::lastLine(host.out, "CLOSING at tick ").c_str() + 16);
   ASSERT_GT(closing, 0) << host.out;
   const char* names[] = {"one", "two", "during", "after"};
   for (size_t i = 0; i < players.size(); i++)
   {
      SCOPED_TRACE(names[i]);
      const proctest::Result& player = players[i];
      std::vector<long> ticks = floodtest::ticksSeen(player.out);
      ASSERT_FALSE(ticks.empty()) << player.out;
      EXPECT_GE(ticks.back(), closing - 10) << player.out;
      long gap = 0;
      for (size_t t = 1; t < ticks.size(); t++)
         gap = std::max(gap, ticks[t] - ticks[t - 1]);
      EXPECT_LE(gap, 30) << "ticks missed in a row; " << summary;
      std::printf("  %s saw %zu ticks, %ld at most missed in a row\n", names[i], ticks.size(), gap);
      EXPECT_TRUE(proctest::hasLine(player.out, "LEAVING")) << player.out;
      EXPECT_EQ(std::string::npos, player.out.find("DROPPED")) << player.out;
      EXPECT_EQ(1u, floodtest::linesWith(host.out, std::string("DROP ") + names[i] + " [Bye]")) << host.out;
   }
   EXPECT_TRUE(proctest::hasLine(host.out, "JOIN closer")) << host.out;
   (void)closed;
}

INSTANTIATE_TEST_SUITE_P(NetworkFloods, HostileHosts, ::testing::ValuesIn(floodtest::kFloods), floodtest::floodName);

namespace downloadfloodtest
{
   // Asks for a big file from many connections of one host, or of a few,
   // while two players play: each file the server sends holds an open file
   // and the chunks in flight, and a host's requests past its bound wait.
   const char* const kFile = "data/big.ogg";
   const long kFileBytes = 16L * 1024 * 1024;

   // Starts the server (its mod path "data") at port and two players, "one"
   // and "two", each joined and ghosted.
   ::testing::AssertionResult startGameOfTwo(const std::string& folder, const std::string& port,
                                             proctest::Running& server, proctest::Running& one,
                                             proctest::Running& two)
   {
      if (!server.start(folder, {"server.cs", port}) || !server.waitFor("UDP initialized on port " + port, 20000))
         return ::testing::AssertionFailure() << server.out();
      // One after the other: the server's lines are read in order.
      if (!one.start(folder, {"player.cs", port, "one"}))
         return ::testing::AssertionFailure() << "one did not start";
      ::testing::AssertionResult joined = floodtest::joins(server, one, "one");
      if (!joined)
         return joined;
      if (!two.start(folder, {"player.cs", port, "two"}))
         return ::testing::AssertionFailure() << "two did not start";
      return floodtest::joins(server, two, "two");
   }

   // The hostile peer learns a real client's connect request first: a
   // player named "hostile" connects to its decoy.
   ::testing::AssertionResult teachHostile(proctest::Running& hostile, const std::string& folder)
   {
      if (!hostile.waitFor("DECOY ", 20000) || !hostile.waitFor("\n", 20000))
         return ::testing::AssertionFailure() << hostile.out() << hostile.err();
      std::string decoyPort = proctest::lastLine(hostile.out(), "DECOY ").substr(6);
      proctest::Running decoy;
      if (!decoy.start(folder, {"player.cs", decoyPort, "hostile"}))
         return ::testing::AssertionFailure() << "the decoy's player did not start";
      bool learned = hostile.waitFor("LEARNED ", 20000);
      proctest::Result decoyed = decoy.finish(learned ? 0 : 20000);
      if (!learned)
         return ::testing::AssertionFailure() << "decoy port [" << decoyPort << "]\n"
                                              << hostile.out() << hostile.err() << decoyed.out << decoyed.err;
      return ::testing::AssertionSuccess();
   }

   // Every player played to the game's close, missing few ticks in a row,
   // and left as it meant to.
   void expectPlayedToTheEnd(const proctest::Result& host, const std::vector<proctest::Result>& players,
                             const std::vector<std::string>& names, const std::string& summary)
   {
      const long closing = std::atol(proctest::lastLine(host.out, "CLOSING at tick ").c_str() + 16);
      ASSERT_GT(closing, 0) << host.out;
      for (size_t i = 0; i < players.size(); i++)
      {
         SCOPED_TRACE(names[i]);
         const proctest::Result& player = players[i];
         std::vector<long> ticks = floodtest::ticksSeen(player.out);
         ASSERT_FALSE(ticks.empty()) << player.out;
         EXPECT_GE(ticks.back(), closing - 10) << player.out;
         long gap = 0;
         for (size_t t = 1; t < ticks.size(); t++)
            gap = std::max(gap, ticks[t] - ticks[t - 1]);
         EXPECT_LE(gap, 30) << "ticks missed in a row; " << summary;
         EXPECT_TRUE(proctest::hasLine(player.out, "LEAVING")) << player.out;
         EXPECT_EQ(std::string::npos, player.out.find("DROPPED")) << player.out;
         EXPECT_EQ(1u, floodtest::linesWith(host.out, "DROP " + names[i] + " [Bye]")) << host.out;
      }
   }

   struct Flood
   {
      const char* name;
      int hosts;                // addresses of the hostile peer
      bool ask;                 // each connection asks for the file (false: the control form)
      const char* serverPrefs;  // script lines the server runs first
      long mostOpen;            // the most streams of the file the server may hold open at once
   };

   // 16 connections of each address, each asking once for a 16 MB file and
   // taking it as fast as the server sends it. The server sends one host 4
   // files at once, and all hosts 128 (6 in the second form); the other
   // requests wait.
   const Flood kFloods[] = {
      {"OneHostSixteenConnectionsEachAskingForABigFile", 1, true, "", 4},
      {"FourHostsPastTheBoundInAll", 4, true, "$pref::Net::MaxFileTransfers = 6;\n", 6},
      {"ControlSixteenConnectionsAskingNothing", 1, false, "", 0},
   };

   std::string floodName(const ::testing::TestParamInfo<Flood>& info)
   {
      return info.param.name;
   }

   // The program's id of an event class and the bits of an event class id:
   // the engine numbers the event classes of the game group by name. The
   // program's classes (what dumpConsoleClasses lists) are a part of this
   // test program's, which has test events of its own.
   bool programEventClassId(const std::string& folder, const std::string& name, int* id, int* bits)
   {
      testutil::writeFile("classes.cs", "enableWinConsole(true);\ndumpConsoleClasses();\nquit();\n");
      proctest::Result dumped = proctest::run(folder, {"classes.cs"});
      std::set<std::string> listed;
      for (const std::string& l : proctest::lines(dumped.out))
         if (floodtest::startsWith(l, "class "))
         {
            size_t from = l.find_first_not_of(' ', 6);
            size_t to = l.find_first_of(" {", from);
            if (from != std::string::npos)
               listed.insert(l.substr(from, to - from));
         }
      std::vector<std::string> events;
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
         if (rep->getClassType() == AbstractClassRep::NetClassTypeEvent &&
             (rep->getNetGroupMask() & AbstractClassRep::NetClassGroupGameMask) && listed.count(rep->getClassName()))
            events.push_back(rep->getClassName());
      std::sort(events.begin(), events.end());
      auto at = std::find(events.begin(), events.end(), name);
      if (at == events.end())
         return false;
      *id = int(at - events.begin());
      *bits = 0;
      while ((1u << *bits) < events.size() + 1)
         (*bits)++;
      return true;
   }
}

class HostileDownloads : public ::testing::TestWithParam<downloadfloodtest::Flood>
{
};

// Connections of one host (or of a few) each ask once for a 16 MB file
// while two players play. Each file the server sends holds an open file and
// the chunks in flight, so the server grows by less than 64 MB for each
// host (the whole file read at each request took 16 MB a connection, 256 MB
// a host); it holds at most 4
// such files for one host and its bound in all (the other requests wait),
// and the players play on.
TEST_P(HostileDownloads, TheServerHoldsOnlyTheChunksInFlight)
{
   const downloadfloodtest::Flood& flood = GetParam();
   testutil::ScopedTempDir dir;
   testutil::writeFile("server.cs", std::string(flood.serverPrefs) + "setModPaths(\"data\");\n" + floodtest::kFloodedServer);
   testutil::writeFile("player.cs", floodtest::kPlayer);
   // A sparse file: cheap to make, and read as zeros.
   std::filesystem::create_directories("data");
   {
      std::ofstream big(downloadfloodtest::kFile, std::ios::binary);
   }
   std::filesystem::resize_file(downloadfloodtest::kFile, std::uintmax_t(downloadfloodtest::kFileBytes));
   int eventId = 0, eventBits = 0;
   ASSERT_TRUE(downloadfloodtest::programEventClassId(dir.path(), "FileDownloadRequestEvent", &eventId, &eventBits));
   const std::string port = std::to_string(nettest::freeUdpPort());

   proctest::Running server, one, two;
   ASSERT_TRUE(downloadfloodtest::startGameOfTwo(dir.path(), port, server, one, two));
   const long before = server.residentKilobytes();
   long peak = before, mostOpen = 0;

   proctest::Running hostile;
   ASSERT_TRUE(hostile.start(dir.path(),
                             {"python3", std::string(VELMIRA_TEST_SOURCE_DIR) + "/unit/net/hostilePeer.py",
                              "--server-port", port, "--mode", "files", "--hosts", std::to_string(flood.hosts),
                              "--connections", "16", "--seconds", "12", "--file", flood.ask ? downloadfloodtest::kFile : "",
                              "--event-id", std::to_string(eventId), "--event-bits", std::to_string(eventBits)},
                             "", "/usr/bin/env"));
   ASSERT_TRUE(downloadfloodtest::teachHostile(hostile, dir.path()));
   bool done = false;
   auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
   while (!done && std::chrono::steady_clock::now() < end)
   {
      done = hostile.waitFor("HOSTILE ", 20);
      peak = std::max(peak, server.residentKilobytes());
      mostOpen = std::max(mostOpen, long(proctest::openFilePositions(server.pid(), "/big.ogg").size()));
   }
   proctest::Result flooded = hostile.finish(20000);
   ASSERT_TRUE(done) << flooded.out << flooded.err;
   const std::string summary = proctest::lastLine(flooded.out, "HOSTILE ");

   proctest::Running closer;
   ASSERT_TRUE(closer.start(dir.path(), {"player.cs", port, "closer"}));
   std::vector<proctest::Result> players;
   for (proctest::Running* player : {&one, &two})
      players.push_back(player->finish(30000));
   proctest::Result host = server.finish(30000);
   closer.finish(30000);
   ASSERT_FALSE(host.timedOut) << host.out;
   std::printf("%s; the server grew %ld kB and held the file open %ld times at once\n", summary.c_str(),
               peak - before, mostOpen);

   // Every connection got in and asked; the server sent the file to as
   // many as its bounds allow, and grew little.
   const std::string connections = "connections " + std::to_string(16 * flood.hosts) + " asked " +
                                   std::to_string(flood.ask ? 16 * flood.hosts : 0) + " ";
   EXPECT_NE(std::string::npos, summary.find(connections)) << summary;
   EXPECT_LE(mostOpen, flood.mostOpen) << summary;
   if (flood.ask)
   {
      EXPECT_GE(mostOpen, 1) << summary << "\n" << host.out;
      EXPECT_TRUE(proctest::hasLine(host.out, std::string("Sending file '") + downloadfloodtest::kFile + "'.")) << host.out;
   }
   // Under 64 MB for each host's 16 connections (its connections alone,
   // asking nothing, take a few MB, more under the sanitizers).
   EXPECT_LT(peak - before, 64 * 1024 * flood.hosts) << "kB grown: " << peak - before << "; " << summary;
   downloadfloodtest::expectPlayedToTheEnd(host, players, {"one", "two"}, summary);
}

INSTANTIATE_TEST_SUITE_P(NetworkFloods, HostileDownloads, ::testing::ValuesIn(downloadfloodtest::kFloods),
                         downloadfloodtest::floodName);
