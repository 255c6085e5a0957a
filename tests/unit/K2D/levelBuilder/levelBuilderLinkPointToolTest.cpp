// The link-point tool in a level-builder window on an offscreen canvas,
// driven by mouse input: the camera on the unrotated object and back,
// link points added, dragged and removed as single steps whose undo and
// redo keep their ids, a link point a mounted object uses losing one use
// only, dismounting with the right button, double clicks, the window
// override's hand-over between acquired objects, the numbered handles read
// back from the frame, and scripts deleting the object mid-edit.
#include "levelBuilderFixture.h"

#include "K2D/levelBuilder/levelBuilderLinkPointActions.h"
#include "K2D/levelBuilder/levelBuilderLinkPointTool.h"
#include "K2D/levelBuilder/levelBuilderMountActions.h"

using namespace lbtest;

namespace
{
   class LinkPointToolTest : public LevelBuilderTest
   {
   protected:
      void SetUp() override
      {
         LevelBuilderTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         eval("new LevelBuilderLinkPointTool(LpLinkTool); LbEdit.addTool(LpLinkTool, true);");
         lt = dynamic_cast<LevelBuilderLinkPointTool*>(Sim::findObject("LpLinkTool"));
         ASSERT_TRUE(lt);
         history = edit->getUndoManager();
         // 38 x 28 about (50, 37.5): grown by one unit it is 40 x 30, the
         // window's shape, so the zoomed camera shows five pixels a unit and
         // the object's window rectangle is (5, 5) to (195, 145).
         linked = box("LpLinked", 31, 23.5f, 69, 51.5f);
      }

