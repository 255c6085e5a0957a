// Ghosting between the two halves of an in-process game connection: ghost
// indexes, updates by dirty bits, kills, lost packets, scope, the ghost
// section's index width, and the network test classes.
#include "unit/console/simTestUtil.h"
#include "unit/net/ghostTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"
#include "unit/net/netTestUtil.h"

#include "game/net/simpleNetObject.h"
#include "sim/connectionStringTable.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ghosttest;
using namespace nettest;

namespace
{
   class Ghosting : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         client = new GameConnection;
         ASSERT_TRUE(client->addToSim());
         ASSERT_STREQ("", client->connectLocal());
         server = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
         ASSERT_NE(nullptr, server);
         scope = new NetObject;
         ASSERT_TRUE(scope->addToSim());
         server->setScopeObject(scope);
      }

      GhostTestObject* makeObject(U32 value, bool always = false)
      {
         GhostTestObject* object = new GhostTestObject;
         object->mValue = value;
         if (always)
            object->makeAlways();
         EXPECT_TRUE(object->addToSim());
         Sim::rootGroup()->addObject(object);
         return object;
      }

      void step(int count = 1)
      {
         for (int i = 0; i < count; i++)
            netStep(40);
      }

      bool stepUntil(const std::function<bool()>& done)
      {
         for (int i = 0; i < 400; i++)
         {
            if (done())
               return true;
            netStep(40);
         }
         return done();
      }

      GhostTestObject* ghostOf(NetObject* object)
      {
         S32 index = server->ghostIndexOf(object);
         return index < 0 ? nullptr : dynamic_cast<GhostTestObject*>(client->resolveGhost(U32(index)));
      }

      // Starts ghosting and waits until the client has every object.
      void startGhosting(U32 expected)
      {
         server->activateGhosting();
         ASSERT_TRUE(stepUntil([&] { return server->isGhostingActive() && client->getGhostsActive() == expected; }))
            << client->getGhostsActive();
      }

      // Writes one ghost section by hand and returns the bits of it.
      std::vector<U8> writeSection(NetConnection::SentPacketRecord* record)
      {
         std::vector<U8> bytes(1500, 0);
         BitStream stream(bytes.data(), 450);
         server->writeGhosts(&stream, record);
         bytes.resize(stream.tell());
         return bytes;
      }

      void TearDown() override
      {
         SimFixture::TearDown();
         mStrings.reset();
      }
      std::unique_ptr<ghosttest::ScopedNetStringTable> mStrings{new ghosttest::ScopedNetStringTable};
      GameConnection* client = nullptr;
      GameConnection* server = nullptr;
      NetObject* scope = nullptr;
   };

   // The index width field and the entries of a written ghost section.
   struct Section
   {
      U32 width = 0;
      std::vector<U32> indexes;
   };

   Section firstEntries(const std::vector<U8>& bytes)
   {
      std::vector<U8> copy = bytes;
      copy.resize(copy.size() + 8, 0);
      BitStream stream(copy.data(), U32(copy.size()));
      Section s;
      if (!stream.unpackBool())
         return s;
      s.width = stream.unpackUInt(4) + 3;
      if (stream.unpackBool())
         s.indexes.push_back(stream.unpackUInt(S32(s.width)));
      return s;
   }
}

