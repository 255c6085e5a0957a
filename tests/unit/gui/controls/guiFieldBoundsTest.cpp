// Numbers GUI files set: counts that allocate have a most, geometry stays
// within the coordinate range, and slider ranges and values are finite.
// Each value past a bound is clamped (or refused) with a console error that
// names the field, and the control then wakes and draws as usual.
#include "controlsFixture.h"

#include "gui/containers/guiControlArrayControl.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiSliderCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/controls/guiTextEditSliderCtrl.h"
#include "gui/editor/guiFilterCtrl.h"
#include "gui/shiny/guiVectorFieldCtrl.h"

using namespace ctltest;

namespace
{
   // These tests hand controls numbers at or past the limits of their types, by the fields of a
   // new object, by script methods and by direct calls, then read back what the control kept. Two
   // outcomes are told apart: an integer that is merely too large is clamped, while a number that
   // is not finite is refused and the earlier value stays. Console output is captured around each
   // case, so an error is matched to the input that caused it. Most cases end with a drawn frame,
   // because a stored value can still do harm in layout or drawing.
   class GuiFieldBoundsTest : public ControlsTest
   {
   protected:
      bool sawError(const contest::CapturedOutput& out, const std::string& start)
      {
         // rfind with position 0 can match only at the start of the text, so this is a prefix
         // test. A message at another level does not count, even with the same text.
         for (const contest::Message& m : out.messages())
            if (m.level == ConsoleLevelError && m.text.rfind(start, 0) == 0)
               return true;
         return false;
      }
   };
}

TEST_F(GuiFieldBoundsTest, FieldsPastTheirBoundsAreClampedWithAnErrorNamingTheField)
{
   // The rows mix three outcomes. A count is clamped to its nearer bound, as ticks = -1 becomes 0;
   // a range or value that is not finite is refused, leaving the default; a good value is kept
   // without an error. A range is refused as a whole: "0 inf" leaves "0.000 1.000" although its
   // first number is fine.
   struct Case
   {
      const char* className;
      const char* fields;
      const char* field;
      // Compared as text, so it must match the way the field prints: a range reads back as "0.000
      // 1.000", not "0 1".
      const char* expected;   // the field's value afterwards
      // Null means that no error may appear.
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
      {"GuiTextEditSliderCtrl", "range = \"0 inf\";", "range", "0.000 1.000", "GuiTextEditSliderCtrl::range"},
      {"GuiTextEditSliderCtrl", "range = \"nan 3\";", "range", "0.000 1.000", "GuiTextEditSliderCtrl::range"},
      {"GuiTextEditSliderCtrl", "increment = \"-inf\";", "increment", "1", "GuiTextEditSliderCtrl::increment"},
      {"GuiTextEditSliderCtrl", "increment = \"0.25\";", "increment", "0.25", nullptr},
   };
   for (const Case& c : cases)
   {
      // The capture must exist before the object is made, since the fields are set, and their
      // errors printed, while the new statement runs. A fresh one for each row keeps out the
      // messages of earlier rows.
      contest::CapturedOutput out;
      // The statement reads, for example, "return new GuiSliderCtrl() { ticks = -1; };" and gives
      // the new object's id as text, by which it is then looked up.
      const std::string id = Con::evalString((std::string("return new ") + c.className + "() { " + c.fields + " };").c_str());
      GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(id.c_str()));
      ASSERT_TRUE(control) << c.className;
      EXPECT_EQ(std::string(control->getFieldText(gStringTable->intern(c.field), nullptr)), c.expected) << c.className << " " << c.fields;
      // For a good value the prefix is just the class name, so an error about some other field of
      // that class fails the row too.
      if (c.error)
         EXPECT_TRUE(sawError(out, c.error)) << c.className << " " << c.fields;
      else
         EXPECT_FALSE(sawError(out, c.className)) << c.className << " " << c.fields;
      // Until now the control had no parent. Adding it to the content wakes it with the clamped
      // value, and the frame draws it; it is disposed of afterwards so that the next row draws
      // without it.
      content->addObject(control);
      frame();
      control->dispose();
   }
}

