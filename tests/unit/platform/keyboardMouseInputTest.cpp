// Window-message input: SDL key, text and mouse events become the window
// messages of a Win32 game window, and those become input events with the
// engine's key codes, modifier bits and characters.
#include "inputTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace inputtest;

namespace
{
   // Tests drive the SDL side with press(), release() or inject(), which translate at once, and
   // read the posted events with take(). Tests of raw window messages queue an event without
   // translating it and pop the message themselves.
   class KeyboardMouseInput : public ::testing::Test
   {
   protected:
      // The order matters: game.clear() dispatches whatever is still posted before it empties the
      // records. Emptying the records alone would let a leftover event turn up in the first
      // take().
      void SetUp() override
      {
         resetInputState();
         game.clear();
      }
      void TearDown() override { resetInputState(); }

      // Posted events wait until they are dispatched, so this drains first. It empties inputs but
      // not moves, so a test that counts mouse moves counts from its start.
      std::vector<InputEventData> take()
      {
         game.drain();
         std::vector<InputEventData> out = game.inputs;
         game.inputs.clear();
         return out;
      }

      RecordingGame game;
   };

   void expectKey(const InputEventData& e, U16 code, U8 action, U8 modifiers, U16 character)
   {
      EXPECT_EQ(e.deviceKind, KeyboardDeviceKind);
      EXPECT_EQ(e.deviceIndex, 0u);
      EXPECT_EQ(e.controlKind, SI_KEY);
      EXPECT_EQ(e.controlCode, code);
      EXPECT_EQ(e.action, action);
      EXPECT_EQ(e.modifiers, modifiers) << "code " << code;
      EXPECT_EQ(e.character, character) << "code " << code;
      // The value follows from the action: 0 for a break, 1 for a make and also for a repeat.
      EXPECT_FLOAT_EQ(e.value, action == SI_BREAK ? 0.0f : 1.0f);
   }
}

// The shift key's own events carry no modifier bits, while A, pressed and released between them,
// carries SI_LSHIFT. The character follows the shift state, so the same code 33 gives 'A' and
// later 'a'. Letter codes run on from there: B is 34, Z 58.
TEST_F(KeyboardMouseInput, LeftShiftThenAGivesCodesModifiersAndCharacters)
{
   press(SDL_SCANCODE_LSHIFT);
   press(SDL_SCANCODE_A);
   release(SDL_SCANCODE_A);
   release(SDL_SCANCODE_LSHIFT);
   press(SDL_SCANCODE_A);
   std::vector<InputEventData> events = take();
   ASSERT_EQ(events.size(), 5u);
   expectKey(events[0], KEY_LSHIFT, SI_MAKE, 0, 0);
   expectKey(events[1], 33, SI_MAKE, SI_LSHIFT, 'A');
   expectKey(events[2], 33, SI_BREAK, SI_LSHIFT, 'A');
   expectKey(events[3], KEY_LSHIFT, SI_BREAK, 0, 0);
   expectKey(events[4], 33, SI_MAKE, 0, 'a');
   EXPECT_EQ(Platform::getModifierBits(), 0);
}

