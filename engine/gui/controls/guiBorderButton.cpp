/*
 * Draws a button purely as outlines in the profile's highlight colour, leaving what lies behind it
 * visible and the click handling to the base class.
 */
#include "gui/controls/guiBorderButton.h"

#include "gui/core/guiTypes.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiBorderButtonCtrl);

void GuiBorderButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mActive)
   {
      const ColorI& color = mProfile->mFontColors[GuiControlProfile::FontColorHL];
      RectI bounds(offset, mExtent);
      if (mMouseOver)
         qgl::strokeRect(RectI(bounds.point.x + 2, bounds.point.y + 2, bounds.extent.x - 4, bounds.extent.y - 4),
                         color);
      // A pressed or on button gets outlines at insets 0 and 1, just outside the hover outline at
      // inset 2.
      if (mStateOn || mDepressed)
      {
         qgl::strokeRect(bounds, color);
         qgl::strokeRect(RectI(bounds.point.x + 1, bounds.point.y + 1, bounds.extent.x - 2, bounds.extent.y - 2),
                         color);
      }
   }
   drawChildren(offset, updateRect);
}
