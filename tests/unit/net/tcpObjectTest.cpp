// The script TCP object: lines cut from what arrives, the callbacks of every
// stream state, listening and adopting a connection, the handle table, and a
// journal of a connection replayed without the network. Sockets are real, on
// 127.0.0.1.
#include "unit/net/tcpTestUtil.h"
#include "testUtil.h"

#include "console/simBase.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace tcptest;
using nettest::TcpClient;

namespace
{
   class NetworkTCPObject : public TcpFixture
   {
   };

   // Handles no socket can have (above the descriptor limit), for objects fed
   // with events by hand.
   const S32 kTcpFakeHandle = 900000;
}

TEST_F(NetworkTCPObject, ReachesALineServerByNameAndByAddress)
{
   StepServer server;
   ASSERT_NE(server.port(), 0);
   std::string port = std::to_string(server.port());

   // By name: the look-up comes first.
   Con::evalString(("new TCPObject(ByName); ByName.connect(\"localhost:" + port + "\");").c_str());
   TCPObject* byName = tcp("ByName");
   ASSERT_NE(byName, nullptr);
   EXPECT_NE(byName->getHandle(), -1);
   EXPECT_EQ(byName->getState(), U32(TCPObject::Disconnected));   // until the first stream event
   EXPECT_EQ(byName->getGroup(), Sim::tcpGroup());
   ASSERT_TRUE(pumpUntilLogged(2));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"ByName onDNSResolved", "ByName onConnected"}));
   EXPECT_EQ(byName->getState(), U32(TCPObject::Connected));
   ASSERT_TRUE(server.accept());

   // "ab" in one read, "c\r\nd\n" in the next: abc, then d.
   ASSERT_TRUE(server.write("ab"));
   ASSERT_TRUE(pumpUntil([&] { return byName->getPartialLineLength() == 2; }));
   EXPECT_EQ(logCount(), 0u);
   ASSERT_TRUE(server.write("c\r\nd\n"));
   ASSERT_TRUE(pumpUntilLogged(2));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"ByName onLine abc", "ByName onLine d"}));

   // Every argument goes out as its bytes, nothing between them.
   Con::evalString("ByName.send(\"HELLO\", \"WORLD\");");
   ASSERT_TRUE(nettest::pumpUntil([&] { return server.received().size() >= 10; }, [&] { server.readAvailable(); }));
   EXPECT_EQ(server.received(), "HELLOWORLD");

   // The peer closes after a line without its end: the line, then the close.
   ASSERT_TRUE(server.write("tail"));
   server.closePeer();
   ASSERT_TRUE(pumpUntilLogged(2));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"ByName onLine tail", "ByName onDisconnect"}));
   EXPECT_EQ(byName->getState(), U32(TCPObject::Disconnected));
   // The handle stays until disconnect.
   S32 handle = byName->getHandle();
   EXPECT_EQ(TCPObject::findByHandle(handle), byName);
   Con::evalString("ByName.disconnect();");
   EXPECT_EQ(byName->getHandle(), -1);
   EXPECT_EQ(TCPObject::findByHandle(handle), nullptr);

   // By dotted address: no look-up.
   Con::evalString(("new TCPObject(ByAddress); ByAddress.connect(\"127.0.0.1:" + port + "\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(1));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"ByAddress onConnected"}));
   ASSERT_TRUE(server.accept());
   ASSERT_TRUE(server.write("one\r\ntwo\n"));
   ASSERT_TRUE(pumpUntilLogged(2));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"ByAddress onLine one", "ByAddress onLine two"}));
   // The "IP:" form of the socket layer connects too.
   Con::evalString(("ByAddress.connect(\"IP:127.0.0.1:" + port + "\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(1));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"ByAddress onConnected"}));
}

TEST_F(NetworkTCPObject, ListensAndAdoptsAcceptedConnections)
{
   U16 port = nettest::freeTcpPort();
   Con::evalString(
      "function Listener::onConnectRequest(%this, %address, %handle)\n"
      "{\n"
      "   tcpLog(\"request \" @ getSubStr(%address, 0, 13));\n"
      "   $Adopted[$AdoptedCount] = new TCPObject(\"Adopted\" @ $AdoptedCount, %handle);\n"
      "   $AdoptedCount++;\n"
      "}\n");
   Con::writeIntVariable("AdoptedCount", 0);
   Con::evalString(("new TCPObject(Listener); Listener.listen(" + std::to_string(port) + ");").c_str());
   TCPObject* listener = tcp("Listener");
   ASSERT_NE(listener, nullptr);
   EXPECT_EQ(listener->getState(), U32(TCPObject::Listening));
   EXPECT_NE(listener->getHandle(), -1);

   // Two clients: one request each; the listener keeps listening.
   TcpClient first, second;
   ASSERT_TRUE(first.connectTo(port));
   ASSERT_TRUE(pumpUntilLogged(1));
   ASSERT_TRUE(second.connectTo(port));
   ASSERT_TRUE(pumpUntilLogged(2));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"request IP:127.0.0.1:", "request IP:127.0.0.1:"}));
   TCPObject* adopted0 = tcp("Adopted0");
   TCPObject* adopted1 = tcp("Adopted1");
   ASSERT_NE(adopted0, nullptr);
   ASSERT_NE(adopted1, nullptr);
   EXPECT_NE(adopted0->getHandle(), adopted1->getHandle());
   EXPECT_EQ(listener->getState(), U32(TCPObject::Listening));

   // Each adopted object talks with its own client.
   ASSERT_TRUE(second.sendText("from second\n"));
   ASSERT_TRUE(pumpUntilLogged(1));
   ASSERT_TRUE(first.sendText("from first\n"));
   ASSERT_TRUE(pumpUntilLogged(2));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"Adopted1 onLine from second", "Adopted0 onLine from first"}));
   Con::evalString("Adopted0.send(\"back\", \" to first\");");
   ASSERT_TRUE(nettest::pumpUntil([&] { return first.received().size() >= 12; }, [&] { first.readAvailable(); }));
   EXPECT_EQ(first.received(), "back to first");

   // The request names the peer's address and the new handle.
   Con::evalString(
      "function Listener::onConnectRequest(%this, %address, %handle)\n"
      "{ tcpLog(%address @ \" \" @ %handle); }\n");
   TcpClient third;
   ASSERT_TRUE(third.connectTo(port));
   ASSERT_TRUE(pumpUntilLogged(1));
   LogLines log = takeLog();
   ASSERT_EQ(log.size(), 1u);
   std::string expectedAddress = "IP:127.0.0.1:" + std::to_string(nettest::boundPort(third.fd())) + " ";
   EXPECT_EQ(log[0].rfind(expectedAddress, 0), 0u) << log[0];
   // Nobody adopted it: it is closed once the callback has returned.
   EXPECT_TRUE(third.waitClosed(20000));
}

