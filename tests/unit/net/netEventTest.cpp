// Connections and events over an in-process pair (connectLocal): no socket
// is touched. Delivery guarantees, ordering windows, loss and resending,
// malformed event sections, rates and the script methods.
#include "unit/console/simTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace nettest;

namespace
{
   // The preferences are set before any connection exists because constructing one reads them. A
   // rate becomes a period as 1024 / rate: 32 to the server gives 32 ms, 10 to the client gives
   // 102 ms.
   class NetConnectionLocal : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         resetConnectionLogs();
         Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
         Con::writeIntVariable("pref::Net::PacketRateToClient", 10);
         Con::writeIntVariable("pref::Net::PacketSize", 200);
      }

      // A registered client connection paired with its server half.
      void makePair()
      {
         // The id is kept beside the pointer so that a test can still find the client's log once
         // the object has been deleted.
         client = new TestConnection;
         ASSERT_TRUE(client->addToSim());
         clientId = client->getId();
         ASSERT_STREQ("", client->connectLocal());
         // The cast holds because the server half is made with the client's own class.
         server = static_cast<TestConnection*>(NetConnection::getLocalClientConnection());
         ASSERT_NE(nullptr, server);
      }

      // The default step of 32 ms equals the client's send period, so a step gives the client time
      // for about one packet.
      void run(U32 steps, U32 ms = 32)
      {
         for (U32 i = 0; i < steps; i++)
            netStep(ms);
      }

      TestConnection* client = nullptr;
      TestConnection* server = nullptr;
      SimId clientId = 0;
   };
}

TEST_F(NetConnectionLocal, PairEstablishesAndExchangesEventsWithoutSockets)
{
   // Open sockets are closed first so that the later check proves the pair did not open them; they
   // are started again at the end.
   bool socketsWereStarted = Sockets::isStarted();
   if (socketsWereStarted)
      Sockets::shutdown();
   makePair();
   EXPECT_EQ((std::vector<std::string>{"established 1"}), connectionLog(client).calls);
   EXPECT_EQ((std::vector<std::string>{"established 0"}), connectionLog(server).calls);
   EXPECT_EQ(server, Sim::findObject("LocalClientConnection"));
   EXPECT_TRUE(client->isConnectionToServer());
   EXPECT_TRUE(server->getConnectionFlags() & NetConnection::IsLocal);
   EXPECT_EQ("local", simtest::callMethod(client, "getAddress"));

   // The server's values start at 1000, which keeps the two directions apart in the logs.
   for (U32 i = 0; i < 20; i++)
   {
      client->queueEvent(new TestEvent(i, NetEvent::GuaranteeOrdered));
      server->queueEvent(new TestEvent(1000 + i, NetEvent::GuaranteeUnordered));
   }
   // 20 steps of 32 ms make 640 ms, about six server packets at one per 102 ms, enough for the
   // events and for the reports on them.
   run(20);
   EXPECT_EQ(20u, connectionLog(server).ordered.size());
   EXPECT_EQ(20u, connectionLog(client).unordered.size());
   EXPECT_EQ(20u, connectionLog(client).delivered);
   EXPECT_EQ(20u, connectionLog(server).delivered);
   EXPECT_FALSE(Sockets::isStarted());
   if (socketsWereStarted)
      Sockets::startup();
}

TEST_F(NetConnectionLocal, OrderedEventsSurviveLossAndArriveOnceInOrder)
{
   makePair();
   // Both directions lose packets, so delivery reports go missing as well as events.
   client->setSimulatedNetParams(0.3f, 0);
   server->setSimulatedNetParams(0.3f, 0);
   for (U32 i = 0; i < 600; i++)
      client->queueEvent(new TestEvent(i, NetEvent::GuaranteeOrdered));
   // The loop ends once all 600 have arrived; the bound of 3000 steps makes a stall fail instead
   // of hanging.
   for (U32 step = 0; step < 3000 && connectionLog(server).ordered.size() < 600; step++)
      netStep(32);
   std::vector<U32> expected(600);
   for (U32 i = 0; i < 600; i++)
      expected[i] = i;
   // Comparing whole vectors catches a gap, a repeat and a swap at once.
   EXPECT_EQ(expected, connectionLog(server).ordered);
   // Reports come in sequence order as well.
   run(200);
   EXPECT_EQ(expected, connectionLog(client).orderedDelivered);
}

