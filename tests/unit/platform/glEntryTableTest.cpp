// The GL entry table through a fake library loader: stubs, binding and its
// messages, the window-system prefix, extension detection, and the outline
// and metrics redirections.
#include "unit/console/consoleTestUtil.h"

#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
   // Shared state behind the fake GL library. A test fills in what to refuse (absentLibraries,
   // missingNames) and what to answer (extensions, nullExtensions), then reads back what the fakes
   // recorded: libraries opened, names looked up, calls made. The fixture owns one, and the fakes
   // reach it through gFake because plain function pointers carry no context of their own.
   struct FakeGL
   {
      std::vector<std::string> opened;
      std::vector<std::string> lookups;
      std::set<std::string> absentLibraries;
      std::set<std::string> missingNames;
      std::vector<int> elements;
      int begins = 0;
      int ends = 0;
      int drawArrays = 0;
      int swaps = 0;
      int clears = 0;
      std::string extensions;
      bool nullExtensions = false;
   };
   // Non-null only between the fixture's SetUp and TearDown. The recording fakes dereference it
   // unchecked, so no bound entry may be called outside that span.
   FakeGL* gFake = nullptr;
   // Only the addresses are used, as non-null library handles; the contents are never read.
   int gLibraryTokens[16];

   // Stands in for names that have no fake of their own. Its signature fits few of them, so a test
   // that needs to call another entry must first give that entry a matching fake in fakeGLLookup.
   void fakeNoop()
   {
   }
   void fakeArrayElement(GLint i)
   {
      gFake->elements.push_back(i);
   }
   void fakeBegin(GLenum)
   {
      gFake->begins++;
   }
   void fakeEnd()
   {
      gFake->ends++;
   }
   void fakeDrawArrays(GLenum, GLint, GLsizei)
   {
      gFake->drawArrays++;
   }
   void fakeClear(GLbitfield)
   {
      gFake->clears++;
   }
   // The returned pointer looks into gFake->extensions, so it holds only until a test assigns that
   // string again. nullExtensions keeps "no string at all" apart from an empty string.
   const GLubyte* fakeGetString(GLenum name)
   {
      if (name == GL_EXTENSIONS)
         return gFake->nullExtensions ? nullptr : reinterpret_cast<const GLubyte*>(gFake->extensions.c_str());
      return reinterpret_cast<const GLubyte*>("Fake");
   }
   // Answers 4 to every integer query and writes a single value. This is where the four texture
   // units expected by the extension test come from.
   void fakeGetIntegerv(GLenum, GLint* out)
   {
      *out = 4;
   }
   // Likewise answers 8 to every float query, which becomes "Max anisotropy: 8" in the extension
   // test.
   void fakeGetFloatv(GLenum, GLfloat* out)
   {
      *out = 8.0f;
   }
   BOOL fakeSwapBuffers(HDC)
   {
      gFake->swaps++;
      return 1;
   }
   // Consults missingNames on each call, so a test can load the libraries with all names present
   // and withhold extension entries afterwards. Calls made here are not added to lookups.
   PROC fakeGetProcAddress(LPCSTR name)
   {
      if (gFake->missingNames.count(name))
         return nullptr;
      return reinterpret_cast<PROC>(&fakeNoop);
   }

   void* fakeGLOpen(const char* name)
   {
      // Recorded before the refusal below, so failed attempts count as opened too.
      gFake->opened.push_back(name);
      if (gFake->absentLibraries.count(name))
         return nullptr;
      // The push above makes the size at least 1, so the first open returns token 1, the second
      // token 2, and only the seventeenth repeats a handle.
      return &gLibraryTokens[gFake->opened.size() % 16];
   }

   // Ignores the library handle: GL, GLU and window-system names all resolve from the same table.
   GLGenericFunction fakeGLLookup(void*, const char* name)
   {
      gFake->lookups.push_back(name);
      // Checked before the table, so a test can withhold even a name that has a working fake.
      if (gFake->missingNames.count(name))
         return nullptr;
      // Built once and shared by all tests. That is harmless because it holds only function
      // addresses; everything that varies sits behind gFake.
      static const std::map<std::string, GLGenericFunction> known = {
         {"glArrayElement", reinterpret_cast<GLGenericFunction>(&fakeArrayElement)},
         {"glBegin", reinterpret_cast<GLGenericFunction>(&fakeBegin)},
         {"glEnd", reinterpret_cast<GLGenericFunction>(&fakeEnd)},
         {"glDrawArrays", reinterpret_cast<GLGenericFunction>(&fakeDrawArrays)},
         {"glClear", reinterpret_cast<GLGenericFunction>(&fakeClear)},
         {"glGetString", reinterpret_cast<GLGenericFunction>(&fakeGetString)},
         {"glGetIntegerv", reinterpret_cast<GLGenericFunction>(&fakeGetIntegerv)},
         {"glGetFloatv", reinterpret_cast<GLGenericFunction>(&fakeGetFloatv)},
         {"wglSwapBuffers", reinterpret_cast<GLGenericFunction>(&fakeSwapBuffers)},
         {"wglGetProcAddress", reinterpret_cast<GLGenericFunction>(&fakeGetProcAddress)},
         {"wd3dGetProcAddress", reinterpret_cast<GLGenericFunction>(&fakeGetProcAddress)},
      };
      auto it = known.find(name);
      if (it != known.end())
         return it->second;
      // Present but never called by these tests.
      return reinterpret_cast<GLGenericFunction>(&fakeNoop);
   }

   // Nothing to release, since the handles are addresses within a static array.
   void fakeGLClose(void*)
   {
   }

   const GLLibraryLoader gFakeLoader = {&fakeGLOpen, &fakeGLLookup, &fakeGLClose};

   // Puts the fake loader in place for one test and takes it out again. The GL entries, the loader
   // and the outline and metrics switches are global, so each test has to start from stubs and
   // leave none of its own state behind.
   class GLEntryTableTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         // Unloading comes before the loader is swapped, so nothing bound through the previous
         // loader is still in place when the fake takes over.
         unloadGLLibraries();
         gFake = &fake;
         setGLLibraryLoader(&gFakeLoader);
      }
      void TearDown() override
      {
         // A test that stops at a failed assertion can leave a redirection on, and outline and
         // metrics each block the other, so both are cleared here. gFake is reset last because the
         // fakes may still be called until the libraries are unloaded.
         glEnableOutline(false);
         glEnableMetrics(false);
         unloadGLLibraries();
         setGLLibraryLoader(nullptr);
         gFake = nullptr;
      }
      // googletest builds a new fixture object per test, so counters and lists start empty each
      // time.
      FakeGL fake;
   };
}

