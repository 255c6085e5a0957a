// CodeBlock: the compiled-file layout, reading it back (and refusing damaged
// files), the line table and breakpoints.
#include "scriptTestUtil.h"

#include "testUtil.h"

#include "console/consoleInternal.h"
#include "console/scriptObject.h"
#include "unit/console/simTestUtil.h"
#include "core/fileStream.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "sim/netStringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scripttest::Bytes;
using scripttest::compileBytes;
using scripttest::loadBytes;
using scripttest::parseCompiled;
using scripttest::u32At;

namespace
{
   void pushU32(Bytes& b, U32 v)
   {
      for (int i = 0; i < 4; i++)
         b.push_back(U8(v >> (8 * i)));
   }

   // A compiled file from its parts.
   Bytes buildFile(const std::string& globalStrings, const std::vector<U32>& code,
                   const std::vector<std::pair<U32, std::vector<U32>>>& idents = {},
                   const std::vector<U32>& pairs = {}, const std::vector<double>& floats = {})
   {
      Bytes b;
      pushU32(b, CodeBlock::CompiledVersion);
      pushU32(b, U32(globalStrings.size()));
      b.insert(b.end(), globalStrings.begin(), globalStrings.end());
      pushU32(b, 0);
      pushU32(b, U32(floats.size()));
      for (double d : floats)
      {
         U8 raw[8];
         memcpy(raw, &d, 8);
         b.insert(b.end(), raw, raw + 8);
      }
      pushU32(b, 0);
      pushU32(b, U32(code.size()));
      pushU32(b, U32(pairs.size() / 2));
      for (U32 w : code)
      {
         if (w < 255)
            b.push_back(U8(w));
         else
         {
            b.push_back(255);
            pushU32(b, w);
         }
      }
      for (U32 p : pairs)
         pushU32(b, p);
      pushU32(b, U32(idents.size()));
      for (const auto& ident : idents)
      {
         pushU32(b, ident.first);
         pushU32(b, U32(ident.second.size()));
         for (U32 ip : ident.second)
            pushU32(b, ip);
      }
      return b;
   }

}

TEST(CompiledFile, EmptyScriptHasOneReturn)
{
   contest::ensureConsole();
   Bytes bytes = compileBytes("");
   // version, two empty string tables, two empty float tables, code size 1,
   // no pairs, the Return, no identifiers.
   Bytes expected;
   pushU32(expected, 36);
   for (int i = 0; i < 4; i++)
      pushU32(expected, 0);
   pushU32(expected, 1);
   pushU32(expected, 0);
   expected.push_back(U8(Op::Return));
   pushU32(expected, 0);
   EXPECT_EQ(expected, bytes);

   // Comments only: the same file.
   EXPECT_EQ(expected, compileBytes("// nothing\n/* at all */\n"));
}

TEST(CompiledFile, WordsFrom255OnTakeFiveBytes)
{
   contest::ensureConsole();
   scripttest::CompiledFile f = parseCompiled(compileBytes("%x = 254; %y = 255; %z = 70000;"));
   EXPECT_EQ(254u, f.code[1]);
   EXPECT_EQ(255u, f.code[7]);
   EXPECT_EQ(70000u, f.code[13]);
   Bytes raw = compileBytes("%y = 255;");
   // After the header (the string table holds "%y"): LoadImmediateInt, then
   // the byte 255 and the value as U32.
   const size_t code = 4 + 4 + 3 + 4 + 4 + 4 + 4 + 4;
   EXPECT_EQ(U8(Op::LoadImmediateInt), raw[code]);
   EXPECT_EQ(255, raw[code + 1]);
   EXPECT_EQ(255u, u32At(raw, code + 2));

   // A jump target of 255 or more is written the same way and reads back.
   std::string text = "if (%a) {";
   for (int i = 0; i < 60; i++)
      text += " %b = 1;";
   text += " }";
   Bytes big = compileBytes(text.c_str());
   f = parseCompiled(big);
   EXPECT_GT(f.code[U32(f.code.size()) - 2], 0u);
   CodeBlock* block = loadBytes(big);
   ASSERT_NE(nullptr, block);
   EXPECT_EQ(f.code.size(), block->codeSize);
   delete block;
}

