// Sprites drawn through the quad batch, read back from a real GL context
// (SDL's offscreen driver with Mesa): a scene of sprites on several texture
// pages, with blends, colours, flips, rotations and layers, mixed with
// objects that draw their own GL and with debug overlays, must give exactly
// the picture of drawing every object alone in immediate mode, while the
// batch draws it in far fewer calls.
#include "k2dTestUtil.h"
#include "testUtil.h"
#include "unit/offscreenTestUtil.h"
#include "unit/qgl/glTestContext.h"

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dStaticSprite.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// An object that draws its own flat quad in immediate mode, between sprites.
class k2dBatchTestFlat : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   DECLARE_CONOBJECT(k2dBatchTestFlat);

   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override
   {
      applyBlendState();
      glBegin(GL_QUADS);
      for (U32 i = 0; i < 4; i++)
         glVertex2f(mWorldCorners[i].x, mWorldCorners[i].y);
      glEnd();
      Parent::renderObject(viewPort, viewIntersection);
   }
};

IMPLEMENT_CONOBJECT(k2dBatchTestFlat);

// An object whose flat quad goes through the batch untextured; drawAlone
// draws the same quad in immediate mode.
class k2dBatchTestPlain : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   DECLARE_CONOBJECT(k2dBatchTestPlain);

   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override
   {
      drawQuadBatched(nullptr, 0);
      Parent::renderObject(viewPort, viewIntersection);
   }

   void drawAlone()
   {
      applyBlendState();
      glBegin(GL_QUADS);
      for (U32 i = 0; i < 4; i++)
         glVertex2f(mWorldCorners[i].x, mWorldCorners[i].y);
      glEnd();
      const RectF view(0, 0, 0, 0);
      Parent::renderObject(view, view);
   }
};

IMPLEMENT_CONOBJECT(k2dBatchTestPlain);

namespace
{
   const int kBatchViewSize = 160;

