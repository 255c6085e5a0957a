// Script methods of SimObject.
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
   // The buffer is sized by Con::escapedLength plus one for the terminator and addEscapes fills it
   // in place. The string is then cut at the first terminator, so that unused room does not reach
   // the printed line as zero characters.
   std::string escapedText(const char* text)
   {
      U32 size = Con::escapedLength(text) + 1;
      std::string out(size, '\0');
      Con::addEscapes(out.data(), size, text);
      out.resize(std::char_traits<char>::length(out.c_str()));
      return out;
   }

   // A copy of text in the native result space.
   const char* toResult(const std::string& text)
   {
      // The extra byte holds the terminator that c_str() supplies. Copying is what lets a method
      // return text it built in a local std::string, since that string is gone once the method
      // returns.
      char* result = Con::resultBuffer(U32(text.size()) + 1);
      memCopy(result, text.c_str(), text.size() + 1);
      return result;
   }

   bool lessNoCase(const char* a, const char* b)
   {
      return strCompareNoCase(a, b) < 0;
   }
}

ConsoleMethod(SimObject, save, bool, 3, 4, "obj.save(fileName, <selectedOnly>)")
{
   // With the optional argument left out argc is 3, so argv[3] must not be read; the save then
   // covers more than the selected objects.
   bool selectedOnly = argc > 3 ? strToBool(argv[3]) : false;
   char path[1024];
   // When the path cannot be expanded, save is not reached and the script gets false. The message
   // quotes the text as the script gave it, because path may hold nothing usable at that point.
   if (!Con::expandGamePath(path, sizeof(path), argv[2]))
   {
      Con::error("SimObject::save - refusing to write '%s': not a safe relative path", argv[2]);
      return false;
   }
   return object->save(path, selectedOnly);
}

ConsoleMethod(SimObject, setName, void, 3, 3, "obj.setName(newName)")
{
   object->rename(argv[2]);
}

ConsoleMethod(SimObject, getName, const char*, 2, 2, "obj.getName()")
{
   // An unnamed object has a null name; the script gets an empty text for it.
   return object->getName() ? object->getName() : "";
}

ConsoleMethod(SimObject, getClassName, const char*, 2, 2, "obj.getClassName()")
{
   return object->getClassName();
}

ConsoleMethod(SimObject, getFieldValue, const char*, 3, 3, "obj.getFieldValue(fieldName);")
{
   return object->getFieldText(gStringTable->intern(argv[2]), nullptr);
}

ConsoleMethod(SimObject, setFieldValue, bool, 4, 4, "obj.setFieldValue(fieldName,value);")
{
   object->setFieldText(gStringTable->intern(argv[2]), nullptr, argv[3]);
   return true;
}

ConsoleMethod(SimObject, setInternalName, void, 3, 3, "string InternalName")
{
   object->setInternalName(argv[2]);
}

ConsoleMethod(SimObject, getInternalName, const char*, 2, 2,
              "getInternalName returns the objects internal name")
{
   return object->internalName() ? object->internalName() : "";
}

ConsoleMethod(SimObject, dumpClassHierarchy, void, 2, 2, "obj.dumpClassHierarchy()")
{
   object->dumpClassHierarchy();
}

ConsoleMethod(SimObject, isMemberOfClass, bool, 3, 3,
              " isMemberOfClass(string classname) -- returns true if this object is a member of "
              "the specified class")
{
   return object->isMemberOfClass(argv[2]);
}

ConsoleMethod(SimObject, getId, S32, 2, 2, "obj.getId()")
{
   return S32(object->getId());
}

ConsoleMethod(SimObject, getGroup, S32, 2, 2, "obj.getGroup()")
{
   SimGroup* group = object->getGroup();
   // An object outside any group gives -1, so a script must test for that before using the result
   // as an id.
   return group ? S32(group->getId()) : -1;
}

ConsoleMethod(SimObject, delete, void, 2, 2, "obj.delete()")
{
   object->dispose();
}

ConsoleMethod(SimObject, schedule, S32, 4, 0, "object.schedule(time, command, <arg1...argN>);")
{
   // argv: name, id, time, command, args... -> command, id, args...
   ScriptNumbers numbers("SimObject", argv);
   // A delay that does not read as a number is recorded in numbers, and the test below returns 0
   // before anything is scheduled.
   const S32 delay = S32(Sim::scheduleDelay(numbers, argv[2]));
   if (!numbers.ok())
      return 0;
   // For %obj.schedule(500, "fire", 3) on object 1200, argv is {schedule, 1200, 500, fire, 3} and
   // args becomes {fire, 1200, 3}. The delay is left out, and the id takes the second place as it
   // does in argv of any object method.
   std::vector<const char*> args;
   args.push_back(argv[3]);
   args.push_back(argv[1]);
   for (S32 i = 4; i < argc; i++)
      args.push_back(argv[i]);
   return S32(object->scheduleMethod(delay, S32(args.size()), args.data()));
}

