// GBitmap: layout and mip chains, texel reads and copies, and the bitmap file
// formats over fixtures written at test time with libpng, libjpeg and giflib
// (and by hand for BMP and the engine's own formats).
#include "unit/console/consoleTestUtil.h"
#include "testUtil.h"

#include "core/fileBudget.h"
#include "core/memStream.h"
#include "qgl/gBitmap.h"
#include "unit/qgl/imageFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <gif_lib.h>
#include <png.h>
#include <string>
#include <vector>

using namespace imagefix;

namespace
{

   // --- fixture writers ------------------------------------------------------

   void pngWriteToVector(png_structp png, png_bytep data, png_size_t length)
   {
      // The pointer is the one encodePng hands to png_set_write_fn, the address of its result
      // vector. libpng delivers the file in pieces, in file order, so appending each piece at the
      // end rebuilds it.
      Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
      out->insert(out->end(), data, data + length);
   }
   // Nothing needs flushing, as the bytes are already in the vector, but a function has to be
   // given. With a null pointer libpng falls back on its own flush, which takes the io pointer for
   // a FILE*, and here it is a vector.
   void pngNoFlush(png_structp)
   {
   }

   // rowBytes of data per row; palette and transparency optional.
   Bytes encodePng(U32 w, U32 h, int depth, int colorType, const Bytes& data,
                  const std::vector<png_color>& palette = {}, const Bytes& trans = {}, const png_color_16* transColor = nullptr)
   {
      Bytes out;
      png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      png_set_write_fn(png, &out, pngWriteToVector, pngNoFlush);
      png_set_IHDR(png, info, w, h, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      // The palette and the transparency have to be set before png_write_info, which writes the
      // chunks that precede the image data. A palette image passes one alpha per palette entry in
      // trans; a grey one passes no list but the one transparent value in transColor.
      if (!palette.empty())
         png_set_PLTE(png, info, palette.data(), int(palette.size()));
      if (!trans.empty() || transColor)
         png_set_tRNS(png, info, trans.empty() ? nullptr : trans.data(), int(trans.size()),
                      const_cast<png_color_16*>(transColor));
      png_write_info(png, info);
      // The row length comes from the data, so depth and colour type need no table here: 2 x 2 RGB
      // is 12 / 2 = 6 bytes a row at 8 bits and 24 / 2 = 12 at 16. It holds only when data is h
      // whole rows and h is not zero.
      size_t rowBytes = data.size() / h;
      for (U32 y = 0; y < h; y++)
         png_write_row(png, const_cast<png_bytep>(data.data() + y * rowBytes));
      png_write_end(png, nullptr);
      png_destroy_write_struct(&png, &info);
      return out;
   }

   Bytes streamBytes(const GBitmap& bitmap, bool png)
   {
      // The stream writes into a buffer of fixed size, 4 MiB, which is then cut to the stream's
      // position, the number of bytes written. An empty result means the writer returned false;
      // WritersRefuseWhatTheyCannotWrite depends on that.
      std::vector<U8> buffer(4 << 20);
      MemStream stream(U32(buffer.size()), buffer.data(), false, true);
      bool ok = png ? bitmap.savePng(stream) : bitmap.saveJpeg(stream);
      if (!ok)
         return {};
      buffer.resize(stream.tell());
      return buffer;
   }

   Bytes writeCmykJpeg()
   {
      JpegOptions options;
      options.cmyk = true;
      // Four texels of four components make the 16 bytes of a row.
      return writeJpeg(4, 4, options, [](U8* row, U32) { std::fill(row, row + 16, U8(0)); });
   }

   // A 4 x 3 screen with a 2 x 2 image at (left, top), each row the indices
   // 1 2, in the colours black, red, green and blue.
   Bytes writeScreenGif(int background, int left = 1, int top = 1, int w = 2, int h = 2, int transparent = -1)
   {
      imagefix::GifImage image;
      image.background = background;
      image.left = left;
      image.top = top;
      image.w = w;
      image.h = h;
      image.transparent = transparent;
      // The index depends on the column within the image, not on the screen. With left at 1,
      // screen column 1 is red (index 1) and column 2 green (index 2), which are the texels
      // DecodeTable looks up.
      for (int y = 0; y < h; y++)
         for (int x = 0; x < w; x++)
            image.indices.push_back(GifPixelType(x % 2 == 0 ? 1 : 2));
      return imagefix::writeGif(image);
   }

   // The bytes are taken by value because the stream wants a pointer to data it could change,
   // while the callers' tables are const. A kind that matches none of the names is read as dbm, so
   // a misspelt kind in a table does not fail by itself.
   bool readWith(GBitmap& bitmap, const std::string& kind, Bytes bytes)
   {
      MemStream stream(U32(bytes.size()), bytes.data(), true, false);
      if (kind == "png")
         return bitmap.readPng(stream);
      if (kind == "jpg")
         return bitmap.readJpeg(stream);
      if (kind == "gif")
         return bitmap.readGif(stream);
      if (kind == "bmp")
         return bitmap.readBmp(stream);
      if (kind == "bm8")
         return bitmap.readBm8(stream);
      return bitmap.readDbm(stream);
   }
}

TEST(GBitmap, MipChainLayout)
{
   GBitmap bitmap(256, 64, true, GBitmap::RGB);
   // The levels hold 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 2 + 1 = 21847 texels, three bytes
   // each, without padding between rows or levels: 65541 bytes.
   EXPECT_EQ(bitmap.numMipLevels, 9u);
   EXPECT_EQ(bitmap.byteSize, 65541u);
   EXPECT_EQ(bitmap.byteSize / 3, 21847u);
   const U32 widths[9] = {256, 128, 64, 32, 16, 8, 4, 2, 1};
   // The height reaches 1 at level 6 and stays there while the width goes on halving. The chain
   // ends only when both sides are 1.
   const U32 heights[9] = {64, 32, 16, 8, 4, 2, 1, 1, 1};
   for (U32 i = 0; i < 9; i++)
   {
      EXPECT_EQ(bitmap.getMipWidth(i), widths[i]);
      EXPECT_EQ(bitmap.getMipHeight(i), heights[i]);
   }
   EXPECT_EQ(bitmap.mipLevelOffsets[1], 256u * 64 * 3);
   // Nine levels use the entries 0 to 8; the first entry after them holds all bits set, not an
   // offset.
   EXPECT_EQ(bitmap.mipLevelOffsets[9], 0xFFFFFFFFu);

   // A first level filled before the chain is built survives it; 2 x 2
   // averages round up from (sum + 2) >> 2.
   GBitmap small(2, 2, false, GBitmap::RGB);
   // The three channels are chosen so that rounding shows. Their sums over the four texels are 3,
   // 42 and 803; adding 2 and shifting right by 2 gives 1, 11 and 201, where plain truncation
   // would give 0, 10 and 200.
   const U8 first[12] = {0, 10, 200, 1, 10, 201, 1, 11, 201, 1, 11, 201};
   std::memcpy(small.pixels, first, sizeof(first));
   small.buildMipChain();
   ASSERT_EQ(small.numMipLevels, 2u);
   EXPECT_EQ(std::memcmp(small.pixels, first, sizeof(first)), 0);
   const U8* level1 = small.getMipAddress(1);
   EXPECT_EQ(level1[0], 1);
   EXPECT_EQ(level1[1], 11);
   EXPECT_EQ(level1[2], 201);

   // No chain beyond twelve levels.
   GBitmap huge(4096, 4, true, GBitmap::Alpha);
   EXPECT_EQ(huge.numMipLevels, 1u);
}

TEST(GBitmap, ClearBordersFramesEachLevel)
{
   GBitmap bitmap(16, 16, false, GBitmap::RGBA);
   std::memset(bitmap.pixels, 200, bitmap.byteSize);
   // Passing true has the outermost texels of the smaller levels set to zero. The chain is 16, 8,
   // 4, 2 and 1 texels wide. Level 1 keeps 200 at coordinates 1 to 6 and level 2 at 1 to 2, since
   // the average of equal values is the value itself.
   bitmap.buildMipChain(true);
   ASSERT_EQ(bitmap.numMipLevels, 5u);
   // Only the first byte of a texel is compared; all four channels start out as 200.
   auto at = [&](U32 x, U32 y, U32 level) { return bitmap.getTexelAddress(x, y, level)[0]; };
   EXPECT_EQ(at(0, 0, 1), 0);
   EXPECT_EQ(at(7, 3, 1), 0);
   EXPECT_EQ(at(3, 7, 1), 0);
   EXPECT_EQ(at(1, 1, 1), 200);
   EXPECT_EQ(at(6, 6, 1), 200);
   EXPECT_EQ(at(1, 1, 2), 200);
   EXPECT_EQ(at(0, 2, 2), 0);
   // Levels of 2 x 2 and 1 x 1 have no inside: each texel lies on an edge, so the whole level is
   // zero.
   for (U32 level : {3u, 4u})
      for (U32 y = 0; y < bitmap.getMipHeight(level); y++)
         for (U32 x = 0; x < bitmap.getMipWidth(level); x++)
            EXPECT_EQ(at(x, y, level), 0);
}

TEST(GBitmap, PixelColorsAndCopies)
{
   GBitmap b16(2, 1, false, GBitmap::RGB5551);
   // All sixteen bits set read as 31, 31, 31, 255: the five-bit channels come back unscaled, while
   // the single alpha bit becomes 0 or 255. The second texel is stored low byte first, 0x003E,
   // whose bits 1 to 5 are blue and whose bit 0 is alpha.
   b16.pixels[0] = 0xFF;
   b16.pixels[1] = 0xFF;
   b16.pixels[2] = 0x3E;   // red 0, green 0, blue 31, alpha 0
   b16.pixels[3] = 0x00;
   ColorI c;
   ASSERT_TRUE(b16.getPixelColor(0, 0, c));
   EXPECT_EQ(c, ColorI(31, 31, 31, 255));
   ASSERT_TRUE(b16.getPixelColor(1, 0, c));
   EXPECT_EQ(c, ColorI(0, 0, 31, 0));
   // The width is 2, so column 2 is the first one outside.
   EXPECT_FALSE(b16.getPixelColor(2, 0, c));
   GBitmap b565(1, 1, false, GBitmap::RGB565);
   EXPECT_FALSE(b565.getPixelColor(0, 0, c));
   // This bitmap was given no palette to look its index up in. DecodeTable does get colours from
   // the same format, where the file brought a palette.
   GBitmap indexed(1, 1, false, GBitmap::Palettized);
   EXPECT_FALSE(indexed.getPixelColor(0, 0, c));

   GBitmap src(4, 4, false, GBitmap::Alpha);
   for (U32 i = 0; i < 16; i++)
      src.pixels[i] = U8(i);
   GBitmap dst(3, 3, false, GBitmap::Alpha);
   std::memset(dst.pixels, 0, dst.byteSize);
   // The arguments are the source corner, the size and then the destination corner. Each source
   // texel holds its own index, so (1, 1) is 1 * 4 + 1 = 5; it lands at (1, 0), index 1 of the 3 x
   // 3 target. The second row begins with source texel 9 at index 4.
   dst.copyRect(src, 1, 1, 2, 2, 1, 0);
   EXPECT_EQ(dst.pixels[1], 5);
   EXPECT_EQ(dst.pixels[2], 6);
   EXPECT_EQ(dst.pixels[4], 9);
   // Out of range or another format: nothing.
   dst.copyRect(src, 3, 3, 2, 2, 0, 0);
   // Here the target is too small: 2 + 2 goes past its 3 columns.
   dst.copyRect(src, 0, 0, 2, 2, 2, 2);
   GBitmap rgb(4, 4, false, GBitmap::RGB);
   dst.copyRect(rgb, 0, 0, 1, 1, 0, 0);
   EXPECT_EQ(dst.pixels[0], 0);
   EXPECT_EQ(dst.pixels[8], 0);

   GBitmap copy(src);
   EXPECT_EQ(copy.byteSize, src.byteSize);
   EXPECT_EQ(std::memcmp(copy.pixels, src.pixels, src.byteSize), 0);
}

TEST(BitmapFormats, DecodeTable)
{
   contest::ensureConsole();
   const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
   const Bytes rgba = {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 0, 1, 2, 3, 4};
   Bytes rgb16;
   // Each sample is widened to 16 bits, high byte first as PNG stores them. The low byte 0x77
   // tells the ways of narrowing apart: 0xFF77 has to come back as 255, its high byte, whereas
   // scaling with rounding (65399 / 257) would give 254.
   for (U8 v : rgb)
   {
      rgb16.push_back(v);
      rgb16.push_back(0x77);
   }
   const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
   // The last field is the grey level: texels of value 7 become transparent.
   const png_color_16 greyTrans = {0, 0, 0, 0, 7};

   GBitmap rgbSource(2, 2, false, GBitmap::RGB);
   std::memcpy(rgbSource.pixels, rgb.data(), rgb.size());
   GBitmap greySource(4, 4, false, GBitmap::Alpha);
   for (U32 i = 0; i < 16; i++)
      greySource.pixels[i] = U8(i * 16);
   GBitmap rgbJpegSource(8, 8, false, GBitmap::RGB);
   // A flat picture survives the lossy coding, so its texel can be compared exactly. The grey ramp
   // above does not, and its case gives no texel.
   std::memset(rgbJpegSource.pixels, 90, rgbJpegSource.byteSize);

   // BMP rows are padded to a multiple of four bytes, so three texels take 9 + 3. Texels are
   // stored blue first, which makes 0, 0, 255 red. The same bytes serve the top-down case, where
   // this row comes out as y = 0 and not y = 1.
   Bytes bmp24Rows = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,    // bottom row: red green blue + pad
                      1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};          // top row
   // One byte a texel and one of padding. The second row in the file is the top one, so the texel
   // checked at (1, 0) is index 5.
   Bytes bmp8Rows = {1, 2, 3, 0, 4, 5, 6, 0};
   Bytes bmp32Rows = {1, 2, 3, 4, 10, 20, 30, 40};
   BmpLayout v5Alpha;
   // Compression 3 announces bit masks. They apply to the four bytes read as a little-endian
   // number: 10, 20, 30, 40 is 0x281E140A, which gives red 0x1E = 30, green 20, blue 10 and alpha
   // 40.
   v5Alpha.compression = 3;
   v5Alpha.headerSize = 124;
   v5Alpha.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
   // The file header, the info header and a gap of ten bytes. A reader that expected the texels
   // right behind the header, without looking at this offset, would pick up the gap.
   v5Alpha.dataOffset = 14 + 124 + 10;
   BmpLayout fields565;
   fields565.compression = 3;
   // The case's bytes 0x1F, 0xF8, 0, 0 are the number 0x0000F81F: red and blue have all their bits
   // set and green none. The expected 255, 0, 255 shows that narrow fields are stretched to the
   // full range, unlike the channels getPixelColor reads from RGB5551.
   fields565.masks = {0xF800u, 0x07E0u, 0x001Fu};
   BmpLayout rle;
   // Compression 1 is run-length coding, which the reader is expected to refuse even though the
   // rest of the file is well formed.
   rle.compression = 1;

