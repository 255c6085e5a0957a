// Animated sprite streams over any bytes: the scene object's part, then the
// sprite's "2DAS" part and the animation controller's "2DAC" block with its
// names.
#include "sceneObjectFuzz.h"

#include "K2D/k2dAnimatedSprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::readObjectStream<k2dAnimatedSprite>(data, size);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string idle = fuzz::objectSave<k2dAnimatedSprite>([](k2dAnimatedSprite*) {});
   if (idle.empty())
      return;
   seeds.add("idle.k2o", idle);
   // A playing controller restoring another animation: the finished byte
   // becomes 0, then the restore flag, the restore name and the name.
   std::string playing = idle.substr(0, idle.size() - 1);
   playing += std::string("\x00\x01\x04Walk\x03Run", 10);
   seeds.add("playing.k2o", playing);
}
