// The single-line edit field driven by injected keys and mouse: insert and
// overwrite, the length limit with its denied sound, history, undo,
// selection, the clipboard, passwords, and what the field mirrors.
#include "controlsFixture.h"

#include "gui/controls/guiMLMarkup.h"
#include "core/stringTable.h"
#include "gui/controls/guiTextEditCtrl.h"

using namespace ctltest;

namespace
{
   class TextEditTest : public ControlsTest
   {
   protected:
      GuiTextEditCtrl* field(const char* fields = "")
      {
         std::string all = std::string("profile = EditProfile; ") + fields;
         GuiTextEditCtrl* f = add<GuiTextEditCtrl>(RectI(10, 10, 150, 24), all.c_str());
         if (f)
            click(12, 20);   // focus
         return f;
      }
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped())
            return;
         Con::evalString("new GuiControlProfile(EditProfile : GuiDefaultProfile) { canKeyFocus = true; tab = true; };"
                         "datablock AudioProfile(InputDeniedSound) { filename = \"game/click.wav\"; description = ClickDesc; };"
                         "$changes = 0; $returns = 0; $validates = 0; $v = 0;");
      }
      std::string textOf(GuiTextEditCtrl* f) { return simtest::callMethod(f, "getText"); }
      // Moves the keyboard focus away to a control of its own.
      void blur()
      {
         GuiControl* sink = add<GuiControl>(RectI(190, 110, 8, 8), "profile = EditProfile;");
         sink->setFirstResponder();
      }
      void shift(U16 code) { key(code, 0, SI_LSHIFT); }
   };
}

TEST_F(TextEditTest, InsertOverwriteAndTheLengthLimit)
{
   ASSERT_TRUE(soundOn);
   GuiTextEditCtrl* f = field("maxLength = 3; command = \"$changes++;\";");
   ASSERT_TRUE(f);
   ASSERT_TRUE(f->hasFocus());
   resetSounds();
   type("abc");
   EXPECT_EQ(textOf(f), "abc");
   EXPECT_EQ(soundsPlayed(), 0);
   type("d");   // full: denied, and the command still runs
   EXPECT_EQ(textOf(f), "abc");
   EXPECT_EQ(soundsPlayed(), 1);
   EXPECT_EQ(Con::readIntVariable("$changes"), 4);

   // Overwrite at 0 of a full field.
   key(KEY_HOME);
   key(KEY_INSERT);
   EXPECT_FALSE(f->isInsertMode());
   type("x");
   EXPECT_EQ(textOf(f), "xbc");
   EXPECT_EQ(f->getCursorPos(), 1);
   key(KEY_INSERT);
   // Inserting in the middle of a shorter text.
   key(KEY_END);
   key(KEY_BACKSPACE);
   key(KEY_LEFT);
   type("q");
   EXPECT_EQ(textOf(f), "xqb");
   // Typing does not change the field "text".
   EXPECT_STREQ(f->getFieldText(gStringTable->intern("text"), nullptr), "");
   EXPECT_STREQ(f->getValue(), "xqb");
}

TEST_F(TextEditTest, TypingOverASelectionInAFullFieldReplacesIt)
{
   GuiTextEditCtrl* f = field("maxLength = 3;");
   type("abc");
   f->selectAllText();
   type("z");
   EXPECT_EQ(textOf(f), "z");
   // Paste over a selection in a full field replaces it too.
   type("yy");
   key(KEY_HOME);
   shift(KEY_END);
   Platform::putClipboardText("PQ");
   ctrl('v');
   EXPECT_EQ(textOf(f), "PQ");
}

TEST_F(TextEditTest, HistoryOfTheGivenSize)
{
   GuiTextEditCtrl* f = field("historySize = 2;");
   for (const char* line : {"a", "b", "c"})
   {
      f->setText("");
      type(line);
      key(KEY_RETURN);
   }
   EXPECT_STREQ(f->getHistoryLine(0), "b");
   EXPECT_STREQ(f->getHistoryLine(1), "c");
   const char* upDown[][2] = {{"u", "c"}, {"u", "b"}, {"u", "b"}, {"d", "c"}, {"d", ""}};
   for (auto& step : upDown)
   {
      key(step[0][0] == 'u' ? KEY_UP : KEY_DOWN);
      EXPECT_EQ(textOf(f), step[1]) << step[0];
   }
   // Without a history Down empties the field.
   GuiTextEditCtrl* g = add<GuiTextEditCtrl>(RectI(10, 50, 150, 24), "profile = EditProfile;");
   click(12, 60);
   type("keep");
   key(KEY_DOWN);
   EXPECT_EQ(textOf(g), "");
}