   Bytes bm8;
   put32(bm8, 4);
   put32(bm8, 2);
   put32(bm8, 2);
   put32(bm8, 1);
   put32(bm8, 1);
   put32(bm8, 0);
   putPalette(bm8, 1);
   // One index a texel for the 2 x 2 image; the case reads the last one, 10, through the palette.
   for (U8 v : {7, 8, 9, 10})
      bm8.push_back(v);

   Bytes dbm3;
   // The second number selects the format (3 gives RGBA here, 0 a palette image below) and the
   // third is the length of the texel block that follows it. After the block come width, height
   // and the number of levels.
   put32(dbm3, 3);
   put32(dbm3, 3);
   put32(dbm3, 8);
   for (U8 v : {1, 2, 3, 4, 5, 6, 7, 8})
      dbm3.push_back(v);
   put32(dbm3, 2);
   put32(dbm3, 1);
   put32(dbm3, 1);
   // Twelve level offsets are stored however many levels there are. Level 0 starts at 0, and the
   // unused entries have all bits set, as in GBitmap's own offset table.
   put32(dbm3, 0);
   for (int i = 1; i < 12; i++)
      put32(dbm3, 0xFFFFFFFFu);

   Bytes dbm0;
   put32(dbm0, 3);
   put32(dbm0, 0);
   put32(dbm0, 1);
   dbm0.push_back(5);
   put32(dbm0, 1);
   put32(dbm0, 1);
   put32(dbm0, 1);
   put32(dbm0, 0);
   for (int i = 1; i < 12; i++)
      put32(dbm0, 0xFFFFFFFFu);
   // The palette of a palette image comes last, after the offsets. In the bm8 file above it stands
   // before the texels.
   putPalette(dbm0, 0);

