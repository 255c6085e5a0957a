// Script variables: value conversions, C data bound to globals, table growth,
// frames, export and deletion by pattern, and bounded name handling.
#include "consoleTestUtil.h"
#include "testUtil.h"

#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "core/resManager.h"
#include "core/stringTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using contest::CapturedOutput;

TEST(ConsoleVariables, TextSetsTheNumberViewsByCLibraryRules)
{
   // Every block below reuses one entry, so each setter also runs on whatever storage the previous
   // kind of value left behind.
   contest::ensureConsole();
   // A table of its own keeps $t out of the global variables that other tests read.
   VariableTable table(&gEvalState);
   VariableEntry* e = table.add(contest::intern("$t"));

   // Conversion stops at the first character that is not part of a number, so "12abc" gives 12,
   // while the text keeps its tail.
   e->setStringValue("12abc");
   EXPECT_EQ(e->getIntValue(), 12u);
   EXPECT_FLOAT_EQ(e->getFloatValue(), 12.0f);
   EXPECT_STREQ(e->getStringValue(), "12abc");

   // A number of 300 digits is far beyond both U32 and F32. Both views must then read 0, not a
   // clamped value or infinity, and the text still keeps its full length.
   e->setStringValue(std::string(300, '7').c_str());
   EXPECT_EQ(e->getIntValue(), 0u);
   EXPECT_EQ(e->getFloatValue(), 0.0f);
   EXPECT_EQ(std::strlen(e->getStringValue()), 300u);

   // Words have no number view: "true" reads as 0 here, unlike a variable bound as TypeBool, where
   // the same text sets true.
   e->setStringValue("true");
   EXPECT_EQ(e->getIntValue(), 0u);

   // strtod keeps the sign of a negative zero.
   for (const char* zero : {"-0", "-000"})
   {
      e->setStringValue(zero);
      EXPECT_EQ(e->getFloatValue(), 0.0f) << zero;
      // Negative and positive zero compare equal, so the check above cannot tell them apart and
      // the sign bit has to be read.
      EXPECT_TRUE(std::signbit(e->getFloatValue())) << zero;
      EXPECT_EQ(e->getIntValue(), 0u) << zero;
   }
   e->setStringValue("0");
   EXPECT_FALSE(std::signbit(e->getFloatValue()));

   // The value is above the S32 maximum of 2147483647. The float view treats it as unsigned, but
   // the text is printed as signed: 3000000000 - 4294967296 = -1294967296.
   e->setIntValue(3000000000u);
   EXPECT_EQ(e->kind, VariableEntry::KindInt);
   EXPECT_FLOAT_EQ(e->getFloatValue(), 3000000000.0f);
   EXPECT_STREQ(e->getStringValue(), "-1294967296");

   // Conversion to integer cuts towards zero, giving -2 and not -3. The getter's result is
   // unsigned, so the cast to S32 brings the sign back.
   e->setFloatValue(-2.75f);
   EXPECT_EQ(e->kind, VariableEntry::KindFloat);
   EXPECT_EQ(S32(e->getIntValue()), -2);
   EXPECT_STREQ(e->getStringValue(), "-2.75");

   // Back to text after a number: the buffer is made again.
   e->setStringValue("again");
   EXPECT_STREQ(e->getStringValue(), "again");
   // A variable set from its own text keeps it.
   e->setStringValue(e->getStringValue());
   // The argument was the entry's own buffer, so a setter that freed or overwrote that buffer
   // before copying would lose the text.
   EXPECT_STREQ(e->getStringValue(), "again");
}

