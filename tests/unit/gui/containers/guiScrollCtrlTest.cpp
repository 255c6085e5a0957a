// The scroll control: bars that come and go with the content, the least
// scroll that reveals a rectangle, the wheel handed up when nothing moves,
// auto-repeat timing of a held arrow, and degenerate sizes.
#include "../controls/controlsFixture.h"

#include "gui/containers/guiScrollCtrl.h"

using namespace ctltest;

namespace
{
   class ScrollCtrlTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("new GuiControlProfile(ScrollProfile : GuiDefaultProfile) { borderThickness = 1; };");
      }
      GuiScrollCtrl* scroll(RectI bounds, const char* fields, GuiControl* parent = nullptr)
      {
         std::string f = std::string("profile = ScrollProfile; ") + fields;
         return add<GuiScrollCtrl>(bounds, f.c_str(), parent);
      }
   };
}

TEST_F(ScrollCtrlTest, DynamicBarsFollowTheContent)
{
   GuiScrollCtrl* s = scroll(RectI(0, 0, 100, 100), "hScrollBar = dynamic; vScrollBar = dynamic;");
   GuiControl* child = add<GuiControl>(RectI(0, 0, 50, 50), "", s);
   EXPECT_FALSE(s->hasVBar());
   EXPECT_FALSE(s->hasHBar());
   EXPECT_EQ(s->getContentExtent(), Point2I(98, 98));
   s->scrollToBottom();
   EXPECT_EQ(s->getScrollPosition(), Point2I(0, 0));

   // Taller: the vertical bar comes and narrows the content area.
   child->resize(child->getPosition(), Point2I(50, 200));
   EXPECT_TRUE(s->hasVBar());
   EXPECT_FALSE(s->hasHBar());
   EXPECT_EQ(s->getContentExtent(), Point2I(82, 98));

   // 90 wide fits 98 but not the 82 left beside the vertical bar.
   child->resize(child->getPosition(), Point2I(90, 200));
   EXPECT_TRUE(s->hasVBar());
   EXPECT_TRUE(s->hasHBar());
   EXPECT_EQ(s->getContentExtent(), Point2I(82, 82));
   EXPECT_TRUE(s->hBarEnabled());
   // Both bars: the down arrow rises by T + 1, the right arrow gives way.
   EXPECT_EQ(s->getDownArrowRect().point.y, 100 - 16 - 17 - 1);
   EXPECT_EQ(s->getRightArrowRect().point.x, 100 - 16 - 16 - 1);

   // Small again: both vanish.
   child->resize(child->getPosition(), Point2I(40, 40));
   EXPECT_FALSE(s->hasVBar());
   EXPECT_FALSE(s->hasHBar());
   EXPECT_EQ(s->getContentExtent(), Point2I(98, 98));

   // Enlarging the control while scrolled to the end closes the gap.
   child->resize(child->getPosition(), Point2I(40, 300));
   s->scrollToBottom();
   EXPECT_EQ(s->getScrollPosition().y, 300 - 98);
   s->resize(s->getPosition(), Point2I(100, 150));
   EXPECT_EQ(s->getScrollPosition().y, 300 - 148);
   EXPECT_EQ(child->getPosition().y + child->getExtent().y, 1 + 148);
}