   Bytes truncatedPng = encodePng(2, 2, 8, PNG_COLOR_TYPE_RGB, rgb);
   // The signature and the header chunk take 8 + 25 = 33 bytes, so the size is still readable and
   // the cut falls inside the eight bytes that open the image data chunk.
   truncatedPng.resize(40);

   // The fields after ok describe the loaded bitmap and one texel at (x, y). They are not looked
   // at for a file that must be refused, so those rows leave them zero.
   struct Case
   {
      const char* name;
      std::string kind;
      Bytes bytes;
      bool ok;
      S32 format;
      U32 w, h;
      U32 x, y;
      ColorI texel;
   };
   // Grey PNGs load as Alpha, and getPixelColor repeats the value in all four channels (80, 80,
   // 80, 80); with a transparent level they turn into RGBA instead. The palette case reads index
   // 1, whose alpha is 0, so its colour stays while the texel is clear. The GIF outside its screen
   // has columns 3 and 4 on a screen four wide. The short BMP holds 5 bytes of the 24 its rows
   // need.
   const Case cases[] = {
      {"png rgb", "png", encodePng(2, 2, 8, PNG_COLOR_TYPE_RGB, rgb), true, GBitmap::RGB, 2, 2, 1, 1, {10, 20, 30}},
      {"png rgba", "png", encodePng(2, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA, rgba), true, GBitmap::RGBA, 2, 2, 0, 0,
       {255, 0, 0, 128}},
      {"png 16-bit", "png", encodePng(2, 2, 16, PNG_COLOR_TYPE_RGB, rgb16), true, GBitmap::RGB, 2, 2, 0, 1,
       {0, 0, 255}},
      {"png palette + trns", "png", encodePng(3, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1, 2}, palette, {255, 0, 128}),
       true, GBitmap::RGBA, 3, 1, 1, 0, {0, 255, 0, 0}},
      {"png grey", "png", encodePng(2, 1, 8, PNG_COLOR_TYPE_GRAY, {40, 80}), true, GBitmap::Alpha, 2, 1, 1, 0,
       {80, 80, 80, 80}},
      {"png grey + trns", "png", encodePng(2, 1, 8, PNG_COLOR_TYPE_GRAY, {7, 80}, {}, {}, &greyTrans), true,
       GBitmap::RGBA, 2, 1, 0, 0, {7, 7, 7, 0}},
      {"png written", "png", streamBytes(rgbSource, true), true, GBitmap::RGB, 2, 2, 1, 0, {0, 255, 0}},
      {"png too tall", "png", encodePng(1, 2049, 8, PNG_COLOR_TYPE_GRAY, Bytes(2049, 1)), false, 0, 0, 0, 0, 0, {}},
      {"png truncated", "png", truncatedPng, false, 0, 0, 0, 0, 0, {}},
      {"not a png", "png", Bytes(64, 'x'), false, 0, 0, 0, 0, 0, {}},
      {"jpeg rgb", "jpg", streamBytes(rgbJpegSource, false), true, GBitmap::RGB, 8, 8, 3, 3, {90, 90, 90}},
      {"jpeg grey", "jpg", streamBytes(greySource, false), true, GBitmap::Alpha, 4, 4, 0, 0, {}},
      {"jpeg cmyk", "jpg", writeCmykJpeg(), false, 0, 0, 0, 0, 0, {}},
      {"jpeg garbage", "jpg", Bytes(100, 0x5A), false, 0, 0, 0, 0, 0, {}},
      {"gif rgb", "gif", writeScreenGif(0), true, GBitmap::RGB, 4, 3, 2, 1, {0, 255, 0}},
      // The screen's background index has no say in the image's texels.
      {"gif background 1", "gif", writeScreenGif(1), true, GBitmap::RGB, 4, 3, 1, 1, {255, 0, 0}},
      // The control extension's transparent index (2) is clear; the rest opaque.
      {"gif transparent texel", "gif", writeScreenGif(1, 1, 1, 2, 2, 2), true, GBitmap::RGBA, 4, 3, 2, 1,
       {0, 255, 0, 0}},
      {"gif opaque texel", "gif", writeScreenGif(0, 1, 1, 2, 2, 2), true, GBitmap::RGBA, 4, 3, 1, 2, {255, 0, 0, 255}},
      {"gif outside screen", "gif", writeScreenGif(0, 3, 2), false, 0, 0, 0, 0, 0, {}},
      {"bmp 24", "bmp", writeBmp(3, 2, 24, bmp24Rows), true, GBitmap::RGB, 3, 2, 0, 1, {255, 0, 0}},
      {"bmp 8", "bmp", writeBmp(3, 2, 8, bmp8Rows, 8), true, GBitmap::Palettized, 3, 2, 1, 0, {2, 250, 5}},
      // A negative height stores the top row first.
      {"bmp top-down", "bmp", writeBmp(3, -2, 24, bmp24Rows), true, GBitmap::RGB, 3, 2, 0, 0, {255, 0, 0}},
      // 32 bits without masks: blue, green, red and an unused byte.
      {"bmp 32", "bmp", writeBmp(2, 1, 32, bmp32Rows), true, GBitmap::RGB, 2, 1, 1, 0, {30, 20, 10}},
      // Bit fields with an alpha mask, in a 124-byte header, texels past a gap.
      {"bmp 32 alpha", "bmp", writeBmp(2, 1, 32, bmp32Rows, 0, v5Alpha), true, GBitmap::RGBA, 2, 1, 1, 0,
       {30, 20, 10, 40}},
      // Bit fields after a 40-byte header: 5-6-5 masks in the low half.
      {"bmp 32 fields", "bmp", writeBmp(1, 1, 32, {0x1F, 0xF8, 0, 0}, 0, fields565), true, GBitmap::RGB, 1, 1, 0, 0,
       {255, 0, 255}},
      {"bmp rle", "bmp", writeBmp(3, 2, 8, bmp8Rows, 8, rle), false, 0, 0, 0, 0, 0, {}},
      {"bmp short", "bmp", writeBmp(3, 2, 24, Bytes(5, 0)), false, 0, 0, 0, 0, 0, {}},
      {"bmp huge", "bmp", writeBmp(100000, 100000, 24, {}), false, 0, 0, 0, 0, 0, {}},
      {"bm8", "bm8", bm8, true, GBitmap::Palettized, 2, 2, 1, 1, {10, 10, 245, 255}},
      {"dbm rgba", "dbm", dbm3, true, GBitmap::RGBA, 2, 1, 1, 0, {5, 6, 7, 8}},
      {"dbm palette", "dbm", dbm0, true, GBitmap::Palettized, 1, 1, 0, 0, {5, 5, 250, 255}},
   };
   for (const Case& c : cases)
   {
      GBitmap bitmap;
      contest::CapturedOutput out;
      bool ok = readWith(bitmap, c.kind, c.bytes);
      // A wrong outcome ends the whole table, because the checks below would otherwise read a
      // bitmap that was not loaded.
      ASSERT_EQ(ok, c.ok) << c.name;
      if (!ok)
         continue;
      EXPECT_EQ(bitmap.format, c.format) << c.name;
      EXPECT_EQ(bitmap.bytesPerPixel, GBitmap::bytesPerPixelOf(c.format)) << c.name;
      EXPECT_EQ(bitmap.width, c.w) << c.name;
      EXPECT_EQ(bitmap.height, c.h) << c.name;
      // A texel left as {} in the table means that only the format and the size are checked.
      if (c.texel == ColorI())
         continue;
      ColorI got;
      ASSERT_TRUE(bitmap.getPixelColor(c.x, c.y, got)) << c.name;
      EXPECT_EQ(got, c.texel) << c.name << ": " << int(got.red) << " " << int(got.green) << " " << int(got.blue)
                              << " " << int(got.alpha);
   }
}

