// The markup text control and its edit form, laid out in a font of fixed
// metrics (size s: advance s, line 2s, baseline 3s/2) so every position is
// exact: tags, wrapping, tabs, clipping, bitmaps, margins; selection and
// copying with the mouse, links, scrolling; typing into the edit form; and
// what reaches the screen.
#include "controlsFixture.h"
#include "fixtures/fixedMetricFont.h"
#include "fixtures/fontCacheFile.h"

#include "core/unicode.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiMLTextEditCtrl.h"

#include <sstream>

using namespace ctltest;

namespace
{
   class MLTextTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("new GuiControlProfile(MLProfile : GuiDefaultProfile) { fontType = \"FixedTest\";"
                         " fontSize = 10; canKeyFocus = true; fontColor = \"255 255 255 255\"; fontColorLink = \"0 0 255 255\";"
                         " fontColorLinkHL = \"255 0 0 255\"; fillColorHL = \"0 0 128 255\";"
                         " fontColorHL = \"255 255 0 255\"; cursorColor = \"0 255 0 255\"; };");
         writePng("game/pic40.png", 40, 30, [](U32, U32) { return ColorI(0, 255, 0, 255); });
         writePng("game/pic50.png", 50, 10, [](U32, U32) { return ColorI(0, 255, 0, 255); });
      }

      template <class T = GuiMLTextCtrl>
      T* markup(const std::string& text, S32 width = 200, GuiControl* parent = nullptr, const char* fields = "")
      {
         T* c = add<T>(RectI(0, 0, width, 10), (std::string("profile = MLProfile; ") + fields).c_str(), parent);
         if (c)
         {
            c->setText(text.c_str(), U32(text.size()));
            c->reflowText();
         }
         return c;
      }

      static std::string atomText(GuiMLTextCtrl* c, const GuiMLTextCtrl::MLAtom* a)
      {
         Utf16Buffer part;
         c->getTextBuffer().copyRange(&part, U32(a->textStart), U32(a->textLength));
         UTF8* t = convertUTF16toUTF8(part.getPtr());
         std::string s(reinterpret_cast<char*>(t));
         V_FREE(t);
         return s;
      }

      // Lines as "y+height:" then each piece as x'text'width, "..." when
      // clipped; lines separated by " | ".
      static std::string describe(GuiMLTextCtrl* c)
      {
         std::ostringstream out;
         for (const GuiMLTextCtrl::MLLine* line = c->getLines(); line; line = line->next)
         {
            out << line->y << "+" << line->height << ":";
            for (const GuiMLTextCtrl::MLAtom* a = line->atoms; a; a = a->next)
               out << " " << a->x << "'" << atomText(c, a) << "'" << a->width << (a->clipped ? "..." : "");
            if (line->next)
               out << " | ";
         }
         return out.str();
      }

      fixedfont::FixedFontScope fixedFont;
   };
}

