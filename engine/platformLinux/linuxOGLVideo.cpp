// The OpenGL display device: detection with a hidden test window, activation
// and mode changes of the game window and its GL context, gamma, vertical
// sync, and the card profiles that set the rendering preferences.
#include "console/console.h"
#include "core/fileStream.h"
#include "game/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformCPU.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxDisplaySteps.h"
#include "platformLinux/linuxVideo.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

namespace
{
   // Set by the first activate call that asks for full screen on a device not limited to it, and
   // cleared by resetFirstFullScreen. While it is true, activate skips its early profiling block.
   bool gFirstFullScreenDone = false;

   // One set of rendering switches for a card, matched by vendor and renderer text. The struct has
   // no destructor: its strings are heap copies made by addCardProfile, and clearProfiles must
   // free them. Copying the struct copies only the pointers.
   struct CardProfile
   {
      char* vendor;
      char* renderer;
      bool safeMode, lockArray, subImage, fogTexture, noEnvColor, clipHigh, deleteContext, texCompress,
         interiorLock, skipFirstFog, only16, noArraysAlpha;
      char* proFile;   // null for none
   };
   struct OSCardProfile
   {
      char* vendor;
      char* renderer;
      bool allowOpenGL, allowD3D, preferOpenGL;
   };
   // Both lists live only for one profiling run: the console functions at the end append to them
   // while scripts run, and profileCard empties them before it returns.
   Vector<CardProfile> gCardProfiles;
   Vector<OSCardProfile> gOSCardProfiles;

   // The profile's vendor and renderer need only occur somewhere inside the card's texts, so a
   // profile vendor "Foo" matches a card reporting "Foo Inc.". A renderer of "*" accepts every
   // renderer of that vendor. Callers stop at the first match, so a "*" entry hides narrower ones
   // registered after it.
   bool profileMatches(const char* profileVendor, const char* profileRenderer, const char* vendor,
                       const char* renderer)
   {
      return strFind(vendor, profileVendor) &&
             (strCompare(profileRenderer, "*") == 0 || strFind(renderer, profileRenderer));
   }

   // Frees the strings before dropping the entries, since clearing a list alone would lose the
   // pointers. The vendor and renderer are freed unconditionally, while proFile may be null and is
   // tested first.
   void clearProfiles()
   {
      for (U32 i = 0; i < gCardProfiles.size(); i++)
      {
         V_FREE(gCardProfiles[i].vendor);
         V_FREE(gCardProfiles[i].renderer);
         if (gCardProfiles[i].proFile)
            V_FREE(gCardProfiles[i].proFile);
      }
      gCardProfiles.clear();
      for (U32 i = 0; i < gOSCardProfiles.size(); i++)
      {
         V_FREE(gOSCardProfiles[i].vendor);
         V_FREE(gOSCardProfiles[i].renderer);
      }
      gOSCardProfiles.clear();
   }

   // Reads a whole script file and hands its text to eval; a missing file is
   // skipped.
   void execProfileScript(const char* fileName)
   {
      FileStream file;
      if (!file.openPath(fileName, File::Read))
         return;
      U32 size = file.length();
      // One byte more than the file holds, for the terminating zero that eval needs to find the
      // end of the text.
      char* text = static_cast<char*>(V_ALLOC(size + 1));
      // After a failed read the buffer content is undefined, so the length drops to 0 and eval
      // receives an empty string.
      if (!file.readBytes(size, text))
         size = 0;
      file.closeFile();
      text[size] = 0;
      Con::executeArgs(2, "eval", text);
      V_FREE(text);
   }

   // Because this returns false, activate never takes its trial 640x480 mode, and profileCard
   // writes pref::Video::deleteContext as true whatever the matched profile says.
   bool isNT5()
   {
      // This platform is never the NT 5 family.
      return false;
   }
}

using namespace DisplaySteps;

// ---------------------------------------------------------------------------
// OpenGLDevice

OpenGLDevice::OpenGLDevice()
{
   enumerateResolutions();
}

void OpenGLDevice::enumerateResolutions()
{
   mDeviceName = "OpenGL";
   WinDisplayDevice::enumerateResolutions();
}

void OpenGLDevice::resetFirstFullScreen()
{
   gFirstFullScreenDone = false;
}

