// The edit-tool arithmetic (nudging, snapping positions and rotations,
// resizing by handles with flips, handle hit-tests) and what an editor
// window draws: the guides behind the scene read back from the frame, and
// a tool's handles.
#include "levelBuilderFixture.h"

using namespace lbtest;

namespace
{
   struct GridSnapCase
   {
      F32 width, centre;
      bool snapX;
      F32 grid;
      F32 expected;
   };
}

TEST_F(LevelBuilderTest, PositionsSnapByTheNearerEdge)
{
   LevelBuilderBaseEditTool* t = tool;
   // Grid 5, threshold 1.
   const GridSnapCase cases[] = {
      {4, 7.3f, true, 5, 7.0f},    // left edge 5.3 is 0.3 from 5, right 9.3 is 0.7 from 10
      {4, 7.8f, true, 5, 8.0f},    // the right edge is nearer
      {4, 7.5f, true, 5, 7.0f},    // a tie goes to the left edge
      {4, 7.3f, false, 5, 7.3f},   // snapping off on the axis
      {4, 7.3f, true, 0, 7.3f},    // a grid of 0 snaps nothing
      {0, 9.6f, true, 5, 10.0f},   // a point snaps to the line within the threshold
      {0, 7.5f, true, 5, 7.5f},    // and stays beyond it
   };
   for (const GridSnapCase& c : cases)
   {
      edit->setGridSizeX(c.grid);
      edit->setSnapToGridX(c.snapX);
      const Point2F p = t->snapPosition(edit, Point2F(c.width, 2), Point2F(c.centre, 3.2f));
      EXPECT_NEAR(p.x, c.expected, 1e-5) << c.width << " " << c.centre << " " << c.snapX << " " << c.grid;
      // y: height 2 about 3.2 puts the top edge 2.2 and the bottom 4.2 from
      // the grid lines 0 and 5: only the bottom is within 1.
      EXPECT_NEAR(p.y, 4.0f, 1e-5);
   }
   EXPECT_EQ(t->nudgePosition(Point2F(1, 2), 1, -1, false), Point2F(2, 1));
   EXPECT_EQ(t->nudgePosition(Point2F(1, 2), 1, -1, true), Point2F(11, -8));
}

TEST_F(LevelBuilderTest, RotationsSnapToTheStepAndToRightAngles)
{
   LevelBuilderBaseEditTool* t = tool;
   const Point2F up(0, 1);
   // Off: the start rotation plus the angle swept (vectors' angles are
   // atan2(x, y)).
   edit->setRotationSnap(false);
   EXPECT_NEAR(t->snapRotation(edit, 10, up, Point2F(1, 0)), -80.0f, 1e-4);
   EXPECT_NEAR(t->snapRotation(edit, 88, up, up), 88.0f, 1e-4);
   edit->setRotationSnap(true);
   edit->setRotationSnapAngle(25);
   edit->setRotationSnapThreshold(3);
   EXPECT_NEAR(t->snapRotation(edit, 88, up, up), 90.0f, 1e-4);   // within 3 of a right angle
   EXPECT_NEAR(t->snapRotation(edit, 52, up, up), 50.0f, 1e-4);   // within 3 of a step
   EXPECT_NEAR(t->snapRotation(edit, 40, up, up), 40.0f, 1e-4);   // near neither
   edit->setRotationSnapAngle(0);
   EXPECT_NEAR(t->snapRotation(edit, 178.5f, up, up), 180.0f, 1e-4);
}

