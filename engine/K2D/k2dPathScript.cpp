// The path in level scripts and in script: its nodes and attached objects
// written as dynamic fields ("nodeCount", "node0"..., "objectCount",
// "object0"...) just before its fields, rebuilt from them once the level has
// created every object, and the script methods of k2dPath.
#include "K2D/k2dPath.h"

#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
   // Saves a path's nodes and riders as text rows in the object's dynamic fields, rebuilds them
   // after loading, and exposes the path to script. emitFields and resolveMountToID are the two
   // halves of one text format, so a change to the order or number of words in a row must be made
   // in both. mSavedNodeRows and mSavedObjectRows remember how many rows the last save left on the
   // object, so the next save can blank them first. The script methods share one pattern: check
   // the arguments through ScriptNumbers, turn an object name into a scene object, then hand over
   // to the path's own method.
   void setField(SimObject* object, const char* name, const char* value)
   {
      // Row names are built in a reused stack buffer, so the name is interned to give the field a
      // string that outlives the caller's buffer.
      object->setFieldText(gStringTable->intern(name), nullptr, value);
   }

   const char* getField(SimObject* object, const char* name)
   {
      return object->getFieldText(gStringTable->intern(name), nullptr);
   }

   // The field name of a row: the base and the whole index.
   const char* rowName(char (&buffer)[48], const char* base, S32 index)
   {
      // The buffer comes in as a reference to an array, so sizeof gives 48 and not the size of a
      // pointer. Base "node" with index 12 gives "node12". The result is the caller's buffer and
      // is overwritten by the next call on it.
      std::snprintf(buffer, sizeof(buffer), "%s%d", base, index);
      return buffer;
   }

   // One past the highest row index below count among the object's dynamic
   // fields named base + digits: a count from a damaged level never makes
   // the rebuild walk past the rows there are.
   S32 rowsPresent(SimObject* object, const char* base, S32 count)
   {
      // Gaps still count: with node0, node1 and node3 present and a count of 5 the result is 4,
      // while a count of 2 gives 2. A zero or negative count gives 0, because no index is below
      // it.
      S32 rows = 0;
      const size_t baseLength = std::strlen(base);
      for (DynamicFieldCursor cursor(object->getFieldDictionary()); cursor.current(); cursor.advance())
      {
         const char* name = cursor.current()->name;
         if (!name || strCompareNNoCase(name, base, baseLength) != 0)
            continue;
         const char* digits = name + baseLength;
         // At most nine digits are accepted, so the largest index, 999999999, fits an S32 and
         // adding one cannot overflow. The digit test also keeps "nodeCount" from being taken for
         // a row of "node".
         bool numeric = *digits != '\0' && std::strlen(digits) < 10;
         for (const char* c = digits; numeric && *c; c++)
            numeric = std::isdigit(U8(*c)) != 0;
         if (!numeric)
            continue;
         const S32 index = strToInt(digits);
         if (index < count && index + 1 > rows)
            rows = index + 1;
      }
      return rows;
   }

   k2dSceneObject* findSceneObject(const char* name)
   {
      // The cast turns a null lookup, and an object of any other class, into the same null, so
      // callers have one case to test.
      return dynamic_cast<k2dSceneObject*>(Sim::lookupObject(name));
   }
}

//-----------------------------------------------------------------------------
// Level scripts.

void k2dPath::clearSavedRows()
{
   char name[48];
   // The limits are the row counts of the last save, not the present sizes, since the path may
   // have shrunk since then.
   for (S32 i = 0; i < mSavedNodeRows; i++)
      setField(this, rowName(name, "node", i), "");
   for (S32 r = 0; r < mSavedObjectRows; r++)
      setField(this, rowName(name, "object", r), "");
   mSavedNodeRows = mSavedObjectRows = 0;
}

