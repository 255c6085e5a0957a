// The socket layer against real sockets on 127.0.0.1: address texts,
// datagrams, stream notices, host look-ups and the journal rules.
#include "unit/console/consoleTestUtil.h"
#include "unit/net/netTestUtil.h"
#include "testUtil.h"

#include "console/console.h"

#include <gtest/gtest.h>

#include <deque>

using namespace nettest;

namespace
{
   // Fixture that brings the socket layer up before each test and down after it, so handles, ports
   // and pending look-ups of one test do not reach the next. Tests cause traffic, call
   // waitEvents() to run the layer, and then inspect the raw bytes of the posted events.
   class NetworkSockets : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         // The preference is consulted at each bind, not once at startup, so a value left by
         // another test would decide where this test's sockets bind.
         Con::writeVariable("Pref::Net::BindAddress", "");
         ASSERT_TRUE(Sockets::startup());
      }
      void TearDown() override
      {
         Sockets::shutdown();
         Con::writeVariable("Pref::Net::BindAddress", "");
      }

      // Polls the datagram socket and the stream notices until count events
      // were posted (or the time is up).
      std::vector<std::vector<U8>> waitEvents(size_t count, int timeoutMs = 20000)
      {
         // The layer posts nothing by itself: datagrams need pollDatagrams() and stream or look-up
         // results need processNotices(), so both run on each pass. The result can hold more than
         // count events if one pass posts several, or fewer after the time-out, which is why
         // callers check the size themselves.
         pumpUntil([&] { return mEvents.count() >= count; },
                   [] {
                      Sockets::pollDatagrams();
                      Sockets::processNotices();
                   },
                   timeoutMs);
         return mEvents.take();
      }

      // Collects the events the socket layer posts. take() hands them over and leaves the capture
      // empty, so each wait starts counting from zero.
      EventCapture mEvents;
   };

   // Copies an address out of an event's bytes. memcpy is used because the offset need not be
   // aligned for the struct. The event must reach at least sizeof(TransportAddress) past the
   // offset: 4 in a packet event, 12 in an accept event.
   TransportAddress addressOf(const std::vector<U8>& bytes, size_t offset)
   {
      TransportAddress a;
      memcpy(&a, bytes.data() + offset, sizeof(a));
      return a;
   }

   // Turns an address into text so that a failed comparison prints something readable. The buffer
   // must have MaxAddressText characters, as formatAddress() is given no length.
   std::string format(const TransportAddress& a)
   {
      char text[Sockets::MaxAddressText];
      Sockets::formatAddress(a, text);
      return text;
   }
}

