// Opening GL libraries by name, and the window-system binding of GL on SDL.
//
// The system GL library ("opengl32") is libGL; its core names are found with
// dlsym, so a name the library lacks is reported missing. The window-system
// names a Win32 GL library would export ("wglCreateContext", ...) are
// answered from the binding below, which works on SDL windows and contexts.
// Any other library name is opened with dlopen as given.
#include "platform/platformGL.h"

#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{
   // The handle of the system GL library: the dlopen handle plus a marker so
   // the window-system names are answered by the binding.
   struct SystemGL
   {
      void* handle = nullptr;
      int users = 0;
   } gSystemGL;

   // The pixel formats this binding offers: RGBA, double-buffered, drawn to a
   // window, at the desktop's depth (as a window system offers accelerated
   // formats only at the desktop's depth), with the depth and stencil sizes
   // the SDL GL attributes can ask the driver for.
   struct FormatSizes
   {
      U8 depth, stencil;
   };
   const FormatSizes gFormats[] = {{24, 8}, {24, 0}, {16, 0}, {16, 8}};
   const S32 gFormatCount = S32(sizeof(gFormats) / sizeof(gFormats[0]));

   // A software GL driver takes and frees vertex buffers of some megabytes
   // on every draw call. With the C library's defaults each of them is
   // mapped, or the heap top grown, and given back to the system at once,
   // so every frame pays for fresh zeroed pages (most of the drawing
   // thread's time with many quads). Blocks up to 32 MB come from the heap,
   // and up to 128 MB of free heap top is kept for the next frame.
   void keepDriverBuffers()
   {
#ifdef __GLIBC__
      mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
      mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
   }

   bool sixteenBitDesktop()
   {
      return gPlatformState.desktopBpp == 16;
   }

   void describe(S32 index, PIXELFORMATDESCRIPTOR& out)
   {
      const FormatSizes& f = gFormats[index - 1];
      bool sixteen = sixteenBitDesktop();
      out = PIXELFORMATDESCRIPTOR();
      out.nSize = sizeof(PIXELFORMATDESCRIPTOR);
      out.nVersion = 1;
      out.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
      out.iPixelType = PFD_TYPE_RGBA;
      out.cColorBits = sixteen ? 16 : 32;
      out.cRedBits = sixteen ? 5 : 8;
      out.cGreenBits = sixteen ? 6 : 8;
      out.cBlueBits = sixteen ? 5 : 8;
      out.cAlphaBits = sixteen ? 0 : 8;
      out.cDepthBits = f.depth;
      out.cStencilBits = f.stencil;
   }

   // The format set on a window (the window's data slot).
   const char* const FormatKey = "velmira.pixelFormat";

   SDL_Window* asWindow(HDC dc)
   {
      return static_cast<SDL_Window*>(dc);
   }

   HGLRC bindCreateContext(HDC dc)
   {
      if (!dc)
         return nullptr;
      return SDL_GL_CreateContext(asWindow(dc));
   }

   BOOL bindDeleteContext(HGLRC context)
   {
      if (!context)
         return 0;
      SDL_GL_DeleteContext(context);
      return 1;
   }

   BOOL bindMakeCurrent(HDC dc, HGLRC context)
   {
      if (!context)
      {
         SDL_Window* current = SDL_GL_GetCurrentWindow();
         if (!current)
            return 1;
         return SDL_GL_MakeCurrent(current, nullptr) == 0;
      }
      return dc && SDL_GL_MakeCurrent(asWindow(dc), context) == 0;
   }

   HGLRC bindGetCurrentContext()
   {
      return SDL_GL_GetCurrentContext();
   }

   HDC bindGetCurrentDC()
   {
      return SDL_GL_GetCurrentWindow();
   }

   PROC bindGetProcAddress(LPCSTR name)
   {
      return name ? reinterpret_cast<PROC>(SDL_GL_GetProcAddress(name)) : nullptr;
   }

   BOOL bindCopyContext(HGLRC, HGLRC, UINT)
   {
      return 0;
   }

   BOOL bindShareLists(HGLRC, HGLRC)
   {
      return 0;
   }

   BOOL bindDescribeLayerPlane(HDC, int, int, UINT, void*)
   {
      return 0;
   }

   int bindDescribePixelFormat(HDC, int index, UINT bytes, PIXELFORMATDESCRIPTOR* out)
   {
      if (index < 1 || index > gFormatCount)
         return 0;
      if (out && bytes >= sizeof(PIXELFORMATDESCRIPTOR))
         describe(index, *out);
      return gFormatCount;
   }

   int bindChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR* request)
   {
      if (!request)
         return 0;
      PIXELFORMATDESCRIPTOR wanted = *request;
      PIXELFORMATDESCRIPTOR formats[sizeof(gFormats) / sizeof(gFormats[0])];
      for (S32 i = 0; i < gFormatCount; i++)
         describe(i + 1, formats[i]);
      return Platform::pickPixelFormatFrom(formats, gFormatCount, wanted);
   }

   int bindGetPixelFormat(HDC dc)
   {
      if (!dc)
         return 0;
      return S32(reinterpret_cast<intptr_t>(SDL_GetWindowData(asWindow(dc), FormatKey)));
   }

   BOOL bindSetPixelFormat(HDC dc, int index, const PIXELFORMATDESCRIPTOR*)
   {
      if (!dc || index < 1 || index > gFormatCount)
         return 0;
      PIXELFORMATDESCRIPTOR f;
      describe(index, f);
      // Taken by the next context created for the window.
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, f.cRedBits);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, f.cGreenBits);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, f.cBlueBits);
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.cAlphaBits);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.cDepthBits);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.cStencilBits);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_SetWindowData(asWindow(dc), FormatKey, reinterpret_cast<void*>(intptr_t(index)));
      return 1;
   }

   BOOL bindSwapBuffers(HDC dc)
   {
      if (!dc)
         return 0;
      SDL_GL_SwapWindow(asWindow(dc));
      return 1;
   }

   struct BindingName
   {
      const char* name;
      GLGenericFunction function;
   };