ConsoleMethod(SimObject, getDynamicFieldCount, S32, 2, 2, "obj.getDynamicFieldCount()")
{
   return S32(object->getDynamicFieldCount());
}

ConsoleMethod(SimObject, getDynamicField, const char*, 3, 3, "obj.getDynamicField(index)")
{
   S32 index = strToInt(argv[2]);
   // A negative index reads the first field instead of failing.
   if (index < 0)
      index = 0;
   DynamicFieldCursor cursor(object->getFieldDictionary());
   // The walk also stops at the end of the dictionary. With three fields, index 7 advances three
   // times, current() is then null and the warning below is given.
   for (S32 i = 0; i < index && cursor.current(); i++)
      cursor.advance();
   DynamicFieldEntry* entry = cursor.current();
   if (!entry)
   {
      Con::warn("Invalid dynamic field index passed to SimObject::getDynamicField!");
      return "";
   }
   // The result is the name, a tab and the value, so a script splits it at the first tab.
   std::string text(entry->name);
   text += '\t';
   text += entry->text();
   return toResult(text);
}

ConsoleMethod(SimObject, dump, void, 2, 2, "obj.dump()")
{
   Con::print("Member Fields:");
   // Pointers are collected and sorted, which leaves the class's own field list in its order.
   // Records without storage are skipped because each value below is read from the object's memory
   // at field->offset.
   std::vector<const FieldRecord*> fields;
   for (const FieldRecord& field : object->getFieldList())
      if (field.hasStorage())
         fields.push_back(&field);
   // The sort is stable, so names that differ only in case keep the order of the field list.
   std::stable_sort(fields.begin(), fields.end(), [](const FieldRecord* a, const FieldRecord* b)
                    { return lessNoCase(a->name, b->name); });
   for (const FieldRecord* field : fields)
   {
      void* storage = reinterpret_cast<U8*>(object) + field->offset;
      // An array field prints one line for each element, such as name[0] and name[1]; a field of
      // one element prints its bare name.
      for (S32 i = 0; i < field->elementCount; i++)
      {
         const char* value =
            Con::readTypedValue(field->type, storage, i, field->enumTable, field->flags);
         // A null value drops only this element's line; the remaining elements are still printed.
         if (!value)
            continue;
         std::string line;
         if (field->elementCount == 1)
            line = std::string("  ") + field->name + " = \"";
         else
            line = std::string("  ") + field->name + "[" + std::to_string(i) + "] = \"";
         line += escapedText(value);
         line += '"';
         Con::print("%s", line.c_str());
      }
   }

   Con::print("Tagged Fields:");
   std::vector<DynamicFieldEntry*> tagged;
   // Entries that share their name with a declared field are left out of this section.
   for (DynamicFieldCursor cursor(object->getFieldDictionary()); cursor.current(); cursor.advance())
      if (!object->findField(cursor.current()->name))
         tagged.push_back(cursor.current());
   std::stable_sort(tagged.begin(), tagged.end(), [](const DynamicFieldEntry* a, const DynamicFieldEntry* b)
                    { return lessNoCase(a->name, b->name); });
   for (DynamicFieldEntry* entry : tagged)
   {
      std::string line = std::string("  ") + entry->name + " = \"" + escapedText(entry->text()) + '"';
      Con::print("%s", line.c_str());
   }

   Con::print("Methods:");
   if (Namespace* ns = object->getNamespace())
   {
      Vector<NamespaceEntry*> entries;
      ns->collectEntries(entries);
      for (NamespaceEntry* entry : entries)
         Con::print("  %s() - %s", entry->mFunctionName, entry->mUsage ? entry->mUsage : "");
   }
}

ConsoleMethod(SimObject, getType, S32, 2, 2, "obj.getType()")
{
   return S32(object->getTypeMask());
}

ConsoleMethod(SimObject, isMethod, bool, 3, 3, "obj.isMethod(string method name)")
{
   return object->hasMethod(argv[2]);
}

ConsoleMethod(SimObject, isChildOfGroup, bool, 3, 3,
              " returns true, if we are in the specified simgroup - or a subgroup thereof")
{
   // A decimal id only: names are not resolved.
   SimGroup* group = dynamic_cast<SimGroup*>(Sim::objectById(SimId(strToInt(argv[2]))));
   // The cast gives null both for an id without an object and for an object that is not a group,
   // and either makes the answer false.
   return group && object->isChildOfGroup(group);
}
