// The script compiler over any text: scanning, parsing and code generation
// into a compiled file in memory. Nothing runs.
#include "fuzzHarness.h"

#include "console/codeBlock.h"
#include "core/memStream.h"
#include "platform/platformMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   std::string text = fuzz::asText(data, size);
   static std::vector<U8> buffer(8 << 20);
   MemStream stream(U32(buffer.size()), buffer.data());
   CodeBlock block;
   block.compileToStream(stream, gStringTable->intern("fuzz.cs"), text.c_str());
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   for (const auto& [name, text] : fuzz::testScripts(seeds))
      seeds.add(name, text);
   seeds.add("broken", "function f(%a { return %a +; }\n$x = \"open");
}