// Every integer a GUI file sets as a spacing, margin, size or offset goes
// through the coordinate clamp, as positions and extents do; each control
// then arranges its children and draws within an int.
TEST_F(GuiFieldBoundsTest, GeometryFieldsOfEveryControlAreClampedToTheCoordinateRange)
{
   // This is the largest S32. It serves the wrap offset check after the loop; the table spells its
   // numbers out as script text.
   const S32 big = 2147483647;
   // Fields with several numbers are clamped number by number: colSizes "5 2147483647 -1" becomes
   // "5 1048576 -1", and the small negative entry stays as it is. The last two rows are ordinary
   // values that must pass unchanged and without an error.
   struct Case
   {
      const char* className;
      const char* field;
      const char* value;      // set from script
      const char* expected;   // the field's value afterwards
      // The prefix names the class that reports the field, which can differ from the class
      // created: GuiInspector's Padding is reported as GuiStackControl::Padding, and
      // GuiPopUpMenuCtrl's fields as GuiPopUpMenuBase.
      const char* error;      // the start of the console error
   } cases[] = {
      {"GuiStackControl", "Padding", "2147483647", "1048576", "GuiStackControl::Padding"},
      {"GuiInspector", "Padding", "-2147483648", "-1048576", "GuiStackControl::Padding"},
      {"GuiDynamicCtrlArrayControl", "colSize", "2147483647", "1048576", "GuiDynamicCtrlArrayControl::colSize"},
      {"GuiDynamicCtrlArrayControl", "rowSize", "2147483647", "1048576", "GuiDynamicCtrlArrayControl::rowSize"},
      {"GuiDynamicCtrlArrayControl", "rowSpacing", "2147483647", "1048576", "GuiDynamicCtrlArrayControl::rowSpacing"},
      {"GuiDynamicCtrlArrayControl", "colSpacing", "-2147483648", "-1048576", "GuiDynamicCtrlArrayControl::colSpacing"},
      {"GuiControlArrayControl", "rowSize", "2147483647", "1048576", "GuiControlArrayControl::rowSize"},
      {"GuiControlArrayControl", "rowSpacing", "2147483647", "1048576", "GuiControlArrayControl::rowSpacing"},
      {"GuiControlArrayControl", "colSpacing", "2147483647", "1048576", "GuiControlArrayControl::colSpacing"},
      {"GuiControlArrayControl", "colSizes", "5 2147483647 -1", "5 1048576 -1", "GuiControlArrayControl::colSizes"},
      {"GuiSeparatorCtrl", "BorderMargin", "2147483647", "1048576", "GuiSeparatorCtrl::BorderMargin"},
      {"GuiSeparatorCtrl", "LeftMargin", "-2147483648", "-1048576", "GuiSeparatorCtrl::LeftMargin"},
      {"GuiTabBookCtrl", "TabMargin", "2147483647", "1048576", "GuiTabBookCtrl::TabMargin"},
      {"GuiTabBookCtrl", "MinTabWidth", "2147483647", "1048576", "GuiTabBookCtrl::MinTabWidth"},
      {"GuiTabBookCtrl", "TabHeight", "2147483647", "1048576", "GuiTabBookCtrl::TabHeight"},
      {"GuiRolloutCtrl", "Margin", "2147483647 -2147483648", "1048576 -1048576", "GuiRolloutCtrl::Margin"},
      {"GuiRolloutCtrl", "DefaultHeight", "2147483647", "1048576", "GuiRolloutCtrl::DefaultHeight"},
      {"GuiTreeViewCtrl", "tabSize", "2147483647", "1048576", "GuiTreeViewCtrl::tabSize"},
      {"GuiTreeViewCtrl", "textOffset", "2147483647", "1048576", "GuiTreeViewCtrl::textOffset"},
      {"GuiTreeViewCtrl", "itemHeight", "2147483647", "1048576", "GuiTreeViewCtrl::itemHeight"},
      {"GuiTextListCtrl", "columns", "0 2147483647", "0 1048576", "GuiTextListCtrl::columns"},
      {"GuiFrameSetCtrl", "rows", "0 -2147483648", "0 -1048576", "GuiFrameSetCtrl::rows"},
      {"GuiFrameSetCtrl", "columns", "-2147483648", "-1048576", "GuiFrameSetCtrl::columns"},
      {"GuiFrameSetCtrl", "borderWidth", "2147483647", "1048576", "GuiFrameSetCtrl::borderWidth"},
      {"GuiFrameSetCtrl", "fudgeFactor", "2147483647", "1048576", "GuiFrameSetCtrl::fudgeFactor"},
      {"GuiWindowCtrl", "minSize", "2147483647 5", "1048576 5", "GuiWindowCtrl::minSize"},
      {"GuiColorPickerCtrl", "SelectorGap", "2147483647", "1048576", "GuiColorPickerCtrl::SelectorGap"},
      {"GuiIconButtonCtrl", "buttonMargin", "2147483647 2147483647", "1048576 1048576", "GuiIconButtonCtrl::buttonMargin"},
      {"GuiIconButtonCtrl", "textMargin", "2147483647", "1048576", "GuiIconButtonCtrl::textMargin"},
      {"GuiPopUpMenuCtrl", "maxPopupHeight", "2147483647", "1048576", "GuiPopUpMenuBase::maxPopupHeight"},
      {"GuiPopUpMenuCtrl", "bitmapBounds", "2147483647 2147483647", "1048576 1048576", "GuiPopUpMenuBase::bitmapBounds"},
      {"GuiMenuBar", "Padding", "2147483647", "1048576", "GuiMenuBar::Padding"},
      {"guiK2DObjectCtrl", "renderMargin", "2147483647", "1048576", "guiK2DObjectCtrl::renderMargin"},
      {"GuiStackControl", "Padding", "12", "12", nullptr},
      {"GuiFrameSetCtrl", "rows", "0 40 80", "0 40 80", nullptr},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      // Two children, as the layout containers arrange them.
      const std::string id = Con::evalString((std::string("return new ") + c.className + "() { " + c.field + " = \"" +
                                              c.value + "\"; new GuiControl() { extent = \"20 20\"; };"
                                              " new GuiControl() { extent = \"20 20\"; }; };").c_str());
      GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(id.c_str()));
      ASSERT_TRUE(control) << c.className;
      // The field is read before the control joins the content, so layout cannot yet have changed
      // what the clamp stored.
      EXPECT_EQ(std::string(control->getFieldText(gStringTable->intern(c.field), nullptr)), c.expected)
         << c.className << "." << c.field;
      if (c.error)
         EXPECT_TRUE(sawError(out, c.error)) << c.className << "." << c.field;
      else
         EXPECT_FALSE(sawError(out, c.className)) << c.className << "." << c.field;
      // This pointer becomes null if the object is deleted, whereas the plain pointer would be
      // left dangling. It is taken before the control wakes and draws.
      SimObjectPtr<GuiControl> alive = control;
      content->addObject(control);
      frame();
      // A control that is gone after the frame has no children to check and must not be disposed
      // of a second time.
      if (!alive)
         continue;
      // The container has placed its children by now. Clamping the field alone would not be enough
      // if a sum of spacing and size put a child outside the range, so the resulting positions are
      // checked as well.
      for (SimObject* child : *control)
         if (GuiControl* g = dynamic_cast<GuiControl*>(child))
         {
            EXPECT_LE(std::abs(g->getPosition().x), GuiBounds::MaxCoordinate) << c.className << "." << c.field;
            EXPECT_LE(std::abs(g->getPosition().y), GuiBounds::MaxCoordinate) << c.className << "." << c.field;
         }
      control->dispose();
   }
   // The bitmap control's wrap offset, set by script: the offset is
   // clamped before half the bitmap's size is added.
   writePng("game/boundsTile.png", 4, 4, [](U32, U32) { return ColorI(90, 90, 90); });
   // The bitmap is 4 x 4, so the half size added to the offset is 2 on each axis.
   GuiBitmapCtrl* bitmap = add<GuiBitmapCtrl>(RectI(0, 0, 40, 40), "bitmap = \"game/boundsTile\"; wrap = true;");
   ASSERT_TRUE(bitmap);
   // -big - 1 gives the smallest S32 without negating a number that has no positive counterpart.
   simtest::callMethod(bitmap, "setValue", {std::to_string(big), std::to_string(-big - 1)});
   // Both axes come to 2. In x, 1048576 + 2 leaves remainder 2 by 256. In y, 2 - 1048576 is
   // -1048574, whose remainder in C++ keeps the sign and is -254; adding 256 makes it 2.
   EXPECT_EQ(bitmap->getWrapOffset(), Point2I((GuiBounds::MaxCoordinate + 2) % 256, (2 - GuiBounds::MaxCoordinate) % 256 + 256));
   frame();
}

