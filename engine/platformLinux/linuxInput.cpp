// Window-message input: SDL's keyboard, text and mouse events as the window
// messages of a Win32 game window, those messages as input events, the
// engine's keyboard state, the character table, the locked mouse and input
// start-up (see platform/platformInput.h).
#include "platform/platformInput.h"

#include "console/console.h"
#include "game/gameInterface.h"
#include "platform/event.h"
#include "platformLinux/linuxInputManager.h"
#include "platformLinux/linuxKeys.h"
#include "platformLinux/windowMessages.h"
#include "platformLinux/linuxSdl.h"

#include <SDL.h>

#include <cstring>

using namespace LinuxKeys;

namespace
{
   // Keyboard and mouse state shared with the window code.
   U8 gKeyboardState[256];
   bool gCapsLock = false;
   U8 gModifierBits = 0;
   bool gMouseButtonDown[3] = {false, false, false};
   bool gMouseLocked = false;
   SDL_Window* gGameWindow = nullptr;

   // The character table: for key codes 0 to 128, the shifted, plain and
   // AltGr characters.
   struct AsciiEntry
   {
      U16 character;
      U8 deadKey;
      U8 reserved;
   };
   const U32 AsciiTableSize = 129;
   AsciiEntry gAsciiTable[AsciiTableSize][3];   // [code][0 shifted, 1 plain, 2 AltGr]
   bool gAsciiTableBuilt = false;
   // Whether the table was built from the current keyboard layout (SDL's
   // key mapping, known once its video runs) rather than the US layout.
   bool gAsciiTableFromLayout = false;

   // The characters the window system typed with the key being translated
   // (SDL's text input that came with the key press), at most two UTF-16
   // units; and per virtual key the character its last make gave, which
   // its break repeats.
   U16 gTypedUnits[2];
   U32 gTypedCount = 0;
   U16 gCharacterOfKey[256];

   enum
   {
      AsciiShifted = 0,
      AsciiPlain = 1,
      AsciiAltGr = 2,
   };

   bool videoRunning()
   {
      return LinuxSDL::wasInit(SDL_INIT_VIDEO);
   }

   SDL_Window* gameWindow()
   {
      if (gGameWindow)
         return gGameWindow;
      return videoRunning() ? SDL_GetKeyboardFocus() : nullptr;
   }

   void postEvent(const EventHeader* header)
   {
      if (gGame)
         gGame->queueEvent(header);
   }

   void postInput(U16 deviceKind, U16 controlKind, U16 controlCode, U8 action, F32 value, U16 character,
                  U8 modifiers)
   {
      InputEventData event;
      event.deviceIndex = 0;
      event.deviceKind = deviceKind;
      event.controlKind = controlKind;
      event.controlCode = controlCode;
      event.action = action;
      event.value = value;
      event.character = character;
      event.modifiers = modifiers;
      postEvent(&event.header);
   }

   // The cursor is shown while the pointer is outside the client area and
   // hidden inside it (the canvas draws its own).
   void showCursor(bool show)
   {
      if (videoRunning())
         SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
   }

   bool layoutKnown()
   {
      return videoRunning();
   }

   // The numeric pad's keys (codes 70 to 86) type their digits and
   // operators in key events (digits with num lock on), but the table gives
   // them no character, so their key names stay their own ("numpad5", not
   // "5", which would bind the main row's key when read back).
   bool isNumericPadCode(U32 code)
   {
      return code >= KEY_NUMPAD0 && code <= KEY_NUMPADENTER;
   }

