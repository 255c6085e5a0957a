// The window control played with the mouse and keys through the canvas:
// drags and resizes clamped to the parent, title buttons that act only when
// released over themselves (the close command deleting its own window),
// minimise slots reused, Ctrl+Tab between windows and Tab inside one.
#include "containersFixture.h"

#include "gui/containers/guiWindowCtrl.h"
#include "gui/containers/guiFrameCtrl.h"
#include "gui/containers/guiTabBookCtrl.h"
#include "gui/controls/guiButtonBaseCtrl.h"
#include "platform/event.h"

using namespace ctltest;

namespace
{
   class WindowCtrlTest : public containertest::ContainersTest
   {
   protected:
      void SetUp() override
      {
         ContainersTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         // 23 pieces of 8 x 8: title height 12, resize zones 6.
         containertest::writeStrip("game/ctwin.png", 23, 8, 8);
         Con::evalString("new GuiControlProfile(CtWinProfile : GuiDefaultProfile) { bitmap = \"game/ctwin\";"
                         "   fillColor = \"10 20 30 255\"; };"
                         "new GuiControlProfile(CtWinTabProfile : GuiDefaultProfile) { tab = true; canKeyFocus = true; };");
         desk = add<GuiControl>(RectI(0, 0, 300, 200));
      }
      GuiWindowCtrl* window(RectI bounds, const char* fields = "", GuiControl* parent = nullptr,
                            const char* name = nullptr)
      {
         std::string f = std::string("profile = CtWinProfile; ") + fields;
         return add<GuiWindowCtrl>(bounds, f.c_str(), parent ? parent : desk, name);
      }
      void clickButton(GuiWindowCtrl* w, const RectI& r) { drag(w, r.point + Point2I(2, 2), Point2I(0, 0)); }

      GuiControl* desk = nullptr;
   };
}

TEST_F(WindowCtrlTest, DragsAndResizesStayInsideTheParent)
{
   GuiWindowCtrl* w = window(RectI(50, 50, 100, 80));
   ASSERT_TRUE(w && w->isAwake());
   ASSERT_EQ(w->getTitleHeight(), 12);
   EXPECT_EQ(w->getCloseRect(), RectI(92, 0, 8, 8));
   EXPECT_EQ(w->getMinimizeRect(), RectI(72, 0, 8, 8));

   struct Case
   {
      Point2I by;
      Point2I expected;
   };
   const Case moves[] = {
      {Point2I(30, 20), Point2I(80, 70)},
      {Point2I(500, 500), Point2I(200, 120)},   // right and bottom edges: P - size
      {Point2I(-500, -500), Point2I(0, 0)},     // left and top: 0
   };
   for (const Case& c : moves)
   {
      drag(w, Point2I(20, 5), c.by);
      EXPECT_EQ(w->getPosition(), c.expected) << c.by.x << " " << c.by.y;
      EXPECT_EQ(w->getExtent(), Point2I(100, 80));
   }

   // Resizing from x 100 reaches the parent's whole width (the limit is the
   // parent's size, not the room to the right).
   w->resize(Point2I(100, 50), Point2I(100, 80));
   drag(w, Point2I(97, 77), Point2I(400, 400));
   EXPECT_EQ(w->getPosition(), Point2I(100, 50));
   EXPECT_EQ(w->getExtent(), Point2I(300, 200));
   // A drag below minSize stops at minSize.
   w->resize(Point2I(0, 0), w->getExtent());
   drag(w, Point2I(297, 197), Point2I(-400, -400));
   EXPECT_EQ(w->getExtent(), Point2I(50, 50));

   // A window wider than its parent sits at x 0; minSize wins over a parent
   // smaller than it.
   GuiControl* narrow = add<GuiControl>(RectI(310, 10, 40, 30));
   GuiWindowCtrl* wide = window(RectI(0, 0, 60, 20), "", narrow);
   drag(wide, Point2I(5, 5), Point2I(10, 5));
   EXPECT_EQ(wide->getPosition(), Point2I(0, 5));
   GuiControl* low = add<GuiControl>(RectI(290, 200, 100, 30));
   GuiWindowCtrl* shallow = window(RectI(0, 0, 60, 20), "minSize = \"50 50\";", low);
   drag(shallow, Point2I(57, 17), Point2I(-30, -30));
   EXPECT_EQ(shallow->getExtent(), Point2I(50, 50));

   // canMove off: the title bar holds the window where it is.
   Con::evalString((std::to_string(w->getId()) + ".canMove = false;").c_str());
   const Point2I before = w->getPosition();
   drag(w, Point2I(20, 5), Point2I(-40, -40));
   EXPECT_EQ(w->getPosition(), before);
}

