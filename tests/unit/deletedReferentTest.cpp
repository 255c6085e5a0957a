// Deleting an object that others refer to, then using those holders, as a game
// script would: each case builds a holder and what it refers to, uses them,
// deletes the referent, uses the holder again (frames drawn, clicks and keys
// through the canvas, scene frames, script calls) and reads the reference
// back. Under the sanitizer build any use of the deleted object fails.
#include "unit/K2D/k2dTestUtil.h"
#include "unit/gui/controls/controlsFixture.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneTicker.h"
#include "audio/audio.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
   // Checks in two ways that holders keep working once what they refer to is deleted: a table of
   // scripted cases, run one by one through a parameterised test, and a seeded random churn over a
   // single scene. In both, the objects live in the script engine under names and globals; the C++
   // side feeds script text to Con::evalString and then steps the scenes, the sound sources and
   // the canvas itself. A case goes through setup, use, removal, use, reading back and a last use,
   // in that order, so that the holder has already worked with its referent when the referent
   // goes.
   struct ReferentCase
   {
      // Becomes the last part of the test's name, so it has to be unique in the table and made of
      // letters, digits or underscores, as googletest demands of parameter names.
      const char* name;
      // Run once. The objects are given names here, because the remove and use scripts are
      // evaluated separately and can reach them only by name or through a $global such as
      // $refHandle.
      const char* setup;    // builds holder and referent under the content control
      const char* remove;   // deletes the referent
      // Evaluated once, after the holder has already been through a round of use without its
      // referent. It has to end in a return, since the returned text is what gets compared. Some
      // of these scripts delete further objects, as CameraWindowOfObject does with RefObj.
      const char* use;      // uses the holder; returns the reference as the holder reads it
      // Compared as exact text, blanks included, so a reference that reads as nothing and one that
      // reads as 0 are different results.
      const char* reads;    // what use returns
      // Canvas coordinates. Only clickX is tested, so a row that leaves both out gets neither the
      // click nor the letter, and a row that wants them must give a clickX of 0 or more.
      S32 clickX = -1, clickY = -1;   // a click there (and a letter typed) on every use
   };

   // googletest finds this overload by the argument's type when it prints a parameter. Without it
   // a failing case would be shown as a dump of the struct's bytes.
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
   // For rows that need the bare scene. Rows that add to it use the macro itself, because only
   // string literals standing side by side are joined at compile time; a pointer such as this one
   // can't be.
   const char* const kScene = REF_SCENE;

   // A row's expected text follows from how its holder is read: a profile or datablock field whose
   // referent is gone gives empty text, while getMountedParent and getGlobalTileMap give 0. In
   // AudioProfileDescription alxPlay returns 0 without the description, SPC adds a blank and the
   // empty field adds nothing, so the text is a 0 and one trailing blank. StreamSampleEnvironment
   // joins two empty fields the same way and ends in two blanks. In LastProfileLeft the selection
   // is cleared before the deletion, so the 1 it reads can only come from a click made afterwards.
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
      {"ControlProfile",
       "new GuiControlProfile(GuiButtonProfile : GuiDefaultProfile) { opaque = true; };"
       "new GuiControlProfile(RefOwnProfile : GuiDefaultProfile) { fontSize = 16; };"
       "Canvas.getContent().add(new GuiButtonCtrl(RefButton) { profile = RefOwnProfile; "
       "tooltipprofile = RefOwnProfile; tooltip = \"tip\"; Position = \"10 10\"; Extent = \"50 20\"; text = \"b\"; });"
       "Canvas.getContent().add(new GuiTextCtrl(RefLabel) { profile = RefOwnProfile; Position = \"10 40\"; "
       "Extent = \"50 20\"; text = \"t\"; });",
       "RefOwnProfile.delete();",
       // the class profile where there is one, else the default (the tooltip,
       // shown on every use, then draws with the button's profile)
       "return RefButton.profile SPC RefLabel.profile;", "GuiButtonProfile GuiDefaultProfile", 20, 15},
      {"LastProfileLeft",
       // GuiDefaultProfile deleted while controls of several kinds draw with
       // it and no class profile exists: they keep its look and take input
       "Canvas.getContent().add(new GuiButtonCtrl(RefLastButton) { Position = \"10 10\"; Extent = \"50 20\"; "
       "text = \"b\"; });"
       "Canvas.getContent().add(new GuiTextEditCtrl(RefLastEdit) { Position = \"10 40\"; Extent = \"80 20\"; });"
       "Canvas.getContent().add(new GuiTextListCtrl(RefLastList) { Position = \"10 70\"; Extent = \"80 40\"; });"
       "RefLastList.addRow(1, \"one\");",
       "RefLastList.clearSelection(); GuiDefaultProfile.delete();",
       "return isObject(GuiDefaultProfile) SPC RefLastList.getSelectedId();",
       "0 1", 20, 75},
      {"PopUpControls",
       "new GuiControlProfile(RefMenuProfile : GuiDefaultProfile) { canKeyFocus = true; };"
       "Canvas.getContent().add(new GuiPopUpMenuCtrl(RefMenu) { profile = RefMenuProfile; Position = \"10 10\"; "
       "Extent = \"80 20\"; });"
       "RefMenu.add(\"one\", 1); RefMenu.add(\"two\", 2);",
       "Canvas.getObject(Canvas.getCount() - 1).delete();",   // the open pop-up's background, list and scroll
       "RefMenu.forceClose(); return Canvas.getCount();", "1", 20, 15},
      {"FocusedControl",
       "Canvas.getContent().add(new GuiControl(RefPanel) { Position = \"0 0\"; Extent = \"100 50\"; });"
       "new GuiControlProfile(RefFieldProfile : GuiDefaultProfile) { canKeyFocus = true; tab = true; };"
       "RefPanel.add(new GuiTextEditCtrl(RefField) { profile = RefFieldProfile; Position = \"10 10\"; "
       "Extent = \"80 20\"; });",
       "RefField.delete();", "return RefPanel.getCount();", "0", 20, 15},
      {"ObjectButtonPicture",
       REF_SCENE "Canvas.getContent().add(new guiK2DObjectCtrl(RefObjectButton) { Position = \"0 0\"; "
                 "Extent = \"40 40\"; }); RefObjectButton.setSceneObject(RefObj);",
       "RefObj.delete();", "return RefObjectButton.getSceneObject() @ \"|\" @ RefObjectButton.sceneObject;", "|",
       20, 20},
      {"CameraWindowOfObject", REF_SCENE "RefWindow.mount(RefObj);", "RefWindow.delete();",
       "RefObj.setPosition(\"5 5\"); RefObj.delete(); return isObject(RefWindow) SPC isObject(RefObj);", "0 0"},
      {"MountedChild",
       REF_SCENE "new k2dSceneObject(RefChild); RefScene.addToScene(RefChild);"
                 "RefChild.mount(RefObj, 0, 0, 0, true, true, false);",
       "RefChild.delete();", "RefObj.setPosition(\"5 5\"); RefObj.delete(); return isObject(RefObj);", "0"},
      {"GroupSceneGraph",
       REF_SCENE "new k2dSceneObjectGroup(RefGroup); RefScene.addToScene(RefGroup); RefGroup.add(RefObj);",
       "RefScene.delete();",
       "RefGroup.add(new k2dSceneObject(RefLate)); RefGroup.setPositionX(3); return RefGroup.getCount();", "1"},
      {"StreamSampleEnvironment",
       "datablock AudioSampleEnvironment(RefStreamEnv) { room = -100; };"
       "datablock AudioDescription(RefStreamDesc) { volume = 1; isStreaming = true; isLooping = true; };"
       "datablock AudioProfile(RefStream) { filename = \"game/click.wav\"; description = RefStreamDesc; "
       "environment = RefStreamEnv; };"
       "$refStream = alxPlay(RefStream);",
       "RefStreamEnv.delete(); RefStreamDesc.delete();",
       "alxStop($refStream); return alxPlay(RefStream) SPC RefStream.environment SPC RefStream.description;",
       "0  "},
   };
