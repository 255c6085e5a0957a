/*
 * Frames a control with eight bitmap pieces: corners are copied at their own size, and edges are
 * stretched to fill the gaps between them. Waking takes the texture and the piece list from the
 * profile and remembers which profile that was. Before each drawing, profilePieces compares that
 * record with the current profile and takes both again if it changed, so the texture and the
 * rectangles stay a matching pair.
 */
#include "gui/controls/guiBitmapBorderCtrl.h"

#include "gui/core/guiTypes.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiBitmapBorderCtrl);

// The wake fails when the profile's bitmap yields fewer than the eight pieces that onRender
// indexes.
bool GuiBitmapBorderCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mTextureHandle = mProfile->mTexture;
   mPiecesProfile = mProfile;
   // The caller reports a failed wake and deletes the control.
   return mProfile->createBitmapArray() >= NumBitmaps;
}

void GuiBitmapBorderCtrl::onSleep()
{
   mTextureHandle.release();
   mPiecesProfile = nullptr;
   Parent::onSleep();
}

// Returns null without a profile or with too few pieces, so a non-null result can be indexed by
// any piece number below NumBitmaps.
const RectI* GuiBitmapBorderCtrl::profilePieces()
{
   if (mPiecesProfile.get() != mProfile.get())
   {
      mPiecesProfile = mProfile;
      mTextureHandle = mProfile ? mProfile->mTexture : TextureRef();
      if (mProfile)
         mProfile->createBitmapArray();
   }
   if (!mProfile || mProfile->mBitmapArray.size() < NumBitmaps)
      return nullptr;
   return mProfile->mBitmapArray.address();
}

void GuiBitmapBorderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   drawChildren(offset, updateRect);
   // Children may leave a clip rectangle of their own behind, so it is set again before the frame
   // is drawn.
   qgl::setClipRect(updateRect);
   const RectI* b = profilePieces();
   if (!b || !mTextureHandle)
      return;
   S32 x = offset.x, y = offset.y, w = mExtent.x, h = mExtent.y;
   if (mProfile->mOpaque)
   {
      // The area between the edges: a control 100 wide with left and right pieces 8 wide gets a
      // fill 84 wide, starting 8 pixels in.
      RectI inside(x + b[BorderLeft].extent.x, y + b[BorderTop].extent.y,
                   w - b[BorderRight].extent.x - b[BorderLeft].extent.x,
                   h - b[BorderBottom].extent.y - b[BorderTop].extent.y);
      qgl::fillRect(inside, mProfile->mFillColor);
   }

   // Edges come from their pieces shrunk by one pixel inwards, keeping the
   // separator pixels out of the filtering.
   auto horizontal = [](const RectI& r) { return RectI(r.point.x + 1, r.point.y, r.extent.x - 2, r.extent.y); };
   auto vertical = [](const RectI& r) { return RectI(r.point.x, r.point.y + 1, r.extent.x, r.extent.y - 2); };

   // Clears any tint left by earlier drawing, which would otherwise colour the pieces.
   qgl::resetModulationColor();
   qgl::drawBitmapRegion(mTextureHandle, Point2I(x, y), b[BorderTopLeft]);
   qgl::drawBitmapRegion(mTextureHandle, Point2I(x + w - b[BorderTopRight].extent.x, y), b[BorderTopRight]);
   // The top edge spans what the two corners leave: 100 wide with 12 pixel corners gives 76. The
   // other three edges follow the same scheme with their own corners.
   qgl::drawBitmapRegionStretched(mTextureHandle,
                                  RectI(x + b[BorderTopLeft].extent.x, y,
                                        w - b[BorderTopRight].extent.x - b[BorderTopLeft].extent.x,
                                        b[BorderTop].extent.y),
                                  horizontal(b[BorderTop]));
   qgl::drawBitmapRegionStretched(mTextureHandle,
                                  RectI(x, y + b[BorderTopLeft].extent.y, b[BorderLeft].extent.x,
                                        h - b[BorderBottomLeft].extent.y - b[BorderTopLeft].extent.y),
                                  vertical(b[BorderLeft]));
   qgl::drawBitmapRegionStretched(mTextureHandle,
                                  RectI(x + w - b[BorderRight].extent.x, y + b[BorderTopRight].extent.y,
                                        b[BorderRight].extent.x,
                                        h - b[BorderBottomRight].extent.y - b[BorderTopRight].extent.y),
                                  vertical(b[BorderRight]));
   qgl::drawBitmapRegion(mTextureHandle, Point2I(x, y + h - b[BorderBottomLeft].extent.y), b[BorderBottomLeft]);
   qgl::drawBitmapRegion(mTextureHandle,
                         Point2I(x + w - b[BorderBottomRight].extent.x, y + h - b[BorderBottomRight].extent.y),
                         b[BorderBottomRight]);
   qgl::drawBitmapRegionStretched(mTextureHandle,
                                  RectI(x + b[BorderBottomLeft].extent.x, y + h - b[BorderBottom].extent.y,
                                        w - b[BorderBottomRight].extent.x - b[BorderBottomLeft].extent.x,
                                        b[BorderBottom].extent.y),
                                  horizontal(b[BorderBottom]));
}
