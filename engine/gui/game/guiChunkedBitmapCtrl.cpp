/*
 * Draws a bitmap held as a grid of chunks placed 256 pixels apart, either stretched over the
 * extent or repeated at its own size. onWake loads the texture and onSleep releases it, so
 * setBitmap on an awake control sleeps and wakes it around the change of name. onRender leaves the
 * drawing to the parent when there is no texture. When tiling, it prefers one repeatable texture
 * of the whole picture and falls back to tiling each chunk separately.
 */
#include "gui/game/guiChunkedBitmapCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/core/guiTiledBitmap.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cmath>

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
   // An empty name loads nothing, yet the wake still succeeds.
   if (name && *name)
      mTexture = ChunkedTextureRef(name);
   return true;
}

void GuiChunkedBitmapCtrl::onSleep()
{
   mTexture.release();
   mPattern.release();
   // Lets the next wake look for a pattern again, since the bitmap may differ by then.
   mPatternFound = false;
   Parent::onSleep();
}

void GuiChunkedBitmapCtrl::setBitmap(const char* name)
{
   // A sleeping control just stores the name for its next wake. With useVariable set, the wake
   // reads the variable and the stored name has no effect on what is loaded.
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
   // Leaves before the divisions by the texture's size below.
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
         // Edges are cut to whole pixels, and each width is measured from the cut left edge so
         // that neighbours meet without a gap. The last column and row take whatever remains up to
         // the edge of dest. A 300-pixel bitmap drawn 301 wide at x 0 has its second chunk at
         // 256.85, cut to 256: the first chunk is 256 wide and the second 301 - 256 = 45.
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
      // A copy at its own size wherever its top-left corner lies inside
      // the extent; only the copies inside the update rectangle are drawn,
      // chunk by chunk.
      const S32 w = S32(mTexture.getWidth()), h = S32(mTexture.getHeight());
      if (w > 0 && h > 0)
      {
         // Rounds up so that a partial copy at the edge counts: an extent of 500 with a 300-pixel
         // bitmap gives 799 / 300 = 2 columns. The sum is taken in 64 bits so that a huge extent
         // cannot overflow it.
         const S64 columns = mExtent.x > 0 ? (S64(mExtent.x) + w - 1) / w : 0;
         const S64 rows = mExtent.y > 0 ? (S64(mExtent.y) + h - 1) / h : 0;
         qgl::setModulationColor(ColorI(255, 255, 255, 255));
         // The whole picture in one texture, where the driver takes it,
         // draws every copy at once.
         if (!mPatternFound && mTexture.get())
         {
            TextureRef whole(TextureManager::findOrLoadRepeat(mTexture.get()->texFileName, U32(w), U32(h)));
            mPattern = whole;
         }
         // Records that the lookup was tried, not that it succeeded, so a failure isn't retried on
         // every frame.
         mPatternFound = true;
         if (mPattern)
         {
            GuiTiledBitmap::drawTiles(mPattern, RectI(0, 0, w, h), offset, Point2I(w, h), Point2I(w, h), columns, rows,
                                      updateRect, &mPattern);
            drawChildren(offset, updateRect);
            return;
         }
         for (U32 c = 0; c < mTexture.getColumns(); c++)
            for (U32 r = 0; r < mTexture.getRows(); r++)
            {
               TextureRef chunk = mTexture.getChunk(c, r);
               if (!chunk)
                  continue;
               const Point2I size(S32(chunk.getBitmapWidth()), S32(chunk.getBitmapHeight()));
               // Each chunk starts at its own place in the first copy and repeats at the full
               // bitmap's size, not its own: in a 300-pixel bitmap, chunk column 1 lands at 256,
               // 556 and so on.
               GuiTiledBitmap::drawTiles(chunk, RectI(Point2I(0, 0), size),
                                         Point2I(offset.x + 256 * S32(c), offset.y + 256 * S32(r)), size,
                                         Point2I(w, h), columns, rows, updateRect);
            }
      }
   }
   else
      renderChunkedBitmap(mTexture, RectI(offset, mExtent));
   drawChildren(offset, updateRect);
}

ConsoleMethod(GuiChunkedBitmapCtrl, setBitmap, void, 3, 3, "(string filename)Set the bitmap contained in this control.")
{
   ScriptNumbers numbers("GuiChunkedBitmapCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setBitmap(argv[2]);
}
