// Decoding 200 PNG and JPEG images (100 each, 256 x 256) through the GBitmap
// readers against libpng's and libjpeg's own memory decoders, in one run.
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "console/console.h"
#include "qgl/gBitmap.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace
{
   typedef std::vector<U8> Bytes;
   std::vector<Bytes> gPngs;
   std::vector<Bytes> gJpegs;
   const U32 Side = 256;
   const int Count = 100;

   Bytes encode(const GBitmap& bitmap, bool png)
   {
      Bytes buffer(4 << 20);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      if (!(png ? bitmap.savePng(out) : bitmap.saveJpeg(out)))
         return {};
      buffer.resize(out.tell());
      return buffer;
   }

   void makeImages()
   {
      for (int n = 0; n < Count; n++)
      {
         GBitmap bitmap(Side, Side, false, GBitmap::RGB);
         for (U32 y = 0; y < Side; y++)
            for (U32 x = 0; x < Side; x++)
            {
               U8* t = bitmap.getTexelAddress(x, y);
               t[0] = U8(x + n);
               t[1] = U8(y * 3);
               t[2] = U8((x ^ y) + n * 7);
            }
         gPngs.push_back(encode(bitmap, true));
         gJpegs.push_back(encode(bitmap, false));
      }
   }

   size_t engineDecodeAll()
   {
      size_t bytes = 0;
      for (int n = 0; n < Count; n++)
      {
         GBitmap a, b;
         MemStream ps(U32(gPngs[n].size()), gPngs[n].data(), true, false);
         MemStream js(U32(gJpegs[n].size()), gJpegs[n].data(), true, false);
         if (a.readPng(ps))
            bytes += a.byteSize;
         if (b.readJpeg(js))
            bytes += b.byteSize;
      }
      return bytes;
   }

   size_t libraryDecodeAll()
   {
      size_t bytes = 0;
      std::vector<U8> pixels(Side * Side * 3);
      for (int n = 0; n < Count; n++)
      {
         png_image image;
         std::memset(&image, 0, sizeof(image));
         image.version = PNG_IMAGE_VERSION;
         if (png_image_begin_read_from_memory(&image, gPngs[n].data(), gPngs[n].size()))
         {
            image.format = PNG_FORMAT_RGB;
            if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
               bytes += PNG_IMAGE_SIZE(image);
         }
         jpeg_decompress_struct info;
         jpeg_error_mgr err;
         info.err = jpeg_std_error(&err);
         jpeg_create_decompress(&info);
         jpeg_mem_src(&info, gJpegs[n].data(), gJpegs[n].size());
         jpeg_read_header(&info, TRUE);
         jpeg_start_decompress(&info);
         while (info.output_scanline < info.output_height)
         {
            JSAMPROW row = pixels.data() + info.output_scanline * info.output_width * 3;
            jpeg_read_scanlines(&info, &row, 1);
         }
         bytes += size_t(info.output_width) * info.output_height * 3;
         jpeg_finish_decompress(&info);
         jpeg_destroy_decompress(&info);
      }
      return bytes;
   }

   void BM_GBitmapReaders(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(engineDecodeAll());
   }

   void BM_LibpngLibjpegAlone(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(libraryDecodeAll());
   }
}

BENCHMARK(BM_GBitmapReaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngLibjpegAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   makeImages();

   auto time = [](auto fn) {
      auto t0 = std::chrono::steady_clock::now();
      size_t bytes = fn();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      return std::make_pair(ms, bytes);
   };
   time(engineDecodeAll);
   time(libraryDecodeAll);
   auto engine = time(engineDecodeAll);
   auto library = time(libraryDecodeAll);
   std::printf("200 images (100 PNG + 100 JPEG, 256x256 RGB): GBitmap readers %.1f ms (%zu bytes), "
               "libpng/libjpeg alone %.1f ms (%zu bytes), ratio %.2f\n",
               engine.first, engine.second, library.first, library.second, engine.first / library.first);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
