// Two small classes that exercise events and ghosting from script:
// SimpleMessageEvent carries one text over a connection and prints it on
// arrival ("msg"), and SimpleNetObject is a ghost-always object whose one
// state, a text, reaches every client and is printed there when it changes.
#pragma once

#include "sim/netEvent.h"
#include "sim/netObject.h"

class SimpleMessageEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   SimpleMessageEvent(const char* message = nullptr);
   ~SimpleMessageEvent() override;
   DECLARE_CONOBJECT(SimpleMessageEvent);

   void packInto(NetConnection* connection, BitStream* stream) override;
   void recordTo(NetConnection* connection, BitStream* stream) override { packInto(connection, stream); }
   void unpackFrom(NetConnection* connection, BitStream* stream) override;
   void handle(NetConnection* connection) override;

   const char* getMessage() const { return mMessage; }

   SimpleMessageEvent(const SimpleMessageEvent&) = delete;
   SimpleMessageEvent& operator=(const SimpleMessageEvent&) = delete;

private:
   char* mMessage = nullptr;
};

class SimpleNetObject : public NetObject
{
   typedef NetObject Parent;

public:
   SimpleNetObject();
   DECLARE_CONOBJECT(SimpleNetObject);

   U32 writeGhostUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void readGhostUpdate(NetConnection* connection, BitStream* stream) override;

   // Marks the state dirty and keeps at most 255 characters of the text.
   void setMessage(const char* message);
   const char* getMessage() const { return mMessage; }

private:
   char mMessage[256];
};
