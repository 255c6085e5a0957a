// Code generation and the compiler's constant tables: the words a statement
// compiles to, seen in the compiled file, and the table rules.
#include "testUtil.h"
#include "scriptTestUtil.h"

#include "console/compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scripttest::CompiledFile;
using scripttest::compileBytes;
using scripttest::parseCompiled;

namespace
{
   // Compiles the text and parses the resulting bytes into code words, tables and identifier
   // fix-ups. The console must be set up before compiling. Empty output is reported with the
   // source text but does not stop the test, so parsing still runs. The file name defaults to
   // null, which also silences compile-time warnings.
   CompiledFile compiled(const char* text, const char* fileName = nullptr)
   {
      contest::ensureConsole();
      scripttest::Bytes bytes = compileBytes(text, fileName);
      EXPECT_FALSE(bytes.empty()) << text;
      return parseCompiled(bytes);
   }

   // The identifier text the file names at a code word ("" when none), in
   // lower case: it is spelled as the process's string table keeps it,
   // which another test may have chosen.
   std::string identAt(const CompiledFile& f, U32 ip)
   {
      // Identifier operands are 0 in the code; the real name is found through this list, which
      // pairs a text offset with each word that uses it. An offset past the end of the string
      // table gives "" instead of reading outside it.
      for (const CompiledFile::Ident& ident : f.idents)
         for (U32 at : ident.ips)
            if (at == ip)
               return ident.offset < f.globalStrings.size()
                         ? testutil::lowerCase(f.globalStrings.c_str() + ident.offset)
                         : "";
      return "";
   }

   std::string stringAt(const std::string& table, U32 offset)
   {
      // Texts lie end to end in the table, each closed by a zero byte, so the copy stops at the
      // end of the one that starts at this offset.
      return std::string(table.c_str() + offset);
   }
}

TEST(ScriptCodeGen, AssignmentOfAnInteger)
{
   CompiledFile f = compiled("%x = 5;");
   // The value sits inline at word 1. Word 3 is the variable's operand, 0 here because the name is
   // recorded as a fix-up, which is why the next check looks up word 3.
   std::vector<U32> expected = {Op::LoadImmediateInt, 5, Op::SelectVariableCreate, 0, Op::SaveVariableInt,
                                Op::IntToNone, Op::Return};
   EXPECT_EQ(expected, f.code);
   EXPECT_EQ("%x", identAt(f, 3));
}

TEST(ScriptCodeGen, ConcatenationAssignedToAVariable)
{
   CompiledFile f = compiled("%s = \"a\" @ \"b\";");
   // Stops the test on a wrong length, because the lines below index up to word 10.
   ASSERT_EQ(11u, f.code.size());
   // Only the opcodes are gathered. Words 1, 4 and 7 are operands (two string offsets and an
   // identifier) and are checked by their text further down.
   std::vector<U32> ops = {f.code[0], f.code[2], f.code[3], f.code[5], f.code[6], f.code[8], f.code[9], f.code[10]};
   std::vector<U32> expected = {Op::LoadImmediateString, Op::AdvanceString, Op::LoadImmediateString, Op::RewindString,
                                Op::SelectVariableCreate, Op::SaveVariableString, Op::StringToNone, Op::Return};
   EXPECT_EQ(expected, ops);
   EXPECT_EQ("a", stringAt(f.globalStrings, f.code[1]));
   EXPECT_EQ("b", stringAt(f.globalStrings, f.code[4]));
   EXPECT_EQ("%s", identAt(f, 7));
}

TEST(ScriptCodeGen, CallArgumentsComeFromTheStringTable)
{
   CompiledFile f = compiled("foo(1, 2);");
   // The two string offsets are copied from the code itself, so this comparison fixes the shape
   // only; the texts behind words 2 and 5 are checked separately.
   std::vector<U32> expected = {Op::PushFrame, Op::LoadImmediateString, f.code[2], Op::PushString,
                                Op::LoadImmediateString, f.code[5], Op::PushString, Op::CallResolve, 0, 0,
                                FunctionCall, Op::StringToNone, Op::Return};
   EXPECT_EQ(expected, f.code);
   EXPECT_EQ("1", stringAt(f.globalStrings, f.code[2]));
   EXPECT_EQ("2", stringAt(f.globalStrings, f.code[5]));
   EXPECT_EQ("foo", identAt(f, 8));
   EXPECT_EQ("", identAt(f, 9));   // no namespace: word 0, no fix-up

   // Methods and parent calls call directly.
   f = compiled("%o.m(); Parent::p();");
   EXPECT_EQ(Op::Call, f.code[5]);
   EXPECT_EQ(U32(MethodCall), f.code[8]);
   // Counted from the end: the call type is followed only by StringToNone and the final Return.
   EXPECT_EQ(U32(ParentCall), f.code[f.code.size() - 3]);
}