TEST_F(MLTextTest, LaysOutTagsIntoLinesAndPieces)
{
   struct Case
   {
      const char* markup;
      S32 width;
      const char* layout;
   } cases[] = {
      {"hello world", 200, "0+20: 0'hello world'110"},
      // Wrapping after the last space that fits; a word wider than the line
      // is cut where it stops fitting.
      {"aaaa bbbb cccc", 100, "0+20: 0'aaaa bbbb '100 | 20+20: 0'cccc'40"},
      {"abcdefghijkl", 100, "0+20: 0'abcdefghij'100 | 20+20: 0'kl'20"},
      // Sizes outside 1 to 64 are text; 64 is a font.
      {"<font:FixedTest:0>a", 200, "0+20: 0'<font:FixedTest:0>a'190"},
      {"<font:FixedTest:65>a", 210, "0+20: 0'<font:FixedTest:65>a'200"},
      {"<font:FixedTest:64>a", 200, "0+128: 0'a'64"},
      // Pieces of two sizes share one baseline.
      {"a<font:FixedTest:20>b", 200, "0+40: 0'a'10 10'b'20"},
      {"<tab:100,200>a\tb\tc", 300, "0+20: 0'a'10 100'b'10 200'c'10"},
      // A clip of 30 pixels: what fits before "..." within 30 pixels; the
      // rest of the line is hidden.
      {"<font:FixedTest:5><clip:30>abcdefgh ij", 200, "0+10: 0'abc'30..."},
      {"<font:FixedTest:5><clip:30>ab</clip>cd", 200, "0+10: 0'ab'10 10'cd'10"},
      {"ab<br>cd\nef", 200, "0+20: 0'ab'20 | 20+20: 0'cd'20 | 40+20: 0'ef'20"},
      // A '<' that begins no tag, and a link whose target holds a colon, are
      // text; the text after goes on normally.
      {"a<b c", 200, "0+20: 0'a'10 10'<b c'40"},
      {"<a:http://x>go</a>!", 200, "0+20: 0'<a:http://x>go'140 140'!'10"},
      {"<lmargin:50>ab", 200, "0+20: 50'ab'20"},
      {"<lmargin%:25>ab", 200, "0+20: 50'ab'20"},
      {"<rmargin:100>aaaa bbbb cccc", 200, "0+20: 0'aaaa bbbb '100 | 20+20: 0'cccc'40"},
      {"<just:center>ab", 200, "0+20: 90'ab'20"},
      {"<just:right>ab", 200, "0+20: 180'ab'20"},
      // Text flows beside a bitmap until below it; sbreak ends lines until
      // the bitmap is passed.
      {"<bitmap:game/pic40>abc", 200, "0+20: 40'abc'30"},
      {"<bitmap:game/pic40>a<sbreak>b", 200, "0+20: 40'a'10 | 20+20: | 40+20: 0'b'10"},
      {"<bitmapk:game/pic40><bitmapk:game/pic40>x", 200, "0+20: | 20+20: | 40+20: 40'x'10"},
      // A bitmap wider than the room is not placed.
      {"<bitmap:game/pic50>abc", 40, "0+20: 0'abc'30"},
   };
   for (const Case& c : cases)
   {
      GuiMLTextCtrl* t = markup(c.markup, c.width);
      ASSERT_TRUE(t);
      EXPECT_EQ(describe(t), c.layout) << c.markup;
      t->dispose();
   }
}

TEST_F(MLTextTest, BitmapsAreHeldWhereTheyFitAndSizeTheControl)
{
   GuiMLTextCtrl* small = markup("<bitmap:game/pic50>x", 40);
   EXPECT_EQ(small->getPlacements(), nullptr);
   EXPECT_EQ(small->getHeight(), 20);

   GuiMLTextCtrl* t = markup("<just:right><bitmap:game/pic40>abc<bitmapk:game/pic40>", 200);
   std::vector<std::string> placed;
   for (const GuiMLTextCtrl::MLBitmapPlacement* p = t->getPlacements(); p; p = p->next)
      placed.push_back(std::to_string(p->x) + "," + std::to_string(p->y) + " " + std::to_string(p->width) + "x" +
                       std::to_string(p->height));
   // The second is placed below the first: lines end until it is passed.
   EXPECT_EQ(placed, (std::vector<std::string>{"160,40 40x30", "160,0 40x30"}));
   EXPECT_EQ(t->getHeight(), 70);
}

TEST_F(MLTextTest, StylesKeepTheLookOfTextAlreadyLaidOut)
{
   GuiMLTextCtrl* t =
      markup("<color:ff0000>a<color:00ff0080>b<spush><color:0000ff>c<spop>d<spop>e<shadow:1:2><shadowcolor:112233>f");
   std::vector<std::string> colours;
   for (const GuiMLTextCtrl::MLAtom* a = t->getLines()->atoms; a; a = a->next)
   {
      const ColorI& c = a->style->colour;
      colours.push_back(atomText(t, a) + " " + text(c) + " " + std::to_string(c.alpha));
   }
   EXPECT_EQ(colours, (std::vector<std::string>{"a 255 0 0 255", "b 0 255 0 128", "c 0 0 255 255",
                                                "d 0 255 0 128", "e 0 255 0 128", "f 0 255 0 128"}));
   const GuiMLTextCtrl::MLAtom* f = t->getLines()->atoms->next->next->next->next->next;
   EXPECT_EQ(f->style->shadowOffset, Point2I(1, 2));
   EXPECT_EQ(text(f->style->shadowColour), "17 34 51");

   // Links: the target stands in the text; "gamelink" targets are game links.
   GuiMLTextCtrl* links = markup("<a:gamelink_1>x</a><a:page>y</a>z");
   const GuiMLTextCtrl::MLAtom* x = links->getLines()->atoms;
   ASSERT_TRUE(x->link && x->next->link && !x->next->next->link);
   EXPECT_TRUE(x->link->isGameLink);
   EXPECT_FALSE(x->next->link->isGameLink);
   EXPECT_EQ(x->next->link->targetLength, 4);

   // A line tag given twice is reported once per layout.
   contest::CapturedOutput out;
   markup("<tag:7>a<tag:7>b<tag:7>");
   int reports = 0;
   for (const std::string& m : out.texts())
      reports += m == "GuiMLTextCtrl - can't add duplicate line tags!";
   EXPECT_EQ(reports, 2);
}

