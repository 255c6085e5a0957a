// The qgl drawing calls on a real GL context (SDL offscreen + Mesa), read back
// from the back buffer: blits (plain, flipped, stretched, sub-rectangle,
// modulated), lines and rectangles, the clip rectangle, viewport and
// projection values.
#include "unit/console/consoleTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "unit/qgl/imageFixtures.h"
#include "unit/console/simTestUtil.h"
#include "testUtil.h"

#include "core/resManager.h"
#include "game/demoGame.h"
#include "qgl/gBitmap.h"
#include "qgl/gDynamicTexture.h"
#include "qgl/gVectorField.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
   const int kDrawW = 160, kDrawH = 120;

   struct QglDrawTest : public ::testing::Test
   {
      QglDrawTest() : gl(kDrawW, kDrawH) {}
      void SetUp() override
      {
         contest::ensureConsole();
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         renderingAllowed = true;
         TextureManager::create();
         Platform::storeWindowExtent(kDrawW, kDrawH);
         qgl::resetModulationColor();
         qgl::setClipRect(RectI(0, 0, kDrawW, kDrawH));
      }
      void TearDown() override
      {
         if (TextureManager::isCreated())
         {
            TextureManager::preDestroy();
            TextureManager::destroy();
         }
      }
      void clear()
      {
         glClearColor(0, 0, 0, 1);
         glClear(GL_COLOR_BUFFER_BIT);
      }
      // The back buffer before the swap, window coordinates (y downward).
      ColorI pixel(int x, int y)
      {
         U8 rgba[4] = {0, 0, 0, 0};
         glReadBuffer(GL_BACK);
         glReadPixels(x, kDrawH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
         return ColorI(rgba[0], rgba[1], rgba[2], 255);
      }

      static inline const ColorI kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
         kBlack{0, 0, 0};

      qgltest::GLTestContext gl;
   };

   // A w x h RGBA bitmap in quadrants: red upper left, green upper right,
   // blue lower left, white lower right.
   GBitmap* quadrants(U32 w, U32 h)
   {
      GBitmap* bitmap = new GBitmap(w, h, false, GBitmap::RGBA);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
         {
            ColorI c = y < h / 2 ? (x < w / 2 ? QglDrawTest::kRed : QglDrawTest::kGreen)
                                 : (x < w / 2 ? QglDrawTest::kBlue : QglDrawTest::kWhite);
            U8* t = bitmap->getTexelAddress(x, y);
            t[0] = c.red;
            t[1] = c.green;
            t[2] = c.blue;
            t[3] = 255;
         }
      return bitmap;
   }

   std::string colourText(const ColorI& c)
   {
      return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
   }

   struct Probe
   {
      int x, y;
      ColorI color;
   };
}

