// The containers that arrange their children: the frame set (balanced
// edges, divider drags with the mouse held inside the frames' minimum sizes,
// pinned frames, its script errors), the stack and the two control arrays.
#include "containersFixture.h"

#include "console/classFieldText.h"
#include "gui/containers/guiControlArrayControl.h"
#include "gui/containers/guiFrameCtrl.h"
#include "gui/containers/guiStackCtrl.h"

using namespace ctltest;

namespace
{
   class LayoutCtrlTest : public containertest::ContainersTest
   {
   protected:
      std::vector<GuiControl*> children(GuiControl* parent, int count, Point2I extent = Point2I(10, 10))
      {
         std::vector<GuiControl*> out;
         for (int i = 0; i < count; i++)
            out.push_back(add<GuiControl>(RectI(Point2I(0, 0), extent), "", parent));
         return out;
      }
   };
}

TEST_F(LayoutCtrlTest, FrameSetBalancesAndDragsWithinMinimumSizes)
{
   GuiFrameSetCtrl* f = add<GuiFrameSetCtrl>(RectI(10, 10, 300, 100));
   call(f, "addColumn()");
   call(f, "addColumn()");
   EXPECT_EQ(call(f, "getColumnCount()"), "3");
   // 292 / 3 as a float: edges trunc(i x 101.33).
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "101");
   EXPECT_EQ(call(f, "getColumnOffset(2)"), "202");
   std::vector<GuiControl*> c = children(f, 4);
   EXPECT_EQ(placed(c[0])->getBounds(), RectI(0, 0, 97, 100));
   EXPECT_EQ(placed(c[1])->getBounds(), RectI(101, 0, 97, 100));
   EXPECT_EQ(placed(c[2])->getBounds(), RectI(202, 0, 98, 100));
   // The fourth child of a 1 x 3 grid lies out of view.
   EXPECT_EQ(placed(c[3])->getBounds(), RectI(300, 100, 64, 64));

   // Minimum widths: column 0 at least 80, column 1 at least 60.
   call(f, "frameMinExtent(0, 80, -5)");
   call(f, "frameMinExtent(1, 60, 0)");
   drag(f, Point2I(98, 50), Point2I(-200, 0));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "84");
   EXPECT_EQ(placed(c[0])->getExtent().x, 80);
   drag(f, Point2I(82, 50), Point2I(300, 0));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "138");
   EXPECT_EQ(placed(c[1])->getExtent().x, 60);
   drag(f, Point2I(136, 50), Point2I(-20, 0));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "118");
   EXPECT_EQ(f->getHitKind(), GuiFrameSetCtrl::NoHit);

   // autoBalance off: a resize spreads the columns evenly again.
   f->resize(f->getPosition(), Point2I(600, 100));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "201");
   // On: the edges scale with the width.
   call(f, "setColumnOffset(1, 150)");
   eval(std::to_string(f->getId()) + ".autoBalance = true;");
   f->resize(f->getPosition(), Point2I(300, 100));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "75");
   EXPECT_EQ(call(f, "getColumnOffset(2)"), "201");
   // Down to no width the edges scale to 0; from no width there is nothing
   // to scale by, and they stay.
   eval(std::to_string(f->getId()) + ".MinExtent = \"0 0\";");
   f->resize(f->getPosition(), Point2I(0, 100));
   EXPECT_EQ(call(f, "getColumnOffset(2)"), "0");
   f->resize(f->getPosition(), Point2I(300, 100));
   EXPECT_EQ(call(f, "getColumnOffset(2)"), "0");
   frame();
}

