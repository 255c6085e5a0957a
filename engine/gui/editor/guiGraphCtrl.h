// GuiGraphCtrl: up to six scrolling series of numbers, the newest sample at
// the left, each drawn as points, a line, a filled area or bars. Scripts feed
// them, or a plot samples a script variable at an interval while the control
// is drawn.
#pragma once

#include "core/color.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiGraphCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      MaxPlots = 6,
      MaxSamples = 200,
   };
   enum GraphType
   {
      Point = 0,
      Polyline,
      Filled,
      Bar,
   };

   struct Plot
   {
      InternedString autoPlot = nullptr;   // the variable sampled, none when null
      U32 autoPlotDelay = 0;               // ms between samples
      U32 autoPlotLastDisplay = 0;         // sim time of the last sample
      ColorF color;
      Vector<F32> samples;                 // newest first
      F32 max = 1.0f;                      // the largest sample seen: the plot's scale
      U32 type = Polyline;
   };

   GuiGraphCtrl();
   DECLARE_CONOBJECT(GuiGraphCtrl);

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Plot ids outside 0 to 5 are refused with "Invalid plotID.".
   static bool validPlot(S32 id);
   void addDatum(S32 plot, F32 value);
   F32 getDatum(S32 plot, S32 sample) const;
   void addAutoPlot(S32 plot, const char* variable, U32 interval);
   void removeAutoPlot(S32 plot);
   void setGraphType(S32 plot, const char* name);
   // All the plots named take the largest maximum among them.
   void matchScale(const S32* plots, U32 count);
   const Plot& getPlot(S32 plot) const { return mPlots[plot]; }

private:
   void drawPlot(const Plot& plot, Point2I offset);

   Plot mPlots[MaxPlots];
};
