// The script methods of k2dTileLayer. Methods that take a tile (or a point)
// accept it joined, as one argument of two units, or separate, as two
// arguments; the unit count of the first argument decides.
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "platform/platformString.h"

#include <cstdio>

namespace
{
   // Logs and returns, so each caller must still leave with its own empty result. The method name
   // is passed without class or brackets: "clearTile" is printed as k2dTileLayer::clearTile().
   void invalid(const char* method)
   {
      Con::warn("k2dTileLayer::%s() - Invalid number of parameters!", method);
   }

   U32 units(const char* text)
   {
      return K2D::countStringUnits(text);
   }
   // Reads one unit of a joined argument by its zero-based index: for "3 4", index 0 gives 3 and
   // index 1 gives 4.
   S32 unitInt(const char* text, U32 index)
   {
      return strToInt(K2D::getStringUnit(text, index));
   }
   F32 unitFloat(const char* text, U32 index)
   {
      return strToFloat(K2D::getStringUnit(text, index));
   }

   // The tile (or point) at argv[2] and the index of the next argument.
   struct TileArg
   {
      // Both number forms are filled because readTile cannot tell whether its caller wants a tile
      // or a point. Tile methods use x and y; setPanPosition, setAutoPan and pickTile use fx and
      // fy, which keep fractions.
      S32 x = 0, y = 0;
      F32 fx = 0.0f, fy = 0.0f;
      // Is 3 after a joined tile and 4 after a separate one. It equals argc when nothing follows,
      // so it must be checked against argc before argv is indexed with it, either directly or
      // through the limits given to tileForm.
      S32 next = 0;
      bool joined = false;
   };

   // Fills t and returns true when argv[2] has two units, or when it has one unit and argv[3]
   // exists. On false t keeps its defaults. Further arguments are not looked at, so a caller that
   // needs an exact count goes through tileForm.
   bool readTile(S32 argc, const char** argv, TileArg& t)
   {
      if (argc < 3)
         return false;
      const U32 n = units(argv[2]);
      // The joined form is settled by argv[2] alone, even when more arguments follow: with "3 4"
      // and then "wall", "wall" is the next argument and not a y value.
      if (n == 2)
      {
         t.x = unitInt(argv[2], 0);
         t.y = unitInt(argv[2], 1);
         t.fx = unitFloat(argv[2], 0);
         t.fy = unitFloat(argv[2], 1);
         t.next = 3;
         t.joined = true;
         return true;
      }
      // A lone unit needs a partner in argv[3]. Without the argc test, a call with just "3" would
      // read past the arguments.
      if (n == 1 && argc > 3)
      {
         t.x = strToInt(argv[2]);
         t.y = strToInt(argv[3]);
         t.fx = strToFloat(argv[2]);
         t.fy = strToFloat(argv[3]);
         t.next = 4;
         t.joined = false;
         return true;
      }
      return false;
   }

   // The tile in either form with an argument count, in the joined form,
   // between lo and hi (one more each in the separate form).
   bool tileForm(S32 argc, const char** argv, S32 lo, S32 hi, TileArg& t)
   {
      // The tile must be read first, since only then is it known which form was used and so which
      // limits apply.
      if (!readTile(argc, argv, t))
         return false;
      // Limits are written for the joined form and count argv[0] and argv[1]. With lo 4 and hi 5,
      // a joined tile needs argc 4 to 5 and a separate one 5 to 6. So "3", "4" alone gives argc 4
      // and is refused, because the argument after the tile is absent.
      const S32 extra = t.joined ? 0 : 1;
      return argc >= lo + extra && argc <= hi + extra;
   }

