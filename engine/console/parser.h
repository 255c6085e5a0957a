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

   // Nesting allowed in one script (blocks, parentheses, operator chains);
   // deeper text is refused as a parser stack overflow.
   enum { MaxNesting = 1000 };

   // Parses the scanner's text; every complete top-level item is appended to
   // gStatementList at once, so the list keeps the items before an error.
   S32 parse();

   // The root item list; the caller sets it to null before parsing.
   extern StmtNode* gStatementList;
}
