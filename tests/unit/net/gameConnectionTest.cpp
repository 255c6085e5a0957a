// Game connections over datagram sockets on 127.0.0.1: the connect checks
// and their refusal reasons, the join password, connect arguments, drops
// with a reason, and the script callbacks of each step.
#include "unit/console/simTestUtil.h"
#include "unit/core/resourceFixture.h"
#include "unit/game/processUtil.h"
#include "unit/net/ghostTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"
#include "unit/net/netTestUtil.h"
#include "unit/net/serverProcess.h"

#include "core/fileStream.h"
#include "core/zipSubStream.h"
#include "game/gameConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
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
                         "function GameConnection::onDrop(%this, %reason) { $gnOnDrop = $gnOnDrop @ %reason @ \";\"; }"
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

   // The refused request was never a client: only the kick is a drop.
   EXPECT_EQ("a,b b,c|kick;", server.finish());
}

namespace
{
   using ghosttest::GhostTestObject;

   const U32 kFileSizes[] = {1, 63, 64, 126, 5000};
   // Changed values: this bit and the server's next packet sequence.
   const U32 kChangeMark = 0x40000000u;

   // Puts the working folder back at the end of a scope.
   struct WorkingFolder
   {
      std::filesystem::path previous = std::filesystem::current_path();
      ~WorkingFolder()
      {
         std::error_code ec;
         std::filesystem::current_path(previous, ec);
      }
   };

   std::string seededFileBytes(U32 size, U32 seed)
   {
      std::string bytes(size, '\0');
      U32 x = seed * 2654435761u + 1;
      for (U32 i = 0; i < size; i++)
      {
         x = x * 1103515245u + 12345u;
         bytes[i] = char(x >> 16);
      }
      return bytes;
   }

   std::string readAll(const std::string& path)
   {
      FILE* f = std::fopen(path.c_str(), "rb");
      if (!f)
         return "<missing>";
      std::string out;
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
         out.append(buffer, n);
      std::fclose(f);
      return out;
   }

   // The server of the two-process test: 5 ghost-always objects that each
   // need one data file, 100 normal objects, and commands that change or
   // delete an object and set the simulated loss.
   SimObjectPtr<NetObject> gScope;

   GhostTestObject* sentObject(S32 argc, const char** argv)
   {
      NetConnection* c = dynamic_cast<NetConnection*>(Sim::findObject(argv[1]));
      return c && argc > 2 ? dynamic_cast<GhostTestObject*>(c->objectAtGhostIndex(U32(std::atoi(argv[2])))) : nullptr;
   }

   void setUpGhostServer(const std::string& folder)
   {
      if (chdir(folder.c_str()) != 0)
         _exit(3);
      // The client sends each command as soon as the last one was seen
      // through: faster than a player's bounds of events a second.
      Con::writeIntVariable("pref::Net::MaxClientEventsPerSecond", 1000000);
      Con::writeIntVariable("pref::Net::MaxClientBytesPerSecond", 1 << 30);
      ResourceManager::create();
      gResourceManager->setModPaths("gndata");
      for (U32 i = 0; i < 5; i++)
      {
         GhostTestObject* always = new GhostTestObject;
         always->mValue = 1000 + i;
         always->mFile = "gndata/file" + std::to_string(kFileSizes[i]) + ".dat";
         always->makeAlways();
         always->addToSim();
      }
      for (U32 i = 0; i < 100; i++)
      {
         GhostTestObject* object = new GhostTestObject;
         object->mValue = i;
         object->addToSim();
         Sim::rootGroup()->addObject(object);
      }
      gScope = new NetObject;
      gScope->addToSim();
      Con::addNativeFunction("gnStartGhosting", [](SimObject*, S32, const char** argv) {
         if (NetConnection* c = dynamic_cast<NetConnection*>(Sim::findObject(argv[1])))
         {
            c->setScopeObject(gScope.get());
            c->activateGhosting();
         }
      }, "", 2, 2);
      Con::addNativeFunction("gnChange", [](SimObject*, S32 argc, const char** argv) {
         NetConnection* c = dynamic_cast<NetConnection*>(Sim::findObject(argv[1]));
         if (GhostTestObject* o = sentObject(argc, argv))
            o->setValue(kChangeMark + c->getLastSent() + 1);
      }, "", 3, 3);
      Con::addNativeFunction("gnDelete", [](SimObject*, S32 argc, const char** argv) {
         if (GhostTestObject* o = sentObject(argc, argv))
            o->dispose();
      }, "", 3, 3);
      Con::evalString(
         "function GameConnection::onConnect(%this) { gnStartGhosting(%this); }"
         "function GameConnection::onGhostAlwaysObjectsReceived(%this) { commandToClient(%this, 'GnReady', 'Ready from %1', \"server\"); }"
         "function serverCmdGnChange(%client, %index) { gnChange(%client, %index); }"
         "function serverCmdGnDelete(%client, %index) { gnDelete(%client, %index); }"
         "function serverCmdGnLoss(%client, %loss) { %client.setSimulatedNetParams(%loss, 0); $gnLoss = %loss; }"
         "function serverCmdGnHello(%client, %n, %x) { $gnHello = %n @ \",\" @ %x; }");
   }

