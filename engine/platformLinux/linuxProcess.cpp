// Process-level platform calls: message boxes, ending the process, the
// millisecond clock and sleeping, the game main, the single-instance lock and
// starting a new copy of the program.
#include "platform/platform.h"

#include "game/gameInterface.h"
#include "platform/platformString.h"
#include "platformLinux/linuxSdl.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace
{
   bool envSet(const char* name)
   {
      const char* value = std::getenv(name);
      return value && value[0];
   }

   // A box is shown only when someone can answer it: a display exists and
   // dialogs are not switched off.
   bool dialogsAllowed()
   {
      const char* noDialogs = std::getenv("VELMIRA_NO_DIALOGS");
      if (noDialogs && std::strcmp(noDialogs, "1") == 0)
         return false;
      return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
   }

   // Title and text on standard error; writes no heap memory (the memory
   // manager's out-of-memory path comes through here).
   void printBox(const char* title, const char* text)
   {
      std::fputs(title ? title : "", stderr);
      std::fputs(": ", stderr);
      std::fputs(text ? text : "", stderr);
      std::size_t length = text ? std::strlen(text) : 0;
      if (length == 0 || text[length - 1] != '\n')
         std::fputc('\n', stderr);
      std::fflush(stderr);
   }

   // Shows a box with the given buttons; returns the chosen button's id, or
   // -1 when no box could be shown.
   int showBox(const char* title, const char* text, const SDL_MessageBoxButtonData* buttons, int buttonCount)
   {
      if (LinuxSDL::wasInit(SDL_INIT_VIDEO))
         SDL_ShowCursor(SDL_ENABLE);
      SDL_MessageBoxData data;
      std::memset(&data, 0, sizeof(data));
      data.flags = SDL_MESSAGEBOX_INFORMATION;
      data.window = nullptr;
      data.title = title ? title : "";
      data.message = text ? text : "";
      data.numbuttons = buttonCount;
      data.buttons = buttons;
      int chosen = -1;
      if (SDL_ShowMessageBox(&data, &chosen) != 0)
         return -1;
      return chosen;
   }
}

void Platform::alertBox(const char* title, const char* text)
{
   if (dialogsAllowed())
   {
      SDL_MessageBoxButtonData ok = {
         SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"};
      if (showBox(title, text, &ok, 1) >= 0)
         return;
   }
   printBox(title, text);
}

bool Platform::retryBox(const char* title, const char* text)
{
   if (dialogsAllowed())
   {
      SDL_MessageBoxButtonData buttons[2] = {
         {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Retry"},
         {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
      };
      int chosen = showBox(title, text, buttons, 2);
      if (chosen >= 0)
         return chosen == 1;
   }
   printBox(title, text);
   return false;
}

void Platform::exitProcess(S32 exitCode)
{
   // Nothing of the program's shutdown runs; what was already written to the
   // standard streams still reaches them.
   std::fflush(stdout);
   std::fflush(stderr);
   _exit(exitCode);
}

U32 Platform::getRealMilliseconds()
{
   timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   return U32(U64(now.tv_sec) * 1000u + U64(now.tv_nsec) / 1000000u);
}

void Platform::sleep(U32 ms)
{
   timespec remaining;
   remaining.tv_sec = time_t(ms / 1000);
   remaining.tv_nsec = long(ms % 1000) * 1000000L;
   while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
   {
   }
}

// ---------------------------------------------------------------------------
// The game main

S32 Platform::runGameMain(S32 argc, const char** argv)
{
   Platform::createFontContext();
   S32 result = gGame ? gGame->runMain(argc, argv) : 0;
   Platform::destroyFontContext();
   return result;
}

// ---------------------------------------------------------------------------
// The single-instance lock: an exclusive flock on a lock file named after the
// instance, in the user's runtime folder (or a folder of the user's own). The lock goes with the
// descriptor, so it is released at process end whatever happens.

namespace
{
   int gInstanceLock = -1;

   void instanceLockPath(const char* name, char* out, U32 size)
   {
      // The user's runtime folder; without one, a folder of the user's own
      // (never a folder other users can write, so no one else can hold or
      // plant the lock).
      const char* folder = std::getenv("XDG_RUNTIME_DIR");
      struct stat info;
      char own[768];
      if (!folder || folder[0] != '/' || stat(folder, &info) != 0 || !S_ISDIR(info.st_mode))
      {
         const char* cache = std::getenv("XDG_CACHE_HOME");
         const char* home = std::getenv("HOME");
         if (cache && cache[0] == '/')
            strFormat(own, sizeof(own), "%s/velmira", cache);
         else if (home && home[0] == '/')
            strFormat(own, sizeof(own), "%s/.cache/velmira", home);
         else
            strFormat(own, sizeof(own), "/tmp/velmira-%u", unsigned(getuid()));
         Platform::makeDirectories(own);
         mkdir(own, 0700);
         folder = own;
      }
      // The name becomes part of a file name: anything but letters, digits,
      // '-', '_' and '.' turns into '_'.
      char safe[128];
      U32 length = 0;
      for (const char* p = name; *p && length < sizeof(safe) - 1; p++)
      {
         char c = *p;
         bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
         safe[length++] = plain ? c : '_';
      }
      safe[length] = 0;
      strFormat(out, size, "%s/velmira-%s.lock", folder, safe);
   }
}

bool Platform::claimSingleInstance(const char* name)
{
   if (!name)
      return false;
   char path[1024];
   instanceLockPath(name, path, sizeof(path));
   int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
   if (fd < 0)
      return false;
   if (flock(fd, LOCK_EX | LOCK_NB) != 0)
   {
      // Held by another copy (or already by this one).
      close(fd);
      return false;
   }
   if (gInstanceLock >= 0)
      close(gInstanceLock);
   gInstanceLock = fd;
   return true;
}

void Platform::releaseSingleInstance()
{
   if (gInstanceLock < 0)
      return;
   flock(gInstanceLock, LOCK_UN);
   close(gInstanceLock);
   gInstanceLock = -1;
}

// ---------------------------------------------------------------------------
// Relaunch

void Platform::relaunchSelf()
{
   if (gGame && gGame->isRunning())
      return;
   char path[2048];
   ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
   if (length <= 0)
      return;
   path[length] = 0;

   // The new copy gets no arguments; it inherits the folder and environment.
   // It is not waited for: this process ends right after, and the new copy
   // carries on by itself.
   char* args[2] = {path, nullptr};
   pid_t child = 0;
   posix_spawn(&child, path, nullptr, nullptr, args, environ);
}
