// The clipboard through SDL. SDL's clipboard needs its video system; while it
// is not running (headless runs, tests, before the window opens) the text is
// kept in a clipboard local to the process so scripts still work.
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"
#include "platformLinux/linuxSdl.h"

#include <SDL.h>

namespace
{
   char* gLocalClipboard = nullptr;

   void* clipboardLock()
   {
      static void* mutex = Mutex::create();
      return mutex;
   }

   bool videoRunning()
   {
      return LinuxSDL::wasInit(SDL_INIT_VIDEO);
   }
}

char* Platform::getClipboardText()
{
   if (videoRunning())
   {
      if (!SDL_HasClipboardText())
         return nullptr;
      char* text = SDL_GetClipboardText();
      if (!text)
         return nullptr;
      char* copy = nullptr;
      if (*text)
         copy = V_STRDUP(text);
      SDL_free(text);
      return copy;
   }
   MutexLocker lock(clipboardLock());
   if (!gLocalClipboard || !*gLocalClipboard)
      return nullptr;
   return V_STRDUP(gLocalClipboard);
}

bool Platform::putClipboardText(const char* text)
{
   if (!text)
      return false;
   if (videoRunning())
      return SDL_SetClipboardText(text) == 0;
   MutexLocker lock(clipboardLock());
   if (gLocalClipboard)
      V_FREE(gLocalClipboard);
   gLocalClipboard = V_STRDUP(text);
   return true;
}