TEST_F(Ghosting, AlwaysObjectsTakeTheTopIndexesAndUpdatesAndKillsArrive)
{
   std::vector<GhostTestObject*> always, normal;
   for (U32 i = 0; i < 5; i++)
      always.push_back(makeObject(100 + i, true));
   for (U32 i = 0; i < 3; i++)
      normal.push_back(makeObject(i + 1));
   startGhosting(8);

   for (U32 i = 0; i < 5; i++)
      EXPECT_EQ(S32(4091 + i), server->ghostIndexOf(always[i]));
   std::vector<S32> normalIndexes;
   for (GhostTestObject* o : normal)
      normalIndexes.push_back(server->ghostIndexOf(o));
   std::sort(normalIndexes.begin(), normalIndexes.end());
   EXPECT_EQ((std::vector<S32>{0, 1, 2}), normalIndexes);
   for (GhostTestObject* o : always)
   {
      GhostTestObject* ghost = ghostOf(o);
      ASSERT_NE(nullptr, ghost);
      EXPECT_EQ(o->mValue, ghost->mValue);
      EXPECT_TRUE(ghost->isGhost());
      EXPECT_EQ(o, ghost->getServerObject());
      EXPECT_EQ(client, ghost->getGroup());
   }

   // Script view: ghost ids and resolving.
   GhostTestObject* ghost = ghostOf(normal[1]);
   ASSERT_NE(nullptr, ghost);
   EXPECT_EQ(-1, std::atoi(simtest::callMethod(normal[1], "getGhostID").c_str()));
   EXPECT_EQ(ghost->ghostIndex(), std::atoi(simtest::callMethod(ghost, "getGhostID").c_str()));
   std::string index = std::to_string(ghost->ghostIndex());
   EXPECT_EQ(std::to_string(ghost->getId()), simtest::callMethod(client, "resolveGhostID", {index}));
   EXPECT_EQ(std::to_string(normal[1]->getId()), simtest::callMethod(server, "resolveObjectFromGhostIndex", {index}));
   EXPECT_EQ("0", simtest::callMethod(client, "resolveGhostID", {"4096"}));
   EXPECT_EQ("0", simtest::callMethod(client, "resolveGhostID", {"-1"}));
   EXPECT_EQ(index, simtest::callMethod(server, "getGhostID", {std::to_string(normal[1]->getId())}));
   EXPECT_EQ("-1", simtest::callMethod(server, "getGhostID", {std::to_string(client->getId())}));
   EXPECT_EQ("8", simtest::callMethod(client, "getGhostsActive"));

   // A change, and then a deletion.
   normal[1]->setValue(77);
   EXPECT_TRUE(stepUntil([&] { return ghost->mValue == 77; }));
   SimObjectPtr<GhostTestObject> watched(ghost);
   normal[1]->dispose();
   EXPECT_TRUE(stepUntil([&] { return watched.get() == nullptr; }));
   EXPECT_EQ(7u, client->getGhostsActive());
   EXPECT_TRUE(stepUntil([&] { return server->countUsedGhostSlots() == 7; }));

   // Resetting removes every ghost on the client; starting again brings
   // them back with a new sequence.
   U32 sequence = server->getGhostingSequence();
   server->resetGhosting();
   EXPECT_TRUE(stepUntil([&] { return client->getGhostsActive() == 0; }));
   EXPECT_EQ(0u, server->countUsedGhostSlots());
   startGhosting(7);
   EXPECT_GT(server->getGhostingSequence(), sequence);
}

TEST_F(Ghosting, LostDataIsSentAgainOnlyWhereNoLaterPacketCarriesIt)
{
   GhostTestObject* object = makeObject(5);
   startGhosting(0);
   // The client holds nothing yet: the next packets are written by hand.
   NetConnection::SentPacketRecord first;
   Section created = firstEntries(writeSection(&first));
   ASSERT_EQ(1u, created.indexes.size());
   S32 index = server->ghostIndexOf(object);
   EXPECT_TRUE(server->ghostSlotFlags(U32(index)) & GhostSlot::CreateSent);
   server->ghostsLost(&first);
   EXPECT_TRUE(server->ghostSlotFlags(U32(index)) & GhostSlot::NeedsCreate);

   NetConnection::SentPacketRecord again;
   writeSection(&again);
   EXPECT_TRUE(server->ghostSlotFlags(U32(index)) & GhostSlot::CreateSent) << "the creation is written again";
   server->ghostsDelivered(&again);
   EXPECT_EQ(0u, server->ghostSlotFlags(U32(index)) & (GhostSlot::CreateSent | GhostSlot::NeedsCreate));

   // Two packets carry the value; losing the older one sends nothing again.
   object->setValue(6);
   NetObject::collapseDirtyList();
   NetConnection::SentPacketRecord older, newer;
   writeSection(&older);
   object->setValue(7);
   NetObject::collapseDirtyList();
   writeSection(&newer);
   EXPECT_EQ(0u, server->countDirtyGhostSlots());
   server->ghostsLost(&older);
   EXPECT_EQ(0u, server->countDirtyGhostSlots()) << "the newer packet carries the same bits";
   server->ghostsLost(&newer);
   EXPECT_EQ(1u, server->countDirtyGhostSlots());
}

