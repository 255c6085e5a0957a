// Seed inputs of the compiled-file targets: the compiled files the engine
// writes for the unit tests' script corpus.
#pragma once

#include "fuzzHarness.h"

#include "core/memStream.h"
#include "platform/platformMemory.h"

namespace fuzz
{
   inline void addCompiledSeeds(SeedWriter& seeds)
   {
      startEngine();
      std::vector<U8> buffer(4 << 20);
      for (const auto& [name, text] : testScripts(seeds))
      {
         MemStream stream(U32(buffer.size()), buffer.data());
         CodeBlock* block = V_NEW CodeBlock;
         bool ok = block->compileToStream(stream, gStringTable->intern(name.c_str()), text.c_str());
         delete block;
         if (ok)
            seeds.add(name + ".dso", std::string(reinterpret_cast<const char*>(buffer.data()), stream.tell()));
      }
   }

   // Loads a compiled file (version word first) into a new block; null when
   // the loader refuses it.
   inline CodeBlock* loadCompiledBytes(const uint8_t* data, size_t size, const char* name)
   {
      MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
      U32 version = 0;
      if (!stream.read(&version) || version != CodeBlock::CompiledVersion)
         return nullptr;
      CodeBlock* block = V_NEW CodeBlock;
      if (!block->loadCompiled(gStringTable->intern(name), stream))
      {
         block->name = nullptr;
         delete block;
         return nullptr;
      }
      return block;
   }
}
