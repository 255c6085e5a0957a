// The list box: selection in both modes by mouse with modifiers, colour
// items and their warnings, selection ranges and the selected-items text.
#include "controlsFixture.h"

#include "gui/controls/guiListBoxCtrl.h"

using namespace ctltest;

namespace
{
   class ListBoxTest : public ControlsTest
   {
   protected:
      std::string call(GuiControl* c, const std::string& rest)
      {
         return Con::evalString(("return " + std::to_string(c->getId()) + "." + rest + ";").c_str());
      }
      GuiListBoxCtrl* box(const char* fields = "")
      {
         Con::evalString("$sel = \"\"; $unsel = \"\";"
                         "function GuiListBoxCtrl::onSelect(%this, %i, %t) { $sel = $sel @ %i @ \" \"; }"
                         "function GuiListBoxCtrl::onUnSelect(%this, %i, %t) { $unsel = $unsel @ %i @ \" \"; }");
         GuiListBoxCtrl* b = add<GuiListBoxCtrl>(RectI(0, 0, 100, 100), fields);
         for (int i = 0; i < 5; i++)
            call(b, "addItem(\"item " + std::to_string(i) + "\")");
         return b;
      }
      void clickRow(GuiListBoxCtrl* b, int row, U8 modifiers = 0)
      {
         ControlEvent e;
         e.mousePoint.set(5, row * b->getRowExtent().y + 2);
         e.modifier = modifiers;
         e.mouseClickCount = 1;
         b->onMouseDown(e);
      }
   };
}

TEST_F(ListBoxTest, SelectionByMouseInBothModes)
{
   GuiListBoxCtrl* b = box("AllowMultipleSelections = false;");
   clickRow(b, 1);
   clickRow(b, 3);   // single mode: onSelect for the new item, no onUnSelect
   EXPECT_STREQ(Con::readVariable("$sel"), "1 3 ");
   EXPECT_STREQ(Con::readVariable("$unsel"), "");
   EXPECT_EQ(call(b, "getSelectedItems()"), "3");   // one item: no trailing blank

   call(b, "setMultipleSelection(true)");
   clickRow(b, 1, 0x04);   // ctrl adds
   EXPECT_EQ(call(b, "getSelectedItems()"), "1 3 ");
   clickRow(b, 3, 0x08);   // ctrl on a selected item removes it
   EXPECT_STREQ(Con::readVariable("$unsel"), "3 ");
   EXPECT_EQ(call(b, "getSelCount()"), "1");
   clickRow(b, 4, 0x01);   // shift: from the previous click (1) to 4
   EXPECT_EQ(call(b, "getSelectedItems()"), "1 2 3 4 ");

   call(b, "clearSelection()");
   call(b, "setCurSelRange(2)");
   EXPECT_EQ(call(b, "getSelectedItems()"), "2 3 4 ");
   EXPECT_EQ(call(b, "getSelectedItem()"), "2");
}

TEST_F(ListBoxTest, ColourItemsWarningsAndSizes)
{
   GuiListBoxCtrl* b = box();
   S32 height = b->getExtent().y;
   EXPECT_EQ(height, 5 * b->getRowExtent().y);
   call(b, "addItem(\"two words\", \"0.5 0.5\")");
   call(b, "addItem(\"null\", \"-1 -1 -1\")");
   EXPECT_EQ(b->getItemCount(), 5);
   call(b, "addItem(\"grey\", \"0.5 0.5 0.5\")");
   ASSERT_EQ(b->getItemCount(), 6);
   EXPECT_TRUE(b->itemAt(5)->hasColor);
   // Deleting keeps the height until the next size update.
   height = b->getExtent().y;
   call(b, "deleteItem(0)");
   EXPECT_EQ(b->getExtent().y, height);
   EXPECT_EQ(call(b, "getItemText(9)"), "");
   EXPECT_EQ(call(b, "findItemText(\"ITEM 2\")"), "1");
   EXPECT_EQ(call(b, "findItemText(\"ITEM 2\", true)"), "-1");

   // The colour box: a 5 x 5 square in a black 7 x 7 frame.
   call(b, "clearItems()");
   call(b, "addItem(\"red\", \"1 0 0\")");
   frame();
   EXPECT_TRUE(near(pixelAt(3, 8), ColorI(255, 0, 0, 255))) << text(pixelAt(3, 8));
   EXPECT_TRUE(near(pixelAt(0, 5), ColorI(0, 0, 0, 255))) << text(pixelAt(0, 5));
}

// With FitParentWidth off the rows are as wide as the widest item: kept as
// items come (each measured alone), re-measured at the next size update
// after the widest is deleted or a text changes; clearItems empties both
// lists at once.
TEST_F(ListBoxTest, WidthFollowsTheWidestItem)
{
   GuiListBoxCtrl* b = add<GuiListBoxCtrl>(RectI(0, 0, 100, 100), "FitParentWidth = false;");
   GFont* font = b->getProfile()->getFont();
   ASSERT_NE(font, nullptr);
   auto width = [&](const char* text) { return S32(font->measure(reinterpret_cast<const UTF8*>(text))) + 6; };
   call(b, "addItem(\"a\")");
   call(b, "addItem(\"the longest item\")");
   call(b, "addItem(\"medium\")");
   EXPECT_EQ(b->getRowExtent().x, width("the longest item"));
   call(b, "deleteItem(1)");
   EXPECT_EQ(b->getRowExtent().x, width("the longest item"));   // no size update on delete
   call(b, "addItem(\"b\")");
   EXPECT_EQ(b->getRowExtent().x, width("medium"));
   call(b, "setItemText(0, \"now the widest text\")");
   call(b, "addItem(\"c\")");
   EXPECT_EQ(b->getRowExtent().x, width("now the widest text"));

   call(b, "setCurSel(1)");
   EXPECT_EQ(b->getSelCount(), 1);
   call(b, "clearItems()");
   EXPECT_EQ(b->getItemCount(), 0);
   EXPECT_EQ(b->getSelCount(), 0);
   call(b, "addItem(\"d\")");
   EXPECT_EQ(b->getRowExtent().x, width("d"));
}

// A selection range over thousands of items selects each once: the list of
// selected items is kept in one step an item, not one walk of it; the
// range reads back whole.
TEST_F(ListBoxTest, ARangeOfThousandsOfItemsSelectsEachInOneStep)
{
   GuiListBoxCtrl* b = add<GuiListBoxCtrl>(RectI(0, 0, 100, 100));
   const S32 n = 20000;
   for (S32 i = 0; i < n; i++)
      b->insertItem(i, ("item " + std::to_string(i)).c_str(), 0);
   const U64 before = b->getSelectionSteps();
   call(b, "setCurSelRange(0, " + std::to_string(n - 200) + ")");
   EXPECT_LE(b->getSelectionSteps() - before, U64(2 * n));
   EXPECT_EQ(call(b, "getSelCount()"), std::to_string(n - 199));
   EXPECT_EQ(call(b, "getSelectedItem()"), "0");
   // Taken out again one by one from the far end, then the first.
   call(b, "setSelected(" + std::to_string(n - 200) + ", false)");
   call(b, "setSelected(0, false)");
   EXPECT_EQ(call(b, "getSelCount()"), std::to_string(n - 201));
   EXPECT_EQ(call(b, "getSelectedItem()"), "1");
   EXPECT_LE(b->getSelectionSteps() - before, U64(2 * n + 10));
   frame();
}
