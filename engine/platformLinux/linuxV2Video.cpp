// The Voodoo 2 display device: full screen and 16 bits only, detected through
// the Glide libraries, rendering through the board's GL driver. The libraries
// are looked for by name; where they are absent no device is detected.
#include "console/console.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxDisplaySteps.h"
#include "platformLinux/linuxVideo.h"
#include "qgl/qgl.h"

namespace
{
   // detect() sets these bits before it constructs the device, because the constructor builds its
   // resolution list from them.
   U8 gModeFlags = 0;

   // The hardware record of the Glide query: the board count, then per board
   // its type and, for a Voodoo 2, frame-buffer memory (MB), revision, texel
   // units and the SLI flag; the rest of each board's record is not read.
   struct GlideBoard
   {
      S32 type;
      S32 fbRam;
      S32 fbiRev;
      S32 nTexelfx;
      S32 sliDetect;
      // Together with the five fields above, these 59 make 64 values per board. The size fixes
      // where boards[1] and the later records start, so changing it shifts every board after the
      // first.
      S32 rest[59];
   };
   struct GlideHardware
   {
      S32 numBoards;
      GlideBoard boards[4];
   };

   typedef S32 (*QueryBoardsFn)(GlideHardware*);
   typedef void (*GlideInitFn)();
   typedef S32 (*QueryHardwareFn)(GlideHardware*);
   typedef void (*GlideShutdownFn)();
   typedef const char* (*GetStringFn)(U32);

   const U32 GrHardware = 0xA1;

   // The cast is unchecked: F must have the parameters and return type of the named library
   // function. Each caller tests the result for null before calling through it.
   template <typename F>
   F lookup(void* library, const char* name)
   {
      return reinterpret_cast<F>(glLibraryLoader().lookup(library, name));
   }
}

using namespace DisplaySteps;

// The mode flags have to be final by now, since the list is filled here; detect() therefore
// constructs the device as its last step.
Voodoo2Device::Voodoo2Device()
{
   mDeviceName = "Voodoo2";
   mFullScreenOnly = true;
   enumerateResolutions();
}

U8 Voodoo2Device::modeFlags()
{
   return gModeFlags;
}

// The list is rebuilt from scratch and always holds 640x480, so the closest-mode search has at
// least one entry. Flags 0 give that mode alone, 1 adds 800x600, and 3 gives all four modes.
void Voodoo2Device::enumerateResolutions()
{
   mResolutionList.clear();
   mResolutionList.push_back(VideoMode(640, 480, 16));
   if (gModeFlags & 1)
      mResolutionList.push_back(VideoMode(800, 600, 16));
   if (gModeFlags & 2)
   {
      Con::print("SLI detected.");
      mResolutionList.push_back(VideoMode(960, 720, 16));
      mResolutionList.push_back(VideoMode(1024, 768, 16));
   }
}

