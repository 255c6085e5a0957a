// The camera tool in a level-builder window on an offscreen canvas, driven
// by real mouse input: the scene camera read from and written to the scene
// graph's fields, the zoomed-out view, drags of the rectangle and of its
// sizing handles (with ctrl and shift), each drag a step of the tool's own
// history, the one "Camera Change" step of a whole activation and its undo,
// the overlay read back, and scripts deleting the tool or the scene from
// their callbacks.
#include "levelBuilderViewToolsFixture.h"

#include "K2D/levelBuilder/levelBuilderCameraTool.h"

using namespace lbtest;

namespace
{
   class CameraToolTest : public ViewToolTest
   {
   protected:
      void SetUp() override
      {
         ViewToolTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         classCallbacks("CtCameraCallbacks",
                        "function LevelBuilderSceneEdit::setHistoryUndoManager(%this, %m) { $ctHistory = %m; }");
         eval("$ctLog = \"\"; $ctHistory = 0;"
              "function CtCam::onCameraChanged(%this, %p, %s) { $ctLog = $ctLog @ %p @ \"/\" @ %s @ \";\"; }"
              "LbScene.cameraPosition = \"50 37.5\"; LbScene.cameraSize = \"40 30\";"
              "LbEdit.setSnapToGrid(false);"
              "new LevelBuilderCameraTool(CtCam);"
              "LbEdit.addTool(LbProbe, true); LbEdit.addTool(CtCam, false);");
         cam = dynamic_cast<LevelBuilderCameraTool*>(Sim::findObject("CtCam"));
         ASSERT_TRUE(cam);
         edit->setLastWindow(window);
      }

      void activate()
      {
         ASSERT_TRUE(edit->setActiveTool(cam));
         settle();
      }
      void leave() { ASSERT_TRUE(edit->setActiveTool(tool)); }

      std::string field(const char* name) { return eval(std::string("return LbScene.") + name + ";"); }
      UndoManager* own() { return cam->getUndoManager(); }
      UndoManager* history() { return edit->getUndoManager(); }

      LevelBuilderCameraTool* cam = nullptr;
   };
}

TEST_F(CameraToolTest, StartsAs100By75AtTheOriginWithItsOwnRegisteredHistory)
{
   EXPECT_EQ(eval("return CtCam.getCameraSize();"), "100.000000 75.000000");
   EXPECT_EQ(eval("return CtCam.getCameraPosition();"), "0.000000 0.000000");
   EXPECT_EQ(eval("return CtCam.getToolName();"), "Camera Tool");
   // The setters take two units; fewer give (0, 0). No step, no callback.
   eval("CtCam.setCameraPosition(\"3 -4.5\"); CtCam.setCameraSize(\"7\");");
   EXPECT_EQ(eval("return CtCam.getCameraPosition() @ \"/\" @ CtCam.getCameraSize();"),
             "3.000000 -4.500000/0.000000 0.000000");
   EXPECT_EQ(eval("return $ctLog;"), "");

   // The own history is a script object; activation names it as the
   // scene edit's current history.
   UndoManager* manager = own();
   ASSERT_TRUE(manager->isProperlyAdded());
   EXPECT_TRUE(manager->getFlags() & SimObject::ModStaticFields);
   EXPECT_TRUE(manager->getFlags() & SimObject::ModDynamicFields);
   activate();
   EXPECT_EQ(eval("return $ctHistory;"), manager->getIdString());
   // Deleting the tool takes its history with it.
   const SimId managerId = manager->getId();
   eval("CtCam.delete();");
   EXPECT_EQ(Sim::findObject(managerId), nullptr);
}

TEST_F(CameraToolTest, ActivationReadsTheSceneCameraAndShowsItWithRoomAround)
{
   activate();
   EXPECT_EQ(eval("return CtCam.getCameraPosition() @ \"/\" @ CtCam.getCameraSize();"),
             "50.000000 37.500000/40.000000 30.000000");
   // Twice the camera's size about its centre, at zoom 1.
   const k2dCameraState& view = window->getCurrentCamera();
   EXPECT_FLOAT_EQ(view.areaX, 10.0f);
   EXPECT_FLOAT_EQ(view.areaY, 7.5f);
   EXPECT_FLOAT_EQ(view.areaWidth, 80.0f);
   EXPECT_FLOAT_EQ(view.areaHeight, 60.0f);
   EXPECT_FLOAT_EQ(view.zoom, 1.0f);

   // Leaving without a change records nothing; the fields are written as
   // "%f %f" texts and the view goes to the camera itself.
   leave();
   EXPECT_EQ(history()->getUndoCount(), 0u);
   EXPECT_EQ(field("cameraPosition"), "50.000000 37.500000");
   EXPECT_EQ(field("cameraSize"), "40.000000 30.000000");
   settle();
   EXPECT_FLOAT_EQ(window->getCurrentCamera().areaX, 30.0f);
   EXPECT_FLOAT_EQ(window->getCurrentCamera().areaWidth, 40.0f);

   // Only a field of exactly two units is taken.
   eval("LbScene.cameraPosition = \"1 2 3\"; LbScene.cameraSize = \"8\"; CtCam.setCameraPosition(\"5 6\");");
   activate();
   EXPECT_EQ(eval("return CtCam.getCameraPosition() @ \"/\" @ CtCam.getCameraSize();"),
             "5.000000 6.000000/40.000000 30.000000");
}