TEST(BitmapFormats, HostileHeadersAreRefused)
{
   contest::ensureConsole();
   // Offsets and counts that point outside the data.
   Bytes bm8;
   // The header claims 64 x 64, which needs 4096 index bytes after the palette, and four are
   // there.
   put32(bm8, 4);
   put32(bm8, 64);
   put32(bm8, 64);
   put32(bm8, 1);
   put32(bm8, 1);
   put32(bm8, 0);
   putPalette(bm8, 0);
   bm8.insert(bm8.end(), 4, 1);
   Bytes dbm;
   put32(dbm, 3);
   put32(dbm, 3);
   // A block length of almost 2 GB with no byte behind it. It must be refused by comparison with
   // the data at hand, not taken at its word.
   put32(dbm, 0x7FFFFFFF);
   Bytes dbmLevels;
   put32(dbmLevels, 3);
   put32(dbmLevels, 2);
   put32(dbmLevels, 3);
   // The block is three bytes long, so the level offset of 2 below leaves a single byte of it for
   // level 0.
   dbmLevels.insert(dbmLevels.end(), 3, 0);
   put32(dbmLevels, 1);
   put32(dbmLevels, 1);
   put32(dbmLevels, 1);
   put32(dbmLevels, 2);   // level 0 starts past the block
   for (int i = 1; i < 12; i++)
      put32(dbmLevels, 0);
   // The last two inputs fail at the very start: three bytes do not even fill the first 32-bit
   // number, and a run of G is no GIF signature.
   for (const auto& [kind, bytes] : std::vector<std::pair<std::string, Bytes>>{
           {"bm8", bm8}, {"dbm", dbm}, {"dbm", dbmLevels}, {"bm8", Bytes(3, 0)}, {"gif", Bytes(20, 'G')}})
   {
      GBitmap bitmap;
      contest::CapturedOutput out;
      EXPECT_FALSE(readWith(bitmap, kind, bytes)) << kind;
   }
}