   // The character the current layout gives a key without modifiers, from
   // SDL's key mapping: 0 for keys that type none (and for delete).
   U16 layoutPlainCharacter(U32 scan)
   {
      S32 sdl = LinuxKeys::sdlScancodeOfScan(scan);
      if (sdl < 0)
         return 0;
      SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(sdl));
      if ((key & SDLK_SCANCODE_MASK) || key <= 0 || key >= 0xD800 || key == SDLK_DELETE)
         return 0;
      return U16(key);
   }

   // The upper case of a Latin letter; 0 for any other character.
   U16 upperCaseLetter(U16 c)
   {
      if (c >= 'a' && c <= 'z')
         return U16(c - 32);
      if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
         return U16(c - 32);
      return 0;
   }

   void buildAsciiTable()
   {
      std::memset(gAsciiTable, 0, sizeof(gAsciiTable));
      // The current layout's plain characters, where SDL's video runs, and
      // whether they are all the US layout's.
      U16 layout[AsciiTableSize] = {};
      bool fromLayout = layoutKnown();
      bool likeUs = true;
      // First the US layout's characters, as the window system's
      // translation gives them for the virtual key of each scan code.
      for (U32 code = 9; code < AsciiTableSize; code++)
      {
         U8 scan = LinuxKeys::scanOfKeyCode(code);
         if (!scan || isNumericPadCode(code))
            continue;
         U8 vk = LinuxKeys::virtualKeyOfScan(scan);
         if (!vk)
            continue;
         U8 state[256] = {};
         U16 out[3];
         if (LinuxKeys::translate(vk, state, out) > 0)
            gAsciiTable[code][AsciiPlain].character = out[0];
         state[VK_SHIFT] = 0x80;
         if (LinuxKeys::translate(vk, state, out) > 0)
            gAsciiTable[code][AsciiShifted].character = out[0];
         state[VK_SHIFT] = 0;
         state[VK_CONTROL] = 0x80;
         state[VK_MENU] = 0x80;
         if (LinuxKeys::translate(vk, state, out) > 0)
            gAsciiTable[code][AsciiAltGr].character = out[0];
         if (fromLayout)
         {
            layout[code] = layoutPlainCharacter(scan);
            if (layout[code] != gAsciiTable[code][AsciiPlain].character)
               likeUs = false;
         }
      }
      // Another layout: its own plain characters; the shifted ones of its
      // letters; no shifted or AltGr character SDL's mapping cannot tell
      // (keys that type control characters keep theirs).
      if (fromLayout && !likeUs)
         for (U32 code = 9; code < AsciiTableSize; code++)
         {
            U16 plain = layout[code];
            if (gAsciiTable[code][AsciiPlain].character < 0x20 && gAsciiTable[code][AsciiPlain].character != 0)
               continue;
            gAsciiTable[code][AsciiPlain].character = plain;
            gAsciiTable[code][AsciiShifted].character = plain == ' ' ? U16(' ') : upperCaseLetter(plain);
            gAsciiTable[code][AsciiAltGr].character = 0;
         }
      gAsciiTableBuilt = true;
      gAsciiTableFromLayout = fromLayout;
   }

   // Built at input start-up, and again once the layout can be read, after
   // it changed, and when SDL's video (and with it the layout) has gone.
   void ensureAsciiTable()
   {
      if (!gAsciiTableBuilt || gAsciiTableFromLayout != layoutKnown())
         buildAsciiTable();
   }

   // ---- SDL events as window messages

   void pushMessage(U32 message, U64 wParam, S64 lParam)
   {
      WinMessage msg;
      msg.message = message;
      msg.wParam = wParam;
      msg.lParam = lParam;
      WindowMessages::push(msg);
   }

   S64 packPoint(S32 x, S32 y)
   {
      return S64((U32(U16(S16(y))) << 16) | U32(U16(S16(x))));
   }

   U64 mouseKeyFlags(U32 buttons)
   {
      U64 flags = 0;
      if (buttons & SDL_BUTTON_LMASK)
         flags |= 0x0001;
      if (buttons & SDL_BUTTON_RMASK)
         flags |= 0x0002;
      if (gKeyboardState[VK_SHIFT] & 0x80)
         flags |= 0x0004;
      if (gKeyboardState[VK_CONTROL] & 0x80)
         flags |= 0x0008;
      if (buttons & SDL_BUTTON_MMASK)
         flags |= 0x0010;
      return flags;
   }

   void queueText(const char* text);

   bool queueKey(const SDL_KeyboardEvent& key)
   {
      bool numLock = (key.keysym.mod & KMOD_NUM) != 0;
      KeyInfo info = keyOfSdlScancode(key.keysym.scancode, numLock);
      if (!info.virtualKey)
         return false;
      bool down = key.type == SDL_KEYDOWN;
      bool altDown = (gKeyboardState[VK_MENU] & 0x80) != 0 || (down && info.virtualKey == VK_MENU);
      bool controlDown = (gKeyboardState[VK_CONTROL] & 0x80) != 0;
      // Alt without control, and F10, make system keys.
      bool system = (altDown && !controlDown) || info.virtualKey == VK_F10;
      U32 message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);

      U32 lParam = 1;   // repeat count
      lParam |= U32(info.scan) << 16;
      if (info.extended)
         lParam |= 1u << 24;
      if (altDown)
         lParam |= 1u << 29;
      if (!down || key.repeat)
         lParam |= 1u << 30;
      if (!down)
         lParam |= 1u << 31;
      pushMessage(message, info.virtualKey, S64(lParam));
      // The text the layout typed with this press (dead keys, AltGr and
      // compose included) follows the key in SDL's queue: its character
      // messages follow the key message, as the window system's translation
      // would post them.
      SDL_Event next;
      if (down && videoRunning() &&
          SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
          next.type == SDL_TEXTINPUT &&
          SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
         queueText(next.text.text);
      return true;
   }

   // Typed text as character messages, one per UTF-16 unit.
   void queueText(const char* text)
   {
      const U8* p = reinterpret_cast<const U8*>(text);
      while (*p)
      {
         U32 c = *p++;
         U32 extra = 0;
         if (c >= 0xF0)
         {
            c &= 0x07;
            extra = 3;
         }
         else if (c >= 0xE0)
         {
            c &= 0x0F;
            extra = 2;
         }
         else if (c >= 0xC0)
         {
            c &= 0x1F;
            extra = 1;
         }
         else if (c >= 0x80)
            continue;   // a stray continuation byte
         for (; extra > 0 && (*p & 0xC0) == 0x80; extra--)
            c = (c << 6) | (*p++ & 0x3F);
         if (extra > 0)
            continue;
         if (c >= 0x10000)
         {
            c -= 0x10000;
            pushMessage(WM_CHAR, 0xD800 + (c >> 10), 1);
            pushMessage(WM_CHAR, 0xDC00 + (c & 0x3FF), 1);
         }
         else
            pushMessage(WM_CHAR, c, 1);
      }
   }

   // ---- window messages as events

   void translateMessage(const WinMessage& msg)
   {
      if (!Input::directInputOwnsMouse())
      {
         switch (msg.message)
         {
         case WM_NCMOUSEMOVE:
            showCursor(true);
            break;
         case WM_MOUSEMOVE:
            showCursor(false);
            if (!gMouseLocked)
            {
               MouseMoveEventData event;
               event.x = S16(U16(msg.lParam & 0xFFFF));
               event.y = S16(U16((msg.lParam >> 16) & 0xFFFF));
               event.modifiers = gModifierBits;
               postEvent(&event.header);
            }
            break;
         case WM_LBUTTONDOWN: Platform::postMouseButton(SI_MAKE, KEY_BUTTON0); break;
         case WM_LBUTTONUP: Platform::postMouseButton(SI_BREAK, KEY_BUTTON0); break;
         case WM_RBUTTONDOWN: Platform::postMouseButton(SI_MAKE, KEY_BUTTON0 + 1); break;
         case WM_RBUTTONUP: Platform::postMouseButton(SI_BREAK, KEY_BUTTON0 + 1); break;
         case WM_MBUTTONDOWN: Platform::postMouseButton(SI_MAKE, KEY_BUTTON0 + 2); break;
         case WM_MBUTTONUP: Platform::postMouseButton(SI_BREAK, KEY_BUTTON0 + 2); break;
         case WM_MOUSEWHEEL: Platform::postMouseWheel(S16(U16((msg.wParam >> 16) & 0xFFFF))); break;
         default: break;
         }
      }
      if (!Input::directInputOwnsKeyboard())
      {
         switch (msg.message)
         {
         case WM_KEYDOWN:
         case WM_KEYUP:
         case WM_SYSKEYDOWN:
         case WM_SYSKEYUP:
            Platform::postKeyEvent(U32(msg.lParam), U32(msg.wParam), msg.message);
            break;
         default: break;
         }
      }
   }

   // The characters a key press or release types (at most 3 in out; the
   // count). The layout's text that came with the press gives them, and the
   // release repeats the press's character. Without such text the US
   // translation stands where no layout is known (no video); with a
   // layout, only its control characters do (backspace, return, control
   // with a letter of that layout), since a key that typed no text (a dead
   // key) types nothing.
   S32 keyCharacters(U32 virtualKey, U32 scan, bool make, U16* out)
   {
      if (make && gTypedCount > 0)
      {
         for (U32 i = 0; i < gTypedCount; i++)
            out[i] = gTypedUnits[i];
         gCharacterOfKey[virtualKey] = gTypedUnits[gTypedCount - 1];
         return S32(gTypedCount);
      }
      if (!make && gCharacterOfKey[virtualKey])
      {
         out[0] = gCharacterOfKey[virtualKey];
         gCharacterOfKey[virtualKey] = 0;
         return 1;
      }
      if (!layoutKnown())
         return LinuxKeys::translate(virtualKey, gKeyboardState, out);
      S32 count = LinuxKeys::translate(virtualKey, gKeyboardState, out);
      if (count <= 0 || out[0] >= 0x20)
         return 0;
      // Control with a letter: the control character of the letter the
      // layout puts on that key.
      if (virtualKey >= 'A' && virtualKey <= 'Z')
      {
         U16 letter = layoutPlainCharacter(scan);
         if (letter < 'a' || letter > 'z')
            return 0;
         out[0] = U16(letter - 'a' + 1);
      }
      if (make)
         gCharacterOfKey[virtualKey] = out[0];
      return 1;
   }

   // Virtual keys whose key code comes from the virtual-key table; the
   // others go by their scan code.
   bool keyByVirtualKey(U32 vk)
   {
      return (vk >= 8 && vk <= 18) || vk == 27 || (vk >= 32 && vk <= 46) || (vk >= 48 && vk <= 57) ||
             (vk >= 65 && vk <= 90) || (vk >= 112 && vk <= 123) ||
             // Pause and num lock share one scan code on this keyboard.
             vk == VK_PAUSE || vk == VK_NUMLOCK;
   }
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void Input::startUp()
{
   Con::print("Input Init:");
   InputManagerControl::startUp();
   buildAsciiTable();
   Con::print("%s", "");
}

