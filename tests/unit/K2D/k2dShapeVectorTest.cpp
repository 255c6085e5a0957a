// Vector shapes: regular and custom polygons, scales and colours with their
// refusals, fill and outline on screen, and the stream part (colours in 8
// bits) through a scene file.
#include "unit/K2D/k2dDrawFixture.h"

#include "K2D/k2dShapeVector.h"
#include "core/memStream.h"

#include <cstring>
#include <vector>

using namespace k2ddraw;

namespace
{
   using ShapeTest = DrawFixture;

   // A standard vector can be compared and printed by the test macros directly.
   std::vector<Point2F> points(const Vector<Point2F>& list)
   {
      return std::vector<Point2F>(list.begin(), list.end());
   }

   // The sizes are compared first and a mismatch returns, so the loop does not index past a
   // shorter list. That return leaves only this helper, and the calling test goes on.
   void expectPoints(const Vector<Point2F>& list, const std::vector<Point2F>& expected, const char* what)
   {
      ASSERT_EQ(list.size(), expected.size()) << what;
      for (size_t i = 0; i < expected.size(); i++)
      {
         EXPECT_NEAR(list[U32(i)].x, expected[i].x, 1e-5) << what << " " << i;
         EXPECT_NEAR(list[U32(i)].y, expected[i].y, 1e-5) << what << " " << i;
      }
   }
}

