// What the display devices share: the base of the OpenGL and wrapper devices
// (desktop modes, saved gamma, swap, driver text), the gamma ramp helpers,
// the closest-mode rule, and the window and context steps of activation and
// mode changes.
#include "platformLinux/linuxDisplaySteps.h"

#include "console/console.h"
#include "game/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platformLinux/linuxVideo.h"
#include "qgl/qgl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Shared helpers

void buildGammaRamp(F32 gamma, U16* ramp)
{
   // The factor is 1/256, and the same curve goes into three tables of 256 entries laid end to
   // end. With gamma 1, entry 128 is 0.5 * 65535 = 32767.5, cut to 32767, and entry 255 is 65279,
   // so the top value is not reached.
   for (S32 i = 0; i < 256; i++)
   {
      F64 value = std::pow(F64(i) * 0.00390625, F64(gamma)) * 65535.0;
      // Written as a negation so that a NaN, which fails every comparison, also becomes 0 before
      // the conversion to an integer.
      if (!(value >= 0.0))
         value = 0.0;
      if (value > 65535.0)
         value = 65535.0;
      ramp[i] = ramp[256 + i] = ramp[512 + i] = U16(U32(value));
   }
}

// The inverse of buildGammaRamp(): each entry yields log(output) / log(input), and the results are
// averaged. Entry 128 holding 32767 gives about 1.0. Only the first of the three tables is read.
bool estimateGamma(const U16* ramp, F32& gamma)
{
   F64 sum = 0.0;
   S32 count = 0;
   // Starts at 1 because the logarithm of entry 0's input would be infinite.
   for (S32 i = 1; i < 256; i++)
   {
      U16 v = ramp[i];
      // Entries at the ends of the range say nothing about the curve: 0 has no finite logarithm,
      // and 65535 may have been clamped and would pull the average towards 0.
      if (v == 0 || v == 65535)
         continue;
      sum += std::log(F64(v) / 65535.0) / std::log(F64(i) * 0.00390625);
      count++;
   }
   // A ramp without usable entries gives gamma 0, still reported as a success.
   gamma = count > 0 ? F32(sum / count) : 0.0f;
   return true;
}

const char* glDriverInfoText()
{
   const char* vendor = DisplaySteps::glText(GL_VENDOR);
   const char* renderer = DisplaySteps::glText(GL_RENDERER);
   const char* version = DisplaySteps::glText(GL_VERSION);
   const char* extensions = DisplaySteps::glText(GL_EXTENSIONS);
   // The 4 covers three tabs and the terminating zero. The size is measured because the extension
   // list can be very long.
   U32 size = U32(strLength(vendor) + strLength(renderer) + strLength(version) + strLength(extensions) + 4);
   char* out = Con::resultBuffer(size);
   strFormat(out, size, "%s\t%s\t%s\t%s", vendor, renderer, version, extensions);
   return out;
}

// Needs a current context. A text that GL does not give loses its line instead of being printed
// empty.
void printGLDriverLines()
{
   Con::print("OpenGL driver information:");
   if (const GLubyte* text = glGetString(GL_VENDOR))
      Con::print("  Vendor: %s", reinterpret_cast<const char*>(text));
   if (const GLubyte* text = glGetString(GL_RENDERER))
      Con::print("  Renderer: %s", reinterpret_cast<const char*>(text));
   if (const GLubyte* text = glGetString(GL_VERSION))
      Con::print("  Version: %s", reinterpret_cast<const char*>(text));
}

// An exact match, depth included, wins even when countDepth is false. Otherwise the smallest sum
// of width and height differences is taken, and on a tie the earlier entry. On an empty list, out
// is left unchanged.
bool closestMode(const Vector<VideoMode>& list, U32 width, U32 height, U32 bpp, bool countDepth, VideoMode& out)
{
   if (list.empty())
      return false;
   for (U32 i = 0; i < list.size(); i++)
      if (list[i] == VideoMode(width, height, bpp))
      {
         out = list[i];
         return true;
      }
   // A negative value means nothing has been chosen yet, so the first entry is accepted at any
   // distance.
   S64 best = -1;
   for (U32 i = 0; i < list.size(); i++)
   {
      const VideoMode& m = list[i];
      // A wrong depth costs just 1, so it only decides between equally close sizes. For
      // 800x600x32, 800x600x16 scores 1 and 1024x768x32 scores 168 + 224 = 392. The signed 64-bit
      // terms keep a smaller mode's difference from wrapping.
      S64 distance = std::llabs(S64(m.h) - S64(height)) + std::llabs(S64(m.w) - S64(width)) +
                     ((countDepth && m.bpp != bpp) ? 1 : 0);
      if (best < 0 || distance < best)
      {
         best = distance;
         out = m;
      }
   }
   return true;
}