TEST_F(NetworkSockets, ParsesAndFormatsAddresses)
{
   // One text to parse. A null formatted means that only the parse result is checked, either
   // because parsing must fail or because the text form is not pinned here.
   struct Case
   {
      const char* text;
      bool ok;
      const char* formatted;
   };
   // The rows cover the prefix in either case or absent, a missing port (28000 is filled in), and
   // hex digits that come back in upper case. The IPX row ending in 0102030405 fails because its
   // node has ten hex digits instead of twelve. The top-level name "invalid" is reserved and does
   // not resolve.
   const Case cases[] = {
      {"ip:10.0.0.5:28001", true, "IP:10.0.0.5:28001"},
      {"10.0.0.5:28001", true, "IP:10.0.0.5:28001"},
      {"IP:10.0.0.5:28001", true, "IP:10.0.0.5:28001"},
      {"10.0.0.5", true, "IP:10.0.0.5:28000"},
      {"broadcast:28002", true, "IP:Broadcast:28002"},
      {"IP:BROADCAST", true, "IP:Broadcast:28000"},
      {"localhost:1234", true, "IP:127.0.0.1:1234"},
      {"ipx:broadcast", true, nullptr},
      {"IPX:0a0B0c0d:010203040506:77", true, "IPX:0A0B0C0D:010203040506:77"},
      {"ipx:0a0b0c0d:a1b2c3d4e5f6", true, "IPX:0A0B0C0D:A1B2C3D4E5F6:28000"},
      {"ipx:0a0b0c0d:0102030405", false, nullptr},
      {"ipx:nonsense", false, nullptr},
      {"no.such.host.invalid:80", false, nullptr},
      {"", false, nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.text);
      TransportAddress a;
      // Gives the address defined contents even for rows where parsing fails.
      memset(&a, 0, sizeof(a));
      EXPECT_EQ(Sockets::parseAddress(c.text, &a), c.ok);
      if (c.ok && c.formatted)
      {
         EXPECT_EQ(format(a), c.formatted);
      }
   }

   TransportAddress ipx;
   memset(&ipx, 0, sizeof(ipx));
   ASSERT_TRUE(Sockets::parseAddress("ipx:broadcast", &ipx));
   EXPECT_EQ(ipx.kind, U32(TransportAddress::KindIPX));
   EXPECT_EQ(ipx.port, Sockets::DefaultPort);
   // An IPX broadcast is expressed by a node of six 0xFF bytes.
   for (U8 b : ipx.node)
      EXPECT_EQ(b, 0xFF);
   ASSERT_TRUE(Sockets::parseAddress("IPX:Broadcast:5", &ipx));
   EXPECT_EQ(ipx.port, 5);

   // The text after the prefix may be 255 characters, not 256.
   std::string base = "10.0.0.5:";
   // The port is padded with zeros to reach the limit: 9 characters of base, 241 zeros and the 5
   // digits of 28001 make 255. Leading zeros do not change the port, so it must still read as
   // 28001.
   std::string ok255 = base + std::string(255 - base.size() - 5, '0') + "28001";
   ASSERT_EQ(ok255.size(), 255u);
   TransportAddress a;
   EXPECT_TRUE(Sockets::parseAddress(ok255.c_str(), &a));
   EXPECT_EQ(a.port, 28001);
   // The prefix is not counted: this text has 258 characters in all but 255 after "IP:", so it
   // passes. The next one has no prefix and 256 characters, so it fails.
   EXPECT_TRUE(Sockets::parseAddress(("IP:" + ok255).c_str(), &a));
   EXPECT_FALSE(Sockets::parseAddress(("0" + ok255).c_str(), &a));
   EXPECT_FALSE(Sockets::parseAddress(std::string(4000, 'x').c_str(), &a));
}

TEST_F(NetworkSockets, ComparesAddressesByKind)
{
   TransportAddress a, b;
   memset(&a, 0, sizeof(a));
   ASSERT_TRUE(Sockets::parseAddress("IP:10.1.2.3:500", &a));
   // Each check starts from a fresh copy and changes a single field, so the result can only come
   // from that field.
   b = a;
   b.node[2] = 7;
   EXPECT_TRUE(Sockets::compareAddresses(a, b));   // IP ignores node
   b = a;
   b.port = 501;
   EXPECT_FALSE(Sockets::compareAddresses(a, b));
   b = a;
   b.net[3] = 4;
   EXPECT_FALSE(Sockets::compareAddresses(a, b));

   ASSERT_TRUE(Sockets::parseAddress("IPX:01020304:0a0b0c0d0e0f:9", &a));
   b = a;
   EXPECT_TRUE(Sockets::compareAddresses(a, b));
   b.node[5] = 0;
   EXPECT_FALSE(Sockets::compareAddresses(a, b));   // IPX compares node
   // All bytes but the kind are equal here, so the comparison must look at the kind before it
   // decides which fields count.
   b = a;
   b.kind = TransportAddress::KindIP;
   EXPECT_FALSE(Sockets::compareAddresses(a, b));
}

