// The script scanner: token boundaries and values, escapes of string
// literals, line counting and the syntax-error report.
#include "scriptTestUtil.h"

#include "console/compiler.h"
#include "console/parser.h"
#include "console/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
   struct Tok
   {
      S32 type;
      // An owned copy, so the tokens stay usable after scan() has released the arena.
      std::string text;   // identifiers, variables, strings
      S32 intValue;
      double floatValue;
   };

   std::vector<Tok> scan(const char* text)
   {
      contest::ensureConsole();
      Compiler::releaseAll();
      ScriptScanner::setScanBuffer(text, nullptr);
      ScriptScanner::restart();
      std::vector<Tok> out;
      for (;;)
      {
         ScriptTokenValue t;
         ScriptScanner::nextToken(t);
         if (t.type == TokEnd)
            break;
         // A token without text leaves the pointer null, from which a std::string must not be
         // built, hence the "". The end token is not stored, so an empty result means the stream
         // ended at once.
         out.push_back({t.type, t.text ? t.text : "", t.intValue, t.floatValue});
      }
      Compiler::releaseAll();
      return out;
   }

   std::vector<S32> types(const char* text)
   {
      std::vector<S32> out;
      for (const Tok& t : scan(text))
         out.push_back(t.type);
      return out;
   }

   std::string resolvedText(const char* text)
   {
      std::string copy(text);
      EXPECT_TRUE(Con::resolveEscapes(copy.data()));
      // Escapes are resolved in place and the result is shorter, but the string keeps its old
      // size. Rebuilding it from c_str() cuts it at the new terminator: the 8 characters of
      // \x41\x5a become the 2 of AZ.
      return std::string(copy.c_str());
   }
}

TEST(ScriptScanner, SplitsTextIntoTheLongestTokens)
{
   struct Case
   {
      const char* text;
      std::vector<S32> expected;
   };
   // Several cases show where a token stops. "$a::" gives back the trailing "::" because no name
   // follows it, "1." and ".5" are not floats, and a minus is not part of a number. Keywords are
   // case sensitive, so "If", "nl" and "TRUE" are identifiers. A quote left open at the line's end
   // is illegal by itself, and scanning goes on with the next word.
   const Case cases[] = {
      {"if(x)", {TokIf, '(', TokIdentifier, ')'}},
      {"If(x)", {TokIdentifier, '(', TokIdentifier, ')'}},
      {"$a:b::c", {TokVariable}},
      {"$a::", {TokVariable, TokColonColon}},
      {"%0a", {TokIllegal}},
      {"%0", {'%', TokInteger}},
      {"1.", {TokInteger, '.'}},
      {".5", {'.', TokInteger}},
      {"1a", {TokInteger, TokIdentifier}},
      {"0x", {TokInteger, TokIdentifier}},
      {"a.b", {TokIdentifier, '.', TokIdentifier}},
      {"a::b", {TokIdentifier, TokColonColon, TokIdentifier}},
      {"-1", {'-', TokInteger}},
      {"switch$ switch", {TokSwitchStr, TokSwitch}},
      {"NL TAB SPC @ nl TRUE", {TokConcat, TokConcat, TokConcat, TokConcat, TokIdentifier, TokIdentifier}},
      {"namespace", {TokNamespace}},
      {"== != >= <= && || :: -- ++ $= !$= << >>", {TokEq, TokNe, TokGe, TokLe, TokAndAnd, TokOrOr, TokColonColon,
                                                  TokMinusMinus, TokPlusPlus, TokStrEq, TokStrNe, TokShl, TokShr}},
      {"+= -= *= /= %= &= ^= |= <<= >>=", {TokPlusAsn, TokMinusAsn, TokMulAsn, TokDivAsn, TokModAsn, TokAndAsn,
                                          TokXorAsn, TokOrAsn, TokShlAsn, TokShrAsn}},
      {"? [ ] ( ) + - * / < > | . ! : ; { } , & % ^ ~ =",
       {'?', '[', ']', '(', ')', '+', '-', '*', '/', '<', '>', '|', '.', '!', ':', ';', '{', '}', ',', '&', '%',
        '^', '~', '='}},
      {"# ` $ \x80", {TokIllegal, TokIllegal, TokIllegal, TokIllegal}},
      {"a // comment\n b /* x \n y */ c", {TokIdentifier, TokIdentifier, TokIdentifier}},
      {"\"open\n\"", {TokIllegal, TokIdentifier, TokIllegal}},
   };
   for (const Case& c : cases)
      EXPECT_EQ(c.expected, types(c.text)) << c.text;
}