TEST_F(QglDrawTest, ImageFilesDrawTheirColours)
{
   // 2 x 2 images of red, green / blue, white, drawn 1:1 over grey: palette
   // files come out in their colours where GL has no paletted textures, a
   // GIF is opaque whatever its background index, and transparent only at
   // its control extension's transparent index.
   using namespace imagefix;
   testutil::ScopedTempDir dir;
   const std::vector<ColorI> colours = {kRed, kGreen, kBlue, kWhite};
   const Bytes indices = {0, 1, 2, 3};
   BmpLayout withColours;
   withColours.colours = colours;
   Bytes eight = writeBmp(2, 2, 8, {2, 3, 0, 0, 0, 1, 0, 0}, 0, withColours);   // rows bottom first, padded
   testutil::writeFile("game/eight.bmp", std::string(eight.begin(), eight.end()));
   Bytes bm8 = writeBm8(2, 2, indices, 0, colours);
   testutil::writeFile("game/indexed.bm8", std::string(bm8.begin(), bm8.end()));
   GifImage gif;
   gif.screenW = gif.screenH = gif.w = gif.h = 2;
   gif.left = gif.top = 0;
   gif.indices = {0, 1, 2, 3};
   gif.colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
   gif.background = 1;
   Bytes opaque = writeGif(gif);
   testutil::writeFile("game/opaque.gif", std::string(opaque.begin(), opaque.end()));
   gif.transparent = 3;
   Bytes clear = writeGif(gif);
   testutil::writeFile("game/clear.gif", std::string(clear.begin(), clear.end()));

   simtest::ScopedResourceManager resources;
   GBitmap::registerResourceTypes();
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   glPixelStorei(GL_UNPACK_ALIGNMENT, 1);   // as the display device leaves it
   const ColorI grey(64, 64, 64);
   struct Case
   {
      const char* file;
      ColorI lowerRight;
   };
   for (const Case& c : {Case{"game/eight.bmp", kWhite}, Case{"game/indexed.bm8", kWhite},
                         Case{"game/opaque.gif", kWhite}, Case{"game/clear.gif", grey}})
   {
      SCOPED_TRACE(c.file);
      TextureRef texture(c.file);
      ASSERT_FALSE(texture.isNull());
      texture.setNearestFilter();
      glClearColor(0.25f, 0.25f, 0.25f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      qgl::drawBitmap(texture, Point2I(10, 10));
      const Probe probes[] = {{10, 10, kRed}, {11, 10, kGreen}, {10, 11, kBlue}, {11, 11, c.lowerRight}};
      for (const Probe& p : probes)
      {
         ColorI got = pixel(p.x, p.y);
         EXPECT_NEAR(got.red, p.color.red, 2) << p.x << "," << p.y << ": " << colourText(got);
         EXPECT_NEAR(got.green, p.color.green, 2) << p.x << "," << p.y << ": " << colourText(got);
         EXPECT_NEAR(got.blue, p.color.blue, 2) << p.x << "," << p.y << ": " << colourText(got);
      }
   }
}

TEST_F(QglDrawTest, BlitsLandOnTheirPixels)
{
   TextureRef quad(nullptr, quadrants(4, 4), BitmapTexture, false);
   quad.setNearestFilter();
   TextureRef odd(nullptr, quadrants(6, 6), BitmapTexture, false);   // 8x8 texture
   odd.setNearestFilter();
   ASSERT_EQ(odd.getWidth(), 8u);

   struct Case
   {
      const char* name;
      std::function<void()> draw;
      std::vector<Probe> probes;
   };
   const std::vector<Case> cases = {
      {"plain", [&] { qgl::drawBitmap(quad, Point2I(10, 10)); },
       {{10, 10, kRed}, {13, 10, kGreen}, {10, 13, kBlue}, {13, 13, kWhite}, {14, 14, kBlack}, {9, 9, kBlack}}},
      {"flip x", [&] { qgl::drawBitmap(quad, Point2I(10, 10), qgl::FlipX); },
       {{10, 10, kGreen}, {13, 10, kRed}, {10, 13, kWhite}}},
      {"flip y (upside down)", [&] { qgl::drawBitmap(quad, Point2I(10, 10), qgl::FlipY); },
       {{10, 10, kBlue}, {13, 13, kGreen}}},
      {"flip both (turned 180)", [&] { qgl::drawBitmap(quad, Point2I(10, 10), qgl::FlipX | qgl::FlipY); },
       {{10, 10, kWhite}, {13, 10, kBlue}, {13, 13, kRed}}},
      {"stretched", [&] { qgl::drawBitmapStretched(quad, RectI(20, 20, 40, 20)); },
       {{20, 20, kRed}, {59, 20, kGreen}, {20, 39, kBlue}, {59, 39, kWhite}, {60, 20, kBlack}, {20, 40, kBlack}}},
      {"region", [&] { qgl::drawBitmapRegion(quad, Point2I(70, 10), RectI(2, 2, 2, 2)); },
       {{70, 10, kWhite}, {71, 11, kWhite}, {72, 10, kBlack}, {70, 12, kBlack}}},
      {"region stretched", [&] { qgl::drawBitmapRegionStretched(quad, RectI(80, 80, 10, 10), RectI(2, 0, 2, 2)); },
       {{80, 80, kGreen}, {89, 89, kGreen}, {90, 90, kBlack}}},
      {"bitmap smaller than its texture", [&] { qgl::drawBitmap(odd, Point2I(100, 10)); },
       {{100, 10, kRed}, {105, 10, kGreen}, {105, 15, kWhite}, {106, 10, kBlack}, {100, 16, kBlack}}},
      {"modulated", [&] {
          qgl::setModulationColor(ColorF(0.5f, 1.0f, 1.0f, 1.0f));
          qgl::drawBitmap(quad, Point2I(10, 10));
          qgl::resetModulationColor();
       },
       {{13, 13, ColorI(128, 255, 255)}, {10, 10, ColorI(128, 0, 0)}}},
      {"half transparent", [&] {
          qgl::setModulationColor(ColorF(1.0f, 1.0f, 1.0f, 0.5f));
          qgl::drawBitmap(quad, Point2I(10, 10));
          qgl::resetModulationColor();
       },
       {{13, 13, ColorI(128, 128, 128)}}},
      {"empty destination", [&] { qgl::drawBitmapStretched(quad, RectI(10, 10, 0, 40)); }, {{10, 10, kBlack}}},
   };
   for (const Case& c : cases)
   {
      clear();
      c.draw();
      for (const Probe& p : c.probes)
      {
         ColorI got = pixel(p.x, p.y);
         EXPECT_NEAR(got.red, p.color.red, 2) << c.name << " at " << p.x << "," << p.y << ": " << colourText(got);
         EXPECT_NEAR(got.green, p.color.green, 2) << c.name << " at " << p.x << "," << p.y << ": " << colourText(got);
         EXPECT_NEAR(got.blue, p.color.blue, 2) << c.name << " at " << p.x << "," << p.y << ": " << colourText(got);
      }
   }
   // The text base colour follows setModulationColor, not the reset.
   EXPECT_EQ(qgl::getTextBaseColor(), ColorI(255, 255, 255, 128));
   qgl::setTextBaseColor(ColorF(2.0f, -1.0f, 0.5f, 1.0f));
   EXPECT_EQ(qgl::getTextBaseColor(), ColorI(255, 0, 128, 255));
   EXPECT_EQ(qgl::getModulationColor(), kWhite);
}

TEST_F(QglDrawTest, LinesAndRectangles)
{
   clear();
   qgl::fillRect(Point2I(10, 10), Point2I(20, 15), kRed);
   qgl::fillRect(RectI(30, 10, 3, 2), kGreen);
   qgl::strokeRect(RectI(50, 50, 5, 5), kWhite);
   qgl::drawLine(Point2I(70, 30), Point2I(80, 30), kBlue);
   qgl::drawLine(90, 20, 90, 29, kGreen);
   const std::vector<Probe> probes = {
      {10, 10, kRed}, {19, 14, kRed}, {20, 10, kBlack}, {10, 15, kBlack},      // lower right exclusive
      {30, 10, kGreen}, {32, 11, kGreen}, {33, 10, kBlack}, {30, 12, kBlack},  // rect form: point + extent
      {50, 50, kWhite}, {54, 50, kWhite}, {54, 52, kWhite}, {52, 54, kWhite}, {50, 52, kWhite},  // (50,50)..(54,54)
      {52, 52, kBlack}, {55, 55, kBlack}, {49, 50, kBlack},
      {70, 30, kBlue}, {75, 30, kBlue}, {75, 31, kBlack}, {75, 29, kBlack},
      {90, 20, kGreen}, {90, 25, kGreen}, {91, 25, kBlack},
   };
   for (const Probe& p : probes)
      EXPECT_EQ(colourText(pixel(p.x, p.y)), colourText(p.color)) << p.x << "," << p.y;
   EXPECT_TRUE(glIsEnabled(GL_BLEND));   // lines and rectangles leave blending on
}

TEST_F(QglDrawTest, ClipRectangleViewportAndProjection)
{
   // A 640 x 480 window: the viewport is bottom-up.
   Platform::storeWindowExtent(640, 480);
   qgl::setClipRect(RectI(100, 50, 200, 100));
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{100, 330, 200, 100}));
   EXPECT_EQ(qgl::getClipRect().point, Point2I(100, 50));

   // In the real window: drawing stays inside the clip rectangle, in window
   // pixel coordinates.
   Platform::storeWindowExtent(kDrawW, kDrawH);
   clear();
   qgl::setClipRect(RectI(40, 30, 20, 20));
   qgl::fillRect(Point2I(0, 0), Point2I(kDrawW, kDrawH), kRed);
   qgl::fillRect(Point2I(45, 35), Point2I(47, 37), kGreen);
   EXPECT_EQ(colourText(pixel(40, 30)), colourText(kRed));
   EXPECT_EQ(colourText(pixel(59, 49)), colourText(kRed));
   EXPECT_EQ(colourText(pixel(39, 30)), colourText(kBlack));
   EXPECT_EQ(colourText(pixel(40, 50)), colourText(kBlack));
   EXPECT_EQ(colourText(pixel(45, 35)), colourText(kGreen));
   EXPECT_EQ(colourText(pixel(47, 37)), colourText(kRed));

   // Viewport, its scale and the projection factor.
   qgl::setViewport(RectI(0, 0, 320, 240));
   EXPECT_FLOAT_EQ(qgl::getViewportScale(), 0.5f);
   glGetIntegerv(GL_VIEWPORT, viewport);
   EXPECT_EQ(viewport[1], kDrawH - 240);
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   qgl::setProjection(-1.0, 1.0, -1.0, 1.0, 0.5, 100.0, false);
   EXPECT_FLOAT_EQ(qgl::projectedRadius(10.0f, 2.0f), 2.0f / 10.0f * 320.0f * 0.5f / 2.0f);
   glLoadIdentity();
   qgl::setProjection(0.0, 320.0, 240.0, 0.0, -1.0, 1.0, true);
   EXPECT_FLOAT_EQ(qgl::projectedRadius(1.0f, 3.0f), 3.0f);
   // The axis matrix: world (x, y, z) goes to GL (x, z, -y); a unit
   // orthographic box then negates z, so GL y is world z and GL z world y.
   glLoadIdentity();
   qgl::setProjection(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0, true);
   MatrixF projection = qgl::getProjection();
   EXPECT_FLOAT_EQ(projection[0], 1.0f);
   EXPECT_FLOAT_EQ(projection[6], 1.0f);    // row 1: y' = z
   EXPECT_FLOAT_EQ(projection[9], 1.0f);    // row 2: z' = y
   EXPECT_FLOAT_EQ(projection[5], 0.0f);
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();

   // A matrix round trip leaves the caller's matrix row-major.
   MatrixF m;
   m[3] = 7.0f;   // translation x in row-major form
   qgl::loadMatrix(m);
   MatrixF back = qgl::getModelview();
   EXPECT_FLOAT_EQ(back[3], 7.0f);
   EXPECT_FLOAT_EQ(m[3], 7.0f);
   qgl::multiplyMatrix(m);
   EXPECT_FLOAT_EQ(qgl::getModelview()[3], 14.0f);

   // pointToScreen gives window y downward: with the GUI's downward
   // orthographic projection (no axis turn) a point maps to itself.
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   glOrtho(0.0, 320.0, 240.0, 0.0, -1.0, 1.0);
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();
   Point3F screen;
   ASSERT_TRUE(qgl::pointToScreen(Point3F(100.0f, 60.0f, 0.0f), screen));
   EXPECT_NEAR(screen.x, 100.0f, 0.01f);
   EXPECT_NEAR(screen.y, 60.0f, 0.01f);   // viewport taken as (x, y + h, w, -h)
   EXPECT_NEAR(screen.z, 0.5f, 0.01f);
}