TEST_F(MLTextTest, TextLimitsCursorAndScriptMethods)
{
   GuiMLTextCtrl* t = markup("", 200, nullptr, "maxChars = 5;");
   simtest::callMethod(t, "setText", {"abcdefghij"});
   EXPECT_STREQ(t->getText(), "abcde");
   simtest::callMethod(t, "addText", {"sixsix", "1"});
   EXPECT_STREQ(t->getText(), "abcde");
   simtest::callMethod(t, "addText", {"four", "0"});
   EXPECT_STREQ(t->getText(), "abcdefour");
   // A cut at the byte limit never splits a character.
   t->setText("ab\xC3\xA9\xC3\xA9", 6);
   EXPECT_STREQ(t->getText(), "ab\xC3\xA9");

   EXPECT_EQ(simtest::callMethod(t, "setCursorPosition", {"-4"}), "1");
   EXPECT_EQ(t->getCursorPosition(), 0);
   EXPECT_EQ(simtest::callMethod(t, "setCursorPosition", {"3"}), "1");
   EXPECT_EQ(t->getCursorPosition(), 3);
   EXPECT_EQ(simtest::callMethod(t, "setCursorPosition", {"2"}), "0");

   // addText without reformat shows at the next reflow.
   GuiMLTextCtrl* late = markup("one");
   simtest::callMethod(late, "addText", {" two", "0"});
   frame();
   EXPECT_EQ(describe(late), "0+20: 0'one'30");
   simtest::callMethod(late, "forceReflow", {});
   EXPECT_EQ(describe(late), "0+20: 0'one two'70");

   contest::CapturedOutput out;
   GuiMLTextCtrl* sleeping = new GuiMLTextCtrl();
   ASSERT_TRUE(sleeping->addToSim());
   simtest::callMethod(sleeping, "forceReflow", {});
   EXPECT_TRUE(out.saw("GuiMLTextCtrl::forceReflow can only be called on visible controls."));
   sleeping->dispose();

   // onResize reports each layout's size.
   Con::evalString("function SizeReport::onResize(%this, %w, %h) { $resized = %w SPC %h; }");
   GuiMLTextCtrl* sized = add<GuiMLTextCtrl>(RectI(0, 0, 100, 10), "profile = MLProfile; class = SizeReport;");
   sized->setText("aaaa bbbb cccc", 14);
   frame();
   EXPECT_STREQ(Con::readVariable("$resized"), "100 40");
}

TEST_F(MLTextTest, DragSelectsCtrlCCopiesAndLinksRaiseOnURLOnce)
{
   Con::evalString("$urls = \"\"; function MLTextLinks::onURL(%this, %url) { $urls = $urls @ %url @ \";\"; }");
   // Positions: 'abcdefgh' at x = 10 * position.
   GuiMLTextCtrl* t = markup("abcdefgh<a:target>link</a>", 200, nullptr, "class = MLTextLinks;");
   frame();
   moveTo(25, 5);   // inside c: position 2
   button(true);
   moveTo(55, 5);   // inside f: position 5
   button(false);
   EXPECT_TRUE(t->isSelectionActive());
   EXPECT_EQ(t->getSelStart(), 2);
   EXPECT_EQ(t->getSelEnd(), 4);
   ctrl('c');
   char* clip = Platform::getClipboardText();
   EXPECT_STREQ(clip, "cde");
   V_FREE(clip);

   // A click (release within 3 pixels) clears the selection.
   moveTo(15, 5);
   button(true);
   moveTo(17, 5);
   button(false);
   EXPECT_FALSE(t->isSelectionActive());

   frameNow() += 1000;
   // Press on the link, off it (not hot), back on, release: once.
   moveTo(85, 5);
   button(true);
   ASSERT_TRUE(t->getPressedLink());
   EXPECT_TRUE(t->getPressedLink()->hot);
   moveTo(85, 60);
   EXPECT_FALSE(t->getPressedLink()->hot);
   moveTo(95, 5);
   button(false);
   EXPECT_STREQ(Con::readVariable("$urls"), "target;");
   // Released off the link: nothing; a later press on plain text and a
   // release on the link raise nothing either.
   moveTo(85, 5);
   button(true);
   moveTo(30, 5);
   button(false);
   moveTo(30, 5);
   button(true);
   moveTo(85, 5);
   button(false);
   EXPECT_STREQ(Con::readVariable("$urls"), "target;");
}

