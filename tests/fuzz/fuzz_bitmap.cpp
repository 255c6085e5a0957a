// The bitmap readers over any bytes: the first byte picks the format (PNG,
// JPEG, GIF, BMP, .bm8, .dbm), the rest is the file. A bitmap that loads is
// also mip-chained and written back as PNG and JPEG where the format allows.
// When the first byte has its high bit set the file is written under that
// format's extension and loaded by name the way games load bitmaps (the
// resource manager's create functions, loadBitmapByName). A PNG file's
// chunk checksums are set again after mutation, so mutated chunk fields
// reach the reader behind libpng's check.
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "qgl/gBitmap.h"
#include "qgl/textureManager.h"

#include <zlib.h>

#include <cstring>
#include <gif_lib.h>

namespace
{
   const U32 FormatCount = 6;

   bool readAs(GBitmap& bitmap, U32 kind, Stream& stream)
   {
      switch (kind)
      {
      case 0:
         return bitmap.readPng(stream);
      case 1:
         return bitmap.readJpeg(stream);
      case 2:
         return bitmap.readGif(stream);
      case 3:
         return bitmap.readBmp(stream);
      case 4:
         return bitmap.readBm8(stream);
      default:
         return bitmap.readDbm(stream);
      }
   }

   std::string bitmapFile(const GBitmap& bitmap, bool png)
   {
      std::vector<U8> buffer(1 << 20);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      if (!(png ? bitmap.savePng(out) : bitmap.saveJpeg(out)))
         return "";
      return std::string(reinterpret_cast<const char*>(buffer.data()), out.tell());
   }

   int gifToString(GifFileType* gif, const GifByteType* data, int length)
   {
      static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
      return length;
   }

   // Sets the checksum of every whole chunk of a PNG file.
   void fixPngChecksums(std::vector<U8>& file)
   {
      static const U8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0)
         return;
      for (size_t at = 8; at + 12 <= file.size();)
      {
         const U32 length = U32(file[at]) << 24 | U32(file[at + 1]) << 16 | U32(file[at + 2]) << 8 | file[at + 3];
         if (length > file.size() - at - 12)
            break;
         const uLong crc = crc32(0, file.data() + at + 4, uInt(length + 4));
         U8* out = file.data() + at + 8 + length;
         out[0] = U8(crc >> 24), out[1] = U8(crc >> 16), out[2] = U8(crc >> 8), out[3] = U8(crc);
         at += 12 + length;
      }
   }

   const char* const kExtensions[FormatCount] = {".png", ".jpg", ".gif", ".bmp", ".bm8", ".dbm"};

   // Loads the file by name, as a texture or image map would.
   void loadByName(U32 kind, const std::vector<U8>& file)
   {
      static bool registered = false;
      if (!registered)
      {
         registered = true;
         GBitmap::registerResourceTypes();
      }
      std::error_code ec;
      std::filesystem::create_directories("game", ec);
      fuzz::writeFile(std::string("game/pic") + kExtensions[kind], file.data(), file.size());
      gResourceManager->setModPaths("game");
      delete TextureManager::loadBitmapByName("game/pic", false);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   if (size < 1)
      return 0;
   U32 kind = (data[0] & 0x7F) % FormatCount;
   std::vector<U8> copy(data + 1, data + size);
   if (kind == 0)
      fixPngChecksums(copy);
   if (data[0] & 0x80)
   {
      loadByName(kind, copy);
      fuzz::endInput();
      return 0;
   }
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   GBitmap bitmap;
   if (readAs(bitmap, kind, stream) && bitmap.width <= 512 && bitmap.height <= 512)
   {
      ColorI color;
      bitmap.getPixelColor(bitmap.width - 1, bitmap.height - 1, color);
      bitmapFile(bitmap, true);
      bitmapFile(bitmap, false);
      if (bitmap.numMipLevels == 1)
         bitmap.buildMipChain(true);
   }
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   GBitmap rgb(8, 4, false, GBitmap::RGB);
   for (U32 i = 0; i < rgb.byteSize; i++)
      rgb.pixels[i] = U8(i * 13);
   GBitmap rgba(4, 4, false, GBitmap::RGBA);
   std::memset(rgba.pixels, 0x80, rgba.byteSize);
   GBitmap grey(4, 4, false, GBitmap::Alpha);
   std::memset(grey.pixels, 0x40, grey.byteSize);
   seeds.add("rgb.png", std::string(1, char(0)) + bitmapFile(rgb, true));
   seeds.add("by-name.png", std::string(1, char(0x80)) + bitmapFile(rgba, true));
   seeds.add("by-name.jpg", std::string(1, char(0x81)) + bitmapFile(rgb, false));
   seeds.add("rgba.png", std::string(1, char(0)) + bitmapFile(rgba, true));
   seeds.add("rgb.jpg", std::string(1, char(1)) + bitmapFile(rgb, false));
   seeds.add("grey.jpg", std::string(1, char(1)) + bitmapFile(grey, false));

   std::string gif;
   int error = 0;
   GifFileType* file = EGifOpen(&gif, gifToString, &error);
   if (file)
   {
      GifColorType colors[2] = {{0, 0, 0}, {255, 255, 255}};
      ColorMapObject* map = GifMakeMapObject(2, colors);
      EGifPutScreenDesc(file, 2, 2, 1, 1, map);
      EGifPutImageDesc(file, 0, 0, 2, 2, false, nullptr);
      GifPixelType line[2] = {0, 1};
      EGifPutLine(file, line, 2);
      EGifPutLine(file, line, 2);
      EGifCloseFile(file, &error);
      GifFreeMapObject(map);
      seeds.add("image.gif", std::string(1, char(2)) + gif);
   }

   std::string bmp = std::string(1, char(3)) + "BM";
   fuzz::putU32(bmp, 0);
   fuzz::putU32(bmp, 0);
   fuzz::putU32(bmp, 54);
   fuzz::putU32(bmp, 40);
   fuzz::putU32(bmp, 2);
   fuzz::putU32(bmp, 2);
   bmp += std::string("\x01\x00\x18\x00", 4);
   for (int i = 0; i < 6; i++)
      fuzz::putU32(bmp, 0);
   bmp += std::string(16, '\x7f');
   seeds.add("rgb.bmp", bmp);

   std::string palette;
   fuzz::putU32(palette, 1);
   fuzz::putU32(palette, 0);
   palette += std::string(1024, '\x33');
   std::string bm8(1, char(4));
   fuzz::putU32(bm8, 4);
   fuzz::putU32(bm8, 2);
   fuzz::putU32(bm8, 2);
   fuzz::putU32(bm8, 1);
   fuzz::putU32(bm8, 1);
   fuzz::putU32(bm8, 0);
   bm8 += palette + "\x01\x02\x03\x04";
   seeds.add("index.bm8", bm8);

   std::string dbm(1, char(5));
   fuzz::putU32(dbm, 3);
   fuzz::putU32(dbm, 0);
   fuzz::putU32(dbm, 4);
   dbm += "\x01\x02\x03\x04";
   fuzz::putU32(dbm, 2);
   fuzz::putU32(dbm, 2);
   fuzz::putU32(dbm, 1);
   fuzz::putU32(dbm, 0);
   for (int i = 1; i < 12; i++)
      fuzz::putU32(dbm, 0xFFFFFFFFu);
   dbm += palette;
   seeds.add("index.dbm", dbm);
}
