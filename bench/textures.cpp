// Textures and blits, offscreen, each against its bare peer in one run:
// 200 PNG and JPEG files (100 each, 256 x 256) loaded as textures through the
// texture manager (file lookup, decode, GL upload) against reading and
// decoding the same files with libpng and libjpeg alone; and 10,000 bitmap
// blits per frame through qgl against a bare GL program drawing the same
// textured quads through libGL's own entry points.
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"

#include "benchUtil.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <jpeglib.h>
#include <png.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
   // Each decoded RGB image takes 256 * 256 * 3 = 196608 bytes, which is the size of the scratch
   // buffer in decodeWithLibraries.
   const U32 Side = 256;
   const int Count = 100;
   const int Blits = 10000;
   const int W = 800, H = 600;
   bench::GLWindow gGL;
   // A path relative to the temporary folder main changes into. It must be set before any loader
   // runs, because it prefixes each file name and also serves as the resource manager's mod path.
   std::string gFolder;

   // Bare libGL entry points for the peer.
   struct Bare
   {
      // main fills these pointers with dlsym once the GL window is open. bareFrame calls them
      // without a test, so it must not run earlier.
      void (*enable)(GLenum);
      void (*disable)(GLenum);
      void (*bindTexture)(GLenum, GLuint);
      void (*texEnvi)(GLenum, GLenum, GLint);
      void (*blendFunc)(GLenum, GLenum);
      void (*color4ub)(GLubyte, GLubyte, GLubyte, GLubyte);
      void (*begin)(GLenum);
      void (*end)();
      void (*texCoord2f)(GLfloat, GLfloat);
      void (*vertex2f)(GLfloat, GLfloat);
      void (*finish)();
   } gBare;

   // Stores each bitmap once as JPEG and once as PNG, so both loaders work on the same files. The
   // target folder must already exist, since an ofstream does not create directories.
   void writeImages()
   {
      for (int n = 0; n < Count; n++)
      {
         GBitmap bitmap(Side, Side, false, GBitmap::RGB);
         for (U32 y = 0; y < Side; y++)
            for (U32 x = 0; x < Side; x++)
            {
               U8* t = bitmap.getTexelAddress(x, y);
               // Adding n makes the 100 images differ from each other. The casts keep the low
               // byte, so y = 100 gives a green value of 300 - 256 = 44.
               t[0] = U8(x + n);
               t[1] = U8(y * 3);
               t[2] = U8((x ^ y) + n * 7);
            }
         for (int png = 0; png < 2; png++)
         {
            // 4 MiB is far more than the 196608 raw bytes of one image. After the save out.tell()
            // is the encoded length, so the file gets that many bytes and not the whole buffer.
            std::vector<U8> buffer(4 << 20);
            MemStream out(U32(buffer.size()), buffer.data(), false, true);
            if (!(png ? bitmap.savePng(out) : bitmap.saveJpeg(out)))
               std::abort();
            char name[256];
            // For n = 7 the two names are tex/j007.jpg and tex/p007.png.
            std::snprintf(name, sizeof(name), "%s/%s%03d.%s", gFolder.c_str(), png ? "p" : "j", n, png ? "png" : "jpg");
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<char*>(buffer.data()), out.tell());
         }
      }
   }

   // Holds all 200 references at once and drops them on return, so the measured time covers
   // loading and releasing. The names carry no extension and leave that to the manager's lookup;
   // the p and j prefixes keep the PNG and the JPEG of one n apart.
   size_t loadThroughManager()
   {
      std::vector<TextureRef> refs;
      refs.reserve(2 * Count);
      for (int n = 0; n < Count; n++)
         for (const char* kind : {"p", "j"})
         {
            char name[256];
            std::snprintf(name, sizeof(name), "%s/%s%03d", gFolder.c_str(), kind, n);
            refs.emplace_back(name);
         }
      // The sum gives callers a value that depends on the loads. For 200 images of 256 x 256 it is
      // 13107200, and decodeWithLibraries arrives at the same figure when every decode succeeds.
      size_t texels = 0;
      for (const TextureRef& ref : refs)
         texels += size_t(ref.getBitmapWidth()) * ref.getBitmapHeight();
      return texels;   // released here: the next round loads again
   }

   // A file that cannot be opened gives an empty string.
   std::string slurp(const char* path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
   }

   // Decodes each file into one reused buffer, so a picture overwrites the one before it and
   // nothing is uploaded to GL.
   size_t decodeWithLibraries()
   {
      size_t texels = 0;
      std::vector<U8> pixels(Side * Side * 3);
      for (int n = 0; n < Count; n++)
      {
         char name[256];
         std::snprintf(name, sizeof(name), "%s/p%03d.png", gFolder.c_str(), n);
         std::string png = slurp(name);
         png_image image;
         // libpng's simplified reader needs a zeroed structure with the version filled in before
         // the first call.
         std::memset(&image, 0, sizeof(image));
         image.version = PNG_IMAGE_VERSION;
         if (png_image_begin_read_from_memory(&image, png.data(), png.size()))
         {
            // The format is chosen between the two calls, when the header is known but no pixel
            // has been decoded. The row stride of 0 asks for tightly packed rows, which fits the
            // buffer of 3 bytes per pixel.
            image.format = PNG_FORMAT_RGB;
            if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
               texels += size_t(image.width) * image.height;
         }
         std::snprintf(name, sizeof(name), "%s/j%03d.jpg", gFolder.c_str(), n);
         std::string jpg = slurp(name);
         jpeg_decompress_struct info;
         jpeg_error_mgr err;
         // The error manager has to be in place before jpeg_create_decompress, which can already
         // report errors through it.
         info.err = jpeg_std_error(&err);
         jpeg_create_decompress(&info);
         // libjpeg reads straight from this memory, so jpg must stay alive and unchanged until
         // decompression is finished.
         jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpg.data()), jpg.size());
         jpeg_read_header(&info, TRUE);
         jpeg_start_decompress(&info);
         while (info.output_scanline < info.output_height)
         {
            // jpeg_read_scanlines advances output_scanline, which moves the row pointer and ends
            // the loop. With three components, row 2 of a 256 wide image starts at byte 2 * 256 *
            // 3 = 1536.
            JSAMPROW row = pixels.data() + info.output_scanline * info.output_width * 3;
            jpeg_read_scanlines(&info, &row, 1);
         }
         texels += size_t(info.output_width) * info.output_height;
         jpeg_finish_decompress(&info);
         jpeg_destroy_decompress(&info);
      }
      return texels;
   }

   // A pointer, because the reference may only be created after the texture manager and must be
   // gone before the manager is destroyed.
   TextureRef* gSprite = nullptr;

   void qglFrame()
   {
      // The modulo keeps each 32 x 32 sprite inside the 800 x 600 view: i = 21 gives x = 777 % 768
      // = 9 and y = 1113 % 568 = 545.
      for (int i = 0; i < Blits; i++)
         qgl::drawBitmap(*gSprite, Point2I((i * 37) % (W - 32), (i * 53) % (H - 32)));
      // Waits until GL has completed the drawing; without it the time would cover little more than
      // queueing commands.
      glFinish();
   }

   // The same 32 x 32 quads (sprite 32 x 32 in a 32 x 32 texture), same state changes.
   void bareFrame()
   {
      GLuint name = gSprite->getGLName();
      for (int i = 0; i < Blits; i++)
      {
         float x0 = float((i * 37) % (W - 32)), y0 = float((i * 53) % (H - 32));
         float x1 = x0 + 32.0f, y1 = y0 + 32.0f;
         // The state calls belong inside the loop. Moving them out would make this side cheaper
         // than the one it is compared with and distort the ratio.
         gBare.disable(GL_LIGHTING);
         gBare.enable(GL_TEXTURE_2D);
         gBare.bindTexture(GL_TEXTURE_2D, name);
         gBare.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         gBare.enable(GL_BLEND);
         gBare.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         gBare.color4ub(255, 255, 255, 255);
         // Four fan vertices make two triangles. For i = 1 they are (37, 85), (69, 85), (69, 53)
         // and (37, 53), with texture row 0 at the smaller y.
         gBare.begin(GL_TRIANGLE_FAN);
         gBare.texCoord2f(0, 1);
         gBare.vertex2f(x0, y1);
         gBare.texCoord2f(1, 1);
         gBare.vertex2f(x1, y1);
         gBare.texCoord2f(1, 0);
         gBare.vertex2f(x1, y0);
         gBare.texCoord2f(0, 0);
         gBare.vertex2f(x0, y0);
         gBare.end();
         gBare.disable(GL_BLEND);
         gBare.disable(GL_TEXTURE_2D);
      }
      gBare.finish();
   }

   // fn must return a value, since its result goes to DoNotOptimize. That is why main wraps the
   // two void frame functions in lambdas returning 0.
   template <class Fn>
   double millis(Fn fn, int rounds)
   {
      return bench::millisecondsPerFrame([&](int) { benchmark::DoNotOptimize(fn()); }, rounds);
   }

   void BM_TextureManagerLoad200(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(loadThroughManager());
   }
   void BM_LibpngLibjpegDecode200(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(decodeWithLibraries());
   }
   void BM_QglBlits10000(benchmark::State& state)
   {
      for (auto _ : state)
         qglFrame();
   }
   void BM_BareGLQuads10000(benchmark::State& state)
   {
      for (auto _ : state)
         bareFrame();
   }
}

