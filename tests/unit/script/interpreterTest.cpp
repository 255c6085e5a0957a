// The interpreter: limits that stop a script, calls of natives and their
// results, frames, tracing, and object creation.
#include "scriptTestUtil.h"

#include "unit/console/simTestUtil.h"

#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "console/stringStack.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
   // What a script printed, compiled as interp.cs unless named otherwise.
   std::vector<std::string> interpreted(const char* text, const char* fileName = "interp.cs")
   {
      return contest::printedBy(text, fileName);
   }

   bool contains(const std::vector<std::string>& lines, const std::string& text)
   {
      for (const std::string& l : lines)
         if (l.find(text) != std::string::npos)
            return true;
      return false;
   }

   S32 gRangeCalls = 0;
   const char* rangeCallback(SimObject*, S32 argc, const char**)
   {
      gRangeCalls++;
      return Con::intResult(argc);
   }
   S32 sevenCallback(SimObject*, S32, const char**)
   {
      return 7;
   }
   F32 halfCallback(SimObject*, S32, const char**)
   {
      return 2.5f;
   }
   const char* inPlaceCallback(SimObject*, S32, const char** argv)
   {
      char* out = Con::resultBuffer(64);
      strFormat(out, 64, "<%s>", argv[1]);
      return out;
   }
   const char* longCallback(SimObject*, S32, const char**)
   {
      char* out = Con::resultBuffer(700);
      memset(out, 'L', 699);
      out[699] = 0;
      return out;
   }

   // Runs the function argv[1] with argv[2] and argv[3], then reads its own
   // arguments: "result|a|b" (a native that reads argv after running
   // script).
   const char* runThenReadCallback(SimObject*, S32, const char** argv)
   {
      static std::string text;
      text = Con::executeArgs(3, argv[1], argv[2], argv[3]);
      text += std::string("|") + argv[2] + "|" + argv[3];
      return text.c_str();
   }

   // "name=text" of each variable asked for in the frame at depth (0: the
   // caller's; "-" when it has no such variable), as a debugger reads
   // frames by name.
   const char* frameVarsCallback(SimObject*, S32 argc, const char** argv)
   {
      static std::string text;
      text.clear();
      const U32 depth = U32(atoi(argv[1]));
      const U32 count = gEvalState.getFrameCount();
      VariableTable* frame = depth < count ? gEvalState.stack[count - 1 - depth] : nullptr;
      text += frame && frame->scopeName ? frame->scopeName : "?";
      for (S32 i = 2; i < argc; i++)
      {
         bool found = false;
         const char* value = frame ? frame->getText(gStringTable->intern(argv[i]), &found) : "";
         text += std::string(" ") + argv[i] + "=" + (found ? value : "-");
      }
      return text.c_str();
   }

   // Runs the text argv[2] as a new block named argv[3]: evaluated
   // ("text") or compiled, loaded and run ("compiled"), as exec runs files.
   void runAsCallback(SimObject*, S32, const char** argv)
   {
      if (strcmp(argv[1], "text") == 0)
      {
         Con::evalString(argv[2], false, argv[3]);
         return;
      }
      if (CodeBlock* block = scripttest::loadBytes(scripttest::compileBytes(argv[2], argv[3]), argv[3]))
         block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, 0);
   }

   void registerNatives()
   {
      static bool done = false;
      if (done)
         return;
      done = true;
      Con::addNativeFunction("interpRange", rangeCallback, "interpRange(a [, b])", 2, 3);
      Con::addNativeFunction("interpSeven", sevenCallback, "", 1, 1);
      Con::addNativeFunction("interpHalf", halfCallback, "", 1, 1);
      Con::addNativeFunction("interpInPlace", inPlaceCallback, "", 2, 2);
      Con::addNativeFunction("interpLong", longCallback, "", 1, 1);
      Con::addNativeFunction("interpFrameVars", frameVarsCallback, "", 3, 10);
      Con::addNativeFunction("interpRunThenRead", runThenReadCallback, "", 4, 4);
      Con::addNativeFunction("interpRunAs", runAsCallback, "interpRunAs(kind, text, name)", 4, 4);
   }

   // Stack depths that every script run must give back.
   struct Balance
   {
      U32 saved = gStringStack.savedCount();
      U32 frames = gStringStack.frameCount();
      U32 evalFrames = gEvalState.getFrameCount();
      void check() const
      {
         EXPECT_EQ(saved, gStringStack.savedCount());
         EXPECT_EQ(frames, gStringStack.frameCount());
         EXPECT_EQ(evalFrames, gEvalState.getFrameCount());
      }
   };
}

TEST(ScriptInterpreter, RunawayRecursionStopsTheScript)
{
   contest::ensureConsole();
   Balance balance;
   std::vector<std::string> printed =
      interpreted("function interpDown(%n) { return interpDown(%n + 1) @ \"x\"; }\n"
                  "echo(\"before\");\n"
                  "interpDown(0);\n"
                  "echo(\"not reached\");\n");
   ASSERT_EQ(2u, printed.size());
   EXPECT_EQ("before", printed[0]);
   EXPECT_EQ("CodeBlock::interpret - more than 1000 nested script calls (calling interpDown); script stopped.",
             printed[1]);
   balance.check();

   // The next script runs normally.
   printed = interpreted("echo(1 + 1);");
   EXPECT_EQ(std::vector<std::string>{"2"}, printed);
   balance.check();

   // Recursion through eval stops at the same limit; the text refused
   // there stops alone (as a file's exec would), so the evaluating
   // functions return and the script goes on.
   printed = interpreted("function interpEval(%n) { eval(\"interpEval(\" @ %n + 1 @ \");\"); }\n"
                         "interpEval(0); echo(\"went on\");");
   ASSERT_EQ(2u, printed.size());
   EXPECT_NE(std::string::npos, printed[0].find("nested script calls"));
   EXPECT_EQ("went on", printed[1]);
   balance.check();
}

// Code run at the call limit is refused; a block nothing else holds (text
// evaluated there, a compiled file loaded there) is freed with it, so no
// block of its name is left. The code of the refused function stays.
TEST(ScriptInterpreter, CodeRefusedAtTheCallLimitIsFreed)
{
   contest::ensureConsole();
   registerNatives();
   for (const std::string kind : {"text", "compiled"})
   {
      Balance balance;
      const std::string name = "interpAtLimit-" + kind + ".cs";
      Con::writeVariable("$interpBelowLimit", "0");
      std::vector<std::string> printed =
         interpreted(("function interpRunDown(%n)\n"
                      "{\n"
                      "   interpRunAs(\"" + kind + "\", \"$interpBelowLimit++;\", \"" + name + "\");\n"
                      "   interpRunDown(%n + 1);\n"
                      "}\n"
                      "interpRunDown(0);\n")
                        .c_str());
      // Evaluated text refused at the limit stops alone: the function goes
      // on to its next call, which is refused in turn and stops the script.
      ASSERT_EQ(kind == "text" ? 2u : 1u, printed.size()) << kind;
      for (const std::string& line : printed)
         EXPECT_NE(std::string::npos, line.find("nested script calls")) << line;
      // Each level below the limit ran its block (the script is level 1).
      EXPECT_STREQ("998", Con::readVariable("$interpBelowLimit")) << kind;
      EXPECT_EQ(nullptr, CodeBlock::find(contest::intern(name.c_str()))) << kind;
      EXPECT_NE(nullptr, CodeBlock::find(contest::intern("interp.cs"))) << kind;
      balance.check();
   }
}

