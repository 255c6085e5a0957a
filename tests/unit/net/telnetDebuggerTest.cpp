// The telnet debugger driven by a real TCP client on 127.0.0.1. While the
// interpreter is stopped the main thread stays inside the debugger, so the
// client runs its side of the conversation on a thread of its own.
#include "testUtil.h"
#include "unit/console/consoleTestUtil.h"
#include "unit/net/netTestUtil.h"

#include "console/codeBlock.h"
#include "console/console.h"
#include "console/hostLedger.h"
#include "console/remoteLineScope.h"
#include "console/telnetDebugger.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace nettest;

namespace
{
   // Breakable lines: 3, 5, 9, 10, 11.
   const char* const kTestScript =
      "function inner(%a)\n"      // 1
      "{\n"                       // 2
      "   %b = %a + 1;\n"         // 3
      "\n"                        // 4
      "   return %b;\n"           // 5
      "}\n"                       // 6
      "function outer(%x)\n"      // 7
      "{\n"                       // 8
      "   %y = inner(%x);\n"      // 9
      "   %z = %y * 2;\n"         // 10
      "   return %z;\n"           // 11
      "}\n";                      // 12

   const char* const kOtherScript =
      "function other()\n"
      "{\n"
      "   return 1;\n"
      "}\n";

   const char* const kLaterScript =
      "function Dbg::later()\n"   // 1
      "{\n"                       // 2
      "   $laterRan = 1;\n"       // 3
      "}\n";                      // 4

   class NetworkTelnetDebugger : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         // Each test's connections are a host's first, and their lines the
         // first of their kinds (what an earlier test caused is not counted
         // against them).
         HostLedger::clear();
         Con::reportRemoteLines(true);
         Con::reportRemoteLines(true);
         Con::writeVariable("Pref::Net::BindAddress", "");
         ASSERT_TRUE(Sockets::startup());
         TelnetDebugger::startUp();
         ASSERT_NE(gTelnetDebugger, nullptr);
         Con::evalString(kOtherScript, false, "dbg/other.cs");
         Con::evalString(kTestScript, false, "dbg/test.cs");
         mPort = freeTcpPort();
         Con::evalString(("dbgSetParameters(" + std::to_string(mPort) + ", \"dbgpass\");").c_str());
         ASSERT_TRUE(gTelnetDebugger->isListening());
      }
      void TearDown() override
      {
         if (mClient.joinable())
            mClient.join();
         TelnetDebugger::shutDown();
         Sockets::shutdown();
         HostLedger::clear();
      }

      // Runs the client's side on its own thread.
      void startClient(std::function<void(TcpClient&)> body)
      {
         U16 port = U16(mPort);
         mClient = std::thread([this, port, body] {
            TcpClient client;
            if (client.connectTo(port))
               body(client);
            else
               ADD_FAILURE() << "cannot connect";
            client.closeSocket();
            mClientDone = true;
         });
      }

      // The main loop's part while the client talks: poll until flag is set.
      bool pollUntil(const std::atomic<bool>& flag)
      {
         return pumpUntil([&] { return flag.load(); }, [] { gTelnetDebugger->poll(); }, 30000);
      }

      void finish()
      {
         EXPECT_TRUE(pollUntil(mClientDone));
         mClient.join();
      }

      S32 mPort = 0;
      std::thread mClient;
      std::atomic<bool> mClientDone{false};
      std::atomic<bool> mReady{false};
      EventCapture mEvents;
   };

   // Reads the next line and compares it.
   void expectLine(TcpClient& client, const std::string& expected)
   {
      std::string line;
      ASSERT_TRUE(client.readLine(line)) << "waiting for " << expected;
      EXPECT_EQ(testutil::lowerCase(line), testutil::lowerCase(expected));
   }

   void login(TcpClient& client)
   {
      client.sendText("dbgpass\n");
      expectLine(client, "PASS Connected.");
   }
}

