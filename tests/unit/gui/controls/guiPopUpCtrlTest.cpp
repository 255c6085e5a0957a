// Drop-down menus: where the pop-up opens, a background click re-choosing
// the old entry, a colour entry's box on screen, reversed lists, and the
// second family's narrower setSelected.
#include "controlsFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"

using namespace ctltest;

namespace
{
   class PopUpTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("new GuiControlProfile(MenuProfile : GuiDefaultProfile) { borderThickness = 1; canKeyFocus = true;"
                         " fillColorNA = \"0 0 0 255\"; borderColorNA = \"0 0 0 255\"; };"
                         "$selects = 0; $cancels = 0;"
                         "function GuiPopUpMenuCtrl::onSelect(%this, %id, %text) { $selects++; $lastId = %id; }"
                         "function GuiPopUpMenuCtrl::onCancel(%this) { $cancels++; }");
      }
      template <class T>
      T* menu(RectI bounds, const char* fields = "")
      {
         std::string f = std::string("profile = MenuProfile; ") + fields;
         T* m = add<T>(bounds, f.c_str());
         for (int i = 1; i <= 3; i++)
            m->addEntry(("entry " + std::to_string(i)).c_str(), i, 0);
         return m;
      }
      std::string call(GuiControl* c, const std::string& rest)
      {
         return Con::evalString(("return " + std::to_string(c->getId()) + "." + rest + ";").c_str());
      }
   };
}

TEST_F(PopUpTest, OpensBelowAboveAndReversed)
{
   GuiPopUpMenuCtrl* m = menu<GuiPopUpMenuCtrl>(RectI(10, 10, 60, 20));
   m->onAction();
   ASSERT_TRUE(m->isOpen());
   GuiScrollCtrl* s = m->getPopupScroll();
   S32 need = 3 * m->getPopupList()->getCellExtent().y + 2;
   EXPECT_EQ(s->getPosition(), Point2I(10, 30));
   EXPECT_EQ(s->getExtent().y, need);
   m->closePopup();
   EXPECT_FALSE(m->isOpen());
   EXPECT_EQ(Con::readIntVariable("$cancels"), 1);   // nothing chosen

   // Near the bottom: upward, right above the drop-down.
   GuiPopUpMenuCtrl* low = menu<GuiPopUpMenuCtrl>(RectI(10, 95, 60, 20), "reverseTextList = true;");
   low->setSelected(1, false);
   low->onAction();
   ASSERT_TRUE(low->isOpen());
   EXPECT_EQ(low->getPopupScroll()->getPosition(), Point2I(10, 95 - need));
   // Reversed: the chosen first entry is the bottom row, the top row the last entry.
   EXPECT_EQ(low->getPopupList()->selectedCell().y, 2);
   EXPECT_EQ(low->getPopupList()->row(0).id, 3);
   frame();
   moveTo(15, 95 - need + 3);
   button(true);
   button(false);
   EXPECT_FALSE(low->isOpen());
   EXPECT_EQ(low->getSelected(), 3);
   EXPECT_STREQ(low->getText(), "entry 3");

   // A pop-up wider than the drop-down at the right edge lines up with its right edge.
   GuiPopUpMenuCtrl* right = menu<GuiPopUpMenuCtrl>(RectI(170, 10, 30, 20));
   right->addEntry("a much longer entry text", 9, 0);
   right->onAction();
   ASSERT_TRUE(right->isOpen());
   GuiScrollCtrl* rs = right->getPopupScroll();
   EXPECT_GT(rs->getExtent().x, 30);
   EXPECT_EQ(rs->getPosition().x + rs->getExtent().x, 200);
   right->closePopup();
}

TEST_F(PopUpTest, BackgroundClickReChoosesTheOldEntry)
{
   GuiPopUpMenuCtrl* m = menu<GuiPopUpMenuCtrl>(RectI(10, 10, 60, 20));
   m->setSelected(2, false);
   EXPECT_EQ(Con::readIntVariable("$selects"), 0);   // no callback with the flag off
   EXPECT_STREQ(m->getText(), "entry 2");
   frame();
   click(20, 15);   // opens
   ASSERT_TRUE(m->isOpen());
   frame();
   click(190, 110);   // the background
   EXPECT_FALSE(m->isOpen());
   EXPECT_EQ(m->getSelected(), 2);
   EXPECT_EQ(Con::readIntVariable("$selects"), 1);
   EXPECT_EQ(Con::readIntVariable("$lastId"), 2);

   // Escape in the list chooses nothing: onCancel.
   m->onAction();
   key(KEY_ESCAPE);
   EXPECT_FALSE(m->isOpen());
   EXPECT_EQ(Con::readIntVariable("$cancels"), 1);
   EXPECT_EQ(m->getSelected(), 0);
}

