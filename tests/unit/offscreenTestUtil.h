// Shared pieces of the tests that draw for real: PNG files written at test
// time, and a canvas window on SDL's offscreen driver (Mesa) opened through
// createCanvas and closed again between tests.
#pragma once

#include "unit/console/consoleTestUtil.h"
#include "testUtil.h"

#include "console/console.h"
#include "core/color.h"
#include "core/memStream.h"
#include "game/demoGame.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace offscreen
{
   // Writes a w x h RGBA PNG whose texel (x, y) is paint(x, y); the file's
   // folder is made when missing.
   inline void writePng(const std::string& path, U32 w, U32 h, const std::function<ColorI(U32, U32)>& paint)
   {
      GBitmap bitmap(w, h, false, GBitmap::RGBA);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
         {
            ColorI c = paint(x, y);
            U8* t = bitmap.getTexelAddress(x, y);
            t[0] = c.red;
            t[1] = c.green;
            t[2] = c.blue;
            t[3] = c.alpha;
         }
      std::vector<U8> buffer(8 << 20);
      MemStream stream(U32(buffer.size()), buffer.data(), false, true);
      ASSERT_TRUE(bitmap.savePng(stream));
      testutil::writeFile(path, std::string(reinterpret_cast<char*>(buffer.data()), stream.tell()));
   }

   // Four 16 x 16 frames side by side: red, green, blue, yellow.
   inline ColorI fourFrameColour(U32 x, U32)
   {
      static const ColorI colours[4] = {ColorI(255, 0, 0, 255), ColorI(0, 255, 0, 255), ColorI(0, 0, 255, 255),
                                        ColorI(255, 255, 0, 255)};
      return colours[(x / 16) % 4];
   }

   // The pixel (x, y) of the current GL context's window, height pixels
   // high, with y running down from the top.
   inline ColorI pixelAt(S32 x, S32 y, S32 height)
   {
      GLubyte p[4] = {};
      glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      return ColorI(p[0], p[1], p[2], 255);
   }

   // A colour as "red green blue", for messages.
   inline std::string rgbText(const ColorI& c)
   {
      return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
   }

   // Points SDL at its offscreen driver, with the runtime folder (where the
   // single-instance lock lives) in runtimeDir.
   inline void useOffscreenDriver(const std::string& runtimeDir)
   {
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
   }

   // Asks for a 640x480 OpenGL window and calls createCanvas(title); returns
   // its result ("1" on success).
   inline std::string createWindowedCanvas(const char* title)
   {
      Con::writeVariable("pref::Video::displayDevice", "");
      Con::writeBoolVariable("pref::Video::allowOpenGL", true);
      Con::writeBoolVariable("pref::Video::fullScreen", false);
      Con::writeVariable("pref::Video::windowedRes", "640 480 32");
      return contest::call({"createCanvas", title});
   }

   // Lets textures be made on the GL context current on this thread (a
   // test's own hidden window) and starts the texture manager.
   inline void startTextures()
   {
      renderingAllowed = true;
      gPlatformState.renderingContext = SDL_GL_GetCurrentContext();
      TextureManager::create();
   }

   // Stops the texture manager started by startTextures.
   inline void stopTextures()
   {
      if (TextureManager::isCreated())
      {
         TextureManager::preDestroy();
         TextureManager::destroy();
      }
      gPlatformState.renderingContext = nullptr;
   }

   // Disposes of the canvas object, if there is one.
   inline void disposeCanvas()
   {
      if (gCanvas)
         gCanvas->dispose();
      gCanvas = nullptr;
   }

   // Closes what createCanvas opened: the devices and mode, the window, the
   // GL library and the video system, the canvas object and the
   // single-instance lock.
   inline void closeCanvas()
   {
      Platform::stopVideo();
      disposeCanvas();
      Platform::releaseSingleInstance();
   }
}
