// Buttons driven by injected mouse and keys: the click road, toggle and
// radio behaviour, check boxes with three states, captions from language
// tables, bitmap-button looks, and the sounds of the profile.
#include "controlsFixture.h"

#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiBorderButton.h"
#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/controls/guiCheckBoxCtrl.h"
#include "gui/controls/guiIconButtonCtrl.h"
#include "gui/controls/guiToolboxButtonCtrl.h"
#include "i18n/langTable.h"

using namespace ctltest;

namespace
{
   // Fixture for button tests that counts from the script side: SetUp defines onClick callbacks
   // that raise $clicks, while $commands rises only where a test gives a button a command that
   // does so. Comparing the two tells the callback road from the command road.
   class ButtonTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         // A skipped base SetUp must end here too, before any script is evaluated.
         if (IsSkipped())
            return;
         // Counters restart at zero for each test. Only the GuiButtonCtrl callback stores the
         // control in $clickedBy; check boxes are merely counted.
         Con::evalString("$clicks = 0; $commands = 0;"
                         "function GuiButtonCtrl::onClick(%this) { $clicks++; $clickedBy = %this; }"
                         "function GuiCheckBoxCtrl::onClick(%this) { $clicks++; }");
      }
      int clicks() { return Con::readIntVariable("$clicks"); }
      int commands() { return Con::readIntVariable("$commands"); }
   };
}

TEST_F(ButtonTest, ReleaseActsOnlyOverTheButton)
{
   GuiButtonCtrl* b = add<GuiButtonCtrl>(RectI(10, 10, 60, 20), "command = \"$commands++;\";");
   // Press, drag out, release outside: nothing.
   moveTo(20, 20);
   button(true);
   EXPECT_TRUE(b->isPressed());
   // Leaving the button while the mouse is held clears the pressed look, so the release that
   // follows counts neither a click nor a command.
   moveTo(150, 100);
   EXPECT_FALSE(b->isPressed());
   button(false);
   EXPECT_EQ(clicks(), 0);
   EXPECT_EQ(commands(), 0);
   EXPECT_FALSE(b->isPressed());

   // Press, out and back in, release: once, and the callback first.
   frameNow() += 1000;
   moveTo(20, 20);
   button(true);
   moveTo(150, 100);
   // Coming back over the button with the mouse still held presses it again, so this release
   // counts once although the pointer left in between.
   moveTo(30, 25);
   EXPECT_TRUE(b->isPressed());
   button(false);
   EXPECT_EQ(clicks(), 1);
   EXPECT_EQ(commands(), 1);
   // Two separate reports of the same button: $clickedBy is filled by the onClick callback,
   // $ThisControl is what the command could have read.
   EXPECT_EQ(Con::readIntVariable("$clickedBy"), S32(b->getId()));
   EXPECT_EQ(Con::readIntVariable("$ThisControl"), S32(b->getId()));

   // performClick acts; not on an inactive button.
   simtest::callMethod(b, "performClick");
   EXPECT_EQ(commands(), 2);
   b->setActive(false);
   simtest::callMethod(b, "performClick");
   click(20, 20);
   // Both counts stand at 2, one from the mouse and one from the active performClick; the scripted
   // and the real click on the inactive button added nothing.
   EXPECT_EQ(commands(), 2);
   EXPECT_EQ(clicks(), 2);
}

TEST_F(ButtonTest, ToggleButtonWritesItsVariable)
{
   GuiButtonCtrl* b = add<GuiButtonCtrl>(RectI(10, 10, 60, 20), "buttonType = \"ToggleButton\"; variable = \"$toggled\";");
   click(20, 20);
   EXPECT_STREQ(Con::readVariable("$toggled"), "1");
   EXPECT_STREQ(b->getValue(), "1");
   click(20, 20);
   EXPECT_STREQ(Con::readVariable("$toggled"), "0");
   // setStateOn changes the state, not the variable; setValue both.
   simtest::callMethod(b, "setStateOn", {"1"});
   EXPECT_STREQ(b->getValue(), "1");
   EXPECT_STREQ(Con::readVariable("$toggled"), "0");
   b->setValue("1");
   EXPECT_STREQ(Con::readVariable("$toggled"), "1");
   // The state comes back from the variable at wake.
   Con::writeVariable("$toggled", "0");
   // The button is still on from setValue and the variable now says 0. Sleeping and waking makes
   // it read the variable, so the off state shows that the variable wins.
   b->sleep();
   b->awaken();
   EXPECT_FALSE(b->getStateOn());
}