// A parameter the body never names keeps its name in a compiled file (eval
// and the debugger reach it by name); a file whose identifier lies past its
// string table still loads, with that parameter unnamed.
TEST(CompiledFile, ParameterUsedNowhereKeepsItsName)
{
   contest::ensureConsole();
   Bytes bytes = compileBytes("function cbUnused(%a, %b) { return eval(\"return %a;\") @ %b; }", "params.cs");
   scripttest::CompiledFile f = parseCompiled(bytes);
   for (const auto& ident : f.idents)
      EXPECT_LT(ident.offset, f.globalStrings.size());
   // Scripts that name every parameter compile to the same bytes as before:
   // the parameter names come after the body's identifiers.
   Bytes named = compileBytes("function cbNamed(%x) { return %x; }");
   // (identifiers are written as the process's string table spells them)
   EXPECT_EQ(testutil::lowerCase(std::string("cbNamed\0%x\0", 11)),
             testutil::lowerCase(parseCompiled(named).globalStrings));

   CodeBlock* block = loadBytes(bytes, "params.cs");
   ASSERT_NE(nullptr, block);
   char args[256];
   block->getFunctionArgs(args, sizeof(args), 1);
   EXPECT_STREQ("var a, var b", args);
   {
      contest::CapturedOutput out;
      block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
      Con::evalString("echo(cbUnused(\"A\", \"B\"));", false, "params2.cs");
      ASSERT_FALSE(out.texts().empty());
      EXPECT_EQ("AB", out.texts().back());
   }

   // The identifier record of %a (the first one whose ip is the first
   // parameter word) pointed past the table: the parameter loads unnamed.
   size_t at = bytes.size() - 4;
   for (const auto& ident : f.idents)
      at -= 8 + 4 * ident.ips.size();
   ASSERT_EQ(f.idents.size(), u32At(bytes, at));
   at += 4;
   bool patched = false;
   for (const auto& ident : f.idents)
   {
      if (!ident.ips.empty() && ident.ips[0] == 7)
      {
         U32 beyond = U32(f.globalStrings.size());
         std::memcpy(bytes.data() + at, &beyond, 4);
         patched = true;
      }
      at += 8 + 4 * ident.ips.size();
   }
   ASSERT_TRUE(patched);
   CodeBlock* old = loadBytes(bytes, "params3.cs");
   ASSERT_NE(nullptr, old);
   old->getFunctionArgs(args, sizeof(args), 1);
   EXPECT_STREQ("var JUNK, var b", args);
   delete old;
}

TEST(CompiledFile, ReadBackRunsLikeTheSource)
{
   contest::CapturedOutput out;
   Bytes bytes = compileBytes("function cbAdd(%a, %b) { return %a + %b; }\n"
                              "echo(cbAdd(2, 3.5) SPC 'tag' SPC \"text\");",
                              "back.cs");
   CodeBlock* block = loadBytes(bytes, "dir/back.cs");
   ASSERT_NE(nullptr, block);
   EXPECT_STREQ("dir", block->modPath);
   EXPECT_EQ(block, CodeBlock::find(gStringTable->intern("dir/back.cs")));
   block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
   ASSERT_FALSE(out.messages().empty());
   EXPECT_EQ(0u, out.texts().back().find("5.5 "));
   EXPECT_EQ("text", out.texts().back().substr(out.texts().back().size() - 4));
}

// The bytes after a short tagged text's terminator carry no meaning, also
// when that text ends the string table.
TEST(CompiledFile, PaddingOfATaggedTextEndingTheTableIsAccepted)
{
   contest::CapturedOutput out;
   if (!gNetStringTable)
      NetStringTable::createGlobal();
   Bytes bytes = compileBytes("$cbPadded = 'ab';", "padded.cs");
   U32 size = u32At(bytes, 4);
   ASSERT_GE(size, 7u);
   ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 8 + size - 7, 7), std::string("ab\0\0\0\0\0", 7));
   for (U32 i = 3; i < 7; i++)
      bytes[8 + size - 7 + i] = U8('Z');
   bytes[8 + size - 1] = U8('Q');
   CodeBlock* block = loadBytes(bytes, "padded.cs");
   ASSERT_NE(nullptr, block);
   block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
   EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
   const char* value = Con::readVariable("$cbPadded");
   ASSERT_EQ(value[0], 1);
   ASSERT_NE(nullptr, gNetStringTable);
   EXPECT_STREQ(gNetStringTable->stringForId(U32(atoi(value + 1))), "ab");
}

