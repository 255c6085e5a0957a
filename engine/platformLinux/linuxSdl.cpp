#include "platformLinux/linuxSdl.h"

#include <SDL.h>

#include <cstring>
#include <link.h>

namespace
{
   // Once loaded, SDL stays loaded for the rest of the process.
   bool gLoaded = false;

   // Whether SDL is among the loaded objects. The loader's own list is
   // walked: asking dlopen would search the library path on disk.
   bool loaded()
   {
      if (!gLoaded)
         gLoaded = dl_iterate_phdr(
                      [](dl_phdr_info* info, size_t, void*) -> int {
                         const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
                         name = name ? name + 1 : info->dlpi_name;
                         return name && std::strcmp(name, "libSDL2-2.0.so.0") == 0;
                      },
                      nullptr) != 0;
      return gLoaded;
   }
}

bool LinuxSDL::wasInit(U32 subsystems)
{
   return loaded() && SDL_WasInit(subsystems) != 0;
}
