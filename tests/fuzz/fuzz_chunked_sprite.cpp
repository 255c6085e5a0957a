// Chunked sprite streams over any bytes: the scene object's part, then the
// sprite's "2DCS" part with its image name and repeats.
#include "sceneObjectFuzz.h"

#include "K2D/k2dChunkedSprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::readObjectStream<k2dChunkedSprite>(data, size);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string bare =
      fuzz::objectSave<k2dChunkedSprite>([](k2dChunkedSprite* sprite) { sprite->setRepeat(4, 2); });
   if (bare.size() < 9)
      return;
   seeds.add("bare.k2o", bare);
   // The same part naming a chunked image.
   std::string named = bare.substr(0, bare.size() - 9);
   named += std::string("\x01\x05Title\x04\x00\x00\x00\x02\x00\x00\x00", 15);
   seeds.add("named.k2o", named);
}
