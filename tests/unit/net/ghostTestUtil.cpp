/*
 * Defines the counters and log every GhostTestObject shares; arrivals grows only while
 * recordArrivals is set.
 */
#include "unit/net/ghostTestUtil.h"

namespace ghosttest
{
   IMPLEMENT_CO_NETOBJECT(GhostTestObject);
   U32 GhostTestObject::updatesWritten = 0;
   bool GhostTestObject::recordArrivals = false;
   std::vector<GhostTestObject::Arrival> GhostTestObject::arrivals;
}
