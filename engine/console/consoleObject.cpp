// Class representatives: the global list, initialisation at console start-up
// (namespaces, field lists, network class ids), creation by name or id, and
// the field declaration calls used by every class's registerFields().
#include "console/consoleObject.h"

#include "console/console.h"
#include "console/consoleInternal.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <algorithm>
#include <string>

// Keeps the list of class representatives and turns it into usable classes at start-up. Each
// representative enlists itself when constructed; initializeAll then gives every class its
// namespace, runs its init to collect its fields, and numbers the network classes. The declare
// calls do not know their class: they append to one shared building list, which initializeAll
// empties before each init and copies into the representative afterwards. Look-ups by network id
// depend on the tables built last, while look-ups by class name need only the list. A
// ConsoleObject answers questions about its fields and class name through its representative.
AbstractClassRep* AbstractClassRep::smClassList = nullptr;
bool AbstractClassRep::smInitialized = false;

namespace
{
   // The field list being filled by one class's registerFields().
   AbstractClassRep::FieldList gBuildingFieldList;

   // Per net class group and class type: the representatives ordered by id.
   struct NetClassTable
   {
      // Ids run from 0 to count - 1 and index classes directly. A group and type without classes
      // has count 0 and a null array.
      U32 count;
      U32 bitSize;
      AbstractClassRep** classes;
   };
   NetClassTable gNetClassTable[AbstractClassRep::NetClassGroupsCount]
                               [AbstractClassRep::NetClassTypesCount];

   InternedString internOrNull(const char* text)
   {
      return text ? gStringTable->intern(text) : nullptr;
   }

   // The group name with every space replaced by '_' and the suffix added.
   InternedString groupMarkerName(const char* groupName, const char* suffix)
   {
      // For example, "Net Options" with "_begingroup" gives "Net_Options_begingroup"; a null group
      // name gives the suffix alone.
      std::string name(groupName ? groupName : "");
      std::replace(name.begin(), name.end(), ' ', '_');
      name += suffix;
      return gStringTable->intern(name.c_str());
   }

   void appendField(const FieldRecord& record) { gBuildingFieldList.push_back(record); }
}

// ---------------------------------------------------------------------------
// AbstractClassRep

AbstractClassRep::AbstractClassRep(const char* className, S32 netGroupMask, S32 classType,
                                   S32 eventDirection, AbstractClassRep* parent)
   : mNetGroupMask(netGroupMask), mClassType(classType), mNetEventDir(eventDirection),
     mClassName(className), mNextClass(nullptr), mParent(parent), mNamespace(nullptr)
{
   // -1 means no network id; initializeAll replaces it only for the groups whose bit is set in the
   // class's mask.
   for (S32& id : mClassId)
      id = -1;
   // Enlist at the head of the global list. Static construction is single
   // threaded, before the main entry.
   mNextClass = smClassList;
   // The head is set to null by constant initialisation, before any constructor runs, so
   // representatives in other source files can enlist in whatever order they are constructed.
   smClassList = this;
}

AbstractClassRep::~AbstractClassRep()
{
   // Representatives live until exit; take this one out of the list so a
   // late walk never meets a destroyed record.
   for (AbstractClassRep** walk = &smClassList; *walk; walk = &(*walk)->mNextClass)
   {
      // walk points at the link itself, so removing the head needs no special case.
      if (*walk == this)
      {
         *walk = mNextClass;
         break;
      }
   }
}

// Compares pointers, so the name must come from gStringTable; equal text at another address is not
// found. The first match in declaration order wins, and group markers can be found by their marker
// names too.
const FieldRecord* AbstractClassRep::fieldByName(InternedString name) const
{
   for (const FieldRecord& field : mFieldList)
      if (field.name == name)
         return &field;
   return nullptr;
}

// A class counts as its own kind, and a null argument gives false.
bool AbstractClassRep::isClass(const AbstractClassRep* other) const
{
   for (const AbstractClassRep* walk = this; walk; walk = walk->mParent)
      if (walk == other)
         return true;
   return false;
}

AbstractClassRep* AbstractClassRep::findClassRep(const char* className)
{
   if (!className)
      return nullptr;
   for (AbstractClassRep* walk = smClassList; walk; walk = walk->mNextClass)
      if (strCompare(walk->mClassName, className) == 0)
         return walk;
   return nullptr;
}