// Two ways in are tried for each text. setText refuses it at once with an error, while setValue is
// followed by an arrow click, which shows the number the control really steps from.
TEST_F(GuiFieldBoundsTest, TextEditSliderRefusesNonFiniteValues)
{
   GuiTextEditSliderCtrl* slider = add<GuiTextEditSliderCtrl>(RectI(0, 0, 100, 24), "range = \"0 10\"; increment = 1;");
   ASSERT_TRUE(slider);
   frame();
   // A known good value comes first, so that a refusal can be told from a reset to 0 or to an end
   // of the range.
   simtest::callMethod(slider, "setText", {"4"});
   EXPECT_FLOAT_EQ(slider->getSliderValue(), 4.0f);
   for (const char* text : {"nan", "inf", "-inf"})
   {
      contest::CapturedOutput out;
      simtest::callMethod(slider, "setText", {text});
      EXPECT_FLOAT_EQ(slider->getSliderValue(), 4.0f) << text;
      EXPECT_TRUE(sawError(out, "GuiTextEditSliderCtrl::setText")) << text;
      // A value set as text is read when an arrow is pressed: text that is
      // no finite number leaves the value, and the arrow steps from it.
      simtest::callMethod(slider, "setValue", {text});
      // The point is near the right edge of the 100 wide control and in the upper half of its
      // height of 24, on the arrow that steps up. One increment of 1 takes the kept 4 to 5.
      click(93, 5);
      frame();
      EXPECT_FLOAT_EQ(slider->getSliderValue(), 5.0f) << text;
      // The click left 5, so the value goes back to 4, which the next text's first check expects.
      simtest::callMethod(slider, "setText", {"4"});
   }
   frame();
}

