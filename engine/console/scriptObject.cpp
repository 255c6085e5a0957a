// ScriptObject, ScriptGroup and ScriptClass.
#include "console/scriptObject.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"

IMPLEMENT_CONOBJECT(ScriptObject);
IMPLEMENT_CONOBJECT(ScriptGroup);
IMPLEMENT_CONOBJECT(ScriptClass);

namespace
{
   bool isEmpty(InternedString text)
   {
      return !text || !*text;
   }

   // Calls a script method with no arguments on the object.
   void callScript(SimObject* object, const char* method)
   {
      const char* argv[2] = {method, ""};
      Con::execute(object, 2, argv);
   }

   // Makes child's namespace a child of parent's, creating either namespace
   // when it does not exist yet.
   bool linkByName(const char* parent, const char* child)
   {
      Con::namespaceByName(gStringTable->intern(parent));
      Con::namespaceByName(gStringTable->intern(child));
      return Con::linkParentByName(parent, child);
   }

   // Puts superclass, class and object name between the native class's
   // namespace (head) and the object; returns the namespace the object uses.
   Namespace* linkClassChain(const char* head, InternedString superClass, InternedString className,
                             InternedString objectName)
   {
      if (!isEmpty(superClass) && linkByName(head, superClass))
         head = superClass;
      if (!isEmpty(className) && linkByName(head, className))
         head = className;
      if (!isEmpty(objectName) && linkByName(head, objectName))
         head = objectName;
      return Con::namespaceByName(gStringTable->intern(head));
   }
}

// ---------------------------------------------------------------------------
// ScriptObject

ScriptObject::ScriptObject() : mClassName(gStringTable->intern("")), mSuperClassName(gStringTable->intern(""))
{
}

void ScriptObject::registerFields()
{
   beginFieldGroup("Classes", "Script objects have the ability to inherit and have class information.");
   declareField("class", TypeString, Offset(mClassName, ScriptObject), "Class of object.");
   declareField("superClass", TypeString, Offset(mSuperClassName, ScriptObject), "Superclass of object.");
   endFieldGroup("Classes");
}

bool ScriptObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   setNamespace(linkClassChain("ScriptObject", mSuperClassName, mClassName, getName()));
   callScript(this, "onAdd");
   return true;
}

void ScriptObject::onRemove()
{
   callScript(this, "onRemove");

   // Undo the links of onAdd, from the object's end of the chain upward:
   // start at the first non-empty of object name (0), class (1) and
   // superclass (2); unlink each name above the start from the current child.
   InternedString names[3] = {getName(), mClassName, mSuperClassName};
   S32 start = 0;
   while (start < 3 && isEmpty(names[start]))
      start++;
   if (start < 3)
   {
      InternedString child = names[start];
      for (S32 i = start + 1; i < 3; i++)
         if (!isEmpty(names[i]) && Con::unlinkParentByName(names[i], child))
            child = names[i];
      Con::unlinkParentByName(getClassName(), child);
   }

   Parent::onRemove();
}

// ---------------------------------------------------------------------------
// ScriptGroup

ScriptGroup::ScriptGroup() : mClassName(gStringTable->intern("")), mSuperClassName(gStringTable->intern(""))
{
}

void ScriptGroup::registerFields()
{
   beginFieldGroup("Classes");
   declareField("class", TypeString, Offset(mClassName, ScriptGroup));
   declareField("superClass", TypeString, Offset(mSuperClassName, ScriptGroup));
   endFieldGroup("Classes");
}

bool ScriptGroup::onAdd()
{
   if (!Parent::onAdd())
      return false;
   setNamespace(linkClassChain("ScriptGroup", mSuperClassName, mClassName, getName()));
   callScript(this, "onAdd");
   return true;
}

void ScriptGroup::onRemove()
{
   callScript(this, "onRemove");
   Parent::onRemove();
}

// ---------------------------------------------------------------------------
// ScriptClass

ScriptClass::ScriptClass() : mLibraryName(gStringTable->intern("")), mClassName(gStringTable->intern(""))
{
}

void ScriptClass::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("ClassLibrary",
                   "Script objects have the ability to inherit and have class information.");
   declareField("libraryName", TypeString, Offset(mLibraryName, ScriptClass),
                "Class Library This Belongs to.");
   declareField("className", TypeString, Offset(mClassName, ScriptClass),
                "Script Class Namespace this object defines.");
   endFieldGroup("ClassLibrary");
}

bool ScriptClass::onAdd()
{
   SimGroup* classGroup = Sim::scriptClassGroup();
   if (!classGroup)
   {
      Con::error("ScriptClass::onAdd - No ScriptClassGroup found!");
      return false;
   }
   if (!Parent::onAdd())
      return false;

   if (isEmpty(mLibraryName))
   {
      classGroup->addObject(this);
      return true;
   }

   SimGroup* library = dynamic_cast<SimGroup*>(classGroup->findByInternalName(mLibraryName, false));
   if (library)
   {
      library->addObject(this);
      return true;
   }

   library = V_NEW SimGroup;
   if (!library->addToSim())
   {
      Con::error("ScriptClass::onAdd - Unable to create non-existent Script ClassLibrary %s!",
                 mLibraryName);
      library->dispose();
      return false;
   }
   library->setInternalName(mLibraryName);
   classGroup->addObject(library);
   library->addObject(this);
   return true;
}
