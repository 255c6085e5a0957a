// Title-screen controls: the fading splash, the chunked bitmap (stretched,
// tiled, named by a variable), the progress bar and the placeholder video
// bitmap.
#include "controlsFixture.h"

#include "gui/game/guiAviBitmapCtrl.h"
#include "gui/game/guiChunkedBitmapCtrl.h"
#include "gui/game/guiFadeinBitmapCtrl.h"
#include "gui/game/guiProgressCtrl.h"

using namespace ctltest;

namespace
{
   // Adds nothing to the fixture; it gives these tests their own suite name and keeps the
   // fixture's default canvas.
   class SplashTest : public ControlsTest
   {
   };

   // A window the size of a title screen.
   class TitleScreenTest : public ControlsTest
   {
   protected:
      // Room for three 300 x 200 copies each way, the last ones cut off by the edge.
      TitleScreenTest() : ControlsTest(640, 480) {}
      // The whole frame read at once, rows top-down.
      void grab()
      {
         // Four bytes per pixel; the buffer must have its full size before glReadPixels writes
         // through the raw pointer.
         mPixels.assign(640 * 480 * 4, 0);
         glPixelStorei(GL_PACK_ALIGNMENT, 1);
         glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
      }
      // Reads the last grab(), so a new frame needs a new grab() first. OpenGL delivers the bottom
      // row first, hence the flip: y 0 is row 479, y 479 is row 0. Coordinates are not checked
      // against the window. Alpha is fixed at 255 so that only colour is compared.
      ColorI at(int x, int y) const
      {
         const U8* p = &mPixels[size_t(((479 - y) * 640 + x) * 4)];
         return ColorI(p[0], p[1], p[2], 255);
      }
      std::vector<U8> mPixels;
   };
}

TEST_F(SplashTest, FadesInHoldsFadesOutThenDone)
{
   // White, so the red channel alone gives the brightness left by the cover.
   writePng("game/splash.png", 16, 16, [](U32, U32) { return ColorI(255, 255, 255); });
   gResourceManager->setModPaths("game");
   // Set before the controls wake, because the fade counts from there; the steps below are offsets
   // from this value.
   frameNow() = 50000;
   GuiFadeinBitmapCtrl* splash = add<GuiFadeinBitmapCtrl>(RectI(0, 0, 100, 100), "bitmap = \"game/splash\";");
   GuiFadeinBitmapCtrl* noFadeOut =
      add<GuiFadeinBitmapCtrl>(RectI(100, 0, 100, 100), "bitmap = \"game/splash\"; fadeoutTime = 0;");
   // The default timing in numbers: 1000 ms in, 2000 ms hold, 1000 ms out. At 500 ms half of 255
   // shows, about 128; at 3500 ms it is half again. 3999 and 4000 pin the moment at which the
   // splash becomes done.
   struct Step
   {
      U32 at;
      int grey;   // expected brightness of the bitmap under the cover
      bool done;
   } steps[] = {
      {0, 0, false},      {500, 128, false},  {999, 255, false}, {1000, 255, false}, {2000, 255, false},
      {2999, 255, false}, {3500, 128, false}, {3999, 1, false},  {4000, 0, true},
   };
   for (const Step& s : steps)
   {
      frameNow() = 50000 + s.at;
      frame();
      EXPECT_NEAR(pixelAt(50, 50).red, s.grey, 3) << s.at << " ms";
      EXPECT_EQ(splash->isDone(), s.done) << s.at << " ms";
   }
   // Without a fade-out the sequence ends on the bitmap.
   EXPECT_TRUE(noFadeOut->isDone());
   EXPECT_NEAR(pixelAt(150, 50).red, 255, 3);

   // Waking again restarts the fade.
   content->detachObject(splash);
   // The clock still stands at 54000, so the new fade has run for 0 ms and the next frame is
   // black. isDone() is checked before that frame: waking itself must reset it, not drawing.
   content->addObject(splash);
   EXPECT_FALSE(splash->isDone());
   frame();
   EXPECT_NEAR(pixelAt(50, 50).red, 0, 3);
}

