// The game window on SDL: platform start-up and shutdown, the window and
// curtain, the message pump and window procedure, the per-pass platform
// step, cursor handling, display modes, gamma, pixel-format choice, and the
// window's platform services (title, minimising, the registry flag).
#include "console/console.h"
#include "game/gameInterface.h"
#include "game/gameMain.h"
#include "math/mRandom.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platform/timeManager.h"
#include "platformLinux/linuxConsole.h"
#include "platformLinux/linuxVideo.h"
#include "platformLinux/windowMessages.h"
#include "qgl/qgl.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <unistd.h>

// Runs the game window on SDL behind a Windows-style interface. Each pass, process() drains SDL's
// events through pumpMessages(), which hands focus and close events to windowProc() as window
// messages and gives input events to the Input code. A quit from either the platform or SDL
// becomes a quit event for the game, and the pass then ends without waiting. Display, cursor and
// gamma code share gPlatformState, which holds the game window and the desktop figures. SDL video
// starts on demand through ensureVideo() and ends in stopVideo(), so code that runs outside that
// span checks gVideoReady or the window first.
PlatformState gPlatformState;
DisplayDepths gDisplayDepths;
bool gSixteenBitDisplay = false;

namespace
{
   std::deque<WinMessage> gWindowMessages;

   // True from the end of startUp() until closeDown() begins. Outside that span pumpMessages()
   // still drains SDL's events but drops the input ones.
   bool gQueueingEnabled = false;
   bool gWindowUp = false;
   bool gWindowActive = true;
   // Set when the window loses activation and cleared when it regains it. It is not simply the
   // inverse of gWindowActive: during reactivation both are true for a moment, and
   // updateCursorClip() depends on that.
   bool gWindowDeactivated = false;
   // Set when the application loses activation and used up by the next activation, so the keyboard
   // state is reset once per return.
   bool gResetKeysOnReactivation = false;
   // Kept apart from the window, so a title set before any window exists is used when
   // createGameWindow() makes one.
   char gWindowTitle[256] = "Nythral Window";
   U32 gWindowWidth = 0;
   U32 gWindowHeight = 0;
   bool gVideoReady = false;

   // A function-local static is built on first use, so a call made during start-up does not depend
   // on the order in which globals are constructed.
   MRandomLCG& platformRandom()
   {
      static MRandomLCG random;
      return random;
   }

   // Both overrides are borrowed pointers: the objects must outlive their use, and passing null
   // switches back to what SDL reports.
   const Vector<VideoMode>* gModeOverride = nullptr;
   const VideoMode* gDesktopOverride = nullptr;

   // The video subsystem starts with the first window; until then nothing
   // touches the display, so runs without a screen never need one.
   bool ensureVideo()
   {
      // SDL counts subsystem starts, so starting only once keeps this paired with the single quit
      // in stopVideo().
      if (gVideoReady)
         return true;
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      {
         Con::error("Platform::startVideo - the video system could not start: %s", SDL_GetError());
         return false;
      }
      gVideoReady = true;
      return true;
   }

   SDL_Window* gameWindow()
   {
      return static_cast<SDL_Window*>(gPlatformState.window);
   }

   // Counts storage bytes, not colour bits: RGB888 has 24 colour bits but occupies 4 bytes, so it
   // gives 32, the depth that probeDisplayDepths() looks for. RGB565 gives 16.
   U32 bitsOf(Uint32 format)
   {
      return U32(SDL_BYTESPERPIXEL(format)) * 8;
   }

   void postQuitEvent()
   {
      QuitEventData event;
      if (gGame)
         gGame->queueEvent(&event.header);
   }
}

// ---------------------------------------------------------------------------
// The window-message queue: oldest first, so a key's down is always
// translated before its up.

void WindowMessages::push(const WinMessage& msg)
{
   gWindowMessages.push_back(msg);
}

// When the queue is empty, msg is left untouched, so callers must check the result before reading
// it.
bool WindowMessages::pop(WinMessage& msg)
{
   if (gWindowMessages.empty())
      return false;
   msg = gWindowMessages.front();
   gWindowMessages.pop_front();
   return true;
}