TEST(BitmapFormats, WritersRefuseWhatTheyCannotWrite)
{
   GBitmap rgba(2, 2, false, GBitmap::RGBA);
   // streamBytes gives an empty vector for a writer that refuses. JPEG has no place for the alpha
   // channel, while the PNG writer takes the same bitmap.
   EXPECT_TRUE(streamBytes(rgba, false).empty());
   EXPECT_FALSE(streamBytes(rgba, true).empty());
   GBitmap tall(1, 4096, false, GBitmap::RGB);
   EXPECT_TRUE(streamBytes(tall, false).empty());
   EXPECT_TRUE(streamBytes(tall, true).empty());
   GBitmap indexed(2, 2, false, GBitmap::Palettized);
   EXPECT_TRUE(streamBytes(indexed, true).empty());

   // A write that runs out of room fails without ending anything.
   GBitmap big(64, 64, false, GBitmap::RGB);
   for (U32 i = 0; i < big.byteSize; i++)
      big.pixels[i] = U8(i * 7919);
   // A PNG spends 57 bytes on its signature and the frames of its header, data and end chunks.
   // That leaves seven for the compressed rows of a 64 x 64 picture, so the write has to run out
   // of room midway. A JPEG's first quantization table alone is longer than the buffer.
   std::vector<U8> small(64);
   MemStream stream(U32(small.size()), small.data(), false, true);
   contest::ensureConsole();
   contest::CapturedOutput out;
   EXPECT_FALSE(big.savePng(stream));
   // A new stream starts at the beginning again, so the JPEG writer's failure is its own and not
   // the first stream already being full.
   MemStream stream2(U32(small.size()), small.data(), false, true);
   EXPECT_FALSE(big.saveJpeg(stream2));
}

