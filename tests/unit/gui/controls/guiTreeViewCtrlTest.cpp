// The tree view with script-made items: ids and their reuse, structure and
// its errors, the periodic rebuild of the rows, waking, drawing, selection
// by mouse and keys, and dragging items.
#include "treeViewFixture.h"

using namespace treetest;

namespace
{
   // Builds  a ( b ( c ), d ), e  and returns the ids in that order.
   std::vector<S32> smallForest(GuiTreeViewCtrl* t)
   {
      S32 a = t->insertItem(0, "a", "va", "", 0, 0);
      S32 b = t->insertItem(a, "b", "vb", "", 0, 0);
      S32 c = t->insertItem(b, "c", "vc", "", 0, 0);
      S32 d = t->insertItem(a, "d", "vd", "", 0, 0);
      S32 e = t->insertItem(0, "e", "ve", "", 0, 0);
      return {a, b, c, d, e};
   }
}

TEST_F(TreeViewTest, ItemsIdsAndStructure)
{
   GuiTreeViewCtrl* t = makeTree();
   // Ids are reused: the spare item keeps its id.
   EXPECT_EQ(call(t, "insertItem(0, \"one\", \"\", \"\")"), "1");
   EXPECT_EQ(call(t, "insertItem(0, \"two\", \"\", \"\")"), "2");
   EXPECT_EQ(call(t, "insertItem(0, \"three\", \"\", \"\")"), "3");
   EXPECT_EQ(call(t, "removeItem(2)"), "1");
   EXPECT_EQ(call(t, "insertItem(0, \"again\", \"\", \"\")"), "2");
   EXPECT_EQ(call(t, "getFirstRootItem()"), "1");
   EXPECT_EQ(call(t, "getItemCount()"), "3");
   EXPECT_EQ(rows(t), "one|three|again");
   call(t, "clear()");
   EXPECT_EQ(call(t, "getItemCount()"), "0");
   EXPECT_EQ(call(t, "getFirstRootItem()"), "0");

   std::vector<S32> id = smallForest(t);
   ASSERT_EQ(id, (std::vector<S32>{1, 2, 3, 4, 5}));
   EXPECT_EQ(call(t, "getTextToRoot(3, \"/\")"), "a/b/c");
   EXPECT_EQ(call(t, "getTextToRoot(1, \"/\")"), "a");
   EXPECT_EQ(call(t, "getChild(1)") + call(t, "getParent(3)") + call(t, "getNextSibling(2)") +
                call(t, "getPrevSibling(4)"),
             "2242");
   EXPECT_EQ(call(t, "findItemByName(\"d\")"), "4");
   EXPECT_EQ(call(t, "findItemByName(\"D\")"), "0");
   EXPECT_EQ(call(t, "getItemValue(4)"), "vd");
   EXPECT_TRUE(t->findChildByValue(t->getItem(1), "VD") == t->getItem(4));
   EXPECT_EQ(call(t, "editItem(4, \"dd\", \"vdd\")"), "1");
   EXPECT_EQ(call(t, "getItemText(4)"), "dd");

   // Moving among siblings; moving a root item up is refused.
   call(t, "moveItemDown(2)");
   EXPECT_EQ(call(t, "getChild(1)"), "4");
   call(t, "moveItemUp(2)");
   EXPECT_EQ(call(t, "getChild(1)"), "2");

   // Removing a parent removes its subtree; the ids come back in turn.
   EXPECT_EQ(call(t, "removeItem(2)"), "1");
   EXPECT_EQ(call(t, "getItemCount()"), "3");
   EXPECT_EQ(call(t, "getItemText(3)"), "");
   call(t, "removeAllChildren(1)");
   EXPECT_EQ(call(t, "getChild(1)"), "0");
   EXPECT_EQ(call(t, "getItemCount()"), "2");
}

