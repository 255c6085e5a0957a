// GuiBitmapButtonCtrl: a button drawn from up to four bitmaps (normal,
// under the mouse, pressed, inactive) found from one base name by the
// suffixes "_n", "_h", "_d" and "_i". GuiBitmapButtonTextCtrl draws its
// caption over them.
#pragma once

#include "gui/controls/guiButtonBaseCtrl.h"
#include "qgl/textureManager.h"

class GuiBitmapButtonCtrl : public GuiButtonCtrl
{
   typedef GuiButtonCtrl Parent;

public:
   GuiBitmapButtonCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiBitmapButtonCtrl);

   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   void setBitmap(const char* name);
   // The texture of the look the button has now (may be empty).
   const TextureRef& currentTexture() const;
   const TextureRef& getTextureNormal() const { return mTextureNormal; }
   const TextureRef& getTextureHilight() const { return mTextureHilight; }
   const TextureRef& getTextureDepressed() const { return mTextureDepressed; }
   const TextureRef& getTextureInactive() const { return mTextureInactive; }

protected:
   void renderButton(const TextureRef& texture, Point2I offset, const RectI& updateRect);

   InternedString mBitmapName;   // bitmap
   TextureRef mTextureNormal;
   TextureRef mTextureHilight;
   TextureRef mTextureDepressed;
   TextureRef mTextureInactive;
};

class GuiBitmapButtonTextCtrl : public GuiBitmapButtonCtrl
{
   typedef GuiBitmapButtonCtrl Parent;

public:
   DECLARE_CONOBJECT(GuiBitmapButtonTextCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
};
