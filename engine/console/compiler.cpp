/*
 * Gives opcodes their names and holds the arena, the constant tables and the shared state that one
 * script compile fills. Texts and numbers go in through the add methods, which return an offset or
 * index for the code to refer to; build then copies a table into a block of its own, and write
 * sends it to a stream. Table entries live in the arena, so after releaseAll their pointers dangle
 * and resetTables must run before the tables are used again. The identifier table depends on the
 * global strings, because it stores offsets into them.
 */
#include "console/compiler.h"

#include "console/codeBlock.h"
#include "console/console.h"
#include "core/dataChunker.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstdlib>
#include <cstring>

namespace Op
{
   const char* name(U32 opcode)
   {
      // The opcode is the index, so the order here must follow the Op enum: opcode 2 gives
      // "AddObject". A new opcode needs its name at the same position.
      static const char* const names[] = {
         "DeclareFunction", "CreateObject", "AddObject", "EndObject", "JumpIfNotFloat",
         "JumpIfNot", "JumpIfFloat", "JumpIf", "JumpIfNotKeep", "JumpIfKeep", "Jump", "Return",
         "CmpEqual", "CmpGreater", "CmpGreaterOrEqual", "CmpLess", "CmpLessOrEqual",
         "CmpNotEqual", "Xor", "Modulo", "BitAnd", "BitOr", "Not", "NotFloat", "Complement",
         "ShiftRight", "ShiftLeft", "LogicalAnd", "LogicalOr", "Add", "Subtract", "Multiply",
         "Divide", "Negate", "SelectVariable", "SelectVariableCreate", "SelectArrayVariable",
         "SelectArrayVariableCreate", "LoadVariableInt", "LoadVariableFloat",
         "LoadVariableString", "SaveVariableInt", "SaveVariableFloat", "SaveVariableString",
         "SelectObject", "SelectNewObject", "SelectField", "SelectFieldArray", "LoadFieldInt",
         "LoadFieldFloat", "LoadFieldString", "SaveFieldInt", "SaveFieldFloat",
         "SaveFieldString", "StringToInt", "StringToFloat", "StringToNone", "FloatToInt",
         "FloatToString", "FloatToNone", "IntToFloat", "IntToString", "IntToNone",
         "LoadImmediateInt", "LoadImmediateFloat", "LoadTaggedString", "LoadImmediateString",
         "LoadIdentifier", "CallResolve", "Call", "AdvanceString", "AdvanceStringWithChar",
         "AdvanceStringUnderscore", "AdvanceStringNull", "RewindString",
         "TerminateRewindString", "CompareStrings", "PushString", "PushFrame", "Breakpoint",
      };
      // This catches a missing or surplus name, but not two names in the wrong order.
      static_assert(V_ARRAY_COUNT(names) == Invalid, "one name per opcode");
      return opcode < Invalid ? names[opcode] : "Invalid";
   }
}

namespace Compiler
{
   // ---------------------------------------------------------------- arena

   static DataChunker& arena()
   {
      static DataChunker chunker(DataChunker::DefaultBlockSize);
      return chunker;
   }

   // Rounds the size up to a multiple of 8: 13 becomes 16, and 16 stays 16. Pieces are not freed
   // singly; they go together in releaseAll.
   void* allocate(U32 size)
   {
      // Keep every piece 8-byte aligned: nodes hold doubles and pointers.
      return arena().allocate(S32((size + 7) & ~7u));
   }

   // The source needs no terminator, so a slice of a larger buffer can be copied; the extra byte
   // holds the one added here.
   char* copyString(const char* text, U32 length)
   {
      char* copy = static_cast<char*>(allocate(length + 1));
      memcpy(copy, text, length);
      copy[length] = 0;
      return copy;
   }

   char* copyString(const char* text)
   {
      return copyString(text, U32(strlen(text)));
   }

   void releaseAll()
   {
      arena().releaseAll();
   }

   // ---------------------------------------------------------------- string table

