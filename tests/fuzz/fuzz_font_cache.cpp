// The ".uft" font cache reader over any bytes. A font that loads is measured
// (glyphs are looked up through its character map) and written back.
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/textureManager.h"

#include <cstring>
#include <zlib.h>

namespace
{
}

// Loads the input as a font and, only if the read succeeds, measures text and writes the font to
// memory. The inner block destroys the font before the textures are reset.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startTextures();
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   {
      GFont font;
      if (font.read(stream))
      {
         // The length passed is 4, so the closing 0 isn't measured.
         UTF16 text[] = {'A', 'B', 9, 0x4E00, 0};
         font.measureUtf16Exact(text, 4);
         std::vector<U8> buffer(1 << 20);
         MemStream out(U32(buffer.size()), buffer.data(), false, true);
         font.write(out);
      }
   }
   fuzz::resetTextures();
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startTextures();
   // One 3 x 2 glyph for 'A' in one sheet, map range 'A'..'B' ('B' unmapped).
   std::string uft;
   fuzz::putU32(uft, 3);
   // A length byte of 4, then the four characters; the explicit 5 counts both.
   uft += std::string("\x04Test", 5);
   for (U32 v : {16u, 0u, 16u, 12u, 12u, 4u})
      fuzz::putU32(uft, v);
   fuzz::putU32(uft, 1);
   uft += std::string("\x00\x00", 2);
   for (U32 v : {0u, 0u, 3u, 2u, 0u, 10u, 4u})
      fuzz::putU32(uft, v);
   fuzz::putU32(uft, 1);
   GBitmap sheet(256, 256, false, GBitmap::Alpha);
   std::memset(sheet.pixels, 0, sheet.byteSize);
   // Sets just the top row of the 3 x 2 glyph; its second row stays 0.
   std::memset(sheet.pixels, 0xFF, 3);
   std::vector<U8> buffer(1 << 20);
   MemStream png(U32(buffer.size()), buffer.data(), false, true);
   sheet.savePng(png);
   uft.append(reinterpret_cast<const char*>(buffer.data()), png.tell());
   fuzz::putU32(uft, 3);
   fuzz::putU32(uft, 0);
   fuzz::putU32(uft, 0);
   fuzz::putU32(uft, 'A');
   fuzz::putU32(uft, 'B');
   // Four bytes per character: 'A' maps to glyph 0, 'B' to -1, meaning none.
   const U8 map[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
   uLongf packedSize = compressBound(8);
   std::vector<U8> packed(packedSize);
   // Replaces the bound in packedSize with the real length, so the size can be written only after
   // this.
   compress2(packed.data(), &packedSize, map, 8, 9);
   fuzz::putU32(uft, U32(packedSize));
   uft.append(reinterpret_cast<const char*>(packed.data()), packedSize);
   seeds.add("one-glyph.uft", uft);

   std::string empty;
   fuzz::putU32(empty, 3);
   empty += std::string("\x00", 1);
   for (int i = 0; i < 6; i++)
      fuzz::putU32(empty, 0);
   fuzz::putU32(empty, 0);
   fuzz::putU32(empty, 0);
   fuzz::putU32(empty, 0);
   fuzz::putU32(empty, 0);
   fuzz::putU32(empty, U32(-1));
   // Low end of the map range, where the first seed has 'A'. With the 0 after it as high end the
   // range is empty, so no packed map follows.
   fuzz::putU32(empty, 0x7FFFFFFF);
   fuzz::putU32(empty, 0);
   seeds.add("empty.uft", empty);
}
