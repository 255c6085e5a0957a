/*
 * Moves a text from one side of a connection to the other in two ways: as a one-off event queued
 * by the script function msg, and as object state that is resent after setMessage marks it dirty.
 * Both write the text with a limit of 255 and read it into a 256-byte local buffer. The stream is
 * checked before the member is touched, so a failed read leaves the earlier text in place.
 */
#include "game/net/simpleNetObject.h"

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "platform/platformMemory.h"
#include "sim/netConnection.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_CO_NETEVENT(SimpleMessageEvent, NetEvent::ToAnySide);
IMPLEMENT_CO_NETOBJECT(SimpleNetObject);

// ---------------------------------------------------------------------------
// SimpleMessageEvent

SimpleMessageEvent::SimpleMessageEvent(const char* message)
{
   // A null message leaves mMessage null; packInto and handle then use an empty text.
   if (message)
   {
      size_t length = std::strlen(message);
      mMessage = static_cast<char*>(V_ALLOC(length + 1));
      std::memcpy(mMessage, message, length + 1);
   }
}

SimpleMessageEvent::~SimpleMessageEvent()
{
   V_FREE(mMessage);
}

void SimpleMessageEvent::packInto(NetConnection*, BitStream* stream)
{
   // The limit leaves room for the terminator in unpackFrom's 256-byte buffer.
   stream->writePString(mMessage ? mMessage : "", 255);
}

void SimpleMessageEvent::unpackFrom(NetConnection*, BitStream* stream)
{
   char buffer[256];
   stream->readPString(buffer);
   if (!stream->isValid())
      return;
   V_FREE(mMessage);
   size_t length = std::strlen(buffer);
   mMessage = static_cast<char*>(V_ALLOC(length + 1));
   std::memcpy(mMessage, buffer, length + 1);
}

void SimpleMessageEvent::handle(NetConnection*)
{
   Con::print("RMSG %d  %s", S32(mSourceId), mMessage ? mMessage : "");
}

ConsoleFunction(msg, void, 3, 3,
                "(NetConnection id, string message)Send a SimpleNetObject message to the specified connection.")
{
   // An id that names no object, or one that isn't a NetConnection, gives null, and nothing is
   // sent.
   NetConnection* connection = dynamic_cast<NetConnection*>(Sim::lookupObject(argv[1]));
   if (connection)
      connection->queueEvent(V_NEW SimpleMessageEvent(argv[2]));
}

// ---------------------------------------------------------------------------
// SimpleNetObject

SimpleNetObject::SimpleNetObject()
{
   mNetFlags |= AlwaysInScope | CanGhost;
   std::snprintf(mMessage, sizeof(mMessage), "%s", "Hello World!");
}

U32 SimpleNetObject::writeGhostUpdate(NetConnection*, U32, BitStream* stream)
{
   stream->writePString(mMessage, 255);
   // The mask is ignored because the whole text goes out each time; returning 0 leaves no state
   // bits pending.
   return 0;
}

void SimpleNetObject::readGhostUpdate(NetConnection*, BitStream* stream)
{
   char buffer[256];
   stream->readPString(buffer);
   if (!stream->isValid())
      return;
   std::memcpy(mMessage, buffer, sizeof(buffer));
   // (Not for the scratch copy that skips an update of a ghost the game
   // deleted.)
   if (isGhost())
      Con::print("Got message: %s", mMessage);
}

void SimpleNetObject::setMessage(const char* message)
{
   markDirty(1);
   std::snprintf(mMessage, sizeof(mMessage), "%s", message ? message : "");
}

ConsoleMethod(SimpleNetObject, setMessage, void, 3, 3, "(string msg)")
{
   object->setMessage(argv[2]);
}
