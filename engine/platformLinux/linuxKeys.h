// Key tables: SDL's physical keys as the Win32 virtual keys and keyboard scan
// codes the input code is written for, the virtual-key and scan-code tables
// that give the engine's key codes, and the translation of a key with a
// keyboard state into characters (a US keyboard layout).
#pragma once

#include "platform/types.h"

namespace LinuxKeys
{
   // Win32 virtual keys used by name.
   enum VirtualKey : U8
   {
      VK_BACK = 0x08,
      VK_TAB = 0x09,
      VK_CLEAR = 0x0C,
      VK_RETURN = 0x0D,
      VK_SHIFT = 0x10,
      VK_CONTROL = 0x11,
      VK_MENU = 0x12,
      VK_PAUSE = 0x13,
      VK_CAPITAL = 0x14,
      VK_ESCAPE = 0x1B,
      VK_SPACE = 0x20,
      VK_PRIOR = 0x21,
      VK_NEXT = 0x22,
      VK_END = 0x23,
      VK_HOME = 0x24,
      VK_LEFT = 0x25,
      VK_UP = 0x26,
      VK_RIGHT = 0x27,
      VK_DOWN = 0x28,
      VK_SNAPSHOT = 0x2C,
      VK_INSERT = 0x2D,
      VK_DELETE = 0x2E,
      VK_HELP = 0x2F,
      VK_LWIN = 0x5B,
      VK_RWIN = 0x5C,
      VK_APPS = 0x5D,
      VK_NUMPAD0 = 0x60,
      VK_MULTIPLY = 0x6A,
      VK_ADD = 0x6B,
      VK_SEPARATOR = 0x6C,
      VK_SUBTRACT = 0x6D,
      VK_DECIMAL = 0x6E,
      VK_DIVIDE = 0x6F,
      VK_F1 = 0x70,
      VK_F10 = 0x79,
      VK_NUMLOCK = 0x90,
      VK_SCROLL = 0x91,
      VK_LSHIFT = 0xA0,
      VK_RSHIFT = 0xA1,
      VK_LCONTROL = 0xA2,
      VK_RCONTROL = 0xA3,
      VK_LMENU = 0xA4,
      VK_RMENU = 0xA5,
      VK_OEM_1 = 0xBA,
      VK_OEM_PLUS = 0xBB,
      VK_OEM_COMMA = 0xBC,
      VK_OEM_MINUS = 0xBD,
      VK_OEM_PERIOD = 0xBE,
      VK_OEM_2 = 0xBF,
      VK_OEM_3 = 0xC0,
      VK_OEM_4 = 0xDB,
      VK_OEM_5 = 0xDC,
      VK_OEM_6 = 0xDD,
      VK_OEM_7 = 0xDE,
      VK_OEM_102 = 0xE2,
   };

   // One physical key as a Win32 keyboard reports it.
   struct KeyInfo
   {
      U8 virtualKey;   // 0: a key the tables do not know
      U8 scan;         // set-1 scan code without the extended prefix
      bool extended;   // the key's scan code has the 0xE0 prefix
   };

   // The physical key of an SDL scancode; numLock picks the numeric pad's
   // digits (on) or its navigation keys (off).
   KeyInfo keyOfSdlScancode(S32 sdlScancode, bool numLock);
   // The SDL scancode of a device scan code (scan | 0x80 for extended keys),
   // -1 when none.
   S32 sdlScancodeOfScan(U32 scan);

   // Virtual key -> key code (the virtual-key table) and device scan code ->
   // key code (the scan-code table); 0 for keys without one.
   U16 keyCodeOfVirtualKey(U32 virtualKey);
   U16 keyCodeOfScan(U32 scan);
   // The inverse of the scan-code table (the first scan code of a key code).
   U8 scanOfKeyCode(U32 keyCode);
   // The virtual key a device scan code stands for (num lock on).
   U8 virtualKeyOfScan(U32 scan);

   // Translates a virtual key with a keyboard state (256 bytes, bit 7 down,
   // bit 0 toggled) into characters, as the window system's translation
   // does: the number of characters written to out (at most 3), 0 for none.
   S32 translate(U32 virtualKey, const U8* keyState, U16* out);
}
