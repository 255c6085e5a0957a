// The static text control: the shown text and its limits, the bound
// variable, auto-size, and its text on screen in the profile's font and
// colour.
#include "controlsFixture.h"

#include "core/stringTable.h"
#include "core/unicode.h"
#include "gui/controls/guiTextCtrl.h"

using namespace ctltest;

namespace
{
   class TextCtrlTest : public ControlsTest
   {
   };
}

TEST_F(TextCtrlTest, TextLimitsAndTheBoundVariable)
{
   GuiTextCtrl* t = add<GuiTextCtrl>(RectI(0, 0, 100, 20), "text = \"start\";");
   EXPECT_STREQ(t->getValue(), "start");
   std::string longText(2000, 'k');
   simtest::callMethod(t, "setText", {longText});
   EXPECT_EQ(std::string(t->getValue()), std::string(1024, 'k'));
   // The field "text" shows at once what was set.
   t->setFieldText(gStringTable->intern("text"), nullptr, "fresh");
   EXPECT_STREQ(t->getValue(), "fresh");

   // Bound variable: followed every frame, letter case and empty values
   // aside.
   GuiTextCtrl* v = add<GuiTextCtrl>(RectI(0, 30, 100, 20), "text = \"field\"; variable = \"$shown\";");
   EXPECT_STREQ(v->getValue(), "");   // unset variable at wake
   Con::writeVariable("$shown", "Hello");
   frame();
   EXPECT_STREQ(v->getValue(), "Hello");
   Con::writeVariable("$shown", "HELLO");
   frame();
   EXPECT_STREQ(v->getValue(), "Hello");
   Con::writeVariable("$shown", "");
   frame();
   EXPECT_STREQ(v->getValue(), "Hello");

   // maxLength cuts the variable's value at wake.
   Con::writeVariable("$eight", "abcdefgh");
   GuiTextCtrl* m = add<GuiTextCtrl>(RectI(0, 60, 100, 20), "maxLength = 5; variable = \"$eight\";");
   EXPECT_STREQ(m->getValue(), "abcde");
}

TEST_F(TextCtrlTest, CutsAtACharacterBoundaryAndSizesItself)
{
   GuiTextCtrl* t = add<GuiTextCtrl>(RectI(0, 0, 100, 20));
   std::string text = std::string(1022, 'a') + "\xE2\x82\xAC" + "z";   // euro sign across the cut
   t->setText(text.c_str());
   EXPECT_EQ(std::string(t->getValue()), std::string(1022, 'a'));

   Con::evalString("new GuiControlProfile(AutoProfile : GuiDefaultProfile) { autoSizeWidth = true; autoSizeHeight = true; };");
   GuiTextCtrl* a = add<GuiTextCtrl>(RectI(0, 30, 10, 10), "profile = AutoProfile;");
   a->setText("Sized text");
   ASSERT_TRUE(a->getFont());
   EXPECT_EQ(a->getExtent(), Point2I(S32(a->getFont()->measure("Sized text")), a->getFont()->getHeight() + 4));
}

TEST_F(TextCtrlTest, DrawsItsTextInTheProfileFontAndColour)
{
   Con::evalString("new GuiControlProfile(GreenText : GuiDefaultProfile) { fontColor = \"0 255 0 255\"; fontSize = 20; };");
   GuiTextCtrl* t = add<GuiTextCtrl>(RectI(20, 20, 160, 40), "profile = GreenText; text = \"IIIII\";");
   frame();
   GFont* font = t->getFont();
   ASSERT_TRUE(font);
   EXPECT_EQ(font->getSize(), 20);
   S32 width = S32(font->measure("IIIII"));
   S32 top = 20 + (40 - font->getHeight()) / 2;
   int green = 0, other = 0, outside = 0;
   for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
      {
         ColorI c = pixelAt(x, y);
         bool lit = c.red > 40 || c.green > 40 || c.blue > 40;
         if (!lit)
            continue;
         bool inside = x >= 20 && x < 20 + width && y >= top && y < top + font->getHeight();
         if (!inside)
            outside++;
         else if (c.red < 40 && c.blue < 40)
            green++;   // full or partial coverage in the font colour
         else
            other++;
      }
   EXPECT_GT(green, 5 * 10);   // five strokes of a 20-pixel font
   EXPECT_EQ(outside, 0);
   EXPECT_EQ(other, 0);
}

TEST(Utf8Prefix, NeverSplitsACharacter)
{
   struct Case
   {
      const char* text;
      U32 max;
      U32 expected;
   } cases[] = {
      {"abc", 10, 3},
      {"abc", 2, 2},
      {"a\xC3\xA9", 2, 1},
      {"a\xC3\xA9", 3, 3},
      {"\xE2\x82\xAC", 2, 0},
      {"ab\xE2\x82\xAC", 4, 2},
      {"\x80\x80\x80\x80\x80", 2, 2},   // stray continuation bytes
      {nullptr, 4, 0},
   };
   for (const Case& c : cases)
      EXPECT_EQ(utf8PrefixLength(c.text, c.max), c.expected) << (c.text ? c.text : "(null)") << " " << c.max;
   char small[4];
   EXPECT_EQ(copyUtf8Prefix(small, sizeof(small), "ab\xC3\xA9"), 2u);
   EXPECT_STREQ(small, "ab");
}
