// The particle graph control: points kept in order within each plot's
// range, refused or replaced at an existing x, the range growing with
// automatic maximum, the script interface and its errors, and the mouse:
// adding, selecting, dragging (a refused step goes back), double-click and
// right-button removal, with the callbacks in their order.
#include "unit/gui/controls/controlsFixture.h"

#include "gui/editor/guiParticleGraphCtrl.h"

using namespace ctltest;

namespace
{
   // SetUp defines one script function for each of these names; a callback not listed here leaves
   // no trace in the log the tests compare.
   const char* const kCallbacks[] = {"onSetSelected",        "onPlotPointSelected",   "onPlotPointSelectedMouseDown",
                                     "onPlotPointAdded",     "onPlotPointChangedUp",  "onPlotPointChangedMove",
                                     "onPlotPointRemoved",   "onPlotPointInserted",   "onMouseDragged"};

   class ParticleGraphTest : public ControlsTest
   {
   protected:
      GuiParticleGraphCtrl* graph = nullptr;
      void SetUp() override
      {
         ControlsTest::SetUp();
         // A skip or fatal failure inside the base SetUp only returns from that function, so it
         // has to be checked here before a control is added.
         if (IsSkipped() || HasFatalFailure())
            return;
         graph = add<GuiParticleGraphCtrl>(RectI(0, 0, 200, 120), "", nullptr, "PGraphT");
         // Every callback but the mouse moves appends its name and arguments.
         std::string script = "$pgLog = \"\";";
         // Each function takes four arguments, and those the control does not pass come out empty:
         // a selection of point 0 reads "onSetSelected(0,,,) ". The space at the end separates the
         // entries, so expected strings must end with it.
         for (const char* name : kCallbacks)
            script += std::string("function PGraphT::") + name + "(%this, %a, %b, %c, %d) { $pgLog = $pgLog @ \"" +
                      name + "(\" @ %a @ \",\" @ %b @ \",\" @ %c @ \",\" @ %d @ \") \"; }";
         Con::evalString(script.c_str());
      }
      std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }
      // Reading also empties the log, so each comparison covers only what was called since the
      // previous read. A bare log() call throws away the entries of the preparation steps.
      std::string log()
      {
         std::string text = eval("return $pgLog;");
         eval("$pgLog = \"\";");
         return text;
      }
      // %g drops trailing zeros, so a point (0.2, 5) becomes "0.2,5 ", with a space after the last
      // point too.
      std::string points(S32 plot)
      {
         std::string out;
         for (const Point2F& p : graph->plot(plot).points)
         {
            char text[64];
            std::snprintf(text, sizeof(text), "%g,%g ", p.x, p.y);
            out += text;
         }
         return out;
      }
      // The positions come from the last drawing: call frame() after changing points, or the index
      // may be out of range or the place outdated.
      Point2I drawn(S32 plot, U32 index)
      {
         const Point2F& p = graph->plot(plot).screenPoints[index];
         return Point2I(S32(p.x), S32(p.y));
      }
   };
}