bool WindowMessages::peek(WinMessage& msg)
{
   if (gWindowMessages.empty())
      return false;
   msg = gWindowMessages.front();
   return true;
}

void WindowMessages::clear()
{
   gWindowMessages.clear();
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void Platform::startUp()
{
   // Scripts see the platform they were written for.
   Con::writeVariable("platform", "windows");
   PlatformConsole::create();
   // With the platform console enabled, the input devices are not started here.
   if (!PlatformConsole::isEnabled())
      Input::startUp();
   Platform::resetKeyboardState();
   Platform::registerWindowClasses();
   VideoMode desktop;
   // SDL video is normally not running yet, so without an override this only stores the default
   // mode. startVideo() asks again once the display can answer.
   Platform::queryDesktopMode(desktop);
   gQueueingEnabled = true;
}

// Queueing stops first, so no later event reaches the input code. The mouse lock is released while
// the window still exists, and the video stops before Input does because stopVideo() still calls
// into Input.
void Platform::closeDown()
{
   gQueueingEnabled = false;
   Platform::releaseSingleInstance();
   Platform::setMouseLock(false);
   Platform::stopVideo();
   Input::shutDown();
   PlatformConsole::destroy();
}

void Platform::registerWindowClasses()
{
   // SDL windows need no class registration; the game window's behaviour is
   // the window procedure below, called by the pump.
}

bool Platform::isWindowUp()
{
   return gWindowUp;
}

// Returns false only when SDL video cannot start. True does not promise that a device accepted a
// mode, since the loop over the device names may end without a success.
bool Platform::startVideo(U32 width, U32 height, const char* title)
{
   Con::print("Video Init:");
   Video::startUp();
   if (!ensureVideo())
   {
      Con::print("   Accelerated OpenGL display device not detected.");
      Con::print("   Accelerated D3D device not detected.");
      Con::print("   Voodoo 2 display device not detected.");
      Con::print("%s", "");
      return false;
   }
   VideoMode desktop;
   Platform::queryDesktopMode(desktop);

   SDL_PumpEvents();
   if (Video::addDevice(OpenGLDevice::detect()))
      Con::print("   Accelerated OpenGL display device detected.");
   else
      Con::print("   Accelerated OpenGL display device not detected.");
   SDL_PumpEvents();
   if (Video::addDevice(D3DDevice::detect()))
      Con::print("   Accelerated D3D device detected.");
   else
      Con::print("   Accelerated D3D device not detected.");
   SDL_PumpEvents();
   if (Video::addDevice(Voodoo2Device::detect()))
      Con::print("   Voodoo 2 display device detected.");
   else
      Con::print("   Voodoo 2 display device not detected.");
   Con::print("%s", "");

   gWindowUp = true;
   // Before the first window exists this only stores the title, which the window created by the
   // chosen device then takes.
   Platform::retitleWindow(title);
   Platform::storeWindowExtent(width, height);
   gPlatformState.processId = U32(getpid());

   Video::clearCurrentMode();
   bool fullScreen = Con::readBoolVariable("pref::Video::fullScreen");
   const char* text = Con::readVariable(fullScreen ? "pref::Video::resolution" : "pref::Video::windowedRes");
   char copy[256];
   strCopyN(copy, text ? text : "", sizeof(copy) - 1);
   copy[sizeof(copy) - 1] = 0;
   // Parts missing from the preference keep these defaults: an empty text gives 800x600x16, "1024
   // 768" gives 1024x768x16, and "1024x768x32" replaces all three.
   U32 w = 800, h = 600, bpp = 16;
   char* token = strTokenize(copy, " x");
   if (token)
   {
      w = U32(strToInt(token));
      token = strTokenize(nullptr, " x");
      if (token)
      {
         h = U32(strToInt(token));
         token = strTokenize(nullptr, "");
         if (token)
            bpp = U32(strToInt(token));
      }
   }

   // The preferred device is tried first, then the fixed order. An empty preference is skipped,
   // and the first device that accepts the mode ends the search.
   const char* names[] = {Con::readVariable("pref::Video::displayDevice"), "OpenGL", "D3D", "Voodoo2"};
   for (const char* name : names)
   {
      if (!name || !*name)
         continue;
      if (Video::setDisplayDevice(name, w, h, bpp, fullScreen))
         break;
   }
   return true;
}

void Platform::stopVideo()
{
   // The devices go first, while the window their contexts were made on still exists. The window
   // follows, then the GL libraries, and SDL video last.
   Video::releaseDevices();
   Video::clearCurrentMode();
   if (gPlatformState.window)
   {
      Input::setGameWindow(nullptr);
      SDL_DestroyWindow(gameWindow());
      gPlatformState.window = nullptr;
      gPlatformState.deviceContext = nullptr;
   }
   unloadGLLibraries();
   gWindowUp = false;
   if (gVideoReady)
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
   gVideoReady = false;
}

// ---------------------------------------------------------------------------
// Windows

void* Platform::createGameWindow(U32 width, U32 height, bool fullScreen)
{
   if (!ensureVideo())
      return nullptr;
   // The window stays hidden until showWindow() or fadeInWindow(), so it can be placed and given a
   // context first. SDL needs the OpenGL flag at creation for a window that will carry a GL
   // context.
   Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
   if (fullScreen)
      flags |= SDL_WINDOW_FULLSCREEN;
   SDL_Window* window = SDL_CreateWindow(gWindowTitle, 0, 0, int(width), int(height), flags);
   if (!window)
      Con::error("Platform::createGameWindow - %s", SDL_GetError());
   else
      Input::setGameWindow(window);
   // Storing the window in gPlatformState is left to the caller, because the devices' test windows
   // are created here too.
   return window;
}

// The curtain gets no OpenGL flag and is not handed to the input code. The caller owns it and
// frees it with destroyWindow().
void* Platform::createCurtainWindow(U32 width, U32 height)
{
   if (!ensureVideo())
      return nullptr;
   return SDL_CreateWindow("", 0, 0, int(width), int(height), SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
}

// gPlatformState.window is not cleared here, so a caller that destroys the game window must reset
// that pointer itself.
void Platform::destroyWindow(void* window)
{
   if (!window)
      return;
   // Every window made by createGameWindow was handed to the input code,
   // the display devices' test windows too: it forgets the one that goes.
   if (window == gPlatformState.window || window == Input::getGameWindow())
      Input::setGameWindow(nullptr);
   SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

bool Platform::setWindowFullScreenStyle(void* window, bool fullScreen)
{
   if (!window)
      return false;
   return SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window), fullScreen ? SDL_WINDOW_FULLSCREEN : 0) == 0;
}

// SDL's size and position calls return nothing, so true only means that there was a window to
// place.
bool Platform::placeWindow(void* window, S32 x, S32 y, U32 width, U32 height)
{
   if (!window)
      return false;
   SDL_Window* w = static_cast<SDL_Window*>(window);
   SDL_SetWindowSize(w, int(width), int(height));
   SDL_SetWindowPosition(w, x, y);
   return true;
}

void Platform::showWindow(void* window, bool)
{
   if (window)
      SDL_ShowWindow(static_cast<SDL_Window*>(window));
}

void Platform::fadeInWindow(void* window, U32 milliseconds)
{
   if (!window)
      return;
   SDL_Window* w = static_cast<SDL_Window*>(window);
   // Where the window system blends windows, the window comes up from
   // transparent to opaque over the given time; elsewhere it just shows.
   if (SDL_SetWindowOpacity(w, 0.0f) != 0)
   {
      SDL_ShowWindow(w);
      return;
   }
   SDL_ShowWindow(w);
   // One step per 10 ms, and at least one so the divisions below are valid: 250 ms makes 25 steps
   // of 10 ms, 5 ms makes a single step of 5. The last step sets the opacity to exactly 1. The
   // call blocks until the fade ends.
   const U32 steps = milliseconds / 10 ? milliseconds / 10 : 1;
   for (U32 i = 1; i <= steps; i++)
   {
      SDL_Delay(milliseconds / steps);
      SDL_SetWindowOpacity(w, F32(i) / F32(steps));
   }
}

void Platform::focusWindow(void* window)
{
   if (window)
      SDL_RaiseWindow(static_cast<SDL_Window*>(window));
}

void Platform::minimizeGameWindow()
{
   if (gPlatformState.window)
      SDL_MinimizeWindow(gameWindow());
}

void Platform::retitleWindow(const char* title)
{
   // A null or empty title keeps the present one.
   if (!title || !*title)
      return;
   // Titles longer than the buffer are cut at 255 bytes.
   strCopyN(gWindowTitle, title, sizeof(gWindowTitle) - 1);
   gWindowTitle[sizeof(gWindowTitle) - 1] = 0;
   if (gPlatformState.window)
      SDL_SetWindowTitle(gameWindow(), gWindowTitle);
}

const char* Platform::windowTitle()
{
   return gWindowTitle;
}

void Platform::windowExtent(U32& width, U32& height)
{
   width = gWindowWidth;
   height = gWindowHeight;
}

// Only records the size; the window itself is not resized. The pump calls this when SDL reports a
// new size for the game window.
void Platform::storeWindowExtent(U32 width, U32 height)
{
   gWindowWidth = width;
   gWindowHeight = height;
}

// ---------------------------------------------------------------------------
// Display modes

void Platform::queryDesktopMode(VideoMode& mode)
{
   // The override wins over SDL, and with neither available the mode stays at its default.
   // Whatever the source, the result is also written to gPlatformState, so calling this refreshes
   // the shared desktop figures.
   mode = VideoMode();
   U32 workW = 0, workH = 0;
   if (gDesktopOverride)
   {
      mode = *gDesktopOverride;
      workW = mode.w;
      workH = mode.h;
   }
   else if (gVideoReady)
   {
      SDL_DisplayMode desktop;
      if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
         mode = VideoMode(U32(desktop.w), U32(desktop.h), bitsOf(desktop.format));
      SDL_Rect usable;
      if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
      {
         // The work area is stored as its right and bottom edges, not its size: usable bounds at y
         // 30 with height 1050 give 1080.
         workW = U32(usable.x + usable.w);
         workH = U32(usable.y + usable.h);
      }
      else
      {
         workW = mode.w;
         workH = mode.h;
      }
   }
   gPlatformState.desktopBpp = mode.bpp;
   gPlatformState.desktopWidth = mode.w;
   gPlatformState.desktopHeight = mode.h;
   gPlatformState.workAreaWidth = workW;
   gPlatformState.workAreaHeight = workH;
}

void Platform::overrideDisplaySettings(const Vector<VideoMode>* modes, const VideoMode* desktop)
{
   gModeOverride = modes;
   gDesktopOverride = desktop;
}

void Platform::enumerateDisplaySettings(Vector<VideoMode>& modes)
{
   modes.clear();
   if (gModeOverride)
   {
      for (U32 i = 0; i < gModeOverride->size(); i++)
         modes.push_back((*gModeOverride)[i]);
      return;
   }
   // Before video starts the list stays empty, and the display is not touched.
   if (!gVideoReady)
      return;
   S32 count = SDL_GetNumDisplayModes(0);
   for (S32 i = 0; i < count; i++)
   {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
         modes.push_back(VideoMode(U32(m.w), U32(m.h), bitsOf(m.format)));
   }
   // A display that lists no modes of its own (a virtual one) offers its
   // desktop mode.
   if (modes.empty())
   {
      SDL_DisplayMode desktop;
      if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0)
         modes.push_back(VideoMode(U32(desktop.w), U32(desktop.h), bitsOf(desktop.format)));
   }
}

