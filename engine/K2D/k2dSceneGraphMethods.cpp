// The script methods of k2dSceneGraph. The scheduler's methods live with the
// scheduler (k2dSceneScheduler.cpp).
#include "K2D/k2dSceneGraph.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/k2dTileMap.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
   // Debug modes from (list) or (mode, mode, ...): bits 1 << mode for 0..7.
   bool debugModeBits(S32 argc, const char** argv, const char* method, U32& bits)
   {
      // Cleared before anything can fail, so the caller holds 0 whenever the result is false.
      bits = 0;
      Vector<S32> modes;
      // Script arguments start at argv[2], so argc == 3 means exactly one argument. That one is
      // split as a list, so "0 2 5" gives three modes; with more arguments each one is read as a
      // single mode.
      if (argc == 3)
      {
         U32 count = K2D::countStringUnits(argv[2]);
         for (U32 i = 0; i < count; i++)
            modes.push_back(strToInt(K2D::getStringUnit(argv[2], i)));
      }
      else
         for (S32 i = 2; i < argc; i++)
            modes.push_back(strToInt(argv[i]));
      // A single argument that holds no units reaches this point with nothing collected, and is
      // reported like a wrong argument count.
      if (modes.empty())
      {
         Con::warn("k2dSceneGraph::%s() - Invalid number of parameters!", method);
         return false;
      }
      for (S32 mode : modes)
      {
         // The range test must come before the shift below. A bad mode is dropped by itself: "1 9
         // 3" warns about 9 and still yields bits 2 | 8 = 10.
         if (mode < 0 || mode > 7)
         {
            Con::warn("k2dSceneGraph::%s() - Invalid debug mode specified (%d); skipped!", method, mode);
            continue;
         }
         // Or-ing makes repeated modes harmless: "2 2" gives 4, the same as "2".
         bits |= 1u << mode;
      }
      // True even when every mode was skipped. The bits are then 0, which changes nothing in
      // setDebugOn or setDebugOff.
      return true;
   }

   // Shared by addToScene and removeFromScene: resolves the name once, then hands the graph either
   // a single object or a whole group.
   void addOrRemove(k2dSceneGraph* graph, const char* name, bool add)
   {
      SimObject* found = Sim::lookupObject(name);
      // A dynamic_cast of null gives null, so an unknown name and an object of an unrelated type
      // both end in the same test below.
      k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(found);
      k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(found);
      if (!object && !group)
      {
         // A failed add is always reported. A failed removal stays quiet unless the preference
         // variable is set, and either way the graph is not touched.
         if (add)
            Con::warn("k2dSceneGraph::addToScene - Couldn't find/Invalid object '%s'.", name);
         else if (Con::readBoolVariable("$pref::K2D::warnSceneOccupancy"))
            Con::warn("k2dSceneGraph::removeFromScene() - Couldn't find/Invalid object '%s'.", name);
         return;
      }
      // The static type of the argument selects the overload, so the object and group pointers
      // need separate calls.
      if (add)
         object ? graph->addToScene(object) : graph->addToScene(group);
      else
         object ? graph->removeFromScene(object) : graph->removeFromScene(group);
   }
}

ConsoleMethod(k2dSceneGraph, getGlobalTileMap, S32, 2, 2, "getGlobalTileMap")
{
   // This has to happen before the map is read: after a clear, it is this request that makes the
   // map again.
   if (object->globalTileMapCleared())
      object->restoreGlobalTileMap();
   k2dTileMap* map = object->getGlobalTileMap();
   // Scripts receive an id rather than a pointer, and 0 stands for no map.
   return map ? S32(map->getId()) : 0;
}

ConsoleMethod(k2dSceneGraph, initialise, void, 6, 6,
              "(containerBinSize, containerBinCount, useLayerSorting?, lastInFrontSorting?) - Initialise Scene Graph.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   // The list {3} names the argument index that must also pass the integer check, here the bin
   // count. The graph is not initialised unless both checks succeed.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return;
   S32 count = strToInt(argv[3]);
   // A zero or negative count is passed as 0. Converting it directly would wrap, turning -1 into
   // 4294967295 bins.
   object->initialise(strToFloat(argv[2]), count > 0 ? U32(count) : 0, strToBool(argv[4]), strToBool(argv[5]));
}

ConsoleMethod(k2dSceneGraph, addToScene, void, 3, 3, "(k2dSceneObject) - Add k2dSceneObject to Scene.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   addOrRemove(object, argv[2], true);
}

