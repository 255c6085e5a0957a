// The telnet console driven by real TCP clients on 127.0.0.1.
#include "unit/console/consoleTestUtil.h"
#include "unit/net/netTestUtil.h"

#include "console/console.h"
#include "console/hostLedger.h"
#include "console/remoteLineScope.h"
#include "console/telnetConsole.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace
{
   const std::string kBanner = std::string("Velmira Telnet Remote Console\r\n\r\nEnter Password:") + '\0';
   const std::string kNope = "Nope... try agian.\r\nEnter Password:";

   // Ends every series of limited remote lines (remoteLineScope.h), so the
   // next telnet line of each kind is printed whole: what an earlier test in
   // the process caused is not counted against the next one.
   void endRemoteLineSeries()
   {
      Con::reportRemoteLines(true);   // prints what is counted
      Con::reportRemoteLines(true);   // nothing counted since: the series end
   }

   class NetworkTelnetConsole : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         endRemoteLineSeries();
         HostLedger::clear();
         Con::writeVariable("Pref::Net::BindAddress", "");
         Con::writeVariable("Con::Prompt", "> ");
         ASSERT_TRUE(Sockets::startup());
         TelnetConsole::startUp();
         ASSERT_NE(gTelnetConsole, nullptr);
         mPort = freeTcpPort();
         setParameters("secret", "watch");
         ASSERT_TRUE(gTelnetConsole->isListening());
      }
      void TearDown() override
      {
         TelnetConsole::shutDown();
         Sockets::shutdown();
         endRemoteLineSeries();
         HostLedger::clear();
      }

      void setParameters(const char* consolePass, const char* listenPass, const char* echo = nullptr)
      {
         std::string call = "telnetSetParameters(" + std::to_string(mPort) + ", \"" + consolePass + "\", \"" +
                            listenPass + "\"" + (echo ? std::string(", ") + echo : std::string()) + ");";
         Con::evalString(call.c_str());
      }

      // Polls the console until the client has received at least text's
      // length and returns what it received.
      bool waitFor(TcpClient& client, const std::string& text)
      {
         return pumpUntil([&] { return client.received().size() >= text.size() || client.isClosed(); },
                          [&] {
                             gTelnetConsole->poll();
                             client.readAvailable();
                          }) &&
                client.received().substr(0, text.size()) == text;
      }

      void connectClient(TcpClient& client, const char* from = nullptr)
      {
         ASSERT_TRUE(client.connectTo(U16(mPort), from));
         ASSERT_TRUE(waitFor(client, kBanner)) << client.received();
         client.received().clear();
      }

      // A few passes with nothing expected.
      void settle(TcpClient& client)
      {
         for (int i = 0; i < 20; i++)
         {
            gTelnetConsole->poll();
            client.readAvailable(1);
         }
      }

      std::vector<std::string> consoleLines()
      {
         std::vector<std::string> lines;
         for (const std::vector<U8>& e : mEvents.take())
         {
            EXPECT_EQ(EventCapture::typeOf(e), EVT_CONSOLE_LINE);
            EXPECT_EQ(EventCapture::sizeOf(e), e.size());
            EXPECT_EQ(e.back(), 0);
            lines.emplace_back(reinterpret_cast<const char*>(e.data() + 4));
            EXPECT_EQ(e.size(), 5 + lines.back().size());
         }
         return lines;
      }

      EventCapture mEvents;
      S32 mPort = 0;
   };
}

TEST_F(NetworkTelnetConsole, ConsolePasswordRunsCommands)
{
   contest::CapturedOutput out;
   TcpClient client;
   connectClient(client);
   EXPECT_TRUE(out.saw("Telnet connection from 127.0.0.1"));

   ASSERT_TRUE(client.sendText("secret\r\n"));
   ASSERT_TRUE(waitFor(client, "\r\n> ")) << client.received();
   client.received().clear();

   ASSERT_TRUE(client.sendText("$telnetRan = 41 + 1;\r\n"));
   ASSERT_TRUE(waitFor(client, "$telnetRan = 41 + 1;\r\n> ")) << client.received();
   std::vector<std::string> lines = consoleLines();
   ASSERT_EQ(lines.size(), 1u);
   EXPECT_EQ(lines[0], "$telnetRan = 41 + 1;");

   // The game runs the posted line as script; its output reaches the client.
   client.received().clear();
   Con::evalString(lines[0].c_str());
   EXPECT_EQ(Con::readIntVariable("telnetRan"), 42);
   Con::print("after the command");
   ASSERT_TRUE(waitFor(client, std::string("after the command") + '\0' + "\r\n")) << client.received();
}