TEST_F(NetworkSockets, DirectOperationsReportStatus)
{
   EXPECT_EQ(Sockets::closeHandle(-1), SocketStatus::InvalidHandle);
   // The number itself matters, because statuses leave the program as plain integers, in the
   // journal and in console messages.
   EXPECT_EQ(S32(SocketStatus::InvalidHandle), 4);

   // A stream socket with nothing to read reports would-block.
   S32 listener = Sockets::openStreamSocket();
   ASSERT_NE(listener, -1);
   ASSERT_EQ(Sockets::bindToPort(listener, 0), SocketStatus::Ok);
   ASSERT_EQ(Sockets::startListening(listener, 4), SocketStatus::Ok);
   // Without this the accept below would block for good, as no client has connected yet.
   ASSERT_EQ(Sockets::setBlockingMode(listener, false), SocketStatus::Ok);
   TransportAddress peer;
   EXPECT_EQ(Sockets::acceptConnection(listener, &peer), -1);

   TcpClient client;
   ASSERT_TRUE(client.connectTo(boundPort(listener)));
   S32 accepted = -1;
   // A finished connect on the client side does not promise that the first accept already sees it,
   // so accept is retried until it gives a handle.
   pumpUntil([&] { return accepted != -1; }, [&] { accepted = Sockets::acceptConnection(listener, &peer); });
   ASSERT_NE(accepted, -1);
   // The address reported for the peer must be the client's own end of the connection, not the
   // listener's.
   EXPECT_EQ(format(peer), "IP:127.0.0.1:" + std::to_string(boundPort(client.fd())));
   ASSERT_EQ(Sockets::setBlockingMode(accepted, false), SocketStatus::Ok);

   U8 buffer[8];
   // Starts at a value the call would not produce, so the -1 below proves that receiveStream()
   // wrote it.
   S32 count = 99;
   EXPECT_EQ(Sockets::receiveStream(accepted, buffer, sizeof(buffer), &count), SocketStatus::WouldBlock);
   EXPECT_EQ(count, -1);
   ASSERT_TRUE(client.sendText("0123456789"));
   // The condition itself does the reading and the pass does nothing. The loop stops at the first
   // successful read, so buffer and count belong to that one.
   pumpUntil([&] { return Sockets::receiveStream(accepted, buffer, sizeof(buffer), &count) == SocketStatus::Ok; },
             [] {});
   // Ten bytes were sent, so "89" is still waiting in the socket after this read.
   EXPECT_EQ(count, 8);   // never more than the buffer holds
   EXPECT_EQ(Sockets::sendStream(accepted, reinterpret_cast<const U8*>("pong"), 4), SocketStatus::Ok);
   pumpUntil([&] { return client.received().size() >= 4; }, [&] { client.readAvailable(); });
   EXPECT_EQ(client.received(), "pong");

   client.closeSocket();
   // Status Ok alone is not enough to end the loop: the leftover "89" gives Ok with a count of 2
   // first. Only Ok with a count of 0 means the end of the stream.
   pumpUntil([&] { return Sockets::receiveStream(accepted, buffer, sizeof(buffer), &count) == SocketStatus::Ok && count == 0; },
             [] {});
   EXPECT_EQ(count, 0);   // the peer closed

   EXPECT_EQ(Sockets::closeHandle(accepted), SocketStatus::Ok);
   EXPECT_EQ(Sockets::closeHandle(listener), SocketStatus::Ok);
   // The number is no longer an open descriptor, which is a different failure from the -1 handle
   // above. Nothing may open a descriptor between the two closes, or the number could be valid
   // again.
   EXPECT_EQ(Sockets::closeHandle(listener), SocketStatus::Failed);
}

TEST_F(NetworkSockets, BindAddressPreference)
{
   // Must exist before the first bind, since it only sees messages printed while it is alive.
   contest::CapturedOutput out;
   S32 s = Sockets::openStreamSocket();
   EXPECT_EQ(Sockets::bindToPort(s, 0), SocketStatus::Ok);
   EXPECT_TRUE(out.saw("Binding server port to default IP"));
   Sockets::closeHandle(s);

   Con::writeVariable("Pref::Net::BindAddress", "127.0.0.1");
   s = Sockets::openStreamSocket();
   EXPECT_EQ(Sockets::bindToPort(s, 0), SocketStatus::Ok);
   EXPECT_TRUE(out.saw("Binding server port to 127.0.0.1"));
   // Asks the system which address the socket really got, so the test does not rest on the console
   // message alone.
   sockaddr_in bound;
   socklen_t length = sizeof(bound);
   getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
   EXPECT_EQ(ntohl(bound.sin_addr.s_addr), U32(INADDR_LOOPBACK));
   Sockets::closeHandle(s);

   // A name is not looked up here: warning, then any address.
   Con::writeVariable("Pref::Net::BindAddress", "localhost");
   s = Sockets::openStreamSocket();
   EXPECT_EQ(Sockets::bindToPort(s, 0), SocketStatus::Ok);
   bool warned = false;
   // Level and text are checked together, so the same words printed as an ordinary message would
   // not count.
   for (const contest::Message& m : out.messages())
      if (m.level == ConsoleLevelWarning && m.text == "inet_addr() failed for localhost while binding!")
         warned = true;
   EXPECT_TRUE(warned);
   Sockets::closeHandle(s);
}

