// Console field types: ids, sizes and the conversions both ways.
#include "consoleTestUtil.h"

#include "console/consoleTypes.h"
#include "console/simObject.h"
#include "core/color.h"
#include "core/stringTable.h"
#include "core/tVector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using contest::CapturedOutput;

namespace
{
   // Writes the texts into one element and reads it back.
   template <class T>
   std::string roundTrip(S32 type, T& data, std::vector<const char*> texts, const EnumTable* table = nullptr,
                         U32 flags = 0)
   {
      // The number of texts is passed on as the argument count, so {"1 2"} is one text holding a
      // list, {"1", "2"} is two arguments and {} is none. The types treat these differently.
      Con::writeTypedValue(type, &data, 0, S32(texts.size()), texts.data(), table, flags);
      return Con::readTypedValue(type, &data, 0, table, flags);
   }

   // The entry for 0 matters: an unknown name stores 0, which reads back as "None" here but as an
   // empty string with kNoZeroTable, which has no such entry.
   const EnumTable::Enums kColours[] = {{1, "Red"}, {2, "Green"}, {0, "None"}};
   const EnumTable kColourTable = {3, kColours};
   const EnumTable::Enums kNoZero[] = {{1, "One"}};
   const EnumTable kNoZeroTable = {1, kNoZero};
}

TEST(ConsoleTypes, BasicTypesHaveFixedIdsNamesAndCSizes)
{
   contest::ensureConsole();
   struct Row
   {
      S32 id;
      const char* name;
      const char* script;
      S32 size;
   };
   // The rows stand in id order, because the loop uses the row index as the id to look up. A type
   // inserted between two others would shift the ids after it and fail here.
   const Row rows[] = {
      {TypeString, "TypeString", "string", S32(sizeof(const char*))},
      {TypeCaseString, "TypeCaseString", "caseString", S32(sizeof(const char*))},
      {TypeFilename, "TypeFilename", "filename", S32(sizeof(const char*))},
      {TypeS8, "TypeS8", "char", 1},
      {TypeS32, "TypeS32", "int", 4},
      {TypeS32Vector, "TypeS32Vector", "intList", S32(sizeof(Vector<S32>))},
      {TypeF32, "TypeF32", "float", 4},
      {TypeF32Vector, "TypeF32Vector", "floatList", S32(sizeof(Vector<F32>))},
      {TypeBool, "TypeBool", "bool", 1},
      {TypeBoolVector, "TypeBoolVector", "boolList", S32(sizeof(Vector<bool>))},
      {TypeEnum, "TypeEnum", "enumval", 4},
      {TypeFlag, "TypeFlag", "flag", 4},
      {TypeColorF, "TypeColorF", "ColorF", 16},
      {TypeColorI, "TypeColorI", "ColorI", 4},
      {TypeSimObjectPtr, "TypeSimObjectPtr", "SimObjectPtr", S32(sizeof(SimObjectPtr<SimObject>))},
      {TypeSimObjectName, "TypeSimObjectName", "SimObjectPtr", S32(sizeof(SimObjectPtr<SimObject>))},
   };
   for (S32 i = 0; i < S32(V_ARRAY_COUNT(rows)); i++)
   {
      EXPECT_EQ(rows[i].id, i) << rows[i].name;
      ConsoleBaseType* type = ConsoleBaseType::typeById(i);
      // An assertion, since the checks below call through the pointer.
      ASSERT_NE(type, nullptr) << rows[i].name;
      EXPECT_STREQ(type->getTypeName(), rows[i].name);
      EXPECT_STREQ(type->scriptTypeName(), rows[i].script);
      EXPECT_EQ(type->getTypeSize(), rows[i].size) << rows[i].name;
      EXPECT_FALSE(type->isDatablockType());
   }
   // Ids below and beyond the registered range give null.
   EXPECT_EQ(ConsoleBaseType::typeById(-1), nullptr);
   EXPECT_EQ(ConsoleBaseType::typeById(100000), nullptr);
}

TEST(ConsoleTypes, NumbersAndBoolsConvertAsSpecified)
{
   contest::ensureConsole();
   U8 s8 = 0;
   // Just the low eight bits are kept: 300 - 256 = 44, and -1 becomes 255 because the element is
   // read back as unsigned.
   EXPECT_EQ(roundTrip(TypeS8, s8, {"300"}), "44");
   EXPECT_EQ(roundTrip(TypeS8, s8, {"-1"}), "255");
   S32 s32 = 0;
   // Leading digits are used and the rest is ignored; text without leading digits gives 0.
   EXPECT_EQ(roundTrip(TypeS32, s32, {"12abc"}), "12");
   EXPECT_EQ(roundTrip(TypeS32, s32, {"abc"}), "0");
   F32 f32 = 0;
   EXPECT_EQ(roundTrip(TypeF32, f32, {"0.125"}), "0.125");
   bool b = false;
   // Besides "true", a nonzero number such as 2 counts as true, and the value reads back as 1 or
   // 0.
   EXPECT_EQ(roundTrip(TypeBool, b, {"true"}), "1");
   EXPECT_EQ(roundTrip(TypeBool, b, {"0"}), "0");
   EXPECT_EQ(roundTrip(TypeBool, b, {"2"}), "1");

   // A wrong count prints the type's message and keeps the data.
   CapturedOutput out;
   // Known values are set first so that a rejected write shows as unchanged data. Two texts and no
   // text at all both count as a wrong number.
   s32 = 5;
   EXPECT_EQ(roundTrip(TypeS32, s32, {"1", "2"}), "5");
   s8 = 9;
   EXPECT_EQ(roundTrip(TypeS8, s8, {}), "9");
   EXPECT_EQ(out.texts(), (std::vector<std::string>{"(TypeS32) Cannot set multiple args to a single S32.",
                                                    "(TypeU8) Cannot set multiple args to a single S32."}));
}

