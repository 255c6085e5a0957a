// The canvas: the root of the control tree, bound to the game window.
//
// PARTLY PRESENT: this is the least canvas the window and display code need
// until the GUI subsystem lands: createCanvas opens the game window through
// the video start and registers the one canvas as "Canvas"; a frame clears
// the back buffer and presents it; input is not routed to controls (there
// are none), so dispatchInputEvent takes nothing.
#pragma once

#include "console/simSet.h"
#include "platform/types.h"

struct InputEventData;
struct MouseMoveEventData;

class GuiCanvas : public SimGroup
{
   typedef SimGroup Parent;

public:
   GuiCanvas();
   ~GuiCanvas() override;
   DECLARE_CONOBJECT(GuiCanvas);

   void onRemove() override;

   // Draws one frame; with preRenderOnly only the pre-render pass runs.
   void drawFrame(bool preRenderOnly, bool swapBuffers);
   // Marks the whole canvas for repainting.
   void reset();
   // Draws a frame with a buffer swap while rendering is allowed.
   void repaint();
   // True when a control took the event.
   bool dispatchInputEvent(const InputEventData* event);
   void dispatchMouseMove(const MouseMoveEventData* event);

   // The canvas extent: the window's client size.
   U32 getWidth() const;
   U32 getHeight() const;
   // Frames drawn so far, and repaints asked for by reset.
   U32 frameCount() const { return mFrames; }
   U32 resetCount() const { return mResets; }

private:
   U32 mFrames;
   U32 mResets;
};

// The one canvas (registered as "Canvas"); null while none exists.
extern GuiCanvas* gCanvas;