TEST_F(ParticleGraphTest, PointsStayInOrderWithinTheRange)
{
   EXPECT_EQ(eval("return PGraphT.addPlotPoint(0, 0.5, 10);"), "0");
   EXPECT_EQ(eval("return PGraphT.addPlotPoint(0, 0.2, 5);"), "0");
   // Two points were added since SetUp, yet one entry is expected: the first went into an empty
   // plot, and only the second was put in front of an existing point. The 0.8 appended next leaves
   // no entry either.
   EXPECT_EQ(log(), "onPlotPointInserted(0,0.200000 5.000000,,) ");
   EXPECT_EQ(eval("return PGraphT.addPlotPoint(0, 0.8, 7);"), "2");
   EXPECT_EQ(points(0), "0.2,5 0.5,10 0.8,7 ");

   // An existing x: refused, or with auto remove replaced.
   EXPECT_EQ(eval("return PGraphT.addPlotPoint(0, 0.5, 1);"), "-1");
   EXPECT_EQ(points(0), "0.2,5 0.5,10 0.8,7 ");
   eval("PGraphT.setAutoRemove(true);");
   EXPECT_EQ(eval("return PGraphT.addPlotPoint(0, 0.5, 1);"), "1");
   EXPECT_EQ(points(0), "0.2,5 0.5,1 0.8,7 ");
   // The removal is expected before the insertion, and with the new y of 1 rather than the
   // replaced 10.
   EXPECT_EQ(log(), "onPlotPointRemoved(0,1,0.500000 1.000000,) onPlotPointInserted(0,0.500000 1.000000,,) ");
   EXPECT_FALSE(graph->mPointPending);

   // The default range is 0..1 by 0..50; automatic maximum grows it.
   EXPECT_EQ(eval("return PGraphT.addPlotPoint(1, 2, 80);"), "0");
   EXPECT_EQ(eval("return PGraphT.getPlotPoint(1, 0);"), "1.000000 50.000000");
   eval("PGraphT.clearGraph(1); PGraphT.setAutoGraphMax(true);");
   EXPECT_EQ(eval("return PGraphT.addPlotPoint(1, 2, 80);"), "0");
   EXPECT_EQ(eval("return PGraphT.getPlotPoint(1, 0);"), "2.000000 80.000000");
   EXPECT_EQ(eval("return PGraphT.getGraphMax(1);"), "2.000000 80.000000");
   eval("PGraphT.insertPlotPoint(1, 0, 5, 90);");   // anywhere, unordered, the maximum grows
   EXPECT_EQ(points(1), "5,90 2,80 ");
   EXPECT_EQ(eval("return PGraphT.getGraphMax(1);"), "5.000000 90.000000");
   // With two points in the plot, index 3 is past the end and -1 before the start; both calls
   // leave the plot unchanged.
   eval("PGraphT.insertPlotPoint(1, 3, 1, 1); PGraphT.insertPlotPoint(1, -1, 1, 1);");
   EXPECT_EQ(points(1), "5,90 2,80 ");

   // Plot and point look-ups.
   eval("PGraphT.setAutoGraphMax(false); PGraphT.setAutoRemove(false); PGraphT.clearAllGraphs();"
        "PGraphT.setGraphMax(2, 10, 50); PGraphT.addPlotPoint(2, 0, 10); PGraphT.addPlotPoint(2, 0.5, 10);");
   EXPECT_EQ(eval("return PGraphT.getPlotIndex(2, \"0.5\", \"10\");"), "0");   // read as (0, 10)
   EXPECT_EQ(eval("return PGraphT.getPlotIndex(2, 3, 10);"), "-1");
   // The second argument is an index, not an x: plot 2 holds two points, so 1 exists and 2 does
   // not.
   EXPECT_EQ(eval("return PGraphT.isExistingPoint(2, 1);"), "1");
   EXPECT_EQ(eval("return PGraphT.isExistingPoint(2, 2);"), "0");
   EXPECT_EQ(eval("return PGraphT.getGraphColor(1);"), "1.000000 0.500000 0.500000");
   EXPECT_EQ(eval("return PGraphT.getGraphColor(29);"), "0.000000 1.000000 0.000000");
   eval("PGraphT.setGraphName(2, \"Size\");");
   EXPECT_EQ(eval("return PGraphT.getGraphName(2);"), "Size");
   // The single-axis setters leave the other axis alone: the minimum goes from (-1, -2) to (-1,
   // -5), the maximum from the default (1, 50) to (4, 50).
   eval("PGraphT.setGraphMin(3, -1, -2); PGraphT.setGraphMinY(3, -5); PGraphT.setGraphMaxX(3, 4);");
   EXPECT_EQ(eval("return PGraphT.getGraphMin(3) SPC PGraphT.getGraphMax(3);"),
             "-1.000000 -5.000000 4.000000 50.000000");
}