ConsoleMethod(k2dSceneGraph, removeFromScene, void, 3, 3, "(k2dSceneObject) - Remove k2dSceneObject from Scene.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   addOrRemove(object, argv[2], false);
}

ConsoleMethod(k2dSceneGraph, clearScene, void, 2, 3, "([deleteObjects?]) - Clear Scene of all k2dSceneObject objects.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // A cleared scene holds no object: its global tile map went with the
   // rest, and is made anew when a script asks for it (getGlobalTileMap).
   const bool deleteObjects = argc > 2 ? strToBool(argv[2]) : true;
   // Calling clearScene with no argument deletes the objects; a script has to pass false to have
   // them taken out without deletion.
   object->clearScene(deleteObjects);
}

ConsoleMethod(k2dSceneGraph, setConstantForce, void, 3, 4, "(forceX / forceY, [gravitic?]) - Apply a continuous force.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dVector force;
   S32 next = 0;
   // A point may come as "3 4" or as 3, 4. On success next is the index after the point: 3 for the
   // first form, 4 for the second, which is where the optional flag is looked for.
   if (!K2D::pointArgument(numbers, argc, argv, 2, force, next))
   {
      Con::warn("k2dSceneGraph::setConstantForce() - Invalid number of parameters!");
      return;
   }
   // The bounds test comes first, so argv is not read past its end, and a missing flag counts as
   // false.
   object->setConstantForce(force, next < argc && strToBool(argv[next]));
}

ConsoleMethod(k2dSceneGraph, setConstantForcePolar, void, 4, 5,
              "(angle, force, [gravitic?]) - Apply a continuous polar force.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The angle is in degrees. It is reduced to less than one turn before the conversion to
   // radians, so large angles don't lose precision in sin and cos. fmod keeps the sign: -450
   // becomes -90.
   F32 angle = std::fmod(strToFloat(argv[2]), 360.0f) * F32(M_PI / 180.0);
   F32 magnitude = strToFloat(argv[3]);
   // Angle 0 points along negative y and 90 along positive x: a force of 10 gives about (0, -10)
   // at 0 and (10, 0) at 90.
   object->setConstantForce(k2dVector(std::sin(angle) * magnitude, -std::cos(angle) * magnitude),
                            argc > 4 ? strToBool(argv[4]) : false);
}

ConsoleMethod(k2dSceneGraph, getConstantForce, const char*, 2, 2, "Gets the scene constant-force.")
{
   char* buffer = Con::resultBuffer(64);
   // Both components go into one string separated by a blank, the form setConstantForce accepts as
   // a single argument. The size passed keeps the write inside the 64 bytes.
   std::snprintf(buffer, 64, "%f %f", object->getConstantForce().x, object->getConstantForce().y);
   return buffer;
}

ConsoleMethod(k2dSceneGraph, stopConstantForce, void, 2, 2, "Stops any continuous force.")
{
   // Resets the gravitic flag along with the force, so neither part of an earlier setConstantForce
   // remains.
   object->setConstantForce(k2dVector(0.0f, 0.0f), false);
}

