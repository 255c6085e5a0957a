// Key tables and key translation (see linuxKeys.h).
#include "platformLinux/linuxKeys.h"

#include <SDL.h>

namespace LinuxKeys
{
   namespace
   {
      // One physical key in both worlds: SDL's scancode on one side, the Win32 virtual key and
      // scan code on the other. The rows serve two purposes: keyOfSdlScancode searches them
      // directly, and the Tables constructor turns them round into lookups by device scan code.
      // Where two rows share a scan code, the earlier one wins the reverse lookup, so the order of
      // the rows matters.
      struct SdlKeyRow
      {
         // An SDL_SCANCODE_ value, the search key of keyOfSdlScancode.
         S32 sdl;
         // Modifiers hold the side-neutral key: both control keys are VK_CONTROL here, and only
         // the scan code or the extended flag tells left from right. Numeric pad keys hold their
         // meaning with num lock on.
         U8 virtualKey;
         // The scan code without the extended bit, so two keys can share it: 0x1C is the main
         // Enter key and, with the flag set, the numeric pad's. Zero means the key has none, and
         // it is then left out of the lookups by scan.
         U8 scan;
         // Kept apart from scan as window messages do; deviceScan folds it into bit 7.
         bool extended;
      };

      // SDL's physical keys (USB usage) as a Win32 keyboard reports them.
      const SdlKeyRow sSdlKeys[] = {
         {SDL_SCANCODE_A, 'A', 0x1E, false}, {SDL_SCANCODE_B, 'B', 0x30, false},
         {SDL_SCANCODE_C, 'C', 0x2E, false}, {SDL_SCANCODE_D, 'D', 0x20, false},
         {SDL_SCANCODE_E, 'E', 0x12, false}, {SDL_SCANCODE_F, 'F', 0x21, false},
         {SDL_SCANCODE_G, 'G', 0x22, false}, {SDL_SCANCODE_H, 'H', 0x23, false},
         {SDL_SCANCODE_I, 'I', 0x17, false}, {SDL_SCANCODE_J, 'J', 0x24, false},
         {SDL_SCANCODE_K, 'K', 0x25, false}, {SDL_SCANCODE_L, 'L', 0x26, false},
         {SDL_SCANCODE_M, 'M', 0x32, false}, {SDL_SCANCODE_N, 'N', 0x31, false},
         {SDL_SCANCODE_O, 'O', 0x18, false}, {SDL_SCANCODE_P, 'P', 0x19, false},
         {SDL_SCANCODE_Q, 'Q', 0x10, false}, {SDL_SCANCODE_R, 'R', 0x13, false},
         {SDL_SCANCODE_S, 'S', 0x1F, false}, {SDL_SCANCODE_T, 'T', 0x14, false},
         {SDL_SCANCODE_U, 'U', 0x16, false}, {SDL_SCANCODE_V, 'V', 0x2F, false},
         {SDL_SCANCODE_W, 'W', 0x11, false}, {SDL_SCANCODE_X, 'X', 0x2D, false},
         {SDL_SCANCODE_Y, 'Y', 0x15, false}, {SDL_SCANCODE_Z, 'Z', 0x2C, false},
         {SDL_SCANCODE_1, '1', 0x02, false}, {SDL_SCANCODE_2, '2', 0x03, false},
         {SDL_SCANCODE_3, '3', 0x04, false}, {SDL_SCANCODE_4, '4', 0x05, false},
         {SDL_SCANCODE_5, '5', 0x06, false}, {SDL_SCANCODE_6, '6', 0x07, false},
         {SDL_SCANCODE_7, '7', 0x08, false}, {SDL_SCANCODE_8, '8', 0x09, false},
         {SDL_SCANCODE_9, '9', 0x0A, false}, {SDL_SCANCODE_0, '0', 0x0B, false},
         {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},
         {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
         {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},
         {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
         {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
         {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
         {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false},
         {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
         {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
         {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
         {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false},
         {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
         {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false},
         {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
         {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false},
         {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
         {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},
         {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
         {SDL_SCANCODE_F1, 0x70, 0x3B, false}, {SDL_SCANCODE_F2, 0x71, 0x3C, false},
         {SDL_SCANCODE_F3, 0x72, 0x3D, false}, {SDL_SCANCODE_F4, 0x73, 0x3E, false},
         {SDL_SCANCODE_F5, 0x74, 0x3F, false}, {SDL_SCANCODE_F6, 0x75, 0x40, false},
         {SDL_SCANCODE_F7, 0x76, 0x41, false}, {SDL_SCANCODE_F8, 0x77, 0x42, false},
         {SDL_SCANCODE_F9, 0x78, 0x43, false}, {SDL_SCANCODE_F10, 0x79, 0x44, false},
         {SDL_SCANCODE_F11, 0x7A, 0x57, false}, {SDL_SCANCODE_F12, 0x7B, 0x58, false},
         {SDL_SCANCODE_F13, 0x7C, 0x64, false}, {SDL_SCANCODE_F14, 0x7D, 0x65, false},
         {SDL_SCANCODE_F15, 0x7E, 0x66, false}, {SDL_SCANCODE_F16, 0x7F, 0x67, false},
         {SDL_SCANCODE_F17, 0x80, 0x68, false}, {SDL_SCANCODE_F18, 0x81, 0x69, false},
         {SDL_SCANCODE_F19, 0x82, 0x6A, false}, {SDL_SCANCODE_F20, 0x83, 0x6B, false},
         {SDL_SCANCODE_F21, 0x84, 0x6C, false}, {SDL_SCANCODE_F22, 0x85, 0x6D, false},
         {SDL_SCANCODE_F23, 0x86, 0x6E, false}, {SDL_SCANCODE_F24, 0x87, 0x76, false},
         {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
         {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
         {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
         {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
         {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},
         {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
         {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},
         {SDL_SCANCODE_END, VK_END, 0x4F, true},
         {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},
         {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
         {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},
         {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
         {SDL_SCANCODE_UP, VK_UP, 0x48, true},
         {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
         {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true},
         {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
         {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false},
         {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
         {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
         {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F, false},
         {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50, false},
         {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51, false},
         {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B, false},
         {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C, false},
         {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D, false},
         {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47, false},
         {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48, false},
         {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49, false},
         {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false},
         {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false},
         {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR, 0x33, true},
         {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
         {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true},
         {SDL_SCANCODE_HELP, VK_HELP, 0x00, false},
         {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false},
         {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false},
         {SDL_SCANCODE_LALT, VK_MENU, 0x38, false},
         {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},
         {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
         {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false},
         {SDL_SCANCODE_RALT, VK_MENU, 0x38, true},
         {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
      };

      // With num lock off the numeric pad's keys are navigation keys.
      U8 numpadNavigationKey(S32 sdl)
      {
         // Only the digits and the period change with num lock. Zero tells the caller to keep the
         // row's own key, as for the pad's Enter or its operators.
         switch (sdl)
         {
         case SDL_SCANCODE_KP_1: return VK_END;
         case SDL_SCANCODE_KP_2: return VK_DOWN;
         case SDL_SCANCODE_KP_3: return VK_NEXT;
         case SDL_SCANCODE_KP_4: return VK_LEFT;
         case SDL_SCANCODE_KP_5: return VK_CLEAR;
         case SDL_SCANCODE_KP_6: return VK_RIGHT;
         case SDL_SCANCODE_KP_7: return VK_HOME;
         case SDL_SCANCODE_KP_8: return VK_UP;
         case SDL_SCANCODE_KP_9: return VK_PRIOR;
         case SDL_SCANCODE_KP_0: return VK_INSERT;
         case SDL_SCANCODE_KP_PERIOD: return VK_DELETE;
         default: return 0;
         }
      }

      // Lookups built once from the rows and from two lists of key codes. Each array has 256
      // entries, so the accessors below check the range before indexing. Zero means "no entry",
      // except in sdlByScan, which uses -1.
      struct Tables
      {
         // Virtual key to key code. Side-neutral modifiers have codes of their own (4 to 6), apart
         // from the left and right ones (113 to 118).
         U16 byVirtualKey[256] = {};
         // Device scan code, with bit 7 for extended keys, to key code. It can tell more than the
         // virtual key: 0x9C, the pad's Enter, gives 86, while VK_RETURN gives 3 for both Enter
         // keys.
         U16 byScan[256] = {};
         // The inverse of byScan. Codes that no scan row yields stay 0, such as the side-neutral
         // modifiers 4 to 6.
         U8 scanByKeyCode[256] = {};
         // Device scan code to the row's virtual key, so modifiers come out side-neutral and pad
         // keys as with num lock on.
         U8 virtualKeyByScan[256] = {};
         // Device scan code to SDL scancode, or -1 where no row has that scan.
         S16 sdlByScan[256] = {};

         Tables()
         {
            // Virtual keys.
            byVirtualKey[VK_BACK] = 1;
            byVirtualKey[VK_TAB] = 2;
            byVirtualKey[VK_RETURN] = 3;
            byVirtualKey[VK_CONTROL] = 4;
            byVirtualKey[VK_MENU] = 5;
            byVirtualKey[VK_SHIFT] = 6;
            byVirtualKey[VK_PAUSE] = 7;
            byVirtualKey[VK_CAPITAL] = 8;
            byVirtualKey[VK_ESCAPE] = 9;
            byVirtualKey[VK_SPACE] = 10;
            byVirtualKey[VK_PRIOR] = 12;
            byVirtualKey[VK_NEXT] = 11;
            byVirtualKey[VK_END] = 13;
            byVirtualKey[VK_HOME] = 14;
            byVirtualKey[VK_LEFT] = 15;
            byVirtualKey[VK_UP] = 16;
            byVirtualKey[VK_RIGHT] = 17;
            byVirtualKey[VK_DOWN] = 18;
            byVirtualKey[VK_SNAPSHOT] = 19;
            byVirtualKey[VK_INSERT] = 20;
            byVirtualKey[VK_DELETE] = 21;
            byVirtualKey[VK_HELP] = 22;
            // The digits run from 23 to 32 and the pad digits from 70 to 79; '7', for example,
            // gets 30 and VK_NUMPAD7 gets 77. The scan rows below must give the same numbers (0x08
            // gives 30, 0x47 gives 77), or one key would have two codes depending on the route.
            for (U32 i = 0; i < 10; i++)
            {
               byVirtualKey['0' + i] = U16(23 + i);
               byVirtualKey[VK_NUMPAD0 + i] = U16(70 + i);
            }
            // Letters run from 33 for A to 58 for Z. The scan rows follow the keyboard's layout
            // instead, so their codes look shuffled: 0x10 is Q, hence 49.
            for (U32 i = 0; i < 26; i++)
               byVirtualKey['A' + i] = U16(33 + i);
            byVirtualKey[VK_LWIN] = 119;
            byVirtualKey[VK_RWIN] = 120;
            byVirtualKey[VK_APPS] = 121;
            // Relies on the Win32 order multiply, add, separator, subtract, decimal, divide,
            // giving 80 to 85 in turn. Code 86, the pad's Enter, has no virtual key of its own and
            // comes only from scan 0x9C.
            for (U32 i = 0; i < 6; i++)
               byVirtualKey[VK_MULTIPLY + i] = U16(80 + i);
            // F1 to F24 become 87 to 110. The scan rows stop at F15 (0x66, code 101), so the later
            // function keys get a code by virtual key only.
            for (U32 i = 0; i < 24; i++)
               byVirtualKey[VK_F1 + i] = U16(87 + i);
            byVirtualKey[VK_NUMLOCK] = 111;
            byVirtualKey[VK_SCROLL] = 112;
            // The sided modifiers match what the scan rows give: 0x2A and VK_LSHIFT both yield
            // 117, whereas plain VK_SHIFT yields 6.
            byVirtualKey[VK_LSHIFT] = 117;
            byVirtualKey[VK_RSHIFT] = 118;
            byVirtualKey[VK_LCONTROL] = 113;
            byVirtualKey[VK_RCONTROL] = 114;
            byVirtualKey[VK_LMENU] = 115;
            byVirtualKey[VK_RMENU] = 116;
            byVirtualKey[VK_OEM_1] = 65;
            byVirtualKey[VK_OEM_PLUS] = 61;
            byVirtualKey[VK_OEM_COMMA] = 67;
            byVirtualKey[VK_OEM_MINUS] = 60;
            byVirtualKey[VK_OEM_PERIOD] = 68;
            byVirtualKey[VK_OEM_2] = 69;
            byVirtualKey[VK_OEM_3] = 59;
            byVirtualKey[VK_OEM_4] = 62;
            byVirtualKey[VK_OEM_5] = 64;
            byVirtualKey[VK_OEM_6] = 63;
            byVirtualKey[VK_OEM_7] = 66;
            byVirtualKey[VK_OEM_102] = 128;

            // Device scan codes (extended keys with bit 7).
            static const U8 scanRows[][2] = {
               {0x01, 9},   {0x02, 24},  {0x03, 25},  {0x04, 26},  {0x05, 27},  {0x06, 28},  {0x07, 29},
               {0x08, 30},  {0x09, 31},  {0x0A, 32},  {0x0B, 23},  {0x0C, 60},  {0x0D, 61},  {0x0E, 1},
               {0x0F, 2},   {0x10, 49},  {0x11, 55},  {0x12, 37},  {0x13, 50},  {0x14, 52},  {0x15, 57},
               {0x16, 53},  {0x17, 41},  {0x18, 47},  {0x19, 48},  {0x1A, 62},  {0x1B, 63},  {0x1C, 3},
               {0x1D, 113}, {0x1E, 33},  {0x1F, 51},  {0x20, 36},  {0x21, 38},  {0x22, 39},  {0x23, 40},
               {0x24, 42},  {0x25, 43},  {0x26, 44},  {0x27, 65},  {0x28, 66},  {0x29, 59},  {0x2A, 117},
               {0x2B, 64},  {0x2C, 58},  {0x2D, 56},  {0x2E, 35},  {0x2F, 54},  {0x30, 34},  {0x31, 46},
               {0x32, 45},  {0x33, 67},  {0x34, 68},  {0x35, 69},  {0x36, 118}, {0x37, 80},  {0x38, 115},
               {0x39, 10},  {0x3A, 8},   {0x3B, 87},  {0x3C, 88},  {0x3D, 89},  {0x3E, 90},  {0x3F, 91},
               {0x40, 92},  {0x41, 93},  {0x42, 94},  {0x43, 95},  {0x44, 96},  {0x45, 111}, {0x46, 112},
               {0x47, 77},  {0x48, 78},  {0x49, 79},  {0x4A, 83},  {0x4B, 74},  {0x4C, 75},  {0x4D, 76},
               {0x4E, 81},  {0x4F, 71},  {0x50, 72},  {0x51, 73},  {0x52, 70},  {0x53, 84},  {0x56, 128},
               {0x57, 97},  {0x58, 98},  {0x64, 99},  {0x65, 100}, {0x66, 101}, {0x9C, 86},  {0x9D, 114},
               {0xB3, 82},  {0xB5, 85},  {0xB7, 19},  {0xB8, 116}, {0xC5, 7},   {0xC7, 14},  {0xC8, 16},
               {0xC9, 12},  {0xCB, 15},  {0xCD, 17},  {0xCF, 13},  {0xD0, 18},  {0xD1, 11},  {0xD2, 20},
               {0xD3, 21},  {0xDB, 119}, {0xDC, 120}, {0xDD, 121},
            };
            // Fills both directions from one list, so a code and its scan cannot drift apart.
            for (const auto& row : scanRows)
            {
               byScan[row[0]] = row[1];
               // The first row naming a code keeps it, so a second scan for the same code would
               // still translate forwards without changing the reverse lookup.
               if (!scanByKeyCode[row[1]])
                  scanByKeyCode[row[1]] = row[0];
            }

            // Zero is itself an SDL scancode value (unknown), so empty entries are marked -1. This
            // must come before the loop below, which takes a negative entry as free.
            for (S16& s : sdlByScan)
               s = -1;
            for (const SdlKeyRow& row : sSdlKeys)
            {
               // Indexes by the device constant, not the row's raw scan: the right control key,
               // 0x1D with the flag, lands at 0x9D. Two 7-bit halves keep the result below 256.
               U32 scan = deviceScan(row);
               // A row without a scan code, such as help, would otherwise claim entry 0 and make
               // "no scan" look like a real key.
               if (scan == 0)
                  continue;
               // The earlier row wins: backslash and the non-US hash key both have 0x2B, and the
               // entry stays with SDL_SCANCODE_BACKSLASH.
               if (sdlByScan[scan] < 0)
                  sdlByScan[scan] = S16(row.sdl);
               if (!virtualKeyByScan[scan])
                  virtualKeyByScan[scan] = row.virtualKey;
            }
         }

         // The device's key constant of a physical key. The window system
         // reports pause without and num lock with the extended flag; the
         // device constants are the other way round.
         static U32 deviceScan(const SdlKeyRow& row)
         {
            // These two tests must precede the general rule. Pause (0x45, no flag) and num lock
            // (0x45, flag) would otherwise become 0x45 and 0xC5, the reverse of the scan rows,
            // where 0x45 is code 111 and 0xC5 is code 7.
            if (row.virtualKey == VK_PAUSE)
               return 0xC5;
            if (row.virtualKey == VK_NUMLOCK)
               return 0x45;
            // For example, the up arrow, 0x48 with the flag, becomes 0xC8, while the pad's 8 stays
            // 0x48.
            return row.scan | (row.extended ? 0x80u : 0u);
         }
      };

      const Tables& tables()
      {
         // Built on the first call and constant afterwards; C++ guarantees that concurrent first
         // calls construct it once.
         static const Tables t;
         return t;
      }

      // US layout: the unshifted and shifted character of a key.
      bool usCharacters(U32 vk, U16& plain, U16& shifted)
      {
         // Indexed by the digit's value, so the string starts with the character above 0, not
         // above 1: '2' picks index 2, '@'.
         static const char digitsShifted[] = ")!@#$%^&*(";
         if (vk >= '0' && vk <= '9')
         {
            plain = U16(vk);
            shifted = U16(U8(digitsShifted[vk - '0']));
            return true;
         }
         switch (vk)
         {
         case VK_SPACE: plain = shifted = ' '; return true;
         case VK_OEM_1: plain = ';'; shifted = ':'; return true;
         case VK_OEM_PLUS: plain = '='; shifted = '+'; return true;
         case VK_OEM_COMMA: plain = ','; shifted = '<'; return true;
         case VK_OEM_MINUS: plain = '-'; shifted = '_'; return true;
         case VK_OEM_PERIOD: plain = '.'; shifted = '>'; return true;
         case VK_OEM_2: plain = '/'; shifted = '?'; return true;
         case VK_OEM_3: plain = '`'; shifted = '~'; return true;
         case VK_OEM_4: plain = '['; shifted = '{'; return true;
         case VK_OEM_5: plain = '\\'; shifted = '|'; return true;
         case VK_OEM_6: plain = ']'; shifted = '}'; return true;
         case VK_OEM_7: plain = '\''; shifted = '"'; return true;
         case VK_OEM_102: plain = '\\'; shifted = '|'; return true;
         // Letters end up here too, since translate handles them itself; the outputs are left
         // untouched.
         default: return false;
         }
      }
   }

   // Searches the rows in order and answers in window-message form, with scan and flag apart.
   // Pause therefore comes back as 0x45 without the flag, whereas keyCodeOfScan takes 0x45 as num
   // lock; a caller joining the two must apply the same swap as deviceScan.
   KeyInfo keyOfSdlScancode(S32 sdlScancode, bool numLock)
   {
      for (const SdlKeyRow& row : sSdlKeys)
         if (row.sdl == sdlScancode)
         {
            KeyInfo info = {row.virtualKey, row.scan, row.extended};
            // Only the virtual key changes; scan and flag stay. Pad 7 without num lock gives
            // VK_HOME, 0x47, not extended, and the real Home key the same with the flag set, so
            // the two can still be told apart.
            if (!numLock)
            {
               U8 navigation = numpadNavigationKey(sdlScancode);
               if (navigation)
                  info.virtualKey = navigation;
            }
            return info;
         }
      // An unknown key has virtual key 0. Test that field and not the scan, because help is a
      // known key with scan 0.
      return KeyInfo{0, 0, false};
   }

   // Takes the device form of the scan, with bit 7 for extended keys: 0xC8 gives SDL_SCANCODE_UP.
   // Scan 0, a scan without a row and one beyond 255 all give -1.
   S32 sdlScancodeOfScan(U32 scan)
   {
      return scan < 256 ? tables().sdlByScan[scan] : -1;
   }

   // Cannot tell the sides of a modifier unless given the sided virtual key: VK_CONTROL gives 4,
   // VK_LCONTROL 113.
   U16 keyCodeOfVirtualKey(U32 virtualKey)
   {
      return virtualKey < 256 ? tables().byVirtualKey[virtualKey] : 0;
   }

   // Expects the device form; 0x1D gives 113 and 0x9D gives 114, so the sides stay distinct. Zero
   // means no key code.
   U16 keyCodeOfScan(U32 scan)
   {
      return scan < 256 ? tables().byScan[scan] : 0;
   }

   // Gives the device form, bit 7 included: code 16 gives 0xC8. Zero means the code has no scan.
   U8 scanOfKeyCode(U32 keyCode)
   {
      return keyCode < 256 ? tables().scanByKeyCode[keyCode] : 0;
   }

   // The virtual key ignores num lock: 0x47 gives VK_NUMPAD0 + 7 even when the pad is navigating.
   U8 virtualKeyOfScan(U32 scan)
   {
      return scan < 256 ? tables().virtualKeyByScan[scan] : 0;
   }

   // Turns a key press into a US-layout character. Returns 1 with the character in out[0], or 0
   // with out untouched. keyState is indexed by virtual key and must reach at least VK_RMENU; bit
   // 7 means held and bit 0 toggled. Alt alone does not alter the result.
   S32 translate(U32 vk, const U8* keyState, U16* out)
   {
      auto down = [keyState](U32 key) { return (keyState[key] & 0x80) != 0; };
      // Accepts the side-neutral and the sided entries alike, so it works whichever of them the
      // caller's key state fills in.
      bool shift = down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT);
      bool control = down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL);
      bool alt = down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU);
      // Caps lock counts by its toggle bit, not by whether the key is held.
      bool capsLock = (keyState[VK_CAPITAL] & 0x01) != 0;

      // Control and alt together are AltGr: the US layout has no AltGr
      // characters.
      if (control && alt)
         return 0;

      U16 c = 0;
      if (vk >= 'A' && vk <= 'Z')
      {
         // Control wins over shift and caps lock: control with C gives 67 - 65 + 1 = 3. Otherwise
         // shift and caps lock cancel each other, so both together give a small letter, 'A' + 32 =
         // 'a'. Caps lock affects letters only.
         if (control)
            c = U16(vk - 'A' + 1);
         else
            c = U16((shift != capsLock) ? vk : vk + 32);
      }
      else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
         c = control ? 0 : U16('0' + (vk - VK_NUMPAD0));
      else
      {
         switch (vk)
         {
         case VK_BACK: c = control ? 0x7F : 0x08; break;
         case VK_TAB: c = control ? 0 : 0x09; break;
         case VK_RETURN: c = control ? 0x0A : 0x0D; break;
         case VK_ESCAPE: c = 0x1B; break;
         case VK_MULTIPLY: c = control ? 0 : '*'; break;
         case VK_ADD: c = control ? 0 : '+'; break;
         case VK_SUBTRACT: c = control ? 0 : '-'; break;
         case VK_DECIMAL: c = control ? 0 : '.'; break;
         case VK_DIVIDE: c = control ? 0 : '/'; break;
         default:
         {
            U16 plain = 0, shifted = 0;
            // Keys without a character, such as arrows and function keys, leave here. So do pad
            // digits without num lock, which keyOfSdlScancode has already turned into navigation
            // keys.
            if (!usCharacters(vk, plain, shifted))
               return 0;
            // Continues the letters' rule of character minus 0x40: '[' is 0x5B and gives 0x1B, '^'
            // is 0x5E and gives 0x1E. '^' and '_' are shifted characters, hence the test for
            // shift. Any other key leaves c at 0, so control with 1 produces nothing.
            if (control)
            {
               if (vk == VK_SPACE)
                  c = ' ';
               else if (vk == VK_OEM_4)
                  c = 0x1B;
               else if (vk == VK_OEM_6)
                  c = 0x1D;
               else if (vk == VK_OEM_5 || vk == VK_OEM_102)
                  c = 0x1C;
               else if (shift && vk == '6')
                  c = 0x1E;
               else if (shift && vk == VK_OEM_MINUS)
                  c = 0x1F;
            }
            else
               c = shift ? shifted : plain;
            break;
         }
         }
      }
      // Zero stands for "no character" throughout, so a NUL is never reported as one.
      if (!c)
         return 0;
      out[0] = c;
      return 1;
   }
}