TEST_F(ButtonTest, RadioGroupsAreExclusivePerParent)
{
   GuiControl* other = add<GuiControl>(RectI(0, 60, 200, 60));
   const char* radio = "buttonType = \"RadioButton\"; groupNum = 5;";
   GuiButtonCtrl* a = add<GuiButtonCtrl>(RectI(0, 0, 30, 20), radio);
   GuiButtonCtrl* b = add<GuiButtonCtrl>(RectI(40, 0, 30, 20), radio);
   GuiButtonCtrl* c = add<GuiButtonCtrl>(RectI(80, 0, 30, 20), radio);
   // Positions are relative to the parent, so this button lies at y 60 on screen and the clicks at
   // y 5 can't reach it.
   GuiButtonCtrl* elsewhere = add<GuiButtonCtrl>(RectI(0, 0, 30, 20), radio, other);
   GuiButtonCtrl* otherGroup = add<GuiButtonCtrl>(RectI(120, 0, 30, 20), "buttonType = \"RadioButton\"; groupNum = 6;");
   // Both outsiders are switched on before the clicks; a group reaching beyond its parent or its
   // number would turn them off and fail the checks below.
   elsewhere->setValue("1");
   otherGroup->setValue("1");
   click(5, 5);
   EXPECT_TRUE(a->getStateOn());
   click(45, 5);
   EXPECT_FALSE(a->getStateOn());
   EXPECT_TRUE(b->getStateOn());
   EXPECT_FALSE(c->getStateOn());
   EXPECT_TRUE(elsewhere->getStateOn());   // another parent
   EXPECT_TRUE(otherGroup->getStateOn());  // another group
   // setStateOn tells the group too.
   simtest::callMethod(c, "setStateOn", {"1"});
   EXPECT_FALSE(b->getStateOn());
   EXPECT_TRUE(c->getStateOn());
}

TEST_F(ButtonTest, CheckBoxCyclesThroughItsStates)
{
   GuiCheckBoxCtrl* two = add<GuiCheckBoxCtrl>(RectI(0, 0, 80, 20), "variable = \"$checked\"; command = \"$cmdCtl = $ThisControl;\";");
   click(5, 5);
   EXPECT_STREQ(two->getValue(), "1");
   EXPECT_STREQ(Con::readVariable("$checked"), "1");
   EXPECT_EQ(Con::readIntVariable("$cmdCtl"), S32(two->getId()));
   click(5, 5);
   EXPECT_STREQ(two->getValue(), "0");

   // Three states: off -> mixed -> on -> off -> mixed; the command runs
   // without $ThisControl.
   GuiCheckBoxCtrl* three =
      add<GuiCheckBoxCtrl>(RectI(0, 30, 80, 20), "useInactiveState = true; command = \"$threeCmd++; $cmdCtl = $ThisControl;\";");
   // The two-state box's command may have left an id behind. Clearing it means the empty $cmdCtl
   // checked below can only come from this box's command running without one.
   Con::writeVariable("$ThisControl", "");
   // One value per click from the off state, with -1 for mixed; the fourth click proves that the
   // cycle starts over.
   const char* expected[] = {"-1", "1", "0", "-1"};
   for (const char* value : expected)
   {
      click(5, 35);
      EXPECT_STREQ(three->getValue(), value);
   }
   EXPECT_EQ(Con::readIntVariable("$threeCmd"), 4);
   EXPECT_STREQ(Con::readVariable("$cmdCtl"), "");
   // Two clicks on the first box and four on this one; each ran the callback once, whatever state
   // it led to.
   EXPECT_EQ(clicks(), 6);
   simtest::callMethod(three, "setStateOn", {"true"});
   EXPECT_STREQ(three->getValue(), "1");
   // The script method takes the mixed state as -1 too, and a box put there reports itself as
   // inactive.
   simtest::callMethod(three, "setStateOn", {"-1"});
   EXPECT_STREQ(three->getValue(), "-1");
   EXPECT_FALSE(three->isActive());

   // Radio check boxes.
   GuiRadioCtrl* r1 = add<GuiRadioCtrl>(RectI(100, 0, 80, 20), "groupNum = 1;");
   GuiRadioCtrl* r2 = add<GuiRadioCtrl>(RectI(100, 30, 80, 20), "groupNum = 1;");
   // Both boxes share a parent and groupNum 1, so the second click must clear the first box.
   click(105, 5);
   click(105, 35);
   EXPECT_FALSE(r1->getStateOn());
   EXPECT_TRUE(r2->getStateOn());
}

