// The console screen's controls: the input line completing names with Tab
// and paging a scroll control beside it, the expression box, and the log
// view colouring lines by level and following the log.
#include "controlsFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiConsole.h"
#include "gui/controls/guiConsoleEditCtrl.h"
#include "gui/controls/guiConsoleTextCtrl.h"

using namespace ctltest;

namespace
{
   // The fixture drives a control the way a user or script would: it makes the control, sends keys
   // or draws a frame, then reads the outcome back through script, through getText or from the
   // pixels of the drawn frame. SetUp adds one profile on top of the base set-up, so a control
   // given that profile can hold the key focus. What the boxes show follows script variables and
   // the console log, both shared state, so a test changes these first and calls frame() before it
   // looks at the result.
   class ConsoleCtrlTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         // A skip or fatal failure in the base set-up only returns from that function, so it is
         // checked here before any script runs.
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("new GuiControlProfile(ConsoleEditProfile : GuiDefaultProfile) { canKeyFocus = true; tab = true; };");
      }
      static std::string call(GuiControl* c, const std::string& field)
      {
         // The object's id makes the statement, such as "return 1234.sinkAllKeyEvents;", so the
         // field is read as a script sees it.
         return Con::evalString(("return " + std::string(c->getIdString()) + "." + field + ";").c_str());
      }
      static std::string textOf(GuiConsoleEditCtrl* e)
      {
         char buffer[256];
         e->getText(buffer, sizeof(buffer));
         return buffer;
      }
      // True when some pixel of the rectangle is near colour.
      bool anyPixel(const RectI& r, const ColorI& colour)
      {
         // The right and bottom edges are exclusive, so an empty rectangle yields false. One match
         // is enough: thin text needs only a single pixel of nearly full colour.
         for (S32 y = r.point.y; y < r.point.y + r.extent.y; y++)
            for (S32 x = r.point.x; x < r.point.x + r.extent.x; x++)
               if (near(pixelAt(x, y), colour, 40))
                  return true;
         return false;
      }
   };
}

TEST_F(ConsoleCtrlTest, TabCompletesNamesBothWays)
{
   // Two names share a prefix, so Tab has something to step through. Which comes first is not
   // assumed.
   Con::evalString("function zqxAlpha() {} function zqxBeta() {}");
   GuiConsoleEditCtrl* e = add<GuiConsoleEditCtrl>(RectI(0, 0, 200, 20), "profile = ConsoleEditProfile;");
   EXPECT_EQ(call(e, "sinkAllKeyEvents"), "1");
   e->setFirstResponder();
   type("zqx");
   key(KEY_TAB);
   std::string first = textOf(e);
   ASSERT_TRUE(first == "zqxAlpha" || first == "zqxBeta") << first;
   // The cursor must land behind the completed name: 8 for zqxAlpha, 7 for zqxBeta.
   EXPECT_EQ(e->getCursorPos(), S32(first.size()));
   key(KEY_TAB);
   std::string second = textOf(e);
   // The second Tab must move on from the typed "zqx" to the other name, not complete the name
   // already filled in.
   EXPECT_NE(second, first);
   EXPECT_EQ(second.substr(0, 3), "zqx");
   key(KEY_TAB, 0, SI_LSHIFT);
   EXPECT_EQ(textOf(e), first);
   // Other keys edit as usual.
   key(KEY_BACKSPACE);
   EXPECT_EQ(textOf(e), first.substr(0, first.size() - 1));
}

TEST_F(ConsoleCtrlTest, PagingGoesToTheSiblingScroller)
{
   GuiControl* screen = add<GuiControl>(RectI(0, 0, W, H));
   // The scroller is not a direct sibling of the edit control: it sits inside this box, so the
   // search has to look into the siblings' children.
   GuiControl* frameBox = add<GuiControl>(RectI(0, 0, W, 90), "", screen);
   GuiScrollCtrl* s = add<GuiScrollCtrl>(RectI(0, 0, W, 90), "vScrollBar = alwaysOn;", frameBox);
   // Content 1000 high in a view of 90 leaves room to scroll a page.
   add<GuiControl>(RectI(0, 0, 100, 1000), "", s);
   GuiConsoleEditCtrl* e = add<GuiConsoleEditCtrl>(RectI(0, 95, W, 20), "profile = ConsoleEditProfile;", screen);
   e->setFirstResponder();
   key(KEY_PAGE_DOWN);
   EXPECT_GT(s->getScrollPosition().y, 0);
   // The scroller found by the first page key is kept in the control.
   EXPECT_EQ(e->mSiblingScroller.get(), s);
   S32 down = s->getScrollPosition().y;
   key(KEY_PAGE_UP);
   EXPECT_LT(s->getScrollPosition().y, down);

   // Alone, the first try clears useSiblingScroller.
   GuiControl* bare = add<GuiControl>(RectI(0, 0, W, H));
   // The scroller made above still exists under another parent, so a cleared flag also shows that
   // the search does not reach that far.
   GuiConsoleEditCtrl* lone = add<GuiConsoleEditCtrl>(RectI(0, 0, W, 20), "profile = ConsoleEditProfile;", bare);
   EXPECT_TRUE(lone->mUseSiblingScroller);
   lone->setFirstResponder();
   key(KEY_PAGE_DOWN);
   EXPECT_FALSE(lone->mUseSiblingScroller);
   EXPECT_EQ(Con::evalString(("return " + std::string(lone->getIdString()) + ".useSiblingScroller;").c_str()),
             std::string("0"));
}

