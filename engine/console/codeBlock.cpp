/*
 * Turns script text into code words, which it either runs at once or stores as a compiled file,
 * and loads such files back. Both source paths check the text's size, parse it, run the size pass
 * to fill the constant tables and then the emit pass; these work through global Compiler and
 * parser state, which is reset before a compile and released after it. Code that is to run, fresh
 * or loaded, first goes through prepareCode, which checks it and makes room for tagged strings.
 * Only after that may calcBreakList pack opcodes into the line-break pairs, the form the
 * breakpoint and line lookups below read. Named blocks sit in one global list, keyed by interned
 * name.
 */
#include "console/codeBlock.h"

#include "console/astNodes.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/parser.h"
#include "console/scanner.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>
#include <unordered_map>

// Head of the list linked through nextFile, newest block first.
CodeBlock* CodeBlock::smCodeBlockList = nullptr;
CodeBlock* CodeBlock::smCurrentCodeBlock = nullptr;
CodeBlockDebugHooks CodeBlock::smDebugHooks;

namespace
{
   // A tagged string is replaced in place by byte 1, its id in decimal and a
   // terminator; every tagged slot is given at least this much room.
   const U32 TagSlotSize = 16;
   // The least room a compiled file gives a tagged text (see the compiler's
   // string table).
   const U32 TagSlotMinimum = 7;

   // The highest line number a line-break pair may carry.
   const U32 MaxLine = 0xFFFFFF;

   // A growing in-memory stream the compiler writes a compiled file into
   // before any file is touched.
   class ByteWriter : public Stream
   {
   public:
      // compileToStream reports success by the stream's status and writeBytes leaves it alone, so
      // it has to start out as Ok.
      ByteWriter() { mStatus = StreamOk; }
      ~ByteWriter() override { V_FREE(mData); }

      bool readBytes(U32, void*) override
      {
         mStatus = StreamIllegalCall;
         return false;
      }
      bool writeBytes(U32 size, const void* buffer) override
      {
         // Room grows by doubling from 4096, so many small writes cost few reallocations: with
         // 4000 bytes held, a write of 5000 needs 9000 and takes the capacity from 4096 over 8192
         // to 16384.
         if (mSize + size > mCapacity)
         {
            U32 capacity = mCapacity ? mCapacity : 4096;
            while (capacity < mSize + size)
               capacity *= 2;
            mData = static_cast<U8*>(V_REALLOC(mData, capacity));
            mCapacity = capacity;
         }
         memcpy(mData + mSize, buffer, size);
         mSize += size;
         return true;
      }
      // True only when nothing beyond writing is asked for; a request that also names reading or
      // positioning is refused.
      bool supports(U32 capabilities) const override { return (capabilities & ~U32(StreamWrite)) == 0; }
      U32 tell() override { return mSize; }
      bool seek(U32) override { return false; }
      U32 length() override { return mSize; }

      const U8* data() const { return mData; }

   private:
      U8* mData = nullptr;
      U32 mSize = 0;
      U32 mCapacity = 0;
   };

   // The size pass over the parsed tree; false (with the compile failure
   // reported) when the tree is deeper than the code generator walks.
   bool sizeTree(StmtNode* root, U32* size)
   {
      // Depth and flag are globals that keep what the last walk left. The extra word in the size
      // is for the closing Return that both callers store after the emitted code: statements of 40
      // words give 41, and an empty script gives 1.
      Compiler::gWalkDepth = 0;
      Compiler::gWalkTooDeep = false;
      *size = root ? sizeList(root, 0) + 1 : 1;
      if (!Compiler::gWalkTooDeep)
         return true;
      ScriptScanner::reportSyntaxError("script nests too deeply to compile");
      return false;
   }

   // Runs the registered parser for a file name over the text (the built-in
   // script parser when no parser is registered at all).
   void parseText(InternedString fileName, const char* text)
   {
      // The parser hands over its tree through this global. Clearing it keeps a parse that yields
      // nothing from passing off the previous script's tree, whose arena memory is already
      // released, as its own.
      ScriptParser::gStatementList = nullptr;
      ConsoleParser* parser = ConsoleParser::forFileName(fileName);
      if (parser)
      {
         parser->setScanBuffer(text, fileName);
         parser->restart();
         parser->parse();
      }
      else
      {
         ScriptScanner::setScanBuffer(text, fileName);
         ScriptScanner::restart();
         ScriptParser::parse();
      }
   }
}

// ---------------------------------------------------------------------------
// The record and the list

CodeBlock::CodeBlock()
{
   modPath = gStringTable->intern("");
}

CodeBlock::~CodeBlock()
{
   // Only named blocks join the list. Leaving it also puts the saved opcodes back into the code,
   // so this has to come before the code and its pairs are freed.
   if (name)
      removeFromCodeList();
   freeTables();
   dropPrepared();
   V_FREE(code);
   code = nullptr;
   // Not freed on its own: the pairs live in the same allocation as the code words, see
   // allocateCode.
   lineBreakPairs = nullptr;
   V_FREE(breakList);
   breakList = nullptr;
}

// Clears pointers and sizes too, so a second call finds nothing to free. That happens when
// loadCompiled fails and the block is destroyed later.
void CodeBlock::freeTables()
{
   V_FREE(globalStrings);
   V_FREE(functionStrings);
   V_FREE(globalFloats);
   V_FREE(functionFloats);
   globalStrings = functionStrings = nullptr;
   globalFloats = functionFloats = nullptr;
   globalStringsSize = functionStringsSize = 0;
   globalFloatCount = functionFloatCount = 0;
}

InternedString CodeBlock::currentFileName()
{
   return smCurrentCodeBlock ? smCurrentCodeBlock->name : nullptr;
}

