// The check every call of a native method passes before its callback runs:
// a method of an engine class runs only on an object of that class (or of a
// class derived from it). The callback casts its object to the class, so an
// object of another class, reached through a namespace chain that holds the
// class's namespace, would be read as one it is not. Used by every dispatch
// of native entries (NamespaceEntry::invoke, the interpreter, direct bodies).
#pragma once

#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/simObject.h"

namespace Con
{
   // The rest of nativeAcceptsObject: entries of a package's namespace, and
   // the refusal with its error.
   bool nativeAcceptsObjectSlow(const NamespaceEntry* entry, SimObject* object);

   // True when the native entry may run on object: global functions and
   // static methods always; a method of an engine class only on an object
   // of that class or one derived from it. Otherwise prints an error naming
   // the class and method, and gives false.
   inline bool nativeAcceptsObject(const NamespaceEntry* entry, SimObject* object)
   {
      if (entry->mStaticMethod)
         return true;
      const Namespace* ns = entry->mNamespace;
      const AbstractClassRep* methodClass = ns ? ns->getClassRep() : nullptr;
      if (methodClass)
      {
         if (object)
            for (const AbstractClassRep* walk = object->classRep(); walk; walk = walk->getParentClass())
               if (walk == methodClass)
                  return true;
      }
      else if (!ns || !ns->getPackage())
         return true;
      return nativeAcceptsObjectSlow(entry, object);
   }

   // What a refused call gives: the text of its result's empty value, "" for
   // text and nothing, "0" for numbers and bools.
   const char* emptyNativeResult(const NamespaceEntry* entry);
}
