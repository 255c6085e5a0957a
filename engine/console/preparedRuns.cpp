// The prepared runs: straight runs of numeric instructions in function
// bodies, decoded once into steps (CodeBlock::runPrepared).
//
// A run starts at an instruction the interpreter dispatches and goes on as
// long as the instructions are numeric work: a variable selected and then
// loaded or stored as a number, constants, arithmetic, comparisons, number
// conversions, drops, and the jumps that end it. Each step does exactly what
// the instructions it stands for do, on the same value stacks and variable
// entries, so nothing a script can observe changes. A step can always give
// control back to the interpreter at the first instruction it stands for
// (the interpreter then runs the byte code from there).

#include "console/executionState.h"

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/consoleInternal.h"

using namespace ScriptExec;

namespace
{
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

   using Step = CodeBlock::PreparedForm::Step;
}

// One step of a run: what it does (kind, flags, operator), the
// instructions it stands for, and its operands.
struct CodeBlock::PreparedForm::Step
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
   // The same as lookupVariable for a step of the prepared form (out of
   // line: the steps are many, and the interpreter's own look-ups stay
   // inline).
   __attribute__((noinline)) VariableEntry* lookupStepVariable(VarCacheSlot* slot, VariableTable* table,
                                                               InternedString var, bool create)
   {
      return lookupVariable(slot, table, var, create);
   }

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
      Step step;
      // A step of one instruction (the one at ip) that takes and leaves
      // what add says.
      auto simple = [&](StepKind kind, S32 takeInts, S32 takeFloats, S32 intDelta, S32 floatDelta) {
         step.kind = kind;
         add(step, takeInts, takeFloats, intDelta, floatDelta);
         ip++;
      };
      while (ip < codeSize && !jumped && covered < 4096)
      {
         step = {};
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
            simple(StepPopInt, 1, 0, -1, 0);
            continue;
         case Op::FloatToNone:
            simple(StepPopFloat, 0, 1, 0, -1);
            continue;
         case Op::Add:
         case Op::Subtract:
         case Op::Multiply:
         case Op::Divide:
            simple(StepKind(StepAdd + (op - Op::Add)), 0, 2, 0, -1);
            fuse(op, StepSelectLoadFloatThen, StepImmFloatThen, StepEnd, StepEnd);
            continue;
         case Op::Negate:
            simple(StepNegate, 0, 1, 0, 0);
            continue;
         case Op::Xor:
         case Op::Modulo:
         case Op::BitAnd:
         case Op::BitOr:
         case Op::ShiftRight:
         case Op::ShiftLeft:
         case Op::LogicalAnd:
         case Op::LogicalOr:
            simple(op == Op::Xor          ? StepXor
                   : op == Op::Modulo     ? StepModulo
                   : op == Op::BitAnd     ? StepBitAnd
                   : op == Op::BitOr      ? StepBitOr
                   : op == Op::ShiftRight ? StepShiftRight
                   : op == Op::ShiftLeft  ? StepShiftLeft
                   : op == Op::LogicalAnd ? StepLogicalAnd
                                          : StepLogicalOr,
                   2, 0, -1, 0);
            if (isIntArithmetic(op))
               fuse(op, StepEnd, StepEnd, StepSelectLoadIntThen, StepImmIntThen);
            continue;
         case Op::Not:
            simple(StepNot, 1, 0, 0, 0);
            continue;
         case Op::Complement:
            simple(StepComplement, 1, 0, 0, 0);
            continue;
         case Op::NotFloat:
            simple(StepNotFloat, 0, 1, 1, -1);
            continue;
         case Op::IntToFloat:
            simple(StepIntToFloat, 1, 0, -1, 1);
            continue;
         case Op::FloatToInt:
            simple(StepFloatToInt, 0, 1, 1, -1);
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
      step = {};
      step.kind = StepEnd;
      step.ip = ip;
      step.next = ip;
      form.steps.push_back(step);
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
