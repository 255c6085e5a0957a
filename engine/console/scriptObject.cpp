// ScriptObject, ScriptGroup and ScriptClass.
#include "console/scriptObject.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"

// Connects script-defined behaviour to native objects. When a ScriptObject or ScriptGroup
// registers, the native base goes first, then the namespace chain is linked from the "class" and
// "superClass" fields, and only then is the script's onAdd called. Removal calls the script's
// onRemove before native teardown. ScriptClass links no namespaces here: its onAdd files the
// object in a group named after its library, creating that group on first use.
IMPLEMENT_CONOBJECT(ScriptObject);
IMPLEMENT_CONOBJECT(ScriptGroup);
IMPLEMENT_CONOBJECT(ScriptClass);

namespace
{
   // Treats a null pointer and a zero-length text alike, so callers need no separate null check.
   bool isEmpty(InternedString text)
   {
      return !text || !*text;
   }

   // Calls a script method with no arguments on the object.
   void callScript(SimObject* object, const char* method)
   {
      // The second slot is an empty string, so argc is 2 even though the script method gets no
      // arguments of its own. The result of the call is dropped.
      const char* argv[2] = {method, ""};
      Con::execute(object, 2, argv);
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
   // Linking has to come before the script call below: an onAdd defined in the class or superclass
   // namespace can be reached only once the chain exists. The names are passed from the native
   // class outwards.
   mNamespaceChain.link(this, "ScriptObject", mSuperClassName, mClassName);
   callScript(this, "onAdd");
   return true;
}

void ScriptObject::onRemove()
{
   // Runs while the namespaces are still linked and the native base has not yet been torn down, so
   // a script onRemove from the class namespace is still found.
   callScript(this, "onRemove");
   // Only the links onAdd made are undone: one it was refused (a class
   // whose namespace has another parent) is not, so nothing complains.
   mNamespaceChain.unlink();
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
   // (A script group does not undo its links when it goes.)
   mNamespaceChain.link(this, "ScriptGroup", mSuperClassName, mClassName);
   // As with ScriptObject, this follows the linking so that an onAdd from the class namespaces can
   // be found.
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
   // Checked before Parent::onAdd, so a missing class group makes registration fail before any
   // base work is done.
   SimGroup* classGroup = Sim::scriptClassGroup();
   if (!classGroup)
   {
      Con::error("ScriptClass::onAdd - No ScriptClassGroup found!");
      return false;
   }
   if (!Parent::onAdd())
      return false;

   // Without a library name the object goes directly into the class group, beside the library
   // groups.
   if (isEmpty(mLibraryName))
   {
      classGroup->addObject(this);
      return true;
   }

   // A member with this internal name that is not a SimGroup gives null from the cast and is
   // treated like a missing library.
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
   // The internal name is what the lookup above searches for. With two objects whose libraryName
   // is "Tools", the first creates the group here and the second finds it and joins it.
   library->setInternalName(mLibraryName);
   classGroup->addObject(library);
   library->addObject(this);
   return true;
}