TEST_F(TreeViewTest, InvalidIdsReportTheirOperation)
{
   GuiTreeViewCtrl* t = makeTree();
   smallForest(t);
   contest::CapturedOutput out;
   const struct
   {
      const char* call;
      const char* result;
      const char* message;
   } cases[] = {
      {"insertItem(-1, \"x\", \"\", \"\")", "0", "GuiTreeViewCtrl::insertItem: invalid parent id!"},
      {"insertItem(99, \"x\", \"\", \"\")", "0", "GuiTreeViewCtrl::insertItem: invalid parent id!"},
      {"editItem(99, \"x\", \"\")", "0", "GuiTreeViewCtrl::editItem: invalid item id!"},
      {"expandItem(99)", "0", "GuiTreeViewCtrl::setItemExpanded: invalid item id!"},
      {"getItemText(99)", "", "GuiTreeViewCtrl::getItemText: invalid item id!"},
      {"getItemValue(0)", "", "GuiTreeViewCtrl::getItemValue: invalid item id!"},
      {"getChild(99)", "0", "GuiTreeViewCtrl::getChild: invalid item id!"},
      {"getParent(99)", "0", "GuiTreeViewCtrl::getParent: invalid item id!"},
      {"getNextSibling(99)", "0", "GuiTreeViewCtrl::getNextSibling: invalid item id!"},
      {"getPrevSibling(99)", "0", "GuiTreeViewCtrl::getPrevSibling: invalid item id!"},
      {"getTextToRoot(99, \"/\")", "", "GuiTreeViewCtrl::getTextToRoot: invalid start item id!"},
      {"moveItemUp(1)", "", "GuiTreeViewCtrl::moveItemUp: Unable to move item up, bad data!"},
      {"moveItemUp(99)", "", "GuiTreeViewCtrl::moveItemUp: invalid item id!"},
      {"moveItemDown(5)", "", "GuiTreeViewCtrl::moveItemDown: no next sibling?"},
      {"removeItem(99)", "0", nullptr},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.call);
      out.clear();
      EXPECT_EQ(call(t, c.call), c.result);
      if (c.message)
      {
         EXPECT_TRUE(out.saw(c.message)) << (out.texts().empty() ? "" : out.texts().back());
      }
   }
   // An emptied slot is invalid too.
   t->removeItem(4);
   out.clear();
   EXPECT_EQ(call(t, "insertItem(4, \"x\", \"\", \"\")"), "0");
   EXPECT_TRUE(out.saw("GuiTreeViewCtrl::insertItem: parent item invalid!"));
   EXPECT_EQ(call(t, "getItemCount()"), "4");
}

// Item ids are 32-bit: a tree holds more than 32,767 items and finds each.
TEST_F(TreeViewTest, IdsPastSixteenBits)
{
   GuiTreeViewCtrl* t = makeTree();
   S32 root = t->insertItem(0, "root", "", "", 0, 0);
   S32 last = 0;
   for (int i = 0; i < 40000; i++)
      last = t->insertItem(root, ("n" + std::to_string(i)).c_str(), "", "", 0, 0);   // collapsed: no rebuild
   EXPECT_EQ(last, 40001);
   EXPECT_EQ(call(t, "getItemText(40001)"), "n39999");
   EXPECT_EQ(call(t, "getParent(40001)"), "1");
   EXPECT_EQ(call(t, "getTextToRoot(33000, \">\")"), "root>n32998");
}

// Rows follow structural changes at once, expansion only at the next build:
// the periodic one runs on every 31st frame.
TEST_F(TreeViewTest, RowsRebuildOnTheThirtyFirstFrame)
{
   GuiTreeViewCtrl* t = makeTree();
   smallForest(t);
   EXPECT_EQ(rows(t), "a|e");
   EXPECT_EQ(t->getGridDims().y, 2);
   EXPECT_EQ(t->getExtent().y, 2 * 20);
   EXPECT_EQ(call(t, "expandItem(1)"), "1");
   EXPECT_EQ(call(t, "expandItem(1)"), "1");   // already so
   int frames = 0;
   while (rows(t) == "a|e" && frames < 100)
   {
      frame();
      frames++;
   }
   EXPECT_EQ(frames, 31);
   EXPECT_EQ(rows(t), "a|b|d|e");
   // Collapsing again waits for the build too; the script can ask for it.
   call(t, "expandItem(1, false)");
   EXPECT_EQ(rows(t), "a|b|d|e");
   call(t, "buildVisibleTree(false)");
   EXPECT_EQ(rows(t), "a|e");
   call(t, "buildVisibleTree(true)");   // forced: the collapsed children too
   EXPECT_EQ(rows(t), "a|b|c|d|e");
   call(t, "buildVisibleTree(false)");

   // scrollVisible opens every ancestor and shows the item.
   call(t, "scrollVisible(3)");
   EXPECT_EQ(rows(t), "a|b|c|d|e");
   EXPECT_EQ(t->shownRow(2)->tabLevel, 2);

   // Outside a scroll control it warns and does nothing more.
   GuiTreeViewCtrl* loose = add<GuiTreeViewCtrl>(RectI(0, 0, 50, 50), "profile = TreeProfile;");
   contest::CapturedOutput out;
   loose->insertItem(0, "x", "", "", 0, 0);
   EXPECT_FALSE(loose->scrollVisible(1));
   EXPECT_TRUE(out.saw("GuiTreeViewCtrl::scrollVisible - parent control is not a GuiScrollCtrl!"));
}