TEST_F(NetworkTCPObject, FailedConnectsReportAndLeaveNoHandle)
{
   // Nothing listens on the port.
   U16 closedPort = nettest::freeTcpPort();
   Con::evalString(("new TCPObject(Refused); Refused.connect(\"localhost:" + std::to_string(closedPort) + "\");").c_str());
   ASSERT_TRUE(pumpUntil([] {
      LogLines log;
      S32 count = Con::readIntVariable("TcpLogCount");
      return count > 0 && testutil::lowerCase(Con::readVariable(("TcpLog" + std::to_string(count - 1)).c_str())) ==
                             "refused onconnectfailed";
   }));
   LogLines log = lowered(takeLog());
   // The look-up may report its success before the refusal.
   EXPECT_TRUE(log == (LogLines{"refused onconnectfailed"}) ||
               log == (LogLines{"refused ondnsresolved", "refused onconnectfailed"}));
   TCPObject* refused = tcp("Refused");
   EXPECT_EQ(refused->getState(), U32(TCPObject::Disconnected));
   // The socket layer closed that socket; its number is free for others and
   // the object no longer holds it.
   EXPECT_EQ(refused->getHandle(), -1);

   // A socket that takes the freed number is not closed by the failed
   // object's disconnect or deletion.
   StepServer server;
   TcpClient client;
   ASSERT_TRUE(client.connectTo(server.port()));
   ASSERT_TRUE(server.accept());
   Con::evalString("Refused.disconnect(); Refused.delete();");
   ASSERT_TRUE(client.sendText("still open"));
   ASSERT_TRUE(nettest::pumpUntil([&] { return server.received().size() >= 10; }, [&] { server.readAvailable(); }));

   // A name that does not resolve.
   Con::evalString("new TCPObject(Unknown); Unknown.connect(\"no.such.host.invalid:80\");");
   ASSERT_TRUE(pumpUntilLogged(1));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"Unknown onDNSFailed"}));
   EXPECT_EQ(tcp("Unknown")->getHandle(), -1);

   // Texts the socket layer cannot use give no handle, and nothing follows.
   Con::evalString("new TCPObject(Unusable); Unusable.connect(\"broadcast:80\");");
   EXPECT_EQ(tcp("Unusable")->getHandle(), -1);
   for (int i = 0; i < 20; i++)
      pass();
   EXPECT_EQ(logCount(), 0u);
}

TEST_F(NetworkTCPObject, ConnectingAgainClosesTheHeldStream)
{
   StepServer server;
   std::string address = "127.0.0.1:" + std::to_string(server.port());
   Con::evalString(("new TCPObject(Again); Again.connect(\"" + address + "\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(1));
   ASSERT_TRUE(server.accept());
   takeLog();
   int before = nettest::openDescriptorCount();
   for (int i = 0; i < 5; i++)
   {
      Con::evalString(("Again.connect(\"" + address + "\");").c_str());
      ASSERT_TRUE(pumpUntilLogged(1));
      EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"Again onConnected"}));
      ASSERT_TRUE(server.accept());   // the earlier peer is closed by the server
   }
   EXPECT_EQ(nettest::openDescriptorCount(), before);
}