   std::string makeFolder()
   {
      char name[] = "/tmp/velmira-gamenet.XXXXXX";
      return mkdtemp(name) ? std::string(name) : std::string();
   }

   // Changes of objects 0..n-1 one at a time; the delay of each in server
   // data packets (1: the first packet sent after the change).
   std::vector<U32> measureChanges(const std::function<bool(const std::function<bool()>&)>& stepUntil, U32 count)
   {
      std::vector<U32> delays;
      for (U32 i = 0; i < count; i++)
      {
         GhostTestObject::arrivals.clear();
         Con::evalFormatted("commandToServer('GnChange', %u);", i);
         bool arrived = stepUntil([&] {
            for (const GhostTestObject::Arrival& a : GhostTestObject::arrivals)
               if (a.index == S32(i) && a.value >= kChangeMark)
                  return true;
            return false;
         });
         if (!arrived)
         {
            delays.push_back(999);
            continue;
         }
         for (const GhostTestObject::Arrival& a : GhostTestObject::arrivals)
            if (a.index == S32(i) && a.value >= kChangeMark)
            {
               delays.push_back(a.packet - (a.value - kChangeMark) + 1);
               break;
            }
      }
      return delays;
   }
}

TEST_F(GameConnections, TwoProcessesGhostAHundredObjectsAndFetchMissingFiles)
{
   std::string serverFolder = makeFolder(), clientFolder = makeFolder(), refusingFolder = makeFolder();
   ASSERT_FALSE(serverFolder.empty() || clientFolder.empty() || refusingFolder.empty());
   std::filesystem::create_directories(serverFolder + "/gndata");
   for (U32 i = 0; i < 5; i++)
   {
      FILE* f = std::fopen((serverFolder + "/gndata/file" + std::to_string(kFileSizes[i]) + ".dat").c_str(), "wb");
      ASSERT_NE(nullptr, f);
      std::string bytes = seededFileBytes(kFileSizes[i], i);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
   }
   ServerProcess server([&] { setUpGhostServer(serverFolder); },
                        [] { return std::string(Con::readVariable("gnHello")) + "|" + Con::readVariable("gnLoss"); });
   ASSERT_NE(0, server.port());

   WorkingFolder folder;
   simtest::ScopedResourceManager resources;
   std::filesystem::current_path(clientFolder);
   contest::CapturedOutput output;
   Con::evalString("function clientCmdGnReady(%text, %who) { $gnReady = %text @ \"/\" @ %who; }"
                   "function GameConnection::onConnectionError(%this, %text) { $gnError = %text; }"
                   "$gnReady = \"\"; $gnError = \"\";");
   GameConnection* client = new GameConnection;
   ASSERT_TRUE(client->addToSim());
   client->connect(loopbackAddress(server.port()).c_str());
   EXPECT_TRUE(stepUntil([&] { return client->getGhostsActive() == 105 && !std::string(Con::readVariable("gnReady")).empty(); }))
      << client->getGhostsActive();

   // The files arrived byte for byte; the ghost-always objects hold the
   // top indexes.
   for (U32 i = 0; i < 5; i++)
      EXPECT_EQ(seededFileBytes(kFileSizes[i], i),
                readAll(clientFolder + "/gndata/file" + std::to_string(kFileSizes[i]) + ".dat"))
         << kFileSizes[i];
   for (U32 i = 0; i < 5; i++)
   {
      GhostTestObject* ghost = dynamic_cast<GhostTestObject*>(client->resolveGhost(4091 + i));
      ASSERT_NE(nullptr, ghost);
      EXPECT_EQ(1000 + i, ghost->mValue);
   }
   EXPECT_NE(nullptr, client->resolveGhost(0));
   EXPECT_NE(nullptr, client->resolveGhost(99));
   EXPECT_EQ(nullptr, client->resolveGhost(100));
   std::string ready = Con::readVariable("gnReady");
   EXPECT_EQ("Ready from server/server", ready.substr(ready.find(' ') + 1));

   // Changes arrive in the first packets the server sends, and soon under
   // 20% loss.
   Con::evalString("commandToServer('GnHello', 7, \"x\");");
   GhostTestObject::recordArrivals = true;
   auto until = [&](const std::function<bool()>& done) { return stepUntil(done); };
   std::vector<U32> clean = measureChanges(until, 20);
   Con::evalString("commandToServer('GnLoss', 0.2);");
   std::vector<U32> lossy = measureChanges(until, 40);
   GhostTestObject::recordArrivals = false;
   U32 cleanWithin3 = 0, lossyWithin10 = 0;
   for (U32 d : clean)
      cleanWithin3 += d <= 3;
   for (U32 d : lossy)
      lossyWithin10 += d <= 10;
   EXPECT_EQ(clean.size(), cleanWithin3);
   // A change whose packet is lost waits for the loss to be known; a run
   // of losses can take longer now and then.
   EXPECT_GE(lossyWithin10, lossy.size() * 9 / 10);
   std::printf("change delay in server packets: clean max %u; 20%% loss: %u of %zu within 10\n",
               *std::max_element(clean.begin(), clean.end()), lossyWithin10, lossy.size());
   Con::evalString("commandToServer('GnLoss', 0);");

   // Deleting on the server kills the ghost.
   SimObjectPtr<NetObject> ghost5(client->resolveGhost(5));
   ASSERT_TRUE(ghost5.get());
   Con::evalString("commandToServer('GnDelete', 5);");
   EXPECT_TRUE(stepUntil([&] { return ghost5.get() == nullptr; }));
   EXPECT_EQ(104u, client->getGhostsActive());

   // A client that never downloads reports the load error (in another
   // folder; the resource manager forgets the files saved above).
   std::filesystem::current_path(refusingFolder);
   for (U32 size : kFileSizes)
      gResourceManager->forget(("gndata/file" + std::to_string(size) + ".dat").c_str());
   Con::writeBoolVariable("$NetConnection::neverDownloadFiles", true);
   GameConnection* refusing = new GameConnection;
   ASSERT_TRUE(refusing->addToSim());
   SimObjectPtr<GameConnection> refusingRef(refusing);
   refusing->connect(loopbackAddress(server.port()).c_str());
   EXPECT_TRUE(stepUntil([&] { return !std::string(Con::readVariable("gnError")).empty(); }));
   EXPECT_EQ("Invalid packet.", std::string(Con::readVariable("gnError")));
   EXPECT_EQ(nullptr, refusingRef.get());
   EXPECT_FALSE(std::filesystem::exists(refusingFolder + "/gndata"));
   Con::writeBoolVariable("$NetConnection::neverDownloadFiles", false);

   std::filesystem::current_path(folder.previous);
   EXPECT_EQ("7,x|0", server.finish());
   std::error_code ec;
   for (const std::string& made : {serverFolder, clientFolder, refusingFolder})
      std::filesystem::remove_all(made, ec);
}