TEST(ScriptCodeGen, IfTestsFloatsAndJumpsPastTheBranch)
{
   CompiledFile f = compiled("if (%a < 3) {}");
   // The right operand is loaded first. Word 1 is an index into the float table, not the value 3,
   // and the jump target 8 is the final Return, just past the empty branch.
   std::vector<U32> expected = {Op::LoadImmediateFloat, 0, Op::SelectVariable, 0, Op::LoadVariableFloat,
                                Op::CmpLess, Op::JumpIfNot, 8, Op::Return};
   EXPECT_EQ(expected, f.code);
   ASSERT_EQ(1u, f.globalFloats.size());
   EXPECT_EQ(3.0, f.globalFloats[0]);

   f = compiled("if (%a) x(); else y();");
   // VarNode prefers no type: tested as a float; the else branch is jumped to.
   EXPECT_EQ(Op::LoadVariableFloat, f.code[2]);
   EXPECT_EQ(Op::JumpIfNotFloat, f.code[3]);
   U32 elseIp = f.code[4];
   // The first branch ends with a two-word Jump over the else part, so its opcode lies two words
   // before the else target.
   EXPECT_EQ(Op::Jump, f.code[elseIp - 2]);
   EXPECT_EQ(Op::PushFrame, f.code[elseIp]);
}

TEST(ScriptCodeGen, ForLoopTestsBeforeAndAfterTheBody)
{
   CompiledFile f = compiled("for (%i = 0; %i < 10; %i++) {}");
   U32 tests = 0;
   for (U32 w : f.code)
      if (w == Op::CmpLess)
         tests++;
   EXPECT_EQ(2u, tests);
   // The loop ends with JumpIf back to the body (right after the first test).
   U32 end = U32(f.code.size()) - 1;
   EXPECT_EQ(Op::Return, f.code[end]);
   EXPECT_EQ(Op::JumpIf, f.code[end - 2]);
   // The last jump's operand, at end - 1, is the start of the body. The two words before that are
   // the first test's JumpIfNot and its target, which proves the loop does not jump back to the
   // first test.
   EXPECT_EQ(Op::JumpIfNot, f.code[f.code[end - 1] - 2]);
}

TEST(ScriptCodeGen, EmptyFunctionBodyIsFlagged)
{
   CompiledFile f = compiled("function f() {}");
   // Word 4 is 0 for an empty body, word 5 holds 8, the index of the first word after the
   // function, and word 6 is the parameter count. Word 7 is the function's own Return and word 8
   // the file's.
   std::vector<U32> expected = {Op::DeclareFunction, 0, 0, 0, 0, 8, 0, Op::Return, Op::Return};
   EXPECT_EQ(expected, f.code);
   EXPECT_EQ("f", identAt(f, 1));

   f = compiled("function A::g(%x) { return %x; }");
   EXPECT_EQ(1u, f.code[4]);    // a body
   EXPECT_EQ(1u, f.code[6]);    // one parameter
   EXPECT_STRCASEEQ("A", identAt(f, 2).c_str());
   // Parameter names follow the count directly, so the first is at word 7.
   EXPECT_EQ("%x", identAt(f, 7));
   // Function bodies keep their own tables and line-break pairs.
   EXPECT_EQ(2u, f.pairs.size());
}

TEST(ScriptCodeGen, NumericUseOfAStringWarnsAtCompileTime)
{
   contest::CapturedOutput out;
   CompiledFile f = compiled("%x = 1 + \"abc\";", "warn.cs");
   EXPECT_TRUE(out.saw("warn.cs (1): string always evaluates to 0."));
   EXPECT_EQ(Op::LoadImmediateFloat, f.code[0]);
   // The right operand is compiled first, so the first float loaded is the value of "abc". It is
   // read through its table index.
   EXPECT_EQ(0.0, f.globalFloats[f.code[1]]);

   out.clear();
   compiled("%x = 1 + \"abc\" + \"false\" + \"12abc\" + \"TRUE\";");
   EXPECT_TRUE(out.messages().empty());   // no file name: no warning
   out.clear();
   // "false" is worth 0 yet gives no warning, as it is a recognised word.
   compiled("%x = \"false\" + \"TRUE\" + \"0x10\";", "warn.cs");
   EXPECT_TRUE(out.messages().empty());
   out.clear();
   // A text that really spells zero still warns, unlike "false".
   compiled("%x = \"0\" * 2;", "warn.cs");
   EXPECT_TRUE(out.saw("warn.cs (1): string always evaluates to 0."));
}

