// The real window and GL display, headless (SDL's offscreen driver with Mesa):
// createCanvas, the device list, mode rules, texture flushes around context
// rebuilds, card profiles, and the back buffer through the entry table.
#include "unit/console/consoleTestUtil.h"
#include "testUtil.h"
#include "unit/offscreenTestUtil.h"

#include "console/simBase.h"
#include "core/memStream.h"
#include "qgl/gBitmap.h"
#include "game/gameInterface.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxVideo.h"
#include "platformLinux/windowMessages.h"
#include "qgl/qgl.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
   // A game whose only work is to count the two texture calls, so the test can tell a mode change
   // that rebuilt the GL context from one that kept it. The test does not hand the object to the
   // display code itself; the counts checked below rely on that code reaching it through the
   // GameInterface base.
   class CountingGame : public GameInterface
   {
   public:
      void flushTextures() override { flushes++; }
      void restoreTextures() override { restores++; }
      int flushes = 0;
      int restores = 0;
   };

   // The final 1 makes setenv replace a value that is already there. setenv copies its arguments,
   // so a temporary string may be passed.
   void setEnv(const char* name, const std::string& value)
   {
      setenv(name, value.c_str(), 1);
   }

   // The canvas closes first, then the two nulls withdraw the mode list and desktop mode. Those
   // objects are locals of the first test, so the override has to go before that test returns. The
   // activation test calls this without having set an override.
   void tearDownDisplay()
   {
      offscreen::closeCanvas();
      Platform::overrideDisplaySettings(nullptr, nullptr);
   }

   // A null string, which glGetString gives when no context is current, counts as not listed
   // instead of reaching strstr.
   bool extensionListed(const char* extensions, const char* name)
   {
      return extensions && std::strstr(extensions, name) != nullptr;
   }
}