// The box shows the expression's value every frame, on white in a black
// outline; $temp holds the last value shown.
TEST_F(ConsoleCtrlTest, ExpressionBoxFollowsItsValue)
{
   Con::evalString("$score = 5; new GuiControlProfile(BoxProfile) { fontType = \"Arial\"; fontSize = 14;"
                   "   fontColor = \"255 0 0 255\"; autoSizeWidth = true; autoSizeHeight = true; };");
   GuiConsoleTextCtrl* box = add<GuiConsoleTextCtrl>(RectI(10, 10, 50, 50), "profile = BoxProfile; expression = \"$score\";");
   frame();
   EXPECT_STREQ(box->getResult(), "5");
   EXPECT_STREQ(Con::readVariable("$temp"), "5");
   S32 height = box->getExtent().y;
   // Auto-sizing replaces the given height of 50 with the font's height plus 4.
   EXPECT_EQ(height, box->getProfile()->getFont()->getHeight() + 4);
   S32 narrow = box->getExtent().x;
   Con::evalString("$score = 123456;");
   frame();
   EXPECT_STREQ(box->getResult(), "123456");
   EXPECT_GT(box->getExtent().x, narrow);
   // The box starts at (10, 10): its corner pixel belongs to the outline, and one pixel further in
   // lies the white fill.
   EXPECT_TRUE(near(pixelAt(10, 10), ColorI(0, 0, 0, 255))) << text(pixelAt(10, 10));
   EXPECT_TRUE(near(pixelAt(11, 11), ColorI(255, 255, 255, 255))) << text(pixelAt(11, 11));
   // The rectangle stays inside the outline, so a red pixel can only come from the text.
   EXPECT_TRUE(anyPixel(RectI(12, 11, box->getExtent().x - 4, height - 2), ColorI(255, 0, 0, 255)));
   // setValue replaces the expression; getValue gives it back.
   box->setValue("$score * 2");
   frame();
   EXPECT_STREQ(box->getResult(), "246912");
   EXPECT_STREQ(box->getValue(), "$score * 2");
}

TEST_F(ConsoleCtrlTest, LogViewColoursAndFollowsTheLog)
{
   Con::evalString("new GuiControlProfile(LogProfile) { fontType = \"Arial\"; fontSize = 14;"
                   "   fontColor = \"255 255 255 255\"; fontColorHL = \"255 255 0 255\"; fontColorNA = \"255 0 0 255\"; };");
   // The log is shared by the whole process; without clearing it, earlier lines would upset the
   // row counts and the row numbers below.
   Con::clearLogBuffer();
   Con::print("plain line");
   Con::warn("warning line");
   Con::error("error line");
   GuiScrollCtrl* s = add<GuiScrollCtrl>(RectI(0, 0, W, H), "hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   GuiConsole* log = add<GuiConsole>(RectI(0, 0, 1, 1), "profile = LogProfile;", s);
   frame();
   const S32 lineHeight = log->getCellExtent().y;
   // The rectangles below are one line high, so a line height of 0 would leave nothing to scan.
   ASSERT_GT(lineHeight, 1);
   EXPECT_EQ(log->getGridDims().y, 3);
   Point2I top = log->localToScreen(Point2I(0, 0));
   const struct
   {
      S32 row;
      ColorI colour;
   } lines[] = {{0, ColorI(255, 255, 255, 255)}, {1, ColorI(255, 255, 0, 255)}, {2, ColorI(255, 0, 0, 255)}};
   for (const auto& l : lines)
   {
      SCOPED_TRACE(l.row);
      EXPECT_TRUE(anyPixel(RectI(top.x + 3, top.y + l.row * lineHeight, 60, lineHeight), l.colour));
   }
   // The plain row must hold no red, or the match in row 2 could be a colour that shows
   // everywhere.
   EXPECT_FALSE(anyPixel(RectI(top.x + 3, top.y, 60, lineHeight), ColorI(255, 0, 0, 255)));

   // At the bottom, new lines keep the view there.
   for (int i = 0; i < 40; i++)
      Con::print("line %d", i);
   frame();
   // The 3 first lines and 40 more make 43 rows.
   EXPECT_EQ(log->getGridDims().y, 43);
   S32 bottom = s->getScrollPosition().y;
   EXPECT_GT(bottom, 0);
   // The last row's lower edge is not below the view, so the newest line is visible.
   EXPECT_LE(log->getPosition().y + log->getExtent().y, s->getContentPos().y + s->getContentExtent().y);
   // Scrolled up, the view stays while the log grows.
   s->scrollToTop();
   for (int i = 0; i < 10; i++)
      Con::print("more %d", i);
   frame();
   EXPECT_EQ(log->getGridDims().y, 53);
   EXPECT_EQ(s->getScrollPosition().y, 0);

   // A cleared log shrinks the grid; the cell width stays.
   Con::print("a much longer line than any before it, to widen every cell of the grid");
   frame();
   S32 wide = log->getCellExtent().x;
   Con::clearLogBuffer();
   Con::print("short");
   frame();
   // The grid drops from 54 rows to the single line printed since the clear.
   EXPECT_EQ(log->getGridDims().y, 1);
   EXPECT_EQ(log->getCellExtent().x, wide);
}