TEST(CompiledFile, DamagedFilesAreRefused)
{
   contest::ensureConsole();
   const std::string strings = std::string("%x\0abc\0", 7);
   struct Case
   {
      const char* what;
      Bytes bytes;
   };
   std::vector<Case> cases = {
      {"unknown opcode", buildFile("", {200, Op::Return})},
      {"breakpoint stored", buildFile("", {Op::Breakpoint, Op::Return})},
      {"no final return", buildFile("", {Op::LoadImmediateInt, 1, Op::IntToNone})},
      {"operand past the end", buildFile("", {Op::Return, Op::LoadImmediateInt})},
      {"jump outside", buildFile("", {Op::Jump, 99, Op::Return})},
      {"jump into an operand", buildFile("", {Op::LoadImmediateInt, 1, Op::Jump, 1, Op::Return})},
      {"string offset outside", buildFile(strings, {Op::LoadImmediateString, 7, Op::StringToNone, Op::Return})},
      {"unterminated strings", buildFile("abc", {Op::LoadImmediateString, 0, Op::StringToNone, Op::Return})},
      // More than a tagged slot's padding after the last terminator.
      {"unterminated last string",
       buildFile(std::string("a\0bcdefgh", 9), {Op::LoadImmediateString, 0, Op::StringToNone, Op::Return})},
      {"float index outside", buildFile("", {Op::LoadImmediateFloat, 0, Op::FloatToNone, Op::Return})},
      {"identifier missing", buildFile(strings, {Op::SelectVariable, 0, Op::Return})},
      {"identifier in a value word",
       buildFile(strings, {Op::LoadImmediateInt, 0, Op::IntToNone, Op::Return}, {{0, {1}}})},
      {"identifier outside the code", buildFile(strings, {Op::Return}, {{0, {5}}})},
      {"optional identifier holds a value",
       buildFile(strings, {Op::PushFrame, Op::CallResolve, 0, 7, 0, Op::StringToNone, Op::Return}, {{3, {2}}})},
      {"resolved call stored", buildFile(strings, {Op::PushFrame, Op::Call, 0, 0, 0, Op::Return}, {{3, {2}}})},
      {"bad call kind", buildFile(strings, {Op::PushFrame, Op::CallResolve, 0, 0, 9, Op::Return}, {{3, {2}}})},
      {"function runs off its end",
       buildFile(strings, {Op::DeclareFunction, 0, 0, 0, 1, 9, 0, Op::LoadImmediateInt, 1, Op::Return},
                 {{3, {1}}})},
      {"function end outside", buildFile(strings, {Op::DeclareFunction, 0, 0, 0, 1, 50, 0, Op::Return}, {{3, {1}}})},
      {"huge argument count",
       buildFile(strings, {Op::DeclareFunction, 0, 0, 0, 1, 9, 0xFFFFFFF0u, Op::Return, Op::Return}, {{3, {1}}})},
      {"jump from top level into a body",
       buildFile(strings, {Op::DeclareFunction, 0, 0, 0, 1, 8, 0, Op::Return, Op::Jump, 7, Op::Return},
                 {{3, {1}}})},
      {"argument count past the code",
       buildFile(strings, {Op::DeclareFunction, 0, 0, 0, 0, 3, 100, Op::Return}, {{3, {1}}})},
      {"pair line past the highest line", buildFile("", {Op::Return}, {}, {0x80000000u, 0})},
      {"pair outside the code", buildFile("", {Op::Return}, {}, {1, 40})},
      {"pairs out of order",
       buildFile("", {Op::LoadImmediateInt, 1, Op::IntToNone, Op::Return}, {}, {1, 2, 2, 0})},
      {"huge code size", [] {
          Bytes b;
          pushU32(b, 36);
          for (int i = 0; i < 4; i++)
             pushU32(b, 0);
          pushU32(b, 0x7FFFFFFF);
          pushU32(b, 0);
          b.push_back(U8(Op::Return));
          return b;
       }()},
      {"huge string table", [] {
          Bytes b;
          pushU32(b, 36);
          pushU32(b, 0xFFFFFFF0u);
          return b;
       }()},
   };

   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      CodeBlock* block = loadBytes(c.bytes, "damaged.cs");
      EXPECT_EQ(nullptr, block) << c.what;
      delete block;
      ASSERT_EQ(1u, out.messages().size()) << c.what;
      EXPECT_EQ(ConsoleLevelError, out.messages()[0].level);
      EXPECT_EQ(0u, out.messages()[0].text.find("CodeBlock::loadCompiled - damaged.cs: damaged compiled script"))
         << out.messages()[0].text;
      EXPECT_EQ(nullptr, CodeBlock::find(gStringTable->intern("damaged.cs"))) << c.what;
   }

   // The hand-built files of the cases are sound once repaired.
   CodeBlock* sound = loadBytes(buildFile(strings, {Op::LoadImmediateString, 3, Op::StringToNone, Op::Return}));
   EXPECT_NE(nullptr, sound);
   delete sound;
}

