/*
 * Keeps a progress value from 0 to 1 and fills that share of the control's width from the left.
 * The value comes from setValue or, when a variable is named, from preRender reading it.
 */
#include "gui/game/guiProgressCtrl.h"

#include "console/console.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiProgressCtrl);

GuiProgressCtrl::GuiProgressCtrl() : mProgress(0.0f) { mValueText[0] = '\0'; }

F32 GuiProgressCtrl::clampProgress(F32 value)
{
   // Written so that a value that is not a number also gives 0.
   if (!(value > 0.0f))
      return 0.0f;
   return value > 1.0f ? 1.0f : value;
}

const char* GuiProgressCtrl::getValue()
{
   strFormat(mValueText, sizeof(mValueText), "%g", mProgress);
   return mValueText;
}

void GuiProgressCtrl::setValue(const char* value)
{
   mProgress = clampProgress(value ? strToFloat(value) : 0.0f);
   requestRedraw();
}

void GuiProgressCtrl::preRender()
{
   if ((!mVariable || !*mVariable))
      return;
   F32 value = clampProgress(strToFloat(getVariable()));
   // Both sides are clamped, so a variable held at 1.5 asks for one redraw and not for one per
   // frame.
   if (value != mProgress)
   {
      mProgress = value;
      requestRedraw();
   }
}

void GuiProgressCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // The width is cut to whole pixels: 0.5 of 101 fills 50.
   S32 width = S32(mProgress * F32(mExtent.x));
   if (width > 0)
      qgl::fillRect(RectI(offset.x, offset.y, width, mExtent.y), mProfile->mFillColor);
   if (mProfile->mBorder != 0)
      qgl::strokeRect(RectI(offset, mExtent), mProfile->mBorderColor);
   Parent::onRender(offset, updateRect);
}