void k2dPath::emitFields(Stream& stream, U32 level)
{
   // Without this, a path saved with five nodes and now holding three would still carry node3 and
   // node4 from the earlier save.
   clearSavedRows();
   char name[48], value[512];
   std::snprintf(value, sizeof(value), "%d", getNodeCount());
   setField(this, "nodeCount", value);
   for (S32 i = 0; i < getNodeCount(); i++)
   {
      const k2dPathNode& node = mNodes[U32(i)];
      // The order x, y, rotation, weight must match the sscanf in resolveMountToID. Six decimals
      // are written, so 1/3 comes back as 0.333333.
      std::snprintf(value, sizeof(value), "%f %f %f %f", node.x, node.y, node.rotation, node.weight);
      setField(this, rowName(name, "node", i), value);
   }
   // Counts every record, including those skipped below, because rows keep their index in
   // mObjects. If record 0 is skipped and record 1 written, the count is 2 and only object1 holds
   // a row.
   std::snprintf(value, sizeof(value), "%d", S32(mObjects.size()));
   setField(this, "objectCount", value);
   for (U32 r = 0; r < mObjects.size(); r++)
   {
      const k2dPathAttachment* record = mObjects[r];
      k2dSceneObject* object = record->object;
      if (!object)
         continue;
      // An object the scene did not number (outside the scene being
      // written) has nothing a row could name.
      const char* mountId = getField(object, "mountID");
      if (!mountId[0])
         continue;
      // Nine words, with the rotation offset seventh. The reader tells this layout from the one
      // without an offset by counting words, so no value here may be empty or contain a space.
      std::snprintf(value, sizeof(value), "%s %d %d %f %d %d %f %d %s", mountId, record->startNode, record->endNode,
                    record->speed, record->direction, record->orient ? 1 : 0, record->rotationOffset,
                    record->maxLoops, followModeName(record->followMode));
      setField(this, rowName(name, "object", S32(r)), value);
   }
   // Noted for clearSavedRows, as the rows stay on the object after the save.
   mSavedNodeRows = getNodeCount();
   mSavedObjectRows = S32(mObjects.size());
   // Comes last so that the fields set above are already on the object when the parent does its
   // part.
   Parent::emitFields(stream, level);
}

void k2dPath::resolveMountToID()
{
   // Calls made below can end with this path deleted. The guard lives on the stack, so it can
   // still be asked after such a call.
   HandlerGuard self(this);
   Parent::resolveMountToID();
   // gone() has to be tested first: mSceneGraph is a member and must not be read once the path is
   // deleted. The same order is kept in the later checks.
   if (self.gone() || !mSceneGraph)
      return;
   // Both counts are read before their fields are blanked, and they serve only as upper limits for
   // rowsPresent.
   const S32 nodeCount = strToInt(getField(this, "nodeCount"));
   const S32 objectCount = strToInt(getField(this, "objectCount"));
   setField(this, "nodeCount", "");
   setField(this, "objectCount", "");
   char name[48];

   Vector<k2dPathNode> nodes;
   k2dPathNode node;
   const S32 nodeRows = rowsPresent(this, "node", nodeCount);
   for (S32 i = 0; i < nodeRows; i++)
   {
      rowName(name, "node", i);
      std::sscanf(getField(this, name), "%f %f %f %f", &node.x, &node.y, &node.rotation, &node.weight);
      setField(this, name, "");
      nodes.push_back(node);
   }
   // The nodes go in before any object is attached, so the start and end nodes of the object rows
   // refer to nodes that are already there.
   appendNodes(nodes);
   mSavedNodeRows = 0;

   S32 mountId = 0, startNode = 0, endNode = 0, direction = 0, orient = 0, loops = 0;
   F32 speed = 0.0f, offset = 0.0f;
   char mode[64] = "";
   const S32 objectRows = rowsPresent(this, "object", objectCount);
   for (S32 r = 0; r < objectRows; r++)
   {
      rowName(name, "object", r);
      const char* row = getField(this, name);
      // A blank row is normal, as a save leaves a gap for each record it skips.
      if (!row[0])
         continue;
      // Eight words means a row without a rotation offset: "7 0 3 10.0 1 1 2" and a mode name puts
      // 2 in loops. With nine words, "7 0 3 10.0 1 1 90.0 2" and a mode name, 90 is the offset and
      // 2 the loops. The %63s width leaves room for the terminator in mode.
      if (K2D::countStringUnits(row) == 8)
      {
         std::sscanf(row, "%d %d %d %f %d %d %d %63s", &mountId, &startNode, &endNode, &speed, &direction, &orient,
                     &loops, mode);
         // The variables outlive each row, so without this reset the offset of an earlier row
         // would carry over to this one.
         offset = 0.0f;
      }
      else
         std::sscanf(row, "%d %d %d %f %d %d %f %d %63s", &mountId, &startNode, &endNode, &speed, &direction,
                     &orient, &offset, &loops, mode);
      // Blanked only after parsing, since row may point into the text being replaced.
      setField(this, name, "");
      Vector<k2dSceneObject*> partners;
      mSceneGraph->objectsWithMountId(mountId, partners);
      if (partners.empty())
         continue;
      // If several objects share the mount id, the first one is taken.
      k2dSceneObject* found = partners[0];
      attachObject(found, speed, direction, orient != 0, startNode, endNode, followModeFromName(mode), loops, true);
      if (self.gone() || !mSceneGraph)
         return;
      // The record is looked up afresh rather than assumed, so an object that is not attached
      // after the call above is passed over. attachObject takes no rotation offset, so it is set
      // here, before the restart.
      if (k2dPathAttachment* record = findAttachedObject(found))
      {
         record->setRotationOffset(offset, false);
         record->restart();
         if (self.gone() || !mSceneGraph)
            return;
      }
   }
   mSavedObjectRows = 0;
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(k2dPath, setPathType, void, 3, 3, "Sets the interpolation type for the path.")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setPathType(k2dPath::pathTypeFromName(argv[2]));
}

