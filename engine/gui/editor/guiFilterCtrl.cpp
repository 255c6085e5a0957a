/*
 * Keeps a row of values in mFilter and turns mouse drags into changes of one value at a time. A
 * press picks the nearest point and stores it in mCurrent, drags move that same point even when
 * the mouse strays sideways, and the release runs the control's command. Rendering reads the curve
 * through valueAt, which interpolates between the values. mControlPoints is the wanted count and
 * mFilter.size() the actual one; matchControlPoints brings them together on wake and before each
 * render.
 */
#include "gui/editor/guiFilterCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "math/mMathFn.h"
#include "platform/platformString.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

IMPLEMENT_CONOBJECT(GuiFilterCtrl);

GuiFilterCtrl::GuiFilterCtrl() : mControlPoints(7), mCurrent(0)
{
   mFilter.setSize(U32(mControlPoints));
   identity();
}

void GuiFilterCtrl::registerFields()
{
   Parent::registerFields();
   declareProtectedField("controlPoints", TypeS32, Offset(mControlPoints, GuiFilterCtrl), &setControlPointsField,
                         &defaultProtectedGetFn, "");
   declareField("filter", TypeF32Vector, Offset(mFilter, GuiFilterCtrl));
}

// Deals with the count only; mFilter keeps its old size until matchControlPoints runs, and then
// loses its old values to the identity curve.
bool GuiFilterCtrl::setControlPointsField(ConsoleObject* object, const char* text)
{
   GuiFilterCtrl* self = static_cast<GuiFilterCtrl*>(object);
   const S32 count = strToInt(text ? text : "");
   if (count < MinPoints)
   {
      Con::error("GuiFilterCtrl::controlPoints: a curve needs at least %d points, not \"%s\"", S32(MinPoints),
                 text ? text : "");
      return false;
   }
   return GuiBounds::setS32(self->mControlPoints, text, MinPoints, MaxPoints, "GuiFilterCtrl::controlPoints");
}

void GuiFilterCtrl::identity()
{
   if (mFilter.size() < U32(MinPoints))
      mFilter.setSize(U32(mControlPoints < MinPoints ? MinPoints : mControlPoints));
   const F32 last = F32(mFilter.size() - 1);
   for (U32 i = 0; i < mFilter.size(); i++)
      mFilter[i] = F32(i) / last;
}

bool GuiFilterCtrl::setPoints(const Vector<F32>& values)
{
   if (values.size() < U32(MinPoints))
   {
      Con::error("GuiFilterCtrl::setValue: a curve needs at least %d points, %u given", S32(MinPoints),
                 values.size());
      return false;
   }
   mFilter.setSize(values.size());
   for (U32 i = 0; i < values.size(); i++)
      mFilter[i] = values[i];
   // Without this the next matchControlPoints would see a size mismatch and overwrite the new
   // values with the identity.
   mControlPoints = S32(values.size());
   requestRedraw();
   return true;
}

void GuiFilterCtrl::matchControlPoints()
{
   if (U32(mControlPoints) != mFilter.size() && mControlPoints >= MinPoints)
   {
      mFilter.setSize(U32(mControlPoints));
      identity();
   }
}

bool GuiFilterCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   matchControlPoints();
   return true;
}

void GuiFilterCtrl::preRender()
{
   matchControlPoints();
   requestRedraw();
}

// Finds the span holding x and evaluates the spline at t within it. With 7 points, x = 0.75 gives
// p = 4.5, so i = 4 and t = 0.5, halfway between v[4] and v[5].
F32 GuiFilterCtrl::valueAt(F32 x) const
{
   const S32 n = S32(mFilter.size());
   if (n < MinPoints)
      return 0.0f;
   // Written as a negated test so that a NaN also becomes 0; it would otherwise reach the integer
   // cast.
   if (!(x > 0.0f))
      x = 0.0f;
   if (x > 1.0f)
      x = 1.0f;
   const F32 p = F32(n - 1) * x;
   S32 i = S32(std::floor(p));
   if (i > n - 2)
      i = n - 2;   // x = 1: the last span, at its end
   const F32 t = p - F32(i);
   const F32* v = mFilter.address();
   // The spline needs a neighbour on both sides of the span, so at either end one is made up by
   // extending the span in a straight line. First values of 0.2 and 0.5 give p0 = -0.1.
   const F32 p0 = i == 0 ? v[i] + (v[i] - v[i + 1]) : v[i - 1];
   const F32 p3 = i + 2 == n ? v[i + 1] + (v[i + 1] - v[i]) : v[i + 2];
   F32 value = MathOps::catmullRom(t, p0, v[i], v[i + 1], p3);
   if (!(value > 0.0f))
      value = 0.0f;
   return value > 1.0f ? 1.0f : value;
}

