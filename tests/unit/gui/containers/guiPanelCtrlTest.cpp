// Panels and motion: the form (shortened caption, one content child, caption
// drags), the pane (collapse and expand back to the size it had), the
// rollout (its animation tick by tick inside a stack), the auto-scroll
// control over simulated seconds, and a drag and drop started by a script
// from a mouse-down.
#include "containersFixture.h"

#include "gui/containers/guiAutoScrollCtrl.h"
#include "gui/containers/guiDragAndDropCtrl.h"
#include "gui/containers/guiFormCtrl.h"
#include "gui/containers/guiPaneCtrl.h"
#include "gui/containers/guiRolloutCtrl.h"
#include "gui/containers/guiStackCtrl.h"
#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/utility/guiMouseEventCtrl.h"
#include "qgl/gFont.h"

#include <cmath>

using namespace ctltest;

namespace
{
   class PanelCtrlTest : public containertest::ContainersTest
   {
   protected:
      void SetUp() override
      {
         ContainersTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         containertest::writeStrip("game/ctform.png", 5, 8, 8);
         Con::evalString("new GuiControlProfile(CtFormProfile : GuiDefaultProfile) { bitmap = \"game/ctform\";"
                         "   opaque = true; fillColor = \"0 0 80 255\"; };");
      }
   };
}

TEST_F(PanelCtrlTest, FormShortensItsCaptionAndTakesOneChild)
{
   eval("$ctFormResized = 0; $ctFormClicked = 0; function CtForm::onResize(%this) { $ctFormResized++; }");
   GuiControl* holder = add<GuiControl>(RectI(0, 0, 400, 300));
   GuiFormCtrl* form = add<GuiFormCtrl>(RectI(10, 10, 200, 120),
                                        "profile = CtFormProfile; Caption = \"Inventory of the travelling merchant\";",
                                        holder, "CtForm");
   GFont* font = profile("CtFormProfile")->getFont();
   ASSERT_TRUE(font);
   EXPECT_EQ(form->getBarHeight(), font->getHeight());
   auto width = [&](const std::string& s) { return S32(font->measure(reinterpret_cast<const UTF8*>(s.c_str()))); };

   form->resize(form->getPosition(), Point2I(100, 120));
   EXPECT_GT(Con::readIntVariable("$ctFormResized"), 0);
   const std::string shown = form->shownCaption();
   const S32 available = 100 - 8 - 8;
   ASSERT_GT(shown.size(), 3u);
   EXPECT_EQ(shown.substr(shown.size() - 3), "...");
   const std::string prefix = shown.substr(0, shown.size() - 3);
   EXPECT_EQ(std::string("Inventory of the travelling merchant").find(prefix), 0u);
   EXPECT_LT(width(shown), available);
   EXPECT_GE(width(std::string("Inventory of the travelling merchant").substr(0, prefix.size() + 1) + "..."),
             available);
   // setCaption takes effect at the next resize.
   call(form, "setCaption(\"Bag\")");
   EXPECT_EQ(std::string(form->shownCaption()), shown);
   form->resize(form->getPosition(), Point2I(100, 120));
   EXPECT_STREQ(form->shownCaption(), "Bag");
   EXPECT_EQ(call(form, "getMenuID()"), "0");

   // One content child; a second goes to the parent with a warning. Forms
   // nested are saved with it, other content is not.
   contest::CapturedOutput out;
   GuiControl* content = add<GuiButtonCtrl>(RectI(0, 30, 100, 60), "command = \"$ctFormClicked++;\";", form);
   EXPECT_EQ(content->getParent(), form);
   EXPECT_FALSE(content->mCanSave);
   GuiControl* extra = add<GuiControl>(RectI(0, 0, 10, 10), "", form);
   EXPECT_EQ(extra->getParent(), holder);
   EXPECT_TRUE(out.saw("GuiFormCtrl::addObject - Forms may only have one *direct* child - Placing on Parent!"));
   // A form with a menu holds its menu bar and one content child.
   GuiFormCtrl* menuForm = add<GuiFormCtrl>(RectI(0, 180, 100, 100), "HasMenu = true;", holder);
   ASSERT_EQ(menuForm->size(), 1u);
   EXPECT_STREQ(static_cast<SimObject*>(menuForm->at(0))->getClassName(), "GuiMenuBar");
   GuiFormCtrl* nested = add<GuiFormCtrl>(RectI(0, 0, 50, 50), "", menuForm);
   GuiControl* second = add<GuiControl>(RectI(0, 0, 10, 10), "", menuForm);
   EXPECT_TRUE(nested->mCanSave);
   EXPECT_EQ(nested->getParent(), menuForm);
   EXPECT_EQ(second->getParent(), holder);

   // Not movable: a drag on the caption bar leaves it; a click on the body
   // reaches the content.
   drag(form, Point2I(30, 5), Point2I(50, 50));
   EXPECT_EQ(form->getPosition(), Point2I(10, 10));
   click(40, 60);
   EXPECT_EQ(Con::readIntVariable("$ctFormClicked"), 1);
   // Movable: the caption drags it, clamped to the parent; the body still
   // reaches the content afterwards.
   eval("CtForm.Movable = true;");
   drag(form, Point2I(30, 5), Point2I(500, 40));
   EXPECT_EQ(form->getPosition(), Point2I(300, 50));
   const Point2I body = form->localToScreen(Point2I(30, 50));
   click(body.x, body.y);
   EXPECT_EQ(Con::readIntVariable("$ctFormClicked"), 2);
   frame();
}