TEST_F(WindowCtrlTest, TitleButtonsActOnReleaseOverThemselves)
{
   Con::evalString("$ctWinClosed = 0;");
   GuiWindowCtrl* w = window(RectI(50, 50, 100, 80), "closeCommand = \"$ctWinClosed++;\";");
   const RectI close = w->getCloseRect();
   const Point2I on = w->localToScreen(close.point + Point2I(2, 2));

   // Pressed, released elsewhere: nothing.
   drag(w, close.point + Point2I(2, 2), Point2I(0, 40));
   EXPECT_EQ(Con::readIntVariable("$ctWinClosed"), 0);
   // Pressed, moved away (drawn raised), back, released: it acts.
   moveTo(on.x, on.y);
   button(true);
   moveTo(on.x, on.y + 40);
   frame();
   EXPECT_TRUE(near(pixelAt(on.x, on.y), containertest::pieceColour(0))) << text(pixelAt(on.x, on.y));
   moveTo(on.x, on.y);
   frame();
   EXPECT_TRUE(near(pixelAt(on.x, on.y), containertest::pieceColour(1))) << text(pixelAt(on.x, on.y));
   button(false);
   EXPECT_EQ(Con::readIntVariable("$ctWinClosed"), 1);

   // Maximise fills the parent; again restores; the restore piece shows while
   // maximised.
   clickButton(w, w->getMaximizeRect());
   EXPECT_TRUE(w->isMaximized());
   EXPECT_EQ(w->getBounds(), RectI(0, 0, 300, 200));
   frame();
   const Point2I max = w->localToScreen(w->getMaximizeRect().point + Point2I(2, 2));
   EXPECT_TRUE(near(pixelAt(max.x, max.y), containertest::pieceColour(6))) << text(pixelAt(max.x, max.y));
   clickButton(w, w->getMaximizeRect());
   EXPECT_FALSE(w->isMaximized());
   EXPECT_EQ(w->getBounds(), RectI(50, 50, 100, 80));

   // A close command that deletes its own window.
   GuiWindowCtrl* doomed =
      window(RectI(160, 20, 100, 80), "closeCommand = \"CtWinDoomed.delete(); $ctWinClosed += 10;\";", nullptr,
             "CtWinDoomed");
   clickButton(doomed, doomed->getCloseRect());
   EXPECT_EQ(Con::readIntVariable("$ctWinClosed"), 11);
   EXPECT_FALSE(Sim::findObject("CtWinDoomed"));
   frame();
   moveTo(200, 60);
   button(true);
   button(false);
}

TEST_F(WindowCtrlTest, MinimisedWindowsReuseFreedSlots)
{
   GuiWindowCtrl* w[4];
   const RectI home[4] = {RectI(0, 0, 100, 80), RectI(100, 0, 100, 80), RectI(200, 0, 100, 80), RectI(0, 90, 100, 80)};
   for (int i = 0; i < 4; i++)
      w[i] = window(home[i]);
   for (int i = 0; i < 3; i++)
      clickButton(w[i], w[i]->getMinimizeRect());
   // Slots 0, 1, 2 along the bottom: 300 / 98 + 2 = 5 columns, rows of
   // title height + 2.
   for (int i = 0; i < 3; i++)
   {
      S32 slot = -1;
      EXPECT_TRUE(w[i]->getMinimizedSlot(slot));
      EXPECT_EQ(slot, i);
      EXPECT_EQ(w[i]->getBounds(), RectI(i * 100 + 2, 200 - 14 - 2, 98, 12)) << i;
   }
   // A minimised window is hit as a whole and draws no children.
   GuiControl* child = add<GuiControl>(RectI(0, 0, 50, 12), "", w[0]);
   EXPECT_EQ(w[0]->hitTest(Point2I(5, 5)), w[0]);
   (void)child;

   // Slot 1 restored (its minimise button again): the next window takes 1.
   clickButton(w[1], w[1]->getMinimizeRect());
   EXPECT_FALSE(w[1]->isMinimized());
   EXPECT_EQ(w[1]->getBounds(), home[1]);
   clickButton(w[3], w[3]->getMinimizeRect());
   S32 slot = -1;
   EXPECT_TRUE(w[3]->getMinimizedSlot(slot));
   EXPECT_EQ(slot, 1);
   EXPECT_EQ(w[3]->getPosition(), Point2I(102, 184));

   // Minimised, then maximised: straight there, and maximise again restores
   // the bounds saved before the minimise.
   clickButton(w[0], w[0]->getMaximizeRect());
   EXPECT_TRUE(w[0]->isMaximized());
   EXPECT_FALSE(w[0]->isMinimized());
   clickButton(w[0], w[0]->getMaximizeRect());
   EXPECT_EQ(w[0]->getBounds(), home[0]);

   // A parent narrower than 100 pixels: no minimising.
   GuiControl* narrow = add<GuiControl>(RectI(300, 0, 90, 100));
   GuiWindowCtrl* n = window(RectI(0, 0, 90, 60), "", narrow);
   clickButton(n, n->getMinimizeRect());
   EXPECT_FALSE(n->isMinimized());
   EXPECT_EQ(n->getExtent(), Point2I(90, 60));
}

