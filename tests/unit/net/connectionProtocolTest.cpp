// ConnectionProtocol: the packet header, sequence widening and wrap, the
// acknowledgement window, repeats, stale and invalid packets, pings.
#include "unit/console/consoleTestUtil.h"

#include "core/bitStream.h"
#include "sim/connectionProtocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
   typedef std::vector<U8> SentPacket;

   // One end of a protocol pair: packets it sends are kept until the test
   // delivers (or drops) them.
   class ProtocolEnd : public ConnectionProtocol
   {
   public:
      void transmitPacket(BitStream* stream) override
      {
         // The bytes are copied out because the stream writes into a buffer on sendData's stack,
         // which is gone once the call returns.
         outbox.emplace_back(stream->getBuffer(), stream->getBuffer() + stream->tell());
      }
      void onKeepAlive() override { keepAlives++; }
      void onFirstAck() override { firstAcks++; }
      void onAckResult(bool delivered) override { acks.push_back(delivered); }
      void onDataPacket(BitStream* stream) override
      {
         dataPackets++;
         // The base class has read the header by now, so the next 16 bits are the payload that
         // sendData wrote.
         dataPayloads.push_back(stream->unpackUInt(16));
      }

      // Writes and "sends" a data packet carrying a 16-bit payload.
      void sendData(U32 payload)
      {
         // Room to spare: 25 header bits, at most 32 mask bits and a 16-bit payload make 73 bits,
         // or 10 bytes.
         U8 buffer[64];
         BitStream stream(buffer, sizeof(buffer));
         writeHeader(&stream, DataPacket);
         stream.packUInt(payload, 16);
         transmitPacket(&stream);
      }

      void receive(const SentPacket& packet)
      {
         // Reading goes through a copy, so a test can keep a const packet and deliver it again as
         // a repeat.
         SentPacket copy = packet;
         BitStream stream(copy.data(), U32(copy.size()));
         receiveRawPacket(&stream);
      }

      SentPacket takeFirst()
      {
         // The outbox must not be empty. Calling this and ignoring the result is how a test loses
         // a packet.
         SentPacket p = outbox.front();
         outbox.pop_front();
         return p;
      }

      using ConnectionProtocol::mLastSent;
      using ConnectionProtocol::mHighestReceived;
      using ConnectionProtocol::mHighestAcknowledged;
      using ConnectionProtocol::mPeerKnowsUpTo;

      std::deque<SentPacket> outbox;
      U32 keepAlives = 0;
      U32 firstAcks = 0;
      U32 dataPackets = 0;
      std::vector<U32> dataPayloads;
      std::vector<bool> acks;
   };

   // The header fields in the order they cross the wire. Those before the mask take 1 + 1 + 9 + 9
   // + 2 + 3 = 25 bits.
   struct Header
   {
      U32 marker, parity, sequence, highest, type, ackBytes, mask;
   };

   Header readHeader(const SentPacket& packet)
   {
      SentPacket copy = packet;
      BitStream s(copy.data(), U32(copy.size()));
      Header h;
      h.marker = s.unpackUInt(1);
      h.parity = s.unpackUInt(1);
      h.sequence = s.unpackUInt(9);
      h.highest = s.unpackUInt(9);
      h.type = s.unpackUInt(2);
      h.ackBytes = s.unpackUInt(3);
      // With no ack bytes the packet holds no mask at all, and the next bits already belong to the
      // payload.
      h.mask = h.ackBytes ? s.unpackUInt(S32(h.ackBytes * 8)) : 0;
      return h;
   }

   SentPacket makeHeader(U32 parity, U32 sequence, U32 highest, U32 type, U32 ackBytes, U32 mask, U32 extraBits = 0)
   {
      SentPacket bytes(16, 0);
      BitStream s(bytes.data(), U32(bytes.size()));
      s.packUInt(1, 1);
      s.packUInt(parity, 1);
      s.packUInt(sequence, 9);
      s.packUInt(highest, 9);
      s.packUInt(type, 2);
      s.packUInt(ackBytes, 3);
      // The mask is a U32, so at most 32 bits are written even when the header claims 5 to 7
      // bytes. A claim of 5 needs 40 bits; with 16 extra bits 48 follow, so that packet is not
      // simply too short.
      if (ackBytes)
         s.packUInt(mask, S32(ackBytes > 4 ? 32 : ackBytes * 8));
      // The extra bits stand in for the payload that onDataPacket reads, so a data packet built
      // here is complete apart from the fault under test.
      if (extraBits)
         s.packUInt(0, S32(extraBits));
      // Cut to the bytes written, since the receiver takes the vector's size as the packet's
      // length.
      bytes.resize(s.tell());
      return bytes;
   }

   class ConnectionProtocolTest : public ::testing::Test
   {
   protected:
      void SetUp() override { contest::ensureConsole(); }
      // Nothing links the two ends: a packet arrives only when a test passes it to receive, so
      // loss, repeats and order are the test's choice.
      ProtocolEnd a, b;
   };
}