// ---------------------------------------------------------------------------
// WinDisplayDevice

WinDisplayDevice::WinDisplayDevice() : mRestoreGamma(false), mSavedGamma(false)
{
   std::memset(mSavedRamp, 0, sizeof(mSavedRamp));
}

// Rebuilds the list in the order the platform reports. That order matters, because setScreenMode()
// falls back on entry 0.
void WinDisplayDevice::enumerateResolutions()
{
   mResolutionList.clear();
   Vector<VideoMode> modes;
   Platform::enumerateDisplaySettings(modes);
   for (U32 i = 0; i < modes.size(); i++)
   {
      const VideoMode& m = modes[i];
      // The lower limit is the one setScreenMode() enforces, so a mode picked from the list is not
      // refused for its size.
      if (m.w < 640 || m.h < 480 || (m.bpp != 16 && m.bpp != 32))
         continue;
      bool known = false;
      for (U32 j = 0; j < mResolutionList.size() && !known; j++)
         known = mResolutionList[j] == m;
      if (!known)
         mResolutionList.push_back(m);
   }
}

void WinDisplayDevice::swapBuffers()
{
   wglSwapBuffers(gPlatformState.deviceContext);
}

const char* WinDisplayDevice::getDriverInfo()
{
   return glDriverInfoText();
}

// Measures the ramp in force now, not the saved one. It fails only when the ramp cannot be read.
bool WinDisplayDevice::getGammaCorrection(F32& gamma)
{
   U16 ramp[3 * 256];
   if (!Platform::getGammaRamp(ramp))
      return false;
   return estimateGamma(ramp, gamma);
}

// ---------------------------------------------------------------------------
// The window and context steps

namespace DisplaySteps
{
   // Never returns null, so callers can measure and compare the text without a test.
   const char* glText(U32 name)
   {
      const char* text = reinterpret_cast<const char*>(glGetString(GLenum(name)));
      return text ? text : "";
   }

   void flushTextures(bool& flushed)
   {
      Con::print("Killing the texture manager...");
      if (gGame)
         gGame->flushTextures();
      // Set even when there is no game, and not cleared by any of these steps, so callers must
      // start with false.
      flushed = true;
   }

   void restoreTextures(bool flushed)
   {
      if (!flushed)
         return;
      Con::print("Resurrecting the texture manager...");
      if (gGame)
         gGame->restoreTextures();
   }

   // Having no context counts as success and leaves flushed alone. On a failure the context
   // pointer is kept, so the caller must stop before destroying the window.
   bool releaseContext(const char* deleteMessage, bool flush, bool deleteIt, bool& flushed)
   {
      if (!gPlatformState.renderingContext)
         return true;
      // Flushed while the context is still current, because GL can delete textures only through a
      // current context.
      if (flush)
         flushTextures(flushed);
      Con::print("Making the rendering context not current...");
      if (!wglMakeCurrent(nullptr, nullptr))
         return false;
      Con::print("%s", deleteMessage);
      if (deleteIt && !wglDeleteContext(gPlatformState.renderingContext))
         return false;
      gPlatformState.renderingContext = nullptr;
      return true;
   }

   void releaseWindow()
   {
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
   }

   // Differs from releaseWindow() in that the device context is cleared only when a window exists.
   bool releaseForActivation(const char* deleteMessage, bool& flushed)
   {
      if (!releaseContext(deleteMessage, true, true, flushed))
         return false;
      if (gPlatformState.window)
      {
         Con::print("Releasing the device context...");
         gPlatformState.deviceContext = nullptr;
         Con::print("Destroying the window...");
         Platform::destroyWindow(gPlatformState.window);
         gPlatformState.window = nullptr;
      }
      return true;
   }

   // The results are ignored so that shutdown goes on regardless. It must run while the GL library
   // is still loaded, and it leaves the window in place.
   void dropContext()
   {
      wglMakeCurrent(nullptr, nullptr);
      if (gPlatformState.renderingContext)
         wglDeleteContext(gPlatformState.renderingContext);
      gPlatformState.renderingContext = nullptr;
      gPlatformState.deviceContext = nullptr;
   }

