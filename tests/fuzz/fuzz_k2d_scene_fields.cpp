// Texts from level scripts and editors reaching a 2D scene: any value for
// any persistent field of a scene object (directly and through a config
// datablock's propagation), and any argument list for the scene graph's pick
// and draw-order methods. Input: one byte choosing the field, then the value;
// the value split at '|' gives the method arguments.
#include "fuzzHarness.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectDatablock.h"

namespace
{
   struct Scene
   {
      k2dSceneGraph* graph = nullptr;
      k2dSceneObjectDatablock* config = nullptr;
   };

   Scene& scene()
   {
      static Scene s;
      if (!s.graph)
      {
         s.graph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
         s.graph->addToSim("FuzzScene");
         s.config = new (__FILE__, (U32)__LINE__) k2dSceneObjectDatablock;
         s.config->addToSim("FuzzConfig");
      }
      return s;
   }

   k2dSceneObject* freshFieldObject(Scene& s, F32 x)
   {
      k2dSceneObject* o = new (__FILE__, (U32)__LINE__) k2dSceneObject;
      o->addToSim();
      o->setPosition(Point2F(x, 0.0f));
      s.graph->addToScene(o);
      return o;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   if (size == 0)
      return 0;
   Scene& s = scene();
   const std::string value = fuzz::asText(data + 1, size - 1);
   const AbstractClassRep::FieldList& fields = s.config->getFieldList();
   const U32 fieldIndex = data[0] % fields.size();

   k2dSceneObject* direct = freshFieldObject(s, 0.0f);
   k2dSceneObject* user = freshFieldObject(s, 5.0f);
   user->setConfigDatablock("FuzzConfig");

   const FieldRecord& field = fields[fieldIndex];
   if (field.hasStorage())
   {
      direct->setFieldText(field.name, nullptr, value.c_str());
      s.config->setFieldText(field.name, nullptr, value.c_str());
   }

   // The same text as the arguments of the script methods.
   std::vector<std::string> parts;
   size_t start = 0;
   while (parts.size() < 12)
   {
      size_t bar = value.find('|', start);
      parts.push_back(value.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos)
         break;
      start = bar + 1;
   }
   static const char* const methods[] = {"pickPoint", "pickLine", "pickRect", "pickRadius", "setLayerDrawOrder",
                                         "setSceneDrawOrder"};
   std::vector<const char*> argv{methods[data[0] % 6], "FuzzScene"};
   for (const std::string& p : parts)
      argv.push_back(p.c_str());
   Con::execute(s.graph, S32(argv.size()), argv.data());

   // Fresh objects and config for the next input.
   if (Sim::objectById(direct->getId()) == direct)
      direct->dispose();
   if (Sim::objectById(user->getId()) == user)
      user->dispose();
   s.config->dispose();
   s.config = new (__FILE__, (U32)__LINE__) k2dSceneObjectDatablock;
   s.config->addToSim("FuzzConfig");
   s.graph->processSafeDeletes(true);
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const char* const values[] = {
      "40", "10 20", "-1 -1 1 -1 1 1 -1 1", "kill", "SRC_ALPHA", "HALF", "0.5 0.5 0.5", "1e40 nan",
      "0 0|400 0", "0|0|400|0|-1|1|0|x", "5 0|0", "FuzzScene|FRONT",
   };
   unsigned char selector = 0;
   for (const char* value : values)
   {
      for (unsigned char pick : {selector, static_cast<unsigned char>(selector + 37)})
         seeds.add("seed" + std::to_string(pick), std::string(1, char(pick)) + value);
      selector += 13;
   }
}