TEST_F(MLTextTest, ScrollsToTagsTopBottomAndCursor)
{
   GuiScrollCtrl* scroll = add<GuiScrollCtrl>(RectI(0, 0, 200, 100), "hScrollBar = \"alwaysOff\";");
   std::string text;
   for (int i = 0; i < 20; i++)
      text += (i == 12 ? "<tag:5>line " : "line ") + std::to_string(i) + "\n";
   GuiMLTextCtrl* t = markup(text, 180, scroll);
   frame();
   EXPECT_EQ(t->getHeight(), 21 * 20);
   simtest::callMethod(t, "scrollToBottom", {});
   frame();
   EXPECT_EQ(t->getTop() + t->getHeight(), scroll->getContentPos().y + scroll->getContentExtent().y);
   simtest::callMethod(t, "scrollToTag", {"5"});
   frame();
   EXPECT_EQ(scroll->getScrollPosition().y, 12 * 20);   // from below: the tag comes to the top
   simtest::callMethod(t, "scrollToTop", {});
   frame();
   EXPECT_EQ(scroll->getScrollPosition().y, 0);

   contest::CapturedOutput out;
   simtest::callMethod(t, "scrollToTag", {"6"});
   EXPECT_TRUE(out.saw("GuiMLTextCtrl::scrollToTag - tag id 6 not found!"));

   // Text grown while scrolled part of the way down: the bottom is still
   // reached.
   simtest::callMethod(t, "scrollToTag", {"5"});
   simtest::callMethod(t, "addText", {"more\nmore\nmore\n", "0"});
   simtest::callMethod(t, "forceReflow", {});
   simtest::callMethod(t, "scrollToBottom", {});
   frame();
   EXPECT_EQ(t->getHeight(), 24 * 20);
   EXPECT_EQ(t->getTop() + t->getHeight(), scroll->getContentPos().y + scroll->getContentExtent().y);
}

TEST_F(MLTextTest, EditingByKeys)
{
   Con::evalString("MLProfile.fontSize = 10;");
   GuiScrollCtrl* scroll = add<GuiScrollCtrl>(RectI(0, 0, 200, 100), "hScrollBar = \"alwaysOff\";");
   GuiMLTextEditCtrl* e = markup<GuiMLTextEditCtrl>("", 180, scroll, "deniedSound = ClickSound;");
   frame();
   // Never lower than its parent, even empty.
   EXPECT_GE(e->getHeight(), 100);
   click(5, 5);
   ASSERT_EQ(canvas->getFirstResponder(), e);

   type("ab<br>cd");
   frame();
   EXPECT_STREQ(e->getText(), "ab<br>cd");
   EXPECT_EQ(describe(e), "0+20: 0'ab'20 | 20+20: 0'cd'20");
   EXPECT_EQ(e->getCursorPosition(), 8);

   key(KEY_HOME);
   EXPECT_EQ(e->getCursorPosition(), 6);
   key(KEY_BACKSPACE);
   key(KEY_RETURN);
   EXPECT_STREQ(e->getText(), "ab<br\ncd");
   key(KEY_END);
   key(KEY_DELETE);   // at the end: nothing
   key(KEY_LEFT);
   key(KEY_DELETE);
   key(KEY_TAB);
   EXPECT_STREQ(e->getText(), "ab<br\nc\t");
   // A typed non-ASCII character goes in whole.
   key(KEY_SPACE, 0xE9);
   EXPECT_STREQ(e->getText(), "ab<br\nc\t\xC3\xA9");

   // Up and Down keep the column where the lines are long enough.
   e->setText("0123456789\nab\n0123456789\n0123456789", 35);
   e->setCursorPosition(7);
   frame();
   key(KEY_DOWN);
   EXPECT_EQ(e->getCursorPosition(), 13);   // end of "ab"
   key(KEY_DOWN);
   EXPECT_EQ(e->getCursorPosition(), 21);
   key(KEY_DOWN);
   key(KEY_UP);
   EXPECT_EQ(e->getCursorPosition(), 21);

   // Drag over three characters, type x: they are replaced.
   e->setText("abcdefgh", 8);
   frame();
   moveTo(25, 5);
   button(true);
   moveTo(55, 5);
   button(false);
   type("x");
   EXPECT_STREQ(e->getText(), "abxfgh");
   moveTo(5, 5);
   button(true);
   moveTo(35, 5);
   button(false);
   ctrl('x');
   EXPECT_STREQ(e->getText(), "fgh");
   char* clip = Platform::getClipboardText();
   EXPECT_STREQ(clip, "abx");
   V_FREE(clip);
   ctrl('v');
   EXPECT_STREQ(e->getText(), "abxfgh");
}

