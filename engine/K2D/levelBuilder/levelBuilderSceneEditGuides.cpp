// The scene edit's grid, snap, colour and visibility settings (their script
// methods) and the guides drawn behind the scene of every editor window:
// background, grid, the scene camera's outline and the world axes.
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dUtility.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <cstdlib>

namespace
{
   // Turns a colour with channels from 0 to 1 into bytes. Adding 0.5 before the cast rounds to the
   // nearest byte, where plain truncation could lose one: 128 from script is stored as about
   // 0.50196, becomes 128.5 here and is cut back to 128. Nothing is clamped, so callers must keep
   // channels within 0 to 1, as colorFromArgs does.
   ColorI toColorI(const ColorF& c)
   {
      auto channel = [](F32 v) { return U8(U32(v * 255.0f + 0.5f)); };
      return ColorI(channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha));
   }

   // Four integers from script (alpha 255 when left out); the low 8 bits of
   // each count.
   ColorF colorFromArgs(S32 argc, const char** argv)
   {
      // The U8 cast wraps instead of clamping: 300 counts as 44 and -1 as 255. The division
      // therefore always yields a channel from 0 to 1, the range toColorI needs.
      auto channel = [](const char* text) { return F32(U8(strToInt(text))) / 255.0f; };
      return ColorF(channel(argv[2]), channel(argv[3]), channel(argv[4]), argc > 5 ? channel(argv[5]) : 1.0f);
   }

   // Writes the colour as "r g b a" in bytes, the form and order the colour setters take, so a
   // script can pass back what it read. The longest text, "255 255 255 255", needs 16 bytes with
   // its terminator.
   const char* colorText(const ColorF& colour)
   {
      const ColorI c = toColorI(colour);
      char* buffer = Con::resultBuffer(64);
      strFormat(buffer, 64, "%d %d %d %d", c.red, c.green, c.blue, c.alpha);
      return buffer;
   }

   // A scene graph field of exactly two numbers, else the default.
   Point2F twoNumbers(k2dSceneGraph* graph, const char* field, const Point2F& fallback)
   {
      // The window may have no scene graph yet; the camera outline then uses the defaults.
      if (!graph)
         return fallback;
      const char* text = graph->getFieldText(gStringTable->intern(field), nullptr);
      Point2F point;
      // The point counts only when the whole text was accepted, so a half-read value is never
      // returned.
      return K2D::readTwoNumbers(text, point) ? point : fallback;
   }

   // Text that does not start with a number gives 0, which for a grid size means that axis is off.
   // The script setters check their arguments before calling this.
   F32 number(const char* text)
   {
      return F32(std::atof(text));
   }
}

