// The console seen from script text: packages and Parent::, the console's
// functions inside running scripts, paths relative to the running file and
// evaluation with echo.
#include "testUtil.h"
#include "consoleTestUtil.h"

#include "console/consoleInternal.h"
#include "console/simBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using contest::CapturedOutput;

// Two packages override one plain function, are stacked, and are then taken down from the bottom.
TEST(ConsoleScript, PackagesOverrideAndParentReachesTheOverriddenFunction)
{
   contest::ensureConsole();
   std::vector<std::string> printed = contest::printedBy(
      "function conScriptGreet(%who) { return \"hello \" @ %who; }\n"
      "package ConScriptPkgA {\n"
      "   function conScriptGreet(%who) { return \"A(\" @ Parent::conScriptGreet(%who) @ \")\"; }\n"
      "};\n"
      "package ConScriptPkgB {\n"
      "   function conScriptGreet(%who) { return \"B(\" @ Parent::conScriptGreet(%who) @ \")\"; }\n"
      "};\n"
      "echo(conScriptGreet(\"x\"));\n"
      "activatePackage(ConScriptPkgA);\n"
      "activatePackage(ConScriptPkgB);\n"
      "echo(conScriptGreet(\"x\"));\n"
      "echo(isPackage(ConScriptPkgA) @ isPackage(ConScriptPkgNone));\n"
      "deactivatePackage(ConScriptPkgA);\n"
      "echo(conScriptGreet(\"x\"));\n");
   // With both packages active the call enters B, whose Parent:: leads to A, whose Parent:: leads
   // to the plain function, giving "B(A(hello x))". The two isPackage results, 1 and 0, join to
   // "10". Deactivating A, which was activated first, also takes off B above it, so the last call
   // prints "hello x" and not "B(hello x)".
   EXPECT_EQ(printed, (std::vector<std::string>{"hello x", "B(A(hello x))", "10", "hello x"}));
}

TEST(ConsoleScript, FunctionsDeclaredWhilePackagesAreActiveLandInTheirOwnNamespace)
{
   contest::ensureConsole();
   std::vector<std::string> printed = contest::printedBy(
      "function conScriptLate() { return \"outer\"; }\n"
      "package ConScriptLatePkg { function conScriptLate() { return \"pkg\"; } };\n"
      "activatePackage(ConScriptLatePkg);\n"
      // Redefining the outer function while the package is active replaces
      // the outer one, not the packaged one.
      "function conScriptLate() { return \"outer2\"; }\n"
      "echo(conScriptLate());\n"
      "deactivatePackage(ConScriptLatePkg);\n"
      "echo(conScriptLate());\n");
   // "pkg" shows that the late definition did not displace the active package. "outer2" shows that
   // deactivation uncovers the redefined function instead of bringing back "outer".
   EXPECT_EQ(printed, (std::vector<std::string>{"pkg", "outer2"}));
}

TEST(ConsoleScript, TextFunctionsFromScript)
{
   contest::ensureConsole();
   std::vector<std::string> printed = contest::printedBy(
      "echo(getWord(\"a  b\", 2) @ \"|\" @ getWordCount(\"a  b\"));\n"
      "echo(setWord(\"a\", 2, \"x\"));\n"
      "echo(strreplace(\"aaa\", \"aa\", \"b\") @ strpos(\"abcabc\", \"c\", 3));\n"
      "echo(getSubStr(\"hello\", 1, 3) @ strupr(\"x\") @ trim(\"  y  \"));\n"
      "function conScriptTokens(%list) {\n"
      "   while (%list !$= \"\") { %list = nextToken(%list, \"tok\", \",\"); %all = %all @ \"[\" @ %tok @ \"]\"; }\n"
      "   return %all;\n"
      "}\n"
      "echo(conScriptTokens(\"a,,b,c\"));\n"
      "echo(\"a\", \"b\", \"c\");\n");
   // Two spaces enclose an empty word, so "a  b" has three words with "b" at index 2, and setWord
   // pads "a" with two spaces to reach that index. Replacing does not overlap: "aaa" becomes "ba",
   // and the search from 3 finds "c" at 5. nextToken stores each token in %tok and skips the empty
   // one between the commas, hence three brackets. echo joins its arguments without a separator.
   EXPECT_EQ(printed, (std::vector<std::string>{"b|3", "a  x", "ba5", "ellXy", "[a][b][c]", "abc"}));
}

