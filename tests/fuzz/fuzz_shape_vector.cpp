// Vector shape streams over any bytes: the scene object's part, then the
// shape's "2DSV" part with its scale, colours and point list.
#include "sceneObjectFuzz.h"

#include "K2D/k2dShapeVector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::readObjectStream<k2dShapeVector>(data, size);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string pentagon = fuzz::objectSave<k2dShapeVector>([](k2dShapeVector* shape) {
      shape->setPolyPrimitive(5);
      shape->setPolyScale(0.5f, 1.0f);
      shape->setFillMode(true);
   });
   if (!pentagon.empty())
      seeds.add("pentagon.k2o", pentagon);
   const std::string custom = fuzz::objectSave<k2dShapeVector>(
      [](k2dShapeVector* shape) { shape->setPolyCustom(3, "-1 -1 1 -1 0 1"); });
   if (!custom.empty())
      seeds.add("custom.k2o", custom);
}