TEST_F(NetworkTelnetDebugger, BreakStepAndEvaluate)
{
   U16 port = U16(mPort);
   startClient([this, port](TcpClient& c) {
      login(c);
      c.sendText("FILELIST\n");
      std::string line;
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line.rfind("FILELISTOUT dbg/test.cs dbg/other.cs", 0), 0u) << line;

      c.sendText("BREAKLIST dbg/test.cs\n");
      expectLine(c, "BREAKLISTOUT dbg/test.cs 3 2 1 1 1 3 3");
      // The unknown-file reply has no line end of its own.
      c.sendText("BREAKLIST nope.cs\nFILELIST\n");
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line.rfind("DBGERR No Such file!FILELISTOUT ", 0), 0u) << line;

      c.sendText("BRKSET dbg/test.cs 4 false 0 true\n");
      expectLine(c, "BRKMOV dbg/test.cs 4 5");
      c.sendText("BRKSET dbg/test.cs 100 false 0 true\n");
      expectLine(c, "BRKCLR dbg/test.cs 100");
      c.sendText("BRKCLR dbg/test.cs 5\nBRKSET dbg/test.cs 9 false 0 true\nNONSENSE\n");
      expectLine(c, "DBGERR Invalid command!");
      c.sendText("BRKVARSET $x 1 true\r\nBRKVARCLR $x\r\n");
      expectLine(c, "addVariableBreakpoint");
      expectLine(c, "removeVariableBreakpoint");

      // A second client is closed at once.
      TcpClient second;
      ASSERT_TRUE(second.connectTo(port));
      EXPECT_TRUE(second.waitClosed());

      mReady = true;
      expectLine(c, "BREAK dbg/test.cs 9 outer");
      c.sendText("EVAL e1 0 %x * 10\n");
      expectLine(c, "EVALOUT e1 30");

      c.sendText("STEPIN\n");
      expectLine(c, "RUNNING");
      expectLine(c, "BREAK dbg/test.cs 3 inner dbg/test.cs 9 outer");
      c.sendText("EVAL e2 0 %a\nEVAL e3 1 %x\nEVAL e4 0 %nothing\nEVAL e5 99 %x\n");
      expectLine(c, "EVALOUT e2 3");
      expectLine(c, "EVALOUT e3 3");
      expectLine(c, "EVALOUT e4 \"\"");
      expectLine(c, "EVALOUT e5 3");   // clamped to the outermost frame

      c.sendText("STEPOUT\n");
      expectLine(c, "RUNNING");
      expectLine(c, "BREAK dbg/test.cs 10 outer");
      c.sendText("STEPOVER\n");
      expectLine(c, "RUNNING");
      expectLine(c, "BREAK dbg/test.cs 11 outer");
      c.sendText("CONTINUE\n");
      expectLine(c, "RUNNING");
   });

   ASSERT_TRUE(pollUntil(mReady));
   Con::evalString("$dbgResult = outer(3);");
   EXPECT_EQ(Con::readIntVariable("dbgResult"), 8);
   finish();
}

// The same stops, steps and evaluations with the interpreter's fast paths
// off: a breakpoint, a step into a call, a local of the outer frame.
TEST_F(NetworkTelnetDebugger, BreakStepAndEvaluateWithTheFastPathsOff)
{
   CodeBlock::smFastPaths = false;
   startClient([this](TcpClient& c) {
      login(c);
      c.sendText("BRKSET dbg/test.cs 9 false 0 true\nFILELIST\n");
      std::string line;
      ASSERT_TRUE(c.readLine(line));
      mReady = true;
      expectLine(c, "BREAK dbg/test.cs 9 outer");
      c.sendText("STEPIN\n");
      expectLine(c, "RUNNING");
      expectLine(c, "BREAK dbg/test.cs 3 inner dbg/test.cs 9 outer");
      c.sendText("EVAL e1 1 %x * 10\nEVAL e2 0 %a\n");
      expectLine(c, "EVALOUT e1 50");
      expectLine(c, "EVALOUT e2 5");
      c.sendText("STEPOUT\n");
      expectLine(c, "RUNNING");
      expectLine(c, "BREAK dbg/test.cs 10 outer");
      c.sendText("CONTINUE\n");
      expectLine(c, "RUNNING");
   });
   ASSERT_TRUE(pollUntil(mReady));
   Con::evalString("$dbgResult = outer(5);");
   CodeBlock::smFastPaths = true;
   EXPECT_EQ(Con::readIntVariable("dbgResult"), 12);
   finish();
}

