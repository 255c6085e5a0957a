// The video layer: the device list, the current device and mode, gamma, and
// the script functions that work whatever the device.
#include "platform/platformVideo.h"

#include "console/console.h"
#include "game/gameInterface.h"
#include "game/gameMain.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
   // Owned list: a device handed to Video::addDevice is deleted by releaseDevices or removeDevice,
   // so callers must not delete it themselves.
   Vector<DisplayDevice*> gDevices;
   DisplayDevice* gCurrent = nullptr;
   // The mode and full-screen flag are written only through clearCurrentMode, setCurrentMode and
   // setFullScreenFlag. The switching functions in this layer read them but do not record the new
   // mode themselves.
   VideoMode gCurrentMode;
   bool gFullScreen = false;
   // True while a device is being activated, shut down or switched. suspendFullScreen and
   // resumeFullScreen return at once while it is set, so a switch in progress cannot start a
   // second teardown or activation.
   bool gChanging = false;
   // Set when setDisplayDevice flushes the textures and cleared only after a later activation
   // succeeds, so a failed attempt leaves the restore pending for the next one.
   bool gRestoreTextures = false;
   // Distance of the user's setting from the neutral 0.5, kept apart from the device's own value
   // so that repeated changes do not add up.
   F32 gGammaOffset = 0.0f;
   // The correction first read from a device; negative means not read yet.
   F32 gGammaBase = -1.0f;

   // Holds gChanging for a block and clears it on every way out. It is a flag and not a count, so
   // a nested scope would clear it while the outer one is still running.
   struct ChangingScope
   {
      ChangingScope() { gChanging = true; }
      ~ChangingScope() { gChanging = false; }
   };

   void deleteDevice(DisplayDevice* device)
   {
      device->mResolutionList.clear();
      delete device;
   }

   // Reads the base once, on the first device that can report it, then sends base plus offset. If
   // the base is unknown and cannot be read, the device's gamma is left alone.
   void applyGamma(DisplayDevice* device)
   {
      bool known = gGammaBase >= 0.0f;
      if (!known)
      {
         F32 base = 0.0f;
         if (device->getGammaCorrection(base))
         {
            gGammaBase = base;
            known = true;
         }
      }
      if (known)
         device->setGammaCorrection(gGammaBase + gGammaOffset);
   }

   // The mode of the redirect: the preference of the requested state.
   void preferredMode(bool fullScreen, U32& width, U32& height, U32& bpp)
   {
      const char* text =
         Con::readVariable(fullScreen ? "pref::Video::resolution" : "pref::Video::windowedRes");
      // Numbers missing from the preference stay 0, so an unset preference yields the mode 0 0 0,
      // which is passed on to the device as it is.
      S32 w = 0, h = 0, b = 0;
      strScan(text ? text : "", "%d %d %d", &w, &h, &b);
      width = U32(w);
      height = U32(h);
      bpp = U32(b);
   }

   // Unlinks the device from the list and from gCurrent before deleting it, so neither keeps a
   // dangling pointer. Any pointer the caller still holds is dead afterwards.
   void removeDevice(DisplayDevice* device)
   {
      for (U32 i = 0; i < gDevices.size(); i++)
         if (gDevices[i] == device)
         {
            gDevices.erase(i);
            break;
         }
      if (gCurrent == device)
         gCurrent = nullptr;
      deleteDevice(device);
   }
}

// ---------------------------------------------------------------------------
// DisplayDevice

DisplayDevice::DisplayDevice() : mDeviceName(""), mFullScreenOnly(false)
{
}

DisplayDevice::~DisplayDevice()
{
}

// Changes size and depth while keeping the present windowed or full-screen state.
bool DisplayDevice::setRes(U32 width, U32 height, U32 bpp)
{
   return setScreenMode(width, height, bpp, gFullScreen, false, true);
}

// Asks for the current mode again with only the full-screen state inverted; the flag itself is not
// flipped here.
bool DisplayDevice::toggleFullScreen()
{
   return setScreenMode(gCurrentMode.w, gCurrentMode.h, gCurrentMode.bpp, !gFullScreen, false, true);
}