   // The format must hold exactly two floating-point conversions, as a and b are passed on as
   // doubles. With "%f %f", 1.5 and 2 become "1.500000 2.000000"; text longer than 63 characters
   // is cut.
   const char* pairText(const char* format, F32 a, F32 b)
   {
      char* out = Con::resultBuffer(64);
      std::snprintf(out, 64, format, a, b);
      return out;
   }
   const char* intPairText(S32 a, S32 b)
   {
      // The longest pair, two times -2147483648, takes 23 characters and the ending zero, so 32
      // bytes hold every result.
      char* out = Con::resultBuffer(32);
      std::snprintf(out, 32, "%d %d", a, b);
      return out;
   }
   // Lets a getter hand a null text to the script as an empty string.
   const char* orEmpty(const char* text)
   {
      return text ? text : "";
   }
}

// The two counts after the return type are the lowest and highest argc. They include argv[0] and
// argv[1], so 2, 2 means no script arguments and the first one is argv[2].
ConsoleMethod(k2dTileLayer, clearLayer, void, 2, 2, "() - Deletes All Layer Tiles.")
{
   object->clearLayerTiles();
}

// resizeLayer takes both counts, so the current Y count is passed back in to change X alone.
// setTileCountY does the reverse.
ConsoleMethod(k2dTileLayer, setTileCountX, void, 3, 3, "")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   // Both checks run before the layer is touched, and a refusal by either leaves its size as it
   // was.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->resizeLayer(U32(strToInt(argv[2])), object->getTileCountY());
}

ConsoleMethod(k2dTileLayer, setTileCountY, void, 3, 3, "")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->resizeLayer(object->getTileCountX(), U32(strToInt(argv[2])));
}

ConsoleMethod(k2dTileLayer, getTileCountX, S32, 2, 2, "")
{
   return S32(object->getTileCountX());
}

ConsoleMethod(k2dTileLayer, getTileCountY, S32, 2, 2, "")
{
   return S32(object->getTileCountY());
}

// The macro's range 3 to 4 covers both forms together; tileForm then narrows it to 3 for "10 20"
// and 4 for "10", "20". A joined size with a surplus argument passes the macro but is refused
// here.
ConsoleMethod(k2dTileLayer, resizeLayer, void, 3, 4, "( newTileCountX / newTileCountY ) - Resize Tile Layer.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("resizeLayer");
      return;
   }
   object->resizeLayer(U32(t.x), U32(t.y));
}

ConsoleMethod(k2dTileLayer, clearTile, void, 3, 4, "( tileX / tileY ) - Clears a Tile.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("clearTile");
      return;
   }
   object->clearTile(U32(t.x), U32(t.y));
}

ConsoleMethod(k2dTileLayer, setStaticTile, bool, 4, 6, "( tileX / tileY, imageMapName, [frame] ) - Sets a Static Tile.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   TileArg t;
   if (!tileForm(argc, argv, 4, 5, t))
   {
      invalid("setStaticTile");
      return false;
   }
   // The frame is optional and defaults to 0. For "3 4", name, 2 the name is argv[3] and the frame
   // argv[4]; with a separate tile they are argv[4] and argv[5]. The argc test keeps the index
   // inside the arguments.
   const U32 frame = t.next + 1 < argc ? U32(strToInt(argv[t.next + 1])) : 0;
   return object->setStaticTile(U32(t.x), U32(t.y), argv[t.next], frame);
}

ConsoleMethod(k2dTileLayer, setAnimatedTile, bool, 4, 6,
              "( tileX / tileY, animationName, [forceUnique]) - Sets an Animated Tile.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   TileArg t;
   if (!tileForm(argc, argv, 4, 5, t))
   {
      invalid("setAnimatedTile");
      return false;
   }
   // Leaving the flag out means false. The layer's stream saves its own form of this flag, true
   // when the animation node has at most one reference.
   const bool unique = t.next + 1 < argc ? strToBool(argv[t.next + 1]) : false;
   return object->setAnimatedTile(U32(t.x), U32(t.y), argv[t.next], unique);
}