namespace
{
   // The read position of a process's open file whose path ends in name;
   // -1 when it holds none open.
   long openFilePosition(pid_t pid, const std::string& name)
   {
      std::vector<long> positions = proctest::openFilePositions(pid, name);
      return positions.empty() ? -1 : positions[0];
   }

   // The server of the big-file tests (in its child process): a ghost-always
   // object that needs gndata/big.dat, ghosted to every client.
   void setUpBigFileServer(const std::string& folder)
   {
      if (chdir(folder.c_str()) != 0)
         _exit(3);
      ResourceManager::create();
      gResourceManager->setModPaths("gndata");
      GhostTestObject* always = new GhostTestObject;
      always->mFile = "gndata/big.dat";
      always->makeAlways();
      always->addToSim();
      Con::evalString("function GameConnection::onConnect(%this) { %this.activateGhosting(); }");
   }

   // Where the server keeps the file a client asks for: on disk, or in the
   // archive named after the mod path, stored or deflated.
   struct BigFilePlace
   {
      const char* name;
      const char* openFile;   // the file the server reads it from
      const char* zipMethod;  // Python's zipfile constant; null: a plain file
   };
   const BigFilePlace kBigFilePlaces[] = {
      {"plain file", "/gndata/big.dat", nullptr},
      {"stored archive entry", "/gndata.zip", "ZIP_STORED"},
      {"deflated archive entry", "/gndata.zip", "ZIP_DEFLATED"},
   };
}

