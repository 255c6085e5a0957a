// The GL entry table: stubs, loading and unloading of the GL and GLU
// libraries, extension detection, and the outline and metrics redirections.
#include "qgl/qgl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"

#include <cctype>
#include <type_traits>

// Each entry carries two pointers: lib is the bound function or its stub, and call is the one that
// outline and metrics redirection replaces. Restoring an entry is therefore a copy from lib, with
// no new lookup.
GLEntry gGLEntries[GLE_Count];
GLCapabilities gGLCaps;
S32 gGLTriangleCount[4] = {};
S32 gGLPrimitiveCount[4] = {};
S32 gGLMetricsBucket = 0;

namespace
{
   // Declared ahead because the stubs call it, while its body needs the info table, whose
   // initialiser in turn needs the stubs.
   void printStubLine(U32 index);

   // One stub per entry, with the entry's exact signature.
   template <U32 Index, typename F>
   struct GLStub;

   // Takes the function pointer type apart so that call has the entry's own return and parameter
   // types. Calling an unbound entry then prints a line and returns instead of jumping through a
   // null pointer.
   template <U32 Index, typename R, typename... A>
   struct GLStub<Index, R (*)(A...)>
   {
      static R call(A...)
      {
         printStubLine(Index);
         // A value-initialised result means zero or null, so a stubbed query that returns a string
         // yields null, which hasText and versionAtLeast both accept.
         if constexpr (!std::is_void_v<R>)
            return R();
      }
   };

