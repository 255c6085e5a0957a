// The telnet console of a running game while another host holds telnet
// connections that never give a password, each opened again as soon as the
// game closes it (hostilePeer.py on 127.0.0.2): the administrator, on
// another address, still logs in and runs commands. The quiet form shows
// the administrator's logins when nobody holds the door.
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
      "function adminSays(%n) { echo(\"ADMIN SAYS \" @ %n); }\n"
      "schedule(90000, 0, \"quit\");\n";

   struct Door
   {
      const char* name;
      std::vector<std::string> args;   // the hostile peer's, after its port
   };

   const Door kDoors[] = {
      {"Quiet", {"--mode", "quiet"}},
      {"EightIdleConnectionsOfOneHost", {"--mode", "telnet", "--sockets", "8"}},
   };

   std::string doorName(const ::testing::TestParamInfo<Door>& info)
   {
      return info.param.name;
   }

   // One login of the administrator: the password, a command, its answer,
   // each awaited up to 20 s (a game built with the sanitizers on a loaded
   // machine answers several times slower).
   bool logIn(U16 port, int n, std::string* seen)
   {
      nettest::TcpClient admin;
      if (!admin.connectTo(port))
         return false;
      auto waitFor = [&](const std::string& text) {
         for (int i = 0; i < 2000 && admin.received().find(text) == std::string::npos; i++)
            if (!admin.readAvailable(10))
               break;
         return admin.received().find(text) != std::string::npos;
      };
      bool in = waitFor("Enter Password:") && admin.sendText("secret\r\n") &&
                admin.sendText("adminSays(" + std::to_string(n) + ");\r\n") &&
                waitFor("ADMIN SAYS " + std::to_string(n));
      *seen = admin.received();
      return in;
   }
}

class TelnetDoor : public ::testing::TestWithParam<telnetdoortest::Door>
{
};

// Ten logins, a little over a second apart, while the other host holds its
// connections (for 24 s, longer than the logins take): at least nine get in.
TEST_P(TelnetDoor, TheAdministratorLogsIn)
{
   const telnetdoortest::Door& door = GetParam();
   testutil::ScopedTempDir dir;
   testutil::writeFile("game.cs", telnetdoortest::kGame);
   U16 port = nettest::freeTcpPort();
   proctest::Running game;
   ASSERT_TRUE(game.start(dir.path(), {"game.cs", std::to_string(port)}));
   ASSERT_TRUE(nettest::pumpUntil([&] { return nettest::TcpClient().connectTo(port); },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }))
      << game.out();

   std::vector<std::string> args = {"python3", std::string(VELMIRA_TEST_SOURCE_DIR) + "/unit/net/hostilePeer.py",
                                    "--server-port", "0", "--telnet-port", std::to_string(port), "--seconds", "24"};
   args.insert(args.end(), door.args.begin(), door.args.end());
   proctest::Running hostile;
   ASSERT_TRUE(hostile.start(dir.path(), args, "", "/usr/bin/env"));
   std::this_thread::sleep_for(std::chrono::milliseconds(2000));

   int in = 0;
   std::string last;
   for (int n = 0; n < 10; n++)
   {
      if (telnetdoortest::logIn(port, n, &last))
         in++;
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
   }
   proctest::Result held = hostile.finish(30000);
   proctest::Result host = game.finish(1000);
   size_t hostLines = 0;
   for (const std::string& l : proctest::lines(host.out))
      hostLines += l.find("127.0.0.2") != std::string::npos;
   std::printf("%s: the administrator got in %d times of 10; %s; the game printed %zu lines naming 127.0.0.2\n",
               door.name, in, proctest::lastLine(held.out, "HOSTILE ").c_str(), hostLines);
   EXPECT_GE(in, 9) << "the last login saw: " << last << "\n" << host.out;
   // What the other host's connections print is limited per kind.
   EXPECT_LE(hostLines, 20u) << host.out;
}

INSTANTIATE_TEST_SUITE_P(NetworkHostCosts, TelnetDoor, ::testing::ValuesIn(telnetdoortest::kDoors),
                         telnetdoortest::doorName);