TEST_F(NetworkSockets, DatagramsOnLoopback)
{
   contest::CapturedOutput out;
   ASSERT_TRUE(Sockets::openDatagramPort(0));
   EXPECT_TRUE(out.saw("UDP initialized on port 0"));
   // The message above shows the requested port 0; the number the system picked has to be asked
   // for here.
   U16 own = Sockets::getDatagramPort();
   ASSERT_NE(own, 0);

   TransportAddress self;
   ASSERT_TRUE(Sockets::parseAddress(("IP:127.0.0.1:" + std::to_string(own)).c_str(), &self));

   int peer = socket(AF_INET, SOCK_DGRAM, 0);
   sockaddr_in peerAddress = loopback(0);
   ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&peerAddress), sizeof(peerAddress)), 0);
   U16 peerPort = boundPort(peer);
   sockaddr_in to = loopback(own);

   // The program's own datagram is dropped; an empty one too; one longer
   // than 1500 bytes is refused with an error; the next one arrives.
   EXPECT_EQ(Sockets::sendDatagram(self, reinterpret_cast<const U8*>("self"), 4), SocketStatus::Ok);
   sendto(peer, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
   std::string big(2000, 'b');
   sendto(peer, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
   sendto(peer, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
   // Exactly 1500 bytes is the largest size that is still delivered.
   std::string full(1500, 'f');
   sendto(peer, full.data(), full.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));

   std::vector<std::vector<U8>> events = waitEvents(2);
   // Two events are expected, but a datagram that should have been dropped could still turn up
   // late. The pause and the extra poll give it the chance, and the exact count below would then
   // fail.
   std::this_thread::sleep_for(std::chrono::milliseconds(20));
   Sockets::pollDatagrams();
   std::vector<std::vector<U8>> more = mEvents.take();
   events.insert(events.end(), more.begin(), more.end());

   ASSERT_EQ(events.size(), 2u);
   EXPECT_EQ(EventCapture::typeOf(events[0]), EVT_PACKET_RECEIVE);
   // The data starts at byte 20: 4 bytes come before the address and the address takes 16. "hello"
   // therefore makes an event of 25 bytes.
   EXPECT_EQ(EventCapture::sizeOf(events[0]), 20 + 5);
   EXPECT_EQ(format(addressOf(events[0], 4)), "IP:127.0.0.1:" + std::to_string(peerPort));
   EXPECT_EQ(std::string(events[0].begin() + 20, events[0].end()), "hello");
   EXPECT_EQ(EventCapture::sizeOf(events[1]), 20 + 1500);
   bool refused = false;
   // rfind() with position 0 tests for a beginning, so the rest of the message may vary.
   for (const contest::Message& m : out.messages())
      if (m.level == ConsoleLevelError && m.text.rfind("Sockets::pollDatagrams - datagram of 2000 bytes", 0) == 0)
         refused = true;
   EXPECT_TRUE(refused);

   // Sending to the peer.
   TransportAddress peerTransport;
   ASSERT_TRUE(Sockets::parseAddress(("127.0.0.1:" + std::to_string(peerPort)).c_str(), &peerTransport));
   EXPECT_EQ(Sockets::sendDatagram(peerTransport, reinterpret_cast<const U8*>("back"), 4), SocketStatus::Ok);
   // Zero-filled and larger than the reply, so the four received bytes form a terminated string.
   char got[16] = {};
   pollfd p = {peer, POLLIN, 0};
   ASSERT_EQ(poll(&p, 1, 3000), 1);
   EXPECT_EQ(recv(peer, got, sizeof(got), 0), 4);
   EXPECT_STREQ(got, "back");

   // IPX parses but cannot be sent.
   TransportAddress ipx;
   ASSERT_TRUE(Sockets::parseAddress("IPX:broadcast", &ipx));
   EXPECT_NE(Sockets::sendDatagram(ipx, reinterpret_cast<const U8*>("x"), 1), SocketStatus::Ok);

   // Reopening takes the new port; a port in use fails and is reported.
   int holder = socket(AF_INET, SOCK_DGRAM, 0);
   // The zero address means every local address, so the port is taken whichever address the layer
   // binds to.
   sockaddr_in any;
   memset(&any, 0, sizeof(any));
   any.sin_family = AF_INET;
   ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
   U16 taken = boundPort(holder);
   EXPECT_FALSE(Sockets::openDatagramPort(taken));
   EXPECT_TRUE(out.saw("Unable to initialize UDP - error 5"));
   // After a failed open this is the port that was asked for, not the one held before. The former
   // socket is gone as well, which the refused send below shows.
   EXPECT_EQ(Sockets::getDatagramPort(), taken);
   EXPECT_NE(Sockets::sendDatagram(peerTransport, reinterpret_cast<const U8*>("x"), 1), SocketStatus::Ok);
   close(holder);
   close(peer);
}

// A flood of small datagrams fills the socket's queue while the main loop
// sleeps between its passes; the queue holds more than a millisecond of such
// a flood (a quarter of a million a second), so the players' datagrams
// among them wait for the next pass instead of being lost with the flood's
// (a queue of 32 kB held 78 of them).
TEST_F(NetworkSockets, TheDatagramQueueHoldsAFloodsMilliseconds)
{
   ASSERT_TRUE(Sockets::openDatagramPort(0));
   const U16 own = Sockets::getDatagramPort();
   int peer = socket(AF_INET, SOCK_DGRAM, 0);
   sockaddr_in peerAddress = loopback(0);
   ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&peerAddress), sizeof(peerAddress)), 0);
   sockaddr_in to = loopback(own);
   // At a quarter of a million a second, one millisecond brings 250 datagrams, so 320 is above
   // that. No poll runs during the loop, so the whole burst has to fit in the queue at once.
   const size_t burst = 320;
   for (size_t i = 0; i < burst; i++)
      sendto(peer, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
   // Loopback delivers at once, so one second is ample; if some were lost, the wait ends there and
   // returns the smaller number.
   EXPECT_EQ(waitEvents(burst, 1000).size(), burst);
   close(peer);
}