   struct QuadBatchTest : public k2dtest::SceneFixture
   {
      void SetUp() override
      {
         SceneFixture::SetUp();
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         renderingAllowed = true;
         TextureManager::create();
         GBitmap::registerResourceTypes();
         std::filesystem::create_directories("game");
         // Cells of 16 x 16 in distinct colours, with a dark diagonal so that
         // flips and texture coordinates show.
         offscreen::writePng("game/cells.png", 128, 128, [](U32 x, U32 y) {
            if (x % 16 == y % 16)
               return ColorI(20, 20, 20, 255);
            return ColorI(U8(30 * (x / 16) + 20), U8(30 * (y / 16) + 10), U8(x * 2), U8(128 + (x + y) % 128));
         });
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         // Pages of 64 texels: four frames of a row on each page.
         Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 64;"
                         "datablock k2dImageMapDatablock(BatchNearest) { imageName = \"game/cells\"; "
                         "cellWidth = 16; cellHeight = 16; filterMode = NONE; filterPad = 0; };"
                         "datablock k2dImageMapDatablock(BatchSmooth) { imageName = \"game/cells\"; "
                         "cellWidth = 16; cellHeight = 16; filterMode = SMOOTH; filterPad = 1; };"
                         "$pref::K2D::imageMapFixedMaxTextureSize = 0;");
         nearest = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject("BatchNearest"));
         smooth = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject("BatchSmooth"));
         ASSERT_TRUE(nearest && smooth);
         ASSERT_GE(nearest->getPageCount(), 4u);
         graph = makeBareGraph();

         glViewport(0, 0, kBatchViewSize, kBatchViewSize);
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glOrtho(0, kBatchViewSize, kBatchViewSize, 0, -1, 1);
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
      }

      void TearDown() override
      {
         // The objects (and the texture locks they hold) go before the
         // textures.
         Sim::stopSim();
         if (gl.ready())
         {
            TextureManager::preDestroy();
            TextureManager::destroy();
         }
      }

      std::vector<U8> readBack()
      {
         std::vector<U8> pixels(size_t(kBatchViewSize) * kBatchViewSize * 4);
         glReadPixels(0, 0, kBatchViewSize, kBatchViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
         return pixels;
      }

      void clear()
      {
         glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
      }

      // What drawing every object alone gives: each layer far to near,
      // objects in y order (the layers sort by "Y Axis"), a sprite as one
      // immediate-mode quad with its page bound, then its overlays.
      void drawOneByOne(const std::vector<k2dSceneObject*>& objects)
      {
         std::vector<k2dSceneObject*> order = objects;
         std::sort(order.begin(), order.end(), [](k2dSceneObject* a, k2dSceneObject* b) {
            return a->getLayer() != b->getLayer() ? a->getLayer() > b->getLayer()
                                                  : a->getPosition().y < b->getPosition().y;
         });
         const RectF view(0, 0, kBatchViewSize, kBatchViewSize);
         for (k2dSceneObject* object : order)
         {
            if (k2dBatchTestPlain* plain = dynamic_cast<k2dBatchTestPlain*>(object))
            {
               plain->drawAlone();
               continue;
            }
            k2dStaticSprite* sprite = dynamic_cast<k2dStaticSprite*>(object);
            if (!sprite)
            {
               object->renderObject(view, view);
               continue;
            }
            k2dImageMapDatablock* map = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(sprite->getImageMap()));
            glEnable(GL_TEXTURE_2D);
            const k2dTextureArea& area = map->bindImageMapFrameArea(sprite->getFrame());
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            sprite->applyBlendState();
            const k2dVector* c = sprite->getWorldCorners();
            glBegin(GL_QUADS);
            glTexCoord2f(area.x0, area.y0);
            glVertex2f(c[0].x, c[0].y);
            glTexCoord2f(area.x1, area.y0);
            glVertex2f(c[1].x, c[1].y);
            glTexCoord2f(area.x1, area.y1);
            glVertex2f(c[2].x, c[2].y);
            glTexCoord2f(area.x0, area.y1);
            glVertex2f(c[3].x, c[3].y);
            glEnd();
            glDisable(GL_TEXTURE_2D);
            sprite->k2dSceneObject::renderObject(view, view);
         }
         k2dSceneObject::resetBlendState();
      }

      // The GL state a scene may be drawn in: the view's depth range (the
      // scene window's view spans 0 to 32) and its alpha test.
      struct View
      {
         F32 nearDepth, farDepth;
         bool alphaTest;
      };

      void setView(const View& view)
      {
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glOrtho(0, kBatchViewSize, kBatchViewSize, 0, view.nearDepth, view.farDepth);
         glMatrixMode(GL_MODELVIEW);
         if (view.alphaTest)
         {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.0f);
         }
         else
            glDisable(GL_ALPHA_TEST);
      }

      // Draws the scene one by one and through the batch in each view, and
      // expects the same pixels; returns the batch's calls made by depth.
      U32 expectSameAsOneByOne(const std::vector<k2dSceneObject*>& objects, U32* calls = nullptr)
      {
         static const View kViews[] = {{-1.0f, 1.0f, false}, {0.0f, 32.0f, true}, {-1.0f, 1.0f, true}};
         k2dQuadBatch& batch = k2dQuadBatch::staticBatch();
         const U32 depthBefore = batch.getDepthOrderedCallCount();
         for (const View& view : kViews)
         {
            SCOPED_TRACE(testing::Message() << "depth " << view.nearDepth << " to " << view.farDepth
                                            << (view.alphaTest ? ", alpha test" : ""));
            setView(view);
            clear();
            drawOneByOne(objects);
            const std::vector<U8> expected = readBack();
            const U32 callsBefore = batch.getDrawCallCount();
            k2dDebugStats stats;
            clear();
            graph->drawScene(RectF(0, 0, kBatchViewSize, kBatchViewSize), 0xFFFFFFFFu, 0xFFFFFFFFu, &stats);
            const std::vector<U8> drawn = readBack();
            if (calls)
               *calls = batch.getDrawCallCount() - callsBefore;
            EXPECT_EQ(stats.actualRenders, objects.size());
            EXPECT_TRUE(batch.isEmpty());
            // The depth test is left as it was, and so is the alpha test.
            EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
            EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST) == GL_TRUE, view.alphaTest);
            GLboolean depthMask = GL_FALSE;
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
            EXPECT_TRUE(depthMask);
            EXPECT_EQ(pixelDifference(drawn, expected), "");
            // No vertex array is left on.
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
         }
         setView(kViews[0]);
         return batch.getDepthOrderedCallCount() - depthBefore;
      }

      // "" when the pictures match, else where they first differ.
      static std::string pixelDifference(const std::vector<U8>& drawn, const std::vector<U8>& expected)
      {
         if (drawn.size() != expected.size())
            return "sizes differ";
         size_t differing = 0, first = drawn.size();
         for (size_t i = 0; i < drawn.size(); i++)
            if (drawn[i] != expected[i])
            {
               differing++;
               first = std::min(first, i);
            }
         if (!differing)
            return "";
         const size_t at = first / 4 * 4;
         return std::to_string(differing) + " bytes differ, the first at x " +
                std::to_string((first / 4) % kBatchViewSize) + ", y " + std::to_string((first / 4) / kBatchViewSize) +
                " (from the bottom): drawn " + std::to_string(drawn[at]) + " " + std::to_string(drawn[at + 1]) + " " +
                std::to_string(drawn[at + 2]) + ", one by one " + std::to_string(expected[at]) + " " +
                std::to_string(expected[at + 1]) + " " + std::to_string(expected[at + 2]);
      }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{kBatchViewSize, kBatchViewSize};
      simtest::ScopedResourceManager resources;
      k2dImageMapDatablock* nearest = nullptr;
      k2dImageMapDatablock* smooth = nullptr;
      k2dSceneGraph* graph = nullptr;
   };

   // A small fixed generator, so the scene is the same on every run.
   struct Lcg
   {
      U32 state = 7;
      U32 next(U32 range)
      {
         state = state * 1664525u + 1013904223u;
         return (state >> 8) % range;
      }
      F32 unit() { return F32(next(10000)) / 10000.0f; }
   };
}

