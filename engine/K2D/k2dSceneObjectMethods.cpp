// The script methods of k2dSceneObject, inherited by every 2D object class.
// Most parse their text arguments, call one operation of the object or its
// physics record and return a value or a text.
#include "K2D/k2dSceneObject.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/consoleObject.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#if __has_include("gui/core/guiControl.h")
#include "gui/core/guiControl.h"
// attachGui below tests this. Where the GUI header cannot be included the macro stays undefined,
// the control lookup there is left out, and every attach ends in the "couldn't find" warning.
#define K2D_HAVE_GUI_CONTROL 1
#endif

namespace
{
   // ---- argument forms

   void invalid(const char* method)
   {
      // Prints a warning and nothing more. The caller must return by itself, and does so before it
      // changes the object.
      Con::warn("k2dSceneObject::%s() - Invalid number of parameters!", method);
   }

   // Shared answer form for points, sizes and velocities: two numbers with six decimals and one
   // blank, so 1.5 and -2 become "1.500000 -2.000000". Scripts take such a text apart as two
   // units, and the setters here accept the same form as one argument.
   const char* vectorResult(F32 x, F32 y)
   {
      char* buffer = Con::resultBuffer(64);
      std::snprintf(buffer, 64, "%f %f", x, y);
      return buffer;
   }

   // Two whole numbers as one text. Flags arrive as bools and widen to 1 or 0, so true and false
   // give "1 0". The longest case, two 11-character negative numbers with a blank and the closing
   // zero, needs 24 bytes and fits the 32.
   const char* pairResult(S32 a, S32 b)
   {
      char* buffer = Con::resultBuffer(32);
      std::snprintf(buffer, 32, "%d %d", a, b);
      return buffer;
   }

   // The index counts places in argv, where script arguments begin at 2. An index at or past argc
   // gives the fallback, so callers can ask for next + 3 without testing how many options were
   // really passed.
   bool optFlag(S32 argc, const char** argv, S32 index, bool fallback)
   {
      return index < argc ? strToBool(argv[index]) : fallback;
   }

   // Same rule as optFlag for a number: a missing trailing argument gives the fallback, while one
   // that was passed is parsed whatever it holds.
   F32 optFloat(S32 argc, const char** argv, S32 index, F32 fallback)
   {
      return index < argc ? strToFloat(argv[index]) : fallback;
   }

   // Bit numbers of a mask, separated by one blank.
   const char* bitListResult(U32 mask)
   {
      // The longest list, all 32 bits, takes 54 digits, 31 blanks and the closing zero, 86 bytes,
      // so used stays below 128 and the remaining size passed to snprintf cannot wrap.
      char* buffer = Con::resultBuffer(128);
      U32 used = 0;
      // Makes an empty mask come back as an empty text instead of whatever the buffer held before.
      buffer[0] = '\0';
      // The blank is written before a number when something already stands in the buffer, so the
      // text has no blank at either end. Mask 5, bits 0 and 2, gives "0 2".
      for (U32 bit = 0; bit < 32; bit++)
         if (mask & (1u << bit))
            used += U32(std::snprintf(buffer + used, 128 - used, used ? " %u" : "%u", bit));
      return buffer;
   }

   // Numbers 0..31 from (list) or (n, n, ...) as a mask.
   U32 bitListMask(S32 argc, const char** argv, const char* method, const char* what)
   {
      // Both argument forms are first gathered into one list, so the range test and the warning
      // below exist once. One text "0 3 5" and the three arguments 0, 3, 5 both end as 1 + 8 + 32
      // = 41.
      Vector<S32> numbers;
      if (argc == 3)
      {
         // A single argument is taken as a blank-separated list. A lone number is simply a list of
         // one.
         U32 count = K2D::countStringUnits(argv[2]);
         for (U32 i = 0; i < count; i++)
            numbers.push_back(strToInt(K2D::getStringUnit(argv[2], i)));
      }
      else
         for (S32 i = 2; i < argc; i++)
            numbers.push_back(strToInt(argv[i]));
      // Starts empty: the result describes the whole new mask, not bits to add to an earlier one.
      // If no number is valid, the caller receives 0.
      U32 mask = 0;
      for (S32 n : numbers)
      {
         // The test must come before the shift, because shifting a 32-bit value by a negative
         // count or by 32 and more is undefined in C++.
         if (n < 0 || n > 31)
         {
            // A bad number costs just itself. The rest of the list still counts, so "1 40 2" warns
            // about 40 and gives bits 1 and 2.
            Con::warn("k2dSceneObject::%s() - Invalid %s specified (%d); skipped!", method, what, n);
            continue;
         }
         // Or-ing makes a number given twice harmless.
         mask |= 1u << n;
      }
      return mask;
   }

   // Debug modes 0..7 from (list) or (mode, mode, ...).
   void applyDebugModes(k2dSceneObject* object, S32 argc, const char** argv, bool on)
   {
      // The warnings name the script method that was called, as both setDebugOn and setDebugOff
      // end up here.
      const char* method = on ? "setDebugOn" : "setDebugOff";
      Vector<S32> modes;
      if (argc == 3)
      {
         // Counted before parsing, so that a refused list leaves the object's debug modes as they
         // were.
         U32 count = K2D::countStringUnits(argv[2]);
         // An empty list is refused for both directions, one longer than eight just when turning
         // modes on. Separate arguments need no such test: the methods accept at most ten entries
         // in argv, which leaves eight for modes.
         if (count == 0 || (on && count > 8))
         {
            invalid(method);
            return;
         }
         for (U32 i = 0; i < count; i++)
            modes.push_back(strToInt(K2D::getStringUnit(argv[2], i)));
      }
      else
         for (S32 i = 2; i < argc; i++)
            modes.push_back(strToInt(argv[i]));
      // Gathers the modes into one mask so that the object is called once. Modes 1 and 3 give 2 +
      // 8 = 10.
      U32 bits = 0;
      for (S32 mode : modes)
      {
         // Keeps the mask within its low eight bits. A mode outside is reported and left out while
         // the others still take effect.
         if (mode < 0 || mode > 7)
         {
            Con::warn("k2dSceneObject::%s() - Invalid debug mode specified (%d); skipped!", method, mode);
            continue;
         }
         bits |= 1u << mode;
      }
      // Hands over just the named modes; the object is asked to switch these on or off. When every
      // mode was skipped the call is still made, with 0.
      on ? object->setDebugOn(bits) : object->setDebugOff(bits);
   }

   // Null covers two cases: no object goes by that name or id, or the one found is not a scene
   // object. Callers therefore need one test and one warning for both.
   k2dSceneObject* findSceneObject(const char* name)
   {
      return dynamic_cast<k2dSceneObject*>(Sim::lookupObject(name));
   }

   // Setters that alter the object's place, size or orientation call this after the change, so
   // that the spatial data is brought up to date at once and a following script line can read it.
   void refresh(k2dSceneObject* object)
   {
      object->updateSpatialConfig(true);
   }

   // Moves or turns the object through change, then refreshes it: reaching
   // a target on the way may run a script that deletes the object.
   template <class Change>
   void changeAndRefresh(k2dSceneObject* object, Change change)
   {
      // The watch has to be set up before the change runs, since it is asked afterwards whether
      // the object lived through it. Without it the refresh could run on a deleted object. The
      // change is called before this function returns, so callers may capture their locals by
      // reference.
      k2dSceneObject::Watch watch(object);
      change();
      if (watch.alive())
         refresh(object);
   }
}


//-----------------------------------------------------------------------------
// Scene, state and services.

ConsoleMethod(k2dSceneObject, addToScene, void, 3, 3, "(k2dSceneGraph) - Add to SceneGraph.")
{
   // Most methods that take arguments open this way: the checker looks at the arguments from index
   // 2 on, and a false answer ends the call before the object is touched. Methods that return
   // something then give a neutral value such as 0, false or an empty text.
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The scene is handed over as the script's text; finding it is left to the object.
   object->addToScene(argv[2]);
}

// The two numbers in each declaration are the least and greatest argc accepted. They count the
// method name and the object as well, so 2, 2 means a method without script arguments and 3, 3 one
// with exactly one.
ConsoleMethod(k2dSceneObject, removeFromScene, void, 2, 2, "Remove from SceneGraph.")
{
   object->removeFromScene();
}

ConsoleMethod(k2dSceneObject, getSceneGraph, S32, 2, 2, "Retrieve the objects scenegraph")
{
   // Scripts receive the id, not a pointer, and 0 when the object is in no scene, which they can
   // test as false.
   return object->getSceneGraph() ? S32(object->getSceneGraph()->getId()) : 0;
}

ConsoleMethod(k2dSceneObject, setEnabled, void, 3, 3, "(status?) - Sets the objects enabled status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setEnabled(strToBool(argv[2]));
   // Enabling or disabling is followed by a refresh of the spatial data. The visible and paused
   // flags below are stored without one.
   refresh(object);
}

ConsoleMethod(k2dSceneObject, getEnabled, bool, 2, 2, "Gets the objects enabled status.")
{
   return object->getEnabled();
}