void Platform::probeDisplayDepths()
{
   Vector<VideoMode> modes;
   enumerateDisplaySettings(modes);
   gDisplayDepths = DisplayDepths();
   for (U32 i = 0; i < modes.size(); i++)
   {
      // A mode is skipped if either side is too small: 640x480 counts, while 320x240 says nothing
      // about the depths.
      if (modes[i].w < 480 || modes[i].h < 360)
         continue;
      if (modes[i].bpp == 16)
         gDisplayDepths.has16 = true;
      if (modes[i].bpp == 32)
         gDisplayDepths.has32 = true;
   }
   gDisplayDepths.both = gDisplayDepths.has16 && gDisplayDepths.has32;
}

S32 Platform::windowsFamily()
{
   // The system counts as the NT family, version 4 or later.
   return 0;
}

// The buffer must hold at least one byte. It stays an empty text when none of cards 0 to 7 yields
// both ids.
void Platform::displayAdapterId(char* out, U32 size)
{
   out[0] = 0;
   // The first DRM card's PCI ids, in the adapter id form.
   for (S32 card = 0; card < 8; card++)
   {
      char path[128];
      U32 ids[2] = {0, 0};
      bool found = true;
      const char* files[2] = {"vendor", "device"};
      for (S32 k = 0; k < 2 && found; k++)
      {
         strFormat(path, sizeof(path), "/sys/class/drm/card%d/device/%s", card, files[k]);
         FILE* f = std::fopen(path, "r");
         // A missing or unreadable file ends the inner loop, and the search moves on to the next
         // card. The %x conversion accepts a leading 0x, so 0x1234 and 0x00ab become
         // "PCI\VEN_1234&DEV_00AB".
         if (!f || std::fscanf(f, "%x", &ids[k]) != 1)
            found = false;
         if (f)
            std::fclose(f);
      }
      if (found)
      {
         strFormat(out, size, "PCI\\VEN_%04X&DEV_%04X", ids[0] & 0xFFFF, ids[1] & 0xFFFF);
         return;
      }
   }
}

