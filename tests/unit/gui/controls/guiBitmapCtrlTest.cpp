// Bitmap, bitmap-border and background controls on screen, and the small
// script-notify and tick controls.
#include "controlsFixture.h"

#include "core/iTickable.h"
#include "gui/controls/guiBackgroundCtrl.h"
#include "gui/controls/guiBitmapBorderCtrl.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiIconButtonCtrl.h"
#include "gui/shiny/guiTickCtrl.h"
#include "gui/utility/guiScriptNotifyCtrl.h"
#include "unit/core/resourceFixture.h"

using namespace ctltest;

namespace
{
   class BitmapCtrlTest : public ControlsTest
   {
   protected:
      // Rows of a tile start where a red column meets the grey tile body.
      int tileStartsInRow(int y, int from, int to)
      {
         int starts = 0;
         for (int x = from; x < to; x++)
            if (near(pixelAt(x, y), ColorI(255, 0, 0), 40))
               starts++;
         return starts;
      }
   };

   // A w x h tile: a red first column, grey elsewhere.
   void writeTile(const std::string& path, U32 w, U32 h)
   {
      writePng(path, w, h, [](U32 x, U32) { return x == 0 ? ColorI(255, 0, 0) : ColorI(90, 90, 90); });
   }
}

TEST_F(BitmapCtrlTest, TilesCoverTheControl)
{
   writeTile("game/tile32.png", 32, 32);
   writeTile("game/tile64.png", 64, 32);
   gResourceManager->setModPaths("game");
   // setValue adds half the tile (16), so 15 gives the start offset 31:
   // the first tile begins 31 pixels left of the control.
   GuiBitmapCtrl* wide = add<GuiBitmapCtrl>(RectI(0, 0, 100, 40), "bitmap = \"game/tile32\"; wrap = true;");
   simtest::callMethod(wide, "setValue", {"15", "15"});
   EXPECT_EQ(wide->getWrapOffset(), Point2I(31, 31));
   GuiBitmapCtrl* narrow = add<GuiBitmapCtrl>(RectI(0, 50, 64, 40), "bitmap = \"game/tile32\"; wrap = true;");
   simtest::callMethod(narrow, "setValue", {"15", "15"});
   frame();
   // Over 100 pixels five tiles: at -31 (its last column at 0), 1, 33, 65
   // and 97 (covering 97..99). Over 64 pixels three: -31, 1, 33.
   EXPECT_TRUE(near(pixelAt(0, 10), ColorI(90, 90, 90), 20)) << text(pixelAt(0, 10));
   for (int x : {1, 33, 65, 97})
      EXPECT_TRUE(near(pixelAt(x, 10), ColorI(255, 0, 0), 40)) << x << ": " << text(pixelAt(x, 10));
   EXPECT_EQ(tileStartsInRow(10, 0, 100), 4);
   EXPECT_TRUE(near(pixelAt(99, 10), ColorI(90, 90, 90), 20)) << text(pixelAt(99, 10));
   EXPECT_TRUE(near(pixelAt(100, 10), ColorI(0, 0, 0)));   // cut by the clip rectangle
   EXPECT_EQ(tileStartsInRow(60, 0, 64), 2);
   EXPECT_TRUE(near(pixelAt(63, 60), ColorI(90, 90, 90), 20)) << text(pixelAt(63, 60));

   // setValue (0, 0): half a tile up and to the left.
   simtest::callMethod(wide, "setValue", {"0", "0"});
   EXPECT_EQ(wide->getWrapOffset(), Point2I(16, 16));
   frame();
   EXPECT_TRUE(near(pixelAt(16, 10), ColorI(255, 0, 0), 40)) << text(pixelAt(16, 10));
   EXPECT_EQ(tileStartsInRow(10, 0, 100), 3);

   // A 64 by 32 bitmap: setValue (0, 0) stores 32 16.
   GuiBitmapCtrl* other = add<GuiBitmapCtrl>(RectI(120, 0, 40, 40), "bitmap = \"game/tile64\";");
   simtest::callMethod(other, "setValue", {"0", "0"});
   EXPECT_EQ(other->getWrapOffset(), Point2I(32, 16));
}

TEST_F(BitmapCtrlTest, OffsetsAndTheOutline)
{
   Con::evalString("new GuiControlProfile(OutlineProfile : GuiDefaultProfile) { borderColor = \"0 255 0 255\"; };");
   GuiBitmapCtrl* b = add<GuiBitmapCtrl>(RectI(10, 10, 50, 30), "profile = OutlineProfile;");
   simtest::callMethod(b, "setValue", {"300", "-10"});
   EXPECT_EQ(b->getWrapOffset(), Point2I(44, 246));
   simtest::callMethod(b, "setBitmap", {""});
   frame();
   EXPECT_TRUE(near(pixelAt(10, 10), ColorI(0, 255, 0))) << text(pixelAt(10, 10));
   EXPECT_TRUE(near(pixelAt(30, 20), ColorI(0, 0, 0)));
}

TEST_F(BitmapCtrlTest, BitmapBorderNeedsEightPieces)
{
   // Two pieces only: the control cannot wake and is deleted.
   writePng("game/two.png", 7, 3, [](U32 x, U32 y) {
      return (y == 1 && (x == 1 || x == 2 || x == 4 || x == 5)) ? ColorI(0, 200, 0) : ColorI(255, 0, 255);
   });
   gResourceManager->setModPaths("game");
   Con::evalString("new GuiControlProfile(TwoPieces : GuiDefaultProfile) { bitmap = \"game/two\"; };");
   restest::ConsoleCapture capture;
   SimObjectPtr<GuiBitmapBorderCtrl> border = dynamic_cast<GuiBitmapBorderCtrl*>(
      Sim::findObject(Con::evalString("return new GuiBitmapBorderCtrl() { profile = TwoPieces; };")));
   ASSERT_FALSE(border.isNull());
   content->addObject(border);
   EXPECT_TRUE(border.isNull());
   EXPECT_TRUE(capture.contains("GuiControl::awaken: failed onWake for obj:"));
}

