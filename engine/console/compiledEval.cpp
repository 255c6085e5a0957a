// The interpreter: runs the byte code of a CodeBlock.
//
// Values live on two stacks (64-bit integers and doubles) shared by all
// nested executions, and as the current string of the script string stack.
// Both value stacks are bounded and checked, and nested executions are
// counted: a script that recurses without end, or code that would overrun a
// stack, is stopped with a console error; the stopped executions unwind and
// leave every stack as they found it.
#include "console/codeBlock.h"

#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "console/simDataBlock.h"
#include "console/simDictionary.h"
#include "console/simObject.h"
#include "console/simSet.h"
#include "console/stringStack.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformString.h"
#include "sim/netStringTable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
   S64 gIntStack[CodeBlock::ValueStackSize];
   F64 gFloatStack[CodeBlock::ValueStackSize];
   U32 gIntTop = 0;     // number of entries
   U32 gFloatTop = 0;
   U32 gCallDepth = 0;
   // Set when a script is stopped; every execution on the way out unwinds.
   bool gAbort = false;

   // Field index text of SelectFieldArray (shared by all executions).
   char gFieldIndex[1024];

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
   U64 gExecutionSerial = 0;
   // Set by the Call instruction just before its script callee starts: the
   // callee may take the numbers pushed with its arguments.
   bool gNumberArgs = false;
   // Set by resumeBody just before the interpreter resumes a direct body.
   bool gResumeBody = false;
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
   NumberResult gNumberResult = {~U64(0), 0, nullptr, 0, 0.0};

   void recordNumberResult(F64 value)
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
   void setIntText(S32 value)
   {
      gStringStack.setCurrentLength(ScriptStringStack::formatInt(gStringStack.reserveCurrent(24), value));
   }

   // "%g" of the value into out (room for 32 characters); returns the
   // length.
   U32 formatFloatText(char* out, F64 value)
   {
      // "%g" writes integral values below a million as plain integers.
      if (value > -1e6 && value < 1e6)
      {
         S64 whole = S64(value);
         if (F64(whole) == value && !(whole == 0 && std::signbit(value)))
            return ScriptStringStack::formatInt(out, whole);
      }
      return U32(strFormat(out, 32, "%g", value));
   }

   void setFloatText(F64 value)
   {
      gStringStack.setCurrentLength(formatFloatText(gStringStack.reserveCurrent(32), value));
   }

   // strtod of the text, with plain decimal integers read directly.
   F64 textToFloat(const char* text)
   {
      const char* s = text;
      bool negative = false;
      if (*s == '-')
      {
         negative = true;
         s++;
      }
      U64 v = 0;
      U32 digits = 0;
      while (*s >= '0' && *s <= '9' && digits < 16)
      {
         v = v * 10 + U64(*s - '0');
         s++;
         digits++;
      }
      if (*s == 0 && digits > 0 && digits < 16)
         return negative ? -F64(v) : F64(v);
      return std::strtod(text, nullptr);
   }

   // The decimal value of the text as the low 32 bits of the C conversion.
   U32 textToWord(const char* text)
   {
      return U32(std::strtol(text, nullptr, 10));
   }

   S64 floatToInt(F64 value)
   {
      if (!(value > -9.2e18 && value < 9.2e18))
         return 0;
      return S64(value);
   }

   // One slot per code word of a function body: the variable a
   // SelectVariable at that ip found last, valid while its table's stamp is
   // unchanged (see VariableHash::stamp); for a method Call, the interned
   // form of the object name it was given last (see lookupCallObject).
   struct VarCacheSlot
   {
      U64 stamp;
      union
      {
         VariableEntry* entry;
         InternedString name;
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

   // The same for a step of the prepared form (out of line: the steps are
   // many, and the interpreter's own look-ups stay inline).
   __attribute__((noinline)) VariableEntry* lookupStepVariable(VarCacheSlot* slot, VariableTable* table,
                                                               InternedString var, bool create)
   {
      return lookupVariable(slot, table, var, create);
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
   GlobalSlot gConFileVar = {"$Con::File", 0, nullptr};
   GlobalSlot gConRootVar = {"$Con::Root", 0, nullptr};

   // The same as Con::writeVariable (slot name, value).
   void writeGlobal(GlobalSlot& slot, const char* value)
   {
      VariableTable& globals = gEvalState.globalVars;
      if (!slot.entry || !globals.hash || slot.stamp != globals.hash->stamp)
      {
         slot.entry = globals.add(gStringTable->intern(slot.name));
         slot.stamp = globals.hash->stamp;
      }
      slot.entry->setStringValue(value ? value : "");
   }

   // Sim::lookupObject (text) for the object of a method call. A plain name
   // goes through the string table and then the name table; the first step
   // is remembered at the call site: while the string table has gained no
   // entry (so every look-up in it gives what it gave before), the same text
   // stands for the same interned name. With the fast paths, the object
   // found for a plain name or a decimal id is remembered too (objectSlot:
   // the table change count + 1 and the object; keySlot: the id, or 0 for a
   // name), valid while no id or name table has changed.
   SimObject* lookupCallObject(VarCacheSlot* slot, VarCacheSlot* objectSlot, VarCacheSlot* keySlot,
                               const char* text)
   {
      if (!slot || !gStringTable)
         return Sim::lookupObject(text);
      const bool remember = CodeBlock::smFastPaths && objectSlot;
      const U64 changes = U64(Sim::tableChangeCount()) + 1;
      U64 tableState = (U64(gStringTable->bucketCount()) << 32) | gStringTable->entryCount();
      // A decimal id of at most nine digits (no path after it).
      U64 id = 0;
      bool isId = text[0] >= '1' && text[0] <= '9';
      if (isId)
      {
         U32 digits = 0;
         for (const char* c = text; *c; c++, digits++)
         {
            if (*c < '0' || *c > '9' || digits >= 9)
            {
               isId = false;
               break;
            }
            id = id * 10 + U64(*c - '0');
         }
      }
      if (remember && objectSlot->stamp == changes)
      {
         if (isId && keySlot->stamp == id)
            return static_cast<SimObject*>(static_cast<void*>(objectSlot->entry));
         if (!isId && keySlot->stamp == 0 && slot->name && slot->stamp == tableState &&
             std::strcmp(text, slot->name) == 0)
            return static_cast<SimObject*>(static_cast<void*>(objectSlot->entry));
      }
      SimObject* object;
      if (slot->name && slot->stamp == tableState && std::strcmp(text, slot->name) == 0)
      {
         SimNameTable* names = Sim::idTable() ? Sim::nameTable() : nullptr;
         object = names ? names->find(slot->name) : nullptr;
      }
      else
      {
         object = Sim::lookupObject(text);
         if (text[0] && text[0] != '/' && !(text[0] >= '0' && text[0] <= '9') && !std::strchr(text, '/'))
         {
            InternedString name = gStringTable->find(text);
            if (name && std::strcmp(name, text) == 0)
            {
               slot->stamp = tableState;
               slot->name = name;
            }
         }
      }
      if (remember)
      {
         bool named = !isId && slot->name && slot->stamp == tableState && std::strcmp(text, slot->name) == 0;
         if (isId || named)
         {
            objectSlot->stamp = changes;
            objectSlot->entry = static_cast<VariableEntry*>(static_cast<void*>(object));
            keySlot->stamp = isId ? id : 0;
         }
         else
            objectSlot->stamp = 0;
      }
      return object;
   }

   // Saved state of an object creation, so that an object created inside a
   // field value of another does not take its place.
   struct CreationState
   {
      SimObject* object;
      SimId id;
      U32 failIp;
   };
   // Shared by all executions; each uses the entries above its own base.
   Vector<CreationState> gCreations;

   void appendText(char* text, U32 size, const char* more)
   {
      strAppendN(text, more ? more : "", size - 1 - strlen(text));
   }

   // "Entering [pkg]ns::fn(a, b)" or "Leaving [pkg]ns::fn() - return x".
   __attribute__((noinline)) void printTrace(bool entering, InternedString packageName, Namespace* ns,
                                             InternedString functionName, U32 argc, const char** argv,
                                             const char* result)
   {
      char text[4096];
      text[0] = 0;
      appendText(text, sizeof(text), entering ? "Entering " : "Leaving ");
      if (packageName)
      {
         appendText(text, sizeof(text), "[");
         appendText(text, sizeof(text), packageName);
         appendText(text, sizeof(text), "]");
      }
      if (ns && ns->getName())
      {
         appendText(text, sizeof(text), ns->getName());
         appendText(text, sizeof(text), "::");
      }
      appendText(text, sizeof(text), functionName);
      appendText(text, sizeof(text), "(");
      if (entering)
      {
         for (U32 i = 0; i < argc; i++)
         {
            if (i)
               appendText(text, sizeof(text), ", ");
            appendText(text, sizeof(text), argv[i]);
         }
         appendText(text, sizeof(text), ")");
      }
      else
      {
         appendText(text, sizeof(text), ") - return ");
         appendText(text, sizeof(text), result);
      }
      Con::print("%s", text);
   }

   // Whether the namespace is on the object's chain (the object is of the
   // class whose native methods the namespace holds).
   bool hasNamespace(SimObject* object, Namespace* ns)
   {
      for (Namespace* walk = object->getNamespace(); walk; walk = walk->getParent())
         if (walk == ns)
            return true;
      return false;
   }

   __attribute__((noinline)) void printUnknownMethod(SimObject* object)
   {
      char chain[1024];
      chain[0] = 0;
      for (Namespace* ns = object->getNamespace(); ns; ns = ns->getParent())
      {
         if (chain[0])
            appendText(chain, sizeof(chain), " -> ");
         appendText(chain, sizeof(chain), ns->getName());
      }
      Con::warn("  Object %s(%d) %s", object->getName() ? object->getName() : "", S32(object->getId()), chain);
   }
}

// ---------------------------------------------------------------------------
// The prepared form: straight runs of numeric instructions, decoded once.
//
// A run starts at an instruction the interpreter dispatches and goes on as
// long as the instructions are numeric work: a variable selected and then
// loaded or stored as a number, constants, arithmetic, comparisons, number
// conversions, drops, and the jumps that end it. Each step does exactly what
// the instructions it stands for do, on the same value stacks and variable
// entries, so nothing a script can observe changes. A step can always give
// control back to the interpreter at the first instruction it stands for
// (the interpreter then runs the byte code from there).

namespace
{
   // The operators of the step families, in opcode order.
#define V_FLOAT_ARITHMETIC(X, family) X(family, Add) X(family, Subtract) X(family, Multiply) X(family, Divide)
#define V_INT_ARITHMETIC(X, family) X(family, Xor) X(family, Modulo) X(family, BitAnd) X(family, BitOr)
#define V_COMPARISONS(X, family)                                                                     \
   X(family, CmpEqual) X(family, CmpGreater) X(family, CmpGreaterOrEqual) X(family, CmpLess)          \
   X(family, CmpLessOrEqual) X(family, CmpNotEqual)
#define V_OPERATOR_STEPS(X)                                                                           \
   V_FLOAT_ARITHMETIC(X, StepSelectLoadFloatThen)                                                     \
   V_FLOAT_ARITHMETIC(X, StepImmFloatThen)                                                            \
   V_FLOAT_ARITHMETIC(X, StepSelectFloatThenConst)                                                    \
   V_FLOAT_ARITHMETIC(X, StepSelectFloatUpdate)                                                       \
   V_INT_ARITHMETIC(X, StepSelectLoadIntThen)                                                         \
   V_INT_ARITHMETIC(X, StepImmIntThen)                                                                \
   V_INT_ARITHMETIC(X, StepSelectIntThenConst)                                                        \
   V_COMPARISONS(X, StepSelectLoadFloatCompare)                                                       \
   V_COMPARISONS(X, StepImmFloatCompare)                                                              \
   V_COMPARISONS(X, StepSelectFloatCompareConst)                                                      \
   V_FLOAT_ARITHMETIC(X, StepFloatOperatorThenSave)                                                   \
   V_INT_ARITHMETIC(X, StepIntOperatorThenSave)
   // The steps with two operators, for each pair of operators.
#define V_FLOAT_PAIRS_WITH(X, family, first)                                                          \
   X(family, first, Add) X(family, first, Subtract) X(family, first, Multiply) X(family, first, Divide)
#define V_INT_PAIRS_WITH(X, family, first)                                                            \
   X(family, first, Xor) X(family, first, Modulo) X(family, first, BitAnd) X(family, first, BitOr)
#define V_OPERATOR_PAIR_STEPS(X)                                                                      \
   V_FLOAT_PAIRS_WITH(X, StepFloatAccumulate, Add)                                                    \
   V_FLOAT_PAIRS_WITH(X, StepFloatAccumulate, Subtract)                                               \
   V_FLOAT_PAIRS_WITH(X, StepFloatAccumulate, Multiply)                                               \
   V_FLOAT_PAIRS_WITH(X, StepFloatAccumulate, Divide)                                                 \
   V_INT_PAIRS_WITH(X, StepIntAccumulate, Xor)                                                        \
   V_INT_PAIRS_WITH(X, StepIntAccumulate, Modulo)                                                     \
   V_INT_PAIRS_WITH(X, StepIntAccumulate, BitAnd)                                                     \
   V_INT_PAIRS_WITH(X, StepIntAccumulate, BitOr)
   static_assert(Op::Subtract == Op::Add + 1 && Op::Multiply == Op::Add + 2 && Op::Divide == Op::Add + 3);
   static_assert(Op::Modulo == Op::Xor + 1 && Op::BitAnd == Op::Xor + 2 && Op::BitOr == Op::Xor + 3);
   static_assert(Op::CmpNotEqual == Op::CmpEqual + 5);

   enum StepKind : U8
   {
      StepSelectLoadInt,     // Select[Create] + LoadVariableInt
      StepSelectLoadFloat,   // Select[Create] + LoadVariableFloat
      StepSelectSaveInt,     // SelectCreate + SaveVariableInt [+ IntToNone]
      StepSelectSaveFloat,   // SelectCreate + SaveVariableFloat [+ FloatToNone]
      StepSaveInt,           // SaveVariableInt [+ IntToNone] on the selected variable
      StepSaveFloat,         // SaveVariableFloat [+ FloatToNone]
      StepImmInt,
      StepImmFloat,
      StepPopInt,
      StepPopFloat,
      StepAdd,
      StepSubtract,
      StepMultiply,
      StepDivide,
      StepNegate,
      StepXor,
      StepModulo,
      StepBitAnd,
      StepBitOr,
      StepShiftRight,
      StepShiftLeft,
      StepLogicalAnd,
      StepLogicalOr,
      StepNot,
      StepNotFloat,
      StepComplement,
      StepIntToFloat,
      StepFloatToInt,
      StepCmpEqual,   // the six comparisons, in opcode order
      StepCmpGreater,
      StepCmpGreaterOrEqual,
      StepCmpLess,
      StepCmpLessOrEqual,
      StepCmpNotEqual,
      StepJumpIfNot,
      StepJumpIf,
      StepJumpIfNotFloat,
      StepJumpIfFloat,
      StepJump,
      StepEnd,   // the next instruction is not numeric work: back to the interpreter
      // A load (of a variable or a constant) and the operator after it, which
      // takes the loaded value as its top operand: the operator's opcode is
      // in the step's op.
      StepSelectLoadFloatThen,
      StepImmFloatThen,
      StepSelectLoadIntThen,
      StepImmIntThen,
      // The same with a comparison (and the jump on its result, by flags).
      StepSelectLoadFloatCompare,
      StepImmFloatCompare,
      // A constant, then a variable and the operator after them: the
      // variable's value is the top operand, the constant the other.
      StepSelectFloatThenConst,
      StepSelectIntThenConst,
      StepSelectFloatCompareConst,
      // StepSelectFloatThenConst stored back into the variable and dropped
      // (%i++, %x += 2).
      StepSelectFloatUpdate,
      // An operator on the two values on top of the stack, and
      // StepSelectSave* of its result (%x = %x * 2 + %y).
      StepFloatOperatorThenSave,
      StepIntOperatorThenSave,
      // StepSelectLoad*Then and then Step*OperatorThenSave into the same
      // variable (%acc = (%acc ^ %i) % 65521): its first operator in op, the
      // second in intValue while the run is built.
      StepFloatAccumulate,
      StepIntAccumulate,
      // Each kind above that takes its operator from the step's op, once
      // per operator (the operator fixed in its code): a run's steps are
      // turned into these when it is built.
#define V_STEP_KIND(family, op) family##op,
      V_OPERATOR_STEPS(V_STEP_KIND)
#undef V_STEP_KIND
#define V_STEP_KIND(family, first, second) family##first##second,
      V_OPERATOR_PAIR_STEPS(V_STEP_KIND)
#undef V_STEP_KIND
      StepKindCount
   };

   static_assert(StepDivide == StepAdd + 3 && StepBitOr == StepXor + 3, "operator steps in opcode order");

   // The kind of the step for its family and operator (and second operator).
   StepKind operatorStep(StepKind family, U32 op, U32 second)
   {
      switch (family)
      {
      case StepFloatAccumulate:
         return StepKind(StepFloatAccumulateAddAdd + (op - Op::Add) * 4 + (second - Op::Add));
      case StepIntAccumulate:
         return StepKind(StepIntAccumulateXorXor + (op - Op::Xor) * 4 + (second - Op::Xor));
      case StepSelectLoadFloatThen:
         return StepKind(StepSelectLoadFloatThenAdd + (op - Op::Add));
      case StepImmFloatThen:
         return StepKind(StepImmFloatThenAdd + (op - Op::Add));
      case StepSelectFloatThenConst:
         return StepKind(StepSelectFloatThenConstAdd + (op - Op::Add));
      case StepSelectFloatUpdate:
         return StepKind(StepSelectFloatUpdateAdd + (op - Op::Add));
      case StepSelectLoadIntThen:
         return StepKind(StepSelectLoadIntThenXor + (op - Op::Xor));
      case StepImmIntThen:
         return StepKind(StepImmIntThenXor + (op - Op::Xor));
      case StepSelectIntThenConst:
         return StepKind(StepSelectIntThenConstXor + (op - Op::Xor));
      case StepSelectLoadFloatCompare:
         return StepKind(StepSelectLoadFloatCompareCmpEqual + (op - Op::CmpEqual));
      case StepImmFloatCompare:
         return StepKind(StepImmFloatCompareCmpEqual + (op - Op::CmpEqual));
      case StepSelectFloatCompareConst:
         return StepKind(StepSelectFloatCompareConstCmpEqual + (op - Op::CmpEqual));
      case StepFloatOperatorThenSave:
         return StepKind(StepFloatOperatorThenSaveAdd + (op - Op::Add));
      case StepIntOperatorThenSave:
         return StepKind(StepIntOperatorThenSaveXor + (op - Op::Xor));
      default:
         return family;
      }
   }

   // Flags of a step.
   enum : U8
   {
      StepCreate = 1,     // the select creates the variable (SelectVariableCreate)
      StepDrop = 2,       // a store drops its value after (IntToNone / FloatToNone)
      StepGlobal = 4,     // the variable is a global
      StepThenJumpIfNot = 8,   // a comparison jumps on its result (JumpIfNot after it)
      StepThenJumpIf = 16,     // (JumpIf after it)
   };

   struct Step
   {
      StepKind kind;
      U8 flags;
      U16 op;          // the operator of a load-then-operator step
      U32 ip;          // the first instruction the step stands for
      U32 next;        // the jump target, or the instruction after an end
      U32 slot;        // the variable cache slot (the select's ip)
      InternedString name;
      union
      {
         S64 intValue;
         F64 floatValue;
      };
   };
}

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
   Vector<DirectBody*> directBodies;
   // The next dropped form waiting for the direct bodies that use it.
   PreparedForm* retiredNext = nullptr;
   // Unique among all forms ever made (call sites remember direct bodies
   // by it).
   U64 serial = ++smFormSerials;
   static U64 smFormSerials;

   ~PreparedForm();
};

void CodeBlock::dropPrepared()
{
   if (mDirectRunning && mPrepared)
   {
      // Direct bodies of this block are running (a callee changed the
      // code): they give up at their next step, and the form goes when the
      // last of them ends.
      mPrepared->retiredNext = mRetiredForms;
      mRetiredForms = mPrepared;
      mPrepared = nullptr;
      return;
   }
   delete mPrepared;
   mPrepared = nullptr;
   if (!mDirectRunning)
      freeRetiredForms();
}

void CodeBlock::freeRetiredForms()
{
   while (mRetiredForms)
   {
      PreparedForm* next = mRetiredForms->retiredNext;
      delete mRetiredForms;
      mRetiredForms = next;
   }
}

CodeBlock::PreparedForm& CodeBlock::preparedForm()
{
   if (!mPrepared)
   {
      mPrepared = new PreparedForm;
      mPrepared->size = codeSize;
      mPrepared->runAt = static_cast<S32*>(V_ALLOC(sizeof(S32) * (codeSize ? codeSize : 1)));
      for (U32 i = 0; i < codeSize; i++)
         mPrepared->runAt[i] = PreparedForm::NotBuilt;
   }
   return *mPrepared;
}

namespace
{
   // Runs shorter than this (in instructions) are left to the interpreter,
   // unless they loop back.
   const U32 MinRunSteps = 5;

   // Decodes the run of numeric instructions starting at start into steps;
   // returns the run's index, or NoRun.
   S32 buildRun(CodeBlock::PreparedForm& form, const CodeWord* code, U32 codeSize, const F64* floats,
                U32 floatCount, U32 start)
   {
      using Run = CodeBlock::PreparedForm::Run;
      const U32 first = form.steps.size();
      U32 ip = start;
      bool haveSelected = false;   // a select ran earlier in this run
      S32 ints = 0, floats_ = 0;   // stack depths relative to the run's entry
      S32 needInts = 0, needFloats = 0, roomInts = 0, roomFloats = 0;
      U32 covered = 0;
      // A step that takes takeInts / takeFloats entries and leaves the
      // depths changed by the deltas.
      auto add = [&](const Step& step, S32 takeInts, S32 takeFloats, S32 intDelta, S32 floatDelta) {
         if (takeInts - ints > needInts)
            needInts = takeInts - ints;
         if (takeFloats - floats_ > needFloats)
            needFloats = takeFloats - floats_;
         ints += intDelta;
         floats_ += floatDelta;
         if (ints > roomInts)
            roomInts = ints;
         if (floats_ > roomFloats)
            roomFloats = floats_;
         form.steps.push_back(step);
         covered++;
      };
      // A store (ip past its opcode), and the drop of its value after it.
      auto addStore = [&](Step& step, bool isInt) {
         if (ip < codeSize && U32(code[ip]) == (isInt ? Op::IntToNone : Op::FloatToNone))
         {
            step.flags |= StepDrop;
            ip++;
         }
         const S32 drop = (step.flags & StepDrop) ? -1 : 0;
         add(step, isInt, !isInt, isInt ? drop : 0, isInt ? 0 : drop);
      };
      // Runs the operator just added together with the load before it,
      // when that load gives its top operand.
      auto fuse = [&](U32 op, StepKind floatLoad, StepKind floatImm, StepKind intLoad, StepKind intImm) {
         if (form.steps.size() < first + 2)
            return;
         Step& before = form.steps[form.steps.size() - 2];
         const Step& after = form.steps.last();
         StepKind kind;
         if (before.kind == StepSelectLoadFloat && floatLoad != StepEnd)
            kind = floatLoad;
         else if (before.kind == StepImmFloat && floatImm != StepEnd)
            kind = floatImm;
         else if (before.kind == StepSelectLoadInt && intLoad != StepEnd)
            kind = intLoad;
         else if (before.kind == StepImmInt && intImm != StepEnd)
            kind = intImm;
         else
            return;
         before.kind = kind;
         before.op = U16(op);
         before.flags |= after.flags;
         before.next = after.next;
         form.steps.decrement();
         // A constant before the variable gives the other operand.
         if (form.steps.size() < first + 2)
            return;
         Step& constant = form.steps[form.steps.size() - 2];
         StepKind withConst = kind == StepSelectLoadFloatThen      ? StepSelectFloatThenConst
                              : kind == StepSelectLoadIntThen      ? StepSelectIntThenConst
                              : kind == StepSelectLoadFloatCompare ? StepSelectFloatCompareConst
                                                                   : StepEnd;
         const bool matches = kind == StepSelectLoadIntThen ? constant.kind == StepImmInt : constant.kind == StepImmFloat;
         if (withConst == StepEnd || !matches)
            return;
         Step merged = form.steps.last();
         merged.kind = withConst;
         merged.ip = constant.ip;
         merged.intValue = constant.intValue;
         if (constant.kind == StepImmFloat)
            merged.floatValue = constant.floatValue;
         form.steps.decrement();
         form.steps.last() = merged;
      };
      bool jumped = false;
      while (ip < codeSize && !jumped && covered < 4096)
      {
         Step step = {};
         step.ip = ip;
         const U32 op = U32(code[ip]);
         const U32 next = ip + 1 < codeSize ? U32(code[ip + 1]) : Op::Invalid;
         if (op == Op::SelectVariable || op == Op::SelectVariableCreate)
         {
            if (ip + 2 >= codeSize)
               break;
            const U32 then = U32(code[ip + 2]);
            InternedString var = wordIdent(code[ip + 1]);
            if (!var)
               break;
            step.name = var;
            step.slot = ip;
            step.flags = U8((op == Op::SelectVariableCreate ? StepCreate : 0) | (var[0] == '$' ? StepGlobal : 0));
            if (then == Op::LoadVariableInt || then == Op::LoadVariableFloat)
            {
               const bool isInt = then == Op::LoadVariableInt;
               step.kind = isInt ? StepSelectLoadInt : StepSelectLoadFloat;
               add(step, 0, 0, isInt, !isInt);
               ip += 3;
               haveSelected = true;
               continue;
            }
            if (op == Op::SelectVariableCreate && (then == Op::SaveVariableInt || then == Op::SaveVariableFloat))
            {
               const bool isInt = then == Op::SaveVariableInt;
               step.kind = isInt ? StepSelectSaveInt : StepSelectSaveFloat;
               ip += 3;
               addStore(step, isInt);
               haveSelected = true;
               // The operator that made the value, just before: one step.
               if (form.steps.size() >= first + 2)
               {
                  Step& before = form.steps[form.steps.size() - 2];
                  const bool floatOperator = before.kind >= StepAdd && before.kind <= StepDivide;
                  const bool intOperator = before.kind >= StepXor && before.kind <= StepBitOr;
                  if (isInt ? intOperator : floatOperator)
                  {
                     Step merged = form.steps.last();
                     merged.kind = isInt ? StepIntOperatorThenSave : StepFloatOperatorThenSave;
                     merged.op = U16(isInt ? Op::Xor + (before.kind - StepXor) : Op::Add + (before.kind - StepAdd));
                     merged.ip = before.ip;
                     form.steps.decrement();
                     form.steps.last() = merged;
                     // The same variable loaded and changed by an operator
                     // just before: one step.
                     if (form.steps.size() >= first + 2)
                     {
                        const Step& load = form.steps[form.steps.size() - 2];
                        if (load.kind == (isInt ? StepSelectLoadIntThen : StepSelectLoadFloatThen) &&
                            load.name == merged.name && ((load.flags ^ merged.flags) & StepGlobal) == 0)
                        {
                           Step accumulate = load;
                           accumulate.kind = isInt ? StepIntAccumulate : StepFloatAccumulate;
                           accumulate.flags = U8(load.flags | (merged.flags & StepDrop));
                           accumulate.intValue = S64(merged.op);
                           form.steps.decrement();
                           form.steps.last() = accumulate;
                        }
                     }
                  }
               }
               continue;
            }
            break;
         }
         switch (op)
         {
         case Op::SaveVariableInt:
         case Op::SaveVariableFloat:
         {
            if (!haveSelected)
               goto end;
            const bool isInt = op == Op::SaveVariableInt;
            step.kind = isInt ? StepSaveInt : StepSaveFloat;
            ip++;
            addStore(step, isInt);
            // Its variable, loaded and changed by a constant just before.
            if (!isInt && (step.flags & StepDrop) && form.steps.size() >= first + 2 &&
                form.steps[form.steps.size() - 2].kind == StepSelectFloatThenConst)
            {
               form.steps[form.steps.size() - 2].kind = StepSelectFloatUpdate;
               form.steps.decrement();
            }
            continue;
         }
         case Op::LoadImmediateInt:
            if (ip + 1 >= codeSize)
               goto end;
            step.kind = StepImmInt;
            step.intValue = S64(U32(next));
            add(step, 0, 0, 1, 0);
            ip += 2;
            continue;
         case Op::LoadImmediateFloat:
            if (ip + 1 >= codeSize || next >= floatCount)
               goto end;
            step.kind = StepImmFloat;
            step.floatValue = floats[next];
            add(step, 0, 0, 0, 1);
            ip += 2;
            continue;
         case Op::IntToNone:
            step.kind = StepPopInt;
            add(step, 1, 0, -1, 0);
            ip++;
            continue;
         case Op::FloatToNone:
            step.kind = StepPopFloat;
            add(step, 0, 1, 0, -1);
            ip++;
            continue;
         case Op::Add:
         case Op::Subtract:
         case Op::Multiply:
         case Op::Divide:
            step.kind = StepKind(StepAdd + (op - Op::Add));
            add(step, 0, 2, 0, -1);
            fuse(op, StepSelectLoadFloatThen, StepImmFloatThen, StepEnd, StepEnd);
            ip++;
            continue;
         case Op::Negate:
            step.kind = StepNegate;
            add(step, 0, 1, 0, 0);
            ip++;
            continue;
         case Op::Xor:
         case Op::Modulo:
         case Op::BitAnd:
         case Op::BitOr:
         case Op::ShiftRight:
         case Op::ShiftLeft:
         case Op::LogicalAnd:
         case Op::LogicalOr:
            step.kind = op == Op::Xor          ? StepXor
                        : op == Op::Modulo     ? StepModulo
                        : op == Op::BitAnd     ? StepBitAnd
                        : op == Op::BitOr      ? StepBitOr
                        : op == Op::ShiftRight ? StepShiftRight
                        : op == Op::ShiftLeft  ? StepShiftLeft
                        : op == Op::LogicalAnd ? StepLogicalAnd
                                               : StepLogicalOr;
            add(step, 2, 0, -1, 0);
            if (isIntArithmetic(op))
               fuse(op, StepEnd, StepEnd, StepSelectLoadIntThen, StepImmIntThen);
            ip++;
            continue;
         case Op::Not:
         case Op::Complement:
            step.kind = op == Op::Not ? StepNot : StepComplement;
            add(step, 1, 0, 0, 0);
            ip++;
            continue;
         case Op::NotFloat:
            step.kind = StepNotFloat;
            add(step, 0, 1, 1, -1);
            ip++;
            continue;
         case Op::IntToFloat:
            step.kind = StepIntToFloat;
            add(step, 1, 0, -1, 1);
            ip++;
            continue;
         case Op::FloatToInt:
            step.kind = StepFloatToInt;
            add(step, 0, 1, 1, -1);
            ip++;
            continue;
         case Op::CmpEqual:
         case Op::CmpGreater:
         case Op::CmpGreaterOrEqual:
         case Op::CmpLess:
         case Op::CmpLessOrEqual:
         case Op::CmpNotEqual:
            step.kind = StepKind(StepCmpEqual + (op - Op::CmpEqual));
            step.op = U16(op);
            ip++;
            // A test that jumps on its result: the jump is part of the step
            // and ends the run.
            if (ip + 1 < codeSize && (U32(code[ip]) == Op::JumpIfNot || U32(code[ip]) == Op::JumpIf))
            {
               step.flags |= U32(code[ip]) == Op::JumpIfNot ? StepThenJumpIfNot : StepThenJumpIf;
               step.next = U32(code[ip + 1]);
               add(step, 0, 2, 0, -2);
               fuse(op, StepSelectLoadFloatCompare, StepImmFloatCompare, StepEnd, StepEnd);
               ip += 2;
               jumped = true;
               continue;
            }
            add(step, 0, 2, 1, -2);
            fuse(op, StepSelectLoadFloatCompare, StepImmFloatCompare, StepEnd, StepEnd);
            continue;
         case Op::JumpIfNot:
         case Op::JumpIf:
         case Op::JumpIfNotFloat:
         case Op::JumpIfFloat:
         case Op::Jump:
         {
            if (ip + 1 >= codeSize)
               goto end;
            const S32 isInt = op == Op::JumpIfNot || op == Op::JumpIf;
            const S32 isFloat = op == Op::JumpIfNotFloat || op == Op::JumpIfFloat;
            step.kind = op == Op::JumpIfNot        ? StepJumpIfNot
                        : op == Op::JumpIf         ? StepJumpIf
                        : op == Op::JumpIfNotFloat ? StepJumpIfNotFloat
                        : op == Op::JumpIfFloat    ? StepJumpIfFloat
                                                   : StepJump;
            step.next = next;
            add(step, isInt, isFloat, -isInt, -isFloat);
            ip += 2;
            jumped = true;
            continue;
         }
         default:
            goto end;
         }
      }
   end:
      // Short runs are left to the interpreter, which runs the common pairs
      // together itself; loops always run here.
      const bool loops = jumped && form.steps.last().next <= start;
      if (covered < MinRunSteps && !loops)
      {
         form.steps.setSize(first);
         return CodeBlock::PreparedForm::NoRun;
      }
      // A conditional jump that is not taken, and any other end, carry on
      // in the interpreter after the last covered instruction.
      {
         Step step = {};
         step.kind = StepEnd;
         step.ip = ip;
         step.next = ip;
         form.steps.push_back(step);
      }
      for (U32 i = first; i < form.steps.size(); i++)
         form.steps[i].kind = operatorStep(form.steps[i].kind, form.steps[i].op, U32(form.steps[i].intValue));
      const S32 stackSize = S32(CodeBlock::ValueStackSize);
      if (needInts + roomInts > stackSize || needFloats + roomFloats > stackSize)
      {
         form.steps.setSize(first);
         return CodeBlock::PreparedForm::NoRun;
      }
      form.runs.push_back(Run{first, U32(needInts), U32(needFloats), U32(stackSize - roomInts - needInts),
                              U32(stackSize - roomFloats - needFloats), start, ints == 0 && floats_ == 0});
      return S32(form.runs.size() - 1);
   }
}

// Runs the prepared steps from the run that starts at ip, and on through the
// runs its jumps lead to, on the shared value stacks (gIntTop / gFloatTop).
// Returns false when no run starts at ip, or the value stacks lack what it
// takes or room for what it pushes: the interpreter runs the instruction
// itself (and reports what is wrong). Otherwise *next is where the
// interpreter carries on: after the last run, or at the instruction of a
// step that left its work to the interpreter (an undefined variable to warn
// of).
bool CodeBlock::runPrepared(U32 ip, void* cache, U32* next)
{
   PreparedForm& form = preparedForm();
   if (ip >= form.size)
      return false;
   S32 run = form.runAt[ip];
   if (run == PreparedForm::NotBuilt)
      run = form.runAt[ip] = buildRun(form, code, codeSize, functionFloats, functionFloatCount, ip);
   if (run < 0)
      return false;

   VarCacheSlot* const varCache = static_cast<VarCacheSlot*>(cache);
   // Runs are used in function bodies only: there is always a frame.
   VariableTable* const frame = gEvalState.topFrame();
   VariableTable* const globals = &gEvalState.globalVars;
   // The tables' stamps: no step removes an entry, so they change only when
   // a select creates a table's hash record (then they are read again). A
   // table without one has no stamp a slot can hold.
   U64 frameStamp, globalStamp;
   auto readStamps = [&]() {
      frameStamp = frame->hash ? frame->hash->stamp : ~U64(0);
      globalStamp = globals->hash ? globals->hash->stamp : ~U64(0);
   };
   readStamps();
   // The variable the last select addressed (the interpreter's current
   // variable when the runs end).
   VariableEntry* cur = gEvalState.currentVariable;
   U32 intTop = gIntTop;
   U32 floatTop = gFloatTop;
   bool entered = false;

   for (;;)
   {
      const PreparedForm::Run& header = form.runs[U32(run)];
      if (intTop - header.needInts > header.spanInts || floatTop - header.needFloats > header.spanFloats)
      {
         // Not enough on a stack: the interpreter runs it (and reports it).
         if (!entered)
            return false;
         break;
      }
      entered = true;
      U32 target = 0;
      // Threaded: every step ends by going straight to the next one's code
      // (the table in the order of StepKind).
      static const void* const kStepCode[] = {
         &&L_StepSelectLoadInt,
         &&L_StepSelectLoadFloat,
         &&L_StepSelectSaveInt,
         &&L_StepSelectSaveFloat,
         &&L_StepSaveInt,
         &&L_StepSaveFloat,
         &&L_StepImmInt,
         &&L_StepImmFloat,
         &&L_StepPopInt,
         &&L_StepPopFloat,
         &&L_StepAdd,
         &&L_StepSubtract,
         &&L_StepMultiply,
         &&L_StepDivide,
         &&L_StepNegate,
         &&L_StepXor,
         &&L_StepModulo,
         &&L_StepBitAnd,
         &&L_StepBitOr,
         &&L_StepShiftRight,
         &&L_StepShiftLeft,
         &&L_StepLogicalAnd,
         &&L_StepLogicalOr,
         &&L_StepNot,
         &&L_StepNotFloat,
         &&L_StepComplement,
         &&L_StepIntToFloat,
         &&L_StepFloatToInt,
         &&L_StepCmpEqual,
         &&L_StepCmpGreater,
         &&L_StepCmpGreaterOrEqual,
         &&L_StepCmpLess,
         &&L_StepCmpLessOrEqual,
         &&L_StepCmpNotEqual,
         &&L_StepJumpIfNot,
         &&L_StepJumpIf,
         &&L_StepJumpIfNotFloat,
         &&L_StepJumpIfFloat,
         &&L_StepJump,
         &&L_StepEnd,
         &&L_StepSelectLoadFloatThen,
         &&L_StepImmFloatThen,
         &&L_StepSelectLoadIntThen,
         &&L_StepImmIntThen,
         &&L_StepSelectLoadFloatCompare,
         &&L_StepImmFloatCompare,
         &&L_StepSelectFloatThenConst,
         &&L_StepSelectIntThenConst,
         &&L_StepSelectFloatCompareConst,
         &&L_StepSelectFloatUpdate,
         &&L_StepFloatOperatorThenSave,
         &&L_StepIntOperatorThenSave,
         &&L_StepFloatAccumulate,
         &&L_StepIntAccumulate,
#define V_STEP_LABEL(family, op) &&L_##family##op,
         V_OPERATOR_STEPS(V_STEP_LABEL)
#undef V_STEP_LABEL
#define V_STEP_LABEL(family, first, second) &&L_##family##first##second,
         V_OPERATOR_PAIR_STEPS(V_STEP_LABEL)
#undef V_STEP_LABEL
      };
      static_assert(sizeof(kStepCode) / sizeof(kStepCode[0]) == StepKindCount);
#define V_NEXT_STEP()                                                                                 \
   do                                                                                                 \
   {                                                                                                  \
      s++;                                                                                            \
      goto* kStepCode[s->kind];                                                                       \
   } while (0)
      const Step* s = &form.steps[header.firstStep];
   again:
      goto* kStepCode[s->kind];
      {
         // A comparison's result: the jump after it, or an int on the stack.
#define V_STEP_COMPARED(holds)                                                                        \
   if ((s->flags & StepThenJumpIfNot) ? !(holds) : (s->flags & StepThenJumpIf) ? (holds) : false)     \
   {                                                                                                  \
      target = s->next;                                                                               \
      goto chain;                                                                                     \
   }                                                                                                  \
   if (!(s->flags & (StepThenJumpIfNot | StepThenJumpIf)))                                            \
      gIntStack[intTop++] = (holds) ? 1 : 0;                                                          \
   V_NEXT_STEP()
         // The slot of a select holds the entry of that name it found last,
         // valid while its table's stamp is unchanged. An undefined variable
         // the interpreter warns of is left to the interpreter.
#define V_STEP_SELECT(entry)                                                                          \
   VarCacheSlot* slot = varCache + s->slot;                                                           \
   VariableEntry* entry;                                                                              \
   if (slot->stamp == ((s->flags & StepGlobal) ? globalStamp : frameStamp))                           \
   {                                                                                                  \
      /* A slot is filled only with an entry found. */                                                \
      entry = slot->entry;                                                                            \
      if (!entry)                                                                                     \
         __builtin_unreachable();                                                                     \
   }                                                                                                  \
   else                                                                                               \
   {                                                                                                  \
      entry = lookupStepVariable(slot, (s->flags & StepGlobal) ? globals : frame, s->name,            \
                             (s->flags & StepCreate) != 0);                                           \
      readStamps();                                                                                   \
      if (!entry && gConWarnUndefinedVariables)                                                       \
      {                                                                                               \
         *next = s->ip;                                                                               \
         goto out;                                                                                    \
      }                                                                                               \
   }                                                                                                  \
   cur = entry
         L_StepSelectLoadInt:
         {
            V_STEP_SELECT(entry);
            gIntStack[intTop++] = entry ? S64(S32(entry->getIntValue())) : 0;
            V_NEXT_STEP();
         }
         L_StepSelectLoadFloat:
         {
            V_STEP_SELECT(entry);
            gFloatStack[floatTop++] = entry ? F64(entry->getFloatValue()) : 0.0;
            V_NEXT_STEP();
         }
         L_StepSelectSaveInt:
         {
            V_STEP_SELECT(entry);
            entry->setIntValue(U32(gIntStack[intTop - 1]));
            if (s->flags & StepDrop)
               intTop--;
            V_NEXT_STEP();
         }
         L_StepSelectSaveFloat:
         {
            V_STEP_SELECT(entry);
            entry->setFloatValue(F32(gFloatStack[floatTop - 1]));
            if (s->flags & StepDrop)
               floatTop--;
            V_NEXT_STEP();
         }
         // The operator steps: one body per family, with the operator taken
         // from the step (the family's own kind, which a built run never
         // keeps: see operatorStep) or fixed (one kind per operator).
#define V_BODY_StepSelectLoadFloatThen(op)                                                            \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const F64 a = entry ? F64(entry->getFloatValue()) : 0.0;                                        \
      gFloatStack[floatTop - 1] = floatArithmetic(op, a, gFloatStack[floatTop - 1]);                  \
      V_NEXT_STEP();                                                                                  \
   }
#define V_BODY_StepImmFloatThen(op)                                                                   \
   {                                                                                                  \
      gFloatStack[floatTop - 1] = floatArithmetic(op, s->floatValue, gFloatStack[floatTop - 1]);      \
      V_NEXT_STEP();                                                                                  \
   }
#define V_BODY_StepSelectLoadIntThen(op)                                                              \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const S64 a = entry ? S64(S32(entry->getIntValue())) : 0;                                       \
      gIntStack[intTop - 1] = intArithmetic(op, a, gIntStack[intTop - 1]);                            \
      V_NEXT_STEP();                                                                                  \
   }
#define V_BODY_StepImmIntThen(op)                                                                     \
   {                                                                                                  \
      gIntStack[intTop - 1] = intArithmetic(op, s->intValue, gIntStack[intTop - 1]);                  \
      V_NEXT_STEP();                                                                                  \
   }
#define V_BODY_StepSelectLoadFloatCompare(op)                                                         \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const F64 a = entry ? F64(entry->getFloatValue()) : 0.0;                                        \
      const bool holds = compareFloats(op, a, gFloatStack[--floatTop]);                               \
      V_STEP_COMPARED(holds);                                                                         \
   }
#define V_BODY_StepImmFloatCompare(op)                                                                \
   {                                                                                                  \
      const bool holds = compareFloats(op, s->floatValue, gFloatStack[--floatTop]);                   \
      V_STEP_COMPARED(holds);                                                                         \
   }
#define V_BODY_StepSelectFloatThenConst(op)                                                           \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const F64 a = entry ? F64(entry->getFloatValue()) : 0.0;                                        \
      gFloatStack[floatTop++] = floatArithmetic(op, a, s->floatValue);                                \
      V_NEXT_STEP();                                                                                  \
   }