TEST_F(NetworkTelnetDebugger, StepOverStaysInTheFunction)
{
   startClient([this](TcpClient& c) {
      login(c);
      c.sendText("BRKSET dbg/test.cs 9 false 0 true\nFILELIST\n");
      std::string line;
      ASSERT_TRUE(c.readLine(line));
      mReady = true;
      // The file's top-level code has a frame without a function or lines.
      expectLine(c, "BREAK dbg/test.cs 9 outer dbg/run.cs 0 <none>");
      c.sendText("STEPOVER\n");
      expectLine(c, "RUNNING");
      expectLine(c, "BREAK dbg/test.cs 10 outer dbg/run.cs 0 <none>");
      c.sendText("CONTINUE\n");
      expectLine(c, "RUNNING");
   });
   ASSERT_TRUE(pollUntil(mReady));
   Con::evalString("$dbgResult = outer(4);", false, "dbg/run.cs");
   EXPECT_EQ(Con::readIntVariable("dbgResult"), 10);
   finish();
}

TEST_F(NetworkTelnetDebugger, PassCountConditionAndClearFlag)
{
   std::atomic<bool> ran{false};
   startClient([this, &ran](TcpClient& c) {
      login(c);
      // Stops the second time %a > 1 holds (inner(3)), then is gone.
      c.sendText("BRKSET dbg/test.cs 3 true 2 %a > 1\nFILELIST\n");
      std::string line;
      ASSERT_TRUE(c.readLine(line));
      mReady = true;
      expectLine(c, "BREAK dbg/test.cs 3 inner");
      c.sendText("EVAL hit 0 %a\n");
      expectLine(c, "EVALOUT hit 3");
      c.sendText("CONTINUE\n");
      expectLine(c, "RUNNING");
      // No further stop: the next line after the run is the file list.
      while (!ran)
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
      c.sendText("FILELIST\n");
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line.rfind("FILELISTOUT ", 0), 0u) << line;
   });
   ASSERT_TRUE(pollUntil(mReady));
   Con::evalString("$dbgSum = inner(1) + inner(2) + inner(3) + inner(4);");
   EXPECT_EQ(Con::readIntVariable("dbgSum"), 14);
   ran = true;
   finish();
}

TEST_F(NetworkTelnetDebugger, AConditionThatDropsItsBreakpointDoesNotStop)
{
   // The condition disconnects the client, which removes every breakpoint,
   // this one included, while it is being evaluated.
   startClient([this](TcpClient& c) {
      login(c);
      c.sendText("BRKSET dbg/test.cs 3 false 0 dbgDisconnect() $= \"\"\nFILELIST\n");
      std::string line;
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line.rfind("FILELISTOUT ", 0), 0u) << line;
      mReady = true;
      EXPECT_TRUE(c.waitClosed(20000));
   });
   ASSERT_TRUE(pollUntil(mReady));
   Con::evalString("$dbgResult = inner(1);");
   EXPECT_EQ(Con::readIntVariable("dbgResult"), 2);
   EXPECT_EQ(gTelnetDebugger->getState(), TelnetDebugger::NotConnected);
   finish();
}