// SetUp has unloaded everything and this test loads nothing, so each call here lands on a stub.
// The message names the group the entry belongs to: GL, WGLD3D, WGL or WGLEXT.
TEST_F(GLEntryTableTest, UnboundEntriesPrintTheirStubLineAndReturnZero)
{
   contest::CapturedOutput out;
   glBegin(GL_LINES);
   EXPECT_TRUE(out.saw("Could not load this GL function: glBegin"));
   EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
   EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
   EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, nullptr), 0);
   EXPECT_TRUE(out.saw("Could not load this GL function: gluBuild2DMipmaps"));
   EXPECT_EQ(wglMakeCurrent(nullptr, nullptr), 0);
   EXPECT_TRUE(out.saw("Could not load this WGLD3D function: wglMakeCurrent"));
   EXPECT_EQ(wglSwapBuffers(nullptr), 0);
   EXPECT_TRUE(out.saw("Could not load this WGL function: wglSwapBuffers"));
   EXPECT_EQ(wglSwapIntervalEXT(1), 0);
   EXPECT_TRUE(out.saw("Could not load this WGLEXT function: wglSwapIntervalEXT"));
   // One line per call.
   out.clear();
   glEnd();
   EXPECT_EQ(out.texts().size(), 1u);
}

TEST_F(GLEntryTableTest, LoadingReportsMissingNamesAndBindsOnce)
{
   // The first three names are reported as missing, one for each group. The two VertexBufferEXT
   // names are optional: the loop over the messages checks that they are passed over in silence,
   // although they stay on their stubs as well.
   fake.missingNames = {"glAccum", "gluLookAt", "wglShareLists", "glAvailableVertexBufferEXT",
                        "glFreeVertexBufferEXT"};
   contest::CapturedOutput out;
   ASSERT_TRUE(loadGLLibraries("opengl32", "glu32"));
   EXPECT_TRUE(out.saw(" Missing OpenGL function 'glAccum'"));
   EXPECT_TRUE(out.saw("You are missing some OpenGL functions.  That's bad."));
   EXPECT_TRUE(out.saw(" Missing GLU function 'gluLookAt'"));
   EXPECT_TRUE(out.saw("You are missing some GLU functions.  That's bad."));
   EXPECT_TRUE(out.saw(" Missing WGL function 'wglShareLists'"));
   EXPECT_TRUE(out.saw("You are missing some WGL Functions.  That's REALLY bad."));
   for (const auto& m : out.messages())
      EXPECT_EQ(m.text.find("VertexBuffer"), std::string::npos) << m.text;

   // A missing entry stays on its stub; a found one calls the library.
   out.clear();
   glAvailableVertexBufferEXT();
   EXPECT_TRUE(out.saw("Could not load this GL function: glAvailableVertexBufferEXT"));
   glBegin(GL_LINES);
   EXPECT_EQ(fake.begins, 1);

   // Loaded already: nothing is looked up again.
   size_t lookups = fake.lookups.size();
   // A second load succeeds without touching the loader; the unchanged lookup count proves it.
   EXPECT_TRUE(loadGLLibraries("opengl32", "glu32"));
   EXPECT_EQ(fake.lookups.size(), lookups);

   // Unloading puts every entry back on its stub.
   unloadGLLibraries();
   out.clear();
   glBegin(GL_LINES);
   // Still 1 from the call made while loaded, so this glBegin did not reach the library.
   EXPECT_EQ(fake.begins, 1);
   EXPECT_TRUE(out.saw("Could not load this GL function: glBegin"));
}