TEST_F(NetConnectionLocal, UnguaranteedEventsLostAreToldAndNotResent)
{
   makePair();
   // A loss of 1.0 drops everything the client sends, while the server's packets still reach it.
   client->setSimulatedNetParams(1.0f, 0);
   for (U32 i = 0; i < 5; i++)
      client->queueEvent(new TestEvent(i, NetEvent::GuaranteeNone));
   run(3);
   client->setSimulatedNetParams(0.0f, 0);
   // The client learns of the loss only after later packets get through and the server's reports
   // come back, hence the further steps.
   run(10);
   EXPECT_EQ(5u, connectionLog(client).lost);
   // The handler logs unguaranteed events in this list too, so an empty list shows that none of
   // the five was sent again.
   EXPECT_TRUE(connectionLog(server).unordered.empty());
   EXPECT_EQ(0u, client->countQueuedEvents());
}

TEST_F(NetConnectionLocal, PacketsSentDuringTotalLossAreReportedLost)
{
   makePair();
   client->setSimulatedNetParams(1.0f, 0);
   run(10);
   // The newest sequence number doubles as the count of packets sent, since the pair has just been
   // made.
   U32 sent = client->getLastSent();
   EXPECT_GT(sent, 0u);
   EXPECT_EQ(sent, client->countSentRecords()) << "nothing is reported while the peer hears nothing";
   EXPECT_EQ(0u, connectionLog(client).ackLost);
   client->setSimulatedNetParams(0.0f, 0);
   run(10);
   // Once packets pass again, the server's reports settle the earlier ones: each packet of the
   // lossy stretch counts as lost exactly once.
   EXPECT_EQ(sent, connectionLog(client).ackLost);
   EXPECT_GT(connectionLog(client).ackDelivered, 0u);
}

TEST_F(NetConnectionLocal, OrderedWindowHoldsSequence126UntilAReport)
{
   makePair();
   Con::writeIntVariable("pref::Net::PacketSize", 450);
   server->setSimulatedNetParams(1.0f, 0);   // no reports come back
   for (U32 i = 0; i < 200; i++)
      client->queueEvent(new TestEvent(i, NetEvent::GuaranteeOrdered));
   run(40);
   // Sequences 0 to 125 go out and 126 is held back, so 200 - 126 = 74 events stay queued until a
   // report frees the window.
   EXPECT_EQ(126u, connectionLog(server).ordered.size());
   EXPECT_EQ(74u, client->countQueuedEvents());
   server->setSimulatedNetParams(0.0f, 0);
   run(40);
   EXPECT_EQ(200u, connectionLog(server).ordered.size());
}

// Calls writeEvents directly on a stream and compares bit positions, so packet headers and rate
// blocks do not enter the figures.
TEST_F(NetConnectionLocal, OrderedSequencesCostSevenBitsThenOneBit)
{
   makePair();
   // Measure the bits of one, two and three consecutive ordered events.
   auto packetBits = [&](U32 count) {
      for (U32 i = 0; i < count; i++)
         client->queueEvent(new TestEvent(i, NetEvent::GuaranteeOrdered));
      BitStream* stream = BitStream::sharedPacketStream(450);
      NetConnection::SentPacketRecord record;
      S32 start = stream->getBitPosition();
      client->writeEvents(stream, &record);
      S32 bits = stream->getBitPosition() - start;
      // Reporting the record as delivered settles its events, so the next measurement starts with
      // none outstanding.
      client->eventsDelivered(&record);
      return bits;
   };
   S32 one = packetBits(1);
   S32 two = packetBits(2);
   S32 three = packetBits(3);
   // The guarantee takes 2 bits and the value 32, plus the class id. With c bits of class id, one
   // event costs 45 + c in all, two cost 81 + 2c and three cost 117 + 3c.
   S32 eventBits = 2 + 32 + S32(AbstractClassRep::getNetClassBitSize(0, AbstractClassRep::NetClassTypeEvent));
   EXPECT_EQ(1 + 1 + 1 + 7 + eventBits + 1, one);   // no unordered, more, not-next + 7 bits, event, end
   EXPECT_EQ(one + 1 + 1 + eventBits, two);      // another: more, next
   EXPECT_EQ(two + 2 + eventBits, three);
}

