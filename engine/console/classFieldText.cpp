/*
 * Finds the field by its interned name in the object's class record, then has the console's typed
 * writer convert the text into the object's own memory at the field's offset.
 */
#include "console/classFieldText.h"

#include "console/console.h"
#include "console/consoleObject.h"
#include "core/stringTable.h"

bool setClassFieldText(ConsoleObject* object, const char* name, const char* value)
{
   if (!object || !name || !*name || !value)
      return false;
   AbstractClassRep* rep = object->classRep();
   if (!rep)
      return false;
   const FieldRecord* field = rep->fieldByName(gStringTable->intern(name));
   // A record without storage has no place in the object to write to.
   if (!field || !field->hasStorage())
      return false;
   const char* argv[1] = {value};
   Con::writeTypedValue(field->type, reinterpret_cast<U8*>(object) + field->offset, 0, 1, argv, field->enumTable,
                        field->flags);
   return true;
}
