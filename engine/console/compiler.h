// The script compiler's shared pieces: the instruction set, the compiler
// arena, the constant tables (strings, floats, identifier fix-ups) that a
// compile fills and that become part of a CodeBlock, and the identifier
// writer that decides how a code word names an interned string.
//
// The scanner, the parser and these tables form one non-reentrant unit: one
// compile at a time, on the main thread.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/types.h"

class Stream;
class CodeBlock;

// One code word in memory. The compiled-file format stores 32-bit words;
// in memory a word is wide enough to hold a pointer, so identifier words
// carry the interned string itself and a resolved call carries its
// namespace entry.
typedef U64 CodeWord;

inline CodeWord identWord(InternedString name)
{
   return CodeWord(reinterpret_cast<std::uintptr_t>(name));
}
inline InternedString wordIdent(CodeWord word)
{
   return reinterpret_cast<InternedString>(std::uintptr_t(word));
}

// The instruction set. The numbers are stored in compiled files.
namespace Op
{
   enum : U32
   {
      DeclareFunction = 0,
      CreateObject = 1,
      AddObject = 2,
      EndObject = 3,
      JumpIfNotFloat = 4,
      JumpIfNot = 5,
      JumpIfFloat = 6,
      JumpIf = 7,
      JumpIfNotKeep = 8,
      JumpIfKeep = 9,
      Jump = 10,
      Return = 11,
      CmpEqual = 12,
      CmpGreater = 13,
      CmpGreaterOrEqual = 14,
      CmpLess = 15,
      CmpLessOrEqual = 16,
      CmpNotEqual = 17,
      Xor = 18,
      Modulo = 19,
      BitAnd = 20,
      BitOr = 21,
      Not = 22,
      NotFloat = 23,
      Complement = 24,
      ShiftRight = 25,
      ShiftLeft = 26,
      LogicalAnd = 27,
      LogicalOr = 28,
      Add = 29,
      Subtract = 30,
      Multiply = 31,
      Divide = 32,
      Negate = 33,
      SelectVariable = 34,
      SelectVariableCreate = 35,
      SelectArrayVariable = 36,
      SelectArrayVariableCreate = 37,
      LoadVariableInt = 38,
      LoadVariableFloat = 39,
      LoadVariableString = 40,
      SaveVariableInt = 41,
      SaveVariableFloat = 42,
      SaveVariableString = 43,
      SelectObject = 44,
      SelectNewObject = 45,
      SelectField = 46,
      SelectFieldArray = 47,
      LoadFieldInt = 48,
      LoadFieldFloat = 49,
      LoadFieldString = 50,
      SaveFieldInt = 51,
      SaveFieldFloat = 52,
      SaveFieldString = 53,
      StringToInt = 54,
      StringToFloat = 55,
      StringToNone = 56,
      FloatToInt = 57,
      FloatToString = 58,
      FloatToNone = 59,
      IntToFloat = 60,
      IntToString = 61,
      IntToNone = 62,
      LoadImmediateInt = 63,
      LoadImmediateFloat = 64,
      LoadTaggedString = 65,
      LoadImmediateString = 66,
      LoadIdentifier = 67,
      CallResolve = 68,
      Call = 69,
      AdvanceString = 70,
      AdvanceStringWithChar = 71,
      AdvanceStringUnderscore = 72,
      AdvanceStringNull = 73,
      RewindString = 74,
      TerminateRewindString = 75,
      CompareStrings = 76,
      PushString = 77,
      PushFrame = 78,
      Breakpoint = 79,
      // Ends an execution; also the "no opcode" value of look-ups.
      Invalid = 80,
   };

   // The name of an opcode ("Invalid" for 80 and above).
   const char* name(U32 opcode);
}

// Call kinds of the CallResolve / Call instructions.
enum CallKind : U32
{
   FunctionCall = 0,
   MethodCall = 1,
   ParentCall = 2,
};

