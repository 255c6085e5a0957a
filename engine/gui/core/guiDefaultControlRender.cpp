// Border, box and bitmap-frame painters.
#include "gui/core/guiDefaultControlRender.h"

#include "gui/core/guiTypes.h"
#include "qgl/qglDraw.h"

namespace
{
   // Holds the outermost pixel columns and rows of a rectangle, all inclusive, hence the - 1: a
   // rectangle at x 10 with width 5 has l = 10 and r = 14. A width of 0 puts r one to the left of
   // l.
   struct Edges
   {
      S32 l, t, r, b;
      explicit Edges(const RectI& rect)
         : l(rect.point.x), t(rect.point.y), r(rect.point.x + rect.extent.x - 1),
           b(rect.point.y + rect.extent.y - 1)
      {
      }
   };

   // In drawProfileBorder the endpoints are chosen as if both were painted, so neighbouring
   // segments stop one pixel short of each other at the corners. Keep to that when changing a
   // segment.
   void line(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color)
   {
      qgl::drawLine(x1, y1, x2, y2, color);
   }

   // Source rectangles shrunk inwards so the separator pixels stay out of
   // the filtering of stretched pieces.
   RectI shrinkX(const RectI& r)
   {
      // Drops one column at each side, for pieces stretched sideways: x 32 with width 16 becomes x
      // 33 with width 14. A piece needs at least 3 columns for any of it to remain.
      return RectI(r.point.x + 1, r.point.y, r.extent.x - 2, r.extent.y);
   }
   RectI shrinkY(const RectI& r)
   {
      // The same for the top and bottom rows, for pieces stretched downwards.
      return RectI(r.point.x, r.point.y + 1, r.extent.x, r.extent.y - 2);
   }
   RectI shrinkXY(const RectI& r)
   {
      // Trims all four sides, because the centre is stretched in both directions.
      return RectI(r.point.x + 1, r.point.y + 1, r.extent.x - 2, r.extent.y - 2);
   }

   // The frame around bounds from the pieces at base: corners unscaled,
   // edges stretched, and the centre when withCentre (nine pieces, the
   // centre at base + 4) or no centre (eight pieces).
   void drawFrame(const RectI& bounds, GuiControlProfile* profile, S32 base, bool nine)
   {
      const Vector<RectI>& pieces = profile->mBitmapArray;
      const TextureRef& texture = profile->mTexture;
      const RectI& tl = pieces[U32(base + 0)];
      const RectI& t = pieces[U32(base + 1)];
      const RectI& tr = pieces[U32(base + 2)];
      const RectI& l = pieces[U32(base + 3)];
      // A reference has to bind to something, so without a centre it borrows the top left piece;
      // it is not drawn in that case.
      const RectI& c = nine ? pieces[U32(base + 4)] : tl;
      // Pieces are stored row by row, so a centre pushes the last four back by one. The right edge
      // is piece 4 when eight start at 0, and piece 14 when nine start at 9.
      const S32 after = nine ? base + 5 : base + 4;
      const RectI& r = pieces[U32(after + 0)];
      const RectI& bl = pieces[U32(after + 1)];
      const RectI& b = pieces[U32(after + 2)];
      const RectI& br = pieces[U32(after + 3)];

      const S32 x = bounds.point.x, y = bounds.point.y, w = bounds.extent.x, h = bounds.extent.y;

      qgl::drawBitmapRegion(texture, Point2I(x, y), tl);
      // Right and bottom corners are placed back from the far edge by their own size: with x 10, w
      // 100 and a corner 8 wide, it starts at 102.
      qgl::drawBitmapRegion(texture, Point2I(x + w - tr.extent.x, y), tr);
      qgl::drawBitmapRegion(texture, Point2I(x, y + h - bl.extent.y), bl);
      qgl::drawBitmapRegion(texture, Point2I(x + w - br.extent.x, y + h - br.extent.y), br);

      // The edge fills what the two corners leave. With x 10, w 100 and corners 8 wide, it starts
      // at 18 and is 84 wide, and it keeps the piece's own height.
      qgl::drawBitmapRegionStretched(texture, RectI(x + tl.extent.x, y, w - tl.extent.x - tr.extent.x, t.extent.y),
                                     shrinkX(t));
      qgl::drawBitmapRegionStretched(
         texture, RectI(x + bl.extent.x, y + h - b.extent.y, w - bl.extent.x - br.extent.x, b.extent.y), shrinkX(b));
      // The side edges keep their own width and span the height between the corners above and
      // below them.
      qgl::drawBitmapRegionStretched(texture, RectI(x, y + tl.extent.y, l.extent.x, h - tl.extent.y - bl.extent.y),
                                     shrinkY(l));
      qgl::drawBitmapRegionStretched(
         texture, RectI(x + w - r.extent.x, y + tr.extent.y, r.extent.x, h - tr.extent.y - br.extent.y), shrinkY(r));
      // The centre is inset by the thickness of the four edge pieces, not by the size of the
      // corners.
      if (nine)
         qgl::drawBitmapRegionStretched(
            texture,
            RectI(x + l.extent.x, y + t.extent.y, w - l.extent.x - r.extent.x, h - t.extent.y - b.extent.y),
            shrinkXY(c));
   }

