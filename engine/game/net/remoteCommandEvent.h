// Remote commands: a script on one end of a game connection runs a script
// function on the other ("serverCmd" or "clientCmd" followed by the
// command's name) with the arguments sent. The command name, and any
// argument scripts want to send only once, are tagged strings that travel
// as the connection's string-table indexes.
#pragma once

#include "platform/types.h"
#include "sim/netEvent.h"
#include "sim/netStringTable.h"

class NetConnection;

class RemoteCommandEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   enum
   {
      MaxRemoteCommandArgs = 20,
      CommandArgsBits = 5,
   };

   RemoteCommandEvent() = default;
   RemoteCommandEvent(S32 argc, const char** argv, NetConnection* connection);
   ~RemoteCommandEvent() override;
   DECLARE_CONOBJECT(RemoteCommandEvent);

   void packInto(NetConnection* connection, BitStream* stream) override;
   void recordTo(NetConnection* connection, BitStream* stream) override { packInto(connection, stream); }
   void unpackFrom(NetConnection* connection, BitStream* stream) override;
   void handle(NetConnection* connection) override;
   // One event, whose tagged strings come with it.
   U32 countAgainstSender(NetConnection* connection) override;

   S32 getArgCount() const { return mArgc; }
   const char* getArg(S32 index) const { return index >= 1 && index <= mArgc ? mArgv[index] : nullptr; }

   RemoteCommandEvent(const RemoteCommandEvent&) = delete;
   RemoteCommandEvent& operator=(const RemoteCommandEvent&) = delete;

private:
   S32 mArgc = 0;
   char* mArgv[MaxRemoteCommandArgs + 1] = {};
   TaggedStringRef mTagv[MaxRemoteCommandArgs + 1];
};

// Queues a command (argv[0], a tagged string) and its arguments on a
// connection; a command that is not tagged is refused with a console error.
void queueRemoteCommand(NetConnection* connection, S32 argc, const char** argv);
