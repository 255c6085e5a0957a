// SimObjectRefType: the one console type of fields that refer to another
// object (profiles, datablocks, descriptions, any object). The field's storage
// is a weak reference (SimObjectPtr<T>), so a field whose object was deleted
// reads as none instead of dangling.
//
// What differs between the reference types is data, not code: how the value
// reads (the object's id or its name), what a text that names no object of the
// class does (nothing, a message, or a named fallback object), and the message
// for more than one value. A type is defined in one line:
//
//    header:   DefineConsoleType(TypeAudioProfilePtr)
//    source:   ConsoleRefType(AudioProfilePtr, "AudioProfile", AudioProfile,
//                             SimObjectRefText::datablock("AudioProfile"))
//
// A type whose assignment does more (a counted reference) derives from
// SimObjectRefType<T> and overrides assign.
#pragma once

#include "console/consoleTypes.h"
#include "console/simObject.h"

// How one reference type turns its reference into text and text into it.
struct SimObjectRefText
{
   enum Form : U8
   {
      // Reads the id ("%d"); any text names the object it looks up, or none;
      // more than one value prints "(<type name>) Cannot set multiple args to
      // a single S32.".
      Object,
      // As Object, but reads the object's name (127 characters at most).
      ObjectName,
      // Reads the id ("%u"); exactly one value ("Cannot set multiple args to
      // a single pointer." otherwise, nothing changes); an empty text gives
      // none; a text naming no object of the class gives none and prints
      // "Object '%s' is not a member of the '%s' data block class".
      Datablock,
      // Reads the object's name; a text that names no object of the class, or
      // other than one value, takes the object named fallback (or none).
      NameWithFallback,
   };

   Form form;
   const char* className;      // the class named in messages and to the inspector
   const char* fallback;       // NameWithFallback's object name

   static SimObjectRefText object() { return {Object, nullptr, nullptr}; }
   static SimObjectRefText objectName() { return {ObjectName, nullptr, nullptr}; }
   static SimObjectRefText datablock(const char* className) { return {Datablock, className, nullptr}; }
   static SimObjectRefText nameWithFallback(const char* fallback) { return {NameWithFallback, nullptr, fallback}; }
};

// The untyped part: text conversion and messages.
class SimObjectRefTypeBase : public ConsoleBaseType
{
public:
   SimObjectRefTypeBase(S32 size, S32* idPtr, const char* typeName, const char* scriptName,
                        const SimObjectRefText& text, S32 fixedId);

   void writeText(void* data, S32 argc, const char** argv, const EnumTable* table, U32 flags) override;
   const char* readText(void* data, const EnumTable* table, U32 flags) override;
   const char* scriptTypeName() override { return mScriptName; }
   bool isDatablockType() override { return mText.form == SimObjectRefText::Datablock; }

   // The object the element refers to (null for none).
   virtual SimObject* referenced(void* data) = 0;
   // Points the element at object (already checked with accepts; may be null).
   virtual void assign(void* data, SimObject* object) = 0;
   // True when object is of the class the field refers to.
   virtual bool accepts(SimObject* object) = 0;

private:
   // The object of the class that text names: by name, id or path.
   SimObject* find(const char* text);

   const char* mScriptName;
   SimObjectRefText mText;
};

template <class T, class Ref = SimObjectPtr<T>>
class SimObjectRefType : public SimObjectRefTypeBase
{
public:
   SimObjectRefType(S32* idPtr, const char* typeName, const char* scriptName, const SimObjectRefText& text,
                    S32 fixedId = -1)
      : SimObjectRefTypeBase(S32(sizeof(Ref)), idPtr, typeName, scriptName, text, fixedId)
   {
   }

   SimObject* referenced(void* data) override { return static_cast<Ref*>(data)->get(); }
   void assign(void* data, SimObject* object) override { *static_cast<Ref*>(data) = static_cast<T*>(object); }
   bool accepts(SimObject* object) override { return dynamic_cast<T*>(object) != nullptr; }
};

// Defines the id variable Type<name> and the type's one instance
// gConsoleTypeType<name>Instance: a field of the type holds a
// SimObjectPtr<cType>.
#define ConsoleRefType(name, scriptName, cType, text)                                               \
   S32 Type##name = -1;                                                                              \
   SimObjectRefType<cType> gConsoleTypeType##name##Instance(&Type##name, "Type" #name, scriptName, text);
