// Readers that stop reading: connections from 32 addresses (hostilePeer.py,
// 4 of each, all a server sends files to at once) each ask for a big file,
// acknowledge its first packets and then only ping, keeping their
// connections alive. A transfer that makes no progress ends after a while
// and frees its room, so an honest client that joins meanwhile and needs a
// file (this process, a real client fetching what a ghost-always object
// needs) gets it whole. The control form has no stalled readers.
#include "unit/console/simTestUtil.h"
#include "unit/game/processUtil.h"
#include "unit/net/ghostTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"
#include "unit/net/netTestUtil.h"
#include "unit/net/serverProcess.h"

#include "core/resManager.h"
#include "game/gameConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace stalltest
{
   const U32 kSmallSize = 20000;

   std::string smallBytes()
   {
      std::string bytes(kSmallSize, '\0');
      U32 x = 12345;
      for (U32 i = 0; i < kSmallSize; i++)
      {
         x = x * 1103515245u + 12345u;
         bytes[i] = char(x >> 16);
      }
      return bytes;
   }

   std::string readAll(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "<missing>";
   }

   SimObjectPtr<NetObject> gStallScope;

   // The server: one ghost-always object needing the small file; every
   // client is ghosted it when it joins.
   void setUpServer(const std::string& folder)
   {
      if (chdir(folder.c_str()) != 0)
         _exit(3);
      ResourceManager::create();
      gResourceManager->setModPaths("stdata");
      ghosttest::GhostTestObject* always = new ghosttest::GhostTestObject;
      always->mValue = 7;
      always->mFile = "stdata/small.dat";
      always->makeAlways();
      always->addToSim();
      gStallScope = new NetObject;
      gStallScope->addToSim();
      Con::addNativeFunction("stStartGhosting", [](SimObject*, S32, const char** argv) {
         if (NetConnection* c = dynamic_cast<NetConnection*>(Sim::findObject(argv[1])))
         {
            c->setScopeObject(gStallScope.get());
            c->activateGhosting();
         }
      }, "", 2, 2);
      Con::evalString("function GameConnection::onConnect(%this) { stStartGhosting(%this); }");
   }

   struct Stall
   {
      const char* name;
      bool stallers;
   };

   // Before a transfer without progress ended, the honest client waited as
   // long as the stalled readers pinged.
   const Stall kStalls[] = {
      {"ThirtyTwoAddressesOfStalledReaders", true},
      {"ControlNoStalledReaders", false},
   };

   std::string stallName(const ::testing::TestParamInfo<Stall>& info)
   {
      return info.param.name;
   }
}

class StalledTransfers : public simtest::SimFixture, public ::testing::WithParamInterface<stalltest::Stall>
{
protected:
   void SetUp() override
   {
      SimFixture::SetUp();
      ASSERT_TRUE(Sockets::startup());
      ASSERT_TRUE(Sockets::openDatagramPort(0));
      Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
      Con::writeIntVariable("pref::Net::PacketRateToClient", 32);
      Con::writeIntVariable("pref::Net::PacketSize", 450);
   }
   void TearDown() override
   {
      SimFixture::TearDown();
      Sockets::shutdown();
      mStrings.reset();
   }
   bool stepUntil(const std::function<bool()>& done, int ms)
   {
      return nettest::pumpUntil(done, [&] { nettest::netStep(5); }, ms);
   }

   std::unique_ptr<ghosttest::ScopedNetStringTable> mStrings{new ghosttest::ScopedNetStringTable};
   nettest::DirectPacketRouting mRouting;
};

TEST_P(StalledTransfers, AnHonestDownloadGetsItsFile)
{
   const stalltest::Stall& stall = GetParam();
   testutil::ScopedTempDir top;
   const std::string serverFolder = top.path() + "/server", clientFolder = top.path() + "/client";
   std::filesystem::create_directories(serverFolder + "/stdata");
   std::filesystem::create_directories(clientFolder);
   {
      std::ofstream small(serverFolder + "/stdata/small.dat", std::ios::binary);
      small << stalltest::smallBytes();
      std::ofstream big(serverFolder + "/stdata/big.dat", std::ios::binary);
   }
   // A sparse file: cheap to make, and read as zeros.
   std::filesystem::resize_file(serverFolder + "/stdata/big.dat", 16u << 20);
   nettest::ServerProcess server([&] { stalltest::setUpServer(serverFolder); }, [] { return std::string(); });
   ASSERT_NE(0, server.port());

   proctest::Running hostile;
   if (stall.stallers)
   {
      const AbstractClassRep* request = AbstractClassRep::findClassRep("FileDownloadRequestEvent");
      ASSERT_NE(nullptr, request);
      ASSERT_TRUE(hostile.start(
         top.path(),
         {"python3", std::string(VELMIRA_TEST_SOURCE_DIR) + "/unit/net/hostilePeer.py", "--server-port",
          std::to_string(server.port()), "--mode", "files", "--hosts", "32", "--first-host", "2", "--connections", "4",
          "--seconds", "50", "--file", "stdata/big.dat", "--stall", "2", "--event-id",
          std::to_string(request->getClassId(0)), "--event-bits",
          std::to_string(AbstractClassRep::getNetClassBitSize(0, AbstractClassRep::NetClassTypeEvent))},
         "", "/usr/bin/env"));
      // It learns a client's connect request from a client of this program.
      ASSERT_TRUE(hostile.waitFor("DECOY ", 20000) && hostile.waitFor("\n", 20000)) << hostile.out() << hostile.err();
      const std::string decoy = proctest::lastLine(hostile.out(), "DECOY ").substr(6);
      GameConnection* teacher = new GameConnection;
      ASSERT_TRUE(teacher->addToSim());
      teacher->connect(("IP:127.0.0.1:" + decoy).c_str());
      ASSERT_TRUE(stepUntil([&] { return hostile.waitFor("LEARNED ", 1); }, 20000)) << hostile.out() << hostile.err();
      teacher->dispose();
      // Every connection asked, and holds its transfer.
      ASSERT_TRUE(hostile.waitFor("ASKED 128", 40000)) << hostile.out() << hostile.err();
   }

   std::filesystem::path previous = std::filesystem::current_path();
   std::filesystem::current_path(clientFolder);
   auto start = std::chrono::steady_clock::now();
   {
      simtest::ScopedResourceManager resources;
      GameConnection* client = new GameConnection;
      ASSERT_TRUE(client->addToSim());
      SimObjectPtr<GameConnection> held(client);
      client->connect(nettest::loopbackAddress(server.port()).c_str());
      const bool fetched = stepUntil(
         [&] { return !held || stalltest::readAll(clientFolder + "/stdata/small.dat") == stalltest::smallBytes(); },
         40000);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%s: the honest client %s its file after %.1f s\n", stall.name, fetched ? "had" : "did not have",
                  seconds);
      EXPECT_TRUE(fetched && held.get());
      if (held)
         held->dispose();
   }
   std::filesystem::current_path(previous);
   server.finish();
   if (stall.stallers)
   {
      proctest::Result flooded = hostile.finish(1000);
      std::printf("  %s\n", proctest::lastLine(flooded.out, "HOSTILE ").c_str());
   }
}

INSTANTIATE_TEST_SUITE_P(NetworkHostCosts, StalledTransfers, ::testing::ValuesIn(stalltest::kStalls),
                         stalltest::stallName);
