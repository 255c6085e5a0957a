// 3D shape object streams over any bytes: the scene object's part, then the
// "2DS3" part with its shape name, trigger flag, detail, orientation, spin,
// offset and scale.
#include "sceneObjectFuzz.h"

#include "K2D/k2dShape3D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::readObjectStream<k2dShape3D>(data, size);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string bare = fuzz::objectSave<k2dShape3D>([](k2dShape3D* object) {
      object->setShapeRotation(Point3F(0.1f, 0.2f, 0.3f));
      object->setShapeAngularVelocity(Point3F(1.0f, 0.0f, 2.0f));
      object->setShapeOffset(Point3F(0.5f, -0.5f, 1.0f));
      object->setShapeScale(Point3F(1.0f, 2.0f, 3.0f));
   });
   if (bare.empty())
      return;
   seeds.add("bare.k2o", bare);
   // The part naming a shape file, with a zero scale that is refused.
   const size_t part = bare.rfind("2DS3");
   if (part == std::string::npos)
      return;
   std::string named = bare.substr(0, part + 8) + std::string("\x09tank1.qts", 10) + bare.substr(part + 9);
   named.replace(named.size() - 4, 4, std::string(4, '\0'));
   seeds.add("named.k2o", named);
}