TEST_F(PanelCtrlTest, PaneCollapsesAndExpandsBackToItsSize)
{
   GuiPaneControl* pane = add<GuiPaneControl>(RectI(10, 10, 100, 80));
   GuiPaneControl* empty = add<GuiPaneControl>(RectI(200, 10, 100, 80));
   GuiControl* child = add<GuiControl>(RectI(0, 0, 10, 10), "", pane);
   pane->resize(pane->getPosition(), pane->getExtent());
   ASSERT_EQ(pane->getBarHeight(), 20);
   EXPECT_EQ(child->getBounds(), RectI(0, 20, 100, 60));

   // A click on the bar collapses it to the bar; a click below does not.
   click(60, 50);
   EXPECT_FALSE(pane->isCollapsed());
   click(60, 15);
   EXPECT_TRUE(pane->isCollapsed());
   EXPECT_EQ(pane->getExtent(), Point2I(100, 20));
   EXPECT_FALSE(child->isVisible());
   // A width changed while collapsed is kept when it expands.
   pane->resize(pane->getPosition(), Point2I(150, 20));
   call(pane, "setCollapsed(false)");
   EXPECT_EQ(pane->getExtent(), Point2I(150, 80));
   EXPECT_TRUE(child->isVisible());
   EXPECT_EQ(child->getBounds(), RectI(0, 20, 150, 60));
   // A press on the bar released below it does nothing.
   drag(pane, Point2I(50, 5), Point2I(0, 40));
   EXPECT_FALSE(pane->isCollapsed());

   // Without children, or not collapsable: no collapsing.
   call(empty, "setCollapsed(true)");
   EXPECT_FALSE(empty->isCollapsed());
   eval(std::to_string(pane->getId()) + ".collapsable = false;");
   click(60, 15);
   call(pane, "setCollapsed(true)");
   EXPECT_FALSE(pane->isCollapsed());

   // A caption id variable that is not set leaves the caption.
   pane->setCaptionID("ctPaneNoSuchId");
   EXPECT_STREQ(pane->mCaption, "A Pane");
   frame();
}