#define BINDING(name, fn) {name, reinterpret_cast<GLGenericFunction>(&fn)}
   const BindingName gBinding[] = {
      BINDING("wglCopyContext", bindCopyContext),
      BINDING("wglCreateContext", bindCreateContext),
      BINDING("wglDeleteContext", bindDeleteContext),
      BINDING("wglGetCurrentContext", bindGetCurrentContext),
      BINDING("wglGetCurrentDC", bindGetCurrentDC),
      BINDING("wglGetProcAddress", bindGetProcAddress),
      BINDING("wglMakeCurrent", bindMakeCurrent),
      BINDING("wglShareLists", bindShareLists),
      BINDING("wglDescribeLayerPlane", bindDescribeLayerPlane),
      BINDING("wglChoosePixelFormat", bindChoosePixelFormat),
      BINDING("wglDescribePixelFormat", bindDescribePixelFormat),
      BINDING("wglGetPixelFormat", bindGetPixelFormat),
      BINDING("wglSetPixelFormat", bindSetPixelFormat),
      BINDING("wglSwapBuffers", bindSwapBuffers),
   };
#undef BINDING
}

void* PlatformGL::openLibrary(const char* name)
{
   if (!name || !*name)
      return nullptr;
   if (strCompareNoCase(name, "opengl32") == 0)
   {
      if (!gSystemGL.handle)
      {
         gSystemGL.handle = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
         if (!gSystemGL.handle)
            return nullptr;
         keepDriverBuffers();
      }
      gSystemGL.users++;
      return &gSystemGL;
   }
   if (strCompareNoCase(name, "glu32") == 0)
      return dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
   return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

GLGenericFunction PlatformGL::lookupFunction(void* library, const char* name)
{
   if (!library || !name)
      return nullptr;
   if (library == &gSystemGL)
   {
      if (name[0] == 'w' && name[1] == 'g' && name[2] == 'l')
      {
         for (const BindingName& b : gBinding)
            if (strCompare(b.name, name) == 0)
               return b.function;
         return nullptr;
      }
      return reinterpret_cast<GLGenericFunction>(dlsym(gSystemGL.handle, name));
   }
   return reinterpret_cast<GLGenericFunction>(dlsym(library, name));
}

void PlatformGL::closeLibrary(void* library)
{
   if (!library)
      return;
   if (library == &gSystemGL)
   {
      // libGL stays mapped: SDL and the driver keep their own references, and
      // a reload finds it again at once.
      if (gSystemGL.users > 0)
         gSystemGL.users--;
      return;
   }
   dlclose(library);
}