DisplayChangeResult Platform::changeDisplaySettings(U32 width, U32 height, U32 bpp)
{
   if (!ensureVideo())
      return DisplayChangeFailed;
   if (!gPlatformState.window)
      return DisplayChangeOk;   // the window is created full screen in this mode
   SDL_DisplayMode wanted = {};
   wanted.w = int(width);
   wanted.h = int(height);
   // Every depth other than 16 asks for the 32-bit format.
   wanted.format = bpp == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
   SDL_DisplayMode closest;
   // Returns null when no mode fits; the request is then tried exactly as asked.
   if (SDL_GetClosestDisplayMode(0, &wanted, &closest))
      wanted = closest;
   // The mode is set before the switch below, because SDL uses a window's display mode when that
   // window is full screen.
   if (SDL_SetWindowDisplayMode(gameWindow(), &wanted) != 0)
      return DisplayChangeBadMode;
   if (SDL_SetWindowFullscreen(gameWindow(), SDL_WINDOW_FULLSCREEN) != 0)
      return DisplayChangeFailed;
   return DisplayChangeOk;
}

void Platform::restoreDesktopSettings()
{
   if (gPlatformState.window)
      SDL_SetWindowFullscreen(gameWindow(), 0);
}

// The caller's ramp needs room for 768 entries: 256 for red, then green, then blue. setGammaRamp()
// reads the same layout.
bool Platform::getGammaRamp(U16* ramp)
{
   if (!gPlatformState.window)
      return false;
   return SDL_GetWindowGammaRamp(gameWindow(), ramp, ramp + 256, ramp + 512) == 0;
}

