/*
 * Shows one bitmap, either stretched over the control or, with wrap on, repeated as tiles from a
 * movable start point. Script calls, the bitmap field and onWake all go through setBitmap, which
 * keeps the name, the texture and the cached pattern texture in step. The pattern is looked up on
 * the first wrapped drawing and kept until the bitmap changes or the control sleeps.
 */
#include "gui/controls/guiBitmapCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/core/guiTiledBitmap.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_CONOBJECT(GuiBitmapCtrl);

GuiBitmapCtrl::GuiBitmapCtrl() : mBitmapName(gStringTable->intern("")), mStartPoint(0, 0), mWrap(false) {}

// Routing the field through setBitmap makes a new name load its texture at once.
bool GuiBitmapCtrl::setBitmapField(ConsoleObject* object, const char* text)
{
   static_cast<GuiBitmapCtrl*>(object)->setBitmap(text);
   return false;   // setBitmap stored it
}

void GuiBitmapCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Misc");
   declareProtectedField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapCtrl), &setBitmapField,
                         &defaultProtectedGetFn, "");
   declareField("wrap", TypeBool, Offset(mWrap, GuiBitmapCtrl));
   endFieldGroup("Misc");
}

void GuiBitmapCtrl::setBitmap(const char* name)
{
   mBitmapName = gStringTable->intern(name ? name : "");
   // The pattern belongs to the previous bitmap, so it is dropped and looked up again at the next
   // wrapped drawing.
   mPatternHandle.release();
   mPatternFound = false;
   if (*mBitmapName)
      mTextureHandle = TextureManager::findOrLoad(mBitmapName, BitmapTexture, true, false);
   else
      mTextureHandle.release();
   requestRedraw();
}

// The remainder of a negative number is negative in C++, so 256 is added to bring it into 0 to
// 255: -10 becomes 246, and 266 becomes 10.
static S32 wrap256(S32 v)
{
   v %= 256;
   return v < 0 ? v + 256 : v;
}

// Half the bitmap's size is added first, so with a bitmap 64 wide an x of 0 is stored as 32.
// Without a texture the values are wrapped as they are.
void GuiBitmapCtrl::setWrapOffset(S32 x, S32 y)
{
   if (mTextureHandle)
   {
      x += S32(mTextureHandle.getBitmapWidth()) / 2;
      y += S32(mTextureHandle.getBitmapHeight()) / 2;
   }
   mStartPoint.set(wrap256(x), wrap256(y));
}

bool GuiBitmapCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   setActive(true);
   setBitmap(mBitmapName);
   return true;
}

void GuiBitmapCtrl::onSleep()
{
   mTextureHandle.release();
   mPatternHandle.release();
   mPatternFound = false;
   Parent::onSleep();
}

void GuiBitmapCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // A tiled control keeps its 0 by 0 extent, since its size is not tied to that of the bitmap.
   if (!mWrap && mExtent.x == 0 && mExtent.y == 0 && mTextureHandle)
      mExtent.set(S32(mTextureHandle.getBitmapWidth()), S32(mTextureHandle.getBitmapHeight()));
}

void GuiBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mTextureHandle)
   {
      qgl::resetModulationColor();
      if (mWrap)
      {
         S32 w = S32(mTextureHandle.getBitmapWidth());
         S32 h = S32(mTextureHandle.getBitmapHeight());
         if (w > 0 && h > 0)
         {
            // Rows while y < Extent.y / H + 1 and columns likewise: one
            // tile more than fills the control, cut by the clip rectangle;
            // only the tiles inside the update rectangle are drawn.
            const S64 rows = std::max<S64>(0, S64(std::ceil(F32(mExtent.y) / F32(h) + 1.0f)));
            // A control 200 wide with tiles 64 wide gets ceil(4.125) = 5 columns, or 320 pixels,
            // enough even when the start is shifted left by the full 63.
            const S64 columns = std::max<S64>(0, S64(std::ceil(F32(mExtent.x) / F32(w) + 1.0f)));
            const Point2I origin(offset.x - (mStartPoint.x % w), offset.y - (mStartPoint.y % h));
            if (!mPatternFound)
               mPatternHandle = GuiTiledBitmap::patternTexture(mBitmapName, mTextureHandle);
            // Set whatever the lookup returned, so it is not repeated on every drawing.
            mPatternFound = true;
            GuiTiledBitmap::drawTiles(mTextureHandle, RectI(0, 0, w, h), origin, Point2I(w, h), Point2I(w, h),
                                      columns, rows, updateRect, &mPatternHandle);
         }
      }
      else
         qgl::drawBitmapStretched(mTextureHandle, RectI(offset, mExtent));
   }
   // Without a texture the outline is drawn even if the profile has no border, so the control can
   // still be seen.
   if (mProfile->mBorder != 0 || !mTextureHandle)
      qgl::strokeRect(RectI(offset, mExtent), mProfile->mBorderColor);
   drawChildren(offset, updateRect);
}

ConsoleMethod(GuiBitmapCtrl, setValue, void, 4, 4, "(int xAxis, int yAxis)Set the offset of the bitmap.")
{
   ScriptNumbers numbers("GuiBitmapCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   object->setWrapOffset(GuiBounds::clampCoordinate(strToInt(argv[2])), GuiBounds::clampCoordinate(strToInt(argv[3])));
}

ConsoleMethod(GuiBitmapCtrl, setBitmap, void, 3, 3,
              "(string filename)Set the bitmap displayed in the control. Note that it is limited in size, to 256x256.")
{
   ScriptNumbers numbers("GuiBitmapCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setBitmap(argv[2]);
}
