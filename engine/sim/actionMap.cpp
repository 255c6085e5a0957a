// NOT YET PRESENT: placeholder input routing of the action maps (see
// actionMap.h).
#include "sim/actionMap.h"

bool ActionMap::handleEventGlobal(const InputEventData*)
{
   return false;
}

bool ActionMap::handleEvent(const InputEventData*)
{
   return false;
}
