/*
 * Records what connections and events hear during a test and moves the network by hand.
 * TestConnection and TestEvent callbacks write into logs keyed by object id, which outlive the
 * connection until resetConnectionLogs clears them. A test queues events, calls netStep to pass
 * time through polling, pumps, sim and timers, then reads the logs. While a DirectPacketRouting is
 * alive, received datagrams go straight to gNetInterface.
 */
#include "unit/net/netConnectionTestUtil.h"

#include <cstring>
#include <map>

namespace nettest
{
   namespace
   {
      std::map<SimId, ConnectionLog>& logs()
      {
         static std::map<SimId, ConnectionLog> theLogs;
         return theLogs;
      }
      std::vector<NetConnection*>& constructed()
      {
         static std::vector<NetConnection*> list;
         return list;
      }
      ConnectionLog gOrphanLog;
   }

   ConnectionLog& connectionLog(NetConnection* connection)
   {
      // A null connection or one whose id is still 0 shares the orphan log, so no entry appears
      // under id 0.
      if (!connection || !connection->getId())
         return gOrphanLog;
      // An id seen for the first time gets an empty log. Map nodes do not move, so the reference
      // holds until the reset, even after the connection is gone.
      return logs()[connection->getId()];
   }

   void resetConnectionLogs()
   {
      logs().clear();
      constructed().clear();
      gOrphanLog = ConnectionLog();
   }

   ConnectionLog& logOf(SimId id)
   {
      return logs()[id];
   }

   // Pointers are added by the constructor and not removed on deletion, so they may outlive their
   // objects.
   const std::vector<NetConnection*>& constructedConnections()
   {
      return constructed();
   }

   IMPLEMENT_CONOBJECT(TestConnection);
   NET_CONNECTION_REMOTE_CREATION(TestConnection);

   TestConnection::TestConnection()
   {
      constructed().push_back(this);
   }

   void TestConnection::onTimedOut()
   {
      connectionLog(this).calls.push_back("timedOut");
   }
   void TestConnection::onConnectAttemptTimedOut()
   {
      connectionLog(this).calls.push_back("attemptTimedOut");
   }
   void TestConnection::onDropped(const char* reason)
   {
      // An empty reason still leaves the space, giving "dropped "; a null reason must not be
      // passed.
      connectionLog(this).calls.push_back(std::string("dropped ") + reason);
   }
   void TestConnection::onConnectRefused(const char* reason)
   {
      connectionLog(this).calls.push_back(std::string("refused ") + reason);
   }
   void TestConnection::onEstablished(bool initiator)
   {
      connectionLog(this).calls.push_back(initiator ? "established 1" : "established 0");
   }
   void TestConnection::onAcceptRefused(const char* reason)
   {
      connectionLog(this).calls.push_back(std::string("acceptRefused ") + reason);
   }
   void TestConnection::onPacketError(const char* text)
   {
      connectionLog(this).lastPacketError = text;
   }

   void TestConnection::onAckResult(bool delivered)
   {
      ConnectionLog& log = connectionLog(this);
      (delivered ? log.ackDelivered : log.ackLost)++;
      Parent::onAckResult(delivered);
   }

   IMPLEMENT_CONOBJECT(LocalOnlyConnection);
   U32 LocalOnlyConnection::constructed = 0;
   LocalOnlyConnection::LocalOnlyConnection()
   {
      constructed++;
   }

   IMPLEMENT_CO_NETEVENT(TestEvent, NetEvent::ToAnySide);
   IMPLEMENT_CO_NETEVENT(ToClientEvent, NetEvent::ToClientOnly);

   S32 TestEvent::live = 0;
   U32 TestEvent::disposeAt = ~0u;

   TestEvent::~TestEvent()
   {
      live--;
   }

   void TestEvent::handle(NetConnection* connection)
   {
      ConnectionLog& log = connectionLog(connection);
      // Events with no guarantee land in the unordered list too.
      if (mGuarantee == GuaranteeOrdered)
         log.ordered.push_back(mValue);
      else
         log.unordered.push_back(mValue);
      // This comes last because the connection may be freed by it; the value is already logged by
      // then.
      if (mValue == disposeAt)
         connection->dispose();
   }

   void TestEvent::onDelivered(NetConnection* connection, bool delivered)
   {
      ConnectionLog& log = connectionLog(connection);
      if (delivered)
      {
         log.delivered++;
         if (mGuarantee == GuaranteeOrdered)
            log.orderedDelivered.push_back(mValue);
      }
      else
      {
         log.lost++;
         log.lostValues.push_back(mValue);
      }
   }

   namespace
   {
      void routePacket(const void* record)
      {
         const EventHeader* header = static_cast<const EventHeader*>(record);
         // Other event types, and packets that come while no interface exists, are dropped.
         if (header->type == EVT_PACKET_RECEIVE && gNetInterface)
            gNetInterface->processPacket(static_cast<const PacketEventData*>(record));
      }
   }

   DirectPacketRouting::DirectPacketRouting()
   {
      Sockets::GameHooks hooks;
      hooks.queueEvent = routePacket;
      Sockets::setGameHooks(hooks);
   }

   DirectPacketRouting::~DirectPacketRouting()
   {
      // Default hooks go in, not the ones set before the constructor ran, so two of these objects
      // do not nest.
      Sockets::setGameHooks(Sockets::GameHooks());
   }

   void netStep(U32 elapsedMs)
   {
      if (Sockets::isStarted())
         Sockets::pollDatagrams();
      // The frame clock moves before the pumps so that they see the elapsed time.
      Platform::advanceFrameClock(elapsedMs);
      NetConnection::pumpConnectionsToClients();
      if (Sim::isStarted())
         Sim::advanceBy(elapsedMs);
      NetConnection::pumpConnectionsToServer();
      if (gNetInterface)
         gNetInterface->checkConnectionTimers();
   }

   std::string loopbackAddress(U16 port)
   {
      return "IP:127.0.0.1:" + std::to_string(port);
   }

   TransportAddress loopbackTransport(U16 port)
   {
      TransportAddress a;
      // Zeroing first leaves net[1] and net[2] at 0, which completes 127.0.0.1.
      std::memset(&a, 0, sizeof(a));
      a.kind = TransportAddress::KindIP;
      a.net[0] = 127;
      a.net[3] = 1;
      a.port = port;
      return a;
   }
}
