// The input manager and its devices: SDL's virtual joystick stands in for a
// real one; its axes, hat and buttons become input events once direct input
// is live and joysticks are enabled.
#include "inputTestUtil.h"

#include "../console/consoleTestUtil.h"

#include "console/console.h"
#include "platformLinux/linuxInputManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

using namespace inputtest;

namespace
{
   // Attaches a virtual joystick before input starts, so that start-up finds it. A test changes
   // the stick's state through mStick, and the next poll lets the input manager read it and
   // returns the events that came out. SetUp only permits direct input; it goes live through
   // startLive or by the test's own calls, and no device is read before that.
   class InputDevices : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         resetInputState();
         // SDL counts these starts, so this one is paired with the SDL_QuitSubSystem in TearDown.
         ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
         // Three axes, four buttons and one hat, which the expectations below rely on.
         mVirtualIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 1);
         ASSERT_GE(mVirtualIndex, 0) << SDL_GetError();
         // The test's own handle, needed to set axes, hat and buttons. It is separate from
         // whatever the input manager opens.
         mStick = SDL_JoystickOpen(mVirtualIndex);
         ASSERT_NE(mStick, nullptr) << SDL_GetError();
         Con::writeVariable("enableDirectInput", "1");
      }

      void TearDown() override
      {
         // Input lets go of the joystick first; only then is the test's handle closed, the device
         // detached and SDL's joystick support stopped.
         Input::deactivateDirectInput();
         Input::shutDown();
         // Null, like the index of -1 below, when SetUp stopped early or the test removed the
         // joystick itself.
         if (mStick)
            SDL_JoystickClose(mStick);
         if (mVirtualIndex >= 0)
            SDL_JoystickDetachVirtual(mVirtualIndex);
         SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
         // Console variables outlive the fixture, so they are put back for the tests that follow.
         Con::writeVariable("enableDirectInput", "");
         Con::writeVariable("pref::Input::JoystickEnabled", "0");
         resetInputState();
      }

      // Starts input with joysticks enabled and direct input live.
      void startLive()
      {
         // The order matters: the devices are listed at start-up, and activation acquires the
         // joystick only if the preference is already set by then.
         Input::startUp();
         ASSERT_TRUE(Input::isManagerEnabled());
         Con::writeVariable("pref::Input::JoystickEnabled", "1");
         Input::activateDirectInput();
         ASSERT_TRUE(Input::isDirectInputLive());
      }

      // Runs one read of the devices and returns what it posted, emptying the recorder so that no
      // event is returned twice. Axis moves are left out unless asked for, because they arrive on
      // every read and would upset the counts in the hat and button tests.
      std::vector<InputEventData> poll(bool axes = false)
      {
         Input::pollDevices();
         game.drain();
         std::vector<InputEventData> out;
         for (const InputEventData& e : game.inputs)
            if (axes || e.action != SI_MOVE)
               out.push_back(e);
         game.inputs.clear();
         return out;
      }

      // -1 and null mean there is nothing to detach or close.
      int mVirtualIndex = -1;
      SDL_Joystick* mStick = nullptr;
      RecordingGame game;
   };
}

TEST_F(InputDevices, StartUpEnablesTheManagerAndListsTheDevices)
{
   contest::CapturedOutput out;
   Input::startUp();
   EXPECT_TRUE(out.saw("Input Init:"));
   EXPECT_TRUE(out.saw("   keyboard0 input device created."));
   EXPECT_TRUE(out.saw("   mouse0 input device created."));
   EXPECT_TRUE(out.saw("   joystick0 input device created."));
   EXPECT_TRUE(out.saw("   DirectInput enabled."));
   EXPECT_EQ(contest::call({"isJoystickDetected"}), "1");
   // The axis count comes first, then the axis names, separated by tabs. Index 1 has no joystick
   // behind it and gives an empty string.
   EXPECT_EQ(contest::call({"getJoystickAxes", "0"}), "3\tX\tY\tZ");
   EXPECT_EQ(contest::call({"getJoystickAxes", "1"}), "");

   // Without $enableDirectInput nothing goes live.
   Con::writeVariable("enableDirectInput", "0");
   Input::activateDirectInput();
   EXPECT_FALSE(Input::isDirectInputLive());
   out.clear();
   contest::call({"echoInputState"});
   // Enabled and active are separate states: start-up enables the manager, but only activation
   // makes the devices active.
   EXPECT_TRUE(out.saw("DirectInput is enabled but inactive."));
   EXPECT_TRUE(out.saw("- Keyboard is enabled and inactive."));
   EXPECT_TRUE(out.saw("- Mouse is disabled and inactive."));
   EXPECT_TRUE(out.saw("- Joystick is disabled and inactive."));

   // The display hooks' switch.
   Input::disableManager();
   EXPECT_FALSE(Input::isManagerEnabled());
   out.clear();
   contest::call({"echoInputState"});
   EXPECT_TRUE(out.saw("DirectInput is not enabled."));
   // The script call reports failure while the manager is off.
   EXPECT_EQ(contest::call({"enableJoystick"}), "0");
   Input::enableManager();
   // The manager comes back without another start-up.
   EXPECT_TRUE(Input::isManagerEnabled());
}

