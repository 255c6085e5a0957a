// Helpers of the tests that play the real program on the shared X server
// with xdotool: whether a display is there, running a command, and reading
// back a screenshot the program wrote.
#pragma once

#include "processUtil.h"

#include "core/fileStream.h"
#include "qgl/gBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace xgame
{
   inline bool haveDisplay()
   {
      const char* display = std::getenv("DISPLAY");
      return display && *display;
   }

   // Runs a command; its standard output (first line) and whether it
   // succeeded.
   inline bool shell(const std::string& command, std::string* firstLine = nullptr)
   {
      FILE* pipe = popen(command.c_str(), "r");
      if (!pipe)
         return false;
      char line[256] = {0};
      const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
      const int status = pclose(pipe);
      if (firstLine)
      {
         *firstLine = read ? line : "";
         while (!firstLine->empty() && (firstLine->back() == '\n' || firstLine->back() == '\r'))
            firstLine->pop_back();
      }
      return status == 0;
   }

   // Starts the program in folder on the X server (SDL's x11 driver, the
   // folder as its runtime folder); the test's own environment is restored.
   inline bool startOnX(proctest::Running& game, const std::string& folder)
   {
      const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
      const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
      const std::string savedDriver = oldDriver ? oldDriver : "";
      const std::string savedRuntime = oldRuntime ? oldRuntime : "";
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      const bool started = game.start(folder, {});
      oldDriver ? setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
      oldRuntime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
      return started;
   }

   // The id of the visible window with exactly that title, raised and
   // focused; "" when none shows within a minute.
   inline std::string focusWindow(const std::string& title)
   {
      std::string window;
      if (!shell("timeout 60 xdotool search --sync --onlyvisible --name '^" + title + "$' | head -n1", &window) ||
          window.empty())
         return "";
      if (!shell("xdotool windowraise " + window + " windowfocus --sync " + window))
         return "";
      return window;
   }

   struct Shot
   {
      GBitmap bitmap;
      bool loaded = false;

      explicit Shot(const std::string& path)
      {
         FileStream file;
         loaded = file.openPath(path.c_str(), File::Read) && bitmap.readPng(file);
      }
      ColorI at(U32 x, U32 y)
      {
         ColorI c;
         bitmap.getPixelColor(x, y, c);
         return c;
      }
      std::string text(U32 x, U32 y)
      {
         const ColorI c = at(x, y);
         return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
      }
      // Pixels of the box with that colour, or (color null) whitish ones.
      int count(S32 left, S32 top, S32 width, S32 height, const ColorI* color)
      {
         int n = 0;
         for (S32 y = top; y < top + height; y++)
            for (S32 x = left; x < left + width; x++)
            {
               const ColorI c = at(U32(x), U32(y));
               n += color ? (c.red == color->red && c.green == color->green && c.blue == color->blue)
                          : (c.red > 128 && c.green > 128 && c.blue > 128);
            }
         return n;
      }
   };
}
