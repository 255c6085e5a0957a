// The tab book: tab rows that wrap and stretch on every side, pages made by
// addPage with names of their own, tabs switched with the mouse raising
// onTabSelected, stray children moved to the active page, and removal.
#include "containersFixture.h"

#include "gui/containers/guiTabBookCtrl.h"
#include "qgl/gFont.h"

using namespace ctltest;

namespace
{
   class TabBookCtrlTest : public containertest::ContainersTest
   {
   protected:
      void SetUp() override
      {
         ContainersTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("new GuiControlProfile(GuiTabPageProfile : GuiDefaultProfile) { opaque = true;"
                         "   fillColor = \"0 90 0 255\"; };"
                         "new GuiControlProfile(CtTabBookProfile : GuiDefaultProfile) { opaque = true;"
                         "   fillColor = \"200 0 0 255\"; fillColorHL = \"0 0 200 255\"; fillColorNA = \"90 90 90 255\"; };");
      }
      GuiTabBookCtrl* book(RectI bounds, const char* fields = "", const char* name = nullptr)
      {
         std::string f = std::string("profile = CtTabBookProfile; ") + fields;
         return add<GuiTabBookCtrl>(bounds, f.c_str(), nullptr, name);
      }
      GuiTabPageCtrl* page(GuiTabBookCtrl* b, const char* label)
      {
         return add<GuiTabPageCtrl>(RectI(0, 0, 10, 10), ("text = \"" + std::string(label) + "\";").c_str(), b);
      }
      S32 labelWidth(const char* text)
      {
         return S32(profile("CtTabBookProfile")->getFont()->measure(reinterpret_cast<const UTF8*>(text)));
      }
   };
}

TEST_F(TabBookCtrlTest, RowsWrapAndStretchOnEverySide)
{
   GuiTabBookCtrl* b = book(RectI(10, 10, 200, 150), "TabHeight = 20; MinTabWidth = 70;");
   for (const char* label : {"A", "B", "C"})
      page(b, label);
   ASSERT_EQ(b->getEntries().size(), 3u);
   ASSERT_LT(labelWidth("A") + 14, 70);

   // Three 70-long tabs: two fit 200, the third wraps; the full row shares
   // the 60 left over (30 each), the last row keeps its natural lengths.
   struct Case
   {
      const char* side;
      RectI tabs[3];
      RectI strip, pages;
   };
   const Case cases[] = {
      {"Top", {RectI(0, 0, 100, 20), RectI(100, 0, 100, 20), RectI(0, 20, 70, 20)}, RectI(0, 0, 200, 40),
       RectI(0, 40, 200, 110)},
      // The first row is the one nearest the bottom edge.
      {"Bottom", {RectI(0, 130, 100, 20), RectI(100, 130, 100, 20), RectI(0, 110, 70, 20)}, RectI(0, 110, 200, 40),
       RectI(0, 0, 200, 110)},
      // Columns: 150 high, (150 - 140) / 2 = 5 each.
      {"Left", {RectI(0, 0, 20, 75), RectI(0, 75, 20, 75), RectI(20, 0, 20, 70)}, RectI(0, 0, 40, 150),
       RectI(40, 0, 160, 150)},
      {"Right", {RectI(180, 0, 20, 75), RectI(180, 75, 20, 75), RectI(160, 0, 20, 70)}, RectI(160, 0, 40, 150),
       RectI(0, 0, 160, 150)},
   };
   for (const Case& c : cases)
   {
      // Changed by script; the book notices at the next frame.
      eval(std::to_string(b->getId()) + ".TabPosition = \"" + c.side + "\";");
      frame();
      for (int i = 0; i < 3; i++)
         EXPECT_EQ(b->getEntries()[U32(i)].rect, c.tabs[i]) << c.side << " tab " << i;
      EXPECT_EQ(b->getTabRect(), c.strip) << c.side;
      EXPECT_EQ(b->getPageRect(), c.pages) << c.side;
      for (const GuiTabBookCtrl::TabEntry& e : b->getEntries())
         EXPECT_EQ(e.page->getBounds(), c.pages) << c.side;
   }
}