// Returns a new device that the caller owns, or null if no accelerated pixel format is found. The
// GL libraries and the test window are used only for the probe and are gone on return; activate
// loads the libraries again for itself.
DisplayDevice* OpenGLDevice::detect()
{
   Platform::probeDisplayDepths();
   if (isGLLibraryLoaded())
      unloadGLLibraries();
   if (!loadGLLibraries("opengl32", "glu32"))
      return nullptr;

   void* window = Platform::createGameWindow(640, 480, false);
   if (!window)
   {
      unloadGLLibraries();
      return nullptr;
   }
   // The window handle also serves as the device context here, as it does in setScreenMode.
   void* dc = window;

   bool detected = false;
   bool fullScreenOnly = false;
   U32 desktopBpp = gPlatformState.desktopBpp;

   PIXELFORMATDESCRIPTOR request;
   Platform::fillPixelFormat(request, 16, 16, 8, false);
   S32 format = Platform::pickPixelFormat(dc, request);
   if (format)
   {
      PIXELFORMATDESCRIPTOR chosen;
      wglDescribePixelFormat(dc, format, sizeof(chosen), &chosen);
      // PFD_GENERIC_FORMAT marks the system's generic software renderer, so such a format leaves
      // detected false and no device is made.
      if (!(chosen.dwFlags & PFD_GENERIC_FORMAT))
      {
         detected = true;
         if (desktopBpp == 16 || chosen.cColorBits == 16)
            gSixteenBitDisplay = true;
         // On a desktop below 16 bits with no 32-bit modes, a deeper format is requested as a
         // second test. If even that comes back with 16 colour bits, detection is refused with a
         // message. The zeroed description keeps a missing format from being mistaken for a 16-bit
         // one.
         if (desktopBpp < 16 && !gDisplayDepths.has32)
         {
            PIXELFORMATDESCRIPTOR deep;
            Platform::fillPixelFormat(deep, 32, 24, 8, false);
            S32 deepFormat = Platform::pickPixelFormat(dc, deep);
            PIXELFORMATDESCRIPTOR described = {};
            if (deepFormat)
               wglDescribePixelFormat(dc, deepFormat, sizeof(described), &described);
            if (described.cColorBits == 16)
            {
               Platform::alertBox("Requires 16-Bit Desktop",
                                  "You must run in 16-bit color to run a Velmira game.\nPlease quit the game, set "
                                  "your desktop color depth to 16-bit\nand then restart the application.");
               detected = false;
            }
         }
         else if (Platform::windowsFamily() == 0 && chosen.cColorBits == 16)
            fullScreenOnly = true;
      }
   }
   else if (desktopBpp < 16)
   {
      // No display this program can run on offers 16-bit modes below a
      // 16-bit desktop; the user is told what to change.
      Platform::alertBox("Requires 16-Bit Desktop",
                         "You must run in 16-bit color to run a Velmira game.\nPlease quit the game, set your "
                         "desktop color depth to 16-bit\nand then restart the application.");
   }

   // Reached whether or not a format was found, so the window goes first and the libraries after
   // it on both outcomes.
   Platform::destroyWindow(window);
   unloadGLLibraries();

   if (!detected)
      return nullptr;
   OpenGLDevice* device = new OpenGLDevice();
   device->mFullScreenOnly = fullScreenOnly;
   return device;
}

