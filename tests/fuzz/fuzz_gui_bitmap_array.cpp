// Cutting a profile bitmap into pieces at its separator colour, over any
// pixels: the first two bytes give the width and height (1 to 64), the rest
// pick each pixel's colour from a four-colour palette (so separators and
// pieces of every shape occur). Every piece must lie inside the bitmap.
#include "fuzzHarness.h"

#include "gui/core/guiTypes.h"
#include "qgl/gBitmap.h"

#include <cstdlib>

namespace
{
   const U8 kPalette[4][4] = {{255, 0, 255, 255}, {10, 20, 30, 255}, {200, 100, 50, 255}, {10, 20, 30, 0}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   if (size < 2)
      return 0;
   const U32 width = 1 + data[0] % 64, height = 1 + data[1] % 64;
   GBitmap bitmap(width, height, false, GBitmap::RGBA);
   size_t next = 2;
   for (U32 y = 0; y < height; y++)
      for (U32 x = 0; x < width; x++)
      {
         const U8* colour = kPalette[next < size ? data[next] % 4 : 0];
         next++;
         U8* texel = bitmap.getTexelAddress(x, y);
         for (int c = 0; c < 4; c++)
            texel[c] = colour[c];
      }
   Vector<RectI> pieces;
   if (GuiControlProfile::cutBitmapArray(bitmap, pieces))
      for (const RectI& piece : pieces)
         if (piece.point.x < 0 || piece.point.y < 0 || piece.extent.x <= 0 || piece.extent.y <= 0 ||
             piece.point.x + piece.extent.x > S32(width) || piece.point.y + piece.extent.y > S32(height))
            std::abort();
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   // A 3 x 3 frame (pieces 3, 4, 3 wide and high under separator lines).
   std::string frame = {char(12), char(14)};
   const int xs[3] = {0, 4, 9}, ys[3] = {1, 5, 10}, sizes[3] = {3, 4, 3};
   for (int y = 0; y < 14; y++)
      for (int x = 0; x < 12; x++)
      {
         int col = -1, row = -1;
         for (int i = 0; i < 3; i++)
         {
            if (x >= xs[i] && x < xs[i] + sizes[i])
               col = i;
            if (y >= ys[i] && y < ys[i] + sizes[i])
               row = i;
         }
         frame.push_back(char((col < 0 || row < 0) ? 0 : 1 + (row + col) % 3));
      }
   seeds.add("nine_piece_frame", frame);
   seeds.add("all_separator", std::string{char(8), char(8)} + std::string(64, '\0'));
   seeds.add("no_separator", std::string{char(8), char(8)} + std::string(64, '\1'));
}
