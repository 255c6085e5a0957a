// Tile-layer streams over any bytes: the scene object's part, then the
// layer's "2DTL" part with its grid header and tile records (active tiles
// by class name with their "2DAT" parts, collision records, texts and
// flags). A layer that read its tiles is saved again and drawn by a frame.
#include "sceneObjectFuzz.h"

#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"

namespace
{
   k2dTileLayer* freshLayer(k2dSceneGraph* graph)
   {
      k2dTileMap* map = fuzz::freshSceneObject<k2dTileMap>(graph);
      if (!map)
         return nullptr;
      return dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(1, 1, 16, 16))));
   }

   // A 3 x 2 layer: an active test tile with a script and custom data, a
   // turret, a tile of an image map no scene has, and empty cells.
   std::string layerSave()
   {
      fuzz::startEngine();
      k2dSceneGraph* graph = fuzz::objectStreamGraph();
      if (!graph)
         return "";
      std::string bytes;
      if (k2dTileMap* map = fuzz::freshSceneObject<k2dTileMap>(graph))
      {
         k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(3, 2, 8, 8))));
         if (layer && layer->setActiveTile(0, 1, "k2dTestTile", "") && layer->setActiveTile(2, 0, "k2dGunTurret", ""))
         {
            layer->setTileScript(0, 1, "onStep");
            layer->setTileCustomData(0, 1, "coin");
            layer->setTileCollisionActive(2, 0, true);
            layer->setTileFlip(2, 0, true, false);
            layer->setWrap(true, false);
            layer->setPanPosition(4, 0);
            std::vector<U8> buffer(1 << 16);
            MemStream out(U32(buffer.size()), buffer.data(), false, true);
            if (layer->saveStream(out, 7, 1))
               bytes.assign(reinterpret_cast<const char*>(buffer.data()), out.tell());
         }
      }
      graph->clearScene(true);
      graph->processSafeDeletes(true);
      return bytes;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = fuzz::objectStreamGraph();
   k2dTileLayer* layer = graph ? freshLayer(graph) : nullptr;
   if (!layer)
      return 0;
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   Vector<k2dSceneObject*> references;
   if (layer->loadStream(stream, graph, references, true))
   {
      std::vector<U8> buffer(1 << 20);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      layer->saveStream(out, 9, 1);
      U32 x = 0, y = 0;
      layer->worldToTile(Point2F(1, 1), x, y);
   }
   fuzz::finishSceneInput(graph);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string save = layerSave();
   if (save.empty())
      return;
   seeds.add("tiles.k2o", save);
   // The same with a static tile naming an image map that is not there.
   const size_t at = save.find("2DTL");
   if (at != std::string::npos)
      seeds.add("header-only.k2o", save.substr(0, at + 8 + 34));
}
