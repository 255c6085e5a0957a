// Connections over real datagram sockets on 127.0.0.1: the handshake between
// two processes seen through a recording proxy, attempts without a server,
// forged and refused requests, silent peers, and ordered events through a
// lossy, duplicating and reordering proxy.
#include "unit/console/simTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"
#include "unit/net/netTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sys/wait.h>

using namespace nettest;

namespace
{
   // Forwards datagrams between one client and a server, recording the first
   // byte of each, until stopped; can be told to drop everything.
   class RecordingProxy
   {
   public:
      // One datagram as the proxy received it. The first byte is enough for the checks, as an odd
      // one marks a connection packet.
      struct Record
      {
         bool toServer;
         U8 firstByte;
      };

      // Binds both sockets to ports of the system's choice before the thread starts, so
      // frontPort() can be used as soon as the constructor returns.
      explicit RecordingProxy(U16 serverPort) : mServerPort(serverPort)
      {
         mFront = socket(AF_INET, SOCK_DGRAM, 0);
         mBack = socket(AF_INET, SOCK_DGRAM, 0);
         sockaddr_in any = loopback(0);
         bind(mFront, reinterpret_cast<sockaddr*>(&any), sizeof(any));
         bind(mBack, reinterpret_cast<sockaddr*>(&any), sizeof(any));
         mThread = std::thread([this] { run(); });
      }
      // The order matters: the thread must have ended before the sockets close, or it would poll
      // closed descriptors. It sees the flag after at most one idle poll of 20 ms.
      ~RecordingProxy()
      {
         mStop = true;
         mThread.join();
         close(mFront);
         close(mBack);
      }
      U16 frontPort() const { return boundPort(mFront); }
      // The server sees the client's datagrams come from this port, so a server-side connection is
      // looked up by it and not by the client's own port.
      U16 backPort() const { return boundPort(mBack); }
      // A silent proxy still receives and records datagrams but forwards none, in either
      // direction.
      void setSilent(bool silent) { mSilent = silent; }
      // Returns a copy made under the lock, since the thread may append while the caller reads.
      std::vector<Record> records()
      {
         std::lock_guard<std::mutex> guard(mLock);
         return mRecords;
      }

   private:
      void run()
      {
         // The client's address is not known beforehand. It is learned from the datagrams that
         // reach the front socket, and until then anything from the server is recorded but not
         // forwarded.
         sockaddr_in client{};
         bool haveClient = false;
         sockaddr_in server = loopback(mServerPort);
         while (!mStop)
         {
            pollfd p[2] = {{mFront, POLLIN, 0}, {mBack, POLLIN, 0}};
            // The time-out lets the loop look at mStop again even when no traffic comes.
            if (poll(p, 2, 20) <= 0)
               continue;
            U8 buffer[2048];
            for (int i = 0; i < 2; i++)
            {
               if (!(p[i].revents & POLLIN))
                  continue;
               sockaddr_in from{};
               socklen_t length = sizeof(from);
               ssize_t n = recvfrom(p[i].fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
               if (n <= 0)
                  continue;
               if (i == 0)
               {
                  // The latest sender becomes the client, so the proxy serves one client at a
                  // time.
                  client = from;
                  haveClient = true;
               }
               {
                  // Recording comes before forwarding, so a request is in the list before its
                  // answer can be. The block releases the lock before the send.
                  std::lock_guard<std::mutex> guard(mLock);
                  mRecords.push_back({i == 0, buffer[0]});
               }
               if (mSilent)
                  continue;
               if (i == 0)
                  sendto(mBack, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&server), sizeof(server));
               else if (haveClient)
                  sendto(mFront, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&client), sizeof(client));
            }
         }
      }