TEST(BitmapFormats, Png2JpgWritesTheColourAndAlphaPair)
{
   contest::ensureConsole();
   testutil::ScopedTempDir dir;
   GBitmap source(8, 4, false, GBitmap::RGBA);
   for (U32 i = 0; i < 32; i++)
   {
      U8* t = source.pixels + i * 4;
      t[0] = 200;
      t[1] = 100;
      t[2] = 50;
      // The first 16 texels are the upper two of four rows: clear above, opaque below, under one
      // and the same colour. The two output files can thus be told apart by their texels.
      t[3] = U8(i < 16 ? 0 : 255);
   }
   Bytes png = streamBytes(source, true);
   testutil::writeFile("art.png", std::string(png.begin(), png.end()));
   // The value 77 differs from the 95 given to the command. Reading 77 afterwards shows that the
   // command's quality applies to its own files only and that the global is as it was, after the
   // failing calls below as well.
   gJpegQuality = 77;
   EXPECT_EQ(contest::call({"png2jpg", "art.png", "95"}), "0");
   EXPECT_EQ(gJpegQuality, 77);

   // Both names derive from the input's: the colour goes to art.jpg and the alpha channel to
   // art.alpha.jpg as a grey picture.
   for (const char* name : {"art.jpg", "art.alpha.jpg"})
   {
      std::string bytes = testutil::readFile(name);
      ASSERT_FALSE(bytes.empty()) << name;
      MemStream stream(U32(bytes.size()), bytes.data(), true, false);
      GBitmap back;
      ASSERT_TRUE(back.readJpeg(stream)) << name;
      EXPECT_EQ(back.width, 8u);
      ColorI top, bottom;
      back.getPixelColor(4, 0, top);
      // Rows 0 and 3 lie farthest from the step in the alpha. The picture is four rows high, so
      // that step falls inside one 8 x 8 JPEG block and blurs; hence the wide margins of 20 and
      // 235 below.
      back.getPixelColor(4, 3, bottom);
      if (std::string(name) == "art.jpg")
      {
         EXPECT_EQ(back.format, GBitmap::RGB);
         EXPECT_NEAR(top.red, 200, 6);
         EXPECT_NEAR(top.blue, 50, 6);
      }
      else
      {
         EXPECT_EQ(back.format, GBitmap::Alpha);
         EXPECT_LT(top.alpha, 20);
         EXPECT_GT(bottom.alpha, 235);
      }
   }

   contest::CapturedOutput out;
   EXPECT_EQ(contest::call({"png2jpg", "missing.png"}), "-1");
   EXPECT_TRUE(out.saw("Error: unable to open file: missing.png for reading\n"));
   // The signature and two more bytes: the file opens, so this call gets past the first error and
   // fails in the PNG reader.
   testutil::writeFile("grey.png", std::string(png.begin(), png.begin() + 10));
   EXPECT_EQ(contest::call({"png2jpg", "grey.png"}), "-1");
   EXPECT_TRUE(out.saw("Error: unable to read grey.png as a .PNG\n"));
   EXPECT_EQ(gJpegQuality, 77);
   // The quality is a global that outlives the test, so the 77 must not stay behind for the next
   // one.
   gJpegQuality = 90;
}

namespace
{
   // A flat grey picture, or one of noise; Huffman or arithmetic coded.
   Bytes writeJpeg(U32 w, U32 h, bool progressive, bool arithmetic = false, bool noise = false)
   {
      imagefix::JpegOptions options;
      options.progressive = progressive;
      options.arithmetic = arithmetic;
      // The seed lives outside the row callback and is captured by reference, so the noise runs on
      // from row to row instead of repeating, and is the same on each run. The top byte is used
      // because the low bits of such a generator repeat after short periods.
      U32 seed = 12345;
      return imagefix::writeJpeg(w, h, options, [&](U8* row, U32) {
         for (U32 i = 0; i < w * 3; i++)
            row[i] = noise ? U8((seed = seed * 1103515245u + 12345u) >> 24) : U8(0x60);
      });
   }

   // The frame header of a JPEG made to claim another size.
   Bytes withJpegSize(Bytes jpeg, U16 w, U16 h)
   {
      // 0xFFC0 starts a baseline frame header and 0xFFC2 a progressive one. Behind the marker come
      // two bytes of length and one of precision, then height and width, high byte first: 16384 is
      // stored as 0x40, 0x00. Only the first match is changed and the scans stay as they were. An
      // arithmetic coded file uses other markers and would come back unchanged.
      for (size_t i = 0; i + 9 < jpeg.size(); i++)
         if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
         {
            jpeg[i + 5] = U8(h >> 8), jpeg[i + 6] = U8(h);
            jpeg[i + 7] = U8(w >> 8), jpeg[i + 8] = U8(w);
            break;
         }
      return jpeg;
   }

   // A screen of w x h with a 1 x 1 image in its bottom right corner.
   Bytes writeGifScreen(int w, int h)
   {
      Bytes out;
      int error = 0;
      GifFileType* gif = EGifOpen(&out, gifWriteToVector, &error);
      GifColorType colors[2] = {{0, 0, 0}, {255, 255, 255}};
      ColorMapObject* map = GifMakeMapObject(2, colors);
      EGifPutScreenDesc(gif, w, h, 1, 0, map);
      // The image starts at (w - 1, h - 1), so it reaches the far corner and the whole screen
      // counts as used. A GIF of one texel can thus demand a screen of any size.
      EGifPutImageDesc(gif, w - 1, h - 1, 1, 1, false, nullptr);
      GifPixelType pixel = 1;
      EGifPutLine(gif, &pixel, 1);
      // Closing writes the trailer and frees the GifFileType, so the file is complete only now.
      // The colour map still belongs to this function, because giflib made its own copy for the
      // screen.
      EGifCloseFile(gif, &error);
      GifFreeMapObject(map);
      return out;
   }
}

