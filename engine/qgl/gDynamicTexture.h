// A texture whose contents are copied from a rectangle of the rendered frame.
// It owns one unnamed kind 1 texture and re-makes it (empty, same size) when
// the texture manager comes back from a display change.
#pragma once

#include "platform/types.h"
#include "qgl/textureManager.h"

class GDynamicTexture
{
public:
   GDynamicTexture();
   ~GDynamicTexture();
   GDynamicTexture(const GDynamicTexture&) = delete;
   GDynamicTexture& operator=(const GDynamicTexture&) = delete;

   // x, y from the top of the window.
   void setUpdateRect(S32 x, S32 y, S32 width, S32 height);
   void grabScreen();
   // Asks for one grab at the end of the frame being drawn (the canvas runs
   // captureRequested after drawing, before presenting).
   void registerForCapture();
   bool isCaptureRequested() const;
   // Grabs every texture that asked since the last call, once each.
   static void captureRequested();
   TextureRef getTextureRef() const;

   bool isActive() const { return mActive; }
   // The texels all dynamic textures hold together.
   static U64 heldTexels() { return sHeldTexels; }
   S32 getTextureWidth() const { return mTextureWidth; }
   S32 getTextureHeight() const { return mTextureHeight; }
   // The stored rectangle, in GL window coordinates (y from the bottom).
   S32 getUpdateX() const { return mUpdateX; }
   S32 getUpdateY() const { return mUpdateY; }
   S32 getUpdateWidth() const { return mUpdateWidth; }
   S32 getUpdateHeight() const { return mUpdateHeight; }

private:
   static void textureEvent(U32 eventCode, void* userData);
   // Makes the texture for a rectangle, unless it is beyond the bitmap
   // pixel budget (a console error; no texture, nothing is grabbed). The
   // budget is shared: the texels of every dynamic texture held count
   // against it together.
   void makeTexture(S32 width, S32 height);
   static bool fitsBudget(S32 width, S32 height);
   void dropTexture();

   TextureRef* mTexture = nullptr;
   // The texels of mTexture, counted in sHeldTexels while it is held.
   U64 mHeldTexels = 0;
   static U64 sHeldTexels;
   S32 mTextureWidth = 0;
   S32 mTextureHeight = 0;
   S32 mCallbackKey = -1;
   S32 mUpdateX = 0;
   S32 mUpdateY = 0;
   S32 mUpdateWidth = 0;
   S32 mUpdateHeight = 0;
   bool mActive = false;
   // The texture was dropped by a display change and is made again after it.
   bool mLostTexture = false;
};
