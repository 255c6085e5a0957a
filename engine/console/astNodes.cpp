/*
 * Turns the script's syntax tree into code words in two passes. The size pass counts the words,
 * enters names and constants in the compile tables, and leaves its decisions in the nodes: operand
 * types, table indexes and jump offsets. The emit pass relies on those, so it must follow a size
 * pass over the same tree with the same requested types, and write exactly the words counted. An
 * expression is told which type its user wants and adds a conversion word when it produces
 * another. Tables, line-break counting and walk depth are globals shared by the nodes.
 */
#include "console/astNodes.h"

#include "console/codeBlock.h"
#include "console/console.h"
#include "console/parser.h"
#include "console/scanner.h"
#include "core/tVector.h"

using namespace Compiler;

namespace
{
   // Takes the index of the word being written as well as the name. Callers therefore step ip only
   // after the assignment, so that the index handed over is the slot's own.
   inline CodeWord ident(InternedString name, U32 ip)
   {
      return gIdentWriter(name, ip);
   }

   // The counting half of emitConversion. Both test the same inequality; if one changed alone, the
   // words after the conversion would no longer stand where the jump offsets expect them.
   inline U32 conversionSize(ResultType requested, ResultType produced)
   {
      return requested != produced ? 1 : 0;
   }

   inline U32 emitConversion(CodeWord* code, U32 ip, ResultType requested, ResultType produced)
   {
      if (requested != produced)
         code[ip++] = conversionOpcode(requested, produced);
      return ip;
   }

   const char* nameForMessage(const char* fileName)
   {
      return fileName ? fileName : "<input>";
   }

   // A double truncated toward zero to 32 bits (0 when it has no integer
   // value at all).
   U32 truncateToWord(F64 value)
   {
      // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
      // The limits lie just inside the S64 range, where the cast is defined. Only the low 32 bits
      // are kept: 4294967297.0 gives 1, and -1.0 gives 0xFFFFFFFF.
      if (!(value > -9.2e18 && value < 9.2e18))
         return 0;
      return U32(S64(value));
   }

   U32 loadVariableOpcode(ResultType type)
   {
      return type == TypeReqInt ? Op::LoadVariableInt
                                : (type == TypeReqFloat ? Op::LoadVariableFloat : Op::LoadVariableString);
   }

   U32 saveVariableOpcode(ResultType type)
   {
      return type == TypeReqInt ? Op::SaveVariableInt
                                : (type == TypeReqFloat ? Op::SaveVariableFloat : Op::SaveVariableString);
   }

   // Every pass over the tree enters each node through a door that counts
   // the depth of the walk (ExprNode::size, emit and preferredType,
   // StmtNode::sizeStatement and emitStatement, the object bodies). A tree
   // the parser accepts takes at most two levels per level of its height;
   // a walk deeper than that stops where it is, returning nothing more, and
   // marks the compile failed.
   const U32 MaxWalkDepth = 2 * ScriptParser::MaxTreeDepth + 64;

   // Counts one level of the walk for as long as it lives. The too-deep mark is not lowered when
   // the walk climbs back, so from then on each node entered adds nothing, shallow ones too, and
   // the sizes and code are incomplete. Copying is barred because a copy's destructor would lower
   // the depth a second time.
   class WalkLevel
   {
   public:
      WalkLevel()
      {
         if (++gWalkDepth > MaxWalkDepth)
            gWalkTooDeep = true;
      }
      ~WalkLevel() { gWalkDepth--; }
      // False once the walk went too deep: the node adds nothing.
      bool within() const { return !gWalkTooDeep; }
      WalkLevel(const WalkLevel&) = delete;
      WalkLevel& operator=(const WalkLevel&) = delete;
   };

   U32 loadFieldOpcode(ResultType type)
   {
      return type == TypeReqInt ? Op::LoadFieldInt
                                : (type == TypeReqFloat ? Op::LoadFieldFloat : Op::LoadFieldString);
   }
}

// The outer switch goes by the type on hand, the inner by the type wanted. Equal types, and
// anything produced as TypeReqNone, give Op::Invalid; emitConversion does not ask about equal
// types. Wanting no value is a conversion too and costs a word, so a value left over by a
// statement is dealt with explicitly.
U32 conversionOpcode(ResultType requested, ResultType produced)
{
   switch (produced)
   {
   case TypeReqString:
      switch (requested)
      {
      case TypeReqNone:
         return Op::StringToNone;
      case TypeReqInt:
         return Op::StringToInt;
      case TypeReqFloat:
         return Op::StringToFloat;
      default:
         return Op::Invalid;
      }
   case TypeReqFloat:
      switch (requested)
      {
      case TypeReqNone:
         return Op::FloatToNone;
      case TypeReqInt:
         return Op::FloatToInt;
      case TypeReqString:
         return Op::FloatToString;
      default:
         return Op::Invalid;
      }
   case TypeReqInt:
      switch (requested)
      {
      case TypeReqNone:
         return Op::IntToNone;
      case TypeReqFloat:
         return Op::IntToFloat;
      case TypeReqString:
         return Op::IntToString;
      default:
         return Op::Invalid;
      }
   default:
      return Op::Invalid;
   }
}

// Adds up a list linked through next; an empty list is 0 words. The loop depth is passed on
// unchanged, because only a loop's own body lies one level deeper.
U32 sizeList(StmtNode* first, U32 loopDepth)
{
   U32 total = 0;
   for (StmtNode* s = first; s; s = s->next)
      total += s->sizeStatement(loopDepth);
   return total;
}

// Threads ip through the list, each statement starting where the one before it stopped. Jump
// targets of 0 mean that no loop encloses the list.
U32 emitList(StmtNode* first, CodeWord* code, U32 ip, U32 continueIp, U32 breakIp)
{
   for (StmtNode* s = first; s; s = s->next)
      ip = s->emitStatement(code, ip, continueIp, breakIp);
   return ip;
}

// ---------------------------------------------------------------------------
// StmtNode

StmtNode::StmtNode()
   : fileName(ScriptScanner::getCurrentFile()), line(ScriptScanner::getCurrentLine())
{
}

// The entry callers use; the work is in the sizeOwnStatement overrides. Calling an override
// directly would leave its level out of the depth count.
U32 StmtNode::sizeStatement(U32 loopDepth)
{
   WalkLevel level;
   return level.within() ? sizeOwnStatement(loopDepth) : 0;
}

U32 StmtNode::emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp)
{
   WalkLevel level;
   return level.within() ? emitOwnStatement(code, ip, continueIp, breakIp) : ip;
}

