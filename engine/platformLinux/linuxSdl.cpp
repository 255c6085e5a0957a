#include "platformLinux/linuxSdl.h"

#include <SDL.h>
#include <dlfcn.h>

namespace
{
   // Once loaded, SDL stays loaded for the rest of the process.
   bool gLoaded = false;

   bool loaded()
   {
      if (!gLoaded)
      {
         if (void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD))
         {
            dlclose(sdl);
            gLoaded = true;
         }
      }
      return gLoaded;
   }
}

bool LinuxSDL::wasInit(U32 subsystems)
{
   return loaded() && SDL_WasInit(subsystems) != 0;
}
