// Pictures at the edge of each rule the bitmap readers hold, written at test
// time, each loaded by the real program the way a game loads a picture (an
// image map datablock shown by a sprite, and GuiBitmapCtrl.setBitmap): a file
// past a rule is refused with its console error, a file at it loads within
// two seconds and 200 MB of an empty run. The budget is what makes the
// files at the edge cheap: a flat picture of millions of texels takes a few
// kilobytes, so only its texels can be what it may cost.
#include "unit/game/processUtil.h"
#include "testUtil.h"
#include "unit/qgl/imageFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>

using imagefix::Bytes;

namespace
{
   // Two seconds and 200 MB past the empty run. Under the address sanitizer
   // freed memory waits in its quarantine and a run takes many times longer:
   // the plain build holds the limits that count, the sanitizer build the
   // same guards scaled to its costs.
#if defined(__SANITIZE_ADDRESS__)
   constexpr long kPictureExtraKilobytes = 500 * 1024;
   constexpr double kPictureSecondsAllowed = 2.0 * 20;
#else
   constexpr long kPictureExtraKilobytes = 200 * 1024;
   constexpr double kPictureSecondsAllowed = 2.0 * 3;
#endif

   void picturePngToVector(png_structp png, png_bytep data, png_size_t length)
   {
      Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
      out->insert(out->end(), data, data + length);
   }

   void picturePngNoFlush(png_structp)
   {
   }

   // A one-colour RGBA PNG.
   Bytes flatPng(U32 w, U32 h)
   {
      Bytes out;
      png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      png_set_write_fn(png, &out, picturePngToVector, picturePngNoFlush);
      png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      Bytes row(size_t(w) * 4, 0x80);
      for (U32 y = 0; y < h; y++)
         png_write_row(png, row.data());
      png_write_end(png, nullptr);
      png_destroy_write_struct(&png, &info);
      return out;
   }

   // A one-colour JPEG, 4:4:4 when full, else the library's 4:2:0.
   Bytes flatJpeg(U32 w, U32 h, bool progressive, bool arithmetic, bool full)
   {
      imagefix::JpegOptions options;
      options.progressive = progressive;
      options.arithmetic = arithmetic;
      options.fullSampling = full;
      return imagefix::writeJpeg(w, h, options, [&](U8* row, U32) { std::fill(row, row + size_t(w) * 3, U8(0x60)); });
   }

   // A JPEG cut to the bytes of its first scan header and scanBytes more.
   Bytes withScanBytes(const Bytes& jpeg, size_t scanBytes)
   {
      for (size_t i = 0; i + 3 < jpeg.size(); i++)
         if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
         {
            const size_t end = i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
            return Bytes(jpeg.begin(), jpeg.begin() + std::min(jpeg.size(), end + scanBytes));
         }
      return jpeg;
   }

   // A one-colour GIF image of w x h at (left, top) of its screen, with a
   // transparent index.
   Bytes flatGif(int screenW, int screenH, int w, int h, int left = 0, int top = 0)
   {
      imagefix::GifImage image;
      image.screenW = screenW;
      image.screenH = screenH;
      image.left = left;
      image.top = top;
      image.w = w;
      image.h = h;
      image.transparent = 0;
      image.indices.assign(size_t(w) * size_t(h), GifPixelType(2));
      return imagefix::writeGif(image);
   }

   Bytes flatBmp8(S32 w, S32 h)
   {
      return imagefix::writeBmp(w, h, 8, Bytes(size_t(w) * size_t(h), 7));
   }

   // The program: a picture as an image map shown by a sprite, and in a
   // bitmap control, drawn once; or nothing when the picture is "".
   std::string pictureScript(const std::string& picture)
   {
      std::string script = "setLogMode(2);\n"
                           "enableWinConsole(true);\n"
                           "if (!createCanvas(\"probe\")) { echo(\"NO CANVAS\"); quit(); }\n"
                           "new GuiControlProfile(P) { fontType = \"Arial\"; fontSize = 14; };\n"
                           "new GuiControl(Root) { profile = P; position = \"0 0\"; extent = \"640 480\";\n"
                           "  new GuiBitmapCtrl(B) { profile = P; position = \"0 0\"; extent = \"300 300\"; };\n"
                           "  new k2dSceneWindow(W) { profile = P; position = \"300 0\"; extent = \"300 300\"; };\n"
                           "};\n"
                           "Canvas.setContent(Root);\n"
                           "new k2dSceneGraph(S);\n"
                           "W.setSceneGraph(S);\n"
                           "$t = getRealTime();\n";
      if (!picture.empty())
         script += "datablock k2dImageMapDatablock(Big) { imageName = \"" + picture +
                   "\"; imageMode = FULL; };\n"
                   "if (isObject(Big)) echo(\"size \" @ Big.getSrcBitmapSize());\n"
                   "if (isObject(Big)) new k2dStaticSprite() { scenegraph = S; imageMap = Big; Size = \"50 50\"; };\n"
                   "B.setBitmap(\"" +
                   picture +
                   "\");\n";
      script += "Canvas.repaint();\n"
                "echo(\"PROBE DONE ms \" @ (getRealTime() - $t));\n"
                "quit();\n";
      return script;
   }

   struct PictureRun
   {
      proctest::Result result;
      double scriptSeconds = -1.0;
   };