TEST_F(TabBookCtrlTest, ATabLongerThanTheBookStartsARowOfItsOwn)
{
   GuiTabBookCtrl* b = book(RectI(0, 0, 200, 150), "TabHeight = 20;");
   const char* longLabel = "A label far too long for a book two hundred pixels wide";
   const S32 L = labelWidth(longLabel) + 14;
   ASSERT_GT(L, 200);
   page(b, longLabel);
   // Row 0 stays empty: the strip is two rows; the lone last tab keeps its
   // length.
   EXPECT_EQ(b->getEntries()[0].rect, RectI(0, 20, L, 20));
   EXPECT_EQ(b->getTabRect(), RectI(0, 0, 200, 40));
   // Another tab after it: that row is stretched by the negative share, to
   // exactly the book's width.
   page(b, "B");
   EXPECT_EQ(b->getEntries()[0].rect, RectI(0, 20, 200, 20));
   EXPECT_EQ(b->getEntries()[1].rect, RectI(0, 40, 64, 20));
   EXPECT_EQ(b->getTabRect(), RectI(0, 0, 200, 60));

   // An empty label: MinTabWidth long. Renaming a page lays the tabs out
   // again.
   GuiTabBookCtrl* other = book(RectI(0, 160, 300, 100));
   GuiTabPageCtrl* p = page(other, "");
   EXPECT_EQ(other->getEntries()[0].rect.extent.x, 64);
   p->setText("A label wider than sixty-four");
   EXPECT_EQ(other->getEntries()[0].rect.extent.x, labelWidth("A label wider than sixty-four") + 14);
}

TEST_F(TabBookCtrlTest, PagesAreNamedAndSwitchedWithTheMouse)
{
   GuiTabBookCtrl* b = book(RectI(20, 20, 300, 200), "TabHeight = 20;", "CtTabBook");
   eval("$ctTabSelected = \"\";"
        "function CtTabBook::onTabSelected(%this, %text) { $ctTabSelected = $ctTabSelected @ %text @ \";\"; }");
   // An empty book draws only its background; selectPage 0 does nothing.
   eval("CtTabBook.selectPage(0);");
   frame();
   EXPECT_TRUE(near(pixelAt(100, 100), ColorI(200, 0, 0))) << text(pixelAt(100, 100));

   eval("CtTabBook.addPage(); CtTabBook.addPage();");
   ASSERT_EQ(b->getEntries().size(), 2u);
   GuiTabPageCtrl* first = b->getEntries()[0].page;
   GuiTabPageCtrl* second = b->getEntries()[1].page;
   // Each page is named after its own id.
   const std::string bookId = std::to_string(b->getId());
   EXPECT_STREQ(first->getName(), ("TabBookPage" + bookId + "_" + std::to_string(first->getId())).c_str());
   EXPECT_STREQ(second->getName(), ("TabBookPage" + bookId + "_" + std::to_string(second->getId())).c_str());
   EXPECT_STRNE(first->getName(), second->getName());
   EXPECT_EQ(first->getProfile(), profile("GuiTabPageProfile"));
   // The newest page is shown and announced.
   EXPECT_EQ(b->getActivePage(), second);
   EXPECT_EQ(eval("return $ctTabSelected;"), "TabPage;TabPage;");

   first->setText("Map");
   second->setText("Items");
   eval("$ctTabSelected = \"\";");
   // A click on the first tab shows its page.
   const RectI tab0 = b->getEntries()[0].rect;
   click(20 + tab0.point.x + 5, 20 + tab0.point.y + 5);
   EXPECT_EQ(b->getActivePage(), first);
   EXPECT_TRUE(first->isVisible());
   EXPECT_FALSE(second->isVisible());
   EXPECT_EQ(eval("return $ctTabSelected;"), "Map;");
   // Hovering the other tab draws it highlighted; the active one is filled.
   const RectI tab1 = b->getEntries()[1].rect;
   moveTo(20 + tab1.point.x + 5, 20 + tab1.point.y + 5);
   EXPECT_EQ(b->getHoverPage(), second);
   frame();
   EXPECT_TRUE(near(pixelAt(20 + tab1.point.x + 2, 20 + tab1.point.y + 2), ColorI(0, 0, 200)));
   EXPECT_TRUE(near(pixelAt(20 + tab0.point.x + 2, 20 + tab0.point.y + 2), ColorI(200, 0, 0)));
   EXPECT_TRUE(near(pixelAt(100, 150), ColorI(0, 90, 0))) << text(pixelAt(100, 150));
   eval("CtTabBook.selectPage(5); CtTabBook.selectPage(-1);");
   EXPECT_EQ(b->getActivePage(), first);
   eval("CtTabBook.selectPage(1);");
   EXPECT_EQ(b->getActivePage(), second);
   EXPECT_EQ(eval("return $ctTabSelected;"), "Map;Items;");
}

