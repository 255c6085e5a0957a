// The two halves of an in-process game connection (connectLocal): however
// one half goes, by the engine's bounds, a packet it cannot read or a
// script's delete, the other half hears the reason and goes too, as a peer
// across the network hears the disconnect packet.
#include "unit/console/simTestUtil.h"
#include "unit/net/ghostTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"

#include "game/gameConnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using nettest::netStep;

namespace
{
   // The script callbacks append each reason and a ";" to a log variable. A second call would
   // therefore show as a second entry, and a call with an empty reason still leaves ";", unlike no
   // call at all.
   class LocalPairDrops : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
         Con::writeIntVariable("pref::Net::PacketRateToClient", 10);
         Con::writeIntVariable("pref::Net::PacketSize", 200);
         // With $lpFlood set to "server", onConnect queues 20,000 commands to the client half; the
         // other cases leave it empty and do their work later, in act.
         Con::evalString("$lpDrops = \"\"; $lpDropped = \"\"; $lpErrors = \"\"; $lpFlood = \"\";"
                         "function GameConnection::onConnect(%this) {"
                         "   if ($lpFlood $= \"server\") for (%i = 0; %i < 20000; %i++) commandToClient(%this, 'LpHello', %i); }"
                         "function GameConnection::onDrop(%this, %reason) { $lpDrops = $lpDrops @ %reason @ \";\"; }"
                         "function GameConnection::onConnectionDropped(%this, %reason) {"
                         "   $lpDropped = $lpDropped @ %reason @ \";\"; }"
                         "function GameConnection::onConnectionError(%this, %text) { $lpErrors = $lpErrors @ %text @ \";\"; }"
                         "function lpToServer(%n) { for (%i = 0; %i < %n; %i++) commandToServer('LpHello', %i); }"
                         "function clientCmdLpHello(%i) { $lpClientHeard++; }"
                         "function serverCmdLpHello(%client, %i) { $lpServerHeard++; }");
      }
      void TearDown() override
      {
         // The base class tears down first, while the net string table still exists, so that
         // whatever it deletes can still use the table.
         SimFixture::TearDown();
         mStrings.reset();
      }
      std::string var(const char* name) { return Con::readVariable(name); }
      // Made with the fixture, and so before SetUp runs; the pointer lets TearDown choose when it
      // goes.
      std::unique_ptr<ghosttest::ScopedNetStringTable> mStrings{new ghosttest::ScopedNetStringTable};
   };
}

TEST_F(LocalPairDrops, EitherHalfDroppedTellsTheOther)
{
   struct Case
   {
      const char* name;
      const char* flood;                       // which half's onConnect or script queues 20,000 commands
      std::function<void(GameConnection* client, GameConnection* server)> act;
      // An empty string in these three fields means the callback must not run.
      const char* drops;                       // the server half's onDrop reasons
      const char* dropped;                     // the client half's onConnectionDropped reasons
      const char* errors;                      // the client half's onConnectionError texts
   };
   // For the case where onConnect has already done the flooding.
   const auto none = [](GameConnection*, GameConnection*) {};
   const Case cases[] = {
      {"the server half's queue passes its bound", "server", none, "Too many events waiting to be sent;",
       "Too many events waiting to be sent;", ""},
      {"the client half's queue passes its bound", "",
       [](GameConnection*, GameConnection*) {
          // All 20,000 are queued in one call with no netStep between them, so the queue has no
          // step in which to drain.
          Con::evalString("lpToServer(20000);");
       },
       "Too many events waiting to be sent;", "Too many events waiting to be sent;", ""},
      {"the server half cannot read a packet", "",
       [](GameConnection* client, GameConnection*) {
          // Queued on the client half, the event is read by the server half, so it is the server
          // that fails. The client then hears "Packet Error." as a drop reason.
          client->queueEvent(new nettest::TestEvent(1, 3));
       },
       "Packet Error.;", "Packet Error.;", ""},
      {"the client half cannot read a packet", "",
       [](GameConnection*, GameConnection* server) {
          // The other direction: the client half fails to read and gets the error text, while the
          // server half is dropped with an empty reason, logged as ";".
          server->queueEvent(new nettest::TestEvent(1, 3));
       },
       ";", "", "TestEvent: bad guarantee;"},
      {"a script deletes the server half", "",
       [](GameConnection*, GameConnection*) { Con::evalString("LocalClientConnection.delete(\"Kicked\");"); },
       "Kicked;", "Kicked;", ""},
      {"a script deletes the client half", "",
       [](GameConnection*, GameConnection*) { Con::evalString("ServerConnection.delete(\"Left\");"); }, "Left;", "",
       ""},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Clears the logs left by the previous case and reuses the name ServerConnection, which is
      // free because each case ends by checking that both halves are gone.
      Con::evalFormatted("$lpDrops = \"\"; $lpDropped = \"\"; $lpErrors = \"\"; $lpFlood = \"%s\";"
                         "$lpResult = new GameConnection(ServerConnection).connectLocal();",
                         c.flood);
      ASSERT_EQ("", var("lpResult"));
      GameConnection* client = GameConnection::getServerConnection();
      GameConnection* server = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
      ASSERT_TRUE(client && server);
      // Even a server half that has flooded its queue is expected to be here still; it goes during
      // the steps below.
      EXPECT_EQ("1", std::string(Con::evalString("return ClientGroup.getCount();")));
      c.act(client, server);
      for (int i = 0; i < 10; i++)
         netStep(32);

      // Exact comparison also checks the number of calls: "Kicked;Kicked;" would fail.
      EXPECT_EQ(c.drops, var("lpDrops"));
      EXPECT_EQ(c.dropped, var("lpDropped"));
      EXPECT_EQ(c.errors, var("lpErrors"));
      EXPECT_EQ("0", std::string(Con::evalString("return isObject(ServerConnection);")));
      EXPECT_EQ("0", std::string(Con::evalString("return isObject(LocalClientConnection);")));
      EXPECT_EQ("0", std::string(Con::evalString("return ClientGroup.getCount();")));
      // The engine's own pointer and connection list must be cleared too, not just the script
      // names.
      EXPECT_EQ(nullptr, GameConnection::getServerConnection());
      EXPECT_EQ(nullptr, NetConnection::getConnectionList());
      // A command to the server goes nowhere, quietly.
      Con::evalString("commandToServer('LpHello', 1);");
   }

   // A pair nobody drops keeps both halves and their commands flow: the
   // host's own client is not held to a client's events a second.
   Con::evalString("$lpFlood = \"\"; $lpServerHeard = 0; $lpClientHeard = 0;"
                   "$lpResult = new GameConnection(ServerConnection).connectLocal();"
                   "lpToServer(500); commandToClient(LocalClientConnection, 'LpHello', 2);");
   // Forty steps instead of ten, because 500 commands need many packets of the size set in SetUp.
   for (int i = 0; i < 40; i++)
      netStep(32);
   // Exactly 500 means that none was lost or delivered twice, and that this many stays within the
   // bound 20,000 passes.
   EXPECT_EQ("500", var("lpServerHeard"));
   EXPECT_EQ("1", var("lpClientHeard"));
   // The server half is still in its group after all the traffic.
   EXPECT_EQ("1", std::string(Con::evalString("return ClientGroup.getCount();")));
}