   // The count needed is the highest index used plus one, so passing this test keeps the indexes
   // in the painters within the array. The null test comes first because the later ones read the
   // profile.
   bool hasPieces(GuiControlProfile* profile, S32 needed)
   {
      return profile && needed > 0 && S32(profile->mBitmapArray.size()) >= needed && profile->mTexture;
   }
}

void drawFramedFill(const RectI& bounds, const ColorI& frameColor, const ColorI& fillColor)
{
   qgl::strokeRect(bounds, frameColor);
   // The fill is inset by one pixel on each side so it does not cover the frame just drawn: bounds
   // of 10 by 10 get a fill of 8 by 8.
   qgl::fillRect(RectI(bounds.point.x + 1, bounds.point.y + 1, bounds.extent.x - 2, bounds.extent.y - 2),
                 fillColor);
}

void drawProfileFramedFill(const RectI& bounds, GuiControlProfile* profile)
{
   // The profile is read without a test, so it must not be null; drawProfileBorder checks it
   // before calling this.
   drawFramedFill(bounds, profile->mBorderColor, profile->mFillColor);
}

void drawProfileBorder(const RectI& bounds, GuiControlProfile* profile)
{
   if (!profile)
      return;
   Edges e(bounds);
   const S32 l = e.l, t = e.t, r = e.r, b = e.b;
   // Positive values choose borders drawn with lines and fills, negative ones choose bitmap
   // pieces, and a value without a case, such as 0, draws nothing.
   switch (profile->mBorder)
   {
   case 1:
      qgl::strokeRect(bounds, profile->mBorderColor);
      break;
   case 2:
      // Two rings, each one pixel wide, with the colours swapped between them: the highlight is on
      // the inner left and top and the outer right and bottom, and mBorderColorNA takes the
      // opposite sides.
      line(l + 1, t + 1, l + 1, b - 2, profile->mBevelColorHL);
      line(l + 2, t + 1, r - 2, t + 1, profile->mBevelColorHL);
      line(r, t, r, b, profile->mBevelColorHL);
      line(l, b, r - 1, b, profile->mBevelColorHL);
      line(l, t, r - 1, t, profile->mBorderColorNA);
      line(l, t + 1, l, b - 1, profile->mBorderColorNA);
      line(l + 1, b - 1, r - 1, b - 1, profile->mBorderColorNA);
      line(r - 1, t + 1, r - 1, b - 2, profile->mBorderColorNA);
      break;
   case 3:
      // Also two rings, but with four colours: highlight outside and fill colour inside at the
      // right and bottom, mBorderColorNA outside and mBevelColorLL inside at the left and top.
      line(l, b, r, b, profile->mBevelColorHL);
      line(r, t, r, b - 1, profile->mBevelColorHL);
      line(l + 1, b - 1, r - 1, b - 1, profile->mFillColor);
      line(r - 1, t + 1, r - 1, b - 2, profile->mFillColor);
      line(l, t, l, b - 1, profile->mBorderColorNA);
      line(l + 1, t, r - 1, t, profile->mBorderColorNA);
      line(l + 1, t + 1, l + 1, b - 2, profile->mBevelColorLL);
      line(l + 2, t + 1, r - 2, t + 1, profile->mBevelColorLL);
      break;
   case 4:
      // The same edges as drawRaisedBox, without its fill. The inner ring exists only at the right
      // and bottom.
      line(l, t, l, b - 1, profile->mBevelColorHL);
      line(l + 1, t, r, t, profile->mBevelColorHL);
      line(l, b, r, b, profile->mBevelColorLL);
      line(r, t + 1, r, b - 1, profile->mBevelColorLL);
      line(l + 1, b - 1, r - 1, b - 1, profile->mBorderColor);
      line(r - 1, t + 1, r - 1, b - 2, profile->mBorderColor);
      break;
   case 5:
      // Unlike border values 1 to 4, this one also paints the interior.
      drawProfileFramedFill(bounds, profile);
      break;
   case -1:
      // Only an array of more than seven pieces makes a frame.
      if (profile->mBitmapArray.size() > 7)
         drawEightPieceBitmap(bounds, profile);
      break;
   case -2:
      // Groups count from 1, so this uses pieces 0 to 8.
      drawNinePieceBitmap(bounds, 1, profile);
      break;
   case -3:
      drawThreePieceBitmap(bounds, 1, profile);
      break;
   default:
      break;
   }
}

