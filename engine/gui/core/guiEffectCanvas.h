// GuiEffectCanvas: a canvas that can redraw the frame through a distortion
// mesh. Besides everything the canvas does, it keeps a texture mirroring the
// canvas rectangle of the back buffer and a 16 x 12 vector-field mesh; while
// its effect runs, each frame draws the copied screen through the mesh,
// tinted by the effect colour, and the screen is copied again after each of
// the next 101 ticks. Nothing in the engine starts the effect: code sets the
// grab request (and, to see the mesh, the show-vectors flag).
#pragma once

#include "core/iTickable.h"
#include "gui/core/guiCanvas.h"
#include "qgl/gDynamicTexture.h"
#include "qgl/gVectorField.h"

class GuiEffectCanvas : public GuiCanvas, public virtual ITickable
{
   typedef GuiCanvas Parent;

public:
   enum
   {
      EffectTicks = 101,
   };

   GuiEffectCanvas();
   DECLARE_CONOBJECT(GuiEffectCanvas);

   void drawFrame(bool preRenderOnly, bool swapBuffers = true) override;
   void setContent(GuiControl* control) override;
   // Refits the screen copy to the canvas rectangle and the mesh to the
   // copy's used part of its texture.
   virtual void onResize();

   void interpolate(F32) override {}
   void tick() override;
   void advance(F32) override {}

   void requestGrab() { mGrabRequest = true; }
   void setShowVectors(bool show) { mShowVectors = show; }
   bool isEffectActive() const { return mEffectActive; }
   bool isRegrabPending() const { return mRegrab; }
   S32 getTickCounter() const { return mTickCounter; }
   const Point2I& getStoredWindowSize() const { return mStoredWindowSize; }
   const GDynamicTexture& getScreenCopy() const { return mScreenCopy; }
   const GVectorField& getMesh() const { return mMesh; }

private:
   bool mEffectActive;
   bool mShowVectors;
   bool mRegrab;
   bool mGrabRequest;
   S32 mTickCounter;
   GVectorField mMesh;
   GDynamicTexture mScreenCopy;
   F32 mEffectColor[4];
   Point2I mStoredWindowSize;
};
