// The ".gft" old-font reader over any bytes. A font that loads is looked up
// for every byte value and written back.
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "qgl/gOldFont.h"
#include "qgl/textureManager.h"

#include <vector>

namespace
{
   // Serialises through a fixed one-megabyte buffer and returns just the part up to out.tell(). A
   // failed write gives an empty string.
   std::string fontFile(GOldFont& font)
   {
      std::vector<U8> buffer(1 << 20);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      if (!font.write(out))
         return "";
      return std::string(reinterpret_cast<const char*>(buffer.data()), out.tell());
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startTextures();
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   {
      // The inner braces end the font's life before resetTextures runs below.
      GOldFont font;
      if (font.read(stream))
      {
         U32 total = 0;
         // All 256 codes are asked for, so codes the font holds no glyph for are looked up too.
         for (U32 c = 0; c < 256; ++c)
            total += font.getCharWidth(U8(c));
         (void)total;
         fontFile(font);
      }
   }
   fuzz::resetTextures();
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startTextures();
   GOldFont font;
   std::vector<U8> pixels(6 * 4, 0xC0);
   font.addGlyph('A', pixels.data(), 6, 6, 4, 0, 4, 7);
   // The space has a null image and zero sizes, so the seed also holds a glyph without pixels.
   font.addGlyph(' ', nullptr, 0, 0, 0, 0, 0, 3);
   font.addGlyph('B', pixels.data(), 6, 5, 3, 1, 3, 6);
   font.packSheets(6, 4);
   seeds.add("two-glyphs.gft", fontFile(font));
   // A font with no glyphs at all, packed with zero sizes.
   GOldFont empty;
   empty.packSheets(0, 0);
   seeds.add("empty.gft", fontFile(empty));
}