// Drops modes the preferences exclude from the device's own list. With clipHigh, 1152x864 stays
// but 1280x720 goes because of its width. Nothing here puts a removed mode back if the preference
// is later relaxed.
void DisplayDevice::applyResolutionPreferences()
{
   bool clipHigh = Con::readBoolVariable("pref::Video::clipHigh");
   bool only16 = Con::readBoolVariable("pref::Video::only16");
   // The index advances only when a mode is kept, since after an erase another mode sits at the
   // same position and must be tested too.
   for (U32 i = 0; i < mResolutionList.size();)
   {
      const VideoMode& mode = mResolutionList[i];
      if ((clipHigh && (mode.w > 1152 || mode.h > 864)) || (only16 && mode.bpp == 32))
         mResolutionList.erase(i);
      else
         i++;
   }
}

// Builds tab-separated "width height depth" entries, filtering the list first. Returns null when
// no mode is left, which the script functions turn into an empty string.
const char* DisplayDevice::getResolutionList()
{
   applyResolutionPreferences();
   if (mResolutionList.empty())
      return nullptr;
   // An entry such as "1920 1080 32" with its tab takes 13 characters, 14 with the terminator,
   // which matches the entry buffer below.
   U32 size = mResolutionList.size() * 14 + 1;
   char* out = Con::resultBuffer(size);
   out[0] = 0;
   U32 used = 0;
   for (U32 i = 0; i < mResolutionList.size(); i++)
   {
      char entry[14];
      strFormat(entry, sizeof(entry), "%d %d %d\t", S32(mResolutionList[i].w), S32(mResolutionList[i].h),
                S32(mResolutionList[i].bpp));
      U32 length = U32(strLength(entry));
      std::memcpy(out + used, entry, length);
      used += length;
   }
   // Steps back over the tab after the last entry, so the list does not end in an empty field.
   if (used > 0)
      used--;
   out[used] = 0;
   return out;
}

// ---------------------------------------------------------------------------
// Video

void Video::startUp()
{
   releaseDevices();
}

// Takes ownership of the device; null is refused.
bool Video::addDevice(DisplayDevice* device)
{
   if (!device)
      return false;
   gDevices.push_back(device);
   return true;
}

// The current device is shut down before anything is deleted, and gCurrent is cleared so that no
// call can reach a deleted device.
void Video::releaseDevices()
{
   if (gCurrent)
   {
      ChangingScope changing;
      gCurrent->shutdown();
   }
   gCurrent = nullptr;
   for (U32 i = 0; i < gDevices.size(); i++)
      deleteDevice(gDevices[i]);
   gDevices.clear();
}

// The first device in registration order wins if two share a name. Null gives null.
DisplayDevice* Video::findDevice(const char* name)
{
   if (!name)
      return nullptr;
   for (U32 i = 0; i < gDevices.size(); i++)
      if (strCompare(gDevices[i]->mDeviceName, name) == 0)
         return gDevices[i];
   return nullptr;
}

DisplayDevice* Video::currentDevice()
{
   return gCurrent;
}

U32 Video::deviceCount()
{
   return gDevices.size();
}