// Tears down the old context and window, reloads the libraries, sets the mode, then profiles the
// card if it is new. A false result can come after the old display is already gone, so a caller
// can't count on the previous mode still being there.
bool OpenGLDevice::activate(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   Con::print("Activating the OpenGL display device...");
   bool flushed = false;
   // The context goes before its window, and both go before the libraries are unloaded, because
   // the release steps still need GL calls. The flushed variable is handed on to restoreTextures
   // once a new context exists.
   if (!releaseContext("Deleting the rendering context ...", true, true, flushed))
      return false;
   releaseWindow();

   if (isGLLibraryLoaded())
      unloadGLLibraries();
   if (!loadGLLibraries("opengl32", "glu32"))
      return false;

   bool profiledEarly = false;
   if (!mFullScreenOnly && fullScreen && !gFirstFullScreenDone)
   {
      if (isNT5())
      {
         if (!setScreenMode(640, 480, bpp, false, true, false))
            return false;
         const char* vendor = glText(GL_VENDOR);
         const char* renderer = glText(GL_RENDERER);
         if (!Con::readBoolVariable("DisableSystemProfiling") &&
             (strCompare(vendor, Con::readVariable("pref::Video::profiledVendor")) != 0 ||
              strCompare(renderer, Con::readVariable("pref::Video::profiledRenderer")) != 0))
         {
            profileCard(vendor, renderer);
            profiledEarly = true;
         }
      }
      gFirstFullScreenDone = true;
   }

   // forceIfSame is true because the window and context have just been released: without it, a
   // request equal to the recorded mode would return early and leave nothing to draw into.
   if (!setScreenMode(width, height, bpp, fullScreen || mFullScreenOnly, true, false))
      return false;

   // Kept so that shutdown can put the ramp back. mSavedGamma records whether the read worked; if
   // it didn't, shutdown leaves the ramp alone.
   mSavedGamma = Platform::getGammaRamp(mSavedRamp);

   printGLDriverLines();
   restoreTextures(flushed);
   bindGLExtensions();
   // A screen built before the window opened: its textures and font sheets
   // are made now that GL can take them.
   TextureManager::makeWaitingTextures();
   Con::writeVariable("pref::Video::displayDevice", "OpenGL");

   bool reapply = profiledEarly;
   if (!profiledEarly)
   {
      // Copies: the profile scripts may print, and GL's texts stay valid only
      // while the context lives.
      char vendor[256], renderer[256];
      strCopyN(vendor, glText(GL_VENDOR), sizeof(vendor) - 1);
      vendor[sizeof(vendor) - 1] = 0;
      strCopyN(renderer, glText(GL_RENDERER), sizeof(renderer) - 1);
      renderer[sizeof(renderer) - 1] = 0;
      // profileCard stores the vendor and renderer it handled, so the same card isn't profiled
      // again at the next activation. A change in either text, or cleared preferences, triggers a
      // new run unless DisableSystemProfiling is set.
      if (!Con::readBoolVariable("DisableSystemProfiling") &&
          (strCompare(vendor, Con::readVariable("pref::Video::profiledVendor")) != 0 ||
           strCompare(renderer, Con::readVariable("pref::Video::profiledRenderer")) != 0))
      {
         profileCard(vendor, renderer);
         reapply = true;
      }
   }
   // Profiling may have changed the preferences that the first setScreenMode call relied on, so
   // the mode is worked out again from them.
   if (reapply)
   {
      applyResolutionPreferences();
      bool prefFull = Con::readBoolVariable("pref::Video::fullScreen", true);
      bool full = prefFull || fullScreen;
      const char* text = Con::readVariable(full ? "pref::Video::resolution" : "pref::Video::windowedRes");
      S32 w = 0, h = 0, b = 0;
      // A text of "800 600 32" gives w = 800, h = 600 and b = 32. Numbers that can't be read stay
      // 0: a zero width or height makes setScreenMode return before it changes anything, so the
      // mode set above stays, while a zero depth doesn't matter in a window, where the desktop's
      // depth is used.
      strScan(text ? text : "", "%d %d %d", &w, &h, &b);
      setScreenMode(U32(w), U32(h), U32(b), full, false, false);
   }

   // Read after the profile scripts have run, so that a change they make to this preference takes
   // effect.
   if (gGLCaps.swapControl)
      setVerticalSync(!Con::readBoolVariable("pref::Video::disableVerticalSync"));
   Con::writeBoolVariable("pref::OpenGL::allowTexGen", true);
   return true;
}

void OpenGLDevice::shutdown()
{
   Con::print("Shutting down the OpenGL display device...");
   if (gPlatformState.renderingContext)
   {
      if (mSavedGamma)
         Platform::setGammaRamp(mSavedRamp);
      Con::print("Making the GL rendering context not current...");
      // A context is made not current before it is deleted. With pref::Video::deleteContext off,
      // only the handle is forgotten; either way the null makes a later setScreenMode create a new
      // context.
      wglMakeCurrent(nullptr, nullptr);
      if (Con::readBoolVariable("pref::Video::deleteContext", true))
      {
         Con::print("Deleting the GL rendering context...");
         wglDeleteContext(gPlatformState.renderingContext);
      }
      gPlatformState.renderingContext = nullptr;
   }
   if (gPlatformState.deviceContext)
   {
      Con::print("Releasing the device context...");
      // The device context is just the window handle, so there is nothing to give back to the
      // system. Clearing it makes the next setScreenMode acquire it again and reapply vertical
      // sync.
      gPlatformState.deviceContext = nullptr;
   }
   if (Video::isFullScreen())
   {
      Con::print("Restoring the desktop display settings (%dx%dx%d)...", S32(gPlatformState.desktopWidth),
                 S32(gPlatformState.desktopHeight), S32(gPlatformState.desktopBpp));
      Platform::restoreDesktopSettings();
   }
}

