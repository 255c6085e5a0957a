/*
 * Evaluates the expression in preRender, keeps the outcome in mResult, fits the control to it if
 * the profile asks for that, and leaves the drawing to onRender. Sizing and drawing use the same
 * font, taken from the profile on wake or in setText and released on sleep. The expression and its
 * result are separate: getValue and setValue deal with the expression.
 */
#include "gui/controls/guiConsoleTextCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "gui/core/guiTypes.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiConsoleTextCtrl);

GuiConsoleTextCtrl::GuiConsoleTextCtrl() : mExpression(nullptr), mHasResult(false)
{
}

GuiConsoleTextCtrl::~GuiConsoleTextCtrl()
{
   mFont.release();
}

void GuiConsoleTextCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Misc");
   declareField("expression", TypeCaseString, Offset(mExpression, GuiConsoleTextCtrl));
   endFieldGroup("Misc");
}

void GuiConsoleTextCtrl::setText(const char* text)
{
   // Interning gives a pointer that outlives the caller's string. Null leaves no expression, and
   // preRender then skips the evaluation.
   mExpression = text ? gStringTable->intern(text, true) : nullptr;
   if (mProfile)
   {
      // Referenced for the moment, so that its font is loaded.
      mProfile->incRef();
      mFont.release();
      mFont = mProfile->mFont;
      mProfile->decRef();
   }
   requestRedraw();
}

const char* GuiConsoleTextCtrl::getValue()
{
   return mExpression ? mExpression : "";
}

void GuiConsoleTextCtrl::setValue(const char* text)
{
   setText(text);
}

bool GuiConsoleTextCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mFont.release();
   mFont = mProfile->mFont;
   return true;
}

void GuiConsoleTextCtrl::onSleep()
{
   Parent::onSleep();
   mFont.release();
}

void GuiConsoleTextCtrl::preRender()
{
   if (mExpression && *mExpression)
   {
      // The value is read back from $temp, which the text assigns: the
      // evaluation's own result is empty for an arithmetic assignment.
      HandlerGuard guard(this);
      // An expression of "2 + 3" runs as "$temp = 2 + 3;". The script may delete this control, so
      // no member may be touched until the guard has been asked.
      Con::evalFormatted("$temp = %s;", mExpression);
      if (guard.gone())
         return;
      const char* value = Con::readVariable("$temp");
      // Copied into the string, because $temp is shared and the next evaluation overwrites it.
      mResult = value ? value : "";
      mHasResult = true;
   }
   if (!mProfile)
      return;
   GFont* font = mFont.get();
   S32 fontHeight = font ? font->getHeight() : 0;
   // The 4 extra pixels leave 2 on each side, matching the left inset in onRender. Text 50 wide in
   // a font 14 high gives 54 by 18 when both options are on. With height alone, the width stays.
   if (mProfile->mAutoSizeWidth)
   {
      S32 width = font ? S32(font->measure(reinterpret_cast<const UTF8*>(mResult.c_str()))) : 0;
      resize(mPosition, Point2I(width + 4, mProfile->mAutoSizeHeight ? fontHeight + 4 : mExtent.y));
   }
   else if (mProfile->mAutoSizeHeight)
      resize(mPosition, Point2I(mExtent.x, fontHeight + 4));
}

void GuiConsoleTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   RectI box(offset, mExtent);
   qgl::fillRect(box, ColorI(255, 255, 255, 255));
   qgl::strokeRect(box, ColorI(0, 0, 0, 255));
   GFont* font = mFont.get();
   // Until a first evaluation has finished, only the box is drawn.
   if (mHasResult && font)
   {
      const UTF8* text = reinterpret_cast<const UTF8*>(mResult.c_str());
      S32 width = S32(font->measure(text));
      // In a control 100 wide, text of 40 starts at 2 when left justified, 58 when right justified
      // and 30 when centred.
      S32 x = 2;
      if (mProfile->mJustify == GuiControlProfile::RightJustify)
         x = mExtent.x - width - 2;
      else if (mProfile->mJustify == GuiControlProfile::CenterJustify)
         x = (mExtent.x - width) / 2;
      qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
      qgl::drawText(*font, Point2I(offset.x + x, offset.y), text, mProfile->mFontColors);
      qgl::resetModulationColor();
   }
   drawChildren(offset, updateRect);
}