// What the program sends itself is dropped, whatever address its datagram
// socket is bound to; a peer on another loopback address with the same port
// number is another program and is heard (a client bound to 127.0.0.2 whose
// port equals its server's port on 127.0.0.1 gets the server's answers).
TEST_F(NetworkSockets, OwnDatagramsAreThoseOfTheBoundAddress)
{
   struct Case
   {
      const char* bind;   // $Pref::Net::BindAddress
      const char* self;   // where the program's datagrams to itself go
      const char* twin;   // another loopback address, same port (null: none can bind)
   };
   const Case cases[] = {
      {"", "127.0.0.1", "127.0.0.2"},
      {"0.0.0.0", "127.0.0.1", nullptr},
      {"127.0.0.2", "127.0.0.2", "127.0.0.1"},
   };
   // Starts from a loopback address with the port filled in and replaces only the host.
   // inet_pton() writes network byte order, so no conversion follows.
   auto ipAddress = [](const char* host, U16 port) {
      sockaddr_in a = loopback(port);
      inet_pton(AF_INET, host, &a.sin_addr);
      return a;
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.bind);
      Con::writeVariable("Pref::Net::BindAddress", c.bind);
      // Opening again replaces the socket of the previous row, and both the address and the port
      // number are new.
      ASSERT_TRUE(Sockets::openDatagramPort(0));
      U16 own = Sockets::getDatagramPort();
      sockaddr_in to = ipAddress(c.self, own);

      TransportAddress self;
      ASSERT_TRUE(Sockets::parseAddress((std::string(c.self) + ":" + std::to_string(own)).c_str(), &self));
      // The order of the sends matters: first the program's own datagram, then the twin's, then
      // the marker "last". All go to the same socket on loopback, so they queue in that order.
      EXPECT_EQ(Sockets::sendDatagram(self, reinterpret_cast<const U8*>("self"), 4), SocketStatus::Ok);
      int twin = -1;
      if (c.twin)
      {
         twin = socket(AF_INET, SOCK_DGRAM, 0);
         sockaddr_in at = ipAddress(c.twin, own);
         ASSERT_EQ(bind(twin, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
         sendto(twin, "twin", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
      }
      int other = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in anyPort = loopback(0);
      ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&anyPort), sizeof(anyPort)), 0);
      sendto(other, "last", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));

      std::vector<std::string> heard;
      // Once "last" is heard, the earlier datagrams have been handled too. If "self" had not been
      // dropped it would stand before it in the list, so no extra waiting is needed.
      pumpUntil([&] { return !heard.empty() && heard.back() == "last"; },
                [&] {
                   Sockets::pollDatagrams();
                   for (const std::vector<U8>& e : mEvents.take())
                      heard.emplace_back(e.begin() + 20, e.end());
                });
      std::vector<std::string> expected = {"last"};
      if (c.twin)
         expected.insert(expected.begin(), "twin");
      EXPECT_EQ(heard, expected);
      if (twin != -1)
         close(twin);
      close(other);
   }
}

