// Which of SDL's video drivers shows the game window. Scripts ask it to tell
// a run on a screen from a run without one (SDL's offscreen or dummy driver,
// as in automated runs or on a machine without a display), for instance to
// end a demonstration by itself.
#include "console/console.h"
#include "platformLinux/linuxSdl.h"

#include <SDL2/SDL.h>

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
   // Before the window exists SDL's video is started to ask which driver
   // it picks (with no display it falls back to the offscreen driver), and
   // stopped again. Video that cannot start at all shows nothing.
   if (LinuxSDL::wasInit(SDL_INIT_VIDEO))
      return isHeadlessDriver(SDL_GetCurrentVideoDriver());
   if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      return true;
   bool headless = isHeadlessDriver(SDL_GetCurrentVideoDriver());
   SDL_QuitSubSystem(SDL_INIT_VIDEO);
   return headless;
}
