#include "gui/game/guiChunkedBitmapCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiChunkedBitmapCtrl);

GuiChunkedBitmapCtrl::GuiChunkedBitmapCtrl() : mBitmapName(gStringTable->intern("")), mUseVariable(false), mTile(false)
{
}

void GuiChunkedBitmapCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Misc");
   declareField("bitmap", TypeFilename, Offset(mBitmapName, GuiChunkedBitmapCtrl));
   declareField("useVariable", TypeBool, Offset(mUseVariable, GuiChunkedBitmapCtrl));
   declareField("tile", TypeBool, Offset(mTile, GuiChunkedBitmapCtrl));
   endFieldGroup("Misc");
}

bool GuiChunkedBitmapCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   const char* name = mUseVariable ? getVariable() : mBitmapName;
   if (name && *name)
      mTexture = ChunkedTextureRef(name);
   return true;
}

void GuiChunkedBitmapCtrl::onSleep()
{
   mTexture.release();
   Parent::onSleep();
}

void GuiChunkedBitmapCtrl::setBitmap(const char* name)
{
   const bool awake = mAwake;
   if (awake)
      onSleep();
   mBitmapName = gStringTable->intern(name ? name : "");
   if (awake)
      onWake();
   requestRedraw();
}

void GuiChunkedBitmapCtrl::renderChunkedBitmap(const ChunkedTextureRef& texture, const RectI& dest)
{
   const U32 columns = texture.getColumns(), rows = texture.getRows();
   if (columns == 0 || rows == 0)
      return;
   qgl::setModulationColor(ColorI(255, 255, 255, 255));
   const F32 sx = F32(dest.extent.x) / F32(texture.getWidth());
   const F32 sy = F32(dest.extent.y) / F32(texture.getHeight());
   const F32 x = F32(dest.point.x), y = F32(dest.point.y);
   for (U32 c = 0; c < columns; c++)
      for (U32 r = 0; r < rows; r++)
      {
         TextureRef chunk = texture.getChunk(c, r);
         if (!chunk)
            continue;
         const F32 cw = F32(chunk.getBitmapWidth()), ch = F32(chunk.getBitmapHeight());
         S32 left = S32(x + 256.0f * F32(c) * sx);
         S32 top = S32(y + 256.0f * F32(r) * sy);
         S32 width = c + 1 == columns ? dest.point.x + dest.extent.x - left
                                      : S32(x + (256.0f * F32(c) + cw) * sx - F32(left));
         S32 height = r + 1 == rows ? dest.point.y + dest.extent.y - top
                                    : S32(y + (256.0f * F32(r) + ch) * sy - F32(top));
         qgl::drawBitmapStretched(chunk, RectI(left, top, width, height));
      }
}

void GuiChunkedBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mTexture.isNull())
   {
      Parent::onRender(offset, updateRect);
      return;
   }
   if (mTile)
   {
      const S32 w = S32(mTexture.getWidth()), h = S32(mTexture.getHeight());
      if (w > 0 && h > 0)
         for (S32 i = 0; i * w < mExtent.x; i++)
            for (S32 j = 0; j * h < mExtent.y; j++)
               renderChunkedBitmap(mTexture, RectI(offset.x + i * w, offset.y + j * h, w, h));
   }
   else
      renderChunkedBitmap(mTexture, RectI(offset, mExtent));
   drawChildren(offset, updateRect);
}

ConsoleMethod(GuiChunkedBitmapCtrl, setBitmap, void, 3, 3, "(string filename)Set the bitmap contained in this control.")
{
   object->setBitmap(argv[2]);
}
