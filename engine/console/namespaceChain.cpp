// NamespaceChain: the links of an object's script class chain.
#include "console/namespaceChain.h"

#include "console/console.h"
#include "console/simObject.h"
#include "core/stringTable.h"

namespace
{
   bool isEmpty(const char* text) { return !text || !*text; }
}

void NamespaceChain::link(SimObject* object, const char* nativeName, InternedString superclassName,
                          InternedString className)
{
   // A second link without unlink would reset mCount below and lose the record of the links still
   // in place, so they are undone first.
   if (mLinked)
      unlink();
   mCount = 0;
   InternedString current = gStringTable->intern(nativeName);
   mNames[mCount++] = current;
   InternedString candidates[3] = {superclassName, className, object->getName()};
   for (InternedString name : candidates)
   {
      if (isEmpty(name))
         continue;
      InternedString interned = gStringTable->intern(name);
      Con::namespaceByName(current);
      Con::namespaceByName(interned);
      // A refused link leaves current as it was, so the next name is tried under the same parent
      // and mNames holds an unbroken run of linked names.
      if (Con::linkParentByName(current, interned))
      {
         current = interned;
         mNames[mCount++] = current;
      }
   }
   object->setNamespace(Con::namespaceByName(current));
   mLinked = true;
}

void NamespaceChain::unlink()
{
   if (!mLinked)
      return;
   // mNames[i - 1] is the child of mNames[i - 2]. The native name at index 0 has no link of its
   // own, so a count of 1 undoes nothing.
   for (U32 i = mCount; i > 1; i--)
      Con::unlinkParentByName(mNames[i - 2], mNames[i - 1]);
   mCount = 0;
   mLinked = false;
}
