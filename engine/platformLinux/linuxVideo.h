// The display devices of this platform: the OpenGL device, the Direct3D
// wrapper and the Voodoo 2 device, on their common base with the desktop
// mode list.
#pragma once

#include "platform/platformVideo.h"

// The base of the OpenGL and Direct3D-wrapper devices: its resolution list
// is the desktop's modes, its gamma is read from the display's ramp, and it
// keeps the ramp found at activation to put back at shutdown. The steps the
// devices share are in linuxDisplaySteps.h.
class WinDisplayDevice : public DisplayDevice
{
public:
   WinDisplayDevice();
   void enumerateResolutions() override;
   void swapBuffers() override;
   const char* getDriverInfo() override;
   bool getGammaCorrection(F32& gamma) override;

protected:
   bool mRestoreGamma;
   bool mSavedGamma;
   U16 mSavedRamp[3 * 256];
};

class OpenGLDevice : public WinDisplayDevice
{
public:
   OpenGLDevice();
   static DisplayDevice* detect();

   void enumerateResolutions() override;
   bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) override;
   void shutdown() override;
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIfSame = false,
                      bool repaint = true) override;
   bool setGammaCorrection(F32 gamma) override;
   bool setVerticalSync(bool on) override;

   // Card profiling: runs the profile scripts and applies the matching
   // profile (or the score's defaults) to the preferences.
   static void profileCard(const char* vendor, const char* renderer);
   // The first full-screen activation profiles the card; tests reset it.
   static void resetFirstFullScreen();
};

class D3DDevice : public WinDisplayDevice
{
public:
   D3DDevice();
   static DisplayDevice* detect();

   bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) override;
   void shutdown() override;
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIfSame = false,
                      bool repaint = true) override;
   bool setGammaCorrection(F32 gamma) override;
   bool setVerticalSync(bool on) override;
};

class Voodoo2Device : public DisplayDevice
{
public:
   Voodoo2Device();
   static DisplayDevice* detect();
   // The mode flags detection found (1: 800x600; 2: SLI modes).
   static U8 modeFlags();

   void enumerateResolutions() override;
   bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) override;
   void shutdown() override;
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIfSame = false,
                      bool repaint = true) override;
   void swapBuffers() override;
   const char* getDriverInfo() override;
   bool getGammaCorrection(F32& gamma) override;
   bool setGammaCorrection(F32 gamma) override;
   bool setVerticalSync(bool on) override;
};

// Shared by the devices (linuxDisplaySteps.cpp): the gamma ramp of a gamma
// value, the gamma of a ramp, and the driver information text.
void buildGammaRamp(F32 gamma, U16* ramp);
bool estimateGamma(const U16* ramp, F32& gamma);
const char* glDriverInfoText();
void printGLDriverLines();
// The mode of the list closest to (width, height, bpp): exact, else the least
// |dh| + |dw| (+1 when depths differ and countDepth), first on a tie.
bool closestMode(const Vector<VideoMode>& list, U32 width, U32 height, U32 bpp, bool countDepth,
                 VideoMode& out);
