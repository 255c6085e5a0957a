// The compiled-script loader over any bytes: the file is read, checked and
// its line table built, then the block is dropped without running.
#include "compiledSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   if (CodeBlock* block = fuzz::loadCompiledBytes(data, size, "fuzz.cs"))
   {
      // The debugger's view of a function declared first (its entry is
      // the word after the opcode).
      if (block->codeSize && block->code[0] == Op::DeclareFunction)
      {
         char text[256];
         block->getFunctionArgs(text, sizeof(text), 1);
      }
      (void)block->fileLine(block->codeSize ? block->codeSize - 1 : 0);
      block->setAllBreaks();
      block->clearAllBreaks();
      block->incRefCount();
      block->decRefCount();
   }
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::addCompiledSeeds(seeds);
}