      U16 mServerPort;
      int mFront = -1;
      int mBack = -1;
      // Both flags are set by the test's thread and read by the proxy's, hence atomic.
      std::atomic<bool> mStop{false};
      std::atomic<bool> mSilent{false};
      std::mutex mLock;
      std::vector<Record> mRecords;
      std::thread mThread;
   };

   // A plain UDP socket of the test that speaks the handshake by hand.
   class RawPeer
   {
   public:
      RawPeer()
      {
         mFd = socket(AF_INET, SOCK_DGRAM, 0);
         sockaddr_in any = loopback(0);
         bind(mFd, reinterpret_cast<sockaddr*>(&any), sizeof(any));
      }
      ~RawPeer() { close(mFd); }
      U16 port() const { return boundPort(mFd); }
      void sendTo(U16 port, const std::vector<U8>& bytes)
      {
         sockaddr_in to = loopback(port);
         sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
      }
      // A datagram waiting now, or empty.
      std::vector<U8> take()
      {
         U8 buffer[2048];
         ssize_t n = recv(mFd, buffer, sizeof(buffer), MSG_DONTWAIT);
         if (n <= 0)
            return {};
         return std::vector<U8>(buffer, buffer + n);
      }
      // Steps the engine until a handshake datagram arrives or the steps run
      // out; connection packets (odd first byte) are passed over.
      std::vector<U8> awaitReply(U32 steps = 200)
      {
         // Each turn advances the engine's clock by 1 ms and sleeps 1 ms of real time, so the
         // default 200 steps wait at least 200 ms before giving up with an empty result.
         for (U32 i = 0; i < steps; i++)
         {
            netStep(1);
            std::vector<U8> got = take();
            // A first byte of 3 is passed over, one of 26 is returned. The test for empty must
            // come first, as got[0] does not exist in an empty datagram.
            while (!got.empty() && (got[0] & 1))
               got = take();
            if (!got.empty())
               return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
         }
         return {};
      }

   private:
      int mFd;
   };

   // Builds a datagram by letting write fill a zeroed buffer of 1500 bytes, then cuts it to the
   // length the stream reports. An 8-bit type and a 32-bit sequence give 5 bytes.
   std::vector<U8> packet(const std::function<void(BitStream*)>& write)
   {
      std::vector<U8> bytes(1500, 0);
      BitStream s(bytes.data(), U32(bytes.size()));
      write(&s);
      bytes.resize(s.tell());
      return bytes;
   }

   // Client and server ends live in this one process and share its datagram port, unless a test
   // forks. A test connects through a proxy or speaks to the port with a RawPeer.
   class NetworkConnection : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         // Logs are kept by object id outside the connections, so those of an earlier test must go
         // first.
         resetConnectionLogs();
         ASSERT_TRUE(Sockets::startup());
         ASSERT_TRUE(Sockets::openDatagramPort(0));
         port = Sockets::getDatagramPort();
         Con::evalString("allowConnections(true);");
         // Fixed rates and packet size keep the tests independent of whatever values the
         // preferences held before.
         Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
         Con::writeIntVariable("pref::Net::PacketRateToClient", 32);
         Con::writeIntVariable("pref::Net::PacketSize", 450);
      }
      void TearDown() override
      {
         // Undoes SetUp in reverse: the simulation goes first, the sockets last.
         SimFixture::TearDown();
         Sockets::shutdown();
      }

      // Two clocks are at work: elapsedMs is how far the engine's frame clock moves each step,
      // while timeoutMs bounds real time.
      bool stepUntil(const std::function<bool()>& done, U32 elapsedMs = 5, int timeoutMs = 20000)
      {
         return pumpUntil(done, [&] { netStep(elapsedMs); }, timeoutMs);
      }

      // Callers keep the id as well as the pointer, because a connection that times out is deleted
      // and the pointer is then dangling.
      TestConnection* newClient()
      {
         TestConnection* c = new TestConnection;
         EXPECT_TRUE(c->addToSim());
         return c;
      }

      // The server-side TestConnection whose remote port is p, or null.
      NetConnection* serverConnectionFrom(U16 p)
      {
         return NetConnection::lookupByAddress(loopbackTransport(p));
      }

      U16 port = 0;
      DirectPacketRouting routing;
   };

   // Searches the log by id for an exact match, which also works after the connection itself has
   // been deleted.
   bool hasCall(SimId id, const std::string& call)
   {
      const std::vector<std::string>& calls = logOf(id).calls;
      return std::find(calls.begin(), calls.end(), call) != calls.end();
   }
}

