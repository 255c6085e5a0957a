// The console's script functions for text, lists, tags, escapes and output,
// called by name as a script would.
#include "consoleTestUtil.h"
#include "testUtil.h"

#include "console/consoleInternal.h"
#include "core/stringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using contest::CapturedOutput;

namespace
{
   // Calls the console's script functions by name and compares the text they return, mostly
   // through tables of cases that runCases works through. Functions whose effect lies elsewhere
   // are checked by hand: in captured output, in script variables, in the log buffer or on the
   // evaluator's frame stack. Tests that push frames pop them again, because gEvalState is shared
   // by the whole process.
   struct ConsoleFunctionCase
   {
      // The function's name comes first, followed by its arguments.
      std::vector<std::string> call;
      // Results are compared as text, so numbers are written as strings too.
      std::string expected;
   };

   void runCases(const std::vector<ConsoleFunctionCase>& cases)
   {
      contest::ensureConsole();
      for (const ConsoleFunctionCase& c : cases)
      {
         // Labels a failure with its row, for example "[getWord][a  b][1]", since every row fails
         // at the same source line.
         std::string where;
         for (const std::string& a : c.call)
            where += "[" + a + "]";
         EXPECT_EQ(contest::call(c.call), c.expected) << where;
      }
   }
}

// Each separator ends a unit, so two in a row enclose an empty one: "a  b" has three words and
// word 1 is empty. A separator at the very end opens no further unit, which is why "a b " counts 2
// and a lone space counts 1.
TEST(ConsoleFunctions, WordsFieldsAndRecords)
{
   // Setting a unit past the end pads with separators: word 2 of "a" needs two spaces before the
   // "x". Removing a unit takes one neighbouring separator with it, so no empty unit is left
   // behind. Indexes outside the text give an empty result when reading and the unchanged text
   // when removing.
   runCases({
      // units, counts and ranges
      {{"getWord", "a  b", "1"}, ""},
      {{"getWord", "a  b", "2"}, "b"},
      {{"getWord", "a b", "-1"}, ""},
      {{"getWord", "a b", "2"}, ""},
      {{"getWord", "a\tb\nc", "2"}, "c"},
      {{"getWordCount", "a  b"}, "3"},
      {{"getWordCount", "a b"}, "2"},
      {{"getWordCount", "a b "}, "2"},
      {{"getWordCount", " "}, "1"},
      {{"getWordCount", ""}, "0"},
      {{"getWords", "a b c d", "1", "2"}, "b c"},
      {{"getWords", "a b c", "1"}, "b c"},
      {{"getWords", "a b c", "1", "9"}, "b c"},
      {{"getWords", "a b c", "2", "1"}, ""},
      {{"getWords", "a b c", "3"}, ""},
      {{"getWords", "a b c", "-1"}, ""},
      {{"getWords", "a  b c", "0", "1"}, "a "},
      // replace and remove
      {{"setWord", "a b c", "1", "x"}, "a x c"},
      {{"setWord", "a", "2", "x"}, "a  x"},
      {{"setWord", "", "0", "x"}, "x"},
      {{"setWord", "a b", "1", "long one"}, "a long one"},
      // An index far beyond the text pads nothing: the text comes back.
      {{"setWord", "a", "2000000000", "x"}, "a"},
      {{"removeWord", "a b c", "2"}, "a b"},
      {{"removeWord", "a b c", "0"}, "b c"},
      {{"removeWord", "a b c", "1"}, "a c"},
      {{"removeWord", "a b", "5"}, "a b"},
      {{"removeWord", "a b", "-1"}, "a b"},
      {{"removeWord", "a", "0"}, ""},
      // fields: tabs and newlines only
      {{"getFieldCount", "a b\tc"}, "2"},
      {{"getField", "a b\tc", "0"}, "a b"},
      {{"getFields", "a\tb\tc", "1"}, "b\tc"},
      {{"setField", "a\tb", "3", "x"}, "a\tb\t\tx"},
      {{"removeField", "a\tb\tc", "1"}, "a\tc"},
      // records: newlines only
      {{"getRecordCount", "a\tb\nc d"}, "2"},
      {{"getRecord", "a\tb\nc d", "1"}, "c d"},
      {{"getRecords", "1\n2\n3", "0", "1"}, "1\n2"},
      {{"setRecord", "1", "1", "2"}, "1\n2"},
      {{"removeRecord", "1\n2", "1"}, "1"},
      // first and rest
      {{"firstWord", "one two three"}, "one"},
      {{"firstWord", "one\ttwo"}, "one\ttwo"},
      {{"restWords", "one two three"}, "two three"},
      {{"restWords", "one"}, ""},
   });
}