// Shuts down the current device, then lets the preferences decide whether the named device or the
// other one is activated. A redirect calls this function again with the other name and that
// state's preferred mode, so the mode passed in is dropped in that case.
bool Video::setDisplayDevice(const char* name, U32 width, U32 height, U32 bpp, bool fullScreen)
{
   if (!name)
      name = "";
   DisplayDevice* device = findDevice(name);
   DisplayDevice* openGL = findDevice("OpenGL");
   DisplayDevice* d3d = findDevice("D3D");
   bool wantsOpenGL = strCompareNoCase(name, "OpenGL") == 0;
   bool wantsD3D = strCompareNoCase(name, "D3D") == 0;
   bool allowD3D = Con::readBoolVariable("pref::Video::allowD3D");
   bool allowOpenGL = Con::readBoolVariable("pref::Video::allowOpenGL");

   // Checked before the current device is touched, so an unknown name leaves the running display
   // as it was.
   if (!device)
   {
      Con::warn("\"%s\" display device not found!", name);
      return false;
   }

   if (gCurrent)
   {
      Con::print("Deactivating the previous display device...");
      // Textures are flushed while the old device is still up, before its shutdown.
      if (gGame)
         gGame->flushTextures();
      gRestoreTextures = true;
      gCurrent->shutdown();
      // Cleared before any redirect, so the nested call finds no current device and does not flush
      // or shut down a second time.
      gCurrent = nullptr;
   }

   auto redirectTo = [&](const char* other) {
      U32 w, h, b;
      preferredMode(fullScreen, w, h, b);
      return setDisplayDevice(other, w, h, b, fullScreen);
   };
   // A redirect to a device this machine lacks (no preference written yet,
   // so OpenGL counts as not allowed) would leave no device at all: the
   // device asked for is activated instead, and its card profiling writes
   // the preferences.
   auto redirectAbsent = [&](DisplayDevice* other, const char* otherName) {
      if (other)
         return false;
      Con::print("Video::setDisplayDevice - no \"%s\" display device; using \"%s\" as asked.", otherName, name);
      return true;
   };

   // A disallowed device that was asked for leads to a redirect; one that was not asked for is
   // deleted. For example, asking for OpenGL while it is disallowed and D3D exists calls back with
   // "D3D", and that call removes OpenGL and activates D3D. The requested device is never the one
   // removed, so the pointer used below stays valid.
   if (openGL && !allowOpenGL)
   {
      if (wantsOpenGL && !redirectAbsent(d3d, "D3D"))
         return redirectTo("D3D");
      if (!wantsOpenGL)
         removeDevice(openGL);
   }
   else if (d3d && !allowD3D)
   {
      if (wantsD3D && !redirectAbsent(openGL, "OpenGL"))
         return redirectTo("OpenGL");
      if (!wantsD3D)
         removeDevice(d3d);
   }
   else if (d3d && wantsOpenGL && !Con::readBoolVariable("pref::Video::preferOpenGL") &&
            !Con::readBoolVariable("pref::Video::appliedPref"))
   {
      // Written before the redirect so this preference for D3D applies once: a later request for
      // OpenGL finds the flag set and is honoured.
      Con::writeBoolVariable("pref::Video::appliedPref", true);
      return redirectTo("D3D");
   }
   else
      Con::writeBoolVariable("pref::Video::appliedPref", true);

   Con::print("Activating the %s display device...", name);
   // Set before activate() runs, so calls into Video made during activation already reach this
   // device. It stays set if activation fails.
   gCurrent = device;
   bool result;
   {
      ChangingScope changing;
      result = device->activate(width, height, bpp, fullScreen);
   }
   if (result)
   {
      // Only a successful activation restores textures, then gamma, and then has the script
      // rebuild its canvas.
      if (gRestoreTextures)
      {
         if (gGame)
            gGame->restoreTextures();
         gRestoreTextures = false;
      }
      applyGamma(device);
      Con::evalString("resetCanvas();");
   }

   // Starts at 0 so that a query which writes nothing is reported by the warning below.
   GLint maxTexture = 0;
   glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
   if (maxTexture > 0)
      Con::print("Max Texture Size reported as: %d", maxTexture);
   else
      Con::warn("Max Texture Size reported as: %d !", maxTexture);
   return result;
}

bool Video::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   if (!gCurrent)
      return false;
   ChangingScope changing;
   return gCurrent->setScreenMode(width, height, bpp, fullScreen, false, true);
}

// A depth of 0 means keep the current one.
bool Video::setResolution(U32 width, U32 height, U32 bpp)
{
   if (!gCurrent)
      return false;
   if (bpp == 0)
      bpp = gCurrentMode.bpp;
   ChangingScope changing;
   return gCurrent->setRes(width, height, bpp);
}

bool Video::toggleFullScreen()
{
   if (!gCurrent)
      return false;
   ChangingScope changing;
   return gCurrent->toggleFullScreen();
}

