// The syntax tree of a script and the two code-generation passes over it:
// a size pass that counts the code words of every node (and fills the
// constant tables), and an emit pass that writes exactly that many words.
// Nodes live in the compiler arena and are never freed one by one.
#pragma once

#include "console/compiler.h"
#include "platform/types.h"

#include <new>

class StmtNode
{
public:
   StmtNode();

   StmtNode* next = nullptr;
   const char* fileName;   // the scanner's file name when the node was built
   S32 line;               // the scanner's line then (if/loops: their keyword's)
   U32 depth = 1;          // height of the subtree, checked by the parser

   // The two passes over a statement. Each counts the depth of the walk on
   // entry (a walk past the limit stops and fails the compile, see
   // Compiler::gWalkTooDeep), then runs the node's own pass.
   U32 sizeStatement(U32 loopDepth);
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp);
   virtual void setPackage(InternedString packageName);

   // Line-break pairs exist only inside function bodies.
   void countLineBreak();
   void recordLineBreak(U32 ip);

protected:
   virtual U32 sizeOwnStatement(U32 loopDepth);
   virtual U32 emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp);
};

class ExprNode : public StmtNode
{
public:
   // The passes over an expression and the type it gives best, each
   // counting the depth of the walk on entry as the statement passes do.
   U32 size(ResultType type);
   U32 emit(CodeWord* code, U32 ip, ResultType type);
   ResultType preferredType();
   virtual class BinaryExprNode* asBinary() { return nullptr; }

protected:
   U32 sizeOwnStatement(U32 loopDepth) override;
   U32 emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
   virtual U32 sizeOwn(ResultType type) = 0;
   virtual U32 emitOwn(CodeWord* code, U32 ip, ResultType type) = 0;
   virtual ResultType ownPreferredType() = 0;
};

// Nodes come from the compiler arena.
template <class T, class... Args>
T* newNode(Args... args)
{
   void* storage = Compiler::allocate(sizeof(T));
   return ::new (storage) T(args...);
}

U32 sizeList(StmtNode* first, U32 loopDepth);
U32 emitList(StmtNode* first, CodeWord* code, U32 ip, U32 continueIp, U32 breakIp);

// The conversion instruction from produced to requested type (Op::Invalid
// for pairs that need none or have none).
U32 conversionOpcode(ResultType requested, ResultType produced);

// ---------------------------------------------------------------------------
// Statements

class BreakStmtNode : public StmtNode
{
public:
   U32 sizeOwnStatement(U32 loopDepth) override;
   U32 emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

class ContinueStmtNode : public StmtNode
{
public:
   U32 sizeOwnStatement(U32 loopDepth) override;
   U32 emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

class ReturnStmtNode : public StmtNode
{
public:
   explicit ReturnStmtNode(ExprNode* v) : value(v) {}
   ExprNode* value;
   U32 sizeOwnStatement(U32 loopDepth) override;
   U32 emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

class IfStmtNode : public StmtNode
{
public:
   IfStmtNode(S32 keywordLine, ExprNode* t, StmtNode* thenL, StmtNode* elseL, bool continues);
   ExprNode* test;
   StmtNode* thenList;
   StmtNode* elseList;
   U32 endOffset = 0;
   U32 elseOffset = 0;
   bool integerTest = false;
   bool continuesSwitch;

   U32 sizeOwnStatement(U32 loopDepth) override;
   U32 emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

class LoopStmtNode : public StmtNode
{
public:
   LoopStmtNode(S32 keywordLine, ExprNode* init, ExprNode* t, ExprNode* end, StmtNode* b, bool doLoop);
   ExprNode* test;
   ExprNode* initExpr;
   ExprNode* endExpr;
   StmtNode* body;
   bool isDoLoop;
   U32 breakOffset = 0;
   U32 continueOffset = 0;
   U32 bodyOffset = 0;
   bool integerTest = false;

