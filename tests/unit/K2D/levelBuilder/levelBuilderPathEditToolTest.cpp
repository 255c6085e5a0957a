// The path-edit tool in a level-builder window on an offscreen canvas,
// driven by real mouse input: where a click adds a node, moves snapped to
// the grid, tangent handles turning BEZIER nodes, right-click removal, each
// change one step of the scene edit's history, the tangent overlay read
// back, and scripts deleting the path in the middle of an edit.
#include "levelBuilderFixture.h"

#include "K2D/k2dPath.h"
#include "K2D/levelBuilder/levelBuilderPathEditTool.h"

using namespace lbtest;

namespace
{
   class PathEditToolTest : public LevelBuilderTest
   {
   protected:
      void SetUp() override
      {
         LevelBuilderTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         renderingAllowed = true;
         // Three nodes along y = 10.
         eval("new k2dPath(PathTPath) { scenegraph = LbScene; };"
              "PathTPath.addNode(\"10 10\"); PathTPath.addNode(\"20 10\"); PathTPath.addNode(\"30 10\");"
              "new LevelBuilderPathEditTool(PathTTool); LbEdit.addTool(PathTTool, true);"
              "LbEdit.setActiveTool(PathTTool); PathTTool.editObject(PathTPath);");
         path = dynamic_cast<k2dPath*>(Sim::findObject("PathTPath"));
         pathTool = dynamic_cast<LevelBuilderPathEditTool*>(Sim::findObject("PathTTool"));
         ASSERT_TRUE(path && pathTool);
         ASSERT_EQ(pathTool->getEditPath(), path);
         history = edit->getUndoManager();
      }

      void click(F32 x, F32 y, U16 code = KEY_BUTTON0)
      {
         moveTo(at(x, y));
         button(code, SI_MAKE);
         button(code, SI_BREAK);
      }
      std::string nodes()
      {
         std::string s;
         char b[64];
         for (S32 i = 0; i < path->getNodeCount(); i++)
         {
            const k2dPathNode& n = path->getNode(i);
            std::snprintf(b, sizeof(b), "%s%g %g", i ? ", " : "", n.x, n.y);
            s += b;
         }
         return s;
      }

      k2dPath* path = nullptr;
      LevelBuilderPathEditTool* pathTool = nullptr;
      UndoManager* history = nullptr;
   };
}

TEST_F(PathEditToolTest, AClickAddsTheNodeBetweenTheTwoNodesItLiesBetween)
{
   // Relative to the nodes: (15, 1) -> 2, (5, -1) -> 1, (5, 1) -> 3 (the tie
   // keeps node 0, whose previous node wraps to the last), (25, 0) -> 2,
   // (25, 1) -> 0.
   struct Case
   {
      F32 x, y;
      S32 index;
   };
   const Case cases[] = {{25, 11, 2}, {15, 9, 1}, {15, 11, 3}, {35, 10, 2}, {35, 11, 0}};
   const std::string start = nodes();
   for (const Case& c : cases)
   {
      click(c.x, c.y);
      ASSERT_EQ(path->getNodeCount(), 4) << c.x << " " << c.y;
      const k2dPathNode& added = path->getNode(c.index);
      EXPECT_NEAR(added.x, c.x, 0.01f) << c.x << " " << c.y << ": " << nodes();
      EXPECT_NEAR(added.y, c.y, 0.01f) << c.x << " " << c.y << ": " << nodes();
      EXPECT_EQ(added.weight, 10.0f);
      EXPECT_EQ(added.rotation, 0.0f);
      EXPECT_EQ(history->getNextUndoName(), std::string("Add Path Node"));
      const std::string withNode = nodes();
      eval("LbEdit.undo();");
      EXPECT_EQ(nodes(), start);
      eval("LbEdit.redo();");
      EXPECT_EQ(nodes(), withNode);
      eval("LbEdit.undo();");
   }
   EXPECT_EQ(history->getUndoCount(), 0u);

   // A path without nodes takes the first one, and its undo removes it.
   eval("PathTPath.clear();");
   contest::CapturedOutput out;
   click(50, 40);
   ASSERT_EQ(path->getNodeCount(), 1);
   eval("LbEdit.undo();");
   EXPECT_EQ(path->getNodeCount(), 0);
   EXPECT_TRUE(out.saw("k2dPath has no nodes. Detaching all objects."));
   // The geometry itself: ties keep the earlier node.
   eval("PathTPath.addNode(\"0 0\"); PathTPath.addNode(\"10 0\");");
   EXPECT_EQ(pathTool->nearestNode(Point2F(5, 3)), 0);
   EXPECT_EQ(pathTool->hitNode(Point2F(11.9f, 1.9f)), 1);
   EXPECT_EQ(pathTool->hitNode(Point2F(12.0f, 0.0f)), -1);
}

