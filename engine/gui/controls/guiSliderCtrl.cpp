/*
 * Turns mouse positions into a number in a range and draws the thumb for it. Presses and drags
 * convert the canvas point with valueAt and hand the result to setValue, which clamps it, has
 * placeThumb compute the thumb's rectangle, writes the console variable and then runs AltCommand;
 * releasing the button runs Command. Drawing reads the stored rectangle, so a new value has to go
 * through setValue to show. onWake settles whether the value text fits before it places the thumb,
 * because the thumb's height in the control depends on that.
 */
#include "gui/controls/guiSliderCtrl.h"

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/core/guiDefaultControlRender.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_CONOBJECT(GuiSliderCtrl);

GuiSliderCtrl::GuiSliderCtrl()
   : mRange(0.0f, 1.0f), mTicks(10), mValue(0.5f), mThumb(0, 0, 0, 0), mThumbSize(8, 20), mShiftPoint(5),
     mShiftExtent(10), mDisplayValue(false), mDepressed(false), mMouseOver(false), mHasBitmapArray(false)
{
   mActive = true;
}

void GuiSliderCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Slider");
   // The setters check each field alone: value is tested for being finite but not against range,
   // so the two can be assigned in either order and onWake clamps afterwards.
   declareProtectedField(
      "range", TypePoint2F, Offset(mRange, GuiSliderCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setFiniteRange(static_cast<GuiSliderCtrl*>(o)->mRange, t, "GuiSliderCtrl::range");
      },
      &defaultProtectedGetFn);
   // The lower bound 0 keeps mTicks + 1, the divisor for snapping and drawing, at 1 or more.
   declareProtectedField(
      "ticks", TypeS32, Offset(mTicks, GuiSliderCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiSliderCtrl*>(o)->mTicks, t, 0, MaxTicks, "GuiSliderCtrl::ticks");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "value", TypeF32, Offset(mValue, GuiSliderCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setFinite(static_cast<GuiSliderCtrl*>(o)->mValue, t, "GuiSliderCtrl::value");
      },
      &defaultProtectedGetFn);
   endFieldGroup("Slider");
}

bool GuiSliderCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   GFont* font = mProfile->getFont();
   S32 fontHeight = font ? font->getHeight() : 0;
   // With a font 14 pixels high and the 20 pixel thumb, the text needs a control at least 30
   // pixels high.
   mDisplayValue = mExtent.y >= fontHeight + mThumbSize.y - 4;
   // Silent, so waking does not run AltCommand; the value is still clamped and written to the
   // variable.
   setValue(mValue, true);
   // onRender indexes pieces 0 to 4, so fewer than five fall back to the drawn look.
   mHasBitmapArray = mProfile->createBitmapArray() > 4;
   return true;
}

void GuiSliderCtrl::placeThumb()
{
   // In double, so a range as wide as a float can hold has a finite span.
   const F64 span = F64(mRange.y) - F64(mRange.x);
   const S32 tw = mThumbSize.x, th = mThumbSize.y;
   // A control 100 wide gives 100 - (10 + 8) / 2 = 91. Half way along the range p is 45 and the
   // thumb's left edge 41; onRender adds mShiftPoint, so it covers 46 to 54, around the middle.
   const S32 u = mExtent.x - (mShiftExtent + tw) / 2;
   // A range with equal ends keeps the thumb at its start.
   F64 fraction = span != 0.0 ? (F64(mValue) - F64(mRange.x)) / span : 0.0;
   // Tested before the clamp, which would let NaN through to the integer conversion.
   if (!std::isfinite(fraction))
      fraction = 0.0;
   fraction = std::clamp(fraction, -1.0, 2.0);
   if (isHorizontal())
   {
      S32 p = S32(fraction * F64(u));
      S32 c = mDisplayValue ? th / 2 : mExtent.y / 2;
      mThumb.set(p - tw / 2, c - th / 2, tw, th);
   }
   else
      mThumb.set(u / 2 - th / 2, S32(fraction * F64(mExtent.y)) - tw / 2, th, tw);
}

