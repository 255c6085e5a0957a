// The script parser: the trees it builds, precedence, what a statement may
// be, the lines nodes record, and where it stops.
#include "testUtil.h"
#include "scriptTestUtil.h"

#include "console/astNodes.h"
#include "console/compiler.h"
#include "console/parser.h"
#include "console/scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   // Parses text (no file name: errors print one line) and leaves the
   // tree in the arena until the next parse.
   S32 parse(const char* text, const char* fileName = nullptr)
   {
      contest::ensureConsole();
      // Releasing the arena ends the life of the previous tree, so the list head is cleared along
      // with it. Node pointers taken through root() do not survive another parse(); tests fetch
      // them anew.
      Compiler::releaseAll();
      ScriptParser::gStatementList = nullptr;
      ScriptScanner::setScanBuffer(text, fileName);
      ScriptScanner::restart();
      return ScriptParser::parse();
   }

   StmtNode* root()
   {
      return ScriptParser::gStatementList;
   }

   U32 listLength(StmtNode* list)
   {
      U32 n = 0;
      for (; list; list = list->next)
         n++;
      return n;
   }

   template <class T>
   T* as(StmtNode* node)
   {
      // EXPECT records a failure and lets the function return null, for a null node too, because
      // gtest's fatal assertions work only in void functions. Callers that follow with ASSERT_NE
      // stop before dereferencing it.
      T* t = dynamic_cast<T*>(node);
      EXPECT_NE(nullptr, t);
      return t;
   }

   // A compact picture of an expression tree.
   // The tree as text. Names are spelled as the process's string table keeps
   // them, which another test may have chosen: compare in lower case.
   std::string shape(StmtNode* node)
   {
      // A missing child prints as "null". The node's own next is not followed, so a statement list
      // passed in shows its first item alone.
      if (!node)
         return "null";
      if (auto* n = dynamic_cast<IntNode*>(node))
         return std::to_string(n->value);
      // std::to_string writes six decimals: 1.0 gives "1.000000", cut to "1.0", which keeps it
      // distinct from the integer 1. From 10 upwards no decimal digit survives the cut.
      if (auto* n = dynamic_cast<FloatNode*>(node))
         return std::to_string(n->value).substr(0, 3);
      if (auto* n = dynamic_cast<StrConstNode*>(node))
         return std::string(n->tagged ? "'" : "\"") + n->text + (n->tagged ? "'" : "\"");
      if (auto* n = dynamic_cast<ConstantNode*>(node))
         return n->name;
      if (auto* n = dynamic_cast<VarNode*>(node))
         return std::string(n->name) + (n->index ? "[" + shape(n->index) + "]" : "");
      if (auto* n = dynamic_cast<FloatBinaryExprNode*>(node))
         return "(" + shape(n->left) + " " + char(n->op) + " " + shape(n->right) + ")";
      if (auto* n = dynamic_cast<IntBinaryExprNode*>(node))
      {
         // Codes below 256 are the operator's own character. Of the longer tokens only ==, ||, &&
         // and << are spelled out; the rest all print as "op" and look alike.
         std::string op = n->op < 256 ? std::string(1, char(n->op))
                                      : (n->op == TokEq ? "==" : n->op == TokOrOr ? "||" : n->op == TokAndAnd ? "&&" : n->op == TokShl ? "<<" : "op");
         return "(" + shape(n->left) + " " + op + " " + shape(n->right) + ")";
      }
      if (auto* n = dynamic_cast<StreqExprNode*>(node))
         return "(" + shape(n->left) + (n->equal ? " $= " : " !$= ") + shape(n->right) + ")";
      // Any nonzero separator prints as SEP, so NL, TAB and SPC give the same picture; zero is the
      // plain @.
      if (auto* n = dynamic_cast<StrcatExprNode*>(node))
         return "(" + shape(n->left) + (n->separator ? " SEP " : " @ ") + shape(n->right) + ")";
      if (auto* n = dynamic_cast<CommaCatExprNode*>(node))
         return "(" + shape(n->left) + " , " + shape(n->right) + ")";
      if (auto* n = dynamic_cast<ConditionalExprNode*>(node))
         return "(" + shape(n->test) + " ? " + shape(n->trueValue) + " : " + shape(n->falseValue) + ")";
      if (auto* n = dynamic_cast<FloatUnaryExprNode*>(node))
         return "(-" + shape(n->operand) + ")";
      if (auto* n = dynamic_cast<IntUnaryExprNode*>(node))
         return "(" + std::string(1, char(n->op)) + shape(n->operand) + ")";
      if (auto* n = dynamic_cast<SlotAccessNode*>(node))
         return shape(n->object) + "." + n->field + (n->index ? "[" + shape(n->index) + "]" : "");
      if (auto* n = dynamic_cast<AssignExprNode*>(node))
         return "(" + std::string(n->name) + (n->index ? "[" + shape(n->index) + "]" : "") + " = " + shape(n->value) + ")";
      if (auto* n = dynamic_cast<AssignOpExprNode*>(node))
         return "(" + std::string(n->name) + " " + char(n->op < 256 ? n->op : '?') + "= " + shape(n->value) + ")";
      if (auto* n = dynamic_cast<SlotAssignNode*>(node))
         return "(" + shape(n->object) + "." + n->field + (n->index ? "[" + shape(n->index) + "]" : "") + " = " +
                shape(n->value) + ")";
      // A call ends with # and its kind. "f(1, g(2)).h(3)" becomes "h(f(1, g(2)#0)#0, 3)#1": the
      // object of a method call is its first argument and the kind is 1, while plain and namespace
      // calls show 0 and parent calls 2.
      if (auto* n = dynamic_cast<FuncCallExprNode*>(node))
      {
         std::string ns = n->namespaceName ? std::string(n->namespaceName) : "";
         if (n->callKind == ParentCall)
            ns = "Parent";
         std::string s = (ns.empty() ? "" : ns + "::") + n->name + "(";
         for (StmtNode* a = n->args; a; a = a->next)
            s += shape(a) + (a->next ? ", " : "");
         return s + ")#" + std::to_string(n->callKind);
      }
      return "?";
   }

   std::string expr(const char* text)
   {
      // A bare expression is refused as a statement, so the text becomes the right side of an
      // assignment: "1 + 2 * 3" is parsed as "%r = 1 + 2 * 3;" and only the value is drawn.
      std::string statement = std::string("%r = ") + text + ";";
      EXPECT_EQ(0, parse(statement.c_str())) << text;
      if (!root())
         return "";
      return shape(as<AssignExprNode>(root())->value);
   }
}

