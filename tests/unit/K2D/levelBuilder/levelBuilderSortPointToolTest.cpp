// The sort-point tool in a level-builder window on an offscreen canvas,
// driven by real mouse input: the mapping between the object's window
// rectangle and its -1..1 frame at the edges and just past them, the object
// shown upright while it is edited, one "Moved Sort Point" step per press,
// drag and release that moved the point, its undo, the handle drawn and the
// view following the object as an override, and scripts deleting the
// object.
#include "levelBuilderViewToolsFixture.h"

#include "K2D/levelBuilder/levelBuilderSortPointTool.h"

using namespace lbtest;

namespace
{
   class SortPointToolTest : public ViewToolTest
   {
   protected:
      void SetUp() override
      {
         ViewToolTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         classCallbacks("CtSortCallbacks",
                        "function LevelBuilderSceneEdit::onObjectChanged(%this, %o) { $ctChanged = $ctChanged @ %o.getName() @ \" \"; }");
         eval("$ctChanged = \"\"; new LevelBuilderSortPointTool(CtSort);"
              "LbEdit.addTool(LbProbe, true); LbEdit.addTool(CtSort, false);");
         sort = dynamic_cast<LevelBuilderSortPointTool*>(Sim::findObject("CtSort"));
         ASSERT_TRUE(sort);
         edit->setLastWindow(window);
         a = box("CtSortA", 40.0f, 30.0f, 60.0f, 40.0f);
         b = box("CtSortB", 10.0f, 10.0f, 20.0f, 20.0f);
      }

      void editObject(const char* name)
      {
         eval(std::string("CtSort.editObject(") + name + ");");
         settle();
      }
      // The canvas point at (dx, dy) from the top-left of the edited
      // object's window rectangle.
      Point2I fromCorner(S32 dx, S32 dy)
      {
         const RectI r = window->getObjectWindowRect(sort->getEditedObject());
         return window->localToScreen(r.point + Point2I(dx, dy));
      }
      RectI rect() { return window->getObjectWindowRect(sort->getEditedObject()); }
      Point2F sortPointOf(k2dSceneObject* object) { return object->getSortPoint(); }
      UndoManager* history() { return edit->getUndoManager(); }

      LevelBuilderSortPointTool* sort = nullptr;
      k2dSceneObject* a = nullptr;
      k2dSceneObject* b = nullptr;
   };
}

TEST_F(SortPointToolTest, PressesMapTheObjectRectangleEdgesToMinusOneAndOne)
{
   EXPECT_EQ(eval("return CtSort.getToolName();"), "Sort Point Tool");
   ASSERT_TRUE(edit->setActiveTool(sort));
   editObject("CtSortA");
   const RectI r = rect();
   ASSERT_GT(r.extent.x, 100);
   const S32 w = r.extent.x, h = r.extent.y;
   struct Case
   {
      S32 dx, dy;
      F32 x, y;
   };
   const Case cases[] = {
      {0, 0, -1.0f, -1.0f},
      {w, h, 1.0f, 1.0f},
      {w, 0, 1.0f, -1.0f},
      {w / 4, h / 2, F32(w / 4) / F32(w) * 2.0f - 1.0f, F32(h / 2) / F32(h) * 2.0f - 1.0f},
      // One pixel out: the centre.
      {w + 1, h / 2, 0.0f, 0.0f},
      {-1, 0, 0.0f, 0.0f},
      {0, h + 1, 0.0f, 0.0f},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
      a->setSortPoint(Point2F(0.5f, 0.5f));
      clickCanvas(fromCorner(c.dx, c.dy));
      EXPECT_FLOAT_EQ(sortPointOf(a).x, c.x);
      EXPECT_FLOAT_EQ(sortPointOf(a).y, c.y);
   }
   // Dragging past the rectangle (its right edge included) is ignored.
   a->setSortPoint(Point2F(0.0f, 0.0f));
   dragCanvas(fromCorner(0, 0), fromCorner(w + 1, 0), 0, 1);
   EXPECT_EQ(sortPointOf(a), Point2F(-1.0f, -1.0f));
   dragCanvas(fromCorner(0, 0), fromCorner(w, 0), 0, 1);
   EXPECT_EQ(sortPointOf(a), Point2F(-1.0f, -1.0f));
   dragCanvas(fromCorner(0, 0), fromCorner(w - 1, h - 1), 0, 1);
   EXPECT_FLOAT_EQ(sortPointOf(a).x, F32(w - 1) / F32(w) * 2.0f - 1.0f);
   EXPECT_FLOAT_EQ(sortPointOf(a).y, F32(h - 1) / F32(h) * 2.0f - 1.0f);
}