TEST_F(TextEditTest, UndoSelectionAndDoubleClick)
{
   GuiTextEditCtrl* f = field();
   type("abc");
   type("d");
   ctrl('z');
   EXPECT_EQ(textOf(f), "abc");
   ctrl('z');
   EXPECT_EQ(textOf(f), "abcd");
   key(KEY_BACKSPACE);

   // Shift+Left twice from the end selects "bc"; Shift+Right shrinks it.
   shift(KEY_LEFT);
   shift(KEY_LEFT);
   EXPECT_EQ(f->getSelStart(), 1);
   EXPECT_EQ(f->getSelEnd(), 3);
   shift(KEY_RIGHT);
   EXPECT_EQ(f->getSelStart(), 2);
   EXPECT_EQ(f->getSelEnd(), 3);
   key(KEY_DELETE);
   EXPECT_EQ(textOf(f), "ab");

   // A double click selects everything; Backspace empties the field.
   moveTo(40, 20);
   button(true);
   button(false);
   button(true);
   button(false);
   EXPECT_EQ(f->getSelEnd(), 2);
   key(KEY_BACKSPACE);
   EXPECT_EQ(textOf(f), "");
   frameNow() += 1000;

   // Ctrl+Z while a mouse selection is dragged does nothing at all.
   type("xyz");
   moveTo(12, 20);
   button(true);
   moveTo(100, 20);
   ctrl('z');
   EXPECT_EQ(textOf(f), "xyz");
   button(false);
}

TEST_F(TextEditTest, ClipboardThroughThePlatform)
{
   GuiTextEditCtrl* f = field();
   type("hello world");
   key(KEY_HOME);
   for (int i = 0; i < 5; i++)
      shift(KEY_RIGHT);
   ctrl('c');
   char* clip = Platform::getClipboardText();
   ASSERT_TRUE(clip);
   EXPECT_STREQ(clip, "hello");
   V_FREE(clip);
   EXPECT_EQ(f->getSelEnd(), 0);   // copying ends the selection
   key(KEY_HOME);
   for (int i = 0; i < 5; i++)
      shift(KEY_RIGHT);
   ctrl('x');
   EXPECT_EQ(textOf(f), " world");
   key(KEY_END);
   ctrl('v');
   EXPECT_EQ(textOf(f), " worldhello");
   // Markup tags and control characters do not come along; at most 63 bytes.
   f->setText("");
   Platform::putClipboardText("<color:ff0000>red\t<just:left>text<br>");
   ctrl('v');
   EXPECT_EQ(textOf(f), "redtext<br>");
   f->setText("");
   Platform::putClipboardText(std::string(100, 'x').c_str());
   ctrl('v');
   EXPECT_EQ(textOf(f), std::string(63, 'x'));
}

TEST_F(TextEditTest, PasswordFieldDrawsStarsAndKeepsNothing)
{
   GuiTextEditCtrl* f = field("password = true; historySize = 4; variable = \"$secret\"; command = \"$changes++;\";");
   type("abc");
   key(KEY_RETURN);
   EXPECT_EQ(textOf(f), "abc");
   EXPECT_EQ(f->getHistoryLast(), -1);
   EXPECT_STREQ(Con::readVariable("$secret"), "");
   EXPECT_EQ(Con::readIntVariable("$changes"), 3);
   // Copy gives nothing.
   Platform::putClipboardText("before");
   f->selectAllText();
   ctrl('c');
   char* clip = Platform::getClipboardText();
   EXPECT_STREQ(clip, "before");
   V_FREE(clip);

   // Drawn as stars: the same pixels as a plain field holding "***".
   blur();
   frame();
   std::vector<ColorI> stars;
   for (int y = 10; y < 34; y++)
      for (int x = 10; x < 60; x++)
         stars.push_back(pixelAt(x, y));
   f->setVisible(false);
   GuiTextEditCtrl* plain = add<GuiTextEditCtrl>(RectI(10, 10, 150, 24), "profile = EditProfile;");
   plain->setText("***");
   frame();
   int differ = 0, lit = 0;
   size_t i = 0;
   for (int y = 10; y < 34; y++)
      for (int x = 10; x < 60; x++, i++)
      {
         if (!near(stars[i], pixelAt(x, y), 2))
            differ++;
         if (stars[i].red > 128)
            lit++;
      }
   EXPECT_EQ(differ, 0);
   EXPECT_GT(lit, 5);

   // Its text is gone after sleep.
   f->sleep();
   EXPECT_EQ(textOf(f), "");
   EXPECT_STREQ(f->GuiTextCtrl::getText(), "");
}

