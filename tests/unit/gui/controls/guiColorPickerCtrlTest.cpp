// The colour picker: the selector's clamping, colours read back from the
// drawn ranges, the swatch and dropper modes, and its commands.
#include "controlsFixture.h"

#include "console/simBase.h"
#include "gui/controls/guiColorPickerCtrl.h"

using namespace ctltest;

namespace
{
   class ColorPickerTest : public ControlsTest
   {
   protected:
      GuiColorPickerCtrl* picker(const char* fields, RectI bounds = RectI(10, 10, 141, 30))
      {
         return add<GuiColorPickerCtrl>(bounds, fields, nullptr, "Picker");
      }
      static bool close(const ColorF& a, const ColorF& b, F32 tolerance = 0.03f)
      {
         return std::fabs(a.red - b.red) <= tolerance && std::fabs(a.green - b.green) <= tolerance &&
                std::fabs(a.blue - b.blue) <= tolerance;
      }
      static std::string str(const ColorF& c)
      {
         return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
      }
   };
}

TEST_F(ColorPickerTest, SelectorIsClampedToTheColourArea)
{
   GuiColorPickerCtrl* p = add<GuiColorPickerCtrl>(RectI(0, 0, 140, 30), "DisplayMode = HorizColor;");
   struct Case
   {
      const char* mode;
      const char* given;
      const char* stored;
   } cases[] = {
      {"HorizColor", "500 500", "137 28"}, {"HorizColor", "-5 -5", "1 1"}, {"BlendColor", "20 7", "20 7"},
      {"Dropper", "500 500", "139 29"},    {"Dropper", "-5 -5", "0 0"},
   };
   for (const Case& c : cases)
   {
      Con::evalString((std::to_string(p->getId()) + ".DisplayMode = " + c.mode + ";").c_str());
      simtest::callMethod(p, "setSelectorPos", {c.given});
      EXPECT_EQ(simtest::callMethod(p, "getSelectorPos"), c.stored) << c.mode << " " << c.given;
   }
   simtest::callMethod(p, "setSelectorPos", {"garbage"});
   EXPECT_EQ(simtest::callMethod(p, "getSelectorPos"), "0 0");
}

TEST_F(ColorPickerTest, HorizontalHueBarsReadBackTheirColours)
{
   // The colour area is 140 wide from x 11: six bands of 23 pixels (the last
   // runs to the edge, 25), magenta, blue, cyan, green, yellow, red, black.
   GuiColorPickerCtrl* p = picker("DisplayMode = HorizColor;");
   struct Case
   {
      S32 x;   // selector x: the column read is the colour area's x + x
      ColorF expected;
   } cases[] = {
      {0, ColorF(0.95f, 0.0f, 1.0f)},    {23, ColorF(0.0f, 0.0f, 1.0f)},  {57, ColorF(0.0f, 1.0f, 0.5f)},
      {69, ColorF(0.02f, 1.0f, 0.0f)},   {92, ColorF(1.0f, 1.0f, 0.0f)},  {115, ColorF(0.98f, 0.0f, 0.0f)},
   };
   for (const Case& c : cases)
   {
      simtest::callMethod(p, "setSelectorPos", {std::to_string(c.x) + " 10"});
      frame();
      EXPECT_TRUE(close(p->getPickColor(), c.expected)) << c.x << ": " << str(p->getPickColor());
   }
   // The value is the picked colour; reading happens only after a move or
   // updateColor.
   EXPECT_EQ(simtest::callMethod(p, "getValue").substr(0, 3), "0.9");
   Con::evalString("Picker.PickColor = \"0 0 0 1\";");
   frame();
   EXPECT_TRUE(close(p->getPickColor(), ColorF(0, 0, 0)));
   simtest::callMethod(p, "updateColor");
   frame();
   EXPECT_TRUE(close(p->getPickColor(), ColorF(0.98f, 0.0f, 0.0f))) << str(p->getPickColor());
}

