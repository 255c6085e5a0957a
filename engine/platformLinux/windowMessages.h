// Window messages: the key and mouse messages the game window's pump queues
// for the input code, in the kinds and virtual-key codes of the Win32 window
// system the key tables are written for. The window code owns the queue; the
// input code turns SDL's input events into these messages and these messages
// into input events.
#pragma once

#include "platform/types.h"

union SDL_Event;

enum WinMessageKind : U32
{
   WM_ACTIVATE = 0x0006,
   WM_SETFOCUS = 0x0007,
   WM_KILLFOCUS = 0x0008,
   WM_CLOSE = 0x0010,
   WM_ACTIVATEAPP = 0x001C,
   WM_SYSCOMMAND = 0x0112,
   WM_POWERBROADCAST = 0x0218,
   WM_NCMOUSEMOVE = 0x00A0,
   WM_KEYDOWN = 0x0100,
   WM_KEYUP = 0x0101,
   WM_CHAR = 0x0102,
   WM_DEADCHAR = 0x0103,
   WM_SYSKEYDOWN = 0x0104,
   WM_SYSKEYUP = 0x0105,
   WM_SYSCHAR = 0x0106,
   WM_MOUSEMOVE = 0x0200,
   WM_LBUTTONDOWN = 0x0201,
   WM_LBUTTONUP = 0x0202,
   WM_LBUTTONDBLCLK = 0x0203,
   WM_RBUTTONDOWN = 0x0204,
   WM_RBUTTONUP = 0x0205,
   WM_RBUTTONDBLCLK = 0x0206,
   WM_MBUTTONDOWN = 0x0207,
   WM_MBUTTONUP = 0x0208,
   WM_MBUTTONDBLCLK = 0x0209,
   WM_MOUSEWHEEL = 0x020A,
};

// System commands of WM_SYSCOMMAND the game window refuses while in front,
// and the answer to a suspend query.
enum : U32
{
   SC_KEYMENU = 0xF100,
   SC_SCREENSAVE = 0xF140,
   SC_MONITORPOWER = 0xF170,
   BROADCAST_QUERY_DENY = 0x424D5144,
};

struct WinMessage
{
   U32 message = 0;
   U64 wParam = 0;
   S64 lParam = 0;
};

// The queue of key and mouse messages (window code), handed over oldest first.
namespace WindowMessages
{
   void push(const WinMessage& msg);
   bool pop(WinMessage& msg);
   // The oldest message, left in the queue; false when it is empty.
   bool peek(WinMessage& msg);
   void clear();
}

// The input code's side of the pump.
namespace Input
{
   // Queues the window messages a Win32 window would have received for one
   // SDL keyboard, text-input or mouse event; false when the event is not
   // one of those.
   bool queueSdlInputEvent(const SDL_Event& event);
   // Turns every queued window message into input events; the pump calls it
   // after each dispatched message.
   void translateQueuedMessages();
}
