// NOT YET PRESENT: the master server address variable only (see
// serverQuery.h).
#include "game/net/serverQuery.h"

#include "console/console.h"

void registerMasterServerAddress()
{
   Con::writeVariable("MasterServerAddress", "");
}
