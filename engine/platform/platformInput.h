// Keyboard, mouse and joystick input.
//
// Window-message input: the game window's key and mouse messages (queued by
// the window code, see platformLinux/windowMessages.h) become input and
// mouse-move events for the game object, with the engine's own view of the
// keyboard (key states, caps lock, modifier bits) and of the mouse buttons.
//
// Direct input: while the game window is active and $enableDirectInput is
// true, the input manager's devices (keyboard, mouse, joysticks and game pads,
// read through SDL) take over; they post events with the same key codes.
#pragma once

#include "platform/types.h"

struct SDL_Window;
class InputManager;

// Key codes shared by window-message input, the input devices and the action
// maps (names in sim/actionMap.cpp).
enum KeyCodes : U16
{
   KEY_NULL = 0,
   KEY_BACKSPACE = 1,
   KEY_TAB = 2,
   KEY_RETURN = 3,
   KEY_CONTROL = 4,
   KEY_ALT = 5,
   KEY_SHIFT = 6,
   KEY_PAUSE = 7,
   KEY_CAPSLOCK = 8,
   KEY_ESCAPE = 9,
   KEY_SPACE = 10,
   KEY_PAGE_DOWN = 11,
   KEY_PAGE_UP = 12,
   KEY_END = 13,
   KEY_HOME = 14,
   KEY_LEFT = 15,
   KEY_UP = 16,
   KEY_RIGHT = 17,
   KEY_DOWN = 18,
   KEY_PRINT = 19,
   KEY_INSERT = 20,
   KEY_DELETE = 21,
   KEY_HELP = 22,
   KEY_0 = 23,
   KEY_A = 33,
   KEY_Z = 58,
   KEY_TILDE = 59,
   KEY_NUMPAD0 = 70,
   KEY_NUMPADENTER = 86,
   KEY_F1 = 87,
   KEY_NUMLOCK = 111,
   KEY_SCROLLLOCK = 112,
   KEY_LCONTROL = 113,
   KEY_RCONTROL = 114,
   KEY_LALT = 115,
   KEY_RALT = 116,
   KEY_LSHIFT = 117,
   KEY_RSHIFT = 118,
   KEY_WIN_LWINDOW = 119,
   KEY_WIN_RWINDOW = 120,
   KEY_WIN_APPS = 121,
   KEY_OEM_102 = 128,
   KEY_OPTION = 144,
   KEY_LOPT = 145,
   KEY_ROPT = 146,

   KEY_BUTTON0 = 256,   // mouse left; 257 right, 258 middle, up to 287
   KEY_ANYKEY = 0xFFFE,
};

// Axis and POV codes of joystick events (the control codes of POV events and
// the codes the action maps bind).
enum InputObjectCodes : U16
{
   SI_XPOV = 516,
   SI_YPOV = 517,
   SI_UPOV = 518,
   SI_DPOV = 519,
   SI_LPOV = 520,
   SI_RPOV = 521,
   SI_XPOV2 = 530,
   SI_YPOV2 = 531,
   SI_UPOV2 = 532,
   SI_DPOV2 = 533,
   SI_LPOV2 = 534,
   SI_RPOV2 = 535,
};

namespace Input
{
   // ---- start-up and shutdown (platform start-up and shutdown)
   // Prints "Input Init:", creates and enables the input manager and builds
   // the character table.
   void startUp();
   // Disables and deletes the input manager.
   void shutDown();

   // ---- characters of keys
   // kind 0: the plain character, 1 shifted, 2 with control and alt (AltGr);
   // 0 for codes of 129 and more or another kind.
   U16 getAscii(U32 keyCode, U32 kind);
   // The first key code 9 to 128 producing the character (plain, then
   // shifted, then AltGr), else 0.
   U16 getKeyCode(U16 character);
   // The key code of a keyboard scan code (the devices' key constants, 0 to
   // 255; bit 7 marks the extended keys); 0 when the key has none.
   U16 keyCodeOfScan(U32 scan);
   // The scan code of a key code; 0 when it has none.
   U8 scanOfKeyCode(U32 keyCode);

   // Moves the system cursor to a point of the game window's client area.
   void warpCursor(S32 x, S32 y);

   // ---- direct input
   // Makes direct input live when $enableDirectInput is true and it is not
   // live yet (window activation and the script function
   // activateDirectInput).
   void activateDirectInput();
   // Lets the devices go while direct input is live (window deactivation,
   // suspended game input and the script function deactivateDirectInput).
   void deactivateDirectInput();
   bool isDirectInputLive();
   // The last step of the platform step: every acquired device reads.
   void pollDevices();
   // The input manager's enabled state, for the display hooks.
   bool isManagerEnabled();
   void enableManager();
   void disableManager();
   // The input manager, null when there is none.
   InputManager* getManager();
   // True when direct input owns the keyboard (mouse): the manager exists
   // and its keyboard (mouse) is active. Window messages of that kind are
   // then ignored.
   bool directInputOwnsKeyboard();
   bool directInputOwnsMouse();

   // ---- state the window code shares
   // The mouse lock (the window code's Platform::setMouseLock keeps it).
   void setMouseLocked(bool locked);
   bool isMouseLocked();
   // Whether a mouse button (0 left, 1 right, 2 middle) is down.
   bool isMouseButtonDown(U32 button);
   // The keyboard state, one byte per virtual key (bit 7 down, bit 0
   // toggled), 256 bytes.
   U8* keyboardState();
   bool isCapsLockOn();
   // The game window the locked mouse is held in and the cursor warped to;
   // null: the window that has the keyboard focus.
   void setGameWindow(SDL_Window* window);
   SDL_Window* getGameWindow();
}

namespace Platform
{
   // Turns every queued window message into events (after each dispatched
   // message).
   void translateQueuedInput();
   // One key message: lParam with its scan code and flags, the virtual key
   // and the message kind.
   void postKeyEvent(U32 lParam, U32 virtualKey, U32 message);
   // A mouse button make (1) or break (2) of button 256 to 258.
   void postMouseButton(U8 action, U16 button);
   // A wheel turn; one notch is 120.
   void postMouseWheel(S32 delta);
   // While the mouse is locked: its movement away from the window's centre
   // as x and y axis events, and the cursor back to the centre.
   void pollLockedMouse();
   // The current modifier bits (InputEventData::modifiers).
   U8 getModifierBits();
   void setModifierBits(U8 bits);
   // Clears the keyboard state and the mouse-button flags and reads caps lock.
   void resetKeyboardState();
}