TEST_F(NetworkTCPObject, BytesOfAReplacedStreamDoNotReachTheNewOne)
{
   StepServer server;
   std::string address = "127.0.0.1:" + std::to_string(server.port());
   Con::evalString(("function Hopper::onLine(%this, %line)\n"
                    "{ tcpLog(\"line \" @ %line); if (%line $= \"hop\") %this.connect(\"" + address + "\"); }\n"
                    "new TCPObject(Hopper); Hopper.connect(\"" + address + "\");")
                      .c_str());
   ASSERT_TRUE(pumpUntilLogged(1));
   ASSERT_TRUE(server.accept());
   // One read holds the line that makes the object connect anew and a line
   // after it; the new socket is likely to get the old one's number.
   ASSERT_TRUE(server.write("hop\nold stream\n"));
   ASSERT_TRUE(pumpUntilLogged(3));
   for (int i = 0; i < 20; i++)
      pass();
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"Hopper onConnected", "line hop", "Hopper onConnected"}));
}

TEST_F(NetworkTCPObject, DeletionClosesTheStream)
{
   StepServer server;
   Con::evalString(("new TCPObject(Gone); Gone.connect(\"127.0.0.1:" + std::to_string(server.port()) + "\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(1));
   ASSERT_TRUE(server.accept());
   S32 handle = tcp("Gone")->getHandle();
   Con::evalString("Gone.delete();");
   EXPECT_EQ(TCPObject::findByHandle(handle), nullptr);
   // The server sees the close.
   EXPECT_TRUE(server.waitPeerClosed());
}

TEST_F(NetworkTCPObject, SendKeepsWhatTheSocketCannotTakeInOrder)
{
   StepServer server;
   Con::evalString(
      "function repeatText(%piece, %n) { %s = %piece; while (strlen(%s) < %n) %s = %s @ %s; return getSubStr(%s, 0, %n); }\n"
      "function Sender::onConnected(%this)\n"
      "{\n"
      "   tcpLog(\"big \" @ %this.send(repeatText(\"0123456789abcdef\", 20971520)));\n"
      "   for (%i = 0; %i < 10; %i++)\n"
      "      %this.send(repeatText(getSubStr(\"ABCDEFGHIJ\", %i, 1), 100000));\n"
      "   tcpLog(\"end \" @ %this.send(\"E\", \"N\", \"D\"));\n"
      "   %this.disconnect();\n"
      "}\n");
   Con::evalString(("new TCPObject(Sender); Sender.connect(\"127.0.0.1:" + std::to_string(server.port()) + "\");").c_str());
   ASSERT_TRUE(server.accept());
   ASSERT_TRUE(pumpUntilLogged(2, 60000));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"big 1", "end 1"}));

   // A slow reader: small reads with pauses, while the game runs on. The
   // object disconnected at once; what waited still arrives, then the close.
   std::atomic<bool> done{false};
   std::thread reader([&] { done = server.waitPeerClosed(120000, 16384, 1); });
   ASSERT_TRUE(nettest::pumpUntil([&] { return done.load(); }, [this] { pass(); }, 120000));
   reader.join();
   const std::string& got = server.received();
   const size_t big = 20u << 20;
   ASSERT_EQ(got.size(), big + 10 * 100000 + 3);
   for (size_t i = 0; i < big; i += 4093)
      ASSERT_EQ(got[i], "0123456789abcdef"[i % 16]) << "at " << i;
   for (size_t k = 0; k < 10; k++)
   {
      size_t at = big + k * 100000;
      ASSERT_EQ(got.find_first_not_of(char('A' + k), at), at + 100000) << "piece " << k;
   }
   EXPECT_EQ(got.substr(got.size() - 3), "END");
}

TEST_F(NetworkTCPObject, SendPastTheWaitingLimitIsRefusedWhole)
{
   StepServer server;
   contest::CapturedOutput out;
   Con::evalString(
      "function repeatText(%piece, %n) { %s = %piece; while (strlen(%s) < %n) %s = %s @ %s; return getSubStr(%s, 0, %n); }\n"
      "function Pusher::onConnected(%this)\n"
      "{\n"
      "   %piece = repeatText(\"x\", 20971520);\n"
      "   for (%i = 0; %i < 6; %i++)\n"
      "      if (!%this.send(%piece)) break;\n"
      "   tcpLog(\"taken \" @ %i);\n"
      "}\n");
   Con::evalString(("new TCPObject(Pusher); Pusher.connect(\"127.0.0.1:" + std::to_string(server.port()) + "\");").c_str());
   ASSERT_TRUE(server.accept());
   // Nobody reads yet: the waiting output reaches its limit.
   ASSERT_TRUE(pumpUntilLogged(1, 60000));
   LogLines log = takeLog();
   ASSERT_EQ(log.size(), 1u);
   int taken = std::stoi(log[0].substr(6));
   EXPECT_GE(taken, 3);
   EXPECT_LT(taken, 6);
   EXPECT_TRUE(sawEnding(out, "TCPObject::send - 20971520 bytes would pass the 67108864 bytes that may wait to be "
                              "sent on this connection; none of them was sent."));

   // Everything taken arrives, nothing of the refused piece; then sending
   // works again.
   size_t expected = size_t(taken) * (20u << 20);
   ASSERT_TRUE(nettest::pumpUntil([&] { return server.received().size() >= expected; }, [&] {
      pass();
      server.readAvailable();
   }, 60000));
   Con::evalString("tcpLog(Pusher.send(\"!\"));");
   ASSERT_TRUE(nettest::pumpUntil([&] { return server.received().size() >= expected + 1; }, [&] {
      pass();
      server.readAvailable();
   }));
   EXPECT_EQ(server.received().size(), expected + 1);
   EXPECT_EQ(server.received().back(), '!');
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"1"}));
}