// Runaway recursion through method calls on a remembered receiver, with
// numbers crossing every call, stops the same way with the fast paths on and
// off and leaves every stack and the running object as they were.
TEST(ScriptInterpreter, RunawayMethodRecursionStopsTheSameBothWays)
{
   contest::ensureConsole();
   Sim::startSim();
   interpreted("new ScriptObject(InterpRunaway);\n"
               "function InterpRunaway::down(%this, %n) { return %this.down(%n + 0.5) + 1; }\n");
   for (bool fast : {true, false})
   {
      CodeBlock::smFastPaths = fast;
      Balance balance;
      SimObject* thisBefore = gEvalState.thisObject;
      std::vector<std::string> printed = interpreted("echo(\"before\"); InterpRunaway.down(0); echo(\"not reached\");");
      ASSERT_EQ(2u, printed.size()) << fast;
      EXPECT_EQ("before", printed[0]);
      EXPECT_EQ("CodeBlock::interpret - more than 1000 nested script calls (calling down); script stopped.",
                printed[1]);
      balance.check();
      EXPECT_EQ(thisBefore, gEvalState.thisObject);
      // The value stacks are empty again: a sum as deep as they allow works.
      std::string text = "%r = 1";
      for (int i = 0; i < 1000; i++)
         text += " - 1";
      text += "; echo(%r);";
      EXPECT_EQ(std::vector<std::string>{"-999"}, interpreted(text.c_str())) << fast;
      EXPECT_EQ(std::vector<std::string>{"3"}, interpreted("echo(InterpRunaway.getId() > 0 ? 3 : 0);"));
   }
   CodeBlock::smFastPaths = true;
   interpreted("InterpRunaway.delete();");
   Sim::stopSim();
}

// Recursion through functions of numbers and calls only, each level keeping
// two values pending, meets the value stack limit before the call limit: the
// same console error at the same line with the fast paths on and off, and
// every stack as it was; one value pending meets the call limit.
TEST(ScriptInterpreter, PendingValuesInDeepRecursionStopTheSameBothWays)
{
   contest::ensureConsole();
   interpreted("function interpPending(%n) { return (interpPending(%n + 1) + 1) + 1; }\n"
               "function interpOnePending(%n) { return interpOnePending(%n + 1) + 1; }\n"
               // (each level goes back to the interpreter for the native call)
               "function interpViaNative(%n) { return interpViaNative(%n + 1) + getWord(\"1 2\", 1); }\n");
   for (bool fast : {true, false})
   {
      CodeBlock::smFastPaths = fast;
      Balance balance;
      EXPECT_EQ((std::vector<std::string>{"interp.cs (1): script value stack overflow; script stopped."}),
                interpreted("interpPending(0); echo(\"not reached\");"))
         << fast;
      balance.check();
      EXPECT_EQ((std::vector<std::string>{
                   "CodeBlock::interpret - more than 1000 nested script calls (calling interpOnePending); script stopped."}),
                interpreted("interpOnePending(0); echo(\"not reached\");"))
         << fast;
      balance.check();
      EXPECT_EQ((std::vector<std::string>{
                   "CodeBlock::interpret - more than 1000 nested script calls (calling interpViaNative); script stopped."}),
                interpreted("interpViaNative(0); echo(\"not reached\");"))
         << fast;
      balance.check();
      std::string text = "%r = 1";
      for (int i = 0; i < 1000; i++)
         text += " - 1";
      text += "; echo(%r);";
      EXPECT_EQ(std::vector<std::string>{"-999"}, interpreted(text.c_str())) << fast;
   }
   CodeBlock::smFastPaths = true;
}

// Functions of numbers and calls keep their locals in their own slots; when
// anything else runs (here a native reading frames by name) every frame of
// theirs is there with the variables the interpreter's would hold: set ones,
// parameters, ones a load created, and not ones never touched.
TEST(ScriptInterpreter, FramesOfDirectFunctionsAreThereByName)
{
   contest::ensureConsole();
   registerNatives();
   interpreted("function interpOuterFrame(%a, %unused)\n"
               "{\n"
               "   %b = %a * 2;\n"
               "   %created++;\n"
               "   %r = interpInnerFrame(%b, 7);\n"
               "   return %r;\n"
               "}\n"
               "function interpInnerFrame(%p, %q)\n"
               "{\n"
               "   %s = %p + %q;\n"
               "   $interpFrames = interpFrameVars(0, \"%p\", \"%q\", \"%s\") @ \"|\" @\n"
               "                   interpFrameVars(1, \"%a\", \"%unused\", \"%b\", \"%created\", \"%r\", \"%never\");\n"
               "   return %s;\n"
               "}\n"
               // The same with a callee of numbers and calls that reads them.
               "function interpOuterDirect(%a, %unused)\n"
               "{\n"
               "   %b = %a * 2;\n"
               "   %created++;\n"
               "   %r = interpInnerDirect(%b, 7);\n"
               "   return %r;\n"
               "}\n"
               "function interpInnerDirect(%p, %q)\n"
               "{\n"
               "   %s = %p + %q;\n"
               "   return interpFrameVars(1, \"%a\", \"%unused\", \"%b\", \"%created\", \"%r\", \"%never\");\n"
               "}\n");
   for (bool fast : {true, false})
   {
      CodeBlock::smFastPaths = fast;
      // Twice: the first run resolves the calls.
      for (int pass = 0; pass < 2; pass++)
      {
         Con::writeVariable("$interpFrames", "");
         EXPECT_EQ(std::vector<std::string>{"17"}, interpreted("echo(interpOuterFrame(5, \"u\"));")) << fast;
         EXPECT_STREQ("interpInnerFrame %p=10 %q=7 %s=17|interpOuterFrame %a=5 %unused=u %b=10 %created=1 %r=- "
                      "%never=-",
                      Con::readVariable("$interpFrames"))
            << fast << pass;
         EXPECT_EQ(std::vector<std::string>{"interpOuterDirect %a=5 %unused=u %b=10 %created=1 %r=- %never=-"},
                   interpreted("echo(interpOuterDirect(5, \"u\"));"))
            << fast << pass;
      }
   }
   CodeBlock::smFastPaths = true;
}

// Functions that read and write globals are direct bodies: numbers,
// operator assignments, copies to and from locals, constant texts, globals
// as arguments and as method receivers, call results stored into globals,
// and globals returned; and so are functions that give fields to their
// calls and that return a field. (What they compute is checked against the
// interpreter by the script corpus.)
// A script that a native called from a direct body runs is stopped: the
// body stops there too, with every stack and the running object as they
// were, the same with the fast paths on and off.
TEST(ScriptInterpreter, ScriptStoppedInsideANativeStopsTheDirectCaller)
{
   contest::ensureConsole();
   Sim::startSim();
   interpreted("new ScriptObject(InterpNtStopper);\n"
               "function interpNtDown(%n) { return interpNtDown(%n + 1) + 1; }\n"
               "function interpNtFine(%n) { return %n; }\n"
               "function InterpNtStopper::stop(%this, %fn) { %r = call(%fn, 1); echo(%fn); return %r; }\n");
   // (A first run that goes through resolves every call of the body.)
   EXPECT_EQ(std::vector<std::string>{"interpNtFine"}, interpreted("InterpNtStopper.stop(interpNtFine);"));
   for (bool fast : {true, false})
      for (int i = 0; i < 2; i++)
      {
         CodeBlock::smFastPaths = fast;
         Balance balance;
         SimObject* thisBefore = gEvalState.thisObject;
         EXPECT_EQ((std::vector<std::string>{
                      "CodeBlock::interpret - more than 1000 nested script calls (calling interpNtDown); script stopped."}),
                   interpreted("InterpNtStopper.stop(interpNtDown); echo(\"not reached\");"))
            << fast;
         balance.check();
         EXPECT_EQ(thisBefore, gEvalState.thisObject);
         EXPECT_EQ(std::vector<std::string>{"2"}, interpreted("echo(1 + 1);"));
      }
   CodeBlock::smFastPaths = true;
   interpreted("InterpNtStopper.delete();");
   Sim::stopSim();
}

