// The world-limit tool in a level-builder window on an offscreen canvas,
// driven by real mouse input: the default box of an object without a
// limit, the refusal of one whose default box is empty too, drags of the
// box and its handles with the object's limit following, the tool's own
// history, one "World Limit Change" step per edit whose undo gives back
// mode, corners and callback flag, cancel, double clicks, the override
// protocol on acquire and release, and scripts deleting the object.
#include "levelBuilderViewToolsFixture.h"

#include "K2D/levelBuilder/levelBuilderWorldLimitTool.h"

using namespace lbtest;

namespace
{
   class WorldLimitToolTest : public ViewToolTest
   {
   protected:
      void SetUp() override
      {
         ViewToolTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         eval("LbEdit.setSnapToGrid(false);"
              "new LevelBuilderWorldLimitTool(CtLimit);"
              "LbEdit.addTool(LbProbe, true); LbEdit.addTool(CtLimit, false);");
         limit = dynamic_cast<LevelBuilderWorldLimitTool*>(Sim::findObject("CtLimit"));
         ASSERT_TRUE(limit);
         edit->setLastWindow(window);
         a = box("CtLimA", 49.0f, 36.5f, 51.0f, 38.5f);
         b = box("CtLimB", 9.0f, 9.0f, 11.0f, 11.0f);
      }

      void activate()
      {
         ASSERT_TRUE(edit->setActiveTool(limit));
      }
      void editA()
      {
         eval("CtLimit.editObject(CtLimA);");
         ASSERT_EQ(limit->getEditedObject(), a);
         settle();
      }
      std::string limitOf(const char* name) { return eval(std::string("return ") + name + ".getWorldLimit();"); }
      UndoManager* own() { return limit->getUndoManager(); }
      UndoManager* history() { return edit->getUndoManager(); }

      LevelBuilderWorldLimitTool* limit = nullptr;
      k2dSceneObject* a = nullptr;
      k2dSceneObject* b = nullptr;
   };
}

TEST_F(WorldLimitToolTest, AnEmptyLimitStartsAsTheDefaultBoxAndCancelPutsThatBack)
{
   EXPECT_EQ(eval("return CtLimit.getToolName();"), "World Limit Tool");
   activate();
   EXPECT_EQ(limitOf("CtLimA"), "OFF 0.000000 0.000000 0.000000 0.000000 false");
   editA();
   // 25 times the 2 x 2 object about its position.
   EXPECT_EQ(limitOf("CtLimA"), "OFF 25.000000 12.500000 75.000000 62.500000 false");
   EXPECT_EQ(limit->getBoxCentre(), Point2F(50.0f, 37.5f));
   EXPECT_EQ(limit->getBoxSize(), Point2F(50.0f, 50.0f));
   // The view: twice the box about its centre, widened to the window's 4:3.
   const k2dCameraState& view = window->getCurrentCamera();
   EXPECT_NEAR(view.areaHeight, 100.0f, 0.01f);
   EXPECT_NEAR(view.areaWidth, 400.0f / 3.0f, 0.01f);
   EXPECT_NEAR(view.areaX + view.areaWidth * 0.5f, 50.0f, 0.01f);

   // A drag moves the object's limit with every step.
   dragWorld(50.0f, 30.0f, 60.0f, 36.0f);
   EXPECT_NEAR(limit->getBoxCentre().x, 60.0f, 0.7f);
   EXPECT_NE(limitOf("CtLimA"), "OFF 25.000000 12.500000 75.000000 62.500000 false");
   EXPECT_EQ(own()->getUndoCount(), 1u);
   EXPECT_STREQ(own()->getNextUndoName(), "World Limit Change");

   // Cancel: the default corners again, nothing recorded, view back.
   eval("CtLimit.cancelEdit();");
   EXPECT_EQ(limitOf("CtLimA"), "OFF 25.000000 12.500000 75.000000 62.500000 false");
   EXPECT_EQ(limit->getEditedObject(), nullptr);
   EXPECT_EQ(own()->getUndoCount(), 0u);
   EXPECT_EQ(history()->getUndoCount(), 0u);
   settle();
   EXPECT_FLOAT_EQ(window->getCurrentCamera().areaWidth, 100.0f);
   EXPECT_FLOAT_EQ(window->getCurrentCamera().areaX, 0.0f);
}