#define V_BODY_StepSelectIntThenConst(op)                                                             \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const S64 a = entry ? S64(S32(entry->getIntValue())) : 0;                                       \
      gIntStack[intTop++] = intArithmetic(op, a, s->intValue);                                        \
      V_NEXT_STEP();                                                                                  \
   }
#define V_BODY_StepSelectFloatUpdate(op)                                                              \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const F64 a = entry ? F64(entry->getFloatValue()) : 0.0;                                        \
      if (entry)                                                                                      \
         entry->setFloatValue(F32(floatArithmetic(op, a, s->floatValue)));                            \
      V_NEXT_STEP();                                                                                  \
   }
#define V_BODY_StepSelectFloatCompareConst(op)                                                        \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const F64 a = entry ? F64(entry->getFloatValue()) : 0.0;                                        \
      const bool holds = compareFloats(op, a, s->floatValue);                                         \
      V_STEP_COMPARED(holds);                                                                         \
   }
#define V_STEP_STORE_RESULT(stack, top, result)                                                       \
   {                                                                                                  \
      if (s->flags & StepDrop)                                                                        \
         top -= 2;                                                                                    \
      else                                                                                            \
         stack[--top - 1] = result;                                                                   \
      V_NEXT_STEP();                                                                                  \
   }
#define V_BODY_StepFloatOperatorThenSave(op)                                                          \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const F64 result = floatArithmetic(op, gFloatStack[floatTop - 1], gFloatStack[floatTop - 2]);   \
      entry->setFloatValue(F32(result));                                                              \
      V_STEP_STORE_RESULT(gFloatStack, floatTop, result);                                             \
   }