TEST_F(ConnectionProtocolTest, HeaderLayoutAndConnectionMarker)
{
   // Only the parity of this number shows in the header: 7 is odd, so the parity bit is 1.
   a.setHeaderSequence(7);
   a.sendData(0xBEEF);
   SentPacket p = a.takeFirst();
   Header h = readHeader(p);
   EXPECT_EQ(1u, p[0] & 1) << "connection packets have an odd first byte";
   EXPECT_EQ(1u, h.parity);
   EXPECT_EQ(1u, h.sequence);
   EXPECT_EQ(0u, h.highest);
   EXPECT_EQ(U32(ConnectionProtocol::DataPacket), h.type);
   EXPECT_EQ(0u, h.ackBytes);
   EXPECT_EQ(1u, a.getLastSent());
}

TEST_F(ConnectionProtocolTest, DataFlowsAndAcksReportInOrder)
{
   for (U32 i = 0; i < 3; i++)
      a.sendData(100 + i);
   while (!a.outbox.empty())
      b.receive(a.takeFirst());
   EXPECT_EQ((std::vector<U32>{100, 101, 102}), b.dataPayloads);
   b.sendAck();
   a.receive(b.takeFirst());
   EXPECT_EQ((std::vector<bool>{true, true, true}), a.acks);
   // One ack packet settled three data packets, yet the first-ack callback ran once.
   EXPECT_EQ(1u, a.firstAcks);
   EXPECT_TRUE(a.isEstablished());
   EXPECT_EQ(3u, a.getHighestAcknowledged());
}

TEST_F(ConnectionProtocolTest, SequenceWrapsAt512)
{
   // Both ends are set as if 511 packets had been sent, received and acknowledged; with
   // mHighestAcknowledged left behind, the sender would count them all as still in flight.
   a.mLastSent = 511;
   a.mHighestAcknowledged = 511;
   b.mHighestReceived = 511;
   a.sendData(7);
   SentPacket p = a.takeFirst();
   // Packet 512 goes out as its low nine bits, which are 0.
   EXPECT_EQ(0u, readHeader(p).sequence);
   b.receive(p);
   // The receiver widens 0 to the next number from 511 upward with those low nine bits, which is
   // 512.
   EXPECT_EQ(512u, b.getHighestReceived());
   EXPECT_EQ(1u, b.dataPackets);
}