TEST_F(WorldLimitToolTest, AnObjectWhoseDefaultLimitIsEmptyIsRefusedWithAWarning)
{
   activate();
   // The scene refuses the default box of an object in BOUNCE mode whose
   // 25-times box is over its size bound, and any box for a mode it does
   // not know. Neither hangs; both keep their limits.
   k2dSceneObject* huge = box("CtLimHuge", 0.0f, 0.0f, 500.0f, 500.0f);
   k2dSceneObject* odd = box("CtLimOdd", 5.0f, 5.0f, 7.0f, 7.0f);
   eval("CtLimHuge.WorldLimitMode = BOUNCE; CtLimOdd.WorldLimitMode = \"nonsense\";");
   ASSERT_EQ(odd->getWorldLimitMode(), 7);
   for (k2dSceneObject* object : {huge, odd})
   {
      SCOPED_TRACE(object->getName());
      const std::string before = limitOf(object->getIdString());
      EXPECT_NE(before.find(" 0.000000 0.000000 0.000000 0.000000 false"), std::string::npos) << before;
      contest::CapturedOutput out;
      eval(std::string("CtLimit.editObject(") + object->getIdString() + ");");
      EXPECT_EQ(limit->getEditedObject(), nullptr);
      EXPECT_FALSE(limit->isEditing());
      EXPECT_EQ(limitOf(object->getIdString()), before);
      bool warned = false;
      for (const std::string& text : out.texts())
         warned |= text.rfind("LevelBuilderWorldLimitTool::beginEdit - ", 0) == 0;
      EXPECT_TRUE(warned);
   }
   // Something that is no scene object: the warning, and a running edit goes on.
   editA();
   contest::CapturedOutput out;
   eval("CtLimit.editObject(LbEdit); CtLimit.editObject(\"nothing\");");
   EXPECT_TRUE(out.saw("Invalid object past to LevelBuilderWorldLimitTool::editObject"));
   EXPECT_EQ(limit->getEditedObject(), a);
}

TEST_F(WorldLimitToolTest, FinishingRecordsOneStepWhoseUndoGivesBackModeCornersAndFlag)
{
   activate();
   eval("CtLimA.setWorldLimit(CLAMP, \"30 20 70 60\", true);");
   const std::string before = limitOf("CtLimA");
   editA();
   EXPECT_EQ(limit->getBoxSize(), Point2F(40.0f, 40.0f));
   dragWorld(50.0f, 30.0f, 54.0f, 30.0f);
   dragWorld(50.0f, 30.0f, 50.0f, 34.0f);
   ASSERT_EQ(own()->getUndoCount(), 2u);
   const std::string dragged = limitOf("CtLimA");

   // The scene edit's undo goes to the own history: the box at once, the
   // object's limit at the next drag or at finish.
   eval("LbEdit.undo();");
   EXPECT_EQ(limitOf("CtLimA"), dragged);
   const Point2F undoneCentre = limit->getBoxCentre();
   EXPECT_NEAR(undoneCentre.y, 40.0f, 0.01f);
   EXPECT_GT(undoneCentre.x, 52.0f);

   eval("CtLimit.finishEdit();");
   const std::string finished = limitOf("CtLimA");
   EXPECT_NE(finished, dragged);
   EXPECT_EQ(finished.substr(0, 6), "CLAMP ");
   EXPECT_EQ(finished.substr(finished.size() - 5), " true");
   EXPECT_EQ(own()->getUndoCount(), 0u);
   ASSERT_EQ(history()->getUndoCount(), 1u);
   EXPECT_STREQ(history()->getNextUndoName(), "World Limit Change");

   // While the tool is active the scene edit's undo is the tool's own
   // (empty) history; with another tool it is the scene edit's.
   eval("LbEdit.undo();");
   EXPECT_EQ(limitOf("CtLimA"), finished);
   ASSERT_TRUE(edit->setActiveTool(tool));
   eval("LbEdit.undo();");
   EXPECT_EQ(limitOf("CtLimA"), before);
   eval("LbEdit.redo();");
   EXPECT_EQ(limitOf("CtLimA"), finished);

   // An edit that changes nothing records nothing, nor one whose drag was
   // undone.
   activate();
   editA();
   eval("CtLimit.finishEdit();");
   EXPECT_EQ(history()->getUndoCount(), 1u);
   editA();
   dragWorld(50.0f, 30.0f, 53.0f, 30.0f);
   eval("LbEdit.undo(); CtLimit.finishEdit();");
   EXPECT_EQ(limitOf("CtLimA"), finished);
   EXPECT_EQ(history()->getUndoCount(), 1u);

   // A mode the scene does not know edits as BOUNCE; undo gives the old
   // mode back as it was.
   eval("CtLimA.WorldLimitMode = \"nonsense\";");
   ASSERT_EQ(a->getWorldLimitMode(), 7);
   editA();
   dragWorld(50.0f, 30.0f, 52.0f, 30.0f);
   eval("CtLimit.finishEdit();");
   EXPECT_EQ(a->getWorldLimitMode(), S32(k2dSceneObject::WorldLimitBounce));
   ASSERT_TRUE(edit->setActiveTool(tool));
   eval("LbEdit.undo();");
   EXPECT_EQ(a->getWorldLimitMode(), 7);
}