// A file far larger than the chunks in flight reaches a client that lacks
// it, byte for byte, through the ghost-always object that needs it, from a
// plain file or an archive entry. The server reads it as the client takes
// it: its read position never runs more than the chunks in flight and its
// read buffers ahead of what the client has, and the file is closed once it
// is sent, when the client leaves halfway, or when it shrinks halfway.
TEST_F(GameConnections, ABigFileIsReadAsTheClientTakesIt)
{
   // About two seconds each at the test's packet rate.
   const U32 kBigFileSize = 128 * 1024;
   const std::string bytes = seededFileBytes(kBigFileSize, 9);
   const long kMostAhead = NetConnection::ChunksInFlight * NetConnection::FileChunkSize + FileStream::BufferSize +
                           ZipSubRStream::InputBufferSize + 1024;
   WorkingFolder folder;
   simtest::ScopedResourceManager resources;
   contest::CapturedOutput output;
   std::vector<std::string> made;
   for (const BigFilePlace& place : kBigFilePlaces)
   {
      SCOPED_TRACE(place.name);
      std::string serverFolder = makeFolder(), clientFolder = makeFolder(), leavingFolder = makeFolder(),
                  shrinkingFolder = makeFolder();
      ASSERT_FALSE(serverFolder.empty() || clientFolder.empty() || leavingFolder.empty() || shrinkingFolder.empty());
      made.insert(made.end(), {serverFolder, clientFolder, leavingFolder, shrinkingFolder});
      std::filesystem::create_directories(serverFolder + "/gndata");
      testutil::writeFile(serverFolder + "/gndata/big.dat", bytes);
      if (place.zipMethod)
      {
         std::filesystem::current_path(serverFolder);
         ASSERT_TRUE(restest::runPython(std::string("import os, zipfile\n"
                                                    "with zipfile.ZipFile('gndata.zip', 'w', zipfile.") +
                                        place.zipMethod + ") as z:\n"
                                        "    z.write('gndata/big.dat', 'big.dat')\n"
                                        "os.remove('gndata/big.dat')\n"));
      }
      ServerProcess server(
         [&] { setUpBigFileServer(serverFolder); },
         [] { return std::string(); });
      ASSERT_NE(0, server.port());

      // A client in a folder that lacks the file joins (one at a time: all
      // of them use this process's port).
      auto join = [&](const std::string& clientFolder) {
         std::filesystem::current_path(clientFolder);
         gResourceManager->forget("gndata/big.dat");
         Con::evalString("$gnReceived = 0; $gnError = \"\";");
         GameConnection* joining = new GameConnection;
         joining->addToSim();
         joining->connect(loopbackAddress(server.port()).c_str());
         return SimObjectPtr<GameConnection>(joining);
      };
      Con::evalString("function onFileChunkReceived(%name, %received, %expected) { $gnReceived = %received; }"
                      "function GameConnection::onConnectionError(%this, %text) { $gnError = %text; }");
      SimObjectPtr<GameConnection> client = join(clientFolder);
      long mostAhead = -1;
      bool done = stepUntil([&] {
         long received = Con::readIntVariable("gnReceived");
         long position = openFilePosition(server.pid(), place.openFile);
         // From the first chunk on: the check value was read before it.
         if (received > 0 && position >= 0)
            mostAhead = std::max(mostAhead, position - received);
         return client && client->resolveGhost(4095) != nullptr;
      });
      ASSERT_TRUE(done) << "received " << Con::readIntVariable("gnReceived") << "; " << Con::readVariable("gnError");
      EXPECT_EQ(bytes, readAll(clientFolder + "/gndata/big.dat"));
      EXPECT_GE(mostAhead, 0) << "the server never read the file as it was sent";
      EXPECT_LE(mostAhead, kMostAhead);
      EXPECT_TRUE(stepUntil([&] { return openFilePosition(server.pid(), place.openFile) < 0; }));
      std::printf("%s: the server read at most %ld bytes ahead of the client\n", place.name, mostAhead);

      // A client that leaves halfway.
      Con::evalFormatted("%d.delete(\"Bye\");", S32(client->getId()));
      SimObjectPtr<GameConnection> leaving = join(leavingFolder);
      ASSERT_TRUE(stepUntil([&] {
         return Con::readIntVariable("gnReceived") > 0 && openFilePosition(server.pid(), place.openFile) >= 0;
      }));
      ASSERT_TRUE(leaving.get());
      Con::evalFormatted("%d.delete(\"Bye\");", S32(leaving->getId()));
      EXPECT_TRUE(stepUntil([&] { return openFilePosition(server.pid(), place.openFile) < 0; }));
      EXPECT_FALSE(std::filesystem::exists(leavingFolder + "/gndata/big.dat"));
      // A file that shrinks on the server halfway is not sent on: the
      // client saves nothing and reports the load error, and the server
      // closes the file.
      if (!place.zipMethod)
      {
         SimObjectPtr<GameConnection> shrinking = join(shrinkingFolder);
         ASSERT_TRUE(stepUntil([&] { return Con::readIntVariable("gnReceived") > 0; }));
         std::filesystem::resize_file(serverFolder + "/gndata/big.dat", 4096);
         EXPECT_TRUE(stepUntil([&] { return !std::string(Con::readVariable("gnError")).empty(); }));
         EXPECT_EQ("Invalid packet.", std::string(Con::readVariable("gnError")));
         EXPECT_TRUE(stepUntil([&] { return openFilePosition(server.pid(), place.openFile) < 0; }));
         EXPECT_FALSE(std::filesystem::exists(shrinkingFolder + "/gndata/big.dat"));
      }
      std::filesystem::current_path(folder.previous);
      server.finish();
   }
   Con::evalString("$gnReceived = \"\"; $gnError = \"\";");
   std::error_code ec;
   for (const std::string& path : made)
      std::filesystem::remove_all(path, ec);
}

