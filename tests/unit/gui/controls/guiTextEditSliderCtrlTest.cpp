// The numeric entry field with arrows: steps, the held-arrow repeat on sim
// time, dragging away from it, its command, and the format it accepts.
#include "controlsFixture.h"

#include "console/simBase.h"
#include "gui/controls/guiTextEditSliderCtrl.h"

using namespace ctltest;

namespace
{
   class EditSliderTest : public ControlsTest
   {
   protected:
      // The edit slider at (20, 20), 80 x 20: arrows from x 86, the up
      // one above y 30.
      GuiTextEditSliderCtrl* make(const char* fields)
      {
         return add<GuiTextEditSliderCtrl>(RectI(20, 20, 80, 20), fields, nullptr, "Amount");
      }
      std::string shown(GuiTextEditSliderCtrl* s) { return s->GuiTextCtrl::getText(); }
   };
}

TEST_F(EditSliderTest, ArrowClicksStepAndClamp)
{
   GuiTextEditSliderCtrl* s = make("range = \"0 10\"; increment = 2;");
   frame();
   struct Case
   {
      const char* start;
      S32 y;
      const char* after;
   } cases[] = {
      {"9", 25, "10.00"}, {"9", 35, "7.00"}, {"0.5", 35, "0.00"}, {"4", 25, "6.00"},
   };
   for (const Case& c : cases)
   {
      s->setText(c.start);
      click(95, c.y);
      EXPECT_EQ(shown(s), c.after) << c.start << " at y " << c.y;
   }
   // A click left of the strip edits the text instead.
   s->setText("3");
   click(40, 30);
   EXPECT_EQ(shown(s), "3.00");
   EXPECT_EQ(s->getTextAreaHit(), 0);
}

TEST_F(EditSliderTest, HeldArrowRepeatsAfterTheDelayAndSpeedsUp)
{
   GuiTextEditSliderCtrl* s = make("range = \"0 1000\"; increment = 1; format = \"%.0f\";");
   s->setText("100");
   frame();
   moveTo(95, 25);
   button(true);
   EXPECT_EQ(shown(s), "101");   // one step at once
   // Frames during the first 750 ms of sim time add nothing.
   for (int i = 0; i < 20; i++)
   {
      Sim::advanceBy(30);
      frame();
   }
   EXPECT_EQ(shown(s), "101");
   // Then 0.15 a frame: a step every seventh frame.
   Sim::advanceBy(160);   // 760 ms
   for (int i = 0; i < 7; i++)
      frame();
   EXPECT_EQ(shown(s), "102");
   EXPECT_FLOAT_EQ(s->getRate(), 0.15f);
   // After 1.5 s twice as fast; the rate stops at 1.
   Sim::advanceBy(800);
   frame();
   EXPECT_FLOAT_EQ(s->getRate(), 0.30f);
   Sim::advanceBy(10000);
   for (int i = 0; i < 10; i++)
      frame();
   EXPECT_FLOAT_EQ(s->getRate(), 1.0f);
   EXPECT_GE(s->getSliderValue(), 112.0f);
   button(false);
   F32 held = s->getSliderValue();
   frame();
   EXPECT_FLOAT_EQ(s->getSliderValue(), held);
   EXPECT_FLOAT_EQ(s->getRate(), 0.0f);
}

TEST_F(EditSliderTest, DragAwayChangesByDistanceAndReleaseOutsideRunsCommand)
{
   Con::evalString("$changed = 0;");
   GuiTextEditSliderCtrl* s = make("range = \"-100 100\"; increment = 1; format = \"%.0f\"; command = \"$changed++;\";");
   s->setText("0");
   frame();
   // Dragging 10 pixels above the top (20): rate 1 - (10 - 0) / 20 = 0.5.
   moveTo(40, 30);
   button(true);
   moveTo(40, 10);
   EXPECT_FLOAT_EQ(s->getRate(), 0.5f);
   EXPECT_EQ(s->getTextAreaHit(), 1);
   for (int i = 0; i < 4; i++)
      frame();
   EXPECT_EQ(shown(s), "2");
   // 50 below the bottom (40): the room below is 120 - 20 - 20 = 80, so -50/80.
   moveTo(40, 90);
   EXPECT_FLOAT_EQ(s->getRate(), -50.0f / 80.0f);
   button(false);
   EXPECT_EQ(Con::readIntVariable("$changed"), 1);
   EXPECT_FLOAT_EQ(s->getRate(), 0.0f);
   // Released inside: no command.
   moveTo(40, 30);
   button(true);
   moveTo(45, 30);
   button(false);
   EXPECT_EQ(Con::readIntVariable("$changed"), 1);
}

TEST_F(EditSliderTest, TextAndFormats)
{
   GuiTextEditSliderCtrl* s = make("range = \"5 10\";");
   s->setText("not a number");
   EXPECT_EQ(shown(s), "5.00");
   struct Case
   {
      const char* format;
      bool accepted;
      const char* shows;
   } cases[] = {
      {"%3.2f", true, "7.25"},      {"%.1f km", true, "7.2 km"},  {"%+08.3e", true, "+7.250e+00"},
      {"%g%%", true, "7.25%"},      {"%d", false, "7.25"},        {"%s", false, "7.25"},
      {"%n%f", false, "7.25"},      {"%f %f", false, "7.25"},     {"plain", false, "7.25"},
      {"%*f", false, "7.25"},       {"%Lf", false, "7.25"},       {"%1000000f", false, "7.25"},
      {"%.1f%", false, "7.25"},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(GuiTextEditSliderCtrl::isFloatFormat(c.format), c.accepted) << c.format;
      Con::evalString((std::string("Amount.format = \"") + c.format + "\";").c_str());
      s->setText("7.25");
      EXPECT_EQ(shown(s), c.shows) << c.format;
   }
   // A long number stops at 19 characters.
   Con::evalString("Amount.range = \"0 1e30\"; Amount.format = \"%f\";");
   s->setText("1e25");
   EXPECT_EQ(shown(s).size(), 19u);
}