// Replacement goes from left to right and does not look again at what it has replaced: in "aaa"
// the first two letters become "b" and the last stays, giving "ba". strpos counts from the start
// of the text even when given an offset, so searching "abcabc" from 3 finds "c" at 5.
TEST(ConsoleFunctions, TextFunctions)
{
   // Some literals are split in two because a hex escape takes in every hex digit that follows:
   // "\x01" and "12" written together would be read as one character.
   runCases({
      {{"strcmp", "a", "b"}, "-1"},
      {{"strcmp", "b", "a"}, "1"},
      {{"strcmp", "a", "A"}, "1"},
      {{"strcmp", "\xe9", "a"}, "1"},   // bytes compare unsigned
      {{"strcmp", "same", "same"}, "0"},
      {{"stricmp", "ABC", "abc"}, "0"},
      {{"strlen", "hello"}, "5"},
      {{"strstr", "hello", "ll"}, "2"},
      {{"strstr", "hello", "x"}, "-1"},
      {{"strpos", "abcabc", "c", "3"}, "5"},
      {{"strpos", "abcabc", "c", "-1"}, "-1"},
      {{"strpos", "abc", "c", "99"}, "-1"},
      {{"ltrim", " \t\nab "}, "ab "},
      {{"rtrim", " ab \t\n"}, " ab"},
      {{"trim", "  ab  "}, "ab"},
      {{"trim", "   "}, ""},
      {{"stripChars", "a-b_c", "-_"}, "abc"},
      {{"strlwr", "AbC"}, "abc"},
      {{"strupr", "AbC"}, "ABC"},
      {{"strchr", "hello", "l"}, "llo"},
      {{"strchr", "hello", "x"}, ""},
      {{"strreplace", "aaa", "aa", "b"}, "ba"},
      {{"strreplace", "a.b.c", ".", "::"}, "a::b::c"},
      {{"strreplace", "abc", "", "x"}, "abc"},
      {{"getSubStr", "hello", "1", "3"}, "ell"},
      {{"getSubStr", "hello", "3", "99"}, "lo"},
      {{"getSubStr", "hello", "9", "1"}, ""},
      {{"stripTrailingSpaces", "name__ "}, "name"},
      {{"stripTrailingSpaces", " _ "}, ""},
      {{"stripColorCodes", std::string("a\x01\x02" "b\tc\x11\x12")}, "ab\tc\x12"},
      {{"detag", "plain"}, "plain"},
      {{"detag", "\x01" "12 the text"}, "the text"},
      {{"detag", "\x01" "12"}, ""},
      {{"getTag", "\x01" "12 the text"}, "12"},
      {{"getTag", "\x01" "12"}, "12"},
      {{"getTag", "plain"}, "plain"},
   });
}

TEST(ConsoleFunctions, ReplacingAUnitOfAnEarlierResultKeepsTheWholeText)
{
   contest::ensureConsole();
   // Native code may hand one call's result straight to the next call; that
   // text lies where the next result is written, and moves when that space
   // has to grow.
   const char* words = Con::executeArgs(3, "getWords", "abc def ghi", "0");
   // The new word is longer than the one it replaces, so writing it over the source in place would
   // destroy "def ghi" before it had been copied.
   EXPECT_STREQ(Con::executeArgs(4, "setWord", words, "0", "replacement"), "replacement def ghi");
   words = Con::executeArgs(3, "getWords", "abc", "0");
   // "abc" holds only word 0, so setting word 20000 takes 20000 spaces. The result is copied into
   // a string before another call can reuse the space.
   std::string padded = Con::executeArgs(4, "setWord", words, "20000", "x");
   EXPECT_EQ(padded, "abc" + std::string(20000, ' ') + "x");
}

TEST(ConsoleFunctions, GetSubStrWithNegativeArgumentsReportsAScriptError)
{
   CapturedOutput out;
   EXPECT_EQ(contest::call({"getSubStr", "hello", "-1", "2"}), "");
   ASSERT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(out.messages()[0].text,
             "getSubStr(...): error, starting position and desired length must be >= 0: (-1, 2)");
   EXPECT_EQ(out.messages()[0].level, ConsoleLevelError);
   // The captured message carries text and level only; the type has to be read from the log
   // buffer.
   EXPECT_EQ(contest::lastLogLines(1)[0].type, ConsoleTypeScript);
}

TEST(ConsoleFunctions, EscapesBothWays)
{
   // The two directions are not exact mirrors: \x01 expands to \c0, but collapsing a leading \c0
   // puts \x02 in front of the \x01. In the last row the collapsed \x00 ends the text, so only "a"
   // can be seen.
   runCases({
      {{"expandEscape", std::string("\x10")}, "\\x10"},
      {{"expandEscape", "tab\there \"q\" \\"}, "tab\\there \\\"q\\\" \\\\"},
      {{"expandEscape", std::string("\x01\x0f")}, "\\c0\\cr"},
      {{"collapseEscape", "\\c0x"}, "\x02\x01x"},
      {{"collapseEscape", "a\\tb"}, "a\tb"},
      // A malformed escape stops the work: what follows stays as written.
      {{"collapseEscape", "\\n\\xZZ\\t"}, "\n\\xZZ\\t"},
      {{"collapseEscape", "ab\\cq\\n"}, "ab\\cq\\n"},
      {{"collapseEscape", "a\\x00b\\xZZ"}, "a"},
   });
}