TEST_F(InputDevices, AxesAreScaledToMinusOneToOne)
{
   startLive();
   EXPECT_EQ(contest::call({"getJoystickAxes", "0"}), "3\tX\tY\tZ");
   // Both ends of the 16-bit range and its middle. The range is uneven, so dividing by 32768 would
   // turn 32767 into 0.99997, which the tolerance of 1e-4 below still accepts as 1.
   SDL_JoystickSetVirtualAxis(mStick, 0, -32768);
   SDL_JoystickSetVirtualAxis(mStick, 1, 0);
   SDL_JoystickSetVirtualAxis(mStick, 2, 32767);
   std::vector<InputEventData> events = poll(true);
   // A polled device posts every axis on every read.
   ASSERT_EQ(events.size(), 3u);
   const U16 kinds[3] = {SI_XAXIS, SI_YAXIS, SI_ZAXIS};
   const float values[3] = {-1.0f, 0.0f, 1.0f};
   for (int i = 0; i < 3; i++)
   {
      EXPECT_EQ(events[i].deviceKind, JoystickDeviceKind);
      EXPECT_EQ(events[i].deviceIndex, 0u);
      EXPECT_EQ(events[i].controlKind, kinds[i]);
      EXPECT_EQ(events[i].controlCode, 0);
      EXPECT_EQ(events[i].action, SI_MOVE);
      EXPECT_NEAR(events[i].value, values[i], 1e-4);
   }
   // Nothing moved since the last read, yet all three axes are posted again.
   EXPECT_EQ(poll(true).size(), 3u);
}

TEST_F(InputDevices, HatFromNorthToEastGivesBreakAndMake)
{
   startLive();
   EXPECT_TRUE(poll().empty());   // the first read only records the state
   SDL_JoystickSetVirtualHat(mStick, 0, SDL_HAT_UP);
   std::vector<InputEventData> events = poll();
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(events[0].controlKind, SI_POV);
   EXPECT_EQ(events[0].controlCode, SI_UPOV);
   EXPECT_EQ(events[0].action, SI_MAKE);
   EXPECT_FLOAT_EQ(events[0].value, 1.0f);

   SDL_JoystickSetVirtualHat(mStick, 0, SDL_HAT_RIGHT);
   events = poll();
   // The old direction is released before the new one is pressed, so two directions are never held
   // at once.
   ASSERT_EQ(events.size(), 2u);
   EXPECT_EQ(events[0].controlCode, SI_UPOV);
   EXPECT_EQ(events[0].action, SI_BREAK);
   EXPECT_FLOAT_EQ(events[0].value, 0.0f);
   EXPECT_EQ(events[1].controlCode, SI_RPOV);
   EXPECT_EQ(events[1].action, SI_MAKE);

   // North-east still counts as east, south-west as west.
   SDL_JoystickSetVirtualHat(mStick, 0, SDL_HAT_RIGHTUP);
   // A diagonal is reduced to its horizontal part. East is already held, so nothing changes and
   // nothing is posted.
   EXPECT_TRUE(poll().empty());
   SDL_JoystickSetVirtualHat(mStick, 0, SDL_HAT_LEFTDOWN);
   events = poll();
   // South-west becomes west: a break for right, then a make for left.
   ASSERT_EQ(events.size(), 2u);
   EXPECT_EQ(events[0].controlCode, SI_RPOV);
   EXPECT_EQ(events[1].controlCode, SI_LPOV);
   SDL_JoystickSetVirtualHat(mStick, 0, SDL_HAT_DOWN);
   events = poll();
   ASSERT_EQ(events.size(), 2u);
   EXPECT_EQ(events[1].controlCode, SI_DPOV);

   SDL_JoystickSetVirtualHat(mStick, 0, SDL_HAT_CENTERED);
   events = poll();
   // Centring has no new direction to press, so only the break is posted.
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(events[0].controlCode, SI_DPOV);
   EXPECT_EQ(events[0].action, SI_BREAK);
}

TEST_F(InputDevices, ButtonsPostMakeAndBreakOnChange)
{
   startLive();
   // The first read only records the state; without it the press below would have nothing to be
   // compared with.
   poll();
   SDL_JoystickSetVirtualButton(mStick, 2, SDL_PRESSED);
   std::vector<InputEventData> events = poll();
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(events[0].controlKind, SI_BUTTON);
   // Button codes start at 256, so button 2 is 258 and button 0 further down is 256.
   EXPECT_EQ(events[0].controlCode, 258);
   EXPECT_EQ(events[0].action, SI_MAKE);
   // A held button posts nothing more; only changes count.
   EXPECT_TRUE(poll().empty());
   SDL_JoystickSetVirtualButton(mStick, 2, SDL_RELEASED);
   events = poll();
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(events[0].action, SI_BREAK);

   // Deactivated: nothing is read; the joystick comes back on activation.
   Input::deactivateDirectInput();
   SDL_JoystickSetVirtualButton(mStick, 0, SDL_PRESSED);
   // Axes are included here, and an active device would post them on every read, so an empty
   // result shows that the joystick was not read at all.
   EXPECT_TRUE(poll(true).empty());
   Input::activateDirectInput();
   // Takes in the press made while input was inactive. The release that follows then gives exactly
   // one break.
   poll();
   SDL_JoystickSetVirtualButton(mStick, 0, SDL_RELEASED);
   events = poll();
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(events[0].controlCode, 256);
   EXPECT_EQ(events[0].action, SI_BREAK);
}