TEST_F(QglDrawTest, DynamicTextureGrabsTheBackBuffer)
{
   // The example: 100 x 50 at (10, 20) in a 640 x 480 window.
   Platform::storeWindowExtent(640, 480);
   {
      GDynamicTexture dynamic;
      EXPECT_TRUE(dynamic.getTextureRef().isNull());
      dynamic.grabScreen();   // inactive: nothing
      dynamic.setUpdateRect(10, 20, 100, 50);
      EXPECT_EQ(dynamic.getUpdateX(), 10);
      EXPECT_EQ(dynamic.getUpdateY(), 410);
      TextureRef ref = dynamic.getTextureRef();
      EXPECT_EQ(ref.getWidth(), 128u);
      EXPECT_EQ(ref.getHeight(), 64u);
      EXPECT_EQ(ref.getBitmapWidth(), 100u);
      EXPECT_EQ(ref.getEntry()->refCount, 2);
      TextureEntry* first = ref.getEntry();
      ref.release();

      dynamic.setUpdateRect(10, 20, 80, 40);   // shrinks inside: same texture
      ref = dynamic.getTextureRef();
      EXPECT_EQ(ref.getEntry(), first);
      EXPECT_EQ(ref.getWidth(), 128u);
      EXPECT_EQ(ref.getBitmapWidth(), 80u);
      EXPECT_EQ(ref.getBitmapHeight(), 40u);
      ref.release();
      // Re-made after a display change at the texture's size, but still
      // scaled to the shrunk rectangle.
      contest::call({"flushTextureCache"});
      ref = dynamic.getTextureRef();
      EXPECT_EQ(ref.getWidth(), 128u);
      EXPECT_EQ(ref.getBitmapWidth(), 80u);
      EXPECT_EQ(ref.getBitmapHeight(), 40u);
      ref.release();
      dynamic.setUpdateRect(10, 20, 200, 50);  // grows: a new 256 x 64 texture
      ref = dynamic.getTextureRef();
      EXPECT_EQ(ref.getWidth(), 256u);
      EXPECT_EQ(ref.getHeight(), 64u);
   }
   EXPECT_EQ(TextureManager::firstEntry(), nullptr);   // freed with its owner

   // A real grab in the test window: the top half red, the bottom half green.
   Platform::storeWindowExtent(kDrawW, kDrawH);
   GDynamicTexture dynamic;
   clear();
   qgl::fillRect(RectI(10, 20, 100, 25), kRed);
   qgl::fillRect(RectI(10, 45, 100, 25), kGreen);
   dynamic.setUpdateRect(10, 20, 100, 50);
   EXPECT_EQ(dynamic.getUpdateY(), kDrawH - 50 - 20);
   auto grabbed = [&](std::vector<U8>& texels) {
      texels.assign(128 * 64 * 4, 0);
      glBindTexture(GL_TEXTURE_2D, dynamic.getTextureRef().getGLName());
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
   };
   dynamic.grabScreen();
   std::vector<U8> texels;
   grabbed(texels);
   // GL rows count from the bottom of the rectangle.
   EXPECT_EQ(texels[(0 * 128 + 0) * 4 + 1], 255);        // bottom row green
   EXPECT_EQ(texels[(49 * 128 + 99) * 4 + 0], 255);      // top row red

   // Through a display change: an empty texture of the same size, refilled.
   contest::call({"flushTextureCache"});
   TextureRef after = dynamic.getTextureRef();
   ASSERT_FALSE(after.isNull());
   EXPECT_EQ(after.getBitmapWidth(), 100u);
   EXPECT_EQ(after.getWidth(), 128u);
   grabbed(texels);
   EXPECT_EQ(texels[(49 * 128 + 99) * 4 + 1], 255);   // the new bitmap's fill, not the grab
   dynamic.grabScreen();
   grabbed(texels);
   EXPECT_EQ(texels[(49 * 128 + 99) * 4 + 0], 255);
   EXPECT_EQ(texels[(49 * 128 + 99) * 4 + 1], 0);
}