TEST(BitmapFormats, ImagesOverThePixelBudgetAreRefusedFromTheirHeaders)
{
   contest::ensureConsole();
   // The cases rely on the default budget, 4096 x 2048 = 8388608 texels. The 2048 x 2048 BMP is
   // half of that and passes the size check, so it is refused for its rows: the file holds one of
   // them. The 4 x 4 BMP is one byte short of its 16.
   ASSERT_EQ(GBitmap::pixelBudget(), U64(GBitmap::DefaultPixelBudget));
   // Small files claiming 16384 x 16384 (a gigabyte of texels), and a BMP
   // whose rows are not in the file.
   const struct
   {
      const char* kind;
      Bytes bytes;
      const char* message;
   } cases[] = {
      {"jpg", withJpegSize(writeJpeg(16, 16, false), 16384, 16384), "larger than the pixel budget"},
      {"jpg", withJpegSize(writeJpeg(16, 16, true), 16384, 16384), "larger than the pixel budget"},
      {"gif", writeGifScreen(16384, 16384), "larger than the pixel budget"},
      {"bmp", writeBmp(16384, 16384, 24, {}), "larger than the pixel budget"},
      {"bmp", writeBmp(2048, 2048, 24, Bytes(2048 * 3, 1)), "GBitmap::readBmp - the file ends early."},
      {"bmp", writeBmp(4, 4, 8, Bytes(15, 1)), "GBitmap::readBmp - the file ends early."},
   };
   for (const auto& c : cases)
   {
      GBitmap bitmap;
      contest::CapturedOutput out;
      EXPECT_FALSE(readWith(bitmap, c.kind, c.bytes)) << c.kind;
      // A refusal must leave the bitmap empty, without a buffer allocated for the claimed size.
      EXPECT_EQ(bitmap.pixels, nullptr);
      bool said = false;
      for (const std::string& text : out.texts())
         said = said || text.find(c.message) != std::string::npos;
      EXPECT_TRUE(said) << c.kind << ": " << c.message;
   }

   // The budget is a preference: a 16 x 16 image (256 texels) in each
   // format passes at 256 and is refused at 255.
   GBitmap small(16, 16, false, GBitmap::RGB);
   const std::pair<std::string, Bytes> files[] = {
      {"png", streamBytes(small, true)},
      {"jpg", writeJpeg(16, 16, true)},
      {"gif", writeGifScreen(16, 16)},
      {"bmp", writeBmp(16, 16, 24, Bytes(16 * 16 * 3, 9))},
   };
   // 16 x 16 is exactly 256, so the pair of budgets pins the limit as inclusive.
   for (S32 budget : {256, 255})
   {
      Con::writeIntVariable("$pref::Bitmap::maxPixels", budget);
      for (const auto& [kind, bytes] : files)
      {
         GBitmap bitmap;
         contest::CapturedOutput out;
         EXPECT_EQ(readWith(bitmap, kind, bytes), budget == 256) << kind << " " << budget;
      }
   }
   // Emptying the variable brings the default budget back. The next test asserts that default and
   // would fail if 255 stayed in force.
   Con::writeVariable("$pref::Bitmap::maxPixels", "");
}

namespace
{
   // A screen of screenW x screenH around one one-colour image of w x h.
   Bytes writeFramedGif(int screenW, int screenH, int w, int h, int left = 0, int top = 0)
   {
      imagefix::GifImage image;
      image.screenW = screenW;
      image.screenH = screenH;
      image.left = left;
      image.top = top;
      image.w = w;
      image.h = h;
      // The count is formed in size_t and matches w x h exactly, one index a texel, independent of
      // the screen around it.
      image.indices.assign(size_t(w) * size_t(h), GifPixelType(1));
      return imagefix::writeGif(image);
   }
}