// A native called from a direct body that runs script (which makes direct
// calls of its own) and then reads its arguments reads what it reads called
// from the interpreter: its argument texts lie on the string stack where
// the interpreter's Call leaves them (nested calls there rewrite some of
// them in both), not in the arguments of direct calls. Each direct caller
// has an interpreted twin (a parameter name given twice keeps it out of
// the direct bodies).
TEST(ScriptInterpreter, NativeReadsItsArgumentsAfterRunningScriptAsFromTheInterpreter)
{
   contest::ensureConsole();
   registerNatives();
   interpreted(
      "function interpArgvLeaf(%a, %b) { return %a * 2 + %b; }\n"
      "function interpArgvInner(%a, %b) { return interpArgvLeaf(%a + 1, %b) + interpArgvLeaf(%b, 3); }\n"
      "function interpArgvNum(%x, %t) { %r = interpRunThenRead(\"interpArgvInner\", %x + 1, %t); return %r; }\n"
      "function interpArgvNumI(%x, %t, %twice, %twice) { %r = interpRunThenRead(\"interpArgvInner\", %x + 1, %t);"
      " return %r; }\n"
      "function interpArgvText(%x, %t) { return interpRunThenRead(\"interpArgvInner\", %t, %x); }\n"
      "function interpArgvTextI(%x, %t, %twice, %twice) { return interpRunThenRead(\"interpArgvInner\", %t, %x); }\n"
      "function interpArgvField(%x, %t) { return interpRunThenRead(\"interpArgvInner\", InterpArgvObj.v, %t); }\n"
      "function interpArgvFieldI(%x, %t, %twice, %twice) { return interpRunThenRead(\"interpArgvInner\","
      " InterpArgvObj.v, %t); }\n"
      "new ScriptObject(InterpArgvObj) { v = 6; };\n");
   const char* const calls[] = {"(4, 25)", "(7, \"12\")", "(\"a long text\", 3)", "(\"x\", \"a long text\")"};
   for (const char* args : calls)
      for (const char* fn : {"interpArgvNum", "interpArgvText", "interpArgvField"})
      {
         SCOPED_TRACE(std::string(fn) + args);
         Balance balance;
         const std::string direct = std::string("echo(") + fn + args + ");";
         const std::string twin = std::string("echo(") + fn + "I" + args + ");";
         // (Twice: a body's first run resolves its calls.)
         for (int i = 0; i < 2; i++)
         {
            std::vector<std::string> fromDirect = interpreted(direct.c_str());
            ASSERT_EQ(1u, fromDirect.size());
            EXPECT_EQ(interpreted(twin.c_str()), fromDirect);
         }
         balance.check();
         for (const bool isTwin : {false, true})
         {
            const std::string name = std::string(fn) + (isTwin ? "I" : "");
            NamespaceEntry* entry = Namespace::global()->lookupEntry(gStringTable->intern(name.c_str()));
            ASSERT_TRUE(entry && entry->mCode);
            EXPECT_EQ(isTwin, entry->mCode->directBody(entry->mFunctionOffset) == nullptr) << name;
         }
      }
   interpreted("InterpArgvObj.delete();");
}

TEST(ScriptInterpreter, FunctionsOfGlobalsAndFieldArgumentsAreDirectBodies)
{
   contest::ensureConsole();
   const char* const cases[][2] = {
      {"interpGlobLoad", "function interpGlobLoad(%k) { return $interpGlobA * %k + ($interpGlobA | 1); }"},
      {"interpGlobStore", "function interpGlobStore(%k) { $interpGlobA = %k * 2; $interpGlobB = %k | 1; return 0; }"},
      {"interpGlobUpdate",
       "function interpGlobUpdate(%k) { $interpGlobA += %k; $interpGlobB++; $interpGlobB ^= 3; return $interpGlobA; }"},
      {"interpGlobCopy", "function interpGlobCopy(%k) { %a = $interpGlobT; $interpGlobU = %k; $interpGlobV = $interpGlobT;"
                         " $interpGlobW = \"w\"; return %a; }"},
      {"interpGlobArgs", "function interpGlobArgs(%k) { %r = interpGlobLoad($interpGlobA);"
                         " $interpGlobR = interpGlobLoad($interpGlobA + %k); return %r; }"},
      {"interpGlobReceiver", "function interpGlobReceiver(%k) { %r = $interpGlobObj.interpGlobHit(%k); return %r; }"},
      {"interpFieldArgs", "function interpFieldArgs(%o) { return interpGlobLoad(%o.x) + interpGlobLoad(%o.y | 0); }"},
      {"interpFieldReceiverArgs",
       "function interpFieldReceiverArgs(%o) { %r = %o.target.interpGlobHit(%o.power, Named.x); return %r; }"},
      {"interpReturnField", "function interpReturnField(%o) { return %o.hp; }"},
      // Method calls whose receiver is a call's result.
      {"interpCallReceiver", "function interpCallReceiver(%k) { %r = interpGlobLoad(%k).interpGlobHit(%k); return %r; }"},
      {"interpCallReceiverUse", "function interpCallReceiverUse(%o) { %o.getGroup().add(%o);"
                                " return interpGlobLoad(%o).interpGlobHit(%o.x, 2) + 1; }"},
      {"interpCallReceiverGlobal",
       "function interpCallReceiverGlobal(%i) { $interpGlobSet.getObject(%i).update(); return %i; }"},
      {"interpCallReceiverReturn", "function interpCallReceiverReturn(%k) { return interpGlobLoad(%k).interpGlobHit(); }"},
      // Native calls of every result kind and take.
      {"interpNativeKinds", "function interpNativeKinds(%s) { %a = getWord(%s, 1); %b = strlen(%s) | 0;"
                            " $interpNativeG = mSqrt(%b); isObject(%s); echo(%a); return mFloor(%b * 1.5); }"},
      {"interpNativeReceiver", "function interpNativeReceiver(%set) { %set.getObject(0).interpGlobHit(1);"
                               " return %set.getCount(); }"},
      {"interpNativeReturn", "function interpNativeReturn(%s) { return getWord(%s, 0); }"},
      // Concatenations and comparisons of texts.
      {"interpCatStore", "function interpCatStore(%k) { %n = \"Enemy\" @ %k; $interpCatG = %k SPC %k * 2 TAB (%k | 1)"
                         " NL %n @ $interpCatG; return %n; }"},
      {"interpCatArgs", "function interpCatArgs(%k) { %r = interpCatStore(\"a\" @ %k, %k SPC 1);"
                        " %o.interpCatHit(%k SPC %k * 2); return %r; }"},
      {"interpCatReturn", "function interpCatReturn(%a) { return %a @ \"!\" @ %a; }"},
      {"interpCatField", "function interpCatField(%o) { %o.label = \"hp \" @ %o.hp; return %o.label; }"},
      {"interpCatSame", "function interpCatSame(%a) { if (%a $= (%a @ \"\")) return 1; if (%a !$= \"x\") return 2;"
                        " if (%a @ 1) return 3; return 0; }"},
      {"interpCatCalls", "function interpCatCalls(%k) { %s = interpCatReturn(%k) @ interpCatStore(%k) SPC %k;"
                         " if (interpCatReturn(%k) $= %s) return 1; return %s; }"},
      // Fields of objects held in globals.
      {"interpGlobFields", "function interpGlobFields(%k) { %d = $interpGlobObj.hp * 2 + ($interpGlobObj.n | 0);"
                           " $interpGlobObj.hp -= %k; $interpGlobObj.n++; $interpGlobObj.x = %k;"
                           " $interpGlobObj.t = \"t\"; return %d + $interpGlobObj.item[%k]; }"},
      {"interpGlobFieldArgs", "function interpGlobFieldArgs(%k) { %r = interpGlobLoad($interpGlobObj.x, $interpGlobObj.y + %k);"
                              " return %r + $interpGlobObj.target.interpGlobHit(%k); }"},
      {"interpGlobReturnField", "function interpGlobReturnField(%k) { return $interpGlobObj.hp; }"},
      // A field's text stored as it is.
      {"interpFieldTextCopy", "function interpFieldTextCopy(%o) { %t = %o.name; $interpFieldTextG = %o.hp;"
                              " %h = $interpGlobObj.hp; return %t @ %h; }"},
      {"interpGlobArrays", "function interpGlobArrays(%k) { for (%i = 0; %i < %k; %i++) $interpGlobArr[%i] = %i * 2;"
                           " $interpGlobArr[\"n\"] += %k; $interpGlobArr[%k]++; $interpGlobArr[%k] = %k | 1;"
                           " $interpGlobGrid[%k, \"y\"] = %k + 1; $interpGlobGrid[1, %k] -= 1;"
                           " return interpGlobLoad($interpGlobArr[1] + 1) + ($interpGlobArr[%k] | 0) + $interpGlobGrid[%k, %k]; }"},
      // Numbers and locals stored into indexed fields (local, global and
      // constant receivers; a local's and a constant index).
      {"interpIndexStores", "function interpIndexStores(%o, %k) { for (%i = 0; %i < %k; %i++) %o.item[%i] = %i * 2;"
                            " %t = \"t\"; %o.name[%k] = %t; %o.name[\"n\"] = %k; $interpGlobA.count[\"gold\"] = %k | 1;"
                            " interpIndexBag.slot[%k] = %k / 3; return 0; }"},
      // Method calls whose receiver is a concatenation (script and native
      // callees, further text arguments after it).
      {"interpCatReceiver", "function interpCatReceiver(%k) { %p = \"interpCatRecv\"; %r = (\"interpCatRecv\" @ %k).interpGlobHit(%k);"
                            " %r += (%p @ %k SPC \"x\").interpGlobHit(%k * 2, \"t\" @ %k);"
                            " %n = (%p @ %k).getName(); return %r; }"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c[0]);
      interpreted(c[1]);
      // Run once: the first run resolves its calls.
      interpreted((std::string(c[0]) + "(3);").c_str());
      NamespaceEntry* entry = Namespace::global()->lookupEntry(gStringTable->intern(c[0]));
      ASSERT_TRUE(entry && entry->mCode);
      EXPECT_NE(nullptr, entry->mCode->directBody(entry->mFunctionOffset));
   }
}

