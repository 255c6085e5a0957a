// A scene of mixed 2D objects, each drawing its own way (batched sprite
// quads, a vector shape with its own matrix, a scroller changing its
// texture's wrap, a tile layer, debug overlays), draws the same picture as
// each object drawn alone: nothing queued before an object that changes GL
// state is drawn under that object's state.
#include "unit/K2D/k2dDrawFixture.h"

#include "K2D/k2dScroller.h"
#include "K2D/k2dShapeVector.h"
#include "K2D/k2dStaticSprite.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"

#include <vector>

namespace
{
   using k2ddraw::DrawFixture;

   // Four 16 x 16 frames in a row: red, green, blue and yellow.
   ColorI mixedFrameColour(U32 x, U32)
   {
      static const ColorI colours[4] = {ColorI(220, 30, 30, 255), ColorI(30, 200, 40, 255),
                                        ColorI(40, 60, 230, 255), ColorI(230, 220, 20, 255)};
      return colours[(x / 16) % 4];
   }

   std::vector<U8> readMixedFrame()
   {
      std::vector<U8> pixels(size_t(k2ddraw::kSize) * k2ddraw::kSize * 4);
      glReadPixels(0, 0, k2ddraw::kSize, k2ddraw::kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      return pixels;
   }

   bool mixedPixelIsBlack(const std::vector<U8>& frame, size_t i)
   {
      return frame[i] < 4 && frame[i + 1] < 4 && frame[i + 2] < 4;
   }

   using MixedSceneTest = DrawFixture;
}

TEST_F(MixedSceneTest, K2DMixedObjectsDrawAsEachAlone)
{
   writePng("game/mixedframes.png", 64, 16, mixedFrameColour);
   ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "MixedFrames",
                                             "imageName = \"game/mixedframes\"; cellWidth = 16; cellHeight = 16; "
                                             "filterMode = NONE;"));
   // A scroller repeats a whole picture.
   ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "MixedStrip",
                                             "imageName = \"game/mixedframes\"; imageMode = FULL; "
                                             "filterMode = NONE;"));
   auto place = [&](k2dSceneObject* object, F32 x, F32 y, F32 size, S32 layer) {
      object->setSize(Point2F(size, size));
      object->setPosition(Point2F(x, y));
      object->setLayer(layer);
      graph->addToScene(object);
      object->updateSpatialConfig(true);
      object->mHasIntegrated = true;
   };

   // Far to near: a sprite, then a turned vector shape, a scroller, a tile
   // layer and a second sprite with its bounding-box overlay, all apart.
   k2dStaticSprite* farSprite = simtest::make<k2dStaticSprite>();
   ASSERT_TRUE(farSprite->setImageMap("MixedFrames", 0));
   place(farSprite, 12, 12, 16, 5);

   k2dShapeVector* shape = simtest::make<k2dShapeVector>();
   ASSERT_TRUE(shape->setPolyPrimitive(4));
   shape->setFillMode(true);
   ASSERT_TRUE(shape->setFillColourString("1 0 1"));
   ASSERT_TRUE(shape->setLineColourString("1 1 1"));
   place(shape, 46, 14, 12, 4);
   shape->setRotation(30);
   shape->updateSpatialConfig(true);

   k2dScroller* scroller = simtest::make<k2dScroller>();
   ASSERT_TRUE(scroller->setImageMap("MixedStrip"));
   scroller->setRepeat(2, 1);
   place(scroller, 14, 48, 20, 3);

   k2dTileMap* map = simtest::make<k2dTileMap>();
   graph->addToScene(map);
   k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(2, 2, 8, 8))));
   ASSERT_TRUE(layer);
   for (U32 i = 0; i < 4; i++)
      ASSERT_TRUE(layer->setStaticTile(i % 2, i / 2, "MixedFrames", i));
   place(layer, 48, 48, 16, 2);

   k2dStaticSprite* nearSprite = simtest::make<k2dStaticSprite>();
   ASSERT_TRUE(nearSprite->setImageMap("MixedFrames", 2));
   place(nearSprite, 34, 30, 8, 1);
   nearSprite->setDebugOn(k2dSceneObject::DebugBoundingBox);

   const std::vector<k2dSceneObject*> objects = {farSprite, shape, scroller, layer, nearSprite};
   draw();
   const std::vector<U8> mixed = readMixedFrame();

   // Each object alone; the pictures do not overlap, so together they give
   // the mixed picture.
   std::vector<U8> expected(mixed.size(), 0);
   for (k2dSceneObject* alone : objects)
   {
      for (k2dSceneObject* object : objects)
         object->setVisible(object == alone);
      draw();
      const std::vector<U8> picture = readMixedFrame();
      for (size_t i = 0; i < picture.size(); i += 4)
         if (!mixedPixelIsBlack(picture, i))
         {
            ASSERT_TRUE(mixedPixelIsBlack(expected, i)) << "objects overlap at pixel " << i / 4;
            for (size_t c = 0; c < 3; c++)
               expected[i + c] = picture[i + c];
         }
   }
   U32 differing = 0, firstDifference = 0;
   for (size_t i = 0; i < mixed.size(); i += 4)
      for (size_t c = 0; c < 3; c++)
         if (std::abs(int(mixed[i + c]) - int(expected[i + c])) > 3)
         {
            if (differing++ == 0)
               firstDifference = U32(i / 4);
            break;
         }
   EXPECT_EQ(differing, 0u) << "first at (" << firstDifference % k2ddraw::kSize << ", "
                            << k2ddraw::kSize - 1 - firstDifference / k2ddraw::kSize << ")";
   // Each object drew where it stands.
   for (k2dSceneObject* object : objects)
      object->setVisible(true);
   draw();
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(12, 12), 220, 30, 30)) << k2ddraw::worldPixel(12, 12);
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(46, 14), 255, 0, 255)) << k2ddraw::worldPixel(46, 14);
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(34, 30), 40, 60, 230)) << k2ddraw::worldPixel(34, 30);
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(44, 44), 220, 30, 30)) << k2ddraw::worldPixel(44, 44);
   EXPECT_TRUE(k2ddraw::nearPixel(k2ddraw::worldPixel(52, 52), 230, 220, 20)) << k2ddraw::worldPixel(52, 52);
}
