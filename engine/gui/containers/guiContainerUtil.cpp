/*
 * These helpers work directly on a control's bounds and a profile's bitmap pieces. resizeInPlace
 * clamps and stores the bounds itself, so a container can place its children later by its own
 * rules.
 */
#include "gui/containers/guiContainerUtil.h"

#include "gui/core/guiTypes.h"
#include "qgl/gFont.h"

#include <algorithm>

namespace GuiContainerUtil
{
   bool resizeInPlace(GuiControl* control, const Point2I& position, const Point2I& extent)
   {
      SimObject::HandlerGuard self(control);
      GuiControl::countPlacement();
      control->forgetUntoldChildren();
      // Asked for before the bounds change, while the control still covers its old area.
      control->requestRedraw();
      const Point2I& least = control->getMinExtent();
      // Within the coordinate range, as GuiControl::resize keeps it.
      control->mPosition = GuiBounds::clampPoint(position);
      control->mExtent = GuiBounds::clampPoint(Point2I(std::max(extent.x, least.x), std::max(extent.y, least.y)));
      control->reportResized();
      if (self.gone())
         return false;
      control->requestRedraw();
      return true;
   }

   void captionBarSize(GuiControlProfile* profile, GFont* font, S32& inset, S32& barHeight)
   {
      const Vector<RectI>& pieces = profile->mBitmapArray;
      if (pieces.size() < 2)
      {
         inset = barHeight = 20;
         return;
      }
      inset = std::max(pieces[0].extent.x, pieces[1].extent.x);
      barHeight = std::max(pieces[0].extent.y, pieces[1].extent.y);
      // Pieces 18 and 20 high with a font 24 high give a bar of 24.
      if (font)
         barHeight = std::max(barHeight, font->getHeight());
   }
}