// One long test because its sections build on each other: the canvas opened at the top serves all
// the later checks, the mode changes start from the mode left by the previous one, and the texture
// counts run on from the full-screen switch to the end.
TEST(DisplayOffscreen, CreateCanvasOpensTheWindowAndProfilesTheCard)
{
   contest::ensureConsole();
   testutil::ScopedTempDir dir;
   // SDL reads this variable when its video part starts, so it has to be set before createCanvas.
   // The runtime folder is redirected as well, which keeps the instance lock inside the temporary
   // folder.
   setEnv("SDL_VIDEODRIVER", "offscreen");
   setEnv("XDG_RUNTIME_DIR", dir.path());
   CountingGame game;
   Sim::startSim();

   // These four modes stand in for what the display would report. Their ascending order and their
   // sizes decide the snapping result and the next and previous steps checked further down.
   Vector<VideoMode> modes;
   modes.push_back(VideoMode(640, 480, 32));
   modes.push_back(VideoMode(800, 600, 32));
   modes.push_back(VideoMode(1024, 768, 32));
   modes.push_back(VideoMode(1280, 1024, 32));
   VideoMode desktop(1600, 1200, 32);
   Platform::overrideDisplaySettings(&modes, &desktop);

   Con::writeVariable("pref::Video::displayDevice", "");
   Con::writeBoolVariable("pref::Video::allowOpenGL", true);
   Con::writeBoolVariable("pref::Video::fullScreen", false);
   Con::writeVariable("pref::Video::windowedRes", "640 480 32");
   // Blanked so that values left by an earlier test in the same process cannot pass for results of
   // this run.
   Con::writeVariable("pref::Video::profiledVendor", "");
   Con::writeVariable("pref::Video::profiledRenderer", "");
   Con::writeVariable("pref::Video::defaultsVendor", "");
   Con::writeVariable("pref::Video::defaultsRenderer", "");
   Con::writeVariable("DisableSystemProfiling", "");
   Con::writeVariable("mesaProfileRan", "");
   // A profile for Mesa's software renderer, and the script it names.
   testutil::writeFile("CardProfiles.cs",
                       "addCardProfile(\"Mesa\", \"llvmpipe\", false, false, true, true, false, false, true, "
                       "false, true, false, false, true, \"MesaProfile\");\n"
                       "addOSCardProfile(\"Mesa\", \"*\", true, false, true);\n");
   // The last argument of addCardProfile, MesaProfile, plus ".cs" names this script. It sets the
   // variable blanked above, so a true value later shows that the script ran.
   testutil::writeFile("MesaProfile.cs", "$mesaProfileRan = 1;\n");

   // Capturing starts before createCanvas because the detection lines are printed during that
   // call. The lines are also joined into one text, to explain a failure of the assertion that
   // follows.
   contest::CapturedOutput out;
   std::string created = contest::call({"createCanvas", "Display test"});
   std::string log;
   for (const std::string& line : out.texts())
      log += line + "\n";
   ASSERT_EQ(created, "1") << log;
   EXPECT_TRUE(out.saw("Video Init:"));
   EXPECT_TRUE(out.saw("   Accelerated OpenGL display device detected."));
   EXPECT_TRUE(out.saw("   Accelerated D3D device not detected."));
   EXPECT_TRUE(out.saw("   Voodoo 2 display device not detected."));
   EXPECT_TRUE(out.saw("Activating the OpenGL display device..."));
   // A single name, because the other two devices were reported as not detected.
   EXPECT_EQ(contest::call({"getDisplayDeviceList"}), "OpenGL");
   ASSERT_NE(gCanvas, nullptr);
   EXPECT_EQ(Sim::findObject("Canvas"), gCanvas);

   // The window has the preference's size and a compatibility context.
   ASSERT_NE(gPlatformState.window, nullptr);
   // The size comes from SDL itself, so it checks the real window, while getRes below reports what
   // the engine believes, with the bit depth as third number.
   int w = 0, h = 0;
   SDL_GetWindowSize(static_cast<SDL_Window*>(gPlatformState.window), &w, &h);
   EXPECT_EQ(w, 640);
   EXPECT_EQ(h, 480);
   EXPECT_EQ(contest::call({"getRes"}), "640 480 32");
   const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
   ASSERT_NE(version, nullptr);
   // The compatibility profile matters to the next section: a core profile context gives no single
   // GL_EXTENSIONS string through glGetString.
   EXPECT_NE(std::strstr(version, "Compatibility"), nullptr) << version;

   // The flags and variables are Mesa's extension string.
   const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
   // The flags are compared with the driver's own string, not with fixed values, so the test holds
   // on Mesa builds that offer different extensions.
   EXPECT_EQ(gGLCaps.multitexture, extensionListed(ext, "GL_ARB_multitexture"));
   EXPECT_EQ(gGLCaps.fogCoord, extensionListed(ext, "GL_EXT_fog_coord"));
   EXPECT_EQ(gGLCaps.anisotropicFiltering, extensionListed(ext, "GL_EXT_texture_filter_anisotropic"));
   EXPECT_EQ(gGLCaps.textureCompressionARB, extensionListed(ext, "GL_ARB_texture_compression"));
   EXPECT_EQ(gGLCaps.palettedTexture, extensionListed(ext, "GL_EXT_paletted_texture"));
   EXPECT_EQ(Con::readBoolVariable("FogCoordSupported"), gGLCaps.fogCoord);
   EXPECT_EQ(Con::readBoolVariable("AnisotropySupported"), gGLCaps.anisotropicFiltering);
   EXPECT_EQ(Con::readBoolVariable("SwapIntervalSupported"), extensionListed(ext, "WGL_EXT_swap_control"));
   // The unit count is checked only where the extension exists; a driver without it passes with no
   // claim about the number.
   if (gGLCaps.multitexture)
   {
      EXPECT_GT(gGLCaps.textureUnits, 1);
   }

   // The matching profile set the preferences and ran its script.
   // A copy: GL's text goes with the context the mode changes below rebuild.
   const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
   // The stored vendor is compared with GL's own text, not with the word "Mesa" from the profile
   // line.
   EXPECT_EQ(std::string(Con::readVariable("pref::Video::profiledVendor")), vendor);
   EXPECT_FALSE(Con::readBoolVariable("pref::Video::safeModeOn"));
   EXPECT_TRUE(Con::readBoolVariable("pref::OpenGL::disableEXTCompiledVertexArray"));
   EXPECT_FALSE(Con::readBoolVariable("pref::OpenGL::disableSubImage"));
   EXPECT_TRUE(Con::readBoolVariable("pref::TS::fogTexture"));
   EXPECT_TRUE(Con::readBoolVariable("pref::OpenGL::disableARBTextureCompression"));
   EXPECT_TRUE(Con::readBoolVariable("pref::OpenGL::noDrawArraysAlpha"));
   EXPECT_TRUE(Con::readBoolVariable("mesaProfileRan"));
   // These two come from the addOSCardProfile line, whose renderer "*" accepts llvmpipe. Without a
   // matching line D3D would be allowed too, as the non-matching test below shows.
   EXPECT_TRUE(Con::readBoolVariable("pref::Video::allowOpenGL"));
   EXPECT_FALSE(Con::readBoolVariable("pref::Video::allowD3D"));
   EXPECT_TRUE(Con::readBoolVariable("pref::OpenGL::allowTexGen"));

   // A second process cannot take the single-instance lock.
   pid_t child = fork();
   // The parent must already hold the lock under this name. The child reports 0 when its claim is
   // refused and 1 when it succeeds, and it leaves through _exit so that it does not run the exit
   // handlers inherited from the parent.
   if (child == 0)
      _exit(Platform::claimSingleInstance("VelmiraTest") ? 1 : 0);
   // Starting at -1 keeps a failed waitpid from looking like success: the low seven bits are then
   // all set, which WIFEXITED does not accept as a normal exit.
   int status = -1;
   waitpid(child, &status, 0);
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
   // The windowed game window is up (faded in where windows blend).
   EXPECT_TRUE(SDL_GetWindowFlags(static_cast<SDL_Window*>(gPlatformState.window)) & SDL_WINDOW_SHOWN);
   // Nor a second createCanvas here: the canvas exists, and the call is
   // refused with its message, leaving that canvas in place.
   EXPECT_EQ(contest::call({"createCanvas", "again"}), "0");
   EXPECT_EQ(Sim::findObject("Canvas"), gCanvas);

   // The back buffer through the entry table, read before the swap.
   glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
   glClear(GL_COLOR_BUFFER_BIT);
   GLubyte pixel[4] = {};
   // GL leaves the back buffer undefined after a swap, so the read has to come first. The clear
   // value 1.0 becomes 255 in a byte, and since the array starts at zero that 255 can come only
   // from glReadPixels.
   glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
   EXPECT_EQ(pixel[0], 0);
   EXPECT_EQ(pixel[1], 255);
   EXPECT_EQ(pixel[2], 0);
   // Presenting the green frame gives the two screenshots below a known picture.
   Video::swapBuffers();

   // The screenshot reads the presented frame: PNG unless the format is
   // exactly "JPEG".
   contest::call({"screenShot", "shot.png", "jpeg"});
   contest::call({"screenShot", "shot.jpg", "JPEG"});
   for (const char* name : {"shot.png", "shot.jpg"})
   {
      std::string bytes = testutil::readFile(name);
      ASSERT_GT(bytes.size(), 8u) << name;
      MemStream stream(U32(bytes.size()), bytes.data(), true, false);
      GBitmap shot;
      // The file name picks the decoder, so a shot saved in the wrong format fails here. That is
      // how "jpeg" in lower case is shown to have produced a PNG.
      ASSERT_TRUE(std::string(name) == "shot.png" ? shot.readPng(stream) : shot.readJpeg(stream)) << name;
      EXPECT_EQ(shot.width, 640u);
      EXPECT_EQ(shot.height, 480u);
      ColorI c;
      ASSERT_TRUE(shot.getPixelColor(320, 240, c));
      // JPEG is lossy, so the centre pixel may be slightly off pure green: red up to 7 and green
      // down to 248 are accepted.
      EXPECT_LT(c.red, 8) << name;
      EXPECT_GT(c.green, 247) << name;
   }

   // Mode rules.
   out.clear();
   EXPECT_EQ(contest::call({"setScreenMode", "320", "240", "32", "0"}), "0");
   EXPECT_TRUE(out.saw("OpenGLDevice::setScreenMode -- can't go smaller than 640x480!"));
   out.clear();
   // 640x480 is the smallest size accepted, and it is also the mode in force, so the request
   // succeeds without printing a line.
   EXPECT_EQ(contest::call({"setScreenMode", "640", "480", "32", "0"}), "1");
   EXPECT_TRUE(out.texts().empty());

   // A full-screen request snaps to the nearest listed mode; in safe mode
   // the context is rebuilt and the textures flushed and restored once.
   Con::writeBoolVariable("pref::Video::safeModeOn", true);
   // Opening the canvas may already have touched the counters, so they start again from zero here.
   game.flushes = game.restores = 0;
   EXPECT_EQ(contest::call({"setScreenMode", "1000", "700", "32", "1"}), "1");
   // 1000x700 is 24 and 68 away from 1024x768 but 200 and 100 away from 800x600, so the former is
   // the nearer mode.
   EXPECT_EQ(contest::call({"getRes"}), "1024 768 32");
   EXPECT_EQ(contest::call({"isFullScreen"}), "1");
   EXPECT_EQ(game.flushes, 1);
   EXPECT_EQ(game.restores, 1);
   EXPECT_NE(gPlatformState.renderingContext, nullptr);
   // The preference stores the mode that was chosen, not the 1000x700 that was asked for.
   EXPECT_STREQ(Con::readVariable("pref::Video::resolution"), "1024 768 32");

   EXPECT_EQ(contest::call({"toggleFullScreen"}), "1");
   EXPECT_EQ(contest::call({"isFullScreen"}), "0");
   // The counters were not reset, so 2 means one more flush for the switch back to a window, with
   // safe mode still on.
   EXPECT_EQ(game.flushes, 2);
   EXPECT_EQ(game.restores, 2);

   // Without safe mode a style change keeps the context and the textures.
   Con::writeBoolVariable("pref::Video::safeModeOn", false);
   // The mode after 1024x768 in the list is 1280x1024, and stepping back returns to 1024x768. The
   // flush count stays at 2 through both steps.
   EXPECT_EQ(contest::call({"nextResolution"}), "1");
   EXPECT_EQ(contest::call({"getRes"}), "1280 1024 32");
   EXPECT_EQ(contest::call({"prevResolution"}), "1");
   EXPECT_EQ(contest::call({"getRes"}), "1024 768 32");
   EXPECT_EQ(game.flushes, 2);

   // The driver information names Mesa.
   std::string info = contest::call({"getVideoDriverInfo"});
   // rfind with position 0 tests a prefix: it gives 0 when the text begins with the vendor and
   // npos otherwise.
   EXPECT_EQ(info.rfind(vendor, 0), 0u) << info;

   // The canvas is an object known to Sim, so it is closed while Sim is still running.
   tearDownDisplay();
   Sim::stopSim();
}