// Seven bits carry the sequence, so 130 travels as 2 and the receiver has to rebuild the full
// number from what it expects next.
TEST_F(NetConnectionLocal, SequenceWrapsEvery128OnTheWire)
{
   makePair();
   // 300 ordered events pass the 128 and 256 boundaries.
   for (U32 i = 0; i < 300; i++)
      client->queueEvent(new TestEvent(i, NetEvent::GuaranteeOrdered));
   run(100);
   // Stops the test on a wrong count, as the loop below indexes 300 entries.
   ASSERT_EQ(300u, connectionLog(server).ordered.size());
   for (U32 i = 0; i < 300; i++)
      EXPECT_EQ(i, connectionLog(server).ordered[i]);
}

TEST_F(NetConnectionLocal, HeldEventWaitsForTheLostOneBeforeIt)
{
   makePair();
   // Packet with event 0 lost, packet with event 1 arrives: 1 waits.
   client->queueEvent(new TestEvent(0, NetEvent::GuaranteeOrdered));
   client->setSimulatedNetParams(1.0f, 0);
   // Sending by hand puts event 0 alone in the lost packet; a netStep would give no such control
   // over what shares a packet.
   client->checkPacketSend(true);
   client->setSimulatedNetParams(0.0f, 0);
   client->queueEvent(new TestEvent(1, NetEvent::GuaranteeOrdered));
   client->checkPacketSend(true);
   // With no simulated delay the second packet is read within the send call, so event 1 is already
   // waiting here without a step.
   EXPECT_TRUE(connectionLog(server).ordered.empty());
   EXPECT_EQ(1u, server->countWaitingEvents());
   run(10);   // the loss is reported and 0 is sent again
   EXPECT_EQ((std::vector<U32>{0, 1}), connectionLog(server).ordered);
}

TEST_F(NetConnectionLocal, QueueWithSendingOffDeletesTheEvent)
{
   makePair();
   S32 before = TestEvent::live;
   client->enableEventSending(false);
   // The queue takes ownership even when it refuses: the event is deleted and the caller must not
   // touch it again.
   EXPECT_FALSE(client->queueEvent(new TestEvent(1, NetEvent::GuaranteeOrdered)));
   EXPECT_EQ(before, TestEvent::live);
}

TEST_F(NetConnectionLocal, EventsAndNotesAreFreedWithTheConnection)
{
   makePair();
   S32 before = TestEvent::live;
   // The remainder of 3 runs through all three guarantees, so each kind of event is present at the
   // teardown.
   for (U32 i = 0; i < 50; i++)
      client->queueEvent(new TestEvent(i, i % 3));
   // With every client packet lost no report can settle the notes, so some are still live when the
   // connection is deleted.
   client->setSimulatedNetParams(1.0f, 0);
   run(3);
   EXPECT_GT(NetEventNote::liveCount(), 0u);
   // The server half goes with its client.
   SimObjectPtr<NetConnection> serverHalf(server);
   client->dispose();
   // A SimObjectPtr turns null when its object is deleted, which lets the test check this without
   // reading freed memory.
   EXPECT_EQ(nullptr, serverHalf.get());
   EXPECT_EQ(before, TestEvent::live);
   EXPECT_EQ(0u, NetEventNote::liveCount());
   // The last note to go also gives back the pool's blocks, so the count must reach 0 and not just
   // the live notes.
   EXPECT_EQ(0u, NetEventNote::poolBlockCount());
}