TEST_F(NetworkTelnetConsole, ListenPasswordOnlyWatches)
{
   TcpClient watcher;
   connectClient(watcher);
   TcpClient waiting;
   connectClient(waiting);

   ASSERT_TRUE(watcher.sendText("watch\r\n"));
   ASSERT_TRUE(waitFor(watcher, "\r\nConnected.\r\n")) << watcher.received();
   watcher.received().clear();

   // Its lines are not run; only the line end comes back.
   ASSERT_TRUE(watcher.sendText("$watcherRan = 1;\r\n"));
   ASSERT_TRUE(waitFor(watcher, "\r\n")) << watcher.received();
   settle(watcher);
   EXPECT_EQ(watcher.received(), "\r\n");
   EXPECT_TRUE(consoleLines().empty());
   watcher.received().clear();

   Con::print("to watchers");
   Con::error("an error too");
   ASSERT_TRUE(waitFor(watcher, std::string("to watchers") + '\0' + "\r\n" + "an error too" + '\0' + "\r\n"))
      << watcher.received();

   // Nothing of the console reaches a client before its password.
   settle(waiting);
   EXPECT_EQ(waiting.received(), "");
}

TEST_F(NetworkTelnetConsole, ThreeWrongPasswordsCloseTheConnection)
{
   TcpClient client;
   connectClient(client);
   // All in one receive; a bare Enter counts as a wrong password, and the
   // right password after the third try is not looked at.
   ASSERT_TRUE(client.sendText("guess\r\nSECRET\r\n\r\nsecret\r\n"));
   std::string expected = kNope + kNope + "Too many tries... cya.";
   ASSERT_TRUE(waitFor(client, expected)) << client.received();
   EXPECT_TRUE(client.waitClosed());
   EXPECT_EQ(client.received(), expected);
   settle(client);
   EXPECT_EQ(gTelnetConsole->getClientCount(), 0u);
   EXPECT_TRUE(consoleLines().empty());
}

TEST_F(NetworkTelnetConsole, EmptyPasswordNeverGrantsAccess)
{
   setParameters("", "");
   TcpClient client;
   connectClient(client);
   ASSERT_TRUE(client.sendText("\r\n"));
   ASSERT_TRUE(waitFor(client, kNope)) << client.received();
   client.received().clear();
   ASSERT_TRUE(client.sendText("anything\r\n"));
   ASSERT_TRUE(waitFor(client, kNope)) << client.received();
   client.received().clear();
   Con::print("not for you");
   settle(client);
   EXPECT_EQ(client.received(), "");
}

TEST_F(NetworkTelnetConsole, NewParametersTakeEffect)
{
   // Same port, new passwords: the old ones stop working.
   setParameters("fresh", "look");
   TcpClient client;
   connectClient(client);
   ASSERT_TRUE(client.sendText("secret\r\n"));
   ASSERT_TRUE(waitFor(client, kNope)) << client.received();
   client.received().clear();
   ASSERT_TRUE(client.sendText("fresh\r\n"));
   ASSERT_TRUE(waitFor(client, "\r\n> ")) << client.received();

   // Port 0 stops listening; connected clients stay.
   Con::evalString("telnetSetParameters(0, \"fresh\", \"look\");");
   EXPECT_FALSE(gTelnetConsole->isListening());
   TcpClient refused;
   EXPECT_FALSE(refused.connectTo(U16(mPort)));
   client.received().clear();
   Con::print("still here");
   ASSERT_TRUE(waitFor(client, std::string("still here") + '\0')) << client.received();
}