// A file may place a call between selecting an object and using it; the
// call deleting the object leaves nothing selected.
TEST(CompiledFile, ObjectSelectedBeforeACallIsNotUsedAfterIt)
{
   contest::ensureConsole();
   Sim::startSim();
   {
      contest::CapturedOutput out;
      ASSERT_NE(nullptr, simtest::make<ScriptObject>("V"));
      const std::string strings = std::string("V\0delete\0x\0", 11);
      CodeBlock* block = loadBytes(buildFile(strings,
                                             {Op::LoadImmediateString, 0, Op::SelectObject, Op::SelectField, 0,
                                              Op::PushFrame, Op::LoadImmediateString, 0, Op::PushString, Op::Call,
                                              0, 0, 1, Op::StringToNone, Op::LoadImmediateString, 0,
                                              Op::SaveFieldString, Op::Return},
                                             {{9, {4}}, {2, {10}}}));
      ASSERT_NE(nullptr, block);
      block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
      EXPECT_EQ(nullptr, Sim::lookupObject("V"));
      EXPECT_TRUE(out.messages().empty());
   }
   Sim::stopSim();
}

// A file may select an object being created and end the creation before
// registering it: the unregistered object is freed, and nothing is left
// selected.
TEST(CompiledFile, ObjectEndedUnregisteredIsNotUsedAfterIt)
{
   contest::ensureConsole();
   Sim::startSim();
   {
      contest::CapturedOutput out;
      const std::string strings = std::string("\0ScriptObject\0x\0v\0", 18);
      CodeBlock* block = loadBytes(buildFile(strings,
                                             {Op::PushFrame, Op::LoadIdentifier, 0, Op::PushString, Op::CreateObject,
                                              0, 0, 8, Op::SelectNewObject, Op::SelectField, 0, Op::EndObject, 1,
                                              Op::LoadImmediateString, 16, Op::SaveFieldString, Op::Return},
                                             {{1, {2}}, {0, {5}}, {14, {10}}}));
      ASSERT_NE(nullptr, block);
      const SimId nextId = Sim::peekNextObjectId();
      block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
      EXPECT_EQ(nextId, Sim::peekNextObjectId());
      EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
   }
   Sim::stopSim();
}

TEST(CompiledFile, EveryTruncationAndByteChangeIsSafe)
{
   contest::CapturedOutput out;
   Bytes good = compileBytes("function f(%a) { for (%i = 0; %i < 3; %i++) { %a = %a @ %i; } return %a; }\n"
                             "switch$ (f(\"x\")) { case \"x012\": echo('yes'); default: echo(2.5); }\n"
                             "new ScriptObject(O) { v = 1; };");
   ASSERT_FALSE(good.empty());
   CodeBlock* block = loadBytes(good);
   ASSERT_NE(nullptr, block);
   delete block;

   for (size_t length = 4; length < good.size(); length++)
   {
      Bytes cut(good.begin(), good.begin() + long(length));
      CodeBlock* b = loadBytes(cut);
      EXPECT_EQ(nullptr, b) << "truncated to " << length;
      delete b;
   }
   for (size_t at = 4; at < good.size(); at++)
   {
      for (U8 value : {U8(0), U8(1), U8(7), U8(79), U8(80), U8(254), U8(255)})
      {
         Bytes changed = good;
         changed[at] = value;
         // Loading either refuses the file or gives sound code; never more.
         delete loadBytes(changed);
      }
   }
}

TEST(CompiledFile, CompileRefusesTextWithASyntaxErrorAndWritesNothing)
{
   testutil::ScopedTempDir dir;
   contest::CapturedOutput out;
   Con::evalString("$compileKept = \"kept\";", false, "first.cs");

   CodeBlock* block = V_NEW CodeBlock;
   EXPECT_FALSE(block->compile("out/bad.cs.dso", gStringTable->intern("bad.cs"), "$compileKept = 2;\nfoo(;"));
   delete block;
   EXPECT_FALSE(Platform::isPlainFile("out/bad.cs.dso"));
   EXPECT_TRUE(out.saw("bad.cs Line: 2 - parse error"));
   // Nothing of the refused file ran; what ran before keeps its effects.
   EXPECT_STREQ("kept", Con::readVariable("$compileKept"));

   block = V_NEW CodeBlock;
   EXPECT_TRUE(block->compile("out/good.cs.dso", gStringTable->intern("good.cs"), "$compileKept = 3;"));
   delete block;
   EXPECT_TRUE(Platform::isPlainFile("out/good.cs.dso"));
   Con::writeVariable("$ScriptError", "");
}