TEST_F(ParticleGraphTest, ScriptErrors)
{
   contest::CapturedOutput out;
   // For addPlotPoint an invalid plot gives -2, distinct from the -1 of an x already taken. The
   // table has to run while the plots are empty, because selecting point 0 is expected to fail.
   struct Case
   {
      const char* call;
      const char* result;
      const char* message;
   } cases[] = {
      {"PGraphT.addPlotPoint(32, 0, 0)", "-2", "Invalid plotID."},
      {"PGraphT.addPlotPoint(-1, 0, 0)", "-2", "Invalid plotID."},
      {"PGraphT.changePlotPoint(40, 0, 0, 0)", "-1", "Invalid plotID."},
      {"PGraphT.isExistingPoint(99, 0)", "0", "Invalid plotID."},
      {"PGraphT.isExistingPoint(0, 201)", "0", "Invalid sample."},
      {"PGraphT.getPlotPoint(0, 201)", "-1.000000 -1.000000", "Invalid sample."},
      {"PGraphT.getPlotPoint(32, 0)", "-1.000000 -1.000000", "Invalid plotID."},
      {"PGraphT.getGraphName(32)", "", "Invalid plotID."},
      {"PGraphT.setSelectedPoint(0)", "", "Invalid point to select."},
      {"PGraphT.setGraphMax(32, 1, 1)", "", "Invalid plotID."},
   };
   for (const Case& c : cases)
   {
      // Many cases share the same message, so one left from the previous case would satisfy the
      // check.
      out.clear();
      EXPECT_EQ(eval(std::string("return ") + c.call + ";"), c.result) << c.call;
      EXPECT_TRUE(out.saw(c.message)) << c.call;
   }
   out.clear();
   EXPECT_EQ(eval("return PGraphT.getPlotPoint(0, 5);"), "-1.000000 -1.000000");   // no such point: quietly
   EXPECT_EQ(out.messages().size(), 0u);
   // The refused setGraphMax on plot 32 must not have touched another plot's range.
   EXPECT_EQ(eval("return PGraphT.getGraphMax(0);"), "1.000000 50.000000");

   eval("PGraphT.addPlotPoint(0, 0.1, 1); PGraphT.addPlotPoint(0, 0.2, 1); PGraphT.setSelectedPoint(1);");
   EXPECT_EQ(eval("return PGraphT.getSelectedPoint();"), "1");
   // The reset ends the drag, leaving mDragPoint at -1, but getSelectedPoint keeps answering 1.
   eval("PGraphT.resetSelectedPoint();");
   EXPECT_EQ(eval("return PGraphT.getSelectedPoint();"), "1");
   EXPECT_EQ(graph->mDragPoint, -1);
}

TEST_F(ParticleGraphTest, MouseAddsSelectsDragsAndRemovesPoints)
{
   eval("PGraphT.setGraphMax(0, 1, 10); PGraphT.addPlotPoint(0, 0.25, 5); PGraphT.addPlotPoint(0, 0.75, 5);");
   log();
   // Gives the mouse steps a known start, whatever the script calls above left in the flag.
   graph->mPointPending = false;
   frame();
   ASSERT_EQ(graph->plot(0).screenPoints.size(), 2u);

   // A press on empty space adds a point, reported at the release.
   click(100, 20);
   std::string added = log();
   // rfind with position 0 tests for a prefix. The text stops after x because y depends on the
   // pixel pressed; x is 0.5 since 100 is half the control's width of 200.
   EXPECT_EQ(added.rfind("onPlotPointInserted(0,0.500000 ", 0), 0u) << added;
   EXPECT_NE(added.find(") onMouseDragged(0.500000 "), std::string::npos) << added;
   EXPECT_NE(added.find(") onPlotPointAdded(0,0.500000 "), std::string::npos) << added;
   EXPECT_LT(added.find("onMouseDragged"), added.find("onPlotPointAdded")) << added;
   ASSERT_EQ(graph->plot(0).points.size(), 3u);
   EXPECT_NEAR(graph->plot(0).points[1].x, 0.5f, 0.02f);
   // Draws again so that drawn() knows all three points at their present indices.
   frame();

   // Press on the first point, drag it up: selected, moved, reported.
   const Point2I first = drawn(0, 0);
   moveTo(first.x, first.y);
   button(true);
   EXPECT_EQ(log(), "onSetSelected(0,,,) onPlotPointSelected(0,,,) onPlotPointSelectedMouseDown(0,,,) ");
   // Screen y grows downwards, so moving up raises the value: 30 of 120 pixels is roughly 2.5 of
   // the range of 10, well past the 5.5 checked below.
   moveTo(first.x, first.y - 30);
   button(false);
   // Moves the clock on so that the next press is not paired with this one as a double click.
   frameNow() += 1000;
   std::string moved = log();
   EXPECT_NE(moved.find("onPlotPointChangedMove(0,"), std::string::npos) << moved;
   EXPECT_NE(moved.find("onPlotPointChangedUp(0,"), std::string::npos) << moved;
   EXPECT_GT(graph->plot(0).points[0].y, 5.5f);
   EXPECT_NEAR(graph->plot(0).points[0].x, 0.25f, 0.02f);
   frame();

   // Dragged onto the x of the middle point: refused, it goes back to its
   // last accepted place; x kept when x movement is clamped.
   const Point2F before = graph->plot(0).points[0];
   const Point2I middle = drawn(0, 1);
   const Point2I again = drawn(0, 0);
   moveTo(again.x, again.y);
   button(true);
   // One jump straight to the refused x: no step before it was accepted, so the place to go back
   // to is where the drag began.
   moveTo(middle.x, again.y);
   button(false);
   frameNow() += 1000;
   EXPECT_FLOAT_EQ(graph->plot(0).points[0].x, before.x);
   EXPECT_FLOAT_EQ(graph->plot(0).points[0].y, before.y);
   EXPECT_EQ(graph->plot(0).points.size(), 3u);
   log();
   frame();
   eval("PGraphT.setPointXMovementClamped(true);");
   const Point2I third = drawn(0, 2);
   moveTo(third.x, third.y);
   button(true);
   // The move goes left and down, but only the y may follow: x must stay exactly 0.75 while y
   // drops below 5.
   moveTo(third.x - 40, third.y + 20);
   button(false);
   frameNow() += 1000;
   EXPECT_FLOAT_EQ(graph->plot(0).points[2].x, 0.75f);
   EXPECT_LT(graph->plot(0).points[2].y, 5.0f);
   frame();

   // A double click on the selected last point removes it; the selection
   // moves to the new last point.
   EXPECT_EQ(graph->mSelectedPoint, 2);
   const Point2I last = drawn(0, 2);
   log();
   moveTo(last.x, last.y);
   // The clock stands still between the two presses, which makes them a double click. The point is
   // already selected by the drag above.
   button(true);
   button(false);
   button(true);
   button(false);
   frameNow() += 1000;
   EXPECT_EQ(graph->plot(0).points.size(), 2u);
   EXPECT_EQ(graph->mSelectedPoint, 1);
   EXPECT_NE(log().find("onPlotPointRemoved(0,2,0.750000 "), std::string::npos);
   frame();

   // The right button erases every point it passes over (no drawing in
   // between: the positions of the last one still find the right points).
   const Point2I a = drawn(0, 0), b = drawn(0, 1);
   moveTo(a.x, a.y);
   button(true, KEY_BUTTON0 + 1);
   moveTo((a.x + b.x) / 2, (a.y + b.y) / 2);
   // Once the first point is erased this one moves from index 1 to 0, while its drawn position is
   // still the old one.
   moveTo(b.x, b.y);
   button(false, KEY_BUTTON0 + 1);
   EXPECT_EQ(graph->plot(0).points.size(), 0u);
}