TEST_F(Ghosting, IndexWidthAndObjectsLeavingScopeBeforeCreation)
{
   GhostTestObject* always = makeObject(1, true);
   GhostTestObject* normal = makeObject(2);
   startGhosting(2);

   NetConnection::SentPacketRecord record;
   always->setValue(3);
   NetObject::collapseDirtyList();
   Section top = firstEntries(writeSection(&record));
   EXPECT_EQ(12u, top.width);
   EXPECT_EQ((std::vector<U32>{4095}), top.indexes);
   server->ghostsDelivered(&record);

   normal->setValue(4);
   NetObject::collapseDirtyList();
   Section low = firstEntries(writeSection(&record));
   EXPECT_EQ(3u, low.width);
   EXPECT_EQ((std::vector<U32>{0}), low.indexes);
   server->ghostsDelivered(&record);

   // In scope for one moment, out of it before anything was written: the
   // slot goes without a kill on the wire.
   GhostTestObject* brief = makeObject(9);
   brief->clearNetFlags(NetObject::CanGhost);
   U32 used = server->countUsedGhostSlots();
   server->objectInScope(brief);
   EXPECT_EQ(used + 1, server->countUsedGhostSlots());
   Section none = firstEntries(writeSection(&record));
   EXPECT_TRUE(none.indexes.empty());
   EXPECT_EQ(used, server->countUsedGhostSlots());
   server->ghostsDelivered(&record);
}

TEST_F(Ghosting, DirtyBitsCollapseIntoOneUpdateAndScopeAlwaysNeedsCanGhost)
{
   GhostTestObject* object = makeObject(1);
   startGhosting(1);
   GhostTestObject* ghost = ghostOf(object);
   ASSERT_NE(nullptr, ghost);
   U32 reads = ghost->updatesRead;
   object->mValue = 11;
   object->mFile = "nowhere.png";
   object->markDirty(1);
   object->markDirty(2);
   EXPECT_EQ(3u, object->getDirtyMask());
   EXPECT_TRUE(stepUntil([&] { return ghost->updatesRead > reads; }));
   EXPECT_EQ(reads + 1, ghost->updatesRead);
   EXPECT_EQ(11u, ghost->mValue);
   EXPECT_EQ("nowhere.png", ghost->mFile);

   // A deleted object in the dirty list is skipped.
   GhostTestObject* doomed = makeObject(2);
   doomed->markDirty(1);
   doomed->dispose();
   NetObject::collapseDirtyList();
   EXPECT_EQ(nullptr, NetObject::getDirtyList());

   NetObject* plain = new NetObject;
   ASSERT_TRUE(plain->addToSim());
   plain->setScopeAlways();
   EXPECT_EQ(0u, plain->getNetFlags() & NetObject::AlwaysInScope);
   EXPECT_FALSE(Sim::ghostAlwaysSet()->isMember(plain));
}