U32 StmtNode::sizeOwnStatement(U32)
{
   return 0;
}

U32 StmtNode::emitOwnStatement(CodeWord*, U32 ip, U32, U32)
{
   return ip;
}

// Only declarations that belong to a package need the name, so other statements ignore it.
void StmtNode::setPackage(InternedString)
{
}

// Size-pass half of the line table: counts the entries recordLineBreak will write. A statement
// that counts here must record under the same condition when emitted, or entries and count drift
// apart. Code outside functions has no entries.
void StmtNode::countLineBreak()
{
   if (gInsideFunction)
      gBreakLineCount++;
}

void StmtNode::recordLineBreak(U32 ip)
{
   if (!gInsideFunction)
      return;
   // The counter that totals entries in the size pass serves here as the index of the next one, so
   // it has to start again from 0 before emitting. Entry 2 fills words 4 and 5: the line, then the
   // code position. The bound keeps a surplus entry from being written past the table, while the
   // counter still moves on.
   CodeBlock* block = gBreakTarget;
   if (block && block->lineBreakPairs && gBreakLineCount < block->lineBreakPairCount)
   {
      block->lineBreakPairs[gBreakLineCount * 2] = U32(line);
      block->lineBreakPairs[gBreakLineCount * 2 + 1] = ip;
   }
   gBreakLineCount++;
}

U32 ExprNode::size(ResultType type)
{
   WalkLevel level;
   return level.within() ? sizeOwn(type) : 0;
}

U32 ExprNode::emit(CodeWord* code, U32 ip, ResultType type)
{
   WalkLevel level;
   return level.within() ? emitOwn(code, ip, type) : ip;
}

ResultType ExprNode::preferredType()
{
   WalkLevel level;
   return level.within() ? ownPreferredType() : TypeReqNone;
}

// An expression standing as a statement is asked for no value. A constant or a variable then adds
// no words at all, but its line is still counted.
U32 ExprNode::sizeOwnStatement(U32)
{
   countLineBreak();
   return size(TypeReqNone);
}

U32 ExprNode::emitOwnStatement(CodeWord* code, U32 ip, U32, U32)
{
   recordLineBreak(ip);
   return emit(code, ip, TypeReqNone);
}

// ---------------------------------------------------------------------------
// Statements

U32 BreakStmtNode::sizeOwnStatement(U32 loopDepth)
{
   // The size pass knows a loop by its depth, the emit pass by a nonzero target. The two agree
   // because a loop's break target lies past at least its two-word closing jump and so is never 0.
   // Outside a loop the statement costs nothing in either pass, and the warning comes once, from
   // here.
   if (loopDepth > 0)
   {
      countLineBreak();
      return 2;
   }
   Con::warn("%s (%d): break outside of loop... ignoring.", nameForMessage(fileName), line);
   return 0;
}

U32 BreakStmtNode::emitOwnStatement(CodeWord* code, U32 ip, U32, U32 breakIp)
{
   if (breakIp)
   {
      recordLineBreak(ip);
      code[ip++] = Op::Jump;
      code[ip++] = breakIp;
   }
   return ip;
}

U32 ContinueStmtNode::sizeOwnStatement(U32 loopDepth)
{
   if (loopDepth > 0)
   {
      countLineBreak();
      return 2;
   }
   Con::warn("%s (%d): continue outside of loop... ignoring.", nameForMessage(fileName), line);
   return 0;
}

U32 ContinueStmtNode::emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32)
{
   // A loop's continue target cannot be 0 for a statement inside it, since the target lies after
   // the body and this statement alone takes two words of that body.
   if (continueIp)
   {
      recordLineBreak(ip);
      code[ip++] = Op::Jump;
      code[ip++] = continueIp;
   }
   return ip;
}

// The value is asked for as a string whatever its own type, matching calls, which take their
// result as a string. A bare return is the one opcode.
U32 ReturnStmtNode::sizeOwnStatement(U32)
{
   countLineBreak();
   return 1 + (value ? value->size(TypeReqString) : 0);
}

U32 ReturnStmtNode::emitOwnStatement(CodeWord* code, U32 ip, U32, U32)
{
   recordLineBreak(ip);
   if (value)
      ip = value->emit(code, ip, TypeReqString);
   code[ip++] = Op::Return;
   return ip;
}

IfStmtNode::IfStmtNode(S32 keywordLine, ExprNode* t, StmtNode* thenL, StmtNode* elseL, bool continues)
   : test(t), thenList(thenL), elseList(elseL), continuesSwitch(continues)
{
   // Replaces the line the base constructor took from the scanner, which by now may have read on
   // past the whole statement.
   line = keywordLine;
}

U32 IfStmtNode::sizeOwnStatement(U32 loopDepth)
{
   // Offsets are relative to the statement's first word. With a test of 3 words, a then part of 5
   // and an else part of 4, the else part starts at 3 + 5 + 4 = 12 (two jumps of two words each)
   // and the end is 16. Without an else part only the first jump is needed, and the end is 10.
   countLineBreak();
   // Kept for the emit pass, which must use the same test type and jump. Anything not preferring
   // an integer is tested as a float, so 0.5 is not cut to 0 and taken as false.
   integerTest = test->preferredType() == TypeReqInt;
   U32 testSize = test->size(integerTest ? TypeReqInt : TypeReqFloat);
   U32 thenSize = sizeList(thenList, loopDepth);
   if (elseList)
   {
      elseOffset = testSize + thenSize + 4;
      endOffset = elseOffset + sizeList(elseList, loopDepth);
   }
   else
      endOffset = testSize + thenSize + 2;
   return endOffset;
}

U32 IfStmtNode::emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp)
{
   const U32 start = ip;
   recordLineBreak(ip);
   ip = test->emit(code, ip, integerTest ? TypeReqInt : TypeReqFloat);
   code[ip++] = integerTest ? Op::JumpIfNot : Op::JumpIfNotFloat;
   code[ip++] = start + (elseList ? elseOffset : endOffset);
   ip = emitList(thenList, code, ip, continueIp, breakIp);
   if (elseList)
   {
      code[ip++] = Op::Jump;
      code[ip++] = start + endOffset;
      ip = emitList(elseList, code, ip, continueIp, breakIp);
   }
   return ip;
}

LoopStmtNode::LoopStmtNode(S32 keywordLine, ExprNode* init, ExprNode* t, ExprNode* end, StmtNode* b, bool doLoop)
   : test(t), initExpr(init), endExpr(end), body(b), isDoLoop(doLoop)
{
   line = keywordLine;
}

