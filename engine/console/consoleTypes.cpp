/*
 * Turns the basic kinds of C data into script text and back, and keeps the registry through which
 * a type is found by its id. Types link themselves into one list as they are constructed;
 * initTable then lays that list out as an array indexed by id, and typeById uses the array once it
 * exists and walks the list before that. Reading gives a stored pointer, a literal or text made in
 * Con::resultBuffer. Writing takes argc texts: for lists and colours, one text may hold all the
 * elements, or several texts give one element apiece. String fields hold pointers from
 * gStringTable, not the caller's text.
 */
#include "console/consoleTypes.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "console/simObjectRefType.h"
#include "core/color.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// ---------------------------------------------------------------------------
// The type list and id table

namespace
{
   // Constant-initialised, so types constructed before this file's dynamic
   // initialisation still find a valid list.
   ConsoleBaseType* gTypeListHead = nullptr;
   S32 gNextTypeId = 16;   // 0 to 15 are the basic types below
   // Starts at -1 so that the first type made, even one with id 0, raises it. It sizes the table
   // in initTable.
   S32 gHighestTypeId = -1;
   // Null until initTable has run, which is how typeById knows to walk the list instead.
   ConsoleBaseType** gTypeTable = nullptr;
   S32 gTypeTableSize = 0;
}

ConsoleBaseType::ConsoleBaseType(S32 size, S32* idPtr, const char* typeName, S32 fixedId)
{
   mTypeSize = size;
   // The pointer is kept, not the text, so the name must outlive the type; the macros pass
   // literals.
   mTypeName = typeName;
   // A fixed id does not advance the counter, so the counted ids start at 16 however many basic
   // types were made before. Fixed ids must be unique, because the table has one slot per id.
   mTypeId = fixedId >= 0 ? fixedId : gNextTypeId++;
   if (mTypeId > gHighestTypeId)
      gHighestTypeId = mTypeId;
   if (idPtr)
      *idPtr = mTypeId;
   mListNext = gTypeListHead;
   gTypeListHead = this;
}

// The default hands back the text itself and leaves the buffer untouched, so a caller must use the
// returned pointer and not assume that the buffer was filled.
const char* ConsoleBaseType::prepareText(const char* text, char*, U32)
{
   return text;
}

ConsoleBaseType* ConsoleBaseType::getListHead()
{
   return gTypeListHead;
}

void ConsoleBaseType::initTable()
{
   // Frees the earlier table, so a second call rebuilds it from the list as it then stands.
   if (gTypeTable)
      V_FREE(gTypeTable);
   // With 15 as the highest id this gives 17 slots, 0 to 16: one for each id and an empty one
   // after the last.
   gTypeTableSize = gHighestTypeId + 2;
   gTypeTable = static_cast<ConsoleBaseType**>(V_ALLOC(sizeof(ConsoleBaseType*) * gTypeTableSize));
   // Slots that no type claims must read as null, since typeById returns them unchecked.
   memFill(gTypeTable, 0, sizeof(ConsoleBaseType*) * gTypeTableSize);
   for (ConsoleBaseType* t = gTypeListHead; t; t = t->mListNext)
      gTypeTable[t->mTypeId] = t;
}

ConsoleBaseType* ConsoleBaseType::typeById(S32 id)
{
   if (id < 0)
      return nullptr;
   if (gTypeTable && id < gTypeTableSize)
      return gTypeTable[id];
   // Before the table is built (variables bound early at start-up).
   for (ConsoleBaseType* t = gTypeListHead; t; t = t->mListNext)
      if (t->mTypeId == id)
         return t;
   return nullptr;
}

S32 ConsoleBaseType::getTypeCount()
{
   // Counted from the list, not the table, so the answer is also right before initTable has run.
   S32 count = 0;
   for (ConsoleBaseType* t = gTypeListHead; t; t = t->mListNext)
      count++;
   return count;
}

// ---------------------------------------------------------------------------
// The basic types, with fixed ids 0 to 15.