TEST(DisplayOffscreen, ActivationThatFailsLeavesTheInputCodeNoWindow)
{
   // The OpenGL detection opens and closes a test window of its own; when
   // no game window follows (a mode the device refuses), the input code
   // must not keep the closed one.
   contest::ensureConsole();
   testutil::ScopedTempDir dir;
   setEnv("SDL_VIDEODRIVER", "offscreen");
   setEnv("XDG_RUNTIME_DIR", dir.path());
   Sim::startSim();
   Con::writeVariable("pref::Video::displayDevice", "");
   Con::writeBoolVariable("pref::Video::allowOpenGL", true);
   Con::writeBoolVariable("pref::Video::fullScreen", false);
   // Below the 640x480 minimum, so detection succeeds and the activation after it fails, which is
   // the path under test.
   Con::writeVariable("pref::Video::windowedRes", "320 240 32");
   contest::CapturedOutput out;
   contest::call({"createCanvas", "Too small"});
   EXPECT_TRUE(out.saw("   Accelerated OpenGL display device detected."));
   EXPECT_TRUE(out.saw("OpenGLDevice::setScreenMode -- can't go smaller than 640x480!"));
   // The platform state and the input code are asked separately, because clearing one pointer
   // would not show that the other was cleared.
   EXPECT_EQ(gPlatformState.window, nullptr);
   EXPECT_EQ(Input::getGameWindow(), nullptr);
   tearDownDisplay();
   Sim::stopSim();
}

