// What the interpreter keeps between calls to run faster (reused call
// frames and variable entries, per-instruction variable and object-name
// look-ups, number views computed on first use) never shows: every case here
// changes what a cached look-up found and checks that the script sees the
// change.
#include "consoleTestUtil.h"
#include "simTestUtil.h"

#include "console/consoleInternal.h"
#include "console/executionState.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "core/stringTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using contest::CapturedOutput;

TEST(InterpreterCache, LocalsOfOneCallNeverReachTheNext)
{
   contest::ensureConsole();
   // The same instructions run in a frame that held %x and in fresh ones,
   // directly and recursively.
   std::vector<std::string> printed = contest::printedBy(
      "function icLocal(%set) { if (%set) %x = \"kept\"; return %x; }\n"
      "echo(icLocal(1) @ \"|\" @ icLocal(0) @ \"|\" @ icLocal(1) @ \"|\" @ icLocal(0));\n"
      "function icDepth(%n) { %mine = %n; if (%n > 0) icDepth(%n - 1); return %mine @ %inner; }\n"
      "echo(icDepth(3));\n"
      "function icSum(%n) { if (%n <= 0) return 0; return %n + icSum(%n - 1); }\n"
      "echo(icSum(50));\n");
   EXPECT_EQ(printed, (std::vector<std::string>{"kept||kept|", "3", "1275"}));
}

TEST(InterpreterCache, DeletedGlobalsAreLookedUpAgain)
{
   contest::ensureConsole();
   std::vector<std::string> printed = contest::printedBy(
      "function icBump() { $icCount = $icCount + 1; return $icCount; }\n"
      "icBump(); icBump();\n"
      "echo(icBump());\n"
      "deleteVariables(\"$icCount\");\n"
      "echo(icBump());\n"
      "$icCount = 40;\n"
      "echo(icBump());\n");
   EXPECT_EQ(printed, (std::vector<std::string>{"3", "1", "41"}));
}

class InterpreterCacheSim : public simtest::SimFixture
{
};

TEST_F(InterpreterCacheSim, MethodCallsFollowTheObjectANameStandsFor)
{
   // The same call sites (one spelled in another letter case), run several
   // times in a row, after the object of that name is replaced, and after it
   // is renamed away.
   std::vector<std::string> printed = contest::printedBy(
      "function icAsk()\n"
      "{\n"
      "   for (%i = 0; %i < 3; %i++)\n"
      "      %r = %r @ IcTarget.getId() @ \"/\" @ ictarget.getId() @ \";\";\n"
      "   return %r;\n"
      "}\n"
      "$icA = new ScriptObject(IcTarget);\n"
      "echo(icAsk());\n"
      "IcTarget.delete();\n"
      "$icB = new ScriptObject(IcTarget);\n"
      "echo(icAsk());\n"
      "IcTarget.setName(\"IcOther\");\n"
      "echo(icAsk());\n"
      "IcOther.delete();\n");
   std::string a = Con::readVariable("$icA");
   std::string b = Con::readVariable("$icB");
   EXPECT_NE(a, b);
   ASSERT_GE(printed.size(), 3u);
   EXPECT_EQ(printed[0], a + "/" + a + ";" + a + "/" + a + ";" + a + "/" + a + ";");
   EXPECT_EQ(printed[1], b + "/" + b + ";" + b + "/" + b + ";" + b + "/" + b + ";");
   // No object of that name any more: every call fails with the warning and
   // gives the empty string.
   EXPECT_EQ(printed.back(), "/;/;/;");
}