TEST_F(QuadBatchTest, BatchedSceneMatchesDrawingOneByOne)
{
   static const S32 kBlends[][2] = {
      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {GL_ONE, GL_ONE},
      {GL_DST_COLOR, GL_ZERO},
      {GL_SRC_ALPHA, GL_ONE},
   };
   Lcg random;
   std::vector<k2dSceneObject*> objects;
   U32 sprites = 0, plains = 0;
   for (U32 i = 0; i < 160; i++)
   {
      // Distinct sort keys: the draw order within a layer is y order.
      const F32 x = F32(random.next(170)) - 5.0f;
      const F32 y = F32((i * 37) % 150) + 5.0f + F32(i) * 0.001f;
      k2dSceneObject* object;
      if (i % 23 == 11)
         object = makeObject<k2dBatchTestFlat>(graph, x, y);
      else if (i % 17 == 3)
      {
         object = makeObject<k2dBatchTestPlain>(graph, x, y);
         random.next(64);
         plains++;
      }
      else
      {
         k2dStaticSprite* sprite = makeObject<k2dStaticSprite>(graph, x, y);
         ASSERT_TRUE(sprite->setImageMap(i % 3 ? "BatchNearest" : "BatchSmooth", random.next(64)));
         object = sprite;
         sprites++;
      }
      object->setSize(Point2F(8.0f + F32(random.next(40)), 8.0f + F32(random.next(40))));
      object->setRotation(i % 4 ? F32(random.next(360)) + random.unit() : 0.0f);
      object->setFlipX(random.next(2) == 1);
      object->setFlipY(random.next(2) == 1);
      object->setLayer(random.next(4));
      object->setBlendingStatus(random.next(4) != 0);
      const S32* blend = kBlends[random.next(4)];
      object->setSrcBlendFactor(blend[0]);
      object->setDstBlendFactor(blend[1]);
      object->setBlendColour(ColorF(random.unit(), random.unit(), random.unit(), 0.3f + 0.7f * random.unit()));
      if (i == 40 || i == 90)
         object->setDebugOn(k2dSceneObject::DebugBoundingBox);
      object->updateSpatialConfig(true);
      object->mHasIntegrated = true;
      objects.push_back(object);
   }
   for (U32 layer = 0; layer < 4; layer++)
      graph->setLayerSortMode(layer, k2dSceneGraph::SortYAxis);

   // Sprites with blending off replace what is below: without an alpha test
   // they are drawn by depth.
   U32 calls = 0;
   EXPECT_GT(expectSameAsOneByOne(objects, &calls), 0u);
   // Runs break at every change of page or blend, but sprites in a row on one
   // page with one blend share a call.
   EXPECT_GT(calls, 0u);
   EXPECT_LT(calls, sprites + plains);
}