TEST_F(PathEditToolTest, DraggingANodeIsOneSnappedMoveStep)
{
   // A press and release on a node without a move records nothing.
   click(20, 10);
   EXPECT_EQ(path->getNodeCount(), 3);
   EXPECT_EQ(history->getUndoCount(), 0u);

   // x ends 0.5 from a grid line (snapped), y 2 away (kept).
   drag(20, 10, 24.6f, 13.0f);
   EXPECT_EQ(nodes(), "10 10, 25 13, 30 10");
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_EQ(history->getNextUndoName(), std::string("Move Path Node"));
   // The curve lengths of the moved node's segments are up to date.
   for (S32 i = 0; i < path->getNodeCount(); i++)
   {
      const F32 bezier = path->getNode(i).bezierLength, catmull = path->getNode(i).catmullLength;
      path->calculateBezierLength(i);
      path->calculateCatmullLength(i);
      EXPECT_EQ(path->getNode(i).bezierLength, bezier) << i;
      EXPECT_EQ(path->getNode(i).catmullLength, catmull) << i;
   }
   eval("LbEdit.undo();");
   EXPECT_EQ(nodes(), "10 10, 20 10, 30 10");
   eval("LbEdit.redo();");
   EXPECT_EQ(nodes(), "10 10, 25 13, 30 10");

   // A move step whose node went (removed outside the history) does nothing.
   eval("LbEdit.undo(); PathTPath.removeNode(2); PathTPath.removeNode(1);");
   eval("LbEdit.redo();");
   EXPECT_EQ(nodes(), "10 10");

   // Finishing fits the path's box to its nodes and ends the edit.
   eval("PathTPath.addNode(\"30 30\"); PathTTool.finishEdit();");
   EXPECT_FALSE(pathTool->getEditPath());
   EXPECT_EQ(path->getPosition().x, 20.0f);
   EXPECT_EQ(path->getSize().y, 20.0f);
}

TEST_F(PathEditToolTest, TangentHandlesTurnBezierNodesOnly)
{
   // LINEAR: a click at a node's tangent end (5 units above it) is no handle
   // and no node: it adds a node.
   click(20, 5);
   EXPECT_EQ(path->getNodeCount(), 4);
   eval("LbEdit.undo();");

   // BEZIER: the end follows the mouse; the node turns and its weight is
   // twice the distance; one step holds both.
   eval("PathTPath.setPathType(BEZIER);");
   drag(20, 5, 28, 10);
   EXPECT_EQ(path->getNodeCount(), 3);
   const k2dPathNode& node = path->getNode(1);
   EXPECT_NEAR(node.rotation, 90.0f, 0.01f);
   EXPECT_NEAR(node.weight, 16.0f, 0.01f);
   Point2F behind, ahead;
   LevelBuilderPathEditTool::tangentHandles(node, behind, ahead);
   EXPECT_NEAR(ahead.x, 28.0f, 0.01f);
   EXPECT_NEAR(ahead.y, 10.0f, 0.01f);
   EXPECT_EQ(history->getUndoCount(), 1u);
   EXPECT_EQ(history->getNextUndoName(), std::string("Rotate Path Node"));
   eval("LbEdit.undo();");
   EXPECT_EQ(path->getNode(1).rotation, 0.0f);
   EXPECT_EQ(path->getNode(1).weight, 10.0f);
   eval("LbEdit.redo();");
   EXPECT_NEAR(path->getNode(1).weight, 16.0f, 0.01f);

   // The end behind the node (below it) is grabbed too; a press without a
   // move records nothing.
   eval("LbEdit.undo();");
   click(20, 15);
   EXPECT_EQ(history->getRedoCount(), 1u);
   const std::pair<Point2F, S32> hits[] = {
      {Point2F(20, 15), -1}, {Point2F(20, 5), 1}, {Point2F(22.9f, 5), 1}, {Point2F(23.1f, 5), 0}, {Point2F(20, 10), 0}};
   for (const auto& h : hits)
      EXPECT_EQ(LevelBuilderPathEditTool::hitTangentHandle(path->getNode(1), h.first), h.second)
         << h.first.x << " " << h.first.y;
}

