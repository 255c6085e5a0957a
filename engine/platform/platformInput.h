// The input devices: the keyboard, mouse and joysticks read directly (here
// through SDL) while the game window is active, in place of the window's own
// key and mouse messages.
//
// NOT YET PRESENT: the input devices come with their own issue. Only the
// switch that makes direct input live exists; no device is acquired or read.
#pragma once

namespace Input
{
   // Makes direct input live when $enableDirectInput is true and it is not
   // live yet (window activation and the script function
   // activateDirectInput).
   void activateDirectInput();
   // Lets the devices go while direct input is live (window deactivation,
   // suspended game input and the script function deactivateDirectInput).
   void deactivateDirectInput();
   bool isDirectInputLive();
}