// The child process is the server and the parent the client, with the proxy between them. The
// parent checks the order of the datagrams, the child checks what its connection received, and its
// exit status carries the verdict back.
TEST_F(NetworkConnection, TwoProcessesEstablishThroughARecordingProxy)
{
   int portPipe[2];
   ASSERT_EQ(0, pipe(portPipe));
   // The fork comes before the proxy is made, because a forked child keeps only the thread that
   // called fork.
   pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0)
   {
      // The server process: its own port, then the main loop's network work
      // until it has handled three ordered events, or 20 seconds.
      close(portPipe[0]);
      // Stays 1 on every path but the successful one, so a failed port, a failed write or running
      // out of time all reach the parent as failure.
      int status = 1;
      if (Sockets::openDatagramPort(0))
      {
         U16 own = Sockets::getDatagramPort();
         if (write(portPipe[1], &own, sizeof(own)) == sizeof(own))
         {
            close(portPipe[1]);
            Clock::time_point end = Clock::now() + std::chrono::seconds(20);
            while (Clock::now() < end)
            {
               netStep(5);
               NetConnection* c = NetConnection::getConnectionList();
               // Whole lists are compared, so a duplicate, a missing or a swapped event fails, and
               // so does a second callback on the connection.
               if (c && connectionLog(c).ordered == std::vector<U32>{1, 2, 3} &&
                   connectionLog(c).calls == std::vector<std::string>{"established 0"})
               {
                  // Let the acknowledgements go out before leaving.
                  for (int i = 0; i < 100; i++)
                  {
                     netStep(5);
                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  }
                  status = 0;
                  break;
               }
               std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
         }
      }
      // Leaves without running the exit handlers and test framework code the child inherited from
      // its parent.
      _exit(status);
   }
   // With the parent's copy of the write end closed, a child that dies early ends the pipe: poll
   // returns at once and the read gives 0 bytes, instead of a wait of 10 seconds.
   close(portPipe[1]);
   U16 serverPort = 0;
   pollfd p = {portPipe[0], POLLIN, 0};
   bool gotPort = poll(&p, 1, 10000) > 0 && read(portPipe[0], &serverPort, sizeof(serverPort)) == sizeof(serverPort);
   close(portPipe[0]);
   if (!gotPort)
   {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << "the server process did not report its port";
   }

   {
      RecordingProxy proxy(serverPort);
      TestConnection* client = newClient();
      SimId clientId = client->getId();
      client->connect(loopbackAddress(proxy.frontPort()).c_str());
      // The client's end logs "established 1", the server's end "established 0".
      EXPECT_TRUE(stepUntil([&] { return hasCall(clientId, "established 1"); }));
      for (U32 i = 1; i <= 3; i++)
         client->queueEvent(new TestEvent(i, NetEvent::GuaranteeOrdered));
      EXPECT_TRUE(stepUntil([&] { return logOf(clientId).orderedDelivered.size() == 3; }));

      std::vector<RecordingProxy::Record> records = proxy.records();
      // Four handshake datagrams and at least one connection packet.
      ASSERT_GE(records.size(), 5u);
      EXPECT_TRUE(records[0].toServer);
      EXPECT_EQ(NetInterface::ConnectChallengeRequest, records[0].firstByte);
      EXPECT_FALSE(records[1].toServer);
      EXPECT_EQ(NetInterface::ConnectChallengeResponse, records[1].firstByte);
      EXPECT_TRUE(records[2].toServer);
      EXPECT_EQ(NetInterface::ConnectRequest, records[2].firstByte);
      EXPECT_FALSE(records[3].toServer);
      EXPECT_EQ(NetInterface::ConnectAcceptance, records[3].firstByte);
      // From the fifth datagram on the low bit must be set, so a handshake datagram sent twice
      // would fail here.
      for (size_t i = 4; i < records.size(); i++)
         EXPECT_EQ(1, records[i].firstByte & 1) << "packet " << i << " is a connection packet";
   }

   int status = -1;
   // Waits up to 300 times 100 ms, 30 seconds in all, which is longer than the child's own limit
   // of 20. While the child runs, waitpid returns 0 and leaves status at -1.
   for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
   if (status == -1)
   {
      // A child still running is killed and collected. Its status then says it ended by a signal,
      // so WIFEXITED is false and the expectation below fails.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
   }
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server saw its connection and events";
}

