// NetEvent: a small object one end of a connection sends to the other. Each
// concrete event class writes and reads its own data (packInto, unpackFrom)
// and says what happens when it arrives (handle). A connection queues events
// and writes as many as fit into each data packet, with one of three
// delivery guarantees:
//
//    GuaranteeOrdered    exactly once, handled in queueing order
//    GuaranteeUnordered  exactly once (sent again when lost), handled on arrival
//    GuaranteeNone       sent once; onDelivered(false) when its packet is lost
//
// Event classes are declared with DECLARE_CONOBJECT and IMPLEMENT_CO_NETEVENT
// (console/consoleObject.h) with their direction (NetEvent::Direction).
// Events are reference counted: the creator hands a new event to
// NetConnection::queueEvent and keeps no reference of its own.
#pragma once

#include "console/consoleObject.h"

class BitStream;
class NetConnection;

class NetEvent : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   enum Guarantee
   {
      GuaranteeOrdered = 0,
      GuaranteeUnordered = 1,
      GuaranteeNone = 2,
   };

   // Which connections an event class may arrive on.
   enum Direction
   {
      ToAnySide = 0,
      ToClientOnly = 1,   // only on a connection opened by this side (to a server)
      ToServerOnly = 2,   // only on a connection opened by the peer
   };

   NetEvent() = default;
   ~NetEvent() override = default;

   void incRef() { mRefCount++; }
   // Deletes the event when the last reference goes.
   void decRef()
   {
      if (--mRefCount <= 0)
         delete this;
   }
   S32 getRefCount() const { return mRefCount; }

   // ---- virtual operations
   virtual void recordTo(NetConnection* connection, BitStream* stream) { (void)connection, (void)stream; }
   virtual void packInto(NetConnection* connection, BitStream* stream) = 0;
   // May set the connection's last error text to reject the packet.
   virtual void unpackFrom(NetConnection* connection, BitStream* stream) = 0;
   virtual void handle(NetConnection* connection) = 0;
   virtual void onSent(NetConnection* connection) { (void)connection; }
   // The event's packet was acknowledged (true) or, for GuaranteeNone,
   // lost (false).
   virtual void onDelivered(NetConnection* connection, bool delivered) { (void)connection, (void)delivered; }
   // How many events a received guaranteed event counts as against its
   // sender's allowance; asked once, as it arrives, before it is handled.
   virtual U32 countAgainstSender(NetConnection* connection)
   {
      (void)connection;
      return 1;
   }

   S32 mGuarantee = GuaranteeOrdered;
   U32 mSourceId = 0;   // on a received event: the id of the connection it came on

private:
   S32 mRefCount = 0;
};

// One event queued, in flight or waiting to be handled.
struct NetEventNote
{
   NetEvent* event;
   S32 sequence;   // -1 for unordered events
   // The share (console/hostLedger.h) of the client whose packet the server
   // was handling when the event was queued (a relay's line is its
   // sender's doing), or 0: the program's own.
   U32 cause;
   NetEventNote* next;

   // Notes come from one process-wide pool; its memory goes back when no
   // note is live.
   static NetEventNote* allocate();
   static void release(NetEventNote* note);
   static U32 liveCount();
   static U32 poolBlockCount();
};