TEST_F(LayoutCtrlTest, FrameSetPinnedFramesAndScriptErrors)
{
   GuiFrameSetCtrl* f = add<GuiFrameSetCtrl>(RectI(10, 10, 300, 200));
   call(f, "addColumn()");
   call(f, "addRow()");
   std::vector<GuiControl*> c = children(f, 4);
   ASSERT_EQ(call(f, "getColumnOffset(1)"), "152");
   ASSERT_EQ(call(f, "getRowOffset(1)"), "102");

   // Values other than the state names change nothing.
   call(f, "frameMovable(0, \"1\")");
   drag(f, Point2I(150, 50), Point2I(-10, 0));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "142");
   // Frame 0 pinned: the column divider beside it and the row divider under
   // it stay.
   call(f, "frameMovable(0, \"alwaysOff\")");
   drag(f, Point2I(140, 150), Point2I(-30, 0));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "142");
   drag(f, Point2I(50, 100), Point2I(0, 30));
   EXPECT_EQ(call(f, "getRowOffset(1)"), "102");
   // Unpinned (no value: dynamic), the crossing moves both dividers.
   call(f, "frameMovable(0)");
   drag(f, Point2I(140, 100), Point2I(20, 20));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "162");
   EXPECT_EQ(call(f, "getRowOffset(1)"), "122");
   EXPECT_EQ(c[3]->getBounds(), RectI(162, 122, 138, 78));

   // borderMovable alwaysOff: no drags at all.
   eval(std::to_string(f->getId()) + ".borderMovable = alwaysOff;");
   drag(f, Point2I(160, 50), Point2I(-40, 0));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "162");

   contest::CapturedOutput out;
   EXPECT_EQ(call(f, "getColumnOffset(2)"), "0");
   EXPECT_TRUE(out.saw("Column index out of range"));
   EXPECT_EQ(call(f, "getRowOffset(-1)"), "0");
   EXPECT_TRUE(out.saw("Row index out of range"));
   call(f, "setColumnOffset(1, -5)");
   EXPECT_TRUE(out.saw("Invalid column offset"));
   call(f, "setRowOffset(1, -3)");
   EXPECT_TRUE(out.saw("Invalid row offset"));
   EXPECT_EQ(call(f, "getColumnOffset(1)"), "162");
   // Removing every column: the children go out of view, nothing breaks.
   call(f, "removeColumn()");
   call(f, "removeColumn()");
   EXPECT_FALSE(out.saw("No columns exist to remove"));
   call(f, "removeColumn()");
   EXPECT_TRUE(out.saw("No columns exist to remove"));
   EXPECT_EQ(c[0]->getBounds(), RectI(300, 200, 64, 64));
   f->resize(f->getPosition(), Point2I(100, 100));
   frame();
}

TEST_F(LayoutCtrlTest, StackPlacesVisibleChildrenWithPadding)
{
   GuiStackControl* s = add<GuiStackControl>(RectI(10, 10, 80, 50), "Padding = 5;");
   GuiControl* a = add<GuiControl>(RectI(0, 0, 10, 20), "", s);
   GuiControl* hidden = add<GuiControl>(RectI(0, 0, 10, 70), "Visible = false;", s);
   GuiControl* b = add<GuiControl>(RectI(0, 0, 10, 30), "", s);
   GuiControl* c = add<GuiControl>(RectI(0, 0, 10, 40), "", s);
   EXPECT_EQ(placed(a)->getBounds(), RectI(0, 0, 80, 20));
   EXPECT_EQ(placed(b)->getBounds(), RectI(0, 25, 80, 30));
   EXPECT_EQ(placed(c)->getBounds(), RectI(0, 60, 80, 40));
   EXPECT_EQ(s->getExtent(), Point2I(80, 105));   // the gap after the last counts
   (void)hidden;

   // A child growing restacks; a reorder restacks.
   a->resize(placed(a)->getPosition(), Point2I(80, 50));
   EXPECT_EQ(placed(b)->getPosition().y, 55);
   s->reorderChild(c, a);
   EXPECT_EQ(placed(c)->getPosition().y, 0);
   EXPECT_EQ(placed(a)->getPosition().y, 45);

   // Dynamic: wider than high stacks across; a square is left as it is.
   eval(std::to_string(s->getId()) + ".StackingType = Dynamic; " + std::to_string(s->getId()) + ".Padding = 0;");
   s->resize(s->getPosition(), Point2I(200, 60));
   EXPECT_EQ(placed(c)->getBounds(), RectI(0, 0, 80, 60));
   EXPECT_EQ(placed(a)->getBounds(), RectI(80, 0, 80, 60));
   EXPECT_EQ(placed(b)->getBounds(), RectI(160, 0, 80, 60));
   EXPECT_EQ(s->getExtent(), Point2I(240, 60));   // grew to fit, never shrinks across
   s->resize(s->getPosition(), Point2I(240, 240));
   EXPECT_EQ(placed(b)->getBounds(), RectI(160, 0, 80, 60));

   // Every child gone: a vertical stack shrinks to its MinExtent height.
   eval(std::to_string(s->getId()) + ".StackingType = Vertical;");
   for (GuiControl* child : {a, b, c, hidden})
      child->dispose();
   EXPECT_EQ(s->getExtent(), Point2I(240, 24));
   call(s, "updateStack()");
}