// Pops each message before translation can consume it, to check the packed parameters. For A, scan
// code 0x1E in bits 16-23 and count 1 give 0x001E0001; a repeat adds bit 30 for 0x401E0001; a
// release has bits 30 and 31 for 0xC01E0001.
TEST_F(KeyboardMouseInput, KeyMessagesCarryTheWindowSystemsParameterBits)
{
   struct Case
   {
      SDL_Scancode scancode;
      bool down;
      bool repeat;
      U32 message;
      // The generic code of a two-sided key: right shift is 0x10, right control 0x11. The side
      // shows in lParam, for right shift by its own scan code 0x36, for right control by the
      // extended bit.
      U32 virtualKey;
      U32 lParam;
   };
   // repeat count 1, scan code in bits 16-23, extended bit 24, previous
   // state bit 30, transition bit 31.
   const Case cases[] = {
      {SDL_SCANCODE_A, true, false, WM_KEYDOWN, 'A', 0x001E0001},
      {SDL_SCANCODE_A, true, true, WM_KEYDOWN, 'A', 0x401E0001},
      {SDL_SCANCODE_A, false, false, WM_KEYUP, 'A', 0xC01E0001},
      {SDL_SCANCODE_RCTRL, true, false, WM_KEYDOWN, 0x11, 0x011D0001},
      {SDL_SCANCODE_KP_ENTER, true, false, WM_KEYDOWN, 0x0D, 0x011C0001},
      {SDL_SCANCODE_UP, true, false, WM_KEYDOWN, 0x26, 0x01480001},
      {SDL_SCANCODE_RSHIFT, true, false, WM_KEYDOWN, 0x10, 0x00360001},
      {SDL_SCANCODE_F10, true, false, WM_SYSKEYDOWN, 0x79, 0x00440001},
   };
   for (const Case& c : cases)
   {
      WindowMessages::clear();
      ASSERT_TRUE(Input::queueSdlInputEvent(keyEvent(c.scancode, c.down, c.repeat)));
      WinMessage msg;
      ASSERT_TRUE(WindowMessages::pop(msg));
      EXPECT_EQ(msg.message, c.message) << SDL_GetScancodeName(c.scancode);
      EXPECT_EQ(msg.wParam, c.virtualKey) << SDL_GetScancodeName(c.scancode);
      EXPECT_EQ(U32(msg.lParam), c.lParam) << SDL_GetScancodeName(c.scancode);
      EXPECT_FALSE(WindowMessages::pop(msg));
   }
   WindowMessages::clear();
}

TEST_F(KeyboardMouseInput, AltMakesSystemKeys)
{
   press(SDL_SCANCODE_LALT);
   // X is queued and popped instead of injected, so that the raw message can be read. It has then
   // left the queue, and the postKeyEvent() call below takes the place of
   // translateQueuedMessages().
   ASSERT_TRUE(Input::queueSdlInputEvent(keyEvent(SDL_SCANCODE_X, true)));
   WinMessage msg;
   ASSERT_TRUE(WindowMessages::pop(msg));
   EXPECT_EQ(msg.message, U32(WM_SYSKEYDOWN));
   EXPECT_NE(U32(msg.lParam) & (1u << 29), 0u);   // context code: alt held
   Platform::postKeyEvent(U32(msg.lParam), U32(msg.wParam), msg.message);
   std::vector<InputEventData> events = take();
   ASSERT_EQ(events.size(), 2u);
   expectKey(events[0], KEY_LALT, SI_MAKE, 0, 0);
   expectKey(events[1], 56, SI_MAKE, SI_LALT, 'x');
}

// The SDL repeat flag, carried in bit 30 of lParam, tells a repeat from a first press. Repeats and
// the release keep the press's character.
TEST_F(KeyboardMouseInput, HoldingAKeyRepeatsWithActionFour)
{
   press(SDL_SCANCODE_SPACE);
   inject(keyEvent(SDL_SCANCODE_SPACE, true, true));
   inject(keyEvent(SDL_SCANCODE_SPACE, true, true));
   release(SDL_SCANCODE_SPACE);
   std::vector<InputEventData> events = take();
   ASSERT_EQ(events.size(), 4u);
   expectKey(events[0], KEY_SPACE, SI_MAKE, 0, ' ');
   expectKey(events[1], KEY_SPACE, SI_REPEAT, 0, ' ');
   expectKey(events[2], KEY_SPACE, SI_REPEAT, 0, ' ');
   expectKey(events[3], KEY_SPACE, SI_BREAK, 0, ' ');
}