// Settles the mode that will really be used, returns early if it is already set, then reuses or
// rebuilds the window and context. The steps depend on each other: window, device context, pixel
// format, GL context, textures. fullScreen is what was asked for, fs what will be done.
bool OpenGLDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIfSame, bool repaint)
{
   bool safeMode = Con::readBoolVariable("pref::Video::safeModeOn");
   bool fs = fullScreen;

   if (!fs && mFullScreenOnly)
   {
      Con::warn("OpenGLDevice::setScreenMode - device or desktop color depth does not allow windowed mode!");
      fs = true;
   }
   if (!fs && (width >= gPlatformState.workAreaWidth || height >= gPlatformState.workAreaHeight))
      Con::warn("OpenGLDevice::setScreenMode -- can't switch to resolution larger than desktop in windowed mode!");

   // Refused before any window or context is touched, so the current mode survives a size that is
   // too small.
   if (width < 640 || height < 480)
   {
      Con::warn("OpenGLDevice::setScreenMode -- can't go smaller than 640x480!");
      return false;
   }

   if (fs)
   {
      // Full screen takes the nearest listed mode; if closestMode finds none, the requested
      // numbers go on unchanged. A window can't have its own colour depth, so it takes the
      // desktop's.
      if (mFullScreenOnly && bpp != 16)
         bpp = 16;
      VideoMode picked;
      if (closestMode(mResolutionList, width, height, bpp, true, picked))
      {
         width = picked.w;
         height = picked.h;
         bpp = picked.bpp;
      }
   }
   else
      bpp = gPlatformState.desktopBpp;

   VideoMode current = Video::getCurrentResolution();
   // Compared after the adjustments above: a request for an 800x600x16 window on a 32-bit desktop
   // counts as 800x600x32, and returns here if that is the current mode.
   if (!forceIfSame && current.w == width && current.h == height && current.bpp == bpp &&
       Video::isFullScreen() == fs)
      return true;

   Con::print("Setting screen mode to %dx%dx%d (%s)...", S32(width), S32(height), S32(bpp), fs ? "fs" : "w");

   bool flushed = false;
   // A window's pixel format can be set only once, so a new depth needs a new window. Safe mode
   // also rebuilds for every change except window to window: going from 800x600 to 1024x768
   // windowed gives false || false and keeps the context, while full screen to full screen
   // rebuilds.
   bool rebuild = bpp != current.bpp || (safeMode && (Video::isFullScreen() != fs || fs));
   if (rebuild)
   {
      if (!releaseContext("Deleting the rendering context...", !Video::texturesFlushedForSwitch(),
                          Con::readBoolVariable("pref::Video::deleteContext", true), flushed))
         return false;
      releaseWindow();
   }
   else if (Video::isFullScreen() != fs && gPlatformState.window)
   {
      Con::print("Changing the window style...");
      if (!Platform::setWindowFullScreenStyle(gPlatformState.window, fs))
         Con::error("SetWindowLong failed to change the window style!");
   }

   // Read after the possible release, so it tells a window kept from the previous mode from one
   // created below. Only the kept one must be moved and resized for full screen at this point.
   bool windowExisted = gPlatformState.window != nullptr;
   // Handed to changeToFullScreen to fill in and destroyed once the new context is ready. For
   // windowed modes it stays null.
   void* curtain = nullptr;
   if (gPlatformState.window)
      Platform::showWindow(gPlatformState.window, true);
   if (fs)
   {
      if (!changeToFullScreen("OpenGLDevice", width, height, bpp, curtain))
         return false;
   }
   else
      leaveFullScreen();
   // Taken from Video after the switch rather than from the request, so the preference records the
   // state actually reached.
   Con::writeBoolVariable("pref::Video::fullScreen", Video::isFullScreen());

   bool created = false;
   if (!gPlatformState.window)
   {
      Con::print("Creating a new %swindow...", fullScreen ? "full-screen " : "");
      gPlatformState.window = Platform::createGameWindow(width, height, fs);
      if (!gPlatformState.window)
      {
         Platform::destroyWindow(curtain);
         return false;
      }
      created = true;
      if (fs)
         Platform::changeDisplaySettings(width, height, bpp);
   }

   if (!fs)
   {
      if (!centreWindow(width, height))
         return false;
   }
   else if (windowExisted)
   {
      if (!Platform::placeWindow(gPlatformState.window, 0, 0, width, height))
         return false;
   }

   bool acquired = false;
   if (!gPlatformState.deviceContext)
   {
      Con::print("Acquiring a new device context...");
      gPlatformState.deviceContext = gPlatformState.window;
      acquired = true;
   }

   // Only a fresh window gets a pixel format; a kept one already has its own. The tests run in
   // order, so wglSetPixelFormat is reached only with a nonzero format and a filled description.
   if (created)
   {
      PIXELFORMATDESCRIPTOR request;
      Platform::fillPixelFormat(request, bpp, 24, 8, false);
      S32 format = Platform::pickPixelFormat(gPlatformState.deviceContext, request);
      PIXELFORMATDESCRIPTOR chosen = {};
      if (!format || !wglDescribePixelFormat(gPlatformState.deviceContext, format, sizeof(chosen), &chosen) ||
          !wglSetPixelFormat(gPlatformState.deviceContext, format, &chosen))
      {
         Platform::destroyWindow(curtain);
         return false;
      }
      printPixelFormat(chosen);
   }

   // With a kept context the textures are still in place, so only a new one needs them restored.
   if (!gPlatformState.renderingContext)
   {
      if (!createContext(curtain))
         return false;
      // Set before restoreTextures can upload anything. GL assumes by default that rows start on
      // 4-byte boundaries, so a row of 5 pixels at 3 bytes, 15 in all, would be read as 16 and
      // skew the image. The same call below covers a context that was kept.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      restoreTextures(flushed);
   }
   glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

   if (acquired && gGLCaps.swapControl)
      setVerticalSync(!Con::readBoolVariable("pref::Video::disableVerticalSync"));

   storeMode(width, height, bpp, Video::isFullScreen(),
             fullScreen ? "pref::Video::resolution" : "pref::Video::windowedRes");

   Platform::destroyWindow(curtain);
   bringWindowForward();
   if (fs && !Platform::placeWindow(gPlatformState.window, 0, 0, width, height))
      return false;

   // Left to the caller because it runs script; activate passes false in its calls.
   if (repaint)
      Con::evalString("resetCanvas();");
   return true;
}