// The wrapper library name switches nine window-system names to the wd3d prefix, while the pixel
// format functions and the buffer swap keep wgl.
TEST_F(GLEntryTableTest, WrapperLibraryUsesThePrefixForNineNames)
{
   ASSERT_TRUE(loadGLLibraries("opengl2d3d.dll", "glu2d3d.dll"));
   auto looked = [&](const std::string& n) {
      return std::find(fake.lookups.begin(), fake.lookups.end(), n) != fake.lookups.end();
   };
   for (const char* n : {"wd3dCopyContext", "wd3dCreateContext", "wd3dDeleteContext", "wd3dGetCurrentContext",
                         "wd3dGetCurrentDC", "wd3dGetProcAddress", "wd3dMakeCurrent", "wd3dShareLists",
                         "wd3dDescribeLayerPlane", "wglChoosePixelFormat", "wglDescribePixelFormat",
                         "wglGetPixelFormat", "wglSetPixelFormat", "wglSwapBuffers"})
      EXPECT_TRUE(looked(n)) << n;
   // The prefixed name replaces the plain one; it is not tried in addition to it.
   EXPECT_FALSE(looked("wglMakeCurrent"));
}

TEST_F(GLEntryTableTest, AbsentLibrariesFailTheLoad)
{
   fake.absentLibraries = {"glu32"};
   // The load fails as a whole, yet the GL library that opened before GLU stays loaded.
   EXPECT_FALSE(loadGLLibraries("opengl32", "glu32"));
   EXPECT_TRUE(isGLLibraryLoaded());
   // The GL library stays; the next load only opens GLU.
   fake.absentLibraries.clear();
   // Cleared so that the size check below counts only what the second load opens.
   fake.opened.clear();
   EXPECT_TRUE(loadGLLibraries("opengl32", "glu32"));
   ASSERT_EQ(fake.opened.size(), 1u);
   EXPECT_EQ(fake.opened[0], "glu32");

   unloadGLLibraries();
   // The opposite case: without the GL library nothing remains loaded after the failure.
   fake.absentLibraries = {"opengl32"};
   EXPECT_FALSE(loadGLLibraries("opengl32", "glu32"));
   EXPECT_FALSE(isGLLibraryLoaded());
}