TEST(ConsoleVariables, BoundVariablesMirrorTheirCStorageBothWays)
{
   contest::ensureConsole();
   // The table keeps these addresses and the test does not unbind them, so the storage must be
   // static to outlive the test body.
   static S32 boundInt = 5;
   static F32 boundFloat = 0.5f;
   static bool boundBool = false;
   // The "$" is optional when binding, reading and writing: both spellings reach the same global
   // entry.
   ASSERT_TRUE(Con::bindVariable("conTest::boundInt", TypeS32, &boundInt));
   ASSERT_TRUE(Con::bindVariable("$conTest::boundFloat", TypeF32, &boundFloat));
   ASSERT_TRUE(Con::bindVariable("conTest::boundBool", TypeBool, &boundBool));

   EXPECT_STREQ(Con::readVariable("$conTest::boundInt"), "5");
   // Variable names are matched without regard to case.
   EXPECT_STREQ(Con::readVariable("conTest::BOUNDFLOAT"), "0.5");
   EXPECT_STREQ(Con::readVariable("$conTest::boundBool"), "0");

   Con::writeVariable("$conTest::boundInt", "42");
   Con::writeVariable("conTest::boundFloat", "1.25");
   Con::writeVariable("conTest::boundBool", "true");
   EXPECT_EQ(boundInt, 42);
   EXPECT_EQ(boundFloat, 1.25f);
   EXPECT_TRUE(boundBool);

   // The C variables change here without any console call, so the readers below must fetch from
   // the bound address and not from cached text.
   boundInt = -7;
   boundFloat = 3.0f;
   boundBool = false;
   EXPECT_EQ(Con::readIntVariable("conTest::boundInt"), -7);
   EXPECT_FLOAT_EQ(Con::readFloatVariable("conTest::boundFloat"), 3.0f);
   // With a default of true, a false result can only come from the bound variable.
   EXPECT_FALSE(Con::readBoolVariable("conTest::boundBool", true));

   // Numbers set on a bound entry go through the type too.
   VariableEntry* e = gEvalState.globalVars.find(contest::intern("$conTest::boundInt"));
   ASSERT_NE(e, nullptr);
   e->setIntValue(99);
   EXPECT_EQ(boundInt, 99);
   // The bound storage is an S32, so 12.9 becomes 12 there and the entry reads back 12 as well:
   // the fraction is gone.
   e->setFloatValue(12.9f);
   EXPECT_EQ(boundInt, 12);
   EXPECT_EQ(e->getIntValue(), 12u);
   // A bound entry holds its console type in kind. Had a number setter switched it to KindInt or
   // KindFloat, the link to boundInt would be lost.
   EXPECT_EQ(e->kind, TypeS32);

   // The console's own bound variables: $Con::Prompt and Con::prompt are one.
   EXPECT_STREQ(Con::readVariable("$Con::Prompt"), "% ");
   EXPECT_STREQ(Con::readVariable("Con::prompt"), "% ");
   EXPECT_EQ(Con::readIntVariable("Con::printLevel"), 10);
}

TEST(ConsoleVariables, ReadersFallBackToTheDefaultForEmptyText)
{
   contest::ensureConsole();
   // A variable that was never set reads as empty text, and that is what makes each reader return
   // its default argument.
   EXPECT_EQ(Con::readIntVariable("$conTest::missing", 17), 17);
   EXPECT_FLOAT_EQ(Con::readFloatVariable("$conTest::missing", 2.5f), 2.5f);
   EXPECT_TRUE(Con::readBoolVariable("$conTest::missing", true));
   Con::writeIntVariable("conTest::n", -3);
   Con::writeFloatVariable("conTest::f", 0.25f);
   // Booleans are stored as "1" or "0", not as words, so the text view of true is "1".
   Con::writeBoolVariable("conTest::b", true);
   EXPECT_STREQ(Con::readVariable("$conTest::n"), "-3");
   EXPECT_STREQ(Con::readVariable("$conTest::f"), "0.25");
   EXPECT_STREQ(Con::readVariable("$conTest::b"), "1");
}

TEST(ConsoleVariables, UndefinedReadsWarnOnlyWhenAsked)
{
   CapturedOutput out;
   EXPECT_STREQ(Con::readVariable("$conTest::neverSet"), "");
   EXPECT_TRUE(out.messages().empty());
   Con::writeVariable("Con::warnUndefinedVariables", "1");
   EXPECT_STREQ(Con::readVariable("$conTest::neverSet"), "");
   // The switch is turned off before the ASSERT, which leaves the test on failure and would
   // otherwise keep warnings on for later tests.
   Con::writeVariable("Con::warnUndefinedVariables", "0");
   ASSERT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(out.messages()[0].text, " *** Accessed undefined variable '$conTest::neverSet'");
   EXPECT_EQ(out.messages()[0].level, ConsoleLevelWarning);
}

