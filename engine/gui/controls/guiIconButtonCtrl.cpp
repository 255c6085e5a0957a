/*
 * Draws a button as a body, an icon and a caption, in that order, with child controls on top. The
 * button's state selects the body; the icon's width then shifts the caption. setBitmap records the
 * icon's name at any time but loads the texture only while the control is awake, so onWake calls
 * it again with the stored name and onSleep drops the texture.
 */
#include "gui/controls/guiIconButtonCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "math/mathTypes.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiIconButtonCtrl);

namespace
{
   const EnumTable::Enums gIconLocEnums[] = {
      {GuiIconButtonCtrl::IconLocLeft, "Left"},
      {GuiIconButtonCtrl::IconLocRight, "Right"},
      {GuiIconButtonCtrl::IconLocNone, "None"},
   };
   // The count must equal the number of entries in the array above; a new icon location needs both
   // changed.
   const EnumTable gIconLocTable = {3, gIconLocEnums};

   const EnumTable::Enums gTextLocEnums[] = {
      {GuiIconButtonCtrl::TextLocNone, "None"},     {GuiIconButtonCtrl::TextLocBottom, "Bottom"},
      {GuiIconButtonCtrl::TextLocRight, "Right"},   {GuiIconButtonCtrl::TextLocTop, "Top"},
      {GuiIconButtonCtrl::TextLocLeft, "Left"},     {GuiIconButtonCtrl::TextLocCenter, "Center"},
   };
   // Here too the number has to follow the array.
   const EnumTable gTextLocTable = {6, gTextLocEnums};
}

GuiIconButtonCtrl::GuiIconButtonCtrl()
   : mBitmapName(gStringTable->intern("")), mIconLocation(IconLocLeft), mTextLocation(TextLocLeft), mTextMargin(4),
     mButtonMargin(4, 4), mFitBitmapToButton(false)
{
   mExtent.set(140, 30);
}

void GuiIconButtonCtrl::registerFields()
{
   Parent::registerFields();
   declareProtectedField(
      "buttonMargin", TypePoint2I, Offset(mButtonMargin, GuiIconButtonCtrl),
      [](ConsoleObject* o, const char* t) {
         // The text goes through GuiBounds::setPoint instead of being stored directly, with the
         // field's name passed along.
         return GuiBounds::setPoint(static_cast<GuiIconButtonCtrl*>(o)->mButtonMargin, t, "GuiIconButtonCtrl::buttonMargin");
      },
      &defaultProtectedGetFn);
   declareField("iconBitmap", TypeFilename, Offset(mBitmapName, GuiIconButtonCtrl));
   declareField("iconLocation", TypeEnum, Offset(mIconLocation, GuiIconButtonCtrl), 1, &gIconLocTable);
   declareField("sizeIconToButton", TypeBool, Offset(mFitBitmapToButton, GuiIconButtonCtrl));
   declareField("textLocation", TypeEnum, Offset(mTextLocation, GuiIconButtonCtrl), 1, &gTextLocTable);
   declareProtectedField(
      "textMargin", TypeS32, Offset(mTextMargin, GuiIconButtonCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiIconButtonCtrl*>(o)->mTextMargin, t, "GuiIconButtonCtrl::textMargin");
      },
      &defaultProtectedGetFn);
}

// Null counts as an empty name. While asleep just the name is kept; while awake a name loads its
// texture and an empty one releases the old texture.
void GuiIconButtonCtrl::setBitmap(const char* name)
{
   mBitmapName = gStringTable->intern(name ? name : "");
   if (!mAwake)
      return;
   if (*mBitmapName)
      mTextureNormal = TextureManager::findOrLoad(mBitmapName, BitmapTexture, true, false);
   else
      mTextureNormal.release();
   requestRedraw();
}

bool GuiIconButtonCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   setActive(true);
   // Has to follow the base class's wake, as setBitmap returns early unless mAwake is set.
   setBitmap(mBitmapName);
   mProfile->createBitmapArray();
   return true;
}

void GuiIconButtonCtrl::onSleep()
{
   mTextureNormal.release();
   GuiControl::onSleep();
}

void GuiIconButtonCtrl::afterInspectorApply()
{
   GuiControl::afterInspectorApply();
   // An extent of 0 by 0 asks for a fit to the icon: a 32 by 32 bitmap gives 36 by 36. If either
   // side is nonzero, the extent is left alone.
   if (mExtent.x == 0 && mExtent.y == 0 && mTextureNormal)
      mExtent.set(S32(mTextureNormal.getBitmapWidth()) + 4, S32(mTextureNormal.getBitmapHeight()) + 4);
}

void GuiIconButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   RectI bounds(offset, mExtent);
   bool hasArray = mProfile->mBitmapArray.size() > 0;
   // The group number picks the state's set of bitmaps, and a border of -2 picks nine pieces over
   // three.
   auto drawGroup = [&](S32 group) {
      if (mProfile->mBorder == -2)
         drawNinePieceBitmap(bounds, group, mProfile);
      else
         drawThreePieceBitmap(bounds, group, mProfile);
   };

   ColorI fontColor = mActive ? mProfile->mFontColors[GuiControlProfile::FontColor]
                              : mProfile->mFontColors[GuiControlProfile::FontColorNA];
   // The order of the tests sets the priority. Pressed or switched on wins over hovering, and also
   // over being inactive: an inactive button that is on gets group 3 with the inactive font
   // colour. Hovering counts only while active. After that, group 1 is the active look and group 4
   // the inactive one.
   if (mDepressed || mStateOn)
   {
      if (hasArray)
         drawGroup(3);
      else
         drawLoweredBox(bounds, mProfile);
   }
   else if (mMouseOver && mActive)
   {
      if (hasArray)
         drawGroup(2);
      else
         drawRaisedBox(bounds, mProfile);
   }
   else if (hasArray)
      drawGroup(mActive ? 1 : 4);
   else
   {
      qgl::fillRect(bounds, mProfile->mFillColorNA);
      qgl::strokeRect(bounds, mProfile->mBorderColorNA);
   }

   bool iconShown = mTextureNormal && mIconLocation != IconLocNone;
   // Zero without an icon, so that a hidden icon takes no room.
   S32 iconWidth = iconShown ? S32(mTextureNormal.getBitmapWidth()) : 0;
   if (iconShown)
   {
      // Clears any colour left from earlier drawing, which would otherwise tint the icon.
      qgl::resetModulationColor();
      S32 iw = S32(mTextureNormal.getBitmapWidth()), ih = S32(mTextureNormal.getBitmapHeight());
      RectI dest;
      // Fitting overrides the icon's location: a 140 by 30 button with margins of 4 gives a 132 by
      // 22 icon. Otherwise the bitmap keeps its size. On the left it sits at (4, 4); on the right
      // it is placed from the bottom right corner, so a 16 by 16 icon lands at (120, 10).
      if (mFitBitmapToButton)
         dest = RectI(bounds.point + mButtonMargin, bounds.extent - mButtonMargin - mButtonMargin);
      else if (mIconLocation == IconLocLeft)
         dest = RectI(bounds.point + mButtonMargin, Point2I(iw, ih));
      else
         dest = RectI(bounds.point + bounds.extent - mButtonMargin - Point2I(iw, ih), Point2I(iw, ih));
      qgl::drawBitmapStretched(mTextureNormal, dest);
   }

   GFont* font = mProfile->getFont();
   if (font && mButtonText && *mButtonText &&
       (mTextLocation == TextLocRight || mTextLocation == TextLocCenter))
   {
      S32 textWidth = S32(font->measure(reinterpret_cast<const UTF8*>(mButtonText)));
      // Centres the line vertically: a font 14 high in a button of 30 starts 8 below the top.
      S32 y = bounds.point.y + (bounds.extent.y - font->getHeight()) / 2;
      S32 x;
      // The offset counts from the button's left edge. With both margins at 4 and an icon 16 wide,
      // text to the right starts at 4 + 16 + 4 = 24. Centred text uses the space beyond the icon's
      // width: in a button of 140, text of 60 starts at 16 + (124 - 60) / 2 = 48, or at 40 without
      // an icon.
      if (mTextLocation == TextLocRight)
      {
         x = bounds.point.x + mTextMargin;
         if (iconShown)
            x += iconWidth + mButtonMargin.x;
      }
      else if (iconShown)
         x = bounds.point.x + iconWidth + (bounds.extent.x - iconWidth - textWidth) / 2;
      else
         x = bounds.point.x + (bounds.extent.x - textWidth) / 2;
      qgl::setModulationColor(fontColor);
      qgl::drawText(*font, Point2I(x, y), reinterpret_cast<const UTF8*>(mButtonText),
                    mProfile->mFontColors);
   }
   drawChildren(offset, updateRect);
}

ConsoleMethod(GuiIconButtonCtrl, setBitmap, void, 3, 3, "(filepath name)")
{
   ScriptNumbers numbers("GuiIconButtonCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setBitmap(argv[2]);
}