TEST_F(ShapeTest, PolygonsScalesAndColours)
{
   k2dShapeVector* shape = makeCovering<k2dShapeVector>();
   shape->setSize(Point2F(20, 10));
   contest::CapturedOutput out;

   // Three corners on the unit circle, 120 degrees apart, starting at (-1, 0); 0.8660254 is the
   // sine of 60 degrees.
   simtest::callMethod(shape, "setPolyPrimitive", {"3"});
   expectPoints(shape->getPolygonBasis(), {{-1, 0}, {0.5f, -0.8660254f}, {0.5f, 0.8660254f}}, "triangle");
   // A single vertex is allowed and sits at the origin.
   simtest::callMethod(shape, "setPolyPrimitive", {"1"});
   expectPoints(shape->getPolygonBasis(), {{0, 0}}, "point");
   simtest::callMethod(shape, "setPolyPrimitive", {"0"});
   EXPECT_TRUE(out.saw("k2dShapeVector::setPolyPrimitive() - Vertex count must be greater than zero!"));
   // Read as unsigned, -1 is 4294967295, so it meets the upper limit of 4096 and not the check for
   // zero.
   simtest::callMethod(shape, "setPolyPrimitive", {"-1"});
   EXPECT_TRUE(out.saw("k2dShapeVector::setPolyPrimitive() - Vertex count cannot be more than 4096!"));
   // Both refusals leave the single point from before.
   EXPECT_EQ(shape->getPolygonBasis().size(), 1u);

   // The local polygon follows basis, scale and size at once.
   simtest::callMethod(shape, "setPolyPrimitive", {"4"});
   simtest::callMethod(shape, "setPolyScale", {"0.5 1"});
   // Each coordinate is basis times scale times half the size: x is 1 * 0.5 * 10 = 5, and y is 1 *
   // 1 * 5 = 5. The square's basis has its corners at -1 and +1, not on the unit circle.
   expectPoints(shape->getLocalPolygon(), {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, "scaled square");
   shape->setSize(Point2F(40, 10));
   // Only the width doubled, so x becomes 1 * 0.5 * 20 = 10 with no new call for the polygon.
   expectPoints(shape->getLocalPolygon(), {{-10, -5}, {10, -5}, {10, 5}, {-10, 5}}, "resized square");

   // A single number stands for both axes, which is why the message for "1.5" shows it twice. A
   // refused scale leaves the earlier 0.5 and 1 in place.
   struct ScaleCase
   {
      const char* text;
      const char* warning;
   } scales[] = {
      {"0 1", "k2dShapeVector::setPolyScale() - Polygon Scales must be greater than zero! '0.000000,1.000000'."},
      {"1.5", "k2dShapeVector::setPolyScale() - Polygon Scales cannot be greater than one! '1.500000,1.500000'."},
      {"", "k2dShapeVector::setPolyScale() - Invalid number of parameters!"},
   };
   for (const ScaleCase& c : scales)
   {
      out.clear();
      simtest::callMethod(shape, "setPolyScale", {c.text});
      EXPECT_TRUE(out.saw(c.warning)) << c.text;
      EXPECT_EQ(shape->getPolyScale(), Point2F(0.5f, 1.0f)) << c.text;
   }
   simtest::callMethod(shape, "setPolyScale", {"1"});
   EXPECT_EQ(shape->getPolyScale(), Point2F(1.0f, 1.0f));

   // Three vertices need six numbers. The range check reports the whole pair, even when just one
   // of its numbers is outside -1 to +1.
   struct CustomCase
   {
      const char* count;
      const char* text;
      const char* warning;
   } customs[] = {
      {"3", "0 0 1 1 -1", "k2dShapeVector::setPolyCustom() - Invalid Custom Polygon Items '5'; expected '6'!"},
      {"3", "0 0 1.01 1 -1 1",
       "k2dShapeVector::setPolyCustom() - Invalid Polygon Coordinate range; Must be -1 to +1! '(1.010000,1.000000)'"},
      {"0", "", "k2dShapeVector::setPolyCustom() - Vertex count must be greater than zero!"},
   };
   for (const CustomCase& c : customs)
   {
      out.clear();
      simtest::callMethod(shape, "setPolyCustom", {c.count, c.text});
      EXPECT_TRUE(out.saw(c.warning)) << c.text;
      // The four corners of the square remain after each refusal.
      EXPECT_EQ(shape->getPolygonBasis().size(), 4u) << c.text;
   }
   simtest::callMethod(shape, "setPolyCustom", {"3", "-1 -1 1 -1 0 1"});
   expectPoints(shape->getPolygonBasis(), {{-1, -1}, {1, -1}, {0, 1}}, "custom");

   // Colours: three or four units; the fill and line colours are apart.
   simtest::callMethod(shape, "setLineColour", {"1 0 0"});
   // With three numbers the alpha becomes 1.
   EXPECT_EQ(shape->getLineColour(), ColorF(1, 0, 0, 1));
   out.clear();
   // The other spelling reaches the same code, as its message shows. A refused text leaves the
   // colour alone.
   simtest::callMethod(shape, "setLineColor", {"1 0"});
   EXPECT_TRUE(out.saw("k2dShapeVector::setLineColourString() - Invalid Number of Elements! (1 0)"));
   EXPECT_EQ(shape->getLineColour(), ColorF(1, 0, 0, 1));
   simtest::callMethod(shape, "setFillColour", {"0 1 0 0.5"});
   EXPECT_EQ(shape->getFillColour(), ColorF(0, 1, 0, 0.5f));
   simtest::callMethod(shape, "setFillColor", {"0 0 1"});
   // The alpha methods change only the fourth channel, and fill and line each keep their own
   // value.
   simtest::callMethod(shape, "setFillAlpha", {"0.25"});
   simtest::callMethod(shape, "setLineAlpha", {"0.75"});
   EXPECT_EQ(shape->getFillColour(), ColorF(0, 0, 1, 0.25f));
   EXPECT_EQ(shape->getLineColour(), ColorF(1, 0, 0, 0.75f));
}

TEST_F(ShapeTest, FillAndOutlineOnScreen)
{
   k2dShapeVector* shape = makeCovering<k2dShapeVector>();
   shape->setSize(Point2F(40, 40));
   // Before any polygon is set, the object draws nothing.
   draw();
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), 0, 0, 0));
   ASSERT_TRUE(shape->setPolyPrimitive(4));
   ASSERT_TRUE(shape->setLineColourString("1 0 0"));
   ASSERT_TRUE(shape->setFillColourString("0 0 1"));

   // Outline only: the square's edges at 12 and 52, nothing inside.
   draw();
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), 0, 0, 0));
   // An edge lying exactly between two pixel rows may be drawn on either one, so both are
   // accepted.
   EXPECT_TRUE(nearPixel(worldPixel(32, 12), 255, 0, 0) || nearPixel(worldPixel(32, 11), 255, 0, 0));
   // Filled: the interior in the fill colour, the outline drawn over it.
   shape->setFillMode(true);
   draw();
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), 0, 0, 255)) << worldPixel(32, 32);
   EXPECT_TRUE(nearPixel(worldPixel(4, 4), 0, 0, 0));
   // Turned 45 degrees, the corner region is left out.
   shape->setRotation(45);
   // Applies the rotation now, as no scene step runs before the next draw.
   shape->updateSpatialConfig(true);
   draw();
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), 0, 0, 255));
   // Turned by 45 degrees, the square reaches 20 * 1.414 = 28.3 from its centre along each axis.
   // (15, 15) is 17 + 17 = 34 away when both distances are added, so it is outside, though the
   // upright square covered it. (32, 8) is 24 away and now inside.
   EXPECT_TRUE(nearPixel(worldPixel(15, 15), 0, 0, 0)) << worldPixel(15, 15);
   EXPECT_TRUE(nearPixel(worldPixel(32, 8), 0, 0, 255)) << worldPixel(32, 8);
}