TEST_F(GLEntryTableTest, ExtensionStringDecidesFlagsAndVariables)
{
   struct Case
   {
      std::string extensions;
      bool multitexture, fogCoord, compression, anisotropy, paletted, edgeClamp, envAdd;
      S32 units;
   };
   // The first case names all seven extensions and gets 4 units from fakeGetIntegerv. Without
   // multitexture the unit count is 1, whether the string holds some other extension or is empty.
   const Case cases[] = {
      {"GL_ARB_multitexture GL_EXT_fog_coord GL_ARB_texture_compression GL_EXT_texture_filter_anisotropic "
       "GL_EXT_paletted_texture GL_SGIS_texture_edge_clamp GL_EXT_texture_env_add",
       true, true, true, true, true, true, true, 4},
      {"GL_EXT_blend_color", false, false, false, false, false, false, false, 1},
      {"", false, false, false, false, false, false, false, 1},
   };
   ASSERT_TRUE(loadGLLibraries("opengl32", "glu32"));
   // The libraries are loaded once; binding again for each case must replace the flags left by the
   // case before.
   for (const Case& c : cases)
   {
      fake.extensions = c.extensions;
      // Binding rewrites these preferences, so they are set afresh for each case. With no paletted
      // textures, true and false here come out as false and true.
      Con::writeBoolVariable("pref::OpenGL::forcePalettedTexture", true);
      Con::writeBoolVariable("pref::OpenGL::force16BitTexture", false);
      contest::CapturedOutput out;
      EXPECT_TRUE(bindGLExtensions());
      EXPECT_EQ(gGLCaps.multitexture, c.multitexture) << c.extensions;
      EXPECT_EQ(gGLCaps.fogCoord, c.fogCoord);
      EXPECT_EQ(gGLCaps.textureCompressionARB, c.compression);
      EXPECT_EQ(gGLCaps.anisotropicFiltering, c.anisotropy);
      EXPECT_EQ(gGLCaps.palettedTexture, c.paletted);
      EXPECT_EQ(gGLCaps.textureEdgeClamp, c.edgeClamp);
      EXPECT_EQ(gGLCaps.textureEnvAdd, c.envAdd);
      EXPECT_EQ(gGLCaps.textureUnits, c.units);
      // None of the case strings names WGL_EXT_swap_control, so this flag stays false throughout.
      EXPECT_FALSE(gGLCaps.swapControl);
      EXPECT_EQ(Con::readBoolVariable("FogCoordSupported"), c.fogCoord);
      EXPECT_EQ(Con::readBoolVariable("TextureCompressionSupported"), c.compression);
      EXPECT_EQ(Con::readBoolVariable("AnisotropySupported"), c.anisotropy);
      EXPECT_EQ(Con::readBoolVariable("PalettedTextureSupported"), c.paletted);
      EXPECT_FALSE(Con::readBoolVariable("SwapIntervalSupported"));
      // Without paletted textures the forced-paletted preference turns into 16-bit.
      EXPECT_EQ(Con::readBoolVariable("pref::OpenGL::forcePalettedTexture"), c.paletted);
      EXPECT_EQ(Con::readBoolVariable("pref::OpenGL::force16BitTexture"), !c.paletted);
      EXPECT_TRUE(out.saw("OpenGL Init: Enabled Extensions"));
      EXPECT_TRUE(out.saw("OpenGL Init: Disabled Extensions"));
      EXPECT_TRUE(out.saw(c.multitexture ? "  ARB_multitexture (Max Texture Units: 4)" : "  ARB_multitexture"));
      if (c.anisotropy)
      {
         EXPECT_TRUE(out.saw("  EXT_texture_filter_anisotropic (Max anisotropy: 8)"));
      }
   }
   // No extension string at all: every flag false.
   fake.nullExtensions = true;
   bindGLExtensions();
   EXPECT_FALSE(gGLCaps.multitexture);
   EXPECT_EQ(gGLCaps.textureUnits, 1);
}

TEST_F(GLEntryTableTest, MissingExtensionEntryIsReportedAndStaysOnItsStub)
{
   ASSERT_TRUE(loadGLLibraries("opengl32", "glu32"));
   fake.extensions = "GL_EXT_compiled_vertex_array WGL_EXT_swap_control";
   // Set after the load, so the libraries themselves bind completely and only the extension
   // binding meets the gaps.
   fake.missingNames = {"glUnlockArraysEXT", "wglGetSwapIntervalEXT"};
   contest::CapturedOutput out;
   bindGLExtensions();
   EXPECT_TRUE(out.saw(" Missing OpenGL extension 'glUnlockArraysEXT'"));
   EXPECT_TRUE(out.saw("You are missing some OpenGL Extensions.  This is bad."));
   EXPECT_TRUE(out.saw(" Missing WGLEXT function 'wglGetSwapIntervalEXT'"));
   EXPECT_TRUE(out.saw("You are missing some WGLEXT Functions.  That's possibly VERY bad."));
   // The flags follow the extension string, not the entries found: compiledVertexArray is true
   // although glUnlockArraysEXT is missing, and calling that entry still ends in its stub.
   EXPECT_TRUE(gGLCaps.compiledVertexArray);
   EXPECT_TRUE(gGLCaps.swapControl);
   EXPECT_TRUE(Con::readBoolVariable("SwapIntervalSupported"));
   out.clear();
   glUnlockArraysEXT();
   EXPECT_TRUE(out.saw("Could not load this GL function: glUnlockArraysEXT"));
   unloadGLLibraries();
   // Unloading resets the capability flag along with the entries.
   EXPECT_FALSE(gGLCaps.swapControl);
}

