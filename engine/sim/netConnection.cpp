// NOT YET PRESENT: placeholder connection pumps (see netConnection.h); there
// are no connections yet.
#include "sim/netConnection.h"

bool NetConnection::registeringMissingFiles = false;

void NetConnection::pumpConnectionsToClients()
{
}

void NetConnection::pumpConnectionsToServer()
{
}
