// Reliable ordered messages over 127.0.0.1: throughput (messages per second)
// and round-trip latency of the engine's connections (guaranteed-ordered
// events) against ENet 1.3 reliable sequenced channels, at 0% and 5% loss.
// Both run through the same in-process UDP proxy, which drops datagrams with
// a seeded generator; both sides of each pair run in this one process, busy
// polling. The engine's connections are rate-limited by design (at most 32
// packets a second of at most 450 bytes each way); ENet is not.
#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"
#include "sim/netInterface.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
   // A steady clock does not jump when the system time is changed, so deadlines and elapsed times
   // hold.
   typedef std::chrono::steady_clock Clock;

   double secondsSince(Clock::time_point start)
   {
      return std::chrono::duration<double>(Clock::now() - start).count();
   }

   // Takes the port in host byte order. Port 0 lets the system pick a free one when the address is
   // bound.
   sockaddr_in loopback(U16 port)
   {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return a;
   }

   // Finds out which port the system picked for a socket bound to port 0, in host byte order.
   U16 boundPort(int fd)
   {
      sockaddr_in a{};
      socklen_t length = sizeof(a);
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
      return ntohs(a.sin_port);
   }

   // Forwards datagrams between one client and a server port, dropping a
   // share of them in both directions.
   class LossyProxy
   {
   public:
      // The client talks to mFront and the server to mBack, so each side sees the proxy as its
      // peer. The thread starts last, once both sockets are bound and frontPort can be answered.
      LossyProxy(U16 serverPort, double loss) : mServerPort(serverPort), mLoss(loss)
      {
         mFront = socket(AF_INET, SOCK_DGRAM, 0);
         mBack = socket(AF_INET, SOCK_DGRAM, 0);
         sockaddr_in any = loopback(0);
         bind(mFront, reinterpret_cast<sockaddr*>(&any), sizeof(any));
         bind(mBack, reinterpret_cast<sockaddr*>(&any), sizeof(any));
         mThread = std::thread([this] { run(); });
      }
      ~LossyProxy()
      {
         // The thread must have ended before the sockets are closed, or it could poll a closed
         // descriptor. The join is short, since run looks at mStop at least about every 10 ms.
         mStop = true;
         mThread.join();
         close(mFront);
         close(mBack);
      }
      U16 frontPort() const { return boundPort(mFront); }

   private:
      void run()
      {
         // The seed fixes the sequence of draws, though which datagram meets which draw still
         // depends on the order of arrival.
         std::mt19937 rng(27);
         std::uniform_real_distribution<double> unit(0.0, 1.0);
         sockaddr_in client{};
         bool haveClient = false;
         sockaddr_in server = loopback(mServerPort);
         while (!mStop)
         {
            pollfd p[2] = {{mFront, POLLIN, 0}, {mBack, POLLIN, 0}};
            // The timeout lets the loop notice mStop when there is no traffic.
            if (poll(p, 2, 10) <= 0)
               continue;
            // Well above the 450-byte packets the engine is set to send.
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
                  // The client's address is learnt from what it sends, even if that datagram is
                  // then dropped. Until it has sent something, datagrams from the server have
                  // nowhere to go and are discarded.
                  client = from;
                  haveClient = true;
               }
               // Draws lie in [0, 1), so a loss of 0 drops nothing. At 0.05 one datagram in twenty
               // is lost on average in each direction, and a datagram and its answer both get
               // through about 90% of the time (0.95 * 0.95).
               if (unit(rng) < mLoss)
                  continue;
               if (i == 0)
                  sendto(mBack, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&server), sizeof(server));
               else if (haveClient)
                  sendto(mFront, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&client), sizeof(client));
            }
         }
      }

      U16 mServerPort;
      double mLoss;
      int mFront = -1, mBack = -1;
      // Atomic because the destructor sets it on one thread while run reads it on another.
      std::atomic<bool> mStop{false};
      std::thread mThread;
   };

   // The defaults stand for a run that never connected: zero rates and not complete, which main
   // prints as incomplete.
   struct Result
   {
      double messagesPerSecond = 0;
      double roundTripMs = 0;
      bool complete = false;
   };

   // ---- the engine's connections

   U32 gReceived = 0;       // ordered messages the server handled
   // Plain counters are enough: messages are handled inside engineStep, on the thread that also
   // reads the counts, and the proxy's thread never touches them.
   U32 gEchoes = 0;         // echoes the client handled

   // Adds only a flag, which runEngine polls to learn that the connection is up.
   class BenchConnection : public NetConnection
   {
      typedef NetConnection Parent;

   public:
      DECLARE_CONOBJECT(BenchConnection);
      bool established = false;
      void onEstablished(bool) override { established = true; }
   };
   IMPLEMENT_CONOBJECT(BenchConnection);
   NET_CONNECTION_REMOTE_CREATION(BenchConnection);

   // One class serves as plain message, echo request and echo; handle tells them apart by the end
   // it runs on and by mEcho.
   class BenchMessage : public NetEvent
   {
      typedef NetEvent Parent;

   public:
      BenchMessage() = default;
      BenchMessage(U32 value, bool echo) : mValue(value), mEcho(echo) {}
      DECLARE_CONOBJECT(BenchMessage);
      void packInto(NetConnection*, BitStream* s) override
      {
         // 33 bits in all. unpackFrom must read the same fields in the same order and widths, or
         // everything after them in the stream would be misread.
         s->packUInt(mValue, 32);
         s->packBool(mEcho);
      }
      void unpackFrom(NetConnection*, BitStream* s) override
      {
         mValue = s->unpackUInt(32);
         mEcho = s->unpackBool();
      }
      void handle(NetConnection* connection) override
      {
         // True at the client's end, where the only messages that arrive are echoes.
         if (connection->isConnectionToServer())
            gEchoes++;
         else
         {
            gReceived++;
            // The answer carries the same value with mEcho false. The request itself has also been
            // counted in gReceived, which no longer matters once the throughput figure is taken.
            if (mEcho)
               connection->queueEvent(new BenchMessage(mValue, false));
         }
      }
      U32 mValue = 0;
      bool mEcho = false;
   };
   // Both directions must be allowed, since requests go to the server and echoes come back to the
   // client.
   IMPLEMENT_CO_NETEVENT(BenchMessage, NetEvent::ToAnySide);

   // Installed by main as the hook for platform events. Packets go straight to the network
   // interface without passing through an event queue; other event types are ignored, as is a
   // packet that comes while no interface exists.
   void routePacket(const void* record)
   {
      if (static_cast<const EventHeader*>(record)->type == EVT_PACKET_RECEIVE && gNetInterface)
         gNetInterface->processPacket(static_cast<const PacketEventData*>(record));
   }

   // One pass of the main loop's network work on the real clock.
   void engineStep(Clock::time_point& last)
   {
      Clock::time_point now = Clock::now();
      U32 elapsed = U32(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
      // Moves last by the whole milliseconds counted, so the remainder carries over: after 2.7 ms,
      // elapsed is 2 and 0.7 ms waits for the next pass. Setting last to now would lose it, and
      // since busy polling makes many passes shorter than 1 ms, simulated time would hardly move.
      if (elapsed)
         last += std::chrono::milliseconds(elapsed);
      // Arrived datagrams are handled first, so the pumps below can already send what those
      // messages caused, such as an echo. Both ends live in this process, so one pass pumps both
      // directions.
      Sockets::pollDatagrams();
      Platform::advanceFrameClock(elapsed);
      NetConnection::pumpConnectionsToClients();
      Sim::advanceBy(elapsed);
      NetConnection::pumpConnectionsToServer();
      gNetInterface->checkConnectionTimers();
   }

   // Connects through a proxy, times a burst of messages, then times single round trips. Every
   // wait has a deadline, so a stalled connection ends in an incomplete result and not in a hang.
   Result runEngine(double loss, U32 messageCount, U32 roundTrips)
   {
      Result result;
      Sim::startSim();
      // Any free port will do, since the proxy is told which one it became.
      Sockets::openDatagramPort(0);
      LossyProxy proxy(Sockets::getDatagramPort(), loss);
      BenchConnection* client = new BenchConnection;
      client->addToSim();
      char address[64];
      // The client is pointed at the proxy, not at the server's port, so all its traffic passes
      // through the loss.
      std::snprintf(address, sizeof(address), "IP:127.0.0.1:%u", proxy.frontPort());
      client->connect(address);
      Clock::time_point last = Clock::now();
      Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
      // Becomes null if the connection object is deleted while the steps run, for instance when
      // connecting fails. It is tested before client is read, as the raw pointer would then
      // dangle.
      SimObjectPtr<BenchConnection> hold(client);
      while (hold && !client->established && Clock::now() < deadline)
         engineStep(last);
      if (!hold || !client->established)
      {
         Sim::stopSim();
         return result;
      }

      // The counter is global and still holds the count of the previous loss level.
      gReceived = 0;
      // Started before the messages are queued, so queueing them is part of the measured time, as
      // it is for ENet.
      Clock::time_point start = Clock::now();
      for (U32 i = 0; i < messageCount; i++)
         client->queueEvent(new BenchMessage(i, false));
      // This one deadline covers both the burst and the round trips after it.
      deadline = Clock::now() + std::chrono::seconds(60);
      while (gReceived < messageCount && Clock::now() < deadline)
         engineStep(last);
      // Uses the number that actually arrived, so a burst cut off by the deadline still gives a
      // rate for the time it ran.
      result.messagesPerSecond = gReceived / secondsSince(start);
      bool throughputDone = gReceived >= messageCount;

      double total = 0;
      U32 done = 0;
      // Only one request is under way at a time, so the figure is latency without waiting behind
      // other messages.
      for (; done < roundTrips && Clock::now() < deadline; done++)
      {
         // gEchoes is never reset; an echo is recognised by the count moving on from its value
         // before the send.
         U32 before = gEchoes;
         Clock::time_point sent = Clock::now();
         client->queueEvent(new BenchMessage(done, true));
         while (gEchoes == before && Clock::now() < deadline)
            engineStep(last);
         total += secondsSince(sent);
      }
      // The mean in milliseconds: 40 trips taking 1.2 s in total give 30 ms. With no trips done,
      // it stays 0.
      result.roundTripMs = done ? total * 1000.0 / done : 0;
      result.complete = throughputDone && done == roundTrips;
      Sim::stopSim();
      return result;
   }

   // ---- ENet: reliable packets on one sequenced channel

   Result runEnet(double loss, U32 messageCount, U32 roundTrips)
   {
      Result result;
      ENetAddress serverAddress;
      enet_address_set_host(&serverAddress, "127.0.0.1");
      serverAddress.port = 0;
      // One peer and one channel, so all messages share a single order as the engine's do. The two
      // zeros leave bandwidth unlimited in both directions.
      ENetHost* server = enet_host_create(&serverAddress, 1, 1, 0, 0);
      ENetAddress bound;
      if (!server)
         return result;
      {
         sockaddr_in a{};
         socklen_t length = sizeof(a);
         // The host was created on port 0, so the real port is read back from its socket.
         getsockname(server->socket, reinterpret_cast<sockaddr*>(&a), &length);
         bound.port = ntohs(a.sin_port);
      }
      LossyProxy proxy(bound.port, loss);
      // Without an address the host only makes outgoing connections.
      ENetHost* clientHost = enet_host_create(nullptr, 1, 1, 0, 0);
      ENetAddress proxyAddress;
      enet_address_set_host(&proxyAddress, "127.0.0.1");
      proxyAddress.port = proxy.frontPort();
      ENetPeer* peer = enet_host_connect(clientHost, &proxyAddress, 1, 0);

      U32 received = 0, echoes = 0;
      bool connected = false;
      // The counterpart of engineStep: takes all waiting events from both hosts with a timeout of
      // 0, so it never blocks and the caller keeps polling.
      auto service = [&]() {
         ENetEvent event;
         while (enet_host_service(server, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
               received++;
               // A message is four bytes of value and one flag byte. A set flag asks for an echo,
               // which is sent back with the flag cleared.
               if (event.packet->dataLength == 5 && event.packet->data[4])
               {
                  U8 reply[5];
                  std::memcpy(reply, event.packet->data, 4);
                  reply[4] = 0;
                  enet_peer_send(event.peer, 0, enet_packet_create(reply, 5, ENET_PACKET_FLAG_RELIABLE));
               }
               // A received packet belongs to the receiver and must be destroyed here, while one
               // queued by enet_peer_send is freed by ENet.
               enet_packet_destroy(event.packet);
            }
         while (enet_host_service(clientHost, &event, 0) > 0)
         {
            // Only the client's view of the connection counts; the server's own connect event is
            // passed over.
            if (event.type == ENET_EVENT_TYPE_CONNECT)
               connected = true;
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
               echoes++;
               enet_packet_destroy(event.packet);
            }
         }
      };
      Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
      while (!connected && Clock::now() < deadline)
         service();
      // Without a connection the measurements are skipped, but the peer and both hosts are still
      // released below.
      if (connected)
      {
         Clock::time_point start = Clock::now();
         for (U32 i = 0; i < messageCount; i++)
         {
            U8 data[5];
            // The value is copied in the machine's own byte order, which is fine as both ends run
            // in this process.
            std::memcpy(data, &i, 4);
            data[4] = 0;
            enet_peer_send(peer, 0, enet_packet_create(data, 5, ENET_PACKET_FLAG_RELIABLE));
         }
         deadline = Clock::now() + std::chrono::seconds(60);
         while (received < messageCount && Clock::now() < deadline)
            service();
         result.messagesPerSecond = received / secondsSince(start);
         bool throughputDone = received >= messageCount;

         double total = 0;
         U32 done = 0;
         for (; done < roundTrips && Clock::now() < deadline; done++)
         {
            U32 before = echoes;
            U8 data[5];
            std::memcpy(data, &done, 4);
            // Asks the server for an echo, like the true passed to BenchMessage in runEngine.
            data[4] = 1;
            Clock::time_point sent = Clock::now();
            enet_peer_send(peer, 0, enet_packet_create(data, 5, ENET_PACKET_FLAG_RELIABLE));
            while (echoes == before && Clock::now() < deadline)
               service();
            total += secondsSince(sent);
         }
         result.roundTripMs = done ? total * 1000.0 / done : 0;
         result.complete = throughputDone && done == roundTrips;
      }
      // Drops the peer at once without telling the other side, which is enough because both hosts
      // are destroyed next.
      enet_peer_reset(peer);
      enet_host_destroy(clientHost);
      enet_host_destroy(server);
      return result;
   }
}