// Files whose headers ask for far more texels than their data can fill (a GIF
// screen far beyond its image, a JPEG frame over a few bytes of scans, a PNG
// header over a few bytes of image data) are refused before anything is
// allocated; real files of the same sizes load. A large GIF screen is cut to
// the part its image reaches.
TEST(BitmapFormats, ImagesTheirDataCannotFillAreRefused)
{
   contest::ensureConsole();
   // 4194304 texels, half the default budget. When cut short these files can therefore be refused
   // only for their missing data, not for their size.
   const Bytes png2048 = encodePng(2048, 2048, 8, PNG_COLOR_TYPE_RGB_ALPHA, Bytes(size_t(2048) * 2048 * 4, 0x40));
   const Bytes gif2048 = writeFramedGif(2048, 2048, 2048, 2048);
   // A 16 x 16 grey PNG with a text chunk that claims `claimed` bytes; the
   // file is cut where the claim ends when it claims more than it holds.
   const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'e', 'l', 'l', 'o'};
   const U32 textLength = U32(text.size());
   auto textChunkPng = [&](U32 claimed) {
      Bytes out = pngStart(16, 16, 0);
      const Bytes chunk = pngChunk("tEXt", text, claimed);
      out.insert(out.end(), chunk.begin(), chunk.end());
      // Only an honest length gets the rest of the file. With any other claim the file stops
      // inside the text chunk, so the reader meets the claim with nothing behind it.
      if (claimed == textLength)
      {
         const Bytes end = pngBlankGreyEnd(16, 16);
         out.insert(out.end(), end.begin(), end.end());
      }
      return out;
   };
   Bytes cutIdat = pngStart(16, 16, 0);
   {
      // Each of the 16 rows is a filter byte and 16 grey bytes, 17 * 16 = 272 before packing. The
      // data itself is sound; the chunk's length of one byte too many is what must be refused.
      const Bytes data = zlibPacked(Bytes(17 * 16, 0));
      const Bytes idat = pngChunk("IDAT", data, U32(data.size()) + 1);
      cutIdat.insert(cutIdat.end(), idat.begin(), idat.end());
   }
   // The frames of work a file may cost, less the first scan and the output.
   const U32 scansAllowed = U32(FileBudget::WorkPerPixel) - 2;
   // The scan cases use a 4096 x 2048 frame, which is the whole budget, so that one pass over it
   // is exactly one frame of work. With another default the count above would no longer mark the
   // limit.
   ASSERT_EQ(GBitmap::pixelBudget(), U64(4096) * 2048);
   // A screen of 8192 x 8192 is over the budget, yet loads as 256 x 256 because it is cut to what
   // its image reaches. For an image in the far corner nothing can be cut, and the ratio decides:
   // 2048 x 2048 is exactly 16 times 512 x 512 and loads, while 16 * 511 * 512 = 4186112 falls
   // short of 4194304. The 1024 screen around one texel still loads, so the ratio alone does not
   // refuse a smaller screen.
   const struct
   {
      const char* what;
      const char* kind;
      Bytes bytes;
      const char* refusal;   // "" when the file loads
      U32 width, height;     // of a file that loads
   } cases[] = {
      {"8192 screen around 256 image", "gif", writeFramedGif(8192, 8192, 256, 256), "", 256, 256},
      {"8192 screen around 2048 image", "gif", writeFramedGif(8192, 8192, 2048, 2048), "", 2048, 2048},
      {"2048 screen around 1 image in its corner", "gif", writeFramedGif(2048, 2048, 1, 1, 2047, 2047),
       "GBitmap::readGif - a 2048x2048 screen around a 1x1 image is not read", 0, 0},
      {"2048 screen, 16 times its 512 image", "gif", writeFramedGif(2048, 2048, 512, 512, 1536, 1536), "", 2048, 2048},
      {"2048 screen, over 16 times its image", "gif", writeFramedGif(2048, 2048, 511, 512, 1537, 1536),
       "screen around a 511x512 image is not read", 0, 0},
      {"1024 screen around 1 image", "gif", writeFramedGif(1024, 1024, 1, 1), "", 1024, 1024},
      {"2048 image", "gif", gif2048, "", 2048, 2048},
      {"2048 image over 1000 bytes", "gif", Bytes(gif2048.begin(), gif2048.begin() + 1000),
       "GBitmap::readGif - a 2048x2048 image with", 0, 0},
      {"2048 png", "png", png2048, "", 2048, 2048},
      {"2048 png over 69 bytes", "png", Bytes(png2048.begin(), png2048.begin() + 69),
       "GBitmap::readPng - a 2048x2048 image with", 0, 0},
      {"arithmetic 2048 flat", "jpg", writeJpeg(2048, 2048, false, true), "its scans end early", 0, 0},
      {"arithmetic progressive 2048 flat", "jpg", writeJpeg(2048, 2048, true, true), "its scans end early", 0, 0},
      {"arithmetic 256 noise", "jpg", writeJpeg(256, 256, false, true, true), "", 256, 256},
      {"arithmetic progressive 256 noise", "jpg", writeJpeg(256, 256, true, true, true), "", 256, 256},
      {"baseline 2048 header over 16 scans", "jpg", withJpegSize(writeJpeg(16, 16, false), 2048, 2048),
       "GBitmap::readJpeg - a 2048x2048 image with", 0, 0},
      {"progressive 2048 header over 16 scans", "jpg", withJpegSize(writeJpeg(16, 16, true), 2048, 2048),
       "its scans end early", 0, 0},
      {"baseline 2048 header over 1024 scans", "jpg", withJpegSize(writeJpeg(1024, 16, false), 2048, 2048),
       "its scans end early", 0, 0},
      {"baseline 2048 flat", "jpg", writeJpeg(2048, 2048, false), "", 2048, 2048},
      {"progressive 2048 flat", "jpg", writeJpeg(2048, 2048, true), "", 2048, 2048},
      // A chunk is allocated only when the file holds it, and the chunks
      // the engine does not read are skipped unread.
      {"png text chunk claiming 1 GB", "png", textChunkPng(1u << 30), "the file ends before the data it claims", 0, 0},
      {"png text chunk claiming a byte more than the file", "png", textChunkPng(textLength + 1),
       "the file ends before the data it claims", 0, 0},
      {"png text chunk as long as it claims", "png", textChunkPng(textLength), "", 16, 16},
      {"png image data claiming a byte more than the file", "png", cutIdat, "the file ends before the data it claims",
       0, 0},
      // Every scan is charged over all its blocks, whatever it holds: at a
      // frame of the whole pixel budget, the first scan, the empty ones and
      // the output pass take the file's work in frames.
      {"progressive, empty scans up to the budget", "jpg", emptyScansJpeg(4096, 2048, scansAllowed, false), "", 4096,
       2048},
      {"progressive, an empty scan past the budget", "jpg", emptyScansJpeg(4096, 2048, scansAllowed + 1, false),
       "FileBudget - 'a stream' is refused:", 0, 0},
      {"arithmetic, empty scans up to the budget", "jpg", emptyScansJpeg(4096, 2048, scansAllowed, true), "", 4096,
       2048},
      {"arithmetic, an empty scan past the budget", "jpg", emptyScansJpeg(4096, 2048, scansAllowed + 1, true),
       "FileBudget - 'a stream' is refused:", 0, 0},
   };
   for (const auto& c : cases)
   {
      GBitmap bitmap;
      contest::CapturedOutput out;
      const bool loaded = readWith(bitmap, c.kind, c.bytes);
      bool said = false;
      for (const std::string& text : out.texts())
         said = said || (*c.refusal && text.find(c.refusal) != std::string::npos);
      if (*c.refusal)
      {
         EXPECT_FALSE(loaded) << c.what;
         EXPECT_EQ(bitmap.pixels, nullptr) << c.what;
         EXPECT_TRUE(said) << c.what << ": " << c.refusal;
      }
      else
      {
         EXPECT_TRUE(loaded) << c.what;
         // For the GIFs with a cut screen this is the size after the cut, not the one in the
         // file's header.
         EXPECT_EQ(bitmap.width, c.width) << c.what;
         EXPECT_EQ(bitmap.height, c.height) << c.what;
      }
   }
}
