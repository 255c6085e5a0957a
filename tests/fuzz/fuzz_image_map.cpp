// Image map frame cutting and page packing over any image and settings: a
// 16-byte header picks the mode and the cell fields. When the header's first
// byte has its high bit set the rest is an image file (read as a PNG through
// the resource manager); otherwise it is the texels of a PNG of up to 64x64
// written for the compile to read. KEY scans and CELL captures must stay
// inside the bitmap, and frame counts and packing stay bounded. The texture
// size query answers 2048 (there is no GL context), so the compile packs
// the frames and stops before making textures.
#include "fuzzHarness.h"

#include "K2D/k2dImageMapDatablock.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"

#include <cstring>

namespace
{
   const size_t HeaderSize = 16;

   void maxTextureSize(GLenum name, GLint* value)
   {
      if (name == GL_MAX_TEXTURE_SIZE && value)
         *value = 2048;
   }

   void startImageMaps()
   {
      fuzz::startEngine();
      static bool registered = false;
      if (!registered)
      {
         registered = true;
         GBitmap::registerResourceTypes();
         gGLEntries[GLE_glGetIntegerv].call = reinterpret_cast<GLGenericFunction>(&maxTextureSize);
      }
   }

   S32 signedByte(const uint8_t* p)
   {
      return S32(static_cast<int8_t>(*p));
   }

   void run(const uint8_t* data, size_t size)
   {
      if (size < HeaderSize)
         return;
      const uint8_t* h = data;
      std::error_code ec;
      std::filesystem::create_directories("game", ec);
      if (h[0] & 0x80)
         fuzz::writeFile("game/cut.png", data + HeaderSize, size - HeaderSize);
      else
      {
         U32 width = 1 + h[1] % 64, height = 1 + h[2] % 64;
         GBitmap bitmap(width, height, false, (h[3] & 1) ? GBitmap::RGBA : GBitmap::RGB);
         U8* pixels = bitmap.getMipAddress(0);
         size_t bytes = size_t(width) * height * bitmap.bytesPerPixel;
         const size_t texels = size - HeaderSize;
         for (size_t i = 0; i < bytes; i++)
            pixels[i] = texels ? U8(data[HeaderSize + i % texels] & (h[3] & 2 ? 0x80 : 0xFF)) : 0;
         FileStream file;
         if (!file.openPath("game/cut.png", 1) || !bitmap.savePng(file))
            return;
         file.closeFile();
      }
      gResourceManager->setModPaths("game");

      k2dImageMapDatablock map;
      map.mPreload = false;
      map.mImageName = gStringTable->intern("game/cut");
      map.mImageMode = (h[0] & 0x7F) % 5;   // 4 is no mode
      map.mCellWidth = signedByte(h + 4);
      map.mCellHeight = signedByte(h + 5);
      map.mCellOffsetX = signedByte(h + 6);
      map.mCellOffsetY = signedByte(h + 7);
      map.mCellStrideX = signedByte(h + 8);
      map.mCellStrideY = signedByte(h + 9);
      map.mCellCountX = signedByte(h + 10);
      map.mCellCountY = signedByte(h + 11);
      map.mCellRowOrder = h[12] & 1;
      map.mFilterPad = h[12] & 2;
      map.mExpectedFrameCount = signedByte(h + 13);
      map.compile();
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   startImageMaps();
   run(data, size);
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   // CELL 32x16 in 8x8 cells; KEY with a magenta key texel; FULL.
   std::string cell(HeaderSize, '\0');
   cell[0] = 2, cell[1] = 31, cell[2] = 15, cell[3] = 1, cell[4] = 8, cell[5] = 8, cell[10] = -1, cell[11] = -1;
   cell[12] = 1, cell[13] = -1;
   seeds.add("cell", cell + std::string(64, '\x40'));
   std::string negative = cell;
   negative[6] = 24, negative[8] = -8;
   seeds.add("cell-negative-stride", negative + std::string(64, '\x20'));
   std::string key(HeaderSize, '\0');
   key[0] = 1, key[1] = 15, key[2] = 15, key[3] = 1;
   std::string texels;
   for (int i = 0; i < 64; i++)
      texels += (i % 5 == 0) ? std::string("\xff\x00\xff\xff", 4) : std::string("\x10\x20\x30\xff", 4);
   seeds.add("key", key + texels);
   std::string full(HeaderSize, '\0');
   full[1] = 63, full[2] = 63;
   seeds.add("full", full + "abc");

   // An image file: a 24 x 24 KEY sheet of 5 x 5 frames between key lines
   // (the key colour at 0,0), and the same sheet cut in CELL mode.
   fuzz::startEngine();
   GBitmap sheet(24, 24, false, GBitmap::RGB);
   for (U32 y = 0; y < 24; y++)
      for (U32 x = 0; x < 24; x++)
      {
         U8* texel = sheet.getTexelAddress(x, y);
         const bool line = y % 6 == 0 || x % 6 == 5;
         texel[0] = line ? 255 : U8(x * 10);
         texel[1] = line ? 0 : U8(y * 10);
         texel[2] = line ? 255 : 40;
      }
   std::vector<U8> png(1 << 16);
   MemStream out(U32(png.size()), png.data(), false, true);
   if (sheet.savePng(out))
   {
      std::string file(reinterpret_cast<const char*>(png.data()), out.tell());
      std::string keyFile(HeaderSize, '\0');
      keyFile[0] = char(0x81), keyFile[13] = -1;
      seeds.add("key-file", keyFile + file);
      std::string cellFile(HeaderSize, '\0');
      cellFile[0] = char(0x82), cellFile[4] = 6, cellFile[5] = 6, cellFile[10] = -1, cellFile[11] = -1;
      cellFile[12] = 1, cellFile[13] = -1;
      seeds.add("cell-file", cellFile + file);
   }
}