TEST_F(LevelBuilderTest, ResizingByHandlesFlipsAcrossTheOppositeEdge)
{
   LevelBuilderBaseEditTool* t = tool;
   Point2F size, pos;
   bool flipX = true, flipY = true;
   // A 10 x 10 box about (0, 0); grid 5, threshold 1.
   t->setSizingHandle(LevelBuilderBaseEditTool::SizingRight);
   t->resizeBounds(edit, Point2F(10, 10), Point2F(0, 0), Point2F(-8, 0), false, false, 1, size, pos, flipX, flipY);
   EXPECT_EQ(size, Point2F(3, 10));
   EXPECT_EQ(pos, Point2F(-6.5f, 0));
   EXPECT_TRUE(flipX);
   EXPECT_FALSE(flipY);
   EXPECT_EQ(t->getSizingHandle(), S32(LevelBuilderBaseEditTool::SizingLeft));

   // The mouse snaps onto the grid line -10 from -10.4 (-7.6 is too far from
   // -10); a corner moves both edges.
   t->setSizingHandle(LevelBuilderBaseEditTool::SizingLeft | LevelBuilderBaseEditTool::SizingTop);
   t->resizeBounds(edit, Point2F(10, 10), Point2F(0, 0), Point2F(-10.4f, -7.6f), false, false, 1, size, pos, flipX,
                   flipY);
   EXPECT_NEAR(size.x, 15.0f, 1e-5);
   EXPECT_NEAR(size.y, 12.6f, 1e-5);
   EXPECT_NEAR(pos.x, -2.5f, 1e-5);
   EXPECT_NEAR(pos.y, -1.3f, 1e-5);
   // Dragging the top edge onto the bottom one collapses the box: refused.
   t->setSizingHandle(LevelBuilderBaseEditTool::SizingTop);
   t->resizeBounds(edit, Point2F(10, 10), Point2F(0, 0), Point2F(0, 5.2f), false, false, 1, size, pos, flipX, flipY);
   EXPECT_EQ(size, Point2F(10, 10));
   EXPECT_EQ(pos, Point2F(0, 0));
   EXPECT_FALSE(flipX);
   EXPECT_FALSE(flipY);
   EXPECT_EQ(t->getSizingHandle(), S32(LevelBuilderBaseEditTool::SizingTop));

   // Keeping the position grows both sides; keeping the aspect fixes the
   // other axis to it.
   t->setSizingHandle(LevelBuilderBaseEditTool::SizingRight);
   t->resizeBounds(edit, Point2F(10, 10), Point2F(0, 0), Point2F(7, 0), true, false, 1, size, pos, flipX, flipY);
   EXPECT_EQ(size, Point2F(14, 10));
   EXPECT_EQ(pos, Point2F(0, 0));
   t->resizeBounds(edit, Point2F(10, 10), Point2F(0, 0), Point2F(10, 0), false, true, 1, size, pos, flipX, flipY);
   EXPECT_EQ(size, Point2F(15, 15));
   EXPECT_EQ(pos, Point2F(2.5f, 0));
}

TEST_F(LevelBuilderTest, SizingHandlesAreFoundAroundTheWindowRectangle)
{
   LevelBuilderBaseEditTool* t = tool;
   // World (10, 10, 20, 10) is window (20, 20)-(60, 40): corners tested at
   // x 20 and 59, y 20 and 39, middles at 39 and 29.
   const RectF rect(10, 10, 20, 10);
   struct Probe
   {
      Point2I point;
      S32 handle;
   };
   const Probe probes[] = {
      {{20, 20}, 5}, {{39, 20}, 4}, {{59, 20}, 6}, {{20, 39}, 9}, {{39, 39}, 8}, {{59, 39}, 10},
      {{14, 29}, 1}, {{65, 29}, 2}, {{66, 29}, 0}, {{39, 29}, 0},
   };
   for (const Probe& p : probes)
      EXPECT_EQ(t->findSizingHandle(window, p.point, rect), p.handle) << p.point.x << " " << p.point.y;
   // A rectangle smaller than the tolerance reports the minimum corner first.
   EXPECT_EQ(t->findSizingHandle(window, Point2I(21, 21), RectF(10, 10, 1, 1)), 5);
   EXPECT_EQ(t->findSizingHandle(window, Point2I(20, 20), RectF(10, 10, 0, 1)), 0);
   EXPECT_TRUE(t->isOverHandle(106, 94, 100, 100));
   EXPECT_FALSE(t->isOverHandle(107, 100, 100, 100));
}