TEST_F(SortPointToolTest, EachMovingPressIsOneUndoableStepAndAStillOneLeavesNone)
{
   ASSERT_TRUE(edit->setActiveTool(sort));
   editObject("CtSortA");
   const RectI r = rect();
   clickCanvas(fromCorner(0, r.extent.y));
   EXPECT_EQ(sortPointOf(a), Point2F(-1.0f, 1.0f));
   ASSERT_EQ(history()->getUndoCount(), 1u);
   EXPECT_STREQ(history()->getNextUndoName(), "Moved Sort Point");
   // Pressing where the point already is: no step.
   clickCanvas(fromCorner(0, r.extent.y));
   EXPECT_EQ(history()->getUndoCount(), 1u);
   // A drag is one step.
   dragCanvas(fromCorner(r.extent.x / 2, 0), fromCorner(r.extent.x - 1, 0));
   EXPECT_EQ(history()->getUndoCount(), 2u);

   eval("LbEdit.undo();");
   EXPECT_EQ(sortPointOf(a), Point2F(-1.0f, 1.0f));
   eval("LbEdit.undo();");
   EXPECT_EQ(sortPointOf(a), Point2F(0.0f, 0.0f));
   eval("LbEdit.redo();");
   EXPECT_EQ(sortPointOf(a), Point2F(-1.0f, 1.0f));

   // Steps go with their object.
   eval("CtSort.finishEdit(); CtSortA.delete();");
   a = nullptr;
   EXPECT_EQ(history()->getUndoCount(), 0u);
   EXPECT_EQ(history()->getRedoCount(), 0u);
}

TEST_F(SortPointToolTest, TheObjectIsUprightWhileEditedAndGetsItsRotationBack)
{
   ASSERT_TRUE(edit->setActiveTool(sort));
   eval("CtSortA.setRotation(30); CtSortB.setRotation(-45);");
   const F32 rotationB = b->getRotation();
   editObject("CtSortA");
   // Upright, bounds and all; the view is about it.
   EXPECT_FLOAT_EQ(a->getRotation(), 0.0f);
   EXPECT_EQ(a->getWorldBoundingRect().extent, Point2F(20.0f, 10.0f));
   EXPECT_NEAR(window->getCurrentCamera().centre().x, 50.0f, 0.01f);
   EXPECT_NEAR(window->getCurrentCamera().centre().y, 35.0f, 0.01f);
   eval("CtSort.finishEdit();");
   EXPECT_FLOAT_EQ(a->getRotation(), 30.0f);
   EXPECT_EQ(eval("return $ctChanged;"), "CtSortA ");
   settle();
   EXPECT_FLOAT_EQ(window->getCurrentCamera().areaWidth, 100.0f);

   // A second object through editObject gives the first its rotation back.
   editObject("CtSortA");
   editObject("CtSortB");
   EXPECT_FLOAT_EQ(a->getRotation(), 30.0f);
   EXPECT_FLOAT_EQ(b->getRotation(), 0.0f);
   // Deactivation finishes the edit.
   ASSERT_TRUE(edit->setActiveTool(tool));
   EXPECT_FLOAT_EQ(b->getRotation(), rotationB);
   EXPECT_EQ(sort->getEditedObject(), nullptr);

   contest::CapturedOutput out;
   eval("CtSort.editObject(LbEdit);");
   EXPECT_TRUE(out.saw("Invalid object passed to LevelBuilderSortPointTool::editObject"));
}