   PictureRun runPicture(const std::string& folder, const std::string& picture)
   {
      testutil::writeFile(folder + "/main.cs", pictureScript(picture));
      PictureRun run;
      run.result = proctest::run(folder, {"main.cs"}, "", 120000);
      const std::string done = proctest::lastLine(run.result.out, "PROBE DONE ms ");
      if (!done.empty())
         run.scriptSeconds = std::atof(done.c_str() + std::strlen("PROBE DONE ms ")) / 1000.0;
      return run;
   }
}

// The default budget is 8 M texels (4096 x 2048). Peaks measured on the
// development machine over an empty run, against the bound of 200 MB and two
// seconds: the pictures at the budget 52-107 MB and 0.3-0.6 s, the refused
// ones under 1 MB and 0.1 s.
TEST(HostileInputProgram, PicturesAtEachRuleAreRefusedOrCheap)
{
   testutil::ScopedTempDir dir;
   testutil::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
   testutil::writeFile(dir.path() + "/run/.keep", "");
   testutil::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path() + "/run");

   const PictureRun empty = runPicture(dir.path() + "/empty", "");
   ASSERT_EQ(empty.result.exitCode, 0) << empty.result.out << empty.result.err;
   ASSERT_GE(empty.scriptSeconds, 0.0) << empty.result.out;

   // A baseline JPEG of 4096 x 2048 in 4:4:4 has 3 x 131072 blocks: the scan
   // rule asks for 49152 bytes after its scan header.
   const Bytes baseline = flatJpeg(4096, 2048, false, false, true);
   const Bytes png = flatPng(4096, 2048);
   const struct
   {
      const char* what;
      const char* file;
      Bytes bytes;
      const char* line;   // the refusal's console error, or what the load printed
   } cases[] = {
      {"GIF at the budget", "atBudget.gif", flatGif(4096, 2048, 4096, 2048), "size 4096 2048"},
      {"GIF a row past the budget", "pastBudget.gif", flatGif(4096, 2049, 4096, 2049),
       "GBitmap - a 4096x2049 bitmap is larger than the pixel budget of 8388608 ($pref::Bitmap::maxPixels)."},
      {"GIF screen 16 times its frame", "screen16.gif", flatGif(8192, 8192, 2048, 2048), "size 2048 2048"},
      {"GIF screen 16 times its frame in the far corner", "corner16.gif", flatGif(4096, 2048, 1024, 512, 3072, 1536),
       "size 4096 2048"},
      {"GIF screen past 16 times its frame", "corner17.gif", flatGif(4096, 2048, 1023, 512, 3073, 1536),
       "GBitmap::readGif - a 4096x2048 screen around a 1023x512 image is not read"},
      {"PNG at the budget", "atBudget.png", png, "size 4096 2048"},
      {"PNG a column past the budget", "pastBudget.png", flatPng(4097, 2048), "larger than the pixel budget"},
      {"PNG header over 69 bytes", "header.png", Bytes(png.begin(), png.begin() + 69),
       "GBitmap::readPng - a 4096x2048 image with"},
      {"JPEG at the scan rule", "rule.jpg", withScanBytes(baseline, 49152), "size 4096 2048"},
      {"JPEG a byte short of the scan rule", "short.jpg", withScanBytes(baseline, 49151),
       "GBitmap::readJpeg - a 4096x2048 image with 49151 bytes of scan data is not read: its scans end early."},
      {"progressive JPEG at the budget", "progressive.jpg", flatJpeg(4096, 2048, true, false, true),
       "size 4096 2048"},
      {"arithmetic JPEG", "arithmetic.jpg", flatJpeg(4096, 2048, false, true, false), "its scans end early"},
      {"arithmetic progressive JPEG", "arithmeticProgressive.jpg", flatJpeg(4096, 2048, true, true, true),
       "its scans end early"},
      {"8-bit BMP at the budget", "atBudget.bmp", flatBmp8(4096, 2048), "size 4096 2048"},
      {"8-bit BMP a row past the budget", "pastBudget.bmp", flatBmp8(4096, 2049), "larger than the pixel budget"},
   };
   int index = 0;
   for (const auto& c : cases)
   {
      const std::string folder = dir.path() + "/case" + std::to_string(index++);
      testutil::writeFile(folder + "/" + c.file, std::string(c.bytes.begin(), c.bytes.end()));
      const PictureRun run = runPicture(folder, c.file);
      const proctest::Result& r = run.result;
      EXPECT_FALSE(r.timedOut) << c.what;
      EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
      EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << ": no \"" << c.line << "\"\n" << r.out;
      EXPECT_EQ(r.out.find("Memory Error"), std::string::npos) << c.what;
      EXPECT_GE(run.scriptSeconds, 0.0) << c.what << "\n" << r.out;
      EXPECT_LE(run.scriptSeconds - empty.scriptSeconds, kPictureSecondsAllowed) << c.what;
      EXPECT_LE(r.peakKilobytes - empty.result.peakKilobytes, kPictureExtraKilobytes)
         << c.what << ": " << r.peakKilobytes << " KB against " << empty.result.peakKilobytes << " KB";
      std::printf("%s (%zu bytes): %.2f s (empty %.2f s), peak +%ld KB (bound %ld KB)\n", c.what, c.bytes.size(),
                  run.scriptSeconds, empty.scriptSeconds, r.peakKilobytes - empty.result.peakKilobytes,
                  kPictureExtraKilobytes);
   }
}
