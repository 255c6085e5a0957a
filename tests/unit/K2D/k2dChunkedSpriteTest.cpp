// Chunked images and chunked sprites: a 600 x 300 image cut into 3 x 2
// chunks drawn texel for texel (the short last column and row included),
// repeats and their script forms, a deleted datablock, and the stream part
// through a scene file.
#include "unit/K2D/k2dDrawFixture.h"

#include "K2D/k2dChunkedImageDatablock.h"
#include "K2D/k2dChunkedSprite.h"
#include "K2D/k2dQuadBatch.h"
#include "core/memStream.h"

#include <cstring>
#include <vector>

using namespace k2ddraw;

namespace
{
   // Every texel its own colour: red and green from x, blue from y.
   ColorI bigColour(U32 x, U32 y)
   {
      return ColorI(U8(x & 0xFF), U8(x >> 2), U8(y & 0xFF), 255);
   }

   struct ChunkedTest : DrawFixture
   {
      void SetUp() override
      {
         DrawFixture::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         writePng("game/big.png", 600, 300, bigColour);
         image = declare<k2dChunkedImageDatablock>("k2dChunkedImageDatablock", "Bkq", "imageName = \"game/big\";");
         ASSERT_TRUE(image);
      }

      // Draws the scene with the view's top-left at world (x, y), one world
      // unit per pixel.
      void drawAt(F32 x, F32 y)
      {
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glOrtho(x, x + kSize, y + kSize, y, -1, 1);
         glMatrixMode(GL_MODELVIEW);
         glClearColor(0, 0, 0, 1);
         glClear(GL_COLOR_BUFFER_BIT);
         graph->drawScene(RectF(x, y, kSize, kSize), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
         glFinish();
      }

      // The sprite covering world 0..w x 0..h.
      k2dChunkedSprite* makeSprite(F32 w, F32 h)
      {
         k2dChunkedSprite* sprite = simtest::make<k2dChunkedSprite>();
         sprite->setSize(Point2F(w, h));
         sprite->setPosition(Point2F(w / 2, h / 2));
         graph->addToScene(sprite);
         sprite->updateSpatialConfig(true);
         sprite->mHasIntegrated = true;
         return sprite;
      }

      k2dChunkedImageDatablock* image = nullptr;
   };