TEST_F(SortPointToolTest, AsAnOverrideTheHandleIsDrawnAndTheViewFollowsTheObject)
{
   eval("LbEdit.setGridVisibility(0); LbEdit.setCameraVisibility(0); LbEdit.setGuidesVisibility(0);"
        "LbEdit.setFillColor(0, 0, 0);");
   ASSERT_TRUE(edit->setActiveTool(tool));
   ASSERT_TRUE(window->setToolOverride(sort));
   // Not editing: a double click on an object acquires it and edits it.
   doubleClickCanvas(at(15.0f, 15.0f));
   ASSERT_EQ(sort->getEditedObject(), b);
   settle();
   // The view follows the object once the move is over.
   b->setPosition(Point2F(30.0f, 15.0f));
   b->updateSpatialConfig(false);
   frame();
   EXPECT_NEAR(window->getCurrentCamera().centre().x, 30.0f, 0.01f);
   frame();
   // The handle: a 15-pixel blue square in a 17-pixel white outline at the
   // sort point (the centre).
   const RectI r = rect();
   const Point2I centre = window->localToScreen(r.point + Point2I(r.extent.x / 2, r.extent.y / 2));
   const ColorI fill = canvasPixel(centre.x, centre.y);
   EXPECT_EQ(fill.blue, 200);
   EXPECT_EQ(fill.red, 0);
   EXPECT_EQ(canvasPixel(centre.x + 7, centre.y), fill);
   EXPECT_EQ(canvasPixel(centre.x + 8, centre.y), ColorI(255, 255, 255));
   // The object's outline in white.
   const Point2I corner = window->localToScreen(r.point);
   EXPECT_EQ(canvasPixel(corner.x, corner.y + r.extent.y / 4), ColorI(255, 255, 255));
   EXPECT_TRUE(sort->onMouseMove(window, EditorEvent()));

   // Releasing it: the level camera.
   edit->clearAcquisition(b);
   EXPECT_EQ(sort->getEditedObject(), nullptr);
   settle();
   EXPECT_NEAR(window->getCurrentCamera().centre().x, 0.0f, 0.01f);
   EXPECT_FALSE(sort->onMouseMove(window, EditorEvent()));
   window->clearToolOverride();
}

TEST_F(SortPointToolTest, ScriptsDeletingTheObjectFromTheSpatialNotice)
{
   ASSERT_TRUE(edit->setActiveTool(sort));
   a->setRotation(10.0f);
   editObject("CtSortA");
   classCallbacks("CtSortDelete", "function LevelBuilderSceneEdit::onObjectSpatialChanged(%this, %o) { %o.delete(); }");
   dragCanvas(fromCorner(0, 0), fromCorner(10, 10));
   EXPECT_EQ(Sim::findObject("CtSortA"), nullptr);
   a = nullptr;
   EXPECT_EQ(history()->getUndoCount(), 0u);
   eval("CtSort.finishEdit();");
   settle();
   EXPECT_FLOAT_EQ(window->getCurrentCamera().areaWidth, 100.0f);
   EXPECT_EQ(eval("return $ctChanged;"), "");

   // The tool deleted by the change notice of the edit its deactivation
   // finishes; the object still gets its rotation back.
   b->setRotation(20.0f);
   editObject("CtSortB");
   classCallbacks("CtSortDeleteTool", "function LevelBuilderSceneEdit::onObjectChanged(%this, %o) { CtSort.delete(); }");
   ASSERT_TRUE(edit->setActiveTool(tool));
   EXPECT_EQ(Sim::findObject("CtSort"), nullptr);
   EXPECT_FLOAT_EQ(b->getRotation(), 20.0f);
}