void Input::shutDown()
{
   InputManagerControl::shutDown();
}

// ---------------------------------------------------------------------------
// Characters

U16 Input::getAscii(U32 keyCode, U32 kind)
{
   if (keyCode >= AsciiTableSize)
      return 0;
   ensureAsciiTable();
   switch (kind)
   {
   case 0: return gAsciiTable[keyCode][AsciiPlain].character;
   case 1: return gAsciiTable[keyCode][AsciiShifted].character;
   case 2: return gAsciiTable[keyCode][AsciiAltGr].character;
   default: return 0;
   }
}

U16 Input::getKeyCode(U16 character)
{
   ensureAsciiTable();
   static const U32 order[3] = {AsciiPlain, AsciiShifted, AsciiAltGr};
   for (U32 kind : order)
      for (U32 code = 9; code < AsciiTableSize; code++)
         if (gAsciiTable[code][kind].character == character)
            return U16(code);
   return 0;
}

U16 Input::keyCodeOfScan(U32 scan)
{
   return LinuxKeys::keyCodeOfScan(scan);
}

U8 Input::scanOfKeyCode(U32 keyCode)
{
   return LinuxKeys::scanOfKeyCode(keyCode);
}

void Input::warpCursor(S32 x, S32 y)
{
   SDL_Window* window = gameWindow();
   if (window)
      SDL_WarpMouseInWindow(window, x, y);
}

