// Questions about SDL that must not load it: SDL may be opened on first use
// (linuxLibraryImports.cpp), and nothing of it runs before that.
#pragma once

#include "platform/types.h"

namespace LinuxSDL
{
   // SDL_WasInit for the given subsystems; false while SDL is not loaded.
   bool wasInit(U32 subsystems);
}
