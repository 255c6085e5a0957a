/*
 * Keeps six sample series of fixed length and draws them on top of each other. addDatum is the one
 * way in for new samples, whether from a script call or from onRender, which reads each
 * auto-plotted variable when its interval has passed and then calls drawPlot. The largest sample
 * seen sets a plot's vertical scale; addDatum and matchScale can raise it, but nothing lowers it.
 * Methods that change a plot check its id with validPlot, which prints the error itself, so they
 * just return.
 */
#include "gui/editor/guiGraphCtrl.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "gui/core/guiTypes.h"
#include "math/mMathFn.h"
#include "platform/platformString.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

#include <cmath>

IMPLEMENT_CONOBJECT(GuiGraphCtrl);

namespace
{
   const ColorF gPlotColours[GuiGraphCtrl::MaxPlots] = {
      ColorF(1.0f, 1.0f, 1.0f, 1.0f), ColorF(1.0f, 0.0f, 0.0f, 1.0f), ColorF(0.0f, 1.0f, 0.0f, 1.0f),
      ColorF(0.0f, 0.0f, 1.0f, 1.0f), ColorF(0.0f, 1.0f, 1.0f, 1.0f), ColorF(0.0f, 0.0f, 0.0f, 1.0f)};

   // The index of a name is stored as Plot::type, so the order must match GraphType.
   const char* const gTypeNames[] = {"Point", "Polyline", "Filled", "Bar"};
}

GuiGraphCtrl::GuiGraphCtrl()
{
   for (S32 i = 0; i < MaxPlots; i++)
   {
      mPlots[i].color = gPlotColours[i];
      // The series starts full of zeros and addDatum keeps it at 200 samples, so new values push
      // the zeros out at the far end.
      mPlots[i].samples.setSize(MaxSamples);
      for (U32 j = 0; j < MaxSamples; j++)
         mPlots[i].samples[j] = 0.0f;
   }
}

bool GuiGraphCtrl::validPlot(S32 id)
{
   if (id >= 0 && id < MaxPlots)
      return true;
   Con::error("Invalid plotID.");
   return false;
}

bool GuiGraphCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   setActive(true);
   return true;
}

void GuiGraphCtrl::addDatum(S32 id, F32 value)
{
   if (!validPlot(id))
      return;
   // An infinite value would become max, which never falls, and flatten the plot for good.
   if (!std::isfinite(value))
   {
      ScriptNumbers::printRefusal("GuiGraphCtrl::addDatum()");
      return;
   }
   Plot& plot = mPlots[id];
   plot.samples.push_front(value);
   while (plot.samples.size() > MaxSamples)
      plot.samples.decrement(1);
   // max starts at 1, so a series that stays below 1 is drawn against 1, not against its own peak.
   if (value > plot.max)
      plot.max = value;
   requestRedraw();
}

F32 GuiGraphCtrl::getDatum(S32 id, S32 sample) const
{
   if (!validPlot(id))
      return -1.0f;
   if (sample < 0 || sample >= MaxSamples || U32(sample) >= mPlots[id].samples.size())
   {
      Con::error("Invalid sample.");
      return -1.0f;
   }
   return mPlots[id].samples[U32(sample)];
}

void GuiGraphCtrl::addAutoPlot(S32 id, const char* variable, U32 interval)
{
   if (!validPlot(id))
      return;
   mPlots[id].autoPlot = gStringTable->intern(variable);
   mPlots[id].autoPlotDelay = interval;
   Con::writeVariable(variable, "0");
}

void GuiGraphCtrl::removeAutoPlot(S32 id)
{
   if (!validPlot(id))
      return;
   mPlots[id].autoPlot = nullptr;
}

void GuiGraphCtrl::setGraphType(S32 id, const char* name)
{
   if (!validPlot(id))
      return;
   // An unknown name leaves the type as it was, without a message.
   for (U32 t = 0; t < 4; t++)
      if (strCompareNoCase(name, gTypeNames[t]) == 0)
      {
         mPlots[id].type = t;
         return;
      }
}

void GuiGraphCtrl::matchScale(const S32* plots, U32 count)
{
   F32 largest = 0.0f;
   for (U32 i = 0; i < count; i++)
   {
      // Every id is checked before any max is written, so one bad id leaves the plots unchanged.
      if (!validPlot(plots[i]))
         return;
      if (i == 0 || mPlots[plots[i]].max > largest)
         largest = mPlots[plots[i]].max;
   }
   for (U32 i = 0; i < count; i++)
      mPlots[plots[i]].max = largest;
}

