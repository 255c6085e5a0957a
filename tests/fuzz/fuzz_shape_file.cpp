// Shape files over any bytes: every format version (the three-part buffer of
// the current layouts and the plain stream of the older ones); a shape that
// loads is written back and read again.
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "fixtures/shapeFileWriter.h"
#include "ts/tsShape.h"

#include <vector>

namespace
{
   // A stream that grows as it is written.
   class GrowingStream : public Stream
   {
   public:
      GrowingStream() { mStatus = StreamOk; }
      bool readBytes(U32, void*) override { return false; }
      bool writeBytes(U32 size, const void* buffer) override
      {
         bytes.insert(bytes.end(), static_cast<const U8*>(buffer), static_cast<const U8*>(buffer) + size);
         return true;
      }
      bool supports(U32 capabilities) const override { return capabilities == StreamWrite; }
      U32 tell() override { return U32(bytes.size()); }
      bool seek(U32) override { return false; }
      U32 length() override { return U32(bytes.size()); }
      std::vector<U8> bytes;
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   ResourceInstance* loaded = createQtsResource(stream);
   if (TSShape* shape = static_cast<TSShape*>(loaded))
   {
      GrowingStream out;
      shape->write(out);
      MemStream back(U32(out.bytes.size()), out.bytes.data(), true, false);
      delete createQtsResource(back);
   }
   delete loaded;
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   shapegen::Shape sample = shapegen::sampleShape();
   seeds.add("v24.qts", shapegen::writeBuffered(sample, 24));
   // Without scale keys and ground frames the sample also fits the older
   // buffer layouts.
   shapegen::Shape plain = sample;
   plain.sequences.resize(1);
   plain.sequences[0].flags = 0;
   plain.sequences[0].scale = shapegen::BitSet();
   plain.sequences[0].groundCount = 0;
   plain.sequences[0].baseRot = plain.sequences[0].baseTrans = 4;
   // Older layouts key rotations and translations together.
   plain.trans.resize(plain.rot.size() / 4 * 3, 0.0f);
   plain.skinFirst = {0, 0, 0, 0};
   for (int v : {19, 20, 21})
      seeds.add("v" + std::to_string(v) + ".qts", shapegen::writeBuffered(plain, v));
   for (int v : {13, 16, 17, 18})
      seeds.add("v" + std::to_string(v) + ".qts", shapegen::writeOld(plain, v));
}