CodeBlock* CodeBlock::find(InternedString blockName)
{
   // Names are compared as pointers, so the argument must come from the same string table; equal
   // text in another buffer is not found.
   for (CodeBlock* walk = smCodeBlockList; walk; walk = walk->nextFile)
      if (walk->name == blockName)
         return walk;
   return nullptr;
}

void CodeBlock::addToCodeList()
{
   // A newer block of the same name replaces the older one in the list.
   for (CodeBlock** walk = &smCodeBlockList; *walk;)
   {
      // walk points at the link rather than the block, so the head needs no special case, and
      // after unlinking it stays put because *walk is already the next block. The older block is
      // only unlinked, not deleted. A block already in the list is taken out here first, so adding
      // it again makes no cycle.
      if ((*walk)->name == name)
      {
         CodeBlock* old = *walk;
         *walk = old->nextFile;
         old->nextFile = nullptr;
      }
      else
         walk = &(*walk)->nextFile;
   }
   nextFile = smCodeBlockList;
   smCodeBlockList = this;
}

void CodeBlock::removeFromCodeList()
{
   for (CodeBlock** walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile)
   {
      if (*walk == this)
      {
         *walk = nextFile;
         break;
      }
   }
   // A block that a newer one has displaced is not found above; it still gets its link cleared and
   // its breakpoints taken out.
   nextFile = nullptr;
   clearAllBreaks();
}

void CodeBlock::destroy()
{
   delete this;
}

void CodeBlock::allocateCode(U32 words, U32 pairs)
{
   dropPrepared();
   V_FREE(code);
   // Words and pairs share one allocation, the pairs right behind the words. If a code word takes
   // 8 bytes, 10 words and 3 pairs need 80 + 24 = 104 bytes and the pairs begin at byte 80. With
   // nothing to store, room for one word is still allocated, so that code is not null.
   std::size_t bytes = std::size_t(words) * sizeof(CodeWord) + std::size_t(pairs) * 2 * sizeof(U32);
   code = static_cast<CodeWord*>(V_ALLOC(bytes ? bytes : sizeof(CodeWord)));
   memset(code, 0, bytes);
   codeSize = words;
   lineBreakPairCount = pairs;
   lineBreakPairs = pairs ? reinterpret_cast<U32*>(code + words) : nullptr;
}

// ---------------------------------------------------------------------------
// Compiling

S32 CodeBlock::smMaxSourceBytes = CodeBlock::DefaultMaxSourceBytes;

U32 CodeBlock::maxSourceBytes()
{
   // A setting of zero or less falls back to the default. Despite its name the value bounds the
   // number of source words; the byte bound is this value times SourceBytesPerWord.
   return smMaxSourceBytes > 0 ? U32(smMaxSourceBytes) : U32(DefaultMaxSourceBytes);
}

// Counts roughly what a scanner would see: a run of name characters, a quoted string or any other
// single character is one word, blanks and comments are none. The text %a = "x y"; has four.
// Counting ends as soon as stopAfter is passed, so the result is at most stopAfter + 1. The text
// must not be null.
U32 CodeBlock::countSourceWords(const char* text, U32 stopAfter)
{
   // These characters run together, so Foo::bar, %obj.count and 3.14 are one word each.
   auto inName = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
             c == '%' || c == ':' || c == '.';
   };
   U32 words = 0;
   const char* p = text;
   while (*p && words <= stopAfter)
   {
      const char c = *p;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
      {
         p++;
         continue;
      }
      if (c == '/' && p[1] == '/')
      {
         // Stops on the line end without consuming it; the blank branch takes it next.
         while (*p && *p != '\n')
            p++;
         continue;
      }
      if (c == '/' && p[1] == '*')
      {
         p += 2;
         while (*p && !(p[0] == '*' && p[1] == '/'))
            p++;
         // An unclosed comment ends at the terminator, which must not be stepped over.
         if (*p)
            p += 2;
         continue;
      }
      words++;
      // Inside quotes a backslash takes the next character with it, so an escaped quote does not
      // end the string. A backslash right before the terminator takes nothing, which keeps p
      // inside the text.
      if (c == '"' || c == '\'')
      {
         // A string, escapes and all, is one word.
         for (p++; *p && *p != c; p++)
            if (*p == '\\' && p[1])
               p++;
         if (*p)
            p++;
      }
      else if (inName(c))
         while (inName(*p))
            p++;
      else
         p++;
   }
   return words;
}

bool CodeBlock::withinSourceBound(const char* what, InternedString fileName, U32 size)
{
   // The product is formed in 64 bits so that a large setting cannot wrap to a small bound. A size
   // equal to the bound still passes. The message rounds the needed setting up: at 4 bytes per
   // word, 4001 bytes would ask for 1001.
   const U64 most = U64(maxSourceBytes()) * SourceBytesPerWord;
   if (size <= most)
      return true;
   Con::errorOfType(ConsoleTypeScript,
                    "%s - %s: the script holds %u bytes, more than a script may (%llu, %d times "
                    "$pref::Script::maxSourceBytes); it is not compiled or run. Set "
                    "$pref::Script::maxSourceBytes to %u or more to run it.",
                    what, fileName ? fileName : "<input>", size, static_cast<unsigned long long>(most),
                    S32(SourceBytesPerWord), U32((U64(size) + SourceBytesPerWord - 1) / SourceBytesPerWord));
   return false;
}

