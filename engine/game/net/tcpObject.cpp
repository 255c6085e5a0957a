// TCPObject: script TCP connections, their line cutting and the routing of
// the socket layer's stream events to them.
#include "game/net/tcpObject.h"

#include "console/console.h"
#include "console/remoteLineScope.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platformMemory.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "sim/netInterface.h"

#include <cstring>
#include <optional>
#include <string>

IMPLEMENT_CONOBJECT(TCPObject);

namespace
{
   // Objects by socket handle: the handle's low 8 bits pick the bucket,
   // each a list of objects, newest first.
   TCPObject* gHandleTable[TCPObject::HandleBuckets];

   U32 bucketOf(S32 handle)
   {
      return U32(handle) & (TCPObject::HandleBuckets - 1);
   }

   // The accepted connection whose onConnectRequest is running: the only
   // handle a new object may take as its creation argument, and only once.
   S32 gOfferedHandle = -1;
   bool gOfferTaken = false;
   // Its peer and its share of the peer's host, which the object that
   // takes it takes over.
   TransportAddress gOfferedPeer = {};
   HostLedger::Share* gOfferedShare = nullptr;

   // Null when a connection from peer may be offered to the script (its
   // share taken); else why not.
   const char* admitOffer(const TransportAddress& peer, HostLedger::Share& share)
   {
      if (const char* refused = HostLedger::open(peer, HostLedger::ScriptListener,
                                                 HostLedger::Allowance{F64(TCPObject::ListenOpensPerSecond),
                                                                       F64(TCPObject::ListenOpenBurstSeconds)}))
         return refused;
      if (HostLedger::heldShares(peer, HostLedger::ScriptListener) >= NetInterface::getMaxConnectionsPerAddress())
         return "too many connections from that address";
      return share.take(peer, HostLedger::ScriptListener);
   }

   // A creation argument that is exactly a decimal integer.
   bool parseHandle(const char* text, S32* handle)
   {
      if (!text || !*text)
         return false;
      const char* p = text;
      if (*p == '-')
         p++;
      if (!*p)
         return false;
      S64 value = 0;
      for (; *p; p++)
      {
         if (*p < '0' || *p > '9' || value > 0x7fffffff)
            return false;
         value = value * 10 + (*p - '0');
      }
      if (text[0] == '-')
         value = -value;
      if (value > 0x7fffffff || value < -0x7fffffffLL - 1)
         return false;
      *handle = S32(value);
      return true;
   }
}

TCPObject::TCPObject()
   : mHandle(-1), mHandleSerial(0), mNext(nullptr), mState(Disconnected), mPartial(nullptr), mPartialLength(0),
     mOverlongLine(false), mPeer()
{
}

TCPObject::~TCPObject()
{
   disconnect();
   V_FREE(mPartial);
   mPartial = nullptr;
}

bool TCPObject::acceptArguments(S32 argc, const char** argv)
{
   if (argc == 0)
      return true;
   if (argc == 1)
   {
      // Only a connection just announced by onConnectRequest and not taken
      // by another object: any other number could be a socket (or file)
      // that belongs to something else, which the object would then use and
      // close.
      S32 handle = -1;
      if (!parseHandle(argv[0], &handle) || handle == -1 || handle != gOfferedHandle || gOfferTaken)
      {
         Con::error("TCPObject - '%s' is not a connection offered by onConnectRequest (or it was taken already).",
                    argv[0]);
         return false;
      }
      gOfferTaken = true;
      Sockets::claimConnection(handle);
      takeHandle(handle);
      mPeer = gOfferedPeer;
      if (gOfferedShare)
         mShare.moveFrom(*gOfferedShare);
      return true;
   }
   Con::error("TCPObject - takes at most one creation argument, a socket handle; %d were given.", argc);
   return false;
}

bool TCPObject::onAdd()
{
   if (!Parent::onAdd())
      return false;

   // Callbacks may be written for the object's name: its namespace sits
   // between the object and its class.
   InternedString name = getName();
   if (name && name[0])
   {
      Con::namespaceByName(gStringTable->intern(getClassName()));
      Con::namespaceByName(name);
      if (Con::linkParentByName(getClassName(), name))
         setNamespace(Con::namespaceByName(name));
   }

   if (SimGroup* group = Sim::tcpGroup())
      group->addObject(this);
   return true;
}

