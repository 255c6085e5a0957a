// Display devices and the video layer: the devices detected at start-up,
// the current one, the screen mode, gamma, and the script functions over
// them.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

struct VideoMode
{
   U32 w = 0;
   U32 h = 0;
   U32 bpp = 0;

   VideoMode() = default;
   VideoMode(U32 width, U32 height, U32 bitsPerPixel) : w(width), h(height), bpp(bitsPerPixel) {}
   bool operator==(const VideoMode& other) const { return w == other.w && h == other.h && bpp == other.bpp; }
};

class DisplayDevice
{
public:
   DisplayDevice();
   // Devices are deleted through the video layer only.
   virtual ~DisplayDevice();

   virtual void enumerateResolutions() = 0;
   virtual bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) = 0;
   virtual void shutdown() = 0;
   virtual bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIfSame = false,
                              bool repaint = true) = 0;
   virtual bool setRes(U32 width, U32 height, U32 bpp);
   virtual bool toggleFullScreen();
   virtual void swapBuffers() = 0;
   virtual const char* getDriverInfo() = 0;
   virtual bool getGammaCorrection(F32& gamma) = 0;
   virtual bool setGammaCorrection(F32 gamma) = 0;
   virtual bool setVerticalSync(bool on) = 0;

   // The modes as "%d %d %d" joined by tabs, after the clipHigh and only16
   // preferences took their modes out of the list; null for an empty list.
   const char* getResolutionList();
   // Drops the modes the clipHigh and only16 preferences exclude.
   void applyResolutionPreferences();

   const char* mDeviceName;
   Vector<VideoMode> mResolutionList;
   bool mFullScreenOnly;
};

namespace Video
{
   void startUp();
   bool addDevice(DisplayDevice* device);
   void releaseDevices();
   DisplayDevice* findDevice(const char* name);
   DisplayDevice* currentDevice();
   U32 deviceCount();

   bool setDisplayDevice(const char* name, U32 width, U32 height, U32 bpp, bool fullScreen);
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen);
   bool setResolution(U32 width, U32 height, U32 bpp);
   bool toggleFullScreen();
   bool prevResolution();
   bool nextResolution();

   VideoMode getCurrentResolution();
   bool isFullScreen();
   void clearCurrentMode();
   // Set by the devices on every successful mode change.
   void setCurrentMode(const VideoMode& mode, bool fullScreen);
   void setFullScreenFlag(bool fullScreen);

   void swapBuffers();
   const char* getDriverInfo();
   bool getGammaCorrection(F32& gamma);
   bool setGammaCorrection(F32 gamma);
   bool setVerticalSync(bool on);
   // videoSetGammaCorrection: clamps, stores the offset, applies base + offset.
   void applyGammaSetting(F32 value);

   const char* getResolutionList();
   const char* getDeviceList();

   void suspendFullScreen();
   void resumeFullScreen();

   // The restore-textures mark: set when a device switch flushed textures.
   bool texturesFlushedForSwitch();
   // Test support: the gamma base and offset.
   void resetGammaState();
   F32 gammaOffset();
   F32 gammaBase();
}