TEST_F(ColorPickerTest, BlendBoxAndAGaplessSelectorLine)
{
   // The blend box: white top-left, the base colour top-right, black below.
   GuiColorPickerCtrl* p = picker("DisplayMode = BlendColor; BaseColor = \"0 0 1 1\";", RectI(10, 10, 101, 101));
   simtest::callMethod(p, "setSelectorPos", {"99 1"});
   frame();
   ColorF nearCorner = p->getPickColor();
   EXPECT_LT(nearCorner.red, 0.1f) << str(nearCorner);
   EXPECT_GT(nearCorner.blue, 0.9f) << str(nearCorner);
   simtest::callMethod(p, "setSelectorPos", {"50 99"});
   frame();
   EXPECT_TRUE(close(p->getPickColor(), ColorF(0, 0, 0), 0.05f)) << str(p->getPickColor());

   // With no gap the horizontal selector line covers the pixel read: three
   // quarters selector white over the colour.
   simtest::callMethod(p, "setSelectorPos", {"2 50"});
   frame();
   ColorF open = p->getPickColor();
   Con::evalString("Picker.SelectorGap = 0;");
   simtest::callMethod(p, "updateColor");
   frame();
   ColorF covered = p->getPickColor();
   EXPECT_NEAR(covered.red, open.red * 0.25f + 0.75f, 0.03f) << str(open) << " / " << str(covered);
   EXPECT_NEAR(covered.green, open.green * 0.25f + 0.75f, 0.03f);
}

TEST_F(ColorPickerTest, SwatchShowsTheBaseColourAndIgnoresClicks)
{
   GuiColorPickerCtrl* p = picker("");
   EXPECT_EQ(simtest::callMethod(p, "getValue"), "1.000000 0.000000 1.000000 1.000000");
   simtest::callMethod(p, "setValue", {"0 0.5 0 1"});
   EXPECT_EQ(simtest::callMethod(p, "getValue"), "0.000000 0.500000 0.000000 1.000000");
   simtest::callMethod(p, "setValue", {"0.2 oops"});   // refused
   EXPECT_EQ(simtest::callMethod(p, "getValue"), "0.000000 0.500000 0.000000 1.000000");
   frame();
   EXPECT_TRUE(near(pixelAt(50, 20), ColorI(0, 128, 0), 3)) << text(pixelAt(50, 20));
   click(60, 25);
   EXPECT_EQ(simtest::callMethod(p, "getSelectorPos"), "0 0");
}

TEST_F(ColorPickerTest, DropperFollowsTheMouseAndPicksWhatLiesBelow)
{
   Con::evalString("new GuiControlProfile(Swatch : GuiDefaultProfile) { opaque = true; fillColor = \"255 128 0 255\"; };"
                   "$picked = 0;");
   add<GuiControl>(RectI(100, 10, 50, 50), "profile = Swatch;");
   GuiColorPickerCtrl* p =
      picker("DisplayMode = Dropper; altCommand = \"$picked++;\";", RectI(0, 0, 200, 120));
   moveTo(20, 20);
   frame();
   EXPECT_TRUE(close(p->getPickColor(), ColorF(0, 0, 0))) << str(p->getPickColor());
   moveTo(120, 30);
   frame();
   EXPECT_TRUE(close(p->getPickColor(), ColorF(1.0f, 0.5f, 0.0f), 0.01f)) << str(p->getPickColor());
   button(true);
   button(false);
   EXPECT_EQ(Con::readIntVariable("$picked"), 1);
}

TEST_F(ColorPickerTest, CommandsWhileDraggingAndOnRelease)
{
   Con::evalString("$alt = 0; $cmd = 0;");
   GuiColorPickerCtrl* p =
      picker("DisplayMode = HorizColor; command = \"$cmd++;\"; altCommand = \"$alt++;\";");
   frame();
   moveTo(30, 20);
   button(true);
   EXPECT_EQ(simtest::callMethod(p, "getSelectorPos"), "20 10");
   moveTo(60, 20);
   moveTo(400, 20);   // held: clamped to the area's end
   EXPECT_EQ(simtest::callMethod(p, "getSelectorPos"), "138 10");
   EXPECT_EQ(Con::readIntVariable("$alt"), 2);
   button(false);
   EXPECT_EQ(Con::readIntVariable("$cmd"), 1);

   // Reporting every move: the command runs after each frame that read a
   // new colour (with the sim's next events), and may close the picker's
   // dialog.
   Con::evalString("Picker.ActionOnMove = true; Picker.command = \"$cmd++; if ($cmd == 3) PickerDialog.delete();\";");
   GuiControl* dialog = add<GuiControl>(RectI(0, 0, 200, 120), "", nullptr, "PickerDialog");
   content->detachObject(p);
   dialog->addObject(p);
   SimObjectPtr<GuiControl> watch = p;
   simtest::callMethod(p, "setSelectorPos", {"5 5"});
   frame();
   Sim::advanceBy(0);
   EXPECT_EQ(Con::readIntVariable("$cmd"), 2);
   frame();
   Sim::advanceBy(0);
   EXPECT_EQ(Con::readIntVariable("$cmd"), 2);
   simtest::callMethod(p, "setSelectorPos", {"6 5"});
   frame();
   Sim::advanceBy(0);
   EXPECT_TRUE(watch.isNull());
   frame();
}