// Searches from the end of the list for a mode of the same depth, no wider than the current one
// and of a different height. With 640x480, 800x600 and 1024x768 at one depth, 1024x768 steps to
// 800x600. This relies on the list running from small to large.
bool Video::prevResolution()
{
   if (!gCurrent || gCurrent->mResolutionList.empty())
      return false;
   const Vector<VideoMode>& list = gCurrent->mResolutionList;
   // The first mode is the fallback, so the loop stops at index 1. At the smallest mode the search
   // finds nothing and that same mode is requested again.
   VideoMode taken = list[0];
   for (S32 i = S32(list.size()) - 1; i >= 1; i--)
   {
      const VideoMode& m = list[U32(i)];
      if (m.bpp == gCurrentMode.bpp && m.w <= gCurrentMode.w && m.h != gCurrentMode.h)
      {
         taken = m;
         break;
      }
   }
   // The fallback was not checked for depth, so a step that would change the depth is refused
   // here.
   if (taken.bpp != gCurrentMode.bpp)
      return false;
   return setResolution(taken.w, taken.h, taken.bpp);
}

// The mirror of prevResolution: searches from the front for a mode at least as wide. From 800x600
// in a list ending in 1024x768, the loop finds nothing and the last entry, the fallback, is the
// answer.
bool Video::nextResolution()
{
   if (!gCurrent || gCurrent->mResolutionList.empty())
      return false;
   const Vector<VideoMode>& list = gCurrent->mResolutionList;
   VideoMode taken = list[list.size() - 1];
   for (U32 i = 0; i + 1 < list.size(); i++)
   {
      const VideoMode& m = list[i];
      if (m.bpp == gCurrentMode.bpp && m.w >= gCurrentMode.w && m.h != gCurrentMode.h)
      {
         taken = m;
         break;
      }
   }
   if (taken.bpp != gCurrentMode.bpp)
      return false;
   return setResolution(taken.w, taken.h, taken.bpp);
}

VideoMode Video::getCurrentResolution()
{
   return gCurrentMode;
}

bool Video::isFullScreen()
{
   return gFullScreen;
}

void Video::clearCurrentMode()
{
   gCurrentMode = VideoMode();
   gFullScreen = false;
}

void Video::setCurrentMode(const VideoMode& mode, bool fullScreen)
{
   gCurrentMode = mode;
   gFullScreen = fullScreen;
}

void Video::setFullScreenFlag(bool fullScreen)
{
   gFullScreen = fullScreen;
}

void Video::swapBuffers()
{
   if (gCurrent)
      gCurrent->swapBuffers();
}

const char* Video::getDriverInfo()
{
   return gCurrent ? gCurrent->getDriverInfo() : nullptr;
}

// Without a device this returns false and leaves gamma unwritten.
bool Video::getGammaCorrection(F32& gamma)
{
   return gCurrent ? gCurrent->getGammaCorrection(gamma) : false;
}

// Sends the value straight to the device without touching the stored base or offset, so the next
// applyGammaSetting that changes the offset, or the next activation, overrides it.
bool Video::setGammaCorrection(F32 gamma)
{
   return gCurrent ? gCurrent->setGammaCorrection(gamma) : false;
}

bool Video::setVerticalSync(bool on)
{
   return gCurrent ? gCurrent->setVerticalSync(on) : false;
}

// Turns a 0 to 1 setting into an offset from the device's base: 0.5 gives 0, 1 gives -0.5 and 0
// gives 0.5. Without a device the offset is only stored, and applyGamma sends it at the next
// activation.
void Video::applyGammaSetting(F32 value)
{
   F32 g = value;
   // Written as a negated test so that NaN also ends up as 0.
   if (!(g > 0.0f))
      g = 0.0f;
   else if (g > 1.0f)
      g = 1.0f;
   F32 offset = 0.5f - g;
   if (offset == gGammaOffset)
      return;
   if (gCurrent)
   {
      bool known = gGammaBase >= 0.0f;
      if (!known)
      {
         F32 base = 0.0f;
         if (gCurrent->getGammaCorrection(base))
         {
            gGammaBase = base;
            known = true;
         }
      }
      if (known)
         gCurrent->setGammaCorrection(gGammaBase + offset);
   }
   gGammaOffset = offset;
}

const char* Video::getResolutionList()
{
   return gCurrent ? gCurrent->getResolutionList() : nullptr;
}

