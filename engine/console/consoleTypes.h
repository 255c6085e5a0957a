// Console types: each turns C data of one kind into text and text into that
// data. Persistent fields and bound variables name a type by its id; the
// object system, the variable table and the inspector convert values only
// through these types.
#pragma once

#include "platform/types.h"

// Name/value pairs of an enumeration field.
struct EnumTable
{
   struct Enums
   {
      S32 index;
      const char* label;
   };
   S32 size;
   const Enums* table;
};

class ConsoleBaseType
{
public:
   // Takes the next free id (or fixedId when given), stores it through
   // idPtr and puts the type at the head of the list of all types.
   ConsoleBaseType(S32 size, S32* idPtr, const char* typeName, S32 fixedId = -1);
   virtual ~ConsoleBaseType() = default;

   // Stores text (argc values) into the data of one element.
   virtual void writeText(void* data, S32 argc, const char** argv, const EnumTable* table, U32 flags) = 0;
   // The element as text (the caller's result space or a stored pointer).
   virtual const char* readText(void* data, const EnumTable* table, U32 flags) = 0;
   // The short name shown to scripts and documentation.
   virtual const char* scriptTypeName() = 0;
   virtual bool isDatablockType() { return false; }
   // Readies a value text before it is stored in a field.
   virtual const char* prepareText(const char* text, char* buffer, U32 size);

   S32 getTypeId() const { return mTypeId; }
   S32 getTypeSize() const { return mTypeSize; }
   const char* getTypeName() const { return mTypeName; }
   const char* getInspectorClassName() const { return mInspectorClassName; }
   void setInspectorClassName(const char* name) { mInspectorClassName = name; }
   ConsoleBaseType* getListNext() const { return mListNext; }

   static ConsoleBaseType* getListHead();
   // Builds the id table (console start-up).
   static void initTable();
   // The type of that id; null for an unknown id.
   static ConsoleBaseType* typeById(S32 id);
   static S32 getTypeCount();

   ConsoleBaseType(const ConsoleBaseType&) = delete;
   ConsoleBaseType& operator=(const ConsoleBaseType&) = delete;

private:
   ConsoleBaseType* mListNext;
   S32 mTypeId;
   S32 mTypeSize;
   const char* mTypeName;
   const char* mInspectorClassName = nullptr;
};

// Ids of the basic types (fixed, 0 to 15); every other type counts on from 16.
extern S32 TypeString;
extern S32 TypeCaseString;
extern S32 TypeFilename;
extern S32 TypeS8;
extern S32 TypeS32;
extern S32 TypeS32Vector;
extern S32 TypeF32;
extern S32 TypeF32Vector;
extern S32 TypeBool;
extern S32 TypeBoolVector;
extern S32 TypeEnum;
extern S32 TypeFlag;
extern S32 TypeColorF;
extern S32 TypeColorI;
extern S32 TypeSimObjectPtr;
extern S32 TypeSimObjectName;

// Defining a console type in another subsystem:
//
//    header:   DefineConsoleType(TypePoint2F)
//    source:   ConsoleType(Point2F, "Point2F", Point2F)
//              ConsoleGetType(Point2F) { ... return text; }
//              ConsoleSetType(Point2F) { ... }
//
// ConsoleType(name, scriptName, cType) defines the id variable Type<name>
// and the class ConsoleTypeType<name> with one static instance; the element
// size is sizeof(cType). ConsolePreparedType also declares prepareText,
// defined with ConsolePrepType(name). Fields that refer to other objects use
// ConsoleRefType (console/simObjectRefType.h).
#define DefineConsoleType(typeVar) extern S32 typeVar;

#define V_CONSOLE_TYPE_CLASS(name, scriptName, cType, extraMembers)                                 \
   S32 Type##name = -1;                                                                              \
   class ConsoleTypeType##name : public ConsoleBaseType                                              \
   {                                                                                                 \
   public:                                                                                           \
      ConsoleTypeType##name() : ConsoleBaseType(S32(sizeof(cType)), &Type##name, "Type" #name) {}   \
      void writeText(void* data, S32 argc, const char** argv, const EnumTable* table,               \
                     U32 flags) override;                                                           \
      const char* readText(void* data, const EnumTable* table, U32 flags) override;                 \
      const char* scriptTypeName() override { return scriptName; }                                  \
      extraMembers                                                                                  \
   };                                                                                                \
   static ConsoleTypeType##name gConsoleTypeType##name##Instance;

#define ConsoleType(name, scriptName, cType) V_CONSOLE_TYPE_CLASS(name, scriptName, cType, )
#define ConsolePreparedType(name, scriptName, cType)                                                \
   V_CONSOLE_TYPE_CLASS(name, scriptName, cType,                                                    \
                        const char* prepareText(const char* text, char* buffer, U32 size) override;)

#define ConsoleGetType(name)                                                                        \
   const char* ConsoleTypeType##name::readText(void* data, [[maybe_unused]] const EnumTable* table, \
                                               [[maybe_unused]] U32 flags)
#define ConsoleSetType(name)                                                                        \
   void ConsoleTypeType##name::writeText(void* data, [[maybe_unused]] S32 argc,                     \
                                         [[maybe_unused]] const char** argv,                        \
                                         [[maybe_unused]] const EnumTable* table,                   \
                                         [[maybe_unused]] U32 flags)
#define ConsolePrepType(name)                                                                       \
   const char* ConsoleTypeType##name::prepareText(const char* text, char* buffer, U32 size)
