// Recursive-descent parser of the script language.
//
// The look-ahead token is fetched only when the parser must see it to
// decide, never earlier: a node records the scanner's line when it is built,
// so a node that ends at a closing token (";", ")", "}") carries that
// token's line, and a node that needs the next token to end (a variable, a
// binary expression) carries the next token's line. A syntax error is
// reported at the first token that cannot continue the text.
#include "console/parser.h"

#include "console/astNodes.h"
#include "console/scanner.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

namespace ScriptParser
{
   // Head of the list that parse adds to. parse does not empty it, so what an earlier run left
   // stays in front unless the owner of the list resets it.
   StmtNode* gStatementList = nullptr;
}

namespace
{
   // The one look-ahead token. It counts as unread only while sHaveToken is true, and the next
   // fetch overwrites it in place.
   ScriptTokenValue sToken;
   bool sHaveToken = false;
   // Once set it stays set until the next parse. A null result can also mean an empty list, so
   // callers test this flag and not the pointer.
   bool sFailed = false;
   S32 sResult = ScriptParser::Accepted;
   U32 sNesting = 0;
   // A primary whose token was already taken before the parser knew it began an expression.
   // parseStatement sets it for the word break, and the next parsePrimary returns it.
   ExprNode* sPendingPrimary = nullptr;

   // The result refers to sToken itself, so whatever is needed from a token must be copied out
   // before the peek that follows its consume.
   const ScriptTokenValue& peek()
   {
      if (!sHaveToken)
      {
         ScriptScanner::nextToken(sToken);
         sHaveToken = true;
      }
      return sToken;
   }

   S32 peekType()
   {
      return peek().type;
   }

   // Takes the token that was looked at.
   void consume()
   {
      // Nothing is fetched here: the scanner stays at the taken token until the next peek, so a
      // node built right after consume still gets that token's line.
      sHaveToken = false;
   }

   // The first failure wins. Callers unwinding after an error may call fail again, and that
   // neither prints a second message nor changes the result.
   void fail()
   {
      if (sFailed)
         return;
      sFailed = true;
      sResult = ScriptParser::SyntaxError;
      ScriptScanner::reportSyntaxError("parse error");
   }

   // Reached from two limits: NestingGuard for the parser's own recursion and finish for the
   // height of the tree it builds. Like fail, it does nothing after an earlier failure.
   void overflow()
   {
      if (sFailed)
         return;
      sFailed = true;
      sResult = ScriptParser::StackOverflow;
      ScriptScanner::reportSyntaxError("parser stack overflow");
   }

   // The current token must be of the type; it is taken.
   bool accept(S32 type)
   {
      // A token of the wrong type is left untaken. Callers write "sFailed || !accept(...)" so that
      // after a failure no further token is fetched.
      if (peekType() != type)
      {
         fail();
         return false;
      }
      consume();
      return true;
   }

   // Every recursive function of the parser holds one for its run, checked
   // on entry: past the limit the parse fails and each function returns at
   // once, so no text (parentheses, operators, "?:" branches, blocks,
   // arguments, objects inside objects) nests the parser deeper than that.
   struct NestingGuard
   {
      // The count goes up even past the limit, because the destructor takes one off in either
      // case. One level of parentheses costs six: from parsePrimary through both parseExpression
      // functions, parseBinary, parseUnary and parsePostfix to parsePrimary again.
      NestingGuard()
      {
         if (++sNesting > ScriptParser::MaxNesting)
            overflow();
      }
      ~NestingGuard() { sNesting--; }
   };

   // A missing child, such as the index of a plain variable, adds no height.
   U32 depthOf(StmtNode* node)
   {
      return node ? node->depth : 0;
   }

   // Nodes joined by next lie side by side, so a list is as high as its highest member, however
   // long it is. An empty list gives 0.
   U32 listDepth(StmtNode* list)
   {
      U32 d = 0;
      for (; list; list = list->next)
         if (list->depth > d)
            d = list->depth;
      return d;
   }

   // Sets a node's height from its highest child, so a node without children gets 1. Past the
   // limit the parse is marked failed but the node is still returned, which lets callers go on
   // reading its depth until they next test sFailed.
   template <class T>
   T* finish(T* node, U32 childDepth)
   {
      node->depth = childDepth + 1;
      if (node->depth > ScriptParser::MaxTreeDepth)
         overflow();
      return node;
   }

   U32 maxOf(U32 a, U32 b)
   {
      return a > b ? a : b;
   }

   // The code generator walks a binary node's left operand without going a
   // level deeper when that operand is itself a binary node (see
   // BinaryExprNode): a left-associative chain counts as one level.
   U32 binaryChildDepth(ExprNode* left, ExprNode* right)
   {
      // For "$a + $b + $c" the first sum has depth 2. As a left operand it counts as 2 - 1 = 1, so
      // the whole is again 2, and longer chains stay at 2. In "$a + ($b + $c)" the right operand
      // counts in full and gives 3.
      U32 leftDepth = left->asBinary() ? left->depth - 1 : left->depth;
      return maxOf(leftDepth, right->depth);
   }

   // A list built by adding at its end, its last node kept so that adding
   // costs the same however long it is.
   template <class T>
   struct NodeList
   {
      T* first = nullptr;
      StmtNode* last = nullptr;
      void add(T* item)
      {
         // A null item is skipped, so last is null exactly while the list is empty.
         if (!item)
            return;
         if (last)
            last->next = item;
         else
            first = item;
         // An item may bring followers of its own through next, so last moves on to the real end.
         // Stopping at the item would cut those followers off at the next add.
         for (last = item; last->next;)
            last = last->next;
      }
   };