TEST_F(WorldLimitToolTest, HandlesKeepTheAspectWithShiftAndGrowAboutTheCentreWithCtrl)
{
   struct Case
   {
      U8 modifiers;
      bool aboutCentre;
      bool aspectKept;
   };
   const Case cases[] = {
      {0, false, false},
      {SI_LSHIFT, false, true},
      {SI_LCTRL, true, false},
   };
   activate();
   for (const Case& c : cases)
   {
      SCOPED_TRACE(int(c.modifiers));
      eval("CtLimA.setWorldLimit(RIGID, \"30 20 70 50\");");
      editA();
      // The bottom-right handle, dragged 10 units right and 4 down.
      const Point2I corner = canvasOf(70.0f, 50.0f) - Point2I(1, 1);
      const Point2I to = canvasOf(80.0f, 54.0f) - Point2I(1, 1);
      dragCanvas(corner, to, c.modifiers);
      const Point2F centre = limit->getBoxCentre();
      const Point2F size = limit->getBoxSize();
      const Point2F release = worldOf(to);
      EXPECT_NEAR(centre.x + size.x * 0.5f, release.x, 0.01f);
      if (c.aboutCentre)
         EXPECT_EQ(centre, Point2F(50.0f, 35.0f));
      else
         EXPECT_NEAR(centre.x - size.x * 0.5f, 30.0f, 0.01f);
      if (c.aspectKept)
         EXPECT_NEAR(size.x / size.y, 40.0f / 30.0f, 0.01f);
      else
         EXPECT_NEAR(size.y, c.aboutCentre ? 2.0f * (release.y - 35.0f) : release.y - 20.0f, 0.01f);
      eval("CtLimit.cancelEdit();");
   }
}

TEST_F(WorldLimitToolTest, DoubleClicksAcquireAnObjectAndFinishOutsideTheBox)
{
   activate();
   // Nothing edited: a single click does nothing, a double click on an
   // object acquires it, which starts editing it.
   clickCanvas(at(50.0f, 37.5f));
   EXPECT_EQ(limit->getEditedObject(), nullptr);
   doubleClickCanvas(at(50.0f, 37.5f));
   ASSERT_EQ(limit->getEditedObject(), a);
   EXPECT_TRUE(edit->isAcquired(a));
   settle();
   // A double click inside the box keeps the edit; outside it finishes.
   doubleClickCanvas(canvasOf(40.0f, 30.0f));
   EXPECT_EQ(limit->getEditedObject(), a);
   doubleClickCanvas(canvasOf(0.0f, 0.0f));
   EXPECT_EQ(limit->getEditedObject(), nullptr);
}

