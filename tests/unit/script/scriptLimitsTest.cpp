// What a script text may cost the compiler: nesting of any depth fails the
// text's own exec or eval with an error (the script that ran it goes on),
// and a text or compiled file past the size bound is refused before it is
// compiled or loaded.
#include "scriptTestUtil.h"

#include "console/astNodes.h"
#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/parser.h"
#include "console/simBase.h"
#include "console/stringStack.h"
#include "core/resManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
   // One construct that nests: the text is head, open repeated, core, close
   // repeated, tail. Run within the limits it sets $nest to what it names.
   struct NestingCase
   {
      const char* name;
      const char* head;
      const char* open;
      const char* core;
      const char* close;
      const char* tail;
      const char* result;   // $nest after a run within the limits
   };

   const NestingCase kNestingCases[] = {
      {"parentheses", "$nest = ", "(", "1", ")", ";", "1"},
      {"negation", "$nest = 1 + ", "- ", "1", "", ";", "2"},
      {"logical not", "$nest = ", "!", "1", "", ";", "1"},
      {"complement", "$nest = ", "~", "0", "", ";", "0"},
      {"tag dereference", "$nest = 1 @ ", "*", "1", "", ";", "1"},
      {"?: in the true branch", "$nest = ", "1 ? ", "1", " : 0", ";", "1"},
      {"?: in the false branch", "$nest = ", "0 ? 0 : ", "1", "", ";", "1"},
      {"?: in the test", "$nest = ", "(", "1", " ? 1 : 0)", ";", "1"},
      {"concatenation", "$nest = 1 @ ", "\"\" @ (", "\"\"", ")", ";", "1"},
      {"arithmetic on the right", "$nest = ", "0 + (", "1", ")", ";", "1"},
      {"function call arguments", "$nest = ", "strlen(", "1", ")", ";", "1"},
      {"method call arguments", "$nest = ", "NestObject.back(", "1", ")", ";", "1"},
      {"method call chain", "$nest = NestObject", ".self()", "", "", ".back(1);", "1"},
      {"field chain", "$nest = NestObject", ".self", "", "", ".one;", "1"},
      {"array indices", "$nestArray1 = 1; $nest = ", "$nestArray[", "1", "]", ";", "1"},
      {"index lists", "$nestArray_1 = 1; $nest = ", "$nestArray[\"\", ", "1", "]", ";", "1"},
      {"assignment chain", "", "$nest = ", "1", "", ";", "1"},
      {"compound assignment chain", "$nest = ", "$nestBits |= ", "1", "", ";", "1"},
      {"field assignment chain", "$nest = ", "NestObject.value = ", "1", "", ";", "1"},
      {"if blocks", "", "if (1) { ", "$nest = 1;", " }", "", "1"},
      {"if without braces", "", "if (1) ", "$nest = 1;", "", "", "1"},
      {"else-if chains", "", "if (0) $nest = 0; else ", "$nest = 1;", "", "", "1"},
      {"while loops", "", "while (1) { ", "$nest = 1;", " break; }", "", "1"},
      {"for loops", "", "for (;;) { ", "$nest = 1;", " break; }", "", "1"},
      {"do loops", "", "do { ", "$nest = 1;", " } while (0)", "", "1"},
      {"switch", "", "switch (1) { case 1: ", "$nest = 1;", " }", "", "1"},
      {"switch$", "", "switch$ (\"a\") { case \"a\": ", "$nest = 1;", " }", "", "1"},
      {"objects inside objects", "$nestGroup = ", "new SimGroup() { ", "", "}; ", "$nest = 1;", "1"},
   };

   const NestingCase& nestingCase(const char* name)
   {
      for (const NestingCase& c : kNestingCases)
         if (strcmp(c.name, name) == 0)
            return c;
      ADD_FAILURE() << "no nesting case " << name;
      return kNestingCases[0];
   }

   std::string nestedText(const NestingCase& c, size_t levels)
   {
      const std::string open = c.open, close = c.close;
      std::string text;
      text.reserve(strlen(c.head) + levels * (open.size() + close.size()) + strlen(c.core) + strlen(c.tail));
      text += c.head;
      for (size_t i = 0; i < levels; i++)
         text += open;
      text += c.core;
      for (size_t i = 0; i < levels; i++)
         text += close;
      text += c.tail;
      return text;
   }

   bool printed(const contest::CapturedOutput& out, const std::string& text)
   {
      for (const std::string& line : out.texts())
         if (line.find(text) != std::string::npos)
            return true;
      return false;
   }

   // A game folder the resource manager serves, and the script functions
   // that run a file or a text from inside a function and report that they
   // went on.
   class ScriptLimitsTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         Sim::startSim();
         mDir = new testutil::ScopedTempDir;
         testutil::writeFile("game/placeholder.txt", "");
         ResourceManager::create();
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         Con::evalString("function limitsExec(%file) { %ok = exec(%file); return \"went on \" @ %ok; }"
                         "function limitsEval(%text) { eval(%text); return \"went on\"; }"
                         "function NestTarget::back(%this, %value) { return %value; }"
                         "function NestTarget::self(%this) { return %this; }");
         Con::evalString("new ScriptObject(NestObject) { class = \"NestTarget\"; one = 1; };"
                         "NestObject.self = NestObject.getId();");
      }
      void TearDown() override
      {
         Con::writeIntVariable("$pref::Script::maxSourceBytes", CodeBlock::DefaultMaxSourceBytes);
         Con::writeIntVariable("$pref::Script::maxTextBytes", ScriptStringStack::DefaultMaxTextBytes);
         Con::writeVariable("$ScriptError", "");
         ResourceManager::destroy();
         delete mDir;
         Sim::stopSim();
      }

      // Writes the text as game/<name> (the resource manager learns of it).
      static void writeScript(const char* name, const std::string& text)
      {
         const std::string path = std::string("game/") + name;
         testutil::writeFile(path, text);
         gResourceManager->setModPaths("game");
      }

      // exec of the file from inside a script function: its result.
      static std::string execFromFunction(const char* file)
      {
         Con::writeVariable("$limitsAfter", "");
         Con::evalString((std::string("$limitsAfter = limitsExec(\"") + file + "\");").c_str());
         return Con::readVariable("$limitsAfter");
      }

      testutil::ScopedTempDir* mDir = nullptr;
   };
}