ConsoleMethod(k2dSceneObject, setVisible, void, 3, 3, "(status?) - Sets the objects visible status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setVisible(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getVisible, bool, 2, 2, "Gets the objects visible status.")
{
   return object->getVisible();
}

ConsoleMethod(k2dSceneObject, setPaused, void, 3, 3, "(status?) - Sets the objects paused status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setPaused(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getPaused, bool, 2, 2, "Gets the objects paused status.")
{
   return object->getPaused();
}

ConsoleMethod(k2dSceneObject, getIsChild, bool, 2, 2, "Gets the objects Child status.")
{
   // Reads the member directly; there is no setter for it among these script methods.
   return object->mIsChild;
}

//-----------------------------------------------------------------------------
// Spatial.

ConsoleMethod(k2dSceneObject, setArea, void, 3, 6, "(x1 / y1 / x2 / y2) - Sets the objects area.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Three forms lead to the same two corners: "0 0 10 5" as one text, "0 0" and "10 5" as two, or
   // 0, 0, 10, 5 as four arguments. Each yields a = (0, 0) and b = (10, 5).
   k2dVector a, b;
   // The number of units in the first argument tells the text forms apart, so it is counted before
   // a form is chosen.
   U32 units = K2D::countStringUnits(argv[2]);
   if (argc == 3 && units == 4)
   {
      a = K2D::unitsToVector2(numbers, argv[2], 0);
      b = K2D::unitsToVector2(numbers, argv[2], 2);
   }
   else if (argc == 4 && units == 2 && K2D::countStringUnits(argv[3]) == 2)
   {
      a = K2D::unitsToVector2(numbers, argv[2], 0);
      b = K2D::unitsToVector2(numbers, argv[3], 0);
   }
   else if (argc == 6)
   {
      a.set(strToFloat(argv[2]), strToFloat(argv[3]));
      b.set(strToFloat(argv[4]), strToFloat(argv[5]));
   }
   else
   {
      // Three separate numbers end here too: argc is then 5, which none of the forms above
      // accepts.
      invalid("setArea");
      return;
   }
   // The corners go on in the order the script gave them; they are not sorted into minimum and
   // maximum here.
   object->setArea(a, b);
}

ConsoleMethod(k2dSceneObject, getArea, const char*, 2, 2, "Gets the current area.")
{
   // The area comes from the world bounding rectangle, not from position and size. The rectangle
   // stores a corner and an extent, so the far corner is their sum: point (2, 3) with extent (4,
   // 5) is reported as 2 3 6 8.
   const RectF& r = object->getWorldBoundingRect();
   char* buffer = Con::resultBuffer(128);
   std::snprintf(buffer, 128, "%f %f %f %f", r.point.x, r.point.y, r.point.x + r.extent.x, r.point.y + r.extent.y);
   return buffer;
}

ConsoleMethod(k2dSceneObject, getAreaMin, const char*, 2, 2, "Gets the current area minimum.")
{
   const RectF& r = object->getWorldBoundingRect();
   return vectorResult(r.point.x, r.point.y);
}

ConsoleMethod(k2dSceneObject, getAreaMax, const char*, 2, 2, "Gets the current area maximum.")
{
   const RectF& r = object->getWorldBoundingRect();
   return vectorResult(r.point.x + r.extent.x, r.point.y + r.extent.y);
}

ConsoleMethod(k2dSceneObject, setPosition, void, 3, 4, "(x / y) - Sets the objects position.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The point may come as one text "x y" or as two arguments. The helper accepts it when nothing
   // else is left over, and otherwise the position stays as it was.
   k2dVector p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      invalid("setPosition");
      return;
   }
   // Goes through changeAndRefresh and not a plain refresh, since a new position can reach a
   // position target and so run a script.
   changeAndRefresh(object, [&] { object->setPosition(p); });
}

ConsoleMethod(k2dSceneObject, getPosition, const char*, 2, 2, "Gets the current position.")
{
   return vectorResult(object->getPosition().x, object->getPosition().y);
}

ConsoleMethod(k2dSceneObject, setPositionX, void, 3, 3, "Sets Objects Position X-Component.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The object takes whole points, so the present y is read back and passed along. Reading it
   // inside the change means it is fetched right before it is used.
   changeAndRefresh(object, [&] { object->setPosition(Point2F(strToFloat(argv[2]), object->getPosition().y)); });
}

ConsoleMethod(k2dSceneObject, setPositionY, void, 3, 3, "Sets Objects Position Y-Component.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   changeAndRefresh(object, [&] { object->setPosition(Point2F(object->getPosition().x, strToFloat(argv[2]))); });
}

ConsoleMethod(k2dSceneObject, getPositionX, F32, 2, 2, "Gets Objects Position X-Component.")
{
   return object->getPosition().x;
}

ConsoleMethod(k2dSceneObject, getPositionY, F32, 2, 2, "Gets Objects Position Y-Component.")
{
   return object->getPosition().y;
}

ConsoleMethod(k2dSceneObject, setRotation, void, 3, 3, "(rotation) - Sets the objects rotation.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Turning can reach a rotation target just as moving can reach a position target, hence the
   // same guarded refresh.
   changeAndRefresh(object, [&] { object->setRotation(strToFloat(argv[2])); });
}

ConsoleMethod(k2dSceneObject, getRotation, F32, 2, 2, "Gets the current rotation.")
{
   return object->getRotation();
}

ConsoleMethod(k2dSceneObject, setMountRotation, void, 3, 3, "(mountRotation) - Sets the objects Mount rotation.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setMountRotation(strToFloat(argv[2]));
   // The mount rotation uses the plain refresh, without a watch between the change and the update.
   refresh(object);
}

ConsoleMethod(k2dSceneObject, getMountRotation, F32, 2, 2, "Gets the Mount Rotation.")
{
   return object->getMountRotation();
}

ConsoleMethod(k2dSceneObject, setFlipX, void, 3, 3, "(flipX) - Sets Horizontal Flipping.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFlipX(strToBool(argv[2]));
   refresh(object);
}

ConsoleMethod(k2dSceneObject, setFlipY, void, 3, 3, "(flipY) - Sets Vertical Flipping.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFlipY(strToBool(argv[2]));
   refresh(object);
}

ConsoleMethod(k2dSceneObject, getFlipX, bool, 2, 2, "() - Gets Horizontal Flipping.")
{
   return object->getFlipX();
}

ConsoleMethod(k2dSceneObject, getFlipY, bool, 2, 2, "() - Gets Vertical Flipping.")
{
   return object->getFlipY();
}

ConsoleMethod(k2dSceneObject, setFlip, void, 4, 4, "(flipX?, flipY?) - Sets Flipping for each axis.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Sets both axes in one call and refreshes once, where setFlipX followed by setFlipY would
   // refresh twice.
   object->setFlip(strToBool(argv[2]), strToBool(argv[3]));
   refresh(object);
}

ConsoleMethod(k2dSceneObject, getFlip, const char*, 2, 2, "Gets the Flip for each axis.")
{
   // An object flipped on x alone answers "1 0".
   return pairResult(object->getFlipX(), object->getFlipY());
}

ConsoleMethod(k2dSceneObject, setSortPoint, void, 3, 4, "(X / Y) - Sets the layer draw order sorting point.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dVector p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      invalid("setSortPoint");
      return;
   }
   // The sorting point concerns draw order, and it is stored without a spatial refresh.
   object->setSortPoint(p);
}

ConsoleMethod(k2dSceneObject, setSortPointX, void, 3, 3, "Sets the X-component of the layer draw order sorting point.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Keeps the other component by reading it back, as setPositionX does.
   object->setSortPoint(Point2F(strToFloat(argv[2]), object->getSortPoint().y));
}

ConsoleMethod(k2dSceneObject, setSortPointY, void, 3, 3, "Sets the Y-component of the layer draw order sorting point.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSortPoint(Point2F(object->getSortPoint().x, strToFloat(argv[2])));
}

ConsoleMethod(k2dSceneObject, getSortPoint, const char*, 2, 2, "Gets the layer draw order sorting point.")
{
   return vectorResult(object->getSortPoint().x, object->getSortPoint().y);
}

ConsoleMethod(k2dSceneObject, getSortPointX, F32, 2, 2, "Gets the X-component of the layer draw order sorting point.")
{
   return object->getSortPoint().x;
}

ConsoleMethod(k2dSceneObject, getSortPointY, F32, 2, 2, "Gets the Y-component of the layer draw order sorting point.")
{
   return object->getSortPoint().y;
}

ConsoleMethod(k2dSceneObject, setSize, void, 3, 4, "(width [/ height]) - Sets the objects size.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // One number means a square: 5 gives 5 by 5. Width and height come as one text "4 2" or as two
   // arguments. The count is needed because argc alone cannot tell 5 from "4 2".
   U32 units = K2D::countStringUnits(argv[2]);
   k2dVector size;
   if (argc == 3 && units == 1)
      size.set(strToFloat(argv[2]), strToFloat(argv[2]));
   else if (argc == 3 && units == 2)
      size = K2D::unitsToVector2(numbers, argv[2], 0);
   else if (argc == 4 && units == 1)
      size.set(strToFloat(argv[2]), strToFloat(argv[3]));
   else
   {
      // A pair followed by a further argument, such as "4 2" and 3, is refused instead of having
      // one of its numbers dropped.
      invalid("setSize");
      return;
   }
   object->setSize(size);
   refresh(object);
}

ConsoleMethod(k2dSceneObject, getSize, const char*, 2, 2, "Gets the objects size.")
{
   return vectorResult(object->getSize().x, object->getSize().y);
}

ConsoleMethod(k2dSceneObject, setSizeX, void, 3, 3, "Sets Objects Size X-Component.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Changes the size alone and leaves the height as it was. There is no refresh in this method,
   // unlike in setWidth.
   object->setSize(Point2F(strToFloat(argv[2]), object->getSize().y));
}

ConsoleMethod(k2dSceneObject, setSizeY, void, 3, 3, "Sets Objects Size Y-Component.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSize(Point2F(object->getSize().x, strToFloat(argv[2])));
}

ConsoleMethod(k2dSceneObject, getSizeX, F32, 2, 2, "Gets Objects Size X-Component.")
{
   return object->getSize().x;
}

ConsoleMethod(k2dSceneObject, getSizeY, F32, 2, 2, "Gets Objects Size Y-Component.")
{
   return object->getSize().y;
}

ConsoleMethod(k2dSceneObject, setWidth, void, 3, 3, "Sets Objects Width.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Same size change as setSizeX, but followed by a refresh, so the spatial data is current when
   // the call returns.
   object->setSize(Point2F(strToFloat(argv[2]), object->getSize().y));
   refresh(object);
}

ConsoleMethod(k2dSceneObject, setHeight, void, 3, 3, "Sets Objects Height.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSize(Point2F(object->getSize().x, strToFloat(argv[2])));
   refresh(object);
}

ConsoleMethod(k2dSceneObject, getWidth, F32, 2, 2, "Gets Objects Width.")
{
   return object->getSize().x;
}

ConsoleMethod(k2dSceneObject, getHeight, F32, 2, 2, "Gets Objects Height.")
{
   return object->getSize().y;
}

ConsoleMethod(k2dSceneObject, setAutoRotation, void, 3, 3, "(autoRotationSpeed) - Sets the objects auto-rotation speed.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The speed of the object's own turning is kept in the physics record, while the mount rotation
   // speed below is kept by the object itself.
   object->getPhysics().setAutoRotation(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getAutoRotation, F32, 2, 2, "Gets the objects Auto-Rotation.")
{
   return object->getPhysics().getAutoRotation();
}

ConsoleMethod(k2dSceneObject, setAutoMountRotation, void, 3, 3,
              "(autoMountRotationSpeed) - Sets the objects auto mount-rotation speed.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setAutoMountRotation(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getAutoMountRotation, F32, 2, 2, "Gets the objects Auto Mount-Rotation.")
{
   return object->getAutoMountRotation();
}

ConsoleMethod(k2dSceneObject, getLocalPoint, const char*, 3, 4, "(X / Y) - Returns local-point for object.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   k2dVector p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      invalid("getLocalPoint");
      // Failure gives an empty text, which a script can tell from a real answer such as "0.000000
      // 0.000000".
      return "";
   }
   Point2F local = object->getLocalPoint(p);
   return vectorResult(local.x, local.y);
}

ConsoleMethod(k2dSceneObject, getWorldPoint, const char*, 3, 4, "(X / Y) - Returns world-point from object.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   k2dVector p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      invalid("getWorldPoint");
      return "";
   }
   // Counterpart of getLocalPoint: here the argument is in the object's own space and the answer
   // in the world's.
   Point2F world = object->getWorldPoint(p);
   return vectorResult(world.x, world.y);
}