TEST_F(NetworkTCPObject, UnadoptedConnectionsAreClosedAtOnce)
{
   U16 port = nettest::freeTcpPort();
   Con::evalString("function Door::onConnectRequest(%this, %address, %handle) { $Knocks++; }\n"
                   "$Knocks = 0;");
   Con::evalString(("new TCPObject(Door); Door.listen(" + std::to_string(port) + ");").c_str());
   int before = nettest::openDescriptorCount();
   for (int i = 0; i < 200; i++)
   {
      // One a tenth of a second: within what one host may open.
      Platform::advanceFrameClock(100);
      TcpClient client;
      ASSERT_TRUE(client.connectTo(port)) << i;
      ASSERT_TRUE(pumpUntil([i] { return Con::readIntVariable("Knocks") > i; })) << i;
      EXPECT_TRUE(client.waitClosed(20000)) << i;
   }
   EXPECT_EQ(nettest::openDescriptorCount(), before);
   EXPECT_EQ(Sockets::offeredConnectionCount(), 0u);
}

TEST_F(NetworkTCPObject, ConnectionsWaitingForTheGameAreCapped)
{
   U16 port = nettest::freeTcpPort();
   Con::evalString("function Door::onConnectRequest(%this, %address, %handle) { $Knocks++; }\n"
                   "$Knocks = 0;");
   Con::evalString(("new TCPObject(Door); Door.listen(" + std::to_string(port) + ");").c_str());
   int before = nettest::openDescriptorCount();
   contest::CapturedOutput out;

   // The socket layer accepts, but the game does not get to the events.
   const int clients = Sockets::MaxOfferedConnections + 20;
   std::vector<std::unique_ptr<TcpClient>> waiting;
   for (int i = 0; i < clients; i++)
   {
      waiting.push_back(std::make_unique<TcpClient>());
      ASSERT_TRUE(waiting.back()->connectTo(port)) << i;
      for (int k = 0; k < 4; k++)
         Sockets::processNotices();
   }
   EXPECT_EQ(Sockets::offeredConnectionCount(), U32(Sockets::MaxOfferedConnections));
   for (int i = Sockets::MaxOfferedConnections; i < clients; i++)
      EXPECT_TRUE(waiting[size_t(i)]->waitClosed(20000)) << i;
   EXPECT_TRUE(out.saw("Sockets - 64 incoming connections are waiting to be adopted; further ones are closed."));

   // Once the game hears of them, the unadopted ones are closed too.
   mGame.processEvents();
   EXPECT_EQ(Con::readIntVariable("Knocks"), S32(Sockets::MaxOfferedConnections));
   EXPECT_EQ(Sockets::offeredConnectionCount(), 0u);
   for (int i = 0; i < Sockets::MaxOfferedConnections; i++)
      EXPECT_TRUE(waiting[size_t(i)]->waitClosed(20000)) << i;
   waiting.clear();
   EXPECT_EQ(nettest::openDescriptorCount(), before);
}

TEST_F(NetworkTCPObject, OnlyTheOfferedConnectionCanBeTakenAndOnlyOnce)
{
   U16 port = nettest::freeTcpPort();
   int pipeEnds[2];
   ASSERT_EQ(pipe(pipeEnds), 0);
   contest::CapturedOutput out;
   Con::writeIntVariable("OtherDescriptor", pipeEnds[0]);
   Con::evalString(
      "function Gate::onConnectRequest(%this, %address, %handle)\n"
      "{\n"
      "   $Offered = %handle;\n"
      "   tcpLog(\"foreign \" @ isObject(new TCPObject(Foreign, $OtherDescriptor)));\n"
      "   tcpLog(\"padded \" @ isObject(new TCPObject(Padded, %handle @ \"x\")));\n"
      "   tcpLog(\"first \" @ isObject(new TCPObject(Taker, %handle)));\n"
      "   tcpLog(\"second \" @ isObject(new TCPObject(Thief, %handle)));\n"
      "}\n");
   Con::evalString(("new TCPObject(Gate); Gate.listen(" + std::to_string(port) + ");").c_str());
   TcpClient client;
   ASSERT_TRUE(client.connectTo(port));
   ASSERT_TRUE(pumpUntilLogged(4));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"foreign 0", "padded 0", "first 1", "second 0"}));
   EXPECT_TRUE(out.saw("TCPObject - '" + std::to_string(pipeEnds[0]) +
                       "' is not a connection offered by onConnectRequest (or it was taken already)."));
   // After the callback the number is no longer on offer.
   EXPECT_STREQ(Con::evalString("return isObject(new TCPObject(Late, $Offered));"), "0");

   // The pipe was not touched; the taken connection works.
   ASSERT_EQ(write(pipeEnds[1], "p", 1), 1);
   char c = 0;
   EXPECT_EQ(read(pipeEnds[0], &c, 1), 1);
   close(pipeEnds[0]);
   close(pipeEnds[1]);
   ASSERT_TRUE(client.sendText("hello\n"));
   ASSERT_TRUE(pumpUntilLogged(1));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"Taker onLine hello"}));
}