#define V_BODY_StepIntOperatorThenSave(op)                                                            \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      const S64 result = intArithmetic(op, gIntStack[intTop - 1], gIntStack[intTop - 2]);             \
      entry->setIntValue(U32(result));                                                                \
      V_STEP_STORE_RESULT(gIntStack, intTop, result);                                                 \
   }
         // The variable must exist (it is loaded first): otherwise the
         // interpreter runs the instructions, which create it.
#define V_STEP_NEED_ENTRY(entry)                                                                      \
   if (!entry)                                                                                        \
   {                                                                                                  \
      *next = s->ip;                                                                                  \
      goto out;                                                                                       \
   }
#define V_BODY_StepFloatAccumulate(first, second)                                                     \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      V_STEP_NEED_ENTRY(entry);                                                                       \
      const F64 partial = floatArithmetic(first, F64(entry->getFloatValue()), gFloatStack[floatTop - 1]);\
      const F64 result = floatArithmetic(second, partial, gFloatStack[floatTop - 2]);                 \
      entry->setFloatValue(F32(result));                                                              \
      V_STEP_STORE_RESULT(gFloatStack, floatTop, result);                                             \
   }
#define V_BODY_StepIntAccumulate(first, second)                                                       \
   {                                                                                                  \
      V_STEP_SELECT(entry);                                                                           \
      V_STEP_NEED_ENTRY(entry);                                                                       \
      const S64 partial = intArithmetic(first, S64(S32(entry->getIntValue())), gIntStack[intTop - 1]);\
      const S64 result = intArithmetic(second, partial, gIntStack[intTop - 2]);                       \
      entry->setIntValue(U32(result));                                                                \
      V_STEP_STORE_RESULT(gIntStack, intTop, result);                                                 \
   }
         L_StepSelectLoadFloatThen:
            V_BODY_StepSelectLoadFloatThen(s->op)
         L_StepImmFloatThen:
            V_BODY_StepImmFloatThen(s->op)
         L_StepSelectLoadIntThen:
            V_BODY_StepSelectLoadIntThen(s->op)
         L_StepImmIntThen:
            V_BODY_StepImmIntThen(s->op)
         L_StepSelectLoadFloatCompare:
            V_BODY_StepSelectLoadFloatCompare(s->op)
         L_StepImmFloatCompare:
            V_BODY_StepImmFloatCompare(s->op)
         L_StepSelectFloatThenConst:
            V_BODY_StepSelectFloatThenConst(s->op)
         L_StepSelectIntThenConst:
            V_BODY_StepSelectIntThenConst(s->op)
         L_StepSelectFloatUpdate:
            V_BODY_StepSelectFloatUpdate(s->op)
         L_StepSelectFloatCompareConst:
            V_BODY_StepSelectFloatCompareConst(s->op)
         L_StepFloatOperatorThenSave:
            V_BODY_StepFloatOperatorThenSave(s->op)
         L_StepIntOperatorThenSave:
            V_BODY_StepIntOperatorThenSave(s->op)
         L_StepFloatAccumulate:
            V_BODY_StepFloatAccumulate(s->op, U32(s->intValue))
         L_StepIntAccumulate:
            V_BODY_StepIntAccumulate(s->op, U32(s->intValue))
#define V_OPERATOR_STEP(family, op)                                                                   \
   L_##family##op : V_BODY_##family(Op::op)
         V_OPERATOR_STEPS(V_OPERATOR_STEP)
#undef V_OPERATOR_STEP
#define V_OPERATOR_STEP(family, first, second)                                                        \
   L_##family##first##second : V_BODY_##family(Op::first, Op::second)
         V_OPERATOR_PAIR_STEPS(V_OPERATOR_STEP)
#undef V_OPERATOR_STEP
#undef V_BODY_StepSelectLoadFloatThen
#undef V_BODY_StepImmFloatThen
#undef V_BODY_StepSelectLoadIntThen
#undef V_BODY_StepImmIntThen
#undef V_BODY_StepSelectLoadFloatCompare
#undef V_BODY_StepImmFloatCompare
#undef V_BODY_StepSelectFloatThenConst
#undef V_BODY_StepSelectIntThenConst
#undef V_BODY_StepSelectFloatUpdate
#undef V_BODY_StepSelectFloatCompareConst
#undef V_BODY_StepFloatOperatorThenSave
#undef V_BODY_StepIntOperatorThenSave
#undef V_BODY_StepFloatAccumulate
#undef V_BODY_StepIntAccumulate
#undef V_STEP_STORE_RESULT
#undef V_STEP_NEED_ENTRY
#undef V_STEP_SELECT
         L_StepSaveInt:
            if (cur)
               cur->setIntValue(U32(gIntStack[intTop - 1]));
            if (s->flags & StepDrop)
               intTop--;
            V_NEXT_STEP();
         L_StepSaveFloat:
            if (cur)
               cur->setFloatValue(F32(gFloatStack[floatTop - 1]));
            if (s->flags & StepDrop)
               floatTop--;
            V_NEXT_STEP();
         L_StepImmInt:
            gIntStack[intTop++] = s->intValue;
            V_NEXT_STEP();
         L_StepImmFloat:
            gFloatStack[floatTop++] = s->floatValue;
            V_NEXT_STEP();
         L_StepPopInt:
            intTop--;
            V_NEXT_STEP();
         L_StepPopFloat:
            floatTop--;
            V_NEXT_STEP();
#define V_STEP_FLOAT_BINARY(expr)                                                                     \
   {                                                                                                  \
      F64 a = gFloatStack[floatTop - 1];                                                              \
      F64 b = gFloatStack[floatTop - 2];                                                              \
      floatTop--;                                                                                     \
      gFloatStack[floatTop - 1] = (expr);                                                             \
      V_NEXT_STEP();                                                                                  \
   }
         L_StepAdd:
            V_STEP_FLOAT_BINARY(a + b)
         L_StepSubtract:
            V_STEP_FLOAT_BINARY(a - b)
         L_StepMultiply:
            V_STEP_FLOAT_BINARY(a * b)
         L_StepDivide:
            V_STEP_FLOAT_BINARY(a / b)
#undef V_STEP_FLOAT_BINARY
         L_StepNegate:
            gFloatStack[floatTop - 1] = -gFloatStack[floatTop - 1];
            V_NEXT_STEP();
#define V_STEP_INT_BINARY(expr)                                                                       \
   {                                                                                                  \
      S64 a = gIntStack[intTop - 1];                                                                  \
      S64 b = gIntStack[intTop - 2];                                                                  \
      intTop--;                                                                                       \
      gIntStack[intTop - 1] = (expr);                                                                 \
      V_NEXT_STEP();                                                                                  \
   }
         L_StepXor:
            V_STEP_INT_BINARY(a ^ b)
         L_StepModulo:
            V_STEP_INT_BINARY(intArithmetic(Op::Modulo, a, b))
         L_StepBitAnd:
            V_STEP_INT_BINARY(a & b)
         L_StepBitOr:
            V_STEP_INT_BINARY(a | b)
         L_StepShiftRight:
            V_STEP_INT_BINARY(a >> (b & 63))
         L_StepShiftLeft:
            V_STEP_INT_BINARY(S64(U64(a) << (b & 63)))
         L_StepLogicalAnd:
            V_STEP_INT_BINARY((a && b) ? 1 : 0)
         L_StepLogicalOr:
            V_STEP_INT_BINARY((a || b) ? 1 : 0)
#undef V_STEP_INT_BINARY
         L_StepNot:
            gIntStack[intTop - 1] = gIntStack[intTop - 1] == 0 ? 1 : 0;
            V_NEXT_STEP();
         L_StepComplement:
            gIntStack[intTop - 1] = ~gIntStack[intTop - 1];
            V_NEXT_STEP();
         L_StepNotFloat:
            gIntStack[intTop++] = gFloatStack[--floatTop] == 0.0 ? 1 : 0;
            V_NEXT_STEP();
         L_StepIntToFloat:
            gFloatStack[floatTop++] = F64(gIntStack[--intTop]);
            V_NEXT_STEP();
         L_StepFloatToInt:
            gIntStack[intTop++] = floatToInt(gFloatStack[--floatTop]);
            V_NEXT_STEP();
         L_StepCmpEqual:
         L_StepCmpGreater:
         L_StepCmpGreaterOrEqual:
         L_StepCmpLess:
         L_StepCmpLessOrEqual:
         L_StepCmpNotEqual:
         {
            const bool holds = compareFloats(s->op, gFloatStack[floatTop - 1], gFloatStack[floatTop - 2]);
            floatTop -= 2;
            V_STEP_COMPARED(holds);
         }
         L_StepJumpIfNot:
            if (gIntStack[--intTop] == 0)
            {
               target = s->next;
               goto chain;
            }
            V_NEXT_STEP();
         L_StepJumpIf:
            if (gIntStack[--intTop] != 0)
            {
               target = s->next;
               goto chain;
            }
            V_NEXT_STEP();
         L_StepJumpIfNotFloat:
            if (gFloatStack[--floatTop] == 0.0)
            {
               target = s->next;
               goto chain;
            }
            V_NEXT_STEP();
         L_StepJumpIfFloat:
            if (gFloatStack[--floatTop] != 0.0)
            {
               target = s->next;
               goto chain;
            }
            V_NEXT_STEP();
         L_StepJump:
            target = s->next;
            goto chain;
         L_StepEnd:
            target = s->next;
            goto chain;
      }
   chain:
      // A loop within this run goes round again: the stacks are as they
      // were when the run was checked.
      if (target == header.start && header.balanced)
      {
         s = &form.steps[header.firstStep];
         goto again;
      }
#undef V_STEP_COMPARED
#undef V_NEXT_STEP
      // On into the run that starts where the jump (or the end) leads.
      *next = target;
      if (target >= form.size)
         break;
      run = form.runAt[target];
      if (run == PreparedForm::NotBuilt)
         run = form.runAt[target] = buildRun(form, code, codeSize, functionFloats, functionFloatCount, target);
      if (run < 0)
         break;
   }
out:
   gIntTop = intTop;
   gFloatTop = floatTop;
   gEvalState.currentVariable = cur;
   return true;
}

#undef V_OPERATOR_STEPS
#undef V_OPERATOR_PAIR_STEPS
#undef V_FLOAT_PAIRS_WITH
#undef V_INT_PAIRS_WITH
#undef V_INT_ARITHMETIC

// ---------------------------------------------------------------------------
// Direct bodies.
//
// A function body is direct when every instruction that can run in it is
// one of: a local variable selected and loaded or stored as a number (or
// changed by an operator), constants, arithmetic, comparisons, conversions
// between numbers, drops, jumps, the return of a number, of a local or of a
// constant text, and calls whose arguments are numbers, locals or constant
// texts and whose result is taken as a number, stored into a local, dropped
// or returned (a loop without calls is left to the prepared runs). Each
// operation does what its instructions do in the interpreter, on the same
// value stacks and the same variable entries; what a direct body leaves out
// is the dispatch, the string stack frames of its calls, the texts that
// nothing reads (number arguments, and number results that the caller takes
// as numbers) and its frame's by-name table until something else runs (see
// DirectActivation).

namespace
{
   enum DirectKind : U8
   {
      DirectLoadFloat,       // Select[Create] + LoadVariableFloat (a: local)
      DirectLoadInt,
      DirectStoreFloat,      // the variable's SaveVariableFloat [+ FloatToNone]
      DirectStoreInt,
      DirectImmFloat,
      DirectImmInt,
      DirectFloatOperator,   // Add .. Divide (op)
      DirectIntOperator,     // Xor .. LogicalOr (op)
      DirectNegate,
      DirectNot,
      DirectNotFloat,
      DirectComplement,
      DirectIntToFloat,
      DirectFloatToInt,
      DirectPopInt,
      DirectPopFloat,
      DirectCompare,         // a comparison (op) whose result is pushed
      DirectCompareJump,     // one that jumps on it (to op a)
      DirectJumpIfNot,
      DirectJumpIf,
      DirectJumpIfNotFloat,
      DirectJumpIfFloat,
      DirectJump,
      DirectArgFloat,        // FloatToString + PushString of argument a
      DirectArgInt,
      DirectCallBegin,       // the PushFrame of call site a
      DirectInvoke,          // its Call and what takes the result
      DirectReturnFloat,     // FloatToString + Return
      DirectReturnInt,
      DirectReturnLocal,     // Select + LoadVariableString + Return
      DirectReturnText,      // LoadImmediateString / LoadIdentifier + Return
      // Fused: a constant, then a local, then what uses both.
      DirectConstLocalOperator,   // ImmFloat + LoadFloat + FloatOperator (op)
      DirectConstLocalArg,        // the same + ArgFloat (argument in op's high bits: see fuse)
      DirectConstLocalCompareJump,   // ImmFloat + LoadFloat + CompareJump
      // The operator and comparison kinds above, one for each operator (what
      // a built body holds: see specialize).
#define D_OPERATOR_KINDS(X)                                                                           \
   V_FLOAT_ARITHMETIC(X, DirectFloatOperator)                                                         \
   V_FLOAT_ARITHMETIC(X, DirectConstLocalOperator)                                                    \
   V_FLOAT_ARITHMETIC(X, DirectConstLocalArg)                                                         \
   V_COMPARISONS(X, DirectCompareJump)                                                                \
   V_COMPARISONS(X, DirectConstLocalCompareJump)
#define D_KIND(family, op) family##op,
      D_OPERATOR_KINDS(D_KIND)
#undef D_KIND
      DirectKindCount
   };
   enum : U8
   {
      DirectCreate = 1,   // the select creates the variable
      DirectDrop = 2,     // a store drops its value
      DirectOnTrue = 4,   // a compare-jump jumps when the comparison holds
   };

   struct DirectOp
   {
      DirectKind kind;
      U8 flags;
      U16 op;
      U32 ip;   // the first instruction it stands for
      U32 a;    // local, jump target (an op index), argument or call site
      U32 b;    // the jump target or argument of a fused operation
      union
      {
         S64 intValue;
         F64 floatValue;
         const char* text;
      };
   };

   // An argument that is not a number expression: a local's text (as
   // LoadVariableString gives it) or a constant text.
   struct DirectArgSpec
   {
      bool isLocal;
      U8 flags;   // DirectCreate
      U32 local;
      const char* text;
   };

   // What takes the result of a call.
   enum DirectTake : U8
   {
      TakeFloat,    // StringToFloat
      TakeInt,      // StringToInt
      TakeNone,     // StringToNone
      TakeStore,    // SelectVariableCreate + SaveVariableString + StringToNone
      TakeReturn,   // Return
   };

   struct DirectSite
   {
      InternedString functionName;
      NamespaceEntry* entry;   // of a function call
      U32 callKind;
      U32 argc;               // arguments after the name
      U32 firstSpec;          // its arguments' specs (argc of them) in DirectBody::specs
      bool textArgs;          // some are locals or texts (not number expressions)
      DirectTake take;
      U32 local;              // TakeStore
      U32 callIp;
      U32 afterIp;            // the instruction that takes the result
      VarCacheSlot receiver[3];   // method calls: see lookupCallObject
      // The callee found last: its entry, where its code was, and its direct
      // body, valid while that block keeps the same prepared form.
      NamespaceEntry* lastEntry;
      CodeBlock* lastCode;
      U32 lastOffset;
      U64 lastForm;
      CodeBlock::DirectBody* lastBody;
      // A method call: the object a constant receiver named (while no id or
      // name table changed: Sim::tableChangeCount + 1), and the entry its
      // namespace gave (while no namespace changed: cacheSequence + 1).
      U64 objectStamp;
      SimObject* object;
      Namespace* lookupNs;
      U64 lookupStamp;
      NamespaceEntry* lookupEntry;
   };

   // The widest body decoded (locals, and stack depth relative to the
   // body's start).
   const U32 MaxDirectLocals = 64;
   const S32 MaxDirectDepth = 64;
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
};

