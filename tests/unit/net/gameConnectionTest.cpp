// Game connections over datagram sockets on 127.0.0.1: the connect checks
// and their refusal reasons, the join password, connect arguments, drops
// with a reason, and the script callbacks of each step.
#include "unit/console/simTestUtil.h"
#include "unit/net/ghostTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"
#include "unit/net/netTestUtil.h"

#include "game/gameConnection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace nettest;

namespace
{
   class GameConnections : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         ASSERT_TRUE(Sockets::startup());
         ASSERT_TRUE(Sockets::openDatagramPort(0));
         port = Sockets::getDatagramPort();
         Con::evalString("allowConnections(true);");
         Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
         Con::writeIntVariable("pref::Net::PacketRateToClient", 32);
         Con::writeIntVariable("pref::Net::PacketSize", 450);
         Con::writeVariable("Pref::Server::Password", "");
      }
      void TearDown() override
      {
         SimFixture::TearDown();
         Sockets::shutdown();
         Con::writeVariable("Pref::Server::Password", "");
         mStrings.reset();
      }
      bool stepUntil(const std::function<bool()>& done)
      {
         return pumpUntil(done, [&] { netStep(5); }, 20000);
      }
      std::string var(const char* name) { return Con::readVariable(name); }

      std::unique_ptr<ghosttest::ScopedNetStringTable> mStrings{new ghosttest::ScopedNetStringTable};
      U16 port = 0;
      DirectPacketRouting routing;
   };

   // A server in a child process: it opens its own port, runs setup, then
   // the main loop's network work until the parent finishes it (or 60 s),
   // and hands back the text its report function makes.
   class ServerProcess
   {
   public:
      ServerProcess(const std::function<void()>& setup, const std::function<std::string()>& report)
      {
         int portPipe[2], controlPipe[2], resultPipe[2];
         if (pipe(portPipe) || pipe(controlPipe) || pipe(resultPipe))
            return;
         mChild = fork();
         if (mChild == 0)
         {
            close(portPipe[0]);
            close(controlPipe[1]);
            close(resultPipe[0]);
            if (!Sockets::openDatagramPort(0))
               _exit(1);
            U16 own = Sockets::getDatagramPort();
            if (write(portPipe[1], &own, sizeof(own)) != sizeof(own))
               _exit(1);
            setup();
            Clock::time_point end = Clock::now() + std::chrono::seconds(60);
            while (Clock::now() < end)
            {
               netStep(5);
               pollfd p = {controlPipe[0], POLLIN, 0};
               if (poll(&p, 1, 1) > 0)
                  break;
            }
            std::string text = report();
            ssize_t written = write(resultPipe[1], text.data(), text.size());
            (void)written;
            _exit(0);
         }
         close(portPipe[1]);
         close(controlPipe[0]);
         close(resultPipe[1]);
         mControl = controlPipe[1];
         mResult = resultPipe[0];
         pollfd p = {portPipe[0], POLLIN, 0};
         if (poll(&p, 1, 20000) <= 0 || read(portPipe[0], &mPort, sizeof(mPort)) != sizeof(mPort))
            mPort = 0;
         close(portPipe[0]);
      }
      ~ServerProcess() { finish(); }
      U16 port() const { return mPort; }
      // Ends the child and returns its report.
      std::string finish()
      {
         if (mChild <= 0)
            return mReport;
         close(mControl);
         std::string text;
         char buffer[4096];
         pollfd p = {mResult, POLLIN, 0};
         while (poll(&p, 1, 20000) > 0)
         {
            ssize_t n = read(mResult, buffer, sizeof(buffer));
            if (n <= 0)
               break;
            text.append(buffer, size_t(n));
         }
         close(mResult);
         int status = 0;
         if (waitpid(mChild, &status, WNOHANG) == 0)
         {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (waitpid(mChild, &status, WNOHANG) == 0)
            {
               kill(mChild, SIGKILL);
               waitpid(mChild, &status, 0);
            }
         }
         mChild = 0;
         mReport = text;
         return text;
      }

   private:
      pid_t mChild = -1;
      int mControl = -1;
      int mResult = -1;
      U16 mPort = 0;
      std::string mReport;
   };

   // A connect request as a client writes it, with every field chosen.
   struct Request
   {
      std::string game = "Velmira Engine Demo";
      U32 current = 12;
      U32 minimum = 12;
      std::string password;
      U32 count = 0;
      std::vector<std::string> args;
   };

   std::string unpack(GameConnection* server, const Request& r)
   {
      std::vector<U8> bytes(1500, 0);
      BitStream out(bytes.data(), U32(bytes.size()));
      out.packUInt(0, 32);
      out.packUInt(NetConnection::classListCheckValue(0), 32);
      out.writePString(r.game.c_str(), 255);
      out.packUInt(r.current, 32);
      out.packUInt(r.minimum, 32);
      out.writePString(r.password.c_str(), 255);
      out.packUInt(r.count, 32);
      for (const std::string& a : r.args)
         out.writePString(a.c_str(), 255);
      BitStream in(bytes.data(), out.tell());
      char reason[NetConnection::LastErrorSize] = "";
      bool ok = server->unpackConnectRequest(&in, reason);
      return ok ? "accepted" : reason;
   }

   std::string hashed(const char* password)
   {
      U32 digest[4] = {0, 0, 0, 0};
      char out[65];
      GameConnection::hashPassword(password, digest, 0, out);
      return out;
   }
}