TEST_F(KeyboardMouseInput, AltGrSendsControlAndRightAlt)
{
   press(SDL_SCANCODE_LCTRL);
   press(SDL_SCANCODE_RALT);
   std::vector<InputEventData> events = take();
   ASSERT_EQ(events.size(), 2u);
   expectKey(events[0], KEY_LCONTROL, SI_MAKE, 0, 0);
   // Left control is already down, yet the right alt event carries 0: a modifier key's event does
   // not report the other one either. The state read below has both bits.
   expectKey(events[1], KEY_RALT, SI_MAKE, 0, 0);
   EXPECT_EQ(Platform::getModifierBits(), SI_LCTRL | SI_RALT);
   // Control and alt: the US layout has no AltGr character for E.
   press(SDL_SCANCODE_E);
   events = take();
   ASSERT_EQ(events.size(), 1u);
   expectKey(events[0], 37, SI_MAKE, SI_LCTRL | SI_RALT, 0);
   release(SDL_SCANCODE_RALT);
   release(SDL_SCANCODE_LCTRL);
   EXPECT_EQ(Platform::getModifierBits(), 0);
}

TEST_F(KeyboardMouseInput, KeysAndTheirCodes)
{
   struct Case
   {
      SDL_Scancode scancode;
      // Carries the num lock state, which decides what a pad key is: with KMOD_NUM the pad's 1 is
      // code 71 and types '1', with KMOD_NONE the same scan code becomes KEY_END without a
      // character.
      Uint16 mod;
      U16 code;
      U16 character;
   };
   const Case cases[] = {
      {SDL_SCANCODE_RETURN, KMOD_NONE, KEY_RETURN, '\r'},
      {SDL_SCANCODE_KP_ENTER, KMOD_NUM, KEY_NUMPADENTER, '\r'},
      {SDL_SCANCODE_KP_1, KMOD_NUM, 71, '1'},
      {SDL_SCANCODE_KP_0, KMOD_NUM, 70, '0'},
      {SDL_SCANCODE_KP_9, KMOD_NUM, 79, '9'},
      // Num lock off: the numeric pad's navigation keys.
      {SDL_SCANCODE_KP_1, KMOD_NONE, KEY_END, 0},
      {SDL_SCANCODE_KP_8, KMOD_NONE, KEY_UP, 0},
      {SDL_SCANCODE_KP_MULTIPLY, KMOD_NUM, 80, '*'},
      {SDL_SCANCODE_KP_PLUS, KMOD_NUM, 81, '+'},
      {SDL_SCANCODE_KP_MINUS, KMOD_NUM, 83, '-'},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 84, '.'},
      {SDL_SCANCODE_KP_DIVIDE, KMOD_NUM, 85, '/'},
      {SDL_SCANCODE_KP_COMMA, KMOD_NUM, 82, 0},
      {SDL_SCANCODE_PAUSE, KMOD_NONE, KEY_PAUSE, 0},
      {SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE, KEY_NUMLOCK, 0},
      {SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, KEY_SCROLLLOCK, 0},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, KEY_PRINT, 0},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, KEY_ESCAPE, 0x1B},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, KEY_BACKSPACE, 8},
      {SDL_SCANCODE_TAB, KMOD_NONE, KEY_TAB, 9},
      {SDL_SCANCODE_0, KMOD_NONE, 23, '0'},
      {SDL_SCANCODE_1, KMOD_NONE, 24, '1'},
      {SDL_SCANCODE_Z, KMOD_NONE, 58, 'z'},
      {SDL_SCANCODE_GRAVE, KMOD_NONE, 59, '`'},
      {SDL_SCANCODE_MINUS, KMOD_NONE, 60, '-'},
      {SDL_SCANCODE_EQUALS, KMOD_NONE, 61, '='},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, 62, '['},
      {SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, 63, ']'},
      {SDL_SCANCODE_BACKSLASH, KMOD_NONE, 64, '\\'},
      {SDL_SCANCODE_SEMICOLON, KMOD_NONE, 65, ';'},
      {SDL_SCANCODE_APOSTROPHE, KMOD_NONE, 66, '\''},
      {SDL_SCANCODE_COMMA, KMOD_NONE, 67, ','},
      {SDL_SCANCODE_PERIOD, KMOD_NONE, 68, '.'},
      {SDL_SCANCODE_SLASH, KMOD_NONE, 69, '/'},
      {SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, KEY_OEM_102, '\\'},
      {SDL_SCANCODE_F1, KMOD_NONE, 87, 0},
      {SDL_SCANCODE_F12, KMOD_NONE, 98, 0},
      {SDL_SCANCODE_F13, KMOD_NONE, 99, 0},
      {SDL_SCANCODE_LGUI, KMOD_NONE, KEY_WIN_LWINDOW, 0},
      {SDL_SCANCODE_RGUI, KMOD_NONE, KEY_WIN_RWINDOW, 0},
      {SDL_SCANCODE_APPLICATION, KMOD_NONE, KEY_WIN_APPS, 0},
      {SDL_SCANCODE_RCTRL, KMOD_NONE, KEY_RCONTROL, 0},
      {SDL_SCANCODE_RSHIFT, KMOD_NONE, KEY_RSHIFT, 0},
      {SDL_SCANCODE_HOME, KMOD_NONE, KEY_HOME, 0},
      {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, KEY_PAGE_DOWN, 0},
      {SDL_SCANCODE_DELETE, KMOD_NONE, KEY_DELETE, 0},
   };
   for (const Case& c : cases)
   {
      press(c.scancode, c.mod);
      // The same num lock state as the press, so that a pad key comes back under the code it was
      // pressed with. The release must precede the next row: a right control or shift left down
      // would change the modifiers and characters that follow.
      release(c.scancode, c.mod);
      std::vector<InputEventData> events = take();
      ASSERT_EQ(events.size(), 2u) << SDL_GetScancodeName(c.scancode);
      EXPECT_EQ(events[0].controlCode, c.code) << SDL_GetScancodeName(c.scancode);
      EXPECT_EQ(events[0].character, c.character) << SDL_GetScancodeName(c.scancode);
      EXPECT_EQ(events[0].action, SI_MAKE);
      EXPECT_EQ(events[1].controlCode, c.code);
      EXPECT_EQ(events[1].action, SI_BREAK);
   }
   EXPECT_EQ(Platform::getModifierBits(), 0);
}

