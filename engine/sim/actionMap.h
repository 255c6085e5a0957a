// Action maps bind input events to script commands.
//
// NOT YET PRESENT: only the two routing calls of the game's input handling
// exist and take no event; the "GlobalActionMap" object is not created yet.
// The input-binding code replaces this file.
#pragma once

#include "platform/types.h"

struct InputEventData;

class ActionMap
{
public:
   // The global action map's turn at an input event; true when it took it.
   static bool handleEventGlobal(const InputEventData* event);
   // The active action maps' turn; true when one took it.
   static bool handleEvent(const InputEventData* event);
};
