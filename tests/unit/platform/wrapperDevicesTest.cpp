// The Direct3D-wrapper and Voodoo 2 devices through fake driver libraries:
// detection, the Voodoo 2 mode flags and list, the wrapper's windowed-mode
// rule, and gamma.
#include "unit/console/consoleTestUtil.h"

#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"
#include "qgl/qgl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
   // The settings that the fake entry points below answer from. A test changes them and then calls
   // detect or a device method, and SetUp puts the defaults back before each test. The contexts
   // field runs the other way: the fakes count in it and the tests read it.
   struct FakeDrivers
   {
      std::set<std::string> present;   // library names that open
      std::set<std::string> missing;   // entry names the libraries lack
      S32 boards = 1;
      S32 memory = 4;
      S32 sli = 0;
      const char* hardware = "Voodoo2";
      int contexts = 0;
   } gDrivers;
   // Only the addresses are used, as handles that are not null. The first six serve as libraries
   // and the last as the rendering context.
   int gToken[8];

   // Stands behind each entry name that the lookup table does not list, so that binding a
   // library's full set of functions succeeds without a fake for each one.
   void noopEntry()
   {
   }
   S32 queryBoards(S32* config)
   {
      config[0] = gDrivers.boards;
      return 1;
   }
   S32 queryHardware(S32* config)
   {
      // Board count, then the first board: type, memory (MB), revision, texel units, SLI.
      config[0] = gDrivers.boards;
      config[1] = 2;
      config[2] = gDrivers.memory;
      config[5] = gDrivers.sli;
      return 1;
   }
   const char* getString(U32 which)
   {
      // Only this selector yields the hardware name. Other selectors get an empty string.
      return which == 0xA1 ? gDrivers.hardware : "";
   }
   // Offers a single pixel format, number 1. As with the Windows function, the result is the
   // highest format number, 0 means failure, and out may be null when only the count is wanted.
   // The 16, 16 and 0 bits set here are the numbers expected in the log lines of the teardown
   // test.
   int describePixelFormat(HDC, int index, UINT, PIXELFORMATDESCRIPTOR* out)
   {
      if (index != 1)
         return 0;
      if (out)
      {
         *out = PIXELFORMATDESCRIPTOR();
         out->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
         out->cColorBits = 16;
         out->cDepthBits = 16;
         out->cStencilBits = 0;
      }
      return 1;
   }
   BOOL setPixelFormat(HDC, int, const PIXELFORMATDESCRIPTOR*)
   {
      return 1;
   }
   HGLRC createContext(HDC)
   {
      // Counting the calls shows whether a mode change built a new context, which the handle
      // cannot show because it is the same each time.
      gDrivers.contexts++;
      return &gToken[7];
   }
   BOOL yes2(HDC, HGLRC)
   {
      return 1;
   }
   BOOL yes1(HGLRC)
   {
      return 1;
   }
   const GLubyte* glString(GLenum name)
   {
      // The empty extension list is why the wrapper test expects SwapIntervalSupported to be
      // false.
      return reinterpret_cast<const GLubyte*>(name == GL_EXTENSIONS ? "" : "Wrapper");
   }
   void getIntegerv(GLenum, GLint* out)
   {
      *out = 256;
   }
   // Finds no extension function, which leaves wglSetDeviceGammaRamp3DFX unbound and leads to the
   // message that the Voodoo 2 gamma check looks for.
   PROC getProcAddress(LPCSTR)
   {
      return nullptr;
   }

   void* fakeDriverOpen(const char* name)
   {
      if (!gDrivers.present.count(name))
         return nullptr;
      // The remainder is 0 to 5, so the handle never meets the context's token at index 7. Two
      // names may share a handle, which does no harm because the lookup ignores it.
      return &gToken[std::hash<std::string>()(name) % 6];
   }
   GLGenericFunction fakeDriverLookup(void*, const char* name)
   {
      // Checked before the table, so a test can take away an entry that is otherwise known. A name
      // in neither place still resolves, to noopEntry, so an entry has to be listed in missing to
      // be absent.
      if (gDrivers.missing.count(name))
         return nullptr;
      static const std::map<std::string, GLGenericFunction> known = {
         {"_grSstQueryBoards@4", reinterpret_cast<GLGenericFunction>(&queryBoards)},
         {"_grSstQueryHardware@4", reinterpret_cast<GLGenericFunction>(&queryHardware)},
         {"_grGetString@4", reinterpret_cast<GLGenericFunction>(&getString)},
         {"wglDescribePixelFormat", reinterpret_cast<GLGenericFunction>(&describePixelFormat)},
         {"wglSetPixelFormat", reinterpret_cast<GLGenericFunction>(&setPixelFormat)},
         {"wd3dCreateContext", reinterpret_cast<GLGenericFunction>(&createContext)},
         {"wd3dMakeCurrent", reinterpret_cast<GLGenericFunction>(&yes2)},
         {"wd3dDeleteContext", reinterpret_cast<GLGenericFunction>(&yes1)},
         {"wd3dGetProcAddress", reinterpret_cast<GLGenericFunction>(&getProcAddress)},
         {"wglCreateContext", reinterpret_cast<GLGenericFunction>(&createContext)},
         {"wglMakeCurrent", reinterpret_cast<GLGenericFunction>(&yes2)},
         {"wglDeleteContext", reinterpret_cast<GLGenericFunction>(&yes1)},
         {"wglGetProcAddress", reinterpret_cast<GLGenericFunction>(&getProcAddress)},
         {"glGetString", reinterpret_cast<GLGenericFunction>(&glString)},
         {"glGetIntegerv", reinterpret_cast<GLGenericFunction>(&getIntegerv)},
      };
      auto it = known.find(name);
      return it != known.end() ? it->second : reinterpret_cast<GLGenericFunction>(&noopEntry);
   }
   void fakeDriverClose(void*)
   {
   }

   // The lines of a device's window and context steps, in order.
   std::vector<std::string> deviceSteps(const contest::CapturedOutput& out)
   {
      static const char* const starts[] = {"Killing",  "Making",   "Deleting",     "Releasing",
                                           "Destroying", "Creating", "Acquiring", "Pixel format",
                                           "Changing", "Setting screen mode", "Resurrecting"};
      std::vector<std::string> lines;
      for (const std::string& text : out.texts())
      {
         // The line with the pixel format's numbers begins with a number, so it is recognised by
         // text inside it. The other steps are recognised by how they begin.
         bool step = text.find(" color bits, ") != std::string::npos;
         for (const char* start : starts)
            step = step || text.rfind(start, 0) == 0;
         if (step)
            lines.push_back(text);
      }
      return lines;
   }

   // The members are given in the order open, look up, close.
   const GLLibraryLoader gLoader = {&fakeDriverOpen, &fakeDriverLookup, &fakeDriverClose};

   class WrapperDevices : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         gDrivers = FakeDrivers();
         // Libraries left from earlier are dropped before the fake loader goes in, so no function
         // bound through another loader stays in use.
         unloadGLLibraries();
         setGLLibraryLoader(&gLoader);
      }
      void TearDown() override
      {
         // Video is stopped while the fake loader is still in place, because the functions it may
         // call came from there. The context pointer is then cleared, since it can hold the
         // address of a fake token.
         Platform::stopVideo();
         gPlatformState.renderingContext = nullptr;
         setGLLibraryLoader(nullptr);
         Platform::overrideDisplaySettings(nullptr, nullptr);
      }
   };
}

