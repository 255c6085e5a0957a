// The bubble text control: a click shows the control's text in a bubble at
// the mouse, the next click anywhere closes it; scripts deleting the control,
// the bubble or its dialog from callbacks leave no bubble, no capture and no
// stray control behind.
#include "controlsFixture.h"

#include "console/simBase.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/game/guiBubbleTextCtrl.h"

using namespace ctltest;

namespace
{
   class BubbleTextTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("new GuiControlProfile(GuiModelessDialogProfile) { modal = false; };"
                         "new GuiControlProfile(GuiBubblePopupProfile : GuiDefaultProfile) { opaque = true;"
                         "   fillColor = \"0 0 200 255\"; };"
                         "new GuiControlProfile(GuiBubbleTextProfile : GuiDefaultProfile) { fontColor = \"255 255 0 255\"; };");
      }
      // An id below every object registered from now on.
      SimId nextIdMark()
      {
         SimObject* probe = Sim::findObject(Con::evalString("return new ScriptObject();"));
         EXPECT_TRUE(probe);
         const SimId id = probe ? probe->getId() : 0;
         if (probe)
            probe->dispose();
         return id;
      }
      // No control registered after the mark is left.
      U32 controlsSince(SimId mark) const
      {
         U32 count = 0;
         for (SimId id = mark + 1; id < mark + 200; id++)
            count += dynamic_cast<GuiControl*>(Sim::findObject(id)) != nullptr;
         return count;
      }
      void expectNoBubbleLeft(SimId mark, const char* label)
      {
         EXPECT_EQ(canvas->size(), 1u) << label;   // the content alone
         EXPECT_EQ(canvas->getMouseCaptureControl(), nullptr) << label;
         EXPECT_EQ(controlsSince(mark), 0u) << label;
         frame();
         EXPECT_TRUE(near(pixelAt(100, 60), ColorI(0, 0, 0))) << label << ": " << text(pixelAt(100, 60));
      }
   };
}

TEST_F(BubbleTextTest, ClickShowsTheTextAtTheMouseAndTheNextClickAnywhereClosesIt)
{
   GuiBubbleTextCtrl* tip = add<GuiBubbleTextCtrl>(RectI(10, 10, 60, 20), "text = \"Hello there\";");
   const SimId before = nextIdMark();
   frame();
   click(20, 15);
   ASSERT_TRUE(tip->isBubbleOpen());
   GuiControl* dialog = tip->getBubbleDialog();
   GuiControl* popup = tip->getBubblePopup();
   GuiMLTextCtrl* bubble = tip->getBubbleText();
   ASSERT_TRUE(dialog && popup && bubble);
   EXPECT_EQ(canvas->size(), 2u);
   EXPECT_EQ(canvas->last(), dialog);
   EXPECT_EQ(dialog->getLayer(), 0);
   EXPECT_STREQ(dialog->getProfile()->getName(), "GuiModelessDialogProfile");
   EXPECT_EQ(dialog->mHorizSizing, S32(GuiControl::horizResizeWidth));
   EXPECT_EQ(dialog->mVertSizing, S32(GuiControl::vertResizeHeight));
   EXPECT_EQ(popup->getParent(), dialog);
   EXPECT_EQ(bubble->getParent(), popup);
   EXPECT_EQ(popup->getPosition(), Point2I(20, 15));
   EXPECT_EQ(popup->getExtent(), Point2I(300, 55));
   EXPECT_STREQ(popup->getProfile()->getName(), "GuiBubblePopupProfile");
   EXPECT_EQ(bubble->getPosition(), Point2I(2, 2));
   EXPECT_EQ(bubble->getExtent().x, 296);
   EXPECT_STREQ(bubble->getProfile()->getName(), "GuiBubbleTextProfile");
   EXPECT_STREQ(bubble->getText(), "Hello there");
   EXPECT_TRUE(bubble->isAwake());
   EXPECT_EQ(controlsSince(before), 3u);
   EXPECT_TRUE(tip->hasMouseCapture());
   // Registered in the order text, pop-up, dialog.
   EXPECT_LT(bubble->getId(), popup->getId());
   EXPECT_LT(popup->getId(), dialog->getId());

   frame();
   EXPECT_TRUE(near(pixelAt(100, 60), ColorI(0, 0, 200))) << text(pixelAt(100, 60));

   // The bubble keeps the text it opened with.
   tip->setText("Changed");
   frame();
   EXPECT_STREQ(bubble->getText(), "Hello there");

   // A press far from the control still reaches it and closes the bubble.
   const SimId ids[3] = {dialog->getId(), popup->getId(), bubble->getId()};
   click(190, 110);
   EXPECT_FALSE(tip->isBubbleOpen());
   for (SimId id : ids)
      EXPECT_EQ(Sim::findObject(id), nullptr);
   expectNoBubbleLeft(before, "closed");

   click(20, 15);
   ASSERT_TRUE(tip->isBubbleOpen());
   EXPECT_STREQ(tip->getBubbleText()->getText(), "Changed");
   click(20, 15);
   EXPECT_FALSE(tip->isBubbleOpen());
   expectNoBubbleLeft(before, "closed twice");
}