ConsoleObject* AbstractClassRep::instantiate(const char* className)
{
   AbstractClassRep* rep = findClassRep(className);
   return rep ? rep->create() : nullptr;
}

ConsoleObject* AbstractClassRep::instantiateById(U32 group, U32 classType, U32 classId)
{
   if (group >= NetClassGroupsCount || classType >= NetClassTypesCount)
      return nullptr;
   const NetClassTable& table = gNetClassTable[group][classType];
   // An id of -1 passed as unsigned becomes 4294967295 and is turned away here, like any other id
   // past the end.
   if (classId >= table.count || !table.classes)
      return nullptr;
   return table.classes[classId]->create();
}

U32 AbstractClassRep::getNetClassCount(U32 group, U32 classType)
{
   if (group >= NetClassGroupsCount || classType >= NetClassTypesCount)
      return 0;
   return gNetClassTable[group][classType].count;
}

U32 AbstractClassRep::getNetClassBitSize(U32 group, U32 classType)
{
   if (group >= NetClassGroupsCount || classType >= NetClassTypesCount)
      return 0;
   return gNetClassTable[group][classType].bitSize;
}

// Holds records only while initializeAll is running a class's init; it is emptied at the end.
AbstractClassRep::FieldList& AbstractClassRep::buildingFieldList()
{
   return gBuildingFieldList;
}

// Does nothing unless both namespaces exist, which is why initializeAll makes all namespaces in a
// pass of their own: the list order does not put parents before children.
void AbstractClassRep::linkToParentNamespace()
{
   if (mParent && mParent->mNamespace && mNamespace)
      Con::linkParent(mParent->mNamespace, mNamespace);
}

void AbstractClassRep::initializeAll()
{
   // 1. Every class's namespace, which records the class.
   for (AbstractClassRep* walk = smClassList; walk; walk = walk->mNextClass)
   {
      walk->mNamespace = Con::namespaceByName(gStringTable->intern(walk->mClassName));
      if (walk->mNamespace)
         walk->mNamespace->setClassRep(walk);
   }

   // 2. Parent links, fields and set-up hooks.
   for (AbstractClassRep* walk = smClassList; walk; walk = walk->mNextClass)
   {
      // Without this a class would also receive the fields of the class handled before it.
      // Inherited fields are therefore present only if the class's registerFields calls its
      // parent's.
      gBuildingFieldList.clear();
      walk->init();
      walk->mFieldList = gBuildingFieldList;
   }
   gBuildingFieldList.setSize(0);

   // 3. Network class ids: per group and type, sorted by class name.
   for (U32 group = 0; group < NetClassGroupsCount; group++)
   {
      for (U32 type = 0; type < NetClassTypesCount; type++)
      {
         NetClassTable& table = gNetClassTable[group][type];
         // Frees the table of an earlier run, so calling initializeAll again does not leak it.
         if (table.classes)
            V_FREE(table.classes);
         table = NetClassTable{0, 0, nullptr};

         Vector<AbstractClassRep*> members;
         // A class has one type but may belong to several groups: mask 5 (bits 0 and 2) enters it
         // in groups 0 and 2, with a separate id in each. A class type outside the table range
         // matches nowhere.
         for (AbstractClassRep* walk = smClassList; walk; walk = walk->mNextClass)
            if (walk->mClassType == S32(type) && (walk->mNetGroupMask & (1 << group)))
               members.push_back(walk);
         if (members.empty())
            continue;

         // The list order follows static construction, which can differ between builds. Sorting by
         // name makes the ids depend only on which classes are in the group.
         std::sort(members.begin(), members.end(),
                   [](const AbstractClassRep* a, const AbstractClassRep* b)
                   { return strCompare(a->mClassName, b->mClassName) < 0; });

         table.count = members.size();
         table.classes =
            static_cast<AbstractClassRep**>(V_ALLOC(sizeof(AbstractClassRep*) * members.size()));
         for (U32 i = 0; i < members.size(); i++)
         {
            table.classes[i] = members[i];
            members[i]->mClassId[group] = S32(i);
         }
         // The smallest width that can hold 0 to count, one value more than the ids need. With 3
         // classes, 4 values fit in 2 bits; with 4 classes, 5 values need 3 bits.
         U32 bits = 0;
         while ((1u << bits) < table.count + 1)
            bits++;
         table.bitSize = bits;
      }
   }

   smInitialized = true;
}

// ---------------------------------------------------------------------------
// ConsoleObject

