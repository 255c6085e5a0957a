// The GL entry table: every call the engine makes into OpenGL 1.1, GLU and
// the window-system binding goes through one entry, bound by name at run
// time from the libraries the active display device loads. Before anything
// is bound (and after unloading) every entry points at its own stub, which
// prints a console line and returns zero.
//
// Include this header instead of <GL/gl.h>: it takes the types and constants
// from the system header and then turns every entry-point name into a call
// through the table.
#pragma once

#include <GL/gl.h>

#include "platform/types.h"

// The window-system binding's types. On this platform a "device context" is
// the game window's handle and a rendering context is the GL context.
typedef void* HDC;
typedef void* HGLRC;
typedef int BOOL;
typedef unsigned int UINT;
typedef const char* LPCSTR;
typedef void (*PROC)();

// The window system's 40-byte pixel-format descriptor.
struct PIXELFORMATDESCRIPTOR
{
   U16 nSize;
   U16 nVersion;
   U32 dwFlags;
   U8 iPixelType;
   U8 cColorBits;
   U8 cRedBits;
   U8 cRedShift;
   U8 cGreenBits;
   U8 cGreenShift;
   U8 cBlueBits;
   U8 cBlueShift;
   U8 cAlphaBits;
   U8 cAlphaShift;
   U8 cAccumBits;
   U8 cAccumRedBits;
   U8 cAccumGreenBits;
   U8 cAccumBlueBits;
   U8 cAccumAlphaBits;
   U8 cDepthBits;
   U8 cStencilBits;
   U8 cAuxBuffers;
   U8 iLayerType;
   U8 bReserved;
   U32 dwLayerMask;
   U32 dwVisibleMask;
   U32 dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "pixel-format descriptor is 40 bytes");

enum : U32
{
   PFD_DOUBLEBUFFER = 0x01,
   PFD_STEREO = 0x02,
   PFD_DRAW_TO_WINDOW = 0x04,
   PFD_GENERIC_FORMAT = 0x40,
   PFD_SUPPORT_OPENGL = 0x20,
   PFD_TYPE_RGBA = 0,
   PFD_TYPE_COLORINDEX = 1,
};

#ifndef GL_MAX_TEXTURE_UNITS_ARB
#define GL_MAX_TEXTURE_UNITS_ARB 0x84E2
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

// A generic function pointer: what the table stores.
typedef void (*GLGenericFunction)();

// The entry index and the exact function type of every entry.
enum GLEntryIndex : U32
{
#define GL_ENTRY(group, bit, ret, name, params) GLE_##name,
#include "qgl/glEntryList.h"
#undef GL_ENTRY
   GLE_Count
};

#define GL_ENTRY(group, bit, ret, name, params) typedef ret(*GLFN_##name) params;
#include "qgl/glEntryList.h"
#undef GL_ENTRY

// One entry: the pointer every caller calls through, and the address found
// in the library. They differ only while a redirection is on. Entries of the
// window-system extension group use only the call pointer.
struct GLEntry
{
   GLGenericFunction call;
   GLGenericFunction lib;
};
extern GLEntry gGLEntries[GLE_Count];

// The groups of the table.
enum class GLEntryGroup : U8
{
   Core,           // OpenGL 1.1, looked up in the GL library
   CoreOptional,   // vertex-buffer extension names looked up like core names; may be absent
   Extension,      // GL extensions, bound by bindGLExtensions per request bit
   Glu,            // GLU library
   WglPrefixed,    // window-system calls looked up as prefix + name
   WglFixed,       // window-system calls under fixed names
   WglExtension,   // window-system extensions, bound by bindGLExtensions
};

struct GLEntryInfo
{
   const char* name;
   GLEntryGroup group;
   U32 bit;
   GLGenericFunction stub;
};
const GLEntryInfo& glEntryInfo(U32 index);

// What the driver offers, filled by bindGLExtensions.
struct GLCapabilities
{
   bool multitexture = false;
   bool blendColor = false;
   bool blendMinMax = false;
   bool packedPixels = false;
   bool textureEnvAdd = false;
   bool compiledVertexArray = false;
   bool textureEnvCombine = false;
   bool vertexArrayRange = false;
   bool fogCoord = false;
   bool textureEdgeClamp = false;
   bool textureCompressionARB = false;
   bool textureCompressionS3TC = false;
   bool textureCompressionFXT1 = false;
   bool anisotropicFiltering = false;
   bool palettedTexture = false;
   bool swapControl = false;
   // Textures whose sides are not powers of two, wrapping and filtered as
   // any other (GL 2.0 or GL_ARB_texture_non_power_of_two).
   bool textureNonPowerOfTwo = false;
   // The largest texture side the driver takes (GL_MAX_TEXTURE_SIZE).
   S32 maxTextureSize = 0;
   F32 maxAnisotropy = 0.0f;
   S32 textureUnits = 0;
};
extern GLCapabilities gGLCaps;

// Metrics counters, indexed by gGLMetricsBucket (0 to 3).
extern S32 gGLTriangleCount[4];
extern S32 gGLPrimitiveCount[4];
extern S32 gGLMetricsBucket;

// How libraries are opened and searched. The default opens the system's GL
// ("opengl32": libGL) and GLU ("glu32": libGLU) and answers the window-system
// names of the system GL library from the SDL-backed binding; any other name
// is opened with dlopen as given. Tests install their own.
struct GLLibraryLoader
{
   void* (*open)(const char* name);
   GLGenericFunction (*lookup)(void* library, const char* name);
   void (*close)(void* library);
};
// Null restores the default loader.
void setGLLibraryLoader(const GLLibraryLoader* loader);
const GLLibraryLoader& glLibraryLoader();

// Loads the GL and GLU libraries and binds the core, GLU and window-system
// groups. False when a library cannot be loaded.
bool loadGLLibraries(const char* glLibrary, const char* gluLibrary);
// Frees both libraries and puts every entry back on its stub.
void unloadGLLibraries();
bool isGLLibraryLoaded();
// Fills gGLCaps and binds the extension groups; needs a current context.
bool bindGLExtensions();

// The debugging redirections of the draw calls (also the script functions
// GLEnableOutline and GLEnableMetrics).
void glEnableOutline(bool enable);
void glEnableMetrics(bool enable);
bool glOutlineEnabled();
bool glMetricsEnabled();

#include "qgl/glEntryNames.h"