TEST_F(ButtonTest, CaptionFromTheLanguageTable)
{
   // Builds the language file by hand: strings back to back, each led by one length byte and
   // without a terminator. The index is the position, so "Zwoelf" is stored as 6 and its letters
   // at index 12, after "s0" to "s11".
   std::string bytes;
   for (int i = 0; i <= 12; i++)
   {
      std::string s = i == 12 ? "Zwoelf" : "s" + std::to_string(i);
      // A single byte holds the length, so a test string has to stay below 256 characters.
      bytes.push_back(char(s.size()));
      bytes += s;
   }
   testutil::writeFile("game/de.lng", bytes);
   gResourceManager->setModPaths("game");
   // The button finds its table through the variable $I18N::mygame, whose last part matches the
   // langTableMod given below.
   Con::evalString("new LangTable(DeTable); DeTable.addLanguage(\"game/de.lng\", \"Deutsch\");"
                   "$I18N::mygame = DeTable.getId(); $capNum = 12;");
   GuiButtonCtrl* b = add<GuiButtonCtrl>(RectI(0, 0, 80, 20), "text = \"Plain\"; langTableMod = \"mygame\";");
   // setTextID gets the name of a variable, not a number. This one doesn't exist, so the plain
   // caption stays.
   simtest::callMethod(b, "setTextID", {"$notSet"});
   EXPECT_STREQ(b->getText(), "Plain");
   simtest::callMethod(b, "setTextID", {"$capNum"});
   EXPECT_EQ(simtest::callMethod(b, "getText"), "Zwoelf");
   // The table ends at index 12, so 40 finds no string and the caption keeps its last good text.
   Con::writeVariable("$capNum", "40");
   simtest::callMethod(b, "setTextID", {"$capNum"});
   EXPECT_STREQ(b->getText(), "Zwoelf");
}

TEST_F(ButtonTest, SoundsAndRightClicks)
{
   // Without working sound the counts below would mean nothing, so the test stops here.
   ASSERT_TRUE(soundOn);
   Con::evalString("new GuiControlProfile(SoundProfile : GuiDefaultProfile) { soundButtonDown = ClickSound;"
                   "   soundButtonOver = ClickSound; };"
                   "function GuiButtonCtrl::onRightClick(%this) { $right++; }");
   GuiButtonCtrl* b = add<GuiButtonCtrl>(RectI(10, 10, 60, 20), "profile = SoundProfile;");
   resetSounds();
   moveTo(20, 20);   // enter: the hover sound
   EXPECT_EQ(soundsPlayed(), 1);
   button(true);     // press: the down sound
   button(false);
   // One again, not two: the count covers the sounds since the previous reading, which here is the
   // press alone.
   EXPECT_EQ(soundsPlayed(), 1);
   // An inactive button plays nothing but still takes right clicks.
   b->setActive(false);
   // The pointer has to leave first, or the move back would not be an enter that could play the
   // hover sound.
   moveTo(150, 100);
   moveTo(20, 20);
   button(true);
   button(false);
   EXPECT_EQ(soundsPlayed(), 0);
   button(true, KEY_BUTTON0 + 1);
   button(false, KEY_BUTTON0 + 1);
   EXPECT_EQ(Con::readIntVariable("$right"), 1);
}

