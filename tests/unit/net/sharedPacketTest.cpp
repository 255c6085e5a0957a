// The shared packet stream sent as a datagram to a plain UDP socket on
// 127.0.0.1: exactly the bytes written so far arrive, and they unpack again.
#include "unit/console/consoleTestUtil.h"
#include "unit/net/netTestUtil.h"

#include "core/bitStream.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace
{
   class NetworkSharedPacket : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         Con::writeVariable("Pref::Net::BindAddress", "");
         ASSERT_TRUE(Sockets::startup());
         ASSERT_TRUE(Sockets::openDatagramPort(0));
         mPeer = socket(AF_INET, SOCK_DGRAM, 0);
         sockaddr_in a = loopback(0);
         ASSERT_EQ(bind(mPeer, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
         ASSERT_TRUE(Sockets::parseAddress(("IP:127.0.0.1:" + std::to_string(boundPort(mPeer))).c_str(), &mTo));
      }
      void TearDown() override
      {
         if (mPeer >= 0)
            close(mPeer);
         Sockets::shutdown();
      }

      // The next datagram the peer gets (empty after the time-out).
      std::vector<U8> receive()
      {
         pollfd p = {mPeer, POLLIN, 0};
         if (poll(&p, 1, 3000) != 1)
            return {};
         std::vector<U8> bytes(4096);
         ssize_t n = recv(mPeer, bytes.data(), bytes.size(), 0);
         bytes.resize(n > 0 ? size_t(n) : 0);
         return bytes;
      }

      int mPeer = -1;
      TransportAddress mTo;
   };
}

TEST_F(NetworkSharedPacket, SendsTheBytesWrittenSoFar)
{
   BitStream* stream = BitStream::sharedPacketStream();
   stream->packUInt(5, 3);
   stream->packBool(true);
   stream->packSignedInt(-1234, 16);
   stream->writePString("hello there");
   U32 written = stream->tell();
   std::vector<U8> sent(stream->getBuffer(), stream->getBuffer() + written);
   ASSERT_EQ(BitStream::transmitSharedPacket(mTo), SocketStatus::Ok);

   std::vector<U8> got = receive();
   EXPECT_EQ(got, sent);
   BitStream in(got.data(), U32(got.size()));
   EXPECT_EQ(in.unpackUInt(3), 5u);
   EXPECT_TRUE(in.unpackBool());
   EXPECT_EQ(in.unpackSignedInt(16), -1234);
   char text[256];
   in.readPString(text);
   EXPECT_STREQ(text, "hello there");
   EXPECT_TRUE(in.isValid());

   // A bit position moved past the buffer sends the whole buffer, no more.
   stream = BitStream::sharedPacketStream();
   stream->setBitPosition(BitStream::MaxPacketDataSize * 8 + 100);
   ASSERT_EQ(BitStream::transmitSharedPacket(mTo), SocketStatus::Ok);
   EXPECT_EQ(receive().size(), size_t(BitStream::MaxPacketDataSize));

   // Without a datagram socket nothing goes out and the failure shows.
   Sockets::shutdown();
   EXPECT_NE(BitStream::transmitSharedPacket(mTo), SocketStatus::Ok);
}
