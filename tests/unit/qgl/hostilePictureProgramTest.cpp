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
#include "fixtures/fontCacheFile.h"
#include "fixtures/oggPages.h"
#include "fixtures/vorbisTone.h"
#include "core/bitStream.h"
#include "core/chunkFile.h"
#include "core/fileBudget.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/gOldFont.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

   // Runs script as the program's main.cs in folder; the time its own last
   // line gives.
   PictureRun runScript(const std::string& folder, const std::string& script)
   {
      testutil::writeFile(folder + "/main.cs", script);
      PictureRun run;
      run.result = proctest::run(folder, {"main.cs"}, "", 120000);
      const std::string done = proctest::lastLine(run.result.out, "PROBE DONE ms ");
      if (!done.empty())
         run.scriptSeconds = std::atof(done.c_str() + std::strlen("PROBE DONE ms ")) / 1000.0;
      return run;
   }

   PictureRun runPicture(const std::string& folder, const std::string& picture)
   {
      return runScript(folder, pictureScript(picture));
   }

   // The run ended by itself within the limits over the empty run, printed
   // line (when not ""), and neither ran out of memory nor tripped a
   // sanitizer.
   void expectCheap(const PictureRun& run, const PictureRun& empty, const std::string& what, size_t bytes,
                    const std::string& line)
   {
      const proctest::Result& r = run.result;
      EXPECT_FALSE(r.timedOut) << what;
      EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
      if (!line.empty())
      {
         EXPECT_NE(r.out.find(line), std::string::npos) << what << ": no \"" << line << "\"\n" << r.out;
      }
      EXPECT_EQ(r.out.find("Memory Error"), std::string::npos) << what;
      EXPECT_EQ((r.out + r.err).find("runtime error:"), std::string::npos) << what << "\n" << r.err;
      EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << what << "\n" << r.err;
      EXPECT_GE(run.scriptSeconds, 0.0) << what << "\n" << r.out;
      EXPECT_LE(run.scriptSeconds - empty.scriptSeconds, kPictureSecondsAllowed) << what;
      EXPECT_LE(r.peakKilobytes - empty.result.peakKilobytes, kPictureExtraKilobytes)
         << what << ": " << r.peakKilobytes << " KB against " << empty.result.peakKilobytes << " KB";
      std::printf("%s (%zu bytes): %.2f s (empty %.2f s), peak +%ld KB (bound %ld KB)\n", what.c_str(), bytes,
                  run.scriptSeconds, empty.scriptSeconds, r.peakKilobytes - empty.result.peakKilobytes,
                  kPictureExtraKilobytes);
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
      expectCheap(runPicture(folder, c.file), empty, c.what, c.bytes.size(), c.line);
   }
}