TEST_F(BubbleTextTest, ScriptsDeletingTheControlOrTheBubbleFromCallbacksLeaveNothingBehind)
{
   struct Case
   {
      const char* name;
      // Functions of the package active while the bubble opens and closes;
      // BubbleDelTip is the control, BubbleDelDlg the dialog it sits in.
      const char* package;
      // Script run while the bubble is open (none: nothing).
      const char* whileOpen;
      bool tipSurvives;
   } cases[] = {
      {"the bubble's text deletes the control while it wakes",
       "function GuiMLTextCtrl::onWake(%this) { BubbleDelTip.delete(); }", "", false},
      {"the bubble's dialog deletes itself when pushed",
       "function GuiControl::onDialogPush(%this) { %this.delete(); }", "", true},
      {"the bubble's text deletes the control while the bubble closes",
       "function GuiMLTextCtrl::onRemove(%this) { if (isObject(BubbleDelTip)) BubbleDelTip.delete(); }", "", false},
      {"a script deletes the open bubble's dialog", "",
       "%d = BubbleDelTip.bubbleDialogForTest; Canvas.popDialog(%d); %d.delete();", true},
      {"the control is deleted while its bubble is open", "", "BubbleDelTip.delete();", false},
      {"the control's dialog is popped while its bubble is open", "", "Canvas.popDialog(BubbleDelDlg);", true},
   };
   for (const Case& c : cases)
   {
      Con::evalString("new GuiControl(BubbleDelDlg) { Position = \"0 0\"; Extent = \"200 120\";"
                      "   profile = GuiModelessDialogProfile; };");
      GuiControl* holder = dynamic_cast<GuiControl*>(Sim::findObject("BubbleDelDlg"));
      ASSERT_TRUE(holder);
      canvas->pushDialog(holder, 1);
      const SimId before = nextIdMark();
      SimObjectPtr<GuiBubbleTextCtrl> tip =
         add<GuiBubbleTextCtrl>(RectI(10, 10, 60, 20), "text = \"Tip\";", holder, "BubbleDelTip");
      ASSERT_TRUE(tip);
      // A package of its own per case: a package named again keeps its
      // earlier functions.
      const std::string package = "BubbleDelPackage" + std::to_string(&c - cases);
      if (*c.package)
         Con::evalString(("package " + package + " { " + c.package + " }; activatePackage(" + package + ");").c_str());
      frame();
      click(20, 15);
      if (*c.whileOpen && tip)
      {
         ASSERT_TRUE(tip->isBubbleOpen()) << c.name;
         if (GuiControl* dialog = tip->getBubbleDialog())
            tip->setFieldText(gStringTable->intern("bubbleDialogForTest"), nullptr,
                              std::to_string(dialog->getId()).c_str());
         Con::evalString((std::string("function bubbleDelWhileOpen() { ") + c.whileOpen + " }").c_str());
         Con::evalString("bubbleDelWhileOpen();");
      }
      frame();
      click(150, 100);   // closes a bubble still open
      frame();
      if (*c.package)
         Con::evalString(("deactivatePackage(" + package + ");").c_str());
      EXPECT_EQ(bool(tip), c.tipSurvives) << c.name;
      if (tip)
      {
         EXPECT_FALSE(tip->isBubbleOpen()) << c.name;
      }
      if (GuiControl* stillThere = dynamic_cast<GuiControl*>(Sim::findObject("BubbleDelDlg")))
      {
         if (stillThere->getGroup() == canvas)
            canvas->popDialog(stillThere);
         stillThere->dispose();
      }
      expectNoBubbleLeft(before, c.name);
   }
}
