// Deleting an object that others refer to, then using those holders, as a game
// script would: each case builds a holder and what it refers to, uses them,
// deletes the referent, uses the holder again (frames drawn, clicks and keys
// through the canvas, scene frames, script calls) and reads the reference
// back. Under the sanitizer build any use of the deleted object fails.
#include "unit/K2D/k2dTestUtil.h"
#include "unit/gui/controls/controlsFixture.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneTicker.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   struct ReferentCase
   {
      const char* name;
      const char* setup;    // builds holder and referent under the content control
      const char* remove;   // deletes the referent
      const char* use;      // uses the holder; returns the reference as the holder reads it
      const char* reads;    // what use returns
      S32 clickX = -1, clickY = -1;   // a click there (and a letter typed) on every use
   };

   // Under the content control: a scene window on the scene RefScene.
   const char* const kScene =
      "new k2dSceneGraph(RefScene);"
      "Canvas.getContent().add(new k2dSceneWindow(RefWindow) { Position = \"0 60\"; Extent = \"100 60\"; });"
      "RefWindow.setSceneGraph(RefScene);";

   const ReferentCase kCases[] = {
      {"GuiProfileButtonSounds",
       "datablock AudioProfile(RefBeep) { filename = \"game/click.wav\"; description = ClickDesc; };"
       "new GuiControlProfile(RefButtonProfile) { soundButtonDown = RefBeep; soundButtonOver = RefBeep; };"
       "Canvas.getContent().add(new GuiButtonCtrl() { profile = RefButtonProfile; Position = \"10 10\"; "
       "Extent = \"50 20\"; text = \"b\"; });",
       "RefBeep.delete();", "return RefButtonProfile.soundButtonDown @ RefButtonProfile.soundButtonOver;", "", 20,
       15},
      {"AudioProfileDescription",
       "datablock AudioDescription(RefDesc) { volume = 1; };"
       "datablock AudioProfile(RefSound) { filename = \"game/click.wav\"; description = RefDesc; };"
       "alxPlay(RefSound);",
       "RefDesc.delete();", "return alxPlay(RefSound) SPC RefSound.description;", "0 "},
      {"AudioProfileSampleEnvironment",
       "datablock AudioSampleEnvironment(RefEnv) { room = -100; };"
       "datablock AudioDescription(RefLoopDesc) { volume = 1; isLooping = true; };"
       "datablock AudioProfile(RefLoop) { filename = \"game/click.wav\"; description = RefLoopDesc; "
       "environment = RefEnv; };"
       "$refHandle = alxPlay(RefLoop);",
       "RefEnv.delete();", "alxPlay(RefLoop); alxStop($refHandle); return RefLoop.environment;", ""},
      {"TextEditDeniedSound",
       "datablock AudioProfile(RefDenied) { filename = \"game/click.wav\"; description = ClickDesc; };"
       "new GuiControlProfile(RefNumbers) { numbersOnly = true; canKeyFocus = true; };"
       "Canvas.getContent().add(new GuiTextEditCtrl(RefEdit) { profile = RefNumbers; deniedSound = RefDenied; "
       "Position = \"10 10\"; Extent = \"80 20\"; });",
       "RefDenied.delete();", "return RefEdit.deniedSound;", "", 20, 15},
      {"ProfileForChildren",
       "new GuiControlProfile(RefChildren) { opaque = true; };"
       "new GuiControlProfile(RefPopupProfile) { profileForChildren = RefChildren; };"
       "Canvas.getContent().add(new GuiPopUpMenuCtrl(RefPopup) { profile = RefPopupProfile; Position = \"10 10\"; "
       "Extent = \"80 20\"; });"
       "RefPopup.add(\"one\", 1); RefPopup.add(\"two\", 2);",
       "RefChildren.delete();", "RefPopup.forceClose(); return RefPopupProfile.profileForChildren;", "", 20, 15},
      {"SceneGraphConfig",
       "datablock k2dSceneGraphDatablock(RefSceneConfig) { containerBinSize = 10; };"
       "new k2dSceneGraph(RefConfigured) { config = RefSceneConfig; };",
       "RefSceneConfig.delete();", "return RefConfigured.config;", ""},
      {"SceneGraphGlobalTileMap", kScene, "RefScene.getGlobalTileMap().delete();",
       "RefScene.setDebugOn(1); return RefScene.getGlobalTileMap();", "0"},
   };

   class DeletedReferentTest : public ctltest::ControlsTest, public ::testing::WithParamInterface<ReferentCase>
   {
   protected:
      // What a frame of the game does with the holders.
      void useHolders()
      {
         const ReferentCase& c = GetParam();
         for (SimObject* member : k2dSceneTicker::instance().getSceneGraphs())
            static_cast<k2dSceneGraph*>(member)->processFrame(0.05f);
         if (c.clickX >= 0)
         {
            click(c.clickX, c.clickY);
            type("a");
         }
         frame();
         frame();
      }
   };
}

TEST_P(DeletedReferentTest, HolderRunsOnWithoutIt)
{
   const ReferentCase& c = GetParam();
   Con::evalString("$pref::K2D::warnSceneOccupancy = false;");
   contest::CapturedOutput out;
   Con::evalString(c.setup);
   useHolders();
   Con::evalString(c.remove);
   useHolders();
   EXPECT_EQ(std::string(Con::evalString(c.use)), c.reads);
   useHolders();
}

INSTANTIATE_TEST_SUITE_P(Referents, DeletedReferentTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReferentCase>& info) { return std::string(info.param.name); });