TEST_F(MLTextTest, AFullEditControlRefusesWithTheDeniedSound)
{
   GuiMLTextEditCtrl* e = markup<GuiMLTextEditCtrl>("", 180, nullptr, "maxChars = 5; deniedSound = ClickSound;");
   frame();
   click(5, 5);
   resetSounds();
   type("abcd");
   EXPECT_EQ(soundsPlayed(), soundOn ? 0 : -1);
   type("e");
   EXPECT_STREQ(e->getText(), "abcd");
   if (soundOn)
   {
      EXPECT_EQ(soundsPlayed(), 1);
   }

   e->setText("ab", 2);
   Platform::putClipboardText("xyz");
   ctrl('v');
   EXPECT_STREQ(e->getText(), "xyab");
   // A limit inside a character takes none of it.
   e->setText("ab", 2);
   Platform::putClipboardText("c\xC3\xA9");
   ctrl('v');
   EXPECT_STREQ(e->getText(), "cab");
}

TEST_F(MLTextTest, DrawsColoursBitmapsAndSelectionWhereTheLayoutPutsThem)
{
   GuiMLTextCtrl* t = markup("<bitmap:game/pic40><color:ff0000>aa<color:0000ff>bb\n<a:x>cc</a>", 200);
   frame();
   // Layout: the bitmap at 0..40 x 0..30; "aa" from x 40, "bb" from x 60;
   // glyph blocks 8 wide from x + 1, rows 5 to 14 of each 20-pixel line.
   EXPECT_EQ(describe(t), "0+20: 40'aa'20 60'bb'20 | 20+20: 40'cc'20");
   struct Probe
   {
      S32 x, y;
      ColorI colour;
   } probes[] = {
      {20, 15, ColorI(0, 255, 0)},  {45, 10, ColorI(255, 0, 0)}, {55, 10, ColorI(255, 0, 0)},
      {65, 10, ColorI(0, 0, 255)},  {75, 10, ColorI(0, 0, 255)}, {50, 10, ColorI(0, 0, 0)},
      {45, 30, ColorI(0, 0, 255)},  // the link's colour
      {45, 37, ColorI(0, 0, 255)},  // its underline, 2 below the baseline
      {100, 37, ColorI(0, 0, 0)},
   };
   for (const Probe& p : probes)
      EXPECT_TRUE(near(pixelAt(p.x, p.y), p.colour)) << p.x << "," << p.y << ": " << text(pixelAt(p.x, p.y));

   // A div line is drawn on the profile's fillColorHL; a selection fills
   // its part and draws the text in fontColorHL.
   GuiMLTextCtrl* d = markup("<div:1>ab\ncd", 200);
   t->setVisible(false);
   d->setCursorPosition(0);
   moveTo(15, 25);   // in "d"
   button(true);
   moveTo(5, 25);    // in "c": "c" is selected
   button(false);
   frame();
   EXPECT_TRUE(near(pixelAt(100, 10), ColorI(0, 0, 128))) << text(pixelAt(100, 10));
   EXPECT_TRUE(near(pixelAt(100, 30), ColorI(0, 0, 0))) << text(pixelAt(100, 30));
   EXPECT_TRUE(near(pixelAt(5, 30), ColorI(255, 255, 0))) << text(pixelAt(5, 30));
   EXPECT_TRUE(near(pixelAt(5, 37), ColorI(0, 0, 128))) << text(pixelAt(5, 37));
   EXPECT_TRUE(near(pixelAt(15, 30), ColorI(255, 255, 255))) << text(pixelAt(15, 30));

   // setAlpha halves the alpha of unselected text only.
   simtest::callMethod(d, "setAlpha", {"0.5"});
   frame();
   EXPECT_TRUE(near(pixelAt(15, 30), ColorI(128, 128, 128))) << text(pixelAt(15, 30));
   EXPECT_TRUE(near(pixelAt(5, 30), ColorI(255, 255, 0))) << text(pixelAt(5, 30));
}

