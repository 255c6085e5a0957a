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

#include <ostream>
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

   void PrintTo(const ReferentCase& c, std::ostream* out)
   {
      *out << c.name;
   }

   // Under the content control: a scene window on the scene RefScene, which
   // holds the object RefObj.
#define REF_SCENE                                                                                        \
   "new k2dSceneGraph(RefScene);"                                                                        \
   "Canvas.getContent().add(new k2dSceneWindow(RefWindow) { Position = \"0 60\"; Extent = \"100 60\"; });" \
   "RefWindow.setSceneGraph(RefScene);"                                                                  \
   "new k2dSceneObject(RefObj); RefScene.addToScene(RefObj); RefObj.setSize(\"10 10\");"
   const char* const kScene = REF_SCENE;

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
      {"SceneObjectConfig",
       REF_SCENE "datablock k2dSceneObjectDatablock(RefObjConfig) { Layer = 3; };"
                 "RefObj.setConfigDatablock(RefObjConfig);",
       "RefObjConfig.delete();", "RefObj.setLayer(4); return RefObj.getConfigDatablock();", ""},
      {"DefaultSceneObjectDatablock",
       REF_SCENE "datablock k2dSceneObjectDatablock(RefDefaults) { Layer = 2; };"
                 "datablock k2dSceneObjectDatablock(RefOther) { Layer = 5; };"
                 "setDefaultSceneObjectDatablock(RefDefaults);",
       "RefDefaults.delete();", "RefObj.setConfigDatablock(RefOther); return RefObj.getLayer();", "5"},
      {"CameraTarget",
       REF_SCENE "Canvas.getContent().add(new k2dSceneWindow(RefWindow2) { Position = \"100 60\"; "
                 "Extent = \"100 60\"; });"
                 "RefWindow2.setSceneGraph(RefScene); RefWindow.mount(RefObj); RefWindow2.mount(RefObj);",
       "RefObj.delete();", "RefWindow.dismount(); RefWindow2.dismount(); return RefWindow.getIsCameraMounted();",
       "0"},
      {"MountParent",
       REF_SCENE "new k2dSceneObject(RefChild); RefScene.addToScene(RefChild);"
                 "RefChild.mount(RefObj, 0, 0, 0, true, true, false);",
       "RefObj.delete();", "return RefChild.getMountedParent();", "0"},
      {"ShownSceneGraph", kScene, "RefScene.delete();", "return RefWindow.getSceneGraph();", ""},
      {"ObjectGroups",
       REF_SCENE "new k2dSceneObjectGroup(RefGroup); new k2dSceneObjectGroup(RefOuter);"
                 "RefScene.addToScene(RefOuter); RefOuter.add(RefGroup); RefGroup.add(RefObj);",
       "RefOuter.delete(); RefGroup.delete();", "RefScene.removeFromScene(RefObj); return isObject(RefObj);", "1"},
      {"AttachedGuiControl",
       REF_SCENE "Canvas.getContent().add(new GuiControl(RefLabel));"
                 "RefObj.attachGui(RefLabel, RefWindow, true);",
       "RefLabel.delete();", "return isObject(RefObj);", "1"},
      {"AttachedGuiWindow",
       REF_SCENE "Canvas.getContent().add(new GuiControl(RefLabel));"
                 "RefObj.attachGui(RefLabel, RefWindow, true);",
       "RefWindow.delete();", "return isObject(RefObj) SPC isObject(RefLabel);", "1 0"},   // the label was its child
      {"SpriteImageMap",
       REF_SCENE "datablock k2dImageMapDatablock(RefMap) { imageName = \"game/tile\"; imageMode = FULL; };"
                 "new k2dStaticSprite(RefSprite); RefScene.addToScene(RefSprite); RefSprite.setSize(\"20 20\");"
                 "RefSprite.setImageMap(RefMap);",
       "RefMap.delete();", "return RefSprite.getImageMap();", ""},
   };

   class DeletedReferentTest : public ctltest::ControlsTest, public ::testing::WithParamInterface<ReferentCase>
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         ctltest::writePng("game/tile.png", 32, 32, [](U32 x, U32) { return ColorI(U8(x * 8), 40, 200, 255); });
      }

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
