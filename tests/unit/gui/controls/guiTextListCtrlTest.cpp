// The grid base and the text list: row results of addRow, the two sorts,
// page moves, double clicks, key moves without callbacks, active rows and
// drawing only the visible rows.
#include "controlsFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiArrayCtrl.h"
#include "gui/controls/guiTextListCtrl.h"

#include <algorithm>

using namespace ctltest;

namespace
{
   class TextListTest : public ControlsTest
   {
   protected:
      std::string call(GuiControl* c, const std::string& rest)
      {
         return Con::evalString(("return " + std::to_string(c->getId()) + "." + rest + ";").c_str());
      }
      std::string order(GuiTextListCtrl* list)
      {
         std::string out;
         for (S32 i = 0; i < list->rowCount(); i++)
            out += (i ? "," : "") + std::to_string(list->row(i).id);
         return out;
      }
   };
}

TEST_F(TextListTest, AddRowResultsAndSorts)
{
   GuiTextListCtrl* list = add<GuiTextListCtrl>(RectI(0, 0, 100, 100));
   EXPECT_EQ(call(list, "addRow(5, \"five\")"), "0");
   EXPECT_EQ(call(list, "addRow(6, \"six\", 0)"), "1");   // the count before, although it is row 0
   EXPECT_EQ(list->row(0).id, 6);
   EXPECT_EQ(call(list, "addRow(7, \"seven\", -4)"), "2");   // a negative index goes to the front
   EXPECT_EQ(order(list), "7,6,5");
   // An id a script computed past a million comes as "1.00001e+06" (six
   // digits): it is that number, not its leading digit.
   EXPECT_EQ(call(list, "addRow(1000 * 1000 + 7, \"a\", 0)"), "3");
   EXPECT_EQ(list->row(0).id, 1000010);
   list->removeRowAt(0);

   list->clear();
   list->addRowEntry(1, "b\tzeta");
   list->addRowEntry(2, "A\talpha");
   list->addRowEntry(3, "c");   // no second column: empty key
   call(list, "sort(0)");   // ascending by default, letter case ignored
   EXPECT_EQ(order(list), "2,1,3");
   call(list, "sort(1)");
   EXPECT_EQ(order(list), "3,2,1");
   call(list, "sort(1, false)");
   EXPECT_EQ(order(list), "1,2,3");

   list->clear();
   list->addRowEntry(1, "10");
   list->addRowEntry(2, "9");
   list->addRowEntry(3, "x");
   call(list, "sortNumerical(0)");
   EXPECT_EQ(order(list), "3,2,1");   // the non-number reads as 0
   call(list, "sortNumerical(0, false)");
   EXPECT_EQ(order(list), "1,2,3");

   EXPECT_EQ(call(list, "findTextIndex(\"X\")"), "2");
   EXPECT_EQ(call(list, "getRowId(-1)"), "-1");
   EXPECT_EQ(call(list, "getRowText(9)"), "");
}