// ---------------------------------------------------------------------------
// Line cutting, fed event by event

namespace
{
   class TCPObjectLines : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         simtest::SimFixture::SetUp();
         defineLoggingCallbacks();
         takeLog();
      }
   };
}

TEST_F(TCPObjectLines, CutsLinesAcrossReceiveEvents)
{
   struct Case
   {
      const char* name;
      std::vector<std::string> reads;
      LogLines lines;   // after all reads
      bool closeAtEnd;
   };
   const Case cases[] = {
      {"split over two reads", {"ab", "c\r\nd\n"}, {"abc", "d"}, false},
      {"empty lines", {"\r\n\r\n"}, {"", ""}, false},
      {"lone line feeds", {"\n\n\n"}, {"", "", ""}, false},
      {"split over three reads", {"he", "ll", "o\n"}, {"hello"}, false},
      {"carriage return at a read's end", {"abc\r", "\ndef\r", "\r\n"}, {"abc", "def\r"}, false},
      {"a zero byte ends a line", {std::string("one\0two\n", 8)}, {"one", "two"}, false},
      {"only one carriage return dropped", {"x\r\r\n"}, {"x\r"}, false},
      {"carriage return inside a line stays", {"a\rb\n"}, {"a\rb"}, false},
      {"partial line before the close", {"last words"}, {"last words"}, true},
      {"close with nothing pending", {"done\n"}, {"done"}, true},
      {"many lines in one read", {"1\n2\n3\n4"}, {"1", "2", "3", "4"}, true},
   };
   S32 handle = kTcpFakeHandle;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      handle++;
      adoptFakeHandle("TCPObject", "Lines", handle);
      TCPObject* object = dynamic_cast<TCPObject*>(Sim::lookupObject("Lines"));
      ASSERT_NE(object, nullptr);
      ASSERT_EQ(object->getHandle(), handle);
      for (const std::string& read : c.reads)
         feedReceive(handle, read);
      if (c.closeAtEnd)
         feedNotify(handle, StreamState::Disconnected);
      LogLines expected;
      for (const std::string& line : c.lines)
         expected.push_back("Lines onLine " + line);
      if (c.closeAtEnd)
         expected.push_back("Lines onDisconnect");
      EXPECT_EQ(lowered(takeLog()), lowered(expected));
      object->dispose();
   }
}

TEST_F(TCPObjectLines, EveryStateChangeReachesItsCallback)
{
   S32 handle = kTcpFakeHandle + 1;
   adoptFakeHandle("TCPObject", "States", handle);
   TCPObject* object = dynamic_cast<TCPObject*>(Sim::lookupObject("States"));
   ASSERT_NE(object, nullptr);
   feedNotify(handle, StreamState::DNSResolved);
   EXPECT_EQ(object->getState(), U32(TCPObject::DNSResolved));
   feedNotify(handle, StreamState::Connected);
   EXPECT_EQ(object->getState(), U32(TCPObject::Connected));
   feedNotify(handle, StreamState::Disconnected);
   EXPECT_EQ(object->getState(), U32(TCPObject::Disconnected));
   feedNotify(handle, StreamState(77));   // unknown states are ignored
   EXPECT_EQ(lowered(takeLog()),
             lowered(LogLines{"States onDNSResolved", "States onConnected", "States onDisconnect"}));

   // Accept events go to the object listening on the handle.
   ConnectedAcceptEventData accept;
   TransportAddress peer;
   ASSERT_TRUE(Sockets::parseAddress("IP:10.1.2.3:4567", &peer));
   std::memcpy(accept.address, &peer, sizeof(peer));
   accept.portTag = U32(handle);
   accept.connectionTag = U32(kTcpFakeHandle + 100);
   TCPObject::dispatchAcceptEvent(&accept);
   accept.portTag = U32(handle + 1);   // nobody listens there: ignored
   TCPObject::dispatchAcceptEvent(&accept);
   EXPECT_EQ(lowered(takeLog()),
             lowered(LogLines{"States onConnectRequest IP:10.1.2.3:4567 " + std::to_string(kTcpFakeHandle + 100)}));

   // A callback that is not defined is skipped without a message.
   contest::CapturedOutput out;
   adoptFakeHandle("TCPObject", "Quiet", handle + 2);
   Con::evalString("function Quiet::onConnected(%this) {}");
   feedNotify(handle + 2, StreamState::Connected);
   EXPECT_TRUE(out.messages().empty());
}