// The pixel budget holds for all dynamic textures together: a copy that would
// take the total past it is refused with the same error as a copy too large on
// its own, and is made once another texture lets its share go.
TEST_F(QglDrawTest, DynamicTexturesShareOnePixelBudget)
{
   Platform::storeWindowExtent(640, 480);
   const U64 tile = 128 * 64;   // the texture of a 100 x 50 copy
   Con::writeIntVariable("$pref::Bitmap::maxPixels", S32(3 * tile));
   const std::string refused = "GDynamicTexture - a 100x50 screen copy needs a 128x64 texture, beyond the pixel "
                               "budget of 24576 ($pref::Bitmap::maxPixels) or the largest side, " +
                               std::to_string(GBitmap::MaxReadSide) + "; nothing is copied.";
   {
      std::unique_ptr<GDynamicTexture> copies[4];
      contest::CapturedOutput out;
      for (auto& copy : copies)
      {
         copy = std::make_unique<GDynamicTexture>();
         copy->setUpdateRect(0, 0, 100, 50);
      }
      for (int i = 0; i < 3; i++)
         EXPECT_FALSE(copies[i]->getTextureRef().isNull()) << i;
      EXPECT_TRUE(copies[3]->getTextureRef().isNull());
      EXPECT_TRUE(out.saw(refused));
      EXPECT_EQ(GDynamicTexture::heldTexels(), 3 * tile);

      // Growing one past what is left is refused too; shrinking keeps it.
      copies[1]->setUpdateRect(0, 0, 200, 50);
      EXPECT_TRUE(copies[1]->getTextureRef().isNull());
      EXPECT_EQ(GDynamicTexture::heldTexels(), 2 * tile);
      copies[0]->setUpdateRect(0, 0, 60, 30);
      EXPECT_FALSE(copies[0]->getTextureRef().isNull());

      // One gone: the refused copy is made at its next rectangle.
      copies[2].reset();
      copies[3]->setUpdateRect(0, 0, 100, 50);
      EXPECT_FALSE(copies[3]->getTextureRef().isNull());
      EXPECT_EQ(GDynamicTexture::heldTexels(), 2 * tile);
      // Through a display change the textures held come back, and only they.
      contest::call({"flushTextureCache"});
      EXPECT_EQ(GDynamicTexture::heldTexels(), 2 * tile);
      EXPECT_FALSE(copies[0]->getTextureRef().isNull());
      EXPECT_TRUE(copies[1]->getTextureRef().isNull());
      EXPECT_FALSE(copies[3]->getTextureRef().isNull());
   }
   EXPECT_EQ(GDynamicTexture::heldTexels(), 0u);
   Con::writeVariable("$pref::Bitmap::maxPixels", "");
}