void GuiFilterCtrl::dragTo(const ControlEvent& event, bool pick)
{
   const S32 n = S32(mFilter.size());
   if (n < MinPoints || mExtent.y <= 0)
      return;
   const Point2I local = screenToLocal(event.mousePoint);
   if (pick)
   {
      const F32 spacing = F32(mExtent.x - 4) / F32(n - 1);
      // Half a spacing is added to round to the nearest point: with a spacing of 20, x = 29 gives
      // 1 and x = 30 gives 2.
      S32 index = spacing > 0.0f ? S32((spacing * 0.5f + F32(local.x)) / spacing) : 0;
      // A press left of the first or right of the last point takes that one.
      mCurrent = index < 0 ? 0 : (index > n - 1 ? n - 1 : index);
   }
   if (mCurrent < 0 || mCurrent >= n)
      return;
   const S32 y = local.y < 0 ? 0 : (local.y > mExtent.y ? mExtent.y : local.y);
   mFilter[U32(mCurrent)] = 1.0f - F32(y) / F32(mExtent.y);
   requestRedraw();
}

void GuiFilterCtrl::onMouseDown(const ControlEvent& event)
{
   captureMouse();
   setFirstResponder();
   dragTo(event, true);
}

void GuiFilterCtrl::onMouseDragged(const ControlEvent& event)
{
   dragTo(event, false);
}

void GuiFilterCtrl::onMouseUp(const ControlEvent&)
{
   releaseMouse();
   if (mCommand && *mCommand)
      Con::evalString(mCommand);
}

void GuiFilterCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI bounds(offset, mExtent);
   qgl::fillRect(bounds, ColorI(255, 255, 255, 255));
   qgl::strokeRect(bounds, ColorI(0, 0, 0, 255));

   const S32 x0 = offset.x + 2, y0 = offset.y + 2;
   const S32 w = mExtent.x - 4, h = mExtent.y - 4;
   qgl::drawLine(x0, y0 + h, x0 + w, y0, ColorI(230, 230, 230, 255));

   if (w > 0)
   {
      glColor4f(0.4f, 0.4f, 0.4f, 1.0f);
      glBegin(GL_LINE_STRIP);
      for (S32 i = 0; i < w; i++)
         glVertex2f(F32(x0 + i) + 0.5f, F32(y0 + S32((1.0f - valueAt(F32(i) / F32(w))) * F32(h))) + 0.5f);
      glEnd();
   }

   const S32 n = S32(mFilter.size());
   if (n >= MinPoints)
      for (S32 i = 0; i < n; i++)
      {
         // The squares are 5 pixels wide and start from offset, not from x0, so their centres fall
         // on the curve, which is inset by 2.
         const S32 x = offset.x + S32(F32(w) / F32(n - 1) * F32(i));
         const S32 y = offset.y + S32(F32(h) - F32(h) * mFilter[U32(i)]);
         qgl::fillRect(RectI(x, y, 5, 5), ColorI(255, 0, 0, 255));
      }
   drawChildren(offset, updateRect);
}

ConsoleMethod(GuiFilterCtrl, getValue, const char*, 2, 2, "Return a tuple containing all the values in the filter.")
{
   const Vector<F32>& points = object->getPoints();
   // The longest F32 takes 47 characters with a sign, 39 digits, the point, 5 decimals and the
   // space, so 48 for each point plus the terminator is enough.
   const U32 size = points.size() * 48 + 1;
   char* out = Con::resultBuffer(size);
   U32 used = 0;
   out[0] = '\0';
   for (U32 i = 0; i < points.size() && used < size; i++)
   {
      const S32 wrote = std::snprintf(out + used, size - used, "%1.5f ", points[i]);
      if (wrote < 0)
         break;
      used += U32(wrote);
   }
   return out;
}

ConsoleMethod(GuiFilterCtrl, setValue, void, 3, 20,
              "(f1, f2, ...)Reset the filter to use the specified points, spread equidistantly across the domain.")
{
   ScriptNumbers numbers("GuiFilterCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   Vector<F32> values;
   // A single argument is taken as a tuple such as the one getValue returns and split at spaces
   // and tabs; a piece longer than 63 characters is cut to fit the buffer.
   if (argc == 3)
   {
      const char* p = argv[2];
      while (*p)
      {
         while (*p == ' ' || *p == '\t')
            p++;
         if (!*p)
            break;
         const char* start = p;
         while (*p && *p != ' ' && *p != '\t')
            p++;
         char piece[64];
         const std::size_t length = std::size_t(p - start) < sizeof(piece) - 1 ? std::size_t(p - start) : sizeof(piece) - 1;
         std::memcpy(piece, start, length);
         piece[length] = '\0';
         values.push_back(strToFloat(piece));
      }
   }
   else
      for (S32 i = 2; i < argc; i++)
         values.push_back(strToFloat(argv[i]));
   object->setPoints(values);
}

ConsoleMethod(GuiFilterCtrl, identity, void, 2, 2, "Reset the filtering.")
{
   object->identity();
}