// Returns the layer's number for the placed tile. 0 stands for failure, here and in the layer's
// stream reader, so a script can test the result directly.
ConsoleMethod(k2dTileLayer, setActiveTile, S32, 4, 6,
              "(tileX / tileY, activeTileClass, [activeTileDatablockName]) - Sets an Active Tile.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   TileArg t;
   if (!tileForm(argc, argv, 4, 5, t))
   {
      invalid("setActiveTile");
      return 0;
   }
   // An omitted datablock is passed as an empty string, not as null.
   const char* datablock = t.next + 1 < argc ? argv[t.next + 1] : "";
   return object->setActiveTile(U32(t.x), U32(t.y), argv[t.next], datablock);
}

ConsoleMethod(k2dTileLayer, setTileScript, bool, 4, 6, "(tileX / tileY, script) - Sets a Script on a Tile.")
{
   TileArg t;
   if (!tileForm(argc, argv, 4, 5, t))
   {
      invalid("setTileScript");
      return false;
   }
   return object->setTileScript(U32(t.x), U32(t.y), argv[t.next]);
}

ConsoleMethod(k2dTileLayer, setTileCustomData, bool, 4, 5, "(tileX / tileY, data) - Sets custom data on a Tile.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   TileArg t;
   if (!tileForm(argc, argv, 4, 4, t))
   {
      invalid("setTileCustomData");
      return false;
   }
   // The data is one argument, argv[3] after a joined tile or argv[4] after a separate one, so
   // text with spaces must arrive as a single string. tileForm's limits of 4 and 4 guarantee that
   // it is there.
   return object->setTileCustomData(U32(t.x), U32(t.y), argv[t.next]);
}

ConsoleMethod(k2dTileLayer, setTileCollisionActive, bool, 4, 5,
              "(tileX / tileY, receiveCollision) - Sets Tile Receive Collisions.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   TileArg t;
   if (!tileForm(argc, argv, 4, 4, t))
   {
      invalid("setTileCollisionActive");
      return false;
   }
   return object->setTileCollisionActive(U32(t.x), U32(t.y), strToBool(argv[t.next]));
}

// Takes only a count for the polygon; the points themselves are given through
// setTileCollisionPolyCustom.
ConsoleMethod(k2dTileLayer, setTileCollisionPolyPrimitive, bool, 4, 5,
              "(tileX / tileY, poly-count) - Sets Tile Primitive Collision Polygon.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   TileArg t;
   if (!tileForm(argc, argv, 4, 4, t))
   {
      invalid("setTileCollisionPolyPrimitive");
      return false;
   }
   return object->setTileCollisionPolyPrimitive(U32(t.x), U32(t.y), U32(strToInt(argv[t.next])));
}