   U32 sizeOwnStatement(U32 loopDepth) override;
   U32 emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

class VarNode;

class FunctionDeclStmtNode : public StmtNode
{
public:
   FunctionDeclStmtNode(InternedString fn, InternedString ns, VarNode* params, StmtNode* b);
   InternedString name;
   VarNode* parameters;
   StmtNode* body;
   InternedString namespaceName;
   InternedString packageName = nullptr;
   U32 endOffset = 0;
   U32 argCount = 0;

   U32 sizeOwnStatement(U32 loopDepth) override;
   U32 emitOwnStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
   void setPackage(InternedString pkg) override;
};

// ---------------------------------------------------------------------------
// Expressions

class IntUnaryExprNode : public ExprNode
{
public:
   IntUnaryExprNode(S32 o, ExprNode* e) : op(o), operand(e) {}
   S32 op;   // '!' or '~'
   ExprNode* operand;
   bool integer = false;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqInt; }
};

class FloatUnaryExprNode : public ExprNode
{
public:
   FloatUnaryExprNode(S32 o, ExprNode* e) : op(o), operand(e) {}
   S32 op;   // '-'
   ExprNode* operand;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqFloat; }
};

class VarNode : public ExprNode
{
public:
   VarNode(InternedString n, ExprNode* i) : name(n), index(i) {}
   InternedString name;
   ExprNode* index;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqNone; }
};

class IntNode : public ExprNode
{
public:
   explicit IntNode(S32 v) : value(v) {}
   S32 value;
   U32 tableIndex = 0;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqInt; }
};

class FloatNode : public ExprNode
{
public:
   explicit FloatNode(F64 v) : value(v) {}
   F64 value;
   U32 tableIndex = 0;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqFloat; }
};

class StrConstNode : public ExprNode
{
public:
   StrConstNode(const char* t, bool tag) : text(t), tagged(tag) {}
   const char* text;
   F64 numericValue = 0.0;
   U32 tableIndex = 0;
   bool tagged;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqString; }
};

class ConstantNode : public ExprNode
{
public:
   explicit ConstantNode(InternedString n) : name(n) {}
   InternedString name;
   F64 numericValue = 0.0;
   U32 tableIndex = 0;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqString; }
};

class ConditionalExprNode : public ExprNode
{
public:
   ConditionalExprNode(ExprNode* t, ExprNode* a, ExprNode* b) : test(t), trueValue(a), falseValue(b) {}
   ExprNode* test;
   ExprNode* trueValue;
   ExprNode* falseValue;
   bool integerTest = false;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return trueValue->preferredType(); }
};

class AssignExprNode : public ExprNode
{
public:
   AssignExprNode(InternedString n, ExprNode* i, ExprNode* v) : name(n), value(v), index(i) {}
   InternedString name;
   ExprNode* value;
   ExprNode* index;
   ResultType valueType = TypeReqNone;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return value->preferredType(); }
};

// The operand type and opcode of a compound assignment operator.
void assignOperatorInfo(S32 op, ResultType& operandType, U32& opcode);

class AssignOpExprNode : public ExprNode
{
public:
   AssignOpExprNode(InternedString n, ExprNode* i, S32 o, ExprNode* v);
   InternedString name;
   ExprNode* value;
   ExprNode* index;
   S32 op;
   U32 opcode = 0;
   ResultType valueType = TypeReqNone;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return valueType; }
};

class FuncCallExprNode : public ExprNode
{
public:
   FuncCallExprNode(InternedString fn, InternedString ns, ExprNode* a, U32 kind)
      : name(fn), namespaceName(ns), args(a), callKind(kind)
   {
   }
   InternedString name;
   InternedString namespaceName;
   ExprNode* args;
   U32 callKind;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqString; }
};

class SlotAccessNode : public ExprNode
{
public:
   SlotAccessNode(ExprNode* o, ExprNode* i, InternedString f) : object(o), index(i), field(f) {}
   ExprNode* object;
   ExprNode* index;
   InternedString field;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqNone; }
};