TEST_F(WrapperDevices, RealSystemHasNeither)
{
   // Takes out the fake loader that SetUp installed, so this detection looks at the real machine.
   setGLLibraryLoader(nullptr);
   EXPECT_EQ(Voodoo2Device::detect(), nullptr);
}

TEST_F(WrapperDevices, VoodooModesFollowMemoryAndSli)
{
   gDrivers.present = {"glide2x", "glide3x"};
   struct Case
   {
      S32 memory, sli;
      const char* hardware;
      bool detected;
      std::string modes;
   };
   // Without SLI, 2 MB allows only 640x480 and 4 MB adds 800x600. SLI lifts 2 MB to the same list
   // as 4 MB, and 12 MB with SLI reaches 1024x768. The hardware name must match exactly, so a
   // single trailing space is enough for the board to be passed over.
   const Case cases[] = {
      {2, 0, "Voodoo2", true, "640 480 16"},
      {4, 0, "Voodoo2", true, "640 480 16\t800 600 16"},
      {2, 1, "Voodoo2", true, "640 480 16\t800 600 16"},
      {12, 1, "Voodoo2", true, "640 480 16\t800 600 16\t960 720 16\t1024 768 16"},
      {12, 1, "Voodoo2 ", false, ""},
      {12, 1, "Voodoo Banshee", false, ""},
   };
   for (const Case& c : cases)
   {
      gDrivers.memory = c.memory;
      gDrivers.sli = c.sli;
      gDrivers.hardware = c.hardware;
      contest::CapturedOutput out;
      DisplayDevice* device = Voodoo2Device::detect();
      ASSERT_EQ(device != nullptr, c.detected) << c.hardware;
      if (!device)
         continue;
      EXPECT_STREQ(device->mDeviceName, "Voodoo2");
      EXPECT_TRUE(device->mFullScreenOnly);
      // The message needs at least 4 MB as well as the SLI flag. The case with 2 MB and SLI
      // therefore gets the longer mode list but no message.
      EXPECT_EQ(out.saw("SLI detected."), c.memory >= 4 && c.sli != 0);
      const char* list = device->getResolutionList();
      // The list may be null, which a std::string cannot be built from, so null is turned into an
      // empty text first.
      EXPECT_EQ(std::string(list ? list : ""), c.modes);

      // Gamma: reading gives 0.8; setting reaches the unbound 3DFX entry.
      F32 gamma = 0.0f;
      EXPECT_TRUE(device->getGammaCorrection(gamma));
      EXPECT_FLOAT_EQ(gamma, 0.8f);
      // Empties the capture so that the message checked next can only come from the gamma call.
      out.clear();
      EXPECT_FALSE(device->setGammaCorrection(1.0f));
      EXPECT_TRUE(out.saw("Could not load this WGLEXT function: wglSetDeviceGammaRamp3DFX"));
      EXPECT_FALSE(device->setVerticalSync(true));
      // This device was never passed to Video::addDevice, so the test that received it from detect
      // has to delete it.
      delete device;
   }

   // No board, or no glide3x: nothing.
   gDrivers.boards = 0;
   EXPECT_EQ(Voodoo2Device::detect(), nullptr);
   gDrivers.boards = 1;
   gDrivers.present = {"glide2x"};
   EXPECT_EQ(Voodoo2Device::detect(), nullptr);
   gDrivers.present = {"glide2x", "glide3x"};
   // Both libraries open here, but one required function is absent, and that alone must stop the
   // detection.
   gDrivers.missing = {"_grSstQueryBoards@4"};
   EXPECT_EQ(Voodoo2Device::detect(), nullptr);
}