TEST_F(TCPObjectLines, HandlesSharingTheirLowBitsAreFoundApart)
{
   S32 a = kTcpFakeHandle + 5;
   S32 b = a + TCPObject::HandleBuckets;
   S32 c = b + TCPObject::HandleBuckets;
   adoptFakeHandle("TCPObject", "LowA", a);
   adoptFakeHandle("TCPObject", "LowB", b);
   adoptFakeHandle("TCPObject", "LowC", c);
   feedReceive(b, "to b\n");
   feedReceive(a, "to a\n");
   feedReceive(c, "to c\n");
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"LowB onLine to b", "LowA onLine to a", "LowC onLine to c"}));

   // Leaving the bucket from its middle keeps the others in it.
   Con::evalString("LowB.disconnect();");
   feedReceive(a, "a again\n");
   feedReceive(c, "c again\n");
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"LowA onLine a again", "LowC onLine c again"}));
   EXPECT_EQ(TCPObject::findByHandle(b), nullptr);
   Con::evalString("LowA.delete();");
   feedReceive(c, "c alone\n");
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"LowC onLine c alone"}));
}

TEST_F(TCPObjectLines, BytesForNoObjectAreReported)
{
   contest::CapturedOutput out;
   feedReceive(kTcpFakeHandle + 77, "nobody\n");
   EXPECT_TRUE(out.saw("Got bad connected receive event."));
   EXPECT_EQ(logCount(), 0u);

   // An event without bytes is ignored.
   adoptFakeHandle("TCPObject", "Empty", kTcpFakeHandle + 78);
   out.clear();
   feedReceive(kTcpFakeHandle + 78, "");
   EXPECT_TRUE(out.messages().empty());
   EXPECT_EQ(logCount(), 0u);
}

TEST_F(TCPObjectLines, CreationTakesAtMostOneArgument)
{
   contest::CapturedOutput out;
   EXPECT_STREQ(Con::evalString("return new TCPObject(Two, 1, 2);"), "0");
   EXPECT_EQ(Sim::lookupObject("Two"), nullptr);
   EXPECT_TRUE(out.saw("TCPObject - takes at most one creation argument, a socket handle; 2 were given."));

   // Without arguments: no handle, disconnected.
   Con::evalString("new TCPObject(None);");
   TCPObject* none = dynamic_cast<TCPObject*>(Sim::lookupObject("None"));
   ASSERT_NE(none, nullptr);
   EXPECT_EQ(none->getHandle(), -1);
   EXPECT_EQ(none->getState(), U32(TCPObject::Disconnected));

   // Wrong argument counts of the methods are refused with the usage text.
   out.clear();
   Con::evalString("None.connect();");
   EXPECT_TRUE(sawEnding(out, "usage: (string addr)Connect to the given address."));
   out.clear();
   Con::evalString("None.send();");
   EXPECT_TRUE(sawEnding(out, "usage: (...)Parameters are transmitted as strings, one at a time."));
}

TEST_F(TCPObjectLines, APeerCannotGrowTheHeldLineWithoutBound)
{
   contest::CapturedOutput out;
   S32 handle = kTcpFakeHandle + 9;
   adoptFakeHandle("TCPObject", "Flood", handle);
   Con::evalString("function Flood::onLine(%this, %line) { tcpLog(strlen(%line)); }");
   TCPObject* object = dynamic_cast<TCPObject*>(Sim::lookupObject("Flood"));

   // 100000 bytes without a line end, 1500 at a time, then the end.
   const U32 total = 100000;
   U32 sent = 0;
   while (sent < total)
   {
      U32 n = std::min<U32>(1500, total - sent);
      feedReceive(handle, std::string(n, 'x'));
      sent += n;
      EXPECT_LT(object->getPartialLineLength(), U32(TCPObject::MaxPartialLine));
   }
   feedReceive(handle, "\nnext\n");
   // Every byte arrives: a full piece, the rest of the line, the next line.
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{std::to_string(TCPObject::MaxPartialLine),
                             std::to_string(total - TCPObject::MaxPartialLine), "4"}));
   U32 warnings = 0;
   for (const contest::Message& m : out.messages())
      if (m.level == ConsoleLevelWarning &&
          m.text == "TCPObject::onReceive - a line longer than 65536 bytes arrived; it is delivered in parts.")
         warnings++;
   EXPECT_EQ(warnings, 1u);

   // A line of exactly the cap is an ordinary line when its end comes with
   // its last bytes.
   out.clear();
   for (U32 i = 0; i + 1024 < U32(TCPObject::MaxPartialLine); i += 1024)
      feedReceive(handle, std::string(1024, 'y'));
   feedReceive(handle, std::string(1024, 'y') + "\n");
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{std::to_string(TCPObject::MaxPartialLine)}));
   EXPECT_TRUE(out.messages().empty());
}