TEST_F(ConnectionProtocolTest, RepeatCountsOnlyAsKeepAliveAndStalePacketsAreDropped)
{
   a.sendData(1);
   a.sendData(2);
   SentPacket first = a.takeFirst();
   SentPacket second = a.takeFirst();
   b.receive(first);
   b.receive(first);   // a duplicate
   EXPECT_EQ(1u, b.dataPackets);
   // The repeat still shows that the peer is alive, so it counts here although its payload is not
   // handed on again.
   EXPECT_EQ(2u, b.keepAlives);

   b.receive(second);
   b.receive(first);   // older than the newest: widened far ahead, dropped
   EXPECT_EQ(2u, b.dataPackets);
   // With 2 as the newest, a wire sequence of 1 widens to 513. That is 511 ahead, past the limit
   // of 31, so not even a keep-alive is counted.
   EXPECT_EQ(3u, b.keepAlives);
   EXPECT_EQ(2u, b.getHighestReceived());
}

TEST_F(ConnectionProtocolTest, WindowFullAtThirtyAndOneAckFreesIt)
{
   for (U32 i = 0; i < 29; i++)
      a.sendData(i);
   EXPECT_FALSE(a.windowFull());
   a.sendData(29);
   EXPECT_TRUE(a.windowFull());
   while (!a.outbox.empty())
      b.receive(a.takeFirst());
   b.sendAck();
   SentPacket ack = b.takeFirst();
   // Each unacknowledged packet takes one mask bit, and 30 bits round up to 4 bytes.
   EXPECT_EQ(4u, readHeader(ack).ackBytes);
   a.receive(ack);
   EXPECT_FALSE(a.windowFull());
   EXPECT_EQ(30u, a.acks.size());
   for (bool delivered : a.acks)
      EXPECT_TRUE(delivered);
}

TEST_F(ConnectionProtocolTest, AckByteCountFollowsWhatThePeerKnows)
{
   // Nothing received: no mask bytes. 9 packets received: 2 bytes.
   b.sendAck();
   EXPECT_EQ(0u, readHeader(b.takeFirst()).ackBytes);
   for (U32 i = 0; i < 9; i++)
      a.sendData(i);
   while (!a.outbox.empty())
      b.receive(a.takeFirst());
   b.sendAck();
   Header h = readHeader(b.takeFirst());
   EXPECT_EQ(2u, h.ackBytes);
   // Nine packets set nine bits, one more than a single byte holds.
   EXPECT_EQ(0x1FFu, h.mask);
}

TEST_F(ConnectionProtocolTest, LostPacketIsReportedLost)
{
   a.sendData(1);
   a.sendData(2);
   a.sendData(3);
   a.takeFirst();   // 1 is lost
   b.receive(a.takeFirst());
   b.receive(a.takeFirst());
   b.sendAck();
   a.receive(b.takeFirst());
   // The sender learns of the loss only from an ack that covers later packets; results still come
   // oldest first.
   EXPECT_EQ((std::vector<bool>{false, true, true}), a.acks);
}

TEST_F(ConnectionProtocolTest, PingIsAnsweredAndAheadPingMarksSkippedPacketsLost)
{
   a.sendData(1);
   a.sendData(2);
   // The sender has already counted both packets, so its last sent sequence stays at 2.
   a.outbox.clear();   // both data packets lost
   a.sendPing();
   SentPacket ping = a.takeFirst();
   EXPECT_EQ(U32(ConnectionProtocol::PingPacket), readHeader(ping).type);
   EXPECT_EQ(2u, readHeader(ping).sequence) << "a ping repeats lastSent";
   b.receive(ping);
   ASSERT_EQ(1u, b.outbox.size());
   SentPacket ack = b.takeFirst();
   Header h = readHeader(ack);
   EXPECT_EQ(U32(ConnectionProtocol::AckPacket), h.type);
   EXPECT_EQ(b.getLastSent(), h.sequence);
   // The ping moved the receiver's highest sequence to 2 although no data came. The ack's mask
   // leaves both packets unmarked, which is what lets the sender report them lost.
   EXPECT_EQ(2u, h.highest);
   EXPECT_EQ(0u, b.dataPackets);
   a.receive(ack);
   EXPECT_EQ((std::vector<bool>{false, false}), a.acks);
}

