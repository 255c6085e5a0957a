// The start-tile rule of tile layers: where along one axis a pan or view
// position falls in tiles, shared by drawing, collision gathering and
// picking.
#pragma once

#include "platform/types.h"

#include <cmath>

namespace K2D
{
   struct TileStart
   {
      S64 start;      // raw tile coordinate (may be negative)
      F32 fraction;   // part of the start tile before the position
      F32 offset;     // the same in world units
      U32 index;      // start wrapped into 0..count-1
   };

   // Raw coordinates beyond this are no tile any layer shows.
   constexpr F64 MaxRawTile = 1099511627776.0;   // 2^40

   // f is the position in tiles, size the tile size, count the tiles of
   // the axis (above 0).
   inline TileStart tileStart(F32 f, F32 size, U32 count)
   {
      TileStart s{};
      F64 v = std::isfinite(f) ? F64(f) : 0.0;
      if (v > MaxRawTile)
         v = MaxRawTile;
      if (v < -MaxRawTile)
         v = -MaxRawTile;
      if (v >= 0.0)
      {
         const F64 whole = std::floor(v);
         s.start = S64(whole);
         s.fraction = F32(v - whole);
      }
      else
      {
         // A negative whole position starts one tile further with a full
         // tile before it.
         const F64 t = std::trunc(v);
         const F64 fraction = v - t + 1.0;
         s.fraction = F32(fraction);
         s.start = S64(std::trunc(v - fraction + 0.5)) - 1;
      }
      s.offset = std::fabs(s.fraction) * size;
      const S64 n = S64(count ? count : 1);
      S64 r = s.start % n;
      if (r < 0)
         r += n;
      s.index = U32(r);
      return s;
   }
}