TEST_F(GLEntryTableTest, OutlineDrawsEdgesOfWholePrimitives)
{
   ASSERT_TRUE(loadGLLibraries("opengl32", "glu32"));
   glEnableOutline(true);
   ASSERT_TRUE(glOutlineEnabled());

   struct Case
   {
      GLenum mode;
      GLint first;
      GLsizei count;
      std::vector<int> elements;
   };
   // Elements come in pairs, one pair per edge. Seven vertices of GL_TRIANGLES make two triangles
   // and the seventh is dropped: 0-1, 1-2, 0-2, then 3-4, 4-5, 3-5. In strips and fans a shared
   // edge is drawn once: the four-vertex strip starts with 0-1, vertex 2 adds 0-2 and 1-2, and
   // vertex 3 adds 1-3 and 2-3. The last two cases hold no whole primitive and give no edges.
   const Case cases[] = {
      {GL_TRIANGLES, 0, 7, {0, 1, 1, 2, 0, 2, 3, 4, 4, 5, 3, 5}},
      {GL_TRIANGLES, 10, 3, {10, 11, 11, 12, 10, 12}},
      {GL_TRIANGLE_STRIP, 0, 4, {0, 1, 0, 2, 1, 2, 1, 3, 2, 3}},
      {GL_TRIANGLE_FAN, 0, 4, {0, 1, 1, 2, 0, 2, 2, 3, 0, 3}},
      {GL_QUADS, 0, 5, {0, 1, 1, 2, 2, 3, 0, 3}},
      {GL_QUAD_STRIP, 0, 6, {0, 1, 0, 2, 1, 3, 2, 3, 2, 4, 3, 5, 4, 5}},
      {GL_QUAD_STRIP, 0, 3, {}},
      {GL_TRIANGLES, 0, 2, {}},
   };
   for (const Case& c : cases)
   {
      fake.elements.clear();
      fake.begins = fake.ends = 0;
      glDrawArrays(c.mode, c.first, c.count);
      EXPECT_EQ(fake.elements, c.elements) << "mode " << c.mode << " count " << c.count;
      // One begin and end pair surrounds all edges of a draw, even when there are none.
      EXPECT_EQ(fake.begins, 1);
      EXPECT_EQ(fake.ends, 1);
   }

   // Index arrays of each type.
   const GLubyte bytes[] = {7, 8, 9};
   // Values above 255, so indices read as single bytes would show up as wrong elements.
   const GLushort shorts[] = {300, 301, 302};
   fake.elements.clear();
   // Both draws add to the same list, so the expected result holds the byte triangle followed by
   // the short one.
   glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, bytes);
   glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, shorts);
   EXPECT_EQ(fake.elements, (std::vector<int>{7, 8, 8, 9, 7, 9, 300, 301, 301, 302, 300, 302}));

   // Lines go straight through; the swap clears the new back buffer.
   fake.drawArrays = 0;
   glDrawArrays(GL_LINES, 0, 2);
   glDrawArrays(GL_POLYGON, 0, 5);
   // The polygon counts here as well: it is not broken into edges but passed on like the lines.
   EXPECT_EQ(fake.drawArrays, 2);
   EXPECT_TRUE(wglSwapBuffers(nullptr));
   EXPECT_EQ(fake.swaps, 1);
   EXPECT_EQ(fake.clears, 1);

   // Metrics cannot come on while the outline is on; turning off works.
   glEnableMetrics(true);
   EXPECT_FALSE(glMetricsEnabled());
   glEnableOutline(false);
   fake.elements.clear();
   glDrawArrays(GL_TRIANGLES, 0, 3);
   EXPECT_TRUE(fake.elements.empty());
   // Two draws from before plus this one, which now reaches the library directly.
   EXPECT_EQ(fake.drawArrays, 3);
}

