// The network interface: receives every datagram of the process.
//
// NOT YET PRESENT: only the calls the game object makes exist; no interface
// object exists (gNetInterface stays null), so datagrams are dropped and there
// are no connection timers to check. The networking subsystem replaces this
// file.
#pragma once

#include "platform/types.h"

struct PacketEventData;

class NetInterface
{
public:
   void processPacket(const PacketEventData* event);
   void checkConnectionTimers();
};

// The one network interface; null while none exists.
extern NetInterface* gNetInterface;
