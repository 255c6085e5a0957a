/*
 * Implements a one-line text entry that holds a number and has up and down arrows in a strip at
 * its right edge. The number lives in mValue; the text is rebuilt from it through the format, and
 * a mouse press reads typed text back into it. Mouse handlers record what is held in mTextAreaHit
 * and a signed speed in mMulInc. Each render then adds that speed to mIncCounter and changes the
 * value by one increment whenever a whole unit has built up, so repeating advances with drawing
 * and not with a timer.
 */
#include "gui/controls/guiTextEditSliderCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <cstring>

IMPLEMENT_CONOBJECT(GuiTextEditSliderCtrl);

namespace
{
   const char* const kDefaultFormat = "%3.2f";

   bool isDigit(char c) { return c >= '0' && c <= '9'; }
}

GuiTextEditSliderCtrl::GuiTextEditSliderCtrl()
   : mRange(0.0f, 1.0f), mIncrement(1.0f), mValue(0.0f), mIncCounter(0.0f), mMulInc(0.0f),
     mFormat(gStringTable->intern(kDefaultFormat)), mMouseDownTime(0), mTextAreaHit(None)
{
}

// Accepts a printf format with exactly one floating-point conversion, since refreshText passes
// exactly one F64. "%.2f%%" passes because "%%" consumes no argument; "%d", "%*f" and "%f %f"
// fail. Null fails too.
bool GuiTextEditSliderCtrl::isFloatFormat(const char* format)
{
   if (!format)
      return false;
   S32 conversions = 0;
   for (const char* p = format; *p; p++)
   {
      if (*p != '%')
         continue;
      p++;
      if (*p == '%')
         continue;
      while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
         p++;
      // Width is held to three digits and precision, below, to two.
      for (S32 digits = 0; isDigit(*p); p++)
         if (++digits > 3)
            return false;
      if (*p == '.')
      {
         p++;
         for (S32 digits = 0; isDigit(*p); p++)
            if (++digits > 2)
               return false;
      }
      if (*p == 'l')
         p++;
      // The end test must come first: strchr also finds the terminating zero, so a format ending
      // in a bare "%" would otherwise match.
      if (!*p || !strchr("eEfFgGaA", *p))
         return false;
      conversions++;
   }
   return conversions == 1;
}

bool GuiTextEditSliderCtrl::setFormatField(ConsoleObject* object, const char* text)
{
   GuiTextEditSliderCtrl* self = static_cast<GuiTextEditSliderCtrl*>(object);
   if (isFloatFormat(text))
      self->mFormat = gStringTable->intern(text);
   else
   {
      Con::error("GuiTextEditSliderCtrl::format: \"%s\" is not a format with one number conversion; using \"%s\"",
                  text ? text : "", kDefaultFormat);
      self->mFormat = gStringTable->intern(kDefaultFormat);
   }
   // Both branches have already stored an interned format, so there is nothing left to write.
   return false;
}