TEST_F(TextEditTest, MirrorsTypedTextAndCuts)
{
   GuiTextEditCtrl* f = field("variable = \"$typed\";");
   type("ab");
   EXPECT_STREQ(Con::readVariable("$typed"), "ab");
   // A typed non-ASCII character arrives as its UTF-8 form.
   key(KEY_NULL, 0x00E9);
   key(KEY_NULL, 0x20AC);
   EXPECT_EQ(textOf(f), "ab\xC3\xA9\xE2\x82\xAC");
   EXPECT_STREQ(Con::readVariable("$typed"), "ab\xC3\xA9\xE2\x82\xAC");
   // setValue puts the cursor at the end.
   f->setValue("value");
   EXPECT_EQ(f->getCursorPos(), 5);
   // 1024 bytes are cut at a character boundary: 1023 bytes then a
   // two-byte character keeps 1023.
   std::string longText = std::string(1023, 'a') + "\xC3\xA9" + "tail";
   f->setText(longText.c_str());
   EXPECT_EQ(std::string(f->GuiTextCtrl::getValue()), std::string(1023, 'a'));
   EXPECT_EQ(simtest::callMethod(f, "getText").size(), 1023u);
}

TEST_F(TextEditTest, NumbersOnlyAndReturnCallbacks)
{
   Con::evalString("new GuiControlProfile(NumberEdit : EditProfile) { numbersOnly = true; };"
                   "function GuiTextEditCtrl::onReturn(%this) { $returns++; }"
                   "function GuiTextEditCtrl::onValidate(%this) { $validates++; }");
   GuiTextEditCtrl* f = add<GuiTextEditCtrl>(RectI(10, 10, 150, 24),
                                             "profile = NumberEdit; altCommand = \"$alt = $ThisControl;\"; validate = \"$v++;\";");
   click(12, 20);
   key(KEY_A + 1, '1');
   key(KEY_A + 2, '2');
   key(KEY_HOME);
   key(KEY_TILDE, '-');
   key(KEY_TILDE, '-');
   key(KEY_A, 'a');
   EXPECT_EQ(textOf(f), "-12");
   key(KEY_RETURN);
   EXPECT_EQ(Con::readIntVariable("$returns"), 1);
   EXPECT_EQ(Con::readIntVariable("$alt"), S32(f->getId()));
   blur();
   EXPECT_EQ(Con::readIntVariable("$validates"), 1);
   EXPECT_EQ(Con::readIntVariable("$v"), 1);
}

TEST(GuiMarkupStrip, StripsWellFormedTagsOnly)
{
   contest::ensureConsole();
   struct Case
   {
      const char* in;
      const char* out;
   } cases[] = {
      {"<color:00ff00>hi<br>", "hi<br>"},
      {"<font:Arial:14>a<font:Arial:65>b", "a<font:Arial:65>b"},
      {"<a:gamelink>x</a><spush>y<spop>", "xy"},
      {"<color:00ff00ff>eight", "<color:00ff00ff>eight"},
      {"<bitmap:pic>1<bitmapk:pic>2", "1<bitmapk:pic>2"},
      {"<tab:10,20>t<lmargin%:5>u<clip:3>v</clip>", "tuv"},
      {"line\none\ttab", "lineonetab"},
      {"<tag:>x<div:1>", "<tag:>x"},
   };
   for (const Case& c : cases)
      EXPECT_STREQ(stripMarkup(c.in), c.out) << c.in;
   EXPECT_EQ(stripMarkup(nullptr), nullptr);
   // 63 bytes, never half a character.
   std::string accents;
   for (int i = 0; i < 40; i++)
      accents += "\xC3\xA9";
   EXPECT_EQ(std::string(stripMarkup(accents.c_str())).size(), 62u);
   EXPECT_STREQ(Con::evalString("return StripMLControlChars(\"<spush>ok\");"), "ok");
}
