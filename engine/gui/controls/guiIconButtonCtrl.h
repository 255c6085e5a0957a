// GuiIconButtonCtrl: a framed or bitmap-array button with an icon bitmap and
// a caption placed by fields.
#pragma once

#include "gui/controls/guiButtonBaseCtrl.h"
#include "qgl/textureManager.h"

class GuiIconButtonCtrl : public GuiButtonCtrl
{
   typedef GuiButtonCtrl Parent;

public:
   enum IconLocation
   {
      IconLocLeft = 0,
      IconLocRight,
      IconLocNone,
   };
   enum TextLocation
   {
      TextLocNone = 0,
      TextLocBottom,
      TextLocRight,
      TextLocTop,
      TextLocLeft,
      TextLocCenter,
   };

   GuiIconButtonCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiIconButtonCtrl);

   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   void setBitmap(const char* name);
   const TextureRef& getIconTexture() const { return mTextureNormal; }

protected:
   InternedString mBitmapName;   // iconBitmap
   TextureRef mTextureNormal;    // iconTexture
   S32 mIconLocation;            // iconLocation
   S32 mTextLocation;            // textLocation
   S32 mTextMargin;              // textMargin
   Point2I mButtonMargin;        // buttonMargin
   bool mFitBitmapToButton;      // sizeIconToButton
};
