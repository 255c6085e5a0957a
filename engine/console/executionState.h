// The state that the script engine's three ways of running code share: the
// byte-code interpreter (compiledEval.cpp), the prepared runs of numeric
// instructions (preparedRuns.cpp) and the direct bodies of functions
// (directBodies.cpp). Internal to those three files.
//
// Values live on two stacks (64-bit integers and doubles) shared by all
// nested executions, and as the current string of the script string stack.
// Both value stacks are bounded and checked, and nested executions are
// counted: a script that recurses without end, or code that would overrun a
// stack, is stopped with a console error; the stopped executions unwind and
// leave every stack as they found it. Numbers cross calls as numbers where
// their texts read back exactly (see hasExactText), and every variable
// look-up of a function body is remembered per instruction (VarCacheSlot).
#pragma once

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/consoleInternal.h"
#include "console/numberText.h"
#include "console/simObject.h"
#include "console/stringStack.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdlib>


// Set once the shared change counter of the dynamic field tables has
// wrapped (simObject.cpp).
extern bool gDynamicFieldCountWrapped;

// The operators of the instruction families, in opcode order (X-macros: X
// is given the family and each operator's name).
#define V_FLOAT_ARITHMETIC(X, family) X(family, Add) X(family, Subtract) X(family, Multiply) X(family, Divide)
#define V_INT_ARITHMETIC(X, family) X(family, Xor) X(family, Modulo) X(family, BitAnd) X(family, BitOr)
#define V_COMPARISONS(X, family)                                                                     \
   X(family, CmpEqual) X(family, CmpGreater) X(family, CmpGreaterOrEqual) X(family, CmpLess)          \
   X(family, CmpLessOrEqual) X(family, CmpNotEqual)

namespace ScriptExec
{
   // ---- the value stacks and the execution count

   inline S64 gIntStack[CodeBlock::ValueStackSize];
   inline F64 gFloatStack[CodeBlock::ValueStackSize];
   inline U32 gIntTop = 0;     // number of entries
   inline U32 gFloatTop = 0;
   inline U32 gCallDepth = 0;
   // Set when a script is stopped; every execution on the way out unwinds
   // (up to a CodeBlock::StopScope, unless gAbortAll is set too: a stop
   // from a debug hook).
   inline bool gAbort = false;
   inline bool gAbortAll = false;

   // An indexed field's index as SelectFieldArray takes it: its text cut
   // to FieldIndexSize - 1 characters, into out (FieldIndexSize bytes);
   // the length kept.
   const U32 FieldIndexSize = 1024;
   inline U32 cutFieldIndex(char* out, const char* index)
   {
      U32 length = 0;
      while (length < FieldIndexSize - 1 && index[length])
      {
         out[length] = index[length];
         length++;
      }
      out[length] = 0;
      return length;
   }

   // ---- fast number texts ("%d" and "%g" for the common cases)

   // A number may cross a call as a number where its text reads back as
   // exactly that number through every reader: plain digits of an integral
   // value under a million in magnitude ("%g" and "%d" agree there, and
   // single precision holds it exactly), so a number variable of that value
   // reads the same as its text in every view.
   inline bool hasExactText(S32 value)
   {
      return value > -1000000 && value < 1000000;
   }
   inline bool hasExactText(F64 value)
   {
      if (!(std::fabs(value) < 1e6))
         return false;
      const S64 whole = S64(value);
      return F64(whole) == value && (whole != 0 || !std::signbit(value));
   }

   // Executions begun so far. A number result recorded by one execution is
   // taken by its caller only when no other execution ran in between.
   inline U64 gExecutionSerial = 0;
   // Counts the times something other than direct bodies may have run, or
   // a run stopped: interpreter executions begun, and direct runs that
   // unwound or were refused for their depth. A direct call after which it
   // is unchanged ran direct bodies alone: no object was deleted, no frame
   // lost an entry, no code was changed and no script was stopped.
   inline U64 gForeignRuns = 0;
   // Set by the Call instruction just before its script callee starts: the
   // callee may take the numbers pushed with its arguments.
   inline bool gNumberArgs = false;
   // Set by resumeBody just before the interpreter resumes a direct body,
   // with the entry of the function it resumes.
   inline bool gResumeBody = false;
   inline U32 gResumeFunctionIp = 0;
   // The result of an execution, when it was made from a number with
   // hasExactText: its caller may take the number instead of reading the
   // text. It is the result of the callee that just returned when it was
   // recorded one level deeper than the caller with no execution begun
   // since, and its text is still the current string.
   struct NumberResult
   {
      U64 serial;
      U32 depth;
      const char* text;
      U32 length;
      F64 value;
   };
   inline NumberResult gNumberResult = {~U64(0), 0, nullptr, 0, 0.0};