TEST_F(LayoutCtrlTest, StackFromTheBottomAndFromTheRight)
{
   GuiStackControl* s = add<GuiStackControl>(RectI(10, 10, 50, 100), "VertStacking = \"Bottom to Top\";");
   GuiControl* a = add<GuiControl>(RectI(0, 0, 10, 20), "", s);
   GuiControl* b = add<GuiControl>(RectI(0, 0, 10, 30), "", s);
   // Fitted to its children, the first at the bottom.
   EXPECT_EQ(s->getExtent().y, 50);
   EXPECT_EQ(placed(a)->getBounds(), RectI(0, 30, 50, 20));
   EXPECT_EQ(placed(b)->getBounds(), RectI(0, 0, 50, 30));

   GuiStackControl* h = add<GuiStackControl>(RectI(10, 200, 100, 20),
                                             "StackingType = Horizontal; HorizStacking = \"Right to Left\";");
   GuiControl* c = add<GuiControl>(RectI(0, 0, 30, 5), "", h);
   GuiControl* d = add<GuiControl>(RectI(0, 0, 40, 5), "", h);
   EXPECT_EQ(placed(c)->getBounds(), RectI(70, 0, 30, 20));
   EXPECT_EQ(placed(d)->getBounds(), RectI(30, 0, 40, 20));
}

TEST_F(LayoutCtrlTest, ControlArraysFillTheirGrids)
{
   GuiControlArrayControl* fixed = add<GuiControlArrayControl>(
      RectI(0, 0, 300, 100), "colCount = 2; colSizes = \"100 -1\"; colSpacing = 4; rowSize = 30; rowSpacing = 2;");
   std::vector<GuiControl*> c = children(fixed, 5);
   fixed->resize(fixed->getPosition(), fixed->getExtent());
   const RectI expected[] = {RectI(0, 0, 100, 30), RectI(104, 0, 196, 30), RectI(0, 32, 100, 30),
                             RectI(104, 32, 196, 30), RectI(0, 64, 100, 30)};
   for (int i = 0; i < 5; i++)
      EXPECT_EQ(placed(c[U32(i)])->getBounds(), expected[i]) << i;
   EXPECT_EQ(fixed->getExtent(), Point2I(300, 100));
   // Columns without a width are empty (the child keeps its MinExtent).
   GuiControlArrayControl* partial =
      add<GuiControlArrayControl>(RectI(0, 0, 300, 100), "colCount = 3; colSizes = \"50\";");
   std::vector<GuiControl*> p = children(partial, 3);
   partial->resize(partial->getPosition(), partial->getExtent());
   EXPECT_EQ(placed(p[1])->getBounds(), RectI(50, 0, 8, 30));

   GuiDynamicCtrlArrayControl* cells =
      add<GuiDynamicCtrlArrayControl>(RectI(0, 0, 200, 10), "colSize = 64; rowSize = 64; rowSpacing = 3;");
   std::vector<GuiControl*> d = children(cells, 7);
   GuiControl* hidden = add<GuiControl>(RectI(0, 0, 10, 10), "Visible = false;", cells);
   (void)hidden;
   call(cells, "refresh()");
   EXPECT_EQ(call(cells, "colCount"), "3");
   EXPECT_EQ(placed(d[4])->getBounds(), RectI(64, 67, 64, 64));
   EXPECT_EQ(placed(d[6])->getBounds(), RectI(0, 134, 64, 64));
   EXPECT_EQ(cells->getExtent().y, 3 * (64 + 3));
   // Narrower than one cell: still one column.
   cells->resize(cells->getPosition(), Point2I(40, 10));
   EXPECT_EQ(call(cells, "colCount"), "1");
   EXPECT_EQ(placed(d[6])->getBounds(), RectI(0, 6 * 67, 64, 64));
   // Cells without width arrange nothing.
   eval(std::to_string(cells->getId()) + ".colSize = 0; " + std::to_string(cells->getId()) + ".refresh();");
   EXPECT_EQ(placed(d[6])->getBounds(), RectI(0, 6 * 67, 64, 64));
}

