// The vector field control: the swirl it fills on resize, the end-of-frame
// screen capture it asks for on each tick, and its faint green tint.
#include "controlsFixture.h"

#include "core/iTickable.h"
#include "gui/shiny/guiVectorFieldCtrl.h"
#include "math/mMathFn.h"
#include "qgl/gVectorField.h"

#include <cmath>

using namespace ctltest;

TEST_F(ControlsTest, VectorFieldSwirlsCapturesAndTints)
{
   writePng("common/TestMap.png", 64, 64, [](U32, U32) { return ColorI(128, 128, 128); });
   GuiVectorFieldCtrl* v = add<GuiVectorFieldCtrl>(RectI(20, 20, 100, 60));
   ASSERT_NE(v->getField(), nullptr);
   EXPECT_FALSE(v->getTestTexture().isNull());
   const GVectorField& field = *v->getField();
   ASSERT_EQ(field.getColumns(), 16);
   ASSERT_EQ(field.getRows(), 21);

   // Each point keeps its distance from the middle of the texture and is
   // turned by pi/64 per grid cell of its distance from the grid's middle.
   v->resize(Point2I(20, 20), Point2I(100, 60));
   for (int j : {0, 5, 20})
      for (int i : {0, 7, 15})
      {
         const Point2F before = field.getMesh()[i + j * 16];
         const Point2F after = field.getVectors()[i + j * 16];
         const F32 bx = before.x - 0.5f, by = before.y - 0.5f, ax = after.x - 0.5f, ay = after.y - 0.5f;
         EXPECT_NEAR(std::hypot(ax, ay), std::hypot(bx, by), 1e-5) << i << "," << j;
         if (std::hypot(bx, by) < 1e-3)
            continue;
         F32 turned = std::atan2(ay, ax) - std::atan2(by, bx);
         if (turned < 0)
            turned += 2.0f * M_PI_F;
         const F32 cells = std::hypot(F32(i) - 8.0f, F32(j) - 10.5f);
         EXPECT_NEAR(turned, cells * M_PI_F / 64.0f, 1e-4) << i << "," << j;
      }
   EXPECT_EQ(v->getScreenCopy().getUpdateWidth(), 100);
   EXPECT_EQ(v->getScreenCopy().getUpdateHeight(), 60);

   // A tick asks for the capture; the next drawn frame takes it.
   EXPECT_FALSE(v->getScreenCopy().isCaptureRequested());
   v->tick();
   EXPECT_TRUE(v->getScreenCopy().isCaptureRequested());
   frame();
   EXPECT_FALSE(v->getScreenCopy().isCaptureRequested());
   // A tenth of (0, 128, 0) added to what lies below; nothing outside.
   EXPECT_TRUE(near(pixelAt(60, 50), ColorI(0, 13, 0), 3)) << text(pixelAt(60, 50));
   EXPECT_TRUE(near(pixelAt(10, 10), ColorI(0, 0, 0), 0)) << text(pixelAt(10, 10));

   // Ticks from the game loop keep coming while the control lives; deleted,
   // it leaves the loop and no capture is left pending.
   ITickable::advanceAll(ITickable::getLastTime() + 64);
   v->dispose();
   frame();
   ITickable::advanceAll(ITickable::getLastTime() + 64);
   frame();
}

// The screen copy holds the part of the control inside the window, however
// large or far out the control is, and follows the control when it moves or
// grows; a game without the optional test image hears nothing of it.
TEST_F(ControlsTest, VectorFieldCopiesOnlyWhatTheWindowShows)
{
   contest::CapturedOutput out;
   struct Case
   {
      const char* what;
      RectI bounds;
      RectI copy;   // x, y from the top of the window
   };
   const Case cases[] = {
      {"inside", RectI(20, 20, 100, 60), RectI(20, 20, 100, 60)},
      {"8000 x 8000", RectI(0, 0, 8000, 8000), RectI(0, 0, W, H)},
      {"over every edge", RectI(-3000, -2000, 9000, 7000), RectI(0, 0, W, H)},
      {"over the top left corner", RectI(-50, -40, 100, 60), RectI(0, 0, 50, 20)},
      {"past the bottom right", RectI(W - 10, H - 5, 4000, 4000), RectI(W - 10, H - 5, 10, 5)},
      {"outside", RectI(W + 100, 10, 300, 300), RectI(W, 10, 0, 0)},
   };
   const U64 heldBefore = GDynamicTexture::heldTexels();
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      GuiVectorFieldCtrl* v = add<GuiVectorFieldCtrl>(c.bounds);
      ASSERT_TRUE(v);
      const GDynamicTexture& copy = v->getScreenCopy();
      EXPECT_EQ(copy.getUpdateX(), c.copy.point.x);
      EXPECT_EQ(copy.getUpdateY(), H - c.copy.point.y - c.copy.extent.y);   // GL rows count from the bottom
      EXPECT_EQ(copy.getUpdateWidth(), c.copy.extent.x);
      EXPECT_EQ(copy.getUpdateHeight(), c.copy.extent.y);
      EXPECT_LE(GDynamicTexture::heldTexels() - heldBefore, U64(256 * 128)) << "a copy larger than the window";
      v->tick();
      frame();

      // Grown, moved and grown again: still the part inside the window.
      v->resize(Point2I(-10, 30), Point2I(8000, 8000));
      EXPECT_EQ(copy.getUpdateWidth(), W);
      EXPECT_EQ(copy.getUpdateHeight(), H - 30);
      EXPECT_LE(GDynamicTexture::heldTexels() - heldBefore, U64(256 * 128));
      v->dispose();
   }
   EXPECT_EQ(GDynamicTexture::heldTexels(), heldBefore);
   for (const std::string& line : out.texts())
      ADD_FAILURE() << "said: " << line;
}