void drawRaisedBox(const RectI& bounds, GuiControlProfile* profile)
{
   Edges e(bounds);
   // The fill covers the whole bounds, edges included, so the lines have to be drawn after it.
   qgl::fillRect(bounds, profile->mFillColor);
   line(e.l, e.t, e.l, e.b - 1, profile->mBevelColorHL);
   line(e.l, e.t, e.r - 1, e.t, profile->mBevelColorHL);
   line(e.l, e.b, e.r, e.b, profile->mBevelColorLL);
   line(e.r, e.b - 1, e.r, e.t, profile->mBevelColorLL);
   line(e.l + 1, e.b - 1, e.r - 1, e.b - 1, profile->mBorderColor);
   line(e.r - 1, e.b - 2, e.r - 1, e.t + 1, profile->mBorderColor);
}

void drawLoweredBox(const RectI& bounds, GuiControlProfile* profile)
{
   Edges e(bounds);
   qgl::fillRect(bounds, profile->mFillColor);
   // The reverse of drawRaisedBox: highlight at the bottom and right, mBevelColorLL at the top and
   // left, and the inner line moves to the top and left.
   line(e.l, e.b, e.r, e.b, profile->mBevelColorHL);
   line(e.r, e.b - 1, e.r, e.t, profile->mBevelColorHL);
   line(e.l, e.t, e.r - 1, e.t, profile->mBevelColorLL);
   line(e.l, e.t + 1, e.l, e.b - 1, profile->mBevelColorLL);
   line(e.l + 1, e.t + 1, e.r - 2, e.t + 1, profile->mBorderColor);
   line(e.l + 1, e.t + 2, e.l + 1, e.b - 2, profile->mBorderColor);
}

void drawInsetBox(const RectI& bounds, GuiControlProfile* profile)
{
   Edges e(bounds);
   qgl::fillRect(bounds, profile->mFillColor);
   // A single ring with no inner line. The top right and both bottom corner pixels belong to the
   // highlight.
   line(e.l, e.b, e.r, e.b, profile->mBevelColorHL);
   line(e.r, e.t, e.r, e.b - 1, profile->mBevelColorHL);
   line(e.l, e.t, e.l, e.b - 1, profile->mBorderColor);
   line(e.l + 1, e.t, e.r - 1, e.t, profile->mBorderColor);
}

void drawEightPieceBitmap(const RectI& bounds, GuiControlProfile* profile)
{
   // The reset comes before the piece test, so the modulation colour is changed even when nothing
   // is drawn. It keeps a colour set earlier from tinting the bitmap.
   qgl::resetModulationColor();
   if (!hasPieces(profile, 8))
      return;
   drawFrame(bounds, profile, 0, false);
}

void drawNinePieceBitmapAt(const RectI& bounds, S32 firstPiece, GuiControlProfile* profile)
{
   qgl::resetModulationColor();
   // firstPiece is a plain index, so a frame can start anywhere in the array: 4 uses pieces 4 to
   // 12 and needs 13.
   if (firstPiece < 0 || !hasPieces(profile, firstPiece + 9))
      return;
   drawFrame(bounds, profile, firstPiece, true);
}

void drawNinePieceBitmap(const RectI& bounds, S32 group, GuiControlProfile* profile)
{
   qgl::resetModulationColor();
   // Group numbers start at 1 and the array must reach the end of the chosen group: group 2 needs
   // 18 pieces and starts at piece 9.
   if (group < 1 || !hasPieces(profile, 9 * group))
      return;
   drawFrame(bounds, profile, 9 * (group - 1), true);
}

void drawThreePieceBitmap(const RectI& bounds, S32 group, GuiControlProfile* profile)
{
   qgl::resetModulationColor();
   // Groups of three, again counted from 1: group 2 needs 6 pieces and starts at piece 3.
   if (group < 1 || !hasPieces(profile, 3 * group))
      return;
   const Vector<RectI>& pieces = profile->mBitmapArray;
   const S32 base = 3 * (group - 1);
   const RectI& left = pieces[U32(base)];
   const RectI& middle = pieces[U32(base + 1)];
   const RectI& right = pieces[U32(base + 2)];
   const S32 x = bounds.point.x, y = bounds.point.y, w = bounds.extent.x;
   qgl::drawBitmapRegion(profile->mTexture, Point2I(x, y), left);
   qgl::drawBitmapRegion(profile->mTexture, Point2I(x + w - right.extent.x, y), right);
   // Only the middle stretches, and only sideways. Its height is that of the piece, so the height
   // of bounds has no effect.
   qgl::drawBitmapRegionStretched(profile->mTexture,
                                  RectI(x + left.extent.x, y, w - left.extent.x - right.extent.x, middle.extent.y),
                                  shrinkX(middle));
}