TEST_F(WrapperDevices, WrapperIsDetectedAndTakesASmallerWindowedMode)
{
   // SDL's offscreen driver lets the device create a window on a machine without a display.
   setenv("SDL_VIDEODRIVER", "offscreen", 1);
   gDrivers.present = {"opengl2d3d.dll", "glu2d3d.dll"};
   Vector<VideoMode> modes;
   modes.push_back(VideoMode(640, 480, 32));
   modes.push_back(VideoMode(800, 600, 32));
   modes.push_back(VideoMode(1024, 768, 32));
   VideoMode desktop(1024, 768, 32);
   Platform::overrideDisplaySettings(&modes, &desktop);
   VideoMode queried;
   Platform::queryDesktopMode(queried);

   DisplayDevice* device = D3DDevice::detect();
   ASSERT_NE(device, nullptr);
   EXPECT_STREQ(device->mDeviceName, "D3D");
   // Detection only tries the library out and does not leave it loaded. Activation has to load it
   // again.
   EXPECT_FALSE(isGLLibraryLoaded());
   Video::addDevice(device);

   // A windowed request of the desktop's size takes the largest listed mode
   // below it.
   Con::writeBoolVariable("pref::Video::allowD3D", true);
   Con::writeBoolVariable("pref::Video::allowOpenGL", true);
   contest::CapturedOutput out;
   ASSERT_TRUE(Video::setDisplayDevice("D3D", 1024, 768, 32, false));
   EXPECT_TRUE(out.saw("D3DDevice::setScreenMode -- can't switch to resolution larger than desktop in windowed mode!"));
   EXPECT_EQ(contest::call({"getRes"}), "800 600 32");
   EXPECT_STREQ(Con::readVariable("pref::Video::displayDevice"), "D3D");
   EXPECT_FALSE(Con::readBoolVariable("SwapIntervalSupported"));
   EXPECT_TRUE(out.saw("Max Texture Size reported as: 256"));
   // Falling back from 1024x768 to 800x600 cost no extra context, so the size was settled before
   // the context was built.
   EXPECT_EQ(gDrivers.contexts, 1);

   // Below 640x480 is refused; the wrapper always rebuilds its context.
   out.clear();
   EXPECT_EQ(contest::call({"setScreenMode", "320", "240", "32", "0"}), "0");
   EXPECT_TRUE(out.saw("D3DDevice::setScreenMode -- can't go smaller than 640x480!"));
   EXPECT_EQ(contest::call({"setScreenMode", "640", "480", "32", "0"}), "1");
   // The refused 320x240 request built nothing, so the count goes from 1 straight to 2 with the
   // accepted one.
   EXPECT_EQ(gDrivers.contexts, 2);
   EXPECT_TRUE(device->setGammaCorrection(2.0f));
   EXPECT_FALSE(device->setVerticalSync(true));

   // Without the wrapper's pixel format there is no device.
   Video::releaseDevices();
   gDrivers.missing = {"wglDescribePixelFormat"};
   EXPECT_EQ(D3DDevice::detect(), nullptr);
}