bool CodeBlock::withinSourceBound(const char* what, InternedString fileName, const char* text)
{
   // The cheap byte check runs first and spares huge texts the word count. A length beyond 32 bits
   // is pinned to the highest value, since cutting it off could make it look small.
   const std::size_t length = strlen(text);
   if (!withinSourceBound(what, fileName, length > 0xFFFFFFFFu ? 0xFFFFFFFFu : U32(length)))
      return false;
   const U32 most = maxSourceBytes();
   const U32 words = countSourceWords(text, most);
   if (words <= most)
      return true;
   // Counting stopped past the bound: the whole count is for the message.
   const U32 all = countSourceWords(text, 0xFFFFFFFEu);
   Con::errorOfType(ConsoleTypeScript,
                    "%s - %s: the script holds %u words, more than a script may (%u, "
                    "$pref::Script::maxSourceBytes); it is not compiled or run. Set "
                    "$pref::Script::maxSourceBytes to %u or more to run it.",
                    what, fileName ? fileName : "<input>", all, most, all);
   return false;
}

// Compiles the text into this block and runs it. The block must come from new: each failing path
// deletes it and returns an empty string, after which the caller may not touch it. The optional
// compiled flag tells failure from emptiness, since a script without statements also returns an
// empty string but leaves the flag true.
const char* CodeBlock::runSource(InternedString fileName, const char* text, bool noCalls, S32 setFrame,
                                 bool* compiled)
{
   // Code that runs from memory carries its identifiers in the code words themselves.
   // compileToStream switches to the file writer for its own passes and sets this one again when
   // they end.
   Compiler::gIdentWriter = Compiler::writeIdentInMemory;
   Compiler::releaseAll();

   name = fileName;
   // The block is listed before anything is checked; the failing paths below rely on the
   // destructor to unlink it.
   if (name)
      addToCodeList();

   ScriptScanner::clearSyntaxErrorFlag();
   if (!withinSourceBound("CodeBlock::runSource", fileName, text ? text : ""))
   {
      if (compiled)
         *compiled = false;
      delete this;
      return "";
   }
   parseText(fileName, text);
   if (compiled)
      *compiled = !ScriptScanner::syntaxErrorFlag();
   StmtNode* root = ScriptParser::gStatementList;

   // The size pass fills the constant tables and counts the line-break pairs, so both have to
   // start empty.
   Compiler::resetTables();
   Compiler::gInsideFunction = false;
   Compiler::gBreakLineCount = 0;
   Compiler::gBreakTarget = this;

   U32 size = 0;
   const bool sized = root && sizeTree(root, &size);
   if (!sized)
   {
      if (compiled && root)
         *compiled = false;
      Compiler::releaseAll();
      Compiler::gBreakTarget = nullptr;
      delete this;
      return "";
   }
   U32 pairs = Compiler::gBreakLineCount;

   // The tables are complete only after the size pass, and have to be built before releaseAll
   // drops the compiler's state. From here the block owns them and freeTables frees them.
   globalStringsSize = Compiler::gGlobalStrings.totalSize;
   globalStrings = Compiler::gGlobalStrings.build();
   functionStringsSize = Compiler::gFunctionStrings.totalSize;
   functionStrings = Compiler::gFunctionStrings.build();
   globalFloatCount = Compiler::gGlobalFloats.count;
   globalFloats = Compiler::gGlobalFloats.build();
   functionFloatCount = Compiler::gFunctionFloats.count;
   functionFloats = Compiler::gFunctionFloats.build();

   allocateCode(size, pairs);
   // The counter held the number of pairs found by the size pass; the emit pass starts again from
   // 0.
   Compiler::gBreakLineCount = 0;
   // Emission begins at word 0 and outside any loop, hence the zero continue and break targets. It
   // returns the word after the last one written, where the closing Return goes.
   U32 end = emitList(root, code, 0, 0, 0);
   if (end < codeSize)
      code[end] = Op::Return;
   Compiler::releaseAll();
   Compiler::gBreakTarget = nullptr;

   // The passes agree when the Return fills exactly the last word: a size of 41 has to meet an end
   // of 40.
   if (end + 1 != codeSize)
      Con::warn("precompile size mismatch");

   // Needed even for code just generated, because this is also where short tagged strings get
   // their larger slots. There is no list of identifier positions to compare, so none is passed.
   if (!prepareCode("CodeBlock::runSource", false, nullptr, 0))
   {
      delete this;
      return "";
   }
   // Has to follow prepareCode, which reads the first word of a pair as a plain line number;
   // calcBreakList shifts that number up and puts an opcode below it.
   if (lineBreakPairCount && name)
      calcBreakList();

   return interpret(0, nullptr, nullptr, 0, nullptr, noCalls, nullptr, setFrame);
}