// Each construct nested within the limits compiles and runs; nested 100,000
// and 1,000,000 deep it fails its own exec and eval with the parser's error,
// and the function that ran it goes on.
TEST_F(ScriptLimitsTest, NestingOfEveryConstructFailsOnlyItsOwnExec)
{
   // The nesting is what refuses these texts, not their size.
   Con::writeVariable("$pref::Script::maxSourceBytes", "100000000");
   for (const NestingCase& c : kNestingCases)
   {
      SCOPED_TRACE(c.name);
      {
         contest::CapturedOutput out;
         Con::writeVariable("$nest", "");
         writeScript("within.cs", nestedText(c, 40));
         EXPECT_EQ("went on 1", execFromFunction("game/within.cs"));
         EXPECT_EQ(c.result, std::string(Con::readVariable("$nest")));
         EXPECT_FALSE(printed(out, "overflow")) << ::testing::PrintToString(out.texts());
         Con::evalString("if (isObject($nestGroup)) $nestGroup.delete(); $nestGroup = \"\";");
      }
      for (size_t levels : {size_t(100000), size_t(1000000)})
      {
         SCOPED_TRACE(levels);
         const std::string text = nestedText(c, levels);
         writeScript("deep.cs", text);
         contest::CapturedOutput out;
         Con::writeVariable("$nest", "");
         EXPECT_EQ("went on 0", execFromFunction("game/deep.cs"));
         EXPECT_TRUE(printed(out, "game/deep.cs Line: 1 - parser stack overflow"));
         EXPECT_EQ("", std::string(Con::readVariable("$nest")));

         out.clear();
         Con::writeVariable("$limitsText", text.c_str());
         Con::writeVariable("$limitsAfter", "");
         Con::evalString("$limitsAfter = limitsEval($limitsText);");
         Con::writeVariable("$limitsText", "");
         EXPECT_EQ("went on", std::string(Con::readVariable("$limitsAfter")));
         EXPECT_TRUE(out.saw("parser stack overflow"));
         EXPECT_EQ("", std::string(Con::readVariable("$nest")));
         Con::evalString("if (isObject($nestGroup)) $nestGroup.delete(); $nestGroup = \"\";");
      }
   }
}

// The deepest trees the parser accepts compile and run: the code
// generator's own depth count never refuses them.
TEST_F(ScriptLimitsTest, TreesAsHighAsTheParserAllowsCompileAndRun)
{
   const size_t links = ScriptParser::MaxTreeDepth - 10;
   struct Tall
   {
      NestingCase shape;
      size_t levels;
   };
   const Tall tall[] = {
      {nestingCase("method call chain"), links},
      {nestingCase("field chain"), links},
      {nestingCase("?: in the false branch"), links},
      {nestingCase("parentheses"), 900},
      {nestingCase("if blocks"), 1300},
   };
   for (const Tall& t : tall)
   {
      SCOPED_TRACE(t.shape.name);
      contest::CapturedOutput out;
      Con::writeVariable("$nest", "");
      writeScript("tall.cs", nestedText(t.shape, t.levels));
      EXPECT_EQ("went on 1", execFromFunction("game/tall.cs"));
      EXPECT_EQ(t.shape.result, std::string(Con::readVariable("$nest")));
      EXPECT_FALSE(printed(out, "overflow"));
      EXPECT_FALSE(printed(out, "too deeply"));
   }
}