TEST_F(InterpreterCacheSim, FieldSitesFollowTheObjectAndItsFields)
{
   // One read site and one write site meet objects that come and go (a new
   // one may take a deleted one's memory), fields removed and added around
   // the one read, and texts set by a method and by the object's creation.
   std::vector<std::string> printed = contest::printedBy(
      "function icGetX(%o) { return %o.x; }\n"
      "function icSetX(%o, %v) { %o.x = %v; }\n"
      "function icCycle()\n"
      "{\n"
      "   for (%i = 0; %i < 4; %i++)\n"
      "   {\n"
      "      %o = new ScriptObject() { x = %i * 0.5; };\n"
      "      %r = %r @ icGetX(%o) + 1 @ \";\";\n"
      "      %o.delete();\n"
      "   }\n"
      "   return %r;\n"
      "}\n"
      "echo(icCycle());\n"
      "$icB = new ScriptObject() { x = 2; };\n"
      "echo(icGetX($icB) * 3);\n"
      "icSetX($icB, \"\");\n"
      "echo(\"[\" @ icGetX($icB) @ \"]\" @ $icB.getFieldValue(\"x\"));\n"
      "$icB.y = 5;\n"
      "icSetX($icB, 7.25);\n"
      "echo(icGetX($icB) + 0);\n"
      "$icB.setFieldValue(\"x\", \"0x10\");\n"
      "echo(icGetX($icB) + 0 SPC (icGetX($icB) | 0));\n"
      "$icId = $icB.getId();\n"
      "$icB.delete();\n"
      "echo(\"[\" @ icGetX($icId) @ \"]\");\n"
      "icSetX($icId, 3);\n");
   EXPECT_EQ(printed, (std::vector<std::string>{"1;1.5;2;2.5;", "6", "[]", "7.25", "16 0", "[]"}));
}

TEST(InterpreterCache, NumberTextsAndReadingsMatchTheCLibrary)
{
   using ScriptExec::formatFloatText;
   using ScriptExec::textToFloat;
   auto printf_g = [](double value) {
      char text[64];
      std::snprintf(text, sizeof(text), "%g", value);
      return std::string(text);
   };
   auto text_of = [](double value) {
      char text[32];
      formatFloatText(text, value);
      return std::string(text);
   };
   // Every multiple of 1/64 near zero and below the six-digit edges, and
   // values just off them.
   std::vector<double> values;
   for (int i = -70000; i <= 70000; i++)
      values.push_back(i / 64.0);
   for (double base : {9999.0, 99999.0, 999999.0, 123456.0, 1e6})
      for (int i = -130; i <= 130; i++)
      {
         values.push_back(base + i / 64.0);
         values.push_back(-(base + i / 64.0));
      }
   for (double odd : {-0.0, 1.0 / 128, 1.0 / 3, 0.1, 1e-5, 2.5e-4, 1e21, 3e9})
      values.push_back(odd);
   for (double value : values)
      ASSERT_EQ(text_of(value), printf_g(value)) << value;

   // Texts of plain decimals with up to 17 digits, the point anywhere,
   // and texts that are not plain decimals.
   std::mt19937 random(7);
   std::vector<std::string> texts = {"0", "-0", "-0.0", "5.", ".5", "-.5", ".", "-", "", "1e3", "0x10", " 5",
                                     "+5", "12abc", "1.2.3", "000123.4500", "9007199254740993",
                                     "123456789012345.6", "0.1", "-99999.984375"};
   for (int i = 0; i < 20000; i++)
   {
      std::string text = random() % 2 ? "-" : "";
      const int digits = 1 + int(random() % 17);
      const int point = int(random() % (digits + 2)) - 1;
      for (int d = 0; d < digits; d++)
      {
         if (d == point)
            text += '.';
         text += char('0' + random() % 10);
      }
      texts.push_back(text);
   }
   for (const std::string& text : texts)
   {
      const double expected = std::strtod(text.c_str(), nullptr);
      const double got = textToFloat(text.c_str());
      ASSERT_TRUE(got == expected && std::signbit(got) == std::signbit(expected)) << text;
      double value = 0;
      S64 integral = 0;
      if (ScriptExec::readPlainDecimal(text.c_str(), &value, &integral))
      {
         ASSERT_EQ(integral, std::strtoll(text.c_str(), nullptr, 10)) << text;
      }
   }

   // A number kept beside a field's text in place of the text must read
   // back through every reader as the text would.
   for (double value : values)
   {
      if (!ScriptExec::hasPlainText(value))
         continue;
      const std::string text = printf_g(value);
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
      ASSERT_EQ(std::strtol(text.c_str(), nullptr, 10), long(value)) << text;
   }
   for (double plain : {123.75, -0.375, 999999.0, -99999.5, 1.0 / 64, 0.0})
      EXPECT_TRUE(ScriptExec::hasPlainText(plain)) << plain;
   for (double other : {999999.5, 1e6, 1.0 / 128, 0.1, -0.0, 12345.015625})
      EXPECT_FALSE(ScriptExec::hasPlainText(other)) << other;
}