TEST_F(Ghosting, SimpleNetObjectAndMessagesFromScript)
{
   contest::CapturedOutput output;
   Con::evalString("$gnSimple = new SimpleNetObject();");
   startGhosting(1);
   EXPECT_TRUE(output.saw("Got message: Hello World!"));
   Con::evalString("$gnSimple.setMessage(\"Ahoy there\");");
   EXPECT_TRUE(stepUntil([&] { return output.saw("Got message: Ahoy there"); }));

   // msg to the client's connection prints on the client with its own id.
   Con::evalString(("msg(" + std::to_string(server->getId()) + ", \"ping one\");").c_str());
   std::string expected = "RMSG " + std::to_string(client->getId()) + "  ping one";
   EXPECT_TRUE(stepUntil([&] { return output.saw(expected); }));
   // Not a connection, or no object: nothing is sent.
   U32 queued = server->countQueuedEvents();
   Con::evalString(("msg(" + std::to_string(scope->getId()) + ", \"x\"); msg(999999, \"x\");").c_str());
   EXPECT_EQ(queued, server->countQueuedEvents());
}

// A long queue of events does not hold ghost updates back: while updates
// wait, events take at most half of each packet.
TEST_F(Ghosting, GhostUpdatesFlowBesideALongEventQueue)
{
   nettest::resetConnectionLogs();
   GhostTestObject* object = makeObject(1);
   startGhosting(1);
   for (U32 i = 0; i < 1500; i++)
      server->queueEvent(new nettest::TestEvent(i, NetEvent::GuaranteeOrdered));
   object->setValue(77);
   ASSERT_TRUE(stepUntil([&] { return ghostOf(object) && ghostOf(object)->mValue == 77; }));
   EXPECT_GT(server->countQueuedEvents(), 1000u) << "the update went ahead of most of the queue";
   // The events still all arrive, in order.
   ASSERT_TRUE(stepUntil([&] { return server->countQueuedEvents() == 0; }));
   step(20);
   const std::vector<U32>& ordered = nettest::connectionLog(client).ordered;
   ASSERT_EQ(1500u, ordered.size());
   for (U32 i = 0; i < ordered.size(); i++)
      ASSERT_EQ(i, ordered[i]);
}

// However long the events that wait (a line of a few characters, one of 255
// that takes more than half a packet, a command of four such lines that
// takes several), ghost updates keep at least half of what they get with no
// events at all: events take at most half of the packets on the whole, and
// what a long one takes beyond is left to the ghosts after it.
TEST_F(Ghosting, GhostUpdatesKeepHalfThePacketsWhateverTheEventsLength)
{
   GhostTestObject* object = makeObject(1);
   startGhosting(1);
   Con::evalString("function clientCmdLines(%a, %b, %c, %d) { $glHeard++; }"
                   "function glLine(%n) { %s = \"\"; while (strlen(%s) < %n) %s = %s @ \"~|^`{\"; return getSubStr(%s, 0, %n); }");
   auto updatesWith = [&](const std::string& command) {
      const U32 before = ghostOf(object)->updatesRead;
      for (U32 i = 0; i < 250; i++)
      {
         object->setValue(1000 + i);
         while (!command.empty() && server->countQueuedEvents() < 20)
            Con::evalString(command.c_str());
         step();
      }
      return ghostOf(object)->updatesRead - before;
   };
   const U32 alone = updatesWith("");
   ASSERT_GT(alone, 50u);
   const char* const commands[] = {
      "commandToClient(LocalClientConnection, 'Lines', \"hi\");",
      "commandToClient(LocalClientConnection, 'Lines', glLine(100));",
      "commandToClient(LocalClientConnection, 'Lines', glLine(255));",
      "commandToClient(LocalClientConnection, 'Lines', glLine(255), glLine(254), glLine(253), glLine(252));",
   };
   for (const char* command : commands)
   {
      SCOPED_TRACE(command);
      const S32 heard = Con::readIntVariable("glHeard");
      EXPECT_GE(2 * updatesWith(command), alone);
      EXPECT_GT(Con::readIntVariable("glHeard"), heard) << "the events went too";
   }
   Con::evalString("$glHeard = \"\";");
}