// ---------------------------------------------------------------------------
// Shared state

void Input::setMouseLocked(bool locked)
{
   gMouseLocked = locked;
}

bool Input::isMouseLocked()
{
   return gMouseLocked;
}

bool Input::isMouseButtonDown(U32 button)
{
   return button < 3 && gMouseButtonDown[button];
}

U8* Input::keyboardState()
{
   return gKeyboardState;
}

bool Input::isCapsLockOn()
{
   return gCapsLock;
}

void Input::setGameWindow(SDL_Window* window)
{
   gGameWindow = window;
}

SDL_Window* Input::getGameWindow()
{
   return gGameWindow;
}

U8 Platform::getModifierBits()
{
   return gModifierBits;
}

void Platform::setModifierBits(U8 bits)
{
   gModifierBits = bits;
}

void Platform::resetKeyboardState()
{
   std::memset(gKeyboardState, 0, sizeof(gKeyboardState));
   std::memset(gCharacterOfKey, 0, sizeof(gCharacterOfKey));
   for (bool& down : gMouseButtonDown)
      down = false;
   gCapsLock = videoRunning() && (SDL_GetModState() & KMOD_CAPS) != 0;
   if (gCapsLock)
      gKeyboardState[VK_CAPITAL] |= 0x01;
}

// ---------------------------------------------------------------------------
// The pump's side