// A scene of untextured quads alone (the batch then sends no texture
// coordinates): opaque and translucent colours, blends on and off, layers.
TEST_F(QuadBatchTest, UntexturedSceneMatchesDrawingOneByOne)
{
   Lcg random;
   std::vector<k2dSceneObject*> objects;
   for (U32 i = 0; i < 60; i++)
   {
      const F32 x = F32(random.next(170)) - 5.0f;
      const F32 y = F32((i * 41) % 150) + 5.0f + F32(i) * 0.001f;
      k2dSceneObject* object = makeObject<k2dBatchTestPlain>(graph, x, y);
      object->setSize(Point2F(6.0f + F32(random.next(50)), 6.0f + F32(random.next(50))));
      object->setRotation(i % 3 ? F32(random.next(360)) : 0.0f);
      object->setLayer(random.next(3));
      object->setBlendingStatus(i % 5 != 0);
      object->setSrcBlendFactor(i % 7 ? GL_SRC_ALPHA : GL_ONE);
      object->setDstBlendFactor(i % 7 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
      object->setBlendColour(ColorF(random.unit(), random.unit(), random.unit(), i % 2 ? 1.0f : 0.5f));
      object->updateSpatialConfig(true);
      object->mHasIntegrated = true;
      objects.push_back(object);
   }
   for (U32 layer = 0; layer < 3; layer++)
      graph->setLayerSortMode(layer, k2dSceneGraph::SortYAxis);
   // Flat colours have no texels for the depth test to save: drawn in order.
   EXPECT_EQ(expectSameAsOneByOne(objects), 0u);
}

TEST_F(QuadBatchTest, OneRunPerPageAndBlendAndAFullStoreDrawsOnItsOwn)
{
   k2dQuadBatch batch;
   const Point2F corners[4] = {{0, 0}, {kBatchViewSize, 0}, {kBatchViewSize, kBatchViewSize}, {0, kBatchViewSize}};
   const k2dTextureArea& area = nearest->getClampedFrame(0).textureArea;
   const ColorF white(1, 1, 1, 1);
   const k2dQuadBatch::QuadState page0 = k2dQuadBatch::frameState(nearest, 0, false, GL_ONE, GL_ZERO);
   U32 other = 1;
   while (other < nearest->getFrameCount() &&
          nearest->getImageMapFrame(other).texturePage == nearest->getImageMapFrame(0).texturePage)
      other++;
   const k2dQuadBatch::QuadState page1 = k2dQuadBatch::frameState(nearest, other, false, GL_ONE, GL_ZERO);
   k2dQuadBatch::QuadState blended = page1;
   blended.blending = true;
   blended.srcFactor = GL_SRC_ALPHA;
   blended.dstFactor = GL_ONE;
   ASSERT_NE(page0.texture, page1.texture);

   // A batch that was never given a quad draws nothing (it holds no store
   // until the first quad).
   batch.flush(true);
   batch.flush(false);
   EXPECT_EQ(batch.getDrawCallCount(), 0u);
   EXPECT_TRUE(batch.isEmpty());

   // Factors do not matter while blending is off; a page or a blend change
   // starts a run; a return to earlier state starts another.
   k2dQuadBatch::QuadState otherFactors = page0;
   otherFactors.srcFactor = GL_DST_COLOR;
   for (const k2dQuadBatch::QuadState& s : {page0, otherFactors, page1, page1, blended, page0})
      batch.addQuad(s, corners, area, white);
   EXPECT_EQ(batch.getQuadCount(), 6u);
   EXPECT_EQ(batch.getRunCount(), 4u);
   batch.flush(true);
   EXPECT_EQ(batch.getDrawCallCount(), 4u);
   EXPECT_TRUE(batch.isEmpty());
   EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

   // More quads than the store holds: the full store is drawn as it fills,
   // and the rest at the flush.
   for (U32 i = 0; i < k2dQuadBatch::MaxQuadsPerDraw + 10; i++)
      batch.addQuad(page0, corners, area, white);
   EXPECT_EQ(batch.getQuadCount(), 10u);
   EXPECT_EQ(batch.getDrawCallCount(), 5u);
   batch.flush(true);
   EXPECT_EQ(batch.getDrawCallCount(), 6u);
   // An empty flush draws nothing.
   batch.flush(true);
   EXPECT_EQ(batch.getDrawCallCount(), 6u);
}

// Sprites of a page without transparency, in colours of full alpha and
// blended so that alpha 1 replaces what lies below, are drawn with blending
// off; the picture is still that of drawing them one by one blended, over a
// background of translucent sprites, beside opaque sprites whose colour or
// blend keeps blending on.
TEST_F(QuadBatchTest, OpaqueSpritesDrawUnblendedWithTheSamePixels)
{
   offscreen::writePng("game/solid.png", 64, 64, [](U32 x, U32 y) {
      return ColorI(U8(40 * (x / 16) + 30), U8(4 * y), U8(x % 16 == y % 16 ? 250 : 60), 255);
   });
   Con::evalString("datablock k2dImageMapDatablock(BatchSolid) { imageName = \"game/solid\"; "
                   "cellWidth = 16; cellHeight = 16; filterMode = SMOOTH; filterPad = 1; };");
   k2dImageMapDatablock* solid = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject("BatchSolid"));
   ASSERT_TRUE(solid);
   const k2dQuadBatch::QuadState solidState =
      k2dQuadBatch::frameState(solid, 0, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   ASSERT_TRUE(solidState.opaque);
   EXPECT_FALSE(k2dQuadBatch::frameState(smooth, 0, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).opaque);

   struct Case
   {
      S32 src, dst;
      F32 alpha;
      bool blends;   // whether the batch keeps blending on
   };
   static const Case kCases[] = {
      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 1.0f, false},
      {GL_ONE, GL_ZERO, 1.0f, false},
      {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 1.0f, false},
      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0.6f, true},
      {GL_SRC_ALPHA, GL_ONE, 1.0f, true},
      {GL_DST_COLOR, GL_ZERO, 1.0f, true},
   };
   Lcg random;
   std::vector<k2dSceneObject*> objects;
   for (U32 i = 0; i < 120; i++)
   {
      const bool background = i < 40;
      k2dStaticSprite* sprite =
         makeObject<k2dStaticSprite>(graph, F32(random.next(170)) - 5.0f, F32((i * 37) % 150) + 5.0f + F32(i) * 0.001f);
      ASSERT_TRUE(sprite->setImageMap(background ? "BatchSmooth" : "BatchSolid", random.next(16)));
      sprite->setSize(Point2F(10.0f + F32(random.next(40)), 10.0f + F32(random.next(40))));
      sprite->setRotation(i % 3 ? F32(random.next(360)) + random.unit() : 0.0f);
      sprite->setFlipX(random.next(2) == 1);
      sprite->setLayer(background ? 1 : 0);
      const Case& c = kCases[i % 6];
      sprite->setSrcBlendFactor(c.src);
      sprite->setDstBlendFactor(c.dst);
      sprite->setBlendColour(ColorF(random.unit(), random.unit(), random.unit(), background ? 0.5f : c.alpha));
      sprite->updateSpatialConfig(true);
      sprite->mHasIntegrated = true;
      objects.push_back(sprite);
   }
   graph->setLayerSortMode(0, k2dSceneGraph::SortYAxis);
   graph->setLayerSortMode(1, k2dSceneGraph::SortYAxis);

   EXPECT_GT(expectSameAsOneByOne(objects), 0u);

   // The blend a batch leaves on is that of its last run.
   const Point2F corners[4] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
   for (const Case& c : kCases)
   {
      k2dQuadBatch batch;
      batch.addQuad(k2dQuadBatch::frameState(solid, 0, true, c.src, c.dst), corners,
                    solid->getClampedFrame(0).textureArea, ColorF(1, 1, 1, c.alpha));
      batch.flush(true);
      EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blends) << c.src << " " << c.dst << " " << c.alpha;
   }
   k2dSceneObject::resetBlendState();
}