   // Must agree with what parseUnary and parsePrimary accept: a token missing here ends a
   // statement list early, and one too many turns up as a syntax error in parsePrimary.
   bool isExpressionStart(S32 t)
   {
      switch (t)
      {
      case '(':
      case '-':
      case '!':
      case '~':
      case '*':
      case TokInteger:
      case TokFloat:
      case TokString:
      case TokTaggedString:
      case TokIdentifier:
      case TokVariable:
      case TokNew:
      // The word break can also be used as a value, see parsePrimary.
      case TokBreak:
         return true;
      default:
         return false;
      }
   }

   // Decides where parseStatementList stops. The tokens "}", case and default are not here, which
   // is how blocks and switch branches end. Function and package are not here either, so they
   // cannot stand inside a block.
   bool isStatementStart(S32 t)
   {
      switch (t)
      {
      case TokIf:
      case TokWhile:
      case TokDo:
      case TokFor:
      case TokSwitch:
      case TokSwitchStr:
      case TokDatablock:
      case TokContinue:
      case TokReturn:
         return true;
      default:
         return isExpressionStart(t);
      }
   }

   // Binding strength of a binary operator (higher binds tighter); 0 when
   // the token is none.
   S32 binaryPrecedence(S32 t)
   {
      // The concatenation and string comparison operators bind tighter than "<" and "==" but
      // looser than arithmetic: "$a + 1 @ $b == $c" groups as "(($a + 1) @ $b) == $c", from the
      // levels 10, 8 and 6.
      switch (t)
      {
      case TokOrOr:
         return 1;
      case TokAndAnd:
         return 2;
      case '|':
         return 3;
      case '^':
         return 4;
      case '&':
         return 5;
      case TokEq:
      case TokNe:
         return 6;
      case '<':
      case '>':
      case TokLe:
      case TokGe:
         return 7;
      case TokConcat:
      case TokStrEq:
      case TokStrNe:
         return 8;
      case TokShl:
      case TokShr:
         return 9;
      case '+':
      case '-':
         return 10;
      case '*':
      case '/':
      case '%':
         return 11;
      default:
         return 0;
      }
   }

   // The operator of a compound assignment token; 0 when the token is none.
   S32 assignOperator(S32 t)
   {
      // The results are the same codes that binary operators have as tokens. None of them is 0, so
      // callers can test the result directly in an if.
      switch (t)
      {
      case TokPlusAsn:
         return '+';
      case TokMinusAsn:
         return '-';
      case TokMulAsn:
         return '*';
      case TokDivAsn:
         return '/';
      case TokModAsn:
         return '%';
      case TokAndAsn:
         return '&';
      case TokXorAsn:
         return '^';
      case TokOrAsn:
         return '|';
      case TokShlAsn:
         return TokShl;
      case TokShrAsn:
         return TokShr;
      default:
         return 0;
      }
   }

   // Declared ahead because the grammar is circular: primaries hold whole expressions, and the
   // bodies of statements hold statements.
   ExprNode* parseExpression(bool& isStatement);
   StmtNode* parseStatement();