void TCPObject::onRemove()
{
   // An object on its way out gets no more stream events.
   disconnect();
   Parent::onRemove();
}

// ---------------------------------------------------------------------------
// The handle table

TCPObject* TCPObject::findByHandle(S32 handle)
{
   if (handle == -1)
      return nullptr;
   for (TCPObject* walk = gHandleTable[bucketOf(handle)]; walk; walk = walk->mNext)
      if (walk->mHandle == handle)
         return walk;
   return nullptr;
}

void TCPObject::leaveHandleTable()
{
   if (mHandle == -1)
      return;
   for (TCPObject** link = &gHandleTable[bucketOf(mHandle)]; *link; link = &(*link)->mNext)
   {
      if (*link == this)
      {
         *link = mNext;
         break;
      }
   }
   mNext = nullptr;
}

void TCPObject::takeHandle(S32 handle)
{
   leaveHandleTable();
   mHandle = handle;
   mHandleSerial++;
   // A failed connect or listen gives no handle: nothing can arrive for it.
   if (handle == -1)
      return;
   U32 bucket = bucketOf(handle);
   mNext = gHandleTable[bucket];
   gHandleTable[bucket] = this;
}

void TCPObject::dropClosedHandle()
{
   leaveHandleTable();
   mHandle = -1;
   mHandleSerial++;
   // The connection is over: its share is left to its host.
   mShare.release();
}

// ---------------------------------------------------------------------------
// Script operations

void TCPObject::connect(const char* addressText)
{
   // A stream still held is closed first; it would stay open, unreachable.
   disconnect();
   takeHandle(Sockets::openConnectTo(addressText));
}

void TCPObject::listen(U16 port)
{
   disconnect();
   mState = Listening;
   takeHandle(Sockets::openListenPort(port));
}

bool TCPObject::send(const U8* bytes, U32 count)
{
   SocketStatus status = Sockets::sendToConnection(mHandle, bytes, count);
   if (status == SocketStatus::WouldBlock)
   {
      Con::error("TCPObject::send - %u bytes would pass the %u bytes that may wait to be sent on this connection; "
                 "none of them was sent.",
                 count, U32(Sockets::MaxWaitingOutput));
      return false;
   }
   return status == SocketStatus::Ok;
}

void TCPObject::disconnect()
{
   if (mHandle != -1)
      Sockets::closeConnection(mHandle);
   dropClosedHandle();
}

// ---------------------------------------------------------------------------
// Lines

void TCPObject::takePartialLine(U8** buffer, U32* length)
{
   *buffer = mPartial;
   *length = mPartialLength;
   mPartial = nullptr;
   mPartialLength = 0;
}

void TCPObject::restorePartialLine(U8* buffer, U32 length)
{
   V_FREE(mPartial);
   mPartial = buffer;
   mPartialLength = buffer ? length : 0;
}

void TCPObject::deliverPartialLine()
{
   if (!mPartial)
      return;
   U8* line;
   U32 length;
   takePartialLine(&line, &length);
   line[length] = 0;
   mOverlongLine = false;
   // The buffer is ours now: the callback may delete the object.
   onLine(reinterpret_cast<const char*>(line));
   V_FREE(line);
}