TEST_F(LayoutCtrlTest, ClassFieldsSetByNameFromText)
{
   GuiStackControl* s = new GuiStackControl();
   // Through the field's own type: enumeration labels, numbers, profiles by
   // name.
   EXPECT_TRUE(setClassFieldText(s, "StackingType", "Horizontal"));
   EXPECT_EQ(s->mStackingType, GuiStackControl::Horizontal);
   EXPECT_TRUE(setClassFieldText(s, "padding", "7"));
   EXPECT_EQ(s->mPadding, 7);
   EXPECT_TRUE(setClassFieldText(s, "profile", "GuiDefaultProfile"));
   EXPECT_EQ(s->getProfile(), profile("GuiDefaultProfile"));
   // No such class field (dynamic fields are not made), no name, no value.
   EXPECT_FALSE(setClassFieldText(s, "ctNoSuchField", "1"));
   EXPECT_FALSE(setClassFieldText(s, "", "1"));
   EXPECT_FALSE(setClassFieldText(s, nullptr, "1"));
   EXPECT_FALSE(setClassFieldText(s, "Padding", nullptr));
   EXPECT_EQ(s->mPadding, 7);
   ASSERT_TRUE(s->addToSim());
   EXPECT_EQ(call(s, "ctNoSuchField"), "");
   s->dispose();
}

namespace
{
   // A child that counts the times it is placed.
   class LayoutCountingChild : public GuiControl
   {
   public:
      void resize(const Point2I& position, const Point2I& extent) override
      {
         placed++;
         GuiControl::resize(position, extent);
      }
      U32 placed = 0;
   };
}