TEST_F(CameraToolTest, DragsAreStepsOfTheOwnHistoryAndLeavingRecordsOneCameraChange)
{
   activate();
   // Inside the rectangle: the camera follows the mouse.
   dragWorld(50.0f, 37.6f, 60.0f, 43.6f);
   const Point2F moved = pointOf(eval("return CtCam.getCameraPosition();"));
   EXPECT_NEAR(moved.x, 60.0f, 0.5f);
   EXPECT_NEAR(moved.y, 43.5f, 0.5f);
   EXPECT_EQ(eval("return CtCam.getCameraSize();"), "40.000000 30.000000");
   ASSERT_EQ(own()->getUndoCount(), 1u);
   EXPECT_STREQ(own()->getNextUndoName(), "Camera Change");
   EXPECT_EQ(history()->getUndoCount(), 0u);
   // Every drag step told script; the last with the final values.
   const std::string last =
      eval("return CtCam.getCameraPosition() @ \"/\" @ CtCam.getCameraSize() @ \";\";");
   const std::string log = eval("return $ctLog;");
   EXPECT_GE(std::count(log.begin(), log.end(), ';'), 4);
   EXPECT_EQ(log.substr(log.size() - last.size()), last);

   // Outside the rectangle and off its handles: nothing moves, no step.
   const std::string before = eval("return CtCam.getCameraPosition();");
   dragWorld(14.0f, 10.0f, 20.0f, 12.0f);
   EXPECT_EQ(eval("return CtCam.getCameraPosition();"), before);
   EXPECT_EQ(own()->getUndoCount(), 1u);

   // The scene edit's undo and redo go to the tool's own history.
   eval("$ctLog = \"\"; LbEdit.undo();");
   EXPECT_EQ(eval("return CtCam.getCameraPosition();"), "50.000000 37.500000");
   EXPECT_EQ(eval("return $ctLog;"), "50.000000 37.500000/40.000000 30.000000;");
   eval("LbEdit.redo();");
   EXPECT_EQ(eval("return CtCam.getCameraPosition();"), before);

   // Leaving writes the scene's fields and records one step.
   leave();
   EXPECT_EQ(field("cameraPosition"), before);
   EXPECT_EQ(own()->getUndoCount(), 0u);
   ASSERT_EQ(history()->getUndoCount(), 1u);
   EXPECT_STREQ(history()->getNextUndoName(), "Camera Change");
   // Its undo gives the fields back and tells the tool, whose own values
   // stay; redo puts the new ones back.
   eval("$ctLog = \"\"; LbEdit.undo();");
   EXPECT_EQ(field("cameraPosition"), "50.000000 37.500000");
   EXPECT_EQ(field("cameraSize"), "40.000000 30.000000");
   EXPECT_EQ(eval("return $ctLog;"), "50.000000 37.500000/40.000000 30.000000;");
   EXPECT_EQ(eval("return CtCam.getCameraPosition();"), before);
   eval("LbEdit.redo();");
   EXPECT_EQ(field("cameraPosition"), before);
}