TEST_F(PanelCtrlTest, RolloutAnimatesInThreeTicksInsideAStack)
{
   eval("$ctRollCollapsed = 0; $ctRollExpanded = 0;"
        "function CtRoll::onCollapsed(%this) { $ctRollCollapsed++; }"
        "function CtRoll::onExpanded(%this) { $ctRollExpanded++; }");
   GuiStackControl* stack = add<GuiStackControl>(RectI(10, 10, 200, 50));
   GuiRolloutCtrl* roll = add<GuiRolloutCtrl>(RectI(0, 0, 200, 20), "Caption = \"Stats\";", stack, "CtRoll");
   GuiControl* below = add<GuiControl>(RectI(0, 0, 200, 30), "", stack);
   // No content: sized to contents it is collapsed to its header.
   EXPECT_FALSE(roll->isExpanded());
   EXPECT_EQ(roll->getExtent().y, 20);
   EXPECT_EQ(call(roll, "Collapsed"), "1");
   // A 56-high child with margins 2: 40 of chrome + 60 = 100, at once.
   GuiControl* content = add<GuiControl>(RectI(0, 0, 10, 56), "", roll);
   EXPECT_TRUE(roll->isExpanded());
   EXPECT_EQ(roll->getExtent().y, 100);
   EXPECT_EQ(content->getBounds(), RectI(2, 22, 196, 56));
   EXPECT_EQ(placed(below)->getPosition().y, 100);

   // Collapse: step 40; 60, 20, and the third tick ends it.
   call(roll, "collapse()");
   const S32 heights[] = {60, 20, 20};
   for (int i = 0; i < 3; i++)
   {
      // A header click while it runs does nothing.
      click(50, 15);
      roll->tick();
      EXPECT_EQ(roll->getExtent().y, heights[i]) << i;
      EXPECT_EQ(placed(below)->getPosition().y, heights[i]) << i;   // the stack follows
      EXPECT_EQ(Con::readIntVariable("$ctRollCollapsed"), i == 2 ? 1 : 0) << i;
   }
   EXPECT_FALSE(roll->isExpanded());
   EXPECT_EQ(call(roll, "isExpanded()"), "0");
   // Already at the target: no animation, no callback.
   call(roll, "collapse()");
   EXPECT_FALSE(roll->isAnimating());
   roll->tick();
   EXPECT_EQ(Con::readIntVariable("$ctRollCollapsed"), 1);

   // A header click expands it again.
   click(50, 15);
   EXPECT_TRUE(roll->isAnimating());
   for (int i = 0; i < 3; i++)
      roll->tick();
   EXPECT_EQ(roll->getExtent().y, 100);
   EXPECT_TRUE(roll->isExpanded());
   EXPECT_EQ(Con::readIntVariable("$ctRollExpanded"), 1);
   frame();

   // The Collapsed field collapses at once.
   eval("CtRoll.Collapsed = true;");
   EXPECT_EQ(roll->getExtent().y, 20);
   EXPECT_EQ(call(roll, "Collapsed"), "1");
   call(roll, "instantExpand()");
   EXPECT_EQ(roll->getExtent().y, 100);
}

TEST_F(PanelCtrlTest, AutoScrollRunsLikeCredits)
{
   eval("$ctScrollTicks = 0; function CtScroll::onTick(%this) { $ctScrollTicks++; }");
   GuiAutoScrollCtrl* scroll =
      add<GuiAutoScrollCtrl>(RectI(0, 0, 100, 100), "scrollSpeed = 10; tickCallback = true;", nullptr, "CtScroll");
   // The room is 100 - 2 x 10: a child 100 taller than it.
   GuiControl* child = add<GuiControl>(RectI(0, 0, 10, 180), "", scroll);
   EXPECT_EQ(child->getBounds(), RectI(10, 10, 80, 180));
   ASSERT_TRUE(scroll->isScrolling());

   F32 firstMove = -1, stopped = -1, back = -1;
   S32 last = child->getTop();
   for (int step = 1; step <= 200; step++)
   {
      const F32 now = step * 0.1f;
      scroll->advance(0.1f);
      const S32 y = child->getTop();
      if (firstMove < 0 && y != last)
         firstMove = now;
      if (firstMove >= 0 && stopped < 0 && y == last && y < 10)
         stopped = now;
      if (stopped >= 0 && back < 0 && y == 10)
         back = now;
      last = y;
   }
   EXPECT_NEAR(firstMove, 3.0f, 0.25f);
   EXPECT_NEAR(stopped - firstMove, 10.0f, 0.5f);
   EXPECT_NEAR(back - stopped, 5.0f, 0.5f);

   // Ticks raise onTick; a child that fits is never moved.
   scroll->tick();
   EXPECT_EQ(Con::readIntVariable("$ctScrollTicks"), 1);
   child->resize(child->getPosition(), Point2I(80, 50));
   EXPECT_FALSE(scroll->isScrolling());
   scroll->advance(30.0f);
   EXPECT_EQ(child->getTop(), 10);
   // Resizing restarts from the top; removing the child stops it.
   child->resize(child->getPosition(), Point2I(80, 180));
   scroll->advance(2.9f);
   scroll->advance(5.0f);
   EXPECT_LT(child->getTop(), 10);
   scroll->resize(scroll->getPosition(), Point2I(120, 100));
   EXPECT_EQ(child->getBounds(), RectI(10, 10, 100, 180));
   child->dispose();
   EXPECT_FALSE(scroll->isScrolling());
   scroll->advance(10.0f);
}

