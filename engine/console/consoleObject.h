// Class representatives and persistent fields.
//
// Every script-visible class derives from ConsoleObject and has exactly one
// class representative: a static object that knows the class's name, its
// parent class, its namespace, its persistent fields and (for classes sent
// over the network) its class ids. Scripts create objects by class name through
// it, the network layer by class id.
//
// Declaring a class:
//
//    class MyThing : public SimObject
//    {
//       typedef SimObject Parent;
//    public:
//       S32 mCount;
//       static void registerFields();
//       DECLARE_CONOBJECT(MyThing);
//    };
//
//    IMPLEMENT_CONOBJECT(MyThing);     // in the .cpp
//    void MyThing::registerFields()
//    {
//       Parent::registerFields();
//       declareField("count", TypeS32, Offset(mCount, MyThing), "How many.");
//    }
//
// The representative is a static object: it links itself into the global list
// before the program's main entry, from whatever translation unit defines it.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

#include <cstddef>

class AbstractClassRep;
class ConsoleObject;
class Namespace;
class SimObject;
struct EnumTable;

// Byte offset of a member within its class, for field declarations. Works for
// classes with virtual functions (single, non-virtual inheritance).
#define Offset(field, className)                                                                   \
   ([]() {                                                                                         \
      _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")      \
      return U32(offsetof(className, field));                                                      \
      _Pragma("GCC diagnostic pop")                                                                \
   }())

// Set callback of a field: asked before a value is stored; false refuses the
// value (the callback may have stored it itself).
typedef bool (*FieldSetCallback)(ConsoleObject* object, const char* text);
// Get callback of a field: may replace the text read from the field.
typedef const char* (*FieldGetCallback)(ConsoleObject* object, const char* text);

// Checks (and may correct) a field's storage after a write by name.
class TypeValidator
{
public:
   virtual ~TypeValidator() = default;
   virtual void validateType(SimObject* object, void* storage) = 0;
};

// One persistent field of a class (or a group marker).
struct FieldRecord
{
   // Special values of type.
   enum
   {
      DeprecatedFieldType = -1,
      EndGroupFieldType = -2,
      StartGroupFieldType = -3,
   };

   InternedString name = nullptr;
   InternedString groupName = nullptr;       // group markers only
   InternedString documentation = nullptr;   // none when null
   bool groupExpand = false;
   S32 type = 0;                             // console type id, or one of the values above
   U32 offset = 0;                           // storage offset from the start of the object
   S32 elementCount = 1;
   const EnumTable* enumTable = nullptr;
   U32 flags = 0;
   TypeValidator* validator = nullptr;
   FieldSetCallback setCallback = nullptr;
   FieldGetCallback getCallback = nullptr;

   bool isGroupMarker() const { return type == StartGroupFieldType || type == EndGroupFieldType; }
   bool isDeprecated() const { return type == DeprecatedFieldType; }
   // True for records that hold a value (not markers, not deprecated).
   bool hasStorage() const { return type >= 0; }
};

class AbstractClassRep
{
public:
   typedef Vector<FieldRecord> FieldList;

   enum RepClassType
   {
      NotNetClass = -1,
      NetClassTypeObject = 0,
      NetClassTypeDataBlock = 1,
      NetClassTypeEvent = 2,
      NetClassTypesCount = 3,
   };

   enum
   {
      NetClassGroupsCount = 4,
      NetClassGroupGameMask = 1,
   };

   // Fills the record and enlists it at the head of the global list. parent
   // is the address of the parent class's representative (or null); it is
   // only stored here, so it may belong to a representative not yet built.
   AbstractClassRep(const char* className, S32 netGroupMask, S32 classType, S32 eventDirection,
                    AbstractClassRep* parent);
   virtual ~AbstractClassRep();

   // A new instance of the class, not yet registered.
   virtual ConsoleObject* create() const = 0;

   const char* getClassName() const { return mClassName; }
   AbstractClassRep* getParentClass() const { return mParent; }
   Namespace* getNameSpace() const { return mNamespace; }
   const FieldList& getFieldList() const { return mFieldList; }
   S32 getClassId(U32 group) const { return group < NetClassGroupsCount ? mClassId[group] : -1; }
   S32 getClassType() const { return mClassType; }
   S32 getNetGroupMask() const { return mNetGroupMask; }
   S32 getNetEventDirection() const { return mNetEventDir; }
   AbstractClassRep* getNextClass() const { return mNextClass; }

   // The field of this class's own list with that interned name, or null.
   const FieldRecord* fieldByName(InternedString name) const;
   // True when this class is other or derives from it.
   bool isClass(const AbstractClassRep* other) const;

   // ---- the global list
   static AbstractClassRep* getClassList() { return smClassList; }
   // The representative with that class name (case-sensitive), or null.
   static AbstractClassRep* findClassRep(const char* className);
   // A new unregistered object of the named class (case-sensitive), or null.
   static ConsoleObject* instantiate(const char* className);
   // A new object of the class with that id in a net class group, or null.
   static ConsoleObject* instantiateById(U32 group, U32 classType, U32 classId);
   // Links namespaces, builds field lists and assigns class ids. Once, at
   // console start-up, after the console types.
   static void initializeAll();
   static bool isInitialized() { return smInitialized; }

   static U32 getNetClassCount(U32 group, U32 classType);
   static U32 getNetClassBitSize(U32 group, U32 classType);

   // The list of fields being built by the class being initialised.
   static FieldList& buildingFieldList();

   AbstractClassRep(const AbstractClassRep&) = delete;
   AbstractClassRep& operator=(const AbstractClassRep&) = delete;

protected:
   // Links the namespace to the parent's, registers fields, runs the console
   // set-up hook.
   virtual void init() = 0;
   void linkToParentNamespace();

   S32 mNetGroupMask;
   S32 mClassType;
   S32 mNetEventDir;
   S32 mClassId[NetClassGroupsCount];
   const char* mClassName;
   AbstractClassRep* mNextClass;
   AbstractClassRep* mParent;
   Namespace* mNamespace;
   FieldList mFieldList;

private:
   static AbstractClassRep* smClassList;
   static bool smInitialized;
};

// The representative of one class T. T provides a default constructor and the
// static functions registerFields() and consoleSetup() (both inherited from
// ConsoleObject when the class has nothing of its own to add).
template <class T>
class ConcreteClassRep : public AbstractClassRep
{
public:
   ConcreteClassRep(const char* className, S32 netGroupMask, S32 classType, S32 eventDirection,
                    AbstractClassRep* parent)
      : AbstractClassRep(className, netGroupMask, classType, eventDirection, parent)
   {
   }

   ConsoleObject* create() const override;

protected:
   void init() override
   {
      linkToParentNamespace();
      T::registerFields();
      T::consoleSetup();
   }
};

// The root of every script-visible class.
class ConsoleObject
{
public:
   ConsoleObject() = default;
   virtual ~ConsoleObject() = default;

   // The representative of the object's class; none for ConsoleObject itself.
   virtual AbstractClassRep* classRep() const { return nullptr; }
   // Destroys and frees the object.
   void deleteSelf() { delete this; }

   static AbstractClassRep* staticRep() { return nullptr; }
   static void registerFields() {}
   static void consoleSetup() {}

   // The field of the object's class with that interned name, or null.
   const FieldRecord* findField(InternedString name) const;
   const AbstractClassRep::FieldList& getFieldList() const;
   const char* getClassName() const;

   // ---- field declaration, called only from a class's registerFields()
   static void declareField(const char* name, S32 type, U32 offset, S32 elementCount,
                            const EnumTable* enumTable, const char* documentation = nullptr);
   static void declareField(const char* name, S32 type, U32 offset,
                            const char* documentation = nullptr);
   static void declareProtectedField(const char* name, S32 type, U32 offset,
                                     FieldSetCallback setCallback, FieldGetCallback getCallback,
                                     S32 elementCount, const EnumTable* enumTable,
                                     const char* documentation = nullptr);
   static void declareProtectedField(const char* name, S32 type, U32 offset,
                                     FieldSetCallback setCallback, FieldGetCallback getCallback,
                                     const char* documentation = nullptr);
   static void declareDeprecatedField(const char* name);
   static void beginFieldGroup(const char* groupName, const char* documentation = nullptr);
   static void endFieldGroup(const char* groupName);

   // The callbacks of unprotected fields.
   static bool defaultProtectedSetFn(ConsoleObject* object, const char* text);
   static const char* defaultProtectedGetFn(ConsoleObject* object, const char* text);

   ConsoleObject(const ConsoleObject&) = delete;
   ConsoleObject& operator=(const ConsoleObject&) = delete;
};

template <class T>
ConsoleObject* ConcreteClassRep<T>::create() const
{
   return new (__FILE__, U32(__LINE__)) T;
}

// In the class body. The class must have "typedef Base Parent;".
#define DECLARE_CONOBJECT(className)                                                               \
public:                                                                                            \
   static ConcreteClassRep<className> dynClassRep;                                                 \
   static AbstractClassRep* staticRep() { return &dynClassRep; }                                   \
   static AbstractClassRep* parentStaticRep() { return Parent::staticRep(); }                      \
   AbstractClassRep* classRep() const override { return &className::dynClassRep; }

// In the class's .cpp: a class that never travels over the network.
#define IMPLEMENT_CONOBJECT(className)                                                             \
   ConcreteClassRep<className> className::dynClassRep(#className, 0, AbstractClassRep::NotNetClass, \
                                                      0, className::parentStaticRep())

// A network object class (net class group 0).
#define IMPLEMENT_CO_NETOBJECT(className)                                                          \
   ConcreteClassRep<className> className::dynClassRep(                                             \
      #className, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject, 0, \
      className::parentStaticRep())

// A datablock class (net class group 0).
#define IMPLEMENT_CO_DATABLOCK(className)                                                          \
   ConcreteClassRep<className> className::dynClassRep(                                             \
      #className, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock, \
      0, className::parentStaticRep())

// A network event class (net class group 0) with its direction.
#define IMPLEMENT_CO_NETEVENT(className, direction)                                                \
   ConcreteClassRep<className> className::dynClassRep(                                             \
      #className, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeEvent,    \
      (direction), className::parentStaticRep())
