// What the decoder of direct bodies (directDecoder.cpp) hands to the code
// that runs them (directBodies.cpp): the operations of a direct body, its
// call and field sites, and the body itself. Internal to those two files.
#pragma once

#include "console/executionState.h"

#include "console/codeBlock.h"

namespace ScriptExec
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
      DirectReturnNone,      // a bare Return: the current string
      DirectJumpIfKeep,      // JumpIfKeep / JumpIfNotKeep (to a)
      DirectJumpIfNotKeep,
      DirectExit,            // a direct loop hands over to the interpreter at ip
      // A local's value stored into a local (a: the one stored into, b: the
      // one read, flags: its select's DirectCreate): Select[Create] +
      // LoadVariableString + SelectVariableCreate + SaveVariableString +
      // StringToNone.
      DirectCopyLocal,
      // A constant text stored into local a: LoadImmediateString /
      // LoadIdentifier + SelectVariableCreate + SaveVariableString +
      // StringToNone.
      DirectStoreText,
      // A field of an object (field site a: see DirectFieldSite): the
      // receiver's select, SelectObject, SelectField and
      DirectFieldLoadFloat,     // LoadFieldFloat
      DirectFieldLoadInt,       // LoadFieldInt
      DirectFieldUpdateFloat,   // LoadFieldFloat, an operator (op), SaveFieldFloat [+ FloatToNone]
      DirectFieldUpdateInt,
      // FloatToString / IntToString / a constant text, AdvanceString, the
      // receiver's select, SelectObject, SelectField, TerminateRewindString,
      // SaveFieldString, StringToNone.
      DirectFieldStoreFloat,
      DirectFieldStoreInt,
      DirectFieldStoreText,
      // An indexed field's load (%o.item[%i]): the index's text (a local's
      // LoadVariableString, a constant text, or FloatToString / IntToString
      // of a number), AdvanceString, the receiver's select, SelectObject,
      // SelectField, TerminateRewindString, SelectFieldArray and
      DirectFieldIndexLoadFloat,   // LoadFieldFloat
      DirectFieldIndexLoadInt,     // LoadFieldInt
      // A field's load inside an argument list (receiver, SelectObject,
      // SelectField and LoadFieldFloat / Int), where the current string is
      // the argument's own and the interpreter cannot take over: a field of
      // the class, or one not made, is read as the interpreter reads it.
      DirectFieldArgLoadFloat,
      DirectFieldArgLoadInt,
      // A field's text returned: the receiver's select, SelectObject,
      // SelectField, LoadFieldString and Return.
      DirectReturnField,
      // A global variable (global site a: see DirectGlobal), selected as
      // the interpreter's SelectVariable[Create] selects it, and
      DirectGlobalLoadFloat,     // LoadVariableFloat (flags: DirectCreate)
      DirectGlobalLoadInt,       // LoadVariableInt
      DirectGlobalStoreFloat,    // SaveVariableFloat [+ FloatToNone] (created)
      DirectGlobalStoreInt,
      // LoadVariableFloat / Int, an operator (op) with the operand on the
      // stack, SaveVariableFloat / Int [+ drop] (created: `$n += 2`, `$n++`).
      DirectGlobalUpdateFloat,
      DirectGlobalUpdateInt,
      // DirectCopyLocal where the one read (b, DirectFromGlobal) or the one
      // stored into (a, DirectIntoGlobal) or both are globals.
      DirectGlobalCopy,
      // DirectStoreText into global a.
      DirectGlobalStoreText,
      // DirectReturnLocal of global a.
      DirectReturnGlobal,
      // Fused: a constant, then a local, then what uses both.
      DirectConstLocalOperator,   // ImmFloat + LoadFloat + FloatOperator (op)
      DirectConstLocalArg,        // the same + ArgFloat (argument in op's high bits: see fuse)
      DirectConstLocalCompareJump,   // ImmFloat + LoadFloat + CompareJump
      // Fused: a local and the operator that takes it as its top operand
      // (LoadFloat + FloatOperator), and a number made an integer for the
      // integer operator that takes it as its top operand (FloatToInt +
      // IntOperator: Xor, Modulo, BitAnd, BitOr).
      DirectLocalOperator,
      DirectFloatToIntOperator,
      // A local changed by an operator with a constant and stored back,
      // the value dropped (ConstLocalOperator + StoreFloat of that local:
      // `%i++`, `%x = %x * 2`).
      DirectConstLocalUpdate,
      // Texts: concatenations and comparisons of texts, each step done on
      // the string stack itself as the interpreter's instruction does it
      // (the first text made replaces the pending current string, as the
      // interpreter's writes over it).
      DirectTextLocal,        // Select[Create] + LoadVariableString of local a (flags: DirectCreate)
      DirectTextGlobal,       // the same of global a
      DirectTextConst,        // LoadImmediateString / LoadIdentifier (text)
      DirectTextFloat,        // FloatToString of the number on top of the stack
      DirectTextInt,          // IntToString
      DirectTextAdvance,      // AdvanceString
      DirectTextAdvanceChar,  // AdvanceStringWithChar / AdvanceStringNull (a: the character)
      DirectTextRewind,       // RewindString
      DirectTextCompare,      // CompareStrings
      // The current string stored: SelectVariableCreate + SaveVariableString
      // + StringToNone into local a (or global a: flags DirectIntoGlobal).
      DirectTextStore,
      // The receiver of field site a, SelectObject, SelectField and
      // LoadFieldString (a hand-over there goes on at the receiver: ip).
      DirectTextField,
      // AdvanceString, field site a's receiver, SelectObject, SelectField,
      // TerminateRewindString, SaveFieldString and StringToNone (ip: the
      // receiver's, where a hand-over goes on): the current string stored.
      DirectTextFieldStore,
      // An argument made of texts: its instructions run above the caller's
      // current string (as in the interpreter's argument list), from its
      // begin to DirectTextArg, which makes its text argument a.
      DirectTextArgBegin,
      DirectTextArg,
      // StringToFloat / StringToInt of the current string.
      DirectTextToFloat,
      DirectTextToInt,
      // An element of a global array (field site a: see DirectFieldSite,
      // the array's name as its field): LoadIdentifier, AdvanceString, the
      // index's text (a local's LoadVariableString or a constant text) [,
      // AdvanceStringUnderscore, a second one, RewindString: the second in
      // the site's receiver places], RewindString,
      // SelectArrayVariable[Create] and
      DirectArrayLoadFloat,     // LoadVariableFloat (flags: DirectInArgs)
      DirectArrayLoadInt,       // LoadVariableInt
      DirectArrayStoreFloat,    // SaveVariableFloat [+ FloatToNone]
      DirectArrayStoreInt,
      // LoadVariableFloat / Int, an operator (op) with the operand on the
      // stack, SaveVariableFloat / Int [+ drop].
      DirectArrayUpdateFloat,
      DirectArrayUpdateInt,
      // A local's text stored into a field (b: the local, flags: its
      // select's DirectCreate; a: the field site): the local's select,
      // LoadVariableString, AdvanceString, the receiver's select,
      // SelectObject, SelectField, TerminateRewindString, SaveFieldString,
      // StringToNone.
      DirectFieldStoreLocal,
      // A number or a local's text stored into an indexed field
      // (`%o.item[%i] = %v * 2;`): FloatToString / IntToString (op 0 / 1) or
      // a local's LoadVariableString (op 2, the local in b), AdvanceString,
      // the index's text, AdvanceString, the receiver's select,
      // SelectObject, SelectField, TerminateRewindString, SelectFieldArray,
      // TerminateRewindString, SaveFieldString, StringToNone.
      DirectFieldIndexStore,
      // Fused (see fuse; c, cIp and dDelta in DirectOp::fused): two locals
      // and the operator that takes them (a LoadFloat of local c at ip,
      // then the LocalOperator of local a at cIp): a's value op c's pushed.
      DirectLocalLocalOperator,
      // A FloatToIntOperator and the StoreInt into local a (with the drop
      // of its value) after it.
      DirectFloatToIntOperatorStore,
      // The LoadFloat of local c (at ip), the LoadFloat of local a (at cIp)
      // and a CompareJump of the two (a's value op c's; to b).
      DirectLocalLocalCompareJump,
      // A counted loop's end: the ConstLocalUpdate of its counter (local a,
      // the constant added; at ip) and the DirectLocalLocalCompareJump of
      // the counter with its bound (local c; its loads at cIp and dDelta
      // words after), back to the loop's start (b).
      DirectCountedLoop,
      // A whole statement `%x = (%a op %b) iop K;`: the ImmInt of K (at
      // ip), the DirectLocalLocalOperator of a and c (op: see b; its loads
      // at cIp and dDelta words after) and the DirectFloatToIntOperatorStore
      // (iop in op) into local x. b holds x (bits 0-7), the float operator
      // less Op::Add (bits 8-15) and how many words after a's load the
      // FloatToInt is (bits 16-31); intValue holds K.
      DirectLocalLocalIntStore,
      // The operator and comparison kinds above, one for each operator (what
      // a built body holds: see specialize).