// A loop with calls in a body the interpreter runs goes on directly in
// that body's own frame: a reader of frames by name inside it sees the
// variables the loop set (one first made inside it), the value stacks and
// frames are given back when it ends, and a runaway recursion started from
// it stops the script with every stack as it was.
class ScriptDirectLoops : public simtest::SimFixture
{
};

TEST_F(ScriptDirectLoops, KeepTheirVariablesInTheirBodysFrameAndUnwind)
{
   registerNatives();
   Balance balance;
   interpreted("function InterpLoopObj::add(%this, %v) { return %v + %this.step; }\n"
               "function interpLoopPeek(%i)\n"
               "{\n"
               "   if (%i == 7)\n"
               "      $interpLoopFrame = interpFrameVars(1, \"%i\", \"%sum\", \"%made\", \"%o\", \"%never\");\n"
               "   return %i;\n"
               "}\n"
               "function interpLoopBody(%n)\n"
               "{\n"
               "   %o = new ScriptObject() { class = InterpLoopObj; step = 2; };\n"
               "   %sum = 0;\n"
               "   for (%i = 0; %i < %n; %i++)\n"
               "   {\n"
               "      %sum = %o.add(%sum) + interpLoopPeek(%i);\n"
               "      if (%i == 3)\n"
               "         %made = %sum;\n"
               "   }\n"
               "   %id = %o;\n"
               "   %o.delete();\n"
               "   return %sum SPC %made SPC isObject(%id);\n"
               "}\n"
               "function interpLoopDown(%v) { return interpLoopDown(%v + 1) + 1; }\n"
               "function interpLoopMaybe(%i) { if (%i == 3) return interpLoopDown(0); return 0; }\n"
               "function interpLoopRunaway(%n)\n"
               "{\n"
               "   %o = new ScriptObject() { class = InterpLoopObj; step = 1; };\n"
               "   for (%i = 0; %i < %n; %i++)\n"
               "      %v = %o.add(%i) + interpLoopMaybe(%i);\n"
               "   return \"not reached\";\n"
               "}\n");
   for (bool fast : {false, true})
   {
      CodeBlock::smFastPaths = fast;
      Con::writeVariable("$interpLoopFrame", "");
      EXPECT_EQ(std::vector<std::string>{"65 14 0"}, interpreted("echo(interpLoopBody(10));")) << fast;
      const std::string frame = Con::readVariable("$interpLoopFrame");
      EXPECT_EQ(0u, frame.find("interpLoopBody %i=7 %sum=35 %made=14 %o=")) << frame << "/" << fast;
      EXPECT_NE(std::string::npos, frame.find(" %never=-")) << frame;
      balance.check();
      std::vector<std::string> printed = interpreted("echo(\"before\"); interpLoopRunaway(5); echo(\"not reached\");");
      ASSERT_EQ(2u, printed.size()) << fast;
      EXPECT_NE(std::string::npos, printed[1].find("more than 1000 nested script calls")) << printed[1];
      balance.check();
      EXPECT_EQ(std::vector<std::string>{"after"}, interpreted("echo(\"after\");"));
   }
   CodeBlock::smFastPaths = true;
}

// A small game as scripts write one: movers in a group updated every frame
// by a loop that takes them from the group, each mover's update reading and
// writing its fields and deleting itself when its life runs out, a spawner
// replacing the dead, and a player held in a local whose methods the frame
// loop calls. Hundreds of frames give the same lines with the fast paths on
// and off.
TEST_F(ScriptDirectLoops, ASmallGameRunsTheSameBothWays)
{
   interpreted("function InterpGameMover::update(%this, %dt)\n"
               "{\n"
               "   %this.x += %this.vx * %dt;\n"
               "   %this.y += %this.vy * %dt;\n"
               "   if (%this.x < 0 || %this.x > 640)\n"
               "      %this.vx = -%this.vx;\n"
               "   if (%this.y < 0 || %this.y > 480)\n"
               "      %this.vy = -%this.vy;\n"
               "   %this.life -= %dt;\n"
               "   if (%this.life <= 0)\n"
               "   {\n"
               "      %this.delete();\n"
               "      return 0;\n"
               "   }\n"
               "   return 1;\n"
               "}\n"
               "function InterpGamePlayer::hit(%this, %f) { %this.hits += (%f % 7 == 3); return %this.hits * 10; }\n"
               "function interpGameSpawn(%set, %k)\n"
               "{\n"
               "   %m = new ScriptObject() { class = InterpGameMover; x = %k % 640; y = (%k * 7) % 480;\n"
               "                             vx = (%k % 11) - 5; vy = (%k % 13) - 6; life = 1 + (%k % 17) / 8; };\n"
               "   %set.add(%m);\n"
               "}\n"
               "function interpGameStep(%set, %dt)\n"
               "{\n"
               "   %alive = 0;\n"
               "   for (%i = %set.getCount() - 1; %i >= 0; %i--)\n"
               "      %alive += %set.getObject(%i).update(%dt);\n"
               "   return %alive;\n"
               "}\n"
               "function interpGameRun(%frames)\n"
               "{\n"
               "   %set = new SimGroup();\n"
               "   %player = new ScriptObject() { class = InterpGamePlayer; hits = 0; };\n"
               "   %spawned = 0;\n"
               "   %score = 0;\n"
               "   for (%f = 0; %f < %frames; %f++)\n"
               "   {\n"
               "      %alive = interpGameStep(%set, 0.125);\n"
               "      for (%k = %alive; %k < 60; %k++)\n"
               "         interpGameSpawn(%set, %spawned++);\n"
               "      %score = (%score + %player.hit(%f)) % 100000;\n"
               "      if (%f % 100 == 0)\n"
               "         echo(%f SPC %alive SPC %spawned SPC %score SPC %set.getCount());\n"
               "   }\n"
               "   %sum = 0;\n"
               "   for (%i = 0; %i < %set.getCount(); %i++)\n"
               "      %sum += %set.getObject(%i).x + %set.getObject(%i).y;\n"
               "   echo(\"end\" SPC %spawned SPC %score SPC %player.hits SPC %sum);\n"
               "   %set.delete();\n"
               "   %player.delete();\n"
               "}\n");
   std::vector<std::string> lines[2];
   for (bool fast : {false, true})
   {
      CodeBlock::smFastPaths = fast;
      lines[fast] = interpreted("interpGameRun(500);");
   }
   CodeBlock::smFastPaths = true;
   ASSERT_EQ(6u, lines[0].size()) << ::testing::PrintToString(lines[0]);
   EXPECT_EQ(0u, lines[0][5].find("end ")) << lines[0][5];
   EXPECT_EQ(lines[0], lines[1]);
}

