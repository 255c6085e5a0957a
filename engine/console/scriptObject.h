// Objects whose behaviour scripts define. ScriptObject and ScriptGroup take
// the fields "class" and "superClass", which put script namespaces between the
// object's own name and its native class; both call the script methods onAdd
// and onRemove on themselves. ScriptClass records a script class library and
// files itself under "ScriptClassGroup", in one group per library.
#pragma once

#include "console/namespaceChain.h"
#include "console/simSet.h"

class ScriptObject : public SimObject
{
   typedef SimObject Parent;

public:
   ScriptObject();

   static void registerFields();
   DECLARE_CONOBJECT(ScriptObject);

   bool onAdd() override;
   void onRemove() override;

   InternedString getClassNamespace() const { return mClassName; }
   InternedString getSuperClassNamespace() const { return mSuperClassName; }

private:
   InternedString mClassName;
   InternedString mSuperClassName;
   NamespaceChain mNamespaceChain;
};

class ScriptGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   ScriptGroup();

   static void registerFields();
   DECLARE_CONOBJECT(ScriptGroup);

   bool onAdd() override;
   void onRemove() override;

private:
   InternedString mClassName;
   InternedString mSuperClassName;
   NamespaceChain mNamespaceChain;
};

class ScriptClass : public SimObject
{
   typedef SimObject Parent;

public:
   ScriptClass();

   static void registerFields();
   DECLARE_CONOBJECT(ScriptClass);

   bool onAdd() override;

   InternedString getLibraryName() const { return mLibraryName; }
   InternedString getScriptClassName() const { return mClassName; }

private:
   InternedString mLibraryName;
   InternedString mClassName;
};