TEST_F(ButtonTest, BitmapButtonSuffixFallbacks)
{
   // Makes a pixel function that gives one colour everywhere; the colour is captured by value
   // because the function outlives the call.
   auto solid = [](ColorI c) { return [c](U32, U32) { return c; }; };
   Platform::makeDirectories("game/ui/");
   // The two sets differ in what they lack: b has a plain and a pressed image, c a normal and a
   // hover image. Each missing look must fall back to another.
   writePng("game/ui/b.png", 8, 8, solid(ColorI(255, 0, 0)));
   writePng("game/ui/b_d.png", 8, 8, solid(ColorI(0, 255, 0)));
   writePng("game/ui/c_n.png", 8, 8, solid(ColorI(0, 0, 255)));
   writePng("game/ui/c_h.png", 8, 8, solid(ColorI(255, 255, 0)));
   gResourceManager->setModPaths("game");

   GuiBitmapButtonCtrl* b = add<GuiBitmapButtonCtrl>(RectI(0, 0, 40, 20), "bitmap = \"game/ui/b\";");
   GuiBitmapButtonCtrl* c = add<GuiBitmapButtonCtrl>(RectI(50, 0, 40, 20), "bitmap = \"game/ui/c\";");
   // Looks are compared by texture entry, so equal means the same loaded texture and not just the
   // same colours.
   auto entry = [](const TextureRef& t) { return t.getEntry(); };
   ASSERT_TRUE(b->getTextureNormal());
   EXPECT_EQ(entry(b->getTextureHilight()), entry(b->getTextureNormal()));
   EXPECT_EQ(entry(b->getTextureInactive()), entry(b->getTextureNormal()));
   EXPECT_NE(entry(b->getTextureDepressed()), entry(b->getTextureNormal()));
   ASSERT_TRUE(c->getTextureNormal());
   EXPECT_NE(entry(c->getTextureHilight()), entry(c->getTextureNormal()));
   // Without a pressed image c falls back to its hover image, not to the normal one.
   EXPECT_EQ(entry(c->getTextureDepressed()), entry(c->getTextureHilight()));

   // On screen: normal, pressed under the mouse, highlighted.
   frame();
   EXPECT_TRUE(near(pixelAt(5, 5), ColorI(255, 0, 0))) << text(pixelAt(5, 5));
   EXPECT_TRUE(near(pixelAt(55, 5), ColorI(0, 0, 255)));
   moveTo(5, 5);
   button(true);
   frame();
   EXPECT_TRUE(near(pixelAt(5, 5), ColorI(0, 255, 0))) << text(pixelAt(5, 5));
   button(false);
   moveTo(55, 5);
   frame();
   EXPECT_TRUE(near(pixelAt(55, 5), ColorI(255, 255, 0))) << text(pixelAt(55, 5));

   // Made inactive, woken again: active.
   b->setActive(false);
   // Waking sets the button active again, so an inactive state does not last through a sleep.
   b->sleep();
   b->awaken();
   EXPECT_TRUE(b->isActive());
   // No bitmap: the plain look.
   simtest::callMethod(b, "setBitmap", {""});
   EXPECT_FALSE(b->getTextureNormal());
}

TEST_F(ButtonTest, ToolboxButtonsAreRadioButtons)
{
   // No buttonType is given, so the exclusive behaviour has to come from the class itself.
   GuiToolboxButtonCtrl* t1 = add<GuiToolboxButtonCtrl>(RectI(0, 0, 48, 48), "groupNum = 2;");
   GuiToolboxButtonCtrl* t2 = add<GuiToolboxButtonCtrl>(RectI(50, 0, 48, 48), "groupNum = 2;");
   click(10, 10);
   click(60, 10);
   EXPECT_FALSE(t1->getStateOn());
   EXPECT_TRUE(t2->getStateOn());
}

