// Helpers of the script compiler tests: compiling text into compiled-file
// bytes, loading bytes into a code block, reading a compiled file's parts.
#pragma once

#include "unit/console/consoleTestUtil.h"
#include "testUtil.h"

#include "console/codeBlock.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"

#include <cstring>
#include <string>
#include <vector>

namespace scripttest
{
   typedef std::vector<U8> Bytes;

   // The compiled file of the text (empty when it does not compile).
   inline Bytes compileBytes(const char* text, const char* fileName = "test.cs")
   {
      std::vector<U8> buffer(1 << 20);
      MemStream stream(U32(buffer.size()), buffer.data());
      CodeBlock block;
      InternedString name = fileName ? gStringTable->intern(fileName) : nullptr;
      if (!block.compileToStream(stream, name, text))
         return Bytes();
      buffer.resize(stream.tell());
      return buffer;
   }

   // A block loaded from compiled-file bytes (version word included); null
   // when the loader refuses them. The caller deletes it.
   inline CodeBlock* loadBytes(const Bytes& bytes, const char* fileName = nullptr)
   {
      std::vector<U8> copy(bytes);
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      U32 version = 0;
      if (!stream.read(&version) || version != CodeBlock::CompiledVersion)
         return nullptr;
      CodeBlock* block = V_NEW CodeBlock;
      InternedString name = fileName ? gStringTable->intern(fileName) : nullptr;
      if (!block->loadCompiled(name, stream))
      {
         delete block;
         return nullptr;
      }
      return block;
   }

   // Reads little-endian U32s from a byte vector.
   using testutil::u32At;

   // The parts of a compiled file.
   struct CompiledFile
   {
      U32 version = 0;
      std::string globalStrings;
      std::string functionStrings;
      std::vector<double> globalFloats;
      std::vector<double> functionFloats;
      std::vector<U32> code;
      std::vector<U32> pairs;
      struct Ident
      {
         U32 offset;
         std::vector<U32> ips;
      };
      std::vector<Ident> idents;
   };

   inline CompiledFile parseCompiled(const Bytes& b)
   {
      CompiledFile f;
      size_t at = 0;
      auto u32 = [&]() {
         U32 v = u32At(b, at);
         at += 4;
         return v;
      };
      f.version = u32();
      U32 n = u32();
      f.globalStrings.assign(reinterpret_cast<const char*>(b.data() + at), n);
      at += n;
      n = u32();
      f.functionStrings.assign(reinterpret_cast<const char*>(b.data() + at), n);
      at += n;
      for (int table = 0; table < 2; table++)
      {
         n = u32();
         for (U32 i = 0; i < n; i++)
         {
            double d;
            std::memcpy(&d, b.data() + at, 8);
            at += 8;
            (table == 0 ? f.globalFloats : f.functionFloats).push_back(d);
         }
      }
      U32 codeSize = u32();
      U32 pairCount = u32();
      for (U32 i = 0; i < codeSize; i++)
      {
         U8 byte = b[at++];
         f.code.push_back(byte == 255 ? u32() : byte);
      }
      for (U32 i = 0; i < pairCount * 2; i++)
         f.pairs.push_back(u32());
      U32 idents = u32();
      for (U32 i = 0; i < idents; i++)
      {
         CompiledFile::Ident ident;
         ident.offset = u32();
         U32 count = u32();
         for (U32 k = 0; k < count; k++)
            ident.ips.push_back(u32());
         f.idents.push_back(ident);
      }
      return f;
   }

   // Words of an in-memory block as numbers (identifiers become 0 when
   // words are compared with names through identAt).
   inline InternedString identAt(const CodeBlock& block, U32 ip)
   {
      return wordIdent(block.code[ip]);
   }
}