// The wrapper and the Voodoo 2 device tear down and rebuild the game window
// and its context with the messages of their own steps, in order.
TEST_F(WrapperDevices, TeardownAndRebuildSteps)
{
   setenv("SDL_VIDEODRIVER", "offscreen", 1);
   // Activating the Voodoo 2 device needs its GL library as well, so this list is longer than the
   // two names that detection alone needs.
   gDrivers.present = {"opengl2d3d.dll", "glu2d3d.dll", "glide2x", "glide3x", "3dfxvgl", "glu32"};
   Vector<VideoMode> modes;
   modes.push_back(VideoMode(640, 480, 16));
   modes.push_back(VideoMode(640, 480, 32));
   modes.push_back(VideoMode(800, 600, 16));
   modes.push_back(VideoMode(800, 600, 32));
   VideoMode desktop(1024, 768, 32);
   Platform::overrideDisplaySettings(&modes, &desktop);
   VideoMode queried;
   Platform::queryDesktopMode(queried);

   typedef std::vector<std::string> Lines;
   auto join = [](std::initializer_list<Lines> parts) {
      Lines all;
      for (const Lines& part : parts)
         all.insert(all.end(), part.begin(), part.end());
      return all;
   };
   // The last line is a parameter because the texts differ: reactivating the wrapper logs a space
   // before the dots, while the other teardowns do not. The comparison is exact, so keep that
   // space.
   auto teardown = [](const char* deleteLine) {
      return Lines{"Killing the texture manager...", "Making the rendering context not current...", deleteLine};
   };
   const Lines release = {"Releasing the device context...", "Destroying the window..."};
   const Lines pixelFormat = {"Pixel format set:", "  16 color bits, 16 depth bits, 0 stencil bits"};
   // The steps when the window already has its pixel format, as on the Voodoo 2 device. There the
   // format is set right after the window is created and before the display mode changes.
   const Lines context = {"Acquiring a new device context...", "Creating a new rendering context...",
                          "Making the new rendering context current..."};
   // On the wrapper the pixel format comes between acquiring the device context and creating the
   // rendering context. The context list therefore cannot be used whole, and only its last two
   // lines are taken.
   const Lines window = {"Creating a new window...", "Acquiring a new device context...", pixelFormat[0],
                         pixelFormat[1], context[1], context[2]};
   const Lines resurrect = {"Resurrecting the texture manager..."};

   DisplayDevice* wrapper = D3DDevice::detect();
   ASSERT_NE(wrapper, nullptr);
   Video::addDevice(wrapper);
   // With 4 MB the Voodoo 2 list includes 800x600x16, the mode that its activation asks for below.
   gDrivers.memory = 4;
   DisplayDevice* voodoo = Voodoo2Device::detect();
   ASSERT_NE(voodoo, nullptr);
   // One action and the exact log lines it must produce. The steps form a single sequence in which
   // each starts from the window and context the one before left behind, so moving or dropping one
   // changes what the next should log.
   struct Step
   {
      const char* what;
      std::function<bool()> run;
      Lines lines;
   } steps[] = {
      {"wrapper activation", [&] { return wrapper->activate(800, 600, 32, false); },
       join({{"Setting screen mode to 800x600x32 (w)..."}, window})},
      // The wrapper always rebuilds its window and context.
      {"wrapper mode change", [&] { return wrapper->setScreenMode(640, 480, 32, false); },
       join({{"Setting screen mode to 640x480x32 (w)..."}, teardown("Deleting the rendering context..."), release,
             window, resurrect})},
      {"wrapper reactivation", [&] { return wrapper->activate(800, 600, 32, false); },
       join({teardown("Deleting the rendering context ..."), release, {"Setting screen mode to 800x600x32 (w)..."},
             window, resurrect})},
      // Its shutdown drops the context and keeps the window, which the
      // Voodoo 2 activation then releases.
      {"wrapper shutdown", [&] { wrapper->shutdown(); return true; }, {}},
      {"Voodoo 2 activation", [&] { return voodoo->activate(800, 600, 16, true); },
       join({release, {"Creating a new full-screen window..."}, pixelFormat,
             {"Setting screen mode to 800x600x16 (fs)...", "Changing the display settings to 800x600x16..."},
             context})},
      // Voodoo 2 mode changes keep the window.
      {"Voodoo 2 mode change", [&] { return voodoo->setScreenMode(640, 480, 16, true); },
       join({{"Setting screen mode to 640x480x16 (fs)..."}, teardown("Deleting the rendering context..."),
             {"Changing the display settings to 640x480x16..."}, context, resurrect})},
      {"Voodoo 2 reactivation", [&] { return voodoo->activate(800, 600, 16, true); },
       join({teardown("Deleting the rendering context..."), release, {"Creating a new full-screen window..."},
             pixelFormat,
             {"Setting screen mode to 800x600x16 (fs)...", "Changing the display settings to 800x600x16..."},
             context, resurrect})},
   };
   for (const Step& step : steps)
   {
      // A new capture for each step keeps its lines apart from those of the others. EXPECT lets
      // the remaining steps run after a failure, and the name in what tells which one went wrong.
      contest::CapturedOutput out;
      EXPECT_TRUE(step.run()) << step.what;
      EXPECT_EQ(deviceSteps(out), step.lines) << step.what;
   }
   // Only the wrapper was registered with Video, so the Voodoo 2 device is shut down and deleted
   // here, before TearDown stops the video layer.
   voodoo->shutdown();
   delete voodoo;
}