// A text of more words than $pref::Script::maxSourceBytes, or a text or
// compiled file of more than eight times as many bytes, is refused with an
// error naming it, by exec, eval and compile, and the caller goes on; a text
// exactly at either bound runs. White space and comments are no words.
TEST_F(ScriptLimitsTest, TextsPastTheSizeBoundAreRefusedWhole)
{
   const U32 bound = 4096;
   Con::writeVariable("$pref::Script::maxSourceBytes", std::to_string(bound).c_str());
   // "$size = 1;" (4 words), then statements of 4 words ("$x = 1;") and of
   // 5 ("$x = -1;") to the words wanted.
   auto worded = [](size_t words) {
      std::string text = "$size = 1;";
      const size_t rest = words - 4;
      for (size_t k = 0; k < rest / 4; k++)
         text += k < rest % 4 ? "\r\n$x = -1; // five words\r\n" : " $x = 1;";
      return text;
   };
   // "$size = 1;" padded with spaces to the bytes wanted.
   auto sized = [](size_t bytes) {
      std::string text = "$size = 1;";
      text.resize(bytes, ' ');
      return text;
   };
   ASSERT_EQ(CodeBlock::countSourceWords(worded(bound + 1).c_str(), 100000), bound + 1);

   struct Case
   {
      std::string text;
      bool runs;
      const char* holds;   // what the refusal says the script holds
      const char* most;    // and the most a script may
   };
   const Case cases[] = {
      {worded(bound), true, "", ""},
      {worded(bound + 1), false, "4097 words", "(4096, $pref::Script::maxSourceBytes)"},
      {sized(8 * bound), true, "", ""},
      {sized(8 * bound + 1), false, "32769 bytes", "(32768, 8 times $pref::Script::maxSourceBytes)"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.holds);
      const std::string refusal = std::string("the script holds ") + c.holds + ", more than a script may " + c.most;
      const std::string text = c.text;

      // exec, from a function; the compiled file it writes is loaded too.
      std::remove("game/sized.cs.dso");
      writeScript("sized.cs", text);
      Con::writeVariable("$size", "");
      contest::CapturedOutput out;
      EXPECT_EQ(c.runs ? "went on 1" : "went on 0", execFromFunction("game/sized.cs"));
      EXPECT_EQ(c.runs ? "1" : "", std::string(Con::readVariable("$size")));
      EXPECT_EQ(!c.runs, printed(out, "exec - game/sized.cs: " + refusal));
      // The error says what to set the preference to.
      EXPECT_EQ(!c.runs, printed(out, "Set $pref::Script::maxSourceBytes to 4097 or more to run it."));

      // eval.
      out.clear();
      Con::writeVariable("$size", "");
      Con::writeVariable("$limitsText", text.c_str());
      Con::evalString("$limitsAfter = limitsEval($limitsText);");
      EXPECT_EQ("went on", std::string(Con::readVariable("$limitsAfter")));
      EXPECT_EQ(c.runs ? "1" : "", std::string(Con::readVariable("$size")));
      EXPECT_EQ(!c.runs, printed(out, "CodeBlock::runSource - <input>: " + refusal));

      // compile writes no compiled file for it.
      out.clear();
      std::remove("game/sized.cs.dso");
      EXPECT_EQ(c.runs ? "1" : "0", contest::call({"compile", "game/sized.cs"}));
      EXPECT_EQ(c.runs, std::filesystem::exists("game/sized.cs.dso"));
      EXPECT_EQ(!c.runs, printed(out, "compile - game/sized.cs: " + refusal));
   }

   // A compiled file past its bound is not loaded: its script runs in its
   // place, and without its script the exec fails.
   writeScript("small.cs", "$size = 2;");
   EXPECT_EQ("1", contest::call({"compile", "game/small.cs"}));
   std::string compiled = testutil::readFile("game/small.cs.dso");
   compiled.resize(8 * bound + 1, '\0');
   testutil::writeFile("game/small.cs.dso", compiled);
   gResourceManager->setModPaths("game");
   contest::CapturedOutput out;
   Con::writeVariable("$size", "");
   EXPECT_EQ("went on 1", execFromFunction("game/small.cs"));
   EXPECT_EQ("2", std::string(Con::readVariable("$size")));
   EXPECT_TRUE(printed(out, "CodeBlock::loadCompiled - game/small.cs: the script holds 32769 bytes"));
   testutil::writeFile("game/small.cs.dso", compiled);
   std::remove("game/small.cs");
   gResourceManager->setModPaths("game");
   Con::writeVariable("$size", "");
   EXPECT_EQ("went on 0", execFromFunction("game/small.cs"));
   EXPECT_EQ("", std::string(Con::readVariable("$size")));

   // Without the preference the bound is the default one.
   Con::writeVariable("$pref::Script::maxSourceBytes", "");
   EXPECT_EQ(U32(CodeBlock::DefaultMaxSourceBytes), CodeBlock::maxSourceBytes());
   Con::writeIntVariable("$pref::Script::maxSourceBytes", CodeBlock::DefaultMaxSourceBytes);
   writeScript("large.cs", worded(size_t(CodeBlock::DefaultMaxSourceBytes) + 1));
   out.clear();
   EXPECT_EQ("went on 0", execFromFunction("game/large.cs"));
   EXPECT_TRUE(printed(out, "exec - game/large.cs: the script holds 4194305 words"));
}