TEST_F(NetworkTelnetConsole, APortInUseIsReportedAndNotListenedOn)
{
   U16 taken = 0;
   int holder = holdTcpPort(taken);
   ASSERT_NE(holder, -1);
   contest::CapturedOutput out;
   Con::evalString(("telnetSetParameters(" + std::to_string(taken) + ", \"secret\", \"watch\");").c_str());
   EXPECT_FALSE(gTelnetConsole->isListening());
   EXPECT_TRUE(out.saw("TelnetConsole::setParameters - unable to listen on port " + std::to_string(taken) + "."));
   // Once the port is free, asking for it again listens there.
   close(holder);
   Con::evalString(("telnetSetParameters(" + std::to_string(taken) + ", \"secret\", \"watch\");").c_str());
   EXPECT_TRUE(gTelnetConsole->isListening());
   TcpClient client;
   ASSERT_TRUE(client.connectTo(taken));
   ASSERT_TRUE(waitFor(client, kBanner)) << client.received();
}

TEST_F(NetworkTelnetConsole, LongLinesAndLongPasswords)
{
   // A password is cut to 32 characters; typing it whole matches.
   std::string longPassword(40, 'p');
   longPassword[35] = 'x';
   setParameters(longPassword.c_str(), "watch");
   TcpClient shortTry;
   connectClient(shortTry);
   ASSERT_TRUE(shortTry.sendText(longPassword.substr(0, 31) + "\r\n"));
   ASSERT_TRUE(waitFor(shortTry, kNope)) << shortTry.received();

   TcpClient client;
   connectClient(client);
   ASSERT_TRUE(client.sendText(longPassword + "\r\n"));
   ASSERT_TRUE(waitFor(client, "\r\n> ")) << client.received();

   // A 600-character line runs as its first 511 characters, with an error.
   contest::CapturedOutput out;
   std::string line(600, 'a');
   for (size_t i = 0; i < line.size(); i++)
      line[i] = char('a' + i % 26);
   ASSERT_TRUE(client.sendText(line.substr(0, 250)));
   ASSERT_TRUE(client.sendText(line.substr(250) + "\r\n"));
   std::vector<std::string> lines;
   pumpUntil([&] { return mEvents.count() > 0; }, [&] { gTelnetConsole->poll(); });
   lines = consoleLines();
   ASSERT_EQ(lines.size(), 1u);
   EXPECT_EQ(lines[0], line.substr(0, 511));
   bool reported = false;
   for (const contest::Message& m : out.messages())
      reported = reported || (m.level == ConsoleLevelError && m.text.rfind("TelnetConsole - line longer", 0) == 0);
   EXPECT_TRUE(reported);
}

TEST_F(NetworkTelnetConsole, BackspaceAndRemoteEcho)
{
   setParameters("secret", "watch", "true");
   TcpClient client;
   connectClient(client);
   // Before the password nothing is echoed, even with remote echo on.
   ASSERT_TRUE(client.sendText("secreX\bt"));
   settle(client);
   EXPECT_EQ(client.received(), "");
   ASSERT_TRUE(client.sendText("\r\n"));
   ASSERT_TRUE(waitFor(client, "\r\n> ")) << client.received();
   client.received().clear();

   ASSERT_TRUE(client.sendText("ab\bc"));
   ASSERT_TRUE(waitFor(client, "ab\b \bc")) << client.received();
   client.received().clear();
   ASSERT_TRUE(client.sendText("\r\n"));
   ASSERT_TRUE(waitFor(client, "\r\n> ")) << client.received();
   std::vector<std::string> lines = consoleLines();
   ASSERT_EQ(lines.size(), 1u);
   EXPECT_EQ(lines[0], "ac");
}