TEST(ScriptParser, BindsOperatorsByPrecedence)
{
   struct Case
   {
      const char* text;
      const char* shape;
   };
   // The brackets show the grouping. Conditionals group to the left: in "a ? b : c ? d : e" the
   // first one becomes the test of the second. In "1 + %b = 2" the assignment is the right operand
   // of +. As in C, == binds tighter than &, so "%x & 1 == 0" compares first.
   const Case cases[] = {
      {"1 + 2 * 3", "(1 + (2 * 3))"},
      {"1 - 2 - 3", "((1 - 2) - 3)"},
      {"-%a.b", "(-%a.b)"},
      {"%a @ %b $= %c", "((%a @ %b) $= %c)"},
      {"1 + 2 @ 3", "((1 + 2) @ 3)"},
      {"%x & 1 == 0", "(%x & (1 == 0))"},
      {"a ? b : c ? d : e", "((a ? b : c) ? d : e)"},
      {"a ? b ? c : d : e", "(a ? (b ? c : d) : e)"},
      {"a || b && c", "(a || (b && c))"},
      {"1 << 2 < 3", "((1 << 2) < 3)"},
      {"%a NL %b TAB %c", "((%a SEP %b) SEP %c)"},
      {"!%a == 1", "((!%a) == 1)"},
      {"%a[1, 2] @ %pobj.f[3]", "(%a[(1 , 2)] @ %pobj.f[3])"},
      {"%b = %c = 1 + 2", "(%b = (%c = (1 + 2)))"},
      {"1 + %b = 2", "(1 + (%b = 2))"},
      {"f(1, g(2)).h(3)", "h(f(1, g(2)#0)#0, 3)#1"},
      {"PFoo::bar() @ Parent::x() @ parent::y()", "((PFoo::bar()#0 @ Parent::x()#2) @ Parent::y()#2)"},
      {"break @ %x", "(break @ %x)"},
      {"'tag' @ \"str\"", "('tag' @ \"str\")"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(testutil::lowerCase(c.shape), testutil::lowerCase(expr(c.text))) << c.text;
}

TEST(ScriptParser, BuildsStatements)
{
   // An empty text parses to an empty list.
   EXPECT_EQ(0, parse(""));
   EXPECT_EQ(nullptr, root());

   // "else" binds to the nearest "if".
   ASSERT_EQ(0, parse("if (a) if (b) x(); else y();"));
   IfStmtNode* outer = as<IfStmtNode>(root());
   ASSERT_NE(nullptr, outer);
   EXPECT_EQ(nullptr, outer->elseList);
   IfStmtNode* inner = as<IfStmtNode>(outer->thenList);
   ASSERT_NE(nullptr, inner);
   EXPECT_EQ(testutil::lowerCase("y()#0"), testutil::lowerCase(shape(inner->elseList)));

   // A missing for test is the constant 1.
   ASSERT_EQ(0, parse("for (;;) { break; }"));
   LoopStmtNode* loop = as<LoopStmtNode>(root());
   ASSERT_NE(nullptr, loop);
   EXPECT_EQ(testutil::lowerCase("1"), testutil::lowerCase(shape(loop->test)));
   // Braces leave no node behind: the body of "{ break; }" is the break statement itself.
   EXPECT_NE(nullptr, dynamic_cast<BreakStmtNode*>(loop->body));
   EXPECT_FALSE(loop->isDoLoop);

   ASSERT_EQ(0, parse("do { x(); } while (a)"));
   EXPECT_TRUE(as<LoopStmtNode>(root())->isDoLoop);

   // switch: one if per case, values joined by ||, default as else.
   ASSERT_EQ(0, parse("switch (%x) { case 1 or 2: a(); default: b(); }"));
   // A switch comes back as an IfStmtNode that repeats the switched expression in each comparison.
   // The default body sits in elseList, and continuesSwitch stays false because no further case
   // follows.
   IfStmtNode* c = as<IfStmtNode>(root());
   ASSERT_NE(nullptr, c);
   EXPECT_EQ(testutil::lowerCase("((%x == 1) || (%x == 2))"), testutil::lowerCase(shape(c->test)));
   EXPECT_EQ(testutil::lowerCase("b()#0"), testutil::lowerCase(shape(c->elseList)));
   EXPECT_FALSE(c->continuesSwitch);

   ASSERT_EQ(0, parse("switch$ (%s) { case \"a\": x(); case \"b\" or \"c\": y(); }"));
   c = as<IfStmtNode>(root());
   EXPECT_EQ(testutil::lowerCase("(%s $= \"a\")"), testutil::lowerCase(shape(c->test)));
   // The else list of the first case holds the if made for the second, and continuesSwitch marks
   // that link; the last case leaves it false. switch$ compares with $= where switch uses ==.
   EXPECT_TRUE(c->continuesSwitch);
   IfStmtNode* second = as<IfStmtNode>(c->elseList);
   EXPECT_EQ(testutil::lowerCase("((%s $= \"b\") || (%s $= \"c\"))"), testutil::lowerCase(shape(second->test)));
   EXPECT_FALSE(second->continuesSwitch);

   // Objects: parent name, constructor arguments, fields, children.
   ASSERT_EQ(0, parse("new SimObject(PObjFoo : PObjBar, 1, 2) { a = 1; new ScriptObject() {}; };"));
   ObjectDeclNode* obj = as<ObjectDeclNode>(root());
   ASSERT_NE(nullptr, obj);
   // parentName is a plain string, while className and objectName are expression nodes, which lets
   // "new (%cls)(%name)" below compute both. The object name is not counted among the arguments.
   EXPECT_STREQ("PObjBar", obj->parentName);
   EXPECT_EQ(testutil::lowerCase("SimObject"), testutil::lowerCase(shape(obj->className)));
   EXPECT_EQ(testutil::lowerCase("PObjFoo"), testutil::lowerCase(shape(obj->objectName)));
   EXPECT_EQ(2u, listLength(obj->args));
   EXPECT_EQ(1u, listLength(obj->fields));
   EXPECT_EQ(1u, listLength(obj->children));
   EXPECT_FALSE(obj->isDatablock);
   EXPECT_EQ(testutil::lowerCase("\"\""), testutil::lowerCase(shape(obj->children->objectName)));
   EXPECT_STREQ("", obj->children->parentName);

   ASSERT_EQ(0, parse("new (%cls)(%name);"));
   obj = as<ObjectDeclNode>(root());
   EXPECT_EQ(testutil::lowerCase("%cls"), testutil::lowerCase(shape(obj->className)));
   EXPECT_EQ(nullptr, obj->fields);

   ASSERT_EQ(0, parse("datablock Data(D : Base) { x = 1; datablock = 2; y[1] = 3; };"));
   obj = as<ObjectDeclNode>(root());
   EXPECT_TRUE(obj->isDatablock);
   EXPECT_EQ(3u, listLength(obj->fields));
   // Fields keep their source order, so the second is one next away; it shows that the keyword
   // datablock is accepted as a field name.
   EXPECT_STREQ("datablock", static_cast<SlotAssignNode*>(obj->fields->next)->field);

   // Field index lists join with "_" (a comma-joined index).
   ASSERT_EQ(0, parse("%pobj.f[1, 2] = 3;"));
   EXPECT_EQ(testutil::lowerCase("(%pobj.f[(1 , 2)] = 3)"), testutil::lowerCase(shape(root())));
   ASSERT_EQ(0, parse("%o.list = {1, 2, 3};"));
   EXPECT_EQ(3u, listLength(as<SlotAssignNode>(root())->value));

   // Compound assignments and ++ (a float 1).
   ASSERT_EQ(0, parse("%i++; %i -= 2; %i <<= 1; %o.f--;"));
   // Four statements hang from root() through next. The increment becomes an ordinary += node,
   // while "-= 2" keeps its integer. The <<= is checked through op because shape() prints "?" for
   // it, and %o.f-- yields a node type of its own for fields.
   EXPECT_EQ(testutil::lowerCase("(%i += 1.0)"), testutil::lowerCase(shape(root())));
   EXPECT_EQ(testutil::lowerCase("(%i -= 2)"), testutil::lowerCase(shape(root()->next)));
   EXPECT_EQ(TokShl, as<AssignOpExprNode>(root()->next->next)->op);
   EXPECT_NE(nullptr, dynamic_cast<SlotAssignOpNode*>(root()->next->next->next));

   // Functions and packages.
   ASSERT_EQ(0, parse("function A::f(%a, %b) { return %a; } package P { function g() {} function h() {} };"));
   // The package leaves no node of its own: its two functions join A::f on the top-level list,
   // which makes three, and each carries the package name.
   ASSERT_EQ(3u, listLength(root()));
   FunctionDeclStmtNode* f = as<FunctionDeclStmtNode>(root());
   EXPECT_STRCASEEQ("A", f->namespaceName);
   EXPECT_EQ(2u, listLength(f->parameters));
   EXPECT_EQ(nullptr, f->packageName);
   EXPECT_STRCASEEQ("P", as<FunctionDeclStmtNode>(root()->next)->packageName);
   EXPECT_STRCASEEQ("P", as<FunctionDeclStmtNode>(root()->next->next)->packageName);
}

TEST(ScriptParser, RefusesWhatTheLanguageDoesNot)
{
   // Among the rules sampled: an expression that is neither a call nor an assignment is no
   // statement, and even a call fails in brackets; functions do not nest; a package holds
   // functions, at least one; child objects come after fields; a switch needs a case before its
   // default. The last text fails through its malformed escape, which ends the token stream inside
   // the call.
   const char* bad[] = {
      "%x;",
      "1 + 2;",
      "(foo());",
      "foo() + 1;",
      "%a.b;",
      "foo;",
      "Foo::bar;",
      "foo() = 1;",
      "function f() { function g() {} }",
      "if (a) { { b(); } }",
      "package P { };",
      "package P { %x = 1; };",
      "datablock T(n) {};",
      "new T() { new U(); x = 1; };",
      "switch (%x) { default: a(); }",
      "do { a(); } while (b);",
      "namespace = 1;",
      "%a[1][2] = 1;",
      "%a.b[1](2);",
      "continue.x();",
      "echo('a\\x4g');",
   };
   for (const char* text : bad)
   {
      contest::CapturedOutput out;
      EXPECT_EQ(ScriptParser::SyntaxError, parse(text)) << text;
      EXPECT_TRUE(out.saw("parse error")) << text;
   }
}

TEST(ScriptParser, KeepsItemsCompletedBeforeAnError)
{
   contest::CapturedOutput out;
   // echo and the if are complete when "foo(;" fails, so they stay in the list although the result
   // is SyntaxError.
   EXPECT_EQ(ScriptParser::SyntaxError, parse("echo(1); if (a) b(); foo(;"));
   ASSERT_EQ(2u, listLength(root()));
   EXPECT_EQ(testutil::lowerCase("echo(1)#0"), testutil::lowerCase(shape(root())));
   EXPECT_NE(nullptr, dynamic_cast<IfStmtNode*>(root()->next));
   // One report, no recovery.
   EXPECT_EQ(1u, out.messages().size());
}

TEST(ScriptParser, NodesRecordTheLineOfTheTokenThatEndedThem)
{
   ASSERT_EQ(0, parse("foo(1,\n2\n);\n%x =\n5\n;\nif\n(a)\nb();\nreturn\n;"));
   StmtNode* s = root();
   EXPECT_EQ(3, s->line);   // the call ends at its ")"
   s = s->next;
   EXPECT_EQ(6, s->line);   // the assignment needs the ";" to end
   s = s->next;
   EXPECT_EQ(7, s->line);   // "if" records its keyword
   s = s->next;
   EXPECT_EQ(11, s->line);  // return ends at its ";"
}

TEST(ScriptParser, RefusesNestingBeyondItsStackWithoutCrashing)
{
   contest::CapturedOutput out;
   // The brackets balance, so depth is the only ground for refusal: none of them can be completed
   // before the innermost 1 is read.
   std::string deep = "%x = " + std::string(20000, '(') + "1" + std::string(20000, ')') + ";";
   EXPECT_EQ(ScriptParser::StackOverflow, parse(deep.c_str()));
   EXPECT_TRUE(out.saw("parser stack overflow"));

   std::string unary = "%x = " + std::string(20000, '!') + "1;";
   EXPECT_EQ(ScriptParser::StackOverflow, parse(unary.c_str()));

   // A long flat chain does not nest: it parses whatever its length (the
   // code generator walks it without recursion), of every binary kind.
   for (const char* op : {" + 1", " @ 1", " % 7", " && 1", " $= 1", " SPC 1", " < 2"})
   {
      // Only the result code is checked. shape() calls itself for both operands and could go
      // thousands of calls deep on a tree of this size.
      std::string chain = "%x = 1";
      for (int i = 0; i < 10000; i++)
         chain += op;
      chain += ";";
      EXPECT_EQ(0, parse(chain.c_str())) << op;
   }
   // Real nesting inside a chain still counts.
   std::string nestedChain = "%x = 1";
   // Each round opens a bracket that stays open until the very end, which makes 5000 levels.
   for (int i = 0; i < 5000; i++)
      nestedChain += " + (1";
   nestedChain += std::string(5000, ')') + ";";
   EXPECT_EQ(ScriptParser::StackOverflow, parse(nestedChain.c_str()));

   // Nesting within the limits is fine.
   std::string fine = "%x = " + std::string(200, '(') + "1" + std::string(200, ')') + ";";
   // The exact limit is left open: 200 brackets must pass, and the thousands above must not.
   EXPECT_EQ(0, parse(fine.c_str()));
}
