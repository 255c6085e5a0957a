// Tiled bitmaps through the quad batch.
#include "gui/core/guiTiledBitmap.h"

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dQuadBatch.h"
#include "core/color.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"

#include <algorithm>

namespace
{
   // C++ division cuts toward zero, which is wrong for tiles left of or above the origin. -7 / 4
   // gives -1 with a remainder; the signs differ, so the result becomes -2.
   S64 floorDiv(S64 a, S64 b)
   {
      S64 q = a / b;
      return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
   }

   // Rounding up is rounding down with the sign turned: for 7 and 4, floorDiv(-7, 4) is -2, so the
   // result is 2.
   S64 ceilDiv(S64 a, S64 b)
   {
      return -floorDiv(-a, b);
   }

   // The GUI's own batch: its store is taken at the first tiled bitmap and
   // kept, so frames allocate nothing.
   k2dQuadBatch& tileBatch()
   {
      static k2dQuadBatch batch;
      return batch;
   }

   // Corners in the order qgl::drawBitmapRegionStretched sends them: lower
   // left, lower right, upper right, upper left (y grows downward).
   void addQuad(k2dQuadBatch& batch, const k2dQuadBatch::QuadState& state, S64 x0, S64 y0, S64 x1, S64 y1, F32 s0,
                F32 t0, F32 s1, F32 t1, const ColorF& colour)
   {
      const Point2F corners[4] = {Point2F(F32(x0), F32(y1)), Point2F(F32(x1), F32(y1)), Point2F(F32(x1), F32(y0)),
                                  Point2F(F32(x0), F32(y0))};
      // The area starts at s0, t1 because the first corner is the lower left one. The last two
      // values are the signed spans, so the vertical one is negative when t1 is greater than t0.
      const k2dTextureArea area = {s0, t1, s1, t0, s1 - s0, t0 - t1};
      batch.addQuad(state, corners, area, colour);
   }
}

namespace GuiTiledBitmap
{
   void tileSpan(S64 origin, S64 size, S64 pitch, S64 count, S64 low, S64 high, S64& first, S64& end)
   {
      // The range is empty until proven otherwise; this also keeps a zero pitch away from the
      // divisions below.
      first = 0;
      end = 0;
      if (size < 1 || pitch < 1 || count < 1 || high <= low)
         return;
      // First: origin + i * pitch + size > low; end: origin + i * pitch >= high.
      first = std::max<S64>(0, floorDiv(low - size - origin, pitch) + 1);
      // With origin 0, size 10, pitch 12 and the range 25 to 40, first is floor(15 / 12) + 1 = 2
      // and end is ceil(40 / 12) = 4. Tile 1 ends at 22 and tile 4 starts at 48, so tiles 2 and 3
      // are drawn.
      end = std::min<S64>(count, ceilDiv(high - origin, pitch));
   }

   TextureRef patternTexture(const char* name, const TextureRef& texture)
   {
      if (!texture || !name || !*name)
         return TextureRef();
      if (TextureManager::repeatsExactly(texture.getEntry()))
         return texture;
      return TextureRef(TextureManager::findOrLoadRepeat(name, texture.getBitmapWidth(), texture.getBitmapHeight()));
   }

