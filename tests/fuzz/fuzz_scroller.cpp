// Scroller streams over any bytes: the scene object's part, then the
// scroller's "2DSC" part with its repeats, speeds and image map name.
#include "sceneObjectFuzz.h"

#include "K2D/k2dScroller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::readObjectStream<k2dScroller>(data, size);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string bare = fuzz::objectSave<k2dScroller>([](k2dScroller* scroller) {
      scroller->setRepeat(2.0f, 0.5f);
      scroller->setScroll(-3.0f, 7.0f);
   });
   if (bare.empty())
      return;
   seeds.add("bare.k2o", bare);
   // The same part naming an image map.
   std::string named = bare.substr(0, bare.size() - 1);
   named += std::string("\x01\x06Clouds", 8);
   seeds.add("named.k2o", named);
}