TEST_F(NetworkTelnetDebugger, BreakpointsArePlacedWhenTheFileLoads)
{
   // A name not loaded before in this process (the test may be repeated).
   static int run = 0;
   const std::string file = "dbg/later" + std::to_string(run++) + ".cs";
   std::atomic<bool> loaded{false};
   startClient([this, &loaded, file](TcpClient& c) {
      login(c);
      c.sendText("BRKSET " + file + " 2 false 0 true\nBRKSET " + file + " 50 false 0 true\nFILELIST\n");
      std::string line;
      ASSERT_TRUE(c.readLine(line));
      EXPECT_EQ(line.rfind("FILELISTOUT ", 0), 0u) << line;   // no reply before the load
      mReady = true;
      expectLine(c, "BRKCLR " + file + " 50");
      expectLine(c, "BRKMOV " + file + " 2 3");
      while (!loaded)
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
      expectLine(c, "BREAK " + file + " 3 Dbg::later");
      c.sendText("CONTINUE\n");
      expectLine(c, "RUNNING");
   });
   ASSERT_TRUE(pollUntil(mReady));
   Con::evalString(kLaterScript, false, file.c_str());
   loaded = true;
   Con::evalString("Dbg::later();");
   EXPECT_EQ(Con::readIntVariable("laterRan"), 1);
   finish();
}