// Two players of one host lack the same file while the server sends that
// host one file at a time: the second player's request waits until the
// first transfer ends, and both get the file whole; the server never holds
// it open twice.
TEST_F(GameConnections, AFileRequestPastTheHostsBoundWaitsItsTurn)
{
   const std::string bytes = seededFileBytes(128 * 1024, 5);
   std::string serverFolder = makeFolder(), firstFolder = makeFolder(), secondFolder = makeFolder();
   ASSERT_FALSE(serverFolder.empty() || firstFolder.empty() || secondFolder.empty());
   std::filesystem::create_directories(serverFolder + "/gndata");
   testutil::writeFile(serverFolder + "/gndata/big.dat", bytes);
   WorkingFolder folder;
   simtest::ScopedResourceManager resources;
   contest::CapturedOutput output;
   ServerProcess server(
      [&] {
         Con::writeIntVariable("pref::Net::MaxFileTransfersPerAddress", 1);
         setUpBigFileServer(serverFolder);
      },
      [] { return std::string(); });
   ASSERT_NE(0, server.port());
   // The first player, in a process (and so at a port) of its own.
   ServerProcess first(
      [&] {
         if (chdir(firstFolder.c_str()) != 0)
            _exit(3);
         ResourceManager::create();
         GameConnection* joining = new GameConnection;
         joining->addToSim();
         joining->connect(loopbackAddress(server.port()).c_str());
      },
      [] { return std::string(); });
   ASSERT_NE(0, first.port());
   ASSERT_TRUE(stepUntil([&] { return !proctest::openFilePositions(server.pid(), "/gndata/big.dat").empty(); }));

   // The second joins while the first one's file is in transfer.
   std::filesystem::current_path(secondFolder);
   Con::evalString("$gnError = \"\";"
                   "function GameConnection::onConnectionError(%this, %text) { $gnError = %text; }");
   GameConnection* second = new GameConnection;
   ASSERT_TRUE(second->addToSim());
   SimObjectPtr<GameConnection> secondRef(second);
   second->connect(loopbackAddress(server.port()).c_str());
   size_t mostOpen = 0;
   bool done = stepUntil([&] {
      mostOpen = std::max(mostOpen, proctest::openFilePositions(server.pid(), "/gndata/big.dat").size());
      return !secondRef || secondRef->resolveGhost(4095) != nullptr;
   });
   EXPECT_TRUE(done && secondRef) << Con::readVariable("gnError");
   EXPECT_EQ(bytes, readAll(firstFolder + "/gndata/big.dat"));
   EXPECT_EQ(bytes, readAll(secondFolder + "/gndata/big.dat"));
   EXPECT_EQ(1u, mostOpen);
   if (secondRef)
      Con::evalFormatted("%d.delete(\"Bye\");", S32(secondRef->getId()));
   first.finish();
   server.finish();
   std::filesystem::current_path(folder.previous);
   Con::evalString("$gnError = \"\";");
   std::error_code ec;
   for (const std::string& made : {serverFolder, firstFolder, secondFolder})
      std::filesystem::remove_all(made, ec);
}

// A server that is full kicks the player from onConnect: the player hears
// the reason at once and the server's join logic and onDrop run once.
TEST_F(GameConnections, KickFromOnConnectReachesThePlayerOnce)
{
   ServerProcess server(
      [] {
         Con::evalString("$gkJoins = 0; $gkDrops = \"\";"
                         "function GameConnection::onConnect(%this, %name) {"
                         "   $gkJoins++; %this.delete(\"Server full\"); }"
                         "function GameConnection::onDrop(%this, %reason) { $gkDrops = $gkDrops @ %reason @ \";\"; }");
      },
      [] { return std::string(Con::readVariable("gkJoins")) + "|" + Con::readVariable("gkDrops"); });
   ASSERT_NE(0, server.port());
   contest::CapturedOutput output;
   Con::evalString("function GameConnection::onConnectionAccepted(%this) { $gkAccepted = %this; }"
                   "function GameConnection::onConnectionDropped(%this, %reason) { $gkDropped = %reason; }"
                   "function GameConnection::onConnectRequestTimedOut(%this) { $gkTimedOut = %this; }"
                   "$gkAccepted = \"\"; $gkDropped = \"\"; $gkTimedOut = \"\";");
   Con::evalString(("$gkClient = new GameConnection(); $gkClient.setConnectArgs(\"Third\");"
                    "$gkClient.connect(\"" + loopbackAddress(server.port()) + "\");").c_str());
   // Small steps: the client would ask again only after 2.5 s of them.
   EXPECT_TRUE(pumpUntil([&] { return !var("gkDropped").empty() || !var("gkTimedOut").empty(); },
                         [&] { netStep(1); }, 30000));
   EXPECT_EQ("Server full", var("gkDropped"));
   EXPECT_EQ(var("gkClient"), var("gkAccepted"));
   EXPECT_EQ("", var("gkTimedOut"));
   EXPECT_EQ("0", std::string(Con::evalString("return isObject($gkClient);")));
   EXPECT_EQ(nullptr, GameConnection::getServerConnection());
   size_t requests = 0;
   for (const std::string& text : output.texts())
      requests += text == "Sending Connect Request";
   EXPECT_EQ(1u, requests);
   EXPECT_EQ("1|Server full;", server.finish());
}

// The same kick on a connection within one process: connectLocal answers
// with the reason, the server half is not touched after its onConnect
// deleted it, and both sides hear of the drop once.
TEST_F(GameConnections, KickFromOnConnectOfALocalConnection)
{
   Con::evalString("$gkJoins = 0; $gkDrops = \"\"; $gkDropped = \"\";"
                   "function GameConnection::onConnect(%this) { $gkJoins++; %this.delete(\"Server full\"); }"
                   "function GameConnection::onDrop(%this, %reason) { $gkDrops = $gkDrops @ %reason @ \";\"; }"
                   "function GameConnection::onConnectionDropped(%this, %reason) { $gkDropped = %reason; }"
                   "$gkClient = new GameConnection();"
                   "$gkResult = $gkClient.connectLocal();");
   EXPECT_EQ("Server full", var("gkResult"));
   EXPECT_EQ("1", var("gkJoins"));
   EXPECT_EQ("Server full;", var("gkDrops"));
   EXPECT_EQ("Server full", var("gkDropped"));
   EXPECT_EQ("0", std::string(Con::evalString("return isObject($gkClient);")));
   EXPECT_EQ(nullptr, NetConnection::getLocalClientConnection());
   for (int i = 0; i < 20; i++)
      netStep(32);

   // A server with room keeps the player.
   Con::evalString("function GameConnection::onConnect(%this) { $gkJoins++; }"
                   "$gkClient = new GameConnection(); $gkResult = $gkClient.connectLocal();");
   EXPECT_EQ("", var("gkResult"));
   EXPECT_EQ("2", var("gkJoins"));
   EXPECT_NE(nullptr, NetConnection::getLocalClientConnection());
}