// Credits built as a stack of rows: the stack fits itself to its rows
// whenever it is placed, and the auto-scroll control places it again
// whenever it changes size. An empty stack, rows added later and a resize
// of the scroller all settle.
TEST_F(PanelCtrlTest, AutoScrollOverAStackSettles)
{
   eval("new GuiAutoScrollCtrl(CtCredits) { Extent = \"100 100\"; scrollSpeed = 10;"
        "   new GuiStackControl(CtCreditRows) { StackingType = \"Vertical\"; Extent = \"80 0\"; }; };"
        "$ctCreditsScreen = " + std::to_string(content->getId()) + "; $ctCreditsScreen.add(CtCredits);");
   GuiAutoScrollCtrl* credits = dynamic_cast<GuiAutoScrollCtrl*>(Sim::findObject("CtCredits"));
   GuiStackControl* rows = dynamic_cast<GuiStackControl*>(Sim::findObject("CtCreditRows"));
   ASSERT_TRUE(credits && rows);
   EXPECT_EQ(rows->getPosition(), Point2I(10, 10));
   EXPECT_EQ(rows->getWidth(), 80);
   EXPECT_FALSE(credits->isScrolling());

   // Twelve rows of 20 make it taller than the room: it scrolls.
   eval("for ($ctRow = 0; $ctRow < 12; $ctRow++) CtCreditRows.add(new GuiControl() { Extent = \"80 20\"; });");
   EXPECT_EQ(rows->getHeight(), 240);
   EXPECT_EQ(rows->getPosition(), Point2I(10, 10));
   EXPECT_TRUE(credits->isScrolling());
   for (int step = 0; step < 100; step++)
      credits->advance(0.1f);
   EXPECT_LT(rows->getTop(), 10);

   credits->resize(credits->getPosition(), Point2I(140, 100));
   EXPECT_EQ(rows->getBounds(), RectI(10, 10, 120, 240));
   eval("CtCreditRows.clear();");
   EXPECT_EQ(rows->getPosition(), Point2I(10, 10));
   frame();
}

// The drag control pushed straight onto the canvas, over frames drawn while
// it moves: it keeps its own size and place, and drops at its own centre.
TEST_F(PanelCtrlTest, DragAndDropPushedOnTheCanvasKeepsItsExtent)
{
   Con::evalString("new GuiControlProfile(CtDndLayerModal : GuiDefaultProfile) { modal = true; };");
   eval("$ctLayerDropped = \"\";"
        "function CtLayerTarget::onControlDropped(%this, %id, %at) { $ctLayerDropped = %at; }"
        "new GuiDragAndDropControl(CtLayerDrag) { profile = CtDndLayerModal; position = \"20 20\";"
        "   extent = \"40 20\"; deleteOnMouseUp = true;"
        "   new GuiControl() { profile = CtDndLayerModal; extent = \"40 20\"; }; };"
        "Canvas.pushDialog(CtLayerDrag, 99);");
   add<GuiControl>(RectI(100, 100, 80, 60), "profile = CtDndLayerModal;", nullptr, "CtLayerTarget");
   GuiControl* drag = dynamic_cast<GuiControl*>(Sim::findObject("CtLayerDrag"));
   ASSERT_TRUE(drag);
   ASSERT_EQ(drag->getParent(), canvas);
   frame();
   EXPECT_EQ(drag->getBounds(), RectI(20, 20, 40, 20));
   // Pressed on the drag control itself: it takes the mouse, held 5 5 in.
   moveTo(25, 25);
   button(true);
   EXPECT_EQ(canvas->getMouseCaptureControl(), drag);
   for (S32 step = 1; step <= 10; step++)
   {
      moveTo(25 + 12 * step, 25 + 10 * step);
      frame();
      EXPECT_EQ(drag->getBounds(), RectI(20 + 12 * step, 20 + 10 * step, 40, 20)) << "step " << step;
   }
   button(false);
   EXPECT_EQ(eval("return $ctLayerDropped;"), "160 130");
   EXPECT_FALSE(Sim::findObject("CtLayerDrag"));
}