// Accepts the points in three layouts, told apart by the units of the first argument after the
// count: one number per argument, one "x y" pair per argument, or all numbers in a single string.
// The macro's maximum of 69 is five arguments up to the count with a separate tile, then 64
// numbers, or 32 points.
ConsoleMethod(k2dTileLayer, setTileCollisionPolyCustom, bool, 5, 69,
              "(tileX / tileY, poly-count, poly-Definition$) - Sets Tile Custom Collision Polygon.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   const char* name = "k2dTileLayer::setTileCollisionPolyCustom()";
   TileArg t;
   // readTile is used without tileForm because the right argument count depends on the edge count
   // and the layout, which are not known yet.
   if (!readTile(argc, argv, t))
   {
      Con::warn("%s - Invalid Tile Position Format!", name);
      return false;
   }
   // A missing count becomes 0 and is turned down by the edge check further on.
   const S32 edges = t.next < argc ? strToInt(argv[t.next]) : 0;
   // Must come before the points are read: the points array has exactly this many places, and the
   // loops below write one per edge. The bound also keeps edges * 2 small.
   if (edges > S32(K2D::MaxPolygonVertices))
   {
      Con::warn("%s - Cannot generate a %d edged collision polygon.  Maximum is %d!", name, edges,
                S32(K2D::MaxPolygonVertices));
      return false;
   }
   const S32 first = t.next + 1;
   // 0 units covers the case where no argument follows the count, so argv is not read past its
   // end.
   const U32 firstUnits = first < argc ? units(argv[first]) : 0;
   if (edges <= 0 || firstUnits == 0)
   {
      // Shows the given count when that is what failed, and 0 when the count was fine but the
      // points are absent.
      Con::warn("%s - Invalid Polygon Edge Count '%d' (>1).", name, edges <= 0 ? edges : 0);
      return false;
   }
   // Counts the arguments from the first coordinate on. For "3 4", 3 and six numbers, argc is 10
   // and first is 4, so found is 6.
   const S32 found = argc - first;
   k2dVector points[K2D::MaxPolygonVertices];
   if (firstUnits == 1)
   {
      // Each point takes two arguments here, so a triangle needs six. Point i is read from first +
      // 2i and first + 2i + 1; an unequal count would shift or overrun those reads.
      if (found != edges * 2)
      {
         Con::warn("%s - Invalid number of Polygon Coordinates %d; expected %d!", name, found, edges * 2);
         return false;
      }
      for (S32 i = 0; i < edges; i++)
         points[i] = k2dVector(strToFloat(argv[first + 2 * i]), strToFloat(argv[first + 2 * i + 1]));
   }
   else if (firstUnits == 2)
   {
      // One argument per point here, so a triangle needs three.
      if (found != edges)
      {
         Con::warn("%s - Invalid number of Polygon Points %d; expected %d!", name, found, edges);
         return false;
      }
      for (S32 i = 0; i < edges; i++)
      {
         // Only the first argument's units chose this layout, so every argument is checked again
         // before its two values are read.
         if (units(argv[first + i]) != 2)
         {
            Con::warn("%s - Invalid Polygon Point at index %d; expected two values!", name, i);
            return false;
         }
         points[i] = k2dVector(unitFloat(argv[first + i], 0), unitFloat(argv[first + i], 1));
      }
   }
   else
   {
      // All coordinates sit in one string: "0 0 1 0 0 1" has six units and fits 3 edges, with
      // point i at units 2i and 2i + 1. A string of three or more units that is not twice the edge
      // count is refused.
      if (firstUnits != U32(edges * 2))
      {
         Con::warn("%s - Invalid number of Polygon Coordinates %d; expected %d!", name, S32(firstUnits), edges * 2);
         return false;
      }
      for (S32 i = 0; i < edges; i++)
         points[i] = k2dVector(unitFloat(argv[first], U32(2 * i)), unitFloat(argv[first], U32(2 * i + 1)));
   }
   // Reached only when all the points are read, so a malformed list leaves the tile's polygon
   // unchanged.
   return object->setTileCollisionPolyCustom(U32(t.x), U32(t.y), U32(edges), points);
}

// The tile and the scale can be joined in several ways, which tileForm cannot express, so the
// forms are matched here by argc and units. When the height is left out it takes the width, giving
// an even scale.
ConsoleMethod(k2dTileLayer, setTileCollisionScale, bool, 3, 6,
              "(tileX / tileY, widthScale / [heightScale]) - Sets Tile collision scale.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return false;
   S32 x = 0, y = 0;
   F32 sx = 0.0f, sy = 0.0f;
   const U32 first = units(argv[2]);
   // Everything in one string: "3 4 2" scales tile 3, 4 by 2 both ways, and "3 4 2 0.5" gives
   // width 2 and height 0.5.
   if (argc == 3 && (first == 3 || first == 4))
   {
      x = unitInt(argv[2], 0);
      y = unitInt(argv[2], 1);
      sx = unitFloat(argv[2], 2);
      sy = first == 4 ? unitFloat(argv[2], 3) : sx;
   }
   else if (argc == 4 && first == 2 && (units(argv[3]) == 1 || units(argv[3]) == 2))
   {
      // Two strings, the tile and then the scale: "3 4" with "2", or "3 4" with "2 0.5".
      x = unitInt(argv[2], 0);
      y = unitInt(argv[2], 1);
      sx = unitFloat(argv[3], 0);
      sy = units(argv[3]) == 2 ? unitFloat(argv[3], 1) : sx;
   }
   else if (argc >= 5 && first == 1)
   {
      // All values separate: 3, 4, 2 or 3, 4, 2, 0.5. This branch needs a single unit in argv[2],
      // so a joined tile followed by separate width and height matches no branch and is refused.
      x = strToInt(argv[2]);
      y = strToInt(argv[3]);
      sx = strToFloat(argv[4]);
      sy = argc > 5 ? strToFloat(argv[5]) : sx;
   }
   else
   {
      invalid("setTileCollisionScale");
      return false;
   }
   return object->setTileCollisionScale(U32(x), U32(y), Point2F(sx, sy));
}

