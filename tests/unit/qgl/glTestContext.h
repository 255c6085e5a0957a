// A real GL context for the qgl tests: SDL's offscreen driver with Mesa, the
// GL entry table loaded and bound.
#pragma once

#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace qgltest
{
   // A hidden window (64x64 unless told) with a current GL context, its
   // extent told to the platform, the entry table loaded and bound.
   class GLTestContext
   {
   public:
      explicit GLTestContext(int width = 64, int height = 64)
      {
         setenv("SDL_VIDEODRIVER", "offscreen", 1);
         if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
         SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
         SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
         mWindow = SDL_CreateWindow("textures", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
         if (!mWindow)
            return;
         mContext = SDL_GL_CreateContext(mWindow);
         if (!mContext || SDL_GL_MakeCurrent(mWindow, mContext) != 0)
            return;
         Platform::storeWindowExtent(U32(width), U32(height));
         mReady = loadGLLibraries("opengl32", "glu32") && bindGLExtensions();
      }
      ~GLTestContext()
      {
         unloadGLLibraries();
         if (mContext)
            SDL_GL_DeleteContext(mContext);
         if (mWindow)
            SDL_DestroyWindow(mWindow);
         SDL_QuitSubSystem(SDL_INIT_VIDEO);
      }
      bool ready() const { return mReady; }
      SDL_Window* window() const { return mWindow; }

   private:
      SDL_Window* mWindow = nullptr;
      SDL_GLContext mContext = nullptr;
      bool mReady = false;
   };

}