struct CodeBlock::DirectBody
{
   Vector<DirectOp> ops;
   Vector<DirectSite> sites;
   Vector<DirectArgSpec> specs;
   Vector<InternedString> locals;
   Vector<InternedString> params;
   Vector<S32> paramLocal;   // the local of each parameter
};

U64 CodeBlock::PreparedForm::smFormSerials = 0;

CodeBlock::PreparedForm::~PreparedForm()
{
   V_FREE(runAt);
   V_FREE(directAt);
   for (U32 i = 0; i < directBodies.size(); i++)
      delete directBodies[i];
}

namespace
{
   // The arguments of the call being made (filled just before the callee
   // starts, which binds them first).
   DirectArg gDirectArgs[ScriptStringStack::MaxArgs];

   // Decodes a function body into a direct body; null when it is not one.
   class DirectBuilder
   {
   public:
      DirectBuilder(const CodeWord* code, U32 codeSize, const char* strings, U32 stringsSize, const F64* floats,
                    U32 floatCount)
         : code(code), codeSize(codeSize), strings(strings), stringsSize(stringsSize), floats(floats),
           floatCount(floatCount)
      {
      }

      CodeBlock::DirectBody* build(U32 functionIp)
      {
         if (functionIp + 6 > codeSize)
            return nullptr;
         const U32 paramCount = U32(code[functionIp + 5]);
         end = U32(code[functionIp + 4]);
         start = functionIp + 6 + paramCount;
         if (paramCount > codeSize || start > end || end > codeSize)
            return nullptr;
         body = new CodeBlock::DirectBody;
         unresolved = false;
         if (!decode(functionIp, paramCount))
         {
            delete body;
            return nullptr;
         }
         return body;
      }

      // The body was refused at an instruction that rewrites itself on its
      // first run (it may be direct after that).
      bool unresolved = false;

   private:
      struct Group
      {
         S32 index;
         U32 startIp, nextIp;
         bool fallsThrough;
         S32 startInts, startFloats;   // stack depths at its start
         S32 ints, floats;             // and at its end
         Vector<DirectOp> ops;
      };

      const CodeWord* code;
      U32 codeSize;
      const char* strings;
      U32 stringsSize;
      const F64* floats;
      U32 floatCount;
      U32 start = 0, end = 0;
      CodeBlock::DirectBody* body = nullptr;
      Vector<Group*> groups;
      Vector<S32> owner;   // per instruction of the body: the group holding it, -1
      Vector<U8> forced;   // per instruction: a group must start there

      U32 word(U32 ip) const { return ip < end ? U32(code[ip]) : Op::Invalid; }

      // The local of that name (a '%' variable); -1 for anything else.
      S32 localOf(U32 ip)
      {
         if (ip >= end)
            return -1;
         InternedString name = wordIdent(code[ip]);
         if (!name || name[0] != '%')
            return -1;
         for (U32 i = 0; i < body->locals.size(); i++)
            if (body->locals[i] == name)
               return S32(i);
         if (body->locals.size() >= MaxDirectLocals)
            return -1;
         body->locals.push_back(name);
         return S32(body->locals.size() - 1);
      }

      static DirectOp makeOp(DirectKind kind, U32 ip, U32 a = 0, U8 flags = 0, U16 op = 0)
      {
         DirectOp o = {};
         o.kind = kind;
         o.ip = ip;
         o.a = a;
         o.flags = flags;
         o.op = op;
         return o;
      }

      // One numeric instruction (or a select with its load, store or
      // operator and store) at ip; the next ip, or 0 when it is none.
      // Stores are refused inside argument lists (inArgs).
      U32 decodeNumeric(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops, bool inArgs)
      {
         const U32 op = word(ip);
         auto need = [&](S32 i, S32 f) { return ints >= i && floats_ >= f; };
         // One instruction that takes what it needs from the stacks and
         // leaves them changed by the deltas.
         auto simple = [&](DirectKind kind, S32 needInts, S32 needFloats, S32 intDelta, S32 floatDelta) -> U32 {
            if (!need(needInts, needFloats))
               return 0;
            ops.push_back(makeOp(kind, ip, 0, 0, U16(op)));
            ints += intDelta;
            floats_ += floatDelta;
            return ip + 1;
         };
         switch (op)
         {
         case Op::SelectVariable:
         case Op::SelectVariableCreate:
         {
            const S32 local = localOf(ip + 1);
            if (local < 0)
               return 0;
            const U8 create = op == Op::SelectVariableCreate ? DirectCreate : 0;
            const U32 then = word(ip + 2);
            if (then == Op::LoadVariableFloat || then == Op::LoadVariableInt)
            {
               const bool isInt = then == Op::LoadVariableInt;
               ops.push_back(makeOp(isInt ? DirectLoadInt : DirectLoadFloat, ip, U32(local), create));
               (isInt ? ints : floats_)++;
               // An operator assignment: the operator and the store into
               // the same variable.
               const U32 oper = word(ip + 3);
               if (create && !inArgs && word(ip + 4) == (isInt ? Op::SaveVariableInt : Op::SaveVariableFloat) &&
                   (isInt ? isIntArithmetic(oper) : isFloatArithmetic(oper)) && need(isInt ? 2 : 0, isInt ? 0 : 2))
               {
                  ops.push_back(makeOp(isInt ? DirectIntOperator : DirectFloatOperator, ip + 3, 0, 0, U16(oper)));
                  (isInt ? ints : floats_)--;
                  return decodeStore(ip + 4, U32(local), isInt, ints, floats_, ops);
               }
               return ip + 3;
            }
            if (create && !inArgs && (then == Op::SaveVariableFloat || then == Op::SaveVariableInt))
            {
               const bool isInt = then == Op::SaveVariableInt;
               if (!need(isInt, !isInt))
                  return 0;
               return decodeStore(ip + 2, U32(local), isInt, ints, floats_, ops);
            }
            return 0;
         }
         case Op::LoadImmediateFloat:
         {
            const U32 index = word(ip + 1);
            if (ip + 1 >= end || index >= floatCount)
               return 0;
            DirectOp o = makeOp(DirectImmFloat, ip);
            o.floatValue = floats[index];
            ops.push_back(o);
            floats_++;
            return ip + 2;
         }
         case Op::LoadImmediateInt:
         {
            if (ip + 1 >= end)
               return 0;
            DirectOp o = makeOp(DirectImmInt, ip);
            o.intValue = S64(U32(code[ip + 1]));
            ops.push_back(o);
            ints++;
            return ip + 2;
         }
         case Op::Add:
         case Op::Subtract:
         case Op::Multiply:
         case Op::Divide:
            return simple(DirectFloatOperator, 0, 2, 0, -1);
         case Op::Xor:
         case Op::Modulo:
         case Op::BitAnd:
         case Op::BitOr:
         case Op::ShiftRight:
         case Op::ShiftLeft:
         case Op::LogicalAnd:
         case Op::LogicalOr:
            return simple(DirectIntOperator, 2, 0, -1, 0);
         case Op::Negate:
            return simple(DirectNegate, 0, 1, 0, 0);
         case Op::Not:
            return simple(DirectNot, 1, 0, 0, 0);
         case Op::Complement:
            return simple(DirectComplement, 1, 0, 0, 0);
         case Op::NotFloat:
            return simple(DirectNotFloat, 0, 1, 1, -1);
         case Op::IntToFloat:
            return simple(DirectIntToFloat, 1, 0, -1, 1);
         case Op::FloatToInt:
            return simple(DirectFloatToInt, 0, 1, 1, -1);
         case Op::IntToNone:
            return simple(DirectPopInt, 1, 0, -1, 0);
         case Op::FloatToNone:
            return simple(DirectPopFloat, 0, 1, 0, -1);
         case Op::CmpEqual:
         case Op::CmpGreater:
         case Op::CmpGreaterOrEqual:
         case Op::CmpLess:
         case Op::CmpLessOrEqual:
         case Op::CmpNotEqual:
            // A comparison that jumps on its result ends a group (see
            // decodeGroup); this one pushes it.
            if (!need(0, 2) || word(ip + 1) == Op::JumpIfNot || word(ip + 1) == Op::JumpIf)
               return 0;
            ops.push_back(makeOp(DirectCompare, ip, 0, 0, U16(op)));
            floats_ -= 2;
            ints++;
            return ip + 1;
         default:
            return 0;
         }
      }

      // A constant, a local and what uses both in one operation (the
      // operator or comparison takes the local as its top operand).
      static void fuse(Vector<DirectOp>& ops)
      {
         U32 out = 0;
         for (U32 i = 0; i < ops.size(); i++)
         {
            const DirectOp o = ops[i];
            if (o.kind == DirectImmFloat && i + 2 < ops.size() && ops[i + 1].kind == DirectLoadFloat &&
                (ops[i + 2].kind == DirectFloatOperator || ops[i + 2].kind == DirectCompareJump))
            {
               const DirectOp& use = ops[i + 2];
               DirectOp f = ops[i + 1];   // a: the local; flags: DirectCreate
               f.ip = o.ip;
               f.floatValue = o.floatValue;
               f.op = use.op;
               if (use.kind == DirectCompareJump)
               {
                  f.kind = DirectConstLocalCompareJump;
                  f.flags |= use.flags & DirectOnTrue;
                  f.b = use.a;
               }
               else if (i + 3 < ops.size() && ops[i + 3].kind == DirectArgFloat)
               {
                  f.kind = DirectConstLocalArg;
                  f.b = ops[i + 3].a;
                  i++;
               }
               else
                  f.kind = DirectConstLocalOperator;
               ops[out++] = f;
               i += 2;
               continue;
            }
            ops[out++] = o;
         }
         ops.setSize(out);
      }

      // The jump target of an operation (an ip while decoding, an operation
      // index after), or null when it does not jump.
      static U32* jumpTarget(DirectOp& o)
      {
         switch (o.kind)
         {
         case DirectCompareJump:
         case DirectJumpIfNot:
         case DirectJumpIf:
         case DirectJumpIfNotFloat:
         case DirectJumpIfFloat:
         case DirectJump:
            return &o.a;
         case DirectConstLocalCompareJump:
            return &o.b;
         default:
            return nullptr;
         }
      }

      // SaveVariableFloat / Int at ip into the local, with the drop after it.
      U32 decodeStore(U32 ip, U32 local, bool isInt, S32& ints, S32& floats_, Vector<DirectOp>& ops)
      {
         U8 flags = 0;
         U32 next = ip + 1;
         if (word(next) == (isInt ? Op::IntToNone : Op::FloatToNone))
         {
            flags = DirectDrop;
            next++;
            (isInt ? ints : floats_)--;
         }
         ops.push_back(makeOp(isInt ? DirectStoreInt : DirectStoreFloat, ip, local, flags));
         return next;
      }

      // A call from its PushFrame at ip through what takes its result.
      U32 decodeCall(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops, bool& fallsThrough)
      {
         DirectSite site = {};
         site.firstSpec = body->specs.size();
         ops.push_back(makeOp(DirectCallBegin, ip, body->sites.size()));
         U32 p = ip + 1;
         for (;;)
         {
            const U32 op = word(p);
            if (op == Op::Call)
               break;
            if (op == Op::CallResolve)
               unresolved = true;
            if (site.argc >= ScriptStringStack::MaxArgs)
               return 0;
            DirectArgSpec spec = {};
            if ((op == Op::LoadImmediateString || op == Op::LoadIdentifier) && word(p + 2) == Op::PushString)
            {
               const U32 value = word(p + 1);
               if (op == Op::LoadImmediateString ? value >= stringsSize : !wordIdent(code[p + 1]))
                  return 0;
               spec.text = op == Op::LoadImmediateString ? strings + value : wordIdent(code[p + 1]);
               body->specs.push_back(spec);
               site.textArgs = true;
               p += 3;
            }
            else if ((op == Op::SelectVariable || op == Op::SelectVariableCreate) &&
                     word(p + 2) == Op::LoadVariableString && word(p + 3) == Op::PushString)
            {
               const S32 local = localOf(p + 1);
               if (local < 0)
                  return 0;
               spec.isLocal = true;
               spec.local = U32(local);
               spec.flags = op == Op::SelectVariableCreate ? DirectCreate : 0;
               body->specs.push_back(spec);
               site.textArgs = true;
               p += 4;
            }
            else
            {
               // A number expression: its value goes as the argument.
               const S32 ints0 = ints, floats0 = floats_;
               while (word(p) != Op::FloatToString && word(p) != Op::IntToString)
               {
                  p = decodeNumeric(p, ints, floats_, ops, true);
                  if (!p || ints + floats_ > MaxDirectDepth)
                     return 0;
               }
               const bool isInt = word(p) == Op::IntToString;
               if (word(p + 1) != Op::PushString || ints != ints0 + (isInt ? 1 : 0) ||
                   floats_ != floats0 + (isInt ? 0 : 1))
                  return 0;
               (isInt ? ints : floats_)--;
               ops.push_back(makeOp(isInt ? DirectArgInt : DirectArgFloat, p, site.argc));
               // Its place among the specs: not a text.
               spec.text = nullptr;
               body->specs.push_back(spec);
               p += 2;
            }
            site.argc++;
         }
         if (p + 3 >= end)
            return 0;
         site.functionName = wordIdent(code[p + 1]);
         site.callKind = U32(code[p + 3]);
         site.callIp = p;
         if (!site.functionName)
            return 0;
         if (site.callKind == FunctionCall)
         {
            site.entry = reinterpret_cast<NamespaceEntry*>(std::uintptr_t(code[p + 2]));
            if (!site.entry)
               return 0;
         }
         else if (site.callKind == MethodCall)
         {
            // The receiver is a text: a local or a constant.
            if (site.argc == 0 || !(body->specs[site.firstSpec].isLocal || body->specs[site.firstSpec].text))
               return 0;
         }
         else
            return 0;
         DirectOp call = makeOp(DirectInvoke, p, body->sites.size());
         p += 4;
         site.afterIp = p;
         fallsThrough = true;
         switch (word(p))
         {
         case Op::StringToFloat:
            site.take = TakeFloat;
            floats_++;
            p++;
            break;
         case Op::StringToInt:
            site.take = TakeInt;
            ints++;
            p++;
            break;
         case Op::StringToNone:
            site.take = TakeNone;
            p++;
            break;
         case Op::SelectVariableCreate:
         {
            const S32 local = localOf(p + 1);
            if (local < 0 || word(p + 2) != Op::SaveVariableString || word(p + 3) != Op::StringToNone)
               return 0;
            site.take = TakeStore;
            site.local = U32(local);
            p += 4;
            break;
         }
         case Op::Return:
            site.take = TakeReturn;
            fallsThrough = false;
            p++;
            break;
         default:
            return 0;
         }
         ops.push_back(call);
         body->sites.push_back(site);
         return p;
      }

      // The group of instructions at ip: straight-line work that ends with
      // a jump, a return, a call or before the next jump target.
      bool decodeGroup(Group& g, Vector<U32>& targets)
      {
         U32 ip = g.startIp;
         S32 ints = g.startInts, floats_ = g.startFloats;
         g.fallsThrough = true;
         for (;;)
         {
            if (ip >= end || ints + floats_ > MaxDirectDepth)
               return false;
            // Another group starts here: fall into it.
            if (ip != g.startIp && (owner[ip - start] >= 0 || forced[ip - start]))
               break;
            const U32 op = word(ip);
            U32 next = decodeNumeric(ip, ints, floats_, g.ops, false);
            if (next)
            {
               ip = next;
               continue;
            }
            switch (op)
            {
            case Op::CmpEqual:
            case Op::CmpGreater:
            case Op::CmpGreaterOrEqual:
            case Op::CmpLess:
            case Op::CmpLessOrEqual:
            case Op::CmpNotEqual:
            {
               if (floats_ < 2 || ip + 2 >= end)
                  return false;
               DirectOp o = makeOp(DirectCompareJump, ip, U32(code[ip + 2]),
                                   word(ip + 1) == Op::JumpIf ? DirectOnTrue : 0, U16(op));
               g.ops.push_back(o);
               floats_ -= 2;
               targets.push_back(U32(code[ip + 2]));
               ip += 3;
               g.nextIp = ip;
               break;
            }
            case Op::JumpIfNot:
            case Op::JumpIf:
            case Op::JumpIfNotFloat:
            case Op::JumpIfFloat:
            case Op::Jump:
            {
               const bool isInt = op == Op::JumpIfNot || op == Op::JumpIf;
               const bool isFloat = op == Op::JumpIfNotFloat || op == Op::JumpIfFloat;
               if (ip + 1 >= end || ints < S32(isInt) || floats_ < S32(isFloat))
                  return false;
               const DirectKind kind = op == Op::JumpIfNot        ? DirectJumpIfNot
                                       : op == Op::JumpIf         ? DirectJumpIf
                                       : op == Op::JumpIfNotFloat ? DirectJumpIfNotFloat
                                       : op == Op::JumpIfFloat    ? DirectJumpIfFloat
                                                                  : DirectJump;
               g.ops.push_back(makeOp(kind, ip, U32(code[ip + 1])));
               ints -= isInt;
               floats_ -= isFloat;
               targets.push_back(U32(code[ip + 1]));
               ip += 2;
               g.nextIp = ip;
               g.fallsThrough = op != Op::Jump;
               break;
            }
            case Op::PushFrame:
            {
               bool fallsThrough = true;
               next = decodeCall(ip, ints, floats_, g.ops, fallsThrough);
               if (!next)
                  return false;
               // The instructions of the call belong to this group.
               for (U32 i = ip; i < next; i++)
                  if (!claim(i, g))
                     return false;
               ip = next;
               if (!fallsThrough)
               {
                  g.fallsThrough = false;
                  g.nextIp = ip;
                  break;
               }
               continue;
            }
            case Op::FloatToString:
            case Op::IntToString:
            {
               const bool isInt = op == Op::IntToString;
               if (word(ip + 1) != Op::Return || (isInt ? ints : floats_) < 1)
                  return false;
               g.ops.push_back(makeOp(isInt ? DirectReturnInt : DirectReturnFloat, ip));
               ip += 2;
               g.nextIp = ip;
               g.fallsThrough = false;
               break;
            }
            case Op::SelectVariable:
            case Op::SelectVariableCreate:
            {
               const S32 local = localOf(ip + 1);
               if (local < 0 || word(ip + 2) != Op::LoadVariableString || word(ip + 3) != Op::Return)
                  return false;
               g.ops.push_back(makeOp(DirectReturnLocal, ip, U32(local), op == Op::SelectVariableCreate ? DirectCreate : 0));
               ip += 4;
               g.nextIp = ip;
               g.fallsThrough = false;
               break;
            }
            case Op::LoadImmediateString:
            case Op::LoadIdentifier:
            {
               if (word(ip + 2) != Op::Return)
                  return false;
               const U32 value = word(ip + 1);
               DirectOp o = makeOp(DirectReturnText, ip);
               if (op == Op::LoadImmediateString ? value >= stringsSize : !wordIdent(code[ip + 1]))
                  return false;
               o.text = op == Op::LoadImmediateString ? strings + value : wordIdent(code[ip + 1]);
               g.ops.push_back(o);
               ip += 3;
               g.nextIp = ip;
               g.fallsThrough = false;
               break;
            }
            default:
               unresolved = unresolved || op == Op::CallResolve || op == Op::LoadTaggedString;
               return false;
            }
            break;
         }
         if (g.fallsThrough && ip != g.nextIp)
            g.nextIp = ip;
         fuse(g.ops);
         // Every instruction up to the end belongs to this group.
         for (U32 i = g.startIp; i < g.nextIp; i++)
            if (!claim(i, g))
               return false;
         g.ints = ints;
         g.floats = floats_;
         return true;
      }

      bool claim(U32 ip, const Group& g)
      {
         S32& slot = owner[ip - start];
         if (slot >= 0 && slot != g.index)
            return false;
         slot = g.index;
         return true;
      }

      bool decode(U32 functionIp, U32 paramCount)
      {
         for (U32 i = 0; i < paramCount; i++)
         {
            InternedString name = wordIdent(code[functionIp + 6 + i]);
            if (!name || name[0] != '%')
               return false;
            body->params.push_back(name);
         }
         owner.setSize(end - start);
         forced.setSize(end - start);
         for (U32 i = 0; i < forced.size(); i++)
            forced[i] = 0;
         // A jump into the middle of a group makes its target start a group
         // of its own, and the body is decoded again.
         bool ok = false;
         for (U32 attempt = 0; attempt < 64; attempt++)
         {
            const DecodeResult result = decodeGroups();
            if (result == Again)
            {
               clearGroups();
               continue;
            }
            ok = result == Done && assemble();
            break;
         }
         clearGroups();
         if (!ok)
            return false;
         // Every parameter has a local (it is bound even when the body
         // never names it).
         body->paramLocal.setSize(body->params.size());
         for (U32 i = 0; i < body->params.size(); i++)
         {
            body->paramLocal[i] = -1;
            for (U32 k = 0; k < body->locals.size(); k++)
               if (body->locals[k] == body->params[i])
                  body->paramLocal[i] = S32(k);
            if (body->paramLocal[i] < 0)
            {
               if (body->locals.size() >= MaxDirectLocals)
                  return false;
               body->locals.push_back(body->params[i]);
               body->paramLocal[i] = S32(body->locals.size() - 1);
            }
         }
         return true;
      }

