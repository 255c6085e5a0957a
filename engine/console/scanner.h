// The script scanner: turns script text into the token stream the parser
// reads. It owns the current file name and line that syntax-tree nodes
// record and the syntax-error report. One scan at a time, main thread only.
#pragma once

#include "platform/types.h"

// Token codes. Single-character tokens are their own character code.
enum ScriptToken : S32
{
   TokEnd = 0,
   TokIllegal = 256,
   TokInteger,
   TokFloat,
   TokString,
   TokTaggedString,
   TokIdentifier,
   TokVariable,
   TokConcat,

   // keywords
   TokBreak,
   TokCase,
   TokContinue,
   TokDatablock,
   TokDefault,
   TokDo,
   TokElse,
   TokFor,
   TokFunction,
   TokIf,
   TokNamespace,
   TokNew,
   TokOr,
   TokPackage,
   TokReturn,
   TokSwitch,
   TokSwitchStr,
   TokWhile,

   // multi-character operators
   TokEq,          // ==
   TokNe,          // !=
   TokGe,          // >=
   TokLe,          // <=
   TokAndAnd,      // &&
   TokOrOr,        // ||
   TokColonColon,  // ::
   TokMinusMinus,  // --
   TokPlusPlus,    // ++
   TokStrEq,       // $=
   TokStrNe,       // !$=
   TokShl,         // <<
   TokShr,         // >>
   TokPlusAsn,     // +=
   TokMinusAsn,    // -=
   TokMulAsn,      // *=
   TokDivAsn,      // /=
   TokModAsn,      // %=
   TokAndAsn,      // &=
   TokXorAsn,      // ^=
   TokOrAsn,       // |=
   TokShlAsn,      // <<=
   TokShrAsn,      // >>=
};

// One token and its value.
struct ScriptTokenValue
{
   S32 type = TokEnd;
   S32 intValue = 0;          // integers; keywords: their line; concat: the separator byte
   F64 floatValue = 0.0;      // floats; decimal integers: the value their digits spell
   const char* text = nullptr; // strings (arena copies), identifiers and variables (interned)
};

namespace ScriptScanner
{
   // ---- the parser-registry operations
   void setScanBuffer(const char* text, const char* fileName);
   void restart();
   const char* getCurrentFile();
   S32 getCurrentLine();

   // ---- internal operations
   void nextToken(ScriptTokenValue& token);
   // The syntax-error report (printf-style message).
   void reportSyntaxError(const char* format, ...) __attribute__((format(printf, 1, 2)));
   bool syntaxErrorFlag();
   void clearSyntaxErrorFlag();
   // Bytes of the text handed to the scanner so far (the error point).
   U32 readPosition();
}