TEST_F(NetworkSockets, ListenAcceptReceiveAndClose)
{
   S32 listener = Sockets::openListenPort(0);
   ASSERT_NE(listener, -1);
   U16 port = boundPort(listener);

   TcpClient client;
   ASSERT_TRUE(client.connectTo(port));
   std::vector<std::vector<U8>> events = waitEvents(1);
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(EventCapture::typeOf(events[0]), EVT_CONNECTED_ACCEPT);
   // An accept event holds the listener at byte 4, the new connection at 8 and the peer's address
   // at 12; 12 plus the 16 bytes of the address give 28.
   EXPECT_EQ(EventCapture::sizeOf(events[0]), 28);
   EXPECT_EQ(testutil::u32At(events[0], 4), U32(listener));
   // The event is the only place where the program learns the handle of the accepted connection;
   // the sends and the close below use it.
   S32 connection = S32(testutil::u32At(events[0], 8));
   EXPECT_EQ(format(addressOf(events[0], 12)), "IP:127.0.0.1:" + std::to_string(boundPort(client.fd())));

   ASSERT_TRUE(client.sendText("line one\n"));
   events = waitEvents(1);
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(EventCapture::typeOf(events[0]), EVT_CONNECTED_RECEIVE);
   // Received stream data starts at byte 8, after the handle at byte 4. "line one" with its
   // newline has 9 characters, so the event has 17 bytes.
   EXPECT_EQ(EventCapture::sizeOf(events[0]), 8 + 9);
   EXPECT_EQ(testutil::u32At(events[0], 4), U32(connection));
   EXPECT_EQ(std::string(events[0].begin() + 8, events[0].end()), "line one\n");

   EXPECT_EQ(Sockets::sendToConnection(connection, reinterpret_cast<const U8*>("reply"), 5), SocketStatus::Ok);
   pumpUntil([&] { return client.received().size() >= 5; }, [&] { client.readAvailable(); });
   EXPECT_EQ(client.received(), "reply");

   // Bytes sent just before the close arrive before the close notice.
   std::string bulk(4000, 'z');
   // 4000 bytes are more than one event carries, so they come as three events or more, and the
   // pieces are joined below to compare them with what was sent.
   ASSERT_TRUE(client.sendText(bulk));
   client.closeSocket();
   std::string got;
   bool disconnected = false;
   pumpUntil([&] { return disconnected; },
             [&] {
                Sockets::processNotices();
                for (const std::vector<U8>& e : mEvents.take())
                {
                   // Checked for every event, so data or a second notice after the disconnect
                   // fails the test.
                   EXPECT_FALSE(disconnected);
                   if (EventCapture::typeOf(e) == EVT_CONNECTED_RECEIVE)
                   {
                      EXPECT_LE(e.size(), 8u + 1500u);
                      got.append(e.begin() + 8, e.end());
                   }
                   else if (EventCapture::typeOf(e) == EVT_CONNECTED_NOTIFY)
                   {
                      EXPECT_EQ(testutil::u32At(e, 4), U32(StreamState::Disconnected));
                      EXPECT_EQ(testutil::u32At(e, 8), U32(connection));
                      disconnected = true;
                   }
                }
             });
   EXPECT_TRUE(disconnected);
   EXPECT_EQ(got, bulk);

   Sockets::closeConnection(connection);
   Sockets::closeConnection(listener);
}