TEST_F(GuiFieldBoundsTest, ControlGeometryIsClampedWhenResizedAndScreenPointsDoNotOverflow)
{
   GuiControl* outer = add<GuiControl>(RectI(0, 0, 100, 100));
   GuiControl* inner = add<GuiControl>(RectI(0, 0, 10, 10), "", outer);
   // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int, so a
   // minus sign before it would not give an int constant.
   outer->resize(Point2I(-2147483647 - 1, 2147483647), Point2I(2147483647, 5));
   EXPECT_EQ(outer->getPosition(), Point2I(-GuiBounds::MaxCoordinate, GuiBounds::MaxCoordinate));
   // Each component is clamped by itself: the width comes down to the limit and the height of 5
   // stays.
   EXPECT_EQ(outer->getExtent(), Point2I(GuiBounds::MaxCoordinate, 5));
   inner->resize(Point2I(-2147483647 - 1, 2147483647), Point2I(20, 20));
   // A screen point adds up the positions of the control and its parents and is not clamped
   // itself. Two levels at the limit give 2 * 1048576 = 2097152, far within an int.
   EXPECT_EQ(inner->localToScreen(Point2I(0, 0)), Point2I(-2 * GuiBounds::MaxCoordinate, 2 * GuiBounds::MaxCoordinate));
   frame();
}