namespace
{
   // Every face named "Many..." is the fixed-metric font at its size.
   PlatformFont* manyMarkupFaces(const UTF8* face, U32 size, U32 charSet)
   {
      if (face && std::strncmp(reinterpret_cast<const char*>(face), "Many", 4) == 0 && size)
         return new fixedfont::FixedMetricFont(size);
      return fixedfont::make(face, size, charSet);
   }
}

namespace
{
   // The fonts the resource manager holds built, in use or not.
   U32 builtMarkupFonts()
   {
      U32 count = 0;
      for (ResourceObject* obj = gResourceManager->firstObject(); obj; obj = obj->nextResource)
         count += obj->mInstance && dynamic_cast<GFont*>(obj->mInstance) ? 1 : 0;
      return count;
   }
}

// A status line showing message after message, each naming fonts of its
// own, holds only the fonts of its recent texts: the fonts of replaced texts
// and of deleted controls are let go past the cache's bound.
TEST_F(MLTextTest, FontsOfReplacedTextsAndDeletedControlsAreLetGo)
{
   PlatformFontFactory previous = setPlatformFontFactory(manyMarkupFaces);
   // The fonts of the current and the last text (32 each), the unused fonts
   // the cache keeps, and the profiles' own.
   const U32 bound = GFont::MaxUnusedFonts + 2 * 32 + 8;
   GuiMLTextCtrl* status = markup("", 600);
   ASSERT_TRUE(status);
   for (int message = 0; message < 12; message++)
   {
      std::string text;
      for (int k = 0; k < 32; k++)
         text += "<font:Many" + std::to_string(message) + "F" + std::to_string(k) + ":12>x";
      status->setText(text.c_str(), U32(text.size()));
      status->reflowText();
      ASSERT_LE(builtMarkupFonts(), bound) << message;
   }
   // A control made anew for each message.
   status->dispose();
   for (int message = 0; message < 12; message++)
   {
      std::string text;
      for (int k = 0; k < 32; k++)
         text += "<font:Many" + std::to_string(message) + "G" + std::to_string(k) + ":12>x";
      GuiMLTextCtrl* line = markup(text, 600);
      ASSERT_TRUE(line);
      line->dispose();
      ASSERT_LE(builtMarkupFonts(), bound) << message;
   }
   setPlatformFontFactory(previous);
}

TEST_F(MLTextTest, ATextOpensABoundedNumberOfFontsAndClampsShadows)
{
   PlatformFontFactory previous = setPlatformFontFactory(manyMarkupFaces);
   std::string many;
   for (int i = 0; i < 40; i++)
      many += "<font:Many" + std::to_string(i) + ":12>" + char('a' + i % 26);
   contest::CapturedOutput out;
   GuiMLTextCtrl* t = markup(many, 600);
   std::vector<const GFont*> fonts;
   for (const GuiMLTextCtrl::MLAtom* a = t->getLines()->atoms; a; a = a->next)
      fonts.push_back(a->style->font->font.get());
   ASSERT_EQ(fonts.size(), 40u);
   // The profile's font and 31 more; the tags after those keep the last.
   for (size_t i = 1; i < 31; i++)
      EXPECT_NE(fonts[i], fonts[i - 1]) << i;
   for (size_t i = 31; i < 40; i++)
      EXPECT_EQ(fonts[i], fonts[30]) << i;
   int warnings = 0;
   for (const contest::Message& m : out.messages())
      warnings += m.text.rfind("GuiMLTextCtrl - a text may open at most 32 fonts; the font 'Many31 12'", 0) == 0;
   EXPECT_EQ(warnings, 1);
   // A later layout (a resize) uses the same fonts within the same bound.
   out.clear();
   t->resize(Point2I(0, 0), Point2I(500, 100));
   t->reflowText();
   size_t i = 0;
   for (const GuiMLTextCtrl::MLAtom* a = t->getLines()->atoms; a; a = a->next, i++)
      EXPECT_EQ(a->style->font->font.get(), fonts[std::min<size_t>(i, 30)]) << i;
   EXPECT_EQ(i, 40u);

   // Shadow offsets past any window are clamped, and the text draws.
   GuiMLTextCtrl* s = markup("some words first <shadow:2147483647:-2147483648>shadowed text");
   const GuiMLTextCtrl::MLAtom* last = nullptr;
   for (const GuiMLTextCtrl::MLLine* line = s->getLines(); line; line = line->next)
      for (const GuiMLTextCtrl::MLAtom* a = line->atoms; a; a = a->next)
         last = a;
   ASSERT_TRUE(last);
   EXPECT_EQ(last->style->shadowOffset, Point2I(4096, -4096));
   frame();
   setPlatformFontFactory(previous);
}