TEST_F(BitmapCtrlTest, BackgroundDrawsOnlyItsChildren)
{
   Con::evalString("new GuiControlProfile(FilledProfile : GuiDefaultProfile) { opaque = true; fillColor = \"255 0 0 255\"; border = 1; };"
                   "new GuiControlProfile(BlueProfile : GuiDefaultProfile) { opaque = true; fillColor = \"0 0 255 255\"; };");
   GuiBackgroundCtrl* bg = add<GuiBackgroundCtrl>(RectI(10, 10, 80, 60), "profile = FilledProfile;");
   GuiControl* child = add<GuiControl>(RectI(10, 10, 20, 20), "profile = BlueProfile;", bg);
   ASSERT_TRUE(child);
   frame();
   EXPECT_TRUE(near(pixelAt(12, 12), ColorI(0, 0, 0))) << text(pixelAt(12, 12));
   EXPECT_TRUE(near(pixelAt(25, 25), ColorI(0, 0, 255)));
}

TEST_F(BitmapCtrlTest, IconButtonStretchesItsIcon)
{
   writePng("game/icon.png", 4, 4, [](U32, U32) { return ColorI(0, 255, 0); });
   gResourceManager->setModPaths("game");
   add<GuiIconButtonCtrl>(RectI(20, 20, 60, 40), "iconBitmap = \"game/icon\"; sizeIconToButton = true;");
   frame();
   EXPECT_TRUE(near(pixelAt(24, 24), ColorI(0, 255, 0))) << text(pixelAt(24, 24));
   EXPECT_TRUE(near(pixelAt(75, 55), ColorI(0, 255, 0)));
   EXPECT_FALSE(near(pixelAt(23, 23), ColorI(0, 255, 0)));
   EXPECT_FALSE(near(pixelAt(76, 56), ColorI(0, 255, 0)));
}

TEST_F(BitmapCtrlTest, ScriptNotifyCallbacks)
{
   Con::evalString("function Notified::onResize(%this) { $resized++; }"
                   "function Notified::onChildAdded(%this, %child) { $added = %child; $addedAwake = %child.isAwake(); }"
                   "function Notified::onGainFirstResponder(%this) { $gained++; }"
                   "function Notified::onParentResized(%this) { $parentResized++; }"
                   "new GuiControlProfile(FocusProfile : GuiDefaultProfile) { canKeyFocus = true; };");
   GuiScriptNotifyCtrl* n = add<GuiScriptNotifyCtrl>(
      RectI(0, 0, 100, 100), "onResize = true; onChildAdded = true; onGainFirstResponder = true; onParentResized = true;"
                             "class = Notified; profile = FocusProfile;");
   GuiScriptNotifyCtrl* inner = add<GuiScriptNotifyCtrl>(RectI(0, 0, 10, 10), "class = Notified; onParentResized = true;", n);
   EXPECT_EQ(Con::readIntVariable("$added"), S32(inner->getId()));
   // A move at the same size: onResize, but no onParentResized below.
   n->resize(Point2I(5, 5), n->getExtent());
   EXPECT_EQ(Con::readIntVariable("$resized"), 1);
   EXPECT_EQ(Con::readIntVariable("$parentResized"), 0);
   n->resize(Point2I(5, 5), Point2I(120, 100));
   EXPECT_EQ(Con::readIntVariable("$resized"), 2);
   EXPECT_EQ(Con::readIntVariable("$parentResized"), 1);
   // Focus on itself raises onGainFirstResponder; not a flag that is off.
   n->setFirstResponder();
   EXPECT_EQ(Con::readIntVariable("$gained"), 1);
   // No method: nothing printed.
   restest::ConsoleCapture capture;
   GuiScriptNotifyCtrl* bare = add<GuiScriptNotifyCtrl>(RectI(0, 0, 10, 10), "onResize = true;");
   bare->resize(Point2I(1, 1), Point2I(20, 20));
   EXPECT_EQ(capture.all(), "");
}

namespace
{
   class CountingTickCtrl : public GuiTickCtrl
   {
      typedef GuiTickCtrl Parent;

   public:
      DECLARE_CONOBJECT(CountingTickCtrl);
      void tick() override { ticks++; }
      int ticks = 0;
   };
   IMPLEMENT_CONOBJECT(CountingTickCtrl);
}

TEST_F(BitmapCtrlTest, TickControlsTickWhenSwitchedOn)
{
   CountingTickCtrl* t = add<CountingTickCtrl>(RectI(0, 0, 10, 10));
   ITickable::resetTiming();
   ITickable::advanceAll(64);
   EXPECT_EQ(t->ticks, 0);   // off until switched on
   simtest::callMethod(t, "setProcessTicks");
   EXPECT_TRUE(t->isTicking());
   ITickable::advanceAll(64);
   EXPECT_EQ(t->ticks, 2);
   simtest::callMethod(t, "setProcessTicks", {"false"});
   ITickable::advanceAll(64);
   EXPECT_EQ(t->ticks, 2);
}