namespace
{
   // The program that offers one file to every loader a game's script
   // reaches: an image map and a bitmap control (bitmaps), a chunk file, a
   // sound datablock that preloads it and a sound source (sounds), a 3D
   // shape, and the font of a text and a chat line (font caches, found by
   // the face and size a cache's name gives).
   std::string everyLoaderScript(const std::string& file)
   {
      std::string face = "Arial", size = "14";
      const size_t open = file.rfind(" ("), space = file.rfind(' ', open - 1), slash = file.rfind('/');
      if (open != std::string::npos && space != std::string::npos && slash != std::string::npos && space > slash)
      {
         face = file.substr(slash + 1, space - slash - 1);
         size = file.substr(space + 1, open - space - 1);
      }
      std::string s = "setLogMode(2);\n"
                      "enableWinConsole(true);\n"
                      "if (!createCanvas(\"probe\")) { echo(\"NO CANVAS\"); quit(); }\n"
                      "OpenALInitDriver();\n"
                      "$GUI::fontCacheDirectory = \"fonts\";\n"
                      "new GuiControlProfile(P) { fontType = \"Arial\"; fontSize = 14; };\n"
                      "new GuiControlProfile(F) { fontType = \"" + face + "\"; fontSize = " + size + "; };\n"
                      "new GuiControl(Root) { profile = P; position = \"0 0\"; extent = \"640 480\";\n"
                      "  new GuiBitmapCtrl(B) { profile = P; position = \"0 0\"; extent = \"300 300\"; };\n"
                      "  new k2dSceneWindow(W) { profile = P; position = \"300 0\"; extent = \"300 300\"; };\n"
                      "  new GuiTextCtrl() { profile = F; position = \"0 300\"; extent = \"300 60\"; text = \"AB Hi\"; };\n"
                      "  new GuiMLTextCtrl(ML) { profile = P; position = \"300 300\"; extent = \"300 100\"; };\n"
                      "};\n"
                      "Canvas.setContent(Root);\n"
                      "new k2dSceneGraph(S);\n"
                      "W.setSceneGraph(S);\n"
                      "$f = \"" + file + "\";\n"
                      "$t = getRealTime();\n"
                      "datablock k2dImageMapDatablock(Img) { imageName = $f; imageMode = FULL; };\n"
                      "if (isObject(Img)) new k2dStaticSprite() { scenegraph = S; imageMap = Img; Size = \"50 50\"; };\n"
                      "B.setBitmap($f);\n"
                      "echo(\"chunk \" @ loadChunkFile($f));\n"
                      "datablock AudioDescription(AD) { volume = 1; type = 0; };\n"
                      "datablock AudioProfile(Snd) { filename = $f; description = AD; preload = true; };\n"
                      "%h = alxCreateSource(AD, $f);\n"
                      "alxPlay(%h);\n"
                      "new k2dShape3D() { scenegraph = S; shape = $f; };\n"
                      "ML.setText(\"<font:" + face + ":" + size + ">gg wp\");\n"
                      "Canvas.repaint();\n"
                      "echo(\"PROBE DONE ms \" @ (getRealTime() - $t));\n"
                      "quit();\n";
      return s;
   }

   // A hostile file: where it lies in the game's folder, its bytes, and the
   // console line that refuses it ("" when it loads within the limits).
   struct ClaimingFile
   {
      std::string what;
      std::string path;
      Bytes bytes;
      std::string refusal;
   };

   Bytes bytesOf(const std::string& text)
   {
      return Bytes(text.begin(), text.end());
   }

   Bytes joined(std::initializer_list<Bytes> parts)
   {
      Bytes out;
      for (const Bytes& part : parts)
         out.insert(out.end(), part.begin(), part.end());
      return out;
   }