// More overlapping quads with blending off than the store holds, in several
// colours (and frames of one page, when textured), in the scene window's
// depth range: textured, each full store is drawn by depth on its own;
// flat, the quads go to GL in halves of the store as they come, in order.
// Either way the picture is that of drawing the quads one by one in
// immediate mode.
TEST_F(QuadBatchTest, FullStoresOfOverlappingQuadsDrawAsInOrder)
{
   setView({0.0f, 32.0f, false});
   const U32 count = k2dQuadBatch::MaxQuadsPerDraw * 2 + 300;
   struct Quad
   {
      Point2F corners[4];
      U32 frame;
      ColorF colour;
   };
   std::vector<Quad> quads;
   Lcg random;
   for (U32 i = 0; i < count; i++)
   {
      const F32 x = F32(random.next(kBatchViewSize)) - 20.0f, y = F32(random.next(kBatchViewSize)) - 20.0f;
      const F32 w = 4.0f + F32(random.next(60)), h = 4.0f + F32(random.next(60));
      U32 frame = random.next(4);
      while (nearest->getImageMapFrame(frame).texturePage != nearest->getImageMapFrame(0).texturePage)
         frame = (frame + 1) % 4;
      const ColorF colour = i % 7 ? ColorF(1, 1, 1, 1) : ColorF(random.unit(), random.unit(), random.unit(), 1);
      quads.push_back({{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, frame, colour});
   }

   struct Case
   {
      bool textured;
      U32 calls, byDepth;   // the batch's draw calls, and how many by depth
      U32 leftAfterEarlyDraw;   // quads in the batch after EarlyDrawQuads + 1 are added
   };
   const Case cases[] = {
      {true, 3, 3, k2dQuadBatch::EarlyDrawQuads + 1},
      {false, 5, 0, 1},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.textured ? "textured" : "flat");
      const k2dQuadBatch::QuadState state = c.textured
                                               ? k2dQuadBatch::frameState(nearest, 0, false, GL_ONE, GL_ZERO)
                                               : k2dQuadBatch::QuadState{false, 0, false, GL_ONE, GL_ZERO, true};
      clear();
      if (c.textured)
         glEnable(GL_TEXTURE_2D);
      for (const Quad& q : quads)
      {
         const k2dTextureArea& area = nearest->getClampedFrame(q.frame).textureArea;
         if (c.textured)
         {
            nearest->bindImageMapFrameArea(q.frame);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         }
         glColor4f(q.colour.red, q.colour.green, q.colour.blue, q.colour.alpha);
         glBegin(GL_QUADS);
         glTexCoord2f(area.x0, area.y0);
         glVertex2f(q.corners[0].x, q.corners[0].y);
         glTexCoord2f(area.x1, area.y0);
         glVertex2f(q.corners[1].x, q.corners[1].y);
         glTexCoord2f(area.x1, area.y1);
         glVertex2f(q.corners[2].x, q.corners[2].y);
         glTexCoord2f(area.x0, area.y1);
         glVertex2f(q.corners[3].x, q.corners[3].y);
         glEnd();
      }
      glDisable(GL_TEXTURE_2D);
      const std::vector<U8> expected = readBack();

      k2dQuadBatch batch;
      clear();
      for (U32 i = 0; i < count; i++)
      {
         batch.addQuad(state, quads[i].corners, nearest->getClampedFrame(quads[i].frame).textureArea,
                       quads[i].colour);
         if (i == k2dQuadBatch::EarlyDrawQuads)
         {
            EXPECT_EQ(batch.getQuadCount(), c.leftAfterEarlyDraw);
         }
      }
      batch.flush(true);
      EXPECT_EQ(pixelDifference(readBack(), expected), "");
      EXPECT_EQ(batch.getDrawCallCount(), c.calls);
      EXPECT_EQ(batch.getDepthOrderedCallCount(), c.byDepth);
      EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
   }
   setView({-1.0f, 1.0f, false});
}