int main()
{
   // The services are started in this order and taken down in reverse at the end of main.
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sockets::startup();
   Sockets::GameHooks hooks;
   // Must be in place before the first run, as arriving packets reach the connections only through
   // this hook.
   hooks.queueEvent = routePacket;
   Sockets::setGameHooks(hooks);
   // These settings cap the engine's throughput: 32 packets of 450 bytes are 14,400 bytes a
   // second, and at 33 bits a message that is at most about 3,490 messages a second before any
   // headers.
   Con::writeIntVariable("pref::Net::PacketRateToServer", 32);
   Con::writeIntVariable("pref::Net::PacketRateToClient", 32);
   Con::writeIntVariable("pref::Net::PacketSize", 450);
   // The server trusts its one client: what a host may send is not the
   // measure here.
   Con::writeIntVariable("pref::Net::MaxClientEventsPerSecond", NetConnection::MaxClientEventsPerSecondLimit);
   Con::writeIntVariable("pref::Net::MaxClientBytesPerSecond", NetConnection::MaxClientBytesPerSecondLimit);
   enet_initialize();

   const U32 messages = 4000;
   const U32 roundTrips = 40;
   std::printf("reliable ordered messages over 127.0.0.1 (%u messages of 4 bytes, %u round trips)\n", messages,
               roundTrips);
   std::printf("%-6s %-22s %14s %14s %12s %12s %10s %10s\n", "loss", "", "velmira msg/s", "enet msg/s",
               "msg/s ratio", "velmira rtt", "enet rtt", "rtt ratio");
   // Each level runs the engine first and then ENet, each with a proxy of its own, so the two
   // never compete for the processor.
   for (double loss : {0.0, 0.05})
   {
      Result ours = runEngine(loss, messages, roundTrips);
      Result peer = runEnet(loss, messages, roundTrips);
      // Above 1 the message ratio favours the engine, while the round-trip ratio favours ENet. A
      // ratio whose ENet figure is 0 prints as 0 instead of dividing by it.
      std::printf("%3.0f%%   %-22s %14.0f %14.0f %12.3f %10.2fms %8.2fms %10.2f\n", loss * 100.0,
                  ours.complete && peer.complete ? "" : "(incomplete)", ours.messagesPerSecond,
                  peer.messagesPerSecond, peer.messagesPerSecond > 0 ? ours.messagesPerSecond / peer.messagesPerSecond : 0.0,
                  ours.roundTripMs, peer.roundTripMs, peer.roundTripMs > 0 ? ours.roundTripMs / peer.roundTripMs : 0.0);
   }
   enet_deinitialize();
   // Takes routePacket out before the sockets are shut down, so no late packet is passed on.
   Sockets::setGameHooks(Sockets::GameHooks());
   Sockets::shutdown();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