// Uses the block as a workspace for the emit pass and writes the result in the order
// CodeBlockLoader::load reads it. A text that is too large, has syntax errors or nests too deeply
// returns false before anything is written. An empty script is valid here and becomes a single
// Return.
bool CodeBlock::compileToStream(Stream& stream, InternedString fileName, const char* text)
{
   ScriptScanner::clearSyntaxErrorFlag();
   if (!withinSourceBound("CodeBlock::compile", fileName, text ? text : ""))
      return false;
   Compiler::releaseAll();
   Compiler::gIdentWriter = Compiler::writeIdentToFile;
   parseText(fileName, text);

   StmtNode* root = ScriptParser::gStatementList;
   Compiler::resetTables();
   Compiler::gInsideFunction = false;
   Compiler::gBreakLineCount = 0;
   Compiler::gBreakTarget = this;

   U32 size = 0;
   if (ScriptScanner::syntaxErrorFlag() || !sizeTree(root, &size))
   {
      Compiler::releaseAll();
      Compiler::gBreakTarget = nullptr;
      Compiler::gIdentWriter = Compiler::writeIdentInMemory;
      return false;
   }

   // The loader starts at the string tables, so the version has to be read off the stream before
   // loadCompiled gets it.
   stream.write(U32(CompiledVersion));
   allocateCode(size, Compiler::gBreakLineCount);

   Compiler::gGlobalStrings.write(stream);
   Compiler::gFunctionStrings.write(stream);
   Compiler::gGlobalFloats.write(stream);
   Compiler::gFunctionFloats.write(stream);

   Compiler::gBreakLineCount = 0;
   U32 end = root ? emitList(root, code, 0, 0, 0) : 0;
   if (end + 1 != codeSize)
      Con::error("CodeBlock::compile - precompile size mismatch, a precompile/compile function pair is probably mismatched.");
   if (end < codeSize)
      code[end] = Op::Return;

   stream.write(codeSize);
   stream.write(lineBreakPairCount);
   // Small words take one byte. Since 255 marks a full word that follows in four bytes, 255 itself
   // has to use the long form too: 12 is stored in one byte, 255 and 300 in five each.
   for (U32 i = 0; i < codeSize; i++)
   {
      U32 word = U32(code[i]);
      if (word < 255)
         stream.write(U8(word));
      else
      {
         stream.write(U8(255));
         stream.write(word);
      }
   }
   // Stored as line and word position. calcBreakList has not run on this block, so the lines are
   // still plain numbers.
   for (U32 i = 0; i < lineBreakPairCount * 2; i++)
      stream.write(lineBreakPairs[i]);
   // Tells the loader which words hold which identifier, since an interned pointer means nothing
   // in another run.
   Compiler::gIdentTable.write(stream);

   Compiler::releaseAll();
   Compiler::gBreakTarget = nullptr;
   Compiler::gIdentWriter = Compiler::writeIdentInMemory;
   return stream.getStatus() == Stream::StreamOk;
}

bool CodeBlock::compile(const char* compiledPath, InternedString fileName, const char* text)
{
   // Everything is compiled into memory first, so a script that does not compile leaves an
   // existing compiled file as it was.
   ByteWriter buffer;
   if (!compileToStream(buffer, fileName, text))
      return false;

   FileStream file;
   if (gResourceManager)
   {
      if (!gResourceManager->openForSafeWriting(file, compiledPath))
         return false;
      file.write(buffer.length(), buffer.data());
      return gResourceManager->finishSafeWriting(file, compiledPath, true);
   }
   Platform::makeDirectories(compiledPath);
   if (!file.openPath(compiledPath, File::Write))
      return false;
   bool ok = file.write(buffer.length(), buffer.data());
   // The flush stands first so that it runs even after a failed write.
   ok = file.flush() && ok;
   file.closeFile();
   return ok;
}

// ---------------------------------------------------------------------------
// Loading

// Reads a compiled file with every size checked against what the stream
// still holds.
struct CodeBlockLoader
{
   CodeBlock& block;
   Stream& stream;
   // Bytes the stream can still deliver. Reads are charged against it first, so a size stored in
   // the file cannot ask for more memory than the file could fill.
   U32 remaining;
   const char* problem = nullptr;

   CodeBlockLoader(CodeBlock& b, Stream& s) : block(b), stream(s)
   {
      if (s.supports(Stream::StreamPosition))
      {
         U32 length = s.length();
         U32 at = s.tell();
         remaining = length > at ? length - at : 0;
      }
      else
         remaining = 0x10000000;   // unknown length: reads fail at its end
   }

   bool fail(const char* what)
   {
      // The first reason is the one reported; callers up the chain may call this again with a
      // vaguer one.
      if (!problem)
         problem = what;
      return false;
   }

   bool take(U32 bytes)
   {
      if (bytes > remaining)
         return fail("truncated");
      remaining -= bytes;
      return true;
   }

   bool readU32(U32& value)
   {
      if (!take(4) || !stream.read(&value))
         return fail("truncated");
      return true;
   }

   bool readStrings(char*& table, U32& size)
   {
      if (!readU32(size))
         return false;
      if (size == 0)
         return true;
      if (!take(size))
         return false;
      // One byte more than stored: a terminator after the table, so that
      // no offset into it reads past its end.
      table = static_cast<char*>(V_ALLOC(size + 1));
      table[size] = 0;
      if (!stream.read(size, table))
         return fail("truncated");
      // Every text must end inside its table. A tagged text shorter than
      // its slot is followed by padding whose bytes carry no meaning, so up
      // to TagSlotMinimum - 1 bytes may follow the last terminator.
      U32 trailing = 0;
      // Counts the bytes after the last terminator. An empty tagged text ends at the first byte of
      // its 7-byte slot and leaves 6 bytes of padding, which pass; 7 do not. A table without any
      // terminator counts to its full size and is refused.
      while (trailing < size && table[size - 1 - trailing] != 0)
         trailing++;
      if (trailing == size || trailing >= TagSlotMinimum)
         return fail("unterminated string table");
      return true;
   }

   bool readFloats(F64*& table, U32& count)
   {
      if (!readU32(count))
         return false;
      if (count == 0)
         return true;
      // Compared by division because the product could wrap: a count of 0x20000000 times 8 is 0 in
      // 32 bits. After this check the take below cannot fail.
      if (count > remaining / 8)
         return fail("truncated");
      take(count * 8);
      table = static_cast<F64*>(V_ALLOC(sizeof(F64) * count));
      if (!stream.read(count * 8, table))
         return fail("truncated");
      return true;
   }