// Calls profileCard directly with made-up card strings, so no window or context is needed. The
// profile's renderer "*" would accept the card; its vendor "Nobody" does not, and that alone rules
// the profile out.
TEST(DisplayOffscreen, NonMatchingProfileLeavesTheDefaults)
{
   contest::ensureConsole();
   testutil::ScopedTempDir dir;
   testutil::writeFile("CardProfiles.cs",
                       "addCardProfile(\"Nobody\", \"*\", false, false, false, false, true, true, false, false, "
                       "false, true, true, true, \"Nobody\");\n");
   for (const char* v : {"pref::Video::defaultsVendor", "pref::Video::defaultsRenderer", "DisableSystemProfiling"})
      Con::writeVariable(v, "");
   // Set to the opposite of the expected value, so the false found below must have been written by
   // profileCard.
   Con::writeBoolVariable("pref::Video::clipHigh", true);
   OpenGLDevice::profileCard("Mesa/X.org", "llvmpipe (test)");
   EXPECT_TRUE(Con::readBoolVariable("pref::Video::safeModeOn"));
   EXPECT_FALSE(Con::readBoolVariable("pref::Video::clipHigh"));
   EXPECT_TRUE(Con::readBoolVariable("pref::Video::deleteContext"));
   EXPECT_TRUE(Con::readBoolVariable("pref::Interior::lockArrays"));
   EXPECT_FALSE(Con::readBoolVariable("pref::Video::only16"));
   // The card is recorded as profiled although no profile matched it.
   EXPECT_STREQ(Con::readVariable("pref::Video::profiledVendor"), "Mesa/X.org");
   EXPECT_STREQ(Con::readVariable("pref::Video::defaultsRenderer"), "llvmpipe (test)");
   // No OS profile matched: every device allowed.
   EXPECT_TRUE(Con::readBoolVariable("pref::Video::allowD3D"));
   EXPECT_TRUE(Con::readBoolVariable("pref::Video::preferOpenGL"));
}