ConsoleMethod(k2dSceneGraph, setScenePause, void, 3, 3, "(status) - Sets scene pause status.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setScenePause(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneGraph, getScenePause, bool, 2, 2, "Gets scene pause status.")
{
   return object->getScenePause();
}

ConsoleMethod(k2dSceneGraph, setScenePhysicsLimitFPS, void, 3, 3, "(fps) - Sets physics limit FPS.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setPhysicsLimitFPS(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneGraph, getScenePhysicsLimitFPS, F32, 2, 2, "Gets physics limit FPS.")
{
   return object->getPhysicsLimitFPS();
}

ConsoleMethod(k2dSceneGraph, setScenePhysicsTargetFPS, void, 3, 3, "(fps) - Sets physics target FPS.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setPhysicsTargetFPS(strToFloat(argv[2]));
}

ConsoleMethod(k2dSceneGraph, getScenePhysicsTargetFPS, F32, 2, 2, "Gets physics target FPS.")
{
   return object->getPhysicsTargetFPS();
}

ConsoleMethod(k2dSceneGraph, setScenePhysicsMaxIterations, void, 3, 3,
              "(maxIterations) - Sets physics maximum iterations.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   // The iteration count has to pass the integer check as well; on failure the previous limit
   // stays in force.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setPhysicsMaxIterations(strToInt(argv[2]));
}

ConsoleMethod(k2dSceneGraph, getScenePhysicsMaxIterations, S32, 2, 2, "Gets physics maximum iterations.")
{
   return object->getPhysicsMaxIterations();
}

ConsoleMethod(k2dSceneGraph, setScenePhysicsFPSActive, void, 3, 3, "(status?) - Sets physics FPS Active status.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setPhysicsFPSActive(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneGraph, getScenePhysicsFPSActive, bool, 2, 2, "Gets physics FPS Active status.")
{
   return object->getPhysicsFPSActive();
}

ConsoleMethod(k2dSceneGraph, loadScene, bool, 3, 3, "(file$) - Loads a Scene from a Disk File.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->loadScene(argv[2]);
}

ConsoleMethod(k2dSceneGraph, saveScene, bool, 3, 3, "(file$) - Saves a Scene to a Disk File.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->saveScene(argv[2]);
}

ConsoleMethod(k2dSceneGraph, getSceneTime, F32, 2, 2, "Gets the Scene Graph Time.")
{
   return object->getSceneTime();
}

ConsoleMethod(k2dSceneGraph, getSceneObjectCount, S32, 2, 2, "Gets the Scene Object-Count.")
{
   return S32(object->getChildCount());
}

ConsoleMethod(k2dSceneGraph, getSceneObject, S32, 3, 3, "Gets the selected Scene Object.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   // The index is handed over as unsigned, so -1 arrives at the graph as 4294967295.
   return object->getSceneObject(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dSceneGraph, getSceneObjectList, const char*, 2, 2, "Gets the Scene Object-List.")
{
   const U32 count = object->getChildCount();
   if (count == 0)
      return "";
   // An unsigned 32-bit id has at most 10 digits, and its blank makes 11 characters, so 12 per
   // object is enough. Three objects reserve 36 bytes, plus one for the terminator.
   const U32 size = count * 12;
   char* buffer = Con::resultBuffer(size + 1);
   U32 used = 0;
   buffer[0] = '\0';
   // The list is linked through mSceneNext and its head is not an object, so the walk stops on
   // reaching the head again or on null.
   for (k2dSceneObject* o = object->firstObject(); o && o != object->getListHead(); o = o->mSceneNext)
   {
      char id[16];
      S32 length = std::snprintf(id, sizeof(id), "%u ", U32(o->getId()));
      // With 12 bytes reserved per object, this can only trigger if the list holds more objects
      // than getChildCount reported. The ids gathered so far are still returned.
      if (used + U32(length) > size)
      {
         Con::warn("k2dSceneGraph::getSceneObjectList() - Not enough space to return all %d objects!", S32(count));
         break;
      }
      // The extra byte copies the terminator, so the buffer is a complete string after each step;
      // the next id overwrites it.
      std::memcpy(buffer + used, id, U32(length) + 1);
      used += U32(length);
   }
   return buffer;
}

ConsoleMethod(k2dSceneGraph, setDebugOn, void, 3, 10, "(debugMask) - Sets Debug On Mode(s).")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   U32 bits = 0;
   // Modes already on stay on: a mask of 1 with modes 2 and 3 becomes 1 | 12 = 13. If no modes
   // were given the mask is left alone.
   if (debugModeBits(argc, argv, "setDebugOn", bits))
      object->setDebugMask(object->getDebugMask() | bits);
}

ConsoleMethod(k2dSceneGraph, getDebugOn, bool, 3, 3, "(debug mode) - Gets the state of the debug mode")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   // The remainder keeps the shift below 32, where it is defined. The value wraps rather than
   // being refused: 33 reads bit 1 and -1 reads bit 31.
   U32 mode = U32(strToInt(argv[2])) % 32;
   return (object->getDebugMask() & (1u << mode)) != 0;
}

ConsoleMethod(k2dSceneGraph, setDebugOff, void, 3, 10, "(debugMask) - Sets Debug Off Mode(s).")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   U32 bits = 0;
   // Clears just the named modes: a mask of 13 with mode 2 becomes 13 & ~4 = 9.
   if (debugModeBits(argc, argv, "setDebugOff", bits))
      object->setDebugMask(object->getDebugMask() & ~bits);
}

ConsoleMethod(k2dSceneGraph, performPostInit, void, 2, 2, "() - Performs mount and other post initialization tasks")
{
   object->performPostInit();
}