ConsoleMethod(k2dTileLayer, setTileFlip, bool, 5, 6, "(tileX / tileY, flipHorz, flipVert) - Sets Tile Flipping.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   TileArg t;
   if (!tileForm(argc, argv, 5, 5, t))
   {
      invalid("setTileFlip");
      return false;
   }
   // Both flags are required: the limits of 5 and 5 put next + 1 at the last argument in either
   // form.
   return object->setTileFlip(U32(t.x), U32(t.y), strToBool(argv[t.next]), strToBool(argv[t.next + 1]));
}

ConsoleMethod(k2dTileLayer, setWrapX, void, 3, 3, "(wrapX) - Sets Wrap Options.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // setWrap sets both axes at once, so the Y setting is read back and passed on unchanged.
   object->setWrap(strToBool(argv[2]), object->getWrapY());
}

ConsoleMethod(k2dTileLayer, setWrapY, void, 3, 3, "(wrapY) - Sets Wrap Options.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setWrap(object->getWrapX(), strToBool(argv[2]));
}

ConsoleMethod(k2dTileLayer, setWrap, void, 4, 4, "(wrapX, wrapY) - Sets Wrap Options.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setWrap(strToBool(argv[2]), strToBool(argv[3]));
}

ConsoleMethod(k2dTileLayer, getWrapX, bool, 2, 2, "() - Gets Wrap-X Option.")
{
   return object->getWrapX();
}

ConsoleMethod(k2dTileLayer, getWrapY, bool, 2, 2, "() - Gets Wrap-Y Option.")
{
   return object->getWrapY();
}

ConsoleMethod(k2dTileLayer, setPanPositionX, void, 3, 3, "(panX) - Sets Pan-Position X.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Goes through the two-axis setter with the current Y pan, so only X changes.
   object->setPanPosition(strToFloat(argv[2]), object->getPanY());
}

ConsoleMethod(k2dTileLayer, setPanPositionY, void, 3, 3, "(panY) - Sets Pan-Position Y.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setPanPosition(object->getPanX(), strToFloat(argv[2]));
}

ConsoleMethod(k2dTileLayer, getPanPositionX, F32, 2, 2, "() - Gets Pan-Position X.")
{
   return object->getPanX();
}

ConsoleMethod(k2dTileLayer, getPanPositionY, F32, 2, 2, "() - Gets Pan-Position Y.")
{
   return object->getPanY();
}

ConsoleMethod(k2dTileLayer, setPanPosition, void, 3, 4, "(panX / panY) - Sets Pan Position.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      Con::warn("k2dTileLayer::setPanPosition() - Invalid number of parameters!");
      return;
   }
   // Uses the fractional values, so "1.5 2.25" reaches the layer as it stands; x and y hold whole
   // numbers only.
   object->setPanPosition(t.fx, t.fy);
}

ConsoleMethod(k2dTileLayer, setAutoPanX, void, 3, 3, "(autoPanX)")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The Y speed is handed back unchanged, as the setter takes both.
   object->setAutoPan(strToFloat(argv[2]), object->getAutoPanY());
}

ConsoleMethod(k2dTileLayer, setAutoPanY, void, 3, 3, "(autoPanY)")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setAutoPan(object->getAutoPanX(), strToFloat(argv[2]));
}