TEST_F(NetworkSockets, ConnectByAddressAndByName)
{
   int server = socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in a = loopback(0);
   ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
   // The system completes connections into this backlog by itself, so the Connected notice can
   // arrive before accept() is called below.
   ASSERT_EQ(listen(server, 4), 0);
   U16 port = boundPort(server);

   // A dotted address connects at once; the completion comes as a notice.
   S32 direct = Sockets::openConnectTo(("IP:127.0.0.1:" + std::to_string(port)).c_str());
   ASSERT_NE(direct, -1);
   std::vector<std::vector<U8>> events = waitEvents(1);
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(EventCapture::typeOf(events[0]), EVT_CONNECTED_NOTIFY);
   // A notify event is 12 bytes long, with the stream state at byte 4 and the handle at 8.
   EXPECT_EQ(EventCapture::sizeOf(events[0]), 12);
   EXPECT_EQ(testutil::u32At(events[0], 4), U32(StreamState::Connected));
   EXPECT_EQ(testutil::u32At(events[0], 8), U32(direct));
   int served = accept(server, nullptr, nullptr);
   ASSERT_GE(served, 0);
   ASSERT_EQ(send(served, "data", 4, 0), 4);
   events = waitEvents(1);
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(EventCapture::typeOf(events[0]), EVT_CONNECTED_RECEIVE);
   EXPECT_EQ(std::string(events[0].begin() + 8, events[0].end()), "data");
   close(served);
   Sockets::closeConnection(direct);

   // A host name is looked up on the worker; the answer and the connect
   // completion arrive through the notices, in order.
   S32 named = Sockets::openConnectTo(("localhost:" + std::to_string(port)).c_str());
   // The handle is returned while the look-up is still running, so the caller can match later
   // notices to it or cancel by closing it.
   ASSERT_NE(named, -1);
   EXPECT_EQ(mEvents.count(), 0u);   // nothing happens before the pass
   // One event for the resolved name and one for the connect that follows it, both carrying the
   // handle returned above.
   events = waitEvents(2);
   ASSERT_EQ(events.size(), 2u);
   EXPECT_EQ(testutil::u32At(events[0], 4), U32(StreamState::DNSResolved));
   EXPECT_EQ(testutil::u32At(events[0], 8), U32(named));
   EXPECT_EQ(testutil::u32At(events[1], 4), U32(StreamState::Connected));
   Sockets::closeConnection(named);

   // A name that does not resolve: DNSFailed and the socket is closed.
   S32 unknown = Sockets::openConnectTo("no.such.host.invalid:80");
   ASSERT_NE(unknown, -1);
   events = waitEvents(1);
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(testutil::u32At(events[0], 4), U32(StreamState::DNSFailed));
   EXPECT_EQ(testutil::u32At(events[0], 8), U32(unknown));
   // F_GETFD fails on a number that is not an open descriptor. The layer closed this socket
   // itself, so the test must not close it again.
   EXPECT_EQ(fcntl(unknown, F_GETFD), -1);

   // Closing a connection whose look-up is pending cancels it: no notice.
   S32 cancelled = Sockets::openConnectTo(("localhost:" + std::to_string(port)).c_str());
   ASSERT_NE(cancelled, -1);
   Sockets::closeConnection(cancelled);
   // Gives the worker time to finish, so that an answer that was not cancelled would be waiting
   // when the passes below run.
   std::this_thread::sleep_for(std::chrono::milliseconds(100));
   for (int i = 0; i < 20; i++)
      Sockets::processNotices();
   EXPECT_EQ(mEvents.count(), 0u);

   // Nothing listens on a closed port: the system refuses the connect at
   // once ("Connect error", no socket) or reports it as a notice.
   close(server);
   contest::CapturedOutput out;
   S32 refused = Sockets::openConnectTo(("127.0.0.1:" + std::to_string(port)).c_str());
   if (refused == -1)
   {
      EXPECT_TRUE(out.saw("Connect error: " + std::to_string(ECONNREFUSED)));
   }
   else
   {
      events = waitEvents(1);
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(testutil::u32At(events[0], 4), U32(StreamState::ConnectFailed));
      EXPECT_EQ(testutil::u32At(events[0], 8), U32(refused));
      // Unlike after a failed look-up, the handle is closed by the caller here.
      Sockets::closeConnection(refused);
   }
}

