// Scrollers: repeats, speeds and positions with their refusals and script
// forms, the image panning on screen through real scene steps, the wrap
// mode per axis, a deleted image map, and the stream part through a scene
// file.
#include "unit/K2D/k2dDrawFixture.h"

#include "K2D/k2dScroller.h"
#include "core/memStream.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace k2ddraw;

namespace
{
   // A 64 x 64 image whose red rises by 4 per texel column and whose green
   // marks the top and bottom halves.
   ColorI rampColour(U32 x, U32 y)
   {
      return ColorI(U8(x * 4), y < 32 ? 40 : 160, 0, 255);
   }

   // A 300 x 200 picture (its page is 512 x 256): red rises along x, green
   // along y, blue is always 0 and alpha full, so that no texel of the
   // picture, nor any blend of them, looks like the page around it or like
   // a blue background.
   ColorI oddColour(U32 x, U32 y)
   {
      return ColorI(U8(40 + x * 2 / 3), U8(40 + y), 0, 255);
   }

   struct ScrollerTest : DrawFixture
   {
      void SetUp() override
      {
         DrawFixture::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         writePng("game/ramp.png", 64, 64, rampColour);
         ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "Ramp",
                                                   "imageName = \"game/ramp\"; imageMode = FULL; filterMode = NONE;"));
      }
   };
}

TEST_F(ScrollerTest, SettingsAndScriptForms)
{
   k2dScroller* scroller = makeCovering<k2dScroller>();
   scroller->setSize(Point2F(100, 50));
   contest::CapturedOutput out;

   struct RepeatCase
   {
      F32 x, y;
      bool warns;
      F32 storedX, storedY;
   } repeats[] = {{0, 2, true, 0.0001f, 2}, {-3, 1, true, 0.0001f, 1}, {2, 0.00005f, true, 2, 0.0001f},
                  {2, 3, false, 2, 3}};
   for (const RepeatCase& c : repeats)
   {
      out.clear();
      scroller->setRepeat(c.x, c.y);
      EXPECT_EQ(out.saw("k2dScroller::setRepeat() - Repeats must be greater than zero!"), c.warns) << c.x;
      EXPECT_FLOAT_EQ(scroller->getRepeatX(), c.storedX);
      EXPECT_FLOAT_EQ(scroller->getRepeatY(), c.storedY);
   }

   // Pairs come as one argument of two units or two arguments of one.
   struct Form
   {
      const char* method;
      std::vector<std::string> args;
      const char* warning;
   } forms[] = {
      {"setRepeat", {"2 3"}, nullptr},
      {"setRepeat", {"4"}, "k2dScroller::setRepeat() - Invalid number of parameters!"},
      {"setRepeat", {"4 5", "6"}, "k2dScroller::setRepeat() - Invalid number of parameters!"},
      {"setScroll", {"1 2 3"}, "k2dScroller::setScroll() - Invalid number of parameters!"},
      {"setScrollPosition", {"1"}, "k2dScroller::setScrollPosition() - Invalid number of parameters!"},
   };
   for (const Form& f : forms)
   {
      out.clear();
      simtest::callMethod(scroller, f.method, f.args);
      if (f.warning)
         EXPECT_TRUE(out.saw(f.warning)) << f.method;
      else
         EXPECT_TRUE(out.messages().empty()) << f.method;
      EXPECT_FLOAT_EQ(scroller->getRepeatX(), 2.0f);
      EXPECT_FLOAT_EQ(scroller->getRepeatY(), 3.0f);
   }
   simtest::callMethod(scroller, "setScroll", {"-7", "8"});
   EXPECT_EQ(simtest::callMethod(scroller, "getScrollX"), "-7");
   EXPECT_EQ(simtest::callMethod(scroller, "getScrollY"), "8");

   // Polar speeds: 0 points to -y, 90 to +x, and angles wrap.
   struct Polar
   {
      F32 angle;
      F32 x, y;
   } polars[] = {{90, 10, 0}, {0, 0, -10}, {450, 10, 0}, {180, 0, 10}};
   for (const Polar& p : polars)
   {
      scroller->setScrollPolar(p.angle, 10);
      EXPECT_NEAR(scroller->getScrollX(), p.x, 1e-4) << p.angle;
      EXPECT_NEAR(scroller->getScrollY(), p.y, 1e-4) << p.angle;
   }

   // Positions go in as world units and read back in repeats.
   scroller->setRepeat(2, 1);
   simtest::callMethod(scroller, "setScrollPosition", {"25", "10"});
   EXPECT_EQ(simtest::callMethod(scroller, "getScrollPositionX"), "0.5");
   EXPECT_FLOAT_EQ(scroller->getScrollPositionY(), 0.2f);
   simtest::callMethod(scroller, "setScrollPositionX", {"75"});
   EXPECT_FLOAT_EQ(scroller->getScrollPositionX(), 0.5f);
   EXPECT_FLOAT_EQ(scroller->getScrollPositionY(), 0.2f);
   const std::string id = simtest::idOf(scroller);
   Con::evalString((id + ".scrollPositionY = 25; " + id + ".repeatX = 4;").c_str());
   EXPECT_FLOAT_EQ(scroller->getScrollPositionY(), 0.5f);
   EXPECT_EQ(Con::evalString(("return " + id + ".repeatX;").c_str()), std::string("4"));

   // Only FULL image maps are taken; a refusal keeps the old one.
   writePng("game/cells.png", 64, 64, rampColour);
   ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "Cells",
                                             "imageName = \"game/cells\"; cellWidth = 32; cellHeight = 32;"));
   EXPECT_TRUE(scroller->setImageMap("Ramp"));
   out.clear();
   simtest::callMethod(scroller, "setImageMap", {"Cells"});
   EXPECT_TRUE(out.saw("k2dScroller::setImageMap() - k2dImageMapDatablock datablock *must* be in FULL mode! (Cells)"));
   simtest::callMethod(scroller, "setImageMap", {"Nothing"});
   EXPECT_TRUE(out.saw("k2dScroller::setImageMap() - Invalid k2dImageMapDatablock datablock (Nothing)"));
   EXPECT_EQ(simtest::callMethod(scroller, "getImageMap"), "Ramp");
}

