// The filter curve and graph controls: point values set and read by script,
// dragged with the mouse, curves with too few points refused, scrolling
// series with their scale, types and automatic sampling, and the pictures
// both draw, read back from a real GL frame.
#include "unit/gui/controls/controlsFixture.h"

#include "console/simBase.h"
#include "gui/editor/guiFilterCtrl.h"
#include "gui/editor/guiGraphCtrl.h"

using namespace ctltest;

namespace
{
   class FilterGraphTest : public ControlsTest
   {
   protected:
      std::string call(SimObject* object, const char* method, const std::vector<std::string>& args = {})
      {
         return simtest::callMethod(object, method, args);
      }
   };
}

TEST_F(FilterGraphTest, FilterValuesFromScriptAndRefusedCurves)
{
   GuiFilterCtrl* filter = add<GuiFilterCtrl>(RectI(10, 10, 104, 64));
   EXPECT_EQ(call(filter, "getValue"), "0.00000 0.16667 0.33333 0.50000 0.66667 0.83333 1.00000 ");

   // One argument split at blanks and tabs, or one argument per value.
   call(filter, "setValue", {"0 \t0.5  1"});
   EXPECT_EQ(call(filter, "getValue"), "0.00000 0.50000 1.00000 ");
   EXPECT_EQ(filter->getControlPoints(), 3);
   call(filter, "identity");
   call(filter, "setValue", {"0", "0.5", "1"});
   EXPECT_EQ(call(filter, "getValue"), "0.00000 0.50000 1.00000 ");
   call(filter, "setValue", {"0", "1.5", "-2", "1"});   // stored as given
   EXPECT_EQ(call(filter, "getValue"), "0.00000 1.50000 -2.00000 1.00000 ");
   EXPECT_FLOAT_EQ(filter->valueAt(0.5f), 0.0f);   // the curve is clamped to [0, 1]

   // Fewer than two points make no curve: refused, nothing changes.
   contest::CapturedOutput out;
   call(filter, "setValue", {"0.7"});
   call(filter, "setValue", {""});
   Con::evalString((std::string(filter->getIdString()) + ".controlPoints = 1;").c_str());
   EXPECT_EQ(call(filter, "getValue"), "0.00000 1.50000 -2.00000 1.00000 ");
   EXPECT_EQ(filter->getControlPoints(), 4);
   EXPECT_EQ(out.messages().size(), 3u);
   frame();

   // Another count of points is followed on the next frame with the identity.
   Con::evalString((std::string(filter->getIdString()) + ".controlPoints = 3;").c_str());
   frame();
   EXPECT_EQ(call(filter, "getValue"), "0.00000 0.50000 1.00000 ");
   // The identity curve through three points is a straight line.
   EXPECT_NEAR(filter->valueAt(0.25f), 0.25f, 1e-5f);
   EXPECT_NEAR(filter->valueAt(1.0f), 1.0f, 1e-5f);
}

TEST_F(FilterGraphTest, FilterPointsDraggedWithTheMouseAndItsPicture)
{
   Con::evalString("$filterDone = 0;");
   GuiFilterCtrl* filter = add<GuiFilterCtrl>(RectI(10, 10, 104, 64), "command = \"$filterDone++;\";");
   frame();
   // Width 104: the three-point spacing is 50; x 60 (local 50) takes the
   // middle point. The value follows the mouse's height, clamped.
   call(filter, "setValue", {"0 0.5 1"});
   struct Drag
   {
      S32 pressX, dragY;
      const char* value;
   } drags[] = {
      {60, 0, "0.00000 1.00000 1.00000 "},      // above the top edge: 1
      {60, 200, "0.00000 0.00000 1.00000 "},    // below the bottom: 0
      {60, 42, "0.00000 0.50000 1.00000 "},     // half way down
      {11, 26, "0.75000 0.50000 1.00000 "},     // at the left edge: the first point
      {113, 74, "0.75000 0.50000 0.00000 "},    // at the right edge: the last
   };
   for (const Drag& d : drags)
   {
      moveTo(d.pressX, 30);
      button(true);
      moveTo(d.pressX, d.dragY);
      button(false);
      frameNow() += 1000;
      EXPECT_EQ(call(filter, "getValue"), d.value) << d.pressX << " " << d.dragY;
   }
   EXPECT_EQ(Con::evalString("return $filterDone;"), std::string("5"));

   call(filter, "identity");
   frame();
   EXPECT_TRUE(near(pixelAt(50, 20), ColorI(255, 255, 255))) << text(pixelAt(50, 20));   // background
   EXPECT_TRUE(near(pixelAt(10, 40), ColorI(0, 0, 0))) << text(pixelAt(10, 40));         // outline
   // Point boxes: the middle one (value 0.5) at (10 + 50, 10 + 30).
   EXPECT_TRUE(near(pixelAt(62, 42), ColorI(255, 0, 0))) << text(pixelAt(62, 42));
   EXPECT_TRUE(near(pixelAt(12, 72), ColorI(255, 0, 0))) << text(pixelAt(12, 72));
   // The curve (dark grey) over the light grey identity line, 3/4 along.
   const S32 curveY = 12 + S32((1.0f - filter->valueAt(0.75f)) * 60.0f);
   bool dark = false;
   for (S32 y = curveY - 1; y <= curveY + 1; y++)
      dark = dark || near(pixelAt(87, y), ColorI(102, 102, 102), 12);
   EXPECT_TRUE(dark) << text(pixelAt(87, curveY));
}

