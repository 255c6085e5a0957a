// SimObjectRefType: text conversion of object-reference fields.
#include "console/simObjectRefType.h"

#include "console/console.h"
#include "console/simBase.h"
#include "platform/platformString.h"

SimObjectRefTypeBase::SimObjectRefTypeBase(S32 size, S32* idPtr, const char* typeName, const char* scriptName,
                                           const SimObjectRefText& text, S32 fixedId)
   : ConsoleBaseType(size, idPtr, typeName, fixedId), mScriptName(scriptName), mText(text)
{
}

// An object that exists but is of another class counts as not found, so callers cannot tell the
// two cases apart. The null test comes first, which is why accepts is only asked about a real
// object.
SimObject* SimObjectRefTypeBase::find(const char* text)
{
   SimObject* object = Sim::lookupObject(text);
   return object && accepts(object) ? object : nullptr;
}

const char* SimObjectRefTypeBase::readText(void* data, const EnumTable*, U32)
{
   SimObject* object = referenced(data);
   if (!object)
      return "";
   switch (mText.form)
   {
   case SimObjectRefText::Object:
   {
      // Sixteen bytes are enough for any 32-bit id: the longest, -2147483648, takes 11 characters
      // and a terminator.
      char* out = Con::resultBuffer(16);
      strFormat(out, 16, "%d", S32(object->getId()));
      return out;
   }
   case SimObjectRefText::Datablock:
   {
      char* out = Con::resultBuffer(16);
      strFormat(out, 16, "%u", U32(object->getId()));
      return out;
   }
   case SimObjectRefText::ObjectName:
   {
      if (!object->getName())
         return "";
      // This form copies the name and cuts it to 127 characters, while NameWithFallback hands out
      // the name itself at full length.
      char* out = Con::resultBuffer(128);
      strFormat(out, 128, "%s", object->getName());
      return out;
   }
   case SimObjectRefText::NameWithFallback:
      return object->getName() ? object->getName() : "";
   }
   return "";
}

void SimObjectRefTypeBase::writeText(void* data, S32 argc, const char** argv, const EnumTable*, U32)
{
   switch (mText.form)
   {
   case SimObjectRefText::Object:
   case SimObjectRefText::ObjectName:
      // A text that finds nothing clears the reference without a message; several values leave it
      // unchanged.
      if (argc == 1)
         assign(data, find(argv[0]));
      else
         Con::print("(%s) Cannot set multiple args to a single S32.", getTypeName());
      return;
   case SimObjectRefText::Datablock:
   {
      if (argc != 1)
      {
         Con::print("Cannot set multiple args to a single pointer.");
         return;
      }
      // Clearing the field is handled before the lookup, so an empty text does not print the
      // message about the class.
      if (!argv[0] || !*argv[0])
      {
         assign(data, nullptr);
         return;
      }
      SimObject* object = find(argv[0]);
      // The assignment comes before the test, so a failed lookup also drops the previous
      // reference.
      assign(data, object);
      if (!object)
         Con::print("Object '%s' is not a member of the '%s' data block class", argv[0], mText.className);
      return;
   }
   case SimObjectRefText::NameWithFallback:
   {
      // Several values are treated like a failed lookup. The fallback passes through find too, so
      // a fallback that is missing or of another class leaves the field with none.
      SimObject* object = argc == 1 ? find(argv[0]) : nullptr;
      if (!object && mText.fallback)
         object = find(mText.fallback);
      assign(data, object);
      return;
   }
   }
}
