// Every cost another host can cause, at every door it comes in by, walked
// from the ledger's own list (console/hostLedger.h: its doors and costs):
// each is charged to the share of the connection that pays it, so a player
// behind a shared address spends what a player on an address of its own may
// (three quarters of a burst, the household row) and is never dropped for
// its housemate, while the connection that goes past its burst (the
// attacker row) is dropped or refused alone. The server is the real program
// (game port, telnet console, debugger and a script's listening TCPObject);
// the game's players are program processes bound to 127.0.0.x, the stream
// doors' clients are sockets of this process bound likewise. A door and
// cost that the ledger lists without a way to pay it here fails the table.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include "console/hostLedger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace costtable
{
   // The server: ports of the game, the telnet console, the debugger and a
   // listening TCPObject; with "lines" the events and bytes a client may
   // send are raised out of the way of the lines it causes.
   const char* const kServer =
      "enableWinConsole(true);\n"
      "if ($Game::argv6 $= \"lines\") {\n"
      "   $pref::Net::MaxClientEventsPerSecond = 100000;\n"
      "   $pref::Net::MaxClientBytesPerSecond = 100000000;\n"
      "}\n"
      "telnetSetParameters($Game::argv3, \"secret\", \"watch\");\n"
      "dbgSetParameters($Game::argv4, \"secret\");\n"
      "new TCPObject(Door);\n"
      "Door.listen($Game::argv5);\n"
      "function Door::onConnectRequest(%this, %address, %handle) { new TCPObject(Guest, %handle); echo(\"GUEST IN\"); }\n"
      "function Guest::onLine(%this, %line) { if (%line $= \"ping\") echo(\"GUEST PING\"); else %this.noSuchMethod(); }\n"
      "function Guest::onDisconnect(%this) { echo(\"GUEST GONE\"); %this.schedule(0, \"delete\"); }\n"
      "function GameConnection::onConnect(%client, %name) { %client.name = %name; echo(\"JOIN \" @ %name); }\n"
      "function GameConnection::onDrop(%client, %reason) { echo(\"DROP \" @ %client.name @ \" [\" @ %reason @ \"]\"); }\n"
      "function serverCmdPing(%client, %text) { $pings[%client.name]++; }\n"
      "function serverCmdCount(%client) { echo(\"COUNT \" @ %client.name @ \" \" @ ($pings[%client.name] + 0)); }\n"
      "function adminSays(%n) { echo(\"ADMIN SAYS \" @ %n); }\n"
      "setNetPort($Game::argv2);\n"
      "echo(\"READY\");\n"
      "schedule(120000, 0, \"quit\");\n";

   // A player named by the third argument, bound to the address the fourth
   // names; the fifth and sixth say what it does once it is in:
   //   send N      N commands at once
   //   long N      N commands with a line of 255 characters
   //   unknown N   N commands the server has no function for (each prints a
   //               line of the engine's)
   //   stay        nothing
   //   rejoin N    leaves and joins again at once, up to N times
   // Three seconds later it asks the server to count what arrived.
   const char* const kPlayer =
      "enableWinConsole(true);\n"
      "$name = $Game::argv3;\n"
      "$Pref::Net::BindAddress = $Game::argv4;\n"
      "$way = $Game::argv5;\n"
      "$count = $Game::argv6;\n"
      "$line = \"\";\n"
      "for (%i = 0; %i < 51; %i++) $line = $line @ \"~|^`{\";\n"
      "setNetPort(0);\n"
      "function join() {\n"
      "   if (isObject(ServerConnection)) ServerConnection.delete(\"Bye\");\n"
      "   %c = new GameConnection(ServerConnection);\n"
      "   %c.setConnectArgs($name);\n"
      "   %c.connect(\"IP:127.0.0.1:\" @ $Game::argv2);\n"
      "}\n"
      "function GameConnection::onConnectionAccepted(%this) {\n"
      "   $joins++;\n"
      "   if ($way $= \"rejoin\") { if ($joins <= $count) schedule(10, 0, \"join\"); return; }\n"
      "   echo(\"ACCEPTED\");\n"
      "   schedule(500, 0, \"spend\");\n"
      "}\n"
      "function spend() {\n"
      "   for (%i = 0; %i < $count; %i++) {\n"
      "      if ($way $= \"send\") commandToServer('Ping', \"x\");\n"
      "      if ($way $= \"long\") commandToServer('Ping', $line);\n"
      "      if ($way $= \"unknown\") commandToServer('NoSuchThing');\n"
      "   }\n"
      "   schedule(3000, 0, \"commandToServer\", 'Count');\n"
      "}\n"
      "function GameConnection::onConnectRequestRejected(%this, %reason) { echo(\"REJECTED \" @ %reason @ \" after \" @ ($joins + 0)); }\n"
      "function GameConnection::onConnectRequestTimedOut(%this) { echo(\"TIMED OUT\"); }\n"
      "function GameConnection::onConnectionDropped(%this, %reason) { echo(\"DROPPED \" @ %reason); }\n"
      "function GameConnection::onConnectionError(%this, %text) { echo(\"ERROR \" @ %text); }\n"
      "join();\n"
      "schedule(60000, 0, \"quit\");\n";

   struct Server
   {
      testutil::ScopedTempDir dir;
      proctest::Running program;
      U16 game = 0, telnet = 0, debugger = 0, listener = 0;

      ::testing::AssertionResult start(const char* way)
      {
         testutil::writeFile("server.cs", kServer);
         testutil::writeFile("player.cs", kPlayer);
         game = nettest::freeUdpPort();
         telnet = nettest::freeTcpPort();
         debugger = nettest::freeTcpPort();
         listener = nettest::freeTcpPort();
         if (!program.start(dir.path(), {"server.cs", std::to_string(game), std::to_string(telnet),
                                         std::to_string(debugger), std::to_string(listener), way}) ||
             !program.waitFor("READY", 20000))
            return ::testing::AssertionFailure() << program.out();
         return ::testing::AssertionSuccess();
      }
      // Waits up to ms for a line the server printed (from the start).
      bool saw(const std::string& text, int ms = 20000)
      {
         auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         while (program.out().find(text) == std::string::npos && std::chrono::steady_clock::now() < end)
            program.waitFor("\n", 50);
         return program.out().find(text) != std::string::npos;
      }
   };

   std::unique_ptr<proctest::Running> player(Server& server, const std::string& name, const std::string& address,
                                             const std::string& way, int count)
   {
      auto p = std::make_unique<proctest::Running>();
      p->start(server.dir.path(), {"player.cs", std::to_string(server.game), name, address, way, std::to_string(count)});
      return p;
   }

   // ---- the game port: a household member spends three quarters of a
   // player's burst, its housemate goes past it.
   void gameRow(const char* way, int household, int attack, const char* reason, const char* serverWay,
                const std::string& address)
   {
      Server server;
      ASSERT_TRUE(server.start(serverWay));
      auto housemate = player(server, "housemate", address, way, household);
      ASSERT_TRUE(server.saw("JOIN housemate")) << server.program.out();
      auto attacker = player(server, "attacker", address, way, attack);
      EXPECT_TRUE(server.saw(std::string("DROP attacker [") + reason + "]")) << server.program.out();
      // Every command the housemate sent was heard (those without a
      // function print their line instead).
      const bool counted = std::string(way) != "unknown";
      EXPECT_TRUE(server.saw("COUNT housemate " + std::to_string(counted ? household : 0))) << server.program.out();
      EXPECT_EQ(std::string::npos, server.program.out().find("DROP housemate")) << server.program.out();
   }

   // The game port's openings: ten players of one address join at once; a
   // player that leaves and joins again at once is refused past its burst,
   // its housemate plays on.
   void gameOpens()
   {
      Server server;
      ASSERT_TRUE(server.start(""));
      std::vector<std::unique_ptr<proctest::Running>> household;
      for (int i = 0; i < 10; i++)
         household.push_back(player(server, "member" + std::to_string(i), "127.0.0.23", "stay", 0));
      for (int i = 0; i < 10; i++)
         EXPECT_TRUE(server.saw("JOIN member" + std::to_string(i))) << server.program.out();
      auto housemate = player(server, "housemate", "127.0.0.24", "stay", 0);
      ASSERT_TRUE(server.saw("JOIN housemate")) << server.program.out();
      auto attacker = player(server, "attacker", "127.0.0.24", "rejoin", 30);
      ASSERT_TRUE(attacker->waitFor("REJECTED ", 30000)) << attacker->out() << server.program.out();
      attacker->waitFor("\n", 1000);
      const std::string refused = proctest::lastLine(attacker->out(), "REJECTED ");
      std::printf("  the rejoining player: %s\n", refused.c_str());
      EXPECT_NE(std::string::npos,
                refused.find(HostLedger::reasonFor(HostLedger::Opens, HostLedger::GamePort)))
         << refused;
      EXPECT_EQ(std::string::npos, server.program.out().find("DROP housemate")) << server.program.out();
      EXPECT_EQ(std::string::npos, server.program.out().find("DROP member")) << server.program.out();
   }

   // ---- the stream doors
   struct Stream
   {
      nettest::TcpClient socket;
      bool waitFor(const std::string& text, int ms = 20000)
      {
         auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         while (socket.received().find(text) == std::string::npos && std::chrono::steady_clock::now() < end)
            if (!socket.readAvailable(10))
               break;
         return socket.received().find(text) != std::string::npos;
      }
      // Closed by the server within ms.
      bool closedWithin(int ms)
      {
         return socket.waitClosed(ms);
      }
   };

   bool logIn(Stream& s, HostLedger::Door door, U16 port, const char* from)
   {
      if (!s.socket.connectTo(port, from))
         return false;
      if (door == HostLedger::TelnetConsole)
         return s.waitFor("Enter Password:") && s.socket.sendText("secret\r\n");
      if (door == HostLedger::Debugger)
         return s.socket.sendText("secret\r\n") && s.waitFor("PASS Connected.\r\n");
      return true;
   }

   // Whether a logged-in connection still answers.
   bool answers(Stream& s, HostLedger::Door door, int n)
   {
      const std::string says = "ADMIN SAYS " + std::to_string(n);
      if (door == HostLedger::TelnetConsole)
         return s.socket.sendText("adminSays(" + std::to_string(n) + ");\r\n") && s.waitFor(says);
      if (door == HostLedger::Debugger)
         return s.socket.sendText("EVAL t" + std::to_string(n) + " 0 1\r\n") &&
                s.waitFor("EVALOUT t" + std::to_string(n) + " 1");
      return s.socket.sendText("ping\n") && !s.socket.isClosed();
   }

   U16 portOf(const Server& server, HostLedger::Door door)
   {
      return door == HostLedger::TelnetConsole ? server.telnet : door == HostLedger::Debugger ? server.debugger
                                                                                               : server.listener;
   }

   // One line that makes the door print a line of the engine's.
   std::string costlyLine(HostLedger::Door door)
   {
      if (door == HostLedger::TelnetConsole)
         return "//" + std::string(600, 'x') + "\r\n";   // "line longer than ..."
      if (door == HostLedger::Debugger)
         return "EVAL t 0 noSuchFunction()\r\n";          // "Unknown command"
      return "costly\n";                                 // the script's unknown method
   }

   // A connection opened again and again at once, past its share's burst,
   // leaves its host refused for a while; its housemate (logged in, or for
   // the debugger waiting beside the attempts) stays in.
   void streamOpens(HostLedger::Door door, const char* from)
   {
      Server server;
      ASSERT_TRUE(server.start(""));
      const U16 port = portOf(server, door);
      Stream housemate;
      if (door == HostLedger::Debugger)
      {
         ASSERT_TRUE(housemate.socket.connectTo(port, from));
      }
      else
      {
         ASSERT_TRUE(logIn(housemate, door, port, from)) << server.program.out();
         ASSERT_TRUE(answers(housemate, door, 1)) << housemate.socket.received() << server.program.out();
      }
      // (A script's listener lets a host open many at once: a browser
      // fetching a page.)
      const int attempts = door == HostLedger::ScriptListener ? 400 : 100;
      for (int i = 0; i < attempts; i++)
      {
         Stream attempt;
         ASSERT_TRUE(attempt.socket.connectTo(port, from));
      }
      if (door == HostLedger::ScriptListener)
      {
         // Its openings refill fast (a browser's page): the refusal (of
         // the openings, or of the connections the host holds while the
         // closed ones are being noticed) is seen in what the server says.
         EXPECT_TRUE(server.saw("TCPObject - a connection from IP:" + std::string(from) + ":"));
         EXPECT_TRUE(server.saw("was refused: ")) << server.program.out();
      }
      else
      {
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
         // The next one is closed at once (a connection let in stays open,
         // or is greeted).
         Stream probe;
         ASSERT_TRUE(probe.socket.connectTo(port, from));
         EXPECT_TRUE(probe.closedWithin(2000)) << server.program.out();
         EXPECT_EQ(std::string::npos, probe.socket.received().find("Enter Password:"));
      }
      if (door == HostLedger::Debugger)
      {
         ASSERT_TRUE(housemate.socket.sendText("secret\r\n") && housemate.waitFor("PASS Connected.\r\n"))
            << server.program.out();
      }
      EXPECT_TRUE(answers(housemate, door, 2)) << housemate.socket.received() << server.program.out();
   }

   // Two connections of one host cause lines: three quarters of a burst
   // leave the first in, three bursts at once close the second. (A door
   // reads a bounded number of bytes a pass: on a slow machine the lines
   // arrive at a few hundred a second, and only a flood well past the
   // burst outruns the allowance's refill.)
   void streamLines(HostLedger::Door door, const char* from)
   {
      Server server;
      ASSERT_TRUE(server.start(""));
      const U16 port = portOf(server, door);
      const int burst = 50 * 10;   // Con::RemoteLinesPerSecond x RemoteLineBurstSeconds
      std::string household, attack;
      for (int i = 0; i < burst * 3 / 4; i++)
         household += costlyLine(door);
      for (int i = 0; i < burst * 3; i++)
         attack += costlyLine(door);
      Stream housemate;
      ASSERT_TRUE(logIn(housemate, door, port, from)) << server.program.out();
      ASSERT_TRUE(housemate.socket.sendText(household));
      ASSERT_TRUE(answers(housemate, door, 1)) << server.program.out();
      // The debugger serves one client at a time: the housemate's session
      // ends before the next (which may find it still there a moment).
      if (door == HostLedger::Debugger)
         housemate.socket.closeSocket();
      auto attacker = std::make_unique<Stream>();
      bool in = logIn(*attacker, door, port, from);
      for (int i = 0; i < 20 && !in && door == HostLedger::Debugger; i++)
      {
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         attacker = std::make_unique<Stream>();
         in = logIn(*attacker, door, port, from);
      }
      ASSERT_TRUE(in) << server.program.out();
      // The door may close the connection before it took the whole flood.
      attacker->socket.sendText(attack);
      EXPECT_TRUE(attacker->closedWithin(20000)) << server.program.out();
      if (door != HostLedger::Debugger)
      {
         EXPECT_TRUE(answers(housemate, door, 2)) << housemate.socket.received() << server.program.out();
      }
      if (door == HostLedger::ScriptListener)
      {
         EXPECT_TRUE(server.saw("Too many console lines caused")) << server.program.out();
      }
   }

   struct Row
   {
      HostLedger::Door door;
      HostLedger::Cost cost;
   };

   constexpr int key(HostLedger::Door door, HostLedger::Cost cost)
   {
      return int(door) * int(HostLedger::CostCount) + int(cost);
   }

   // The ledger's own list: every cost of every door that is charged one.
   std::vector<Row> rows()
   {
      std::vector<Row> all;
      for (int door = 0; door < HostLedger::DoorCount; door++)
         for (int cost = 0; cost < HostLedger::CostCount; cost++)
            if (HostLedger::doorCharges(HostLedger::Door(door), HostLedger::Cost(cost)))
               all.push_back(Row{HostLedger::Door(door), HostLedger::Cost(cost)});
      return all;
   }

   std::string rowName(const ::testing::TestParamInfo<Row>& info)
   {
      const char* costs[] = {"Opens", "Events", "EventBytes", "Lines"};
      static_assert(sizeof(costs) / sizeof(costs[0]) == HostLedger::CostCount, "a name for every cost");
      std::string door = HostLedger::doorName(info.param.door);
      std::string name;
      bool upper = true;
      for (char c : door)
      {
         if (c == ' ')
         {
            upper = true;
            continue;
         }
         name += upper ? char(std::toupper(c)) : c;
         upper = false;
      }
      return name + "_" + costs[info.param.cost];
   }
}