bool OpenGLDevice::setGammaCorrection(F32 gamma)
{
   // Three tables of 256 entries, one each for red, green and blue, the layout a Windows gamma
   // ramp has.
   U16 ramp[3 * 256];
   buildGammaRamp(gamma, ramp);
   return Platform::setGammaRamp(ramp);
}

bool OpenGLDevice::setVerticalSync(bool on)
{
   if (!gGLCaps.swapControl)
      return false;
   // An interval of 1 waits for one vertical retrace per buffer swap, and 0 doesn't wait. The
   // result is false if the extension is absent or the driver refuses.
   return wglSwapIntervalEXT(on ? 1 : 0) != 0;
}

// ---------------------------------------------------------------------------
// Card profiles

void OpenGLDevice::profileCard(const char* vendorIn, const char* rendererIn)
{
   // The scripts run below may change GL's strings' owners; work on copies.
   char vendor[256], renderer[256];
   // A null text is treated as empty, and a long one is cut to 255 characters plus the terminator.
   // The cut copies are what gets matched and stored.
   strCopyN(vendor, vendorIn ? vendorIn : "", sizeof(vendor) - 1);
   vendor[sizeof(vendor) - 1] = 0;
   strCopyN(renderer, rendererIn ? rendererIn : "", sizeof(renderer) - 1);
   renderer[sizeof(renderer) - 1] = 0;

   // Scripts fill the profile lists by calling addCardProfile and addOSCardProfile. Entries are
   // appended and the first match wins, so those registered by this script take precedence over
   // those from the processor script run next.
   execProfileScript("CardProfiles.cs");

   const char* processorTag = (gProcessorInfo.name && strFind(gProcessorInfo.name, "AMD")) ? "AMD" : "Intel";
   // The NT family from version 5 on.
   const char* osTag = "W2K";
   char osScript[64];
   strFormat(osScript, sizeof(osScript), "%s%sCardProfiles.cs", processorTag, osTag);
   execProfileScript(osScript);

   // Points into the list's own storage, so it is valid only until the list grows or is cleared.
   // Its last use is building the profile script's name, before that script runs and might add
   // entries.
   const CardProfile* found = nullptr;
   for (U32 i = 0; i < gCardProfiles.size() && !found; i++)
      if (profileMatches(gCardProfiles[i].vendor, gCardProfiles[i].renderer, vendor, renderer))
         found = &gCardProfiles[i];

   if (found)
   {
      Con::writeBoolVariable("pref::Video::safeModeOn", found->safeMode);
      // Profiles say what a card can do, while several preferences say what to disable, hence the
      // negations here and for subImage and texCompress.
      Con::writeBoolVariable("pref::OpenGL::disableEXTCompiledVertexArray", !found->lockArray);
      Con::writeBoolVariable("pref::OpenGL::disableSubImage", !found->subImage);
      Con::writeBoolVariable("pref::TS::fogTexture", found->fogTexture);
      Con::writeBoolVariable("pref::OpenGL::noEnvColor", found->noEnvColor);
      Con::writeBoolVariable("pref::Video::clipHigh", found->clipHigh);
      Con::writeBoolVariable("pref::Video::deleteContext", found->deleteContext || !isNT5());
      Con::writeBoolVariable("pref::OpenGL::disableARBTextureCompression", !found->texCompress);
      Con::writeBoolVariable("pref::Interior::lockArrays", found->interiorLock);
      Con::writeBoolVariable("pref::TS::skipFirstFog", found->skipFirstFog);
      Con::writeBoolVariable("pref::Video::only16", found->only16);
      Con::writeBoolVariable("pref::OpenGL::noDrawArraysAlpha", found->noArraysAlpha);
   }

   char profileScript[64] = "";
   // Also taken by a matched card that names no profile file; the defaults written below then
   // replace the switches just set from its entry.
   if (!found || !found->proFile)
   {
      // With each capability counted as 0 or 1, the score runs from 25 to 100. Multitexture alone
      // gives 5 * (5 * 2) = 50, and a clock of 450 adds 5: the total of 55 selects the medium
      // profile. Totals up to 33 are low, and from 67 on high.
      S32 score = 5 * (5 * (S32(gGLCaps.multitexture) + 1) + 2 * S32(gGLCaps.vertexArrayRange) +
                       3 * S32(gGLCaps.compiledVertexArray) + S32(gGLCaps.textureCompressionFXT1) +
                       S32(gGLCaps.textureCompressionS3TC) + S32(gGLCaps.textureCompressionARB) +
                       S32(gGLCaps.packedPixels) + S32(gGLCaps.textureEnvCombine));
      U32 clock = gProcessorInfo.clock;
      S32 bonus = clock < 400 ? 0 : clock < 600 ? 5 : clock < 800 ? 10 : 15;
      S32 total = score + bonus;
      strCopy(profileScript, total <= 33 ? "LowProfile.cs" : total <= 66 ? "MediumProfile.cs" : "HighProfile.cs");

      Con::writeBoolVariable("pref::Video::safeModeOn", true);
      Con::writeBoolVariable("pref::OpenGL::disableEXTCompiledVertexArray", false);
      Con::writeBoolVariable("pref::OpenGL::disableSubImage", false);
      Con::writeBoolVariable("pref::TS::fogTexture", false);
      Con::writeBoolVariable("pref::OpenGL::noEnvColor", false);
      Con::writeBoolVariable("pref::Video::clipHigh", false);
      Con::writeBoolVariable("pref::Video::deleteContext", true);
      Con::writeBoolVariable("pref::OpenGL::disableARBTextureCompression", false);
      Con::writeBoolVariable("pref::Interior::lockArrays", true);
      Con::writeBoolVariable("pref::TS::skipFirstFog", false);
      Con::writeBoolVariable("pref::Video::only16", false);
      Con::writeBoolVariable("pref::OpenGL::noDrawArraysAlpha", false);
   }
   else
      strFormat(profileScript, sizeof(profileScript), "%s.cs", found->proFile);

   Con::writeVariable("pref::Video::profiledVendor", vendor);
   Con::writeVariable("pref::Video::profiledRenderer", renderer);

   // A second stored pair guards the profile script and the API choices apart from the switches
   // above. Profiling the same card again rewrites those switches but leaves these defaults alone.
   if (!Con::readBoolVariable("DisableSystemProfiling") &&
       (strCompare(vendor, Con::readVariable("pref::Video::defaultsVendor")) != 0 ||
        strCompare(renderer, Con::readVariable("pref::Video::defaultsRenderer")) != 0))
   {
      execProfileScript(profileScript);
      const OSCardProfile* os = nullptr;
      // Searched after the profile script has run, so entries that script adds are found too. With
      // no match, both APIs are allowed and OpenGL is preferred.
      for (U32 i = 0; i < gOSCardProfiles.size() && !os; i++)
         if (profileMatches(gOSCardProfiles[i].vendor, gOSCardProfiles[i].renderer, vendor, renderer))
            os = &gOSCardProfiles[i];
      Con::writeBoolVariable("pref::Video::allowOpenGL", os ? os->allowOpenGL : true);
      Con::writeBoolVariable("pref::Video::allowD3D", os ? os->allowD3D : true);
      Con::writeBoolVariable("pref::Video::preferOpenGL", os ? os->preferOpenGL : true);
      Con::writeVariable("pref::Video::defaultsVendor", vendor);
      Con::writeVariable("pref::Video::defaultsRenderer", renderer);
   }
   // Must come last, as found and os point into the lists it empties.
   clearProfiles();
}