// Works in two stages: glide2x must report a board and supplies the mode flags, then glide3x must
// name the hardware "Voodoo2". Each library that was opened is closed again before the result is
// decided, and a failed stage returns null. The caller receives a newly allocated device.
DisplayDevice* Voodoo2Device::detect()
{
   gModeFlags = 0;
   const GLLibraryLoader& loader = glLibraryLoader();

   void* glide2 = loader.open("glide2x");
   if (!glide2)
      return nullptr;
   bool board = false;
   if (QueryBoardsFn queryBoards = lookup<QueryBoardsFn>(glide2, "_grSstQueryBoards@4"))
   {
      GlideHardware hardware = {};
      board = queryBoards(&hardware) && hardware.numBoards > 0;
      GlideInitFn init = lookup<GlideInitFn>(glide2, "_grGlideInit@0");
      QueryHardwareFn query = lookup<QueryHardwareFn>(glide2, "_grSstQueryHardware@4");
      GlideShutdownFn shutdown = lookup<GlideShutdownFn>(glide2, "_grGlideShutdown@0");
      // If one of these entry points is missing, the flags stay 0 and detection still goes on,
      // leaving only 640x480 in the list.
      if (board && init && query && shutdown)
      {
         init();
         GlideHardware config = {};
         query(&config);
         // Only the first board decides the flags. With the SLI flag set, 4 MB gives 3 and 2 MB
         // gives 1; without it, 4 MB gives 1 and 2 MB gives 0.
         S32 memory = config.boards[0].fbRam;
         if (config.boards[0].sliDetect)
            gModeFlags = memory >= 4 ? 3 : 1;
         else
            gModeFlags = memory >= 4 ? 1 : 0;
         shutdown();
      }
   }
   loader.close(glide2);
   if (!board)
      return nullptr;

   void* glide3 = loader.open("glide3x");
   if (!glide3)
      return nullptr;
   GlideInitFn init = lookup<GlideInitFn>(glide3, "_grGlideInit@0");
   GetStringFn getString = lookup<GetStringFn>(glide3, "_grGetString@4");
   GlideShutdownFn shutdown = lookup<GlideShutdownFn>(glide3, "_grGlideShutdown@0");
   bool voodoo2 = false;
   if (init && getString && shutdown)
   {
      init();
      // The text comes from the library, so it is compared before the shutdown and close below.
      const char* hardware = getString(GrHardware);
      voodoo2 = hardware && strCompare(hardware, "Voodoo2") == 0;
      shutdown();
   }
   loader.close(glide3);
   if (!voodoo2)
      return nullptr;
   return new Voodoo2Device();
}

// The depth and full-screen arguments are ignored: the device always runs at 16 bits and full
// screen. The order matters: old context released, driver loaded, window created, pixel format
// set, and only then does setScreenMode() create the context that the GL text queries below depend
// on.
bool Voodoo2Device::activate(U32 width, U32 height, U32, bool)
{
   bool flushed = false;
   if (!releaseForActivation("Deleting the rendering context...", flushed))
      return false;

   // Libraries loaded earlier may belong to another device's driver, so they are dropped before
   // this board's own driver is loaded by name.
   if (isGLLibraryLoaded())
      unloadGLLibraries();
   if (!loadGLLibraries("3dfxvgl", "glu32"))
      return false;
   Video::setFullScreenFlag(true);
   Con::writeVariable("pref::Video::fullScreen", "true");

   Con::print("Creating a new full-screen window...");
   gPlatformState.window = Platform::createGameWindow(width, height, true);
   if (!gPlatformState.window)
      return false;
   // The window pointer doubles as the device context here, as it does again in setScreenMode().
   void* dc = gPlatformState.window;
   PIXELFORMATDESCRIPTOR request;
   Platform::fillPixelFormat(request, 16, 16, 8, false);
   S32 format = Platform::pickPixelFormat(dc, request);
   PIXELFORMATDESCRIPTOR chosen = {};
   if (format)
      wglDescribePixelFormat(dc, format, sizeof(chosen), &chosen);
   if (!format || !wglSetPixelFormat(dc, format, &chosen))
      return false;
   printPixelFormat(chosen);

   VideoMode current = Video::getCurrentResolution();
   current.bpp = 16;
   Video::setCurrentMode(current, true);
   // forceIfSame is true because setScreenMode() would otherwise return early when the current
   // mode already equals the picked one, and no context would be created.
   if (!setScreenMode(width, height, 16, true, true, false))
      return false;

   printGLDriverLines();
   const char* mips[3] = {"pref::OpenGL::mipReduction", "pref::OpenGL::interiorMipReduction",
                          "pref::OpenGL::skyMipReduction"};
   // Raises each reduction to at least 1: a stored 0 becomes 1, while a stored 2 is kept.
   for (const char* name : mips)
      if (Con::readIntVariable(name) < 1)
         Con::writeIntVariable(name, 1);

   // These defaults are written only when the driver differs from the profiled one, so preferences
   // tuned for a known card survive activation.
   if (strCompare(glText(GL_VENDOR), Con::readVariable("pref::Video::profiledVendor")) != 0 ||
       strCompare(glText(GL_RENDERER), Con::readVariable("pref::Video::profiledRenderer")) != 0)
   {
      Con::writeBoolVariable("pref::OpenGL::disableEXTCompiledVertexArray", false);
      Con::writeBoolVariable("pref::OpenGL::disableSubImage", false);
      Con::writeBoolVariable("pref::OpenGL::noEnvColor", true);
      Con::writeBoolVariable("pref::OpenGL::disableARBTextureCompression", false);
      Con::writeBoolVariable("pref::Interior::lockArrays", true);
      Con::writeBoolVariable("pref::TS::skipFirstFog", false);
      Con::writeBoolVariable("pref::OpenGL::noDrawArraysAlpha", true);
   }

   restoreTextures(flushed);
   bringWindowForward();
   bindGLExtensions();
   // Agrees with setVerticalSync(), which refuses every request.
   Con::writeBoolVariable("SwapIntervalSupported", false);
   Con::writeVariable("pref::Video::displayDevice", "Voodoo2");
   Con::writeBoolVariable("pref::OpenGL::allowTexGen", true);
   return true;
}