// These lines only register the functions. They run from RunSpecifiedBenchmarks, after main has
// set up the window, the managers and the sprite they use.
BENCHMARK(BM_TextureManagerLoad200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngLibjpegDecode200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QglBlits10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGLQuads10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   // The final 0 keeps a driver already set in the environment. The call has to come before SDL
   // starts its video part.
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();

   char folderTemplate[] = "/tmp/velmira-bench-textures-XXXXXX";
   // mkdtemp replaces the X characters in place, so the template must be a writable array and not
   // a string literal.
   if (!mkdtemp(folderTemplate) || chdir(folderTemplate) != 0)
      return 1;
   gFolder = "tex";
   mkdir(gFolder.c_str(), 0700);
   writeImages();
   ResourceManager::create();
   gResourceManager->setModPaths(gFolder.c_str());
   GBitmap::registerResourceTypes();

   if (!gGL.open("textures bench", W, H, bench::CompatibilityProfile, true))
      return 1;
   void* gl = dlopen("libGL.so.1", RTLD_NOW);
   auto sym = [&](const char* name) { return dlsym(gl, name); };
   gBare.enable = reinterpret_cast<decltype(gBare.enable)>(sym("glEnable"));
   gBare.disable = reinterpret_cast<decltype(gBare.disable)>(sym("glDisable"));
   gBare.bindTexture = reinterpret_cast<decltype(gBare.bindTexture)>(sym("glBindTexture"));
   gBare.texEnvi = reinterpret_cast<decltype(gBare.texEnvi)>(sym("glTexEnvi"));
   gBare.blendFunc = reinterpret_cast<decltype(gBare.blendFunc)>(sym("glBlendFunc"));
   gBare.color4ub = reinterpret_cast<decltype(gBare.color4ub)>(sym("glColor4ub"));
   gBare.begin = reinterpret_cast<decltype(gBare.begin)>(sym("glBegin"));
   gBare.end = reinterpret_cast<decltype(gBare.end)>(sym("glEnd"));
   gBare.texCoord2f = reinterpret_cast<decltype(gBare.texCoord2f)>(sym("glTexCoord2f"));
   gBare.vertex2f = reinterpret_cast<decltype(gBare.vertex2f)>(sym("glVertex2f"));
   gBare.finish = reinterpret_cast<decltype(gBare.finish)>(sym("glFinish"));

   TextureManager::create();
   Platform::storeWindowExtent(W, H);
   qgl::setClipRect(RectI(0, 0, W, H));
   GBitmap* spriteBitmap = new GBitmap(32, 32, false, GBitmap::RGBA);
   gSprite = new TextureRef(nullptr, spriteBitmap, BitmapTexture, false);

   // One discarded round of each loader first, so that first-use costs such as a cold file cache
   // do not count against whichever is timed first.
   millis(loadThroughManager, 1);
   millis(decodeWithLibraries, 1);
   double manager = millis(loadThroughManager, 5);
   double library = millis(decodeWithLibraries, 5);
   std::printf("200 textures (100 PNG + 100 JPEG, 256x256): texture manager %.1f ms, libpng/libjpeg decode alone "
               "%.1f ms, ratio %.2f\n",
               manager, library, manager / library);
   millis([] { qglFrame(); return 0; }, 3);
   millis([] { bareFrame(); return 0; }, 3);
   double blits = millis([] { qglFrame(); return 0; }, 20);
   double bare = millis([] { bareFrame(); return 0; }, 20);
   std::printf("%d blits per frame, 800x600 offscreen: qgl %.2f ms/frame, bare GL %.2f ms/frame, ratio %.2f\n", Blits,
               blits, bare, blits / bare);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   // The sprite's reference goes before the texture manager, and the GL window closes only after
   // both, while the context can still release texture objects.
   delete gSprite;
   TextureManager::preDestroy();
   TextureManager::destroy();
   ResourceManager::destroy();
   gGL.close();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
