// The compiled-script loader and the interpreter over any bytes: a file the
// loader takes is run, in a fresh object system, inside the scratch folder
// with the script functions that would leave it disarmed, under a budget of
// lines, time and memory; code with a loop the budget cannot count is not
// run.
#include "compiledSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   fuzz::disarmScriptFunctions();
   fuzz::StepBudget::install();
   fuzz::freshWorld();
   fuzz::StepBudget::reset();
   if (CodeBlock* block = fuzz::loadCompiledBytes(data, size, "fuzz.cs"))
   {
      if (fuzz::uncountedLoop(*block))
         delete block;
      else
         block->interpret(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
   }
   fuzz::runScheduledEvents();
   Sim::stopSim();
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::addCompiledSeeds(seeds);
}