ConsoleMethod(k2dSceneObject, getIsPointInObject, bool, 3, 4, "(X / Y) - Returns whether point intersects with object.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   k2dVector p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      invalid("getIsPointInObject");
      // A malformed point also answers false, so scripts see the difference from a true miss just
      // by the warning.
      return false;
   }
   return object->getIsPointInObject(p);
}

//-----------------------------------------------------------------------------
// Movement and physics values.

ConsoleMethod(k2dSceneObject, setForwardMovementOnly, void, 3, 3,
              "(forwardMovementOnly?) - Sets the object to have 'forward' movement only.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setForwardMovementOnly(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getForwardMovementOnly, bool, 2, 2, "Gets the object 'forward' movement only status.")
{
   return object->getPhysics().getForwardMovementOnly();
}

ConsoleMethod(k2dSceneObject, setForwardSpeed, void, 3, 3, "(forwardSpeed) - Sets the object 'forward' speed.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   F32 speed = strToFloat(argv[2]);
   // This has to precede the sign test: NaN compares false with everything, so it would slip past
   // speed < 0.
   if (!K2D::finiteValues("k2dSceneObject::setForwardSpeed()", {speed}))
      return;
   if (speed < 0.0f)
   {
      Con::warn("k2dSceneObject::setForwardSpeed() - Negative speed is not allowed!");
      return;
   }
   // Without forward-only movement the call ends here silently and the velocity is unchanged. In
   // that mode the speed is handed over as the y component, with x at zero.
   if (object->getPhysics().getForwardMovementOnly())
      object->getPhysics().setLinearVelocity(k2dVector(0.0f, speed));
}

ConsoleMethod(k2dSceneObject, setPositionTarget, void, 3, 8,
              "(positionTarget, [autoStop?], [callback?], [snap?], [targetMargin] ) - Sets the objects "
              "position-target.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dVector target;
   // Set by the parser to the index of the first argument after the point: 3 when the point was
   // one text, 4 when it was two numbers. The options are then counted from it.
   S32 next = 0;
   // At most four options may follow. The largest argc of 8 is two fixed entries, two coordinates
   // and four options; a point given as one text may thus go up to 7.
   if (!K2D::pointArgument(numbers, argc, argv, 2, target, next) || argc - next > 4)
   {
      invalid("setPositionTarget");
      return;
   }
   // Infinite or NaN coordinates are turned away here, as a target that can never be reached.
   if (!K2D::finiteValues("k2dSceneObject::setPositionTarget()", {target.x, target.y}))
      return;
   // The options are positional, so a later one can be given just when those before it are. Left
   // out, they mean: stop on arrival, no callback, snap to the target, margin 0.1.
   object->getPhysics().setPositionTarget(target, optFlag(argc, argv, next, true), optFlag(argc, argv, next + 1, false),
                                          optFlag(argc, argv, next + 2, true), optFloat(argc, argv, next + 3, 0.1f));
}

ConsoleMethod(k2dSceneObject, setPositionTargetOff, void, 2, 2, "Removes the objects position-target.")
{
   object->getPhysics().clearPositionTarget();
}

ConsoleMethod(k2dSceneObject, setRotationTarget, void, 3, 7,
              "(rotationTarget, [autoStop?], [callback?], [snap?], [targetMargin] ) - Sets the objects "
              "rotation-target.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // A rotation is one number, so the options sit at fixed places from index 3 on and no running
   // index is needed as for setPositionTarget.
   if (!K2D::finiteValues("k2dSceneObject::setRotationTarget()", {strToFloat(argv[2])}))
      return;
   object->getPhysics().setRotationTarget(strToFloat(argv[2]), optFlag(argc, argv, 3, true),
                                          optFlag(argc, argv, 4, false), optFlag(argc, argv, 5, true),
                                          optFloat(argc, argv, 6, 0.1f));
}

ConsoleMethod(k2dSceneObject, setRotationTargetOff, void, 2, 2, "Removes the objects rotation-target.")
{
   object->getPhysics().clearRotationTarget();
}

ConsoleMethod(k2dSceneObject, moveTo, void, 4, 9,
              "(positionTarget, linearSpeed, [autoStop?], [callback?], [snap?], [targetMargin] ) - Moves-To/Sets "
              "the objects position-target.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dVector target;
   S32 next = 0;
   // Here a speed must follow the point, so running out of arguments at next is an error. Five may
   // remain: the speed and the four options.
   if (!K2D::pointArgument(numbers, argc, argv, 2, target, next) || next >= argc || argc - next > 5)
   {
      invalid("moveTo");
      return;
   }
   // With the speed at next, the options start one place later than in setPositionTarget.
   F32 speed = strToFloat(argv[next]);
   // All three numbers are tested together before anything is set, so a refused call leaves the
   // old target and the old motion alone.
   if (!K2D::finiteValues("k2dSceneObject::moveTo()", {target.x, target.y, speed}))
      return;
   k2dPhysics& physics = object->getPhysics();
   physics.setPositionTarget(target, optFlag(argc, argv, next + 1, true), optFlag(argc, argv, next + 2, false),
                             optFlag(argc, argv, next + 3, true), optFloat(argc, argv, next + 4, 0.1f));
   // Clears the present linear motion before a new course is set. An object already at its target
   // stays stopped, since no new velocity follows in that case.
   physics.stopLinearMotion();
   // From the object to the target. At (0, 0) with the target (3, 4) and speed 10 the length is 5,
   // the unit vector (0.6, 0.8) and the velocity (6, 8).
   k2dVector direction = target - physics.getPosition();
   // A zero vector has no direction and cannot be normalised, which would mean dividing by its
   // length of zero.
   if (direction.len() > 0.0f)
   {
      direction.normalise();
      physics.setLinearVelocity(direction * speed);
   }
}

ConsoleMethod(k2dSceneObject, rotateTo, void, 4, 8,
              "(rotationTarget, angularSpeed, [autoStop?], [callback?], [snap?], [targetMargin] ) - Rotates-To/Sets "
              "the objects rotation-target.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   F32 target = strToFloat(argv[2]);
   // The sign is dropped because the direction of the turn is worked out below from the two
   // angles.
   F32 speed = std::fabs(strToFloat(argv[3]));
   if (!K2D::finiteValues("k2dSceneObject::rotateTo()", {target, speed}))
      return;
   // Finite and non-negative by now, the speed can fail this just by being zero. The call goes on
   // after the warning: the target is set and the velocity chosen below is zero.
   if (!(speed > 0.0f))
      Con::warn("k2dSceneObject::rotateTo() - 'angularSpeed' must be greater than zero!");
   k2dPhysics& physics = object->getPhysics();
   physics.setRotationTarget(target, optFlag(argc, argv, 4, true), optFlag(argc, argv, 5, false),
                             optFlag(argc, argv, 6, true), optFloat(argc, argv, 7, 0.1f));
   // Auto-rotation and the present spin are cleared first, so that neither stays in place beside
   // the turn chosen below.
   physics.setAutoRotation(0.0f);
   physics.stopAngularMotion();
   // Brings an angle into one turn so that two of them can be compared. fmod keeps the sign of its
   // first operand, so -90 stays -90 and needs the added 360 to become 270, while 450 becomes 90.
   auto wrap = [](F32 a) {
      a = std::fmod(a, 360.0f);
      return a < 0.0f ? a + 360.0f : a;
   };
   F32 c = wrap(physics.getRotation());
   F32 t = wrap(target);
   // Already at the angle, for instance at 370 with a target of 10: the target stays set but no
   // turn is started.
   if (c == t)
      return;
   F32 velocity;
   // Picks the shorter way round. From 350 to 10 the way down is 340 degrees and the way up 20, so
   // the speed is positive; from 10 to 350 it is negative. Exactly half a turn fails the < test:
   // from 180 to 0 the speed is positive, from 0 to 180 negative.
   if (c >= t)
      velocity = (c - t < t + 360.0f - c) ? -speed : speed;
   else
      velocity = (t - c < c + 360.0f - t) ? speed : -speed;
   physics.setAngularVelocity(velocity);
}

ConsoleMethod(k2dSceneObject, setImpulseForce, void, 3, 5,
              "(impulseForceX / impulseForceY, [gravitic?]) - Apply an instantaneous force.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dVector force;
   S32 next = 0;
   // Just the gravitic flag may follow the point, which makes argc at most 4 for a one-text force
   // and 5 for two numbers.
   if (!K2D::pointArgument(numbers, argc, argv, 2, force, next) || argc - next > 1)
   {
      invalid("setImpulseForce");
      return;
   }
   // A gravitic force is scaled by the mass before it is applied: (2, 0) on an object of mass 3
   // becomes (6, 0). Without the flag the force is used as given.
   if (optFlag(argc, argv, next, false))
      force = force * object->getPhysics().getMass();
   object->getPhysics().addImpulse(force);
}

ConsoleMethod(k2dSceneObject, setImpulseForcePolar, void, 4, 5,
              "(angle, force, [gravitic?]) - Apply an instantaneous polar force.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Angle and strength are turned into a vector first; from there the steps match
   // setImpulseForce, with the flag at the fixed index 4.
   k2dVector force = K2D::polarToVector(strToFloat(argv[2]), strToFloat(argv[3]));
   if (optFlag(argc, argv, 4, false))
      force = force * object->getPhysics().getMass();
   object->getPhysics().addImpulse(force);
}

ConsoleMethod(k2dSceneObject, setConstantForceX, void, 3, 3, "(forceX)")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dPhysics& p = object->getPhysics();
   // The physics record takes vector and gravitic flag together, so the y component and the flag
   // are read back and passed again. Otherwise changing x would reset them.
   p.setConstantForce(k2dVector(strToFloat(argv[2]), p.getConstantForce().y), p.getConstantForceGravitic());
}

ConsoleMethod(k2dSceneObject, setConstantForceY, void, 3, 3, "(forceY)")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dPhysics& p = object->getPhysics();
   p.setConstantForce(k2dVector(p.getConstantForce().x, strToFloat(argv[2])), p.getConstantForceGravitic());
}

