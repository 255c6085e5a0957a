// The script namespace chain of the classes whose objects carry "class" and
// "superclass" fields (script objects and groups, GUI controls, the 2D
// scene's classes): native class, then superclass, class and object name,
// each linked as a child of the previous one when set and when the link
// succeeds. The links made are remembered so that exactly they are undone:
// a link that was refused is never undone (which would print an error or
// cut a chain another object made).
#pragma once

#include "platform/types.h"

class SimObject;

class NamespaceChain
{
public:
   // Links the chain and sets the object's namespace to its last name.
   void link(SimObject* object, const char* nativeName, InternedString superclassName,
             InternedString className);
   // Undoes the links of link, most specific first; nothing when none.
   void unlink();
   bool isLinked() const { return mLinked; }

private:
   InternedString mNames[4] = {nullptr, nullptr, nullptr, nullptr};
   U32 mCount = 0;
   bool mLinked = false;
};