TEST(CodeBlockLines, BreakListAndBreakpoints)
{
   contest::CapturedOutput out;
   // Statements on lines 3, 4, 5 and 9 of a function.
   const char* text = "function lines()\n"
                      "{\n"
                      "   $linesA = 1;\n"
                      "   $linesB = 2;\n"
                      "   $linesC = 3;\n"
                      "\n"
                      "\n"
                      "\n"
                      "   $linesD = 4;\n"
                      "}\n";
   Con::evalString(text, false, "lines.cs");
   CodeBlock* block = CodeBlock::find(gStringTable->intern("lines.cs"));
   ASSERT_NE(nullptr, block);
   ASSERT_EQ(4u, block->breakListSize);
   std::vector<S32> list(block->breakList, block->breakList + block->breakListSize);
   EXPECT_EQ((std::vector<S32>{2, 3, 3, 1}), list);
   ASSERT_EQ(4u, block->lineBreakPairCount);
   EXPECT_EQ((3u << 8) | Op::LoadImmediateInt, block->lineBreakPairs[0]);

   EXPECT_EQ(3u, block->findFirstBreakLine(1));
   EXPECT_EQ(9u, block->findFirstBreakLine(6));
   EXPECT_EQ(0u, block->findFirstBreakLine(10));
   EXPECT_FALSE(block->setBreakpoint(7));
   ASSERT_TRUE(block->setBreakpoint(4));
   U32 at = block->lineBreakPairs[3];
   EXPECT_EQ(U64(Op::Breakpoint), block->code[at]);

   // Running over a breakpoint runs the instruction it stands for.
   Con::evalString("lines();", false, nullptr);
   EXPECT_EQ(2, Con::readIntVariable("$linesB"));
   EXPECT_EQ(4, Con::readIntVariable("$linesD"));
   block->clearBreakpoint(4);
   EXPECT_EQ(U64(Op::LoadImmediateInt), block->code[at]);
   block->setAllBreaks();
   block->clearAllBreaks();
   EXPECT_EQ(U64(Op::LoadImmediateInt), block->code[at]);

   U32 line, opcode;
   block->findBreakLine(at + 2, line, opcode);
   EXPECT_EQ(4u, line);
   EXPECT_EQ(U32(Op::LoadImmediateInt), opcode);
   block->findBreakLine(0, line, opcode);
   EXPECT_EQ(0u, line);
   EXPECT_EQ(U32(Op::Invalid), opcode);
   EXPECT_STREQ("lines.cs (0)", block->fileLine(0));
   EXPECT_STREQ("lines.cs (4)", block->fileLine(at + 1));
}

namespace
{
   U32 gStops = 0;
   void countStop(CodeBlock*, U32)
   {
      gStops++;
   }
}

// Instructions that replace themselves after their first run (a tagged
// string, a function call resolved once) keep a breakpoint set over them, and
// the breakpoint runs their replaced form.
TEST(CodeBlockLines, BreakpointsSurviveInstructionsThatRewriteThemselves)
{
   contest::CapturedOutput out;
   NetStringTable::destroyGlobal();
   NetStringTable::createGlobal();
   CodeBlock::smDebugHooks.executionStopped = countStop;
   gStops = 0;

   Con::evalString("function tagBreak()\n{\n   return 'tb';\n}\n", false, "tagbreak.cs");
   CodeBlock* block = CodeBlock::find(gStringTable->intern("tagbreak.cs"));
   ASSERT_NE(nullptr, block);
   std::string first = Con::evalString("tagBreak();");
   ASSERT_TRUE(block->setBreakpoint(3));
   EXPECT_EQ(first, Con::evalString("tagBreak();"));
   EXPECT_EQ(first, Con::evalString("tagBreak();"));
   EXPECT_EQ(2u, gStops);
   block->clearBreakpoint(3);
   EXPECT_EQ(U64(Op::LoadImmediateString), block->code[block->lineBreakPairs[1]]);

   // A compiled file whose line-break pair stands on the call itself.
   Bytes bytes = compileBytes("function bpTarget() { $bpCalls++; }\n"
                              "function bpCaller()\n{\n   bpTarget();\n}\n");
   scripttest::CompiledFile parsed = parseCompiled(bytes);
   ASSERT_EQ(4u, parsed.pairs.size());
   size_t identBytes = 4;
   for (const auto& ident : parsed.idents)
      identBytes += 8 + 4 * ident.ips.size();
   size_t lastPairIp = bytes.size() - identBytes - 4;
   U32 callIp = u32At(bytes, lastPairIp) + 1;
   ASSERT_EQ(U32(Op::CallResolve), parsed.code[callIp]);
   memcpy(bytes.data() + lastPairIp, &callIp, 4);
   block = loadBytes(bytes, "bpcall.cs");
   ASSERT_NE(nullptr, block);
   block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);

   Con::writeIntVariable("$bpCalls", 0);
   gStops = 0;
   out.clear();
   Con::evalString("bpCaller();");
   ASSERT_TRUE(block->setBreakpoint(4));
   Con::evalString("bpCaller();");
   EXPECT_EQ(2, Con::readIntVariable("$bpCalls"));
   EXPECT_EQ(1u, gStops);
   EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
   block->clearBreakpoint(4);
   EXPECT_EQ(U64(Op::Call), block->code[callIp]);

   CodeBlock::smDebugHooks.executionStopped = nullptr;
   NetStringTable::destroyGlobal();
}