   // Compares the view (top-left at world x0, y0) with the image texel at
   // world point minus origin; returns the worst channel difference.
   int worstAgainstImage(F32 x0, F32 y0, F32 originX, F32 originY)
   {
      int worst = 0;
      for (int y = 0; y < kSize; y += 3)
         for (int x = 0; x < kSize; x += 3)
         {
            const int ix = int(x0) + x - int(originX), iy = int(y0) + y - int(originY);
            if (ix < 0 || iy < 0 || ix >= 600 || iy >= 300)
               continue;
            const ColorI c = bigColour(U32(ix), U32(iy));
            const Pixel p = worldPixel(x, y);
            worst = std::max({worst, std::abs(p.r - c.red), std::abs(p.g - c.green), std::abs(p.b - c.blue)});
         }
      return worst;
   }
}

TEST_F(ChunkedTest, CutsIntoChunksAndDrawsThemBack)
{
   const ChunkedTextureRef& texture = image->getTexture();
   EXPECT_EQ(texture.getColumns(), 3u);
   EXPECT_EQ(texture.getRows(), 2u);
   TextureRef last = texture.getChunk(2, 1);
   EXPECT_EQ(last.getBitmapWidth(), 88u);
   EXPECT_EQ(last.getBitmapHeight(), 44u);

   k2dChunkedSprite* sprite = makeSprite(600, 300);
   ASSERT_TRUE(sprite->setChunkedImage("Bkq"));
   // Views over chunk corners, the short last column and the bottom row.
   const F32 views[][2] = {{0, 0}, {230, 220}, {490, 10}, {560, 250}};
   for (const auto& v : views)
   {
      drawAt(v[0], v[1]);
      EXPECT_LE(worstAgainstImage(v[0], v[1], 0, 0), 2) << v[0] << "," << v[1];
   }
   // Nothing beyond the image's last texel.
   drawAt(560, 250);
   EXPECT_TRUE(nearPixel(worldPixel(39, 10), 87, 149, 4)) << worldPixel(39, 10);
   EXPECT_TRUE(nearPixel(worldPixel(41, 10), 0, 0, 0)) << worldPixel(41, 10);
}

TEST_F(ChunkedTest, RepeatsAndTheirScriptForms)
{
   k2dChunkedSprite* sprite = makeSprite(1800, 600);
   ASSERT_EQ(simtest::callMethod(sprite, "setChunkedImage", {"Bkq"}), "1");
   contest::CapturedOutput out;
   struct Case
   {
      std::vector<std::string> args;
      const char* warning;
      U32 x, y;
   } cases[] = {
      {{"3 2"}, nullptr, 3, 2},
      {{"0", "2"}, "k2dChunkedSprite::setRepeat() - Repeats cannot be less than one!", 1, 2},
      {{"-4", "3"}, "k2dChunkedSprite::setRepeat() - Repeats cannot be less than one!", 1, 3},
      {{"1 2 3"}, "k2dChunkedSprite::setRepeat() - Invalid number of parameters!", 1, 3},
      {{"4"}, "k2dChunkedSprite::setRepeat() - Invalid number of parameters!", 1, 3},
      {{"100000 1"}, "k2dChunkedSprite::setRepeat() - Repeats cannot be more than 256!", 256, 1},
      {{"3", "2"}, nullptr, 3, 2},
   };
   for (const Case& c : cases)
   {
      out.clear();
      simtest::callMethod(sprite, "setRepeat", c.args);
      if (c.warning)
         EXPECT_TRUE(out.saw(c.warning)) << c.args[0];
      else
         EXPECT_TRUE(out.messages().empty()) << c.args[0];
      EXPECT_EQ(sprite->getRepeatX(), c.x) << c.args[0];
      EXPECT_EQ(sprite->getRepeatY(), c.y) << c.args[0];
   }

   // Six copies, each texel for texel in its cell.
   for (int row = 0; row < 2; row++)
      for (int column = 0; column < 3; column++)
      {
         const F32 x = 600.0f * column + 100.0f, y = 300.0f * row + 120.0f;
         drawAt(x, y);
         EXPECT_LE(worstAgainstImage(x, y, 600.0f * column, 300.0f * row), 2) << column << "," << row;
      }
   EXPECT_EQ(simtest::callMethod(sprite, "setChunkedImage", {"Nothing"}), "0");
   EXPECT_TRUE(out.saw("k2dChunkedSprite::setChunkedImage() - k2dChunkedImageDatablock Datablock is invalid! "
                       "(UNKNOWN!)"));

   // A deleted datablock leaves the sprite drawing nothing.
   Con::evalString("Bkq.delete();");
   EXPECT_EQ(sprite->getChunkedImage(), nullptr);
   drawAt(100, 120);
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), 0, 0, 0));

   // An image that does not load is refused at registration.
   out.clear();
   Con::evalString("datablock k2dChunkedImageDatablock(Gone) { imageName = \"game/none\"; };");
   EXPECT_EQ(Sim::lookupObject("Gone"), nullptr);
   EXPECT_TRUE(out.saw("k2dChunkedImageDatablock::calculateChunkedImage() - Failed to load Chunked-Image!"));
}

