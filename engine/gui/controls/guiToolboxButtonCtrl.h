// GuiToolboxButtonCtrl: the editors' tool-palette button: a centred icon
// over a lowered or hover bitmap; a radio button by default.
#pragma once

#include "gui/controls/guiButtonBaseCtrl.h"
#include "qgl/textureManager.h"

class GuiToolboxButtonCtrl : public GuiButtonCtrl
{
   typedef GuiButtonCtrl Parent;

public:
   GuiToolboxButtonCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiToolboxButtonCtrl);

   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   void setNormalBitmap(const char* name);
   void setLoweredBitmap(const char* name);
   void setHoverBitmap(const char* name);

protected:
   void setLook(InternedString& name, TextureRef& texture, const char* newName);

   InternedString mNormalBitmapName;    // normalBitmap
   InternedString mLoweredBitmapName;   // loweredBitmap
   InternedString mHoverBitmapName;     // hoverBitmap
   TextureRef mTextureNormal;
   TextureRef mTextureLowered;
   TextureRef mTextureHover;
};