// A picture the text names is looked for once, found or missing: a chat
// window lays its whole text out for each line it adds, and a text may name
// thousands of pictures. A missing one is looked for again once a file has
// been registered since; then it is found and placed.
TEST_F(MLTextTest, MissingPicturesAreLookedForOnceUntilAFileIsRegistered)
{
   auto searches = [](const contest::CapturedOutput& out) {
      int count = 0;
      for (const contest::Message& m : out.messages())
         count += m.text.rfind("Could not locate texture: ", 0) == 0;
      return count;
   };
   std::string line;
   for (int i = 0; i < 24; i++)
      line += "<bitmap:game/x>";
   line += "hi\n";
   contest::CapturedOutput out;
   GuiMLTextCtrl* chat = markup("", 200);
   std::string text;
   for (int i = 0; i < 50; i++)
   {
      text += line;
      chat->setText(text.c_str(), U32(text.size()));
      chat->reflowText();
   }
   EXPECT_EQ(searches(out), 1);
   EXPECT_EQ(chat->getPlacements(), nullptr);

   // Many names, each missing: one search each, whatever the text's length.
   out.clear();
   std::string names;
   for (int i = 0; i < 4000; i++)
      names += "<bitmap:game/m" + std::to_string(i % 2000) + ">";
   GuiMLTextCtrl* many = markup(names, 200);
   many->reflowText();
   EXPECT_EQ(searches(out), 2000);

   // The picture arrives and is registered: the next layout finds it.
   writePng("game/x.png", 8, 8, [](U32, U32) { return ColorI(0, 255, 0, 255); });
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   out.clear();
   chat->reflowText();
   EXPECT_EQ(searches(out), 0);
   ASSERT_NE(chat->getPlacements(), nullptr);
   EXPECT_EQ(chat->getPlacements()->width, 8);
}

// One line naming face after face, each a cache of many sheets: the sheets
// of all fonts share the bound of what one file may cost, so the faces past
// it are refused with a line and their text keeps the font before them.
TEST_F(MLTextTest, FacesPastTheBoundOfAllFontSheetsKeepTheFontBefore)
{
   // 1 M texels: room for 51 sheets in all; each face holds 24.
   Con::writeIntVariable("$pref::Bitmap::maxPixels", 1 << 20);
   std::string line;
   for (int i = 0; i < 8; i++)
   {
      fontcache::Spec spec = fontcache::glyphASheet(62, 24, 248);
      spec.face = "Big" + std::to_string(i);
      char path[256];
      GFont::cachePathOf(path, sizeof(path), "game/cache", spec.face.c_str(), 62, 0);
      testutil::writeFile(path, fontcache::write(spec));
      line += "<font:" + spec.face + ":62>" + char('a' + i);
   }
   contest::CapturedOutput out;
   GuiMLTextCtrl* t = markup(line, 600);
   std::vector<const GFont*> fonts;
   for (const GuiMLTextCtrl::MLAtom* a = t->getLines()->atoms; a; a = a->next)
      fonts.push_back(a->style->font->font.get());
   ASSERT_EQ(fonts.size(), 8u);
   EXPECT_STREQ(fonts[0]->getFace(), "Big0");
   EXPECT_STREQ(fonts[1]->getFace(), "Big1");
   for (size_t i = 2; i < 8; i++)
      EXPECT_EQ(fonts[i], fonts[1]) << i;
   EXPECT_LE(FontSheets::bytesHeld(), FontSheets::byteLimit());
   int refusals = 0;
   for (const contest::Message& m : out.messages())
      refusals += m.text.rfind("FontSheets - the font 'Big", 0) == 0;
   EXPECT_EQ(refusals, 6);
   frame();
   t->dispose();
   gResourceManager->purge();
   Con::writeVariable("$pref::Bitmap::maxPixels", "");
}
