/*
 * Draws the bitmap through the parent class, then covers it with a black rectangle whose alpha
 * follows the time since the last wake. onWake stores the start time and clears mDone, preRender
 * asks for a redraw on each call so the fade keeps moving, and onRender passes the elapsed time to
 * coverAlpha, which also sets mDone.
 */
#include "gui/game/guiFadeinBitmapCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/core/guiCanvas.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiFadeinBitmapCtrl);

GuiFadeinBitmapCtrl::GuiFadeinBitmapCtrl()
   : mFadeinTime(1000), mWaitTime(2000), mFadeoutTime(1000), mDone(false), mStartTime(0)
{
}

void GuiFadeinBitmapCtrl::registerFields()
{
   Parent::registerFields();
   declareField("fadeinTime", TypeS32, Offset(mFadeinTime, GuiFadeinBitmapCtrl));
   declareField("waitTime", TypeS32, Offset(mWaitTime, GuiFadeinBitmapCtrl));
   declareField("fadeoutTime", TypeS32, Offset(mFadeoutTime, GuiFadeinBitmapCtrl));
   declareField("done", TypeBool, Offset(mDone, GuiFadeinBitmapCtrl));
}

bool GuiFadeinBitmapCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mStartTime = GuiCanvas::frameClockMs();
   mDone = false;
   return true;
}

void GuiFadeinBitmapCtrl::preRender()
{
   Parent::preRender();
   requestRedraw();
}

U32 GuiFadeinBitmapCtrl::coverAlpha(U32 e)
{
   // The times are compared unsigned, as the tick count is.
   const U32 f = U32(mFadeinTime), t = U32(mWaitTime), o = U32(mFadeoutTime);
   // A zero time makes its branch unreachable, so neither division meets a zero. With 1000, 2000
   // and 1000, e = 250 gives 191 and e = 3500 gives 127.
   if (e < f)
      return U32(255.0f - (F32(e) / F32(f)) * 255.0f);
   if (e < f + t)
      return 0;
   if (e < f + t + o)
      return U32(F32(e - t - f) * 255.0f / F32(o));
   mDone = true;
   // Without a fade-out the picture stays uncovered at the end.
   return o != 0 ? 255 : 0;
}

void GuiFadeinBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   U32 alpha = coverAlpha(GuiCanvas::frameClockMs() - mStartTime);
   qgl::fillRect(RectI(offset, mExtent), ColorI(0, 0, 0, U8(alpha)));
}

void GuiFadeinBitmapCtrl::onMouseDown(const ControlEvent&)
{
   const char* argv[2] = {"click", ""};
   Con::execute(this, 2, argv);
}

bool GuiFadeinBitmapCtrl::onKeyDown(const ControlEvent&)
{
   const char* argv[2] = {"click", ""};
   Con::execute(this, 2, argv);
   return true;
}