TEST_F(SplashTest, AnyPressSkipsTheSplashEvenWhenClickDeletesIt)
{
   writePng("game/splash.png", 16, 16, [](U32, U32) { return ColorI(255, 255, 255); });
   gResourceManager->setModPaths("game");
   // The profile must allow key focus for the splash to become first responder and receive the
   // Escape below.
   Con::evalString("new GuiControlProfile(SplashProfile : GuiDefaultProfile) { canKeyFocus = true; };");
   // The first press only counts; the second deletes the control from inside its own callback,
   // while the key event is still being handled.
   Con::evalString("$clicks = 0; function Splash::click(%this) { $clicks++; if ($clicks == 2) %this.delete(); }");
   // A SimObjectPtr becomes null when its object is deleted; a raw pointer would dangle and could
   // not be tested.
   SimObjectPtr<GuiFadeinBitmapCtrl> splash =
      add<GuiFadeinBitmapCtrl>(RectI(0, 0, 100, 100), "bitmap = \"game/splash\"; profile = SplashProfile;", nullptr, "Splash");
   splash->setFirstResponder();
   frame();
   click(50, 50);
   EXPECT_EQ(Con::readIntVariable("$clicks"), 1);
   key(KEY_ESCAPE);
   EXPECT_EQ(Con::readIntVariable("$clicks"), 2);
   EXPECT_TRUE(splash.isNull());
   // The canvas must still draw once the splash has gone.
   frame();
}

TEST_F(TitleScreenTest, ChunkedBitmapTilesAndStretches)
{
   // 300 x 200: two chunk columns (256 + 44). A red 2 x 2 corner marks each
   // copy's origin; the second chunk column is blue, the first green.
   writePng("game/title.png", 300, 200, [](U32 x, U32 y) {
      if (x < 2 && y < 2)
         return ColorI(255, 0, 0);
      return x >= 256 ? ColorI(0, 0, 255) : ColorI(0, 255, 0);
   });
   gResourceManager->setModPaths("game");
   GuiChunkedBitmapCtrl* tiled = add<GuiChunkedBitmapCtrl>(RectI(0, 0, 640, 480), "bitmap = \"game/title\"; tile = true;");
   frame();
   grab();
   ASSERT_FALSE(tiled->getTexture().isNull());
   EXPECT_EQ(tiled->getTexture().getColumns(), 2u);
   // Origins at x 0, 300, 600 and y 0, 200, 400 all lie inside the window, so each copy shows its
   // red corner.
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
      {
         const int x = 300 * i, y = 200 * j;
         const ColorI corner = at(x, y);
         EXPECT_TRUE(near(corner, ColorI(255, 0, 0), 20)) << x << "," << y << " " << text(corner);
         // The copies at x 600 end at the window edge, before their seam. For x 300 the samples
         // are 550 and 560, either side of the seam at 556.
         if (x + 260 < 640)
         {
            const ColorI left = at(x + 250, y + 10), right = at(x + 260, y + 10);
            EXPECT_TRUE(near(left, ColorI(0, 255, 0), 20)) << x << "," << y << " " << text(left);
            EXPECT_TRUE(near(right, ColorI(0, 0, 255), 20)) << x << "," << y << " " << text(right);
         }
      }
   // Pixel (39, 79) of the last copy: tiling reaches the far corner.
   EXPECT_TRUE(near(at(639, 479), ColorI(0, 255, 0), 20)) << text(at(639, 479));

   // Stretched over 600 x 400 the chunk seam doubles to 512.
   tiled->setBitmap("game/title");
   Con::evalString((std::to_string(tiled->getId()) + ".tile = false; " + std::to_string(tiled->getId()) +
                    ".extent = \"600 400\";")
                      .c_str());
   frame();
   grab();
   // 505 / 2 is about 252, left of the seam at 256, and 518 / 2 = 259 is right of it; the few
   // pixels between leave room for filtering.
   EXPECT_TRUE(near(at(505, 100), ColorI(0, 255, 0), 20)) << text(at(505, 100));
   EXPECT_TRUE(near(at(518, 100), ColorI(0, 0, 255), 20)) << text(at(518, 100));
   EXPECT_TRUE(near(at(599, 399), ColorI(0, 0, 255), 20)) << text(at(599, 399));
   // Just outside the new extent, where the tiled picture was drawn before.
   EXPECT_TRUE(near(at(605, 100), ColorI(0, 0, 0), 20)) << text(at(605, 100));
}

