// The decoder of direct bodies: a function body (or a loop inside one) read
// once from its byte code into the operations runDirect runs
// (CodeBlock::directBody, CodeBlock::runDirectLoop); null where the body
// holds anything a direct body cannot do (see directBodies.cpp).

#include "console/directBody.h"

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "console/stringStack.h"

using namespace ScriptExec;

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

      // The global of that name (a '$' variable) among the body's
      // globals; -1 for anything else.
      S32 globalOf(U32 ip)
      {
         if (ip >= end)
            return -1;
         InternedString name = wordIdent(code[ip]);
         if (!name || name[0] != '$')
            return -1;
         for (U32 i = 0; i < body->globals.size(); i++)
            if (body->globals[i].name == name)
               return S32(i);
         DirectGlobal global = {};
         global.name = name;
         body->globals.push_back(global);
         return S32(body->globals.size() - 1);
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
      // StringToNone at ip store a text into, or the global (isGlobal); -1
      // when they are not there.
      S32 storedText(U32 ip, bool& isGlobal)
      {
         isGlobal = false;
         if (word(ip) != Op::SelectVariableCreate || word(ip + 2) != Op::SaveVariableString ||
             word(ip + 3) != Op::StringToNone)
            return -1;
         const S32 local = localOf(ip + 1);
         if (local >= 0)
            return local;
         isGlobal = true;
         return globalOf(ip + 1);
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

      // The receiver of a field at ip: a local's text, a global's text or
      // a constant text; the ip after it, or 0.
      U32 decodeReceiver(U32 ip, DirectFieldSite& site)
      {
         const U32 op = word(ip);
         if ((op == Op::SelectVariable || op == Op::SelectVariableCreate) && word(ip + 2) == Op::LoadVariableString)
         {
            site.flags = op == Op::SelectVariableCreate ? DirectCreate : 0;
            const S32 local = localOf(ip + 1);
            if (local < 0)
            {
               const S32 global = globalOf(ip + 1);
               if (global < 0)
                  return 0;
               site.global = U32(global) + 1;
               return ip + 3;
            }
            site.isLocal = true;
            site.local = U32(local);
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

      // An index's text at p, a local's (LoadVariableString) or a constant
      // text, into site's index; the next ip, or 0.
      U32 decodeIndexText(U32 p, DirectFieldSite& site)
      {
         const U32 op = word(p);
         if ((op == Op::SelectVariable || op == Op::SelectVariableCreate) && word(p + 2) == Op::LoadVariableString)
         {
            const S32 local = localOf(p + 1);
            if (local < 0)
               return 0;
            site.indexKind = IndexLocal;
            site.indexLocal = U32(local);
            site.indexFlags = op == Op::SelectVariableCreate ? DirectCreate : 0;
            return p + 3;
         }
         if ((site.indexText = constantText(p)) != nullptr)
         {
            site.indexKind = IndexText;
            return p + 2;
         }
         return 0;
      }

      // An indexed field's load at ip (see DirectFieldIndexLoadFloat); the
      // next ip, or 0. (An operator assignment of an indexed field, whose
      // store uses what its load selected, is left to the interpreter.)
      U32 decodeIndexedLoad(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops)
      {
         DirectFieldSite site = {};
         const U32 op = word(ip);
         U32 p;
         if (op == Op::FloatToString || op == Op::IntToString)
         {
            const bool isInt = op == Op::IntToString;
            if ((isInt ? ints : floats_) < 1)
               return 0;
            site.indexKind = isInt ? IndexInt : IndexFloat;
            p = ip + 1;
         }
         else if (!(p = decodeIndexText(ip, site)))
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

      // A store into an indexed field at ip (see DirectFieldIndexStore);
      // the next ip, or 0. (A number index, computed between the value's
      // text and the receiver, is left to the interpreter.)
      U32 decodeIndexedStore(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops)
      {
         DirectFieldSite site = {};
         const U32 op = word(ip);
         U16 value;
         S32 local = -1;
         U32 p;
         if (op == Op::FloatToString || op == Op::IntToString)
         {
            value = op == Op::IntToString ? 1 : 0;
            if ((value ? ints : floats_) < 1)
               return 0;
            p = ip + 1;
         }
         else if ((op == Op::SelectVariable || op == Op::SelectVariableCreate) && word(ip + 2) == Op::LoadVariableString)
         {
            value = 2;
            if ((local = localOf(ip + 1)) < 0)
               return 0;
            p = ip + 3;
         }
         else
            return 0;
         if (word(p) != Op::AdvanceString || !(p = decodeIndexText(p + 1, site)) || word(p) != Op::AdvanceString ||
             !(p = decodeReceiver(p + 1, site)) || !(p = decodeSelect(p, site)) ||
             word(p) != Op::TerminateRewindString || word(p + 1) != Op::SelectFieldArray ||
             word(p + 2) != Op::TerminateRewindString || word(p + 3) != Op::SaveFieldString ||
             word(p + 4) != Op::StringToNone)
            return 0;
         DirectOp o = makeOp(DirectFieldIndexStore, ip, body->fields.size(),
                             op == Op::SelectVariableCreate ? DirectCreate : 0, value);
         if (local >= 0)
            o.b = U32(local);
         ops.push_back(o);
         body->fields.push_back(site);
         if (value < 2)
            (value ? ints : floats_)--;
         return p + 5;
      }

      // A field's load, operator assignment or store at ip (see the field
      // kinds); the next ip, or 0.
      U32 decodeField(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops)
      {
         if (const U32 next = decodeIndexedLoad(ip, ints, floats_, ops))
            return next;
         if (const U32 next = decodeIndexedStore(ip, ints, floats_, ops))
            return next;
         DirectFieldSite site = {};
         const U32 op = word(ip);
         const char* text = constantText(ip);
         if ((op == Op::SelectVariable || op == Op::SelectVariableCreate) && word(ip + 2) == Op::LoadVariableString &&
             word(ip + 3) == Op::AdvanceString)
         {
            // A local's text stored.
            const S32 local = localOf(ip + 1);
            U32 p = ip + 4;
            if (local < 0 || !(p = decodeReceiver(p, site)) || !(p = decodeSelect(p, site)) ||
                word(p) != Op::TerminateRewindString || word(p + 1) != Op::SaveFieldString ||
                word(p + 2) != Op::StringToNone)
               return 0;
            DirectOp o = makeOp(DirectFieldStoreLocal, ip, body->fields.size(),
                                op == Op::SelectVariableCreate ? DirectCreate : 0);
            o.b = U32(local);
            ops.push_back(o);
            body->fields.push_back(site);
            return p + 3;
         }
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

      // A field's text returned (`return %this.hp;`: the receiver,
      // SelectObject, SelectField, LoadFieldString and Return at ip); the
      // next ip, or 0. (A loop leaves its function's returns to the
      // interpreter.)
      U32 decodeReturnField(U32 ip, Vector<DirectOp>& ops)
      {
         DirectFieldSite site = {};
         U32 p;
         if (loop || !(p = decodeReceiver(ip, site)) || !(p = decodeSelect(p, site)) ||
             word(p) != Op::LoadFieldString || word(p + 1) != Op::Return)
            return 0;
         ops.push_back(makeOp(DirectReturnField, ip, body->fields.size()));
         body->fields.push_back(site);
         return p + 2;
      }

      // A field's load inside an argument list (see
      // DirectFieldArgLoadFloat); the next ip, or 0. (Its operator
      // assignment, store or indexed load there is refused.)
      U32 decodeArgumentField(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops)
      {
         DirectFieldSite site = {};
         U32 p = decodeReceiver(ip, site);
         if (!p || !(p = decodeSelect(p, site)))
            return 0;
         const U32 load = word(p);
         if (load != Op::LoadFieldFloat && load != Op::LoadFieldInt)
            return 0;
         const bool isInt = load == Op::LoadFieldInt;
         ops.push_back(makeOp(isInt ? DirectFieldArgLoadInt : DirectFieldArgLoadFloat, ip, body->fields.size()));
         body->fields.push_back(site);
         (isInt ? ints : floats_)++;
         return p + 1;
      }

      // An element of a global array at ip with its numeric load, store or
      // operator assignment (see DirectArrayLoadFloat); the next ip, or 0.
      // Inside argument lists only its loads.
      U32 decodeArrayGlobal(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops, bool inArgs)
      {
         if (word(ip) != Op::LoadIdentifier || word(ip + 2) != Op::AdvanceString)
            return 0;
         DirectFieldSite site = {};
         site.field = wordIdent(code[ip + 1]);
         if (!site.field || site.field[0] != '$')
            return 0;
         U32 p = decodeIndexText(ip + 3, site);
         if (!p)
            return 0;
         if (word(p) == Op::AdvanceStringUnderscore)
         {
            // A second index (`$grid[%x, %y]`: joined by '_'), held in the
            // receiver's places: a local's text or a constant text.
            p++;
            if (word(p) == Op::SelectVariable && word(p + 2) == Op::LoadVariableString)
            {
               const S32 local = localOf(p + 1);
               if (local < 0)
                  return 0;
               site.isLocal = true;
               site.local = U32(local);
               p += 3;
            }
            else if ((site.text = constantText(p)) != nullptr)
               p += 2;
            else
               return 0;
            if (word(p) != Op::RewindString)
               return 0;
            p++;
         }
         const U32 select = word(p + 1);
         if (word(p) != Op::RewindString ||
             (select != Op::SelectArrayVariable && select != Op::SelectArrayVariableCreate))
            return 0;
         const bool create = select == Op::SelectArrayVariableCreate;
         site.flags = create ? DirectCreate : 0;
         site.fieldLength = U32(strLength(site.field));
         const U32 then = word(p + 2);
         const bool isInt = then == Op::LoadVariableInt || then == Op::SaveVariableInt;
         S32& depth = isInt ? ints : floats_;
         DirectOp o = makeOp(DirectArrayLoadFloat, ip, body->fields.size());
         U32 next;
         if (then == Op::LoadVariableFloat || then == Op::LoadVariableInt)
         {
            const U32 oper = word(p + 3);
            if (create && !inArgs && word(p + 4) == (isInt ? Op::SaveVariableInt : Op::SaveVariableFloat) &&
                (isInt ? isIntArithmetic(oper) : isFloatArithmetic(oper)) && depth >= 1)
            {
               // An operator assignment: the operand is on the stack.
               o.kind = isInt ? DirectArrayUpdateInt : DirectArrayUpdateFloat;
               o.op = U16(oper);
               next = p + 5;
            }
            else
            {
               o.kind = isInt ? DirectArrayLoadInt : DirectArrayLoadFloat;
               o.flags = inArgs ? DirectInArgs : 0;
               depth++;
               next = p + 3;
            }
         }
         else if (create && !inArgs && (then == Op::SaveVariableFloat || then == Op::SaveVariableInt) && depth >= 1)
         {
            o.kind = isInt ? DirectArrayStoreInt : DirectArrayStoreFloat;
            next = p + 3;
         }
         else
            return 0;
         if (o.kind != DirectArrayLoadFloat && o.kind != DirectArrayLoadInt &&
             word(next) == (isInt ? Op::IntToNone : Op::FloatToNone))
         {
            o.flags = DirectDrop;
            next++;
            depth--;
         }
         ops.push_back(o);
         body->fields.push_back(site);
         return next;
      }

      // One numeric instruction (or a select of a local or a global with
      // its load, store or operator and store, or a field's) at ip; the
      // next ip, or 0 when it is none. Inside argument lists (inArgs: the
      // interpreter cannot take over there) only loads: stores, and fields
      // but for their plain loads, are refused.
      U32 decodeNumeric(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops, bool inArgs)
      {
         const U32 op = word(ip);
         auto need = [&](S32 i, S32 f) { return ints >= i && floats_ >= f; };
         if (const U32 next =
                inArgs ? decodeArgumentField(ip, ints, floats_, ops) : decodeField(ip, ints, floats_, ops))
            return next;
         if (const U32 next = decodeArrayGlobal(ip, ints, floats_, ops, inArgs))
            return next;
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
               return decodeGlobal(ip, ints, floats_, ops, inArgs);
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
               bool intoGlobal;
               const S32 into = storedText(ip + 3, intoGlobal);
               if (into < 0)
                  return 0;
               DirectOp o = makeOp(intoGlobal ? DirectGlobalCopy : DirectCopyLocal, ip, U32(into),
                                   U8(create | (intoGlobal ? DirectIntoGlobal : 0)));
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
            bool intoGlobal = false;
            const S32 into = inArgs || !text ? -1 : storedText(ip + 2, intoGlobal);
            if (into < 0)
               return 0;
            DirectOp o = makeOp(intoGlobal ? DirectGlobalStoreText : DirectStoreText, ip, U32(into));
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

      // One step of a text expression at ip (see the text kinds): a text
      // made the current string where a concatenation or a comparison takes
      // it next, a step of the string stack, a comparison, or the current
      // string stored into a variable or a field; the next ip, or 0. Inside
      // an argument list (inArgs) no field is read (nothing may hand over
      // there) and nothing is stored.
      U32 decodeText(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops, bool inArgs)
      {
         const U32 op = word(ip);
         switch (op)
         {
         case Op::AdvanceString:
         {
            // A field's store of the current string, or a concatenation.
            DirectFieldSite site = {};
            U32 p;
            if (!inArgs && (p = decodeReceiver(ip + 1, site)) && (p = decodeSelect(p, site)) &&
                word(p) == Op::TerminateRewindString && word(p + 1) == Op::SaveFieldString &&
                word(p + 2) == Op::StringToNone)
            {
               ops.push_back(makeOp(DirectTextFieldStore, ip + 1, body->fields.size()));
               body->fields.push_back(site);
               return p + 3;
            }
            ops.push_back(makeOp(DirectTextAdvance, ip));
            return ip + 1;
         }
         case Op::AdvanceStringWithChar:
            if (ip + 1 >= end)
               return 0;
            ops.push_back(makeOp(DirectTextAdvanceChar, ip, U32(code[ip + 1]) & 0xFF));
            return ip + 2;
         case Op::AdvanceStringNull:
            ops.push_back(makeOp(DirectTextAdvanceChar, ip, 0));
            return ip + 1;
         case Op::RewindString:
            ops.push_back(makeOp(DirectTextRewind, ip));
            return ip + 1;
         case Op::CompareStrings:
            ops.push_back(makeOp(DirectTextCompare, ip));
            ints++;
            return ip + 1;
         case Op::StringToFloat:
         case Op::StringToInt:
         {
            const bool isInt = op == Op::StringToInt;
            ops.push_back(makeOp(isInt ? DirectTextToInt : DirectTextToFloat, ip));
            (isInt ? ints : floats_)++;
            return ip + 1;
         }
         case Op::SelectVariableCreate:
         {
            bool intoGlobal;
            const S32 into = inArgs ? -1 : storedText(ip, intoGlobal);
            if (into < 0)
               break;
            ops.push_back(makeOp(DirectTextStore, ip, U32(into), intoGlobal ? DirectIntoGlobal : 0));
            return ip + 4;
         }
         default:
            break;
         }
         // A text made the current string for the concatenation or the
         // comparison that takes it next.
         DirectOp o = {};
         U32 p = 0;
         DirectFieldSite site = {};
         const bool isField = !inArgs && (p = decodeReceiver(ip, site)) && (p = decodeSelect(p, site)) &&
                              word(p) == Op::LoadFieldString;
         if (isField)
         {
            o = makeOp(DirectTextField, ip, body->fields.size());
            p++;
         }
         else if (op == Op::FloatToString || op == Op::IntToString)
         {
            const bool isInt = op == Op::IntToString;
            if ((isInt ? ints : floats_) < 1)
               return 0;
            o = makeOp(isInt ? DirectTextInt : DirectTextFloat, ip);
            p = ip + 1;
         }
         else if (const char* text = constantText(ip))
         {
            o = makeOp(DirectTextConst, ip);
            o.text = text;
            p = ip + 2;
         }
         else if ((op == Op::SelectVariable || op == Op::SelectVariableCreate) &&
                  word(ip + 2) == Op::LoadVariableString)
         {
            const U8 create = op == Op::SelectVariableCreate ? DirectCreate : 0;
            const S32 local = localOf(ip + 1);
            const S32 global = local < 0 ? globalOf(ip + 1) : -1;
            if (local < 0 && global < 0)
               return 0;
            o = makeOp(local < 0 ? DirectTextGlobal : DirectTextLocal, ip, U32(local < 0 ? global : local), create);
            p = ip + 3;
         }
         else
            return 0;
         const U32 next = word(p);
         // (A field's text may also be stored as it is: `%name = %o.name;`.)
         bool intoGlobal;
         if (next != Op::AdvanceString && next != Op::AdvanceStringWithChar && next != Op::AdvanceStringNull &&
             next != Op::RewindString && next != Op::CompareStrings && !(isField && storedText(p, intoGlobal) >= 0))
            return 0;
         if (isField)
            body->fields.push_back(site);
         else if (o.kind == DirectTextFloat)
            floats_--;
         else if (o.kind == DirectTextInt)
            ints--;
         ops.push_back(o);
         return p;
      }

      // A global's select at ip with its numeric load, store or operator
      // assignment, or its text copied into a variable (see the global
      // kinds); the next ip, or 0. Inside argument lists only its loads
      // (nothing there needs the interpreter: a missing global reads 0).
      U32 decodeGlobal(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops, bool inArgs)
      {
         const S32 global = globalOf(ip + 1);
         if (global < 0)
            return 0;
         const U8 create = word(ip) == Op::SelectVariableCreate ? DirectCreate : 0;
         const U32 then = word(ip + 2);
         if (then == Op::LoadVariableFloat || then == Op::LoadVariableInt)
         {
            const bool isInt = then == Op::LoadVariableInt;
            const U32 oper = word(ip + 3);
            if (create && !inArgs && word(ip + 4) == (isInt ? Op::SaveVariableInt : Op::SaveVariableFloat) &&
                (isInt ? isIntArithmetic(oper) : isFloatArithmetic(oper)) && (isInt ? ints : floats_) >= 1)
            {
               // An operator assignment: the operand is on the stack.
               U32 next = ip + 5;
               U8 flags = 0;
               if (word(next) == (isInt ? Op::IntToNone : Op::FloatToNone))
               {
                  flags = DirectDrop;
                  next++;
                  (isInt ? ints : floats_)--;
               }
               ops.push_back(makeOp(isInt ? DirectGlobalUpdateInt : DirectGlobalUpdateFloat, ip, U32(global), flags,
                                    U16(oper)));
               return next;
            }
            ops.push_back(makeOp(isInt ? DirectGlobalLoadInt : DirectGlobalLoadFloat, ip, U32(global),
                                 U8(create | (inArgs ? DirectInArgs : 0))));
            (isInt ? ints : floats_)++;
            return ip + 3;
         }
         if (inArgs)
            return 0;
         if (create && (then == Op::SaveVariableFloat || then == Op::SaveVariableInt))
         {
            const bool isInt = then == Op::SaveVariableInt;
            if ((isInt ? ints : floats_) < 1)
               return 0;
            U8 flags = 0;
            U32 next = ip + 3;
            if (word(next) == (isInt ? Op::IntToNone : Op::FloatToNone))
            {
               flags = DirectDrop;
               next++;
               (isInt ? ints : floats_)--;
            }
            ops.push_back(makeOp(isInt ? DirectGlobalStoreInt : DirectGlobalStoreFloat, ip, U32(global), flags));
            return next;
         }
         if (then == Op::LoadVariableString)
         {
            bool intoGlobal;
            const S32 into = storedText(ip + 3, intoGlobal);
            if (into < 0)
               return 0;
            DirectOp o = makeOp(DirectGlobalCopy, ip, U32(into),
                                U8(create | DirectFromGlobal | (intoGlobal ? DirectIntoGlobal : 0)));
            o.b = U32(global);
            ops.push_back(o);
            return ip + 7;
         }
         return 0;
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
         // Then two locals with what takes them both (an operator, or a
         // comparison and its jump), and an integer operator's result
         // stored into a local and dropped.
         out = 0;
         for (U32 i = 0; i < ops.size(); i++)
         {
            DirectOp o = ops[i];
            const auto createC = [](const DirectOp& load) { return U8((load.flags & DirectCreate) ? DirectCreateC : 0); };
            if (i + 1 < ops.size() && o.kind == DirectLoadFloat && ops[i + 1].kind == DirectLocalOperator)
            {
               const DirectOp& use = ops[i + 1];
               DirectOp f = use;
               f.kind = DirectLocalLocalOperator;
               f.ip = o.ip;
               f.fused.cIp = use.ip;
               f.fused.c = U16(o.a);
               f.flags = U8((use.flags & DirectCreate) | createC(o));
               o = f;
               i++;
            }
            else if (i + 2 < ops.size() && o.kind == DirectLoadFloat && ops[i + 1].kind == DirectLoadFloat &&
                     ops[i + 2].kind == DirectCompareJump)
            {
               const DirectOp& top = ops[i + 1];
               const DirectOp& use = ops[i + 2];
               DirectOp f = top;
               f.kind = DirectLocalLocalCompareJump;
               f.ip = o.ip;
               f.fused.cIp = top.ip;
               f.fused.c = U16(o.a);
               f.b = use.a;
               f.op = use.op;
               f.flags = U8((top.flags & DirectCreate) | createC(o) | (use.flags & DirectOnTrue));
               o = f;
               i += 2;
            }
            else if (i + 1 < ops.size() && o.kind == DirectFloatToIntOperator && ops[i + 1].kind == DirectStoreInt &&
                     (ops[i + 1].flags & DirectDrop))
            {
               o.kind = DirectFloatToIntOperatorStore;
               o.a = ops[i + 1].a;
               i++;
            }
            ops[out++] = o;
         }
         ops.setSize(out);
         // Then a counter stepped by a constant and compared with a bound
         // (`%i++` or `%i += 2`, then `%i < %n`): a counted loop's end; and
         // a whole statement storing an integer operator's result.
         out = 0;
         for (U32 i = 0; i < ops.size(); i++)
         {
            DirectOp o = ops[i];
            // (A constant subtracted is its negation added: the same sum.)
            const bool steps = o.kind == DirectConstLocalUpdate &&
                               (o.op == Op::Add || (o.op == Op::Subtract && o.floatValue == o.floatValue));
            if (i + 1 < ops.size() && steps && ops[i + 1].kind == DirectLocalLocalCompareJump && ops[i + 1].a == o.a &&
                ops[i + 1].fused.cIp > ops[i + 1].ip && ops[i + 1].fused.cIp - ops[i + 1].ip <= 0xffff)
            {
               const DirectOp& test = ops[i + 1];
               if (o.op == Op::Subtract)
                  o.floatValue = -o.floatValue;
               o.kind = DirectCountedLoop;
               o.fused.c = test.fused.c;
               o.fused.cIp = test.ip;
               o.fused.dDelta = U16(test.fused.cIp - test.ip);
               o.b = test.b;
               o.op = test.op;
               o.flags = U8((o.flags & DirectCreate) | (test.flags & (DirectCreateC | DirectOnTrue)));
               i++;
            }
            else if (i + 2 < ops.size() && o.kind == DirectImmInt && ops[i + 1].kind == DirectLocalLocalOperator &&
                     ops[i + 2].kind == DirectFloatToIntOperatorStore && ops[i + 2].a <= 0xff &&
                     ops[i + 1].ip > o.ip && ops[i + 1].fused.cIp > ops[i + 1].ip &&
                     ops[i + 1].fused.cIp - ops[i + 1].ip <= 0xffff && ops[i + 2].ip > ops[i + 1].fused.cIp &&
                     ops[i + 2].ip - ops[i + 1].fused.cIp <= 0xffff)
            {
               // A whole statement: an integer operator with a constant
               // taking two locals' sum (or other float operation), stored
               // (`%x = (%a + %b) % K;`).
               const DirectOp& operation = ops[i + 1];
               const DirectOp& store = ops[i + 2];
               DirectOp f = operation;
               f.kind = DirectLocalLocalIntStore;
               f.ip = o.ip;
               f.fused.cIp = operation.ip;
               f.fused.dDelta = U16(operation.fused.cIp - operation.ip);
               f.b = store.a | (U32(operation.op - Op::Add) << 8) | ((store.ip - operation.fused.cIp) << 16);
               f.op = store.op;
               f.intValue = o.intValue;
               o = f;
               i += 2;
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
         case DirectLocalLocalCompareJump:
         case DirectCountedLoop:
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
      // (outerIp: the PushFrame of the method call whose receiver this
      // call's result is; a hand-over at this call's begin goes on there.)
      U32 decodeCall(U32 ip, S32& ints, S32& floats_, Vector<DirectOp>& ops, bool& fallsThrough, U32 outerIp = 0)
      {
         DirectSite site = {};
         U32 p = ip + 1;
         // A receiver made by a call (`f(%k).hit()`, `%o.getThing().hit()`):
         // that call first, its result kept (TakeReceiver), then this one.
         // (A loop leaves them to the interpreter; one level only.)
         if (!outerIp && word(p) == Op::PushFrame)
         {
            if (loop)
               return 0;
            bool innerFalls = true;
            p = decodeCall(p, ints, floats_, ops, innerFalls, ip);
            if (!p)
               return 0;
            site.receiverAt = p - 1;
            site.bindTexts = true;
         }
         site.firstSpec = body->specs.size();
         U32 beginOp = ops.size();
         U32 receiverTextAt = 0;   // a concatenation's PushString as place 0
         ops.push_back(makeOp(DirectCallBegin, outerIp ? outerIp : ip));
         if (site.receiverAt)
         {
            DirectArgSpec spec = {};
            body->specs.push_back(spec);
            site.argc = 1;
         }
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
            DirectFieldSite receiverField = {};
            U32 afterField = 0;
            if ((afterField = decodeReceiver(p, receiverField)) &&
                (afterField = decodeSelect(afterField, receiverField)) && word(afterField) == Op::LoadFieldString &&
                word(afterField + 1) == Op::PushString)
            {
               // A field's text: a method call's receiver, found through its
               // field site when the call begins, or an argument (which may
               // be the field's own text: bound at the call).
               spec.field = body->fields.size() + 1;
               body->fields.push_back(receiverField);
               body->specs.push_back(spec);
               site.textArgs = true;
               site.bindTexts = site.bindTexts || site.argc > 0;
               p = afterField + 2;
            }
            else if ((op == Op::LoadImmediateString || op == Op::LoadIdentifier) && word(p + 2) == Op::PushString)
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
               spec.flags = op == Op::SelectVariableCreate ? DirectCreate : 0;
               if (local >= 0)
               {
                  spec.isLocal = true;
                  spec.local = U32(local);
               }
               else
               {
                  const S32 global = globalOf(p + 1);
                  if (global < 0)
                     return 0;
                  spec.global = U32(global) + 1;
                  site.globalArgs = true;
                  site.bindTexts = true;
               }
               body->specs.push_back(spec);
               site.textArgs = true;
               p += 4;
            }
            else
            {
               // A number expression: its value goes as the argument; or a
               // concatenation (made above the caller's current string, from
               // DirectTextArgBegin on): its text does.
               const S32 ints0 = ints, floats0 = floats_;
               const U32 beginAt = ops.size();
               ops.push_back(makeOp(DirectTextArgBegin, p));
               S32 saved = 0;   // strings the concatenation has saved
               bool isText = false;
               for (;;)
               {
                  const U32 w = word(p);
                  if (!saved && (w == Op::FloatToString || w == Op::IntToString) && word(p + 1) == Op::PushString)
                     break;
                  if (!saved && w == Op::PushString && ops.last().kind == DirectTextRewind)
                  {
                     isText = true;
                     break;
                  }
                  U32 next = decodeNumeric(p, ints, floats_, ops, true);
                  if (!next && (next = decodeText(p, ints, floats_, ops, true)) != 0)
                  {
                     const DirectKind kind = ops.last().kind;
                     saved += kind == DirectTextAdvance || kind == DirectTextAdvanceChar ? 1
                              : kind == DirectTextRewind || kind == DirectTextCompare  ? -1
                                                                                       : 0;
                     // (Texts inside a number argument are left to the
                     // interpreter.)
                     if (saved < 0 || kind == DirectTextCompare)
                        return 0;
                  }
                  p = next;
                  if (!p || ints + floats_ > MaxDirectDepth)
                     return 0;
               }
               if (isText)
               {
                  if (ints != ints0 || floats_ != floats0)
                     return 0;
                  ops.push_back(makeOp(DirectTextArg, p, site.argc));
                  site.bindTexts = true;
                  if (site.argc == 0 && !site.receiverAt)
                     receiverTextAt = p;
                  p += 1;
               }
               else
               {
                  // (No text was made: nothing to make it above.)
                  for (U32 i = beginAt; i + 1 < ops.size(); i++)
                     if (ops[i + 1].kind >= DirectTextLocal && ops[i + 1].kind <= DirectTextArg)
                        return 0;
                  for (U32 i = beginAt; i + 1 < ops.size(); i++)
                     ops[i] = ops[i + 1];
                  ops.setSize(ops.size() - 1);
                  const bool isInt = word(p) == Op::IntToString;
                  if (ints != ints0 + (isInt ? 1 : 0) || floats_ != floats0 + (isInt ? 0 : 1))
                     return 0;
                  (isInt ? ints : floats_)--;
                  ops.push_back(makeOp(isInt ? DirectArgInt : DirectArgFloat, p, site.argc));
                  p += 2;
               }
               // Its place among the specs: not a text of a variable, a
               // field or a constant.
               spec.text = nullptr;
               body->specs.push_back(spec);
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
            if (site.argc && body->specs[site.firstSpec].field)
               site.bindTexts = true;
         }
         else if (site.callKind == MethodCall)
         {
            // The receiver is a text: a local, a global, a field, a constant
            // or a call's result.
            if (site.argc == 0)
               return 0;
            const DirectArgSpec& receiver = body->specs[site.firstSpec];
            if (!(receiver.isLocal || receiver.text || receiver.field || receiver.global || site.receiverAt ||
                  receiverTextAt))
               return 0;
            // A concatenation (`("Enemy" @ %i).update()`): its text is made
            // into place 0 before the call begins, which then takes it as a
            // receiver's call's result (the same hand-over at its PushString).
            // (No jumps inside it; not in a loop, as a call's result; not
            // as the receiver of a receiver's call, whose hand-over has the
            // outer frame open too.)
            if (receiverTextAt)
            {
               if (loop || outerIp)
                  return 0;
               U32 last = beginOp + 1;
               while (last < ops.size() && !(ops[last].kind == DirectTextArg && ops[last].ip == receiverTextAt))
                  last++;
               if (last == ops.size())
                  return 0;
               for (U32 i = beginOp + 1; i <= last; i++)
                  if (jumpTarget(ops[i]) || ops[i].kind == DirectCallBegin || ops[i].kind == DirectInvoke)
                     return 0;
               const DirectOp begin = ops[beginOp];
               for (U32 i = beginOp; i < last; i++)
                  ops[i] = ops[i + 1];
               ops[last] = begin;
               beginOp = last;
               site.receiverAt = receiverTextAt;
            }
         }
         else
            return 0;
         // (After a receiver's call no bound global is looked for: the
         // interpreter would have to make the call from its begin.)
         if (site.receiverAt && (site.callKind != MethodCall || site.globalArgs))
            return 0;
         ops[beginOp].a = body->sites.size();
         DirectOp call = makeOp(DirectInvoke, p, body->sites.size());
         p += 4;
         site.afterIp = p;
         fallsThrough = true;
         if (outerIp)
         {
            if (word(p) != Op::PushString)
               return 0;
            site.take = TakeReceiver;
            ops.push_back(call);
            body->sites.push_back(site);
            return p + 1;
         }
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
            bool intoGlobal;
            const S32 into = storedText(p, intoGlobal);
            if (into < 0)
               return 0;
            site.take = intoGlobal ? TakeStoreGlobal : TakeStore;
            site.local = U32(into);
            p += 4;
            break;
         }
         case Op::AdvanceString:
         case Op::AdvanceStringWithChar:
         case Op::AdvanceStringNull:
         case Op::RewindString:
         case Op::CompareStrings:
            // (Decoded next as a text's step.)
            site.take = TakeText;
            break;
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
            if (next || (next = decodeText(ip, ints, floats_, g.ops, false)) != 0)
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
               // (After a concatenation the current string is this body's
               // own: not a bare return.)
               if (!g.ops.size() || g.ops.last().kind != DirectTextRewind)
                  body->bareReturn = true;
               g.ops.push_back(makeOp(DirectReturnNone, ip));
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
               if ((next = decodeReturnField(ip, g.ops)) != 0)
               {
                  ip = next;
                  g.nextIp = ip;
                  g.fallsThrough = false;
                  break;
               }
               if (loop || word(ip + 2) != Op::LoadVariableString || word(ip + 3) != Op::Return)
                  goto refused;
               const S32 local = localOf(ip + 1);
               const S32 global = local < 0 ? globalOf(ip + 1) : -1;
               if (local < 0 && global < 0)
                  goto refused;
               g.ops.push_back(makeOp(local < 0 ? DirectReturnGlobal : DirectReturnLocal, ip,
                                      U32(local < 0 ? global : local), op == Op::SelectVariableCreate ? DirectCreate : 0));
               ip += 4;
               g.nextIp = ip;
               g.fallsThrough = false;
               break;
            }
            case Op::LoadImmediateString:
            case Op::LoadIdentifier:
            {
               if ((next = decodeReturnField(ip, g.ops)) != 0)
               {
                  ip = next;
                  g.nextIp = ip;
                  g.fallsThrough = false;
                  break;
               }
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
         // (What assemble gave the body stays: its sites, specs, fields
         // and whether it has a bare return.)
         for (U32 i = 0; i < groups.size(); i++)
            delete groups[i];
         groups.clear();
         if (!ok)
            return false;
         // Every parameter has a local of its own (it is bound even when
         // the body never names it); a name given to two parameters is left
         // to the interpreter.
         body->paramLocal.setSize(body->params.size());
         for (U32 i = 0; i < body->params.size(); i++)
         {
            for (U32 k = 0; k < i; k++)
               if (body->params[k] == body->params[i])
                  return false;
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
            if (takesSecondLocal(o.kind))
               body->lazyTextLocals &= ~(U64(1) << o.fused.c);
            if (takesThirdLocal(o.kind))
               body->lazyTextLocals &= ~(U64(1) << (o.b & 0xff));
            if (o.kind == DirectCopyLocal || o.kind == DirectFieldStoreLocal ||
                (o.kind == DirectFieldIndexStore && o.op == 2) ||
                (o.kind == DirectGlobalCopy && !(o.flags & DirectFromGlobal)))
               body->lazyTextLocals &= ~(U64(1) << o.b);
            if (o.kind == DirectGlobalCopy && !(o.flags & DirectIntoGlobal))
               body->lazyTextLocals &= ~(U64(1) << o.a);
            if (o.kind == DirectTextStore && !(o.flags & DirectIntoGlobal))
               body->lazyTextLocals &= ~(U64(1) << o.a);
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
         // A loop without calls, fields or texts runs faster in the
         // interpreter's prepared runs: such a body stays with the
         // interpreter.
         auto makesText = [](DirectKind kind) { return kind >= DirectTextLocal && kind <= DirectTextToInt; };
         if (loop)
         {
            bool worth = false;
            for (U32 i = 0; i < groups.size() && !worth; i++)
               for (U32 k = 0; k < groups[i]->ops.size() && !worth; k++)
               {
                  const DirectOp& o = groups[i]->ops[k];
                  worth = o.ip >= body->loopStart && o.ip <= body->loopEnd &&
                          (o.kind == DirectInvoke || (o.kind >= DirectFieldLoadFloat && o.kind <= DirectFieldArgLoadInt) ||
                           makesText(o.kind) || (o.kind >= DirectArrayLoadFloat && o.kind <= DirectArrayUpdateInt));
               }
            if (!worth)
               return false;
         }
         else if (body->sites.empty() && body->fields.empty())
         {
            bool texts = false;
            for (U32 i = 0; i < groups.size(); i++)
               for (U32 k = 0; k < groups[i]->ops.size(); k++)
                  texts = texts || makesText(groups[i]->ops[k].kind);
            for (U32 i = 0; i < groups.size() && !texts; i++)
               for (U32 k = 0; k < groups[i]->ops.size(); k++)
               {
                  const U32* target = jumpTarget(groups[i]->ops[k]);
                  if (target && *target <= groups[i]->ops[k].ip)
                     return false;
               }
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
         case DirectFloatToIntOperatorStore:
#define D_LOCAL_KIND(family, op) case family##op:
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectConstLocalOperator)
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectConstLocalArg)
            V_COMPARISONS(D_LOCAL_KIND, DirectConstLocalCompareJump)
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectLocalOperator)
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectConstLocalUpdate)
            V_INT_ARITHMETIC(D_LOCAL_KIND, DirectFloatToIntOperatorStore)
#undef D_LOCAL_KIND
            return true;
         default:
            return takesSecondLocal(kind);
         }
      }

      // Whether an operation stores into a third local (b's low bits).
      static bool takesThirdLocal(DirectKind kind)
      {
         switch (kind)
         {
         case DirectLocalLocalIntStore:
#define D_LOCAL_KIND(family, op) case family##op:
            V_INT_ARITHMETIC(D_LOCAL_KIND, DirectLocalLocalIntStore)
#undef D_LOCAL_KIND
            return true;
         default:
            return false;
         }
      }

      // Whether an operation reads two locals: a and c.
      static bool takesSecondLocal(DirectKind kind)
      {
         switch (kind)
         {
         case DirectLocalLocalOperator:
         case DirectLocalLocalCompareJump:
         case DirectCountedLoop:
#define D_LOCAL_KIND(family, op) case family##op:
            V_FLOAT_ARITHMETIC(D_LOCAL_KIND, DirectLocalLocalOperator)
            V_COMPARISONS(D_LOCAL_KIND, DirectLocalLocalCompareJump)
            V_COMPARISONS(D_LOCAL_KIND, DirectCountedLoop)
#undef D_LOCAL_KIND
            return true;
         default:
            return takesThirdLocal(kind);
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
         case DirectLocalLocalOperator:
            o.kind = DirectKind(DirectLocalLocalOperatorAdd + (o.op - Op::Add));
            break;
         case DirectFloatToIntOperatorStore:
            o.kind = DirectKind(DirectFloatToIntOperatorStoreXor + (o.op - Op::Xor));
            break;
         case DirectLocalLocalCompareJump:
            o.kind = DirectKind(DirectLocalLocalCompareJumpCmpEqual + (o.op - Op::CmpEqual));
            break;
         case DirectCountedLoop:
            o.kind = DirectKind(DirectCountedLoopCmpEqual + (o.op - Op::CmpEqual));
            break;
         case DirectLocalLocalIntStore:
            o.kind = DirectKind(DirectLocalLocalIntStoreXor + (o.op - Op::Xor));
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
   DirectCall call = {nullptr, nullptr, nullptr, 0, gDirectArgs, true, false, 0.0, true, 0, 0, true};
   runDirect(body, call);
   *next = call.exitIp;
   *handedAt = call.exitIp >= body.loopStart && call.exitIp <= body.loopEnd ? ip : ~0u;
   return true;
}

