/*
 * Draws a button from a texture picked by its state, with fallbacks for bitmaps that do not exist.
 * setBitmap stores the base name at any time but loads textures only while awake; onWake calls it
 * again to load them, and onSleep lets them go. At drawing time currentTexture picks the look, and
 * when that is empty the plain button drawing takes over.
 */
#include "gui/controls/guiBitmapButtonCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiBitmapButtonCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapButtonTextCtrl);

GuiBitmapButtonCtrl::GuiBitmapButtonCtrl() : mBitmapName(gStringTable->intern("")) {}

void GuiBitmapButtonCtrl::registerFields()
{
   Parent::registerFields();
   declareField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapButtonCtrl));
}

namespace
{
   // The texture of base + suffix; false (and ref left empty) when the
   // name does not fit or nothing loads.
   bool loadLook(TextureRef& ref, const char* base, const char* suffix)
   {
      char name[1024];
      // A length of 1024 or more means the name was cut short, and a shortened name could load the
      // wrong file.
      if (strFormat(name, sizeof(name), "%s%s", base, suffix) >= S32(sizeof(name)))
      {
         ref.release();
         return false;
      }
      ref = TextureManager::findOrLoad(name, BitmapTexture, true, false);
      return bool(ref);
   }
}

void GuiBitmapButtonCtrl::setBitmap(const char* name)
{
   mBitmapName = gStringTable->intern(name ? name : "");
   if (!mAwake)
      return;
   // With no name all four looks are emptied, which makes onRender fall back to the plain button.
   if (!*mBitmapName)
   {
      mTextureNormal.release();
      mTextureHilight.release();
      mTextureDepressed.release();
      mTextureInactive.release();
   }
   else
   {
      // The order matters, as each fallback copies a look settled before it: pressed falls back to
      // highlighted, and highlighted and inactive to normal. With only "ok" and "ok_d" present,
      // hovering and inactive show "ok" and pressing shows "ok_d".
      if (!loadLook(mTextureNormal, mBitmapName, ""))
         loadLook(mTextureNormal, mBitmapName, "_n");
      if (!loadLook(mTextureHilight, mBitmapName, "_h"))
         mTextureHilight = mTextureNormal;
      if (!loadLook(mTextureDepressed, mBitmapName, "_d"))
         mTextureDepressed = mTextureHilight;
      if (!loadLook(mTextureInactive, mBitmapName, "_i"))
         mTextureInactive = mTextureNormal;
   }
   requestRedraw();
}

bool GuiBitmapButtonCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Waking makes the button active, even if it was inactive before it slept.
   setActive(true);
   setBitmap(mBitmapName);
   return true;
}

void GuiBitmapButtonCtrl::onSleep()
{
   mTextureNormal.release();
   mTextureHilight.release();
   mTextureDepressed.release();
   mTextureInactive.release();
   GuiControl::onSleep();
}

void GuiBitmapButtonCtrl::afterInspectorApply()
{
   GuiControl::afterInspectorApply();
   // Only an extent of 0 by 0 asks for the bitmap's size; it needs a loaded texture, so nothing
   // changes while asleep.
   if (mExtent.x == 0 && mExtent.y == 0 && mTextureNormal)
      mExtent.set(S32(mTextureNormal.getBitmapWidth()), S32(mTextureNormal.getBitmapHeight()));
}

// The tests run in order of priority: inactive hides every other state, and pressed or switched on
// wins over the mouse being over the button.
const TextureRef& GuiBitmapButtonCtrl::currentTexture() const
{
   if (!mActive)
      return mTextureInactive;
   if (mDepressed || mStateOn)
      return mTextureDepressed;
   if (mMouseOver)
      return mTextureHilight;
   return mTextureNormal;
}

void GuiBitmapButtonCtrl::renderButton(const TextureRef& texture, Point2I offset, const RectI& updateRect)
{
   qgl::resetModulationColor();
   qgl::drawBitmapStretched(texture, RectI(offset, mExtent));
   drawChildren(offset, updateRect);
}

void GuiBitmapButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const TextureRef& texture = currentTexture();
   if (!texture)
   {
      GuiButtonCtrl::onRender(offset, updateRect);
      return;
   }
   renderButton(texture, offset, updateRect);
}

void GuiBitmapButtonTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const TextureRef& texture = currentTexture();
   if (!texture)
   {
      Parent::onRender(offset, updateRect);
      return;
   }
   qgl::resetModulationColor();
   qgl::drawBitmapStretched(texture, RectI(offset, mExtent));
   Point2I textPos = offset + mProfile->mTextOffset;
   // The caption moves by a pixel only while the button is held down, not when it is merely
   // switched on.
   if (mDepressed)
      textPos += Point2I(1, 1);
   // Set after the bitmap is drawn, so that the font colour tints the text alone.
   qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
   drawAlignedText(textPos, mExtent, mButtonText);
   drawChildren(offset, updateRect);
}

ConsoleMethod(GuiBitmapButtonCtrl, setBitmap, void, 3, 3, "(filepath name)")
{
   ScriptNumbers numbers("GuiBitmapButtonCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setBitmap(argv[2]);
}