// Rewrites the settings file for each case and asks through the script function, so the answer has
// to follow the file and not an earlier reading.
TEST(WindowPlatform, KoreanFlagComesFromTheSettingsFile)
{
   contest::ensureConsole();
   testutil::ScopedTempDir dir;
   const char* old = std::getenv("XDG_CONFIG_HOME");
   // Copied at once, because changing the environment may invalidate the pointer from getenv.
   // Afterwards the pointer serves only to tell whether the variable was set.
   std::string saved = old ? old : "";
   setEnv("XDG_CONFIG_HOME", dir.path());
   struct Case
   {
      const char* text;   // null: no file
      const char* expected;
   };
   // The number may be hexadecimal: 0x10 is 16 and counts as set. Text that is no number counts as
   // 0, spaces around the equals sign and a carriage return are tolerated, and the key must match
   // in full, so Koreanish does not count.
   const Case cases[] = {
      {nullptr, "0"},
      {"Korean=1\r\n", "1"},
      {"# other\nKorean = 0\n", "0"},
      {"Korean=0x10\n", "1"},
      {"Korean=nothing\n", "0"},
      {"Koreanish=5\n", "0"},
   };
   for (const Case& c : cases)
   {
      std::string path = dir.path() + "/velmira/settings";
      // Removes the file of the previous case. On the first pass there is nothing to remove and
      // the result is ignored.
      std::remove(path.c_str());
      if (c.text)
         testutil::writeFile(path, c.text);
      EXPECT_EQ(contest::call({"isKoreanBuild"}), c.expected) << (c.text ? c.text : "(none)");
   }
   // A variable that was unset before must be unset again, not left as an empty string.
   if (old)
      setEnv("XDG_CONFIG_HOME", saved);
   else
      unsetenv("XDG_CONFIG_HOME");
}

TEST(WindowPlatform, MessagesAreHandedOverOldestFirst)
{
   // The queue is shared by the whole process, so messages left by other tests are dropped first.
   WindowMessages::clear();
   WinMessage down;
   down.message = WM_KEYDOWN;
   down.wParam = 'A';
   WinMessage up;
   up.message = WM_KEYUP;
   up.wParam = 'A';
   WindowMessages::push(down);
   WindowMessages::push(up);
   WinMessage got;
   ASSERT_TRUE(WindowMessages::pop(got));
   EXPECT_EQ(got.message, U32(WM_KEYDOWN));
   ASSERT_TRUE(WindowMessages::pop(got));
   EXPECT_EQ(got.message, U32(WM_KEYUP));
   EXPECT_FALSE(WindowMessages::pop(got));
}