      void activate() { ASSERT_TRUE(edit->setActiveTool(lt)); }
      void editLinked()
      {
         ASSERT_NO_FATAL_FAILURE(activate());
         eval("LpLinkTool.editObject(LpLinked);");
         ASSERT_EQ(lt->getEditedObject(), linked);
         window->completeCameraMove();
      }
      // The canvas pixel nearest a box-space point of the edited object.
      static Point2I canvasOf(F32 a, F32 b)
      {
         return Point2I(10 + 5 + S32((a + 1) * 0.5f * 190 + 0.5f), 20 + 5 + S32((b + 1) * 0.5f * 140 + 0.5f));
      }
      void press(const Point2I& p, U16 code = KEY_BUTTON0, bool doubleClick = false)
      {
         moveTo(p);
         if (!doubleClick)
            Platform::advanceFrameClock(1000);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = code;
         e.modifiers = 0;
         e.action = SI_MAKE;
         canvas->dispatchInputEvent(&e);
         e.action = SI_BREAK;
         canvas->dispatchInputEvent(&e);
      }
      void dragCanvas(const Point2I& from, const Point2I& to, int steps = 3)
      {
         moveTo(from);
         button(KEY_BUTTON0, SI_MAKE);
         for (int i = 1; i <= steps; i++)
            moveTo(Point2I(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
         button(KEY_BUTTON0, SI_BREAK);
      }
      // "id:x,y" of every link point, in list order, offsets to 0.01.
      std::string links(k2dSceneObject* object) const
      {
         std::string text;
         char item[64];
         for (const k2dMountNode& node : object->mMountNodes)
         {
            std::snprintf(item, sizeof(item), "%s%d:%.2f,%.2f", text.empty() ? "" : " ", node.id, node.localOffset.x,
                          node.localOffset.y);
            text += item;
         }
         return text;
      }
      std::string lastStep() const { return history->getNextUndoName(); }

      LevelBuilderLinkPointTool* lt = nullptr;
      UndoManager* history = nullptr;
      k2dSceneObject* linked = nullptr;
   };
}

TEST_F(LinkPointToolTest, EditsShowTheObjectUnrotatedUnderAZoomedCamera)
{
   EXPECT_EQ(lt->getToolName(), std::string("Mount Tool"));
   EXPECT_EQ(lt->mHandleSize, 8);
   linked->setRotation(30);
   linked->updateSpatialConfig(true);
   k2dSceneObject* second = box("LpSecond", 80, 60, 84, 64);
   second->setRotation(45);
   window->setCurrentCameraZoom(1.5f);
   ASSERT_NO_FATAL_FAILURE(activate());
   eval("LpLinkTool.editObject(LpLinked);");
   EXPECT_EQ(linked->getRotation(), 0.0f);
   EXPECT_EQ(lt->getSavedRotation(), 30.0f);
   EXPECT_EQ(lt->getSavedCameraZoom(), 1.5f);
   EXPECT_TRUE(window->getIsCameraMoving());
   EXPECT_EQ(window->getTargetCamera().zoom, 1.0f);

   // Another edit without finishing the first leaves the first unrotated,
   // and keeps the camera the first edit showed.
   window->completeCameraMove();
   const Point2F firstView = window->getCurrentCameraPosition();
   eval("LpLinkTool.editObject(LpSecond);");
   EXPECT_EQ(linked->getRotation(), 0.0f);
   EXPECT_EQ(second->getRotation(), 0.0f);
   window->completeCameraMove();
   const RectF& box = second->getWorldBoundingRect();
   const Point2F centre = window->getCurrentCameraPosition();
   EXPECT_NEAR(centre.x, box.point.x + box.extent.x * 0.5f, 1e-3);
   EXPECT_NEAR(centre.y, box.point.y + box.extent.y * 0.5f, 1e-3);

   eval("LpLinkTool.finishEdit();");
   EXPECT_EQ(second->getRotation(), 45.0f);
   EXPECT_EQ(lt->getEditedObject(), nullptr);
   window->completeCameraMove();
   EXPECT_EQ(window->getCurrentCamera().zoom, 1.0f);
   EXPECT_NEAR(window->getCurrentCameraPosition().x, firstView.x, 1e-3);
   EXPECT_NEAR(window->getCurrentCameraPosition().y, firstView.y, 1e-3);
   eval("LpLinkTool.finishEdit();");   // nothing to finish

   contest::CapturedOutput out;
   eval("LpLinkTool.editObject(LbEdit); LpLinkTool.editObject(LpNothing);");
   EXPECT_EQ(out.texts(), std::vector<std::string>(2, "Invalid object passed to LevelBuilderLinkPointTool::editObject"));
}

TEST_F(LinkPointToolTest, ClicksDragsAndRightClicksAreStepsThatKeepLinkIds)
{
   ASSERT_NO_FATAL_FAILURE(editLinked());
   press(canvasOf(-0.6f, -0.5f));
   press(canvasOf(0.6f, -0.5f));
   press(canvasOf(0, 0.5f));
   EXPECT_EQ(links(linked), "1:-0.60,-0.50 2:0.60,-0.50 3:0.00,0.50");
   ASSERT_EQ(history->getUndoCount(), 3u);
   EXPECT_EQ(lastStep(), "Add Link Point");

   // A press on a handle (within 16 pixels) without a drag records nothing.
   Point2I handle = canvasOf(0.6f, -0.5f);
   press(Point2I(handle.x + 15, handle.y - 15));
   EXPECT_EQ(history->getUndoCount(), 3u);
   EXPECT_EQ(links(linked), "1:-0.60,-0.50 2:0.60,-0.50 3:0.00,0.50");

   // A drag is one step from the offset before the press to the one after.
   dragCanvas(handle, canvasOf(0.6f, 0.5f));
   EXPECT_EQ(links(linked), "1:-0.60,-0.50 2:0.60,0.50 3:0.00,0.50");
   ASSERT_EQ(history->getUndoCount(), 4u);
   auto* move = dynamic_cast<UndoLinkPointMoveAction*>(history->getUndoAction(3));
   ASSERT_TRUE(move);
   EXPECT_EQ(move->getActionName(), std::string("Move Link Point"));
   EXPECT_EQ(move->getLinkId(), 2);
   EXPECT_NEAR(move->getOldOffset().y, -0.5f, 0.01f);
   EXPECT_NEAR(move->getNewOffset().y, 0.5f, 0.01f);
   // Dragged out of the object the link point stays at its last inside place.
   dragCanvas(canvasOf(0.6f, 0.5f), Point2I(205, 168), 1);
   EXPECT_EQ(links(linked), "1:-0.60,-0.50 2:0.60,0.50 3:0.00,0.50");
   EXPECT_EQ(history->getUndoCount(), 4u);

   // Two removals, undone: ids 1 and 3 come back as 1 and 3 (the lowest
   // free id would have given 1 to the first one back).
   press(canvasOf(-0.6f, -0.5f), KEY_BUTTON0 + 1);
   press(canvasOf(0, 0.5f), KEY_BUTTON0 + 1);
   EXPECT_EQ(links(linked), "2:0.60,0.50");
   EXPECT_EQ(lastStep(), "Remove Link Point");
   edit->undo();
   EXPECT_EQ(links(linked), "2:0.60,0.50 3:0.00,0.50");
   edit->undo();
   EXPECT_EQ(links(linked), "2:0.60,0.50 3:0.00,0.50 1:-0.60,-0.50");
   edit->redo();
   edit->redo();
   EXPECT_EQ(links(linked), "2:0.60,0.50");
   edit->undo();
   edit->undo();
   edit->undo();   // the move
   EXPECT_EQ(links(linked), "2:0.60,-0.50 3:0.00,0.50 1:-0.60,-0.50");
   edit->undo();   // the third add
   edit->undo();   // the second add
   EXPECT_EQ(links(linked), "1:-0.60,-0.50");
   edit->redo();
   edit->redo();
   EXPECT_EQ(links(linked), "1:-0.60,-0.50 2:0.60,-0.50 3:0.00,0.50");
   // Nothing lands outside the object.
   const U32 steps = history->getUndoCount();
   press(Point2I(12, 168));
   EXPECT_EQ(history->getUndoCount(), steps);
   EXPECT_EQ(lt->getEditedObject(), linked);
}

TEST_F(LinkPointToolTest, MountedObjectsKeepTheirLinkPointAndDismountWithTheRightButton)
{
   k2dSceneObject* rider = box("LpRider", 80, 60, 84, 64);
   const S32 id = linked->addLinkPoint(k2dVector(0.5f, 0.5f));
   ASSERT_EQ(rider->mount(linked, id, 0.0f, false, false, false, false), id);
   ASSERT_EQ(linked->findMountNode(id)->useCount, 2u);
   ASSERT_NO_FATAL_FAILURE(editLinked());

   // The rider is far away: the right click removes one use only.
   press(canvasOf(0.5f, 0.5f), KEY_BUTTON0 + 1);
   ASSERT_TRUE(linked->findMountNode(id));
   EXPECT_EQ(linked->findMountNode(id)->useCount, 1u);
   EXPECT_EQ(rider->getMountParent(), linked);
   EXPECT_EQ(lastStep(), "Remove Link Point");
   edit->undo();
   EXPECT_EQ(linked->findMountNode(id)->useCount, 2u);

   // Over the object with the rider on top: the rider is dismounted.
   rider->setPosition(Point2F(40, 30));
   rider->updateSpatialConfig(true);
   // The window shows five pixels a unit now: the rider's centre on the canvas.
   press(Point2I(15 + 45, 25 + 32), KEY_BUTTON0 + 1);
   EXPECT_EQ(rider->getMountParent(), nullptr);
   EXPECT_EQ(lastStep(), "Dismount Object");
   EXPECT_EQ(rider->getPosition(), Point2F(50, 40));
   edit->undo();
   EXPECT_EQ(rider->getMountParent(), linked);
}

TEST_F(LinkPointToolTest, DoubleClicksEndAndStartEditsAndTheOverrideHandsOver)
{
   ASSERT_NO_FATAL_FAILURE(editLinked());
   press(Point2I(12, 168));
   press(Point2I(12, 168), KEY_BUTTON0, true);
   EXPECT_EQ(lt->getEditedObject(), nullptr);
   window->completeCameraMove();
   // A double click on an object acquires it, which starts its edit.
   press(at(50, 37));
   press(at(50, 37), KEY_BUTTON0, true);
   EXPECT_EQ(lt->getEditedObject(), linked);
   EXPECT_TRUE(edit->isAcquired(linked));
   edit->clearAcquisition(linked);
   EXPECT_EQ(lt->getEditedObject(), nullptr);

   // As the window's override: the next acquired object is edited when the
   // edited one is released, and the scene's start camera is shown when
   // none is left.
   edit->removeTool(lt);
   ASSERT_TRUE(edit->addTool(tool, true));
   ASSERT_TRUE(edit->setActiveTool(tool));
   ASSERT_TRUE(edit->addTool(lt, false));
   ASSERT_TRUE(window->setToolOverride(lt));
   k2dSceneObject* other = box("LpOther", 80, 60, 84, 64);
   edit->acquireObject(linked);
   EXPECT_EQ(lt->getEditedObject(), linked);
   edit->acquireObject(other);
   EXPECT_EQ(lt->getEditedObject(), other);
   edit->clearAcquisition(other);
   EXPECT_EQ(lt->getEditedObject(), linked);
   eval("LbScene.cameraPosition = \"10 20\"; LbScene.cameraSize = \"40 30\";");
   edit->clearAcquisition(linked);
   EXPECT_EQ(lt->getEditedObject(), nullptr);
   window->completeCameraMove();
   EXPECT_NEAR(window->getCurrentCameraPosition().x, 10, 1e-3);
   EXPECT_NEAR(window->getCurrentCameraPosition().y, 20, 1e-3);
   EXPECT_NEAR(window->getCurrentCamera().areaWidth, 40, 1e-3);
   window->clearToolOverride();
}

TEST_F(LinkPointToolTest, HandlesAreDrawnNumberedOverTheOutlinedObject)
{
   renderingAllowed = true;
   // The ids are written in the default profile's font.
   GuiControlProfile* profile = defaultProfile();
   profile->mFont = GFont::findOrCreate("Arial", 14, "game/cache", 0);
   ASSERT_TRUE(profile->getFont());
   linked->addLinkPoint(k2dVector(-0.5f, 0.5f));
   linked->addLinkPoint(k2dVector(3.0f, 0.0f));   // outside the box: at the canvas origin
   ASSERT_NO_FATAL_FAILURE(editLinked());
   frame();
   // (-0.5, 0.5): 47 and 105 pixels into the object's 190 x 140 rectangle.
   const Point2I h(15 + 47, 25 + 105);
   EXPECT_EQ(canvasPixel(h.x - 8, h.y), ColorI(255, 255, 255, 255));
   EXPECT_EQ(canvasPixel(h.x + 8, h.y + 3), ColorI(255, 255, 255, 255));
   // Its id, in the outline colour, over the handle's blue fill.
   int white = 0, blue = 0;
   for (S32 y = h.y - 6; y <= h.y + 6; y++)
      for (S32 x = h.x - 6; x <= h.x + 6; x++)
      {
         const ColorI c = canvasPixel(x, y);
         white += c.red > 200 && c.green > 200 && c.blue > 200;
         blue += c.red < 60 && c.green < 60 && c.blue > 150;
      }
   EXPECT_GT(white, 4);
   EXPECT_GT(blue, 60);
   // The object's outline.
   EXPECT_EQ(canvasPixel(15, 100), ColorI(255, 255, 255, 255));
   // The second handle stands at the canvas origin (outside the window).
   EXPECT_EQ(lt->findLinkPoint(window->screenToLocal(Point2I(2, 2))), 1);
   EXPECT_EQ(lt->findLinkPoint(window->screenToLocal(Point2I(h.x + 16, h.y + 16))), 0);
   EXPECT_EQ(lt->findLinkPoint(window->screenToLocal(Point2I(h.x + 17, h.y))), -1);
}

TEST_F(LinkPointToolTest, ScriptsDeletingTheObjectMidEdit)
{
   classCallbacks("LpDeleteCallbacks", "function LevelBuilderSceneEdit::onObjectChanged(%this, %id)"
                                       "{ if (%id == LpLinked.getId() && $lpDelete) LpLinked.delete(); }");
   ASSERT_NO_FATAL_FAILURE(editLinked());
   press(canvasOf(0, 0));
   ASSERT_EQ(history->getUndoCount(), 1u);
   // The add at the next press announces the change and the script deletes
   // the object: the open step is dropped and the recorded one leaves too.
   eval("$lpDelete = true;");
   moveTo(canvasOf(0.5f, 0.5f));
   button(KEY_BUTTON0, SI_MAKE);
   EXPECT_FALSE(Sim::findObject("LpLinked"));
   EXPECT_EQ(lt->getEditedObject(), nullptr);
   moveTo(canvasOf(0.6f, 0.5f));
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(history->getUndoCount(), 0u);
   eval("$lpDelete = false;");
}
