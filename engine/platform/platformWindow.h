// The game window on the window system: the platform state the display
// devices share, window creation, display modes, pixel formats, gamma and
// the few platform services of the window code.
#pragma once

#include "core/tVector.h"
#include "platform/platformVideo.h"
#include "platform/types.h"

struct PIXELFORMATDESCRIPTOR;

// The state shared by the window code and the display devices. On this
// platform the "device context" is the game window handle while it is held
// (null when released) and the rendering context is the SDL GL context.
struct PlatformState
{
   void* glLibrary = nullptr;
   void* gluLibrary = nullptr;
   void* openALLibrary = nullptr;
   void* window = nullptr;           // SDL_Window*
   void* deviceContext = nullptr;    // the window while its context is held
   void* instance = nullptr;
   void* renderingContext = nullptr; // SDL_GLContext
   U32 processId = 0;
   U32 desktopBpp = 0;
   U32 desktopWidth = 0;
   U32 desktopHeight = 0;
   U32 workAreaWidth = 0;
   U32 workAreaHeight = 0;
   U32 frameClock = 0;
};
extern PlatformState gPlatformState;

// Display depths found by probeDisplayDepths.
struct DisplayDepths
{
   bool has16 = false;
   bool has32 = false;
   bool both = false;
};
extern DisplayDepths gDisplayDepths;
// Set by the OpenGL device's detection; read by the Direct3D-wrapper device.
extern bool gSixteenBitDisplay;

// Results of a full-screen display change.
enum DisplayChangeResult
{
   DisplayChangeOk = 0,
   DisplayChangeRestart = 1,
   DisplayChangeBadMode = 2,
   DisplayChangeFailed = 3,
};

namespace Platform
{
   void registerWindowClasses();
   bool startVideo(U32 width, U32 height, const char* title);
   // Ends what startVideo and the first window began: the devices and the
   // current mode, the game window, the GL library, and the window system's
   // video (which puts back a desktop mode a full-screen mode changed).
   void stopVideo();
   bool isWindowUp();
   void* createGameWindow(U32 width, U32 height, bool fullScreen);
   void* createCurtainWindow(U32 width, U32 height);
   void destroyWindow(void* window);
   // Window placement and visibility.
   bool setWindowFullScreenStyle(void* window, bool fullScreen);
   bool placeWindow(void* window, S32 x, S32 y, U32 width, U32 height);
   void showWindow(void* window, bool maximised);
   // Shows a window with a blend from transparent over the given time (at
   // once where the window system does not blend windows).
   void fadeInWindow(void* window, U32 milliseconds);
   void focusWindow(void* window);
   void minimizeGameWindow();

   void retitleWindow(const char* title);
   const char* windowTitle();
   void windowExtent(U32& width, U32& height);
   void storeWindowExtent(U32 width, U32 height);

   void queryDesktopMode(VideoMode& mode);
   void probeDisplayDepths();
   // The display settings of the primary display, in the window system's
   // order (bits per pixel as stored: 4-byte pixels count as 32).
   void enumerateDisplaySettings(Vector<VideoMode>& modes);
   // Tests replace the display's list and desktop mode (null: the real ones).
   void overrideDisplaySettings(const Vector<VideoMode>* modes, const VideoMode* desktop);
   S32 windowsFamily();
   // The primary display adapter's id text ("PCI\\VEN_xxxx&DEV_xxxx"), empty
   // when the system names none.
   void displayAdapterId(char* out, U32 size);

   // Full-screen display changes (width, height and depth) and going back.
   DisplayChangeResult changeDisplaySettings(U32 width, U32 height, U32 bpp);
   void restoreDesktopSettings();

   // Gamma ramps of the game window (3 x 256 entries).
   bool getGammaRamp(U16* ramp);
   bool setGammaRamp(const U16* ramp);

   void fillPixelFormat(PIXELFORMATDESCRIPTOR& request, U32 colorBits, U32 depthBits, U32 stencilBits,
                        bool stereo);
   // Chooses among the device context's pixel formats (through the GL
   // table's wglDescribePixelFormat); 0 when none fits.
   S32 pickPixelFormat(void* deviceContext, PIXELFORMATDESCRIPTOR& request);
   // The same choice over a given list (format i is formats[i - 1]).
   S32 pickPixelFormatFrom(const PIXELFORMATDESCRIPTOR* formats, S32 count, PIXELFORMATDESCRIPTOR& request);

   bool pumpMessages();
   // The window procedure for the messages it answers itself.
   S64 windowProc(void* window, U32 message, U64 wParam, S64 lParam);
   void updateCursorClip();
   // Brings the game window to the front and activates it.
   void activateGameWindow();
   void beginTextEntry();
   void endTextEntry();
   F32 randomUnit();

   // The registry flag (a settings file under the user's config folder).
   bool isKoreanBuild();
}
