#include "unit/net/ghostTestUtil.h"

namespace ghosttest
{
   IMPLEMENT_CO_NETOBJECT(GhostTestObject);
   U32 GhostTestObject::updatesWritten = 0;
}