ConsoleMethod(k2dTileLayer, getAutoPanX, F32, 2, 2, "(autoPanX)")
{
   return object->getAutoPanX();
}

ConsoleMethod(k2dTileLayer, getAutoPanY, F32, 2, 2, "(autoPanY)")
{
   return object->getAutoPanY();
}

ConsoleMethod(k2dTileLayer, setAutoPan, void, 3, 4, "(autoPanX / autoPanY) - Sets Auto-Pan.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("setAutoPan");
      return;
   }
   object->setAutoPan(t.fx, t.fy);
}

// The two values are always separate arguments, angle first. A joined "angle speed" string makes
// argc 3 and falls below the macro's minimum.
ConsoleMethod(k2dTileLayer, setAutoPanPolar, void, 4, 4, "(angle, panSpeed) - Sets Auto-Pan Polarwise.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setAutoPanPolar(strToFloat(argv[2]), strToFloat(argv[3]));
}

ConsoleMethod(k2dTileLayer, setTileSizeX, void, 3, 3, "")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setTileSize(strToFloat(argv[2]), object->getTileSizeY());
}

ConsoleMethod(k2dTileLayer, setTileSizeY, void, 3, 3, "")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setTileSize(object->getTileSizeX(), strToFloat(argv[2]));
}

ConsoleMethod(k2dTileLayer, getTileSizeX, F32, 2, 2, "")
{
   return object->getTileSizeX();
}

ConsoleMethod(k2dTileLayer, getTileSizeY, F32, 2, 2, "")
{
   return object->getTileSizeY();
}

// Unlike the tile methods, a single number is allowed here and gives a square tile: "8" sets 8 by
// 8, while "8 4" or "8", "4" sets 8 by 4. One argument of any other unit count is refused.
ConsoleMethod(k2dTileLayer, setTileSize, void, 3, 4, "(tileSizeX / [tileSizeY]) - Sets Tile Size.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const U32 n = units(argv[2]);
   if (argc == 3 && n == 2)
      object->setTileSize(unitFloat(argv[2], 0), unitFloat(argv[2], 1));
   else if (argc == 3 && n == 1)
      object->setTileSize(strToFloat(argv[2]), strToFloat(argv[2]));
   else if (argc == 4)
      object->setTileSize(strToFloat(argv[2]), strToFloat(argv[3]));
   else
      invalid("setTileSize");
}

ConsoleMethod(k2dTileLayer, getTileSize, const char*, 2, 2, "Gets Tile Size.")
{
   return pairText("%f %f", object->getTileSizeX(), object->getTileSizeY());
}

ConsoleMethod(k2dTileLayer, getTileCount, const char*, 2, 2, "Gets Tile Count.")
{
   return intPairText(S32(object->getTileCountX()), S32(object->getTileCountY()));
}

ConsoleMethod(k2dTileLayer, getTileType, const char*, 3, 4, "( x / y ) - Gets a tile type.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("getTileType");
      return "";
   }
   return object->getTileTypeText(U32(t.x), U32(t.y));
}

// Gives "1 0" for a tile flipped only horizontally. An empty string means the layer could not
// report a flip, which differs from "0 0", a tile that is not flipped.
ConsoleMethod(k2dTileLayer, getTileFlip, const char*, 3, 4, "( x / y ) - Gets a tile flip options.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("getTileFlip");
      return "";
   }
   bool flipX = false, flipY = false;
   if (!object->getTileFlip(U32(t.x), U32(t.y), flipX, flipY))
      return "";
   return intPairText(flipX ? 1 : 0, flipY ? 1 : 0);
}

ConsoleMethod(k2dTileLayer, getTileScript, const char*, 3, 4, "( x / y ) - Gets a tile script.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("getTileScript");
      return "";
   }
   return orEmpty(object->getTileScript(U32(t.x), U32(t.y)));
}

