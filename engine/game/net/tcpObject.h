// TCPObject: a line-oriented TCP connection for scripts. An object connects
// to an address or listens on a port, sends strings, and receives the
// incoming bytes cut into lines, each handed to its script method onLine.
// Every state change of the stream arrives as a script callback on the object
// (onDNSResolved, onDNSFailed, onConnected, onConnectFailed,
// onConnectRequest, onDisconnect).
//
// The socket work is the socket layer's (platform/platformNet.h); its stream
// events come back through the game object, whose handlers find the object
// by its socket handle in a table of 256 buckets (dispatchAcceptEvent,
// dispatchReceiveEvent, dispatchNotifyEvent).
//
// A listening object is a door of its own (console/hostLedger.h): each
// connection it is offered is a share of the peer's host, which holds at
// most $pref::Net::MaxConnectionsPerAddress of them at once and opens them
// at a bounded rate; past either, the connection is closed before the
// script hears of it. What a connection's bytes make the engine print is
// limited per kind and charged to its share.
#pragma once

#include "console/hostLedger.h"
#include "console/simObject.h"

struct ConnectedAcceptEventData;
struct ConnectedReceiveEventData;
struct ConnectedNotifyEventData;

class TCPObject : public SimObject
{
   typedef SimObject Parent;

public:
   enum State
   {
      Disconnected = 0,
      DNSResolved = 1,   // the host name was looked up; the connect is under way
      Connected = 2,
      Listening = 3,
   };

   enum
   {
      HandleBuckets = 256,
      // The longest line held while its end has not arrived. A longer line
      // is handed on in pieces of this size, so a peer that never ends its
      // line cannot make the object hold more.
      MaxPartialLine = 65536,
      // Connections a host's share may open each second at a listening
      // object, and the seconds of them at once: a browser fetching a page
      // and all it holds from a script's server fits.
      ListenOpensPerSecond = 16,
      ListenOpenBurstSeconds = 4,
   };

   TCPObject();
   ~TCPObject() override;

   DECLARE_CONOBJECT(TCPObject);

   // None, or one: a socket handle in decimal that the new object takes over.
   // Only the connection whose onConnectRequest is running can be taken, and
   // by one object; a connection nobody takes there is closed when the
   // callback returns.
   bool acceptArguments(S32 argc, const char** argv) override;
   // Links a namespace of the object's name under the class's and files the
   // object in "TCPGroup".
   bool onAdd() override;
   void onRemove() override;

   // ---- virtual operations (stream events and received lines)
   // Cuts one line from the bytes; returns how many were used (at least one
   // when count is above 0).
   virtual U32 onReceive(const U8* bytes, U32 count);
   // One received line: the script's onLine.
   virtual bool onLine(const char* line);
   virtual void onDNSResolved();
   virtual void onDNSFailed();
   virtual void onConnected();
   virtual void onConnectFailed();
   virtual void onConnectRequest(const TransportAddress& peer, S32 newHandle);
   // The peer closed the stream: a pending partial line is delivered first.
   virtual void onDisconnect();

   // ---- script operations
   void connect(const char* addressText);
   void listen(U16 port);
   // Sends the bytes, or keeps what the socket cannot take now to send in
   // order as it drains. False when they cannot be sent: no connection, or
   // more would wait than the socket layer allows (a console error; none of
   // the bytes is sent).
   bool send(const U8* bytes, U32 count);
   // Closes the stream, if any; the object leaves the handle table.
   void disconnect();

   S32 getHandle() const { return mHandle; }
   // The share of its peer's host a connection taken from a listening
   // object holds (none otherwise).
   const HostLedger::Share& share() const { return mShare; }
   U32 getState() const { return mState; }
   U32 getPartialLineLength() const { return mPartialLength; }

   // The newest object holding the handle, or null.
   static TCPObject* findByHandle(S32 handle);

   // ---- the game object's stream-event handlers
   static void dispatchAcceptEvent(const ConnectedAcceptEventData* event);
   static void dispatchReceiveEvent(const ConnectedReceiveEventData* event);
   static void dispatchNotifyEvent(const ConnectedNotifyEventData* event);

protected:
   // Cuts one line the way onReceive does: up to the first "\n" or 0 byte,
   // one "\r" before it dropped, joined to a pending partial line; bytes
   // without a line end are kept as the partial line. Returns the bytes used.
   U32 cutLine(const U8* bytes, U32 count);

   // The partial line is handed out and taken back whole (the HTTP object
   // sets it aside while it reads a chunk-size line). The buffer holds
   // length + 1 bytes; null when there is none.
   void takePartialLine(U8** buffer, U32* length);
   void restorePartialLine(U8* buffer, U32 length);
   bool hasPartialLine() const { return mPartial != nullptr; }
   // Hands a pending partial line to onLine.
   void deliverPartialLine();

   // Calls a script callback with no arguments beyond the object.
   void callScript(const char* method);

   void setState(U32 state) { mState = state; }

private:
   // Leaves the handle table, stores the handle and enters the table again
   // (an object with no handle stays out).
   void takeHandle(S32 handle);
   void leaveHandleTable();
   // Forgets the handle of a stream the socket layer has already closed.
   void dropClosedHandle();

   S32 mHandle;
   // Counts the handles taken: a new stream may get the number of the one
   // closed just before it.
   U32 mHandleSerial;
   TCPObject* mNext;   // next object in the same bucket
   U32 mState;
   U8* mPartial;
   U32 mPartialLength;
   bool mOverlongLine;   // the line being received is handed on in pieces
   // A connection taken from a listening object: its peer and its share.
   TransportAddress mPeer;
   HostLedger::Share mShare;
};