namespace
{
   // The server of the client-deletes-a-ghost test: three ghosted objects
   // and commands that change one, delete one or make a new one.
   SimObjectPtr<NetObject> gGdScope;

   void setUpGhostDeleteServer()
   {
      // The client sends each command as soon as the last one was seen
      // through: faster than a player's bounds of events a second.
      Con::writeIntVariable("pref::Net::MaxClientEventsPerSecond", 1000000);
      Con::writeIntVariable("pref::Net::MaxClientBytesPerSecond", 1 << 30);
      for (U32 i = 0; i < 3; i++)
      {
         GhostTestObject* object = new GhostTestObject;
         object->mValue = 100 + i;
         object->addToSim();
         Sim::rootGroup()->addObject(object);
      }
      gGdScope = new NetObject;
      gGdScope->addToSim();
      Con::addNativeFunction("gdStart", [](SimObject*, S32, const char** argv) {
         if (NetConnection* c = dynamic_cast<NetConnection*>(Sim::findObject(argv[1])))
         {
            c->setScopeObject(gGdScope.get());
            c->activateGhosting();
         }
      }, "", 2, 2);
      Con::addNativeFunction("gdChange", [](SimObject*, S32 argc, const char** argv) {
         if (GhostTestObject* o = sentObject(argc, argv))
            o->setValue(U32(std::atoi(argv[3])));
      }, "", 4, 4);
      Con::addNativeFunction("gdDelete", [](SimObject*, S32 argc, const char** argv) {
         if (GhostTestObject* o = sentObject(argc, argv))
            o->dispose();
      }, "", 3, 3);
      Con::addNativeFunction("gdCreate", [](SimObject*, S32, const char** argv) {
         GhostTestObject* object = new GhostTestObject;
         object->mValue = U32(std::atoi(argv[1]));
         object->addToSim();
         Sim::rootGroup()->addObject(object);
      }, "", 2, 2);
      Con::evalString(
         "function GameConnection::onConnect(%this) { gdStart(%this); }"
         "function GameConnection::onDrop(%this, %reason) { $gdDrops = $gdDrops @ %reason @ \";\"; }"
         "function serverCmdGdChange(%client, %index, %value) { gdChange(%client, %index, %value); }"
         "function serverCmdGdDelete(%client, %index) { gdDelete(%client, %index); }"
         "function serverCmdGdCreate(%client, %value) { gdCreate(%value); }");
   }
}

// A ghost the client's script deletes is forgotten: the server's updates
// for it are skipped until the server frees its index, and the connection
// lives on.
TEST_F(GameConnections, AGhostDeletedByTheClientIsForgottenUntilTheServerFreesIt)
{
   ServerProcess server([] { setUpGhostDeleteServer(); }, [] { return std::string(Con::readVariable("gdDrops")); });
   ASSERT_NE(0, server.port());
   contest::CapturedOutput output;
   Con::evalString("function GameConnection::onConnectionError(%this, %text) { $gdError = %text; }"
                   "function GameConnection::onConnectionDropped(%this, %reason) { $gdError = %reason; }"
                   "$gdError = \"\";");
   GameConnection* client = new GameConnection;
   ASSERT_TRUE(client->addToSim());
   SimObjectPtr<GameConnection> clientRef(client);
   client->connect(loopbackAddress(server.port()).c_str());
   ASSERT_TRUE(stepUntil([&] { return client->getGhostsActive() == 3; })) << client->getGhostsActive();
   auto value = [&](U32 index) {
      GhostTestObject* ghost = clientRef ? dynamic_cast<GhostTestObject*>(client->resolveGhost(index)) : nullptr;
      return ghost ? S64(ghost->mValue) : -1;
   };
   EXPECT_EQ(101, value(1));

   // The game script drops the ghost it no longer wants.
   Con::writeVariable("gdClient", std::to_string(client->getId()).c_str());
   Con::evalString("$gdClient.resolveGhostID(1).delete();");
   EXPECT_EQ(-1, value(1));
   EXPECT_EQ(2u, client->getGhostsActive());
   EXPECT_EQ("0", std::string(Con::evalString("return $gdClient.resolveGhostID(1);")));

   // Updates of the deleted ghost come and go unseen; the others still
   // arrive.
   for (U32 round = 1; round <= 5; round++)
   {
      Con::evalFormatted("commandToServer('GdChange', 1, %u); commandToServer('GdChange', 2, %u);", 500 + round,
                         200 + round);
      EXPECT_TRUE(stepUntil([&] { return value(2) == 200 + round || !clientRef; })) << round;
   }
   EXPECT_EQ(-1, value(1));
   EXPECT_EQ(2u, client->getGhostsActive());

   // The server deletes the object; once the client has the kill (two
   // round trips later) the index is free, and a new object takes it again
   // and reaches the client.
   Con::evalString("commandToServer('GdDelete', 1);");
   for (U32 round = 6; round <= 7; round++)
   {
      Con::evalFormatted("commandToServer('GdChange', 2, %u);", 200 + round);
      EXPECT_TRUE(stepUntil([&] { return value(2) == 200 + round || !clientRef; })) << round;
   }
   EXPECT_EQ(2u, client->getGhostsActive());
   Con::evalString("commandToServer('GdCreate', 777);");
   EXPECT_TRUE(stepUntil([&] { return value(1) == 777 || !clientRef; }));
   EXPECT_EQ(3u, client->getGhostsActive());
   Con::evalString("commandToServer('GdChange', 1, 778);");
   EXPECT_TRUE(stepUntil([&] { return value(1) == 778 || !clientRef; }));

   ASSERT_TRUE(clientRef.get() != nullptr);
   EXPECT_EQ("", var("gdError"));
   for (const std::string& text : output.texts())
      EXPECT_EQ(std::string::npos, text.find("Invalid packet")) << text;
   EXPECT_EQ("", server.finish()) << "the server dropped nobody";
   client->dispose();
}