ConsoleFunction(addCardProfile, void, 16, 16,
                "(string vendor, string renderer,bool safeMode, bool lockArray, bool subImage, bool "
                "fogTexture,bool noEnvColor, bool clipHigh, bool deleteContext, bool texCompressbool "
                "interiorLock, bool skipFirstFog, bool only16,bool noArraysAlpha, string proFile)Register a card "
                "profile with the card profile manager.\n\nMost of the parameters are fairly self-explanatory and "
                "very internal to the rendering code; however there are a few of note:\n@param vendor   The "
                "vendor string the card claims.\n@param renderer The renderer string the card claims.\n@param "
                "proFile  Name of the file where further configuration information is kept.")
{
   // The count of 16 is the function name in argv[0] plus 15 arguments. The texts are duplicated
   // because the profile has to outlast this call.
   CardProfile p;
   p.vendor = V_STRDUP(argv[1]);
   p.renderer = V_STRDUP(argv[2]);
   // The order must follow the script's arguments: entry 0 reads argv[3] into safeMode and entry
   // 11 reads argv[14] into noArraysAlpha. A new flag has to be added at the same place in both,
   // and moves proFile's index.
   bool* flags[12] = {&p.safeMode,      &p.lockArray,   &p.subImage,    &p.fogTexture,
                      &p.noEnvColor,    &p.clipHigh,    &p.deleteContext, &p.texCompress,
                      &p.interiorLock,  &p.skipFirstFog, &p.only16,     &p.noArraysAlpha};
   for (S32 i = 0; i < 12; i++)
      *flags[i] = strToBool(argv[3 + i]);
   // An empty name is stored as null, which makes profileCard choose a profile by score.
   p.proFile = argv[15][0] ? V_STRDUP(argv[15]) : nullptr;
   gCardProfiles.push_back(p);
}

ConsoleFunction(addOSCardProfile, void, 6, 6,
                "(string vendor, string renderer, bool allowOpenGL, bool allowD3D, bool preferOpenGL) Register "
                "with the profile manager what rendering mode is preferred with the specified card.")
{
   // Works like addCardProfile, with 5 arguments after the name. The duplicated strings pass to
   // the list with the copied struct, and clearProfiles frees them.
   OSCardProfile p;
   p.vendor = V_STRDUP(argv[1]);
   p.renderer = V_STRDUP(argv[2]);
   p.allowOpenGL = strToBool(argv[3]);
   p.allowD3D = strToBool(argv[4]);
   p.preferOpenGL = strToBool(argv[5]);
   gOSCardProfiles.push_back(p);
}
