/*
 * Draws a white strip with black ticks whose positions are worked out afresh on each render.
 * onRender asks scrollOffset for the current scroll position, picks the axis from the control's
 * own shape and tests one pixel at a time. preRender requests a redraw on each pass, so a scroll
 * needs no notice to the ruler.
 */
#include "gui/editor/guiEditorRuler.h"

#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "gui/containers/guiScrollCtrl.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiEditorRuler);

GuiEditorRuler::GuiEditorRuler() : mRefCtrl(gStringTable->intern(""))
{
}

void GuiEditorRuler::registerFields()
{
   Parent::registerFields();
   declareField("refCtrl", TypeString, Offset(mRefCtrl, GuiEditorRuler));
}

void GuiEditorRuler::preRender()
{
   requestRedraw();
}

Point2I GuiEditorRuler::scrollOffset() const
{
   if (mRefCtrl && *mRefCtrl)
      if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(Sim::findObject(mRefCtrl)))
         return scroll->getScrollPosition();
   return Point2I(0, 0);
}

void GuiEditorRuler::onRender(Point2I offset, const RectI& updateRect)
{
   qgl::fillRect(updateRect, ColorI(255, 255, 255, 255));
   const Point2I scroll = scrollOffset();
   const ColorI black(0, 0, 0, 255);
   const bool horizontal = mExtent.x > mExtent.y;
   if (!horizontal && mExtent.y == 0)
      return;
   const S32 length = horizontal ? mExtent.x : mExtent.y;
   const S32 shift = horizontal ? scroll.x : scroll.y;
   for (S32 i = 0; i < length; i++)
   {
      // The remainder test also works for a negative c: -20 % 10 is 0, so it gets a tick.
      const S32 c = i - shift;
      if (c % 10 != 0)
         continue;
      // c = 200 gives a 9-pixel tick, 40 one of 6 pixels and 30 one of 4.
      const S32 start = c % 100 == 0 ? 1 : (c % 20 == 0 ? 4 : 6);
      // One-pixel lines from start up to 10, drawn as rectangles so every
      // tick has its exact length.
      if (horizontal)
         qgl::fillRect(RectI(offset.x + i, offset.y + start, 1, 10 - start), black);
      else
         qgl::fillRect(RectI(offset.x + start, offset.y + i, 10 - start, 1), black);
   }
}