      void clearGroups()
      {
         for (U32 i = 0; i < groups.size(); i++)
            delete groups[i];
         groups.clear();
         body->sites.clear();
         body->specs.clear();
      }

      enum DecodeResult
      {
         Done,
         Again,
         Refused,
      };

      // Groups from the body's start and every jump target, with the stack
      // depths they start with (the same from every way in).
      DecodeResult decodeGroups()
      {
         for (U32 i = 0; i < owner.size(); i++)
            owner[i] = -1;
         struct Pending
         {
            U32 ip;
            S32 ints, floats;
         };
         Vector<Pending> work;
         work.push_back(Pending{start, 0, 0});
         while (!work.empty())
         {
            Pending p = work.last();
            work.decrement();
            if (p.ip < start || p.ip >= end)
               return Refused;
            const S32 at = owner[p.ip - start];
            if (at >= 0)
            {
               const Group& known = *groups[U32(at)];
               if (known.startIp == p.ip)
               {
                  if (known.startInts != p.ints || known.startFloats != p.floats)
                     return Refused;
                  continue;
               }
               if (forced[p.ip - start])
                  return Refused;
               forced[p.ip - start] = 1;
               return Again;
            }
            Group* g = new Group;
            g->index = S32(groups.size());
            g->startIp = p.ip;
            g->nextIp = p.ip;
            g->ints = p.ints;
            g->floats = p.floats;
            g->startInts = p.ints;
            g->startFloats = p.floats;
            groups.push_back(g);
            owner[p.ip - start] = g->index;
            Vector<U32> targets;
            if (!decodeGroup(*g, targets))
               return Refused;
            // Its successors: the jump targets with the depths after the
            // jump, and what follows when it falls through.
            for (U32 i = 0; i < targets.size(); i++)
               work.push_back(Pending{targets[i], g->ints, g->floats});
            if (g->fallsThrough)
               work.push_back(Pending{g->nextIp, g->ints, g->floats});
         }
         return Done;
      }

      // The groups in code order into the body's operations.
      bool assemble()
      {
         // A loop without calls runs faster in the interpreter's prepared
         // runs: such a body stays with the interpreter.
         if (body->sites.empty())
            for (U32 i = 0; i < groups.size(); i++)
               for (U32 k = 0; k < groups[i]->ops.size(); k++)
               {
                  const U32* target = jumpTarget(groups[i]->ops[k]);
                  if (target && *target <= groups[i]->ops[k].ip)
                     return false;
               }
         Vector<S32> firstOp;
         firstOp.setSize(end - start);
         for (U32 i = 0; i < firstOp.size(); i++)
            firstOp[i] = -1;
         Vector<DirectOp>& ops = body->ops;
         for (U32 ip = start; ip < end; ip++)
         {
            const S32 at = owner[ip - start];
            if (at < 0 || groups[U32(at)]->startIp != ip)
               continue;
            const Group& g = *groups[U32(at)];
            firstOp[ip - start] = S32(ops.size());
            for (U32 i = 0; i < g.ops.size(); i++)
               ops.push_back(g.ops[i]);
            // A group that falls through ends where the next one in code
            // order starts (decodeGroup stops there).
            if (g.fallsThrough && (g.nextIp >= end || owner[g.nextIp - start] < 0 ||
                                   groups[U32(owner[g.nextIp - start])]->startIp != g.nextIp))
               return false;
         }
         for (U32 i = 0; i < ops.size(); i++)
         {
            U32* target = jumpTarget(ops[i]);
            if (!target)
               continue;
            if (*target < start || *target >= end || firstOp[*target - start] < 0)
               return false;
            *target = U32(firstOp[*target - start]);
         }
         for (U32 i = 0; i < ops.size(); i++)
            specialize(ops[i]);
         return true;
      }

      // The kind of an operator or comparison for its operator.
      static void specialize(DirectOp& o)
      {
         switch (o.kind)
         {
         case DirectFloatOperator:
            o.kind = DirectKind(DirectFloatOperatorAdd + (o.op - Op::Add));
            break;
         case DirectConstLocalOperator:
            o.kind = DirectKind(DirectConstLocalOperatorAdd + (o.op - Op::Add));
            break;
         case DirectConstLocalArg:
            o.kind = DirectKind(DirectConstLocalArgAdd + (o.op - Op::Add));
            break;
         case DirectCompareJump:
            o.kind = DirectKind(DirectCompareJumpCmpEqual + (o.op - Op::CmpEqual));
            break;
         case DirectConstLocalCompareJump:
            o.kind = DirectKind(DirectConstLocalCompareJumpCmpEqual + (o.op - Op::CmpEqual));
            break;
         default:
            break;
         }
      }
   };
}

CodeBlock::DirectBody* CodeBlock::directBody(U32 functionIp)
{
   PreparedForm& form = preparedForm();
   if (functionIp >= form.size)
      return nullptr;
   if (!form.directAt)
   {
      form.directAt = static_cast<S32*>(V_ALLOC(sizeof(S32) * form.size));
      for (U32 i = 0; i < form.size; i++)
         form.directAt[i] = PreparedForm::NotBuilt;
   }
   S32 index = form.directAt[functionIp];
   if (index >= 0)
      return form.directBodies[U32(index)];
   // A body refused at an instruction that rewrites itself is tried again
   // once any instruction of the block has been rewritten.
   const S32 unresolvedMark = PreparedForm::Unresolved - S32(mRewriteCount & 0x3fffffff);
   if (index == PreparedForm::NotBuilt || (index <= PreparedForm::Unresolved && index != unresolvedMark))
   {
      DirectBuilder builder(code, codeSize, functionStrings, functionStringsSize, functionFloats, functionFloatCount);
      DirectBody* body = builder.build(functionIp);
      if (body)
      {
         form.directBodies.push_back(body);
         index = S32(form.directBodies.size() - 1);
      }
      else
         index = builder.unresolved ? unresolvedMark : PreparedForm::NoRun;
      form.directAt[functionIp] = index;
   }
   return index >= 0 ? form.directBodies[U32(index)] : nullptr;
}

const char* CodeBlock::resumeBody(U32 ip, InternedString functionName, Namespace* ns, InternedString packageName)
{
   static const char* const noArguments[1] = {nullptr};
   gResumeBody = true;
   return interpret(ip, functionName, ns, 0, const_cast<const char**>(noArguments), false, packageName, -1);
}

namespace
{
   // A direct body running. Its call frame is made only when something
   // other than direct bodies is about to run while it is live (the
   // interpreter resuming a body, which may call anything that reads
   // frames by name): until then its variables live in its slots alone,
   // and no reader of frames can run.
   struct DirectActivation
   {
      DirectActivation* below;
      const CodeBlock::DirectBody* body;
      VariableEntry** slots;
      InternedString functionName;
      Namespace* ns;
      CodeBlock* code;
      U32 callIp;            // the call it is making
      VariableTable* frame;  // null until made
      U64 frameStamp;
   };
   DirectActivation* gDirectTop = nullptr;

   // Makes the frames of the frameless activations on top, oldest first:
   // each gets the variables its slots hold, as the interpreter's frame
   // would hold them.
   void makeDirectFrames(DirectActivation* a)
   {
      if (!a || a->frame)
         return;
      makeDirectFrames(a->below);
      gEvalState.pushFrame(a->functionName, a->ns);
      VariableTable* frame = gEvalState.topFrame();
      frame->code = a->code;
      frame->ip = a->callIp;
      for (U32 i = 0; i < a->body->locals.size(); i++)
         if (a->slots[i])
            frame->adopt(a->slots[i]);
      a->frame = frame;
      a->frameStamp = frame->hash ? frame->hash->stamp : 0;
   }

   // The direct body of a script function entry, when it has one and
   // nothing asks for the interpreter (a trace, or a debugger's hooks).
   inline CodeBlock::DirectBody* directCallee(NamespaceEntry* entry)
   {
      if (!CodeBlock::smFastPaths || gEvalState.traceOn || CodeBlock::smDebugHooks.pushStackFrame ||
          entry->mKind != ScriptFunctionKind || !entry->mCode || !entry->mFunctionOffset)
         return nullptr;
      return entry->mCode->directBody(entry->mFunctionOffset);
   }

   // The variable of a direct body's local that its slot does not hold
   // yet: made when asked, else looked up by name in its frame (when it has
   // one); an undefined one is warned of as the interpreter's select does.
   __attribute__((noinline)) VariableEntry* findDirectLocal(DirectActivation& a, U32 index, bool create)
   {
      InternedString name = a.body->locals[index];
      VariableEntry* entry;
      if (a.frame)
         entry = create ? a.frame->add(name) : a.frame->find(name);
      else
         entry = create ? VariableEntry::create(name) : nullptr;
      a.slots[index] = entry;
      if (!entry && gConWarnUndefinedVariables)
         Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s", name);
      return entry;
   }

   // A local's value as an argument, as LoadVariableString + PushString
   // give it: a number whose text reads back exactly, or its text.
   void localArgument(VariableEntry* entry, DirectArg& arg)
   {
      arg.isNumber = false;
      if (!entry)
      {
         arg.text = "";
         return;
      }
      if (entry->kind == VariableEntry::KindString)
      {
         arg.text = entry->sval;
         return;
      }
      if (entry->kind == VariableEntry::KindInt)
      {
         const S32 value = S32(entry->ival);
         if (hasExactText(value))
         {
            arg.isNumber = true;
            arg.number = F64(value);
            return;
         }
         arg.buffer[ScriptStringStack::formatInt(arg.buffer, value)] = 0;
         arg.text = arg.buffer;
         return;
      }
      if (entry->kind == VariableEntry::KindFloat)
      {
         const F64 value = F64(entry->fval);
         if (hasExactText(value))
         {
            arg.isNumber = true;
            arg.number = value;
            return;
         }
         formatFloatText(arg.buffer, value);
         arg.text = arg.buffer;
         return;
      }
      arg.text = entry->getStringValue();
   }

   // The text of an argument (a method call's receiver).
   const char* argumentText(DirectArg& arg)
   {
      if (!arg.isNumber)
         return arg.text;
      arg.buffer[ScriptStringStack::formatInt(arg.buffer, S64(arg.number))] = 0;
      return arg.buffer;
   }
}

void CodeBlock::runDirect(DirectBody& body, DirectCall& call)
{
   call.isNumber = false;
   if (gCallDepth >= MaxCallDepth)
   {
      if (!gAbort)
         Con::error("CodeBlock::interpret - more than %d nested script calls (calling %s); script stopped.",
                    S32(MaxCallDepth), call.functionName ? call.functionName : (name ? name : "<input>"));
      gAbort = true;
      gStringStack.setStringValue("");
      return;
   }
   gCallDepth++;
   gExecutionSerial++;
   incRefCount();
   mDirectRunning++;
   gStringStack.resetFunctionOffset();
   PreparedForm* const form = mPrepared;

   // (A direct body leaves nothing on the string stack: an interpreter
   // resuming it unwinds what it left itself.)
   const U32 entryIntTop = gIntTop;
   const U32 entryFloatTop = gFloatTop;
   U32 intTop = gIntTop;
   U32 floatTop = gFloatTop;

   VariableEntry* slots[MaxDirectLocals];
   const U32 localCount = body.locals.size();
   for (U32 i = 0; i < localCount; i++)
      slots[i] = nullptr;
   const U32 bound = call.argc < body.params.size() ? call.argc : body.params.size();
   for (U32 i = 0; i < bound; i++)
   {
      VariableEntry*& entry = slots[body.paramLocal[i]];
      if (!entry)
         entry = VariableEntry::create(body.params[i]);
      const DirectArg& arg = call.args[i];
      if (arg.isNumber)
         entry->setNumberKeepingBuffer(F32(arg.number));
      else
         entry->setStringValue(arg.text);
   }
   DirectActivation activation = {gDirectTop, &body, slots, call.functionName, call.ns, this, 0, nullptr, 0};
   gDirectTop = &activation;

   CodeBlock* const savedBlock = smCurrentCodeBlock;
   smCurrentCodeBlock = this;
   if (savedBlock != this && name)
   {
      writeGlobal(gConFileVar, name);
      writeGlobal(gConRootVar, modPath);
   }

   const DirectOp* const ops = body.ops.address();
   const DirectOp* o = ops;
   U32 resumeIp = 0;
   // The call being made (from its begin to its call).
   NamespaceEntry* calleeEntry = nullptr;
   DirectBody* callee = nullptr;
   SimObject* calleeObject = nullptr;

#define D_SYNC() (gIntTop = intTop, gFloatTop = floatTop)
#define D_FAULT(faultIp, what)                                                                        \
   do                                                                                                 \
   {                                                                                                  \
      D_SYNC();                                                                                       \
      Con::error("%s: %s; script stopped.", fileLine(faultIp), what);                                 \
      gAbort = true;                                                                                  \
      goto unwind;                                                                                    \
   } while (0)
#define D_LOCAL(entry, index, create)                                                                 \
   VariableEntry* entry = slots[index];                                                               \
   if (!entry)                                                                                        \
   {                                                                                                  \
      D_SYNC();                                                                                       \
      entry = findDirectLocal(activation, index, (create) != 0);                                      \
   }
#define D_PUSH_FLOAT(value)                                                                           \
   do                                                                                                 \
   {                                                                                                  \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      gFloatStack[floatTop++] = (value);                                                              \
   } while (0)
#define D_PUSH_INT(value)                                                                             \
   do                                                                                                 \
   {                                                                                                  \
      if (intTop >= ValueStackSize)                                                                   \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      gIntStack[intTop++] = (value);                                                                  \
   } while (0)

   // Threaded: each operation ends by going straight to the next one's code
   // (the table in the order of DirectKind).
   static const void* const kDirectCode[] = {
      &&L_DirectLoadFloat,
      &&L_DirectLoadInt,
      &&L_DirectStoreFloat,
      &&L_DirectStoreInt,
      &&L_DirectImmFloat,
      &&L_DirectImmInt,
      &&L_DirectFloatOperator,
      &&L_DirectIntOperator,
      &&L_DirectNegate,
      &&L_DirectNot,
      &&L_DirectNotFloat,
      &&L_DirectComplement,
      &&L_DirectIntToFloat,
      &&L_DirectFloatToInt,
      &&L_DirectPopInt,
      &&L_DirectPopFloat,
      &&L_DirectCompare,
      &&L_DirectCompareJump,
      &&L_DirectJumpIfNot,
      &&L_DirectJumpIf,
      &&L_DirectJumpIfNotFloat,
      &&L_DirectJumpIfFloat,
      &&L_DirectJump,
      &&L_DirectArgFloat,
      &&L_DirectArgInt,
      &&L_DirectCallBegin,
      &&L_DirectInvoke,
      &&L_DirectReturnFloat,
      &&L_DirectReturnInt,
      &&L_DirectReturnLocal,
      &&L_DirectReturnText,
      &&L_DirectConstLocalOperator,
      &&L_DirectConstLocalArg,
      &&L_DirectConstLocalCompareJump,
#define D_LABEL(family, op) &&L_##family##op,
      D_OPERATOR_KINDS(D_LABEL)
#undef D_LABEL
   };
   static_assert(sizeof(kDirectCode) / sizeof(kDirectCode[0]) == DirectKindCount);
#define D_NEXT()                                                                                      \
   do                                                                                                 \
   {                                                                                                  \
      o++;                                                                                            \
      goto* kDirectCode[o->kind];                                                                     \
   } while (0)
   goto* kDirectCode[o->kind];
   {
      L_DirectLoadFloat:
      {
         D_LOCAL(entry, o->a, o->flags & DirectCreate);
         D_PUSH_FLOAT(entry ? F64(entry->getFloatValue()) : 0.0);
         D_NEXT();
      }
      L_DirectLoadInt:
      {
         D_LOCAL(entry, o->a, o->flags & DirectCreate);
         D_PUSH_INT(entry ? S64(S32(entry->getIntValue())) : 0);
         D_NEXT();
      }
      L_DirectStoreFloat:
      {
         D_LOCAL(entry, o->a, true);
         entry->setFloatValue(F32(gFloatStack[floatTop - 1]));
         if (o->flags & DirectDrop)
            floatTop--;
         D_NEXT();
      }
      L_DirectStoreInt:
      {
         D_LOCAL(entry, o->a, true);
         entry->setIntValue(U32(gIntStack[intTop - 1]));
         if (o->flags & DirectDrop)
            intTop--;
         D_NEXT();
      }
      L_DirectImmFloat:
         D_PUSH_FLOAT(o->floatValue);
         D_NEXT();
      L_DirectImmInt:
         D_PUSH_INT(o->intValue);
         D_NEXT();
      // The operators and comparisons: one body each, with the operator
      // taken from the operation (the family's own kind, which a built body
      // never holds: see specialize) or fixed (one kind per operator).
#define D_BODY_DirectFloatOperator(op)                                                                \
   {                                                                                                  \
      const F64 a = gFloatStack[floatTop - 1];                                                        \
      const F64 b = gFloatStack[floatTop - 2];                                                        \
      floatTop--;                                                                                     \
      gFloatStack[floatTop - 1] = floatArithmetic(op, a, b);                                          \
      D_NEXT();                                                                                       \
   }
#define D_BODY_DirectCompareJump(op)                                                                  \
   {                                                                                                  \
      const bool holds = compareFloats(op, gFloatStack[floatTop - 1], gFloatStack[floatTop - 2]);     \
      floatTop -= 2;                                                                                  \
      if (holds == ((o->flags & DirectOnTrue) != 0))                                                  \
         o = ops + o->a - 1;                                                                          \
      D_NEXT();                                                                                       \
   }
      L_DirectFloatOperator:
         D_BODY_DirectFloatOperator(o->op)
      L_DirectIntOperator:
      {
         const S64 a = gIntStack[intTop - 1];
         const S64 b = gIntStack[intTop - 2];
         intTop--;
         S64 result;
         switch (o->op)
         {
         case Op::ShiftRight:
            result = a >> (b & 63);
            break;
         case Op::ShiftLeft:
            result = S64(U64(a) << (b & 63));
            break;
         case Op::LogicalAnd:
            result = (a && b) ? 1 : 0;
            break;
         case Op::LogicalOr:
            result = (a || b) ? 1 : 0;
            break;
         default:
            result = intArithmetic(o->op, a, b);
            break;
         }
         gIntStack[intTop - 1] = result;
         D_NEXT();
      }
      L_DirectNegate:
         gFloatStack[floatTop - 1] = -gFloatStack[floatTop - 1];
         D_NEXT();
      L_DirectNot:
         gIntStack[intTop - 1] = gIntStack[intTop - 1] == 0 ? 1 : 0;
         D_NEXT();
      L_DirectComplement:
         gIntStack[intTop - 1] = ~gIntStack[intTop - 1];
         D_NEXT();
      L_DirectNotFloat:
      {
         const F64 a = gFloatStack[--floatTop];
         D_PUSH_INT(a == 0.0 ? 1 : 0);
         D_NEXT();
      }
      L_DirectIntToFloat:
      {
         const S64 a = gIntStack[--intTop];
         D_PUSH_FLOAT(F64(a));
         D_NEXT();
      }
      L_DirectFloatToInt:
      {
         const F64 a = gFloatStack[--floatTop];
         D_PUSH_INT(floatToInt(a));
         D_NEXT();
      }
      L_DirectPopInt:
         intTop--;
         D_NEXT();
      L_DirectPopFloat:
         floatTop--;
         D_NEXT();
      L_DirectCompare:
      {
         const bool holds = compareFloats(o->op, gFloatStack[floatTop - 1], gFloatStack[floatTop - 2]);
         floatTop -= 2;
         D_PUSH_INT(holds ? 1 : 0);
         D_NEXT();
      }
      L_DirectCompareJump:
         D_BODY_DirectCompareJump(o->op)
      L_DirectJumpIfNot:
         if (gIntStack[--intTop] == 0)
            o = ops + o->a - 1;
         D_NEXT();
      L_DirectJumpIf:
         if (gIntStack[--intTop] != 0)
            o = ops + o->a - 1;
         D_NEXT();
      L_DirectJumpIfNotFloat:
         if (gFloatStack[--floatTop] == 0.0)
            o = ops + o->a - 1;
         D_NEXT();
      L_DirectJumpIfFloat:
         if (gFloatStack[--floatTop] != 0.0)
            o = ops + o->a - 1;
         D_NEXT();
      L_DirectJump:
         o = ops + o->a - 1;
         D_NEXT();
#define D_FLOAT_ARGUMENT(index, value)                                                                \
   {                                                                                                  \
      DirectArg& arg = gDirectArgs[index];                                                            \
      arg.isNumber = hasExactText(value);                                                             \
      if (arg.isNumber)                                                                               \
         arg.number = value;                                                                          \
      else                                                                                            \
      {                                                                                               \
         formatFloatText(arg.buffer, value);                                      \
         arg.text = arg.buffer;                                                                       \
      }                                                                                               \
   }
      L_DirectArgFloat:
      {
         const F64 value = gFloatStack[--floatTop];
         D_FLOAT_ARGUMENT(o->a, value);
         D_NEXT();
      }
      // The constant is pushed, then the local (each with its own check).
#define D_CONST_LOCAL(value)                                                                          \
   if (floatTop >= ValueStackSize)                                                                    \
      D_FAULT(o->ip, "script value stack overflow");                                                  \
   D_LOCAL(entry, o->a, o->flags & DirectCreate);                                                     \
   if (floatTop + 1 >= ValueStackSize)                                                                \
      D_FAULT(o->ip, "script value stack overflow");                                                  \
   const F64 value = entry ? F64(entry->getFloatValue()) : 0.0
#define D_BODY_DirectConstLocalOperator(op)                                                           \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      gFloatStack[floatTop++] = floatArithmetic(op, local, o->floatValue);                            \
      D_NEXT();                                                                                       \
   }
#define D_BODY_DirectConstLocalArg(op)                                                                \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      const F64 value = floatArithmetic(op, local, o->floatValue);                                    \
      D_FLOAT_ARGUMENT(o->b, value);                                                                  \
      D_NEXT();                                                                                       \
   }