void GuiGraphCtrl::drawPlot(const Plot& plot, Point2I offset)
{
   const S32 width = mExtent.x, height = mExtent.y;
   const U32 count = plot.samples.size();
   // At most one sample per pixel column is drawn. A width of 400 spreads 200 samples at a step of
   // 2; a width of 120 shows only the newest 120 at a step of 1.
   const U32 shown = count < U32(width > 0 ? width : 0) ? count : U32(width > 0 ? width : 0);
   if (shown == 0)
      return;
   // The factor 1.05 leaves a little room above the peak: with a height of 210 and a max of 10 the
   // scale is 20, so the peak stands 200 pixels high.
   const F32 scale = plot.max != 0.0f ? F32(height) / (plot.max * 1.05f) : 0.0f;
   const F32 step = count < U32(width) ? F32(width) / F32(count) : 1.0f;
   const F32 bottom = F32(offset.y + height);
   auto xAt = [&](U32 j) { return F32(offset.x + S32(step * F32(j))); };
   // A sample far past the plot's largest (a large negative one) is drawn
   // at the coordinate range's edge.
   const F32 edge = F32(GuiBounds::MaxCoordinate);
   auto yAt = [&](U32 j) { return F32(offset.y + height - S32(mClampF(plot.samples[j] * scale, -edge, edge))); };

   glDisable(GL_TEXTURE_2D);
   glColor4f(plot.color.red, plot.color.green, plot.color.blue, plot.color.alpha);
   switch (plot.type)
   {
   case Point:
      glBegin(GL_POINTS);
      for (U32 j = 0; j < shown; j++)
         glVertex2f(xAt(j) + 0.5f, yAt(j) + 0.5f);
      glEnd();
      break;
   case Bar:
      glBegin(GL_QUADS);
      // Each column spans samples j - 1 to j, so the loop starts at 1. Both top corners take the
      // height of j, which makes the top flat; Filled slopes from one sample to the next.
      for (U32 j = 1; j < shown; j++)
      {
         glVertex2f(xAt(j - 1), yAt(j));
         glVertex2f(xAt(j), yAt(j));
         glVertex2f(xAt(j), bottom);
         glVertex2f(xAt(j - 1), bottom);
      }
      glEnd();
      break;
   case Filled:
      glBegin(GL_QUADS);
      for (U32 j = 1; j < shown; j++)
      {
         glVertex2f(xAt(j - 1), yAt(j - 1));
         glVertex2f(xAt(j), yAt(j));
         glVertex2f(xAt(j), bottom);
         glVertex2f(xAt(j - 1), bottom);
      }
      glEnd();
      break;
   default:   // Polyline
      glBegin(GL_LINE_STRIP);
      for (U32 j = 0; j < shown; j++)
         glVertex2f(xAt(j) + 0.5f, yAt(j) + 0.5f);
      glEnd();
      break;
   }
}

void GuiGraphCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile->mBorder != 0)
      qgl::strokeRect(RectI(offset, mExtent), mProfile->mBorderColor);

   glDisable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
   glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
   const F32 l = F32(updateRect.point.x), t = F32(updateRect.point.y);
   const F32 r = F32(updateRect.point.x + updateRect.extent.x), b = F32(updateRect.point.y + updateRect.extent.y);
   glBegin(GL_QUADS);
   glVertex2f(l, t);
   glVertex2f(r, t);
   glVertex2f(r, b);
   glVertex2f(l, b);
   glEnd();
   glDisable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);

   const U32 now = Sim::getCurrentTime();
   for (S32 i = 0; i < MaxPlots; i++)
   {
      Plot& plot = mPlots[i];
      // Unsigned subtraction gives the right elapsed time even when the clock wraps. With a delay
      // of 100 and a last sample at 1000, 1100 is too early and 1101 samples. A long gap between
      // renders adds one sample, not several.
      if (plot.autoPlot && now - plot.autoPlotLastDisplay > plot.autoPlotDelay)
      {
         addDatum(i, strToFloat(Con::readVariable(plot.autoPlot)));
         // The variable goes back to 0 after each reading, so a script can add to it between
         // samples and each sample then holds that interval's total.
         Con::writeVariable(plot.autoPlot, "0");
         plot.autoPlotLastDisplay = now;
      }
      drawPlot(plot, offset);
   }
}

namespace
{
   bool readPlot(const char* text, S32& id)
   {
      id = strToInt(text);
      return GuiGraphCtrl::validPlot(id);
   }
}

ConsoleMethod(GuiGraphCtrl, addDatum, void, 4, 4, "(int plotID, float v)Add a data point to the given plot.")
{
   ScriptNumbers numbers("GuiGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   const F32 value = numbers.f32(argv[3]);
   if (numbers.ok() && readPlot(argv[2], id))
      object->addDatum(id, value);
}

ConsoleMethod(GuiGraphCtrl, getDatum, F32, 4, 4,
              "(int plotID, int samples)Get a data point from the plot specified, samples from the start of the "
              "graph.")
{
   ScriptNumbers numbers("GuiGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return 0;
   S32 id;
   if (!readPlot(argv[2], id))
      return -1.0f;
   return object->getDatum(id, strToInt(argv[3]));
}

ConsoleMethod(GuiGraphCtrl, addAutoPlot, void, 5, 5,
              "(int plotID, string variable, int update)Adds a data point with value variable, every update ms.")
{
   S32 id;
   if (readPlot(argv[2], id))
      object->addAutoPlot(id, argv[3], U32(strToInt(argv[4])));
}

ConsoleMethod(GuiGraphCtrl, removeAutoPlot, void, 3, 3, "(int plotID)Stops automatic pointing over set interval.")
{
   ScriptNumbers numbers("GuiGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 id;
   if (readPlot(argv[2], id))
      object->removeAutoPlot(id);
}

ConsoleMethod(GuiGraphCtrl, setGraphType, void, 4, 4, "(int plotID, string graphType)Change GraphType of plot plotID.")
{
   S32 id;
   if (readPlot(argv[2], id))
      object->setGraphType(id, argv[3]);
}

ConsoleMethod(GuiGraphCtrl, matchScale, void, 3, 8,
              "(int plotID, int plotID, ...)Sets the scale of all specified plots to the maximum scale among them.")
{
   ScriptNumbers numbers("GuiGraphCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Six ids are enough: the method takes at most 8 arguments and the first two are not ids.
   S32 ids[6];
   U32 count = 0;
   for (S32 i = 2; i < argc; i++)
      ids[count++] = strToInt(argv[i]);
   object->matchScale(ids, count);
}