TEST_F(NetworkConnection, NoServerFiveChallengeRequestsThenGivesUp)
{
   // A bound socket that never answers: the requests arrive and can be counted, but no reply comes
   // back.
   RawPeer silent;
   TestConnection* client = newClient();
   SimId id = client->getId();
   client->connect(loopbackAddress(silent.port()).c_str());
   std::vector<U32> requestTimes;
   // The bound of 2000 steps of 50 ms allows 100 seconds of frame clock.
   for (U32 i = 0; i < 2000 && !hasCall(id, "attemptTimedOut"); i++)
   {
      netStep(50);   // a fast frame clock: 50 ms a step
      // Emptied after every step, so the time noted for a request is close to the step that sent
      // it.
      for (std::vector<U8> got = silent.take(); !got.empty(); got = silent.take())
      {
         EXPECT_EQ(NetInterface::ConnectChallengeRequest, got[0]);
         requestTimes.push_back(Platform::getFrameClockMs());
      }
   }
   ASSERT_TRUE(hasCall(id, "attemptTimedOut"));
   EXPECT_EQ(nullptr, Sim::findObject(id)) << "the connection is deleted";
   ASSERT_EQ(5u, requestTimes.size());
   for (size_t i = 1; i < requestTimes.size(); i++)
   {
      // Times are seen in steps of 50 ms, hence the slack of two steps in the upper bound. A gap
      // of 2550 passes; 2450 and 4150 fail.
      EXPECT_GE(requestTimes[i] - requestTimes[i - 1], 2500u);
      EXPECT_LE(requestTimes[i] - requestTimes[i - 1], 2500u + 1500u + 100u);
   }
   EXPECT_EQ(0u, gNetInterface->pendingCount());
}

TEST_F(NetworkConnection, DeletedPendingAttemptLeavesTheList)
{
   RawPeer silent;
   TestConnection* client = newClient();
   client->connect(loopbackAddress(silent.port()).c_str());
   EXPECT_EQ(1u, gNetInterface->pendingCount());
   client->dispose();
   EXPECT_EQ(0u, gNetInterface->pendingCount());
   // Real time for the datagram to arrive. The engine is not stepped here, so nothing new can be
   // sent meanwhile.
   std::this_thread::sleep_for(std::chrono::milliseconds(50));
   std::vector<U8> first = silent.take();   // the one request sent before the delete
   EXPECT_FALSE(first.empty());
   // 400 steps of 50 ms are 20 seconds of frame clock, far more than the 4100 ms the test above
   // allows between two requests, so an attempt left in the list would show itself.
   for (U32 i = 0; i < 400; i++)
      netStep(50);   // the timer pass finds nothing to resend
   EXPECT_TRUE(silent.take().empty());
}