TEST_F(PopUpTest, ColourEntryDrawsItsBox)
{
   GuiPopUpMenuCtrl* m = add<GuiPopUpMenuCtrl>(RectI(10, 10, 80, 20), "profile = MenuProfile;");
   call(m, "add(\"Red|255|0|0\", 5)");
   EXPECT_EQ(call(m, "getTextById(5)"), "Red");
   m->setSelected(5, false);
   frame();
   // textOffset is 0: the box is at (10, 10 + (20 - 10) / 2), 15 x 10.
   EXPECT_TRUE(near(pixelAt(17, 20), ColorI(255, 0, 0, 255))) << text(pixelAt(17, 20));
   EXPECT_TRUE(near(pixelAt(10, 15), ColorI(0, 0, 0, 255))) << text(pixelAt(10, 15));   // the outline

   // The open list draws the same box in its row.
   m->onAction();
   frame();
   GuiScrollCtrl* s = m->getPopupScroll();
   Point2I row = s->getPosition() + Point2I(1, 1);
   EXPECT_TRUE(near(pixelAt(row.x + 7, row.y + 7), ColorI(255, 0, 0, 255))) << text(pixelAt(row.x + 7, row.y + 7));
   m->closePopup();
}

TEST_F(PopUpTest, SecondFamilyRefusesTheCallbackFlag)
{
   GuiPopUpMenuCtrlEx* ex = menu<GuiPopUpMenuCtrlEx>(RectI(10, 10, 60, 20), "command = \"$cmd++;\";");
   Con::writeIntVariable("$cmd", 0);
   call(ex, "setSelected(2, false)");   // too many arguments: refused
   EXPECT_EQ(ex->getSelected(), 0);
   call(ex, "setSelected(2)");
   EXPECT_EQ(ex->getSelected(), 2);
   // An unknown id on a control without onCancel: no choice, Command runs.
   call(ex, "setSelected(77)");
   EXPECT_EQ(ex->getSelectedIndex(), -1);
   EXPECT_EQ(Con::readIntVariable("$cmd"), 1);
   call(ex, "setSelected(-1)");
   EXPECT_EQ(Con::readIntVariable("$cmd"), 1);

   GuiPopUpMenuCtrl* first = menu<GuiPopUpMenuCtrl>(RectI(10, 40, 60, 20));
   call(first, "setSelected(3, false)");
   EXPECT_EQ(first->getSelected(), 3);
   call(first, "replaceText(\"true\")");   // the text reads as 0: replacing off
   call(first, "setSelected(1, false)");
   EXPECT_STREQ(first->getText(), "entry 3");

   // The Ex pop-up is made of its own classes.
   ex->onAction();
   ASSERT_TRUE(ex->isOpen());
   EXPECT_TRUE(dynamic_cast<GuiPopupTextListCtrlEx*>(ex->getPopupList()));
   EXPECT_TRUE(dynamic_cast<GuiPopUpBackgroundCtrlEx*>(ex->getPopupBackground()));
   EXPECT_STREQ(ex->getPopupList()->getClassName(), "GuiTextListCtrl");
   ex->closePopup();
}

// Opening with a chosen entry selects its row quietly; the full-canvas
// background takes the default profile, so an opaque drop-down does not
// paint over the screen.
TEST_F(PopUpTest, OpeningKeepsTheScreenAndWarnsNothing)
{
   Con::evalString("new GuiControlProfile(OpaqueMenuProfile : MenuProfile) { opaque = true;"
                   " fillColor = \"255 0 0 255\"; fillColorNA = \"255 0 0 255\"; };");
   GuiPopUpMenuCtrl* m = menu<GuiPopUpMenuCtrl>(RectI(10, 10, 60, 20));
   m->setProfile(profile("OpaqueMenuProfile"));
   m->setSelected(2, false);
   contest::CapturedOutput out;
   m->onAction();
   ASSERT_TRUE(m->isOpen());
   EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
   EXPECT_EQ(m->getPopupList()->selectedCell().y, 1);
   EXPECT_EQ(m->getPopupBackground()->getProfile(), profile("GuiDefaultProfile"));
   frame();
   EXPECT_TRUE(near(pixelAt(190, 110), ColorI(0, 0, 0, 255))) << text(pixelAt(190, 110));
   EXPECT_TRUE(near(pixelAt(12, 12), ColorI(255, 0, 0, 255))) << text(pixelAt(12, 12));
   m->closePopup();
   EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
}