   U32 CompilerStringTable::add(const char* text, bool caseSensitive, bool tag)
   {
      // The first entry with the text, as the entries come in order.
      std::string exact = std::string(tag ? "1" : "0") + text;
      // The leading flag character keeps a tagged and an untagged entry of the same text apart. It
      // also means the string is not empty when its first character is addressed below.
      std::string folded = exact;
      strToLower(&folded[0]);
      auto& index = caseSensitive ? mExact : mFolded;
      auto found = index.find(caseSensitive ? exact : folded);
      if (found != index.end())
         return found->second;

      U32 textLength = U32(strlen(text));
      U32 length = textLength + 1;
      // A tagged text is later replaced in place by its tag (byte 1, the id,
      // a terminator): the slot is at least 7 bytes.
      if (tag && length < 7)
         length = 7;

      Entry* e = static_cast<Entry*>(allocate(sizeof(Entry)));
      e->text = static_cast<char*>(allocate(length));
      // Zero filling supplies the terminator and the padding. A tagged "hi" takes 3 bytes, is
      // widened to 7, and has its last 5 bytes zero.
      memset(e->text, 0, length);
      memcpy(e->text, text, textLength);
      // Slots lie end to end: "ab" at offset 0 takes 3 bytes, so the next entry starts at 3. Code
      // refers to these offsets, so entries must not be moved or removed during a compile.
      e->offset = totalSize;
      e->length = length;
      e->tag = tag;
      e->next = nullptr;
      if (mLast)
         mLast->next = e;
      else
         mFirst = e;
      mLast = e;
      mExact.emplace(std::move(exact), e->offset);
      // emplace leaves an existing key alone, which keeps the first entry as the answer. After
      // "Foo" and then "foo" are added with case, a search without case for "FOO" returns the
      // offset of "Foo".
      mFolded.emplace(std::move(folded), e->offset);
      totalSize += length;
      return e->offset;
   }

   U32 CompilerStringTable::addIntString(S32 value)
   {
      strFormat(mScratch, sizeof(mScratch), "%d", value);
      return add(mScratch, true, false);
   }

   // Goes through the same add as the integers, so 2.0 prints as "2" and shares the entry of the
   // integer 2.
   U32 CompilerStringTable::addFloatString(F64 value)
   {
      strFormat(mScratch, sizeof(mScratch), "%g", value);
      return add(mScratch, true, false);
   }

   // Entries are arena memory and are just forgotten here. The two indexes must be emptied as
   // well, or add would return offsets from the previous compile.
   void CompilerStringTable::reset()
   {
      mFirst = mLast = nullptr;
      mExact.clear();
      mFolded.clear();
      totalSize = 0;
   }

   char* CompilerStringTable::build()
   {
      if (totalSize == 0)
         return nullptr;
      // This block does not come from the arena, so it outlives releaseAll and the caller has to
      // free it. The slots cover it without gaps.
      char* block = static_cast<char*>(V_ALLOC(totalSize));
      for (Entry* e = mFirst; e; e = e->next)
         memcpy(block + e->offset, e->text, e->length);
      return block;
   }

   // The total size goes first, then the slots in offset order with their padding, so the bytes
   // match what build lays out.
   void CompilerStringTable::write(Stream& stream)
   {
      stream.write(totalSize);
      for (Entry* e = mFirst; e; e = e->next)
         stream.write(e->length, e->text);
   }

   // ---------------------------------------------------------------- float table

   U32 CompilerFloatTable::add(F64 value)
   {
      U32 index = 0;
      // Equal values share one index, found by a walk from the front. The index is the position in
      // the list, so new entries must go at the end.
      for (Entry* e = mFirst; e; e = e->next, index++)
         if (e->value == value)
            return index;

      Entry* e = static_cast<Entry*>(allocate(sizeof(Entry)));
      e->value = value;
      e->next = nullptr;
      if (mLast)
         mLast->next = e;
      else
         mFirst = e;
      mLast = e;
      return count++;
   }

   void CompilerFloatTable::reset()
   {
      mFirst = mLast = nullptr;
      count = 0;
   }

   F64* CompilerFloatTable::build()
   {
      if (count == 0)
         return nullptr;
      F64* block = static_cast<F64*>(V_ALLOC(sizeof(F64) * count));
      U32 i = 0;
      for (Entry* e = mFirst; e; e = e->next)
         block[i++] = e->value;
      return block;
   }

   void CompilerFloatTable::write(Stream& stream)
   {
      stream.write(count);
      for (Entry* e = mFirst; e; e = e->next)
         stream.write(sizeof(F64), &e->value);
   }

