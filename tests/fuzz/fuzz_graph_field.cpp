// Graph field blocks ("2DGF", versions 1 and 2) over any bytes: the bounds
// with their corrections, then the keys, added one by one. Each graph read
// is then sampled across its range.
#include "fuzzHarness.h"

#include "K2D/k2dGraphField.h"
#include "core/memStream.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   Vector<k2dSceneObject*> references;
   k2dGraphField graph;
   graph.setBounds(1000.0f, 0.0f, 1000.0f, 1.0f);
   graph.loadStream(stream, nullptr, references, true);
   for (int i = -2; i <= 12; i++)
      (void)graph.getGraphValue(graph.getMaxTime() * F32(i) / 10.0f);
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   k2dGraphField graph;
   graph.setBounds(1.0f, -10.0f, 10.0f, 0.0f);
   graph.addDataKey(0.25f, 4.0f);
   graph.addDataKey(1.0f, -3.0f);
   graph.setTimeRepeat(1.0f);
   graph.setValueScale(0.5f);
   std::vector<U8> buffer(1024);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   if (graph.saveStream(out, 7, 0))
   {
      std::string bytes(reinterpret_cast<const char*>(buffer.data()), out.tell());
      seeds.add("three-keys.2dgf", bytes);
      // The same as version 1 (no value scale).
      std::string old = bytes;
      old[4] = 1;
      old.erase(12, 4);
      seeds.add("version1.2dgf", old);
   }
}