TEST_F(NetConnectionLocal, AnEventMayDeleteItsConnection)
{
   // The handler of one event deletes the receiving connection: the events
   // after it in the packet are not read, and nothing touches the freed
   // connection (the sanitizer pass would see it).
   struct Case
   {
      const char* what;
      U32 disposeAt;
      std::vector<U32> unorderedHandled, orderedHandled;
   };
   // The unordered section is read before the ordered one, whatever the queueing order. Deleting
   // at 1 therefore leaves 2 and all of 10 to 12 unread, while deleting at 11 leaves only 12
   // unread.
   const Case cases[] = {
      {"an unordered event", 1, {0, 1}, {}},
      {"an ordered event", 11, {0, 1, 2}, {10, 11}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      makePair();
      SimObjectPtr<TestConnection> receiver(server), sender(client);
      // The log is looked up while the server still exists, because its id cannot be read
      // afterwards. The pointer stays good until the reset at the end of the pass.
      const ConnectionLog* log = &connectionLog(server);
      for (U32 i = 0; i < 3; i++)
      {
         client->queueEvent(new TestEvent(i, NetEvent::GuaranteeUnordered));
         client->queueEvent(new TestEvent(10 + i, NetEvent::GuaranteeOrdered));
      }
      TestEvent::disposeAt = c.disposeAt;
      // The packet is handled inside this call, so both halves may be gone when it returns. The
      // raw client and server pointers must not be used after it.
      client->checkPacketSend(true);
      // The value is static and would otherwise act on later events as well.
      TestEvent::disposeAt = ~0u;
      EXPECT_TRUE(receiver.isNull());
      EXPECT_EQ(c.unorderedHandled, log->unordered);
      EXPECT_EQ(c.orderedHandled, log->ordered);
      // The other end hears of it and goes too.
      EXPECT_TRUE(sender.isNull());
      ASSERT_FALSE(logOf(clientId).calls.empty());
      // The drop came with an empty reason, so only the word and its space remain.
      EXPECT_EQ("dropped ", logOf(clientId).calls.back());
      // Further steps show that the pumps and timers keep no hold on the deleted pair.
      run(5);
      resetConnectionLogs();
   }
}

TEST_F(NetConnectionLocal, MalformedEventSectionsSetTheLastError)
{
   makePair();
   U32 classBits = AbstractClassRep::getNetClassBitSize(0, AbstractClassRep::NetClassTypeEvent);
   U32 classCount = AbstractClassRep::getNetClassCount(0, AbstractClassRep::NetClassTypeEvent);
   S32 toClientId = ToClientEvent::dynClassRep.getClassId(0);
   ASSERT_GE(toClientId, 0);

   struct Case
   {
      const char* what;
      std::function<void(BitStream*)> write;
      const char* error;
   };
   // Each case writes an event section bit by bit: a true flag announces an unordered event, then
   // come its class id and body. The messages are compared exactly, so "Invalid packet." and
   // "Invalid Packet." tell two checks apart.
   std::vector<Case> cases = {
      {"class id out of range", [&](BitStream* s) {
          s->packBool(true);
          s->packUInt(classCount, S32(classBits));
       }, "Invalid packet."},
      {"event for a client arriving at a server", [&](BitStream* s) {
          s->packBool(true);
          s->packUInt(U32(toClientId), S32(classBits));
          s->packUInt(0, 34);
       }, "Invalid Packet."},
      {"cut short", [&](BitStream* s) { s->packBool(true); }, "Invalid packet."},
      {"rejected by the event", [&](BitStream* s) {
          s->packBool(true);
          s->packUInt(U32(TestEvent::dynClassRep.getClassId(0)), S32(classBits));
          s->packUInt(3, 2);
          s->packUInt(0, 32);
          s->packBool(false);
          s->packBool(false);
       }, "TestEvent: bad guarantee"},
   };
   for (const Case& c : cases)
   {
      // The class count is itself the first id out of range. Five classes in 3 bits leave 5, 6 and
      // 7 free, but eight classes use up all the ids.
      if (classCount >= (1u << classBits) && std::string(c.what) == "class id out of range")
         continue;   // every id that fits names a class
      U8 buffer[64] = {};
      BitStream out(buffer, sizeof(buffer));
      c.write(&out);
      // The reader gets only the bytes written, not the whole buffer, so a short section really
      // ends early.
      BitStream in(buffer, out.tell());
      // An error left by the case before could otherwise pass for this one's.
      server->clearLastError();
      server->readEvents(&in);
      EXPECT_STREQ(c.error, server->getLastError()) << c.what;
   }
   EXPECT_TRUE(connectionLog(server).ordered.empty());
   EXPECT_TRUE(connectionLog(server).unordered.empty());
}

TEST_F(NetConnectionLocal, WaitingOrderedEventsAreCappedAndRepeatsRefused)
{
   makePair();
   U32 classBits = AbstractClassRep::getNetClassBitSize(0, AbstractClassRep::NetClassTypeEvent);
   U32 id = U32(TestEvent::dynClassRep.getClassId(0));
   // Builds an ordered section in which every event carries an explicit sequence: a false flag
   // closes the unordered part, and each entry is more, not-next, 7 bits of sequence, class id,
   // guarantee 0 and the value.
   auto orderedPacket = [&](const std::vector<U32>& sequences) {
      std::vector<U8> buffer(1500, 0);
      BitStream s(buffer.data(), U32(buffer.size()));
      s.packBool(false);
      for (U32 seq : sequences)
      {
         s.packBool(true);
         s.packBool(false);
         s.packUInt(seq & 0x7F, 7);
         s.packUInt(id, S32(classBits));
         s.packUInt(0, 2);
         s.packUInt(seq, 32);
      }
      s.packBool(false);
      buffer.resize(s.tell());
      return buffer;
   };
   // Sequence 0 never comes; 1 and a repeat of 1.
   std::vector<U8> p = orderedPacket({1, 1});
   BitStream in(p.data(), U32(p.size()));
   server->clearLastError();
   server->readEvents(&in);
   EXPECT_STREQ("Invalid packet.", server->getLastError());
   // The first 1 is kept because 0 is still missing; its repeat sets the error and is not stored.
   EXPECT_EQ(1u, server->countWaitingEvents());
   // Every other sequence of the 128 block: at most 128 wait.
   std::vector<U32> many;
   for (U32 s = 2; s < 128; s++)
      many.push_back(s);
   p = orderedPacket(many);
   BitStream in2(p.data(), U32(p.size()));
   server->clearLastError();
   server->readEvents(&in2);
   EXPECT_STREQ("", server->getLastError());
   // The one already waiting and sequences 2 to 127 make 1 + 126 = 127. Only 0 is absent from the
   // block, and nothing can be handled without it.
   EXPECT_EQ(127u, server->countWaitingEvents());
   EXPECT_TRUE(connectionLog(server).ordered.empty());
}

TEST_F(NetConnectionLocal, RatePreferencesAreClampedAndWrittenBack)
{
   struct Case
   {
      S32 toClient, size;
      U32 delay, packetSize;
      S32 toClientAfter, sizeAfter;
   };
   // A rate of 0 is raised to 1, giving 1024 / 1 = 1024 ms; 33 is lowered to 32, giving 32 ms; 10
   // gives 102 ms after integer division. Packet sizes are held between 100 and 450.
   Case cases[] = {
      {0, 200, 1024, 200, 1, 200},
      {33, 200, 32, 200, 32, 200},
      {10, 1000, 102, 450, 10, 450},
      {10, 50, 102, 100, 10, 100},
   };
   for (const Case& c : cases)
   {
      Con::writeIntVariable("pref::Net::PacketRateToClient", c.toClient);
      Con::writeIntVariable("pref::Net::PacketSize", c.size);
      Con::writeIntVariable("pref::Net::PacketRateToServer", 100);
      // Constructing the connection is what reads the preferences, clamps them and writes them
      // back, so it needs no registration or peer.
      TestConnection connection;
      EXPECT_EQ(c.delay, connection.maxRate().updateDelay);
      EXPECT_EQ(c.packetSize, connection.maxRate().packetSize);
      EXPECT_EQ(c.toClientAfter, Con::readIntVariable("pref::Net::PacketRateToClient"));
      EXPECT_EQ(c.sizeAfter, Con::readIntVariable("pref::Net::PacketSize"));
      EXPECT_EQ(32, Con::readIntVariable("pref::Net::PacketRateToServer"));
      EXPECT_EQ(32u, NetConnection::getClientSendPeriod());
   }
}

TEST_F(NetConnectionLocal, RateNegotiation)
{
   // The client asks for a packet every 200 ms of 300 bytes; the server's own
   // maximum is 102 ms and 450 bytes.
   Con::writeIntVariable("pref::Net::PacketRateToClient", 10);
   Con::writeIntVariable("pref::Net::PacketSize", 450);
   makePair();
   server->checkMaxRate();
   client->mMaxRate.updateDelay = 200;
   client->mMaxRate.packetSize = 300;
   // The limits are written straight into the field, so the changed flag has to be set by hand
   // too.
   client->mMaxRate.changed = true;
   run(20);
   // The slower and smaller side wins: 200 ms over 102 ms, and 300 bytes over 450.
   EXPECT_EQ(200u, server->currentRate().updateDelay);
   EXPECT_EQ(300u, server->currentRate().packetSize);
   EXPECT_EQ(200u, client->currentRate().updateDelay) << "the server tells the client";
   EXPECT_EQ(300u, client->currentRate().packetSize);

   // The server then sends every 200 ms.
   U32 before = server->getLastSent();
   run(32, 25);   // 800 ms
   U32 sent = server->getLastSent() - before;
   // 800 ms at one packet per 200 ms is four; one either way allows for where in the period the
   // count starts.
   EXPECT_GE(sent, 3u);
   EXPECT_LE(sent, 5u);
}

TEST_F(NetConnectionLocal, HostileRateBlocksAreClampedToOwnLimits)
{
   makePair();
   // A peer claims a current rate of 0 ms and 1023 bytes, then a maximum of
   // 0 ms and 0 bytes.
   U8 buffer[16] = {};
   BitStream s(buffer, sizeof(buffer));
   // A rate block is a flag, then 10 bits of delay and 10 of size, so 1023 is the largest size
   // that can be claimed. The two false flags at the end close empty unordered and ordered event
   // sections.
   s.packBool(true);
   s.packUInt(0, 10);
   s.packUInt(1023, 10);
   s.packBool(true);
   s.packUInt(0, 10);
   s.packUInt(0, 10);
   s.packBool(false);
   s.packBool(false);
   BitStream in(buffer, s.tell());
   server->onDataPacket(&in);
   // The server may be slowed or given smaller packets by its peer, but not pushed past its own
   // maximum nor below MinPacketSize.
   EXPECT_GE(server->currentRate().updateDelay, server->maxRate().updateDelay);
   EXPECT_LE(server->currentRate().packetSize, server->maxRate().packetSize);
   EXPECT_GE(server->currentRate().packetSize, U32(NetConnection::MinPacketSize));
}

TEST_F(NetConnectionLocal, SendCreditIsCappedAndOnePacketPerPump)
{
   makePair();
   run(2);
   U32 before = server->getLastSent();
   // Ten seconds would earn about 98 packets at 102 ms each. The pump still sends one, and the
   // credit left over stands at the cap.
   Platform::advanceFrameClock(10000);
   NetConnection::pumpConnectionsToClients();
   EXPECT_EQ(before + 1, server->getLastSent()) << "one packet per pump";
   EXPECT_EQ(U32(NetConnection::MaxSendCredit), server->mSendCredit);
}

TEST_F(NetConnectionLocal, SimulatedLatencyDelaysPackets)
{
   makePair();
   // The delay applies to what the client sends. After one step of 32 ms the event is still on its
   // way; ten more bring the clock to 352 ms, past the 200 ms.
   client->setSimulatedNetParams(0.0f, 200);
   client->queueEvent(new TestEvent(7, NetEvent::GuaranteeOrdered));
   netStep(32);
   EXPECT_TRUE(connectionLog(server).ordered.empty());
   run(10, 32);
   EXPECT_EQ((std::vector<U32>{7}), connectionLog(server).ordered);
   // The bound is well below the simulated 200 ms, so the test does not depend on the exact
   // estimate.
   EXPECT_GT(client->getRoundTripTime(), 50.0f);
}

// The class is registered for local use but lacks NET_CONNECTION_REMOTE_CREATION, so no server
// half can be made for it.
TEST_F(NetConnectionLocal, LocalOnlyClassRefusesPairing)
{
   LocalOnlyConnection* c = new LocalOnlyConnection;
   ASSERT_TRUE(c->addToSim());
   SimId id = c->getId();
   EXPECT_STREQ("Unknown Error", c->connectLocal());
   // A failed pairing deletes the client as well, so the object is looked up by the saved id and
   // not through the pointer.
   EXPECT_EQ(nullptr, Sim::findObject(id));
}

TEST_F(NetConnectionLocal, ScriptMethods)
{
   makePair();
   simtest::callMethod(client, "setSimulatedNetParams", {"0.5", "20"});
   // No step has run since pairing, so there is no measurement yet and both figures read 0.
   EXPECT_EQ("0", simtest::callMethod(client, "getPing"));
   EXPECT_EQ("0", simtest::callMethod(client, "getPacketLoss"));
   // The capture has to exist before the call whose message it should see.
   contest::CapturedOutput output;
   simtest::callMethod(client, "connect", {"IPX:nothex"});
   EXPECT_TRUE(output.saw("NetConnection::connect: invalid address - IPX:nothex"));
}

TEST_F(NetConnectionLocal, RandomAndMutatedPacketsNeverBreakTheReaders)
{
   // A seeded storm of damaged packets into every reader of outside bytes:
   // the connection's protocol and packet body, and the net interface's
   // routing and handshake. Nothing may crash or read past a packet (the
   // sanitizer build runs this too).
   makePair();
   // Real packets to mutate: a client data packet full of events.
   for (U32 i = 0; i < 30; i++)
      client->queueEvent(new TestEvent(i, i % 3));
   BitStream* shared = BitStream::sharedPacketStream(450);
   // The sample is laid out like a real data packet: header, two false flags for absent rate
   // blocks, then the events.
   client->writeHeader(shared, ConnectionProtocol::DataPacket);
   shared->packBool(false);
   shared->packBool(false);
   NetConnection::SentPacketRecord record;
   client->writeEvents(shared, &record);
   // The bytes are copied because the shared stream is written over by later packets.
   std::vector<U8> sample(shared->getBuffer(), shared->getBuffer() + shared->tell());
   // The sample never went through the protocol, so no report would come for it; the record is
   // settled by hand.
   client->eventsDelivered(&record);

   TestConnection* networked = new TestConnection;
   ASSERT_TRUE(networked->addToSim());
   TransportAddress peer = loopbackTransport(40000);
   // The net interface finds a connection by its remote address, so the address is set before the
   // connection enters the list.
   networked->setRemoteAddress(peer);
   networked->setConnectionFlag(NetConnection::IsNetworked);
   networked->enterConnectionList();
   ASSERT_EQ(networked, NetConnection::lookupByAddress(peer));

   // A fixed seed gives the same sequence of packets in each run, so a failure can be repeated.
   U32 seed = 2027;
   auto next = [&]() {
      seed = seed * 1103515245u + 12345u;
      // The low bits of this kind of generator repeat after short periods, so the lowest eight are
      // thrown away.
      return seed >> 8;
   };
   for (U32 round = 0; round < 20000; round++)
   {
      std::vector<U8> bytes;
      // Even rounds flip one to eight bits of the sample and cut it at a random length, from
      // nothing to the whole. Odd rounds use up to 79 random bytes.
      if (round % 2 == 0)
      {
         bytes = sample;
         U32 flips = 1 + next() % 8;
         for (U32 f = 0; f < flips; f++)
            bytes[next() % bytes.size()] ^= U8(1u << (next() % 8));
         bytes.resize(next() % (bytes.size() + 1));
      }
      else
      {
         bytes.resize(next() % 80);
         for (U8& b : bytes)
            b = U8(next());
         // Every fourth round sets the first byte to an even value from 26 to 38, so that the
         // handshake readers are reached far more often than by chance.
         if (!bytes.empty() && round % 4 == 1)
            bytes[0] = U8(26 + 2 * (next() % 7));   // a handshake type
      }
      // Straight into the server half's protocol.
      if (!bytes.empty())
      {
         // An exact-size copy lets a sanitizer notice a read past the end and keeps the bytes
         // intact for the second reader.
         std::vector<U8> copy = bytes;
         BitStream in(copy.data(), U32(copy.size()));
         // The expected header state is taken from the packet's own first byte, so it varies along
         // with the data.
         server->setHeaderSequence(bytes[0] >> 1);
         server->receiveRawPacket(&in);
      }
      // Through the net interface, from the networked connection's address
      // and from another one.
      PacketEventData event;
      event.header.size = U16(PacketEventData::HeaderSize + bytes.size());
      if (!bytes.empty())
         std::memcpy(event.data, bytes.data(), bytes.size());
      // Every third round comes from port 40001, which has no connection, so both the known and
      // the unknown sender paths are taken.
      TransportAddress from = (round % 3 == 0) ? loopbackTransport(40001) : peer;
      std::memcpy(event.sourceAddress, &from, sizeof(from));
      if (Sim::findObject(networked->getId()) == nullptr)
         break;
      gNetInterface->processPacket(&event);
   }
   // No result is compared; reaching this point without a crash is the test.
   SUCCEED();
}

TEST_F(NetConnectionLocal, ScriptMakesALocalPair)
{
   // Both halves can be reached by name from script: the client under the name given here, the
   // server half as LocalClientConnection.
   Con::evalString("$pairClient = new TestConnection(ScriptClient);"
                   "$pairResult = $pairClient.connectLocal();"
                   "$pairAddress = ScriptClient.getAddress();"
                   "$pairServerAddress = LocalClientConnection.getAddress();");
   EXPECT_STREQ("", Con::readVariable("$pairResult"));
   EXPECT_STREQ("local", Con::readVariable("$pairAddress"));
   EXPECT_STREQ("local", Con::readVariable("$pairServerAddress"));
   // Each switch is thrown both ways and left with logging off and connections allowed, which is
   // what the checks below expect.
   Con::evalString("DNetSetLogging(true); DNetSetLogging(false); allowConnections(false); allowConnections(true);");
   EXPECT_TRUE(gNetInterface->doesAllowConnections());
   EXPECT_FALSE(ConnectionProtocol::isLogging());
}

// A connection holds at most pref::Net::MaxQueuedEvents guaranteed events
// unsent: the one past it is refused, and the connection is dropped with a
// clear reason at its next send step. Events sent, lost and queued again
// stay counted; unguaranteed ones do not count.
TEST_F(NetConnectionLocal, UnsentGuaranteedEventsAreBounded)
{
   // The default leaves room for a full ghost-always list (4096) several
   // times over.
   EXPECT_EQ(16384, Con::readIntVariable("pref::Net::MaxQueuedEvents"));
   // The destructor also runs when an ASSERT leaves the test early, so the small bound cannot leak
   // into other tests.
   struct Restore
   {
      ~Restore() { Con::writeIntVariable("pref::Net::MaxQueuedEvents", 16384); }
   } restore;
   Con::writeIntVariable("pref::Net::MaxQueuedEvents", 40);
   makePair();
   // Saved now because the server is deleted by the end, and both the lookup and its log need the
   // id.
   const SimId serverId = server->getId();

   // Under loss the events that go back to the queue count again: 30
   // guaranteed events pass through a bound of 40 many times over.
   server->setSimulatedNetParams(0.5f, 0);
   for (U32 i = 0; i < 30; i++)
      ASSERT_TRUE(server->queueEvent(new TestEvent(i, i % 2 ? NetEvent::GuaranteeOrdered : NetEvent::GuaranteeUnordered)));
   // These bring the queue to 60 events, above the bound of 40, and are still accepted because
   // they carry no guarantee.
   for (U32 i = 0; i < 30; i++)
      ASSERT_TRUE(server->queueEvent(new TestEvent(500 + i, NetEvent::GuaranteeNone)));
   run(40);
   server->setSimulatedNetParams(0.0f, 0);
   run(40);
   ASSERT_EQ(server, Sim::findObject(serverId));
   EXPECT_EQ(0u, server->countQueuedEvents());
   // The odd values of the 30 were ordered, which makes 15.
   EXPECT_EQ(15u, connectionLog(client).ordered.size());

   // Forty wait, beside any number of unguaranteed ones; the forty-first
   // is refused and the connection goes.
   for (U32 i = 0; i < 40; i++)
      ASSERT_TRUE(server->queueEvent(new TestEvent(1000 + i, NetEvent::GuaranteeOrdered)));
   for (U32 i = 0; i < 50; i++)
      ASSERT_TRUE(server->queueEvent(new TestEvent(2000 + i, NetEvent::GuaranteeNone)));
   // Counted before the refused event is created, so an equal count afterwards means that event
   // was deleted.
   S32 live = TestEvent::live;
   EXPECT_FALSE(server->queueEvent(new TestEvent(1040, NetEvent::GuaranteeOrdered)));
   EXPECT_EQ(live, TestEvent::live) << "the refused event is released";
   // The refusal only marks the connection; the drop itself happens in a send step, so the object
   // must be given time to go.
   run(2);
   EXPECT_EQ(nullptr, Sim::findObject(serverId));
   ASSERT_FALSE(logOf(serverId).calls.empty());
   EXPECT_EQ("dropped Too many events waiting to be sent", logOf(serverId).calls.back());
}
