// Controls that draw from their profile's bitmap pieces, given another
// profile by script while awake and the old profile deleted: the next frames
// draw from the live profile, never from what the deleted one held.
#include "containersFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/containers/guiTabBookCtrl.h"
#include "gui/containers/guiWindowCtrl.h"
#include "gui/controls/guiBitmapBorderCtrl.h"

using namespace ctltest;

namespace
{
   // Pieces of the first profile are red, those of the second blue.
   bool profileSwapDrawnRed(const ColorI& c) { return c.red > 150 && c.blue < 50; }
   bool profileSwapDrawnBlue(const ColorI& c) { return c.blue > 150 && c.red < 50; }

   // 37 pieces of 16 x 16 in one row between magenta separators.
   void profileSwapStrip(const std::string& path, bool red)
   {
      writePng(path, 37 * 17, 18, [&](U32 x, U32 y) {
         if (y == 0 || y == 17 || x % 17 == 16)
            return ColorI(255, 0, 255, 255);
         const U8 n = U8(4 * (x / 17));
         return red ? ColorI(200, n, 0, 255) : ColorI(0, n, 200, 255);
      });
   }

   struct ProfileSwapCase
   {
      const char* className;
      const char* fields;
      const char* nextProfile;   // the profile the script moves the control to
      Point2I probe;             // a point drawn from the profile, in the control
   };

   class ProfileSwapTest : public containertest::ContainersTest
   {
   };
}

TEST_F(ProfileSwapTest, ControlsDrawFromTheLiveProfileAfterTheOldOneIsDeleted)
{
   profileSwapStrip("game/swapred.png", true);
   profileSwapStrip("game/swapblue.png", false);
   // A tab book asks whether its bitmap gave pieces at wake; the plain blue
   // profile has none, so the book then fills with its colour.
   Con::evalString("new GuiControlProfile(SwapBlueProfile : GuiDefaultProfile) { bitmap = \"game/swapblue\"; };"
                   "new GuiControlProfile(SwapPlainProfile : GuiDefaultProfile) { opaque = true;"
                   "   fillColor = \"0 0 220 255\"; };");
   const ProfileSwapCase cases[] = {
      {"GuiScrollCtrl", "hScrollBar = alwaysOff; vScrollBar = alwaysOn;", "SwapBlueProfile", Point2I(160 - 1 - 8, 1 + 8)},
      {"GuiWindowCtrl", "", "SwapBlueProfile", Point2I(3, 3)},
      {"GuiBitmapBorderCtrl", "", "SwapBlueProfile", Point2I(3, 3)},
      {"GuiTabBookCtrl", "", "SwapPlainProfile", Point2I(80, 60)},
   };
   for (const ProfileSwapCase& c : cases)
   {
      SCOPED_TRACE(c.className);
      Con::evalString("new GuiControlProfile(SwapRedProfile : GuiDefaultProfile) { bitmap = \"game/swapred\"; };");
      const std::string script = std::string("return new ") + c.className +
                                 "() { profile = SwapRedProfile; Position = \"0 0\"; Extent = \"160 120\"; " +
                                 c.fields + " };";
      GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(Con::evalString(script.c_str())));
      ASSERT_TRUE(control);
      content->addObject(control);
      if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(control))
         add<GuiControl>(RectI(0, 0, 100, 1000), "", scroll);
      ASSERT_TRUE(control->isAwake());
      frame();
      EXPECT_TRUE(profileSwapDrawnRed(pixelAt(c.probe.x, c.probe.y))) << text(pixelAt(c.probe.x, c.probe.y));

      // The game restyles the control and drops the old style.
      Con::evalString((std::to_string(control->getId()) + ".setProfile(" + c.nextProfile + ");"
                       "SwapRedProfile.delete();").c_str());
      for (int i = 0; i < 3; i++)
         frame();
      EXPECT_TRUE(profileSwapDrawnBlue(pixelAt(c.probe.x, c.probe.y))) << text(pixelAt(c.probe.x, c.probe.y));
      control->dispose();
   }
}

// At exit the object system stops and every profile goes with the root
// group while the canvas is still awake: that is no fault, and nothing is
// said of the controls left without a profile. A profile deleted while the
// game runs still says so.
TEST_F(ProfileSwapTest, ProfilesGoingAsTheObjectSystemStopsSayNothing)
{
   add<GuiControl>(RectI(0, 0, 50, 50));
   frame();
   {
      contest::CapturedOutput out;
      Con::evalString("new GuiControlProfile(SwapLastProfile) { };"
                      "$swapLast = new GuiControl() { profile = SwapLastProfile; };");
      GuiControl* last = dynamic_cast<GuiControl*>(Sim::findObject(Con::readVariable("$swapLast")));
      ASSERT_TRUE(last);
      content->addObject(last);
      Con::evalString("GuiDefaultProfile.delete(); SwapLastProfile.delete();");
      bool said = false;
      for (const contest::Message& m : out.messages())
         said = said || m.text.rfind("GuiControlProfile::onRemove - SwapLastProfile was the last profile left", 0) == 0;
      EXPECT_TRUE(said);
   }
   contest::CapturedOutput out;
   Sim::stopSim();
   for (const contest::Message& m : out.messages())
      EXPECT_EQ(m.text.find("GuiControlProfile::onRemove"), std::string::npos) << m.text;
}
