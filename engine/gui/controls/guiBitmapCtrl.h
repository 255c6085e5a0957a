// GuiBitmapCtrl: shows a bitmap file, stretched over the control or tiled
// from an offset.
#pragma once

#include "gui/core/guiControl.h"
#include "qgl/textureManager.h"

class GuiBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiBitmapCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiBitmapCtrl);

   bool onWake() override;
   void onSleep() override;
   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Stores the name and loads the bitmap (an empty name clears it).
   void setBitmap(const char* name);
   // The tiling offset: half the bitmap's size is added, then each
   // coordinate is brought into 0..255.
   void setWrapOffset(S32 x, S32 y);
   const Point2I& getWrapOffset() const { return mStartPoint; }
   const TextureRef& getTexture() const { return mTextureHandle; }

protected:
   InternedString mBitmapName;   // bitmap
   TextureRef mTextureHandle;
   Point2I mStartPoint;          // start offset
   bool mWrap;                   // wrap

private:
   // The texture that draws the wrapped bitmap's tiles at once, found on
   // the first wrapped draw of each bitmap.
   TextureRef mPatternHandle;
   bool mPatternFound = false;

   static bool setBitmapField(ConsoleObject* object, const char* text);
};