class SlotAssignNode : public ExprNode
{
public:
   SlotAssignNode(ExprNode* o, ExprNode* i, InternedString f, ExprNode* v)
      : object(o), index(i), field(f), value(v)
   {
   }
   ExprNode* object;   // null: the object being created
   ExprNode* index;
   InternedString field;
   ExprNode* value;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqString; }
};

class SlotAssignOpNode : public ExprNode
{
public:
   SlotAssignOpNode(ExprNode* o, ExprNode* i, InternedString f, S32 o2, ExprNode* v);
   ExprNode* object;
   ExprNode* index;
   InternedString field;
   S32 op;
   ExprNode* value;
   U32 opcode = 0;
   ResultType valueType = TypeReqNone;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return valueType; }
};

class ObjectDeclNode : public ExprNode
{
public:
   ObjectDeclNode(ExprNode* cls, ExprNode* objName, InternedString parent, ExprNode* a,
                  SlotAssignNode* f, ObjectDeclNode* c, bool datablock)
      : className(cls), parentName(parent), objectName(objName), args(a), fields(f), children(c),
        isDatablock(datablock)
   {
   }
   ExprNode* className;
   InternedString parentName;   // "" when none
   ExprNode* objectName;
   ExprNode* args;
   SlotAssignNode* fields;
   ObjectDeclNode* children;
   bool isDatablock;
   U32 failOffset = 0;

   U32 sizeSubObject();
   U32 emitSubObject(CodeWord* code, U32 ip, bool root);
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqInt; }
};

// A binary operator. Each kind generates its code in two parts around its
// left operand's code; size and emit walk a chain of binary nodes linked by
// their left operands without recursion (a long left-associative chain such
// as "0 + 1 + 1 ..." is as deep as it is long), recursing only into right
// operands and the leftmost leaf. The parts run in the order a recursive
// walk would run them, so the words and constant tables are the same.
//
// Arithmetic and comparisons run their right operand first, so each link of
// a chain holds its right value on a value stack until the left side is
// done: a long chain would need as many entries as it has links. Past its
// first RightFirstLinks links a chain therefore takes, where a link allows
// it, the left-first form: the right operand after the left one, then an
// operator that takes the two in that order with the same result. A link
// allows it when its right operand is a number literal (nothing it does can
// be seen earlier or later) and such an operator exists (+, *, -, the
// comparisons and the bitwise operators; not /, % or the shifts).
class BinaryExprNode : public ExprNode
{
public:
   BinaryExprNode(S32 o, ExprNode* l, ExprNode* r) : op(o), left(l), right(r) {}
   S32 op;
   ExprNode* left;
   ExprNode* right;

   BinaryExprNode* asBinary() override { return this; }
   U32 sizeOwn(ResultType type) final;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) final;

   // Links of a chain (from its top) that always keep the right-first form.
   static const U32 RightFirstLinks = 32;

protected:
   // The left-first form of the link: whether it has one, its size and its
   // words (the right operand, the operator, the conversion to type).
   virtual bool hasLeftFirstForm() { return false; }
   virtual U32 sizeLeftFirst(ResultType) { return 0; }
   virtual U32 emitLeftFirst(CodeWord*, U32 ip, ResultType) { return ip; }
   // The size pass: the words before and after the left operand's (the
   // first also sizes what it emits, and is where the operand types are
   // chosen); the type asked of the left operand.
   virtual U32 sizeBeforeLeft(ResultType type) = 0;
   virtual U32 sizeAfterLeft(ResultType type) = 0;
   virtual ResultType leftType() = 0;
   virtual U32 emitBeforeLeft(CodeWord* code, U32 ip, ResultType type) = 0;
   virtual U32 emitAfterLeft(CodeWord* code, U32 ip, ResultType type) = 0;
};

class FloatBinaryExprNode : public BinaryExprNode
{
public:
   using BinaryExprNode::BinaryExprNode;
   ResultType ownPreferredType() override { return TypeReqFloat; }

protected:
   bool hasLeftFirstForm() override;
   U32 sizeLeftFirst(ResultType type) override;
   U32 emitLeftFirst(CodeWord* code, U32 ip, ResultType type) override;
   U32 sizeBeforeLeft(ResultType type) override;
   U32 sizeAfterLeft(ResultType type) override;
   ResultType leftType() override { return TypeReqFloat; }
   U32 emitBeforeLeft(CodeWord* code, U32 ip, ResultType type) override;
   U32 emitAfterLeft(CodeWord* code, U32 ip, ResultType type) override;
};

