// The engine as the GUI benchmarks run it, started and stopped in one
// place: fonts pinned to DejaVu, the console and object system, resources
// from a mod folder of the working directory (which also holds the font
// cache), a hidden GL window the engine draws into, and a canvas.
#pragma once

#include "benchUtil.h"

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/textureManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench
{
   struct GuiEngine
   {
      GLWindow gl;
      GuiCanvas* canvas = nullptr;

      // Starts the engine with a hidden w x h window; resources come from
      // the folder modFolder (made in the working directory). The machine's
      // own font configuration stays when pinFonts is false. False, having
      // said why, when there is no GL context.
      bool start(const char* who, const char* modFolder, int w, int h, bool pinFonts = true)
      {
         setenv("SDL_VIDEODRIVER", "offscreen", 0);
         if (pinFonts)
            pinFont();
         Platform::createFontContext();
         FrameAllocator::init(3145728);
         StringTable::create();
         Con::startConsole();
         Sim::startSim();
         ResourceManager::create();
         GBitmap::registerResourceTypes();
         GFont::registerResourceType();
         const std::string folder = modFolder;
         Platform::makeDirectories((folder + "/cache/").c_str());
         gResourceManager->setModPaths(folder.c_str());
         Con::writeVariable("$GUI::fontCacheDirectory", (folder + "/cache").c_str());
         if (!gl.open(who, w, h, CompatibilityProfile | DoubleBuffer))
            return false;
         Platform::storeWindowExtent(w, h);
         gPlatformState.renderingContext = gl.context;
         renderingAllowed = true;
         TextureManager::create();
         Con::evalString("new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = \"Arial\"; fontSize = 14;"
                         " fontColor = \"255 255 255 255\"; };");
         canvas = new GuiCanvas();
         if (!canvas->addToSim("Canvas"))
            return false;
         gCanvas = canvas;
         return true;
      }

      // Stops it all, the canvas first.
      void stop()
      {
         if (canvas)
            canvas->dispose();
         canvas = nullptr;
         gCanvas = nullptr;
         TextureManager::preDestroy();
         TextureManager::destroy();
         gPlatformState.renderingContext = nullptr;
         gl.close();
         ResourceManager::destroy();
         Sim::stopSim();
         Con::stopConsole();
         Platform::destroyFontContext();
         StringTable::destroy();
         FrameAllocator::destroy();
      }
   };
}