TEST_F(ConnectionProtocolTest, InvalidPacketsLeaveNoTrace)
{
   struct Case
   {
      const char* what;
      SentPacket packet;
   };
   // The receiver now expects parity 0, so only the first case below fails on parity.
   b.setHeaderSequence(0);
   // The whole packet is 25 + 32 = 57 bits, or 8 bytes. The 4 bytes used below leave just 7 bits
   // of the mask.
   SentPacket fullMask = makeHeader(0, 1, 0, 2, 4, 0xFFFFFFFF);
   std::vector<Case> cases = {
      {"parity of another attempt", makeHeader(1, 1, 0, 0, 0, 0, 16)},
      {"type 3", makeHeader(0, 1, 0, 3, 0, 0, 16)},
      {"5 ack bytes", makeHeader(0, 1, 0, 0, 5, 0xFFFFFFFF, 16)},
      {"6 ack bytes", makeHeader(0, 1, 0, 0, 6, 0xFFFFFFFF, 16)},
      {"7 ack bytes", makeHeader(0, 1, 0, 0, 7, 0xFFFFFFFF, 16)},
      {"32 ahead", makeHeader(0, 32, 0, 0, 0, 0, 16)},
      {"acknowledges a packet never sent", makeHeader(0, 1, 1, 0, 0, 0, 16)},
      {"shorter than its header", SentPacket{0x01, 0x00}},
      {"mask cut short", SentPacket(fullMask.begin(), fullMask.begin() + 4)},
   };
   for (const Case& c : cases)
   {
      b.receive(c.packet);
      EXPECT_EQ(0u, b.keepAlives) << c.what;
      EXPECT_EQ(0u, b.dataPackets) << c.what;
      // All cases share one receiver, so a packet that moved its state would also spoil the cases
      // after it.
      EXPECT_EQ(0u, b.getHighestReceived()) << c.what;
      EXPECT_EQ(0u, b.getReceiveMask()) << c.what;
      EXPECT_TRUE(b.outbox.empty()) << c.what;
   }
   // 31 ahead is the farthest accepted.
   b.receive(makeHeader(0, 31, 0, 0, 0, 0, 16));
   EXPECT_EQ(31u, b.getHighestReceived());
   EXPECT_EQ(1u, b.dataPackets);
}

TEST_F(ConnectionProtocolTest, PeerKnowsUpToKeepsTheMaskWithinFourBytes)
{
   // 40 packets arrive and are never acknowledged back: the mask stays at 4
   // bytes and the oldest unknown sequence slides.
   for (U32 round = 0; round < 2; round++)
   {
      // Twenty packets a round, with an ack between rounds, keep the sender below its window of
      // 30.
      for (U32 i = 0; i < 20; i++)
      {
         a.sendData(i);
         b.receive(a.takeFirst());
      }
      b.sendAck();
      a.receive(b.takeFirst());
   }
   EXPECT_EQ(40u, b.getHighestReceived());
   b.sendAck();
   EXPECT_LE(readHeader(b.takeFirst()).ackBytes, 4u);
   // The receiver's own acks are never confirmed, so the limit has to move by itself: 40 - 8 = 32
   // sequences just fill 4 mask bytes, and anything lower would need a fifth.
   EXPECT_GE(b.getPeerKnowsUpTo(), 8u);
}

TEST_F(ConnectionProtocolTest, LogPrintsItsLines)
{
   contest::CapturedOutput output;
   // The switch is static and covers both ends, so it is turned off again before the output is
   // checked.
   ConnectionProtocol::setLogging(true);
   a.sendData(1);
   a.sendData(2);
   // Packet 1 is lost on purpose: the arrival of 2 then makes the receiver log the gap.
   a.takeFirst();
   b.receive(a.takeFirst());
   ConnectionProtocol::setLogging(false);
   std::vector<std::string> texts = output.texts();
   EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "build hdr 1 0"));
   EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "Not recv 1"));
   EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "Recv 2 DataPacket"));
}
