// GuiChunkedBitmapCtrl: shows a bitmap too large for one texture (loaded as
// a grid of chunks of at most 256 x 256), stretched over the control or
// tiled at its own size. The name can come from the control's variable.
#pragma once

#include "gui/core/guiControl.h"
#include "qgl/textureManager.h"

class GuiChunkedBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiChunkedBitmapCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiChunkedBitmapCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   void setBitmap(const char* name);
   const ChunkedTextureRef& getTexture() const { return mTexture; }

   // Draws a chunked bitmap stretched into dest with an opaque white
   // modulation colour; a null reference draws nothing.
   static void renderChunkedBitmap(const ChunkedTextureRef& texture, const RectI& dest);

private:
   InternedString mBitmapName;   // bitmap
   bool mUseVariable;            // useVariable
   bool mTile;                   // tile
   ChunkedTextureRef mTexture;   // one reference while awake with a bitmap
   // The whole picture's texture for tiling it many times at once (found
   // on the first tiled draw).
   TextureRef mPattern;
   bool mPatternFound = false;
};