TEST(ConsoleFunctions, NextTokenSetsTheVariableAndReturnsTheRest)
{
   contest::ensureConsole();
   // Only delimiter characters are skipped; spaces belong to the token.
   EXPECT_EQ(contest::call({"NextToken", "  a,b", "conTok", ","}), "b");
   EXPECT_STREQ(Con::readVariable("$conTok"), "  a");
   // Delimiters are skipped before the token and again after it, so ",,x,,y" yields "x" and leaves
   // "y" without a comma.
   EXPECT_EQ(contest::call({"NextToken", ",,x,,y", "conTok", ","}), "y");
   EXPECT_STREQ(Con::readVariable("$conTok"), "x");
   // With the last token the rest is empty, yet the variable is still set. A caller looping until
   // the rest is empty must handle that token too.
   EXPECT_EQ(contest::call({"NextToken", "last", "conTok", ","}), "");
   EXPECT_STREQ(Con::readVariable("$conTok"), "last");

   // Inside a running script function the token goes to a local variable.
   gEvalState.pushFrame(gStringTable->intern("someFunction"), nullptr);
   EXPECT_EQ(contest::call({"NextToken", "p q", "t", " "}), "q");
   EXPECT_STREQ(gEvalState.topFrame()->getText(gStringTable->intern("%t")), "p");
   // While the frame stays on the stack, NextToken would go on writing local variables in later
   // tests.
   gEvalState.popFrame();
}

TEST(ConsoleFunctions, OutputFunctionsPrintAtTheirLevels)
{
   CapturedOutput out;
   // The arguments are joined without a separator into one message, so three calls give exactly
   // three messages.
   contest::call({"echo", "a", "b", "c"});
   contest::call({"warn", "w"});
   contest::call({"error", "e", "!"});
   ASSERT_EQ(out.messages().size(), 3u);
   EXPECT_EQ(out.messages()[0].text, "abc");
   EXPECT_EQ(out.messages()[0].level, ConsoleLevelNormal);
   EXPECT_EQ(out.messages()[1].level, ConsoleLevelWarning);
   EXPECT_EQ(out.messages()[2].text, "e!");
   EXPECT_EQ(out.messages()[2].level, ConsoleLevelError);
}

TEST(ConsoleFunctions, LogModeEchoFlagClipboardAndCls)
{
   testutil::ScopedTempDir dir;
   contest::ensureConsole();
   contest::call({"setLogMode", "2"});
   EXPECT_EQ(Con::getLogMode(), 2);
   // Logging has to be off again, or later tests would keep writing to the log file.
   contest::call({"setLogMode", "0"});

   contest::call({"setEchoFileLoads", "true"});
   EXPECT_TRUE(Con::getEchoFileLoads());
   contest::call({"setEchoFileLoads", "0"});
   EXPECT_FALSE(Con::getEchoFileLoads());

   // No video system runs here: the clipboard is the process's own.
   EXPECT_EQ(contest::call({"setClipboard", "copied text"}), "1");
   EXPECT_EQ(contest::call({"getClipboard"}), "copied text");

   Con::print("something");
   contest::call({"cls"});
   EXPECT_TRUE(contest::lastLogLines(10).empty());
}

TEST(ConsoleFunctions, BacktracePrintsEveryFrame)
{
   CapturedOutput out;
   // Frames that are already on the stack also show up in the trace, so their number is noted here
   // and the loop below pops only down to it.
   U32 base = gEvalState.getFrameCount();
   Namespace* ns = Con::namespaceByName(gStringTable->intern("ConTraceNs"));
   gEvalState.pushFrame(gStringTable->intern("first"), nullptr);
   // A frame without a function prints as an empty name, which gives the "->->" between "first"
   // and "third".
   gEvalState.pushFrame(nullptr, nullptr);
   gEvalState.pushFrame(gStringTable->intern("third"), ns);
   contest::call({"backtrace"});
   while (gEvalState.getFrameCount() > base)
      gEvalState.popFrame();
   ASSERT_EQ(out.messages().size(), 1u);
   std::string below;
   for (U32 i = 0; i < base; i++)
      below += "->";
   // (function names keep the spelling the process's string table saw first)
   EXPECT_EQ(testutil::lowerCase(out.messages()[0].text),
             testutil::lowerCase("BackTrace: " + below + "->first->->ConTraceNs::third"));
}

TEST(ConsoleFunctions, ExpandFilenameWithoutARunningScriptKeepsTheName)
{
   runCases({
      {{"expandFilename", "~/x.cs"}, "~/x.cs"},
      {{"expandFilename", "./y.cs"}, "./y.cs"},
   });
   // Four bytes cannot hold the nine characters of "longer.cs" and its terminator. The call must
   // fail, leave an empty string and report the name.
   char small[4];
   CapturedOutput out;
   EXPECT_FALSE(Con::expandScriptPath(small, sizeof(small), "longer.cs"));
   EXPECT_STREQ(small, "");
   EXPECT_EQ(out.texts(), std::vector<std::string>{"Buffer overflow attempting to expand filename: longer.cs"});
}