   // Rows follow the order of the entry list. The same index is used for this table and for
   // gGLEntries, so the GLE_ values must follow that order too.
   const GLEntryInfo gEntryInfo[GLE_Count] = {
#define GL_ENTRY(group, bit, ret, name, params)                                                    \
   {#name, GLEntryGroup::group, bit,                                                               \
    reinterpret_cast<GLGenericFunction>(&GLStub<GLE_##name, GLFN_##name>::call)},
#include "qgl/glEntryList.h"
#undef GL_ENTRY
   };

   void printStubLine(U32 index)
   {
      const GLEntryInfo& info = gEntryInfo[index];
      switch (info.group)
      {
      case GLEntryGroup::WglPrefixed:
         // Skips the first three characters of the listed name, the part that
         // bindWindowSystemGroup replaces with the library's prefix.
         Con::print("Could not load this WGLD3D function: wgl%s", info.name + 3);
         break;
      case GLEntryGroup::WglFixed:
         Con::print("Could not load this WGL function: %s", info.name);
         break;
      case GLEntryGroup::WglExtension:
         Con::print("Could not load this WGLEXT function: %s", info.name);
         break;
      default:
         Con::print("Could not load this GL function: %s", info.name);
         break;
      }
   }

   // Every entry starts on its stub.
   struct StubInstaller
   {
      // Runs during static initialisation. It must stay below both tables, since objects in one
      // source file are initialised in the order they are defined.
      StubInstaller()
      {
         for (U32 i = 0; i < GLE_Count; i++)
            gGLEntries[i].call = gGLEntries[i].lib = gEntryInfo[i].stub;
      }
   } gStubInstaller;

   void* gGLLibrary = nullptr;
   void* gGLULibrary = nullptr;

   const GLLibraryLoader gDefaultLoader = {&PlatformGL::openLibrary, &PlatformGL::lookupFunction,
                                           &PlatformGL::closeLibrary};
   GLLibraryLoader gLoader = gDefaultLoader;

   // At most one of the outline and metrics flags is on, because both modes redirect glDrawArrays
   // and glDrawElements and each enable function refuses while the other mode is active.
   bool gOutlineOn = false;
   bool gMetricsOn = false;
   bool gMetricsVariablesBound = false;

   // Redirected functions must reach the library this way. Going through call would bring them
   // straight back into themselves.
   template <typename F>
   F libraryOf(GLEntryIndex index)
   {
      return reinterpret_cast<F>(gGLEntries[index].lib);
   }

   // Binds one entry from a library; false when the name was not found.
   bool bindEntry(U32 index, void* library, const char* lookupName)
   {
      // When the name is not found, lib keeps what it held, normally the stub, so call still
      // points at something that can be called.
      GLGenericFunction found = gLoader.lookup(library, lookupName);
      if (found)
         gGLEntries[index].lib = found;
      gGLEntries[index].call = gGLEntries[index].lib;
      return found != nullptr;
   }

   void bindCoreGroup()
   {
      bool missing = false;
      for (U32 i = 0; i < GLE_Count; i++)
      {
         const GLEntryInfo& info = gEntryInfo[i];
         if (info.group == GLEntryGroup::Core)
         {
            if (!bindEntry(i, gGLLibrary, info.name))
            {
               Con::error(" Missing OpenGL function '%s'", info.name);
               missing = true;
            }
         }
         else if (info.group == GLEntryGroup::CoreOptional)
            bindEntry(i, gGLLibrary, info.name);
      }
      if (missing)
         Con::error("You are missing some OpenGL functions.  That's bad.");
   }

   // As with the core group, missing names are only logged. They do not make loadGLLibraries fail.
   void bindGluGroup()
   {
      bool missing = false;
      for (U32 i = 0; i < GLE_Count; i++)
      {
         const GLEntryInfo& info = gEntryInfo[i];
         if (info.group != GLEntryGroup::Glu)
            continue;
         if (!bindEntry(i, gGLULibrary, info.name))
         {
            Con::error(" Missing GLU function '%s'", info.name);
            missing = true;
         }
      }
      if (missing)
         Con::error("You are missing some GLU functions.  That's bad.");
   }

   void bindWindowSystemGroup(const char* glLibraryName)
   {
      // The library's file name decides the prefix. A listed name wglFoo is looked up as wd3dFoo
      // when the file name contains "d3d", and as wglFoo otherwise.
      const char* prefix = strFind(glLibraryName, "d3d") ? "wd3d" : "wgl";
      bool missing = false;
      // The prefixed names first, then the fixed ones.
      for (U32 pass = 0; pass < 2; pass++)
      {
         GLEntryGroup group = pass == 0 ? GLEntryGroup::WglPrefixed : GLEntryGroup::WglFixed;
         for (U32 i = 0; i < GLE_Count; i++)
         {
            const GLEntryInfo& info = gEntryInfo[i];
            if (info.group != group)
               continue;
            char name[200];
            if (pass == 0)
               strFormat(name, sizeof(name), "%s%s", prefix, info.name + 3);
            else
               strFormat(name, sizeof(name), "%s", info.name);
            if (!bindEntry(i, gGLLibrary, name))
            {
               Con::error(" Missing WGL function '%s'", name);
               missing = true;
            }
         }
      }
      if (missing)
         Con::error("You are missing some WGL Functions.  That's REALLY bad.");
   }

   bool openLibrary(void*& handle, const char* name)
   {
      // A null name counts as a failed open, and the handle is then null as well.
      handle = name ? gLoader.open(name) : nullptr;
      return handle != nullptr;
   }

   bool hasText(const char* extensions, const char* text)
   {
      // This is a plain substring search, so "NV_vertex_array_range" is found within
      // "GL_NV_vertex_array_range". A null extension string gives false.
      return extensions && strFind(extensions, text) != nullptr;
   }

   // Whether a GL version string ("major.minor[.release] [vendor text]",
   // or "OpenGL ES ..." which is not desktop GL) names at least major.minor.
   bool versionAtLeast(const char* version, int major, int minor)
   {
      if (!version || !isdigit(static_cast<unsigned char>(version[0])))
         return false;
      // Compared with 2.0, "1.5.2" gives 1 and 5 and fails, while "2.1" passes. A bare "3" has
      // minor 0, so it meets 3.0 but not 3.1. The limit of 1000 stops each number at four digits,
      // before the int could overflow.
      int haveMajor = 0, haveMinor = 0;
      const char* at = version;
      while (isdigit(static_cast<unsigned char>(*at)) && haveMajor < 1000)
         haveMajor = haveMajor * 10 + (*at++ - '0');
      if (*at == '.')
         for (at++; isdigit(static_cast<unsigned char>(*at)) && haveMinor < 1000;)
            haveMinor = haveMinor * 10 + (*at++ - '0');
      return haveMajor > major || (haveMajor == major && haveMinor >= minor);
   }

   // --- Outline redirection -------------------------------------------------

   struct EdgeDrawer
   {
      GLenum type = GL_UNSIGNED_INT;
      const void* indices = nullptr;   // null: array draw
      GLint first = 0;

      void vertex(GLsizei i) const
      {
         GLint element;
         if (!indices)
            element = first + i;
         else if (type == GL_UNSIGNED_BYTE)
            element = static_cast<const GLubyte*>(indices)[i];
         else if (type == GL_UNSIGNED_SHORT)
            element = static_cast<const GLushort*>(indices)[i];
         else
            element = GLint(static_cast<const GLuint*>(indices)[i]);
         // glArrayElement sends the data of every enabled client array for that element, so
         // colours and texture coordinates follow the edges.
         libraryOf<GLFN_glArrayElement>(GLE_glArrayElement)(element);
      }
      void edge(GLsizei a, GLsizei b) const
      {
         vertex(a);
         vertex(b);
      }

      // Vertices that do not complete a primitive are left out. A mode without a case draws
      // nothing, but glBegin and glEnd are still paired.
      void draw(GLenum mode, GLsizei count) const
      {
         glBegin(GL_LINES);
         switch (mode)
         {
         case GL_TRIANGLES:
            // With 7 vertices t runs over 0 and 1, and vertex 6 is ignored.
            for (GLsizei t = 0; 3 * t + 2 < count; t++)
            {
               edge(3 * t, 3 * t + 1);
               edge(3 * t + 1, 3 * t + 2);
               edge(3 * t, 3 * t + 2);
            }
            break;
         case GL_TRIANGLE_STRIP:
            // Each vertex joins the next two, where they exist. Four vertices give 0-1, 0-2, 1-2,
            // 1-3 and 2-3, so the edge shared by the two triangles is drawn once.
            if (count >= 2)
               for (GLsizei i = 0; i < count - 1; i++)
               {
                  edge(i, i + 1);
                  if (i + 2 != count)
                     edge(i, i + 2);
               }
            break;
         case GL_TRIANGLE_FAN:
            // Each rim vertex gets a spoke from vertex 0 and an edge to its successor, except the
            // last, which has none. Four vertices give 0-1, 1-2, 0-2, 2-3 and 0-3.
            if (count >= 2)
               for (GLsizei i = 1; i < count; i++)
               {
                  edge(0, i);
                  if (i != count - 1)
                     edge(i, i + 1);
               }
            break;
         case GL_QUADS:
            for (GLsizei q = 0; 4 * q + 3 < count; q++)
            {
               GLsizei b = 4 * q;
               edge(b, b + 1);
               edge(b + 1, b + 2);
               edge(b + 2, b + 3);
               edge(b, b + 3);
            }
            break;
         case GL_QUAD_STRIP:
            if (count >= 4)
            {
               // The first rung is drawn here, then each further pair adds two rails and its own
               // rung. Six vertices give 0-1, then 0-2, 1-3, 2-3, then 2-4, 3-5, 4-5. An odd last
               // vertex is dropped by the division.
               edge(0, 1);
               for (GLsizei k = 2, n = 0; n < (count - 2) / 2; k += 2, n++)
               {
                  edge(k - 2, k);
                  edge(k - 1, k + 1);
                  edge(k, k + 1);
               }
            }
            break;
         default:
            break;
         }
         glEnd();
      }
   };

   // Points and lines have no filled area, so they go to the library with their mode unchanged.
   bool passesStraight(GLenum mode)
   {
      return mode == GL_POINTS || mode == GL_LINES || mode == GL_LINE_LOOP || mode == GL_LINE_STRIP;
   }

   void outlineDrawArrays(GLenum mode, GLint first, GLsizei count)
   {
      // A polygon's outline is its vertices joined in order and closed, which is exactly a line
      // loop, so the library can draw it without the edge drawer.
      if (passesStraight(mode) || mode == GL_POLYGON)
      {
         libraryOf<GLFN_glDrawArrays>(GLE_glDrawArrays)(mode == GL_POLYGON ? GLenum(GL_LINE_LOOP) : mode,
                                                        first, count);
         return;
      }
      EdgeDrawer drawer;
      drawer.first = first;
      drawer.draw(mode, count);
   }

   void outlineDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
   {
      if (passesStraight(mode) || mode == GL_POLYGON)
      {
         libraryOf<GLFN_glDrawElements>(GLE_glDrawElements)(mode == GL_POLYGON ? GLenum(GL_LINE_LOOP) : mode,
                                                            count, type, indices);
         return;
      }
      // EdgeDrawer takes null indices to mean an array draw, so a null passed on from here would
      // draw elements 0, 1, 2 and so on. Nothing is drawn instead.
      if (!indices)
         return;
      EdgeDrawer drawer;
      drawer.type = type;
      drawer.indices = indices;
      drawer.draw(mode, count);
   }

   BOOL outlineSwapBuffers(HDC dc)
   {
      BOOL swapped = libraryOf<GLFN_wglSwapBuffers>(GLE_wglSwapBuffers)(dc);
      // Lines cover only a small part of the screen, so an application that relies on overdrawing
      // the whole frame would leave old lines visible without this clear. It comes after the swap
      // so that the finished frame is shown first.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      return swapped;
   }

   // --- Metrics redirection -------------------------------------------------

   void countPrimitive(GLenum mode, GLsizei count)
   {
      // The mask keeps any bucket value within the four slots: 5 lands in slot 1 and -1 in slot 3.
      S32 bucket = gGLMetricsBucket & 3;
      // One draw call counts as one primitive, whatever its mode. Triangles are added only for the
      // three triangle modes: 9 vertices make 3 as a list and 7 as a strip or fan.
      gGLPrimitiveCount[bucket]++;
      if (mode == GL_TRIANGLES)
         gGLTriangleCount[bucket] += count / 3;
      else if (mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN)
         gGLTriangleCount[bucket] += count - 2;
   }

   void metricsDrawArrays(GLenum mode, GLint first, GLsizei count)
   {
      countPrimitive(mode, count);
      libraryOf<GLFN_glDrawArrays>(GLE_glDrawArrays)(mode, first, count);
   }

   void metricsDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
   {
      countPrimitive(mode, count);
      libraryOf<GLFN_glDrawElements>(GLE_glDrawElements)(mode, count, type, indices);
   }

   // Replaces call alone, leaving lib for the handler to use and for restoreCall to copy back. The
   // cast drops the type, so the compiler cannot check the handler's signature against the
   // entry's; the two must be kept equal by hand.
   template <typename F>
   void redirect(GLEntryIndex index, F function)
   {
      gGLEntries[index].call = reinterpret_cast<GLGenericFunction>(function);
   }

   void restoreCall(GLEntryIndex index)
   {
      gGLEntries[index].call = gGLEntries[index].lib;
   }
}

const GLEntryInfo& glEntryInfo(U32 index)
{
   // An index past the end gives the first entry rather than reading outside the table, so the
   // result does not reveal a bad index.
   return gEntryInfo[index < GLE_Count ? index : 0];
}

// Null brings back the platform loader. Change loaders only while no library is open, because
// unloadGLLibraries closes handles through whichever loader is current.
void setGLLibraryLoader(const GLLibraryLoader* loader)
{
   gLoader = loader ? *loader : gDefaultLoader;
}

const GLLibraryLoader& glLibraryLoader()
{
   return gLoader;
}

bool isGLLibraryLoaded()
{
   return gGLLibrary != nullptr;
}

// Binds nothing until both libraries are open. When both already are, it returns true at once and
// ignores the names given. True means the libraries opened, not that every function was found.
bool loadGLLibraries(const char* glLibrary, const char* gluLibrary)
{
   if (gGLLibrary && gGLULibrary)
      return true;
   // A GL library left open by an earlier call whose GLU library failed to open is kept, and only
   // GLU is tried again.
   if (gGLLibrary)
   {
      if (!openLibrary(gGLULibrary, gluLibrary))
         return false;
   }
   else
   {
      if (!openLibrary(gGLLibrary, glLibrary))
         return false;
      if (!gGLULibrary && !openLibrary(gGLULibrary, gluLibrary))
         return false;
   }

   bindCoreGroup();
   bindGluGroup();
   // The name may be null here if GL was already open. The empty string then selects the "wgl"
   // prefix.
   bindWindowSystemGroup(glLibrary ? glLibrary : "");
   return true;
}

void unloadGLLibraries()
{
   if (gGLLibrary)
      gLoader.close(gGLLibrary);
   gGLLibrary = nullptr;
   if (gGLULibrary)
      gLoader.close(gGLULibrary);
   gGLULibrary = nullptr;
   // Returns every entry, extensions and redirected ones included, to its stub, since the old
   // pointers lead into libraries that may no longer be mapped.
   for (U32 i = 0; i < GLE_Count; i++)
      gGLEntries[i].call = gGLEntries[i].lib = gEntryInfo[i].stub;
   gGLCaps.swapControl = false;
}

// Needs a current GL context, since both the extension string and wglGetProcAddress depend on one.
// It first sets the capability flags from the extension text, then binds the functions they call
// for, then logs and publishes the result. Functions not found are logged, and the return value is
// true regardless.
bool bindGLExtensions()
{
   const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
   gGLMetricsBucket = 0;

   struct Request
   {
      const char* text;
      bool GLCapabilities::* flag;
      // Selects the Extension entries to bind when the text is present. Zero marks an extension
      // that is only detected and has no functions to look up.
      U32 bit;
   };
   static const Request requests[] = {
      {"GL_EXT_paletted_texture", &GLCapabilities::palettedTexture, 0x10},
      {"GL_EXT_compiled_vertex_array", &GLCapabilities::compiledVertexArray, 0x04},
      {"GL_ARB_multitexture", &GLCapabilities::multitexture, 0x01},
      {"GL_EXT_blend_color", &GLCapabilities::blendColor, 0x40},
      {"GL_EXT_blend_minmax", &GLCapabilities::blendMinMax, 0x80},
      {"GL_EXT_fog_coord", &GLCapabilities::fogCoord, 0x08},
      {"GL_EXT_texture_compression_s3tc", &GLCapabilities::textureCompressionS3TC, 0},
      {"GL_ARB_texture_compression", &GLCapabilities::textureCompressionARB, 0x02},
      {"NV_vertex_array_range", &GLCapabilities::vertexArrayRange, 0x20},
      {"3DFX_texture_compression_FXT1", &GLCapabilities::textureCompressionFXT1, 0},
   };
   U32 requested = 0;
   for (const Request& r : requests)
   {
      // Assigned in both cases, so a repeated call, perhaps on another context, also clears flags
      // that no longer hold.
      gGLCaps.*r.flag = hasText(extensions, r.text);
      if (gGLCaps.*r.flag)
         requested |= r.bit;
   }

   bool missing = false;
   GLFN_wglGetProcAddress getProc = wglGetProcAddress;
   for (U32 i = 0; i < GLE_Count; i++)
   {
      const GLEntryInfo& info = gEntryInfo[i];
      // With only multitexture and fog coordinates present, requested is 0x01 | 0x08 = 0x09, and
      // just the entries carrying one of those bits are looked up.
      if (info.group != GLEntryGroup::Extension || !(requested & info.bit))
         continue;
      GLGenericFunction found = getProc(info.name);
      if (found)
         gGLEntries[i].call = gGLEntries[i].lib = found;
      else
      {
         Con::error(" Missing OpenGL extension '%s'", info.name);
         missing = true;
      }
   }
   if (missing)
      Con::warn("You are missing some OpenGL Extensions.  This is bad.");

   // The extensions from here on bind no functions, so they need a flag but no row in the request
   // table.
   gGLCaps.packedPixels = hasText(extensions, "GL_EXT_packed_pixels");
   gGLCaps.textureEnvCombine = hasText(extensions, "GL_EXT_texture_env_combine");
   gGLCaps.textureEdgeClamp =
      hasText(extensions, "GL_EXT_texture_edge_clamp") || hasText(extensions, "GL_SGIS_texture_edge_clamp");
   gGLCaps.textureEnvAdd =
      hasText(extensions, "GL_ARB_texture_env_add") || hasText(extensions, "GL_EXT_texture_env_add");
   gGLCaps.anisotropicFiltering = hasText(extensions, "GL_EXT_texture_filter_anisotropic");
   // Textures of any size are part of GL from 2.0 on, and a driver may then leave out the
   // extension name, so either sign is enough.
   gGLCaps.textureNonPowerOfTwo =
      versionAtLeast(reinterpret_cast<const char*>(glGetString(GL_VERSION)), 2, 0) ||
      hasText(extensions, "GL_ARB_texture_non_power_of_two");
   // Zeroed first because a failed query writes nothing, and an old limit would otherwise remain.
   gGLCaps.maxTextureSize = 0;
   glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gGLCaps.maxTextureSize);
   // Asked only with the extension present, since GL rejects the enumerant without it. The same
   // holds for the texture unit query, where 1 is the fallback.
   if (gGLCaps.anisotropicFiltering)
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &gGLCaps.maxAnisotropy);
   if (gGLCaps.multitexture)
      glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &gGLCaps.textureUnits);
   else
      gGLCaps.textureUnits = 1;

   gGLCaps.swapControl = hasText(extensions, "WGL_EXT_swap_control");
   if (gGLCaps.swapControl)
   {
      bool missingWgl = false;
      for (U32 i = 0; i < GLE_Count; i++)
      {
         const GLEntryInfo& info = gEntryInfo[i];
         // The bits of this group are numbered apart from those of the Extension group: 0x02 means
         // swap control here, but ARB texture compression in the request table.
         if (info.group != GLEntryGroup::WglExtension || !(info.bit & 0x02))
            continue;
         GLGenericFunction found = getProc(info.name);
         if (found)
            gGLEntries[i].call = gGLEntries[i].lib = found;
         else
         {
            Con::error(" Missing WGLEXT function '%s'", info.name);
            missingWgl = true;
         }
      }
      if (missingWgl)
         Con::warn("You are missing some WGLEXT Functions.  That's possibly VERY bad.");
   }

   // The log of what is on and off, in a fixed order.
   struct Line
   {
      bool on;
      const char* text;
   };
   // The two formatted lines live in local buffers because the table below stores only pointers.
   // They must stay in scope until both loops have printed.
   char multitextureLine[96];
   strFormat(multitextureLine, sizeof(multitextureLine), "  ARB_multitexture (Max Texture Units: %d)",
             gGLCaps.textureUnits);
   char anisotropyLine[96];
   strFormat(anisotropyLine, sizeof(anisotropyLine), "  EXT_texture_filter_anisotropic (Max anisotropy: %g)",
             double(gGLCaps.maxAnisotropy));
   // The texts with limits are used only for extensions that are on. Otherwise the bare name is
   // logged, as the number would mean nothing.
   const Line lines[] = {
      {gGLCaps.multitexture, gGLCaps.multitexture ? multitextureLine : "  ARB_multitexture"},
      {gGLCaps.blendColor, "  EXT_blend_color"},
      {gGLCaps.blendMinMax, "  EXT_blend_minmax"},
      {gGLCaps.palettedTexture, "  EXT_paletted_texture"},
      {gGLCaps.compiledVertexArray, "  EXT_compiled_vertex_array"},
      {gGLCaps.vertexArrayRange, "  NV_vertex_array_range"},
      {gGLCaps.textureEnvCombine, "  EXT_texture_env_combine"},
      {gGLCaps.packedPixels, "  EXT_packed_pixels"},
      {gGLCaps.fogCoord, "  EXT_fog_coord"},
      {gGLCaps.textureCompressionARB, "  ARB_texture_compression"},
      {gGLCaps.textureCompressionS3TC, "  EXT_texture_compression_s3tc"},
      {gGLCaps.textureCompressionFXT1, "  3DFX_texture_compression_FXT1"},
      {gGLCaps.textureEnvAdd, "  (ARB|EXT)_texture_env_add"},
      {gGLCaps.anisotropicFiltering,
       gGLCaps.anisotropicFiltering ? anisotropyLine : "  EXT_texture_filter_anisotropic"},
      {gGLCaps.swapControl, "  WGL_EXT_swap_control"},
   };
   Con::print("OpenGL Init: Enabled Extensions");
   for (const Line& line : lines)
      if (line.on)
         Con::print("%s", line.text);
   Con::warn("OpenGL Init: Disabled Extensions");
   for (const Line& line : lines)
      if (!line.on)
         Con::warn("%s", line.text);
   Con::print("%s", "");

   Con::writeBoolVariable("FogCoordSupported", gGLCaps.fogCoord);
   // Scripts see the ARB flag alone here. S3TC and FXT1 support do not affect this variable.
   Con::writeBoolVariable("TextureCompressionSupported", gGLCaps.textureCompressionARB);
   Con::writeBoolVariable("AnisotropySupported", gGLCaps.anisotropicFiltering);
   Con::writeBoolVariable("PalettedTextureSupported", gGLCaps.palettedTexture);
   Con::writeBoolVariable("SwapIntervalSupported", gGLCaps.swapControl);

   // A saved preference may ask for paletted textures that this driver lacks. It is switched off
   // and 16-bit textures are forced in its place.
   if (!gGLCaps.palettedTexture && Con::readBoolVariable("pref::OpenGL::forcePalettedTexture"))
   {
      Con::writeBoolVariable("pref::OpenGL::forcePalettedTexture", false);
      Con::writeBoolVariable("pref::OpenGL::force16BitTexture", true);
   }
   return true;
}