// Draws from back to front: the fill covers the window, then come the grid, the camera outline and
// the axes. Changing the order would hide earlier parts under later ones. Everything is placed in
// canvas pixels through the window's current camera.
void LevelBuilderSceneEdit::drawWindowGuides(LevelBuilderSceneWindow* window)
{
   if (!window)
      return;
   // World point to canvas pixels, through the window's current camera.
   auto screen = [window](const Point2F& world) {
      // The casts drop the fraction, so each guide lands on a whole pixel.
      const Point2F p = window->worldToWindowPoint(world);
      return window->localToScreen(Point2I(S32(p.x), S32(p.y)));
   };

   qgl::fillRect(RectI(window->localToScreen(Point2I(0, 0)), window->getExtent()), toColorI(mFillColor));

   const k2dCameraState& view = window->getCurrentCamera();
   const F32 x0 = view.viewMinX, y0 = view.viewMinY, x1 = view.viewMaxX, y1 = view.viewMaxY;
   // The two corners of the visible world in canvas pixels. Grid lines and axes run between them,
   // so they span the whole view.
   const Point2I s0 = screen(Point2F(x0, y0));
   const Point2I s1 = screen(Point2F(x1, y1));

   if (mGridVisible)
   {
      // The floor keeps the spacing above zero: the loops below divide by it and step by it, and
      // would never end with a zero step.
      F32 sx = mGridSizeX > 0.0001f ? mGridSizeX : 0.0001f;
      F32 sy = mGridSizeY > 0.0001f ? mGridSizeY : 0.0001f;
      // At most 64 columns; the rows double with them. Without columns the
      // rows are held to 64 by their own count (doubling them with the
      // unused column spacing would push every row but one out of view).
      if (mGridSizeX != 0.0f)
         while ((x1 - x0) / sx > 64.0f)
         {
            // A view 1000 units wide with spacing 10 would need 100 columns; one doubling gives 20
            // and 50 columns. Rows double too, which keeps the cells' proportions.
            sx *= 2.0f;
            sy *= 2.0f;
         }
      else
         while ((y1 - y0) / sy > 64.0f)
            sy *= 2.0f;
      const ColorI grid = toColorI(mGridColor);
      // Lines sit on multiples of the spacing counted from the world origin, so the grid stays
      // fixed to the world while the camera moves. Truncation goes toward zero: with spacing 10, a
      // left edge of -25 starts at -20, and one of 25 starts at 20, just outside the view.
      if (mGridSizeX != 0.0f)
         for (F32 x = std::trunc(x0 / sx) * sx; x < x1; x += sx)
         {
            // Only the x of the result is used, so the world y passed in does not matter.
            const S32 X = screen(Point2F(x, 0.0f)).x;
            qgl::drawLine(X, s0.y, X, s1.y, grid);
         }
      if (mGridSizeY != 0.0f)
         for (F32 y = std::trunc(y0 / sy) * sy; y < y1; y += sy)
         {
            const S32 Y = screen(Point2F(0.0f, y)).y;
            qgl::drawLine(s0.x, Y, s1.x, Y, grid);
         }
   }

   // Half the grid colour's brightness, so the camera outline and axes stand out from the grid.
   // Alpha is fixed at 1, which keeps them solid even when the grid colour is transparent.
   const ColorI guide =
      toColorI(ColorF(mGridColor.red * 0.5f, mGridColor.green * 0.5f, mGridColor.blue * 0.5f, 1.0f));

   if (mCameraVisible)
   {
      k2dSceneGraph* graph = window->getSceneGraph();
      // Both fields are read again on every draw, so a change in the scene graph shows at once.
      // Without usable values the outline runs from (-50, -37.5) to (50, 37.5).
      const Point2F centre = twoNumbers(graph, "cameraPosition", Point2F(0.0f, 0.0f));
      const Point2F size = twoNumbers(graph, "cameraSize", Point2F(100.0f, 75.0f));
      const Point2I a = screen(Point2F(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f));
      const Point2I b = screen(Point2F(centre.x + size.x * 0.5f, centre.y + size.y * 0.5f));
      const S32 w = b.x - a.x, h = b.y - a.y;
      // The outline is four bars, each 2 pixels thick and lying inside the rectangle: left and top
      // grow from corner a, right and bottom from corner b. With a at (100, 50) and b at (300,
      // 200), the left bar covers x 100 to 102 and the right bar x 298 to 300.
      qgl::fillRect(a, Point2I(a.x + 2, a.y + h), guide);
      qgl::fillRect(a, Point2I(a.x + w, a.y + 2), guide);
      qgl::fillRect(Point2I(b.x - 2, b.y - h), b, guide);
      qgl::fillRect(Point2I(b.x - w, b.y - 2), b, guide);
   }

   if (mGuidesVisible)
   {
      const Point2I o = screen(Point2F(0.0f, 0.0f));
      // The vertical axis is drawn only when world x 0 lies strictly inside the view; otherwise
      // its bar would fall outside the visible area. The next test does the same for the
      // horizontal axis.
      if (x0 < 0.0f && 0.0f < x1)
         qgl::fillRect(Point2I(o.x - 1, s0.y), Point2I(o.x + 1, s1.y), guide);
      if (y0 < 0.0f && 0.0f < y1)
         qgl::fillRect(Point2I(s0.x, o.y - 1), Point2I(s1.x, o.y + 1), guide);
   }
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderSceneEdit, setDesignResolution, void, 4, 4, "Set the design resolution.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   // Script values start at argv[2]. Both checks must pass before anything is stored, so a refused
   // call leaves the old resolution in place.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   object->setDesignResolution(Point2I(strToInt(argv[2]), strToInt(argv[3])));
}

ConsoleMethod(LevelBuilderSceneEdit, getDesignResolution, const char*, 2, 2, "Returns the design resolution.")
{
   // Two 32-bit integers with signs, a space and the terminator take at most 24 bytes.
   char* buffer = Con::resultBuffer(32);
   strFormat(buffer, 32, "%d %d", object->getDesignResolution().x, object->getDesignResolution().y);
   return buffer;
}

ConsoleMethod(LevelBuilderSceneEdit, setGridSizeX, void, 3, 3,
              " sets the X snap unit for our tool, in world units, set to 0 to turn of snapping")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Stored as given; the minimum spacing is applied only while drawing. 0 also stops the grid's
   // columns from being drawn.
   object->setGridSizeX(number(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, setGridSizeY, void, 3, 3,
              " sets the Y snap unit for our tool, in world units, set to 0 to turn of snapping")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // 0 stops the rows from being drawn and leaves the columns as they are.
   object->setGridSizeY(number(argv[2]));
}

// Returns the spacing stored by setGridSizeX, not the on/off flag that getSnapToGridX reports.
ConsoleMethod(LevelBuilderSceneEdit, getGridSnapX, F32, 2, 2, " returns current X snap  grid. 0 = off")
{
   return object->getGridSizeX();
}

ConsoleMethod(LevelBuilderSceneEdit, getGridSnapY, F32, 2, 2, " returns current Y snap  grid. 0 = off")
{
   return object->getGridSizeY();
}