#undef REF_SCENE

   // Joins the controls fixture, which supplies click, type and frame, with the row under test,
   // which GetParam returns. Each row gets a fixture object of its own.
   class DeletedReferentTest : public ctltest::ControlsTest, public ::testing::WithParamInterface<ReferentCase>
   {
   protected:
      void SetUp() override
      {
         // Runs before the picture is written and before any script of the case, since both build
         // on what the base fixture prepares.
         ControlsTest::SetUp();
         // The picture that SpriteImageMap loads as game/tile, without the extension. Red is x *
         // 8, which ends at 248 for x = 31 and so still fits a byte over the full width of 32.
         ctltest::writePng("game/tile.png", 32, 32, [](U32 x, U32) { return ColorI(U8(x * 8), 40, 200, 255); });
      }

      // What a frame of the game does with the holders.
      void useHolders()
      {
         // The row is needed here only for its click; the scripts are run by the test body between
         // the calls.
         const ReferentCase& c = GetParam();
         // Steps each scene the ticker knows, so a scene that a row makes besides RefScene, such
         // as RefConfigured, is stepped as well. The cast is unchecked and relies on the ticker's
         // set holding scene graphs and nothing else. After a row has deleted its scene, that
         // scene has to be gone from this set.
         for (SimObject* member : k2dSceneTicker::instance().getSceneGraphs())
            static_cast<k2dSceneGraph*>(member)->processFrame(0.05f);
         // Called by hand so that sounds still playing are serviced after their datablocks are
         // gone. The rows with looping sounds depend on it: their source is still running when the
         // environment or description is deleted.
         updateSoundSources();
         if (c.clickX >= 0)
         {
            // In PopUpControls and ProfileForChildren this click lands on the menu, which spans 10
            // to 90 across and 10 to 30 down, at 20, 15. PopUpControls needs it before the removal
            // as well, as its remove script deletes the topmost canvas layer, which is there only
            // while the list is open.
            click(c.clickX, c.clickY);
            // The letter follows the click so that it reaches whatever the click gave the keyboard
            // to. For TextEditDeniedSound it has to be a letter, because a field with numbersOnly
            // refuses it and so turns to its denied sound.
            type("a");
         }
         // Two frames, so that whatever the first one changes in the controls is drawn once more
         // by the second.
         frame();
         frame();
      }
   };
}