// A level script keeps the image and the repeats in two fields.
TEST_F(ChunkedTest, LevelScriptFieldsKeepImageAndRepeats)
{
   contest::CapturedOutput out;
   Con::evalString("new k2dChunkedSprite(K2DCsBackdrop) { chunkedImage = Bkq; repeat = \"3 2\"; };");
   k2dChunkedSprite* sprite = dynamic_cast<k2dChunkedSprite*>(Sim::findObject("K2DCsBackdrop"));
   ASSERT_NE(sprite, nullptr);
   EXPECT_EQ(sprite->getChunkedImage(), image);
   EXPECT_EQ(sprite->getRepeatX(), 3u);
   EXPECT_EQ(sprite->getRepeatY(), 2u);
   EXPECT_EQ(simtest::callMethod(sprite, "getFieldValue", {"chunkedImage"}), "Bkq");
   EXPECT_EQ(simtest::callMethod(sprite, "getFieldValue", {"repeat"}), "3 2");
   // A repeat that is not two units is refused as setRepeat refuses it.
   Con::evalString("K2DCsBackdrop.repeat = 4;");
   EXPECT_TRUE(out.saw("k2dChunkedSprite::setRepeat() - Invalid number of parameters!"));
   EXPECT_EQ(sprite->getRepeatX(), 3u);

   // Written and run again: the same image and repeats; a sprite without
   // an image writes none.
   ASSERT_TRUE(sprite->save("level.cs"));
   const std::string text = testutil::readFile("level.cs");
   sprite->dispose();
   Con::evalString(text.c_str());
   k2dChunkedSprite* back = dynamic_cast<k2dChunkedSprite*>(Sim::findObject("K2DCsBackdrop"));
   ASSERT_NE(back, nullptr);
   EXPECT_EQ(back->getChunkedImage(), image);
   EXPECT_EQ(back->getRepeatX(), 3u);
   EXPECT_EQ(back->getRepeatY(), 2u);
   k2dChunkedSprite* plain = makeSprite(10, 10);
   ASSERT_TRUE(plain->save("plain.cs"));
   const std::string plainText = testutil::readFile("plain.cs");
   EXPECT_EQ(plainText.find("chunkedImage"), std::string::npos) << plainText;
}

TEST_F(ChunkedTest, StreamPartAndSceneFile)
{
   k2dChunkedSprite* sprite = makeSprite(600, 300);
   ASSERT_TRUE(sprite->setChunkedImage("Bkq"));
   sprite->setRepeat(4, 1);
   std::vector<U8> buffer(64 << 10);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   // Ids from the scene's counter: a fixed one could be the id a later save of the scene takes.
   const U32 saveId = graph->nextSerialiseId();
   ASSERT_TRUE(sprite->saveStream(out, saveId, 1));
   const U32 written = out.tell();
   const U8 tail[] = {'2', 'D', 'C', 'S', 1, 0, 0, 0, 1, 3, 'B', 'k', 'q', 4, 0, 0, 0, 1, 0, 0, 0};
   EXPECT_EQ(std::memcmp(buffer.data() + written - sizeof(tail), tail, sizeof(tail)), 0);

   k2dChunkedSprite* copy = makeSprite(600, 300);
   Vector<k2dSceneObject*> references;
   MemStream in(written, buffer.data(), true, false);
   ASSERT_TRUE(copy->loadStream(in, graph, references, false));
   EXPECT_EQ(copy->getChunkedImage(), image);
   EXPECT_EQ(copy->getRepeatX(), 4u);
   EXPECT_EQ(copy->getRepeatY(), 1u);
   for (U32 cut = written - 10; cut < written; cut++)
   {
      MemStream cutIn(cut, buffer.data(), true, false);
      EXPECT_FALSE(makeSprite(10, 10)->loadStream(cutIn, graph, references, false)) << cut;
   }

   ASSERT_TRUE(graph->saveScene("scene/chunk.scn"));
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   if (k2dSceneObject* map = second->firstObject())
      second->removeFromScene(map);
   ASSERT_TRUE(second->loadScene("scene/chunk.scn"));
   ASSERT_TRUE(second->saveScene("scene/again.scn"));
   EXPECT_EQ(testutil::readFile("scene/again.scn"), testutil::readFile("scene/chunk.scn"));
}