TEST_F(TreeViewTest, WakingEmptiesTheTreeAndDefinesIcons)
{
   Con::evalString("$icons = 0; function IconTree::onDefineIcons(%this) { $icons++; return true; }"
                   "function Kept::onDefineIcons(%this) { $icons++; return true; }");
   scroll = add<GuiScrollCtrl>(RectI(0, 0, W, H));
   GuiTreeViewCtrl* t = dynamic_cast<GuiTreeViewCtrl*>(
      Sim::findObject(Con::evalString("return new GuiTreeViewCtrl(IconTree) { profile = TreeProfile; };")));
   ASSERT_TRUE(t);
   t->insertItem(0, "before", "", "", 0, 0);
   scroll->addObject(t);   // wakes
   EXPECT_EQ(t->getItemCount(), 0);
   EXPECT_STREQ(Con::readVariable("$icons"), "1");

   GuiTreeViewCtrl* kept = dynamic_cast<GuiTreeViewCtrl*>(Sim::findObject(
      Con::evalString("return new GuiTreeViewCtrl(Kept) { profile = TreeProfile; destroyTreeOnSleep = false; };")));
   ASSERT_TRUE(kept);
   kept->insertItem(0, "before", "", "", 0, 0);
   content->addObject(kept);
   EXPECT_EQ(kept->getItemCount(), 1);
   EXPECT_STREQ(Con::readVariable("$icons"), "1");

   // A profile without a bitmap cannot wake.
   contest::CapturedOutput out;
   Con::evalString("new GuiControlProfile(PlainTreeProfile) { fontType = \"Arial\"; fontSize = 14; };");
   GuiTreeViewCtrl* plain = dynamic_cast<GuiTreeViewCtrl*>(
      Sim::findObject(Con::evalString("return new GuiTreeViewCtrl() { profile = PlainTreeProfile; };")));
   ASSERT_TRUE(plain);
   SimObjectPtr<GuiTreeViewCtrl> ref(plain);
   content->addObject(plain);
   EXPECT_FALSE(ref && ref->isAwake());
}

// The selected row's text sits on fillColorHL, a hovered one on fontColorNA.
TEST_F(TreeViewTest, DrawsSelectionAndHover)
{
   GuiTreeViewCtrl* t = makeTree();
   smallForest(t);
   call(t, "selectItem(5)");
   frame();
   Point2I sel = rowPoint(t, 1, textX(t, 0) + 1);
   EXPECT_TRUE(near(pixelAt(sel.x, sel.y - 8), ColorI(0, 0, 255, 255))) << text(pixelAt(sel.x, sel.y - 8));
   Point2I other = rowPoint(t, 0, textX(t, 0) + 1);
   EXPECT_TRUE(near(pixelAt(other.x, other.y - 8), ColorI(0, 0, 0, 255)));
   moveTo(other.x, other.y);
   frame();
   EXPECT_TRUE(t->shownRow(0)->flags & GuiTreeViewCtrl::TextHover);
   EXPECT_TRUE(near(pixelAt(other.x, other.y - 8), ColorI(0, 128, 0, 255))) << text(pixelAt(other.x, other.y - 8));
   // The expand piece of a collapsed root with a sibling below: piece 8.
   Point2I button = rowPoint(t, 0, 8);
   EXPECT_TRUE(near(pixelAt(button.x, button.y), ColorI(28, 30, 30, 255))) << text(pixelAt(button.x, button.y));
}