bool Platform::setGammaRamp(const U16* ramp)
{
   if (!gPlatformState.window)
      return false;
   return SDL_SetWindowGammaRamp(gameWindow(), ramp, ramp + 256, ramp + 512) == 0;
}

// ---------------------------------------------------------------------------
// Pixel formats

void Platform::fillPixelFormat(PIXELFORMATDESCRIPTOR& request, U32 colorBits, U32 depthBits, U32 stencilBits,
                               bool stereo)
{
   request = PIXELFORMATDESCRIPTOR();
   request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
   request.nVersion = 1;
   request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | (stereo ? U32(PFD_STEREO) : 0u);
   request.iPixelType = PFD_TYPE_RGBA;
   request.cColorBits = U8(colorBits);
   request.cDepthBits = U8(depthBits);
   request.cStencilBits = U8(stencilBits);
}

// Format numbers start at 1, so 0 can mean that nothing fitted. On success the request is
// overwritten with the chosen format; on failure it is left as it was. At most 256 formats are
// considered.
S32 Platform::pickPixelFormatFrom(const PIXELFORMATDESCRIPTOR* formats, S32 count, PIXELFORMATDESCRIPTOR& request)
{
   if (count > 256)
      count = 256;
   S32 best = 0;
   for (S32 i = 1; i <= count; i++)
   {
      const PIXELFORMATDESCRIPTOR& c = formats[i - 1];
      // Passes over generic formats, non-RGBA ones, and those lacking a requested flag. A format
      // may have more flags than were asked for.
      if ((c.dwFlags & PFD_GENERIC_FORMAT) || c.iPixelType != PFD_TYPE_RGBA ||
          (c.dwFlags & request.dwFlags) != request.dwFlags)
         continue;
      if (best == 0)
      {
         best = i;
         continue;
      }
      const PIXELFORMATDESCRIPTOR& b = formats[best - 1];
      bool wins = false;
      if (b.cColorBits != request.cColorBits)
      {
         // While the best so far misses the requested colour depth, an exact match or a deeper
         // format replaces it. For a request of 32, a best of 16 gives way to 24, and 24 then
         // gives way to 32.
         if (c.cColorBits == request.cColorBits || c.cColorBits > b.cColorBits)
            wins = true;
      }
      else if (b.cDepthBits != request.cDepthBits)
      {
         if (c.cDepthBits == request.cDepthBits || c.cDepthBits > b.cDepthBits)
            wins = true;
      }
      else if (b.cStencilBits != request.cStencilBits)
      {
         // A deeper stencil is an advantage only when a stencil was requested; a request for 0
         // accepts only an exact match here.
         if (c.cStencilBits == request.cStencilBits ||
             (c.cStencilBits > b.cStencilBits && request.cStencilBits > 0))
            wins = true;
      }
      if (wins)
         best = i;
   }
   if (best)
      request = formats[best - 1];
   return best;
}