TEST_F(LevelBuilderTest, GuidesDrawTheGridCameraAndAxesBehindTheScene)
{
   // A view 1000 units wide (-500 to 500) on 200 pixels: 5 units a pixel.
   window->setCurrentCameraArea(RectF(-500, -375, 1000, 750));
   eval("LbEdit.setGridColor(0, 0, 200);"
        "LbEdit.setFillColor(40, 40, 40);"
        "LbScene.cameraPosition = \"0 0\"; LbScene.cameraSize = \"400 300\";");
   EXPECT_EQ(eval("return LbEdit.getGridColor();"), "0 0 200 255");
   frame();
   const ColorI grid(0, 0, 200), guide(0, 0, 100), fill(40, 40, 40);
   // Grid 5: 200 and 100 columns are too many, 50 are not: columns 20 units
   // (4 pixels) apart from x -500; rows too (from y -360: window y 3, 7, ...).
   // Window row 41 holds no grid row, axis or camera bar.
   std::string wrong;
   for (S32 x = 0; x < 200; x++)
   {
      ColorI expected = x % 4 == 0 ? grid : fill;
      if (x == 99 || x == 100)
         expected = guide;   // the vertical axis, 2 pixels about world 0
      const ColorI got = canvasPixel(10 + x, 20 + 41);
      if (got != expected)
         wrong += " x" + std::to_string(x) + "=" + std::to_string(got.red) + "," + std::to_string(got.green) + "," +
                  std::to_string(got.blue);
   }
   EXPECT_EQ(wrong, "");
   EXPECT_EQ(canvasPixel(10 + 1, 20 + 43), grid);     // a grid row
   EXPECT_EQ(canvasPixel(10 + 1, 20 + 74), guide);    // the horizontal axis: window rows 74 and 75
   EXPECT_EQ(canvasPixel(10 + 1, 20 + 75), guide);
   EXPECT_EQ(canvasPixel(10 + 1, 20 + 76), fill);
   // The camera outline: corners at window (60, 45) and (140, 105); bars two
   // pixels thick inside it.
   for (S32 y : {50, 90})
   {
      EXPECT_EQ(canvasPixel(10 + 60, 20 + y), guide) << y;
      EXPECT_EQ(canvasPixel(10 + 61, 20 + y), guide) << y;
      EXPECT_EQ(canvasPixel(10 + 62, 20 + y), fill) << y;
      EXPECT_EQ(canvasPixel(10 + 138, 20 + y), guide) << y;
      EXPECT_EQ(canvasPixel(10 + 139, 20 + y), guide) << y;
      EXPECT_EQ(canvasPixel(10 + 137, 20 + y), fill) << y;
   }
   EXPECT_EQ(canvasPixel(10 + 70, 20 + 45), guide);
   EXPECT_EQ(canvasPixel(10 + 70, 20 + 46), guide);
   EXPECT_EQ(canvasPixel(10 + 70, 20 + 103), guide);
   EXPECT_EQ(canvasPixel(10 + 70, 20 + 104), guide);
   // Outside the window nothing is drawn.
   EXPECT_EQ(canvasPixel(9, 61), ColorI(0, 0, 0));

   // Columns off (grid size x 0): rows only. A camera size of one number
   // gives the 100 x 75 default: its left bar at window x 90 and 91.
   eval("LbEdit.setGridSizeX(0); LbScene.cameraSize = \"300\";");
   frame();
   EXPECT_EQ(canvasPixel(10 + 4, 20 + 41), fill);
   EXPECT_EQ(canvasPixel(10 + 4, 20 + 43), grid);
   EXPECT_EQ(canvasPixel(10 + 90, 20 + 75 - 2), guide);
   EXPECT_EQ(canvasPixel(10 + 92, 20 + 75 - 2), fill);
   // Nothing but the fill with grid, camera and guides off.
   eval("LbEdit.setGridVisibility(0); LbEdit.setCameraVisibility(false); LbEdit.setGuidesVisibility(0);");
   frame();
   EXPECT_EQ(canvasPixel(10 + 100, 20 + 75), fill);
   EXPECT_EQ(canvasPixel(10 + 90, 20 + 73), fill);

   // A view whose left edge is between -5 and 0 still shows the axis.
   eval("LbEdit.setGuidesVisibility(1);");
   window->setCurrentCameraArea(RectF(-3, 0, 100, 75));
   frame();
   EXPECT_EQ(canvasPixel(10 + 5, 20 + 30), guide);
}

