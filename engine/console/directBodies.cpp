// The direct bodies: function bodies decoded once and run without the
// interpreter (CodeBlock::directBody, CodeBlock::runDirect).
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

#include "console/executionState.h"

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "console/stringStack.h"

using namespace ScriptExec;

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
   V_FLOAT_ARITHMETIC(X, DirectConstLocalUpdate)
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

   // A field of an object: the receiver (a local's text, or a constant
   // text) and the field's name, with what the site found last.
   struct DirectFieldSite
   {
      InternedString field;
      bool isLocal;
      U8 flags;   // DirectCreate
      U32 local;
      const char* text;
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
   Vector<DirectOp> ops;
   Vector<DirectSite> sites;
   Vector<DirectArgSpec> specs;
   Vector<InternedString> locals;
   Vector<InternedString> params;
   Vector<S32> paramLocal;   // the local of each parameter
   Vector<DirectFieldSite> fields;
   // It has a bare Return (its result is the current string).
   bool bareReturn = false;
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
   VariableEntry* spare[MaxSpareEntries];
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

U64 CodeBlock::PreparedForm::smFormSerials = 0;

CodeBlock::PreparedForm::~PreparedForm()
{
   V_FREE(runAt);
   V_FREE(directAt);
   V_FREE(loopAt);
   for (U32 i = 0; i < directBodies.size(); i++)
      delete directBodies[i];
}

namespace
{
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

      // A function body; or, with loopEnd, the loop of that function that
      // starts at loopStart and jumps back there from loopEnd (entered
      // there, in the interpreter's frame): anything in it that a direct
      // body cannot do hands over to the interpreter.
      CodeBlock::DirectBody* build(U32 functionIp, U32 loopStart = 0, U32 loopEnd = 0)
      {
         if (functionIp + 6 > codeSize)
            return nullptr;
         const U32 paramCount = U32(code[functionIp + 5]);
         end = U32(code[functionIp + 4]);
         start = functionIp + 6 + paramCount;
         if (paramCount > codeSize || start > end || end > codeSize)
            return nullptr;
         loop = loopEnd != 0;
         if (loop && (loopStart < start || loopStart > loopEnd || loopEnd >= end))
            return nullptr;
         entryIp = loop ? loopStart : start;
         body = new CodeBlock::DirectBody;
         body->isLoop = loop;
         body->functionIp = functionIp;
         body->loopStart = loopStart;
         body->loopEnd = loopEnd;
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
      // Decoding a loop, and where it is entered (the body's start otherwise).
      bool loop = false;
      U32 entryIp = 0;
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

      // The local that SelectVariableCreate + SaveVariableString +
      // StringToNone at ip store a text into; -1 when they are not there.
      S32 storedTextLocal(U32 ip)
      {
         if (word(ip) != Op::SelectVariableCreate || word(ip + 2) != Op::SaveVariableString ||
             word(ip + 3) != Op::StringToNone)
            return -1;
         return localOf(ip + 1);
      }

      // A constant text at ip (LoadImmediateString / LoadIdentifier and
      // its word); null when it is none.
      const char* constantText(U32 ip)
      {
         const U32 op = word(ip);
         if ((op != Op::LoadImmediateString && op != Op::LoadIdentifier) || ip + 1 >= end)
            return nullptr;
         const U32 value = word(ip + 1);
         if (op == Op::LoadImmediateString)
            return value < stringsSize ? strings + value : nullptr;
         return wordIdent(code[ip + 1]);
      }

      // The receiver of a field at ip: a local's text or a constant text;
      // the ip after it, or 0.
      U32 decodeReceiver(U32 ip, DirectFieldSite& site)
      {
         const U32 op = word(ip);
         if ((op == Op::SelectVariable || op == Op::SelectVariableCreate) && word(ip + 2) == Op::LoadVariableString)
         {
            const S32 local = localOf(ip + 1);
            if (local < 0)
               return 0;
            site.isLocal = true;
            site.local = U32(local);
            site.flags = op == Op::SelectVariableCreate ? DirectCreate : 0;
            return ip + 3;
         }
         site.text = constantText(ip);
         return site.text ? ip + 2 : 0;
      }

      // SelectObject and SelectField at ip (after a receiver): the ip after
      // them, or 0.
      U32 decodeSelect(U32 ip, DirectFieldSite& site)
      {
         if (word(ip) != Op::SelectObject || word(ip + 1) != Op::SelectField || ip + 2 >= end)
            return 0;
         site.field = wordIdent(code[ip + 2]);
         return site.field ? ip + 3 : 0;
      }

      // An indexed field's load at ip (see DirectFieldIndexLoadFloat); the
      // next ip, or 0. (An operator assignment of an indexed field, whose
      // store uses what its load selected, is left to the interpreter.)
      U32 decodeIndexedLoad(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops)
      {
         DirectFieldSite site = {};
         const U32 op = word(ip);
         U32 p;
         if ((op == Op::SelectVariable || op == Op::SelectVariableCreate) && word(ip + 2) == Op::LoadVariableString)
         {
            const S32 local = localOf(ip + 1);
            if (local < 0)
               return 0;
            site.indexKind = IndexLocal;
            site.indexLocal = U32(local);
            site.indexFlags = op == Op::SelectVariableCreate ? DirectCreate : 0;
            p = ip + 3;
         }
         else if (op == Op::FloatToString || op == Op::IntToString)
         {
            const bool isInt = op == Op::IntToString;
            if ((isInt ? ints : floats_) < 1)
               return 0;
            site.indexKind = isInt ? IndexInt : IndexFloat;
            p = ip + 1;
         }
         else if ((site.indexText = constantText(ip)) != nullptr)
         {
            site.indexKind = IndexText;
            p = ip + 2;
         }
         else
            return 0;
         if (word(p) != Op::AdvanceString || !(p = decodeReceiver(p + 1, site)) || !(p = decodeSelect(p, site)) ||
             word(p) != Op::TerminateRewindString || word(p + 1) != Op::SelectFieldArray)
            return 0;
         const U32 load = word(p + 2);
         if (load != Op::LoadFieldFloat && load != Op::LoadFieldInt)
            return 0;
         for (U32 after = p + 3; after <= p + 4; after++)
            if (word(after) == Op::SaveFieldFloat || word(after) == Op::SaveFieldInt || word(after) == Op::SaveFieldString)
               return 0;
         const bool isInt = load == Op::LoadFieldInt;
         site.fieldLength = U32(strLength(site.field));
         ops.push_back(makeOp(isInt ? DirectFieldIndexLoadInt : DirectFieldIndexLoadFloat, ip, body->fields.size()));
         body->fields.push_back(site);
         if (site.indexKind == IndexFloat)
            floats_--;
         else if (site.indexKind == IndexInt)
            ints--;
         (isInt ? ints : floats_)++;
         return p + 3;
      }

      // A field's load, operator assignment or store at ip (see the field
      // kinds); the next ip, or 0.
      U32 decodeField(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops)
      {
         if (const U32 next = decodeIndexedLoad(ip, ints, floats_, ops))
            return next;
         DirectFieldSite site = {};
         const U32 op = word(ip);
         const char* text = constantText(ip);
         if (op == Op::FloatToString || op == Op::IntToString || (text && text[0]))
         {
            // A store: the value's text, then the receiver.
            const bool isInt = op == Op::IntToString;
            const bool isText = text != nullptr;
            if (!isText && (isInt ? ints : floats_) < 1)
               return 0;
            U32 p = isText ? ip + 2 : ip + 1;
            if (word(p) != Op::AdvanceString || !(p = decodeReceiver(p + 1, site)) || !(p = decodeSelect(p, site)) ||
                word(p) != Op::TerminateRewindString || word(p + 1) != Op::SaveFieldString ||
                word(p + 2) != Op::StringToNone)
               return 0;
            DirectOp o = makeOp(isText ? DirectFieldStoreText : isInt ? DirectFieldStoreInt : DirectFieldStoreFloat, ip,
                                body->fields.size());
            o.text = text;
            ops.push_back(o);
            body->fields.push_back(site);
            if (!isText)
               (isInt ? ints : floats_)--;
            return p + 3;
         }
         U32 p = decodeReceiver(ip, site);
         if (!p || !(p = decodeSelect(p, site)))
            return 0;
         const U32 load = word(p);
         if (load != Op::LoadFieldFloat && load != Op::LoadFieldInt)
            return 0;
         const bool isInt = load == Op::LoadFieldInt;
         const U32 oper = word(p + 1);
         if (word(p + 2) == (isInt ? Op::SaveFieldInt : Op::SaveFieldFloat))
         {
            // An operator assignment: the operand is on the stack.
            if (!(isInt ? isIntArithmetic(oper) : isFloatArithmetic(oper)) || (isInt ? ints : floats_) < 1)
               return 0;
            U32 next = p + 3;
            U8 flags = 0;
            if (word(next) == (isInt ? Op::IntToNone : Op::FloatToNone))
            {
               flags = DirectDrop;
               next++;
               (isInt ? ints : floats_)--;
            }
            ops.push_back(makeOp(isInt ? DirectFieldUpdateInt : DirectFieldUpdateFloat, ip, body->fields.size(), flags,
                                 U16(oper)));
            body->fields.push_back(site);
            return next;
         }
         ops.push_back(makeOp(isInt ? DirectFieldLoadInt : DirectFieldLoadFloat, ip, body->fields.size()));
         body->fields.push_back(site);
         (isInt ? ints : floats_)++;
         return p + 1;
      }

      // One numeric instruction (or a select with its load, store or
      // operator and store, or a field's) at ip; the next ip, or 0 when it
      // is none. Stores and fields are refused inside argument lists
      // (inArgs: the interpreter cannot take over there).
      U32 decodeNumeric(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops, bool inArgs)
      {
         const U32 op = word(ip);
         auto need = [&](S32 i, S32 f) { return ints >= i && floats_ >= f; };
         if (!inArgs)
         {
            const U32 next = decodeField(ip, ints, floats_, ops);
            if (next)
               return next;
         }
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
            if (then == Op::LoadVariableString && !inArgs)
            {
               const S32 into = storedTextLocal(ip + 3);
               if (into < 0)
                  return 0;
               DirectOp o = makeOp(DirectCopyLocal, ip, U32(into), create);
               o.b = U32(local);
               ops.push_back(o);
               return ip + 7;
            }
            return 0;
         }
         case Op::LoadImmediateString:
         case Op::LoadIdentifier:
         {
            const char* text = constantText(ip);
            const S32 into = inArgs || !text ? -1 : storedTextLocal(ip + 2);
            if (into < 0)
               return 0;
            DirectOp o = makeOp(DirectStoreText, ip, U32(into));
            o.text = text;
            ops.push_back(o);
            return ip + 6;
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
            // (Not when a group starts at the jump: a jump that keeps its
            // value leads there.)
            if (!need(0, 2) ||
                ((word(ip + 1) == Op::JumpIfNot || word(ip + 1) == Op::JumpIf) && !(ip + 1 < end && forced[ip + 1 - start])))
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
         // Then a local with its operator, and a number made an integer with
         // its integer operator.
         out = 0;
         for (U32 i = 0; i < ops.size(); i++)
         {
            DirectOp o = ops[i];
            if (i + 1 < ops.size() && o.kind == DirectLoadFloat && ops[i + 1].kind == DirectFloatOperator)
            {
               o.kind = DirectLocalOperator;   // a: the local; flags: DirectCreate
               o.op = ops[i + 1].op;
               i++;
            }
            else if (i + 1 < ops.size() && o.kind == DirectFloatToInt && ops[i + 1].kind == DirectIntOperator &&
                     isIntArithmetic(ops[i + 1].op))
            {
               o.kind = DirectFloatToIntOperator;
               o.op = ops[i + 1].op;
               i++;
            }
            else if (i + 1 < ops.size() && o.kind == DirectConstLocalOperator && ops[i + 1].kind == DirectStoreFloat &&
                     ops[i + 1].a == o.a && (ops[i + 1].flags & DirectDrop))
            {
               o.kind = DirectConstLocalUpdate;
               i++;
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
         case DirectJumpIfKeep:
         case DirectJumpIfNotKeep:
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
            // (A loop leaves its function's returns to the interpreter.)
            if (loop)
               return 0;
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
      // (keptTargets: the targets of the jumps that keep their value,
      // reached with one integer more than the group leaves.)
      bool decodeGroup(Group& g, Vector<U32>& targets, Vector<U32>& keptTargets)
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
            // What a loop hands over if this is nothing a direct body does.
            const U32 opsMark = g.ops.size(), specsMark = body->specs.size();
            const S32 intsMark = ints, floatsMark = floats_;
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
                  goto refused;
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
                  goto refused;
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
            case Op::JumpIfKeep:
            case Op::JumpIfNotKeep:
            {
               // Jumps keeping the value, or drops it and goes on: the
               // group ends here.
               if (ip + 1 >= end || ints < 1)
                  goto refused;
               g.ops.push_back(makeOp(op == Op::JumpIfKeep ? DirectJumpIfKeep : DirectJumpIfNotKeep, ip,
                                      U32(code[ip + 1])));
               ints--;
               keptTargets.push_back(U32(code[ip + 1]));
               ip += 2;
               g.nextIp = ip;
               break;
            }
            case Op::Return:
               if (loop)
                  goto refused;
               g.ops.push_back(makeOp(DirectReturnNone, ip));
               body->bareReturn = true;
               ip++;
               g.nextIp = ip;
               g.fallsThrough = false;
               break;
            case Op::PushFrame:
            {
               bool fallsThrough = true;
               next = decodeCall(ip, ints, floats_, g.ops, fallsThrough);
               if (!next)
                  goto refused;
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
               if (loop || word(ip + 1) != Op::Return || (isInt ? ints : floats_) < 1)
                  goto refused;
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
               if (loop || local < 0 || word(ip + 2) != Op::LoadVariableString || word(ip + 3) != Op::Return)
                  goto refused;
               g.ops.push_back(makeOp(DirectReturnLocal, ip, U32(local), op == Op::SelectVariableCreate ? DirectCreate : 0));
               ip += 4;
               g.nextIp = ip;
               g.fallsThrough = false;
               break;
            }
            case Op::LoadImmediateString:
            case Op::LoadIdentifier:
            {
               if (loop || word(ip + 2) != Op::Return)
                  goto refused;
               const U32 value = word(ip + 1);
               DirectOp o = makeOp(DirectReturnText, ip);
               if (op == Op::LoadImmediateString ? value >= stringsSize : !wordIdent(code[ip + 1]))
                  goto refused;
               o.text = op == Op::LoadImmediateString ? strings + value : wordIdent(code[ip + 1]);
               g.ops.push_back(o);
               ip += 3;
               g.nextIp = ip;
               g.fallsThrough = false;
               break;
            }
            default:
               unresolved = unresolved || op == Op::CallResolve || op == Op::LoadTaggedString;
               goto refused;
            }
            break;
         refused:
            // A function body with this is not direct; a loop hands over to
            // the interpreter here.
            if (!loop)
               return false;
            g.ops.setSize(opsMark);
            body->specs.setSize(specsMark);
            ints = intsMark;
            floats_ = floatsMark;
            g.ops.push_back(makeOp(DirectExit, ip));
            g.nextIp = ip;
            g.fallsThrough = false;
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
         body->lazyTextLocals = 0;
         for (U32 i = 0; i < body->paramLocal.size(); i++)
            body->lazyTextLocals |= U64(1) << body->paramLocal[i];
         for (U32 i = 0; i < body->ops.size(); i++)
         {
            const DirectOp& o = body->ops[i];
            if (takesLocal(o.kind))
               body->lazyTextLocals &= ~(U64(1) << o.a);
            if (o.kind == DirectCopyLocal)
               body->lazyTextLocals &= ~(U64(1) << o.b);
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
         body->fields.clear();
         body->bareReturn = false;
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
         work.push_back(Pending{entryIp, 0, 0});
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
            Vector<U32> targets, keptTargets;
            if (!decodeGroup(*g, targets, keptTargets))
               return Refused;
            for (U32 i = 0; i < keptTargets.size(); i++)
               work.push_back(Pending{keptTargets[i], g->ints + 1, g->floats});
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
         // A loop without calls or fields runs faster in the interpreter's
         // prepared runs: such a body stays with the interpreter.
         if (loop)
         {
            bool worth = false;
            for (U32 i = 0; i < groups.size() && !worth; i++)
               for (U32 k = 0; k < groups[i]->ops.size() && !worth; k++)
               {
                  const DirectOp& o = groups[i]->ops[k];
                  worth = o.ip >= body->loopStart && o.ip <= body->loopEnd &&
                          (o.kind == DirectInvoke || (o.kind >= DirectFieldLoadFloat && o.kind <= DirectFieldIndexLoadInt));
               }
            if (!worth)
               return false;
         }
         else if (body->sites.empty() && body->fields.empty())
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
         if (firstOp[entryIp - start] < 0)
            return false;
         body->entryOp = U32(firstOp[entryIp - start]);
         return true;
      }

      // Whether an operation's a is a local it reads or stores.
      static bool takesLocal(DirectKind kind)
      {
         switch (kind)
         {
         case DirectLoadFloat:
         case DirectLoadInt:
         case DirectStoreFloat:
         case DirectStoreInt:
         case DirectReturnLocal:
         case DirectCopyLocal:
         case DirectStoreText:
         case DirectConstLocalOperator:
         case DirectConstLocalArg:
         case DirectConstLocalCompareJump:
         case DirectLocalOperator:
         case DirectConstLocalUpdate:
#define D_LOCAL_KIND(family, op) case family##op:
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectConstLocalOperator)
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectConstLocalArg)
            V_COMPARISONS(D_LOCAL_KIND, DirectConstLocalCompareJump)
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectLocalOperator)
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectConstLocalUpdate)
#undef D_LOCAL_KIND
            return true;
         default:
            return false;
         }
      }

      // The kind of an operator or comparison for its operator.
      static void specialize(DirectOp& o)
      {
         switch (o.kind)
         {
         case DirectFloatOperator:
            o.kind = DirectKind(DirectFloatOperatorAdd + (o.op - Op::Add));
            break;
         case DirectIntOperator:
            // (The shifts and logical operators keep the family's kind.)
            if (isIntArithmetic(o.op))
               o.kind = DirectKind(DirectIntOperatorXor + (o.op - Op::Xor));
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
         case DirectLocalOperator:
            o.kind = DirectKind(DirectLocalOperatorAdd + (o.op - Op::Add));
            break;
         case DirectFloatToIntOperator:
            o.kind = DirectKind(DirectFloatToIntOperatorXor + (o.op - Op::Xor));
            break;
         case DirectConstLocalUpdate:
            o.kind = DirectKind(DirectConstLocalUpdateAdd + (o.op - Op::Add));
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

bool CodeBlock::runDirectLoop(U32 functionIp, U32 ip, U32 backIp, U32* next, U32* handedAt)
{
   if (!smFastPaths || gEvalState.traceOn || smDebugHooks.pushStackFrame || gAbort)
      return false;
   PreparedForm& form = preparedForm();
   if (ip >= form.size || backIp >= form.size || functionIp >= form.size)
      return false;
   if (!form.loopAt)
   {
      form.loopAt = static_cast<S32*>(V_ALLOC(sizeof(S32) * form.size));
      for (U32 i = 0; i < form.size; i++)
         form.loopAt[i] = PreparedForm::NotBuilt;
   }
   S32 index = form.loopAt[ip];
   const S32 unresolvedMark = PreparedForm::Unresolved - S32(mRewriteCount & 0x3fffffff);
   if (index == PreparedForm::NotBuilt || (index <= PreparedForm::Unresolved && index != unresolvedMark))
   {
      DirectBuilder builder(code, codeSize, functionStrings, functionStringsSize, functionFloats, functionFloatCount);
      DirectBody* body = builder.build(functionIp, ip, backIp);
      if (body)
      {
         form.directBodies.push_back(body);
         index = S32(form.directBodies.size() - 1);
      }
      else
         index = builder.unresolved ? unresolvedMark : PreparedForm::NoRun;
      form.loopAt[ip] = index;
   }
   if (index < 0)
      return false;
   DirectBody& body = *form.directBodies[U32(index)];
   // A loop that hands over inside itself and is back at its start in the
   // same execution does something on every pass that needs the
   // interpreter: after a few such passes it stays with the interpreter.
   if (*handedAt == ip && ++body.loopExits >= MaxLoopHandOvers)
   {
      form.loopAt[ip] = PreparedForm::NoRun;
      return false;
   }
   DirectCall call = {nullptr, nullptr, nullptr, 0, gDirectArgs, true, false, 0.0, true, 0, 0};
   runDirect(body, call);
   *next = call.exitIp;
   *handedAt = call.exitIp >= body.loopStart && call.exitIp <= body.loopEnd ? ip : ~0u;
   return true;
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
      CodeBlock::DirectBody* body;
      VariableEntry** slots;
      InternedString functionName;
      Namespace* ns;
      CodeBlock* code;
      U32 callIp;            // the call it is making
      VariableTable* frame;  // null until made
      U64 frameStamp;
      // Parameters given numbers and not bound to entries yet (one bit per
      // local: the number is in numbers, as the entry's float view would
      // read): an entry is made only when something needs one (a store, a
      // text, the frame). Never set while the activation has a frame.
      U64 lazy;
      F64* numbers;
      // The same for parameters given texts by a direct caller (a constant,
      // or the text of one of its own locals, which nothing changes until
      // the frames are made or the call returns).
      U64 lazyText;
      const char** texts;
      // Some slot holds an entry (made by the call or since).
      bool hasEntries;
      // The call it runs (read back from here once the body runs: the
      // threaded code keeps its registers for the value stacks).
      DirectCall* call;
   };
   DirectActivation* gDirectTop = nullptr;

   // Binds a parameter still held as a number to an entry of its own,
   // holding that number as the binding at the call would have.
   __attribute__((noinline)) VariableEntry* bindLazyLocal(DirectActivation& a, U32 index)
   {
      CodeBlock::DirectBody& body = *a.body;
      VariableEntry* entry;
      if (body.spareCount)
      {
         entry = body.spare[--body.spareCount];
         entry->name = body.locals[index];
      }
      else
         entry = VariableEntry::create(body.locals[index]);
      if (a.lazy & (U64(1) << index))
         entry->setNumberKeepingBuffer(F32(a.numbers[index]));
      else
         entry->setStringValue(a.texts[index]);
      a.slots[index] = entry;
      a.hasEntries = true;
      a.lazy &= ~(U64(1) << index);
      a.lazyText &= ~(U64(1) << index);
      return entry;
   }

   // Makes the frames of the frameless activations on top, oldest first:
   // each gets the variables its slots hold, as the interpreter's frame
   // would hold them.
   void makeDirectFrames(DirectActivation* a)
   {
      if (!a || a->frame)
         return;
      makeDirectFrames(a->below);
      for (U32 i = 0; a->lazy | a->lazyText; i++)
         if ((a->lazy | a->lazyText) & (U64(1) << i))
            bindLazyLocal(*a, i);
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

   // The variable of a direct body's local that its slot does not hold
   // yet: made when asked, else looked up by name in its frame (when it has
   // one); an undefined one is warned of as the interpreter's select does
   // (unless quiet: the interpreter will select it itself).
   __attribute__((noinline)) VariableEntry* findDirectLocal(DirectActivation& a, U32 index, bool create,
                                                            bool quiet = false)
   {
      if ((a.lazy | a.lazyText) & (U64(1) << index))
         return bindLazyLocal(a, index);
      InternedString name = a.body->locals[index];
      VariableEntry* entry;
      if (a.frame)
         entry = create ? a.frame->add(name) : a.frame->find(name);
      else
         entry = create ? VariableEntry::create(name) : nullptr;
      a.slots[index] = entry;
      if (entry)
         a.hasEntries = true;
      if (!entry && gConWarnUndefinedVariables && !quiet)
         Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s", name);
      return entry;
   }

   // A local's value as an argument, as LoadVariableString + PushString
   // give it: a number whose text reads back exactly, or its text.
   // A float variable's value as an argument.
   __attribute__((always_inline)) inline void floatArgument(F64 value, DirectArg& arg)
   {
      if (hasExactText(value))
      {
         arg.isNumber = true;
         arg.number = value;
         return;
      }
      arg.isNumber = false;
      formatFloatText(arg.buffer, value);
      arg.text = arg.buffer;
   }

   __attribute__((always_inline)) inline void localArgument(VariableEntry* entry, DirectArg& arg)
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
         floatArgument(F64(entry->fval), arg);
         return;
      }
      arg.text = entry->getStringValue();
   }

   // The number a variable holds as a number (-1 when it holds none): an
   // object id held that way is remembered by call and field sites.
   inline F64 heldNumber(VariableEntry* entry)
   {
      if (!entry)
         return -1.0;
      if (entry->kind == VariableEntry::KindFloat)
         return F64(entry->getFloatValue());
      if (entry->kind == VariableEntry::KindInt)
         return F64(S32(entry->getIntValue()));
      return -1.0;
   }

   // The text of an argument (a method call's receiver).
   const char* argumentText(DirectArg& arg)
   {
      if (!arg.isNumber)
         return arg.text;
      arg.buffer[ScriptStringStack::formatInt(arg.buffer, S64(arg.number))] = 0;
      return arg.buffer;
   }

   // What the current string holds where a direct body has left it
   // unwritten: the interpreter's instructions would have written it, and a
   // bare return gives it (written by a bare return, before the interpreter
   // takes over, and before a callee that may return it runs).
   struct PendingText
   {
      enum : U8
      {
         Written,   // the current string holds it
         Float,     // "%g" of number
         Int,       // "%d" of number
         Text,      // text
      };
      U8 kind = Written;
      F64 number = 0.0;
      const char* text = nullptr;

      void write()
      {
         if (kind == Float)
            setFloatText(number);
         else if (kind == Int)
            setIntText(S32(number));
         else if (kind == Text)
            gStringStack.setStringValue(text);
         kind = Written;
      }
      void set(U8 k, F64 value)
      {
         kind = k;
         number = value;
      }
   };

   // The object a field site's receiver names, as SelectObject finds it by
   // the receiver's text (which is left pending as the current string).
   // An object id held as a number is found through the site's slots
   // without its text.
   SimObject* fieldReceiver(DirectFieldSite& site, VariableEntry* entry, PendingText& pending, U64 tableStamp)
   {
      if (!site.isLocal)
      {
         pending.kind = PendingText::Text;
         pending.text = site.text;
         return lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2], site.text);
      }
      if (entry && (entry->kind == VariableEntry::KindFloat || entry->kind == VariableEntry::KindInt))
      {
         const bool isInt = entry->kind == VariableEntry::KindInt;
         const F64 value = isInt ? F64(S32(entry->ival)) : F64(entry->fval);
         pending.set(isInt ? PendingText::Int : PendingText::Float, value);
         DirectArg arg;
         localArgument(entry, arg);
         SimObject* object =
            lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2], argumentText(arg));
         // An id of digits alone is remembered by its number.
         if (value >= 1.0 && value < 1e6 && F64(U64(value)) == value)
         {
            site.lastId = value;
            site.lastStamp = tableStamp;
            site.lastObject = object;
         }
         return object;
      }
      pending.kind = PendingText::Written;
      gStringStack.setStringValue(entry ? entry->getStringValue() : "");
      return lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2],
                              gStringStack.getStringValue());
   }

   // An indexed field's load (site, DirectFieldIndexLoadFloat / Int), as
   // the interpreter's instructions do it: the index's text (number: the
   // number on the stack for IndexFloat / IndexInt), the receiver's object,
   // then getFieldText with that index read as a number; the current
   // string is left as the index's text. Returns false, having changed
   // nothing a script sees, when the interpreter must do it instead: the
   // name is a field of the object's class, or too long for here.
   __attribute__((noinline)) bool loadIndexedField(DirectActivation& a, DirectFieldSite& site, PendingText& pending,
                                                   U64 tableStamp, F64 number, bool isInt, F64* floatValue,
                                                   S64* intValue)
   {
      // The locals are looked up quietly: the interpreter warns of an
      // undefined one itself when it takes over.
      VariableEntry* indexEntry = nullptr;
      bool indexUndefined = false;
      DirectArg index;
      index.isNumber = false;
      switch (site.indexKind)
      {
      case IndexLocal:
         indexEntry = a.slots[site.indexLocal];
         if (!indexEntry)
         {
            indexEntry = findDirectLocal(a, site.indexLocal, (site.indexFlags & DirectCreate) != 0, true);
            indexUndefined = !indexEntry;
         }
         localArgument(indexEntry, index);
         break;
      case IndexFloat:
         formatFloatText(index.buffer, number);
         index.text = index.buffer;
         break;
      case IndexInt:
         index.buffer[ScriptStringStack::formatInt(index.buffer, S32(number))] = 0;
         index.text = index.buffer;
         break;
      default:
         index.text = site.indexText;
         break;
      }
      VariableEntry* receiverEntry = nullptr;
      bool receiverUndefined = false;
      if (site.isLocal)
      {
         receiverEntry = a.slots[site.local];
         if (!receiverEntry)
         {
            receiverEntry = findDirectLocal(a, site.local, (site.flags & DirectCreate) != 0, true);
            receiverUndefined = !receiverEntry;
         }
      }
      SimObject* object;
      if (site.lastStamp == tableStamp && heldNumber(receiverEntry) == site.lastId)
         object = site.lastObject;
      else
         object = fieldReceiver(site, receiverEntry, pending, tableStamp);
      const char* indexText = argumentText(index);
      const U32 indexLength = U32(strLength(indexText));

      DynamicFieldTable* table = nullptr;
      if (object)
      {
         const U32 flags = object->getFlags();
         table = (flags & SimObject::ModDynamicFields) ? object->getFieldDictionary() : nullptr;
         if (flags & SimObject::ModStaticFields)
         {
            // A field of the class is read by the interpreter (its
            // elements are the class's own).
            const U64 known = object->getFieldDictionary() && !gDynamicFieldCountWrapped
                                 ? U64(object->getFieldDictionary()->changeCount())
                                 : 0;
            if (!known || site.entry.stamp != known)
            {
               if (object->findField(site.field))
                  return false;
               site.entry.stamp = known;
            }
         }
      }
      char name[256];
      if (table && site.fieldLength + indexLength >= sizeof(name))
         return false;

      if (gConWarnUndefinedVariables)
      {
         if (indexUndefined)
            Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s",
                            a.body->locals[site.indexLocal]);
         if (receiverUndefined)
            Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s",
                            a.body->locals[site.local]);
      }
      DynamicFieldEntry* field = nullptr;
      if (table)
      {
         // A name never interned is no field's.
         memCopy(name, site.field, site.fieldLength);
         memCopy(name + site.fieldLength, indexText, indexLength + 1);
         InternedString interned = gStringTable->find(name);
         field = interned ? table->find(interned) : nullptr;
      }
      if (isInt)
         *intValue = field ? S64(field->wordValue()) : 0;
      else
         *floatValue = field ? field->floatValue() : 0.0;

      // The current string: the index's text.
      if (site.indexKind == IndexFloat)
         pending.set(PendingText::Float, number);
      else if (site.indexKind == IndexInt || index.isNumber)
         pending.set(PendingText::Int, site.indexKind == IndexInt ? number : index.number);
      else if (site.indexKind == IndexText)
      {
         pending.kind = PendingText::Text;
         pending.text = site.indexText;
      }
      else
      {
         gStringStack.setStringValue(indexText);
         pending.kind = PendingText::Written;
      }
      return true;
   }

   // A number stored into a field as SaveFieldFloat / SaveFieldInt store
   // it: kept as the number where its text is plain (nothing is stored
   // without an object: field null).
   void storeFieldFloat(DynamicFieldEntry* field, F64 value, PendingText& pending)
   {
      pending.set(PendingText::Float, value);
      if (!field)
         return;
      if (hasPlainText(value))
         field->setPlainNumber(value);
      else
      {
         char text[32];
         formatFloatText(text, value);
         field->setText(text);
      }
   }
   void storeFieldInt(DynamicFieldEntry* field, S32 value, PendingText& pending)
   {
      pending.set(PendingText::Int, F64(value));
      if (!field)
         return;
      if (hasPlainText(F64(value)))
         field->setPlainNumber(F64(value));
      else
      {
         char text[24];
         ScriptStringStack::formatInt(text, value);
         field->setText(text);
      }
   }
}

