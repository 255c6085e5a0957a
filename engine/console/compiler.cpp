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
#include <string_view>
#include <unordered_map>

namespace Op
{
   const char* name(U32 opcode)
   {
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

   void* allocate(U32 size)
   {
      // Keep every piece 8-byte aligned: nodes hold doubles and pointers.
      return arena().allocate(S32((size + 7) & ~7u));
   }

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

   namespace
   {
      // Texts of the table compared exactly or without regard to ASCII
      // letter case (as strCompareNoCase does).
      struct ExactTextHash
      {
         std::size_t operator()(std::string_view text) const
         {
            return std::size_t(StringTable::keyedHash(text.data(), text.size(), false));
         }
      };
      struct FoldedTextHash
      {
         std::size_t operator()(std::string_view text) const
         {
            return std::size_t(StringTable::keyedHash(text.data(), text.size(), true));
         }
      };
      struct FoldedTextEqual
      {
         bool operator()(std::string_view a, std::string_view b) const
         {
            return a.size() == b.size() && strCompareNNoCase(a.data(), b.data(), a.size()) == 0;
         }
      };
   }

   // A table's entries, tagged and plain apart: by their exact text, and by
   // their text without case the entry added first with it (the one a walk
   // of the entries in their order finds first). No two entries of one kind
   // hold the same exact text: an add finds such an entry before it makes
   // one.
   struct CompilerStringTable::Index
   {
      std::unordered_map<std::string_view, Entry*, ExactTextHash> exact[2];
      std::unordered_map<std::string_view, Entry*, FoldedTextHash, FoldedTextEqual> folded[2];
   };

   CompilerStringTable::Index& CompilerStringTable::index()
   {
      if (!mIndex)
         mIndex = V_NEW Index;
      return *mIndex;
   }

   U32 CompilerStringTable::add(const char* text, bool caseSensitive, bool tag)
   {
      Index& entries = index();
      const std::string_view key(text);
      if (caseSensitive)
      {
         const auto found = entries.exact[tag].find(key);
         if (found != entries.exact[tag].end())
            return found->second->offset;
      }
      else
      {
         const auto found = entries.folded[tag].find(key);
         if (found != entries.folded[tag].end())
            return found->second->offset;
      }

      U32 textLength = U32(key.size());
      U32 length = textLength + 1;
      // A tagged text is later replaced in place by its tag (byte 1, the id,
      // a terminator): the slot is at least 7 bytes.
      if (tag && length < 7)
         length = 7;

      Entry* e = static_cast<Entry*>(allocate(sizeof(Entry)));
      e->text = static_cast<char*>(allocate(length));
      memset(e->text, 0, length);
      memcpy(e->text, text, textLength);
      e->offset = totalSize;
      e->length = length;
      e->tag = tag;
      e->next = nullptr;
      if (mLast)
         mLast->next = e;
      else
         mFirst = e;
      mLast = e;
      totalSize += length;

      const std::string_view stored(e->text, textLength);
      entries.exact[tag].emplace(stored, e);
      entries.folded[tag].emplace(stored, e);   // kept when a case variant came first
      return e->offset;
   }

   U32 CompilerStringTable::addIntString(S32 value)
   {
      strFormat(mScratch, sizeof(mScratch), "%d", value);
      return add(mScratch, true, false);
   }

   U32 CompilerStringTable::addFloatString(F64 value)
   {
      strFormat(mScratch, sizeof(mScratch), "%g", value);
      return add(mScratch, true, false);
   }

   void CompilerStringTable::reset()
   {
      mFirst = mLast = nullptr;
      totalSize = 0;
      // The entries lie in the arena, which the compile releases whole.
      delete mIndex;
      mIndex = nullptr;
   }

   char* CompilerStringTable::build()
   {
      if (totalSize == 0)
         return nullptr;
      char* block = static_cast<char*>(V_ALLOC(totalSize));
      for (Entry* e = mFirst; e; e = e->next)
         memcpy(block + e->offset, e->text, e->length);
      return block;
   }

   void CompilerStringTable::write(Stream& stream)
   {
      stream.write(totalSize);
      for (Entry* e = mFirst; e; e = e->next)
         stream.write(e->length, e->text);
   }

   // ---------------------------------------------------------------- float table

   // The index of each value's first entry. Values equal as numbers share
   // it (0 and -0 among them); a NaN equals nothing and always takes a new
   // entry.
   struct CompilerFloatTable::Index
   {
      std::unordered_map<U64, U32> byBits;
   };

   CompilerFloatTable::Index& CompilerFloatTable::index()
   {
      if (!mIndex)
         mIndex = V_NEW Index;
      return *mIndex;
   }

   U32 CompilerFloatTable::add(F64 value)
   {
      const bool comparable = value == value;
      U64 bits = 0;
      if (comparable)
      {
         const F64 key = value == 0.0 ? 0.0 : value;
         memcpy(&bits, &key, sizeof(bits));
         const auto found = index().byBits.find(bits);
         if (found != index().byBits.end())
            return found->second;
      }

      Entry* e = static_cast<Entry*>(allocate(sizeof(Entry)));
      e->value = value;
      e->next = nullptr;
      if (mLast)
         mLast->next = e;
      else
         mFirst = e;
      mLast = e;
      if (comparable)
         index().byBits.emplace(bits, count);
      return count++;
   }

   void CompilerFloatTable::reset()
   {
      mFirst = mLast = nullptr;
      count = 0;
      delete mIndex;
      mIndex = nullptr;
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

   struct CompilerIdentTable::ByOffset
   {
      std::unordered_map<U32, Ident*> idents;
   };

   CompilerIdentTable::ByOffset& CompilerIdentTable::byOffset()
   {
      if (!mByOffset)
         mByOffset = V_NEW ByOffset;
      return *mByOffset;
   }

   void CompilerIdentTable::add(InternedString text, U32 ip)
   {
      U32 offset = gGlobalStrings.add(text, false, false);

      Index* index = static_cast<Index*>(allocate(sizeof(Index)));
      index->ip = ip;
      index->next = nullptr;

      Ident*& ident = byOffset().idents[offset];
      if (ident)
      {
         // A further use goes right after the first element of the chain.
         index->next = ident->chain->next;
         ident->chain->next = index;
         ident->count++;
         return;
      }

      ident = static_cast<Ident*>(allocate(sizeof(Ident)));
      ident->offset = offset;
      ident->count = 1;
      ident->chain = index;
      ident->next = mFirst;
      mFirst = ident;
      mCount++;
   }

   void CompilerIdentTable::reset()
   {
      mFirst = nullptr;
      mCount = 0;
      delete mByOffset;
      mByOffset = nullptr;
   }

   void CompilerIdentTable::write(Stream& stream)
   {
      stream.write(mCount);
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

   void precompileIdentifier(InternedString name)
   {
      if (name)
         gGlobalStrings.add(name, true, false);
   }

   F64 compileTimeNumber(const char* text, const char* fileName, U32 line)
   {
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

   CodeWord writeIdentToFile(InternedString name, U32 ip)
   {
      if (name)
         gIdentTable.add(name, ip);
      return 0;
   }

   IdentWriter gIdentWriter = writeIdentInMemory;
}