// A command name the server could not take is refused where it is sent,
// with an error naming it; the connection goes on.
TEST_F(GameConnections, ACommandNameTheServerCannotTakeIsRefusedBeforeItIsSent)
{
   ServerProcess server(
      [] {
         Con::evalString("$gcHeard = \"\"; $gcDrops = \"\";"
                         "function serverCmdSay_Hello2(%client, %a, %b) {"
                         "   $gcHeard = $gcHeard @ %a @ %b @ \";\"; commandToClient(%client, 'GcHeard', $gcHeard); }"
                         "function GameConnection::onDrop(%this, %reason) { $gcDrops = $gcDrops @ %reason @ \";\"; }");
      },
      [] { return std::string(Con::readVariable("gcHeard")) + "|" + Con::readVariable("gcDrops"); });
   ASSERT_NE(0, server.port());
   Con::evalString("function GameConnection::onConnectionAccepted(%this) { $gcAccepted = %this; }"
                   "function GameConnection::onConnectionDropped(%this, %reason) { $gcDropped = %reason; }"
                   "function clientCmdGcHeard(%heard) { $gcHeard = %heard; }"
                   "$gcAccepted = \"\"; $gcDropped = \"\"; $gcHeard = \"\";");
   Con::evalString(("$gcClient = new GameConnection(); $gcClient.connect(\"" + loopbackAddress(server.port()) + "\");")
                      .c_str());
   ASSERT_TRUE(stepUntil([&] { return !var("gcAccepted").empty(); }));

   struct Case
   {
      const char* call;
      const char* error;   // "" when the command is sent
   };
   const Case cases[] = {
      {"commandToServer('Say Hello', \"one\");", "Remote Command Error - command \"Say Hello\" is not a name: "
                                                 "it takes letters, digits and '_', and does not begin with a digit."},
      {"commandToServer('2Say', \"two\");", "Remote Command Error - command \"2Say\" is not a name: "
                                            "it takes letters, digits and '_', and does not begin with a digit."},
      {"commandToServer('Say_%1', \"Hello2\", \"three\");", ""},
      {"commandToServer('Say%1', \" Hello\", \"four\");", "Remote Command Error - command \"Say Hello\" is not a name: "
                                                          "it takes letters, digits and '_', and does not begin with a digit."},
      {"commandToServer('Say_Hello2', \"five\");", ""},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput output;
      Con::evalString(c.call);
      if (c.error[0])
         EXPECT_TRUE(output.saw(c.error)) << c.call;
      else
         EXPECT_TRUE(output.texts().empty()) << c.call << ": " << output.texts()[0];
   }
   EXPECT_TRUE(stepUntil([&] { return var("gcHeard") == "Hello2three;five;" || !var("gcDropped").empty(); }))
      << var("gcHeard");
   EXPECT_EQ("", var("gcDropped"));
   EXPECT_EQ("Hello2three;five;|", server.finish());
}

