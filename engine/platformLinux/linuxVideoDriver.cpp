// Which of SDL's video drivers shows the game window. Scripts ask it to tell
// a run on a screen from a run without one (SDL's offscreen or dummy driver,
// as in automated runs), for instance to end a demonstration by itself.
#include "console/console.h"
#include "platformLinux/linuxSdl.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

namespace
{
   bool isHeadlessDriver(const char* name)
   {
      return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
   }
}

ConsoleFunction(isVideoHeadless, bool, 1, 1,
                "() - True when no display shows the game window (the offscreen or dummy video driver).")
{
   // Before the window exists the driver SDL will choose is the one asked
   // for in its environment.
   const char* current = LinuxSDL::wasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
   if (current)
      return isHeadlessDriver(current);
   const char* wanted = std::getenv("SDL_VIDEODRIVER");
   return isHeadlessDriver(wanted);
}