TEST(ScriptScanner, GivesTokensTheirValues)
{
   std::vector<Tok> t = scan("0x1F 0X1f 0xFFFFFFFF 1e3 1.5E-3 42 true false $a:b::c %X Foo 'tag' \"s\\tx\" NL TAB SPC @");
   ASSERT_EQ(17u, t.size());
   EXPECT_EQ(31, t[0].intValue);
   EXPECT_EQ(31, t[1].intValue);
   // All 32 bits set read as -1 in the signed intValue.
   EXPECT_EQ(-1, t[2].intValue);
   EXPECT_EQ(TokFloat, t[3].type);
   EXPECT_DOUBLE_EQ(1000.0, t[3].floatValue);
   EXPECT_DOUBLE_EQ(0.0015, t[4].floatValue);
   EXPECT_EQ(42, t[5].intValue);
   EXPECT_EQ(TokInteger, t[6].type);
   EXPECT_EQ(1, t[6].intValue);
   EXPECT_EQ(0, t[7].intValue);
   EXPECT_EQ("$a:b::c", t[8].text);
   // The string table may already hold this name in another case, so both spellings are interned
   // and the resulting pointers compared.
   EXPECT_EQ(gStringTable->intern("%x"), gStringTable->intern(t[9].text.c_str()));
   EXPECT_EQ(TokTaggedString, t[11].type);
   EXPECT_EQ("tag", t[11].text);
   EXPECT_EQ("s\tx", t[12].text);
   // Concatenation tokens carry the character they insert: line feed 10, tab 9, space 32. The
   // plain @ inserts nothing and carries 0.
   EXPECT_EQ(10, t[13].intValue);
   EXPECT_EQ(9, t[14].intValue);
   EXPECT_EQ(32, t[15].intValue);
   EXPECT_EQ(0, t[16].intValue);
}

TEST(ScriptScanner, KeywordsCarryTheirLineAndOnlyLineFeedsCount)
{
   std::vector<Tok> t = scan("if\r\rwhile\r\nfor\n/* a\nb */ do");
   ASSERT_EQ(4u, t.size());
   EXPECT_EQ(1, t[0].intValue);
   EXPECT_EQ(1, t[1].intValue);   // a carriage return alone is no new line
   EXPECT_EQ(2, t[2].intValue);   // CR LF is one
   EXPECT_EQ(4, t[3].intValue);   // the line feed inside the comment counts
}