TEST_F(ScrollerTest, PansTheImageOnScreen)
{
   k2dScroller* scroller = makeCovering<k2dScroller>();
   ASSERT_TRUE(scroller->setImageMap("Ramp"));
   EXPECT_TRUE(scroller->getClampX());
   EXPECT_TRUE(scroller->getClampY());
   draw();
   std::vector<int> before;
   for (int x = 0; x < 64; x++)
      before.push_back(worldPixel(x, 10).r);
   EXPECT_NEAR(before[5], 20, 3);

   // 1 s at 10 units per second in steps of a sixtieth moves the image ten
   // units to the left: what showed at x + 10 shows at x.
   scroller->setScroll(10, 0);
   EXPECT_FALSE(scroller->getClampX());
   for (int i = 0; i < 60; i++)
      graph->integrateStep(1.0f / 60.0f, nullptr);
   EXPECT_NEAR(scroller->getScrollPositionX(), 10.0f / 64.0f, 1e-4);
   draw();
   for (int x : {0, 20, 40, 53})
      EXPECT_NEAR(worldPixel(x, 10).r, before[x + 10], 4) << x;
   // The image wraps in from the right.
   EXPECT_NEAR(worldPixel(60, 10).r, before[6], 4);
   EXPECT_TRUE(nearPixel(worldPixel(20, 50), before[30], 160, 0, 4));

   // Two repeats show the image twice at half width; a negative speed runs
   // the position below zero but above -1.
   scroller->setScroll(-96, 0);
   scroller->setRepeat(2, 1);
   scroller->setScrollPosition(0, 0);
   draw();
   EXPECT_NEAR(worldPixel(4, 10).r, 32, 5);
   EXPECT_NEAR(worldPixel(36, 10).r, 32, 5);
   for (int i = 0; i < 1000; i++)
   {
      graph->integrateStep(1.0f / 60.0f, nullptr);
      ASSERT_LE(scroller->getScrollPositionX(), 0.0f);
      ASSERT_GT(scroller->getScrollPositionX(), -1.0f);
   }

   // Without its image map it neither draws nor moves, velocity or not.
   scroller->getPhysics().setLinearVelocity(k2dVector(5, 0));
   Con::evalString("Ramp.delete();");
   const F32 position = scroller->getScrollPositionX();
   const Point2F at = scroller->getPosition();
   for (int i = 0; i < 30; i++)
      graph->integrateStep(1.0f / 60.0f, nullptr);
   EXPECT_EQ(scroller->getScrollPositionX(), position);
   EXPECT_EQ(scroller->getPosition(), at);
   draw();
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), 0, 0, 0));
   EXPECT_EQ(simtest::callMethod(scroller, "getImageMap"), "");
   EXPECT_STREQ(scroller->getAcceptedImageMap(), "Ramp");
}

