// The canvas: the root of the control tree, bound to the game window.
//
// NOT YET PRESENT: only the operations the game loop calls exist, and no
// canvas is ever created (gCanvas stays null), so input, mouse moves and
// frame drawing are skipped as when a script has not created the canvas yet.
// The GUI subsystem replaces this file.
#pragma once

#include "platform/types.h"

struct InputEventData;
struct MouseMoveEventData;

class GuiCanvas
{
public:
   // Draws one frame; with preRenderOnly only the pre-render pass runs.
   void drawFrame(bool preRenderOnly, bool swapBuffers);
   // Marks the whole canvas for repainting.
   void reset();
   // True when a control took the event.
   bool dispatchInputEvent(const InputEventData* event);
   void dispatchMouseMove(const MouseMoveEventData* event);
};

// The one canvas (registered as "Canvas"); null while none exists.
extern GuiCanvas* gCanvas;