TEST_F(TreeViewTest, SelectionRecordsAndCallbacks)
{
   Con::evalString("$log = \"\";"
                   "function SelTree::onSelect(%this, %id) { $log = $log @ \"sel\" @ %id @ \" \"; }"
                   "function SelTree::onInspect(%this, %id) { $log = $log @ \"insp\" @ %id @ \" \"; }"
                   "function SelTree::onUnSelect(%this, %id) { $log = $log @ \"un\" @ %id @ \" \"; }"
                   "function SelTree::onClearSelection(%this) { $log = $log @ \"clear \"; }"
                   "function SelTree::onAddSelection(%this, %id) { $log = $log @ \"add\" @ %id @ \" \"; }");
   GuiTreeViewCtrl* t = makeTree("", "SelTree");
   smallForest(t);
   // A click on a text selects it; its id is recorded once.
   clickAt(rowPoint(t, 1, textX(t, 0) + 2));
   EXPECT_STREQ(Con::readVariable("$log"), "clear add5 sel5 insp5 ");
   EXPECT_EQ(call(t, "getSelectedItemList()"), "5 ");
   EXPECT_EQ(call(t, "getSelectedItem()"), "5");
   // A parent raises onSelect but not onInspect.
   Con::evalString("$log = \"\";");
   clickAt(rowPoint(t, 0, textX(t, 0) + 2));
   EXPECT_STREQ(Con::readVariable("$log"), "un5 clear add1 sel1 ");
   // Ctrl adds, shift adds the range from the anchor.
   call(t, "expandItem(1)");
   call(t, "buildVisibleTree(false)");
   ASSERT_EQ(rows(t), "a|b|d|e");
   clickAt(rowPoint(t, 3, textX(t, 0) + 2), SI_LSHIFT);
   EXPECT_EQ(call(t, "getSelectedItemsCount()"), "4");
   clickAt(rowPoint(t, 1, textX(t, 1) + 2), SI_LCTRL);   // ctrl on a selected one removes it
   EXPECT_EQ(call(t, "getSelectedItemsCount()"), "3");

   // Single selection: adding one clears the other first.
   call(t, "clearSelection()");
   t->mMultipleSelections = false;
   Con::evalString("$log = \"\";");
   call(t, "addSelection(3)");
   call(t, "addSelection(4)");
   EXPECT_EQ(call(t, "getSelectedItemsCount()"), "1");
   EXPECT_EQ(call(t, "getSelectedItemList()"), "4 ");
   EXPECT_STREQ(Con::readVariable("$log"), "clear add3 un3 clear add4 ");
   EXPECT_FALSE(t->getItem(3)->isSelected());

   // The recorded ids survive the items: new items with those ids are
   // selected again when the rows are built.
   call(t, "clear()");
   smallForest(t);
   EXPECT_TRUE(t->getItem(4)->isSelected() == false);   // not shown yet (a is collapsed)
   call(t, "expandItem(1)");
   call(t, "buildVisibleTree(false)");
   EXPECT_TRUE(t->getItem(4)->isSelected());
}

// Keys move the single selection; with two selected they are consumed but
// still reported.
TEST_F(TreeViewTest, KeyboardNavigation)
{
   Con::evalString("$keys = \"\"; function KeyTree::onKeyDown(%this, %mod, %key) { $keys = $keys @ %mod @ \":\" @ %key @ \" \"; }");
   GuiTreeViewCtrl* t = makeTree("", "KeyTree");
   smallForest(t);
   call(t, "selectItem(1)");
   t->setFirstResponder();
   const struct
   {
      U16 key;
      S32 selected;
      const char* rows;
   } steps[] = {
      {KEY_RIGHT, 1, "a|b|d|e"},         // expands
      {KEY_RIGHT, 2, "a|b|d|e"},         // to the first child
      {KEY_RIGHT, 2, "a|b|c|d|e"},       // expands b
      {KEY_DOWN, 3, "a|b|c|d|e"},
      {KEY_DOWN, 4, "a|b|c|d|e"},        // from the last of b's subtree to b's sibling
      {KEY_DOWN, 5, "a|b|c|d|e"},        // to a's sibling
      {KEY_UP, 4, "a|b|c|d|e"},          // into the expanded a, its last child
      {KEY_UP, 3, "a|b|c|d|e"},          // d's previous sibling b is expanded: its last child
      {KEY_LEFT, 2, "a|b|c|d|e"},        // to the parent
      {KEY_LEFT, 2, "a|b|d|e"},          // collapses
   };
   for (const auto& s : steps)
   {
      key(s.key);
      SCOPED_TRACE(s.key);
      EXPECT_EQ(t->getSelectedItem(), s.selected);
      EXPECT_EQ(call(t, "getSelectedItemsCount()"), "1");
      EXPECT_EQ(rows(t), s.rows);
   }
   EXPECT_NE(std::string(Con::readVariable("$keys")).find("0:"), std::string::npos);

   call(t, "addSelection(5)");
   Con::evalString("$keys = \"\";");
   key(KEY_DOWN);
   EXPECT_EQ(call(t, "getSelectedItemsCount()"), "2");
   EXPECT_EQ(std::string(Con::readVariable("$keys")), "0:" + std::to_string(KEY_DOWN) + " ");
}

