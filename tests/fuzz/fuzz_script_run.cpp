// Script text compiled and run: in a fresh object system, inside the
// scratch folder, with the script functions that would leave it disarmed
// and under a budget of lines, time and memory (scripts may loop for ever);
// a text with a loop the budget cannot count is not run.
#include "fuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   fuzz::disarmScriptFunctions();
   fuzz::StepBudget::install();
   fuzz::freshWorld();
   fuzz::StepBudget::reset();
   std::string text = fuzz::asText(data, size);
   if (!fuzz::uncountedLoop(text.c_str()))
      Con::evalString(text.c_str(), false, "fuzz.cs");
   fuzz::runScheduledEvents();
   Sim::stopSim();
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   for (const auto& [name, text] : fuzz::testScripts(seeds))
      seeds.add(name, text);
}
