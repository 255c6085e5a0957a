// The Direct3D-wrapper display device: the GL-to-Direct3D library pair,
// with window-system names prefixed "wd3d". Its libraries are looked for by
// name; where they are absent (always, on this system) no device is detected.
#include "console/console.h"
#include "game/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"
#include "qgl/qgl.h"

#include <cstring>

namespace
{
   const char* const WrapperGL = "opengl2d3d.dll";
   const char* const WrapperGLU = "glu2d3d.dll";

   const char* glText(GLenum name)
   {
      const char* text = reinterpret_cast<const char*>(glGetString(name));
      return text ? text : "";
   }

   void alertDisplayChange(DisplayChangeResult result)
   {
      Platform::alertBox("Display Change Failed",
                         result == DisplayChangeRestart   ? "You must restart your machine to get the specified mode."
                         : result == DisplayChangeBadMode ? "The specified mode is not supported by this device."
                                                          : "Hardware failed to switch to the specified mode.");
   }
}

D3DDevice::D3DDevice() : mSavedGamma(false)
{
   std::memset(mSavedRamp, 0, sizeof(mSavedRamp));
   mDeviceName = "D3D";
   enumerateResolutions();
}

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
      present = wglDescribePixelFormat(window, 1, sizeof(format), &format) != 0;
      Platform::destroyWindow(window);
   }
   unloadGLLibraries();
   if (!present)
      return nullptr;

   D3DDevice* device = new D3DDevice();
   DisplayDevice* openGL = Video::findDevice("OpenGL");
   device->mFullScreenOnly = openGL ? openGL->mFullScreenOnly : false;
   return device;
}

bool D3DDevice::activate(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   bool flushed = false;
   if (gPlatformState.renderingContext)
   {
      Con::print("Killing the texture manager...");
      if (gGame)
         gGame->flushTextures();
      flushed = true;
      Con::print("Making the rendering context not current...");
      if (!wglMakeCurrent(nullptr, nullptr))
         return false;
      Con::print("Deleting the rendering context ...");
      if (!wglDeleteContext(gPlatformState.renderingContext))
         return false;
      gPlatformState.renderingContext = nullptr;
   }
   if (gPlatformState.window)
   {
      Con::print("Releasing the device context...");
      gPlatformState.deviceContext = nullptr;
      Con::print("Destroying the window...");
      Platform::destroyWindow(gPlatformState.window);
      gPlatformState.window = nullptr;
   }

   if (isGLLibraryLoaded())
      unloadGLLibraries();
   if (!loadGLLibraries(WrapperGL, WrapperGLU))
      return false;

   if (!setScreenMode(width, height, bpp, fullScreen || mFullScreenOnly, true, false))
      return false;

   mSavedGamma = Platform::getGammaRamp(mSavedRamp);
   printGLDriverLines();
   if (flushed)
   {
      Con::print("Resurrecting the texture manager...");
      if (gGame)
         gGame->restoreTextures();
   }
   bindGLExtensions();

   Con::writeVariable("pref::Video::displayDevice", "D3D");
   Con::writeBoolVariable("SwapIntervalSupported", false);
   Con::writeBoolVariable("pref::OpenGL::allowTexGen", false);
   Con::writeBoolVariable("pref::environmentMaps", false);

   const char* vendor = glText(GL_VENDOR);
   const char* renderer = glText(GL_RENDERER);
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
      Con::writeVariable("pref::Video::profiledVendor", vendor);
      Con::writeVariable("pref::Video::profiledRenderer", renderer);
   }
   return true;
}

void D3DDevice::shutdown()
{
   if (mSavedGamma)
      Platform::setGammaRamp(mSavedRamp);
   wglMakeCurrent(nullptr, nullptr);
   if (gPlatformState.renderingContext)
      wglDeleteContext(gPlatformState.renderingContext);
   gPlatformState.renderingContext = nullptr;
   gPlatformState.deviceContext = nullptr;
   if (Video::isFullScreen() || (gSixteenBitDisplay && gPlatformState.desktopBpp != 16))
      Platform::restoreDesktopSettings();
   unloadGLLibraries();
}