// The steps build on each other: the challenge yields the digest all later requests carry, the bad
// requests come while no connection exists, and the accepted one makes the connection that the
// junk and the disconnects are aimed at.
TEST_F(NetworkConnection, ServerSideHandshakeChecks)
{
   RawPeer peer;
   const U32 sequence = 0x1234567;
   auto challenge = [&](U32 seq) {
      return packet([&](BitStream* s) {
         s->packUInt(NetInterface::ConnectChallengeRequest, 8);
         s->packUInt(seq, 32);
      });
   };
   // Field order and widths must match what the server unpacks. Each bad request below changes a
   // single argument, so the refusal can be put down to that one.
   auto request = [&](U32 seq, const U32 digest[4], const char* className, U32 check) {
      return packet([&](BitStream* s) {
         s->packUInt(NetInterface::ConnectRequest, 8);
         s->packUInt(seq, 32);
         for (U32 i = 0; i < 4; i++)
            s->packUInt(digest[i], 32);
         s->writePString(className);
         s->packUInt(0, 32);
         s->packUInt(check, 32);
      });
   };

   // Connections disallowed: the request is not answered.
   Con::evalString("allowConnections(false);");
   peer.sendTo(port, challenge(sequence));
   EXPECT_TRUE(peer.awaitReply(100).empty());
   Con::evalString("allowConnections(true);");

   peer.sendTo(port, challenge(sequence));
   std::vector<U8> response = peer.awaitReply();
   // One byte of type, four of sequence and four digest words of four bytes: 1 + 4 + 16 = 21.
   ASSERT_EQ(21u, response.size());
   EXPECT_EQ(NetInterface::ConnectChallengeResponse, response[0]);
   BitStream r(response.data(), U32(response.size()));
   // Skips the type byte, so that the next read starts at the sequence.
   r.unpackUInt(8);
   EXPECT_EQ(sequence, r.unpackUInt(32));
   U32 digest[4];
   for (U32& w : digest)
      w = r.unpackUInt(32);
   U32 check = NetConnection::classListCheckValue(0);
   // Counts taken before the bad requests, so that an object made and deleted again at once would
   // still be noticed.
   size_t constructedBefore = constructedConnections().size();
   U32 localOnlyBefore = LocalOnlyConnection::constructed;

   // A wrong digest, a class that may not be created remotely, a class that
   // is no connection: all ignored, nothing constructed.
   U32 wrong[4] = {digest[0], digest[1], digest[2], digest[3] ^ 1};
   peer.sendTo(port, request(sequence, wrong, "TestConnection", check));
   EXPECT_TRUE(peer.awaitReply(50).empty());
   peer.sendTo(port, request(sequence, digest, "LocalOnlyConnection", check));
   EXPECT_TRUE(peer.awaitReply(50).empty());
   peer.sendTo(port, request(sequence, digest, "SimGroup", check));
   EXPECT_TRUE(peer.awaitReply(50).empty());
   peer.sendTo(port, request(sequence, digest, "NoSuchClass", check));
   EXPECT_TRUE(peer.awaitReply(50).empty());
   EXPECT_EQ(constructedBefore, constructedConnections().size());
   EXPECT_EQ(localOnlyBefore, LocalOnlyConnection::constructed);
   EXPECT_EQ(nullptr, serverConnectionFrom(peer.port()));

   // A class list that differs: refused with the reason.
   peer.sendTo(port, request(sequence, digest, "TestConnection", check ^ 1));
   // Unlike the requests above, this one gets an answer: the type, the sequence and then the
   // reason as a string.
   std::vector<U8> refusal = peer.awaitReply();
   ASSERT_FALSE(refusal.empty());
   EXPECT_EQ(NetInterface::ConnectRefusal, refusal[0]);
   BitStream rr(refusal.data(), U32(refusal.size()));
   rr.unpackUInt(8);
   EXPECT_EQ(sequence, rr.unpackUInt(32));
   char reason[256];
   rr.readPString(reason);
   EXPECT_STREQ("CHR_INVALID", reason);
   EXPECT_EQ(nullptr, serverConnectionFrom(peer.port()));

   // The right request is accepted; a repeat is accepted again and creates
   // nothing new.
   peer.sendTo(port, request(sequence, digest, "TestConnection", check));
   std::vector<U8> accept = peer.awaitReply();
   ASSERT_FALSE(accept.empty());
   EXPECT_EQ(NetInterface::ConnectAcceptance, accept[0]);
   NetConnection* server = serverConnectionFrom(peer.port());
   ASSERT_NE(nullptr, server);
   SimId serverId = server->getId();
   EXPECT_TRUE(hasCall(serverId, "established 0"));
   // Taken after the first acceptance. The repeated request must be answered while this count
   // stays the same.
   size_t constructedAfter = constructedConnections().size();
   peer.sendTo(port, request(sequence, digest, "TestConnection", check));
   accept = peer.awaitReply();
   ASSERT_FALSE(accept.empty());
   EXPECT_EQ(NetInterface::ConnectAcceptance, accept[0]);
   EXPECT_EQ(constructedAfter, constructedConnections().size());

   // Short and hostile datagrams of every kind change nothing.
   std::vector<std::vector<U8>> junk = {{26}, {30, 1}, {32, 0, 0}, {34}, {36, 1, 2}, {38}, {24}, {28}, {40},
                                        {23}, {1}, {3, 0}};
   for (const std::vector<U8>& j : junk)
      peer.sendTo(port, j);
   // Steps for the engine to read the junk before the connection is looked up again.
   for (int i = 0; i < 50; i++)
      netStep(1);
   EXPECT_EQ(server, serverConnectionFrom(peer.port()));

   // An older sequence from the same address is stale; a disconnect with the
   // connection's sequence drops it.
   peer.sendTo(port, packet([&](BitStream* s) {
      s->packUInt(NetInterface::DisconnectPacket, 8);
      s->packUInt(sequence + 1, 32);
      s->writePString("wrong sequence");
   }));
   // Called for its steps alone; the reply is of no interest.
   peer.awaitReply(50);
   EXPECT_NE(nullptr, Sim::findObject(serverId));
   peer.sendTo(port, packet([&](BitStream* s) {
      s->packUInt(NetInterface::DisconnectPacket, 8);
      s->packUInt(sequence, 32);
      s->writePString("bye");
   }));
   peer.awaitReply(50);
   // The object is gone, yet its log still holds the reason that came with the disconnect.
   EXPECT_EQ(nullptr, Sim::findObject(serverId));
   EXPECT_TRUE(hasCall(serverId, "dropped bye"));
}