// A tile game: a named map object holds its tiles as an indexed field
// (walls, coins, floor), movers read the tile ahead of them by a computed
// index, turn at walls, take coins (the map's tile is cleared by a function
// the interpreter runs), and delete themselves after their steps run out;
// halfway the map is deleted and made again with the same name. Hundreds of
// frames give the same lines with the fast paths on and off.
TEST_F(ScriptDirectLoops, ATileGameReadsItsMapTheSameBothWays)
{
   interpreted(
      "function interpTileMake(%seed)\n"
      "{\n"
      "   %map = new ScriptObject(InterpTileMap) { w = 24; h = 16; };\n"
      "   for (%i = 0; %i < 24 * 16; %i++)\n"
      "   {\n"
      "      %x = %i % 24;\n"
      "      %y = (%i - %x) / 24;\n"
      "      %map.tile[%i] = (%x == 0 || %y == 0 || %x == 23 || %y == 15) ? 1 : ((%i * 7 + %seed) % 11 == 0 ? 2 : 0);\n"
      "   }\n"
      "}\n"
      "function interpTileTake(%k) { InterpTileMap.tile[%k] = 0; $interpTileCoins++; }\n"
      "function InterpTileMover::step(%this)\n"
      "{\n"
      "   %k = (%this.y + %this.dy) * InterpTileMap.w + %this.x + %this.dx;\n"
      "   %t = InterpTileMap.tile[%k];\n"
      "   if (%t == 1)\n"
      "   {\n"
      "      %this.dx = -%this.dx;\n"
      "      %this.dy = -%this.dy;\n"
      "      %this.turns++;\n"
      "   }\n"
      "   else\n"
      "   {\n"
      "      %this.x += %this.dx;\n"
      "      %this.y += %this.dy;\n"
      "      if (%t == 2)\n"
      "         interpTileTake(%k);\n"
      "   }\n"
      "   %this.left--;\n"
      "   if (%this.left <= 0)\n"
      "   {\n"
      "      %this.delete();\n"
      "      return 0;\n"
      "   }\n"
      "   return 1;\n"
      "}\n"
      "function interpTileRun(%frames)\n"
      "{\n"
      "   $interpTileCoins = 0;\n"
      "   interpTileMake(3);\n"
      "   %set = new SimSet();\n"
      "   %made = 0;\n"
      "   for (%f = 0; %f < %frames; %f++)\n"
      "   {\n"
      "      for (%i = %set.getCount() - 1; %i >= 0; %i--)\n"
      "         %set.getObject(%i).step();\n"
      "      while (%set.getCount() < 20)\n"
      "      {\n"
      "         %made++;\n"
      "         %set.add(new ScriptObject() { class = InterpTileMover; x = 1 + %made % 22; y = 1 + %made % 14;\n"
      "                                       dx = (%made % 3) - 1; dy = (%made % 2) * 2 - 1; left = 20 + %made % 37; });\n"
      "      }\n"
      "      if (%f == %frames / 2)\n"
      "      {\n"
      "         InterpTileMap.delete();\n"
      "         interpTileMake(5);\n"
      "      }\n"
      "      %open = 0;\n"
      "      for (%i = 0; %i < 24 * 16; %i++)\n"
      "         %open += InterpTileMap.tile[%i] != 1;\n"
      "      if (%f % 100 == 0)\n"
      "         echo(%f SPC %made SPC $interpTileCoins SPC %open SPC %set.getCount());\n"
      "   }\n"
      "   %turns = 0;\n"
      "   for (%i = 0; %i < %set.getCount(); %i++)\n"
      "      %turns += %set.getObject(%i).turns + %set.getObject(%i).x * 100 + %set.getObject(%i).y;\n"
      "   echo(\"end\" SPC %made SPC $interpTileCoins SPC %turns);\n"
      "   while (%set.getCount() > 0)\n"
      "      %set.getObject(0).delete();\n"
      "   %set.delete();\n"
      "   InterpTileMap.delete();\n"
      "}\n");
   std::vector<std::string> lines[2];
   for (bool fast : {false, true})
   {
      CodeBlock::smFastPaths = fast;
      lines[fast] = interpreted("interpTileRun(400);");
   }
   CodeBlock::smFastPaths = true;
   ASSERT_EQ(5u, lines[0].size()) << ::testing::PrintToString(lines[0]);
   EXPECT_EQ(0u, lines[0][4].find("end ")) << lines[0][4];
   EXPECT_EQ(lines[0], lines[1]);
}

TEST(ScriptInterpreter, ValueStackOverflowStopsTheScript)
{
   contest::ensureConsole();
   Balance balance;
   // A left-nested sum keeps every right operand pending on the float stack.
   std::string text = "function interpDeep() { return ";
   for (int i = 0; i < 1500; i++)
      text += "(";
   text += "1";
   for (int i = 0; i < 1500; i++)
      text += " + 1)";
   // Too deep to parse: nesting is limited first.
   std::vector<std::string> printed = interpreted((text + "; }").c_str());
   EXPECT_TRUE(contains(printed, "parser stack overflow"));
   Con::writeVariable("$ScriptError", "");

   // A flat chain parses; evaluating it needs more than the stack holds
   // (a division keeps its right operand pending).
   text = "echo(\"start\"); %r = 1";
   for (int i = 0; i < 1100; i++)
      text += " / 1";
   text += "; echo(\"not reached\");";
   printed = interpreted(text.c_str());
   ASSERT_EQ(2u, printed.size());
   EXPECT_EQ("start", printed[0]);
   EXPECT_EQ("interp.cs (0): script value stack overflow; script stopped.", printed[1]);
   balance.check();

   // Within the limit the same chain computes.
   text = "%r = 1";
   for (int i = 0; i < 1000; i++)
      text += " - 1";
   text += "; echo(%r);";
   EXPECT_EQ(std::vector<std::string>{"-999"}, interpreted(text.c_str()));
   balance.check();
}

// A long left-associative chain is no nesting: 4,500 terms compile and run
// (those that keep their right operands pending, such as divisions, still
// meet the value stack limit, cleanly).
TEST(ScriptInterpreter, LongFlatChainsCompileAndRun)
{
   contest::ensureConsole();
   Balance balance;
   auto chain = [](const char* head, const char* term, int count) {
      std::string text = head;
      for (int i = 0; i < count; i++)
         text += term;
      return text;
   };
   EXPECT_EQ(std::vector<std::string>{"4501"},
             interpreted((chain("%s = \"x\"", " @ \"y\"", 4500) + "; echo(strlen(%s));").c_str()));
   EXPECT_EQ(std::vector<std::string>{"1"}, interpreted((chain("%a = 1", " && 1", 4500) + "; echo(%a);").c_str()));
   EXPECT_EQ(std::vector<std::string>{"x y y y"},
             interpreted((chain("%s = \"x\"", " SPC \"y\"", 3) + "; echo(%s);").c_str()));
   balance.check();

   EXPECT_EQ(std::vector<std::string>{"4500"}, interpreted((chain("%x = 0", " + 1", 4500) + "; echo(%x);").c_str()));
   balance.check();

   std::vector<std::string> printed = interpreted((chain("%x = 1", " / 1", 4500) + "; echo(\"not reached\");").c_str());
   ASSERT_EQ(1u, printed.size());
   EXPECT_EQ("interp.cs (0): script value stack overflow; script stopped.", printed[0]);
   balance.check();
}

