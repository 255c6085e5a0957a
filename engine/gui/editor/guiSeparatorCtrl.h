// GuiSeparatorCtrl: a dividing line between groups of controls, vertical or
// horizontal, a horizontal one optionally with a caption.
#pragma once

#include "gui/core/guiControl.h"

class GuiSeparatorCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum SeparatorType
   {
      Vertical = 0,
      Horizontal = 1,
   };

   GuiSeparatorCtrl();
   static void registerFields();
   DECLARE_CONOBJECT(GuiSeparatorCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;

   bool mInvisible;             // Invisible
   InternedString mCaption;     // Caption
   S32 mLeftMargin;             // LeftMargin
   S32 mBorderMargin;           // BorderMargin
   S32 mType;                   // Type
};