S32 Platform::pickPixelFormat(void* deviceContext, PIXELFORMATDESCRIPTOR& request)
{
   PIXELFORMATDESCRIPTOR first;
   // Describing a format also returns the number of formats, so this one call supplies both the
   // count and the first entry.
   S32 count = wglDescribePixelFormat(deviceContext, 1, sizeof(PIXELFORMATDESCRIPTOR), &first);
   if (count <= 0)
      return 0;
   if (count > 256)
      count = 256;
   PIXELFORMATDESCRIPTOR formats[256];
   formats[0] = first;
   // A format that cannot be described still fills its slot with a default descriptor. Array
   // positions therefore keep matching the format numbers.
   for (S32 i = 2; i <= count; i++)
      if (!wglDescribePixelFormat(deviceContext, i, sizeof(PIXELFORMATDESCRIPTOR), &formats[i - 1]))
         formats[i - 1] = PIXELFORMATDESCRIPTOR();
   return pickPixelFormatFrom(formats, count, request);
}

// ---------------------------------------------------------------------------
// Messages

S64 Platform::windowProc(void*, U32 message, U64 wParam, S64 lParam)
{
   switch (message)
   {
   case WM_ACTIVATE:
   {
      // The activation state is in the low word of wParam; the high word is ignored.
      gWindowActive = (wParam & 0xFFFF) != 0;
      if (gGame && gGame->isRunning() && Con::isFunction("windowFocusChanged"))
         Con::executeArgs(2, "windowFocusChanged", gWindowActive ? "1" : "0");
      if (gWindowActive)
      {
         // Runs before gWindowDeactivated is cleared, so a returning window with a locked mouse
         // takes the grab again without the pointer jumping to the centre.
         Platform::updateCursorClip();
         gWindowDeactivated = false;
         if (gGame)
            gGame->redrawWindow();
         Input::activateDirectInput();
      }
      else
      {
         Platform::updateCursorClip();
         gWindowDeactivated = true;
         if (!Input::directInputOwnsMouse())
         {
            // The buttons held while the window lost activation are let go.
            for (U32 i = 0; i < 3; i++)
               if (Input::isMouseButtonDown(i))
                  Platform::postMouseButton(SI_BREAK, U16(KEY_BUTTON0 + i));
         }
         Input::deactivateDirectInput();
      }
      return 0;
   }
   case WM_CLOSE:
   {
      // Closing does not destroy the window. The pushed SDL_QUIT makes pumpMessages() return
      // false, and process() turns that into the game's quit event.
      SDL_Event quit = {};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      return 0;
   }
   case WM_ACTIVATEAPP:
      if (wParam)
      {
         Video::resumeFullScreen();
         SDL_ShowCursor(SDL_DISABLE);
         if (gPlatformState.window)
            SDL_RaiseWindow(gameWindow());
         if (gResetKeysOnReactivation)
         {
            gResetKeysOnReactivation = false;
            Platform::resetKeyboardState();
         }
      }
      else
      {
         // The pump sends lParam 0 on each focus loss, so the keyboard state is reset on the next
         // return.
         if (lParam == 0)
            gResetKeysOnReactivation = true;
         Video::suspendFullScreen();
      }
      return 0;
   case WM_SYSCOMMAND:
      // An active window swallows the menu key, screen saver and monitor power commands with 0; 1
      // marks the command as not handled here.
      if ((wParam == SC_KEYMENU || wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) && gWindowActive)
         return 0;
      return 1;
   case WM_POWERBROADCAST:
      return wParam == 0 ? S64(BROADCAST_QUERY_DENY) : S64(1);
   default:
      return 0;
   }
}