// Control turns the character into its low five bits, the ASCII control code: 'C' is 0x43 and
// gives 3, '[' is 0x5B and gives 0x1B, the same as escape.
TEST_F(KeyboardMouseInput, ControlMakesControlCharacters)
{
   press(SDL_SCANCODE_LCTRL);
   press(SDL_SCANCODE_C);
   press(SDL_SCANCODE_LEFTBRACKET);
   std::vector<InputEventData> events = take();
   ASSERT_EQ(events.size(), 3u);
   expectKey(events[1], 35, SI_MAKE, SI_LCTRL, 3);
   expectKey(events[2], 62, SI_MAKE, SI_LCTRL, 0x1B);
}

TEST_F(KeyboardMouseInput, CapsLockTogglesAndCharactersFollow)
{
   EXPECT_FALSE(Input::isCapsLockOn());
   press(SDL_SCANCODE_CAPSLOCK);
   release(SDL_SCANCODE_CAPSLOCK);
   EXPECT_TRUE(Input::isCapsLockOn());
   // As in the Win32 keyboard state, entry 0x14 is caps lock and its low bit the toggle. It
   // outlasts the release of the key; the second press clears it.
   EXPECT_EQ(Input::keyboardState()[0x14] & 0x01, 0x01);
   press(SDL_SCANCODE_B);
   release(SDL_SCANCODE_B);
   // Shift with caps lock gives the small letter.
   press(SDL_SCANCODE_LSHIFT);
   press(SDL_SCANCODE_B);
   release(SDL_SCANCODE_B);
   release(SDL_SCANCODE_LSHIFT);
   press(SDL_SCANCODE_CAPSLOCK);
   release(SDL_SCANCODE_CAPSLOCK);
   EXPECT_FALSE(Input::isCapsLockOn());
   EXPECT_EQ(Input::keyboardState()[0x14] & 0x01, 0);
   press(SDL_SCANCODE_B);

   // Eleven events: caps lock down and up (0, 1), B (2, 3), shift down (4), B (5, 6), shift up
   // (7), caps lock (8, 9), the last B's press (10). Caps lock adds no modifier bit, so events 2
   // and 10 differ by character alone.
   std::vector<InputEventData> events = take();
   ASSERT_EQ(events.size(), 11u);
   expectKey(events[0], KEY_CAPSLOCK, SI_MAKE, 0, 0);
   expectKey(events[2], 34, SI_MAKE, 0, 'B');
   expectKey(events[5], 34, SI_MAKE, SI_LSHIFT, 'b');
   expectKey(events[10], 34, SI_MAKE, 0, 'b');
}