TEST_F(TextListTest, KeysMoveTheSelectionAndPageByTheParent)
{
   Con::evalString("new GuiControlProfile(ListScroll : GuiDefaultProfile) { borderThickness = 0; canKeyFocus = true; };");
   GuiScrollCtrl* s = add<GuiScrollCtrl>(RectI(0, 0, 100, 95),
                                         "profile = ListScroll; hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   GuiArrayCtrl* grid = add<GuiArrayCtrl>(RectI(0, 0, 80, 30), "profile = ListScroll;", s);
   grid->setGridSize(Point2I(1, 20));
   Con::evalString("$sel = 0; function GuiArrayCtrl::onSelect(%this, %c, %r) { $sel++; $row = %r; }");
   grid->setFirstResponder();
   // No selection: Page Down selects (0, 0).
   key(KEY_PAGE_DOWN);
   EXPECT_EQ(grid->selectedCell(), Point2I(0, 0));
   // 95 / 30 - 1 = 2 rows a page.
   key(KEY_PAGE_DOWN);
   EXPECT_EQ(grid->selectedCell(), Point2I(0, 2));
   grid->mCellExtent.set(80, 40);
   key(KEY_PAGE_DOWN);
   EXPECT_EQ(grid->selectedCell(), Point2I(0, 3));   // never 0 rows
   key(KEY_RIGHT);   // the last column: stays, still selects
   EXPECT_EQ(grid->selectedCell(), Point2I(0, 3));
   EXPECT_EQ(Con::readIntVariable("$sel"), 4);

   // The text list moves its row without onSelect and scrolls the parent.
   grid->dispose();
   s = add<GuiScrollCtrl>(RectI(0, 0, 100, 95), "profile = ListScroll; hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   GuiTextListCtrl* list = add<GuiTextListCtrl>(RectI(0, 0, 80, 30), "profile = ListScroll;", s);
   for (int i = 0; i < 30; i++)
      list->addRowEntry(100 + i, ("row " + std::to_string(i)).c_str());
   s->updateLayout();
   Con::evalString("$listSel = 0; function GuiTextListCtrl::onSelect(%this, %id, %text) { $listSel++; }");
   list->setFirstResponder();
   key(KEY_DOWN);
   EXPECT_EQ(call(list, "getSelectedRow()"), "0");
   EXPECT_EQ(call(list, "getSelectedId()"), "100");
   EXPECT_EQ(Con::readIntVariable("$listSel"), 0);
   key(KEY_END);
   EXPECT_EQ(list->selectedCell().y, 29);
   EXPECT_EQ(s->getScrollPosition().y, 30 * list->getCellExtent().y - s->getContentExtent().y);
   // Page Down is the grid's: the selection is complete there.
   list->selectCell(0, 0);
   S32 page = 95 / list->getCellExtent().y - 1;
   key(KEY_PAGE_DOWN);
   EXPECT_EQ(list->selectedCell().y, page);
   EXPECT_EQ(Con::readIntVariable("$listSel"), 2);

   // Removing any row clears the selection.
   list->removeRowAt(20);
   EXPECT_EQ(list->selectedCell().y, -1);
}

TEST_F(TextListTest, DoubleClickRunsAltCommandAndInactiveRowsDrawGrey)
{
   Con::evalString("new GuiControlProfile(ListProfile : GuiDefaultProfile) { fontColorNA = \"0 255 0 255\";"
                   " fillColorHL = \"0 0 255 255\"; borderColorHL = \"0 0 255 255\"; };");
   GuiTextListCtrl* list = add<GuiTextListCtrl>(RectI(0, 0, 150, 100),
                                               "profile = ListProfile; fitParentWidth = false; altCommand = \"$alt++;\";");
   list->addRowEntry(1, "MMMMMM");
   list->addRowEntry(2, "WWWWWW");
   Con::writeIntVariable("$alt", 0);
   S32 h = list->getCellExtent().y;
   moveTo(10, h + 3);
   button(true);
   button(false);
   EXPECT_EQ(list->getSelectedId(), 2);
   EXPECT_EQ(Con::readIntVariable("$alt"), 0);
   frameNow() += 50;
   button(true);
   button(false);
   EXPECT_EQ(Con::readIntVariable("$alt"), 1);
   frameNow() += 1000;

   // Made inactive while selected: the selection goes; selected again it
   // still draws in fontColorNA without the highlight.
   list->setRowActive(2, false);
   EXPECT_EQ(list->selectedCell().y, -1);
   list->selectCell(0, 1);
   moveTo(190, 110);
   frame();
   bool green = false, blue = false;
   for (S32 x = 0; x < 60; x++)
      for (S32 y = h; y < 2 * h; y++)
      {
         ColorI c = pixelAt(x, y);
         green |= near(c, ColorI(0, 255, 0, 255), 60);
         blue |= near(c, ColorI(0, 0, 255, 255), 8);
      }
   EXPECT_TRUE(green);
   EXPECT_FALSE(blue);
   list->setRowActive(2, true);
   frame();
   EXPECT_TRUE(near(pixelAt(list->getExtent().x - 3, h + h / 2), ColorI(0, 0, 255, 255)));

   // An empty list without a scroll parent and not fitted: 1 + 8 wide.
   list->clear();
   EXPECT_EQ(list->getExtent().x, 9);
}

TEST_F(TextListTest, DrawsOnlyTheVisibleRows)
{
   class CountingList : public GuiTextListCtrl
   {
   public:
      void drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override
      {
         drawn++;
         GuiTextListCtrl::drawCell(offset, cell, selected, mouseOver);
      }
      int drawn = 0;
   };
   GuiScrollCtrl* s = add<GuiScrollCtrl>(RectI(0, 0, 150, 100), "hScrollBar = alwaysOff; vScrollBar = alwaysOn;");
   CountingList* list = new CountingList;
   ASSERT_TRUE(list->addToSim());
   s->addObject(list);
   for (int i = 0; i < 5000; i++)
      list->addRowEntry(i, "row");
   s->updateLayout();
   s->scrollToPosition(0, 2500 * list->getCellExtent().y);
   frame();
   S32 visible = s->getContentExtent().y / list->getCellExtent().y;
   EXPECT_GE(list->drawn, visible);
   EXPECT_LE(list->drawn, visible + 2);
}

// With fitParentWidth off the cell is as wide as the widest row: kept as
// rows come and go (an added row is measured alone), re-measured when the
// widest goes, a text changes or the columns do; clear sizes the list once.
TEST_F(TextListTest, WidthFollowsTheWidestRowThroughEveryChange)
{
   Con::evalString("$resized = 0; function ListHolder::onChildResized(%this, %child) { $resized++; }");
   Con::evalString("new GuiScriptNotifyCtrl(ListHolder) { Extent = \"200 120\"; onChildResized = true; };");
   GuiControl* parent = dynamic_cast<GuiControl*>(Sim::findObject("ListHolder"));
   ASSERT_NE(parent, nullptr);
   content->addObject(parent);
   GuiTextListCtrl* list = add<GuiTextListCtrl>(RectI(0, 0, 10, 10), "fitParentWidth = false;", parent);
   GFont* font = list->getFont();
   ASSERT_NE(font, nullptr);
   auto width = [&](const char* text) { return S32(font->measure(reinterpret_cast<const UTF8*>(text))) + 8; };

   call(list, "addRow(1, \"a\")");
   call(list, "addRow(2, \"a much longer row\")");
   call(list, "addRow(3, \"middle row\")");
   EXPECT_EQ(list->getCellExtent().x, width("a much longer row"));
   call(list, "addRow(4, \"short\")");
   EXPECT_EQ(list->getCellExtent().x, width("a much longer row"));
   call(list, "removeRowById(2)");   // the widest goes
   EXPECT_EQ(list->getCellExtent().x, width("middle row"));
   call(list, "removeRowById(4)");
   EXPECT_EQ(list->getCellExtent().x, width("middle row"));
   call(list, "setRowById(1, \"an even much longer row\")");
   EXPECT_EQ(list->getCellExtent().x, width("an even much longer row"));
   call(list, "setRowById(1, \"a\")");
   EXPECT_EQ(list->getCellExtent().x, width("middle row"));
   // A second column 50 pixels in.
   Con::evalString((std::to_string(list->getId()) + ".columns = \"0 50\";").c_str());
   call(list, "addRow(5, \"x\ttail\")");
   EXPECT_EQ(list->getCellExtent().x, std::max(width("middle row"), 50 + width("tail")));
   EXPECT_EQ(list->getExtent().x, list->getCellExtent().x);

   Con::writeIntVariable("$resized", 0);
   call(list, "clear()");
   EXPECT_EQ(list->rowCount(), 0);
   EXPECT_EQ(list->getCellExtent().x, 9);
   EXPECT_EQ(list->getExtent().y, list->getMinExtent().y);
   EXPECT_EQ(Con::readIntVariable("$resized"), 1);
}

// Rows removed by id and by index, mixed, some ids shared: while removed
// rows still wait in the list, each index read by id and each row removed
// by index is the one a plain list of the rows left gives.
TEST_F(TextListTest, RowsRemovedByIdAndByIndexKeepTheirIndices)
{
   GuiTextListCtrl* list = add<GuiTextListCtrl>(RectI(0, 0, 100, 100), "fitParentWidth = false;");
   std::vector<S32> model;
   for (S32 i = 0; i < 600; i++)
   {
      const S32 id = i % 5 == 4 ? i - 1 : i;   // every fifth row shares the id before it
      list->addRowEntry(id, ("row " + std::to_string(i)).c_str());
      model.push_back(id);
   }
   U32 seed = 7;
   auto next = [&seed](U32 below) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % below;
   };
   for (int step = 0; step < 400 && !model.empty(); step++)
   {
      const S32 id = model[next(U32(model.size()))];
      const S32 index = S32(std::find(model.begin(), model.end(), id) - model.begin());
      ASSERT_EQ(call(list, "getRowNumById(" + std::to_string(id) + ")"), std::to_string(index)) << "step " << step;
      switch (next(3))
      {
      case 0:
         call(list, "removeRowById(" + std::to_string(id) + ")");
         model.erase(model.begin() + index);
         break;
      case 1:
         call(list, "removeRow(" + std::to_string(list->getId()) + ".getRowNumById(" + std::to_string(id) + "))");
         model.erase(model.begin() + index);
         break;
      default:
      {
         const S32 at = S32(next(U32(model.size())));
         call(list, "removeRow(" + std::to_string(at) + ")");
         model.erase(model.begin() + at);
      }
      }
   }
   std::string expected;
   for (size_t i = 0; i < model.size(); i++)
      expected += (i ? "," : "") + std::to_string(model[i]);
   EXPECT_EQ(order(list), expected);
}

// Half the rows of a long list removed by id and the other half replaced by
// id, then a frame: the list is walked a few times in all, not once per
// row, and each replaced row alone is measured; the rows left are the odd
// ones, in order, found by id and index. Rows sharing an id go first first.
TEST_F(TextListTest, RowsRemovedAndReplacedByIdWalkTheListOnce)
{
   GuiTextListCtrl* list = add<GuiTextListCtrl>(RectI(0, 0, 100, 100), "fitParentWidth = false;");
   for (S32 n : {2000, 20000})
   {
      list->clear();
      for (S32 i = 0; i < n; i++)
         list->addRowEntry(i, ("row " + std::to_string(i)).c_str());
      const U64 walked = list->getRowsWalked();
      const U32 measures = list->getMeasures();
      const std::string l = std::to_string(list->getId());
      std::string script = "for ($tlRow = 0; $tlRow < " + std::to_string(n) + "; $tlRow += 2) " + l + ".removeRowById($tlRow);";
      script += "for ($tlRow = 1; $tlRow < " + std::to_string(n) + "; $tlRow += 2) " + l +
                ".setRowById($tlRow, \"odd row \" @ $tlRow); $tlRow = \"\";";
      Con::evalString(script.c_str());
      frame();
      EXPECT_LE(list->getRowsWalked() - walked, U64(4 * n)) << n << " rows";
      EXPECT_LE(list->getMeasures() - measures, U32(n / 2 + 2)) << n << " rows";
      ASSERT_EQ(list->rowCount(), n / 2);
      EXPECT_EQ(call(list, "getRowNumById(" + std::to_string(n - 1) + ")"), std::to_string(n / 2 - 1));
      EXPECT_EQ(call(list, "getRowTextById(7)"), "odd row 7");
      EXPECT_EQ(call(list, "getRowText(3)"), "odd row 7");
      EXPECT_EQ(call(list, "getRowId(0)"), "1");
      EXPECT_EQ(call(list, "getRowTextById(6)"), "");
   }
   list->clear();
   for (S32 i = 0; i < 3; i++)
      list->addRowEntry(5, ("five " + std::to_string(i)).c_str());
   call(list, "setRowById(5, \"first five\")");
   EXPECT_EQ(list->row(0).text, "first five");
   call(list, "removeRowById(5)");
   EXPECT_EQ(call(list, "getRowTextById(5)"), "five 1");
   call(list, "removeRowById(5)");
   EXPECT_EQ(call(list, "getRowNumById(5)"), "0");
   EXPECT_EQ(list->rowCount(), 1);
}

// A leaderboard and a log at 10,000 and 100,000 rows, edited by script as
// games do: rows taken out by id and put back in at the front or in the
// middle, with reads by index and by id between the edits (a row's id, its
// text, its index). The list never walks all its rows for an edit or a read,
// the work of each grows far less than the rows, and the rows end in the
// order a plain list of them gives; rows sharing an id go first first.
TEST_F(TextListTest, EditsByIdBetweenReadsByIndexCostTheSamePerRowAtAnyLength)
{
   GuiTextListCtrl* list = add<GuiTextListCtrl>(RectI(0, 0, 100, 100), "fitParentWidth = false;");
   const std::string l = std::to_string(list->getId());
   U64 stepsPerEdit[2] = {};
   const S32 sizes[2] = {10000, 100000};
   for (int k = 0; k < 2; k++)
   {
      const S32 n = sizes[k];
      list->clear();
      std::vector<S32> model;
      for (S32 i = 0; i < n; i++)
      {
         list->addRowEntry(i, ("row " + std::to_string(i)).c_str());
         model.push_back(i);
      }
      U32 seed = 11;
      auto next = [&seed](U32 below) {
         seed = seed * 1103515245u + 12345u;
         return (seed >> 8) % below;
      };
      const U64 walked = list->getRowsWalked(), steps = list->getRowSteps();
      const S32 edits = 2000;
      for (S32 e = 0; e < edits; e++)
      {
         const S32 id = model[next(U32(model.size()))];
         const S32 at = e % 2 ? 0 : S32(model.size()) / 2;
         // Out by id, a read by index, back in at the front or the middle.
         std::string script = l + ".removeRowById(" + std::to_string(id) + "); $tlRead = " + l + ".getRowId(0);";
         script += l + ".addRow(" + std::to_string(id) + ", \"moved " + std::to_string(e) + "\", " + std::to_string(at) +
                   "); $tlIndex = " + l + ".getRowNumById(" + std::to_string(id) + ");";
         Con::evalString(script.c_str());
         model.erase(std::find(model.begin(), model.end(), id));
         ASSERT_EQ(Con::readIntVariable("$tlRead"), model[0]) << n << " rows, edit " << e;
         model.insert(model.begin() + std::min<S32>(at, S32(model.size())), id);
         ASSERT_EQ(Con::readIntVariable("$tlIndex"), std::min<S32>(at, S32(model.size()) - 1)) << n << " rows, edit " << e;
      }
      // A log: the oldest row trimmed and a new one added, a frame between.
      for (S32 e = 0; e < 100; e++)
      {
         list->removeRowAt(0);
         list->addRowEntry(n + e, "new line");
         model.erase(model.begin());
         model.push_back(n + e);
         frame();
      }
      EXPECT_LE(list->getRowsWalked() - walked, U64(n / 10)) << n << " rows";
      stepsPerEdit[k] = (list->getRowSteps() - steps) / (edits + 100);
      ASSERT_EQ(list->rowCount(), S32(model.size()));
      for (S32 i = 0; i < n; i += 97)
         ASSERT_EQ(list->row(i).id, model[size_t(i)]) << n << " rows, row " << i;
      EXPECT_EQ(call(list, "getRowText(" + std::to_string(n / 2) + ")"), list->row(n / 2).text);
   }
   std::printf("row steps an edit: %llu at %d rows, %llu at %d\n", static_cast<unsigned long long>(stepsPerEdit[0]),
               sizes[0], static_cast<unsigned long long>(stepsPerEdit[1]), sizes[1]);
   EXPECT_LE(stepsPerEdit[1], 3 * stepsPerEdit[0]);

   // Rows sharing an id, put in before and after the first of them.
   list->clear();
   for (S32 i = 0; i < 3000; i++)
      list->addRowEntry(i % 1000, ("row " + std::to_string(i)).c_str());
   call(list, "addRow(500, \"early\", 10)");
   EXPECT_EQ(call(list, "getRowNumById(500)"), "10");
   EXPECT_EQ(call(list, "getRowTextById(500)"), "early");
   call(list, "removeRowById(500)");
   EXPECT_EQ(call(list, "getRowNumById(500)"), "500");
   call(list, "removeRowById(500)");
   EXPECT_EQ(call(list, "getRowNumById(500)"), "1499");
}

// A row of thousands of tab-separated columns draws only the columns that
// meet the list's clip: a frame makes as many draw calls for 500 columns as
// for 50, scrolled to the left or to the middle, and what shows is drawn.
TEST_F(TextListTest, AWideRowDrawsOnlyTheColumnsThatShow)
{
   GuiScrollCtrl* s = add<GuiScrollCtrl>(RectI(0, 0, 200, 100), "hScrollBar = dynamic; vScrollBar = alwaysOn;");
   GuiTextListCtrl* list = add<GuiTextListCtrl>(RectI(0, 0, 10, 10), "fitParentWidth = false;", s);
   contest::call({"GLEnableMetrics", "1"});
   S32 drawn[2][2] = {};
   const S32 columns[2] = {50, 500};
   for (int k = 0; k < 2; k++)
   {
      std::string offsets, text;
      for (S32 c = 0; c < columns[k]; c++)
      {
         offsets += (c ? " " : "") + std::to_string(c * 40);
         text += (c ? "\t" : "") + std::string("W") + std::to_string(c % 10);
      }
      Con::evalString((std::to_string(list->getId()) + ".columns = \"" + offsets + "\";").c_str());
      list->clear();
      for (S32 r = 0; r < 5; r++)
         list->addRowEntry(r, text.c_str());
      s->updateLayout();
      for (int at = 0; at < 2; at++)
      {
         s->scrollToPosition(at ? 40 * 20 : 0, 0);
         frame();
         for (S32 i = 0; i < 4; i++)
            gGLPrimitiveCount[i] = 0;
         frame();
         drawn[k][at] = gGLPrimitiveCount[0];
         // Text shows in the list's cells.
         S32 inked = 0;
         for (S32 x = 4; x < 180; x++)
            for (S32 y = 2; y < 60; y++)
               inked += pixelAt(x, y).red > 128 ? 1 : 0;
         EXPECT_GT(inked, 50) << columns[k] << " columns, scrolled " << at;
      }
   }
   contest::call({"GLEnableMetrics", "0"});
   EXPECT_GT(drawn[0][0], 0);
   EXPECT_LE(drawn[1][0], drawn[0][0] + 5) << "draw calls at 50 and 500 columns";
   EXPECT_LE(drawn[1][1], drawn[0][1] + 5) << "draw calls at 50 and 500 columns, scrolled";
}