bool D3DDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIfSame, bool repaint)
{
   Con::readBoolVariable("pref::Video::safeModeOn");
   bool fs = fullScreen;
   if (!fs && mFullScreenOnly)
   {
      Con::warn("D3DDevice::setScreenMode - device or desktop color depth does not allow windowed mode!");
      fs = true;
   }
   if (!fs && (width >= gPlatformState.desktopWidth || height >= gPlatformState.desktopHeight))
   {
      Con::warn("D3DDevice::setScreenMode -- can't switch to resolution larger than desktop in windowed mode!");
      if (!mResolutionList.empty())
      {
         VideoMode taken = mResolutionList[0];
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
   if (!forceIfSame && current == VideoMode(width, height, bpp) && Video::isFullScreen() == fs)
      return true;
   Con::print("Setting screen mode to %dx%dx%d (%s)...", S32(width), S32(height), S32(bpp), fs ? "fs" : "w");

   bool flushed = false;
   if (gPlatformState.renderingContext)
   {
      if (!Video::texturesFlushedForSwitch())
      {
         Con::print("Killing the texture manager...");
         if (gGame)
            gGame->flushTextures();
         flushed = true;
      }
      Con::print("Making the rendering context not current...");
      if (!wglMakeCurrent(nullptr, nullptr))
         return false;
      Con::print("Deleting the rendering context...");
      if (!wglDeleteContext(gPlatformState.renderingContext))
         return false;
      gPlatformState.renderingContext = nullptr;
   }
   if (gPlatformState.deviceContext)
   {
      Con::print("Releasing the device context...");
      gPlatformState.deviceContext = nullptr;
   }
   if (gPlatformState.window)
   {
      Con::print("Destroying the window...");
      Platform::destroyWindow(gPlatformState.window);
      gPlatformState.window = nullptr;
   }

   void* curtain = nullptr;
   if (fs)
   {
      Con::print("Changing the display settings to %dx%dx%d...", S32(width), S32(height), S32(bpp));
      curtain = Platform::createCurtainWindow(width, height);
      DisplayChangeResult result = Platform::changeDisplaySettings(width, height, bpp);
      if (result != DisplayChangeOk)
      {
         Video::setFullScreenFlag(false);
         Con::writeBoolVariable("pref::Video::fullScreen", false);
         Platform::restoreDesktopSettings();
         Con::error("D3DDevice::setScreenMode - ChangeDisplaySettings failed.");
         alertDisplayChange(result);
         Platform::destroyWindow(curtain);
         return false;
      }
      Video::setFullScreenFlag(true);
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
   else if (Video::isFullScreen())
   {
      Con::print("Changing to the desktop display settings (%dx%dx%d)...", S32(gPlatformState.desktopWidth),
                 S32(gPlatformState.desktopHeight), S32(gPlatformState.desktopBpp));
      Platform::restoreDesktopSettings();
      Video::setFullScreenFlag(false);
   }
   Con::writeBoolVariable("pref::Video::fullScreen", Video::isFullScreen());

   Con::print("Creating a new %swindow...", Video::isFullScreen() ? "full-screen " : "");
   gPlatformState.window = Platform::createGameWindow(width, height, Video::isFullScreen());
   if (!gPlatformState.window)
   {
      Platform::destroyWindow(curtain);
      return false;
   }
   if (!fs)
   {
      S32 x = gPlatformState.workAreaWidth > width ? S32(gPlatformState.workAreaWidth - width) / 2 : 0;
      S32 y = gPlatformState.workAreaHeight > height ? S32(gPlatformState.workAreaHeight - height) / 2 : 0;
      if (!Platform::placeWindow(gPlatformState.window, x, y, width, height))
         return false;
      Platform::fadeInWindow(gPlatformState.window, 200);
   }

   Con::print("Acquiring a new device context...");
   gPlatformState.deviceContext = gPlatformState.window;
   PIXELFORMATDESCRIPTOR format = {};
   if (!wglDescribePixelFormat(gPlatformState.deviceContext, 1, sizeof(format), &format) ||
       !wglSetPixelFormat(gPlatformState.deviceContext, 1, &format))
   {
      Platform::destroyWindow(curtain);
      return false;
   }
   Con::print("Pixel format set:");
   Con::print("  %d color bits, %d depth bits, %d stencil bits", format.cColorBits, format.cDepthBits,
              format.cStencilBits);

   Con::print("Creating a new rendering context...");
   gPlatformState.renderingContext = wglCreateContext(gPlatformState.deviceContext);
   if (!gPlatformState.renderingContext)
   {
      Platform::destroyWindow(curtain);
      return false;
   }
   Con::print("Making the new rendering context current...");
   if (!wglMakeCurrent(gPlatformState.deviceContext, gPlatformState.renderingContext))
   {
      Platform::destroyWindow(curtain);
      return false;
   }
   if (flushed)
   {
      Con::print("Resurrecting the texture manager...");
      if (gGame)
         gGame->restoreTextures();
   }

   Video::setCurrentMode(VideoMode(width, height, bpp), Video::isFullScreen());
   Platform::storeWindowExtent(width, height);
   char modeText[48];
   strFormat(modeText, sizeof(modeText), "%d %d %d", S32(width), S32(height), S32(bpp));
   Con::writeVariable(fullScreen ? "pref::Video::resolution" : "pref::Video::windowedRes", modeText);
   Platform::destroyWindow(curtain);
   Platform::showWindow(gPlatformState.window, false);
   Platform::focusWindow(gPlatformState.window);
   if (repaint)
      Con::evalString("resetCanvas();");
   return true;
}

void D3DDevice::swapBuffers()
{
   wglSwapBuffers(gPlatformState.deviceContext);
}

const char* D3DDevice::getDriverInfo()
{
   return glDriverInfoText();
}

bool D3DDevice::getGammaCorrection(F32& gamma)
{
   U16 ramp[3 * 256];
   if (!Platform::getGammaRamp(ramp))
      return false;
   return estimateGamma(ramp, gamma);
}

bool D3DDevice::setGammaCorrection(F32)
{
   return true;
}

bool D3DDevice::setVerticalSync(bool)
{
   return false;
}