TEST_F(KeyboardMouseInput, TextInputBecomesCharacterMessagesThatPostNothing)
{
   SDL_Event text{};
   text.type = SDL_TEXTINPUT;
   std::strcpy(text.text.text, "a\xC3\xA9\xF0\x9F\x98\x80");   // a, e acute, a face (two UTF-16 units)
   ASSERT_TRUE(Input::queueSdlInputEvent(text));
   std::vector<U64> characters;
   WinMessage msg;
   while (WindowMessages::pop(msg))
   {
      EXPECT_EQ(msg.message, U32(WM_CHAR));
      characters.push_back(msg.wParam);
   }
   // The face is U+1F600, beyond 16 bits: 0x1F600 - 0x10000 is 0xF600, whose upper ten bits 0x3D
   // give 0xD83D and lower ten bits 0x200 give 0xDE00.
   EXPECT_EQ(characters, (std::vector<U64>{'a', 0xE9, 0xD83D, 0xDE00}));

   // Character messages reach no event.
   ASSERT_TRUE(Input::queueSdlInputEvent(text));
   Input::translateQueuedMessages();
   EXPECT_TRUE(take().empty());
}

TEST_F(KeyboardMouseInput, KeyPressesCarryTheTextTheLayoutTyped)
{
   // SDL's text input that came with a press is the press's character,
   // whatever the US layout would put there: a German layout types 'y' on
   // the key in the Z position, AltGr with Q types '@', a dead key then E
   // types one e with circumflex, num lock's pad types a digit. The release
   // repeats the press's character; the character messages post nothing of
   // their own.
   struct Case
   {
      SDL_Scancode scancode;
      const char* text;
      U16 code;
      U16 character;
   };
   const Case cases[] = {
      {SDL_SCANCODE_Z, "y", KEY_Z, 'y'},
      {SDL_SCANCODE_Y, "z", KEY_A + 24, 'z'},
      {SDL_SCANCODE_MINUS, "\xC3\x9F", 60, 0xDF},
      {SDL_SCANCODE_Q, "@", KEY_A + 16, '@'},
      {SDL_SCANCODE_E, "\xC3\xAA", KEY_A + 4, 0xEA},
      {SDL_SCANCODE_KP_5, "5", KEY_NUMPAD0 + 5, '5'},
      {SDL_SCANCODE_4, "\xE2\x82\xAC", KEY_0 + 4, 0x20AC},
      {SDL_SCANCODE_A, "\xF0\x9F\x98\x80", KEY_A, 0xDE00},   // two units: the second, as the window system gives
   };
   for (const Case& c : cases)
   {
      // Press and text must both be queued when translation runs, because the press takes its
      // character from the text behind it; inject() would translate the press before its text had
      // arrived. KMOD_NUM makes the pad's 5 a digit and does not show in the modifiers.
      ASSERT_TRUE(Input::queueSdlInputEvent(keyEvent(c.scancode, true, false, KMOD_NUM)));
      SDL_Event text{};
      text.type = SDL_TEXTINPUT;
      std::strcpy(text.text.text, c.text);
      ASSERT_TRUE(Input::queueSdlInputEvent(text));
      Input::translateQueuedMessages();
      // No text comes with a release, so its character has to be remembered from the press.
      inject(keyEvent(c.scancode, false, false, KMOD_NUM));
      std::vector<InputEventData> events = take();
      ASSERT_EQ(events.size(), 2u) << c.text;
      expectKey(events[0], c.code, SI_MAKE, 0, c.character);
      expectKey(events[1], c.code, SI_BREAK, 0, c.character);
   }
}