bool glOutlineEnabled()
{
   return gOutlineOn;
}

bool glMetricsEnabled()
{
   return gMetricsOn;
}

void glEnableOutline(bool enable)
{
   // Enabling is silently refused while metrics are on, so check glOutlineEnabled for the outcome.
   // The unchanged case must return too: switching off an outline that is not on would otherwise
   // strip the metrics redirection.
   if (enable == gOutlineOn || (enable && gMetricsOn))
      return;
   gOutlineOn = enable;
   if (enable)
   {
      redirect(GLE_glDrawElements, &outlineDrawElements);
      redirect(GLE_glDrawArrays, &outlineDrawArrays);
      redirect(GLE_wglSwapBuffers, &outlineSwapBuffers);
   }
   else
   {
      restoreCall(GLE_glDrawElements);
      restoreCall(GLE_glDrawArrays);
      restoreCall(GLE_wglSwapBuffers);
   }
}

void glEnableMetrics(bool enable)
{
   // Done once, before the early return below, so even a first call that disables or is refused
   // makes the counts readable as OpenGL::triCount0 to triCount3 and OpenGL::primCount0 to
   // primCount3.
   if (!gMetricsVariablesBound)
   {
      gMetricsVariablesBound = true;
      char name[64];
      for (S32 i = 0; i < 4; i++)
      {
         strFormat(name, sizeof(name), "OpenGL::triCount%d", i);
         Con::bindVariable(name, TypeS32, &gGLTriangleCount[i]);
         strFormat(name, sizeof(name), "OpenGL::primCount%d", i);
         Con::bindVariable(name, TypeS32, &gGLPrimitiveCount[i]);
      }
   }
   if (enable == gMetricsOn || (enable && gOutlineOn))
      return;
   // Switching metrics on or off does not reset the counts; they go on from their last values.
   gMetricsOn = enable;
   if (enable)
   {
      redirect(GLE_glDrawArrays, &metricsDrawArrays);
      redirect(GLE_glDrawElements, &metricsDrawElements);
   }
   else
   {
      restoreCall(GLE_glDrawArrays);
      restoreCall(GLE_glDrawElements);
   }
}

// Scripts get no result back, so a request refused because metrics are on looks the same as one
// that worked.
ConsoleFunction(GLEnableOutline, void, 2, 2, "GLEnableOutline(bool);")
{
   glEnableOutline(strToBool(argv[1]));
}

ConsoleFunction(GLEnableMetrics, void, 2, 2, "GLEnableMetrics(bool);")
{
   glEnableMetrics(strToBool(argv[1]));
}