// Connections that never give a password cannot crowd out a real client:
// one host may hold only a few of them (more are refused at once); when the
// waiting ones of all hosts fill the door, the host holding most lets its
// oldest go for a host that holds fewer; and each has a short time to give
// the password.
TEST_F(NetworkTelnetConsole, WaitingConnectionsAreLimitedPerHostAndTimedOut)
{
   contest::CapturedOutput out;
   const std::string refusal = "Too many telnet connections; try again later.\r\n";
   const std::string letGo = "\r\nToo many telnet connections are waiting for a password... cya.";
   // Four hosts fill the door, each with all it may hold.
   const char* const hosts[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
   std::vector<std::unique_ptr<TcpClient>> silent;
   for (const char* host : hosts)
      for (int i = 0; i < TelnetConsole::MaxWaitingPerAddress; i++)
      {
         silent.push_back(std::make_unique<TcpClient>());
         connectClient(*silent.back(), host);
      }
   ASSERT_EQ(size_t(TelnetConsole::MaxWaitingClients), silent.size());
   TcpClient refused;
   ASSERT_TRUE(refused.connectTo(U16(mPort), hosts[1]));
   ASSERT_TRUE(waitFor(refused, refusal)) << refused.received();
   EXPECT_TRUE(refused.waitClosed());
   EXPECT_TRUE(out.saw("Telnet connection from 127.0.0.3 refused: too many connections from that address."));

   // A host holding none comes in: the oldest of a host holding most goes.
   TcpClient real;
   connectClient(real);
   ASSERT_TRUE(waitFor(*silent[0], letGo)) << silent[0]->received();
   EXPECT_TRUE(silent[0]->waitClosed());

   // One gives the password: it waits no more, and stays.
   ASSERT_TRUE(silent[2]->sendText("secret\r\n"));
   ASSERT_TRUE(waitFor(*silent[2], "\r\n> ")) << silent[2]->received();

   // The waiting ones run out of time; the logged-in one stays.
   gTelnetConsole->setPasswordTimeout(100);
   std::this_thread::sleep_for(std::chrono::milliseconds(150));
   real.received().clear();
   ASSERT_TRUE(waitFor(real, "\r\nNo password given in time... cya.")) << real.received();
   EXPECT_TRUE(real.waitClosed());
   settle(*silent[2]);
   for (size_t i = 1; i < silent.size(); i++)
   {
      if (i != 2)
      {
         EXPECT_TRUE(silent[i]->waitClosed()) << i;
      }
   }
   EXPECT_EQ(gTelnetConsole->getClientCount(), 1u);
   EXPECT_FALSE(silent[2]->isClosed());
}

// A logged-in client that does not read gets its output later, whole and in
// order; one that falls too far behind is told so and closed, never left
// with silent gaps.
TEST_F(NetworkTelnetConsole, SlowReaderGetsAllOutputInOrderOrIsToldAndClosed)
{
   TcpClient client;
   connectClient(client);
   ASSERT_TRUE(client.sendText("watch\r\n"));
   ASSERT_TRUE(waitFor(client, "\r\nConnected.\r\n")) << client.received();
   client.received().clear();

   const int lines = 20000;
   for (int i = 0; i < lines; i++)
      Con::print("queued line %d", i);
   Con::print("last queued line");
   ASSERT_TRUE(pumpUntil([&] { return client.received().find("last queued line") != std::string::npos; },
                         [&] {
                            gTelnetConsole->poll();
                            client.readAvailable();
                         }));
   size_t at = 0;
   for (int i = 0; i < lines; i++)
   {
      std::string expected = "queued line " + std::to_string(i) + '\0' + "\r\n";
      ASSERT_EQ(client.received().compare(at, expected.size(), expected), 0) << "line " << i;
      at += expected.size();
   }
   client.received().clear();

   // Far more than the queue holds, with the client not reading.
   const std::string filler(200, 'x');
   U32 total = 0;
   for (int i = 0; total < 4 * TelnetConsole::MaxQueuedOutput + (16u << 20); i++)
   {
      Con::print("%d %s", i, filler.c_str());
      total += U32(filler.size());
   }
   EXPECT_TRUE(pumpUntil([&] { return client.isClosed(); },
                         [&] {
                            gTelnetConsole->poll();
                            client.readAvailable();
                         }));
   EXPECT_NE(client.received().find("Too much console output is waiting for this client; connection closed."),
             std::string::npos);
   settle(client);
   EXPECT_EQ(gTelnetConsole->getClientCount(), 0u);
}
