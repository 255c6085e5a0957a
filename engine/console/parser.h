// The script parser: reads the scanner's tokens and builds the syntax tree
// of one script (a list of top-level items) in the compiler arena.
#pragma once

#include "platform/types.h"

class StmtNode;

namespace ScriptParser
{
   enum Result
   {
      Accepted = 0,
      SyntaxError = 1,
      StackOverflow = 2,
   };

   // Depth of the parser's recursion allowed in one script: each recursive
   // parse function counts one level on entry (a parenthesis takes six, a
   // braced block four, a unary operator one). Deeper text is refused as a
   // parser stack overflow.
   enum { MaxNesting = 6000 };
   // Height of the syntax tree allowed (a chain such as "a.f().f()..." or
   // "x ? 1 : y ? 2 : ..." grows the tree without nesting the parser);
   // higher trees are refused the same way. The code generator walks the
   // tree recursively.
   enum { MaxTreeDepth = 4000 };

   // Parses the scanner's text; every complete top-level item is appended to
   // gStatementList at once, so the list keeps the items before an error.
   S32 parse();

   // The root item list; the caller sets it to null before parsing.
   extern StmtNode* gStatementList;
}