U32 LoopStmtNode::sizeOwnStatement(U32 loopDepth)
{
   // A loop that tests first is laid out as init, test, jump out, body, end expression, test
   // again, jump back. With init 6, test 5, body 10 and end expression 6, the body starts at 13,
   // continue goes to 23 and break to 36. A do loop leaves out the first test and its jump.
   countLineBreak();
   U32 i = initExpr ? initExpr->size(TypeReqNone) : 0;
   integerTest = test->preferredType() == TypeReqInt;
   U32 t = test->size(integerTest ? TypeReqInt : TypeReqFloat);
   U32 b = sizeList(body, loopDepth + 1);
   U32 e = endExpr ? endExpr->size(TypeReqNone) : 0;
   U32 total;
   if (isDoLoop)
   {
      // Continue lands on the end expression, or on the closing test when there is none, so a
      // skipped round still advances the loop.
      continueOffset = i + b;
      bodyOffset = i;
      total = i + b + e + t + 2;
   }
   else
   {
      bodyOffset = i + t + 2;
      continueOffset = i + t + 2 + b;
      total = i + 2 * t + 4 + b + e;
   }
   breakOffset = total;
   return total;
}

U32 LoopStmtNode::emitOwnStatement(CodeWord* code, U32 ip, U32, U32)
{
   const U32 start = ip;
   const ResultType testType = integerTest ? TypeReqInt : TypeReqFloat;
   recordLineBreak(ip);
   if (initExpr)
      ip = initExpr->emit(code, ip, TypeReqNone);
   if (!isDoLoop)
   {
      ip = test->emit(code, ip, testType);
      code[ip++] = integerTest ? Op::JumpIfNot : Op::JumpIfNotFloat;
      code[ip++] = start + breakOffset;
   }
   // The enclosing loop's targets are ignored and the body gets this loop's own, so break and
   // continue act on the innermost loop.
   ip = emitList(body, code, ip, start + continueOffset, start + breakOffset);
   if (endExpr)
      ip = endExpr->emit(code, ip, TypeReqNone);
   // For a loop that tests first, this is the second emission of a test sized once. That works
   // because emitting reads only what the size pass stored in the nodes, and each copy has the
   // same length.
   ip = test->emit(code, ip, testType);
   code[ip++] = integerTest ? Op::JumpIf : Op::JumpIfFloat;
   code[ip++] = start + bodyOffset;
   return ip;
}

FunctionDeclStmtNode::FunctionDeclStmtNode(InternedString fn, InternedString ns, VarNode* params, StmtNode* b)
   : name(fn), parameters(params), body(b), namespaceName(ns)
{
}

// Has to be called before the size pass, which enters packageName in the tables along with the
// other names.
void FunctionDeclStmtNode::setPackage(InternedString pkg)
{
   packageName = pkg;
}

U32 FunctionDeclStmtNode::sizeOwnStatement(U32)
{
   argCount = 0;
   for (StmtNode* p = parameters; p; p = p->next)
      argCount++;

   // The body's nodes reach the tables and the line-break flag through globals, so both are
   // switched before the body is sized and switched back after it. Leaving early would carry the
   // function's state into the statements that follow.
   useFunctionTables();
   gInsideFunction = true;
   precompileIdentifier(name);
   precompileIdentifier(namespaceName);
   precompileIdentifier(packageName);
   // Depth 0 even when the declaration stands inside a loop: a break directly in the body does not
   // belong to that outer loop. The emit pass matches this with targets of 0.
   U32 b = sizeList(body, 0);
   // Parameter names are identifiers of the declaration too: one the body
   // never names must still reach a compiled file's string table (entered
   // after the body's, so scripts that name all their parameters compile to
   // the same bytes as before).
   for (StmtNode* p = parameters; p; p = p->next)
      precompileIdentifier(static_cast<VarNode*>(p)->name);
   gInsideFunction = false;
   useGlobalTables();

   // The 8 are the opcode, three names, the body flag, the end address, the parameter count and
   // the closing Return. Two parameters and a body of 10 words give 20.
   endOffset = b + argCount + 8;
   return endOffset;
}

U32 FunctionDeclStmtNode::emitOwnStatement(CodeWord* code, U32 ip, U32, U32)
{
   const U32 start = ip;
   code[ip++] = Op::DeclareFunction;
   code[ip] = ident(name, ip);
   ip++;
   code[ip] = ident(namespaceName, ip);
   ip++;
   code[ip] = ident(packageName, ip);
   ip++;
   code[ip++] = body ? 1 : 0;
   // The address of the first word after the closing Return, where the code behind the declaration
   // goes on.
   code[ip++] = start + endOffset;
   code[ip++] = argCount;
   for (StmtNode* p = parameters; p; p = p->next)
   {
      code[ip] = ident(static_cast<VarNode*>(p)->name, ip);
      ip++;
   }
   gInsideFunction = true;
   ip = emitList(body, code, ip, 0, 0);
   gInsideFunction = false;
   // Written even after an explicit return, so a body that runs to its end still leaves the
   // function.
   code[ip++] = Op::Return;
   return ip;
}

// ---------------------------------------------------------------------------
// Constants

U32 IntNode::sizeOwn(ResultType type)
{
   switch (type)
   {
   case TypeReqNone:
      return 0;
   case TypeReqString:
      tableIndex = gCurrentStrings->addIntString(value);
      return 2;
   case TypeReqFloat:
      tableIndex = gCurrentFloats->add(F64(value));
      return 2;
   default:
      return 2;
   }
}

U32 IntNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   switch (type)
   {
   case TypeReqInt:
      code[ip++] = Op::LoadImmediateInt;
      code[ip++] = U32(value);
      break;
   case TypeReqFloat:
      code[ip++] = Op::LoadImmediateFloat;
      code[ip++] = tableIndex;
      break;
   case TypeReqString:
      code[ip++] = Op::LoadImmediateString;
      code[ip++] = tableIndex;
      break;
   default:
      break;
   }
   return ip;
}

U32 FloatNode::sizeOwn(ResultType type)
{
   switch (type)
   {
   case TypeReqNone:
      return 0;
   case TypeReqString:
      tableIndex = gCurrentStrings->addFloatString(value);
      return 2;
   case TypeReqFloat:
      tableIndex = gCurrentFloats->add(value);
      return 2;
   default:
      return 2;
   }
}

U32 FloatNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   switch (type)
   {
   case TypeReqInt:
      code[ip++] = Op::LoadImmediateInt;
      // The fraction is dropped at compile time: 2.9 is written as 2, and -2.9 as the word for -2.
      code[ip++] = truncateToWord(value);
      break;
   case TypeReqFloat:
      code[ip++] = Op::LoadImmediateFloat;
      code[ip++] = tableIndex;
      break;
   case TypeReqString:
      code[ip++] = Op::LoadImmediateString;
      code[ip++] = tableIndex;
      break;
   default:
      break;
   }
   return ip;
}

