// NOT YET PRESENT: placeholder network interface calls (see netInterface.h).
#include "sim/netInterface.h"

NetInterface* gNetInterface = nullptr;

void NetInterface::processPacket(const PacketEventData*)
{
}

void NetInterface::checkConnectionTimers()
{
}