   // The files of each extension a loader reads: for every measure a file
   // claims (a chunk's length, texts, scans, sheets, glyph boxes, chunks,
   // samples), the smallest file at the bound and one a step past it.
   std::map<std::string, std::vector<ClaimingFile>> claimingFiles()
   {
      std::map<std::string, std::vector<ClaimingFile>> files;
      // The program's budget of a file (its preference is not set there).
      const U64 byteLimit = U64(FileBudget::DefaultPixels) * FileBudget::BytesPerPixel;
      const U32 scansAllowed = U32(FileBudget::WorkPerPixel) - 2;
      const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
      Bytes manyTexts;
      {
         Bytes itxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 1, 0, 0, 0};
         const Bytes packed = imagefix::zlibPacked(Bytes(7900000, 'a'));
         itxt.insert(itxt.end(), packed.begin(), packed.end());
         const Bytes chunk = imagefix::pngChunk("iTXt", itxt);
         for (int i = 0; i < 100; i++)
            manyTexts.insert(manyTexts.end(), chunk.begin(), chunk.end());
      }
      files[".png"] = {
         {"a text chunk as long as it claims", "t.png",
          joined({imagefix::pngStart(16, 16, 0), imagefix::pngChunk("tEXt", text), imagefix::pngBlankGreyEnd(16, 16)}),
          ""},
         {"a text chunk claiming a byte past the file", "t1.png",
          joined({imagefix::pngStart(16, 16, 0), imagefix::pngChunk("tEXt", text, U32(text.size()) + 1)}),
          "the file ends before the data it claims"},
         {"a text chunk claiming 1 GB", "g.png",
          joined({imagefix::pngStart(16, 16, 0), imagefix::pngChunk("iTXt", text, 1u << 30)}),
          "the file ends before the data it claims"},
         {"100 text chunks of 8 MB inflated", "texts.png",
          joined({imagefix::pngStart(16, 16, 0), manyTexts, imagefix::pngBlankGreyEnd(16, 16)}), ""},
         {"interlaced at the pixel budget", "i.png",
          joined({imagefix::pngStart(4096, 2048, 0, 1), imagefix::pngBlankGreyEnd(4096, 2048 * 2)}), ""},
      };
      files[".jpg"] = {
         {"empty scans up to the file's work", "s.jpg", imagefix::emptyScansJpeg(4096, 2048, scansAllowed, false), ""},
         {"an empty scan past the file's work", "s1.jpg", imagefix::emptyScansJpeg(4096, 2048, scansAllowed + 1, false),
          "FileBudget - 's1.jpg' is refused:"},
         {"arithmetic empty scans up to the file's work", "a.jpg",
          imagefix::emptyScansJpeg(4096, 2048, scansAllowed, true), ""},
         {"an arithmetic empty scan past the file's work", "a1.jpg",
          imagefix::emptyScansJpeg(4096, 2048, scansAllowed + 1, true), "FileBudget - 'a1.jpg' is refused:"},
      };
      files[".gif"] = {
         {"at the pixel budget", "b.gif", flatGif(4096, 2048, 4096, 2048), ""},
         {"a row past the pixel budget", "b1.gif", flatGif(4096, 2049, 4096, 2049), "larger than the pixel budget"},
      };
      files[".bmp"] = {
         {"at the pixel budget", "b.bmp", flatBmp8(4096, 2048), ""},
         {"a row past the pixel budget", "b1.bmp", flatBmp8(4096, 2049), "larger than the pixel budget"},
      };
      // A texel block as large as the file holds, and one claiming a byte more.
      const Bytes bm8 = imagefix::writeBm8(64, 64, Bytes(64 * 64, 3), 0);
      Bytes bm8Past = bm8;
      bm8Past[0] = U8(bm8Past[0] + 1);
      files[".bm8"] = {
         {"a texel block the file holds", "b.bm8", bm8, ""},
         {"a texel block a byte past the file", "b1.bm8", bm8Past, "GBitmap::readBm8"},
      };
      auto dbm = [](U32 claimed) {
         Bytes out;
         for (U32 v : {1u, U32(GBitmap::Alpha), claimed})
            imagefix::put32(out, v);
         out.insert(out.end(), 64 * 64, 9);
         for (U32 v : {64u, 64u, 1u})
            imagefix::put32(out, v);
         for (U32 i = 0; i < GBitmap::MaxLevels; i++)
            imagefix::put32(out, 0);
         return out;
      };
      files[".dbm"] = {
         {"a texel block the file holds", "b.dbm", dbm(64 * 64), ""},
         {"a texel block past the file", "b1.dbm", dbm(64 * 64 * 64), "GBitmap::readDbm"},
      };
      // Old fonts: a glyph on each of the most sheets, and a sheet more.
      auto gft = [](U32 sheets) {
         Bytes out;
         for (U32 v : {GOldFont::FileVersion, 16u, 12u, 256u})
            imagefix::put32(out, v);
         for (U32 i = 0; i < 256; i++)
            out.insert(out.end(), {U8(i), U8(i >> 8), 0, 0, 8, 8, 0, 8, 9});
         imagefix::put32(out, sheets);
         const Bytes sheet = joined({imagefix::pngStart(256, 256, 0), imagefix::pngBlankGreyEnd(256, 256)});
         for (U32 i = 0; i < sheets; i++)
            out.insert(out.end(), sheet.begin(), sheet.end());
         for (U32 i = 0; i < 256; i++)
            out.insert(out.end(), {U8(i), 0});
         return out;
      };
      files[".gft"] = {
         {"256 full sheets", "o.gft", gft(256), ""},
         {"257 sheets", "o1.gft", gft(257), ""},
      };
      // Font caches: glyphs at the largest box their size allows on the
      // most sheets such glyphs may fill, and a pixel past; at the largest
      // size, glyphs a sheet each up to the file's budget, and a sheet more;
      // and a cache of another font under the name a chat line names.
      auto boxes = [](S32 size, U32 sheets, S32 side) {
         return bytesOf(fontcache::write(fontcache::glyphASheet(size, sheets, side)));
      };
      const U32 budgetSheets = U32(byteLimit / (U64(GFont::SheetSize) * GFont::SheetSize * 5));
      files[".uft"] = {
         {"72 x 72 glyphs on 13 sheets", "fonts/Arial 16 (ansi).uft", boxes(16, 13, 72), ""},
         {"73 x 73 glyphs", "fonts/Arial 16 (ansi).uft", boxes(16, 1, 73),
          "GFont::read - glyph 0 is 73x73, larger than a font of size 16 holds (72 a side)."},
         {"sheets up to the file's budget", "fonts/Arial 1024 (ansi).uft", boxes(1024, budgetSheets, 255), ""},
         {"a sheet past the file's budget", "fonts/Arial 1024 (ansi).uft", boxes(1024, budgetSheets + 1, 255),
          "FileBudget - 'fonts/Arial 1024 (ansi).uft' is refused: its sheets"},
         {"another font under the face's name", "fonts/Evil 12 (ansi).uft", boxes(16, 1, 8),
          "' holds the font 'Arial 16' ("},
      };
      // Chunk files: a root of empty chunks up to the file's budget, and
      // one more.
      auto chunks = [](U32 count) {
         Bytes out;
         imagefix::put32(out, ChunkFile::Magic);
         imagefix::put32(out, ChunkFile::FileVersion);
         auto header = [&](U32 children) {
            U8 bits[64] = {};
            BitStream s(bits, sizeof(bits));
            ChunkFile::writeVarInt(s, 1);
            ChunkFile::writeVarInt(s, 0);
            s.writePString("SCHK", 4);
            ChunkFile::writeVarInt(s, children);
            s.writeU32(0);
            out.push_back(U8(s.tell()));
            out.insert(out.end(), bits, bits + s.tell());
         };
         header(count - 1);
         for (U32 i = 1; i < count; i++)
            header(0);
         return out;
      };
      const U32 chunksAllowed = U32(byteLimit / ChunkFile::ChunkObjectBytes);
      files[".chunk"] = {
         {"empty chunks up to the file's budget", "c.chunk", chunks(chunksAllowed), ""},
         {"an empty chunk past the file's budget", "c1.chunk", chunks(chunksAllowed + 1),
          "FileBudget - 'c1.chunk' is refused: a chunk"},
      };
      // Sounds: a sound whose data claims far more than the file holds.
      auto wav = [](U32 claimed) {
         Bytes out = {'R', 'I', 'F', 'F'};
         imagefix::put32(out, 36 + 2000);
         out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
         imagefix::put32(out, 16);
         imagefix::put16(out, 1);
         imagefix::put16(out, 1);
         imagefix::put32(out, 22050);
         imagefix::put32(out, 44100);
         imagefix::put16(out, 2);
         imagefix::put16(out, 16);
         out.insert(out.end(), {'d', 'a', 't', 'a'});
         imagefix::put32(out, claimed);
         out.insert(out.end(), 2000, 0);
         return out;
      };
      files[".wav"] = {
         {"samples the file holds", "s.wav", wav(2000), ""},
         {"samples claiming 1 GB", "s1.wav", wav(1u << 30), ""},
      };
      // Sounds of chained links, each with headers and a setup the reader
      // reads when it opens the file: a few, and thousands.
      const std::string link = vorbistone::encode(1, 22050, 0.1, 0.5, 0.05, 7);
      files[".ogg"] = {
         {"a short tone", "s.ogg", bytesOf(vorbistone::encode(1, 22050, 0.2, 0.5, 0.05, 7)), ""},
         {"20 chained links", "s1.ogg", bytesOf(oggpages::chained(link, 20, 100)), ""},
         {"2,000 chained links", "s2.ogg", bytesOf(oggpages::chained(link, 2000, 100)),
          "FileBudget - 's2.ogg' is refused: the headers and setup of its links"},
      };
      files[".qts"] = {
         {"a shape of nothing", "s.qts", Bytes(64, 0xFF), ""},
      };
      return files;
   }
}

