// Helpers of the input tests: a game object that records the input and
// mouse-move events it is handed, and SDL events built by hand.
#pragma once

#include "game/gameInterface.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "platformLinux/windowMessages.h"

#include <SDL.h>

#include <vector>

namespace inputtest
{
   class RecordingGame : public GameInterface
   {
   public:
      void onInputEvent(const InputEventData* event) override { inputs.push_back(*event); }
      void onMouseMoveEvent(const MouseMoveEventData* event) override { moves.push_back(*event); }

      // Dispatches what was posted; the records seen so far stay.
      void drain() { processEvents(); }
      void clear()
      {
         processEvents();
         inputs.clear();
         moves.clear();
      }

      std::vector<InputEventData> inputs;
      std::vector<MouseMoveEventData> moves;
   };

   inline SDL_Event keyEvent(SDL_Scancode scancode, bool down, bool repeat = false, Uint16 mod = KMOD_NONE)
   {
      SDL_Event event{};
      event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      event.key.repeat = repeat ? 1 : 0;
      event.key.keysym.scancode = scancode;
      event.key.keysym.mod = mod;
      return event;
   }

   // Queues the event's window messages and translates them.
   inline void inject(const SDL_Event& event)
   {
      Input::queueSdlInputEvent(event);
      Input::translateQueuedMessages();
   }

   inline void press(SDL_Scancode scancode, Uint16 mod = KMOD_NONE)
   {
      inject(keyEvent(scancode, true, false, mod));
   }

   inline void release(SDL_Scancode scancode, Uint16 mod = KMOD_NONE)
   {
      inject(keyEvent(scancode, false, false, mod));
   }

   // A clean keyboard and mouse view for each test.
   inline void resetInputState()
   {
      WindowMessages::clear();
      Platform::resetKeyboardState();
      Platform::setModifierBits(0);
      Input::setMouseLocked(false);
   }
}
