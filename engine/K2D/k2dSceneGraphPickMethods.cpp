// The script side of a scene graph's picks and draw-order commands: the
// argument forms of the pick methods, their filters and the id list they
// return.
#include "K2D/k2dSceneGraph.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
   // One value per pick method. It decides how scriptPick reads the geometry, which graph call it
   // makes and which name appears in warnings.
   enum PickKind
   {
      PickPointKind,
      PickLineKind,
      PickRectKind,
      PickRadiusKind,
   };

   // The names match the script methods, so a warning shows the call the script made. The radius
   // kind is served by the default branch, which also gives every path a return value.
   const char* pickName(PickKind kind)
   {
      switch (kind)
      {
      case PickPointKind:
         return "pickPoint";
      case PickLineKind:
         return "pickLine";
      case PickRectKind:
         return "pickRect";
      default:
         return "pickRadius";
      }
   }

   // Null is counted as empty text, so callers can pass an argument on without testing it.
   U32 units(const char* text)
   {
      return K2D::countStringUnits(text ? text : "");
   }


   // Reads one point given as one argument of two numbers or as two
   // arguments of one number each; advances the index. False when neither
   // form fits.
   bool readPoint(ScriptNumbers& numbers, S32 argc, const char** argv, S32& index, Point2F& point)
   {
      // A lone number must be followed by another lone number. Without this test, "1" followed by
      // "2 3" would go on to pointArgument as if it could be a point.
      if (index + 1 < argc && units(argv[index]) == 1 && units(argv[index + 1]) != 1)
         return false;
      // The same variable gives the starting index and receives the index after the point, so
      // consecutive calls read consecutive points.
      return K2D::pointArgument(numbers, argc, argv, index, point, index);
   }

   // Two points: one argument of four numbers, two of two, or four of one.
   bool readTwoPoints(ScriptNumbers& numbers, S32 argc, const char** argv, S32& index, Point2F& a, Point2F& b)
   {
      // "0 0 10 5" gives a = (0, 0) and b = (10, 5) and uses up one argument.
      if (index < argc && units(argv[index]) == 4)
      {
         const char* text = argv[index];
         a.set(numbers.unit(text, 0), numbers.unit(text, 1));
         b.set(numbers.unit(text, 2), numbers.unit(text, 3));
         index += 1;
         return true;
      }
      // Once the first argument is a pair, the second must be one too. Mixing forms, such as "0 0"
      // followed by 10 and 5, is refused.
      if (index < argc && units(argv[index]) == 2)
      {
         if (index + 1 >= argc || units(argv[index + 1]) != 2)
            return false;
         // The order matters: reading a moves the index to where b begins, and b is not read if a
         // fails.
         return readPoint(numbers, argc, argv, index, a) && readPoint(numbers, argc, argv, index, b);
      }
      if (index + 3 < argc)
      {
         // All four are checked before any is read, so a refusal leaves the index and both points
         // unchanged.
         for (S32 i = 0; i < 4; i++)
            if (units(argv[index + i]) != 1)
               return false;
         return readPoint(numbers, argc, argv, index, a) && readPoint(numbers, argc, argv, index, b);
      }
      return false;
   }

   // The defaults let through every group and layer, leave invisible objects out and exclude no
   // object. They hold for each option the script omits.
   struct PickOptions
   {
      U32 groupMask = 0xFFFFFFFFu;
      U32 layerMask = 0xFFFFFFFFu;
      bool showInvisible = false;
      k2dSceneObject* excluded = nullptr;
   };

   // The optional arguments after the geometry: at most four.
   bool readOptions(PickKind kind, S32 argc, const char** argv, S32 index, PickOptions& options)
   {
      // The index is the first argument after the geometry, so its distance from argc is the
      // number of options given.
      if (argc - index > 4)
         return false;
      // Options are positional: to give a layer mask a script must also give a group mask. Passing
      // -1 sets all 32 bits, the same as the default.
      if (index < argc)
         options.groupMask = U32(strToInt(argv[index]));
      if (index + 1 < argc)
         options.layerMask = U32(strToInt(argv[index + 1]));
      if (index + 2 < argc)
         options.showInvisible = strToBool(argv[index + 2]);
      if (index + 3 < argc)
      {
         // An exclusion that can't be resolved cancels the whole pick, so the script never gets a
         // result that silently ignored its filter.
         options.excluded = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[index + 3]));
         if (!options.excluded)
         {
            Con::warn("k2dSceneGraph::%s() - Couldn't find/Invalid object '%s'.", pickName(kind), argv[index + 3]);
            return false;
         }
      }
      return true;
   }

   // The picked ids, each followed by a blank; the pick lists are emptied.
   const char* pickResultText(k2dSceneGraph* graph, PickKind kind)
   {
      const U32 size = 4096;
      char* out = Con::resultBuffer(size);
      out[0] = '\0';
      U32 used = 0;
      for (k2dSceneObject* object : graph->getPickResults())
      {
         char item[24];
         const S32 length = std::snprintf(item, sizeof(item), "%u ", object->getId());
         // Using >= keeps one byte free for the terminator. With five-digit ids, each item takes 6
         // characters, so 682 ids (4092 characters) fit and the next one ends the list with a
         // warning.
         if (length <= 0 || used + U32(length) >= size)
         {
            Con::warn("k2dSceneGraph::%s() - Too many collisions to return to scripts!", pickName(kind));
            break;
         }
         std::memcpy(out + used, item, size_t(length) + 1);
         used += U32(length);
      }
      // Done after the loop because the loop walks these very lists. It also runs when the text
      // was cut short, so no pick leaves results behind in the graph.
      graph->clearPickLists();
      return out;
   }

   // Common path of the four pick methods: read the geometry for the kind, check it, read the
   // options, run the pick on the graph, then turn the graph's results into text. Each failure
   // returns an empty string before the graph is asked to pick.
   const char* scriptPick(ScriptNumbers& numbers, k2dSceneGraph* graph, PickKind kind, S32 argc, const char** argv)
   {
      // Starts at the first script argument. The readers advance it, so after the geometry it
      // marks the first option, whichever form the points were given in.
      S32 index = 2;
      Point2F a, b;
      F32 radius = 0.0f;
      bool shaped;
      if (kind == PickPointKind)
         shaped = readPoint(numbers, argc, argv, index, a);
      else if (kind == PickRadiusKind)
      {
         // After the centre at least one argument must remain, since the radius is not optional.
         shaped = readPoint(numbers, argc, argv, index, a) && index < argc;
         if (shaped)
            radius = numbers.f32(argv[index++]);
      }
      else
         shaped = readTwoPoints(numbers, argc, argv, index, a, b);

      // Tested before the shape, so an unreadable number ends the call without an extra warning
      // about the parameter count.
      if (!numbers.ok())
         return "";
      PickOptions options;
      // pickPoint with "1 2" and five more arguments has argc 8 and index 3; 8 - 3 = 5 exceeds the
      // four options and is refused. Checking here gives that case its warning, leaving
      // readOptions to fail only on the excluded object, which it reports itself.
      if (!shaped || argc - index > 4)
      {
         Con::warn("k2dSceneGraph::%s() - Invalid number of parameters!", pickName(kind));
         return "";
      }
      if (!readOptions(kind, argc, argv, index, options))
         return "";

      switch (kind)
      {
      case PickPointKind:
         graph->pickPoint(a, options.groupMask, options.layerMask, options.showInvisible, options.excluded, false);
         break;
      case PickLineKind:
         graph->pickLine(a, b, options.groupMask, options.layerMask, options.showInvisible, options.excluded);
         break;
      case PickRectKind:
         graph->pickRect(a, b, options.groupMask, options.layerMask, options.showInvisible, options.excluded, false);
         break;
      case PickRadiusKind:
         graph->pickRadius(a, radius, options.groupMask, options.layerMask, options.showInvisible, options.excluded);
         break;
      }
      // Has to follow the pick, because the ids are taken from the result list held by the graph
      // and not from a return value.
      return pickResultText(graph, kind);
   }

   // Serves both draw-order methods; sceneLevel selects the graph call and the method name shown
   // in warnings. The object is resolved before the command, so if both are wrong only the object
   // is reported.
   bool scriptDrawOrder(k2dSceneGraph* graph, bool sceneLevel, const char* objectName, const char* commandName)
   {
      const char* method = sceneLevel ? "setSceneDrawOrder" : "setLayerDrawOrder";
      k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(objectName));
      if (!object)
      {
         Con::warn("k2dSceneGraph::%s - Couldn't find/Invalid object '%s'.", method, objectName);
         return false;
      }
      // The command arrives as text and is translated to a number, with DrawOrderInvalid marking a
      // name that isn't known.
      const S32 command = k2dSceneGraph::drawOrderCommandFromName(commandName);
      if (command == k2dSceneGraph::DrawOrderInvalid)
      {
         Con::warn("k2dSceneGraph::%s - Invalid Draw-Order Command! '%s'.", method, commandName);
         return false;
      }
      // With valid input, the script gets the graph's own answer, so false can also mean that the
      // graph did not carry out the command.
      return sceneLevel ? graph->setSceneDrawOrder(object, command) : graph->setLayerDrawOrder(object, command);
   }
}