U32 TCPObject::cutLine(const U8* bytes, U32 count)
{
   if (!bytes || count == 0)
      return 0;

   U32 end = 0;
   while (end < count && bytes[end] != '\n' && bytes[end] != 0)
      end++;
   bool found = end < count;

   // A line that would outgrow the cap is handed on in pieces: the piece
   // that fills the buffer goes now, the rest follows.
   U32 room = MaxPartialLine - mPartialLength;
   bool overlong = end > room || (!found && end == room);
   if (overlong)
   {
      U32 take = room;
      U8* piece = static_cast<U8*>(V_REALLOC(mPartial, MaxPartialLine + 1));
      std::memcpy(piece + mPartialLength, bytes, take);
      piece[MaxPartialLine] = 0;
      mPartial = nullptr;
      mPartialLength = 0;
      if (!mOverlongLine)
         Con::warn("TCPObject::onReceive - a line longer than %d bytes arrived; it is delivered in parts.",
                   S32(MaxPartialLine));
      mOverlongLine = true;
      onLine(reinterpret_cast<const char*>(piece));
      V_FREE(piece);
      return take;
   }

   if (mPartial || !found)
   {
      U32 length = mPartialLength + end;
      mPartial = static_cast<U8*>(V_REALLOC(mPartial, length + 1));
      std::memcpy(mPartial + mPartialLength, bytes, end);
      mPartialLength = length;
      mPartial[length] = 0;
      if (!found)
         return count;

      U8* line;
      takePartialLine(&line, &length);
      if (length > 0 && line[length - 1] == '\r')
         line[--length] = 0;
      mOverlongLine = false;
      onLine(reinterpret_cast<const char*>(line));
      V_FREE(line);
      return end + 1;
   }

   U32 length = end;
   if (length > 0 && bytes[length - 1] == '\r')
      length--;
   char* line = static_cast<char*>(V_ALLOC(length + 1));
   std::memcpy(line, bytes, length);
   line[length] = 0;
   mOverlongLine = false;
   onLine(line);
   V_FREE(line);
   return end + 1;
}

// ---------------------------------------------------------------------------
// Virtual operations

U32 TCPObject::onReceive(const U8* bytes, U32 count)
{
   return cutLine(bytes, count);
}

void TCPObject::callScript(const char* method)
{
   Con::executeArgs(this, 1, method);
}

bool TCPObject::onLine(const char* line)
{
   Con::executeArgs(this, 2, "onLine", line);
   return true;
}

void TCPObject::onDNSResolved()
{
   mState = DNSResolved;
   callScript("onDNSResolved");
}

void TCPObject::onDNSFailed()
{
   mState = Disconnected;
   // The socket layer closed the socket: its number may soon belong to
   // another stream, which a later disconnect must not close.
   dropClosedHandle();
   callScript("onDNSFailed");
}

void TCPObject::onConnected()
{
   mState = Connected;
   callScript("onConnected");
}

void TCPObject::onConnectFailed()
{
   mState = Disconnected;
   dropClosedHandle();
   callScript("onConnectFailed");
}

void TCPObject::onConnectRequest(const TransportAddress& peer, S32 newHandle)
{
   char address[Sockets::MaxAddressText];
   Sockets::formatAddress(peer, address, sizeof(address));
   char handle[16];
   strFormat(handle, sizeof(handle), "%d", newHandle);
   Con::executeArgs(this, 3, "onConnectRequest", address, handle);
}

void TCPObject::onDisconnect()
{
   SimObjectPtr<TCPObject> self(this);
   deliverPartialLine();
   if (!self)
      return;
   mState = Disconnected;
   // The peer ended the connection: its share is left to its host.
   mShare.release();
   callScript("onDisconnect");
}

// ---------------------------------------------------------------------------
// Stream events from the game object

void TCPObject::dispatchAcceptEvent(const ConnectedAcceptEventData* event)
{
   S32 handle = S32(event->connectionTag);
   TCPObject* object = findByHandle(S32(event->portTag));
   if (object && handle != -1)
   {
      TransportAddress peer;
      std::memcpy(&peer, event->address, sizeof(peer));
      // What the peer's connections print is its host's doing, limited
      // per kind; a host past its bounds is not offered to the script.
      Con::RemoteLineScope scope(&peer);
      HostLedger::Share share;
      if (const char* refused = admitOffer(peer, share))
      {
         char address[Sockets::MaxAddressText];
         Sockets::formatAddress(peer, address, sizeof(address));
         Con::warn("TCPObject - a connection from %s was refused: %s.", address, refused);
         Sockets::closeConnection(handle);
         return;
      }
      // The callback may adopt the connection; it is offered for that long.
      S32 outerHandle = gOfferedHandle;
      bool outerTaken = gOfferTaken;
      TransportAddress outerPeer = gOfferedPeer;
      HostLedger::Share* outerShare = gOfferedShare;
      gOfferedHandle = handle;
      gOfferTaken = false;
      gOfferedPeer = peer;
      gOfferedShare = &share;
      object->onConnectRequest(peer, handle);
      bool taken = gOfferTaken;
      gOfferedHandle = outerHandle;
      gOfferTaken = outerTaken;
      gOfferedPeer = outerPeer;
      gOfferedShare = outerShare;
      if (taken)
         return;
   }
   // Nobody listens there any more, or nobody adopted it: a connection left
   // open would hold a descriptor for ever.
   if (handle != -1)
      Sockets::closeConnection(handle);
}