TEST(ConsoleScript, PathsExpandAgainstTheRunningFile)
{
   contest::ensureConsole();
   // "~" becomes the first folder of the running file's path, while "./" becomes the folder the
   // file is in, so the two differ for game/scripts/a.cs. A plain name is left alone.
   EXPECT_EQ(contest::printedBy("echo(expandFilename(\"~/ui/a.gui\"));", "game/main.cs"),
             std::vector<std::string>{"game/ui/a.gui"});
   EXPECT_EQ(contest::printedBy("echo(expandFilename(\"./b.cs\"));", "game/scripts/a.cs"),
             std::vector<std::string>{"game/scripts/b.cs"});
   EXPECT_EQ(contest::printedBy("echo(expandFilename(\"plain.cs\"));", "game/scripts/a.cs"),
             std::vector<std::string>{"plain.cs"});
   // "main.cs" has no folder to put in place of "~". The error is printed first, then
   // expandFilename yields an empty string that echo still prints, which makes two texts.
   EXPECT_EQ(contest::printedBy("echo(expandFilename(\"~/x.cs\"));", "main.cs"),
             (std::vector<std::string>{"Illegal CodeBlock path detected (no mod directory): main.cs", ""}));
}

TEST(ConsoleScript, EvaluatingWithEchoPrintsThePromptAndTheText)
{
   // The capture's constructor also starts the console, so it has to come before the first
   // evaluation.
   CapturedOutput out;
   Con::evalString("$conScriptEcho = 1;", true);
   EXPECT_EQ(out.texts(), std::vector<std::string>{"% $conScriptEcho = 1;"});
   EXPECT_EQ(Con::readIntVariable("$conScriptEcho"), 1);
   // The numbers are formatted into the text before it runs, so the script evaluated is "return 2
   // + 3;".
   EXPECT_STREQ(Con::evalFormatted("return %d + %d;", 2, 3), "5");
}

TEST(ConsoleScript, BacktraceAndObjectFieldsByDottedName)
{
   contest::ensureConsole();
   // Remembers whether this test started the simulation, so that it stops just what it started and
   // leaves one that was already running alone.
   bool startedSim = false;
   if (!Sim::isStarted())
   {
      Sim::startSim();
      startedSim = true;
   }
   std::vector<std::string> printed = contest::printedBy(
      "function ConScriptNs::inner() { backtrace(); }\n"
      "function conScriptOuter() { ConScriptNs::inner(); }\n"
      "conScriptOuter();\n"
      "new ScriptObject(ConScriptObj) { size = 42; };\n");
   // An assertion, because printed[0] is read next and must exist. Later texts are not compared.
   ASSERT_FALSE(printed.empty());
   // (function names keep the spelling the process's string table saw first)
   EXPECT_EQ(testutil::lowerCase(printed[0]), testutil::lowerCase("BackTrace: ->conScriptOuter->ConScriptNs::inner"));
   // The part before the dot names the object and the part after it the field. A missing field and
   // a deleted object both read as an empty string, not as null, which EXPECT_STREQ would tell
   // apart.
   EXPECT_STREQ(Con::readVariable("ConScriptObj.size"), "42");
   EXPECT_STREQ(Con::readVariable("ConScriptObj.missingField"), "");
   contest::printedBy("ConScriptObj.delete();");
   EXPECT_STREQ(Con::readVariable("ConScriptObj.size"), "");
   if (startedSim)
      Sim::stopSim();
}

namespace
{
   // These functions match the callback signatures registerExtension takes. The test does not
   // parse anything through them; otherParse serves as an address that identifies the registered
   // parser.
   const char* otherFile()
   {
      return "other";
   }
   S32 otherLine()
   {
      return 0;
   }
   S32 otherParse()
   {
      return 0;
   }
   void otherRestart()
   {
   }
   void otherScanBuffer(const char*, const char*)
   {
   }
}

TEST(ConsoleScript, ParsersAreChosenByExtensionIgnoringCase)
{
   contest::ensureConsole();
   ConsoleParser* script = ConsoleParser::getDefault();
   ASSERT_NE(script, nullptr);
   EXPECT_STREQ(script->extension, "cs");
   ASSERT_TRUE(ConsoleParser::registerExtension("conTestExt", otherFile, otherLine, otherParse, otherRestart,
                                                otherScanBuffer));
   // The name is in capitals while the registration is in mixed case, so finding the parser needs
   // a comparison that ignores case. Falling back to the default would make the table below
   // meaningless, hence the assertion.
   ConsoleParser* other = ConsoleParser::forFileName("a/b.CONTESTEXT");
   ASSERT_NE(other, script);
   EXPECT_EQ(other->parse, otherParse);

   struct Case
   {
      const char* fileName;
      ConsoleParser* expected;
   };
   // What counts is the text after the last dot of the file's own name. "x.cs.conTestExt"
   // therefore goes to the new parser, and "dir.conTestExt/file" to the default because its dot
   // belongs to a folder. Null, no extension and an unknown extension get the default too.
   const Case cases[] = {
      {nullptr, script},           {"main.cs", script},    {"MAIN.CS", script},
      {"noExtension", script},     {"x.unknown", script},  {"dir.conTestExt/file", script},
      {"x.cs.conTestExt", other},  {"x.conTestExt.cs", script},
   };
   for (const Case& c : cases)
      EXPECT_EQ(ConsoleParser::forFileName(c.fileName), c.expected) << (c.fileName ? c.fileName : "(none)");
}