TEST(ConsoleVariables, TableGrowsToFourTimesMinusOneWhenEntriesPassTwiceTheBuckets)
{
   contest::ensureConsole();
   VariableTable table(&gEvalState);
   char name[32];
   struct Step
   {
      U32 entries;
      U32 buckets;
   };
   // Growth happens on the entry that passes twice the bucket count. 15 buckets hold 30 entries,
   // and the 31st gives 4 * 15 - 1 = 59; those hold 118, and the 119th gives 4 * 59 - 1 = 235.
   const Step steps[] = {{1, 15}, {30, 15}, {31, 59}, {118, 59}, {119, 235}};
   // The counter carries over between steps, so each step adds only the entries still missing,
   // such as one entry from 30 to 31.
   U32 added = 0;
   for (const Step& s : steps)
   {
      for (; added < s.entries; added++)
      {
         std::snprintf(name, sizeof(name), "$grow%u", added);
         table.add(contest::intern(name));
      }
      EXPECT_EQ(table.entryCount(), s.entries);
      EXPECT_EQ(table.bucketCount(), s.buckets) << "after " << s.entries << " entries";
   }
   // Every entry is still found after the re-chaining.
   for (U32 i = 0; i < added; i++)
   {
      std::snprintf(name, sizeof(name), "$grow%u", i);
      EXPECT_NE(table.find(contest::intern(name)), nullptr);
   }
   // Adding an existing name adds nothing.
   table.add(contest::intern("$grow0"));
   EXPECT_EQ(table.entryCount(), added);

   // Clearing also gives up the grown bucket array: 235 buckets go back to the initial 15.
   table.clear();
   EXPECT_EQ(table.entryCount(), 0u);
   EXPECT_EQ(table.bucketCount(), 15u);
}

TEST(ConsoleVariables, FramesKeepLocalsApartAndReferencesShareThem)
{
   contest::ensureConsole();
   // The count before the push is also the index of the frame pushed next, which is how
   // pushFrameRef below names the "outer" frame.
   U32 base = gEvalState.getFrameCount();
   gEvalState.pushFrame(contest::intern("outer"), nullptr);
   Con::setLocalVariable("x", "1");
   gEvalState.pushFrameRef(S32(base));
   // This compares pointers, not text, and holds because equal names are interned to one address.
   EXPECT_EQ(gEvalState.topFrame()->scopeName, contest::intern("outer"));
   EXPECT_STREQ(gEvalState.topFrame()->getText(contest::intern("%x")), "1");
   Con::setLocalVariable("%y", "2");
   gEvalState.popFrame();
   // The shared variables outlive the reference.
   EXPECT_STREQ(gEvalState.topFrame()->getText(contest::intern("%y")), "2");

   gEvalState.pushFrame(contest::intern("inner"), nullptr);
   // Starting from true shows that the lookup itself reports the miss.
   bool found = true;
   EXPECT_STREQ(gEvalState.topFrame()->getText(contest::intern("%x"), &found), "");
   EXPECT_FALSE(found);
   // One pop is for "inner" and one for "outer". Each push needs its own pop, or later tests start
   // with a stray frame.
   gEvalState.popFrame();
   gEvalState.popFrame();
   EXPECT_EQ(gEvalState.getFrameCount(), base);
}

TEST(ConsoleVariables, ExportPrintsMatchingVariablesSortedAndEscaped)
{
   contest::ensureConsole();
   Con::writeVariable("$conPref::b", "plain");
   Con::writeVariable("$conPref::A", "He said \"hi\"");
   // Values set as numbers are exported without quotes, while values set as text are quoted and
   // escaped.
   gEvalState.globalVars.add(contest::intern("$conPref::c"))->setIntValue(5);
   gEvalState.globalVars.add(contest::intern("$conPref::D"))->setFloatValue(0.5f);
   // This name shares "$conPref" but has no "::" after it, so the pattern must leave it out.
   Con::writeVariable("$conPrefOther", "no");

   CapturedOutput out;
   contest::call({"export", "$conPref::*"});
   // The order ignores case: A, b, c, D. Sorting by character code would put D before b.
   std::vector<std::string> expected = {
      "$conPref::A = \"He said \\\"hi\\\"\";",
      "$conPref::b = \"plain\";",
      "$conPref::c = 5;",
      "$conPref::D = 0.5;",
   };
   EXPECT_EQ(out.texts(), expected);

   out.clear();
   contest::call({"export", "$conNothing*"});
   EXPECT_TRUE(out.messages().empty());
}