ConsoleMethod(k2dSceneObject, setGraviticConstantForce, void, 3, 3, "(gravitic)")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dPhysics& p = object->getPhysics();
   // Changes how the present force is applied and leaves its vector as it is.
   p.setConstantForce(p.getConstantForce(), strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getConstantForceX, F32, 2, 2, "()")
{
   return object->getPhysics().getConstantForce().x;
}

ConsoleMethod(k2dSceneObject, getConstantForceY, F32, 2, 2, "()")
{
   return object->getPhysics().getConstantForce().y;
}

ConsoleMethod(k2dSceneObject, getGraviticConstantForce, bool, 2, 2, "()")
{
   return object->getPhysics().getConstantForceGravitic();
}

ConsoleMethod(k2dSceneObject, setConstantForce, void, 3, 5,
              "(forceX / forceY, [gravitic?]) - Apply a continuous force.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dVector force;
   S32 next = 0;
   if (!K2D::pointArgument(numbers, argc, argv, 2, force, next) || argc - next > 1)
   {
      invalid("setConstantForce");
      return;
   }
   // Replaces the former force completely. A left-out flag means false, so this form also clears a
   // gravitic setting made earlier, which setConstantForceX and setConstantForceY keep.
   object->getPhysics().setConstantForce(force, optFlag(argc, argv, next, false));
}

ConsoleMethod(k2dSceneObject, setConstantForcePolar, void, 4, 5,
              "(angle, force, [gravitic?]) - Apply a continuous polar force.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Like setConstantForce, this replaces both the vector and the flag; the vector is just given
   // as angle and strength.
   object->getPhysics().setConstantForce(K2D::polarToVector(strToFloat(argv[2]), strToFloat(argv[3])),
                                         optFlag(argc, argv, 4, false));
}

ConsoleMethod(k2dSceneObject, stopConstantForce, void, 2, 2, "Stops any continuous force.")
{
   // There is no separate off state: a zero vector stands for no force, and the gravitic flag is
   // cleared with it.
   object->getPhysics().setConstantForce(k2dVector(0.0f, 0.0f), false);
}

ConsoleMethod(k2dSceneObject, getConstantForce, const char*, 2, 2, "Gets the objects constant-force.")
{
   const k2dVector& f = object->getPhysics().getConstantForce();
   return vectorResult(f.x, f.y);
}