#define D_OPERATOR_KINDS(X)                                                                           \
   V_FLOAT_ARITHMETIC(X, DirectFloatOperator)                                                         \
   V_INT_ARITHMETIC(X, DirectIntOperator)                                                             \
   V_FLOAT_ARITHMETIC(X, DirectConstLocalOperator)                                                    \
   V_FLOAT_ARITHMETIC(X, DirectConstLocalArg)                                                         \
   V_COMPARISONS(X, DirectCompareJump)                                                                \
   V_COMPARISONS(X, DirectConstLocalCompareJump)                                                      \
   V_FLOAT_ARITHMETIC(X, DirectLocalOperator)                                                         \
   V_INT_ARITHMETIC(X, DirectFloatToIntOperator)                                                      \
   V_FLOAT_ARITHMETIC(X, DirectConstLocalUpdate)                                                      \
   V_FLOAT_ARITHMETIC(X, DirectLocalLocalOperator)                                                    \
   V_INT_ARITHMETIC(X, DirectFloatToIntOperatorStore)                                                 \
   V_COMPARISONS(X, DirectLocalLocalCompareJump)                                                      \
   V_COMPARISONS(X, DirectCountedLoop)                                                                \
   V_INT_ARITHMETIC(X, DirectLocalLocalIntStore)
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
      DirectFromGlobal = 8,   // DirectGlobalCopy: b is a global
      DirectIntoGlobal = 16,  // and a
      DirectInArgs = 32,      // a load inside an argument list
      DirectCreateC = 64,     // a fused operation's select of local c creates it
   };

   struct DirectOp
   {
      // Where its code starts in runDirect (set there before a body's
      // first run: see DirectBody::threaded).
      const void* code;
      union
      {
         // The call or field site it uses (set with code).
         void* site;
         // A fused operation's second local, and the instructions of the
         // loads it stands for that can fault: at cIp, and dDelta words
         // after it (see fuse).
         struct
         {
            U16 c;
            U16 dDelta;
            U32 cIp;
         } fused;
      };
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
      // A method call's receiver read from a field (`%o.f.m()`): 1 + its
      // field site's index in DirectBody::fields; 0 for none.
      U32 field;
      // A global's text (`f($name)`, `$player.hit()`): 1 + its index in
      // DirectBody::globals; 0 for none.
      U32 global;
   };

   // A global variable a body names, with the entry its last look-up found
   // (valid while the global table's stamp is the same: see
   // lookupVariable).
   struct DirectGlobal
   {
      InternedString name;
      VarCacheSlot slot;
   };

   // What takes the result of a call.
   enum DirectTake : U8
   {
      TakeFloat,    // StringToFloat
      TakeInt,      // StringToInt
      TakeNone,     // StringToNone
      TakeStore,    // SelectVariableCreate + SaveVariableString + StringToNone
      TakeStoreGlobal,   // the same into a global
      TakeReturn,   // Return
      // PushString as a method call's receiver (`f(%k).hit()`): the
      // result is kept in the argument list's first place for the call
      // whose begin comes next.
      TakeReceiver,
      // What a concatenation or a comparison of texts does next with the
      // result as the current string (the text of a number written).
      TakeText,
   };

   struct DirectSite
   {
      InternedString functionName;
      NamespaceEntry* entry;   // of a function call
      U32 callKind;
      U32 argc;               // arguments after the name
      U32 firstSpec;          // its arguments' specs (argc of them) in DirectBody::specs
      bool textArgs;          // some are locals or texts (not number expressions)
      bool globalArgs;        // some are globals' texts
      bool bindTexts;         // some are globals' or fields' (see DirectCall::bindTexts)
      DirectTake take;
      U32 local;              // TakeStore (a global for TakeStoreGlobal)
      U32 callIp;
      U32 afterIp;            // the instruction that takes the result
      // A method call whose receiver is the result of the call before it
      // (TakeReceiver): that call's PushString, where the interpreter goes
      // on with the receiver pushed when it must make this call; 0 for none.
      U32 receiverAt;
      VarCacheSlot receiver[3];   // method calls: see lookupCallObject
      // The callee found last: its entry, where its code was, and its direct
      // body, valid while that block keeps the same prepared form.
      NamespaceEntry* lastEntry;
      CodeBlock* lastCode;
      U32 lastOffset;
      U64 lastForm;
      CodeBlock::DirectBody* lastBody;
      // gForeignRuns + 1 when all of that was last found to hold (nothing
      // that can change it has run while the count is the same).
      U64 lastForeign;
      // A method call: the object a constant receiver named (while no id or
      // name table changed: Sim::tableChangeCount + 1), and the entry its
      // namespace gave (while no namespace changed: cacheSequence + 1).
      U64 objectStamp;
      SimObject* object;
      Namespace* lookupNs;
      U64 lookupStamp;
      NamespaceEntry* lookupEntry;
      // The object a local holding an id as a number named last (as for a
      // field site).
      F64 lastId;
      U64 lastIdStamp;
      SimObject* lastIdObject;
   };

   // Where the index of an indexed field's load comes from.
   enum DirectIndex : U8
   {
      IndexText,    // a constant text
      IndexLocal,   // a local's text
      IndexFloat,   // "%g" of the number on top of the stack
      IndexInt,     // "%d" of the integer on top of the stack
   };

   // A field of an object: the receiver (a local's text, a global's text,
   // or a constant text) and the field's name, with what the site found
   // last.
   struct DirectFieldSite
   {
      InternedString field;
      bool isLocal;
      U8 flags;   // DirectCreate
      U32 local;
      const char* text;
      // A global's text (`$player.hp`): 1 + its index in
      // DirectBody::globals; 0 for none.
      U32 global;
      VarCacheSlot receiver[3];   // see lookupCallObject
      // See siteField; for an indexed field, the stamp alone: the change
      // count of the object's field table when its class was found to have
      // no field of that name (the same count is the same object).
      VarCacheSlot entry;
      // An indexed field: its index (indexLocal / indexText), with the
      // index local's DirectCreate, and the length of the field's name.
      DirectIndex indexKind;
      U8 indexFlags;
      U32 indexLocal;
      const char* indexText;
      U32 fieldLength;
      // The object an id held as a number named last, valid while no id or
      // name table changed (Sim::tableChangeCount + 1 as it was).
      F64 lastId;
      U64 lastStamp;
      SimObject* lastObject;
   };

   // The widest body decoded (locals, and stack depth relative to the
   // body's start).
   const U32 MaxDirectLocals = 64;
   // Hand-overs inside a direct loop that came back to its start before
   // the loop is left to the interpreter.
   const U32 MaxLoopHandOvers = 64;
   // Entries a body keeps from one run for its next one's parameters.
   const U32 MaxSpareEntries = 8;
   const S32 MaxDirectDepth = 64;
}