TEST_F(KeyboardMouseInput, MouseButtonsAreCodes256To258)
{
   // The order gives the codes 256, 257 and 258. It differs from SDL's own numbering, where the
   // middle button is 2 and the right one 3.
   const Uint8 buttons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
   press(SDL_SCANCODE_LSHIFT);
   // Throws away the shift's own event but leaves the key down, so the button events must carry
   // SI_LSHIFT.
   take();
   for (U32 i = 0; i < 3; i++)
   {
      SDL_Event e{};
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.button = buttons[i];
      e.button.clicks = 2;   // a double click is a press as well
      e.button.x = 5;
      e.button.y = 6;
      inject(e);
      // The polled state changes during translation; the button event itself is still waiting to
      // be dispatched at this point.
      EXPECT_TRUE(Input::isMouseButtonDown(i));
      e.type = SDL_MOUSEBUTTONUP;
      inject(e);
      EXPECT_FALSE(Input::isMouseButtonDown(i));
   }
   std::vector<InputEventData> events = take();
   ASSERT_EQ(events.size(), 6u);
   for (U32 i = 0; i < 6; i++)
   {
      EXPECT_EQ(events[i].deviceKind, MouseDeviceKind);
      EXPECT_EQ(events[i].controlKind, SI_BUTTON);
      EXPECT_EQ(events[i].controlCode, 256 + i / 2);
      EXPECT_EQ(events[i].action, i % 2 == 0 ? SI_MAKE : SI_BREAK);
      EXPECT_FLOAT_EQ(events[i].value, i % 2 == 0 ? 1.0f : 0.0f);
      EXPECT_EQ(events[i].modifiers, SI_LSHIFT);
      EXPECT_EQ(events[i].character, 0);
   }
}

TEST_F(KeyboardMouseInput, WheelPostsOneEventPerNotch)
{
   struct Case
   {
      // Notches with fractions; a whole notch is 120 units and becomes one event. 3.0 is 360
      // units, so three events of 120; 1.5 is 180, which holds one; 0.3333 is 40, which holds
      // none.
      float preciseY;
      S32 y;
      std::vector<float> values;
   };
   const Case cases[] = {
      {1.0f, 1, {120.0f}},
      {-1.0f, -1, {-120.0f}},
      {3.0f, 3, {120.0f, 120.0f, 120.0f}},
      {0.3333f, 0, {}},   // a high-resolution wheel's third of a notch (40)
      {1.5f, 1, {120.0f}},
   };
   for (const Case& c : cases)
   {
      SDL_Event e{};
      e.type = SDL_MOUSEWHEEL;
      e.wheel.y = c.y;
      e.wheel.preciseY = c.preciseY;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      inject(e);
      std::vector<InputEventData> events = take();
      ASSERT_EQ(events.size(), c.values.size()) << c.preciseY;
      for (std::size_t i = 0; i < events.size(); i++)
      {
         EXPECT_EQ(events[i].deviceKind, MouseDeviceKind);
         EXPECT_EQ(events[i].controlKind, SI_ZAXIS);
         EXPECT_EQ(events[i].controlCode, 0);
         EXPECT_EQ(events[i].action, SI_MOVE);
         EXPECT_FLOAT_EQ(events[i].value, c.values[i]);
      }
   }
}

TEST_F(KeyboardMouseInput, MouseMovesPostPositionsUnlessLocked)
{
   press(SDL_SCANCODE_RCTRL);
   SDL_Event e{};
   e.type = SDL_MOUSEMOTION;
   e.motion.x = 300;
   // The sign has to survive: a Win32 mouse message packs x and y into 16-bit halves, where -4 is
   // 0xFFFC and would come back as 65532 if read unsigned.
   e.motion.y = -4;   // above the client area while captured
   inject(e);
   game.drain();
   ASSERT_EQ(game.moves.size(), 1u);
   EXPECT_EQ(game.moves[0].x, 300);
   EXPECT_EQ(game.moves[0].y, -4);
   EXPECT_EQ(game.moves[0].modifiers, SI_RCTRL);

   // The same event again under the lock. The moves were not cleared, so a count staying at 1
   // means nothing was posted.
   Input::setMouseLocked(true);
   inject(e);
   game.drain();
   EXPECT_EQ(game.moves.size(), 1u);
}