TEST_F(PathEditToolTest, ARightClickRemovesANodeAsOneStep)
{
   eval("PathTPath.setPathType(BEZIER);");
   path->getNode(1).rotation = 30.0f;
   path->getNode(1).weight = 6.0f;
   click(50, 50, U16(KEY_BUTTON0 + 1));
   EXPECT_EQ(path->getNodeCount(), 3);
   EXPECT_EQ(history->getUndoCount(), 0u);

   click(20, 10, U16(KEY_BUTTON0 + 1));
   EXPECT_EQ(nodes(), "10 10, 30 10");
   EXPECT_EQ(history->getNextUndoName(), std::string("Remove Path Node"));
   eval("LbEdit.undo();");
   EXPECT_EQ(nodes(), "10 10, 20 10, 30 10");
   EXPECT_EQ(path->getNode(1).rotation, 30.0f);
   EXPECT_EQ(path->getNode(1).weight, 6.0f);
   eval("LbEdit.redo();");
   EXPECT_EQ(nodes(), "10 10, 30 10");
}

TEST_F(PathEditToolTest, TheOverlayShowsTangentHandlesOfBezierPaths)
{
   // Node 1's handle ends are world (20, 5) and (20, 15).
   frame();
   EXPECT_NE(canvasPixel(at(20, 5).x, at(20, 5).y), ColorI(255, 255, 255, 255));
   eval("PathTPath.setPathType(BEZIER);");
   frame();
   EXPECT_EQ(canvasPixel(at(20, 5).x, at(20, 5).y), ColorI(255, 255, 255, 255));
   EXPECT_EQ(canvasPixel(at(20, 15).x + 1, at(20, 15).y - 1), ColorI(255, 255, 255, 255));
   // The joining line.
   EXPECT_EQ(canvasPixel(at(20, 8).x, at(20, 8).y), ColorI(255, 255, 255, 255));
   eval("PathTTool.finishEdit();");
   frame();
   EXPECT_NE(canvasPixel(at(20, 5).x, at(20, 5).y), ColorI(255, 255, 255, 255));
}

TEST_F(PathEditToolTest, EditObjectRefusesOtherObjectsAndNeedsAWindow)
{
   contest::CapturedOutput out;
   eval("PathTTool.editObject(LbEdit);");
   EXPECT_TRUE(out.saw("Invalid object passed to LevelBuilderPathedTool::editObject"));
   EXPECT_EQ(pathTool->getEditPath(), path);

   eval("new LevelBuilderPathEditTool(PathTIdle); PathTIdle.editObject(PathTPath);");
   auto* idle = dynamic_cast<LevelBuilderPathEditTool*>(Sim::findObject("PathTIdle"));
   ASSERT_TRUE(idle);
   EXPECT_FALSE(idle->getEditPath());
   eval("PathTIdle.delete();");

   // Leaving the tool ends the edit.
   eval("LbEdit.addTool(LbProbe, false); LbEdit.setActiveTool(LbProbe);");
   EXPECT_FALSE(pathTool->getEditPath());
   EXPECT_FALSE(pathTool->getEditWindow());
}

TEST_F(PathEditToolTest, ADeletedPathTakesItsStepsAndTheRunningEditWithIt)
{
   drag(20, 10, 20, 30);
   click(40, 40);
   ASSERT_EQ(history->getUndoCount(), 2u);

   // The path deleted between a press and its release.
   moveTo(at(30, 10));
   button(KEY_BUTTON0, SI_MAKE);
   moveTo(at(32, 12));
   eval("PathTPath.delete();");
   moveTo(at(35, 15));
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(history->getUndoCount(), 0u);
   EXPECT_FALSE(pathTool->getEditPath());
   click(50, 50, U16(KEY_BUTTON0 + 1));
   eval("LbEdit.undo(); LbEdit.redo();");
   frame();
}