   inline void recordNumberResult(F64 value)
   {
      gNumberResult = {gExecutionSerial, gCallDepth, gStringStack.getStringValue(), gStringStack.getLength(), value};
   }
   // In the caller, after the callee returned.
   __attribute__((always_inline)) inline bool takeNumberResult(F64* value)
   {
      if (gNumberResult.serial != gExecutionSerial || gNumberResult.depth != gCallDepth + 1 ||
          gNumberResult.text != gStringStack.getStringValue() || gNumberResult.length != gStringStack.getLength())
         return false;
      gNumberResult.serial = ~U64(0);
      *value = gNumberResult.value;
      return true;
   }

   // The number texts are written straight into the current string.
   inline void setIntText(S32 value)
   {
      gStringStack.setCurrentLength(ScriptStringStack::formatInt(gStringStack.reserveCurrent(24), value));
   }

   // "%g" of the value.
   inline void setFloatText(F64 value)
   {
      gStringStack.setCurrentLength(formatFloatText(gStringStack.reserveCurrent(32), value));
   }

   inline S64 floatToInt(F64 value)
   {
      if (!(value > -9.2e18 && value < 9.2e18))
         return 0;
      return S64(value);
   }

   // One slot per code word of a function body: the variable a
   // SelectVariable at that ip found last, valid while its table's stamp is
   // unchanged (see VariableHash::stamp); for a method Call, the interned
   // form of the object name it was given last (see lookupCallObject); for
   // a field's load or store, the dynamic field it found last (see
   // siteField).
   struct VarCacheSlot
   {
      U64 stamp;
      union
      {
         VariableEntry* entry;
         InternedString name;
         DynamicFieldEntry* field;
      };
   };

   // The variable of that name in the table (created when asked), through
   // the site's cache slot when there is one.
   inline VariableEntry* lookupVariable(VarCacheSlot* slot, VariableTable* table, InternedString var, bool create)
   {
      if (slot)
      {
         VariableHash* hash = table->hash;
         if (hash && slot->stamp == hash->stamp && slot->entry->name == var)
            return slot->entry;
      }
      VariableEntry* entry = create ? table->add(var) : table->find(var);
      if (slot && entry)
      {
         slot->stamp = table->hash->stamp;
         slot->entry = entry;
      }
      return entry;
   }

   // The operators of the instructions that the fast paths run together
   // with the variable load before them: the same expressions as their own
   // cases in the interpreter (a is the top of the stack, b the entry below).
   inline bool isFloatArithmetic(CodeWord op)
   {
      return op == Op::Add || op == Op::Subtract || op == Op::Multiply || op == Op::Divide;
   }
   inline F64 floatArithmetic(CodeWord op, F64 a, F64 b)
   {
      switch (op)
      {
      case Op::Add:
         return a + b;
      case Op::Subtract:
         return a - b;
      case Op::Multiply:
         return a * b;
      default:
         return a / b;
      }
   }
   // The comparison operators (a is the top of the stack, b the entry below).
   inline bool compareFloats(CodeWord op, F64 a, F64 b)
   {
      switch (op)
      {
      case Op::CmpEqual:
         return a == b;
      case Op::CmpGreater:
         return a > b;
      case Op::CmpGreaterOrEqual:
         return a >= b;
      case Op::CmpLess:
         return a < b;
      case Op::CmpLessOrEqual:
         return a <= b;
      default:
         return a != b;
      }
   }
   inline bool isIntArithmetic(CodeWord op)
   {
      return op == Op::Xor || op == Op::Modulo || op == Op::BitAnd || op == Op::BitOr;
   }
   inline S64 intArithmetic(CodeWord op, S64 a, S64 b)
   {
      switch (op)
      {
      case Op::Xor:
         return a ^ b;
      case Op::Modulo:
         return (b == 0 || b == -1) ? 0 : (a == S64(S32(a)) && b == S64(S32(b))) ? S64(S32(a) % S32(b)) : a % b;
      case Op::BitAnd:
         return a & b;
      default:
         return a | b;
      }
   }

   // A global variable the interpreter writes on every call into another
   // script file ($Con::File, $Con::Root): its entry is remembered while the
   // global table has lost no entry (see VariableHash::stamp).
   struct GlobalSlot
   {
      const char* name;
      U64 stamp;
      VariableEntry* entry;
   };
   inline GlobalSlot gConFileVar = {"$Con::File", 0, nullptr};
   inline GlobalSlot gConRootVar = {"$Con::Root", 0, nullptr};

   // The same as Con::writeVariable (slot name, value).
   inline void writeGlobal(GlobalSlot& slot, const char* value)
   {
      VariableTable& globals = gEvalState.globalVars;
      if (!slot.entry || !globals.hash || slot.stamp != globals.hash->stamp)
      {
         slot.entry = globals.add(gStringTable->intern(slot.name));
         slot.stamp = globals.hash->stamp;
      }
      slot.entry->setStringValue(value ? value : "");
   }