U32 StrConstNode::sizeOwn(ResultType type)
{
   switch (type)
   {
   case TypeReqNone:
      return 0;
   case TypeReqString:
      tableIndex = gCurrentStrings->add(text, true, tagged);
      return 2;
   case TypeReqFloat:
      // The text is turned into a number once, in the size pass, and kept for emitting. The file
      // and line go along so that compileTimeNumber knows where the text stands.
      numericValue = compileTimeNumber(text, fileName, U32(line));
      tableIndex = gCurrentFloats->add(numericValue);
      return 2;
   default:
      numericValue = compileTimeNumber(text, fileName, U32(line));
      return 2;
   }
}

U32 StrConstNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   switch (type)
   {
   case TypeReqInt:
      code[ip++] = Op::LoadImmediateInt;
      code[ip++] = truncateToWord(numericValue);
      break;
   case TypeReqFloat:
      code[ip++] = Op::LoadImmediateFloat;
      code[ip++] = tableIndex;
      break;
   case TypeReqString:
      // The tag matters only when a string is asked for; as a number, a tagged text is written
      // like any other constant.
      code[ip++] = tagged ? Op::LoadTaggedString : Op::LoadImmediateString;
      code[ip++] = tableIndex;
      break;
   default:
      break;
   }
   return ip;
}

U32 ConstantNode::sizeOwn(ResultType type)
{
   switch (type)
   {
   case TypeReqNone:
      return 0;
   case TypeReqString:
      // As a string, a bare word goes through the identifier mechanism rather than the string
      // table, so emitting uses ident and not tableIndex.
      precompileIdentifier(name);
      return 2;
   case TypeReqFloat:
      numericValue = compileTimeNumber(name, fileName, U32(line));
      tableIndex = gCurrentFloats->add(numericValue);
      return 2;
   default:
      numericValue = compileTimeNumber(name, fileName, U32(line));
      return 2;
   }
}

U32 ConstantNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   switch (type)
   {
   case TypeReqInt:
      code[ip++] = Op::LoadImmediateInt;
      code[ip++] = truncateToWord(numericValue);
      break;
   case TypeReqFloat:
      code[ip++] = Op::LoadImmediateFloat;
      code[ip++] = tableIndex;
      break;
   case TypeReqString:
      code[ip++] = Op::LoadIdentifier;
      code[ip] = ident(name, ip);
      ip++;
      break;
   default:
      break;
   }
   return ip;
}

// Compiles to a fixed constant in whichever type is asked; nothing is looked up when the script
// runs. The table entries are still made here because emitting needs their index.
U32 TTagDerefNode::sizeOwn(ResultType type)
{
   switch (type)
   {
   case TypeReqNone:
      return 0;
   case TypeReqString:
      tableIndex = gCurrentStrings->add("", true, false);
      return 2;
   case TypeReqFloat:
      tableIndex = gCurrentFloats->add(0.0);
      return 2;
   default:
      return 2;
   }
}

U32 TTagDerefNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   switch (type)
   {
   case TypeReqInt:
      code[ip++] = Op::LoadImmediateInt;
      code[ip++] = 0;
      break;
   case TypeReqFloat:
      code[ip++] = Op::LoadImmediateFloat;
      code[ip++] = tableIndex;
      break;
   case TypeReqString:
      code[ip++] = Op::LoadImmediateString;
      code[ip++] = tableIndex;
      break;
   default:
      break;
   }
   return ip;
}

// ---------------------------------------------------------------------------
// Variables and fields

U32 VarNode::sizeOwn(ResultType type)
{
   // With no value wanted, neither the name nor the index expression adds anything, and emitOwn
   // has to return just as early.
   if (type == TypeReqNone)
      return 0;
   precompileIdentifier(name);
   return index ? 6 + index->size(TypeReqString) : 3;
}

U32 VarNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   if (type == TypeReqNone)
      return ip;
   if (index)
   {
      // The name is loaded as a string and the index text joined to it by the same advance and
      // rewind that StrcatExprNode uses; the joined string then selects the variable. The 6 words
      // are these opcodes, the name and the final load.
      code[ip++] = Op::LoadIdentifier;
      code[ip] = ident(name, ip);
      ip++;
      code[ip++] = Op::AdvanceString;
      ip = index->emit(code, ip, TypeReqString);
      code[ip++] = Op::RewindString;
      code[ip++] = Op::SelectArrayVariable;
   }
   else
   {
      code[ip++] = Op::SelectVariable;
      code[ip] = ident(name, ip);
      ip++;
   }
   code[ip++] = loadVariableOpcode(type);
   return ip;
}

U32 SlotAccessNode::sizeOwn(ResultType type)
{
   if (type == TypeReqNone)
      return 0;
   precompileIdentifier(field);
   U32 total = 0;
   if (index)
      total += 3 + index->size(TypeReqString);
   total += 4 + object->size(TypeReqString);
   return total;
}

U32 SlotAccessNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   if (type == TypeReqNone)
      return ip;
   if (index)
   {
      // The index is evaluated before the object and set aside with AdvanceString, because the
      // object expression needs the string buffer too. TerminateRewindString brings it back once
      // the field is selected.
      ip = index->emit(code, ip, TypeReqString);
      code[ip++] = Op::AdvanceString;
   }
   ip = object->emit(code, ip, TypeReqString);
   code[ip++] = Op::SelectObject;
   code[ip++] = Op::SelectField;
   code[ip] = ident(field, ip);
   ip++;
   if (index)
   {
      code[ip++] = Op::TerminateRewindString;
      code[ip++] = Op::SelectFieldArray;
   }
   code[ip++] = loadFieldOpcode(type);
   return ip;
}

// ---------------------------------------------------------------------------
// Assignments

