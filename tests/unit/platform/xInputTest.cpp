// Input and clipboard on a real X server (the shared Xvfb of the test
// command, named by DISPLAY): keys and mouse actions sent with xdotool reach
// an SDL window and become input events; the clipboard is exchanged with
// another X client (xclip).
#include "inputTestUtil.h"

#include "../console/consoleTestUtil.h"

#include "platform/platform.h"
#include "platform/platformMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <fcntl.h>
#include <poll.h>

extern char** environ;

using namespace inputtest;

namespace
{
   bool haveDisplay()
   {
      const char* display = std::getenv("DISPLAY");
      return display && *display;
   }

   // A child process: argv with its standard output read through a pipe.
   struct Child
   {
      pid_t pid = -1;
      int out = -1;

      bool start(const std::vector<std::string>& args, const std::string& input = "", bool feedInput = false)
      {
         int outPipe[2];
         int inPipe[2];
         if (pipe(outPipe) != 0 || pipe(inPipe) != 0)
            return false;
         posix_spawn_file_actions_t actions;
         posix_spawn_file_actions_init(&actions);
         posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
         posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
         posix_spawn_file_actions_addclose(&actions, outPipe[0]);
         posix_spawn_file_actions_addclose(&actions, inPipe[1]);
         std::vector<char*> argv;
         for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
         argv.push_back(nullptr);
         int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
         posix_spawn_file_actions_destroy(&actions);
         close(outPipe[1]);
         close(inPipe[0]);
         out = outPipe[0];
         if (feedInput && !input.empty())
         {
            ssize_t written = write(inPipe[1], input.data(), input.size());
            (void)written;
         }
         close(inPipe[1]);
         fcntl(out, F_SETFL, O_NONBLOCK);
         return rc == 0;
      }

      // Pumps SDL events (the clipboard is served from the event loop) until
      // the child ends or the time is up; its output.
      std::string finish(int timeoutMs)
      {
         std::string text;
         auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         int status = 0;
         bool exited = false;
         while (std::chrono::steady_clock::now() < until)
         {
            SDL_PumpEvents();
            char buffer[256];
            ssize_t n = read(out, buffer, sizeof(buffer));
            if (n > 0)
               text.append(buffer, std::size_t(n));
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
               exited = true;
               while ((n = read(out, buffer, sizeof(buffer))) > 0)
                  text.append(buffer, std::size_t(n));
               break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
         }
         if (!exited)
         {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
         }
         close(out);
         return text;
      }
   };

   int runChild(const std::vector<std::string>& args)
   {
      Child c;
      if (!c.start(args))
         return -1;
      c.finish(5000);
      return 0;
   }

   class XInput : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         if (!haveDisplay())
            GTEST_SKIP() << "DISPLAY is not set: no X server for this test";
         contest::ensureConsole();
         setenv("SDL_VIDEODRIVER", "x11", 1);
         ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
         resetInputState();
         game.clear();
      }

      // A window at (100, 80), 320 x 240, shown and given the focus.
      void openWindow()
      {
         mWindow = SDL_CreateWindow("velmira input test", 100, 80, 320, 240, SDL_WINDOW_SHOWN);
         ASSERT_NE(mWindow, nullptr) << SDL_GetError();
         SDL_RaiseWindow(mWindow);
         pumpFor(300);
         focus();
      }

      // The keyboard focus back to the window (another test's window may
      // have taken it), then the events that caused cleared away.
      void focus()
      {
         SDL_SetWindowInputFocus(mWindow);
         pumpFor(150);
         game.inputs.clear();
         game.moves.clear();
      }

      void TearDown() override
      {
         Input::setGameWindow(nullptr);
         resetInputState();
         if (mWindow)
            SDL_DestroyWindow(mWindow);
         if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
      }

      // The pump's work: SDL events into window messages into events.
      void pumpFor(int ms)
      {
         auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         do
         {
            SDL_Event event;
            while (SDL_PollEvent(&event))
               Input::queueSdlInputEvent(event);
            Input::translateQueuedMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
         } while (std::chrono::steady_clock::now() < until);
         game.drain();
      }

      // Pumps until pred holds or two seconds pass.
      bool pumpUntil(const std::function<bool()>& pred)
      {
         for (int i = 0; i < 100 && !pred(); i++)
            pumpFor(20);
         return pred();
      }

      // Window input, then the direct-input devices taking over, on the
      // window the test opened.
      void directInputTakesOver();
      // Typing on a German layout.
      void charactersFollowTheLayout();

      SDL_Window* mWindow = nullptr;
      RecordingGame game;
   };
}