// Each refused text must leave the 4 set at creation, so the three passes need no reset between
// them.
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
   // The range is 6e38 wide, more than the largest float of about 3.4e38, so a plain float
   // subtraction of its ends would give infinity. The value itself is finite and at the upper end,
   // so it must be kept.
   simtest::callMethod(s, "setValue", {"3e38"});
   EXPECT_FLOAT_EQ(s->getSliderValue(), 3e38f);
   // Drawing turns the value into a thumb position, which is where the width of the range matters.
   frame();
}

// A control far beyond the screen copy's pixel budget copies only what the
// window shows: no texture beyond the budget is asked for.
TEST_F(GuiFieldBoundsTest, VectorFieldBeyondThePixelBudgetCopiesTheWindowPart)
{
   // The capture starts before the control is made, so it also sees errors printed while the
   // control is added and wakes.
   contest::CapturedOutput out;
   // 65536 * 40000 is 2621440000 pixels, which is more than an S32 can count, besides being far
   // too many for a texture.
   GuiVectorFieldCtrl* v = add<GuiVectorFieldCtrl>(RectI(0, 0, 65536, 40000));
   ASSERT_TRUE(v);
   EXPECT_FALSE(sawError(out, "GDynamicTexture"));
   v->tick();
   frame();
   EXPECT_EQ(v->getScreenCopy().getUpdateWidth(), W);
   EXPECT_EQ(v->getScreenCopy().getUpdateHeight(), H);
   // A GL name of 0 stands for no texture, so this shows that one was really made and the sizes
   // above are not just stored numbers.
   EXPECT_GT(v->getScreenCopy().getTextureRef().getGLName(), 0u);
   v->resize(Point2I(0, 0), Point2I(100, 50));
   frame();
   // The control now fits in the window, so the copy takes the control's width of 100 instead of
   // the window's.
   EXPECT_EQ(v->getScreenCopy().getUpdateWidth(), 100);
   EXPECT_GT(v->getScreenCopy().getTextureRef().getGLName(), 0u);
}

TEST_F(GuiFieldBoundsTest, ProfileFontSizeAndBordersAreCapped)
{
   // The profile's errors are printed while the script creates it, so the capture has to come
   // first.
   contest::CapturedOutput out;
   Con::evalString("new GuiControlProfile(BoundsBigFont) { fontType = \"Arial\"; fontSize = 32000;"
                   " borderThickness = 2147483647; textOffset = \"2147483647 -5\"; };");
   GuiControlProfile* p = profile("BoundsBigFont");
   ASSERT_TRUE(p);
   EXPECT_EQ(p->mFontSize, GFont::MaxSize);
   // The whole message is compared here, with the refused number, the allowed range and the value
   // used instead.
   EXPECT_TRUE(out.saw("GuiControlProfile::fontSize: 32000 is out of range (0 to 1024); 1024 is used."));
   EXPECT_EQ(p->mBorderThickness, GuiBounds::MaxCoordinate);
   // Only the x offset is past the limit; -5 is a valid offset and stays.
   EXPECT_EQ(p->mTextOffset, Point2I(GuiBounds::MaxCoordinate, -5));
   // A control using the profile is drawn, so the capped font size, border and text offset are put
   // to use and not only stored.
   GuiControl* text = add<GuiControl>(RectI(0, 0, 100, 40), "profile = BoundsBigFont;");
   ASSERT_TRUE(text);
   frame();
   frame();
}