TEST_F(ShapeTest, StreamPartAndSceneFile)
{
   k2dShapeVector* shape = makeCovering<k2dShapeVector>();
   ASSERT_TRUE(shape->setPolyCustom(3, "-1 -1 1 -1 0 1"));
   ASSERT_TRUE(shape->setPolyScale(0.5f, 0.25f));
   shape->setFillMode(true);
   ASSERT_TRUE(shape->setFillColourString("0.3 0.6 0.9 1"));
   ASSERT_TRUE(shape->setLineColourString("1 0.5 0"));

   std::vector<U8> buffer(64 << 10);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   // Ids from the scene's counter: a fixed one could be the id a later save of the scene takes.
   const U32 saveId = graph->nextSerialiseId();
   ASSERT_TRUE(shape->saveStream(out, saveId, 1));
   const U32 written = out.tell();
   // The tag, then the numbers 1 and 3 with the low byte first; 3 is the vertex count.
   const U8 head[] = {'2', 'D', 'S', 'V', 1, 0, 0, 0, 3, 0, 0, 0};
   // This part comes last in the stream, so its start is counted back from the end. The 53 bytes
   // include 8 for the tag and the number after it, 4 for the count and 24 for three points of two
   // floats.
   const U32 bodyStart = written - (8 + 4 + 4 + 4 + 1 + 8 + 24);
   EXPECT_EQ(std::memcmp(buffer.data() + bodyStart, head, sizeof(head)), 0);

   k2dShapeVector* copy = makeCovering<k2dShapeVector>();
   Vector<k2dSceneObject*> references;
   MemStream in(written, buffer.data(), true, false);
   ASSERT_TRUE(copy->loadStream(in, graph, references, false));
   // Exact equality, since the points are stored as floats and lose nothing.
   EXPECT_EQ(points(copy->getPolygonBasis()), points(shape->getPolygonBasis()));
   EXPECT_EQ(copy->getPolyScale(), Point2F(0.5f, 0.25f));
   EXPECT_TRUE(copy->getFillMode());
   // Colours come back in 8 bits.
   const ColorF fill = copy->getFillColour();
   // Rounded to the nearest step: 0.3 * 255 = 76.5 gives 77, 0.9 * 255 = 229.5 gives 230, and 0.5
   // * 255 = 127.5 gives 128.
   EXPECT_FLOAT_EQ(fill.red, 77.0f / 255.0f);
   EXPECT_FLOAT_EQ(fill.green, 153.0f / 255.0f);
   EXPECT_FLOAT_EQ(fill.blue, 230.0f / 255.0f);
   EXPECT_FLOAT_EQ(copy->getLineColour().green, 128.0f / 255.0f);
   // Loading also rebuilds the local polygon. With a half size of 32, x is 1 * 0.5 * 32 = 16 and y
   // is 1 * 0.25 * 32 = 8.
   expectPoints(copy->getLocalPolygon(), {{-16, -8}, {16, -8}, {0, 8}}, "loaded");

   // A count larger than the stream holds fails before allocating.
   std::vector<U8> huge(buffer.begin(), buffer.begin() + written);
   // The lowest and highest bytes of the count turn 3 into 0x7F0000FF, over two thousand million
   // points, while the stream still holds three.
   huge[bodyStart + 8] = 0xFF;
   huge[bodyStart + 11] = 0x7F;
   MemStream hugeIn(written, huge.data(), true, false);
   EXPECT_FALSE(makeCovering<k2dShapeVector>()->loadStream(hugeIn, graph, references, false));

   ASSERT_TRUE(graph->saveScene("scene/shape.scn"));
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   // Removes what a new scene starts with, so it is not saved along with the loaded objects.
   if (k2dSceneObject* map = second->firstObject())
      second->removeFromScene(map);
   ASSERT_TRUE(second->loadScene("scene/shape.scn"));
   ASSERT_TRUE(second->saveScene("scene/again.scn"));
   // Loading and saving again must give the same bytes. Colours do not drift either, because a
   // value already rounded to 8 bits rounds to itself.
   EXPECT_EQ(testutil::readFile("scene/again.scn"), testutil::readFile("scene/shape.scn"));
}