// Dragging by 4 pixels from a row's middle counts as onto the item, by 5 as
// above or below it; a drop into the dragged item's own subtree does
// nothing; a drop over the first row never drops.
TEST_F(TreeViewTest, DraggingItems)
{
   GuiTreeViewCtrl* t = makeTree();
   smallForest(t);
   call(t, "expandItem(1)");
   call(t, "buildVisibleTree(false)");
   ASSERT_EQ(rows(t), "a|b|d|e");
   auto drag = [&](S32 fromRow, S32 toRow, S32 dy) {
      Point2I from = rowPoint(t, fromRow, textX(t, t->shownRow(fromRow)->tabLevel) + 2);
      moveTo(from.x, from.y);
      button(true);
      Point2I to = rowPoint(t, toRow, textX(t, 0) + 2) + Point2I(0, dy);
      moveTo(to.x, to.y);
      S32 mid = t->getDragMidPoint();
      button(false);
      frameNow() += 1000;
      return mid;
   };
   // Thresholds of a 20-pixel row: 4 pixels off the middle is onto it.
   call(t, "selectItem(5)");
   const struct
   {
      S32 dy;
      S32 mid;
   } thresholds[] = {{-4, 0}, {-5, 1}, {4, 0}, {5, 2}};
   for (const auto& c : thresholds)
   {
      SCOPED_TRACE(c.dy);
      ControlEvent e;
      e.mousePoint = rowPoint(t, 2, 30) + Point2I(0, c.dy);
      t->onMouseDragged(e);
      EXPECT_EQ(t->getDragMidPoint(), c.mid);
      t->onMouseUp(e);   // not editable here: nothing is dropped
   }
   EXPECT_EQ(rows(t), "a|b|d|e");
   t->mFlags |= GuiTreeViewCtrl::Editable;

   // e (row 3) dropped below d (row 2), the last child of a root: e goes
   // right after d, under a.
   drag(3, 2, 6);
   EXPECT_EQ(call(t, "getParent(5)"), "1");
   EXPECT_EQ(call(t, "getPrevSibling(5)"), "4");
   // d dropped onto b: d becomes b's first child and b opens.
   call(t, "clearSelection()");
   call(t, "selectItem(4)");
   drag(2, 1, 0);
   EXPECT_EQ(call(t, "getParent(4)"), "2");
   EXPECT_EQ(call(t, "getChild(2)"), "4");
   // a dropped onto its own descendant: nothing moves.
   call(t, "clearSelection()");
   call(t, "selectItem(1)");
   std::string before = rows(t);
   drag(0, 2, 0);
   EXPECT_EQ(rows(t), before);
   EXPECT_EQ(call(t, "getParent(1)"), "0");
}

// A game fills its tree in the script's onWake, on every wake of its dialog:
// the rows show what onWake inserted (once, not twice), and a dialog pushed
// again shows the rows refilled from scratch.
TEST_F(TreeViewTest, ATreeFilledInOnWakeShowsItsItems)
{
   Con::evalString(
      "$treeWakes = 0;"
      "function QuestTree::onWake(%this) {"
      "   $treeWakes++;"
      "   %this.insertItem(0, \"quests\", \"\", \"\", 0, 0);"
      "   %this.insertItem(0, \"wake\" @ $treeWakes, \"\", \"\", 0, 0);"
      "}"
      "new GuiControl(QuestDialog) { Extent = \"200 120\";"
      "   new GuiScrollCtrl(QuestScroll) { Extent = \"200 120\"; hScrollBar = alwaysOff; vScrollBar = alwaysOff;"
      "      new GuiTreeViewCtrl(QuestTree) { Extent = \"200 20\"; profile = TreeProfile; }; }; };");
   GuiControl* dialog = dynamic_cast<GuiControl*>(Sim::findObject("QuestDialog"));
   GuiTreeViewCtrl* t = dynamic_cast<GuiTreeViewCtrl*>(Sim::findObject("QuestTree"));
   ASSERT_TRUE(dialog && t);
   for (int round = 1; round <= 3; round++)
   {
      canvas->pushDialog(dialog);
      ASSERT_TRUE(t->isAwake());
      frame();
      // The base wake and the tree's own wake each raise onWake; the second
      // one fills the empty tree.
      EXPECT_STREQ(Con::readVariable("$treeWakes"), std::to_string(2 * round).c_str());
      EXPECT_EQ(t->getItemCount(), 2) << "round " << round;
      EXPECT_EQ(rows(t), "quests|wake" + std::to_string(2 * round)) << "round " << round;
      canvas->popDialog(dialog);
      EXPECT_EQ(t->getItemCount(), 0);
   }
}