TEST_F(WindowCtrlTest, CtrlTabCyclesWindowsAndTabStaysInside)
{
   GuiWindowCtrl* w[3];
   GuiControl* stops[3][2];
   for (int i = 0; i < 3; i++)
   {
      w[i] = window(RectI(100 * i, 10, 100, 80));
      // Added asleep, then woken with the window: the window remembers its
      // first tab stop when it wakes.
      w[i]->sleep();
      for (int j = 0; j < 2; j++)
         stops[i][j] = add<GuiButtonCtrl>(RectI(10, 20 + 25 * j, 60, 20), "profile = CtWinTabProfile;", w[i]);
      w[i]->awaken();
      EXPECT_EQ(w[i]->getTabIndex(), i);
   }
   stops[0][0]->setFirstResponder();
   ASSERT_EQ(canvas->getFirstResponder(), stops[0][0]);

   // Tab stays inside the window, wrapping to its first stop.
   key(KEY_TAB);
   EXPECT_EQ(canvas->getFirstResponder(), stops[0][1]);
   key(KEY_TAB);
   EXPECT_EQ(canvas->getFirstResponder(), stops[0][0]);

   // Ctrl+Tab: the next tab index comes to the front with its focus; from
   // the highest it wraps to index 0.
   const int order[] = {1, 2, 0, 1};
   for (int next : order)
   {
      key(KEY_TAB, 0, SI_LCTRL);
      EXPECT_EQ(desk->last(), w[next]) << next;
      EXPECT_TRUE(w[next]->hasDescendant(canvas->getFirstResponder())) << next;
   }
}

TEST_F(WindowCtrlTest, TooFewPiecesFailTheWakeAndTheCursorsFollowTheEdges)
{
   containertest::writeStrip("game/ctwinshort.png", 5, 8, 8);
   Con::evalString("new GuiControlProfile(CtWinShortProfile : GuiDefaultProfile) { bitmap = \"game/ctwinshort\"; };");
   contest::CapturedOutput out;
   add<GuiWindowCtrl>(RectI(0, 0, 100, 80), "profile = CtWinShortProfile;", desk, "CtWinShort");
   EXPECT_FALSE(Sim::findObject("CtWinShort"));
   EXPECT_TRUE(out.saw("GuiControl::awaken: failed onWake for obj: CtWinShort"));

   GuiWindowCtrl* w = window(RectI(50, 50, 100, 80));
   GuiCursor* cursor = nullptr;
   bool show = false;
   ControlEvent e;
   e.mousePoint = w->localToScreen(Point2I(97, 77));
   w->chooseCursor(cursor, show, e);
   EXPECT_EQ(cursor, nullptr);   // cursors not defined yet
   Con::evalString("new GuiCursor(DefaultCursor); new GuiCursor(LeftRightCursor); new GuiCursor(UpDownCursor);"
                   "new GuiCursor(NWSECursor); new GuiCursor(NESWCursor);");
   struct Case
   {
      Point2I at;
      const char* cursor;
   };
   const Case cases[] = {
      {Point2I(97, 77), "NWSECursor"},
      {Point2I(50, 77), "UpDownCursor"},
      {Point2I(97, 40), "LeftRightCursor"},
      {Point2I(50, 40), nullptr},
   };
   for (const Case& c : cases)
   {
      e.mousePoint = w->localToScreen(c.at);
      w->chooseCursor(cursor, show, e);
      EXPECT_TRUE(show);
      EXPECT_EQ(cursor, c.cursor ? Sim::findObject(c.cursor) : nullptr) << c.at.x << " " << c.at.y;
   }
}