void CodeBlock::runDirect(DirectBody& body, DirectCall& call)
{
   call.isNumber = false;
   // A loop runs in the interpreter's execution: no call of its own.
   const bool loop = call.loop;
   if (!loop)
   {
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
      gStringStack.resetFunctionOffset();
   }
   gExecutionSerial++;
   incRefCount();
   mDirectRunning++;
   PreparedForm* const form = mPrepared;

   // (A direct body leaves nothing on the string stack: an interpreter
   // resuming it unwinds what it left itself.)
   const U32 entryIntTop = gIntTop;
   const U32 entryFloatTop = gFloatTop;
   U32 intTop = gIntTop;
   U32 floatTop = gFloatTop;

   VariableEntry* slots[MaxDirectLocals];
   F64 numbers[MaxDirectLocals];
   const char* texts[MaxDirectLocals];
   U64 lazy = 0;
   U64 lazyText = 0;
   const U32 localCount = body.locals.size();
   // (Most bodies have a few locals: the first four are cleared at once,
   // the rest in a loop, cheaper than a call of memset.)
   slots[0] = slots[1] = slots[2] = slots[3] = nullptr;
   for (U32 i = 4; i < localCount; i++)
   {
      slots[i] = nullptr;
      __asm__("" : "+r"(i));
   }
   const U32 bound = call.argc < body.params.size() ? call.argc : body.params.size();
   const DirectArg* const args = call.args;
   const S32* const paramLocal = body.paramLocal.address();
   bool hasEntries = false;
   for (U32 i = 0; i < bound; i++)
   {
      const U32 local = U32(paramLocal[i]);
      VariableEntry*& entry = slots[local];
      // A number waits in numbers until something needs its entry.
      const U64 bit = U64(1) << local;
      if (!entry && args[i].isNumber)
      {
         // (Exact in single precision, as the entry would hold it.)
         numbers[local] = args[i].number;
         lazy |= bit;
         lazyText &= ~bit;
         continue;
      }
      // (Not an argument's own buffer: the callee's calls write it.)
      if (!entry && (body.lazyTextLocals & bit) && !call.forInterpreter && args[i].text != args[i].buffer)
      {
         texts[local] = args[i].text;
         lazyText |= bit;
         lazy &= ~bit;
         continue;
      }
      lazy &= ~bit;
      lazyText &= ~bit;
      hasEntries = true;
      if (!entry)
      {
         if (body.spareCount)
         {
            entry = body.spare[--body.spareCount];
            entry->name = body.params[i];
         }
         else
            entry = VariableEntry::create(body.params[i]);
      }
      const DirectArg& arg = call.args[i];
      if (arg.isNumber)
         entry->setNumberKeepingBuffer(F32(arg.number));
      else
         entry->setStringValue(arg.text);
   }
   DirectActivation activation = {gDirectTop, &body, slots, call.functionName, call.ns, this, 0, nullptr, 0,
                                  lazy, numbers, lazyText, texts, hasEntries, &call};
   if (loop)
   {
      // Its variables are the frame's.
      activation.frame = gEvalState.topFrame();
      activation.frameStamp = activation.frame && activation.frame->hash ? activation.frame->hash->stamp : 0;
   }
   gDirectTop = &activation;

   CodeBlock* const savedBlock = smCurrentCodeBlock;
   smCurrentCodeBlock = this;
   if (savedBlock != this && name)
   {
      writeGlobal(gConFileVar, name);
      writeGlobal(gConRootVar, modPath);
   }

   const DirectOp* const ops = body.ops.address();
   const DirectOp* o = ops + body.entryOp;
   U32 resumeIp = 0;
   // The call being made (from its begin to its call).
   NamespaceEntry* calleeEntry = nullptr;
   DirectBody* callee = nullptr;
   SimObject* calleeObject = nullptr;
   PendingText pending;
   // Sim::tableChangeCount + 1 (changed only by what the body calls), read
   // by the first field operation after the start or a call (0 until then).
   U64 tableStamp = activation.call->tableStamp;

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
   // The float view of a local (0 when undefined): a parameter held as a
   // number is read without its entry (entry stays null then).
#define D_LOCAL_FLOAT(entry, value, index, create)                                                    \
   VariableEntry* entry = slots[index];                                                               \
   F64 value;                                                                                         \
   if (entry)                                                                                         \
      value = F64(entry->getFloatValue());                                                            \
   else if (activation.lazy & (U64(1) << (index)))                                                    \
      value = numbers[index];                                                                         \
   else                                                                                               \
   {                                                                                                  \
      D_SYNC();                                                                                       \
      entry = findDirectLocal(activation, index, (create) != 0);                                      \
      value = entry ? F64(entry->getFloatValue()) : 0.0;                                              \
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

   // The dynamic field of a field site's object: null when there is no
   // object (a load reads 0, a store stores nothing); the interpreter takes
   // over from the operation when the object has no such dynamic field (a
   // field of its class, or a field not made yet).
#define D_FIELD_ENTRY(field)                                                                          \
   DirectFieldSite& site = body.fields[o->a];                                                         \
   VariableEntry* receiverEntry = nullptr;                                                            \
   F64 held = -1.0;                                                                                   \
   if (site.isLocal)                                                                                  \
   {                                                                                                  \
      receiverEntry = slots[site.local];                                                              \
      if (receiverEntry)                                                                              \
         held = heldNumber(receiverEntry);                                                            \
      else if (activation.lazy & (U64(1) << site.local))                                              \
         held = numbers[site.local];                                                                  \
      else                                                                                            \
      {                                                                                               \
         D_SYNC();                                                                                    \
         receiverEntry = findDirectLocal(activation, site.local, (site.flags & DirectCreate) != 0);   \
         held = heldNumber(receiverEntry);                                                            \
      }                                                                                               \
   }                                                                                                  \
   SimObject* fieldObject;                                                                            \
   if (!tableStamp)                                                                                   \
      tableStamp = U64(Sim::tableChangeCount()) + 1;                                                  \
   if (site.lastStamp == tableStamp && held == site.lastId)                                           \
   {                                                                                                  \
      fieldObject = site.lastObject;                                                                  \
      pending.set(PendingText::Float, site.lastId);                                                   \
   }                                                                                                  \
   else                                                                                               \
   {                                                                                                  \
      if (site.isLocal && !receiverEntry && (activation.lazy & (U64(1) << site.local)))               \
      {                                                                                               \
         D_SYNC();                                                                                    \
         receiverEntry = bindLazyLocal(activation, site.local);                                       \
      }                                                                                               \
      fieldObject = fieldReceiver(site, receiverEntry, pending, tableStamp);                          \
   }                                                                                                  \
   DynamicFieldEntry* const field = fieldObject ? siteField(&site.entry, fieldObject, site.field) : nullptr; \
   if (!field && fieldObject)                                                                         \
   {                                                                                                  \
      resumeIp = o->ip;                                                                               \
      goto resume;                                                                                    \
   }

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
      &&L_DirectReturnNone,
      &&L_DirectJumpIfKeep,
      &&L_DirectJumpIfNotKeep,
      &&L_DirectExit,
      &&L_DirectCopyLocal,
      &&L_DirectStoreText,
      &&L_DirectFieldLoadFloat,
      &&L_DirectFieldLoadInt,
      &&L_DirectFieldUpdateFloat,
      &&L_DirectFieldUpdateInt,
      &&L_DirectFieldStoreFloat,
      &&L_DirectFieldStoreInt,
      &&L_DirectFieldStoreText,
      &&L_DirectFieldIndexLoadFloat,
      &&L_DirectFieldIndexLoadInt,
      &&L_DirectConstLocalOperator,
      &&L_DirectConstLocalArg,
      &&L_DirectConstLocalCompareJump,
      &&L_DirectLocalOperator,
      &&L_DirectFloatToIntOperator,
      &&L_DirectConstLocalUpdate,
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
         D_LOCAL_FLOAT(entry, value, o->a, o->flags & DirectCreate);
         D_PUSH_FLOAT(value);
         D_NEXT();
      }
      L_DirectLoadInt:
      {
         if (!slots[o->a] && (activation.lazy & (U64(1) << o->a)))
         {
            D_PUSH_INT(S64(S32(VariableEntry::truncateToWord(F32(numbers[o->a])))));
            D_NEXT();
         }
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
#define D_BODY_DirectIntOperator(op)                                                                  \
   {                                                                                                  \
      const S64 a = gIntStack[intTop - 1];                                                            \
      const S64 b = gIntStack[intTop - 2];                                                            \
      intTop--;                                                                                       \
      gIntStack[intTop - 1] = intArithmetic(op, a, b);                                                \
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
   D_LOCAL_FLOAT(entry, value, o->a, o->flags & DirectCreate);                                        \
   if (floatTop + 1 >= ValueStackSize)                                                                \
      D_FAULT(o->ip, "script value stack overflow")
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
      // The local is pushed (with its check) and taken by the operator.
#define D_BODY_DirectLocalOperator(op)                                                                \
   {                                                                                                  \
      D_LOCAL_FLOAT(entry, local, o->a, o->flags & DirectCreate);                                     \
      if (floatTop >= ValueStackSize)                                                                 \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      gFloatStack[floatTop - 1] = floatArithmetic(op, local, gFloatStack[floatTop - 1]);              \
      D_NEXT();                                                                                       \
   }
      // The integer is pushed (with its check) and taken by the operator.
#define D_BODY_DirectFloatToIntOperator(op)                                                           \
   {                                                                                                  \
      if (intTop >= ValueStackSize)                                                                   \
         D_FAULT(o->ip, "script value stack overflow");                                               \
      const S64 a = floatToInt(gFloatStack[--floatTop]);                                              \
      gIntStack[intTop - 1] = intArithmetic(op, a, gIntStack[intTop - 1]);                            \
      D_NEXT();                                                                                       \
   }
      // (The store selects the local again, made if it was undefined.)
#define D_BODY_DirectConstLocalUpdate(op)                                                             \
   {                                                                                                  \
      D_CONST_LOCAL(local);                                                                           \
      const F64 value = floatArithmetic(op, local, o->floatValue);                                    \
      if (!entry)                                                                                     \
      {                                                                                               \
         D_SYNC();                                                                                    \
         entry = findDirectLocal(activation, o->a, true);                                             \
      }                                                                                               \
      entry->setFloatValue(F32(value));                                                               \
      D_NEXT();                                                                                       \
   }
      L_DirectConstLocalUpdate:
         D_BODY_DirectConstLocalUpdate(o->op)
      L_DirectLocalOperator:
         D_BODY_DirectLocalOperator(o->op)
      L_DirectFloatToIntOperator:
         D_BODY_DirectFloatToIntOperator(o->op)
#define D_OPERATOR_LABEL(family, opname)                                                              \
   L_##family##opname : D_BODY_##family(Op::opname)
      D_OPERATOR_KINDS(D_OPERATOR_LABEL)
#undef D_OPERATOR_LABEL
#undef D_BODY_DirectFloatOperator
#undef D_BODY_DirectIntOperator
#undef D_BODY_DirectCompareJump
#undef D_BODY_DirectConstLocalOperator
#undef D_BODY_DirectConstLocalArg
#undef D_BODY_DirectConstLocalCompareJump
#undef D_BODY_DirectLocalOperator
#undef D_BODY_DirectConstLocalUpdate
#undef D_BODY_DirectFloatToIntOperator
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
            if (!tableStamp)
               tableStamp = U64(Sim::tableChangeCount()) + 1;
            const U64 tableNow = tableStamp;
            VariableEntry* receiverEntry = nullptr;
            F64 held = -1.0;
            if (spec.isLocal)
            {
               // (An undefined receiver names no object: the interpreter
               // takes the call over and warns of it.)
               receiverEntry = slots[spec.local];
               if (!receiverEntry && (activation.lazy & (U64(1) << spec.local)))
                  held = numbers[spec.local];
               else
               {
                  if (!receiverEntry)
                     receiverEntry =
                        findDirectLocal(activation, spec.local, (spec.flags & DirectCreate) != 0, true);
                  held = heldNumber(receiverEntry);
               }
            }
            // The receiver is the call's first argument (nothing between
            // here and the call changes it).
            DirectArg& receiver = gDirectArgs[0];
            if (!spec.isLocal && site.objectStamp == tableNow)
            {
               calleeObject = site.object;
               receiver.isNumber = false;
               receiver.text = spec.text;
            }
            else if (site.lastIdStamp == tableNow && held == site.lastId)
            {
               calleeObject = site.lastIdObject;
               receiver.isNumber = true;
               receiver.number = site.lastId;
            }
            else
            {
               if (spec.isLocal && !receiverEntry && (activation.lazy & (U64(1) << spec.local)))
                  floatArgument(held, receiver);
               else if (spec.isLocal)
                  localArgument(receiverEntry, receiver);
               else
               {
                  receiver.isNumber = false;
                  receiver.text = spec.text;
               }
               calleeObject = lookupCallObject(&site.receiver[0], &site.receiver[1], &site.receiver[2],
                                               argumentText(receiver));
               // A constant text names the same object while no id or name
               // table changes, and so does an id of digits alone held as a
               // number.
               if (!spec.isLocal)
               {
                  site.objectStamp = tableNow;
                  site.object = calleeObject;
               }
               else if (receiver.isNumber && receiver.number >= 1.0 && receiver.number < 1e6 &&
                        F64(U64(receiver.number)) == receiver.number)
               {
                  site.lastId = receiver.number;
                  site.lastIdStamp = tableNow;
                  site.lastIdObject = calleeObject;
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
         // (A method call's receiver was given at its begin.)
         for (U32 i = site.callKind == MethodCall ? 1 : 0; site.textArgs && i < site.argc; i++)
         {
            const DirectArgSpec& spec = body.specs[site.firstSpec + i];
            if (spec.isLocal && !slots[spec.local] && (activation.lazy & (U64(1) << spec.local)))
               floatArgument(numbers[spec.local], gDirectArgs[i]);
            else if (spec.isLocal && !slots[spec.local] && (activation.lazyText & (U64(1) << spec.local)))
            {
               gDirectArgs[i].isNumber = false;
               gDirectArgs[i].text = texts[spec.local];
            }
            else if (spec.isLocal)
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
         // A callee's bare return gives the current string it started with.
         if (callee->bareReturn)
            pending.write();
         // (Its results are set by the callee.)
         DirectCall inner;
         inner.functionName = site.functionName;
         inner.ns = calleeEntry->mNamespace;
         inner.packageName = calleeEntry->mPackage;
         inner.argc = site.argc;
         inner.args = gDirectArgs;
         inner.forInterpreter = false;
         inner.loop = false;
         inner.tableStamp = tableStamp;
         calleeEntry->mCode->runDirect(*callee, inner);
         intTop = gIntTop;
         floatTop = gFloatTop;
         tableStamp = inner.tableStamp;
         if (inner.isNumber)
            pending.set(PendingText::Int, inner.number);
         else
            pending.kind = PendingText::Written;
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
            activation.call->isNumber = inner.isNumber;
            activation.call->number = inner.number;
            goto finish;
         }
         D_NEXT();
      }
      L_DirectReturnFloat:
      {
         const F64 value = gFloatStack[--floatTop];
         if (hasExactText(value))
         {
            activation.call->isNumber = true;
            activation.call->number = value;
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
            activation.call->isNumber = true;
            activation.call->number = F64(value);
         }
         else
            setIntText(value);
         goto finish;
      }
      L_DirectReturnLocal:
      {
         // What localArgument gives, written straight into the current
         // string (kept apart: the base case of a recursion returns here).
         if (!slots[o->a] && (activation.lazy & (U64(1) << o->a)))
         {
            const F64 value = numbers[o->a];
            if (hasExactText(value))
            {
               activation.call->isNumber = true;
               activation.call->number = value;
            }
            else
               setFloatText(value);
            goto finish;
         }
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
               activation.call->isNumber = true;
               activation.call->number = F64(value);
            }
            else
               setIntText(value);
         }
         else if (entry->kind == VariableEntry::KindFloat)
         {
            const F64 value = F64(entry->fval);
            if (hasExactText(value))
            {
               activation.call->isNumber = true;
               activation.call->number = value;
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
      L_DirectReturnNone:
         pending.write();
         goto finish;
      L_DirectJumpIfKeep:
         if (gIntStack[intTop - 1] != 0)
            o = ops + o->a - 1;
         else
            intTop--;
         D_NEXT();
      L_DirectJumpIfNotKeep:
         if (gIntStack[intTop - 1] == 0)
            o = ops + o->a - 1;
         else
            intTop--;
         D_NEXT();
      L_DirectExit:
         resumeIp = o->ip;
         goto resume;
      L_DirectCopyLocal:
      {
         // The value as LoadVariableString gives it: a number whose text
         // reads back exactly stays a number; a text goes through the
         // current string (where the interpreter leaves it).
         D_LOCAL(from, o->b, o->flags & DirectCreate);
         DirectArg value;
         localArgument(from, value);
         D_LOCAL(into, o->a, true);
         if (value.isNumber)
         {
            into->setNumberKeepingBuffer(F32(value.number));
            pending.set(PendingText::Float, value.number);
         }
         else
         {
            gStringStack.setStringValue(value.text);
            into->setStringValue(gStringStack.getStringValue());
            pending.kind = PendingText::Written;
         }
         D_NEXT();
      }
      L_DirectStoreText:
      {
         D_LOCAL(entry, o->a, true);
         entry->setStringValue(o->text);
         pending.kind = PendingText::Text;
         pending.text = o->text;
         D_NEXT();
      }
      L_DirectFieldLoadFloat:
      {
         D_FIELD_ENTRY(field);
         D_PUSH_FLOAT(field ? field->floatValue() : 0.0);
         D_NEXT();
      }
      L_DirectFieldLoadInt:
      {
         D_FIELD_ENTRY(field);
         D_PUSH_INT(field ? S64(field->wordValue()) : 0);
         D_NEXT();
      }
      L_DirectFieldIndexLoadFloat:
      L_DirectFieldIndexLoadInt:
      {
         const DirectFieldSite& site = body.fields[o->a];
         const bool isInt = o->kind == DirectFieldIndexLoadInt;
         // (An index number is taken off the stack once the load is done.)
         F64 number = 0.0;
         if (site.indexKind == IndexFloat)
            number = gFloatStack[floatTop - 1];
         else if (site.indexKind == IndexInt)
            number = F64(S32(U32(gIntStack[intTop - 1])));
         D_SYNC();
         if (!tableStamp)
            tableStamp = U64(Sim::tableChangeCount()) + 1;
         F64 floatValue = 0.0;
         S64 intValue = 0;
         if (!loadIndexedField(activation, body.fields[o->a], pending, tableStamp, number, isInt, &floatValue,
                               &intValue))
         {
            resumeIp = o->ip;
            goto resume;
         }
         if (site.indexKind == IndexFloat)
            floatTop--;
         else if (site.indexKind == IndexInt)
            intTop--;
         if (isInt)
            D_PUSH_INT(intValue);
         else
            D_PUSH_FLOAT(floatValue);
         D_NEXT();
      }
      // The field's value is the top operand (a), the one below it (b).
      L_DirectFieldUpdateFloat:
      {
         D_FIELD_ENTRY(field);
         const F64 value = floatArithmetic(o->op, field ? field->floatValue() : 0.0, gFloatStack[floatTop - 1]);
         gFloatStack[floatTop - 1] = value;
         storeFieldFloat(field, value, pending);
         if (o->flags & DirectDrop)
            floatTop--;
         D_NEXT();
      }
      L_DirectFieldUpdateInt:
      {
         D_FIELD_ENTRY(field);
         const S64 value = intArithmetic(o->op, field ? S64(field->wordValue()) : 0, gIntStack[intTop - 1]);
         gIntStack[intTop - 1] = value;
         storeFieldInt(field, S32(U32(value)), pending);
         if (o->flags & DirectDrop)
            intTop--;
         D_NEXT();
      }
      L_DirectFieldStoreFloat:
      {
         D_FIELD_ENTRY(field);
         storeFieldFloat(field, gFloatStack[--floatTop], pending);
         D_NEXT();
      }
      L_DirectFieldStoreInt:
      {
         D_FIELD_ENTRY(field);
         storeFieldInt(field, S32(U32(gIntStack[--intTop])), pending);
         D_NEXT();
      }
      L_DirectFieldStoreText:
      {
         D_FIELD_ENTRY(field);
         if (field)
            field->setText(o->text);
         pending.kind = PendingText::Text;
         pending.text = o->text;
         D_NEXT();
      }
#undef D_FIELD_ENTRY
   }
#undef D_NEXT

resume:
   // The interpreter runs the rest of the body in this frame (a loop's
   // interpreter goes on there).
   D_SYNC();
   pending.write();
   if (loop)
   {
      activation.call->exitIp = resumeIp;
      goto done;
   }
   activation.callIp = resumeIp;
   gResumeFunctionIp = body.functionIp;
   makeDirectFrames(&activation);
   resumeBody(resumeIp, activation.call->functionName, activation.call->ns, activation.call->packageName);
   intTop = gIntTop;
   floatTop = gFloatTop;
   // (The interpreter may have made or deleted anything.)
   tableStamp = 0;
   activation.call->isNumber = false;
   if (gAbort)
      goto unwind;
   goto done;

finish:
   // A number result is written as its text where something reads it.
   if (activation.call->isNumber && (activation.call->forInterpreter || gEvalState.traceOn))
   {
      setIntText(S32(activation.call->number));
      if (!gEvalState.traceOn)
         recordNumberResult(activation.call->number);
      if (activation.call->forInterpreter)
         activation.call->isNumber = false;
   }
   goto done;

unwind:
   if (intTop > entryIntTop)
      intTop = entryIntTop;
   if (floatTop > entryFloatTop)
      floatTop = entryFloatTop;
   gStringStack.setStringValue("");
   activation.call->isNumber = false;
   tableStamp = 0;

done:
#undef D_SYNC
#undef D_FAULT
#undef D_LOCAL
#undef D_LOCAL_FLOAT
#undef D_PUSH_FLOAT
#undef D_PUSH_INT
   gIntTop = intTop;
   gFloatTop = floatTop;
   gDirectTop = activation.below;
   // What the caller may go on knowing: direct bodies make, delete and
   // rename no object.
   activation.call->tableStamp = tableStamp;
   if (loop)
   {
      smCurrentCodeBlock = savedBlock;
      if (--mDirectRunning == 0 && mRetiredForms)
         freeRetiredForms();
      decRefCount();
      return;
   }
   if (smDebugHooks.popStackFrame)
      smDebugHooks.popStackFrame();
   if (activation.frame)
      gEvalState.popFrame();
   else if (activation.hasEntries)
      for (U32 i = 0; i < localCount; i++)
      {
         VariableEntry* const entry = slots[i];
         if (!entry)
            continue;
         // (A local's entry is never bound to data: only globals are.)
         if (body.spareCount < MaxSpareEntries)
            body.spare[body.spareCount++] = entry;
         else
            VariableEntry::destroy(entry);
      }
   if (gEvalState.traceOn)
      printTrace(false, activation.call->packageName, activation.call->ns, activation.call->functionName, 0, nullptr, gStringStack.getStringValue());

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