// The pressed and hover images every toolbox button starts with are the
// level editor's: a game without them hears nothing of it; an image a
// script names that is missing is reported.
TEST_F(ButtonTest, ToolboxButtonsAreQuietAboutTheirDefaultImages)
{
   // Capturing starts before the button exists, so messages from loading its images are caught as
   // well as those from the first frame.
   contest::CapturedOutput out;
   add<GuiToolboxButtonCtrl>(RectI(0, 0, 48, 48));
   frame();
   for (const contest::Message& m : out.messages())
      EXPECT_EQ(m.text.find("Could not locate texture"), std::string::npos) << m.text;
   // Added after the loop, so the message it causes can't upset the check on the defaults.
   add<GuiToolboxButtonCtrl>(RectI(50, 0, 48, 48), "hoverBitmap = \"game/noSuchHover\";");
   EXPECT_TRUE(out.saw("Could not locate texture: game/noSuchHover"));
}

TEST_F(ButtonTest, BorderButtonOutlines)
{
   Con::evalString("new GuiControlProfile(OutlineProfile : GuiDefaultProfile) { fontColorHL = \"0 255 0 255\"; };");
   add<GuiBorderButtonCtrl>(RectI(20, 20, 40, 30), "profile = OutlineProfile;");
   frame();
   // With the mouse elsewhere neither outline is drawn and the black background shows.
   EXPECT_TRUE(near(pixelAt(20, 20), ColorI(0, 0, 0)));
   EXPECT_TRUE(near(pixelAt(22, 22), ColorI(0, 0, 0)));
   moveTo(40, 35);
   frame();
   // The button's left edge is at x 20, so x 22 is two pixels in; y 30 lies halfway down the side,
   // clear of the corners.
   EXPECT_TRUE(near(pixelAt(22, 30), ColorI(0, 255, 0))) << text(pixelAt(22, 30));   // 2 pixels in
   EXPECT_TRUE(near(pixelAt(20, 30), ColorI(0, 0, 0)));
   button(true);
   frame();
   EXPECT_TRUE(near(pixelAt(20, 30), ColorI(0, 255, 0)));   // pressed: the outline
   EXPECT_TRUE(near(pixelAt(21, 30), ColorI(0, 255, 0)));   // and 1 pixel in
   button(false);
}

TEST_F(ButtonTest, BitmapArrayLookNeedsThirtySixPieces)
{
   // A row of one-pixel pieces, each followed by a separator column.
   for (U32 n : {35u, 36u})
   {
      std::string name = "game/pieces" + std::to_string(n);
      // Only the middle row's even columns hold pieces; all the rest is separator colour. For 35
      // pieces the image is 70 wide with pieces at x 0, 2 up to 68, and the red value x makes each
      // one different.
      writePng(name + ".png", 2 * n, 3, [](U32 x, U32 y) {
         return (y != 1 || x % 2 == 1) ? ColorI(255, 0, 255) : ColorI(U8(x), 100, 100);
      });
   }
   gResourceManager->setModPaths("game");
   Con::evalString("new GuiControlProfile(Pieces35 : GuiDefaultProfile) { border = 1; bitmap = \"game/pieces35\"; };"
                   "new GuiControlProfile(Pieces36 : GuiDefaultProfile) { border = 1; bitmap = \"game/pieces36\"; };");
   GuiButtonCtrl* plain = add<GuiButtonCtrl>(RectI(0, 0, 60, 20), "profile = Pieces35;");
   GuiButtonCtrl* themed = add<GuiButtonCtrl>(RectI(0, 30, 60, 20), "profile = Pieces36;");
   // Proves that the smaller image was loaded and cut into 35 pieces, so the plain look below is
   // due to the count and not to a missing bitmap.
   EXPECT_EQ(profile("Pieces35")->mBitmapArray.size(), 35u);
   EXPECT_FALSE(plain->hasBitmapArray());
   EXPECT_TRUE(themed->hasBitmapArray());
}