TEST_F(NetworkConnection, SilentPeerTimesOutAfterFifteenPings)
{
   // Client and server are both in this process, and the proxy leads the client back to the
   // fixture's own port.
   RecordingProxy proxy(port);
   TestConnection* client = newClient();
   SimId clientId = client->getId();
   client->connect(loopbackAddress(proxy.frontPort()).c_str());
   // Both ends must be up before the silence starts, or the client would fail as an attempt and
   // not as a connection.
   ASSERT_TRUE(stepUntil([&] { return hasCall(clientId, "established 1") && serverConnectionFrom(proxy.backPort()); }));
   SimId serverId = serverConnectionFrom(proxy.backPort())->getId();
   // The condition never holds, so this simply runs the connection for 100 ms of real time.
   stepUntil([] { return false; }, 5, 100);

   proxy.setSilent(true);
   U32 silentFrom = Platform::getFrameClockMs();
   U32 maxPings = 0;
   // At most 3000 steps of 100 ms, 300 seconds of frame clock, and done as soon as both ends have
   // timed out.
   for (U32 i = 0; i < 3000 && !(hasCall(clientId, "timedOut") && hasCall(serverId, "timedOut")); i++)
   {
      netStep(100);
      // Looked up by id at each step, because the client may be deleted inside netStep. The
      // highest count is kept outside, where it outlives the object.
      if (NetConnection* c = static_cast<NetConnection*>(Sim::findObject(clientId)))
         maxPings = std::max(maxPings, static_cast<TestConnection*>(c)->getPingCount());
   }
   EXPECT_TRUE(hasCall(clientId, "timedOut"));
   EXPECT_TRUE(hasCall(serverId, "timedOut"));
   EXPECT_EQ(15u, maxPings);
   // At 100 ms a step this takes at least 720 steps, so neither end may give up early in a way
   // that ends the loop sooner.
   EXPECT_GE(Platform::getFrameClockMs() - silentFrom, 72000u);
   EXPECT_EQ(nullptr, Sim::findObject(clientId));
   EXPECT_EQ(nullptr, Sim::findObject(serverId));
}

