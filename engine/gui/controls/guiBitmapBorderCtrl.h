// GuiBitmapBorderCtrl: an eight-piece frame cut from the profile's bitmap,
// drawn around (and over) the control's children.
#pragma once

#include "gui/core/guiControl.h"
#include "qgl/textureManager.h"

class GuiBitmapBorderCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   // Piece numbers of the frame.
   enum
   {
      BorderTopLeft = 0,
      BorderTopRight,
      BorderTop,
      BorderLeft,
      BorderRight,
      BorderBottomLeft,
      BorderBottom,
      BorderBottomRight,
      NumBitmaps
   };

   DECLARE_CONOBJECT(GuiBitmapBorderCtrl);

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

protected:
   // The texture and pieces of the profile they were taken from; a control
   // given another profile (by script, or because its profile was deleted)
   // takes them again from the live one before it draws.
   const RectI* profilePieces();

   TextureRef mTextureHandle;
   SimObjectPtr<GuiControlProfile> mPiecesProfile;
};