TEST_F(XInput, KeysMouseAndDirectInputFromAnotherClient)
{
   openWindow();
   // Left shift, then A.
   ASSERT_EQ(runChild({"xdotool", "keydown", "shift", "key", "a", "keyup", "shift"}), 0);
   ASSERT_TRUE(pumpUntil([&] { return game.inputs.size() >= 4; })) << game.inputs.size();
   ASSERT_EQ(game.inputs.size(), 4u);
   EXPECT_EQ(game.inputs[0].controlCode, KEY_LSHIFT);
   EXPECT_EQ(game.inputs[0].modifiers, 0);
   EXPECT_EQ(game.inputs[0].action, SI_MAKE);
   EXPECT_EQ(game.inputs[1].controlCode, 33);
   EXPECT_EQ(game.inputs[1].modifiers, SI_LSHIFT);
   EXPECT_EQ(game.inputs[1].character, 'A');
   EXPECT_EQ(game.inputs[1].action, SI_MAKE);
   EXPECT_EQ(game.inputs[2].action, SI_BREAK);
   EXPECT_EQ(game.inputs[3].controlCode, KEY_LSHIFT);
   EXPECT_EQ(game.inputs[3].action, SI_BREAK);
   game.inputs.clear();

   // The numeric pad's enter and the main enter.
   focus();
   ASSERT_EQ(runChild({"xdotool", "key", "KP_Enter", "Return"}), 0);
   ASSERT_TRUE(pumpUntil([&] { return game.inputs.size() >= 4; }));
   EXPECT_EQ(game.inputs[0].controlCode, KEY_NUMPADENTER);
   EXPECT_EQ(game.inputs[2].controlCode, KEY_RETURN);
   game.inputs.clear();

   // Buttons and the wheel over the window.
   ASSERT_EQ(runChild({"xdotool", "mousemove", "200", "150"}), 0);
   pumpFor(100);
   game.inputs.clear();
   game.moves.clear();
   ASSERT_EQ(runChild({"xdotool", "mousemove", "210", "160", "click", "1", "click", "3", "click", "2", "click", "4"}),
             0);
   ASSERT_TRUE(pumpUntil([&] { return game.inputs.size() >= 7; })) << game.inputs.size();
   ASSERT_EQ(game.inputs.size(), 7u);
   const U16 codes[6] = {256, 256, 257, 257, 258, 258};
   for (int i = 0; i < 6; i++)
   {
      EXPECT_EQ(game.inputs[i].deviceKind, MouseDeviceKind);
      EXPECT_EQ(game.inputs[i].controlCode, codes[i]);
      EXPECT_EQ(game.inputs[i].action, i % 2 == 0 ? SI_MAKE : SI_BREAK);
   }
   EXPECT_EQ(game.inputs[6].controlKind, SI_ZAXIS);
   EXPECT_FLOAT_EQ(game.inputs[6].value, 120.0f);
   ASSERT_FALSE(game.moves.empty());
   EXPECT_EQ(game.moves.back().x, 110);   // client coordinates: the window is at (100, 80)
   EXPECT_EQ(game.moves.back().y, 80);
   game.inputs.clear();
   game.moves.clear();

   // The locked mouse reports movement away from the centre and goes back.
   Input::setGameWindow(mWindow);
   Input::setMouseLocked(true);
   Platform::pollLockedMouse();
   pumpFor(100);
   game.inputs.clear();
   int left = 0, top = 0;
   SDL_GetWindowPosition(mWindow, &left, &top);
   int centreX = left + 160, centreY = top + 120;
   int x = 0, y = 0;
   SDL_GetGlobalMouseState(&x, &y);
   EXPECT_EQ(x, centreX);
   EXPECT_EQ(y, centreY);
   ASSERT_EQ(runChild({"xdotool", "mousemove_relative", "--", "5", "0"}), 0);
   pumpFor(100);
   Platform::pollLockedMouse();
   pumpFor(100);
   ASSERT_EQ(game.inputs.size(), 1u);
   EXPECT_EQ(game.inputs[0].controlKind, SI_XAXIS);
   EXPECT_EQ(game.inputs[0].action, SI_MOVE);
   EXPECT_FLOAT_EQ(game.inputs[0].value, 5.0f);
   EXPECT_TRUE(game.moves.empty());
   SDL_GetGlobalMouseState(&x, &y);
   EXPECT_EQ(x, centreX);
   EXPECT_EQ(y, centreY);
   Input::setMouseLocked(false);

   charactersFollowTheLayout();
   directInputTakesOver();
}

