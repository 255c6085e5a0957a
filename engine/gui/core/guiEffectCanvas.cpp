/*
 * Draws the canvas as usual, then can lay a copy of the screen over it through a distortion mesh.
 * drawFrame does all the GL work: the parent draws with its swap held back, the copy is taken or
 * drawn on top, and only then is the frame presented. tick draws nothing; it raises a flag for the
 * next drawFrame or ends the effect. requestGrab starts the effect from inside drawFrame, so the
 * first copy holds a finished frame.
 */
#include "gui/core/guiEffectCanvas.h"

#include "console/console.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_CONSTANT_COLOR_EXT
#define GL_CONSTANT_COLOR_EXT 0x8001
#endif
#ifndef GL_BLEND_COLOR_EXT
#define GL_BLEND_COLOR_EXT 0x8005
#endif

IMPLEMENT_CONOBJECT(GuiEffectCanvas);

namespace
{
   // Moves every mesh point a little: the copied screen drifts by a hundredth.
   void nudge(S32, S32, GVectorField*, F32, F32, Point2F& position)
   {
      position.x += 0.01f;
      position.y += 0.01f;
   }
}

GuiEffectCanvas::GuiEffectCanvas()
   : mEffectActive(false), mShowVectors(false), mRegrab(false), mGrabRequest(false), mTickCounter(0),
     mMesh(Point2I(16, 12), 1.0f, 1.0f, 0, nullptr), mEffectColor{1.0f, 0.0f, 0.0f, 1.0f},
     mStoredWindowSize(mExtent)
{
}

void GuiEffectCanvas::setContent(GuiControl* control)
{
   Parent::setContent(control);
   mTickCounter = 0;
}

void GuiEffectCanvas::onResize()
{
   mScreenCopy.setUpdateRect(mPosition.x, mPosition.y, mExtent.x, mExtent.y);
   TextureRef copy = mScreenCopy.getTextureRef();
   // The share of the texture the screen fills: 800 pixels in a texture 1024 wide give 0.78125. A
   // texture without a size counts as fully used, which avoids dividing by zero.
   F32 usedWidth = copy.getWidth() ? F32(copy.getBitmapWidth()) / F32(copy.getWidth()) : 1.0f;
   F32 usedHeight = copy.getHeight() ? F32(copy.getBitmapHeight()) / F32(copy.getHeight()) : 1.0f;
   mMesh.fillField(usedWidth, usedHeight, 0, &nudge);
}

void GuiEffectCanvas::tick()
{
   if (!mEffectActive)
      return;
   // Counts 0 to 100 ask for a new copy and the next tick ends the effect. setContent starts the
   // count again. Ticks falling between two frames share one copy, as the flag is only read in
   // drawFrame.
   if (mTickCounter++ < EffectTicks)
      mRegrab = true;
   else
      mEffectActive = false;
}

void GuiEffectCanvas::drawFrame(bool preRenderOnly, bool swapBuffers)
{
   // Scripts found while drawing run after the effect is drawn too.
   FrameScope frame;
   if (mEffectActive)
      reset();
   Parent::drawFrame(preRenderOnly, false);

   U32 width = 0, height = 0;
   // A skipped frame drew nothing: there is nothing to copy or show.
   Platform::windowExtent(width, height);
   if (preRenderOnly || width == 0 || height == 0 || !gPlatformState.renderingContext)
      return;

   if (S32(width) != mStoredWindowSize.x || S32(height) != mStoredWindowSize.y)
   {
      onResize();
      mStoredWindowSize.set(S32(width), S32(height));
   }
   if (mGrabRequest)
   {
      mGrabRequest = false;
      mScreenCopy.grabScreen();
      mEffectActive = true;
   }
   if (mEffectActive)
   {
      TextureRef copy = mScreenCopy.getTextureRef();
      glDisable(GL_LIGHTING);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBindTexture(GL_TEXTURE_2D, copy.getGLName());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, mEffectColor);
      if (gGLCaps.blendColor)
      {
         // The source is multiplied by the constant colour and the old pixels are dropped, so the
         // starting colour 1, 0, 0, 1 leaves only the red of the copy.
         glBlendColorEXT(mEffectColor[0], mEffectColor[1], mEffectColor[2], mEffectColor[3]);
         glBlendFunc(GL_CONSTANT_COLOR_EXT, GL_ZERO);
         glGetFloatv(GL_BLEND_COLOR_EXT, mEffectColor);
      }
      mMesh.renderGrid(true);
      glDisable(GL_TEXTURE_2D);
   }
   // Copied after the mesh is drawn, so the next frame distorts a picture that is already
   // distorted and the small nudge builds up over time.
   if (mRegrab)
   {
      mScreenCopy.grabScreen();
      mRegrab = false;
   }
   if (mShowVectors)
      mMesh.renderVectors(1.0f);
   if (swapBuffers)
      presentFrame();
}