// Numbers script methods hand the controls go through the same checks as
// the fields: an integer past an int, NaN or an infinity refuses the call
// and keeps every value; an int within its type is clamped to the
// coordinate range; a slider's value is a finite number within its range;
// a graph's samples are finite and drawn within an int.
TEST_F(GuiFieldBoundsTest, ScriptMethodsTakeNumbersAsTheFieldsDo)
{
   // The controls have names because the statements in the table address them by name. The extent
   // of 40 x 20 enters the setCenter rows.
   GuiControl* control = add<GuiControl>(RectI(10, 10, 40, 20), "", nullptr, "BoundsCtrl");
   GuiTextEditSliderCtrl* slider =
      add<GuiTextEditSliderCtrl>(RectI(0, 40, 100, 24), "range = \"0 10\"; increment = 1;", nullptr, "BoundsSlider");
   add<GuiControl>(RectI(0, 70, 100, 40), "", nullptr, "BoundsGraphHolder");
   Con::evalString("new GuiGraphCtrl(BoundsGraph) { Position = \"0 0\"; Extent = \"100 40\"; };"
                   "BoundsGraphHolder.add(BoundsGraph); BoundsGraph.addDatum(0, 5);");
   ASSERT_TRUE(control && slider && Sim::findObject("BoundsGraph"));
   frame();
   // The refused slider rows expect to find this 4 again, as the refused graph rows expect the 5
   // added above.
   simtest::callMethod(slider, "setValue", {"4"});
   // The rows run in order on the same objects, so a refused call is expected to leave what the
   // row before it set: the cursor stays at "-1048576 -5" after the refused "2147483648". Moving
   // or removing a row changes what later rows must expect.
   struct Case
   {
      const char* statement;
      // The getter can itself be the call under test: the pointInControl row with an empty
      // statement expects its error from here. Adding 0 to the slider's value makes it a number,
      // so it compares as "4" however the control formats its text.
      const char* getter;     // what the statement leaves
      // For setCenter the centre is clamped first and half the extent taken off after: y is
      // 1048576 - 10 = 1048566, while x would be -1048576 - 20 and is clamped again to -1048576.
      // The slider takes 25 as 10, the end of its range, but refuses 1e39, which is past a float.
      // In the graph, index 0 is the newest sample, so after 1e38 is added the earlier -1e+12 is
      // found at index 1.
      const char* expected;   // its value afterwards
      const char* error;      // the start of the console error, if any
   } cases[] = {
      {"BoundsCtrl.setPosition(\"2147483648\", 3);", "BoundsCtrl.getPosition()", "10 10", "GuiControl::setPosition()"},
      {"BoundsCtrl.setPosition(3, \"nan\");", "BoundsCtrl.getPosition()", "10 10", "GuiControl::setPosition()"},
      {"BoundsCtrl.setPosition(\"-2147483648\", 3);", "BoundsCtrl.getPosition()", "-1048576 3", nullptr},
      {"BoundsCtrl.setPosition(10, 10);", "BoundsCtrl.getPosition()", "10 10", nullptr},
      // Numbers past a million reach methods as "1.04e+06": applied as that
      // value, clamped where coordinates are.
      {"BoundsCtrl.setPosition(1000 * 1040, 0);", "BoundsCtrl.getPosition()", "1040000 0", nullptr},
      {"BoundsCtrl.setPosition(600 * 2000, 0);", "BoundsCtrl.getPosition()", "1048576 0", nullptr},
      {"BoundsCtrl.setPosition(-1048576, 0);", "BoundsCtrl.getPosition()", "-1048576 0", nullptr},
      {"BoundsCtrl.setPosition(10, 10);", "BoundsCtrl.getPosition()", "10 10", nullptr},
      // The cursor is held within the coordinate range too.
      {"Canvas.setCursorPos(2147483647, 2147483647);", "Canvas.getCursorPos()", "1048576 1048576", nullptr},
      {"Canvas.setCursorPos(\"-2147483648 -5\");", "Canvas.getCursorPos()", "-1048576 -5", nullptr},
      {"Canvas.setCursorPos(\"2147483648\", 3);", "Canvas.getCursorPos()", "-1048576 -5", "GuiCanvas::setCursorPos()"},
      {"Canvas.setCursorPos(5, 5);", "Canvas.getCursorPos()", "5 5", nullptr},
      {"BoundsCtrl.setPositionGlobal(\"2147483647\", \"-2147483648\");", "BoundsCtrl.getPosition()", "1048576 -1048576",
       nullptr},
      {"BoundsCtrl.setPositionGlobal(\"-2147483649\", 0);", "BoundsCtrl.getPosition()", "1048576 -1048576",
       "GuiControl::setPositionGlobal()"},
      {"BoundsCtrl.setCenter(\"-2147483648\", \"2147483647\");", "BoundsCtrl.getPosition()", "-1048576 1048566", nullptr},
      {"BoundsCtrl.setCenter(\"inf\", 0);", "BoundsCtrl.getPosition()", "-1048576 1048566", "GuiControl::setCenter()"},
      {"BoundsCtrl.setExtent(\"2147483648\", 5);", "BoundsCtrl.getExtent()", "40 20", "GuiControl::setExtent()"},
      {"BoundsCtrl.resize(0, 0, \"2147483647\", \"1e39\");", "BoundsCtrl.getExtent()", "40 20", "GuiControl::resize()"},
      {"BoundsCtrl.setPosition(10, 10);", "BoundsCtrl.pointInControl(\"-2147483648\", \"-2147483648\")", "0", nullptr},
      {"", "BoundsCtrl.pointInControl(\"2147483648\", 15)", "0", "GuiControl::pointInControl()"},
      {"BoundsSlider.setValue(\"nan\");", "BoundsSlider.getValue() + 0", "4", "GuiTextEditSliderCtrl::setValue"},
      {"BoundsSlider.setValue(\"-inf\");", "BoundsSlider.getValue() + 0", "4", "GuiTextEditSliderCtrl::setValue"},
      {"BoundsSlider.setValue(\"1e39\");", "BoundsSlider.getValue() + 0", "4", "GuiTextEditSliderCtrl::setValue"},
      {"BoundsSlider.setValue(25);", "BoundsSlider.getValue() + 0", "10", nullptr},
      {"BoundsSlider.setValue(-3);", "BoundsSlider.getValue() + 0", "0", nullptr},
      {"BoundsGraph.addDatum(0, \"nan\");", "BoundsGraph.getDatum(0, 0)", "5", "GuiGraphCtrl::addDatum()"},
      {"BoundsGraph.addDatum(0, \"-inf\");", "BoundsGraph.getDatum(0, 0)", "5", "GuiGraphCtrl::addDatum()"},
      {"BoundsGraph.addDatum(0, \"-1e12\");", "BoundsGraph.getDatum(0, 0)", "-1e+12", nullptr},
      {"BoundsGraph.addDatum(0, \"1e38\");", "BoundsGraph.getDatum(0, 1)", "-1e+12", nullptr},
   };
   for (const Case& c : cases)
   {
      // The capture covers both the statement and the getter, so an error from either one counts.
      contest::CapturedOutput out;
      Con::evalString(c.statement);
      EXPECT_EQ(std::string(Con::evalString((std::string("return ") + c.getter + ";").c_str())), c.expected)
         << c.statement;
      // Without an expected error the row must print nothing at all, at any level, which is
      // stricter than the field tables above. The first text is read only when that check fails,
      // and then there is at least one message.
      if (c.error)
         EXPECT_TRUE(sawError(out, c.error)) << c.statement;
      else
         EXPECT_TRUE(out.messages().empty()) << c.statement << ": " << out.texts()[0];
      // Drawn after each: no sum of a coordinate overflows.
      frame();
   }
}