   // The device context must already have its pixel format set. On failure the curtain is gone, so
   // callers return at once.
   bool createContext(void* curtain)
   {
      Con::print("Creating a new rendering context...");
      gPlatformState.renderingContext = wglCreateContext(gPlatformState.deviceContext);
      if (!gPlatformState.renderingContext)
      {
         Platform::destroyWindow(curtain);
         return false;
      }
      Con::print("Making the new rendering context current...");
      // When this fails the new context stays recorded in gPlatformState, where a later
      // releaseContext() or dropContext() finds it.
      if (!wglMakeCurrent(gPlatformState.deviceContext, gPlatformState.renderingContext))
      {
         Platform::destroyWindow(curtain);
         return false;
      }
      return true;
   }

   void printPixelFormat(const PIXELFORMATDESCRIPTOR& format)
   {
      Con::print("Pixel format set:");
      Con::print("  %d color bits, %d depth bits, %d stencil bits", format.cColorBits, format.cDepthBits,
                 format.cStencilBits);
   }

   void alertDisplayChange(DisplayChangeResult result)
   {
      Platform::alertBox("Display Change Failed",
                         result == DisplayChangeRestart   ? "You must restart your machine to get the specified mode."
                         : result == DisplayChangeBadMode ? "The specified mode is not supported by this device."
                                                          : "Hardware failed to switch to the specified mode.");
   }

   bool changeToFullScreen(const char* deviceClass, U32 width, U32 height, U32 bpp, void*& curtain)
   {
      Con::print("Changing the display settings to %dx%dx%d...", S32(width), S32(height), S32(bpp));
      // Created before the display changes, so that it already covers the screen during the
      // switch.
      curtain = Platform::createCurtainWindow(width, height);
      DisplayChangeResult result = Platform::changeDisplaySettings(width, height, bpp);
      // The desktop is restored before the alert appears. Afterwards curtain still holds the
      // destroyed window's pointer, so the caller must not use it.
      if (result != DisplayChangeOk)
      {
         Video::setFullScreenFlag(false);
         Con::writeBoolVariable("pref::Video::fullScreen", false);
         Platform::restoreDesktopSettings();
         Con::error("%s::setScreenMode - ChangeDisplaySettings failed.", deviceClass);
         alertDisplayChange(result);
         Platform::destroyWindow(curtain);
         return false;
      }
      Video::setFullScreenFlag(true);
      return true;
   }

   void leaveFullScreen()
   {
      if (!Video::isFullScreen())
         return;
      Con::print("Changing to the desktop display settings (%dx%dx%d)...", S32(gPlatformState.desktopWidth),
                 S32(gPlatformState.desktopHeight), S32(gPlatformState.desktopBpp));
      Platform::restoreDesktopSettings();
      Video::setFullScreenFlag(false);
   }

   bool centreWindow(U32 width, U32 height)
   {
      // The sizes are compared before subtracting because the unsigned difference would wrap for a
      // window larger than the work area. An 800x600 window in a 1280x984 area lands at 240, 192.
      S32 x = gPlatformState.workAreaWidth > width ? S32(gPlatformState.workAreaWidth - width) / 2 : 0;
      S32 y = gPlatformState.workAreaHeight > height ? S32(gPlatformState.workAreaHeight - height) / 2 : 0;
      if (!Platform::placeWindow(gPlatformState.window, x, y, width, height))
         return false;
      Platform::fadeInWindow(gPlatformState.window, 200);
      return true;
   }

   void bringWindowForward()
   {
      Platform::showWindow(gPlatformState.window, false);
      Platform::focusWindow(gPlatformState.window);
   }

   // Called once the new context works, so a failed change does not replace the stored mode.
   void storeMode(U32 width, U32 height, U32 bpp, bool fullScreen, const char* preference)
   {
      // setScreenMode() compares the next request with this mode to decide whether a rebuild can
      // be skipped.
      Video::setCurrentMode(VideoMode(width, height, bpp), fullScreen);
      Platform::storeWindowExtent(width, height);
      // Three numbers of up to 11 characters, two spaces and the terminator need 36 bytes. A
      // typical text is "800 600 32".
      char modeText[48];
      strFormat(modeText, sizeof(modeText), "%d %d %d", S32(width), S32(height), S32(bpp));
      Con::writeVariable(preference, modeText);
   }
}