void TCPObject::dispatchReceiveEvent(const ConnectedReceiveEventData* event)
{
   S32 handle = S32(event->tag);
   TCPObject* object = findByHandle(handle);
   if (!object)
   {
      Con::error("Got bad connected receive event.");
      return;
   }
   U32 count = event->header.size > ConnectedReceiveEventData::HeaderSize
                  ? U32(event->header.size) - ConnectedReceiveEventData::HeaderSize
                  : 0;
   if (count > ConnectedReceiveEventData::MaxDataSize)
      count = ConnectedReceiveEventData::MaxDataSize;
   const U8* bytes = event->data;

   // What a taken connection's bytes make the engine print is its
   // share's doing (the peer copied: a callback may delete the object).
   TransportAddress peer = object->mPeer;
   std::optional<Con::RemoteLineScope> scope;
   if (object->mShare.held())
      scope.emplace(&peer, object->mShare.serial());
   // Line by line until all bytes are used. A callback may delete the
   // object or point it at another stream; the rest of these bytes then
   // belongs to nobody.
   SimObjectPtr<TCPObject> target(object);
   U32 serial = object->mHandleSerial;
   while (count > 0 && target && target->mHandleSerial == serial)
   {
      U32 used = target->onReceive(bytes, count);
      if (used == 0 || used > count)
         break;
      bytes += used;
      count -= used;
   }
   // A connection past its share's bounds (the lines it caused) is closed,
   // and its object hears it as a disconnect.
   if (target && target->mHandleSerial == serial && target->mShare.held())
      if (const char* barred = target->mShare.barredReason())
      {
         char address[Sockets::MaxAddressText];
         Sockets::formatAddress(peer, address, sizeof(address));
         Con::warn("TCPObject - closing the connection from %s: %s.", address, barred);
         target->disconnect();
         target->mState = Disconnected;
         target->callScript("onDisconnect");
      }
}

void TCPObject::dispatchNotifyEvent(const ConnectedNotifyEventData* event)
{
   TCPObject* object = findByHandle(S32(event->tag));
   if (!object)
      return;
   switch (event->state)
   {
   case U32(StreamState::DNSResolved):
      object->onDNSResolved();
      break;
   case U32(StreamState::DNSFailed):
      object->onDNSFailed();
      break;
   case U32(StreamState::Connected):
      object->onConnected();
      break;
   case U32(StreamState::ConnectFailed):
      object->onConnectFailed();
      break;
   case U32(StreamState::Disconnected):
      object->onDisconnect();
      break;
   default:
      break;
   }
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(TCPObject, send, bool, 3, 0, "(...)Parameters are transmitted as strings, one at a time.")
{
   if (argc == 3)
      return object->send(reinterpret_cast<const U8*>(argv[2]), U32(strLength(argv[2])));
   // Several arguments go as one piece: all of them are sent, or none.
   std::string bytes;
   for (S32 i = 2; i < argc; i++)
      bytes.append(argv[i]);
   return object->send(reinterpret_cast<const U8*>(bytes.data()), U32(bytes.size()));
}

ConsoleMethod(TCPObject, listen, void, 3, 3, "(int port)Start listening on the specified ports for connections.")
{
   ScriptNumbers numbers("TCPObject", argv);
   const S32 port = numbers.port(argv[2]);
   if (numbers.ok())
      object->listen(U16(port));
}

ConsoleMethod(TCPObject, connect, void, 3, 3, "(string addr)Connect to the given address.")
{
   object->connect(argv[2]);
}

ConsoleMethod(TCPObject, disconnect, void, 2, 2, "Disconnect from whatever we're connected to, if anything.")
{
   object->disconnect();
}