   // The dynamic field that a load or store of the field (no index) of the
   // object goes to, remembered in the slot (valid while the object's
   // field table keeps its change count); null when the access goes
   // elsewhere (both kinds of field access are not on, or the name is a
   // field of the class) or there is no such field yet.
   DynamicFieldEntry* findSiteField(VarCacheSlot* slot, SimObject* object, InternedString field);
   inline DynamicFieldEntry* siteField(VarCacheSlot* slot, SimObject* object, InternedString field)
   {
      const U32 both = SimObject::ModStaticFields | SimObject::ModDynamicFields;
      const DynamicFieldTable* table = object->getFieldDictionary();
      if (table && slot->stamp == table->changeCount() && (object->getFlags() & both) == both &&
          slot->field->name == field && !gDynamicFieldCountWrapped)
         return slot->field;
      return findSiteField(slot, object, field);
   }

   // Sim::lookupObject (text) for the object of a method call, remembered
   // at the call site (see compiledEval.cpp).
   SimObject* lookupCallObject(VarCacheSlot* slot, VarCacheSlot* objectSlot, VarCacheSlot* keySlot,
                               const char* text);

   // "Entering [pkg]ns::fn(a, b)" or "Leaving [pkg]ns::fn() - return x".
   void printTrace(bool entering, InternedString packageName, Namespace* ns, InternedString functionName,
                   U32 argc, const char** argv, const char* result);
}

// One argument of a direct call: a number whose text reads back exactly,
// or a text.
struct DirectArg
{
   bool isNumber;
   F64 number;
   const char* text;
   char buffer[32];   // the text of a number that does not read back
};

// A direct body's call: who is called, with what, and the result.
struct DirectCall
{
   InternedString functionName;
   Namespace* ns;
   InternedString packageName;
   U32 argc;
   const DirectArg* args;
   // The interpreter called: the result is the current string (and a number
   // result is recorded as the interpreter's own are).
   bool forInterpreter;
   // The result: a number (its text unwritten), or the current string.
   bool isNumber;
   F64 number;
   // A loop of an interpreted body run directly in the interpreter's frame
   // (see CodeBlock::runDirectLoop): no call of its own; exitIp receives
   // where the interpreter goes on.
   bool loop;
   U32 exitIp;
   // Sim::tableChangeCount + 1 as the caller knows it still is, or 0; on
   // return, as the callee knows it (0 once anything else ran).
   U64 tableStamp;
   // Every text argument gets its entry at the call (none waits unbound:
   // some are a global's or a field's own text, which the callee may
   // change).
   bool bindTexts;
};

namespace ScriptExec
{
   // ---- calls of direct bodies

   // The arguments of the call being made (filled just before the callee
   // starts, which binds them first).
   inline DirectArg gDirectArgs[ScriptStringStack::MaxArgs];

   // The direct body of a script function entry, when it has one and
   // nothing asks for the interpreter (a trace, or a debugger's hooks).
   inline CodeBlock::DirectBody* directCallee(NamespaceEntry* entry)
   {
      if (!CodeBlock::smFastPaths || gEvalState.traceOn || CodeBlock::smDebugHooks.pushStackFrame ||
          entry->mKind != ScriptFunctionKind || !entry->mCode || !entry->mFunctionOffset)
         return nullptr;
      return entry->mCode->directBody(entry->mFunctionOffset);
   }
}

// The decoded forms of a block's function bodies: the prepared runs
// (preparedRuns.cpp) and the direct bodies (directBodies.cpp).
struct CodeBlock::PreparedForm
{
   // Per instruction: the first step of the run that starts there, or
   // NotBuilt / NoRun.
   enum : S32
   {
      NotBuilt = -1,
      NoRun = -2,
      Unresolved = -3,
   };
   S32* runAt = nullptr;
   U32 size = 0;
   struct Step;   // defined with the prepared runs
   Vector<Step> steps;
   // A run: its first step, the stack entries it takes from below what it
   // pushed itself (the entry depth it needs), and how far the depth at
   // entry may lie above that need so that what it pushes beyond the entry
   // depth still fits.
   struct Run
   {
      U32 firstStep;
      U32 needInts, needFloats;
      U32 spanInts, spanFloats;
      // Where it starts, and whether a jump back there from its end finds
      // the stacks as deep as they were at its start (a loop in one run).
      U32 start;
      bool balanced;
   };
   Vector<Run> runs;

   // Per instruction: the direct body of the function whose entry offset
   // it is (an index into directBodies), or NotBuilt / NoRun (not direct) /
   // Unresolved - the block's rewrite count when it was refused (see
   // directBody).
   S32* directAt = nullptr;
   // Per instruction: the direct loop that starts there (an index into
   // directBodies), or NotBuilt / NoRun / Unresolved - the rewrite count
   // (see runDirectLoop).
   S32* loopAt = nullptr;
   Vector<DirectBody*> directBodies;
   // The next dropped form waiting for the direct bodies that use it.
   PreparedForm* retiredNext = nullptr;
   // Unique among all forms ever made (call sites remember direct bodies
   // by it).
   U64 serial = ++smFormSerials;
   static U64 smFormSerials;

   ~PreparedForm();
};
