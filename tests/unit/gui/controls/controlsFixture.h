// The fixture of the control tests: a real GL context (SDL's offscreen driver
// with Mesa), a canvas, DejaVu fonts, a sound driver on OpenAL Soft's null
// backend, and input injected through the canvas the way the game object
// hands it over: mouse moves, button presses and key strokes.
#pragma once

#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "gui/core/guiTypes.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ctltest
{
   const int W = 200, H = 120;

   // A local static returned by reference, so every test file that includes this header shares one
   // clock. Tests move time on by writing to it, as click does.
   inline U32& frameNow()
   {
      static U32 now = 10000;
      return now;
   }
   inline U32 frameClock() { return frameNow(); }

   // The height of the test window (H unless a test asks for another size).
   inline int& windowHeight()
   {
      static int height = H;
      return height;
   }

   // GL counts rows from the bottom, so the window height is needed to find row y from the top. It
   // comes from windowHeight(), which keeps this right in tests that ask for another height.
   inline ColorI pixelAt(S32 x, S32 y) { return offscreen::pixelAt(x, y, windowHeight()); }

   // Compares each channel alone with an inclusive tolerance: with the default 8, red 90 matches
   // 98 but not 99. Alpha is left out of the comparison.
   inline bool near(const ColorI& a, const ColorI& b, int tolerance = 8)
   {
      return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
             std::abs(a.blue - b.blue) <= tolerance;
   }

   inline std::string text(const ColorI& c) { return offscreen::rgbText(c); }

   using offscreen::writePng;

   // A short mono WAV of silence (the sounds are counted, not heard).
   inline std::string silentWav()
   {
      // Both helpers append the bytes in the host's order. RIFF fields are little-endian, so the
      // file is well formed on a little-endian host.
      auto put32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
      auto put16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
      std::string body = "WAVEfmt ";
      // The format chunk is 16 bytes: PCM, one channel, 22050 samples a second, 44100 bytes a
      // second (22050 times 2), 2 bytes a frame, 16 bits a sample.
      put32(body, 16);
      put16(body, 1);
      put16(body, 1);
      put32(body, 22050);
      put32(body, 44100);
      put16(body, 2);
      put16(body, 16);
      body += "data";
      put32(body, 200);
      body += std::string(200, '\0');
      std::string out = "RIFF";
      // The RIFF size leaves out its own 8 header bytes. Here body holds 28 bytes up to the end of
      // the format, 8 of data header and 200 of samples, so 236 is written and the file is 244
      // bytes long.
      put32(out, uint32_t(body.size()));
      return out + body;
   }

   class ControlsTest : public ::testing::Test
   {
   protected:
      // The initializer here replaces the default one on the gl member. The height is stored each
      // time because windowHeight() outlives the fixture, and a test with another size would
      // otherwise leave its height to the next.
      explicit ControlsTest(int width = W, int height = H) : gl{width, height} { windowHeight() = height; }
      void SetUp() override
      {
         ::setenv("ALSOFT_DRIVERS", "null", 0);
         contest::ensureConsole();
         ASSERT_TRUE(fonttest::pinDejaVu());
         // Skipping returns from SetUp at once, but googletest still calls TearDown, which then
         // finds no canvas, no resource manager and a Sim that was not started.
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         Sim::startSim();
         gPlatformState.renderingContext = SDL_GL_GetCurrentContext();
         TextureManager::create();
         resources = new simtest::ScopedResourceManager;
         GBitmap::registerResourceTypes();
         GFont::registerResourceType();
         Platform::makeDirectories("game/cache/");
         testutil::writeFile("game/click.wav", silentWav());
         // Set after click.wav is written. Tests that write more files call setModPaths again
         // before they load them.
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
         // Both clocks read frameNow(), so time stands still for the canvas until a test changes
         // it.
         GuiCanvas::setClockSources(frameClock, frameClock);
         frameNow() = 10000;
         soundOn = alxStartDriver();

         // Made before the canvas and the controls, and the description before the sound profile
         // that names it. Other test profiles inherit from GuiDefaultProfile.
         Con::evalString(
            "new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = \"Arial\"; fontSize = 14;"
            "   fontColor = \"255 255 255 255\"; fontColorHL = \"255 255 0 255\"; fillColorHL = \"0 0 255 255\";"
            "   cursorColor = \"255 0 0 255\"; };"
            "datablock AudioDescription(ClickDesc) { volume = 1; };"
            "datablock AudioProfile(ClickSound) { filename = \"game/click.wav\"; description = ClickDesc; preload = true; };");
         canvas = new GuiCanvas();
         ASSERT_TRUE(canvas->addToSim("Canvas"));
         gCanvas = canvas;
         content = new GuiControl();
         ASSERT_TRUE(content->addToSim());
         canvas->setContent(content);
         // Keeps the cursor out of the pixels the tests read.
         canvas->setCursorShown(false);
      }
      // The canvas goes before the Sim it is registered with, and the textures go last. The GL
      // context is a member, so it is still alive here and is destroyed with the fixture
      // afterwards.
      void TearDown() override
      {
         GuiCanvas::setClockSources(nullptr, nullptr);
         offscreen::disposeCanvas();
         if (Sim::isStarted())
            Sim::stopSim();
         alxShutdownDriver();
         delete resources;
         offscreen::stopTextures();
      }

      // A control of class T at bounds under parent (the content when null),
      // registered (named when given) after the script fields are set.
      template <class T>
      T* add(RectI bounds, const char* fields = "", GuiControl* parent = nullptr, const char* name = nullptr)
      {
         // For bounds (0, 0, 100, 40) and the field wrap = true; this builds: return new
         // GuiBitmapCtrl() { Position = "0 0"; Extent = "100 40"; wrap = true; };
         std::string script = std::string("return new ") + T::staticRep()->getClassName() + "(" +
                              (name ? name : "") + ") { Position = \"" + std::to_string(bounds.point.x) + " " +
                              std::to_string(bounds.point.y) + "\"; Extent = \"" + std::to_string(bounds.extent.x) +
                              " " + std::to_string(bounds.extent.y) + "\"; " + fields + " };";
         T* control = dynamic_cast<T*>(Sim::findObject(Con::evalString(script.c_str())));
         // An ASSERT can't be used in a function that returns a value, so a failed creation is
         // reported with its script and null goes back to the caller.
         EXPECT_TRUE(control) << script;
         if (control)
            (parent ? parent : content)->addObject(control);
         return control;
      }

      // The control as a script reads it: the layouts that place it run
      // first.
      template <class T>
      static T* placed(T* control)
      {
         control->settleAncestors();
         return control;
      }

      void frame()
      {
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         canvas->drawFrame(false, false);
      }

      // ---- injected input
      void moveTo(S32 x, S32 y)
      {
         MouseMoveEventData m;
         m.x = x;
         m.y = y;
         canvas->dispatchMouseMove(&m);
      }
      void button(bool down, U16 code = KEY_BUTTON0, U8 modifiers = 0)
      {
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = code;
         e.modifiers = modifiers;
         e.action = down ? SI_MAKE : SI_BREAK;
         e.value = down ? 1.0f : 0.0f;
         canvas->dispatchInputEvent(&e);
      }
      // Button events carry no position here, so the pointer is moved first.
      void click(S32 x, S32 y)
      {
         moveTo(x, y);
         button(true);
         button(false);
         frameNow() += 1000;   // no double click with the next one
      }
      void keyEvent(U16 code, U16 character, U8 modifiers, U8 action)
      {
         InputEventData e;
         e.deviceKind = KeyboardDeviceKind;
         e.controlKind = SI_KEY;
         e.controlCode = code;
         e.character = character;
         e.modifiers = modifiers;
         e.action = action;
         e.value = action == SI_BREAK ? 0.0f : 1.0f;
         canvas->dispatchInputEvent(&e);
      }
      void key(U16 code, U16 character = 0, U8 modifiers = 0)
      {
         keyEvent(code, character, modifiers, SI_MAKE);
         keyEvent(code, character, modifiers, SI_BREAK);
      }
      // Takes a lower-case letter, since the key code is counted from 'a': 'c' gives KEY_A + 2.
      // The character stays 0, so the stroke brings no text.
      void ctrl(char letter) { key(U16(KEY_A + (letter - 'a')), 0, SI_LCTRL); }
      void type(const std::string& letters)
      {
         for (char c : letters)
         {
            // Anything but a lower-case letter is sent under the space key's code; its own
            // character still travels with the event.
            U16 code = (c >= 'a' && c <= 'z') ? U16(KEY_A + (c - 'a')) : U16(KEY_SPACE);
            key(code, U16(U8(c)));
         }
      }

      // Sounds played since the last call: each sound takes a handle number,
      // so a probe sound's number tells how many came before it.
      int soundsPlayed()
      {
         if (!soundOn)
            return -1;
         AudioProfile* probe = dynamic_cast<AudioProfile*>(Sim::findObject("ClickSound"));
         AUDIOHANDLE h = alxCreateSource(probe);
         alxStop(h);
         // With a base of 1000, two sounds take 1001 and 1002 and the probe 1003, so 1003 - 1000 -
         // 1 gives 2. The probe's number then becomes the base, which keeps it out of the next
         // count.
         int played = int(h & 0xFFFFu) - int(mHandleBase) - 1;
         mHandleBase = h & 0xFFFFu;
         alxSetHandleCounter(mHandleBase);
         return played;
      }
      // Brings the driver's counter and the base to the same number, so that counting starts from
      // zero.
      void resetSounds()
      {
         mHandleBase = 1000;
         alxSetHandleCounter(mHandleBase);
      }

      GuiControlProfile* profile(const char* name) { return dynamic_cast<GuiControlProfile*>(Sim::findObject(name)); }

      // Declared first, so it is built before the GL context and destroyed after it.
      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{W, H};
      simtest::ScopedResourceManager* resources = nullptr;
      GuiCanvas* canvas = nullptr;
      GuiControl* content = nullptr;
      bool soundOn = false;
      U32 mHandleBase = 1000;
   };
}