TEST(ScriptCodeGen, ComplementEvaluatesACallAsAnInteger)
{
   CompiledFile f = compiled("%x = ~foo();");
   // With no arguments the call follows PushFrame at once. Its string result is converted before
   // Complement, and the value then stays an integer through the save.
   std::vector<U32> expected = {Op::PushFrame, Op::CallResolve, 0, 0, FunctionCall, Op::StringToInt,
                                Op::Complement, Op::SelectVariableCreate, 0, Op::SaveVariableInt, Op::IntToNone,
                                Op::Return};
   EXPECT_EQ(expected, f.code);
}

TEST(ScriptCodeGen, BreakOutsideALoopWarnsAndGeneratesNothing)
{
   contest::CapturedOutput out;
   CompiledFile f = compiled("break;\ncontinue;", "loop.cs");
   EXPECT_TRUE(out.saw("loop.cs (1): break outside of loop... ignoring."));
   EXPECT_TRUE(out.saw("loop.cs (2): continue outside of loop... ignoring."));
   // Both statements vanish, leaving just the closing Return.
   EXPECT_EQ(std::vector<U32>{Op::Return}, f.code);
}

TEST(CompilerTables, StringTableSharesEqualTextsAndReservesTagSlots)
{
   Compiler::releaseAll();
   Compiler::CompilerStringTable table;
   table.reset();
   EXPECT_EQ(0u, table.add("abc"));
   EXPECT_EQ(0u, table.add("abc"));
   // "abc" and its zero byte fill offsets 0 to 3, so the next entry starts at 4.
   EXPECT_EQ(4u, table.add("ABC"));             // compared with case: a new entry
   EXPECT_EQ(0u, table.add("ABC", false));      // compared without: the first one
   EXPECT_EQ(8u, table.totalSize);
   U32 tagged = table.add("abc", true, true);   // tagged texts are separate entries
   EXPECT_EQ(8u, tagged);
   EXPECT_EQ(15u, table.totalSize);             // a short tagged text takes 7 bytes
   EXPECT_EQ(tagged, table.add("abc", true, true));
   // Two letters also take 7 bytes when tagged, moving the total from 15 to 22.
   table.add("ab", true, true);
   EXPECT_EQ(22u, table.totalSize);
   // Numbers are stored as their text, so they share an entry with an equal string whichever call
   // runs first.
   EXPECT_EQ(table.add("5"), table.addIntString(5));
   EXPECT_EQ(table.add("0.5"), table.addFloatString(0.5));

   // The offsets handed out by add index straight into this block, which the caller must free.
   char* block = table.build();
   EXPECT_STREQ("abc", block);
   EXPECT_STREQ("abc", block + tagged);
   V_FREE(block);

   Compiler::CompilerFloatTable floats;
   floats.reset();
   EXPECT_EQ(0u, floats.add(1.0));
   EXPECT_EQ(0u, floats.add(1.0));
   EXPECT_EQ(1u, floats.add(0.0));
   EXPECT_EQ(1u, floats.add(-0.0));   // exact numeric comparison
   EXPECT_EQ(2u, floats.count);
   Compiler::releaseAll();
}

TEST(CompilerTables, CompileTimeNumbers)
{
   contest::CapturedOutput out;
   EXPECT_EQ(1.0, Compiler::compileTimeNumber("TRUE", "n.cs", 1));
   EXPECT_EQ(0.0, Compiler::compileTimeNumber("false", "n.cs", 1));
   EXPECT_EQ(12.0, Compiler::compileTimeNumber("12abc", "n.cs", 1));
   EXPECT_TRUE(out.messages().empty());
   // Without a file name the value is still 0, but nothing is printed.
   EXPECT_EQ(0.0, Compiler::compileTimeNumber("abc", nullptr, 1));
   EXPECT_TRUE(out.messages().empty());
   EXPECT_EQ(0.0, Compiler::compileTimeNumber("0.0", "n.cs", 7));
   EXPECT_TRUE(out.saw("n.cs (7): string always evaluates to 0."));
}

TEST(CompilerTables, IdentifierUsedAtThreeWordsIsWrittenOnce)
{
   CompiledFile f = compiled("%x = 1; %x = 2; %x = 3;");
   ASSERT_EQ(1u, f.idents.size());
   EXPECT_EQ(3u, f.idents[0].ips.size());
   // The first use leads; later uses follow it, newest first.
   std::vector<U32> expected = {3, 15, 9};
   EXPECT_EQ(expected, f.idents[0].ips);
   // (written as the process's string table spells it)
   EXPECT_EQ("%x", testutil::lowerCase(stringAt(f.globalStrings, f.idents[0].offset)));
}