// A negated decimal literal beyond the 32-bit range is the negative number
// written, like any other negated literal (negation is a float operation);
// unnegated literals keep their low 32 bits as before.
TEST(ScriptInterpreter, NegatedWideIntegerLiteralsAreNegative)
{
   contest::ensureConsole();
   EXPECT_EQ((std::vector<std::string>{"-2.14748e+09 -2147483648 -2.14748e+09 1", "-2.14748e+09 -3e+09",
                                       "-2147483648 -5"}),
             interpreted("echo(-2147483648 SPC (-2147483648 | 0) SPC (-2147483648 * 1) SPC (-2147483648 < 0));"
                         "echo(-2147483647 SPC -3000000000);"
                         "echo(2147483648 SPC -5);"));
}

TEST(ScriptInterpreter, NativeCallsCheckCountsAndPassResultsDirectly)
{
   contest::ensureConsole();
   registerNatives();
   Balance balance;

   gRangeCalls = 0;
   std::vector<std::string> printed = interpreted("interpRange();");
   std::vector<std::string> expected = {"interp.cs (0): ::interpRange - wrong number of arguments.",
                                        "interp.cs (0): usage: interpRange(a [, b])"};
   EXPECT_EQ(expected, printed);
   EXPECT_EQ(0, gRangeCalls);
   EXPECT_EQ(std::vector<std::string>{"2 3"}, interpreted("echo(interpRange(1) SPC interpRange(1, 2));"));
   EXPECT_EQ(2, gRangeCalls);

   // Numeric results feed arithmetic without text in between.
   EXPECT_EQ(std::vector<std::string>{"8 3.5 7 2 -7"},
             interpreted("echo(interpSeven() + 1 SPC interpHalf() + 1 SPC (interpSeven() | 0) SPC (interpHalf() | 0) "
                         "SPC -interpSeven());"));
   // A result written in place, and one longer than the in-place room.
   printed = interpreted("echo(interpInPlace(\"abc\") @ interpInPlace(\"d\")); echo(strlen(interpLong()));");
   EXPECT_EQ((std::vector<std::string>{"<abc><d>", "699"}), printed);
   balance.check();
}

TEST(ScriptInterpreter, MissingFunctionWarnsOnEveryExecution)
{
   std::vector<std::string> printed =
      interpreted("function interpLoop() {\n for (%i = 0; %i < 3; %i++)\n  interpNotThere(%i);\n %done = 1;\n}\n"
                  "interpLoop();");
   std::vector<std::string> expected(3, "interp.cs (3): Unable to find function interpNotThere");
   EXPECT_EQ(expected, printed);
}

TEST(ScriptInterpreter, LocalVariablesNeedAFrame)
{
   contest::ensureConsole();
   ASSERT_EQ(0u, gEvalState.getFrameCount());
   contest::CapturedOutput out;
   Con::evalString("%interpLocal = 5; echo(\"[\" @ %interpLocal @ \"]\");", false, nullptr);
   std::vector<std::string> expected = {"Accessing local variable in global scope... failed: %interpLocal", "[]"};
   EXPECT_EQ(expected, out.texts());
   // With a file name a run gets its own frame.
   EXPECT_EQ(std::vector<std::string>{"[5]"}, interpreted("%interpLocal = 5; echo(\"[\" @ %interpLocal @ \"]\");"));
}

TEST(ScriptInterpreter, EvalWithoutFileNameSharesTheCallersFrame)
{
   EXPECT_EQ(std::vector<std::string>{"7"},
             interpreted("function interpShare() { %v = 3; eval(\"%v = %v + 4;\"); return %v; } echo(interpShare());"));
}

TEST(ScriptInterpreter, TraceShowsEntryAndExit)
{
   contest::ensureConsole();
   contest::CapturedOutput out;
   Con::evalString("function Tr::interpTraced(%a, %b) { return %a @ %b; }", false, "trace.cs");
   gEvalState.traceOn = true;
   Con::evalString("Tr::interpTraced(1, 2);", false, nullptr);
   gEvalState.traceOn = false;
   std::vector<std::string> texts = out.texts();
   ASSERT_EQ(2u, texts.size());
   EXPECT_NE(std::string::npos, texts[0].find("Entering Tr::interpTraced(1, 2)"));
   EXPECT_NE(std::string::npos, texts[1].find("Leaving Tr::interpTraced() - return 12"));
}

TEST(ScriptInterpreter, NoCallsSkipsDeclarationsAndCalls)
{
   contest::ensureConsole();
   contest::CapturedOutput out;
   CodeBlock* block = V_NEW CodeBlock;
   block->runSource(gStringTable->intern("nocalls.cs"), "function interpNever() {} echo(\"x\"); $interpNoCalls = 1;",
                    true, -1);
   EXPECT_FALSE(Con::isFunction("interpNever"));
   EXPECT_TRUE(out.messages().empty());
   EXPECT_EQ(1, Con::readIntVariable("$interpNoCalls"));
}

TEST(ScriptInterpreter, ConFileFollowsTheRunningBlock)
{
   std::vector<std::string> printed = interpreted("function interpFile() { return $Con::File; }\n"
                                                  "echo($Con::File SPC $Con::Root);",
                                                  "mod/interpFile.cs");
   EXPECT_EQ(std::vector<std::string>{"mod/interpFile.cs "}, printed);
   printed = interpreted("echo(interpFile() SPC $Con::File);", "other.cs");
   EXPECT_EQ(std::vector<std::string>{"mod/interpFile.cs other.cs"}, printed);
}

class ScriptObjects : public simtest::SimFixture
{
};

TEST_F(ScriptObjects, MethodCallsGetTheTextTheScriptGave)
{
   std::vector<std::string> printed =
      interpreted("function ScriptObject::interpWhoAmI(%this) { return %this; }\n"
                  "new ScriptObject(InterpWho);\n"
                  "echo(InterpWho.interpWhoAmI() SPC \"InterpWho\".interpWhoAmI());");
   EXPECT_EQ(std::vector<std::string>{"InterpWho InterpWho"}, printed);
}

TEST_F(ScriptObjects, ObjectCreatedInsideAFieldValueDoesNotReplaceItsParent)
{
   std::vector<std::string> printed = interpreted(
      "%outer = new ScriptObject(InterpOuter) { inner = new ScriptObject(InterpInner) { v = 2; }; w = 1; };\n"
      "echo(isObject(InterpOuter) SPC isObject(InterpInner) SPC InterpOuter.w SPC InterpInner.v SPC "
      "(InterpOuter.inner == InterpInner.getId()) SPC (%outer == InterpOuter.getId()));");
   EXPECT_EQ(std::vector<std::string>{"1 1 1 2 1 1"}, printed);
}

TEST_F(ScriptObjects, FailedCreationsJumpPastTheObject)
{
   std::vector<std::string> printed =
      interpreted("%a = new NoSuchClassHere(X) { f = 1; new ScriptObject(InterpChild); };\n"
                  "echo(\"[\" @ %a @ \"]\" SPC isObject(InterpChild));\n"
                  "new ScriptObject(InterpP : NoSuchParentHere);\n"
                  "echo(isObject(InterpP));");
   std::vector<std::string> expected = {"interp.cs (0): Unable to instantiate non-conobject class NoSuchClassHere.",
                                        "[0] 0",
                                        "interp.cs (0): Unable to find parent object NoSuchParentHere for ScriptObject.",
                                        "1"};
   EXPECT_EQ(expected, printed);
}