#define D_BODY_DirectConstLocalCompareJump(op)                                                        \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      if (compareFloats(op, local, o->floatValue) == ((o->flags & DirectOnTrue) != 0))                \
         o = ops + o->b - 1;                                                                          \
      D_NEXT();                                                                                       \
   }
      L_DirectConstLocalOperator:
         D_BODY_DirectConstLocalOperator(o->op)
      L_DirectConstLocalArg:
         D_BODY_DirectConstLocalArg(o->op)
      L_DirectConstLocalCompareJump:
         D_BODY_DirectConstLocalCompareJump(o->op)
#define D_OPERATOR_LABEL(family, opname)                                                              \
   L_##family##opname : D_BODY_##family(Op::opname)
      D_OPERATOR_KINDS(D_OPERATOR_LABEL)
#undef D_OPERATOR_LABEL
#undef D_BODY_DirectFloatOperator
#undef D_BODY_DirectCompareJump
#undef D_BODY_DirectConstLocalOperator
#undef D_BODY_DirectConstLocalArg
#undef D_BODY_DirectConstLocalCompareJump
#undef D_CONST_LOCAL
#undef D_FLOAT_ARGUMENT
      L_DirectArgInt:
      {
         const S32 value = S32(U32(gIntStack[--intTop]));
         DirectArg& arg = gDirectArgs[o->a];
         arg.isNumber = hasExactText(value);
         if (arg.isNumber)
            arg.number = F64(value);
         else
         {
            arg.buffer[ScriptStringStack::formatInt(arg.buffer, value)] = 0;
            arg.text = arg.buffer;
         }
         D_NEXT();
      }
      L_DirectCallBegin:
      {
         // Who is called is known before the arguments (they are numbers,
         // locals and texts: nothing that changes it). Anything but a
         // direct callee, and any change of this block's code, is left to
         // the interpreter from here.
         DirectSite& site = body.sites[o->a];
         calleeObject = nullptr;
         if (site.callKind == FunctionCall)
            calleeEntry = site.entry;
         else
         {
            const DirectArgSpec& spec = body.specs[site.firstSpec];
            D_SYNC();
            if (!spec.isLocal && site.objectStamp == U64(Sim::tableChangeCount()) + 1)
               calleeObject = site.object;
            else
            {
               DirectArg receiver;
               if (spec.isLocal)
               {
                  D_LOCAL(entry, spec.local, spec.flags & DirectCreate);
                  localArgument(entry, receiver);
               }
               else
               {
                  receiver.isNumber = false;
                  receiver.text = spec.text;
               }
               calleeObject = lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2],
                                               argumentText(receiver));
               // A constant text names the same object while no id or name
               // table changes.
               if (!spec.isLocal)
               {
                  site.objectStamp = U64(Sim::tableChangeCount()) + 1;
                  site.object = calleeObject;
               }
            }
            Namespace* objectNs = calleeObject ? calleeObject->getNamespace() : nullptr;
            if (objectNs && objectNs == site.lookupNs && site.lookupStamp == U64(Namespace::cacheSequence()) + 1)
               calleeEntry = site.lookupEntry;
            else
            {
               calleeEntry = objectNs ? objectNs->lookupEntry(site.functionName) : nullptr;
               site.lookupNs = objectNs;
               site.lookupStamp = U64(Namespace::cacheSequence()) + 1;
               site.lookupEntry = calleeEntry;
            }
         }
         callee = nullptr;
         if (calleeEntry && form == mPrepared)
         {
            // The callee's direct body as found last, while its entry still
            // holds the same code (a native entry holds none) and that block
            // the same prepared form (serials are never reused).
            CodeBlock* const code = calleeEntry->mCode;
            if (calleeEntry == site.lastEntry && code == site.lastCode &&
                calleeEntry->mFunctionOffset == site.lastOffset && code->mPrepared &&
                code->mPrepared->serial == site.lastForm && smFastPaths && !gEvalState.traceOn &&
                !smDebugHooks.pushStackFrame)
               callee = site.lastBody;
            else if ((callee = directCallee(calleeEntry)) != nullptr)
            {
               site.lastEntry = calleeEntry;
               site.lastCode = code;
               site.lastOffset = calleeEntry->mFunctionOffset;
               site.lastForm = code->mPrepared->serial;
               site.lastBody = callee;
            }
         }
         if (!callee)
         {
            resumeIp = o->ip;
            goto resume;
         }
         D_NEXT();
      }
      L_DirectInvoke:
      {
         DirectSite& site = body.sites[o->a];
         for (U32 i = 0; site.textArgs && i < site.argc; i++)
         {
            const DirectArgSpec& spec = body.specs[site.firstSpec + i];
            if (spec.isLocal)
            {
               D_LOCAL(entry, spec.local, spec.flags & DirectCreate);
               localArgument(entry, gDirectArgs[i]);
            }
            else if (spec.text)
            {
               gDirectArgs[i].isNumber = false;
               gDirectArgs[i].text = spec.text;
            }
         }
         activation.callIp = site.callIp;
         if (activation.frame)
         {
            activation.frame->code = this;
            activation.frame->ip = site.callIp;
         }
         SimObject* const savedThis = gEvalState.thisObject;
         const SimId savedThisId = savedThis ? savedThis->getId() : 0;
         const U32 removalsBefore = savedThisId ? Sim::removalCount() : 0;
         if (calleeObject)
            gEvalState.thisObject = calleeObject;
         D_SYNC();
         DirectCall inner = {site.functionName, calleeEntry->mNamespace, calleeEntry->mPackage, site.argc,
                             gDirectArgs, false, false, 0.0};
         calleeEntry->mCode->runDirect(*callee, inner);
         intTop = gIntTop;
         floatTop = gFloatTop;
         gEvalState.thisObject =
            savedThisId && Sim::removalCount() != removalsBefore && Sim::findObject(savedThisId) != savedThis
               ? nullptr
               : savedThis;
         if (gAbort)
            goto unwind;
         // Entries found stay valid while the frame loses none (a
         // debugger may delete some while a callee runs in the interpreter).
         if (activation.frame && (activation.frame->hash ? activation.frame->hash->stamp : 0) != activation.frameStamp)
         {
            activation.frameStamp = activation.frame->hash ? activation.frame->hash->stamp : 0;
            for (U32 i = 0; i < localCount; i++)
               slots[i] = nullptr;
         }
         if (form != mPrepared)
         {
            // This block's code changed meanwhile (a breakpoint): the
            // interpreter takes the result from here.
            if (inner.isNumber)
               setIntText(S32(inner.number));
            resumeIp = site.afterIp;
            goto resume;
         }
         switch (site.take)
         {
         case TakeFloat:
         {
            const F64 value = inner.isNumber ? inner.number : textToFloat(gStringStack.getStringValue());
            if (floatTop >= ValueStackSize)
               D_FAULT(site.callIp, "script value stack overflow");
            gFloatStack[floatTop++] = value;
            break;
         }
         case TakeInt:
         {
            const S64 value = inner.isNumber ? S64(U32(S32(inner.number)))
                                             : S64(textToWord(gStringStack.getStringValue()));
            if (intTop >= ValueStackSize)
               D_FAULT(site.callIp, "script value stack overflow");
            gIntStack[intTop++] = value;
            break;
         }
         case TakeNone:
            break;
         case TakeStore:
         {
            D_LOCAL(entry, site.local, true);
            if (inner.isNumber && entry->kind < 0)
               entry->setNumberKeepingBuffer(F32(inner.number));
            else
            {
               if (inner.isNumber)
                  setIntText(S32(inner.number));
               entry->setStringValue(gStringStack.getStringValue());
            }
            break;
         }
         case TakeReturn:
            call.isNumber = inner.isNumber;
            call.number = inner.number;
            goto finish;
         }
         D_NEXT();
      }
      L_DirectReturnFloat:
      {
         const F64 value = gFloatStack[--floatTop];
         if (hasExactText(value))
         {
            call.isNumber = true;
            call.number = value;
         }
         else
            setFloatText(value);
         goto finish;
      }
      L_DirectReturnInt:
      {
         const S32 value = S32(U32(gIntStack[--intTop]));
         if (hasExactText(value))
         {
            call.isNumber = true;
            call.number = F64(value);
         }
         else
            setIntText(value);
         goto finish;
      }
      L_DirectReturnLocal:
      {
         // What localArgument gives, written straight into the current
         // string (kept apart: the base case of a recursion returns here).
         D_LOCAL(entry, o->a, o->flags & DirectCreate);
         if (!entry)
            gStringStack.setStringValue("");
         else if (entry->kind == VariableEntry::KindString)
            gStringStack.setStringValueN(entry->sval, entry->length);
         else if (entry->kind == VariableEntry::KindInt)
         {
            const S32 value = S32(entry->ival);
            if (hasExactText(value))
            {
               call.isNumber = true;
               call.number = F64(value);
            }
            else
               setIntText(value);
         }
         else if (entry->kind == VariableEntry::KindFloat)
         {
            const F64 value = F64(entry->fval);
            if (hasExactText(value))
            {
               call.isNumber = true;
               call.number = value;
            }
            else
               setFloatText(value);
         }
         else
            gStringStack.setStringValue(entry->getStringValue());
         goto finish;
      }
      L_DirectReturnText:
         gStringStack.setStringValue(o->text);
         goto finish;
   }
#undef D_NEXT

resume:
   // The interpreter runs the rest of the body in this frame.
   D_SYNC();
   activation.callIp = resumeIp;
   makeDirectFrames(&activation);
   resumeBody(resumeIp, call.functionName, call.ns, call.packageName);
   intTop = gIntTop;
   floatTop = gFloatTop;
   call.isNumber = false;
   if (gAbort)
      goto unwind;
   goto done;

finish:
   // A number result is written as its text where something reads it.
   if (call.isNumber && (call.forInterpreter || gEvalState.traceOn))
   {
      setIntText(S32(call.number));
      if (!gEvalState.traceOn)
         recordNumberResult(call.number);
      if (call.forInterpreter)
         call.isNumber = false;
   }
   goto done;

unwind:
   if (intTop > entryIntTop)
      intTop = entryIntTop;
   if (floatTop > entryFloatTop)
      floatTop = entryFloatTop;
   gStringStack.setStringValue("");
   call.isNumber = false;

done:
#undef D_SYNC
#undef D_FAULT
#undef D_LOCAL
#undef D_PUSH_FLOAT
#undef D_PUSH_INT
   gIntTop = intTop;
   gFloatTop = floatTop;
   if (smDebugHooks.popStackFrame)
      smDebugHooks.popStackFrame();
   gDirectTop = activation.below;
   if (activation.frame)
      gEvalState.popFrame();
   else
      for (U32 i = 0; i < localCount; i++)
         VariableEntry::destroy(slots[i]);
   if (gEvalState.traceOn)
      printTrace(false, call.packageName, call.ns, call.functionName, 0, nullptr, gStringStack.getStringValue());

   smCurrentCodeBlock = savedBlock;
   if (savedBlock != this && savedBlock && savedBlock->name)
   {
      writeGlobal(gConFileVar, savedBlock->name);
      writeGlobal(gConRootVar, savedBlock->modPath);
   }
   gCallDepth--;
   if (gCallDepth == 0)
      gAbort = false;
   if (--mDirectRunning == 0 && mRetiredForms)
      freeRetiredForms();
   decRefCount();
}

#undef D_OPERATOR_KINDS
#undef V_FLOAT_ARITHMETIC
#undef V_COMPARISONS

bool CodeBlock::smFastPaths = true;

void CodeBlock::stopExecution(const char* why)
{
   if (!gCallDepth || gAbort)
      return;
   Con::error("CodeBlock::interpret - %s; script stopped.", why);
   gAbort = true;
}

CodeBlock::InterpreterCache::~InterpreterCache()
{
   V_FREE(slots);
}

