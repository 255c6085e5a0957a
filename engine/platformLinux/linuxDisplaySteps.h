// The steps the display devices share (OpenGLDevice, D3DDevice and
// Voodoo2Device): tearing down and rebuilding the game window and its
// rendering context, the full-screen display change, and storing the new
// mode. Each device keeps the order of its own steps and its messages.
#pragma once

#include "platform/platformWindow.h"
#include "platform/types.h"

struct PIXELFORMATDESCRIPTOR;

namespace DisplaySteps
{
   // GL's text for a name (GL_VENDOR, ...), "" when it gives none.
   const char* glText(U32 name);

   // "Killing the texture manager..." and the textures flushed; flushed is set.
   void flushTextures(bool& flushed);
   // "Resurrecting the texture manager..." and the textures restored, when
   // they were flushed.
   void restoreTextures(bool flushed);

   // The rendering context released before a rebuild, when there is one: the
   // textures flushed when flush is set, "Making the rendering context not
   // current...", deleteMessage and, when deleteIt, the context deleted.
   // False when the context could not be released.
   bool releaseContext(const char* deleteMessage, bool flush, bool deleteIt, bool& flushed);
   // The device context ("Releasing the device context...") and the game
   // window ("Destroying the window..."), each when it exists.
   void releaseWindow();
   // The activation teardown of the wrapper and Voodoo 2 devices: the context
   // with the textures flushed, then, when the game window exists, its device
   // context and the window.
   bool releaseForActivation(const char* deleteMessage, bool& flushed);
   // No context current, the context deleted and the device context released,
   // without messages (the wrapper's and Voodoo 2's shutdown).
   void dropContext();

   // "Creating a new rendering context..." and "Making the new rendering
   // context current..." on the device context; on failure the curtain is
   // destroyed and false returned.
   bool createContext(void* curtain);
   // "Pixel format set:" and its bits.
   void printPixelFormat(const PIXELFORMATDESCRIPTOR& format);

   // The "Display Change Failed" alert for a failed display change.
   void alertDisplayChange(DisplayChangeResult result);
   // The full-screen display change behind the curtain (which curtain
   // receives). On failure: windowed flags, the desktop settings back, the
   // error "<deviceClass>::setScreenMode - ChangeDisplaySettings failed.",
   // the alert, the curtain destroyed, false.
   bool changeToFullScreen(const char* deviceClass, U32 width, U32 height, U32 bpp, void*& curtain);
   // From full screen back to the desktop's display settings (nothing when
   // windowed).
   void leaveFullScreen();
   // A windowed game window centred in the work area (at 0 on an axis where
   // it does not fit) and faded in; false when it cannot be placed.
   bool centreWindow(U32 width, U32 height);
   // The game window shown, in front and focused.
   void bringWindowForward();
   // The new mode stored: the video layer's current mode, the window's
   // extent, and "%d %d %d" in the preference named.
   void storeMode(U32 width, U32 height, U32 bpp, bool fullScreen, const char* preference);
}
