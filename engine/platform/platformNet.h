// The socket layer: the engine's one contact with the system's network
// stack. It owns the datagram socket that carries all connection and query
// traffic, opens and feeds stream sockets for the script TCP objects and the
// telnet services, turns socket notices and host-name look-ups into event
// records posted to the game, and converts addresses to and from text.
//
// Sockets are non-blocking POSIX sockets. Notices (data arrived, connection
// accepted, connect finished, peer closed) are found by polling once per
// main-loop pass (`Sockets::processNotices`); host-name look-ups run on a
// worker thread and their answers are taken in order by the same poll, so
// every event is posted on the main thread.
#pragma once

#include "platform/types.h"

// A network address, 16 bytes, stored byte for byte in packet events and
// journals.
struct TransportAddress
{
   enum Kind
   {
      KindIP = 0,
      KindIPX = 1,
   };

   U32 kind;     // KindIP or KindIPX
   U8 net[4];    // IP: the IPv4 address in network order; IPX: network number
   U8 node[6];   // IPX node number; ignored for IP
   U16 port;     // host byte order
};
static_assert(sizeof(TransportAddress) == 16, "TransportAddress is 16 bytes");

// Result of socket operations; the numbers are recorded in journals.
enum class SocketStatus : S32
{
   Ok = 0,
   WouldBlock = 3,
   InvalidHandle = 4,
   Failed = 5,
};

// State carried by a stream notify event.
enum class StreamState : U32
{
   DNSResolved = 0,     // the host look-up of a connect finished; the connect is under way
   DNSFailed = 1,       // the host look-up failed; the socket is closed
   Connected = 2,
   ConnectFailed = 3,   // the stream connect failed; the socket is closed
   Disconnected = 4,    // the peer closed the stream
};

namespace Sockets
{
   enum
   {
      DefaultPort = 28000,
      MaxDatagramSize = 1500,   // bytes of one datagram or one stream receive
      MaxAddressText = 256,     // formatAddress writes at most this much
      // Output one stream may have waiting for its socket to take it.
      MaxWaitingOutput = 64 << 20,
      // Accepted connections announced to the game and not yet claimed or
      // closed; further ones are closed as they arrive.
      MaxOfferedConnections = 64,
   };

   // What the layer needs of the game object: its event queue and its
   // journal. Unset hooks go to the game object (gGame); tests install their
   // own to watch the events.
   struct GameHooks
   {
      // Appends a copy of an event record (size from its header) to the
      // game's queue; may be called on any thread.
      void (*queueEvent)(const void* record) = nullptr;
      // 0 none, 1 recording, 2 playing.
      S32 (*journalMode)() = nullptr;
      bool (*journalReadU32)(U32* value) = nullptr;
      void (*journalWriteU32)(U32 value) = nullptr;
   };
   void setGameHooks(const GameHooks& hooks);
   const GameHooks& gameHooks();
   // Posts an event record (platform/event.h) to the game's queue; dropped
   // when there is no game object and no hook.
   void postEvent(const void* record);

   // ---- start and stop
   // Prepares the layer; false when the network cannot be used.
   bool startup();
   // Cancels pending look-ups, stops watching streams and closes both
   // datagram sockets. Stream sockets still open stay with their owners.
   void shutdown();
   bool isStarted();

   // ---- addresses
   // "IP:a.b.c.d:port", "a.b.c.d", "host:port", "broadcast:port",
   // "IPX:broadcast[:port]", "IPX:nnnnnnnn:nnnnnnnnnnnn[:port]". A host name
   // is looked up, blocking. False when the text cannot be used.
   bool parseAddress(const char* text, TransportAddress* address);
   // The port a text names: a whole number from 0 to 65535, read as its
   // value ("7e3" is 7000). False for anything else (nothing wraps).
   bool readPort(const char* text, U16* port);
   // Writes at most size bytes (MaxAddressText is always enough).
   void formatAddress(const TransportAddress& address, char* out, U32 size = MaxAddressText);
   bool compareAddresses(const TransportAddress& a, const TransportAddress& b);

   // ---- datagrams
   // (Re)opens the datagram socket; port 0 lets the system choose. True when
   // a datagram socket is open afterwards.
   bool openDatagramPort(U16 port);
   // The own datagram port: the one last asked for, or the port the system
   // chose when 0 was asked for and the socket opened.
   U16 getDatagramPort();
   // Posts one packet event per waiting datagram; once per main-loop pass.
   void pollDatagrams();
   SocketStatus sendDatagram(const TransportAddress& address, const U8* bytes, U32 length);

   // ---- stream sockets, direct (telnet console and debugger)
   S32 openStreamSocket();
   SocketStatus bindToPort(S32 handle, U16 port);
   SocketStatus startListening(S32 handle, S32 backlog);
   // A non-blocking stream socket listening on the port; -1 when the port
   // cannot be bound or listened on (listening on an unbound socket would
   // take some other port nobody knows of).
   S32 openListener(U16 port, S32 backlog);
   SocketStatus setBlockingMode(S32 handle, bool blocking);
   SocketStatus setBufferSizes(S32 handle, S32 size);
   SocketStatus setBroadcast(S32 handle, bool on);
   // -1 when no connection could be accepted.
   S32 acceptConnection(S32 listenHandle, TransportAddress* peer);
   SocketStatus sendStream(S32 handle, const U8* bytes, U32 length);
   // Sends what the socket takes now; *sent is the number of bytes taken
   // (0 with WouldBlock when its buffer is full).
   SocketStatus sendStreamSome(S32 handle, const U8* bytes, U32 length, U32* sent);
   // True when a descriptor numbered handle leaves fewer than reserve
   // descriptors of the process's limit free (descriptors are numbered
   // from the lowest free one up).
   bool nearDescriptorLimit(S32 handle, U32 reserve);
   // One receive of at most size bytes; *count is the system's answer (0 when
   // the peer closed, -1 on failure).
   SocketStatus receiveStream(S32 handle, U8* buffer, U32 size, S32* count);
   SocketStatus closeHandle(S32 handle);
   SocketStatus lastError();

   // ---- stream sockets, journaled (script TCP objects); notices arrive as
   // events through processNotices
   S32 openListenPort(U16 port);
   S32 openConnectTo(const char* addressText);
   // Sends on a stream of this layer: what the socket does not take now
   // waits, in order, and goes out as the socket drains (also bytes sent
   // while the connect is under way). WouldBlock when the bytes would take
   // the stream's waiting output past MaxWaitingOutput: then none of them
   // is sent.
   SocketStatus sendToConnection(S32 handle, const U8* bytes, U32 length);
   // Closes a stream. Output still waiting is sent first (the socket then
   // closes by itself; no more notices come for it).
   void closeConnection(S32 handle);
   // Bytes waiting to be sent on a stream.
   U32 waitingOutput(S32 handle);
   // An accepted connection (announced by an accept event) is taken by an
   // owner; false when the handle is no such connection.
   bool claimConnection(S32 handle);
   U32 offeredConnectionCount();

   // Delivers the stream notices and finished host look-ups as events, in
   // arrival order; once per main-loop pass (where the window messages are
   // pumped).
   void processNotices();
}