   // ---------------------------------------------------------------- identifier table

   void CompilerIdentTable::add(InternedString text, U32 ip)
   {
      // Looked up without case, so spellings that differ in case share one string entry and one
      // Ident.
      U32 offset = gGlobalStrings.add(text, false, false);

      Index* index = static_cast<Index*>(allocate(sizeof(Index)));
      index->ip = ip;
      index->next = nullptr;

      for (Ident* ident = mFirst; ident; ident = ident->next)
      {
         if (ident->offset == offset)
         {
            // A further use goes right after the first element of the chain.
            index->next = ident->chain->next;
            // Uses at words 10, 20 and 30 give the chain 10, 30, 20. The head stays the first use,
            // and no walk to the end is needed.
            ident->chain->next = index;
            ident->count++;
            return;
         }
      }

      Ident* ident = static_cast<Ident*>(allocate(sizeof(Ident)));
      ident->offset = offset;
      ident->count = 1;
      ident->chain = index;
      ident->next = mFirst;
      mFirst = ident;
   }

   void CompilerIdentTable::reset()
   {
      mFirst = nullptr;
   }

   // Writes the number of identifiers, then for each its string offset, its use count and that
   // many code word positions. The count must equal the chain length for a reader to find the next
   // record.
   void CompilerIdentTable::write(Stream& stream)
   {
      U32 count = 0;
      for (Ident* ident = mFirst; ident; ident = ident->next)
         count++;
      stream.write(count);
      for (Ident* ident = mFirst; ident; ident = ident->next)
      {
         stream.write(ident->offset);
         stream.write(ident->count);
         for (Index* index = ident->chain; index; index = index->next)
            stream.write(index->ip);
      }
   }

   // ---------------------------------------------------------------- current tables

   CompilerStringTable gGlobalStrings;
   CompilerStringTable gFunctionStrings;
   CompilerFloatTable gGlobalFloats;
   CompilerFloatTable gFunctionFloats;
   CompilerIdentTable gIdentTable;
   CompilerStringTable* gCurrentStrings = &gGlobalStrings;
   CompilerFloatTable* gCurrentFloats = &gGlobalFloats;

   bool gInsideFunction = false;
   U32 gBreakLineCount = 0;
   CodeBlock* gBreakTarget = nullptr;
   U32 gWalkDepth = 0;
   bool gWalkTooDeep = false;

   void resetTables()
   {
      gCurrentStrings = &gGlobalStrings;
      gCurrentFloats = &gGlobalFloats;
      gGlobalStrings.reset();
      gFunctionStrings.reset();
      gGlobalFloats.reset();
      gFunctionFloats.reset();
      gIdentTable.reset();
   }

   void useFunctionTables()
   {
      gCurrentStrings = &gFunctionStrings;
      gCurrentFloats = &gFunctionFloats;
   }

   void useGlobalTables()
   {
      gCurrentStrings = &gGlobalStrings;
      gCurrentFloats = &gGlobalFloats;
   }

   // Adding with case also fills the folded index, so the later lookup in CompilerIdentTable::add
   // finds an entry and does not enlarge the table.
   void precompileIdentifier(InternedString name)
   {
      if (name)
         gGlobalStrings.add(name, true, false);
   }

   F64 compileTimeNumber(const char* text, const char* fileName, U32 line)
   {
      // strtod reads a leading number and ignores the rest, so "12abc" gives 12. Zero may mean
      // either a real 0 or no number, hence the word checks below.
      F64 value = strtod(text, nullptr);
      if (value != 0.0)
         return value;
      if (strCompareNoCase(text, "true") == 0)
         return 1.0;
      if (strCompareNoCase(text, "false") != 0 && fileName)
         Con::warn("%s (%d): string always evaluates to 0.", fileName, S32(line));
      return 0.0;
   }

   // ---------------------------------------------------------------- identifier writers

   CodeWord writeIdentInMemory(InternedString name, U32)
   {
      return identWord(name);
   }

   // The word stays 0 and the fix-up table records where the name belongs. A null name leaves 0
   // with no record.
   CodeWord writeIdentToFile(InternedString name, U32 ip)
   {
      if (name)
         gIdentTable.add(name, ip);
      return 0;
   }

   IdentWriter gIdentWriter = writeIdentInMemory;
}