TEST(ConsoleTypes, StringsAreInternedCaseSensitiveOnlyWhenAsked)
{
   contest::ensureConsole();
   const char* s = nullptr;
   // A null string pointer reads as an empty string.
   EXPECT_STREQ(Con::readTypedValue(TypeString, &s, 0), "");
   roundTrip(TypeString, s, {"Hello"});
   // The pointers themselves are compared, since equal interned strings share one address.
   // Interning ignores case by default, so "Hello" and "HELLO" are one entry, whose spelling may
   // come from an earlier use; hence the text of s is not checked, while that of c is.
   EXPECT_EQ(s, gStringTable->intern("HELLO"));
   const char* c = nullptr;
   roundTrip(TypeCaseString, c, {"Hello"});
   EXPECT_EQ(c, gStringTable->intern("Hello", true));
   EXPECT_STREQ(c, "Hello");

   // A file name is expanded; with no script running it stays as given.
   const char* f = nullptr;
   EXPECT_EQ(roundTrip(TypeFilename, f, {"~/ui/a.gui"}), "~/ui/a.gui");
}

namespace
{
   // These carry the results from the console function out to the test. They outlive a script run,
   // so the second run can show that the stored name was left alone.
   std::string gPrepared;
   const char* gStoredFilename = nullptr;
}

// Readies and stores a file name while a script runs.
ConsoleFunction(conTestFilename, void, 2, 2, "(name)")
{
   char buffer[1024];
   // argv[0] is the function's name, so the script's argument is argv[1]. The result is copied
   // into a std::string at once, because it may point into the local buffer.
   gPrepared = ConsoleBaseType::typeById(TypeFilename)->prepareText(argv[1], buffer, sizeof(buffer));
   Con::writeTypedValue(TypeFilename, &gStoredFilename, 0, 1, &argv[1]);
}

TEST(ConsoleTypes, FileNamesExpandAgainstTheRunningScript)
{
   CapturedOutput out;
   Con::evalString("conTestFilename(\"~/ui/a.gui\");", false, "game/main.cs");
   EXPECT_EQ(gPrepared, "game/ui/a.gui");
   EXPECT_STREQ(gStoredFilename, "game/ui/a.gui");
   EXPECT_TRUE(out.messages().empty());

   // A script outside any mod folder: the text itself, the data unchanged.
   Con::evalString("conTestFilename(\"./b.png\");", false, "main.cs");
   // The same failed expansion ends differently in the two calls: prepareText gives back its
   // input, while the write keeps the name stored by the first run.
   EXPECT_EQ(gPrepared, "./b.png");
   EXPECT_STREQ(gStoredFilename, "game/ui/a.gui");
   // One pair of messages comes from prepareText and one from the write, as each expands the name
   // for itself.
   EXPECT_EQ(out.texts(), (std::vector<std::string>{"Illegal CodeBlock path detected (no mod directory): main.cs",
                                                    "(TypeFilename) illegal filename detected: ./b.png",
                                                    "Illegal CodeBlock path detected (no mod directory): main.cs",
                                                    "(TypeFilename) illegal filename detected: ./b.png"}));
}

TEST(ConsoleTypes, EnumsAndFlags)
{
   contest::ensureConsole();
   S32 e = 0;
   // Names match without regard to case, and reading gives the table's spelling.
   EXPECT_EQ(roundTrip(TypeEnum, e, {"green"}, &kColourTable), "Green");
   EXPECT_EQ(e, 2);
   // The unknown name replaces the 2 stored above with 0 instead of keeping it.
   EXPECT_EQ(roundTrip(TypeEnum, e, {"purple"}, &kColourTable), "None");
   EXPECT_EQ(roundTrip(TypeEnum, e, {"purple"}, &kNoZeroTable), "");
   e = 1;
   EXPECT_EQ(roundTrip(TypeEnum, e, {"a", "b"}, &kColourTable), "Red");   // no change, no message

   S32 bits = 0x10;
   // The flags argument is the mask to set or clear, and bits outside it stay: 0x10 with mask 0x3
   // becomes 0x13, and clearing 0x1 then leaves 0x12.
   EXPECT_EQ(roundTrip(TypeFlag, bits, {"true"}, nullptr, 0x3), "true");
   EXPECT_EQ(bits, 0x13);
   EXPECT_EQ(roundTrip(TypeFlag, bits, {"0"}, nullptr, 0x1), "false");
   EXPECT_EQ(bits, 0x12);
   CapturedOutput out;
   bits = 0;
   // With no text the message is printed and the mask is set all the same, taking 0 to 0x4, unlike
   // the number types, which keep their data.
   roundTrip(TypeFlag, bits, {}, nullptr, 0x4);
   EXPECT_EQ(bits, 0x4);
   EXPECT_EQ(out.texts(), std::vector<std::string>{"flag must be true or false"});
}