TEST(ScriptScanner, ResolvesAndWritesEscapes)
{
   // The expected literal is split because a C++ hex escape takes every hex digit that follows,
   // and a, b and c are such digits. Byte 2 appears only when colour 0 opens the text, as the next
   // check shows.
   EXPECT_EQ(std::string("\x02\x01"
                         "abc"),
             resolvedText("\\c0abc"));
   EXPECT_EQ(std::string("a\x01"), resolvedText("a\\c0"));
   // Colour bytes are not consecutive: \c8 is 0x0c and \c9 is 0x0e, which steps over 0x0d, the
   // carriage return.
   EXPECT_EQ(std::string("\x0b\x0c\x0e\x0f\x10\x11"), resolvedText("\\c7\\c8\\c9\\cr\\cp\\co"));
   EXPECT_EQ(std::string("\n\r\t\"'\\q"), resolvedText("\\n\\r\\t\\\"\\'\\\\\\q"));
   EXPECT_EQ(std::string("AZ"), resolvedText("\\x41\\x5a"));

   std::string bad = "\\x4g";
   EXPECT_FALSE(Con::resolveEscapes(bad.data()));
   std::string badColour = "\\cz";
   EXPECT_FALSE(Con::resolveEscapes(badColour.data()));

   char out[64];
   Con::addEscapes(out, sizeof(out), "\t\x01\x10"
                                     "a");
   // Byte 0x10 is written in hex although \cp would read back to the same byte. In the next text
   // 0x0f does get its short form \cr, and 0x7f passes unchanged.
   EXPECT_STREQ("\\t\\c0\\x10a", out);
   Con::addEscapes(out, sizeof(out), "\"q\" \\ \r\n\x0f\x08\x7f");
   EXPECT_STREQ("\\\"q\\\" \\\\ \\r\\n\\cr\\x08\x7f", out);
   // The length includes the terminator: 2 + 3 + 4 + 1 characters, plus 1, makes 11.
   EXPECT_EQ(strlen("\\t\\c0\\x10a") + 1, Con::escapedLength("\t\x01\x10"
                                                             "a"));
   // A short destination takes whole escapes only.
   char small[3];
   // After "a" two bytes are left, but \t needs two and the terminator a third, so the tab is
   // dropped whole.
   Con::addEscapes(small, sizeof(small), "a\tb");
   EXPECT_STREQ("a", small);

   // What addEscapes writes, resolveEscapes reads back.
   std::string all;
   // Zero is left out because it would end the C string. Byte 1, which is colour 0, comes first
   // and so triggers the leading byte 2 on the way back.
   for (int c = 1; c < 256; c++)
      all.push_back(char(c));
   std::vector<char> escaped(Con::escapedLength(all.c_str()));
   Con::addEscapes(escaped.data(), U32(escaped.size()), all.c_str());
   std::string back(escaped.data());
   ASSERT_TRUE(Con::resolveEscapes(back.data()));
   // A leading colour 0 comes back with byte 2 in front.
   EXPECT_EQ("\x02" + all, std::string(back.c_str()));
}

TEST(ScriptScanner, MalformedEscapeEndsTheTokenStream)
{
   std::vector<Tok> t = scan("a \"x\\x4g\" b");
   // The bad string yields the end token, so "b" is not reached.
   ASSERT_EQ(1u, t.size());
   EXPECT_EQ(TokIdentifier, t[0].type);
}

TEST(ScriptScanner, ReportWithoutFileNamePrintsOnlyTheMessage)
{
   contest::CapturedOutput out;
   // $ScriptError gathers text across reports and outlives a test, so it is emptied first. Without
   // a file name the report leaves it empty.
   Con::writeVariable("$ScriptError", "");
   Con::evalString("foo(;", false, nullptr);
   ASSERT_EQ(1u, out.messages().size());
   EXPECT_EQ("parse error", out.messages()[0].text);
   EXPECT_EQ(ConsoleLevelError, out.messages()[0].level);
   EXPECT_STREQ("", Con::readVariable("$ScriptError"));
}