TEST_F(XInput, ClipboardRoundTripWithAnotherClient)
{
   EXPECT_EQ(contest::call({"setClipboard", "from velmira"}), "1");
   // The claim reaches the server with the next pump; a reader started
   // before that finds no owner, so it is asked again.
   std::string read;
   for (int attempt = 0; attempt < 20 && read != "from velmira"; attempt++)
   {
      SDL_PumpEvents();
      Child reader;
      ASSERT_TRUE(reader.start({"xclip", "-o", "-selection", "clipboard"}));
      read = reader.finish(5000);
   }
   EXPECT_EQ(read, "from velmira");

   Child writer;
   // In the foreground (-quiet), serving requests until it is ended.
   ASSERT_TRUE(writer.start({"xclip", "-i", "-quiet", "-selection", "clipboard"}, "from xclip", true));
   // xclip owns the selection once it has read its input.
   std::string text;
   for (int i = 0; i < 100 && text != "from xclip"; i++)
   {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      text = contest::call({"getClipboard"});
   }
   EXPECT_EQ(text, "from xclip");
   writer.finish(0);
}

// One test per window: tests running side by side on the one X server would
// take the keyboard focus from each other.
namespace
{
void XInput::charactersFollowTheLayout()
{
   // The server keeps a layout while a client is connected (this test's
   // window is); the US layout comes back however the test ends.
   struct UsLayoutAgain
   {
      ~UsLayoutAgain() { runChild({"setxkbmap", "us"}); }
   } restore;
   // Num lock too is the server's and outlives the test: xdotool presses it
   // to type the pad's digit and leaves it on. It is off while the test
   // types and off again however the test ends.
   auto numLockOff = [this] {
      if (SDL_GetModState() & KMOD_NUM)
      {
         runChild({"xdotool", "key", "Num_Lock"});
         pumpFor(150);
      }
   };
   struct NumLockOffAgain
   {
      std::function<void()> off;
      ~NumLockOffAgain() { off(); }
   } numLockAgain{numLockOff};
   numLockOff();
   ASSERT_EQ(runChild({"setxkbmap", "de"}), 0);
   pumpFor(200);
   focus();

   // The German keys typed in a person's way: y and z (swapped against the
   // US keys), sharp s, AltGr with q (at sign), the circumflex dead key
   // then e, a numeric pad digit (xdotool turns num lock on for it). The
   // pad's key keeps its own key code (numpad5) while it types its digit.
   ASSERT_EQ(runChild({"xdotool", "key", "y", "z", "ssharp", "keydown", "ISO_Level3_Shift", "key", "q", "keyup",
                       "ISO_Level3_Shift", "key", "dead_circumflex", "e", "KP_5"}),
             0);
   // What arrived, as code/action/character, for a failure's message.
   auto seen = [&] {
      std::string out;
      for (const InputEventData& e : game.inputs)
         out += " " + std::to_string(e.controlCode) + "/" + std::to_string(e.action) + "/" +
                std::to_string(e.character);
      return out;
   };
   std::vector<U16> typed;
   std::vector<U16> padCodes;
   auto collect = [&] {
      typed.clear();
      padCodes.clear();
      for (const InputEventData& e : game.inputs)
         if (e.action == SI_MAKE && e.character)
         {
            typed.push_back(e.character);
            if (e.controlCode >= KEY_NUMPAD0 && e.controlCode <= KEY_NUMPADENTER)
               padCodes.push_back(e.controlCode);
         }
      return typed.size() >= 6;
   };
   ASSERT_TRUE(pumpUntil(collect)) << typed.size() << seen();
   EXPECT_EQ(typed, (std::vector<U16>{'y', 'z', 0xDF, '@', 0xEA, '5'}));
   EXPECT_EQ(padCodes, (std::vector<U16>{KEY_NUMPAD0 + 5})) << seen();

   // The character table follows the layout: the key in the US Y place is
   // German z, the one right of zero types sharp s; the pad has none.
   EXPECT_EQ(Input::getAscii(KEY_A + 24, 0), 'z');
   EXPECT_EQ(Input::getAscii(KEY_Z, 0), 'y');
   EXPECT_EQ(Input::getAscii(KEY_Z, 1), 'Y');
   EXPECT_EQ(Input::getAscii(60, 0), 0xDF);
   EXPECT_EQ(Input::getAscii(KEY_NUMPAD0 + 5, 0), 0);
   EXPECT_EQ(Input::getKeyCode('y'), KEY_Z);
   game.inputs.clear();
}

void XInput::directInputTakesOver()
{
   resetInputState();
   game.clear();
   contest::CapturedOutput out;
   Input::startUp();
   Con::writeVariable("enableDirectInput", "1");
   Input::activateDirectInput();
   EXPECT_TRUE(out.saw("keyboard0 input device acquired."));
   EXPECT_TRUE(Input::directInputOwnsKeyboard());
   EXPECT_FALSE(Input::directInputOwnsMouse());   // windowed: the window's mouse
   focus();
   Input::pollDevices();
   game.drain();
   game.inputs.clear();

   ASSERT_EQ(runChild({"xdotool", "keydown", "shift", "key", "b", "keyup", "shift"}), 0);
   // Key messages are ignored now; the keyboard device reads the key states.
   // (xdotool's four changes may arrive between reads: read until all came.)
   for (int i = 0; i < 100 && game.inputs.size() < 4; i++)
   {
      pumpFor(10);
      Input::pollDevices();
      game.drain();
   }
   ASSERT_EQ(game.inputs.size(), 4u);
   EXPECT_EQ(game.inputs[0].controlCode, KEY_LSHIFT);
   EXPECT_EQ(game.inputs[0].modifiers, 0);
   EXPECT_EQ(game.inputs[0].deviceKind, KeyboardDeviceKind);
   EXPECT_EQ(game.inputs[1].controlCode, 34);
   EXPECT_EQ(game.inputs[1].action, SI_MAKE);
   EXPECT_EQ(game.inputs[1].modifiers, SI_LSHIFT);
   EXPECT_EQ(game.inputs[1].character, 'B');
   EXPECT_EQ(game.inputs[2].controlCode, 34);
   EXPECT_EQ(game.inputs[2].action, SI_BREAK);
   EXPECT_EQ(game.inputs[3].controlCode, KEY_LSHIFT);
   EXPECT_EQ(game.inputs[3].action, SI_BREAK);
   EXPECT_EQ(Platform::getModifierBits(), 0);
   game.inputs.clear();

   // The mouse device on request: relative movement, buttons and the wheel.
   EXPECT_EQ(contest::call({"enableMouse"}), "1");
   EXPECT_TRUE(out.saw("mouse0 input device acquired."));
   EXPECT_TRUE(Input::directInputOwnsMouse());
   ASSERT_EQ(runChild({"xdotool", "mousemove", "200", "150"}), 0);
   pumpFor(100);
   Input::pollDevices();
   game.drain();
   game.inputs.clear();
   game.moves.clear();
   ASSERT_EQ(runChild({"xdotool", "mousemove_relative", "--", "7", "0", "click", "1", "click", "4"}), 0);
   for (int i = 0; i < 100 && game.inputs.size() < 4; i++)
   {
      pumpFor(10);
      Input::pollDevices();
      game.drain();
   }
   float moved = 0.0f;
   std::vector<U16> buttons;
   float wheel = 0.0f;
   for (const InputEventData& e : game.inputs)
   {
      EXPECT_EQ(e.deviceKind, MouseDeviceKind);
      if (e.controlKind == SI_XAXIS)
         moved += e.value;
      else if (e.controlKind == SI_ZAXIS)
         wheel += e.value;
      else if (e.controlKind == SI_BUTTON)
         buttons.push_back(U16(e.controlCode * 10 + e.action));
   }
   EXPECT_FLOAT_EQ(moved, 7.0f);
   EXPECT_FLOAT_EQ(wheel, 120.0f);
   EXPECT_EQ(buttons, (std::vector<U16>{2561, 2562}));
   // Mouse messages are ignored while the device owns the mouse.
   EXPECT_TRUE(game.moves.empty());

   // More changes than the buffer holds between two reads: the overflow is
   // reported and the next read brings the key states back in line.
   game.inputs.clear();
   out.clear();
   for (int i = 0; i < 130; i++)
   {
      SDL_Event e = keyEvent(SDL_SCANCODE_Q, true);
      SDL_PushEvent(&e);
   }
   Input::pollDevices();
   game.drain();
   EXPECT_EQ(game.inputs.size(), 128u);
   EXPECT_TRUE(out.saw("DInputDevice::processAsync -- keyboard0 input device's event buffer overflowed!"));
   game.inputs.clear();
   SDL_Event drop;
   while (SDL_PollEvent(&drop))
   {
   }
   Input::pollDevices();
   game.drain();
   ASSERT_EQ(game.inputs.size(), 1u);   // Q is not really down
   EXPECT_EQ(game.inputs[0].controlCode, 49);
   EXPECT_EQ(game.inputs[0].action, SI_BREAK);

   contest::call({"disableMouse"});
   Input::deactivateDirectInput();
   Con::writeVariable("enableDirectInput", "");
   Input::shutDown();
}
}