// The second argument of getAscii() picks the plain (0) or shifted (1) character. Look-ups without
// an entry, such as kind 3 or code 129, give 0.
TEST_F(KeyboardMouseInput, CharacterTableAndKeyCodeLookUp)
{
   EXPECT_EQ(Input::getAscii(33, 0), 'a');
   EXPECT_EQ(Input::getAscii(33, 1), 'A');
   EXPECT_EQ(Input::getAscii(33, 2), 0);
   EXPECT_EQ(Input::getAscii(24, 1), '!');
   EXPECT_EQ(Input::getAscii(59, 1), '~');
   EXPECT_EQ(Input::getAscii(KEY_SPACE, 0), ' ');
   // The numeric pad's keys have no character of their own.
   for (U32 code = KEY_NUMPAD0; code <= KEY_NUMPADENTER; code++)
      for (U32 kind = 0; kind < 3; kind++)
         EXPECT_EQ(Input::getAscii(code, kind), 0) << code << " " << kind;
   EXPECT_EQ(Input::getAscii(33, 3), 0);
   EXPECT_EQ(Input::getAscii(129, 0), 0);
   EXPECT_EQ(Input::getAscii(5, 0), 0);   // entries 0 to 8 stay empty

   // The reverse look-up matches plain and shifted characters alike, so 'a' and 'A' give one key.
   // A character that no key has, such as 0xE9, gives 0.
   EXPECT_EQ(Input::getKeyCode('a'), 33);
   EXPECT_EQ(Input::getKeyCode('A'), 33);   // by its shifted character
   EXPECT_EQ(Input::getKeyCode('!'), 24);
   EXPECT_EQ(Input::getKeyCode('0'), 23);   // the main row comes before the numeric pad
   EXPECT_EQ(Input::getKeyCode(' '), KEY_SPACE);
   EXPECT_EQ(Input::getKeyCode('\\'), 64);
   EXPECT_EQ(Input::getKeyCode(0xE9), 0);

   // Scan codes here are one byte, with 0x80 added for an extended key: the pad's enter is 0x1C
   // plus the extended bit in its message and 0x9C here. Function keys run on from F1 at 87, so
   // 0x57, F11, is 97.
   EXPECT_EQ(Input::keyCodeOfScan(0x01), KEY_ESCAPE);
   EXPECT_EQ(Input::keyCodeOfScan(0x9C), KEY_NUMPADENTER);
   EXPECT_EQ(Input::keyCodeOfScan(0xB8), KEY_RALT);
   EXPECT_EQ(Input::keyCodeOfScan(0xB7), KEY_PRINT);
   EXPECT_EQ(Input::keyCodeOfScan(0xC5), KEY_PAUSE);
   EXPECT_EQ(Input::keyCodeOfScan(0xB3), 82);
   EXPECT_EQ(Input::keyCodeOfScan(0x57), 97);
   EXPECT_EQ(Input::keyCodeOfScan(0x66), 101);
   EXPECT_EQ(Input::keyCodeOfScan(0x56), KEY_OEM_102);
   EXPECT_EQ(Input::keyCodeOfScan(0x54), 0);
   EXPECT_EQ(Input::scanOfKeyCode(KEY_ESCAPE), 0x01);
   EXPECT_EQ(Input::scanOfKeyCode(KEY_RCONTROL), 0x9D);
}

TEST_F(KeyboardMouseInput, EventsWithoutAGameGoNowhere)
{
   GameInterface* saved = gGame;
   gGame = nullptr;
   press(SDL_SCANCODE_A);
   release(SDL_SCANCODE_A);
   // Put back before take(), so that an event merely held over, not dropped, would still be seen.
   // No check above can leave the test early and skip this line.
   gGame = saved;
   EXPECT_TRUE(take().empty());
}