void Voodoo2Device::shutdown()
{
   dropContext();
   Platform::restoreDesktopSettings();
}

bool Voodoo2Device::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIfSame, bool repaint)
{
   if (!fullScreen)
      Con::warn("Sorry, the Voodoo 2 display device only supports full-screen!");
   VideoMode picked(width, height, bpp);
   // Depth is left out of the comparison. If the list holds 640x480 and 800x600, a request for
   // 1024x768 picks 800x600, whose distance is 168 + 224 = 392 against 288 + 384 = 672.
   closestMode(mResolutionList, width, height, bpp, false, picked);
   width = picked.w;
   height = picked.h;
   if (!forceIfSame && Video::getCurrentResolution() == picked)
      return true;

   Con::print("Setting screen mode to %dx%dx16 (fs)...", S32(width), S32(height));
   // The textures are flushed even when the video layer already did.
   bool flushed = false;
   if (!releaseContext("Deleting the rendering context...", true, true, flushed))
      return false;
   gPlatformState.deviceContext = nullptr;

   Con::print("Changing the display settings to %dx%dx16...", S32(width), S32(height));
   void* curtain = Platform::createCurtainWindow(width, height);
   DisplayChangeResult result = Platform::changeDisplaySettings(width, height, 16);
   if (result != DisplayChangeOk)
   {
      // The desktop comes back and the curtain goes before the alert is raised, so the message is
      // not shown over a half-changed display.
      Platform::restoreDesktopSettings();
      Platform::destroyWindow(curtain);
      alertDisplayChange(result);
      return false;
   }

   if (gPlatformState.window)
   {
      Platform::showWindow(gPlatformState.window, fullScreen);
      if (!Platform::placeWindow(gPlatformState.window, 0, 0, width, height))
      {
         Con::print("Voodoo2Device::setScreenMode - SetWindowPos sizing to %dx%d failed.", S32(width), S32(height));
         Platform::destroyWindow(curtain);
         return false;
      }
   }

   Con::print("Acquiring a new device context...");
   gPlatformState.deviceContext = gPlatformState.window;
   if (!createContext(curtain))
      return false;
   restoreTextures(flushed);

   // Reached only once the context exists; a switch that fails returns earlier and does not store
   // its mode.
   storeMode(width, height, 16, true, "pref::Video::resolution");
   Platform::destroyWindow(curtain);
   if (repaint)
      Con::evalString("resetCanvas();");
   return true;
}

void Voodoo2Device::swapBuffers()
{
   wglSwapBuffers(gPlatformState.deviceContext);
}

const char* Voodoo2Device::getDriverInfo()
{
   return glDriverInfoText();
}

// A fixed value: neither the display's ramp nor an earlier setGammaCorrection() call affects it.
bool Voodoo2Device::getGammaCorrection(F32& gamma)
{
   gamma = 0.8f;
   return true;
}

// The ramp holds 256 entries for each of the three colour channels, and is set through the
// driver's own 3DFX entry point, not through the platform's gamma code.
bool Voodoo2Device::setGammaCorrection(F32 gamma)
{
   U16 ramp[3 * 256];
   buildGammaRamp(gamma, ramp);
   return wglSetDeviceGammaRamp3DFX(gPlatformState.deviceContext, ramp) != 0;
}

bool Voodoo2Device::setVerticalSync(bool)
{
   return false;
}