TEST(CodeBlockLines, TopLevelMessagesCarryLineZero)
{
   std::vector<std::string> printed = contest::printedBy("\n\nnoSuchFunctionHere();", "main.cs");
   ASSERT_EQ(1u, printed.size());
   EXPECT_EQ("main.cs (0): Unable to find function noSuchFunctionHere", printed[0]);
}

TEST(CodeBlockLines, NewerBlockOfTheSameNameReplacesTheOlder)
{
   contest::ensureConsole();
   Con::evalString("function replacedA() {}", false, "replace.cs");
   CodeBlock* first = CodeBlock::find(gStringTable->intern("replace.cs"));
   ASSERT_NE(nullptr, first);
   Con::evalString("function replacedB() {}", false, "replace.cs");
   CodeBlock* second = CodeBlock::find(gStringTable->intern("replace.cs"));
   EXPECT_NE(first, second);
   U32 count = 0;
   for (CodeBlock* b = CodeBlock::getCodeBlockList(); b; b = b->nextFile)
      if (b->name == gStringTable->intern("replace.cs"))
         count++;
   EXPECT_EQ(1u, count);
}

TEST(CodeBlockTags, TagIdsOfAnyLengthFitTheirSlot)
{
   contest::CapturedOutput out;
   NetStringTable::destroyGlobal();
   NetStringTable::createGlobal();
   // Enough tagged strings that the next id has six digits.
   char text[32];
   for (U32 i = 0; i < 100000; i++)
   {
      snprintf(text, sizeof(text), "t%u", i);
      gNetStringTable->insertString(text);
   }
   Con::evalString("function tagTwice() { return 'x'; }\n"
                   "$tagA = tagTwice(); $tagB = tagTwice(); $tagC = 'y';",
                   false, "tags.cs");
   EXPECT_STREQ("\x01" "100001", Con::readVariable("$tagA"));
   EXPECT_STREQ("\x01" "100001", Con::readVariable("$tagB"));
   EXPECT_STREQ("\x01" "100002", Con::readVariable("$tagC"));
   // Executed twice, tagged once.
   EXPECT_EQ(1, gNetStringTable->entry(100001)->engineRefs);
   NetStringTable::destroyGlobal();
}

// A line-break pair of a compiled file may stand on the second word of an
// instruction pair the interpreter runs as one (a variable selected and
// loaded); a breakpoint there stops, and the code computes the same, with the
// fast paths on and off.
TEST(CodeBlockLines, BreakpointInsideAFusedPairStops)
{
   contest::CapturedOutput out;
   CodeBlock::smDebugHooks.executionStopped = countStop;
   Bytes bytes = compileBytes("function bpFused(%a)\n{\n   return %a + 1;\n}\n");
   scripttest::CompiledFile parsed = parseCompiled(bytes);
   ASSERT_FALSE(parsed.pairs.empty());
   size_t identBytes = 4;
   for (const auto& ident : parsed.idents)
      identBytes += 8 + 4 * ident.ips.size();
   size_t lastPairIp = bytes.size() - identBytes - 4;
   U32 loadIp = u32At(bytes, lastPairIp);
   while (loadIp < parsed.code.size() && parsed.code[loadIp] != Op::SelectVariable)
      loadIp++;
   loadIp += 2;
   ASSERT_LT(loadIp, parsed.code.size());
   ASSERT_EQ(U32(Op::LoadVariableFloat), parsed.code[loadIp]);
   memcpy(bytes.data() + lastPairIp, &loadIp, 4);
   CodeBlock* block = loadBytes(bytes, "bpfused.cs");
   ASSERT_NE(nullptr, block);
   block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
   ASSERT_TRUE(block->setBreakpoint(3));
   for (bool fast : {true, false})
   {
      CodeBlock::smFastPaths = fast;
      gStops = 0;
      EXPECT_EQ(std::string("6"), Con::evalString("bpFused(5);")) << fast;
      EXPECT_EQ(1u, gStops) << fast;
   }
   CodeBlock::smFastPaths = true;
   block->clearBreakpoint(3);
   EXPECT_EQ(U64(Op::LoadVariableFloat), block->code[loadIp]);
   gStops = 0;
   EXPECT_EQ(std::string("8"), Con::evalString("bpFused(7);"));
   EXPECT_EQ(0u, gStops);
   EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
   CodeBlock::smDebugHooks.executionStopped = nullptr;
}

