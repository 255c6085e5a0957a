// The Direct3D-wrapper display device: the GL-to-Direct3D library pair,
// with window-system names prefixed "wd3d". Its libraries are looked for by
// name; where they are absent (always, on this system) no device is detected.
#include "console/console.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxDisplaySteps.h"
#include "platformLinux/linuxVideo.h"
#include "qgl/qgl.h"

namespace
{
   // Both detect() and activate() load this pair, so the libraries probed are the ones later used.
   const char* const WrapperGL = "opengl2d3d.dll";
   const char* const WrapperGLU = "glu2d3d.dll";
}

using namespace DisplaySteps;

// The mode list is filled from the desktop's modes without any GL call, so no library has to be
// loaded at this point.
D3DDevice::D3DDevice()
{
   mDeviceName = "D3D";
   enumerateResolutions();
}

// A trial run that undoes itself: the pair is loaded, a temporary window is asked for a pixel
// format, and window and libraries are released before the answer. A GL library loaded beforehand
// is unloaded and not put back, so a device must load its own when activated.
DisplayDevice* D3DDevice::detect()
{
   if (isGLLibraryLoaded())
      unloadGLLibraries();
   if (!loadGLLibraries(WrapperGL, WrapperGLU))
      return nullptr;

   bool present = false;
   void* window = Platform::createGameWindow(640, 480, false);
   if (window)
   {
      PIXELFORMATDESCRIPTOR format;
      // The window handle itself is passed as the device context. A result of zero means format 1
      // could not be described, which counts as no device.
      present = wglDescribePixelFormat(window, 1, sizeof(format), &format) != 0;
      Platform::destroyWindow(window);
   }
   unloadGLLibraries();
   if (!present)
      return nullptr;

   D3DDevice* device = new D3DDevice();
   // The full-screen-only flag is copied once, here, so the OpenGL device must already be findable
   // for it to carry over; otherwise the flag is false.
   DisplayDevice* openGL = Video::findDevice("OpenGL");
   device->mFullScreenOnly = openGL ? openGL->mFullScreenOnly : false;
   return device;
}

bool D3DDevice::activate(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   bool flushed = false;
   // The old context goes first, while the library that made it is still loaded. flushed stays
   // false when there was no context, and then restoreTextures() below does nothing.
   if (!releaseForActivation("Deleting the rendering context ...", flushed))
      return false;

   if (isGLLibraryLoaded())
      unloadGLLibraries();
   if (!loadGLLibraries(WrapperGL, WrapperGLU))
      return false;

   // The mode is forced because the window is already gone, even if the stored current mode equals
   // the requested one. With no context left, setScreenMode() flushes nothing itself, so the
   // textures are restored further down.
   if (!setScreenMode(width, height, bpp, fullScreen || mFullScreenOnly, true, false))
      return false;

   // Remembers whether the ramp could be read; shutdown() writes it back only in that case.
   mSavedGamma = Platform::getGammaRamp(mSavedRamp);
   printGLDriverLines();
   restoreTextures(flushed);
   bindGLExtensions();

   Con::writeVariable("pref::Video::displayDevice", "D3D");
   Con::writeBoolVariable("SwapIntervalSupported", false);
   Con::writeBoolVariable("pref::OpenGL::allowTexGen", false);
   Con::writeBoolVariable("pref::environmentMaps", false);

   const char* vendor = glText(GL_VENDOR);
   const char* renderer = glText(GL_RENDERER);
   // The profile is applied when either name differs from the stored pair, so the same vendor with
   // a new renderer applies it again. With an unchanged driver, preferences set since then are
   // kept.
   if (!Con::readBoolVariable("DisableSystemProfiling") &&
       (strCompare(vendor, Con::readVariable("pref::Video::profiledVendor")) != 0 ||
        strCompare(renderer, Con::readVariable("pref::Video::profiledRenderer")) != 0))
   {
      Con::writeBoolVariable("pref::Video::safeModeOn", true);
      Con::writeBoolVariable("pref::OpenGL::disableEXTCompiledVertexArray", false);
      Con::writeBoolVariable("pref::OpenGL::disableSubImage", false);
      Con::writeBoolVariable("pref::OpenGL::noEnvColor", true);
      Con::writeBoolVariable("pref::OpenGL::disableARBTextureCompression", false);
      Con::writeBoolVariable("pref::Interior::lockArrays", true);
      Con::writeBoolVariable("pref::TS::skipFirstFog", false);
      Con::writeBoolVariable("pref::OpenGL::disableEXTFogCoord", false);
      // Storing the pair makes the next activation on the same driver skip this block.
      Con::writeVariable("pref::Video::profiledVendor", vendor);
      Con::writeVariable("pref::Video::profiledRenderer", renderer);
   }
   return true;
}

void D3DDevice::shutdown()
{
   if (mSavedGamma)
      Platform::setGammaRamp(mSavedRamp);
   // The context is dropped before the libraries are unloaded, since dropping it calls into them.
   // The game window is not destroyed here.
   dropContext();
   if (Video::isFullScreen() || (gSixteenBitDisplay && gPlatformState.desktopBpp != 16))
      Platform::restoreDesktopSettings();
   unloadGLLibraries();
}