ConsoleMethod(k2dSceneObject, setForceScale, void, 3, 3, "Sets the objects force-scale.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setForceScale(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getForceScale, F32, 2, 2, "Gets the objects force-scale.")
{
   return object->getPhysics().getForceScale();
}

ConsoleMethod(k2dSceneObject, setAtRest, void, 2, 2, "Set Object at Rest.")
{
   object->getPhysics().setAtRest();
}

ConsoleMethod(k2dSceneObject, getAtRest, bool, 2, 2, "Gets whether the Object is at Rest.")
{
   const k2dPhysics& p = object->getPhysics();
   // Worked out from the present velocities, not read from a stored flag. Both must lie under the
   // tolerance, so an object that spins on the spot is not at rest; fabs is needed because a spin
   // may be negative.
   return p.getLinearVelocity().len() < K2D::Epsilon && std::fabs(p.getAngularVelocity()) < K2D::Epsilon;
}

ConsoleMethod(k2dSceneObject, setFriction, void, 3, 3, "(friction) - Set Object Friction.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Friction, restitution, density and damping are set through the object, while mass and
   // inertial moment go straight to the physics record. The getters further down read all of them
   // from that record.
   object->setDynamicFriction(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, setRestitution, void, 3, 3, "(restitution) - Set Object Restitution.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setRestitution(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, setDensity, void, 3, 3, "(density) - Set Object Density.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setDensity(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, setAutoMassInertia, void, 3, 3, "(status?) - Sets Auto Mass/Inertia Calculations.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Decides whether mass and inertia are calculated automatically; setMass and setInertialMoment
   // below give them by hand.
   object->getPhysics().setAutoMassInertia(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, setMass, void, 3, 3, "(mass) - Set Object Mass.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setMass(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, setInertialMoment, void, 3, 3, "(inertial Moment) - Set Object Inertial Moment.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setInertialMoment(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, setDamping, void, 3, 3, "(damping) - Set Objects Damping.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setDamping(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, setImmovable, void, 2, 3, "Set the Object Immovable.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The argument may be left out, and setImmovable() alone then means true. Making the object
   // movable again takes an explicit false.
   object->getPhysics().setImmovable(optFlag(argc, argv, 2, true));
}

ConsoleMethod(k2dSceneObject, getImmovable, bool, 2, 2, "Gets the immovable status.")
{
   // Answers with the record's static state, which is what setImmovable sets through the record.
   return object->getPhysics().isStatic();
}

ConsoleMethod(k2dSceneObject, getFriction, F32, 2, 2, "Gets Object Friction.")
{
   return object->getPhysics().getFriction();
}

ConsoleMethod(k2dSceneObject, getRestitution, F32, 2, 2, "Gets Object Restitution.")
{
   return object->getPhysics().getRestitution();
}

ConsoleMethod(k2dSceneObject, getDensity, F32, 2, 2, "Gets Object Density.")
{
   return object->getPhysics().getDensity();
}

ConsoleMethod(k2dSceneObject, getAutoMassInertia, bool, 2, 2, "Gets Object Auto Mass/Inertia Mode.")
{
   return object->getPhysics().getAutoMassInertia();
}

ConsoleMethod(k2dSceneObject, getMass, F32, 2, 2, "Gets Object Mass.")
{
   return object->getPhysics().getMass();
}

ConsoleMethod(k2dSceneObject, getInertialMoment, F32, 2, 2, "Gets Object Inertial Moment.")
{
   return object->getPhysics().getInertia();
}

ConsoleMethod(k2dSceneObject, getDamping, F32, 2, 2, "Gets Object Damping.")
{
   return object->getPhysics().getDamping();
}

ConsoleMethod(k2dSceneObject, setLinearVelocity, void, 3, 4, "Sets Objects Linear Velocity.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dVector v;
   if (!K2D::onlyPointArgument(numbers, argc, argv, v))
   {
      Con::warn("k2dSceneObject::setLinearVelocity - Invalid number of parameters!");
      return;
   }
   // Both components are replaced in one call; setLinearVelocityX and setLinearVelocityY below
   // keep the other one.
   object->getPhysics().setLinearVelocity(v);
}

ConsoleMethod(k2dSceneObject, setLinearVelocityPolar, void, 4, 4,
              "(angle, speed) - Sets Objects Linear Velocity using Polar-speed.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Angle and speed are converted once here and the record keeps just the vector, so
   // getLinearVelocityPolar has to work the angle out again.
   object->getPhysics().setLinearVelocity(K2D::polarToVector(strToFloat(argv[2]), strToFloat(argv[3])));
}

ConsoleMethod(k2dSceneObject, getLinearVelocityPolar, const char*, 2, 2,
              "Gets Objects Linear Velocity using Polar angle/speed.")
{
   const k2dVector& v = object->getPhysics().getLinearVelocity();
   // The swapped operands and the negated y put angle 0 on the negative y axis and 90 on the
   // positive x axis. Velocity (0, -5) gives angle 0 and speed 5, and (5, 0) gives 90 and 5.
   // Angles run from -180 to 180, so (-5, 0) reads -90. At zero speed the angle carries no
   // meaning.
   return vectorResult(F32(std::atan2(v.x, -v.y) * 180.0 / M_PI), v.len());
}

ConsoleMethod(k2dSceneObject, getLinearVelocity, const char*, 2, 2, "Gets Object Linear Velocity.")
{
   const k2dVector& v = object->getPhysics().getLinearVelocity();
   return vectorResult(v.x, v.y);
}

ConsoleMethod(k2dSceneObject, getLinearVelocityX, F32, 2, 2, "Gets Object Linear Velocity X.")
{
   return object->getPhysics().getLinearVelocity().x;
}

ConsoleMethod(k2dSceneObject, getLinearVelocityY, F32, 2, 2, "Gets Object Linear Velocity Y.")
{
   return object->getPhysics().getLinearVelocity().y;
}

ConsoleMethod(k2dSceneObject, setLinearVelocityX, void, 3, 3, "Sets Objects Linear Velocity X-Component.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dPhysics& p = object->getPhysics();
   // The record is given whole vectors, so y is read back and passed along with the new x.
   p.setLinearVelocity(k2dVector(strToFloat(argv[2]), p.getLinearVelocity().y));
}

ConsoleMethod(k2dSceneObject, setLinearVelocityY, void, 3, 3, "Sets Objects Linear Velocity Y-Component.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dPhysics& p = object->getPhysics();
   p.setLinearVelocity(k2dVector(p.getLinearVelocity().x, strToFloat(argv[2])));
}

ConsoleMethod(k2dSceneObject, setAngularVelocity, void, 3, 3, "Sets Objects Angular Velocity.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setAngularVelocity(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getAngularVelocity, F32, 2, 2, "Gets Object Angular Velocity.")
{
   return object->getPhysics().getAngularVelocity();
}

ConsoleMethod(k2dSceneObject, setMinLinearVelocity, void, 3, 3, "(minLinearVelocity) - Set Object Min Linear Velocity.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The four limits, minimum and maximum for linear and angular velocity, are handed to the
   // record one by one; no test here compares a minimum with its maximum.
   object->getPhysics().setMinLinearVelocity(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getMinLinearVelocity, F32, 2, 2, "Gets the Objects Min Linear Velocity.")
{
   return object->getPhysics().getMinLinearVelocity();
}

ConsoleMethod(k2dSceneObject, setMinAngularVelocity, void, 3, 3,
              "(minAngularVelocity) - Set Object Min Angular Velocity.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setMinAngularVelocity(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getMinAngularVelocity, F32, 2, 2, "Gets the Objects Min Angular Velocity.")
{
   return object->getPhysics().getMinAngularVelocity();
}

ConsoleMethod(k2dSceneObject, setMaxLinearVelocity, void, 3, 3, "(maxLinearVelocity) - Set Object Max Linear Velocity.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setMaxLinearVelocity(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getMaxLinearVelocity, F32, 2, 2, "Gets the Objects Max Linear Velocity.")
{
   return object->getPhysics().getMaxLinearVelocity();
}

ConsoleMethod(k2dSceneObject, setMaxAngularVelocity, void, 3, 3,
              "(maxAngularVelocity) - Set Object Max Angular Velocity.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setMaxAngularVelocity(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getMaxAngularVelocity, F32, 2, 2, "Gets the Objects Max Angular Velocity.")
{
   return object->getPhysics().getMaxAngularVelocity();
}

ConsoleMethod(k2dSceneObject, setPhysicsSuppress, void, 3, 3, "(status?) - Sets the Objects Physics Suppress Status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Stored in the physics record. The collision suppression further down is a separate flag, set
   // on the object.
   object->getPhysics().setPhysicsSuppress(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getPhysicsSuppress, bool, 2, 2, "Gets the Objects Physics Suppress Status.")
{
   return object->getPhysics().getPhysicsSuppress();
}

//-----------------------------------------------------------------------------
// Collision.

ConsoleMethod(k2dSceneObject, setCollisionActive, void, 4, 4, "(send, receive) - Sets the collision check directions.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Send and receive are independent directions and are given together here; the two methods
   // below change one and leave the other.
   object->setCollisionActive(strToBool(argv[2]), strToBool(argv[3]));
}

ConsoleMethod(k2dSceneObject, setCollisionActiveSend, void, 3, 3, "Sets the collision active send status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollisionActiveSend(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionActiveSend, bool, 2, 2, "Gets the collision active send status.")
{
   // The answer is what is in force, not what was stored: while collisions are suppressed it reads
   // false even if sending was switched on. Once the suppression ends, the stored flag shows
   // again.
   return object->getCollisionActiveSend() && !object->getCollisionSuppress();
}

ConsoleMethod(k2dSceneObject, setCollisionActiveReceive, void, 3, 3, "Sets the collision active receive status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollisionActiveReceive(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionActiveReceive, bool, 2, 2, "Gets the collision active receive status.")
{
   return object->getCollisionActiveReceive() && !object->getCollisionSuppress();
}

namespace
{
   // The flags less a physics suppression in force.
   bool physicsSendAnswer(k2dSceneObject* object)
   {
      // This helper and the next are the one place where the script methods read the two physics
      // directions, so the single setters, the single getters and the pair getter agree.
      return object->getCollisionPhysicsSend();
   }
   bool physicsReceiveAnswer(k2dSceneObject* object)
   {
      return object->getCollisionPhysicsReceive();
   }
}

ConsoleMethod(k2dSceneObject, setCollisionPhysicsSend, void, 3, 3, "(status?) - Sets the collision physics send status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The object takes both directions in one call, so the receive direction is read and passed
   // back with the new send value.
   object->setCollisionPhysics(strToBool(argv[2]), physicsReceiveAnswer(object));
}

ConsoleMethod(k2dSceneObject, getCollisionPhysicsSend, bool, 2, 2, "Gets the collision physics send status.")
{
   return physicsSendAnswer(object);
}

ConsoleMethod(k2dSceneObject, setCollisionPhysicsReceive, void, 3, 3, "Sets the collision physics receive status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Mirror of setCollisionPhysicsSend: here the send direction is the one read and passed back.
   object->setCollisionPhysics(physicsSendAnswer(object), strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionPhysicsReceive, bool, 2, 2, "Gets the collision physics receive status.")
{
   return physicsReceiveAnswer(object);
}

ConsoleMethod(k2dSceneObject, getCollisionActive, const char*, 2, 2, "Gets the collision active directions.")
{
   // Read once and applied to both directions, so the pair agrees with the two single getters:
   // while suppressed the answer is "0 0".
   bool suppressed = object->getCollisionSuppress();
   return pairResult(object->getCollisionActiveSend() && !suppressed,
                     object->getCollisionActiveReceive() && !suppressed);
}

ConsoleMethod(k2dSceneObject, setCollisionPhysics, void, 4, 4, "(send, receive) - Sets the collision physics directions.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollisionPhysics(strToBool(argv[2]), strToBool(argv[3]));
}

ConsoleMethod(k2dSceneObject, getCollisionPhysics, const char*, 2, 2, "Gets the collision physics directions.")
{
   return pairResult(physicsSendAnswer(object), physicsReceiveAnswer(object));
}

ConsoleMethod(k2dSceneObject, setCollisionMasks, void, 3, 4, "(groupMask, [layerMask]) - Sets the collision masks.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Takes a mask as a number whose bits are the groups, so 5 means groups 0 and 2.
   // setCollisionGroups below takes the group numbers themselves.
   const U32 groups = numbers.mask(argv[2]);
   // A left-out layer mask means all 32 layers; it does not keep the present one.
   const U32 layers = argc > 3 ? numbers.mask(argv[3]) : 0xFFFFFFFFu;
   // Asked after both masks are parsed, so one unreadable mask leaves both of the old ones in
   // place.
   if (numbers.ok())
      object->setCollisionMasks(groups, layers);
}

ConsoleMethod(k2dSceneObject, getCollisionMasks, const char*, 2, 2, "Gets the collision group/layer masks.")
{
   // Masks are printed as signed numbers, so one with bit 31 set reads negative: groups 0 and 1
   // with all layers gives "3 -1".
   return pairResult(S32(object->getCollisionGroups()), S32(object->getCollisionLayers()));
}

ConsoleMethod(k2dSceneObject, setCollisionAgainst, void, 3, 4,
              "(k2dSceneObject, [clearMasks?]) - Sets the collision masks against a specific object.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dSceneObject* other = findSceneObject(argv[2]);
   if (!other)
   {
      Con::warn("k2dSceneObject::setCollisionAgainst() - Couldn't find/Invalid object '%s'.", argv[2]);
      return;
   }
   // The second argument asks for the present masks to be cleared; left out, it is false.
   object->setCollisionAgainst(other, optFlag(argc, argv, 3, false));
}

// The greatest argc of 34 leaves 32 places after the method name and the object, one for each
// possible group number.
ConsoleMethod(k2dSceneObject, setCollisionGroups, void, 3, 34, "(groups$) - Sets the collision group(s).")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The list replaces the whole group mask, while the layers are read back and kept. Numbers
   // outside 0 to 31 are missing from the new mask, and a list without a valid number gives mask
   // 0.
   object->setCollisionMasks(bitListMask(argc, argv, "setCollisionGroups", "group"), object->getCollisionLayers());
}

ConsoleMethod(k2dSceneObject, setCollisionLayers, void, 3, 34, "(layers$) - Sets the collision layers(s).")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Same as setCollisionGroups with the roles exchanged: the groups are kept and the layer mask
   // is replaced.
   object->setCollisionMasks(object->getCollisionGroups(), bitListMask(argc, argv, "setCollisionLayers", "layer"));
}

ConsoleMethod(k2dSceneObject, getCollisionLayers, const char*, 2, 2, "() - Gets the collision layers.")
{
   // Gives bit numbers in rising order, not the mask: layers 0 and 2 read "0 2", a text that
   // setCollisionLayers accepts as its one argument. getCollisionMasks gives the mask numbers.
   return bitListResult(object->getCollisionLayers());
}

ConsoleMethod(k2dSceneObject, getCollisionGroups, const char*, 2, 2, "() - Gets the collision groups.")
{
   return bitListResult(object->getCollisionGroups());
}

ConsoleMethod(k2dSceneObject, setCollisionCircleSuperscribed, void, 3, 3,
              "(superscribeMode?) - Sets the Collision-Circle superscribed mode.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setCollisionCircleSuperscribed(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionCircleSuperscribed, bool, 2, 2, "()")
{
   return object->getPhysics().getCollisionCircleSuperscribed();
}

ConsoleMethod(k2dSceneObject, setCollisionDetection, void, 3, 3, "(detectionMode) - Sets the Collision-Detection mode.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Scripts use mode names and the record stores a number. The lookup is done here, and
   // getCollisionDetection does the reverse.
   object->getPhysics().setCollisionDetection(k2dPhysics::detectionModeFromName(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionDetection, const char*, 2, 2, "Get the Collision-Detection mode.")
{
   return k2dPhysics::detectionModeName(object->getPhysics().getCollisionDetection());
}

ConsoleMethod(k2dSceneObject, setCollisionResponse, void, 3, 3, "(responseMode) - Sets the Collision-Response mode.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->getPhysics().setCollisionResponse(k2dPhysics::responseModeFromName(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionResponse, const char*, 2, 2, "Get the Collision-Response mode.")
{
   return k2dPhysics::responseModeName(object->getPhysics().getCollisionResponse());
}

ConsoleMethod(k2dSceneObject, setCollisionMaxIterations, void, 3, 3,
              "(iterations?) - Sets the Objects Maximum Collision Iterations.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   // Arguments meant as whole numbers pass a second test, given the list of their argv indices. It
   // runs after the general test and before strToInt is applied.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->getPhysics().setCollisionMaxIterations(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dSceneObject, getCollisionMaxIterations, S32, 2, 2, "Gets the Objects Maximum Collision Iterations")
{
   return S32(object->getPhysics().getCollisionMaxIterations());
}

ConsoleMethod(k2dSceneObject, setCollisionCallback, void, 3, 3, "(status?) - Sets the collision callback status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollisionCallback(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionCallback, bool, 2, 2, "Gets the collision callback status.")
{
   return object->getCollisionCallback();
}

ConsoleMethod(k2dSceneObject, setCollisionSuppress, void, 3, 3, "(status?) - Sets the collision suppress status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollisionSuppress(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionSuppress, bool, 2, 2, "Gets the collision suppress status.")
{
   return object->getCollisionSuppress();
}

ConsoleMethod(k2dSceneObject, setCollisionPolyScale, void, 3, 4,
              "(widthScale / [heightScale]) - Sets the collision-polygon scale.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Same forms as setSize: one number scales both axes alike, two come as one text or as two
   // arguments.
   U32 units = K2D::countStringUnits(argv[2]);
   k2dVector scale;
   if (argc == 3 && units == 1)
      scale.set(strToFloat(argv[2]), strToFloat(argv[2]));
   else if (argc == 3 && units == 2)
      scale = K2D::unitsToVector2(numbers, argv[2], 0);
   else if (argc == 4 && units == 1)
      scale.set(strToFloat(argv[2]), strToFloat(argv[3]));
   else
   {
      invalid("setCollisionPolyScale");
      return;
   }
   // Set through the object, though getCollisionPolyScale reads the value from the physics record.
   object->setCollisionPolyScale(scale);
}

ConsoleMethod(k2dSceneObject, getCollisionPolyScale, const char*, 2, 2, "Gets the collision-polygon Scale.")
{
   const k2dVector& s = object->getPhysics().getCollisionPolyScale();
   return vectorResult(s.x, s.y);
}

ConsoleMethod(k2dSceneObject, setCollisionCircleScale, void, 3, 3, "(scale) - Sets the collision-circle scale.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollisionCircleScale(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getCollisionCircleScale, F32, 2, 2, "Gets the collision-circle Scale.")
{
   return object->getPhysics().getCollisionCircleScale();
}

ConsoleMethod(k2dSceneObject, setLayer, void, 3, 3, "(layer) - Sets the objects layer (0-31).")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // The range 0 to 31 is not tested in this method; the number goes on to the object as given.
   object->setLayer(strToInt(argv[2]));
}

ConsoleMethod(k2dSceneObject, getLayer, S32, 2, 2, "Gets the Objects Layer.")
{
   return object->getLayer();
}

ConsoleMethod(k2dSceneObject, setGraphGroup, void, 3, 3, "(group) - Sets the objects group (0-31).")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setGroup(strToInt(argv[2]));
}

ConsoleMethod(k2dSceneObject, getGraphGroup, S32, 2, 2, "Gets the Objects Group.")
{
   return object->getGraphGroup();
}

ConsoleMethod(k2dSceneObject, setCollisionPolyPrimitive, void, 3, 3, "(poly-count) - Sets Primitive Collision Polygon.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setCollisionPolyPrimitive(U32(strToInt(argv[2])));
}

// The greatest argc of 67 is the method name, the object, the count and 64 numbers, enough for 32
// vertices given as separate x and y.
ConsoleMethod(k2dSceneObject, setCollisionPolyCustom, void, 4, 67,
              "(poly-count, poly-Definition$) - Sets Custom Collision Polygon.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // A negative count becomes a very large unsigned number here, so the maximum test below turns
   // it away as well. The warning casts it back and prints it as the script wrote it.
   U32 count = U32(strToInt(argv[2]));
   // Must come before the vertices are read: the point array below has exactly this many places
   // and the loops run up to count.
   if (count > K2D::MaxPolygonVertices)
   {
      Con::warn("k2dSceneObject::setCollisionPolyCustom() - Cannot generate a %d edged collision polygon.  Maximum is "
                "%d!",
                S32(count), S32(K2D::MaxPolygonVertices));
      return;
   }
   if (count == 0)
   {
      Con::warn("k2dSceneObject::setCollisionPolyCustom() - Invalid Polygon Edge Count '%d' (>0).", 0);
      return;
   }
   // The arguments after method name, object and count. Both forms with separate arguments compare
   // this with what the count calls for.
   const S32 given = argc - 3;
   // The first vertex argument decides the form: one unit means separate numbers, two mean one "x
   // y" text per vertex, and more mean the whole polygon in one text.
   U32 units = K2D::countStringUnits(argv[3]);
   k2dVector points[K2D::MaxPolygonVertices];
   if (units == 1)
   {
      // Two numbers per vertex, so a triangle needs six arguments after the count, which is argc
      // 9.
      if (given != S32(count * 2))
      {
         Con::warn("k2dSceneObject::setCollisionPolyCustom() - Invalid Custom Polygon Items '%d'; expected '%d'!", given,
                   S32(count * 2));
         return;
      }
      // Vertex i sits at argv[3 + 2i] and argv[4 + 2i]; the third vertex of a triangle is read
      // from argv[7] and argv[8].
      for (U32 i = 0; i < count; i++)
         points[i].set(strToFloat(argv[3 + i * 2]), strToFloat(argv[4 + i * 2]));
   }
   else if (units == 2)
   {
      // One argument per vertex, so a triangle needs three.
      if (given != S32(count))
      {
         Con::warn("k2dSceneObject::setCollisionPolyCustom() - Invalid Custom Polygon '%d'; expected '%d'!", given,
                   S32(count));
         return;
      }
      for (U32 i = 0; i < count; i++)
      {
         // Just the first argument's units were counted above, so each vertex is tested again
         // before it is split. A bad one ends the call with the object's polygon still unchanged.
         if (K2D::countStringUnits(argv[3 + i]) != 2)
         {
            Con::warn("k2dSceneObject::setCollisionPolyCustom() - Invalid vertex found at vertex '%d'", S32(i));
            return;
         }
         points[i] = K2D::unitsToVector2(numbers, argv[3 + i], 0);
      }
   }
   else if (units == 0)
   {
      Con::warn("k2dSceneObject::setCollisionPolyCustom() - Invalid Polygon Edge Count '%d' (>0).", 0);
      return;
   }
   else
   {
      // All vertices in one text: a triangle needs six units. An odd number of units fails for
      // every count, as count * 2 is even. Arguments after this text are not looked at.
      if (units != count * 2)
      {
         Con::warn("k2dSceneObject::setCollisionPolyCustom() - Invalid Custom Polygon Items '%d'; expected '%d'!",
                   S32(units), S32(count * 2));
         return;
      }
      // Vertex i starts at unit 2i, so the third vertex uses units 4 and 5.
      for (U32 i = 0; i < count; i++)
         points[i] = K2D::unitsToVector2(numbers, argv[3], i * 2);
   }
   // The object is changed here and nowhere earlier, so each refusal above keeps the former
   // polygon.
   object->setCollisionPolyCustom(count, points);
}

ConsoleMethod(k2dSceneObject, getCollisionPolyCount, S32, 2, 2, "Gets Collision Poly Edge Count.")
{
   return S32(object->getCollisionPolyCount());
}

ConsoleMethod(k2dSceneObject, getCollisionPoly, const char*, 2, 2, "Gets Collision Poly.")
{
   return object->getCollisionPolyText();
}

ConsoleMethod(k2dSceneObject, setCollisionMaterial, void, 3, 3, "(collisionMaterial) - Sets Collision Material.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollisionMaterial(argv[2]);
}

ConsoleMethod(k2dSceneObject, castCollision, const char*, 3, 3,
              "(elapsedTime) - Returns collision details for object over elapsed-time.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   k2dCollisionStatus status;
   // No collision within the time gives an empty text, not a row of zeros.
   if (!object->castCollision(strToFloat(argv[2]), status))
      return "";
   const k2dPhysics& p = object->getPhysics();
   // A copy, so that advancing it below does not move the object: the method just reports.
   k2dVector position = p.getPosition();
   // Moves the reported position along the present velocity by status.normalisedTime. From (0, 0)
   // with velocity (10, 0) and 0.5 it becomes (5, 0). A collision time of zero reports the place
   // where the object stands now.
   if (status.collisionTime > 0.0f)
      position = position + p.getLinearVelocity() * status.normalisedTime;
   char* buffer = Con::resultBuffer(160);
   // Without an object on the other side the id is 0. The text then holds, in order, id, collision
   // time, position x and y, and normal x and y.
   SimId other = status.destinationObject ? status.destinationObject->getId() : 0;
   std::snprintf(buffer, 160, "%d %f %f %f %f %f", S32(other), status.collisionTime, position.x, position.y,
                 status.normal.x, status.normal.y);
   return buffer;
}

ConsoleMethod(k2dSceneObject, castCollisionList, const char*, 3, 3,
              "(elapsedTime]) - Returns list of objects collided with over elapsed-time.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   // The cast leaves its hits in the object's own mCollisionResults. The list is emptied on both
   // ways out, so hits of one call do not stay behind for the next.
   if (!object->castCollisionList(strToFloat(argv[2])))
   {
      object->mCollisionResults.clear();
      return "";
   }
   // One text for all hits, with a fixed upper size. Ids that no longer fit are dropped as a
   // whole, not cut in the middle.
   const U32 size = 4096;
   char* buffer = Con::resultBuffer(size);
   U32 used = 0;
   buffer[0] = '\0';
   for (U32 i = 0; i < object->mCollisionResults.size(); i++)
   {
      const k2dCollisionStatus& s = object->mCollisionResults[i];
      char id[16];
      // A 32-bit id has at most ten digits, so with the blank and the closing zero it needs 12 of
      // the 16 bytes. The blank follows the number, so hits 12 and 15 give "12 15 " with a blank
      // at the end.
      S32 length = std::snprintf(id, sizeof(id), "%u ", s.destinationObject ? U32(s.destinationObject->getId()) : 0u);
      // Uses >= because one byte must stay free for the closing zero: with 4090 bytes used, an id
      // of 5 characters including its blank still fits and one of 6 does not.
      if (used + U32(length) >= size)
      {
         Con::warn("k2dSceneObject::castCollisionList() - Too many collisions to return to scripts!");
         break;
      }
      // Copies the closing zero as well, so the buffer is a complete text after each step, also
      // when the loop breaks off. The next id overwrites that zero, as used does not count it.
      std::memcpy(buffer + used, id, U32(length) + 1);
      used += U32(length);
   }
   object->mCollisionResults.clear();
   return buffer;
}

//-----------------------------------------------------------------------------
// World limit.

ConsoleMethod(k2dSceneObject, setWorldLimit, void, 3, 8,
              "(limitMode, [minX / minY / maxX / maxY], [callback?]) - Set World Limit.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 mode = k2dSceneObject::worldLimitModeFromName(argv[2]);
   // Switching the limit off, or a mode number past the last one, needs no bounds: zeros are
   // passed, the callback is off, and further arguments are not read.
   if (mode == k2dSceneObject::WorldLimitOff || mode > k2dSceneObject::WorldLimitKill)
   {
      object->setWorldLimit(mode, Point2F(0, 0), Point2F(0, 0), false);
      return;
   }
   // Needed before argv[3] is read below, which does not exist with argc 3.
   if (argc < 4)
   {
      Con::warn("k2dSceneObject::setWorldLimit() - Must specify bounds with this limit mode!");
      return;
   }
   k2dVector min, max;
   // Becomes the index of the first argument after the bounds, 4, 5 or 7 depending on the form.
   // The callback flag, if given, stands there.
   S32 next = 0;
   // The bounds come as one text of four units, as two texts of two, or as four numbers. Both
   // later forms also test argc, so that the arguments they read exist.
   U32 units = K2D::countStringUnits(argv[3]);
   if (units == 4)
   {
      min = K2D::unitsToVector2(numbers, argv[3], 0);
      max = K2D::unitsToVector2(numbers, argv[3], 2);
      next = 4;
   }
   else if (units == 2 && argc >= 5 && K2D::countStringUnits(argv[4]) == 2)
   {
      min = K2D::unitsToVector2(numbers, argv[3], 0);
      max = K2D::unitsToVector2(numbers, argv[4], 0);
      next = 5;
   }
   else if (units == 1 && argc >= 7)
   {
      min.set(strToFloat(argv[3]), strToFloat(argv[4]));
      max.set(strToFloat(argv[5]), strToFloat(argv[6]));
      next = 7;
   }
   else
   {
      invalid("setWorldLimit");
      return;
   }
   // Just the callback flag may follow the bounds. With four separate numbers that makes argc 8,
   // the most this method accepts.
   if (argc - next > 1)
   {
      invalid("setWorldLimit");
      return;
   }
   object->setWorldLimit(mode, min, max, optFlag(argc, argv, next, false));
}

ConsoleMethod(k2dSceneObject, getWorldLimit, const char*, 2, 2, "Get the World Limit.")
{
   return object->getWorldLimitText();
}

ConsoleMethod(k2dSceneObject, setDefaultWorldLimit, void, 2, 2, "Set to the world limit to default values.")
{
   object->setDefaultWorldLimit();
}

ConsoleMethod(k2dSceneObject, setLifetime, void, 3, 3, "(lifetime) - Set Objects' Lifetime.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setLifetime(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getLifetime, F32, 2, 2, "Gets the Objects Lifetime.")
{
   return object->getLifetime();
}

//-----------------------------------------------------------------------------
// Debug modes.

ConsoleMethod(k2dSceneObject, setDebugOn, void, 3, 10, "(debugMode) - Sets Debug On Mode(s).")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The greatest argc of 10 leaves eight places, one for each debug mode. One text with a list of
   // modes works too.
   applyDebugModes(object, argc, argv, true);
}

ConsoleMethod(k2dSceneObject, setDebugOff, void, 3, 10, "(debugMask) - Sets Debug Off Mask.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The arguments are mode numbers as in setDebugOn, not a ready mask: 3 switches off mode 3 and
   // not modes 0 and 1.
   applyDebugModes(object, argc, argv, false);
}

ConsoleMethod(k2dSceneObject, getAttachedToPath, S32, 2, 2, "getAttachedToPath")
{
   // An object on no path answers 0, in the manner of getSceneGraph.
   return object->mAttachedPath ? S32(object->mAttachedPath->getId()) : 0;
}

//-----------------------------------------------------------------------------
// Mounting and link points.

ConsoleMethod(k2dSceneObject, mount, S32, 3, 10,
              "(k2dSceneObject, [offsetX / offsetY], [mountForce], [trackRotation?], [sendToMount?], "
              "[ownedByMount?], [inheritAttributes?] ) - Mounts onto a specified object.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   // The parent comes first and must be a scene object. From here on failures answer -1, while
   // refused numbers above answer 0.
   k2dSceneObject* parent = findSceneObject(argv[2]);
   if (!parent)
   {
      Con::warn("k2dSceneObject::mount() - Couldn't find/Invalid object '%s'.", argv[2]);
      return -1;
   }
   // Without an offset the object is mounted at (0, 0) and next stays 3, past the last argument,
   // so every option below takes its default.
   k2dVector offset(0.0f, 0.0f);
   S32 next = 3;
   // Once anything follows the parent, the first thing must be the offset; a force cannot be given
   // without one.
   if (argc > 3 && !K2D::pointArgument(numbers, argc, argv, 3, offset, next))
   {
      invalid("mount");
      return -1;
   }
   // The force stands right after the offset, and the four flags follow it. The greatest argc of
   // 10 is parent and two fixed entries, two coordinates, the force and those flags.
   F32 force = optFloat(argc, argv, next, 0.0f);
   // Sending the object to its mount may reach a target whose script deletes
   // either object.
   k2dSceneObject::Watch watch(object), watchParent(parent);
   // The flags are, in order, track rotation, send to mount, owned by mount and inherit
   // attributes. Each one left out counts as true.
   S32 id = object->mount(parent, offset, force, optFlag(argc, argv, next + 1, true), optFlag(argc, argv, next + 2, true),
                          optFlag(argc, argv, next + 3, true), optFlag(argc, argv, next + 4, true));
   // -1 means the object could not be mounted, and there is then no new placement to refresh.
   if (id != -1)
   {
      // The two objects are tested one by one, each right before its use, since a script may have
      // deleted one and not the other. Refreshing the object comes first, so the parent's test
      // also covers what happens during that refresh.
      if (watch.alive())
         object->updateSpatialConfig(true);
      if (watchParent.alive())
         parent->updateSpatialConfig(true);
   }
   return id;
}

ConsoleMethod(k2dSceneObject, getMountForce, F32, 2, 2, "Returns the mount force.")
{
   // The member is shown just while the object is mounted; otherwise the answer is 0, whatever the
   // member still holds.
   return object->getMountParent() ? object->mMountForce : 0.0f;
}

ConsoleMethod(k2dSceneObject, setMountForce, void, 3, 3, "Sets the mount force.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // On an object without a mount parent the call does nothing and gives no warning. The other
   // mount setters below keep the same rule.
   if (object->getMountParent())
      object->setMountForce(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneObject, getMountTrackRotation, bool, 2, 2, "Returns the track rotation status.")
{
   return object->getMountParent() && object->mMountTrackRotation;
}

ConsoleMethod(k2dSceneObject, setMountTrackRotation, void, 3, 3, "Sets the track rotation status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Written straight into the member, where the mount force above goes through a method of the
   // object.
   if (object->getMountParent())
      object->mMountTrackRotation = strToBool(argv[2]);
}

ConsoleMethod(k2dSceneObject, getMountOwned, bool, 2, 2, "Returns the mount owned status.")
{
   return object->getMountParent() && object->mMountOwned;
}

ConsoleMethod(k2dSceneObject, setMountOwned, void, 3, 3, "Sets the mount owned status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   if (object->getMountParent())
      object->mMountOwned = strToBool(argv[2]);
}

ConsoleMethod(k2dSceneObject, getMountInheritAttributes, bool, 2, 2, "Returns the inherit attributes status.")
{
   return object->getMountParent() && object->mMountInheritAttributes;
}

ConsoleMethod(k2dSceneObject, setMountInheritAttributes, void, 3, 3, "Sets the mount inherit attributes status.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   if (object->getMountParent())
      object->mMountInheritAttributes = strToBool(argv[2]);
}

ConsoleMethod(k2dSceneObject, dismount, void, 2, 2, "Dismounts object.")
{
   object->dismount();
}

ConsoleMethod(k2dSceneObject, getIsMounted, bool, 2, 2, "Get 'Is Mounted' Status.")
{
   return object->getMountParent() != nullptr;
}

ConsoleMethod(k2dSceneObject, getMountedParent, S32, 2, 2, "Get Parent we're mounted-to.")
{
   // The parent's id, or 0 when not mounted, so the answer can also serve as the test getIsMounted
   // makes.
   return object->getMountParent() ? S32(object->getMountParent()->getId()) : 0;
}

ConsoleMethod(k2dSceneObject, addLinkPoint, S32, 2, 4, "([offsetX / offsetY]) - Adds a Link-Point.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   k2dVector offset(0.0f, 0.0f);
   // The offset is optional; without it the link point sits at (0, 0). If given, it must be the
   // whole rest of the arguments. A malformed one answers -1 and adds nothing.
   if (argc > 2 && !K2D::onlyPointArgument(numbers, argc, argv, offset))
   {
      invalid("addLinkPoint");
      return -1;
   }
   return object->addLinkPoint(offset);
}

ConsoleMethod(k2dSceneObject, removeLinkPoint, void, 3, 3, "(mountID) - Removes a Link-Point.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // Link points are the object's mount nodes, so removing one by id goes through the mount node
   // list that getLinkPoint and getLinkCount read.
   object->removeMountNode(strToInt(argv[2]));
}

ConsoleMethod(k2dSceneObject, removeAllLinkPoints, void, 2, 2, "Removes all Link-Points.")
{
   object->removeAllLinkPoints();
}

ConsoleMethod(k2dSceneObject, setLinkPoint, void, 4, 5, "(mountID, offsetX / offsetY) - Sets a Link-Point Position.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   k2dVector offset;
   S32 next = 0;
   // The point starts at index 3, after the id, and must use up the arguments: next equals argc
   // when nothing is left over.
   if (!K2D::pointArgument(numbers, argc, argv, 3, offset, next) || next != argc)
   {
      invalid("setLinkPoint");
      return;
   }
   object->setLinkPoint(strToInt(argv[2]), offset);
}

ConsoleMethod(k2dSceneObject, safeDelete, void, 2, 2, "Safely deletes object.")
{
   object->safeDelete();
}

ConsoleMethod(k2dSceneObject, getLinkPoint, const char*, 3, 3, "(mountID) - Gets a Link-Point.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   // An unknown id answers "0.000000 0.000000", while an id that is not a valid number answers an
   // empty text. A script that must tell a missing link point from one at the origin cannot do so
   // by this method.
   k2dMountNode* node = object->findMountNode(strToInt(argv[2]));
   if (!node)
      return vectorResult(0.0f, 0.0f);
   // Gives the node's world position, not the offset passed to addLinkPoint or setLinkPoint, so
   // the numbers read here are not the ones to pass back there.
   return vectorResult(node->worldPosition.x, node->worldPosition.y);
}

ConsoleMethod(k2dSceneObject, getLinkCount, S32, 2, 2, "Gets the Link-Point Count.")
{
   // Counts the nodes in the mount node list; ids are looked up in that list and need not run from
   // 0 to this count.
   return S32(object->mMountNodes.size());
}

//-----------------------------------------------------------------------------
// Copies.

ConsoleMethod(k2dSceneObject, clone, S32, 2, 3, "(copyFields?) - Clone Object.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   // Filled in by the clone call, and read just when that call reports success. Failure answers 0,
   // which is no object id.
   k2dSceneObject* made = nullptr;
   if (!object->clone(made, optFlag(argc, argv, 2, false)))
      return 0;
   return S32(made->getId());
}

ConsoleMethod(k2dSceneObject, copy, bool, 3, 4, "(k2dSceneObject, [copyFields?]) - Copies one object from another.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   k2dSceneObject* source = findSceneObject(argv[2]);
   if (!source)
   {
      Con::warn("k2dSceneObject::copy() - Couldn't find/Invalid object '%s'.", argv[2]);
      return false;
   }
   // This object is the one that changes: the named object is the source. Without the second
   // argument copyFields is false, as for clone.
   return object->copy(source, optFlag(argc, argv, 3, false));
}

ConsoleMethod(k2dSceneObject, loadCopy, bool, 3, 3, "(objectFile$) - Loads a copy of the object from disk.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // The file name is passed on as the script wrote it, and the object's own success flag is the
   // answer, as for saveCopy.
   return object->loadCopy(argv[2]);
}

ConsoleMethod(k2dSceneObject, saveCopy, bool, 3, 3, "(objectFile$) - Saves a copy of the object to disk.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->saveCopy(argv[2]);
}

//-----------------------------------------------------------------------------
// Timer, mouse events and namespaces.

ConsoleMethod(k2dSceneObject, setTimerOn, void, 3, 3, "(timePeriod) - Starts a periodic timer for this object.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The period goes on as text, not as a parsed number as in setLifetime; reading it is left to
   // the object.
   object->setTimerOn(argv[2]);
}

ConsoleMethod(k2dSceneObject, setTimerOff, void, 2, 2, "Stops the periodic timer for this object.")
{
   object->setTimerOff();
}

ConsoleMethod(k2dSceneObject, setUseMouseEvents, void, 3, 3,
              "(mouseStatus) - Sets whether mouses-events are monitored by this object.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setUseMouseEvents(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, getUseMouseEvents, bool, 2, 2, "Gets whether mouses-events are monitored by this object.")
{
   return object->getUseMouseEvents();
}

ConsoleMethod(k2dSceneObject, getClassNamespace, const char*, 2, 2, "")
{
   return object->getClassNamespace();
}

ConsoleMethod(k2dSceneObject, getSuperClassNamespace, const char*, 2, 2, "")
{
   return object->getSuperClassNamespace();
}

// A missing name stores the empty name (no namespace).
ConsoleMethod(k2dSceneObject, setClassNamespace, void, 2, 3, "")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // argv[2] may be read just when argc is past 2, since the name is optional.
   object->setClassNamespace(argc > 2 ? argv[2] : "");
}

ConsoleMethod(k2dSceneObject, setSuperClassNamespace, void, 2, 3, "")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // As for setClassNamespace, calling without a name stores the empty one.
   object->setSuperClassNamespace(argc > 2 ? argv[2] : "");
}

//-----------------------------------------------------------------------------
// Blending.

namespace
{
   // Turns a null name into a text that can be printed: handing null to a %s of snprintf is
   // undefined. An empty name is replaced as well.
   const char* blendNameOr(const char* name, const char* fallback)
   {
      return name && name[0] ? name : fallback;
   }

   // Red, green, blue [, alpha]: one argument of three or four units, or
   // three or four arguments; alpha 1 when missing.
   void setBlendColourArgs(k2dSceneObject* object, S32 argc, const char** argv)
   {
      U32 units = K2D::countStringUnits(argv[2]);
      // White and opaque to begin with. The three-value forms leave c[3] alone, which is how a
      // missing alpha becomes 1: "1 0 0" gives red 1, green 0, blue 0, alpha 1.
      F32 c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      if (argc == 3 && (units == 3 || units == 4))
      {
         for (U32 i = 0; i < units; i++)
            c[i] = strToFloat(K2D::getStringUnit(argv[2], i));
      }
      else if (argc == 5 || argc == 6)
      {
         // Argument 2 goes to c[0], so argc 5 fills three places and argc 6 all four. An argc of
         // 4, two numbers, has no meaning as a colour and is refused below.
         for (S32 i = 2; i < argc; i++)
            c[i - 2] = strToFloat(argv[i]);
      }
      else
      {
         Con::warn("k2dSceneObject::setBlendColour() - Invalid Number of parameters!");
         return;
      }
      // Set in one step after parsing, so a refused call leaves the former colour whole.
      object->setBlendColour(ColorF(c[0], c[1], c[2], c[3]));
   }

   // Serves both spellings of the getter. The text holds alpha as well and can be passed back to
   // either setter as one argument.
   const char* blendColourResult(k2dSceneObject* object)
   {
      const ColorF& c = object->getBlendColour();
      char* buffer = Con::resultBuffer(96);
      std::snprintf(buffer, 96, "%f %f %f %f", c.red, c.green, c.blue, c.alpha);
      return buffer;
   }
}

ConsoleMethod(k2dSceneObject, setBlendingStatus, void, 3, 3, "(blendStatus) - Enables blending.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setBlendingStatus(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneObject, setSrcBlendFactor, void, 3, 3, "(srcBlend)")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Scripts name the factor and the object stores its number; getSrcBlendFactor turns the number
   // back into a name.
   object->setSrcBlendFactor(K2D::srcBlendFactorFromName(argv[2]));
}

ConsoleMethod(k2dSceneObject, setDstBlendFactor, void, 3, 3, "(dstBlend)")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setDstBlendFactor(K2D::dstBlendFactorFromName(argv[2]));
}

ConsoleMethod(k2dSceneObject, getBlendingStatus, bool, 2, 2, "() - Returns the blending status.")
{
   return object->getBlendingStatus();
}

ConsoleMethod(k2dSceneObject, getSrcBlendFactor, const char*, 2, 2, "() - Returns the src blend factor.")
{
   return K2D::srcBlendFactorName(object->getSrcBlendFactor());
}

ConsoleMethod(k2dSceneObject, getDstBlendFactor, const char*, 2, 2, "() - Returns the dst blend factor.")
{
   return K2D::dstBlendFactorName(object->getDstBlendFactor());
}

ConsoleMethod(k2dSceneObject, setBlending, void, 3, 5,
              "(blendStatus?, [srcBlendFactor], [dstBlendFactor]) - Sets the Rendering Blend Options.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The defaults give ordinary transparency: the object's colour weighted by its alpha plus the
   // background weighted by the rest. With alpha 0.25 that is a quarter of the object and three
   // quarters of what lies behind it.
   S32 src = K2D::srcBlendFactorFromName("SRC_ALPHA");
   S32 dst = K2D::dstBlendFactorFromName("ONE_MINUS_SRC_ALPHA");
   if (argc > 3)
   {
      // -1 is the lookup's answer for an unknown name. The warning tells the script, and src keeps
      // its default, so the call still goes through.
      S32 named = K2D::srcBlendFactorFromName(argv[3]);
      if (named == -1)
         Con::warn("k2dSceneObject::setBlending() - Invalid srcBlendFactor '%s', defaulting to SRC_ALPHA!", argv[3]);
      else
         src = named;
   }
   if (argc > 4)
   {
      // Judged apart from the source factor: one bad name does not undo the other.
      S32 named = K2D::dstBlendFactorFromName(argv[4]);
      if (named == -1)
         Con::warn("k2dSceneObject::setBlending() - Invalid dstBlendFactor '%s', defaulting to ONE_MINUS_SRC_ALPHA!",
                   argv[4]);
      else
         dst = named;
   }
   // All three settings are written on each call, also when blending is switched off. Leaving the
   // factors out therefore resets them to the defaults and does not keep earlier ones.
   object->setBlendingStatus(strToBool(argv[2]));
   object->setSrcBlendFactor(src);
   object->setDstBlendFactor(dst);
}

ConsoleMethod(k2dSceneObject, getBlending, const char*, 2, 2, "Gets the Rendering Blend Options.")
{
   char* buffer = Con::resultBuffer(96);
   // The status as 1 or 0, then the source and destination names. A factor without a name leaves
   // its place empty.
   std::snprintf(buffer, 96, "%d %s %s", object->getBlendingStatus() ? 1 : 0,
                 blendNameOr(K2D::srcBlendFactorName(object->getSrcBlendFactor()), ""),
                 blendNameOr(K2D::dstBlendFactorName(object->getDstBlendFactor()), ""));
   return buffer;
}

ConsoleMethod(k2dSceneObject, setBlendColour, void, 3, 6, "(blend R / G / B / [A]) - Sets the Rendering Blend Colour.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // setBlendColour and setBlendColor differ just in spelling and share the parser, whose warning
   // names the first of them in both cases.
   setBlendColourArgs(object, argc, argv);
}

ConsoleMethod(k2dSceneObject, setBlendColor, void, 3, 6, "(blend R / G / B / [A]) - Sets the Rendering Blend Color.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   setBlendColourArgs(object, argc, argv);
}

ConsoleMethod(k2dSceneObject, setBlendAlpha, void, 3, 3, "(alpha) - Sets the Rendering Alpha (transparency).")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // A copy of the colour, so red, green and blue pass through unchanged when it is stored again
   // with the new alpha.
   ColorF c = object->getBlendColour();
   c.alpha = strToFloat(argv[2]);
   object->setBlendColour(c);
}

ConsoleMethod(k2dSceneObject, getBlendColour, const char*, 2, 2, "Gets the Rendering Blend Colour.")
{
   return blendColourResult(object);
}

ConsoleMethod(k2dSceneObject, getBlendColor, const char*, 2, 2, "Gets the Rendering Blend Colour.")
{
   return blendColourResult(object);
}

ConsoleMethod(k2dSceneObject, getBlendAlpha, F32, 2, 2, "Gets the Rendering Alpha (transparency).")
{
   return object->getBlendColour().alpha;
}

//-----------------------------------------------------------------------------
// Attached GUI control and configuration datablock.

ConsoleMethod(k2dSceneObject, attachGui, void, 4, 5,
              "(guiObject, k2dSceneWindow, [sizeControl?]) - Attach a GUI Control.")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
#ifdef K2D_HAVE_GUI_CONTROL
   // The cast gives null when the object found is not a GUI control, so the test below covers a
   // wrong class as well as an unknown name.
   GuiControl* control = dynamic_cast<GuiControl*>(Sim::lookupObject(argv[2]));
#else
   // Without the header GuiControl has no definition here, so a cast to it could not be compiled.
   // A null control leads to the warning below.
   GuiControl* control = nullptr;
#endif
   if (!control)
   {
      Con::warn("k2dSceneObject::attachGui() - Couldn't find GuiControl %s!", argv[2]);
      return;
   }
   SimObject* window = Sim::lookupObject(argv[3]);
   // The window must be able to host attached controls: updateAttachedGui asks it for its scene
   // and for window coordinates, and would warn and detach again if it could not answer.
   if (!window || !dynamic_cast<k2dAttachedGuiHost*>(window))
   {
      Con::warn("k2dSceneObject::attachGui() - Couldn't find k2dSceneWindow %s!", argv[3]);
      return;
   }
   // With sizeControl the control is stretched over the object's bounding rectangle; without it,
   // the default, it keeps its size and is centred on the object's position.
   object->attachGui(control, window, optFlag(argc, argv, 4, false));
}

ConsoleMethod(k2dSceneObject, detachGui, void, 2, 2, "Detach any GUI Control.")
{
   object->detachGui();
}

ConsoleMethod(k2dSceneObject, getConfigDatablock, const char*, 2, 2, "%object.getConfigDatablock()")
{
   k2dSceneObjectDatablock* config = object->getConfigDatablock();
   // The name is a pointer that may be null, so it is tested before use. Both no datablock and one
   // without a name answer an empty text.
   return config && config->getName() ? config->getName() : "";
}

ConsoleMethod(k2dSceneObject, setConfigDatablock, void, 2, 3,
              "%obj.setConfigDatablock( [newDatablockName = no config] );")
{
   ScriptNumbers numbers("k2dSceneObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // No argument and the word NONE, in upper or lower case, both mean no configuration. The argc
   // test must come first, since argv[2] is missing in the short form.
   if (argc < 3 || strCompareNoCase(argv[2], "NONE") == 0)
      object->setConfigDatablock("");
   else
      object->setConfigDatablock(argv[2]);
}