bool Platform::pumpMessages()
{
   if (!gVideoReady)
      return true;
   SDL_Event event;
   while (SDL_PollEvent(&event))
   {
      // Returning at once leaves later events in SDL's queue for the next call.
      if (event.type == SDL_QUIT)
         return false;
      if (event.type == SDL_WINDOWEVENT)
      {
         void* window = SDL_GetWindowFromID(event.window.windowID);
         switch (event.window.event)
         {
         case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The application message comes first on gaining focus, so full screen is resumed
            // before the input devices are activated. Losing focus runs the two in reverse.
            Platform::windowProc(window, WM_ACTIVATEAPP, 1, 0);
            Platform::windowProc(window, WM_ACTIVATE, 1, 0);
            break;
         case SDL_WINDOWEVENT_FOCUS_LOST:
            Platform::windowProc(window, WM_ACTIVATE, 0, 0);
            Platform::windowProc(window, WM_ACTIVATEAPP, 0, 0);
            break;
         case SDL_WINDOWEVENT_CLOSE:
            Platform::windowProc(window, WM_CLOSE, 0, 0);
            break;
         case SDL_WINDOWEVENT_LEAVE:
            // The input code shows the cursor for moves outside the window.
            if (gQueueingEnabled)
               Input::queueSdlInputEvent(event);
            break;
         case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Curtain and test windows report sizes too; only the game window's size may change
            // the stored extent.
            if (window == gPlatformState.window)
               Platform::storeWindowExtent(U32(event.window.data1), U32(event.window.data2));
            break;
         default:
            break;
         }
      }
      else if (gQueueingEnabled)
         Input::queueSdlInputEvent(event);
      // Translating after each event keeps the order: input queued by one event is handled before
      // a following focus change.
      Input::translateQueuedMessages();
   }
   return true;
}

void Platform::process()
{
   if (!Input::directInputOwnsMouse())
      Platform::pollLockedMouse();
   PlatformConsole::process();
   // The socket notices arrive where the window messages are pumped.
   Sockets::processNotices();

   // The quit request of quit() and restartInstance() becomes a quit event.
   bool quitting = false;
   if (Platform::isQuitRequested())
   {
      // Cleared here so that one request does not post a quit event on every later pass.
      Platform::clearQuitRequest();
      postQuitEvent();
      quitting = true;
   }
   if (!Platform::pumpMessages())
   {
      postQuitEvent();
      quitting = true;
   }

   // A pass that posted a quit is the last one: it does not wait.
   bool playing = gGame && gGame->isJournalPlaying();
   bool focused = gPlatformState.window && (SDL_GetWindowFlags(gameWindow()) & SDL_WINDOW_INPUT_FOCUS);
   if (!quitting)
   {
      // Needs a real loss of activation as well as missing focus, so a window that has not yet
      // been activated is not slowed down. With a null event pointer SDL leaves the waiting event
      // queued for the next pump. In the other case a pass sleeps 1 ms, except during journal
      // playback, which runs without a pause.
      if (gWindowUp && gPlatformState.window && !focused && gWindowDeactivated)
      {
         // Another program is in front: wait for input, at most the
         // background sleep time.
         SDL_WaitEventTimeout(nullptr, gBackgroundSleepTime > 0 ? gBackgroundSleepTime : 0);
      }
      else if (!playing)
         Platform::sleep(1);
   }

   Input::pollDevices();
}