   // Fills the block from the stream and collects in fixups the word positions that received
   // identifiers, for prepareCode to compare. On failure the parts read so far stay in the block,
   // and loadCompiled frees them.
   bool load(Vector<U32>& fixups)
   {
      if (!readStrings(block.globalStrings, block.globalStringsSize) ||
          !readStrings(block.functionStrings, block.functionStringsSize) ||
          !readFloats(block.globalFloats, block.globalFloatCount) ||
          !readFloats(block.functionFloats, block.functionFloatCount))
         return false;

      U32 size, pairs;
      if (!readU32(size) || !readU32(pairs))
         return false;
      // Every code word takes at least one byte, every pair eight.
      if (size == 0 || size > remaining)
         return fail("bad code size");
      // Cannot wrap, as size was checked against remaining just before. With 100 bytes left and 20
      // words, at most 80 / 8 = 10 pairs are accepted.
      if (pairs > (remaining - size) / 8)
         return fail("bad line-break pair count");
      block.allocateCode(size, pairs);

      for (U32 i = 0; i < size; i++)
      {
         U8 b;
         if (!take(1) || !stream.read(&b))
            return fail("truncated");
         // A byte of 255 is only the marker; the real word follows in full.
         U32 word = b;
         if (b == 255 && !readU32(word))
            return false;
         block.code[i] = word;
      }
      for (U32 i = 0; i < pairs * 2; i++)
         if (!readU32(block.lineBreakPairs[i]))
            return false;

      U32 identCount;
      if (!readU32(identCount))
         return false;
      // The count needs no bound of its own: each entry reads at least eight bytes, so a false
      // count soon meets the end of the stream.
      for (U32 i = 0; i < identCount; i++)
      {
         U32 offset, count;
         if (!readU32(offset) || !readU32(count))
            return false;
         if (count > remaining / 4)
            return fail("truncated");
         const char* text = "";
         // Identifier texts are looked up in the global table even when the word lies in a
         // function body. An offset outside the table stands for the empty text.
         if (offset < block.globalStringsSize)
            text = block.globalStrings + offset;
         InternedString interned = gStringTable->intern(text);
         for (U32 k = 0; k < count; k++)
         {
            U32 ip;
            if (!readU32(ip))
               return false;
            if (ip >= size)
               return fail("identifier outside the code");
            fixups.push_back(ip);
            // Replaces the stored word by the interned identifier of this run, which is why the
            // position has to lie inside the code.
            block.code[ip] = identWord(interned);
         }
      }
      return true;
   }
};

// Reads compiled code from just after its version word. Unlike runSource, a failure does not
// delete the block: it is left empty and off the list, and still belongs to the caller.
bool CodeBlock::loadCompiled(InternedString fileName, Stream& stream)
{
   if (!withinSourceBound("CodeBlock::loadCompiled", fileName, stream.length()))
      return false;
   name = fileName;
   modPath = gStringTable->intern("");
   if (name)
   {
      // The part of the name before the slash: common/main.cs gives common. A name without one
      // keeps the empty path.
      const char* slash = strFindChar(name, '/');
      if (slash)
         modPath = gStringTable->internN(name, S32(slash - name));
      addToCodeList();
   }

   Vector<U32> fixups;
   CodeBlockLoader loader(*this, stream);
   bool ok = loader.load(fixups);
   if (!ok)
      Con::error("CodeBlock::loadCompiled - %s: damaged compiled script (%s).", name ? name : "<input>",
                 loader.problem ? loader.problem : "read failed");
   else
      ok = prepareCode("CodeBlock::loadCompiled", true, fixups.address(), fixups.size());

   if (!ok)
   {
      // Done before the code is freed, since leaving the list writes saved opcodes back. The name
      // stays set, so the destructor looks through the list again and finds nothing.
      if (name)
         removeFromCodeList();
      freeTables();
      V_FREE(code);
      code = nullptr;
      lineBreakPairs = nullptr;
      codeSize = 0;
      lineBreakPairCount = 0;
      return false;
   }

   if (lineBreakPairCount)
      calcBreakList();
   return true;
}

// ---------------------------------------------------------------------------
// Checking code

namespace
{
   enum SlotKind : U8
   {
      SlotNone = 0,
      SlotIdent = 1,          // must name an identifier
      SlotOptionalIdent = 2,  // an identifier or 0
   };

   // A jump noted during the scan, with the region it starts from. It can be judged only
   // afterwards, because the region of a place further on is not known yet.
   struct JumpCheck
   {
      U32 target;
      S32 region;
   };

   struct TagUse
   {
      U32 ip;       // operand word of the LoadTaggedString
      S32 region;
   };
}