// A sprite of 256 x 256 copies draws the copies the view can show, not all
// of them; a view over more than it may draw gets the middle ones and one
// warning.
TEST_F(ChunkedTest, ManyRepeatsDrawOnlyWhatTheViewShows)
{
   k2dQuadBatch& batch = k2dQuadBatch::staticBatch();
   // Chunk quads and draw calls one render of the sprite through the view
   // at (x, y) adds, before the batch goes to GL.
   const auto render = [&](k2dChunkedSprite* sprite, F32 x, F32 y, F32 size) {
      k2dQuadBatch::flushAll(true);
      const U32 calls = batch.getDrawCallCount();
      sprite->renderObject(RectF(x, y, size, size), RectF(x, y, size, size));
      const std::pair<U32, U32> added(batch.getQuadCount(), batch.getDrawCallCount() - calls);
      k2dQuadBatch::flushAll(true);
      return added;
   };

   // Copies of the image's own size: the view inside copy (100, 100) meets
   // at most its neighbours, six chunks each, and shows that copy texel for
   // texel.
   k2dChunkedSprite* sprite = makeSprite(600.0f * 256, 300.0f * 256);
   ASSERT_TRUE(sprite->setChunkedImage("Bkq"));
   sprite->setRepeat(256, 256);
   const F32 x = 600.0f * 100 + 230, y = 300.0f * 100 + 120;
   const std::pair<U32, U32> inside = render(sprite, x, y, kSize);
   EXPECT_LE(inside.first, 6u * 9u);
   EXPECT_EQ(inside.second, 0u);
   drawAt(x, y);
   EXPECT_LE(worstAgainstImage(x, y, 600.0f * 100, 300.0f * 100), 2);

   // Turned, the copies under the view are all there: no pixel of the
   // black background shows through.
   sprite->setRotation(30);
   sprite->updateSpatialConfig(true);
   const Point2F centre = sprite->getPosition();
   EXPECT_LE(render(sprite, centre.x, centre.y, kSize).first, 6u * 16u);
   drawAt(centre.x, centre.y);
   int black = 0;
   for (int py = 0; py < kSize; py++)
      for (int px = 0; px < kSize; px++)
         black += nearPixel(worldPixel(px, py), 0, 0, 0, 0);
   EXPECT_LE(black, 4);
   sprite->setRotation(0);
   sprite->updateSpatialConfig(true);

   // All 65536 copies in view, a quarter unit each: drawn whole, at once,
   // from the image reduced to about their size on screen (here one texel,
   // the image's mean colour), with nothing to warn about.
   graph->removeFromScene(sprite);
   k2dChunkedSprite* small = makeSprite(kSize, kSize);
   ASSERT_TRUE(small->setChunkedImage("Bkq"));
   small->setRepeat(256, 256);
   contest::CapturedOutput out;
   EXPECT_EQ(render(small, 0, 0, kSize).first, 1u);
   drawAt(0, 0);
   double mean[3] = {0, 0, 0};
   for (U32 y = 0; y < 300; y++)
      for (U32 x = 0; x < 600; x++)
      {
         const ColorI c = bigColour(x, y);
         mean[0] += c.red / 180000.0;
         mean[1] += c.green / 180000.0;
         mean[2] += c.blue / 180000.0;
      }
   int off = 0;
   for (int py = 0; py < kSize; py++)
      for (int px = 0; px < kSize; px++)
         off += !nearPixel(worldPixel(px, py), int(mean[0] + 0.5), int(mean[1] + 0.5), int(mean[2] + 0.5), 2);
   EXPECT_EQ(off, 0) << worldPixel(0, 0) << " against " << mean[0] << " " << mean[1] << " " << mean[2];
   EXPECT_TRUE(out.messages().empty());
}