TEST_F(GameConnections, ConnectRequestChecks)
{
   GameConnection* server = new GameConnection;
   ASSERT_TRUE(server->addToSim());
   Con::evalString("function GameConnection::onConnectRequest(%this, %address, %a) {"
                   "  $gnRequestArgs = %address @ \"/\" @ %a; return %a $= \"banned\" ? \"GN_NOPE\" : \"\"; }");
   struct Case
   {
      const char* name;
      std::function<void(Request&)> change;
      const char* expected;
   };
   std::vector<std::string> sixteen(16, "x"), seventeen(17, "x");
   const Case cases[] = {
      {"plain", [](Request&) {}, "accepted"},
      {"case", [](Request& r) { r.game = "velmira engine demo"; }, "CHR_GAME"},
      {"current 11", [](Request& r) { r.current = 11; }, "CHR_PROTOCOL_LESS"},
      {"minimum 13", [](Request& r) { r.minimum = 13; }, "CHR_PROTOCOL_GREATER"},
      {"current 13", [](Request& r) { r.current = 13; }, "accepted"},
      {"16 args", [&](Request& r) { r.count = 16; r.args = sixteen; }, "accepted"},
      {"17 args", [&](Request& r) { r.count = 17; r.args = seventeen; }, "CR_INVALID_ARGS"},
      {"huge count", [](Request& r) { r.count = 0xFFFFFFFFu; }, "CR_INVALID_ARGS"},
      {"count beyond the packet", [](Request& r) { r.count = 3; }, "CHR_INVALID"},
      {"script refuses", [](Request& r) { r.count = 1; r.args = {"banned"}; }, "GN_NOPE"},
   };
   for (const Case& c : cases)
   {
      Request r;
      c.change(r);
      EXPECT_EQ(c.expected, unpack(server, r)) << c.name;
   }
   EXPECT_STREQ("banned", server->getConnectArg(0));

   Con::writeVariable("Pref::Server::Password", "Sesame");
   Request wrong;
   wrong.password = hashed("sesame");
   EXPECT_EQ("CHR_PASSWORD", unpack(server, wrong));
   Request clear;
   clear.password = "Sesame";
   EXPECT_EQ("CHR_PASSWORD", unpack(server, clear)) << "the password in clear is not accepted";
   Request right;
   right.password = hashed("Sesame");
   right.count = 1;
   right.args = {"joe"};
   EXPECT_EQ("accepted", unpack(server, right));
   EXPECT_EQ("/joe", var("gnRequestArgs").substr(var("gnRequestArgs").find('/')));
}

TEST_F(GameConnections, JoinOverDatagramsWithPasswordArgumentsAndAKick)
{
   ServerProcess server(
      [] {
         Con::writeVariable("Pref::Server::Password", "Sesame");
         Con::evalString("function GameConnection::onConnect(%this, %a, %b, %c) { $gnConnectArgs = %a @ \",\" @ %b @ \",\" @ %c; }"
                         "function GameConnection::onDrop(%this, %reason) { $gnOnDrop = %reason; }"
                         "function serverCmdGnKickMe(%client) { %client.delete(\"kick\"); }");
      },
      [] { return std::string(Con::readVariable("gnConnectArgs")) + "|" + Con::readVariable("gnOnDrop"); });
   ASSERT_NE(0, server.port());
   contest::CapturedOutput output;
   Con::evalString(
      "function GameConnection::onConnectRequestRejected(%this, %reason) { $gnRejected = %reason; }"
      "function GameConnection::onConnectionAccepted(%this) { $gnAccepted = %this; }"
      "function GameConnection::onConnectionDropped(%this, %reason) { $gnDropped = %reason; }"
      "$gnRejected = \"\"; $gnAccepted = \"\"; $gnDropped = \"\";");
   std::string address = loopbackAddress(server.port());

   Con::evalString(("$gnWrong = new GameConnection(); $gnWrong.setJoinPassword(\"sesame\"); $gnWrong.connect(\"" +
                    address + "\");").c_str());
   EXPECT_TRUE(stepUntil([&] { return !var("gnRejected").empty(); }));
   EXPECT_EQ("CHR_PASSWORD", var("gnRejected"));

   Con::evalString(("$gnClient = new GameConnection(); $gnClient.setJoinPassword(\"Sesame\");"
                    "$gnClient.setConnectArgs(\"a\", \"b b\", \"c\"); $gnClient.connect(\"" + address + "\");").c_str());
   EXPECT_TRUE(stepUntil([&] { return !var("gnAccepted").empty(); }));
   EXPECT_EQ(var("gnClient"), var("gnAccepted"));
   EXPECT_EQ(var("gnClient"), std::string(Con::evalString("return $gnClient.getServerConnection();")));

   Con::evalString("commandToServer('GnKickMe');");
   EXPECT_TRUE(stepUntil([&] { return !var("gnDropped").empty(); }));
   EXPECT_EQ("kick", var("gnDropped"));
   EXPECT_TRUE(stepUntil([&] { return GameConnection::getServerConnection() == nullptr; }));
   GameConnection* other = new GameConnection;
   ASSERT_TRUE(other->addToSim());
   EXPECT_EQ("-1", simtest::callMethod(other, "getServerConnection"));
   EXPECT_TRUE(output.saw("GameConnection::getServerConnection - no connection available."));
   for (const std::string& text : output.texts())
      EXPECT_EQ(std::string::npos, text.find("esame")) << "the password is never printed: " << text;

   EXPECT_EQ("a,b b,c|kick", server.finish());
}