void GuiTextEditSliderCtrl::registerFields()
{
   Parent::registerFields();
   declareProtectedField("format", TypeString, Offset(mFormat, GuiTextEditSliderCtrl), &setFormatField,
                         &defaultProtectedGetFn, "");
   // Setting the range or increment leaves mValue and the text alone; a new range takes effect at
   // the next clampValue call.
   declareProtectedField(
      "range", TypePoint2F, Offset(mRange, GuiTextEditSliderCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setFiniteRange(static_cast<GuiTextEditSliderCtrl*>(o)->mRange, t, "GuiTextEditSliderCtrl::range");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "increment", TypeF32, Offset(mIncrement, GuiTextEditSliderCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setFinite(static_cast<GuiTextEditSliderCtrl*>(o)->mIncrement, t, "GuiTextEditSliderCtrl::increment");
      },
      &defaultProtectedGetFn);
}

void GuiTextEditSliderCtrl::clampValue()
{
   if (mValue < mRange.x)
      mValue = mRange.x;
   else if (mValue > mRange.y)
      mValue = mRange.y;
}

void GuiTextEditSliderCtrl::refreshText()
{
   char text[20];
   // The format was checked when it was set; the check is repeated here so
   // that nothing but one number ever reaches the formatter.
   const char* format = isFloatFormat(mFormat) ? mFormat : kDefaultFormat;
   strFormat(text, sizeof(text), format, F64(mValue));
   // Calls the parent's version because this class's setText leads back here through setNumberText
   // and would recurse without end.
   Parent::setText(text);
}

void GuiTextEditSliderCtrl::setNumberText(const char* text, const char* operation)
{
   F32 value = 0.0f;
   if (!ScriptNumbers::readFloat(text ? text : "", value))
      Con::error("GuiTextEditSliderCtrl::%s - \"%s\" is not a finite number; the value is kept.", operation,
                 text ? text : "");
   else
      mValue = value;
   // Runs after a rejected number as well, so the kept value is fitted to the current range and
   // the text is rewritten in the current format.
   clampValue();
   refreshText();
}

void GuiTextEditSliderCtrl::setText(const char* text)
{
   setNumberText(text, "setText");
}

void GuiTextEditSliderCtrl::setValue(const char* text)
{
   setNumberText(text, "setValue");
}

void GuiTextEditSliderCtrl::onMouseDown(const ControlEvent& event)
{
   char text[64];
   // Picks up what was typed before any step is applied. The text carries the format's rounding:
   // with "%3.2f", a value of 0.126 shows as 0.13 and continues from 0.13.
   getText(text, sizeof(text));
   // Typed text that is no finite number leaves the value as it was.
   if (const F32 typed = strToFloat(text); std::isfinite(typed))
      mValue = typed;
   mMouseDownTime = Sim::getCurrentTime();
   if (!getParent())
      return;
   Point2I corner = localToScreen(Point2I(0, 0));
   if (event.mousePoint.x <= corner.x + mExtent.x - ArrowStripWidth)
   {
      Parent::onMouseDown(event);
      return;
   }
   // A press exactly on the middle line counts as up. Either arrow steps once immediately;
   // repeatStep adds more after RepeatDelayMs.
   if (event.mousePoint.y > corner.y + mExtent.y / 2)
   {
      mTextAreaHit = ArrowDownHeld;
      mValue -= mIncrement;
      mMulInc = -0.15f;
   }
   else
   {
      mTextAreaHit = ArrowUpHeld;
      mValue += mIncrement;
      mMulInc = 0.15f;
   }
   clampValue();
   refreshText();
   captureMouse();
}

void GuiTextEditSliderCtrl::onMouseDragged(const ControlEvent& event)
{
   if (mTextAreaHit == ArrowUpHeld || mTextAreaHit == ArrowDownHeld)
      return;
   mTextAreaHit = Dragging;
   if (!getParent())
      return;
   const S32 top = localToScreen(Point2I(0, 0)).y;
   const S32 y = event.mousePoint.y;
   if (y < top)
   {
      if (top > 0)
      {
         // Speed grows with distance above the control, over at most 100 pixels. With top 200 and
         // y 150, h is 100 and the speed is 1 - 50/100 = 0.5.
         S32 h = top < 100 ? top : 100;
         mMulInc = 1.0f - F32(y - (top - h)) / F32(h);
      }
      else
         mMulInc = 1.0f;
   }
   else if (y > top + mExtent.y)
   {
      GuiCanvas* root = getRootCanvas();
      // Room left below the control on the canvas; with none, or no canvas, the drag runs at full
      // downward speed.
      S32 h = (root ? root->getExtent().y : 0) - mExtent.y - top;
      if (h > 0)
         mMulInc = -F32(y - top - mExtent.y) / F32(h < 100 ? h : 100);
      else
         mMulInc = -1.0f;
   }
   else
   {
      // Back within the control's height, the drag is ordinary text selection and stepping stops.
      mTextAreaHit = None;
      Parent::onMouseDragged(event);
   }
   if (mMulInc > 1.0f)
      mMulInc = 1.0f;
   if (mMulInc < -1.0f)
      mMulInc = -1.0f;
}

void GuiTextEditSliderCtrl::onMouseUp(const ControlEvent& event)
{
   mMulInc = 0.0f;
   releaseMouse();
   // The parent's handler may end up deleting this control, so the guard is checked before members
   // are touched again.
   HandlerGuard guard(this);
   Parent::onMouseUp(event);
   if (guard.gone())
      return;
   mTextAreaHit = None;
   if (!cursorInControl() && !(!mCommand || !*mCommand))
      Con::evalString(mCommand);
}

void GuiTextEditSliderCtrl::preRender()
{
   if (!hasFocus())
      return;
   mNumFramesElapsed++;
   U32 now = Platform::getFrameClockMs();
   // The unsigned subtraction stays correct when the millisecond clock wraps.
   if (now - mTimeLastCursorFlipped > 500 && mNumFramesElapsed > 3)
   {
      mCursorOn = !mCursorOn;
      mTimeLastCursorFlipped = now;
      mNumFramesElapsed = 0;
      requestRedraw();
   }
   // While a selection drag is past an end of the text, the cursor moves one position per frame.
   if (mDragHit)
   {
      if (mScrollDir == -1 && mCursorPos > 0)
         mCursorPos--;
      else if (mScrollDir == 1 && mCursorPos < S32(strLength(mDisplayText)))
         mCursorPos++;
   }
}

void GuiTextEditSliderCtrl::repeatStep()
{
   const U32 elapsed = Sim::getCurrentTime() - mMouseDownTime;
   // An arrow waits out the delay; a drag outside the control steps without waiting.
   if (elapsed <= RepeatDelayMs && mTextAreaHit != Dragging)
      return;
   if (mTextAreaHit == ArrowUpHeld || mTextAreaHit == ArrowDownHeld)
   {
      // Holding longer speeds up the repeat: after three delays the rate is 0.45, and from the
      // seventh it is capped at 1.
      F32 rate = F32(elapsed / RepeatDelayMs) * 0.15f;
      if (rate > 1.0f)
         rate = 1.0f;
      mMulInc = mTextAreaHit == ArrowUpHeld ? rate : -rate;
   }
   mIncCounter += mMulInc;
   if (mIncCounter >= 1.0f || mIncCounter <= -1.0f)
   {
      const F32 direction = mMulInc > 0.0f ? 1.0f : -1.0f;
      mValue += mIncrement * direction;
      // Keeps the fraction for later frames: at 0.45 the counter goes 0.45, 0.9, 1.35, steps once
      // and continues from 0.35. As mMulInc stays within -1 to 1, one subtraction is enough.
      mIncCounter -= mIncCounter > 0.0f ? 1.0f : -1.0f;
      clampValue();
      refreshText();
   }
}

void GuiTextEditSliderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Steps before the parent draws, so the new number appears in this same frame.
   if (mTextAreaHit != None)
      repeatStep();
   Parent::onRender(offset, updateRect);

   const S32 x = offset.x + mExtent.x - ArrowStripWidth, y = offset.y;
   const S32 h = mExtent.y, m = y + h / 2;
   qgl::fillRect(Point2I(x + 1, y + 1), Point2I(x + 13, y + h - 1), mProfile->mFillColor);
   const ColorI& lineColor = mProfile->mFontColors[GuiControlProfile::FontColor];
   qgl::drawLine(x, y, x, y + h, lineColor);
   qgl::drawLine(x, m, x + ArrowStripWidth, m, lineColor);

   const bool upHeld = mTextAreaHit == ArrowUpHeld, downHeld = mTextAreaHit == ArrowDownHeld;
   // The triangles are plain black, so texturing and blending must be off or leftover state would
   // alter their colour.
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glColor4ub(0, 0, 0, 255);
   glBegin(GL_TRIANGLES);
   // A held arrow is drawn one pixel further from the middle line.
   const S32 upTip = upHeld ? y + 1 : y + 2, upBase = upHeld ? m - 2 : m - 1;
   glVertex2i(x + 7, upTip);
   glVertex2i(x + 11, upBase);
   glVertex2i(x + 3, upBase);
   const S32 downTip = downHeld ? y + h - 1 : y + h - 2, downBase = downHeld ? m + 3 : m + 2;
   glVertex2i(x + 3, downBase);
   glVertex2i(x + 11, downBase);
   glVertex2i(x + 7, downTip);
   glEnd();
}