// The interpreter's texts stop at $pref::Script::maxTextBytes: a text that
// would take them past it (a concatenation's next part, a native's result)
// is left out with an error naming the preference, and the script goes on;
// texts within it are whole. Here at the least bound the preference takes
// (a smaller one counts as it), so that no test needs gigabytes.
TEST_F(ScriptLimitsTest, TextsPastTheTextBoundAreLeftOutAndTheScriptGoesOn)
{
   Con::writeVariable("$pref::Script::maxTextBytes", "10");
   const U32 bound = ScriptStringStack::maxTextBytes();
   ASSERT_EQ(65536u, bound);
   const std::string refusal =
      "would take the interpreter's texts past 65536 bytes ($pref::Script::maxTextBytes); it is left out.";

   // %s is 32,768 copies of x, %t as many tabs.
   const char* const start = "%s = \"x\"; %t = \"\\t\"; for (%i = 0; %i < 15; %i++) { %s = %s @ %s; %t = %t @ %t; }";
   struct Case
   {
      const char* name;
      const char* script;   // sets %s
      long length;          // of %s after it
      bool refused;
   };
   const Case cases[] = {
      {"a text within the bound", "%u = getSubStr(%s, 0, 20000); %s = %s @ %u;", 52768, false},
      {"a concatenation past it", "for (%i = 0; %i < 5; %i++) %s = %s @ %s;", 32768, true},
      {"a native's result past it", "%s = strreplace(%s, \"x\", \"xxx\");", 0, true},
      {"escapes past it", "%s = expandEscape(%t);", 0, true},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      contest::CapturedOutput out;
      Con::writeVariable("$limitsLength", "");
      Con::evalString((std::string("function limitsText() { ") + start + c.script +
                       " $limitsLength = strlen(%s); return \"went on\"; }")
                         .c_str());
      Con::evalString("$limitsAfter = limitsText();");
      EXPECT_EQ("went on", std::string(Con::readVariable("$limitsAfter")));
      EXPECT_EQ(std::to_string(c.length), std::string(Con::readVariable("$limitsLength")));
      EXPECT_EQ(c.refused, printed(out, refusal)) << ::testing::PrintToString(out.texts());
   }
}

// The code generator counts its own depth: a tree deeper than any the parser
// builds (made here node by node) stops both passes where they are and marks
// the compile failed, instead of recursing a million levels deep.
TEST(ScriptCodeGenDepth, ATreeDeeperThanTheParserBuildsStopsTheWalk)
{
   contest::ensureConsole();
   Compiler::releaseAll();
   Compiler::resetTables();
   StmtNode* statement = nullptr;
   {
      ExprNode* e = newNode<IntNode>(1);
      for (int i = 0; i < 1000000; i++)
         e = newNode<IntUnaryExprNode>('!', e);
      statement = e;
   }
   Compiler::gWalkDepth = 0;
   Compiler::gWalkTooDeep = false;
   const U32 size = sizeList(statement, 0);
   EXPECT_TRUE(Compiler::gWalkTooDeep);
   EXPECT_EQ(0u, Compiler::gWalkDepth);
   std::vector<CodeWord> code(size + 1);
   EXPECT_LE(emitList(statement, code.data(), 0, 0, 0), size);
   EXPECT_EQ(0u, Compiler::gWalkDepth);

   // A shallow tree walks whole.
   Compiler::gWalkTooDeep = false;
   EXPECT_GT(sizeList(newNode<IntUnaryExprNode>('!', newNode<IntNode>(1)), 0), 0u);
   EXPECT_FALSE(Compiler::gWalkTooDeep);
   Compiler::releaseAll();
}