// Children added one at a time leave each stack, cell array and frame set as
// a whole layout of the same children leaves its twin, for each way they
// stack or arrange, also after children grew, hid or were taken out (which
// the twin follows as it always did, a stack by a whole restack); where
// additions are placed alone, each addition places one child, however many
// are there.
TEST_F(LayoutCtrlTest, ChildrenAddedOneByOneLandWhereAWholeLayoutPutsThem)
{
   struct Case
   {
      const char* className;
      const char* fields;
      bool alone;   // an added child is placed alone
   };
   const Case cases[] = {
      {"GuiStackControl", "", true},
      {"GuiStackControl", "Padding = 3;", true},
      {"GuiStackControl", "StackingType = Horizontal; Padding = 2;", true},
      {"GuiStackControl", "StackingType = Dynamic;", false},
      {"GuiStackControl", "VertStacking = \"Bottom to Top\"; Padding = 1;", false},
      {"GuiStackControl", "HorizStacking = \"Right to Left\"; StackingType = Horizontal;", false},
      {"GuiStackControl", "MinExtent = \"24 300\";", true},
      {"GuiDynamicCtrlArrayControl", "colSize = 30; rowSize = 20; colSpacing = 2; rowSpacing = 3;", true},
      {"GuiFrameSetCtrl", "columns = \"0 50\"; rows = \"0 40\";", true},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::string(c.className) + " " + c.fields);
      auto make = [&](S32 x) {
         const std::string id = eval(std::string("return new ") + c.className + "() { Position = \"" +
                                     std::to_string(x) + " 5\"; Extent = \"120 80\"; " + c.fields + " };");
         GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(id.c_str()));
         content->addObject(control);
         return control;
      };
      GuiControl* stepwise = make(5);
      GuiControl* whole = make(200);
      ASSERT_TRUE(stepwise && whole);
      auto layOutWhole = [&] {
         if (GuiStackControl* s = dynamic_cast<GuiStackControl*>(whole))
            s->restack();
         else if (GuiDynamicCtrlArrayControl* a = dynamic_cast<GuiDynamicCtrlArrayControl*>(whole))
            a->arrangeCells();
         else if (GuiFrameSetCtrl* f = dynamic_cast<GuiFrameSetCtrl*>(whole))
            f->arrangeFrames(false);
      };
      std::vector<LayoutCountingChild*> mine, twins;
      auto same = [&](const char* after) {
         stepwise->settleLayout();
         // A stack or cell array lays every child out again after any
         // change to one; a frame set only arranges added children.
         if (!dynamic_cast<GuiFrameSetCtrl*>(whole))
            layOutWhole();
         EXPECT_EQ(stepwise->getExtent(), whole->getExtent()) << after;
         ASSERT_EQ(stepwise->size(), whole->size()) << after;
         for (U32 i = 0; i < stepwise->size(); i++)
            EXPECT_EQ(static_cast<GuiControl*>(stepwise->at(i))->getBounds(),
                      static_cast<GuiControl*>(whole->at(i))->getBounds())
               << after << ", child " << i;
      };
      U32 added = 0;
      for (int i = 0; i < 40; i++)
      {
         for (GuiControl* parent : {stepwise, whole})
         {
            LayoutCountingChild* child = new LayoutCountingChild;
            child->mExtent.set(10 + (i % 7) * 3, 5 + (i % 5) * 4);
            child->mVisible = i % 6 != 5;
            ASSERT_TRUE(child->addToSim());
            parent->addObject(child);
            (parent == stepwise ? mine : twins).push_back(child);
         }
         added++;
         layOutWhole();
         same("an addition");
      }
      if (c.alone)
      {
         U32 placed = 0;
         for (LayoutCountingChild* child : mine)
            placed += child->placed;
         EXPECT_LE(placed, 2 * added) << "children placed for " << added << " additions";
      }
      // Grown, hidden, shown, taken out in the middle and at the end.
      auto addOne = [&](const char* after) {
         LayoutCountingChild* a = new LayoutCountingChild;
         LayoutCountingChild* b = new LayoutCountingChild;
         a->mExtent = b->mExtent = Point2I(12, 9);
         ASSERT_TRUE(a->addToSim() && b->addToSim());
         stepwise->addObject(a);
         whole->addObject(b);
         mine.push_back(a);
         twins.push_back(b);
         layOutWhole();
         same(after);
      };
      for (int k : {3, 17})
      {
         mine[size_t(k)]->setExtent(Point2I(30, 33));
         twins[size_t(k)]->setExtent(Point2I(30, 33));
         same("a child grew");
         addOne("a child added after one grew");
         mine[size_t(k + 1)]->setVisible(!mine[size_t(k + 1)]->isVisible());
         twins[size_t(k + 1)]->setVisible(!twins[size_t(k + 1)]->isVisible());
         same("a child shown or hidden");
         addOne("a child added after one was shown or hidden");
      }
      const bool restacks = dynamic_cast<GuiStackControl*>(whole) != nullptr;
      for (size_t k : {size_t(20), mine.size() - 1, size_t(0), size_t(7)})
      {
         mine[k]->dispose();
         twins[k]->dispose();
         mine.erase(mine.begin() + std::ptrdiff_t(k));
         twins.erase(twins.begin() + std::ptrdiff_t(k));
         if (restacks)
            layOutWhole();
         same("a child taken out");
         addOne("a child added after one was taken out");
      }
      stepwise->dispose();
      whole->dispose();
   }
}
