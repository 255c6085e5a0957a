// The running program driven over TCP on 127.0.0.1: the main loop polls the
// telnet console and the telnet debugger, and what a client types runs in
// the game.
#include "processUtil.h"
#include "testUtil.h"
#include "unit/net/netTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using nettest::TcpClient;

namespace
{
   // Connects once the program listens (it starts meanwhile).
   bool connectWhenListening(TcpClient& client, U16 port)
   {
      // At most 2000 tries with a 10 ms pause each, so roughly 20 seconds at the least before
      // giving up; a port nobody listens on yet just costs one try.
      for (int i = 0; i < 2000; i++)
      {
         if (client.connectTo(port))
            return true;
         client.closeSocket();
         std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
   }

   // Reads until text has arrived (or the time is up).
   bool waitForText(TcpClient& client, const std::string& text, int timeoutMs = 20000)
   {
      auto end = nettest::Clock::now() + std::chrono::milliseconds(timeoutMs);
      // Nothing is removed from the received text, so a text that came earlier matches at once;
      // callers must wait for something the earlier output does not hold.
      while (client.received().find(text) == std::string::npos && !client.isClosed() &&
             nettest::Clock::now() < end)
         client.readAvailable(10);
      // Searched once more after the loop, so text that came together with the close, or with the
      // last read before the time limit, still counts.
      return client.received().find(text) != std::string::npos;
   }
}

TEST(NetworkProgram, TelnetConsoleRunsCommandsInTheGame)
{
   testutil::ScopedTempDir dir;
   U16 port = nettest::freeTcpPort();
   // The quit scheduled at 15 seconds ends the program when the client never gets to send its own,
   // ahead of the 20 second default limit of run().
   testutil::writeFile("main.cs", "enableWinConsole(true);\n"
                                  "telnetSetParameters(" + std::to_string(port) + ", \"pw\", \"look\");\n"
                                  "function onExit() { echo(\"onExit\"); }\n"
                                  "schedule(15000, 0, \"quit\");\n");

   std::string received;
   std::atomic<bool> sawResult{false};
   // The client needs its own thread because run() blocks until the program has ended.
   std::thread client([&] {
      TcpClient c;
      if (!connectWhenListening(c, port))
      {
         ADD_FAILURE() << "the program does not listen";
         return;
      }
      // The '\0' is appended separately, as a zero byte inside the literal would end the string
      // there.
      EXPECT_TRUE(waitForText(c, std::string("Velmira Telnet Remote Console\r\n\r\nEnter Password:") + '\0'));
      c.sendText("wrong\r\n");
      // The first prompt is still in the received text; the words before this one tell the second
      // prompt from it.
      EXPECT_TRUE(waitForText(c, "Nope... try agian.\r\nEnter Password:"));
      c.sendText("pw\r\n");
      c.sendText("echo(\"remote \" @ 6 * 7);\r\n");
      // The sum is worked out by the program: the typed line holds "6 * 7", so "remote 42" can
      // only be its result.
      sawResult = waitForText(c, std::string("remote 42") + '\0' + "\r\n");
      c.sendText("quit();\r\n");
      c.waitClosed(10000);
      received = c.received();
   });
   proctest::Result r = proctest::run(dir.path(), {});
   // Joined before the first ASSERT, which may leave the test: destroying a joinable std::thread
   // terminates the process. After the join, received can be read without a lock.
   client.join();

   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_TRUE(sawResult) << received;
   EXPECT_TRUE(proctest::hasLine(r.out, "Telnet connection from 127.0.0.1")) << r.out;
   EXPECT_TRUE(proctest::hasLine(r.out, "remote 42")) << r.out;
   EXPECT_EQ(proctest::lines(r.out).back(), "onExit");
}

TEST(NetworkProgram, TelnetDebuggerStopsTheGameAtABreakpoint)
{
   testutil::ScopedTempDir dir;
   U16 port = nettest::freeTcpPort();
   // The trailing numbers are the script's line numbers, which the debugger commands and replies
   // below use; adding a line shifts them.
   testutil::writeFile("main.cs", "enableWinConsole(true);\n"                                        // 1
                                  "function work(%n)\n"                                             // 2
                                  "{\n"                                                             // 3
                                  "   %m = %n * 2;\n"                                               // 4
                                  "   return %m + 1;\n"                                             // 5
                                  "}\n"                                                             // 6
                                  "dbgSetParameters(" + std::to_string(port) + ", \"dbgpw\", 1);\n" // 7
                                  "echo(\"work gave \" @ work(20));\n"                             // 8
                                  "quit();\n");                                                     // 9

   // A failed ASSERT in here returns from the lambda only, so the test still reaches its join.
   std::thread client([&] {
      TcpClient c;
      if (!connectWhenListening(c, port))
      {
         ADD_FAILURE() << "the program does not listen";
         return;
      }
      std::string line;
      c.sendText("dbgpw\n");
      // Nothing of the console comes before the password's answer.
      ASSERT_TRUE(c.readLine(line, 20000, nullptr));
      EXPECT_EQ(line, "PASS Connected.");
      c.sendText("BRKSET main.cs 3 false 0 true\n");
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line, "BRKMOV main.cs 3 4");
      // The program waits for this before it goes on (no reply).
      c.sendText("CONTINUE\n");
      ASSERT_TRUE(c.readLine(line));
      // rfind from position 0 tests for a prefix; the rest of the line is left unchecked.
      EXPECT_EQ(line.rfind("BREAK main.cs 4 work", 0), 0u) << line;
      c.sendText("EVAL t 0 %n\n");
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line, "EVALOUT t 20");
      c.sendText("STEPOVER\n");
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line, "RUNNING");
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line.rfind("BREAK main.cs 5 work", 0), 0u) << line;
      c.sendText("CONTINUE\n");
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line, "RUNNING");
      c.waitClosed(10000);
   });
   proctest::Result r = proctest::run(dir.path(), {});
   client.join();

   ASSERT_FALSE(r.timedOut);
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_TRUE(proctest::hasLine(r.out, "Debugger connection from 127.0.0.1")) << r.out;
   // 20 * 2 + 1 = 41: the stops and the EVAL left the function's result unchanged.
   EXPECT_TRUE(proctest::hasLine(r.out, "work gave 41")) << r.out;
}
