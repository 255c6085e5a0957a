// The slider: dragging with and without Shift, the value clamped and
// mirrored, its commands, both orientations, its look.
#include "controlsFixture.h"

#include "gui/controls/guiSliderCtrl.h"

using namespace ctltest;

namespace
{
   class SliderTest : public ControlsTest
   {
   protected:
      void moveWith(S32 x, S32 y, U8 modifiers)
      {
         MouseMoveEventData m;
         m.x = x;
         m.y = y;
         m.modifiers = modifiers;
         canvas->dispatchMouseMove(&m);
      }
   };
}

TEST_F(SliderTest, DraggingSnapsToTicksWithShift)
{
   // 110 wide: the line runs from x 5 over 100 pixels, so x = 5 + 10 v.
   GuiSliderCtrl* s = add<GuiSliderCtrl>(RectI(0, 0, 110, 30), "range = \"0 10\"; ticks = 4;");
   frame();
   struct Case
   {
      S32 x;
      U8 modifiers;
      F32 expected;
   } cases[] = {
      {42, 0, 3.7f},            // no snapping
      {42, SI_LSHIFT, 4.0f},    // steps of 10 / 5 = 2
      {42, SI_RSHIFT, 4.0f},
      {25, SI_LSHIFT, 2.0f},    // 2.0
      {14, SI_LSHIFT, 0.0f},    // 0.9 rounds down
      {16, SI_LSHIFT, 2.0f},    // 1.1 rounds up
      {200, SI_LSHIFT, 10.0f},  // past the end: clamped, then snapped
      {-50, 0, 0.0f},
   };
   for (const Case& c : cases)
   {
      moveTo(60, 15);
      button(true);
      moveWith(c.x, 15, c.modifiers);
      EXPECT_NEAR(s->getSliderValue(), c.expected, 1e-4) << "x " << c.x << " modifiers " << int(c.modifiers);
      button(false);
      frameNow() += 1000;
   }
   // Three ticks or fewer never snap.
   Con::evalString((std::to_string(s->getId()) + ".ticks = 2;").c_str());
   moveTo(60, 15);
   button(true);
   moveWith(42, 15, SI_LSHIFT);
   EXPECT_NEAR(s->getSliderValue(), 3.7f, 1e-4);
   button(false);
}

TEST_F(SliderTest, ValueIsClampedMirroredAndRunsTheCommands)
{
   Con::evalString("$alt = 0; $cmd = \"\"; $ThisControl = \"\"; $dragged = 0;"
                   "function Volume::onMouseDragged(%this) { $dragged++; }");
   GuiSliderCtrl* s = add<GuiSliderCtrl>(
      RectI(0, 0, 110, 30),
      "range = \"0 10\"; variable = \"$pref::volume\"; altCommand = \"$alt++; $altSaw = $ThisControl;\";"
      "command = \"$cmd = $ThisControl;\";",
      nullptr, "Volume");
   simtest::callMethod(s, "setValue", {"25"});
   EXPECT_FLOAT_EQ(s->getSliderValue(), 10.0f);
   EXPECT_EQ(std::string(Con::readVariable("$pref::volume")), "10");
   EXPECT_EQ(Con::readIntVariable("$alt"), 1);
   simtest::callMethod(s, "setValue", {"-3"});
   EXPECT_EQ(simtest::callMethod(s, "getValue"), "0");
   EXPECT_EQ(Con::readIntVariable("$alt"), 2);

   frame();
   moveTo(55, 15);   // 5
   button(true);
   EXPECT_EQ(Con::readIntVariable("$alt"), 3);
   moveTo(75, 15);   // 7
   moveTo(300, 15);  // 10, outside the control: the capture keeps it
   EXPECT_EQ(Con::readIntVariable("$alt"), 5);
   EXPECT_EQ(Con::readIntVariable("$dragged"), 2);
   EXPECT_EQ(std::string(Con::readVariable("$altSaw")), "");
   EXPECT_EQ(std::string(Con::readVariable("$cmd")), "");
   button(false);
   EXPECT_EQ(std::string(Con::readVariable("$cmd")), std::to_string(s->getId()));
   EXPECT_FLOAT_EQ(s->getSliderValue(), 10.0f);
   EXPECT_EQ(std::string(Con::readVariable("$pref::volume")), "10");
}