// Walks the code once from its first word, marking where instructions start and which operands
// must be identifiers, then checks the jumps, line-break pairs and identifiers against those
// marks. Only when all of this holds does it change anything, moving short tagged strings to
// larger slots; on a problem it reports the first one and returns false.
bool CodeBlock::prepareCode(const char* what, bool fromFile, const U32* fixups, U32 fixupCount)
{
   const char* problem = nullptr;

   // Region of each instruction start: 0 top-level code, 1.. function
   // bodies; -1 for operand words.
   Vector<S32> region;
   region.setSize(codeSize);
   for (U32 i = 0; i < codeSize; i++)
      region[i] = -1;
   Vector<U8> slots;
   slots.setSize(codeSize);
   memset(slots.address(), SlotNone, codeSize);
   Vector<JumpCheck> jumps;
   Vector<TagUse> tags;

   S32 current = 0;
   S32 nextRegion = 1;
   U32 functionEnd = 0;
   U32 lastOp = Op::Invalid;
   U32 ip = 0;

   // Top-level code has tables of its own; all function bodies share the second set.
   auto stringTableSize = [&](S32 r) { return r == 0 ? globalStringsSize : functionStringsSize; };
   auto floatCount = [&](S32 r) { return r == 0 ? globalFloatCount : functionFloatCount; };
   auto isTerminator = [](U32 op) { return op == Op::Return || op == Op::Jump; };

   while (ip < codeSize && !problem)
   {
      // A body has to end exactly between two instructions. If one straddles the end, this test is
      // missed, the region stays that of the function, and the checks further on refuse the code.
      if (current != 0 && ip == functionEnd)
      {
         if (!isTerminator(lastOp))
         {
            problem = "function body runs past its end";
            break;
         }
         current = 0;
      }
      region[ip] = current;
      const CodeWord op = code[ip];
      U32 operands = 0;

      // Tells whether count operand words follow the opcode, and has to come before any of them is
      // read or marked. At ip 8 of 10 words one is left, so asking for 3 fails.
      auto need = [&](U32 count) {
         if (count > codeSize - ip - 1)
         {
            problem = "instruction runs past the end of the code";
            return false;
         }
         return true;
      };

      switch (op)
      {
      case Op::DeclareFunction:
      {
         // Only one functionEnd is kept, so bodies cannot nest.
         if (current != 0)
         {
            problem = "function declared inside a function";
            break;
         }
         if (!need(6))
            break;
         CodeWord argc = code[ip + 6];
         // Checked on the full word, before it is cut to 32 bits and added to 6.
         if (argc > codeSize)
         {
            problem = "bad function declaration";
            break;
         }
         if (!need(6 + U32(argc)))
            break;
         operands = 6 + U32(argc);
         slots[ip + 1] = SlotIdent;
         slots[ip + 2] = SlotOptionalIdent;
         slots[ip + 3] = SlotOptionalIdent;
         for (U32 i = 0; i < argc; i++)
            slots[ip + 7 + i] = SlotIdent;
         CodeWord hasBody = code[ip + 4];
         CodeWord endIp = code[ip + 5];
         // A declaration at word 10 with 2 parameters has 8 operands, so its body starts at 19.
         // The end has to lie beyond that, as even an empty body needs a closing instruction, and
         // before the end of the code, where top-level code goes on.
         U32 bodyStart = ip + 1 + operands;
         if (hasBody > 1 || endIp <= bodyStart || endIp >= codeSize)
         {
            problem = "bad function declaration";
            break;
         }
         // Running a declaration continues behind the body, so the end is checked like a jump
         // within top-level code.
         jumps.push_back({U32(endIp), 0});
         // The body follows as a region of its own.
         current = nextRegion++;
         functionEnd = U32(endIp);
         lastOp = Op::DeclareFunction;
         ip = bodyStart;
         continue;
      }
      case Op::CreateObject:
         if (!need(3))
            break;
         operands = 3;
         slots[ip + 1] = SlotIdent;
         // A target wider than 32 bits is pinned to the highest value, which is not below any
         // codeSize and so fails the jump check. Cutting it off could turn 0x100000005 into an
         // acceptable 5.
         jumps.push_back({code[ip + 3] > 0xFFFFFFFFull ? 0xFFFFFFFFu : U32(code[ip + 3]), current});
         break;
      case Op::AddObject:
      case Op::EndObject:
      case Op::AdvanceStringWithChar:
      case Op::LoadImmediateInt:
         if (!need(1))
            break;
         operands = 1;
         if (code[ip + 1] > 0xFFFFFFFFull)
            problem = "bad operand";
         break;
      case Op::JumpIfNotFloat:
      case Op::JumpIfNot:
      case Op::JumpIfFloat:
      case Op::JumpIf:
      case Op::JumpIfNotKeep:
      case Op::JumpIfKeep:
      case Op::Jump:
         if (!need(1))
            break;
         operands = 1;
         jumps.push_back({U32(code[ip + 1] > 0xFFFFFFFFull ? 0xFFFFFFFFu : code[ip + 1]), current});
         break;
      case Op::SelectVariable:
      case Op::SelectVariableCreate:
      case Op::SelectField:
      case Op::LoadIdentifier:
         if (!need(1))
            break;
         operands = 1;
         slots[ip + 1] = SlotIdent;
         break;
      case Op::LoadImmediateFloat:
         if (!need(1))
            break;
         operands = 1;
         if (code[ip + 1] >= floatCount(current))
            problem = "float index outside its table";
         break;
      case Op::LoadTaggedString:
      case Op::LoadImmediateString:
         if (!need(1))
            break;
         operands = 1;
         if (code[ip + 1] >= stringTableSize(current))
            problem = "string offset outside its table";
         else if (op == Op::LoadTaggedString)
            tags.push_back({ip + 1, current});
         break;
      case Op::CallResolve:
      case Op::Call:
         if (!need(3))
            break;
         operands = 3;
         slots[ip + 1] = SlotIdent;
         slots[ip + 2] = SlotOptionalIdent;
         // A Call of a plain function holds a resolved entry, which only
         // exists in memory.
         if (code[ip + 3] > ParentCall || (op == Op::Call && code[ip + 3] == FunctionCall))
            problem = "bad call";
         break;
      case Op::Breakpoint:
         // The opcode a breakpoint covers is kept in the packed pairs, which do not exist yet, so
         // nothing would tell what to run in its place.
         problem = "breakpoint in stored code";
         break;
      default:
         // Opcodes without operands end up here; Op::Invalid is the first number past the valid
         // ones.
         if (op >= Op::Invalid)
            problem = "unknown opcode";
         break;
      }
      if (problem)
         break;
      lastOp = U32(op);
      ip += 1 + operands;
   }

   if (!problem && ip != codeSize)
      problem = "instruction runs past the end of the code";
   // The code must not end inside a function or by falling off its last instruction. Empty code
   // fails as well, since lastOp is still Op::Invalid.
   if (!problem && (current != 0 || !isTerminator(lastOp)))
      problem = "code runs past its end";

   for (U32 i = 0; !problem && i < jumps.size(); i++)
   {
      const JumpCheck& j = jumps[i];
      // Operand words are marked -1 and match no region, so this refuses jumps into the middle of
      // an instruction as well as jumps between a function and the code around it.
      if (j.target >= codeSize || region[j.target] != j.region)
         problem = "jump to a place that is no instruction of its code";
   }
   for (U32 i = 0; !problem && i < lineBreakPairCount; i++)
   {
      // Setting a breakpoint overwrites the word at this position, so it has to be an opcode. The
      // positions may repeat but not fall, because findBreakLine and rewriteOpcode search them by
      // halving; index i * 2 - 1 is the position of the pair before.
      U32 at = lineBreakPairs[i * 2 + 1];
      // Each pair's line later shares its word with the opcode it covers
      // (line << 8), and the breakable-line list takes differences of
      // lines as signed values.
      if (lineBreakPairs[i * 2] > MaxLine)
         problem = "line-break pair line out of range";
      else if (at >= codeSize || region[at] < 0)
         problem = "line-break pair outside the code";
      else if (i > 0 && at < lineBreakPairs[i * 2 - 1])
         problem = "line-break pairs out of order";
   }

   if (!problem && fromFile)
   {
      // Identifier words are exactly the listed ones; an optional one that
      // is not listed must be 0.
      Vector<U8> fixed;
      fixed.setSize(codeSize);
      memset(fixed.address(), 0, codeSize);
      for (U32 i = 0; i < fixupCount; i++)
      {
         // The loader has already checked that each position lies inside the code.
         if (slots[fixups[i]] == SlotNone)
         {
            problem = "identifier in a word that holds none";
            break;
         }
         fixed[fixups[i]] = 1;
      }
      for (U32 i = 0; !problem && i < codeSize; i++)
      {
         // A word in an identifier slot is later used as a pointer, so a plain number from the
         // file must not stay there.
         if (slots[i] == SlotIdent && !fixed[i])
            problem = "identifier missing";
         else if (slots[i] == SlotOptionalIdent && !fixed[i] && code[i] != 0)
            problem = "identifier missing";
      }
   }

   if (problem)
   {
      Con::error("%s - %s: damaged compiled script (%s).", what, name ? name : "<input>", problem);
      return false;
   }

   // Give every tagged-string slot room for any tag id: a short text moves to
   // a slot of its own at the end of its table (uses of the same text share
   // it). The slots are laid out first, found by table and offset (bit 32
   // tells the function table); each table then grows once.
   struct Move
   {
      S32 table;   // 0 global, 1 function
      U32 from;
      U32 to;
      U32 length;
   };
   Vector<Move> moves;
   std::unordered_map<U64, U32> slotOf;
   U32 grownSize[2] = {globalStringsSize, functionStringsSize};
   for (U32 i = 0; i < tags.size(); i++)
   {
      const S32 table = tags[i].region == 0 ? 0 : 1;
      const char* strings = table == 0 ? globalStrings : functionStrings;
      const U32 offset = U32(code[tags[i].ip]);
      const U32 length = U32(strlen(strings + offset));
      // A text of 15 characters fills 16 bytes with its terminator and stays where it is; one of
      // 14 moves.
      if (length + 1 >= TagSlotSize)
         continue;
      const U64 key = (U64(table) << 32) | offset;
      // The current end of the table is taken only if the text has no slot yet. With a table of
      // 100 bytes, the first use of a short text at offset 40 gets 100 and the table grows to 116;
      // a second use finds 100 again. Both operands then read 100.
      const auto slot = slotOf.emplace(key, grownSize[table]);
      if (slot.second)
      {
         moves.push_back({table, offset, grownSize[table], length});
         grownSize[table] += TagSlotSize;
      }
      code[tags[i].ip] = slot.first->second;
   }
   for (S32 table = 0; table < 2; table++)
   {
      char*& strings = table == 0 ? globalStrings : functionStrings;
      U32& size = table == 0 ? globalStringsSize : functionStringsSize;
      if (grownSize[table] == size)
         continue;
      // Waits until all uses are laid out, because the loop above still reads texts through the
      // old pointer. The new part is zeroed, so each moved text, shorter than its slot, is
      // terminated without copying a terminator.
      strings = static_cast<char*>(V_REALLOC(strings, grownSize[table]));
      memset(strings + size, 0, grownSize[table] - size);
      size = grownSize[table];
   }
   for (const Move& m : moves)
   {
      // The last text of a table may end on the terminator kept after the
      // table, where the new slots begin: its characters are copied alone.
      char* strings = m.table == 0 ? globalStrings : functionStrings;
      memmove(strings + m.to, strings + m.from, m.length);
   }
   return true;
}

