/*
 * Draws a button in layers: a lowered or hover bitmap stretched over the bounds, then a centred
 * icon or, without one, the button text. The three image names last through sleep, while their
 * textures are held only when awake. Every later change of a name goes through one helper, and
 * waking sends the stored names through it again to load them.
 */
#include "gui/controls/guiToolboxButtonCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/core/guiTypes.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiToolboxButtonCtrl);

namespace
{
   // The pressed and hover images every button starts with: the level
   // editor's own, which a game without that folder lacks. Only a missing
   // image that a script or file named is reported.
   const char* const kDefaultLowered = "sceneeditor/client/images/buttondown";
   const char* const kDefaultHover = "sceneeditor/client/images/buttonup";
}

GuiToolboxButtonCtrl::GuiToolboxButtonCtrl()
   : mNormalBitmapName(gStringTable->intern("")),
     mLoweredBitmapName(gStringTable->intern(kDefaultLowered)),
     mHoverBitmapName(gStringTable->intern(kDefaultHover))
{
   mMinExtent.set(16, 16);
   mExtent.set(48, 48);
   mButtonType = ButtonTypeRadio;
   mHoverTime = 100;
}

void GuiToolboxButtonCtrl::registerFields()
{
   Parent::registerFields();
   declareField("normalBitmap", TypeFilename, Offset(mNormalBitmapName, GuiToolboxButtonCtrl));
   declareField("loweredBitmap", TypeFilename, Offset(mLoweredBitmapName, GuiToolboxButtonCtrl));
   declareField("hoverBitmap", TypeFilename, Offset(mHoverBitmapName, GuiToolboxButtonCtrl));
}

// Stores the interned name at once but touches the texture only while awake, so a name set during
// sleep is loaded when onWake passes it in again.
void GuiToolboxButtonCtrl::setLook(InternedString& name, TextureRef& texture, const char* newName)
{
   name = gStringTable->intern(newName ? newName : "");
   if (!mAwake)
      return;
   // Interned strings are equal exactly when their pointers are. Only the name is looked at, so a
   // default path counts as default in whichever slot it is set.
   const bool byDefault = name == gStringTable->intern(kDefaultLowered) || name == gStringTable->intern(kDefaultHover);
   if (*name)
      texture = TextureManager::findOrLoad(name, BitmapTexture, true, false, byDefault);
   else
      texture.release();
   requestRedraw();
}

void GuiToolboxButtonCtrl::setNormalBitmap(const char* name)
{
   setLook(mNormalBitmapName, mTextureNormal, name);
}

void GuiToolboxButtonCtrl::setLoweredBitmap(const char* name)
{
   setLook(mLoweredBitmapName, mTextureLowered, name);
}

void GuiToolboxButtonCtrl::setHoverBitmap(const char* name)
{
   setLook(mHoverBitmapName, mTextureHover, name);
}

bool GuiToolboxButtonCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   setActive(true);
   setNormalBitmap(mNormalBitmapName);
   setLoweredBitmap(mLoweredBitmapName);
   setHoverBitmap(mHoverBitmapName);
   return true;
}

void GuiToolboxButtonCtrl::onSleep()
{
   // The names stay, so the next onWake can load the same images.
   mTextureNormal.release();
   mTextureLowered.release();
   mTextureHover.release();
   GuiControl::onSleep();
}

void GuiToolboxButtonCtrl::afterInspectorApply()
{
   GuiControl::afterInspectorApply();
   // Only an extent of zero both ways takes the icon's size; 48 by 0 stays as it is.
   if (mExtent.x == 0 && mExtent.y == 0 && mTextureNormal)
      mExtent.set(S32(mTextureNormal.getBitmapWidth()), S32(mTextureNormal.getBitmapHeight()));
}

void GuiToolboxButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   RectI bounds(offset, mExtent);
   qgl::resetModulationColor();
   if (mActive)
   {
      // A button that is down or on shows no hover image, even when it has no lowered texture to
      // draw.
      if (mDepressed || mStateOn)
      {
         if (mTextureLowered)
            qgl::drawBitmapStretched(mTextureLowered, bounds);
      }
      else if (mMouseOver && mTextureHover)
         qgl::drawBitmapStretched(mTextureHover, bounds);
   }
   if (mTextureNormal)
   {
      qgl::resetModulationColor();
      S32 w = S32(mTextureNormal.getBitmapWidth()), h = S32(mTextureNormal.getBitmapHeight());
      // A 17-pixel icon on a 48-pixel button at x 100 starts at 100 + 24 - 8 = 116. A 64-pixel
      // icon starts at 92, outside the button.
      Point2I at(bounds.point.x + bounds.extent.x / 2 - w / 2, bounds.point.y + bounds.extent.y / 2 - h / 2);
      qgl::drawBitmap(mTextureNormal, at);
      drawChildren(offset, updateRect);
      return;
   }
   Point2I textPos = offset + mProfile->mTextOffset;
   // The text shifts only while mDepressed is set; mStateOn alone does not move it.
   if (mDepressed)
      textPos += Point2I(1, 1);
   qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
   drawAlignedText(textPos, mExtent, mButtonText);
}

ConsoleMethod(GuiToolboxButtonCtrl, setNormalBitmap, void, 3, 3,
              "( filepath name ) sets the bitmap that shows when the button is active")
{
   ScriptNumbers numbers("GuiToolboxButtonCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setNormalBitmap(argv[2]);
}

ConsoleMethod(GuiToolboxButtonCtrl, setLoweredBitmap, void, 3, 3,
              "( filepath name ) sets the bitmap that shows when the button is disabled")
{
   ScriptNumbers numbers("GuiToolboxButtonCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setLoweredBitmap(argv[2]);
}

ConsoleMethod(GuiToolboxButtonCtrl, setHoverBitmap, void, 3, 3, "")
{
   ScriptNumbers numbers("GuiToolboxButtonCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setHoverBitmap(argv[2]);
}