// The mode is settled first, then the old window is torn down and a new one built. A refusal for
// size leaves the running mode untouched, while a failure after releaseWindow() leaves the old
// window gone.
bool D3DDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIfSame, bool repaint)
{
   Con::readBoolVariable("pref::Video::safeModeOn");
   bool fs = fullScreen;
   if (!fs && mFullScreenOnly)
   {
      Con::warn("D3DDevice::setScreenMode - device or desktop color depth does not allow windowed mode!");
      fs = true;
   }
   // A window must be strictly smaller than the desktop on both axes: on a 1024x768 desktop,
   // 1024x600 is already replaced.
   if (!fs && (width >= gPlatformState.desktopWidth || height >= gPlatformState.desktopHeight))
   {
      Con::warn("D3DDevice::setScreenMode -- can't switch to resolution larger than desktop in windowed mode!");
      if (!mResolutionList.empty())
      {
         VideoMode taken = mResolutionList[0];
         // Searched from the end, so the last listed mode that fits wins; entry 0 is the fallback
         // without a test. With 640x480, 800x600 and 1024x768 on a 1024x768 desktop, 800x600 is
         // taken.
         for (S32 i = S32(mResolutionList.size()) - 1; i >= 1; i--)
         {
            const VideoMode& m = mResolutionList[U32(i)];
            if (m.w < gPlatformState.desktopWidth && m.h < gPlatformState.desktopHeight)
            {
               taken = m;
               break;
            }
         }
         width = taken.w;
         height = taken.h;
         bpp = taken.bpp;
      }
   }
   if (width < 640 || height < 480)
   {
      Con::warn("D3DDevice::setScreenMode -- can't go smaller than 640x480!");
      return false;
   }

   if (fs)
   {
      if (mFullScreenOnly)
         bpp = 16;
      VideoMode picked;
      bool exact = false;
      for (U32 i = 0; i < mResolutionList.size() && !exact; i++)
         if (mResolutionList[i] == VideoMode(width, height, bpp))
            exact = true;
      // Without an exact match, a size within the work area gets the closest mode and a larger one
      // gets entry 0. An empty list lets the request through unchanged.
      if (!exact && !mResolutionList.empty())
      {
         if (width <= gPlatformState.workAreaWidth && height <= gPlatformState.workAreaHeight)
            closestMode(mResolutionList, width, height, bpp, true, picked);
         else
            picked = mResolutionList[0];
         width = picked.w;
         height = picked.h;
         bpp = picked.bpp;
      }
   }
   else
      bpp = gSixteenBitDisplay ? 16 : gPlatformState.desktopBpp;

   VideoMode current = Video::getCurrentResolution();
   // The comparison uses the adjusted size and depth, so a request that was corrected to the
   // running mode also ends here.
   if (!forceIfSame && current == VideoMode(width, height, bpp) && Video::isFullScreen() == fs)
      return true;
   Con::print("Setting screen mode to %dx%dx%d (%s)...", S32(width), S32(height), S32(bpp), fs ? "fs" : "w");

   // The window and its context are always rebuilt.
   bool flushed = false;
   // If the video layer has already flushed the textures for this switch, they are not flushed
   // again; flushed then stays false and this method does not restore them.
   if (!releaseContext("Deleting the rendering context...", !Video::texturesFlushedForSwitch(), true, flushed))
      return false;
   releaseWindow();

   // Stays null in windowed mode; only changeToFullScreen() sets it.
   void* curtain = nullptr;
   if (fs)
   {
      if (!changeToFullScreen("D3DDevice", width, height, bpp, curtain))
         return false;
   }
   else if (gSixteenBitDisplay && gPlatformState.desktopBpp != 16)
   {
      Con::print("Changing the display settings to %dx%dx%d...", S32(gPlatformState.desktopWidth),
                 S32(gPlatformState.desktopHeight), S32(bpp));
      DisplayChangeResult result =
         Platform::changeDisplaySettings(gPlatformState.desktopWidth, gPlatformState.desktopHeight, bpp);
      if (result != DisplayChangeOk)
      {
         Video::setFullScreenFlag(true);
         Con::writeBoolVariable("pref::Video::fullScreen", true);
         Platform::restoreDesktopSettings();
         Con::error("D3DDevice::setScreenMode - ChangeDisplaySettings failed.");
         alertDisplayChange(result);
         return false;
      }
      Video::setFullScreenFlag(false);
   }
   else
      leaveFullScreen();
   Con::writeBoolVariable("pref::Video::fullScreen", Video::isFullScreen());

   Con::print("Creating a new %swindow...", Video::isFullScreen() ? "full-screen " : "");
   // The full-screen flag was brought up to date by the branches above, so it decides the window's
   // style.
   gPlatformState.window = Platform::createGameWindow(width, height, Video::isFullScreen());
   if (!gPlatformState.window)
   {
      Platform::destroyWindow(curtain);
      return false;
   }
   if (!fs && !centreWindow(width, height))
      return false;

   Con::print("Acquiring a new device context...");
   // The window handle doubles as the device context, which is why releasing it elsewhere is only
   // a matter of clearing the pointer.
   gPlatformState.deviceContext = gPlatformState.window;
   PIXELFORMATDESCRIPTOR format = {};
   if (!wglDescribePixelFormat(gPlatformState.deviceContext, 1, sizeof(format), &format) ||
       !wglSetPixelFormat(gPlatformState.deviceContext, 1, &format))
   {
      Platform::destroyWindow(curtain);
      return false;
   }
   printPixelFormat(format);
   // createContext() destroys the curtain itself on failure, so nothing is left to release here.
   if (!createContext(curtain))
      return false;
   restoreTextures(flushed);

   // The preference follows the caller's request, not the outcome: a windowed request turned into
   // full screen is still stored in pref::Video::windowedRes.
   storeMode(width, height, bpp, Video::isFullScreen(),
             fullScreen ? "pref::Video::resolution" : "pref::Video::windowedRes");
   Platform::destroyWindow(curtain);
   bringWindowForward();
   if (repaint)
      Con::evalString("resetCanvas();");
   return true;
}

// Reports success without changing the ramp.
bool D3DDevice::setGammaCorrection(F32)
{
   return true;
}

// The refusal agrees with SwapIntervalSupported, which activate() sets to false.
bool D3DDevice::setVerticalSync(bool)
{
   return false;
}
