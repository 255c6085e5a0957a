// Shared by the benchmarks that draw: a hidden GL window on SDL's offscreen
// driver with the engine's GL library loaded, and the side-by-side timing of
// frame functions, and the fonts pinned for those that draw text.
#pragma once

#include "qgl/qgl.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace bench
{
   // Mean wall time in milliseconds of frame(i) for i = 0 .. frames - 1.
   template <typename F>
   double millisecondsPerFrame(F frame, int frames)
   {
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < frames; i++)
         frame(i);
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
   }

   // Maps the font family the profiles name (Arial) to DejaVu Sans, for the
   // benchmarks that draw text.
   inline void pinFont()
   {
      std::string dir = "/tmp/velmira-fc-bench-" + std::to_string(getuid());
      std::string conf = dir + ".conf";
      if (FILE* file = std::fopen(conf.c_str(), "wb"))
      {
         std::fprintf(file,
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                      "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>%s-cache</cachedir>\n"
                      "<alias><family>Arial</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                      "</fontconfig>\n",
                      dir.c_str());
         std::fclose(file);
         setenv("FONTCONFIG_FILE", conf.c_str(), 1);
      }
   }

   // GL attributes asked for before the window is made.
   enum GLAttributes : unsigned
   {
      DefaultAttributes = 0,
      CompatibilityProfile = 1,
      DoubleBuffer = 2,
   };

   struct GLWindow
   {
      SDL_Window* window = nullptr;
      SDL_GLContext context = nullptr;

      // Starts SDL video and makes a hidden w x h window with a current GL
      // context, then loads the engine's GL library (and binds its
      // extensions when asked). On failure says "<who>: no video" or "<who>:
      // no GL context" and returns false.
      bool open(const char* who, int w, int h, unsigned attributes, bool bindExtensions = false)
      {
         if (SDL_Init(SDL_INIT_VIDEO) != 0)
         {
            std::fprintf(stderr, "%s: no video: %s\n", who, SDL_GetError());
            return false;
         }
         if (attributes & CompatibilityProfile)
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
         if (attributes & DoubleBuffer)
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
         window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
         context = window ? SDL_GL_CreateContext(window) : nullptr;
         if (!context || !loadGLLibraries("opengl32", "glu32") || (bindExtensions && !bindGLExtensions()))
         {
            std::fprintf(stderr, "%s: no GL context\n", who);
            return false;
         }
         return true;
      }

      // Unloads the GL library, drops the context and the window, stops SDL.
      void close()
      {
         unloadGLLibraries();
         SDL_GL_DeleteContext(context);
         SDL_DestroyWindow(window);
         SDL_Quit();
         context = nullptr;
         window = nullptr;
      }
   };

   // Runs LÖVE ("love") on the game folder with SDL's offscreen driver and
   // the environment words given ("N=10000 FRAMES=100"), and returns the
   // number its output prints after the key ("ms/frame="); -1 when it did
   // not run.
   inline double loveNumber(const std::string& folder, const std::string& environment, const char* key)
   {
      const std::string command =
         "cd '" + folder + "' && SDL_VIDEODRIVER=offscreen " + environment + " love . 2>/dev/null";
      FILE* pipe = popen(command.c_str(), "r");
      if (!pipe)
         return -1.0;
      char line[256];
      double value = -1.0;
      const size_t keyLength = std::strlen(key);
      while (std::fgets(line, sizeof(line), pipe))
      {
         const char* at = std::strstr(line, key);
         if (at)
            value = std::atof(at + keyLength);
      }
      pclose(pipe);
      return value;
   }

   inline double loveMsPerFrame(const std::string& folder, const std::string& environment)
   {
      return loveNumber(folder, environment, "ms/frame=");
   }
}