void assignOperatorInfo(S32 op, ResultType& operandType, U32& opcode)
{
   switch (op)
   {
   case '+':
      operandType = TypeReqFloat;
      opcode = Op::Add;
      break;
   case '-':
      operandType = TypeReqFloat;
      opcode = Op::Subtract;
      break;
   case '*':
      operandType = TypeReqFloat;
      opcode = Op::Multiply;
      break;
   case '/':
      operandType = TypeReqFloat;
      opcode = Op::Divide;
      break;
   case '%':
      operandType = TypeReqInt;
      opcode = Op::Modulo;
      break;
   case '&':
      operandType = TypeReqInt;
      opcode = Op::BitAnd;
      break;
   case '|':
      operandType = TypeReqInt;
      opcode = Op::BitOr;
      break;
   case '^':
      operandType = TypeReqInt;
      opcode = Op::Xor;
      break;
   case TokShl:
      operandType = TypeReqInt;
      opcode = Op::ShiftLeft;
      break;
   case TokShr:
      operandType = TypeReqInt;
      opcode = Op::ShiftRight;
      break;
   default:
      operandType = TypeReqFloat;
      opcode = Op::Invalid;
      break;
   }
}

U32 AssignExprNode::sizeOwn(ResultType type)
{
   // The value's own preference decides how it is stored; failing that, the type the surrounding
   // expression wants; failing that, a string. With 5 taken as an integer, x = 5 as a statement is
   // 2 words for the constant, 3 to select and save, and 1 to drop the result: 6 in all.
   valueType = value->preferredType();
   if (valueType == TypeReqNone)
      valueType = type;
   if (valueType == TypeReqNone)
      valueType = TypeReqString;
   precompileIdentifier(name);

   U32 total = value->size(valueType);
   if (index)
      total += index->size(TypeReqString) + 6 + (valueType == TypeReqString ? 2 : 0);
   else
      total += 3;
   return total + conversionSize(type, valueType);
}

U32 AssignExprNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   ip = value->emit(code, ip, valueType);
   if (index)
   {
      // Building the array element's name uses the string buffer, so a string value is set aside
      // first and brought back just before the save. These are the 2 extra words counted for
      // strings; numbers do not need them.
      if (valueType == TypeReqString)
         code[ip++] = Op::AdvanceString;
      code[ip++] = Op::LoadIdentifier;
      code[ip] = ident(name, ip);
      ip++;
      code[ip++] = Op::AdvanceString;
      ip = index->emit(code, ip, TypeReqString);
      code[ip++] = Op::RewindString;
      code[ip++] = Op::SelectArrayVariableCreate;
      if (valueType == TypeReqString)
         code[ip++] = Op::TerminateRewindString;
   }
   else
   {
      code[ip++] = Op::SelectVariableCreate;
      code[ip] = ident(name, ip);
      ip++;
   }
   code[ip++] = saveVariableOpcode(valueType);
   return emitConversion(code, ip, type, valueType);
}

AssignOpExprNode::AssignOpExprNode(InternedString n, ExprNode* i, S32 o, ExprNode* v)
   : name(n), value(v), index(i), op(o)
{
   // The operator alone fixes the operand type and opcode, so both are known before either pass.
   assignOperatorInfo(op, valueType, opcode);
}

U32 AssignOpExprNode::sizeOwn(ResultType type)
{
   precompileIdentifier(name);
   U32 total = value->size(valueType);
   if (index)
      total += index->size(TypeReqString) + 8;
   else
      total += 5;
   return total + conversionSize(type, valueType);
}

U32 AssignOpExprNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   // The right side goes first and the variable's current value is loaded after it, the order the
   // binary operators use. For x -= 2 that is 2, then x, then Subtract.
   ip = value->emit(code, ip, valueType);
   if (index)
   {
      code[ip++] = Op::LoadIdentifier;
      code[ip] = ident(name, ip);
      ip++;
      code[ip++] = Op::AdvanceString;
      ip = index->emit(code, ip, TypeReqString);
      code[ip++] = Op::RewindString;
      code[ip++] = Op::SelectArrayVariableCreate;
   }
   else
   {
      code[ip++] = Op::SelectVariableCreate;
      code[ip] = ident(name, ip);
      ip++;
   }
   code[ip++] = valueType == TypeReqInt ? Op::LoadVariableInt : Op::LoadVariableFloat;
   code[ip++] = opcode;
   code[ip++] = valueType == TypeReqInt ? Op::SaveVariableInt : Op::SaveVariableFloat;
   return emitConversion(code, ip, type, valueType);
}

SlotAssignOpNode::SlotAssignOpNode(ExprNode* o, ExprNode* i, InternedString f, S32 o2, ExprNode* v)
   : object(o), index(i), field(f), op(o2), value(v)
{
   assignOperatorInfo(op, valueType, opcode);
}

U32 SlotAssignOpNode::sizeOwn(ResultType type)
{
   precompileIdentifier(field);
   U32 total = value->size(valueType);
   if (index)
      total += index->size(TypeReqString) + 3;
   total += object->size(TypeReqString) + 6;
   return total + conversionSize(type, valueType);
}

U32 SlotAssignOpNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   // The value is a number here and does not occupy the string buffer, so only the index has to be
   // set aside while the object is evaluated.
   ip = value->emit(code, ip, valueType);
   if (index)
   {
      ip = index->emit(code, ip, TypeReqString);
      code[ip++] = Op::AdvanceString;
   }
   ip = object->emit(code, ip, TypeReqString);
   code[ip++] = Op::SelectObject;
   code[ip++] = Op::SelectField;
   code[ip] = ident(field, ip);
   ip++;
   if (index)
   {
      code[ip++] = Op::TerminateRewindString;
      code[ip++] = Op::SelectFieldArray;
   }
   code[ip++] = valueType == TypeReqInt ? Op::LoadFieldInt : Op::LoadFieldFloat;
   code[ip++] = opcode;
   code[ip++] = valueType == TypeReqInt ? Op::SaveFieldInt : Op::SaveFieldFloat;
   return emitConversion(code, ip, type, valueType);
}

U32 SlotAssignNode::sizeOwn(ResultType type)
{
   precompileIdentifier(field);
   U32 total = value->size(TypeReqString) + 6;
   if (index)
      total += index->size(TypeReqString) + 3;
   if (object)
      total += object->size(TypeReqString);
   return total + conversionSize(type, TypeReqString);
}

U32 SlotAssignNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   // The value is stored as a string, whatever its type. Value and index are set aside in that
   // order and come back in reverse: the first TerminateRewindString returns the index for
   // SelectFieldArray, the second the value for the save.
   ip = value->emit(code, ip, TypeReqString);
   code[ip++] = Op::AdvanceString;
   if (index)
   {
      ip = index->emit(code, ip, TypeReqString);
      code[ip++] = Op::AdvanceString;
   }
   // Without an object expression the assignment is a field inside an object declaration and
   // applies to the object being created.
   if (object)
   {
      ip = object->emit(code, ip, TypeReqString);
      code[ip++] = Op::SelectObject;
   }
   else
      code[ip++] = Op::SelectNewObject;
   code[ip++] = Op::SelectField;
   code[ip] = ident(field, ip);
   ip++;
   if (index)
   {
      code[ip++] = Op::TerminateRewindString;
      code[ip++] = Op::SelectFieldArray;
   }
   code[ip++] = Op::TerminateRewindString;
   code[ip++] = Op::SaveFieldString;
   return emitConversion(code, ip, type, TypeReqString);
}