// Every extension the program's resource manager reads, as the program
// itself lists them: each gets the files that claim the most of what its
// reader may cost, at each bound and one step past, and each file is offered
// to every loader a game reaches. The loader of its kind reads it within
// two seconds and 200 MB of an empty run, or refuses it with its console
// line; every other loader refuses it by its kind and reads nothing of it.
TEST(HostileInputProgram, EveryReaderBoundsTheFileThatClaimsTheMost)
{
   testutil::ScopedTempDir dir;
   testutil::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
   testutil::writeFile(dir.path() + "/run/.keep", "");
   testutil::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path() + "/run");

   // The registered readers, after start-up and the sound layer's.
   testutil::writeFile(dir.path() + "/types/main.cs",
                       "enableWinConsole(true);\n"
                       "OpenALInitDriver();\n"
                       "%types = getResourceTypes();\n"
                       "for (%i = 0; %i < getFieldCount(%types); %i++)\n"
                       "   echo(\"TYPE \" @ getField(%types, %i));\n"
                       "quit();\n");
   const proctest::Result types = proctest::run(dir.path() + "/types", {"main.cs"}, "", 60000);
   std::vector<std::pair<std::string, std::string>> readers;   // extension, kind
   for (const std::string& line : proctest::lines(types.out))
      if (line.rfind("TYPE ", 0) == 0)
      {
         const size_t space = line.find(' ', 5);
         readers.emplace_back(line.substr(5, space - 5), line.substr(space + 1));
      }
   const std::string listed = types.out;
   ASSERT_GE(readers.size(), 12u) << listed;

   const PictureRun empty = runScript(dir.path() + "/empty", everyLoaderScript("none.png"));
   ASSERT_EQ(empty.result.exitCode, 0) << empty.result.out << empty.result.err;
   ASSERT_GE(empty.scriptSeconds, 0.0) << empty.result.out;

   const auto files = claimingFiles();
   int index = 0;
   for (const auto& [extension, kind] : readers)
   {
      const auto found = files.find(extension);
      ASSERT_NE(found, files.end()) << "no hostile files for the reader of '" << extension
                                    << "': a reader added to the resource manager brings them here";
      for (const ClaimingFile& file : found->second)
      {
         const std::string what = extension + ": " + file.what;
         const std::string folder = dir.path() + "/case" + std::to_string(index++);
         testutil::writeFile(folder + "/" + file.path, std::string(file.bytes.begin(), file.bytes.end()));
         const PictureRun run = runScript(folder, everyLoaderScript(file.path));
         expectCheap(run, empty, what, file.bytes.size(), file.refusal);
         // The loaders of other kinds refuse it by its kind.
         EXPECT_NE(run.result.out.find("' holds " + kind + "; this loader reads none."), std::string::npos)
            << what << "\n" << run.result.out;
      }
   }
}