class CostTable : public ::testing::TestWithParam<costtable::Row>
{
};

TEST_P(CostTable, EachCostIsChargedToItsConnectionsShare)
{
   const costtable::Row& row = GetParam();
   using HostLedger::Door;
   switch (costtable::key(row.door, row.cost))
   {
   case costtable::key(HostLedger::GamePort, HostLedger::Opens):
      return costtable::gameOpens();
   case costtable::key(HostLedger::GamePort, HostLedger::Events):
      return costtable::gameRow("send", 24, 40, "Too many events sent", "", "127.0.0.20");
   case costtable::key(HostLedger::GamePort, HostLedger::EventBytes):
      return costtable::gameRow("long", 6, 12, "Too many events sent", "", "127.0.0.21");
   case costtable::key(HostLedger::GamePort, HostLedger::Lines):
      return costtable::gameRow("unknown", 375, 600, "Too many console lines caused", "lines", "127.0.0.22");
   case costtable::key(HostLedger::TelnetConsole, HostLedger::Opens):
      return costtable::streamOpens(row.door, "127.0.0.30");
   case costtable::key(HostLedger::TelnetConsole, HostLedger::Lines):
      return costtable::streamLines(row.door, "127.0.0.31");
   case costtable::key(HostLedger::Debugger, HostLedger::Opens):
      return costtable::streamOpens(row.door, "127.0.0.32");
   case costtable::key(HostLedger::Debugger, HostLedger::Lines):
      return costtable::streamLines(row.door, "127.0.0.33");
   case costtable::key(HostLedger::ScriptListener, HostLedger::Opens):
      return costtable::streamOpens(row.door, "127.0.0.34");
   case costtable::key(HostLedger::ScriptListener, HostLedger::Lines):
      return costtable::streamLines(row.door, "127.0.0.35");
   default:
      FAIL() << "no way to pay this cost at this door in the table";
   }
}

INSTANTIATE_TEST_SUITE_P(NetworkHostCosts, CostTable, ::testing::ValuesIn(costtable::rows()), costtable::rowName);