// Sets both axes to the same value, replacing whatever setSnapToGridX and setSnapToGridY chose
// before.
ConsoleMethod(LevelBuilderSceneEdit, setSnapToGrid, void, 3, 3, "Toggles Snapping.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const bool on = strToBool(argv[2]);
   object->setSnapToGridX(on);
   object->setSnapToGridY(on);
}

ConsoleMethod(LevelBuilderSceneEdit, getSnapToGrid, bool, 2, 2, "Gets the snap status.")
{
   // True only with both axes on, so false can still mean that one axis snaps.
   return object->getSnapToGridX() && object->getSnapToGridY();
}

ConsoleMethod(LevelBuilderSceneEdit, setSnapToGridX, void, 3, 3, " sets whether we'll snap to X axis")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSnapToGridX(strToBool(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, setSnapToGridY, void, 3, 3, " sets whether we'll snap to Y axis")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSnapToGridY(strToBool(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, getSnapToGridX, bool, 2, 2, " returns current X snap")
{
   return object->getSnapToGridX();
}

ConsoleMethod(LevelBuilderSceneEdit, getSnapToGridY, bool, 2, 2, " returns current Y snap")
{
   return object->getSnapToGridY();
}

// Affects drawing only: the grid spacing and snap flags keep their values.
ConsoleMethod(LevelBuilderSceneEdit, setGridVisibility, void, 3, 3, " turns grid drawing on/off")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setGridVisible(strToBool(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, setCameraVisibility, void, 3, 3, " turns camera drawing on/off")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCameraVisible(strToBool(argv[2]));
}

// Governs just the two world axes; the grid and the camera outline have flags of their own.
ConsoleMethod(LevelBuilderSceneEdit, setGuidesVisibility, void, 3, 3, " turns guides drawing on/off")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setGuidesVisible(strToBool(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, getGridVisibility, bool, 2, 2, " turns grid drawing on/off")
{
   return object->getGridVisible();
}

// Reports the camera outline flag and changes nothing.
ConsoleMethod(LevelBuilderSceneEdit, getCameraVisibility, bool, 2, 2, " turns grid drawing on/off")
{
   return object->getCameraVisible();
}

// Reports the world axes flag and changes nothing.
ConsoleMethod(LevelBuilderSceneEdit, getGuidesVisibility, bool, 2, 2, " turns grid drawing on/off")
{
   return object->getGuidesVisible();
}

// Takes three channels and an optional alpha, from 0 to 255. The camera outline and axes change
// with it, as their colour is derived from this one.
ConsoleMethod(LevelBuilderSceneEdit, setGridColor, void, 5, 6, "sets the grid color for the control")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setGridColor(colorFromArgs(argc, argv));
}

ConsoleMethod(LevelBuilderSceneEdit, getGridColor, const char*, 2, 2, " returns current grid color")
{
   return colorText(object->getGridColor());
}

// The colour drawWindowGuides paints over the whole window before anything else.
ConsoleMethod(LevelBuilderSceneEdit, setFillColor, void, 5, 6, "sets the fill color for the control")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFillColor(colorFromArgs(argc, argv));
}

ConsoleMethod(LevelBuilderSceneEdit, getFillColor, const char*, 2, 2, " returns current fill color")
{
   return colorText(object->getFillColor());
}

ConsoleMethod(LevelBuilderSceneEdit, setSnapThreshold, void, 3, 3, "Sets the snap threshold for snap to grid.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSnapThreshold(number(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, getSnapThreshold, F32, 2, 2, "Gets the snap threshold for snap to grid.")
{
   return object->getSnapThreshold();
}

// The angle and threshold are stored apart from this flag, so they survive turning rotation snap
// off and on.
ConsoleMethod(LevelBuilderSceneEdit, setRotationSnap, void, 3, 3, "Sets the snap rotation flag.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setRotationSnap(strToBool(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, getRotationSnap, bool, 2, 2, "Gets the snap rotation flag.")
{
   return object->getRotationSnap();
}

ConsoleMethod(LevelBuilderSceneEdit, setRotationSnapAngle, void, 3, 3, "Sets the rotation snap angle.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // In degrees, stored without a range check.
   object->setRotationSnapAngle(number(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, getRotationSnapAngle, F32, 2, 2, "Gets the rotation snap angle.")
{
   return object->getRotationSnapAngle();
}

ConsoleMethod(LevelBuilderSceneEdit, setRotationSnapThreshold, void, 3, 3,
              "Sets the rotation snap threshold for snap to grid.")
{
   ScriptNumbers numbers("LevelBuilderSceneEdit", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setRotationSnapThreshold(number(argv[2]));
}

ConsoleMethod(LevelBuilderSceneEdit, getRotationSnapThreshold, F32, 2, 2,
              "Gets the rotation snap threshold for snap to grid.")
{
   return object->getRotationSnapThreshold();
}