const FieldRecord* ConsoleObject::findField(InternedString name) const
{
   AbstractClassRep* rep = classRep();
   return rep ? rep->fieldByName(name) : nullptr;
}

const AbstractClassRep::FieldList& ConsoleObject::getFieldList() const
{
   // Static because a reference is returned: it must outlive the call for objects without a
   // representative.
   static const AbstractClassRep::FieldList empty;
   AbstractClassRep* rep = classRep();
   return rep ? rep->getFieldList() : empty;
}

const char* ConsoleObject::getClassName() const
{
   AbstractClassRep* rep = classRep();
   return rep ? rep->getClassName() : "";
}

// Used for fields without a setter of their own; it accepts any text and leaves the object alone.
bool ConsoleObject::defaultProtectedSetFn(ConsoleObject*, const char*)
{
   return true;
}

const char* ConsoleObject::defaultProtectedGetFn(ConsoleObject*, const char* text)
{
   return text;
}

// A plain field is a protected one with the default callbacks, so both kinds end up as the same
// sort of record.
void ConsoleObject::declareField(const char* name, S32 type, U32 offset, S32 elementCount,
                                 const EnumTable* enumTable, const char* documentation)
{
   declareProtectedField(name, type, offset, &defaultProtectedSetFn, &defaultProtectedGetFn,
                         elementCount, enumTable, documentation);
}

void ConsoleObject::declareField(const char* name, S32 type, U32 offset, const char* documentation)
{
   declareField(name, type, offset, 1, nullptr, documentation);
}

void ConsoleObject::declareProtectedField(const char* name, S32 type, U32 offset,
                                          FieldSetCallback setCallback,
                                          FieldGetCallback getCallback, S32 elementCount,
                                          const EnumTable* enumTable, const char* documentation)
{
   FieldRecord record;
   record.name = gStringTable->intern(name);
   record.documentation = internOrNull(documentation);
   record.type = type;
   record.offset = offset;
   record.elementCount = elementCount;
   record.enumTable = enumTable;
   // A null callback is replaced here, so code using the record can call either one without a null
   // check.
   record.setCallback = setCallback ? setCallback : &defaultProtectedSetFn;
   record.getCallback = getCallback ? getCallback : &defaultProtectedGetFn;
   appendField(record);
}

void ConsoleObject::declareProtectedField(const char* name, S32 type, U32 offset,
                                          FieldSetCallback setCallback,
                                          FieldGetCallback getCallback, const char* documentation)
{
   declareProtectedField(name, type, offset, setCallback, getCallback, 1, nullptr, documentation);
}

// Keeps an old name known without C data behind it. The offset of 0 is only a filler, so the type
// must be checked before the offset is used.
void ConsoleObject::declareDeprecatedField(const char* name)
{
   FieldRecord record;
   record.name = gStringTable->intern(name);
   record.type = FieldRecord::DeprecatedFieldType;
   record.offset = 0;
   record.elementCount = 1;
   record.setCallback = &defaultProtectedSetFn;
   record.getCallback = &defaultProtectedGetFn;
   appendField(record);
}

// Groups are marker records in the same list as the fields, so the fields of a group are those
// declared between its begin and end calls. The order of the calls matters, and nothing here
// checks that they pair up.
void ConsoleObject::beginFieldGroup(const char* groupName, const char* documentation)
{
   FieldRecord record;
   record.name = groupMarkerName(groupName, "_begingroup");
   record.groupName = internOrNull(groupName);
   record.documentation = internOrNull(documentation);
   record.type = FieldRecord::StartGroupFieldType;
   record.offset = 0;
   // Zero elements, as a marker holds no value.
   record.elementCount = 0;
   record.setCallback = &defaultProtectedSetFn;
   record.getCallback = &defaultProtectedGetFn;
   appendField(record);
}

void ConsoleObject::endFieldGroup(const char* groupName)
{
   FieldRecord record;
   record.name = groupMarkerName(groupName, "_endgroup");
   // The name is kept with its spaces here, while the record's own name has underscores. Pass the
   // same text as to beginFieldGroup so that the two markers agree.
   record.groupName = internOrNull(groupName);
   record.type = FieldRecord::EndGroupFieldType;
   record.offset = 0;
   record.elementCount = 0;
   record.setCallback = &defaultProtectedSetFn;
   record.getCallback = &defaultProtectedGetFn;
   appendField(record);
}
