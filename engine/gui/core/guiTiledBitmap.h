// Drawing a bitmap repeated over a grid of tiles (wrapped bitmaps, tiled
// chunked bitmaps): only the tiles that meet the update rectangle are drawn,
// through one quad batch, and the pixels are those of drawing every tile
// alone with qgl::drawBitmapRegionStretched.
#pragma once

#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class TextureRef;

namespace GuiTiledBitmap
{
   // The tiles along one axis that meet [low, high): tile i (0 <= i < count)
   // covers [origin + i * pitch, origin + i * pitch + size). Gives the index
   // range [first, end); empty when end <= first.
   void tileSpan(S64 origin, S64 size, S64 pitch, S64 count, S64 low, S64 high, S64& first, S64& end);

   // Draws the source rectangle of a texture stretched over size at every
   // tile (column, row) of a grid whose tile (0, 0) is at origin, one tile
   // every pitch, columns x rows tiles, where the tile meets clip. In the
   // current modulation colour, blended as a bitmap is. Where the source is
   // the whole picture and the tiles lie side by side at its size, pattern
   // (when given: the picture's texture from patternTexture) draws them as
   // one repeating quad, or as blocks of the copies it holds.
   void drawTiles(const TextureRef& texture, const RectI& source, Point2I origin, Point2I size, Point2I pitch,
                  S64 columns, S64 rows, const RectI& clip, const TextureRef* pattern = nullptr);

   // The texture that draws the picture of a file, whose texture is
   // `texture`, over many tiles at once: that texture itself when it
   // repeats the picture exactly, else the texture manager's repeat
   // texture of the file, or null when the driver allows neither (the
   // tiles are then drawn one by one).
   TextureRef patternTexture(const char* name, const TextureRef& texture);
}