TEST_F(WorldLimitToolTest, AsAnOverrideItFollowsAcquisitionAndGoesToTheLevelCameraAtTheEnd)
{
   eval("LbScene.cameraPosition = \"20 10\"; LbScene.cameraSize = \"40 30\";");
   ASSERT_TRUE(edit->setActiveTool(tool));
   ASSERT_TRUE(window->setToolOverride(limit));
   edit->acquireObject(a);
   EXPECT_EQ(limit->getEditedObject(), a);
   edit->acquireObject(b);
   EXPECT_EQ(limit->getEditedObject(), b);
   // Releasing the edited object edits the other acquired one.
   edit->clearAcquisition(b);
   EXPECT_EQ(limit->getEditedObject(), a);
   // Releasing the last: the level's camera.
   edit->clearAcquisition(a);
   EXPECT_EQ(limit->getEditedObject(), nullptr);
   settle();
   EXPECT_NEAR(window->getCurrentCamera().areaX, 0.0f, 0.01f);
   EXPECT_NEAR(window->getCurrentCamera().areaY, -5.0f, 0.01f);
   EXPECT_NEAR(window->getCurrentCamera().areaWidth, 40.0f, 0.01f);
   // Both objects got their default limits; nothing changed beyond them.
   EXPECT_EQ(history()->getUndoCount(), 0u);
   window->clearToolOverride();
}

TEST_F(WorldLimitToolTest, ScriptsDeletingTheObjectDuringAndAfterTheEdit)
{
   activate();
   editA();
   dragWorld(50.0f, 30.0f, 56.0f, 30.0f);
   eval("CtLimit.finishEdit();");
   settle();
   ASSERT_EQ(history()->getUndoCount(), 1u);
   // The recorded step goes with its object.
   eval("CtLimA.delete();");
   a = nullptr;
   EXPECT_EQ(history()->getUndoCount(), 0u);

   // The object deleted by the spatial notice of the first drag step: the
   // edit ends without a step and the view goes back.
   classCallbacks("CtLimitDelete", "function LevelBuilderSceneEdit::onObjectSpatialChanged(%this, %o) { %o.delete(); }");
   eval("CtLimit.editObject(CtLimB);");
   ASSERT_EQ(limit->getEditedObject(), b);
   settle();
   dragWorld(10.0f, 5.0f, 14.0f, 5.0f);
   EXPECT_EQ(Sim::findObject("CtLimB"), nullptr);
   b = nullptr;
   EXPECT_TRUE(limit->isEditing());
   eval("CtLimit.finishEdit();");
   EXPECT_FALSE(limit->isEditing());
   EXPECT_EQ(history()->getUndoCount(), 0u);
   settle();
   EXPECT_FLOAT_EQ(window->getCurrentCamera().areaWidth, 100.0f);

   // The tool deleted by the spatial notice of the edit its deactivation
   // finishes.
   k2dSceneObject* c = box("CtLimC", 40.0f, 30.0f, 42.0f, 32.0f);
   eval(std::string("CtLimit.editObject(") + c->getIdString() + ");");
   ASSERT_EQ(limit->getEditedObject(), c);
   classCallbacks("CtLimitDeleteTool", "function LevelBuilderSceneEdit::onObjectSpatialChanged(%this, %o) { CtLimit.delete(); }");
   ASSERT_TRUE(edit->setActiveTool(tool));
   EXPECT_EQ(Sim::findObject("CtLimit"), nullptr);
   EXPECT_EQ(limitOf("CtLimC"), "OFF 16.000000 6.000000 66.000000 56.000000 false");

   // The tool deleted while it edits.
   eval("new LevelBuilderWorldLimitTool(CtLimit); LbEdit.addTool(CtLimit); LbEdit.setActiveTool(CtLimit);"
        "CtLimit.editObject(CtLimC); CtLimit.delete(); LbEdit.undo();");
   EXPECT_EQ(Sim::findObject("CtLimit"), nullptr);
}