TEST_F(TCPObjectLines, ACallbackMayDeleteItsObject)
{
   S32 handle = kTcpFakeHandle + 11;
   adoptFakeHandle("TCPObject", "SelfDelete", handle);
   Con::evalString(
      "function SelfDelete::onLine(%this, %line) { tcpLog(%line); if (%line $= \"stop\") %this.delete(); }\n"
      "function SelfDelete::onDisconnect(%this) { tcpLog(\"closed\"); }\n");
   contest::CapturedOutput out;
   feedReceive(handle, "go\nstop\nnever\nseen");
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"go", "stop"}));
   EXPECT_EQ(Sim::lookupObject("SelfDelete"), nullptr);
   EXPECT_EQ(TCPObject::findByHandle(handle), nullptr);

   // Deleting itself while its last partial line is delivered at the close.
   adoptFakeHandle("TCPObject", "SelfDelete", handle);
   feedReceive(handle, "stop");
   feedNotify(handle, StreamState::Disconnected);
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"stop"}));
   EXPECT_EQ(Sim::lookupObject("SelfDelete"), nullptr);

   // A callback that moves its object to another stream: the rest of the
   // old stream's bytes are not fed to the new one.
   adoptFakeHandle("TCPObject", "Mover", handle);
   Con::evalString("function Mover::onLine(%this, %line) { tcpLog(%line); %this.listen(0); }");
   feedReceive(handle, "first\nsecond\n");
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"first"}));
}

TEST_F(TCPObjectLines, CallbacksPerObjectName)
{
   // The object's name is a namespace under the class: a method written for
   // the name serves that object alone; the class's methods stay reachable.
   adoptFakeHandle("TCPObject", "Named", kTcpFakeHandle + 20);
   adoptFakeHandle("TCPObject", "Other", kTcpFakeHandle + 21);
   Con::evalString("function Named::onLine(%this, %line) { tcpLog(\"named \" @ %line); }");
   feedReceive(kTcpFakeHandle + 20, "x\n");
   feedReceive(kTcpFakeHandle + 21, "y\n");
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"named x", "Other onLine y"}));
   EXPECT_STREQ(Con::evalString("return Named.isMethod(\"disconnect\");"), "1");
}

// ---------------------------------------------------------------------------
// Journal

TEST_F(NetworkTCPObject, AJournalReplaysConnectingAndSendingWithoutTheNetwork)
{
   testutil::ScopedTempDir dir;
   StepServer server;
   std::string connect = "new TCPObject(Journaled); Journaled.connect(\"127.0.0.1:" +
                         std::to_string(server.port()) + "\");";
   // Sends from inside the callbacks, as scripts do.
   Con::evalString(
      "function Journaled::onConnected(%this) { tcpLog(\"connected\"); %this.send(\"HELLO\\n\"); }\n"
      "function Journaled::onLine(%this, %line) { tcpLog(\"line \" @ %line); %this.send(\"ack \", %line, \"\\n\"); }\n"
      "function Journaled::onDisconnect(%this) { tcpLog(\"closed\"); }\n");

   // Each pass as in the main loop: the socket notices, a time event, then
   // the events in the order they were posted.
   auto passOf = [](TestGame& game) {
      bool wasPlaying = game.isJournalPlaying();
      game.replayNextJournalEvent();
      if (wasPlaying && !game.isJournalPlaying())
         return;   // the journal has ended
      Sockets::processNotices();
      TimeEventData time;
      time.elapsedTime = 16;
      game.queueEvent(&time.header);
      game.processEvents();
   };

   // ---- recording
   mGame.recordJournal("tcp.jrn");
   Con::evalString(connect.c_str());
   S32 handle = tcp("Journaled")->getHandle();
   ASSERT_NE(handle, -1);
   auto recordUntil = [&](const std::function<bool()>& done) {
      return nettest::pumpUntil(done, [&] {
         passOf(mGame);
         server.readAvailable();
      });
   };
   ASSERT_TRUE(recordUntil([] { return logCount() >= 1; }));
   ASSERT_TRUE(server.accept());
   ASSERT_TRUE(recordUntil([&] { return server.received() == "HELLO\n"; }));
   // The server greets in two writes, the second one holding two lines.
   ASSERT_TRUE(server.write("ab"));
   ASSERT_TRUE(recordUntil([&] { return tcp("Journaled")->getPartialLineLength() == 2; }));
   ASSERT_TRUE(server.write("c\r\nd\n"));
   ASSERT_TRUE(recordUntil([&] { return server.received().size() >= 6 + 8 + 6; }));
   EXPECT_EQ(server.received(), "HELLO\nack abc\nack d\n");
   ASSERT_TRUE(server.write("bye"));
   server.closePeer();
   ASSERT_TRUE(recordUntil([] { return logCount() >= 5; }));
   LogLines recorded = takeLog();
   EXPECT_EQ(recorded, (LogLines{"connected", "line abc", "line d", "line bye", "closed"}));
   U32 recordedTimeEvents = mGame.timeEvents;
   Con::evalString("Journaled.delete();");
   mGame.closeJournal();
   server.closeListener();

   // ---- playback: nothing listens any more, no socket is opened; the same
   // handle comes back and the same callbacks run in the same order.
   int descriptors = nettest::openDescriptorCount();
   TestGame replay;
   replay.replayJournal("tcp.jrn", false);
   Con::evalString(connect.c_str());
   EXPECT_EQ(tcp("Journaled")->getHandle(), handle);
   for (int i = 0; i < 10000 && replay.isJournalPlaying(); i++)
      passOf(replay);
   EXPECT_FALSE(replay.isJournalPlaying());
   EXPECT_EQ(takeLog(), recorded);
   EXPECT_EQ(replay.timeEvents, recordedTimeEvents);
   // Nothing was opened for the connection (the journal file is one).
   EXPECT_LE(nettest::openDescriptorCount(), descriptors + 1);
}