namespace
{
   void pushRight(S32 i, S32 j, GVectorField*, F32 width, F32, Point2F& position)
   {
      if (i == 1 && j == 0)
         position.x += width * 0.25f;
   }
}

TEST_F(QglDrawTest, VectorFieldsMeshFlipsAndDrawing)
{
   GVectorField field(Point2I(3, 2), 2.0f, 1.0f, 0, nullptr);
   std::vector<std::pair<F32, F32>> mesh;
   for (U32 k = 0; k < 6; k++)
      mesh.push_back({field.getMesh()[k].x, field.getMesh()[k].y});
   EXPECT_EQ(mesh, (std::vector<std::pair<F32, F32>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
   EXPECT_EQ(std::vector<U16>(field.getStripIndices(), field.getStripIndices() + 6),
             (std::vector<U16>{0, 3, 1, 4, 2, 5}));
   for (U32 k = 0; k < 6; k++)
      EXPECT_EQ(field.getVectors()[k].x, field.getMesh()[k].x);

   struct FlipCase { U32 flip; std::vector<F32> x, y; };
   for (const FlipCase& c : {FlipCase{1, {1, 0, 1, 0}, {0, 0, 1, 1}}, FlipCase{2, {0, 1, 0, 1}, {1, 1, 0, 0}},
                             FlipCase{3, {1, 0, 1, 0}, {1, 1, 0, 0}}})
   {
      GVectorField flipped(Point2I(2, 2), 1.0f, 1.0f, c.flip, nullptr);
      for (U32 k = 0; k < 4; k++)
      {
         EXPECT_EQ(flipped.getVectors()[k].x, c.x[k]) << c.flip << " " << k;
         EXPECT_EQ(flipped.getVectors()[k].y, c.y[k]) << c.flip << " " << k;
         EXPECT_EQ(flipped.getGenerated()[k].x, F32(k % 2));   // before the flip
      }
   }
   GVectorField generated(Point2I(3, 2), 2.0f, 1.0f, 0, pushRight);
   EXPECT_EQ(generated.getVectors()[1].x, 1.5f);
   EXPECT_EQ(generated.getMesh()[1].x, 1.0f);

   // Undistorted, the textured mesh shows the texture over the whole
   // viewport, row 0 at the bottom (the projection is y up).
   TextureRef quad(nullptr, quadrants(4, 4), BitmapTexture, false);
   quad.setNearestFilter();
   clear();
   GVectorField plain(Point2I(4, 4), 1.0f, 1.0f, 0, nullptr);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, quad.getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   plain.renderGrid(true);
   glDisable(GL_TEXTURE_2D);
   EXPECT_EQ(colourText(pixel(5, kDrawH - 5)), colourText(kRed));
   EXPECT_EQ(colourText(pixel(kDrawW - 5, kDrawH - 5)), colourText(kGreen));
   EXPECT_EQ(colourText(pixel(5, 5)), colourText(kBlue));
   EXPECT_EQ(colourText(pixel(kDrawW - 5, 5)), colourText(kWhite));

   // Lines: the grid and a red point at the mesh centre; state put back.
   clear();
   glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
   GVectorField grid(Point2I(3, 3), 1.0f, 1.0f, 0, nullptr);
   grid.renderVectors(1.0f);
   bool red = false;
   for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++)
      {
         ColorI c = pixel(kDrawW / 2 + dx, kDrawH / 2 + dy);
         red |= c.red > 200 && c.green < 80;
      }
   EXPECT_TRUE(red);
   EXPECT_EQ(colourText(pixel(kDrawW / 4, kDrawH / 4)), colourText(kBlack));
   GLint modes[2];
   glGetIntegerv(GL_POLYGON_MODE, modes);
   EXPECT_EQ(modes[0], GL_FILL);
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
   // The clip rectangle's projection is back (window pixels, y downward).
   qgl::fillRect(RectI(2, 2, 1, 1), kGreen);
   EXPECT_EQ(colourText(pixel(2, 2)), colourText(kGreen));
}

TEST(QglDrawScratch, LargeScratchComesFromTheHeap)
{
   contest::ensureConsole();
   bool owned = !FrameAllocator::isInitialized();
   if (owned)
      FrameAllocator::init(4096);
   U32 mark = FrameAllocator::getWaterMark();
   U32 room = FrameAllocator::remaining();
   {
      DrawScratch<Point2F> small(8);
      EXPECT_TRUE(small.fromFrame());
      EXPECT_EQ(FrameAllocator::getWaterMark(), mark + 8 * sizeof(Point2F));
   }
   EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
   {
      contest::CapturedOutput out;
      U32 count = room / sizeof(Point2F) + 1;
      DrawScratch<Point2F> big(count);
      EXPECT_FALSE(big.fromFrame());
      big.get()[count - 1].set(1.0f, 2.0f);
      EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
      EXPECT_TRUE(out.messages().empty());
   }
   if (owned)
   {
      // A mesh whose flip copy is larger than the whole block.
      GVectorField field(Point2I(40, 40), 39.0f, 39.0f, GVectorField::FlipX, nullptr);
      EXPECT_EQ(field.getVectors()[0].x, 39.0f);
      EXPECT_EQ(field.getVectors()[1599].x, 0.0f);
      EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
      FrameAllocator::destroy();
   }
}
