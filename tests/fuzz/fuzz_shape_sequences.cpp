// Sequence files over any bytes, imported into a small shape.
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "fixtures/shapeFileWriter.h"
#include "ts/tsShape.h"

#include <vector>

namespace
{
   // Adds one node to the sample shape. The lists must grow together: a name, a node pair starting
   // with that name's index, four rotation values and three translation values.
   shapegen::Shape baseShape()
   {
      shapegen::Shape s = shapegen::sampleShape();
      s.names.push_back("fuzzArm");
      s.nodes.insert(s.nodes.end(), {int32_t(s.names.size() - 1), 0});
      s.defaultRot.insert(s.defaultRot.end(), {0, 0, 0, 32767});
      s.defaultTrans.insert(s.defaultTrans.end(), {0, 0, 0});
      s.subNodeCount[1] = 2;
      return s;
   }

   shapegen::SequenceFile sampleFile(int v)
   {
      shapegen::SequenceFile f;
      f.nodeNames = {"root", "arm", "fuzzArm"};
      // Two keys of four values for the one rotating node, and below two keys of three for the one
      // translating node, matching q.keys and the single bits set in q.rot and q.trans.
      f.rot = {1, 0, 0, 32767, 2, 0, 0, 32767};
      f.trans = {1, 0, 0, 2, 0, 0};
      shapegen::Sequence q;
      q.keys = 2;
      q.rot.set(1);
      q.trans.set(2);
      q.triggerCount = 1;
      // Versions below 22 start at 3, later ones at 0: the seeds 20 and 16 get 3, while 24 and 22
      // get 0.
      q.baseRot = q.baseTrans = v < 22 ? 3 : 0;
      f.sequences = {q};
      f.sequenceNames = {"fuzzWave"};
      f.triggers = {{0x80000001u, 0.5f}};
      f.oldKeys = {3, 0, 0};
      return f;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   // The base file is built once, but a new shape is loaded from it for each input, so sequences
   // imported earlier do not pile up.
   static std::string base = shapegen::writeBuffered(baseShape(), 24);
   MemStream shapeStream(U32(base.size()), base.data(), true, false);
   TSShape* shape = static_cast<TSShape*>(createQtsResource(shapeStream));
   if (!shape)
      return 0;
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   // The result is not checked, since the shape is deleted whether or not the import succeeded.
   shape->importSequences(stream);
   delete shape;
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   // The versions fall on both sides of the split at 22 in sampleFile.
   for (int v : {24, 22, 20, 16})
      seeds.add("v" + std::to_string(v) + ".seq", shapegen::writeSequenceFile(sampleFile(v), v));
}