// Result types an expression is generated for.
enum ResultType
{
   TypeReqNone = 0,
   TypeReqInt = 1,
   TypeReqFloat = 2,
   TypeReqString = 3,
};

namespace Compiler
{
   // ---- the compiler arena: syntax-tree nodes, scanned strings, table
   // entries. Released whole at the start and the end of every compile.
   // Pieces are 8-byte aligned.
   void* allocate(U32 size);
   char* copyString(const char* text);
   char* copyString(const char* text, U32 length);
   void releaseAll();

   // ---- string tables (a global and a function instance)
   class CompilerStringTable
   {
   public:
      // Offset of an existing entry with the same tag flag and text (compared
      // with or without case as asked), else of a new entry.
      U32 add(const char* text, bool caseSensitive = true, bool tag = false);
      U32 addIntString(S32 value);
      U32 addFloatString(F64 value);
      void reset();
      // A V_ALLOC'd block of totalSize bytes, each text at its offset
      // (null when the table is empty).
      char* build();
      void write(Stream& stream);

      U32 totalSize = 0;

   private:
      struct Entry
      {
         char* text;
         U32 offset;
         U32 length;
         bool tag;
         Entry* next;
      };
      Entry* mFirst = nullptr;
      Entry* mLast = nullptr;
      char mScratch[256];
      // The offset of the first entry of each text (tag flag first), as
      // written and folded to lower case: a text is found at once, however
      // many the table holds.
      std::unordered_map<std::string, U32> mExact, mFolded;
   };

   // ---- float tables
   class CompilerFloatTable
   {
   public:
      U32 add(F64 value);
      void reset();
      // A V_ALLOC'd array of count doubles (null when empty).
      F64* build();
      void write(Stream& stream);

      U32 count = 0;

   private:
      struct Entry
      {
         F64 value;
         Entry* next;
      };
      Entry* mFirst = nullptr;
      Entry* mLast = nullptr;
   };

   // ---- identifier fix-ups of a compiled file
   class CompilerIdentTable
   {
   public:
      // Records that code word ip holds the identifier text.
      void add(InternedString text, U32 ip);
      void reset();
      void write(Stream& stream);

   private:
      struct Index
      {
         U32 ip;
         Index* next;
      };
      struct Ident
      {
         U32 offset;
         U32 count;
         Index* chain;
         Ident* next;
      };
      Ident* mFirst = nullptr;
   };

   extern CompilerStringTable gGlobalStrings;
   extern CompilerStringTable gFunctionStrings;
   extern CompilerFloatTable gGlobalFloats;
   extern CompilerFloatTable gFunctionFloats;
   extern CompilerIdentTable gIdentTable;
   extern CompilerStringTable* gCurrentStrings;
   extern CompilerFloatTable* gCurrentFloats;

   // Both current tables become the global ones and every table is emptied.
   void resetTables();
   void useFunctionTables();
   void useGlobalTables();

   // Size pass: makes the identifier's text an entry of the global string
   // table, so the identifier table of a compiled file can refer to it.
   void precompileIdentifier(InternedString name);

   // The number a string constant or a bare word stands for when used as a
   // number; warns about texts that always read as 0.
   F64 compileTimeNumber(const char* text, const char* fileName, U32 line);

   // ---- the identifier writer: the word stored for an identifier at ip.
   typedef CodeWord (*IdentWriter)(InternedString name, U32 ip);
   CodeWord writeIdentInMemory(InternedString name, U32 ip);   // the reference itself
   CodeWord writeIdentToFile(InternedString name, U32 ip);     // fix-up; word 0
   extern IdentWriter gIdentWriter;

   // ---- code generation state shared by the passes
   extern bool gInsideFunction;
   extern U32 gBreakLineCount;
   // The block that receives line-break pairs during the emit pass.
   extern CodeBlock* gBreakTarget;
   // Depth of the pass walking the tree now, and whether a pass went deeper
   // than the code generator allows (the compile then fails; the driver
   // clears it before the size pass).
   extern U32 gWalkDepth;
   extern bool gWalkTooDeep;
}