TEST_F(ScrollCtrlTest, RevealRectScrollsTheLeastAmount)
{
   GuiScrollCtrl* s = scroll(RectI(0, 0, 100, 100), "hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   add<GuiControl>(RectI(1, 1, 80, 1000), "", s);   // at the content origin: scroll 0
   ASSERT_EQ(s->getContentExtent(), Point2I(82, 98));
   s->revealRect(0, 200, 10, 30);
   EXPECT_EQ(s->getScrollPosition().y, 230 - 98);   // bottom edge just in view
   s->revealRect(0, 150, 10, 10);   // already visible: nothing moves
   EXPECT_EQ(s->getScrollPosition().y, 132);
   s->revealRect(0, 100, 10, 10);
   EXPECT_EQ(s->getScrollPosition().y, 100);   // top edge at the top
   s->revealRect(0, 500, 10, 400);   // taller than the view: its top shows
   EXPECT_EQ(s->getScrollPosition().y, 500);
   EXPECT_STREQ(Con::evalString(("return " + std::to_string(s->getId()) + ".getScrollPositionY();").c_str()), "500");
}

TEST_F(ScrollCtrlTest, WheelAtTheEndPassesToTheParent)
{
   GuiScrollCtrl* outer = scroll(RectI(0, 0, 100, 100), "hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   GuiScrollCtrl* inner = scroll(RectI(1, 1, 80, 300), "hScrollBar = alwaysOff; vScrollBar = alwaysOn;", outer);
   add<GuiControl>(RectI(1, 1, 60, 310), "", inner);
   ControlEvent wheel;
   wheel.mousePoint.set(10, 10);
   // The inner control can scroll 12 pixels: one line step (30) takes it to
   // the end, the next turn has nothing to move and goes up.
   EXPECT_TRUE(inner->onMouseWheelDown(wheel));
   EXPECT_EQ(inner->getScrollPosition().y, 12);
   EXPECT_EQ(outer->getScrollPosition().y, 0);
   EXPECT_TRUE(inner->onMouseWheelDown(wheel));
   EXPECT_EQ(inner->getScrollPosition().y, 12);
   EXPECT_EQ(outer->getScrollPosition().y, 30);
   // Ctrl pages: content height minus one line.
   wheel.modifier = 0x04;
   EXPECT_TRUE(outer->onMouseWheelUp(wheel));
   EXPECT_EQ(outer->getScrollPosition().y, 0);
}

TEST_F(ScrollCtrlTest, HeldArrowRepeatsAfterTheHeadStart)
{
   GuiScrollCtrl* s = scroll(RectI(0, 0, 100, 100), "hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   add<GuiControl>(RectI(1, 1, 80, 5000), "", s);
   frame();
   const RectI down = s->getDownArrowRect();
   moveTo(down.point.x + 4, down.point.y + 4);
   button(true);
   EXPECT_EQ(s->getScrollPosition().y, 30);   // the press itself steps once
   frameNow() += 520;   // not more than 500 + 20
   frame();
   EXPECT_EQ(s->getScrollPosition().y, 30);
   frameNow() += 1;
   frame();
   EXPECT_EQ(s->getScrollPosition().y, 60);
   frame();   // the same clock: steps never come faster than the interval
   EXPECT_EQ(s->getScrollPosition().y, 60);
   frameNow() += 21;
   frame();
   EXPECT_EQ(s->getScrollPosition().y, 90);
   button(false);
   frameNow() += 1000;
   frame();
   EXPECT_EQ(s->getScrollPosition().y, 90);

   // The page region waits more than 700 ms.
   RectI track = s->getVTrackRect();
   moveTo(track.point.x + 4, track.point.y + track.extent.y - 2);
   button(true);
   S32 afterPress = s->getScrollPosition().y;
   EXPECT_EQ(afterPress, 90 + (98 - 30));
   frameNow() += 700;
   frame();
   EXPECT_EQ(s->getScrollPosition().y, afterPress);
   frameNow() += 1;
   frame();
   EXPECT_GT(s->getScrollPosition().y, afterPress);
   button(false);
}

TEST_F(ScrollCtrlTest, ThumbDragAndTheToleranceBox)
{
   GuiScrollCtrl* s = scroll(RectI(0, 0, 40, 100), "hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   add<GuiControl>(RectI(1, 1, 20, 980), "", s);
   frame();
   ASSERT_TRUE(s->vBarEnabled());
   S32 thumb = s->getVThumbPos();
   S32 x = s->getVTrackRect().point.x + 4;
   moveTo(x, thumb + 2);
   button(true);
   moveTo(x, thumb + 2 + 10);
   EXPECT_GT(s->getScrollPosition().y, 0);
   S32 dragged = s->getScrollPosition().y;
   moveTo(x + 150, thumb + 12);   // far off the track: back to the start
   EXPECT_EQ(s->getScrollPosition().y, 0);
   moveTo(x, thumb + 12);   // back: tracking resumes
   EXPECT_EQ(s->getScrollPosition().y, dragged);
   button(false);
}

TEST_F(ScrollCtrlTest, DegenerateSizesNeverDivideByZero)
{
   // A control smaller than its borders and bars: the content length is
   // negative, every child is "longer", and the thumb has no track.
   GuiScrollCtrl* s = scroll(RectI(0, 0, 10, 10), "hScrollBar = alwaysOn; vScrollBar = alwaysOn;");
   GuiControl* child = add<GuiControl>(RectI(0, 0, 0, 0), "", s);
   child->mExtent.set(0, 0);
   s->updateLayout();
   s->scrollRegionStep(GuiScrollCtrl::DownPage);
   s->scrollToBottom();
   frame();
   moveTo(s->getVTrackRect().point.x, s->getVTrackRect().point.y);
   button(true);
   moveTo(5, 5);
   button(false);
   // What is left still keeps the scroll rules: the position within 0 and
   // the child's excess length, the child where the position puts it.
   for (S32 axis = 0; axis < 2; axis++)
   {
      const S32 scroll = axis ? s->getScrollPosition().y : s->getScrollPosition().x;
      const S32 excess = axis ? child->mExtent.y - s->getContentExtent().y : child->mExtent.x - s->getContentExtent().x;
      EXPECT_GE(scroll, 0) << axis;
      EXPECT_LE(scroll, std::max(excess, 0)) << axis;
   }
   EXPECT_EQ(child->mPosition, s->getContentPos() - s->getScrollPosition());
   // A track exactly as long as the thumb.
   s->resize(Point2I(0, 0), Point2I(30, 34));
   s->placeThumbs();
   frame();
   // Room enough now: the empty child sits at the content's corner, nothing
   // scrolls and no bar is enabled.
   EXPECT_EQ(s->getScrollPosition(), Point2I(0, 0));
   EXPECT_EQ(child->mPosition, s->getContentPos());
   EXPECT_FALSE(s->vBarEnabled());
   EXPECT_FALSE(s->hBarEnabled());
}

TEST_F(ScrollCtrlTest, BarsDrawFromTheProfilePieces)
{
   // 37 pieces of 16 x 16 in one row, one colour each, between magenta
   // separators; piece n is at x = 17 n, y = 1.
   auto pieceColour = [](U32 n) {
      if (n == 0)
         return ColorI(0, 255, 0, 255);     // up arrow
      if (n == 3)
         return ColorI(255, 255, 0, 255);   // down arrow
      if (n == 4)
         return ColorI(0, 255, 255, 255);   // down arrow pressed
      if (n == 15)
         return ColorI(0, 0, 255, 255);     // track
      if (n == 6 || n == 9 || n == 12)
         return ColorI(255, 0, 0, 255);     // thumb
      return ColorI(U8(40 + n), 40, 40, 255);
   };
   writePng("game/bars.png", 37 * 17, 18, [&](U32 x, U32 y) {
      if (y == 0 || y == 17 || x % 17 == 16)
         return ColorI(255, 0, 255, 255);
      return pieceColour(x / 17);
   });
   Con::evalString("new GuiControlProfile(BarProfile : ScrollProfile) { bitmap = \"game/bars\"; };");
   GuiScrollCtrl* s = add<GuiScrollCtrl>(RectI(0, 0, 100, 100),
                                         "profile = BarProfile; hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   add<GuiControl>(RectI(1, 1, 80, 1000), "", s);
   ASSERT_EQ(s->getBaseThumbSize(), 32);
   frame();
   const S32 x = 100 - 16 - 1 + 8;
   EXPECT_TRUE(near(pixelAt(x, 1 + 8), ColorI(0, 255, 0, 255))) << text(pixelAt(x, 9));
   S32 thumb = s->getVThumbPos();
   EXPECT_TRUE(near(pixelAt(x, thumb + 4), ColorI(255, 0, 0, 255))) << text(pixelAt(x, thumb + 4));
   EXPECT_TRUE(near(pixelAt(x, thumb + s->getVThumbSize() + 6), ColorI(0, 0, 255, 255)));
   // The down arrow is drawn one pixel above its hit rectangle; pressed it
   // takes its second piece.
   const RectI down = s->getDownArrowRect();
   EXPECT_TRUE(near(pixelAt(x, down.point.y + 8), ColorI(255, 255, 0, 255))) << text(pixelAt(x, down.point.y + 8));
   moveTo(x, down.point.y + 8);
   button(true);
   frame();
   EXPECT_TRUE(near(pixelAt(x, down.point.y + 8), ColorI(0, 255, 255, 255))) << text(pixelAt(x, down.point.y + 8));
   button(false);
}