const char* Video::getDeviceList()
{
   if (gDevices.empty())
      return nullptr;
   // One byte for the terminator plus each name and a separator: "OpenGL" and "D3D" give 1 + 7 + 4
   // = 12, one more than the 11 bytes used, as no tab follows the last name.
   U32 size = 1;
   for (U32 i = 0; i < gDevices.size(); i++)
      size += U32(strLength(gDevices[i]->mDeviceName)) + 1;
   char* out = Con::resultBuffer(size);
   out[0] = 0;
   U32 used = 0;
   for (U32 i = 0; i < gDevices.size(); i++)
   {
      if (i > 0)
         out[used++] = '\t';
      U32 length = U32(strLength(gDevices[i]->mDeviceName));
      std::memcpy(out + used, gDevices[i]->mDeviceName, length);
      used += length;
   }
   out[used] = 0;
   return out;
}

// Input is suspended in windowed mode too, but only a full-screen device is shut down and
// minimized. gCurrent, gFullScreen and gCurrentMode must survive the suspension, because
// resumeFullScreen uses them to bring the display back.
void Video::suspendFullScreen()
{
   if (gChanging)
      return;
   suspendGameInput(gFullScreen);
   if (gCurrent && gFullScreen)
   {
      ChangingScope changing;
      if (gGame)
         gGame->flushTextures();
      gCurrent->shutdown();
      Platform::minimizeGameWindow();
   }
}

// Reactivates the device in the remembered mode before restoring textures, which need a running
// device. Input resumes last, in windowed mode as well.
void Video::resumeFullScreen()
{
   if (gChanging)
      return;
   if (gCurrent && gFullScreen)
   {
      {
         ChangingScope changing;
         gCurrent->activate(gCurrentMode.w, gCurrentMode.h, gCurrentMode.bpp, true);
         if (gGame)
            gGame->restoreTextures();
      }
      // Sends the known gamma again after reactivation; an unknown base is not read here.
      if (gGammaBase >= 0.0f)
         gCurrent->setGammaCorrection(gGammaBase + gGammaOffset);
   }
   resumeGameInput();
}

bool Video::texturesFlushedForSwitch()
{
   return gRestoreTextures;
}

// Forgets the base as well as the offset, so the next activation or gamma change reads it from the
// device again.
void Video::resetGammaState()
{
   gGammaOffset = 0.0f;
   gGammaBase = -1.0f;
}

F32 Video::gammaOffset()
{
   return gGammaOffset;
}

F32 Video::gammaBase()
{
   return gGammaBase;
}

// ---------------------------------------------------------------------------
// Script functions

namespace
{
   const char* formatMode(U32 w, U32 h, U32 bpp)
   {
      // Three signed 32-bit numbers of up to 11 characters, two spaces and the terminator need at
      // most 36 bytes.
      char* out = Con::resultBuffer(48);
      strFormat(out, 48, "%d %d %d", S32(w), S32(h), S32(bpp));
      return out;
   }
}

ConsoleFunction(setDisplayDevice, bool, 2, 6,
                "( string deviceName, int width, int height=NULL, int bpp=NULL, bool fullScreen=NULL )Attempt "
                "to set the screen mode using as much information as is provided.")
{
   // Arguments left out are filled from the current mode and state. argv[0] is the function's own
   // name, so the device name is argv[1].
   VideoMode current = Video::getCurrentResolution();
   U32 width = argc > 2 ? U32(strToInt(argv[2])) : current.w;
   U32 height = argc > 3 ? U32(strToInt(argv[3])) : current.h;
   U32 bpp = argc > 4 ? U32(strToInt(argv[4])) : current.bpp;
   bool fullScreen = argc > 5 ? strToBool(argv[5]) : Video::isFullScreen();
   return Video::setDisplayDevice(argv[1], width, height, bpp, fullScreen);
}

ConsoleFunction(setScreenMode, bool, 5, 5, "( int width, int height, int bpp, bool fullScreen )")
{
   return Video::setScreenMode(U32(strToInt(argv[1])), U32(strToInt(argv[2])), U32(strToInt(argv[3])),
                               strToBool(argv[4]));
}

ConsoleFunction(toggleFullScreen, bool, 1, 1, "")
{
   return Video::toggleFullScreen();
}

ConsoleFunction(isFullScreen, bool, 1, 1, "Is the game running full-screen?")
{
   return Video::isFullScreen();
}