TEST(WindowPlatform, WindowProcedureAnswers)
{
   contest::ensureConsole();
   // The same message gets two answers depending on its first parameter: 0 is denied, while 7 gets
   // a plain 1.
   EXPECT_EQ(Platform::windowProc(nullptr, WM_POWERBROADCAST, 0, 0), S64(BROADCAST_QUERY_DENY));
   EXPECT_EQ(Platform::windowProc(nullptr, WM_POWERBROADCAST, 7, 0), 1);
   // The menu key and the screen saver do nothing while the game is in front.
   EXPECT_EQ(Platform::windowProc(nullptr, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
   EXPECT_EQ(Platform::windowProc(nullptr, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
   // Losing activation with the left button held lets the button go.
   WindowMessages::clear();
   Platform::postMouseButton(SI_MAKE, KEY_BUTTON0);
   // Asserted first, so that the false after WM_ACTIVATE shows a release and not a press that was
   // never registered.
   ASSERT_TRUE(Input::isMouseButtonDown(0));
   Platform::windowProc(nullptr, WM_ACTIVATE, 0, 0);
   EXPECT_FALSE(Input::isMouseButtonDown(0));
   // Activates the window again, so later tests do not start in the inactive state.
   Platform::windowProc(nullptr, WM_ACTIVATE, 1, 0);
}

TEST(WindowPlatform, TitleIsCutToItsBuffer)
{
   Platform::retitleWindow("Game");
   Platform::retitleWindow("");
   // An empty title is ignored and the earlier one stays.
   EXPECT_STREQ(Platform::windowTitle(), "Game");
   std::string longTitle(400, 'x');
   Platform::retitleWindow(longTitle.c_str());
   // 400 characters are cut to 255, which with the closing zero make 256 bytes.
   EXPECT_EQ(std::strlen(Platform::windowTitle()), 255u);
   Platform::retitleWindow("Nythral Window");
}

TEST(WindowPlatform, InstanceLockWithoutRuntimeFolderStaysInTheUsersOwnFolder)
{
   testutil::ScopedTempDir dir;
   const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
   const char* oldCache = std::getenv("XDG_CACHE_HOME");
   std::string savedRuntime = oldRuntime ? oldRuntime : "";
   std::string savedCache = oldCache ? oldCache : "";
   unsetenv("XDG_RUNTIME_DIR");
   // This folder does not exist yet, so the claim has to create both it and the velmira folder
   // below it.
   setEnv("XDG_CACHE_HOME", dir.path() + "/cache");
   ASSERT_TRUE(Platform::claimSingleInstance("VelmiraTest"));
   struct stat info;
   EXPECT_EQ(stat((dir.path() + "/cache/velmira/velmira-VelmiraTest.lock").c_str(), &info), 0);
   // Released so that the name is free for a later claim in this process.
   Platform::releaseSingleInstance();
   // No else is needed here, since the variable was already unset above. XDG_CACHE_HOME was set by
   // this test and does need one.
   if (oldRuntime)
      setEnv("XDG_RUNTIME_DIR", savedRuntime);
   if (oldCache)
      setEnv("XDG_CACHE_HOME", savedCache);
   else
      unsetenv("XDG_CACHE_HOME");
}

TEST(WindowPlatform, DisplayAdapterIdentification)
{
   contest::ensureConsole();
   contest::CapturedOutput out;
   contest::call({"initDisplayDeviceInfo"});
   EXPECT_TRUE(out.saw("Reading Display Device information..."));
   EXPECT_TRUE(out.saw("   Primary Display Device Found:"));
   std::string vendor = Con::readVariable("PCI_VEN");
   std::string device = Con::readVariable("PCI_DEV");
   // The identifiers depend on the machine, so only their form is checked: a four-character prefix
   // and four more characters make 8.
   ASSERT_EQ(vendor.size(), 8u);
   ASSERT_EQ(device.size(), 8u);
   EXPECT_EQ(vendor.rfind("VEN_", 0), 0u);
   EXPECT_EQ(device.rfind("DEV_", 0), 0u);
   EXPECT_TRUE(out.saw("      Vendor Id: " + vendor));
}