bool Input::queueSdlInputEvent(const SDL_Event& event)
{
   switch (event.type)
   {
   case SDL_KEYDOWN:
   case SDL_KEYUP:
      return queueKey(event.key);
   case SDL_TEXTINPUT:
      queueText(event.text.text);
      return true;
   case SDL_KEYMAPCHANGED:
      // Another layout: the character table is built anew when next used.
      gAsciiTableBuilt = false;
      return false;
   case SDL_MOUSEMOTION:
      pushMessage(WM_MOUSEMOVE, mouseKeyFlags(event.motion.state), packPoint(event.motion.x, event.motion.y));
      return true;
   case SDL_MOUSEBUTTONDOWN:
   case SDL_MOUSEBUTTONUP:
   {
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      U32 message;
      switch (event.button.button)
      {
      case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
      case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
      case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
      default: return false;
      }
      // The game window's class asks for no double-click messages: every
      // press is a button-down message.
      U32 buttons = videoRunning() ? SDL_GetMouseState(nullptr, nullptr) : 0;
      pushMessage(message, mouseKeyFlags(buttons), packPoint(event.button.x, event.button.y));
      return true;
   }
   case SDL_MOUSEWHEEL:
   {
      F32 notches = event.wheel.preciseY;
      if (notches == 0.0f)
         notches = F32(event.wheel.y);
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
         notches = -notches;
      S32 mouseX = 0, mouseY = 0;
      if (videoRunning())
         SDL_GetGlobalMouseState(&mouseX, &mouseY);
      S64 point = packPoint(mouseX, mouseY);
      // Whole notches as one message each; a fraction as one smaller turn.
      S32 whole = S32(notches);
      S32 step = whole < 0 ? -1 : 1;
      for (S32 i = 0; i != whole; i += step)
         pushMessage(WM_MOUSEWHEEL, U64(U16(S16(120 * step))) << 16, point);
      S32 rest = S32(F32(notches - F32(whole)) * 120.0f);
      if (rest != 0)
         pushMessage(WM_MOUSEWHEEL, U64(U16(S16(rest))) << 16, point);
      return true;
   }
   case SDL_WINDOWEVENT:
      // Leaving the client area: the window system's pointer shows again.
      if (event.window.event == SDL_WINDOWEVENT_LEAVE)
      {
         pushMessage(WM_NCMOUSEMOVE, 0, 0);
         return true;
      }
      return false;
   default:
      return false;
   }
}

void Input::translateQueuedMessages()
{
   Platform::translateQueuedInput();
}

void Platform::translateQueuedInput()
{
   WinMessage msg;
   while (WindowMessages::pop(msg))
   {
      // The character messages right after a key press are the characters
      // it typed; character messages alone post nothing.
      gTypedCount = 0;
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
      {
         WinMessage next;
         while (WindowMessages::peek(next) && (next.message == WM_CHAR || next.message == WM_SYSCHAR))
         {
            WindowMessages::pop(next);
            if (gTypedCount < 2)
               gTypedUnits[gTypedCount++] = U16(next.wParam);
         }
      }
      translateMessage(msg);
      gTypedCount = 0;
   }
}

// ---------------------------------------------------------------------------
// Events