TEST_F(PanelCtrlTest, DragAndDropFromAScriptReportsTheCentre)
{
   Con::evalString("new GuiControlProfile(CtDndModal : GuiDefaultProfile) { modal = true; };");
   eval("$ctScreen = " + std::to_string(content->getId()) + "; $ctSourceLeft = 0; $ctDropped = \"\";"
        "function CtDndSource::onMouseDown(%this, %a, %b, %c)"
        "{"
        "   %d = new GuiDragAndDropControl(CtDrag) { profile = CtDndModal; position = \"20 20\"; extent = \"40 20\";"
        "      deleteOnMouseUp = true;"
        "      new GuiControl(CtDragged) { profile = CtDndModal; extent = \"40 20\"; }; };"
        "   $ctScreen.add(%d);"
        "   %d.startDragging(5, 5);"
        "}"
        "function CtDndSource::onMouseLeave(%this, %a, %b, %c) { $ctSourceLeft++; }"
        "function CtDropTarget::onControlDropped(%this, %id, %at) { $ctDropped = %id @ \" at \" @ %at; }");
   add<GuiMouseEventCtrl>(RectI(10, 10, 50, 30), "profile = CtDndModal; lockMouse = true;", nullptr, "CtDndSource");
   add<GuiControl>(RectI(100, 100, 80, 60), "profile = CtDndModal;", nullptr, "CtDropTarget");

   moveTo(20, 20);
   button(true);
   // The source held the mouse: it was told the mouse left before the drag
   // took it.
   EXPECT_EQ(Con::readIntVariable("$ctSourceLeft"), 1);
   GuiControl* drag = dynamic_cast<GuiControl*>(Sim::findObject("CtDrag"));
   ASSERT_TRUE(drag);
   EXPECT_EQ(canvas->getMouseCaptureControl(), drag);
   moveTo(140, 130);
   EXPECT_EQ(drag->getPosition(), Point2I(135, 125));
   frame();
   const std::string draggedId = std::to_string(Sim::findObject("CtDragged")->getId());
   button(false);
   // The centre in the parent's coordinates; the carried control is not the
   // target; the drag control deleted itself.
   EXPECT_EQ(eval("return $ctDropped;"), draggedId + " at 155 135");
   EXPECT_FALSE(Sim::findObject("CtDrag"));

   // Over empty space nothing is told; without a child nothing is told.
   eval("$ctDropped = \"\";");
   moveTo(20, 20);
   button(true);
   moveTo(300, 250);
   button(false);
   EXPECT_EQ(eval("return $ctDropped;"), "");
   EXPECT_FALSE(Sim::findObject("CtDrag"));
   GuiControl* bare = add<GuiDragAndDropControl>(RectI(0, 0, 20, 20), "profile = CtDndModal;");
   moveTo(300, 250);
   button(true);
   call(bare, "startDragging()");
   EXPECT_EQ(canvas->getMouseCaptureControl(), bare);
   moveTo(140, 130);
   button(false);
   EXPECT_EQ(eval("return $ctDropped;"), "");
   EXPECT_EQ(bare->getPosition(), Point2I(140, 130));   // grabbed at its corner
}
