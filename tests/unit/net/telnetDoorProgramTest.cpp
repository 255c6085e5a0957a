// The telnet console and the script debugger of a running game while
// another host holds connections that never give a password, each opened
// again as soon as the game closes it, or at once after a refusal
// (hostilePeer.py on 127.0.0.2): the administrator (or the developer), on
// another address, still logs in and runs commands, every time and within
// five seconds. The quiet forms show the logins when nobody holds the door.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace telnetdoortest
{
   const char* const kGame =
      "enableWinConsole(true);\n"
      "telnetSetParameters($Game::argv2, \"secret\", \"watch\");\n"
      "dbgSetParameters($Game::argv3, \"secret\");\n"
      "function adminSays(%n) { echo(\"ADMIN SAYS \" @ %n); }\n"
      "schedule(90000, 0, \"quit\");\n";

   struct Door
   {
      const char* name;
      bool debugger;                   // the debugger's door, else the telnet console's
      std::vector<std::string> args;   // the hostile peer's, after its port
   };

   // Before the door took every waiting connection each pass, a host
   // reopening its eight at once kept the listen queue full (the
   // administrator got in 7-8 times of 10, after up to 4.4 s); and one idle
   // connection to the debugger turned every developer away.
   const Door kDoors[] = {
      {"Quiet", false, {"--mode", "quiet"}},
      {"EightIdleConnectionsOfOneHost", false, {"--mode", "telnet", "--sockets", "8"}},
      {"EightConnectionsOfOneHostReopenedAtOnce", false, {"--mode", "telnet", "--sockets", "8", "--reopen", "now"}},
      {"DebuggerQuiet", true, {"--mode", "quiet"}},
      {"DebuggerOneIdleConnectionOfAnotherHost", true, {"--mode", "telnet", "--sockets", "1"}},
      {"DebuggerEightConnectionsReopenedAtOnce", true, {"--mode", "telnet", "--sockets", "8", "--reopen", "now"}},
   };

   std::string doorName(const ::testing::TestParamInfo<Door>& info)
   {
      return info.param.name;
   }

   // One login: the password, a command, its answer, within 5 s; the
   // seconds it took.
   bool logIn(U16 port, bool debugger, int n, std::string* seen, double* seconds)
   {
      auto start = std::chrono::steady_clock::now();
      nettest::TcpClient admin;
      if (!admin.connectTo(port))
         return false;
      auto waitFor = [&](const std::string& text) {
         while (admin.received().find(text) == std::string::npos &&
                std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            if (!admin.readAvailable(10) && admin.isClosed())
               break;
         return admin.received().find(text) != std::string::npos;
      };
      const std::string says = "ADMIN SAYS " + std::to_string(n);
      bool in = debugger ? admin.sendText("secret\r\n") && waitFor("PASS Connected.\r\n") &&
                              admin.sendText("CEVAL adminSays(" + std::to_string(n) + ");\r\n") &&
                              waitFor("COUT " + says)
                         : waitFor("Enter Password:") && admin.sendText("secret\r\n") &&
                              admin.sendText("adminSays(" + std::to_string(n) + ");\r\n") && waitFor(says);
      *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      *seen = admin.received();
      return in;
   }
}

class TelnetDoors : public ::testing::TestWithParam<telnetdoortest::Door>
{
};

// Ten logins, most of a second apart, while the other host holds its
// connections (for 12 s, longer than the logins take): every one gets in,
// none waiting for the listen queue.
TEST_P(TelnetDoors, TheAdministratorLogsIn)
{
   const telnetdoortest::Door& door = GetParam();
   testutil::ScopedTempDir dir;
   testutil::writeFile("game.cs", telnetdoortest::kGame);
   U16 telnetPort = nettest::freeTcpPort(), debuggerPort = nettest::freeTcpPort();
   const U16 port = door.debugger ? debuggerPort : telnetPort;
   proctest::Running game;
   ASSERT_TRUE(game.start(dir.path(), {"game.cs", std::to_string(telnetPort), std::to_string(debuggerPort)}));
   ASSERT_TRUE(nettest::pumpUntil([&] { return nettest::TcpClient().connectTo(telnetPort); },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }))
      << game.out();
   // The debugger's door too (a connection given up at once frees it).
   ASSERT_TRUE(nettest::pumpUntil([&] { return nettest::TcpClient().connectTo(debuggerPort); },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }))
      << game.out();

   std::vector<std::string> args = {"python3", std::string(VELMIRA_TEST_SOURCE_DIR) + "/unit/net/hostilePeer.py",
                                    "--server-port", "0", "--telnet-port", std::to_string(port), "--seconds", "12"};
   args.insert(args.end(), door.args.begin(), door.args.end());
   proctest::Running hostile;
   ASSERT_TRUE(hostile.start(dir.path(), args, "", "/usr/bin/env"));
   // The logins begin once the other host holds its connections (a loaded
   // machine may take seconds to start it).
   if (door.args[1] != "quiet")
   {
      ASSERT_TRUE(hostile.waitFor("HOSTILE holding", 20000)) << hostile.out() << hostile.err();
   }
   std::this_thread::sleep_for(std::chrono::milliseconds(1500));

   int in = 0;
   double slowest = 0.0;
   std::string last;
   for (int n = 0; n < 10; n++)
   {
      double seconds = 0.0;
      if (telnetdoortest::logIn(port, door.debugger, n, &last, &seconds))
         in++;
      else
         ADD_FAILURE() << "login " << n << " failed after " << seconds << " s; it saw: " << last;
      slowest = std::max(slowest, seconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
   }
   proctest::Result held = hostile.finish(30000);
   proctest::Result host = game.finish(1000);
   size_t hostLines = 0;
   for (const std::string& l : proctest::lines(host.out))
      hostLines += l.find("127.0.0.2") != std::string::npos;
   std::printf("%s: in %d times of 10, the slowest in %.2f s; %s; the game printed %zu lines naming 127.0.0.2\n",
               door.name, in, slowest, proctest::lastLine(held.out, "HOSTILE ").c_str(), hostLines);
   EXPECT_EQ(10, in) << host.out;
   // None waited for a connection attempt the system turned away (it tries
   // again after a second, and a login that waited so took more than two
   // here); a busy machine's slow login stays well inside that.
   EXPECT_LT(slowest, 1.8);
   // What the other host's connections print is limited per kind.
   EXPECT_LE(hostLines, 20u) << host.out;
}

INSTANTIATE_TEST_SUITE_P(NetworkHostCosts, TelnetDoors, ::testing::ValuesIn(telnetdoortest::kDoors),
                         telnetdoortest::doorName);