TEST_F(ParticleGraphTest, DrawsLinesMarkersAndTheSelectedPointInverted)
{
   // setSelectedPoint takes no plot, so the plot is selected first.
   eval("PGraphT.setGraphMax(2, 1, 10); PGraphT.addPlotPoint(2, 0.1, 2); PGraphT.addPlotPoint(2, 0.9, 8);"
        "PGraphT.setSelectedPlot(2); PGraphT.setSelectedPoint(1);"
        "PGraphT.setGraphMax(3, 1, 10); PGraphT.addPlotPoint(3, 0.5, 5); PGraphT.setGraphHidden(3, true);");
   frame();
   const Point2I a = drawn(2, 0), b = drawn(2, 1);
   EXPECT_TRUE(near(pixelAt(a.x, a.y), ColorI(0, 255, 0))) << text(pixelAt(a.x, a.y));        // plot 2 green
   // Inverting green (0, 255, 0) gives (255, 0, 255).
   EXPECT_TRUE(near(pixelAt(b.x, b.y), ColorI(255, 0, 255))) << text(pixelAt(b.x, b.y));      // selected: inverted
   EXPECT_TRUE(near(pixelAt(a.x - 3, a.y), ColorI(1, 1, 1), 2)) << text(pixelAt(a.x - 3, a.y));   // outline
   const Point2I mid((a.x + b.x) / 2, (a.y + b.y) / 2);
   bool line = false;
   // The midpoint is computed from truncated positions with integer division and can miss the line
   // by a pixel, so the rows above and below count too.
   for (S32 dy = -1; dy <= 1; dy++)
      line = line || near(pixelAt(mid.x, mid.y + dy), ColorI(0, 255, 0));
   EXPECT_TRUE(line);
   // The plot still holds its point; only the list of drawn positions stays empty, so drawn() must
   // not be used on a hidden plot.
   EXPECT_EQ(graph->plot(3).screenPoints.size(), 0u);   // hidden: not drawn
}