TEST_F(TabBookCtrlTest, StrayChildrenGoToTheActivePageOrTheParent)
{
   GuiControl* holder = add<GuiControl>(RectI(0, 0, 400, 300));
   GuiTabBookCtrl* b = add<GuiTabBookCtrl>(RectI(0, 0, 300, 200), "profile = CtTabBookProfile;", holder);
   contest::CapturedOutput out;
   GuiControl* early = add<GuiControl>(RectI(5, 5, 20, 20), "", b);
   EXPECT_EQ(early->getParent(), holder);
   EXPECT_TRUE(out.saw("GuiTabBookCtrl::onChildAdded - unable to find active page to reassign ownership of new "
                       "child control to, placing on parent"));
   GuiTabPageCtrl* p1 = page(b, "One");
   GuiTabPageCtrl* p2 = page(b, "Two");
   out.clear();
   GuiControl* button = add<GuiControl>(RectI(5, 5, 20, 20), "", b);
   EXPECT_EQ(button->getParent(), p2);
   EXPECT_TRUE(out.saw("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page"));

   // Deleting the active page: the first remaining one becomes active, its
   // visibility as it was.
   EXPECT_FALSE(p1->isVisible());
   p2->dispose();
   EXPECT_EQ(b->getActivePage(), p1);
   EXPECT_FALSE(p1->isVisible());
   EXPECT_EQ(b->getEntries().size(), 1u);
   // A page moved to another parent leaves the strip too.
   holder->addObject(p1);
   b->layoutTabs();
   EXPECT_TRUE(b->getEntries().empty());
   EXPECT_EQ(b->getActivePage(), nullptr);
   frame();
}

namespace
{
   // A page that counts the times it is shown, hidden or sized.
   class CountingTabPage : public GuiTabPageCtrl
   {
   public:
      void setVisible(bool value) override
      {
         work++;
         GuiTabPageCtrl::setVisible(value);
      }
      void resize(const Point2I& position, const Point2I& extent) override
      {
         work++;
         GuiTabPageCtrl::resize(position, extent);
      }
      U32 work = 0;
   };
}

// Pages added one by one to an awake book, two of them relabelled: each
// label is measured once, the tabs laid out whole a few times (not once per
// page), each page shown, hidden and sized a few times; the tabs stand
// where a whole layout puts them, only the newest page shows, every page fills the page area;
// a frame draws only the tabs that meet the book, as many for 2,000 pages
// as for 200.
TEST_F(TabBookCtrlTest, PagesAddedOneByOneAreLaidOutOnceEach)
{
   contest::call({"GLEnableMetrics", "1"});
   S32 primitives[2] = {0, 0};
   const U32 counts[2] = {200, 2000};
   for (int k = 0; k < 2; k++)
   {
      GuiTabBookCtrl* b = book(RectI(10, 10, 380, 280), "TabHeight = 20;");
      std::vector<CountingTabPage*> pages;
      const U32 layoutsBefore = b->getTabLayouts();
      for (U32 i = 0; i < counts[k]; i++)
      {
         CountingTabPage* p = new CountingTabPage;
         p->setText(("page " + std::to_string(i)).c_str());
         ASSERT_TRUE(p->addToSim());
         b->addObject(p);
         pages.push_back(p);
      }
      // Relabelled: the last page and one in the middle.
      pages.back()->setText("the last page, relabelled longer");
      pages[pages.size() / 2]->setText("x");
      frame();
      EXPECT_LE(b->getMeasures(), counts[k] + 4);
      EXPECT_LE(b->getTabLayouts() - layoutsBefore, 3u);
      U32 work = 0;
      for (CountingTabPage* p : pages)
         work += p->work;
      EXPECT_LE(work, 10 * counts[k]);

      std::vector<RectI> tabs;
      for (const GuiTabBookCtrl::TabEntry& e : b->getEntries())
         tabs.push_back(e.rect);
      b->layoutTabs();
      ASSERT_EQ(b->getEntries().size(), tabs.size());
      for (size_t i = 0; i < tabs.size(); i++)
         EXPECT_EQ(b->getEntries()[i].rect, tabs[i]) << "tab " << i;
      // Sized as a resize to the page area sizes them (no smaller than
      // their MinExtent, where rows of tabs leave the area none).
      const RectI area = b->getPageRect();
      for (CountingTabPage* p : pages)
      {
         EXPECT_EQ(p->isVisible(), p == pages.back());
         const Point2I least = p->getMinExtent();
         EXPECT_EQ(p->getBounds(), RectI(area.point, Point2I(std::max(area.extent.x, least.x),
                                                              std::max(area.extent.y, least.y))));
      }

      for (S32 i = 0; i < 4; i++)
         gGLPrimitiveCount[i] = 0;
      frame();
      primitives[k] = gGLPrimitiveCount[0];
      b->dispose();
   }
   contest::call({"GLEnableMetrics", "0"});
   EXPECT_GT(primitives[0], 0);
   EXPECT_LE(primitives[1], primitives[0] + 10) << "draw calls of a frame at 200 and 2,000 pages";
}