// ---------------------------------------------------------------------------
// Calls and objects

U32 FuncCallExprNode::sizeOwn(ResultType type)
{
   precompileIdentifier(name);
   precompileIdentifier(namespaceName);
   // The 5 are PushFrame, the call opcode, two names and the call kind. Each argument adds its own
   // words and one PushString, so a call with two 2-word arguments takes 5 + 3 + 3 = 11 before any
   // conversion.
   U32 total = 5;
   for (StmtNode* a = args; a; a = a->next)
      total += static_cast<ExprNode*>(a)->size(TypeReqString) + 1;
   return total + conversionSize(type, TypeReqString);
}

U32 FuncCallExprNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   code[ip++] = Op::PushFrame;
   for (StmtNode* a = args; a; a = a->next)
   {
      ip = static_cast<ExprNode*>(a)->emit(code, ip, TypeReqString);
      code[ip++] = Op::PushString;
   }
   // Only a plain function call uses CallResolve; the other kinds use Call. The kind is written as
   // well, in the last word.
   code[ip++] = callKind == FunctionCall ? Op::CallResolve : Op::Call;
   code[ip] = ident(name, ip);
   ip++;
   code[ip] = ident(namespaceName, ip);
   ip++;
   code[ip++] = callKind;
   return emitConversion(code, ip, type, TypeReqString);
}

U32 ObjectDeclNode::sizeSubObject()
{
   // Child objects are reached by calling this method directly, not through size, so it has to
   // count its own level of the walk.
   WalkLevel level;
   if (!level.within())
      return 0;
   precompileIdentifier(parentName);
   U32 total = className->size(TypeReqString);
   total += objectName->size(TypeReqString);
   for (StmtNode* a = args; a; a = a->next)
      total += static_cast<ExprNode*>(a)->size(TypeReqString) + 1;
   for (StmtNode* f = fields; f; f = f->next)
      total += static_cast<ExprNode*>(f)->size(TypeReqNone);
   for (StmtNode* c = children; c; c = c->next)
      total += static_cast<ObjectDeclNode*>(c)->sizeSubObject();
   // The 11 are PushFrame, two PushStrings for the class and object names, four words for
   // CreateObject, two for AddObject and two for EndObject.
   failOffset = total + 11;
   return failOffset;
}

U32 ObjectDeclNode::emitSubObject(CodeWord* code, U32 ip, bool root)
{
   WalkLevel level;
   if (!level.within())
      return ip;
   const U32 start = ip;
   code[ip++] = Op::PushFrame;
   ip = className->emit(code, ip, TypeReqString);
   code[ip++] = Op::PushString;
   ip = objectName->emit(code, ip, TypeReqString);
   code[ip++] = Op::PushString;
   for (StmtNode* a = args; a; a = a->next)
   {
      ip = static_cast<ExprNode*>(a)->emit(code, ip, TypeReqString);
      code[ip++] = Op::PushString;
   }
   code[ip++] = Op::CreateObject;
   code[ip] = ident(parentName, ip);
   ip++;
   code[ip++] = isDatablock ? 1 : 0;
   // The address just past this object's EndObject words, so it also lies beyond its fields and
   // all its children. Each child has its own, measured from its own start.
   code[ip++] = start + failOffset;
   // Field assignments stand between CreateObject and AddObject, and children follow AddObject, so
   // an object has its fields set before it is added, and is added before its children are
   // created.
   for (StmtNode* f = fields; f; f = f->next)
      ip = static_cast<ExprNode*>(f)->emit(code, ip, TypeReqNone);
   code[ip++] = Op::AddObject;
   code[ip++] = root ? 1 : 0;
   for (StmtNode* c = children; c; c = c->next)
      ip = static_cast<ObjectDeclNode*>(c)->emitSubObject(code, ip, false);
   code[ip++] = Op::EndObject;
   code[ip++] = (root || isDatablock) ? 1 : 0;
   return ip;
}

U32 ObjectDeclNode::sizeOwn(ResultType type)
{
   // The leading 2 words load an integer 0. Only the outermost declaration has them; children go
   // through sizeSubObject alone.
   return 2 + sizeSubObject() + conversionSize(type, TypeReqInt);
}

U32 ObjectDeclNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   code[ip++] = Op::LoadImmediateInt;
   code[ip++] = 0;
   ip = emitSubObject(code, ip, true);
   return emitConversion(code, ip, type, TypeReqInt);
}

// ---------------------------------------------------------------------------
// Operators

U32 ConditionalExprNode::sizeOwn(ResultType type)
{
   integerTest = test->preferredType() == TypeReqInt;
   U32 total = test->size(integerTest ? TypeReqInt : TypeReqFloat);
   // Both branches are asked for the type the whole expression must give, so no conversion is
   // needed where they meet. The 4 words are the two jumps with their targets.
   total += trueValue->size(type);
   total += falseValue->size(type);
   return total + 4;
}

U32 ConditionalExprNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   ip = test->emit(code, ip, integerTest ? TypeReqInt : TypeReqFloat);
   code[ip++] = integerTest ? Op::JumpIfNot : Op::JumpIfNotFloat;
   // The target is not known yet, so its word is left open and filled in once the branch ahead of
   // it is written. No offsets from the size pass are needed here.
   const U32 falseJump = ip++;
   ip = trueValue->emit(code, ip, type);
   code[ip++] = Op::Jump;
   const U32 endJump = ip++;
   code[falseJump] = ip;
   ip = falseValue->emit(code, ip, type);
   code[endJump] = ip;
   return ip;
}

// ---------------------------------------------------------------------------
// Binary operators

namespace
{
   // The chain of binary nodes from a node down its left operands, each
   // with the type asked of it and whether it takes the left-first form.
   struct ChainLink
   {
      BinaryExprNode* node;
      ResultType type;
      bool leftFirst;
   };

   // A number written in the script, negated or not: it has no effect and
   // reads the same whenever it runs.
   bool isNumberLiteral(ExprNode* node)
   {
      // One negation is looked through, so -5 counts but a doubly negated number does not.
      // Constants written as text or bare words do not count either.
      if (FloatUnaryExprNode* negated = dynamic_cast<FloatUnaryExprNode*>(node))
         node = negated->operand;
      return dynamic_cast<IntNode*>(node) || dynamic_cast<FloatNode*>(node);
   }
}