#define V_BASIC_TYPE(name, scriptName, cType, fixedId, extraMembers)                                \
   S32 Type##name = -1;                                                                              \
   class ConsoleTypeType##name : public ConsoleBaseType                                              \
   {                                                                                                 \
   public:                                                                                           \
      ConsoleTypeType##name()                                                                        \
         : ConsoleBaseType(S32(sizeof(cType)), &Type##name, "Type" #name, fixedId)                  \
      {                                                                                              \
      }                                                                                              \
      void writeText(void* data, S32 argc, const char** argv, const EnumTable* table,               \
                     U32 flags) override;                                                           \
      const char* readText(void* data, const EnumTable* table, U32 flags) override;                 \
      const char* scriptTypeName() override { return scriptName; }                                  \
      extraMembers                                                                                  \
   };                                                                                                \
   static ConsoleTypeType##name gConsoleTypeType##name##Instance;

// Each line defines the id variable, the class and its one static instance; the bodies follow
// further down. An id variable holds -1 until its instance is constructed, so static initialisers
// elsewhere must not count on it. S8 is stored as a U8 and so holds 0 to 255.
V_BASIC_TYPE(String, "string", const char*, 0, )
V_BASIC_TYPE(CaseString, "caseString", const char*, 1, )
V_BASIC_TYPE(Filename, "filename", const char*, 2,
             const char* prepareText(const char* text, char* buffer, U32 size) override;)
V_BASIC_TYPE(S8, "char", U8, 3, )
V_BASIC_TYPE(S32, "int", S32, 4, )
V_BASIC_TYPE(S32Vector, "intList", Vector<S32>, 5, )
V_BASIC_TYPE(F32, "float", F32, 6, )
V_BASIC_TYPE(F32Vector, "floatList", Vector<F32>, 7, )
V_BASIC_TYPE(Bool, "bool", bool, 8, )
V_BASIC_TYPE(BoolVector, "boolList", Vector<bool>, 9, )
V_BASIC_TYPE(Enum, "enumval", S32, 10, )
V_BASIC_TYPE(Flag, "flag", S32, 11, )
V_BASIC_TYPE(ColorF, "ColorF", ColorF, 12, )
V_BASIC_TYPE(ColorI, "ColorI", ColorI, 13, )

// The numbers the basic types hold (the types above are made first).
static const bool gBasicTypeKinds = [] {
   for (S32 id : {TypeS8, TypeS32, TypeS32Vector, TypeColorI})
      ScriptNumbers::setTypeKind(id, ScriptNumbers::Integers);
   for (S32 id : {TypeF32, TypeF32Vector, TypeColorF})
      ScriptNumbers::setTypeKind(id, ScriptNumbers::Floats);
   // The value itself means nothing: initialising a static from this lambda is what makes the
   // calls run at start-up.
   return true;
}();

// The object references: a field holds a SimObjectPtr<SimObject>.
S32 TypeSimObjectPtr = -1;
S32 TypeSimObjectName = -1;
static SimObjectRefType<SimObject> gConsoleTypeTypeSimObjectPtrInstance(
   &TypeSimObjectPtr, "TypeSimObjectPtr", "SimObjectPtr", SimObjectRefText::object(), 14);
// Same field data as TypeSimObjectPtr; the two differ in their id and in the SimObjectRefText that
// decides how a reference is written as text.
static SimObjectRefType<SimObject> gConsoleTypeTypeSimObjectNameInstance(
   &TypeSimObjectName, "TypeSimObjectName", "SimObjectPtr", SimObjectRefText::objectName(), 15);

// ---- strings

ConsoleGetType(String)
{
   // Returns the stored pointer without copying it, so a null field gives null, not "".
   return *static_cast<const char**>(data);
}

ConsoleSetType(String)
{
   // Any count other than one prints a message and leaves the field as it was; the other
   // single-value number and string setters do the same.
   if (argc == 1)
      *static_cast<const char**>(data) = gStringTable->intern(argv[0]);
   else
      Con::print("(TypeString) Cannot set multiple args to a single string.");
}

ConsoleGetType(CaseString)
{
   return *static_cast<const char**>(data);
}

ConsoleSetType(CaseString)
{
   if (argc == 1)
      *static_cast<const char**>(data) = gStringTable->intern(argv[0], true);
   else
      Con::print("(TypeCaseString) Cannot set multiple args to a single string.");
}

ConsoleGetType(Filename)
{
   return *static_cast<const char**>(data);
}

ConsoleSetType(Filename)
{
   if (argc != 1)
   {
      Con::print("(TypeFilename) Cannot set multiple args to a single filename.");
      return;
   }
   // The expanded path lives in this local buffer, so the field must get the interned pointer and
   // never the buffer's address. If the expansion fails, the field keeps its old value.
   char buffer[1024];
   if (Con::expandScriptPath(buffer, sizeof(buffer), argv[0]))
      *static_cast<const char**>(data) = gStringTable->intern(buffer);
   else
      Con::warn("(TypeFilename) illegal filename detected: %s", argv[0]);
}

// Unlike the setter, a failed expansion still yields a value here: the text as it was given, after
// a warning.
ConsolePrepType(Filename)
{
   if (Con::expandScriptPath(buffer, size, text))
      return buffer;
   Con::warn("(TypeFilename) illegal filename detected: %s", text);
   return text;
}

// ---- numbers

ConsoleGetType(S8)
{
   char* out = Con::resultBuffer(256);
   strFormat(out, 256, "%d", S32(*static_cast<U8*>(data)));
   return out;
}

ConsoleSetType(S8)
{
   // Keeps the low byte, wrapping rather than clamping: 300 is stored as 44 and -1 as 255.
   if (argc == 1)
      *static_cast<U8*>(data) = U8(strToInt(argv[0]) & 0xFF);
   else
      Con::print("(TypeU8) Cannot set multiple args to a single S32.");
}

ConsoleGetType(S32)
{
   char* out = Con::resultBuffer(256);
   strFormat(out, 256, "%d", *static_cast<S32*>(data));
   return out;
}

ConsoleSetType(S32)
{
   if (argc == 1)
      *static_cast<S32*>(data) = strToInt(argv[0]);
   else
      Con::print("(TypeS32) Cannot set multiple args to a single S32.");
}

ConsoleGetType(F32)
{
   char* out = Con::resultBuffer(256);
   // "%g" keeps six significant digits, so 1234567 is written as "1.23457e+06" and does not read
   // back as the same number.
   strFormat(out, 256, "%g", F64(*static_cast<F32*>(data)));
   return out;
}

ConsoleSetType(F32)
{
   if (argc == 1)
      *static_cast<F32*>(data) = strToFloat(argv[0]);
   else
      Con::print("(TypeF32) Cannot set multiple args to a single F32.");
}

ConsoleGetType(Bool)
{
   // Looks at the raw byte, so any non-zero value reads as "1".
   return *static_cast<U8*>(data) ? "1" : "0";
}

ConsoleSetType(Bool)
{
   if (argc == 1)
      *static_cast<bool*>(data) = strToBool(argv[0]);
   else
      Con::print("(TypeBool) Cannot set multiple args to a single bool.");
}

// ---- lists

namespace
{
   // Reads numbers from one text: a number, then on after the next space,
   // until no number can be read or no space is left.
   template <class T, class Read>
   void readNumberList(Vector<T>& list, const char* text, Read read)
   {
      // "1 2 x 4" gives 1 and 2: after each number p moves just past the next space, and the read
      // fails at x, which ends the list. What follows a number up to the space is skipped, so
      // "5abc 6" gives 5 and 6.
      const char* p = text;
      while (*p)
      {
         T value;
         if (!read(p, value))
            break;
         list.push_back(value);
         p = std::strchr(p, ' ');
         if (!p)
            break;
         p++;
      }
   }

   // The number at p (after blanks) as the door reads it: the value of
   // "1.2e+06", not its leading digit.
   bool readIntAt(const char* p, S32& out)
   {
      // strtod only tells whether a number starts here (end stays at p when none does); the value
      // itself comes from strToInt.
      char* end = nullptr;
      std::strtod(p, &end);
      if (end == p)
         return false;
      out = strToInt(p);
      return true;
   }

   bool readFloatAt(const char* p, F32& out)
   {
      // sscanf returns 0 or EOF when there is no number, hence the test for exactly 1.
      return std::sscanf(p, "%g", &out) == 1;
   }

   // Formats every element with the given format and a space, dropping the
   // last space.
   template <class T, class Fmt>
   const char* formatList(const Vector<T>& list, U32 perElement, Fmt fmt)
   {
      // perElement must cover the longest element with its space: "-2147483648 " takes 12
      // characters, within the 15 the callers pass. Three elements get 3 * 15 + 16 = 61 bytes.
      U32 size = list.size() * perElement + 16;
      char* out = Con::resultBuffer(size);
      U32 used = 0;
      out[0] = 0;
      for (U32 i = 0; i < list.size() && used + 1 < size; i++)
         used += U32(fmt(out + used, size - used, list[i]));
      // Keeps the index below inside the buffer should fmt report more characters than it had room
      // for.
      if (used > size - 1)
         used = size - 1;
      if (used > 0 && out[used - 1] == ' ')
         out[used - 1] = 0;
      return out;
   }
}

ConsoleGetType(S32Vector)
{
   return formatList(*static_cast<Vector<S32>*>(data), 15,
                     [](char* dst, U32 room, S32 v) { return strFormat(dst, room, "%d ", v); });
}

ConsoleSetType(S32Vector)
{
   Vector<S32>& list = *static_cast<Vector<S32>*>(data);
   // Cleared before anything is parsed, so a text without numbers leaves an empty list, not the
   // old one. The other list setters do likewise.
   list.clear();
   if (argc == 1)
      readNumberList(list, argv[0], readIntAt);
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list.push_back(strToInt(argv[i]));
   else
      Con::print("Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\"");
}

ConsoleGetType(F32Vector)
{
   return formatList(*static_cast<Vector<F32>*>(data), 15,
                     [](char* dst, U32 room, F32 v) { return strFormat(dst, room, "%g ", F64(v)); });
}

ConsoleSetType(F32Vector)
{
   Vector<F32>& list = *static_cast<Vector<F32>*>(data);
   list.clear();
   if (argc == 1)
      readNumberList(list, argv[0], readFloatAt);
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list.push_back(strToFloat(argv[i]));
   else
      Con::print("Vector<F32> must be set as { a, b, c, ... } or \"a b c ...\"");
}

ConsoleGetType(BoolVector)
{
   // Each element needs two bytes ("1 "); the buffer is sized for the list
   // rather than a fixed 1024 bytes so a long list is not cut off mid-write.
   const Vector<bool>& list = *static_cast<Vector<bool>*>(data);
   // Three elements need 22 bytes and get the minimum of 1024; 600 elements get 1216.
   U32 size = list.size() * 2 + 16;
   if (size < 1024)
      size = 1024;
   char* out = Con::resultBuffer(size);
   U32 used = 0;
   for (U32 i = 0; i < list.size(); i++)
   {
      // Reads the element as a byte, which relies on this Vector<bool> storing whole bools and not
      // packed bits.
      out[used++] = *reinterpret_cast<const U8*>(&list[i]) == 1 ? '1' : '0';
      out[used++] = ' ';
   }
   // Steps back onto the last space so that the terminator replaces it: true, false is written as
   // "1 0 " and ends as "1 0". An empty list stays at 0 and gives "".
   if (used > 0)
      used--;
   out[used] = 0;
   return out;
}

ConsoleSetType(BoolVector)
{
   Vector<bool>& list = *static_cast<Vector<bool>*>(data);
   list.clear();
   if (argc == 1)
   {
      // A single text is read as integers, so "1 0 5" gives true, false, true. Separate values go
      // through strToBool instead.
      Vector<S32> numbers;
      readNumberList(numbers, argv[0], readIntAt);
      for (U32 i = 0; i < numbers.size(); i++)
         list.push_back(numbers[i] != 0);
   }
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list.push_back(strToBool(argv[i]));
   else
      Con::print("Vector<bool> must be set as { a, b, c, ... } or \"a b c ...\"");
}

// ---- enumerations and flags

ConsoleGetType(Enum)
{
   S32 value = *static_cast<S32*>(data);
   // The first entry with the value wins when several labels share it; a value without a label, or
   // a field without a table, reads as "".
   if (table)
      for (S32 i = 0; i < table->size; i++)
         if (table->table[i].index == value)
            return table->table[i].label;
   return "";
}

ConsoleSetType(Enum)
{
   if (argc != 1)
      return;
   // A label that is not in the table, or a missing table, stores this 0 instead of keeping the
   // old value. Labels are compared without regard to case.
   S32 value = 0;
   if (table)
      for (S32 i = 0; i < table->size; i++)
         if (strCompareNoCase(table->table[i].label, argv[0]) == 0)
         {
            value = table->table[i].index;
            break;
         }
   *static_cast<S32*>(data) = value;
}

ConsoleGetType(Flag)
{
   // flags is the mask of this field within a shared word; one set bit of the mask is enough for
   // "true".
   return (*static_cast<S32*>(data) & S32(flags)) ? "true" : "false";
}

ConsoleSetType(Flag)
{
   S32& bits = *static_cast<S32*>(data);
   if (argc != 1)
   {
      Con::print("flag must be true or false");
      bits |= S32(flags);
      return;
   }
   // Bits outside the mask are left alone: clearing mask 4 in the value 5 leaves 1.
   if (strToBool(argv[0]))
      bits |= S32(flags);
   else
      bits &= ~S32(flags);
}

// ---- colours

ConsoleGetType(ColorF)
{
   const ColorF& c = *static_cast<ColorF*>(data);
   char* out = Con::resultBuffer(256);
   strFormat(out, 256, "%g %g %g %g", F64(c.red), F64(c.green), F64(c.blue), F64(c.alpha));
   return out;
}

ConsoleSetType(ColorF)
{
   ColorF& c = *static_cast<ColorF*>(data);
   if (argc == 1)
   {
      c.set(0.0f, 0.0f, 0.0f, 1.0f);
      // Components that the text lacks keep these values, so "0.5 0.2" becomes 0.5 0.2 0 with
      // alpha 1.
      F32 v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      std::sscanf(argv[0], "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
      c.set(v[0], v[1], v[2], v[3]);
   }
   else if (argc == 3)
      c.set(strToFloat(argv[0]), strToFloat(argv[1]), strToFloat(argv[2]), 1.0f);
   else if (argc == 4)
      c.set(strToFloat(argv[0]), strToFloat(argv[1]), strToFloat(argv[2]), strToFloat(argv[3]));
   else
      Con::print("Color must be set as { r, g, b [,a] }");
}

ConsoleGetType(ColorI)
{
   const ColorI& c = *static_cast<ColorI*>(data);
   char* out = Con::resultBuffer(256);
   strFormat(out, 256, "%d %d %d %d", c.red, c.green, c.blue, c.alpha);
   return out;
}

ConsoleSetType(ColorI)
{
   ColorI& c = *static_cast<ColorI*>(data);
   // Components wrap instead of clamping: 256 becomes 0 and -1 becomes 255.
   auto lowByte = [](S32 v) { return U8(v & 0xFF); };
   if (argc == 1)
   {
      // Opaque black is the starting point, matching the alpha of 255 that the three-value form
      // sets.
      S32 v[4] = {0, 0, 0, 255};
      ScriptNumbers::scanInts("TypeColorI", argv[0], v, 4);
      c.set(lowByte(v[0]), lowByte(v[1]), lowByte(v[2]), lowByte(v[3]));
   }
   else if (argc == 3)
      c.set(lowByte(strToInt(argv[0])), lowByte(strToInt(argv[1])), lowByte(strToInt(argv[2])), 255);
   else if (argc == 4)
      c.set(lowByte(strToInt(argv[0])), lowByte(strToInt(argv[1])), lowByte(strToInt(argv[2])),
            lowByte(strToInt(argv[3])));
   else
      Con::print("Color must be set as { r, g, b [,a] }");
}