TEST_F(SliderTest, OrientationThumbAndValueText)
{
   // A wide slider tall enough for its text shows the value under the thumb;
   // a narrow tall one is vertical and never does.
   GuiSliderCtrl* wide = add<GuiSliderCtrl>(RectI(0, 0, 110, 60), "range = \"0 10\"; value = 5;");
   Con::evalString("new GuiControlProfile(ThumbProfile : GuiDefaultProfile) { fillColor = \"0 0 200 255\"; };");
   GuiSliderCtrl* low =
      add<GuiSliderCtrl>(RectI(0, 70, 110, 24), "profile = ThumbProfile; range = \"0 10\"; value = 5;");
   GuiSliderCtrl* tall = add<GuiSliderCtrl>(RectI(150, 0, 20, 100), "range = \"0 10\"; value = 5;");
   frame();
   EXPECT_TRUE(wide->isHorizontal());
   EXPECT_TRUE(wide->isDisplayingValue());
   EXPECT_FALSE(low->isDisplayingValue());
   EXPECT_FALSE(tall->isHorizontal());
   EXPECT_FALSE(tall->isDisplayingValue());
   // u = 110 - 9 = 101: the thumb's middle at 50; its top at 0 with the
   // value shown, else centred on the line.
   EXPECT_EQ(wide->getThumb(), RectI(46, 0, 8, 20));
   EXPECT_EQ(low->getThumb(), RectI(46, 2, 8, 20));
   // Vertical: u = 20 - 9 = 11; x = 5 - 10, y = 50 - 4, 20 x 8.
   EXPECT_EQ(tall->getThumb(), RectI(-5, 46, 20, 8));

   // The thumb is a raised box at 5 + 46 = 51; the line and ticks are black.
   EXPECT_TRUE(near(pixelAt(55, 80), ColorI(0, 0, 200))) << text(pixelAt(55, 80));
   EXPECT_TRUE(near(pixelAt(45, 82), ColorI(0, 0, 0))) << text(pixelAt(45, 82));
   // Text under the wide slider's thumb: some pixel in font colour (white).
   bool textFound = false;
   for (int y = 18; y < 40 && !textFound; y++)
      for (int x = 30; x < 80 && !textFound; x++)
         textFound = near(pixelAt(x, y), ColorI(255, 255, 255), 60);
   EXPECT_TRUE(textFound);

   // Dragging a vertical slider reads y over the height.
   moveTo(160, 50);
   button(true);
   moveTo(160, 80);
   EXPECT_NEAR(tall->getSliderValue(), 8.0f, 1e-4);
   button(false);
}

TEST_F(SliderTest, RangeWithEqualEndsStaysAtItsEnd)
{
   GuiSliderCtrl* s = add<GuiSliderCtrl>(RectI(0, 0, 110, 30), "range = \"3 3\"; ticks = 4;");
   frame();
   simtest::callMethod(s, "setValue", {"7"});
   EXPECT_FLOAT_EQ(s->getSliderValue(), 3.0f);
   EXPECT_EQ(s->getThumb(), RectI(-4, 5, 8, 20));
   moveTo(60, 15);
   button(true);
   MouseMoveEventData m;
   m.x = 80;
   m.y = 15;
   m.modifiers = SI_LSHIFT;
   canvas->dispatchMouseMove(&m);
   button(false);
   EXPECT_FLOAT_EQ(s->getSliderValue(), 3.0f);
   frame();
}

TEST_F(SliderTest, FivePieceBitmapArrayGivesTheBitmapLook)
{
   // Five 4 x 6 pieces in a row, each followed by a separator column.
   const ColorI colours[5] = {ColorI(200, 0, 0), ColorI(0, 200, 0), ColorI(0, 0, 200), ColorI(200, 200, 0),
                              ColorI(0, 200, 200)};
   writePng("game/slider.png", 25, 8, [&](U32 x, U32 y) {
      if (y == 0 || y == 7 || x % 5 == 4)
         return ColorI(255, 0, 255);
      return colours[x / 5];
   });
   gResourceManager->setModPaths("game");
   Con::evalString("new GuiControlProfile(SliderLook : GuiDefaultProfile) { bitmap = \"game/slider\"; };");
   GuiSliderCtrl* s = add<GuiSliderCtrl>(RectI(0, 0, 110, 24), "profile = SliderLook; range = \"0 10\"; value = 5;");
   GuiSliderCtrl* plain = add<GuiSliderCtrl>(RectI(0, 40, 110, 24), "range = \"0 10\";");
   frame();
   EXPECT_TRUE(s->hasBitmapLook());
   EXPECT_FALSE(plain->hasBitmapLook());
   // Caps at both ends a quarter down (y 6), the bar between, the thumb
   // (piece 3) at 5 + 46 from the top; piece 4 while the mouse is over it.
   EXPECT_TRUE(near(pixelAt(1, 7), colours[0], 20)) << text(pixelAt(1, 7));
   EXPECT_TRUE(near(pixelAt(108, 7), colours[2], 20)) << text(pixelAt(108, 7));
   EXPECT_TRUE(near(pixelAt(30, 7), colours[1], 20)) << text(pixelAt(30, 7));
   EXPECT_TRUE(near(pixelAt(52, 2), colours[3], 20)) << text(pixelAt(52, 2));
   moveTo(20, 10);
   frame();
   EXPECT_TRUE(near(pixelAt(52, 2), colours[4], 20)) << text(pixelAt(52, 2));
}
