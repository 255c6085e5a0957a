// Decoding 200 PNG and JPEG images (100 each, 256 x 256) through the GBitmap
// readers against libpng's and libjpeg's own memory decoders, in one run;
// and one picture at the pixel budget in each coding (PNG plain and
// interlaced, baseline, progressive and arithmetic JPEG) through the reader,
// which charges the file's budget at every step, against the library alone.
//
// Then one picture as a game loads it (the program, headless: an image map
// datablock shown by a sprite, and GuiBitmapCtrl.setBitmap): the largest
// picture the default pixel budget takes (4096 x 2048) against the largest
// the old default took (16384 x 4096, the budget raised to it), peak memory
// over an empty run and time side by side. With VELMIRA_BENCH_REFERENCE set
// to another build's program, the old picture also runs on that one (the
// build before the budget was lowered: the old peak itself).
#include "core/fileBudget.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "console/console.h"
#include "qgl/gBitmap.h"
#include "unit/qgl/imageFixtures.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <png.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

   // --- one picture at the budget in each coding --------------------------------

   struct PngMemory
   {
      const Bytes* bytes;
      size_t at;
   };

   void pngFromMemory(png_structp png, png_bytep data, png_size_t length)
   {
      PngMemory* in = static_cast<PngMemory*>(png_get_io_ptr(png));
      const size_t n = std::min(length, in->bytes->size() - in->at);
      std::memcpy(data, in->bytes->data() + in->at, n);
      in->at += n;
      if (n < length)
         png_error(png, "short");
   }

   void pngToMemory(png_structp png, png_bytep data, png_size_t length)
   {
      Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
      out->insert(out->end(), data, data + length);
   }

   void pngNoFlush(png_structp)
   {
   }

   // A w x h RGB PNG of a smooth picture with some noise, interlaced or not.
   Bytes smoothPng(U32 w, U32 h, bool interlaced)
   {
      Bytes out;
      png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      png_set_write_fn(png, &out, pngToMemory, pngNoFlush);
      png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      const int passes = png_set_interlace_handling(png);
      Bytes row(size_t(w) * 3);
      for (int pass = 0; pass < passes; pass++)
         for (U32 y = 0; y < h; y++)
         {
            for (U32 x = 0; x < w; x++)
            {
               row[x * 3] = U8(x * 255 / w);
               row[x * 3 + 1] = U8(y * 255 / h + ((x * 7 + y * 13) & 3));
               row[x * 3 + 2] = U8((x + y) / 64);
            }
            png_write_row(png, row.data());
         }
      png_write_end(png, nullptr);
      png_destroy_write_struct(&png, &info);
      return out;
   }

   // libpng alone, as the reader drives it: the image and its rows, no
   // checks and no budget.
   // With door, the file's budget as the reader opens it: libpng's limits
   // set, the bitmap and its passes charged.
   size_t libpngAlone(const Bytes& bytes, Bytes& pixels, bool door = false)
   {
      PngMemory in{&bytes, 8};
      png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      std::vector<png_bytep> rows;
      FileBudget budget;
      budget.open("bench.png");
      if (setjmp(png_jmpbuf(png)))
      {
         png_destroy_read_struct(&png, &info, nullptr);
         return 0;
      }
      png_set_read_fn(png, &in, pngFromMemory);
      png_set_sig_bytes(png, 8);
      if (door)
      {
         png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
         png_set_user_limits(png, GBitmap::MaxReadSide, GBitmap::MaxReadSide);
         png_set_chunk_malloc_max(png, std::min<U64>(bytes.size(), budget.bytesLeft()));
         png_set_chunk_cache_max(png, 16);
      }
      png_read_info(png, info);
      png_set_expand(png);
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      const png_uint_32 h = png_get_image_height(png, info);
      const size_t rowBytes = png_get_rowbytes(png, info);
      if (door && !(budget.allocate(rowBytes * h, "a bitmap") && budget.work(rowBytes * h * 7, "its passes")))
         return 0;
      pixels.resize(rowBytes * h);
      for (png_uint_32 y = 0; y < h; y++)
         rows.push_back(pixels.data() + y * rowBytes);
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      png_destroy_read_struct(&png, &info, nullptr);
      return pixels.size();
   }

   struct BenchProgress
   {
      jpeg_progress_mgr manager;
      FileBudget budget;
      int scan;
   };

   void benchProgress(j_common_ptr common)
   {
      j_decompress_ptr info = reinterpret_cast<j_decompress_ptr>(common);
      BenchProgress* progress = reinterpret_cast<BenchProgress*>(info->progress);
      if (info->input_scan_number == progress->scan)
         return;
      progress->scan = info->input_scan_number;
      U64 blocks = 0;
      for (int i = 0; i < info->comps_in_scan; i++)
         blocks += U64(info->cur_comp_info[i]->width_in_blocks) * info->cur_comp_info[i]->height_in_blocks;
      progress->budget.work(blocks * DCTSIZE2, "a scan");
   }

   // With door, the file's budget as the reader opens it: every scan
   // charged as it begins, the bitmap charged.
   size_t libjpegAlone(const Bytes& bytes, Bytes& pixels, bool door = false)
   {
      jpeg_decompress_struct info;
      jpeg_error_mgr err;
      info.err = jpeg_std_error(&err);
      jpeg_create_decompress(&info);
      jpeg_mem_src(&info, bytes.data(), bytes.size());
      BenchProgress progress;
      progress.manager.progress_monitor = benchProgress;
      progress.budget.open("bench.jpg");
      progress.scan = 0;
      if (door)
      {
         info.progress = &progress.manager;
         info.mem->max_memory_to_use = long(progress.budget.bytesLeft());
      }
      jpeg_read_header(&info, TRUE);
      jpeg_start_decompress(&info);
      const size_t rowBytes = size_t(info.output_width) * info.output_components;
      if (door)
         progress.budget.allocate(rowBytes * info.output_height, "a bitmap");
      pixels.resize(rowBytes * info.output_height);
      while (info.output_scanline < info.output_height)
      {
         JSAMPROW row = pixels.data() + info.output_scanline * rowBytes;
         jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      jpeg_destroy_decompress(&info);
      return pixels.size();
   }

   double threadMilliseconds()
   {
      timespec now;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
   }

   // The least processor time of nine decodes of each, in milliseconds,
   // taking turns so that a busy machine weighs on all alike.
   template <class... Decodes>
   std::vector<double> bestOfNine(Decodes... decodes)
   {
      std::vector<double> best(sizeof...(decodes), 1e30);
      for (int i = 0; i < 9; i++)
      {
         size_t at = 0;
         auto one = [&](auto decode) {
            const double t0 = threadMilliseconds();
            benchmark::DoNotOptimize(decode());
            best[at] = std::min(best[at], threadMilliseconds() - t0);
            at++;
         };
         (one(decodes), ...);
      }
      return best;
   }

   // A picture at the pixel budget in each coding, through the GBitmap
   // reader (the file's budget charged at every step: libpng's limits,
   // libjpeg's scan hook, the bitmap) and through the library alone.
   void compareAtBudget()
   {
      const U32 w = 4096, h = 2048;
      auto jpeg = [&](bool progressive, bool arithmetic) {
         imagefix::JpegOptions options;
         options.quality = 90;
         options.progressive = progressive;
         options.arithmetic = arithmetic;
         return imagefix::writeJpeg(w, h, options, [&](U8* row, U32 y) {
            for (U32 x = 0; x < w; x++)
            {
               row[x * 3] = U8(x * 255 / w);
               row[x * 3 + 1] = U8(y * 255 / h + ((x * 7 + y * 13) & 3));
               row[x * 3 + 2] = U8((x + y) / 64);
            }
         });
      };
      const struct
      {
         const char* name;
         bool png;
         Bytes bytes;
      } codings[] = {
         {"PNG", true, smoothPng(w, h, false)},
         {"interlaced PNG", true, smoothPng(w, h, true)},
         {"baseline JPEG", false, jpeg(false, false)},
         {"progressive JPEG", false, jpeg(true, false)},
         {"arithmetic JPEG", false, jpeg(false, true)},
         {"arithmetic progressive JPEG", false, jpeg(true, true)},
      };
      std::printf("One picture at the pixel budget (%u x %u RGB) in each coding, least processor time of nine "
                  "decodes:\n",
                  w, h);
      for (const auto& c : codings)
      {
         Bytes pixels;
         const std::vector<double> best = bestOfNine(
            [&] {
               GBitmap bitmap;
               MemStream in(U32(c.bytes.size()), const_cast<U8*>(c.bytes.data()), true, false);
               return c.png ? bitmap.readPng(in) : bitmap.readJpeg(in);
            },
            [&] { return c.png ? libpngAlone(c.bytes, pixels, true) : libjpegAlone(c.bytes, pixels, true); },
            [&] { return c.png ? libpngAlone(c.bytes, pixels) : libjpegAlone(c.bytes, pixels); });
         std::printf("  %-28s (%4zu KB): GBitmap reader %6.1f ms; %s alone %6.1f ms, with the budget's door "
                     "%6.1f ms: door ratio %.3f, reader ratio %.3f\n",
                     c.name, c.bytes.size() / 1024, best[0], c.png ? "libpng " : "libjpeg", best[2], best[1],
                     best[1] / best[2], best[0] / best[2]);
      }
   }

   // --- one picture through the program ---------------------------------------

   // A smooth picture (each channel a ramp), as a JPEG of quality 90.
   Bytes smoothJpeg(U32 w, U32 h)
   {
      imagefix::JpegOptions options;
      options.quality = 90;
      return imagefix::writeJpeg(w, h, options, [&](U8* row, U32 y) {
         for (U32 x = 0; x < w; x++)
         {
            row[x * 3] = U8(x * 255 / w);
            row[x * 3 + 1] = U8(y * 255 / h);
            row[x * 3 + 2] = U8((x + y) / 64);
         }
      });
   }

   struct ProgramRun
   {
      bool ok = false;
      double seconds = 0.0;
      long peakKilobytes = 0;
   };

   // Runs program on main.cs in folder, headless; its peak resident size.
   ProgramRun runProgram(const std::string& program, const std::string& folder)
   {
      ProgramRun run;
      std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "VELMIRA_NO_DIALOGS=1", "ALSOFT_DRIVERS=null",
                                      "XDG_RUNTIME_DIR=" + folder};
      for (char** e = environ; *e; e++)
         if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16))
            env.push_back(*e);
      std::vector<char*> envp;
      for (std::string& e : env)
         envp.push_back(e.data());
      envp.push_back(nullptr);
      std::string script = "main.cs";
      char* args[] = {const_cast<char*>(program.c_str()), script.data(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t child = -1;
      const auto t0 = std::chrono::steady_clock::now();
      const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, args, envp.data());
      posix_spawn_file_actions_destroy(&actions);
      if (spawned != 0)
         return run;
      // The child's own peak (VmHWM): its resource usage at the end would
      // count what this process held when it started the child.
      int status = 0;
      for (;;)
      {
         std::ifstream proc("/proc/" + std::to_string(child) + "/status");
         for (std::string line; std::getline(proc, line);)
            if (line.rfind("VmHWM:", 0) == 0)
               run.peakKilobytes = std::max(run.peakKilobytes, std::atol(line.c_str() + 6));
         const pid_t done = waitpid(child, &status, WNOHANG);
         if (done == child)
            break;
         if (done < 0)
            return run;
         usleep(2000);
      }
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      return run;
   }

   // The picture as an image map with a sprite and in a bitmap control,
   // drawn once (no picture: the empty run).
   std::string pictureMain(const char* picture, const char* budget)
   {
      std::string s = "if (!createCanvas(\"bench\")) quit();\n";
      s += std::string("$pref::Bitmap::maxPixels = \"") + budget + "\";\n";
      s += "new GuiControlProfile(P) { fontType = \"Arial\"; fontSize = 14; };\n"
           "new GuiControl(Root) { profile = P; position = \"0 0\"; extent = \"640 480\";\n"
           "  new GuiBitmapCtrl(B) { profile = P; position = \"0 0\"; extent = \"300 300\"; };\n"
           "  new k2dSceneWindow(W) { profile = P; position = \"300 0\"; extent = \"300 300\"; };\n"
           "};\n"
           "Canvas.setContent(Root);\n"
           "new k2dSceneGraph(S);\n"
           "W.setSceneGraph(S);\n";
      if (*picture)
         s += std::string("datablock k2dImageMapDatablock(Pic) { imageName = \"") + picture +
              "\"; imageMode = FULL; };\n"
              "if (!isObject(Pic)) quit(1);\n"
              "new k2dStaticSprite() { scenegraph = S; imageMap = Pic; Size = \"50 50\"; };\n"
              "B.setBitmap(\"" +
              picture + "\");\n";
      s += "Canvas.repaint();\nquit();\n";
      return s;
   }

   ProgramRun runPicture(const std::string& program, const std::string& folder, const char* picture,
                         const char* budget)
   {
      std::ofstream(folder + "/main.cs", std::ios::binary) << pictureMain(picture, budget);
      return runProgram(program, folder);
   }

   void comparePictures()
   {
      const std::string program = VELMIRA_EXECUTABLE;
      const std::string folder = std::filesystem::temp_directory_path().string() + "/velmiraBenchPicture" +
                                 std::to_string(getpid());
      std::filesystem::create_directories(folder);
      const Bytes atBudget = smoothJpeg(4096, 2048), atOldBudget = smoothJpeg(16384, 4096);
      std::ofstream(folder + "/new.jpg", std::ios::binary).write(reinterpret_cast<const char*>(atBudget.data()),
                                                                 std::streamsize(atBudget.size()));
      std::ofstream(folder + "/old.jpg", std::ios::binary).write(reinterpret_cast<const char*>(atOldBudget.data()),
                                                                 std::streamsize(atOldBudget.size()));
      auto report = [&](const char* what, const std::string& with, const char* picture, const char* budget) {
         const ProgramRun empty = runPicture(with, folder, "", "");
         const ProgramRun run = runPicture(with, folder, picture, budget);
         if (!empty.ok || !run.ok)
            std::printf("%s: the program failed\n", what);
         return std::make_pair(run.seconds - empty.seconds, (run.peakKilobytes - empty.peakKilobytes) / 1024.0);
      };
      const auto now = report("new budget", program, "new.jpg", "");
      const auto old = report("old budget", program, "old.jpg", "67108864");
      std::printf("One picture as a game loads it (image map and sprite, setBitmap), over an empty run:\n"
                  "  4096 x 2048 (the budget): %.2f s, %.0f MB; 16384 x 4096 (the old budget) on this build: "
                  "%.2f s, %.0f MB; ratio %.1f (memory), %.1f (time)\n",
                  now.first, now.second, old.first, old.second, old.second / now.second, old.first / now.first);
      if (const char* reference = std::getenv("VELMIRA_BENCH_REFERENCE"))
      {
         const auto before = report("reference", reference, "old.jpg", "");
         std::printf("  16384 x 4096 on %s (the old peak): %.2f s, %.0f MB; ratio %.1f (memory), %.1f (time)\n",
                     reference, before.first, before.second, before.second / now.second, before.first / now.first);
      }
      std::filesystem::remove_all(folder);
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

   compareAtBudget();
   comparePictures();

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