struct CodeBlock::DirectBody
{
   Vector<ScriptExec::DirectOp> ops;
   Vector<ScriptExec::DirectSite> sites;
   Vector<ScriptExec::DirectArgSpec> specs;
   Vector<InternedString> locals;
   Vector<InternedString> params;
   Vector<S32> paramLocal;   // the local of each parameter
   Vector<ScriptExec::DirectFieldSite> fields;
   Vector<ScriptExec::DirectGlobal> globals;
   // It has a bare Return (its result is the current string).
   bool bareReturn = false;
   // Its operations know where their code is (DirectOp::code).
   bool threaded = false;
   // The function's entry, and where it starts (a function body at its
   // first operation).
   U32 functionIp = 0;
   U32 entryOp = 0;
   // A direct loop: the instructions of the loop (its first through the
   // jump back), and how often it has handed over to the interpreter
   // inside them so far (see runDirectLoop).
   bool isLoop = false;
   U32 loopStart = 0, loopEnd = 0;
   U32 loopExits = 0;
   // Entries of its locals left by its last runs, for the parameters of
   // the next ones (a parameter's entry is bound before anything reads it).
   VariableEntry* spare[ScriptExec::MaxSpareEntries];
   U32 spareCount = 0;
   // The locals of the parameters whose texts from a direct caller wait
   // unbound (see runDirect): those the body reads only as receivers and
   // arguments; one it reads or stores as a variable is bound at the call.
   U64 lazyTextLocals = 0;

   DirectBody() = default;
   DirectBody(const DirectBody&) = delete;
   DirectBody& operator=(const DirectBody&) = delete;
   ~DirectBody()
   {
      for (U32 i = 0; i < spareCount; i++)
         delete spare[i];
   }
};