U32 BinaryExprNode::sizeOwn(ResultType type)
{
   // Walks down the left operands in a loop instead of recursing, so a long a + b + c + ... does
   // not deepen the walk link by link; right operands still go through size. For a + b + c the
   // chain holds the outer + and then the inner one.
   Vector<ChainLink> chain;
   U32 total = 0;
   ExprNode* leaf = this;
   ResultType leafType = type;
   while (BinaryExprNode* node = leaf->asBinary())
   {
      // Right-first order leaves each right operand waiting while everything to its left is
      // computed. Past RightFirstLinks links, those that can take the left-first form do, so they
      // leave nothing waiting. The choice depends only on the position in the chain and the node,
      // so both passes make the same one.
      const bool leftFirst = chain.size() >= RightFirstLinks && node->hasLeftFirstForm();
      chain.push_back({node, leafType, leftFirst});
      if (!leftFirst)
         total += node->sizeBeforeLeft(leafType);
      // Asked only after hasLeftFirstForm or sizeBeforeLeft has run, because for integer operators
      // those are what set the operand type.
      leafType = node->leftType();
      leaf = node->left;
   }
   total += leaf->size(leafType);
   for (U32 i = chain.size(); i-- > 0;)
      total += chain[i].leftFirst ? chain[i].node->sizeLeftFirst(chain[i].type)
                                  : chain[i].node->sizeAfterLeft(chain[i].type);
   return total;
}

U32 BinaryExprNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   Vector<ChainLink> chain;
   ExprNode* leaf = this;
   ResultType leafType = type;
   while (BinaryExprNode* node = leaf->asBinary())
   {
      const bool leftFirst = chain.size() >= RightFirstLinks && node->hasLeftFirstForm();
      chain.push_back({node, leafType, leftFirst});
      if (!leftFirst)
         ip = node->emitBeforeLeft(code, ip, leafType);
      leafType = node->leftType();
      leaf = node->left;
   }
   ip = leaf->emit(code, ip, leafType);
   // Unwinds from the innermost operator outwards. For a + b + c in right-first form the words
   // come out as c, b, a, Add, Add.
   for (U32 i = chain.size(); i-- > 0;)
      ip = chain[i].leftFirst ? chain[i].node->emitLeftFirst(code, ip, chain[i].type)
                              : chain[i].node->emitAfterLeft(code, ip, chain[i].type);
   return ip;
}

// Float operators: right operand, left operand, the operator.
U32 FloatBinaryExprNode::sizeBeforeLeft(ResultType)
{
   return right->size(TypeReqFloat);
}

U32 FloatBinaryExprNode::sizeAfterLeft(ResultType type)
{
   return 1 + conversionSize(type, TypeReqFloat);
}

U32 FloatBinaryExprNode::emitBeforeLeft(CodeWord* code, U32 ip, ResultType)
{
   return right->emit(code, ip, TypeReqFloat);
}

U32 FloatBinaryExprNode::emitAfterLeft(CodeWord* code, U32 ip, ResultType type)
{
   U32 opcode;
   switch (op)
   {
   case '+':
      opcode = Op::Add;
      break;
   case '-':
      opcode = Op::Subtract;
      break;
   case '*':
      opcode = Op::Multiply;
      break;
   default:
      opcode = Op::Divide;
      break;
   }
   code[ip++] = opcode;
   return emitConversion(code, ip, type, TypeReqFloat);
}

// The left-first form: the right operand on top, so a - r is (-r) + a, and
// + and * are the same either way round.
bool FloatBinaryExprNode::hasLeftFirstForm()
{
   return op != '/' && isNumberLiteral(right);
}

U32 FloatBinaryExprNode::sizeLeftFirst(ResultType type)
{
   // Subtraction takes one word more, since Negate comes before Add: x - 3 becomes x, 3, Negate,
   // Add.
   return right->size(TypeReqFloat) + (op == '-' ? 2 : 1) + conversionSize(type, TypeReqFloat);
}

U32 FloatBinaryExprNode::emitLeftFirst(CodeWord* code, U32 ip, ResultType type)
{
   ip = right->emit(code, ip, TypeReqFloat);
   if (op == '-')
      code[ip++] = Op::Negate;
   code[ip++] = op == '*' ? Op::Multiply : Op::Add;
   return emitConversion(code, ip, type, TypeReqFloat);
}

// Sets both the operand type and the opcode, and may be run repeatedly with the same result.
// Comparisons take float operands, though the node's result is an integer; && and || take integers
// and a jump as their opcode.
void IntBinaryExprNode::getSubTypeOperand()
{
   switch (op)
   {
   case TokEq:
      operandType = TypeReqFloat;
      opcode = Op::CmpEqual;
      break;
   case TokNe:
      operandType = TypeReqFloat;
      opcode = Op::CmpNotEqual;
      break;
   case '<':
      operandType = TypeReqFloat;
      opcode = Op::CmpLess;
      break;
   case '>':
      operandType = TypeReqFloat;
      opcode = Op::CmpGreater;
      break;
   case TokLe:
      operandType = TypeReqFloat;
      opcode = Op::CmpLessOrEqual;
      break;
   case TokGe:
      operandType = TypeReqFloat;
      opcode = Op::CmpGreaterOrEqual;
      break;
   case TokAndAnd:
      operandType = TypeReqInt;
      opcode = Op::JumpIfNotKeep;
      break;
   case TokOrOr:
      operandType = TypeReqInt;
      opcode = Op::JumpIfKeep;
      break;
   default:
      // The integer operators (%, &, |, ^, << and >>) are those of the
      // compound assignments.
      assignOperatorInfo(op, operandType, opcode);
      // An operator that comes back as a float one does not belong in this node. It is made
      // invalid but keeps integer operands, so the counted and written words still agree.
      if (operandType != TypeReqInt)
      {
         operandType = TypeReqInt;
         opcode = Op::Invalid;
      }
      break;
   }
}

bool IntBinaryExprNode::isLogical() const
{
   return op == TokAndAnd || op == TokOrOr;
}

// && and ||: left operand, the keeping jump, right operand. The others:
// right operand, left operand, the operator.
U32 IntBinaryExprNode::sizeBeforeLeft(ResultType)
{
   // Must come first: this sets operandType, which the line below, the left operand and the emit
   // pass all use.
   getSubTypeOperand();
   return isLogical() ? 0 : right->size(operandType);
}