// Every callback of a join within one process may delete the server half,
// the client half or both: the join ends with the refusal or the drop the
// callback names, the half left hears of it, and neither half is touched
// once it is gone.
TEST_F(GameConnections, LocalJoinCallbacksThatDeleteEitherHalf)
{
   Con::evalString("function ljKill(%server, %client) {"
                   "   if ($ljVictim $= \"server\" || $ljVictim $= \"both\") %server.delete(\"Server gone\");"
                   "   if ($ljVictim $= \"client\" || $ljVictim $= \"both\") %client.delete(\"Client gone\"); }"
                   "function GameConnection::onConnectRequest(%this, %address) {"
                   "   if ($ljWhen !$= \"request\") return \"\";"
                   "   ljKill(%this, $ljClient); return $ljRefusal; }"
                   "function GameConnection::onConnectionAccepted(%this) {"
                   "   if ($ljWhen $= \"accepted\") ljKill(LocalClientConnection, %this); }"
                   "function GameConnection::onConnect(%this) { if ($ljWhen $= \"connect\") ljKill(%this, $ljClient); }"
                   "function GameConnection::onDrop(%this, %reason) { $ljDrops = $ljDrops @ %reason @ \";\"; }"
                   "function GameConnection::onConnectionDropped(%this, %reason) {"
                   "   $ljDropped = $ljDropped @ %reason @ \";\"; }");
   struct Case
   {
      const char* when;
      const char* victim;
      const char* refusal;   // what onConnectRequest returns
      const char* result;    // what connectLocal returns
      const char* drops;     // the server half's onDrop reasons
      const char* dropped;   // the client half's onConnectionDropped reasons
   };
   const Case cases[] = {
      {"request", "server", "Banned", "Banned", "", ""},
      {"request", "server", "", "Server gone", "", ""},
      {"request", "client", "", "Client gone", "", ""},
      {"request", "client", "Server full", "Server full", "", ""},
      {"request", "both", "", "Server gone", "", ""},
      {"accepted", "server", "", "Server gone", "Server gone;", "Server gone;"},
      {"accepted", "client", "", "Client gone", "Client gone;", ""},
      {"accepted", "both", "", "Server gone", "Server gone;", ""},
      {"connect", "server", "", "Server gone", "Server gone;", "Server gone;"},
      {"connect", "client", "", "Client gone", "Client gone;", ""},
      {"connect", "both", "", "Server gone", "Server gone;", ""},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::string(c.when) + " deletes " + c.victim + " returning \"" + c.refusal + "\"");
      Con::evalFormatted("$ljWhen = \"%s\"; $ljVictim = \"%s\"; $ljRefusal = \"%s\"; $ljDrops = \"\";"
                         "$ljDropped = \"\"; $ljClient = new GameConnection(); $ljResult = $ljClient.connectLocal();",
                         c.when, c.victim, c.refusal);
      EXPECT_EQ(c.result, var("ljResult"));
      EXPECT_EQ(c.drops, var("ljDrops"));
      EXPECT_EQ(c.dropped, var("ljDropped"));
      EXPECT_EQ("0", std::string(Con::evalString("return isObject($ljClient);")));
      EXPECT_EQ("0", std::string(Con::evalString("return isObject(LocalClientConnection);")));
      EXPECT_EQ(nullptr, NetConnection::getLocalClientConnection());
      EXPECT_EQ(nullptr, NetConnection::getConnectionList());
      for (int i = 0; i < 5; i++)
         netStep(32);
   }

   // A join nobody stops keeps both halves.
   Con::evalString("$ljWhen = \"\"; $ljClient = new GameConnection(); $ljResult = $ljClient.connectLocal();");
   EXPECT_EQ("", var("ljResult"));
   EXPECT_EQ("1", std::string(Con::evalString("return isObject($ljClient) && isObject(LocalClientConnection);")));
}

// A player who leaves from onConnectionAccepted tells the server at once:
// the server's slot is free for the next player, who joins at once.
TEST_F(GameConnections, AClientLeavingOnAcceptanceFreesItsSlot)
{
   ServerProcess server(
      [] {
         Con::evalString("$glPlayers = 0; $glDrops = \"\";"
                         "function GameConnection::onConnect(%this, %name) {"
                         "   if ($glPlayers >= 1) { %this.delete(\"Server full\"); return; }"
                         "   $glPlayers++; %this.name = %name; }"
                         "function GameConnection::onDrop(%this, %reason) {"
                         "   $glDrops = $glDrops @ %this.name @ \":\" @ %reason @ \";\";"
                         "   if (%reason !$= \"Server full\") $glPlayers--; }");
      },
      [] { return std::string(Con::readVariable("glDrops")); });
   ASSERT_NE(0, server.port());
   Con::evalString("$glAccepted = \"\"; $glDropped = \"\";"
                   "function GameConnection::onConnectionAccepted(%this) {"
                   "   $glAccepted = $glAccepted @ %this.name @ \";\";"
                   "   if (%this.name $= \"first\") %this.delete(\"bye now\"); }"
                   "function GameConnection::onConnectionDropped(%this, %reason) { $glDropped = %reason; }");
   const std::string address = loopbackAddress(server.port());
   Con::evalString(("$glFirst = new GameConnection(); $glFirst.name = \"first\"; $glFirst.setConnectArgs(\"first\");"
                    "$glFirst.connect(\"" + address + "\");").c_str());
   EXPECT_TRUE(stepUntil([&] { return !var("glAccepted").empty(); }));
   EXPECT_EQ("0", std::string(Con::evalString("return isObject($glFirst);")));

   // The next player comes from another port, as another program would.
   ASSERT_TRUE(Sockets::openDatagramPort(0));
   Con::evalString(("$glSecond = new GameConnection(); $glSecond.name = \"second\";"
                    "$glSecond.setConnectArgs(\"second\"); $glSecond.connect(\"" + address + "\");").c_str());
   EXPECT_TRUE(stepUntil([&] { return var("glAccepted") == "first;second;" || !var("glDropped").empty(); }));
   EXPECT_EQ("first;second;", var("glAccepted"));
   for (int i = 0; i < 10; i++)
      netStep(5);
   EXPECT_EQ("", var("glDropped"));
   EXPECT_EQ("first:bye now;", server.finish());
}