// One row from start to end. The value check covers a single reading; the rounds of use around it
// have no expectations of their own and pass by running through.
TEST_P(DeletedReferentTest, HolderRunsOnWithoutIt)
{
   const ReferentCase& c = GetParam();
   // Set before the setup script creates a scene, so the setting holds for each scene step of the
   // case.
   Con::evalString("$pref::K2D::warnSceneOccupancy = false;");
   // Lives until the end of the body and therefore spans the setup, removal and use scripts along
   // with the frames between them.
   contest::CapturedOutput out;
   Con::evalString(c.setup);
   useHolders();
   // Nothing runs between the round of use before this and the one after it except the deletion,
   // so a difference in behaviour comes from the missing referent alone.
   Con::evalString(c.remove);
   useHolders();
   // The result is put into a std::string so that the texts are compared and not two pointers. The
   // round of use that follows matters because this script may itself have changed or deleted
   // more, as MountedChild does with RefObj.
   EXPECT_EQ(std::string(Con::evalString(c.use)), c.reads);
   useHolders();
}

// Names each run after its row, for example
// Referents/DeletedReferentTest.HolderRunsOnWithoutIt/CameraTarget, so one case can be picked with
// a test filter whatever its place in the table.
INSTANTIATE_TEST_SUITE_P(Referents, DeletedReferentTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReferentCase>& info) { return std::string(info.param.name); });

// A game that keeps making and deleting what its objects refer to: configs,
// image maps, mount parents and children, camera targets, groups, profiles and
// sounds, picked at random over thousands of scene steps with frames drawn.
namespace
{
   // Takes the controls fixture unchanged. It is a separate type so that the churn is a plain test
   // outside the parameterised suite, and it has to write its own game/tile.png.
   class DeletedReferentChurn : public ctltest::ControlsTest
   {
   };
}