U32 IntBinaryExprNode::sizeAfterLeft(ResultType type)
{
   U32 total = isLogical() ? right->size(TypeReqInt) + 2 : 1;
   return total + conversionSize(type, TypeReqInt);
}

U32 IntBinaryExprNode::emitBeforeLeft(CodeWord* code, U32 ip, ResultType)
{
   return isLogical() ? ip : right->emit(code, ip, operandType);
}

U32 IntBinaryExprNode::emitAfterLeft(CodeWord* code, U32 ip, ResultType type)
{
   if (isLogical())
   {
      // The jump keeps the left value as the result when it already decides the answer, and the
      // right operand is then not run at all. The target is the first word after the right
      // operand, where any conversion follows, so both paths are converted alike.
      code[ip++] = opcode;
      jumpAt = ip++;
      ip = right->emit(code, ip, TypeReqInt);
      code[jumpAt] = ip;
   }
   else
      code[ip++] = opcode;
   return emitConversion(code, ip, type, TypeReqInt);
}

// With the right operand on top the comparison must be mirrored: x < 5 is asked as 5 > x. Equality
// and the bit operators read the same both ways. Modulo, the shifts and the logical jumps have no
// mirrored opcode, so they stay right-first.
U32 IntBinaryExprNode::leftFirstOpcode()
{
   getSubTypeOperand();
   switch (opcode)
   {
   case Op::CmpEqual:
   case Op::CmpNotEqual:
   case Op::BitAnd:
   case Op::BitOr:
   case Op::Xor:
      return opcode;
   case Op::CmpLess:
      return Op::CmpGreater;
   case Op::CmpGreater:
      return Op::CmpLess;
   case Op::CmpLessOrEqual:
      return Op::CmpGreaterOrEqual;
   case Op::CmpGreaterOrEqual:
      return Op::CmpLessOrEqual;
   default:
      return Op::Invalid;
   }
}

bool IntBinaryExprNode::hasLeftFirstForm()
{
   return leftFirstOpcode() != Op::Invalid && isNumberLiteral(right);
}

U32 IntBinaryExprNode::sizeLeftFirst(ResultType type)
{
   return right->size(operandType) + 1 + conversionSize(type, TypeReqInt);
}

U32 IntBinaryExprNode::emitLeftFirst(CodeWord* code, U32 ip, ResultType type)
{
   ip = right->emit(code, ip, operandType);
   code[ip++] = leftFirstOpcode();
   return emitConversion(code, ip, type, TypeReqInt);
}

U32 StreqExprNode::sizeAfterLeft(ResultType type)
{
   U32 total = right->size(TypeReqString);
   return total + 2 + (equal ? 0 : 1) + conversionSize(type, TypeReqInt);
}

U32 StreqExprNode::emitAfterLeft(CodeWord* code, U32 ip, ResultType type)
{
   // The left string is set aside while the right one is built. There is one comparison opcode,
   // for equality, so inequality adds a Not, the extra word counted in sizeAfterLeft.
   code[ip++] = Op::AdvanceStringNull;
   ip = right->emit(code, ip, TypeReqString);
   code[ip++] = Op::CompareStrings;
   if (!equal)
      code[ip++] = Op::Not;
   return emitConversion(code, ip, type, TypeReqInt);
}

U32 StrcatExprNode::sizeAfterLeft(ResultType type)
{
   U32 total = right->size(TypeReqString);
   return total + 2 + (separator ? 1 : 0) + conversionSize(type, TypeReqString);
}

U32 StrcatExprNode::emitAfterLeft(CodeWord* code, U32 ip, ResultType type)
{
   if (separator)
   {
      code[ip++] = Op::AdvanceStringWithChar;
      // The mask keeps the word to one byte, so a separator character that is negative as a signed
      // char does not fill the upper bits.
      code[ip++] = U32(separator) & 0xFF;
   }
   else
      code[ip++] = Op::AdvanceString;
   ip = right->emit(code, ip, TypeReqString);
   code[ip++] = Op::RewindString;
   return emitConversion(code, ip, type, TypeReqString);
}

U32 CommaCatExprNode::sizeAfterLeft(ResultType type)
{
   U32 total = right->size(TypeReqString);
   return total + 2 + conversionSize(type, TypeReqString);
}

// Writes no words. The warning sits here because the requested type is known, and it comes before
// the left operand's code is emitted.
U32 CommaCatExprNode::emitBeforeLeft(CodeWord*, U32 ip, ResultType type)
{
   if (type == TypeReqInt || type == TypeReqFloat)
      Con::warn("%s (%d): converting comma string to a number... probably wrong.", nameForMessage(fileName),
                line);
   return ip;
}

U32 CommaCatExprNode::emitAfterLeft(CodeWord* code, U32 ip, ResultType type)
{
   code[ip++] = Op::AdvanceStringUnderscore;
   ip = right->emit(code, ip, TypeReqString);
   code[ip++] = Op::RewindString;
   return emitConversion(code, ip, type, TypeReqString);
}

U32 IntUnaryExprNode::sizeOwn(ResultType type)
{
   ResultType operandPreferred = operand->preferredType();
   // A ! on a float or string operand tests it as a float, so !0.5 is false; cut to an integer
   // first, 0.5 would be 0 and the answer true. The operator ~ takes an integer whatever its
   // operand prefers.
   integer = !((op == '!' && operandPreferred == TypeReqFloat) || operandPreferred == TypeReqString);
   ResultType operandType = (integer || op == '~') ? TypeReqInt : TypeReqFloat;
   return operand->size(operandType) + 1 + conversionSize(type, TypeReqInt);
}

U32 IntUnaryExprNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   // Recomputed from the stored integer flag and the operator rather than by asking the operand
   // again, so it matches the type that was sized.
   ResultType operandType = (integer || op == '~') ? TypeReqInt : TypeReqFloat;
   ip = operand->emit(code, ip, operandType);
   if (op == '!')
      code[ip++] = integer ? Op::Not : Op::NotFloat;
   else
      code[ip++] = Op::Complement;
   return emitConversion(code, ip, type, TypeReqInt);
}

U32 FloatUnaryExprNode::sizeOwn(ResultType type)
{
   // Negation works on a float even for a whole number, so -5 asked for as an integer is a 2-word
   // load, Negate and a conversion: 4 words.
   return operand->size(TypeReqFloat) + 1 + conversionSize(type, TypeReqFloat);
}

U32 FloatUnaryExprNode::emitOwn(CodeWord* code, U32 ip, ResultType type)
{
   ip = operand->emit(code, ip, TypeReqFloat);
   code[ip++] = Op::Negate;
   return emitConversion(code, ip, type, TypeReqFloat);
}