TEST(InterpreterCache, FieldNumbersWriteTheirTextsWhenRead)
{
   contest::ensureConsole();
   DynamicFieldTable table;
   InternedString x = gStringTable->intern("icFieldX");
   table.setFieldValue(x, "1e3");
   DynamicFieldEntry* entry = table.find(x);
   ASSERT_NE(entry, nullptr);
   // A text's number is what the text reads as, its integer reading the
   // text's own.
   EXPECT_EQ(entry->floatValue(), 1000.0);
   EXPECT_EQ(entry->wordValue(), 1u);
   entry->setPlainNumber(-12.25);
   EXPECT_EQ(entry->mText, nullptr);
   EXPECT_EQ(entry->wordValue(), U32(-12));
   EXPECT_STREQ(entry->text(), "-12.25");
   table.setFieldValue(x, "7abc");
   EXPECT_EQ(entry->floatValue(), 7.0);
   EXPECT_STREQ(entry->text(), "7abc");
   // Copies, and removal by an empty text, see the number's text.
   entry->setPlainNumber(99999.5);
   DynamicFieldTable copy;
   copy.assignFrom(table);
   EXPECT_STREQ(copy.find(x)->text(), "99999.5");
   table.setFieldValue(x, "");
   EXPECT_EQ(table.find(x), nullptr);
}

TEST(InterpreterCache, NumberViewsOfTextAndFloatsMatchImmediateConversion)
{
   contest::ensureConsole();
   std::vector<std::string> printed = contest::printedBy(
      "function icViews()\n"
      "{\n"
      "   %t = \"12abc\";\n"
      "   %a = %t + 1;\n"
      "   %t = \"-2.75\";\n"
      "   %b = %t | 0;\n"
      "   %f = -2.75;\n"
      "   %c = %f | 0;\n"
      "   %big = \"3000000000\";\n"
      "   %d = %big | 0;\n"
      "   %e = %big * 1;\n"
      "   %t = \"7\";\n"
      "   %t = %t @ \"1\";\n"
      "   return %a SPC %b SPC %c SPC %d SPC %e SPC %t % 10 SPC -7 % 3 SPC 0xFFFFFFFF % 10;\n"
      "}\n"
      "echo(icViews());\n");
   EXPECT_EQ(printed, (std::vector<std::string>{"13 -2 -2 2147483647 3e+09 1 -1 5"}));
}

TEST(InterpreterCache, VariableEntriesComeBackEmpty)
{
   contest::ensureConsole();
   VariableTable table(&gEvalState);
   InternedString name = gStringTable->intern("%icPooled");
   VariableEntry* e = table.add(name);
   e->setStringValue("a text that is longer than the kept buffer size of released entries, to be freed");
   table.clear();
   VariableEntry* again = table.add(name);
   EXPECT_STREQ(again->getStringValue(), "");
   EXPECT_EQ(again->kind, VariableEntry::KindString);
   EXPECT_EQ(again->getIntValue(), 0u);
   EXPECT_EQ(again->getFloatValue(), 0.0f);
   again->setStringValue("5");
   table.clear();
   again = table.add(name);
   EXPECT_STREQ(again->getStringValue(), "");
   EXPECT_EQ(again->getIntValue(), 0u);
}

TEST(InterpreterCache, RunningFileVariablesSurviveTheirDeletion)
{
   contest::ensureConsole();
   {
      CapturedOutput out;
      Con::evalString("function icWhere() { return $Con::File; }", false, "icA/one.cs");
   }
   CapturedOutput out;
   Con::evalString("echo(icWhere() SPC $Con::File);\n"
                   "deleteVariables(\"$Con::File\");\n"
                   "echo(icWhere() SPC $Con::File);\n",
                   false, "icB/two.cs");
   EXPECT_EQ(out.texts(), (std::vector<std::string>{"icA/one.cs icB/two.cs", "icA/one.cs icB/two.cs"}));
}