// insertItem leaves the rows, their depths, the widest row, the grid and the
// selection marks a full build gives, in every case; a new row is added
// alone, without building (and measuring) every row again, unless an
// expansion or a forced build is still to be shown.
TEST_F(TreeViewTest, InsertingGivesTheRowsOfAFullBuildAndAddsALastRowAlone)
{
   GuiTreeViewCtrl* t = makeTree();
   frame();
   t->buildVisibleTree();
   auto state = [&]() {
      std::string out = rows(t) + " /";
      for (S32 r = 0; r < t->getShownCount(); r++)
         out += " " + std::to_string(t->shownRow(r)->tabLevel) + (t->shownRow(r)->isSelected() ? "*" : "");
      return out + " / " + std::to_string(t->mWidestRow) + " " + std::to_string(t->getExtent().x) + "x" +
             std::to_string(t->getExtent().y) + " " + std::to_string(t->getGridDims().y) + " " +
             std::to_string(t->getSelectedItemsCount());
   };
   const std::string id = std::to_string(t->getId());
   auto run = [&](const char* text) {
      std::string script = text;
      for (size_t at; (at = script.find("%t")) != std::string::npos;)
         script.replace(at, 2, id);
      Con::evalString(script.c_str());
   };
   // Item ids: a 1, b 2, a1 3, c 4, d 5, d1 6, d11 7, long 8, a2 9, e 10, f 11, g 12, h 13, b1 14.
   struct Step
   {
      const char* what;
      const char* before;   // %t is the tree
      const char* insert;
      bool fullBuild;       // the insert builds every row
   };
   const Step steps[] = {
      {"a first root", "", "%t.insertItem(0, \"a\", \"\", \"\");", false},
      {"a second root", "", "%t.insertItem(0, \"b\", \"\", \"\");", false},
      {"a child of a collapsed item", "", "%t.insertItem(1, \"a1\", \"\", \"\");", false},
      {"a root after an expansion not yet shown", "%t.expandItem(1);", "%t.insertItem(0, \"c\", \"\", \"\");", true},
      {"a root after a root", "", "%t.insertItem(0, \"d\", \"\", \"\");", false},
      {"the first child of the last root, expanded", "%t.expandItem(5); %t.buildVisibleTree(false);",
       "%t.insertItem(5, \"d1\", \"\", \"\");", false},
      {"a grandchild at the end", "%t.expandItem(6); %t.buildVisibleTree(false);",
       "%t.insertItem(6, \"d11\", \"\", \"\");", false},
      {"a wider root after rows nested deeper", "", "%t.insertItem(0, \"a root with a much longer text\", \"\", \"\");",
       false},
      {"a child in the middle", "", "%t.insertItem(1, \"a2\", \"\", \"\");", false},
      {"a root after a text edit", "%t.editItem(3, \"a1 renamed to be the widest row of them all\", \"\");",
       "%t.insertItem(0, \"e\", \"\", \"\");", false},
      {"a root with an item selected", "%t.selectItem(3);", "%t.insertItem(0, \"f\", \"\", \"\");", false},
      {"a root after a forced build", "%t.buildVisibleTree(true);", "%t.insertItem(0, \"g\", \"\", \"\");", true},
      {"a root after a collapse not yet shown", "%t.buildVisibleTree(false); %t.expandItem(1, false);",
       "%t.insertItem(0, \"h\", \"\", \"\");", true},
      {"a root after a child of a collapsed item", "%t.insertItem(2, \"b1\", \"\", \"\");",
       "%t.insertItem(0, \"i\", \"\", \"\");", false},
   };
   for (const Step& step : steps)
   {
      SCOPED_TRACE(step.what);
      run(step.before);
      const U32 buildsBefore = t->getFullBuildCount();
      run(step.insert);
      EXPECT_EQ(t->getFullBuildCount() - buildsBefore, step.fullBuild ? 1u : 0u);
      const std::string after = state();
      t->buildVisibleTree();
      EXPECT_EQ(after, state());
   }

   // Thousands of roots, each with a child (collapsed): no full build at all.
   const U32 builds = t->getFullBuildCount();
   for (int i = 0; i < 3000; i++)
   {
      const S32 root = t->insertItem(0, ("root " + std::to_string(i)).c_str(), "", "", 0, 0);
      t->insertItem(root, "child", "", "", 0, 0);
   }
   EXPECT_EQ(t->getFullBuildCount(), builds);
   const std::string many = state();
   t->buildVisibleTree();
   EXPECT_EQ(many, state());
}