TEST_F(NetworkTelnetDebugger, WaitForClientUntilItRuns)
{
   // A port of its own, so the client cannot reach the listener that the
   // call below replaces; the client tries until the port listens.
   U16 port = freeTcpPort();
   mClient = std::thread([this, port] {
      TcpClient c;
      bool connected = false;
      for (int i = 0; i < 2000 && !connected; i++)
      {
         connected = c.connectTo(port);
         if (!connected)
         {
            c.closeSocket();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }
      }
      if (connected)
      {
         login(c);
         // CONTINUE in the waiting state gives no reply.
         c.sendText("CONTINUE\nFILELIST\n");
         std::string line;
         EXPECT_TRUE(c.readLine(line));
         EXPECT_EQ(line.rfind("FILELISTOUT ", 0), 0u) << line;
         // Stay connected until the wait has ended (a client that leaves
         // at once would be waited for anew).
         for (int i = 0; i < 1000 && !mReady; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      else
         ADD_FAILURE() << "cannot connect";
      mClientDone = true;
   });
   Con::evalString(("dbgSetParameters(" + std::to_string(port) + ", \"dbgpass\", true);").c_str());
   mReady = true;
   EXPECT_EQ(gTelnetDebugger->getState(), TelnetDebugger::Connected);
   EXPECT_EQ(contest::call({"dbgIsConnected"}), "1");
   finish();

   // Waiting without a port returns at once with an error.
   contest::CapturedOutput out;
   Con::evalString("dbgSetParameters(0, \"dbgpass\", true);");
   EXPECT_FALSE(gTelnetDebugger->isListening());
   bool reported = false;
   for (const contest::Message& m : out.messages())
      reported = reported || m.text.rfind("TelnetDebugger::setParameters - not listening", 0) == 0;
   EXPECT_TRUE(reported);

   // So does waiting on a port another socket holds: nothing listens.
   U16 taken = 0;
   int holder = holdTcpPort(taken);
   ASSERT_NE(holder, -1);
   Con::evalString(("dbgSetParameters(" + std::to_string(taken) + ", \"dbgpass\", true);").c_str());
   EXPECT_FALSE(gTelnetDebugger->isListening());
   EXPECT_TRUE(out.saw("TelnetDebugger::setParameters - unable to listen on port " + std::to_string(taken) + "."));
   close(holder);
}

TEST_F(NetworkTelnetDebugger, PasswordConsoleOutputAndCommands)
{
   contest::CapturedOutput out;
   auto poll = [] { gTelnetDebugger->poll(); };

   // The first character of the password is a wrong password.
   {
      TcpClient wrong;
      ASSERT_TRUE(wrong.connectTo(U16(mPort)));
      wrong.sendText("d\n");
      pumpUntil([&] { return wrong.isClosed(); }, [&] { poll(); wrong.readAvailable(); });
      EXPECT_TRUE(wrong.isClosed());
      EXPECT_EQ(wrong.received(), "PASS WrongPassword.\r\n");
      // (The next connection's line is the second of its kind: it is
      // counted, as the lines of other hosts' connections are.)
      EXPECT_TRUE(out.saw("Debugger connection from 127.0.0.1"));
   }

   TcpClient c;
   ASSERT_TRUE(c.connectTo(U16(mPort)));
   pumpUntil([&] { return gTelnetDebugger->getState() == TelnetDebugger::PasswordWait; }, poll);
   ASSERT_EQ(gTelnetDebugger->getState(), TelnetDebugger::PasswordWait);
   Con::print("printed before the password");
   c.sendText("dbgpass\r\n");
   pumpUntil([&] { return c.received().find("\r\n") != std::string::npos; }, [&] { poll(); c.readAvailable(); });
   Con::print("printed after the password");
   std::string line;
   pumpUntil([&] { return c.received().find("COUT printed after") != std::string::npos; },
             [&] { poll(); c.readAvailable(); });
   ASSERT_TRUE(c.readLine(line, 1000, nullptr));
   EXPECT_EQ(line, "PASS Connected.");
   ASSERT_TRUE(c.readLine(line, 1000, nullptr));
   EXPECT_EQ(line, "COUT printed after the password");

   // CEVAL posts the text as a console line; zero bytes become '_'.
   c.sendText(std::string("CEVAL $cevalRan = \"a") + '\0' + "b\";\n");
   pumpUntil([&] { return mEvents.count() > 0; }, poll);
   std::vector<std::vector<U8>> events = mEvents.take();
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(EventCapture::typeOf(events[0]), EVT_CONSOLE_LINE);
   std::string posted(reinterpret_cast<const char*>(events[0].data() + 4));
   EXPECT_EQ(posted, "$cevalRan = \"a_b\";");
   EXPECT_EQ(EventCapture::sizeOf(events[0]), 5 + posted.size());

   // dbgDisconnect drops the client.
   Con::evalString("dbgDisconnect();");
   EXPECT_EQ(gTelnetDebugger->getState(), TelnetDebugger::NotConnected);
   EXPECT_TRUE(c.waitClosed());
   EXPECT_EQ(contest::call({"dbgIsConnected"}), "0");

   // A line that does not fit the receive buffer closes the connection.
   TcpClient flood;
   ASSERT_TRUE(flood.connectTo(U16(mPort)));
   flood.sendText("dbgpass\n");
   flood.sendText(std::string(2100, 'x'));
   pumpUntil([&] { return flood.isClosed(); }, [&] { poll(); flood.readAvailable(); });
   EXPECT_TRUE(flood.isClosed());
   bool reported = false;
   for (const contest::Message& m : out.messages())
      reported = reported || (m.level == ConsoleLevelError && m.text.rfind("TelnetDebugger - a line longer", 0) == 0);
   EXPECT_TRUE(reported);
   EXPECT_EQ(gTelnetDebugger->getState(), TelnetDebugger::NotConnected);
}

TEST_F(NetworkTelnetDebugger, AClientThatKeepsSendingDoesNotHoldThePoll)
{
   // Junk lines, each answered with an error, sent as fast as the connection
   // takes them: every poll still returns while they keep coming.
   std::atomic<bool> stop{false};
   std::atomic<bool> sending{false};
   std::atomic<bool> endedByDeadline{false};
   startClient([&](TcpClient& c) {
      login(c);
      std::string chunk;
      for (int i = 0; i < 32768; i++)
         chunk += "x\n";
      Clock::time_point end = Clock::now() + std::chrono::seconds(20);
      while (!stop && Clock::now() < end)
      {
         pollfd p = {c.fd(), POLLOUT, 0};
         if (::poll(&p, 1, 10) > 0)
            ::send(c.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
         // The answers are not read: the debugger's sends fail once the
         // connection is full, and are dropped.
         sending = true;
      }
      endedByDeadline = !stop;
   });
   auto step = [] { gTelnetDebugger->poll(); };
   EXPECT_TRUE(pumpUntil([&] { return sending.load(); }, step));
   for (int i = 0; i < 20; i++)
      step();
   stop = true;
   finish();
   EXPECT_FALSE(endedByDeadline);
}
