// The engine as the 2D scene benchmarks run it, started and stopped in one
// place: the console and object system, a hidden GL window the engine draws
// into, the texture and resource managers, and a work folder of the
// benchmark's own.
#pragma once

#include "benchUtil.h"

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/textureManager.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench
{
   struct SceneEngine
   {
      GLWindow gl;
      std::string work;   // <temp>/velmira-bench-<folder>, the working folder

      // Starts the engine with a hidden w x h window (a double-buffered one
      // swaps without waiting) and moves into the work folder, whose "game"
      // folder the caller fills and then lists (setModPaths). False, having
      // said why, when there is no GL context.
      bool start(const char* who, const char* folder, int w, int h,
                 unsigned attributes = CompatibilityProfile | DoubleBuffer)
      {
         setenv("SDL_VIDEODRIVER", "offscreen", 0);
         FrameAllocator::init(3145728);
         StringTable::create();
         Con::startConsole();
         Sim::startSim();

         work = (std::filesystem::temp_directory_path() / (std::string("velmira-bench-") + folder)).string();
         std::filesystem::create_directories(work + "/game");
         std::filesystem::current_path(work);
         if (!gl.open(who, w, h, attributes, true))
            return false;
         if (attributes & DoubleBuffer)
            SDL_GL_SetSwapInterval(0);
         Platform::storeWindowExtent(w, h);
         renderingAllowed = true;
         TextureManager::create();
         ResourceManager::create();
         GBitmap::registerResourceTypes();
         return true;
      }

      // Stops it all, the object system first (it deletes what is left).
      void stop()
      {
         Sim::stopSim();
         TextureManager::preDestroy();
         TextureManager::destroy();
         ResourceManager::destroy();
         gl.close();
         Con::stopConsole();
         StringTable::destroy();
         FrameAllocator::destroy();
      }
   };
}
