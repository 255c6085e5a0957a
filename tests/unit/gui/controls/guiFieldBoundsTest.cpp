// Numbers GUI files set: counts that allocate have a most, geometry stays
// within the coordinate range, and slider ranges and values are finite.
// Each value past a bound is clamped (or refused) with a console error that
// names the field, and the control then wakes and draws as usual.
#include "controlsFixture.h"

#include "gui/containers/guiControlArrayControl.h"
#include "gui/controls/guiSliderCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/editor/guiFilterCtrl.h"
#include "gui/shiny/guiVectorFieldCtrl.h"

using namespace ctltest;

namespace
{
   class GuiFieldBoundsTest : public ControlsTest
   {
   protected:
      bool sawError(const contest::CapturedOutput& out, const std::string& start)
      {
         for (const contest::Message& m : out.messages())
            if (m.level == ConsoleLevelError && m.text.rfind(start, 0) == 0)
               return true;
         return false;
      }
   };
}

TEST_F(GuiFieldBoundsTest, FieldsPastTheirBoundsAreClampedWithAnErrorNamingTheField)
{
   struct Case
   {
      const char* className;
      const char* fields;
      const char* field;
      const char* expected;   // the field's value afterwards
      const char* error;      // the start of the console error
   } cases[] = {
      {"GuiTextEditCtrl", "historySize = 2147483647;", "historySize", "1024", "GuiTextEditCtrl::historySize: 2147483647"},
      {"GuiTextEditCtrl", "historySize = 12;", "historySize", "12", nullptr},
      {"GuiFilterCtrl", "controlPoints = 2147483647;", "controlPoints", "4096", "GuiFilterCtrl::controlPoints: 2147483647"},
      {"GuiControlArrayControl", "colCount = 2147483647;", "colCount", "1024", "GuiControlArrayControl::colCount"},
      {"GuiSliderCtrl", "ticks = 2147483647;", "ticks", "4096", "GuiSliderCtrl::ticks: 2147483647"},
      {"GuiSliderCtrl", "ticks = -1;", "ticks", "0", "GuiSliderCtrl::ticks: -1"},
      {"GuiSliderCtrl", "range = \"0 inf\";", "range", "0.000 1.000", "GuiSliderCtrl::range"},
      {"GuiSliderCtrl", "range = \"nan 3\";", "range", "0.000 1.000", "GuiSliderCtrl::range"},
      {"GuiSliderCtrl", "value = \"inf\";", "value", "0.5", "GuiSliderCtrl::value"},
      {"GuiControl", "Position = \"-2147483648 3\";", "Position", "-1048576 3", "GuiControl::Position"},
      {"GuiControl", "MinExtent = \"2147483647 -2147483648\";", "MinExtent", "1048576 -1048576", "GuiControl::MinExtent"},
      {"GuiControl", "Position = \"5\";", "Position", "5 0", nullptr},
      {"GuiAutoScrollCtrl", "childBorder = \"-2147483648\";", "childBorder", "-1048576", "GuiAutoScrollCtrl::childBorder"},
      {"GuiScrollCtrl", "childMargin = \"2147483647 1\";", "childMargin", "1048576 1", "GuiScrollCtrl::childMargin"},
      {"GuiMLTextCtrl", "lineSpacing = 2147483647;", "lineSpacing", "1048576", "GuiMLTextCtrl::lineSpacing"},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      const std::string id = Con::evalString((std::string("return new ") + c.className + "() { " + c.fields + " };").c_str());
      GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(id.c_str()));
      ASSERT_TRUE(control) << c.className;
      EXPECT_EQ(std::string(control->getFieldText(gStringTable->intern(c.field), nullptr)), c.expected) << c.className << " " << c.fields;
      if (c.error)
         EXPECT_TRUE(sawError(out, c.error)) << c.className << " " << c.fields;
      else
         EXPECT_FALSE(sawError(out, c.className)) << c.className << " " << c.fields;
      content->addObject(control);
      frame();
      control->dispose();
   }
}

TEST_F(GuiFieldBoundsTest, ControlGeometryIsClampedWhenResizedAndScreenPointsDoNotOverflow)
{
   GuiControl* outer = add<GuiControl>(RectI(0, 0, 100, 100));
   GuiControl* inner = add<GuiControl>(RectI(0, 0, 10, 10), "", outer);
   outer->resize(Point2I(-2147483647 - 1, 2147483647), Point2I(2147483647, 5));
   EXPECT_EQ(outer->getPosition(), Point2I(-GuiBounds::MaxCoordinate, GuiBounds::MaxCoordinate));
   EXPECT_EQ(outer->getExtent(), Point2I(GuiBounds::MaxCoordinate, 5));
   inner->resize(Point2I(-2147483647 - 1, 2147483647), Point2I(20, 20));
   EXPECT_EQ(inner->localToScreen(Point2I(0, 0)), Point2I(-2 * GuiBounds::MaxCoordinate, 2 * GuiBounds::MaxCoordinate));
   frame();
}

TEST_F(GuiFieldBoundsTest, SliderRefusesNonFiniteValues)
{
   GuiSliderCtrl* s = add<GuiSliderCtrl>(RectI(0, 0, 110, 30), "range = \"0 10\"; value = 4;");
   frame();
   for (const char* text : {"nan", "inf", "-inf"})
   {
      contest::CapturedOutput out;
      simtest::callMethod(s, "setValue", {text});
      EXPECT_FLOAT_EQ(s->getSliderValue(), 4.0f) << text;
      EXPECT_TRUE(sawError(out, "GuiSliderCtrl::setValue")) << text;
   }
   // A range as wide as a float holds still places the thumb.
   Con::evalString((std::to_string(s->getId()) + ".range = \"-3e38 3e38\";").c_str());
   simtest::callMethod(s, "setValue", {"3e38"});
   EXPECT_FLOAT_EQ(s->getSliderValue(), 3e38f);
   frame();
}

TEST_F(GuiFieldBoundsTest, VectorFieldBeyondThePixelBudgetCopiesNothing)
{
   contest::CapturedOutput out;
   GuiVectorFieldCtrl* v = add<GuiVectorFieldCtrl>(RectI(0, 0, 65536, 40000));
   ASSERT_TRUE(v);
   EXPECT_TRUE(sawError(out, "GDynamicTexture - a 65536x40000 screen copy"));
   frame();
   // Back within the budget it copies again.
   v->resize(Point2I(0, 0), Point2I(100, 50));
   frame();
   EXPECT_GT(v->getScreenCopy().getTextureRef().getGLName(), 0u);
}

TEST_F(GuiFieldBoundsTest, ProfileFontSizeAndBordersAreCapped)
{
   contest::CapturedOutput out;
   Con::evalString("new GuiControlProfile(BoundsBigFont) { fontType = \"Arial\"; fontSize = 32000;"
                   " borderThickness = 2147483647; textOffset = \"2147483647 -5\"; };");
   GuiControlProfile* p = profile("BoundsBigFont");
   ASSERT_TRUE(p);
   EXPECT_EQ(p->mFontSize, GFont::MaxSize);
   EXPECT_TRUE(out.saw("GuiControlProfile::fontSize: 32000 is out of range (0 to 1024); 1024 is used."));
   EXPECT_EQ(p->mBorderThickness, GuiBounds::MaxCoordinate);
   EXPECT_EQ(p->mTextOffset, Point2I(GuiBounds::MaxCoordinate, -5));
   GuiControl* text = add<GuiControl>(RectI(0, 0, 100, 40), "profile = BoundsBigFont;");
   ASSERT_TRUE(text);
   frame();
   frame();
}