TEST_F(ScriptObjects, ChildrenGoIntoTheirGroupAndRootObjectsIntoInstantGroup)
{
   std::vector<std::string> printed =
      interpreted("new SimGroup(InterpHolder);\n"
                  "$instantGroup = InterpHolder;\n"
                  "new ScriptObject(InterpA) { x = 1; new ScriptObject(InterpB); };\n"
                  "$instantGroup = \"\";\n"
                  "new SimSet(InterpSet) { new ScriptObject(InterpC); };\n"
                  "echo(InterpA.getGroup() == InterpHolder.getId());\n"
                  "echo(InterpB.getGroup() == RootGroup.getId());\n"
                  "echo((InterpC.getGroup() == RootGroup.getId()) SPC InterpSet.getCount());\n");
   EXPECT_EQ((std::vector<std::string>{"1", "1", "1 1"}), printed);
}

// A group that does not take an object declared in it or given as the
// instant group (a control takes only controls; a group nested to the bound
// takes nothing more) leaves it in the root group, where the tree's walks
// and the end of the run find it.
TEST_F(ScriptObjects, ObjectsTheirGroupRefusesGoIntoTheRootGroup)
{
   std::vector<std::string> printed =
      interpreted("new GuiControl(InterpPanel) { new ScriptObject(InterpNotAControl); };\n"
                  "echo(RootGroup.isMember(InterpNotAControl) SPC InterpPanel.getCount());\n"
                  "%g = new SimGroup(InterpDeepRoot);\n"
                  "for (%i = 0; %i < 600; %i++) { %n = new SimGroup(); %g.add(%n); if (%n.getGroup() != %g.getId()) break; %g = %n; }\n"
                  "$instantGroup = %g;\n"
                  "new SimGroup(InterpTooDeep);\n"
                  "$instantGroup = \"\";\n"
                  "echo(RootGroup.isMember(InterpTooDeep) SPC %g.getCount());\n"
                  "InterpDeepRoot.delete(); InterpPanel.delete(); InterpNotAControl.delete(); InterpTooDeep.delete();\n");
   ASSERT_GE(printed.size(), 2u);
   EXPECT_EQ("1 0", printed[0]);
   EXPECT_EQ("1 0", printed.back());
}

// Script code that deletes an object the interpreter still holds (the object
// whose method runs, a datablock being declared again) leaves it unused
// afterwards instead of reaching freed memory; a native method called with
// no object is refused.
TEST_F(ScriptObjects, ObjectsDeletedByTheScriptAreNotUsedAfterwards)
{
   std::vector<std::string> printed =
      interpreted("function ScriptObject::interpZap(%this) { %this.delete(); return Parent::getId(7); }\n"
                  "new ScriptObject(InterpZap);\n"
                  "echo(\"[\" @ InterpZap.interpZap() @ \"]\" SPC isObject(InterpZap));\n"
                  "datablock SimDataBlock(InterpDb) { a = 1; };\n"
                  "datablock SimDataBlock(InterpDb) { a = InterpDb.delete(); b = 2; };\n"
                  "echo(isObject(InterpDb));\n"
                  "SimObject::getId(7);");
   std::vector<std::string> expected = {"interp.cs (0): SimObject::getId - no object to call the method on.",
                                        "[] 0",
                                        "interp.cs (0): Call to delete in  uses result of void function call.",
                                        "0",
                                        "interp.cs (0): SimObject::getId - no object to call the method on."};
   EXPECT_EQ(expected, printed);
}

// A class's native method called by name from a method of an unrelated class
// would run on an object of the wrong class: refused.
TEST_F(ScriptObjects, NativeMethodsRunOnlyOnObjectsOfTheirClass)
{
   std::vector<std::string> printed = interpreted(
      "function ScriptObject::interpWrong(%this) { return SimSet::getCount(%this) @ SimObject::getName(%this); }\n"
      "new ScriptObject(InterpStranger);\n"
      "echo(\"[\" @ InterpStranger.interpWrong() @ \"]\");");
   ASSERT_EQ(2u, printed.size());
   EXPECT_EQ(0u, printed[0].find("interp.cs (0): SimSet::getCount - object ")) << printed[0];
   EXPECT_EQ("[InterpStranger]", printed[1]);
}