// ---------------------------------------------------------------------------
// The running program

#include "unit/game/processUtil.h"

#include <atomic>
#include <thread>

TEST(NetworkTCPObjectProgram, AJournalOfAConnectionReplaysInTheProgram)
{
   testutil::ScopedTempDir dir;
   StepServer server;
   ASSERT_NE(server.port(), 0);
   testutil::writeFile(
      "main.cs",
      "enableWinConsole(true);\n"
      "if ($Game::argv1 $= \"record\") saveJournal(\"run.jrn\"); else playJournal(\"run.jrn\", true);\n"
      "function Client::onConnected(%this) { echo(\"connected\"); %this.send(\"HELLO\\n\"); }\n"
      "function Client::onLine(%this, %line) { echo(\"line \" @ %line); %this.send(\"ack \" @ %line @ \"\\n\"); }\n"
      "function Client::onDisconnect(%this) { echo(\"closed\"); quit(); }\n"
      "function onExit() { echo(\"exit at \" @ getSimTime()); }\n"
      "new TCPObject(Client);\n"
      "Client.connect(\"127.0.0.1:\" @ $Game::argv2);\n"
      "schedule(15000, 0, \"quit\");\n");

   // The server greets in two writes, waits for the answers, says goodbye
   // and closes.
   std::atomic<bool> served{false};
   std::thread peer([&] {
      if (!server.accept())
         return;
      auto waitFor = [&](const std::string& text) {
         return nettest::pumpUntil([&] { return server.received().find(text) != std::string::npos; },
                                   [&] { server.readAvailable(); });
      };
      if (!waitFor("HELLO\n"))
         return;
      server.write("ab");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      server.write("c\r\nd\n");
      if (!waitFor("ack d\n"))
         return;
      server.write("bye");
      server.closePeer();
      served = true;
   });
   std::string port = std::to_string(server.port());
   proctest::Result recorded = proctest::run(dir.path(), {"record", port});
   peer.join();
   ASSERT_FALSE(recorded.timedOut);
   EXPECT_TRUE(served);
   server.closeListener();

   // Played back with nobody listening: the same callbacks, in order.
   proctest::Result played = proctest::run(dir.path(), {"play", port});
   ASSERT_FALSE(played.timedOut);
   EXPECT_EQ(played.exitCode, 0);
   auto story = [](const std::string& out) {
      std::vector<std::string> kept;
      for (const std::string& line : proctest::lines(out))
         if (line == "connected" || line.rfind("line ", 0) == 0 || line == "closed")
            kept.push_back(line);
      return kept;
   };
   std::vector<std::string> expected = {"connected", "line abc", "line d", "line bye", "closed"};
   EXPECT_EQ(story(recorded.out), expected) << recorded.out;
   EXPECT_EQ(story(played.out), expected) << played.out;
   // (The quit that "closed" asks for is live in playback too, so the run may
   // end one recorded time step earlier than the recording did.)
}

// Each script function that takes a port refuses one past 16 bits (or -1
// where it means no port) with a line, instead of listening on the port
// it wraps round to.
TEST_F(NetworkTCPObject, PortsThatAreNoPortsAreRefusedWithALine)
{
   Con::evalString("new TCPObject(PortRefusal);");
   const char* const statements[][2] = {
      {"PortRefusal.listen(70123);", "TCPObject::listen() - Invalid port (70123)!"},
      {"PortRefusal.listen(-1);", "TCPObject::listen() - Invalid port (-1)!"},
      {"PortRefusal.listen(\"1e39\");", "TCPObject::listen() - Invalid port (1e39)!"},
      {"setNetPort(70124);", "setNetPort() - Invalid port (70124)!"},
      {"telnetSetParameters(70125, \"a\", \"b\");", "telnetSetParameters() - Invalid port (70125)!"},
      {"telnetSetParameters(-2, \"a\", \"b\");", "telnetSetParameters() - Invalid port (-2)!"},
      {"dbgSetParameters(70126, \"p\");", "dbgSetParameters() - Invalid port (70126)!"},
   };
   for (const auto& s : statements)
   {
      contest::CapturedOutput out;
      Con::evalString(s[0]);
      EXPECT_EQ(out.texts(), std::vector<std::string>{s[1]}) << s[0];
   }
   Con::evalString("PortRefusal.delete();");
}