TEST_F(CameraToolTest, SizingHandlesGrowAboutTheCentreKeepingTheAspectUnlessCtrlOrShift)
{
   struct Case
   {
      U8 modifiers;
      bool aboutCentre;
      bool aspectKept;
   };
   const Case cases[] = {
      {0, true, true},
      {SI_LCTRL, false, true},
      {SI_LSHIFT, true, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(int(c.modifiers));
      eval("CtCam.setCameraPosition(\"50 37.5\"); CtCam.setCameraSize(\"40 30\");");
      activate();
      // The bottom-right handle sits on the rectangle's last pixel; drag it
      // 10 units right and 4 down.
      const Point2I corner = canvasOf(70.0f, 52.5f) - Point2I(1, 1);
      const Point2I to = corner + Point2I(25, 10);
      dragCanvas(corner, to, c.modifiers);
      const Point2F p = pointOf(eval("return CtCam.getCameraPosition();"));
      const Point2F s = pointOf(eval("return CtCam.getCameraSize();"));
      const Point2F release = worldOf(to);
      EXPECT_NEAR(p.x + s.x * 0.5f, release.x, 0.01f);
      if (c.aboutCentre)
      {
         EXPECT_FLOAT_EQ(p.x, 50.0f);
         EXPECT_FLOAT_EQ(p.y, 37.5f);
      }
      else
         EXPECT_NEAR(p.x - s.x * 0.5f, 30.0f, 0.01f);   // the left edge held
      if (c.aspectKept)
         EXPECT_NEAR(s.x / s.y, 4.0f / 3.0f, 0.01f);
      else
         EXPECT_NEAR(s.y, 2.0f * (release.y - 37.5f), 0.01f);
      EXPECT_EQ(own()->getUndoCount(), 1u);
      leave();
      eval("LbEdit.undo();");
   }
}

TEST_F(CameraToolTest, OverlayFillsTheCameraAndDrawsItsHandles)
{
   eval("LbEdit.setGridVisibility(0); LbEdit.setCameraVisibility(0); LbEdit.setGuidesVisibility(0);"
        "LbEdit.setFillColor(0, 0, 0);");
   activate();
   frame();
   // The camera's window rectangle: (50, 37)-(150, 112) in the 80 x 60 view.
   const Point2I inside = canvasOf(40.0f, 45.0f);
   const Point2I outside = canvasOf(20.0f, 45.0f);
   // Fill (40, 40, 40) at alpha 150 over black.
   const ColorI fill = canvasPixel(inside.x, inside.y);
   EXPECT_NEAR(fill.red, 40 * 150 / 255, 2);
   EXPECT_EQ(fill.red, fill.blue);
   EXPECT_EQ(canvasPixel(outside.x, outside.y), ColorI(0, 0, 0));
   // A handle at the top-left corner: blue.
   const Point2I corner = canvasOf(30.0f, 22.5f);
   const ColorI handle = canvasPixel(corner.x + 1, corner.y + 1);
   EXPECT_GT(handle.blue, 150);
   EXPECT_LT(handle.red, 60);
   // Another tool: no overlay.
   leave();
   settle();
   frame();
   const Point2I again = canvasOf(40.0f, 45.0f);
   EXPECT_EQ(canvasPixel(again.x, again.y), ColorI(0, 0, 0));
}

TEST_F(CameraToolTest, ScriptsDeletingTheToolOrTheSceneFromCallbacks)
{
   // The tool deleted by its own callback in the middle of a drag.
   activate();
   eval("function CtCam::onCameraChanged(%this, %p, %s) { %this.delete(); }");
   dragWorld(50.0f, 37.6f, 55.0f, 40.0f);
   EXPECT_EQ(Sim::findObject("CtCam"), nullptr);
   EXPECT_EQ(edit->getActiveTool(), nullptr);
   eval("LbEdit.undo(); LbEdit.redo();");
   eval("function CtCam::onCameraChanged(%this, %p, %s) { $ctLog = $ctLog @ %p @ \"/\" @ %s @ \";\"; }");

   // A recorded step whose scene is gone does nothing.
   eval("new LevelBuilderCameraTool(CtCam); LbEdit.addTool(CtCam, false);");
   cam = dynamic_cast<LevelBuilderCameraTool*>(Sim::findObject("CtCam"));
   ASSERT_TRUE(cam);
   activate();
   eval("CtCam.setCameraPosition(\"1 1\");");
   leave();
   ASSERT_EQ(history()->getUndoCount(), 1u);
   eval("$ctLog = \"\";");
   eval("LbScene.delete();");
   graph = nullptr;
   eval("LbEdit.undo(); LbEdit.redo();");
   EXPECT_EQ(eval("return $ctLog;"), "");
}

TEST_F(CameraToolTest, ADragOfThousandsOfMovesIsOneStepEndingUnderTheMouse)
{
   activate();
   eval("$ctSteps = 0; function CtCam::onCameraChanged(%this, %p, %s) { $ctSteps++; }");
   // Back and forth, 3000 moves, then the release 15 pixels right of the
   // press.
   const Point2I start = canvasOf(50.0f, 37.6f);
   pressAt(start);
   for (int i = 1; i <= 3000; i++)
   {
      const int phase = i % 200;
      const int dx = phase < 100 ? phase : 200 - phase;
      moveWith(start + Point2I(dx, (i / 7) % 11 - 5), 0);
   }
   const Point2I end = start + Point2I(15, 0);
   releaseAt(end);
   EXPECT_GE(std::stoi(eval("return $ctSteps;")), 3000);
   EXPECT_EQ(own()->getUndoCount(), 1u);
   const Point2F p = pointOf(eval("return CtCam.getCameraPosition();"));
   const Point2F moved = worldOf(end) - worldOf(start);
   EXPECT_NEAR(p.x, 50.0f + moved.x, 0.01f);
   EXPECT_NEAR(p.y, 37.5f + moved.y, 0.01f);
   eval("function CtCam::onCameraChanged(%this, %p, %s) { $ctLog = $ctLog @ %p @ \"/\" @ %s @ \";\"; }");
}
