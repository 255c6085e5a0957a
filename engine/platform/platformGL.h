// The platform's side of the GL entry table: opening the GL, GLU and other
// driver libraries by name and finding entry points in them.
#pragma once

#include "platform/types.h"

typedef void (*GLGenericFunction)();

namespace PlatformGL
{
   // "opengl32" opens the system GL library and "glu32" the system GLU
   // library; any other name is opened as given. Null when absent.
   void* openLibrary(const char* name);
   // The address of a name in a library, null when the library lacks it.
   // The system GL library answers the window-system names ("wgl...") with
   // the platform's own binding on SDL.
   GLGenericFunction lookupFunction(void* library, const char* name);
   void closeLibrary(void* library);
}
