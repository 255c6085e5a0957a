// Helpers of the connection tests: a connection class that records what it
// hears, three event classes (one per guarantee), and one step of the main
// loop's network work driven by a frame clock the test advances.
#pragma once

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"
#include "sim/netInterface.h"

#include <string>
#include <vector>

namespace nettest
{
   // Everything a TestConnection heard, kept outside the object so that a
   // test can read it after the connection was deleted.
   struct ConnectionLog
   {
      std::vector<std::string> calls;      // "established 1", "timedOut", ...
      std::vector<U32> ordered;            // values of ordered events handled
      std::vector<U32> unordered;
      U32 delivered = 0;                   // onDelivered(true) of sent events
      U32 lost = 0;                        // onDelivered(false)
      std::vector<U32> lostValues;
      std::vector<U32> orderedDelivered;   // ordered values in report order
      std::string lastPacketError;
      U32 ackDelivered = 0;                // the protocol's reports
      U32 ackLost = 0;
   };

   ConnectionLog& connectionLog(NetConnection* connection);
   // Logs of every connection created since the last reset, by object id.
   void resetConnectionLogs();
   ConnectionLog& logOf(SimId id);
   // Ids of TestConnection objects constructed since the last reset.
   const std::vector<NetConnection*>& constructedConnections();

   class TestConnection : public NetConnection
   {
      typedef NetConnection Parent;

   public:
      TestConnection();
      DECLARE_CONOBJECT(TestConnection);

      void onTimedOut() override;
      void onConnectAttemptTimedOut() override;
      void onDropped(const char* reason) override;
      void onConnectRefused(const char* reason) override;
      void onEstablished(bool initiator) override;
      void onAcceptRefused(const char* reason) override;
      void onPacketError(const char* text) override;
      void onAckResult(bool delivered) override;

      // Test access to the protocol state.
      using NetConnection::mCurRate;
      using NetConnection::mMaxRate;
      using NetConnection::mSendCredit;
      using NetConnection::mLastSendTime;
   };

   // A connection class that a remote request may not create.
   class LocalOnlyConnection : public NetConnection
   {
      typedef NetConnection Parent;

   public:
      LocalOnlyConnection();
      DECLARE_CONOBJECT(LocalOnlyConnection);
      static U32 constructed;
   };

   class TestEvent : public NetEvent
   {
      typedef NetEvent Parent;

   public:
      TestEvent() { live++; }
      TestEvent(U32 value, S32 guarantee)
      {
         live++;
         mValue = value;
         mGuarantee = guarantee;
      }
      DECLARE_CONOBJECT(TestEvent);

      void packInto(NetConnection*, BitStream* stream) override
      {
         stream->packUInt(U32(mGuarantee), 2);
         stream->packUInt(mValue, 32);
      }
      void unpackFrom(NetConnection* connection, BitStream* stream) override
      {
         mGuarantee = S32(stream->unpackUInt(2));
         mValue = stream->unpackUInt(32);
         if (mGuarantee > GuaranteeNone)
            connection->setLastError("TestEvent: bad guarantee");
      }
      void handle(NetConnection* connection) override;
      void onDelivered(NetConnection* connection, bool delivered) override;

      U32 mValue = 0;
      static S32 live;   // TestEvent objects alive
      // Handling an event of this value deletes its connection (~0u: none).
      static U32 disposeAt;
      TestEvent(const TestEvent&) = delete;
      ~TestEvent() override;
   };

   // An event that may only arrive on a connection to a server.
   class ToClientEvent : public TestEvent
   {
      typedef TestEvent Parent;

   public:
      ToClientEvent() = default;
      ToClientEvent(U32 value) : TestEvent(value, GuaranteeOrdered) {}
      DECLARE_CONOBJECT(ToClientEvent);
   };

   // Dispatches datagrams straight to the net interface while alive.
   class DirectPacketRouting
   {
   public:
      DirectPacketRouting();
      ~DirectPacketRouting();
      DirectPacketRouting(const DirectPacketRouting&) = delete;
      DirectPacketRouting& operator=(const DirectPacketRouting&) = delete;
   };

   // One pass of the main loop's network work: datagrams in, frame clock
   // advanced, both pumps, sim time, timers.
   void netStep(U32 elapsedMs);

   // An address text for a port on 127.0.0.1.
   std::string loopbackAddress(U16 port);
   TransportAddress loopbackTransport(U16 port);
}