TEST_F(NetworkSockets, RefusedConnectTextsMakeNoSocket)
{
   // Comparing the count of open descriptors shows that a refused text leaves no socket behind,
   // which the return value alone cannot show. The 300-character name is over the 255-character
   // limit.
   int before = openDescriptorCount();
   EXPECT_EQ(Sockets::openConnectTo("ipx:01020304:010203040506:80"), -1);
   EXPECT_EQ(Sockets::openConnectTo("IPX:broadcast"), -1);
   EXPECT_EQ(Sockets::openConnectTo("broadcast:80"), -1);
   EXPECT_EQ(Sockets::openConnectTo("ip:Broadcast"), -1);
   EXPECT_EQ(Sockets::openConnectTo(std::string(300, 'h').c_str()), -1);
   EXPECT_EQ(openDescriptorCount(), before);
}

namespace
{
   // 0 is off, 1 records and 2 plays back. The mode and the queue are globals because the hooks
   // are plain functions without an argument that could carry state.
   S32 gJournalMode = 0;
   std::deque<U32> gJournal;

   S32 journalMode() { return gJournalMode; }
   // Hands out values in the order they were recorded. On an empty queue it returns false and
   // leaves the caller's value alone.
   bool journalRead(U32* value)
   {
      if (gJournal.empty())
         return false;
      *value = gJournal.front();
      gJournal.pop_front();
      return true;
   }
   void journalWrite(U32 value) { gJournal.push_back(value); }

   // Sets the mode and puts the three journal functions into a copy of the current hooks, so the
   // other hooks stay as they were. It does not clear the queue; the test fills or empties that
   // itself.
   void installJournal(S32 mode)
   {
      gJournalMode = mode;
      Sockets::GameHooks hooks = Sockets::gameHooks();
      hooks.journalMode = journalMode;
      hooks.journalReadU32 = journalRead;
      hooks.journalWriteU32 = journalWrite;
      Sockets::setGameHooks(hooks);
   }
}

TEST_F(NetworkSockets, JournalRecordsAndReplaysStreamResults)
{
   gJournal.clear();
   installJournal(1);
   S32 listener = Sockets::openListenPort(0);
   ASSERT_NE(listener, -1);
   S32 refusedText = Sockets::openConnectTo("broadcast:80");   // refused before the journal
   EXPECT_EQ(refusedText, -1);
   S32 connection = Sockets::openConnectTo(("127.0.0.1:" + std::to_string(boundPort(listener))).c_str());
   ASSERT_NE(connection, -1);
   // Events are not journaled: after these two the journal still holds only the results of the
   // calls.
   waitEvents(2);   // the accept and the connect completion
   SocketStatus sent = Sockets::sendToConnection(connection, reinterpret_cast<const U8*>("x"), 1);
   // Three entries for four calls, since the refused text wrote nothing. The order is that of the
   // calls, and playback relies on it.
   ASSERT_EQ(gJournal.size(), 3u);
   EXPECT_EQ(gJournal[0], U32(listener));
   EXPECT_EQ(gJournal[1], U32(connection));
   EXPECT_EQ(gJournal[2], U32(sent));
   Sockets::closeConnection(connection);
   Sockets::closeConnection(listener);

   // Playback: the recorded values come back and no socket is touched.
   gJournal = {900, 901, 5};
   installJournal(2);
   int before = openDescriptorCount();
   EXPECT_EQ(Sockets::openListenPort(0), 900);
   EXPECT_EQ(Sockets::openConnectTo("10.9.9.9:1"), 901);
   // The recorded 5 comes back as Failed. The made-up handle 12345 does not matter, because the
   // result is taken from the journal and not from a socket.
   EXPECT_EQ(Sockets::sendToConnection(12345, reinterpret_cast<const U8*>("x"), 1), SocketStatus::Failed);
   TransportAddress nowhere;
   ASSERT_TRUE(Sockets::parseAddress("10.9.9.9:1", &nowhere));
   // The queue is empty by now, yet the call reports Ok, so sending a datagram takes no value from
   // the journal.
   EXPECT_EQ(Sockets::sendDatagram(nowhere, reinterpret_cast<const U8*>("x"), 1), SocketStatus::Ok);
   Sockets::closeConnection(0);   // does nothing while playing
   // Descriptor 0 is standard input. It must still be open, which shows that the close above did
   // not reach the system.
   EXPECT_NE(fcntl(0, F_GETFD), -1);
   EXPECT_EQ(openDescriptorCount(), before);
   // The mode outlives this test, so it has to be off again before TearDown() and the tests that
   // follow use real sockets.
   installJournal(0);
}