ConsoleFunction(switchBitDepth, bool, 1, 1, "Switch between 16 or 32 bits. Only works in full screen.")
{
   if (!Video::isFullScreen())
   {
      Con::warn("Can only switch bit depth in full-screen mode!");
      return false;
   }
   VideoMode mode = Video::getCurrentResolution();
   // 16 becomes 32, and every other depth becomes 16.
   return Video::setResolution(mode.w, mode.h, mode.bpp == 16 ? 32 : 16);
}

ConsoleFunction(prevResolution, bool, 1, 1, "Switch to previous resolution.")
{
   return Video::prevResolution();
}

ConsoleFunction(nextResolution, bool, 1, 1, "Switch to next resolution.")
{
   return Video::nextResolution();
}

ConsoleFunction(getRes, const char*, 1, 1, "Get the width, height, and bitdepth of the screen.")
{
   VideoMode mode = Video::getCurrentResolution();
   return formatMode(mode.w, mode.h, mode.bpp);
}

ConsoleFunction(setRes, bool, 3, 4, "( int width, int height, int bpp=NULL )")
{
   // Depths other than 16 and 32 are passed on as 0, so setRes(800, 600, 24) changes the size and
   // keeps the current depth.
   U32 bpp = 0;
   if (argc > 3)
   {
      S32 given = strToInt(argv[3]);
      if (given == 16 || given == 32)
         bpp = U32(given);
   }
   return Video::setResolution(U32(strToInt(argv[1])), U32(strToInt(argv[2])), bpp);
}

ConsoleFunction(getDesktopResolution, const char*, 1, 1, "Get the width, height, and bitdepth of the screen.")
{
   return formatMode(gPlatformState.desktopWidth, gPlatformState.desktopHeight, gPlatformState.desktopBpp);
}

ConsoleFunction(getDisplayDeviceList, const char*, 1, 1, "")
{
   const char* list = Video::getDeviceList();
   return list ? list : "";
}

ConsoleFunction(getResolutionList, const char*, 2, 2, "")
{
   // Works on any registered device, current or not, and trims that device's mode list by the
   // preferences as a side effect.
   DisplayDevice* device = Video::findDevice(argv[1]);
   if (!device)
   {
      Con::warn("\"%s\" display device not found!", argv[1]);
      return "";
   }
   const char* list = device->getResolutionList();
   return list ? list : "";
}

ConsoleFunction(getVideoDriverInfo, const char*, 1, 1, "")
{
   const char* info = Video::getDriverInfo();
   return info ? info : "";
}

ConsoleFunction(isDeviceFullScreenOnly, bool, 2, 2, "( string deviceName )")
{
   DisplayDevice* device = Video::findDevice(argv[1]);
   if (!device)
   {
      Con::warn("\"%s\" display device not found!", argv[1]);
      return false;
   }
   return device->mFullScreenOnly;
}

// Takes the 0 to 1 setting of applyGammaSetting, not a raw correction value for the device.
ConsoleFunction(videoSetGammaCorrection, void, 2, 2, "setGammaCorrection(gamma);")
{
   F32 value = strToFloat(argv[1]);
   if (std::isnan(value))
      value = 0.0f;
   Video::applyGammaSetting(value);
}

ConsoleFunction(setVerticalSync, bool, 2, 2, "setVerticalSync( bool f )")
{
   return Video::setVerticalSync(strToBool(argv[1]));
}

ConsoleFunction(initDisplayDeviceInfo, void, 1, 1, "")
{
   Con::print("Reading Display Device information...");
   char id[256];
   Platform::displayAdapterId(id, sizeof(id));
   Con::print("   Primary Display Device Found:");
   // The defaults stay in place when the adapter id lacks a tag. An id containing
   // "VEN_1234&DEV_5678" gives "VEN_1234" and "DEV_5678": the four-character tag and the four
   // characters after it.
   char vendor[9] = "VEN_0000";
   char device[9] = "DEV_0000";
   if (const char* at = strFind(id, "VEN_"))
      strCopyN(vendor, at, 8);
   if (const char* at = strFind(id, "DEV_"))
      strCopyN(device, at, 8);
   // Terminates both texts explicitly, whatever the bounded copies wrote.
   vendor[8] = device[8] = 0;
   Con::print("      Vendor Id: %s", vendor);
   Con::print("      Device Id: %s", device);
   Con::writeVariable("PCI_VEN", vendor);
   Con::writeVariable("PCI_DEV", device);
}