// Objects a compiled file creates are added or freed: an add that finds no
// room for the id on the integer stack stops the script before the object
// is registered (it would belong to no group and live for ever).
// A breakpoint on any word of a run of adjacent instructions that a fast
// path could execute together (a constant load and the select after it, a
// comparison and its jump, chained operators, a conversion and the argument
// push or return after it) stops once and leaves the result as it was.
TEST(CodeBlockLines, BreakpointInsideEveryFusedRunStops)
{
   contest::CapturedOutput out;
   CodeBlock::smDebugHooks.executionStopped = countStop;
   struct Case
   {
      const char* function;   // its third line is the one patched
      const char* call;
      const char* result;
      U32 before;             // the opcode right before the patched word
      U32 target;             // the opcode of the patched word
      U32 stops = 1;          // times the line runs
   };
   const Case cases[] = {
      {"function bpRunA(%a)\n{\n   return %a * 2;\n}\n", "bpRunA(5);", "10", Op::LoadImmediateFloat, Op::SelectVariable},
      {"function bpRunB(%a)\n{\n   if (%a < 3) return 1; return 2;\n}\n", "bpRunB(1);", "1", Op::LoadVariableFloat, Op::CmpLess},
      {"function bpRunC(%a)\n{\n   if (%a < 3) return 1; return 2;\n}\n", "bpRunC(4);", "2", Op::CmpLess, Op::JumpIfNot},
      {"function bpRunD(%a)\n{\n   return (%a ^ 3) % 7;\n}\n", "bpRunD(9);", "3", Op::Xor, Op::Modulo},
      {"function bpRunE(%a)\n{\n   return %a - 1;\n}\n", "bpRunE(9);", "8", Op::FloatToString, Op::Return},
      {"function bpRunF(%a)\n{\n   return strlen(%a + 10);\n}\n", "bpRunF(90);", "3", Op::FloatToString, Op::PushString},
      {"function bpRunG(%a)\n{\n   %a++; return %a;\n}\n", "bpRunG(4);", "5", Op::LoadImmediateFloat, Op::SelectVariableCreate},
      // inside a loop, whose numeric work runs apart from the interpreter
      {"function bpRunH(%a) {\n   for (%i = 0; %i < 3; %i++)\n      %a = %a * 2 + 1;\n   return %a;\n}\n", "bpRunH(1);", "15",
       Op::LoadVariableFloat, Op::Multiply, 3},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.call);
      Bytes bytes = compileBytes(c.function);
      scripttest::CompiledFile parsed = parseCompiled(bytes);
      ASSERT_FALSE(parsed.pairs.empty());
      size_t identBytes = 4;
      for (const auto& ident : parsed.idents)
         identBytes += 8 + 4 * ident.ips.size();
      // The first pair of line 3 points at the patched word.
      size_t pairBytes = bytes.size() - identBytes - 8 * (parsed.pairs.size() / 2);
      while (u32At(bytes, pairBytes) != 3)
         pairBytes += 8;
      size_t lastPairIp = pairBytes + 4;
      U32 at = u32At(bytes, lastPairIp);
      // (the opcode before may have one operand word)
      for (at += 2; at < parsed.code.size(); at++)
         if (parsed.code[at] == c.target && (parsed.code[at - 1] == c.before || parsed.code[at - 2] == c.before))
            break;
      ASSERT_LT(at, parsed.code.size());
      ASSERT_EQ(c.target, parsed.code[at]);
      memcpy(bytes.data() + lastPairIp, &at, 4);
      CodeBlock* block = loadBytes(bytes, (std::string(c.call) + ".cs").c_str());
      ASSERT_NE(nullptr, block);
      block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
      // Run once first: a breakpoint set afterwards stops all the same.
      EXPECT_EQ(std::string(c.result), Con::evalString(c.call));
      ASSERT_TRUE(block->setBreakpoint(3));
      for (bool fast : {true, false})
      {
         CodeBlock::smFastPaths = fast;
         gStops = 0;
         EXPECT_EQ(std::string(c.result), Con::evalString(c.call)) << fast;
         EXPECT_EQ(c.stops, gStops) << fast;
      }
      CodeBlock::smFastPaths = true;
      block->clearBreakpoint(3);
      EXPECT_EQ(U64(c.target), block->code[at]);
      gStops = 0;
      EXPECT_EQ(std::string(c.result), Con::evalString(c.call));
      EXPECT_EQ(0u, gStops);
   }
   EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
   CodeBlock::smDebugHooks.executionStopped = nullptr;
}