TEST_F(SplashTest, ChunkedBitmapNamedByVariableAtWake)
{
   writePng("game/red.png", 8, 8, [](U32, U32) { return ColorI(255, 0, 0); });
   writePng("game/blue.png", 8, 8, [](U32, U32) { return ColorI(0, 0, 255); });
   gResourceManager->setModPaths("game");
   // Must be written before the control is added, since the name is read at wake.
   Con::writeVariable("$background", "game/red");
   GuiChunkedBitmapCtrl* b =
      add<GuiChunkedBitmapCtrl>(RectI(0, 0, 40, 40), "useVariable = true; variable = \"$background\";");
   // With no variable named, or a file that does not exist, the control stays without a texture
   // and the frame still draws.
   GuiChunkedBitmapCtrl* none = add<GuiChunkedBitmapCtrl>(RectI(50, 0, 40, 40), "useVariable = true;");
   GuiChunkedBitmapCtrl* missing = add<GuiChunkedBitmapCtrl>(RectI(100, 0, 40, 40), "bitmap = \"game/absent\";");
   frame();
   EXPECT_TRUE(near(pixelAt(20, 20), ColorI(255, 0, 0), 10));
   EXPECT_TRUE(none->getTexture().isNull());
   EXPECT_TRUE(missing->getTexture().isNull());
   // A later change of the variable waits for the next wake.
   Con::writeVariable("$background", "game/blue");
   frame();
   EXPECT_TRUE(near(pixelAt(20, 20), ColorI(255, 0, 0), 10));
   content->detachObject(b);
   // Sleeping releases the texture, which lets the next wake load the other file.
   EXPECT_TRUE(b->getTexture().isNull());
   content->addObject(b);
   frame();
   EXPECT_TRUE(near(pixelAt(20, 20), ColorI(0, 0, 255), 10));
   // Deleted while awake: its reference goes with it.
   b->dispose();
   frame();
}

TEST_F(SplashTest, ProgressBarClampsAndFollowsItsVariable)
{
   Con::evalString("new GuiControlProfile(BarProfile : GuiDefaultProfile) { fillColor = \"0 200 0 255\"; border = 1;"
                   "   borderColor = \"200 0 0 255\"; };");
   GuiProgressCtrl* bar = add<GuiProgressCtrl>(RectI(0, 0, 100, 20), "profile = BarProfile;");
   // Values are clamped to 0..1 and text that is no number counts as 0. "nan" needs its own case
   // because comparisons with NaN are false, so a plain range check can let it through.
   struct Case
   {
      const char* text;
      const char* stored;
   } cases[] = {{"1.5", "1"}, {"-2", "0"}, {"loading", "0"}, {"0.25", "0.25"}, {"", "0"}, {"nan", "0"}};
   for (const Case& c : cases)
   {
      simtest::callMethod(bar, "setValue", {c.text});
      EXPECT_EQ(simtest::callMethod(bar, "getValue"), c.stored) << c.text;
   }

   GuiProgressCtrl* loading = add<GuiProgressCtrl>(RectI(0, 40, 100, 20), "profile = BarProfile; variable = \"$load\";");
   // Written after the control woke, so the value can only arrive through the frame.
   Con::writeVariable("$load", "0.5");
   frame();
   EXPECT_FLOAT_EQ(loading->getProgress(), 0.5f);
   // Half of 100 pixels: filled at x 40, empty at x 60.
   EXPECT_TRUE(near(pixelAt(40, 50), ColorI(0, 200, 0))) << text(pixelAt(40, 50));
   EXPECT_TRUE(near(pixelAt(60, 50), ColorI(0, 0, 0))) << text(pixelAt(60, 50));
   EXPECT_TRUE(near(pixelAt(99, 50), ColorI(200, 0, 0))) << text(pixelAt(99, 50));   // the outline
   Con::writeVariable("$load", "7");
   frame();
   EXPECT_FLOAT_EQ(loading->getProgress(), 1.0f);
   EXPECT_TRUE(near(pixelAt(90, 50), ColorI(0, 200, 0))) << text(pixelAt(90, 50));
}

TEST_F(SplashTest, AviBitmapIsDoneFromTheStart)
{
   // No file is set and no frame drawn, so a script waiting on the field "done" can go on at once.
   GuiAviBitmapCtrl* avi = add<GuiAviBitmapCtrl>(RectI(0, 0, 10, 10));
   EXPECT_EQ(Con::evalString((std::string("return ") + std::to_string(avi->getId()) + ".done;").c_str()),
             std::string("1"));
}
