// Small pieces several containers share: resizing in place (the children
// are not told), the size of a caption bar cut from a profile's bitmap, and
// a bitmap piece less its outer columns (the part of a bar piece that is
// stretched).
#pragma once

#include "gui/core/guiControl.h"

class GFont;

namespace GuiContainerUtil
{
   // Stores the bounds (the extent raised to MinExtent) without telling the
   // children, tells the parent and asks for redraws of the old and new
   // bounds. False when a script deleted the control meanwhile.
   bool resizeInPlace(GuiControl* control, const Point2I& position, const Point2I& extent);

   // The caption inset and bar height of a caption bar: 20 and 20 without
   // two bitmap pieces, else the larger of pieces 0 and 1 in each direction,
   // the height raised to the font's.
   void captionBarSize(GuiControlProfile* profile, GFont* font, S32& inset, S32& barHeight);

   inline RectI shrinkX(const RectI& r)
   {
      return RectI(r.point.x + 1, r.point.y, r.extent.x - 2, r.extent.y);
   }
}