TEST_F(ScrollerTest, StreamPartAndSceneFile)
{
   k2dScroller* scroller = makeCovering<k2dScroller>();
   ASSERT_TRUE(scroller->setImageMap("Ramp"));
   scroller->setRepeat(2, 3);
   scroller->setScroll(-4, 5);
   scroller->setScrollPosition(10, 10);

   std::vector<U8> buffer(64 << 10);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   // Ids from the scene's counter: a fixed one could be the id a later save of the scene takes.
   const U32 saveId = graph->nextSerialiseId();
   ASSERT_TRUE(scroller->saveStream(out, saveId, 1));
   const U32 written = out.tell();
   ASSERT_TRUE(scroller->saveStream(out, saveId, 1));
   EXPECT_EQ(out.tell(), written);
   std::vector<U8> tail = {'2', 'D', 'S', 'C', 4, 0, 0, 0};
   for (F32 v : {2.0f, 3.0f, -4.0f, 5.0f})
   {
      U8 bytes[4];
      std::memcpy(bytes, &v, 4);
      tail.insert(tail.end(), bytes, bytes + 4);
   }
   const U8 name[] = {1, 4, 'R', 'a', 'm', 'p'};
   tail.insert(tail.end(), name, name + sizeof(name));
   EXPECT_EQ(std::memcmp(buffer.data() + written - tail.size(), tail.data(), tail.size()), 0);

   k2dScroller* copy = makeCovering<k2dScroller>();
   Vector<k2dSceneObject*> references;
   MemStream in(written, buffer.data(), true, false);
   ASSERT_TRUE(copy->loadStream(in, graph, references, false));
   EXPECT_EQ(copy->getImageMapName(), std::string("Ramp"));
   EXPECT_FLOAT_EQ(copy->getRepeatY(), 3.0f);
   EXPECT_FLOAT_EQ(copy->getScrollX(), -4.0f);
   EXPECT_EQ(copy->getScrollPositionX(), 0.0f);
   for (U32 cut = written - 8; cut < written; cut++)
   {
      MemStream cutIn(cut, buffer.data(), true, false);
      EXPECT_FALSE(makeCovering<k2dScroller>()->loadStream(cutIn, graph, references, false)) << cut;
   }

   ASSERT_TRUE(graph->saveScene("scene/scroll.scn"));
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   if (k2dSceneObject* map = second->firstObject())
      second->removeFromScene(map);
   ASSERT_TRUE(second->loadScene("scene/scroll.scn"));
   ASSERT_TRUE(second->saveScene("scene/again.scn"));
   EXPECT_EQ(testutil::readFile("scene/again.scn"), testutil::readFile("scene/scroll.scn"));
}

TEST_F(ScrollerTest, PicturesOfAnySizeRepeatAndScrollWithoutThePageAroundThem)
{
   writePng("game/odd.png", 300, 200, oddColour);
   ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "OddSmooth",
                                             "imageName = \"game/odd\"; imageMode = FULL;"));
   ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "OddSharp",
                                             "imageName = \"game/odd\"; imageMode = FULL; filterMode = NONE;"));
   struct Case
   {
      const char* imageMap;
      F32 repeatX, repeatY;
      F32 scrollX, scrollY;
      F32 size;       // square, centred on the view
      F32 rotation;   // degrees
      int steps;      // of a sixtieth of a second
   } cases[] = {
      {"OddSmooth", 1, 1, 20, 0, 64, 0, 100},
      {"OddSmooth", 2.5f, 1.5f, -13, 7, 64, 0, 75},
      {"OddSharp", 1.7f, 1, 20, -9, 64, 0, 90},
      {"OddSharp", 1, 3, 0, 40, 64, 0, 50},
      {"OddSmooth", 1.3f, 0.8f, 11, 17, 128, 30, 80},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::string(c.imageMap) + " repeat " + std::to_string(c.repeatX) + " x " +
                   std::to_string(c.repeatY));
      k2dScroller* scroller = makeCovering<k2dScroller>();
      scroller->setSize(Point2F(c.size, c.size));
      scroller->setRotation(c.rotation);
      scroller->updateSpatialConfig(true);
      ASSERT_TRUE(scroller->setImageMap(c.imageMap));
      scroller->setRepeat(c.repeatX, c.repeatY);
      scroller->setScroll(c.scrollX, c.scrollY);
      for (int i = 0; i < c.steps; i++)
         graph->integrateStep(1.0f / 60.0f, nullptr);

      glClearColor(0, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      graph->drawScene(RectF(0, 0, kSize, kSize), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
      glFinish();
      // Every pixel is the picture's: no blue of the background behind
      // transparent padding, no white or black of the page.
      int foreign = 0;
      Pixel first{};
      for (int y = 0; y < kSize; y++)
         for (int x = 0; x < kSize; x++)
         {
            const Pixel p = worldPixel(x, y);
            if (p.b > 2 || p.r < 38 || p.g < 38)
               first = foreign++ ? first : p;
         }
      EXPECT_EQ(foreign, 0) << "first " << first;

      // Drawn texel for texel, the repeats stand where the scroll position
      // puts them: the pixel at a fraction f of the width shows the texel
      // at the fraction position + f x repeats of the picture.
      if (c.rotation == 0 && std::string(c.imageMap) == "OddSharp")
      {
         int wrong = 0;
         for (int y = 1; y < kSize; y += 3)
            for (int x = 1; x < kSize; x += 3)
            {
               const F64 u = scroller->getScrollPositionX() + (x + 0.5) / kSize * c.repeatX;
               const F64 v = scroller->getScrollPositionY() + (y + 0.5) / kSize * c.repeatY;
               const F64 fu = u - std::floor(u), fv = v - std::floor(v);
               if (fu < 0.02 || fu > 0.98 || fv < 0.02 || fv > 0.98)
                  continue;
               const ColorI want = oddColour(U32(fu * 300), U32(fv * 200));
               const Pixel p = worldPixel(x, y);
               if (std::abs(p.r - want.red) > 3 || std::abs(p.g - want.green) > 3)
                  wrong++;
            }
         EXPECT_EQ(wrong, 0);
      }
      graph->removeFromScene(scroller);
   }
}

