// Tile-map streams over any bytes: the scene object's part, then the map's
// "2DTM" part with its layer count and every layer's complete stream. A map
// that read its layers is stepped, saved again and cleared.
#include "sceneObjectFuzz.h"

#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = fuzz::objectStreamGraph();
   k2dTileMap* map = graph ? fuzz::freshSceneObject<k2dTileMap>(graph) : nullptr;
   if (!map)
      return 0;
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   Vector<k2dSceneObject*> references;
   if (map->loadStream(stream, graph, references, true))
   {
      graph->processFrame(0.02f);
      std::vector<U8> buffer(1 << 20);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      map->saveStream(out, 11, 1);
   }
   fuzz::finishSceneInput(graph);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string save = fuzz::objectSave<k2dTileMap>([](k2dTileMap* map) {
      k2dTileLayer* a = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(2, 2, 16, 16))));
      k2dTileLayer* b = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(1, 3, 4, 4))));
      if (!a || !b)
         return;
      a->setActiveTile(1, 1, "k2dTestTile", "");
      a->setTileScript(1, 1, "boom");
      b->setActiveTile(0, 2, "k2dGunTurret", "");
      b->setTileCollisionActive(0, 2, true);
      b->setAutoPan(2, -1);
   });
   if (!save.empty())
      seeds.add("two-layers.k2o", save);
}