// ---------------------------------------------------------------------------
// Cursor and keyboard

void Platform::setMouseLock(bool locked)
{
   // The lock state is stored first because updateCursorClip() reads it back from Input.
   Input::setMouseLocked(locked);
   Platform::updateCursorClip();
}

void Platform::updateCursorClip()
{
   if (!gVideoReady || !gPlatformState.window)
      return;
   // The grab is always released first, so the early return for an inactive window leaves the
   // pointer free and visible. It is taken again only for an active window with a locked mouse.
   SDL_SetWindowGrab(gameWindow(), SDL_FALSE);
   if (!gWindowActive)
   {
      SDL_ShowCursor(SDL_ENABLE);
      return;
   }
   SDL_ShowCursor(SDL_DISABLE);
   if (Input::isMouseLocked())
   {
      SDL_SetWindowGrab(gameWindow(), SDL_TRUE);
      if (!gWindowDeactivated)
      {
         int w = 0, h = 0;
         SDL_GetWindowSize(gameWindow(), &w, &h);
         // An 800x600 window puts the pointer at 400, 300.
         SDL_WarpMouseInWindow(gameWindow(), w / 2, h / 2);
      }
   }
}

void Platform::activateGameWindow()
{
   if (!gPlatformState.window)
      return;
   SDL_RaiseWindow(gameWindow());
   // Activation is applied directly, without waiting for SDL's focus event. That event may still
   // arrive and run the same handling again.
   Platform::windowProc(gPlatformState.window, WM_ACTIVATE, 1, 0);
}

void Platform::beginTextEntry()
{
}

void Platform::endTextEntry()
{
}

F32 Platform::randomUnit()
{
   // Scales by 1/2^31 in double precision: a raw 1073741824 gives 0.5. A raw 2147483647 would
   // round to exactly 1.0 as an F32.
   return F32(double(U32(platformRandom().nextRaw())) * (1.0 / 2147483648.0));
}

// ---------------------------------------------------------------------------
// The registry flag: "Korean=<number>" in velmira/settings under the user's
// config folder.

bool Platform::isKoreanBuild()
{
   char path[1024];
   const char* config = std::getenv("XDG_CONFIG_HOME");
   // Only an absolute path is accepted here; an unset or relative one falls back to .config under
   // HOME, which must be absolute too.
   if (config && config[0] == '/')
      strFormat(path, sizeof(path), "%s/velmira/settings", config);
   else
   {
      const char* home = std::getenv("HOME");
      if (!home || home[0] != '/')
         return false;
      strFormat(path, sizeof(path), "%s/.config/velmira/settings", home);
   }
   FILE* file = std::fopen(path, "r");
   if (!file)
      return false;
   bool korean = false;
   char line[256];
   while (std::fgets(line, sizeof(line), file))
   {
      char* p = line;
      while (*p == ' ' || *p == '\t')
         p++;
      // The name matches in any letter case. As only six characters are compared, the check for
      // '=' below is what rejects longer names such as "Koreans=1".
      if (strCompareNNoCase(p, "Korean", 6) != 0)
         continue;
      p += 6;
      while (*p == ' ' || *p == '\t')
         p++;
      if (*p != '=')
         continue;
      p++;
      char* end = nullptr;
      // Base 0 lets the number be decimal, hexadecimal with 0x, or octal with a leading 0.
      unsigned long value = std::strtoul(p, &end, 0);
      // A line without digits changes nothing, and the last valid line wins: "Korean=1" followed
      // by "Korean=0" gives false.
      if (end != p)
         korean = U32(value) > 0;
   }
   std::fclose(file);
   return korean;
}

ConsoleFunction(minimizeWindow, void, 1, 1, "minimizeWindow() - Minimize the game window")
{
   Platform::minimizeGameWindow();
}

ConsoleFunction(isKoreanBuild, bool, 1, 1, "isKoreanBuild()")
{
   return Platform::isKoreanBuild();
}