// A breakpoint set while a function of numbers and calls only is running
// (by a native its callee calls) stops on its line when that function goes
// on, and the result is as without it.
namespace
{
   CodeBlock* gLiveBlock = nullptr;
   bool gLiveSetsBreak = false;
   S32 liveSetCallback(SimObject*, S32, const char** argv)
   {
      if (gLiveSetsBreak)
      {
         EXPECT_TRUE(gLiveBlock->setBreakpoint(4));
      }
      // Stays registered for later tests: reads its number as every
      // engine function does.
      return strToInt(argv[1]) + 1;
   }
}

TEST(CodeBlockLines, BreakpointSetWhileItsFunctionRunsStops)
{
   contest::CapturedOutput out;
   Con::addNativeFunction("bpLiveSet", liveSetCallback, "", 2, 2);
   CodeBlock::smDebugHooks.executionStopped = countStop;
   gLiveBlock = loadBytes(compileBytes("function bpLive(%a)\n{\n   %b = bpLiveInner(%a) + 1;\n   return %b * 2;\n}\n"
                                       "function bpLiveInner(%a) { return bpLiveSet(%a); }\n"),
                          "bplive.cs");
   ASSERT_NE(nullptr, gLiveBlock);
   gLiveBlock->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
   gStops = 0;
   // The first runs resolve the calls.
   EXPECT_EQ(std::string("14"), Con::evalString("bpLive(5);"));
   EXPECT_EQ(std::string("14"), Con::evalString("bpLive(5);"));
   gLiveSetsBreak = true;
   EXPECT_EQ(std::string("16"), Con::evalString("bpLive(6);"));
   EXPECT_EQ(1u, gStops);
   gLiveSetsBreak = false;
   gLiveBlock->clearBreakpoint(4);
   gStops = 0;
   EXPECT_EQ(std::string("18"), Con::evalString("bpLive(7);"));
   EXPECT_EQ(0u, gStops);
   EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
   CodeBlock::smDebugHooks.executionStopped = nullptr;
}

TEST(CompiledFile, AddWithoutItsStackEntryRegistersNothing)
{
   contest::ensureConsole();
   Sim::startSim();
   {
      contest::CapturedOutput out;
      const std::string strings = std::string("\0ScriptObject\0", 14);
      CodeBlock* block = loadBytes(buildFile(strings,
                                             {Op::PushFrame, Op::LoadIdentifier, 0, Op::PushString, Op::CreateObject,
                                              0, 0, 10, Op::AddObject, 0, Op::Return},
                                             {{1, {2}}, {0, {5}}}));
      ASSERT_NE(nullptr, block);
      const SimId nextId = Sim::peekNextObjectId();
      block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
      EXPECT_EQ(nextId, Sim::peekNextObjectId());
      ASSERT_EQ(1u, out.messages().size());
      EXPECT_NE(std::string::npos, out.messages()[0].text.find("script value stack underflow; script stopped."));
   }
   Sim::stopSim();
}

// A native method's result that finds the value stack full stops the
// script; the object whose method ran is no longer the running object
// afterwards (a later deletion of it must not leave it in use).
TEST(CompiledFile, StackFullAfterAMethodCallLeavesNoRunningObject)
{
   contest::ensureConsole();
   Sim::startSim();
   {
      contest::CapturedOutput out;
      ASSERT_NE(nullptr, simtest::make<ScriptObject>("Victim"));
      std::string text = "$r = Victim.getId()";
      for (int i = 0; i < CodeBlock::ValueStackSize; i++)
         text += " % 1";
      text += ";";
      Con::evalString(text.c_str(), false, "full.cs");
      EXPECT_TRUE(out.saw("full.cs (0): script value stack overflow; script stopped.")) << out.texts().front();
      EXPECT_EQ(nullptr, gEvalState.thisObject);
   }
   Sim::stopSim();
}