   // For places where any expression will do. Whether it could stand as a statement is worked out
   // all the same and dropped.
   ExprNode* parseExpression()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      bool ignored;
      return parseExpression(ignored);
   }

   // Parses one or more expressions joined through next. At least one is required, so callers that
   // allow none must look for the closing token first, as parseOptionalArguments does.
   ExprNode* parseArgumentList()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      ExprNode* first = parseExpression();
      StmtNode* last = first;
      while (!sFailed && peekType() == ',')
      {
         consume();
         ExprNode* e = parseExpression();
         if (sFailed)
            return nullptr;
         // The arguments are chained through the nodes' own next field, so an expression node can
         // be a member of one list at a time.
         last->next = e;
         last = e;
      }
      return sFailed ? nullptr : first;
   }

   // Null stands both for no arguments and for a failed parse, so callers must test sFailed to
   // tell them apart. The closing ")" is left for them to take.
   ExprNode* parseOptionalArguments()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      if (peekType() == ')')
         return nullptr;
      return parseArgumentList();
   }

   // Several indices become one expression: "[1, 2, 3]" is built as ((1, 2), 3) out of
   // CommaCatExprNode, and a single index is returned as it is. The closing "]" is left to the
   // caller.
   ExprNode* parseIndexList()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      ExprNode* index = parseExpression();
      while (!sFailed && peekType() == ',')
      {
         consume();
         ExprNode* e = parseExpression();
         if (sFailed)
            return nullptr;
         index = finish(newNode<CommaCatExprNode>(index, e), binaryChildDepth(index, e));
      }
      return sFailed ? nullptr : index;
   }

   // Parses one "name = value;" or "name[index] = value;" inside an object's braces. The caller
   // must already have seen an identifier or the datablock keyword, since the type of the token is
   // not checked again here.
   SlotAssignNode* parseFieldAssignment()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      InternedString field;
      ExprNode* index = nullptr;
      if (peekType() == TokDatablock)
      {
         // The scanner gives this word as a keyword, so its name is interned by hand to serve as a
         // field name. This form takes no index.
         consume();
         field = gStringTable->intern("datablock");
      }
      else
      {
         field = peek().text;
         consume();
         if (peekType() == '[')
         {
            consume();
            index = parseIndexList();
            if (sFailed || !accept(']'))
               return nullptr;
         }
      }
      if (!accept('='))
         return nullptr;
      ExprNode* value = parseExpression();
      if (sFailed || !accept(';'))
         return nullptr;
      // The object of the node is null because the field belongs to the declaration around it,
      // unlike the assignments parsePostfix builds.
      return finish(newNode<SlotAssignNode>(nullptr, index, field, value),
                    maxOf(depthOf(index), value->depth));
   }

   // Parses "new Class(name : parent, arguments) { fields children }", where everything inside the
   // parentheses is optional, and so is the braced part. The ";" that may follow is not taken: as
   // a child the loop below takes it, as a statement parseExpressionStatement does, and within an
   // expression none is needed.
   ObjectDeclNode* parseNew()
   {
      NestingGuard guard;
      if (sFailed || !accept(TokNew))
         return nullptr;

      ExprNode* className;
      // The class is either a bare word, kept as a constant, or an expression in parentheses that
      // is worked out when the script runs.
      if (peekType() == TokIdentifier)
      {
         InternedString name = peek().text;
         consume();
         className = newNode<ConstantNode>(name);
      }
      else if (peekType() == '(')
      {
         consume();
         className = parseExpression();
         if (sFailed || !accept(')'))
            return nullptr;
      }
      else
      {
         fail();
         return nullptr;
      }

      if (!accept('('))
         return nullptr;
      ExprNode* objectName;
      S32 t = peekType();
      // These tokens mean that the name was left out. An empty string constant takes its place, so
      // objectName is not null when its depth is read below.
      if (t == ':' || t == ',' || t == ')')
         objectName = newNode<StrConstNode>("", false);
      else
      {
         objectName = parseExpression();
         if (sFailed)
            return nullptr;
      }

      InternedString parentName = gStringTable->intern("");
      if (peekType() == ':')
      {
         consume();
         if (peekType() != TokIdentifier)
         {
            fail();
            return nullptr;
         }
         parentName = peek().text;
         consume();
      }

      ExprNode* args = nullptr;
      if (peekType() == ',')
      {
         consume();
         args = parseArgumentList();
         if (sFailed)
            return nullptr;
      }
      if (!accept(')'))
         return nullptr;

      NodeList<SlotAssignNode> fieldList;
      NodeList<ObjectDeclNode> childList;
      if (peekType() == '{')
      {
         consume();
         for (;;)
         {
            t = peekType();
            // Fields must come before the first child. Once childList has a member an identifier
            // no longer matches here and ends in the fail branch.
            if ((t == TokIdentifier || t == TokDatablock) && !childList.first)
            {
               SlotAssignNode* field = parseFieldAssignment();
               if (sFailed)
                  return nullptr;
               fieldList.add(field);
            }
            else if (t == TokNew)
            {
               ObjectDeclNode* child = parseNew();
               if (sFailed || !accept(';'))
                  return nullptr;
               childList.add(child);
            }
            else if (t == '}')
            {
               consume();
               break;
            }
            else
            {
               fail();
               return nullptr;
            }
         }
      }

      SlotAssignNode* fields = fieldList.first;
      ObjectDeclNode* children = childList.first;
      // Class, name, arguments, fields and children all hang below this node, so the highest of
      // them sets its height.
      U32 d = maxOf(maxOf(className->depth, objectName->depth), listDepth(args));
      d = maxOf(d, maxOf(listDepth(fields), listDepth(children)));
      return finish(newNode<ObjectDeclNode>(className, objectName, parentName, args, fields, children, false), d);
   }

   // A primary expression; isStatement tells whether it is a call, an
   // object creation or an assignment (the expressions a statement may be).
   ExprNode* parsePrimary(bool& isStatement)
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      isStatement = false;
      // The token of this primary is gone already and the look-ahead holds the one after it, so
      // this must come before any peek is acted on. Clearing the variable keeps the node from
      // being used twice.
      if (sPendingPrimary)
      {
         ExprNode* e = sPendingPrimary;
         sPendingPrimary = nullptr;
         return e;
      }

      // tok refers to sToken, so each case copies the value it needs before a later peek
      // overwrites it.
      const ScriptTokenValue& tok = peek();
      switch (tok.type)
      {
      case '(':
      {
         consume();
         // The inner expression's own isStatement is dropped, so "(foo());" is not accepted as a
         // statement while "(foo()).bar();" is.
         ExprNode* e = parseExpression();
         if (sFailed || !accept(')'))
            return nullptr;
         return e;
      }
      case TokInteger:
      {
         S32 v = tok.intValue;
         consume();
         return newNode<IntNode>(v);
      }
      case TokFloat:
      {
         F64 v = tok.floatValue;
         consume();
         return newNode<FloatNode>(v);
      }
      case TokString:
      case TokTaggedString:
      {
         const char* text = tok.text;
         bool tagged = tok.type == TokTaggedString;
         consume();
         return newNode<StrConstNode>(text, tagged);
      }
      case TokBreak:
         consume();
         return newNode<ConstantNode>(gStringTable->intern("break"));
      // A bare word has three readings, told apart by the next token: "name(" is a call, "name::"
      // must go on to a call in that namespace, and anything else makes the word a constant.
      case TokIdentifier:
      {
         InternedString name = tok.text;
         consume();
         S32 t = peekType();
         if (t == '(')
         {
            consume();
            ExprNode* args = parseOptionalArguments();
            if (sFailed || !accept(')'))
               return nullptr;
            isStatement = true;
            return finish(newNode<FuncCallExprNode>(name, nullptr, args, FunctionCall), listDepth(args));
         }
         if (t == TokColonColon)
         {
            consume();
            if (peekType() != TokIdentifier)
            {
               fail();
               return nullptr;
            }
            InternedString fn = peek().text;
            consume();
            if (!accept('('))
               return nullptr;
            ExprNode* args = parseOptionalArguments();
            if (sFailed || !accept(')'))
               return nullptr;
            isStatement = true;
            // The namespace Parent marks a call to be resolved as ParentCall instead of by that
            // name. The node is given the name in both cases.
            U32 kind = strCompareNoCase(name, "Parent") == 0 ? ParentCall : FunctionCall;
            return finish(newNode<FuncCallExprNode>(fn, name, args, kind), listDepth(args));
         }
         return newNode<ConstantNode>(name);
      }
      case TokVariable:
      {
         InternedString name = tok.text;
         consume();
         ExprNode* index = nullptr;
         if (peekType() == '[')
         {
            consume();
            index = parseIndexList();
            if (sFailed || !accept(']'))
               return nullptr;
         }
         S32 t = peekType();
         if (t == '=')
         {
            consume();
            // The right side is a whole expression, so assignments group to the right and take all
            // that follows: "1 + $a = 2 + 3" is read as "1 + ($a = (2 + 3))", although "+"
            // otherwise binds its operands first.
            ExprNode* value = parseExpression();
            if (sFailed)
               return nullptr;
            isStatement = true;
            return finish(newNode<AssignExprNode>(name, index, value), maxOf(depthOf(index), value->depth));
         }
         // The compound form keeps the variable and index once in a single node together with the
         // operator, instead of building a separate read and assignment.
         if (S32 op = assignOperator(t))
         {
            consume();
            ExprNode* value = parseExpression();
            if (sFailed)
               return nullptr;
            isStatement = true;
            return finish(newNode<AssignOpExprNode>(name, index, op, value), maxOf(depthOf(index), value->depth));
         }
         if (t == TokPlusPlus || t == TokMinusMinus)
         {
            consume();
            // "$i++" and "$i--" become the same node as "$i += 1" and "$i -= 1", so the code
            // generator needs no extra case for them.
            ExprNode* one = newNode<FloatNode>(1.0);
            isStatement = true;
            return finish(newNode<AssignOpExprNode>(name, index, t == TokPlusPlus ? '+' : '-', one),
                          maxOf(depthOf(index), 1));
         }
         // Reached after looking at the next token, which ruled out the assignment forms. Without
         // an index the depth is 1.
         return finish(newNode<VarNode>(name, index), depthOf(index));
      }
      case TokNew:
         isStatement = true;
         return parseNew();
      default:
         fail();
         return nullptr;
      }
   }

   // A primary followed by field accesses, field assignments and method
   // calls.
   ExprNode* parsePostfix(bool& isStatement)
   {
      // Applies accesses from left to right, each result becoming the object of the next:
      // "%a.b.c(1)" reads b of %a, then calls c on that. isStatement follows the last step taken,
      // which decides whether the whole may stand as a statement.
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      ExprNode* node = parsePrimary(isStatement);
      while (!sFailed && peekType() == '.')
      {
         consume();
         if (peekType() != TokIdentifier)
         {
            fail();
            return nullptr;
         }
         InternedString field = peek().text;
         consume();

         S32 t = peekType();
         if (t == '(')
         {
            consume();
            ExprNode* args = parseOptionalArguments();
            if (sFailed || !accept(')'))
               return nullptr;
            // The object becomes the first argument.
            node->next = args;
            // Since the arguments were just chained behind the object, listDepth(node) covers
            // both. "%o.f(1, 2)" gets the argument list %o, 1, 2.
            node = finish(newNode<FuncCallExprNode>(field, nullptr, node, MethodCall), listDepth(node));
            isStatement = true;
            continue;
         }

         ExprNode* index = nullptr;
         if (t == '[')
         {
            consume();
            index = parseIndexList();
            if (sFailed || !accept(']'))
               return nullptr;
            t = peekType();
         }
         U32 d = maxOf(node->depth, depthOf(index));
         if (t == '=')
         {
            consume();
            ExprNode* value;
            // Braces give a field several values at once, as in "%o.f = {1, 2, 3}". They are kept
            // as a list through next, which is why the height below comes from listDepth and not
            // from the first value alone. Empty braces fail, because parseArgumentList needs an
            // expression.
            if (peekType() == '{')
            {
               consume();
               value = parseArgumentList();
               if (sFailed || !accept('}'))
                  return nullptr;
            }
            else
            {
               value = parseExpression();
               if (sFailed)
                  return nullptr;
            }
            node = finish(newNode<SlotAssignNode>(node, index, field, value), maxOf(d, listDepth(value)));
            isStatement = true;
         }
         else if (S32 op = assignOperator(t))
         {
            consume();
            ExprNode* value = parseExpression();
            if (sFailed)
               return nullptr;
            node = finish(newNode<SlotAssignOpNode>(node, index, field, op, value), maxOf(d, value->depth));
            isStatement = true;
         }
         else if (t == TokPlusPlus || t == TokMinusMinus)
         {
            consume();
            ExprNode* one = newNode<FloatNode>(1.0);
            node = finish(newNode<SlotAssignOpNode>(node, index, field, t == TokPlusPlus ? '+' : '-', one), d);
            isStatement = true;
         }
         else
         {
            node = finish(newNode<SlotAccessNode>(node, index, field), d);
            // Must be cleared, because an earlier step may have set it: in "foo().bar" the call is
            // a statement but reading a field of its result is not.
            isStatement = false;
         }
      }
      return sFailed ? nullptr : node;
   }

   // A prefix operator applies to the operand with all its field accesses and calls, and binds
   // tighter than any binary operator: "-%a.b + 1" is "(-(%a.b)) + 1". Recursion lets prefixes
   // stack, as in "!!$a".
   ExprNode* parseUnary(bool& isStatement)
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      S32 t = peekType();
      if (t == '-' || t == '!' || t == '~' || t == '*')
      {
         consume();
         // A decimal integer constant beyond the 32-bit range keeps only its
         // low 32 bits; negated (a float operation) it is the number written.
         const F64 wide = t == '-' && peekType() == TokInteger ? peek().floatValue : 0.0;
         ExprNode* operand = parseUnary(isStatement);
         // Whatever the operand was, the result of a prefix operator cannot stand alone, so
         // "-foo();" is refused.
         isStatement = false;
         if (sFailed)
            return nullptr;
         // 2147483648 is the first value that does not fit S32. For "-3000000000" the operand's
         // low 32 bits would read as -1294967296, so it is replaced by the float 3000000000 before
         // the minus is applied. The cast checks that the constant is the whole operand and not
         // the start of a longer one such as a field access.
         if (wide >= 2147483648.0 && dynamic_cast<IntNode*>(operand))
            operand = newNode<FloatNode>(wide);
         ExprNode* node;
         if (t == '-')
            node = newNode<FloatUnaryExprNode>('-', operand);
         else if (t == '*')
            node = newNode<TTagDerefNode>(operand);
         else
            node = newNode<IntUnaryExprNode>(t, operand);
         return finish(node, operand->depth);
      }
      return parsePostfix(isStatement);
   }

   // Chooses the node class by operator: the four basic arithmetic operators work on floats, while
   // "%", shifts, bit operations, comparisons and the logical operators all go to the integer
   // node. The separator matters to TokConcat alone.
   ExprNode* makeBinary(S32 op, S32 separator, ExprNode* left, ExprNode* right)
   {
      ExprNode* node;
      switch (op)
      {
      case '+':
      case '-':
      case '*':
      case '/':
         node = newNode<FloatBinaryExprNode>(op, left, right);
         break;
      case TokStrEq:
      case TokStrNe:
         node = newNode<StreqExprNode>(left, right, op == TokStrEq);
         break;
      case TokConcat:
         node = newNode<StrcatExprNode>(left, right, separator);
         break;
      default:
         node = newNode<IntBinaryExprNode>(op, left, right);
         break;
      }
      return finish(node, binaryChildDepth(left, right));
   }

   // Reads operators that bind at least as tightly as minPrecedence and leaves looser ones to the
   // caller. In "1 + 2 * 3 - 4" the right side of "+" is read with minimum 11: it takes "2 * 3",
   // stops at "-" (10), and the outer loop then subtracts 4 from the sum.
   ExprNode* parseBinary(S32 minPrecedence, bool& isStatement)
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      ExprNode* left = parseUnary(isStatement);
      while (!sFailed)
      {
         S32 op = peekType();
         S32 precedence = binaryPrecedence(op);
         if (precedence == 0 || precedence < minPrecedence)
            break;
         // Belongs to the operator token, so it has to be copied before the right operand's first
         // peek overwrites sToken.
         S32 separator = peek().intValue;
         consume();
         bool ignored;
         // Asking for one level more makes equal operators group to the left: in "8 - 3 - 2" the
         // right side of the first "-" stops at the second, which gives (8 - 3) - 2.
         ExprNode* right = parseBinary(precedence + 1, ignored);
         if (sFailed)
            return nullptr;
         left = makeBinary(op, separator, left, right);
         isStatement = false;
      }
      return sFailed ? nullptr : left;
   }

   // The top level of an expression: binary operators first, then any "?:" around them.
   // isStatement keeps what the operand reported unless an operator was applied.
   ExprNode* parseExpression(bool& isStatement)
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      ExprNode* node = parseBinary(1, isStatement);
      // "?:" groups to the left; its middle part is any expression.
      while (!sFailed && peekType() == '?')
      {
         consume();
         ExprNode* trueValue = parseExpression();
         if (sFailed || !accept(':'))
            return nullptr;
         bool ignored;
         // parseBinary stops at a further "?", which the loop then applies to the whole so far:
         // "$a ? $b : $c ? $d : $e" is read as "($a ? $b : $c) ? $d : $e".
         ExprNode* falseValue = parseBinary(1, ignored);
         if (sFailed)
            return nullptr;
         node = finish(newNode<ConditionalExprNode>(node, trueValue, falseValue),
                       maxOf(node->depth, maxOf(trueValue->depth, falseValue->depth)));
         isStatement = false;
      }
      return sFailed ? nullptr : node;
   }

   // Statements up to a token that cannot start one.
   StmtNode* parseStatementList()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      // Stays null for an empty block, which is valid. Callers therefore go by sFailed.
      StmtNode* first = nullptr;
      StmtNode* last = nullptr;
      while (!sFailed && isStatementStart(peekType()))
      {
         StmtNode* s = parseStatement();
         if (sFailed)
            return nullptr;
         if (last)
            last->next = s;
         else
            first = s;
         // parseStatement gives one node at a time, so the new statement is itself the end and no
         // walk along next is needed.
         last = s;
      }
      return first;
   }

   // The body of an if or a loop: a single statement, or any number in braces. Empty braces give
   // null, so heights of bodies are taken with listDepth, which accepts it.
   StmtNode* parseControlled()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      if (peekType() == '{')
      {
         consume();
         StmtNode* list = parseStatementList();
         if (sFailed || !accept('}'))
            return nullptr;
         return list;
      }
      return parseStatement();
   }

   // Holds no guard of its own, since it does not recurse by itself and the parseExpression it
   // calls is guarded.
   ExprNode* parseParenthesized()
   {
      if (!accept('('))
         return nullptr;
      ExprNode* e = parseExpression();
      if (sFailed || !accept(')'))
         return nullptr;
      return e;
   }

   StmtNode* parseIf()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      // The node is built only after the branches have been read, when the scanner is far past the
      // condition, so the line is taken from the keyword's token and handed over. It must be read
      // before the next peek.
      S32 line = peek().intValue;
      consume();
      ExprNode* test = parseParenthesized();
      if (sFailed)
         return nullptr;
      StmtNode* thenList = parseControlled();
      if (sFailed)
         return nullptr;
      StmtNode* elseList = nullptr;
      // Looking for else right after the branch ties it to the nearest if: in "if ($a) if ($b)
      // x(); else y();" the inner parseIf sees the else first and takes it.
      if (peekType() == TokElse)
      {
         consume();
         elseList = parseControlled();
         if (sFailed)
            return nullptr;
      }
      return finish(newNode<IfStmtNode>(line, test, thenList, elseList, false),
                    maxOf(test->depth, maxOf(listDepth(thenList), listDepth(elseList))));
   }

   StmtNode* parseWhile()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      S32 line = peek().intValue;
      consume();
      ExprNode* test = parseParenthesized();
      if (sFailed)
         return nullptr;
      StmtNode* body = parseControlled();
      if (sFailed)
         return nullptr;
      // All three loops share LoopStmtNode. A while has neither a start nor a step expression, and
      // the last argument is true only for do, whose body comes before its test.
      return finish(newNode<LoopStmtNode>(line, nullptr, test, nullptr, body, false),
                    maxOf(test->depth, listDepth(body)));
   }

   StmtNode* parseDo()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      consume();
      StmtNode* body = parseControlled();
      if (sFailed)
         return nullptr;
      if (peekType() != TokWhile)
      {
         fail();
         return nullptr;
      }
      // The line handed to the node is that of the closing while, where the test stands, not that
      // of do. The statement ends at the ")" and takes no ";".
      S32 line = peek().intValue;
      consume();
      ExprNode* test = parseParenthesized();
      if (sFailed)
         return nullptr;
      return finish(newNode<LoopStmtNode>(line, nullptr, test, nullptr, body, true),
                    maxOf(test->depth, listDepth(body)));
   }

   // Each of the three parts may be empty. They are told from present ones by looking for the
   // token that closes the part, so "for (;;)" is accepted.
   StmtNode* parseFor()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      S32 line = peek().intValue;
      consume();
      if (!accept('('))
         return nullptr;
      ExprNode* init = nullptr;
      ExprNode* test = nullptr;
      ExprNode* end = nullptr;
      if (peekType() != ';')
      {
         init = parseExpression();
         if (sFailed)
            return nullptr;
      }
      if (!accept(';'))
         return nullptr;
      if (peekType() != ';')
      {
         test = parseExpression();
         if (sFailed)
            return nullptr;
      }
      if (!accept(';'))
         return nullptr;
      if (peekType() != ')')
      {
         end = parseExpression();
         if (sFailed)
            return nullptr;
      }
      if (!accept(')'))
         return nullptr;
      StmtNode* body = parseControlled();
      if (sFailed)
         return nullptr;
      // A missing test becomes the constant 1, which is true on every pass, so such a loop ends
      // only from within its body. It also means that test is not null when its depth is read.
      if (!test)
         test = newNode<IntNode>(1);
      U32 d = maxOf(maxOf(depthOf(init), test->depth), maxOf(depthOf(end), listDepth(body)));
      return finish(newNode<LoopStmtNode>(line, init, test, end, body, false), d);
   }

   // Builds no switch node: the cases become a chain of IfStmtNode, each holding the next as its
   // else branch, and the first one is returned. First the text is read into the chain, then the
   // value lists are turned into tests, and last the heights are set, since a case's height
   // depends on its final test and on the cases after it.
   StmtNode* parseSwitch()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      bool stringSwitch = peekType() == TokSwitchStr;
      consume();
      ExprNode* subject = parseParenthesized();
      if (sFailed || !accept('{'))
         return nullptr;
      // At least one case must come before any default, so the chain built below has a first node.
      if (peekType() != TokCase)
      {
         fail();
         return nullptr;
      }

      IfStmtNode* first = nullptr;
      IfStmtNode* last = nullptr;
      StmtNode* defaultList = nullptr;
      for (;;)
      {
         S32 line = peek().intValue;
         consume();
         // While the cases are being read, the values joined by "or" are kept as a plain list,
         // which stands in the test field of the case until the loop below replaces it.
         ExprNode* values = parseExpression();
         if (sFailed)
            return nullptr;
         while (peekType() == TokOr)
         {
            consume();
            ExprNode* v = parseExpression();
            if (sFailed)
               return nullptr;
            values->append(v);
         }
         if (!accept(':'))
            return nullptr;
         // The list stops at case, default or "}", as none of these starts a statement. A branch
         // therefore ends where the next begins and does not run on into it.
         StmtNode* statements = parseStatementList();
         if (sFailed)
            return nullptr;
         IfStmtNode* c = newNode<IfStmtNode>(line, values, statements, nullptr, false);
         if (last)
         {
            // The flag tells the walks below that this else branch is another case and may be cast
            // to IfStmtNode. For a default list it stays false, which ends the walk.
            last->elseList = c;
            last->continuesSwitch = true;
         }
         else
            first = c;
         last = c;

         S32 t = peekType();
         if (t == TokCase)
            continue;
         if (t == TokDefault)
         {
            consume();
            if (!accept(':'))
               return nullptr;
            defaultList = parseStatementList();
            if (sFailed)
               return nullptr;
            // The default becomes the else branch of the last case, run when no test matched.
            // After it only "}" is accepted, so no case can follow.
            last->elseList = defaultList;
         }
         if (!accept('}'))
            return nullptr;
         break;
      }

      // Each case tests (x == c1) || ((x == c2) || ...) with the shared
      // switch expression x.
      U32 caseCount = 0;
      for (IfStmtNode* c = first; c; c = c->continuesSwitch ? static_cast<IfStmtNode*>(c->elseList) : nullptr)
         caseCount++;
      // The chain can be walked forwards only, while heights have to be set from its end, so the
      // cases are gathered into an array. The first walk counted them to size it.
      IfStmtNode** cases = static_cast<IfStmtNode**>(Compiler::allocate(sizeof(IfStmtNode*) * caseCount));
      caseCount = 0;
      for (IfStmtNode* c = first; c; c = c->continuesSwitch ? static_cast<IfStmtNode*>(c->elseList) : nullptr)
         cases[caseCount++] = c;

      for (U32 k = 0; k < caseCount; k++)
      {
         IfStmtNode* c = cases[k];
         U32 count = 0;
         for (StmtNode* v = c->test; v; v = v->next)
            count++;
         // The values too are linked forwards only and are needed from last to first.
         ExprNode** values = static_cast<ExprNode**>(Compiler::allocate(sizeof(ExprNode*) * count));
         count = 0;
         for (StmtNode* v = c->test; v; v = v->next)
            values[count++] = static_cast<ExprNode*>(v);

         // Right-nested: built from the last value backwards.
         ExprNode* test = nullptr;
         for (U32 i = count; i-- > 0;)
         {
            ExprNode* eq;
            if (stringSwitch)
               eq = newNode<StreqExprNode>(subject, values[i], true);
            else
               eq = newNode<IntBinaryExprNode>(TokEq, subject, values[i]);
            // subject is the same node in every comparison, so anything that changes nodes in
            // place must expect it to have several parents.
            finish(eq, maxOf(subject->depth, values[i]->depth));
            if (test)
            {
               ExprNode* both = newNode<IntBinaryExprNode>(TokOrOr, eq, test);
               // Each further value adds a level. With "$x" against variables a comparison has
               // depth 2, so "case $a or $b or $c" grows from 2 to 3 to 4, and a very long list of
               // values can reach MaxTreeDepth.
               test = finish(both, maxOf(eq->depth, test->depth));
            }
            else
               test = eq;
         }
         c->test = test;
      }

      // Heights from the last case back to the first: each case holds the
      // next one as its else branch.
      for (U32 k = caseCount; k-- > 0;)
      {
         IfStmtNode* c = cases[k];
         // Every case is at least one level higher than the one after it, so the number of cases
         // in one switch is bounded by MaxTreeDepth as well.
         finish(c, maxOf(c->test->depth, maxOf(listDepth(c->thenList), listDepth(c->elseList))));
      }
      // The loops above run to their end even when finish reports an overflow, so the failure is
      // picked up here.
      if (sFailed)
         return nullptr;
      return first;
   }

   // Parses "datablock Class(name : parent) { fields };". Unlike in parseNew, class and name must
   // be bare words, there are no arguments or children, and the closing ";" belongs to the
   // statement and is taken here.
   StmtNode* parseDatablock()
   {
      consume();
      if (peekType() != TokIdentifier)
      {
         fail();
         return nullptr;
      }
      InternedString className = peek().text;
      consume();
      if (!accept('('))
         return nullptr;
      if (peekType() != TokIdentifier)
      {
         fail();
         return nullptr;
      }
      InternedString objectName = peek().text;
      consume();
      InternedString parentName = gStringTable->intern("");
      if (peekType() == ':')
      {
         consume();
         if (peekType() != TokIdentifier)
         {
            fail();
            return nullptr;
         }
         parentName = peek().text;
         consume();
      }
      if (!accept(')') || !accept('{'))
         return nullptr;

      NodeList<SlotAssignNode> fieldList;
      // The body runs before the check, so empty braces fail: a datablock needs at least one
      // field.
      do
      {
         S32 t = peekType();
         if (t != TokIdentifier && t != TokDatablock)
         {
            fail();
            return nullptr;
         }
         SlotAssignNode* field = parseFieldAssignment();
         if (sFailed)
            return nullptr;
         fieldList.add(field);
      } while (peekType() == TokIdentifier || peekType() == TokDatablock);
      SlotAssignNode* fields = fieldList.first;

      if (!accept('}') || !accept(';'))
         return nullptr;
      ExprNode* classNode = newNode<ConstantNode>(className);
      ExprNode* objectNode = newNode<ConstantNode>(objectName);
      // Shares ObjectDeclNode with parseNew. The last argument, true here and false there, is what
      // tells the two apart.
      return finish(newNode<ObjectDeclNode>(classNode, objectNode, parentName, nullptr, fields, nullptr, true),
                    listDepth(fields));
   }

   StmtNode* parseExpressionStatement()
   {
      bool isStatement = false;
      ExprNode* e = parseExpression(isStatement);
      if (sFailed)
         return nullptr;
      // An expression without an effect of its own is refused: "$a;" and "foo() + 1;" fail, while
      // "$a = 1;" and "foo();" pass. The ";" is looked for only when the expression qualifies.
      if (!isStatement || peekType() != ';')
      {
         fail();
         return nullptr;
      }
      consume();
      return e;
   }

   StmtNode* parseStatement()
   {
      NestingGuard guard;
      if (sFailed)
         return nullptr;
      switch (peekType())
      {
      case TokIf:
         return parseIf();
      case TokWhile:
         return parseWhile();
      case TokDo:
         return parseDo();
      case TokFor:
         return parseFor();
      case TokSwitch:
      case TokSwitchStr:
         return parseSwitch();
      case TokDatablock:
         return parseDatablock();
      // Whether break is the statement or a value shows only at the token after it, when the word
      // itself has already been taken.
      case TokBreak:
         consume();
         if (peekType() == ';')
         {
            consume();
            return newNode<BreakStmtNode>();
         }
         // The word break used as a value.
         sPendingPrimary = newNode<ConstantNode>(gStringTable->intern("break"));
         // Parsing goes on as if the word were still ahead: for "break.foo();" the look-ahead is
         // ".", parsePrimary hands out the stored node and parsePostfix adds the call.
         // sPendingPrimary has to be set before this call.
         return parseExpressionStatement();
      case TokContinue:
         consume();
         if (!accept(';'))
            return nullptr;
         return newNode<ContinueStmtNode>();
      case TokReturn:
      {
         consume();
         if (peekType() == ';')
         {
            consume();
            // A null value marks a return without one. Its depth must not be read, which is why
            // this form does not go through the finish below.
            return newNode<ReturnStmtNode>(nullptr);
         }
         ExprNode* value = parseExpression();
         if (sFailed || !accept(';'))
            return nullptr;
         return finish(newNode<ReturnStmtNode>(value), value->depth);
      }
      default:
         // Catches every token that starts no statement, a lone ";" or a nested function among
         // them.
         if (isExpressionStart(peekType()))
            return parseExpressionStatement();
         fail();
         return nullptr;
      }
   }

   // Parses "function name(...) {...}" or "function space::name(...) {...}". The caller has seen
   // the function keyword, which is taken here unchecked. The statement ends at "}" with no ";"
   // after it.
   FunctionDeclStmtNode* parseFunction()
   {
      consume();
      if (peekType() != TokIdentifier)
      {
         fail();
         return nullptr;
      }
      InternedString name = peek().text;
      InternedString ns = nullptr;
      consume();
      if (peekType() == TokColonColon)
      {
         consume();
         if (peekType() != TokIdentifier)
         {
            fail();
            return nullptr;
         }
         // The first word was taken for the function's name. Only the "::" shows that it was the
         // namespace, so it moves over and the second word becomes the name.
         ns = name;
         name = peek().text;
         consume();
      }
      if (!accept('('))
         return nullptr;

      VarNode* params = nullptr;
      StmtNode* lastParam = nullptr;
      // Parameters are VarNodes without an index, chained through next in the order written. After
      // a comma another variable must follow, so a trailing comma fails, and an empty list leaves
      // params null.
      if (peekType() == TokVariable)
      {
         for (;;)
         {
            InternedString var = peek().text;
            consume();
            VarNode* v = newNode<VarNode>(var, nullptr);
            if (lastParam)
               lastParam->next = v;
            else
               params = v;
            lastParam = v;
            if (peekType() != ',')
               break;
            consume();
            if (peekType() != TokVariable)
            {
               fail();
               return nullptr;
            }
         }
      }
      if (!accept(')') || !accept('{'))
         return nullptr;
      StmtNode* body = parseStatementList();
      if (sFailed || !accept('}'))
         return nullptr;
      return finish(newNode<FunctionDeclStmtNode>(name, ns, params, body), listDepth(body));
   }

   // Gives no node for the package itself: the result is the list of its functions, each marked
   // with the package's name. The braces must hold at least one function and nothing else, and a
   // ";" must follow.
   StmtNode* parsePackage()
   {
      consume();
      if (peekType() != TokIdentifier)
      {
         fail();
         return nullptr;
      }
      InternedString packageName = peek().text;
      consume();
      if (!accept('{'))
         return nullptr;
      if (peekType() != TokFunction)
      {
         fail();
         return nullptr;
      }
      NodeList<StmtNode> functions;
      while (peekType() == TokFunction)
      {
         StmtNode* f = parseFunction();
         if (sFailed)
            return nullptr;
         functions.add(f);
      }
      StmtNode* list = functions.first;
      if (!accept('}') || !accept(';'))
         return nullptr;
      // Done after the closing tokens were accepted, so the functions are marked once the whole
      // package has been read without error.
      for (StmtNode* f = list; f; f = f->next)
         f->setPackage(packageName);
      return list;
   }

   // The only place where functions and packages are accepted, so they stand at the top level of a
   // text, or in a package for functions.
   StmtNode* parseItem()
   {
      switch (peekType())
      {
      case TokFunction:
         return parseFunction();
      case TokPackage:
         return parsePackage();
      default:
         return parseStatement();
      }
   }
}

namespace ScriptParser
{
   S32 parse()
   {
      // A token looked at by an earlier run may be left over, above all after an error, and
      // belongs to another text. Dropping it makes the first peek read from the scanner as it is
      // set up now.
      sHaveToken = false;
      sFailed = false;
      sResult = Accepted;
      sNesting = 0;
      sPendingPrimary = nullptr;

      // gStatementList may already hold statements, so the new ones go behind its last node and do
      // not replace it.
      StmtNode* last = gStatementList;
      while (last && last->next)
         last = last->next;

      while (peekType() != TokEnd)
      {
         StmtNode* item = parseItem();
         // Items accepted before an error are already in gStatementList and stay there, so the
         // caller must go by the result and not by whether the list is empty.
         if (sFailed || !item)
            return sResult;
         if (last)
            last->next = item;
         else
            gStatementList = item;
         last = item;
         // A package returns several functions in one item. Without this walk the next item would
         // overwrite the link after the first function and lose the others.
         while (last->next)
            last = last->next;
      }
      return Accepted;
   }
}