namespace
{
   // What the rows show: each row's text, depth and selection mark, then
   // the widest row, the extent a script reads, the grid and the counts.
   std::string shownState(GuiTreeViewCtrl* t)
   {
      std::string out;
      for (S32 r = 0; r < t->getShownCount(); r++)
      {
         const GuiTreeViewCtrl::Item* item = t->shownRow(r);
         if (!item)
            return out + " missing row " + std::to_string(r);
         out += item->displayText() + ":" + std::to_string(item->tabLevel) + (item->isSelected() ? "*" : "") + "|";
      }
      return out + " widest " + std::to_string(t->mWidestRow) + " extent " +
             Con::evalString(("return " + std::to_string(t->getId()) + ".getExtent();").c_str()) + " grid " +
             std::to_string(t->getGridDims().y) + " rows " + std::to_string(t->getShownCount()) + " selected " +
             std::to_string(t->getSelectedItemsCount());
   }

   // A tree's items, children after their parent, as (parent index, text,
   // expanded, selected) in pre-order.
   struct ItemCopy
   {
      int parent;
      std::string text;
      bool expanded, selected;
   };
   void copyItems(GuiTreeViewCtrl* t, S32 first, int parent, std::vector<ItemCopy>& out)
   {
      for (S32 id = first; id; id = t->getNextSibling(id))
      {
         const GuiTreeViewCtrl::Item* item = t->getItem(id);
         out.push_back({parent, item->text, item->isExpanded(), item->isSelected()});
         copyItems(t, t->getChild(id), int(out.size()) - 1, out);
      }
   }
}

// A tree edited thousands of times, as an inventory or a quest log is: items
// inserted into the first of two open folders and into folders inside it,
// renamed (the widest row among them), removed with what they hold, and
// selected. Every step reads at once what a full build would give, no step
// builds every row or measures any row but its own, and in the end the rows
// are those of a tree built from scratch with the same items: their order,
// depths, marks and widths, and where each row is hit.
TEST_F(TreeViewTest, ThousandsOfEditsLeaveTheRowsOfATreeBuiltFromScratch)
{
   GuiTreeViewCtrl* t = makeTree();
   frame();
   const S32 first = t->insertItem(0, "first", "", "", 0, 0);
   const S32 second = t->insertItem(0, "second", "", "", 0, 0);
   const S32 open = t->insertItem(first, "open folder", "", "", 0, 0);
   const S32 shut = t->insertItem(first, "shut folder", "", "", 0, 0);
   for (S32 folder : {first, second, open})
      t->setItemExpanded(folder, true);
   for (int i = 0; i < 50; i++)
      t->insertItem(second, ("second " + std::to_string(i)).c_str(), "", "", 0, 0);
   t->buildVisibleTree();

   std::vector<S32> live;   // items that may be renamed, removed or selected
   U32 seed = 12345;
   auto random = [&](U32 n) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % n;
   };
   const std::string tree = std::to_string(t->getId());
   int inserts = 0, renames = 0;
   auto step = [&](int i) {
      const U32 what = live.size() < 20 ? 0 : random(100);
      if (what < 55)
      {
         // Mostly into the first folder, some deeper, some out of sight.
         const U32 where = random(10);
         const S32 parent = where < 6 ? first : where < 8 ? open : where < 9 ? shut : second;
         const S32 id = S32(std::atoi(Con::evalString(("return " + tree + ".insertItem(" + std::to_string(parent) +
                                                        ", \"item " + std::to_string(i) + "\", \"\", \"\");").c_str())));
         ASSERT_GT(id, 0);
         live.push_back(id);
         inserts++;
      }
      else if (what < 75)
      {
         const S32 id = live[random(U32(live.size()))];
         const U32 kind = random(3);
         const std::string text = kind == 0   ? "renamed " + std::to_string(i) + " to the widest text of them all, by far"
                                  : kind == 1 ? "r" + std::to_string(i)
                                              : "renamed " + std::to_string(i);
         Con::evalString(("return " + tree + ".editItem(" + std::to_string(id) + ", \"" + text + "\", \"v\");").c_str());
         renames++;
      }
      else if (what < 93)
      {
         // A removed item takes what it holds: ids under it leave the list.
         const size_t at = random(U32(live.size()));
         Con::evalString(("return " + tree + ".removeItem(" + std::to_string(live[at]) + ");").c_str());
         live.erase(std::remove_if(live.begin(), live.end(), [&](S32 id) { return !t->getItem(id); }), live.end());
      }
      else
      {
         // Items with rows are selected and deselected (selecting one out
         // of sight would open its folder: a change a build must show).
         const S32 id = live[random(U32(live.size()))];
         if (t->hasRow(t->getItem(id)))
            Con::evalString(("return " + tree + ".selectItem(" + std::to_string(id) + ", " +
                             (random(3) ? "true" : "false") + ");").c_str());
      }
   };

   // Step by step: what is read at once equals what a full build gives.
   for (int i = 0; i < 300; i++)
   {
      step(i);
      if (HasFatalFailure())
         return;
      const std::string now = shownState(t);
      const std::string position = call(t, "getPosition()");
      t->buildVisibleTree();
      ASSERT_EQ(now, shownState(t)) << "step " << i;
      ASSERT_EQ(position, call(t, "getPosition()")) << "step " << i;
   }

   // Thousands more without a build between them.
   const U32 builds = t->getFullBuildCount(), measures = t->getMeasureCount();
   inserts = renames = 0;
   for (int i = 300; i < 4000; i++)
   {
      step(i);
      if (HasFatalFailure())
         return;
   }
   EXPECT_EQ(t->getFullBuildCount(), builds);
   EXPECT_LE(t->getMeasureCount() - measures, U32(inserts + renames));
   EXPECT_GT(t->getShownCount(), 1000);
   const std::string edited = shownState(t);

   // The same items inserted into a new tree, opened and selected alike.
   std::vector<ItemCopy> items;
   copyItems(t, t->getFirstRootId(), -1, items);
   GuiTreeViewCtrl* fresh = add<GuiTreeViewCtrl>(RectI(0, 0, W, 20), "profile = TreeProfile;", scroll, "FreshTree");
   frame();
   std::vector<S32> ids;
   for (const ItemCopy& item : items)
      ids.push_back(fresh->insertItem(item.parent < 0 ? 0 : ids[size_t(item.parent)], item.text.c_str(), "", "", 0, 0));
   for (size_t i = 0; i < items.size(); i++)
      if (items[i].expanded)
         fresh->setItemExpanded(ids[i], true);
   fresh->buildVisibleTree();
   for (size_t i = 0; i < items.size(); i++)
      if (items[i].selected)
         fresh->setItemSelected(ids[i], true);
   fresh->buildVisibleTree();
   const std::string built = shownState(fresh);
   EXPECT_EQ(edited.substr(0, edited.find(" extent")), built.substr(0, built.find(" extent")));
   EXPECT_EQ(edited.substr(edited.find(" extent")), built.substr(built.find(" extent")));

   // Each row is hit where a built tree's row is, and knows its place.
   for (S32 r = 0; r < t->getShownCount(); r += 7)
   {
      GuiTreeViewCtrl::Item* item = t->shownRow(r);
      ASSERT_TRUE(item);
      ASSERT_EQ(t->rowOf(item), r);
      const Point2I at = t->localToScreen(Point2I(textX(t, item->tabLevel), r * t->mItemHeight + 3));
      const Point2I freshAt = fresh->localToScreen(Point2I(textX(fresh, item->tabLevel), r * fresh->mItemHeight + 3));
      U32 hit = 0, freshHit = 0;
      GuiTreeViewCtrl::Item* got = t->hitTest(at, hit);
      GuiTreeViewCtrl::Item* freshGot = fresh->hitTest(freshAt, freshHit);
      ASSERT_EQ(got, item) << "row " << r;
      ASSERT_TRUE(freshGot);
      EXPECT_EQ(hit, freshHit) << "row " << r;
      EXPECT_EQ(got->displayText(), freshGot->displayText()) << "row " << r;
   }
}

