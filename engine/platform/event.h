// The event records that carry everything from outside to the game object:
// input, mouse moves, datagrams, time, quit, console lines and stream-socket
// notices. Every record begins with an EventHeader; records hold no pointers,
// so they are copied byte for byte, and the same bytes are what a journal
// stores. All integers are little-endian (the native order here).
#pragma once

#include "platform/types.h"

enum EventType : U16
{
   EVT_INPUT = 0,
   EVT_MOUSE_MOVE = 1,
   EVT_PACKET_RECEIVE = 2,
   EVT_TIME = 3,
   EVT_QUIT = 4,
   EVT_CONSOLE_LINE = 5,
   EVT_CONNECTED_RECEIVE = 6,
   EVT_CONNECTED_ACCEPT = 7,
   EVT_CONNECTED_NOTIFY = 8,
   EVT_TYPE_COUNT = 9,
};

struct EventHeader
{
   U16 type;
   U16 size;   // the whole record in bytes, header included
};

// The largest record a journal plays back (header included). No record the
// program posts is longer.
static const U32 MaxEventRecordSize = 3076;

// Device kinds, control kinds and actions of InputEventData.
enum InputDeviceKind : U16
{
   MouseDeviceKind = 1,
   KeyboardDeviceKind = 2,
   JoystickDeviceKind = 3,
};

enum InputControlKind : U16
{
   SI_BUTTON = 2,
   SI_POV = 3,
   SI_KEY = 10,
   SI_XAXIS = 523,
   SI_YAXIS = 524,
   SI_ZAXIS = 525,
   SI_RXAXIS = 526,
   SI_RYAXIS = 527,
   SI_RZAXIS = 528,
   SI_SLIDER = 529,
};

enum InputAction : U8
{
   SI_MAKE = 1,
   SI_BREAK = 2,
   SI_MOVE = 3,
   SI_REPEAT = 4,
};

enum InputModifier : U8
{
   SI_LSHIFT = 0x01,
   SI_RSHIFT = 0x02,
   SI_LCTRL = 0x04,
   SI_RCTRL = 0x08,
   SI_LALT = 0x10,
   SI_RALT = 0x20,
};

struct InputEventData
{
   EventHeader header = {EVT_INPUT, 24};
   U32 deviceIndex = 0;    // instance of the device
   F32 value = 0.0f;       // 1 make, 0 break; axis value or movement for moves
   U16 deviceKind = 0;     // InputDeviceKind
   U16 controlKind = 0;    // InputControlKind
   U16 character = 0;      // typed character for keys, 0 when none
   U16 controlCode = 0;    // key code, 256/257/258 mouse buttons, button or axis number
   U8 action = 0;          // InputAction
   U8 modifiers = 0;       // InputModifier bits
   U8 reserved[2] = {0, 0};
};

struct MouseMoveEventData
{
   EventHeader header = {EVT_MOUSE_MOVE, 16};
   S32 x = 0;              // client coordinates of the game window
   S32 y = 0;
   U8 modifiers = 0;
   U8 reserved[3] = {0, 0, 0};
};

// The sender's address is the networking layer's 16-byte TransportAddress,
// carried here as bytes so the record stays independent of that layer.
struct PacketEventData
{
   enum { MaxDataSize = 1500, HeaderSize = 20 };
   EventHeader header = {EVT_PACKET_RECEIVE, HeaderSize};   // size = 20 + datagram length
   U8 sourceAddress[16] = {};
   U8 data[MaxDataSize];
};

struct TimeEventData
{
   EventHeader header = {EVT_TIME, 8};
   U32 elapsedTime = 0;    // milliseconds since the previous time event
};

struct QuitEventData
{
   EventHeader header = {EVT_QUIT, 4};
};

// A line of script typed at a console; size = 5 + line length (the line and
// its terminating zero).
struct ConsoleLineEventData
{
   enum { HeaderSize = 4, MaxDataSize = MaxEventRecordSize - 4 };
   EventHeader header = {EVT_CONSOLE_LINE, 5};
   char data[MaxDataSize];
};

struct ConnectedReceiveEventData
{
   enum { MaxDataSize = 1500, HeaderSize = 8 };
   EventHeader header = {EVT_CONNECTED_RECEIVE, HeaderSize};   // size = 8 + received length
   U32 tag = 0;            // the stream connection
   U8 data[MaxDataSize];
};

struct ConnectedAcceptEventData
{
   EventHeader header = {EVT_CONNECTED_ACCEPT, 28};
   U32 portTag = 0;        // the listening socket
   U32 connectionTag = 0;  // the new connection
   U8 address[16] = {};    // the peer's TransportAddress
};

// States of ConnectedNotifyEventData.
enum ConnectedNotifyState : U32
{
   ConnectedNotifyDNSResolved = 0,
   ConnectedNotifyDNSFailed = 1,
   ConnectedNotifyConnected = 2,
   ConnectedNotifyConnectFailed = 3,
   ConnectedNotifyDisconnected = 4,
};

struct ConnectedNotifyEventData
{
   EventHeader header = {EVT_CONNECTED_NOTIFY, 12};
   U32 state = 0;          // ConnectedNotifyState
   U32 tag = 0;            // the stream connection
};

static_assert(sizeof(EventHeader) == 4);
static_assert(sizeof(InputEventData) == 24);
static_assert(sizeof(MouseMoveEventData) == 16);
static_assert(sizeof(PacketEventData) == 20 + 1500);
static_assert(sizeof(TimeEventData) == 8);
static_assert(sizeof(QuitEventData) == 4);
static_assert(sizeof(ConsoleLineEventData) == MaxEventRecordSize);
static_assert(sizeof(ConnectedReceiveEventData) == 8 + 1500);
static_assert(sizeof(ConnectedAcceptEventData) == 28);
static_assert(sizeof(ConnectedNotifyEventData) == 12);