ConsoleMethod(k2dTileLayer, getTileScriptActioned, bool, 3, 4, "( x / y ) - Gets a tile script actioned-flag.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("getTileScriptActioned");
      return false;
   }
   return object->getTileScriptActioned(U32(t.x), U32(t.y));
}

ConsoleMethod(k2dTileLayer, getTileCustomData, const char*, 3, 4, "( x / y ) - Gets a tile custom-data.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("getTileCustomData");
      return "";
   }
   return orEmpty(object->getTileCustomData(U32(t.x), U32(t.y)));
}

ConsoleMethod(k2dTileLayer, getTileCollision, const char*, 3, 4, "( x / y ) - Gets a tile collision options.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("getTileCollision");
      return "";
   }
   // This text is also what emitFields stores after the tile's x and y. applyCollisionRows parses
   // it back as active flag, scale x, scale y, point count and points, so its layout is shared
   // with saved objects.
   return object->getTileCollisionText(U32(t.x), U32(t.y));
}

// Takes a world point, fractions included, and returns whole tile coordinates such as "3 4". The
// result is empty when worldToTile reports no tile, so scripts should test for that before
// splitting it.
ConsoleMethod(k2dTileLayer, pickTile, const char*, 3, 4, "( x / y ) - Picks Tile from world position.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("pickTile");
      return "";
   }
   U32 x = 0, y = 0;
   if (!object->worldToTile(Point2F(t.fx, t.fy), x, y))
      return "";
   return intPairText(S32(x), S32(y));
}

ConsoleMethod(k2dTileLayer, setGridActive, void, 3, 3, "(status) - Set grid-lines status.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setGridActive(strToBool(argv[2]));
}

ConsoleMethod(k2dTileLayer, setCustomIconActive, void, 3, 3, "(status) - Set custom-data-icon status.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCustomIconActive(strToBool(argv[2]));
}

ConsoleMethod(k2dTileLayer, setScriptIconActive, void, 3, 3, "(status) - Set script-icon status.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setScriptIconActive(strToBool(argv[2]));
}

ConsoleMethod(k2dTileLayer, setCursorIconActive, void, 3, 4, "(status, blinkTime) - Set cursor-icon status.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The blink time is optional and is 0.25 when only the status is given.
   object->setCursorIconActive(strToBool(argv[2]), argc > 3 ? strToFloat(argv[3]) : 0.25f);
}

ConsoleMethod(k2dTileLayer, setCursorPosition, void, 3, 4, "(x / y) - Set cursor positiom.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   TileArg t;
   if (!tileForm(argc, argv, 3, 3, t))
   {
      invalid("setCursorPosition");
      return;
   }
   // Passed on signed, without the U32 conversion used for tile access, so a negative position
   // reaches the layer as negative.
   object->setCursorPosition(t.x, t.y);
}

ConsoleMethod(k2dTileLayer, setTileIcons, void, 3, 3, "(tileIconImageMap) - Set tile-icons imagemap.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setTileIcons(argv[2]);
}

ConsoleMethod(k2dTileLayer, resetLayer, void, 2, 2, "Resets dynamic properties of the Tile-Layer.")
{
   object->resetLayer();
}

// False when the layer is in no tile map or the file cannot be opened or read. The current tiles
// are cleared only after a trial read succeeds, so a file refused there leaves them in place.
// After a full load the layer is also reset.
ConsoleMethod(k2dTileLayer, loadTileLayer, bool, 3, 3, "(tileLayerFile$) - Loads a Tile-Layer File.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->loadTileLayer(argv[2]);
}

// False when the layer has no tile map, the map has no scene graph, or writing fails. On success
// the expanded path becomes the layer's file and onLayerSaved is called on the layer.
ConsoleMethod(k2dTileLayer, saveTileLayer, bool, 3, 3, "(tileLayerFile$) - Saves a Tile-Layer File.")
{
   ScriptNumbers numbers("k2dTileLayer", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->saveTileLayer(argv[2]);
}