// However many copies, what is drawn is bound by what shows: copies of a
// few pixels are drawn chunk by chunk, every quad of a chunk texture in one
// run; copies smaller than their chunks' pixels, or a whole sprite smaller
// than a pixel, take one quad; a single copy is always its chunks.
TEST_F(ChunkedTest, CopiesCostWhatShowsOnScreen)
{
   k2dQuadBatch& batch = k2dQuadBatch::staticBatch();
   struct Case
   {
      F32 size;   // square, from the view's corner
      U32 repeat;
      U32 most;   // quads
      U32 runs;
   } cases[] = {
      {64, 8, 8 * 8 * 6, 6},       // 384 quads over 4,096 pixels
      {64, 64, 1, 1},              // 24,576 quads: more than the pixels
      {0.5f, 64, 1, 1},            // the whole sprite under a pixel
      {0.5f, 1, 6, 6},             // one copy: its six chunks
      {0.5f, 4, 4 * 4 * 6, 6},     // few quads are drawn as they are
      {64, 40, 1, 1},              // 9,600 quads over 4,096 pixels
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::to_string(c.size) + " units, " + std::to_string(c.repeat) + " copies a side");
      k2dChunkedSprite* sprite = makeSprite(c.size, c.size);
      ASSERT_TRUE(sprite->setChunkedImage("Bkq"));
      sprite->setRepeat(c.repeat, c.repeat);
      k2dQuadBatch::flushAll(true);
      sprite->renderObject(RectF(0, 0, kSize, kSize), RectF(0, 0, kSize, kSize));
      EXPECT_EQ(batch.getQuadCount(), c.most);
      EXPECT_EQ(batch.getRunCount(), c.runs);
      k2dQuadBatch::flushAll(true);
      graph->removeFromScene(sprite);
      sprite->dispose();
   }
}

// The chunk quads meet exactly: drawn added one over another, turned and at
// a size that puts no edge on a pixel's border, every pixel inside the
// sprite is covered once (the order the quads are drawn in cannot show).
TEST_F(ChunkedTest, ChunkQuadsMeetWithoutOverlapOrGap)
{
   writePng("game/grey.png", 600, 300, [](U32, U32) { return ColorI(60, 60, 60, 255); });
   ASSERT_TRUE(declare<k2dChunkedImageDatablock>("k2dChunkedImageDatablock", "GreyBkq", "imageName = \"game/grey\";"));
   k2dChunkedSprite* sprite = makeSprite(57.3f, 41.9f);
   ASSERT_TRUE(sprite->setChunkedImage("GreyBkq"));
   sprite->setRepeat(5, 3);
   sprite->setPosition(Point2F(31.7f, 32.2f));
   sprite->setRotation(17.0f);
   sprite->setBlendingStatus(true);
   ASSERT_TRUE(sprite->setSrcBlendFactor(GL_ONE));
   ASSERT_TRUE(sprite->setDstBlendFactor(GL_ONE));
   sprite->updateSpatialConfig(true);
   drawAt(0, 0);
   // A pixel's centre in the sprite's own axes, as a fraction of each edge.
   const Point2F* corners = reinterpret_cast<const Point2F*>(sprite->getWorldCorners());
   const Point2F a = corners[1] - corners[0], d = corners[3] - corners[0];
   const F32 det = a.x * d.y - a.y * d.x;
   int twice = 0, inside = 0, gaps = 0;
   for (int py = 0; py < kSize; py++)
      for (int px = 0; px < kSize; px++)
      {
         const Pixel p = worldPixel(px, py);
         twice += p.r > 70;
         const F32 rx = px + 0.5f - corners[0].x, ry = py + 0.5f - corners[0].y;
         const F32 s = (rx * d.y - ry * d.x) / det, t = (a.x * ry - a.y * rx) / det;
         // Inside by more than a pixel and a half.
         if (s > 1.5f / 57.3f && s < 1 - 1.5f / 57.3f && t > 1.5f / 41.9f && t < 1 - 1.5f / 41.9f)
         {
            inside++;
            gaps += p.r < 50;
         }
      }
   EXPECT_EQ(twice, 0);
   EXPECT_GT(inside, 1500);
   EXPECT_EQ(gaps, 0);
}