TEST_F(FilterGraphTest, GraphSamplesScaleTypesAndErrors)
{
   GuiGraphCtrl* graph = add<GuiGraphCtrl>(RectI(0, 0, 200, 100));
   for (int i = 1; i <= 201; i++)
      call(graph, "addDatum", {"0", std::to_string(i)});
   EXPECT_EQ(graph->getPlot(0).samples.size(), 200u);
   EXPECT_EQ(call(graph, "getDatum", {"0", "0"}), "201");
   EXPECT_EQ(call(graph, "getDatum", {"0", "199"}), "2");
   EXPECT_FLOAT_EQ(graph->getPlot(0).max, 201.0f);

   contest::CapturedOutput out;
   EXPECT_EQ(call(graph, "getDatum", {"0", "200"}), "-1");
   EXPECT_TRUE(out.saw("Invalid sample."));
   for (const char* bad : {"6", "-1", "99"})
   {
      out.clear();
      call(graph, "addDatum", {bad, "3"});
      EXPECT_EQ(call(graph, "getDatum", {bad, "0"}), "-1");
      call(graph, "setGraphType", {bad, "Bar"});
      EXPECT_EQ(out.messages().size(), 3u) << bad;
      EXPECT_TRUE(out.saw("Invalid plotID.")) << bad;
   }

   call(graph, "setGraphType", {"1", "bar"});
   EXPECT_EQ(graph->getPlot(1).type, U32(GuiGraphCtrl::Bar));
   call(graph, "setGraphType", {"1", "Bars"});
   EXPECT_EQ(graph->getPlot(1).type, U32(GuiGraphCtrl::Bar));
   call(graph, "setGraphType", {"1", "FILLED"});
   EXPECT_EQ(graph->getPlot(1).type, U32(GuiGraphCtrl::Filled));

   call(graph, "addDatum", {"1", "3"});
   call(graph, "addDatum", {"2", "7"});
   call(graph, "matchScale", {"1", "2", "9"});   // an invalid id: nothing changes
   EXPECT_FLOAT_EQ(graph->getPlot(1).max, 3.0f);
   call(graph, "matchScale", {"1", "2"});
   EXPECT_FLOAT_EQ(graph->getPlot(1).max, 7.0f);
   EXPECT_FLOAT_EQ(graph->getPlot(2).max, 7.0f);
}

TEST_F(FilterGraphTest, GraphDrawsBarsToScaleAndSamplesItsVariableWhileDrawn)
{
   GuiGraphCtrl* graph = add<GuiGraphCtrl>(RectI(0, 0, 200, 105));
   // Plot 1 (red) as bars of 5: the scale puts 5 at 1/1.05 of the height,
   // 100 of the 105 rows. Plot 0 (white) stays at zero on the bottom row.
   call(graph, "setGraphType", {"1", "Bar"});
   for (int i = 0; i < 200; i++)
      call(graph, "addDatum", {"1", "5"});
   frame();
   // The backdrop: white blended by its own colour comes out white.
   EXPECT_TRUE(near(pixelAt(100, 2), ColorI(255, 255, 255))) << text(pixelAt(100, 2));
   EXPECT_TRUE(near(pixelAt(100, 10), ColorI(255, 0, 0))) << text(pixelAt(100, 10));
   EXPECT_TRUE(near(pixelAt(100, 60), ColorI(255, 0, 0))) << text(pixelAt(100, 60));

   // Sampling: the variable is reset to 0 at once and after each sample.
   Con::evalString("$graphSpeed = 12;");
   call(graph, "addAutoPlot", {"3", "$graphSpeed", "50"});
   EXPECT_EQ(Con::evalString("return $graphSpeed;"), std::string("0"));
   Con::evalString("$graphSpeed = 4;");
   Sim::advanceBy(100);
   frame();
   EXPECT_EQ(call(graph, "getDatum", {"3", "0"}), "4");
   EXPECT_EQ(Con::evalString("return $graphSpeed;"), std::string("0"));
   Con::evalString("$graphSpeed = 9;");
   frame();   // within the interval: no sample
   EXPECT_EQ(call(graph, "getDatum", {"3", "0"}), "4");
   Sim::advanceBy(100);
   frame();
   EXPECT_EQ(call(graph, "getDatum", {"3", "0"}), "9");
   call(graph, "removeAutoPlot", {"3"});
   Con::evalString("$graphSpeed = 2;");
   Sim::advanceBy(100);
   frame();
   EXPECT_EQ(call(graph, "getDatum", {"3", "0"}), "9");
}