class IntBinaryExprNode : public BinaryExprNode
{
public:
   using BinaryExprNode::BinaryExprNode;
   ResultType operandType = TypeReqNone;
   U32 opcode = 0;
   U32 jumpAt = 0;   // && and ||: the word of the jump past the right operand
   void getSubTypeOperand();
   ResultType ownPreferredType() override { return TypeReqInt; }

protected:
   bool isLogical() const;
   // The comparison or bitwise opcode that takes the operands the other way
   // round with the same result (Op::Invalid when there is none).
   U32 leftFirstOpcode();
   bool hasLeftFirstForm() override;
   U32 sizeLeftFirst(ResultType type) override;
   U32 emitLeftFirst(CodeWord* code, U32 ip, ResultType type) override;
   U32 sizeBeforeLeft(ResultType type) override;
   U32 sizeAfterLeft(ResultType type) override;
   ResultType leftType() override { return isLogical() ? TypeReqInt : operandType; }
   U32 emitBeforeLeft(CodeWord* code, U32 ip, ResultType type) override;
   U32 emitAfterLeft(CodeWord* code, U32 ip, ResultType type) override;
};

class StreqExprNode : public BinaryExprNode
{
public:
   StreqExprNode(ExprNode* l, ExprNode* r, bool eq) : BinaryExprNode(0, l, r), equal(eq) {}
   bool equal;
   ResultType ownPreferredType() override { return TypeReqInt; }

protected:
   U32 sizeBeforeLeft(ResultType) override { return 0; }
   U32 sizeAfterLeft(ResultType type) override;
   ResultType leftType() override { return TypeReqString; }
   U32 emitBeforeLeft(CodeWord*, U32 ip, ResultType) override { return ip; }
   U32 emitAfterLeft(CodeWord* code, U32 ip, ResultType type) override;
};

class StrcatExprNode : public BinaryExprNode
{
public:
   StrcatExprNode(ExprNode* l, ExprNode* r, S32 sep) : BinaryExprNode(0, l, r), separator(sep) {}
   S32 separator;
   ResultType ownPreferredType() override { return TypeReqString; }

protected:
   U32 sizeBeforeLeft(ResultType) override { return 0; }
   U32 sizeAfterLeft(ResultType type) override;
   ResultType leftType() override { return TypeReqString; }
   U32 emitBeforeLeft(CodeWord*, U32 ip, ResultType) override { return ip; }
   U32 emitAfterLeft(CodeWord* code, U32 ip, ResultType type) override;
};

class CommaCatExprNode : public BinaryExprNode
{
public:
   CommaCatExprNode(ExprNode* l, ExprNode* r) : BinaryExprNode(0, l, r) {}
   ResultType ownPreferredType() override { return TypeReqString; }

protected:
   U32 sizeBeforeLeft(ResultType) override { return 0; }
   U32 sizeAfterLeft(ResultType type) override;
   ResultType leftType() override { return TypeReqString; }
   U32 emitBeforeLeft(CodeWord* code, U32 ip, ResultType type) override;
   U32 emitAfterLeft(CodeWord* code, U32 ip, ResultType type) override;
};

// The prefix '*' operator: parsed, no operation of its own. Where a value is
// asked of it, it gives the empty string (or 0), so the stacks stay balanced.
class TTagDerefNode : public ExprNode
{
public:
   explicit TTagDerefNode(ExprNode* e) : operand(e) {}
   ExprNode* operand;
   U32 tableIndex = 0;
   U32 sizeOwn(ResultType type) override;
   U32 emitOwn(CodeWord* code, U32 ip, ResultType type) override;
   ResultType ownPreferredType() override { return TypeReqNone; }
};