ConsoleMethod(k2dPath, getPathType, const char*, 2, 2, "Gets the interpolation type.")
{
   return k2dPath::pathTypeName(object->getPathType());
}

ConsoleMethod(k2dPath, attachObject, void, 4, 10,
              "%path.attachObject(%obj, %speed, %dir, %start, %end, %pathMode, %loops, %sendToStart);")
{
   ScriptNumbers numbers("k2dPath", argv);
   // The integer list names exactly the arguments read with strToInt below: direction, start, end
   // and loops. Argument 7 is a mode name and 9 a boolean. A new integer argument belongs in this
   // list too.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {4, 5, 6, 8}))
      return;
   k2dSceneObject* target = findSceneObject(argv[2]);
   if (!target)
   {
      Con::warn("Invalid k2dSceneObject passed to Path::attachObject.");
      return;
   }
   const F32 speed = F32(std::atof(argv[3]));
   // Any value above zero means 1 and all others, zero included, mean -1. Leaving the argument out
   // gives 1.
   const S32 direction = argc > 4 ? (strToInt(argv[4]) > 0 ? 1 : -1) : 1;
   const S32 start = argc > 5 ? strToInt(argv[5]) : 0;
   const S32 end = argc > 6 ? strToInt(argv[6]) : 0;
   const S32 mode = argc > 7 ? k2dPath::followModeFromName(argv[7]) : k2dPath::WRAP;
   const S32 loops = argc > 8 ? strToInt(argv[8]) : 0;
   const bool sendToStart = argc > 9 ? strToBool(argv[9]) : false;
   // Orientation is always switched on here; script changes it afterwards through setOrient.
   object->attachObject(target, speed, direction, true, start, end, mode, loops, sendToStart);
}

ConsoleMethod(k2dPath, detachObject, void, 3, 3, "%path.detachObject(%object);")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dSceneObject* target = findSceneObject(argv[2]);
   if (!target)
   {
      Con::warn("Invalid object passed to k2dPath::detachObject.");
      return;
   }
   object->detachObject(target);
}

ConsoleMethod(k2dPath, addNode, S32, 3, 6, "%path.addNode(%position, %location, %rotation, %weight);")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return 0;
   Point2F position(0.0f, 0.0f);
   // With fewer than two words the position stays at 0, 0 and the node is still added.
   if (K2D::countStringUnits(argv[2]) >= 2)
      position = K2D::unitsToVector2(numbers, argv[2], 0);
   const S32 index = argc > 3 ? strToInt(argv[3]) : -1;
   // Argument 4 is read as the weight and argument 5 as the rotation, while the path's addNode
   // takes rotation first. The defaults are 10 and 0.
   const F32 weight = argc > 4 ? F32(std::atof(argv[4])) : 10.0f;
   const F32 rotation = argc > 5 ? F32(std::atof(argv[5])) : 0.0f;
   return object->addNode(position.x, position.y, rotation, weight, index);
}

