// The effect canvas: it presents the frames it draws and no others, fits
// its screen copy and mesh to the window, and runs its effect for a fixed
// number of ticks.
#include "controlsFixture.h"

#include "gui/core/guiEffectCanvas.h"
#include "unit/core/resourceFixture.h"

using namespace ctltest;

namespace
{
   class CountingEffectCanvas : public GuiEffectCanvas
   {
   public:
      void presentFrame() override
      {
         presented++;
         GuiEffectCanvas::presentFrame();
      }
      int presented = 0;
   };

   class EffectCanvasTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped())
            return;
         // The plain canvas gives way to an effect canvas showing the same
         // content.
         offscreen::disposeCanvas();
         effect = new CountingEffectCanvas();
         ASSERT_TRUE(effect->addToSim("Canvas"));
         gCanvas = effect;
         canvas = effect;
         content = new GuiControl();
         ASSERT_TRUE(content->addToSim());
         effect->setContent(content);
         effect->setCursorShown(false);
         Con::evalString("new GuiControlProfile(RedFill : GuiDefaultProfile) { opaque = true; fillColor = \"255 0 0 255\"; };"
                         "new GuiControlProfile(BlueFill : GuiDefaultProfile) { opaque = true; fillColor = \"0 0 255 255\"; };");
      }
      CountingEffectCanvas* effect = nullptr;
   };
}

TEST_F(EffectCanvasTest, PresentsEveryDrawnFrameAndOnlyThose)
{
   struct Step
   {
      bool preRenderOnly, swap;
      int presents;
   } steps[] = {
      {false, true, 1}, {true, true, 0}, {false, true, 1}, {true, false, 0}, {false, false, 0}, {false, true, 1},
   };
   for (const Step& s : steps)
   {
      int before = effect->presented;
      effect->drawFrame(s.preRenderOnly, s.swap);
      EXPECT_EQ(effect->presented - before, s.presents) << s.preRenderOnly << " " << s.swap;
   }
   // Skipped frames while the effect runs present nothing either.
   effect->requestGrab();
   int before = effect->presented;
   effect->drawFrame(true, true);
   EXPECT_EQ(effect->presented, before);
   EXPECT_FALSE(effect->isEffectActive());
   effect->drawFrame(false, true);
   EXPECT_TRUE(effect->isEffectActive());
   EXPECT_EQ(effect->presented, before + 1);
}

TEST_F(EffectCanvasTest, FirstFrameAtANewSizeRefitsCopyAndMesh)
{
   // Made at the canvas's 640 x 480; the window is 200 x 120.
   EXPECT_EQ(effect->getStoredWindowSize(), Point2I(640, 480));
   EXPECT_FALSE(effect->getScreenCopy().isActive());
   effect->drawFrame(false, false);
   EXPECT_EQ(effect->getStoredWindowSize(), Point2I(W, H));
   const GDynamicTexture& copy = effect->getScreenCopy();
   EXPECT_TRUE(copy.isActive());
   EXPECT_EQ(copy.getUpdateWidth(), W);
   EXPECT_EQ(copy.getUpdateHeight(), H);
   // The mesh spans the used part of the copy's texture, each point moved
   // by a hundredth.
   const GVectorField& mesh = effect->getMesh();
   // The copy's texture is 256 x 128, of which 200 x 120 are used.
   const F32 usedW = 200.0f / 256.0f, usedH = 120.0f / 128.0f;
   const Point2F* v = mesh.getVectors();
   EXPECT_NEAR(v[0].x, 0.01f, 1e-5);
   EXPECT_NEAR(v[0].y, 0.01f, 1e-5);
   const S32 last = mesh.getColumns() * mesh.getRows() - 1;
   EXPECT_NEAR(v[last].x, usedW + 0.01f, 1e-5);
   EXPECT_NEAR(v[last].y, usedH + 0.01f, 1e-5);
}

TEST_F(EffectCanvasTest, EffectShowsTheCopiedScreenForItsTicks)
{
   GuiControl* fill = add<GuiControl>(RectI(0, 0, W, H), "profile = RedFill;");
   effect->drawFrame(false, false);
   EXPECT_TRUE(near(pixelAt(100, 60), ColorI(255, 0, 0)));
   effect->requestGrab();
   effect->drawFrame(false, false);
   ASSERT_TRUE(effect->isEffectActive());
   // The content turns blue, but the copied red screen is drawn over it.
   fill->setProfile(profile("BlueFill"));
   effect->drawFrame(false, false);
   EXPECT_TRUE(near(pixelAt(100, 60), ColorI(255, 0, 0), 30)) << text(pixelAt(100, 60));

   // Each tick asks for a fresh copy after the next frame; 101 ticks, then
   // the effect stops. setContent starts the count again.
   for (int i = 0; i < 50; i++)
      effect->tick();
   EXPECT_EQ(effect->getTickCounter(), 50);
   EXPECT_TRUE(effect->isRegrabPending());
   effect->drawFrame(false, false);
   EXPECT_FALSE(effect->isRegrabPending());
   effect->setContent(content);
   EXPECT_EQ(effect->getTickCounter(), 0);
   for (int i = 0; i < GuiEffectCanvas::EffectTicks; i++)
      effect->tick();
   EXPECT_TRUE(effect->isEffectActive());
   effect->tick();
   EXPECT_FALSE(effect->isEffectActive());
   effect->drawFrame(false, false);
   EXPECT_TRUE(near(pixelAt(100, 60), ColorI(0, 0, 255))) << text(pixelAt(100, 60));
}

TEST_F(ControlsTest, CreateEffectCanvasRefusesASecondCanvas)
{
   restest::ConsoleCapture capture;
   EXPECT_EQ(contest::call({"createEffectCanvas", "Game"}), "0");
   EXPECT_TRUE(capture.contains("createEffectCanvas: canvas has already been instantiated"));
}