TEST(ScriptScanner, ReportMarksTheErrorPointAndCountsErrors)
{
   contest::CapturedOutput out;
   Con::writeVariable("$ScriptError", "");

   // The error is at "=" on line 1; the scanner has read that whole line,
   // so the mark falls on the first byte of line 2.
   Con::evalString("a = 1;\nfoo();", false, "ctx.cs");
   std::vector<std::string> expected = {
      "ctx.cs Line: 1 - parse error",
      ">>> Advanced script error report.  Line 1.",
      ">>> Some error context, with ## on sides of error halt:",
      " = 1;\n##f##oo();",
      ">>> Error report complete.\n",
   };
   EXPECT_EQ(expected, out.texts());
   EXPECT_STREQ("ctx.cs Line: 1 - Syntax error.", Con::readVariable("$ScriptError"));
   // The counter carries on from earlier reports, so only a lower bound and, further down, the
   // step of one can be checked.
   S32 firstHash = Con::readIntVariable("$ScriptErrorHash");
   EXPECT_GE(firstHash, 1000);

   // The second report: the items before the error still run, the context
   // ends at the end of the text, $ScriptError gathers both errors and the
   // hash counts on.
   out.clear();
   // The error is on the last line, which has been read whole, so the mark falls at the end of the
   // text and no byte is left to stand between two ##. "before" is printed last because the
   // statements run after parsing.
   Con::evalString("echo(\"before\");\nfoo(;\n", false, "two.cs");
   expected = {
      "two.cs Line: 2 - parse error",
      ">>> Advanced script error report.  Line 2.",
      ">>> Some error context, with ## on sides of error halt:",
      "cho(\"before\");\nfoo(;\n##",
      ">>> Error report complete.\n",
      "before",
   };
   EXPECT_EQ(expected, out.texts());
   EXPECT_STREQ("ctx.cs Line: 1 - Syntax error.\ntwo.cs Line: 2 - Syntax error.", Con::readVariable("$ScriptError"));
   EXPECT_EQ(firstHash + 1, Con::readIntVariable("$ScriptErrorHash"));

   for (const contest::Message& m : out.messages())
   {
      // rfind with position 0 tests for a prefix: the ">>> " lines are warnings, while the error
      // line and the context are errors.
      ConsoleLevel expectedLevel = m.text.rfind(">>> ", 0) == 0 ? ConsoleLevelWarning : ConsoleLevelError;
      if (m.text == "before")
         expectedLevel = ConsoleLevelNormal;
      EXPECT_EQ(expectedLevel, m.level) << m.text;
   }
   Con::writeVariable("$ScriptError", "");
}

TEST(ScriptScanner, ContextIsLimitedAroundTheErrorPoint)
{
   struct Case
   {
      std::string text;
      std::string context;
   };
   const std::string ys(600, 'y');
   const std::string xs(300, 'x');
   const std::string spaces(1500, ' ');
   // First case: the marked y and 511 more make 512. Second: going back from the mark, the break
   // after the x run is only 4 bytes away and is passed, while the one before it lies 305 back and
   // stops the context. Third: the text has 7 + 1500 + 3 = 1510 bytes, and the context starts at
   // offset 495.
   const Case cases[] = {
      // Forward: at most 512 bytes from the mark on.
      {"%a = 1;\n@;\n" + ys, "a = 1;\n@;\n##y##" + std::string(511, 'y')},
      // Backward: a line break stops the context only beyond 256 bytes; the
      // text's first byte is never shown.
      {"%a = 1;\n" + xs + "\n@;\n", xs + "\n@;\n##"},
      // At most 1016 bytes in all.
      {"%a = 1;" + spaces + "@;\n", ("%a = 1;" + spaces + "@;\n").substr(1510 - 1015) + "##"},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      Con::evalString(c.text.c_str(), false, "long.cs");
      // The context is the fourth message, after the error line and two headings.
      ASSERT_GE(out.messages().size(), 4u);
      EXPECT_EQ(c.context, out.messages()[3].text);
   }
   Con::writeVariable("$ScriptError", "");
}

TEST(ScriptScanner, CommentLeftOpenIsReported)
{
   contest::CapturedOutput out;
   // The message comes first because it arises while scanning, before anything runs; the open
   // comment does not keep the finished echo from running.
   Con::evalString("echo(\"ran\"); /* never closed", false, nullptr);
   std::vector<std::string> expected = {"unexpected end of file found in comment", "ran"};
   EXPECT_EQ(expected, out.texts());
}