TEST_F(WindowCtrlTest, ReadBackOfAWindowWithATabBookAndAFrameSet)
{
   using containertest::pieceColour;
   Con::evalString("new GuiControlProfile(GuiTabPageProfile : GuiDefaultProfile) { opaque = true;"
                   "   fillColor = \"0 60 0 255\"; };"
                   "new GuiControlProfile(CtWinBookProfile : GuiDefaultProfile) { opaque = true;"
                   "   fillColor = \"250 250 250 255\"; fillColorNA = \"90 90 90 255\"; fontColor = \"250 250 250\"; };");
   GuiWindowCtrl* w = window(RectI(20, 20, 200, 150), "text = \"Bag\";");
   GuiTabBookCtrl* book = add<GuiTabBookCtrl>(RectI(8, 12, 184, 130), "profile = CtWinBookProfile; TabHeight = 20;", w);
   book->createPage();
   GuiTabPageCtrl* second = book->createPage();
   GuiFrameSetCtrl* frames = add<GuiFrameSetCtrl>(RectI(0, 0, 184, 110), "borderColor = \"255 255 0 255\";", second);
   Con::evalString((std::to_string(frames->getId()) + ".addColumn();").c_str());
   frame();

   auto at = [&](S32 x, S32 y) { return pixelAt(20 + x, 20 + y); };
   struct Case
   {
      S32 x, y;
      ColorI colour;
      const char* what;
   };
   const Case cases[] = {
      {2, 2, pieceColour(12), "title left end (focused set)"},
      {40, 6, pieceColour(14), "title middle"},
      {3, 60, pieceColour(18), "left edge"},
      {196, 60, pieceColour(19), "right edge"},
      {3, 146, pieceColour(20), "bottom-left corner"},
      {100, 146, pieceColour(21), "bottom edge"},
      {196, 146, pieceColour(22), "bottom-right corner"},
      {194, 2, pieceColour(0), "close button"},
      {174, 2, pieceColour(9), "minimise button"},
   };
   for (const Case& c : cases)
      EXPECT_TRUE(near(at(c.x, c.y), c.colour)) << c.what << ": " << text(at(c.x, c.y));

   // The tabs on top of the book: the second (newest) page is active.
   const RectI tab0 = book->getEntries()[0].rect, tab1 = book->getEntries()[1].rect;
   EXPECT_EQ(tab1.point.x, tab0.extent.x);
   EXPECT_TRUE(near(at(8 + tab0.point.x + 2, 12 + 2), ColorI(90, 90, 90))) << text(at(10, 14));
   EXPECT_TRUE(near(at(8 + tab1.point.x + 2, 12 + 2), ColorI(250, 250, 250)));
   // The page below the strip, and the frame set's divider on it: balanced
   // edge (184 - 4) / 2 + 4 = 94, the divider over 90..93.
   EXPECT_TRUE(near(at(8 + 40, 12 + 20 + 60), ColorI(0, 60, 0))) << text(at(48, 92));
   for (S32 x : {90, 93})
      EXPECT_TRUE(near(at(8 + x, 12 + 20 + 60), ColorI(255, 255, 0))) << x << ": " << text(at(8 + x, 92));
   for (S32 x : {89, 94})
      EXPECT_TRUE(near(at(8 + x, 12 + 20 + 60), ColorI(0, 60, 0))) << x;

   // Focus elsewhere: the title takes the unfocused set.
   GuiControl* other = add<GuiButtonCtrl>(RectI(250, 250, 40, 20), "profile = CtWinTabProfile;");
   other->setFirstResponder();
   ASSERT_EQ(canvas->getFirstResponder(), other);
   frame();
   EXPECT_TRUE(near(at(2, 2), pieceColour(15))) << text(at(2, 2));
   EXPECT_TRUE(near(at(40, 6), pieceColour(17)));
}