// ---------------------------------------------------------------------------
// Lines and breakpoints

void CodeBlock::calcBreakList()
{
   V_FREE(breakList);
   breakList = nullptr;
   breakListSize = 0;
   if (!lineBreakPairCount)
      return;

   Vector<S32> list;
   S32 previous = 0;
   S32 run = 0;
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      S32 line = S32(lineBreakPairs[i * 2]);
      if (i == 0)
      {
         list.push_back(line - 1);
         run = 1;
      }
      else if (line == previous + 1)
         run++;
      else
      {
         list.push_back(run);
         list.push_back(line - previous - 1);
         run = 1;
      }
      previous = line;
   }
   list.push_back(run);

   breakListSize = list.size();
   breakList = static_cast<S32*>(V_ALLOC(sizeof(S32) * breakListSize));
   memcpy(breakList, list.address(), sizeof(S32) * breakListSize);

   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      U32 at = lineBreakPairs[i * 2 + 1];
      lineBreakPairs[i * 2] = (lineBreakPairs[i * 2] << 8) | (U32(code[at]) & 0xFF);
   }

   // Called last, so the debugger gets a block whose lines can already be looked up and given
   // breakpoints.
   if (smDebugHooks.addCodeBlock)
      smDebugHooks.addCodeBlock(this);
}