TEST_F(InputDevices, JoystickScriptFunctions)
{
   Input::startUp();
   contest::CapturedOutput out;
   // Not live: the preference is set, nothing acquired yet.
   EXPECT_EQ(contest::call({"enableJoystick"}), "1");
   EXPECT_TRUE(out.saw("DirectInput joystick enabled."));
   Input::activateDirectInput();
   EXPECT_TRUE(out.saw("Activating DirectInput..."));
   EXPECT_TRUE(out.saw("joystick0 input device acquired."));
   // Releases the joystick alone; direct input stays live. That is why enabling it again further
   // down acquires it at once, without another activation.
   contest::call({"disableJoystick"});
   EXPECT_TRUE(out.saw("joystick0 input device unacquired."));
   EXPECT_TRUE(out.saw("DirectInput joystick disabled."));
   EXPECT_EQ(Con::readVariable("pref::Input::JoystickEnabled"), std::string("0"));
   EXPECT_EQ(contest::call({"enableJoystick"}), "1");
   out.clear();
   contest::call({"echoInputState"});
   EXPECT_TRUE(out.saw("DirectInput is enabled and active."));
   EXPECT_TRUE(out.saw("- Joystick is enabled and active."));
   Input::deactivateDirectInput();
   EXPECT_TRUE(out.saw("DirectInput deactivated."));
}

TEST_F(InputDevices, NoJoystickAttached)
{
   // The joystick has to go before start-up, which is when devices are listed. Clearing both
   // members keeps TearDown from closing or detaching a second time.
   SDL_JoystickClose(mStick);
   mStick = nullptr;
   SDL_JoystickDetachVirtual(mVirtualIndex);
   mVirtualIndex = -1;
   Input::startUp();
   EXPECT_EQ(contest::call({"isJoystickDetected"}), "0");
   EXPECT_EQ(contest::call({"getJoystickAxes", "0"}), "");
}

TEST_F(InputDevices, StartsWithoutJoystickSupportWhereNoneCanBeListed)
{
   // SDL lists joysticks from input event and raw HID device nodes (and its
   // own virtual ones). With its joystick support stopped and no such node,
   // input start-up does not start it, and lists what it would have listed.
   SDL_JoystickClose(mStick);
   mStick = nullptr;
   SDL_JoystickDetachVirtual(mVirtualIndex);
   mVirtualIndex = -1;
   // Gives back the start made in SetUp; the check below confirms that nobody else still holds
   // SDL's joystick support.
   SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
   ASSERT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
   // True if the folder has an entry beginning with the prefix. A folder that cannot be opened
   // counts as having none.
   auto hasNode = [](const char* folder, const char* prefix) {
      DIR* dir = opendir(folder);
      bool found = false;
      while (dir && !found)
         if (dirent* entry = readdir(dir))
            found = std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0;
         else
            break;
      if (dir)
         closedir(dir);
      return found;
   };
   // Depends on the machine running the test. Where such a node exists, start-up may start SDL and
   // list a joystick, so the strict checks below apply only without one.
   bool devices = hasNode("/dev/input", "event") || hasNode("/dev/input", "js") || hasNode("/sys/class/hidraw", "hidraw");

   contest::CapturedOutput out;
   Input::startUp();
   EXPECT_TRUE(out.saw("   keyboard0 input device created."));
   EXPECT_TRUE(out.saw("   mouse0 input device created."));
   EXPECT_TRUE(out.saw("   DirectInput enabled."));
   EXPECT_TRUE(Input::isManagerEnabled());
   if (!devices)
   {
      EXPECT_FALSE(out.saw("   joystick0 input device created."));
      EXPECT_EQ(contest::call({"isJoystickDetected"}), "0");
      EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
   }

   // A device named for SDL makes start-up ask SDL, which then runs until
   // input shuts down.
   Input::shutDown();
   // Set only around this start-up, so later tests do not see it. /dev/null is no joystick; naming
   // a device is enough to make start-up ask SDL.
   setenv("SDL_JOYSTICK_DEVICE", "/dev/null", 1);
   Input::startUp();
   unsetenv("SDL_JOYSTICK_DEVICE");
   EXPECT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
   EXPECT_TRUE(Input::isManagerEnabled());
   Input::shutDown();
   // The count is back at zero, so shutting down gave back exactly what start-up had taken.
   EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);

   // The fixture's tear-down stops the support it started.
   ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
}