void GuiSliderCtrl::setValue(F32 value, bool silent)
{
   // NaN would pass both comparisons below unchanged and be stored.
   if (!std::isfinite(value))
   {
      Con::error("GuiSliderCtrl::setValue - %g is not a finite number; the value is kept.", F64(value));
      return;
   }
   F32 lo = mRange.x, hi = mRange.y;
   if (value > hi)
      value = hi;
   if (value < lo)
      value = lo;
   mValue = value;
   placeThumb();
   // The variable is written before AltCommand runs, so the script can read the new value from it.
   // The script comes last and no member is touched after it.
   setFloatVariable(mValue);
   requestRedraw();
   if (!silent && !(!mAltCommand || !*mAltCommand))
      Con::evalString(mAltCommand);
}

void GuiSliderCtrl::setValue(const char* value)
{
   setValue(strToFloat(value ? value : ""), false);
}

F32 GuiSliderCtrl::valueAt(const Point2I& canvasPoint)
{
   Point2I local = screenToLocal(canvasPoint);
   F32 fraction;
   if (isHorizontal())
   {
      // The same length as the drawn line, which starts mShiftPoint inside the control: 110 wide
      // gives 100, and a click at local x 30 gives 25 / 100 = 0.25.
      S32 length = mExtent.x - mShiftExtent;
      fraction = length != 0 ? F32(local.x - mShiftPoint) / F32(length) : 0.0f;
   }
   else
      fraction = mExtent.y != 0 ? F32(local.y) / F32(mExtent.y) : 0.0f;
   // Held to what a float can store, because setValue would refuse an infinite result from a drag
   // far outside a very wide range.
   return F32(std::clamp(F64(mRange.x) + F64(fraction) * (F64(mRange.y) - F64(mRange.x)), F64(-FLT_MAX), F64(FLT_MAX)));
}

void GuiSliderCtrl::onMouseDown(const ControlEvent& event)
{
   if (!mActive || !mAwake || !mVisible)
      return;
   captureMouse();
   setFirstResponder();
   mDepressed = true;
   setValue(valueAt(event.mousePoint), false);
}

void GuiSliderCtrl::onMouseDragged(const ControlEvent& event)
{
   if (!mActive || !mAwake || !mVisible)
      return;
   F32 value = valueAt(event.mousePoint);
   if (value > mRange.y)
      value = mRange.y;
   if (value < mRange.x)
      value = mRange.x;
   if ((event.modifier & (SI_LSHIFT | SI_RSHIFT)) && mTicks > 2)
   {
      // The inner ticks cut the range into mTicks + 1 steps. With 3 ticks on 0 to 1 the step is
      // 0.25, and 0.6 becomes floor(2.4 + 0.5) = 2 steps, so 0.5.
      const F64 step = (F64(mRange.y) - F64(mRange.x)) / F64(mTicks + 1);
      if (step != 0.0)
         value = F32(F64(mRange.x) + step * std::floor((F64(value) - F64(mRange.x)) / step + 0.5));
   }
   // The script callback may delete the slider. It runs before the value is stored, so getValue
   // inside it still returns the previous value.
   HandlerGuard guard(this);
   const char* argv[2] = {"onMouseDragged", ""};
   Con::execute(this, 2, argv);
   if (guard.gone())
      return;
   setValue(value, false);
}

void GuiSliderCtrl::onMouseUp(const ControlEvent&)
{
   if (!mActive || !mAwake || !mVisible)
      return;
   mDepressed = false;
   releaseMouse();
   if (!(!mCommand || !*mCommand))
   {
      char id[16];
      strFormat(id, sizeof(id), "%d", S32(getId()));
      Con::writeVariable("$ThisControl", id);
      Con::evalString(mCommand);
   }
}

void GuiSliderCtrl::onMouseEnter(const ControlEvent&)
{
   requestRedraw();
   if (hasMouseCapture())
      mDepressed = true;
   else if (mActive && mProfile->mSoundButtonOver)
      alxPlay(mProfile->mSoundButtonOver);
   mMouseOver = true;
}

void GuiSliderCtrl::onMouseLeave(const ControlEvent&)
{
   requestRedraw();
   if (hasMouseCapture())
      mDepressed = false;
   mMouseOver = false;
}

void GuiSliderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const S32 x0 = offset.x + mShiftPoint;
   const ColorI black(0, 0, 0, 255);
   const Vector<RectI>& pieces = mProfile->mBitmapArray;
   if (mHasBitmapArray && pieces.size() > 4 && mProfile->mTexture)
   {
      // Caps at both ends, the bar's inner columns stretched between them,
      // and the thumb (lit while the mouse is over the control).
      qgl::resetModulationColor();
      const TextureRef& texture = mProfile->mTexture;
      S32 y = offset.y + mExtent.y / 4;
      qgl::drawBitmapRegion(texture, Point2I(offset.x, y), pieces[0]);
      qgl::drawBitmapRegion(texture, Point2I(offset.x + mExtent.x - pieces[2].extent.x, y), pieces[2]);
      RectI bar(pieces[1].point.x + 1, pieces[1].point.y, pieces[1].extent.x - 2, pieces[1].extent.y);
      RectI dest(offset.x + pieces[0].extent.x, y, mExtent.x - pieces[0].extent.x - pieces[2].extent.x,
                 pieces[1].extent.y);
      if (bar.extent.x > 0 && dest.extent.x > 0)
         qgl::drawBitmapRegionStretched(texture, dest, bar);
      qgl::drawBitmapRegion(texture, Point2I(x0 + mThumb.point.x, offset.y), pieces[mMouseOver ? 4 : 3]);
   }
   else
   {
      if (isHorizontal())
      {
         S32 c = mDisplayValue ? mThumbSize.y / 2 : mExtent.y / 2;
         S32 y = offset.y + c;
         qgl::drawLine(x0, y, x0 + mExtent.x - mShiftExtent, y, black);
         // One pixel less than the line, so the last mark lands on its end: a line of 101 with 9
         // ticks gives a spacing of 10 and a last mark at 100.
         F32 spacing = F32(mExtent.x - mShiftExtent - 1) / F32(mTicks + 1);
         for (S32 i = 0; i <= mTicks + 1; i++)
         {
            S32 x = x0 + S32(spacing * F32(i));
            qgl::drawLine(x, y - mShiftPoint, x, y + mShiftPoint, black);
         }
      }
      else
      {
         S32 m = (mExtent.x - mShiftExtent) / 2;
         qgl::drawLine(x0 + m, offset.y, x0 + m, offset.y + mExtent.y, black);
         F32 spacing = F32(mExtent.y - 1) / F32(mTicks + 1);
         for (S32 i = 0; i <= mTicks + 1; i++)
         {
            S32 y = offset.y + S32(spacing * F32(i));
            qgl::drawLine(x0 + m - mShiftPoint, y, x0 + m + mShiftPoint, y, black);
         }
         // Keeps the text step below from running for a vertical slider.
         mDisplayValue = false;
      }
      RectI thumb(x0 + mThumb.point.x, offset.y + mThumb.point.y, mThumb.extent.x, mThumb.extent.y);
      drawRaisedBox(thumb, mProfile);
   }

   GFont* font = mProfile->getFont();
   if (mDisplayValue && font)
   {
      char text[32];
      strFormat(text, sizeof(text), "%0.3f", mValue);
      S32 width = S32(font->measure(reinterpret_cast<const UTF8*>(text)));
      S32 x = x0 + mThumb.point.x + mThumb.extent.x / 2 - width / 2;
      // The right edge is corrected first and the left edge last, so text wider than the control
      // starts at its left edge.
      if (x + width > offset.x + mExtent.x)
         x = offset.x + mExtent.x - width;
      if (x < offset.x)
         x = offset.x;
      S32 y = offset.y + mThumb.point.y + mThumb.extent.y - 2;
      qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
      qgl::drawText(*font, Point2I(x, y), reinterpret_cast<const UTF8*>(text), mProfile->mFontColors);
   }
   drawChildren(offset, updateRect);
}

ConsoleMethod(GuiSliderCtrl, getValue, F32, 2, 2, "Get the position of the slider.")
{
   return object->getSliderValue();
}