void CodeBlock::findBreakLine(U32 ip, U32& line, U32& opcode) const
{
   line = 0;
   opcode = Op::Invalid;
   if (!lineBreakPairCount)
      return;
   U32 first = lineBreakPairs[1];
   U32 last = lineBreakPairs[(lineBreakPairCount - 1) * 2 + 1];
   if (ip < first || ip > last)
      return;
   // The pair with the largest ip not above ip.
   U32 lo = 0;
   U32 hi = lineBreakPairCount - 1;
   while (lo < hi)
   {
      // Rounds up, since with two pairs left a middle rounded down could stay at lo forever. With
      // pairs at words 4, 9 and 15, ip 11 tries 9, then 15, and settles on 9.
      U32 mid = (lo + hi + 1) / 2;
      if (lineBreakPairs[mid * 2 + 1] <= ip)
         lo = mid;
      else
         hi = mid - 1;
   }
   line = lineBreakPairs[lo * 2] >> 8;
   opcode = lineBreakPairs[lo * 2] & 0xFF;
}

U32 CodeBlock::findFirstBreakLine(U32 line) const
{
   if (!breakList)
      return 0;
   U32 best = 0;
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      U32 l = lineBreakPairs[i * 2] >> 8;
      if (l >= line && (best == 0 || l < best))
         best = l;
   }
   return best;
}

bool CodeBlock::setBreakpoint(U32 line)
{
   dropPrepared();
   if (!breakList)
      return false;
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      if ((lineBreakPairs[i * 2] >> 8) == line)
      {
         // The opcode replaced here is already in the pair's low byte. Only the first pair of the
         // line gets the breakpoint, and clearBreakpoint finds the same one.
         code[lineBreakPairs[i * 2 + 1]] = Op::Breakpoint;
         return true;
      }
   }
   return false;
}

void CodeBlock::clearBreakpoint(U32 line)
{
   dropPrepared();
   if (!breakList)
      return;
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      if ((lineBreakPairs[i * 2] >> 8) == line)
      {
         // Does no harm where no breakpoint is set: rewriteOpcode keeps the saved byte current, so
         // the word gets the value it has.
         code[lineBreakPairs[i * 2 + 1]] = lineBreakPairs[i * 2] & 0xFF;
         return;
      }
   }
}

// Replaces the opcode of one instruction in place. A breakpoint on it stays set, and only the
// saved opcode behind it changes.
void CodeBlock::rewriteOpcode(U32 ip, U32 opcode)
{
   mRewriteCount++;
   if (code[ip] != Op::Breakpoint)
      code[ip] = opcode;
   // The opcode a pair at this ip saved is what a breakpoint there runs and
   // what clearing it restores: it must follow the rewrite too.
   if (!breakList)
      return;
   // Finds the first pair whose position is not below ip. Several pairs may share one position, so
   // the loop after the search updates each of them.
   U32 lo = 0;
   U32 hi = lineBreakPairCount;
   while (lo < hi)
   {
      U32 mid = (lo + hi) / 2;
      if (lineBreakPairs[mid * 2 + 1] < ip)
         lo = mid + 1;
      else
         hi = mid;
   }
   for (U32 i = lo; i < lineBreakPairCount && lineBreakPairs[i * 2 + 1] == ip; i++)
      lineBreakPairs[i * 2] = (lineBreakPairs[i * 2] & ~0xFFu) | (opcode & 0xFF);
}

void CodeBlock::setAllBreaks()
{
   dropPrepared();
   if (!breakList)
      return;
   for (U32 i = 0; i < lineBreakPairCount; i++)
      code[lineBreakPairs[i * 2 + 1]] = Op::Breakpoint;
}

void CodeBlock::clearAllBreaks()
{
   dropPrepared();
   // Without a break list the pairs hold no saved opcodes to restore. This also makes the call
   // harmless for a block that holds no code when it leaves the list.
   if (!breakList || !code)
      return;
   for (U32 i = 0; i < lineBreakPairCount; i++)
      code[lineBreakPairs[i * 2 + 1]] = lineBreakPairs[i * 2] & 0xFF;
}

const char* CodeBlock::fileLine(U32 ip)
{
   static char buffer[256];
   U32 line, opcode;
   findBreakLine(ip, line, opcode);
   strFormat(buffer, sizeof(buffer), "%s (%d)", name ? name : "<input>", S32(line));
   return buffer;
}

// Lists a function's parameters as text, so %a and %b become "var a, var b". The offset is that of
// the first word after the DeclareFunction opcode, which puts the parameter count at offset + 5
// and the names from offset + 6 on. Text that does not fit is cut off.
void CodeBlock::getFunctionArgs(char* buffer, U32 bufferSize, U32 offset) const
{
   if (!bufferSize)
      return;
   buffer[0] = 0;
   if (offset + 6 > codeSize)
      return;
   U32 argc = U32(code[offset + 5]);
   for (U32 i = 0; i < argc && offset + 6 + i < codeSize; i++)
   {
      InternedString param = wordIdent(code[offset + 6 + i]);
      if (i > 0)
         strAppendN(buffer, ", ", bufferSize - 1 - strlen(buffer));
      strAppendN(buffer, "var ", bufferSize - 1 - strlen(buffer));
      // Drops the first character of the name, the variable's prefix, and puts a filler where the
      // name is missing or empty.
      strAppendN(buffer, param && param[0] ? param + 1 : "JUNK", bufferSize - 1 - strlen(buffer));
   }
}