   void drawTiles(const TextureRef& texture, const RectI& source, Point2I origin, Point2I size, Point2I pitch,
                  S64 columns, S64 rows, const RectI& clip, const TextureRef* pattern)
   {
      S64 c0, c1, r0, r1;
      // The clip's far edge is summed in 64 bits, so a large position plus a large extent cannot
      // overflow.
      tileSpan(origin.x, size.x, pitch.x, columns, clip.point.x, S64(clip.point.x) + clip.extent.x, c0, c1);
      tileSpan(origin.y, size.y, pitch.y, rows, clip.point.y, S64(clip.point.y) + clip.extent.y, r0, r1);
      if (c0 >= c1 || r0 >= r1)
         return;

      // Tiles side by side at the size of the whole picture: the pattern
      // texture (or the texture itself) holds copiesX x copiesY of them.
      const TextureRef& held = pattern && *pattern ? *pattern : texture;
      // Tiles can be merged only if each is the full picture at its own size with no gap or
      // overlap. Otherwise the copies lying next to each other in the texture would not match the
      // grid.
      const bool whole = size == pitch && source.point.x == 0 && source.point.y == 0 &&
                         U32(source.extent.x) == held.getBitmapWidth() &&
                         U32(source.extent.y) == held.getBitmapHeight() && size.x == source.extent.x &&
                         size.y == source.extent.y;
      const TextureRef& drawn = whole ? held : texture;
      const U32 texWidth = drawn.getWidth(), texHeight = drawn.getHeight();
      const F32 tw = F32(texWidth ? texWidth : 1), th = F32(texHeight ? texHeight : 1);
      const ColorF colour = qgl::getModulationColorF();
      const k2dQuadBatch::QuadState state = {true, drawn.getGLName(), true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                             false};
      k2dQuadBatch& batch = tileBatch();
      glDisable(GL_LIGHTING);

      const bool repeats = whole && TextureManager::repeatsExactly(drawn.getEntry());
      GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT;
      if (repeats)
      {
         // One quad over all the tiles, the texture repeating.
         glBindTexture(GL_TEXTURE_2D, drawn.getGLName());
         // Wrap modes belong to the texture, not to this draw, so they are saved here and put back
         // after the flush for other users of the same texture.
         glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
         glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
         // Counts how many copies the texture holds. A texture 256 wide with tiles of 64 holds 4,
         // so 10 columns need s to run from 0 to 2.5. Starting at 0 is right for any c0, as the
         // quad begins on a tile edge.
         const F32 copiesX = F32(texWidth / U32(size.x)), copiesY = F32(texHeight / U32(size.y));
         addQuad(batch, state, origin.x + c0 * pitch.x, origin.y + r0 * pitch.y, origin.x + c1 * pitch.x,
                 origin.y + r1 * pitch.y, 0.0f, 0.0f, F32(c1 - c0) / copiesX, F32(r1 - r0) / copiesY, colour);
      }
      else if (whole)
      {
         // Blocks of up to copiesX x copiesY tiles, each a quad over that
         // many copies.
         const S64 copiesX = std::max<S64>(1, texWidth / U32(size.x));
         const S64 copiesY = std::max<S64>(1, texHeight / U32(size.y));
         for (S64 r = r0; r < r1; r += copiesY)
            for (S64 c = c0; c < c1; c += copiesX)
            {
               // The last block in each direction is cut to the tiles left: 10 columns at 4 copies
               // become blocks of 4, 4 and 2.
               const S64 across = std::min(copiesX, c1 - c), down = std::min(copiesY, r1 - r);
               const S64 x = origin.x + c * pitch.x, y = origin.y + r * pitch.y;
               addQuad(batch, state, x, y, x + across * size.x, y + down * size.y, 0.0f, 0.0f,
                       F32(across * size.x) / tw, F32(down * size.y) / th, colour);
            }
      }
      else
      {
         // Scaled, spaced or partial pictures take one quad per tile, all with the same texture
         // coordinates.
         const F32 s0 = F32(source.point.x) / tw, s1 = F32(source.point.x + source.extent.x) / tw;
         const F32 t0 = F32(source.point.y) / th, t1 = F32(source.point.y + source.extent.y) / th;
         for (S64 r = r0; r < r1; r++)
            for (S64 c = c0; c < c1; c++)
            {
               const S64 x = origin.x + c * pitch.x, y = origin.y + r * pitch.y;
               addQuad(batch, state, x, y, x + size.x, y + size.y, s0, t0, s1, t1, colour);
            }
      }
      // Must come before the wrap modes are restored: the quads are drawn with the modes the
      // texture has at this moment.
      batch.flush(true);
      if (repeats)
      {
         // glTexParameteri acts on the bound texture, so the right one is bound again first.
         glBindTexture(GL_TEXTURE_2D, drawn.getGLName());
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
      }
      // As a bitmap drawn alone leaves it.
      glDisable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
   }
}