TEST(ConsoleTypes, ColoursFillMissingComponents)
{
   contest::ensureConsole();
   // Starting at 0.3 makes a component left over from before visible. Missing colour components
   // become 0 and a missing alpha becomes 1.
   ColorF cf(0.3f, 0.3f, 0.3f, 0.3f);
   EXPECT_EQ(roundTrip(TypeColorF, cf, {"1 0.5 0"}), "1 0.5 0 1");
   EXPECT_EQ(roundTrip(TypeColorF, cf, {"0.25"}), "0.25 0 0 1");
   EXPECT_EQ(roundTrip(TypeColorF, cf, {"1", "0", "0"}), "1 0 0 1");
   EXPECT_EQ(roundTrip(TypeColorF, cf, {"1", "0", "0", "0.5"}), "1 0 0 0.5");

   ColorI ci(1, 2, 3, 4);
   // The same filling with bytes, where full alpha is 255. Components keep eight bits, so 256 in
   // the next check becomes 0.
   EXPECT_EQ(roundTrip(TypeColorI, ci, {"10 20"}), "10 20 0 255");
   EXPECT_EQ(roundTrip(TypeColorI, ci, {"256", "1", "2"}), "0 1 2 255");
   EXPECT_EQ(roundTrip(TypeColorI, ci, {"1", "2", "3", "4"}), "1 2 3 4");

   CapturedOutput out;
   // Two separate arguments are refused, although the single text "10 20" was accepted above. The
   // colour keeps the value of the previous write.
   EXPECT_EQ(roundTrip(TypeColorI, ci, {"1", "2"}), "1 2 3 4");
   EXPECT_EQ(out.texts(), std::vector<std::string>{"Color must be set as { r, g, b [,a] }"});
}

TEST(ConsoleTypes, ListsReadNumbersUntilTheFirstGap)
{
   contest::ensureConsole();
   Vector<S32> ints;
   // Reading stops at "x", so the 4 after it is not reached.
   EXPECT_EQ(roundTrip(TypeS32Vector, ints, {"1 2 x 4"}), "1 2");
   EXPECT_EQ(roundTrip(TypeS32Vector, ints, {"1", "2", "3"}), "1 2 3");
   // One empty text is a valid, empty list and clears the vector; passing no text at all is the
   // error checked at the end.
   EXPECT_EQ(roundTrip(TypeS32Vector, ints, {""}), "");
   EXPECT_EQ(ints.size(), 0u);

   Vector<F32> floats;
   EXPECT_EQ(roundTrip(TypeF32Vector, floats, {"0.5 -2 1e3"}), "0.5 -2 1000");
   Vector<bool> bools;
   // Each nonzero number is stored as true and reads back as 1.
   EXPECT_EQ(roundTrip(TypeBoolVector, bools, {"0 5 1"}), "0 1 1");
   EXPECT_EQ(roundTrip(TypeBoolVector, bools, {"true", "0"}), "1 0");

   // A long list is written whole, not cut at a fixed buffer size.
   std::string many;
   for (int i = 0; i < 2000; i++)
      many += "1 ";
   std::string back = roundTrip(TypeBoolVector, bools, {many.c_str()});
   EXPECT_EQ(bools.size(), 2000u);
   // 2000 digits with 1999 spaces between them make 3999 characters, with no trailing space.
   EXPECT_EQ(back.size(), 3999u);

   CapturedOutput out;
   roundTrip(TypeS32Vector, ints, {});
   roundTrip(TypeF32Vector, floats, {});
   roundTrip(TypeBoolVector, bools, {});
   EXPECT_EQ(out.texts(), (std::vector<std::string>{"Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\"",
                                                    "Vector<F32> must be set as { a, b, c, ... } or \"a b c ...\"",
                                                    "Vector<bool> must be set as { a, b, c, ... } or \"a b c ...\""}));
   EXPECT_EQ(ints.size(), 0u);
}

TEST(ConsoleTypes, ObjectReferencesOfMissingObjectsReadEmpty)
{
   contest::ensureConsole();
   SimObjectPtr<SimObject> p;
   // A name that finds no object leaves the reference null, and a null reference reads as an empty
   // string.
   EXPECT_EQ(roundTrip(TypeSimObjectPtr, p, {"conTestNoSuchObject"}), "");
   EXPECT_TRUE(p.isNull());
   SimObjectPtr<SimObject> n;
   EXPECT_EQ(roundTrip(TypeSimObjectName, n, {"conTestNoSuchObject"}), "");
}