TEST_F(DeletedReferentChurn, ThousandsOfStepsOfMakingAndDeleting)
{
   // Both channels stay in range, as 15 * 16 is 240.
   ctltest::writePng("game/tile.png", 16, 16, [](U32 x, U32 y) { return ColorI(U8(x * 16), U8(y * 16), 90, 255); });
   Con::evalString("$pref::K2D::warnSceneOccupancy = false;");
   contest::CapturedOutput out;
   // Each kind of referent has four names, such as ChurnMap0 to ChurnMap3, so deletions often hit
   // something in use and a holder may also be given a name that doesn't exist yet. churnRenew
   // deletes the old bearer of a name, then puts the name in place of # and evaluates the text.
   // The fixed seed makes the script's draws repeatable. churnObject returns 0 for an empty scene,
   // so its callers test the result, and case 6 also keeps an object from being mounted on itself.
   // Case 10 removes child 1, not 0, which spares the control at the front.
   Con::evalString(
      "new k2dSceneGraph(ChurnScene);"
      "Canvas.getContent().add(new k2dSceneWindow(ChurnWindow) { Position = \"0 0\"; Extent = \"200 100\"; });"
      "ChurnWindow.setSceneGraph(ChurnScene);"
      "setRandomSeed(11);"
      "function churnName(%kind) { return %kind @ getRandom(0, 3); }"
      "function churnRenew(%kind, %made) {"
      "   %name = churnName(%kind);"
      "   if (isObject(%name)) %name.delete();"
      "   eval(strreplace(%made, \"#\", %name));"
      "}"
      "function churnObject() {"
      "   %count = ChurnScene.getSceneObjectCount();"
      "   return %count ? getWord(ChurnScene.getSceneObjectList(), getRandom(0, %count - 1)) : 0;"
      "}"
      "function churnStep() {"
      "   switch (getRandom(0, 11)) {"
      "   case 0: churnRenew(\"ChurnConfig\", \"datablock k2dSceneObjectDatablock(#) { Layer = 2; };\");"
      "   case 1: churnRenew(\"ChurnMap\", \"datablock k2dImageMapDatablock(#) { imageName = \\\"game/tile\\\"; imageMode = FULL; };\");"
      "   case 2: churnRenew(\"ChurnProfile\", \"new GuiControlProfile(#) { opaque = true; };\");"
      "   case 3: churnRenew(\"ChurnDesc\", \"datablock AudioDescription(#) { volume = 0.5; isLooping = true; };\");"
      "   case 4: churnRenew(\"ChurnSound\", \"datablock AudioProfile(#) { filename = \\\"game/click.wav\\\"; description = \" @ churnName(\"ChurnDesc\") @ \"; };\");"
      "   case 5: %s = new k2dStaticSprite(); ChurnScene.addToScene(%s); %s.setSize(\"4 4\");"
      "      %s.setPosition(getRandom(-40, 40) SPC getRandom(-20, 20)); %s.setLinearVelocity(getRandom(-9, 9) SPC getRandom(-9, 9));"
      "      %s.setImageMap(churnName(\"ChurnMap\")); %s.setConfigDatablock(churnName(\"ChurnConfig\"));"
      "   case 6: %o = churnObject(); %p = churnObject(); if (%o && %p && %o != %p) %o.mount(%p, 0, 0, 0, true, true, getRandom(0, 1));"
      "   case 7: %o = churnObject(); if (%o) ChurnWindow.mount(%o);"
      "   case 8: %o = churnObject(); if (%o) %o.delete();"
      "   case 9: %g = new k2dSceneObjectGroup(); ChurnScene.addToScene(%g); %o = churnObject(); if (%o) %g.add(%o);"
      "      if (getRandom(0, 1) && isObject($churnGroup)) $churnGroup.delete(); $churnGroup = %g;"
      "   case 10: %c = new GuiButtonCtrl() { profile = churnName(\"ChurnProfile\"); Position = getRandom(0, 150) SPC getRandom(0, 80);"
      "      Extent = \"30 15\"; text = \"x\"; }; Canvas.getContent().add(%c);"
      "      if (Canvas.getContent().getCount() > 8) Canvas.getContent().getObject(1).delete();"
      "   case 11: $churnSound = alxPlay(churnName(\"ChurnSound\")); if (getRandom(0, 2) == 0) alxStop($churnSound);"
      "   }"
      "}");
   // With two picks a step this makes 6000 picks, shared among twelve kinds of action.
   for (int step = 0; step < 3000; step++)
   {
      // Two picks come before the scene is stepped, so a holder can be made and lose its referent
      // with no step in between.
      Con::evalString("churnStep(); churnStep();");
      // 3000 steps of 0.02 add up to 60 seconds of scene time, in which the moving sprites, mounts
      // and the window's camera are all updated.
      for (SimObject* member : k2dSceneTicker::instance().getSceneGraphs())
         static_cast<k2dSceneGraph*>(member)->processFrame(0.02f);
      updateSoundSources();
      // Drawing happens on steps 0, 25, 50 and so on up to 2975, 120 frames in all, so many
      // deletions fall between two frames.
      if (step % 25 == 0)
      {
         // The remainders are taken before the 5 is added, which keeps the point within the 200 by
         // 100 window. Step 200 gives 5 + 10 = 15 across and 5 + 20 = 25 down. As the point
         // wanders it meets buttons whose profile may have been deleted.
         click(5 + step % 190, 5 + step % 90);
         frame();
      }
   }
   // No churn action deletes the scene itself, so it must still be found by name. Getting this far
   // is the larger part of the test.
   EXPECT_TRUE(Sim::findObject("ChurnScene"));
}