TEST_F(LevelBuilderTest, SettingsFromScript)
{
   contest::CapturedOutput out;
   EXPECT_EQ(eval("return LbEdit.getDesignResolution();"), "800 600");
   eval("LbEdit.setDesignResolution(1024, 768);");
   EXPECT_EQ(eval("return LbEdit.getDesignResolution();"), "1024 768");
   EXPECT_EQ(eval("return LbEdit.getGridSnapX() SPC LbEdit.getGridSnapY();"), "5 5");
   eval("LbEdit.setGridSizeX(2.5); LbEdit.setGridSizeY(\"x\");");
   EXPECT_EQ(eval("return LbEdit.getGridSnapX() SPC LbEdit.getGridSnapY();"), "2.5 0");
   EXPECT_EQ(eval("return LbEdit.getSnapToGrid();"), "1");
   eval("LbEdit.setSnapToGridY(false);");
   EXPECT_EQ(eval("return LbEdit.getSnapToGrid() SPC LbEdit.getSnapToGridX() SPC LbEdit.getSnapToGridY();"), "0 1 0");
   eval("LbEdit.setSnapToGrid(true);");
   EXPECT_EQ(eval("return LbEdit.getSnapToGridY();"), "1");
   // Colours: four integers, alpha 255 when left out, low 8 bits of each.
   EXPECT_EQ(eval("return LbEdit.getGridColor() @ \"/\" @ LbEdit.getFillColor();"), "0 0 128 255/77 77 77 255");
   eval("LbEdit.setGridColor(10, 20, 30, 40);");
   EXPECT_EQ(eval("return LbEdit.getGridColor();"), "10 20 30 40");
   eval("LbEdit.setFillColor(256, 257, -1);");
   EXPECT_EQ(eval("return LbEdit.getFillColor();"), "0 1 255 255");
   eval("LbEdit.setSnapThreshold(0.5); LbEdit.setRotationSnap(1); LbEdit.setRotationSnapAngle(15);"
        "LbEdit.setRotationSnapThreshold(2);");
   EXPECT_EQ(eval("return LbEdit.getSnapThreshold() SPC LbEdit.getRotationSnap() SPC LbEdit.getRotationSnapAngle() SPC "
                  "LbEdit.getRotationSnapThreshold();"),
             "0.5 1 15 2");
   EXPECT_EQ(eval("return LbEdit.getGridVisibility() SPC LbEdit.getCameraVisibility() SPC LbEdit.getGuidesVisibility();"),
             "1 1 1");
   // The tool's names.
   EXPECT_EQ(eval("return LbProbe.getToolName();"), "Edit Base Tool");
   eval("LbProbe.setToolName(\"Probe\"); LbProbe.setToolTexture(\"probeIcon\");");
   EXPECT_EQ(eval("return LbProbe.getToolName() SPC LbProbe.getToolTexture();"), "Probe probeIcon");
   // Masks and the window's scene edit.
   EXPECT_EQ(eval("return LbWindow.getSceneEdit();"), edit->getIdString());
   eval("LbWindow.setLayerMask(6); LbWindow.setGroupMask(-1);");
   EXPECT_EQ(eval("return LbWindow.getLayerMask() SPC LbWindow.getGroupMask();"), "6 -1");
   eval("LbEdit.setLastWindow(LbEdit);");
   EXPECT_TRUE(out.saw("LevelBuilderSceneEdit::setLastWindow - Invalid Scene Window!"));
   eval("LbWindow.setSceneEdit(LbProbe);");
   EXPECT_EQ(eval("return LbWindow.getSceneEdit();"), "0");
}

TEST_F(LevelBuilderTest, HandlesDrawAsAFilledSquareInAnOutline)
{
   // The tool draws handles round world (10, 10, 20, 10) in its overlay.
   window->setCurrentCameraArea(RectF(0, 0, 100, 75));
   eval("LbEdit.setGridVisibility(0); LbEdit.setCameraVisibility(0); LbEdit.setGuidesVisibility(0);"
        "LbEdit.setFillColor(0, 0, 0);");
   edit->addTool(tool, true);
   edit->activateDefaultTool();
   tool->handleRect = RectF(10, 10, 20, 10);
   frame();
   // Handle at canvas (30, 40): a 5 x 5 fill (blue at alpha 200 over black)
   // inside a white 7 x 7 outline.
   EXPECT_EQ(canvasPixel(30, 40), ColorI(0, 0, 200));
   EXPECT_EQ(canvasPixel(32, 42), ColorI(0, 0, 200));
   EXPECT_EQ(canvasPixel(33, 43), ColorI(255, 255, 255));
   EXPECT_EQ(canvasPixel(27, 40), ColorI(255, 255, 255));
   EXPECT_EQ(canvasPixel(26, 40), ColorI(0, 0, 0));
   // The middle of the top edge and the opposite corner.
   EXPECT_EQ(canvasPixel(50, 40), ColorI(0, 0, 200));
   EXPECT_EQ(canvasPixel(70, 60), ColorI(0, 0, 200));
}