// Numeric for loops (a counter compared with a bound, stepped at the end of
// each pass) give what the plain interpreter gives: the counter's value
// after the loop, bounds and counters that are texts, empty or not numbers,
// a body that changes the counter or the bound, break and continue, a body
// whose calls change the global counter and bound, counters that stop
// growing where a number's precision ends, integer modulo by zero and of
// negative numbers, floats as counters, counting down, and nested loops.
TEST(ScriptCountedLoops, RunTheSameAsThePlainInterpreter)
{
   struct Case
   {
      const char* call;
      const char* function;
   };
   const Case cases[] = {
      {"countSum(1000)", "function countSum(%n) { %s = 0; %f = 0; for (%i = 0; %i < %n; %i++)"
                         " { %s = (%s + %i) % 1000003; %f = %f + 0.25; } return %i SPC %s SPC %f; }"},
      {"countSum(0)", ""},
      {"countSum(-5)", ""},
      {"countSum(2.5)", ""},
      {"countSum(\"7\")", ""},
      {"countSum(\"\")", ""},
      {"countSum(\"abc\")", ""},
      {"countSum(\"12abc\")", ""},
      {"countSum(\"1e3\")", ""},
      {"countSum(\"nan\")", ""},
      {"countSum(\"-inf\")", ""},
      {"countFromText(\"3\", 9)", "function countFromText(%a, %n) { for (%i = %a; %i < %n; %i++)"
                                  " %s = %s + %i; return %i SPC %s; }"},
      {"countFromText(\"x\", 4)", ""},
      {"countFromText(\"\", 4)", ""},
      {"countFromText(\" 2\", 6)", ""},
      {"countFromText(\"0x10\", 20)", ""},
      {"countFromText(-3.75, 2)", ""},
      {"countChanging(40)", "function countChanging(%n) { for (%i = 0; %i < %n; %i++)"
                            " { if (%i % 3 == 0) %i += 2; if (%i > 20) %n--; %s = (%s * 3 + %i) % 1009; }"
                            " return %i SPC %n SPC %s; }"},
      {"countBreaks(100)", "function countBreaks(%n) { for (%i = 0; %i < %n; %i++)"
                           " { if (%i % 4 == 1) continue; if (%i > 57) break; %s = %s + %i; }"
                           " return %i SPC %s; }"},
      {"countGlobals(30)", "function countBump() { $countI += 2; if ($countI > 20) $countN = 10; }\n"
                           "function countGlobals(%n) { $countN = %n; for ($countI = 0; $countI < $countN; $countI++)"
                           " { countBump(); %s = (%s + $countI) % 97; } return $countI SPC $countN SPC %s; }"},
      {"countPrecision(16777210)", "function countPrecision(%a) { %c = 0; for (%i = %a; %i < %a + 40; %i++)"
                                   " { %c++; if (%c > 25) break; } return %i SPC %c; }"},
      {"countPrecision(2147483640)", ""},
      {"countPrecision(4294967290)", ""},
      {"countPrecision(-16777230)", ""},
      {"countModulo(50)", "function countModulo(%n) { %a = 0; %b = 0; %c = 0; for (%i = 0; %i < %n; %i++)"
                          " { %a = (%a - %i) % 7; %b = (%b + %i) % 0; %c = (%c + %i * 123456789) % 1000003; }"
                          " return %a SPC %b SPC %c; }"},
      {"countFloats(3)", "function countFloats(%n) { for (%i = 0.1; %i < %n; %i += 0.3) %s = %s + %i;"
                         " for (%j = 0.5; %j <= %n + 0.5; %j++) %t = %t + %j * 0.5; return %i SPC %s SPC %j SPC %t; }"},
      {"countDown(10)", "function countDown(%n) { for (%i = %n; %i > 0; %i--) %s = (%s + %i) % 11;"
                        " for (%j = %n; %j >= -%n; %j -= 3) %t = %t + %j;"
                        " for (%k = 0; %k != %n; %k++) %u = %u + 1; return %i SPC %s SPC %j SPC %t SPC %k SPC %u; }"},
      {"countNested(12)", "function countNested(%n) { for (%i = 0; %i < %n; %i++) for (%j = %i; %j < %n; %j++)"
                          " %s = (%s + %i * %j) % 65521; return %i SPC %j SPC %s; }"},
      {"countUnset(6)", "function countUnset(%n) { for (; %j < %n; %j++) %s = %s + %j; return %j SPC %s; }"},
      {"countLarge(5000000)", "function countLarge(%n) { for (%i = 0; %i < %n; %i += 99991)"
                              " %s = (%s + %i * %i) % 1000003; return %i SPC %s; }"},
      // Functions of numbers alone (their loops run in the prepared runs).
      {"countNumbers(100)", "function countNumbers(%n) { %s = 0; for (%i = 0; %i < %n; %i++)"
                            " %s = (%s + %i) % 1000003; return %i * 100 + %s; }"},
      {"countNumbers(\"\")", ""},
      {"countNumbers(\"abc\")", ""},
      {"countNumbers(-2.5)", ""},
      {"countNumbersDown(20)", "function countNumbersDown(%n) { for (%i = %n; %i > %m; %i -= 0.75)"
                               " { %s = %s + %i; if (%i < 3) %m = 5; } return %i * 1000 + %s; }"},
      {"countNumbersStall(16777200)", "function countNumbersStall(%a) { for (%i = %a; %i < %a + 30; %i++)"
                                      " if (%c++ > 40) break; return (%i - %a) * 1000 + %c; }"},
      {"countNumbersGlobal(12)", "function countNumbersGlobal(%n) { $countG = 0;"
                                 " for ($countJ = 0; $countJ < %n; $countJ++) $countG = $countG + $countJ;"
                                 " return $countJ * 1000 + $countG; }"},
      // Whole statements `%x = (%a op %b) iop K;`: integers below and
      // above 2^24, negative results, fractions, numbers beyond 32 bits,
      // texts, nan, a local taken twice or not set, every operator.
      {"countWhole(300, 0.5, 3000000000, \"12abc\")",
       "function countWhole(%n, %half, %big, %text) { %s = 0; %t = 20000000; %p = 16777200; %v = 7;"
       " %nan = \"nan\"; for (%i = 0; %i < %n; %i++) { %s = (%s + %i) % 1000003; %t = (%t + %i) % 40000003;"
       " %p = (%p + %i) % 16777259; %u = (%u - %i) % 65537; %v = (%i - %v) ^ 1234; %w = (%v * %i) & 4095;"
       " %y = (%i / %v) | 16; %z = (%z + %z + 1) % 9; %q = (%q + %q) % 7; %h = (%s + %half) % 1000;"
       " %g = (%s + %big) % 1000; %k = (%s + %text) % 1000; %m = (%s - %nan) % 1000; %o = (%s + %i) % 0;"
       " %r = (%s + %i) % -7; %e = (%i + %s) % 1; } return %s SPC %t SPC %p SPC %u SPC %v SPC %w SPC %y SPC"
       " %z SPC %q SPC %h SPC %g SPC %k SPC %m SPC %o SPC %r SPC %e; }"},
      {"countWhole(\"abc\", \"\", -2147483648, 5)", ""},
      {"countWhole(40, 2147483647, -2147483649, \"-4.5\")", ""},
      {"countWhole(25, -0.25, \"inf\", 16777216)", ""},
   };
   std::vector<std::string> lines[2];
   for (bool fast : {false, true})
   {
      CodeBlock::smFastPaths = fast;
      for (const Case& c : cases)
      {
         // Defined anew for each way, so each way builds its own forms.
         if (c.function[0])
            interpreted(c.function, "countedLoops.cs");
         lines[fast].push_back(std::string(c.call) + " = " +
                               Con::evalString((std::string("return ") + c.call + ";").c_str(), false,
                                               "countedLoops.cs"));
      }
   }
   CodeBlock::smFastPaths = true;
   for (size_t i = 0; i < lines[0].size(); i++)
      EXPECT_EQ(lines[0][i], lines[1][i]);
   // The loops ran: a few of the results as the plain interpreter gives them.
   EXPECT_EQ("countSum(1000) = 1000 499500 250", lines[0][0]);
   EXPECT_EQ("countBreaks(100) = 58 1218", lines[0][18]);
   EXPECT_EQ("countNumbers(100) = 14950", lines[0][30]);
   EXPECT_EQ("countWhole(300, 0.5, 3000000000, \"12abc\") = 44850 20044701 44790 20689 761 2259 16 0 0 850 -446 862 0 0 6 0",
             lines[0][37]);
}

// A whole statement `%x = (%a + %b) % K;` run where the value stacks are
// nearly full: the recursion keeps two numbers (or two integers) pending at
// each level and one or none at the last, and chooses its way by comparing
// texts (which takes no number), so the statement itself meets the limit.
// At every depth the same result or the same console error as the plain
// interpreter, with its local set before or not.
TEST(ScriptCountedLoops, WholeStatementsAtTheValueStackLimitStopTheSameBothWays)
{
   contest::ensureConsole();
   interpreted("function countPendSet() { %a = 5; %b = 7; %a = (%a + %b) % 11; return %a; }\n"
               "function countPendUnset() { %b = 7; %a = (%a + %b) % 11; return %a; }\n"
               "function countPendFloat(%n, %k, %e, %leaf) { %m = %n + 1;\n"
               "   if (%n !$= %k) return (countPendFloat(%m, %k, %e, %leaf) + 1) + 1;\n"
               "   if (%e $= \"1\") { if (%leaf $= \"set\") return countPendSet() + 1; return countPendUnset() + 1; }\n"
               "   if (%leaf $= \"set\") return countPendSet(); return countPendUnset(); }\n"
               "function countPendInt(%n, %k, %e, %leaf) { %m = %n + 1;\n"
               "   if (%n !$= %k) return (countPendInt(%m, %k, %e, %leaf) % 1000) % 1000;\n"
               "   if (%e $= \"1\") { if (%leaf $= \"set\") return countPendSet() % 1000; return countPendUnset() % 1000; }\n"
               "   if (%leaf $= \"set\") return countPendSet(); return countPendUnset(); }\n",
               "countPend.cs");
   int stopped = 0;
   for (const char* function : {"countPendFloat", "countPendInt"})
      for (const char* leaf : {"set", "unset"})
         for (int levels = 509; levels <= 511; levels++)
            for (int extra = 0; extra <= 1; extra++)
            {
               const std::string call = std::string("echo(") + function + "(0, " + std::to_string(levels) + ", " +
                                        std::to_string(extra) + ", \"" + leaf + "\"));";
               std::vector<std::string> printed[2];
               for (bool fast : {false, true})
               {
                  CodeBlock::smFastPaths = fast;
                  Balance balance;
                  printed[fast] = interpreted(call.c_str());
                  balance.check();
               }
               CodeBlock::smFastPaths = true;
               EXPECT_EQ(printed[0], printed[1]) << call;
               if (!printed[1].empty() && printed[1][0].find("value stack overflow") != std::string::npos)
                  stopped++;
            }
   // (The deepest ones meet the limit.)
   EXPECT_GE(stopped, 4);
}