void Platform::postKeyEvent(U32 lParam, U32 virtualKey, U32 message)
{
   U32 scan = (lParam >> 16) & 0xFF;
   bool extended = (lParam & (1u << 24)) != 0;
   bool previouslyDown = (lParam & (1u << 30)) != 0;
   virtualKey &= 0xFF;

   // Extended keys carry bit 7 in the device's scan constants.
   U16 keyCode = keyByVirtualKey(virtualKey) ? LinuxKeys::keyCodeOfVirtualKey(virtualKey)
                                             : LinuxKeys::keyCodeOfScan(scan | (extended ? 0x80u : 0u));
   bool make = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
   U16 baseCode = keyCode;

   switch (keyCode)
   {
   case KEY_RETURN:
      if (extended)
         keyCode = KEY_NUMPADENTER;
      break;
   case KEY_CONTROL: keyCode = extended ? KEY_RCONTROL : KEY_LCONTROL; break;
   case KEY_ALT: keyCode = extended ? KEY_RALT : KEY_LALT; break;
   case KEY_SHIFT: keyCode = scan == 0x36 ? KEY_RSHIFT : KEY_LSHIFT; break;
   default: break;
   }

   U8 modifiers = gModifierBits;
   U8 bit = 0;
   switch (keyCode)
   {
   case KEY_LCONTROL: bit = SI_LCTRL; break;
   case KEY_RCONTROL: bit = SI_RCTRL; break;
   case KEY_LALT: bit = SI_LALT; break;
   case KEY_RALT: bit = SI_RALT; break;
   case KEY_LSHIFT: bit = SI_LSHIFT; break;
   case KEY_RSHIFT: bit = SI_RSHIFT; break;
   default: break;
   }
   if (bit)
   {
      if (make)
         gModifierBits |= bit;
      else
         gModifierBits &= U8(~bit);
      modifiers = 0;
   }

   if (make)
   {
      if (baseCode == KEY_CAPSLOCK)
      {
         gCapsLock = !gCapsLock;
         if (gCapsLock)
            gKeyboardState[virtualKey] |= 0x01;
         else
            gKeyboardState[virtualKey] &= U8(~0x01);
      }
      gKeyboardState[virtualKey] |= 0x80;
   }
   else
      gKeyboardState[virtualKey] &= U8(~0x80);

   U16 chars[3] = {0, 0, 0};
   S32 count = keyCharacters(virtualKey, scan, make, chars);
   U16 character = 0;
   if (count >= 2)
      character = chars[1];
   else if (count == 1 || count < 0)
      character = chars[0];

   postInput(KeyboardDeviceKind, SI_KEY, keyCode, make ? (previouslyDown ? SI_REPEAT : SI_MAKE) : SI_BREAK,
             make ? 1.0f : 0.0f, character, modifiers);
}

void Platform::postMouseButton(U8 action, U16 button)
{
   Platform::pollLockedMouse();
   if (!gMouseLocked && videoRunning())
      SDL_CaptureMouse(action == SI_MAKE ? SDL_TRUE : SDL_FALSE);
   if (button >= KEY_BUTTON0 && button <= KEY_BUTTON0 + 2)
      gMouseButtonDown[button - KEY_BUTTON0] = action == SI_MAKE;
   postInput(MouseDeviceKind, SI_BUTTON, button, action, action == SI_MAKE ? 1.0f : 0.0f, 0, gModifierBits);
}

void Platform::postMouseWheel(S32 delta)
{
   if (delta >= 120 || delta <= -120)
      postInput(MouseDeviceKind, SI_ZAXIS, 0, SI_MOVE, F32(delta), 0, gModifierBits);
}

void Platform::pollLockedMouse()
{
   if (!gMouseLocked)
      return;
   // Only while the game window is the active one.
   SDL_Window* window = gameWindow();
   if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS))
      return;
   S32 cursorX = 0, cursorY = 0;
   SDL_GetGlobalMouseState(&cursorX, &cursorY);
   S32 left = 0, top = 0, width = 0, height = 0;
   SDL_GetWindowPosition(window, &left, &top);
   SDL_GetWindowSize(window, &width, &height);
   S32 centreX = (left + left + width) / 2;
   S32 centreY = (top + top + height) / 2;
   bool moved = false;
   if (cursorX != centreX)
   {
      postInput(MouseDeviceKind, SI_XAXIS, 0, SI_MOVE, F32(cursorX - centreX), 0, gModifierBits);
      moved = true;
   }
   if (cursorY != centreY)
   {
      postInput(MouseDeviceKind, SI_YAXIS, 0, SI_MOVE, F32(cursorY - centreY), 0, gModifierBits);
      moved = true;
   }
   if (moved)
      SDL_WarpMouseInWindow(window, centreX - left, centreY - top);
}