// A chain of items (or of inspected sets) as deep as a script makes it is
// built into rows without a call a level, and goes again.
TEST_F(TreeViewTest, AChainOfItemsOfAnyDepthIsBuiltAndRemoved)
{
   GuiTreeViewCtrl* t = makeTree();
   const S32 depth = 100000;
   S32 root = 0;
   for (S32 i = 0, parent = 0; i < depth; i++)
   {
      parent = t->insertItem(parent, "x", "", "", 0, 0);
      root = root ? root : parent;
   }
   t->buildVisibleTree(true);
   EXPECT_EQ(t->getShownCount(), depth);
   frame();
   EXPECT_TRUE(t->removeItem(root));
   t->buildVisibleTree(true);
   EXPECT_EQ(t->getShownCount(), 0);

   // (Sets a script chains: 20,000 levels already take more stack than a
   // thread has under the sanitizers, had the walk a call a level.)
   Con::evalString("$treeSets = new SimSet(); $treeTip = $treeSets;"
                   "for ($treeI = 1; $treeI < 20000; $treeI++)"
                   "{ $treeNext = new SimSet(); $treeTip.add($treeNext); $treeTip = $treeNext; }");
   EXPECT_EQ(call(t, "open($treeSets)"), "");
   t->buildVisibleTree(true);
   EXPECT_EQ(t->getShownCount(), 20000);
   frame();
   Con::evalString("$treeSets = \"\"; $treeTip = \"\"; $treeNext = \"\"; $treeI = \"\";");
}