TEST(ConsoleVariables, ExportWritesFilesInsideTheGameFoldersOnly)
{
   testutil::ScopedTempDir dir;
   contest::ensureConsole();
   // Files are written through the resource manager, as in a running game.
   bool ownManager = !gResourceManager;
   ResourceManager::create();
   Con::writeVariable("$conFile::a", "1");
   // The long value checks that an exported line is not cut at some buffer size.
   Con::writeVariable("$conFile::b", std::string(3000, 'q').c_str());

   contest::call({"export", "$conFile::*", "prefs/out.cs"});
   // Lines in a file end in a carriage return and a line feed; the same lines printed to the
   // console carry no line ending.
   std::string expected = "$conFile::a = \"1\";\r\n$conFile::b = \"" + std::string(3000, 'q') + "\";\r\n";
   EXPECT_EQ(testutil::readFile("prefs/out.cs"), expected);

   // The last argument asks for appending, so the file keeps both earlier lines and gains a third.
   contest::call({"export", "$conFile::a", "prefs/out.cs", "true"});
   EXPECT_EQ(testutil::readFile("prefs/out.cs"), expected + "$conFile::a = \"1\";\r\n");

   std::string outside = dir.path() + "/abs.cs";
   // The third path starts inside the working folder and climbs out later, so looking only at the
   // start of a path would let it through.
   for (const std::string& bad : {outside, std::string("../escape.cs"), std::string("a/../../escape.cs")})
   {
      CapturedOutput out;
      contest::call({"export", "$conFile::*", bad});
      ASSERT_EQ(out.messages().size(), 1u) << bad;
      EXPECT_EQ(out.messages()[0].level, ConsoleLevelError);
   }
   EXPECT_FALSE(std::filesystem::exists(outside));
   EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../escape.cs"));

   // The written file is registered with the resource manager.
   EXPECT_NE(gResourceManager->locate("prefs/out.cs"), nullptr);
   // A file directly in the working folder is refused by the manager.
   {
      CapturedOutput out;
      contest::call({"export", "$conFile::a", "loose.cs"});
      EXPECT_EQ(out.texts(), std::vector<std::string>{"Unable to open file 'loose.cs for writing."});
      EXPECT_FALSE(std::filesystem::exists("loose.cs"));
   }
   // The manager is destroyed only if there was none before the test, so one set up elsewhere
   // stays.
   if (ownManager)
      ResourceManager::destroy();
}

TEST(ConsoleVariables, DeleteVariablesMatchesIgnoringCase)
{
   contest::ensureConsole();
   Con::writeVariable("$Temp1", "x");
   Con::writeVariable("$tempTwo", "y");
   Con::writeVariable("$keepTemp", "z");
   // The pattern must match from the start of the name, so $keepTemp stays although it contains
   // "Temp".
   contest::call({"deleteVariables", "$temp*"});
   EXPECT_EQ(gEvalState.globalVars.find(contest::intern("$Temp1")), nullptr);
   EXPECT_EQ(gEvalState.globalVars.find(contest::intern("$tempTwo")), nullptr);
   EXPECT_NE(gEvalState.globalVars.find(contest::intern("$keepTemp")), nullptr);
}

TEST(ConsoleVariables, LongNamesAreCutNotOverrun)
{
   contest::ensureConsole();
   std::string name(5000, 'n');
   const char* prefixed = Con::withDollarPrefix(name.c_str());
   EXPECT_EQ(prefixed[0], '$');
   // The result is "$" and 4094 of the 5000 letters, which with the terminator fills 4096 bytes.
   EXPECT_EQ(std::strlen(prefixed), 4095u);
   EXPECT_EQ(std::strlen(Con::withPercentPrefix(name.c_str())), 4095u);
   // A name that already has its prefix is returned as it is.
   std::string withDollar = "$" + name;
   // Comparing pointers shows that no copy is made, which is also why this 5001-character name is
   // not cut.
   EXPECT_EQ(Con::withDollarPrefix(withDollar.c_str()), withDollar.c_str());

   // A dotted name far longer than the shared buffer, with its dot beyond it.
   std::string dotted = std::string(6000, 'a') + ".field";
   EXPECT_STREQ(Con::readVariable(dotted.c_str()), "");
   std::string manyDots;
   for (int i = 0; i < 2000; i++)
      manyDots += "o.";
   // At 4000 characters this name is shorter than the 4095-character cut above, so it tests the
   // number of dotted parts rather than the length.
   EXPECT_STREQ(Con::readVariable(manyDots.c_str()), "");
   EXPECT_STREQ(Con::readVariable("noSuchObject.field"), "");
}