TEST_F(NetworkConnection, OrderedEventsThroughALossyDuplicatingReorderingProxy)
{
   const U32 orderedCount = 10000;
   const U32 noneCount = 400;
   std::string script = std::string(VELMIRA_TEST_SOURCE_DIR) + "/unit/net/lossyProxy.py";
   std::string serverPort = std::to_string(port);
   int out[2];
   ASSERT_EQ(0, pipe(out));
   pid_t proxyPid = fork();
   ASSERT_GE(proxyPid, 0);
   if (proxyPid == 0)
   {
      // The script's standard output becomes the pipe. The original descriptors are then closed,
      // so the pipe ends when the script does.
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", script.c_str(), "--server-port", serverPort.c_str(), "--seed", "27", "--loss", "0.1",
             "--duplicate", "0.05", "--reorder", "0.05", "--lifetime", "110", static_cast<char*>(nullptr));
      // Reached when python3 cannot be started. The pipe then ends without a byte, the port text
      // stays empty and the check for port 0 fails the test.
      _exit(127);
   }
   close(out[1]);
   // Ends and collects the proxy process on every way out of the test, a failed ASSERT included.
   struct ProxyEnd
   {
      pid_t pid;
      int fd;
      ~ProxyEnd()
      {
         kill(pid, SIGTERM);
         waitpid(pid, nullptr, 0);
         close(fd);
      }
   } proxyEnd{proxyPid, out[0]};
   std::string portText;
   pollfd waitFor = {out[0], POLLIN, 0};
   // Reads one byte at a time up to the newline, so nothing after the port line is consumed. A
   // text of "40123" and a newline gives port 40123.
   while (portText.find('\n') == std::string::npos && poll(&waitFor, 1, 60000) > 0)
   {
      char c;
      if (read(out[0], &c, 1) != 1)
         break;
      portText += c;
   }
   U16 proxyPort = U16(std::atoi(portText.c_str()));
   ASSERT_NE(0, proxyPort) << "the proxy did not start";

   // The client sends as fast as its packets go: the server's bounds of a
   // client's events a second are lifted for it.
   struct LiftedBound
   {
      // Set for the whole process, so the destructor puts the default bounds back for the tests
      // that follow.
      LiftedBound()
      {
         Con::writeIntVariable("pref::Net::MaxClientEventsPerSecond", 1000000);
         Con::writeIntVariable("pref::Net::MaxClientBytesPerSecond", 1 << 30);
      }
      ~LiftedBound()
      {
         Con::writeIntVariable("pref::Net::MaxClientEventsPerSecond", NetConnection::DefaultMaxClientEventsPerSecond);
         Con::writeIntVariable("pref::Net::MaxClientBytesPerSecond", NetConnection::DefaultMaxClientBytesPerSecond);
      }
   } lifted;
   TestConnection* client = newClient();
   SimId clientId = client->getId();
   client->connect(loopbackAddress(proxyPort).c_str());
   ASSERT_TRUE(stepUntil([&] { return hasCall(clientId, "established 1"); }, 16, 30000));
   NetConnection* server = NetConnection::getConnectionList();
   // The list holds both ends, since both are in this process. The one that is not the client is
   // the server's.
   while (server && server == client)
      server = server->getNext();
   ASSERT_NE(nullptr, server);
   SimId serverId = server->getId();

   for (U32 i = 0; i < orderedCount; i++)
      client->queueEvent(new TestEvent(i, NetEvent::GuaranteeOrdered));
   // Unguaranteed events go one per step, so that they spread over many
   // packets and some of those are lost.
   U32 noneQueued = 0;
   bool done = pumpUntil(
      [&] {
         // Waits for both views: the server has all ordered events, and the client knows the fate
         // of at least 10000 + 400 = 10400 events. Stopping at the first would leave late
         // notifications uncounted.
         return logOf(serverId).ordered.size() >= orderedCount &&
                logOf(clientId).lost + logOf(clientId).delivered >= orderedCount + noneCount;
      },
      [&] {
         // Values start at 100000, clear of the ordered 0 to 9999. The counter moves only when an
         // event is really queued.
         if (noneQueued < noneCount && Sim::findObject(clientId))
            client->queueEvent(new TestEvent(100000 + noneQueued++, NetEvent::GuaranteeNone));
         netStep(16);
      },
      90000);
   EXPECT_TRUE(done);

   const std::vector<U32>& got = logOf(serverId).ordered;
   // The exact size rules out duplicates, and the loop below then proves the order.
   ASSERT_EQ(orderedCount, got.size());
   for (U32 i = 0; i < orderedCount; i++)
      ASSERT_EQ(i, got[i]) << "ordered event " << i;
   // Unguaranteed: each either arrived or was reported lost, never both.
   const std::vector<U32>& arrived = logOf(serverId).unordered;
   const std::vector<U32>& lost = logOf(clientId).lostValues;
   // Without a single loss the run would prove nothing about how losses are reported.
   EXPECT_GT(lost.size(), 0u);
   // The sum and the search together give each event one fate: 360 arrived and 40 lost, say, with
   // no value in both lists.
   EXPECT_EQ(noneCount, arrived.size() + lost.size());
   for (U32 v : lost)
      EXPECT_EQ(arrived.end(), std::find(arrived.begin(), arrived.end(), v));
   EXPECT_EQ(orderedCount, logOf(clientId).orderedDelivered.size());

}