ConsoleMethod(k2dPath, removeNode, S32, 3, 3, "%path.removeNode(%index);")
{
   ScriptNumbers numbers("k2dPath", argv);
   // A refused call returns 0, which script cannot tell from a real result of 0.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   return object->removeNode(strToInt(argv[2]));
}

ConsoleMethod(k2dPath, clear, void, 2, 2, "%path.clear();")
{
   object->clear();
}

ConsoleMethod(k2dPath, setStartNode, void, 4, 4, "(object, node)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return;
   // Unlike attachObject, this does not test the lookup: a null goes on to the path's method. The
   // other per-object setters and getters below do the same.
   object->setStartNode(findSceneObject(argv[2]), strToInt(argv[3]));
}

ConsoleMethod(k2dPath, setEndNode, void, 4, 4, "(object, node)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return;
   object->setEndNode(findSceneObject(argv[2]), strToInt(argv[3]));
}

ConsoleMethod(k2dPath, setSpeed, void, 4, 4, "(object, speed)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSpeed(findSceneObject(argv[2]), F32(std::atof(argv[3])));
}

ConsoleMethod(k2dPath, setMoveForward, void, 4, 4, "(object, forward)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setMoveForward(findSceneObject(argv[2]), strToBool(argv[3]));
}

ConsoleMethod(k2dPath, setOrient, void, 4, 4, "(object, orient)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setOrient(findSceneObject(argv[2]), strToBool(argv[3]));
}

ConsoleMethod(k2dPath, setRotationOffset, void, 4, 4, "(object, offset)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setRotationOffset(findSceneObject(argv[2]), F32(std::atof(argv[3])));
}

ConsoleMethod(k2dPath, setLoops, void, 4, 4, "(object, loops)")
{
   ScriptNumbers numbers("k2dPath", argv);
   // Only loops needs the integer check; argument 2 is the object.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return;
   object->setLoops(findSceneObject(argv[2]), strToInt(argv[3]));
}

ConsoleMethod(k2dPath, setFollowMode, void, 4, 4, "(object, pathMode)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The name goes through the same conversion that attachObject and the level rows use, so a mode
   // is spelled alike in all three.
   object->setFollowMode(findSceneObject(argv[2]), k2dPath::followModeFromName(argv[3]));
}

ConsoleMethod(k2dPath, getStartNode, S32, 3, 3, "(object)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   return object->getStartNode(findSceneObject(argv[2]));
}

ConsoleMethod(k2dPath, getEndNode, S32, 3, 3, "(object)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   return object->getEndNode(findSceneObject(argv[2]));
}

ConsoleMethod(k2dPath, getSpeed, F32, 3, 3, "(object)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   return object->getSpeed(findSceneObject(argv[2]));
}

ConsoleMethod(k2dPath, getMoveForward, bool, 3, 3, "(object)")
{
   ScriptNumbers numbers("k2dPath", argv);
   // A refused call gives false, the same answer as for an object that is not moving forward.
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->getMoveForward(findSceneObject(argv[2]));
}

ConsoleMethod(k2dPath, getOrient, bool, 3, 3, "(object)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->getOrient(findSceneObject(argv[2]));
}

ConsoleMethod(k2dPath, getRotationOffset, F32, 3, 3, "(object)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   return object->getRotationOffset(findSceneObject(argv[2]));
}

ConsoleMethod(k2dPath, getLoops, S32, 3, 3, "(object)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   return object->getLoops(findSceneObject(argv[2]));
}

ConsoleMethod(k2dPath, getFollowMode, const char*, 3, 3, "(object)")
{
   ScriptNumbers numbers("k2dPath", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   // Returns the mode as a name, the form also written to level rows. The empty string above is
   // returned only when the arguments are refused.
   return k2dPath::followModeName(object->getFollowMode(findSceneObject(argv[2])));
}

ConsoleMethod(k2dPath, getNodeCount, S32, 2, 2, "()")
{
   return object->getNodeCount();
}
