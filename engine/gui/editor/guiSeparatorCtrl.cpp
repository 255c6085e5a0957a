/*
 * Draws a separator as two-pixel inset boxes, with the layout chosen anew on each render from
 * mType, mCaption and the profile's font. Without a caption a single box runs through the middle
 * of the control, shortened by the border margin at both ends. With one, the text sits at the top
 * and the line is split around it. Children are drawn last, on top of the line.
 */
#include "gui/editor/guiSeparatorCtrl.h"

#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "gui/core/guiDefaultControlRender.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiSeparatorCtrl);

namespace
{
   const EnumTable::Enums gSeparatorTypeEnums[] = {
      {GuiSeparatorCtrl::Vertical, "Vertical"},
      {GuiSeparatorCtrl::Horizontal, "Horizontal"},
   };
   // The 2 is the number of rows above and must change with them.
   const EnumTable gSeparatorTypeTable = {2, gSeparatorTypeEnums};

   // Every line is a two-pixel inset box.
   const S32 kLineThickness = 2;
}

GuiSeparatorCtrl::GuiSeparatorCtrl()
   : mInvisible(false), mCaption(gStringTable->intern("")), mLeftMargin(0), mBorderMargin(2), mType(Vertical)
{
   // With the default margin of 2, this vertical separator draws its line at x 6, from y 2, 31
   // pixels high (35 - 2 * 2).
   mExtent.set(12, 35);
}

void GuiSeparatorCtrl::registerFields()
{
   Parent::registerFields();
   declareField("Invisible", TypeBool, Offset(mInvisible, GuiSeparatorCtrl));
   declareField("Caption", TypeString, Offset(mCaption, GuiSeparatorCtrl));
   declareProtectedField(
      "LeftMargin", TypeS32, Offset(mLeftMargin, GuiSeparatorCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiSeparatorCtrl*>(o)->mLeftMargin, t, "GuiSeparatorCtrl::LeftMargin");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "BorderMargin", TypeS32, Offset(mBorderMargin, GuiSeparatorCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiSeparatorCtrl*>(o)->mBorderMargin, t, "GuiSeparatorCtrl::BorderMargin");
      },
      &defaultProtectedGetFn);
   declareField("Type", TypeEnum, Offset(mType, GuiSeparatorCtrl), 1, &gSeparatorTypeTable);
}

void GuiSeparatorCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (mInvisible)
      return;

   GFont* font = mProfile->getFont();
   // A horizontal separator with an empty caption or no font falls through to the plain line
   // below.
   if (mType == Horizontal && mCaption && *mCaption && font)
   {
      // Centres the line on the text, not on the extent: a font height of 16 puts it 7 pixels
      // down.
      const S32 y = offset.y + (font->getHeight() - 2) / 2;
      S32 x = offset.x + mBorderMargin;
      if (mLeftMargin > 0)
      {
         drawInsetBox(RectI(x, y, mLeftMargin, kLineThickness), mProfile);
         x += mLeftMargin;
      }
      qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
      const S32 advance =
         qgl::drawText(*font, Point2I(x, offset.y), reinterpret_cast<const UTF8*>(mCaption), mProfile->mFontColors);
      // The line resumes two pixels after the caption.
      const S32 after = x + advance + 2;
      // The right part runs to the full width, without a border margin. With border 2, left margin
      // 10, a 50-pixel caption and width 100, the left part covers 2 to 12, the text ends at 62
      // and the line fills 64 to 100. A caption too long for the control gets no right part, which
      // avoids a negative width.
      const S32 right = offset.x + mExtent.x;
      if (right > after)
         drawInsetBox(RectI(after, y, right - after, kLineThickness), mProfile);
   }
   else if (mType == Horizontal)
      drawInsetBox(RectI(offset.x + mBorderMargin, offset.y + mExtent.y / 2, mExtent.x - 2 * mBorderMargin,
                         kLineThickness),
                   mProfile);
   else
      drawInsetBox(RectI(offset.x + mExtent.x / 2, offset.y + mBorderMargin, kLineThickness,
                         mExtent.y - 2 * mBorderMargin),
                   mProfile);
   drawChildren(offset, updateRect);
}