TEST_F(GLEntryTableTest, MetricsCountTrianglesAndPrimitivesPerBucket)
{
   ASSERT_TRUE(loadGLLibraries("opengl32", "glu32"));
   // Goes through the script function rather than glEnableMetrics, so the console binding is
   // covered too.
   contest::call({"GLEnableMetrics", "1"});
   ASSERT_TRUE(glMetricsEnabled());
   // The counters are global and outlive a test, so all four buckets are zeroed before counting.
   for (S32 i = 0; i < 4; i++)
      gGLTriangleCount[i] = gGLPrimitiveCount[i] = 0;
   gGLMetricsBucket = 0;
   // Seven vertices give 7 / 3 = 2 triangles and the strip of six gives 6 - 2 = 4, so bucket 0
   // reaches 6. The lines add no triangle but still count as a primitive, which makes 3. The fan
   // of five adds 5 - 2 = 3 to bucket 3.
   glDrawArrays(GL_TRIANGLES, 0, 7);
   glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
   glDrawArrays(GL_LINES, 0, 6);
   gGLMetricsBucket = 3;
   glDrawArrays(GL_TRIANGLE_FAN, 0, 5);
   gGLMetricsBucket = 0;
   EXPECT_EQ(gGLTriangleCount[0], 2 + 4);
   EXPECT_EQ(gGLPrimitiveCount[0], 3);
   EXPECT_EQ(gGLTriangleCount[3], 3);
   EXPECT_EQ(gGLPrimitiveCount[3], 1);
   // Counting does not swallow the draws; all four still reach the library.
   EXPECT_EQ(fake.drawArrays, 4);
   EXPECT_EQ(Con::readIntVariable("OpenGL::triCount0"), 6);
   EXPECT_EQ(Con::readIntVariable("OpenGL::primCount3"), 1);
   // The outline cannot come on while metrics are on.
   contest::call({"GLEnableOutline", "1"});
   EXPECT_FALSE(glOutlineEnabled());
}

// Needs no fixture, because the choice works on a list of formats handed in and calls no GL entry.
TEST(PixelFormatChoice, LadderPrefersColourThenDepthThenStencil)
{
   // Builds a double-buffered OpenGL window format; the optional arguments add a flag or change
   // the pixel type, which makes formats that must be turned down.
   auto fmt = [](U8 color, U8 depth, U8 stencil, U32 extraFlags = 0, U8 type = PFD_TYPE_RGBA) {
      PIXELFORMATDESCRIPTOR f = {};
      f.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | extraFlags;
      f.iPixelType = type;
      f.cColorBits = color;
      f.cDepthBits = depth;
      f.cStencilBits = stencil;
      return f;
   };
   struct Case
   {
      std::vector<PIXELFORMATDESCRIPTOR> formats;
      U8 color, depth, stencil;
      // Position in the list counted from 1; 0 means no format fits.
      S32 expected;
   };
   // In the second case 16/16/8 is asked for and the exact match in third place beats the deeper
   // 32/24/8. In the first, only 32-bit formats are on offer and the one with stencil wins. A
   // generic format is skipped even when its bits match exactly, and a colour-index format or an
   // empty list gives 0.
   const Case cases[] = {
      {{fmt(32, 24, 8), fmt(32, 24, 0), fmt(32, 16, 0)}, 16, 16, 8, 1},
      {{fmt(16, 16, 0), fmt(32, 24, 8), fmt(16, 16, 8)}, 16, 16, 8, 3},
      {{fmt(16, 24, 0), fmt(16, 16, 0)}, 16, 16, 0, 2},
      {{fmt(32, 24, 8, PFD_GENERIC_FORMAT), fmt(16, 16, 0)}, 32, 24, 8, 2},
      {{fmt(32, 24, 8, 0, PFD_TYPE_COLORINDEX)}, 32, 24, 8, 0},
      {{fmt(16, 16, 0), fmt(16, 16, 8)}, 16, 16, 0, 1},
      {{}, 16, 16, 8, 0},
   };
   for (const Case& c : cases)
   {
      PIXELFORMATDESCRIPTOR request;
      Platform::fillPixelFormat(request, c.color, c.depth, c.stencil, false);
      // The three flags that fmt also sets: 0x20 for OpenGL, 0x4 for drawing to a window, 0x1 for
      // double buffering. Stereo adds 0x2, hence 0x27 further down.
      EXPECT_EQ(request.dwFlags, 0x25u);
      S32 picked = Platform::pickPixelFormatFrom(c.formats.data(), S32(c.formats.size()), request);
      EXPECT_EQ(picked, c.expected);
      if (picked)
      {
         // The pick writes the chosen colour depth back into the request: the first case asks for
         // 16 bits and ends with 32. The index is one less because positions count from 1.
         EXPECT_EQ(request.cColorBits, c.formats[picked - 1].cColorBits);
      }
   }
   PIXELFORMATDESCRIPTOR stereo;
   Platform::fillPixelFormat(stereo, 32, 24, 8, true);
   EXPECT_EQ(stereo.dwFlags, 0x27u);
}