const char* CodeBlock::interpret(U32 ip, InternedString functionName, Namespace* thisNamespace, U32 argc,
                                 const char** argv, bool noCalls, InternedString packageName, S32 setFrame)
{
   // The arguments of a call from script code: number arguments may be
   // taken as numbers (not while tracing, which prints their texts first).
   const bool numberArgs = gNumberArgs && !gEvalState.traceOn;
   gNumberArgs = false;
   // Resuming a direct body: its frame, binding and call count are done.
   const bool resume = gResumeBody;
   gResumeBody = false;
   if (!resume && gCallDepth >= MaxCallDepth)
   {
      if (!gAbort)
         Con::error("CodeBlock::interpret - more than %d nested script calls (calling %s); script stopped.",
                    S32(MaxCallDepth), functionName ? functionName : (name ? name : "<input>"));
      gAbort = true;
      gStringStack.setStringValue("");
      return gStringStack.getStringValue();
   }
   if (!argv)
   {
      // Top-level code runs once: its tables are freed when it ends.
      if (mTopLevelRan)
      {
         gStringStack.setStringValue("");
         return gStringStack.getStringValue();
      }
      mTopLevelRan = true;
   }

   if (!resume)
      gCallDepth++;
   gExecutionSerial++;
   incRefCount();
   gStringStack.resetFunctionOffset();

   // What this execution must leave as it found it.
   const U32 entryIntTop = gIntTop;
   const U32 entryFloatTop = gFloatTop;
   // The tops of the value stacks live in registers while this execution
   // runs; the shared ones are brought up to date (V_SYNC) before anything
   // that may run script code of its own, and at the end.
   U32 intTop = gIntTop;
   U32 floatTop = gFloatTop;
   const U32 entryStringFrames = gStringStack.frameCount();
   const U32 entryStringSaves = gStringStack.savedCount();

   const CodeWord* const codeWords = code;
   // Function bodies run many times: their variable look-ups are cached per
   // instruction. Top-level code runs once and looks up directly.
   VarCacheSlot* varCache = nullptr;
   if (argv)
   {
      if (mInterpreterCache.count != codeSize || !mInterpreterCache.slots)
      {
         V_FREE(mInterpreterCache.slots);
         mInterpreterCache.slots = V_ALLOC(sizeof(VarCacheSlot) * (codeSize ? codeSize : 1));
         memFill(mInterpreterCache.slots, 0, sizeof(VarCacheSlot) * (codeSize ? codeSize : 1));
         mInterpreterCache.count = codeSize;
      }
      varCache = static_cast<VarCacheSlot*>(mInterpreterCache.slots);
   }
   const char* curStrings;
   const F64* curFloats;
   bool pushedFrame = false;

   if (resume)
   {
      curStrings = functionStrings;
      curFloats = functionFloats;
   }
   else if (argv)
   {
      U32 paramCount = U32(codeWords[ip + 5]);
      U32 n = argc > 0 ? argc - 1 : 0;
      if (n > paramCount)
         n = paramCount;

      if (gEvalState.traceOn)
         printTrace(true, packageName, thisNamespace, functionName, n, argv + 1, nullptr);

      gEvalState.pushFrame(functionName, thisNamespace);
      pushedFrame = true;
      VariableTable* frame = gEvalState.topFrame();
      for (U32 i = 0; i < n; i++)
      {
         InternedString var = wordIdent(codeWords[ip + 6 + i]);
         if (var[0] == '$')
         {
            if (numberArgs)
               gStringStack.writeArgumentText(i + 1);
            gEvalState.globalVars.add(var)->setStringValue(argv[i + 1]);
            continue;
         }
         VariableEntry* entry = frame->addParameter(var);
         F64 number;
         if (numberArgs && gStringStack.argumentNumber(i + 1, &number))
            entry->setNumberKeepingBuffer(F32(number));
         else
            entry->setStringValue(argv[i + 1]);
      }
      ip = ip + 6 + paramCount;
      curStrings = functionStrings;
      curFloats = functionFloats;
   }
   else
   {
      curStrings = globalStrings;
      curFloats = globalFloats;
      if (setFrame < 0)
      {
         gEvalState.pushFrame(nullptr, nullptr);
         pushedFrame = true;
      }
      else if (gEvalState.getFrameCount() > 0)
      {
         gEvalState.pushFrameRef(S32(gEvalState.getFrameCount()) - 1 - setFrame);
         pushedFrame = true;
      }
   }

   if (smDebugHooks.pushStackFrame && setFrame < 0 && !resume)
      smDebugHooks.pushStackFrame();

   CodeBlock* const savedBlock = smCurrentCodeBlock;
   smCurrentCodeBlock = this;
   if (savedBlock != this && name)
   {
      writeGlobal(gConFileVar, name);
      writeGlobal(gConRootVar, modPath);
   }

   SimObject* curObject = nullptr;
   InternedString curField = nullptr;
   SimObject* newObject = nullptr;
   // Id of the object being created once it is registered (a datablock
   // declared again, or after AddObject), else 0: script code run meanwhile
   // may delete a registered object, and its id tells whether it is gone.
   SimId newObjectId = 0;
   U32 failIp = 0;
   const U32 creationBase = gCreations.size();

   VariableEntry*& curVar = gEvalState.currentVariable;
   // The ip of a SaveVariableString that may store the number result of the
   // script call two words before it (see NumberResult).
   U32 numberSaveIp = ~0u;
   // With the fast paths, the loops of function bodies run their numeric
   // work through the prepared form.
   const bool usePrepared = smFastPaths && varCache;

   // The object being created, or null when it was registered and has been
   // deleted since.
   auto liveNewObject = [&]() -> SimObject* {
      if (newObject && newObjectId && Sim::findObject(newObjectId) != newObject)
         newObject = nullptr;
      return newObject;
   };

#define V_SYNC() (gIntTop = intTop, gFloatTop = floatTop)
#define V_FAULT(what)                                                                                 \
   do                                                                                                 \
   {                                                                                                  \
      V_SYNC();                                                                                       \
      Con::error("%s: %s; script stopped.", fileLine(opIp), what);                                    \
      gAbort = true;                                                                                  \
      goto unwind;                                                                                    \
   } while (0)
#define V_NEED_INTS(n)                                                                                \
   if (intTop < (n))                                                                                  \
   V_FAULT("script value stack underflow")
#define V_NEED_FLOATS(n)                                                                              \
   if (floatTop < (n))                                                                                \
   V_FAULT("script value stack underflow")
#define V_PUSH_INT(v)                                                                                 \
   do                                                                                                 \
   {                                                                                                  \
      if (intTop >= ValueStackSize)                                                                   \
         V_FAULT("script value stack overflow");                                                      \
      gIntStack[intTop++] = (v);                                                                      \
   } while (0)
#define V_PUSH_FLOAT(v)                                                                               \
   do                                                                                                 \
   {                                                                                                  \
      if (floatTop >= ValueStackSize)                                                                 \
         V_FAULT("script value stack overflow");                                                      \
      gFloatStack[floatTop++] = (v);                                                                  \
   } while (0)

   // The text of a number (made by makeText): with hasExactText (its
   // "%d" text), an argument is pushed as its number (the text is written
   // when read), a result recorded with it.
#define V_NUMBER_TEXT(value, exact, makeText)                                                         \
   do                                                                                                 \
   {                                                                                                  \
      if (exact)                                                                                      \
      {                                                                                               \
         if (codeWords[ip] == Op::PushString)                                                         \
         {                                                                                            \
            ip++;                                                                                     \
            gStringStack.pushNumber(value);                                                           \
            break;                                                                                    \
         }                                                                                            \
         setIntText(S32(value));                                                                      \
         if (codeWords[ip] == Op::Return)                                                             \
         {                                                                                            \
            if (!gEvalState.traceOn)                                                                  \
               recordNumberResult(value);                                                             \
            goto done;                                                                                \
         }                                                                                            \
         break;                                                                                       \
      }                                                                                               \
      makeText;                                                                                       \
   } while (0)

   // A jump back (a loop) goes on in the prepared form when a run starts
   // where it leads.
#define V_JUMP(target)                                                                                \
   do                                                                                                 \
   {                                                                                                  \
      ip = (target);                                                                                  \
      if (usePrepared && ip <= opIp && (!mPrepared || mPrepared->runAt[ip] != PreparedForm::NoRun))   \
      {                                                                                               \
         U32 preparedNext;                                                                            \
         V_SYNC();                                                                                    \
         if (runPrepared(ip, varCache, &preparedNext))                                                \
         {                                                                                            \
            intTop = gIntTop;                                                                         \
            floatTop = gFloatTop;                                                                     \
            ip = preparedNext;                                                                        \
         }                                                                                            \
      }                                                                                               \
   } while (0)

   // The fast paths run the instructions that follow a variable load as
   // their own cases would, when the code words show them (a breakpoint
   // written over one of them ends the run: it is dispatched on its own):
   // an arithmetic operator, then a store into the selected variable and
   // the drop of its value.
#define V_FUSED_SAVE_FLOAT()                                                                          \
   do                                                                                                 \
   {                                                                                                  \
      if (curVar)                                                                                     \
         curVar->setFloatValue(F32(gFloatStack[floatTop - 1]));                                       \
      if (codeWords[ip] == Op::FloatToNone)                                                           \
      {                                                                                               \
         ip++;                                                                                        \
         floatTop--;                                                                                  \
      }                                                                                               \
   } while (0)
#define V_FUSED_SAVE_INT()                                                                            \
   do                                                                                                 \
   {                                                                                                  \
      if (curVar)                                                                                     \
         curVar->setIntValue(U32(gIntStack[intTop - 1]));                                             \
      if (codeWords[ip] == Op::IntToNone)                                                             \
      {                                                                                               \
         ip++;                                                                                        \
         intTop--;                                                                                    \
      }                                                                                               \
   } while (0)
#define V_FUSED_FLOAT_TAIL()                                                                          \
   do                                                                                                 \
   {                                                                                                  \
      if (smFastPaths && floatTop >= 2 && isFloatArithmetic(codeWords[ip]))                           \
      {                                                                                               \
         F64 fusedA = gFloatStack[floatTop - 1];                                                      \
         F64 fusedB = gFloatStack[floatTop - 2];                                                      \
         floatTop--;                                                                                  \
         gFloatStack[floatTop - 1] = floatArithmetic(codeWords[ip++], fusedA, fusedB);                \
         if (codeWords[ip] == Op::SaveVariableFloat)                                                  \
         {                                                                                            \
            ip++;                                                                                     \
            V_FUSED_SAVE_FLOAT();                                                                     \
         }                                                                                            \
      }                                                                                               \
   } while (0)
#define V_FUSED_INT_TAIL()                                                                            \
   do                                                                                                 \
   {                                                                                                  \
      if (smFastPaths && intTop >= 2 && isIntArithmetic(codeWords[ip]))                               \
      {                                                                                               \
         S64 fusedA = gIntStack[intTop - 1];                                                          \
         S64 fusedB = gIntStack[intTop - 2];                                                          \
         intTop--;                                                                                    \
         gIntStack[intTop - 1] = intArithmetic(codeWords[ip++], fusedA, fusedB);                      \
         if (codeWords[ip] == Op::SaveVariableInt)                                                    \
         {                                                                                            \
            ip++;                                                                                     \
            V_FUSED_SAVE_INT();                                                                       \
         }                                                                                            \
      }                                                                                               \
   } while (0)

   for (;;)
   {
      const U32 opIp = ip;
      U32 op = U32(codeWords[ip++]);
   dispatch:
      switch (op)
      {
      [[unlikely]] case Op::DeclareFunction:
         V_SYNC();
         if (!noCalls)
         {
            InternedString fnName = wordIdent(codeWords[ip]);
            InternedString nsName = wordIdent(codeWords[ip + 1]);
            InternedString pkgName = wordIdent(codeWords[ip + 2]);
            bool hasBody = codeWords[ip + 3] != 0;
            Con::unlinkAllPackages();
            Namespace* ns = Namespace::obtain(nsName, pkgName);
            ns->addScriptFunction(fnName, this, hasBody ? ip : 0);
            Con::relinkAllPackages();
         }
         ip = U32(codeWords[ip + 4]);
         break;

      [[unlikely]] case Op::CreateObject:
      {
         V_SYNC();
         InternedString parentName = wordIdent(codeWords[ip]);
         bool isDatablock = codeWords[ip + 1] != 0;
         U32 objectFailIp = U32(codeWords[ip + 2]);
         ip += 3;

         S32 objArgc;
         const char** objArgv;
         gStringStack.takeArgs(nullptr, &objArgc, &objArgv);
         gStringStack.writeArgumentTexts();
         if (noCalls)
         {
            ip = objectFailIp;
            break;
         }
         gCreations.push_back({newObject, newObjectId, failIp});
         failIp = objectFailIp;
         newObject = nullptr;
         newObjectId = 0;

         const char* className = objArgc > 1 ? objArgv[1] : "";
         const char* objectName = objArgc > 2 ? objArgv[2] : "";
         bool failed = false;

         if (isDatablock && objectName[0] && Sim::getDataBlockGroup())
         {
            InternedString interned = gStringTable->find(objectName);
            SimObject* existing = interned ? Sim::getDataBlockGroup()->findMember(interned) : nullptr;
            if (existing)
            {
               if (strCompareNoCase(existing->getClassName(), className) != 0)
               {
                  Con::error("Cannot re-declare data block %s with a different class.", objectName);
                  failed = true;
               }
               else
               {
                  newObject = existing;
                  newObjectId = existing->getId();
               }
            }
         }

         if (!failed && !newObject)
         {
            ConsoleObject* created = AbstractClassRep::instantiate(className);
            if (!created)
            {
               Con::error("%s: Unable to instantiate non-conobject class %s.", fileLine(opIp), className);
               failed = true;
            }
            else if (isDatablock && !dynamic_cast<SimDataBlock*>(created))
            {
               Con::error("%s: Unable to instantiate non-datablock class %s.", fileLine(opIp), className);
               delete created;
               failed = true;
            }
            else if (!dynamic_cast<SimObject*>(created))
            {
               Con::error("%s: Unable to instantiate non-SimObject class %s.", fileLine(opIp), className);
               delete created;
               failed = true;
            }
            else
            {
               SimObject* object = static_cast<SimObject*>(created);
               if (isDatablock)
                  static_cast<SimDataBlock*>(object)->assignId();
               if (parentName && parentName[0])
               {
                  SimObject* parent = Sim::lookupObject(parentName);
                  if (parent)
                     object->copyFieldsFrom(parent);
                  else
                     Con::error("%s: Unable to find parent object %s for %s.", fileLine(opIp), parentName,
                                className);
               }
               if (objectName[0])
                  object->rename(objectName);
               if (!object->acceptArguments(objArgc > 3 ? objArgc - 3 : 0, objArgv + (objArgc > 3 ? 3 : objArgc)))
               {
                  delete object;
                  failed = true;
               }
               else
               {
                  if (!isDatablock)
                  {
                     object->setModStaticFields(true);
                     object->setModDynamicFields(true);
                  }
                  newObject = object;
               }
            }
         }

         if (failed)
         {
            newObject = gCreations.last().object;
            newObjectId = gCreations.last().id;
            failIp = gCreations.last().failIp;
            gCreations.decrement();
            ip = objectFailIp;
         }
         if (gAbort)
            goto unwind;
         break;
      }

      [[unlikely]] case Op::AddObject:
      {
         V_SYNC();
         bool placeAtRoot = codeWords[ip++] != 0;
         if (gCreations.size() <= creationBase)
            V_FAULT("object added without one being created");
         // The id goes onto (or replaces) the top of the integer stack; the
         // stack is checked before the object is registered, so a faulty
         // script never leaves a registered object outside every group.
         if (placeAtRoot ? intTop < 1 : intTop < 1 || intTop >= ValueStackSize)
            V_FAULT(intTop < 1 ? "script value stack underflow" : "script value stack overflow");
         SimObject* object = liveNewObject();

         bool failed = false;
         SimId id = 0;
         if (!object)
            failed = true;   // deleted while its fields were set
         else if (!object->isProperlyAdded() && !object->addToSim())
         {
            Con::warn("%s: Register object failed for object %s of class %s.", fileLine(opIp),
                      object->getName() ? object->getName() : "", object->getClassName());
            delete object;
            failed = true;
         }
         else if (SimDataBlock* datablock = dynamic_cast<SimDataBlock*>(object))
         {
            char errorText[SimDataBlock::PreloadErrorSize];
            errorText[0] = 0;
            if (!datablock->preload(true, errorText, sizeof(errorText)))
            {
               Con::error("%s: preload failed for %s: %s.", fileLine(opIp),
                          object->getName() ? object->getName() : "", errorText);
               datablock->dispose();
               failed = true;
            }
         }
         if (!failed)
         {
            id = object->getId();
            newObjectId = id;
         }
         if (failed)
         {
            U32 target = failIp;
            newObject = gCreations.last().object;
            newObjectId = gCreations.last().id;
            failIp = gCreations.last().failIp;
            gCreations.decrement();
            ip = target;
            if (gAbort)
               goto unwind;
            break;
         }

         if (placeAtRoot)
         {
            if (!object->getGroup())
            {
               SimGroup* group = nullptr;
               const char* instantGroup = Con::readVariable("instantGroup");
               if (instantGroup && instantGroup[0])
                  group = dynamic_cast<SimGroup*>(Sim::lookupObject(instantGroup));
               if (!group)
                  group = Sim::getRootGroup();
               if (group)
                  group->addObject(object);
            }
            V_NEED_INTS(1);
            gIntStack[intTop - 1] = S64(id);
         }
         else
         {
            V_NEED_INTS(1);
            SimObject* parent = Sim::findObject(SimId(U32(gIntStack[intTop - 1])));
            if (SimGroup* group = dynamic_cast<SimGroup*>(parent))
               group->addObject(object);
            else
            {
               if (SimSet* set = dynamic_cast<SimSet*>(parent))
                  set->addObject(object);
               if (Sim::getRootGroup())
                  Sim::getRootGroup()->addObject(object);
            }
            V_PUSH_INT(S64(id));
         }
         // Registering ran script code (onAdd), which may have deleted the
         // selected object.
         curObject = nullptr;
         if (gAbort)
            goto unwind;
         break;
      }

      [[unlikely]] case Op::EndObject:
      {
         bool keepId = codeWords[ip++] != 0;
         if (!keepId)
         {
            V_NEED_INTS(1);
            intTop--;
         }
         if (gCreations.size() > creationBase)
         {
            // An object ended without having been added is freed (and is
            // no longer the selected object).
            if (newObject && !newObjectId && !newObject->isProperlyAdded())
            {
               if (curObject == newObject)
                  curObject = nullptr;
               delete newObject;
            }
            newObject = gCreations.last().object;
            newObjectId = gCreations.last().id;
            failIp = gCreations.last().failIp;
            gCreations.decrement();
         }
         break;
      }

      case Op::JumpIfNotFloat:
         V_NEED_FLOATS(1);
         if (gFloatStack[--floatTop] == 0.0)
            V_JUMP(U32(codeWords[ip]));
         else
            ip++;
         break;
      case Op::JumpIfNot:
         V_NEED_INTS(1);
         if (gIntStack[--intTop] == 0)
            V_JUMP(U32(codeWords[ip]));
         else
            ip++;
         break;
      case Op::JumpIfFloat:
         V_NEED_FLOATS(1);
         if (gFloatStack[--floatTop] != 0.0)
            V_JUMP(U32(codeWords[ip]));
         else
            ip++;
         break;
      case Op::JumpIf:
         V_NEED_INTS(1);
         if (gIntStack[--intTop] != 0)
            V_JUMP(U32(codeWords[ip]));
         else
            ip++;
         break;
      [[unlikely]] case Op::JumpIfNotKeep:
         V_NEED_INTS(1);
         if (gIntStack[intTop - 1] == 0)
            ip = U32(codeWords[ip]);
         else
         {
            intTop--;
            ip++;
         }
         break;
      [[unlikely]] case Op::JumpIfKeep:
         V_NEED_INTS(1);
         if (gIntStack[intTop - 1] != 0)
            ip = U32(codeWords[ip]);
         else
         {
            intTop--;
            ip++;
         }
         break;
      case Op::Jump:
         V_JUMP(U32(codeWords[ip]));
         break;

      case Op::Return:
         goto done;

      // ---- comparisons and arithmetic: a is the top, b the entry below
#define V_FLOAT_COMPARE(cmp)                                                                          \
   {                                                                                                  \
      V_NEED_FLOATS(2);                                                                               \
      F64 a = gFloatStack[floatTop - 1];                                                              \
      F64 b = gFloatStack[floatTop - 2];                                                              \
      floatTop -= 2;                                                                                  \
      bool holds = a cmp b;                                                                           \
      /* A loop or if test jumps on the result next: done here. */                                    \
      if (codeWords[ip] == Op::JumpIfNot)                                                             \
      {                                                                                               \
         if (holds)                                                                                   \
            ip += 2;                                                                                  \
         else                                                                                         \
            V_JUMP(U32(codeWords[ip + 1]));                                                           \
      }                                                                                               \
      else if (codeWords[ip] == Op::JumpIf)                                                           \
      {                                                                                               \
         if (holds)                                                                                   \
            V_JUMP(U32(codeWords[ip + 1]));                                                           \
         else                                                                                         \
            ip += 2;                                                                                  \
      }                                                                                               \
      else                                                                                            \
         V_PUSH_INT(holds ? 1 : 0);                                                                   \
      break;                                                                                          \
   }
      case Op::CmpEqual:
         V_FLOAT_COMPARE(==)
      case Op::CmpGreater:
         V_FLOAT_COMPARE(>)
      case Op::CmpGreaterOrEqual:
         V_FLOAT_COMPARE(>=)
      case Op::CmpLess:
         V_FLOAT_COMPARE(<)
      case Op::CmpLessOrEqual:
         V_FLOAT_COMPARE(<=)
      case Op::CmpNotEqual:
         V_FLOAT_COMPARE(!=)
#undef V_FLOAT_COMPARE

#define V_INT_BINARY(expr)                                                                            \
   {                                                                                                  \
      V_NEED_INTS(2);                                                                                 \
      S64 a = gIntStack[intTop - 1];                                                                  \
      S64 b = gIntStack[intTop - 2];                                                                  \
      intTop--;                                                                                       \
      gIntStack[intTop - 1] = (expr);                                                                 \
      break;                                                                                          \
   }
      case Op::Xor:
         V_INT_BINARY(a ^ b)
      case Op::Modulo:
         // 32-bit division when both fit (the same remainder, much cheaper).
         V_INT_BINARY((b == 0 || b == -1) ? 0
                      : (a == S64(S32(a)) && b == S64(S32(b))) ? S64(S32(a) % S32(b))
                                                               : a % b)
      case Op::BitAnd:
         V_INT_BINARY(a & b)
      case Op::BitOr:
         V_INT_BINARY(a | b)
      [[unlikely]] case Op::ShiftRight:
         V_INT_BINARY(a >> (b & 63))
      [[unlikely]] case Op::ShiftLeft:
         V_INT_BINARY(S64(U64(a) << (b & 63)))
      [[unlikely]] case Op::LogicalAnd:
         V_INT_BINARY((a && b) ? 1 : 0)
      [[unlikely]] case Op::LogicalOr:
         V_INT_BINARY((a || b) ? 1 : 0)
#undef V_INT_BINARY

      case Op::Not:
         V_NEED_INTS(1);
         gIntStack[intTop - 1] = gIntStack[intTop - 1] == 0 ? 1 : 0;
         break;
      [[unlikely]] case Op::NotFloat:
      {
         V_NEED_FLOATS(1);
         F64 a = gFloatStack[--floatTop];
         V_PUSH_INT(a == 0.0 ? 1 : 0);
         break;
      }
      [[unlikely]] case Op::Complement:
         V_NEED_INTS(1);
         gIntStack[intTop - 1] = ~gIntStack[intTop - 1];
         break;

#define V_FLOAT_BINARY(op)                                                                            \
   {                                                                                                  \
      V_NEED_FLOATS(2);                                                                               \
      F64 a = gFloatStack[floatTop - 1];                                                              \
      F64 b = gFloatStack[floatTop - 2];                                                              \
      floatTop--;                                                                                     \
      gFloatStack[floatTop - 1] = a op b;                                                             \
      break;                                                                                          \
   }
      case Op::Add:
         V_FLOAT_BINARY(+)
      case Op::Subtract:
         V_FLOAT_BINARY(-)
      case Op::Multiply:
         V_FLOAT_BINARY(*)
      case Op::Divide:
         V_FLOAT_BINARY(/)
#undef V_FLOAT_BINARY
      case Op::Negate:
         V_NEED_FLOATS(1);
         gFloatStack[floatTop - 1] = -gFloatStack[floatTop - 1];
         break;

      // ---- variables
      case Op::SelectVariable:
      case Op::SelectArrayVariable:
      {
         InternedString var;
         VarCacheSlot* slot = nullptr;
         if (op == Op::SelectVariable)
         {
            var = wordIdent(codeWords[ip++]);
            slot = varCache ? varCache + opIp : nullptr;
         }
         else
            var = gStringStack.getInternedValue();
         VariableTable* table = var[0] == '$' ? &gEvalState.globalVars : gEvalState.topFrame();
         curVar = table ? lookupVariable(slot, table, var, false) : nullptr;
         if (!curVar && gConWarnUndefinedVariables)
         {
            V_SYNC();
            Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s", var);
         }
         // A numeric load almost always follows: done here, saving a dispatch.
         if (codeWords[ip] == Op::LoadVariableFloat)
         {
            ip++;
            V_PUSH_FLOAT(curVar ? F64(curVar->getFloatValue()) : 0.0);
            V_FUSED_FLOAT_TAIL();
         }
         else if (codeWords[ip] == Op::LoadVariableInt)
         {
            ip++;
            V_PUSH_INT(curVar ? S64(S32(curVar->getIntValue())) : 0);
            V_FUSED_INT_TAIL();
         }
         break;
      }
      case Op::SelectVariableCreate:
      case Op::SelectArrayVariableCreate:
      {
         InternedString var;
         VarCacheSlot* slot = nullptr;
         if (op == Op::SelectVariableCreate)
         {
            var = wordIdent(codeWords[ip++]);
            slot = varCache ? varCache + opIp : nullptr;
         }
         else
            var = gStringStack.getInternedValue();
         VariableTable* table = var[0] == '$' ? &gEvalState.globalVars : gEvalState.topFrame();
         if (table)
            curVar = lookupVariable(slot, table, var, true);
         else
         {
            curVar = nullptr;
            V_SYNC();
            Con::warnOfType(ConsoleTypeScript, "Accessing local variable in global scope... failed: %s", var);
         }
         // The compound assignments load right after selecting.
         if (codeWords[ip] == Op::LoadVariableFloat)
         {
            ip++;
            V_PUSH_FLOAT(curVar ? F64(curVar->getFloatValue()) : 0.0);
            V_FUSED_FLOAT_TAIL();
         }
         else if (codeWords[ip] == Op::LoadVariableInt)
         {
            ip++;
            V_PUSH_INT(curVar ? S64(S32(curVar->getIntValue())) : 0);
            V_FUSED_INT_TAIL();
         }
         else if (smFastPaths && codeWords[ip] == Op::SaveVariableFloat && floatTop >= 1)
         {
            // A plain assignment stores right after selecting.
            ip++;
            V_FUSED_SAVE_FLOAT();
         }
         else if (smFastPaths && codeWords[ip] == Op::SaveVariableInt && intTop >= 1)
         {
            ip++;
            V_FUSED_SAVE_INT();
         }
         break;
      }
      case Op::LoadVariableInt:
         V_PUSH_INT(curVar ? S64(S32(curVar->getIntValue())) : 0);
         break;
      case Op::LoadVariableFloat:
         V_PUSH_FLOAT(curVar ? F64(curVar->getFloatValue()) : 0.0);
         break;
      case Op::LoadVariableString:
         if (curVar && curVar->kind == VariableEntry::KindString)
            gStringStack.setStringValueN(curVar->sval, curVar->length);
         // The text of a number variable ("%d", or "%g" of the single-
         // precision value, as the console types write them) is made here.
         else if (smFastPaths && curVar && curVar->kind == VariableEntry::KindInt)
         {
            const S32 value = S32(curVar->ival);
            V_NUMBER_TEXT(F64(value), hasExactText(value), setIntText(value));
         }
         else if (smFastPaths && curVar && curVar->kind == VariableEntry::KindFloat)
         {
            const F64 value = F64(curVar->fval);
            V_NUMBER_TEXT(value, hasExactText(value), setFloatText(value));
         }
         else
            gStringStack.setStringValue(curVar ? curVar->getStringValue() : "");
         break;
      case Op::SaveVariableInt:
         V_NEED_INTS(1);
         if (curVar)
            curVar->setIntValue(U32(gIntStack[intTop - 1]));
         // An assignment statement drops its value next: done here.
         if (codeWords[ip] == Op::IntToNone)
         {
            ip++;
            intTop--;
         }
         break;
      case Op::SaveVariableFloat:
         V_NEED_FLOATS(1);
         if (curVar)
            curVar->setFloatValue(F32(gFloatStack[floatTop - 1]));
         if (codeWords[ip] == Op::FloatToNone)
         {
            ip++;
            floatTop--;
         }
         break;
      case Op::SaveVariableString:
         if (curVar)
         {
            F64 number;
            if (opIp == numberSaveIp && curVar->kind < 0 && takeNumberResult(&number))
               curVar->setNumberKeepingBuffer(F32(number));
            else
               curVar->setStringValue(gStringStack.getStringValue());
         }
         numberSaveIp = ~0u;
         break;

      // ---- objects and fields
      [[unlikely]] case Op::SelectObject:
         V_SYNC();
         curObject = Sim::lookupObject(gStringStack.getStringValue());
         break;
      [[unlikely]] case Op::SelectNewObject:
         curObject = liveNewObject();
         break;
      [[unlikely]] case Op::SelectField:
         curField = wordIdent(codeWords[ip++]);
         gFieldIndex[0] = 0;
         break;
      [[unlikely]] case Op::SelectFieldArray:
         strCopyN(gFieldIndex, gStringStack.getStringValue(), sizeof(gFieldIndex) - 1);
         gFieldIndex[sizeof(gFieldIndex) - 1] = 0;
         break;
      [[unlikely]] case Op::LoadFieldInt:
         V_SYNC();
         V_PUSH_INT(curObject ? S64(textToWord(curObject->getFieldText(curField, gFieldIndex[0] ? gFieldIndex : nullptr)))
                              : 0);
         break;
      [[unlikely]] case Op::LoadFieldFloat:
         V_SYNC();
         V_PUSH_FLOAT(curObject ? std::strtod(curObject->getFieldText(curField, gFieldIndex[0] ? gFieldIndex : nullptr), nullptr)
                                : 0.0);
         break;
      [[unlikely]] case Op::LoadFieldString:
         V_SYNC();
         gStringStack.setStringValue(curObject ? curObject->getFieldText(curField, gFieldIndex[0] ? gFieldIndex : nullptr)
                                               : "");
         break;
      [[unlikely]] case Op::SaveFieldInt:
      case Op::SaveFieldFloat:
      case Op::SaveFieldString:
         V_SYNC();
         if (op == Op::SaveFieldInt)
         {
            V_NEED_INTS(1);
            setIntText(S32(U32(gIntStack[intTop - 1])));
         }
         else if (op == Op::SaveFieldFloat)
         {
            V_NEED_FLOATS(1);
            setFloatText(gFloatStack[floatTop - 1]);
         }
         if (curObject)
         {
            curObject->setFieldText(curField, gFieldIndex[0] ? gFieldIndex : nullptr, gStringStack.getStringValue());
            if (gAbort)
               goto unwind;
         }
         break;

      // ---- conversions
      case Op::StringToInt:
         V_PUSH_INT(S64(textToWord(gStringStack.getStringValue())));
         break;
      case Op::StringToFloat:
         V_PUSH_FLOAT(textToFloat(gStringStack.getStringValue()));
         break;
      case Op::StringToNone:
         break;
      case Op::FloatToInt:
         V_NEED_FLOATS(1);
         floatTop--;
         V_PUSH_INT(floatToInt(gFloatStack[floatTop]));
         break;
      case Op::FloatToString:
      {
         V_NEED_FLOATS(1);
         const F64 value = gFloatStack[--floatTop];
         V_NUMBER_TEXT(value, smFastPaths && hasExactText(value), setFloatText(value));
         break;
      }
      case Op::FloatToNone:
         V_NEED_FLOATS(1);
         floatTop--;
         break;
      case Op::IntToFloat:
         V_NEED_INTS(1);
         intTop--;
         V_PUSH_FLOAT(F64(gIntStack[intTop]));
         break;
      case Op::IntToString:
      {
         V_NEED_INTS(1);
         const S32 value = S32(U32(gIntStack[--intTop]));
         V_NUMBER_TEXT(F64(value), smFastPaths && hasExactText(value), setIntText(value));
         break;
      }
      case Op::IntToNone:
         V_NEED_INTS(1);
         intTop--;
         break;

      // ---- constants
      case Op::LoadImmediateInt:
         V_PUSH_INT(S64(U32(codeWords[ip++])));
         break;
      case Op::LoadImmediateFloat:
         V_PUSH_FLOAT(curFloats[codeWords[ip++]]);
         break;
      [[unlikely]] case Op::LoadTaggedString:
      {
         V_SYNC();
         rewriteOpcode(opIp, Op::LoadImmediateString);
         char* text = const_cast<char*>(curStrings) + codeWords[ip];
         if (text[0] != 1 && gNetStringTable)
         {
            U32 id = NetStringTable::tagString(text);
            // Every tagged slot holds at least 16 bytes (see prepareCode).
            U32 room = U32(strlen(text)) + 1;
            if (room < 16)
               room = 16;
            strFormat(text, room, "\x01%u", id);
         }
         gStringStack.setStringValue(text);
         ip++;
         break;
      }
      case Op::LoadImmediateString:
         gStringStack.setStringValue(curStrings + codeWords[ip++]);
         break;
      case Op::LoadIdentifier:
         gStringStack.setStringValue(wordIdent(codeWords[ip++]));
         break;

      // ---- calls
      [[unlikely]] case Op::CallResolve:
      {
         V_SYNC();
         InternedString fnName = wordIdent(codeWords[ip]);
         InternedString nsName = wordIdent(codeWords[ip + 1]);
         Namespace* ns = nsName ? Namespace::obtain(nsName, nullptr) : Namespace::global();
         NamespaceEntry* found = ns ? ns->lookupEntry(fnName) : nullptr;
         if (!found)
         {
            Con::warn("%s: Unable to find function %s%s%s", fileLine(opIp), nsName ? nsName : "",
                      nsName ? "::" : "", fnName);
            S32 dropArgc;
            const char** dropArgv;
            gStringStack.takeArgs(nullptr, &dropArgc, &dropArgv);
            gStringStack.setStringValue("");
            ip += 3;
            break;
         }
         code[ip + 1] = CodeWord(reinterpret_cast<std::uintptr_t>(found));
         rewriteOpcode(opIp, Op::Call);
         [[fallthrough]];
      }
      case Op::Call:
      {
         V_SYNC();
         InternedString fnName = wordIdent(codeWords[ip]);
         CodeWord nsWord = codeWords[ip + 1];
         U32 callKind = U32(codeWords[ip + 2]);
         ip += 3;

         if (VariableTable* frame = gEvalState.topFrame())
         {
            frame->code = this;
            frame->ip = opIp;
         }
         S32 callArgc;
         const char** callArgv;
         gStringStack.takeArgs(fnName, &callArgc, &callArgv);

         NamespaceEntry* entry = nullptr;
         SimObject* savedThis = gEvalState.thisObject;
         // The call may delete the object whose method is running; when any
         // object has left the id table meanwhile, its id tells whether it
         // still exists.
         const SimId savedThisId = savedThis ? savedThis->getId() : 0;
         const U32 removalsBefore = savedThisId ? Sim::removalCount() : 0;
         SimObject* callObject = nullptr;
         bool callOverflow = false;
         if (callKind == FunctionCall)
            entry = reinterpret_cast<NamespaceEntry*>(std::uintptr_t(nsWord));
         else if (callKind == MethodCall)
         {
            // The words after the opcode hold no variable look-ups: their
            // cache slots remember the object.
            gStringStack.writeArgumentText(1);
            callObject = callArgc > 1 ? lookupCallObject(varCache ? varCache + opIp : nullptr,
                                                         varCache ? varCache + opIp + 1 : nullptr,
                                                         varCache ? varCache + opIp + 2 : nullptr, callArgv[1])
                                      : nullptr;
            if (!callObject)
            {
               Con::warn("%s: Unable to find object: '%s' attempting to call function '%s'", fileLine(opIp),
                         callArgc > 1 ? callArgv[1] : "", fnName);
               gStringStack.setStringValue("");
               break;
            }
            gEvalState.thisObject = callObject;
            Namespace* objectNs = callObject->getNamespace();
            entry = objectNs ? objectNs->lookupEntry(fnName) : nullptr;
         }
         else
         {
            Namespace* parent = thisNamespace ? thisNamespace->getParent() : nullptr;
            entry = parent ? parent->lookupEntry(fnName) : nullptr;
         }

         if (!entry || noCalls)
         {
            if (!noCalls)
            {
               Con::warn("%s: Unknown command %s.", fileLine(opIp), fnName);
               if (callObject)
                  printUnknownMethod(callObject);
            }
            gStringStack.setStringValue("");
            gEvalState.thisObject = savedThis;
            break;
         }

         // A script callee takes number arguments as numbers (unless it
         // traces them); everything else reads their texts.
         if (entry->mKind != ScriptFunctionKind || gEvalState.traceOn)
            gStringStack.writeArgumentTexts();
         if (entry->mKind == ScriptFunctionKind)
         {
            if (!entry->mFunctionOffset || !entry->mCode)
               gStringStack.setStringValue("");
            else
            {
               if (DirectBody* direct = directCallee(entry))
               {
                  const U32 argc = U32(callArgc) - 1;
                  for (U32 i = 0; i < argc; i++)
                  {
                     DirectArg& arg = gDirectArgs[i];
                     arg.isNumber = gStringStack.argumentNumber(i + 1, &arg.number);
                     arg.text = callArgv[i + 1];
                  }
                  DirectCall call = {fnName, entry->mNamespace, entry->mPackage, argc, gDirectArgs, true, false, 0.0};
                  entry->mCode->runDirect(*direct, call);
               }
               else
               {
                  gNumberArgs = smFastPaths;
                  entry->mCode->interpret(entry->mFunctionOffset, fnName, entry->mNamespace, U32(callArgc),
                                          callArgv, false, entry->mPackage, -1);
               }
               // A number result read as a number next, or stored into a
               // variable, is taken as it is.
               U32 next = ip < codeSize ? U32(codeWords[ip]) : Op::Invalid;
               F64 number;
               if (smFastPaths && !gAbort)
               {
                  if (next == Op::StringToFloat && takeNumberResult(&number))
                  {
                     ip++;
                     if (floatTop >= ValueStackSize)
                        callOverflow = true;
                     else
                        gFloatStack[floatTop++] = number;
                  }
                  else if (next == Op::SelectVariableCreate && ip + 2 < codeSize &&
                           codeWords[ip + 2] == Op::SaveVariableString)
                     numberSaveIp = ip + 2;
               }
            }
         }
         else if ((entry->mMinArgs > 0 && callArgc < entry->mMinArgs) ||
                  (entry->mMaxArgs > 0 && callArgc > entry->mMaxArgs))
         {
            Namespace* entryNs = entry->mNamespace;
            Con::warnOfType(ConsoleTypeScript, "%s: %s::%s - wrong number of arguments.", fileLine(opIp),
                            entryNs && entryNs->getName() ? entryNs->getName() : "", fnName);
            Con::warnOfType(ConsoleTypeScript, "%s: usage: %s", fileLine(opIp), entry->mUsage ? entry->mUsage : "");
            gStringStack.setStringValue("");
         }
         else if (entry->mNamespace && entry->mNamespace->getName() &&
                  (!gEvalState.thisObject ||
                   (callKind != MethodCall && !hasNamespace(gEvalState.thisObject, entry->mNamespace))))
         {
            // A native method (an entry of a named namespace) works on an
            // object of its class. Called as a plain function or a parent
            // call there may be no object (or the script deleted it), or one
            // of another class.
            if (!gEvalState.thisObject)
               Con::warnOfType(ConsoleTypeScript, "%s: %s::%s - no object to call the method on.", fileLine(opIp),
                               entry->mNamespace->getName(), fnName);
            else
               Con::warnOfType(ConsoleTypeScript, "%s: %s::%s - object %d is not of that class.", fileLine(opIp),
                               entry->mNamespace->getName(), fnName, S32(gEvalState.thisObject->getId()));
            gStringStack.setStringValue("");
         }
         else
         {
            SimObject* object = gEvalState.thisObject;
            // A native method whose script deletes its own object: the
            // object is freed when the method has returned.
            SimObject::HandlerGuard guard(object);
            U32 next = ip < codeSize ? U32(codeWords[ip]) : Op::Invalid;
            switch (entry->mKind)
            {
            case StringCallbackKind:
            {
               const char* result = entry->cb.mStringCallback(object, callArgc, callArgv);
               if (result && gStringStack.isCurrentPosition(result))
                  gStringStack.takeInPlaceResult();
               else
                  gStringStack.setStringValue(result ? result : "");
               break;
            }
            case IntCallbackKind:
            case BoolCallbackKind:
            {
               S32 result = entry->mKind == IntCallbackKind
                               ? entry->cb.mIntCallback(object, callArgc, callArgv)
                               : (entry->cb.mBoolCallback(object, callArgc, callArgv) ? 1 : 0);
               if (gAbort)
                  break;
               if (next == Op::StringToInt)
               {
                  ip++;
                  if (intTop >= ValueStackSize)
                  {
                     callOverflow = true;
                     break;
                  }
                  gIntStack[intTop++] = S64(result);
               }
               else if (next == Op::StringToFloat)
               {
                  ip++;
                  if (floatTop >= ValueStackSize)
                  {
                     callOverflow = true;
                     break;
                  }
                  gFloatStack[floatTop++] = F64(result);
               }
               else if (next == Op::StringToNone)
                  ip++;
               else
                  setIntText(result);
               break;
            }
            case FloatCallbackKind:
            {
               F32 result = entry->cb.mFloatCallback(object, callArgc, callArgv);
               if (gAbort)
                  break;
               if (next == Op::StringToInt)
               {
                  ip++;
                  if (intTop >= ValueStackSize)
                  {
                     callOverflow = true;
                     break;
                  }
                  gIntStack[intTop++] = floatToInt(F64(result));
               }
               else if (next == Op::StringToFloat)
               {
                  ip++;
                  if (floatTop >= ValueStackSize)
                  {
                     callOverflow = true;
                     break;
                  }
                  gFloatStack[floatTop++] = F64(result);
               }
               else if (next == Op::StringToNone)
                  ip++;
               else
                  setFloatText(F64(result));
               break;
            }
            case VoidCallbackKind:
               entry->cb.mVoidCallback(object, callArgc, callArgv);
               if (next != Op::StringToNone)
                  Con::warn("%s: Call to %s in %s uses result of void function call.", fileLine(opIp), fnName,
                            functionName ? functionName : "");
               gStringStack.setStringValue("");
               break;
            default:
               gStringStack.setStringValue("");
               break;
            }
         }
         gEvalState.thisObject =
            savedThisId && Sim::removalCount() != removalsBefore && Sim::findObject(savedThisId) != savedThis
               ? nullptr
               : savedThis;
         // So may the selected object: compiled code selects it anew after
         // every call, and a stale one is never used.
         curObject = nullptr;
         // A result that does not fit stops the script, but only once the
         // running object is back as it was.
         if (callOverflow)
            V_FAULT("script value stack overflow");
         if (gAbort)
            goto unwind;
         break;
      }

      // ---- the string stack
      case Op::AdvanceString:
         gStringStack.advance();
         break;
      case Op::AdvanceStringWithChar:
         gStringStack.advanceChar(char(codeWords[ip++] & 0xFF));
         break;
      case Op::AdvanceStringUnderscore:
         gStringStack.advanceChar('_');
         break;
      case Op::AdvanceStringNull:
         gStringStack.advanceChar(0);
         break;
      case Op::RewindString:
         gStringStack.rewind();
         break;
      case Op::TerminateRewindString:
         gStringStack.rewindTerminate();
         break;
      case Op::CompareStrings:
         V_PUSH_INT(S64(gStringStack.compare()));
         break;
      case Op::PushString:
         gStringStack.push();
         break;
      case Op::PushFrame:
         gStringStack.pushFrame();
         break;

      [[unlikely]] case Op::Breakpoint:
      {
         V_SYNC();
         if (VariableTable* frame = gEvalState.topFrame())
         {
            frame->code = this;
            frame->ip = opIp;
         }
         U32 line, savedOp;
         findBreakLine(opIp, line, savedOp);
         if (!line || savedOp == Op::Breakpoint)
            goto done;
         if (smDebugHooks.executionStopped)
            smDebugHooks.executionStopped(this, line);
         if (gAbort)
            goto unwind;
         op = savedOp;
         goto dispatch;
      }

      default:
         // Opcode 80 and above end the execution.
         goto done;
      }
   }

#undef V_JUMP
#undef V_NUMBER_TEXT
#undef V_FUSED_SAVE_FLOAT
#undef V_FUSED_SAVE_INT
#undef V_FUSED_FLOAT_TAIL
#undef V_FUSED_INT_TAIL
#undef V_FAULT
#undef V_SYNC
#undef V_NEED_INTS
#undef V_NEED_FLOATS
#undef V_PUSH_INT
#undef V_PUSH_FLOAT

unwind:
   // A stopped script: drop what this execution left on the stacks.
   if (intTop > entryIntTop)
      intTop = entryIntTop;
   if (floatTop > entryFloatTop)
      floatTop = entryFloatTop;
   while (gStringStack.frameCount() > entryStringFrames)
   {
      S32 dropArgc;
      const char** dropArgv;
      gStringStack.takeArgs(nullptr, &dropArgc, &dropArgv);
   }
   while (gStringStack.savedCount() > entryStringSaves)
      gStringStack.rewind();
   gStringStack.setStringValue("");

done:
   gIntTop = intTop;
   gFloatTop = floatTop;
   // Objects still being created (a stopped script) that never registered;
   // registered ones belong to the object system.
   if (newObject && !newObjectId && !newObject->isProperlyAdded())
      delete newObject;
   for (U32 i = gCreations.size(); i-- > creationBase;)
   {
      SimObject* pending = gCreations[i].object;
      if (pending && !gCreations[i].id && !pending->isProperlyAdded())
         delete pending;
   }
   gCreations.setSizeNoShrink(creationBase);

   if (smDebugHooks.popStackFrame && setFrame < 0 && !resume)
      smDebugHooks.popStackFrame();
   if (pushedFrame)
      gEvalState.popFrame();

   if (!argv)
   {
      // Top-level code runs once; function bodies use only the function
      // tables.
      V_FREE(globalStrings);
      V_FREE(globalFloats);
      globalStrings = nullptr;
      globalFloats = nullptr;
      globalStringsSize = 0;
      globalFloatCount = 0;
   }
   else if (gEvalState.traceOn && !resume)
      printTrace(false, packageName, thisNamespace, functionName, 0, nullptr, gStringStack.getStringValue());

   smCurrentCodeBlock = savedBlock;
   if (savedBlock != this && savedBlock && savedBlock->name)
   {
      writeGlobal(gConFileVar, savedBlock->name);
      writeGlobal(gConRootVar, savedBlock->modPath);
   }

   if (!resume)
   {
      gCallDepth--;
      if (gCallDepth == 0)
         gAbort = false;
   }
   decRefCount();
   return gStringStack.getStringValue();
}