// At most 8 arguments: the two leading ones, a point as two numbers and four options.
ConsoleMethod(k2dSceneGraph, pickPoint, const char*, 3, 8,
              "(x / y, [groupMask], [layerMask], [showInvisible?], [excludeObject] ) - Picks objects intersecting "
              "point with optional group/layer masks.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   return scriptPick(numbers, object, PickPointKind, argc, argv);
}

// The upper limit of 10 allows for two points given as four separate numbers, plus four options
// after the two leading arguments.
ConsoleMethod(k2dSceneGraph, pickLine, const char*, 3, 10,
              "(start x / y, end x / y, [groupMask], [layerMask], [showInvisible?], [excludeObject] ) - Picks "
              "objects intersecting line with optional group/layer masks.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   return scriptPick(numbers, object, PickLineKind, argc, argv);
}

ConsoleMethod(k2dSceneGraph, pickRect, const char*, 3, 10,
              "(start x / y, end x / y, [groupMask], [layerMask], [showInvisible?], [excludeObject] ) - Picks "
              "objects intersecting rectangle with optional group/layer masks.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   return scriptPick(numbers, object, PickRectKind, argc, argv);
}

// The minimum is 4 because a radius must follow the point, even when the point is a single
// argument. The maximum of 9 is 2 leading, 2 for the point, 1 radius and 4 options.
ConsoleMethod(k2dSceneGraph, pickRadius, const char*, 4, 9,
              "(x / y, radius, [groupMask], [layerMask], [showInvisible?], [excludeObject] ) - Picks objects "
              "intersecting circle with optional group/layer masks.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   return scriptPick(numbers, object, PickRadiusKind, argc, argv);
}

ConsoleMethod(k2dSceneGraph, setLayerDrawOrder, bool, 4, 4,
              "(k2dSceneObject, orderCommand$ ) - Sets the Layer Draw Order for Specified Object.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   (void)argc;
   return scriptDrawOrder(object, false, argv[2], argv[3]);
}

ConsoleMethod(k2dSceneGraph, setSceneDrawOrder, bool, 4, 4,
              "(k2dSceneObject, orderCommand$ ) - Sets the Scene Draw Order for Specified Object.")
{
   ScriptNumbers numbers("k2dSceneGraph", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   (void)argc;
   return scriptDrawOrder(object, true, argv[2], argv[3]);
}