// A scroller over a picture whose sides are not powers of two, with repeat
// counts around 16,384 in view and a 1,950-unit floor of 130 x 130
// repeats, scrolling, straight and turned: no pixel shows the page around
// the picture, on a driver that takes textures of any size and on one that
// takes only powers of two. All the repeats are drawn where there is a
// texture of the picture alone; the other driver draws the middle of more
// than the scroller's bound in view, and the page never.
TEST_F(ScrollerTest, ManyRepeatsOfAnOddPictureNeverShowThePage)
{
   writePng("game/odd.png", 300, 200, oddColour);
   ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "OddFloor",
                                             "imageName = \"game/odd\"; imageMode = FULL;"));
   struct Case
   {
      F32 repeat;     // across and down
      F32 size;       // square, centred on the view
      F32 rotation;   // degrees
      bool fewInView; // at most the bound of repeats in view
   } cases[] = {
      {127, 64, 0, true}, {128, 64, 0, false}, {129, 64, 0, false}, {130, 64, 0, false},
      {130, 1950, 0, true}, {130, 1950, 30, true}, {128, 90, 45, false}, {400, 1950, 0, true},
   };
   const bool had = gGLCaps.textureNonPowerOfTwo;
   for (bool anySize : {true, false})
      for (const Case& c : cases)
      {
         SCOPED_TRACE(std::string(anySize ? "any size, " : "powers of two, ") + std::to_string(c.repeat) +
                      " repeats over " + std::to_string(c.size) + " turned " + std::to_string(c.rotation));
         gGLCaps.textureNonPowerOfTwo = anySize;
         k2dScroller* scroller = makeCovering<k2dScroller>();
         scroller->setSize(Point2F(c.size, c.size));
         scroller->setRotation(c.rotation);
         scroller->updateSpatialConfig(true);
         ASSERT_TRUE(scroller->setImageMap("OddFloor"));
         scroller->setRepeat(c.repeat, c.repeat);
         scroller->setScroll(37, -23);
         for (int i = 0; i < 40; i++)
            graph->integrateStep(1.0f / 60.0f, nullptr);

         contest::CapturedOutput out;
         glClearColor(0, 0, 1, 1);
         glClear(GL_COLOR_BUFFER_BIT);
         graph->drawScene(RectF(0, 0, kSize, kSize), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
         glFinish();
         int foreign = 0, page = 0;
         for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++)
            {
               const Pixel p = worldPixel(x, y);
               foreign += p.b > 2 || p.r < 38 || p.g < 38;
               page += p.r > 245 && p.g > 245 && p.b > 245;
            }
         EXPECT_EQ(page, 0);
         if (anySize || c.fewInView)
         {
            EXPECT_EQ(foreign, 0);
            EXPECT_TRUE(out.messages().empty()) << out.messages().front().text;
         }
         else
         {
            const std::string warning = "k2dScroller::renderObject() - More than 16384 repeats in view";
            bool warned = false;
            for (const contest::Message& m : out.messages())
               warned = warned || m.text.rfind(warning, 0) == 0;
            EXPECT_TRUE(warned);
         }
         graph->removeFromScene(scroller);
         scroller->dispose();
      }
   gGLCaps.textureNonPowerOfTwo = had;
}
